/*
 * pcnoteread.h: all items of an open note in one call, for a reader that walks every item (one
 * reply where a walk item by item asks the note twice per item), and a note looked up and opened
 * in one read. It changes nothing stored; its rule: what it tells is the note as it stood under
 * one hold of the note's lock, or in one snapshot of its file.
 */
#ifndef PLATFORM_PCNOTEREAD_H
#define PLATFORM_PCNOTEREAD_H

#include "pcnote.h"

PC_EXTERN_C_BEGIN

/* What PcNoteInfoGet tells of NOTE_ID, NOTE_OID, NOTE_CLASS and NOTE_MODIFIED, in one call; any out
 * pointer may be null. ERR_NOTE_INVALID_HANDLE for an unknown note (the outputs untouched). */
PC_NODISCARD PCAPI STATUS PcNoteIdentity(NOTEHANDLE note, NOTEID* retid, ORIGINATORID* retoid, WORD* retclass,
                            TIMEDATE* retmodified);

/* What PcNoteLookupById answers of the note, and, when it is a live note that opens, the note itself
 * read in the same snapshot: open under *retnote, for the caller to close. *retnote is NULLHANDLE
 * when it did not open (a note too large to read on the chance that it is opened, a refused or a
 * damaged one: PcNoteOpen tells why). retoid, retmodified and retclass may be null. */
PC_NODISCARD PCAPI STATUS PcNoteLookupOpen(DBHANDLE db, NOTEID noteid, ORIGINATORID* retoid, TIMEDATE* retmodified,
                              WORD* retclass, NOTEHANDLE* retnote);

/* Whether a note that PcNoteLookupOpen read through db is still the one stored: *retcurrent TRUE
 * while the file has taken no change since that read (from any handle or process), FALSE when it
 * has, when the note was read otherwise or through another handle, or when that cannot be told.
 * It reads nothing from the file. ERR_NOTE_INVALID_HANDLE for an unknown note. */
PC_NODISCARD PCAPI STATUS PcNoteIsCurrent(DBHANDLE db, NOTEHANDLE note, BOOL* retcurrent);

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
PC_NODISCARD PCAPI STATUS PcItemList(NOTEHANDLE note, DWORD first, ITEMLISTENTRY* entries, WORD capacity, char* names,
                        DWORD namessize, WORD* retcount, DWORD* rettotal);

/* PcItemList, and for each entry written, views[i]: the address of the value's bytes (type word
 * first, entry.length of them), or null. An address stays the value's, to read without a lock,
 * while PcItemChangeStamp(note) is *retstamp (the stamp the entries were described under); writes
 * into a locked value change no stamp and show through it. Writing through it is not allowed.
 * Values are placed so only as long as nothing changed the note's items since it was read in: for
 * others, and for any other note, views[i] is null. retstamp may be null. */
PC_NODISCARD PCAPI STATUS PcItemListViews(NOTEHANDLE note, DWORD first, ITEMLISTENTRY* entries, const void** views,
                             WORD capacity, char* names, DWORD namessize, WORD* retcount, DWORD* rettotal,
                             unsigned long long* retstamp);

/* PcNoteIsCurrent and, for a note that is current, PcItemListViews from its first item, both under
 * one hold of the note's lock: an open that takes a note read earlier checks it and lists it in
 * one call. A note not current lists nothing (*retcount, *rettotal and *retstamp 0). retcount,
 * rettotal and retstamp may be null. ERR_NOTE_INVALID_HANDLE for an unknown note. */
PC_NODISCARD PCAPI STATUS PcItemListIfCurrent(DBHANDLE db, NOTEHANDLE note, ITEMLISTENTRY* entries, const void** views,
                                              WORD capacity, char* names, DWORD namessize, WORD* retcount,
                                              DWORD* rettotal, unsigned long long* retstamp, BOOL* retcurrent);

PC_EXTERN_C_END

#endif
