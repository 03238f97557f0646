/*
 * pccoll.h: collections, the index of a view or folder: opening one, reading its entries by
 * navigation, looking entries up by keys, bringing it up to date, and folder membership.
 *
 * A collection is an ordered tree of entries: categories (pseudo ids with bit 31), documents (main
 * topics and their responses) and totals (bits 31 and 30). A place in it is a COLLECTIONPOSITION:
 * the 1-based ordinal of the entry and of each of its ancestors among their siblings.
 */
#ifndef PLATFORM_PCCOLL_H
#define PLATFORM_PCCOLL_H

#include "pctypes.h"
#include "pcdb.h"

PC_EXTERN_C_BEGIN

#define MAXTUMBLERLEVELS 32

/* A place in a collection; stored form: WORD Level, BYTE MinLevel, BYTE MaxLevel, DWORD
 * Ordinal[Level + 1] (a copy taken from the engine is (Level + 2) * 4 bytes long). Level 0 with
 * Ordinal[0] 0 stands before the first entry. */
typedef struct {
    WORD Level;
    BYTE MinLevel;
    BYTE MaxLevel;
    DWORD Ordinal[MAXTUMBLERLEVELS];
} COLLECTIONPOSITION;

/* Note id bits of the entries that are no documents. */
#define NOTEID_CATEGORY 0x80000000u
#define NOTEID_CATEGORY_TOTAL 0xC0000000u

/* Open flags of PcCollectionOpen. */
#define OPEN_REBUILD_INDEX 0x0001 /* build the index from the documents, whatever is stored */
#define OPEN_NOUPDATE 0x0002      /* use the stored index as it is, without bringing it up to date */
#define OPEN_NOCREATE 0x0004      /* fail with ERR_COLL_NO_INDEX when no index is stored yet */

/* Navigation codes (VCXReadEntries skip and return navigation). */
#define NAVIGATE_CURRENT 0
#define NAVIGATE_NEXT 1
#define NAVIGATE_PARENT 3
#define NAVIGATE_CHILD 4
#define NAVIGATE_NEXT_PEER 5
#define NAVIGATE_PREV_PEER 6
#define NAVIGATE_FIRST_PEER 7
#define NAVIGATE_LAST_PEER 8
#define NAVIGATE_PREV 9
#define NAVIGATE_NEXT_UNREAD 10
#define NAVIGATE_MAIN 11
#define NAVIGATE_NEXT_MAIN 12
#define NAVIGATE_PREV_MAIN 13
#define NAVIGATE_NEXT_DESCENDANT 17 /* next entry inside the subtree of the call's start entry */
#define NAVIGATE_NEXT_UNREAD_MAIN 18
#define NAVIGATE_NEXT_PARENT 19
#define NAVIGATE_PREV_PARENT 20
#define NAVIGATE_PREV_UNREAD 21
#define NAVIGATE_NEXT_HIT 29
#define NAVIGATE_PREV_HIT 30
#define NAVIGATE_CURRENT_HIT 31
#define NAVIGATE_PREV_UNREAD_MAIN 34
#define NAVIGATE_NEXT_UNREAD_HIT 37
#define NAVIGATE_PREV_UNREAD_HIT 38
#define NAVIGATE_NEXT_CATEGORY 41
#define NAVIGATE_PREV_CATEGORY 42
#define NAVIGATE_NEXT_NONCATEGORY 43
#define NAVIGATE_PREV_NONCATEGORY 44
#define NAVIGATE_MASK 0x00FF
/* Flags on a navigation code. */
#define NAVIGATE_MINLEVEL 0x0100 /* never move to an entry above the position's MinLevel */
#define NAVIGATE_MAXLEVEL 0x0200 /* pass over entries below the position's MaxLevel */
#define NAVIGATE_CONTINUE 0x8000 /* a skip that runs out stops on the last entry it reached */

/* Return mask bits: the fields of each entry, in this order. */
#define READ_MASK_NOTEID 0x0001
#define READ_MASK_UNUSED 0x0004
#define READ_MASK_INDEXSIBLINGS 0x0008
#define READ_MASK_INDEXCHILDREN 0x0010
#define READ_MASK_INDEXDESCENDANTS 0x0020
#define READ_MASK_INDENTLEVELS 0x0080
#define READ_MASK_SCORE 0x0200
#define READ_MASK_INDEXUNREAD 0x0400
#define READ_MASK_INDEXPOSITION 0x4000
#define READ_MASK_SUMMARY 0x8000

/* Signal flags of VCXReadEntries. */
#define SIGNAL_MORE_TO_DO 0x0020

/* Find flags of PcCollectionFind. */
#define FIND_PARTIAL 0x0001           /* a text key matches the values it begins */
#define FIND_CASE_INSENSITIVE 0x0002
#define FIND_ACCENT_INSENSITIVE 0x0008
#define FIND_COMPARE_MASK 0x00C0
#define FIND_EQUAL 0x0000
#define FIND_LESS 0x0040              /* entries sorting before the keys */
#define FIND_GREATER 0x0080           /* entries sorting after the keys */
#define FIND_GREATER_OR_EQUAL 0x00C0  /* entries sorting with or after the keys */

/* Statuses the library tells apart by their numbers. */
#define ERR_COLL_NO_INDEX 779       /* The view has no index yet */
#define ERR_COLL_TOO_MANY_KEYS 816  /* More keys than the view has sorted columns */
#define ERR_COLL_NOT_FOUND ERR_NOT_FOUND /* no entry of that key (pcdb.h) */
#define ERR_COLL_NO_COUNT 1099      /* The match count cannot be given */
/* The engine's own. */
#define ERR_COLL_INVALID_HANDLE 0x07C0 /* Invalid collection handle */
#define ERR_COLL_NULL_ARGUMENT 0x07C1  /* Null pointer passed to a collection function */
#define ERR_COLL_NOT_VIEW 0x07C2       /* The note is not a view or folder */
#define ERR_COLL_BAD_DESIGN 0x07C3     /* The stored view design is damaged */
#define ERR_COLL_BAD_KEYS 0x07C5       /* The lookup keys are damaged */
#define ERR_COLL_TOO_MANY 0x07C6       /* Too many collections are open */
#define ERR_COLL_DATABASE 0x07C7       /* A folder and the documents it shows must be in one database */
#define ERR_COLL_BAD_INDEX 0x07C8      /* The stored index of the view is damaged */
#define ERR_COLL_SPECIAL_ROOM 0x07C9   /* The translated column value does not fit its buffer */

/* Opens the collection of a view or folder note of viewdb over the documents of entrydb (the same
 * database). unread is the user's unread table (or 0); the collection reads it at each read. */
PC_NODISCARD PCAPI STATUS PcCollectionOpen(DBHANDLE viewdb, DBHANDLE entrydb, NOTEID viewid, WORD flags, IDTABLEHANDLE unread,
                              HCOLLECTION* retcollection, NOTEHANDLE* retview, const void* reserved1,
                              const void* reserved2, IDTABLEHANDLE* retselected);
PCAPI STATUS PcCollectionClose(HCOLLECTION collection);
/* Brings the collection up to date with its database: what was saved, deleted, or moved into or
 * out of its folder since it was opened or last updated. Ends a full-text result. */
PC_NODISCARD PCAPI STATUS PcCollectionUpdate(HCOLLECTION collection);

/* Skips skipcount steps by skipnavigate from *position, then reads up to maxentries entries: the one
 * reached, each further one by returnnavigate. *position moves to the last entry visited. Entries
 * are packed one after another in a new block (*retbuffer, the caller's) with the fields of
 * returnmask; the block stays below 64 KB, and SIGNAL_MORE_TO_DO says entries were left. Any of the
 * return pointers may be null. */
PC_NODISCARD PCAPI STATUS VCXReadEntries(HCOLLECTION collection, COLLECTIONPOSITION* position, WORD skipnavigate, DWORD skipcount,
                            WORD returnnavigate, DWORD maxentries, DWORD returnmask, MEMHANDLE* retbuffer,
                            WORD* retlength, DWORD* retskipped, DWORD* retreturned, WORD* retsignal);

/* Finds the first entry whose sort values match the keys (an item table of typed values, names
 * empty): *retposition, and in *retcount (may be null) the number of consecutive matches among its
 * siblings; with a comparison other than FIND_EQUAL *retposition is the last of them. */
PC_NODISCARD PCAPI STATUS PcCollectionFind(HCOLLECTION collection, const void* keys, WORD flags, COLLECTIONPOSITION* retposition,
                              DWORD* retcount);

/* The hits of a full-text search run on a collection (PcFtSearchRun) become its entries until its
 * next update: positions are Level 0 with Ordinal[0] the hit number (NAVIGATE_..._HIT codes). */

/* Folder membership: the notes of the table join or leave the folder; seen by collections of the
 * folder at their next update. */
PC_NODISCARD PCAPI STATUS PcFolderAddDocs(DBHANDLE db, DWORD reserved1, NOTEID folderid, IDTABLEHANDLE table, DWORD reserved2);
PC_NODISCARD PCAPI STATUS PcFolderRemoveDocs(DBHANDLE db, DWORD reserved1, NOTEID folderid, IDTABLEHANDLE table,
                                DWORD reserved2);
PC_NODISCARD PCAPI STATUS PcFolderRemoveAll(DBHANDLE db, DWORD reserved1, NOTEID folderid, DWORD reserved2);
/* The documents of a folder (a new table, the caller's). */
PC_NODISCARD PCAPI STATUS PcFolderDocs(DBHANDLE db, NOTEID folderid, IDTABLEHANDLE* rettable);

/* Special values of a constant column: the text holds marks (0x7F and a letter) that stand for
 * something of the entry it is shown in; each is replaced by its text, the rest copied as it is:
 *   0x7F 'N'  the entry's number, its position's ordinals joined by '.' ("2.1.3")
 *   0x7F 'S', 'C', 'D'  its sibling, child and descendant counts
 *   0x7F 'U'  "1" when the entry is a document in the unread table, else "0"
 *   0x7F 'T', 'V'  the database title and the view name
 * A mark of any other letter, or 0x7F at the end, is copied unchanged. counts is the 14-byte record
 * {DWORD siblings, DWORD children, DWORD descendants, WORD unread}; unread may be 0; ids (an ID
 * table the caller made) is not read; dbtitle and viewname are NUL-terminated and may be null
 * (empty). The output is not terminated; its length goes to *retlength. */
PC_NODISCARD PCAPI STATUS PcSummaryTranslateSpecial(const char* text, WORD length, char* retbuffer, WORD buffersize, NOTEID noteid,
                                       const COLLECTIONPOSITION* position, const void* counts, IDTABLEHANDLE unread,
                                       IDTABLEHANDLE ids, const char* dbtitle, const char* viewname, WORD* retlength);

PC_EXTERN_C_END

#endif
