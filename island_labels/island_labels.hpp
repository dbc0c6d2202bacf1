/* The labelling core of island_labels.cpp, as its core tests, fuzzer and
   benchmark call it.  Each is described where it is defined. */
#ifndef ISLAND_LABELS_HPP
#define ISLAND_LABELS_HPP

#include <stdint.h>

#include "mex.h"

void ConnComp(const mxArray *sA, uint32_t *labels, uint32_t label, mwIndex start, uint32_t *stack);
mwIndex FindUnLabeled(const uint32_t *labels, mwIndex n, mwIndex from);
void LabelByTraversal(const mxArray *sA, uint32_t *labels, double *count, uint32_t *stack);
int PrefersUnion(const mxArray *sA);
int LabelByUnion(const mxArray *sA, uint32_t *labels, double *count, uint32_t *cursor);

#endif
