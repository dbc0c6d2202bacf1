function picture = gallery_smooth(folder)
%GALLERY_SMOOTH  kernel_bank_smooth as a blur that grows with distance from a focus line.
%   picture = gallery_smooth(folder) reads chelsea.png from folder and blurs
%   each pixel with its own kernel of a bank of Gaussians, chosen by the
%   pixel's distance from a line through the cat's eyes: sharp on the line,
%   more blurred the farther away.  picture is three titled panels side by
%   side, uint8 RGB: the photograph, the index map (kernel 1 dark blue, the
%   widest yellow) with its colour key below it, and the result.  The bank
%   comes from gaussian_bank.m.
A = double(imread(fullfile(folder, 'chelsea.png'))) / 255;
[m, n, channels] = size(A);

% The bank: kernel 1 keeps the pixel, kernel k a Gaussian of width 0.5 * (k - 1).
K = 9;
W = gaussian_bank(21, 0.5 * (0:K - 1));

% The index map: one more kernel every 12 pixels away from the focus line,
% which runs from row 115 at column 170 to row 135 at column 320.
[cols, rows] = meshgrid(1:n, 1:m);
distance = abs(rows - 115 - (cols - 170) * 20 / 150) / hypot(1, 20 / 150);
I = 1 + min(K - 1, floor(distance / 12));

B = zeros(m, n, channels);
for c = 1:channels, B(:, :, c) = kernel_bank_smooth(A(:, :, c), W, I); end

colours = viridis(K);
map = ind2rgb(I, colours);
picture = side_by_side({uint8(round(255 * A)), uint8(round(255 * map)), uint8(round(255 * B))}, ...
                       {'Chelsea: the image A', 'the index map I', ...
                        'kernel_bank_smooth(A, W, I)'}, ...
                       {[], colour_key(n, colours), []});
fprintf('gallery_smooth: %d-by-%d image, %d kernels of %d-by-%d\n', m, n, K, ...
        size(W, 1), size(W, 2));
end

function key = colour_key(width, colours)
% The index map's key, width pixels wide: a swatch of each kernel's colour
% with its number below, then what the kernels are.
K = size(colours, 1);
swatch = floor(width / K);
left = floor((width - K * swatch) / 2);
strip = 255 * ones(18, width, 3, 'uint8');
numbers = 255 * ones(24, width, 3, 'uint8');
for k = 1:K
    cols = left + (k - 1) * swatch + (2:swatch - 1);
    strip(3:end, cols, :) = repmat(reshape(uint8(round(255 * colours(k, :))), 1, 1, 3), ...
                                   [16, numel(cols), 1]);
    numbers(:, left + (k - 1) * swatch + (1:swatch), :) = caption(swatch, sprintf('%d', k), 24);
end
key = [strip; numbers; caption(width, 'kernel 1 keeps the pixel,'); ...
       caption(width, 'kernel k a Gaussian of sigma (k-1)/2')];
end
