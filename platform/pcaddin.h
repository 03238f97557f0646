/*
 * pcaddin.h: server add-ins (programs that run as tasks of a server) and the log.
 *
 * An add-in is a process of its own against a server's data directory. Its status lines live in the
 * table "tasks.db" of that directory, so that any process sees them: the server console command
 * "show tasks" lists the lines of every add-in that is still running, and "tell TASK quit" asks the
 * add-ins of that task name (or "*", every add-in) to end, which PcAddinShouldTerminate then
 * answers. A line of a process that died is never shown.
 *
 * The log is the database "log.vdx" of the data directory: a completed entry becomes one document
 * with its fields, the entry's name in "EventName", the time in "EventTime" and the writing
 * program in "Program"; a discarded entry leaves nothing.
 */
#ifndef PLATFORM_PCADDIN_H
#define PLATFORM_PCADDIN_H

#include "pctypes.h"

#if defined(__GNUC__)
#define PC_PRINTF(position, first) __attribute__((format(printf, position, first)))
#else
#define PC_PRINTF(position, first)
#endif

PC_EXTERN_C_BEGIN

/* Status lines: a handle of this process (0 when the table cannot be written). Texts are formats
 * with their arguments; a text longer than ADDIN_MAX_STATUS bytes is cut. */
#define ADDIN_MAX_STATUS 255u
PCAPI WORD PcAddinStatusCreate(const char* taskname);
PCAPI void PcAddinStatusSetText(WORD line, const char* format, ...) PC_PRINTF(2, 3);
PCAPI void PcAddinStatusDelete(WORD line);
/* The text of the task's default line. */
PCAPI void PcAddinDefaultStatusSetText(const char* format, ...) PC_PRINTF(1, 2);
/* The task's module (this process) and its default status line (0 before one is set). */
PCAPI void PcAddinDefaultsGet(DWORD* retmodule, WORD* retdefaultline);
PCAPI void PcAddinDefaultsSet(DWORD module, WORD defaultline);

/* A message in the server log: a log entry "Add-in message" with the task's name in "Task" and
 * the text in "Text". */
PCAPI void PcAddinLogMessage(const char* format, DWORD reserved, ...) PC_PRINTF(1, 3);

/* TRUE once the task was asked to end (and from then on). */
PCAPI BOOL PcAddinShouldTerminate(void);
/* TRUE the first time it is asked on a new local day; the first call of a process only notes the
 * day. */
PCAPI BOOL PcAddinNewDay(void);
/* Gives up the processor for a moment; TRUE when the task should end. */
PCAPI BOOL PcAddinYield(void);
/* Waits `delay` milliseconds, less when the task is asked to end; TRUE when it should end. */
PCAPI BOOL PcAddinIdleWait(DWORD delay);
/* TRUE when `seconds` have passed since the first question about that many seconds, or since the
 * last TRUE answer to it, which starts the count again. */
PCAPI BOOL PcAddinSecondsElapsed(DWORD seconds);

/* The log. A record handle is this process's; the lock value is not used. Field names are 1 to
 * LOG_MAX_FIELD_NAME bytes of letters, digits, "_" and "$", and may not be one of the three that
 * the log writes itself. */
#define LOG_MAX_FIELD_NAME 64u
#define LOG_DATABASE "log.vdx"
PC_NODISCARD PCAPI STATUS PcLogCreate(const char* name, WORD* rethandle);
PC_NODISCARD PCAPI STATUS PcLogAppendText(WORD handle, WORD lock, const char* field, const char* text);
PC_NODISCARD PCAPI STATUS PcLogAppendNumber(WORD handle, WORD lock, const char* field, const NUMBER* value);
PC_NODISCARD PCAPI STATUS PcLogAppendTime(WORD handle, WORD lock, const char* field, const TIMEDATE* value);
/* Writes the record as a document of the log and ends it; on failure the record stays open. */
PC_NODISCARD PCAPI STATUS PcLogComplete(WORD handle);
/* Ends the record without writing anything. A release call, left unmarked: its only failure is a
 * handle already ended. */
PCAPI STATUS PcLogDiscard(WORD handle);

#define ERR_ADDIN_TABLE 0x0D50     /* the add-in table of the data directory cannot be used */
#define ERR_LOG_BAD_HANDLE 0x0D58  /* not the handle of an open log entry */
#define ERR_LOG_BAD_FIELD 0x0D59   /* invalid log field name */
#define ERR_LOG_NULL_ARGUMENT 0x0D5A /* null pointer passed to a log function */
#define ERR_LOG_BAD_NAME 0x0D5B    /* a log entry needs a name */

PC_EXTERN_C_END

#endif
