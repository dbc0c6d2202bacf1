/* The host operations over GNU Octave's own arrays, for a command built as a
   function of Octave's own (a .oct file): one call of the command is one
   Call, which hands it Octave's arguments and returns what it stores in its
   output slots.

   Inputs are read in place: a handle holds the caller's value (sharing its
   data, never copying it) and gives the command the addresses of Octave's
   own data and sparse vectors.  Outputs are Octave's own arrays, made here
   without a fill of their own; the command fills them in place, and they
   become the call's values as they are.  Every error is Octave's error,
   raised as an exception through the command's frames: the call's handles,
   its unreturned outputs and every block of its scratch memory are freed on
   the way out, as on a return. */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <octave/oct.h>
#include <octave/Cell.h>
#include <octave/oct-map.h>
#include <octave/ov-bool-mat.h>
#include <octave/ov-flt-re-mat.h>
#include <octave/ov-int16.h>
#include <octave/ov-int32.h>
#include <octave/ov-int64.h>
#include <octave/ov-int8.h>
#include <octave/ov-re-mat.h>
#include <octave/ov-uint16.h>
#include <octave/ov-uint32.h>
#include <octave/ov-uint64.h>
#include <octave/ov-uint8.h>

#include "binding.h"

/* The commands' header declares types of the names Octave's headers give
   their own (mxArray, mxClassID, mwSize): here it is read in a namespace of
   its own.  Its C library headers are read first, outside it. */
#include <stddef.h>
#include <stdint.h>
namespace host {
#include "mex.h"
}

/* One array as the command sees it. */
struct host::mxArray_tag {
    octave_value value;                /* an input, or an output made here */
    host::mxClassID cls;               /* the class, as the host numbers it */
    std::vector<host::mwSize> dims;    /* every dimension, at least two */
    bool known;                        /* whether data is known yet */
    const void *data;                  /* the data's address, asked for once */
    octave_value held;                 /* what data points into, when not value */
    std::vector<host::mwIndex> ir, jc; /* the sparse vectors, where Octave's index is narrower */
};

namespace {

/* What one call holds: its handles (stable addresses) and scratch blocks. */
struct CallState {
    const char *name;
    std::deque<host::mxArray_tag> arrays;
    std::vector<void *> blocks;
    ~CallState()
    {
        for (void *b : blocks) std::free(b);
    }
};

/* The call running now; calls do not nest, but one that did would restore it. */
CallState *current = nullptr;

/* The host's class number of a value, by its class name, as Octave's
   plug-in interface numbers it; an object of any other class is unknown. */
host::mxClassID ClassOf(const octave_value &v)
{
    static const struct {
        const char *name;
        host::mxClassID cls;
    } kClasses[] = {
        {"double", host::mxDOUBLE_CLASS},
        {"single", host::mxSINGLE_CLASS},
        {"char", host::mxCHAR_CLASS},
        {"logical", host::mxLOGICAL_CLASS},
        {"cell", host::mxCELL_CLASS},
        {"struct", host::mxSTRUCT_CLASS},
        {"int8", host::mxINT8_CLASS},
        {"uint8", host::mxUINT8_CLASS},
        {"int16", host::mxINT16_CLASS},
        {"uint16", host::mxUINT16_CLASS},
        {"int32", host::mxINT32_CLASS},
        {"uint32", host::mxUINT32_CLASS},
        {"int64", host::mxINT64_CLASS},
        {"uint64", host::mxUINT64_CLASS},
        {"function_handle", host::mxFUNCTION_CLASS},
    };
    const std::string name = v.class_name();
    for (const auto &c : kClasses)
        if (name == c.name) return c.cls;
    return host::mxUNKNOWN_CLASS;
}

/* A new handle of this call over v. */
host::mxArray_tag *Handle(const octave_value &v)
{
    current->arrays.emplace_back();
    host::mxArray_tag *a = &current->arrays.back();
    a->value = v;
    a->cls = ClassOf(v);
    const dim_vector d = v.dims();
    for (int k = 0; k < d.ndims(); k++) a->dims.push_back((host::mwSize)d(k));
    while (a->dims.size() < 2) a->dims.push_back(1);
    a->known = false;
    a->data = nullptr;
    return a;
}

/* Scratch memory of this call, freed when the call ends; failing to get it
   is an error, as in Octave's plug-in interface. */
void *Block(size_t bytes)
{
    void *b = std::malloc(bytes ? bytes : 1);
    if (!b) error("%s: failed to allocate %zu bytes of memory", current->name, bytes);
    current->blocks.push_back(b);
    return b;
}

/* The address of a's data.  Octave's own where it keeps the elements in one
   block: every numeric, logical and character array, real or complex (its
   parts interleaved), full or sparse (the stored values), and a cell's
   elements.  A range keeps only its base, step and count, a struct its
   fields apart: they are given, as the plug-in interface gives them, in a
   fresh block of this call (a range's elements, a struct's a pointer for
   each field of each element). */
const void *DataOf(host::mxArray_tag *a)
{
    if (a->known) return a->data;
    a->known = true;
    if (a->cls == host::mxCELL_CLASS) {
        a->data = a->value.cell_value().data(); /* shared with the value a holds */
    } else if (a->cls == host::mxSTRUCT_CLASS) {
        const size_t fields = (size_t)a->value.nfields();
        a->data = Block((size_t)a->value.numel() * fields * sizeof(void *));
    } else {
        a->data = a->value.mex_get_data();
        if (!a->data && a->value.is_defined()) {
            a->held = a->value.full_value();
            a->data = a->held.mex_get_data();
        }
    }
    return a->data;
}

/* Octave's sparse vector at p as the command's indices: in place where
   Octave's index is as wide as mwIndex (a signed and an unsigned integer of
   one width may alias), else widened into copy. */
const host::mwIndex *Indices(const octave_idx_type *p, size_t count,
                             std::vector<host::mwIndex> &copy)
{
    if (!p) return nullptr;
    if (sizeof(octave_idx_type) == sizeof(host::mwIndex))
        return reinterpret_cast<const host::mwIndex *>(p);
    if (copy.empty()) copy.assign(p, p + count);
    return copy.data();
}

/* A new m-by-n real array of class cls, Octave's own, not filled. */
template <typename Rep, typename Array> octave_value Fresh(host::mwSize m, host::mwSize n)
{
    return octave_value(new Rep(Array(dim_vector((octave_idx_type)m, (octave_idx_type)n))));
}

}   // namespace

/* ---- The host operations, defined where the header declares them ---- */

namespace host {

mwSize mxGetM(const mxArray_tag *a) { return a->dims[0]; }

mwSize mxGetN(const mxArray_tag *a)
{
    mwSize n = 1;
    for (size_t k = 1; k < a->dims.size(); k++) n *= a->dims[k];
    return n;
}

mwSize mxGetNumberOfElements(const mxArray_tag *a) { return mxGetM(a) * mxGetN(a); }

const mwSize *mxGetDimensions(const mxArray_tag *a) { return a->dims.data(); }

bool mxIsComplex(const mxArray_tag *a) { return a->value.iscomplex(); }

bool mxIsSparse(const mxArray_tag *a) { return a->value.issparse(); }

bool mxIsDouble(const mxArray_tag *a) { return a->value.is_double_type(); }

host::mxClassID mxGetClassID(const mxArray_tag *a) { return a->cls; }

void *mxGetData(const mxArray_tag *a)
{
    return const_cast<void *>(DataOf(const_cast<mxArray_tag *>(a)));
}

double *mxGetPr(const mxArray_tag *a) { return static_cast<double *>(mxGetData(a)); }

mwIndex *mxGetIr(const mxArray_tag *a)
{
    mxArray_tag *h = const_cast<mxArray_tag *>(a);
    const octave_idx_type *jc = h->value.mex_get_jc();
    const size_t count = jc ? (size_t)jc[mxGetN(a)] : 0;
    return const_cast<mwIndex *>(Indices(h->value.mex_get_ir(), count, h->ir));
}

mwIndex *mxGetJc(const mxArray_tag *a)
{
    mxArray_tag *h = const_cast<mxArray_tag *>(a);
    return const_cast<mwIndex *>(Indices(h->value.mex_get_jc(), (size_t)mxGetN(a) + 1, h->jc));
}

mxArray_tag *mxCreateNumericMatrix(mwSize m, mwSize n, host::mxClassID cls, host::mxComplexity c)
{
    if (c != host::mxREAL)
        error("%s: complex arrays of separate parts are not made in Octave's own functions",
              current->name);
    octave_value v;
    switch (cls) {
    case host::mxDOUBLE_CLASS: v = Fresh<octave_matrix, NDArray>(m, n); break;
    case host::mxSINGLE_CLASS: v = Fresh<octave_float_matrix, FloatNDArray>(m, n); break;
    case host::mxINT8_CLASS: v = Fresh<octave_int8_matrix, int8NDArray>(m, n); break;
    case host::mxUINT8_CLASS: v = Fresh<octave_uint8_matrix, uint8NDArray>(m, n); break;
    case host::mxINT16_CLASS: v = Fresh<octave_int16_matrix, int16NDArray>(m, n); break;
    case host::mxUINT16_CLASS: v = Fresh<octave_uint16_matrix, uint16NDArray>(m, n); break;
    case host::mxINT32_CLASS: v = Fresh<octave_int32_matrix, int32NDArray>(m, n); break;
    case host::mxUINT32_CLASS: v = Fresh<octave_uint32_matrix, uint32NDArray>(m, n); break;
    case host::mxINT64_CLASS: v = Fresh<octave_int64_matrix, int64NDArray>(m, n); break;
    case host::mxUINT64_CLASS: v = Fresh<octave_uint64_matrix, uint64NDArray>(m, n); break;
    default: error("%s: no numeric array of class %d", current->name, (int)cls);
    }
    return Handle(v);
}

mxArray_tag *mxCreateDoubleMatrix(mwSize m, mwSize n, host::mxComplexity c)
{
    return mxCreateNumericMatrix(m, n, host::mxDOUBLE_CLASS, c);
}

mxArray_tag *mxCreateString(const char *text)
{
    return Handle(octave_value(text ? text : "", '\''));
}

void *mxMalloc(size_t bytes) { return Block(bytes); }

void mxFree(void *block)
{
    if (!block) return;
    std::vector<void *> &blocks = current->blocks;
    for (size_t k = blocks.size(); k-- > 0;)
        if (blocks[k] == block) {
            blocks.erase(blocks.begin() + (long)k);
            std::free(block);
            return;
        }
}

/* The errors as Octave's plug-in interface raises them: the command's name
   first, a message's final newline kept out of it (Octave then shows no
   traceback), an empty one as a space. */
void mexErrMsgTxt(const char *message)
{
    const size_t len = message ? std::strlen(message) : 0;
    if (len == 0) error(" ");
    if (message[len - 1] == '\n') {
        const std::string text(message, len - 1);
        error("%s: %s\n", current->name, text.c_str());
    }
    error("%s: %s", current->name, message);
}

void mexErrMsgIdAndTxt(const char *id, const char *format, ...)
{
    if (!format || !*format) error(" ");
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int len = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::vector<char> buffer(len > 0 ? (size_t)len + 1 : 1, '\0');
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    va_end(again);
    std::string text(buffer.data());
    /* A format's final newline, as Octave reads one. */
    const bool newline = format[std::strlen(format) - 1] == '\n';
    if (newline && !text.empty() && text.back() == '\n') text.pop_back();
    error_with_id(id, newline ? "%s: %s\n" : "%s: %s", current->name, text.c_str());
}

}   // namespace host

/* ---- The call ---- */

octave_value_list octave_binding::Call(const char *name, const octave_value_list &args, int nargout)
{
    CallState state;
    state.name = name;
    CallState *const outer = current;
    current = &state;
    struct Restore {
        CallState *outer;
        ~Restore() { current = outer; }
    } restore{outer};

    const int nrhs = args.length();
    std::vector<const host::mxArray *> prhs((size_t)nrhs);
    for (int k = 0; k < nrhs; k++) prhs[(size_t)k] = Handle(args(k));
    /* Slot 0 exists even when no output is asked for. */
    const int slots = nargout > 0 ? nargout : 1;
    std::vector<host::mxArray *> plhs((size_t)slots, nullptr);

    host::mexFunction(nargout, plhs.data(), nrhs, prhs.data());

    /* What slot 0 holds without an output asked for becomes ans. */
    const int count = nargout > 0 ? nargout : plhs[0] ? 1 : 0;
    octave_value_list out(count);
    for (int k = 0; k < count; k++)
        if (plhs[(size_t)k]) {
            octave_value v = plhs[(size_t)k]->value;
            v.maybe_mutate();
            out(k) = v;
        }
    return out;
}
