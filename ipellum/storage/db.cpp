/*
 * db.cpp: opening and closing databases by network path, through one handle table shared by
 * database files and directories (the local data directory, a server's, or a folder inside one).
 * A file is checked before SQLite sees it, so that a damaged or foreign file gives a clear status.
 */
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <mutex>
#include <system_error>
#include <thread>

#include "database.h"
#include "handles.h"
#include "invariants.h"
#include "pellum.h"
#include "settings.h"

namespace ipellum {

namespace {

HandleTable<Database>& Databases()
{
    static HandleTable<Database>* table = new HandleTable<Database>;
    return *table;
}

/* The handle table's own lock: held only to find, add or remove an entry. */
std::recursive_mutex& DatabasesMutex()
{
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}
using TableLock = std::lock_guard<std::recursive_mutex>;

void CloseAll()
{
    std::vector<DBHANDLE> handles;
    {
        TableLock table(DatabasesMutex());
        Databases().ForEach([&](WORD handle, Database&) { handles.push_back(handle); });
    }
    for (DBHANDLE handle : handles)
        CloseHandle(handle);
}

STATUS AddHandle(std::unique_ptr<Database> db, DBHANDLE* rethandle)
{
    AtPlatformTerm(CloseAll);
    db->lock = FileLockForPath(db->file);
    TableLock table(DatabasesMutex());
    DBHANDLE handle = Databases().Add(std::move(db));
    if (!handle)
        return ERR_DB_TOO_MANY_OPEN;
    *rethandle = handle;
    return NOERROR;
}

}  // namespace

STATUS CheckFileHeader(const std::filesystem::path& file)
{
    // Only a regular file is a database: a pipe or a device is refused, never waited on (opened
    // without blocking, looked at through the descriptor read from).
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return ERR_DB_CANNOT_OPEN;
    struct stat info {};
    unsigned char header[100] = {};
    bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    unsigned long long size = regular ? (unsigned long long)info.st_size : 0;
    bool read = regular && size >= 512 && ::pread(fd, header, sizeof header, 0) == (ssize_t)sizeof header;
    ::close(fd);
    if (!read)
        return ERR_DB_NOT_DATABASE;
    std::error_code error;
    if (std::memcmp(header, "SQLite format 3", 16) != 0)
        return ERR_DB_NOT_DATABASE;
    unsigned pageSize = (unsigned)header[16] << 8 | header[17];
    if (pageSize == 1)
        pageSize = 65536;
    auto be32 = [&](int at) {
        return (unsigned long long)header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3];
    };
    unsigned long long pages = be32(28);
    // The page count is valid when the change counter matches the version-valid-for number; a file
    // shorter than that count says is a truncated copy. Not while a write-ahead log holds frames: a
    // checkpoint cut short by a crash may have written page 1 before the pages that lengthen the
    // file, and opening the database replays the log.
    std::filesystem::path log = file;
    log += "-wal";
    auto logSize = std::filesystem::file_size(log, error);
    bool logHoldsFrames = !error && logSize > 32;
    if (pages && be32(24) == be32(92) && pages * pageSize > size && !logHoldsFrames)
        return ERR_DB_DAMAGED;
    return NOERROR;
}

std::string CommitRecordPath(const std::filesystem::path& file)
{
    return file.string() + "-commits";
}

namespace {

/* ERR_DB_DAMAGED when the file holds fewer write transactions than its commit record saw reach
 * the disk: the write-ahead log lost committed frames (a damaged frame ends its replay, and every
 * commit after it is gone). The database id is given back for the record. A file this cannot
 * read is left to the checks that follow. */
STATUS CheckCommitCount(Connection& sql, bool haveRecord, long long recordedId, long long recorded,
                        long long* databaseId)
{
    ReadTransaction snapshot(sql);
    Statement id(sql, "SELECT created FROM database_info");
    if (!id.Step())
        return NOERROR;
    *databaseId = id.Int(0);
    if (!haveRecord || recordedId != *databaseId)
        return NOERROR;  // no record, or one left by another database of that name
    // Read before the schema is brought up to date, so that a damaged log is found before
    // anything is written: the count is in database_info from schema version 6 on, in a table of
    // its own before (none in a file made before counts were kept).
    Statement table(sql, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'commit_count'");
    bool ownTable = table.Step();
    Statement column(sql, "SELECT 1 FROM pragma_table_info('database_info') WHERE name = 'commits'");
    long long count = 0;
    if (ownTable || column.Step()) {
        Statement get(sql, ownTable ? "SELECT commits FROM commit_count" : "SELECT commits FROM database_info");
        if (get.Step())
            count = get.Int(0);
        else if (get.status())
            return get.status();
    }
    return count < recorded ? ERR_DB_DAMAGED : NOERROR;
}

}  // namespace

bool IsOwnDatabaseFile(const std::filesystem::path& file)
{
    if (CheckFileHeader(file) != NOERROR)
        return false;
    unsigned char header[72] = {};
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool read = ::pread(fd, header, sizeof header, 0) == (ssize_t)sizeof header;
    ::close(fd);
    if (!read)
        return false;
    long long application = (long long)header[68] << 24 | header[69] << 16 | header[70] << 8 | header[71];
    return application == kApplicationId;
}

STATUS OpenFile(Database& db)
{
    if (STATUS status = CheckFileHeader(db.file))
        return status;
    // The record first, then the file: a commit another process makes in between raises the
    // file's count before its record, so the two never disagree for a sound file.
    std::string record = CommitRecordPath(db.file);
    long long recordedId = 0, recorded = 0, databaseId = 0;
    bool haveRecord = ReadCommitRecord(record, &recordedId, &recorded);
    if (STATUS status = db.sql.Open(db.file.string(), false))
        return status;
    STATUS status = db.sql.Exec("PRAGMA journal_mode = WAL");
    if (!status) {
        Statement mode(db.sql, "PRAGMA journal_mode");
        if (mode.Step() && mode.Text(0) == "wal")
            db.sql.UseVersions();
    }
    if (!status)
        status = db.sql.SetSync(Connection::Sync::Full);
    // A page cache of 16 MB rather than SQLite's 2 MB: searches and index queries look up notes
    // all over the file, and each page missing from the cache is a read from the disk cache.
    // "DatabaseCacheKB" sets it otherwise (64 KB to 1 GB), for a process that holds many files
    // open or has memory to spare.
    if (!status) {
        long long kib = 16384;
        std::string setting;
        if (SettingText("DatabaseCacheKB", setting) && std::strtoll(setting.c_str(), nullptr, 10) > 0)
            kib = std::clamp(std::strtoll(setting.c_str(), nullptr, 10), 64LL, 1LL << 20);
        std::string pragma = "PRAGMA cache_size = -" + std::to_string(kib);
        status = db.sql.Exec(pragma.c_str());
    }
    // A note read's snapshot is kept for the next read at most 10 ms after the last: far longer
    // than the gap between reads in a run (microseconds, or the little work a caller does on each
    // note), so a run keeps taking it over, and short enough that another process's checkpoint or
    // compaction hardly notices an idle handle. "NoteSnapshotMS" sets it otherwise (0 keeps none,
    // at most 1000).
    if (!status) {
        std::string setting;
        if (SettingText("NoteSnapshotMS", setting)) {
            char* end = nullptr;
            long long ms = std::strtoll(setting.c_str(), &end, 10);
            if (end != setting.c_str())
                db.sql.KeepSnapshotsFor((unsigned)std::clamp(ms, 0LL, 1000LL));
        }
    }
    if (!status)
        status = CheckCommitCount(db.sql, haveRecord, recordedId, recorded, &databaseId);
    if (status == ERR_DB_DAMAGED) {
        // Nothing is written and the log is not folded into the file: it stays as it was found.
        db.sql.CloseKeepingLog();
        return status;
    }
    if (!status)
        status = MigrateSchema(db.sql, false);
    if (!status) {
        Statement check(db.sql, "SELECT count(*) FROM database_info");
        if (!check.Step() || check.Int(0) != 1)
            status = check.status() ? check.status() : ERR_DB_DAMAGED;
    }
    if (!status && !databaseId) {
        Statement id(db.sql, "SELECT created FROM database_info");
        if (id.Step())
            databaseId = id.Int(0);
    }
    if (!status)
        db.sql.KeepCommitRecord(record, databaseId);
    if (status)
        db.sql.Close();
    return status;
}

std::shared_ptr<FileLock> FileLockOf(DBHANDLE handle)
{
    TableLock table(DatabasesMutex());
    Database* db = Databases().Find(handle);
    return db ? db->lock : nullptr;
}

StorageLock LockDatabase(DBHANDLE handle)
{
    return StorageLock(FileLockOf(handle));
}

StorageLock LockDatabases(DBHANDLE first, DBHANDLE second)
{
    return StorageLock(FileLockOf(first), FileLockOf(second));
}

// A database stays in the table while its file's lock is held: only CloseHandle removes it, under
// that lock. So a pointer found under the file's lock is good until the lock is released.
// Every handle in the table is of one of the two kinds and holds its file's lock from the start.
Database* FindHandle(DBHANDLE handle)
{
    TableLock table(DatabasesMutex());
    Database* db = Databases().Find(handle);
    ENGINE_ASSERT(!db || db->mode == DB_MODE_DATABASE || db->mode == DB_MODE_DIRECTORY);
    ENGINE_ASSERT(!db || db->lock);
    return db;
}

Database* FindDatabase(DBHANDLE handle)
{
    TableLock table(DatabasesMutex());
    Database* db = Databases().Find(handle);
    ENGINE_ASSERT(!db || db->mode == DB_MODE_DATABASE || db->mode == DB_MODE_DIRECTORY);
    ENGINE_ASSERT(!db || db->lock);
    return db && db->mode == DB_MODE_DATABASE ? db : nullptr;
}

void ClaimObject(Database& db, DWORD id)
{
    TableLock table(DatabasesMutex());
    Databases().ForEach([&](WORD, Database& other) {
        if (&other != &db && other.mode == DB_MODE_DATABASE && other.file == db.file)
            other.madeObjects.erase(id);
    });
    db.madeObjects.insert(id);
}

void LetGoOfNoteSnapshots(const std::filesystem::path& file)
{
    TableLock table(DatabasesMutex());
    std::error_code error;
    Databases().ForEach([&](WORD, Database& db) {
        if (db.mode == DB_MODE_DATABASE && (db.file == file || std::filesystem::equivalent(db.file, file, error)))
            db.sql.LetGoOfSnapshot();
    });
}

namespace {

/* The sweeper: one engine thread of the process that lets go of the snapshots note reads keep
 * (KeptRead) once no read took them over for their connection's bound, so that a handle left idle
 * after a read keeps no other process's checkpoint or compaction waiting. It starts with the first
 * snapshot kept, sleeps while none is, and stops at the platform's last stop. It never waits for a
 * file's lock: a file whose lock is held is in use, and its handle lets go itself or at the next
 * tick. */
struct Sweeper {
    std::mutex mutex;  // guards the fields below but the atomics, and the thread's sleep
    std::condition_variable wake;
    std::condition_variable settled;  // `starting` cleared, or a stopped thread joined
    std::thread thread;
    bool running = false, stop = false, retick = false;
    // The thread was made and has not yet taken `pass`: it is still setting itself up (the
    // sanitizer's and the C library's thread start allocate).
    bool starting = false;
    // Due: some snapshot may be kept. Cleared by the sweeper before each pass looks at the
    // connections, set again by the pass that finds one kept or by the read that keeps one and
    // finds it clear (both sequentially consistent, against the connections' marks).
    std::atomic<bool> due{false};
    std::atomic<long long> tickNs{LLONG_MAX};  // half the shortest bound of the snapshots kept
    // Held by the thread for everything it does but its sleep on `wake`: a pass (the file locks
    // it takes, the table's) and all between (waking, the tick, the allocator's locks that any
    // allocation takes). A fork takes it, so that the child finds none of them held by a thread
    // it does not have. Lock order: `pass` before `mutex`; no one waits for `pass` holding `mutex`.
    std::mutex pass;
};

// The process's sweeper, made at its first use; a forked child drops its parent's (whose thread
// it does not have) and makes its own. Never destroyed: a late stop still finds it.
std::atomic<Sweeper*> currentSweeper{nullptr};
// The fork's handlers all run in the thread that forks (the child's in its copy of it): two
// threads forking at once keep apart.
thread_local Sweeper* forkPaused = nullptr;
thread_local bool forkWhileSweeping = false;  // the sweeper's thread ran as the process forked

/* The fork waits until the sweeper's thread is asleep or not there: not while it starts (until
 * it holds `pass`) nor while it ends (until StopSweeper joined it), nor while it is awake (it
 * holds `pass`). It then holds `pass` and `mutex` over the fork, so that no thread starts or
 * wakes meanwhile; a sleep is never waited for. */
void BeforeFork()
{
    forkPaused = currentSweeper.load();
    forkWhileSweeping = false;
    if (!forkPaused)
        return;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(forkPaused->mutex);
            forkPaused->settled.wait(guard, [] { return !forkPaused->starting && !forkPaused->stop; });
        }
        forkPaused->pass.lock();
        forkPaused->mutex.lock();
        if (!forkPaused->starting && !forkPaused->stop)
            break;
        // A thread started or a stop began between the two: wait for it again.
        forkPaused->mutex.unlock();
        forkPaused->pass.unlock();
    }
    forkWhileSweeping = forkPaused->running;
}

void AfterForkInParent()
{
    if (forkPaused) {
        forkPaused->mutex.unlock();
        forkPaused->pass.unlock();
    }
    forkPaused = nullptr;
}

// The thread checker cannot start a thread in a child forked from a process with threads: such a
// child keeps no snapshot there, as if its bound were 0.
#if defined(__SANITIZE_THREAD__)
constexpr bool kChildMayStartThreads = false;
#else
constexpr bool kChildMayStartThreads = true;
#endif
bool forkedFromSweeper = false;

void AfterForkInChild()
{
    if (forkWhileSweeping)
        forkedFromSweeper = true;
    currentSweeper.store(nullptr);
    forkPaused = nullptr;
}

Sweeper& TheSweeper()
{
    static const int registered = pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
    (void)registered;
    Sweeper* sweeper = currentSweeper.load();
    if (sweeper)
        return *sweeper;
    Sweeper* made = new Sweeper;
    if (currentSweeper.compare_exchange_strong(sweeper, made))
        return *made;
    delete made;
    return *sweeper;
}

void LowerTick(Sweeper& sweeper, long long ns, bool* lowered)
{
    long long now = sweeper.tickNs.load();
    while (ns < now)
        if (sweeper.tickNs.compare_exchange_weak(now, ns)) {
            *lowered = true;
            return;
        }
}

long long HalfBound(unsigned ms)
{
    return std::max(1LL, (long long)ms * 1000000 / 2);
}

/* One pass, run by the sweeper's thread holding `pass`: every connection of this process that
 * keeps a snapshot is swept under its file's lock when that lock is free. Sets the sweeper due
 * again while any stays kept. */
void SweepPass(Sweeper& sweeper)
{
    struct Kept {
        DBHANDLE handle;
        std::shared_ptr<FileLock> lock;
        unsigned bound;
    };
    sweeper.tickNs.store(LLONG_MAX);
    sweeper.due.store(false);
    std::vector<Kept> kept;
    {
        TableLock table(DatabasesMutex());
        Databases().ForEach([&](WORD handle, Database& db) {
            if (db.mode == DB_MODE_DATABASE && db.sql.KeepsSnapshot())
                kept.push_back({handle, db.lock, db.sql.SnapshotBound()});
        });
    }
    bool remain = false, lowered = false;
    for (const Kept& k : kept) {
        StorageLock taken = StorageLock::TryTake(k.lock);
        bool swept = false, still = true;
        if (taken.Holds(k.lock)) {
            // The handle may have closed since, and its number gone to another file's.
            Database* db = FindDatabase(k.handle);
            swept = true;
            still = db && db->lock == k.lock && db->sql.SweepSnapshot();
        }
        if (still || !swept) {
            remain = true;
            LowerTick(sweeper, HalfBound(k.bound), &lowered);
        }
    }
    if (remain)
        sweeper.due.store(true);
}

void RunSweeper(Sweeper* sweeper)
{
    std::unique_lock<std::mutex> pass(sweeper->pass);
    std::unique_lock<std::mutex> guard(sweeper->mutex);
    sweeper->starting = false;
    sweeper->settled.notify_all();
    // The sleeps let go of `pass` and take it back before `mutex` (the lock order); whatever
    // they found, the loop looks again before it acts.
    auto sleep = [&](auto&& until) {
        pass.unlock();
        until();
        guard.unlock();
        pass.lock();
        guard.lock();
    };
    while (!sweeper->stop) {
        if (!sweeper->due.load()) {
            sleep([&] { sweeper->wake.wait(guard, [&] { return sweeper->stop || sweeper->due.load(); }); });
            continue;
        }
        sweeper->retick = false;
        long long ns = std::min(sweeper->tickNs.load(), 1000000000LL);
        // Woken early by a shorter bound: the wait starts again with it. A pass comes only after
        // a whole tick, so that a snapshot read since the last pass is let go of no sooner than a
        // tick after its read, and no later than two.
        bool woken = false;
        sleep([&] {
            woken = sweeper->wake.wait_for(guard, std::chrono::nanoseconds(ns),
                                           [&] { return sweeper->stop || sweeper->retick; });
        });
        if (woken || sweeper->stop || sweeper->retick)
            continue;
        guard.unlock();
        SweepPass(*sweeper);
        guard.lock();
    }
    // `pass` and `mutex` are let go of here; what the thread's end frees comes after, and a fork
    // waits for it through `stop`, which stays set until StopSweeper joined the thread.
}

void StopSweeper()
{
    Sweeper* sweeper = currentSweeper.load();
    if (!sweeper)
        return;
    std::thread ending;
    {
        std::lock_guard<std::mutex> guard(sweeper->mutex);
        if (!sweeper->running)
            return;
        sweeper->stop = true;
        ending = std::move(sweeper->thread);
    }
    sweeper->wake.notify_all();
    ending.join();
    std::lock_guard<std::mutex> guard(sweeper->mutex);
    sweeper->running = sweeper->stop = false;
    sweeper->due.store(false);
    sweeper->tickNs.store(LLONG_MAX);
    sweeper->settled.notify_all();
}

/* A library unloaded from a process that goes on (or a process that exits without the last
 * PcTerm) ends the thread first: it must not run on in code that is gone. */
__attribute__((destructor)) void StopSweeperAtUnload()
{
    StopSweeper();
}

}  // namespace

bool SweepKeptSnapshotsWithin(unsigned ms)
{
    if (!kChildMayStartThreads && forkedFromSweeper)
        return false;
    Sweeper& sweeper = TheSweeper();
    bool lowered = false;
    LowerTick(sweeper, HalfBound(ms), &lowered);
    if (sweeper.due.load() && !lowered)
        return true;
    bool started = false, sweeping = true;
    {
        std::lock_guard<std::mutex> guard(sweeper.mutex);
        sweeper.due.store(true);
        sweeper.retick = true;
        if (!sweeper.running && !sweeper.stop) {
            // A process that cannot start a thread keeps no snapshot: a read is never failed
            // for it.
            // The thread blocks every signal (it inherits the mask it starts with): a signal
            // meant for the process goes to a thread of the caller's.
            sigset_t all, before;
            sigfillset(&all);
            pthread_sigmask(SIG_SETMASK, &all, &before);
            // A fork waits from here until the thread holds `pass`: its start allocates.
            sweeper.starting = true;
            try {
                sweeper.thread = std::thread(RunSweeper, &sweeper);
                sweeper.running = started = true;
            } catch (const std::system_error&) {
                sweeper.starting = false;
                sweeper.settled.notify_all();
                sweeper.due.store(false);
                sweeping = false;
            }
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
        }
    }
    sweeper.wake.notify_one();
    // The thread ends with the platform, before it drops its settings; the handles close first
    // (registered before any read), and the thread only reaches them through the table.
    if (started)
        AtPlatformTerm(StopSweeper);
    return sweeping;
}

bool IsFileOpen(const std::filesystem::path& absolute)
{
    TableLock table(DatabasesMutex());
    bool open = false;
    std::error_code error;
    Databases().ForEach([&](WORD, Database& db) {
        if (db.mode == DB_MODE_DATABASE && (db.file == absolute || std::filesystem::equivalent(db.file, absolute, error)))
            open = true;
    });
    return open;
}

namespace {

/* What every open does first: the handle cleared, and the record of an existing file or directory
 * at the resolved path. */
STATUS BeginOpen(const char* path, DBHANDLE* rethandle, std::unique_ptr<Database>* db)
{
    if (!rethandle)
        return ERR_DB_NULL_ARGUMENT;
    *rethandle = NULLHANDLE;
    *db = std::make_unique<Database>();
    if (STATUS status = ResolvePath(path, &(*db)->file, &(*db)->canonical, &(*db)->server))
        return status;
    std::error_code error;
    return std::filesystem::exists((*db)->file, error) ? NOERROR : ERR_DB_NOT_FOUND;
}

}  // namespace

STATUS OpenDatabaseFile(const char* path, WORD options, DBHANDLE* rethandle)
{
    std::unique_ptr<Database> db;
    if (STATUS status = BeginOpen(path, rethandle, &db))
        return status;
    std::error_code error;
    if (std::filesystem::is_directory(db->file, error))
        return ERR_DB_IS_DIRECTORY;
    db->mode = DB_MODE_DATABASE;
    db->options = options;
    std::lock_guard<std::recursive_mutex> files(FilesMutex());
    {
        // Once per folder and process: what a killed creation left beside the databases goes.
        // Never destroyed: databases are opened until the process ends.
        static std::mutex& mutex = *new std::mutex;
        static auto& cleaned = *new std::set<std::filesystem::path>;
        std::filesystem::path folder = db->file.parent_path();
        std::lock_guard<std::mutex> guard(mutex);
        if (cleaned.insert(folder).second)
            RemoveStaleTemporaries(folder);
    }
    if (STATUS status = OpenFile(*db))
        return status;
    if (STATUS status = WorkOutAccess(db->sql, db->server, db->access))
        return status;
    return AddHandle(std::move(db), rethandle);
}

STATUS MayAdministerFile(const std::filesystem::path& file, const std::string& server)
{
    Database db;
    db.file = file;
    db.server = server;
    if (STATUS status = OpenFile(db)) {
        // A file whose list cannot be read gives no user of a server a right to it; a local file
        // is judged as before lists were enforced.
        return server.empty() ? NOERROR : status;
    }
    STATUS status = WorkOutAccess(db.sql, server, db.access);
    db.sql.Close();
    if (status)
        return status;
    return db.access.MayManage() ? NOERROR : ERR_ACL_CANNOT_ADMINISTER;
}

STATUS CloseHandle(DBHANDLE handle)
{
    StorageLock lock = LockDatabase(handle);
    std::unique_ptr<Database> closing;
    {
        TableLock table(DatabasesMutex());
        closing = Databases().Remove(handle);
    }
    // The connection closes under the file's lock, outside the table's.
    return closing ? NOERROR : ERR_DB_BAD_HANDLE;
}

}  // namespace ipellum

using namespace ipellum;

STATUS PcDbOpenWithOptions(const char* path, WORD options, WORD, const void*, DBHANDLE* rethandle, const void*, void*)
{
    std::unique_ptr<Database> db;
    if (STATUS status = BeginOpen(path, rethandle, &db))
        return status;
    std::error_code error;
    if (!std::filesystem::is_directory(db->file, error))
        return OpenDatabaseFile(path, options, rethandle);
    db->mode = DB_MODE_DIRECTORY;
    return AddHandle(std::move(db), rethandle);
}

STATUS PcDbOpen(const char* path, DBHANDLE* rethandle)
{
    return PcDbOpenWithOptions(path, 0, 0, nullptr, rethandle, nullptr, nullptr);
}

STATUS PcDbClose(DBHANDLE handle)
{
    return CloseHandle(handle);
}

STATUS PcDbGetVersion(DBHANDLE handle, WORD* retversion)
{
    if (!retversion)
        return ERR_DB_NULL_ARGUMENT;
    *retversion = 0;
    StorageLock lock = LockDatabase(handle);
    Database* db = FindHandle(handle);
    if (!db)
        return ERR_DB_BAD_HANDLE;
    if (db->mode == DB_MODE_DIRECTORY) {
        *retversion = PLATFORM_VERSION;
        return NOERROR;
    }
    Statement get(db->sql, "SELECT engine_version FROM database_info");
    if (!get.Step())
        return get.status() ? get.status() : ERR_DB_DAMAGED;
    *retversion = (WORD)get.Int(0);
    return NOERROR;
}
