// How a fuzzer reports a wrong result: it says what failed and aborts, and
// libFuzzer keeps the input that did it.
#ifndef FUZZ_CHECK_HPP
#define FUZZ_CHECK_HPP

#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] inline void fault(const char *what, const std::string &detail = "")
{
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
    std::abort();
}

// Ends the run, for the fuzzer to report, when cond fails.
#define CHECK(cond, detail) \
    do { \
        if (!(cond)) fault(#cond, detail); \
    } while (0)

#endif
