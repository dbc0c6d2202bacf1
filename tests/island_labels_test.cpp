// island_labels as the host sees it: the built plug-in file loaded into the
// stand-in host, its checks, outputs and errors, and its labels against a
// literal reference of the labelling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "client.hpp"
#include "error_table.hpp"
#include "island_labels_errors.hpp"
#include "island_labels_reference.hpp"

using standin::Array;
using Pairs = std::vector<std::pair<size_t, size_t>>;
using namespace island_labels_errors;

namespace {

::testing::Environment *const kErrorCheck = error_table::hold(kCommand, kTable);

const standin::Plugin &plugin()
{
    static const standin::Plugin p = standin::load("island_labels");
    return p;
}

Labelling run(const mxArray *sA)
{
    standin::Outcome o = standin::call(plugin(), 2, {sA});
    Labelling r;
    r.raised = o.raised();
    r.id = o.id();
    r.message = o.message();
    EXPECT_TRUE(o.clean()) << "host memory left behind";
    if (!r.raised) {
        r.labels = standin::uint32s(o.outputs[0].get());
        r.count = standin::values(o.outputs[1].get()).at(0);
    }
    return r;
}

void expect_same(const Labelling &got, const Labelling &want)
{
    EXPECT_EQ(got.raised, want.raised);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.message, want.message);
    EXPECT_EQ(got.labels, want.labels);
    EXPECT_EQ(got.count, want.count);
}

Array sparse(size_t n, Pairs pairs) { return standin::sparse_from_pairs(n, n, std::move(pairs)); }

// ---- Argument checks ----

struct CheckCase {
    const char *what;
    int nlhs;
    int nrhs;
    const char *id;   // nullptr: no error
    const char *message;
};

class Checks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Checks, InOrder)
{
    const CheckCase &c = GetParam();
    Array good = sparse(2, {{0, 1}, {1, 0}});
    std::vector<const mxArray *> in(c.nrhs, good.get());
    standin::Outcome o = standin::call(plugin(), c.nlhs, in);
    if (!c.id) {
        EXPECT_FALSE(o.raised()) << o.message();
        return;
    }
    ASSERT_TRUE(o.raised());
    EXPECT_EQ(o.id(), c.id);
    EXPECT_EQ(o.message(), c.message);
    for (auto &out : o.outputs) EXPECT_EQ(out, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, Checks,
    ::testing::Values(CheckCase{"no input", 2, 0, kInputsId, kInputs},
                      CheckCase{"two inputs", 2, 2, kInputsId, kInputs},
                      CheckCase{"no input, no output", 0, 0, kInputsId, kInputs},
                      CheckCase{"two inputs, no output", 0, 2, kInputsId, kInputs},
                      CheckCase{"two inputs, one output", 1, 2, kInputsId, kInputs},
                      CheckCase{"one output", 1, 1, kOutputsId, kOutputs},
                      CheckCase{"three outputs", 3, 1, kOutputsId, kOutputs},
                      CheckCase{"negative output count", -1, 1, kOutputsId, kOutputs},
                      CheckCase{"two outputs", 2, 1, nullptr, nullptr}));

struct InputCase {
    const char *what;
    Array (*make)();
    const char *id;
    const char *message;
};

class Inputs : public ::testing::TestWithParam<InputCase> {};

TEST_P(Inputs, AreRejectedInOrderAndIgnoredWithoutOutputs)
{
    const InputCase &c = GetParam();
    Array a = c.make();
    standin::Outcome o = standin::call(plugin(), 2, {a.get()});
    ASSERT_TRUE(o.raised());
    EXPECT_EQ(o.id(), c.id);
    EXPECT_EQ(o.message(), c.message);
    EXPECT_EQ(o.outputs[0], nullptr);
    EXPECT_EQ(o.outputs[1], nullptr);

    // With no output requested the input is never examined.
    standin::Outcome quiet = standin::call(plugin(), 0, {a.get()});
    EXPECT_FALSE(quiet.raised()) << quiet.message();
    EXPECT_EQ(quiet.outputs[0], nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Inputs,
    ::testing::Values(
        InputCase{"full",
                  [] {
                      return standin::doubles(2, 2, {1, 0, 0, 1});
                  },
                  kKindId, kKind},
        InputCase{"complex sparse",
                  [] {
                      return standin::sparse(2, 2, {0, 1, 2}, {0, 1}, mxDOUBLE_CLASS, true);
                  },
                  kKindId, kKind},
        InputCase{"complex full",
                  [] {
                      return standin::full(mxDOUBLE_CLASS, {2, 2}, true);
                  },
                  kKindId, kKind},
        InputCase{"not square",
                  [] {
                      return standin::sparse(2, 3, {0, 0, 0, 0}, {0});
                  },
                  kSquareId, kSquare},
        InputCase{"3-d square-looking full",
                  [] {
                      return standin::full(mxDOUBLE_CLASS, {2, 1, 2});
                  },
                  kKindId, kKind},
        InputCase{"2^32 vertices",
                  [] {
                      // Posed, not allocated: the check comes before any data is read.
                      Array a = standin::sparse(1, 1, {0, 0}, {0});
                      const size_t big[2] = {(size_t)1 << 32, (size_t)1 << 32};
                      standin_set_dims(a.get(), 2, big);
                      return a;
                  },
                  kRowsId, kRows}),
    [](const auto &info) {
        std::string s = info.param.what;
        for (char &ch : s)
            if (!isalnum((unsigned char)ch)) ch = '_';
        return s;
    });

// ---- Outputs ----

TEST(Outputs, AreAUint32RowAndADoubleScalar)
{
    for (size_t n : {1, 5}) {
        Array a = sparse(n, {});
        standin::Outcome o = standin::call(plugin(), 2, {a.get()});
        ASSERT_FALSE(o.raised());
        const mxArray *labels = o.outputs[0].get(), *count = o.outputs[1].get();
        EXPECT_EQ(standin_class(labels), mxUINT32_CLASS);
        EXPECT_EQ(mxGetM(labels), 1u);
        EXPECT_EQ(mxGetN(labels), n);
        EXPECT_FALSE(mxIsComplex(labels));
        EXPECT_EQ(standin_class(count), mxDOUBLE_CLASS);
        EXPECT_EQ(mxGetM(count), 1u);
        EXPECT_EQ(mxGetN(count), 1u);
    }
}

TEST(Outputs, EmptyGraphHasNoComponent)
{
    Array a = standin::sparse(0, 0, {0}, {0});
    standin::Outcome o = standin::call(plugin(), 2, {a.get()});
    ASSERT_FALSE(o.raised()) << o.message();
    EXPECT_EQ(standin_class(o.outputs[0].get()), mxUINT32_CLASS);
    EXPECT_EQ(mxGetM(o.outputs[0].get()), 1u);
    EXPECT_EQ(mxGetN(o.outputs[0].get()), 0u);
    EXPECT_EQ(standin::values(o.outputs[1].get()), std::vector<double>{0.0});
}

// ---- Labels ----

struct PatternCase {
    const char *what;
    size_t n;
    Pairs entries;   // (row, column), 0-based
    Labelling want;
};

// A case shows as its name (its bytes hold padding no one set).
void PrintTo(const PatternCase &c, std::ostream *os) { *os << c.what; }

class Patterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(Patterns, LabelAsDefined)
{
    const PatternCase &c = GetParam();
    Array a = sparse(c.n, c.entries);
    expect_same(run(a.get()), c.want);
}

Labelling labels(std::vector<uint32_t> l, double count) { return {false, "", "", l, count}; }
Labelling mixed(int earlier, int current)
{
    return {true, kMixedId, error_table::filled(kMixed, earlier, current), {}, 0};
}

// Vertex 2 leads to 3 .. n-1, vertex 3 back to 0 and vertex n-1 back to 1:
// 0 and 1 are components 1 and 2, and from vertex 2 the defined order expands
// n-1 first and meets label 2, though vertex 3 (label 1) was pushed first.
Pairs fan_to_two_earlier(size_t n)
{
    Pairs e;
    for (size_t u = 3; u < n; u++) e.push_back({u, 2});
    e.push_back({0, 3});
    e.push_back({1, n - 1});
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    Small, Patterns,
    ::testing::Values(
        PatternCase{"one vertex", 1, {}, labels({1}, 1)},
        PatternCase{"no entries", 4, {}, labels({1, 2, 3, 4}, 4)},
        PatternCase{"diagonal only", 3, {{0, 0}, {1, 1}, {2, 2}}, labels({1, 2, 3}, 3)},
        PatternCase{"two pairs", 4, {{0, 3}, {3, 0}, {1, 2}, {2, 1}}, labels({1, 2, 2, 1}, 2)},
        PatternCase{"two pairs and diagonal",
                    4,
                    {{0, 3}, {3, 0}, {1, 2}, {2, 1}, {1, 1}, {3, 3}},
                    labels({1, 2, 2, 1}, 2)},
        PatternCase{"absorbed below the diagonal", 2, {{1, 0}}, labels({1, 1}, 1)},
        PatternCase{"mixed above the diagonal", 2, {{0, 1}}, mixed(1, 2)},
        PatternCase{"mixed through a shared row", 3, {{2, 0}, {2, 1}}, mixed(1, 2)},
        PatternCase{"mixed from the third", 3, {{0, 2}}, mixed(1, 3)},
        // Empty columns take their labels between traversals.
        PatternCase{"empty columns around a pair", 6, {{1, 4}, {4, 1}}, labels({1, 2, 3, 4, 2, 5}, 5)},
        PatternCase{"mixed after empty columns", 4, {{0, 3}}, mixed(1, 4)},
        PatternCase{"mixed after empty columns and a pair", 5, {{1, 2}, {2, 1}, {3, 4}}, mixed(3, 4)},
        // From vertex 2 the last vertex pushed (4) is expanded first.
        PatternCase{"mixed names the first met", 5, {{3, 2}, {4, 2}, {1, 3}, {0, 4}}, mixed(1, 3)},
        // The same with a fan of 40 and of 2000 vertices, deep stacks.
        PatternCase{"mixed names the first met, wide", 43, fan_to_two_earlier(43), mixed(2, 3)},
        PatternCase{"mixed names the first met, wider", 2003, fan_to_two_earlier(2003),
                    mixed(2, 3)}));

// Patterns on which union-find in storage order must agree with the defined
// traversal: it labels only symmetric patterns with rows ascending, and hands
// every other one over, whose outcome (labels absorbed, or the mixed
// labelling and its two numbers) must be the traversal's.
INSTANTIATE_TEST_SUITE_P(
    BothPaths, Patterns,
    ::testing::Values(
        PatternCase{"mirror missing in the first column", 3, {{2, 0}}, labels({1, 2, 1}, 2)},
        PatternCase{"mirror missing in a middle column",
                    5,
                    {{0, 1}, {1, 0}, {3, 4}, {4, 3}, {4, 2}},
                    labels({1, 1, 2, 2, 2}, 2)},
        PatternCase{"mirror missing in a middle column, mixed",
                    5,
                    {{0, 1}, {1, 0}, {3, 4}, {4, 3}, {2, 4}},
                    mixed(2, 3)},
        PatternCase{"mirror missing in the last column",
                    4,
                    {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {0, 3}},
                    mixed(1, 2)},
        PatternCase{"mirror missing, met only at the end",
                    4,
                    {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {3, 0}},
                    labels({1, 1, 1, 1}, 1)},
        PatternCase{"a duplicated row", 3, {{1, 0}, {1, 0}, {0, 1}}, labels({1, 1, 2}, 2)},
        PatternCase{"a duplicated row on both sides",
                    3,
                    {{1, 0}, {1, 0}, {0, 1}, {0, 1}},
                    labels({1, 1, 2}, 2)},
        PatternCase{"a duplicated row, mixed", 3, {{1, 0}, {1, 0}, {0, 1}, {0, 2}}, mixed(1, 2)},
        PatternCase{"two self-loops", 3, {{1, 1}, {1, 1}, {2, 0}, {0, 2}}, labels({1, 2, 1}, 2)},
        // {1, 4} and {0, 5} are apart until column 5 joins them.
        PatternCase{"components touching only through a late column",
                    6,
                    {{2, 3}, {3, 2}, {1, 4}, {4, 1}, {0, 5}, {5, 0}, {4, 5}, {5, 4}},
                    labels({1, 1, 2, 2, 1, 1}, 2)}));

// Columns given in storage order, rows not sorted.
struct StoredCase {
    const char *what;
    std::vector<std::vector<size_t>> columns;
    Labelling want;
};
void PrintTo(const StoredCase &c, std::ostream *os) { *os << c.what; }

class StoredOrder : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredOrder, LabelAsDefined)
{
    const StoredCase &c = GetParam();
    std::vector<size_t> jc = {0}, ir;
    for (auto &col : c.columns) {
        ir.insert(ir.end(), col.begin(), col.end());
        jc.push_back(ir.size());
    }
    Array a = standin::sparse(c.columns.size(), c.columns.size(), jc, ir);
    expect_same(run(a.get()), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Unsorted, StoredOrder,
    ::testing::Values(
        StoredCase{"symmetric, rows unsorted", {{2, 1}, {0}, {0}}, labels({1, 1, 1}, 1)},
        StoredCase{"symmetric, the diagonal after a larger row",
                   {{1}, {2, 1, 0}, {1}},
                   labels({1, 1, 1}, 1)},
        // From vertex 2 the last pushed, 3, is expanded first and meets 1.
        StoredCase{"rows unsorted name the first met", {{}, {}, {4, 3}, {1}, {0}}, mixed(2, 3)}));

Labelling row_outside() { return {true, kRowOutsideId, kRowOutside, {}, 0}; }

// Vertex 2 leads to 3 .. 42, deep enough to be visited breadth first, 3 first;
// the defined order expands 42 first.  3 leads to 0 and 42 to 1, the earlier
// components 1 and 2; the row (143 unless given) is stored first in the
// given column.
std::vector<std::vector<size_t>> fan_with_row_outside(size_t column, size_t row = 143)
{
    std::vector<std::vector<size_t>> cols(43);
    for (size_t u = 3; u < 43; u++) cols[2].push_back(u);
    cols[3] = {0};
    cols[42] = {1};
    cols[column].insert(cols[column].begin(), row);
    return cols;
}

// Rows of n or more, which a host may hand over unchecked from a damaged
// file: an error before any label is written there (in strict mode the
// labels end at a guard page), or the error the defined order meets first.
INSTANTIATE_TEST_SUITE_P(
    RowsOutside, StoredOrder,
    ::testing::Values(
        StoredCase{"a row of n", {{3}, {}, {}}, row_outside()},
        StoredCase{"a row of 10^8 after a pair", {{1}, {0, 100000000}}, row_outside()},
        StoredCase{"a row of n in a symmetric pattern", {{1}, {0, 2}, {1, 3}}, row_outside()},
        StoredCase{"an earlier label met first", {{}, {0, 9}}, mixed(1, 2)},
        StoredCase{"a row outside met first", {{}, {9, 0}}, row_outside()},
        StoredCase{"a row outside met breadth first, an earlier label in the "
                   "defined order",
                   fan_with_row_outside(3), mixed(2, 3)},
        StoredCase{"a row outside deep, met first in the defined order", fan_with_row_outside(42),
                   row_outside()},
        // No address may be formed from it, not even to fetch ahead (column 7
        // is fetched ahead as the first column is scanned breadth first).
        StoredCase{"the largest row, met breadth first", fan_with_row_outside(7, SIZE_MAX),
                   mixed(2, 3)}));

// A star over every vertex queues them all for the breadth-first visit, to
// the stack's last slot (in strict mode the stack and the labels end at guard
// pages); a hub at vertex 0 on more than 2^16 vertices has more entries in
// the first column the dispatch samples than the sample reads.
TEST(Labels, StarsAndHubsMatchTheReference)
{
    struct Case {
        const char *what;
        size_t n, centre, spokes;
        bool symmetric;
    };
    const Case cases[] = {
        {"a star over every vertex from 0", 100, 0, 99, true},
        {"a star over every vertex from the middle", 100, 57, 99, true},
        {"a star over every vertex, one way", 100, 0, 99, false},
        {"a star over every vertex of more than 2^16", 70000, 0, 69999, true},
        {"a hub of 40 at vertex 0 of more than 2^16", 70000, 0, 40, true},
        {"a hub of 17 at vertex 0 of more than 2^16, one way", 70000, 0, 17, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<size_t>> cols(c.n);
        for (size_t k = 0, u = 0; k < c.spokes; u++) {
            if (u == c.centre) continue;
            cols[c.centre].push_back(u);
            if (c.symmetric) cols[u].push_back(c.centre);
            k++;
        }
        std::vector<size_t> jc = {0}, ir;
        for (auto &col : cols) {
            ir.insert(ir.end(), col.begin(), col.end());
            jc.push_back(ir.size());
        }
        Array a = standin::sparse(c.n, c.n, jc, ir);
        expect_same(run(a.get()), reference(c.n, jc, ir));
    }
}

TEST(Labels, IgnoreClassAndStoredValues)
{
    Pairs entries = {{0, 3}, {3, 0}, {1, 2}, {2, 1}, {4, 4}};
    Array d = standin::sparse_from_pairs(5, 5, entries);
    Array l = standin::sparse_from_pairs(5, 5, entries, mxLOGICAL_CLASS);
    Array z = standin::sparse_from_pairs(5, 5, entries);
    double *v = mxGetPr(z.get());
    for (size_t k = 0; k < entries.size(); k++) v[k] = 0.0;   // stored zeros are edges too
    const Labelling want = labels({1, 2, 2, 1, 3}, 3);
    expect_same(run(d.get()), want);
    expect_same(run(l.get()), want);
    expect_same(run(z.get()), want);
}

// Random pattern on n vertices with about n * degree entries.
std::pair<std::vector<size_t>, std::vector<size_t>> random_pattern(size_t n, double degree,
                                                                   bool symmetric, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> vertex(0, n - 1);
    std::vector<std::vector<size_t>> cols(n);
    size_t edges = (size_t)(n * degree / (symmetric ? 2 : 1));
    for (size_t k = 0; k < edges; k++) {
        size_t u = vertex(rng), v = vertex(rng);
        cols[v].push_back(u);
        if (symmetric) cols[u].push_back(v);
    }
    std::vector<size_t> jc = {0}, ir;
    for (auto &c : cols) {
        std::sort(c.begin(), c.end());
        ir.insert(ir.end(), c.begin(), c.end());
        jc.push_back(ir.size());
    }
    if (ir.empty()) ir.push_back(0);
    return {jc, ir};
}

TEST(Labels, RandomGraphsMatchTheReference)
{
    unsigned seed = 1;
    for (bool symmetric : {true, false}) {
        for (size_t n : {1, 2, 7, 50, 1000, 20000, 100000}) {
            for (double degree : {0.3, 1.0, 3.0}) {
                const auto pattern = random_pattern(n, degree, symmetric, seed++);
                const std::vector<size_t> &jc = pattern.first, &ir = pattern.second;
                Array a = standin::sparse(n, n, jc, ir);
                SCOPED_TRACE(testing::Message() << "n " << n << " degree " << degree
                                                << (symmetric ? " symmetric" : ""));
                Labelling want = reference(n, jc, ir);
                if (symmetric) { ASSERT_FALSE(want.raised); }
                expect_same(run(a.get()), want);
            }
        }
    }
}

TEST(Labels, LongPathAtConstantDepth)
{
    const size_t n = 1000000;
    std::vector<size_t> jc = {0}, ir;
    for (size_t v = 0; v < n; v++) {
        if (v > 0) ir.push_back(v - 1);
        if (v + 1 < n) ir.push_back(v + 1);
        jc.push_back(ir.size());
    }
    Array a = standin::sparse(n, n, jc, ir);
    Labelling got = run(a.get());
    ASSERT_FALSE(got.raised);
    EXPECT_EQ(got.count, 1.0);
    EXPECT_EQ(got.labels, std::vector<uint32_t>(n, 1));
}

// A long path with one entry more in the last column, whose mirror is
// missing, near the path's end or far from it: found at that column, after a
// scan of all others, and the traversal's error is the outcome.
TEST(Labels, LongPathWithAMirrorMissingAtTheEnd)
{
    const size_t n = 300000;
    for (size_t row : {n - 3, (size_t)0}) {
        std::vector<size_t> jc = {0}, ir;
        for (size_t v = 0; v + 1 < n; v++) {
            if (v > 0) ir.push_back(v - 1);
            if (v + 2 < n) ir.push_back(v + 1);
            jc.push_back(ir.size());
        }
        ir.push_back(row);   // vertex n - 1 leads into the path, the path not to it
        jc.push_back(ir.size());
        Array a = standin::sparse(n, n, jc, ir);
        SCOPED_TRACE(testing::Message() << "row " << row);
        expect_same(run(a.get()), mixed(1, 2));
    }
}

TEST(Labels, MillionIsolatedVertices)
{
    const size_t n = 1000000;
    Array a = standin::sparse(n, n, std::vector<size_t>(n + 1, 0), {0});
    Labelling got = run(a.get());
    ASSERT_FALSE(got.raised);
    EXPECT_EQ(got.count, (double)n);
    for (size_t v = 0; v < n; v++) ASSERT_EQ(got.labels[v], v + 1);
}

// ---- Host memory ----

TEST(Memory, NothingOutlivesACallButItsOutputs)
{
    const size_t blocks = standin_live_blocks(), arrays = standin_live_arrays();
    Array ok = sparse(3, {{0, 1}, {1, 0}});
    Array bad = sparse(3, {{0, 2}});
    {
        standin::Outcome o = standin::call(plugin(), 2, {ok.get()});
        ASSERT_FALSE(o.raised());
        EXPECT_TRUE(o.clean());
        EXPECT_EQ(standin_live_blocks(), blocks);
        EXPECT_EQ(standin_live_arrays(), arrays + 4);   // two inputs, two outputs
    }
    // A mixed labelling abandons the call after both outputs and the stack
    // were made: the host takes all three back.
    standin::Outcome o = standin::call(plugin(), 2, {bad.get()});
    ASSERT_TRUE(o.raised());
    EXPECT_EQ(standin_live_blocks(), blocks);
    EXPECT_EQ(standin_live_arrays(), arrays + 2);
}

}   // namespace
