/*
 * addrbook.cpp: the address-book list. The setting "names" names the books (comma separated);
 * each that opens as a database is listed with its title, in the order the setting gives; one
 * that is there but cannot be read now fails the list rather than go missing from it.
 */
#include <cstring>
#include <string>
#include <vector>

#include "addrbook.h"
#include "pcaddrbk.h"
#include "pcdb.h"
#include "pcenv.h"
#include "pcmem.h"
#include "pcnet.h"
#include "net.h"
#include "settings.h"

namespace {

const char* const DefaultBooks = "names.vdx";

std::string Trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/* Adds the book's path and title when it opens as a database. */
STATUS AddBook(const char* server, const std::string& name, std::string& block, WORD& count)
{
    char path[MAXPATH] = {0};
    if (STATUS status = PcNetPathBuild(nullptr, server, name.c_str(), path))
        return status;
    DBHANDLE db = 0;
    if (STATUS status = PcDbOpen(path, &db)) {
        // A book named but not there (or no database, or a name that cannot be one) is not
        // listed; one that is there and cannot be read now fails the list, since a caller would
        // take every name in it for unknown.
        switch (ERR(status)) {
        case ERR_DB_BUSY:
        case ERR_DB_CANNOT_OPEN:
        case ERR_DB_IO:
        case ERR_DB_DAMAGED:
        case ERR_DB_STORAGE:
        case ERR_DB_NO_MEMORY:
        case ERR_DB_TOO_MANY_OPEN:
            return status;
        default:
            return NOERROR;
        }
    }
    WORD mode = 0;
    char info[DB_INFO_SIZE] = {0}, title[DB_INFO_SIZE] = {0};
    bool database = PcDbGetMode(db, &mode) == NOERROR && mode == 1;
    // The title is a courtesy of the listing: one that cannot be read is listed empty.
    if (database && PcDbInfoGet(db, info) == NOERROR)
        (void)PcDbInfoField(info, 0, title, sizeof title);
    PcDbClose(db);
    if (!database)
        return NOERROR;
    block.append(path).push_back('\0');
    block.append(title).push_back('\0');
    ++count;
    return NOERROR;
}

}  // namespace

STATUS PcAddressBookList(const char* server, WORD, WORD* retcount, WORD* retlength, MEMHANDLE* rethandle)
{
    if (retcount)
        *retcount = 0;
    if (retlength)
        *retlength = 0;
    if (rethandle)
        *rethandle = NULLHANDLE;
    if (!retcount || !retlength || !rethandle)
        return ERR_DB_NULL_ARGUMENT;
    if (!ipellum::PlatformStarted())
        return ERR_ENV_NOT_STARTED;
    if (server && !*server)
        server = nullptr;
    std::string directory;
    if (server) {
        /* An unknown server is an error of its own, not a server without books. */
        if (STATUS status = ipellum::ServerDirectory(server, directory))
            return status;
    }
    std::string names;
    if (!ipellum::SettingText("names", names) || Trimmed(names).empty())
        names = DefaultBooks;
    std::string block;
    WORD count = 0;
    for (size_t at = 0; at <= names.size();) {
        size_t comma = names.find(',', at);
        if (comma == std::string::npos)
            comma = names.size();
        std::string name = Trimmed(names.substr(at, comma - at));
        at = comma + 1;
        if (name.empty())
            continue;
        if (STATUS status = AddBook(server, name, block, count))
            return status;
    }
    if (!count)
        return NOERROR;
    if (block.size() > 0xFFFF)
        return ERR_MEM_TOO_LARGE;
    MEMHANDLE handle = NULLHANDLE;
    if (STATUS status = PcMemAlloc(0, (DWORD)block.size(), &handle))
        return status;
    std::memcpy(PcMemLock(handle), block.data(), block.size());
    PcMemUnlock(handle);
    *retcount = count;
    *retlength = (WORD)block.size();
    *rethandle = handle;
    return NOERROR;
}

STATUS ipellum::AddressBookPaths(const std::string& server, std::vector<std::string>& paths)
{
    paths.clear();
    WORD count = 0, length = 0;
    MEMHANDLE block = NULLHANDLE;
    if (STATUS status = PcAddressBookList(server.empty() ? nullptr : server.c_str(), 0, &count, &length, &block))
        return status;
    if (block) {
        const char* at = (const char*)PcMemLock(block);
        for (WORD i = 0; i < count; ++i) {
            paths.emplace_back(at);
            at += std::strlen(at) + 1;
            at += std::strlen(at) + 1;  // the title
        }
        PcMemUnlock(block);
        PcMemFree(block);
    }
    return NOERROR;
}
