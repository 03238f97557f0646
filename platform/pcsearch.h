/*
 * pcsearch.h: searches. PcDbSearch walks the notes of a database (or the database files of a
 * directory) and calls back for each one found, with its match record and, when asked, its
 * summary: the note's summary items (for a directory entry, "$Path" and "$Info"). It opens no note;
 * its rule: a callback's failure ends the walk and is what the search returns.
 */
#ifndef PLATFORM_PCSEARCH_H
#define PLATFORM_PCSEARCH_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Search flags. */
#define SEARCH_ALL 0x0001
#define SEARCH_SUMMARY 0x0002 /* hand the summary buffer to the callback */
#define SEARCH_FILETYPE 0x0004 /* a directory search: noteclass is a file class */

/* File classes of a directory search, and the flag for subdirectories. */
#define FILE_CLASS_ANY 2      /* databases and templates */
#define FILE_CLASS_DATABASE 4 /* databases (".vdx") */
#define FILE_CLASS_TEMPLATE 5 /* templates (".vtx") */
#define FILE_RECURSE 0x2000   /* the subdirectories too */

/* Match flags. */
#define SE_FMATCH 0x01 /* the formula selected the note */

/* What the callback learns of a note; the library reads it at these host offsets. */
typedef struct {
    TIMEDATE Reserved;      /* 0: the universal id's file part */
    TIMEDATE Modified;      /* 8 */
    NOTEID NoteID;          /* 16 */
    ORIGINATORID OriginatorID; /* 20 */
    WORD NoteClass;         /* 48 */
    BYTE SERetFlags;        /* 50 */
    BYTE Reserved2;
    WORD SummaryLength;     /* 52 */
} SEARCH_MATCH;

/* A non-zero result ends the search; PcDbSearch then returns it. */
typedef STATUS (*SEARCHPROC)(void* context, const SEARCH_MATCH* match, const void* summary);

/* Walks the live notes of the classes in noteclass changed after *since (null or an "any" stamp:
 * all), or with SEARCH_FILETYPE on a directory handle its database files. formula 0 selects every
 * note; a compiled formula (a block of PcFormulaCompile) selects the notes it evaluates as selected
 * on. *retuntil (may be null) is written whatever the outcome, as by PcDbChangedNoteTable. */
PC_NODISCARD PCAPI STATUS PcDbSearch(DBHANDLE db, MEMHANDLE formula, const char* reserved, WORD flags, WORD noteclass,
                        const TIMEDATE* since, SEARCHPROC callback, void* context, TIMEDATE* retuntil);

/* Summary buffers: WORD total length, WORD count, then per item WORD name length, WORD value
 * length, the name and the value (type word first). */
/* TRUE when the summary has the item; its value (after the type word), length and type. */
PCAPI BOOL PcSummaryFind(const void* summary, const char* name, const void** retvalue, WORD* retlength,
                         WORD* rettype);
/* TRUE when found: the text (a list's first entry) NUL-terminated and cut to size - 1 bytes. */
PCAPI BOOL PcSummaryGetText(const void* summary, const char* name, char* buf, WORD size);

PC_EXTERN_C_END

#endif
