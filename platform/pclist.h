/*
 * pclist.h: text lists in the stored TEXT_LIST layout.
 *
 * Layout: with prefix the type word 0x0501 first; then a 16-bit count n, n 16-bit lengths, and the
 * texts back to back with no terminators. Sizes include the type word when prefixed. Texts carry
 * line breaks as zero bytes; the list calls treat every byte as data. Every count, length, index and
 * size is 16-bit: a list that would grow past 65535 bytes is refused with ERR_LIST_TOO_BIG.
 *
 * The calls that take a handle bound every read and write by the list size they are given and by
 * the block's size. The calls that take an address trust the caller that a whole list lies there
 * (they never look past 65535 bytes from it); a caller holding a list of unknown origin checks it
 * once with PcListValidate against the bytes it really has.
 */
#ifndef PLATFORM_PCLIST_H
#define PLATFORM_PCLIST_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Statuses of the list calls. */
#define ERR_LIST_INDEX 0x1101        /* the entry index is at or past the count */
#define ERR_LIST_TOO_BIG 0x1102      /* the list would exceed 65535 bytes */
#define ERR_LIST_CORRUPT 0x1103      /* the count or lengths reach past the list's bytes */
#define ERR_LIST_NO_ROOM 0x1104      /* the entry does not fit the room PcListAlloc made */
#define ERR_LIST_UNKNOWN_BLOCK 0x1105 /* the address is not a locked list made by PcListAlloc */
#define ERR_LIST_ARGUMENT 0x1106     /* a null pointer or an unknown handle */

/* Makes a list with `count` empty slots and room for `textsize` bytes of text; the block comes
 * back locked (the caller unlocks it) with its address and the list's size (room included). */
PC_NODISCARD PCAPI STATUS PcListAlloc(WORD count, WORD textsize, BOOL prefix, MEMHANDLE* rethandle, void** retaddr,
                         WORD* retsize);
/* Fills slot `index` of a list made by PcListAlloc (still locked at that address): the text is laid
 * after the earlier entries, and later entries move behind it. */
PC_NODISCARD PCAPI STATUS PcListPutEntry(void* addr, BOOL prefix, WORD index, const char* text, WORD length);
/* Inserts before `index` (an index at or past the count appends); the block may be reallocated;
 * works on an unlocked handle and updates *size. */
PC_NODISCARD PCAPI STATUS PcListInsertEntry(MEMHANDLE handle, BOOL prefix, WORD* size, WORD index, const char* text,
                               WORD length);
PC_NODISCARD PCAPI STATUS PcListDeleteEntry(MEMHANDLE handle, BOOL prefix, WORD* size, WORD index);
/* Removes every entry. */
PC_NODISCARD PCAPI STATUS PcListClear(MEMHANDLE handle, BOOL prefix, WORD* size);
/* The address and length of entry `index`; an index at or past the count is ERR_LIST_INDEX. */
PC_NODISCARD PCAPI STATUS PcListGetEntry(const void* addr, BOOL prefix, WORD index, const char** rettext, WORD* retlength);
/* The entry count (0 for a null address). */
PCAPI WORD PcListCount(const void* addr, BOOL prefix);
/* The list's size in bytes (0 for a null address or a list whose lengths do not add up). */
PCAPI WORD PcListSize(const void* addr, BOOL prefix);
/* Copies the list into a new memory block at offset 0 (the caller frees retblock->pool). */
PC_NODISCARD PCAPI STATUS PcListCopyToBlock(const void* addr, BOOL prefix, BLOCKID* retblock);
/* NOERROR when a whole list lies within the `size` bytes at addr (its size through retsize, which may
 * be null); ERR_LIST_CORRUPT when its count or lengths reach past them. */
PC_NODISCARD PCAPI STATUS PcListValidate(const void* addr, BOOL prefix, DWORD size, WORD* retsize);

PC_EXTERN_C_END

#endif
