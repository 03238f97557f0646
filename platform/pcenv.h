/*
 * pcenv.h: platform start and stop, the settings file, the data directory and the current user. It
 * says nothing of databases; its rule: a setting written here rewrites the file whole and keeps
 * every other line, and a read sees what another process wrote.
 */
#ifndef PLATFORM_PCENV_H
#define PLATFORM_PCENV_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Starts the platform for the process with the settings file at `settingspath`. Calls nest; each
 * successful start is matched by one PcTerm. */
PC_NODISCARD PCAPI STATUS PcInitWithSettings(const char* settingspath);
/* Starts the platform with the program's arguments: an argument "=PATH" names the settings file;
 * without one the settings file PELLUM.INI is looked for on the search path (PATH), then in the
 * current directory. */
PC_NODISCARD PCAPI STATUS PcInitWithArgs(int argc, char** argv);
PCAPI void PcTerm(void);
/* Per-thread start and stop, once the process has started the platform. */
PC_NODISCARD PCAPI STATUS PcThreadInit(void);
PCAPI void PcThreadTerm(void);
/* TRUE while the platform is started in this process. */
PCAPI BOOL PcIsInitialized(void);

/* Settings: lines Name=Value of the settings file (a first line "[Pellum]" is allowed). Names
 * compare without case; values are kept as written. A name holds no "=" and no line break, a value
 * no line break; PcEnvSetText rewrites the file atomically (a new file renamed over the old one).
 * PcEnvGetText writes at most `size` bytes (never part of a character) and a zero byte after them
 * (so the buffer holds size + 1); an unset name gives an empty text and FALSE. PcEnvGetInt gives 0
 * for an unset name or a value that is not a number. */
PCAPI BOOL PcEnvGetText(const char* name, char* buf, WORD size);
PCAPI LONG PcEnvGetInt(const char* name);
PC_NODISCARD PCAPI STATUS PcEnvSetText(const char* name, const char* value);
PC_NODISCARD PCAPI STATUS PcEnvSetInt(const char* name, LONG value);

#define MAXPATH 256
#define MAXUSERNAME 256
#define MAXPORTNAME 32

/* The data directory (the setting "Directory", relative to the settings file's folder unless
 * absolute; by default that folder) into a MAXPATH buffer; returns its length, 0 when there is none
 * or it does not fit. */
PCAPI WORD PcDataDirectory(char* retpath);
/* The current user's canonical name into a buffer of MAXUSERNAME + 1 bytes: the setting
 * "UserName", or "Anonymous" when it is not set (until ID files exist). */
PC_NODISCARD PCAPI STATUS PcUserNameCurrent(char* retname);

/* Error numbers of start and stop, settings and the current user. 421 is the one callers test for. */
#define ERR_ENV_NO_SETTINGS_FILE 421    /* the settings file (PELLUM.INI) cannot be found */
#define ERR_ENV_SETTINGS_UNREADABLE 422 /* the settings file cannot be read */
#define ERR_ENV_SETTINGS_UNWRITABLE 423 /* the settings file cannot be written */
#define ERR_ENV_NOT_STARTED 424         /* the platform has not been started */
#define ERR_ENV_OTHER_SETTINGS_FILE 425 /* the platform is already started with another settings file */
#define ERR_ENV_BAD_NAME 426            /* invalid setting name */
#define ERR_ENV_BAD_VALUE 427           /* invalid setting value */
#define ERR_ENV_NULL_ARGUMENT 428       /* a required argument is missing */
#define ERR_ENV_USERNAME_TOO_LONG 429   /* the user name is too long */
/* A file named by a setting or a caller (settings, ID and stop-word files) is read only when it is a
 * regular file of a sane size. */
#define ERR_ENV_FILE_NOT_REGULAR 0x07A1 /* the file named is a device, a pipe or a directory */
#define ERR_ENV_FILE_TOO_LARGE 0x07A2   /* the file named is too large to be read */
#define ERR_ENV_SETTINGS_NUL 0x07A3     /* a line of the settings file holds a NUL byte */

PC_EXTERN_C_END

#endif
