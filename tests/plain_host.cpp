// The plain host's operations; those a core never calls end the test.
#include "plain_host.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Backs the host calls with vectors and malloc, so a core can run with no real host. A core reads
// its pattern through the size and index getters and pairs mxMalloc with mxFree, whose running
// balance in g_live is what live_blocks reports. Errors leave as a thrown HostError, so a block
// not freed during unwinding stays in that balance.
static long g_live;

long plain_host::live_blocks() { return g_live; }

mwSize mxGetM(const mxArray *a) { return a->m; }
mwSize mxGetN(const mxArray *a) { return a->n; }
mwIndex *mxGetIr(const mxArray *a) { return const_cast<mwIndex *>(a->ir.data()); }
mwIndex *mxGetJc(const mxArray *a) { return const_cast<mwIndex *>(a->jc.data()); }

void *mxMalloc(size_t bytes)
{
    g_live++;
    // A request for zero bytes becomes one byte: malloc(0) may return null, and mxFree would then
    // leave the block in the count.
    return std::malloc(bytes ? bytes : 1);
}

void mxFree(void *block)
{
    if (block) g_live--;
    std::free(block);
}

void mexErrMsgTxt(const char *message) { throw HostError{"", message}; }

void mexErrMsgIdAndTxt(const char *id, const char *format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    // Cuts a longer message to 1023 characters plus the terminator.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    throw HostError{id, message};
}

[[noreturn]] static void not_here(const char *name)
{
    std::fprintf(stderr, "plain host: a core called %s\n", name);
    std::abort();
}

mwSize mxGetNumberOfElements(const mxArray *) { not_here("mxGetNumberOfElements"); }
const mwSize *mxGetDimensions(const mxArray *) { not_here("mxGetDimensions"); }
bool mxIsComplex(const mxArray *) { not_here("mxIsComplex"); }
bool mxIsSparse(const mxArray *) { not_here("mxIsSparse"); }
bool mxIsDouble(const mxArray *) { not_here("mxIsDouble"); }
void *mxGetData(const mxArray *) { not_here("mxGetData"); }
double *mxGetPr(const mxArray *) { not_here("mxGetPr"); }
mxArray *mxCreateNumericMatrix(mwSize, mwSize, mxClassID, mxComplexity)
{
    not_here("mxCreateNumericMatrix");
}
mxArray *mxCreateDoubleMatrix(mwSize, mwSize, mxComplexity) { not_here("mxCreateDoubleMatrix"); }
mxArray *mxCreateString(const char *) { not_here("mxCreateString"); }
