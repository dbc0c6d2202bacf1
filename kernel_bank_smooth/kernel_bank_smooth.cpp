/* kernel_bank_smooth: border-renormalised smoothing of an image with a kernel
   chosen per pixel from a bank of kernels of one odd size.

     B = kernel_bank_smooth(A, bank, I)

   bank holds K column-major e-by-f kernels one after another (e and f odd);
   I, of the size of A, gives each pixel's 1-based kernel number, truncated.
   B(j, i) is the correlation of the e-by-f neighbourhood of A(j, i) with its
   kernel, divided by the sum of the weights of the taps inside the image. */
#include <limits.h>
#include <stdint.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
/* Code that may use 256-bit AVX2 vectors; run only where VectorLanes says 4. */
#define AVX2_CODE __attribute__((target("avx2")))
#else
#define AVX2_CODE
#endif

#include "mex.h"

/* The smoothing in the order that defines it, for every pixel: B = +0 and
   S = +0, then over the taps inside the image, kernel rows outer and kernel
   columns inner, B += A * w and S += w; last B / S.  Interior pixels (every
   tap inside) go through vector paths that keep this order in each lane, a
   lane per pixel of neighbouring rows of one image column; there S is the
   whole kernel's sum, worked out once per kernel.  Border pixels test every
   tap, one at a time. */

typedef double V2 __attribute__((vector_size(16)));   /* SSE2 on x86, NEON on Arm */
typedef double V4 __attribute__((vector_size(32)));   /* AVX2 */

/* Slots of the cache of whole-kernel weight sums, by kernel index. */
enum { kSumSlots = 64 };

/* Whole-kernel weight sums met so far in one call, slot q % kSumSlots. */
struct KernelSums {
    int q[kSumSlots];
    double S[kSumSlots];
};

/* Pixel (j, i) under the e-by-f kernel w, every tap tested against the image. */
static double BorderPixel(const double *A, int m, int n, const double *w, int e, int f, int j,
                          int i)
{
    const int hr = (e - 1) / 2, hc = (f - 1) / 2;
    double b = 0.0, S = 0.0;
    for (int kr = 0; kr < e; kr++) {
        for (int kc = 0; kc < f; kc++) {
            /* Tap (kr, kc) meets row j + dr and column i + dc; they are
               tested as offsets, so that no sum leaves the int range. */
            const int dr = kr - hr, dc = kc - hc;
            if (dr < -j || dr >= m - j || dc < -i || dc >= n - i) continue;
            b += A[(j + dr) + m * (i + dc)] * w[kr + e * kc];
            S += w[kr + e * kc];
        }
    }
    return b / S;
}

/* The sum of all weights of the e-by-f kernel w, in tap order from +0. */
static double KernelSum(const double *w, int e, int f)
{
    double S = 0.0;
    for (int kr = 0; kr < e; kr++)
        for (int kc = 0; kc < f; kc++) S += w[kr + e * kc];
    return S;
}

/* The whole-kernel weight sum of kernel q of the bank, from the cache. */
static double CachedSum(KernelSums *sums, const double *bank, int q, int e, int f)
{
    const int slot = (int)((unsigned)q % kSumSlots);
    if (sums->q[slot] != q) {
        sums->q[slot] = q;
        sums->S[slot] = KernelSum(bank + q * e * f, e, f);
    }
    return sums->S[slot];
}

/* An interior pixel whose tap (0, 0) is at a, under kernel w of sum S. */
static double InteriorPixel(const double *a, int m, const double *w, int e, int f, double S)
{
    double b = 0.0;
    for (int kr = 0; kr < e; kr++)
        for (int kc = 0; kc < f; kc++) b += a[kr + m * kc] * w[kr + e * kc];
    return b / S;
}

/* The vector helpers below hand their vector back through a reference, so
   that no function outside the AVX2 code returns a 256-bit vector. */

/* v = the L consecutive doubles at p, any alignment. */
template <typename V> static inline __attribute__((always_inline)) void Load(V &v, const double *p)
{
    __builtin_memcpy(&v, p, sizeof v);
}

/* v = x in every one of L lanes. */
template <typename V, int L>
static inline __attribute__((always_inline)) void Broadcast(V &v, double x)
{
    if constexpr (L == 2) v = V{x, x};
    else v = V{x, x, x, x};
}

/* v = tap t of the kernels of L lanes, one weight each.  Four lanes are
   built as two halves of two, which takes the fewest shuffles. */
template <typename V, int L>
static inline __attribute__((always_inline)) void Weights(V &v, const double *const *w, int t)
{
    if constexpr (L == 2) {
        v = V{w[0][t], w[1][t]};
    } else {
        const V2 lo = {w[0][t], w[1][t]}, hi = {w[2][t], w[3][t]};
        v = __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
    }
}

/* U vectors of L neighbouring interior pixels of one column: tap (0, 0) of
   the first at a, lane k under kernel w[k] of sum S[k] (all w[0] and S[0]
   when Same), results to b.  Each lane runs the taps in the defined order. */
template <typename V, int L, int U, bool Same>
static inline __attribute__((always_inline)) void InteriorBlock(const double *a, int m,
                                                                const double *const *w, int e,
                                                                int f, const double *S, double *b)
{
    V acc[U], x = V{}, wt = V{};
    for (int u = 0; u < U; u++) acc[u] = V{};   /* +0 in every lane */
    for (int kr = 0; kr < e; kr++) {
        for (int kc = 0; kc < f; kc++) {
            const double *p = a + kr + m * kc;
            const int t = kr + e * kc;
            if constexpr (Same) Broadcast<V, L>(wt, w[0][t]);
            for (int u = 0; u < U; u++) {
                if constexpr (!Same) Weights<V, L>(wt, w + u * L, t);
                Load(x, p + u * L);
                acc[u] += x * wt;
            }
        }
    }
    if constexpr (Same) Broadcast<V, L>(wt, S[0]);
    for (int u = 0; u < U; u++) {
        if constexpr (!Same) Load(wt, S + u * L);
        x = acc[u] / wt;
        __builtin_memcpy(b + u * L, &x, sizeof x);
    }
}

/* Vectors of a block of pixels, and of the part of a block in which the
   pixels do not share one kernel: fewer, since every lane's weights are
   loaded apart, and their addresses want registers. */
enum { kBlockVectors = 4, kMixedVectors = 2 };

/* Whether the count pixels of column i from row j on share one kernel; their
   kernels and whole-kernel sums to w and S, only w[0] and S[0] if they do. */
static bool BlockKernels(const double *I, int m, int i, int j, int count, const double *bank,
                         int e, int f, KernelSums *sums, const double **w, double *S)
{
    const double *v = I + j + m * i;
    const int q0 = (int)(v[0] - 1.0);
    int k = 1;
    while (k < count && (int)(v[k] - 1.0) == q0) k++;
    w[0] = bank + q0 * e * f;
    S[0] = CachedSum(sums, bank, q0, e, f);
    if (k == count) return true;
    for (k = 1; k < count; k++) {
        const int q = (int)(v[k] - 1.0);
        w[k] = bank + q * e * f;
        S[k] = CachedSum(sums, bank, q, e, f);
    }
    return false;
}

/* Interior rows j0 up to j1 of column i, L lanes a vector: blocks of
   kBlockVectors vectors, then single vectors, then single pixels. */
template <typename V, int L>
static inline __attribute__((always_inline)) void InteriorRows(const double *A, int m,
                                                               const double *bank, int e, int f,
                                                               const double *I, double *B, int i,
                                                               int j0, int j1, KernelSums *sums)
{
    enum { U = kBlockVectors, UM = kMixedVectors };
    const int hr = (e - 1) / 2, hc = (f - 1) / 2;
    const double *w[U * L];
    double S[U * L];
    int j = j0;
    for (; j + U * L <= j1; j += U * L) {
        const double *a = A + (j - hr) + m * (i - hc);
        if (BlockKernels(I, m, i, j, U * L, bank, e, f, sums, w, S)) {
            InteriorBlock<V, L, U, true>(a, m, w, e, f, S, B + j + m * i);
        } else {
            for (int k = 0; k < U * L; k += UM * L)
                InteriorBlock<V, L, UM, false>(a + k, m, w + k, e, f, S + k, B + j + k + m * i);
        }
    }
    for (; j + L <= j1; j += L) {
        const double *a = A + (j - hr) + m * (i - hc);
        if (BlockKernels(I, m, i, j, L, bank, e, f, sums, w, S))
            InteriorBlock<V, L, 1, true>(a, m, w, e, f, S, B + j + m * i);
        else
            InteriorBlock<V, L, 1, false>(a, m, w, e, f, S, B + j + m * i);
    }
    for (; j < j1; j++) {
        BlockKernels(I, m, i, j, 1, bank, e, f, sums, w, S);
        B[j + m * i] = InteriorPixel(A + (j - hr) + m * (i - hc), m, w[0], e, f, S[0]);
    }
}

/* InteriorRows with 128-bit vectors of 2 lanes. */
static void InteriorRows2(const double *A, int m, const double *bank, int e, int f,
                          const double *I, double *B, int i, int j0, int j1, KernelSums *sums)
{
    InteriorRows<V2, 2>(A, m, bank, e, f, I, B, i, j0, j1, sums);
}

/* InteriorRows with 256-bit vectors of 4 lanes. */
AVX2_CODE static void InteriorRows4(const double *A, int m, const double *bank, int e, int f,
                                    const double *I, double *B, int i, int j0, int j1,
                                    KernelSums *sums)
{
    InteriorRows<V4, 4>(A, m, bank, e, f, I, B, i, j0, j1, sums);
}

/* Lanes of the widest vector path this machine runs: 4 where the processor
   has AVX2 and the operating system keeps its 256-bit registers, else 2. */
int VectorLanes()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned a, b, c, d;
    if (__get_cpuid_max(0, 0) < 7) return 2;
    __cpuid(1, a, b, c, d);
    if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return 2;
    unsigned xcr0, high;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
    (void)high;
    if ((xcr0 & 6) != 6) return 2;   /* the state of the SSE and the AVX registers */
    __cpuid_count(7, 0, a, b, c, d);
    return (b & bit_AVX2) ? 4 : 2;
#else
    return 2;
#endif
}

/* SmoothWithKernels with vectors of lanes (2 or 4) doubles in the interior. */
void SmoothWithLanes(const double *A, int m, int n, const double *bank, int e, int f,
                     const double *I, double *B, int lanes)
{
    const int hr = (e - 1) / 2, hc = (f - 1) / 2;
    KernelSums sums;
    for (int k = 0; k < kSumSlots; k++) sums.q[k] = -1;   /* no kernel index is negative */
    for (int i = 0; i < n; i++) {
        /* Rows j0 up to j1 of an interior column have every tap inside. */
        const bool interior = i >= hc && i < n - hc && m >= e;
        const int j0 = interior ? hr : m, j1 = interior ? m - hr : m;
        for (int j = 0; j < j0; j++)
            B[j + m * i] = BorderPixel(A, m, n, bank + (int)(I[j + m * i] - 1.0) * e * f, e, f, j, i);
        if (lanes == 4)
            InteriorRows4(A, m, bank, e, f, I, B, i, j0, j1, &sums);
        else
            InteriorRows2(A, m, bank, e, f, I, B, i, j0, j1, &sums);
        for (int j = j1; j < m; j++)
            B[j + m * i] = BorderPixel(A, m, n, bank + (int)(I[j + m * i] - 1.0) * e * f, e, f, j, i);
    }
}

/* Fill the m-by-n image B with the smoothing of A: pixel (j, i) under kernel
   trunc(I(j, i) - 1) of the bank of e-by-f kernels, over the taps inside A. */
void SmoothWithKernels(const double *A, int m, int n, const double *bank, int e, int f,
                       const double *I, double *B)
{
    SmoothWithLanes(A, m, n, bank, e, f, I, B, VectorLanes());
}

/* Values of I tested together, without a branch, before NamesKernels may stop. */
enum { kIndexBlock = 256 };

/* Whether each of the count values at v names one of K kernels (see
   NamesKernels), two values a vector, with no test that branches: the least
   and the greatest v - 1 must lie in (-1, K), and the sum of every v - 1 less
   itself stays 0 only while no value is NaN or infinite. */
static bool BlockNamesKernels(const double *v, int count, double K)
{
    const V2 one = {1.0, 1.0};
    V2 lo = {0.0, 0.0}, hi = {0.0, 0.0}, finite = {0.0, 0.0}, d;
    int k = 0;
    for (; k + 2 <= count; k += 2) {
        Load(d, v + k);
        d -= one;
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
        finite += d - d;
    }
    if (k < count) {   /* the odd value last, in both lanes */
        d = V2{v[k], v[k]} - one;
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
        finite += d - d;
    }
    return (finite[0] == 0.0) & (finite[1] == 0.0) & (lo[0] > -1.0) & (lo[1] > -1.0) &
           (hi[0] < K) & (hi[1] < K);
}

/* Whether every one of the count values of I names one of the K kernels:
   v - 1 truncates into 0..K-1 exactly when -1 < v - 1 < K (so not NaN), if
   there is a kernel at all.  Tested in double, before any conversion, a
   block at a time: a map that fails stops at the end of its block. */
bool NamesKernels(const double *I, int count, int K)
{
    if (K <= 0) return count == 0;
    int k = 0;
    for (; count - k >= kIndexBlock; k += kIndexBlock)
        if (!BlockNamesKernels(I + k, kIndexBlock, (double)K)) return false;
    return BlockNamesKernels(I + k, count - k, (double)K);
}

/* Whether the host reports a as a full real double array. */
bool IsFullRealDouble(const mxArray *a)
{
    return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

/* Whether a size, count or product is usable as the core's int. */
bool FitsInt(double v) { return v >= 0.0 && v <= (double)INT_MAX; }

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs <= 2) mexErrMsgTxt("3 input arguments are required.");
    if (nlhs != 1) mexErrMsgTxt("1 output arguments are required.");

    const mxArray *A = prhs[0], *bank = prhs[1], *I = prhs[2];
    const mwSize m = mxGetM(A), n = mxGetN(A);
    const double *a = mxGetPr(A);
    const mwSize *dims = mxGetDimensions(bank);
    const mwSize e = dims[0], f = dims[1];
    const double *w = mxGetPr(bank);
    if (e % 2 != 1 || f % 2 != 1) mexErrMsgTxt("Filters should be of odd size.");
    const mwSize mi = mxGetM(I), ni = mxGetN(I);
    const double *idx = mxGetPr(I);
    if (mi != m || ni != n) mexErrMsgTxt("Array A and I should be of the same size.");

    /* The core reads every input as full real doubles of the reported sizes. */
    if (!IsFullRealDouble(A)) mexErrMsgTxt("A must be a full real double array.");
    if (!IsFullRealDouble(bank)) mexErrMsgTxt("The kernel bank must be a full real double array.");
    if (!IsFullRealDouble(I)) mexErrMsgTxt("I must be a full real double array.");

    /* The core indexes A, I, B and the whole kernels of the bank with ints.
       e * f alone may exceed them when the bank holds no whole kernel: then
       no pixel can name a kernel, and the core never forms it. */
    if (!FitsInt((double)m) || !FitsInt((double)n) || !FitsInt((double)m * (double)n))
        mexErrMsgTxt("A is too large.");
    if (!FitsInt((double)e) || !FitsInt((double)f)) mexErrMsgTxt("The kernel bank is too large.");
    const uint64_t ef = (uint64_t)e * (uint64_t)f;
    const uint64_t K = (uint64_t)mxGetNumberOfElements(bank) / ef;
    if (K * ef > (uint64_t)INT_MAX) mexErrMsgTxt("The kernel bank is too large.");

    if (!NamesKernels(idx, (int)m * (int)n, (int)K))
        mexErrMsgTxt("Every value of I must name a kernel of the bank.");

    plhs[0] = mxCreateDoubleMatrix(m, n, mxREAL);
    SmoothWithKernels(a, (int)m, (int)n, w, (int)e, (int)f, idx, mxGetPr(plhs[0]));
}
