// island_labels under libFuzzer, through the stand-in host: the fuzzer's bytes
// become the argument counts and one argument (sparse patterns of any shape,
// symmetric or not, with duplicates, empty columns and diagonal entries, in
// storage order or sorted; logical, complex and full arrays too, and cells,
// structures and function handles).  Every call
// must end as the command is defined to end: a valid pattern with the
// reference labelling (or its mixed-labelling error), anything else with the
// command's own error, and in both cases with nothing left behind.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.hpp"
#include "client.hpp"
#include "island_labels_reference.hpp"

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

// A compressed-sparse-column pattern as the host could hand it over: column
// starts from 0, non-decreasing, rows below m, in any order within a column.
// Symmetric patterns with rows strictly ascending (sorted, repeats dropped)
// come often, as the command labels those by union-find and the rest by
// traversals.
void make_pattern(FuzzedDataProvider &in, Argument &a)
{
    const bool symmetric = a.m == a.n && in.ConsumeBool();
    const bool sorted = in.ConsumeBool();
    const bool distinct = sorted && in.ConsumeBool();
    std::vector<std::vector<size_t>> cols(a.n);
    for (size_t j = 0; j < a.n && a.m > 0; j++) {
        const size_t count = in.ConsumeIntegralInRange<size_t>(0, 4);
        for (size_t k = 0; k < count; k++) {
            const size_t u = in.ConsumeIntegralInRange<size_t>(0, a.m - 1);
            cols[j].push_back(u);
            if (symmetric) cols[u].push_back(j);
        }
    }
    a.jc = {0};
    for (auto &c : cols) {
        if (sorted) std::sort(c.begin(), c.end());
        if (distinct) c.erase(std::unique(c.begin(), c.end()), c.end());
        a.ir.insert(a.ir.end(), c.begin(), c.end());
        a.jc.push_back(a.ir.size());
    }
}

Argument make_argument(FuzzedDataProvider &in)
{
    Argument a;
    const int kind = in.ConsumeIntegralInRange(0, 7);
    a.m = in.ConsumeIntegralInRange<size_t>(0, in.ConsumeBool() ? 6 : 300);
    a.n = in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegralInRange<size_t>(0, 300) : a.m;
    if (kind < 7) {
        a.sparse = true;
        a.complex_ = kind == 6;
        make_pattern(in, a);
        a.array = standin::sparse(a.m, a.n, a.jc, a.ir.empty() ? std::vector<size_t>{0} : a.ir,
                                  kind == 5 ? mxLOGICAL_CLASS : mxDOUBLE_CLASS, a.complex_);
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
    if (nrhs != 1) return error("island_labels:line_43", "must have 1 inputs");
    if (nlhs == 0) return Labelling{};
    if (nlhs != 2) return error("island_labels:line_47", "must have exactly 2 output");
    if (a.complex_ || !a.sparse)
        return error("island_labels:line_50", "sA must be real sparse matrix");
    if (a.m != a.n) return error("island_labels:line_52", "sA must be square matrix");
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
