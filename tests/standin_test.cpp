// The stand-in host itself: what it tells of a call, since every other test
// trusts it.  Entry points here stand in for plug-ins that misbehave.
#include <gtest/gtest.h>

#include "client.hpp"

namespace {

// Runs small misbehaving entry points through standin::call and checks what the outcome reports
// about leaks, foreign frees, requests for missing data and raised errors. Tests of the live
// counts take a baseline before the call and compare against it afterwards, so blocks or arrays
// already alive do not disturb them. The last test raises directly, with no call around it.
standin::Plugin entry(standin_entry f) { return standin::Plugin{"(test)", f}; }

void leaks_a_block(int, mxArray *[], int, const mxArray *[]) { mxMalloc(16); }

void leaves_an_array(int, mxArray *plhs[], int, const mxArray *[])
{
    // The result is dropped, so this array sits in no slot at return, while the next one reaches
    // the caller through plhs[0].
    mxCreateDoubleMatrix(2, 2, mxREAL);
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
}

void frees_a_foreign_block(int, mxArray *[], int, const mxArray *[])
{
    static int not_from_the_host;
    mxFree(&not_from_the_host);
}

void fails_after_making_things(int, mxArray *plhs[], int, const mxArray *[])
{
    plhs[0] = mxCreateNumericMatrix(1, 3, mxUINT32_CLASS, mxREAL);
    mxMalloc(100);
    // Raised with the output slot already filled and the block still held, so the test can check
    // that both are released and that outputs[0] comes back null.
    mexErrMsgIdAndTxt("test:fails", "failed with %d and %d", 7, -2);
}

void stores_in_slot_zero(int, mxArray *plhs[], int, const mxArray *[])
{
    // The test asks for 0 outputs, yet slot zero may still be filled, since a MEX function can
    // return one value for ans.
    plhs[0] = mxCreateString("ok");
}

TEST(StandIn, ReportsABlockLeftAtANormalReturnAndReleasesIt)
{
    const size_t blocks = standin_live_blocks();
    standin::Outcome o = standin::call(entry(leaks_a_block), 0, {});
    EXPECT_FALSE(o.raised());
    EXPECT_EQ(o.result.leaked_blocks, 1u);
    EXPECT_FALSE(o.clean());
    EXPECT_EQ(standin_live_blocks(), blocks);
}

TEST(StandIn, ReportsAnArrayLeftOutOfEverySlotAndKeepsTheOutputs)
{
    const size_t arrays = standin_live_arrays();
    standin::Outcome o = standin::call(entry(leaves_an_array), 1, {});
    EXPECT_EQ(o.result.leaked_arrays, 1u);
    ASSERT_NE(o.outputs[0], nullptr);
    // Of the two arrays made, the 2-by-2 one is gone and the 1-by-1 output is still alive in o,
    // hence one above the baseline.
    EXPECT_EQ(standin_live_arrays(), arrays + 1);
}

TEST(StandIn, ReportsAForeignFreeWithoutCrashing)
{
    standin::Outcome o = standin::call(entry(frees_a_foreign_block), 0, {});
    EXPECT_FALSE(o.raised());
    EXPECT_EQ(o.result.bad_frees, 1u);
}

TEST(StandIn, AnErrorEndsTheCallAndReleasesWhatItMade)
{
    const size_t blocks = standin_live_blocks(), arrays = standin_live_arrays();
    standin::Outcome o = standin::call(entry(fails_after_making_things), 1, {});
    ASSERT_TRUE(o.raised());
    EXPECT_EQ(o.id(), "test:fails");
    EXPECT_EQ(o.message(), "failed with 7 and -2");
    EXPECT_EQ(o.outputs[0], nullptr);
    EXPECT_EQ(standin_live_blocks(), blocks);
    EXPECT_EQ(standin_live_arrays(), arrays);
    // The host goes on serving calls after an abandoned one.
    standin::Outcome next = standin::call(entry(stores_in_slot_zero), 0, {});
    ASSERT_FALSE(next.raised());
    EXPECT_EQ(standin::text(next.outputs[0].get()), "ok");
}

void asks_for_data(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    // Only whether the pointer is null matters here; nothing is read through it, so classes other
    // than double can be passed too.
    plhs[0] = mxCreateString(mxGetPr(prhs[0]) ? "data" : "null");
}

TEST(StandIn, AHandleOrAnObjectHasNoDataAndAskingForItIsReported)
{
    for (mxClassID cls : {mxFUNCTION_CLASS, mxUNKNOWN_CLASS}) {
        standin::Array x = standin::full(cls, {1, 1});
        EXPECT_EQ(mxGetClassID(x.get()), cls);
        EXPECT_EQ(mxGetPr(x.get()), nullptr);
        standin::Outcome o = standin::call(entry(asks_for_data), 1, {x.get()});
        ASSERT_FALSE(o.raised()) << o.message();
        EXPECT_EQ(standin::text(o.outputs[0].get()), "null");
        // Stays at 1 although the test itself called mxGetPr on the same array above: that request
        // came before the call and is not part of its result.
        EXPECT_EQ(o.result.asked_without_data, 1u);
        EXPECT_FALSE(o.clean());
    }
    // Cells and structures hold a slot per element, as numeric arrays hold values.
    for (mxClassID cls : {mxCELL_CLASS, mxSTRUCT_CLASS, mxCHAR_CLASS, mxDOUBLE_CLASS}) {
        standin::Array x = standin::full(cls, {2, 3});
        EXPECT_EQ(mxGetClassID(x.get()), cls);
        standin::Outcome o = standin::call(entry(asks_for_data), 1, {x.get()});
        ASSERT_FALSE(o.raised()) << o.message();
        EXPECT_EQ(standin::text(o.outputs[0].get()), "data");
        EXPECT_TRUE(o.clean());
    }
}

// A host error with no call running is the driving program's fault: the
// stand-in ends the program and says why.
TEST(StandIn, AnErrorOutsideACallEndsTheProgramSayingSo)
{
    // EXPECT_DEATH runs the raise in a child process and matches the text against its stderr, so
    // the test program itself carries on.
    EXPECT_DEATH(standin_raise("test:stray", "raised with no call"),
                 "stand-in host: error outside a call: raised with no call");
}

}   // namespace
