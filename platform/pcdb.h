/*
 * pcdb.h: databases. A database is one file under the data directory (or on a server's data
 * directory): ".vdx", templates ".vtx". A directory path opens the directory itself, which answers
 * version questions and lists its databases. These calls open, create, copy, delete, compact and
 * describe databases, and keep their special notes and storage objects; notes are pcnote.h's. Its
 * rule: every call gives a STATUS, and a damaged or foreign file is a status, never a crash.
 */
#ifndef PLATFORM_PCDB_H
#define PLATFORM_PCDB_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* The platform version of this engine, given by PcDbGetVersion for directories (release 4.5). */
#define PLATFORM_VERSION 450

/* Opens a network path (PcNetPathBuild). The file part is resolved inside the data directory (or
 * the server's) unless it is absolute; a relative path that climbs out ("..") is refused. */
PC_NODISCARD PCAPI STATUS PcDbOpen(const char* path, DBHANDLE* rethandle);
PCAPI STATUS PcDbClose(DBHANDLE handle);
/* The platform version that made the database (or that serves the directory). */
PC_NODISCARD PCAPI STATUS PcDbGetVersion(DBHANDLE handle, WORD* retversion);

/* Error numbers of the database calls. */
#define ERR_DB_NOT_FOUND 259      /* the file or directory does not exist */
#define ERR_DB_OUTSIDE 261        /* the path leads out of the data directory */
#define ERR_DB_BAD_HANDLE 262     /* invalid database handle */
#define ERR_DB_BAD_PATH 263       /* invalid or too long database path */
#define ERR_DB_TOO_MANY_OPEN 264  /* too many databases open */
#define ERR_DB_NOT_DATABASE 265   /* the file is not a database */
#define ERR_DB_NULL_ARGUMENT 266  /* a required argument is missing */

/* Error numbers the class library tests for. */
#define ERR_EXISTS 260              /* The file already exists */
#define ERR_ITEM_NOT_FOUND 546      /* Item not found (also the end of an item walk) */
#define ERR_NOTE_DELETED 549        /* The note has been deleted */
#define ERR_NOT_SUMMARY 561         /* The item cannot be kept in the summary */
#define ERR_NO_MODIFIED_NOTES 572   /* No notes of that kind were found */
#define ERR_SPECIAL_ID 578          /* The database has no such special note */
#define ERR_NOTE_NOT_FOUND 582      /* The note cannot be opened */
#define ERR_NOT_FOUND 1028          /* Nothing of that name or key was found */
#define ERR_DESIGN_NOT_FOUND ERR_NOT_FOUND /* no design element of that name */
/* Error numbers the class library gives itself for maintenance it refuses. */
#define ERR_COMPACT_REMOTE 544      /* A database on a server cannot be compacted from here */
#define ERR_COMPACT_IN_USE 553      /* The database is in use and cannot be compacted */

/* The storage layer's own error numbers. */
#define ERR_DB_STORAGE 0x0700        /* The database storage reported an unexpected error */
#define ERR_DB_DAMAGED 0x0701        /* The database file is damaged */
#define ERR_DB_BUSY 0x0702           /* The database is locked by another process */
#define ERR_DB_FULL 0x0703           /* The disk is full */
#define ERR_DB_NO_MEMORY 0x0704      /* Insufficient memory for the database */
#define ERR_DB_READ_ONLY 0x0705      /* The database file cannot be written */
#define ERR_DB_CANNOT_OPEN 0x0706    /* The database file cannot be opened */
#define ERR_DB_IO 0x0707             /* The database file cannot be read or written */
#define ERR_DB_TOO_BIG 0x0708        /* The value is too large for the database */
#define ERR_DB_NEWER_VERSION 0x0709  /* The database was made by a newer version of the engine */
#define ERR_DB_IS_DIRECTORY 0x070A   /* The handle names a directory, not a database */
#define ERR_DB_INFO_TOO_LONG 0x070B  /* The database information does not fit in 127 bytes */
#define ERR_DB_INFO_FIELD 0x070C     /* No such field of the database information */
#define ERR_DB_IN_USE 0x070D         /* The database is open and cannot be deleted */
#define ERR_DB_REPLACE_NOT_DATABASE 0x07A4 /* The file to be replaced is not a database of the engine */
#define ERR_DB_NAME_CONTROL 0x07A5 /* The database name holds a control character */
#define ERR_OBJECT_NOT_FOUND 0x070E  /* No such object in the database */
#define ERR_OBJECT_RANGE 0x070F      /* The range lies beyond the end of the object */
#define ERR_OBJECT_TOO_LARGE 0x0710  /* The range is larger than a memory block */

/* Open options of PcDbOpenWithOptions: the low 16 bits of the library's open flags (its mask
 * 0x03BF), passed on unchanged. Every bit is accepted and none changes what the handle does here:
 * each call reads one consistent state of the file and PcDbCreateCopy reads its source in one
 * transaction, so a scan needs no lock of its own (DBOPEN_WITH_SCAN_LOCK, which the library's copy
 * asks for on its source); the expanded path that the library reads back for its flag 0x0080 is
 * given by PcDbGetPath for every handle. */
#define DBOPEN_WITH_SCAN_LOCK 0x0001

/* PcDbGetMode: what a handle names. */
#define DB_MODE_DATABASE 1
#define DB_MODE_DIRECTORY 2

/* PcDbGetType: the kind of database file. */
#define DB_TYPE_DATABASE 1
#define DB_TYPE_TEMPLATE 2

/* PcDbCreate flag word: which of the further settings apply. */
#define DBCREATE_ENCRYPT 0x0001
#define DBCREATE_MAXSIZE 0x0004

/* PcDbCreateCopy options. */
#define DBCOPY_REPLICA 0x0001
#define DBCOPY_NO_ACL 0x0010 /* the copy gets the list of a new database, not the source's */

/* The database information string: at most 127 bytes and a NUL; four fields. */
#define DB_INFO_SIZE 128
#define INFOPARSE_TITLE 0
#define INFOPARSE_CATEGORIES 1
#define INFOPARSE_CLASS 2        /* the template name (empty: not a template) */
#define INFOPARSE_DESIGN_CLASS 3 /* the template the design is inherited from */

/* The replication record (20 bytes). */
typedef struct {
    TIMEDATE ID;         /* replica id: replicas of one database share it */
    WORD Flags;          /* REPLFLG_* */
    WORD CutoffInterval; /* days after which old documents are removed */
    TIMEDATE Cutoff;     /* kept as written */
} DBREPLICAINFO;

#define REPLFLG_DISABLE 0x0004
#define REPLFLG_HIDDEN_DESIGN 0x0020
#define REPLFLG_NOT_IN_CATALOG 0x0040
#define REPLFLG_CUTOFF_DELETE 0x0080
#define REPLFLG_NEVER_REPLICATE 0x0100
#define REPLFLG_ABSTRACT 0x0200
#define REPLFLG_NOT_IN_OPEN_DIALOG 0x0400
#define REPLFLG_NO_BACKGROUND_AGENTS 0x0800
#define REPLFLG_NO_SEND_DELETIONS 0x1000
#define REPLFLG_PRIORITY_MASK 0xC000
#define REPLFLG_PRIORITY_HIGH 0x4000
#define REPLFLG_PRIORITY_LOW 0xC000

/* Special notes (PcDbSpecialNoteId classes) and the id that names the icon note. */
#define SPECIAL_ID_NOTE 0x8000
#define NOTE_ID_ICON 0xFFFF0010u

/* PcDbOpen with open options (DBOPEN_*); the reserved arguments are 0. */
PC_NODISCARD PCAPI STATUS PcDbOpenWithOptions(const char* path, WORD options, WORD reserved1, const void* reserved2,
                                 DBHANDLE* rethandle, const void* reserved3, void* reserved4);
/* Makes a new empty database file. dbclass is 0; with overwrite an existing file is replaced,
 * otherwise it gives ERR_EXISTS. flags tells which of encryption and maxsize apply (accepted and
 * kept; the file is not encrypted and not limited). */
PC_NODISCARD PCAPI STATUS PcDbCreate(const char* path, WORD dbclass, BOOL overwrite, WORD flags, BYTE encryption, DWORD maxsize);
/* Deletes a database file that is not open in this process. */
PC_NODISCARD PCAPI STATUS PcDbDelete(const char* path);
/* Copies the database information, the access control list and the notes of the classes in
 * classmask (private design notes only when the mask has NOTE_CLASS_PRIVATE) into a new file, and
 * returns it open. With DBCOPY_REPLICA the copy keeps the replica id, otherwise it gets one of its
 * own; with DBCOPY_NO_ACL it gets the list of a new database (pcacl.h). ERR_EXISTS when the new
 * path exists. */
PC_NODISCARD PCAPI STATUS PcDbCreateCopy(const char* srcpath, const char* dstpath, WORD classmask, WORD maxsizemb,
                            DWORD options, DBHANDLE* rethandle);
/* Rebuilds the file without its free space. retsizes[0] the size before, retsizes[1] after. */
PC_NODISCARD PCAPI STATUS PcDbCompact(const char* path, DWORD options, DWORD* retsizes);

/* PcDbCheck: what was found damaged, given to the callback with its id. */
#define DBCHECK_NOTE 1   /* a note whose header or stored items fail their checks (or cannot be read) */
#define DBCHECK_OBJECT 2 /* a storage object whose bytes fail their checks (or cannot be read) */
#define DBCHECK_FILE 3   /* the file's own structure (pages, indexes); id 0, detail says what */
typedef STATUS (*DBCHECKPROC)(void* context, WORD kind, DWORD id, const char* detail);
/* Checks a whole database: every stored item of every note and every storage object against
 * their checksums, and the file's structure. The callback (may be null) is called once for each
 * damaged note and object, and for each problem of the structure; a status it returns stops the
 * check and is returned. The result is NOERROR when nothing is damaged and ERR_DB_DAMAGED when
 * something is; *retcount (may be null) is the number of calls. */
PC_NODISCARD PCAPI STATUS PcDbCheck(DBHANDLE handle, DBCHECKPROC callback, void* context, DWORD* retcount);

/* The path as given back to callers (relative to the data directory when inside it, else
 * absolute) and the expanded network path, each into 256 bytes; either may be null. */
PC_NODISCARD PCAPI STATUS PcDbGetPath(DBHANDLE handle, char* retcanonical, char* retexpanded);
PC_NODISCARD PCAPI STATUS PcDbGetMode(DBHANDLE handle, WORD* retmode);
PC_NODISCARD PCAPI STATUS PcDbGetType(DBHANDLE handle, WORD* rettype);

PC_NODISCARD PCAPI STATUS PcDbInfoGet(DBHANDLE handle, char* retinfo);
PC_NODISCARD PCAPI STATUS PcDbInfoSet(DBHANDLE handle, const char* info);
/* Field `which` of an information string into buf (at most size - 1 bytes and a NUL). */
PC_NODISCARD PCAPI STATUS PcDbInfoField(const char* info, WORD which, char* buf, WORD size);
/* Replaces field `which` in a 128-byte information buffer; ERR_DB_INFO_TOO_LONG when the result
 * would not fit, the buffer then unchanged. */
PC_NODISCARD PCAPI STATUS PcDbInfoFieldSet(char* info, WORD which, const char* text);

PC_NODISCARD PCAPI STATUS PcDbReplInfoGet(DBHANDLE handle, DBREPLICAINFO* retinfo);
PC_NODISCARD PCAPI STATUS PcDbReplInfoSet(DBHANDLE handle, const DBREPLICAINFO* info);
/* The database id: the time the file was made. Always fills the id (zeros on failure). */
PC_NODISCARD PCAPI STATUS PcDbGetId(DBHANDLE handle, TIMEDATE* retid);
PC_NODISCARD PCAPI STATUS PcDbModifiedTimes(DBHANDLE handle, TIMEDATE* retdata, TIMEDATE* retdesign);
/* Bytes in use and free bytes of the file. */
PC_NODISCARD PCAPI STATUS PcDbSize(DBHANDLE handle, DWORD* retused, DWORD* retfree);
PC_NODISCARD PCAPI STATUS PcDbSpecialNoteId(DBHANDLE handle, WORD specialclass, NOTEID* retid);
/* A new originator id (a universal id unique everywhere, sequence 0). */
PC_NODISCARD PCAPI STATUS PcDbNewOid(DBHANDLE handle, ORIGINATORID* retoid);

/* Storage objects: byte arrays of a fixed size kept in the database (attachments and the like).
 * Class comparisons use the low 14 bits; class 0xFFFF matches any. */
PC_NODISCARD PCAPI STATUS PcDbObjectAlloc(DBHANDLE handle, DWORD size, WORD objclass, WORD privileges, DWORD* retid);
PC_NODISCARD PCAPI STATUS PcDbObjectFree(DBHANDLE handle, DWORD id);
/* A new memory block holding exactly `length` bytes from `offset`; a range beyond the object fails. */
PC_NODISCARD PCAPI STATUS PcDbObjectRead(DBHANDLE handle, DWORD id, DWORD offset, DWORD length, MEMHANDLE* retblock);
/* Writes `length` bytes of the block (which stays the caller's) at `offset`. */
PC_NODISCARD PCAPI STATUS PcDbObjectWrite(DBHANDLE handle, DWORD id, MEMHANDLE block, DWORD offset, DWORD length);
PC_NODISCARD PCAPI STATUS PcDbObjectSize(DBHANDLE handle, DWORD id, WORD objclass, DWORD* retsize, WORD* retclass,
                            WORD* retprivileges);

/* The ids of the notes of the classes in mask (private design notes only when the mask has
 * NOTE_CLASS_PRIVATE) changed in this file after `since` (an "any" stamp: all notes), deletion
 * stubs with NOTEID_DELETED set. *retuntil (always written, even for ERR_NO_MODIFIED_NOTES) is
 * the stamp of the latest change covered: passed back as since, it misses nothing. With no match
 * the result is ERR_NO_MODIFIED_NOTES and no table. */
PC_NODISCARD PCAPI STATUS PcDbChangedNoteTable(DBHANDLE handle, WORD mask, TIMEDATE since, TIMEDATE* retuntil,
                                  IDTABLEHANDLE* rettable);

/* Unread tables, per user (a canonical name). Get gives a copy of the stored table (0 when there
 * is none and create is FALSE; with create a new table holds every document). Set stores the
 * table; with a previous table only the difference between the two is applied to what is stored,
 * so that changes made meanwhile elsewhere survive. Update adds the documents that came into the
 * file since the table was read and drops the ids of deleted notes. */
PC_NODISCARD PCAPI STATUS PcUnreadTableGet(DBHANDLE handle, const char* user, WORD userlength, BOOL create,
                              IDTABLEHANDLE* rettable);
PC_NODISCARD PCAPI STATUS PcUnreadTableSet(DBHANDLE handle, const char* user, WORD userlength, BOOL write,
                              IDTABLEHANDLE previous, IDTABLEHANDLE unread);
PC_NODISCARD PCAPI STATUS PcUnreadTableUpdate(DBHANDLE handle, IDTABLEHANDLE table);

PC_EXTERN_C_END

#endif
