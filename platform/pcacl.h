/*
 * pcacl.h: access control lists. A list is a memory handle (freed with PcMemFree) of entries, each
 * a name, an access level 0-6, privileges (role bits) and flags; PcAclStore puts it in a database.
 */
#ifndef PLATFORM_PCACL_H
#define PLATFORM_PCACL_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Access levels. */
#define ACL_LEVEL_NOACCESS 0
#define ACL_LEVEL_DEPOSITOR 1
#define ACL_LEVEL_READER 2
#define ACL_LEVEL_AUTHOR 3
#define ACL_LEVEL_EDITOR 4
#define ACL_LEVEL_DESIGNER 5
#define ACL_LEVEL_MANAGER 6
#define ACL_LEVEL_HIGHEST 6

/* The list format PcAclCreate makes. */
#define ACL_FORMAT 5
/* PcAclStore: the stored list is replaced as a whole. */
#define ACL_STORE_REPLACE 1
#define ACL_NAME_MAX 255

/* The list of a new database that takes none over (PcDbCreateCopy with DBCOPY_NO_ACL; the class
 * library stores the same into a database it creates): the servers of the local domain manage it,
 * servers of other domains get no access. Both entries carry the server flags and no roles. */
#define ACL_NAME_LOCAL_SERVERS "LocalDomainServers"
#define ACL_NAME_OTHER_SERVERS "OtherDomainServers"
#define ACL_FLAGS_SERVER 0x0042

/* Role bits of an entry. */
typedef struct {
    BYTE BitMask[10];
} ACL_PRIVILEGES;

/* A new empty list; format is ACL_FORMAT, the other arguments 0. */
PCAPI STATUS PcAclCreate(WORD flags, WORD reserved1, DWORD reserved2, WORD format, MEMHANDLE* rethandle);
/* Appends an entry (names compare without case: a name already there is ERR_ACL_EXISTS); privileges
 * may be null (none). */
PCAPI STATUS PcAclEntryAdd(MEMHANDLE acl, const char* name, WORD level, const ACL_PRIVILEGES* privileges,
                           WORD flags);
PCAPI STATUS PcAclEntryCount(MEMHANDLE acl, WORD* retcount);
/* Entry index (0-based) into name (size bytes, NUL included); any output may be null. */
PCAPI STATUS PcAclEntryGet(MEMHANDLE acl, WORD index, char* name, WORD size, WORD* retlevel,
                           ACL_PRIVILEGES* retprivileges, WORD* retflags);
/* Stores the list into the database (flags ACL_STORE_REPLACE), in one transaction. */
PCAPI STATUS PcAclStore(DBHANDLE db, MEMHANDLE acl, DWORD reserved, WORD flags);
/* The database's stored list as a new memory handle (empty when none was stored). */
PCAPI STATUS PcAclRead(DBHANDLE db, DWORD reserved, MEMHANDLE* rethandle);

#define ERR_ACL_ARGUMENT 0x0790 /* Invalid access control list argument */
#define ERR_ACL_CORRUPT 0x0791  /* The access control list is damaged */
#define ERR_ACL_EXISTS 0x0792   /* The access control list already has an entry of that name */
#define ERR_ACL_NOT_FOUND 0x0793 /* No such access control list entry */

PC_EXTERN_C_END

#endif
