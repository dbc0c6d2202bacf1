// kernel_bank_smooth as the host sees it: the built plug-in file loaded into
// the stand-in host, its checks in order, its rejections of inputs it cannot
// read, and its results against a plain loop over every tap, bit for bit.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "client.hpp"
#include "error_table.hpp"
#include "kernel_bank_smooth_errors.hpp"
#include "kernel_bank_smooth_reference.hpp"

using standin::Array;
using Dims = std::vector<size_t>;
using namespace kernel_bank_smooth_errors;

namespace {

::testing::Environment *const kErrorCheck = error_table::hold(kCommand, kTable);

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

const standin::Plugin &plugin()
{
    static const standin::Plugin p = standin::load("kernel_bank_smooth");
    return p;
}

bool is32() { return sizeof(void *) == 4; }

size_t count(const Dims &d)
{
    size_t c = 1;
    for (size_t x : d) c *= x;
    return c;
}

// A double array of the given shape holding first, first + 1, ...
Array ramp(const Dims &d, double first = 1.0)
{
    std::vector<double> v(count(d));
    for (size_t k = 0; k < v.size(); k++) v[k] = first + (double)k;
    return standin::doubles(d, v);
}

Array filled(const Dims &d, double value)
{
    return standin::doubles(d, std::vector<double>(count(d), value));
}

// A 1-by-1 double array that the host reports as having shape d: for sizes
// that cannot be allocated, and must be rejected before any data is read.
Array posed(const Dims &d)
{
    Array a = standin::doubles(1, 1, {1.0});
    standin_set_dims(a.get(), d.size(), d.data());
    return a;
}

std::vector<double> reference(const mxArray *A, const mxArray *bank, const mxArray *I)
{
    const mwSize *d = mxGetDimensions(bank);
    return smoothing_reference(mxGetPr(A), (int64_t)mxGetM(A), (int64_t)mxGetN(A), mxGetPr(bank),
                               (int64_t)d[0], (int64_t)d[1], mxGetPr(I));
}

uint64_t bits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

std::string show(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (0x%016llx)", x, (unsigned long long)bits(x));
    return text;
}

// Equal bit patterns (so NaN matches NaN and -0 differs from +0); with
// any_nan, every NaN matches every other, whatever its sign and payload.
::testing::AssertionResult same_bits(const std::vector<double> &got,
                                     const std::vector<double> &want, bool any_nan = false)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " elements, want " << want.size();
    for (size_t k = 0; k < got.size(); k++) {
        if (any_nan && std::isnan(got[k]) && std::isnan(want[k])) continue;
        if (bits(got[k]) != bits(want[k]))
            return ::testing::AssertionFailure()
                   << "element " << k << " is " << show(got[k]) << ", want " << show(want[k]);
    }
    return ::testing::AssertionSuccess();
}

// What one call ended with.
struct Result {
    bool raised = false;
    std::string message;
    size_t m = 0, n = 0;
    std::vector<double> B;
};

// Call with the inputs; check what every call must hold, whatever its end.
Result run(const std::vector<const mxArray *> &in, int nlhs = 1)
{
    standin::Outcome o = standin::call(plugin(), nlhs, in);
    EXPECT_TRUE(o.clean()) << "host memory left behind";
    Result r;
    r.raised = o.raised();
    r.message = o.message();
    if (r.raised) {
        EXPECT_EQ(o.id(), "") << "messages go without identifier";
        for (const Array &out : o.outputs) EXPECT_EQ(out, nullptr) << "created before a check";
        return r;
    }
    const mxArray *B = o.outputs.at(0).get();
    EXPECT_NE(B, nullptr);
    if (!B) return r;
    EXPECT_EQ(standin_class(B), mxDOUBLE_CLASS);
    EXPECT_FALSE(mxIsComplex(B));
    EXPECT_FALSE(mxIsSparse(B));
    EXPECT_EQ(standin_ndim(B), 2u);
    r.m = (size_t)mxGetM(B);
    r.n = (size_t)mxGetN(B);
    r.B = standin::values(B);
    return r;
}

// A successful call: its output has the reported shape of A and the
// reference values, bit for bit.
void expect_smoothed(const mxArray *A, const mxArray *bank, const mxArray *I,
                     const std::vector<const mxArray *> &extra = {})
{
    std::vector<const mxArray *> in = {A, bank, I};
    in.insert(in.end(), extra.begin(), extra.end());
    Result r = run(in);
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_EQ(r.m, (size_t)mxGetM(A));
    EXPECT_EQ(r.n, (size_t)mxGetN(A));
    EXPECT_TRUE(same_bits(r.B, reference(A, bank, I)));
}

void expect_message(const std::vector<const mxArray *> &in, const char *message, int nlhs = 1)
{
    Result r = run(in, nlhs);
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.message, message);
}

std::string test_name(const char *what)
{
    std::string s = what;
    for (char &ch : s)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return s;
}

// ---- Argument checks, in order ----

struct CheckCase {
    const char *what;
    int nlhs, nrhs;
    Dims a, bank, i;
    const char *message;   // nullptr: accepted
};

class Checks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Checks, InOrder)
{
    const CheckCase &c = GetParam();
    Array A = ramp(c.a), bank = filled(c.bank, 1.0), I = filled(c.i, 1.0);
    // Inputs after the third: kinds the command could not read, never looked at.
    Array text = standin::full(mxCHAR_CLASS, {1, 3});
    Array sp = standin::sparse(2, 2, {0, 1, 1}, {1});
    Array handle = standin::full(mxFUNCTION_CLASS, {1, 1});
    std::vector<const mxArray *> all = {A.get(),    bank.get(), I.get(),
                                        text.get(), sp.get(),   handle.get()};
    std::vector<const mxArray *> in(all.begin(), all.begin() + c.nrhs);
    if (!c.message) {
        expect_smoothed(A.get(), bank.get(), I.get(), {in.begin() + 3, in.end()});
    } else {
        expect_message(in, c.message, c.nlhs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Checks,
    ::testing::Values(
        CheckCase{"no input", 1, 0, {2, 3}, {3, 3}, {2, 3}, kInputs},
        CheckCase{"one input", 1, 1, {2, 3}, {3, 3}, {2, 3}, kInputs},
        CheckCase{"two inputs", 1, 2, {2, 3}, {3, 3}, {2, 3}, kInputs},
        CheckCase{"two inputs, no output", 0, 2, {2, 3}, {3, 3}, {2, 3}, kInputs},
        CheckCase{"two inputs, two outputs", 2, 2, {2, 3}, {3, 3}, {2, 3}, kInputs},
        CheckCase{"two inputs, even bank", 1, 2, {2, 3}, {2, 2}, {2, 3}, kInputs},
        CheckCase{"no output", 0, 3, {2, 3}, {3, 3}, {2, 3}, kOutputs},
        CheckCase{"two outputs", 2, 3, {2, 3}, {3, 3}, {2, 3}, kOutputs},
        CheckCase{"negative output count", -1, 3, {2, 3}, {3, 3}, {2, 3}, kOutputs},
        CheckCase{"no output, even bank", 0, 3, {2, 3}, {2, 2}, {3, 2}, kOutputs},
        CheckCase{"0-by-0 bank", 1, 3, {2, 3}, {0, 0}, {2, 3}, kOdd},
        CheckCase{"2-by-3 bank", 1, 3, {2, 3}, {2, 3}, {2, 3}, kOdd},
        CheckCase{"3-by-2 bank", 1, 3, {2, 3}, {3, 2}, {2, 3}, kOdd},
        CheckCase{"3-by-4-by-2 bank", 1, 3, {2, 3}, {3, 4, 2}, {2, 3}, kOdd},
        CheckCase{"0-by-3 bank", 1, 3, {2, 3}, {0, 3}, {2, 3}, kOdd},
        CheckCase{"even bank and I of another size", 1, 3, {2, 3}, {2, 3}, {3, 3}, kOdd},
        CheckCase{"even bank over an empty image", 1, 3, {0, 0}, {2, 2}, {0, 0}, kOdd},
        CheckCase{"I transposed", 1, 3, {2, 3}, {3, 3}, {3, 2}, kSameSize},
        CheckCase{"I with fewer rows", 1, 3, {2, 3}, {3, 3}, {1, 3}, kSameSize},
        CheckCase{"I with more columns", 1, 3, {2, 3}, {3, 3}, {2, 4}, kSameSize},
        CheckCase{"I empty, A not", 1, 3, {2, 3}, {3, 3}, {0, 0}, kSameSize},
        CheckCase{"A empty, I not", 1, 3, {0, 0}, {3, 3}, {1, 1}, kSameSize},
        CheckCase{"A 0-by-3, I 3-by-0", 1, 3, {0, 3}, {3, 3}, {3, 0}, kSameSize},
        CheckCase{"I 2-by-3-by-2 against A 2-by-3", 1, 3, {2, 3}, {3, 3}, {2, 3, 2}, kSameSize},
        CheckCase{"three inputs", 1, 3, {2, 3}, {3, 3}, {2, 3}, nullptr},
        CheckCase{"four inputs", 1, 4, {2, 3}, {3, 3}, {2, 3}, nullptr},
        CheckCase{"five inputs", 1, 5, {2, 3}, {3, 3}, {2, 3}, nullptr},
        CheckCase{"six inputs, a function handle last", 1, 6, {2, 3}, {3, 3}, {2, 3}, nullptr},
        CheckCase{"1-by-1 bank", 1, 3, {2, 3}, {1, 1}, {2, 3}, nullptr},
        CheckCase{"1-by-5 bank", 1, 3, {2, 3}, {1, 5}, {2, 3}, nullptr},
        CheckCase{"bank of two kernels", 1, 3, {2, 3}, {3, 3, 2}, {2, 3}, nullptr},
        CheckCase{"4-d bank", 1, 3, {2, 3}, {3, 1, 2, 2}, {2, 3}, nullptr},
        // Dimensions after the second: B would not have A's shape.
        CheckCase{"3-d A, 2-d I of its reported size", 1, 3, {2, 3, 2}, {3, 3}, {2, 6}, kA2D},
        CheckCase{"3-d A and I of one shape", 1, 3, {4, 4, 3}, {3, 3}, {4, 4, 3}, kA2D},
        CheckCase{"4-d A", 1, 3, {2, 3, 1, 2}, {3, 3}, {2, 6}, kA2D},
        CheckCase{"3-d A without rows", 1, 3, {0, 3, 2}, {3, 3}, {0, 6}, kA2D},
        CheckCase{"3-d A under an even bank", 1, 3, {2, 3, 2}, {2, 3}, {2, 6}, kOdd},
        CheckCase{"3-d A, I of another size", 1, 3, {2, 3, 2}, {3, 3}, {2, 3}, kSameSize},
        CheckCase{"2-d A, 3-d I of its reported size", 1, 3, {2, 6}, {3, 3}, {2, 3, 2}, kI2D},
        CheckCase{"2-d A, 3-d I without rows", 1, 3, {0, 6}, {3, 3}, {0, 3, 2}, kI2D},
        CheckCase{"A and I 2-by-3-by-1", 1, 3, {2, 3, 1}, {3, 3}, {2, 3, 1, 1}, nullptr},
        CheckCase{"3-d bank", 1, 3, {2, 3}, {3, 3, 1}, {2, 3}, nullptr},
        CheckCase{"kernel larger than the image", 1, 3, {2, 3}, {7, 5}, {2, 3}, nullptr}),
    [](const auto &info) { return test_name(info.param.what); });

TEST(Checks, ExtraInputsLeaveTheResultAsItIs)
{
    Array A = ramp({3, 4}), I = filled({3, 4}, 1.0);
    Array bank = standin::doubles({3, 1}, {0.25, 0.5, 0.25});
    Result three = run({A.get(), bank.get(), I.get()});
    Result four = run({A.get(), bank.get(), I.get(), A.get()});
    ASSERT_FALSE(three.raised || four.raised);
    EXPECT_TRUE(same_bits(four.B, three.B));
}

// ---- Inputs the command cannot read ----

// An array of shape d of another kind than full real double.
struct Kind {
    const char *what;
    Array (*make)(const Dims &d);
};

const Kind kKinds[] = {
    {"single", [](const Dims &d) { return standin::full(mxSINGLE_CLASS, d); }},
    {"int32", [](const Dims &d) { return standin::full(mxINT32_CLASS, d); }},
    {"uint8", [](const Dims &d) { return standin::full(mxUINT8_CLASS, d); }},
    {"logical", [](const Dims &d) { return standin::full(mxLOGICAL_CLASS, d); }},
    {"char", [](const Dims &d) { return standin::full(mxCHAR_CLASS, d); }},
    {"complex", [](const Dims &d) { return standin::full(mxDOUBLE_CLASS, d, true); }},
    {"sparse",
     [](const Dims &d) {
         std::vector<size_t> jc(d[1] + 1, 0);
         return standin::sparse(d[0], d[1], jc, {});
     }},
    {"sparse with entries",
     [](const Dims &d) {
         std::vector<size_t> jc(d[1] + 1, 1);
         jc[0] = 0;
         return standin::sparse(d[0], d[1], jc, {0});
     }},
    {"complex sparse",
     [](const Dims &d) {
         std::vector<size_t> jc(d[1] + 1, 0);
         return standin::sparse(d[0], d[1], jc, {}, mxDOUBLE_CLASS, true);
     }},
    {"sparse logical",
     [](const Dims &d) {
         std::vector<size_t> jc(d[1] + 1, 0);
         return standin::sparse(d[0], d[1], jc, {}, mxLOGICAL_CLASS);
     }},
    // Kinds without data of their own, whose data address is never to be asked.
    {"function handle", [](const Dims &d) { return standin::full(mxFUNCTION_CLASS, d); }},
    {"object", [](const Dims &d) { return standin::full(mxUNKNOWN_CLASS, d); }},
    {"cell", [](const Dims &d) { return standin::full(mxCELL_CLASS, d); }},
    {"struct", [](const Dims &d) { return standin::full(mxSTRUCT_CLASS, d); }},
};

class Kinds : public ::testing::TestWithParam<std::tuple<int, size_t>> {};

std::string kind_name(const ::testing::TestParamInfo<std::tuple<int, size_t>> &info)
{
    const char *const slots[3] = {"A", "bank", "I"};
    return std::string(slots[std::get<0>(info.param)]) + "_" +
           test_name(kKinds[std::get<1>(info.param)].what);
}

TEST_P(Kinds, AreRejectedNamingTheInput)
{
    const int slot = std::get<0>(GetParam());
    const Kind &kind = kKinds[std::get<1>(GetParam())];
    const Dims d = {3, 3};
    Array good[3] = {ramp(d), filled(d, 1.0), filled(d, 1.0)};
    Array bad = kind.make(d);
    std::vector<const mxArray *> in = {good[0].get(), good[1].get(), good[2].get()};
    in[slot] = bad.get();
    const char *const messages[3] = {kAKind, kBankKind, kIKind};
    expect_message(in, messages[slot]);
}

INSTANTIATE_TEST_SUITE_P(Table, Kinds,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Range<size_t>(0, sizeof kKinds /
                                                                            sizeof kKinds[0])),
                         kind_name);

TEST(Kinds, ComeAfterTheFourChecksAndInInputOrder)
{
    Array A = ramp({2, 3}), bank = filled({3, 3}, 1.0), I = filled({2, 3}, 1.0);
    Array sparseA = standin::sparse(2, 3, {0, 0, 0, 0}, {});
    Array singleBank = standin::full(mxSINGLE_CLASS, {3, 3});
    Array evenSingleBank = standin::full(mxSINGLE_CLASS, {2, 3});
    Array complexI = standin::full(mxDOUBLE_CLASS, {2, 3}, true);
    Array wideInt = standin::full(mxINT32_CLASS, {3, 2});
    expect_message({sparseA.get(), bank.get()}, kInputs);
    expect_message({sparseA.get(), bank.get(), I.get()}, kOutputs, 0);
    expect_message({sparseA.get(), evenSingleBank.get(), I.get()}, kOdd);
    expect_message({A.get(), bank.get(), wideInt.get()}, kSameSize);
    expect_message({sparseA.get(), singleBank.get(), complexI.get()}, kAKind);
    expect_message({A.get(), singleBank.get(), complexI.get()}, kBankKind);
    // The map is read only once every input is known to be readable.
    Array zeros = filled({2, 3}, 0.0);
    expect_message({sparseA.get(), bank.get(), zeros.get()}, kAKind);
    // A handle in every place at once: the first is named, no data is asked.
    Array h = standin::full(mxFUNCTION_CLASS, {1, 1});
    expect_message({h.get(), h.get(), h.get()}, kAKind);
    expect_message({A.get(), h.get(), I.get()}, kBankKind);
}

TEST(TwoDimensions, AreTestedLastSoThatEveryEarlierMessageStands)
{
    Array A3 = ramp({2, 3, 2}), I3 = filled({2, 3, 2}, 1.0), I6 = filled({2, 6}, 1.0);
    Array A6 = ramp({2, 6}), bank = filled({3, 3}, 1.0);
    Array single3 = standin::full(mxSINGLE_CLASS, {2, 3, 2});
    Array zeros6 = filled({2, 6}, 0.0), zeros3 = filled({2, 3, 2}, 0.0);
    expect_message({single3.get(), bank.get(), I6.get()}, kAKind);
    expect_message({A6.get(), bank.get(), single3.get()}, kIKind);
    expect_message({A3.get(), bank.get(), zeros6.get()}, kIndex);
    expect_message({A6.get(), bank.get(), zeros3.get()}, kIndex);
    // A before I.
    expect_message({A3.get(), bank.get(), I3.get()}, kA2D);
    expect_message({A6.get(), bank.get(), I3.get()}, kI2D);
}

// ---- Index values ----

// Bank of three 1-by-3 kernels over the 1-by-3 image 10, 20, 30: kernel 1
// takes the left neighbour, kernel 2 the right one, kernel 3 the pixel itself.
struct IndexCase {
    const char *what;
    double value;    // I at the middle pixel; the others are 1
    double middle;   // the middle pixel of the result; NaN: rejected
};

class Indices : public ::testing::TestWithParam<IndexCase> {};

TEST_P(Indices, TruncateToAKernelOrAreRejected)
{
    const IndexCase &c = GetParam();
    Array A = standin::doubles(1, 3, {10, 20, 30});
    Array bank = standin::doubles({1, 3, 3}, {1, 0, 0, 0, 0, 1, 0, 1, 0});
    for (int at = 0; at < 3; at++) {
        std::vector<double> map = {1, 1, 1};
        map[at] = c.value;
        Array I = standin::doubles(1, 3, map);
        if (std::isnan(c.middle)) {
            expect_message({A.get(), bank.get(), I.get()}, kIndex);
        } else {
            expect_smoothed(A.get(), bank.get(), I.get());
            if (at == 1) { EXPECT_EQ(run({A.get(), bank.get(), I.get()}).B.at(1), c.middle); }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Indices,
    ::testing::Values(
        IndexCase{"1", 1.0, 10}, IndexCase{"1.5", 1.5, 10}, IndexCase{"1.999", 1.999, 10},
        IndexCase{"2", 2.0, 30}, IndexCase{"just below 2", std::nextafter(2.0, 0.0), 10},
        IndexCase{"0.5", 0.5, 10}, IndexCase{"just below 1", std::nextafter(1.0, 0.0), 10},
        IndexCase{"3", 3.0, 20}, IndexCase{"K + 0.5", 3.5, 20},
        IndexCase{"just below K + 1", std::nextafter(4.0, 0.0), 20}, IndexCase{"0", 0.0, kNaN},
        IndexCase{"-0", -0.0, kNaN}, IndexCase{"-0.5", -0.5, kNaN}, IndexCase{"-1", -1.0, kNaN},
        // 1e-300 - 1 rounds to -1, whose truncation is no kernel.
        IndexCase{"tiny positive", 1e-300, kNaN}, IndexCase{"K + 1", 4.0, kNaN},
        IndexCase{"K + 1.5", 4.5, kNaN}, IndexCase{"NaN", kNaN, kNaN}, IndexCase{"Inf", kInf, kNaN},
        IndexCase{"-Inf", -kInf, kNaN}, IndexCase{"2^31 + 1", 2147483649.0, kNaN},
        IndexCase{"-2^31", -2147483648.0, kNaN}, IndexCase{"1e300", 1e300, kNaN},
        IndexCase{"-1e300", -1e300, kNaN}),
    [](const auto &info) { return test_name(info.param.what); });

// The map of a large image is tested a group of columns at a time, as the
// core meets them: one value that names no kernel, wherever it lies (in
// the first column or the last, in a border row or the interior, in the
// first group of columns or a later one), is the same error, the output
// made before it is discarded, and no kernel is read for it (in the strict
// modes a read past the bank faults).  Under a 2-D A whose I has more
// dimensions, or the other way round, the bad value is still the error.
TEST(Indices, OneBadValueAnywhereInALargeMapIsTheError)
{
    const size_t m = 45, n = 30;
    Array A = ramp({m, n});
    std::vector<double> weights(5 * 3 * 2);
    for (size_t k = 0; k < weights.size(); k++) weights[k] = 1.0 + (double)(k % 7);
    Array bank = standin::doubles({5, 3, 2}, weights);
    std::vector<double> good(m * n);
    for (size_t k = 0; k < good.size(); k++) good[k] = 1.0 + (double)(k / 3 % 2);
    Array I = standin::doubles(m, n, good);
    expect_smoothed(A.get(), bank.get(), I.get());
    const size_t places[][2] = {{0, 0}, {m - 1, 0}, {20, 3},     {0, 7},     {44, 7},
                                {1, 8}, {22, 15},   {m - 2, 23}, {2, n - 1}, {m - 1, n - 1}};
    for (const auto &at : places) {
        for (double bad : {kNaN, 0.0, 3.0, -kInf}) {
            std::vector<double> map = good;
            map[at[0] + m * at[1]] = bad;
            Array J = standin::doubles(m, n, map);
            SCOPED_TRACE(std::to_string(bad) + " at (" + std::to_string(at[0]) + ", " +
                         std::to_string(at[1]) + ")");
            Result r = run({A.get(), bank.get(), J.get()});
            EXPECT_TRUE(r.raised);
            EXPECT_EQ(r.message, kIndex);
            Array J3 = standin::doubles({m, n / 2, 2}, map);
            Array A3 = ramp({m, n / 2, 2});
            expect_message({A.get(), bank.get(), J3.get()}, kIndex);
            expect_message({A3.get(), bank.get(), J.get()}, kIndex);
        }
    }
}

TEST(Indices, ABankWithoutAWholeKernelNamesNone)
{
    Array A = ramp({2, 2}), I = filled({2, 2}, 1.0), half = filled({2, 2}, 0.5);
    Array none = standin::full(mxDOUBLE_CLASS, {3, 3, 0});
    Array none4 = standin::full(mxDOUBLE_CLASS, {3, 1, 2, 0});
    expect_message({A.get(), none.get(), I.get()}, kIndex);
    expect_message({A.get(), none.get(), half.get()}, kIndex);
    expect_message({A.get(), none4.get(), I.get()}, kIndex);
}

// ---- Sizes beyond the core's int arithmetic (posed, never allocated) ----

struct SizeCase {
    const char *what;
    Dims a, bank, i;
    const char *message;   // nullptr: accepted (nothing is read)
    bool wide_only;        // sizes a 32-bit host cannot report
};

// A case shows as its name (its bytes hold padding no one set).
void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.what; }

class Sizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Sizes, AreRejectedBeforeAnyDataIsRead)
{
    const SizeCase &c = GetParam();
    if (c.wide_only && is32()) GTEST_SKIP() << "sizes beyond a 32-bit host";
    Array A = posed(c.a), bank = posed(c.bank), I = posed(c.i);
    if (c.message) {
        expect_message({A.get(), bank.get(), I.get()}, c.message);
    } else {
        Result r = run({A.get(), bank.get(), I.get()});
        ASSERT_FALSE(r.raised) << r.message;
        EXPECT_EQ(r.m, (size_t)mxGetM(A.get()));
        EXPECT_EQ(r.n, (size_t)mxGetN(A.get()));
        EXPECT_TRUE(r.B.empty());
    }
}

const size_t kBeyondInt = (size_t)INT32_MAX + 2;   // odd

INSTANTIATE_TEST_SUITE_P(
    Table, Sizes,
    ::testing::Values(
        SizeCase{"A 65536-by-65536", {65536, 65536}, {1, 1}, {65536, 65536}, kABig, false},
        SizeCase{"A of 2^31 elements in three dimensions",
                 {2, 32768, 32768},
                 {3, 3},
                 {2, 1073741824},
                 kABig,
                 false},
        SizeCase{"A rows beyond int, no columns", {kBeyondInt, 0}, {1, 1}, {kBeyondInt, 0}, kABig, true},
        SizeCase{"A columns beyond int, no rows", {0, kBeyondInt}, {1, 1}, {0, kBeyondInt}, kABig, true},
        SizeCase{"A checked before the bank",
                 {65536, 65536},
                 {kBeyondInt, 1},
                 {65536, 65536},
                 kABig,
                 true},
        SizeCase{"bank rows beyond int", {1, 1}, {kBeyondInt, 1}, {1, 1}, kBankBig, true},
        SizeCase{"bank columns beyond int", {0, 0}, {1, kBeyondInt}, {0, 0}, kBankBig, true},
        SizeCase{"whole kernels beyond int", {1, 1}, {3, 3, 238609295}, {1, 1}, kBankBig, true},
        SizeCase{"whole kernels beyond int under an empty image",
                 {0, 0},
                 {3, 3, 238609295},
                 {0, 0},
                 kBankBig,
                 true},
        SizeCase{"kernel beyond int, no kernel, empty image",
                 {0, 0},
                 {46341, 46341, 0},
                 {0, 0},
                 nullptr,
                 false},
        SizeCase{"kernel beyond int, no kernel, one pixel",
                 {1, 1},
                 {46341, 46341, 0},
                 {1, 1},
                 kIndex,
                 false}),
    [](const auto &info) { return test_name(info.param.what); });

// Each size is tested on its own: rows at the int limit pass where the bank
// then fails; a tall image whose element count alone is too large; a bank
// without a kernel whose rows or columns alone are too large.
INSTANTIATE_TEST_SUITE_P(
    EachSize, Sizes,
    ::testing::Values(
        SizeCase{"A rows at the int limit, bank rows beyond int",
                 {(size_t)INT32_MAX, 1},
                 {kBeyondInt, 1},
                 {(size_t)INT32_MAX, 1},
                 kBankBig,
                 true},
        SizeCase{"A 2^20-by-2^12", {1 << 20, 1 << 12}, {1, 1}, {1 << 20, 1 << 12}, kABig, false},
        SizeCase{"bank rows beyond int, no kernel, empty image",
                 {0, 0},
                 {kBeyondInt, 1, 0},
                 {0, 0},
                 kBankBig,
                 true},
        SizeCase{"bank columns beyond int, no kernel, empty image",
                 {0, 0},
                 {1, kBeyondInt, 0},
                 {0, 0},
                 kBankBig,
                 true},
        // Kernels at the int limits, no kernel: the core's sizes of a tile
        // and of a window stay in range (the sanitizer tree holds it).
        SizeCase{"bank columns at the int limit, no kernel, one pixel",
                 {1, 1},
                 {1, (size_t)INT32_MAX, 0},
                 {1, 1},
                 kIndex,
                 false},
        SizeCase{"bank rows at the int limit, no kernel, one pixel",
                 {1, 1},
                 {(size_t)INT32_MAX, 1, 0},
                 {1, 1},
                 kIndex,
                 false},
        SizeCase{"bank rows and columns at the int limit, no kernel, one pixel",
                 {1, 1},
                 {(size_t)INT32_MAX, (size_t)INT32_MAX, 0},
                 {1, 1},
                 kIndex,
                 false},
        SizeCase{"bank rows and columns at the int limit, no kernel, empty image",
                 {0, 3},
                 {(size_t)INT32_MAX, (size_t)INT32_MAX, 0},
                 {0, 3},
                 nullptr,
                 false}),
    [](const auto &info) { return test_name(info.param.what); });

// A row of more pixels than the square root of the int range: only the
// element count is held to it.
TEST(Sizes, AWideRowWithinTheIntRangeIsSmoothed)
{
    const size_t n = 50001;
    Array A = ramp({1, n}, 1.0), bank = filled({1, 3}, 1.0), I = filled({1, n}, 1.0);
    Result r = run({A.get(), bank.get(), I.get()});
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_TRUE(same_bits(r.B, reference(A.get(), bank.get(), I.get())));
}

TEST(Sizes, ABankOfTheMostKernelsTheCoreCanIndexIsAccepted)
{
    // 2^31 - 1 kernels of one weight; the map names the first only.
    Array A = standin::doubles(1, 1, {0.1}), I = standin::doubles(1, 1, {1.0});
    Array bank = posed({1, 1, (size_t)INT32_MAX});
    mxGetPr(bank.get())[0] = 3.0;
    Result r = run({A.get(), bank.get(), I.get()});
    ASSERT_FALSE(r.raised) << r.message;
    volatile double a = 0.1, w = 3.0;
    EXPECT_TRUE(same_bits(r.B, {(a * w) / w}));
}

// ---- Results ----

// Smooth A (m-by-n) with the bank of e-by-f kernels and the map I.
Result smooth(size_t m, size_t n, const std::vector<double> &a, const Dims &bank_dims,
              const std::vector<double> &bank, const std::vector<double> &map)
{
    Array A = standin::doubles(m, n, a), W = standin::doubles(bank_dims, bank);
    Array I = standin::doubles(m, n, map);
    Result r = run({A.get(), W.get(), I.get()});
    EXPECT_FALSE(r.raised) << r.message;
    // Which NaN an operation passes on is the compiler's choice (operand order).
    EXPECT_TRUE(same_bits(r.B, reference(A.get(), W.get(), I.get()), true));
    return r;
}

struct ExampleCase {
    const char *what;
    size_t m, n;
    std::vector<double> a;
    Dims bank_dims;
    std::vector<double> bank;
    std::vector<double> want;   // the map is all ones
};

class Examples : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(Examples, GiveTheirValues)
{
    const ExampleCase &c = GetParam();
    Result r = smooth(c.m, c.n, c.a, c.bank_dims, c.bank, std::vector<double>(c.m * c.n, 1.0));
    EXPECT_EQ(r.m, c.m);
    EXPECT_EQ(r.n, c.n);
    // The machine picks the sign of a NaN that an operation makes.
    EXPECT_TRUE(same_bits(r.B, c.want, true));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Examples,
    ::testing::Values(
        // Corners are means of four, edges of six, the centre of nine.
        ExampleCase{"3-by-3 mean",
                    3,
                    3,
                    {1, 2, 3, 4, 5, 6, 7, 8, 9},
                    {3, 3},
                    std::vector<double>(9, 1.0),
                    {3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7}},
        // The first kernel row meets the row above: each pixel takes the one above.
        ExampleCase{"3-by-1 kernel 1, 0, 0",
                    3,
                    2,
                    {1, 2, 3, 4, 5, 6},
                    {3, 1},
                    {1, 0, 0},
                    {kNaN, 1, 2, kNaN, 4, 5}},
        // The first kernel column meets the column to the left.
        ExampleCase{"1-by-3 kernel 1, 0, 0",
                    2,
                    3,
                    {1, 2, 3, 4, 5, 6},
                    {1, 3},
                    {1, 0, 0},
                    {kNaN, kNaN, 1, 2, 3, 4}},
        ExampleCase{"3-by-1 kernel 0, 0, 1", 3, 1, {1, 2, 3}, {3, 1}, {0, 0, 1}, {2, 3, kNaN}},
        // Only the centre tap of a 5-by-5 kernel falls on a 1-by-1 image.
        ExampleCase{"1-by-1 image under 5-by-5",
                    1,
                    1,
                    {7},
                    {5, 5},
                    {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 2, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
                    {7}},
        // Weights summing to zero: the sign of the weighted sum, or NaN.
        ExampleCase{"zero weight sum, positive", 1, 3, {3, 5, 2}, {1, 3}, {1, 0, -1}, {5, kInf, 5}},
        ExampleCase{"zero weight sum, negative", 1, 3, {2, 5, 3}, {1, 3}, {1, 0, -1}, {5, -kInf, 5}},
        ExampleCase{"zero weight sum, zero sum", 1, 3, {4, 5, 4}, {1, 3}, {1, 0, -1}, {5, kNaN, 5}},
        ExampleCase{"kernel of zeros",
                    2,
                    2,
                    {1, -2, 3, 0},
                    {3, 3},
                    std::vector<double>(9, 0.0),
                    {kNaN, kNaN, kNaN, kNaN}},
        // Zero weights take part: NaN or an infinity under one spreads NaN.
        ExampleCase{"NaN under zero weights",
                    1,
                    5,
                    {1, 2, kNaN, 4, 5},
                    {1, 3},
                    {1, 0, 0},
                    {kNaN, kNaN, kNaN, kNaN, 4}},
        ExampleCase{"Inf under zero weights",
                    1,
                    5,
                    {1, 2, kInf, 4, 5},
                    {1, 3},
                    {1, 0, 0},
                    {kNaN, kNaN, kNaN, kInf, 4}},
        ExampleCase{"-Inf under zero weights",
                    1,
                    5,
                    {1, 2, -kInf, 4, 5},
                    {1, 3},
                    {0, 0, 1},
                    {2, -kInf, kNaN, kNaN, kNaN}},
        // The output element starts at +0.
        ExampleCase{"1-by-1 kernel of one",
                    1,
                    4,
                    {-0.0, 0.0, 1.5, -2},
                    {1, 1},
                    {1},
                    {0.0, 0.0, 1.5, -2}},
        ExampleCase{"1-by-1 kernel of minus one", 1, 3, {-0.0, 0.0, 2}, {1, 1}, {-1}, {-0.0, -0.0, 2}}),
    [](const auto &info) { return test_name(info.param.what); });

TEST(Results, BanksOfMoreDimensionsAreConsecutiveKernels)
{
    std::vector<double> w(3 * 3 * 4);
    for (size_t k = 0; k < w.size(); k++) w[k] = (double)((k * 7) % 5) - 1.0;
    Array A = ramp({4, 5}, -3.5);
    std::vector<double> map(20);
    for (size_t k = 0; k < map.size(); k++) map[k] = 1.0 + (double)(k % 4) + 0.25;
    Array I = standin::doubles(4, 5, map);
    Array b3 = standin::doubles({3, 3, 4}, w), b4 = standin::doubles({3, 3, 2, 2}, w);
    Array b5 = standin::doubles({3, 3, 1, 2, 2}, w);
    Result r3 = run({A.get(), b3.get(), I.get()});
    ASSERT_FALSE(r3.raised) << r3.message;
    EXPECT_TRUE(same_bits(r3.B, reference(A.get(), b3.get(), I.get())));
    for (const Array *b : {&b4, &b5}) {
        Result r = run({A.get(), b->get(), I.get()});
        ASSERT_FALSE(r.raised) << r.message;
        EXPECT_TRUE(same_bits(r.B, r3.B));
    }
}

TEST(Results, EmptyImagesGiveEmptyResultsOfTheirShape)
{
    // An image with no columns tells nothing of the dimensions after them:
    // 2-by-0-by-5 passes as 2-by-0.
    const Dims images[] = {{0, 0}, {0, 4}, {3, 0}, {2, 0, 5}};
    Array banks[] = {filled({3, 3}, 1.0), filled({5, 1, 2}, 1.0),
                     standin::full(mxDOUBLE_CLASS, {3, 3, 0}), filled({1, 1}, 1.0)};
    for (const Dims &d : images) {
        // I of the reported size of A: rows d[0], columns the rest.
        size_t cols = 1;
        for (size_t k = 1; k < d.size(); k++) cols *= d[k];
        Array A = standin::full(mxDOUBLE_CLASS, d), I = standin::full(mxDOUBLE_CLASS, {d[0], cols});
        for (const Array &bank : banks) {
            Result r = run({A.get(), bank.get(), I.get()});
            ASSERT_FALSE(r.raised) << r.message;
            EXPECT_EQ(r.m, d[0]);
            EXPECT_EQ(r.n, cols);
            EXPECT_TRUE(r.B.empty());
        }
    }
}

TEST(Results, RandomImagesBanksAndMapsMatchTheReference)
{
    std::mt19937 rng(20240607);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::normal_distribution<double> normal(0.0, 1.0);
    const double unusual[] = {kNaN, kInf, -kInf, -0.0, 0.0, 1e-310, 1e300, -1e300};
    for (int t = 0; t < 400; t++) {
        const size_t m = (size_t)uniform(1, 9), n = (size_t)uniform(1, 9);
        const size_t e = (size_t)(2 * uniform(0, 4) + 1), f = (size_t)(2 * uniform(0, 4) + 1);
        const size_t K = (size_t)uniform(1, 4);
        std::vector<double> a(m * n), w(e * f * K), map(m * n);
        for (double &x : a) {
            x = normal(rng) * 100.0;
            if (uniform(0, 40) == 0) x = unusual[uniform(0, 7)];
        }
        for (double &x : w) {
            switch (uniform(0, 5)) {
            case 0: x = 0.0; break;
            case 1: x = (double)uniform(-3, 3); break;
            default: x = normal(rng);
            }
        }
        for (double &x : map) {
            // Anywhere from 0.5 up to just below K + 1: all name a kernel.
            x = 0.5 + std::uniform_real_distribution<double>(0.0, (double)K + 0.5)(rng);
            if (uniform(0, 3) == 0) x = (double)uniform(1, (int)K);
        }
        Dims bank_dims = {e, f, K};
        if (uniform(0, 2) == 0) bank_dims = {e, f, 1, K};
        SCOPED_TRACE("case " + std::to_string(t));
        Result r = smooth(m, n, a, bank_dims, w, map);
        EXPECT_EQ(r.m, m);
        EXPECT_EQ(r.n, n);
    }
}

// Images tall enough for whole blocks of pixels in the interior, where the
// file takes its vector path: maps of long runs of one kernel down the
// columns and maps drawn per pixel, kernels up to 11 by 11.
TEST(Results, LargerImagesWithRunsAndPerPixelMapsMatchTheReference)
{
    std::mt19937 rng(77);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::normal_distribution<double> normal(0.0, 1.0);
    const double unusual[] = {kNaN, kInf, -kInf, -0.0, 0.0};
    for (int t = 0; t < 60; t++) {
        const size_t m = (size_t)uniform(10, 90), n = (size_t)uniform(1, 30);
        const size_t e = (size_t)(2 * uniform(0, 5) + 1), f = (size_t)(2 * uniform(0, 5) + 1);
        const size_t K = (size_t)uniform(1, 6);
        const bool runs = t % 2 == 0;
        std::vector<double> a(m * n), w(e * f * K), map(m * n);
        for (double &x : a) x = uniform(0, 200) == 0 ? unusual[uniform(0, 4)] : normal(rng) * 10.0;
        for (double &x : w) x = uniform(0, 300) == 0 ? unusual[uniform(0, 4)] : normal(rng);
        int q = 0, left = 0;
        for (double &x : map) {
            if (!runs || left-- == 0) {
                q = uniform(0, (int)K - 1);
                left = uniform(0, 60);
            }
            x = q + 1.5;
        }
        SCOPED_TRACE("case " + std::to_string(t) + (runs ? ", runs" : ", per pixel"));
        Result r = smooth(m, n, a, {e, f, K}, w, map);
        EXPECT_EQ(r.m, m);
        EXPECT_EQ(r.n, n);
    }
}

// Images wider than tall, kernels drawn per pixel: the last columns' index
// values end at a guard page in strict mode, so that no block reads past them.
TEST(Results, WideImagesWithPerPixelMapsMatchTheReference)
{
    std::mt19937 rng(79);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::normal_distribution<double> normal(0.0, 1.0);
    // m, n, e, f and K: 200 kernels take each other's slots in the last blocks too.
    const size_t shapes[][5] = {{40, 70, 3, 3, 5}, {64, 90, 1, 1, 200}, {64, 100, 3, 5, 200}};
    for (const auto &sh : shapes) {
        const size_t m = sh[0], n = sh[1], e = sh[2], f = sh[3], K = sh[4];
        std::vector<double> a(m * n), w(e * f * K), map(m * n);
        for (double &x : a) x = normal(rng);
        for (double &x : w) x = normal(rng);
        for (double &x : map) x = uniform(1, (int)K) + 0.25;
        SCOPED_TRACE(std::to_string(m) + "x" + std::to_string(n));
        Result r = smooth(m, n, a, {e, f, K}, w, map);
        EXPECT_EQ(r.m, m);
        EXPECT_EQ(r.n, n);
    }
}

}   // namespace
