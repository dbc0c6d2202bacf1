/* The interface kind that a 32-bit Linux host asks its plug-ins for. */
#include "mex.h"

const char *mexVersion(void) { return "MATLAB R14 native"; }
