/*
 * pcmem.h: platform memory handles and the stored-form conversion of structures.
 *
 * A memory handle names a block in a process-wide table; the block is addressed only while locked.
 * Locks nest (a count per block). Freeing a locked or unknown handle is an error status, never a crash.
 */
#ifndef PLATFORM_PCMEM_H
#define PLATFORM_PCMEM_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Flags of PcMemAlloc: 0 for plain blocks; MEM_SHARE for stand-alone item values. */
#define MEM_SHARE 0x4000
/* The largest block the platform hands out; 16-bit sizes throughout the item layer rely on it. */
#define MEM_MAXSIZE 0xFFFFu

/* Error numbers of the memory calls. */
#define ERR_MEM_INVALID_HANDLE 0x0110 /* Invalid memory handle */
#define ERR_MEM_LOCKED 0x0111         /* Memory block is locked */
#define ERR_MEM_TOO_LARGE 0x0112      /* Memory block would be larger than 65535 bytes */
#define ERR_MEM_NO_HANDLES 0x0113     /* No memory handles are left */
#define ERR_MEM_INSUFFICIENT 0x0114   /* Insufficient memory */
#define ERR_MEM_NULL_ARGUMENT 0x0115  /* Null pointer passed to a memory function */

PC_NODISCARD PCAPI STATUS PcMemAlloc(WORD flags, DWORD size, MEMHANDLE* rethandle);
/* `count` blocks of `size` bytes made at once, sharing one buffer, their bytes NOT cleared: for a
 * writer that fills every byte before anything reads it (each block is freed on its own, and one
 * that is resized gets bytes of its own). All are made or none. */
PC_NODISCARD PCAPI STATUS PcMemAllocBlank(DWORD size, DWORD count, MEMHANDLE* rethandles);
/* A block holding `headsize` bytes of `head` and then `size` bytes of `bytes`, copied in as it is
 * made (a value of its type word and its data in one call, with no lock and no clearing first).
 * `bytes` may be null only when size is 0. */
PC_NODISCARD PCAPI STATUS PcMemAllocCopy(const void* head, DWORD headsize, const void* bytes, DWORD size,
                                         MEMHANDLE* rethandle);
/* Keeps the leading bytes (new bytes are zero); the block may move, so a locked block is refused. */
PC_NODISCARD PCAPI STATUS PcMemRealloc(MEMHANDLE handle, DWORD size);
PCAPI DWORD PcMemSize(MEMHANDLE handle);
PCAPI STATUS PcMemFree(MEMHANDLE handle);
/* The block's address, or null for an unknown handle. Each lock must be matched by an unlock. */
PCAPI void* PcMemLock(MEMHANDLE handle);
/* PcMemLock that also gives the block's size (0 with a null address): one call where a reader
 * checks what it reads against the block it lies in. */
PCAPI void* PcMemLockWithSize(MEMHANDLE handle, DWORD* retsize);
/* FALSE when the handle is unknown or not locked. */
PCAPI BOOL PcMemUnlock(MEMHANDLE handle);
/* Number of locks the block holds now (0 for unknown handles): for tests and assertions. */
PCAPI WORD PcMemLockCount(MEMHANDLE handle);
/* Number of handles in use now, in the whole process: for tests that a call leaves no block behind. */
PCAPI DWORD PcMemHandlesInUse(void);

/*
 * Stored-form conversion. Each structure type has one stored layout (packed, little-endian) and
 * one host structure. PcOdsRead converts `count` structures from stored form at *ppsrc into host
 * structures at dest and advances *ppsrc past them; PcOdsWrite the other way. Pointers into stored
 * data may be unaligned. ODSLength gives the stored length of one structure (0 for unknown types).
 */
#define ODS_WORD 0
#define ODS_DWORD 1
/* The numbers of the stored records (rich text and the rest) are fixed by the record format; the
 * engine's own helper structures take numbers from 0x7F00 up, clear of them. */
#define ODS_BYTE 0x7F00
#define ODS_TIMEDATE 0x7F01
#define ODS_TIMEDATE_PAIR 0x7F02
#define ODS_NUMBER 0x7F03
#define ODS_BLOCKID 0x7F04
#define ODS_UNID 0x7F05
#define ODS_ORIGINATORID 0x7F06
#define ODS_LIST 0x7F07     /* a text or number list header: the 16-bit count */
#define ODS_RANGE 0x7F08    /* a range header: 16-bit count of singles, 16-bit count of pairs */

PCAPI WORD ODSLength(WORD type);
PCAPI void PcOdsRead(const void** ppsrc, WORD type, void* dest, WORD count);
PCAPI void PcOdsWrite(void** ppdst, WORD type, const void* src, WORD count);

/* Host forms of the list and range headers. */
typedef struct {
    WORD listEntries;
} LIST;

typedef struct {
    WORD listEntries;
    WORD rangeEntries;
} RANGE;

PC_EXTERN_C_END

#endif
