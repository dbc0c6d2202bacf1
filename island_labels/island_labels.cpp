/* island_labels: connected-component labels of the stored pattern of a square
   sparse matrix.

     [labels, count] = island_labels(sA)

   labels is a 1-by-n uint32 row numbering the components 1, 2, ... in the
   order of their smallest vertices; count is their number.  Column v of sA
   lists the vertices that vertex v leads to; a pattern that is not symmetric
   can end the call with a mixed-labelling error. */
#include <stdint.h>
#include <string.h>

#include "mex.h"

/* Label with count + 1 every vertex reachable from start (unlabelled) by
   steps from a column to its rows; stack has room for every vertex.  Meeting
   a vertex of an earlier component is a host error. */
void ConnComp(const mxArray *sA, uint32_t *labels, const double *count, mwIndex start,
              uint32_t *stack)
{
    const uint32_t label = (uint32_t)(int64_t)(*count + 1.0);
    const mwIndex *ir = mxGetIr(sA);
    const mwIndex *jc = mxGetJc(sA);
    size_t top = 0;

    /* A vertex is labelled when pushed, so none is pushed twice. */
    labels[start] = label;
    stack[top++] = (uint32_t)start;
    while (top > 0) {
        const uint32_t v = stack[--top];
        for (mwIndex p = jc[v]; p < jc[v + 1]; p++) {
            const mwIndex u = ir[p];
            const uint32_t seen = labels[u];
            if (seen == 0) {
                labels[u] = label;
                stack[top++] = (uint32_t)u;
            } else if (seen != label) {
                mexErrMsgIdAndTxt("island_labels:line_110", "Got mixed labeling %d <-> %d",
                                  (int)seen, (int)label);
            }
        }
    }
}

/* Smallest vertex from `from` on whose label is 0, or n + 1 if there is none;
   every vertex below `from` must be labelled already. */
mwIndex FindUnLabeled(const uint32_t *labels, mwIndex n, mwIndex from)
{
    for (mwIndex v = from; v < n; v++)
        if (labels[v] == 0) return v;
    return n + 1;
}

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 1) mexErrMsgIdAndTxt("island_labels:line_43", "must have %d inputs", 1);
    if (nlhs == 0) return;
    if (nlhs != 2) mexErrMsgIdAndTxt("island_labels:line_47", "must have exactly %d output", 2);

    const mxArray *sA = prhs[0];
    if (mxIsComplex(sA) || !mxIsSparse(sA))
        mexErrMsgIdAndTxt("island_labels:line_50", "sA must be real sparse matrix");
    if (mxGetM(sA) != mxGetN(sA))
        mexErrMsgIdAndTxt("island_labels:line_52", "sA must be square matrix");
    const mwSize n = mxGetM(sA);
    /* Labels and the stack are 32 bits wide. */
    if ((uint64_t)n > UINT32_MAX)
        mexErrMsgIdAndTxt("island_labels:line_54", "sA must have fewer than 2^32 rows");

    plhs[0] = mxCreateNumericMatrix(1, n, mxUINT32_CLASS, mxREAL);
    uint32_t *labels = (uint32_t *)mxGetData(plhs[0]);
    memset(labels, 0, n * sizeof *labels);
    plhs[1] = mxCreateDoubleMatrix(1, 1, mxREAL);
    double *count = mxGetPr(plhs[1]);
    *count = 0.0;
    if (n == 0) return;   /* an empty graph has no component */

    /* One stack for the whole run: each vertex is pushed once at most. */
    uint32_t *stack = (uint32_t *)mxMalloc(n * sizeof *stack);
    mwIndex start = 0;
    do {
        ConnComp(sA, labels, count, start, stack);
        *count += 1.0;
        start = FindUnLabeled(labels, n, start);
    } while (start < n);
    mxFree(stack);
}
