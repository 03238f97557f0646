/*
 * thrown.h: the status a call threw, for tests of the throw-all-errors rule and of calls that
 * always throw, and the one way tests switch the program's throw-all-errors setting.
 */
#ifndef TESTS_SUPPORT_THROWN_H
#define TESTS_SUPPORT_THROWN_H

#include "qdcommon.h"

namespace qdtest {

/* Runs f and returns the status it threw, or 0 when it threw none. f may give back the status of
 * the call it makes: that is not looked at, the call being there for what it throws. */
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

/* Sets the program's throw-all-errors setting for a scope and gives back the one it found, also
 * when an assertion leaves the test early. (The library's QDThrowAllErrorsScope switches only the
 * calling thread; this is for tests of the program-wide setting and of code that reads it.) */
class ThrowAllErrors {
public:
    explicit ThrowAllErrors(int on = 1) : previous(QDGetThrowAllErrors()) { QDSetThrowAllErrors(on); }
    ~ThrowAllErrors() { QDSetThrowAllErrors(previous); }
    ThrowAllErrors(const ThrowAllErrors&) = delete;
    ThrowAllErrors& operator=(const ThrowAllErrors&) = delete;

private:
    int previous;
};

}  // namespace qdtest

#endif
