/* Host binding: the array handle, class identifiers, entry point and host
   operations that plug-in commands use, with the link names of this build.

   Every build defines MEX_GENERATION: 730 (unsigned sizes as wide as a
   pointer) or 700 (signed 32-bit sizes).  host_names.h, generated from
   operations.txt, maps each operation to the name this build binds
   (mxGetIr -> mxGetIr_730, say); on Linux the version of a name comes from the
   stub library that the plug-in links against, not from this header. */
#ifndef HOST_MEX_H
#define HOST_MEX_H

#include <stddef.h>
#include <stdint.h>

#include "host_names.h"

#if !defined(MEX_GENERATION) || (MEX_GENERATION != 700 && MEX_GENERATION != 730)
#error "define MEX_GENERATION as 700 or 730"
#endif

#if MEX_GENERATION == 700
typedef int mwSize;  /* sizes and counts */
typedef int mwIndex; /* indices and sparse vectors */
#else
typedef size_t mwSize;
typedef size_t mwIndex;
#endif

typedef struct mxArray_tag mxArray;
typedef uint16_t mxChar;

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS = 1,
    mxSTRUCT_CLASS = 2,
    mxLOGICAL_CLASS = 3,
    mxCHAR_CLASS = 4,
    mxVOID_CLASS = 5,
    mxDOUBLE_CLASS = 6,
    mxSINGLE_CLASS = 7,
    mxINT8_CLASS = 8,
    mxUINT8_CLASS = 9,
    mxINT16_CLASS = 10,
    mxUINT16_CLASS = 11,
    mxINT32_CLASS = 12,
    mxUINT32_CLASS = 13,
    mxINT64_CLASS = 14,
    mxUINT64_CLASS = 15,
    mxFUNCTION_CLASS = 16
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* Plug-ins import the operations; the stand-in host (HOST_BUILD) defines
   and exports them.  A binding that links the operations into the command's
   own file gives their linkage, and the entry point's, in its host_names.h. */
#if defined(HOST_API)
#elif defined(_WIN32) && defined(HOST_BUILD)
#define HOST_API extern "C" __declspec(dllexport)
#elif defined(_WIN32)
#define HOST_API extern "C" __declspec(dllimport)
#else
#define HOST_API extern "C" __attribute__((visibility("default")))
#endif

/* Array queries. */
HOST_API mwSize mxGetM(const mxArray *a);
HOST_API mwSize mxGetN(const mxArray *a);
HOST_API mwSize mxGetNumberOfElements(const mxArray *a);
HOST_API const mwSize *mxGetDimensions(const mxArray *a);
HOST_API bool mxIsComplex(const mxArray *a);
HOST_API bool mxIsSparse(const mxArray *a);
HOST_API bool mxIsDouble(const mxArray *a);
HOST_API mxClassID mxGetClassID(const mxArray *a);

/* Data and sparse vectors. */
HOST_API void *mxGetData(const mxArray *a);
HOST_API double *mxGetPr(const mxArray *a);
HOST_API mwIndex *mxGetIr(const mxArray *a);
HOST_API mwIndex *mxGetJc(const mxArray *a);

/* Creation; the caller sets every element. */
HOST_API mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c);
HOST_API mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c);
HOST_API mxArray *mxCreateString(const char *text);

/* Host memory. */
HOST_API void *mxMalloc(size_t bytes);
HOST_API void mxFree(void *block);

/* Host errors: they end the call and never return. */
HOST_API void mexErrMsgTxt(const char *message) __attribute__((noreturn));
HOST_API void mexErrMsgIdAndTxt(const char *id, const char *format, ...)
    __attribute__((noreturn, format(printf, 2, 3)));

/* The entry point every plug-in exports. */
#if defined(MEX_ENTRY)
#elif defined(_WIN32)
#define MEX_ENTRY extern "C"
#else
#define MEX_ENTRY extern "C" __attribute__((visibility("default")))
#endif
MEX_ENTRY void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

/* Builds whose host asks the plug-in for its interface kind also export
   this; the host layer defines it (mex_version.cpp), not the command. */
MEX_ENTRY const char *mexVersion(void);

#endif
