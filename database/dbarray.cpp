/*
 * dbarray.cpp: database arrays. Entries keep the path and title the platform reported; they open
 * nothing when listed. Its rule: the database body of an entry is made when it is first asked for
 * and is held by the entry after, so asking twice opens the database once.
 */
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pcaddrbk.h"
#include "pcdb.h"
#include "pcmem.h"
#include "pcnet.h"
#include "qddbarr.h"
#include "qdsession.h"

#include "../core/scoped.h"

namespace {

/* What the callback returns to end a search after a failure it caught. */
const STATUS CallbackFailed = 1;

}  // namespace

struct QDDatabaseArrayBody::Entry {
    Entry* Previous;
    QDDatabaseBody* Body;
    WORD PathLength;
    WORD TitleLength;
    char* Path() { return reinterpret_cast<char*>(this + 1); }
    char* Title() { return Path() + PathLength + 1; }
};

extern "C" STATUS DatabaseArrayEnumFunc(void* context, const SEARCH_MATCH*, const void* summary)
{
    QDDatabaseArrayBody* array = static_cast<QDDatabaseArrayBody*>(context);
    /* The platform is C: nothing may unwind through it. A failure is kept and ends the walk. */
    try {
        QDASSERT(summary != nullptr);
        const void* value = nullptr;
        WORD length = 0, type = 0;
        if (!PcSummaryFind(summary, "$Path", &value, &length, &type) || length == 0 || type != TYPE_TEXT)
            return 0;
        const char* path = static_cast<const char*>(value);
        WORD pathlength = length;
        char title[DB_INFO_SIZE] = {0};
        WORD titlelength = 0;
        if (PcSummaryFind(summary, "$Info", &value, &length, &type) && length != 0 && type == TYPE_TEXT) {
            /* The information text is not NUL-terminated in the summary. */
            char info[DB_INFO_SIZE] = {0};
            std::memcpy(info, value, length < DB_INFO_SIZE ? length : DB_INFO_SIZE - 1);
            if (PcDbInfoField(info, 0, title, DB_INFO_SIZE - 1) == 0)
                titlelength = (WORD)std::strlen(title);
        }
        array->AppendDatabase(path, pathlength, title, titlelength);
        return 0;
    } catch (QDRESULT status) {
        array->CallbackStatus = status;
    } catch (...) {
        array->CallbackStatus = QDERR_NO_MEMORY;
    }
    return CallbackFailed;
}

QDDatabaseArrayBody::QDDatabaseArrayBody(const QDPellumSession* session, const QDString& server,
                                         const QDString& directory, WORD flags, QDRESULT* status)
    : QDBody(session), Count(0), List(nullptr), Index(nullptr), Server(server), CallbackStatus(0)
{
    QDASSERT(session && status);
    char netpath[MAXPATH] = {0};
    const char* port = server.GetLength() ? session->PortText() : nullptr;
    STATUS result = PcNetPathBuild(port, server.GetLength() ? server.GetBuf() : nullptr,
                                   directory.IsNull() ? "" : directory.GetBuf(), netpath);
    DBHANDLE dir = 0;
    if (!result)
        result = PcDbOpen(netpath, &dir);
    if (!result) {
        WORD fileclass = (flags & 0x0003) == 0x0003 ? FILE_CLASS_ANY
                         : (flags & 0x0001)         ? FILE_CLASS_DATABASE
                                                    : FILE_CLASS_TEMPLATE;
        if (flags & 0x0004)
            fileclass |= FILE_RECURSE;
        result = PcDbSearch(dir, NULLHANDLE, nullptr, SEARCH_SUMMARY | SEARCH_FILETYPE, fileclass, nullptr,
                            DatabaseArrayEnumFunc, this, nullptr);
        PcDbClose(dir);
    }
    if (CallbackStatus)
        *status = CallbackStatus;
    else if (result)
        *status = QDPlatformStatus(result);
    else if (Count) {
        CreateIndex();
        *status = 0;
    } else
        *status = QDWARN_NOT_FOUND;
}

QDDatabaseArrayBody::QDDatabaseArrayBody(const QDPellumSession* session, const QDString& server, QDRESULT* status)
    : QDBody(session), Count(0), List(nullptr), Index(nullptr), Server(server), CallbackStatus(0)
{
    QDASSERT(session && status);
    WORD count = 0, length = 0;
    QDOwnedBlock block;
    if (STATUS result = PcAddressBookList(server.GetLength() ? server.GetBuf() : nullptr, 1, &count, &length,
                                          block.Out())) {
        *status = QDPlatformStatus(result);
        return;
    }
    if (!count || !length) {
        *status = QDWARN_NOT_FOUND;
        return;
    }
    DWORD size = 0;
    QDLockedBlock locked(block.Get(), &size);
    const char* at = locked.As<const char>();
    // A length the block does not hold is read only as far as the block goes.
    const char* end = at + (length < size ? length : size);
    /* Pairs of NUL-terminated texts; a pair cut short by the block's end is not read. */
    for (WORD i = 0; i < count && at < end; ++i) {
        const char* path = at;
        const char* pathend = static_cast<const char*>(std::memchr(path, 0, end - path));
        if (!pathend)
            break;
        const char* title = pathend + 1;
        const char* titleend = title < end ? static_cast<const char*>(std::memchr(title, 0, end - title)) : nullptr;
        if (!titleend)
            break;
        AppendDatabase(path, (WORD)(pathend - path), title, (WORD)(titleend - title));
        at = titleend + 1;
    }
    locked.Unlock();
    block.Reset();
    CreateIndex();
    *status = Count ? 0 : QDWARN_NOT_FOUND;
}

QDDatabaseArrayBody::~QDDatabaseArrayBody()
{
    try {
        Close();
    } catch (...) {
    }
}

void QDDatabaseArrayBody::AppendDatabase(const char* path, WORD pathlength, const char* title, WORD titlelength)
{
    Entry* entry = static_cast<Entry*>(std::malloc(sizeof(Entry) + pathlength + 1 + titlelength + 1));
    if (!entry)
        QDThrow(QDERR_NO_MEMORY);
    entry->Previous = List;
    entry->Body = nullptr;
    entry->PathLength = pathlength;
    entry->TitleLength = titlelength;
    std::memcpy(entry->Path(), path, pathlength);
    entry->Path()[pathlength] = '\0';
    if (titlelength)
        std::memcpy(entry->Title(), title, titlelength);
    entry->Title()[titlelength] = '\0';
    List = entry;
    ++Count;
}

void QDDatabaseArrayBody::CreateIndex()
{
    if (!Count)
        return;
    Entry** index = static_cast<Entry**>(std::malloc(Count * sizeof(Entry*)));
    if (!index)
        QDThrow(QDERR_NO_MEMORY);
    std::free(Index);
    Index = index;
    Entry* entry = List;
    for (DWORD i = Count; i-- > 0; entry = entry->Previous) {
        QDASSERT(entry != nullptr);
        Index[i] = entry;
    }
    QDASSERT(entry == nullptr);
}

const char* QDDatabaseArrayBody::GetPath(DWORD i) const
{
    return Index && i < Count ? Index[i]->Path() : nullptr;
}

const char* QDDatabaseArrayBody::GetTitle(DWORD i) const
{
    return Index && i < Count ? Index[i]->Title() : nullptr;
}

QDDatabase QDDatabaseArrayBody::operator[](DWORD i)
{
    if (i >= Count || !Index)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    Entry* entry = Index[i];
    QDDatabase database;
    if (entry->Body) {
        database = entry->Body;
        return database;
    }
    const char* title = entry->TitleLength ? entry->Title() : nullptr;
    char server[MAXPATH] = {0}, file[MAXPATH] = {0};
    if (STATUS status = PcNetPathParse(entry->Path(), nullptr, server, file))
        QDThrow(QDPlatformStatus(status));
    // Bodies keep their session as const; opening a database through it is the session's own work.
    QDPellumSession* session = const_cast<QDPellumSession*>(GetSession());
    QDRESULT status = 0;
    auto made = std::make_unique<QDDatabaseBody>(session, QDString(file), server[0] ? QDString(server) : Server,
                                                 &status, QDPlatformText(title));
    if (status)
        QDThrow(status);
    QDRESULT added = session->ObjectList.AddObject(made.get());
    QDASSERT(added == 0);
    QDDatabaseBody* body = made.release();
    entry->Body = body;
    body->AddReference();
    database = body;
    return database;
}

QDRESULT QDDatabaseArrayBody::Close()
{
    if (!Count)
        return 0;
    while (Entry* entry = List) {
        List = entry->Previous;
        if (QDDatabaseBody* body = entry->Body) {
            entry->Body = nullptr;
            QDBody::ReleaseReference(body);
        }
        std::free(entry);
    }
    std::free(Index);
    Index = nullptr;
    Count = 0;
    return 0;
}
