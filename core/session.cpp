/*
 * session.cpp: the session's start and stop, and its thin, checked calls of the platform for
 * settings, names, servers and process-wide facts. What the session read once (user name, data
 * directory, mail program, local version) it keeps. It owns no database or note work. Its rule:
 * Term returns its failures, whatever throw-all-errors says, so a program's clean-up never throws.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "errors.h"
#include "pellum.h"
#include "qdaddin.h"
#include "qddtime.h"
#include "qdinter.h"
#include "qdsession.h"
#include "qdtext.h"
#include "scoped.h"

namespace {

/* Engine text goes into a string as platform text, and leaves it as such. */
QDString FromPlatform(const char* text)
{
    return QDString(QDPlatformText(text));
}

QDString FromPlatform(const char* text, size_t length)
{
    return QDString(QDPlatformText(text), (DWORD)length);
}

const char* ToPlatform(const QDString& text)
{
    return text.GetBuf();
}

/* A copy on the runtime heap for the session's caches; running out of memory is always thrown. */
char* KeepCopy(const char* text)
{
    char* copy = (char*)std::malloc(std::strlen(text) + 1);
    if (!copy)
        QDThrow(QDERR_NO_MEMORY);
    return std::strcpy(copy, text);
}

/* A name converted by `convert` (into a MAXPATH buffer) handed back as a string, after the checks
 * both name conversions make. */
template <typename Convert>
[[nodiscard]] QDRESULT ConvertedName(bool initialized, const QDString& name, QDString* result, Convert convert)
{
    if (!initialized)
        return QDReport(QDERR_NOT_INITIALIZED);
    if (name.IsNull())
        return QDReport(QDERR_NULL_STRING);
    if (!result)
        return QDReport(QDERR_NULL_POINTER);
    char converted[MAXPATH];
    STATUS status = convert(converted);
    if (status)
        return QDReport(QDPlatformStatus(status));
    *result = FromPlatform(converted);
    return 0;
}

}  // namespace

QDPellumSession::QDPellumSession()
    : DefaultOpenFlags(0),
      DataDirectoryCache(nullptr),
      State(0),
      MailProgram(QDMAILPROGRAM_NOT_READ),
      LocalVersion(0),
      ParserErrorHandler(nullptr),
      ServerAddin(nullptr),
      UserNameCache(nullptr)
{
    /* The port name gets its body at Initialize: a session that is only constructed holds no
     * library object, so the last termination of some other session finds nothing of it. */
    PortName.DeleteBody();
}

QDPellumSession::~QDPellumSession()
{
    try {
        if (State & StartedByInitialize)
            (void)Term(0);  // the destructor has no caller to report to
        else if (State & StartedByInitThread)
            (void)TermThread();
    } catch (...) {
        /* A destructor has nobody to report to. */
    }
    ReleaseCaches();
    ParserErrorHandler = nullptr;
    /* An add-in that outlives the session must not keep its address. */
    if (QDServerAddin* addin = ServerAddin) {
        ServerAddin = nullptr;
        addin->DetachSession();
    }
}

void* QDPellumSession::operator new(size_t size)
{
    void* memory = std::malloc(size ? size : 1);
    if (!memory)
        QDThrow(QDERR_NO_MEMORY);
    return memory;
}

void QDPellumSession::operator delete(void* p)
{
    std::free(p);
}

QDRESULT QDPellumSession::Initialize(DWORD version, int argc, char** argv, const char* settingsfile)
{
    if (IsInitialized())
        return QDReport(QDERR_ALREADY_INITIALIZED);
    QDRESULT status = QDInitializeAPI(version);
    if (status)
        return QDReport(status);
    STATUS platform;
    if (settingsfile) {
        /* A failed assertion must not leave the library reference behind. */
        try {
            QDASSERT(argc == 0 && argv == 0);
        } catch (...) {
            (void)QDTerminateAPI();  // clean-up: the assertion's failure is what goes on
            throw;
        }
        platform = PcInitWithSettings(settingsfile);
    } else {
        platform = PcInitWithArgs(argc, argv);
    }
    if (platform) {
        /* The platform's texts go down with the library: the text of why it did not start is
         * kept for the program, which has no started session to ask. */
        QDKeepStartFailureText(QDPlatformStatus(platform));
        (void)QDTerminateAPI();  // clean-up: the platform's failure is the one reported
        return QDReport(QDPlatformStatus(platform));
    }
    if (!PortName.GetBodyPointer())
        PortName = QDString();
    State |= StartedByInitialize;
    return 0;
}

QDRESULT QDPellumSession::Term(int reportleaks)
{
    if (!(State & StartedByInitialize))
        return QDERR_NOT_INITIALIZED;
    // Term returns its failures rather than throwing them, whatever the throw-all-errors
    // setting: a program ends its session on its way out, often from a destructor or an exit path
    // where an exception would end the program instead. Every step runs, also after a close that
    // threw (a held note the platform would not close); the first failure is the status. A session
    // that stopped half-way would leave the library and the platform up for good, and the next
    // start would fail.
    QDRESULT failed = 0;
    auto step = [&failed](auto&& work) {
        try {
            work();
        } catch (QDRESULT thrown) {
            if (!failed)
                failed = thrown;
        }
    };
    QDRESULT status = 0;
    QDRESULT closed = 0;
    step([&] { ObjectList.DeleteAllObjects(); });
    State &= (WORD)~StartedByInitialize;
    if (QDServerAddin* addin = ServerAddin) {
        step([&] { closed = addin->Close(); });
        ServerAddin = nullptr;
        addin->DetachSession();
    }
    PortName.DeleteBody();
    status = QDTerminateAPI();
    PcTerm();
    ReleaseCaches();
    DefaultOpenFlags = 0;
    MailProgram = QDMAILPROGRAM_NOT_READ;
    ParserErrorHandler = nullptr;
    if (failed)
        return failed;
    if (QDIsError(closed))
        return closed;  // the add-in could not end its work: more than any leak below
    if (status == QDWARN_UNDELETED_OBJECTS && !reportleaks)
        return 0;
    return status;
}

QDRESULT QDPellumSession::InitThread()
{
    if (IsInitialized())
        return QDReport(QDERR_ALREADY_INITIALIZED);
    if (!QDIsPellumInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    STATUS platform = PcThreadInit();
    if (platform)
        return QDReport(QDPlatformStatus(platform));
    State |= StartedByInitThread;
    return 0;
}

QDRESULT QDPellumSession::TermThread()
{
    if (!(State & StartedByInitThread))
        return QDReport(QDERR_NOT_INITIALIZED);
    ObjectList.DeleteAllObjects();
    State &= (WORD)~StartedByInitThread;
    PcThreadTerm();
    return 0;
}

QDRTPARSERERRORHANDLER QDPellumSession::SetRTParserErrorHandler(QDRTPARSERERRORHANDLER handler)
{
    ThrowIfNotInitialized();
    QDRTPARSERERRORHANDLER previous = ParserErrorHandler;
    ParserErrorHandler = handler;
    return previous;
}

QDRTPARSERERRORHANDLER QDPellumSession::GetRTParserErrorHandler() const
{
    ThrowIfNotInitialized();
    return ParserErrorHandler;
}

LONG QDPellumSession::GetEnvironmentValue(const QDString& name) const
{
    ThrowIfNotInitialized();
    return PcEnvGetInt(ToPlatform(name));
}

QDString QDPellumSession::GetEnvironmentString(const QDString& name) const
{
    ThrowIfNotInitialized();
    char value[MAXPATH];
    PcEnvGetText(ToPlatform(name), value, MAXPATH - 1);
    return FromPlatform(value);
}

QDRESULT QDPellumSession::SetEnvironmentValue(const QDString& name, LONG value) const
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (name.IsNull())
        return QDReport(QDERR_NULL_STRING);
    /* A setting that could not be written is a failure, not a success. */
    return QDReport(QDPlatformStatus(PcEnvSetInt(ToPlatform(name), value)));
}

QDRESULT QDPellumSession::SetEnvironmentString(const QDString& name, const QDString& value) const
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (name.IsNull())
        return QDReport(QDERR_NULL_STRING);
    return QDReport(QDPlatformStatus(PcEnvSetText(ToPlatform(name), ToPlatform(value))));
}

DWORD QDPellumSession::GetDatabaseOpenFlags() const
{
    ThrowIfNotInitialized();
    return DefaultOpenFlags;
}

QDRESULT QDPellumSession::SetDatabaseOpenFlags(DWORD flags)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (flags != 0 && !(flags & QDDBOPENFLAGS_VALID_MASK))
        return QDReport(QDERR_INVALID_PARAMETER);
    DefaultOpenFlags = flags;
    return 0;
}

QDInternational QDPellumSession::GetInternational() const
{
    ThrowIfNotInitialized();
    INTLFORMAT format;
    PcIntlGet(&format);
    return QDInternational(this, &format);
}

QDDatetime QDPellumSession::GetCurrentDatetime() const
{
    ThrowIfNotInitialized();
    TIMEDATE now;
    PcTimeNow(&now);
    return QDDatetime(now);
}

QDString QDPellumSession::GetUserNameText()
{
    ThrowIfNotInitialized();
    if (UserNameCache)
        return FromPlatform(UserNameCache);
    char name[MAXUSERNAME + 1];
    name[0] = '\0';
    if (PcUserNameCurrent(name) != NOERROR)
        name[0] = '\0';
    /* No name yet: ask again next time. */
    if (name[0])
        UserNameCache = KeepCopy(name);
    return FromPlatform(name);
}

QDString QDPellumSession::GetDataDirectory()
{
    ThrowIfNotInitialized();
    if (DataDirectoryCache)
        return FromPlatform(DataDirectoryCache);
    char directory[MAXPATH];
    WORD length = PcDataDirectory(directory);
    if (length == 0)
        return QDString();
    DataDirectoryCache = KeepCopy(directory);
    return FromPlatform(directory, length);
}

QDRESULT QDPellumSession::GetPellumVersion(WORD* version, const QDString& server)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!version)
        return QDReport(QDERR_NULL_POINTER);
    bool local = server.IsNull();
    if (local && LocalVersion) {
        *version = LocalVersion;
        return 0;
    }
    char path[MAXPATH];
    STATUS status = local ? PcNetPathBuild(nullptr, "", ToPlatform(GetDataDirectory()), path)
                          : PcNetPathBuild(PortText(), ToPlatform(server), "", path);
    if (status)
        return QDReport(QDPlatformStatus(status));
    DBHANDLE database = NULLHANDLE;
    if ((status = PcDbOpen(path, &database)) != NOERROR)
        return QDReport(QDPlatformStatus(status));
    status = PcDbGetVersion(database, version);
    STATUS closed = PcDbClose(database);
    if (!status)
        status = closed;
    if (status)
        return QDReport(QDPlatformStatus(status));
    if (local)
        LocalVersion = *version;
    return 0;
}

WORD QDPellumSession::GetMailProgram()
{
    ThrowIfNotInitialized();
    if (MailProgram == QDMAILPROGRAM_NOT_READ)
        MailProgram = (WORD)PcEnvGetInt("MailSystem");
    return MailProgram;
}

QDRESULT QDPellumSession::GetServerNames(QDText* names) const
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!names)
        return QDReport(QDERR_NULL_POINTER);
    MEMHANDLE handle = NULLHANDLE;
    STATUS status = PcServerList(PortText(), &handle);
    if (status)
        return QDReport(QDPlatformStatus(status));
    QDOwnedBlock list(handle);
    QDLockedBlock locked(handle);
    const char* address = locked.As<const char>();
    if (!address)
        return QDReport(QDERR_NULL_POINTER);
    /* A text list without its type word: count, lengths, texts. The body copies it. */
    WORD size = PcListSize(address, FALSE);
    names->Assign(nullptr, new QDTextBody(address, TYPE_TEXT_LIST, size));
    return 0;
}

BOOL QDPellumSession::IsServerAvailable(const QDString& server) const
{
    ThrowIfNotInitialized();
    if (server.IsNull())
        QDThrow(QDERR_INVALID_PARAMETER);
    char canonical[MAXPATH];
    /* A name that does not convert never goes out. */
    QDThrowIfError(QDPlatformStatus(ConvertName(true, server, canonical)));
    return PcServerCheck(canonical, 0, 0) == NOERROR ? TRUE : FALSE;
}

QDRESULT QDPellumSession::CanonicalizeName(const QDString& name, QDString* result) const
{
    return ConvertedName(IsInitialized(), name, result, [&](char* buffer) { return ConvertName(true, name, buffer); });
}

QDRESULT QDPellumSession::AbbreviateName(const QDString& name, QDString* result) const
{
    return ConvertedName(IsInitialized(), name, result, [&](char* buffer) { return ConvertName(false, name, buffer); });
}

QDRESULT QDPellumSession::ConstructNetPathname(const QDString& path, const QDString& server, char* buffer) const
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    QDASSERT(buffer != 0);
    if (path.IsNull())
        return QDReport(QDERR_INVALID_PATHNAME);
    /* An empty server means the local machine, which is not reached through a port. */
    const char* port = server.IsNull() ? nullptr : PortText();
    return QDPlatformStatus(PcNetPathBuild(port, ToPlatform(server), ToPlatform(path), buffer));
}

QDRESULT QDPellumSession::ExecuteServer(const QDString& server, const QDString& command, QDString* reply) const
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!reply)
        return QDReport(QDERR_NULL_POINTER);
    if (server.IsNull() || command.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    char canonical[MAXPATH];
    STATUS status = ConvertName(true, server, canonical);
    MEMHANDLE handle = NULLHANDLE;
    /* A name that does not convert never goes out. */
    if (!status)
        status = PcServerCommand(canonical, ToPlatform(command), &handle);
    QDOwnedBlock block(handle);
    if (status) {
        *reply = QDString();
        return QDReport(QDPlatformStatus(status));
    }
    DWORD size = 0;
    QDLockedBlock text(handle, &size);
    /* The reply ends at its zero byte, and never past its block. */
    *reply = text ? FromPlatform(text.As<const char>(), strnlen(text.As<const char>(), size)) : QDString();
    return 0;
}

void QDPellumSession::ThrowIfNotInitialized() const
{
    if (!IsInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
}

const char* QDPellumSession::PortText() const
{
    if (!PortName.GetBodyPointer() || PortName.IsNull())
        return nullptr;
    return ToPlatform(PortName);
}

STATUS QDPellumSession::ConvertName(bool canonical, const QDString& name, char* buffer) const
{
    buffer[0] = '\0';
    return canonical ? PcNameCanonicalize(nullptr, 0, ToPlatform(name), buffer, MAXPATH, nullptr)
                     : PcNameAbbreviate(nullptr, 0, ToPlatform(name), buffer, MAXPATH, nullptr);
}

void QDPellumSession::ReleaseCaches()
{
    std::free(DataDirectoryCache);
    DataDirectoryCache = nullptr;
    std::free(UserNameCache);
    UserNameCache = nullptr;
}

QDRESULT QDPellumSession::AttachServerAddin(QDServerAddin* addin) const
{
    if (!IsInitialized())
        return QDERR_NOT_INITIALIZED;
    if (ServerAddin)
        return QDERR_PELLUM_ADDIN_ALREADY_INITIALIZED;
    ServerAddin = addin;
    return 0;
}

void QDPellumSession::ForgetServerAddin(const QDServerAddin* addin) const
{
    if (ServerAddin == addin)
        ServerAddin = nullptr;
}
