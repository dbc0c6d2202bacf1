/* kernel_bank_smooth: border-renormalised smoothing of an image with a kernel
   chosen per pixel from a bank of kernels of one odd size.

     B = kernel_bank_smooth(A, bank, I)

   bank holds K column-major e-by-f kernels one after another (e and f odd);
   I, of the size of A, gives each pixel's 1-based kernel number, truncated.
   B(j, i) is the correlation of the e-by-f neighbourhood of A(j, i) with its
   kernel, divided by the sum of the weights of the taps inside the image. */
#include <limits.h>
#include <stdint.h>

#include "mex.h"

/* Fill the m-by-n image B with the smoothing of A: pixel (j, i) under kernel
   trunc(I(j, i) - 1) of the bank of e-by-f kernels, over the taps inside A. */
void SmoothWithKernels(const double *A, int m, int n, const double *bank, int e, int f,
                       const double *I, double *B)
{
    const int hr = (e - 1) / 2, hc = (f - 1) / 2;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < m; j++) {
            const int q = (int)(I[j + m * i] - 1.0);
            const double *w = bank + q * e * f;
            double *b = &B[j + m * i];
            double S = 0.0;
            *b = 0.0;
            for (int kr = 0; kr < e; kr++) {
                for (int kc = 0; kc < f; kc++) {
                    /* Tap (kr, kc) meets row j + dr and column i + dc; they are
                       tested as offsets, so that no sum leaves the int range. */
                    const int dr = kr - hr, dc = kc - hc;
                    if (dr < -j || dr >= m - j || dc < -i || dc >= n - i) continue;
                    *b += A[(j + dr) + m * (i + dc)] * w[kr + e * kc];
                    S += w[kr + e * kc];
                }
            }
            *b /= S;
        }
    }
}

/* Whether every one of the count values of I names one of the K kernels:
   v - 1 truncates into 0..K-1 exactly when -1 < v - 1 < K (so not NaN), if
   there is a kernel at all.  Tested in double, before any conversion. */
bool NamesKernels(const double *I, int count, int K)
{
    for (int k = 0; k < count; k++) {
        const double d = I[k] - 1.0;
        if (!(K > 0 && d > -1.0 && d < (double)K)) return false;
    }
    return true;
}

/* Whether the host reports a as a full real double array. */
bool IsFullRealDouble(const mxArray *a)
{
    return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

/* Whether a size, count or product is usable as the core's int. */
bool FitsInt(double v) { return v >= 0.0 && v <= (double)INT_MAX; }

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs <= 2) mexErrMsgTxt("3 input arguments are required.");
    if (nlhs != 1) mexErrMsgTxt("1 output arguments are required.");

    const mxArray *A = prhs[0], *bank = prhs[1], *I = prhs[2];
    const mwSize m = mxGetM(A), n = mxGetN(A);
    const double *a = mxGetPr(A);
    const mwSize *dims = mxGetDimensions(bank);
    const mwSize e = dims[0], f = dims[1];
    const double *w = mxGetPr(bank);
    if (e % 2 != 1 || f % 2 != 1) mexErrMsgTxt("Filters should be of odd size.");
    const mwSize mi = mxGetM(I), ni = mxGetN(I);
    const double *idx = mxGetPr(I);
    if (mi != m || ni != n) mexErrMsgTxt("Array A and I should be of the same size.");

    /* The core reads every input as full real doubles of the reported sizes. */
    if (!IsFullRealDouble(A)) mexErrMsgTxt("A must be a full real double array.");
    if (!IsFullRealDouble(bank)) mexErrMsgTxt("The kernel bank must be a full real double array.");
    if (!IsFullRealDouble(I)) mexErrMsgTxt("I must be a full real double array.");

    /* The core indexes A, I, B and the whole kernels of the bank with ints.
       e * f alone may exceed them when the bank holds no whole kernel: then
       no pixel can name a kernel, and the core never forms it. */
    if (!FitsInt((double)m) || !FitsInt((double)n) || !FitsInt((double)m * (double)n))
        mexErrMsgTxt("A is too large.");
    if (!FitsInt((double)e) || !FitsInt((double)f)) mexErrMsgTxt("The kernel bank is too large.");
    const uint64_t ef = (uint64_t)e * (uint64_t)f;
    const uint64_t K = (uint64_t)mxGetNumberOfElements(bank) / ef;
    if (K * ef > (uint64_t)INT_MAX) mexErrMsgTxt("The kernel bank is too large.");

    if (!NamesKernels(idx, (int)m * (int)n, (int)K))
        mexErrMsgTxt("Every value of I must name a kernel of the bank.");

    plhs[0] = mxCreateDoubleMatrix(m, n, mxREAL);
    SmoothWithKernels(a, (int)m, (int)n, w, (int)e, (int)f, idx, mxGetPr(plhs[0]));
}
