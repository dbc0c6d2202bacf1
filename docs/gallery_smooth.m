function picture = gallery_smooth(folder)
%GALLERY_SMOOTH  kernel_bank_smooth as a blur that grows with distance from a focus line.
%   picture = gallery_smooth(folder) reads chelsea.png from folder and blurs
%   each pixel with its own kernel of a bank of Gaussians, chosen by the
%   pixel's distance from a line through the cat's eyes: sharp on the line,
%   more blurred the farther away.  picture is three panels side by side,
%   uint8 RGB: the photograph, the index map (kernel 1 dark blue, the widest
%   yellow) and the result.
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
for c = 1:channels
    B(:, :, c) = kernel_bank_smooth(A(:, :, c), W, I);
end

map = ind2rgb(I, viridis(K));
picture = side_by_side({uint8(round(255 * A)), uint8(round(255 * map)), ...
                        uint8(round(255 * B))});
fprintf('gallery_smooth: %d-by-%d image, %d kernels of %d-by-%d\n', m, n, K, ...
        size(W, 1), size(W, 2));
end

function W = gaussian_bank(e, widths)
% e-by-e-by-numel(widths) bank: a Gaussian of each standard deviation, the
% identity kernel for width 0.  The command divides by the weights, so none
% is normalised.
x = (1:e) - (e + 1) / 2;
W = zeros(e, e, numel(widths));
for k = 1:numel(widths)
    if widths(k) == 0
        g = double(x == 0);
    else
        g = exp(-x .^ 2 / (2 * widths(k) ^ 2));
    end
    W(:, :, k) = g.' * g;
end
end
