function W = gaussian_bank(e, widths)
%GAUSSIAN_BANK  e-by-e-by-numel(widths) bank: a Gaussian of each standard deviation.
%   W = gaussian_bank(e, widths) holds in W(:, :, k) the e-by-e Gaussian of
%   standard deviation widths(k), the identity kernel for width 0.
%   kernel_bank_smooth divides by the weights, so none is normalised.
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
