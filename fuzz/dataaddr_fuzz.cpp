// dataaddr under libFuzzer, through the stand-in host: any argument counts and
// any kind of array (every class, complex, sparse, empty, n-d, or data the
// host reports at an arbitrary address; cells, structures, function handles
// and objects).  Every call must end with the command's own count error, or
// with the low 32 bits of the data address as "%X" text in slot 0 ("0" for a
// handle or an object, whose address is never asked), and leave nothing
// behind.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.hpp"
#include "client.hpp"
#include "dataaddr_errors.hpp"

using namespace dataaddr_errors;

namespace {

const mxClassID kClasses[] = {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxLOGICAL_CLASS,  mxCHAR_CLASS,
                              mxINT8_CLASS,   mxUINT8_CLASS,  mxINT16_CLASS,    mxUINT16_CLASS,
                              mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS,    mxUINT64_CLASS,
                              mxCELL_CLASS,   mxSTRUCT_CLASS, mxFUNCTION_CLASS, mxUNKNOWN_CLASS};

// Whether the host keeps data of its own for arrays of class cls.
bool has_data(mxClassID cls) { return cls != mxFUNCTION_CLASS && cls != mxUNKNOWN_CLASS; }

// Whether arrays of class cls may be complex.
bool numeric(mxClassID cls)
{
    return cls != mxLOGICAL_CLASS && cls != mxCHAR_CLASS && cls != mxCELL_CLASS &&
           cls != mxSTRUCT_CLASS && has_data(cls);
}

standin::Array make_argument(FuzzedDataProvider &in)
{
    if (in.ConsumeIntegralInRange(0, 3) == 0) {
        // Sparse, with an arbitrary valid pattern.
        const size_t m = in.ConsumeIntegralInRange<size_t>(0, 5);
        const size_t n = in.ConsumeIntegralInRange<size_t>(0, 5);
        std::vector<size_t> jc = {0}, ir;
        for (size_t j = 0; j < n; j++) {
            const size_t count = m ? in.ConsumeIntegralInRange<size_t>(0, 3) : 0;
            for (size_t k = 0; k < count; k++)
                ir.push_back(in.ConsumeIntegralInRange<size_t>(0, m - 1));
            jc.push_back(ir.size());
        }
        if (ir.empty()) ir.push_back(0);
        return standin::sparse(m, n, jc, ir, in.ConsumeBool() ? mxLOGICAL_CLASS : mxDOUBLE_CLASS,
                               in.ConsumeBool());
    }
    const mxClassID cls = in.PickValueInArray(kClasses);
    std::vector<size_t> dims(in.ConsumeIntegralInRange<size_t>(2, 4));
    for (size_t &d : dims) d = in.ConsumeIntegralInRange<size_t>(0, 4);
    const bool complex_ = numeric(cls) && in.ConsumeBool();
    return standin::full(cls, dims, complex_);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const standin::Plugin plugin = standin::load("dataaddr");
    const size_t blocks = standin_live_blocks(), arrays = standin_live_arrays();
    {
        FuzzedDataProvider in(data, size);
        const int nlhs = in.ConsumeIntegralInRange(-1, 2);
        const int nrhs = in.ConsumeIntegralInRange(0, 3);
        standin::Array x = make_argument(in);
        if (in.ConsumeBool()) standin_place_data(x.get(), (void *)in.ConsumeIntegral<uintptr_t>());
        std::vector<const mxArray *> inputs(nrhs, x.get());

        standin::Outcome o = standin::call(plugin, nlhs, inputs);
        CHECK(o.clean(), "host memory left behind");
        const char *error = nrhs != 1 ? kInputs : nlhs < 0 || nlhs > 1 ? kOutputs : nullptr;
        if (error) {
            CHECK(o.raised() && o.id().empty() && o.message() == error, o.message());
            for (auto &out : o.outputs) CHECK(out == nullptr, "");
        } else {
            CHECK(!o.raised(), o.message());
            const mxArray *text = o.outputs[0].get();
            CHECK(text && standin_class(text) == mxCHAR_CLASS && mxGetM(text) == 1, "");
            char want[16];
            const void *data = has_data(standin_class(x.get())) ? mxGetPr(x.get()) : nullptr;
            std::snprintf(want, sizeof want, "%X", (unsigned)(uint32_t)(uintptr_t)data);
            CHECK(standin::text(text) == want, standin::text(text) + " instead of " + want);
        }
    }
    CHECK(standin_live_blocks() == blocks && standin_live_arrays() == arrays,
          "arrays outlive a call");
    return 0;
}
