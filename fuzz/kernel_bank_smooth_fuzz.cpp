// kernel_bank_smooth under libFuzzer, through the stand-in host: any argument
// counts, images and index maps of two dimensions or more, kernel banks of any
// size (even, empty, n-d) and index maps holding NaN, infinities, huge,
// negative and fractional values; now and then an argument of another class
// (char, logical, single, cell, struct, function handle), complex or sparse.  Every call must end as
// the command is defined to end: with the plainly computed smoothing, bit for
// bit, or with the command's own message, and leave nothing behind.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "check.hpp"
#include "client.hpp"

namespace {

double value(FuzzedDataProvider &in, double kernels)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double special[] = {0.0,     -0.0,         1.0,           1.5,           1.999,
                              2.0,     0.5,          -1.0,          kernels + 0.5, kernels + 1.0,
                              kernels, std::nan(""), inf,           -inf,          1e300,
                              -1e300,  4294967297.0, -2147483649.0, 1e-310};
    if (in.ConsumeBool()) return in.PickValueInArray(special);
    return in.ConsumeFloatingPoint<double>();
}

struct Argument {
    standin::Array array;
    bool double_ = true;   // full, real double
};

// An array of the given shape, mostly full real doubles from make_value.
template <class F> Argument make(FuzzedDataProvider &in, std::vector<size_t> dims, F make_value)
{
    Argument a;
    const mxClassID others[] = {mxSINGLE_CLASS, mxCHAR_CLASS,   mxLOGICAL_CLASS,
                                mxCELL_CLASS,   mxSTRUCT_CLASS, mxFUNCTION_CLASS};
    const int kind = in.ConsumeIntegralInRange(0, 23);
    if (kind < 6) {
        a.array = standin::full(others[kind], dims);
    } else if (kind == 6) {
        a.array = standin::full(mxDOUBLE_CLASS, dims, true);
    } else if (kind == 7 && dims.size() == 2) {
        std::vector<size_t> jc(dims[1] + 1, 0);
        a.array = standin::sparse(dims[0], dims[1], jc, {0});
    } else {
        a.array = standin::full(mxDOUBLE_CLASS, dims);
        double *p = mxGetPr(a.array.get());
        for (size_t k = 0; k < (size_t)mxGetNumberOfElements(a.array.get()); k++)
            p[k] = make_value();
        return a;
    }
    a.double_ = false;
    return a;
}

// B as the command defines it, the plain way.
std::vector<double> reference(const double *A, size_t m, size_t n, const double *bank, size_t e,
                              size_t f, const double *I)
{
    std::vector<double> B(m * n);
    const long hr = (long)(e - 1) / 2, hc = (long)(f - 1) / 2;
    for (size_t i = 0; i < n; i++) {
        for (size_t j = 0; j < m; j++) {
            const long q = (long)(I[j + m * i] - 1);
            double b = 0, S = 0;
            for (size_t kr = 0; kr < e; kr++) {
                for (size_t kc = 0; kc < f; kc++) {
                    const long r = (long)j + (long)kr - hr, c = (long)i + (long)kc - hc;
                    if (r < 0 || r >= (long)m || c < 0 || c >= (long)n) continue;
                    const double w = bank[kr + e * kc + q * e * f];
                    b += A[r + m * c] * w;
                    S += w;
                }
            }
            B[j + m * i] = b / S;
        }
    }
    return B;
}

// The host's column count of an array of these dimensions: all after the first.
size_t columns(const std::vector<size_t> &dims)
{
    size_t n = 1;
    for (size_t k = 1; k < dims.size(); k++) n *= dims[k];
    return n;
}

// Whether the host shows dimensions after the second (when the second is
// not 0, which hides them).
bool more_than_2d(const std::vector<size_t> &dims) { return columns(dims) != dims[1]; }

bool same(double x, double y)
{
    return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const standin::Plugin plugin = standin::load("kernel_bank_smooth");
    const size_t blocks = standin_live_blocks(), arrays = standin_live_arrays();
    {
        FuzzedDataProvider in(data, size);
        const int nlhs = in.ConsumeIntegralInRange(-1, 2);
        const int nrhs = in.ConsumeIntegralInRange(0, 4);
        const size_t m = in.ConsumeIntegralInRange<size_t>(0, 7);
        std::vector<size_t> A_dims = {m, in.ConsumeIntegralInRange<size_t>(0, 7)};
        if (in.ConsumeIntegralInRange(0, 7) == 0)
            A_dims.push_back(in.ConsumeIntegralInRange<size_t>(0, 3));
        const size_t n = columns(A_dims);   // what the host reports
        std::vector<size_t> bank_dims = {in.ConsumeIntegralInRange<size_t>(0, 6),
                                         in.ConsumeIntegralInRange<size_t>(0, 6)};
        for (int extra = in.ConsumeIntegralInRange(0, 2); extra > 0; extra--)
            bank_dims.push_back(in.ConsumeIntegralInRange<size_t>(0, 3));
        size_t count = 1;
        for (size_t d : bank_dims) count *= d;
        const size_t e = bank_dims[0], f = bank_dims[1];
        const double K = e * f ? (double)(count / (e * f)) : 0.0;
        std::vector<size_t> I_dims = {m, n};
        switch (in.ConsumeIntegralInRange(0, 15)) {
        case 0: I_dims = {in.ConsumeIntegralInRange<size_t>(0, 7), n}; break;
        case 1: I_dims = {m, 1, n}; break;   // of A's reported size, in three dimensions
        case 2: I_dims = A_dims; break;
        }

        Argument A = make(in, A_dims, [&] { return value(in, K); });
        Argument bank = make(in, bank_dims, [&] { return value(in, K); });
        Argument I = make(in, I_dims, [&] {
            return in.ConsumeIntegralInRange(0, 3) ? 1.0 + in.ConsumeIntegralInRange<int>(0, 3)
                                                   : value(in, K);
        });
        const mxArray *all[4] = {A.array.get(), bank.array.get(), I.array.get(), A.array.get()};
        std::vector<const mxArray *> inputs(all, all + nrhs);

        standin::Outcome o = standin::call(plugin, nlhs, inputs);
        CHECK(o.clean(), "host memory left behind");

        const char *error = nullptr;
        if (nrhs <= 2) error = "3 input arguments are required.";
        else if (nlhs != 1) error = "1 output arguments are required.";
        else if (e % 2 != 1 || f % 2 != 1) error = "Filters should be of odd size.";
        else if (I_dims[0] != m || columns(I_dims) != n)
            error = "Array A and I should be of the same size.";
        else if (!A.double_) error = "A must be a full real double array.";
        else if (!bank.double_) error = "The kernel bank must be a full real double array.";
        else if (!I.double_) error = "I must be a full real double array.";
        else {
            const double *idx = mxGetPr(I.array.get());
            for (size_t k = 0; k < m * n; k++) {
                const double q = std::trunc(idx[k] - 1);   // NaN fails both tests
                if (!(q >= 0 && q < K)) error = "Every value of I must name a kernel of the bank.";
            }
            if (!error && more_than_2d(A_dims)) error = "A must be a 2-D image.";
            if (!error && more_than_2d(I_dims)) error = "I must be a 2-D array.";
        }
        if (error) {
            CHECK(o.raised() && o.id().empty() && o.message() == error,
                  o.message() + " instead of " + error);
            CHECK(o.outputs[0] == nullptr, "an output after an error");
        } else {
            std::string shown = std::to_string(m) + "x" + std::to_string(n) + ", bank " +
                                std::to_string(e) + "x" + std::to_string(f) + " K " +
                                std::to_string(K) + ", I:";
            for (size_t k = 0; k < m * n; k++)
                shown += " " + std::to_string(mxGetPr(I.array.get())[k]);
            CHECK(!o.raised(), o.message() + " (" + shown + ")");
            const mxArray *B = o.outputs[0].get();
            CHECK(B && standin_class(B) == mxDOUBLE_CLASS && !mxIsComplex(B), "");
            CHECK(mxGetM(B) == m && mxGetN(B) == n, "");
            const std::vector<double> want =
                reference(mxGetPr(A.array.get()), m, n, mxGetPr(bank.array.get()), e, f,
                          mxGetPr(I.array.get()));
            const std::vector<double> got = standin::values(B);
            for (size_t k = 0; k < m * n; k++)
                CHECK(same(got[k], want[k]), "pixel " + std::to_string(k) + ": " +
                                                 std::to_string(got[k]) + " instead of " +
                                                 std::to_string(want[k]));
        }
    }
    CHECK(standin_live_blocks() == blocks && standin_live_arrays() == arrays,
          "arrays outlive a call");
    return 0;
}
