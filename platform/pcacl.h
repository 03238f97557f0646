/*
 * pcacl.h: access control lists. A list is a memory handle (freed with PcMemFree) of entries, each
 * a name, an access level 0-6, privileges (role bits) and flags; PcAclStore puts it in a database.
 * It says nothing of how a database grants access; its rule: a list read from a database is the
 * caller's copy, and nothing changes in the database until PcAclStore.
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

/* Role bits of an entry: slot i is bit (1 << i % 8) of byte i / 8. */
typedef struct {
    BYTE BitMask[10];
} ACL_PRIVILEGES;

/* The role slots of a list; a slot's name is kept bracketed ("[name]"), an empty one is free. */
#define ACL_ROLE_SLOTS 80

/* The list flags: uniform access enforces the list on a local database too. */
#define ACL_UNIFORM_ACCESS 0x00000001

/* The entry's access flags. Two forbid rather than allow. */
#define ACL_FLAG_NOCREATE_DOCUMENTS 0x0001
#define ACL_FLAG_SERVER 0x0002
#define ACL_FLAG_NODELETE_DOCUMENTS 0x0004
#define ACL_FLAG_CREATE_PRIVATE_AGENTS 0x0008
#define ACL_FLAG_CREATE_PRIVATE_FOLDERS 0x0010
#define ACL_FLAG_PERSON 0x0020
#define ACL_FLAG_GROUP 0x0040
#define ACL_FLAG_CREATE_SHARED_FOLDERS 0x0080
#define ACL_FLAG_CREATE_SCRIPT 0x0100
#define ACL_FLAG_READ_PUBLIC 0x0200
#define ACL_FLAG_WRITE_PUBLIC 0x0400
#define ACL_FLAG_ADMIN_SERVER 0x8000

/* PcAclEntryUpdate: what the call changes. */
#define ACL_UPDATE_NAME 0x0001
#define ACL_UPDATE_LEVEL 0x0002
#define ACL_UPDATE_PRIVILEGES 0x0004
#define ACL_UPDATE_FLAGS 0x0008

/* The string number (PcStringLoad) of the default entry's name; the entry is addressed by a null
 * name in PcAclEntryUpdate. */
#define STR_ACL_DEFAULT_NAME 1093

/* Called once per entry by PcAclEntryEnum; a change the callback makes to *privileges is the
 * entry's changed privileges in the list. */
typedef void (*ACLENTRYENUMFUNC)(void* context, const char* name, WORD level, ACL_PRIVILEGES* privileges,
                                 WORD flags);

/* A new empty list; format is ACL_FORMAT, the other arguments 0. */
PC_NODISCARD PCAPI STATUS PcAclCreate(WORD flags, WORD reserved1, DWORD reserved2, WORD format, MEMHANDLE* rethandle);
/* Appends an entry (names compare without case: a name already there is ERR_ACL_EXISTS); privileges
 * may be null (none). */
PC_NODISCARD PCAPI STATUS PcAclEntryAdd(MEMHANDLE acl, const char* name, WORD level, const ACL_PRIVILEGES* privileges,
                           WORD flags);
PC_NODISCARD PCAPI STATUS PcAclEntryCount(MEMHANDLE acl, WORD* retcount);
/* Entry index (0-based) into name (size bytes, NUL included); any output may be null. */
PC_NODISCARD PCAPI STATUS PcAclEntryGet(MEMHANDLE acl, WORD index, char* name, WORD size, WORD* retlevel,
                           ACL_PRIVILEGES* retprivileges, WORD* retflags);
/* Removes the entry of that name (ERR_ACL_NO_ENTRY when there is none). */
PC_NODISCARD PCAPI STATUS PcAclEntryDelete(MEMHANDLE acl, const char* name);
/* Changes the entry of that name, or the default entry for a null name (made when the list has
 * none): what updateflags names of its new name, level, privileges and flags. ERR_ACL_NO_ENTRY
 * for an unknown name, ERR_ACL_EXISTS for a new name another entry has. */
PC_NODISCARD PCAPI STATUS PcAclEntryUpdate(MEMHANDLE acl, const char* name, WORD updateflags, const char* newname, WORD level,
                              const ACL_PRIVILEGES* privileges, WORD flags);
/* Calls back once per entry, the default entry included, in list order. */
PC_NODISCARD PCAPI STATUS PcAclEntryEnum(MEMHANDLE acl, ACLENTRYENUMFUNC callback, void* context);
PC_NODISCARD PCAPI STATUS PcAclFlagsGet(MEMHANDLE acl, DWORD* retflags);
PC_NODISCARD PCAPI STATUS PcAclFlagsSet(MEMHANDLE acl, DWORD flags);
/* The administration server's name into a buffer of ACL_NAME_MAX + 1 bytes (empty: none). */
PC_NODISCARD PCAPI STATUS PcAclAdminServerGet(MEMHANDLE acl, char* retname);
/* An empty name clears it. */
PC_NODISCARD PCAPI STATUS PcAclAdminServerSet(MEMHANDLE acl, const char* name);
/* A role slot's name into a buffer of ACL_NAME_MAX + 1 bytes; ERR_ACL_NO_ENTRY past the last slot. */
PC_NODISCARD PCAPI STATUS PcAclRoleNameGet(MEMHANDLE acl, WORD slot, char* retname);
/* Names a slot: a plain name is kept bracketed, an empty one frees the slot. */
PC_NODISCARD PCAPI STATUS PcAclRoleNameSet(MEMHANDLE acl, WORD slot, const char* name);
/* Stores the list into the database (flags ACL_STORE_REPLACE), in one transaction. */
PC_NODISCARD PCAPI STATUS PcAclStore(DBHANDLE db, MEMHANDLE acl, DWORD reserved, WORD flags);
/* The database's stored list as a new memory handle (empty when none was stored). */
PC_NODISCARD PCAPI STATUS PcAclRead(DBHANDLE db, DWORD reserved, MEMHANDLE* rethandle);

#define ERR_ACL_ARGUMENT 0x0790 /* Invalid access control list argument */
#define ERR_ACL_CORRUPT 0x0791  /* The access control list is damaged */
#define ERR_ACL_EXISTS 0x0792   /* The access control list already has an entry of that name */
#define ERR_ACL_NOT_FOUND 0x0793 /* No such access control list entry */
/* An entry or role slot that is not there, by name or slot (the number callers compare with). */
#define ERR_ACL_NO_ENTRY 1060

/* Refusals of the list's enforcement (a database reached through a server, or a local one whose
 * list has uniform access): nothing of the refused call is written. */
#define ERR_ACL_NO_ACCESS 0x0D00       /* You are not authorized to access the database */
#define ERR_ACL_CANNOT_READ 0x0D01     /* You are not authorized to read documents of this database */
#define ERR_ACL_CANNOT_CREATE 0x0D02   /* You are not authorized to create documents in this database */
#define ERR_ACL_CANNOT_CHANGE 0x0D03   /* You are not authorized to change this document */
#define ERR_ACL_CANNOT_DELETE 0x0D04   /* You are not authorized to delete this document */
#define ERR_ACL_CANNOT_DESIGN 0x0D05   /* You are not authorized to change the design of this database */
#define ERR_ACL_CANNOT_MANAGE 0x0D06   /* You are not authorized to change the access control list */
#define ERR_ACL_CANNOT_AGENT 0x0D07    /* You are not authorized to create personal agents in this database */
#define ERR_ACL_CANNOT_FOLDER 0x0D08   /* You are not authorized to create personal folders or views here */
#define ERR_ACL_CANNOT_SHARED 0x0D09   /* You are not authorized to create shared folders or views here */
#define ERR_ACL_CANNOT_SCRIPT 0x0D0A   /* You are not authorized to create script code in this database */
#define ERR_ACL_CANNOT_ADMINISTER 0x0D0B /* You are not authorized to delete, compact or change the settings of this database */

PC_EXTERN_C_END

#endif
