function same_bits(folder)
%SAME_BITS  Fail unless each function NAME.oct in FOLDER gives the outputs of
%   the ready-built plug-in ready_NAME.mex beside it, bit for bit, on fixed
%   inputs of each command: the same classes, sizes and bytes.
cd(folder);   % its files before any others of the same names
rand('state', 3);
image = rand(300, 257);
image([5 600 7000]) = [NaN Inf -0];
bank5 = 0.05 + rand(5, 5, 16);
bank = 0.05 + rand(11, 11, 16);
bank(3, 4, 2) = -bank(3, 4, 2);   % a sum that cancels differently in another order
regions = kron(randi(16, 10, 9), ones(32)) + 0.25;
regions = regions(1:300, 1:257);
random = randi(16, 300, 257) + 0.5 * rand(300, 257);
pairs = randi(100000, 150000, 2);
graph = sparse([pairs(:, 1); pairs(:, 2)], [pairs(:, 2); pairs(:, 1)], 1, 100000, 100000);
path = spdiags(ones(5000, 2), [-1 1], 5000, 5000);
x = magic(4);   % both show the data of a double array itself, not of a copy made per call

% {command, outputs, inputs}
cases = {
    'kernel_bank_smooth', 1, {image, bank5, regions}
    'kernel_bank_smooth', 1, {image, bank5, random}
    'kernel_bank_smooth', 1, {image, bank, regions}
    'kernel_bank_smooth', 1, {image, bank, random}
    'kernel_bank_smooth', 1, {image(1:9, :), rand(3, 15, 2), 1 + (image(1:9, :) > 0.5)}
    'island_labels', 2, {graph}
    'island_labels', 2, {path}
    'island_labels', 2, {sparse(7, 7)}
    'dataaddr', 1, {x}
    'dataaddr', 1, {@sin}
};
compared = 0;
for k = 1:size(cases, 1)
    [name, nout, inputs] = cases{k, :};
    if exist(['ready_' name]) ~= 3 || exist(name) ~= 3 %#ok<EXIST>
        continue
    end
    ready = cell(1, nout);
    built = cell(1, nout);
    [ready{:}] = feval(['ready_' name], inputs{:});
    [built{:}] = feval(name, inputs{:});
    for o = 1:nout
        if ~same_bytes(ready{o}, built{o})
            error('same_bits:differ', 'case %d (%s): output %d differs from the ready-built file''s', ...
                  k, name, o);
        end
    end
    compared = compared + 1;
end
if compared == 0
    error('same_bits:none', 'no ready_NAME.mex in %s', folder);
end
fprintf('%d cases, the same bits\n', compared);
end
