/*
 * pcidtab.h: ID tables: sets of 32-bit note ids, kept in ascending order. A table handle is a
 * memory handle (PcMemLock gives its memory): an IDTABLE header (stored structure ODS_IDTABLE)
 * followed by runs of 5 bytes each, a byte n and the run's first id (little-endian, unaligned); a
 * run holds n + 1 ids, first + k * Step. When the runs do not fit the block, the header has
 * IDTABLE_SCAN set and no runs follow: the ids are then read with PcIdTableScan.
 */
#ifndef PLATFORM_PCIDTAB_H
#define PLATFORM_PCIDTAB_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Host form of the header; stored packed, 16 bytes. */
typedef struct {
    DWORD Step;     /* the difference between consecutive ids of a run */
    WORD Magic;     /* IDTABLE_MAGIC */
    WORD Runs;      /* number of runs that follow */
    WORD Flags;     /* IDTABLE_SCAN */
    WORD Reserved;
    DWORD Count;    /* number of ids */
} IDTABLE;

#define ODS_IDTABLE 31
#define IDTABLE_MAGIC 0x4954
#define IDTABLE_SCAN 0x8000
#define IDTABLE_RUN_SIZE 5

#define ERR_IDTABLE_INVALID_HANDLE 0x0730 /* Invalid ID table */
#define ERR_IDTABLE_ID_SIZE 0x0731        /* ID tables hold 4-byte ids only */
#define ERR_IDTABLE_NULL_ARGUMENT 0x0732  /* Null pointer passed to an ID table function */

/* idsize must be 4. */
PC_NODISCARD PCAPI STATUS PcIdTableCreate(WORD idsize, IDTABLEHANDLE* rettable);
/* Frees the table (refused while its memory is locked). */
PCAPI STATUS PcIdTableDestroy(IDTABLEHANDLE table);
/* *retchanged (may be null): TRUE when the id was not there before (Insert) or was there (Delete). */
PC_NODISCARD PCAPI STATUS PcIdTableInsert(IDTABLEHANDLE table, NOTEID id, BOOL* retchanged);
PC_NODISCARD PCAPI STATUS PcIdTableDelete(IDTABLEHANDLE table, NOTEID id, BOOL* retchanged);
/* Set operations: table gets the union with, or loses the ids of, other; other is unchanged. */
PC_NODISCARD PCAPI STATUS PcIdTableInsertAll(IDTABLEHANDLE table, IDTABLEHANDLE other);
PC_NODISCARD PCAPI STATUS PcIdTableDeleteAll(IDTABLEHANDLE table, IDTABLEHANDLE other);
/* A new table with the ids both hold. */
PC_NODISCARD PCAPI STATUS PcIdTableIntersect(IDTABLEHANDLE a, IDTABLEHANDLE b, IDTABLEHANDLE* retresult);
PC_NODISCARD PCAPI STATUS PcIdTableClear(IDTABLEHANDLE table);
PC_NODISCARD PCAPI STATUS PcIdTableCopy(IDTABLEHANDLE table, IDTABLEHANDLE* retcopy);
/* Non-zero when the id is in the table. */
PCAPI BOOL PcIdTableContains(IDTABLEHANDLE table, NOTEID id);
/* The first id (first TRUE) or the one after the last given; FALSE when there is none. */
PCAPI BOOL PcIdTableScan(IDTABLEHANDLE table, BOOL first, NOTEID* retid);
/* The number of ids (0 for an unknown table). */
PCAPI DWORD IDEntries(IDTABLEHANDLE table);

PC_EXTERN_C_END

#endif
