// Loader and array helpers of the stand-in host's driving side.
#include "client.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace standin {

// No separator is put between PLUGIN_DIR and the command, so PLUGIN_DIR has to end in one. The
// library handle is dropped without closing, which keeps the plug-in mapped and the entry pointer
// valid until the process ends.
Plugin load(const std::string &command)
{
    Plugin p;
    p.path = std::string(PLUGIN_DIR) + command + MEX_SUFFIX;
#if defined(_WIN32)
    HMODULE h = LoadLibraryA(p.path.c_str());
    if (!h) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", p.path.c_str(), GetLastError());
        std::abort();
    }
    p.entry = (standin_entry)(void *)GetProcAddress(h, MEX_ENTRY_NAME);
#else
    // RTLD_NOW resolves every symbol here, so a missing one fails the load instead of a later
    // call.
    void *h = dlopen(p.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "cannot load %s: %s\n", p.path.c_str(), dlerror());
        std::abort();
    }
    p.entry = (standin_entry)dlsym(h, MEX_ENTRY_NAME);
#endif
    if (!p.entry) {
        std::fprintf(stderr, "%s has no entry point %s\n", p.path.c_str(), MEX_ENTRY_NAME);
        std::abort();
    }
    return p;
}

static bool g_recording = false;

static std::vector<Raised> &raised_log()
{
    static std::vector<Raised> log;
    return log;
}

void record_errors() { g_recording = true; }

const std::vector<Raised> &raised_errors() { return raised_log(); }

Outcome call(const Plugin &plugin, int nlhs, const std::vector<const mxArray *> &inputs)
{
    Outcome o;
    // standin_call clears and fills at least one slot even when nlhs is 0, so a shorter vector
    // would be overrun.
    size_t nslots = nlhs > 1 ? (size_t)nlhs : 1;
    std::vector<mxArray *> plhs(nslots, nullptr);
    standin_call(plugin.entry, nlhs, plhs.data(), (int)inputs.size(),
                 const_cast<const mxArray **>(inputs.data()), &o.result);
    // Each slot passes into an owning Array; after an error the slots are null and there is
    // nothing to destroy.
    for (mxArray *a : plhs) o.outputs.emplace_back(a);
    if (g_recording && o.raised()) raised_log().push_back({o.id(), o.message()});
    return o;
}

Array full(mxClassID cls, std::vector<size_t> dims, bool complex_)
{
    return Array(standin_full(cls, dims.size(), dims.data(), complex_));
}

Array doubles(std::vector<size_t> dims, const std::vector<double> &values)
{
    Array a = full(mxDOUBLE_CLASS, dims);
    // Checked before the copy, which trusts values.size() and would otherwise run past the array's
    // data.
    if (values.size() != (size_t)mxGetNumberOfElements(a.get())) {
        std::fprintf(stderr, "doubles: %zu values for %zu elements\n", values.size(),
                     (size_t)mxGetNumberOfElements(a.get()));
        std::abort();
    }
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!values.empty())
        std::memcpy(mxGetPr(a.get()), values.data(), values.size() * sizeof(double));
    return a;
}

Array doubles(size_t m, size_t n, const std::vector<double> &values)
{
    return doubles(std::vector<size_t>{m, n}, values);
}

// jc needs n + 1 entries and ir at least jc[n], because standin_sparse takes the entry count from
// jc[n]. Stored values are all set to one.
Array sparse(size_t m, size_t n, const std::vector<size_t> &jc, const std::vector<size_t> &ir,
             mxClassID cls, bool complex_)
{
    return Array(standin_sparse(cls, m, n, jc.data(), ir.data(), complex_));
}

// Duplicate pairs are kept as separate entries. Columns must be below n, since they index jc
// unchecked.
Array sparse_from_pairs(size_t m, size_t n, std::vector<std::pair<size_t, size_t>> pairs,
                        mxClassID cls)
{
    // Rows ascending within each column, as the host keeps them.
    std::sort(pairs.begin(), pairs.end(), [](auto &a, auto &b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    std::vector<size_t> jc(n + 1, 0), ir;
    ir.reserve(pairs.size());
    for (auto &p : pairs) {
        // Counting one place ahead lets the running sum below turn counts into column starts:
        // pairs (2,0), (0,0), (1,2) with n = 3 give counts 0,2,0,1, then jc = 0,2,2,3 and ir =
        // 0,2,1.
        jc[p.second + 1]++;
        ir.push_back(p.first);
    }
    for (size_t j = 0; j < n; j++) jc[j + 1] += jc[j];
    // Keeps ir.data() pointing at real storage; with jc[n] at 0 the filler is never read.
    if (ir.empty()) ir.push_back(0);
    return sparse(m, n, jc, ir, cls);
}

// The array must be a full one of doubles: the data is read as such, for rows times columns
// elements.
std::vector<double> values(const mxArray *a)
{
    const double *p = mxGetPr(a);
    return std::vector<double>(p, p + mxGetNumberOfElements(a));
}

std::vector<uint32_t> uint32s(const mxArray *a)
{
    const uint32_t *p = (const uint32_t *)mxGetData(a);
    return std::vector<uint32_t>(p, p + mxGetNumberOfElements(a));
}

std::string text(const mxArray *a)
{
    const mxChar *p = (const mxChar *)mxGetData(a);
    std::string s;
    // Each character is narrowed to one char, so codes beyond that range do not survive.
    for (size_t k = 0; k < (size_t)mxGetNumberOfElements(a); k++) s += (char)p[k];
    return s;
}

}   // namespace standin
