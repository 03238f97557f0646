/*
 * pcnoteread.h: all items of an open note in one call, for a reader that walks every item (one
 * reply where a walk item by item asks the note twice per item). It changes nothing; its rule:
 * what it tells is the note as it stood under one hold of the note's lock.
 */
#ifndef PLATFORM_PCNOTEREAD_H
#define PLATFORM_PCNOTEREAD_H

#include "pcnote.h"

PC_EXTERN_C_BEGIN

/* What PcNoteInfoGet tells of NOTE_ID, NOTE_OID, NOTE_CLASS and NOTE_MODIFIED, in one call; any out
 * pointer may be null. ERR_NOTE_INVALID_HANDLE for an unknown note (the outputs untouched). */
PCAPI STATUS PcNoteIdentity(NOTEHANDLE note, NOTEID* retid, ORIGINATORID* retoid, WORD* retclass,
                            TIMEDATE* retmodified);

/* One item as PcItemList describes it: what PcItemInfoNext and PcItemQuery tell of it together. */
typedef struct {
    BLOCKID item;
    BLOCKID value;
    DWORD length;     /* value bytes, type word included */
    WORD type;        /* the value's type word (0 for a value shorter than it) */
    WORD flags;
    WORD namelength;  /* the name's bytes in the caller's name buffer, no terminator */
    DWORD name;       /* offset of the name in the caller's name buffer */
} ITEMLISTENTRY;

/* Describes the items of the note from position `first` (0 for the first) on, in the note's order,
 * into at most `capacity` entries, copying their names one after the other into `names` (at most
 * `namessize` bytes): it stops at the first item that does not fit either. *retcount is the number
 * of entries written, *rettotal the note's item count (either may be null; null entries or names
 * list nothing). ERR_NOTE_INVALID_HANDLE for an unknown note; a `first` at or past the end lists
 * nothing. */
PCAPI STATUS PcItemList(NOTEHANDLE note, DWORD first, ITEMLISTENTRY* entries, WORD capacity, char* names,
                        DWORD namessize, WORD* retcount, DWORD* rettotal);

PC_EXTERN_C_END

#endif
