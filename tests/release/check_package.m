function check_package(tarball, work, manifest, readme)
%CHECK_PACKAGE  Install and use the Octave package as the README tells a user
%   to: every line of the octave blocks marked "package lines" (see
%   readme_blocks) runs as written, in a folder that holds the downloaded TARBALL,
%   with the prefix and package lists of pkg below WORK (never the
%   machine's).  Then: what each of those commands shows is held to what it
%   must show, each command resolves to its function of Octave's own
%   (NAME.oct) and passes its tests,
%   the whole suite passes on the installed commands, the blocks of the
%   README marked "gallery lines" run as printed on the installed gallery, installing
%   again replaces the installed version, and the README's pkg uninstall
%   removes it.  The README's upgrade block (clear, pkg install, pkg load)
%   must leave the commands usable.  MANIFEST is a tree's release manifest,
%   which names the collection and its commands.
[name, version, commands] = collection(manifest);
blocks = readme_blocks(readme, 'package lines');
suite_assert(numel(blocks) >= 2, 'README: no install and uninstall blocks after the marker "package lines"');
gallery = readme_blocks(readme, 'gallery lines');
% The demos draw into figures that are not shown (octave-cli draws with gnuplot).
visible = get(0, 'defaultfigurevisible');
set(0, 'defaultfigurevisible', 'off');
warning('off', 'Octave:gnuplot-graphics', 'local');
shown_again = onCleanup(@() set(0, 'defaultfigurevisible', visible));

global_list = pkg('global_list');
global_before = list_state(global_list);
pkg('prefix', fullfile(work, 'prefix'), fullfile(work, 'arch'));
pkg('local_list', fullfile(work, 'octave_packages'));
pkg('global_list', fullfile(work, 'global_packages'));   % pkg install as root installs "globally"
download = fullfile(work, 'download');
mkdir(download);
copyfile(tarball, download);
back = pwd;
returns = onCleanup(@() cd(back));
cd(download);

% Every line the README gives until the uninstall block.
shown = containers.Map();
for b = 1:numel(blocks) - 1
    shown = run_lines(blocks{b}, shown);
end
expect(shown, ['pkg install ' name '-' version '.tar.gz'], '');
expect(shown, ['pkg load ' name], '');
for k = 1:numel(commands)
    expect(shown, ['help ' name], ['^\s+' commands{k} '\s+- ']);   % Contents.m's lines, without the %
end
expect(shown, ['help ' name], [name ': ']);
suite_assert(isempty(strfind(shown(['help ' name]), 'is a script')), ...
             'help %s calls it a script', name);
listing = evalc(name);
for k = 1:numel(commands)
    suite_assert(~isempty(regexp(listing, ['^\s+' commands{k} '\s+- '], 'once', 'lineanchors')), ...
                 'typing %s does not list %s', name, commands{k});
end
description = regexp(shown(['pkg describe -verbose ' name]), 'description:\s*\n([^\n]*)', ...
                     'tokens', 'once', 'ignorecase');
suite_assert(~isempty(description) && isempty(strfind(strtrim(description{1}), '  ')), ...
             'pkg describe shows the description with doubled spaces');
expect(shown, ['pkg describe -verbose ' name], ['Depends on:\s+octave >= \d']);
for k = 1:numel(commands)
    expect(shown, ['pkg describe -verbose ' name], ['\n\s+' commands{k} '\n']);
end
expect(shown, ['news ' name], ['^' name ' ' strrep(version, '.', '\.') ' \(']);
expect(shown, 'pkg list', [name ' \*\|\s*' strrep(version, '.', '\.') ' \|']);
expect(shown, ['pkg test ' name], 'PASS +[1-9]\d*\s+FAIL +0\s');
expect(shown, ['clear ' strjoin(commands, ' ')], '');   % the upgrade block lets go of the plug-ins first

for k = 1:numel(commands)
    c = commands{k};
    [~, ~, ext] = fileparts(which(c));
    suite_assert(strcmp(ext, '.oct'), '%s resolves to a %s file after pkg load, not its function', c, ext);
    text = help(c);
    suite_assert(~isempty(strfind(text, [' = ' c '('])), 'help %s does not show its usage', c);
    [passed, ran] = test(c);
    suite_assert(ran > 0 && passed == ran, 'test %s: %d of %d passed', c, passed, ran);
end
run_suite();

% The Gallery's blocks, each from its start, on the gallery pkg installed.
for b = 1:numel(gallery)
    faults = run_example(gallery{b});
    suite_assert(isempty(faults), 'README Gallery block %d: %s', b, strjoin(faults, '; '));
end
fprintf('ok   %d README Gallery blocks run as printed\n', numel(gallery));

% Installing again replaces the installed version (the README's upgrade).
evalc(['pkg install ' name '-' version '.tar.gz']);
installed = pkg('list');
suite_assert(numel(installed) == 1, '%d packages listed after a second pkg install', numel(installed));

shown = run_lines(blocks{end}, shown);
expect(shown, ['pkg uninstall ' name], '');
installed = pkg('list');
suite_assert(isempty(installed), 'a package is still listed after the README''s pkg uninstall');
suite_assert(isempty(dir(fullfile(work, 'prefix', [name '-*']))), 'pkg uninstall left files');
suite_assert(isequal(list_state(global_list), global_before), 'the machine''s package list changed');
fprintf('package %s: installed, used, tested and uninstalled as the README says\n', name);
end

function shown = run_lines(lines, shown)
% Run each line as written, print and keep what it shows, keyed by its code.
for k = 1:numel(lines)
    code = strtrim(regexprep(lines{k}, '\s%.*$', ''));
    if isempty(code) || code(1) == '%'
        continue
    end
    fprintf('>> %s\n', lines{k});
    try
        text = evalc(lines{k});
    catch err
        error('suite:failed', 'README line "%s" failed: %s', lines{k}, err.message);
    end
    fprintf('%s', text);
    shown(code) = text;
end
end

function expect(shown, code, pattern)
% The README gives the line CODE, and what it showed matches PATTERN.
suite_assert(isKey(shown, code), 'the README no longer tells an Octave user to type "%s"', code);
text = shown(code);
suite_assert(isempty(pattern) || ~isempty(regexp(text, pattern, 'once', 'lineanchors')), ...
             '"%s" did not show %s', code, pattern);
end

function [name, version, commands] = collection(manifest)
% The collection's name, version and commands from a release manifest.
text = fileread(manifest);
name = regexp(text, '^name (\S+)$', 'tokens', 'once', 'lineanchors'){1};
version = regexp(text, '^version (\S+)$', 'tokens', 'once', 'lineanchors'){1};
commands = cellfun(@(t) t{1}, regexp(text, '^command (\S+) ', 'tokens', 'lineanchors'), ...
                   'UniformOutput', false);
end

function state = list_state(file)
% What a package list file holds, or that there is none.
state = '';
if exist(file, 'file')
    state = fileread(file);
end
end
