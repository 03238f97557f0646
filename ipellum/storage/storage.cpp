/*
 * storage.cpp: what the storage units share: the file locks, the data directory and path
 * resolution, times as the files keep them, universal ids and the class-mask rule.
 */
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include "database.h"
#include "pcdb.h"
#include "net.h"
#include "pcenv.h"
#include "pcnet.h"
#include "settings.h"
#include "pcnote.h"

namespace ipellum {

namespace {

// Julian day number of 1970-01-01 (the day count the date part of a TIMEDATE holds).
constexpr long long kUnixEpochJulianDay = 2440588;
constexpr long long kTicksPerDay = 8640000;

/* Whether a path lexically under root stays under it once links are followed: the path as the
 * system resolves it, and every link on the way, even one that leads nowhere yet (a database made
 * through it would land where it points). */
bool StaysInside(const std::filesystem::path& root, const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path realRoot = fs::weakly_canonical(root, error);
    if (error)
        realRoot = root;
    auto inside = [&](const fs::path& candidate) {
        std::error_code failed;
        fs::path real = fs::weakly_canonical(candidate, failed);
        if (failed)
            return false;
        fs::path relative = real.lexically_relative(realRoot);
        return !relative.empty() && *relative.begin() != "..";
    };
    if (!inside(path))
        return false;
    fs::path at = root;
    for (const fs::path& part : path.lexically_relative(root)) {
        at /= part;
        std::error_code failed;
        if (!fs::is_symlink(fs::symlink_status(at, failed)))
            continue;
        fs::path target = fs::read_symlink(at, failed);
        if (failed)
            return false;
        if (target.is_relative())
            target = at.parent_path() / target;
        if (!inside(target))
            return false;
    }
    return true;
}

/* C0 controls, DEL, and the C1 controls as UTF-8 encodes them (0xC2 0x80-0x9F). */
bool HoldsControlCharacter(const char* text)
{
    for (const unsigned char* at = (const unsigned char*)text; *at; ++at)
        if (*at < 0x20 || *at == 0x7F || (*at == 0xC2 && at[1] >= 0x80 && at[1] <= 0x9F))
            return true;
    return false;
}

}  // namespace

StorageLock::StorageLock(std::shared_ptr<FileLock> first, std::shared_ptr<FileLock> second)
{
    if (first == second)
        second.reset();
    if (first && second && std::less<FileLock*>()(second.get(), first.get()))
        std::swap(first, second);
    if (!first)
        std::swap(first, second);
    locks[0] = std::move(first);
    locks[1] = std::move(second);
    for (const auto& lock : locks)
        if (lock)
            lock->mutex.lock();
}

std::shared_ptr<FileLock> FileLockForPath(const std::filesystem::path& absolute)
{
    static std::mutex* mutex = new std::mutex;
    static auto* locks = new std::map<std::string, std::weak_ptr<FileLock>>;
    // Two paths of one file (a link, a different spelling) share its lock.
    std::error_code error;
    std::filesystem::path real = std::filesystem::weakly_canonical(absolute, error);
    std::string key = (error ? absolute : real).string();
    std::lock_guard<std::mutex> guard(*mutex);
    for (auto it = locks->begin(); it != locks->end();)
        it = it->second.expired() ? locks->erase(it) : std::next(it);
    std::shared_ptr<FileLock> lock = (*locks)[key].lock();
    if (!lock) {
        lock = std::make_shared<FileLock>();
        (*locks)[key] = lock;
    }
    return lock;
}

std::recursive_mutex& FilesMutex()
{
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

STATUS ResolvePath(const char* path, std::filesystem::path* absolute, std::string* canonical, std::string* server)
{
    if (!path)
        return ERR_DB_BAD_PATH;
    if (!PlatformStarted())
        return ERR_ENV_NOT_STARTED;
    char port[MAXPORTNAME], serverName[MAXPATH], file[MAXPATH];
    if (STATUS status = PcNetPathParse(path, port, serverName, file))
        return status;
    // A line break in a file name splits every list and log line that shows it.
    if (std::strpbrk(file, "\r\n"))
        return ERR_DB_BAD_PATH;
    // Nor does any other control character belong in a file name: an address book or a caller
    // could make files no listing shows as they are.
    if (HoldsControlCharacter(file))
        return ERR_DB_NAME_CONTROL;
    std::string base, serverCanonical;
    if (serverName[0]) {
        if (STATUS status = ServerDirectory(serverName, base, &serverCanonical))
            return status;
    } else {
        base = DataDirectory();
    }
    std::filesystem::path root = std::filesystem::path(base).lexically_normal();
    std::filesystem::path given(file);
    std::filesystem::path resolved;
    if (given.is_absolute()) {
        resolved = given.lexically_normal();
        // On a server an absolute path must still name something of that server's.
        if (serverName[0]) {
            std::filesystem::path relative = resolved.lexically_relative(root);
            if (relative.empty() || *relative.begin() == ".." || !StaysInside(root, resolved))
                return ERR_DB_OUTSIDE;
        }
    } else {
        std::filesystem::path relative = given.lexically_normal();
        if (!relative.empty() && *relative.begin() == "..")
            return ERR_DB_OUTSIDE;
        resolved = (root / relative).lexically_normal();
        // The text alone proves nothing: a link inside may lead out.
        if (!StaysInside(root, resolved))
            return ERR_DB_OUTSIDE;
    }
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    *absolute = text;
    if (canonical) {
        std::filesystem::path inside = absolute->lexically_relative(root);
        if (inside == ".")
            canonical->clear();
        else if (!inside.empty() && *inside.begin() != "..")
            *canonical = inside.generic_string();
        else
            *canonical = absolute->string();
        if (canonical->size() >= MAXPATH)
            return ERR_DB_BAD_PATH;
    }
    if (server)
        *server = serverCanonical;
    return NOERROR;
}

long long NowTicks()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    long long hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() / 10;
    return kUnixEpochJulianDay * kTicksPerDay + hundredths;
}

TIMEDATE TicksToTimedate(long long ticks)
{
    TIMEDATE td;
    td.date = (DWORD)(ticks / kTicksPerDay) & 0xFFFFFF;
    td.time = (DWORD)(ticks % kTicksPerDay);
    return td;
}

long long TimedateToTicks(const TIMEDATE& td)
{
    return (long long)(td.date & 0xFFFFFF) * kTicksPerDay + td.time;
}

bool IsWildcard(const TIMEDATE& td)
{
    return td.date == 0xFFFFFFFFu || td.time == 0xFFFFFFFFu;
}

void WaitForClockPast(long long stamp)
{
    // One read of the clock when it is past the stamp already, as at nearly every save.
    const long long now = NowTicks();
    if (now > stamp || stamp - now >= 2)
        return;
    while (NowTicks() <= stamp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

long long LatestChange(Database& db)
{
    long long known = 0;
    if (db.sql.KnownLatestStamp(&known))
        return known;
    // The changed keys lie in stamp order: the last one is the latest change, a step from the end.
    Statement latest(db.sql, "SELECT coalesce((SELECT at FROM note_keys WHERE kind = 1 ORDER BY at DESC LIMIT 1), 0)");
    if (!latest.Step())
        return 0;
    if (!sqlite3_get_autocommit(db.sql.handle()))
        db.sql.KnowLatestStamp(latest.Int(0));  // read in a snapshot, which the version names
    return latest.Int(0);
}

long long NextFileStamp(Database& db)
{
    // The clock. Changes of one hundredth share its stamp; a file that holds a later change than
    // the clock says (it was set back) stamps with that one, so a file's stamps never decrease.
    return std::max(NowTicks(), LatestChange(db));
}

long long CoveredChange(Database& db)
{
    long long latest = LatestChange(db), now = NowTicks();
    if (latest < now)
        return latest;  // every later change is stamped with a later clock
    if (latest - now < 2) {
        // A change of this hundredth: the next one may still share its stamp. No change commits
        // while the caller holds the write lock, and once the clock has passed the stamp, none can.
        WaitForClockPast(latest);
        return latest;
    }
    // Changes stamped ahead of the clock: the next change may take the latest stamp again, so
    // only what lies before it is covered (its notes come again with the next table).
    return latest - 1;
}

CoveredSnapshot::CoveredSnapshot(Database& db)
{
    sqlite3* handle = db.sql.handle();
    int state = handle ? sqlite3_txn_state(handle, nullptr) : SQLITE_TXN_NONE;
    if (state == SQLITE_TXN_WRITE) {
        covered = CoveredChange(db);  // the caller's own write lock: no change is in flight
    } else if (state == SQLITE_TXN_READ) {
        covered = std::max(LatestChange(db) - 1, 0LL);  // inside the caller's snapshot a change may be in flight
    } else {
        for (int round = 0;; ++round) {
            bool locked = false;
            if ((failure = db.sql.TryBeginImmediate(&locked)))
                return;
            long long latest = LatestChange(db), now = NowTicks();
            if (locked) {
                // Ending the lock just taken writes nothing; should it fail all the same, the
                // connection may still hold the write lock, and no snapshot is taken over it.
                if ((failure = db.sql.Rollback()))
                    return;
            }
            if (locked && latest < now) {
                covered = latest;  // every later change is stamped with a later clock
                break;
            }
            if (!locked || latest - now >= 2 || round == 2) {
                covered = std::max(latest - 1, 0LL);  // every later change is stamped at the latest or later
                break;
            }
            WaitForClockPast(latest);
        }
    }
    reads = std::make_unique<ReadTransaction>(db.sql);
    failure = reads->status();
}

long long NewDatabaseId()
{
    // A database id is the file's creation time and tells it from every other file. The ids of a
    // data directory are taken under a lock of the directory that every process of it takes, held
    // until the clock has passed the id, so the next one, in any process, is later; within the
    // process the last id keeps them apart should the clock go back.
    static long long last = 0;
    static std::mutex* mutex = new std::mutex;
    std::lock_guard<std::mutex> lock(*mutex);
    int directory = open(DataDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0)
        while (flock(directory, LOCK_EX) != 0 && errno == EINTR) {
        }
    long long id = std::max(NowTicks(), last + 1);
    last = id;
    WaitForClockPast(id);
    if (directory >= 0)
        close(directory);  // releases the lock
    return id;
}

namespace {

/* Counts the forks this process came out of as a child: a generator seeded under another count
 * was seeded in an ancestor. Read at every new note, where asking for the process id is a system
 * call each time. */
std::atomic<unsigned> forksAsChild{0};

void CountForkInChild()
{
    forksAsChild.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

UNID NewUnid()
{
    // Seeded again in a forked child, which would otherwise repeat its parent's universal ids.
    static std::mt19937_64* generator = nullptr;
    static unsigned seededAt = 0;
    static std::mutex* mutex = new std::mutex;
    static const int registered = pthread_atfork(nullptr, nullptr, CountForkInChild);
    (void)registered;
    std::lock_guard<std::mutex> lock(*mutex);
    const unsigned forks = forksAsChild.load(std::memory_order_relaxed);
    if (!generator || seededAt != forks) {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), (unsigned)getpid(), (unsigned)NowTicks()};
        delete generator;
        generator = new std::mt19937_64(seed);
        seededAt = forks;
    }
    UNID unid;
    unsigned long long random = (*generator)();
    unid.file.time = (DWORD)random;
    unid.file.date = (DWORD)(random >> 32);
    unid.note = TicksToTimedate(NowTicks());  // the random part keeps universal ids apart
    return unid;
}

bool ClassMatches(WORD noteclass, WORD mask)
{
    noteclass &= (WORD)~NOTE_CLASS_DEFAULT;
    if (noteclass & NOTE_CLASS_PRIVATE)
        return (mask & NOTE_CLASS_PRIVATE) != 0;
    return (noteclass & mask) != 0;
}

}  // namespace ipellum
