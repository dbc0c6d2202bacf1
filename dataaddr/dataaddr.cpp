/* dataaddr: the address at which the host keeps an array's real data, as
   upper-case hexadecimal text.

     text = dataaddr(x)

   On 64-bit hosts only the low 32 bits of the address reach the text, so it
   holds 1 to 8 digits; nothing of x is read or tested. */
#include <stdint.h>
#include <stdio.h>

#include "mex.h"

/* Raise a host error unless fewest <= count <= most, inputs first. */
void checkargs(int nlhs, int nrhs, int minlhs, int maxlhs, int minrhs, int maxrhs)
{
    if (nrhs < minrhs || nrhs > maxrhs) mexErrMsgTxt("Wrong number of input arguments");
    if (nlhs < minlhs || nlhs > maxlhs) mexErrMsgTxt("Wrong number of output arguments");
}

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    checkargs(nlhs, nrhs, 0, 1, 1, 1);
    const uint32_t low = (uint32_t)(uintptr_t)mxGetPr(prhs[0]);
    char text[10];
    sprintf(text, "%X", (unsigned)low);
    /* Slot 0 always exists: the text is stored even when no output is asked. */
    plhs[0] = mxCreateString(text);
}
