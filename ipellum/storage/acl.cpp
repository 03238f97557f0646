/*
 * acl.cpp: access control lists. In memory a list is a block of packed little-endian entries
 * (WORD count, then per entry WORD name length, WORD level, WORD flags, 10 privilege bytes, the
 * name), then the list's own part (DWORD flags, WORD length and name of the administration
 * server, and per role slot a WORD length and the slot's name); in a database file it is the rows
 * of the acl table, replaced as a whole by a store, the list's own part in the row at position -1.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "access.h"
#include "database.h"
#include "pcacl.h"
#include "pcmem.h"
#include "pcnote.h"
#include "pctext.h"
#include "settings.h"

namespace ipellum {

namespace {

constexpr size_t kEntryFixed = 6 + sizeof(ACL_PRIVILEGES);
/* The position of the row that holds the list's own part. */
constexpr long long kListRow = -1;

WORD Word(const BYTE* p) { return (WORD)(p[0] | (p[1] << 8)); }
DWORD Dword(const BYTE* p) { return (DWORD)Word(p) | ((DWORD)Word(p + 2) << 16); }
void PutWord(BYTE* p, WORD v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}
void PutDword(BYTE* p, DWORD v)
{
    PutWord(p, (WORD)v);
    PutWord(p + 2, (WORD)(v >> 16));
}

/* A text of a WORD length at `at`, within size; false when it reaches past. */
bool TakeText(const BYTE* base, size_t size, size_t& at, std::string& text)
{
    if (at + 2 > size || at + 2 + Word(base + at) > size)
        return false;
    WORD length = Word(base + at);
    text.assign((const char*)base + at + 2, length);
    at += 2u + length;
    return true;
}

/* The role names packed as the stored row keeps them: per slot a WORD length and the name. */
std::string PackRoles(const std::string (&roles)[ACL_ROLE_SLOTS])
{
    std::string packed;
    for (const std::string& role : roles) {
        packed.push_back((char)(BYTE)role.size());
        packed.push_back((char)(BYTE)(role.size() >> 8));
        packed += role;
    }
    return packed;
}
void UnpackRoles(const BYTE* p, size_t size, std::string (&roles)[ACL_ROLE_SLOTS])
{
    size_t at = 0;
    for (std::string& role : roles)
        if (!TakeText(p, size, at, role))
            break;
}

/* Reads the list within the block's size; ERR_ACL_CORRUPT when it reaches past it. */
STATUS ReadList(MEMHANDLE acl, AclList& list)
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
        list.entries.push_back(std::move(e));
        at += kEntryFixed + length;
    }
    if (!status) {
        if (at + 4 > size) {
            status = ERR_ACL_CORRUPT;
        } else {
            list.flags = Dword(base + at);
            at += 4;
            if (!TakeText(base, size, at, list.adminServer))
                status = ERR_ACL_CORRUPT;
            for (std::string& role : list.roles)
                if (!status && !TakeText(base, size, at, role))
                    status = ERR_ACL_CORRUPT;
        }
    }
    PcMemUnlock(acl);
    return status;
}

/* Rewrites the block to hold the list. */
STATUS WriteList(MEMHANDLE acl, const AclList& list)
{
    size_t size = 2 + 4 + 2 + list.adminServer.size() + 2 * ACL_ROLE_SLOTS;
    for (const AclEntry& e : list.entries)
        size += kEntryFixed + e.name.size();
    for (const std::string& role : list.roles)
        size += role.size();
    if (size > 0xFFFF)
        return ERR_MEM_TOO_LARGE;
    if (STATUS status = PcMemRealloc(acl, (DWORD)size))
        return status;
    BYTE* base = (BYTE*)PcMemLock(acl);
    PutWord(base, (WORD)list.entries.size());
    size_t at = 2;
    for (const AclEntry& e : list.entries) {
        PutWord(base + at, (WORD)e.name.size());
        PutWord(base + at + 2, e.level);
        PutWord(base + at + 4, e.flags);
        std::memcpy(base + at + 6, e.privileges.BitMask, sizeof e.privileges.BitMask);
        std::memcpy(base + at + kEntryFixed, e.name.data(), e.name.size());
        at += kEntryFixed + e.name.size();
    }
    PutDword(base + at, list.flags);
    at += 4;
    auto put = [&](const std::string& text) {
        PutWord(base + at, (WORD)text.size());
        std::memcpy(base + at + 2, text.data(), text.size());
        at += 2 + text.size();
    };
    put(list.adminServer);
    for (const std::string& role : list.roles)
        put(role);
    PcMemUnlock(acl);
    return NOERROR;
}

STATUS NewList(const AclList& list, MEMHANDLE* rethandle)
{
    MEMHANDLE handle = NULLHANDLE;
    if (STATUS status = PcMemAlloc(0, 2, &handle))
        return status;
    if (STATUS status = WriteList(handle, list)) {
        PcMemFree(handle);
        return status;
    }
    *rethandle = handle;
    return NOERROR;
}

/* Reads, changes and writes back a list: `change` returns the status of the change, and only a
 * change that succeeded is written. */
template <class Change>
STATUS ChangeList(MEMHANDLE acl, Change change)
{
    AclList list;
    if (STATUS status = ReadList(acl, list))
        return status;
    if (STATUS status = change(list))
        return status;
    return WriteList(acl, list);
}

/* Appends the list to the acl table, entries in list order and its own part at position -1
 * (inside the caller's transaction). */
STATUS InsertList(Connection& sql, const AclList& list)
{
    long long position = 0;
    for (const AclEntry& e : list.entries) {
        Statement insert(sql, "INSERT INTO acl (position, name, level, privileges, flags) "
                              "VALUES (?1, ?2, ?3, ?4, ?5)");
        insert.Bind(1, position++).Bind(2, e.name).Bind(3, e.level).Bind(5, e.flags);
        insert.BindBlob(4, e.privileges.BitMask, sizeof e.privileges.BitMask);
        if (STATUS status = insert.Run())
            return status;
    }
    std::string roles = PackRoles(list.roles);
    Statement own(sql, "INSERT INTO acl (position, name, level, privileges, flags) VALUES (?1, ?2, 0, ?3, ?4)");
    own.Bind(1, kListRow).Bind(2, list.adminServer).Bind(4, (long long)list.flags);
    own.BindBlob(3, roles.data(), roles.size());
    return own.Run();
}

std::vector<AclEntry>::iterator FindEntry(AclList& list, const std::string& name)
{
    return std::find_if(list.entries.begin(), list.entries.end(),
                        [&](const AclEntry& e) { return SameName(e.name, name); });
}

bool IsRole(const std::string& name)
{
    return !name.empty() && (name[0] == '[' || name[0] == '(');
}

}  // namespace

const std::string& DefaultEntryName()
{
    static const std::string& name = *[] {  // never destroyed: lists are read until the process ends
        char text[ACL_NAME_MAX + 1] = {0};
        PcStringLoad(0, STR_ACL_DEFAULT_NAME, text, sizeof text);
        return new std::string(text);
    }();
    return name;
}

const AclEntry* AclList::DefaultEntry() const
{
    for (const AclEntry& e : entries)
        if (SameName(e.name, DefaultEntryName()))
            return &e;
    return nullptr;
}

STATUS ReadStoredList(Connection& sql, AclList& list)
{
    Statement rows(sql, "SELECT position, name, level, privileges, flags FROM acl ORDER BY position");
    while (rows.Step()) {
        if (rows.Int(0) == kListRow) {
            list.adminServer = rows.Text(1);
            UnpackRoles((const BYTE*)rows.Blob(3), rows.Size(3), list.roles);
            list.flags = (DWORD)rows.Int(4);
            continue;
        }
        AclEntry e;
        e.name = rows.Text(1);
        e.level = (WORD)rows.Int(2);
        std::memcpy(e.privileges.BitMask, rows.Blob(3), std::min(rows.Size(3), sizeof e.privileges.BitMask));
        e.flags = (WORD)rows.Int(4);
        list.entries.push_back(std::move(e));
    }
    return rows.status();
}

STATUS PublicDocuments(Database& db, long long first, long long last, std::set<long long>& publics)
{
    // Through the index by item name: only the notes that carry the item are visited.
    Statement get(db.sql, "SELECT note_id, value FROM items WHERE name = ?1 COLLATE NOCASE "
                          "AND note_id >= ?2 AND note_id <= ?3");
    get.Bind(1, PublicAccessItem).Bind(2, first).Bind(3, last);
    while (get.Step())
        if (IsPublicValue((const BYTE*)get.Blob(1), (DWORD)get.Size(1)))
            publics.insert(get.Int(0));
    return get.status();
}

STATUS HiddenDocuments(Database& db, long long first, long long last, std::set<long long>& hidden, bool* none)
{
    if (none)
        *none = false;
    if (!db.access.enforced)
        return NOERROR;
    bool publicOnly = db.access.MayReadPublic();
    if (!db.access.MayReadDocuments() && !publicOnly) {
        if (none)
            *none = true;
        return NOERROR;
    }
    // One pass over the reader items of the range: a note is hidden unless one of them names the
    // user.
    std::set<long long> named;
    // The condition is written as the partial index items_readers has it (1024 = ITEM_READERS), so
    // that only the reader items are visited.
    static_assert(ITEM_READERS == 1024, "the index items_readers names the flag by its value");
    Statement get(db.sql, "SELECT note_id, value FROM items INDEXED BY items_readers "
                          "WHERE (flags & 1024) != 0 AND note_id >= ?1 AND note_id <= ?2");
    get.Bind(1, first).Bind(2, last);
    while (get.Step()) {
        long long id = get.Int(0);
        if (named.count(id))
            continue;
        if (db.access.Named((const BYTE*)get.Blob(1), (DWORD)get.Size(1))) {
            named.insert(id);
            hidden.erase(id);
        } else {
            hidden.insert(id);
        }
    }
    if (get.status() || !publicOnly)
        return get.status();
    // Below reader the public documents alone are there: every other live document of the range
    // is hidden, whatever its reader items say.
    std::set<long long> publics;
    if (STATUS status = PublicDocuments(db, first, last, publics))
        return status;
    Statement documents(db.sql, "SELECT note_id FROM notes WHERE note_id >= ?1 AND note_id <= ?2 "
                                "AND class = ?3 AND deleted = 0");
    documents.Bind(1, first).Bind(2, last).Bind(3, NOTE_CLASS_DOCUMENT);
    while (documents.Step())
        if (!publics.count(documents.Int(0)))
            hidden.insert(documents.Int(0));
    return documents.status();
}

STATUS InsertNewDatabaseAcl(Connection& sql)
{
    AclList list;
    list.entries = {
        {DefaultEntryName(), ACL_LEVEL_MANAGER, 0, {}},
        {ACL_NAME_LOCAL_SERVERS, ACL_LEVEL_MANAGER, ACL_FLAGS_SERVER, {}},
        {ACL_NAME_OTHER_SERVERS, ACL_LEVEL_NOACCESS, ACL_FLAGS_SERVER, {}},
    };
    return InsertList(sql, list);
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
    return ChangeList(acl, [&](AclList& list) -> STATUS {
        if (FindEntry(list, name) != list.entries.end())
            return ERR_ACL_EXISTS;
        AclEntry e;
        e.name = name;
        e.level = level;
        e.flags = flags;
        if (privileges)
            e.privileges = *privileges;
        list.entries.push_back(e);
        return NOERROR;
    });
}

STATUS PcAclEntryDelete(MEMHANDLE acl, const char* name)
{
    if (!name || !*name)
        return ERR_ACL_ARGUMENT;
    return ChangeList(acl, [&](AclList& list) -> STATUS {
        auto found = FindEntry(list, name);
        if (found == list.entries.end())
            return ERR_ACL_NO_ENTRY;
        list.entries.erase(found);
        return NOERROR;
    });
}

STATUS PcAclEntryUpdate(MEMHANDLE acl, const char* name, WORD updateflags, const char* newname, WORD level,
                        const ACL_PRIVILEGES* privileges, WORD flags)
{
    if ((updateflags & ACL_UPDATE_LEVEL) && level > ACL_LEVEL_HIGHEST)
        return ERR_ACL_ARGUMENT;
    if ((updateflags & ACL_UPDATE_NAME) && (!newname || !*newname || std::strlen(newname) > ACL_NAME_MAX))
        return ERR_ACL_ARGUMENT;
    return ChangeList(acl, [&](AclList& list) -> STATUS {
        std::string key = name ? name : DefaultEntryName();
        auto found = FindEntry(list, key);
        if (found == list.entries.end()) {
            if (name)
                return ERR_ACL_NO_ENTRY;
            // Every list has its default entry: one that lacks it gets it with the change.
            AclEntry e;
            e.name = key;
            list.entries.insert(list.entries.begin(), e);
            found = list.entries.begin();
        }
        if (updateflags & ACL_UPDATE_NAME) {
            auto other = FindEntry(list, newname);
            if (other != list.entries.end() && other != found)
                return ERR_ACL_EXISTS;
            found->name = newname;
        }
        if (updateflags & ACL_UPDATE_LEVEL)
            found->level = level;
        if ((updateflags & ACL_UPDATE_PRIVILEGES) && privileges)
            found->privileges = *privileges;
        if (updateflags & ACL_UPDATE_FLAGS)
            found->flags = flags;
        return NOERROR;
    });
}

STATUS PcAclEntryEnum(MEMHANDLE acl, ACLENTRYENUMFUNC callback, void* context)
{
    if (!callback)
        return ERR_ACL_ARGUMENT;
    AclList list;
    if (STATUS status = ReadList(acl, list))
        return status;
    for (const AclEntry& e : list.entries) {
        ACL_PRIVILEGES privileges = e.privileges;
        callback(context, e.name.c_str(), e.level, &privileges, e.flags);
        if (std::memcmp(&privileges, &e.privileges, sizeof privileges) == 0)
            continue;
        // The callback changed the entry's privileges: they go into the list as it is now (the
        // callback may have changed it through other calls meanwhile).
        STATUS status = ChangeList(acl, [&](AclList& now) -> STATUS {
            auto found = FindEntry(now, e.name);
            if (found != now.entries.end())
                found->privileges = privileges;
            return NOERROR;
        });
        if (status)
            return status;
    }
    return NOERROR;
}

STATUS PcAclFlagsGet(MEMHANDLE acl, DWORD* retflags)
{
    if (!retflags)
        return ERR_ACL_ARGUMENT;
    *retflags = 0;
    AclList list;
    if (STATUS status = ReadList(acl, list))
        return status;
    *retflags = list.flags;
    return NOERROR;
}

STATUS PcAclFlagsSet(MEMHANDLE acl, DWORD flags)
{
    return ChangeList(acl, [&](AclList& list) -> STATUS {
        list.flags = flags;
        return NOERROR;
    });
}

STATUS PcAclAdminServerGet(MEMHANDLE acl, char* retname)
{
    if (!retname)
        return ERR_ACL_ARGUMENT;
    retname[0] = 0;
    AclList list;
    if (STATUS status = ReadList(acl, list))
        return status;
    std::memcpy(retname, list.adminServer.c_str(), list.adminServer.size() + 1);
    return NOERROR;
}

STATUS PcAclAdminServerSet(MEMHANDLE acl, const char* name)
{
    if (!name || std::strlen(name) > ACL_NAME_MAX)
        return ERR_ACL_ARGUMENT;
    return ChangeList(acl, [&](AclList& list) -> STATUS {
        list.adminServer = name;
        return NOERROR;
    });
}

STATUS PcAclRoleNameGet(MEMHANDLE acl, WORD slot, char* retname)
{
    if (!retname)
        return ERR_ACL_ARGUMENT;
    retname[0] = 0;
    if (slot >= ACL_ROLE_SLOTS)
        return ERR_ACL_NO_ENTRY;
    AclList list;
    if (STATUS status = ReadList(acl, list))
        return status;
    std::memcpy(retname, list.roles[slot].c_str(), list.roles[slot].size() + 1);
    return NOERROR;
}

STATUS PcAclRoleNameSet(MEMHANDLE acl, WORD slot, const char* name)
{
    if (!name || std::strlen(name) > ACL_NAME_MAX - 2)
        return ERR_ACL_ARGUMENT;
    if (slot >= ACL_ROLE_SLOTS)
        return ERR_ACL_NO_ENTRY;
    return ChangeList(acl, [&](AclList& list) -> STATUS {
        std::string role = name;
        // Roles are kept bracketed, as every reader of a slot looks for them.
        if (!role.empty() && !IsRole(role))
            role = "[" + role + "]";
        list.roles[slot] = role;
        return NOERROR;
    });
}

STATUS PcAclEntryCount(MEMHANDLE acl, WORD* retcount)
{
    if (!retcount)
        return ERR_ACL_ARGUMENT;
    *retcount = 0;
    AclList list;
    if (STATUS status = ReadList(acl, list))
        return status;
    *retcount = (WORD)list.entries.size();
    return NOERROR;
}

STATUS PcAclEntryGet(MEMHANDLE acl, WORD index, char* name, WORD size, WORD* retlevel, ACL_PRIVILEGES* retprivileges,
                     WORD* retflags)
{
    AclList list;
    if (STATUS status = ReadList(acl, list))
        return status;
    if (index >= list.entries.size())
        return ERR_ACL_NOT_FOUND;
    const AclEntry& e = list.entries[index];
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
    AclList list;
    if (STATUS status = ReadList(acl, list))
        return status;
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        if (!db.access.MayManage())
            return ERR_ACL_CANNOT_MANAGE;
        Transaction transaction(db.sql);
        if (transaction.status())
            return transaction.status();
        if (STATUS status = db.sql.Exec("DELETE FROM acl"))
            return status;
        if (STATUS status = InsertList(db.sql, list))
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
        AclList list;
        if (STATUS status = ReadStoredList(db.sql, list))
            return status;
        return NewList(list, rethandle);
    });
}
