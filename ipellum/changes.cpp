/*
 * changes.cpp: what changed in a database: changed-note tables by class and time, and the unread
 * tables of its users.
 */
#include <map>
#include <mutex>
#include <set>

#include "database.h"
#include "idtable.h"
#include "pcidtab.h"
#include "pcmem.h"
#include "pcnote.h"

namespace ipellum {

namespace {

long long LatestChange(Database& db)
{
    Statement latest(db.sql, "SELECT coalesce(max(changed), 0) FROM notes");
    return latest.Step() ? latest.Int(0) : 0;
}

std::vector<NOTEID> Unpack(const void* data, size_t size)
{
    std::vector<NOTEID> ids(size / 4);
    const void* cursor = data;
    for (size_t i = 0; i < ids.size(); ++i)
        PcOdsRead(&cursor, ODS_DWORD, &ids[i], 1);
    return ids;
}

std::vector<unsigned char> Pack(const std::vector<NOTEID>& ids)
{
    std::vector<unsigned char> bytes(ids.size() * 4);
    void* cursor = bytes.data();
    for (NOTEID id : ids)
        PcOdsWrite(&cursor, ODS_DWORD, &id, 1);
    return bytes;
}

/* Where each unread table handed out came from, for PcUnreadTableUpdate. */
struct UnreadOrigin {
    std::filesystem::path file;
    long long synced;
};

std::map<IDTABLEHANDLE, UnreadOrigin>& UnreadOrigins()
{
    static auto* origins = new std::map<IDTABLEHANDLE, UnreadOrigin>;
    return *origins;
}

/* The tables of all files share the map: its own short lock. */
std::mutex& OriginsMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

UnreadOrigin OriginOf(IDTABLEHANDLE table)
{
    std::lock_guard<std::mutex> lock(OriginsMutex());
    auto found = UnreadOrigins().find(table);
    return found == UnreadOrigins().end() ? UnreadOrigin{} : found->second;
}

void SetOrigin(IDTABLEHANDLE table, const UnreadOrigin& origin)
{
    std::lock_guard<std::mutex> lock(OriginsMutex());
    UnreadOrigins()[table] = origin;
}

std::vector<NOTEID> Documents(Database& db, long long after)
{
    std::vector<NOTEID> ids;
    Statement get(db.sql, "SELECT note_id FROM notes WHERE deleted = 0 AND class = ?1 AND added > ?2");
    get.Bind(1, NOTE_CLASS_DOCUMENT).Bind(2, after);
    while (get.Step())
        ids.push_back((NOTEID)get.Int(0));
    return ids;
}

}  // namespace

}  // namespace ipellum

using namespace ipellum;

STATUS PcDbChangedNoteTable(DBHANDLE handle, WORD mask, TIMEDATE since, TIMEDATE* retuntil, IDTABLEHANDLE* rettable)
{
    if (rettable)
        *rettable = NULLHANDLE;
    if (!rettable)
        return ERR_DB_NULL_ARGUMENT;
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        ReadTransaction snapshot(db.sql);
        long long after = IsWildcard(since) ? -1 : TimedateToTicks(since);
        long long until = LatestChange(db);
        if (retuntil)
            *retuntil = TicksToTimedate(until > after ? until : after < 0 ? 0 : after);
        std::vector<NOTEID> ids;
        Statement get(db.sql, "SELECT note_id, class, deleted FROM notes WHERE changed > ?1 ORDER BY note_id");
        get.Bind(1, after);
        while (get.Step())
            if (ClassMatches((WORD)get.Int(1), mask))
                ids.push_back((NOTEID)get.Int(0) | (get.Int(2) ? NOTEID_DELETED : 0));
        if (get.status())
            return get.status();
        if (ids.empty())
            return ERR_NO_MODIFIED_NOTES;
        return NewIdTable(ids, rettable);
    });
}

STATUS PcUnreadTableGet(DBHANDLE handle, const char* user, WORD userlength, BOOL create, IDTABLEHANDLE* rettable)
{
    if (rettable)
        *rettable = NULLHANDLE;
    if (!user || !rettable)
        return ERR_DB_NULL_ARGUMENT;
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        ReadTransaction snapshot(db.sql);
        std::string name(user, userlength);
        std::vector<NOTEID> ids;
        long long synced = 0;
        Statement get(db.sql, "SELECT synced, ids FROM unread WHERE user = ?1");
        if (get.Bind(1, name).Step()) {
            synced = get.Int(0);
            ids = Unpack(get.Blob(1), get.Size(1));
        } else if (get.status()) {
            return get.status();
        } else if (!create) {
            return NOERROR;
        } else {
            synced = LatestChange(db);
            ids = Documents(db, -1);
        }
        if (STATUS status = NewIdTable(ids, rettable))
            return status;
        SetOrigin(*rettable, UnreadOrigin{db.file, synced});
        return NOERROR;
    });
}

STATUS PcUnreadTableSet(DBHANDLE handle, const char* user, WORD userlength, BOOL, IDTABLEHANDLE previous,
                        IDTABLEHANDLE unread)
{
    if (!user)
        return ERR_DB_NULL_ARGUMENT;
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        std::vector<NOTEID> now, before;
        if (!IdTableIds(unread, now) || (previous && !IdTableIds(previous, before)))
            return ERR_IDTABLE_INVALID_HANDLE;
        std::string name(user, userlength);
        Transaction transaction(db.sql);
        if (transaction.status())
            return transaction.status();
        std::set<NOTEID> stored;
        long long synced = LatestChange(db);
        Statement get(db.sql, "SELECT synced, ids FROM unread WHERE user = ?1");
        bool exists = get.Bind(1, name).Step();
        if (exists) {
            auto ids = Unpack(get.Blob(1), get.Size(1));
            stored.insert(ids.begin(), ids.end());
            synced = get.Int(0);
        }
        UnreadOrigin origin = OriginOf(unread);
        if (!origin.file.empty() && origin.file == db.file)
            synced = std::max(synced, origin.synced);
        if (previous && exists) {
            // Only what this caller changed: read marks (in previous, not in now) and unread marks.
            std::set<NOTEID> was(before.begin(), before.end()), is(now.begin(), now.end());
            for (NOTEID id : was)
                if (!is.count(id))
                    stored.erase(id);
            for (NOTEID id : is)
                if (!was.count(id))
                    stored.insert(id);
        } else {
            stored = std::set<NOTEID>(now.begin(), now.end());
        }
        auto bytes = Pack(std::vector<NOTEID>(stored.begin(), stored.end()));
        Statement put(db.sql, "INSERT OR REPLACE INTO unread (user, synced, ids) VALUES (?1, ?2, ?3)");
        if (STATUS status = put.Bind(1, name).Bind(2, synced).BindBlob(3, bytes.data(), bytes.size()).Run())
            return status;
        return transaction.Commit();
    });
}

STATUS PcUnreadTableUpdate(DBHANDLE handle, IDTABLEHANDLE table)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        std::vector<NOTEID> ids;
        if (!IdTableIds(table, ids))
            return ERR_IDTABLE_INVALID_HANDLE;
        ReadTransaction snapshot(db.sql);
        UnreadOrigin origin = OriginOf(table);
        if (origin.file.empty() || origin.file != db.file)
            origin = UnreadOrigin{db.file, LatestChange(db)};
        for (NOTEID id : Documents(db, origin.synced))
            PcIdTableInsert(table, id, nullptr);
        for (NOTEID id : ids) {
            Statement live(db.sql, "SELECT 1 FROM notes WHERE note_id = ?1 AND deleted = 0");
            if (!live.Bind(1, id).Step())
                PcIdTableDelete(table, id, nullptr);
        }
        origin.synced = LatestChange(db);
        SetOrigin(table, origin);
        return NOERROR;
    });
}
