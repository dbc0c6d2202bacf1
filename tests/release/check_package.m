function check_package(tarball, work, contents)
%CHECK_PACKAGE  Install the Octave package as a user would, into a prefix and
%   package list of its own below WORK (never the machine's), then: pkg load,
%   each command resolves to its plug-in and shows its help, the whole suite
%   and pkg test pass on the installed commands, and pkg uninstall removes
%   it.  CONTENTS is the collection's Contents.m, which names the commands.
[name, commands] = collection(contents);
global_list = pkg('global_list');
global_before = list_state(global_list);
pkg('prefix', fullfile(work, 'prefix'), fullfile(work, 'arch'));
pkg('local_list', fullfile(work, 'octave_packages'));

pkg('install', '-local', tarball);
pkg('load', name);
for k = 1:numel(commands)
    c = commands{k};
    [~, ~, ext] = fileparts(which(c));
    suite_assert(strcmp(ext, '.mex'), '%s resolves to a %s file after pkg load', c, ext);
    text = help(c);
    suite_assert(~isempty(strfind(text, [' = ' c '('])), 'help %s does not show its usage', c);
    [passed, ran] = test(c);
    suite_assert(ran > 0 && passed == ran, 'test %s: %d of %d passed', c, passed, ran);
end
run_suite();
report = evalc(sprintf('pkg test %s', name));
disp(report);
pass = regexp(report, 'PASS +(\d+)', 'tokens', 'once');
fail = regexp(report, 'FAIL +(\d+)', 'tokens', 'once');
suite_assert(~isempty(pass) && str2double(pass{1}) > 0 && strcmp(fail{1}, '0'), ...
             'pkg test %s did not pass', name);

pkg('unload', name);
pkg('uninstall', '-local', name);
installed = pkg('list');
suite_assert(isempty(installed), 'a package is still listed after pkg uninstall');
suite_assert(isempty(dir(fullfile(work, 'prefix', [name '-*']))), 'pkg uninstall left files');
suite_assert(isequal(list_state(global_list), global_before), 'the machine''s package list changed');
fprintf('package %s: installed, loaded, tested and uninstalled\n', name);
end

function [name, commands] = collection(contents)
% The collection's name and commands from its Contents.m.
text = fileread(contents);
name = regexp(text, '^% ([a-z][a-z0-9]*):', 'tokens', 'once'){1};
commands = cellfun(@(t) t{1}, regexp(text, '%   (\w+) +- ', 'tokens'), 'UniformOutput', false);
end

function state = list_state(file)
% What a package list file holds, or that there is none.
state = '';
if exist(file, 'file')
    state = fileread(file);
end
end
