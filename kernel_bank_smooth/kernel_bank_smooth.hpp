/* The smoothing core of kernel_bank_smooth.cpp, as its core tests, fuzzer
   and benchmark call it.  Each is described where it is defined. */
#ifndef KERNEL_BANK_SMOOTH_HPP
#define KERNEL_BANK_SMOOTH_HPP

#include <stddef.h>

int VectorLanes();
bool SmoothWithKernels(const double *A, int m, int n, const double *bank, int e, int f,
                       const double *I, int K, double *B);
bool NamesKernels(const double *I, int count, int K, int lanes);
void AskForHugePages(double *B, size_t count);

/* The interior paths, each forced by SmoothWithPath, and the one a call takes. */
int Paths();
const char *PathName(int path);
bool PathRuns(int path);
int PathOfWidth(int lanes, int K, int e, int f);
int PathFor(int K, int e, int f);
bool SmoothWithPath(const double *A, int m, int n, const double *bank, int e, int f,
                    const double *I, double *B, int path);

#endif
