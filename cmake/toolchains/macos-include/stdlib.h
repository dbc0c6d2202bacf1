/* The part of the macOS C library's <stdlib.h> that the compiler's own
   <immintrin.h> declares its _mm_malloc and _mm_free with
   (/usr/lib/libSystem.B.dylib); the plug-ins call neither. */
#ifndef MACOS_STDLIB_H
#define MACOS_STDLIB_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
void *malloc(size_t size);
void free(void *ptr);
#ifdef __cplusplus
}
#endif
#endif
