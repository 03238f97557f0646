/*
 * qddbbody.cpp: the database body's life: construction from a path or over an open handle,
 * opening, closing and forgetting the platform database, and the objects tied to it (the children
 * list, the bound access list object, storage elements). Its rule: the contents are closed before
 * the platform database, and the database is closed even when closing its contents throws.
 */
#include <cstring>

#include "dbtext.h"
#include "pcdb.h"
#include "pcnet.h"
#include "pcnote.h"
#include "qdacl.h"
#include "qddb.h"
#include "qdsession.h"

using qddb::CopyBounded;

QDDatabaseBody::QDDatabaseBody(QDPellumSession* session, const QDString& path, const QDString& server,
                               QDRESULT* status, QDPLATFORMTEXT title)
    : QDBody(session)
{
    Init(session);
    QDRESULT result = path.IsNull() ? QDERR_INVALID_PATHNAME : 0;
    QDASSERT(session);
    if (!result)
        result = session->ConstructNetPathname(path, server, NetPath);
    if (!result)
        result = QDPlatformStatus(PcNetPathParse(NetPath, PortName, ServerName, FilePath));
    if (title && !result)
        Title = title;
    if (status)
        *status = result;
}

QDDatabaseBody::QDDatabaseBody(QDPellumSession* session, const char* netpath, DBHANDLE handle, QDRESULT* status)
    : QDBody(session)
{
    Init(session);
    QDRESULT result = 0;
    if (!netpath || std::strlen(netpath) >= MAXPATH)
        result = QDERR_INVALID_PATHNAME;
    else {
        std::strcpy(NetPath, netpath);
        result = QDPlatformStatus(PcNetPathParse(NetPath, PortName, ServerName, FilePath));
    }
    if (!result)
        DbHandle = handle;
    if (status)
        *status = result;
}

QDDatabaseBody::~QDDatabaseBody()
{
    /* A destructor reports nothing: a failure of the platform close is dropped here. */
    try {
        QDDatabaseBody::Close();
    } catch (...) {
    }
    /* A close that threw before its contents were closed still lets the object go. */
    try {
        (void)ReleaseACL();  // a close lets go of the list whatever it says
    } catch (...) {
    }
}

void QDDatabaseBody::Init(QDPellumSession* session)
{
    (void)session; /* the body keeps the session it was made with */
    ACLObject = nullptr;
    DatabaseID = TIMEDATE{0, 0};
    DbHandle = 0;
    StateFlags = 0;
    FileNamePosition = nullptr;
    FilePath[0] = 0;
    FTFlags = 256;
    NetPath[0] = 0;
    OpenFlags = 0;
    PortName[0] = 0;
    ReplicaID = TIMEDATE{0, 0};
    ServerName[0] = 0;
}

QDPellumSession* QDDatabaseBody::GetDatabaseSession() const
{
    // Bodies keep their session as const; the database's own calls need it to open and bind.
    return const_cast<QDPellumSession*>(GetSession());
}

QDRESULT QDDatabaseBody::Open(DWORD flags)
{
    if (IsOpen())
        return QDWARN_ALREADY_OPEN;
    if (flags == QDDBOPEN_SESSION_DEFAULT) {
        QDPellumSession* session = GetDatabaseSession();
        QDASSERT(session);
        flags = session->GetDatabaseOpenFlags();
    } else if (flags & ~QDDBOPEN_EXPLICIT_MASK)
        return QDReport(QDERR_INVALID_PARAMETER);

    DBHANDLE handle = 0;
    STATUS status = PcDbOpenWithOptions(NetPath, (WORD)(flags & 0xFFFFu), 0, nullptr, &handle, nullptr, nullptr);
    if (status)
        return QDReport(QDPlatformStatus(status));
    WORD mode = 0;
    status = PcDbGetMode(handle, &mode);
    if (status) {
        PcDbClose(handle);
        return QDReport(QDPlatformStatus(status));
    }
    if (mode != DB_MODE_DATABASE) {
        PcDbClose(handle);
        return QDReport(QDERR_DATABASE_PATHNAME_DIRECTORY);
    }
    DbHandle = handle;
    if (flags & QDDBOPEN_DELAY_COMMIT)
        StateFlags |= DelayCommitFlag;
    else
        StateFlags &= (WORD)~DelayCommitFlag;
    OpenFlags = flags;
    Title = QDString();
    return 0;
}

QDRESULT QDDatabaseBody::CloseContents()
{
    Children.DeleteAllObjects();
    return ReleaseACL();
}

QDRESULT QDDatabaseBody::ReleaseACL()
{
    /* Both sides forget the binding before the object closes, so that neither keeps the other's
     * address, whichever of them is destroyed first. */
    QDACL* acl = ACLObject;
    ACLObject = nullptr;
    if (!acl)
        return 0;
    acl->BoundTo = nullptr;
    return acl->Close();
}

QDRESULT QDDatabaseBody::Close()
{
    if (!IsOpen())
        return QDWARN_NOT_OPEN;
    if (StateFlags & ClosingFlag)
        return 0;
    // The children may hold the last references to this body (a note keeps its database through a
    // handle): keep the body alive until the close is done, then let the last reference go.
    uint64_t referencesBefore = RefCount;
    AddReference();
    auto letGo = [this, referencesBefore] {
        if (--RefCount == 0 && referencesBefore != 0)
            delete this;
    };
    QDRESULT result;
    try {
        result = CloseOpenDatabase();
    } catch (...) {
        letGo();
        throw;
    }
    letGo();
    return result;
}

QDRESULT QDDatabaseBody::CloseOpenDatabase()
{
    StateFlags |= ClosingFlag;
    QDRESULT aclStatus = 0;
    try {
        aclStatus = CloseContents();
    } catch (...) {
        /* The platform database is closed whatever its contents threw. */
        PcDbClose(DbHandle);
        DbHandle = 0;
        StateFlags &= (WORD)~ClosingFlag;
        throw;
    }
    STATUS status = PcDbClose(DbHandle);
    DbHandle = 0;
    StateFlags &= (WORD)~ClosingFlag;
    if (status)
        return QDReport(QDPlatformStatus(status));
    return aclStatus ? QDReport(aclStatus) : 0;
}

void QDDatabaseBody::Reset()
{
    DbHandle = 0;
    (void)CloseContents();  // the handle is gone: what the contents say cannot change that
    Init(GetDatabaseSession());
}

void QDDatabaseBody::ThrowIfNotOpen() const
{
    if (!IsOpen())
        QDThrow(QDERR_DATABASE_NOT_OPEN);
}

DBHANDLE QDDatabaseBody::GetDbHandle() const
{
    ThrowIfNotOpen();
    return DbHandle;
}

DWORD QDDatabaseBody::GetDatabaseOpenFlags() const
{
    ThrowIfNotOpen();
    return OpenFlags;
}

BOOL QDDatabaseBody::GetDelayCommit() const
{
    ThrowIfNotOpen();
    return (StateFlags & DelayCommitFlag) ? TRUE : FALSE;
}

WORD QDDatabaseBody::GetUpdateFlags() const
{
    return GetDelayCommit() ? (WORD)UPDATE_NOCOMMIT : (WORD)0;
}

QDRESULT QDDatabaseBody::GetACL(QDACL* acl)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (!acl)
        return QDReport(QDERR_NULL_POINTER);
    /* One object per database, and one database per object: a second binding of the same object
     * would leave the first database closing a list it no longer holds. */
    if (ACLObject || acl->BoundTo)
        return QDReport(QDERR_CAN_ONLY_GET_ONE);
    if (QDRESULT status = acl->Assign(this))
        return QDReport(status);
    ACLObject = acl;
    acl->BoundTo = this;
    return 0;
}

void QDDatabaseBody::ForgetACL(const QDACL* acl)
{
    if (acl && ACLObject == acl)
        ACLObject = nullptr;
}
