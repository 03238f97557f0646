/*
 * pcnote.h: notes and their items. A note is opened into memory under a note handle; its items
 * keep their values in memory blocks of the PcMemAlloc handle space (BLOCKID = block, offset 0),
 * which callers may lock and write through. PcNoteUpdate writes the whole note in one transaction.
 */
#ifndef PLATFORM_PCNOTE_H
#define PLATFORM_PCNOTE_H

#include "pcdb.h"
#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Note classes (the low 16 bits of a note type). */
#define NOTE_CLASS_DOCUMENT 0x0001
#define NOTE_CLASS_INFO 0x0002      /* the about note */
#define NOTE_CLASS_FORM 0x0004
#define NOTE_CLASS_VIEW 0x0008      /* views and folders */
#define NOTE_CLASS_ICON 0x0010
#define NOTE_CLASS_DESIGN 0x0020
#define NOTE_CLASS_ACL 0x0040
#define NOTE_CLASS_HELP_INDEX 0x0080
#define NOTE_CLASS_HELP 0x0100      /* the using note */
#define NOTE_CLASS_FILTER 0x0200    /* agents */
#define NOTE_CLASS_FIELD 0x0400     /* shared fields */
#define NOTE_CLASS_REPLFORMULA 0x0800
#define NOTE_CLASS_PRIVATE 0x1000   /* private design: with its base class, chosen only by masks that name it */
#define NOTE_CLASS_DEFAULT 0x8000   /* the special (default) note of its class */
#define NOTE_CLASS_ALL 0x7FFF
#define NOTE_CLASS_ALLNONDATA 0x7FFE

/* A note id with this bit names a note reported deleted. */
#define NOTEID_DELETED 0x80000000u

/* Header members for PcNoteInfoGet / PcNoteInfoSet. */
#define NOTE_DB 0              /* DBHANDLE; set: moves the note to that database */
#define NOTE_ID 1              /* NOTEID, 0 until the first update; set with null: a new note */
#define NOTE_OID 2             /* ORIGINATORID */
#define NOTE_CLASS 3           /* WORD */
#define NOTE_MODIFIED 4        /* TIMEDATE of the last update */
#define NOTE_PRIVILEGES 5      /* WORD */
#define NOTE_FLAGS 7           /* WORD, NOTE_FLAG_* */
#define NOTE_ACCESSED 8        /* TIMEDATE */
#define NOTE_PARENT_NOTEID 10  /* NOTEID of the parent ("$REF"), 0 for none */
#define NOTE_RESPONSE_COUNT 11 /* DWORD: direct responses */
#define NOTE_RESPONSES 12      /* IDTABLEHANDLE of the direct responses; belongs to the note */
#define NOTE_ADDED_TO_FILE 13  /* TIMEDATE */

#define NOTE_FLAG_ABSTRACTED 0x0002

/* Open flags. */
#define OPEN_SUMMARY 0x0001
#define OPEN_NOVERIFYDEFAULT 0x0004
#define OPEN_RESPONSE_ID_TABLE 0x1000

/* Update flags. */
#define UPDATE_FORCE 0x0001   /* save even when another save changed the note since it was opened */
#define UPDATE_NOCOMMIT 0x0004 /* delayed commit: as atomic, reaches the disk with a later commit */

/* Item flags. */
#define ITEM_SIGN 0x0001
#define ITEM_SEAL 0x0002
#define ITEM_SUMMARY 0x0004
#define ITEM_NAMES 0x0040
/* Names items the access control list reads (with ITEM_NAMES): who may read the document, and
 * who among authors may change it. */
#define ITEM_READWRITERS 0x0020
#define ITEM_READERS 0x0400

/* Data types beyond those of pctypes.h. */
#define TYPE_COMPOSITE 0x0001
#define TYPE_OBJECT 0x0003
#define TYPE_NOTEREF_LIST 0x0004
#define TYPE_NOTELINK_LIST 0x0007

/* One entry of a note-link list: the target database's replica id, then the universal ids of the
 * target view and note (zero where the link stops at the database or the view). 40 bytes stored. */
typedef struct {
    TIMEDATE file;
    UNID view;
    UNID note;
} NOTELINK;

/* The largest stored value (type word included) and item name. */
#define MAXVALUELENGTH 0xFFFFu
#define MAXITEMNAME 255
/* The summary items of one note together stay below this size. */
#define MAXSUMMARYLENGTH 64000u

/* The storage errors of notes and items (beside those of pcdbfile.h). */
#define ERR_NOTE_INVALID_HANDLE 0x0720  /* Invalid note handle */
#define ERR_NOTE_NULL_ARGUMENT 0x0721   /* Null pointer passed to a note function */
#define ERR_NOTE_MEMBER 0x0722          /* No such note header member */
#define ERR_ITEM_INVALID_BLOCK 0x0723   /* Invalid item block */
#define ERR_ITEM_NAME 0x0724            /* The item name is empty or longer than 255 bytes */
#define ERR_ITEM_TOO_LARGE 0x0725       /* The item value is larger than 65535 bytes */
#define ERR_ITEM_VALUE 0x0726           /* The item value is shorter than its type word */
#define ERR_NOTE_CONFLICT 0x07B0        /* The note has been changed by someone else since it was opened */

/* A new note in memory: a document (NOTE_CLASS_DOCUMENT) of a new universal id, with no items. */
PC_NODISCARD PCAPI STATUS PcNoteCreate(DBHANDLE db, NOTEHANDLE* retnote);
/* Opens a saved note; NOTE_ID_ICON opens the icon note. ERR_NOTE_NOT_FOUND for a note that is
 * not there (never saved, deleted, or an id with NOTEID_DELETED). */
PC_NODISCARD PCAPI STATUS PcNoteOpen(DBHANDLE db, NOTEID noteid, WORD flags, NOTEHANDLE* retnote);
PCAPI STATUS PcNoteClose(NOTEHANDLE note);
/* Writes the note with all its items in one transaction; a new note gets its id here. */
PC_NODISCARD PCAPI STATUS PcNoteUpdate(NOTEHANDLE note, WORD flags);
/* Deletes a saved note, leaving a deletion stub (its identity, no items). */
PC_NODISCARD PCAPI STATUS PcNoteDelete(DBHANDLE db, NOTEID noteid, WORD flags);
/* Deletes every note of an ID table. */
PC_NODISCARD PCAPI STATUS PcDbDeleteNoteTable(DBHANDLE db, IDTABLEHANDLE table, WORD flags);
/* An in-memory copy with all items: same database and identity, no note id. */
PC_NODISCARD PCAPI STATUS PcNoteDuplicate(NOTEHANDLE note, NOTEHANDLE* retcopy);
/* Copies a saved note into another database, keeping its identity (a note of that universal id
 * there is replaced). The replication records and the reserved arguments may be null. */
PC_NODISCARD PCAPI STATUS PcNoteCopyToDb(DBHANDLE srcdb, const void* reserved1, const DBREPLICAINFO* srcrepl, NOTEID noteid,
                            DBHANDLE dstdb, const void* reserved2, const DBREPLICAINFO* dstrepl, DWORD reserved3,
                            NOTEID* retnoteid);

PC_NODISCARD PCAPI STATUS PcNoteInfoGet(NOTEHANDLE note, WORD member, void* retvalue);
PC_NODISCARD PCAPI STATUS PcNoteInfoSet(NOTEHANDLE note, WORD member, const void* value);

/* The header of a saved note without opening it; any out pointer may be null.
 * ERR_NOTE_DELETED for a deletion stub (the outputs are still filled). */
PC_NODISCARD PCAPI STATUS PcNoteLookupById(DBHANDLE db, NOTEID noteid, ORIGINATORID* retoid, TIMEDATE* retmodified,
                              WORD* retclass);
PC_NODISCARD PCAPI STATUS PcNoteLookupByUnid(DBHANDLE db, const UNID* unid, NOTEID* retnoteid, ORIGINATORID* retoid,
                                TIMEDATE* retmodified, WORD* retclass);

/* Items. Names match without regard to ASCII case. Value lengths count the type word. Every out
 * pointer may be null. ERR_ITEM_NOT_FOUND when there is no (further) item. */
PC_NODISCARD PCAPI STATUS PcItemInfo(NOTEHANDLE note, const char* name, WORD namelength, BLOCKID* retitem, WORD* rettype,
                        BLOCKID* retvalue, DWORD* retlength);
PC_NODISCARD PCAPI STATUS PcItemInfoNext(NOTEHANDLE note, BLOCKID previtem, const char* name, WORD namelength,
                            BLOCKID* retitem, WORD* rettype, BLOCKID* retvalue, DWORD* retlength);
/* The stamp of the last change of the items under this note handle: an item added or removed, a
 * value moved or resized, the items going with their note or coming with another note read into
 * the handle. No change under any handle gives a stamp an earlier change had, so a caller that lists the items
 * (PcItemList) and finds them by name itself may trust its list while the stamp is the one it
 * read with it. Writes into a locked value change no stamp. Reading it takes no lock. */
PCAPI unsigned long long PcItemChangeStamp(NOTEHANDLE note);
/* The name comes back without a terminator, cut to namesize bytes. */
PC_NODISCARD PCAPI STATUS PcItemQuery(NOTEHANDLE note, BLOCKID item, char* retname, WORD namesize, WORD* retnamelength,
                         WORD* retflags, WORD* rettype, BLOCKID* retvalue, DWORD* retlength);
/* Appends an item with a copy of the data (length without the type word; data may be null when 0).
 * ERR_NOT_SUMMARY when ITEM_SUMMARY is asked for a value the summary does not keep (composite
 * values, or a summary that would grow beyond MAXSUMMARYLENGTH). */
PC_NODISCARD PCAPI STATUS PcItemAppend(NOTEHANDLE note, WORD flags, const char* name, WORD namelength, WORD type,
                          const void* data, DWORD length);
/* Appends an item whose value is the block (type word first, length bytes); the note adopts the
 * block, which the caller must no longer free. */
PC_NODISCARD PCAPI STATUS PcItemAppendBlock(NOTEHANDLE note, WORD flags, const char* name, WORD namelength, BLOCKID value,
                               DWORD length, BLOCKID* retitem);
/* Appends an item with a copy of the whole value (type word first, length bytes) in a block the
 * note keeps: the item's block in *retitem, the value's in *retvalue (either may be null). */
PC_NODISCARD PCAPI STATUS PcItemAppendCopy(NOTEHANDLE note, WORD flags, const char* name, WORD namelength,
                                           const void* value, DWORD length, BLOCKID* retitem, BLOCKID* retvalue);
/* One item of a copy of the whole value (type word first, length bytes) in place of every item of
 * the name (none: a new item at the end), all or nothing: ERR_MEM_LOCKED when an old item is
 * locked, ERR_NOT_SUMMARY as PcItemAppend (the summary counted without the old items), and a
 * failure to make the new item's blocks, each leave every old item as it was. The new item is
 * the last of the note: its block in *retitem, its value's in *retvalue (either may be null). */
PC_NODISCARD PCAPI STATUS PcItemReplaceAll(NOTEHANDLE note, WORD flags, const char* name, WORD namelength,
                                           const void* value, DWORD length, BLOCKID* retitem, BLOCKID* retvalue);
/* Deletes every item of the name. */
PC_NODISCARD PCAPI STATUS PcItemDelete(NOTEHANDLE note, const char* name, WORD namelength);
PC_NODISCARD PCAPI STATUS PcItemDeleteBlock(NOTEHANDLE note, BLOCKID item);
/* Deletes the items of these blocks (as many calls of PcItemDeleteBlock in this order would, at
 * the cost of one pass over the note's items), or none of them: ERR_ITEM_INVALID_BLOCK when one
 * is no item of the note or is named twice, ERR_MEM_LOCKED when one is locked. */
PC_NODISCARD PCAPI STATUS PcItemDeleteBlocks(NOTEHANDLE note, const BLOCKID* items, DWORD count);
/* Replaces the items of the name with one summary text item; length 0xFFFF: up to the NUL. */
PC_NODISCARD PCAPI STATUS PcItemSetText(NOTEHANDLE note, const char* name, const char* text, WORD length);
/* The text of the first item of the name (of a list, its first entry), NUL-terminated, cut to
 * size - 1 bytes; the result is its length (0 when there is none). */
PCAPI WORD PcItemGetText(NOTEHANDLE note, const char* name, char* buf, WORD size);
/* The note's author, the first name in its "$UpdatedBy" text or names list, not terminated, cut to
 * size bytes; ERR_ITEM_NOT_FOUND when it has none (the engine does not write the item itself). */
PC_NODISCARD PCAPI STATUS PcNoteGetAuthor(NOTEHANDLE note, char* retname, WORD size, WORD* retlength, DWORD reserved);
/* Entries of the first text item of the name (1 for a text, n for a list, 0 for none). */
PCAPI WORD PcItemTextCount(NOTEHANDLE note, const char* name);
PCAPI WORD PcItemTextEntry(NOTEHANDLE note, const char* name, WORD index, char* buf, WORD size);
/* Resizes an item's value, keeping the leading bytes (the block must not be locked). The value
 * BLOCKID stays unless the value had to move; *value is updated. */
PC_NODISCARD PCAPI STATUS PcItemValueRealloc(BLOCKID item, BLOCKID* value, DWORD length);
PC_NODISCARD PCAPI STATUS PcItemModifiedTime(NOTEHANDLE note, BLOCKID item, DWORD reserved, TIMEDATE* retmodified);
/* Appends to the note a copy of an item of any open note (name, flags and value). */
PC_NODISCARD PCAPI STATUS PcItemCopy(NOTEHANDLE note, BLOCKID item);

/* Computes a document with a form: formnote (0: the form named by the document's "Form", found
 * among the forms of its database). ERR_DESIGN_NOT_FOUND when a named form is not there, unless
 * flags has COMPUTE_CONTINUE_ON_ERROR. A form without field formulas changes nothing. */
#define COMPUTE_CONTINUE_ON_ERROR 0x0001
PC_NODISCARD PCAPI STATUS PcNoteComputeWithForm(NOTEHANDLE note, NOTEHANDLE formnote, DWORD flags, void* callback, void* context);

PC_EXTERN_C_END

#endif
