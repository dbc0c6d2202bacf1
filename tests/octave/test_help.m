function cases = test_help()
%TEST_HELP  The help files beside the compiled commands: help shows each
%   command's usage, errors, example and what a user might not expect, the
%   same text from a function of Octave's own as from its help file, a call
%   of the command runs the compiled file, not its help file, and in GNU
%   Octave each help file's tests pass (test NAME, as pkg test runs them) and
%   its demos run (demo NAME), and stop naming a missing command.
cases = {@help_shows_the_text, @help_is_the_files, @calls_run_the_plugin, @help_tests_pass, ...
         @demos_run, @demos_name_a_missing_command};
end

function table = commands()
% {command, fragments its help must show}: these, then every error of the
% command's table, its identifier and its message (up to the first number
% the call fills in).
table = {
    'island_labels', {'[labels, count] = island_labels(sA)', 'Example', ...
        '[labels, ~] = island_labels(sA)', 'sA | sA.''', 'cannot be interrupted'}
    'dataaddr', {'text = dataaddr(x)', 'Example', 'x = 1:3', 'x = [1:3]'}
    'kernel_bank_smooth', {'B = kernel_bank_smooth(A, W, I)', 'Example', ...
        'I <= 2^-54', 'zeros(2,0,3)', '0 * NaN', 'm*n*e*f', 'cannot be interrupted'}
};
for k = 1:size(table, 1)
    [~, rows] = suite_errors(table{k, 1});
    for r = rows
        table{k, 2}(end + 1:end + 2) = {r.id, strtrim(strtok(r.message, '%'))};
    end
    table{k, 2}(cellfun(@isempty, table{k, 2})) = [];
end
end

function help_shows_the_text()
% Each fragment anywhere in the help; island_labels's remedy for the
% mixed-labelling error in its first paragraphs, where a user who met the
% error looks.
table = commands();
head = strsplit(help('island_labels'), "\n");
head = strjoin(head(1:min(12, end)), "\n");
mixed = strtrim(strtok(suite_errors('island_labels').Mixed.message, '%'));
suite_assert(~isempty(strfind(head, mixed)) && ~isempty(strfind(head, 'sA | sA.''')), ...
             'the first lines of help island_labels do not explain "%s"', mixed);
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

function help_is_the_files()
% The help of each command is its help file's text, byte for byte, also
% where the command is a function of Octave's own (NAME.oct), whose help is
% written into it.  The commercial host has neither.
if ~exist('OCTAVE_VERSION', 'builtin')
    fprintf('     (not GNU Octave: no functions of its own to compare)\n');
    return
end
table = commands();
for k = 1:size(table, 1)
    name = table{k, 1};
    [folder, ~, ext] = fileparts(which(name));
    file = fullfile(folder, [name '.m']);
    suite_assert(exist(file, 'file') == 2, 'no help file %s beside the %s file', file, ext);
    suite_assert(strcmp(get_help_text(name), get_help_text(file)), ...
                 'help %s (the %s file) differs from the text of %s', name, ext, file);
end
end

function calls_run_the_plugin()
% Where a compiled command and its help file lie side by side, the command
% is the compiled file: a plug-in, or in GNU Octave a function of its own.
table = commands();
for k = 1:size(table, 1)
    name = table{k, 1};
    suite_assert(exist(name) == 3, '%s is not a compiled file here', name); %#ok<EXIST>
    [~, ~, ext] = fileparts(which(name));
    suite_assert(any(strcmp(ext, {['.' mexext], '.oct'})), '%s resolves to a %s file', name, ext);
end
[labels, count] = island_labels(sparse(2, 2));
suite_assert(isequal(labels, uint32([1 2])) && count == 2, 'island_labels did not run');
end

function help_tests_pass()
% test NAME runs the %!test and %!error blocks of the help file beside the
% command on the command here, as pkg test does for the installed package.
if ~exist('OCTAVE_VERSION', 'builtin')
    fprintf('     (not GNU Octave: no test blocks to run)\n');
    return
end
table = commands();
for k = 1:size(table, 1)
    name = table{k, 1};
    [passed, ran] = test(name, 'quiet');
    suite_assert(ran > 0 && passed == ran, 'test %s: %d of %d passed', name, passed, ran);
end
end

function demos_run()
% demo NAME runs each demo of the help file to its end (demo itself only
% prints a failure): each prints a result, and those of island_labels and
% kernel_bank_smooth draw an image, into figures that are not shown.  The
% commercial host has no demo command.
if ~exist('OCTAVE_VERSION', 'builtin')
    fprintf('     (not GNU Octave: no demos to run)\n');
    return
end
visible = get(0, 'defaultfigurevisible');
set(0, 'defaultfigurevisible', 'off');
warning('off', 'Octave:gnuplot-graphics', 'local');   % octave-cli draws with gnuplot
restore = onCleanup(@() set(0, 'defaultfigurevisible', visible));
table = commands();
for k = 1:size(table, 1)
    name = table{k, 1};
    [code, idx] = test(name, 'grabdemo');
    suite_assert(numel(idx) >= 2, '%s has no demo', name);
    for d = 1:numel(idx) - 1
        close all;
        shown = evalc(sprintf('demo(''%s'', %d)', name, d));
        suite_assert(isempty(strfind(shown, 'failed')), 'demo %s %d: %s', name, d, shown);
        block = code(idx(d):idx(d + 1) - 1);
        printed = strtrim(shown(strfind(shown, block) + numel(block):end));
        suite_assert(~isempty(printed), 'demo %s %d printed nothing', name, d);
        if ~strcmp(name, 'dataaddr')
            suite_assert(~isempty(findall(0, 'type', 'image')), 'demo %s %d drew no image', name, d);
        end
        fprintf('     demo %s %d: %s\n', name, d, strtok(printed, "\n"));
    end
end
close all;
end

function demos_name_a_missing_command()
% Where the command is not on the path, each demo stops at once with a
% message naming it, before it computes or draws anything.
if ~exist('OCTAVE_VERSION', 'builtin')
    fprintf('     (not GNU Octave: no demos to run)\n');
    return
end
table = commands();
blocks = cell(size(table, 1), 1);
for k = 1:size(table, 1)
    [code, idx] = test(table{k, 1}, 'grabdemo');
    blocks{k} = code(idx(1):idx(2) - 1);
end
here = pwd;
away = tempname();
mkdir(away);
back = onCleanup(@() cd(here));
cd(away);
for k = 1:size(table, 1)
    name = table{k, 1};
    if exist(name) ~= 0 %#ok<EXIST>
        fprintf('     (%s is on the path: not hidden here)\n', name);
        continue
    end
    eval(sprintf('function demo_without_command ()\n%s\nendfunction', blocks{k}));
    message = '';
    try
        demo_without_command();
    catch err
        message = err.message;
    end
    clear demo_without_command
    suite_assert(~isempty(strfind(message, [name ' not built or not on the path'])), ...
                 'demo %s without the command: "%s"', name, message);
end
cd(here);
rmdir(away);
end
