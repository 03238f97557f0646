/*
 * pcqueue.h: named message queues, shared by the processes of one data directory.
 *
 * A queue holds text messages first in, first out, up to its capacity. It lives in a file of the
 * data directory's folder "queues", so that a message once put survives the death of the process
 * that put it and of the process that waits for it; a queue does not survive a restart of the
 * machine (a queue file of an earlier start is taken as absent). A message handed to a reader is
 * the reader's: the queue keeps no copy once PcQueueGet has returned it.
 */
#ifndef PLATFORM_PCQUEUE_H
#define PLATFORM_PCQUEUE_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* The longest message, and the most a queue holds of message text (whatever its capacity). */
#define QUEUE_MAX_MESSAGE 65535u
#define QUEUE_MAX_NAME 128u

/* Creates a queue of at most `capacity` messages (0: as many as its space holds). A queue of that
 * name that some process has open or that holds messages is refused with ERR_QUEUE_EXISTS; an
 * unused empty one is made anew. The queue is not opened. */
PC_NODISCARD PCAPI STATUS PcQueueCreate(const char* name, WORD capacity, DWORD reserved);
/* Opens a queue by name into a handle for this process. ERR_QUEUE_NOT_FOUND when there is none. */
PC_NODISCARD PCAPI STATUS PcQueueOpen(const char* name, DWORD reserved, DWORD* rethandle);
PCAPI STATUS PcQueueClose(DWORD handle, DWORD reserved);
/* Appends a message of `length` bytes. The put value is kept with the message and not otherwise
 * used. ERR_QUEUE_FULL when the capacity or the space is used up, ERR_QUEUE_QUIT once the quit
 * request is posted. */
PC_NODISCARD PCAPI STATUS PcQueuePut(DWORD handle, WORD putvalue, const char* message, WORD length, DWORD reserved);
/* Takes the first message into the buffer (a zero byte follows it when there is room). Without
 * `wait`, or when `timeout` milliseconds pass, an empty queue gives ERR_QUEUE_EMPTY; a quit request
 * ends the wait of an empty queue with ERR_QUEUE_QUIT (waiting messages are still handed out
 * first). A message longer than the buffer stays in the queue: ERR_QUEUE_BUFFER, and the length
 * says how long it is. The length (which may be null) is 0 whenever no message is reported. */
PC_NODISCARD PCAPI STATUS PcQueueGet(DWORD handle, char* buffer, WORD size, BOOL wait, DWORD timeout, WORD* retlength);
/* Posts the quit request: every reader waiting on the queue, in any process, wakes. */
PC_NODISCARD PCAPI STATUS PcQueueQuit(DWORD handle);
PCAPI BOOL PcQueueIsQuitPending(DWORD handle);
/* The number of waiting messages; 0 for a handle that is not open. */
PCAPI WORD PcQueueCount(DWORD handle);

/* 1124 is the number callers test for. */
#define ERR_QUEUE_EMPTY 1124
#define ERR_QUEUE_NOT_FOUND 0x0D40     /* no queue of that name */
#define ERR_QUEUE_EXISTS 0x0D41        /* a queue of that name is in use */
#define ERR_QUEUE_FULL 0x0D42          /* the queue is full */
#define ERR_QUEUE_QUIT 0x0D43          /* the queue's quit request is posted */
#define ERR_QUEUE_BAD_HANDLE 0x0D44    /* not a handle of an open queue */
#define ERR_QUEUE_BAD_NAME 0x0D45      /* invalid queue name */
#define ERR_QUEUE_BUFFER 0x0D46        /* the message is longer than the buffer */
#define ERR_QUEUE_DAMAGED 0x0D47       /* the queue file is damaged */
#define ERR_QUEUE_IO 0x0D48            /* the queue file cannot be made or read */
#define ERR_QUEUE_NULL_ARGUMENT 0x0D49 /* null pointer passed to a queue function */

PC_EXTERN_C_END

#endif
