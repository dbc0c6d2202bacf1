/* The host operations of mex.h, as the commands call them, over the arrays
   of arrays.cc: each asks Octave's side in plain terms and answers in the
   commands' own (sizes, classes by the host's numbers, data addresses).
   Declared as every command sees them, through the binding's host_names.h:
   hidden inside each function file. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "arrays.h"
#include "mex.h"

using namespace octave_binding;

namespace {

/* The host's class of each of Octave's class names, as Octave's own
   plug-in interface numbers them; an object of any other class is unknown. */
const struct {
    const char *name;
    mxClassID cls;
} kClasses[] = {
    {"double", mxDOUBLE_CLASS},   {"single", mxSINGLE_CLASS}, {"char", mxCHAR_CLASS},
    {"logical", mxLOGICAL_CLASS}, {"cell", mxCELL_CLASS},     {"struct", mxSTRUCT_CLASS},
    {"int8", mxINT8_CLASS},       {"uint8", mxUINT8_CLASS},   {"int16", mxINT16_CLASS},
    {"uint16", mxUINT16_CLASS},   {"int32", mxINT32_CLASS},   {"uint32", mxUINT32_CLASS},
    {"int64", mxINT64_CLASS},     {"uint64", mxUINT64_CLASS}, {"function_handle", mxFUNCTION_CLASS},
};

/* The numeric classes an array can be made of. */
bool Numeric(mxClassID cls)
{
    return cls == mxDOUBLE_CLASS || (cls >= mxSINGLE_CLASS && cls <= mxUINT64_CLASS);
}

/* The message of format and args, as Octave reads a format: one that ends
   in a newline (cut off here) is raised without a traceback. */
std::string Format(const char *format, va_list args, bool *newline)
{
    va_list again;
    va_copy(again, args);
    const int len = vsnprintf(NULL, 0, format, args);
    std::vector<char> text(len > 0 ? (size_t)len + 1 : 1, '\0');
    vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    const size_t flen = strlen(format);
    *newline = flen > 0 && format[flen - 1] == '\n';
    std::string message(text.data());
    if (*newline && !message.empty() && message.back() == '\n') message.pop_back();
    return message;
}

}   // namespace

mwSize mxGetM(const mxArray *a)
{
    size_t count;
    return Dimensions(a, &count)[0];
}

/* The product of every dimension after the first. */
mwSize mxGetN(const mxArray *a)
{
    size_t count;
    const size_t *dims = Dimensions(a, &count);
    mwSize n = 1;
    for (size_t k = 1; k < count; k++) n *= dims[k];
    return n;
}

mwSize mxGetNumberOfElements(const mxArray *a) { return mxGetM(a) * mxGetN(a); }

const mwSize *mxGetDimensions(const mxArray *a)
{
    size_t count;
    return Dimensions(a, &count);
}

bool mxIsComplex(const mxArray *a) { return IsComplex(a); }

bool mxIsSparse(const mxArray *a) { return IsSparse(a); }

bool mxIsDouble(const mxArray *a) { return IsDouble(a); }

mxClassID mxGetClassID(const mxArray *a)
{
    const char *name = ClassName(a);
    for (const auto &c : kClasses)
        if (strcmp(name, c.name) == 0) return c.cls;
    return mxUNKNOWN_CLASS;
}

void *mxGetData(const mxArray *a) { return const_cast<void *>(Data(a)); }

double *mxGetPr(const mxArray *a) { return static_cast<double *>(mxGetData(a)); }

mwIndex *mxGetIr(const mxArray *a) { return const_cast<mwIndex *>(RowIndices(a)); }

mwIndex *mxGetJc(const mxArray *a) { return const_cast<mwIndex *>(ColumnStarts(a)); }

/* A real array of a numeric class; the binding makes no complex array of
   separate parts, which Octave does not keep. */
mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c)
{
    if (c != mxREAL) Fail(NULL, "no complex array of separate parts is made here", false);
    for (const auto &k : kClasses)
        if (k.cls == cls && Numeric(cls)) return NewArray(m, n, k.name);
    Fail(NULL, "no numeric array of that class is made here", false);
}

mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c)
{
    return mxCreateNumericMatrix(m, n, mxDOUBLE_CLASS, c);
}

mxArray *mxCreateString(const char *text) { return NewText(text ? text : ""); }

void *mxMalloc(size_t bytes) { return Allocate(bytes); }

void mxFree(void *block) { Release(block); }

/* The errors as Octave's plug-in interface raises them: a message's final
   newline cut off and raised without a traceback, an empty message as a
   space. */
void mexErrMsgTxt(const char *message)
{
    const size_t len = message ? strlen(message) : 0;
    if (len == 0) FailBlank();
    const bool newline = message[len - 1] == '\n';
    const std::string text(message, newline ? len - 1 : len);
    Fail(NULL, text.c_str(), newline);
}

void mexErrMsgIdAndTxt(const char *id, const char *format, ...)
{
    if (!format || !*format) FailBlank();
    bool newline;
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args, &newline);
    va_end(args);
    Fail(id, text.c_str(), newline);
}

void octave_binding::Enter(int nargout, mxArray_tag **outputs, int nargin,
                           const mxArray_tag **inputs)
{
    mexFunction(nargout, outputs, nargin, inputs);
}
