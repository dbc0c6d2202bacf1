// The smoothing core on plain blocks of doubles, without the host: larger
// images and kernels than the host tests use, against the plain reference,
// and the index test that guards the core's kernel lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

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
        SmoothWithKernels(A.data(), m, n, w.data(), e, f, I.data(), B.data());
        EXPECT_TRUE(same_bits(B, smoothing_reference(A.data(), m, n, w.data(), e, f, I.data())))
            << "case " << t << ": " << m << "x" << n << " under " << e << "x" << f << "x" << K;
    }
}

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
                   int K = 5, int longest_run = 41)
{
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
    // Kernel numbers anywhere in [q + 1, q + 2): the truncation decides.
    c.I.resize((size_t)(m * n));
    int q = 0, left = 0;
    for (double &x : c.I) {
        if (!regions || left-- == 0) {
            q = uniform(0, c.K - 1);
            left = uniform(0, longest_run - 1);
        }
        x = q + 1 + (uniform(0, 1) ? 0.0 : std::uniform_real_distribution<double>(0.0, 0.999)(rng));
    }
    return c;
}

std::string describe(const PathCase &c, int lanes)
{
    return std::to_string(c.m) + "x" + std::to_string(c.n) + " under " + std::to_string(c.e) + "x" +
           std::to_string(c.f) + (c.regions ? ", runs" : ", per pixel") +
           (c.unusual ? ", unusual values" : "") + ", " + std::to_string(lanes) + " lanes";
}

// The widest vector this processor runs, as the compiler's own runtime
// finds it (AVX2, and the operating system keeping its registers): 4 lanes,
// else 2.
int processor_lanes()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? 4 : 2;
#else
    return 2;
#endif
}

// Every vector width this machine runs (2 always; 4 where it has AVX2).
std::vector<int> lane_counts()
{
    std::vector<int> l = {2};
    if (processor_lanes() == 4) l.push_back(4);
    return l;
}

// Whether the reference's result for c comes out of every vector width.
void expect_every_width(const PathCase &c)
{
    const std::vector<double> want =
        smoothing_reference(c.A.data(), c.m, c.n, c.w.data(), c.e, c.f, c.I.data());
    for (int lanes : lane_counts()) {
        std::vector<double> B((size_t)(c.m * c.n), 12345.0);
        SmoothWithLanes(c.A.data(), c.m, c.n, c.w.data(), c.e, c.f, c.I.data(), B.data(), lanes);
        EXPECT_TRUE(same_values(B, want)) << describe(c, lanes);
    }
}

TEST(SmoothWithLanes, EveryPathMatchesTheReferenceBitForBit)
{
    std::mt19937 rng(11);
    const int rows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 40, 47, 64, 71};
    const int cols[] = {1, 2, 5, 8, 13};
    const int sizes[][2] = {{1, 1}, {3, 3}, {5, 5}, {1, 7}, {7, 1}, {3, 9}, {9, 9}, {11, 11}};
    for (int m : rows)
        for (int n : cols)
            for (const auto &k : sizes)
                for (int kind = 0; kind < 4; kind++)
                    expect_every_width(draw_case(rng, m, n, k[0], k[1], kind & 1, kind & 2));
    if (processor_lanes() != 4) std::printf("no AVX2 here: the 4-lane path was not run\n");
}

TEST(SmoothWithLanes, TilesWideKernelsAndFullCachesMatchTheReference)
{
    // Images of several tiles of rows and of columns under kernels wide
    // enough to be read from a copy; kernels wider than a band of dealt
    // weights; a kernel too large for the cache, whose pixels all take the
    // tested path; and more kernels than the cache has slots, so that
    // kernels take each other's slot.
    struct Shape {
        int m, n, e, f, K;
    };
    const Shape shapes[] = {{230, 37, 7, 7, 5},  {230, 37, 11, 11, 5}, {201, 30, 9, 13, 5},
                            {150, 20, 3, 3, 5},  {40, 140, 1, 131, 5}, {30, 80, 3, 67, 5},
                            {70, 70, 65, 65, 5}, {60, 40, 11, 11, 40}, {90, 12, 5, 5, 200}};
    std::mt19937 rng(17);
    for (const Shape &s : shapes)
        for (int kind = 0; kind < 4; kind++)
            expect_every_width(draw_case(rng, s.m, s.n, s.e, s.f, kind & 1, kind & 2, s.K));
}

// Kernels drawn per pixel from more kernels than the cache has slots, so that
// the kernels of a block take each other's slots and the block reads its
// weights from the bank itself: kernels of other heights than widths, whose
// taps lie e apart down a kernel's columns in the bank.
TEST(SmoothWithLanes, NonSquareKernelsFromTheBankMatchTheReference)
{
    struct Shape {
        int m, n, e, f, K;
    };
    const Shape shapes[] = {{70, 12, 3, 5, 100}, {70, 12, 5, 3, 100}, {70, 12, 1, 7, 100},
                            {70, 12, 7, 1, 100}, {70, 12, 3, 9, 300}, {70, 12, 9, 3, 300}};
    std::mt19937 rng(29);
    for (const Shape &s : shapes)
        for (int unusual = 0; unusual < 2; unusual++)
            expect_every_width(draw_case(rng, s.m, s.n, s.e, s.f, false, unusual, s.K));
}

// Two calls in a row, at the same depth of the stack, with banks of one size
// but other weights: the second call knows none of the first call's kernels.
TEST(SmoothWithLanes, EachCallStartsWithNoKernelKnown)
{
    std::mt19937 rng(31);
    for (int lanes : lane_counts()) {
        const PathCase first = draw_case(rng, 60, 9, 3, 5, false, false, 8);
        PathCase second = first;
        for (double &x : second.w) x = -2.0 * x + 1.0;
        const std::vector<double> want[2] =
            {smoothing_reference(first.A.data(), 60, 9, first.w.data(), 3, 5, first.I.data()),
             smoothing_reference(second.A.data(), 60, 9, second.w.data(), 3, 5, second.I.data())};
        std::vector<double> B[2] = {std::vector<double>(60 * 9), std::vector<double>(60 * 9)};
        SmoothWithLanes(first.A.data(), 60, 9, first.w.data(), 3, 5, first.I.data(), B[0].data(),
                        lanes);
        SmoothWithLanes(second.A.data(), 60, 9, second.w.data(), 3, 5, second.I.data(), B[1].data(),
                        lanes);
        EXPECT_TRUE(same_values(B[0], want[0])) << lanes << " lanes, first call";
        EXPECT_TRUE(same_values(B[1], want[1])) << lanes << " lanes, second call";
    }
}

// Tiles of a copied window as tall as it holds: kernels taller than wide and
// wider than tall (the window's rows follow the height, its columns the
// width), and a last tile of rows that fits only by the height's count.
TEST(SmoothWithLanes, TallTilesOfNonSquareKernelsMatchTheReference)
{
    struct Shape {
        int m, n, e, f, K;
    };
    const Shape shapes[] = {{300, 20, 13, 7, 5}, {300, 20, 19, 7, 5}, {100, 40, 1, 31, 5},
                            {101, 40, 3, 31, 5}, {110, 40, 1, 29, 5}, {230, 37, 7, 7, 64}};
    std::mt19937 rng(37);
    for (const Shape &s : shapes)
        for (int kind = 0; kind < 4; kind++)
            expect_every_width(draw_case(rng, s.m, s.n, s.e, s.f, kind & 1, kind & 2, s.K));
}

// Runs of one kernel longer than a block, each followed by pixels of kernels
// drawn from more than the cache holds: a block where a run ends reads its
// weights from the bank, and the block of one kernel that ends the run is
// taken from the cache.
TEST(SmoothWithLanes, RunsEndingInBlocksFromTheBankMatchTheReference)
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
        expect_every_width(c);
    }
}

// A run of one kernel that ends one row into a block, whose next rows take
// two other kernels and whose fourth row the run's kernel again: the block
// of one kernel that ends the run is taken with that kernel's weights and
// sum, not those of the block's second row.
TEST(SmoothWithLanes, ARunEndingOneRowIntoABlockKeepsItsOwnKernel)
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
    expect_every_width(c);
}

TEST(SmoothWithLanes, LongRunsOfOneKernelMatchTheReference)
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
                expect_every_width(draw_case(rng, s.m, s.n, s.e, s.f, true, unusual, 5, longest));
}

TEST(SmoothWithLanes, ZeroWeightSumsInTheInteriorGiveTheQuotientsOfZero)
{
    // Kernel 1 of draw_case sums to exactly zero; kernels 2 and 4 are zeros.
    std::mt19937 rng(5);
    for (int lanes : lane_counts()) {
        for (int q : {1, 2, 4}) {
            PathCase c = draw_case(rng, 40, 9, 3, 3, true, false);
            for (double &x : c.I) x = q + 1;
            std::vector<double> B((size_t)(c.m * c.n));
            SmoothWithLanes(c.A.data(), c.m, c.n, c.w.data(), 3, 3, c.I.data(), B.data(), lanes);
            for (int i = 1; i < c.n - 1; i++) {
                for (int j = 1; j < c.m - 1; j++) {
                    const double b = B[(size_t)(j + c.m * i)];
                    if (q == 1) EXPECT_TRUE(std::isinf(b) || std::isnan(b)) << j << ", " << i;
                    else EXPECT_TRUE(std::isnan(b)) << j << ", " << i;
                }
            }
        }
    }
}

// The width SmoothWithKernels takes, which no output tells apart (every
// width gives the same bits), held to the processor's own report.
TEST(VectorLanes, AreFourWhereTheProcessorRunsAVX2) { EXPECT_EQ(VectorLanes(), processor_lanes()); }

TEST(SmoothWithKernels, AnEmptyImageReadsNothing)
{
    double B = 5.0;
    SmoothWithKernels(nullptr, 0, 3, nullptr, 3, 3, nullptr, &B);
    SmoothWithKernels(nullptr, 4, 0, nullptr, 1, 1, nullptr, &B);
    EXPECT_EQ(B, 5.0);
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
        {0.5, 0, false},
        {1, 0, false},
        {nan, 3, false},
        {inf, 3, false},
        {-inf, 3, false},
        {2147483647.5, 2147483647, true},
        {2147483648.0, 2147483647, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NamesKernels(&c.v, 1, c.K), c.named) << c.v << " of " << c.K;
        // The first value that names none decides, wherever it is.
        const double map[3] = {1, c.v, 1};
        EXPECT_EQ(NamesKernels(map, 3, c.K), c.named && c.K > 0) << c.v << " of " << c.K;
    }
    EXPECT_TRUE(NamesKernels(nullptr, 0, 0));
}

// The map is tested in blocks of values; one value that names no kernel fails
// it wherever it lies: first, inside or last of a whole block or of the part
// after the last whole block, in maps of whole blocks and of odd counts.
TEST(NamesKernels, OneBadValueAnywhereInALongMapFailsIt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bad[] = {nan, 0.0, 4.0, -std::numeric_limits<double>::infinity(), -0.5};
    const int K = 3;
    for (int count : {1, 2, 3, 63, 64, 65, 255, 256, 257, 511, 512, 513, 777, 1024, 1031}) {
        std::vector<double> map((size_t)count);
        for (int k = 0; k < count; k++) map[(size_t)k] = 1.0 + (k % K) + (k % 7) * 0.125;
        EXPECT_TRUE(NamesKernels(map.data(), count, K)) << count;
        // Every block edge of 64 and 256 values and the middles between them.
        std::vector<int> at = {0, count / 2, count - 1};
        for (int b : {64, 256})
            for (int s = 0; s < count; s += b)
                for (int k : {s, s + 1, s + b / 2, s + b - 2, s + b - 1})
                    if (k < count) at.push_back(k);
        for (int k : at) {
            for (double v : bad) {
                const double kept = map[(size_t)k];
                map[(size_t)k] = v;
                EXPECT_FALSE(NamesKernels(map.data(), count, K))
                    << v << " at " << k << " of " << count;
                map[(size_t)k] = kept;
            }
        }
    }
}

}   // namespace
