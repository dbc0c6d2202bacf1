// The smoothing core on plain blocks of doubles, without the host: larger
// images and kernels than the host tests use, against the plain reference,
// and the index test that guards the core's kernel lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "kernel_bank_smooth_reference.hpp"
#include "plain_host.hpp"

void SmoothWithKernels(const double *A, int m, int n, const double *bank, int e, int f,
                       const double *I, double *B);
bool NamesKernels(const double *I, int count, int K);

namespace {

bool same_bits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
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
        {1, 1, true}, {0.5, 1, true}, {std::nextafter(2.0, 0.0), 1, true}, {2, 1, false},
        {2.5, 2, true}, {3, 2, false}, {0, 2, false}, {std::nextafter(0.0, 1.0), 2, false},
        {0.5, 0, false}, {1, 0, false}, {nan, 3, false}, {inf, 3, false}, {-inf, 3, false},
        {2147483647.5, 2147483647, true}, {2147483648.0, 2147483647, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NamesKernels(&c.v, 1, c.K), c.named) << c.v << " of " << c.K;
        // The first value that names none decides, wherever it is.
        const double map[3] = {1, c.v, 1};
        EXPECT_EQ(NamesKernels(map, 3, c.K), c.named && c.K > 0) << c.v << " of " << c.K;
    }
    EXPECT_TRUE(NamesKernels(nullptr, 0, 0));
}

}  // namespace
