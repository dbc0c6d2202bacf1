// A host made of plain memory, for running a command's core without the
// stand-in host: an array is a bare compressed-sparse-column pattern, memory
// comes from malloc and a host error throws HostError.
#ifndef TESTS_PLAIN_HOST_HPP
#define TESTS_PLAIN_HOST_HPP

#include <string>
#include <vector>

#include "mex.h"

struct mxArray_tag {
    mwSize m = 0, n = 0;
    std::vector<mwIndex> jc, ir;
};

struct HostError {
    std::string id, message;
};

namespace plain_host {
// Host memory blocks handed out and not yet freed.
long live_blocks();
}

#endif
