function cases = test_help()
%TEST_HELP  The help files beside the plug-ins: help shows each command's
%   usage, errors and example, and a call of the command runs the plug-in,
%   not its help file.
cases = {@help_shows_the_text, @calls_run_the_plugin};
end

function table = commands()
% {command, fragments its help must show}
table = {
    'island_labels', {'[labels, count] = island_labels(sA)', 'Example', ...
        'island_labels:line_43', 'must have 1 inputs', ...
        'island_labels:line_47', 'must have exactly 2 output', ...
        'island_labels:line_50', 'sA must be real sparse matrix', ...
        'island_labels:line_52', 'sA must be square matrix', ...
        'island_labels:line_110', 'Got mixed labeling'}
    'dataaddr', {'text = dataaddr(x)', 'Example', ...
        'Wrong number of input arguments', 'Wrong number of output arguments'}
    'kernel_bank_smooth', {'B = kernel_bank_smooth(A, W, I)', 'Example', ...
        '3 input arguments are required.', '1 output arguments are required.', ...
        'Filters should be of odd size.', 'Array A and I should be of the same size.', ...
        'A must be a 2-D image.', 'I must be a 2-D array.'}
};
end

function help_shows_the_text()
table = commands();
for k = 1:size(table, 1)
    name = table{k, 1};
    suite_assert(exist(name) ~= 0, 'no %s here', name); %#ok<EXIST>
    text = help(name);
    printed = evalc(['help ' name]);
    for f = 1:numel(table{k, 2})
        fragment = table{k, 2}{f};
        suite_assert(~isempty(strfind(text, fragment)), ...
                     'help(''%s'') lacks "%s"', name, fragment);
        suite_assert(~isempty(strfind(printed, fragment)), ...
                     'help %s does not print "%s"', name, fragment);
    end
end
end

function calls_run_the_plugin()
% Where a plug-in and its help file lie side by side, the command is the
% plug-in.
table = commands();
for k = 1:size(table, 1)
    name = table{k, 1};
    suite_assert(exist(name) == 3, '%s is not a plug-in here', name); %#ok<EXIST>
    [~, ~, ext] = fileparts(which(name));
    suite_assert(strcmp(ext, ['.' mexext]), '%s resolves to a %s file', name, ext);
end
[labels, count] = island_labels(sparse(2, 2));
suite_assert(isequal(labels, uint32([1 2])) && count == 2, 'island_labels did not run');
end
