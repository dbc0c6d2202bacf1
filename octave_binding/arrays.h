/* Between the host operations (operations.cc, which sees arrays as the
   commands do, through mex.h) and Octave's own arrays (arrays.cc, which
   sees them as Octave does): plain types only, so that each side's types
   are its own and every type that both name is one and the same. */
#ifndef OCTAVE_BINDING_ARRAYS_H
#define OCTAVE_BINDING_ARRAYS_H

#include <stddef.h>

/* One array of a call: an input, sharing the caller's data, or an output
   made by the call (defined in arrays.cc). */
struct mxArray_tag;

namespace octave_binding {

/* Octave's name of a's class ("double", "cell", an object's class). */
const char *ClassName(const mxArray_tag *a);
bool IsComplex(const mxArray_tag *a);
bool IsSparse(const mxArray_tag *a);
bool IsDouble(const mxArray_tag *a);
/* Every dimension of a, at least two; count receives their number. */
const size_t *Dimensions(const mxArray_tag *a, size_t *count);
/* The address of a's data, asked for once per call. */
const void *Data(const mxArray_tag *a);
/* A sparse a's row indices and column starts, else null. */
const size_t *RowIndices(const mxArray_tag *a);
const size_t *ColumnStarts(const mxArray_tag *a);

/* A new real m-by-n array of the class Octave names cls, not filled. */
mxArray_tag *NewArray(size_t m, size_t n, const char *cls);
/* A new character row holding text. */
mxArray_tag *NewText(const char *text);

/* Scratch memory of the call, freed when the call ends whatever the way. */
void *Allocate(size_t bytes);
void Release(void *block);

/* Ends the call with Octave's error: the command's name, ": " and message,
   with identifier id (none when null); a message that ended in a newline
   (cut off here) is raised as Octave raises one, without a traceback. */
[[noreturn]] void Fail(const char *id, const char *message, bool newline);
/* Ends the call with Octave's error for an empty message: a space alone. */
[[noreturn]] void FailBlank();

/* The command's entry point over the call's arrays (operations.cc). */
void Enter(int nargout, mxArray_tag **outputs, int nargin, const mxArray_tag **inputs);

}   // namespace octave_binding

#endif
