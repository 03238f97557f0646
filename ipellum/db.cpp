/*
 * db.cpp: opening and closing databases by network path, and their platform version.
 *
 * So far a database handle opens a directory: the local data directory or a server's (or a folder
 * inside one), which answers for its platform version. Database files join when storage lands.
 */
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "net.h"
#include "pellum.h"
#include "settings.h"

namespace fs = std::filesystem;

namespace ipellum {
namespace {

struct OpenDatabase {
    std::string path;    /* absolute */
    std::string server;  /* canonical; empty for the local machine */
    bool directory = false;
};

struct DatabaseTable {
    std::mutex lock;
    std::map<DBHANDLE, OpenDatabase> open;
    DBHANDLE next = 1;
};

DatabaseTable& Table()
{
    static DatabaseTable table;
    return table;
}

void CloseAll()
{
    DatabaseTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.open.clear();
}

/* The absolute path of a file part inside its base directory. */
STATUS ResolveInside(const std::string& base, const std::string& file, bool allowAbsolute, std::string& result)
{
    fs::path root = fs::path(base).lexically_normal();
    fs::path path(file);
    fs::path resolved;
    if (file.empty()) {
        resolved = root;
    } else if (path.is_absolute()) {
        resolved = path.lexically_normal();
        /* On a server an absolute path must still name something of that server's. */
        if (!allowAbsolute) {
            fs::path relative = resolved.lexically_relative(root);
            if (relative.empty() || *relative.begin() == "..")
                return ERR_DB_OUTSIDE;
        }
    } else {
        fs::path relative = path.lexically_normal();
        if (!relative.empty() && *relative.begin() == "..")
            return ERR_DB_OUTSIDE;
        resolved = (root / relative).lexically_normal();
    }
    result = resolved.string();
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return NOERROR;
}

}  // namespace
}  // namespace ipellum

using namespace ipellum;

STATUS PcDbOpen(const char* path, DBHANDLE* rethandle)
{
    if (!rethandle)
        return ERR_DB_NULL_ARGUMENT;
    *rethandle = NULLHANDLE;
    if (!path)
        return ERR_DB_BAD_PATH;
    if (!PlatformStarted())
        return ERR_ENV_NOT_STARTED;
    char port[MAXPORTNAME], server[MAXPATH], file[MAXPATH];
    STATUS status = PcNetPathParse(path, port, server, file);
    if (status != NOERROR)
        return status;
    OpenDatabase database;
    std::string base;
    if (server[0]) {
        if ((status = ServerDirectory(server, base, &database.server)) != NOERROR)
            return status;
    } else {
        base = DataDirectory();
    }
    if ((status = ResolveInside(base, file, !server[0], database.path)) != NOERROR)
        return status;
    struct stat info;
    if (::stat(database.path.c_str(), &info) != 0)
        return ERR_DB_NOT_FOUND;
    if (!S_ISDIR(info.st_mode))
        return ERR_DB_NOT_DATABASE;
    database.directory = true;

    AtPlatformTerm(CloseAll);
    DatabaseTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    if (table.open.size() >= 0xFFFF)
        return ERR_DB_TOO_MANY_OPEN;
    /* Handles are not reused while open; 0 is never one. */
    while (table.next == NULLHANDLE || table.open.count(table.next))
        ++table.next;
    DBHANDLE handle = table.next++;
    table.open.emplace(handle, std::move(database));
    *rethandle = handle;
    return NOERROR;
}

STATUS PcDbClose(DBHANDLE handle)
{
    DatabaseTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    return table.open.erase(handle) ? NOERROR : ERR_DB_BAD_HANDLE;
}

STATUS PcDbGetVersion(DBHANDLE handle, WORD* retversion)
{
    if (!retversion)
        return ERR_DB_NULL_ARGUMENT;
    *retversion = 0;
    DatabaseTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    if (!table.open.count(handle))
        return ERR_DB_BAD_HANDLE;
    *retversion = PLATFORM_VERSION;
    return NOERROR;
}
