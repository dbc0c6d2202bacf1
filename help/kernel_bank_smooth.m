%KERNEL_BANK_SMOOTH  Smooth an image with a per-pixel choice of kernel.
%   B = kernel_bank_smooth(A, W, I) correlates every pixel's neighbourhood in
%   the image A with the kernel of the bank W that I names for that pixel,
%   and divides by the sum of the weights of the kernel taps that fall
%   inside the image:
%
%     B(j,i) = sum A(j+r, i+c) * w(r,c) / sum w(r,c)
%
%   both sums over the taps of the pixel's kernel w that lie inside A (r and
%   c run from -(e-1)/2 to (e-1)/2 and -(f-1)/2 to (f-1)/2).  The kernel is
%   not flipped.
%
%   Inputs (full, real double arrays)
%     A       m-by-n image of one channel.  A colour image is smoothed one
%             channel at a time, each with the same W and I:
%               for c = 1:size(RGB, 3)
%                   B(:,:,c) = kernel_bank_smooth(RGB(:,:,c), W, I);
%               end
%             Passed whole, an m-by-n-by-3 RGB is refused: the host reports
%             its columns as 3*n, so a 2-D m-by-n I is "not of the same size".
%     W       e-by-f-by-K bank of K kernels, e and f odd: W(:,:,k) is kernel k.
%             W may have more than three dimensions: its kernels are then
%             numbered through them in storage order, as in W(:,:,:).
%     I       m-by-n kernel numbers: pixel (j,i) uses kernel
%             k = fix(I(j,i) - 1) + 1, so 1, 1.5 and 0.5 all name kernel 1;
%             k must lie in 1..K.  I - 1 is computed in double precision,
%             where it rounds to -1 for I <= 2^-54 (about 5.55e-17, so
%             1e-17 and realmin/4 too): those values name kernel 0 and are
%             refused.  Every I in (2^-54, K + 1) is accepted.  Inputs after
%             the third are ignored.
%   A and W may hold at most 2^31 - 1 elements each (on 64-bit hosts too).
%
%   Output (exactly one must be requested)
%     B       m-by-n double.  Where the inside weights sum to zero, B is
%             +Inf, -Inf or NaN.
%   A NaN or Inf in A reaches every pixel whose kernel lays a tap on it,
%   a tap of weight zero included (0 * NaN and 0 * Inf are NaN): a kernel
%   padded with zeros, such as the identity in a 21-by-21 bank, spreads it
%   10 pixels each way.  Replace such values first where that matters.
%   An A with no columns is taken as the m-by-0 image it is, whatever
%   dimensions follow: zeros(2,0,3) with I = zeros(2,0) gives a 2-by-0 B.
%   The host reports the columns of an array as the product of its
%   dimensions after the first, which is 0 there, and the command reads no
%   dimension the host does not report; it refuses every A and I with
%   elements beyond two dimensions.
%
%   Cost: m*n*e*f multiplies and adds (every tap of every pixel's kernel)
%   and no memory besides B.  A call cannot be interrupted: Ctrl-C waits
%   until it returns, so a bank of 201-by-201 kernels passed by mistake
%   costs 1600 times as much as one of 5-by-5 kernels.
%   A call that requests no output raises "1 output arguments are required."
%
%   Errors (message, without identifier), in the order they are tested
%     3 input arguments are required.
%     1 output arguments are required.
%     Filters should be of odd size.
%     Array A and I should be of the same size.
%     A must be a full real double array.
%     The kernel bank must be a full real double array.
%     I must be a full real double array.
%     A is too large.                     (more than 2^31 - 1 elements)
%     The kernel bank is too large.       (more than 2^31 - 1 elements)
%     Every value of I must name a kernel of the bank.
%                               (k outside 1..K: I <= 2^-54, I >= K + 1, NaN, Inf)
%     A must be a 2-D image.              (A has elements beyond two dimensions)
%     I must be a 2-D array.              (I has elements beyond two dimensions)
%
%   Example
%     A = reshape(1:9, 3, 3);
%     W = cat(3, ones(3), [0 0 0; 0 1 0; 0 0 0]);
%     I = [2 1 1; 1 1 1; 1 1 1];
%     B = kernel_bank_smooth(A, W, I)
%     % B = [1 4.5 6; 3.5 5 6.5; 4 5.5 7]: the means of the neighbourhoods
%     % inside A, except at (1,1), where kernel 2 keeps A(1,1)
%
%   "demo kernel_bank_smooth" blurs a test picture more and more from left
%   to right and draws the picture, the index map and the result.
%
%   See also filter2, conv2.

%!test
%! A = reshape(1:9, 3, 3);
%! W = cat(3, ones(3), [0 0 0; 0 1 0; 0 0 0]);
%! B = kernel_bank_smooth(A, W, [2 1 1; 1 1 1; 1 1 1]);
%! assert(B, [1 4.5 6; 3.5 5 6.5; 4 5.5 7]);
%!test
%! % One kernel everywhere: the correlation over the image divided by the
%! % weights inside it.
%! A = rand(20, 30);
%! W = rand(5, 3);
%! B = kernel_bank_smooth(A, W, ones(20, 30));
%! assert(B, filter2(W, A) ./ filter2(W, ones(20, 30)), 1e-12);
%!error <3 input arguments are required.> kernel_bank_smooth(1, 1)
%!test
%! % fix(I - 1) + 1 names the kernel: 0.5 names kernel 1, 2.9 kernel 2.
%! B = kernel_bank_smooth([1 2], cat(3, [1 1 1], [0 1 0]), [0.5 2.9]);
%! assert(B, [1.5 2]);
%!error <1 output arguments are required.> [B, C] = kernel_bank_smooth(1, 1, 1)
%!error <1 output arguments are required.> kernel_bank_smooth(1, 1, 1)
%!error <Filters should be of odd size.> B = kernel_bank_smooth(1, ones(2, 3), 1)
%!error <Array A and I should be of the same size.> B = kernel_bank_smooth(ones(2, 3), 1, ones(3, 2))
%!error <Every value of I must name a kernel of the bank.> B = kernel_bank_smooth(1, 1, 2)
%!test
%! % I - 1 rounds to -1 at and below 2^-54: kernel 0, refused; just above, kernel 1.
%! assert(kernel_bank_smooth(5, 1, 2^-54 * (1 + eps)), 5);
%!error <Every value of I must name a kernel of the bank.> B = kernel_bank_smooth(5, 1, 2^-54)
%!error <Every value of I must name a kernel of the bank.> B = kernel_bank_smooth(5, 1, realmin / 4)
%!test
%! % A NaN reaches every pixel under its kernel's taps, zero weights included.
%! A = ones(1, 7);
%! A(4) = NaN;
%! B = kernel_bank_smooth(A, [0 0 1 0 0], ones(1, 7));
%! assert(isnan(B), logical([0 1 1 1 1 1 0]));
%!test
%! % An A with no columns gives B of the same m-by-0 size, whatever follows.
%! assert(size(kernel_bank_smooth(zeros(2, 0, 3), 1, zeros(2, 0))), [2 0]);
%!error <A must be a 2-D image.> B = kernel_bank_smooth(ones(2, 2, 2), 1, ones(2, 4))
%!error <I must be a 2-D array.> B = kernel_bank_smooth(ones(2, 4), 1, ones(2, 2, 2))
%!test
%! % A colour image, one channel at a time.
%! RGB = rand(6, 5, 3);
%! I = ones(6, 5);
%! B = zeros(size(RGB));
%! for c = 1:3
%!     B(:,:,c) = kernel_bank_smooth(RGB(:,:,c), 1, I);
%! end
%! assert(B, RGB);
%!error <Array A and I should be of the same size.> B = kernel_bank_smooth(rand(6, 5, 3), 1, ones(6, 5))

%!demo
%! % A blur that grows from left to right: pixel (j, i) takes one of 8
%! % Gaussians, the widest at the right.
%! if exist('kernel_bank_smooth') ~= 3
%!     error('demo kernel_bank_smooth: kernel_bank_smooth not built or not on the path (pkg load sparsepix)');
%! end
%! [x, y] = meshgrid(1:160, 1:80);
%! A = double(mod(floor((x - 1) / 8) + floor((y - 1) / 8), 2));   % squares of 8 by 8
%! K = 8;
%! t = -7:7;
%! W = zeros(15, 15, K);
%! for k = 1:K
%!     g = exp(-t .^ 2 / (2 * (0.25 * k) ^ 2));
%!     W(:, :, k) = g.' * g;
%! end
%! I = 1 + floor((x - 1) * K / 160);                  % kernel 1 left, K right
%! B = kernel_bank_smooth(A, W, I);
%! printf('%d-by-%d image, %d kernels of 15-by-15: %d multiply-adds\n', ...
%!        rows(A), columns(A), K, numel(A) * 15 * 15);
%! titles = {'A', 'I: kernel 1 (left) to 8 (right)', 'B = kernel_bank_smooth(A, W, I)'};
%! panels = {A, I, B};
%! limits = {[0 1], [0 K + 1], [0 1]};               % no band of I white on the white page
%! for p = 1:3
%!     subplot(3, 1, p);
%!     imagesc(panels{p}, limits{p});
%!     axis image off;
%!     title(titles{p}, 'interpreter', 'none');
%! end
%! colormap(gray(256));
