/*
 * storage.cpp: what the storage units share: the storage lock, the data directory and path
 * resolution, times as the files keep them, universal ids and the class-mask rule.
 */
#include <chrono>
#include <random>

#include "database.h"
#include "pcdbfile.h"
#include "pcenv.h"
#include "pcnote.h"

namespace ipellum {

namespace {

// Julian day number of 1970-01-01 (the day count the date part of a TIMEDATE holds).
constexpr long long kUnixEpochJulianDay = 2440588;
constexpr long long kTicksPerDay = 8640000;

}  // namespace

std::recursive_mutex& StorageMutex()
{
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

std::filesystem::path DataDirectory()
{
    char buffer[MAXPATH + 1] = {};
    WORD length = PcDataDirectory(buffer);
    if (length == 0)
        return {};
    return std::filesystem::path(std::string(buffer, length));
}

STATUS ResolvePath(const char* path, std::filesystem::path* absolute, std::string* canonical)
{
    if (!path)
        return ERR_DB_NULL_ARGUMENT;
    std::string text(path);
    // A local network path ("!!FILE" or "PORT!!!!FILE") names the file alone.
    size_t separator = text.rfind("!!");
    if (separator != std::string::npos) {
        std::string server = text.substr(0, separator);
        size_t port = server.rfind("!!");
        if (port != std::string::npos)
            server = server.substr(port + 2);
        if (!server.empty())
            return ERR_DB_CANNOT_OPEN;  // servers are not reachable from this engine yet
        text = text.substr(separator + 2);
    }
    if (text.size() >= MAXPATH)
        return ERR_DB_PATH_INVALID;
    std::filesystem::path given(text);
    std::filesystem::path root = DataDirectory();
    if (given.is_absolute()) {
        *absolute = given.lexically_normal();
    } else {
        if (root.empty())
            return ERR_DB_NO_DATA_DIRECTORY;
        std::filesystem::path relative = given.lexically_normal();
        if (!relative.empty() && *relative.begin() == "..")
            return ERR_DB_PATH_OUTSIDE;
        *absolute = (root / relative).lexically_normal();
    }
    if (canonical) {
        std::filesystem::path inside;
        if (!root.empty())
            inside = absolute->lexically_relative(root.lexically_normal());
        if (!inside.empty() && *inside.begin() != ".." && inside != ".")
            *canonical = inside.generic_string();
        else if (inside == ".")
            *canonical = "";
        else
            *canonical = absolute->string();
        if (canonical->size() >= MAXPATH)
            return ERR_DB_PATH_INVALID;
    }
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

long long NextStamp()
{
    static long long last = 0;
    StorageLock lock(StorageMutex());
    long long now = NowTicks();
    last = now > last ? now : last + 1;
    return last;
}

UNID NewUnid()
{
    static std::mt19937_64* generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return new std::mt19937_64(seed);
    }();
    StorageLock lock(StorageMutex());
    UNID unid;
    unsigned long long random = (*generator)();
    unid.file.time = (DWORD)random;
    unid.file.date = (DWORD)(random >> 32);
    unid.note = TicksToTimedate(NextStamp());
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
