/*
 * acl.cpp: access control lists. In memory a list is a block of packed little-endian entries
 * (WORD count, then per entry WORD name length, WORD level, WORD flags, 10 privilege bytes, the
 * name); in a database file it is the rows of the acl table, replaced as a whole by a store.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "database.h"
#include "pcacl.h"
#include "pcmem.h"
#include "settings.h"

namespace ipellum {

namespace {

struct AclEntry {
    std::string name;
    WORD level = 0;
    WORD flags = 0;
    ACL_PRIVILEGES privileges{};
};

constexpr size_t kEntryFixed = 6 + sizeof(ACL_PRIVILEGES);

WORD Word(const BYTE* p) { return (WORD)(p[0] | (p[1] << 8)); }
void PutWord(BYTE* p, WORD v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}

/* Reads the list's entries within the block's size; ERR_ACL_CORRUPT when they reach past it. */
STATUS ReadList(MEMHANDLE acl, std::vector<AclEntry>& entries)
{
    DWORD size = PcMemSize(acl);
    if (size < 2)
        return ERR_ACL_ARGUMENT;
    const BYTE* base = (const BYTE*)PcMemLock(acl);
    if (!base)
        return ERR_ACL_ARGUMENT;
    WORD count = Word(base);
    size_t at = 2;
    STATUS status = NOERROR;
    for (WORD i = 0; i < count; ++i) {
        if (at + kEntryFixed > size || at + kEntryFixed + Word(base + at) > size) {
            status = ERR_ACL_CORRUPT;
            break;
        }
        AclEntry e;
        WORD length = Word(base + at);
        e.level = Word(base + at + 2);
        e.flags = Word(base + at + 4);
        std::memcpy(e.privileges.BitMask, base + at + 6, sizeof e.privileges.BitMask);
        e.name.assign((const char*)base + at + kEntryFixed, length);
        entries.push_back(std::move(e));
        at += kEntryFixed + length;
    }
    PcMemUnlock(acl);
    return status;
}

/* Rewrites the block to hold the entries. */
STATUS WriteList(MEMHANDLE acl, const std::vector<AclEntry>& entries)
{
    size_t size = 2;
    for (const AclEntry& e : entries)
        size += kEntryFixed + e.name.size();
    if (size > 0xFFFF)
        return ERR_MEM_TOO_LARGE;
    if (STATUS status = PcMemRealloc(acl, (DWORD)size))
        return status;
    BYTE* base = (BYTE*)PcMemLock(acl);
    PutWord(base, (WORD)entries.size());
    size_t at = 2;
    for (const AclEntry& e : entries) {
        PutWord(base + at, (WORD)e.name.size());
        PutWord(base + at + 2, e.level);
        PutWord(base + at + 4, e.flags);
        std::memcpy(base + at + 6, e.privileges.BitMask, sizeof e.privileges.BitMask);
        std::memcpy(base + at + kEntryFixed, e.name.data(), e.name.size());
        at += kEntryFixed + e.name.size();
    }
    PcMemUnlock(acl);
    return NOERROR;
}

STATUS NewList(const std::vector<AclEntry>& entries, MEMHANDLE* rethandle)
{
    MEMHANDLE handle = NULLHANDLE;
    if (STATUS status = PcMemAlloc(0, 2, &handle))
        return status;
    if (STATUS status = WriteList(handle, entries)) {
        PcMemFree(handle);
        return status;
    }
    *rethandle = handle;
    return NOERROR;
}

/* Appends the entries to the acl table, in list order (inside the caller's transaction). */
STATUS InsertEntries(Connection& sql, const std::vector<AclEntry>& entries)
{
    long long position = 0;
    for (const AclEntry& e : entries) {
        Statement insert(sql, "INSERT INTO acl (position, name, level, privileges, flags) "
                              "VALUES (?1, ?2, ?3, ?4, ?5)");
        insert.Bind(1, position++).Bind(2, e.name).Bind(3, e.level).Bind(5, e.flags);
        insert.BindBlob(4, e.privileges.BitMask, sizeof e.privileges.BitMask);
        if (STATUS status = insert.Run())
            return status;
    }
    return NOERROR;
}

}  // namespace

STATUS InsertNewDatabaseAcl(Connection& sql)
{
    std::vector<AclEntry> entries(2);
    entries[0].name = ACL_NAME_LOCAL_SERVERS;
    entries[0].level = ACL_LEVEL_MANAGER;
    entries[1].name = ACL_NAME_OTHER_SERVERS;
    entries[1].level = ACL_LEVEL_NOACCESS;
    for (AclEntry& e : entries)
        e.flags = ACL_FLAGS_SERVER;
    return InsertEntries(sql, entries);
}

}  // namespace ipellum

using namespace ipellum;

STATUS PcAclCreate(WORD, WORD, DWORD, WORD format, MEMHANDLE* rethandle)
{
    if (rethandle)
        *rethandle = NULLHANDLE;
    if (!rethandle || format != ACL_FORMAT)
        return ERR_ACL_ARGUMENT;
    return NewList({}, rethandle);
}

STATUS PcAclEntryAdd(MEMHANDLE acl, const char* name, WORD level, const ACL_PRIVILEGES* privileges, WORD flags)
{
    if (!name || !*name || std::strlen(name) > ACL_NAME_MAX || level > ACL_LEVEL_HIGHEST)
        return ERR_ACL_ARGUMENT;
    std::vector<AclEntry> entries;
    if (STATUS status = ReadList(acl, entries))
        return status;
    for (const AclEntry& e : entries)
        if (SameName(e.name, name))
            return ERR_ACL_EXISTS;
    AclEntry e;
    e.name = name;
    e.level = level;
    e.flags = flags;
    if (privileges)
        e.privileges = *privileges;
    entries.push_back(e);
    return WriteList(acl, entries);
}

STATUS PcAclEntryCount(MEMHANDLE acl, WORD* retcount)
{
    if (!retcount)
        return ERR_ACL_ARGUMENT;
    *retcount = 0;
    std::vector<AclEntry> entries;
    if (STATUS status = ReadList(acl, entries))
        return status;
    *retcount = (WORD)entries.size();
    return NOERROR;
}

STATUS PcAclEntryGet(MEMHANDLE acl, WORD index, char* name, WORD size, WORD* retlevel, ACL_PRIVILEGES* retprivileges,
                     WORD* retflags)
{
    std::vector<AclEntry> entries;
    if (STATUS status = ReadList(acl, entries))
        return status;
    if (index >= entries.size())
        return ERR_ACL_NOT_FOUND;
    const AclEntry& e = entries[index];
    if (name) {
        if (size <= e.name.size())
            return ERR_ACL_ARGUMENT;
        std::memcpy(name, e.name.c_str(), e.name.size() + 1);
    }
    if (retlevel)
        *retlevel = e.level;
    if (retprivileges)
        *retprivileges = e.privileges;
    if (retflags)
        *retflags = e.flags;
    return NOERROR;
}

STATUS PcAclStore(DBHANDLE handle, MEMHANDLE acl, DWORD, WORD flags)
{
    if (!(flags & ACL_STORE_REPLACE))
        return ERR_ACL_ARGUMENT;
    std::vector<AclEntry> entries;
    if (STATUS status = ReadList(acl, entries))
        return status;
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        Transaction transaction(db.sql);
        if (transaction.status())
            return transaction.status();
        if (STATUS status = db.sql.Exec("DELETE FROM acl"))
            return status;
        if (STATUS status = InsertEntries(db.sql, entries))
            return status;
        return transaction.Commit();
    });
}

STATUS PcAclRead(DBHANDLE handle, DWORD, MEMHANDLE* rethandle)
{
    if (!rethandle)
        return ERR_ACL_ARGUMENT;
    *rethandle = NULLHANDLE;
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        std::vector<AclEntry> entries;
        Statement rows(db.sql, "SELECT name, level, privileges, flags FROM acl ORDER BY position");
        while (rows.Step()) {
            AclEntry e;
            e.name = rows.Text(0);
            e.level = (WORD)rows.Int(1);
            std::memcpy(e.privileges.BitMask, rows.Blob(2),
                        std::min(rows.Size(2), sizeof e.privileges.BitMask));
            e.flags = (WORD)rows.Int(3);
            entries.push_back(std::move(e));
        }
        if (rows.status())
            return rows.status();
        return NewList(entries, rethandle);
    });
}
