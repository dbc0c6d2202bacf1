function package_bench(stage, smoke)
%PACKAGE_BENCH  Each command timed in GNU Octave as an Octave user gets it,
%   beside the host's own part of each call.  STAGE holds ready_NAME.mex for
%   each command: a ready-built file of dist/, loaded as the tests load it.
%   The Octave package of the release beside those files
%   (dist/release/NAME-VERSION.tar.gz) is installed with pkg into a folder
%   of its own and loaded, and each case calls, in turn and on the same
%   inputs, the ready-built command, the installed package's command, a
%   function of Octave's own (the two must give the same bits), output_only
%   (bench/output_only.cpp, built here with mkoctfile: a plug-in that only
%   creates the outputs the command returns) and an Octave function that
%   creates the same outputs (zeros).  Each case reports the fastest call of
%   each, and the package's less the Octave function's: the part of the call
%   beyond what Octave pays for the outputs alone.  The heading names the
%   Octave release, the compiler and the processor.  With SMOKE true the inputs are
%   tiny and each is called once: the script is checked to run, nothing is
%   measured.
cd(stage);   % its files before any others of the same names
if nargin < 2
    smoke = false;
end
reps = 7;
K = 16;
side = 2048;
block = 256;
vertices = 2e6;
if smoke
    reps = 1;
    side = 64;
    block = 16;
    vertices = 2000;
end
rand('state', 7);   % the same inputs on every run

work = tempname();
mkdir(work);
confirm_recursive_rmdir(false, 'local');
removed = onCleanup(@() rmdir(work, 's'));
install_package(stage, work);
built = fullfile(work, 'output_only.mex');
[out, status] = mkoctfile('--mex', '-o', built, fullfile(fileparts(mfilename('fullpath')), 'output_only.cpp'));
if status ~= 0
    error('package_bench:build', 'package_bench: building output_only.cpp failed:\n%s', out);
end
addpath(work);

rows = {};
A = rand(side);
squares = ceil(side / block);
regions = kron(randi(K, squares), ones(block)) + 0.25;
regions = regions(1:side, 1:side);
random = randi(K, side) + 0.5 * rand(side);
maps = {regions, sprintf('constant %dx%d squares', block, block); random, 'drawn per pixel'};
image_like = @(A, W, I) zeros(size(A));
for e = [5 11]
    bank = 0.05 + rand(e, e, K);
    for k = 1:size(maps, 1)
        name = sprintf('kernel_bank_smooth %dx%d, %s', e, e, maps{k, 2});
        rows(end + 1, :) = [{name}, in_turn('kernel_bank_smooth', image_like, 1, reps, A, bank, maps{k, 1})]; %#ok<AGROW>
    end
end
pairs = randi(vertices, 2 * vertices, 2);
sA = sparse([pairs(:, 1); pairs(:, 2)], [pairs(:, 2); pairs(:, 1)], 1, vertices, vertices);
labels_like = @(sA) deal(zeros(1, columns(sA), 'uint32'), 0);
name = sprintf('island_labels random symmetric, %d vertices', vertices);
rows(end + 1, :) = [{name}, in_turn('island_labels', labels_like, 2, reps, sA)];

[~, compiler] = system(sprintf('%s --version', mkoctfile('-p', 'CXX')));
fprintf('GNU Octave %s; the package built by pkg install with %s; %s\n', OCTAVE_VERSION, ...
        strtrim(strtok(compiler, "\n")), processor());
fprintf('%dx%d images, K = %d; fastest of %d calls each, taken in turn\n', side, side, K, reps);
fprintf(['ready: the ready-built file; package: the installed package''s function of Octave''s own; ' ...
         'output plug-in: output_only, a plug-in that only creates the same outputs; ' ...
         'output Octave: an Octave function that does the same; beyond: package less output Octave\n']);
fprintf('%-56s %9s %10s %7s %15s %14s %9s\n', 'case', 'ready ms', 'package ms', 'ratio', ...
        'output plug-in', 'output Octave', 'beyond');
for k = 1:size(rows, 1)
    fprintf('%-56s %9.1f %10.1f %7.3f %15.1f %14.1f %9.1f\n', rows{k, 1}, rows{k, 2}, rows{k, 3}, ...
            rows{k, 3} / rows{k, 2}, rows{k, 4}, rows{k, 5}, rows{k, 3} - rows{k, 5});
end
end

function text = processor()
% The processor's model and its widest vector instructions, where Linux
% names them.
text = 'processor not named';
if exist('/proc/cpuinfo', 'file')
    info = fileread('/proc/cpuinfo');
    model = regexp(info, 'model name\s*:\s*([^\n]*)', 'tokens', 'once');
    flags = regexp(info, '\<(avx512f|avx2)\>', 'match');
    if ~isempty(model)
        text = strjoin([model, unique(flags)], ', ');
    end
end
end

function install_package(stage, work)
% Install and load the Octave package of the release beside the ready-built
% files, with pkg's prefix and package lists below work (never the machine's).
ready = dir(fullfile(stage, 'ready_*.mex'));
if isempty(ready)
    error('package_bench:stage', 'package_bench: no ready_NAME.mex in %s', stage);
end
dist = fileparts(canonicalize_file_name(fullfile(stage, ready(1).name)));
release = fullfile(dist, 'release');
tarballs = dir(fullfile(release, '*.tar.gz'));
if numel(tarballs) ~= 1
    error('package_bench:package', 'package_bench: %d Octave packages in %s, not one (./build.sh lays the release out)', ...
          numel(tarballs), release);
end
pkg('prefix', fullfile(work, 'prefix'), fullfile(work, 'arch'));
pkg('local_list', fullfile(work, 'local_packages'));
pkg('global_list', fullfile(work, 'global_packages'));
evalc('pkg(''install'', fullfile(release, tarballs(1).name))');
pkg('load', strtok(tarballs(1).name, '-'));
end

function times = in_turn(command, octave_like, nout, reps, varargin)
% The fastest of reps calls of each of the ready-built command, the
% package's, output_only and octave_like, one after the other, with nout
% outputs; the two builds must give the same bits, the others outputs of
% the same classes and sizes.
calls = {str2func(['ready_' command]), str2func(command), @output_only, octave_like};
if ~strcmp(func2str(calls{2}), command) || exist(command) ~= 3 %#ok<EXIST>
    error('package_bench:package', 'package_bench: %s of the package is not loaded', command);
end
best = Inf(1, numel(calls));
for r = 1:reps
    outs = cell(numel(calls), nout);
    for b = 1:numel(calls)
        tic;
        [outs{b, :}] = calls{b}(varargin{:});
        best(b) = min(best(b), 1000 * toc);
    end
    for k = 1:nout
        if ~same_bytes(outs{1, k}, outs{2, k})
            error('package_bench:bits', '%s: the two builds give different outputs', command);
        end
        for b = 3:numel(calls)
            if ~strcmp(class(outs{b, k}), class(outs{1, k})) || ~isequal(size(outs{b, k}), size(outs{1, k}))
                error('package_bench:outputs', '%s: output %d of call %d is not the command''s kind', command, k, b);
            end
        end
    end
end
times = num2cell(best);
end
