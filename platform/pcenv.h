/*
 * pcenv.h: platform start and stop, the settings file, the data directory and the current user.
 */
#ifndef PLATFORM_PCENV_H
#define PLATFORM_PCENV_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Starts the platform for the process with the settings file at `settingspath`. Calls nest; each
 * successful start is matched by one PcTerm. */
PCAPI STATUS PcInitWithSettings(const char* settingspath);
/* Starts the platform with the program's arguments: an argument "=PATH" names the settings file;
 * without one the settings file PELLUM.INI is looked for on the search path (PATH), then in the
 * current directory. */
PCAPI STATUS PcInitWithArgs(int argc, char** argv);
PCAPI void PcTerm(void);
/* Per-thread start and stop, once the process has started the platform. */
PCAPI STATUS PcThreadInit(void);
PCAPI void PcThreadTerm(void);
/* TRUE while the platform is started in this process. */
PCAPI BOOL PcIsInitialized(void);

/* Settings. Names compare without case. PcEnvGetText writes at most `size` bytes and a zero byte
 * after them (so the buffer holds size + 1); an unset name gives an empty text and FALSE. */
PCAPI BOOL PcEnvGetText(const char* name, char* buf, WORD size);
PCAPI LONG PcEnvGetInt(const char* name);
PCAPI STATUS PcEnvSetText(const char* name, const char* value);
PCAPI STATUS PcEnvSetInt(const char* name, LONG value);

#define MAXPATH 256
#define MAXUSERNAME 256
#define MAXPORTNAME 32

/* The data directory into a MAXPATH buffer; returns its length, 0 when there is none. */
PCAPI WORD PcDataDirectory(char* retpath);
/* The current user's canonical name into a buffer of MAXUSERNAME + 1 bytes. */
PCAPI STATUS PcUserNameCurrent(char* retname);

PC_EXTERN_C_END

#endif
