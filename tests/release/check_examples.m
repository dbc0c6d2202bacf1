function check_examples(source, release)
%CHECK_EXAMPLES  Run every example of the texts a user reads, as written, and
%   hold what each line shows to what the text says it shows:
%   - README.md: each block fenced as octave, except those marked as read
%     by a test (readme_blocks), which that test runs;
%   - each help file of SOURCE/help: the lines under "Example";
%   - the README of each archive in RELEASE: the indented lines under
%     "Examples".
%   Run it where the plug-ins and their help files are on the path.  Each
%   example runs in a workspace of its own, one line at a time.  A line that
%   shows a value (no closing semicolon) carries a check, as a comment at its
%   end or on the line right below:
%     % NAME = EXPR, NAME = EXPR   NAME equals EXPR, class included
%     % NAME matches 'PATTERN'     NAME is text that matches the pattern
%   where NAME is each name the line shows (ans for a bare expression), and
%   a ": " ends the checks and starts prose.  A line whose comment is
%   "% error: MESSAGE" must stop with an error whose message ends with
%   MESSAGE.
examples = readme_examples(fullfile(source, 'README.md'));
helps = dir(fullfile(source, 'help', '*.m'));
for k = 1:numel(helps)
    examples = [examples, help_examples(fullfile(source, 'help', helps(k).name))]; %#ok<AGROW>
end
zips = dir(fullfile(release, '*.zip'));
unpacked = tempname();
mkdir(unpacked);
confirm_recursive_rmdir(false, 'local');
cleanup = onCleanup(@() rmdir(unpacked, 's'));
for k = 1:numel(zips)
    folder = fullfile(unpacked, zips(k).name);
    unzip(fullfile(release, zips(k).name), folder);
    examples = [examples, archive_examples(fullfile(folder, 'sparsepix', 'README'), zips(k).name)]; %#ok<AGROW>
end

failed = {};
for k = 1:numel(examples)
    faults = run_example(examples{k}.lines);
    if isempty(faults)
        fprintf('ok   %s\n', examples{k}.where);
    else
        fprintf('FAIL %s\n%s', examples{k}.where, sprintf('       %s\n', faults{:}));
        failed{end + 1} = examples{k}.where; %#ok<AGROW>
    end
end
fprintf('%d examples run, %d failed\n', numel(examples), numel(failed));
suite_assert(numel(examples) > 0, 'no examples found');
suite_assert(isempty(failed), 'examples that do not show what the text says: %s', strjoin(failed, ', '));
end

function examples = readme_examples(file)
% The README's octave blocks but those another test runs (marked).
examples = {};
for b = readme_blocks(file)
    if isempty(b.marker)
        examples{end + 1} = struct('where', sprintf('README.md:%d', b.start), 'lines', {b.lines}); %#ok<AGROW>
    end
end
end

function examples = help_examples(file)
% The lines under "Example" of a help file, up to its next empty comment line.
lines = regexp(fileread(file), "\n", "split");
[~, name] = fileparts(file);
first = find(strcmp(lines, '%   Example'), 1);
examples = {};
if isempty(first)
    return
end
block = {};
for k = first + 1:numel(lines)
    t = regexp(lines{k}, '^%     (.*)$', 'tokens', 'once');
    if isempty(t)
        break
    end
    block{end + 1} = t{1}; %#ok<AGROW>
end
examples = {struct('where', sprintf('help %s', name), 'lines', {block})};
end

function examples = archive_examples(file, archive)
% The indented lines of the "Examples" section of an archive's README.
lines = regexp(fileread(file), "\n", "split");
first = find(strcmp(lines, 'Examples'), 1);
suite_assert(~isempty(first), '%s: its README has no Examples section', archive);
block = {};
for k = first + 2:numel(lines)
    if k < numel(lines) && ~isempty(regexp(lines{k + 1}, '^-+$', 'once'))
        break
    end
    t = regexp(lines{k}, '^    (.*)$', 'tokens', 'once');
    if ~isempty(t)
        block{end + 1} = t{1}; %#ok<AGROW>
    end
end
examples = {struct('where', sprintf('%s README', archive), 'lines', {block})};
end
