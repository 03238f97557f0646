/*
 * changes.cpp: what changed in a database: changed-note tables by class and time, and the unread
 * tables of its users. It changes no note; its rule: a table lists exactly the notes changed after
 * the given time, deletions included.
 */
#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "checksum.h"
#include "database.h"
#include "idtable.h"
#include "net.h"
#include "pcidtab.h"
#include "pcmem.h"
#include "pcnote.h"

namespace ipellum {

namespace {

/* A handle with an enforced list reaches the unread marks of its own user only, at every level:
 * another user's are what that user has read, neither to be read nor to be changed by others. */
STATUS MayReachUnread(const Database& db, const std::string& user, STATUS refusal)
{
    if (!db.access.enforced)
        return NOERROR;
    return !db.access.names.empty() && NameKey(user) == db.access.names[0] ? NOERROR : refusal;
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

/* The stamp a stored unread table was synced to, as far as it can be: one past both the clock and
 * every change the file holds is damage (the file's stamps follow the clock, so no sync took it),
 * which would keep every later document from becoming unread; it is taken as `covered`, so the
 * documents added from then on come in (those added since the lost stamp are taken as read). */
long long SoundSynced(Database& db, long long synced, long long covered)
{
    return synced > std::max(NowTicks(), LatestChange(db)) ? covered : synced;
}

/* The live documents added after one stamp up to another: an unread table synced to `upto` takes
 * the later ones in with its next update, never twice (which would mark a read one unread again). */
STATUS Documents(Database& db, long long after, long long upto, std::vector<NOTEID>& ids)
{
    // Every header is read and checked before it is passed over: a damaged column must not drop
    // a document from the table unseen.
    Statement get(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n");
    while (get.Step()) {
        NoteRow row;
        if (STATUS status = CheckNoteRow(get, 0, &row))
            return status;
        if (!row.deleted && row.noteClass == NOTE_CLASS_DOCUMENT && row.added > after && row.added <= upto)
            ids.push_back((NOTEID)row.id);
    }
    if (get.status())
        return get.status();
    // A document the handle's user may not see is never unread to it.
    if (db.access.enforced && !ids.empty()) {
        auto [low, high] = std::minmax_element(ids.begin(), ids.end());
        std::set<long long> hidden;
        bool none = false;
        if (STATUS status = HiddenDocuments(db, *low, *high, hidden, &none))
            return status;
        std::erase_if(ids, [&](NOTEID id) { return none || hidden.count(id); });
    }
    return NOERROR;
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
        CoveredSnapshot snapshot(db);
        if (snapshot.status())
            return snapshot.status();
        long long after = IsWildcard(since) ? -1 : TimedateToTicks(since);
        long long until = snapshot.until();
        if (retuntil)
            *retuntil = TicksToTimedate(until > after ? until : after < 0 ? 0 : after);
        std::vector<NOTEID> ids;
        std::set<long long> documents;
        Statement get(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM " NOTES_CHANGED_AFTER("?1") " ORDER BY n.note_id");
        get.Bind(1, after);
        while (get.Step()) {
            NoteRow row;
            if (STATUS status = CheckNoteRow(get, 0, &row))
                return status;
            if (ClassMatches((WORD)row.noteClass, mask))
                ids.push_back((NOTEID)row.id | (row.deleted ? NOTEID_DELETED : 0));
            if (db.access.enforced && !row.deleted && row.noteClass == NOTE_CLASS_DOCUMENT)
                documents.insert(row.id);
        }
        if (get.status())
            return get.status();
        // The documents the handle's user may not see are left out.
        if (!documents.empty()) {
            std::set<long long> hidden;
            bool none = false;
            if (STATUS status = HiddenDocuments(db, *documents.begin(), *documents.rbegin(), hidden, &none))
                return status;
            std::erase_if(ids, [&](NOTEID id) {
                return documents.count(id) && (none || hidden.count(id));
            });
        }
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
        // A new table's documents and the stamp it is synced to agree.
        CoveredSnapshot snapshot(db);
        if (snapshot.status())
            return snapshot.status();
        std::string name(user, userlength);
        if (STATUS status = MayReachUnread(db, name, ERR_ACL_CANNOT_READ))
            return status;
        std::vector<NOTEID> ids;
        long long synced = 0;
        Statement get(db.sql, "SELECT synced, ids FROM unread WHERE user = ?1");
        if (get.Bind(1, name).Step()) {
            synced = SoundSynced(db, get.Int(0), snapshot.until());
            ids = Unpack(get.Blob(1), get.Size(1));
        } else if (get.status()) {
            return get.status();
        } else if (!create) {
            return NOERROR;
        } else {
            synced = snapshot.until();
            if (STATUS status = Documents(db, -1, synced, ids))
                return status;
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
        if (STATUS status = MayReachUnread(db, name, ERR_ACL_CANNOT_CHANGE))
            return status;
        Transaction transaction(db.sql);
        if (transaction.status())
            return transaction.status();
        std::set<NOTEID> stored;
        long long synced = 0;
        Statement get(db.sql, "SELECT synced, ids FROM unread WHERE user = ?1");
        bool exists = get.Bind(1, name).Step();
        if (exists) {
            auto ids = Unpack(get.Blob(1), get.Size(1));
            stored.insert(ids.begin(), ids.end());
            synced = SoundSynced(db, get.Int(0), CoveredChange(db));
        } else {
            synced = CoveredChange(db);  // a new table takes in what the file holds now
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
        // The documents added since the table's stamp and its new stamp agree.
        CoveredSnapshot snapshot(db);
        if (snapshot.status())
            return snapshot.status();
        UnreadOrigin origin = OriginOf(table);
        if (origin.file.empty() || origin.file != db.file)
            origin = UnreadOrigin{db.file, snapshot.until()};
        std::vector<NOTEID> added;
        if (STATUS status = Documents(db, origin.synced, snapshot.until(), added))
            return status;
        // A table ended by another thread meanwhile fails here: that is reported, and no stamp
        // is recorded for a table that did not take the documents in.
        for (NOTEID id : added)
            if (STATUS status = PcIdTableInsert(table, id, nullptr))
                return status;
        for (NOTEID id : ids) {
            Statement live(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n WHERE n.note_id = ?1");
            NoteRow row;  // id 0 while the file has no such note
            if (live.Bind(1, id).Step()) {
                if (STATUS status = CheckNoteRow(live, 0, &row))
                    return status;
            } else if (live.status()) {
                return live.status();
            }
            if (row.id != id || row.deleted)
                if (STATUS status = PcIdTableDelete(table, id, nullptr))
                    return status;
        }
        origin.synced = std::max(origin.synced, snapshot.until());
        SetOrigin(table, origin);
        return NOERROR;
    });
}
