/*
 * qdacl.h: the access control list of a database, as a program reads and changes it. A program
 * declares a QDACL of its own and hands it to QDDatabase::GetACL; the database reads its list into
 * the object and keeps it bound until the database closes. Entries (QDACLEntry over
 * QDACLEntryBody) and roles (QDACLRoleArray) work on the object's copy of the list, which Save
 * stores into the database.
 */
#ifndef QDACL_H
#define QDACL_H

#include <memory>
#include <vector>

#include "pcacl.h"
#include "qdcommon.h"
#include "qdstring.h"

class QDDatabaseBody;
class QDText;
class QDACLEntryArray;
class QDACLRoleArray;

/* The access level of an entry: 0 (no access) to 6 (manager). */
typedef BYTE QDACLLEVEL;
#define QDACLLEVEL_NOACCESS 0
#define QDACLLEVEL_DEPOSITOR 1
#define QDACLLEVEL_READER 2
#define QDACLLEVEL_AUTHOR 3
#define QDACLLEVEL_EDITOR 4
#define QDACLLEVEL_DESIGNER 5
#define QDACLLEVEL_MANAGER 6

/* The kind of name an entry holds, from its server, person and group flags. */
enum QDACLUSERTYPE : BYTE {
    QDACLUSERTYPE_PERSON = 0,
    QDACLUSERTYPE_SERVER = 1,
    QDACLUSERTYPE_GROUP = 2,
    QDACLUSERTYPE_PERSON_GROUP = 3,
    QDACLUSERTYPE_SERVER_GROUP = 4,
    QDACLUSERTYPE_UNSPECIFIED = 5
};

/*
 * The objects that hold a list's platform handle (entry bodies, entry and role arrays) register
 * the member that holds it; when the list's owner lets the handle go, every registered member is
 * set to 0, so that they fail with 0xC0000037 instead of reaching a freed (or reused) handle.
 */
class QDAPI QDACLHandleUsers {
public:
    static void Register(MEMHANDLE* member);
    static void Unregister(MEMHANDLE* member);
    /* Every member holding the handle is cleared and forgotten. */
    static void Invalidate(MEMHANDLE handle);
};

/* The record an entry hands the platform's enumeration for EnumerateRoles. */
struct QDACLRoleContext {
    MEMHANDLE ACLHandle;
    int Done;
    int Result;
    QDString Role;       /* enclosed in "[" and "]" */
    QDString EntryName;
    BYTE Mode;           /* 0 test, 1 clear, 2 set */
    QDRESULT Status;
};

/* The record an entry array hands the platform's enumeration for CountEntries. */
struct QDACLCountContext {
    QDACLEntryArray* Array;
    MEMHANDLE ACLHandle;
    QDACLLEVEL Level;
};

extern "C" {
/* The callbacks handed to PcAclEntryEnum. */
QDAPI void CountEntries(void* context, const char* name, WORD level, ACL_PRIVILEGES* privileges, WORD flags);
QDAPI void EnumerateRoles(void* context, const char* name, WORD level, ACL_PRIVILEGES* privileges, WORD flags);
}

/* The role names of a list (mode 0x01, read from its slots when asked for) or of an entry (mode
 * 0x02, kept as read). */
class QDAPI QDACLRoleArray : public QDPellumClass {
public:
    QDACLRoleArray();
    QDACLRoleArray(MEMHANDLE aclHandle, QDRESULT* status);
    QDACLRoleArray(MEMHANDLE aclHandle, ACL_PRIVILEGES* privileges, QDRESULT* status);
    QDACLRoleArray(const QDACLRoleArray& other);
    QDACLRoleArray& operator=(const QDACLRoleArray& other);
    ~QDACLRoleArray() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACLROLEARRAY; }
    DWORD GetCount() const { return Count; }
    /* The n-th role's name without brackets; 0xC000001B thrown past the last. */
    QDString operator[](DWORD n);

private:
    friend class QDACL;
    friend class QDACLEntryBody;
    void CopyRoleArray(const QDACLRoleArray& other);
    void Release();
    void SetHandle(MEMHANDLE handle);

    MEMHANDLE ACLHandle;
    int Stale;
    WORD Count;
    BYTE Mode;
    std::unique_ptr<QDString> Names;
};

class QDAPI QDACLEntryBody : public QDBody {
public:
    QDACLEntryBody();
    /* 0xC0000037 thrown for handle 0, 0xC0000025 for an empty name, 0xC0000019 for a level above 6. */
    QDACLEntryBody(MEMHANDLE aclHandle, QDString name, QDACLLEVEL level);
    QDACLEntryBody(const QDACLEntryBody& other);
    QDACLEntryBody& operator=(const QDACLEntryBody& other);
    ~QDACLEntryBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACLENTRYBODY; }
    void Init();

    BOOL IsServer() const { return (Flags & ACL_FLAG_SERVER) != 0; }
    BOOL IsPerson() const { return (Flags & ACL_FLAG_PERSON) != 0; }
    BOOL IsGroup() const { return (Flags & ACL_FLAG_GROUP) != 0; }
    /* These throw 0xC0000037 once the list is gone. */
    BOOL GetCanCreateDocuments() const;
    BOOL GetCanDeleteDocuments() const;
    BOOL GetCanCreatePersonalAgents() const;
    BOOL GetCanCreatePersonalFolders() const;
    BOOL GetCanCreateSharedFolders() const;
    BOOL GetCanCreateOrvaneScript() const;
    BOOL GetCanReadPublicDocuments() const;
    BOOL GetCanWritePublicDocuments() const;
    BOOL GetIsAdminServer() const;
    QDACLUSERTYPE GetUserType() const;
    QDACLLEVEL GetAccessLevel() const;
    /* The name as the platform accepted it (a pending new name is not returned). */
    QDString GetName() const;

    /* Each stores its flag, sends it and throws a refusal. */
    QD_NODISCARD QDRESULT SetCanCreateDocuments(BOOL on);
    QD_NODISCARD QDRESULT SetCanDeleteDocuments(BOOL on);
    QD_NODISCARD QDRESULT SetCanCreatePersonalAgents(BOOL on);
    QD_NODISCARD QDRESULT SetCanCreatePersonalFolders(BOOL on);
    QD_NODISCARD QDRESULT SetCanCreateSharedFolders(BOOL on);
    QD_NODISCARD QDRESULT SetCanCreateOrvaneScript(BOOL on);
    QD_NODISCARD QDRESULT SetCanReadPublicDocuments(BOOL on);
    QD_NODISCARD QDRESULT SetCanWritePublicDocuments(BOOL on);
    QD_NODISCARD QDRESULT SetIsAdminServer(BOOL on);
    QD_NODISCARD QDRESULT SetUserType(QDACLUSERTYPE type);
    QD_NODISCARD QDRESULT SetAccessLevel(QDACLLEVEL level);
    QD_NODISCARD QDRESULT SetName(const QDString& name);
    /* Sends the changes still pending to the platform's list. */
    QD_NODISCARD QDRESULT Refresh();
    BOOL IsDefault(const QDString& name);

    BOOL IsRoleEnabled(const QDString& role);
    QD_NODISCARD QDRESULT EnableRole(const QDString& role);
    QD_NODISCARD QDRESULT DisableRole(const QDString& role);
    QD_NODISCARD QDRESULT GetRoles(QDACLRoleArray* roles) const;
    QD_NODISCARD QDRESULT IsRoleNameValid(QDString name);

private:
    friend class QDACL;
    friend void CountEntries(void*, const char*, WORD, ACL_PRIVILEGES*, WORD);
    void CopyBody(const QDACLEntryBody& other);
    void Release();
    void ThrowIfNotOpen() const;
    QD_NODISCARD QDRESULT SetFlag(WORD bit, BOOL set);
    QD_NODISCARD QDRESULT RunRoleContext(const QDString& role, BYTE mode, int* result);

    MEMHANDLE ACLHandle;
    char DefaultName[256];
    WORD Flags;
    QDACLLEVEL Level;
    std::unique_ptr<QDString> Name;
    std::unique_ptr<QDString> PendingName;
    std::unique_ptr<QDACLRoleArray> Roles;
    WORD Changes;
};

class QDAPI QDACLEntry : public QDHandle<QDACLEntryBody> {
public:
    QDACLEntry() = default;
    QDACLEntry(const QDACLEntry& other) : QDHandle(other) {}
    QDACLEntry& operator=(const QDACLEntry& other)
    {
        QDHandle::operator=(other);
        return *this;
    }
    QDACLEntry& operator=(QDACLEntryBody* other)
    {
        QDHandle::operator=(other);
        return *this;
    }
    ~QDACLEntry() { DeleteBody(); }

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACLENTRY; }
    QD_NODISCARD QDRESULT CreateACLEntryBody(MEMHANDLE aclHandle, QDString name, QDACLLEVEL level);
    QDACLEntryBody* GetBody() const { return body(); }

    BOOL IsServer() const { return BodyOrThrow()->IsServer(); }
    BOOL IsPerson() const { return BodyOrThrow()->IsPerson(); }
    BOOL IsGroup() const { return BodyOrThrow()->IsGroup(); }
    BOOL GetCanCreateDocuments() const { return BodyOrThrow()->GetCanCreateDocuments(); }
    BOOL GetCanDeleteDocuments() const { return BodyOrThrow()->GetCanDeleteDocuments(); }
    BOOL GetCanCreatePersonalAgents() const { return BodyOrThrow()->GetCanCreatePersonalAgents(); }
    BOOL GetCanCreatePersonalFolders() const { return BodyOrThrow()->GetCanCreatePersonalFolders(); }
    BOOL GetCanCreateSharedFolders() const { return BodyOrThrow()->GetCanCreateSharedFolders(); }
    BOOL GetCanCreateOrvaneScript() const { return BodyOrThrow()->GetCanCreateOrvaneScript(); }
    BOOL GetCanReadPublicDocuments() const { return BodyOrThrow()->GetCanReadPublicDocuments(); }
    BOOL GetCanWritePublicDocuments() const { return BodyOrThrow()->GetCanWritePublicDocuments(); }
    BOOL GetIsAdminServer() const { return BodyOrThrow()->GetIsAdminServer(); }
    QDACLUSERTYPE GetUserType() const { return BodyOrThrow()->GetUserType(); }
    QDACLLEVEL GetAccessLevel() const { return BodyOrThrow()->GetAccessLevel(); }
    QDString GetName() const { return BodyOrThrow()->GetName(); }

    QD_NODISCARD QDRESULT SetCanCreateDocuments(BOOL on) { return BodyOrThrow()->SetCanCreateDocuments(on); }
    QD_NODISCARD QDRESULT SetCanDeleteDocuments(BOOL on) { return BodyOrThrow()->SetCanDeleteDocuments(on); }
    QD_NODISCARD QDRESULT SetCanCreatePersonalAgents(BOOL on) { return BodyOrThrow()->SetCanCreatePersonalAgents(on); }
    QD_NODISCARD QDRESULT SetCanCreatePersonalFolders(BOOL on) { return BodyOrThrow()->SetCanCreatePersonalFolders(on); }
    QD_NODISCARD QDRESULT SetCanCreateSharedFolders(BOOL on) { return BodyOrThrow()->SetCanCreateSharedFolders(on); }
    QD_NODISCARD QDRESULT SetCanCreateOrvaneScript(BOOL on) { return BodyOrThrow()->SetCanCreateOrvaneScript(on); }
    QD_NODISCARD QDRESULT SetCanReadPublicDocuments(BOOL on) { return BodyOrThrow()->SetCanReadPublicDocuments(on); }
    QD_NODISCARD QDRESULT SetCanWritePublicDocuments(BOOL on) { return BodyOrThrow()->SetCanWritePublicDocuments(on); }
    QD_NODISCARD QDRESULT SetIsAdminServer(BOOL on) { return BodyOrThrow()->SetIsAdminServer(on); }
    QD_NODISCARD QDRESULT SetUserType(QDACLUSERTYPE type)
    {
        return ForwardResult([&](QDACLEntryBody* b) { return b->SetUserType(type); });
    }
    QD_NODISCARD QDRESULT SetAccessLevel(QDACLLEVEL level)
    {
        return ForwardResult([&](QDACLEntryBody* b) { return b->SetAccessLevel(level); });
    }
    QD_NODISCARD QDRESULT SetName(const QDString& name)
    {
        return ForwardResult([&](QDACLEntryBody* b) { return b->SetName(name); });
    }
    QD_NODISCARD QDRESULT Refresh()
    {
        return ForwardResult([&](QDACLEntryBody* b) { return b->Refresh(); });
    }
    BOOL IsRoleEnabled(const QDString& role) const { return BodyOrThrow()->IsRoleEnabled(role); }
    QD_NODISCARD QDRESULT EnableRole(const QDString& role)
    {
        return ForwardResult([&](QDACLEntryBody* b) { return b->EnableRole(role); });
    }
    QD_NODISCARD QDRESULT DisableRole(const QDString& role)
    {
        return ForwardResult([&](QDACLEntryBody* b) { return b->DisableRole(role); });
    }
    QD_NODISCARD QDRESULT GetRoles(QDACLRoleArray* roles) const
    {
        return ForwardResult([&](QDACLEntryBody* b) { return b->GetRoles(roles); });
    }
    QD_NODISCARD QDRESULT IsRoleNameValid(QDString name)
    {
        return ForwardResult([&](QDACLEntryBody* b) { return b->IsRoleNameValid(name); });
    }
};

/* The entries of a list read with a filter level, in list order; each entry body shared with the
 * handles taken from the array. */
class QDAPI QDACLEntryArray : public QDPellumClass {
public:
    QDACLEntryArray();
    QDACLEntryArray(MEMHANDLE aclHandle, QDRESULT* status, QDACLLEVEL level);
    QDACLEntryArray(const QDACLEntryArray& other);
    QDACLEntryArray& operator=(const QDACLEntryArray& other);
    ~QDACLEntryArray() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACLENTRYARRAY; }
    DWORD GetCount() const { return Count; }
    /* 0xC000001B thrown past the last entry. */
    QDACLEntry operator[](DWORD i) const;
    QDRESULT AddEntry(QDACLEntryBody* body);  // gives 0, throws a failure
    void CleanUpObjects();
    QD_NODISCARD QDRESULT Refresh();

private:
    friend class QDACL;
    friend void CountEntries(void*, const char*, WORD, ACL_PRIVILEGES*, WORD);
    void CopyEntryArray(const QDACLEntryArray& other);

    MEMHANDLE ACLHandle;
    int Stale;
    DWORD Count;
    std::vector<QDACLEntryBody*> Entries; /* one reference held on each */
};

class QDAPI QDACL : public QDPellumClass {
public:
    QDACL();
    /* Closes the object, which ends its binding. */
    ~QDACL() override;
    /* A copy holds a list of its own: the other's list as it stands (changes not yet saved
     * included) in a platform handle of its own, tied to the same database for Save but not bound
     * to it; closing either never touches the other's list. */
    QDACL(const QDACL& other);
    QDACL& operator=(const QDACL& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACL; }

    /* Reads the open database's list into the object (null: 0xC0000017). On an object that holds
     * a list already, the new list replaces it only once it was read: the old one is let go then
     * (its entries invalidated), and a failure keeps it. */
    QD_NODISCARD QDRESULT Assign(QDDatabaseBody* db);
    /* Ends the binding to the database that holds the object (it may then hand its list out
     * again), frees the list, invalidates the entries and role arrays read from it and forgets the
     * database; returns 0. */
    QDRESULT Close() override;

    /* Sends the pending changes of the cached entries, then stores the list. Returns the first
     * pending change the platform refused (the accepted ones are stored all the same), else the
     * store's failure, else 0; `stored`, when given, tells whether the list was stored. */
    QD_NODISCARD QDRESULT Save(BOOL* stored = nullptr);
    BOOL GetUniformAccess();
    QD_NODISCARD QDRESULT SetUniformAccess(BOOL on);
    QDString GetAdminServer() const;
    QD_NODISCARD QDRESULT SetAdminServer(const QDString& server);
    QD_NODISCARD QDRESULT SetAdminServer();

    QDACLLEVEL GetAccessLevel(const QDString& name);
    QD_NODISCARD QDRESULT SetAccessLevel(const QDString& name, QDACLLEVEL level);
    QDACLLEVEL GetDefaultAccessLevel();
    QD_NODISCARD QDRESULT SetDefaultAccessLevel(QDACLLEVEL level);

    QD_NODISCARD QDRESULT GetEntries(QDACLEntryArray* entries, QDACLLEVEL level);
    QD_NODISCARD QDRESULT GetEntry(const QDString& name, QDACLEntry* entry);
    QD_NODISCARD QDRESULT CreateEntry(const QDString& name, QDACLLEVEL level, QDACLEntry* entry);
    /* Adds an entry of the model's name and level; the handle gets the new entry's own body. */
    QD_NODISCARD QDRESULT CreateEntry(const QDACLEntry& model, QDACLEntry* entry);
    QD_NODISCARD QDRESULT DeleteEntry(const QDString& name);
    QD_NODISCARD QDRESULT DeleteEntry(const QDACLEntry& entry);
    QD_NODISCARD QDRESULT DeleteAllEntries();
    BOOL IsDefault(const QDString& name);

    QD_NODISCARD QDRESULT CreateRole(const QDString& role);
    QD_NODISCARD QDRESULT RenameRole(const QDString& oldName, const QDString& newName);
    /* Frees the role's slot and clears its bit in every entry, so that a role made later in the
     * slot starts without members. */
    QD_NODISCARD QDRESULT DeleteRole(const QDString& role);
    BOOL IsRoleInList(QDString role);
    QD_NODISCARD QDRESULT GetRoles(QDACLRoleArray* roles);
    QD_NODISCARD QDRESULT GetRoleMembers(const QDString& role, QDText* members);
    QD_NODISCARD QDRESULT IsRoleNameValid(QDString name);

    /* The entries in list order. Each throws its failure: 0xC0000037 when the object holds no list,
     * 0xC000001B for an index past the last entry. */
    WORD GetEntryCount() const;
    QDString GetEntryName(WORD index) const;
    QDACLLEVEL GetEntryLevel(WORD index) const;

private:
    friend class QDDatabaseBody;
    void CopyACL(const QDACL& other);
    void ThrowIfNotOpen() const;
    /* Frees the list and what was read from it (caches, registered users of the handle). */
    void LetGoOfList();
    /* Entry `index` of the list; every failure thrown. */
    void ReadEntry(WORD index, char* name, WORD size, WORD* level) const;
    QD_NODISCARD QDRESULT ReadEntryList(QDACLLEVEL level);
    QD_NODISCARD QDRESULT FreshEntryList();
    void DeleteEntryList();
    void DeleteRoleList();
    void MarkEntriesStale();
    void MarkRolesStale();
    QDACLEntryBody* LookUp(const QDString& name);
    /* The slot of a role among slots first to 79; -1 for none. */
    int FindRoleSlot(const QDString& role, int first);

    MEMHANDLE ACLHandle;        /* the list read by Assign; 0 = not open */
    int DefaultLevelSet;
    QDDatabaseBody* Database;   /* the database it was read from; not owned */
    DBHANDLE DbHandle;          /* that database's handle */
    QDACLLEVEL DefaultLevel;
    char DefaultName[256];
    DWORD ListFlags;
    std::unique_ptr<QDACLEntryArray> EntryList;
    QDACLLEVEL EntryListLevel;
    std::unique_ptr<QDACLRoleArray> RoleList;
    QDDatabaseBody* BoundTo;    /* the database whose access list field names this object */
    int HoldsDatabase;          /* a copy holds a reference on Database */
};

#endif
