// island_labels under libFuzzer, through the stand-in host: the fuzzer's bytes
// become the argument counts and one argument (sparse patterns of any shape,
// symmetric or not, with duplicates, empty columns and diagonal entries, in
// storage order or sorted, some with rows outside the pattern; square ones of
// more than 2^16 vertices with a few entries, near and far from the
// diagonal, where the command samples the pattern before it picks a path and
// its scan looks far entries up; logical, complex and full arrays too, and
// cells, structures and function handles).  Every call must end as the
// command is defined to end: a valid pattern with the reference labelling
// (or its mixed-labelling or row error), anything else with the command's
// own error, and in both cases with nothing left behind.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "check.hpp"
#include "client.hpp"
#include "island_labels_errors.hpp"
// The reference gives libFuzzer nothing to follow, and its comparisons,
// traced, would take much of the time of a large pattern.
#pragma clang attribute push(__attribute__((no_sanitize("coverage"))), apply_to = function)
#include "island_labels_reference.hpp"
#pragma clang attribute pop

using namespace island_labels_errors;

namespace {

const mxClassID kClasses[] = {mxDOUBLE_CLASS,  mxSINGLE_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS,
                              mxINT8_CLASS,    mxUINT8_CLASS,  mxINT32_CLASS,   mxUINT32_CLASS,
                              mxINT64_CLASS,   mxUINT64_CLASS, mxCELL_CLASS,    mxSTRUCT_CLASS,
                              mxFUNCTION_CLASS};

struct Argument {
    standin::Array array;
    bool sparse = false, complex_ = false;
    size_t m = 0, n = 0;
    std::vector<size_t> jc, ir;
};

// Stores the entries (column, row) as a compressed-sparse-column pattern as
// the host could hand it over: column starts from 0, non-decreasing, rows in
// the order made within a column, or sorted (and repeats dropped if
// distinct).
// Its loops, as long as the pattern has columns, are no branches to follow.
__attribute__((no_sanitize("coverage"))) void store(Argument &a,
                                                    std::vector<std::pair<size_t, size_t>> &entries,
                                                    bool sorted, bool distinct)
{
    if (sorted) std::sort(entries.begin(), entries.end());
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto &x, const auto &y) { return x.first < y.first; });
    if (distinct) entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    a.jc.assign(a.n + 1, 0);
    a.ir.clear();
    for (const auto &entry : entries) {
        a.jc[entry.first + 1]++;
        a.ir.push_back(entry.second);
    }
    for (size_t j = 0; j < a.n; j++) a.jc[j + 1] += a.jc[j];
}

// A stored row index that names no row of an m-row pattern, as a file
// read into the host can hold: just past the last row or far past it.
size_t outside(FuzzedDataProvider &in, size_t m)
{
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: return m;
    case 1: return m + 1;
    case 2: return m + 4096;
    case 3: return std::max(m, (size_t)1 << 32);
    default: return SIZE_MAX - in.ConsumeIntegralInRange<size_t>(0, 7); /* labels + row overflows */
    }
}

// A pattern of any shape, rows below m in any order within a column, and,
// in some patterns, now and then a row outside.  Symmetric patterns with
// rows strictly ascending (sorted, repeats dropped) come often, as the
// command labels those by union-find and the rest by traversals.
void make_pattern(FuzzedDataProvider &in, Argument &a)
{
    const bool symmetric = a.m == a.n && in.ConsumeBool();
    const bool sorted = in.ConsumeBool();
    const bool distinct = sorted && in.ConsumeBool();
    const bool outside_rows = in.ConsumeIntegralInRange(0, 15) == 15;
    std::vector<std::pair<size_t, size_t>> entries;
    for (size_t j = 0; j < a.n && a.m > 0; j++) {
        const size_t count = in.ConsumeIntegralInRange<size_t>(0, 4);
        for (size_t k = 0; k < count; k++) {
            const size_t u = outside_rows && in.ConsumeIntegralInRange(0, 7) == 7
                                 ? outside(in, a.m)
                                 : in.ConsumeIntegralInRange<size_t>(0, a.m - 1);
            entries.emplace_back(j, u);
            if (symmetric && u < a.n) entries.emplace_back(u, j);
        }
    }
    store(a, entries, sorted, distinct);
}

// The scan's ring of cursors, the dispatch's distance of a near entry and
// the columns it samples, as the command has them.
const int64_t kRing = 1 << 16, kNear = 1 << 15, kSampled = 512;

// A square pattern of more than 2^16 vertices with a few entries: rows near
// their column, at the distances where the scan stops taking an entry
// through its cursor (2^16) and where the dispatch stops counting it near
// (2^15), anywhere, on the diagonal, or outside; in fresh columns, in the
// column of the entry before (far rows, then near ones), in the next one,
// or in a column the dispatch samples, so that its sample finds entries near
// enough or not.
// Symmetric or not, rows sorted or not, repeats kept or not, as above.
void make_large_pattern(FuzzedDataProvider &in, Argument &a)
{
    const int64_t n = (int64_t)a.n;
    const bool symmetric = in.ConsumeBool();
    const bool sorted = in.ConsumeBool();
    const bool distinct = sorted && in.ConsumeBool();
    std::vector<std::pair<size_t, size_t>> entries;
    int64_t v = 0;
    for (int k = in.ConsumeIntegralInRange(0, 48); k > 0; k--) {
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: v = in.ConsumeIntegralInRange<int64_t>(0, n - 1); break;
        case 1: break;   // the column of the entry before
        case 2: v = (v + 1) % n; break;
        case 3: v = (n - 1) * in.ConsumeIntegralInRange<int64_t>(0, kSampled - 1) / (kSampled - 1);
        }
        int64_t side = in.ConsumeBool() ? 1 : -1;
        // The row d away from v, above or below it: on the other side if that
        // one has no such row, in a column moved down or up if neither has.
        auto away = [&](int64_t d) {
            d = std::min(d, n - 1);
            if (v + side * d < 0 || v + side * d >= n) side = -side;
            if (v + side * d < 0 || v + side * d >= n) v = side > 0 ? v % (n - d) : d + v % (n - d);
            return v + side * d;
        };
        int64_t u = v;
        switch (in.ConsumeIntegralInRange(0, 6)) {
        case 0: u = away(in.ConsumeIntegralInRange(0, 40)); break;
        case 1: u = away(kRing - 1 + in.ConsumeIntegralInRange(0, 40)); break;
        case 2: u = away(kNear - 1 + in.ConsumeIntegralInRange(0, 2)); break;
        case 3: u = in.ConsumeIntegralInRange<int64_t>(0, n - 1); break;
        case 4: u = (v + side * in.ConsumeIntegralInRange<int64_t>(0, n - 1) + n) % n; break;
        case 5: break;   // on the diagonal
        case 6: u = (int64_t)outside(in, (size_t)n); break;
        }
        entries.emplace_back((size_t)v, (size_t)u);
        if (symmetric && u >= 0 && u < n) entries.emplace_back((size_t)u, (size_t)v);
    }
    store(a, entries, sorted, distinct);
}

Argument make_argument(FuzzedDataProvider &in)
{
    Argument a;
    const int kind = in.ConsumeIntegralInRange(0, 7);
    // Graphs of at most 6 or 300 vertices, or, now and then, of sparse ones
    // past 2^16, which take a thousand times as long.
    const int scale = in.ConsumeIntegralInRange(0, 15);
    const bool large = kind < 7 && scale == 15;
    if (large) {
        // Mostly just past it: every far entry joins one of the first and one
        // of the last vertices then, and the call takes less time.
        a.m = a.n = (size_t)(kRing + 1) +
                    in.ConsumeIntegralInRange<size_t>(0, in.ConsumeBool() ? kRing : 4096);
    } else {
        a.m = in.ConsumeIntegralInRange<size_t>(0, scale < 8 ? 6 : 300);
        a.n = in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegralInRange<size_t>(0, 300) : a.m;
    }
    if (kind < 7) {
        a.sparse = true;
        a.complex_ = kind == 6;
        if (large) make_large_pattern(in, a);
        else make_pattern(in, a);
        a.array = standin::sparse(a.m, a.n, a.jc, a.ir.empty() ? std::vector<size_t>{0} : a.ir,
                                  kind == 5 ? mxLOGICAL_CLASS : mxDOUBLE_CLASS, a.complex_);
        if (in.ConsumeIntegralInRange(0, 31) == 31) {
            // Sizes posed beyond 32-bit labels on a pattern of far fewer
            // columns: rejected before any column is read.
            a.m = ((size_t)1 << 32) + in.ConsumeIntegralInRange<size_t>(0, 1);
            a.n = in.ConsumeBool() ? a.m : (size_t)1 << 32;
            const size_t dims[2] = {a.m, a.n};
            standin_set_dims(a.array.get(), 2, dims);
        }
    } else {
        const mxClassID cls = in.PickValueInArray(kClasses);
        a.complex_ = cls != mxLOGICAL_CLASS && cls != mxCHAR_CLASS && cls != mxCELL_CLASS &&
                     cls != mxSTRUCT_CLASS && cls != mxFUNCTION_CLASS && in.ConsumeBool();
        std::vector<size_t> dims = {a.m % 9, a.n % 9};
        if (in.ConsumeBool()) dims.push_back(in.ConsumeIntegralInRange<size_t>(0, 3));
        a.m = dims[0];
        a.n = dims[1] * (dims.size() > 2 ? dims[2] : 1);
        a.array = standin::full(cls, dims, a.complex_);
    }
    return a;
}

// What the command must answer.
Labelling expected(int nlhs, int nrhs, const Argument &a)
{
    auto error = [](const char *id, const char *message) {
        Labelling r;
        r.raised = true;
        r.id = id;
        r.message = message;
        return r;
    };
    if (nrhs != 1) return error(kInputsId, kInputs);
    if (nlhs == 0) return Labelling{};
    if (nlhs != 2) return error(kOutputsId, kOutputs);
    if (a.complex_ || !a.sparse) return error(kKindId, kKind);
    if (a.m != a.n) return error(kSquareId, kSquare);
    if (a.n > UINT32_MAX) return error(kRowsId, kRows);
    return reference(a.n, a.jc, a.ir);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const standin::Plugin plugin = standin::load("island_labels");
    const size_t blocks = standin_live_blocks(), arrays = standin_live_arrays();
    {
        FuzzedDataProvider in(data, size);
        const int nlhs = in.ConsumeIntegralInRange(-1, 3);
        const int nrhs = in.ConsumeIntegralInRange(0, 2);
        Argument a = make_argument(in);
        std::vector<const mxArray *> inputs(nrhs, a.array.get());

        standin::Outcome o = standin::call(plugin, nlhs, inputs);
        const Labelling want = expected(nlhs, nrhs, a);
        CHECK(o.clean(), "host memory left behind");
        CHECK(o.raised() == want.raised, o.message());
        CHECK(o.id() == want.id, o.id());
        CHECK(o.message() == want.message, o.message() + " instead of " + want.message);
        for (auto &out : o.outputs)
            if (o.raised() || nlhs == 0) CHECK(out == nullptr, "an output after an error");
        if (!o.raised() && nlhs == 2) {
            const mxArray *labels = o.outputs[0].get(), *count = o.outputs[1].get();
            CHECK(labels && count, "");
            CHECK(standin_class(labels) == mxUINT32_CLASS && !mxIsComplex(labels), "");
            CHECK(mxGetM(labels) == 1 && mxGetN(labels) == a.n, "");
            CHECK(standin_class(count) == mxDOUBLE_CLASS && mxGetNumberOfElements(count) == 1, "");
            CHECK(standin::uint32s(labels) == want.labels, "labels differ");
            CHECK(standin::values(count)[0] == want.count, "count differs");
        }
    }
    CHECK(standin_live_blocks() == blocks && standin_live_arrays() == arrays,
          "arrays outlive a call");
    return 0;
}
