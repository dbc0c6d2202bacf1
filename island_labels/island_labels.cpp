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

/* Nothing before the entry point leaves the plug-in, whatever flags build
   it: the functions that are not static are called by the core tests and
   the benchmark, which build this file into their own programs. */
#pragma GCC visibility push(hidden)

/* Their declarations, from the header beside this file in every build of
   the project (a definition that differs from them fails to compile, and
   every function that is not static must be declared there); a copy of
   this file on its own, as users build it, compiles without. */
#if __has_include("island_labels.hpp")
#include "island_labels.hpp"
#endif

/* How deep the stack grows before ConnComp leaves the defined order for a
   breadth-first visit, and how many queued vertices ahead of the one being
   expanded that visit fetches the column start of (the rows half as far
   ahead, the labels at the rows a quarter as far). */
enum { kWide = 32, kAhead = 16 };

/* The host error for a stored row index of n or more, which names no vertex:
   raised before anything is read or written at it. */
static void RowOutside()
{
    mexErrMsgIdAndTxt("island_labels:line_105", "sA has a row index outside 1..n");
}

/* Label with label every vertex reachable from start (unlabelled) by
   steps from a column to its rows; stack has room for every vertex, and no
   vertex carries label yet.  Meeting a vertex of an earlier
   component, or a row that names no vertex, is a host error, raised where
   the defined order (last pushed first, columns in storage order) meets it
   first. */
void ConnComp(const mxArray *sA, uint32_t *labels, uint32_t label, mwIndex start, uint32_t *stack)
{
    const mwIndex *ir = mxGetIr(sA);
    const mwIndex *jc = mxGetJc(sA);
    const mwSize n = mxGetM(sA);

    /* The defined order, while the stack stays shallow: a vertex is labelled
       when pushed, so none is pushed twice.  A path or a lone vertex never
       leaves this loop, and an error met in it is the defined one.  After a
       clash found breadth first (below) the loop runs again without a depth
       limit, to meet that error in the defined order. */
    size_t wide = kWide;
    for (;;) {
        size_t top = 0;
        labels[start] = label;
        stack[top++] = (uint32_t)start;
        while (top > 0 && top < wide) {
            const uint32_t v = stack[--top];
            for (mwIndex p = jc[v]; p < jc[v + 1]; p++) {
                const mwIndex u = ir[p];
                if (u >= n) RowOutside();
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
           current column is scanned.  A row that names no vertex counts as a
           clash: which error the call ends with is the defined order's. */
        size_t head = 0, tail = top;
        int clash = 0;
        while (head < tail && !clash) {
            if (head + kAhead < tail) __builtin_prefetch(&jc[stack[head + kAhead]]);
            if (head + kAhead / 2 < tail) __builtin_prefetch(&ir[jc[stack[head + kAhead / 2]]]);
            if (head + kAhead / 4 < tail) {
                const uint32_t w = stack[head + kAhead / 4];
                /* Only rows that name a vertex: the address of any other one
                   may not even be formed. */
                for (mwIndex p = jc[w]; p < jc[w + 1]; p++)
                    if (ir[p] < n) __builtin_prefetch(&labels[ir[p]]);
            }
            const uint32_t v = stack[head++];
            for (mwIndex p = jc[v]; p < jc[v + 1]; p++) {
                const mwIndex u = ir[p];
                if (u >= n) {
                    clash = 1;
                    break;
                }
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

        /* An earlier label or a row outside lies within reach.  Take this
           component's labels back (no other vertex carries its label) and
           start again. */
        for (mwIndex v = 0; v < n; v++)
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

/* Every component by traversals in the defined order, each from the smallest
   unlabelled vertex; labels are all 0 and stack has room for n vertices (it
   may be NULL when no column has entries).  A vertex whose column is empty
   is a component of its own and takes the next label with no traversal.
   Their number to count, once all are labelled. */
void LabelByTraversal(const mxArray *sA, uint32_t *labels, double *count, uint32_t *stack)
{
    const mwSize n = mxGetM(sA);
    const mwIndex *jc = mxGetJc(sA);
    mwIndex found = 0, start = 0;
    do {
        if (jc[start] == jc[start + 1]) labels[start] = (uint32_t)(found + 1);
        else ConnComp(sA, labels, (uint32_t)(found + 1), start, stack);
        found++;
        start = FindUnLabeled(labels, n, start + 1);
    } while (start < n);
    *count = (double)found;
}

/* How many evenly spread columns the dispatch samples, how many entries of
   each at most, and the distance |row - column| below which an entry counts
   as near; and the vertex count up to which the scan is taken whatever the
   sample says, its work then staying in the caches.  Measured with both
   paths on warm memory: on random graphs of average degree 4 the scan takes
   1.1 times the traversals' time at 2^16 vertices, 1.3 at 2^17, 2.5 at
   2^18; on a 2000-by-2000 grid with some edges sent to random vertices it
   is faster while fewer than about 1 entry in 14 is far (0.80 times at 5%
   far, 1.02 at 7.5%, 1.18 at 10%). */
enum { kSampleColumns = 512, kSampleEntries = 16, kNear = 1 << 15, kSmall = 1 << 16 };

/* Whether the scan in storage order (LabelByUnion) is worth trying: a small
   graph, or one of whose sampled entries at least 15 in 16 join near
   vertices, so that the scan's reads stay local.  Its cursors are 32-bit
   positions, so the stored entries must be fewer than 2^32. */
int PrefersUnion(const mxArray *sA)
{
    const mwSize n = mxGetM(sA);
    const mwIndex *jc = mxGetJc(sA);
    const mwIndex *ir = mxGetIr(sA);
    if ((uint64_t)jc[n] > UINT32_MAX) return 0;
    if (n <= kSmall) return 1;
    mwIndex near = 0, seen = 0;
    for (mwIndex k = 0; k < kSampleColumns; k++) {
        const mwIndex v = (n - 1) * k / (kSampleColumns - 1);
        const mwIndex end = jc[v + 1] - jc[v] > kSampleEntries ? jc[v] + kSampleEntries : jc[v + 1];
        for (mwIndex p = jc[v]; p < end; p++) {
            const mwIndex u = ir[p];
            near += (u > v ? u - v : v - u) < kNear;
            seen++;
        }
    }
    return 16 * near >= 15 * seen;
}

/* Joins the trees of x and y in the parent array, where every vertex's
   parent is no larger than itself, so that each root is its tree's smallest
   vertex (Rem's union with splicing: the two paths are climbed together, the
   side with the larger parent taking the smaller one as it goes, until they
   meet or a root is reached). */
static inline void Unite(uint32_t *parent, uint32_t x, uint32_t y)
{
    uint32_t px = parent[x], py = parent[y];
    while (px != py) {
        if (px > py) {
            parent[x] = py;
            if (x == px) return;
            x = px;
            px = parent[x];
        } else {
            parent[y] = px;
            if (y == py) return;
            y = py;
            py = parent[y];
        }
    }
}

/* How many cursors the scan keeps, in turn (column u's in entry u mod kRing):
   enough for every entry of a banded pattern within kRing of the diagonal,
   few enough to stay in the caches and to touch only the first pages of the
   buffer. */
enum { kRing = 1 << 16 };

/* Whether column u holds row v, by binary search: right where its rows
   ascend; elsewhere it may miss a row, but never finds one that is not
   there. */
static int HoldsRow(const mwIndex *jc, const mwIndex *ir, mwIndex u, mwIndex v)
{
    mwIndex lo = jc[u], hi = jc[u + 1];
    while (lo < hi) {
        const mwIndex mid = lo + (hi - lo) / 2;
        if (ir[mid] < v) lo = mid + 1;
        else hi = mid;
    }
    return lo < jc[u + 1] && ir[lo] == v;
}

/* Whether column u, within kRing of v > u, holds row v where the scan
   expects it: at column u's cursor, which then moves on. */
static inline int MeetsCursor(const mwIndex *jc, const mwIndex *ir, uint32_t *cursor, mwIndex u,
                              mwIndex v)
{
    const mwIndex q = cursor[u & (kRing - 1)];
    if (q >= jc[u + 1] || ir[q] != v) return 0;
    cursor[u & (kRing - 1)] = (uint32_t)(q + 1);
    return 1;
}

/* Joins v to its rows below far, kRing or more below v, from position p of
   column v on, where they come first as its rows ascend, each checked to
   ascend and to have its mirror by lookup.  Returns the position after them,
   or 0 if one fails. */
static mwIndex UniteFarRows(const mwIndex *jc, const mwIndex *ir, uint32_t *parent, mwIndex v,
                            mwIndex p, mwIndex end, mwIndex far)
{
    for (mwIndex least = 0; p < end && ir[p] < far; p++) {
        const mwIndex u = ir[p];
        if (u < least || !HoldsRow(jc, ir, u, v)) return 0;
        least = u + 1;
        Unite(parent, (uint32_t)u, (uint32_t)v);
    }
    return p;
}

/* One pass over the columns in storage order that joins the trees of u and v
   for every entry in row u < column v and checks, entry by entry, that each
   has its mirror, in row v of column u, and that column v's rows below v
   strictly ascend.  Column v is read only up to those rows and one diagonal
   entry; its larger rows are met through its cursor, which starts after
   them: the entry in row u of a later column v within kRing of it must find
   column u's cursor at row v, within column u, and moves it on, while one
   farther out looks its mirror up.  Returns 1 if every entry passed and
   every larger row was met as a mirror, that is when the entries in rows
   smaller than their column (each with a mirror of its own: no two are the
   same, and no cursor leaves its column or meets a row twice) are as many as
   those in larger rows; 0 for any other pattern.  A row of n or more is never
   used as an index here: it lies above its column and no later column meets
   it as a mirror, so such a pattern gets 0, and the traversal reports it. */
static int UniteInStorageOrder(mwSize n, const mwIndex *jc, const mwIndex *ir, uint32_t *parent,
                               uint32_t *cursor)
{
    mwIndex met = 0; /* entries accounted for: smaller rows with their mirrors, diagonals */
    for (mwIndex v = 0; v < n; v++) {
        const mwIndex first = jc[v], end = jc[v + 1];
        const mwIndex far = v >= kRing ? v - kRing + 1 : 0;
        mwIndex p = first;
        parent[v] = (uint32_t)v;
        if (p < end && ir[p] < far) {
            p = UniteFarRows(jc, ir, parent, v, p, end, far);
            if (p == 0) return 0;
        }
        if (p < end && ir[p] < v) {
            mwIndex u = ir[p];
            if (!MeetsCursor(jc, ir, cursor, u, v)) return 0;
            /* A v still a root of its own hangs under the parent of u,
               which is no larger than u.  After far rows u lies above them
               all, as they end below far: the rows still ascend. */
            if (p == first) parent[v] = parent[u];
            else Unite(parent, (uint32_t)u, (uint32_t)v);
            for (p++; p < end && ir[p] < v; p++) {
                if (ir[p] <= u) return 0;
                u = ir[p];
                if (!MeetsCursor(jc, ir, cursor, u, v)) return 0;
                Unite(parent, (uint32_t)u, (uint32_t)v);
            }
        }
        met += 2 * (p - first);
        if (p < end && ir[p] == v) {
            p++;
            met++;
        }
        cursor[v & (kRing - 1)] = (uint32_t)p;
    }
    return met == jc[n];
}

/* Turns the parent array into labels in place: roots take 1, 2, ... in
   vertex order, every other vertex its parent's number (the parent is
   smaller, so it is numbered already).  Returns the number of components. */
static mwIndex NumberRoots(mwSize n, uint32_t *labels)
{
    uint32_t found = 0;
    for (mwIndex v = 0; v < n; v++) {
        const uint32_t up = labels[v];
        labels[v] = up == v ? ++found : labels[up];
    }
    return found;
}

/* The labelling of a symmetric pattern with rows strictly ascending in every
   column, by union-find in storage order, into labels (any contents) with
   cursor as scratch for min(n, kRing) entries, stored entries fewer than
   2^32.  Sets the count and returns 1; returns 0 (labels then hold no
   labelling, the count is untouched) for a pattern that is not symmetric or
   whose rows do not strictly ascend, whose outcome only the traversal gives
   (a symmetric pattern some of whose rows farther than kRing from the
   diagonal are out of order may be labelled: its labels are the same). */
int LabelByUnion(const mxArray *sA, uint32_t *labels, double *count, uint32_t *cursor)
{
    const mwSize n = mxGetM(sA);
    const mwIndex *ir = mxGetIr(sA);
    const mwIndex *jc = mxGetJc(sA);
    if (!UniteInStorageOrder(n, jc, ir, labels, cursor)) return 0;
    *count = (double)NumberRoots(n, labels);
    return 1;
}

#pragma GCC visibility pop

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
    plhs[1] = mxCreateDoubleMatrix(1, 1, mxREAL);
    double *count = mxGetPr(plhs[1]);
    *count = 0.0;
    if (n == 0) return; /* an empty graph has no component */

    /* One n-sized buffer serves either path, the traversal's stack or the
       scan's cursors; a pattern without entries needs neither.  The scan
       writes every label itself; should it find the pattern is not one it
       labels, the traversal starts over from zeroed labels. */
    const mwIndex *jc = mxGetJc(sA);
    uint32_t *buffer = jc[n] > 0 ? (uint32_t *)mxMalloc(n * sizeof *buffer) : NULL;
    if (!buffer || !PrefersUnion(sA) || !LabelByUnion(sA, labels, count, buffer)) {
        memset(labels, 0, n * sizeof *labels);
        LabelByTraversal(sA, labels, count, buffer);
    }
    if (buffer) mxFree(buffer);
}
