/*
 * invariants.cpp: what a broken engine invariant does: one line on standard error naming where and
 * what, then abort, so a debugger or the sanitizer's report stops at the fault, not later.
 */
#include "invariants.h"

#include <cstdio>
#include <cstdlib>

namespace ipellum {

void InvariantBroken(const char* file, int line, const char* expression)
{
    std::fprintf(stderr, "%s:%d: engine invariant broken: %s\n", file, line, expression);
    std::fflush(stderr);
    std::abort();
}

}  // namespace ipellum
