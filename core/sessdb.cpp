/*
 * sessdb.cpp: the session's database services: binding handles to database bodies by path or by
 * open platform handle, and creating, copying, deleting and compacting database files. It keeps no
 * database's contents; its rule: every body made here belongs to the session's object list, so
 * that Term closes it, and every platform status is passed on.
 */
#include <cstring>
#include <memory>

#include "pcacl.h"
#include "pcdb.h"
#include "pcmem.h"
#include "pcnet.h"
#include "pcrepl.h"
#include "pctext.h"
#include "qddbarr.h"
#include "qdrepopt.h"
#include "pcidtab.h"
#include "pcnote.h"
#include "pctime.h"
#include "qdcreopt.h"
#include "qddb.h"
#include "qdft.h"
#include "qdsession.h"
#include "scoped.h"

namespace {

/* The platform's statuses the maintenance operations give themselves. */
const STATUS RemoteDatabaseStatus = ERR_COMPACT_REMOTE;
const STATUS OpenDatabaseStatus = ERR_COMPACT_IN_USE;

/* Copy masks: every class but private design, and the same without documents. */
const WORD CopyMaskAll = 0x6FFF;
const WORD CopyMaskDesign = 0x6FFE;

/* The default access list of a new database, the same that the platform gives a copy made without
 * its source's list: the default entry and the servers of the local domain manage it; servers of other domains get no
 * access (an open door to every foreign server is no default). */
[[nodiscard]] STATUS MakeDefaultACL(MEMHANDLE* acl)
{
    if (STATUS status = PcAclCreate(0, 0, 0, ACL_FORMAT, acl))
        return status;
    // The default entry manages it too, so that the new database is usable until its owner
    // restricts it.
    char defaultName[ACL_NAME_MAX + 1] = {0};
    PcStringLoad(0, STR_ACL_DEFAULT_NAME, defaultName, sizeof defaultName);
    STATUS status = PcAclEntryAdd(*acl, defaultName, ACL_LEVEL_MANAGER, nullptr, 0);
    if (!status)
        status = PcAclEntryAdd(*acl, ACL_NAME_LOCAL_SERVERS, ACL_LEVEL_MANAGER, nullptr, ACL_FLAGS_SERVER);
    if (!status)
        status = PcAclEntryAdd(*acl, ACL_NAME_OTHER_SERVERS, ACL_LEVEL_NOACCESS, nullptr, ACL_FLAGS_SERVER);
    if (status) {
        PcMemFree(*acl);
        *acl = NULLHANDLE;
    }
    return status;
}

}  // namespace

QDRESULT QDPellumSession::AdoptDatabaseBody(QDDatabaseBody* body, QDDatabase* database)
{
    /* The caller reports the failure, after it let go of what it made. */
    std::unique_ptr<QDDatabaseBody> owned(body);
    QDRESULT status = 0;
    try {
        status = ObjectList.AddObject(owned.get());
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    if (status)
        return status;
    *database = owned.release();
    return 0;
}

QDRESULT QDPellumSession::GetDatabase(const QDString& path, QDDatabase* database, const QDString& server)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!database)
        return QDReport(QDERR_NULL_POINTER);
    if (QDRESULT status = database->CreateDatabaseBody(this, path, server))
        return status;
    QDRESULT added = ObjectList.AddObject(database->GetDatabaseBody());
    QDASSERT(added == 0);
    return 0;
}

QDRESULT QDPellumSession::GetDatabase(DBHANDLE handle, QDDatabase* database)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!handle)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!database)
        return QDReport(QDERR_NULL_POINTER);
    char path[MAXPATH] = {0};
    if (STATUS status = PcDbGetPath(handle, path, nullptr))
        return QDReport(QDPlatformStatus(status));
    QDRESULT status = 0;
    auto body = std::make_unique<QDDatabaseBody>(this, path, handle, &status);
    /* A body that failed did not take the handle over: it stays the caller's, open. */
    if (status)
        return QDReport(status);
    if ((status = AdoptDatabaseBody(body.release(), database)))
        return QDReport(status);
    return 0;
}

QDRESULT QDPellumSession::GetDatabase(const TIMEDATE& replicaid, QDDatabase* database, const QDString& server)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    /* One buffer serves for the directory and then the path found in it. */
    char path[MAXPATH] = {0};
    if (server.GetLength()) {
        if (STATUS status = PcNetPathBuild(PortText(), server.GetBuf(), "", path))
            return QDReport(QDPlatformStatus(status));
    } else
        PcDataDirectory(path);
    DBHANDLE directory = 0;
    if (STATUS status = PcDbOpen(path, &directory))
        return QDReport(QDPlatformStatus(status));
    STATUS found = PcDbFindByReplicaId(directory, &replicaid, path, MAXPATH);
    PcDbClose(directory);
    if (found)
        return QDReport(QDPlatformStatus(found));
    return GetDatabase(QDString(path), database, server);
}

/* Registers a new array body and binds the array, or deletes the body after a failure; warnings
 * bind too. */
[[nodiscard]] static QDRESULT BindArray(QDObjectList& list, std::unique_ptr<QDDatabaseArrayBody> body, QDRESULT status,
                                        QDDatabaseArray* array, bool assertAdded)
{
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    QDRESULT added = list.AddObject(body.get());
    if (assertAdded)
        QDASSERT(added == 0);
    *array = body.release();
    return status;
}

QDRESULT QDPellumSession::GetDatabases(QDDatabaseArray* databases, const QDString& server,
                                       const QDString& directory, WORD flags)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!databases)
        return QDReport(QDERR_NULL_POINTER);
    if ((flags & ~0x0007u) || !(flags & 0x0003u))
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRESULT status = 0;
    auto body = std::make_unique<QDDatabaseArrayBody>(this, server, directory, flags, &status);
    return BindArray(ObjectList, std::move(body), status, databases, true);
}

QDRESULT QDPellumSession::GetAddressBooks(QDDatabaseArray* books, const QDString& server)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!books)
        return QDReport(QDERR_NULL_POINTER);
    QDRESULT status = 0;
    auto body = std::make_unique<QDDatabaseArrayBody>(this, server, &status);
    return BindArray(ObjectList, std::move(body), status, books, false);
}

QDRESULT QDPellumSession::CreateDatabase(const QDString& path, const QDString& server,
                                         const QDCreateDatabaseOptions& options, QDDatabase* database)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    char netpath[MAXPATH] = {0};
    if (QDRESULT status = ConstructNetPathname(path, server, netpath))
        return QDReport(status);
    /* The byte count of the limit; 4096 MB is one byte more than 32 bits hold. */
    unsigned long long bytes = (unsigned long long)options.SizeLimit * 1048576u;
    DWORD maxsize = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)bytes;
    STATUS created = PcDbCreate(netpath, 0, (options.CopyOptions & QDDBCOPY_OVERWRITE) ? TRUE : FALSE,
                                options.ExtendedSettings & (QDDBEXTENDED_ENCRYPTION | QDDBEXTENDED_SIZE_LIMIT),
                                (BYTE)options.LocalEncryption, maxsize);
    if (created)
        return QDReport(QDPlatformStatus(created));

    /* Everything the new database still needs: its access list (any failure on the way to storing it
     * is that list's failure), then the index. The inner steps run with their failures caught, so
     * that neither the list nor the body is lost when the caller has throw-all-errors on. */
    QDOwnedBlock acl;
    QDRESULT status = MakeDefaultACL(acl.Out()) ? QDERR_CANNOT_CREATE_ACL_NEW : 0;
    std::unique_ptr<QDDatabaseBody> body;
    if (!status) {
        QDThrowAllErrorsScope caught;
        try {
            QDRESULT made = 0;
            body = std::make_unique<QDDatabaseBody>(this, path, server, &made, nullptr);
            if (made || body->Open(QDDBOPEN_SESSION_DEFAULT) ||
                PcAclStore(body->GetDbHandle(), acl.Get(), 0, ACL_STORE_REPLACE))
                status = QDERR_CANNOT_CREATE_ACL_NEW;
        } catch (QDRESULT) {
            status = QDERR_CANNOT_CREATE_ACL_NEW;
        }
        if (!status && !(options.CreationOptions & QDDBCREATE_NO_FTINDEX) && server.GetLength() == 0) {
            try {
                status = body->CreateFTIndex(0x100, QDString(), nullptr);
            } catch (QDRESULT thrown) {
                status = thrown;
            }
        }
    }
    acl.Reset();
    if (!status && database)
        status = AdoptDatabaseBody(body.release(), database);
    else if (body) {
        // The creation's failure is what is reported; the half-made file goes below whether or not
        // its close succeeds, so the close's own status adds nothing.
        try {
            QDThrowAllErrorsScope quiet(0);
            (void)body->Close();
        } catch (QDRESULT) {
            // a child's close throws whatever the switch says: the body still goes
        }
        body.reset();
    }
    if (status) {
        /* A database that could not be made whole is not left behind half made; the removal is a
         * clean-up after the failure reported, whose own failure would only hide it. */
        (void)PcDbDelete(netpath);
        return QDReport(status);
    }
    return 0;
}

namespace {

/* Copies the private design notes one by one; error 572 (none there) is no failure and a note that
 * cannot be opened (582) is passed over. */
[[nodiscard]] STATUS CopyPrivateDesign(DBHANDLE source, DBHANDLE target, int replica)
{
    DBREPLICAINFO sourceRepl, targetRepl;
    std::memset(&sourceRepl, 0, sizeof sourceRepl);
    std::memset(&targetRepl, 0, sizeof targetRepl);
    // The records are optional to the copy: one that cannot be read stays zeroed, which the copy
    // takes as none, and a handle gone bad fails the copy itself below.
    (void)PcDbReplInfoGet(source, &sourceRepl);
    (void)PcDbReplInfoGet(target, &targetRepl);
    TIMEDATE since, until;
    PcTimeConstant(replica ? TIMEDATE_WILDCARD : TIMEDATE_MINIMUM, &since);
    IDTABLEHANDLE table = NULLHANDLE;
    STATUS status = PcDbChangedNoteTable(source, NOTE_CLASS_PRIVATE, since, &until, &table);
    if (ERR(status) == ERR_NO_MODIFIED_NOTES)
        return 0;
    if (status)
        return status;
    NOTEID id = 0;
    for (BOOL more = PcIdTableScan(table, TRUE, &id); more && !status; more = PcIdTableScan(table, FALSE, &id)) {
        status = PcNoteCopyToDb(source, nullptr, &sourceRepl, id, target, nullptr, &targetRepl, 0, nullptr);
        if (ERR(status) == ERR_NOTE_NOT_FOUND)
            status = 0;
    }
    PcIdTableDestroy(table);
    return status;
}

}  // namespace

QDRESULT QDPellumSession::CreateDatabaseCopyOrReplica(const QDString& sourcepath, const QDString& sourceserver,
                                                      const QDString& path, const QDString& server,
                                                      const QDCreateDatabaseOptions& options, QDDatabase* database,
                                                      int replica)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    char sourcenet[MAXPATH] = {0}, targetnet[MAXPATH] = {0};
    if (QDRESULT status = ConstructNetPathname(sourcepath, sourceserver, sourcenet))
        return QDReport(status);
    if (QDRESULT status = ConstructNetPathname(path, server, targetnet))
        return QDReport(status);

    DBHANDLE source = 0, target = 0;
    STATUS status = PcDbOpenWithOptions(sourcenet, DBOPEN_WITH_SCAN_LOCK, 0, nullptr, &source, nullptr, nullptr);
    bool created = false;
    if (!status) {
        WORD mask = (options.CopyOptions & QDDBCOPY_DESIGN_ONLY) ? CopyMaskDesign : CopyMaskAll;
        DWORD copyOptions = options.CreationOptions | (replica ? QDDBCREATE_REPLICA : 0u);
        status = PcDbCreateCopy(sourcenet, targetnet, mask, (WORD)options.SizeLimit, copyOptions, &target);
        if (ERR(status) == ERR_EXISTS) {
            PcDbClose(source);
            return QDReport(QDERR_CANNOT_CREATE_DATABASE_SPECIFIED);
        }
        created = status == 0;
    }
    if (!status)
        status = CopyPrivateDesign(source, target, replica);
    if (source)
        PcDbClose(source);
    if (status) {
        if (target)
            PcDbClose(target);
        if (created)
            // Clean-up after a failure already reported: that first failure is what the caller gets.
            (void)PcDbDelete(targetnet);
        return QDReport(QDPlatformStatus(ERR(status)));
    }
    if (!database) {
        PcDbClose(target);
        return 0;
    }
    QDRESULT result = 0;
    auto body = std::make_unique<QDDatabaseBody>(this, targetnet, target, &result);
    if (!result)
        result = AdoptDatabaseBody(body.release(), database);
    if (result) {
        body.reset();  // a body that failed goes before the file it did not take over
        PcDbClose(target);
        // Clean-up after a failure already reported: that first failure is what the caller gets.
        (void)PcDbDelete(targetnet);
        return QDReport(result);
    }
    return 0;
}

QDRESULT QDPellumSession::CreateDatabaseCopyOrReplica(const QDDatabase& source, const QDString& path,
                                                      const QDString& server, const QDCreateDatabaseOptions& options,
                                                      QDDatabase* database, int replica)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (source.IsNull())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    return CreateDatabaseCopyOrReplica(source.GetFilepath(), source.GetServer(), path, server, options, database,
                                       replica);
}

QDRESULT QDPellumSession::CreateDatabaseFromTemplate(const QDString& templatepath, const QDString& templateserver,
                                                     const QDString& path, const QDString& server,
                                                     const QDCreateDatabaseOptions& options, QDDatabase* database)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    bool inherit = (options.CopyOptions & QDDBCOPY_INHERIT_DESIGN) != 0;
    QDDatabase local;
    QDString templatename;
    if (inherit) {
        if (QDRESULT status = GetDatabase(templatepath, &local, templateserver))
            return status;
        if (QDRESULT status = local.Open())
            return status;
        templatename = local.GetTemplateName();
        local.Close();
        if (templatename.IsNull())
            return QDReport(QDERR_DATABASE_NOT_DESIGN_TEMPLATE);
    }
    /* Without a handle of the caller's the new database is bound here only to set its inheritance. */
    QDDatabase* target = database ? database : (inherit ? &local : nullptr);
    QDCreateDatabaseOptions copyoptions(options);
    copyoptions.SetCopyACL(1);
    copyoptions.SetCopyDesignOnly(0);
    if (QDRESULT status = CreateDatabaseCopyOrReplica(templatepath, templateserver, path, server, copyoptions, target, 0))
        return status;
    if (inherit) {
        QDRESULT status = target->SetInheritsFromTemplateName(templatename);
        if (status || !database)
            target->Close();
        if (status)
            return status;
    }
    return 0;
}

QDRESULT QDPellumSession::CreateDatabaseFromTemplate(const QDDatabase& templatedb, const QDString& path,
                                                     const QDString& server, const QDCreateDatabaseOptions& options,
                                                     QDDatabase* database)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (templatedb.IsNull())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    return CreateDatabaseFromTemplate(templatedb.GetFilepath(), templatedb.GetServer(), path, server, options,
                                      database);
}

QDRESULT QDPellumSession::DeleteDatabase(const QDString& path, const QDString& server)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    char netpath[MAXPATH] = {0};
    if (QDRESULT status = ConstructNetPathname(path, server, netpath))
        return QDReport(status);
    return QDReport(QDPlatformStatus(PcDbDelete(netpath)));
}

QDRESULT QDPellumSession::DeleteDatabase(QDDatabase* database)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!database)
        return QDReport(QDERR_NULL_POINTER);
    QDDatabaseBody* body = database->GetDatabaseBody();
    if (!body)
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    database->Close();
    if (STATUS status = PcDbDelete(body->GetNetPath()))
        return QDReport(QDPlatformStatus(status));
    (void)ObjectList.RemoveObject(body);  // a body not listed has nothing to remove
    database->DeleteBody();
    return 0;
}

QDRESULT QDPellumSession::CompactDatabase(const QDString& path, DWORD* after, DWORD* before) const
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (path.IsNull())
        return QDReport(QDERR_NULL_STRING);
    DWORD sizes[2] = {0, 0};
    if (STATUS status = PcDbCompact(path.GetBuf(), 0, sizes))
        return QDReport(QDPlatformStatus(status));
    if (before)
        *before = sizes[0];
    if (after)
        *after = sizes[1];
    return 0;
}

QDRESULT QDPellumSession::CompactDatabase(const QDDatabase& database, DWORD* after, DWORD* before) const
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (database.IsNull())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (database.IsRemote())
        return QDReport(QDPlatformStatus(RemoteDatabaseStatus));
    if (database.IsOpen())
        return QDReport(QDPlatformStatus(OpenDatabaseStatus));
    return CompactDatabase(database.GetFilepath(), after, before);
}

QDRESULT QDPellumSession::Replicate(const QDString& server, const QDReplicationOptions& options,
                                    QDReplicationStatistics* statistics) const
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    /* The file names, each with its NUL, packed into the platform's 128-byte area. */
    char area[128] = {0};
    size_t used = 0;
    DWORD count = options.FileList.GetCount();
    for (DWORD i = 0; i < count; ++i) {
        QDString name = options.FileList[i];
        size_t length = std::strlen(name.GetBuf()) + 1;
        if (used + length > sizeof area)
            return QDReport(QDERR_FILELIST_EXCEEDS_MAX_LENGTH);
        std::memcpy(area + used, name.GetBuf(), length);
        used += length;
    }
    REPLSERVSTATS stats;
    std::memset(&stats, 0, sizeof stats);
    const char* port = options.Port.GetLength() ? options.Port.GetBuf() : nullptr;
    if (STATUS status = PcReplicate(port, server.GetBuf(), (WORD)options.Flags, (WORD)count, area, nullptr, &stats))
        return QDReport(QDPlatformStatus(status));
    if (statistics)
        *statistics = QDReplicationStatistics(&stats);
    return 0;
}

QDRESULT QDPellumSession::Replicate(const QDString& server) const
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    REPLSERVSTATS stats;
    return QDPlatformStatus(
        PcReplicate(nullptr, server.GetBuf(), (WORD)QDREPLICATION_DEFAULT_FLAGS, 0, nullptr, nullptr, &stats));
}
