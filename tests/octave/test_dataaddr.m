function cases = test_dataaddr()
%TEST_DATAADDR  dataaddr: the text's form, the same address for the same data,
%   different addresses for different data, every kind of input, and every
%   error.  The host reports no data address of its own to compare with.
if exist('dataaddr') ~= 3 %#ok<EXIST>
    suite_missing('no dataaddr plug-in here');
end
cases = {@text_form, @same_data_same_address, @ranges, @different_data, @any_input, ...
         @every_class, @no_data_of_their_own, @no_output_requested, @argument_errors};
end

function text_form()
x = rand(5);
for k = 1:50
    check_text(dataaddr(x), 'a double matrix');
    x = [x; rand(1, 5)]; %#ok<AGROW>
end
end

function same_data_same_address()
x = rand(100, 1);
a = dataaddr(x);
suite_assert(strcmp(dataaddr(x), a), 'two calls on x disagree');
y = x;                  % a copy shares the data until it is written
suite_assert(strcmp(dataaddr(y), a), 'an unwritten copy has another address');
y(1) = -1;
suite_assert(~strcmp(dataaddr(y), a), 'a written copy keeps the original address');
suite_assert(strcmp(dataaddr(x), a), 'writing a copy moved the original');
end

function ranges()
% Brackets store a range's elements: a copy of [1:n] shares them.  In GNU
% Octave a range itself keeps none, each call gets them in a fresh copy,
% which therefore never lies at the address of a stored copy alive beside it.
x = [1:1000];
y = x;
suite_assert(strcmp(dataaddr(y), dataaddr(x)), 'a copy of [1:1000] has another address');
if exist('OCTAVE_VERSION', 'builtin')
    r = 1:1000;
    for k = 1:10
        suite_assert(~strcmp(dataaddr(r), dataaddr(x)), 'a range and a stored array share an address');
    end
end
end

function different_data()
% Arrays alive at once hold their data at different places.
arrays = cell(1, 40);
texts = cell(1, 40);
for k = 1:numel(arrays)
    arrays{k} = rand(1, k * 10);
    texts{k} = dataaddr(arrays{k});
end
suite_assert(numel(unique(texts)) == numel(texts), 'two live arrays share an address');
for k = 1:numel(arrays)
    suite_assert(strcmp(dataaddr(arrays{k}), texts{k}), 'array %d moved', k);
end
end

function any_input()
inputs = {1, 'text', true(2), int8([1 2 3]), uint64(7), single(pi), sparse(eye(3)), ...
          sparse(logical(eye(2))), [1 + 2i, 3], zeros(0, 0), zeros(3, 0), rand(2, 3, 4), ...
          int32(zeros(1, 0))};
for k = 1:numel(inputs)
    check_text(dataaddr(inputs{k}), sprintf('input %d (%s)', k, class(inputs{k})));
end
end

function every_class()
% A value of every class the host has, each with whether its arrays keep data
% of their own: the command takes those as one run of the host's class
% enumeration (cells to uint64, void left out), so each class shows whether
% that run holds it.  Data shows as an address, never "0"; no data as "0".
% {value, keeps data}
table = {
    {1, 2},                 true
    struct('a', {1, 2}),    true
    true(1, 2),             true
    'ab',                   true
    [1 2],                  true
    single([1 2]),          true
    int8([1 2]),            true
    uint8([1 2]),           true
    int16([1 2]),           true
    uint16([1 2]),          true
    int32([1 2]),           true
    uint32([1 2]),          true
    int64([1 2]),           true
    uint64([1 2]),          true
    @sin,                   false
    containers.Map(),       false
};
for k = 1:size(table, 1)
    x = table{k, 1};
    text = dataaddr(x);
    what = sprintf('a %s', class(x));
    if table{k, 2}
        check_text(text, what);
        suite_assert(~strcmp(text, '0'), '%s: "0", as if it kept no data', what);
    else
        suite_assert(strcmp(text, '0'), '%s: "%s", expected "0"', what, text);
    end
end
end

function no_data_of_their_own()
% A function handle or an object keeps no data the host can point to: "0".
inputs = {@sin, @(t) t + 1, containers.Map()};
for k = 1:numel(inputs)
    text = dataaddr(inputs{k});
    suite_assert(strcmp(text, '0'), 'input %d (%s): "%s"', k, class(inputs{k}), text);
end
end

function no_output_requested()
% A statement call still hands the text back, as ans.
x = rand(4);
[err, out] = suite_call(@dataaddr, 0, x);
suite_assert(isempty(err), 'error "%s"', suite_message_of(err));
suite_assert(numel(out) == 1, 'no value from a statement call');
check_text(out{1}, 'ans');
suite_assert(strcmp(out{1}, dataaddr(x)), 'ans differs from the output');
end

function argument_errors()
e = suite_errors('dataaddr');
% {error, outputs, inputs}
table = {
    e.Inputs,  0, {}
    e.Inputs,  1, {}
    e.Inputs,  2, {}
    e.Inputs,  0, {1, 2}
    e.Inputs,  1, {1, 2}
    e.Inputs,  2, {1, 2}
    e.Inputs,  1, {1, 2, 3}
    e.Outputs, 2, {1}
    e.Outputs, 3, {'x'}
};
for k = 1:size(table, 1)
    suite_expect_error('dataaddr', table{k, 1}.id, table{k, 1}.message, table{k, 2}, table{k, 3}{:});
end
end

function check_text(text, what)
suite_assert(ischar(text) && size(text, 1) == 1 && numel(text) >= 1 && numel(text) <= 8, ...
             '%s: not a row of 1 to 8 characters but %s of size %s', what, class(text), ...
             mat2str(size(text)));
suite_assert(all((text >= '0' & text <= '9') | (text >= 'A' & text <= 'F')), ...
             '%s: "%s" is not upper-case hexadecimal', what, text);
suite_assert(strcmp(text, '0') || text(1) ~= '0', '%s: "%s" has a leading zero', what, text);
end
