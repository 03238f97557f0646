/*
 * access.h: access control lists inside the engine: the list as the storage units read it, and
 * the access a database handle grants its session's user, worked out once when the handle opens
 * and asked at every call that reads or writes what the list guards.
 */
#ifndef IPELLUM_ACCESS_H
#define IPELLUM_ACCESS_H

#include <string>
#include <vector>

#include "pcacl.h"
#include "pctypes.h"

namespace ipellum {

class Connection;

struct AclEntry {
    std::string name;
    WORD level = 0;
    WORD flags = 0;
    ACL_PRIVILEGES privileges{};
};

struct AclList {
    std::vector<AclEntry> entries;
    DWORD flags = 0;
    std::string adminServer;
    std::string roles[ACL_ROLE_SLOTS];  // bracketed names; empty for a free slot
    /* The default entry, or null for a list without one. */
    const AclEntry* DefaultEntry() const;
};

/* The name of the default entry (the platform's string STR_ACL_DEFAULT_NAME). */
const std::string& DefaultEntryName();
/* The list stored in a database file (no entries when none was stored). */
STATUS ReadStoredList(Connection& sql, AclList& list);

/* What a handle's user may do. Not enforced (a local database without uniform access, or a handle
 * the engine opened for itself), it allows everything. */
struct Access {
    bool enforced = false;
    WORD level = ACL_LEVEL_MANAGER;
    WORD flags = 0;
    /* The canonical names the user answers to in names items: its own, its groups', its roles
     * (bracketed). */
    std::vector<std::string> names;

    bool MayManage() const { return !enforced || level >= ACL_LEVEL_MANAGER; }
    bool MayReadDocuments() const { return !enforced || level >= ACL_LEVEL_READER; }
    /* Whether a stored names value (text or text list, type word first) names the user. */
    bool Named(const BYTE* value, DWORD length) const;
};

/* The access of the session's user to a database file just opened, from its stored list: enforced
 * for a database of a server and for a local one whose list has uniform access; ERR_ACL_NO_ACCESS
 * when the user may not open it. */
STATUS WorkOutAccess(Connection& sql, const std::string& server, Access& access);

/* While one lives, the databases the calling thread opens are the engine's own (the router, the
 * address books the access itself is worked out from): no list is enforced on them. */
class EngineAccessScope {
public:
    EngineAccessScope();
    ~EngineAccessScope();
    EngineAccessScope(const EngineAccessScope&) = delete;
    EngineAccessScope& operator=(const EngineAccessScope&) = delete;
};

}  // namespace ipellum

#endif
