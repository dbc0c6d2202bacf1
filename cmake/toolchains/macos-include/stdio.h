/* The part of the macOS C library's <stdio.h> that the plug-ins use
   (/usr/lib/libSystem.B.dylib). */
#ifndef MACOS_STDIO_H
#define MACOS_STDIO_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
int sprintf(char *__restrict str, const char *__restrict format, ...)
    __attribute__((format(printf, 2, 3)));
int snprintf(char *__restrict str, size_t size, const char *__restrict format, ...)
    __attribute__((format(printf, 3, 4)));
#ifdef __cplusplus
}
#endif
#endif
