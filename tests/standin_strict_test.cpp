// The stand-in host's strict mode (STANDIN_STRICT=under or over): each kind of
// stray access a plug-in could make ends the process at once, and what is
// allowed still works.  Run under each end; without strict mode the fault
// cases are skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client.hpp"

using standin::Array;

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif

// A guard-page hit ends the process the way a stray access does here: on
// Windows with the access violation as its exit code; under AddressSanitizer
// with its report of the fault and its exit code; elsewhere killed by the
// fault signal.  Any other end (the stand-in's own abort, a host error, a
// normal return) fails the test.
#if defined(_WIN32)
#define EXPECT_FAULT(statement) \
    EXPECT_EXIT(statement, ::testing::ExitedWithCode((int)0xC0000005), "")
#elif defined(UNDER_ASAN)
#define EXPECT_FAULT(statement) \
    EXPECT_EXIT(statement, ::testing::ExitedWithCode(1), "AddressSanitizer: SEGV")
#else
#define EXPECT_FAULT(statement) EXPECT_EXIT(statement, ::testing::KilledBySignal(SIGSEGV), "")
#endif

namespace {

std::string mode()
{
    const char *v = std::getenv("STANDIN_STRICT");
    return v ? v : "";
}

// The element just outside a block of count elements at the guarded end:
// signed, since an index wrapped around to reach back one element would be
// a pointer overflow, which the undefined-behaviour check stops first.
ptrdiff_t outside(size_t count) { return mode() == "over" ? (ptrdiff_t)count : -1; }

volatile double g_sink;
volatile ptrdiff_t g_index;   // set by the test, read by the entry points

// Entry points standing for faulty plug-ins; each does one wrong thing.
void read_data(int, mxArray *[], int, const mxArray *prhs[]) { g_sink = mxGetPr(prhs[0])[g_index]; }

void write_input(int, mxArray *[], int, const mxArray *prhs[]) { mxGetPr(prhs[0])[0] = 1.0; }

void write_input_ir(int, mxArray *[], int, const mxArray *prhs[]) { mxGetIr(prhs[0])[0] = 0; }

void read_dims(int, mxArray *[], int, const mxArray *prhs[])
{
    g_sink = (double)mxGetDimensions(prhs[0])[g_index];
}

void read_block(int, mxArray *[], int, const mxArray *[])
{
    unsigned char *p = (unsigned char *)mxMalloc(20);
    g_sink = p[g_index];
    mxFree(p);
}

void read_freed(int, mxArray *[], int, const mxArray *[])
{
    double *p = (double *)mxMalloc(3 * sizeof *p);
    mxFree(p);
    g_sink = p[0];
}

void read_input_slot(int, mxArray *[], int, const mxArray *prhs[])
{
    g_sink = (double)(uintptr_t)prhs[g_index];
}

void write_output_slot(int, mxArray *plhs[], int, const mxArray *[]) { plhs[g_index] = nullptr; }

void read_output_data(int, mxArray *plhs[], int, const mxArray *[])
{
    plhs[0] = mxCreateNumericMatrix(1, 5, mxUINT32_CLASS, mxREAL);
    g_sink = ((uint32_t *)mxGetData(plhs[0]))[g_index];
}

// Fills its output and reads and writes everything it was handed.
void well_behaved(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    const double *x = mxGetPr(prhs[0]);
    plhs[0] = mxCreateDoubleMatrix(1, 3, mxREAL);
    double *y = mxGetPr(plhs[0]);
    for (int k = 0; k < 3; k++) y[k] = 2 * x[k];
    unsigned char *p = (unsigned char *)mxMalloc(7);
    std::memset(p, 1, 7);
    mxFree(p);
}

standin_result call(standin_entry entry, int nlhs, const mxArray *x, int nrhs = 1)
{
    const mxArray *in[2] = {x, x};
    mxArray *out[2] = {nullptr, nullptr};
    standin_result r;
    standin_call(entry, nlhs, out, nrhs, in, &r);
    standin_destroy(out[0]);
    standin_destroy(out[1]);
    return r;
}

class Strict : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (mode().empty()) GTEST_SKIP() << "STANDIN_STRICT is not set";
            // Each fault ends a child process: a fresh run of this program, or
            // a fork of it under qemu-user, which cannot start an Arm program
            // again (tests/CMakeLists.txt).
#if defined(DEATH_TESTS_FORK)
        ::testing::FLAGS_gtest_death_test_style = "fast";
#else
        ::testing::FLAGS_gtest_death_test_style = "threadsafe";
#endif
    }
};

TEST_F(Strict, ReadingPastAnArraysDataFaults)
{
    Array x = standin::doubles(1, 3, {1, 2, 3});
    g_index = outside(3);
    EXPECT_FAULT(call(read_data, 0, x.get()));
}

TEST_F(Strict, ReadingPastAnOutputsDataFaults)
{
    g_index = outside(5);
    EXPECT_FAULT(call(read_output_data, 1, nullptr, 0));
}

TEST_F(Strict, ReadingPastTheDimensionsFaults)
{
    Array x = standin::doubles(1, 3, {1, 2, 3});
    g_index = outside(2);
    EXPECT_FAULT(call(read_dims, 0, x.get()));
}

TEST_F(Strict, ReadingPastAHostBlockFaults)
{
    g_index = outside(20);
    EXPECT_FAULT(call(read_block, 0, nullptr, 0));
}

TEST_F(Strict, ReadingPastTheSlotsFaults)
{
    Array x = standin::doubles(1, 1, {1});
    g_index = outside(2);
    EXPECT_FAULT(call(read_input_slot, 0, x.get(), 2));
    g_index = outside(2);
    EXPECT_FAULT(call(write_output_slot, 2, x.get()));
}

TEST_F(Strict, WritingIntoAnInputFaults)
{
    Array x = standin::doubles(1, 3, {1, 2, 3});
    EXPECT_FAULT(call(write_input, 0, x.get()));
    Array s = standin::sparse(2, 2, {0, 1, 2}, {0, 1});
    EXPECT_FAULT(call(write_input_ir, 0, s.get()));
}

TEST_F(Strict, ReadingAFreedBlockFaults) { EXPECT_FAULT(call(read_freed, 0, nullptr, 0)); }

// Makes a fresh array of g_class (complex where the class can be), a fresh
// double matrix and a host block, and leaves them as the host made them.
mxClassID g_class;
size_t g_zero_bytes;   // bytes of the host block that were zero

void makes_fresh(int, mxArray *plhs[], int, const mxArray *[])
{
    const bool numeric = g_class != mxLOGICAL_CLASS && g_class != mxCHAR_CLASS;
    plhs[0] = mxCreateNumericMatrix(1, 5, g_class, numeric ? mxCOMPLEX : mxREAL);
    plhs[1] = mxCreateDoubleMatrix(2, 1, mxREAL);
    const size_t bytes = 9;
    const unsigned char *p = (const unsigned char *)mxMalloc(bytes);
    g_zero_bytes = 0;
    for (size_t k = 0; k < bytes; k++) g_zero_bytes += p[k] == 0;
    mxFree((void *)p);
}

// Element k of data of class cls, as a double.
double element(const void *data, mxClassID cls, size_t k)
{
    switch (cls) {
    case mxDOUBLE_CLASS: return ((const double *)data)[k];
    case mxSINGLE_CLASS: return ((const float *)data)[k];
    case mxINT8_CLASS: return ((const int8_t *)data)[k];
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS: return ((const uint8_t *)data)[k];
    case mxINT16_CLASS: return ((const int16_t *)data)[k];
    case mxUINT16_CLASS:
    case mxCHAR_CLASS: return ((const uint16_t *)data)[k];
    case mxINT32_CLASS: return ((const int32_t *)data)[k];
    case mxUINT32_CLASS: return ((const uint32_t *)data)[k];
    case mxINT64_CLASS: return (double)((const int64_t *)data)[k];
    case mxUINT64_CLASS: return (double)((const uint64_t *)data)[k];
    default: ADD_FAILURE() << "class " << cls; return 0;
    }
}

// What a plug-in asks for comes filled with garbage in strict mode, so that
// counting on zeros shows: NaN in floating point, a value of large magnitude
// (a logical neither false nor true) in every other class, no zero byte in a
// host block.  Without strict mode, arrays are zero-filled, as the hosts do.
TEST(FreshArrays, APluginsArePoisonedInStrictModeAndZeroOtherwise)
{
    const bool strict = !mode().empty();
    for (mxClassID cls : {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS, mxUINT8_CLASS,
                          mxINT16_CLASS, mxUINT16_CLASS, mxINT32_CLASS, mxUINT32_CLASS,
                          mxINT64_CLASS, mxUINT64_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS}) {
        SCOPED_TRACE(cls);
        g_class = cls;
        standin::Outcome o = standin::call(standin::Plugin{"(test)", makes_fresh}, 2, {});
        ASSERT_FALSE(o.raised()) << o.message();
        const mxArray *a = o.outputs[0].get();
        const bool floating = cls == mxDOUBLE_CLASS || cls == mxSINGLE_CLASS;
        for (const void *data : {(const void *)mxGetData(a), (const void *)standin_imag(a)}) {
            if (!data) continue;
            for (size_t k = 0; k < 5; k++) {
                const double v = element(data, cls, k);
                const bool garbage = floating ? std::isnan(v) : std::fabs(v) > 64;
                EXPECT_TRUE(strict ? garbage : v == 0) << "element " << k << ": " << v;
            }
        }
        for (double v : standin::values(o.outputs[1].get()))
            EXPECT_TRUE(strict ? std::isnan(v) : v == 0) << v;
        EXPECT_TRUE(!strict || g_zero_bytes == 0) << g_zero_bytes << " zero bytes in a block";
    }
    // The arrays the driving program makes are zero-filled in every mode.
    Array mine = standin::full(mxUINT32_CLASS, {1, 3});
    EXPECT_EQ(standin::uint32s(mine.get()), (std::vector<uint32_t>{0, 0, 0}));
}

// In every mode: a well-behaved call runs clean, and inputs are writable
// again once it has ended, normally or by a host error.
TEST(Allowed, InBoundsAccessAndWritesBetweenCalls)
{
    Array x = standin::doubles(1, 3, {1, 2, 3});
    const mxArray *in[1] = {x.get()};
    mxArray *out[1];
    standin_result r;
    standin_call(well_behaved, 1, out, 1, in, &r);
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_EQ(r.leaked_blocks + r.leaked_arrays + r.bad_frees, 0u);
    Array y(out[0]);
    EXPECT_EQ(standin::values(y.get()), (std::vector<double>{2, 4, 6}));
    mxGetPr(x.get())[0] = 5;

    // An output of one call is an input of the next, and writable after it.
    in[0] = y.get();
    standin_call(well_behaved, 1, out, 1, in, &r);
    Array z(out[0]);
    mxGetPr(y.get())[2] = 0;
    EXPECT_EQ(standin::values(z.get()), (std::vector<double>{4, 8, 12}));

    auto raise = [](int, mxArray *[], int, const mxArray *[]) { mexErrMsgTxt("no"); };
    in[0] = x.get();
    standin_call(raise, 1, out, 1, in, &r);
    EXPECT_TRUE(r.raised);
    mxGetPr(x.get())[1] = 7;
    EXPECT_EQ(standin::values(x.get()), (std::vector<double>{5, 7, 3}));
}

}   // namespace
