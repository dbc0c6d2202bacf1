function check_gallery(part, root, work)
%CHECK_GALLERY  One part of the gallery's test, run in the folder of the staged commands.
%   check_gallery('pictures', ROOT, WORK) makes every picture into WORK with
%   ROOT/docs/make_gallery and holds its pixels to the committed ones;
%   check_gallery('readme', ...) holds every computing line of the README's
%   Gallery blocks to a line of the scripts; check_gallery('bad-input', ...)
%   runs the script without the commands and without a photograph.  A fault
%   raises an error.
docs = fullfile(root, 'docs');
fresh_folder(work);
switch part
    case 'pictures'
        same_pictures(docs, work);
    case 'readme'
        readme_lines_in_scripts(root, docs);
    case 'bad-input'
        stops_without_commands(docs, work);
        stops_without_photograph(docs, work);
    otherwise
        error('check_gallery: no part %s', part);
end
end

function same_pictures(docs, work)
% The pictures made here have the committed pictures' size and pixels.
addpath(docs);
make_gallery(work);
for name = {'labels.png', 'smooth.png'}
    want = imread(fullfile(docs, name{1}));
    got = imread(fullfile(work, name{1}));
    if ~isequal(size(got), size(want))
        error('%s: %s here, %s in docs/', name{1}, mat2str(size(got)), mat2str(size(want)));
    end
    differ = nnz(any(got ~= want, 3));
    if differ > 0
        error('%s: %d of %d pixels differ from docs/%s', name{1}, differ, ...
              size(got, 1) * size(got, 2), name{1});
    end
    fprintf('ok   %s: %d-by-%d pixels as in docs/\n', name{1}, size(got, 1), size(got, 2));
end
end

function readme_lines_in_scripts(root, docs)
% Every line of the README's Gallery blocks that computes (it ends with a
% semicolon) is, without its comment, a line of one of the gallery scripts,
% so that the README shows how the pictures are made; only the lines that
% find the installed gallery (pkg, folder, addpath) are the README's own.
% The release test of the package runs these blocks as printed.
addpath(fullfile(root, 'tests', 'release'));
blocks = readme_blocks(fullfile(root, 'README.md'), 'gallery lines');
scripts = {};
for file = dir(fullfile(docs, '*.m')).'
    scripts = [scripts, strtrim(strsplit(fileread(fullfile(docs, file.name)), "\n"))]; %#ok<AGROW>
end
held = 0;
for b = 1:numel(blocks)
    for k = 1:numel(blocks{b})
        line = strtrim(regexprep(blocks{b}{k}, '\s+%.*$', ''));
        if isempty(line) || line(end) ~= ';' || ~isempty(regexp(line, '^(pkg |folder = |addpath\()', 'once'))
            continue
        end
        if ~any(strcmp(line, scripts))
            error('README Gallery line is in no script of docs/: %s', line);
        end
        held = held + 1;
    end
end
if held == 0
    error('no line of the README''s Gallery blocks computes anything');
end
fprintf('ok   %d README Gallery lines, each a line of docs/*.m\n', held);
end

function stops_without_commands(docs, work)
% Outside the folder of the commands the script names both and writes nothing.
out = fullfile(work, 'no-commands');
fresh_folder(out);
here = pwd;
cd(out);
addpath(docs);
try
    message = message_of(@() make_gallery(out));
catch err
    cd(here);
    rethrow(err);
end
cd(here);
rmpath(docs);
expect_message(message, {'island_labels', 'kernel_bank_smooth', 'not built'});
expect_empty(out);
fprintf('ok   no commands: "%s", nothing written\n', message);
end

function stops_without_photograph(docs, work)
% A copy of the scripts with one photograph missing names it and writes nothing.
copy = fullfile(work, 'one-photograph');
out = fullfile(work, 'one-photograph-out');
fresh_folder(copy);
fresh_folder(out);
for file = [dir(fullfile(docs, '*.m')).', dir(fullfile(docs, 'chelsea.png'))]
    copyfile(fullfile(docs, file.name), copy);
end
addpath(copy);
message = message_of(@() make_gallery(out));
rmpath(copy);
expect_message(message, {'hubble.png', 'missing'});
expect_empty(out);
fprintf('ok   missing photograph: "%s", nothing written\n', message);
end

function message = message_of(f)
% The message of the error f raises; an error itself if it raises none.
try
    f();
catch err
    message = err.message;
    return
end
error('make_gallery ran where it should have stopped');
end

function expect_message(message, words)
% message names every one of words.
for k = 1:numel(words)
    if isempty(strfind(message, words{k}))
        error('the message "%s" does not name %s', message, words{k});
    end
end
end

function expect_empty(folder)
% folder holds no file.
listing = dir(folder);
names = setdiff({listing.name}, {'.', '..'});
if ~isempty(names)
    error('%s holds %s after the stop', folder, strjoin(names, ', '));
end
end

function fresh_folder(folder)
% folder exists and is empty.
if exist(folder, 'dir')
    confirm_recursive_rmdir(false, 'local');
    rmdir(folder, 's');
end
mkdir(folder);
end
