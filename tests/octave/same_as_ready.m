function cases = same_as_ready()
%SAME_AS_READY  The functions of Octave's own beside the ready-built plug-ins,
%   in one Octave: run it in a folder that holds NAME.oct and ready_NAME.mex
%   for each command (package/build.cmake's compare/).  Every error of each
%   command's table is raised by both, with the same identifier and message
%   (the plug-in's under its file's name); dataaddr shows the same address
%   for every class whose data the plug-in shows in place, and Octave's own
%   data of the rest but ranges and structs; 10^4 failing calls of each
%   kind leave Octave's memory flat.
for c = {'dataaddr', 'island_labels', 'kernel_bank_smooth'}
    if exist(c{1}) ~= 3 || exist(['ready_' c{1}]) ~= 3 %#ok<EXIST>
        suite_missing(sprintf('no %s.oct beside ready_%s.mex here', c{1}, c{1}));
    end
end
cases = {@same_errors, @same_addresses, @own_data_of_the_rest, @memory_flat_after_errors};
end

function table = failing_calls()
% One call for each error of each command's table: {command, error, outputs,
% inputs, the numbers its message takes}.  "Rows" needs a sparse matrix of
% 2^32 columns, 32 GiB of column starts: no call here makes it.
file = [tempname() '.mat'];
suite_sparse_file(file, 3, [1 3], [0 1 2 2]);
loaded = load(file);
damaged = loaded.sA;
delete(file);
n = 20000;
halves = spdiags(ones(n, 2), [-1 1], n, n);
halves(n / 2 + 1, n / 2) = 0;
halves(n / 2, n / 2 + 1) = 0;
halves(1, n) = 1;   % the second half reaches the first, not back
table = {
    'dataaddr',           'Inputs',     1, {},                                     {}
    'dataaddr',           'Outputs',    2, {1},                                    {}
    'island_labels',      'Inputs',     2, {},                                     {}
    'island_labels',      'Outputs',    1, {sparse(2, 2)},                         {}
    'island_labels',      'Kind',       2, {eye(2)},                               {}
    'island_labels',      'Square',     2, {sparse(2, 3)},                         {}
    'island_labels',      'RowOutside', 2, {damaged},                              {}
    'island_labels',      'Mixed',      2, {halves},                               {1, 2}
    'kernel_bank_smooth', 'Inputs',     1, {1, 1},                                 {}
    'kernel_bank_smooth', 'Outputs',    0, {1, 1, 1},                              {}
    'kernel_bank_smooth', 'Odd',        1, {1, ones(2), 1},                        {}
    'kernel_bank_smooth', 'SameSize',   1, {ones(2), 1, ones(3)},                  {}
    'kernel_bank_smooth', 'AKind',      1, {single(1), 1, 1},                      {}
    'kernel_bank_smooth', 'BankKind',   1, {1, single(1), 1},                      {}
    'kernel_bank_smooth', 'IKind',      1, {1, 1, single(1)},                      {}
    'kernel_bank_smooth', 'ABig',       1, {zeros(2^31, 0), 1, zeros(2^31, 0)},    {}
    'kernel_bank_smooth', 'BankBig',    1, {ones(3), zeros(2^31 + 1, 1, 0), ones(3)}, {}
    'kernel_bank_smooth', 'Index',      1, {rand(100), 1, 2 * ones(100)},          {}
    'kernel_bank_smooth', 'A2D',        1, {ones(3, 3, 2), 1, ones(3, 6)},         {}
    'kernel_bank_smooth', 'I2D',        1, {ones(3, 6), 1, ones(3, 3, 2)},         {}
};
end

function same_errors()
% Every row of every command's table but Rows is met by a call of the
% table above, and both builds end it with that error: the identifier of
% the table, the message with the command's name before it, as Octave
% gives a plug-in's.
table = failing_calls();
for command = {'dataaddr', 'island_labels', 'kernel_bank_smooth'}
    [~, rows] = suite_errors(command{1});
    named = table(strcmp(table(:, 1), command{1}), 2);
    missing = setdiff(setdiff({rows.name}, named), {'Rows'});
    suite_assert(isempty(missing), '%s: no call raises %s', command{1}, strjoin(missing, ', '));
end
for k = 1:size(table, 1)
    [command, name, nout, args, numbers] = table{k, :};
    row = suite_errors(command).(name);
    want = [command ': ' sprintf(row.message, numbers{:})];
    what = sprintf('%s (%s)', command, name);
    [native, nout_native] = suite_call(str2func(command), nout, args{:});
    [ready, nout_ready] = suite_call(str2func(['ready_' command]), nout, args{:});
    suite_assert(~isempty(native) && isempty(nout_native), '%s: the function raised no error', what);
    suite_assert(~isempty(ready) && isempty(nout_ready), '%s: the plug-in raised no error', what);
    suite_assert(strcmp(native.identifier, row.id) && strcmp(ready.identifier, row.id), ...
                 '%s: identifiers "%s" and "%s", expected "%s"', what, native.identifier, ...
                 ready.identifier, row.id);
    suite_assert(strcmp(native.message, want), '%s: "%s", expected "%s"', what, native.message, want);
    suite_assert(strcmp(ready.message, ['ready_' want]), '%s: the plug-in said "%s", expected "%s"', ...
                 what, ready.message, ['ready_' want]);
end
end

function same_addresses()
% Where the plug-in shows the data of the array itself, the function shows
% the same address: real arrays of every numeric class, logical and char,
% full and sparse, scalars and empty arrays.
inputs = {rand(3), single([1 2]), int8([1 2]), uint16([1 2]), int32([1 2]), uint64([1 2]), ...
          true(1, 2), 'ab', sparse(eye(3)), sparse(logical(eye(3))), 5, true, 'a', int8(3), ...
          zeros(0, 3), [1:4], rand(2, 3, 4)};
for k = 1:numel(inputs)
    x = inputs{k};
    suite_assert(strcmp(dataaddr(x), ready_dataaddr(x)), 'input %d (%s): "%s", the plug-in "%s"', ...
                 k, class(x), dataaddr(x), ready_dataaddr(x));
end
end

function own_data_of_the_rest()
% The plug-in hands a complex array or a cell over in a copy made for the
% call; the function shows Octave's own data of it: the same on every call,
% shared by a copy until the copy is written.
inputs = {[1 + 2i, 3], sparse([1i 0; 0 1]), {1, 'a'}, single([1i 2])};
for k = 1:numel(inputs)
    x = inputs{k};
    y = x;
    what = sprintf('input %d (%s)', k, class(x));
    suite_assert(strcmp(dataaddr(x), dataaddr(x)), '%s: two calls disagree', what);
    suite_assert(strcmp(dataaddr(y), dataaddr(x)), '%s: an unwritten copy has another address', what);
    y(1) = x(2);
    suite_assert(~strcmp(dataaddr(y), dataaddr(x)), '%s: a written copy keeps the address', what);
end
end

function memory_flat_after_errors()
% 10^4 failing calls of each row of the table, by each build, grow Octave's
% memory (its whole address space, touched or not) by less than 64 MiB; a
% call that kept its outputs (80 KB and more here) or its scratch would
% grow it by gigabytes.
if ~exist('/proc/self/statm', 'file')
    fprintf('     (no /proc/self/statm: memory not measured)\n');
    return
end
table = failing_calls();
for k = 1:size(table, 1)
    [command, name, nout, args] = table{k, 1:4};
    for f = {command, ['ready_' command]}
        call = str2func(f{1});
        for r = 1:100
            suite_call(call, nout, args{:});
        end
        before = in_use();
        for r = 1:1e4
            suite_call(call, nout, args{:});
        end
        grown = in_use() - before;
        suite_assert(grown < 64 * 2^20, '%s (%s): %.0f MiB more after 10^4 failed calls', ...
                     f{1}, name, grown / 2^20);
    end
end
end

function bytes = in_use()
% The size of Octave's address space, in bytes.
statm = sscanf(fileread('/proc/self/statm'), '%d');
bytes = statm(1) * 4096;
end
