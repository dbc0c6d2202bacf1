// kernel_bank_smooth's result computed plainly, for the tests, the fuzzer and
// the benchmark to hold the command and its core against.
#ifndef REFERENCE_KERNEL_BANK_SMOOTH_REFERENCE_HPP
#define REFERENCE_KERNEL_BANK_SMOOTH_REFERENCE_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

// The smoothing as defined, the slow way, into the m-by-n block B: every tap
// of every pixel, tested against the image in 64-bit arithmetic, both sums
// in tap order, the division last.
inline void smoothing_reference_into(const double *A, int64_t m, int64_t n, const double *bank,
                                     int64_t e, int64_t f, const double *I, double *B)
{
    const int64_t hr = (e - 1) / 2, hc = (f - 1) / 2;
    for (int64_t i = 0; i < n; i++) {
        for (int64_t j = 0; j < m; j++) {
            const int64_t q = (int64_t)(I[j + m * i] - 1.0);
            double sum = 0.0, weights = 0.0;
            for (int64_t kr = 0; kr < e; kr++) {
                for (int64_t kc = 0; kc < f; kc++) {
                    const int64_t r = j + kr - hr, c = i + kc - hc;
                    if (r < 0 || r >= m || c < 0 || c >= n) continue;
                    const double w = bank[kr + e * kc + q * e * f];
                    sum += A[r + m * c] * w;
                    weights += w;
                }
            }
            B[j + m * i] = sum / weights;
        }
    }
}

// The same as a fresh block.
inline std::vector<double> smoothing_reference(const double *A, int64_t m, int64_t n,
                                               const double *bank, int64_t e, int64_t f,
                                               const double *I)
{
    std::vector<double> B((size_t)(m * n));
    smoothing_reference_into(A, m, n, bank, e, f, I, B.data());
    return B;
}

#endif
