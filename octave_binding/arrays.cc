/* The arrays of a call over GNU Octave's own, for a command built as a
   function of Octave's own (a .oct file): one call of the command is one
   Call, which hands it Octave's arguments and returns what it stores in its
   output slots.

   Inputs are read in place: an array holds the caller's value (sharing its
   data, never copying it) and gives the command the addresses of Octave's
   own data and sparse vectors.  Outputs are Octave's own arrays, made here
   without a fill of their own; the command fills them in place, and they
   become the call's values as they are.  Every error is Octave's error,
   raised as an exception through the command's frames: the call's arrays,
   its unreturned outputs and every block of its scratch memory are freed on
   the way out, as on a return.  No header of the commands is read here:
   the host operations (operations.cc) ask for all this in plain terms. */
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <octave/oct.h>
#include <octave/Cell.h>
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

#include "arrays.h"
#include "binding.h"

/* One array as the command sees it. */
struct mxArray_tag {
    octave_value value;         /* an input, or an output made here */
    std::string cls;            /* Octave's name of its class */
    std::vector<size_t> dims;   /* every dimension, at least two */
    bool known;                 /* whether data is known yet */
    const void *data;           /* the data's address, asked for once */
    octave_value held;          /* what data points into, when not value */
    std::vector<size_t> ir, jc; /* the sparse vectors, where Octave's index is narrower */
};

namespace {

/* What one call holds: its arrays (at stable addresses) and scratch blocks. */
struct CallState {
    const char *name;
    std::deque<mxArray_tag> arrays;
    std::vector<void *> blocks;
    ~CallState()
    {
        for (void *b : blocks) std::free(b);
    }
};

/* The call running now; calls do not nest, but one that did would restore it. */
CallState *current = nullptr;

/* A new array of this call over v. */
mxArray_tag *Hold(const octave_value &v)
{
    current->arrays.emplace_back();
    mxArray_tag *a = &current->arrays.back();
    a->value = v;
    a->cls = v.class_name();
    const dim_vector d = v.dims();
    for (int k = 0; k < d.ndims(); k++) a->dims.push_back((size_t)d(k));
    while (a->dims.size() < 2) a->dims.push_back(1);
    a->known = false;
    a->data = nullptr;
    return a;
}

/* Octave's sparse vector at p as the command's indices: in place where
   Octave's index is as wide as size_t (a signed and an unsigned integer of
   one width may alias), else widened into copy, once per call. */
const size_t *Indices(const octave_idx_type *p, size_t count, std::vector<size_t> &copy)
{
    if (!p) return nullptr;
    if (sizeof(octave_idx_type) == sizeof(size_t)) return reinterpret_cast<const size_t *>(p);
    if (copy.empty()) copy.assign(p, p + count);
    return copy.data();
}

/* A new m-by-n real array of Octave's representation Rep, not filled: its
   value is made whole only when it is returned, so that a 1-by-1 array is
   not taken for a scalar before the command has filled it. */
template <typename Rep, typename Array> octave_value Fresh(size_t m, size_t n)
{
    return octave_value(new Rep(Array(dim_vector((octave_idx_type)m, (octave_idx_type)n))));
}

}   // namespace

const char *octave_binding::ClassName(const mxArray_tag *a) { return a->cls.c_str(); }

bool octave_binding::IsComplex(const mxArray_tag *a) { return a->value.iscomplex(); }

bool octave_binding::IsSparse(const mxArray_tag *a) { return a->value.issparse(); }

bool octave_binding::IsDouble(const mxArray_tag *a) { return a->value.is_double_type(); }

const size_t *octave_binding::Dimensions(const mxArray_tag *a, size_t *count)
{
    *count = a->dims.size();
    return a->dims.data();
}

/* Octave's own data where it keeps the elements in one block: every
   numeric, logical and character array, real or complex (its parts
   interleaved), full or sparse (the stored values), and a cell's elements.
   A range keeps only its base, step and count, a struct its fields apart:
   they are given, as Octave's plug-in interface gives them, in a block made
   for the call (a range's elements, a struct's a pointer for each field of
   each element). */
const void *octave_binding::Data(const mxArray_tag *array)
{
    mxArray_tag *a = const_cast<mxArray_tag *>(array);
    if (a->known) return a->data;
    a->known = true;
    if (a->value.iscell()) {
        a->data = a->value.cell_value().data(); /* shared with the value a holds */
    } else if (a->value.isstruct()) {
        const size_t fields = (size_t)a->value.nfields();
        a->data = Allocate((size_t)a->value.numel() * fields * sizeof(void *));
    } else {
        a->data = a->value.mex_get_data();
        if (!a->data && a->value.is_defined()) {
            a->held = a->value.full_value();
            a->data = a->held.mex_get_data();
        }
    }
    return a->data;
}

const size_t *octave_binding::RowIndices(const mxArray_tag *array)
{
    mxArray_tag *a = const_cast<mxArray_tag *>(array);
    const octave_idx_type *jc = a->value.mex_get_jc();
    size_t columns = 1;
    for (size_t k = 1; k < a->dims.size(); k++) columns *= a->dims[k];
    return Indices(a->value.mex_get_ir(), jc ? (size_t)jc[columns] : 0, a->ir);
}

const size_t *octave_binding::ColumnStarts(const mxArray_tag *array)
{
    mxArray_tag *a = const_cast<mxArray_tag *>(array);
    size_t columns = 1;
    for (size_t k = 1; k < a->dims.size(); k++) columns *= a->dims[k];
    return Indices(a->value.mex_get_jc(), columns + 1, a->jc);
}

mxArray_tag *octave_binding::NewArray(size_t m, size_t n, const char *cls)
{
    const std::string name = cls;
    octave_value v;
    if (name == "double") v = Fresh<octave_matrix, NDArray>(m, n);
    else if (name == "single") v = Fresh<octave_float_matrix, FloatNDArray>(m, n);
    else if (name == "int8") v = Fresh<octave_int8_matrix, int8NDArray>(m, n);
    else if (name == "uint8") v = Fresh<octave_uint8_matrix, uint8NDArray>(m, n);
    else if (name == "int16") v = Fresh<octave_int16_matrix, int16NDArray>(m, n);
    else if (name == "uint16") v = Fresh<octave_uint16_matrix, uint16NDArray>(m, n);
    else if (name == "int32") v = Fresh<octave_int32_matrix, int32NDArray>(m, n);
    else if (name == "uint32") v = Fresh<octave_uint32_matrix, uint32NDArray>(m, n);
    else if (name == "int64") v = Fresh<octave_int64_matrix, int64NDArray>(m, n);
    else if (name == "uint64") v = Fresh<octave_uint64_matrix, uint64NDArray>(m, n);
    else Fail(nullptr, ("no " + name + " array is made here").c_str(), false);
    return Hold(v);
}

mxArray_tag *octave_binding::NewText(const char *text) { return Hold(octave_value(text, '\'')); }

/* Failing to get memory is an error, as in Octave's plug-in interface. */
void *octave_binding::Allocate(size_t bytes)
{
    void *b = std::malloc(bytes ? bytes : 1);
    if (!b) error("%s: failed to allocate %zu bytes of memory", current->name, bytes);
    current->blocks.push_back(b);
    return b;
}

void octave_binding::Release(void *block)
{
    if (!block) return;
    std::vector<void *> &blocks = current->blocks;
    for (size_t k = blocks.size(); k-- > 0;)
        if (blocks[k] == block) {
            blocks.erase(blocks.begin() + (std::ptrdiff_t)k);
            std::free(block);
            return;
        }
}

void octave_binding::Fail(const char *id, const char *message, bool newline)
{
    const char *format = newline ? "%s: %s\n" : "%s: %s";
    if (id) error_with_id(id, format, current->name, message);
    error(format, current->name, message);
}

void octave_binding::FailBlank() { error(" "); }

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

    const int nargin = args.length();
    std::vector<const mxArray_tag *> inputs((size_t)nargin);
    for (int k = 0; k < nargin; k++) inputs[(size_t)k] = Hold(args(k));
    /* Slot 0 exists even when no output is asked for. */
    const int slots = nargout > 0 ? nargout : 1;
    std::vector<mxArray_tag *> outputs((size_t)slots, nullptr);

    Enter(nargout, outputs.data(), nargin, inputs.data());

    /* What slot 0 holds without an output asked for becomes ans. */
    const int count = nargout > 0 ? nargout : outputs[0] ? 1 : 0;
    octave_value_list out(count);
    for (int k = 0; k < count; k++)
        if (outputs[(size_t)k]) {
            octave_value v = outputs[(size_t)k]->value;
            v.maybe_mutate();
            out(k) = v;
        }
    return out;
}
