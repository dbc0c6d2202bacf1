// The smoothing core on plain blocks of doubles, without the host: larger
// images and kernels than the host tests use, against the plain reference,
// and the index test that guards the core's kernel lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define HAVE_GUARD_PAGE 1
#endif

#include "kernel_bank_smooth.hpp"
#include "kernel_bank_smooth_reference.hpp"
#include "plain_host.hpp"

namespace {

bool same_bits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Equal bit patterns, except that every NaN matches every other: which of two
// NaN operands a sum passes on (and so the sign and payload of the result)
// follows the operand order the compiler picks, in the reference as well.
bool same_values(const std::vector<double> &a, const std::vector<double> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); k++) {
        if (std::isnan(a[k]) && std::isnan(b[k])) continue;
        if (std::memcmp(&a[k], &b[k], sizeof(double)) != 0) return false;
    }
    return true;
}

TEST(SmoothWithKernels, MatchesTheReferenceBitForBit)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int t = 0; t < 40; t++) {
        const int m = uniform(1, 70), n = uniform(1, 70);
        const int e = 2 * uniform(0, 7) + 1, f = 2 * uniform(0, 7) + 1, K = uniform(1, 6);
        std::vector<double> A((size_t)(m * n)), w((size_t)(e * f * K)), I((size_t)(m * n));
        for (double &x : A) x = normal(rng) * 1e3;
        for (double &x : w) x = uniform(0, 4) == 0 ? 0.0 : normal(rng);
        for (double &x : I) x = 1.0 + std::uniform_real_distribution<double>(0.0, K)(rng);
        // The output starts as garbage: every element must be written.
        std::vector<double> B((size_t)(m * n), std::numeric_limits<double>::quiet_NaN());
        SmoothWithKernels(A.data(), m, n, w.data(), e, f, I.data(), -1, B.data());
        EXPECT_TRUE(same_bits(B, smoothing_reference(A.data(), m, n, w.data(), e, f, I.data())))
            << "case " << t << ": " << m << "x" << n << " under " << e << "x" << f << "x" << K;
    }
}

// A copy of values whose last one ends where an unmapped page starts, where
// the system maps pages (elsewhere a plain copy): a read of the value after
// the last faults, which a plain vector would hand out unseen.
class GuardedCopy {
  public:
    explicit GuardedCopy(const std::vector<double> &v)
    {
#if defined(HAVE_GUARD_PAGE)
        const size_t bytes = v.size() * sizeof(double);
        const size_t page = (size_t)sysconf(_SC_PAGESIZE);
        span_ = (bytes + page - 1) / page * page + page;
        void *base =
            mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED || mprotect((char *)base + span_ - page, page, PROT_NONE) != 0) {
            ADD_FAILURE() << "no guard page";
            if (base != MAP_FAILED) munmap(base, span_);
            span_ = 0;
            plain_ = v;
            data_ = plain_.data();
            return;
        }
        base_ = base;
        data_ = (double *)((char *)base + span_ - page - bytes);
        if (bytes) std::memcpy(data_, v.data(), bytes);
#else
        plain_ = v;
        data_ = plain_.data();
#endif
    }
    ~GuardedCopy()
    {
#if defined(HAVE_GUARD_PAGE)
        if (base_) munmap(base_, span_);
#endif
    }
    GuardedCopy(const GuardedCopy &) = delete;
    GuardedCopy &operator=(const GuardedCopy &) = delete;
    const double *data() const { return data_; }

  private:
    void *base_ = nullptr;
    size_t span_ = 0;
    std::vector<double> plain_;
    double *data_ = nullptr;
};

// One image, bank and map for the vector paths, drawn to reach every part of
// them: rows around and past the vector and block widths, kernels larger
// than the image, maps of long runs of one kernel down the columns and maps
// drawn per pixel, and unusual values in the image and in the weights.
struct PathCase {
    int m, n, e, f, K;
    bool regions;   // long runs of one kernel, else a kernel drawn per pixel
    bool unusual;   // NaN, infinities, zeros of both signs among A and the weights
    std::vector<double> A, w, I;
};

PathCase draw_case(std::mt19937 &rng, int m, int n, int e, int f, bool regions, bool unusual,
                   int K = 5, int longest_run = 41, int lowest = 0, int highest = -1)
{
    // Every bank holds the five kernels described below.
    if (K < 5) ADD_FAILURE() << "draw_case needs K >= 5, not " << K;
    K = K < 5 ? 5 : K;
    std::normal_distribution<double> normal(0.0, 1.0);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const double inf = std::numeric_limits<double>::infinity();
    const double odd[] = {std::numeric_limits<double>::quiet_NaN(), inf, -inf, -0.0, 0.0, 1e-310};
    PathCase c{m, n, e, f, K, regions, unusual, {}, {}, {}};
    c.A.resize((size_t)(m * n));
    for (double &x : c.A) {
        x = normal(rng) * 100.0;
        if (unusual && uniform(0, 30) == 0) x = odd[uniform(0, 5)];
    }
    // Kernel 0 drawn; 1 of small integers whose whole sum is exactly zero
    // (interior pixels divide by zero: +-Inf, or NaN where the sum is zero
    // too); 2 all zeros; 3 drawn with unusual weights when asked; 4 all -0;
    // any further ones drawn.
    const int ef = e * f;
    c.w.resize((size_t)(ef * c.K));
    for (size_t t = (size_t)(5 * ef); t < c.w.size(); t++) c.w[t] = normal(rng);
    for (int t = 0; t < ef; t++) {
        c.w[(size_t)t] = uniform(0, 4) == 0 ? 0.0 : normal(rng);
        c.w[(size_t)(ef + t)] = (double)uniform(-3, 3);
        c.w[(size_t)(2 * ef + t)] = 0.0;
        c.w[(size_t)(3 * ef + t)] = unusual && uniform(0, 6) == 0 ? odd[uniform(0, 5)] : normal(rng);
        c.w[(size_t)(4 * ef + t)] = -0.0;
    }
    double sum = 0.0;
    for (int t = 0; t < ef; t++) sum += t == ef / 2 ? 0.0 : c.w[(size_t)(ef + t)];
    c.w[(size_t)(ef + ef / 2)] = -sum;
    // Kernel numbers anywhere in [q + 1, q + 2), q from lowest to highest
    // (every kernel unless asked): the truncation decides.
    if (highest < 0) highest = c.K - 1;
    c.I.resize((size_t)(m * n));
    int q = 0, left = 0;
    for (double &x : c.I) {
        if (!regions || left-- == 0) {
            q = uniform(lowest, highest);
            left = uniform(0, longest_run - 1);
        }
        x = q + 1 + (uniform(0, 1) ? 0.0 : std::uniform_real_distribution<double>(0.0, 0.999)(rng));
    }
    return c;
}

std::string describe(const PathCase &c, int path)
{
    return std::to_string(c.m) + "x" + std::to_string(c.n) + " under " + std::to_string(c.e) + "x" +
           std::to_string(c.f) + (c.regions ? ", runs" : ", per pixel") +
           (c.unusual ? ", unusual values" : "") + ", " + PathName(path);
}

// The widest vector this processor runs, as the compiler's own runtime
// finds it (the instructions, and the operating system keeping their
// registers): 8 lanes with AVX-512F in a 64-bit program, 4 with AVX2, else 2.
// The portable build's primitives run 8 lanes on any processor.
int processor_lanes()
{
#if defined(PORTABLE_VECTORS)
    return 8;
#elif defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2")) return 8;
#endif
    return __builtin_cpu_supports("avx2") ? 4 : 2;
#else
    return 2;
#endif
}

// The interior paths of the core, as SmoothWithPath takes them: SSE2 (NEON
// on Arm); AVX2 with the weights of blocks of several kernels dealt out;
// AVX2 with them by permutes; AVX-512F.
enum { kSSE2, kAVX2, kAVX2Table, kAVX512, kPaths };

// The lanes of each path.
const int kPathLanes[kPaths] = {2, 4, 4, 8};

// Every path this machine runs, as its processor says (not the core): both
// AVX2 paths where it has AVX2, the AVX-512F one too where it has that, in
// a 64-bit program.
std::vector<int> machine_paths()
{
    std::vector<int> paths;
    for (int path = 0; path < kPaths; path++)
        if (kPathLanes[path] <= processor_lanes()) paths.push_back(path);
    return paths;
}

// The paths that this machine does not run, said once by each test that
// would have run them.
void say_paths_not_run()
{
    if (processor_lanes() < 4) std::printf("no AVX2 here: the 4-lane paths were not run\n");
#if defined(__x86_64__)
    if (processor_lanes() < 8) std::printf("no AVX-512F here: the 8-lane path was not run\n");
#endif
}

// Whether the reference's result for c comes out of every path, the image
// and the map each ending at a guard page: no path reads past either.
void expect_every_path(const PathCase &c)
{
    const std::vector<double> want =
        smoothing_reference(c.A.data(), c.m, c.n, c.w.data(), c.e, c.f, c.I.data());
    const GuardedCopy A(c.A), I(c.I);
    for (int path : machine_paths()) {
        std::vector<double> B((size_t)(c.m * c.n), 12345.0);
        ASSERT_TRUE(SmoothWithPath(A.data(), c.m, c.n, c.w.data(), c.e, c.f, I.data(), B.data(), path))
            << PathName(path) << " does not run here";
        EXPECT_TRUE(same_values(B, want)) << describe(c, path);
    }
}

TEST(SmoothWithPath, EveryPathMatchesTheReferenceBitForBit)
{
    std::mt19937 rng(11);
    const int rows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 40, 47, 64, 71};
    const int cols[] = {1, 2, 5, 8, 13};
    const int sizes[][2] = {{1, 1}, {3, 3}, {5, 5}, {1, 7}, {7, 1}, {3, 9}, {9, 9}, {11, 11}};
    for (int m : rows)
        for (int n : cols)
            for (const auto &k : sizes)
                for (int kind = 0; kind < 4; kind++)
                    expect_every_path(draw_case(rng, m, n, k[0], k[1], kind & 1, kind & 2));
    say_paths_not_run();
}

TEST(SmoothWithPath, TilesWideKernelsAndFullCachesMatchTheReference)
{
    // Images of several tiles of rows and of columns under kernels wide
    // enough to be read from a copy; kernels wider than a band of dealt
    // weights; a kernel too large for the cache, whose pixels all take the
    // tested path; more kernels than the cache has slots, so that kernels
    // take each other's slot; and kernels of one tap, drawn from more tiles
    // of the table than a block's permutes span, whose interior is every
    // pixel: the last column's rows end with a vector of 8 dealt out at the
    // map's last value (32 + 8 rows).
    struct Shape {
        int m, n, e, f, K;
    };
    const Shape shapes[] = {{230, 37, 7, 7, 5},  {230, 37, 11, 11, 5}, {201, 30, 9, 13, 5},
                            {150, 20, 3, 3, 5},  {40, 140, 1, 131, 5}, {30, 80, 3, 67, 5},
                            {94, 94, 91, 91, 5}, {60, 40, 11, 11, 70}, {90, 12, 5, 5, 200},
                            {40, 9, 1, 1, 300}};
    std::mt19937 rng(17);
    for (const Shape &s : shapes)
        for (int kind = 0; kind < 4; kind++)
            expect_every_path(draw_case(rng, s.m, s.n, s.e, s.f, kind & 1, kind & 2, s.K));
}

// Kernels drawn per pixel from more kernels than the cache has slots, so that
// the kernels of a block take each other's slots and the block reads its
// weights from the bank itself: kernels of other heights than widths, whose
// taps lie e apart down a kernel's columns in the bank.
TEST(SmoothWithPath, NonSquareKernelsFromTheBankMatchTheReference)
{
    struct Shape {
        int m, n, e, f, K;
    };
    const Shape shapes[] = {{70, 12, 3, 5, 100}, {70, 12, 5, 3, 100}, {70, 12, 1, 7, 100},
                            {70, 12, 7, 1, 100}, {70, 12, 3, 9, 300}, {70, 12, 9, 3, 300}};
    std::mt19937 rng(29);
    for (const Shape &s : shapes)
        for (int unusual = 0; unusual < 2; unusual++)
            expect_every_path(draw_case(rng, s.m, s.n, s.e, s.f, false, unusual, s.K));
}

// Two calls in a row, at the same depth of the stack, with banks of one size
// but other weights: the second call knows none of the first call's kernels.
TEST(SmoothWithPath, EachCallStartsWithNoKernelKnown)
{
    std::mt19937 rng(31);
    for (int path : machine_paths()) {
        const PathCase first = draw_case(rng, 60, 9, 3, 5, false, false, 8);
        PathCase second = first;
        for (double &x : second.w) x = -2.0 * x + 1.0;
        const std::vector<double> want[2] =
            {smoothing_reference(first.A.data(), 60, 9, first.w.data(), 3, 5, first.I.data()),
             smoothing_reference(second.A.data(), 60, 9, second.w.data(), 3, 5, second.I.data())};
        std::vector<double> B[2] = {std::vector<double>(60 * 9), std::vector<double>(60 * 9)};
        SmoothWithPath(first.A.data(), 60, 9, first.w.data(), 3, 5, first.I.data(), B[0].data(),
                       path);
        SmoothWithPath(second.A.data(), 60, 9, second.w.data(), 3, 5, second.I.data(), B[1].data(),
                       path);
        EXPECT_TRUE(same_values(B[0], want[0])) << PathName(path) << ", first call";
        EXPECT_TRUE(same_values(B[1], want[1])) << PathName(path) << ", second call";
    }
}

// Tiles of a copied window as tall as it holds: kernels taller than wide and
// wider than tall (the window's rows follow the height, its columns the
// width), and a last tile of rows that fits only by the height's count.
TEST(SmoothWithPath, TallTilesOfNonSquareKernelsMatchTheReference)
{
    struct Shape {
        int m, n, e, f, K;
    };
    const Shape shapes[] = {{300, 20, 13, 7, 5}, {300, 20, 19, 7, 5}, {100, 40, 1, 31, 5},
                            {101, 40, 3, 31, 5}, {110, 40, 1, 29, 5}, {230, 37, 7, 7, 64}};
    std::mt19937 rng(37);
    for (const Shape &s : shapes)
        for (int kind = 0; kind < 4; kind++)
            expect_every_path(draw_case(rng, s.m, s.n, s.e, s.f, kind & 1, kind & 2, s.K));
}

// Runs of one kernel longer than a block, each followed by pixels of kernels
// drawn from more than the cache holds: a block where a run ends reads its
// weights from the bank, and the block of one kernel that ends the run is
// taken from the cache.
TEST(SmoothWithPath, RunsEndingInBlocksFromTheBankMatchTheReference)
{
    struct Shape {
        int m, n, e, f;
    };
    const Shape shapes[] = {{300, 8, 5, 3}, {300, 8, 3, 5}, {300, 8, 3, 3}, {300, 8, 1, 1}};
    std::mt19937 rng(41);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (const Shape &s : shapes) {
        PathCase c = draw_case(rng, s.m, s.n, s.e, s.f, false, false, 200);
        for (int i = 0; i < s.n; i++) {
            for (int j = 0; j < s.m;) {
                const int q = uniform(0, 199), run = uniform(35, 70);
                for (int k = 0; k < run && j < s.m; k++, j++) c.I[(size_t)(j + s.m * i)] = q + 1.5;
                for (int k = uniform(10, 30); k > 0 && j < s.m; k--, j++)
                    c.I[(size_t)(j + s.m * i)] = uniform(0, 199) + 1.0;
            }
        }
        expect_every_path(c);
    }
}

// A run of one kernel that ends one row into a block, whose next rows take
// two other kernels and whose fourth row the run's kernel again: the block
// of one kernel that ends the run is taken with that kernel's weights and
// sum, not those of the block's second row.
TEST(SmoothWithPath, ARunEndingOneRowIntoABlockKeepsItsOwnKernel)
{
    std::mt19937 rng(43);
    PathCase c = draw_case(rng, 130, 5, 3, 3, false, false, 5);
    for (int i = 0; i < c.n; i++) {
        double *v = c.I.data() + (size_t)(c.m * i);
        for (int j = 0; j < c.m; j++) v[j] = 1.0 + (j % 5);   // kernels 0 .. 4 in turn
        for (int j = 34; j <= 65; j++) v[j] = 1.0;            // the run, to row 65
        v[66] = 2.0;
        v[67] = 3.0;
        v[68] = 1.0;
    }
    expect_every_path(c);
}

// A block of two kernels of one slot of the cache (5 by 5 kernels: 64 slots,
// kernel q in slot q mod 64), the one that ends in the slot last at every
// row but the first: the first row's kernel was pushed out by it, so that
// the block reads its weights from the bank.  The cache keeps its slots
// just before its copies of the weights, and some weight of a kernel known
// by then has the other kernel's number in its low 32 bits: a test of a
// slot that wandered past the last one, into those copies, would find the
// first row's kernel there and take the block from the cache.
TEST(SmoothWithPath, KernelsOfOneSlotInABlockAreReadFromTheBank)
{
    struct SlotCase {
        const char *what;
        int K;
        int before;   // the kernel of the first 32 interior rows of each column
        int first;    // then one row of this kernel
        int rest;     // and this one to the column's last interior row
        int at;       // the weight of the bank whose low word is first's number
    };
    const SlotCase cases[] = {
        // Slot 0's copy starts with tap (0, 0) of kernel 0.
        {"kernels 64 and 0 in slot 0", 65, 0, 64, 0, 0},
        // Tap (1, 2) of kernel 7, in slot 7, is the 190th double of the
        // copies: where a slot 127 would hold its kernel number.
        {"kernels 127 and 63 in slot 63, kernel 7 known", 128, 7, 127, 63, 7 * 25 + 1 + 5 * 2},
    };
    std::mt19937 rng(53);
    for (const SlotCase &t : cases) {
        SCOPED_TRACE(t.what);
        PathCase c = draw_case(rng, 68, 6, 5, 5, false, false, t.K);
        uint64_t bits;
        std::memcpy(&bits, &c.w[(size_t)t.at], sizeof bits);
        bits = (bits & ~(uint64_t)0xFFFFFFFF) | (uint64_t)t.first;
        std::memcpy(&c.w[(size_t)t.at], &bits, sizeof bits);
        // Interior rows from row 2 on: 32 of before, one of first, the rest.
        for (int i = 0; i < c.n; i++) {
            for (int j = 0; j < c.m; j++) {
                int q = t.rest;
                if (j < 2 + 32) q = t.before;
                if (j == 2 + 32) q = t.first;
                c.I[(size_t)(j + c.m * i)] = q + 1.5;
            }
        }
        expect_every_path(c);
    }
}

TEST(SmoothWithPath, LongRunsOfOneKernelMatchTheReference)
{
    // Runs of one kernel longer than a block, ending anywhere in a block, in
    // a tile of the copy or at the rows' end: the block that ends with a run
    // is taken then, from the copy or from the image above it.
    struct Shape {
        int m, n, e, f;
    };
    const Shape shapes[] = {{300, 12, 5, 5}, {300, 12, 11, 11}, {260, 20, 7, 7},
                            {131, 9, 3, 3},  {400, 14, 9, 13},  {75, 10, 1, 1}};
    std::mt19937 rng(23);
    for (const Shape &s : shapes)
        for (int longest : {33, 70, 300})
            for (int unusual = 0; unusual < 2; unusual++)
                expect_every_path(draw_case(rng, s.m, s.n, s.e, s.f, true, unusual, 5, longest));
}

// The permute paths take the weights of a block of pixels under several kernels
// from a tap-major table of kernels in tiles of 16: the 8-lane one where the
// block's kernels lie in at most 4 neighbouring tiles of those that fit (10 of
// 5 by 5, 5 of 15 by 3 and of 3 by 15, 2 of 11 by 11, 1 of 15 by 15 and of 15
// by 17, none of 17 by 17, never more than 16), the 4-lane one where they lie
// in one quarter of a tile (4 kernels), else dealt out
// as the 4-lane path deals them.  Each case draws its kernels from lowest to
// highest, so that its blocks span the tiles it names; each runs at several
// image heights, so that the rows end after whole blocks (or pairs of them),
// after a vector of 8 or of 4 pixels, or one pixel at a time; and by every
// path.
TEST(SmoothWithPath, BlocksOfSeveralKernelsMatchTheReferenceWhateverTilesTheySpan)
{
    enum Map { kPerPixel, kRuns, kSquares, kHeadThenOne, kOneThenHead, kOneButFirstOfVectors };
    struct TableCase {
        const char *what;
        int n, e, f, K, lowest, highest;
        Map map;
    };
    const TableCase cases[] = {
        {"one tile", 12, 5, 5, 16, 0, 15, kPerPixel},
        {"one tile, 3 by 9", 14, 3, 9, 16, 0, 15, kPerPixel},
        {"one tile, 9 by 3", 8, 9, 3, 16, 0, 15, kPerPixel},
        {"fewer kernels than lanes", 9, 5, 5, 5, 0, 2, kPerPixel},
        {"two quarters of a tile", 9, 5, 5, 16, 4, 11, kPerPixel},
        {"three quarters of a tile", 9, 5, 5, 16, 0, 11, kPerPixel},
        {"a tile's last kernel and the next one's first", 9, 5, 5, 17, 15, 16, kPerPixel},
        {"two tiles", 9, 5, 5, 32, 0, 31, kPerPixel},
        {"two tiles of 3 by 5", 9, 3, 5, 32, 0, 31, kPerPixel},
        {"quarters of two tiles of 5 by 3", 9, 5, 3, 24, 13, 18, kPerPixel},
        {"three tiles", 9, 5, 5, 48, 0, 47, kPerPixel},
        {"four tiles, the most a block spans", 9, 3, 3, 64, 0, 63, kPerPixel},
        {"five tiles, dealt out", 9, 3, 3, 80, 0, 79, kPerPixel},
        {"the last tile of 5 by 5 that fits", 9, 5, 5, 170, 144, 159, kPerPixel},
        {"past the last tile of 5 by 5 that fits", 9, 5, 5, 170, 152, 167, kPerPixel},
        {"the last three tiles of 5 by 5 that fit", 9, 5, 5, 160, 112, 159, kPerPixel},
        {"both tiles of 11 by 11 that fit", 14, 11, 11, 32, 0, 31, kPerPixel},
        {"a kernel past the tiles of 11 by 11 that fit", 14, 11, 11, 33, 0, 32, kPerPixel},
        {"quarters past the tiles of 11 by 11 that fit", 14, 11, 11, 33, 28, 32, kPerPixel},
        {"the 16th tile, the table's last", 6, 3, 3, 300, 240, 255, kPerPixel},
        {"past the 16th tile", 6, 3, 3, 300, 250, 265, kPerPixel},
        // Kernels taller than wide, and wider than tall, of 45 taps: 5 tiles
        // fit, where a table sized for 3 by 3 or 15 by 15 would take more
        // or fewer.
        {"past the tiles of 15 by 3 that fit", 9, 15, 3, 100, 80, 99, kPerPixel},
        {"past the tiles of 3 by 15 that fit", 20, 3, 15, 100, 80, 99, kPerPixel},
        {"15 by 15, one tile fits", 20, 15, 15, 16, 0, 15, kPerPixel},
        {"15 by 17, one tile of 255 taps fits", 22, 15, 17, 16, 0, 15, kPerPixel},
        {"17 by 17, no tile fits", 22, 17, 17, 16, 0, 15, kPerPixel},
        {"more kernels than the cache has slots", 8, 5, 5, 100, 0, 99, kPerPixel},
        {"runs", 10, 5, 5, 16, 0, 15, kRuns},
        {"runs of 11 by 11, two tiles", 14, 11, 11, 40, 0, 31, kRuns},
        {"squares", 40, 5, 5, 16, 0, 15, kSquares},
        {"squares of 11 by 11", 30, 11, 11, 16, 0, 15, kSquares},
        // Blocks whose first 4 pixels lie in the fifth quarter (one 4-lane
        // vector of kernels 16 to 19) and whose other pixels all take kernel
        // 1 (1 << 2 is that quarter's number, 1 >> 2 the first's).
        {"a vector of the fifth quarter, then kernel 1 to the block's end", 9, 5, 5, 20, 16, 19,
         kHeadThenOne},
        // The other way round: the first 4 pixels take kernel 1, the others
        // lie in the fifth quarter.
        {"kernel 1 for a vector, then the fifth quarter to the block's end", 9, 5, 5, 20, 16, 19,
         kOneThenHead},
        // Two quarters of tile 12 of 3 by 3: the tiles whose kernels the
        // block needs are looked up, and only those, past the middle of the
        // table.
        {"two quarters of tile 12 of 3 by 3", 6, 3, 3, 200, 192, 199, kPerPixel},
        // Blocks of kernel 1 but for the first pixel of each 8-lane vector
        // after the block's first, which lies in the fifth quarter: a block
        // is of one kernel only if every lane of every vector is.
        {"kernel 1 but the first pixel of each later vector of 8", 9, 5, 5, 20, 16, 19,
         kOneButFirstOfVectors},
    };
    std::mt19937 rng(29);
    int drawn = 0;
    for (const TableCase &t : cases) {
        // Interior rows of 32 + 4, 32 + 8 + 4 + 3 and 64 + 8 + 1 under 5 rows.
        for (int m : {40, 51, 77}) {
            const bool unusual = drawn++ % 2 == 1;
            PathCase c = draw_case(rng, m + t.e - 5, t.n, t.e, t.f, t.map == kRuns, unusual, t.K,
                                   41, t.lowest, t.highest);
            if (t.map == kSquares) {
                // Squares of 21 by 21 pixels, a kernel each: runs that end
                // anywhere in a block, and blocks of one kernel between.
                std::uniform_int_distribution<int> kernel(t.lowest, t.highest);
                std::vector<int> square((size_t)((c.m / 21 + 1) * (c.n / 21 + 1)));
                for (int &q : square) q = kernel(rng);
                for (int i = 0; i < c.n; i++)
                    for (int j = 0; j < c.m; j++)
                        c.I[(size_t)(j + c.m * i)] =
                            square[(size_t)(j / 21 + (c.m / 21 + 1) * (i / 21))] + 1.5;
            }
            if (t.map == kHeadThenOne) {
                // Blocks of 32 interior rows from row (e - 1) / 2 on.
                for (int i = 0; i < c.n; i++)
                    for (int j = (t.e - 1) / 2, k = 0; j < c.m; j++, k = (k + 1) % 32)
                        if (k >= 4) c.I[(size_t)(j + c.m * i)] = 1 + 1.25;
            }
            if (t.map == kOneThenHead) {
                for (int i = 0; i < c.n; i++)
                    for (int j = (t.e - 1) / 2, k = 0; j < c.m; j++, k = (k + 1) % 32)
                        if (k < 4) c.I[(size_t)(j + c.m * i)] = 1 + 1.25;
            }
            if (t.map == kOneButFirstOfVectors) {
                for (int i = 0; i < c.n; i++)
                    for (int j = (t.e - 1) / 2, k = 0; j < c.m; j++, k = (k + 1) % 32)
                        if (k % 8 != 0 || k == 0) c.I[(size_t)(j + c.m * i)] = 1 + 1.25;
            }
            SCOPED_TRACE(t.what);
            expect_every_path(c);
        }
    }
    say_paths_not_run();
}

// Kernel 2^28 of a bank of 1 by 1 kernels lies in tile 2^24 of the table,
// far past its last, though 16 times its number wraps to 0 in a 32-bit lane:
// a block that holds it among kernels of tile 0 (first in a vector, or in
// the block's second vector) is dealt out, that pixel under kernel 2^28's
// weight, not under kernel 0's zero.  The bank, 2 GiB, is mapped and only
// the pages of its kernels are touched.
TEST(SmoothWithPath, KernelsFarPastTheTableAreDealtOutAmongKernelsOfTileZero)
{
#if defined(__linux__) && UINTPTR_MAX > 0xFFFFFFFFu
    const size_t far = (size_t)1 << 28, bytes = (far + 1) * sizeof(double);
    void *mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) GTEST_SKIP() << "no room for a bank of 2^28 + 1 kernels";
    double *bank = static_cast<double *>(mapped);
    bank[0] = 0.0;   // kernel 0: a zero sum, so NaN
    bank[1] = 3.0;
    bank[2] = -7.0;
    bank[far] = 2.0;
    // Columns of 72 rows (two blocks of 32, then a vector of 8).  Column 0:
    // kernels 0 to 2 in turn, but each block and the last vector start with
    // kernel 2^28, then 7 rows of kernel 0.  Column 1: kernels 0 and 1 in
    // turn, but each block's second vector is kernel 2^28, then 7 of 0, and
    // the rest of the block kernel 0.
    const int m = 72, n = 2;
    std::vector<double> A((size_t)(m * n)), I((size_t)(m * n));
    std::mt19937 rng(59);
    std::normal_distribution<double> normal(0.0, 100.0);
    for (double &x : A) x = normal(rng);
    for (int j = 0; j < m; j++) {
        const int k = j % 32;
        double q0 = j % 3, q1 = j % 2;
        if (k < 8) q0 = k == 0 ? (double)far : 0.0;
        if (j < 64 && k >= 8) q1 = k == 8 ? (double)far : 0.0;
        I[(size_t)j] = q0 + 1.5;
        I[(size_t)(j + m)] = q1 + 1.5;
    }
    const std::vector<double> want = smoothing_reference(A.data(), m, n, bank, 1, 1, I.data());
    for (int path : machine_paths()) {
        std::vector<double> B((size_t)(m * n), 12345.0);
        SmoothWithPath(A.data(), m, n, bank, 1, 1, I.data(), B.data(), path);
        EXPECT_TRUE(same_values(B, want)) << PathName(path);
    }
    munmap(mapped, bytes);
#else
    GTEST_SKIP() << "a bank of 2 GiB, mapped, in 64-bit Linux programs only";
#endif
}

TEST(SmoothWithPath, ZeroWeightSumsInTheInteriorGiveTheQuotientsOfZero)
{
    // Kernel 1 of draw_case sums to exactly zero; kernels 2 and 4 are zeros:
    // each alone, and the three of them drawn per pixel (q 0).
    std::mt19937 rng(5);
    for (int path : machine_paths()) {
        for (int q : {1, 2, 4, 0}) {
            PathCase c = draw_case(rng, 40, 9, 3, 3, true, false);
            const int zero_sums[] = {1, 2, 4};
            for (double &x : c.I)
                x = 1 + (q ? q : zero_sums[std::uniform_int_distribution<int>(0, 2)(rng)]);
            std::vector<double> B((size_t)(c.m * c.n));
            SmoothWithPath(c.A.data(), c.m, c.n, c.w.data(), 3, 3, c.I.data(), B.data(), path);
            for (int i = 1; i < c.n - 1; i++) {
                for (int j = 1; j < c.m - 1; j++) {
                    const double b = B[(size_t)(j + c.m * i)];
                    if (q < 2) EXPECT_TRUE(std::isinf(b) || std::isnan(b)) << j << ", " << i;
                    else EXPECT_TRUE(std::isnan(b)) << j << ", " << i;
                }
            }
        }
    }
}

// The width SmoothWithKernels takes, which no output tells apart (every
// path gives the same bits), held to the processor's own report; and the
// paths the core runs, to the same.
TEST(VectorLanes, AreEightWithAVX512FAndFourWithAVX2)
{
    EXPECT_EQ(VectorLanes(), processor_lanes());
    for (int path = 0; path < kPaths; path++)
        EXPECT_EQ(PathRuns(path), kPathLanes[path] <= processor_lanes()) << PathName(path);
    EXPECT_EQ(Paths(), kPaths);
    EXPECT_FALSE(PathRuns(kPaths));
    // Each path's name, as the tests and the benchmark show it, starts with
    // its lanes, and no two are the same.
    for (int path = 0; path < kPaths; path++) {
        const std::string name = PathName(path);
        EXPECT_EQ(name.rfind(std::to_string(kPathLanes[path]) + " lanes, ", 0), 0u) << name;
        for (int other = 0; other < path; other++) EXPECT_NE(name, PathName(other));
    }
    EXPECT_STREQ(PathName(kPaths), "no such path");
    // A path the machine does not run is refused, with nothing written.
    const double A = 3.0, w = 2.0, I = 1.0;
    for (int path = 0; path <= kPaths; path++) {
        double B = 5.0;
        EXPECT_EQ(SmoothWithPath(&A, 1, 1, &w, 1, 1, &I, &B, path), PathRuns(path))
            << PathName(path);
        EXPECT_EQ(B, PathRuns(path) ? 3.0 : 5.0) << PathName(path);
    }
}

// The path a call takes on a machine of each width: the widest that its
// lanes hold, but the 4-lane one that deals weights out where the others
// would be slower:
// kernels of which the table holds no tile of 16 (more than 256 taps); with
// AVX2 alone, banks of more than 4 kernels, or of a count not known.  The
// 4-lane paths are the x86 files' only, the 8-lane one the 64-bit x86
// files'; this machine takes its own.
TEST(PathOfWidth, IsTheFastestPathOfTheMachinesWidth)
{
    struct Case {
        int K, e, f;
        int avx512, avx2;   // the path with AVX-512F, and with AVX2 alone
    } cases[] = {
        {16, 5, 5, kAVX512, kAVX2},  {4, 5, 5, kAVX512, kAVX2Table},
        {5, 5, 5, kAVX512, kAVX2},   {1, 3, 3, kAVX512, kAVX2Table},
        {9, 3, 3, kAVX512, kAVX2},   {-1, 5, 5, kAVX512, kAVX2},
        {0, 5, 5, kAVX512, kAVX2},   {4, 15, 17, kAVX512, kAVX2Table},
        {4, 17, 17, kAVX2, kAVX2},   {4, 1, 257, kAVX2, kAVX2},
        {100, 1, 1, kAVX512, kAVX2}, {4, 255, 1, kAVX512, kAVX2Table},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.K) + " kernels of " + std::to_string(c.e) + "x" +
                     std::to_string(c.f));
        // A width between two paths' takes the wider of them only once it
        // holds all of its lanes: 3 lanes run no 4-lane path, 7 no 8-lane one.
        for (int lanes : {2, 3}) EXPECT_EQ(PathOfWidth(lanes, c.K, c.e, c.f), kSSE2) << lanes;
#if defined(__i386__) || defined(__x86_64__) || defined(PORTABLE_VECTORS)
        for (int lanes : {4, 5, 7}) EXPECT_EQ(PathOfWidth(lanes, c.K, c.e, c.f), c.avx2) << lanes;
#endif
#if defined(__x86_64__) || defined(PORTABLE_VECTORS)
        EXPECT_EQ(PathOfWidth(8, c.K, c.e, c.f), c.avx512);
#endif
        EXPECT_EQ(PathFor(c.K, c.e, c.f), PathOfWidth(processor_lanes(), c.K, c.e, c.f));
    }
}

TEST(SmoothWithKernels, AnEmptyImageReadsNothing)
{
    double B = 5.0;
    SmoothWithKernels(nullptr, 0, 3, nullptr, 3, 3, nullptr, -1, &B);
    SmoothWithKernels(nullptr, 4, 0, nullptr, 1, 1, nullptr, -1, &B);
    EXPECT_EQ(B, 5.0);
}

// The gateway's core: the smoothing where every value of I names one of K
// kernels, which it tests a group of 8 columns at a time before the group's
// pixels read them; else false.  A bad value in any group, and in its
// border rows or its interior, stops it (the bank is exactly K kernels, so
// that a read for a bad value would leave it, which ASan reports).
TEST(SmoothWithKernels, SmoothsWhereEveryValueNamesAKernelAndElseSaysSo)
{
    std::mt19937 rng(31);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto &shape : {std::vector<int>{37, 21, 5, 5}, std::vector<int>{70, 18, 11, 9},
                              std::vector<int>{9, 40, 3, 3}, std::vector<int>{4, 3, 7, 7}}) {
        const int m = shape[0], n = shape[1], e = shape[2], f = shape[3], K = 6;
        for (int regions = 0; regions < 2; regions++) {
            PathCase c = draw_case(rng, m, n, e, f, regions, false, K);
            const std::vector<double> want =
                smoothing_reference(c.A.data(), m, n, c.w.data(), e, f, c.I.data());
            std::vector<double> B((size_t)(m * n), 12345.0);
            EXPECT_TRUE(SmoothWithKernels(c.A.data(), m, n, c.w.data(), e, f, c.I.data(), K,
                                          B.data()));
            EXPECT_TRUE(same_values(B, want)) << describe(c, PathFor(K, e, f));
            const int at[][2] = {{0, 0},     {m - 1, 0},     {m / 2, n / 2},
                                 {0, 7},     {m - 1, 7},     {m / 2, 8},
                                 {0, n - 1}, {m - 1, n - 1}, {(e - 1) / 2, (f - 1) / 2}};
            for (const auto &p : at) {
                if (p[0] >= m || p[1] >= n) continue;
                for (double bad : {nan, 0.0, K + 1.0, -1e300}) {
                    std::vector<double> map = c.I;
                    map[(size_t)(p[0] + m * p[1])] = bad;
                    EXPECT_FALSE(SmoothWithKernels(c.A.data(), m, n, c.w.data(), e, f, map.data(),
                                                   K, B.data()))
                        << bad << " at (" << p[0] << ", " << p[1] << ") of "
                        << describe(c, PathFor(K, e, f));
                }
            }
            // A bank of one kernel, under a map that names others too.
            ASSERT_GE(*std::max_element(c.I.begin(), c.I.end()), 2.0);
            EXPECT_FALSE(SmoothWithKernels(c.A.data(), m, n, c.w.data(), e, f, c.I.data(), 1,
                                           B.data()));
        }
    }
    double B = 5.0;
    EXPECT_TRUE(SmoothWithKernels(nullptr, 0, 3, nullptr, 3, 3, nullptr, 0, &B));
    EXPECT_EQ(B, 5.0);
}

// The widths of the check of I that this machine runs: 2 lanes, and 4 where
// it has them.
std::vector<int> CheckLanes()
{
    std::vector<int> lanes = {2};
    if (VectorLanes() >= 4) lanes.push_back(4);
    return lanes;
}

TEST(NamesKernels, AcceptsExactlyTheValuesThatTruncateIntoTheBank)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        int K;
        bool named;
    } cases[] = {
        {1, 1, true},
        {0.5, 1, true},
        {std::nextafter(2.0, 0.0), 1, true},
        {2, 1, false},
        {2.5, 2, true},
        {3, 2, false},
        {0, 2, false},
        {std::nextafter(0.0, 1.0), 2, false},
        {std::ldexp(1.0, -54), 2, false}, /* v - 1 rounds to -1 */
        {std::nextafter(std::ldexp(1.0, -54), 1.0), 2, true},
        {0.5, 0, false},
        {1, 0, false},
        {nan, 3, false},
        {inf, 3, false},
        {-inf, 3, false},
        {2147483647.5, 2147483647, true},
        {2147483648.0, 2147483647, false},
    };
    for (int lanes : CheckLanes()) {
        for (const Case &c : cases) {
            EXPECT_EQ(NamesKernels(&c.v, 1, c.K, lanes), c.named) << c.v << " of " << c.K;
            // The first value that names none decides, wherever it is.
            const double map[3] = {1, c.v, 1};
            EXPECT_EQ(NamesKernels(map, 3, c.K, lanes), c.named && c.K > 0)
                << c.v << " of " << c.K << ", " << lanes << " lanes";
        }
        EXPECT_TRUE(NamesKernels(nullptr, 0, 0, lanes));
    }
}

// The map is tested in blocks of values, each in runs of vectors side by
// side; one value that names no kernel fails it wherever it lies: first,
// inside or last of a whole block, of a run or of the part after the last
// whole one, in maps of whole blocks and runs and of odd counts.
TEST(NamesKernels, OneBadValueAnywhereInALongMapFailsIt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bad[] = {nan, 0.0, 4.0, -std::numeric_limits<double>::infinity(), -0.5};
    const int K = 3;
    for (int lanes : CheckLanes())
        for (int count : {1,  2,   3,   7,   8,   9,   15,  16,  17,   63,  64,
                          65, 255, 256, 257, 511, 512, 513, 777, 1024, 1031}) {
            std::vector<double> map((size_t)count);
            for (int k = 0; k < count; k++) map[(size_t)k] = 1.0 + (k % K) + (k % 7) * 0.125;
            EXPECT_TRUE(NamesKernels(map.data(), count, K, lanes)) << count;
            // Every edge of a run of 8 and 16 values and of a block of 256, and
            // the middles between them.
            std::vector<int> at = {0, count / 2, count - 1};
            for (int b : {8, 16, 256})
                for (int s = 0; s < count; s += b)
                    for (int k : {s, s + 1, s + b / 2, s + b - 2, s + b - 1})
                        if (k < count) at.push_back(k);
            for (int k : at) {
                for (double v : bad) {
                    // The map's last value also the least and the greatest
                    // that name a kernel, after the bad one: it must not
                    // take the place of the bad one in the bounds.
                    for (double last : {map[(size_t)count - 1], 0.5, K + 0.5}) {
                        const double kept = map[(size_t)k], kept_last = map[(size_t)count - 1];
                        if (k != count - 1) map[(size_t)count - 1] = last;
                        map[(size_t)k] = v;
                        EXPECT_FALSE(NamesKernels(map.data(), count, K, lanes))
                            << v << " at " << k << " of " << count << ", last " << last << ", "
                            << lanes << " lanes";
                        map[(size_t)k] = kept;
                        map[(size_t)count - 1] = kept_last;
                    }
                }
            }
        }
}

}   // namespace
