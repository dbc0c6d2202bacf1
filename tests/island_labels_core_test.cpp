// The labelling core on a plain compressed-sparse-column pattern, without the
// host: ConnComp's traversal and FindUnLabeled's search.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plain_host.hpp"

void ConnComp(const mxArray *sA, uint32_t *labels, const double *count, mwIndex start,
              uint32_t *stack);
mwIndex FindUnLabeled(const uint32_t *labels, mwIndex n, mwIndex from);

namespace {

mxArray_tag pattern(mwSize n, std::vector<mwIndex> jc, std::vector<mwIndex> ir)
{
    mxArray_tag a;
    a.m = a.n = n;
    a.jc = std::move(jc);
    a.ir = std::move(ir);
    return a;
}

TEST(FindUnLabeled, FirstZeroFromTheGivenVertexOrNPlusOne)
{
    const std::vector<uint32_t> row = {1, 1, 0, 2, 0};
    EXPECT_EQ(FindUnLabeled(row.data(), 5, 0), 2u);
    EXPECT_EQ(FindUnLabeled(row.data(), 5, 3), 4u);
    const std::vector<uint32_t> full = {1, 2, 3};
    EXPECT_EQ(FindUnLabeled(full.data(), 3, 0), 4u);
    EXPECT_EQ(FindUnLabeled(nullptr, 0, 0), 1u);
}

TEST(ConnComp, LabelsTheComponentOfTheStartWithCountPlusOne)
{
    // 0-3 and 1-2, both directions stored.
    mxArray_tag a = pattern(4, {0, 1, 2, 3, 4}, {3, 2, 1, 0});
    std::vector<uint32_t> labels(4, 0), stack(4);
    double count = 4.0;
    ConnComp(&a, labels.data(), &count, 1, stack.data());
    EXPECT_EQ(labels, (std::vector<uint32_t>{0, 5, 5, 0}));
    EXPECT_EQ(count, 4.0);   // only read
}

TEST(ConnComp, StartWithoutEntriesGetsOnlyItsOwnLabel)
{
    mxArray_tag a = pattern(3, {0, 1, 1, 2}, {2, 0});
    std::vector<uint32_t> labels(3, 0), stack(3);
    double count = 0.0;
    ConnComp(&a, labels.data(), &count, 1, stack.data());
    EXPECT_EQ(labels, (std::vector<uint32_t>{0, 1, 0}));
}

TEST(ConnComp, AnEarlierLabelMetIsAMixedLabellingError)
{
    // n = 3, one entry in row 0 of column 2: from vertex 2, after {0} and {1}.
    mxArray_tag a = pattern(3, {0, 0, 0, 1}, {0});
    std::vector<uint32_t> labels = {1, 2, 0}, stack(3);
    double count = 2.0;
    try {
        ConnComp(&a, labels.data(), &count, 2, stack.data());
        FAIL() << "no error";
    } catch (const HostError &e) {
        EXPECT_EQ(e.id, "island_labels:line_110");
        EXPECT_EQ(e.message, "Got mixed labeling 1 <-> 3");
    }
    EXPECT_EQ(plain_host::live_blocks(), 0);
}

TEST(ConnComp, AMixedLabellingIsReportedAndLeftAsTheDefinedOrderMeetsIt)
{
    // Vertex 2 leads to 3 .. 42: a stack deep enough to be visited breadth
    // first, where vertex 3 (leading to 0, label 1) comes first.  The defined
    // order expands the last pushed, 42, first, and meets vertex 1 (label 2).
    const mwIndex n = 43;
    std::vector<mwIndex> jc = {0, 0, 0}, ir;
    for (mwIndex u = 3; u < n; u++) ir.push_back(u);
    jc.push_back(ir.size());
    for (mwIndex v = 3; v < n; v++) {
        if (v == 3) ir.push_back(0);
        if (v == n - 1) ir.push_back(1);
        jc.push_back(ir.size());
    }
    mxArray_tag a = pattern(n, jc, ir);
    std::vector<uint32_t> labels(n, 0), stack(n);
    labels[0] = 1;
    labels[1] = 2;
    double count = 2.0;
    try {
        ConnComp(&a, labels.data(), &count, 2, stack.data());
        FAIL() << "no error";
    } catch (const HostError &e) {
        EXPECT_EQ(e.id, "island_labels:line_110");
        EXPECT_EQ(e.message, "Got mixed labeling 2 <-> 3");
    }
    // Labels written before the error: the start and every vertex it pushed.
    std::vector<uint32_t> want(n, 3);
    want[0] = 1;
    want[1] = 2;
    EXPECT_EQ(labels, want);
}

TEST(ConnComp, CountAboveTwoToTheThirtyTwoKeepsTheLowBits)
{
    mxArray_tag a = pattern(1, {0, 0}, {});
    std::vector<uint32_t> labels(1, 0), stack(1);
    double count = 4294967296.0;   // 2^32: label 2^32 + 1, low 32 bits 1
    ConnComp(&a, labels.data(), &count, 0, stack.data());
    EXPECT_EQ(labels[0], 1u);
}

}  // namespace
