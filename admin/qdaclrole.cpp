/*
 * qdaclrole.cpp: roles of an access control list: the list's 80 named slots, the bit per slot that
 * each entry carries, the role names of a list or an entry, and EnumerateRoles, through which an
 * entry tests and changes its bit. It owns no slot below 5: the library makes, renames and frees
 * roles only in slots 5 to 79, and leaves the platform's own as they are.
 */
#include <cstring>
#include <memory>
#include <utility>

#include "qdacl.h"
#include "qdtext.h"
#include "pcacl.h"

namespace {

/* The library's own slots; 0 to 4 are read, never made or changed. */
constexpr int kFirstOwnSlot = 5;

bool IsRoleText(const char* name)
{
    return name[0] == '[' || name[0] == '(';
}

QDString Bracketed(const QDString& role)
{
    QDString text("[");
    text += role;
    text += QDString("]");
    return text;
}

[[nodiscard]] QDRESULT RoleNameValidity(const QDString& name)
{
    const char* text = name.GetBuf();
    DWORD length = name.GetBufLength();
    if (length && (text[0] == '[' || text[0] == '(' || text[length - 1] == ']' || text[length - 1] == ')'))
        return QDERR_INVALID_ROLE_CHARACTER;
    return 0;
}

/* The slot's name equals the bracketed role. */
bool SlotIs(MEMHANDLE acl, int slot, const QDString& bracketed)
{
    char name[ACL_NAME_MAX + 1] = {0};
    // An unreadable list leaves the name empty, which matches no role: the search reports "not
    // found" and the role is neither renamed nor deleted nor taken as set.
    (void)PcAclRoleNameGet(acl, (WORD)slot, name);
    return IsRoleText(name) && QDStringCompare(QDString(QDPlatformText(name)), bracketed, 0) == 0;
}

/* Clears one slot's bit in every entry of the list. */
void ClearSlot(void* context, const char*, WORD, ACL_PRIVILEGES* privileges, WORD)
{
    int slot = *static_cast<int*>(context);
    privileges->BitMask[slot / 8] &= (BYTE) ~(1 << (slot % 8));
}

}  // namespace

/* ---- On the list ---- */

QDRESULT QDACL::IsRoleNameValid(QDString name)
{
    return QDReport(RoleNameValidity(name));
}

int QDACL::FindRoleSlot(const QDString& role, int first)
{
    QDString bracketed = Bracketed(role);
    for (int slot = first; slot < ACL_ROLE_SLOTS; ++slot)
        if (SlotIs(ACLHandle, slot, bracketed))
            return slot;
    return -1;
}

QDRESULT QDACL::CreateRole(const QDString& role)
{
    if (!role.GetBufLength())
        return QDReport(QDERR_NULL_STRING);
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    if (QDRESULT status = RoleNameValidity(role))
        return QDReport(status);
    for (int slot = kFirstOwnSlot; slot < ACL_ROLE_SLOTS; ++slot) {
        char name[ACL_NAME_MAX + 1] = {0};
        if (STATUS status = PcAclRoleNameGet(ACLHandle, (WORD)slot, name))
            return QDReport(QDPlatformStatus(status));
        if (name[0])
            continue;
        STATUS status = PcAclRoleNameSet(ACLHandle, (WORD)slot, role.GetBuf());
        if (status == ERR_ACL_NO_ENTRY)
            return QDReport(QDERR_NOT_FOUND);
        if (status)
            return QDReport(QDPlatformStatus(status));
        MarkRolesStale();
        return 0;
    }
    return QDWARN_NO_MORE_SLOT_AVAILABLE;
}

QDRESULT QDACL::RenameRole(const QDString& oldName, const QDString& newName)
{
    if (!oldName.GetBufLength() || !newName.GetBufLength())
        return QDReport(QDERR_NULL_STRING);
    if (QDRESULT status = RoleNameValidity(oldName))
        return QDReport(status);
    if (QDRESULT status = RoleNameValidity(newName))
        return QDReport(status);
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    int slot = FindRoleSlot(oldName, kFirstOwnSlot);
    if (slot < 0)
        return QDReport(QDERR_NOT_FOUND);
    if (STATUS status = PcAclRoleNameSet(ACLHandle, (WORD)slot, newName.GetBuf()))
        return QDReport(QDPlatformStatus(status));
    MarkRolesStale();
    return 0;
}

QDRESULT QDACL::DeleteRole(const QDString& role)
{
    if (!role.GetBufLength())
        return QDReport(QDERR_NULL_STRING);
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    if (QDRESULT status = RoleNameValidity(role))
        return QDReport(status);
    int slot = FindRoleSlot(role, kFirstOwnSlot);
    if (slot < 0)
        return QDReport(QDERR_NOT_FOUND);
    // The members lose the role with its slot: a role made later in the slot starts empty.
    if (STATUS status = PcAclEntryEnum(ACLHandle, ClearSlot, &slot))
        return QDReport(QDPlatformStatus(status));
    if (STATUS status = PcAclRoleNameSet(ACLHandle, (WORD)slot, ""))
        return QDReport(QDPlatformStatus(status));
    MarkRolesStale();
    MarkEntriesStale();
    return 0;
}

BOOL QDACL::IsRoleInList(QDString role)
{
    return ACLHandle && FindRoleSlot(role, 0) >= 0;
}

QDRESULT QDACL::GetRoles(QDACLRoleArray* roles)
{
    if (!roles)
        return QDReport(QDERR_NULL_POINTER);
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    if (RoleList && RoleList->Stale)
        DeleteRoleList();
    if (!RoleList) {
        QDRESULT status = 0;
        auto list = std::make_unique<QDACLRoleArray>(ACLHandle, &status);
        if (status)
            return QDReport(status);
        RoleList = std::move(list);
    }
    *roles = *RoleList;
    DeleteRoleList();
    return 0;
}

QDRESULT QDACL::GetRoleMembers(const QDString& role, QDText* members)
{
    if (!role.GetBufLength())
        return QDReport(QDERR_NULL_STRING);
    if (!members)
        return QDReport(QDERR_NULL_POINTER);
    if (members->GetCount())
        if (QDRESULT status = members->DeleteAll())
            return QDReport(status);
    if (QDRESULT status = RoleNameValidity(role))
        return QDReport(status);
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    if (!IsRoleInList(role))
        return QDReport(QDERR_NOT_FOUND);
    DeleteEntryList();
    if (QDRESULT status = ReadEntryList(0))
        return QDReport(status);
    QDText found;
    for (QDACLEntryBody* e : EntryList->Entries) {
        if (!e->Roles || !e->Name)
            continue;
        for (DWORD i = 0; i < e->Roles->GetCount(); ++i)
            if (QDStringCompare((*e->Roles)[i], role, 0) == 0) {
                found << *e->Name;
                break;
            }
    }
    if (!found.GetCount())
        return QDWARN_NOT_FOUND;
    *members = found;
    return 0;
}

/* ---- On an entry ---- */

QDRESULT QDACLEntryBody::IsRoleNameValid(QDString name)
{
    return QDReport(RoleNameValidity(name));
}

QDRESULT QDACLEntryBody::RunRoleContext(const QDString& role, BYTE mode, int* result)
{
    QDString name = GetName();  // throws once the list is gone
    if (!role.GetBufLength())
        return QDERR_NULL_STRING;
    if (QDRESULT status = RoleNameValidity(role))
        return status;
    QDACLRoleContext context{ACLHandle, 0, 0, Bracketed(role), name, mode, 0};
    STATUS status = PcAclEntryEnum(ACLHandle, EnumerateRoles, &context);
    if (result)
        *result = context.Result;
    if (context.Status)
        return context.Status;
    return QDPlatformStatus(status);
}

QDRESULT QDACLEntryBody::EnableRole(const QDString& role)
{
    return QDReport(RunRoleContext(role, 2, nullptr));
}

QDRESULT QDACLEntryBody::DisableRole(const QDString& role)
{
    return QDReport(RunRoleContext(role, 1, nullptr));
}

BOOL QDACLEntryBody::IsRoleEnabled(const QDString& role)
{
    int result = 0;
    QDThrowIfError(RunRoleContext(role, 0, &result));
    return result ? TRUE : FALSE;
}

QDRESULT QDACLEntryBody::GetRoles(QDACLRoleArray* roles) const
{
    if (!ACLHandle)
        return QDReport(QDERR_ACL_OPEN_ORDER_USE);
    if (!roles)
        return QDReport(QDERR_NULL_POINTER);
    *roles = QDACLRoleArray();
    if (Roles)
        *roles = *Roles;
    return roles->GetCount() ? 0 : QDWARN_NOT_FOUND;
}

extern "C" void EnumerateRoles(void* context, const char* name, WORD, ACL_PRIVILEGES* privileges, WORD)
{
    auto* c = static_cast<QDACLRoleContext*>(context);
    if (!name || !name[0] || c->Done || c->Status)
        return;
    if (QDStringCompare(QDString(QDPlatformText(name)), c->EntryName, 0) != 0)
        return;
    for (int slot = 0; slot < ACL_ROLE_SLOTS; ++slot) {
        if (c->Mode > 2 || !SlotIs(c->ACLHandle, slot, c->Role))
            continue;
        BYTE bit = (BYTE)(1 << (slot % 8));
        if (c->Mode == 0)
            c->Result = (privileges->BitMask[slot / 8] & bit) != 0;
        else if (c->Mode == 1)
            privileges->BitMask[slot / 8] &= (BYTE)~bit;
        else
            privileges->BitMask[slot / 8] |= bit;
        c->Done = 1;
        c->Status = 0;
        return;
    }
    c->Status = QDERR_NOT_FOUND;
}

/* ---- Role arrays ---- */

QDACLRoleArray::QDACLRoleArray() : ACLHandle(NULLHANDLE), Stale(0), Count(0), Mode(0) {}

QDACLRoleArray::QDACLRoleArray(MEMHANDLE aclHandle, QDRESULT* status) : QDACLRoleArray()
{
    QDAssert(status != nullptr, "status", __FILE__, __LINE__);
    *status = 0;
    if (!aclHandle) {
        *status = QDERR_ACL_OPEN_ORDER_USE;
        return;
    }
    SetHandle(aclHandle);
    Mode = 0x01;
    for (int slot = 0; slot < ACL_ROLE_SLOTS; ++slot) {
        char name[ACL_NAME_MAX + 1] = {0};
        if (STATUS failure = PcAclRoleNameGet(aclHandle, (WORD)slot, name)) {
            if (ERR(failure) != ERR_ACL_NO_ENTRY)
                *status = QDPlatformStatus(failure);
            break;
        }
        if (IsRoleText(name))
            ++Count;
    }
}

QDACLRoleArray::QDACLRoleArray(MEMHANDLE aclHandle, ACL_PRIVILEGES* privileges, QDRESULT* status) : QDACLRoleArray()
{
    QDAssert(status != nullptr, "status", __FILE__, __LINE__);
    *status = 0;
    if (!aclHandle) {
        *status = QDERR_ACL_OPEN_ORDER_USE;
        return;
    }
    SetHandle(aclHandle);
    Mode = 0x02;
    for (int slot = 0; privileges && slot < ACL_ROLE_SLOTS; ++slot) {
        if (!(privileges->BitMask[slot / 8] & (1 << (slot % 8))))
            continue;
        char name[ACL_NAME_MAX + 1] = {0};
        if (STATUS failure = PcAclRoleNameGet(aclHandle, (WORD)slot, name)) {
            if (ERR(failure) != ERR_ACL_NO_ENTRY)
                *status = QDPlatformStatus(failure);
            break;
        }
        if (!IsRoleText(name))
            continue;
        if (!Names)
            Names = std::make_unique<QDString>();
        *Names += QDString(QDPlatformText(name));
        ++Count;
    }
}

QDACLRoleArray::QDACLRoleArray(const QDACLRoleArray& other)
    : QDPellumClass(other), ACLHandle(NULLHANDLE), Stale(0), Count(0), Mode(0)
{
    CopyRoleArray(other);
}

QDACLRoleArray& QDACLRoleArray::operator=(const QDACLRoleArray& other)
{
    if (this != &other) {
        Release();
        CopyRoleArray(other);
    }
    return *this;
}

QDACLRoleArray::~QDACLRoleArray()
{
    Release();
}

void QDACLRoleArray::SetHandle(MEMHANDLE handle)
{
    QDACLHandleUsers::Unregister(&ACLHandle);
    ACLHandle = handle;
    QDACLHandleUsers::Register(&ACLHandle);
}

void QDACLRoleArray::Release()
{
    SetHandle(NULLHANDLE);
    Names.reset();
    Count = 0;
    Mode = 0;
    Stale = 0;
}

void QDACLRoleArray::CopyRoleArray(const QDACLRoleArray& other)
{
    SetHandle(other.ACLHandle);
    Stale = other.Stale;
    Count = other.Count;
    Mode = other.Mode;
    Names = other.Names ? std::make_unique<QDString>(*other.Names) : nullptr;
}

QDString QDACLRoleArray::operator[](DWORD n)
{
    if (n >= Count)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    QDString text;
    if (Mode == 0x01) {
        // The slots are read as they are now: a list whose handle went gives no name.
        if (!ACLHandle)
            return QDString();
        DWORD seen = 0;
        for (int slot = 0; slot < ACL_ROLE_SLOTS; ++slot) {
            char name[ACL_NAME_MAX + 1] = {0};
            if (PcAclRoleNameGet(ACLHandle, (WORD)slot, name) || !IsRoleText(name))
                continue;
            if (seen++ == n) {
                text = QDString(QDPlatformText(name));
                break;
            }
        }
    } else if (Mode == 0x02 && Names) {
        text = *Names;
    } else {
        return QDString();
    }
    // The n-th opening bracket (the first of the text in the list's case), up to its closing one.
    const char* bytes = text.GetBuf();
    DWORD length = text.GetBufLength();
    DWORD skip = Mode == 0x02 ? n : 0;
    DWORD open = 0;
    for (DWORD at = 0; at < length; ++at)
        if (bytes[at] == '[' || bytes[at] == '(') {
            if (skip == 0) {
                open = at;
                break;
            }
            --skip;
        }
    DWORD close = open + 1;
    while (close < length && bytes[close] != ']' && bytes[close] != ')')
        ++close;
    return QDString(QDPlatformText(bytes + open + 1), close - open - 1);
}
