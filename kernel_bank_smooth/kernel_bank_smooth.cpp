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

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
/* Code that may use 256-bit AVX2 vectors; run only where VectorLanes says 4. */
#define AVX2_CODE __attribute__((target("avx2")))
#else
#define AVX2_CODE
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
   it, together with a copy of its weights in the order of the sum.  Border
   pixels test every tap, one at a time.  Nothing is allocated: the copies
   live on the stack, a few tens of kilobytes. */

typedef double V2 __attribute__((vector_size(16))); /* SSE2 on x86, NEON on Arm */
typedef double V4 __attribute__((vector_size(32))); /* AVX2 */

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
   in at most kCacheSlots kernels. */
enum { kCacheDoubles = 4096, kCacheSlots = 64 };

/* The kernels met so far in one call, kernel q in slot q & (slots - 1): its
   weights in the order of the sum (t = kc + f * kr) and a zero, so that any
   two neighbouring taps load together, and the sum of its weights. */
struct KernelCache {
    int slots, P;   /* a power of two, or 0 when no kernel fits; e * f + 1 */
    unsigned fills; /* slots filled so far */
    struct Slot {
        int q; /* the kernel it holds, or -1 */
        double S;
        const double *w; /* its weights, P doubles from weights + k * P */
    } slot[kCacheSlots];
    double weights[kCacheDoubles];
};

/* Pixel (j, i) under the e-by-f kernel w, every tap tested against the image. */
static double BorderPixel(const double *A, int m, int n, const double *w, int e, int f, int j, int i)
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

/* Pixel (j, i) of the image under the kernel that I names for it. */
static double BorderPixelOf(const double *A, int m, int n, const double *bank, int e, int f,
                            const double *I, int j, int i)
{
    return BorderPixel(A, m, n, bank + (int)(I[j + m * i] - 1.0) * e * f, e, f, j, i);
}

/* An empty cache for e-by-f kernels: as many slots as fit, a power of two. */
static void InitCache(KernelCache *c, int e, int f)
{
    const long long P = (long long)e * f + 1;
    c->P = (int)(P <= kCacheDoubles ? P : 0);
    c->slots = 0;
    c->fills = 0;
    if (P <= kCacheDoubles)
        for (c->slots = kCacheSlots; c->slots * P > kCacheDoubles; c->slots /= 2) {}
    for (int k = 0; k < kCacheSlots; k++) {
        c->slot[k].q = -1; /* no kernel index is negative */
        c->slot[k].w = c->weights + (k < c->slots ? k * c->P : 0);
    }
}

/* Fill slot k of the cache with kernel q of the bank. */
static __attribute__((noinline)) void FillSlot(KernelCache *c, const double *bank, int q, int e,
                                               int f, int k)
{
    const double *w = bank + q * e * f;
    double *t = c->weights + k * c->P, S = 0.0;
    for (int kr = 0; kr < e; kr++) {
        for (int kc = 0; kc < f; kc++) {
            t[kc + f * kr] = w[kr + e * kc];
            S += w[kr + e * kc];
        }
    }
    t[e * f] = 0.0;
    c->slot[k].q = q;
    c->slot[k].S = S;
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
    enum { G = kDealtDoubles / L }; /* taps of a band */
    V g[U * (G + 1)];               /* tap t of the band, vector u, at g[U * t + u] */
    V acc[U], x = V{}, wt = V{};
    UNROLLED
    for (int u = 0; u < U; u++) acc[u] = V{}; /* +0 in every lane */
    const int C = f < G ? f : G;              /* columns of a band */
    const int rows = f < G ? G / f : 1;       /* rows of a band */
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
struct Smoothing {
    const double *A, *bank, *I;
    double *B;
    int m, e, f;
    KernelCache cache;
};

/* How the pixels of a block take their weights. */
enum BlockKind {
    kShared,  /* one kernel for all, from the cache */
    kCached,  /* a kernel each, from the cache */
    kFromBank /* a kernel each, from the bank: they do not fit the cache together */
};

/* The kind of the block of count pixels of column i from row j on; the
   weights and sums of their kernels to w and S, only w[0] and S[0] when
   they share one. */
static inline __attribute__((always_inline)) BlockKind BlockKernels(Smoothing *s, int i, int j,
                                                                    int count, const double **w,
                                                                    double *S)
{
    KernelCache *c = &s->cache;
    const double *v = s->I + j + s->m * i;
    const unsigned fills = c->fills;
    const int q0 = (int)(v[0] - 1.0);
    int differ = 0; /* tested without a branch, in vectors */
    for (int k = 1; k < count; k++) differ |= (int)(v[k] - 1.0) ^ q0;
    /* Kernel q from slot q & mask, filled first if it holds another. */
    const int mask = c->slots - 1;
    const KernelCache::Slot *slot = c->slot;
    for (int k = 0; k < (differ ? count : 1); k++) {
        const int q = (int)(v[k] - 1.0), at = q & mask;
        if (__builtin_expect(slot[at].q != q, 0)) FillSlot(c, s->bank, q, s->e, s->f, at);
        w[k] = slot[at].w;
        S[k] = slot[at].S;
    }
    if (!differ) return kShared;
    if (c->fills == fills) return kCached;
    /* A kernel of the block may have taken the slot of another one of it. */
    bool evicted = false;
    for (int k = 0; k < count; k++) {
        const int q = (int)(v[k] - 1.0);
        evicted |= slot[q & mask].q != q;
    }
    if (!evicted) return kCached;
    for (int k = 0; k < count; k++) w[k] = s->bank + (int)(v[k] - 1.0) * s->e * s->f;
    return kFromBank;
}

/* Rows from j on (at most count) of column i under the kernel of row j. */
static inline __attribute__((always_inline)) int RunLength(const Smoothing *s, int i, int j,
                                                           int count)
{
    const double *v = s->I + j + s->m * i;
    const int q = (int)(v[0] - 1.0);
    int k = 1;
    while (k < count && (int)(v[k] - 1.0) == q) k++;
    return k;
}

/* Whether rows j and j + count - 1 of column i are under one kernel: the
   cheap test before BlockKernels may find a block of one kernel there. */
static inline __attribute__((always_inline)) bool EndsShareKernel(const Smoothing *s, int i, int j,
                                                                  int count)
{
    const double *v = s->I + j + s->m * i;
    return (int)(v[0] - 1.0) == (int)(v[count - 1] - 1.0);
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

/* Interior rows j0 up to j1 of column i, whose tap (0, 0) for row j0 is at
   a0 and whose image columns lie ld apart there, L lanes a vector: blocks of
   kBlockVectors vectors, then single vectors, then single pixels.  Where a
   run of one kernel ends inside a block (a vector or more into it), or the
   rows end, the block of one kernel that ends there is taken instead, if
   there is one: it does some pixels again (to the same bits) but spares the
   slower mixed paths.  Such a block may start above j0: there it reads the
   image itself, not the copy. */
template <typename V, int L>
static inline __attribute__((always_inline)) void InteriorRows(Smoothing *s, const double *a0,
                                                               int ld, int i, int j0, int j1)
{
    enum { U = kBlockVectors, UM = kMixedVectors };
    const int e = s->e, f = s->f, hr = (e - 1) / 2;
    double *b = s->B + s->m * i;
    const double *w[U * L];
    double S[U * L];
    int j = j0;
    for (; j + U * L <= j1; j += U * L) {
        const double *a = a0 + (j - j0);
        BlockKind kind = BlockKernels(s, i, j, U * L, w, S);
        if (kind == kShared) {
            SameBlock<V, L, U>(a, ld, w[0], e, f, S[0], b + j);
            continue;
        }
        const int jb = EndsShareKernel(s, i, j, L) ? j + RunLength(s, i, j, U * L) - U * L : -1;
        if (jb >= hr && EndsShareKernel(s, i, jb, U * L)) {
            if (BlockKernels(s, i, jb, U * L, w, S) == kShared) {
                SameBlockAt<V, L, U>(s, a0, ld, i, j0, jb, w[0], S[0]);
                j = jb; /* the next block starts where the run ended */
                continue;
            }
            kind = BlockKernels(s, i, j, U * L, w, S); /* this block's weights again */
        }
        if (kind == kCached) {
            for (int k = 0; k < U * L; k += UM * L)
                MixedBlock<V, L, UM>(a + k, ld, w + k, e, f, S + k, b + j + k);
        } else {
            for (int k = 0; k < U * L; k += UM * L)
                MixedBlock<V, L, UM, true>(a + k, ld, w + k, e, f, S + k, b + j + k);
        }
    }
    if (j < j1 && j1 - U * L >= hr && EndsShareKernel(s, i, j1 - U * L, U * L) &&
        BlockKernels(s, i, j1 - U * L, U * L, w, S) == kShared) {
        SameBlockAt<V, L, U>(s, a0, ld, i, j0, j1 - U * L, w[0], S[0]);
        j = j1;
    }
    for (; j + L <= j1; j += L) {
        const double *a = a0 + (j - j0);
        const BlockKind kind = BlockKernels(s, i, j, L, w, S);
        if (kind == kShared) SameBlock<V, L, 1>(a, ld, w[0], e, f, S[0], b + j);
        else if (kind == kCached) MixedBlock<V, L, 1>(a, ld, w, e, f, S, b + j);
        else MixedBlock<V, L, 1, true>(a, ld, w, e, f, S, b + j);
    }
    for (; j < j1; j++) {
        BlockKernels(s, i, j, 1, w, S);
        b[j] = InteriorPixel(a0 + (j - j0), ld, w[0], e, f, S[0]);
    }
}

/* InteriorRows with 128-bit vectors of 2 lanes. */
static void InteriorRows2(Smoothing *s, const double *a0, int ld, int i, int j0, int j1)
{
    InteriorRows<V2, 2>(s, a0, ld, i, j0, j1);
}

/* InteriorRows with 256-bit vectors of 4 lanes. */
AVX2_CODE static void InteriorRows4(Smoothing *s, const double *a0, int ld, int i, int j0, int j1)
{
    InteriorRows<V4, 4>(s, a0, ld, i, j0, j1);
}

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

/* Lanes of the widest vector path this machine runs: 4 where the processor
   has AVX2 and the operating system keeps its 256-bit registers, else 2.
   (512-bit vectors measured no faster here: the loads that straddle cache
   lines and the lower clock of heavy 512-bit code ate their gain.) */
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
    if ((xcr0 & 6) != 6) return 2; /* the state of the SSE and the AVX registers */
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
    if (m == 0 || n == 0) return;
    const int hr = (e - 1) / 2, hc = (f - 1) / 2;
    Smoothing s;
    s.A = A, s.bank = bank, s.I = I, s.B = B, s.m = m, s.e = e, s.f = f;
    InitCache(&s.cache, e, f);

    /* The pixels with every tap inside, if there are any and their kernels
       fit the cache; every other one is a border pixel. */
    const bool interior = m >= e && n >= f && s.cache.slots > 0;
    for (int i = 0; i < n; i++) {
        const bool inner = interior && i >= hc && i < n - hc;
        const int j0 = inner ? hr : m, j1 = inner ? m - hr : m;
        for (int j = 0; j < j0; j++) B[j + m * i] = BorderPixelOf(A, m, n, bank, e, f, I, j, i);
        for (int j = j1; j < m; j++) B[j + m * i] = BorderPixelOf(A, m, n, bank, e, f, I, j, i);
    }
    if (!interior) return;

    /* Tiles of T columns by H rows, H whole blocks, read from a copy of D
       doubles a column when the kernel is wide: in the image the columns
       that a pixel reads may all fall in the same sets of a cache of 8 ways,
       with those of I and B.  Narrow kernels, and kernels too large for a
       tile of one block, read the image itself. */
    alignas(64) double window[kWindowDoubles];
    const int T = kTileColumns, block = kBlockVectors * lanes;
    const int D = kWindowDoubles / (T + f - 1) / 8 * 8;
    int H = D - (e - 1);
    H = H / block * block;
    const bool copy = f > kNarrowColumns && H >= block;
    for (int i0 = hc; i0 < n - hc; i0 += T) {
        const int i1 = n - hc - i0 < T ? n - hc : i0 + T;
        for (int j0 = hr; j0 < m - hr; j0 += copy ? H : m) {
            const int j1 = !copy || m - hr - j0 < H ? m - hr : j0 + H;
            if (copy) CopyWindow(window, D, &s, j0 - hr, j1 - j0 + e - 1, i0 - hc, i1 - i0 + f - 1);
            for (int i = i0; i < i1; i++) {
                /* Tap (0, 0) of pixel (j0, i), and how far apart its columns lie. */
                const double *a0 = copy ? window + D * (i - i0) : A + (j0 - hr) + m * (i - hc);
                const int ld = copy ? D : m;
                if (lanes == 4) InteriorRows4(&s, a0, ld, i, j0, j1);
                else InteriorRows2(&s, a0, ld, i, j0, j1);
            }
        }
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
    if (k < count) { /* the odd value last, in both lanes */
        d = V2{v[k], v[k]} - one;
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
        finite += d - d;
    }
    return (finite[0] == 0.0) & (finite[1] == 0.0) & (lo[0] > -1.0) & (lo[1] > -1.0) & (hi[0] < K) &
           (hi[1] < K);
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

    if (!NamesKernels(idx, (int)m * (int)n, (int)K))
        mexErrMsgTxt("Every value of I must name a kernel of the bank.");

    /* B takes A's two dimensions: an image or index map of more would be
       smoothed as one m-by-n image across its pages. */
    if (!IsTwoDimensional(A)) mexErrMsgTxt("A must be a 2-D image.");
    if (!IsTwoDimensional(I)) mexErrMsgTxt("I must be a 2-D array.");

    plhs[0] = mxCreateDoubleMatrix(m, n, mxREAL);
    double *B = mxGetPr(plhs[0]);
    AskForHugePages(B, (size_t)m * (size_t)n);
    SmoothWithKernels(a, (int)m, (int)n, w, (int)e, (int)f, idx, B);
}
