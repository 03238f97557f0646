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
PC_NODISCARD STATUS ReadStoredList(Connection& sql, AclList& list);

/* The entries of a stored text or text-list value (type word first); a list ends where its
 * lengths run past its bytes. */
template <class Each>
inline void ForEachText(const BYTE* p, DWORD length, Each each)
{
    if (length < 2)
        return;
    auto word = [&](DWORD at) { return (WORD)(p[at] | p[at + 1] << 8); };
    WORD type = word(0);
    if (type == TYPE_TEXT) {
        each(std::string((const char*)p + 2, length - 2));
    } else if (type == TYPE_TEXT_LIST && length >= 4) {
        WORD count = word(2);
        DWORD at = 4 + 2u * count;
        if (at > length)
            return;
        for (WORD i = 0; i < count; ++i) {
            WORD size = word(4 + 2u * i);
            if (size > length - at)
                return;
            each(std::string((const char*)p + at, size));
            at += size;
        }
    }
}

/* The item that marks a document public: one a user below reader reads with the entry's
 * read-public flag, and creates and changes with its write-public flag. */
extern const char* const PublicAccessItem;
/* Whether a stored value of that item (type word first) marks the document public: its text, or its
 * entries joined by ";", is "1". */
bool IsPublicValue(const BYTE* value, DWORD length);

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
    /* Below reader: whether the public documents are read all the same (the read-public flag; the
     * write-public flag reads them too, since a document is changed through its read). */
    bool MayReadPublic() const
    {
        return !MayReadDocuments() && (flags & (ACL_FLAG_READ_PUBLIC | ACL_FLAG_WRITE_PUBLIC)) != 0;
    }
    /* Below editor: whether public documents are created and changed by the write-public flag
     * beyond what the level allows. */
    bool MayWritePublic() const
    {
        return enforced && level < ACL_LEVEL_EDITOR && (flags & ACL_FLAG_WRITE_PUBLIC) != 0;
    }
    /* Whether the user may write a note of some kind: create documents (a depositor or author
     * up, unless the entry forbids it), change its own (an author), write public documents, or
     * make personal agents or folders. What a handle makes for a note it builds is written under
     * this; the save judges the note itself. */
    bool MayWriteSomeNote() const
    {
        if (!enforced || level >= ACL_LEVEL_AUTHOR || MayWritePublic())
            return true;
        if (level == ACL_LEVEL_DEPOSITOR)
            return !(flags & ACL_FLAG_NOCREATE_DOCUMENTS);
        return level >= ACL_LEVEL_READER &&
               (flags & (ACL_FLAG_CREATE_PRIVATE_AGENTS | ACL_FLAG_CREATE_PRIVATE_FOLDERS)) != 0;
    }
    /* Whether a stored names value (text or text list, type word first) names the user. */
    bool Named(const BYTE* value, DWORD length) const;
};

/* The access of the session's user to a database file just opened, from its stored list: enforced
 * for a database of a server and for a local one whose list has uniform access; ERR_ACL_NO_ACCESS
 * when the user may not open it (no access without a public-documents flag). */
PC_NODISCARD STATUS WorkOutAccess(Connection& sql, const std::string& server, Access& access);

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
