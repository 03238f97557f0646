/*
 * errors.h: the message lookup's services for the session's start (not public). It holds no table
 * of its own; the start reaches the message table only through these calls.
 */
#ifndef CORE_ERRORS_H
#define CORE_ERRORS_H

#include "qdcommon.h"

/* Keeps the text of the platform status a failed start returned, read while the library is still
 * initialised: QDGetErrorMessageText gives it for that status once the library has gone down
 * again. Call it before the start takes its library reference back. */
void QDKeepStartFailureText(QDRESULT status);

#endif
