function cases = test_kernel_bank_smooth()
%TEST_KERNEL_BANK_SMOOTH  kernel_bank_smooth: worked cases, orientation,
%   kernel choice, zero weight sums, random images against the host's own
%   normalised correlation (filter2 of the image and of ones, per kernel), and
%   every error.  Skipped where there is no kernel_bank_smooth plug-in.
if exist('kernel_bank_smooth') ~= 3 %#ok<EXIST>
    suite_missing('no kernel_bank_smooth plug-in here');
end
cases = {@worked_cases, @orientation, @kernel_choice, @index_limits, @zero_weight_sums, ...
         @non_finite_spread, @extra_inputs, @random_against_filter2, @argument_errors, @input_kinds};
end

function worked_cases()
A = reshape(1:9, 3, 3);
centre = [0 0 0; 0 1 0; 0 0 0];
% {A, kernel bank, I, expected B}
table = {
    A, ones(3), ones(3), [3 4.5 6; 3.5 5 6.5; 4 5.5 7]
    A, cat(3, ones(3), centre), [2 1 1; 1 1 1; 1 1 1], [1 4.5 6; 3.5 5 6.5; 4 5.5 7]
    7, magic(5), 1, 7
    A, 1, ones(3), A
    A, cat(3, 2, 5), [1 2 1; 2 1 2; 1 2 1], A
    A, reshape(cat(3, ones(3, 3, 3), centre), 3, 3, 2, 2), 4 * ones(3), A
    A, reshape(cat(3, ones(3, 3, 3), centre), 3, 3, 2, 2), 3 * ones(3), [3 4.5 6; 3.5 5 6.5; 4 5.5 7]
    zeros(0, 3), ones(3), zeros(0, 3), zeros(0, 3)
    zeros(2, 0), ones(1, 5), zeros(2, 0), zeros(2, 0)
    zeros(2, 0, 3), ones(3), zeros(2, 0), zeros(2, 0)
    zeros(2, 0), ones(3), zeros(2, 0, 3), zeros(2, 0)
};
for k = 1:size(table, 1)
    B = kernel_bank_smooth(table{k, 1:3});
    check_image(B, table{k, 4}, 0, sprintf('case %d', k));
end
% A 1-by-1 kernel of weight 1 gives A back, a negative zero as a positive one.
B = kernel_bank_smooth(-0, 1, 1);
suite_assert(B == 0 && 1 / B > 0, 'a negative zero stays negative');
end

function orientation()
% The kernel is not flipped: its first row meets the row above the pixel.
A = magic(4);
B = kernel_bank_smooth(A, [1; 0; 0], ones(4));
check_image(B, [NaN(1, 4); A(1:3, :)], 0, '3-by-1 kernel 1 0 0');
B = kernel_bank_smooth(A, [1 0 0], ones(4));
check_image(B, [NaN(4, 1), A(:, 1:3)], 0, '1-by-3 kernel 1 0 0');
end

function kernel_choice()
% Kernel fix(I - 1) + 1: 1, 1.5 and 1.999 the first, 2 the second, 0.5 the
% first, K + 0.5 the last.  The kernels take the pixel above, the pixel
% itself and the pixel below.
A = (1:6)';
W = cat(3, [1; 0; 0], [0; 1; 0], [0; 0; 1]);
I = [1; 1.5; 1.999; 2; 0.5; 3.5];
B = kernel_bank_smooth(A, W, I);
check_image(B, [NaN; 1; 2; 4; 4; NaN], 0, 'index by truncation');
end

function index_limits()
% Each value of I names kernel fix(I - 1) + 1 as the host computes it in
% double precision, and is accepted exactly when that lies in 1..K: at the
% bottom I - 1 rounds to -1 for every I <= 2^-54, at the top I = K + 1 is
% the first value refused.
K = 3;
W = cat(3, 1, 2, 4);
tiny = 2 ^ -54;
values = [tiny * [1 - eps, 1, 1 + eps, 2], 1e-17, realmin, realmin / 4, 4.9e-324, 0, -0, ...
          -tiny, eps, 0.5, 1 - eps / 2, 1, K + 1 - 2 * eps(K + 1), K + 1 - eps(K + 1), ...
          K + 1, K + 1 + eps(K + 1), -1, NaN, Inf, -Inf];
for v = values
    k = fix(v - 1) + 1;
    [err, out] = suite_call(@kernel_bank_smooth, 1, 5, W, v);
    if k >= 1 && k <= K
        suite_assert(isempty(err), 'I = %.17g (kernel %d): "%s"', v, k, suite_message_of(err));
        suite_assert(out{1} == 5, 'I = %.17g: B = %g', v, out{1});
    else
        suite_assert(~isempty(err) && suite_message_is(err.message, 'kernel_bank_smooth', ...
                     suite_errors('kernel_bank_smooth').Index.message), ...
                     'I = %.17g (kernel %g) accepted, or another error', v, k);
    end
end
end

function zero_weight_sums()
% {A, kernel, expected}: where the inside weights sum to zero, the sign of
% the weighted sum gives +Inf or -Inf, and a zero one NaN; NaN, or an
% infinity under a zero weight, makes the pixel NaN.
table = {
    [1 2 4 2 3],  [1 0 -1],   [2 -Inf NaN Inf 2]
    magic(3),     zeros(3),   NaN(3)
    [1 NaN 3],    [0 1 0],    NaN(1, 3)
    [1 Inf 3],    [0 1 0],    [NaN Inf NaN]
};
for k = 1:size(table, 1)
    A = table{k, 1};
    B = kernel_bank_smooth(A, table{k, 2}, ones(size(A)));
    check_image(B, table{k, 3}, 0, sprintf('case %d', k));
end
end

function non_finite_spread()
% A NaN or an infinity reaches every pixel whose kernel lays a tap on it,
% whatever that tap's weight (0 * NaN and 0 * Inf are NaN): the identity
% padded to 21-by-21 spreads it 10 pixels each way, as filter2 does.
A = ones(31, 33);
A(12, 20) = NaN;
A(25, 5) = Inf;
centre = zeros(21);
centre(11, 11) = 1;
B = kernel_bank_smooth(A, centre, ones(size(A)));
spread = filter2(ones(21), ~isfinite(A)) > 0;
spread(25, 5) = false;   % its own weight is 1: Inf * 1 / 1
suite_assert(isequal(isnan(B), spread), '%d pixels NaN, %d under a tap of a non-finite value', ...
             nnz(isnan(B)), nnz(spread));
suite_assert(isequal(B(~spread), A(~spread)), 'the identity changed a pixel out of reach');
end

function extra_inputs()
rng(3);
A = rand(5, 6);
W = rand(3, 3, 2);
I = randi(2, 5, 6);
B = kernel_bank_smooth(A, W, I);
check_image(kernel_bank_smooth(A, W, I, 'ignored'), B, 0, 'four inputs');
check_image(kernel_bank_smooth(A, W, I, {}, sparse(1)), B, 0, 'five inputs');
end

function random_against_filter2()
% Every pixel is its kernel's correlation with the image divided by the
% correlation of the kernel with ones (the weights inside the image); the
% host sums in another order, so the results agree to rounding.
rng(4);
sizes = [1 3 5 7 9 11];
for trial = 1:60
    m = randi(40);
    n = randi(40);
    e = sizes(randi(numel(sizes)));
    f = sizes(randi(numel(sizes)));
    K = randi(5);
    A = randn(m, n) * 10 ^ randi([-3 3]);
    W = rand(e, f, K) + 0.05;
    I = randi(K, m, n) + 0.999 * rand(m, n);
    want = zeros(m, n);
    for q = 1:K
        num = filter2(W(:, :, q), A, 'same');
        den = filter2(W(:, :, q), ones(m, n), 'same');
        here = fix(I - 1) + 1 == q;
        want(here) = num(here) ./ den(here);
    end
    B = kernel_bank_smooth(A, W, I);
    tol = 1e-13 * e * f * max(abs(A(:)));
    check_image(B, want, tol, sprintf('trial %d: %d-by-%d image, %d %d-by-%d kernels', ...
                                      trial, m, n, K, e, f));
end
end

function argument_errors()
e = suite_errors('kernel_bank_smooth');
A = rand(2, 3);
W = ones(3);
I = ones(2, 3);
% {error, outputs, inputs}
table = {
    e.Inputs,   1, {}
    e.Inputs,   1, {A}
    e.Inputs,   0, {A, W}
    e.Inputs,   1, {A, W}
    e.Inputs,   2, {A, W}
    e.Outputs,  0, {A, W, I}
    e.Outputs,  2, {A, W, I}
    e.Outputs,  2, {A, ones(2), I'}
    e.Odd,      1, {A, zeros(0, 0), I}
    e.Odd,      1, {A, ones(2, 3), I}
    e.Odd,      1, {A, ones(3, 2), I}
    e.Odd,      1, {A, ones(2, 2, 3), I}
    e.Odd,      1, {A, ones(2, 3), I'}
    e.SameSize, 1, {A, W, I'}
    e.SameSize, 1, {A, W, ones(2, 2)}
    e.SameSize, 1, {A, W, ones(3, 3)}
    e.SameSize, 1, {A, W, ones(6, 1)}
    e.SameSize, 1, {zeros(0, 3), W, zeros(3, 0)}
    e.A2D,      1, {rand(2, 3, 2), W, ones(2, 6)}
    e.A2D,      1, {rand(2, 3, 2), W, ones(2, 3, 2)}
    e.I2D,      1, {rand(2, 6), W, ones(2, 3, 2)}
};
for k = 1:size(table, 1)
    suite_expect_error('kernel_bank_smooth', table{k, 1}.id, table{k, 1}.message, table{k, 2}, ...
                       table{k, 3}{:});
end
end

function input_kinds()
% Each input must be a full real double array: anything else is refused
% with the error of that input (A, the kernel bank, I).
e = suite_errors('kernel_bank_smooth');
refusals = {e.AKind.message, e.BankKind.message, e.IKind.message};
good = {rand(3, 4), ones(3), ones(3, 4)};
for p = 1:3
    x = good{p};
    kinds = {single(x), int32(x), x > 0, complex(x, 1), sparse(x)};
    for k = 1:numel(kinds)
        args = good;
        args{p} = kinds{k};
        what = sprintf('input %d as %s%s', p, class(kinds{k}), kind_note(kinds{k}));
        [err, out] = suite_call(@kernel_bank_smooth, 1, args{:});
        suite_assert(~isempty(err), '%s: accepted', what);
        suite_assert(isempty(out), '%s: an output despite the error', what);
        suite_assert(suite_message_is(err.message, 'kernel_bank_smooth', refusals{p}), ...
                     '%s: refused with "%s", expected "%s"', what, err.message, refusals{p});
    end
end
end

function note = kind_note(x)
note = '';
if issparse(x)
    note = ' (sparse)';
elseif ~isreal(x)
    note = ' (complex)';
end
end

function check_image(B, want, tol, what)
suite_assert(strcmp(class(B), 'double') && isreal(B) && ~issparse(B) ...
             && isequal(size(B), size(want)), '%s: %s of size %s, expected %s', ...
             what, class(B), mat2str(size(B)), mat2str(size(want)));
same = (isnan(B) & isnan(want)) | (B == want) | (abs(B - want) <= tol);
[worst, at] = max(abs(B(:) - want(:)) .* ~same(:));
suite_assert(all(same(:)), '%s: %d pixels differ, by up to %g at %d (%g, expected %g)', ...
             what, nnz(~same), worst, at, B(at), want(at));
end
