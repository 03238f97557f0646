/*
 * invariants.h: the engine's assertions of its own invariants. ENGINE_ASSERT states what the code
 * already keeps (a depth that never goes below zero, a buffer index within its bounds); it is
 * checked in Debug and sanitizer builds, where a failure prints the file, line and expression and
 * aborts, and costs nothing in Release, where the expression is not evaluated.
 */
#ifndef IPELLUM_INVARIANTS_H
#define IPELLUM_INVARIANTS_H

namespace ipellum {

/* Reports a broken invariant on standard error and aborts the process. */
[[noreturn]] void InvariantBroken(const char* file, int line, const char* expression);

}  // namespace ipellum

#if IPELLUM_ASSERTS
#define ENGINE_ASSERT(condition) \
    ((condition) ? (void)0 : ::ipellum::InvariantBroken(__FILE__, __LINE__, #condition))
#else
// Not evaluated, but still compiled, so a name used only in assertions is neither unused nor stale.
#define ENGINE_ASSERT(condition) ((void)sizeof((condition) ? 1 : 0))
#endif

#endif
