// The same bits on every platform: kernel_bank_smooth's core on a fixed set
// of cases, each output's digest held to the one committed table
// tests/kernel_bank_smooth_bits.txt, which every tree (each processor,
// compiler and vector width) must give.  Equal digests in two trees mean
// equal bits there.  The inputs are made exactly, from integers, and every
// weight is positive, so that no output is NaN and no input depends on how
// the test itself was compiled; the values have full 53-bit significands,
// so that a multiply and add fused into one rounding shows in the bits.
//
//   kernel_bank_smooth_bits NAME=DIGEST...   the test, the table's rows as
//                                            arguments (tests/CMakeLists.txt)
//   kernel_bank_smooth_bits --table          the table as this tree computes
//                                            it, from the plain reference
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "kernel_bank_smooth.hpp"
#include "kernel_bank_smooth_reference.hpp"

namespace {

// One case: an m-by-n image under K kernels of e by f, the map in runs of one
// kernel down the columns (at most longest pixels) or drawn per pixel.
struct BitsCase {
    int m, n, e, f, K;
    bool regions;
    int longest;
    unsigned seed;
};

// Square and non-square kernels, narrow ones read from the image and wide
// ones read from a tile's copy, each under both kinds of map; more kernels
// than the cache has slots (64 of 5 by 5, 32 of 11 by 11, 16 of 13 by 13),
// so that kernels evict each other; a kernel too large for the cache, whose
// pixels all take the border path; an image smaller than the kernel in one
// dimension; and runs longer than a block.  Every case has border pixels,
// and all but those two interior ones on the vector paths.
const BitsCase kCases[] = {
    {70, 23, 3, 3, 4, true, 41, 1},     {70, 23, 3, 3, 4, false, 0, 2},
    {64, 19, 5, 5, 16, true, 41, 3},    {64, 19, 5, 5, 16, false, 0, 4},
    {57, 30, 3, 7, 6, true, 41, 5},     {57, 30, 3, 7, 6, false, 0, 6},
    {81, 14, 9, 5, 5, true, 41, 7},     {81, 14, 9, 5, 5, false, 0, 8},
    {45, 40, 1, 9, 3, false, 0, 9},     {45, 12, 7, 1, 3, true, 41, 10},
    {90, 21, 11, 11, 8, true, 41, 11},  {90, 21, 11, 11, 8, false, 0, 12},
    {60, 30, 5, 5, 200, true, 9, 13},   {60, 30, 5, 5, 200, false, 0, 14},
    {50, 24, 11, 11, 40, true, 5, 15},  {50, 24, 11, 11, 40, false, 0, 16},
    {48, 36, 13, 13, 70, false, 0, 17}, {64, 68, 63, 67, 2, false, 0, 18},
    {4, 50, 5, 3, 3, false, 0, 19},     {300, 6, 5, 5, 3, true, 300, 20},
};

std::string name_of(const BitsCase &c);

// A case shows as its name in gtest's messages.
void PrintTo(const BitsCase &c, std::ostream *os) { *os << name_of(c); }

std::string name_of(const BitsCase &c)
{
    char text[96];
    std::snprintf(text, sizeof text, "%dx%d_under_%dx%dx%d_%s", c.m, c.n, c.e, c.f, c.K,
                  c.regions ? "regions" : "per_pixel");
    return text;
}

// splitmix64: the same numbers from every compiler and library.
struct Numbers {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // A whole number in [0, below).
    int below(int below) { return (int)(next() % (uint64_t)below); }
    // 53 random bits as a double in [0, 2^53), exactly.
    double bits53() { return (double)(next() >> 11); }
};

struct Inputs {
    std::vector<double> A, w, I;
};

Inputs make_inputs(const BitsCase &c)
{
    Numbers r{c.seed};
    Inputs in;
    const size_t pixels = (size_t)c.m * (size_t)c.n;
    // A in [-128, 128) and weights in (0, 1], each a difference or product
    // of powers of two and integers below 2^53: exact on every machine.
    in.A.resize(pixels);
    for (double &x : in.A) x = (r.bits53() - 4503599627370496.0) / 35184372088832.0;   // 2^52, 2^45
    in.w.resize((size_t)c.e * (size_t)c.f * (size_t)c.K);
    for (double &x : in.w) x = (r.bits53() + 1.0) * (1.0 / 9007199254740992.0);   // 2^-53
    // Kernel q + 1 anywhere in [q + 1, q + 2): the truncation decides.
    in.I.resize(pixels);
    int q = 0, left = 0;
    for (double &x : in.I) {
        if (!c.regions || left-- == 0) {
            q = r.below(c.K);
            left = r.below(c.longest > 0 ? c.longest : 1);
        }
        x = (double)(q + 1) + (double)r.below(1000) / 1024.0;
    }
    return in;
}

// FNV-1a over each value's bit pattern, low byte first on every machine.
uint64_t digest(const std::vector<double> &B)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (double x : B) {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        for (int k = 0; k < 8; k++) {
            h ^= (bits >> (8 * k)) & 0xff;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

std::string hex(uint64_t h)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", (unsigned long long)h);
    return text;
}

std::vector<double> reference(const BitsCase &c, const Inputs &in)
{
    return smoothing_reference(in.A.data(), c.m, c.n, in.w.data(), c.e, c.f, in.I.data());
}

// The table's rows, from the arguments: case name to digest.
std::map<std::string, std::string> &table()
{
    static std::map<std::string, std::string> rows;
    return rows;
}

// Every interior path this machine runs.
std::vector<int> paths()
{
    std::vector<int> p;
    for (int path = 0; path < Paths(); path++)
        if (PathRuns(path)) p.push_back(path);
    return p;
}

// Whether got holds want's bits; else how many elements differ, and the first.
::testing::AssertionResult same_bits(const std::vector<double> &got,
                                     const std::vector<double> &want, int m)
{
    size_t differ = 0, first = 0;
    for (size_t k = got.size(); k-- > 0;) {
        if (std::memcmp(&got[k], &want[k], sizeof(double)) != 0) {
            differ++;
            first = k;
        }
    }
    if (!differ) return ::testing::AssertionSuccess();
    char text[160];
    std::snprintf(text, sizeof text, "%zu of %zu elements differ, first (%d, %d): %.17g, want %.17g",
                  differ, got.size(), (int)(first % (size_t)m), (int)(first / (size_t)m),
                  got[first], want[first]);
    return ::testing::AssertionFailure() << text;
}

class SameBits : public ::testing::TestWithParam<BitsCase> {};

// The reference of this tree gives the table's digest, and every vector path
// of the core the reference's bits: so the core gives the table's bits.
TEST_P(SameBits, EveryWidthGivesTheTablesBits)
{
    const BitsCase &c = GetParam();
    const auto row = table().find(name_of(c));
    ASSERT_NE(row, table().end()) << name_of(c) << " has no row in the table";
    const Inputs in = make_inputs(c);
    const std::vector<double> plain = reference(c, in);
    for (double x : plain) ASSERT_TRUE(std::isfinite(x)) << "a case's outputs are all finite";
    EXPECT_EQ(hex(digest(plain)), row->second) << "the plain reference's digest, against the table";
    const size_t pixels = (size_t)c.m * (size_t)c.n;
    for (int path : paths()) {
        std::vector<double> B(pixels, 12345.0);
        SmoothWithPath(in.A.data(), c.m, c.n, in.w.data(), c.e, c.f, in.I.data(), B.data(), path);
        EXPECT_TRUE(same_bits(B, plain, c.m)) << PathName(path) << ", against the reference";
    }
    std::vector<double> B(pixels, 12345.0);
    SmoothWithKernels(in.A.data(), c.m, c.n, in.w.data(), c.e, c.f, in.I.data(), -1, B.data());
    EXPECT_TRUE(same_bits(B, plain, c.m))
        << "the widest path, " << VectorLanes() << " lanes, against the reference";
}

INSTANTIATE_TEST_SUITE_P(Table, SameBits, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return name_of(info.param); });

TEST(Table, HoldsEveryCaseOnce)
{
    for (const BitsCase &c : kCases) EXPECT_EQ(table().count(name_of(c)), 1u) << name_of(c);
    EXPECT_EQ(table().size(), sizeof kCases / sizeof kCases[0]) << "rows for cases that are no more";
    if (VectorLanes() < 4) std::printf("no AVX2 here: the 4-lane paths were not run\n");
#if defined(__x86_64__)
    if (VectorLanes() < 8) std::printf("no AVX-512F here: the 8-lane path was not run\n");
#endif
}

}   // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--table") == 0) {
        for (const BitsCase &c : kCases)
            std::printf("%s %s\n", name_of(c).c_str(),
                        hex(digest(reference(c, make_inputs(c)))).c_str());
        return 0;
    }
    for (int k = 1; k < argc; k++) {
        const char *eq = std::strchr(argv[k], '=');
        if (!eq) {
            std::fprintf(stderr, "kernel_bank_smooth_bits: not NAME=DIGEST: %s\n", argv[k]);
            return 2;
        }
        table()[std::string(argv[k], (size_t)(eq - argv[k]))] = eq + 1;
    }
#if defined(CORE_USES_FMA)
    // The core was compiled with FMA instructions on: it cannot run where
    // the processor or the system does not offer them.
    if (!__builtin_cpu_supports("fma") || !__builtin_cpu_supports("avx2")) {
        std::printf("no FMA here: the core built with FMA instructions was not run\n");
        return 0;
    }
#endif
    return RUN_ALL_TESTS();
}
