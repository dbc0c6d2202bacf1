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
%     A       m-by-n image.
%     W       e-by-f-by-K bank of K kernels, e and f odd: W(:,:,k) is kernel k.
%             W may have more than three dimensions: its kernels are then
%             numbered through them in storage order, as in W(:,:,:).
%     I       m-by-n kernel numbers: pixel (j,i) uses kernel
%             k = fix(I(j,i) - 1) + 1, so 1, 1.5 and 0.5 all name kernel 1;
%             k must lie in 1..K.  Inputs after the third are ignored.
%   A and W may hold at most 2^31 - 1 elements each (on 64-bit hosts too).
%
%   Output (exactly one must be requested)
%     B       m-by-n double.  Where the inside weights sum to zero, B is
%             +Inf, -Inf or NaN.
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
%                               (k outside 1..K: I <= 0, I >= K + 1, NaN, Inf)
%     A must be a 2-D image.              (A has more than two dimensions)
%     I must be a 2-D array.              (I has more than two dimensions)
%
%   Example
%     A = reshape(1:9, 3, 3);
%     W = cat(3, ones(3), [0 0 0; 0 1 0; 0 0 0]);
%     I = [2 1 1; 1 1 1; 1 1 1];
%     B = kernel_bank_smooth(A, W, I)
%     % B = [1 4.5 6; 3.5 5 6.5; 4 5.5 7]: the means of the neighbourhoods
%     % inside A, except at (1,1), where kernel 2 keeps A(1,1)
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
%!error <A must be a 2-D image.> B = kernel_bank_smooth(ones(2, 2, 2), 1, ones(2, 4))
%!error <I must be a 2-D array.> B = kernel_bank_smooth(ones(2, 4), 1, ones(2, 2, 2))
