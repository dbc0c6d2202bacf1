/* The host's own cost of a command's outputs, for bench/package_bench.m: a
   plug-in that takes a command's inputs and only creates the outputs the
   command returns, of the same classes and sizes, writing nothing into them.
     B = output_only(A, W, I)         an m-by-n double for an m-by-n A, as
                                      kernel_bank_smooth returns
     [labels, count] = output_only(sA)
                                      a 1-by-n uint32 row and a double scalar
                                      for an n-by-n sA, as island_labels returns
   Built with mkoctfile --mex against the host's own interface. */
#include "mex.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs == 3 && nlhs <= 1) {
        plhs[0] = mxCreateDoubleMatrix(mxGetM(prhs[0]), mxGetN(prhs[0]), mxREAL);
    } else if (nrhs == 1 && nlhs == 2) {
        plhs[0] = mxCreateNumericMatrix(1, mxGetN(prhs[0]), mxUINT32_CLASS, mxREAL);
        plhs[1] = mxCreateDoubleMatrix(1, 1, mxREAL);
    } else {
        mexErrMsgTxt("usage: B = output_only(A, W, I), or [labels, count] = output_only(sA)");
    }
}
