/*
 * pclist.h: text lists in the stored TEXT_LIST layout.
 *
 * Layout: with prefix the type word 0x0501 first; then a 16-bit count n, n 16-bit lengths, and the
 * texts back to back with no terminators. Sizes include the type word when prefixed. Texts carry
 * line breaks as zero bytes; the list calls treat every byte as data.
 */
#ifndef PLATFORM_PCLIST_H
#define PLATFORM_PCLIST_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Makes a list with `count` empty slots and room for `textsize` bytes of text; the block comes
 * back locked (the caller unlocks it) with its address and the list's size. */
PCAPI STATUS PcListAlloc(WORD count, WORD textsize, BOOL prefix, MEMHANDLE* rethandle, void** retaddr,
                         WORD* retsize);
/* Fills slot `index` of a list made by PcListAlloc: the text is laid after the earlier entries. */
PCAPI STATUS PcListPutEntry(void* addr, BOOL prefix, WORD index, const char* text, WORD length);
/* Inserts before `index` (an index at or past the count appends); the block may be reallocated;
 * works on an unlocked handle and updates *size. */
PCAPI STATUS PcListInsertEntry(MEMHANDLE handle, BOOL prefix, WORD* size, WORD index, const char* text,
                               WORD length);
PCAPI STATUS PcListDeleteEntry(MEMHANDLE handle, BOOL prefix, WORD* size, WORD index);
/* Removes every entry. */
PCAPI STATUS PcListClear(MEMHANDLE handle, BOOL prefix, WORD* size);
/* The address and length of entry `index`; an index at or past the count is an error. */
PCAPI STATUS PcListGetEntry(const void* addr, BOOL prefix, WORD index, const char** rettext, WORD* retlength);
PCAPI WORD PcListCount(const void* addr, BOOL prefix);
PCAPI WORD PcListSize(const void* addr, BOOL prefix);
/* Copies the list into a new memory block at offset 0 (the caller frees retblock->pool). */
PCAPI STATUS PcListCopyToBlock(const void* addr, BOOL prefix, BLOCKID* retblock);

PC_EXTERN_C_END

#endif
