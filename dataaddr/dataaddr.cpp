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

/* Raise a host error unless fewest <= count <= most, inputs first. */
static void checkargs(int nlhs, int nrhs, int minlhs, int maxlhs, int minrhs, int maxrhs)
{
    if (nrhs < minrhs || nrhs > maxrhs) mexErrMsgTxt("Wrong number of input arguments");
    if (nlhs < minlhs || nlhs > maxlhs) mexErrMsgTxt("Wrong number of output arguments");
}

/* Whether arrays of class cls keep data of their own that the host can
   point to: cells, structures, logical, char and every numeric class. */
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
