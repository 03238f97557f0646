/*
 * qdaclent.cpp: the entries of an access control list: an entry body over the list's platform
 * handle, its handle, and the array of entries the platform's enumeration fills through
 * CountEntries. An entry owns no handle of its own; its rule: every change goes to the platform
 * list at once, so what an entry says is what the list holds.
 */
#include <cstring>
#include <memory>
#include <utility>

#include "qdacl.h"
#include "pcacl.h"
#include "pcnet.h"

QDString QDACLCanonicalName(const QDString& name);
BOOL QDACLIsDefaultName(char (&buffer)[256], const QDString& name);

/* ---- Entry body ---- */

QDACLEntryBody::QDACLEntryBody()
    : ACLHandle(NULLHANDLE), DefaultName{}, Flags(0), Level(0), Changes(0)
{
}

QDACLEntryBody::QDACLEntryBody(MEMHANDLE aclHandle, QDString name, QDACLLEVEL level) : QDACLEntryBody()
{
    if (!aclHandle)
        QDThrow(QDERR_ACL_OPEN_ORDER_USE);
    if (!name.GetBufLength())
        QDThrow(QDERR_NULL_STRING);
    if (level > QDACLLEVEL_MANAGER)
        QDThrow(QDERR_INVALID_PARAMETER);
    ACLHandle = aclHandle;
    QDACLHandleUsers::Register(&ACLHandle);
    Level = level;
    Name = std::make_unique<QDString>(name);
}

QDACLEntryBody::QDACLEntryBody(const QDACLEntryBody& other) : QDBody(other), DefaultName{}
{
    RefCount = 0;  // a copy is held by no handle yet
    ACLHandle = NULLHANDLE;
    CopyBody(other);
}

QDACLEntryBody& QDACLEntryBody::operator=(const QDACLEntryBody& other)
{
    if (this != &other) {
        Release();
        CopyBody(other);
    }
    return *this;
}

QDACLEntryBody::~QDACLEntryBody()
{
    Release();
}

void QDACLEntryBody::Init()
{
    Release();
    Flags = 0;
    Level = 0;
    Changes = 0;
}

void QDACLEntryBody::Release()
{
    QDACLHandleUsers::Unregister(&ACLHandle);
    ACLHandle = NULLHANDLE;
    Name.reset();
    PendingName.reset();
    Roles.reset();
}

void QDACLEntryBody::CopyBody(const QDACLEntryBody& other)
{
    ACLHandle = other.ACLHandle;
    QDACLHandleUsers::Register(&ACLHandle);
    Flags = other.Flags;
    Level = other.Level;
    Changes = other.Changes;
    Name = other.Name ? std::make_unique<QDString>(*other.Name) : nullptr;
    PendingName = other.PendingName ? std::make_unique<QDString>(*other.PendingName) : nullptr;
    Roles = other.Roles ? std::make_unique<QDACLRoleArray>(*other.Roles) : nullptr;
}

void QDACLEntryBody::ThrowIfNotOpen() const
{
    if (!ACLHandle)
        QDThrow(QDERR_ACL_OPEN_ORDER_USE);
}

namespace {

/* Two flags forbid rather than allow: their getters and setters are the bit's inverse. */
BOOL Allowed(WORD flags, WORD bit, bool inverse)
{
    bool set = (flags & bit) != 0;
    return (inverse ? !set : set) ? TRUE : FALSE;
}

}  // namespace

#define QDACL_FLAG_ACCESSORS(Name, bit, inverse)                                       \
    BOOL QDACLEntryBody::Get##Name() const                                              \
    {                                                                                   \
        ThrowIfNotOpen();                                                               \
        return Allowed(Flags, bit, inverse);                                            \
    }                                                                                   \
    QDRESULT QDACLEntryBody::Set##Name(BOOL on) { return SetFlag(bit, inverse ? !on : on); }

QDACL_FLAG_ACCESSORS(CanCreateDocuments, ACL_FLAG_NOCREATE_DOCUMENTS, true)
QDACL_FLAG_ACCESSORS(CanDeleteDocuments, ACL_FLAG_NODELETE_DOCUMENTS, true)
QDACL_FLAG_ACCESSORS(CanCreatePersonalAgents, ACL_FLAG_CREATE_PRIVATE_AGENTS, false)
QDACL_FLAG_ACCESSORS(CanCreatePersonalFolders, ACL_FLAG_CREATE_PRIVATE_FOLDERS, false)
QDACL_FLAG_ACCESSORS(CanCreateSharedFolders, ACL_FLAG_CREATE_SHARED_FOLDERS, false)
QDACL_FLAG_ACCESSORS(CanCreateOrvaneScript, ACL_FLAG_CREATE_SCRIPT, false)
QDACL_FLAG_ACCESSORS(CanReadPublicDocuments, ACL_FLAG_READ_PUBLIC, false)
QDACL_FLAG_ACCESSORS(CanWritePublicDocuments, ACL_FLAG_WRITE_PUBLIC, false)
QDACL_FLAG_ACCESSORS(IsAdminServer, ACL_FLAG_ADMIN_SERVER, false)

#undef QDACL_FLAG_ACCESSORS

QDRESULT QDACLEntryBody::SetFlag(WORD bit, BOOL set)
{
    ThrowIfNotOpen();
    Flags = set ? (WORD)(Flags | bit) : (WORD)(Flags & ~bit);
    Changes |= ACL_UPDATE_FLAGS;
    QDThrowIfError(Refresh());
    return 0;
}

QDACLUSERTYPE QDACLEntryBody::GetUserType() const
{
    ThrowIfNotOpen();
    bool server = Flags & ACL_FLAG_SERVER, person = Flags & ACL_FLAG_PERSON, group = Flags & ACL_FLAG_GROUP;
    if (server && group)
        return QDACLUSERTYPE_SERVER_GROUP;
    if (person && group)
        return QDACLUSERTYPE_PERSON_GROUP;
    if (person)
        return QDACLUSERTYPE_PERSON;
    if (server)
        return QDACLUSERTYPE_SERVER;
    if (group)
        return QDACLUSERTYPE_GROUP;
    return QDACLUSERTYPE_UNSPECIFIED;
}

QDRESULT QDACLEntryBody::SetUserType(QDACLUSERTYPE type)
{
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    static const WORD set[] = {0x0020, 0x0002, 0x0040, 0x0060, 0x0042, 0x0000};
    if (type > QDACLUSERTYPE_UNSPECIFIED)
        return QDReport(QDERR_INVALID_PARAMETER);
    const WORD kinds = ACL_FLAG_SERVER | ACL_FLAG_PERSON | ACL_FLAG_GROUP;
    Flags = (WORD)((Flags & ~kinds) | set[type]);
    Changes |= ACL_UPDATE_FLAGS;
    QDThrowIfError(Refresh());
    return 0;
}

QDACLLEVEL QDACLEntryBody::GetAccessLevel() const
{
    ThrowIfNotOpen();
    return Level;
}

QDString QDACLEntryBody::GetName() const
{
    ThrowIfNotOpen();
    return Name ? *Name : QDString();
}

QDRESULT QDACLEntryBody::SetAccessLevel(QDACLLEVEL level)
{
    if (level > QDACLLEVEL_MANAGER)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    Level = level;
    Changes |= ACL_UPDATE_LEVEL;
    QDThrowIfError(Refresh());
    return 0;
}

QDRESULT QDACLEntryBody::SetName(const QDString& name)
{
    if (!name.GetBufLength())
        return QDReport(QDERR_NULL_STRING);
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    PendingName = std::make_unique<QDString>(QDACLCanonicalName(name));
    Changes |= ACL_UPDATE_NAME;
    return Refresh();
}

BOOL QDACLEntryBody::IsDefault(const QDString& name)
{
    return QDACLIsDefaultName(DefaultName, name);
}

QDRESULT QDACLEntryBody::Refresh()
{
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    bool isDefault = Name && IsDefault(*Name);
    const char* name = isDefault || !Name ? nullptr : Name->GetBuf();
    if (Changes & (ACL_UPDATE_FLAGS | ACL_UPDATE_LEVEL)) {
        if (STATUS status = PcAclEntryUpdate(ACLHandle, name, Changes & (ACL_UPDATE_FLAGS | ACL_UPDATE_LEVEL), nullptr,
                                             Level, nullptr, Flags))
            return QDReport(QDPlatformStatus(status));
        Changes &= (WORD)~(ACL_UPDATE_FLAGS | ACL_UPDATE_LEVEL);
    }
    if ((Changes & ACL_UPDATE_NAME) && PendingName) {
        if (STATUS status = PcAclEntryUpdate(ACLHandle, name, Changes, PendingName->GetBuf(), Level, nullptr, Flags))
            return QDReport(QDPlatformStatus(status));
        Name = std::move(PendingName);
        Changes &= (WORD)~ACL_UPDATE_NAME;
        if (STATUS status = PcAclEntryUpdate(ACLHandle, Name->GetBuf(), ACL_UPDATE_LEVEL | ACL_UPDATE_FLAGS, nullptr,
                                             Level, nullptr, Flags))
            return QDReport(QDPlatformStatus(status));
    }
    return 0;
}

/* ---- Entry handle ---- */

QDRESULT QDACLEntry::CreateACLEntryBody(MEMHANDLE aclHandle, QDString name, QDACLLEVEL level)
{
    if (!Body)
        *this = new QDACLEntryBody(aclHandle, name, level);
    return 0;
}

/* ---- Entry array ---- */

QDACLEntryArray::QDACLEntryArray() : ACLHandle(NULLHANDLE), Stale(0), Count(0) {}

QDACLEntryArray::QDACLEntryArray(MEMHANDLE aclHandle, QDRESULT* status, QDACLLEVEL level) : QDACLEntryArray()
{
    QDAssert(status != nullptr, "status", __FILE__, __LINE__);
    if (!aclHandle) {
        *status = QDERR_ACL_OPEN_ORDER_USE;
        return;
    }
    ACLHandle = aclHandle;
    QDACLHandleUsers::Register(&ACLHandle);
    QDACLCountContext context{this, aclHandle, level};
    *status = QDPlatformStatus(PcAclEntryEnum(aclHandle, CountEntries, &context));
}

QDACLEntryArray::QDACLEntryArray(const QDACLEntryArray& other) : QDPellumClass(other), ACLHandle(NULLHANDLE), Stale(0), Count(0)
{
    CopyEntryArray(other);
}

QDACLEntryArray& QDACLEntryArray::operator=(const QDACLEntryArray& other)
{
    if (this != &other)
        CopyEntryArray(other);
    return *this;
}

QDACLEntryArray::~QDACLEntryArray()
{
    CleanUpObjects();
    QDACLHandleUsers::Unregister(&ACLHandle);
}

void QDACLEntryArray::CopyEntryArray(const QDACLEntryArray& other)
{
    CleanUpObjects();
    QDACLHandleUsers::Unregister(&ACLHandle);
    ACLHandle = other.ACLHandle;
    QDACLHandleUsers::Register(&ACLHandle);
    Stale = other.Stale;
    for (QDACLEntryBody* body : other.Entries)
        AddEntry(new QDACLEntryBody(*body));
    Count = other.Count;
}

QDACLEntry QDACLEntryArray::operator[](DWORD i) const
{
    if (i >= Count || i >= Entries.size())
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    QDACLEntry entry;
    entry = Entries[i];
    return entry;
}

QDRESULT QDACLEntryArray::AddEntry(QDACLEntryBody* body)
{
    if (!body)
        QDThrow(QDERR_NULL_POINTER);
    body->AddReference();
    Entries.push_back(body);
    return 0;
}

void QDACLEntryArray::CleanUpObjects()
{
    std::vector<QDACLEntryBody*> entries;
    entries.swap(Entries);
    for (QDACLEntryBody* body : entries)
        if (body->RefCount > 0)
            QDBody::ReleaseReference(body);
    Count = 0;
}

QDRESULT QDACLEntryArray::Refresh()
{
    for (QDACLEntryBody* body : Entries)
        if (QDRESULT status = body->Refresh())
            return status;
    return 0;
}

extern "C" void CountEntries(void* context, const char* name, WORD level, ACL_PRIVILEGES* privileges, WORD flags)
{
    auto* count = static_cast<QDACLCountContext*>(context);
    if (!name || !name[0] || level < count->Level)
        return;
    auto* body = new QDACLEntryBody(count->ACLHandle, QDString(QDPlatformText(name)), 0);
    body->Level = level <= QDACLLEVEL_MANAGER ? (QDACLLEVEL)level : 0;
    body->Flags = flags;
    QDRESULT status = 0;
    auto roles = std::make_unique<QDACLRoleArray>(count->ACLHandle, privileges, &status);
    if (!status && roles->GetCount())
        body->Roles = std::move(roles);
    count->Array->AddEntry(body);
    ++count->Array->Count;
}
