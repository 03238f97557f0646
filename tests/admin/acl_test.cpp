/*
 * The access control list object, its entries and roles: refusals of an object without a list,
 * levels and the default entry, entries and their flags and kinds, roles on the list and on
 * entries, what Save stores (and what it says of a refused change), and the ends of lists: copies
 * with lists of their own, entries of a closed list, a list read over an open one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../database/dbfixture.h"
#include "qdacl.h"
#include "qdcreopt.h"
#include "qdtext.h"

namespace {

using qdtest::DatabaseTest;
using qdtest::Thrown;

const char* const One = "CN=User One/O=Example";
const char* const Two = "CN=User Two/O=Example";

class AclObjectTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0u, session.CreateDatabase("list.vdx", "", QDCreateDatabaseOptions(), &db));
        ASSERT_EQ(0u, db.GetACL(&acl));
    }
    /* The list as stored, read by a new object of a database opened afresh. */
    std::vector<std::string> Stored()
    {
        QDDatabase again = Bind("list.vdx");
        EXPECT_EQ(0u, again.Open(0));
        QDACL read;
        EXPECT_EQ(0u, again.GetACL(&read));
        std::vector<std::string> entries;
        for (WORD i = 0; i < read.GetEntryCount(); ++i)
            entries.push_back(std::string(read.GetEntryName(i).GetBuf()) + "=" +
                              std::to_string(read.GetEntryLevel(i)));
        return entries;
    }
    static std::vector<std::string> Names(QDText& text)
    {
        std::vector<std::string> names;
        for (DWORD i = 0; i < text.GetCount(); ++i)
            names.push_back(QDString(text[i]).GetBuf());
        return names;
    }

    QDDatabase db;
    QDACL acl;
};

TEST_F(AclObjectTest, AnObjectWithoutAListRefusesEverything)
{
    QDACL none;
    QDACLEntry entry;
    QDACLEntryArray entries;
    QDACLRoleArray roles;
    QDText members;
    const std::vector<std::pair<const char*, std::function<QDRESULT()>>> returned = {
        {"SetUniformAccess", [&] { return none.SetUniformAccess(TRUE); }},
        {"SetAdminServer", [&] { return none.SetAdminServer(QDString("Hub/Example")); }},
        {"clear admin server", [&] { return none.SetAdminServer(); }},
        {"SetAccessLevel", [&] { return none.SetAccessLevel(QDString(One), 3); }},
        {"SetDefaultAccessLevel", [&] { return none.SetDefaultAccessLevel(3); }},
        {"GetEntries", [&] { return none.GetEntries(&entries, 0); }},
        {"GetEntry", [&] { return none.GetEntry(QDString(One), &entry); }},
        {"CreateEntry", [&] { return none.CreateEntry(QDString(One), 3, &entry); }},
        {"DeleteEntry", [&] { return none.DeleteEntry(QDString(One)); }},
        {"DeleteAllEntries", [&] { return none.DeleteAllEntries(); }},
        {"CreateRole", [&] { return none.CreateRole(QDString("Auditors")); }},
        {"RenameRole", [&] { return none.RenameRole(QDString("A"), QDString("B")); }},
        {"DeleteRole", [&] { return none.DeleteRole(QDString("A")); }},
        {"GetRoles", [&] { return none.GetRoles(&roles); }},
        {"GetRoleMembers", [&] { return none.GetRoleMembers(QDString("A"), &members); }},
    };
    for (int throwing = 0; throwing < 2; ++throwing) {
        QDSetThrowAllErrors(throwing);
        for (const auto& [what, call] : returned) {
            SCOPED_TRACE(std::string(what) + (throwing ? ", thrown" : ""));
            QDRESULT status = 0;
            QDRESULT thrown = Thrown([&] { status = call(); });
            EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, throwing ? thrown : status);
        }
    }
    QDSetThrowAllErrors(0);
    // What gives a value throws, whatever the setting.
    EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, Thrown([&] { none.GetAccessLevel(QDString(One)); }));
    EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, Thrown([&] { none.GetDefaultAccessLevel(); }));
    EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, Thrown([&] { none.GetUniformAccess(); }));
    EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, Thrown([&] { none.GetAdminServer(); }));
    EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, Thrown([&] { return none.Save(); }));
    // An entry handle without a body.
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { entry.GetAccessLevel(); }));
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { return entry.SetCanCreateDocuments(TRUE); }));
    EXPECT_EQ(QDERR_NO_BODY, entry.SetAccessLevel(3));
    EXPECT_EQ(QDERR_NO_BODY, entry.EnableRole(QDString("A")));
}

TEST_F(AclObjectTest, LevelsAndTheDefaultEntry)
{
    EXPECT_EQ(QDACLLEVEL_MANAGER, acl.GetDefaultAccessLevel());  // read from the entries
    ASSERT_EQ(0u, acl.SetDefaultAccessLevel(4));
    EXPECT_EQ(4, acl.GetDefaultAccessLevel());
    EXPECT_EQ(QDERR_INVALID_PARAMETER, acl.SetDefaultAccessLevel(7));

    ASSERT_EQ(0u, acl.CreateEntry(QDString("User One/Example"), 2, nullptr));
    EXPECT_EQ(2, acl.GetAccessLevel(QDString(One)));  // stored in canonical form
    ASSERT_EQ(0u, acl.SetAccessLevel(QDString(One), 3));
    EXPECT_EQ(3, acl.GetAccessLevel(QDString("User One/Example")));  // the cache was read again
    EXPECT_EQ(QDERR_NOT_FOUND, acl.SetAccessLevel(QDString(Two), 3));
    EXPECT_EQ(QDERR_NOT_FOUND, Thrown([&] { acl.GetAccessLevel(QDString(Two)); }));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, acl.CreateEntry(QDString(Two), 7, nullptr));
    EXPECT_EQ(QDERR_NULL_STRING, acl.CreateEntry(QDString(""), 3, nullptr));

    EXPECT_STREQ("", acl.GetAdminServer().GetBuf());
    ASSERT_EQ(0u, acl.SetAdminServer(QDString("Hub/Example")));
    EXPECT_STREQ("CN=Hub/O=Example", acl.GetAdminServer().GetBuf());
    EXPECT_EQ(FALSE, acl.GetUniformAccess());
    ASSERT_EQ(0u, acl.SetUniformAccess(TRUE));
    EXPECT_EQ(TRUE, acl.GetUniformAccess());
    ASSERT_EQ(0u, acl.SetUniformAccess(FALSE));

    ASSERT_EQ(0u, acl.Save());
    EXPECT_EQ((std::vector<std::string>{"-Default-=4", "LocalDomainServers=6", "OtherDomainServers=0",
                                        std::string(One) + "=3"}),
              Stored());
}

TEST_F(AclObjectTest, EntriesTheirFlagsKindsAndNames)
{
    QDACLEntry made;
    ASSERT_EQ(0u, acl.CreateEntry(QDString(One), 4, &made));
    EXPECT_EQ(QDACLUSERTYPE_UNSPECIFIED, made.GetUserType());
    EXPECT_EQ(TRUE, made.GetCanCreateDocuments());
    QDRESULT none = 0;
    QDACLRoleArray roles;
    none = made.GetRoles(&roles);
    EXPECT_EQ(QDWARN_NOT_FOUND, none);

    QDACLEntry entry;
    ASSERT_EQ(0u, acl.GetEntry(QDString("User One/Example"), &entry));
    ASSERT_EQ(0u, entry.SetCanCreateDocuments(FALSE));
    EXPECT_EQ(FALSE, entry.GetCanCreateDocuments());
    ASSERT_EQ(0u, entry.SetCanDeleteDocuments(FALSE));
    ASSERT_EQ(0u, entry.SetCanDeleteDocuments(TRUE));
    EXPECT_EQ(TRUE, entry.GetCanDeleteDocuments());
    ASSERT_EQ(0u, entry.SetCanCreateSharedFolders(TRUE));
    ASSERT_EQ(0u, entry.SetUserType(QDACLUSERTYPE_SERVER_GROUP));
    EXPECT_EQ(QDACLUSERTYPE_SERVER_GROUP, entry.GetUserType());
    EXPECT_TRUE(entry.IsServer() && entry.IsGroup() && !entry.IsPerson());
    EXPECT_EQ(QDERR_INVALID_PARAMETER, entry.SetUserType((QDACLUSERTYPE)6));
    EXPECT_EQ(QDACLUSERTYPE_SERVER_GROUP, entry.GetUserType());

    // Read back from the platform's list: the flags went there at once.
    QDACLEntryArray all;
    ASSERT_EQ(0u, acl.GetEntries(&all, 0));
    ASSERT_EQ(4u, all.GetCount());
    EXPECT_EQ(QDERR_SUBSCRIPT_RANGE, Thrown([&] { all[4]; }));
    QDACLEntry copy = all[3];
    EXPECT_STREQ(One, copy.GetName().GetBuf());
    EXPECT_EQ(FALSE, copy.GetCanCreateDocuments());
    EXPECT_EQ(TRUE, copy.GetCanCreateSharedFolders());
    QDACLEntryArray high;
    ASSERT_EQ(0u, acl.GetEntries(&high, 5));
    EXPECT_EQ(2u, high.GetCount());  // the default entry and the local servers
    ASSERT_EQ(0u, acl.GetEntries(&all, 0));
    EXPECT_EQ(4u, all.GetCount());

    // A new name goes out in canonical form and is the entry's once accepted.
    ASSERT_EQ(0u, entry.SetName(QDString("User Two/Example")));
    EXPECT_STREQ(Two, entry.GetName().GetBuf());
    EXPECT_EQ(4, acl.GetAccessLevel(QDString(Two)));
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT, acl.DeleteEntry(QDACLEntry()));
    EXPECT_EQ(QDWARN_CAN_NOT_DELETE_DEFAULT, acl.DeleteEntry(QDString("-Default-")));
    QDSetThrowAllErrors(1);
    EXPECT_EQ(QDWARN_CAN_NOT_DELETE_DEFAULT, acl.DeleteEntry(QDString("-Default-")));  // warnings are not thrown
    QDSetThrowAllErrors(0);
    ASSERT_EQ(0u, acl.DeleteAllEntries());
    ASSERT_EQ(0u, acl.Save());
    EXPECT_EQ((std::vector<std::string>{"-Default-=6"}), Stored());
}

TEST_F(AclObjectTest, RolesOnTheListAndOnEntries)
{
    EXPECT_EQ(QDERR_INVALID_ROLE_CHARACTER, acl.CreateRole(QDString("[Bad")));
    EXPECT_EQ(QDERR_INVALID_ROLE_CHARACTER, acl.CreateRole(QDString("Bad)")));
    ASSERT_EQ(0u, acl.CreateRole(QDString("Auditors")));
    ASSERT_EQ(0u, acl.CreateRole(QDString("Clerks")));
    EXPECT_EQ(TRUE, acl.IsRoleInList(QDString("Auditors")));
    EXPECT_EQ(FALSE, acl.IsRoleInList(QDString("Nobody")));
    QDACLRoleArray roles;
    ASSERT_EQ(0u, acl.GetRoles(&roles));
    ASSERT_EQ(2u, roles.GetCount());
    EXPECT_STREQ("Clerks", roles[1].GetBuf());

    QDACLEntry entry;
    ASSERT_EQ(0u, acl.CreateEntry(QDString(One), 3, &entry));
    ASSERT_EQ(0u, entry.EnableRole(QDString("Auditors")));
    ASSERT_EQ(0u, entry.EnableRole(QDString("Clerks")));
    EXPECT_EQ(TRUE, entry.IsRoleEnabled(QDString("Auditors")));
    EXPECT_EQ(QDERR_NOT_FOUND, entry.EnableRole(QDString("Nobody")));
    QDText members;
    ASSERT_EQ(0u, acl.GetRoleMembers(QDString("Clerks"), &members));
    EXPECT_EQ((std::vector<std::string>{One}), Names(members));

    // The entry's roles as read with it; the second role's name without brackets.
    QDACLEntry read;
    ASSERT_EQ(0u, acl.GetEntry(QDString(One), &read));
    QDACLRoleArray held;
    ASSERT_EQ(0u, read.GetRoles(&held));
    ASSERT_EQ(2u, held.GetCount());
    EXPECT_STREQ("Clerks", held[1].GetBuf());
    EXPECT_EQ(QDERR_SUBSCRIPT_RANGE, Thrown([&] { held[2]; }));

    ASSERT_EQ(0u, entry.DisableRole(QDString("Auditors")));
    EXPECT_EQ(FALSE, entry.IsRoleEnabled(QDString("Auditors")));
    ASSERT_EQ(0u, acl.RenameRole(QDString("Clerks"), QDString("Staff")));
    ASSERT_EQ(0u, acl.GetRoleMembers(QDString("Staff"), &members));
    EXPECT_EQ((std::vector<std::string>{One}), Names(members));
    EXPECT_EQ(QDERR_NOT_FOUND, acl.RenameRole(QDString("Clerks"), QDString("Other")));
    EXPECT_EQ(QDERR_NOT_FOUND, acl.DeleteRole(QDString("Nobody")));
    EXPECT_EQ(QDWARN_NOT_FOUND, acl.GetRoleMembers(QDString("Auditors"), &members));
    EXPECT_EQ(0u, members.GetCount());

    // A full list of role slots is a warning, never thrown.
    for (int i = 0; acl.CreateRole(QDString(("Role" + std::to_string(i)).c_str())) == 0; ++i)
        ASSERT_LT(i, 80);
    QDSetThrowAllErrors(1);
    EXPECT_EQ(QDWARN_NO_MORE_SLOT_AVAILABLE, acl.CreateRole(QDString("OneTooMany")));
    QDSetThrowAllErrors(0);
}

/* A deleted role's members lose it: a role made later in the same slot starts without them. */
TEST_F(AclObjectTest, DeletingARoleClearsItInEveryEntry)
{
    ASSERT_EQ(0u, acl.CreateRole(QDString("Auditors")));
    QDACLEntry entry;
    ASSERT_EQ(0u, acl.CreateEntry(QDString(One), 3, &entry));
    ASSERT_EQ(0u, entry.EnableRole(QDString("Auditors")));
    ASSERT_EQ(0u, acl.DeleteRole(QDString("Auditors")));
    ASSERT_EQ(0u, acl.CreateRole(QDString("Newcomers")));  // the freed slot
    QDText members;
    EXPECT_EQ(QDWARN_NOT_FOUND, acl.GetRoleMembers(QDString("Newcomers"), &members));
    EXPECT_EQ(FALSE, entry.IsRoleEnabled(QDString("Newcomers")));
}

/* Save stores what the platform accepted and tells of the first pending change it refused. */
TEST_F(AclObjectTest, SaveReportsARefusedPendingChange)
{
    QDACLEntry entry;
    ASSERT_EQ(0u, acl.CreateEntry(QDString(One), 3, nullptr));
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Two), 3, nullptr));
    ASSERT_EQ(0u, acl.GetEntry(QDString(One), &entry));
    // A new name another entry has is refused, and stays pending.
    EXPECT_EQ(QDPlatformStatus(ERR_ACL_EXISTS), entry.SetName(QDString(Two)));
    ASSERT_EQ(0u, acl.SetDefaultAccessLevel(2));
    BOOL stored = FALSE;
    EXPECT_EQ(QDPlatformStatus(ERR_ACL_EXISTS), acl.Save(&stored));
    EXPECT_EQ(TRUE, stored);
    EXPECT_EQ((std::vector<std::string>{"-Default-=2", "LocalDomainServers=6", "OtherDomainServers=0",
                                        std::string(One) + "=3", std::string(Two) + "=3"}),
              Stored());
    // Once the change can be made, it goes out with the next Save.
    ASSERT_EQ(0u, acl.DeleteEntry(QDString(Two)));
    ASSERT_EQ(0u, acl.Save(&stored));
    EXPECT_EQ((std::vector<std::string>{"-Default-=2", "LocalDomainServers=6", "OtherDomainServers=0",
                                        std::string(Two) + "=3"}),
              Stored());
}

/* A copy holds a list of its own: either may close, and the other goes on with its list. */
TEST_F(AclObjectTest, CopiesHoldListsOfTheirOwn)
{
    ASSERT_EQ(0u, acl.CreateEntry(QDString(One), 3, nullptr));
    QDACL copy(acl);
    QDACL assigned;
    assigned = acl;
    ASSERT_EQ(0u, acl.Close());
    EXPECT_EQ(4, copy.GetEntryCount());
    EXPECT_EQ(3, copy.GetAccessLevel(QDString(One)));
    ASSERT_EQ(0u, copy.SetAccessLevel(QDString(One), 5));
    EXPECT_EQ(3, assigned.GetAccessLevel(QDString(One)));
    ASSERT_EQ(0u, copy.Save());  // into the database the list came from
    EXPECT_EQ(std::string(One) + "=5", Stored().back());
    copy.Close();
    EXPECT_EQ(4, assigned.GetEntryCount());
    // The database still hands its list out: no copy is bound to it.
    QDACL again;
    EXPECT_EQ(0u, db.GetACL(&again));
    // Once the database closed, a copy stores nowhere, even when a handle of the same number
    // names another database by then.
    ASSERT_EQ(0u, db.Close());
    QDDatabase other;
    ASSERT_EQ(0u, session.CreateDatabase("second.vdx", "", QDCreateDatabaseOptions(), &other));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, assigned.Save());
    ASSERT_EQ(0u, db.Open(0));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, assigned.Save());
}

/* The list's other flag bits go back as the list holds them. */
TEST_F(AclObjectTest, UniformAccessKeepsTheOtherFlags)
{
    MEMHANDLE list = NULLHANDLE;
    ASSERT_EQ(0, PcAclRead(db.GetDatabaseHandle(TRUE), 0, &list));
    ASSERT_EQ(0, PcAclFlagsSet(list, 0x80000000u));
    ASSERT_EQ(0, PcAclStore(db.GetDatabaseHandle(TRUE), list, 0, ACL_STORE_REPLACE));
    PcMemFree(list);
    acl.Close();
    ASSERT_EQ(0u, db.GetACL(&acl));
    ASSERT_EQ(0u, acl.SetUniformAccess(TRUE));  // without reading the flags first
    ASSERT_EQ(0u, acl.Save());
    acl.Close();
    ASSERT_EQ(0, PcAclRead(db.GetDatabaseHandle(TRUE), 0, &list));
    DWORD flags = 0;
    ASSERT_EQ(0, PcAclFlagsGet(list, &flags));
    EXPECT_EQ(0x80000001u, flags);
    PcMemFree(list);
}

/* Entries and role arrays of a list that closed (or was read over) fail instead of reaching its
 * freed handle, which another list may hold by then. */
TEST_F(AclObjectTest, EntriesOfAClosedListAreInvalid)
{
    ASSERT_EQ(0u, acl.CreateRole(QDString("Auditors")));
    QDACLEntry entry;
    ASSERT_EQ(0u, acl.GetEntry(QDString("-Default-"), &entry));
    QDACLRoleArray roles;
    ASSERT_EQ(0u, acl.GetRoles(&roles));
    struct Case {
        const char* end;
        std::function<void()> run;
    } cases[] = {
        {"closed", [&] { acl.Close(); }},
        {"read again", [&] { ASSERT_EQ(0u, acl.Assign(db.GetDatabaseBody())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        acl.Close();
        ASSERT_EQ(0u, db.GetACL(&acl));
        ASSERT_EQ(0u, acl.GetEntry(QDString("-Default-"), &entry));
        c.run();
        // A list read now may take the freed handle: it must not be written through the entry.
        QDACL other;
        QDDatabase second;
        ASSERT_EQ(0u, session.CreateDatabase("other.vdx", "", QDCreateDatabaseOptions(), &second));
        ASSERT_EQ(0u, second.GetACL(&other));
        EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, Thrown([&] { entry.GetAccessLevel(); }));
        EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, entry.SetAccessLevel(1));
        EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, Thrown([&] { entry.IsRoleEnabled(QDString("Auditors")); }));
        EXPECT_EQ(QDACLLEVEL_MANAGER, other.GetDefaultAccessLevel());
        EXPECT_STREQ("", roles[0].GetBuf());  // the slots of a list that is gone give no name
        other.Close();
        second.Close();
        std::filesystem::remove(temp.dir().path() / "other.vdx");
    }
}

}  // namespace
