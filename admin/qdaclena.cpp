/*
 * qdaclena.cpp: the access control list object: reading a database's list into it, its ties to
 * the database that bound it (either side may end first), the list's flags, administration
 * server, levels and entries, and storing it back. It owns the list's platform handle, not the
 * database; its rule: the list changes only in memory until Save stores it whole, and an object
 * whose database has ended refuses every call that needs it.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <unordered_map>

#include "qdacl.h"
#include "qddb.h"
#include "pcacl.h"
#include "pcmem.h"
#include "../core/scoped.h"
#include "pcnet.h"
#include "pctext.h"

namespace {

std::mutex& UsersMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::unordered_multimap<MEMHANDLE, MEMHANDLE*>& Users()
{
    static auto* users = new std::unordered_multimap<MEMHANDLE, MEMHANDLE*>;
    return *users;
}

}  // namespace

void QDACLHandleUsers::Register(MEMHANDLE* member)
{
    if (!member || !*member)
        return;
    std::lock_guard<std::mutex> lock(UsersMutex());
    Users().emplace(*member, member);
}

void QDACLHandleUsers::Unregister(MEMHANDLE* member)
{
    if (!member || !*member)
        return;
    std::lock_guard<std::mutex> lock(UsersMutex());
    auto [first, last] = Users().equal_range(*member);
    for (auto it = first; it != last; ++it)
        if (it->second == member) {
            Users().erase(it);
            return;
        }
}

void QDACLHandleUsers::Invalidate(MEMHANDLE handle)
{
    if (!handle)
        return;
    std::lock_guard<std::mutex> lock(UsersMutex());
    auto [first, last] = Users().equal_range(handle);
    for (auto it = first; it != last; ++it)
        *it->second = NULLHANDLE;
    Users().erase(handle);
}

/* The canonical form of a caller's name (the name as given when it is no hierarchical name). */
QDString QDACLCanonicalName(const QDString& name)
{
    char canonical[256] = {0};
    if (PcNameCanonicalize(nullptr, 0, name.GetBuf(), canonical, sizeof canonical, nullptr))
        return name;
    return QDString(QDPlatformText(canonical));
}

/* Whether the name is the default entry's, loading that name into the buffer when it is empty. */
BOOL QDACLIsDefaultName(char (&buffer)[256], const QDString& name)
{
    if (!buffer[0])
        PcStringLoad(0, STR_ACL_DEFAULT_NAME, buffer, sizeof buffer);
    return QDStringCompare(name, QDString(QDPlatformText(buffer)), 0) == 0;
}

QDACL::QDACL()
    : ACLHandle(NULLHANDLE), DefaultLevelSet(0), Database(nullptr), DbHandle(0), DefaultLevel(0), DefaultName{},
      ListFlags(0), EntryListLevel(0), BoundTo(nullptr), HoldsDatabase(0)
{
}

QDACL::QDACL(const QDACL& other) : QDACL()
{
    CopyACL(other);
}

QDACL& QDACL::operator=(const QDACL& other)
{
    if (this != &other)
        CopyACL(other);
    return *this;
}

QDACL::~QDACL()
{
    QDACL::Close();
}

void QDACL::CopyACL(const QDACL& other)
{
    // The copy gets a list of its own, so that either object may close (and free its list)
    // without leaving the other on a freed handle. It is tied to the database for Save, but the
    // database keeps the object it bound.
    QDOwnedBlock list;
    if (other.ACLHandle) {
        DWORD size = 0;
        QDLockedBlock from(other.ACLHandle, &size);
        QDThrowIfError(QDPlatformStatus(list.Alloc(0, size)));
        QDLockedBlock to(list.Get());
        if (from && to)
            std::memcpy(to.Get(), from.Get(), size);
    }
    Close();
    QDPellumClass::operator=(other);
    ACLHandle = list.Release();
    DefaultLevelSet = other.DefaultLevelSet;
    // The copy keeps the database body alive, so that Save can tell whether the body still has
    // the opening the list came from (a handle number alone may name another database by then).
    Database = other.Database;
    if (Database) {
        Database->AddReference();
        HoldsDatabase = 1;
    }
    DbHandle = other.DbHandle;
    DefaultLevel = other.DefaultLevel;
    DefaultName[0] = 0;
    ListFlags = other.ListFlags;
    // The caches of the other object name its list: this one reads its own on demand.
}

void QDACL::LetGoOfList()
{
    DeleteEntryList();
    DeleteRoleList();
    if (ACLHandle) {
        QDACLHandleUsers::Invalidate(ACLHandle);
        PcMemFree(ACLHandle);
    }
    ACLHandle = NULLHANDLE;
}

QDRESULT QDACL::Assign(QDDatabaseBody* db)
{
    if (!db)
        return QDReport(QDERR_NULL_POINTER);
    DBHANDLE handle = db->GetDbHandle();
    MEMHANDLE list = NULLHANDLE;
    if (STATUS status = PcAclRead(handle, 0, &list))
        return QDReport(QDPlatformStatus(status));
    LetGoOfList();
    if (HoldsDatabase) {
        HoldsDatabase = 0;
        QDBody::ReleaseReference(Database);
    }
    ACLHandle = list;
    Database = db;
    DbHandle = handle;
    DefaultLevelSet = 0;
    ListFlags = 0;
    return 0;
}

QDRESULT QDACL::Close()
{
    /* Closed or destroyed, the object tells its database that it holds no list object any more,
     * so that the database neither reaches a dead object nor refuses the next GetACL. */
    if (QDDatabaseBody* db = BoundTo) {
        BoundTo = nullptr;
        db->ForgetACL(this);
    }
    LetGoOfList();
    if (HoldsDatabase) {
        HoldsDatabase = 0;
        QDBody::ReleaseReference(Database);
    }
    Database = nullptr;
    DbHandle = 0;
    ListFlags = 0;
    DefaultLevelSet = 0;
    return 0;
}

void QDACL::ThrowIfNotOpen() const
{
    if (!ACLHandle)
        QDThrow(QDERR_ACL_OPEN_ORDER_USE);
}

/* ---- Caches ---- */

QDRESULT QDACL::ReadEntryList(QDACLLEVEL level)
{
    QDRESULT status = 0;
    auto list = std::make_unique<QDACLEntryArray>(ACLHandle, &status, level);
    if (status)
        return status;
    EntryList = std::move(list);
    EntryListLevel = level;
    return 0;
}

QDRESULT QDACL::FreshEntryList()
{
    if (EntryList && EntryList->Stale)
        DeleteEntryList();
    return EntryList ? 0 : ReadEntryList(0);
}

void QDACL::DeleteEntryList()
{
    EntryList.reset();
}

void QDACL::DeleteRoleList()
{
    RoleList.reset();
}

void QDACL::MarkEntriesStale()
{
    if (EntryList)
        EntryList->Stale = 1;
}

void QDACL::MarkRolesStale()
{
    if (RoleList)
        RoleList->Stale = 1;
}

QDACLEntryBody* QDACL::LookUp(const QDString& name)
{
    QDString canonical = QDACLCanonicalName(name);
    for (QDACLEntryBody* e : EntryList->Entries)
        if (e->Name && QDStringCompare(*e->Name, canonical, 0) == 0)
            return e;
    return nullptr;
}

BOOL QDACL::IsDefault(const QDString& name)
{
    return QDACLIsDefaultName(DefaultName, name);
}

/* ---- The list as a whole ---- */

QDRESULT QDACL::Save(BOOL* stored)
{
    if (stored)
        *stored = FALSE;
    ThrowIfNotOpen();
    // A copy's database may have closed (and its handle number gone to another) since.
    if (!Database || !Database->IsOpen() || Database->GetDbHandle() != DbHandle)
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    // A pending change the platform refuses stays pending in its entry; the others go out and
    // are stored, and the caller learns of the refused one.
    QDRESULT refused = EntryList ? EntryList->Refresh() : 0;
    if (STATUS status = PcAclStore(DbHandle, ACLHandle, 0, ACL_STORE_REPLACE))
        return QDReport(refused ? refused : QDPlatformStatus(status));
    if (stored)
        *stored = TRUE;
    if (refused)
        return QDReport(refused);
    if (EntryList) {
        DeleteEntryList();
        if (QDRESULT status = ReadEntryList(0))
            return status;
    }
    if (RoleList) {
        DeleteRoleList();
        QDRESULT status = 0;
        auto roles = std::make_unique<QDACLRoleArray>(ACLHandle, &status);
        if (status)
            return status;
        RoleList = std::move(roles);
    }
    return 0;
}

BOOL QDACL::GetUniformAccess()
{
    ThrowIfNotOpen();
    QDThrowIfError(QDPlatformStatus(PcAclFlagsGet(ACLHandle, &ListFlags)));
    return (ListFlags & ACL_UNIFORM_ACCESS) != 0;
}

QDRESULT QDACL::SetUniformAccess(BOOL on)
{
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    // The word is read first, so that the other flags go back as the list holds them, not as
    // this object last saw them (or as 0 before it ever read them).
    if (STATUS status = PcAclFlagsGet(ACLHandle, &ListFlags))
        return QDReport(QDPlatformStatus(status));
    DWORD flags = on ? (ListFlags | ACL_UNIFORM_ACCESS) : (ListFlags & ~(DWORD)ACL_UNIFORM_ACCESS);
    if (STATUS status = PcAclFlagsSet(ACLHandle, flags))
        return QDReport(QDPlatformStatus(status));
    ListFlags = flags;
    return 0;
}

QDString QDACL::GetAdminServer() const
{
    ThrowIfNotOpen();
    char name[ACL_NAME_MAX + 1] = {0};
    QDThrowIfError(QDPlatformStatus(PcAclAdminServerGet(ACLHandle, name)));
    return name[0] ? QDString(QDPlatformText(name)) : QDString();
}

QDRESULT QDACL::SetAdminServer(const QDString& server)
{
    if (!server.GetBufLength())
        return QDReport(QDERR_NULL_STRING);
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    return QDReport(QDPlatformStatus(PcAclAdminServerSet(ACLHandle, QDACLCanonicalName(server).GetBuf())));
}

QDRESULT QDACL::SetAdminServer()
{
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    return QDReport(QDPlatformStatus(PcAclAdminServerSet(ACLHandle, "")));
}

/* ---- Levels ---- */

QDACLLEVEL QDACL::GetAccessLevel(const QDString& name)
{
    if (!name.GetBufLength())
        QDThrow(QDERR_NULL_STRING);
    ThrowIfNotOpen();
    QDThrowIfError(FreshEntryList());
    QDACLEntryBody* found = LookUp(name);
    if (!found)
        QDThrow(QDERR_NOT_FOUND);
    return found->Level;
}

QDRESULT QDACL::SetAccessLevel(const QDString& name, QDACLLEVEL level)
{
    if (!name.GetBufLength())
        return QDReport(QDERR_NULL_STRING);
    if (level > QDACLLEVEL_MANAGER)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    STATUS status = PcAclEntryUpdate(ACLHandle, QDACLCanonicalName(name).GetBuf(), ACL_UPDATE_LEVEL, nullptr, level,
                                     nullptr, 0);
    if (status == ERR_ACL_NO_ENTRY)
        return QDReport(QDERR_NOT_FOUND);
    if (status)
        return QDReport(QDPlatformStatus(status));
    MarkEntriesStale();
    return 0;
}

QDACLLEVEL QDACL::GetDefaultAccessLevel()
{
    ThrowIfNotOpen();
    if (DefaultLevelSet) {
        // The level given here may have been changed since through the default entry's own
        // handle, which does not tell this object: the platform's record of that one entry says
        // what holds, and reading it needs no entry list.
        WORD count = GetEntryCount();
        for (WORD i = 0; i < count; ++i) {
            char name[ACL_NAME_MAX + 1] = {0};
            WORD level = 0;
            ReadEntry(i, name, sizeof name, &level);
            if (name[0] && IsDefault(QDString(QDPlatformText(name))))
                return level <= QDACLLEVEL_MANAGER ? (QDACLLEVEL)level : QDACLLEVEL_NOACCESS;
        }
        return DefaultLevel;
    }
    QDThrowIfError(FreshEntryList());
    for (QDACLEntryBody* e : EntryList->Entries)
        if (e->Name && IsDefault(*e->Name))
            return e->Level;
    QDThrow(QDERR_NOT_FOUND);
}

QDRESULT QDACL::SetDefaultAccessLevel(QDACLLEVEL level)
{
    if (level > QDACLLEVEL_MANAGER)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    if (STATUS status = PcAclEntryUpdate(ACLHandle, nullptr, ACL_UPDATE_LEVEL, nullptr, level, nullptr, 0))
        return QDReport(QDPlatformStatus(status));
    DefaultLevelSet = 1;
    DefaultLevel = level;
    MarkEntriesStale();
    return 0;
}

/* ---- Entries ---- */

QDRESULT QDACL::GetEntries(QDACLEntryArray* entries, QDACLLEVEL level)
{
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    if (!entries)
        return QDReport(QDERR_NULL_POINTER);
    if (level > QDACLLEVEL_MANAGER)
        return QDReport(QDERR_INVALID_PARAMETER);
    entries->CleanUpObjects();
    if (EntryList && (level != EntryListLevel || EntryList->Stale))
        DeleteEntryList();
    if (!EntryList)
        if (QDRESULT status = ReadEntryList(level))
            return status;
    *entries = *EntryList;
    DeleteEntryList();
    return 0;
}

QDRESULT QDACL::GetEntry(const QDString& name, QDACLEntry* entry)
{
    if (!entry)
        return QDReport(QDERR_NULL_POINTER);
    if (!name.GetBufLength())
        return QDReport(QDERR_NULL_STRING);
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    if (QDRESULT status = FreshEntryList())
        return status;
    QDACLEntryBody* found = LookUp(name);
    if (!found)
        return QDReport(QDERR_NOT_FOUND);
    *entry = found;
    return 0;
}

QDRESULT QDACL::CreateEntry(const QDString& name, QDACLLEVEL level, QDACLEntry* entry)
{
    if (!name.GetBufLength())
        return QDReport(QDERR_NULL_STRING);
    if (level > QDACLLEVEL_MANAGER)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    QDString canonical = QDACLCanonicalName(name);
    if (STATUS status = PcAclEntryAdd(ACLHandle, canonical.GetBuf(), level, nullptr, 0))
        return QDReport(QDPlatformStatus(status));
    MarkEntriesStale();
    if (entry && entry->IsNull())
        return entry->CreateACLEntryBody(ACLHandle, canonical, level);
    return 0;
}

QDRESULT QDACL::CreateEntry(const QDACLEntry& model, QDACLEntry* entry)
{
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    if (model.IsNull())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    QDString canonical = QDACLCanonicalName(model.GetName());
    QDACLLEVEL level = model.GetAccessLevel();
    if (STATUS status = PcAclEntryAdd(ACLHandle, canonical.GetBuf(), level, nullptr, 0))
        return QDReport(QDPlatformStatus(status));
    MarkEntriesStale();
    // The caller gets the new entry of this list, never the model's body (which may belong to
    // another database's list).
    if (entry) {
        QDACLEntry fresh;
        if (QDRESULT status = fresh.CreateACLEntryBody(ACLHandle, canonical, level))
            return status;
        *entry = fresh;
    }
    return 0;
}

QDRESULT QDACL::DeleteEntry(const QDString& name)
{
    if (!name.GetBufLength())
        return QDReport(QDERR_NULL_STRING);
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    if (IsDefault(name))
        return QDWARN_CAN_NOT_DELETE_DEFAULT;
    if (STATUS status = PcAclEntryDelete(ACLHandle, QDACLCanonicalName(name).GetBuf()))
        return QDReport(QDPlatformStatus(status));
    MarkEntriesStale();
    return 0;
}

QDRESULT QDACL::DeleteEntry(const QDACLEntry& entry)
{
    if (entry.IsNull())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (!entry.GetBody()->Name || !entry.GetBody()->Name->GetBufLength())
        return QDReport(QDERR_NULL_STRING);
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    return DeleteEntry(*entry.GetBody()->Name);
}

QDRESULT QDACL::DeleteAllEntries()
{
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    if (QDRESULT status = FreshEntryList())
        return QDReport(status);
    for (QDACLEntryBody* e : EntryList->Entries) {
        if (!e->Name || IsDefault(*e->Name))
            continue;
        if (STATUS status = PcAclEntryDelete(ACLHandle, e->Name->GetBuf())) {
            MarkEntriesStale();
            return QDReport(QDPlatformStatus(status));
        }
    }
    DeleteEntryList();
    return 0;
}

/* ---- Reading the list by index ---- */

WORD QDACL::GetEntryCount() const
{
    ThrowIfNotOpen();
    WORD count = 0;
    QDThrowIfError(QDPlatformStatus(PcAclEntryCount(ACLHandle, &count)));
    return count;
}

void QDACL::ReadEntry(WORD index, char* name, WORD size, WORD* level) const
{
    ThrowIfNotOpen();
    STATUS status = PcAclEntryGet(ACLHandle, index, name, size, level, nullptr, nullptr);
    if (ERR(status) == ERR_ACL_NOT_FOUND)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    QDThrowIfError(QDPlatformStatus(status));
}

QDString QDACL::GetEntryName(WORD index) const
{
    char name[ACL_NAME_MAX + 1] = {0};
    ReadEntry(index, name, sizeof name, nullptr);
    return QDString(QDPlatformText(name));
}

QDACLLEVEL QDACL::GetEntryLevel(WORD index) const
{
    WORD level = 0;
    ReadEntry(index, nullptr, 0, &level);
    return (QDACLLEVEL)level;
}
