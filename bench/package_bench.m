function package_bench(stage, smoke)
%PACKAGE_BENCH  The commands as the Octave package builds them, timed in GNU
%   Octave beside the ready-built files.  STAGE holds ready_NAME.mex (a
%   ready-built file) and package_NAME.mex (the package's build) for each
%   command; both run in this one process on the same inputs, in turn, and
%   each case reports the fastest call of each and their ratio.  With SMOKE
%   true the inputs are tiny and each is called once: the script is checked
%   to run, nothing is measured.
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

rows = {};
if exist('ready_kernel_bank_smooth') == 3 %#ok<EXIST>
    A = rand(side);
    squares = ceil(side / block);
    regions = kron(randi(K, squares), ones(block)) + 0.25;
    regions = regions(1:side, 1:side);
    random = randi(K, side) + 0.5 * rand(side);
    maps = {regions, sprintf('constant %dx%d squares', block, block); random, 'drawn per pixel'};
    for e = [5 11]
        bank = 0.05 + rand(e, e, K);
        for k = 1:size(maps, 1)
            name = sprintf('kernel_bank_smooth %dx%d, %s', e, e, maps{k, 2});
            rows(end + 1, :) = [{name}, in_turn('kernel_bank_smooth', 1, reps, A, bank, maps{k, 1})]; %#ok<AGROW>
        end
    end
end
if exist('ready_island_labels') == 3 %#ok<EXIST>
    pairs = randi(vertices, 2 * vertices, 2);
    sA = sparse([pairs(:, 1); pairs(:, 2)], [pairs(:, 2); pairs(:, 1)], 1, vertices, vertices);
    name = sprintf('island_labels random symmetric, %d vertices', vertices);
    rows(end + 1, :) = [{name}, in_turn('island_labels', 2, reps, sA)];
end

fprintf('Package build (mkoctfile --mex, package/Makefile) against the ready-built files,\n');
fprintf('%dx%d images, K = %d; fastest of %d calls each, taken in turn\n', side, side, K, reps);
fprintf('%-58s %12s %12s %8s\n', 'case', 'ready ms', 'package ms', 'ratio');
for k = 1:size(rows, 1)
    fprintf('%-58s %12.1f %12.1f %8.3f\n', rows{k, 1}, rows{k, 2}, rows{k, 3}, rows{k, 3} / rows{k, 2});
end
end

function times = in_turn(command, nout, reps, varargin)
% The fastest of reps calls of each build of command, a call of one then of
% the other, with nout outputs; the two must give the same bits.
builds = {str2func(['ready_' command]), str2func(['package_' command])};
best = [Inf Inf];
for r = 1:reps
    outs = cell(2, nout);
    for b = 1:2
        tic;
        [outs{b, :}] = builds{b}(varargin{:});
        best(b) = min(best(b), 1000 * toc);
    end
    for k = 1:nout
        if ~same_bytes(outs{1, k}, outs{2, k})
            error('package_bench:bits', '%s: the two builds give different outputs', command);
        end
    end
end
times = {best(1), best(2)};
end
