/*
 * sanitize.h: marks memory that the address sanitizer must treat as out of bounds (kept for
 * reuse, or lying past what was handed out) and usable again. Without the sanitizer the marks
 * cost nothing. The engine's memory manager and the library's arenas and lists share it, so a
 * use of memory after it was given back is caught wherever it was kept.
 */
#ifndef QD_PLATFORM_SANITIZE_H
#define QD_PLATFORM_SANITIZE_H

#if defined(__SANITIZE_ADDRESS__)
#define QD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QD_ASAN 1
#endif
#endif

#ifdef QD_ASAN
#include <sanitizer/asan_interface.h>
#define QD_POISON(at, size) ASAN_POISON_MEMORY_REGION((at), (size))
#define QD_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION((at), (size))
#else
#define QD_POISON(at, size) ((void)(at), (void)(size))
#define QD_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

#endif
