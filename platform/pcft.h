/*
 * pcft.h: the full-text index of a database and searches over it. The index holds the words of
 * the text items of every document; PcFtIndexUpdate builds it and brings it up to date, and
 * PcFtSearchRun answers a query with a result block of note ids and relevance scores. It reads no
 * note for the caller; its rule: the result block is the caller's to free.
 */
#ifndef PLATFORM_PCFT_H
#define PLATFORM_PCFT_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

typedef WORD FTSEARCHHANDLE;

/* Index options. */
#define FT_INDEX_REINDEX 0x0002        /* build the index again from scratch */
#define FT_INDEX_CASE_SENSITIVE 0x0008 /* not available: refused with ERR_FT_CASE_SENSITIVE */
#define FT_INDEX_AUTOOPTIONS 0x0100    /* an existing index keeps its own options and stop words */
#define FT_INDEX_STEM 0x0200           /* index word stems (English), so that searches match word forms */

/* Search flags. */
#define FT_SEARCH_RESTRICT 0x0004      /* only the notes of the restriction table (none when it is 0) */
#define FT_SEARCH_SORT_RELEVANCE 0x0008 /* best score first */
#define FT_SEARCH_SORT_DATE 0x0020     /* by the note's modification time, newest first */
#define FT_SEARCH_SORT_ASCENDING 0x0040 /* with FT_SEARCH_SORT_DATE: oldest first */
#define FT_SEARCH_TOP_SCORES 0x0080    /* with a maximum: keep the best-scored documents */
#define FT_SEARCH_STEM_WORDS 0x0200    /* match word stems (where the index holds stems) */
#define FT_SEARCH_THESAURUS 0x0400     /* accepted; there is no thesaurus */

/* Result block (a memory block): DWORD count n, BYTE flags, 3 unused bytes, n DWORD note ids in
 * result order, then (with FT_RESULT_SCORES) n score bytes 0-100, 100 for the best match. It holds
 * every hit the maximum lets through, so it may be larger than MEM_MAXSIZE: read it through its
 * count. */
#define FT_RESULT_SCORES 0x01

/* Counters of an index update; stored form 16 bytes. */
typedef struct {
    DWORD DocsAdded;
    DWORD DocsUpdated;
    DWORD DocsDeleted;
    DWORD BytesIndexed;
} FT_INDEX_STATS;

/* Error numbers. */
#define ERR_FT_NOT_INDEXED 3842          /* The database has no full-text index */
#define ERR_FT_NOT_FOUND 3874            /* No documents were found */
#define ERR_FT_QUERY 0x0770              /* The full-text query is malformed */
#define ERR_FT_CASE_SENSITIVE 0x0771     /* A case-sensitive full-text index is not available */
#define ERR_FT_STOPWORD_FILE 0x0772      /* The stop-word file cannot be read */
#define ERR_FT_INVALID_HANDLE 0x0773     /* Invalid full-text search handle */
#define ERR_FT_ARGUMENT 0x0774           /* Missing or invalid argument to a full-text call */
#define ERR_FT_WILDCARD_TOO_BROAD 0x0775 /* A wildcard of the query matches too many words */

/* Builds the index (or, when there is one, brings it up to date from the notes changed since its
 * last update, deletions removed). stopwords names a file of words (separated by white space)
 * left out of the index, relative to the data directory unless absolute; null for none. Without
 * FT_INDEX_AUTOOPTIONS the options and stop words given become the index's, and a change
 * rebuilds it. *retstats (may be null) counts the documents added, updated and deleted and the
 * bytes of text indexed. */
PC_NODISCARD PCAPI STATUS PcFtIndexUpdate(DBHANDLE db, WORD options, const char* stopwords, FT_INDEX_STATS* retstats);
/* Removes the index. */
PC_NODISCARD PCAPI STATUS PcFtIndexDelete(DBHANDLE db);
/* When the index was last updated; ERR_FT_NOT_INDEXED when there is none. */
PC_NODISCARD PCAPI STATUS PcFtIndexTime(DBHANDLE db, TIMEDATE* rettime);

PC_NODISCARD PCAPI STATUS PcFtSearchOpen(FTSEARCHHANDLE* retsearch);
PCAPI STATUS PcFtSearchClose(FTSEARCHHANDLE search);

/* Runs a query: words, "quoted phrases", AND OR NOT (also & | !), parentheses, wildcards * and ?
 * inside a word, and FIELD name CONTAINS term. Terms side by side must all match. maxdocs (0: no
 * limit) caps the result after sorting; nothing else does. *rethits (may be null) is the number of documents that
 * matched before the cap. *retresult is the result block, which the caller frees; ERR_FT_NOT_FOUND
 * (and no block) when nothing matched. With a collection (pccoll.h) only the documents it shows are
 * searched, the hits become its entries, *rethits counts the hits kept and *retresult is an ID table
 * of them. */
PC_NODISCARD PCAPI STATUS PcFtSearchRun(DBHANDLE db, FTSEARCHHANDLE* search, HCOLLECTION collection, const char* query,
                           DWORD flags, WORD maxdocs, IDTABLEHANDLE restriction, DWORD* rethits,
                           const void* reserved, MEMHANDLE* retresult);

PC_EXTERN_C_END

#endif
