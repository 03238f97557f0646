/*
 * storage.cpp: what the storage units share: the file locks, the data directory and path
 * resolution, times as the files keep them, universal ids and the class-mask rule.
 */
#include <chrono>
#include <map>
#include <mutex>
#include <random>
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
// Hundredths of a second in a day: 24 * 60 * 60 * 100.
constexpr long long kTicksPerDay = 8640000;

}  // namespace

// Locks up to two files in ascending address order, so that two threads naming the same pair in
// opposite order cannot deadlock. Either may be null; one file given twice is locked once, and a
// single lock ends up in slot 0.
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

StorageLock::StorageLock(StorageLock&& other) noexcept
{
    // A moved-from shared_ptr is null, so the mutexes stay locked and only the new object will
    // unlock them.
    locks[0] = std::move(other.locks[0]);
    locks[1] = std::move(other.locks[1]);
}

StorageLock& StorageLock::operator=(StorageLock&& other) noexcept
{
    if (this != &other) {
        // Without this the mutexes held so far would stay locked once their slots are overwritten.
        Unlock();
        locks[0] = std::move(other.locks[0]);
        locks[1] = std::move(other.locks[1]);
    }
    return *this;
}

void StorageLock::Unlock()
{
    for (int i = 1; i >= 0; --i)
        if (locks[i]) {
            // The unlock comes before the reset, which may drop the last reference and destroy the
            // mutex. The emptied slot makes a second call harmless.
            locks[i]->mutex.unlock();
            locks[i].reset();
        }
}

std::shared_ptr<FileLock> FileLockForPath(const std::filesystem::path& absolute)
{
    static std::mutex* mutex = new std::mutex;
    static auto* locks = new std::map<std::string, std::weak_ptr<FileLock>>;
    // Two paths of one file (a link, a different spelling) share its lock.
    std::error_code error;
    // weakly_canonical also takes a path whose last parts do not exist yet; if it fails, the path
    // as given becomes the key.
    std::filesystem::path real = std::filesystem::weakly_canonical(absolute, error);
    std::string key = (error ? absolute : real).string();
    std::lock_guard<std::mutex> guard(*mutex);
    for (auto it = locks->begin(); it != locks->end();)
        it = it->second.expired() ? locks->erase(it) : std::next(it);
    // The map holds weak references, so a lock lives as long as some caller keeps it. A new key
    // gets an empty entry here, whose lock() is null.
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
            if (relative.empty() || *relative.begin() == "..")
                return ERR_DB_OUTSIDE;
        }
    } else {
        // Normalizing moves any ".." that climbs out to the front, so checking the first part is
        // enough: "a/../b" becomes "b", while "a/../../b" becomes "../b" and is refused.
        std::filesystem::path relative = given.lexically_normal();
        if (!relative.empty() && *relative.begin() == "..")
            return ERR_DB_OUTSIDE;
        resolved = (root / relative).lexically_normal();
    }
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    *absolute = text;
    if (canonical) {
        // With root "/data", "/data/mail/a.db" gives "mail/a.db", "/data" gives an empty name, and
        // "/tmp/a.db" keeps its full path.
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

// Hundredths of a second counted from Julian day 0: one second into 1970-01-02 UTC is 2440589 *
// 8640000 + 100.
long long NowTicks()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    long long hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() / 10;
    return kUnixEpochJulianDay * kTicksPerDay + hundredths;
}

// The day number goes into the low 24 bits of the date and the rest of the day into the time.
// TimedateToTicks ignores the date's top byte, so a value that uses it does not survive a round
// trip.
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

// Strictly increasing within the process: if the last stamp was 100 and the clock still says 100,
// or was set back to 90, the result is 101.
long long NextStamp()
{
    static long long last = 0;
    static std::mutex* mutex = new std::mutex;
    std::lock_guard<std::mutex> lock(*mutex);
    long long now = NowTicks();
    last = now > last ? now : last + 1;
    return last;
}

long long NextFileStamp(Database& db)
{
    long long stamp = NextStamp();
    // The file may hold stamps ahead of this process's clock: with 500 stored and a stamp of 450,
    // the result is 501. An empty table gives NULL and leaves the stamp alone.
    Statement latest(db.sql, "SELECT max(changed) FROM notes");
    if (latest.Step() && !latest.IsNull(0) && latest.Int(0) >= stamp)
        stamp = latest.Int(0) + 1;
    return stamp;
}

UNID NewUnid()
{
    // Seeded again in a forked child, which would otherwise repeat its parent's universal ids.
    static std::mt19937_64* generator = nullptr;
    static pid_t seededIn = 0;
    static std::mutex* mutex = new std::mutex;
    std::lock_guard<std::mutex> lock(*mutex);
    if (!generator || seededIn != getpid()) {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), (unsigned)getpid(), (unsigned)NowTicks()};
        delete generator;
        generator = new std::mt19937_64(seed);
        seededIn = getpid();
    }
    UNID unid;
    // The file half is 64 random bits; the note half is a fresh stamp, so two ids made by one
    // process differ there even if the random halves were equal.
    unsigned long long random = (*generator)();
    unid.file.time = (DWORD)random;
    unid.file.date = (DWORD)(random >> 32);
    unid.note = TicksToTimedate(NextStamp());
    return unid;
}

bool ClassMatches(WORD noteclass, WORD mask)
{
    noteclass &= (WORD)~NOTE_CLASS_DEFAULT;
    // A private note matches only through the private bit of the mask, even if another of its
    // class bits is in the mask too.
    if (noteclass & NOTE_CLASS_PRIVATE)
        return (mask & NOTE_CLASS_PRIVATE) != 0;
    return (noteclass & mask) != 0;
}

}  // namespace ipellum
