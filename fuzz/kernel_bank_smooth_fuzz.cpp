// kernel_bank_smooth under libFuzzer, through the stand-in host and on its
// core directly.  Small inputs take every value from the fuzzer's bytes: any
// argument counts, images and index maps of two dimensions or more, kernel
// banks of any size (even, empty, n-d), index maps holding NaN, infinities,
// huge, negative and fractional values, and now and then sizes posed beyond
// the core's int arithmetic.  Large inputs reach the core's fast paths:
// images of up to 160 rows and 100 columns (or as wide as a wide kernel)
// under square and oblong kernels from 1x1 to 81x141 (wider than 5 columns,
// so that tiles are read from a copy; wider than a band of dealt weights; too
// large for the kernel cache at the top), banks of up to 130 kernels, more
// than the cache has slots, so that kernels take each other's slots and are
// read from the bank, and index maps in rectangular regions, in runs down
// the columns or drawn per pixel, their image, weights and map drawn from a
// seed.  Any input may hand an argument of another class (char, logical,
// single, cell, struct, function handle), complex or sparse.  Every call must
// end as the command is defined to end: with the plainly computed smoothing,
// bit for bit, or with the command's own message, and leave nothing behind;
// every valid call's result must come out of the core by each of its
// interior paths that this processor runs as well (2 lanes; 4 lanes with the
// weights dealt out and by permutes, where it has AVX2; 8 lanes, where it has
// AVX-512F), as the plug-in takes only one of them.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "check.hpp"
#include "client.hpp"
#include "kernel_bank_smooth_errors.hpp"
// The reference gives libFuzzer nothing to follow, and its comparisons,
// traced, would take most of the time of a large call.
#pragma clang attribute push(__attribute__((no_sanitize("coverage"))), apply_to = function)
#include "kernel_bank_smooth_reference.hpp"
#pragma clang attribute pop

// The core, built into this fuzzer from the command's source.
#include "kernel_bank_smooth.hpp"

using namespace kernel_bank_smooth_errors;

namespace {

const double kInf = std::numeric_limits<double>::infinity();

double value(FuzzedDataProvider &in, double kernels)
{
    const double special[] = {0.0,     -0.0,         1.0,           1.5,           1.999,
                              2.0,     0.5,          -1.0,          kernels + 0.5, kernels + 1.0,
                              kernels, std::nan(""), kInf,          -kInf,         1e300,
                              -1e300,  4294967297.0, -2147483649.0, 1e-310};
    if (in.ConsumeBool()) return in.PickValueInArray(special);
    return in.ConsumeFloatingPoint<double>();
}

// The values of a large input, from a seed the bytes give (splitmix64);
// untraced, as the values it draws below.
#pragma clang attribute push(__attribute__((no_sanitize("coverage"))), apply_to = function)
struct Random {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int k) { return (int)(next() % (uint64_t)k); }
    double unit() { return (double)(next() >> 11) * (1.0 / 9007199254740992.0); }   // 2^-53
    double centred(double scale) { return (unit() - 0.5) * scale; }
};
#pragma clang attribute pop

// Values that take the arithmetic off its usual track.
const double kUnusual[] = {std::nan(""), kInf, -kInf, -0.0, 0.0, 1e-310, 1e300};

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
    if (kind >= 16 && kind < 22) {
        a.array = standin::full(others[kind - 16], dims);
    } else if (kind == 22) {
        a.array = standin::full(mxDOUBLE_CLASS, dims, true);
    } else if (kind == 23 && dims.size() == 2) {
        std::vector<size_t> jc(dims[1] + 1, 0);
        a.array = standin::sparse(dims[0], dims[1], jc, {0});
    } else {
        a.array = standin::full(mxDOUBLE_CLASS, dims);
        double *p = mxGetPr(a.array.get());
        const size_t count = (size_t)mxGetNumberOfElements(a.array.get());
        for (size_t k = 0; k < count; k++) p[k] = make_value(k);
        return a;
    }
    a.double_ = false;
    return a;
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

// The arguments of one call, and how their values are made.
struct Shape {
    std::vector<size_t> A_dims, bank_dims, I_dims;
    double K = 0;   // whole kernels in the bank
};

// A small call: every size and value from the bytes.
Shape small_shape(FuzzedDataProvider &in)
{
    Shape s;
    const size_t m = in.ConsumeIntegralInRange<size_t>(0, 7);
    s.A_dims = {m, in.ConsumeIntegralInRange<size_t>(0, 7)};
    if (in.ConsumeIntegralInRange(0, 7) == 0)
        s.A_dims.push_back(in.ConsumeIntegralInRange<size_t>(0, 3));
    const size_t n = columns(s.A_dims);   // what the host reports
    s.bank_dims = {in.ConsumeIntegralInRange<size_t>(0, 6), in.ConsumeIntegralInRange<size_t>(0, 6)};
    for (int extra = in.ConsumeIntegralInRange(0, 2); extra > 0; extra--)
        s.bank_dims.push_back(in.ConsumeIntegralInRange<size_t>(0, 3));
    size_t count = 1;
    for (size_t d : s.bank_dims) count *= d;
    const size_t ef = s.bank_dims[0] * s.bank_dims[1];
    s.K = ef ? (double)(count / ef) : 0.0;
    s.I_dims = {m, n};
    switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0: s.I_dims = {in.ConsumeIntegralInRange<size_t>(0, 7), n}; break;
    case 1: s.I_dims = {m, 1, n}; break;   // of A's reported size, in three dimensions
    case 2: s.I_dims = s.A_dims; break;
    }
    return s;
}

// Pixel taps (image size times kernel size) of a large call at most, and
// weights of its bank: enough for every path (an 80x80 image under 5x5
// kernels, a 45x45 one under 11x11), while the call stays within a few
// milliseconds under the sanitizers; most large calls are far smaller.
const long kTaps = 250000, kBankDoubles = 40000;

// Sizes beyond the core's int arithmetic, posed on arrays that hold far
// fewer values: for A and I alike, or for the bank.  Each one is rejected
// before any value is read.
void pose(FuzzedDataProvider &in, Shape &s, Argument &A, Argument &bank, Argument &I)
{
    const size_t beyond = (size_t)INT_MAX + 2;   // odd
    const std::vector<size_t> images[] = {{65536, 65536}, {beyond, 0}, {0, beyond}};
    const std::vector<size_t> banks[] = {{beyond, 1}, {1, beyond}, {3, 3, 238609295}};
    auto set = [](Argument &a, std::vector<size_t> &dims, const std::vector<size_t> &to) {
        dims = to;
        standin_set_dims(a.array.get(), dims.size(), dims.data());
    };
    if (in.ConsumeBool()) {
        const std::vector<size_t> &to = in.PickValueInArray(images);
        set(A, s.A_dims, to);
        set(I, s.I_dims, to);
    } else {
        set(bank, s.bank_dims, in.PickValueInArray(banks));
    }
}

// Whether a size, count or product is one the core's int holds.
bool fits(double v) { return v <= (double)INT_MAX; }

// The doubles of the whole kernels of a bank of these dimensions (odd sizes).
double whole_kernels(const std::vector<size_t> &dims)
{
    double count = 1;
    for (size_t d : dims) count *= (double)d;
    const double ef = (double)dims[0] * (double)dims[1];
    return std::floor(count / ef) * ef;
}

// The index map of a large call: which kernels it names, and how they lie.
struct MapPlan {
    int style = 0;        // 0 per pixel, 1 runs down the columns, 2 rectangular regions
    int used = 1;         // kernels named
    int first = 0;        // the first of them
    int stride = 1;       // apart in the bank (the cache's slot count puts them in one slot)
    int longest = 1;      // the longest run
    int rh = 1, rw = 1;   // a region's rows and columns
    bool fractions = false;
    bool unusual = false;   // NaN, infinities, zeros of both signs among A and the weights
};

// A large call: sizes and plan from the bytes, values drawn from a seed.
Shape large_shape(FuzzedDataProvider &in, MapPlan &plan)
{
    const int sides[] = {1, 3, 5, 7, 9, 11, 3, 5, 13, 21};   // small kernels more often
    // Most images small, to keep the calls quick; the largest ones of many tiles.
    const int row_limits[] = {8, 8, 24, 160}, column_limits[] = {8, 8, 16, 100};
    long m = in.ConsumeIntegralInRange(1, in.PickValueInArray(row_limits));
    long n = in.ConsumeIntegralInRange(1, in.PickValueInArray(column_limits));
    long e = in.ConsumeIntegralInRange(0, 15) ? in.PickValueInArray(sides)
                                              : 2 * in.ConsumeIntegralInRange(0, 40) + 1;
    long f = in.ConsumeIntegralInRange(0, 15) ? in.PickValueInArray(sides)
                                              : 2 * in.ConsumeIntegralInRange(0, 70) + 1;
    // Kernels wider than a band of dealt weights (64 taps with 4 lanes, 128
    // with 2) have an image as wide as they are, now and then.
    if (f > 64 && in.ConsumeBool()) n = f + in.ConsumeIntegralInRange(0, 20);
    long K = in.ConsumeIntegralInRange(1, 130);
    while (m * n * e * f > kTaps) {
        if (m >= n) m = (m + 1) / 2;
        else n = (n + 1) / 2;
    }
    if (K * e * f > kBankDoubles) K = kBankDoubles / (e * f) > 0 ? kBankDoubles / (e * f) : 1;
    plan.style = in.ConsumeIntegralInRange(0, 2);
    plan.used = in.ConsumeIntegralInRange(1, (int)K);
    plan.first = in.ConsumeIntegralInRange(0, (int)K - 1);
    const int strides[] = {1, 1, 16, 32, 64};
    plan.stride = in.PickValueInArray(strides);
    plan.longest = in.ConsumeIntegralInRange(1, 300);
    plan.rh = in.ConsumeIntegralInRange(1, 40);
    plan.rw = in.ConsumeIntegralInRange(1, 40);
    plan.fractions = in.ConsumeBool();
    plan.unusual = in.ConsumeIntegralInRange(0, 3) == 0;
    Shape s;
    s.A_dims = {(size_t)m, (size_t)n};
    s.bank_dims = {(size_t)e, (size_t)f, (size_t)K};
    s.I_dims = s.A_dims;
    s.K = (double)K;
    return s;
}

// The values of a large call, drawn from r in this order: the image, the
// weights, the map.  They give libFuzzer no branch to follow, and their
// comparisons, traced, would take much of the time of a large call.
#pragma clang attribute push(__attribute__((no_sanitize("coverage"))), apply_to = function)

// Weight t of a kernel of the given style, of ef taps (style 4's sum is
// exactly zero: its centre takes the others' sum, negated, afterwards).
double weight(Random &r, int style, bool unusual)
{
    switch (style) {
    case 4: return (double)(r.below(7) - 3);
    case 5: return 0.0;
    case 6: return -0.0;
    case 7:
        if (unusual && r.below(6) == 0) return kUnusual[r.below(7)];
        return r.centred(2.0);
    default: return r.below(5) == 0 ? 0.0 : r.centred(2.0);
    }
}

// The kernel of region index r of the plan, among the K of the bank.
double kernel_of(const MapPlan &p, long r, long K, Random &rnd)
{
    const long q = (p.first + (long)p.stride * (r % p.used)) % K;
    return (double)(q + 1) + (p.fractions && rnd.below(2) ? rnd.unit() * 0.999 : 0.0);
}

// The image: values of either sign, now and then an unusual one.
void draw_image(Random &r, double *A, size_t count, bool unusual)
{
    for (size_t k = 0; k < count; k++)
        A[k] = unusual && r.below(32) == 0 ? kUnusual[r.below(7)] : r.centred(200.0);
}

// The bank of kernels of ef taps, each of its style; a kernel of style 4 sums
// to exactly zero, its centre taking the others' sum, negated.
void draw_bank(Random &r, double *w, long ef, const std::vector<int> &styles, bool unusual)
{
    for (size_t q = 0; q < styles.size(); q++)
        for (long t = 0; t < ef; t++) w[(long)q * ef + t] = weight(r, styles[q], unusual);
    for (size_t q = 0; q < styles.size(); q++) {
        if (styles[q] != 4) continue;
        double *k = w + (long)q * ef, sum = 0.0;
        for (long t = 0; t < ef; t++) sum += t == ef / 2 ? 0.0 : k[t];
        k[ef / 2] = -sum;
    }
}

// The m-by-n map of the plan: a kernel per pixel, runs down the columns, or
// rectangular regions, each of a kernel the plan names.
void draw_map(Random &r, double *I, long m, long n, const MapPlan &p, long K)
{
    long left = 0, region = 0;
    for (long k = 0; k < m * n; k++) {
        const long j = k % m, i = k / m;
        if (p.style == 0) {
            I[k] = kernel_of(p, r.below(p.used), K, r);
        } else if (p.style == 1) {
            if (left-- == 0) {
                region = r.below(p.used);
                left = r.below(p.longest);
            }
            I[k] = kernel_of(p, region, K, r);
        } else {
            const uint64_t cell = (uint64_t)(j / p.rh) * 0x9E3779B1u + (uint64_t)(i / p.rw);
            I[k] = kernel_of(p, (long)((cell * 0x2545F4914F6CDD1Dull) >> 40), K, r);
        }
    }
}

#pragma clang attribute pop

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const standin::Plugin plugin = standin::load("kernel_bank_smooth");
    const size_t blocks = standin_live_blocks(), arrays = standin_live_arrays();
    {
        FuzzedDataProvider in(data, size);
        const int nlhs = in.ConsumeIntegralInRange(-1, 2);
        const int nrhs = in.ConsumeIntegralInRange(0, 4);
        const bool large = in.ConsumeIntegralInRange(0, 3) == 0;
        MapPlan plan;
        Shape s = large ? large_shape(in, plan) : small_shape(in);
        size_t m = s.A_dims[0], n = columns(s.A_dims);
        size_t e = s.bank_dims[0], f = s.bank_dims[1];
        const double K = s.K;

        Argument A, bank, I;
        if (!large) {
            A = make(in, s.A_dims, [&](size_t) { return value(in, K); });
            bank = make(in, s.bank_dims, [&](size_t) { return value(in, K); });
            I = make(in, s.I_dims, [&](size_t) {
                return in.ConsumeIntegralInRange(0, 3) ? 1.0 + in.ConsumeIntegralInRange<int>(0, 3)
                                                       : value(in, K);
            });
        } else {
            Random r{in.ConsumeIntegral<uint64_t>()};
            const long ef = (long)(e * f);
            std::vector<int> styles((size_t)K);
            for (int &st : styles) st = r.below(8);
            auto zero = [](size_t) { return 0.0; };
            A = make(in, s.A_dims, zero);
            bank = make(in, s.bank_dims, zero);
            I = make(in, s.I_dims, zero);
            if (A.double_) draw_image(r, mxGetPr(A.array.get()), m * n, plan.unusual);
            if (bank.double_) draw_bank(r, mxGetPr(bank.array.get()), ef, styles, plan.unusual);
            if (I.double_) draw_map(r, mxGetPr(I.array.get()), (long)m, (long)n, plan, (long)K);
            // Now and then one value anywhere in the map that may name no kernel.
            if (I.double_ && m * n > 0 && in.ConsumeIntegralInRange(0, 15) == 15)
                mxGetPr(I.array.get())[in.ConsumeIntegral<uint32_t>() % (m * n)] = value(in, K);
        }
        if (!large && in.ConsumeIntegralInRange(0, 15) == 15) {
            pose(in, s, A, bank, I);
            m = s.A_dims[0], n = columns(s.A_dims), e = s.bank_dims[0], f = s.bank_dims[1];
        }
        const mxArray *all[4] = {A.array.get(), bank.array.get(), I.array.get(), A.array.get()};
        std::vector<const mxArray *> inputs(all, all + nrhs);

        standin::Outcome o = standin::call(plugin, nlhs, inputs);
        CHECK(o.clean(), "host memory left behind");

        const char *error = nullptr;
        if (nrhs <= 2) error = kInputs;
        else if (nlhs != 1) error = kOutputs;
        else if (e % 2 != 1 || f % 2 != 1) error = kOdd;
        else if (s.I_dims[0] != m || columns(s.I_dims) != n) error = kSameSize;
        else if (!A.double_) error = kAKind;
        else if (!bank.double_) error = kBankKind;
        else if (!I.double_) error = kIKind;
        else if (!fits((double)m) || !fits((double)n) || !fits((double)m * (double)n))
            error = kABig;
        else if (!fits((double)e) || !fits((double)f) || !fits(whole_kernels(s.bank_dims)))
            error = kBankBig;
        else {
            const double *idx = mxGetPr(I.array.get());
            for (size_t k = 0; k < m * n; k++) {
                const double q = std::trunc(idx[k] - 1);   // NaN fails both tests
                if (!(q >= 0 && q < K)) error = kIndex;
            }
            if (!error && more_than_2d(s.A_dims)) error = kA2D;
            if (!error && more_than_2d(s.I_dims)) error = kI2D;
        }
        if (error) {
            CHECK(o.raised() && o.id().empty() && o.message() == error,
                  o.message() + " instead of " + error);
            CHECK(o.outputs[0] == nullptr, "an output after an error");
        } else {
            const double *a = mxGetPr(A.array.get()), *w = mxGetPr(bank.array.get()),
                         *idx = mxGetPr(I.array.get());
            const std::string shown = std::to_string(m) + "x" + std::to_string(n) + ", bank " +
                                      std::to_string(e) + "x" + std::to_string(f) + " K " +
                                      std::to_string(K);
            CHECK(!o.raised(), o.message() + " (" + shown + ")");
            const mxArray *B = o.outputs[0].get();
            CHECK(B && standin_class(B) == mxDOUBLE_CLASS && !mxIsComplex(B), "");
            CHECK(mxGetM(B) == m && mxGetN(B) == n, "");
            const std::vector<double> want =
                smoothing_reference(a, (int64_t)m, (int64_t)n, w, (int64_t)e, (int64_t)f, idx);
            const std::vector<double> got = standin::values(B);
            for (size_t k = 0; k < m * n; k++)
                CHECK(same(got[k], want[k]), shown + ", pixel " + std::to_string(k) + ": " +
                                                 std::to_string(got[k]) + " instead of " +
                                                 std::to_string(want[k]));
            // Each interior path on its own, into an output of garbage.
            for (int path = 0; path < Paths(); path++) {
                if (!PathRuns(path)) continue;
                std::vector<double> core(m * n, -12345.678);
                SmoothWithPath(a, (int)m, (int)n, w, (int)e, (int)f, idx, core.data(), path);
                for (size_t k = 0; k < m * n; k++)
                    CHECK(same(core[k], want[k]),
                          shown + ", " + PathName(path) + ", pixel " + std::to_string(k) + ": " +
                              std::to_string(core[k]) + " instead of " + std::to_string(want[k]));
            }
        }
    }
    CHECK(standin_live_blocks() == blocks && standin_live_arrays() == arrays,
          "arrays outlive a call");
    return 0;
}
