/*
 * version.cpp: the library version and its text.
 */
#include "qdcommon.h"

DWORD QDGetAPILibraryVersion()
{
    return QDAPI_LIBRARY_VERSION;
}

const char* QDGetAPILibraryVersionText(int)
{
    return "Orvane OBJKIT Release 2.01a for Tavrin and Pellum 4.5";
}
