/* libmex of the stand-in host: the host errors, which end the running call. */
#include "standin.h"

#include <cstdarg>
#include <cstdio>

void mexErrMsgTxt(const char *message) { standin_raise("", message); }

void mexErrMsgIdAndTxt(const char *id, const char *format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    standin_raise(id, message);
}
