/*
 * pclibrary.h: filter modules: shared libraries that convert foreign files to and from the
 * exchange form of rich text. A module is loaded by path for one conversion and unloaded after it;
 * loading one runs its code, so only a regular file is ever taken.
 */
#ifndef PLATFORM_PCLIBRARY_H
#define PLATFORM_PCLIBRARY_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

typedef void* HMODULE;
/* A filter's entry point: (record, command, reserved, filter argument, foreign file name); the
 * low 16 bits of the result are a platform status, 0 for success. */
typedef DWORD (*FILTERPROC)(void* record, WORD command, DWORD reserved, const char* argument, const char* file);
/* A callback handed to a filter. */
typedef void (*PCPROC)(void);

/* The name under which every filter module exports its entry point. */
#define FILTER_ENTRY_NAME "PcFilterEntry"
/* The command of a conversion call. */
#define FILTER_CMD_CONVERT 3
/* The kind of callable instance made for a filter's dialog callback. */
#define PROC_KIND_FILTER_DIALOG 8

/* Loads the module at the path (a regular file) and finds its entry point. */
PC_NODISCARD PCAPI STATUS PcLibraryLoad(const char* path, DWORD reserved, HMODULE* retmodule, FILTERPROC* retentry);
/* A callable address of the callback for a loaded module (on this platform the callback itself). */
PCAPI PCPROC PcProcInstance(WORD kind, PCPROC callback);
PCAPI STATUS PcLibraryFree(HMODULE module);

#define ERR_LIBRARY_NOT_FOUND 0x07D8    /* The filter library cannot be found */
#define ERR_LIBRARY_NOT_REGULAR 0x07D9  /* The filter library is not a regular file */
#define ERR_LIBRARY_LOAD 0x07DA         /* The filter library cannot be loaded */
#define ERR_LIBRARY_NO_ENTRY 0x07DB     /* The filter library has no entry point */
#define ERR_LIBRARY_ARGUMENT 0x07DC     /* Null pointer passed to a filter library function */
/* Statuses of the project's own filters (and of the library, which refuses the same files before
 * it runs any filter). */
#define ERR_FILTER_NOT_REGULAR 0x07D6   /* The file to import or export is not a regular file */
#define ERR_FILTER_TOO_LARGE 0x07D7     /* The file is too large for the filter */
#define ERR_FILTER_FILE 0x07DD          /* The filter cannot read its input file */
#define ERR_FILTER_WRITE 0x07DE         /* The filter cannot write its output file */
#define ERR_FILTER_FORMAT 0x07DF        /* The exchange file is not rich text */

PC_EXTERN_C_END

#endif
