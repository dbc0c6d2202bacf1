/* dataaddr: the address at which the host keeps an array's real data, as
   upper-case hexadecimal text.

     text = dataaddr(x)

   On 64-bit hosts only the low 32 bits of the address reach the text, so it
   holds 1 to 8 digits.  Nothing of x is read; its class is asked only so
   that an array without data of its own (a function handle, an object, a
   class the host does not name) is never asked for a data address: it shows
   "0", the text of a null address. */
#include <stdint.h>
#include <stdio.h>

#include "mex.h"

/* Raise a host error unless minrhs <= nrhs <= maxrhs, then one unless
   minlhs <= nlhs <= maxlhs: a wrong count of inputs is reported first. */
static void checkargs(int nlhs, int nrhs, int minlhs, int maxlhs, int minrhs, int maxrhs)
{
    if (nrhs < minrhs || nrhs > maxrhs) mexErrMsgTxt("Wrong number of input arguments");
    if (nlhs < minlhs || nlhs > maxlhs) mexErrMsgTxt("Wrong number of output arguments");
}

/* Whether arrays of class cls keep data of their own that the host can
   point to: cells, structures, logical, char and every numeric class.  It
   takes them as one run of the host's class enumeration, cells to uint64
   with void (no arrays) left out, so it holds only in that order: the
   assertion below stops a build against a header that numbers them
   otherwise.  Classes after uint64 (function handles, objects, those some
   hosts add) keep none. */
static_assert(mxUNKNOWN_CLASS == 0 && mxCELL_CLASS == 1 && mxSTRUCT_CLASS == 2 &&
                  mxLOGICAL_CLASS == 3 && mxCHAR_CLASS == 4 && mxVOID_CLASS == 5 &&
                  mxDOUBLE_CLASS == 6 && mxSINGLE_CLASS == 7 && mxINT8_CLASS == 8 &&
                  mxUINT8_CLASS == 9 && mxINT16_CLASS == 10 && mxUINT16_CLASS == 11 &&
                  mxINT32_CLASS == 12 && mxUINT32_CLASS == 13 && mxINT64_CLASS == 14 &&
                  mxUINT64_CLASS == 15 && mxFUNCTION_CLASS == 16,
              "HasData needs the host's order of the class enumeration");
static bool HasData(mxClassID cls)
{
    return cls >= mxCELL_CLASS && cls <= mxUINT64_CLASS && cls != mxVOID_CLASS;
}

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    checkargs(nlhs, nrhs, 0, 1, 1, 1);
    const void *data = HasData(mxGetClassID(prhs[0])) ? mxGetPr(prhs[0]) : NULL;
    const uint32_t low = (uint32_t)(uintptr_t)data;
    char text[10];
    sprintf(text, "%X", (unsigned)low);
    /* Slot 0 always exists: the text is stored even when no output is asked. */
    plhs[0] = mxCreateString(text);
}
