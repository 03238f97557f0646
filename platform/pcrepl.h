/*
 * pcrepl.h: replication between replicas (databases that share a replica id): each note goes the
 * way of its newer version (the higher sequence, then the later sequence time), deletions as stubs.
 * It merges no item; its rule: a note travels whole, by universal id.
 */
#ifndef PLATFORM_PCREPL_H
#define PLATFORM_PCREPL_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Replication options. */
#define REPL_OPTION_RCV_NOTES 0x0001  /* from the server into the local replicas */
#define REPL_OPTION_SEND_NOTES 0x0002 /* from the local replicas to the server */
#define REPL_OPTION_ALL_DBS 0x0004
#define REPL_OPTION_CLOSE_SESS 0x0040
#define REPL_OPTION_ALL_NTFS 0x0400
#define REPL_OPTION_PRI_MED 0x4000
#define REPL_OPTION_PRI_HI 0x8000

#pragma pack(push, 2)
/* One direction's counts (32 bytes). */
typedef struct {
    DWORD TotalFiles;     /* replicas looked at */
    DWORD FilesCompleted; /* replicas brought up to date */
    DWORD NotesAdded;
    DWORD NotesDeleted;
    DWORD NotesUpdated;
    DWORD Successful;     /* notes copied without error */
    DWORD Failed;         /* notes that could not be copied */
    DWORD NumberErrors;
} REPLFILESTATS;

/* The statistics of one PcReplicate call (78 bytes). */
typedef struct {
    REPLFILESTATS Pull;
    REPLFILESTATS Push;
    DWORD StubsInitialized;
    DWORD TotalUnreadExchanges;
    DWORD NumberErrors;
    WORD Reserved;
} REPLSERVSTATS;
#pragma pack(pop)

/* Replicates the local databases named in files (filecount paths, each followed by a NUL; all
 * local databases when filecount is 0) with their replicas in the server's data directory (or
 * another local directory named by an absolute path as server). stats may be null. */
PC_NODISCARD PCAPI STATUS PcReplicate(const char* port, const char* server, WORD options, WORD filecount, const char* files,
                         void* reserved, REPLSERVSTATS* stats);
/* The path (MAXPATH bytes, as PcDbOpen takes it) of the database in the directory, or below it,
 * whose replica id is *replicaid; ERR_DB_NOT_FOUND when there is none. */
PC_NODISCARD PCAPI STATUS PcDbFindByReplicaId(DBHANDLE directory, const TIMEDATE* replicaid, char* retpath, WORD size);

/* Two open databases directly: the newer version of each note wins, in both directions. */
PC_NODISCARD PCAPI STATUS PcReplicateDatabases(DBHANDLE first, DBHANDLE second, WORD options, REPLSERVSTATS* stats);

#define ERR_REPL_NOT_REPLICAS 0x0760 /* The databases are not replicas of each other */
#define ERR_REPL_DISABLED 0x0761     /* Replication is disabled for the database */

PC_EXTERN_C_END

#endif
