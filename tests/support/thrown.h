/*
 * thrown.h: the status a call threw, for tests of the throw-all-errors rule and of calls that
 * always throw.
 */
#ifndef TESTS_SUPPORT_THROWN_H
#define TESTS_SUPPORT_THROWN_H

#include "qdcommon.h"

namespace qdtest {

/* Runs f and returns the status it threw, or 0 when it threw none. */
template <class F>
QDRESULT Thrown(F&& f)
{
    try {
        f();
    } catch (QDRESULT status) {
        return status;
    }
    return 0;
}

}  // namespace qdtest

#endif
