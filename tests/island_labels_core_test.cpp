// The labelling core on a plain compressed-sparse-column pattern, without the
// host: ConnComp's traversal and FindUnLabeled's search, and both labelling
// paths (the traversals, and union-find in storage order) against the plain
// defined traversal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "island_labels.hpp"
#include "island_labels_errors.hpp"
#include "island_labels_reference.hpp"
#include "plain_host.hpp"

using namespace island_labels_errors;

namespace {

// The mixed-labelling message of two labels, as the command fills it in.
std::string mixed_message(int earlier, int current)
{
    char text[64];
    std::snprintf(text, sizeof text, kMixed, earlier, current);
    return text;
}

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

TEST(ConnComp, LabelsTheComponentOfTheStartWithItsLabel)
{
    // 0-3 and 1-2, both directions stored.
    mxArray_tag a = pattern(4, {0, 1, 2, 3, 4}, {3, 2, 1, 0});
    std::vector<uint32_t> labels(4, 0), stack(4);
    ConnComp(&a, labels.data(), 5, 1, stack.data());
    EXPECT_EQ(labels, (std::vector<uint32_t>{0, 5, 5, 0}));
}

TEST(ConnComp, StartWithoutEntriesGetsOnlyItsOwnLabel)
{
    mxArray_tag a = pattern(3, {0, 1, 1, 2}, {2, 0});
    std::vector<uint32_t> labels(3, 0), stack(3);
    ConnComp(&a, labels.data(), 1, 1, stack.data());
    EXPECT_EQ(labels, (std::vector<uint32_t>{0, 1, 0}));
}

TEST(ConnComp, AnEarlierLabelMetIsAMixedLabellingError)
{
    // n = 3, one entry in row 0 of column 2: from vertex 2, after {0} and {1}.
    mxArray_tag a = pattern(3, {0, 0, 0, 1}, {0});
    std::vector<uint32_t> labels = {1, 2, 0}, stack(3);
    try {
        ConnComp(&a, labels.data(), 3, 2, stack.data());
        FAIL() << "no error";
    } catch (const HostError &e) {
        EXPECT_EQ(e.id, kMixedId);
        EXPECT_EQ(e.message, mixed_message(1, 3));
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
    try {
        ConnComp(&a, labels.data(), 3, 2, stack.data());
        FAIL() << "no error";
    } catch (const HostError &e) {
        EXPECT_EQ(e.id, kMixedId);
        EXPECT_EQ(e.message, mixed_message(2, 3));
    }
    // Labels written before the error: the start and every vertex it pushed.
    std::vector<uint32_t> want(n, 3);
    want[0] = 1;
    want[1] = 2;
    EXPECT_EQ(labels, want);
}

TEST(ConnComp, TheLargestLabelIsKept)
{
    // With fewer than 2^32 vertices, the last label there can be, 2^32 - 1,
    // which no signed 32-bit value holds.
    mxArray_tag a = pattern(2, {0, 1, 2}, {1, 0});
    std::vector<uint32_t> labels(2, 0), stack(2);
    ConnComp(&a, labels.data(), 4294967295u, 0, stack.data());
    EXPECT_EQ(labels, (std::vector<uint32_t>{4294967295u, 4294967295u}));
}

// ---- Both paths against the defined traversal ----

using Columns = std::vector<std::vector<mwIndex>>;   // rows of each column, in storage order

// How far from the diagonal the scan's cursors reach.
const size_t kRing = 65536;

mxArray_tag from_columns(const Columns &cols)
{
    mxArray_tag a;
    a.m = a.n = cols.size();
    a.jc = {0};
    for (auto &c : cols) {
        a.ir.insert(a.ir.end(), c.begin(), c.end());
        a.jc.push_back(a.ir.size());
    }
    if (a.ir.empty()) a.ir.push_back(0);   // the host keeps room for one entry
    return a;
}

// A row that names no vertex ends the traversal before anything is read or
// written at it, shallow or deep, and whichever error the defined order meets
// first is the one raised.  The fan of 40 from vertex 2 is visited breadth
// first, vertex 3 first; the defined order expands 42 first, which meets
// vertex 1 (label 2), while 3 leads to vertex 0 (label 1).
TEST(ConnComp, ARowOutsideIsAnErrorWhereTheDefinedOrderMeetsIt)
{
    struct Case {
        const char *what;
        mwIndex column;   // where the row n + 7 is stored, first
        const char *id;
    };
    const Case cases[] = {
        {"in the start's column", 2, kRowOutsideId},
        {"met breadth first, after the earlier label in the defined order", 3, kMixedId},
        {"met in the defined order before the earlier label", 42, kRowOutsideId},
    };
    const mwIndex n = 43;
    for (const Case &c : cases) {
        Columns cols(n);
        for (mwIndex u = 3; u < n; u++) cols[2].push_back(u);
        cols[3] = {0};
        cols[42] = {1};
        cols[c.column].insert(cols[c.column].begin(), n + 7);
        mxArray_tag a = from_columns(cols);
        // Room past the labels, all 0, that must stay so: a label written at
        // the row would land there.
        std::vector<uint32_t> labels(n + 64, 0), stack(n);
        labels[0] = 1;
        labels[1] = 2;
        try {
            ConnComp(&a, labels.data(), 3, 2, stack.data());
            ADD_FAILURE() << c.what << ": no error";
        } catch (const HostError &e) {
            EXPECT_EQ(e.id, c.id) << c.what;
        }
        EXPECT_EQ(std::vector<uint32_t>(labels.begin() + n, labels.end()),
                  std::vector<uint32_t>(64, 0))
            << c.what;
    }
}

// A row outside met breadth first with no earlier label within reach: the
// error is still the row's, and nothing is written at it, whether the row is
// n itself or beyond it, in the first queued column or a later one.
TEST(ConnComp, ARowOutsideMetBreadthFirstAloneIsStillAnError)
{
    const mwIndex n = 43;
    struct Case {
        mwIndex column, row;
    };
    const Case cases[] = {{3, n}, {3, n + 7}, {30, n}, {30, n + 7}, {42, n}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " in column " << c.column);
        Columns cols(n);
        for (mwIndex u = 3; u < n; u++) cols[2].push_back(u);
        cols[c.column] = {c.row};
        mxArray_tag a = from_columns(cols);
        std::vector<uint32_t> labels(n + 64, 0), stack(n);
        try {
            ConnComp(&a, labels.data(), 1, 2, stack.data());
            ADD_FAILURE() << "no error";
        } catch (const HostError &e) {
            EXPECT_EQ(e.id, kRowOutsideId);
        }
        EXPECT_EQ(std::vector<uint32_t>(labels.begin() + n, labels.end()),
                  std::vector<uint32_t>(64, 0));
    }
}

// From a start past vertex 0, with 0 unlabelled: 0 is reached breadth first
// and leads to an earlier label, so the visit starts again in the defined
// order, which must find 0 unlabelled once more to meet that label through it.
TEST(ConnComp, AVisitStartedAgainTakesBackEveryLabelOfItsComponent)
{
    const mwIndex n = 45;
    Columns cols(n);
    for (mwIndex u = 3; u < 43; u++) cols[2].push_back(u);
    cols[3] = {0};
    cols[0] = {44};
    mxArray_tag a = from_columns(cols);
    std::vector<uint32_t> labels(n, 0), stack(n);
    labels[44] = 1;
    try {
        ConnComp(&a, labels.data(), 2, 2, stack.data());
        FAIL() << "no error";
    } catch (const HostError &e) {
        EXPECT_EQ(e.id, kMixedId);
        EXPECT_EQ(e.message, mixed_message(1, 2));
    }
}

// Whether union-find may label the pattern: every entry has its mirror and
// every column's rows strictly ascend (so at most one diagonal entry).
bool symmetric_and_sorted(const Columns &cols)
{
    std::vector<std::pair<mwIndex, mwIndex>> entries, mirrors;
    for (mwIndex v = 0; v < cols.size(); v++)
        for (size_t k = 0; k < cols[v].size(); k++) {
            if (k > 0 && cols[v][k] <= cols[v][k - 1]) return false;
            entries.push_back({cols[v][k], v});
            mirrors.push_back({v, cols[v][k]});
        }
    std::sort(entries.begin(), entries.end());
    std::sort(mirrors.begin(), mirrors.end());
    return entries == mirrors;
}

// The traversals, on zeroed labels, as the gateway runs them.
Labelling by_traversal(const mxArray_tag &a)
{
    Labelling r;
    r.labels.assign(a.n, 0);
    std::vector<uint32_t> stack(a.n);
    try {
        LabelByTraversal(&a, r.labels.data(), &r.count, stack.data());
    } catch (const HostError &e) {
        r = Labelling{true, e.id, e.message, {}, 0};
    }
    return r;
}

// A shape: n vertices and a maker of columns from a generator.
struct Shape {
    const char *what;
    size_t n;
    Columns (*make)(size_t n, std::mt19937 &rng);
};

mwIndex pick(std::mt19937 &rng, size_t n)
{
    return std::uniform_int_distribution<mwIndex>(0, n - 1)(rng);
}

// Symmetric pattern of the given edges, rows sorted, no duplicates; with the
// diagonal entry of every vertex when asked.
Columns symmetric(size_t n, const std::vector<std::pair<mwIndex, mwIndex>> &edges,
                  bool diagonal = false)
{
    Columns cols(n);
    for (auto &e : edges) {
        cols[e.second].push_back(e.first);
        cols[e.first].push_back(e.second);
    }
    for (mwIndex v = 0; v < n; v++) {
        if (diagonal) cols[v].push_back(v);
        std::sort(cols[v].begin(), cols[v].end());
        cols[v].erase(std::unique(cols[v].begin(), cols[v].end()), cols[v].end());
    }
    return cols;
}

Columns random_edges(size_t n, std::mt19937 &rng)
{
    std::vector<std::pair<mwIndex, mwIndex>> e;
    for (size_t k = 0; k < n; k++) e.push_back({pick(rng, n), pick(rng, n)});
    return symmetric(n, e, rng() % 2);
}

// Edges between vertices at most 3 apart, a few of them missing: many
// components that merge as later columns are scanned.
Columns near_edges(size_t n, std::mt19937 &rng)
{
    std::vector<std::pair<mwIndex, mwIndex>> e;
    for (mwIndex v = 0; v < n; v++)
        for (mwIndex d = 1; d <= 3; d++)
            if (v + d < n && rng() % 4 == 0) e.push_back({v, v + d});
    return symmetric(n, e);
}

// Vertices in reversed order along a path with random chords: trees rooted
// late, joined under smaller roots.
Columns reversed_path(size_t n, std::mt19937 &rng)
{
    std::vector<std::pair<mwIndex, mwIndex>> e;
    for (mwIndex v = 0; v + 1 < n; v++)
        if (rng() % 8) e.push_back({n - 1 - v, n - 2 - v});
    for (size_t k = 0; k < n / 16; k++) e.push_back({pick(rng, n), pick(rng, n)});
    return symmetric(n, e);
}

// Banded, half-bandwidth 2, on more vertices than the scan keeps cursors in
// turn, with an edge just within that reach and, in every other pattern, one
// just beyond it (whose mirror the scan looks up).
Columns wide_band(size_t n, std::mt19937 &rng)
{
    std::vector<std::pair<mwIndex, mwIndex>> e;
    for (mwIndex v = 0; v + 2 < n; v++) e.push_back({v, v + 2});
    e.push_back({5, 5 + 65535});
    if (rng() % 2) e.push_back({7, 7 + 65536});
    return symmetric(n, e);
}

// Asymmetric: each column's rows drawn at random, sorted or not.
Columns random_columns(size_t n, std::mt19937 &rng)
{
    Columns cols(n);
    const bool sorted = rng() % 2;
    for (mwIndex v = 0; v < n; v++) {
        for (int k = rng() % 3; k > 0; k--) cols[v].push_back(pick(rng, n));
        if (sorted) std::sort(cols[v].begin(), cols[v].end());
    }
    return cols;
}

// A symmetric pattern spoilt in one way: an entry without its mirror in the
// first, a middle or the last column (row above or below the diagonal), two
// rows swapped, a row or a diagonal entry repeated.
Columns spoilt(size_t n, std::mt19937 &rng)
{
    Columns cols = rng() % 2 ? near_edges(n, rng) : random_edges(n, rng);
    const mwIndex at[3] = {0, n / 2, n - 1};
    const mwIndex v = at[rng() % 3], u = pick(rng, n);
    switch (rng() % 5) {
    case 0: {   // an entry whose mirror is missing
        auto &c = cols[v];
        if (std::find(c.begin(), c.end(), u) == c.end()) {
            c.insert(std::lower_bound(c.begin(), c.end(), u), u);
        } else if (u != v) {
            c.erase(std::find(c.begin(), c.end(), u));
        }
        break;
    }
    case 1:   // two rows out of order
        if (cols[v].size() >= 2) std::swap(cols[v][0], cols[v][1]);
        break;
    case 2:   // a row twice
        if (!cols[v].empty()) cols[v].insert(cols[v].begin(), cols[v][0]);
        break;
    case 3: {   // the diagonal entry twice
        auto &c = cols[v];
        auto p = std::lower_bound(c.begin(), c.end(), v);
        c.insert(p, 2, v);
        break;
    }
    default: {   // the same row in both columns twice: still symmetric, not sorted
        if (u != v) {
            for (const auto &entry : {std::pair<mwIndex, mwIndex>{v, u}, {u, v}}) {
                auto &c = cols[entry.first];
                c.insert(std::lower_bound(c.begin(), c.end(), entry.second), 2, entry.second);
            }
        }
        break;
    }
    }
    return cols;
}

TEST(Paths, AgreeWithTheDefinedTraversal)
{
    const Shape shapes[] = {
        {"random edges", 1, random_edges},
        {"random edges", 2, random_edges},
        {"random edges", 9, random_edges},
        {"random edges", 300, random_edges},
        {"random edges", 5000, random_edges},
        {"near edges", 40, near_edges},
        {"near edges", 3000, near_edges},
        {"reversed path", 50, reversed_path},
        {"reversed path", 4000, reversed_path},
        {"wide band", 70000, wide_band},
        {"random columns", 3, random_columns},
        {"random columns", 60, random_columns},
        {"random columns", 2000, random_columns},
        {"spoilt", 4, spoilt},
        {"spoilt", 30, spoilt},
        {"spoilt", 1000, spoilt},
    };
    std::mt19937 rng(16);
    int labelled = 0, handed_over = 0;
    for (const Shape &shape : shapes) {
        const int rounds = shape.n > 10000 ? 4 : 40;
        for (int round = 0; round < rounds; round++) {
            const Columns cols = shape.make(shape.n, rng);
            const mxArray_tag a = from_columns(cols);
            SCOPED_TRACE(testing::Message()
                         << shape.what << ", n " << shape.n << ", round " << round);
            const Labelling want = reference(a.n, a.jc, a.ir);

            const Labelling got = by_traversal(a);
            EXPECT_EQ(got.raised, want.raised);
            EXPECT_EQ(got.message, want.message);
            EXPECT_EQ(got.labels, want.labels);
            EXPECT_EQ(got.count, want.count);

            // Union-find labels exactly the symmetric, sorted patterns (where
            // an entry lies farther from the diagonal than its cursors reach,
            // perhaps some symmetric ones out of order too), on any prior
            // contents of its two rows, and for those agrees.
            std::vector<uint32_t> labels(a.n, 0xdeadbeef), cursor(a.n, 0xfeedface);
            double count = -1;
            const int done = LabelByUnion(&a, labels.data(), &count, cursor.data());
            if (shape.n <= kRing) {
                ASSERT_EQ(done != 0, symmetric_and_sorted(cols));
            } else if (symmetric_and_sorted(cols)) {
                ASSERT_TRUE(done);
            }
            if (done) {
                EXPECT_FALSE(want.raised);
                EXPECT_EQ(labels, want.labels);
                EXPECT_EQ(count, want.count);
                labelled++;
            } else {
                EXPECT_EQ(count, -1);
                handed_over++;
            }
        }
    }
    EXPECT_GT(labelled, 100);
    EXPECT_GT(handed_over, 100);
    EXPECT_EQ(plain_host::live_blocks(), 0);
}

// Entries farther from the diagonal than the cursors reach: each must have
// its own mirror, found by lookup, or the traversals label the pattern.
TEST(Paths, FarEntriesNeedMirrorsOfTheirOwn)
{
    const size_t n = kRing + 5000, u = 10, v = kRing + 1000, w = kRing + 1001;
    struct Case {
        const char *what;
        std::vector<std::pair<mwIndex, std::vector<mwIndex>>> columns;
        bool labelled;
    };
    const Case cases[] = {
        {"a far pair", {{u, {v}}, {v, {u}}}, true},
        {"a far pair and a near one", {{u, {u + 1, v}}, {u + 1, {u}}, {v, {u}}}, true},
        {"mirror missing", {{v, {u}}}, false},
        {"mirror missing, the other way", {{u, {v}}}, false},
        {"a far row twice, counts balanced", {{u, {v, w}}, {v, {u, u}}}, false},
        {"mirror in the wrong column", {{u, {w}}, {v, {u}}}, false},
        {"a row of n after a pair", {{u, {u + 1, n}}, {u + 1, {u}}}, false},
        {"a row far outside in the last column", {{n - 1, {n + kRing}}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Columns cols(n);
        for (auto &col : c.columns) cols[col.first] = col.second;
        const mxArray_tag a = from_columns(cols);
        const Labelling want = reference(a.n, a.jc, a.ir);
        const Labelling got = by_traversal(a);
        EXPECT_EQ(got.raised, want.raised);
        EXPECT_EQ(got.message, want.message);
        EXPECT_EQ(got.labels, want.labels);
        std::vector<uint32_t> labels(n, 7), cursor(n, 7);
        double count = -1;
        ASSERT_EQ(LabelByUnion(&a, labels.data(), &count, cursor.data()) != 0, c.labelled);
        if (c.labelled) {
            EXPECT_EQ(labels, want.labels);
            EXPECT_EQ(count, want.count);
        }
    }
}

// A column whose far rows (kRing or more above it) come before its near ones:
// the far rows join it to their trees first, so the near rows must join
// those trees too, not hang the column afresh under a near row's parent.
// The far row is the column's only link to its component in every case.
TEST(Paths, AFarRowThatIsAColumnsOnlyLinkKeepsItsComponent)
{
    const size_t n = 70000;
    const mwIndex v = 69000;   // 5, 6 and 7 lie farther from it than the cursors reach
    using Edges = std::vector<std::pair<mwIndex, mwIndex>>;
    struct Case {
        const char *what;
        Edges edges;
        bool diagonal;   // v's own entry too
    };
    const Case cases[] = {
        {"one far row, one near row", {{5, v}, {v - 1, v}}, false},
        {"one far row, one near row, the diagonal", {{5, v}, {v - 1, v}}, true},
        {"one far row, two near rows", {{5, v}, {v - 2, v}, {v - 1, v}}, false},
        {"two far rows, one near row", {{5, v}, {6, v}, {v - 1, v}}, false},
        {"a far row joined to a near path",
         {{5, v}, {v - 3, v - 2}, {v - 2, v - 1}, {v - 1, v}},
         false},
        {"a far row in a component, then a near row", {{5, 7}, {7, v}, {v - 1, v}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Columns cols = symmetric(n, c.edges);
        if (c.diagonal) cols[v].push_back(v);
        const mxArray_tag a = from_columns(cols);
        const Labelling want = reference(a.n, a.jc, a.ir);
        ASSERT_FALSE(want.raised);
        std::vector<uint32_t> labels(n, 0), cursor(n, 0);
        double count = -1;
        ASSERT_TRUE(LabelByUnion(&a, labels.data(), &count, cursor.data()));
        EXPECT_EQ(count, want.count);
        EXPECT_EQ(labels[v], labels[5]);
        EXPECT_EQ(labels, want.labels);
    }
}

// Patterns the scan must hand over, and one it must label, where a check of
// a far row or of a later near row decides: a far row of vertex 0; a far row
// without its mirror, whose count another entry without a mirror balances; a
// far row whose mirror is missing while the next column starts with its row;
// a near row without its mirror after one with its mirror, balanced by a
// larger row that no column meets.
TEST(Paths, MirrorsAreCheckedEntryByEntry)
{
    const size_t n = kRing + 5000;
    const mwIndex v = kRing + 1000;
    struct Case {
        const char *what;
        size_t n;
        std::vector<std::pair<mwIndex, std::vector<mwIndex>>> columns;
        bool labelled;
    };
    const Case cases[] = {
        {"a far row of vertex 0", n, {{0, {v}}, {v, {0}}}, true},
        {"a far row of vertex 0 and a near row", n, {{0, {v}}, {v - 1, {v}}, {v, {0, v - 1}}}, true},
        {"a far row without its mirror, then a larger row without one",
         n,
         {{v, {10}}, {v + 1, {v + 2}}},
         false},
        {"a far row without its mirror, the next column starting with its row",
         n,
         {{11, {v}}, {v, {10}}},
         false},
        {"a near row without its mirror after one with it, a larger row unmet",
         10,
         {{1, {5}}, {3, {7}}, {5, {1, 3}}},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Columns cols(c.n);
        for (auto &col : c.columns) cols[col.first] = col.second;
        const mxArray_tag a = from_columns(cols);
        const Labelling want = reference(a.n, a.jc, a.ir);
        const Labelling got = by_traversal(a);
        EXPECT_EQ(got.raised, want.raised);
        EXPECT_EQ(got.message, want.message);
        EXPECT_EQ(got.labels, want.labels);
        std::vector<uint32_t> labels(c.n, 7), cursor(c.n, 7);
        double count = -1;
        ASSERT_EQ(LabelByUnion(&a, labels.data(), &count, cursor.data()) != 0, c.labelled);
        if (c.labelled) {
            EXPECT_EQ(labels, want.labels);
            EXPECT_EQ(count, want.count);
        }
    }
}

}   // namespace
