/* The stand-in host's own interface, for the programs that drive it: make and
   inspect arrays, run a plug-in's entry point as one host call, and account
   for the host memory that the call used.  Exported by libmx beside the host
   operations, under names a plug-in never binds. */
#ifndef STANDIN_STANDIN_H
#define STANDIN_STANDIN_H

#include "mex.h"

typedef void (*standin_entry)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

/* What one call ended with. */
typedef struct {
    int raised;                /* 1 when the plug-in raised a host error */
    char id[128];              /* its identifier, "" for a message alone */
    char message[1024];        /* its formatted message */
    size_t leaked_blocks;      /* mxMalloc blocks left at a normal return */
    size_t leaked_arrays;      /* arrays created and left out of every output slot */
    size_t bad_frees;          /* mxFree of a block the host never handed out */
    size_t asked_without_data; /* mxGetPr or mxGetData of a handle or an object */
} standin_result;

/* Full array of any class, zero-filled; dims holds ndim >= 2 entries.  A cell
   or structure holds a null element handle per element (every cell empty);
   a function handle (mxFUNCTION_CLASS), an object (mxUNKNOWN_CLASS, or any
   identifier above mxFUNCTION_CLASS) keeps no data, and the host reports a
   null pointer as its data. */
HOST_API mxArray *standin_full(mxClassID cls, size_t ndim, const size_t *dims, bool complex_);

/* Sparse m-by-n double or logical array with the given column starts (n + 1)
   and row indices (jc[n]); values are set to 1 (imaginary parts 0). */
HOST_API mxArray *standin_sparse(mxClassID cls, size_t m, size_t n, const size_t *jc,
                                 const size_t *ir, bool complex_);

/* Report address as the array's data from now on (never dereferenced by the
   host, and not freed by it): lets a caller see what a plug-in makes of it. */
HOST_API void standin_place_data(mxArray *a, void *address);

/* Report dims (ndim >= 2 entries) as the array's shape from now on, without
   touching its data: lets a caller pose sizes it could not allocate. */
HOST_API void standin_set_dims(mxArray *a, size_t ndim, const size_t *dims);

HOST_API void standin_destroy(mxArray *a);
HOST_API mxClassID standin_class(const mxArray *a);
HOST_API size_t standin_ndim(const mxArray *a);
HOST_API void *standin_imag(const mxArray *a);

/* Run entry as one host call.  plhs needs max(nlhs, 1) slots; they are
   cleared first.  On return, arrays in the slots belong to the caller; after
   a raised error the slots are empty and everything the call created or
   allocated has been released. */
HOST_API void standin_call(standin_entry entry, int nlhs, mxArray *plhs[], int nrhs,
                           const mxArray *prhs[], standin_result *result);

/* Host memory blocks and arrays alive right now (the caller's arrays count). */
HOST_API size_t standin_live_blocks(void);
HOST_API size_t standin_live_arrays(void);

/* Raise a host error in the running call (libmex's errors end here). */
HOST_API void standin_raise(const char *id, const char *message) __attribute__((noreturn));

#endif
