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

/* How deep the stack grows before ConnComp leaves the defined order for a
   breadth-first visit, and how many queued vertices ahead of the one being
   expanded that visit fetches the column start of (the rows half as far
   ahead, the labels at the rows a quarter as far). */
enum { WIDE = 32, AHEAD = 16 };

/* Label with count + 1 every vertex reachable from start (unlabelled) by
   steps from a column to its rows; stack has room for every vertex, and no
   vertex carries the label count + 1 yet.  Meeting a vertex of an earlier
   component is a host error, raised where the defined order (last pushed
   first, columns in storage order) meets it first. */
void ConnComp(const mxArray *sA, uint32_t *labels, const double *count, mwIndex start,
              uint32_t *stack)
{
    const uint32_t label = (uint32_t)(int64_t)(*count + 1.0);
    const mwIndex *ir = mxGetIr(sA);
    const mwIndex *jc = mxGetJc(sA);

    /* The defined order, while the stack stays shallow: a vertex is labelled
       when pushed, so none is pushed twice.  A path or a lone vertex never
       leaves this loop, and an error met in it is the defined one.  After a
       clash found breadth first (below) the loop runs again without a depth
       limit, to meet that error in the defined order. */
    size_t wide = WIDE;
    for (;;) {
        size_t top = 0;
        labels[start] = label;
        stack[top++] = (uint32_t)start;
        while (top > 0 && top < wide) {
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
        if (top == 0) return;

        /* Which vertices receive the label, and whether an earlier label is
           met, depend only on the set reachable from start, not on the order
           of the visits.  So go on breadth first, the stack used as a queue:
           the vertices waiting ahead are known, and their column starts, rows
           and the labels at those rows are fetched from memory while the
           current column is scanned. */
        size_t head = 0, tail = top;
        int clash = 0;
        while (head < tail && !clash) {
            if (head + AHEAD < tail) __builtin_prefetch(&jc[stack[head + AHEAD]]);
            if (head + AHEAD / 2 < tail) __builtin_prefetch(&ir[jc[stack[head + AHEAD / 2]]]);
            if (head + AHEAD / 4 < tail) {
                const uint32_t w = stack[head + AHEAD / 4];
                for (mwIndex p = jc[w]; p < jc[w + 1]; p++) __builtin_prefetch(&labels[ir[p]]);
            }
            const uint32_t v = stack[head++];
            for (mwIndex p = jc[v]; p < jc[v + 1]; p++) {
                const mwIndex u = ir[p];
                const uint32_t seen = labels[u];
                if (seen == 0) {
                    labels[u] = label;
                    stack[tail++] = (uint32_t)u;
                } else if (seen != label) {
                    clash = 1;
                }
            }
        }
        if (!clash) return;

        /* An earlier label lies within reach.  Take this component's labels
           back (no other vertex carries its label) and start again. */
        const mwSize m = mxGetM(sA);
        for (mwIndex v = 0; v < m; v++)
            if (labels[v] == label) labels[v] = 0;
        wide = (size_t)-1;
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

    /* A vertex whose column is empty is a component of its own: it takes the
       next label with no traversal, and the stack, one for the whole run
       (each vertex is pushed once at most), is allocated only when a column
       has entries.  The components are counted in `found`; the count's
       element takes it before each traversal, which reads its label there,
       and at the end. */
    const mwIndex *jc = mxGetJc(sA);
    uint32_t *stack = NULL;
    mwIndex found = 0, start = 0;
    do {
        if (jc[start] == jc[start + 1]) {
            labels[start] = (uint32_t)(found + 1);
        } else {
            if (!stack) stack = (uint32_t *)mxMalloc(n * sizeof *stack);
            *count = (double)found;
            ConnComp(sA, labels, count, start, stack);
        }
        found++;
        start = FindUnLabeled(labels, n, start + 1);
    } while (start < n);
    *count = (double)found;
    if (stack) mxFree(stack);
}
