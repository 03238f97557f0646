/*
 * os2.h: the operating-system services the library uses (mutex semaphores, sleeping), with their
 * own status numbers. It declares no platform call and no file or thread service beyond these; its
 * rule: every call that can fail gives an APIRET, 0 for success, never a platform STATUS.
 */
#ifndef PLATFORM_OS2_H
#define PLATFORM_OS2_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

typedef DWORD APIRET;
typedef DWORD HMTX;

#define SEM_INDEFINITE_WAIT ((DWORD)-1)
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87
#define ERROR_SEM_BUSY 301
#define ERROR_INVALID_HANDLE 6
#define ERROR_INTERRUPT 95
#define ERROR_TOO_MANY_SEM_REQUESTS 103
#define ERROR_NOT_OWNER 288
#define ERROR_TIMEOUT 640

/*
 * A process-private mutex: name null, attributes 0. The owning thread may request it again (each
 * request needs its release); other threads wait up to the timeout in milliseconds
 * (SEM_INDEFINITE_WAIT: for ever; 0: not at all), else ERROR_TIMEOUT. Releasing a mutex the thread
 * does not own gives ERROR_NOT_OWNER, closing one that is owned ERROR_SEM_BUSY, an unknown handle
 * ERROR_INVALID_HANDLE.
 */
PCAPI APIRET DosCreateMutexSem(const char* name, HMTX* rethandle, DWORD attributes, BOOL initiallyowned);
PCAPI APIRET DosRequestMutexSem(HMTX handle, DWORD timeout);
PCAPI APIRET DosReleaseMutexSem(HMTX handle);
PCAPI APIRET DosCloseMutexSem(HMTX handle);
PCAPI APIRET DosSleep(DWORD milliseconds);

/* For tests of the retry paths: the next `count` requests fail with `result` before waiting. */
PCAPI void DosInjectRequestResult(APIRET result, DWORD count);

/*
 * The presentation services a windowed program brackets its work with. Nothing here draws or
 * queues messages: the anchor block and the queue are tokens that are handed out and taken back.
 */
typedef DWORD HAB;
typedef DWORD HMQ;
PCAPI HAB WinInitialize(DWORD options);
PCAPI HMQ WinCreateMsgQueue(HAB anchor, LONG size);
PCAPI BOOL WinDestroyMsgQueue(HMQ queue);
PCAPI BOOL WinTerminate(HAB anchor);

PC_EXTERN_C_END

#endif
