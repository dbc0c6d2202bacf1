/* libmx of the stand-in host: arrays, host memory, and the call frame that a
   host error unwinds to.  Every array and block is registered, so that a call
   can be accounted for when it ends.

   Strict mode (STANDIN_STRICT=under or over, read once at start) makes a
   stray access fault at once: every block (array data, sparse vectors,
   dimensions, mxMalloc blocks) gets pages of its own with an inaccessible
   guard page right before its first byte (under) or right after its last
   (over); a call's inputs are read-only while it runs; freed blocks stay
   reserved and inaccessible for a while before their pages are returned;
   the arrays and blocks a plug-in asks for come filled with garbage, not
   zeros (the arrays the driving program makes stay zero-filled). */
#include "standin.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

/* A host error leaves the plug-in's frames by a long jump to the call.  On
   Windows the builtin pair restores registers alone, without the system's
   unwinder, which would need unwind data in every plug-in frame. */
#if defined(_WIN32)
#include <windows.h>
typedef void *jump_buffer[5];
#define SET_JUMP(b) __builtin_setjmp(b)
#define LONG_JUMP(b) __builtin_longjmp(b, 1)
#else
#include <setjmp.h>
#include <sys/mman.h>
#include <unistd.h>
typedef sigjmp_buf jump_buffer;
#define SET_JUMP(b) sigsetjmp(b, 0)
#define LONG_JUMP(b) siglongjmp(b, 1)
#endif

struct mxArray_tag {
    mxClassID cls;
    bool complex_;
    bool sparse;
    mwSize ndim;
    mwSize *dims;
    void *pr, *pi;         /* what the host reports as the data */
    void *own_pr, *own_pi; /* what the host allocated and frees */
    mwIndex *ir, *jc;
    unsigned owner; /* 0: the driving program; k: call at depth k */
};

namespace {

/* The system's code for the last failed operation. */
#if defined(_WIN32)
unsigned long last_error() { return GetLastError(); }
#else
unsigned long last_error() { return (unsigned long)errno; }
#endif

struct Call {
    jump_buffer jump;
    standin_result *result;
    int nrhs;
    const mxArray **prhs; /* the slots the plug-in sees */
    mxArray **plhs;
};

/* Blocks and arrays alive, each with the depth of the call that made it. */
std::unordered_map<void *, unsigned> g_blocks;
std::unordered_set<mxArray *> g_arrays;
Call *g_call;     /* innermost running call, or null */
unsigned g_depth; /* number of calls running */

[[noreturn]] void fail(const char *message)
{
    if (g_call) standin_raise("standin:host", message);
    std::fprintf(stderr, "stand-in host: %s\n", message);
    std::abort();
}

/* A page operation the strict checks stand on went wrong: no call can be
   trusted after it, so the whole program ends, whatever is running. */
[[noreturn]] void pages_failed(const char *what)
{
    std::fprintf(stderr, "stand-in host: %s failed (error %lu)\n", what, last_error());
    std::abort();
}

/* ---- Strict mode's pages ---- */

enum class Strict { off, under, over };

Strict strict_mode()
{
    static const Strict mode = [] {
        const char *v = std::getenv("STANDIN_STRICT");
        if (!v || !*v) return Strict::off;
        if (!std::strcmp(v, "under")) return Strict::under;
        if (!std::strcmp(v, "over")) return Strict::over;
        std::fprintf(stderr, "stand-in host: STANDIN_STRICT must be under or over, not %s\n", v);
        std::abort();
    }();
    return mode;
}

/* The pages of one strict block: [base, base + length) with the guard page
   at one end; data_pages of them hold the block. */
struct Region {
    char *base;
    size_t length;
    char *data; /* first data page */
    size_t data_length;
    unsigned readonly; /* calls running with the block among their inputs */
};

std::unordered_map<void *, Region> g_regions;

/* Freed regions, kept inaccessible (and without memory behind them) so that
   a use after free faults instead of meeting the next block. */
Region g_quarantine[1024];
size_t g_quarantined, g_quarantine_next, g_quarantine_bytes;

enum class Access { none, read, write };

#if defined(_WIN32)
size_t page_size()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}
char *map_pages(size_t length)
{
    return (char *)VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}
void protect_pages(char *p, size_t length, Access a)
{
    DWORD old;
    DWORD mode = a == Access::none   ? PAGE_NOACCESS
                 : a == Access::read ? PAGE_READONLY
                                     : PAGE_READWRITE;
    if (length && !VirtualProtect(p, length, mode, &old)) pages_failed("VirtualProtect");
}
void retire_pages(char *p, size_t length)
{
    /* Decommitted pages stay reserved and fault on any access. */
    if (!VirtualFree(p, length, MEM_DECOMMIT)) pages_failed("VirtualFree of a freed block");
}
void unmap_pages(char *p, size_t)
{
    if (!VirtualFree(p, 0, MEM_RELEASE)) pages_failed("VirtualFree");
}
#else
size_t page_size() { return (size_t)sysconf(_SC_PAGESIZE); }
char *map_pages(size_t length)
{
    void *p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : (char *)p;
}
void protect_pages(char *p, size_t length, Access a)
{
    int mode = a == Access::none   ? PROT_NONE
               : a == Access::read ? PROT_READ
                                   : PROT_READ | PROT_WRITE;
    if (length && mprotect(p, length, mode) != 0) pages_failed("mprotect");
}
void retire_pages(char *p, size_t length)
{
    /* A fresh inaccessible mapping in place: the address stays taken, the
       memory behind it goes back. */
    void *q =
        mmap(p, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
    if (q != (void *)p) pages_failed("mmap in place of a freed block");
}
void unmap_pages(char *p, size_t length)
{
    if (munmap(p, length) != 0) pages_failed("munmap");
}
#endif

/* Strict storage of bytes against a guard page.  An over block ends at the
   guard page, its start aligned to the largest power of two (up to 16) that
   divides its size, so that an array of any element type fills it exactly. */
void *strict_alloc(size_t bytes, Strict mode)
{
    const size_t page = page_size();
    if (bytes > SIZE_MAX - 2 * page) fail("Out of memory.");
    const size_t data_pages = bytes ? (bytes + page - 1) / page : 1;
    Region r;
    r.length = (data_pages + 1) * page;
    r.data_length = data_pages * page;
    r.readonly = 0;
    r.base = map_pages(r.length);
    if (!r.base) fail("Out of memory.");
    char *p;
    if (mode == Strict::under) {
        protect_pages(r.base, page, Access::none);
        r.data = r.base + page;
        p = r.data;
    } else {
        r.data = r.base;
        protect_pages(r.base + r.data_length, page, Access::none);
        size_t align = bytes ? bytes & (~bytes + 1) : 16;
        if (align > 16) align = 16;
        size_t offset = r.data_length - bytes;
        p = r.base + offset - offset % align;
    }
    g_regions.emplace(p, r);
    return p;
}

void strict_free(void *p)
{
    auto it = g_regions.find(p);
    if (it == g_regions.end()) {
        std::fprintf(stderr, "stand-in host: strict free of an unknown block\n");
        std::abort();
    }
    Region r = it->second;
    g_regions.erase(it);
    retire_pages(r.base, r.length);
    const size_t cap = sizeof g_quarantine / sizeof g_quarantine[0];
    const size_t byte_cap = (size_t)256 << 20;
    while (g_quarantined && (g_quarantined == cap || g_quarantine_bytes + r.length > byte_cap)) {
        Region &old = g_quarantine[(g_quarantine_next + cap - g_quarantined) % cap];
        unmap_pages(old.base, old.length);
        g_quarantine_bytes -= old.length;
        g_quarantined--;
    }
    g_quarantine[g_quarantine_next] = r;
    g_quarantine_next = (g_quarantine_next + 1) % cap;
    g_quarantined++;
    g_quarantine_bytes += r.length;
}

/* Make a strict block read-only for one more running call, or writable
   again when the last of them ends. */
void strict_readonly(void *p, bool on)
{
    if (!p) return;
    auto it = g_regions.find(p);
    if (it == g_regions.end()) return;
    Region &r = it->second;
    if (on && r.readonly++ == 0) protect_pages(r.data, r.data_length, Access::read);
    if (!on && --r.readonly == 0) protect_pages(r.data, r.data_length, Access::write);
}

/* Raw zero-filled storage; a request that cannot be met is a host error.
   Strict blocks are fresh pages, zero too. */
void *raw_alloc(size_t bytes)
{
    const Strict mode = strict_mode();
    if (mode != Strict::off) return strict_alloc(bytes, mode);
    void *p = std::calloc(bytes ? bytes : 1, 1);
    if (!p) fail("Out of memory.");
    return p;
}

void raw_free(void *p)
{
    if (!p) return;
    if (strict_mode() != Strict::off) strict_free(p);
    else std::free(p);
}

/* In strict mode, fresh storage for a plug-in starts as garbage, not zeros:
   the host leaves setting every element to the caller, so a plug-in that
   counts on zeros goes wrong here.  Floating-point data gets every bit set, a
   NaN in both widths, which arithmetic on an unset element keeps; other data
   gets 0xA5 in every byte, a value of large magnitude in every integer width
   and a logical neither false nor true.  (0xA5 bytes as a double would be a
   tiny number that adding 1 turns into exactly 1.) */
void poison(void *p, size_t bytes, bool floating)
{
    if (strict_mode() == Strict::off || !p) return;
    std::memset(p, floating ? 0xFF : 0xA5, bytes);
}

/* Bytes per element; 0 for classes whose arrays keep no data of their own. */
size_t element_size(mxClassID cls)
{
    switch (cls) {
    case mxFUNCTION_CLASS:
    case mxVOID_CLASS:
    case mxUNKNOWN_CLASS: return 0;
    case mxCELL_CLASS:
    case mxSTRUCT_CLASS: return sizeof(mxArray *);
    case mxLOGICAL_CLASS:
    case mxINT8_CLASS:
    case mxUINT8_CLASS: return 1;
    case mxCHAR_CLASS:
    case mxINT16_CLASS:
    case mxUINT16_CLASS: return 2;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS: return 4;
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS: return 8;
    default:
        if (cls > mxFUNCTION_CLASS) return 0; /* classes some hosts add: objects */
        fail("unsupported array class");
    }
}

/* a * b, or a host error when it does not fit the host's sizes. */
size_t checked_mul(size_t a, size_t b)
{
    size_t limit = MEX_GENERATION == 700 ? (size_t)INT_MAX : SIZE_MAX;
    if (b != 0 && a > limit / b) fail("Maximum array size exceeded.");
    return a * b;
}

mwSize to_mwsize(size_t v)
{
    if (MEX_GENERATION == 700 && v > (size_t)INT_MAX) fail("Maximum array size exceeded.");
    return (mwSize)v;
}

/* Strict mode's garbage in the values of a fresh full array for a plug-in;
   element handles (cells, structures) stay null. */
void poison_values(mxArray *a)
{
    if (a->cls == mxCELL_CLASS || a->cls == mxSTRUCT_CLASS) return;
    const bool floating = a->cls == mxDOUBLE_CLASS || a->cls == mxSINGLE_CLASS;
    const size_t bytes = (size_t)mxGetNumberOfElements(a) * element_size(a->cls);
    poison(a->own_pr, bytes, floating);
    poison(a->own_pi, bytes, floating);
}

mxArray *new_array(mxClassID cls, size_t ndim, const size_t *dims, bool complex_, bool sparse)
{
    /* The header is the host's own: plug-ins reach it only through calls. */
    mxArray *a = (mxArray *)std::calloc(1, sizeof *a);
    if (!a) fail("Out of memory.");
    a->cls = cls;
    a->complex_ = complex_;
    a->sparse = sparse;
    a->ndim = to_mwsize(ndim);
    a->dims = (mwSize *)raw_alloc(ndim * sizeof(mwSize));
    for (size_t k = 0; k < ndim; k++) a->dims[k] = to_mwsize(dims[k]);
    a->owner = g_depth;
    g_arrays.insert(a);
    return a;
}

mxArray *new_full(mxClassID cls, size_t ndim, const size_t *dims, bool complex_)
{
    size_t count = 1;
    for (size_t k = 0; k < ndim; k++) count = checked_mul(count, dims[k]);
    const size_t size = element_size(cls);
    size_t bytes = checked_mul(count, size);
    mxArray *a = new_array(cls, ndim, dims, complex_, false);
    if (!size) return a; /* a handle or an object: no data, a null pointer */
    a->pr = a->own_pr = raw_alloc(bytes);
    if (complex_) a->pi = a->own_pi = raw_alloc(bytes);
    return a;
}

void destroy(mxArray *a)
{
    g_arrays.erase(a);
    raw_free(a->own_pr);
    raw_free(a->own_pi);
    raw_free(a->ir);
    raw_free(a->jc);
    raw_free(a->dims);
    std::free(a);
}

/* Release what calls at depth >= depth made; return how many of each. */
void release_from(unsigned depth, mxArray *const *keep, size_t nkeep, size_t *blocks, size_t *arrays)
{
    *blocks = *arrays = 0;
    for (auto it = g_blocks.begin(); it != g_blocks.end();) {
        if (it->second >= depth) {
            raw_free(it->first);
            it = g_blocks.erase(it);
            ++*blocks;
        } else {
            ++it;
        }
    }
    mxArray *doomed[64];
    for (;;) {
        size_t n = 0;
        for (mxArray *a : g_arrays) {
            if (a->owner < depth) continue;
            bool kept = false;
            for (size_t k = 0; k < nkeep; k++) kept |= keep[k] == a;
            if (kept) continue;
            doomed[n++] = a;
            if (n == 64) break;
        }
        if (n == 0) break;
        for (size_t k = 0; k < n; k++) destroy(doomed[k]);
        *arrays += n;
    }
}

/* In strict mode, the blocks of a call's inputs are read-only while it runs. */
void inputs_readonly(const Call *call, bool on)
{
    if (strict_mode() == Strict::off) return;
    for (int k = 0; k < call->nrhs; k++) {
        mxArray *a = const_cast<mxArray *>(call->prhs[k]);
        if (!a || !g_arrays.count(a)) continue;
        for (void *p : {a->own_pr, a->own_pi, (void *)a->ir, (void *)a->jc, (void *)a->dims})
            strict_readonly(p, on);
    }
}

}   // namespace

/* ---- Array queries ---- */

mwSize mxGetM(const mxArray *a) { return a->dims[0]; }

mwSize mxGetN(const mxArray *a)
{
    mwSize n = 1;
    for (mwSize k = 1; k < a->ndim; k++) n *= a->dims[k];
    return n;
}

mwSize mxGetNumberOfElements(const mxArray *a) { return a->dims[0] * mxGetN(a); }
const mwSize *mxGetDimensions(const mxArray *a) { return a->dims; }
bool mxIsComplex(const mxArray *a) { return a->complex_; }
bool mxIsSparse(const mxArray *a) { return a->sparse; }
bool mxIsDouble(const mxArray *a) { return a->cls == mxDOUBLE_CLASS; }
mxClassID mxGetClassID(const mxArray *a) { return a->cls; }
/* A host may be unable to give a data address for an array without data of
   its own: the call is told it asked, and gets what was placed, or null. */
void *mxGetData(const mxArray *a)
{
    if (g_call && !element_size(a->cls)) g_call->result->asked_without_data++;
    return a->pr;
}
double *mxGetPr(const mxArray *a) { return (double *)mxGetData(a); }
mwIndex *mxGetIr(const mxArray *a) { return a->ir; }
mwIndex *mxGetJc(const mxArray *a) { return a->jc; }

/* ---- Creation ---- */

mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c)
{
#if MEX_GENERATION == 700
    if (m < 0 || n < 0) fail("Negative array size.");
#endif
    size_t dims[2] = {(size_t)m, (size_t)n};
    mxArray *a = new_full(cls, 2, dims, c == mxCOMPLEX);
    poison_values(a);
    return a;
}

mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c)
{
    return mxCreateNumericMatrix(m, n, mxDOUBLE_CLASS, c);
}

mxArray *mxCreateString(const char *text)
{
    size_t len = std::strlen(text);
    size_t dims[2] = {len ? 1u : 0u, len};
    mxArray *a = new_full(mxCHAR_CLASS, 2, dims, false);
    mxChar *chars = (mxChar *)a->pr;
    for (size_t k = 0; k < len; k++) chars[k] = (unsigned char)text[k];
    return a;
}

/* ---- Host memory ---- */

void *mxMalloc(size_t bytes)
{
    void *p = raw_alloc(bytes);
    poison(p, bytes, false);
    g_blocks.emplace(p, g_depth);
    return p;
}

void mxFree(void *block)
{
    if (!block) return;
    auto it = g_blocks.find(block);
    if (it == g_blocks.end()) {
        if (g_call) g_call->result->bad_frees++;
        else std::fprintf(stderr, "stand-in host: mxFree of a block it never handed out\n");
        return;
    }
    g_blocks.erase(it);
    raw_free(block);
}

/* ---- The driving program's interface ---- */

mxArray *standin_full(mxClassID cls, size_t ndim, const size_t *dims, bool complex_)
{
    return new_full(cls, ndim, dims, complex_);
}

mxArray *standin_sparse(mxClassID cls, size_t m, size_t n, const size_t *jc, const size_t *ir,
                        bool complex_)
{
    size_t dims[2] = {m, n};
    size_t nnz = jc[n];
    mxArray *a = new_array(cls, 2, dims, complex_, true);
    size_t bytes = checked_mul(nnz ? nnz : 1, element_size(cls));
    a->pr = a->own_pr = raw_alloc(bytes);
    if (complex_) a->pi = a->own_pi = raw_alloc(bytes);
    for (size_t k = 0; k < nnz; k++) {
        if (cls == mxDOUBLE_CLASS) ((double *)a->pr)[k] = 1.0;
        else ((unsigned char *)a->pr)[k] = 1;
    }
    a->jc = (mwIndex *)raw_alloc(checked_mul(n + 1, sizeof(mwIndex)));
    a->ir = (mwIndex *)raw_alloc(checked_mul(nnz ? nnz : 1, sizeof(mwIndex)));
    for (size_t k = 0; k <= n; k++) a->jc[k] = (mwIndex)jc[k];
    for (size_t k = 0; k < nnz; k++) a->ir[k] = (mwIndex)ir[k];
    return a;
}

void standin_place_data(mxArray *a, void *address) { a->pr = address; }
void standin_set_dims(mxArray *a, size_t ndim, const size_t *dims)
{
    raw_free(a->dims);
    a->ndim = to_mwsize(ndim);
    a->dims = (mwSize *)raw_alloc(ndim * sizeof(mwSize));
    for (size_t k = 0; k < ndim; k++) a->dims[k] = to_mwsize(dims[k]);
}

void standin_destroy(mxArray *a)
{
    if (a) destroy(a);
}
mxClassID standin_class(const mxArray *a) { return a->cls; }
size_t standin_ndim(const mxArray *a) { return (size_t)a->ndim; }
void *standin_imag(const mxArray *a) { return a->pi; }
size_t standin_live_blocks(void) { return g_blocks.size(); }
size_t standin_live_arrays(void) { return g_arrays.size(); }

void standin_raise(const char *id, const char *message)
{
    if (!g_call) {
        std::fprintf(stderr, "stand-in host: error outside a call: %s\n", message);
        std::abort();
    }
    standin_result *r = g_call->result;
    r->raised = 1;
    std::snprintf(r->id, sizeof r->id, "%s", id);
    std::snprintf(r->message, sizeof r->message, "%s", message);
    LONG_JUMP(g_call->jump);
}

void standin_call(standin_entry entry, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[],
                  standin_result *result)
{
    std::memset(result, 0, sizeof *result);
    size_t nslots = nlhs > 1 ? (size_t)nlhs : 1;
    for (size_t k = 0; k < nslots; k++) plhs[k] = nullptr;

    static Call frames[16];
    if (g_depth == 16) fail("calls nested too deeply");
    Call *call = &frames[g_depth];
    call->result = result;
    call->nrhs = nrhs;
    call->prhs = prhs;
    call->plhs = plhs;
    inputs_readonly(call, true);
    if (strict_mode() != Strict::off) {
        /* The slot vectors too lie against a guard page, the inputs' one
           read-only: a slot past the counts faults like any block. */
        size_t nin = nrhs > 0 ? (size_t)nrhs : 0;
        call->prhs = (const mxArray **)raw_alloc(nin * sizeof *prhs);
        if (nin) std::memcpy(call->prhs, prhs, nin * sizeof *prhs);
        strict_readonly(call->prhs, true);
        call->plhs = (mxArray **)raw_alloc(nslots * sizeof *plhs);
    }
    Call *outer = g_call;
    g_call = call;
    ++g_depth;
    if (SET_JUMP(call->jump) == 0) entry(nlhs, call->plhs, nrhs, call->prhs);
    /* Here after a normal return or a host error alike; state lives in call. */
    call = g_call;
    result = call->result;
    inputs_readonly(call, false);
    if (call->plhs != plhs) {
        std::memcpy(plhs, call->plhs, nslots * sizeof *plhs);
        raw_free(call->plhs);
        strict_readonly(call->prhs, false);
        raw_free(call->prhs);
    }
    unsigned depth = g_depth--;
    g_call = outer;

    size_t blocks, arrays;
    if (result->raised) {
        release_from(depth, nullptr, 0, &blocks, &arrays);
        for (size_t k = 0; k < nslots; k++) plhs[k] = nullptr;
        return;
    }
    release_from(depth, plhs, nslots, &result->leaked_blocks, &result->leaked_arrays);
    for (size_t k = 0; k < nslots; k++)
        if (plhs[k]) plhs[k]->owner = g_depth;
}
