/*
 * stringbytes.h: a string's platform bytes in one call (not public), for the lookups by name that
 * run for every item a program reads: the name's test for null, its bytes and its length at once.
 */
#ifndef CORE_STRINGBYTES_H
#define CORE_STRINGBYTES_H

#include "qdstring.h"

/* False for a null (or empty) string, as QDString::IsNull(); else its bytes and their length. */
bool QDStringBytes(const QDString& text, const char** bytes, DWORD* length);

#endif
