/* kernel_bank_smooth: border-renormalised smoothing of an image with a kernel
   chosen per pixel from a bank of kernels of one odd size.

     B = kernel_bank_smooth(A, bank, I)

   bank holds K column-major e-by-f kernels one after another (e and f odd);
   I, of the size of A, gives each pixel's 1-based kernel number, truncated.
   B(j, i) is the correlation of the e-by-f neighbourhood of A(j, i) with its
   kernel, divided by the sum of the weights of the taps inside the image. */
#include <limits.h>
#include <stdint.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

/* The x87 unit rounds to its own 64-bit significands, not to double after
   each operation: a build that computes with it gives other bits. */
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "kernel_bank_smooth computes in SSE2, not the x87 unit: build it with -msse2 -mfpmath=sse"
#endif

#if defined(PORTABLE_VECTORS)
/* A test build: every path of every width, the few primitives that need an
   instruction set (the permutes) by their portable twins, lane by lane, so
   that each path's logic runs on any processor, with the same bits. */
#define HAVE_TABLE 1
#define HAVE_LANES8 1
#define AVX2_CODE
#define AVX512_CODE
#define ISA2 "portable"
#define ISA4 "portable"
#define ISA8 "portable"
#elif defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
/* The x86 files have the 4-lane paths and the table of the permutes; code
   that may use 256-bit AVX2 vectors runs only where VectorLanes says 4 or
   more. */
#define HAVE_TABLE 1
#define AVX2_CODE __attribute__((target("avx2")))
#define ISA2 "SSE2"
#define ISA4 "AVX2"
#define ISA8 "AVX-512F"
#if defined(__x86_64__)
/* The 64-bit x86 files also have a path of 512-bit AVX-512F vectors, run
   only where VectorLanes says 8; the 32-bit file keeps to 256 bits. */
#define HAVE_LANES8 1
#define AVX512_CODE __attribute__((target("avx512f")))
#endif
#else
#define AVX2_CODE
#define ISA2 "NEON"
#define ISA4 "AVX2"
#define ISA8 "AVX-512F"
#endif

#include "mex.h"

/* No multiply and add is fused into one rounding, whatever flags build this
   file (GCC fuses by default in C++, Clang within an expression, both on Arm
   and wherever FMA instructions are enabled): each sum keeps the rounding of
   its defined order, and so every platform gives the same bits. */
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

/* Nothing before the entry point leaves the plug-in, whatever flags build
   it: the functions that are not static are called by the core tests and
   the benchmark, which build this file into their own programs. */
#pragma GCC visibility push(hidden)

/* Their declarations, from the header beside this file in every build of
   the project (a definition that differs from them fails to compile, and
   every function that is not static must be declared there); a copy of
   this file on its own, as users build it, compiles without. */
#if __has_include("kernel_bank_smooth.hpp")
#include "kernel_bank_smooth.hpp"
#endif

/* The smoothing in the order that defines it, for every pixel: B = +0 and
   S = +0, then over the taps inside the image, kernel rows outer and kernel
   columns inner, B += A * w and S += w; last B / S.  Interior pixels (every
   tap inside) go through vector paths that keep this order in each lane, a
   lane per pixel of neighbouring rows of one image column; there S is the
   whole kernel's sum, worked out once per kernel when the call first meets
   it, together with a copy of its weights in the order of the sum.  Blocks
   of pixels under one kernel take its weights broadcast; blocks under
   several take each lane's weight of a tap by permutes from a tap-major
   copy of the kernels (in the 8-lane path, and in the 4-lane one for banks
   of few kernels), or dealt out from the copies into vectors.  Border
   pixels sum the taps inside the image, one at a time.  Nothing is allocated: the copies
   live on the stack, under 128 kilobytes. */

typedef double V2 __attribute__((vector_size(16))); /* SSE2 on x86, NEON on Arm */
typedef double V4 __attribute__((vector_size(32))); /* AVX2 */
typedef int N2 __attribute__((vector_size(8)));     /* the kernels of the 2 lanes of a V2 */
typedef int N4 __attribute__((vector_size(16)));    /* the kernels of the 4 lanes of a V4 */
#if defined(HAVE_TABLE)
typedef long long Q4 __attribute__((vector_size(32))); /* a lane mask of a V4 */
typedef int I8 __attribute__((vector_size(32)));       /* lane numbers of a V4 as 8 floats */
typedef float F8 __attribute__((vector_size(32)));
#endif
#if defined(HAVE_LANES8)
typedef double V8 __attribute__((vector_size(64)));    /* AVX-512F */
typedef long long Q8 __attribute__((vector_size(64))); /* a lane number for each double of a V8 */
typedef int N8 __attribute__((vector_size(32)));       /* the kernels of the 8 lanes of a V8 */
#endif

/* GCC before 12 has no __builtin_shufflevector: its __builtin_shuffle deals
   out the same lanes, two vectors of a size into one of that size. */
#if defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define HAVE_SHUFFLEVECTOR 1
#endif
#endif
#if !defined(HAVE_SHUFFLEVECTOR)
typedef long long I2 __attribute__((vector_size(16))); /* lane numbers */
#endif

/* The loop that follows unrolled whole, as it runs at most 16 times: the
   loops over the vectors of a block and the lanes of a vector, whose counts
   are constants, so that their vectors stay in registers at -O2 too. */
#define UNROLLED _Pragma("GCC unroll 16")

/* Room on the stack for the kernels met in one call: kCacheDoubles weights
   in at most kCacheSlots kernels, so that 64 kernels of 11 by 11 fit (with
   fewer slots than kernels drawn per pixel, each block would fill slots
   again and again). */
enum { kCacheDoubles = 8192, kCacheSlots = 64 };

/* The kernels met so far in one call, kernel q in slot q & (slots - 1): its
   weights in the order of the sum (t = kc + f * kr) and a zero, so that any
   two neighbouring taps load together, and the sum of its weights. */
struct KernelCache {
    int slots;      /* a power of two, or 0 when no kernel fits */
    int stride;     /* doubles of a slot's copy: e * f + 1 */
    unsigned fills; /* slots filled so far */
    struct Slot {
        int kernel;            /* the kernel it holds, or -1 */
        double sum;            /* the sum of its weights */
        const double *weights; /* its weights, stride doubles from copies + k * stride */
    } slot[kCacheSlots];
    double copies[kCacheDoubles];
};

/* Pixel (j, i) under the e-by-f kernel w, over the taps inside the image:
   the kernel rows and columns that meet it, found first, so that no tap is
   tested on its own (the taps outside would add nothing, and the sums keep
   their order).  Offsets are compared, so that no sum leaves the int range. */
static double BorderPixel(const double *A, int m, int n, const double *w, int e, int f, int j, int i)
{
    const int hr = (e - 1) / 2, hc = (f - 1) / 2;
    /* Kernel rows r0 to r1 - 1 meet rows j + r0 - hr to j + r1 - 1 - hr. */
    const int r0 = j < hr ? hr - j : 0, r1 = m - j <= e - hr ? m - j + hr : e;
    const int c0 = i < hc ? hc - i : 0, c1 = n - i <= f - hc ? n - i + hc : f;
    double b = 0.0, S = 0.0;
    for (int kr = r0; kr < r1; kr++) {
        for (int kc = c0; kc < c1; kc++) {
            b += A[(j + kr - hr) + m * (i + kc - hc)] * w[kr + e * kc];
            S += w[kr + e * kc];
        }
    }
    return b / S;
}

/* The kernel that a value v of I names: trunc(v - 1), 0 for the bank's first. */
static inline __attribute__((always_inline)) int KernelOf(double v) { return (int)(v - 1.0); }

/* KernelOf of each lane of the values x, to q. */
template <typename N, typename V>
static inline __attribute__((always_inline)) void KernelsOf(N &q, const V &x)
{
    q = __builtin_convertvector(x - 1.0, N);
}

/* Pixel (j, i) of the image under the kernel that I names for it. */
static double BorderPixelOf(const double *A, int m, int n, const double *bank, int e, int f,
                            const double *I, int j, int i)
{
    return BorderPixel(A, m, n, bank + KernelOf(I[j + m * i]) * e * f, e, f, j, i);
}

/* An empty cache for e-by-f kernels: as many slots as fit, a power of two. */
static void InitCache(KernelCache *c, int e, int f)
{
    const long long P = (long long)e * f + 1;
    c->stride = (int)(P <= kCacheDoubles ? P : 0);
    c->slots = 0;
    c->fills = 0;
    if (P <= kCacheDoubles)
        for (c->slots = kCacheSlots; c->slots * P > kCacheDoubles; c->slots /= 2) {}
    for (int k = 0; k < kCacheSlots; k++) {
        c->slot[k].kernel = -1; /* no kernel index is negative */
        c->slot[k].weights = c->copies + (k < c->slots ? k * c->stride : 0);
    }
}

/* The e-by-f kernel w (column-major, as in the bank) in the order of the
   sum, tap t = kc + f * kr to to[stride * t]; the sum of its weights, in
   that order. */
static inline __attribute__((always_inline)) double SumOrder(const double *w, int e, int f,
                                                             double *to, int stride)
{
    double S = 0.0;
    for (int kr = 0; kr < e; kr++) {
        for (int kc = 0; kc < f; kc++) {
            to[stride * (kc + f * kr)] = w[kr + e * kc];
            S += w[kr + e * kc];
        }
    }
    return S;
}

/* Fill slot k of the cache with kernel q of the bank. */
static __attribute__((noinline)) void FillSlot(KernelCache *c, const double *bank, int q, int e,
                                               int f, int k)
{
    double *t = c->copies + k * c->stride;
    c->slot[k].sum = SumOrder(bank + q * e * f, e, f, t, 1);
    t[e * f] = 0.0;
    c->slot[k].kernel = q;
    c->fills++;
}

/* An interior pixel whose tap (0, 0) is at a, under weights t in sum order of sum S. */
static double InteriorPixel(const double *a, int m, const double *t, int e, int f, double S)
{
    double b = 0.0;
    for (int kr = 0; kr < e; kr++)
        for (int kc = 0; kc < f; kc++) b += a[kr + m * kc] * *t++;
    return b / S;
}

/* The vector helpers below hand their vector back through a reference, so
   that no function outside the AVX2 code returns a 256-bit vector. */

/* v = the L consecutive doubles at p, any alignment. */
template <typename V> static inline __attribute__((always_inline)) void Load(V &v, const double *p)
{
    __builtin_memcpy(&v, p, sizeof v);
}

/* v = x in every one of its lanes. */
static inline __attribute__((always_inline)) void Broadcast(V2 &v, double x) { v = V2{x, x}; }
static inline __attribute__((always_inline)) void Broadcast(V4 &v, double x) { v = V4{x, x, x, x}; }

/* v = tap t of the weights w[k] of L lanes, a load per lane. */
template <typename V, int L>
static inline __attribute__((always_inline)) void Weights(V &v, const double *const *w, int t)
{
    UNROLLED
    for (int k = 0; k < L; k++) v[k] = w[k][t];
}

/* Taps t and t + 1 of the weights w[k] of each lane k, to lo and hi: each
   lane's two weights come in one 128-bit load, and shuffles deal them out. */
static inline __attribute__((always_inline)) void WeightPair(V2 &lo, V2 &hi, const double *const *w,
                                                             int t)
{
    V2 p0, p1;
    Load(p0, w[0] + t);
    Load(p1, w[1] + t);
#if defined(HAVE_SHUFFLEVECTOR)
    lo = __builtin_shufflevector(p0, p1, 0, 2);
    hi = __builtin_shufflevector(p0, p1, 1, 3);
#else
    lo = __builtin_shuffle(p0, p1, I2{0, 2});
    hi = __builtin_shuffle(p0, p1, I2{1, 3});
#endif
}
static inline __attribute__((always_inline)) void WeightPair(V4 &lo, V4 &hi, const double *const *w,
                                                             int t)
{
#if defined(HAVE_SHUFFLEVECTOR)
    V2 p[4];
    UNROLLED
    for (int k = 0; k < 4; k++) Load(p[k], w[k] + t);
    const V4 x0 = __builtin_shufflevector(p[0], p[2], 0, 1, 2, 3); /* lanes 0 and 2 */
    const V4 x1 = __builtin_shufflevector(p[1], p[3], 0, 1, 2, 3); /* lanes 1 and 3 */
    lo = __builtin_shufflevector(x0, x1, 0, 4, 2, 6);
    hi = __builtin_shufflevector(x0, x1, 1, 5, 3, 7);
#else
    /* No shuffle joins two halves into one vector: each half is dealt out
       on its own and stored in place. */
    V2 half[4];
    WeightPair(half[0], half[1], w, t);
    WeightPair(half[2], half[3], w + 2, t);
    __builtin_memcpy(&lo, &half[0], sizeof half[0]);
    __builtin_memcpy((char *)&lo + sizeof half[0], &half[2], sizeof half[0]);
    __builtin_memcpy(&hi, &half[1], sizeof half[0]);
    __builtin_memcpy((char *)&hi + sizeof half[0], &half[3], sizeof half[0]);
#endif
}

/* U vectors of L neighbouring interior pixels of one column under one
   kernel, of weights w in sum order and sum S: tap (0, 0) of the first at a,
   results to b. */
template <typename V, int L, int U>
static inline __attribute__((always_inline)) void SameBlock(const double *a, int m, const double *w,
                                                            int e, int f, double S, double *b)
{
    V acc[U], x = V{}, wt = V{};
    UNROLLED
    for (int u = 0; u < U; u++) acc[u] = V{}; /* +0 in every lane */
    for (int kr = 0; kr < e; kr++) {
        for (int kc = 0; kc < f; kc++) {
            const double *p = a + kr + m * kc;
            Broadcast(wt, *w++);
            UNROLLED
            for (int u = 0; u < U; u++) {
                Load(x, p + u * L);
                acc[u] += x * wt;
            }
        }
    }
    Broadcast(wt, S);
    UNROLLED
    for (int u = 0; u < U; u++) {
        x = acc[u] / wt;
        __builtin_memcpy(b + u * L, &x, sizeof x);
    }
}

/* Doubles of the weights of a mixed block dealt out to lanes at a time, per vector. */
enum { kDealtDoubles = 256 };

/* As SameBlock, with lane k under weights w[k] of sum S[k]: the taps of a
   band of kernel rows (or of part of one row) are first dealt out into
   vectors of a weight per lane, then summed in the defined order.  The
   weights are in sum order and padded, two taps a load; or, with Bank, in
   the bank's own order, a tap a load. */
template <typename V, int L, int U, bool Bank = false>
static inline __attribute__((always_inline)) void MixedBlock(const double *a, int m,
                                                             const double *const *w, int e, int f,
                                                             const double *S, double *b)
{
    enum { kBandTaps = kDealtDoubles / L }; /* taps of a band */
    V g[U * (kBandTaps + 1)];               /* tap t of the band, vector u, at g[U * t + u] */
    V acc[U], x = V{}, wt = V{};
    UNROLLED
    for (int u = 0; u < U; u++) acc[u] = V{};           /* +0 in every lane */
    const int C = f < kBandTaps ? f : kBandTaps;        /* columns of a band */
    const int rows = f < kBandTaps ? kBandTaps / f : 1; /* rows of a band */
    for (int kr0 = 0; kr0 < e; kr0 += rows) {
        const int R = e - kr0 < rows ? e - kr0 : rows;
        for (int kc0 = 0; kc0 < f; kc0 += C) {
            const int kc1 = f - kc0 < C ? f : kc0 + C;
            const int t0 = kc0 + f * kr0, t1 = kc1 + f * (kr0 + R - 1);
            UNROLLED
            for (int u = 0; u < U; u++) {
                if (Bank) {
                    V *gu = g + u;
                    for (int kr = kr0; kr < kr0 + R; kr++)
                        for (int kc = kc0; kc < kc1; kc++, gu += U)
                            Weights<V, L>(*gu, w + u * L, kr + e * kc);
                } else {
                    /* An odd band deals one tap more, from the next one or the zero. */
                    V *gu = g + u;
                    int t = t0;
                    for (; t + 2 < t1; t += 4, gu += 4 * U) {
                        WeightPair(gu[0], gu[U], w + u * L, t);
                        WeightPair(gu[2 * U], gu[3 * U], w + u * L, t + 2);
                    }
                    if (t < t1) WeightPair(gu[0], gu[U], w + u * L, t);
                }
            }
            const V *gt = g;
            for (int kr = kr0; kr < kr0 + R; kr++) {
                for (int kc = kc0; kc < kc1; kc++) {
                    const double *p = a + kr + m * kc;
                    UNROLLED
                    for (int u = 0; u < U; u++) {
                        Load(x, p + u * L);
                        acc[u] += x * gt[u];
                    }
                    gt += U;
                }
            }
        }
    }
    UNROLLED
    for (int u = 0; u < U; u++) {
        Load(wt, S + u * L);
        x = acc[u] / wt;
        __builtin_memcpy(b + u * L, &x, sizeof x);
    }
}

/* Vectors of a block of pixels, and of a part of a block whose pixels do
   not share one kernel. */
#if defined(__i386__)
enum { kBlockVectors = 4, kMixedVectors = 4 }; /* eight vector registers */
#else
enum { kBlockVectors = 8, kMixedVectors = 4 };
#endif

/* One call's image, bank and kernels met, as the interior blocks read them. */
struct KernelTable;
struct Smoothing {
    const double *A, *bank, *I;
    double *B;
    int m, n, e, f;
    KernelCache cache;
    KernelTable *table; /* the permute paths' tap-major kernels */
};

/* How the pixels of a block take their weights. */
enum BlockKind {
    kShared,  /* one kernel for all, from the cache */
    kCached,  /* a kernel each, from the cache */
    kFromBank /* a kernel each, from the bank: they do not fit the cache together */
};

/* The cache's slot of kernel q, filled first if it holds another. */
static inline __attribute__((always_inline)) const KernelCache::Slot *CachedKernel(Smoothing *s,
                                                                                   int q)
{
    KernelCache *c = &s->cache;
    const int at = q & (c->slots - 1);
    if (__builtin_expect(c->slot[at].kernel != q, 0)) FillSlot(c, s->bank, q, s->e, s->f, at);
    return &c->slot[at];
}

/* The weights and sums of the kernels q of the count pixels of a block of
   several kernels, to w and S: from the cache, or from the bank where one
   of them took the slot of another. */
static inline __attribute__((always_inline)) BlockKind MixedKernels(Smoothing *s, const int *q,
                                                                    int count, const double **w,
                                                                    double *S)
{
    KernelCache *c = &s->cache;
    const unsigned fills = c->fills;
    for (int k = 0; k < count; k++) {
        const KernelCache::Slot *kernel = CachedKernel(s, q[k]);
        w[k] = kernel->weights;
        S[k] = kernel->sum;
    }
    if (c->fills == fills) return kCached;
    /* A kernel of the block may have taken the slot of another one of it. */
    const int mask = c->slots - 1;
    bool evicted = false;
    for (int k = 0; k < count; k++) evicted |= c->slot[q[k] & mask].kernel != q[k];
    if (!evicted) return kCached;
    for (int k = 0; k < count; k++) w[k] = s->bank + q[k] * s->e * s->f;
    return kFromBank;
}

/* Whether the count pixels of column i from row j on share one kernel; if
   they do, its weights and sum to w[0] and S[0]. */
static inline __attribute__((always_inline)) bool OneKernel(Smoothing *s, int i, int j, int count,
                                                            const double **w, double *S)
{
    const double *v = s->I + j + s->m * i;
    const int q0 = KernelOf(v[0]);
    int differ = 0; /* tested without a branch, in vectors */
    for (int k = 1; k < count; k++) differ |= KernelOf(v[k]) ^ q0;
    if (differ) return false;
    const KernelCache::Slot *kernel = CachedKernel(s, q0);
    w[0] = kernel->weights;
    S[0] = kernel->sum;
    return true;
}

/* The kind of the block of count pixels (at most a block's) of column i
   from row j on; the weights and sums of their kernels to w and S, only
   w[0] and S[0] when they share one. */
static inline __attribute__((always_inline)) BlockKind BlockKernels(Smoothing *s, int i, int j,
                                                                    int count, const double **w,
                                                                    double *S)
{
    if (OneKernel(s, i, j, count, w, S)) return kShared;
    const double *v = s->I + j + s->m * i;
    int q[kBlockVectors * 4];
    for (int k = 0; k < count; k++) q[k] = KernelOf(v[k]);
    return MixedKernels(s, q, count, w, S);
}

/* Rows from j on (at most count) of column i under the kernel of row j. */
static inline __attribute__((always_inline)) int RunLength(const Smoothing *s, int i, int j,
                                                           int count)
{
    const double *v = s->I + j + s->m * i;
    const int q = KernelOf(v[0]);
    int k = 1;
    while (k < count && KernelOf(v[k]) == q) k++;
    return k;
}

/* Whether rows j and j + count - 1 of column i are under one kernel: the
   cheap test before BlockKernels may find a block of one kernel there. */
static inline __attribute__((always_inline)) bool EndsShareKernel(const Smoothing *s, int i, int j,
                                                                  int count)
{
    const double *v = s->I + j + s->m * i;
    return KernelOf(v[0]) == KernelOf(v[count - 1]);
}

/* SameBlock from interior row r of column i on: read from a0 (row j0, image
   columns ld apart) where r >= j0, above it from the image itself. */
template <typename V, int L, int U>
static inline __attribute__((always_inline)) void SameBlockAt(const Smoothing *s, const double *a0,
                                                              int ld, int i, int j0, int r,
                                                              const double *w, double S)
{
    const int e = s->e, f = s->f, hr = (e - 1) / 2, hc = (f - 1) / 2;
    double *b = s->B + s->m * i + r;
    if (r >= j0) SameBlock<V, L, U>(a0 + (r - j0), ld, w, e, f, S, b);
    else SameBlock<V, L, U>(s->A + (r - hr) + s->m * (i - hc), s->m, w, e, f, S, b);
}

/* Where a run of one kernel ends inside the block of U vectors of L lanes
   from row j of column i (a vector or more into it), the block of that
   kernel that ends with the run, if there is one: it does some pixels again
   (to the same bits) but spares the slower paths of several kernels.  Such
   a block may start above j0, and there reads the image itself, not the
   copy at a0.  Whether it was taken, j then set so that the next block
   starts where the run ended; w and S are its kernel's, or unset. */
template <typename V, int L, int U>
static inline __attribute__((always_inline)) bool RunEndBlock(Smoothing *s, const double *a0,
                                                              int ld, int i, int j0, int &j,
                                                              const double **w, double *S)
{
    const int hr = (s->e - 1) / 2;
    const int jb = EndsShareKernel(s, i, j, L) ? j + RunLength(s, i, j, U * L) - U * L : -1;
    if (jb < hr || !EndsShareKernel(s, i, jb, U * L) || !OneKernel(s, i, jb, U * L, w, S))
        return false;
    SameBlockAt<V, L, U>(s, a0, ld, i, j0, jb, w[0], S[0]);
    j = jb; /* the caller's next block starts where the run ended */
    return true;
}

/* The last block of U vectors of L lanes before row j1 of column i, if it
   has one kernel (and starts at hr or below): where the rows end inside a
   block, it does the rest of them (and some again) at once.  Whether it did. */
template <typename V, int L, int U>
static inline __attribute__((always_inline)) bool LastBlock(Smoothing *s, const double *a0, int ld,
                                                            int i, int j0, int j1, const double **w,
                                                            double *S)
{
    const int hr = (s->e - 1) / 2;
    if (j1 - U * L < hr || !EndsShareKernel(s, i, j1 - U * L, U * L) ||
        !OneKernel(s, i, j1 - U * L, U * L, w, S))
        return false;
    SameBlockAt<V, L, U>(s, a0, ld, i, j0, j1 - U * L, w[0], S[0]);
    return true;
}

/* Mixed blocks dealt out: U * L pixels of kind kind, vectors of LD lanes,
   UM of them at a time; tap (0, 0) of the first at a, results to b. */
template <typename VD, int LD, int UM>
static inline __attribute__((always_inline)) void DealtBlocks(BlockKind kind, int count,
                                                              const double *a, int ld,
                                                              const double *const *w, int e, int f,
                                                              const double *S, double *b)
{
    if (kind == kCached) {
        for (int k = 0; k < count; k += UM * LD)
            MixedBlock<VD, LD, UM>(a + k, ld, w + k, e, f, S + k, b + k);
    } else {
        for (int k = 0; k < count; k += UM * LD)
            MixedBlock<VD, LD, UM, true>(a + k, ld, w + k, e, f, S + k, b + k);
    }
}

/* The kernels q of the U * P::kLanes pixels of column i from row j on,
   P::kLanes a vector (P's Values of I, and its Kernels), as KernelOf gives
   them; whether they are all one. */
template <typename P, int U>
static inline __attribute__((always_inline)) bool BlockIndices(const Smoothing *s, int i, int j,
                                                               typename P::Kernels *q)
{
    const double *v = s->I + j + s->m * i;
    typename P::Values x;
    UNROLLED
    for (int u = 0; u < U; u++) {
        Load(x, v + P::kLanes * u);
        KernelsOf(q[u], x);
    }
    typename P::Kernels differ = typename P::Kernels{};
    UNROLLED
    for (int u = 0; u < U; u++) differ |= q[u] ^ q[0][0];
    int any = 0;
    UNROLLED
    for (int k = 0; k < P::kLanes; k++) any |= differ[k];
    return any == 0;
}

/* The count pixels of kernels q (vectors of PL lanes) dealt out in vectors
   of L lanes, UM at a time; tap (0, 0) of the first at a, results to b. */
template <typename V, int L, int UM, typename N>
static inline __attribute__((always_inline)) void DealtKernels(Smoothing *s, const N *q, int count,
                                                               const double *a, int ld,
                                                               const double **w, double *S,
                                                               double *b)
{
    int lanes[kBlockVectors * 4];
    __builtin_memcpy(lanes, q, count * sizeof lanes[0]);
    const BlockKind kind = MixedKernels(s, lanes, count, w, S);
    DealtBlocks<V, L, UM>(kind, count, a, ld, w, s->e, s->f, S, b);
}

/* How the rows' blocks of several kernels take their weights (the rows'
   policy): dealt out from the cache, their kernel numbers read PL at a
   time, PL values of I (VI) to PL kernels (N). */
template <typename VI, typename N, int PL> struct DealtOut {
    enum { kLanes = PL, kPairs = 0 };
    typedef VI Values;
    typedef N Kernels;
};

/* A block of U vectors of several kernels as policy P takes it, if it can;
   whether it did.  Dealt out, none is taken here: the rows deal it out. */
template <int U, typename VI, typename N, int PL>
static inline __attribute__((always_inline)) bool Block(DealtOut<VI, N, PL>, Smoothing *, const N *,
                                                        const double *, int, int, int)
{
    return false;
}

/* Interior rows j0 up to j1 of column i, whose tap (0, 0) for row j0 is at
   a0 and whose image columns lie ld apart there: blocks of kBlockVectors
   vectors of L lanes, then vectors of policy P's kLanes lanes, then of L,
   then single pixels.  A block of one kernel takes its weights broadcast.  Where
   a run of one kernel ends inside a block, or the rows end, the block of
   one kernel that ends there is taken instead, if there is one (RunEndBlock,
   LastBlock).  A block of several kernels takes its weights as Block for P
   does, by permutes from the table where it can (two blocks at once where P
   pairs them and the next block has several kernels too: twice the vectors
   share each load of the table), else dealt out. */
template <typename V, int L, typename P>
static inline __attribute__((always_inline)) void InteriorRows(Smoothing *s, const double *a0,
                                                               int ld, int i, int j0, int j1)
{
    enum { kBlock = kBlockVectors * L, kLanes = P::kLanes, kIndexVectors = kBlock / kLanes };
    const int e = s->e, f = s->f;
    double *b = s->B + s->m * i;
    const double *w[kBlock];
    double S[kBlock];
    typename P::Kernels q[2 * kIndexVectors];
    int j = j0;
    for (; j + kBlock <= j1; j += kBlock) {
        const double *a = a0 + (j - j0);
        if (BlockIndices<P, kIndexVectors>(s, i, j, q)) {
            const KernelCache::Slot *k = CachedKernel(s, q[0][0]);
            SameBlock<V, L, kBlockVectors>(a, ld, k->weights, e, f, k->sum, b + j);
            continue;
        }
        if (RunEndBlock<V, L, kBlockVectors>(s, a0, ld, i, j0, j, w, S)) continue;
        if (P::kPairs && j + 2 * kBlock <= j1 &&
            !BlockIndices<P, kIndexVectors>(s, i, j + kBlock, q + kIndexVectors) &&
            Block<2 * kIndexVectors>(P(), s, q, a, ld, i, j)) {
            j += kBlock;
            continue;
        }
        if (Block<kIndexVectors>(P(), s, q, a, ld, i, j)) continue;
        DealtKernels<V, L, kMixedVectors>(s, q, kBlock, a, ld, w, S, b + j);
    }
    if (j < j1 && LastBlock<V, L, kBlockVectors>(s, a0, ld, i, j0, j1, w, S)) j = j1;
    for (; j + kLanes <= j1; j += kLanes) {
        const double *a = a0 + (j - j0);
        if (BlockIndices<P, 1>(s, i, j, q)) {
            const KernelCache::Slot *k = CachedKernel(s, q[0][0]);
            SameBlock<V, L, kLanes / L>(a, ld, k->weights, e, f, k->sum, b + j);
        } else if (!Block<1>(P(), s, q, a, ld, i, j)) {
            DealtKernels<V, L, kLanes / L>(s, q, kLanes, a, ld, w, S, b + j);
        }
    }
    for (; j + L <= j1; j += L) { /* only where P's vectors are wider than L */
        const double *a = a0 + (j - j0);
        const BlockKind kind = BlockKernels(s, i, j, L, w, S);
        if (kind == kShared) SameBlock<V, L, 1>(a, ld, w[0], e, f, S[0], b + j);
        else DealtBlocks<V, L, 1>(kind, L, a, ld, w, e, f, S, b + j);
    }
    for (; j < j1; j++) {
        BlockKernels(s, i, j, 1, w, S);
        b[j] = InteriorPixel(a0 + (j - j0), ld, w[0], e, f, S[0]);
    }
}

/* InteriorRows with 128-bit vectors of 2 lanes. */
static void InteriorRows2(Smoothing *s, const double *a0, int ld, int i, int j0, int j1)
{
    InteriorRows<V2, 2, DealtOut<V2, N2, 2>>(s, a0, ld, i, j0, j1);
}

/* InteriorRows with 256-bit vectors of 4 lanes, weights dealt out. */
AVX2_CODE static void InteriorRows4(Smoothing *s, const double *a0, int ld, int i, int j0, int j1)
{
    InteriorRows<V4, 4, DealtOut<V4, N4, 4>>(s, a0, ld, i, j0, j1);
}

#if defined(HAVE_TABLE)
/* Room for the tap-major kernels of the permutes: kTableDoubles weights in
   tiles of kTileKernels kernels, at most kTableTiles tiles. */
enum { kTableDoubles = 4096, kTileKernels = 16, kTileShift = 4, kTableTiles = 16 };

/* The kernels of one call in tap-major order, each copied when a block of
   pixels under more than one kernel first meets it: tile g holds kernels
   16 g to 16 g + 15, tap t (in the order of the sum) of kernel q at
   weights[16 (g e f + t) + q mod 16], so that one tap of a tile fills two
   8-lane vectors (or four 4-lane ones), from which permutes pick each
   lane's weight; the sum of kernel q's weights at sums[q], in the order of
   the sum too. */
struct KernelTable {
    int tiles;                    /* tiles that fit, 0 when not one does */
    unsigned filled[kTableTiles]; /* of each tile, bit q mod 16 once kernel q is copied */
    alignas(64) double sums[kTableTiles * kTileKernels];
    alignas(64) double weights[kTableDoubles];
};

/* An empty table for e-by-f kernels. */
static void InitTable(KernelTable *t, int e, int f)
{
    const long long fit = kTableDoubles / kTileKernels / ((long long)e * f); /* tiles */
    t->tiles = (int)(fit < kTableTiles ? fit : (long long)kTableTiles);
    for (int g = 0; g < kTableTiles; g++) t->filled[g] = 0;
}

/* Copy kernel q of the bank into the table, whose tile q / 16 it must fit;
   a tile's first kernel zeroes the whole tile, so that the lanes of its
   kernels not yet copied hold zeros.  A permute may still load a tile of
   the block's range that no kernel of it needs, unset, but no lane takes a
   weight from it. */
static __attribute__((noinline)) void FillTable(KernelTable *t, const double *bank, int q, int e,
                                                int f)
{
    const int g = q >> kTileShift, ef = e * f;
    double *tile = t->weights + g * kTileKernels * ef;
    if (t->filled[g] == 0) {
        for (int k = 0; k < kTileKernels * ef; k++) {
            tile[k] = 0.0;
            __asm__ volatile("" ::: "memory"); /* not a call to the C library's memset */
        }
        for (int k = 0; k < kTileKernels; k++) t->sums[g * kTileKernels + k] = 0.0;
    }
    t->sums[q] = SumOrder(bank + q * ef, e, f, tile + (q & (kTileKernels - 1)), kTileKernels);
    t->filled[g] |= 1u << (q & (kTileKernels - 1));
}

/* The lesser of a count of groups and the most P takes. */
static constexpr int AtMost(int groups, int most) { return groups < most ? groups : most; }

/* Masks of the groups after the first of a block of groups groups, and one
   (unused) where there is no other group, so that the array has a size. */
static constexpr int Masks(int groups) { return groups > 1 ? groups - 1 : 1; }

/* Each lane's weight of one tap of a block: lane k's of group 0's vectors
   g[0], or of group t's where sel[t - 1] holds -1 in lane k (Groups groups),
   each by P's Permute of lane numbers idx. */
template <typename P, int Groups>
static inline __attribute__((always_inline)) void Pick(typename P::V &w,
                                                       const typename P::V (*g)[P::kVectors],
                                                       const typename P::Index &idx,
                                                       const typename P::Mask *sel)
{
    typename P::V wk = typename P::V{};
    Permute(P(), w, g[0], idx);
    UNROLLED
    for (int k = 1; k < Groups; k++) {
        Permute(P(), wk, g[k], idx);
        w = sel[k - 1] ? wk : w;
    }
}

/* U vectors of P's kLanes neighbouring interior pixels of one column, lane
   k of vector u under the kernel of lane idx[u] of group g0 of the table
   (P's groups: a tile or part of one), or of group g0 + t where
   sel[u][t - 1] holds -1 in that lane (Groups groups from g0 on): tap
   (0, 0) of the first at a, results to b.  Each lane's sum runs in the
   defined order; only its weights come from permutes of one tap of the
   groups, loaded once for all U vectors. */
template <typename P, int U, int Groups>
static inline __attribute__((always_inline)) void PermuteBlock(
    const double *a, int m, const KernelTable *t, int g0, int e, int f,
    const typename P::Index *idx, const typename P::Mask (*sel)[Masks(P::kGroups)], double *b)
{
    typedef typename P::V V;
    enum { kLanes = P::kLanes, kVectors = P::kVectors, kKernels = kLanes * kVectors };
    enum { kPerTile = kTileKernels / kKernels };
    const int d = kTileKernels * e * f; /* doubles of a tile */
    const double *T[Groups], *S[Groups];
    UNROLLED
    for (int k = 0; k < Groups; k++) {
        const int g = g0 + k;
        T[k] = t->weights + g / kPerTile * d + kKernels * (g % kPerTile);
        S[k] = t->sums + kKernels * g;
    }
    V acc[U], x = V{}, wt = V{};
    UNROLLED
    for (int u = 0; u < U; u++) acc[u] = V{}; /* +0 in every lane */
    int at = 0;
    for (int kr = 0; kr < e; kr++) {
        for (int kc = 0; kc < f; kc++, at += kTileKernels) {
            const double *p = a + kr + m * kc;
            V tap[Groups][kVectors];
            UNROLLED
            for (int k = 0; k < Groups; k++) UNROLLED
            for (int r = 0; r < kVectors; r++) Load(tap[k][r], T[k] + at + kLanes * r);
            UNROLLED
            for (int u = 0; u < U; u++) {
                Pick<P, Groups>(wt, tap, idx[u], sel[u]);
                Load(x, p + u * kLanes);
                acc[u] += x * wt;
            }
        }
    }
    UNROLLED
    for (int u = 0; u < U; u++) {
        V sums[Groups][kVectors];
        UNROLLED
        for (int k = 0; k < Groups; k++) UNROLLED
        for (int r = 0; r < kVectors; r++) Load(sums[k][r], S[k] + kLanes * r);
        Pick<P, Groups>(wt, sums, idx[u], sel[u]);
        x = acc[u] / wt;
        __builtin_memcpy(b + u * kLanes, &x, sizeof x);
    }
}

/* The block of U vectors of P's kLanes interior pixels of column i from
   row j on, of kernels q, through PermuteBlock, if its kernels lie in at
   most P's kGroups neighbouring groups of the table (copied first where
   they are not yet there); tap (0, 0) of its first pixel at a, image
   columns ld apart.  Whether it did. */
template <typename P, int U> static inline __attribute__((always_inline)) bool PermutedBlock(
    Smoothing *s, const typename P::Kernels *q, const double *a, int ld, int i, int j)
{
    typedef typename P::Kernels N;
    enum { kLanes = P::kLanes, kKernels = kLanes * P::kVectors };
    KernelTable *t = s->table;
    const double *v = s->I + j + s->m * i;
    const int shift = kKernels == 16 ? 4 : 2; /* q >> shift: its group */
    const int per_tile = kTileShift - shift;  /* g >> per_tile: its tile */
    const int low = kTileKernels - 1;         /* q & low: its lane of the tile */
    N lo, hi;
    lo = hi = q[0] >> shift;
    UNROLLED
    for (int u = 1; u < U; u++) {
        const N g = q[u] >> shift;
        lo = g < lo ? g : lo;
        hi = g > hi ? g : hi;
    }
    int g0 = lo[0], g1 = hi[0];
    UNROLLED
    for (int k = 1; k < kLanes; k++) {
        g0 = lo[k] < g0 ? lo[k] : g0;
        g1 = hi[k] > g1 ? hi[k] : g1;
    }
    const int groups = g1 - g0 + 1;
    if (groups > P::kGroups || g1 >> per_tile >= t->tiles) return false;
    /* Whether a kernel of the block is not in the table yet, a tile at a
       time: the kernels that the block needs of it, a bit each. */
    unsigned missing = 0;
    for (int g = g0 >> per_tile; g <= g1 >> per_tile; g++) {
        N need = N{};
        UNROLLED
        for (int u = 0; u < U; u++)
            need |= ((q[u] >> (int)kTileShift) == g) & ((N{} + 1) << (q[u] & low));
        unsigned bits = 0;
        UNROLLED
        for (int l = 0; l < kLanes; l++) bits |= (unsigned)need[l];
        missing |= bits & ~t->filled[g];
    }
    if (__builtin_expect(missing != 0, 0)) {
        for (int k = 0; k < kLanes * U; k++) {
            const int qk = KernelOf(v[k]);
            if (!(t->filled[qk >> kTileShift] >> (qk & low) & 1))
                FillTable(t, s->bank, qk, s->e, s->f);
        }
    }
    typename P::Index idx[U];
    typename P::Mask sel[U][Masks(P::kGroups)];
    UNROLLED
    for (int u = 0; u < U; u++) {
        Lanes(P(), idx[u], q[u] & (kKernels - 1)); /* its lane of the group */
        UNROLLED
        for (int k = 1; k < P::kGroups; k++)
            sel[u][k - 1] = __builtin_convertvector((q[u] >> shift) == g0 + k, typename P::Mask);
    }
    double *b = s->B + j + s->m * i;
    /* Each count of groups by its own PermuteBlock, each inlined once: a
       copy more of one leaves the registers of all of them worse here. */
    if (P::kGroups == 1 || groups == 1)
        PermuteBlock<P, U, 1>(a, ld, t, g0, s->e, s->f, idx, sel, b);
    else if (groups == 2)
        PermuteBlock<P, U, AtMost(2, P::kGroups)>(a, ld, t, g0, s->e, s->f, idx, sel, b);
    else if (groups == 3)
        PermuteBlock<P, U, AtMost(3, P::kGroups)>(a, ld, t, g0, s->e, s->f, idx, sel, b);
    else PermuteBlock<P, U, P::kGroups>(a, ld, t, g0, s->e, s->f, idx, sel, b);
    return true;
}

/* The 4-lane permutes, a policy of the rows: a group is a quarter of a
   tile, 4 kernels, one vector a tap; a block takes its weights by permutes
   only where its kernels lie in one quarter.  A second quarter costs a
   permute and a blend per vector and tap, and blocks of two then ran
   12-19% slower than dealt out (AMD EPYC of AVX2 without AVX-512F, banks of
   5 to 8 kernels drawn per pixel, 5 x 5 and 11 x 11). */
struct QuarterPermutes {
    enum { kLanes = 4, kVectors = 1, kGroups = 1, kPairs = 0 };
    typedef V4 Values;
    typedef N4 Kernels;
    typedef V4 V;
    typedef I8 Index; /* lane numbers of a V4 as 8 floats */
    typedef Q4 Mask;
};

/* The lane numbers by which Permute picks lane q[k] in lane k: floats
   2 q[k] and 2 q[k] + 1. */
AVX2_CODE static inline void Lanes(QuarterPermutes, I8 &idx, const N4 &q)
{
    const Q4 lane = __builtin_convertvector(q, Q4) * 2;
    idx = (I8)(lane + ((lane + 1) << 32));
}

/* w = lane k of g[0] where idx holds 2 k and 2 k + 1, in each lane: one
   permute of the doubles as pairs of floats (AVX2 permutes no doubles by a
   vector of lane numbers). */
AVX2_CODE static inline void Permute(QuarterPermutes, V4 &w, const V4 *g, const I8 &idx)
{
#if defined(PORTABLE_VECTORS)
    float x[8];
    F8 r;
    __builtin_memcpy(x, g, sizeof *g);
    UNROLLED
    for (int k = 0; k < 8; k++) r[k] = x[idx[k] & 7];
    __builtin_memcpy(&w, &r, sizeof w);
#else
    w = (V4)_mm256_permutevar8x32_ps((__m256)g[0], (__m256i)idx);
#endif
}

/* A block of U vectors of several kernels by the 4-lane permutes, if it can. */
template <int U>
static inline __attribute__((always_inline)) bool Block(QuarterPermutes, Smoothing *s, const N4 *q,
                                                        const double *a, int ld, int i, int j)
{
    return PermutedBlock<QuarterPermutes, U>(s, q, a, ld, i, j);
}

/* InteriorRows with 256-bit vectors of 4 lanes, weights of blocks of
   several kernels by permutes where their kernels lie in few quarters of
   the table. */
AVX2_CODE static void InteriorRows4Table(Smoothing *s, const double *a0, int ld, int i, int j0,
                                         int j1)
{
    InteriorRows<V4, 4, QuarterPermutes>(s, a0, ld, i, j0, j1);
}
#endif

#if defined(HAVE_LANES8)
/* The 8-lane permutes, a policy of the rows: a group is a whole tile, 16
   kernels, two vectors a tap; a block may span kGroups tiles and still take
   its weights by permutes (each tile beyond the first costs a permute and a
   blend per vector and tap, and past this many the dealt path is faster
   here).  Two blocks go together where both are of several kernels. */
struct TilePermutes {
    enum { kLanes = 8, kVectors = 2, kGroups = 4, kPairs = 1 };
    typedef V8 Values;
    typedef N8 Kernels;
    typedef V8 V;
    typedef Q8 Index;
    typedef Q8 Mask;
};

/* The lane numbers by which Permute picks lane q[k] in lane k. */
AVX512_CODE static inline void Lanes(TilePermutes, Q8 &idx, const N8 &q)
{
    idx = __builtin_convertvector(q, Q8);
}

/* w = lane idx[k] (0 to 15) of the 16 doubles of g[0] then g[1], in each
   lane k: one two-source permute. */
AVX512_CODE static inline void Permute(TilePermutes, V8 &w, const V8 *g, const Q8 &idx)
{
#if defined(PORTABLE_VECTORS)
    double t[16];
    __builtin_memcpy(t, g, sizeof t);
    UNROLLED
    for (int k = 0; k < 8; k++) w[k] = t[idx[k] & 15];
#else
    w = _mm512_permutex2var_pd(g[0], idx, g[1]);
#endif
}

/* A block of U vectors of several kernels by the 8-lane permutes, if it can. */
template <int U>
static inline __attribute__((always_inline)) bool Block(TilePermutes, Smoothing *s, const N8 *q,
                                                        const double *a, int ld, int i, int j)
{
    return PermutedBlock<TilePermutes, U>(s, q, a, ld, i, j);
}

/* InteriorRows where blocks of several kernels take their weights by
   512-bit permutes of 8 lanes, through the table where their kernels lie
   in it, else dealt out into 4-lane vectors.  Blocks of one kernel take
   the 4-lane path's broadcasts, which ran as fast as 8 lanes here, and to
   the same bits. */
AVX512_CODE static void InteriorRows8(Smoothing *s, const double *a0, int ld, int i, int j0, int j1)
{
    InteriorRows<V4, 4, TilePermutes>(s, a0, ld, i, j0, j1);
}
#endif

/* Doubles of the copy of the part of the image that a tile of interior
   pixels reads: a few kilobytes, so that its columns, which may lie a
   multiple of the cache's way size apart in the image, stay in the
   first-level cache together; and output columns of a tile. */
enum { kWindowDoubles = 2048, kTileColumns = 8 };

/* Kernel columns read straight from the image. */
enum { kNarrowColumns = 5 };

/* Rows r0 up to r0 + rows of image columns c0 up to c0 + cols to the window,
   D doubles a column. */
static void CopyWindow(double *window, int D, const Smoothing *s, int r0, int rows, int c0, int cols)
{
    for (int c = 0; c < cols; c++) {
        const double *from = s->A + r0 + s->m * (c0 + c);
        double *to = window + D * c;
        int r = 0;
        for (; r + 2 <= rows; r += 2) {
            V2 x;
            Load(x, from + r);
            __builtin_memcpy(to + r, &x, sizeof x);
            __asm__ volatile("" ::: "memory"); /* not a call to the C library's memcpy */
        }
        if (r < rows) to[r] = from[r];
    }
}

/* The interior's vector paths: SSE2 (NEON on Arm), 2 lanes; AVX2, 4 lanes,
   blocks of several kernels dealt out; AVX2 where blocks of several kernels
   take their weights by permutes from the table when they lie in few
   quarters of a tile of it, else dealt out; AVX-512F, 8 lanes, blocks of
   several kernels by permutes from the table where they lie in few tiles
   of it, else dealt out into 4 lanes. */
enum { kPathSSE2, kPathAVX2, kPathAVX2Table, kPathAVX512, kPaths };

#if !defined(PORTABLE_VECTORS) && (defined(__i386__) || defined(__x86_64__))
/* Leaf leaf, subleaf sub of cpuid, by an asm of its own: on x86-64 clang's
   <cpuid.h> keeps rbx by exchanging it with a register that it may also give
   another output, and the caller's value in rbx is then lost. */
static inline void Cpuid(unsigned leaf, unsigned sub, unsigned &a, unsigned &b, unsigned &c,
                         unsigned &d)
{
    __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(leaf), "c"(sub));
}
#endif

/* Lanes of the widest vector path this machine runs: 8 in a 64-bit x86 file
   where the processor has AVX-512F (and AVX2) and the operating system keeps
   the opmask and 512-bit registers, 4 where it has AVX2 and the operating
   system keeps the 256-bit registers, else 2. */
int VectorLanes()
{
#if defined(PORTABLE_VECTORS)
    return 8; /* the portable primitives run on any processor */
#elif defined(__i386__) || defined(__x86_64__)
    unsigned a, b, c, d;
    Cpuid(0, 0, a, b, c, d);
    if (a < 7) return 2; /* the highest leaf */
    Cpuid(1, 0, a, b, c, d);
    if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return 2;
    unsigned xcr0, high;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
    (void)high;
    if ((xcr0 & 6) != 6) return 2; /* the state of the SSE and the AVX registers */
    Cpuid(7, 0, a, b, c, d);
    if (!(b & bit_AVX2)) return 2;
#if defined(HAVE_LANES8)
    /* The opmask registers, the upper halves of zmm0 to zmm15 and zmm16 to zmm31. */
    return (b & bit_AVX512F) && (xcr0 & 0xE0) == 0xE0 ? 8 : 4;
#else
    return 4;
#endif
#else
    return 2;
#endif
}

/* The interior rows of one image column, by one of the vector paths. */
typedef void (*InteriorRowsOf)(Smoothing *s, const double *a0, int ld, int i, int j0, int j1);

/* Values of I tested together, without a branch, before NamesKernels may stop. */
enum { kIndexBlock = 256 };

/* Vectors of I tested side by side, each with its own bounds: their
   comparisons and sums do not wait on one another. */
enum { kIndexChains = 4 };

/* Whether each of the count values at v names one of K kernels (see
   NamesKernels), in vectors of L lanes, with no test that branches: the least
   and the greatest value must lie in (2^-54, K + 1) (which no infinity does),
   and the sum of the values is NaN once one value is (the least and the
   greatest pass a NaN by). */
template <typename V, int L>
static inline __attribute__((always_inline)) bool BlockNamesKernels(const double *v, int count,
                                                                    double K)
{
    V lo[kIndexChains], hi[kIndexChains], sums[kIndexChains], x = V{};
    UNROLLED
    for (int u = 0; u < kIndexChains; u++) {
        Broadcast(lo[u], 1.0); /* a value that names the first kernel */
        hi[u] = lo[u];
        sums[u] = lo[u] - lo[u];
    }
    int k = 0;
    for (; k + kIndexChains * L <= count; k += kIndexChains * L) {
        UNROLLED
        for (int u = 0; u < kIndexChains; u++) {
            Load(x, v + k + u * L);
            lo[u] = x < lo[u] ? x : lo[u];
            hi[u] = x > hi[u] ? x : hi[u];
            sums[u] += x;
        }
    }
    for (; k < count; k++) { /* the values after the last whole vectors, one in every lane */
        Broadcast(x, v[k]);
        lo[0] = x < lo[0] ? x : lo[0];
        hi[0] = x > hi[0] ? x : hi[0];
        sums[0] += x;
    }
    UNROLLED
    for (int u = 1; u < kIndexChains; u++) {
        lo[0] = lo[u] < lo[0] ? lo[u] : lo[0];
        hi[0] = hi[u] > hi[0] ? hi[u] : hi[0];
        sums[0] += sums[u];
    }
    const double least = 1.0 / (double)(1LL << 54);
    bool named = true;
    UNROLLED
    for (int l = 0; l < L; l++)
        named &= (sums[0][l] == sums[0][l]) & (lo[0][l] > least) & (hi[0][l] < K + 1.0);
    return named;
}

/* BlockNamesKernels with 128-bit vectors, and with 256-bit AVX2 ones. */
static bool BlockNamesKernels2(const double *v, int count, double K)
{
    return BlockNamesKernels<V2, 2>(v, count, K);
}
AVX2_CODE static bool BlockNamesKernels4(const double *v, int count, double K)
{
    return BlockNamesKernels<V4, 4>(v, count, K);
}

/* Whether every one of the count values of I names one of the K kernels:
   v - 1 truncates into 0..K-1 exactly when -1 < v - 1 < K (so not NaN), if
   there is a kernel at all.  That is when 2^-54 < v < K + 1: v - 1 rounds
   to -1 up to v = 2^-54 and is exact from v = 1/2 on.  Tested in double,
   before any conversion, a block at a time, in vectors of 4 lanes where
   lanes (at most VectorLanes()) is 4 or more, else of 2: a map that fails
   stops at the end of its block. */
bool NamesKernels(const double *I, int count, int K, int lanes)
{
    if (K <= 0) return count == 0;
    bool (*block)(const double *, int, double) =
        lanes >= 4 ? BlockNamesKernels4 : BlockNamesKernels2;
    int k = 0;
    for (; count - k >= kIndexBlock; k += kIndexBlock)
        if (!block(I + k, kIndexBlock, (double)K)) return false;
    return block(I + k, count - k, (double)K);
}

/* The smoothing of s, a group of kTileColumns image columns at a time: when
   K >= 0, first whether every value of I in the group names one of K
   kernels (NamesKernels, in vectors of the path's lanes), and if one does
   not, nothing more; then the group's border pixels (BorderPixel); then its
   interior pixels through rows, in blocks of block pixels (of vectors of
   block / kBlockVectors lanes), if there are any and their kernels fit
   the cache: tiles of the group's interior columns by H rows, H whole
   blocks, read from a copy of D doubles a column when the kernel is wide (in
   the image the columns that a pixel reads may all fall in the same sets of
   a cache of 8 ways, with those of I and B; narrow kernels, and kernels too
   large for a tile of one block, read the image itself).  So a group's
   values of I are still in cache when its pixels read them, and each page
   of B is written whole soon after its first write faults it in.  Whether
   every value of I named a kernel (always, when K < 0). */
static bool Smooth(Smoothing *s, int K, int block, InteriorRowsOf rows)
{
    const int m = s->m, n = s->n, e = s->e, f = s->f, hr = (e - 1) / 2, hc = (f - 1) / 2;
    const int lanes = block / kBlockVectors; /* of the path's vectors */
    const bool interior = m >= e && n >= f && s->cache.slots > 0;
    alignas(64) double window[kWindowDoubles];
    /* Doubles of a column of the window: none when the kernel is wider. */
    const int D = f < kWindowDoubles ? kWindowDoubles / (kTileColumns + f - 1) / 8 * 8 : 0;
    int H = D - (e - 1);
    H = H / block * block;
    const bool copy = f > kNarrowColumns && H >= block;
    for (int c0 = 0; c0 < n; c0 += kTileColumns) {
        const int c1 = n - c0 < kTileColumns ? n : c0 + kTileColumns;
        if (K >= 0 && !NamesKernels(s->I + (long long)m * c0, m * (c1 - c0), K, lanes))
            return false;
        for (int i = c0; i < c1; i++) {
            const bool inner = interior && i >= hc && i < n - hc;
            const int j0 = inner ? hr : m, j1 = inner ? m - hr : m;
            for (int j = 0; j < j0; j++)
                s->B[j + m * i] = BorderPixelOf(s->A, m, n, s->bank, e, f, s->I, j, i);
            for (int j = j1; j < m; j++)
                s->B[j + m * i] = BorderPixelOf(s->A, m, n, s->bank, e, f, s->I, j, i);
        }
        const int i0 = c0 > hc ? c0 : hc, i1 = c1 < n - hc ? c1 : n - hc;
        if (!interior || i0 >= i1) continue;
        for (int j0 = hr; j0 < m - hr; j0 += copy ? H : m) {
            const int j1 = !copy || m - hr - j0 < H ? m - hr : j0 + H;
            if (copy) CopyWindow(window, D, s, j0 - hr, j1 - j0 + e - 1, i0 - hc, i1 - i0 + f - 1);
            for (int i = i0; i < i1; i++) {
                /* Tap (0, 0) of pixel (j0, i), and how far apart its columns lie. */
                const double *a0 = copy ? window + D * (i - i0) : s->A + (j0 - hr) + m * (i - hc);
                rows(s, a0, copy ? D : m, i, j0, j1);
            }
        }
    }
    return true;
}

#if defined(HAVE_TABLE)
/* Whether the table holds a tile of e-by-f kernels. */
static bool TableFits(int e, int f) { return (long long)e * f <= kTableDoubles / kTileKernels; }
#endif

/* The number of interior paths SmoothWithPath knows, 0 to Paths() - 1,
   whether this machine runs them or not. */
int Paths() { return kPaths; }

/* The interior path's name, as the tests and the benchmark show it. */
const char *PathName(int path)
{
    switch (path) {
    case kPathSSE2: return "2 lanes, " ISA2;
    case kPathAVX2: return "4 lanes, " ISA4 ", weights dealt out";
    case kPathAVX2Table: return "4 lanes, " ISA4 ", weights by permutes";
    case kPathAVX512: return "8 lanes, " ISA8 ", weights by permutes";
    default: return "no such path";
    }
}

/* Whether this file and this machine run the interior path. */
bool PathRuns(int path)
{
    switch (path) {
    case kPathSSE2: return true;
    case kPathAVX2: return VectorLanes() >= 4;
#if defined(HAVE_TABLE)
    case kPathAVX2Table: return VectorLanes() >= 4;
#endif
#if defined(HAVE_LANES8)
    case kPathAVX512: return VectorLanes() >= 8;
#endif
    default: return false;
    }
}

/* The interior path for e-by-f kernels, K of them (or an unknown count when
   K < 0), on a machine whose widest vectors have lanes lanes: the widest
   path, but where it would be slower than a narrower one here: the
   permutes of AVX2 only for banks of at most 4 kernels (whose blocks lie in
   one quarter of a tile; for more, the dealt path was as fast or faster on
   an AMD EPYC of AVX2 without AVX-512F, under every map of the benchmark's
   table of paths), and the table's paths only for kernels of which it
   holds a tile. */
int PathOfWidth(int lanes, int K, int e, int f)
{
#if !defined(HAVE_TABLE)
    (void)K, (void)e, (void)f;
    return lanes < 4 ? kPathSSE2 : kPathAVX2;
#else
    if (lanes < 4) return kPathSSE2;
    if (!TableFits(e, f)) return kPathAVX2;
#if defined(HAVE_LANES8)
    if (lanes >= 8) return kPathAVX512;
#endif
    return K >= 1 && K <= QuarterPermutes::kGroups * QuarterPermutes::kLanes ? kPathAVX2Table
                                                                             : kPathAVX2;
#endif
}

/* The interior path that a call takes here, as PathOfWidth. */
int PathFor(int K, int e, int f) { return PathOfWidth(VectorLanes(), K, e, f); }

/* The smoothing of A into B by the interior path path, as Smooth, testing
   the values of I against K kernels when K >= 0: the call's cache of
   kernels, and the permute paths' table of them, live on the stack here. */
static bool SmoothBy(const double *A, int m, int n, const double *bank, int e, int f,
                     const double *I, int K, double *B, int path)
{
    if (m == 0 || n == 0) return true;
    Smoothing s;
    s.A = A, s.bank = bank, s.I = I, s.B = B, s.m = m, s.n = n, s.e = e, s.f = f;
    InitCache(&s.cache, e, f);
#if defined(HAVE_TABLE)
    KernelTable table;
    InitTable(&table, e, f);
    s.table = &table;
#endif
    switch (path) {
#if defined(HAVE_LANES8)
    case kPathAVX512: return Smooth(&s, K, kBlockVectors * 4, InteriorRows8);
#endif
#if defined(HAVE_TABLE)
    case kPathAVX2Table: return Smooth(&s, K, kBlockVectors * 4, InteriorRows4Table);
#endif
    case kPathAVX2: return Smooth(&s, K, kBlockVectors * 4, InteriorRows4);
    default: return Smooth(&s, K, kBlockVectors * 2, InteriorRows2);
    }
}

/* Fill the m-by-n image B with the smoothing of A: pixel (j, i) under kernel
   KernelOf(I(j, i)) of the bank of e-by-f kernels, over the taps inside A,
   by the path that PathFor picks.  When K >= 0, only if every value of I
   names one of K kernels (see NamesKernels), which it tests a group of
   image columns at a time, before the group's pixels read them; else false,
   at the first group that holds a value that names none, with B written in
   part.  Whether every value named a kernel (always, when K < 0). */
bool SmoothWithKernels(const double *A, int m, int n, const double *bank, int e, int f,
                       const double *I, int K, double *B)
{
    return SmoothBy(A, m, n, bank, e, f, I, K, B, PathFor(K, e, f));
}

/* SmoothWithKernels, with no test of I, by the interior path path: the
   switch by which the tests, the fuzzer and the benchmark take each.
   False, with nothing read or written, for a path that PathRuns denies
   here, whose instructions this processor may not have. */
bool SmoothWithPath(const double *A, int m, int n, const double *bank, int e, int f,
                    const double *I, double *B, int path)
{
    if (!PathRuns(path)) return false;
    SmoothBy(A, m, n, bank, e, f, I, -1, B, path);
    return true;
}

/* Whether the host reports a as a full real double array. */
static bool IsFullRealDouble(const mxArray *a)
{
    return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

/* Whether a reports no dimension after its second.  The host's column count
   is the product of every dimension after the first, so it equals the second
   one exactly when the rest are all 1, or when the second is 0 (then a has
   no elements, and what follows it cannot be told). */
static bool IsTwoDimensional(const mxArray *a)
{
    return (size_t)mxGetN(a) == (size_t)mxGetDimensions(a)[1]; /* mwSize is signed in some hosts */
}

/* Whether a size, count or product is usable as the core's int. */
static bool FitsInt(double v) { return v >= 0.0 && v <= (double)INT_MAX; }

/* Ask the kernel to back the whole 2 MiB-aligned extents of the fresh output
   B (count doubles) with huge pages: its first writes then fault once per
   2 MiB, not once per page.  Only what the output spans is marked, and the
   values are the same; elsewhere than Linux there is nothing to ask. */
void AskForHugePages(double *B, size_t count)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t huge = (uintptr_t)2 << 20;
    const uintptr_t from = ((uintptr_t)B + huge - 1) & ~(huge - 1);
    const uintptr_t to = (uintptr_t)(B + count) & ~(huge - 1);
    if (to > from) madvise((void *)from, to - from, MADV_HUGEPAGE);
#else
    (void)B;
    (void)count;
#endif
}

#pragma GCC visibility pop

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs <= 2) mexErrMsgTxt("3 input arguments are required.");
    if (nlhs != 1) mexErrMsgTxt("1 output arguments are required.");

    const mxArray *A = prhs[0], *bank = prhs[1], *I = prhs[2];
    const mwSize m = mxGetM(A), n = mxGetN(A);
    const mwSize *dims = mxGetDimensions(bank);
    const mwSize e = dims[0], f = dims[1];
    if (e % 2 != 1 || f % 2 != 1) mexErrMsgTxt("Filters should be of odd size.");
    const mwSize mi = mxGetM(I), ni = mxGetN(I);
    if (mi != m || ni != n) mexErrMsgTxt("Array A and I should be of the same size.");

    /* The core reads every input as full real doubles of the reported sizes.
       A data pointer is asked for only once its array has passed this test:
       some hosts cannot give one for other kinds (a function handle, an
       object) and end the session when asked. */
    if (!IsFullRealDouble(A)) mexErrMsgTxt("A must be a full real double array.");
    if (!IsFullRealDouble(bank)) mexErrMsgTxt("The kernel bank must be a full real double array.");
    if (!IsFullRealDouble(I)) mexErrMsgTxt("I must be a full real double array.");
    const double *a = mxGetPr(A), *w = mxGetPr(bank), *idx = mxGetPr(I);

    /* The core indexes A, I, B and the whole kernels of the bank with ints.
       e * f alone may exceed them when the bank holds no whole kernel: then
       no pixel can name a kernel, and the core never forms it. */
    if (!FitsInt((double)m) || !FitsInt((double)n) || !FitsInt((double)m * (double)n))
        mexErrMsgTxt("A is too large.");
    if (!FitsInt((double)e) || !FitsInt((double)f)) mexErrMsgTxt("The kernel bank is too large.");
    const uint64_t ef = (uint64_t)e * (uint64_t)f;
    const uint64_t K = (uint64_t)mxGetNumberOfElements(bank) / ef;
    if (K * ef > (uint64_t)INT_MAX) mexErrMsgTxt("The kernel bank is too large.");

    /* Every value of I must name a kernel; then B takes A's two dimensions:
       an image or index map of more would be smoothed as one m-by-n image
       across its pages.  Where both are two-dimensional, the core tests I as
       it meets it, reading it from the cache then: the first error is the
       same, and the output made before it is the host's to discard. */
    const bool flat = IsTwoDimensional(A) && IsTwoDimensional(I);
    bool named = flat || NamesKernels(idx, (int)m * (int)n, (int)K, VectorLanes());
    if (named && !IsTwoDimensional(A)) mexErrMsgTxt("A must be a 2-D image.");
    if (named && !IsTwoDimensional(I)) mexErrMsgTxt("I must be a 2-D array.");
    if (named) {
        plhs[0] = mxCreateDoubleMatrix(m, n, mxREAL);
        double *B = mxGetPr(plhs[0]);
        AskForHugePages(B, (size_t)m * (size_t)n);
        named = SmoothWithKernels(a, (int)m, (int)n, w, (int)e, (int)f, idx, (int)K, B);
    }
    if (!named) mexErrMsgTxt("Every value of I must name a kernel of the bank.");
}
