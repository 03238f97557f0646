/*
 * access.cpp: the access a database handle grants: the session's user matched against the stored
 * list by name, then by the groups of the address books (of the database's server, or the local
 * ones) that list it, then the default entry (the groups a book lists are read by the area above
 * that searches its documents, through a hook); the roles of the entry matched; and the names the
 * user answers to in names items.
 */
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "access.h"
#include "addrbook.h"
#include "net.h"
#include "pcdb.h"
#include "pcenv.h"
#include "pctext.h"
#include "sqlite.h"
#include "storagehooks.h"

namespace ipellum {

namespace {

thread_local int engineScopes = 0;

/* Groups within groups are followed this deep at most. */
constexpr int kMaxGroupDepth = 32;

/* The groups of the address books of a server (empty: the local ones): list name key -> member
 * keys. A book that cannot be read gives its failure. */
STATUS ReadGroups(const std::string& server, AddressGroups& groups)
{
    EngineAccessScope own;
    std::vector<std::string> paths;
    if (STATUS status = AddressBookPaths(server, paths))
        return status;
    for (const std::string& path : paths) {
        DBHANDLE db;
        if (STATUS status = PcDbOpen(path.c_str(), &db)) {
            if (status == ERR_DB_NOT_FOUND)
                continue;  // removed since it was listed
            return status;  // a book unread is no book without the groups
        }
        STATUS status = ReadAddressGroups(db, groups);
        PcDbClose(db);
        if (status)
            return status;
    }
    return NOERROR;
}

/* The groups that list the name, directly or through groups they list. */
std::set<std::string> GroupsOf(const std::string& key, const AddressGroups& groups)
{
    std::set<std::string> found;
    std::vector<std::string> frontier{key};
    for (int depth = 0; depth < kMaxGroupDepth && !frontier.empty(); ++depth) {
        std::vector<std::string> next;
        for (const auto& entry : groups) {
            const std::string& group = entry.first;
            const std::vector<std::string>& members = entry.second;
            if (!found.count(group) && std::any_of(frontier.begin(), frontier.end(), [&](const std::string& name) {
                    return std::find(members.begin(), members.end(), name) != members.end();
                })) {
                found.insert(group);
                next.push_back(group);
            }
        }
        frontier = std::move(next);
    }
    return found;
}

}  // namespace

const char* const PublicAccessItem = "$PublicAccess";

bool IsPublicValue(const BYTE* value, DWORD length)
{
    std::string joined;
    bool first = true;
    ForEachText(value, length, [&](const std::string& text) {
        if (!first)
            joined += ';';
        joined += text;
        first = false;
    });
    return !first && joined == "1";
}

EngineAccessScope::EngineAccessScope() { ++engineScopes; }
EngineAccessScope::~EngineAccessScope() { --engineScopes; }

bool Access::Named(const BYTE* value, DWORD length) const
{
    bool named = false;
    ForEachText(value, length, [&](const std::string& text) {
        if (!named && (text == "*" || std::find(names.begin(), names.end(), NameKey(text)) != names.end()))
            named = true;
    });
    return named;
}

STATUS WorkOutAccess(Connection& sql, const std::string& server, Access& access)
{
    access = Access{};
    if (engineScopes > 0)
        return NOERROR;
    AclList list;
    if (STATUS status = ReadStoredList(sql, list))
        return status;
    if (server.empty() && !(list.flags & ACL_UNIFORM_ACCESS))
        return NOERROR;
    char user[MAXUSERNAME + 1] = {0};
    if (STATUS status = PcUserNameCurrent(user))
        return status;
    std::string key = NameKey(user);
    access.enforced = true;
    access.names.push_back(key);

    // By name, then by the groups that list the user (the highest of their levels, all their
    // flags and roles), then the default entry.
    std::vector<const AclEntry*> matched;
    for (const AclEntry& e : list.entries)
        if (NameKey(e.name) == key) {
            matched.push_back(&e);
            break;
        }
    if (matched.empty()) {
        AddressGroups groups;
        if (STATUS status = ReadGroups(server, groups))
            return status;
        for (const std::string& group : GroupsOf(key, groups)) {
            access.names.push_back(group);
            for (const AclEntry& e : list.entries)
                if (NameKey(e.name) == group)
                    matched.push_back(&e);
        }
    }
    if (matched.empty()) {
        if (const AclEntry* fallback = list.DefaultEntry())
            matched.push_back(fallback);
    }
    if (matched.empty()) {
        // A list without a default entry (a bare new file's, or one stored before lists were
        // enforced) lets those it does not name in as before.
        access.level = ACL_LEVEL_MANAGER;
    } else {
        access.level = 0;
        ACL_PRIVILEGES roles{};
        for (const AclEntry* e : matched) {
            access.level = std::max(access.level, e->level);
            access.flags |= e->flags;
            for (size_t i = 0; i < sizeof roles.BitMask; ++i)
                roles.BitMask[i] |= e->privileges.BitMask[i];
        }
        // Of the forbidding flags only those every matched entry carries hold.
        for (WORD forbid : {(WORD)ACL_FLAG_NOCREATE_DOCUMENTS, (WORD)ACL_FLAG_NODELETE_DOCUMENTS})
            if (!std::all_of(matched.begin(), matched.end(), [&](const AclEntry* e) { return e->flags & forbid; }))
                access.flags &= (WORD)~forbid;
        for (int slot = 0; slot < ACL_ROLE_SLOTS; ++slot)
            if ((roles.BitMask[slot / 8] & (1 << (slot % 8))) && !list.roles[slot].empty())
                access.names.push_back(NameKey(list.roles[slot]));
    }
    // No access with a public-documents flag opens the database for its public documents.
    return access.level == ACL_LEVEL_NOACCESS && !access.MayReadPublic() ? ERR_ACL_NO_ACCESS : NOERROR;
}

}  // namespace ipellum
