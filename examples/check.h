// The examples' one way to keep a status: CHECK(call) makes the call and, when its status is not 0
// (an error that throw-all-errors did not throw, or a warning), prints the call, the status and its
// message and stops the program. Where a status is an answer to act on ("not found" ends a walk),
// an example tests it itself instead. Copy this file beside an example to build it on its own.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "qdcommon.h"

inline void CheckStatus(QDRESULT status, const char* call, const char* file, int line)
{
    if (status == 0)
        return;
    char text[256];
    QDGetErrorMessageText(status, text, sizeof text);
    std::fprintf(stderr, "%s:%d: %s gave 0x%08X %s\n", file, line, call, (unsigned)status, text);
    std::exit(1);
}

#define CHECK(call) CheckStatus((call), #call, __FILE__, __LINE__)
