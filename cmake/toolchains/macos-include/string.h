/* The part of the macOS C library's <string.h> that the plug-ins use
   (/usr/lib/libSystem.B.dylib). */
#ifndef MACOS_STRING_H
#define MACOS_STRING_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
void *memset(void *b, int c, size_t len);
void *memcpy(void *dst, const void *src, size_t n);
size_t strlen(const char *s);
#ifdef __cplusplus
}
#endif
#endif
