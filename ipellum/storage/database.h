/*
 * database.h: the engine's internal view of open databases: the handle table shared by database
 * files and directories, path resolution inside the data directory, the schema function and the
 * time and identity helpers the storage units share.
 */
#ifndef IPELLUM_DATABASE_H
#define IPELLUM_DATABASE_H

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "access.h"
#include "pcdb.h"
#include "pctypes.h"
#include "sqlite.h"

namespace ipellum {

/* Locks. Each database file (or directory) has one lock, shared by all the handles of it: a call
 * holds the lock of each file it works on for its whole length, so that threads on different
 * files never wait for each other. A call on two files takes both at its start, in address
 * order, and never takes a further file lock later. The tables shared by all files (database
 * handles, open notes and their item blocks, ID tables, ...) have short locks of their own, taken
 * inside file locks and never held while taking a file lock or calling out. Callers' callbacks
 * run with no lock held. The locks are recursive: engine calls nest. */
struct FileLock {
    std::recursive_mutex mutex;
};

/* Holds the locks of up to two files (none when the handle named none: the caller's lookup then
 * fails as it would without the lock). */
class StorageLock {
public:
    StorageLock() = default;
    explicit StorageLock(std::shared_ptr<FileLock> first, std::shared_ptr<FileLock> second = nullptr);
    // Every call on a note or database takes and drops one of these: the moves, the try and the
    // release are inline so that an uncontended lock costs little more than the mutex itself.
    StorageLock(StorageLock&& other) noexcept
        : locks{std::move(other.locks[0]), std::move(other.locks[1])}
    {
    }
    StorageLock& operator=(StorageLock&& other) noexcept
    {
        if (this != &other) {
            Unlock();
            locks[0] = std::move(other.locks[0]);
            locks[1] = std::move(other.locks[1]);
        }
        return *this;
    }
    StorageLock(const StorageLock&) = delete;
    StorageLock& operator=(const StorageLock&) = delete;
    ~StorageLock() { Unlock(); }
    /* The lock when it is free at once, else none held (never waits). */
    static StorageLock TryTake(const std::shared_ptr<FileLock>& lock)
    {
        StorageLock taken;
        if (lock && lock->mutex.try_lock())
            taken.locks[0] = lock;
        return taken;
    }
    void Unlock()
    {
        for (int i = 1; i >= 0; --i)
            if (locks[i]) {
                locks[i]->mutex.unlock();
                locks[i].reset();
            }
    }
    bool Holds(const std::shared_ptr<FileLock>& lock) const { return lock && (lock == locks[0] || lock == locks[1]); }

private:
    std::shared_ptr<FileLock> locks[2];
};

/* The lock of a database or directory handle, null for an unknown one. */
std::shared_ptr<FileLock> FileLockOf(DBHANDLE handle);
/* The lock of a file by its absolute path, shared by every handle of it. */
std::shared_ptr<FileLock> FileLockForPath(const std::filesystem::path& absolute);
StorageLock LockDatabase(DBHANDLE handle);
StorageLock LockDatabases(DBHANDLE first, DBHANDLE second);
/* Creating, renaming into place, deleting and opening files: one process-wide lock, so that a
 * delete never races an open of the same file. Taken before any file lock, never inside one. */
std::recursive_mutex& FilesMutex();

/* Marks a file as one of our databases (PRAGMA application_id). */
constexpr long long kApplicationId = 0x50564458;
/* The engine version written into new files and given by PcDbGetVersion. */
constexpr WORD kEngineVersion = PLATFORM_VERSION;

struct Database {
    WORD mode = 0;                  // DB_MODE_DATABASE or DB_MODE_DIRECTORY
    std::filesystem::path file;     // absolute path of the file or directory
    std::string canonical;          // as PcDbGetPath gives it
    std::string server;             // canonical server name; empty for the local machine
    WORD options = 0;               // PcDbOpenWithOptions options, accepted without effect
    Connection sql;                 // open for databases only
    std::shared_ptr<FileLock> lock; // the file's lock, set when the handle is made
    Access access;                  // what the handle's user may do, worked out when it opens
    // The storage objects made through this handle (allocated, or copied in for its notes): while
    // no note references one, only this handle reaches it. Guarded by the file's lock.
    std::set<DWORD> madeObjects;
    // Whether the file is named as a mail box, so that a save may have to route what it stored:
    // -1 until the first save asks. The name of an open file does not change, and the saves of
    // every other file are spared asking the router each time.
    signed char mailBoxName = -1;
    // The special notes (class, note id) as note reads found them in the connection's kept
    // snapshot `specialsSnapshot` (Connection::KeptSnapshot; 0: none read), so that the reads in
    // that snapshot tell a special note without a look-up each; and the note reads counted in
    // snapshot `readsSnapshot`, which read them at the third. Guarded by the file's lock.
    unsigned long long specialsSnapshot = 0;
    std::vector<std::pair<long long, long long>> specials;
    unsigned long long readsSnapshot = 0;
    unsigned readsInSnapshot = 0;
};

/* The database of a handle (a file, not a directory), or null. */
Database* FindDatabase(DBHANDLE handle);
/* The database or directory of a handle, or null. */
Database* FindHandle(DBHANDLE handle);
/* Runs `use` on the database of a handle under its file's lock: ERR_DB_BAD_HANDLE for no handle,
 * ERR_DB_IS_DIRECTORY for a directory's. */
template <class Use>
PC_NODISCARD STATUS WithDatabase(DBHANDLE handle, Use use)
{
    StorageLock lock = LockDatabase(handle);
    Database* db = FindDatabase(handle);
    if (!db)
        return FindHandle(handle) ? ERR_DB_IS_DIRECTORY : ERR_DB_BAD_HANDLE;
    return use(*db);
}
/* Every handle of the file lets go of the read snapshot its note reads keep (KeptRead), which
 * would keep a checkpoint that starts the log over waiting. Under the file's lock. */
void LetGoOfNoteSnapshots(const std::filesystem::path& file);
/* Records that the handle made the storage object: the id is its own from now on, and no other
 * handle of the file keeps a claim to it (an id taken again, as a copy that keeps the id it names
 * may, is a new object). Under the file's lock. */
void ClaimObject(Database& db, DWORD id);
/* Opens a database file (not a directory) and gives it a handle. */
PC_NODISCARD STATUS OpenDatabaseFile(const char* path, WORD options, DBHANDLE* rethandle);
STATUS CloseHandle(DBHANDLE handle);
/* Whether the session's user may act on the database file as a whole (delete, compact or replace
 * it), judged by its stored list as an open through that server (empty: the local machine) would
 * judge it: a manager may; ERR_ACL_NO_ACCESS at no access, ERR_ACL_CANNOT_ADMINISTER below manager.
 * Call without the file's lock: working out the access may read the address books. */
PC_NODISCARD STATUS MayAdministerFile(const std::filesystem::path& file, const std::string& server);
/* Opens an existing file as one of ours: header checks, WAL mode, schema brought up to date. */
PC_NODISCARD STATUS OpenFile(Database& db);
/* ERR_DB_NOT_DATABASE or ERR_DB_DAMAGED when the file cannot be one of our databases. */
PC_NODISCARD STATUS CheckFileHeader(const std::filesystem::path& file);
/* True when the file is a database of this engine (its header carries the engine's mark): the only
 * kind of file that creating with overwrite may replace. */
bool IsOwnDatabaseFile(const std::filesystem::path& file);
/* Removes what creations and copies killed before their end left in the directory: the engine's
 * own temporary databases (".NAME.new-PID" and their journals) of processes that are gone and that
 * nothing holds locked. */
void RemoveStaleTemporaries(const std::filesystem::path& directory);
/* True when a database handle of this process has the file open. */
bool IsFileOpen(const std::filesystem::path& absolute);

/* The absolute path for a caller's network path: its file part inside the data directory (or the
 * server's) unless absolute, climbing out with ".." refused; the canonical form given back to
 * callers (relative to that directory when inside it) and the server's canonical name (empty for
 * the local machine). canonical and server may be null. */
PC_NODISCARD STATUS ResolvePath(const char* path, std::filesystem::path* absolute, std::string* canonical,
                   std::string* server = nullptr);

/* Creates the schema in a new file or brings an older one up to date. */
PC_NODISCARD STATUS MigrateSchema(Connection& sql, bool creating);
/* The commit record beside a database file (see ReadCommitRecord). */
std::string CommitRecordPath(const std::filesystem::path& file);

/* Times: hundredths of a second since the start of the Julian day count, GMT. */
long long NowTicks();
TIMEDATE TicksToTimedate(long long ticks);
long long TimedateToTicks(const TIMEDATE& td);
/* A stamp with an "any" part: an open bound that excludes nothing. */
bool IsWildcard(const TIMEDATE& td);
/* TIMEDATE identities packed into one INTEGER column. */
inline long long PackTimedate(const TIMEDATE& td)
{
    return (long long)(((unsigned long long)td.date << 32) | td.time);
}
inline TIMEDATE UnpackTimedate(long long packed)
{
    TIMEDATE td;
    td.time = (DWORD)((unsigned long long)packed & 0xFFFFFFFFu);
    td.date = (DWORD)((unsigned long long)packed >> 32);
    return td;
}
/* A fresh universal id: random file part, creation time as note part. */
UNID NewUnid();
/* The id of a new database, its creation time: unique among the databases of the data directory
 * (in every process), and never ahead of the clock. */
long long NewDatabaseId();

/* Sleeps until the clock has passed the stamp, when that is near: a hundredth or two at most. A
 * stamp further ahead (the clock was set back) is not waited for. */
void WaitForClockPast(long long stamp);

/* The stamp of the latest change the file holds (0 for none). */
long long LatestChange(Database& db);
/* The stamp of a change being written to the file (call inside the write transaction): the clock,
 * and never earlier than a change the file holds. Changes of one hundredth share a stamp. */
long long NextFileStamp(Database& db);
/* The until of a changed-note table: a stamp that no change committed after this call can take,
 * so that the changes since it miss nothing (call holding the write lock, a Transaction, and
 * gather the changes under that same lock). It may wait for the clock to pass the latest change,
 * a hundredth at most, holding the lock. */
long long CoveredChange(Database& db);

/* The same for readers, who must not keep writers waiting: a covered stamp, then a read snapshot
 * to gather the changes in (they may hold some stamped later, which come again with the next
 * table). The write lock is tried without waiting and held only to read the latest stamp: when no
 * change is in flight and the clock has passed the latest change, that is covered; when it is of
 * this hundredth, the clock is let pass it and the lock tried again (three rounds at most); while a
 * change is in flight, or changes keep coming, the stamp before the latest one is taken. */
class CoveredSnapshot {
public:
    explicit CoveredSnapshot(Database& db);
    CoveredSnapshot(const CoveredSnapshot&) = delete;
    CoveredSnapshot& operator=(const CoveredSnapshot&) = delete;

    PC_NODISCARD STATUS status() const { return failure; }
    long long until() const { return covered; }

private:
    std::unique_ptr<ReadTransaction> reads;
    long long covered = 0;
    STATUS failure = 0;
};

/* Whether a note class is selected by a class mask: private design notes (0x1000) only by masks
 * that ask for them, others by any shared class bit. */
bool ClassMatches(WORD noteclass, WORD mask);

/* Writes the access control list of a new database (pcacl.h) into a file being built (inside the
 * caller's transaction). */
PC_NODISCARD STATUS InsertNewDatabaseAcl(Connection& sql);

/* The documents among note ids first to last that the handle's user may not see: all of them
 * below reader (`none`), or below reader with a public-documents flag those not marked public,
 * and those whose reader items do not name it (ids of other classes may be added: callers ask
 * only about documents). Empty when the list is not enforced. */
PC_NODISCARD STATUS HiddenDocuments(Database& db, long long first, long long last, std::set<long long>& hidden,
                       bool* none = nullptr);

/* The notes among ids first to last that the item PublicAccessItem marks public. */
PC_NODISCARD STATUS PublicDocuments(Database& db, long long first, long long last, std::set<long long>& publics);

/* Marks data or design of a database as modified now (inside the caller's transaction). */
PC_NODISCARD STATUS TouchDatabase(Database& db, bool design, long long stamp);

}  // namespace ipellum

#endif
