/*
 * userreview_admin_test.cpp: the administration objects as a program uses them, through their
 * documented behaviour only: an access control list on a real database (entries, levels, flags,
 * kinds, roles, uniform access, administration server, what Save stores), named message queues
 * (put, get, time-outs, the quit request, count, refusals) and an add-in's status lines as the
 * server console shows them.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "../database/dbfixture.h"
#include "childwait.h"
#include "pcqueue.h"
#include "qdacl.h"
#include "qdaddin.h"
#include "qdcreopt.h"
#include "qdmqb.h"
#include "qdobjlist.h"
#include "qdtext.h"

namespace {

using qdtest::DatabaseTest;
using qdtest::SessionTest;
using qdtest::Thrown;
using qdtest::ThrowAllErrors;

const char* const Ann = "CN=Ann Lee/O=Example";
const char* const AnnShort = "Ann Lee/Example";
const char* const Bob = "CN=Bob Ray/O=Example";
const char* const Cyd = "CN=Cyd Orr/O=Example";

class ReviewAclTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0u, session.CreateDatabase("review.vdx", "", QDCreateDatabaseOptions(), &db));
        ASSERT_EQ(0u, db.GetACL(&acl));
    }
    /* A second program's view: the list as the database stores it. */
    void Reread(QDDatabase* again, QDACL* read)
    {
        *again = Bind("review.vdx");
        ASSERT_EQ(0u, again->Open(0));
        ASSERT_EQ(0u, again->GetACL(read));
    }
    static std::vector<std::string> Names(const QDText& text)
    {
        std::vector<std::string> names;
        for (DWORD i = 0; i < text.GetCount(); ++i)
            names.push_back(QDString(text[i]).GetBuf());
        return names;
    }
    static std::vector<std::string> Names(const QDACLEntryArray& entries)
    {
        std::vector<std::string> names;
        for (DWORD i = 0; i < entries.GetCount(); ++i)
            names.push_back(entries[i].GetName().GetBuf());
        return names;
    }
    std::string DefaultName()
    {
        QDACLEntryArray all;
        EXPECT_EQ(0u, acl.GetEntries(&all, 0));
        for (DWORD i = 0; i < all.GetCount(); ++i)
            if (acl.IsDefault(all[i].GetName()))
                return all[i].GetName().GetBuf();
        return "";
    }

    QDDatabase db;
    QDACL acl;
};

TEST_F(ReviewAclTest, TheDatabaseHandsOutOneObjectAtATime)
{
    QDACL second;
    EXPECT_EQ(0xC0000036u, db.GetACL(&second));
    EXPECT_EQ(0xC0000037u, second.CreateEntry(QDString(Ann), 3, nullptr));
    EXPECT_EQ(0u, acl.Close());
    EXPECT_EQ(0u, db.GetACL(&second));
    EXPECT_EQ(0u, second.CreateEntry(QDString(Ann), 3, nullptr));
    /* The first object, closed, is back to refusing. */
    EXPECT_EQ(0xC0000037u, acl.CreateEntry(QDString(Bob), 3, nullptr));
}

TEST_F(ReviewAclTest, AnObjectWithoutAListRefusesAndItsValuesThrow)
{
    QDACL none;
    QDACLEntryArray entries;
    QDACLRoleArray roles;
    QDText members;
    QDACLEntry entry;
    struct Case {
        const char* what;
        std::function<QDRESULT()> call;
    } cases[] = {
        {"SetUniformAccess", [&] { return none.SetUniformAccess(TRUE); }},
        {"SetAdminServer", [&] { return none.SetAdminServer(QDString("Alpha/Example")); }},
        {"ClearAdminServer", [&] { return none.SetAdminServer(); }},
        {"SetAccessLevel", [&] { return none.SetAccessLevel(QDString(Ann), 3); }},
        {"SetDefaultAccessLevel", [&] { return none.SetDefaultAccessLevel(3); }},
        {"GetEntries", [&] { return none.GetEntries(&entries, 0); }},
        {"GetEntry", [&] { return none.GetEntry(QDString(Ann), &entry); }},
        {"CreateEntry", [&] { return none.CreateEntry(QDString(Ann), 3, &entry); }},
        {"DeleteEntry", [&] { return none.DeleteEntry(QDString(Ann)); }},
        {"DeleteAllEntries", [&] { return none.DeleteAllEntries(); }},
        {"CreateRole", [&] { return none.CreateRole(QDString("Auditors")); }},
        {"RenameRole", [&] { return none.RenameRole(QDString("A"), QDString("B")); }},
        {"DeleteRole", [&] { return none.DeleteRole(QDString("A")); }},
        {"GetRoles", [&] { return none.GetRoles(&roles); }},
        {"GetRoleMembers", [&] { return none.GetRoleMembers(QDString("A"), &members); }},
    };
    for (auto& c : cases) {
        EXPECT_EQ(0xC0000037u, c.call()) << c.what;
        ThrowAllErrors on;
        EXPECT_EQ(0xC0000037u, Thrown([&] { c.call(); })) << c.what << " with throw-all-errors";
    }
    EXPECT_EQ(0xC0000037u, Thrown([&] { none.GetAccessLevel(QDString(Ann)); }));
    EXPECT_EQ(0xC0000037u, Thrown([&] { none.GetDefaultAccessLevel(); }));
    EXPECT_EQ(0xC0000037u, Thrown([&] { none.GetUniformAccess(); }));
    EXPECT_EQ(0xC0000037u, Thrown([&] { none.GetAdminServer(); }));
    EXPECT_EQ(0xC0000037u, Thrown([&] { return none.Save(); }));
}

TEST_F(ReviewAclTest, LevelsOfEntriesAndOfTheDefaultEntry)
{
    /* A fresh object reads the default entry's level from the list. */
    QDACLLEVEL before = acl.GetDefaultAccessLevel();
    EXPECT_LE(before, 6);
    EXPECT_FALSE(DefaultName().empty());

    QDACLEntry entry;
    EXPECT_EQ(0u, acl.CreateEntry(QDString(AnnShort), 2, &entry));
    EXPECT_STREQ(Ann, entry.GetName().GetBuf()) << "the new entry has the canonical name";
    EXPECT_EQ(2, acl.GetAccessLevel(QDString(AnnShort)));
    EXPECT_EQ(2, acl.GetAccessLevel(QDString(Ann)));
    EXPECT_EQ(0u, acl.SetAccessLevel(QDString(Ann), 3));
    EXPECT_EQ(3, acl.GetAccessLevel(QDString(Ann)));

    EXPECT_EQ(0xC0000003u, acl.SetAccessLevel(QDString(Bob), 3));
    EXPECT_EQ(0xC0000003u, Thrown([&] { acl.GetAccessLevel(QDString(Bob)); }));
    EXPECT_EQ(0xC0000019u, acl.SetAccessLevel(QDString(Ann), 7));
    EXPECT_EQ(0xC0000019u, acl.CreateEntry(QDString(Bob), 7, nullptr));
    EXPECT_EQ(0xC0000019u, acl.SetDefaultAccessLevel(7));
    EXPECT_EQ(0xC0000025u, acl.SetAccessLevel(QDString(""), 3));
    EXPECT_EQ(0xC0000025u, acl.CreateEntry(QDString(""), 3, nullptr));
    EXPECT_EQ(0xC0000025u, Thrown([&] { acl.GetAccessLevel(QDString("")); }));
    EXPECT_EQ(3, acl.GetAccessLevel(QDString(Ann))) << "refusals change nothing";
    EXPECT_EQ(0xC0000003u, Thrown([&] { acl.GetAccessLevel(QDString(Bob)); }));

    EXPECT_EQ(0u, acl.SetDefaultAccessLevel(4));
    EXPECT_EQ(4, acl.GetDefaultAccessLevel());
    QDACLEntry def;
    EXPECT_EQ(0u, acl.GetEntry(QDString(DefaultName().c_str()), &def));
    EXPECT_EQ(4, def.GetAccessLevel()) << "the platform's default entry took the level";

    EXPECT_EQ(0u, acl.Save());
    QDDatabase again;
    QDACL read;
    Reread(&again, &read);
    EXPECT_EQ(4, read.GetDefaultAccessLevel());
    EXPECT_EQ(3, read.GetAccessLevel(QDString(Ann)));
}

TEST_F(ReviewAclTest, TheDefaultEntryStaysWhateverIsDeleted)
{
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Ann), 3, nullptr));
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Bob), 4, nullptr));
    std::string def = DefaultName();
    {
        ThrowAllErrors on;  /* warnings are never thrown */
        EXPECT_EQ(0xD0000101u, acl.DeleteEntry(QDString(def.c_str())));
    }
    QDACLEntry defEntry;
    ASSERT_EQ(0u, acl.GetEntry(QDString(def.c_str()), &defEntry));
    EXPECT_EQ(0xD0000101u, acl.DeleteEntry(defEntry));

    EXPECT_EQ(0u, acl.DeleteEntry(QDString(Ann)));
    EXPECT_EQ(0xC0000003u, Thrown([&] { acl.GetAccessLevel(QDString(Ann)); }));
    EXPECT_EQ(4, acl.GetAccessLevel(QDString(Bob)));

    EXPECT_EQ(0u, acl.CreateEntry(QDString(Cyd), 5, nullptr));
    EXPECT_EQ(0u, acl.DeleteAllEntries());
    QDACLEntryArray all;
    ASSERT_EQ(0u, acl.GetEntries(&all, 0));
    EXPECT_EQ(std::vector<std::string>{def}, Names(all));

    EXPECT_EQ(0u, acl.Save());
    QDDatabase again;
    QDACL read;
    Reread(&again, &read);
    ASSERT_EQ(0u, read.GetEntries(&all, 0));
    EXPECT_EQ(std::vector<std::string>{def}, Names(all)) << "the stored list keeps the default entry only";
}

TEST_F(ReviewAclTest, EntriesFilteredByLevel)
{
    ASSERT_EQ(0u, acl.SetDefaultAccessLevel(0));
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Ann), 2, nullptr));
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Bob), 4, nullptr));
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Cyd), 6, nullptr));
    /* What the filter should keep: the entries of level 4 to 6, in list order. */
    std::vector<std::string> everyone, expected;
    {
        QDACLEntryArray all;
        ASSERT_EQ(0u, acl.GetEntries(&all, 0));
        everyone = Names(all);
        for (DWORD i = 0; i < all.GetCount(); ++i)
            if (all[i].GetAccessLevel() >= 4)
                expected.push_back(everyone[i]);
    }
    for (const char* name : {Ann, Bob, Cyd})
        EXPECT_NE(everyone.end(), std::find(everyone.begin(), everyone.end(), name)) << name;
    EXPECT_NE(everyone.end(), std::find(everyone.begin(), everyone.end(), DefaultName()));

    QDACLEntryArray high;
    ASSERT_EQ(0u, acl.GetEntries(&high, 4));
    std::vector<std::string> names = Names(high);
    EXPECT_EQ(expected, names);
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), Bob));
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), Cyd));
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), Ann));

    EXPECT_EQ(2, acl.GetAccessLevel(QDString(Ann)));  /* a lookup in between */
    QDACLEntryArray all;
    ASSERT_EQ(0u, acl.GetEntries(&all, 0));
    EXPECT_EQ(everyone, Names(all));
    ASSERT_EQ(0u, acl.GetEntries(&high, 4));
    EXPECT_EQ(expected, Names(high)) << "the lookup changed neither result";

    EXPECT_EQ(0xC000001Bu, Thrown([&] { all[all.GetCount()]; }));
    EXPECT_EQ(0xC0000017u, acl.GetEntries(nullptr, 0));
}

TEST_F(ReviewAclTest, UniformAccessAndTheAdministrationServerAreStored)
{
    EXPECT_STREQ("", acl.GetAdminServer().GetBuf());
    EXPECT_FALSE(acl.GetUniformAccess());
    EXPECT_EQ(0u, acl.SetUniformAccess(TRUE));
    EXPECT_TRUE(acl.GetUniformAccess());
    EXPECT_EQ(0u, acl.SetAdminServer(QDString("Alpha/Example")));
    EXPECT_STREQ("CN=Alpha/O=Example", acl.GetAdminServer().GetBuf());
    EXPECT_EQ(0xC0000025u, acl.SetAdminServer(QDString("")));
    EXPECT_EQ(0u, acl.Save());
    {
        QDDatabase again;
        QDACL read;
        Reread(&again, &read);
        EXPECT_TRUE(read.GetUniformAccess());
        EXPECT_STREQ("CN=Alpha/O=Example", read.GetAdminServer().GetBuf());
    }
    EXPECT_EQ(0u, acl.SetUniformAccess(FALSE));
    EXPECT_FALSE(acl.GetUniformAccess());
    EXPECT_EQ(0u, acl.SetAdminServer());
    EXPECT_STREQ("", acl.GetAdminServer().GetBuf());
    EXPECT_EQ(0u, acl.Save());
    QDDatabase again;
    QDACL read;
    Reread(&again, &read);
    EXPECT_FALSE(read.GetUniformAccess());
    EXPECT_STREQ("", read.GetAdminServer().GetBuf());
}

TEST_F(ReviewAclTest, EntryFlagsAndKindsReachTheStoredList)
{
    QDACLEntry entry;
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Ann), 3, &entry));
    /* A new entry: every flag clear, no roles. */
    EXPECT_TRUE(entry.GetCanCreateDocuments());
    EXPECT_TRUE(entry.GetCanDeleteDocuments());
    EXPECT_FALSE(entry.GetCanCreatePersonalAgents());
    EXPECT_FALSE(entry.GetIsAdminServer());
    EXPECT_EQ(QDACLUSERTYPE_UNSPECIFIED, entry.GetUserType());
    QDACLRoleArray roles;
    EXPECT_EQ(0xD00000FDu, entry.GetRoles(&roles));
    EXPECT_EQ(0u, roles.GetCount());

    EXPECT_EQ(0u, entry.SetCanCreateDocuments(FALSE));
    EXPECT_FALSE(entry.GetCanCreateDocuments());
    EXPECT_EQ(0u, entry.SetCanDeleteDocuments(TRUE));
    EXPECT_TRUE(entry.GetCanDeleteDocuments());
    EXPECT_EQ(0u, entry.SetCanCreatePersonalFolders(TRUE));
    EXPECT_EQ(0u, entry.SetCanReadPublicDocuments(TRUE));
    EXPECT_EQ(0u, entry.SetIsAdminServer(TRUE));

    struct Kind {
        QDACLUSERTYPE type;
        BOOL server, person, group;
    } kinds[] = {
        {QDACLUSERTYPE(0), FALSE, TRUE, FALSE}, {QDACLUSERTYPE(1), TRUE, FALSE, FALSE},
        {QDACLUSERTYPE(2), FALSE, FALSE, TRUE}, {QDACLUSERTYPE(3), FALSE, TRUE, TRUE},
        {QDACLUSERTYPE(5), FALSE, FALSE, FALSE}, {QDACLUSERTYPE(4), TRUE, FALSE, TRUE},
    };
    for (const Kind& k : kinds) {
        EXPECT_EQ(0u, entry.SetUserType(k.type));
        EXPECT_EQ(k.type, entry.GetUserType());
        EXPECT_EQ(k.server, entry.IsServer()) << int(k.type);
        EXPECT_EQ(k.person, entry.IsPerson()) << int(k.type);
        EXPECT_EQ(k.group, entry.IsGroup()) << int(k.type);
    }
    EXPECT_EQ(0xC0000019u, entry.SetUserType(QDACLUSERTYPE(6)));
    EXPECT_EQ(QDACLUSERTYPE(4), entry.GetUserType()) << "a refused kind changes nothing";

    EXPECT_EQ(0u, acl.Save());
    QDDatabase again;
    QDACL read;
    Reread(&again, &read);
    QDACLEntry stored;
    ASSERT_EQ(0u, read.GetEntry(QDString(Ann), &stored));
    EXPECT_FALSE(stored.GetCanCreateDocuments());
    EXPECT_TRUE(stored.GetCanDeleteDocuments());
    EXPECT_TRUE(stored.GetCanCreatePersonalFolders());
    EXPECT_TRUE(stored.GetCanReadPublicDocuments());
    EXPECT_FALSE(stored.GetCanWritePublicDocuments());
    EXPECT_TRUE(stored.GetIsAdminServer());
    EXPECT_EQ(QDACLUSERTYPE(4), stored.GetUserType());
    EXPECT_EQ(3, stored.GetAccessLevel());
}

TEST_F(ReviewAclTest, RenamingAnEntryKeepsItsLevelAndFlags)
{
    QDACLEntry entry;
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Ann), 5, &entry));
    ASSERT_EQ(0u, entry.SetCanCreateSharedFolders(TRUE));
    EXPECT_EQ(0u, entry.SetName(QDString("Bob Ray/Example")));
    EXPECT_STREQ(Bob, entry.GetName().GetBuf());
    EXPECT_EQ(0xC0000003u, Thrown([&] { acl.GetAccessLevel(QDString(Ann)); }));
    EXPECT_EQ(5, acl.GetAccessLevel(QDString(Bob)));
    QDACLEntry renamed;
    ASSERT_EQ(0u, acl.GetEntry(QDString(Bob), &renamed));
    EXPECT_TRUE(renamed.GetCanCreateSharedFolders());
    EXPECT_EQ(0xC0000025u, entry.SetName(QDString("")));
}

TEST_F(ReviewAclTest, EntryHandlesOutliveTheirArrayAndEmptyHandlesRefuse)
{
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Ann), 3, nullptr));
    QDACLEntry kept;
    {
        QDACLEntryArray all;
        ASSERT_EQ(0u, acl.GetEntries(&all, 0));
        for (DWORD i = 0; i < all.GetCount(); ++i)
            if (std::string(all[i].GetName().GetBuf()) == Ann)
                kept = all[i];
        ASSERT_FALSE(kept.IsNull());
    }
    EXPECT_STREQ(Ann, kept.GetName().GetBuf());
    EXPECT_EQ(0u, kept.SetAccessLevel(4));
    EXPECT_EQ(4, acl.GetAccessLevel(QDString(Ann))) << "the change reached the list";
    EXPECT_EQ(0xC0000019u, kept.SetAccessLevel(7));

    QDACLEntry empty;
    EXPECT_EQ(0xC000001Eu, Thrown([&] { empty.GetName(); }));
    EXPECT_EQ(0xC000001Eu, Thrown([&] { empty.GetAccessLevel(); }));
    EXPECT_EQ(0xC000001Eu, Thrown([&] { return empty.SetCanCreateDocuments(TRUE); }));
    EXPECT_EQ(0xC000001Eu, Thrown([&] { empty.IsRoleEnabled(QDString("Auditors")); }));
    EXPECT_EQ(0xC000001Eu, empty.SetUserType(QDACLUSERTYPE(0)));
    EXPECT_EQ(0xC000001Eu, empty.SetName(QDString(Bob)));
    EXPECT_EQ(0xC000001Eu, empty.SetAccessLevel(3));
    EXPECT_EQ(0xC000001Eu, empty.Refresh());
    QDACLRoleArray roles;
    EXPECT_EQ(0xC000001Eu, empty.GetRoles(&roles));
    EXPECT_EQ(0xC000001Eu, empty.EnableRole(QDString("Auditors")));
    EXPECT_EQ(0xC000001Eu, empty.DisableRole(QDString("Auditors")));
    EXPECT_EQ(0xC000001Fu, acl.DeleteEntry(empty));
    EXPECT_EQ(0xC000001Fu, acl.CreateEntry(empty, nullptr));
}

TEST_F(ReviewAclTest, RoleNamesWithBracketsAreRefused)
{
    for (const char* name : {"[Auditors", "(Auditors", "Auditors]", "Auditors)", "[Auditors]"}) {
        EXPECT_EQ(0xC0000038u, acl.CreateRole(QDString(name))) << name;
        EXPECT_EQ(0xC0000038u, acl.IsRoleNameValid(QDString(name))) << name;
        EXPECT_FALSE(acl.IsRoleInList(QDString(name))) << name;
    }
    EXPECT_EQ(0xC0000025u, acl.CreateRole(QDString("")));
    EXPECT_EQ(0u, acl.IsRoleNameValid(QDString("Audi[tors")));
    EXPECT_EQ(0u, acl.CreateRole(QDString("Audi[tors")));
    EXPECT_TRUE(acl.IsRoleInList(QDString("Audi[tors")));
}

TEST_F(ReviewAclTest, RolesOnTheListAndOnEntries)
{
    QDACLEntry ann;
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Ann), 3, &ann));
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Bob), 3, nullptr));
    EXPECT_FALSE(acl.IsRoleInList(QDString("Auditors")));
    ASSERT_EQ(0u, acl.CreateRole(QDString("Auditors")));
    ASSERT_EQ(0u, acl.CreateRole(QDString("Clerks")));
    EXPECT_TRUE(acl.IsRoleInList(QDString("Auditors")));

    QDACLRoleArray list;
    ASSERT_EQ(0u, acl.GetRoles(&list));
    std::vector<std::string> names;
    for (DWORD i = 0; i < list.GetCount(); ++i)
        names.push_back(list[i].GetBuf());
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "Auditors"));
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "Clerks"));

    QDText members;
    EXPECT_EQ(0xD00000FDu, acl.GetRoleMembers(QDString("Auditors"), &members));
    EXPECT_EQ(0u, members.GetCount());

    EXPECT_FALSE(ann.IsRoleEnabled(QDString("Auditors")));
    EXPECT_EQ(0u, ann.EnableRole(QDString("Auditors")));
    EXPECT_TRUE(ann.IsRoleEnabled(QDString("Auditors")));
    EXPECT_FALSE(ann.IsRoleEnabled(QDString("Clerks")));
    QDACLRoleArray annRoles;
    EXPECT_EQ(0xD00000FDu, ann.GetRoles(&annRoles)) << "the entry's roles as read with it";
    EXPECT_EQ(0u, annRoles.GetCount());

    EXPECT_EQ(0u, acl.GetRoleMembers(QDString("Auditors"), &members));
    EXPECT_EQ(std::vector<std::string>{Ann}, Names(members));

    EXPECT_EQ(0u, acl.RenameRole(QDString("Auditors"), QDString("Reviewers")));
    EXPECT_FALSE(acl.IsRoleInList(QDString("Auditors")));
    EXPECT_EQ(0u, acl.GetRoleMembers(QDString("Reviewers"), &members));
    EXPECT_EQ(std::vector<std::string>{Ann}, Names(members));
    EXPECT_EQ(0xC0000003u, acl.GetRoleMembers(QDString("Auditors"), &members));
    EXPECT_TRUE(ann.IsRoleEnabled(QDString("Reviewers")));

    EXPECT_EQ(0u, ann.DisableRole(QDString("Reviewers")));
    EXPECT_FALSE(ann.IsRoleEnabled(QDString("Reviewers")));
    EXPECT_EQ(0xD00000FDu, acl.GetRoleMembers(QDString("Reviewers"), &members));

    EXPECT_EQ(0xC0000003u, ann.EnableRole(QDString("Nobody")));
    EXPECT_EQ(0xC0000003u, Thrown([&] { ann.IsRoleEnabled(QDString("Nobody")); }));
    EXPECT_EQ(0xC0000038u, ann.EnableRole(QDString("[Clerks]")));
    EXPECT_EQ(0xC0000025u, ann.EnableRole(QDString("")));
    EXPECT_EQ(0xC0000003u, acl.DeleteRole(QDString("Nobody")));
    EXPECT_EQ(0xC0000003u, acl.RenameRole(QDString("Nobody"), QDString("Someone")));
    EXPECT_EQ(0xC0000003u, acl.GetRoleMembers(QDString("Nobody"), &members));
    EXPECT_EQ(0xC0000017u, acl.GetRoleMembers(QDString("Clerks"), nullptr));
    EXPECT_EQ(0xC0000017u, acl.GetRoles(nullptr));

    EXPECT_EQ(0u, acl.DeleteRole(QDString("Clerks")));
    EXPECT_FALSE(acl.IsRoleInList(QDString("Clerks")));
    EXPECT_EQ(0xC0000003u, acl.DeleteRole(QDString("Clerks")));
}

TEST_F(ReviewAclTest, AnEntrysRolesAsStoredAndReadWithIt)
{
    /* Slots from 5 on are taken in order: roles R5 .. R12. */
    for (int slot = 5; slot <= 12; ++slot)
        ASSERT_EQ(0u, acl.CreateRole(QDString(("R" + std::to_string(slot)).c_str())));
    QDACLEntry ann;
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Ann), 3, &ann));
    ASSERT_EQ(0u, ann.EnableRole(QDString("R12")));
    ASSERT_EQ(0u, ann.EnableRole(QDString("R7")));
    ASSERT_EQ(0u, acl.Save());

    QDDatabase again;
    QDACL read;
    Reread(&again, &read);
    QDACLEntry stored;
    ASSERT_EQ(0u, read.GetEntry(QDString(Ann), &stored));
    QDACLRoleArray roles;
    ASSERT_EQ(0u, stored.GetRoles(&roles));
    ASSERT_EQ(2u, roles.GetCount());
    EXPECT_STREQ("R7", roles[0].GetBuf());
    EXPECT_STREQ("R12", roles[1].GetBuf());
    EXPECT_EQ(0xC000001Bu, Thrown([&] { roles[2]; }));
    EXPECT_TRUE(stored.IsRoleEnabled(QDString("R7")));
    EXPECT_FALSE(stored.IsRoleEnabled(QDString("R8")));
    QDText members;
    EXPECT_EQ(0u, read.GetRoleMembers(QDString("R12"), &members));
    EXPECT_EQ(std::vector<std::string>{Ann}, Names(members));
}

TEST_F(ReviewAclTest, AFullListOfRolesWarnsAndChangesNothing)
{
    for (int slot = 5; slot < 80; ++slot)
        ASSERT_EQ(0u, acl.CreateRole(QDString(("Role" + std::to_string(slot)).c_str()))) << slot;
    QDACLRoleArray before;
    ASSERT_EQ(0u, acl.GetRoles(&before));
    {
        ThrowAllErrors on;
        EXPECT_EQ(0xD0000102u, acl.CreateRole(QDString("OneTooMany")));
    }
    EXPECT_FALSE(acl.IsRoleInList(QDString("OneTooMany")));
    QDACLRoleArray after;
    ASSERT_EQ(0u, acl.GetRoles(&after));
    EXPECT_EQ(before.GetCount(), after.GetCount());
    /* A freed slot is taken again. */
    ASSERT_EQ(0u, acl.DeleteRole(QDString("Role40")));
    EXPECT_EQ(0u, acl.CreateRole(QDString("OneTooMany")));
    EXPECT_TRUE(acl.IsRoleInList(QDString("OneTooMany")));
}

TEST_F(ReviewAclTest, ChangesWithoutSaveAreNotStored)
{
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Ann), 3, nullptr));
    ASSERT_EQ(0u, acl.CreateRole(QDString("Auditors")));
    ASSERT_EQ(0u, acl.Close());
    QDDatabase again;
    QDACL read;
    Reread(&again, &read);
    EXPECT_EQ(0xC0000003u, Thrown([&] { read.GetAccessLevel(QDString(Ann)); }));
    EXPECT_FALSE(read.IsRoleInList(QDString("Auditors")));
}

TEST_F(ReviewAclTest, TheDefaultLevelFollowsChangesThroughTheDefaultEntry)
{
    ASSERT_EQ(0u, acl.SetDefaultAccessLevel(4));
    ASSERT_EQ(4, acl.GetDefaultAccessLevel());
    QDACLEntry def;
    ASSERT_EQ(0u, acl.GetEntry(QDString(DefaultName().c_str()), &def));
    ASSERT_EQ(0u, def.SetAccessLevel(2));
    EXPECT_EQ(2, acl.GetDefaultAccessLevel()) << "the default entry's level as the list holds it";
    ASSERT_EQ(0u, acl.Save());
    QDDatabase again;
    QDACL read;
    Reread(&again, &read);
    EXPECT_EQ(2, read.GetDefaultAccessLevel());
}

TEST_F(ReviewAclTest, EntryHandlesKeepWorkingAcrossSave)
{
    QDACLEntry ann;
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Ann), 3, &ann));
    ASSERT_EQ(0u, acl.Save());
    ASSERT_EQ(0u, ann.SetAccessLevel(5));
    EXPECT_EQ(5, acl.GetAccessLevel(QDString(Ann)));
    ASSERT_EQ(0u, acl.Save());
    QDDatabase again;
    QDACL read;
    Reread(&again, &read);
    EXPECT_EQ(5, read.GetAccessLevel(QDString(Ann)));
}

TEST_F(ReviewAclTest, ARefusedRenameKeepsTheOldName)
{
    QDACLEntry ann;
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Ann), 3, &ann));
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Bob), 4, nullptr));
    EXPECT_NE(0u, acl.CreateEntry(QDString(Bob), 4, nullptr)) << "a second entry of a name";
    QDRESULT refused = ann.SetName(QDString(Bob));
    EXPECT_NE(0u, refused) << "two entries of one name";
    EXPECT_STREQ(Ann, ann.GetName().GetBuf());
    EXPECT_EQ(3, acl.GetAccessLevel(QDString(Ann)));
    EXPECT_EQ(4, acl.GetAccessLevel(QDString(Bob)));
}

TEST_F(ReviewAclTest, ClosingTheDatabaseOrTheListEndsTheirLink)
{
    QDACLEntry ann;
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Ann), 3, &ann));
    {
        QDACL copy(acl);
        EXPECT_EQ(3, copy.GetAccessLevel(QDString(Ann)));
        EXPECT_EQ(0u, copy.Close());
    }
    EXPECT_EQ(3, acl.GetAccessLevel(QDString(Ann))) << "closing a copy leaves the list open";
    {
        QDACL other;
        EXPECT_EQ(0xC0000036u, db.GetACL(&other)) << "the first object still holds the database";
    }
    ASSERT_EQ(0u, db.Close());
    EXPECT_EQ(0xC0000037u, acl.CreateEntry(QDString(Bob), 3, nullptr));
    EXPECT_EQ(0xC0000037u, Thrown([&] { acl.GetUniformAccess(); }));
    /* An entry of the closed list refuses, but does not fail. */
    EXPECT_EQ(0xC0000037u, ann.SetAccessLevel(4));
    EXPECT_EQ(0xC0000037u, Thrown([&] { ann.GetAccessLevel(); }));
    ASSERT_EQ(0u, db.Open(0));
    EXPECT_EQ(0u, db.GetACL(&acl));
    EXPECT_EQ(0xC0000003u, Thrown([&] { acl.GetAccessLevel(QDString(Ann)); })) << "unsaved";
}

TEST_F(ReviewAclTest, AnObjectThatGoesLetsTheDatabaseHandOutAnother)
{
    ASSERT_EQ(0u, acl.Close());
    {
        QDACL scoped;
        ASSERT_EQ(0u, db.GetACL(&scoped));
    }
    QDACL next;
    EXPECT_EQ(0u, db.GetACL(&next));
    EXPECT_NE(0u, db.GetACL(nullptr));
}

TEST_F(ReviewAclTest, UniformAccessKeepsTheListsOtherFlags)
{
    /* A list stored by another program with a flag bit of its own. */
    ASSERT_EQ(0u, acl.Close());
    DBHANDLE handle = db.GetDatabaseBody()->GetDbHandle();
    MEMHANDLE list = NULLHANDLE;
    ASSERT_EQ(NOERROR, PcAclRead(handle, 0, &list));
    ASSERT_EQ(NOERROR, PcAclFlagsSet(list, 0x00000100));
    ASSERT_EQ(NOERROR, PcAclStore(handle, list, 0, ACL_STORE_REPLACE));
    PcMemFree(list);
    ASSERT_EQ(0u, db.GetACL(&acl));

    EXPECT_EQ(0u, acl.SetUniformAccess(TRUE));
    EXPECT_EQ(0u, acl.Save());
    ASSERT_EQ(0u, acl.Close());
    ASSERT_EQ(NOERROR, PcAclRead(handle, 0, &list));
    DWORD flags = 0;
    EXPECT_EQ(NOERROR, PcAclFlagsGet(list, &flags));
    PcMemFree(list);
    EXPECT_EQ(0x00000101u, flags) << "uniform access on, the other bit kept";
}

TEST_F(ReviewAclTest, ARoleMadeInAFreedSlotStartsWithoutMembers)
{
    QDACLEntry ann;
    ASSERT_EQ(0u, acl.CreateEntry(QDString(Ann), 3, &ann));
    ASSERT_EQ(0u, acl.CreateRole(QDString("Auditors")));
    ASSERT_EQ(0u, ann.EnableRole(QDString("Auditors")));
    ASSERT_EQ(0u, acl.DeleteRole(QDString("Auditors")));
    ASSERT_EQ(0u, acl.CreateRole(QDString("Guests")));
    EXPECT_FALSE(ann.IsRoleEnabled(QDString("Guests")));
    QDText members;
    members << QDString("left over");
    EXPECT_EQ(0xD00000FDu, acl.GetRoleMembers(QDString("Guests"), &members));
    EXPECT_EQ(0u, members.GetCount()) << "the caller's list is emptied";
}

/* Message queues. */

class ReviewQueueTest : public SessionTest {
protected:
    static std::string Take(QDMessageQueue& queue, unsigned long timeout, QDRESULT expected = 0)
    {
        char buffer[256] = {};
        unsigned long length = 999;
        EXPECT_EQ(expected, queue.GetNextMessage(sizeof buffer, buffer, &length, timeout));
        return expected == 0 ? std::string(buffer, length) : std::string();
    }
};

TEST_F(ReviewQueueTest, MessagesComeOutInOrderAndAreCounted)
{
    QDMessageQueue queue;
    ASSERT_EQ(0u, session.CreateMessageQueue(QDString("review.one"), &queue));
    EXPECT_EQ(0u, queue.GetMessageCount());
    char first[] = "first message";
    char second[] = "second";
    EXPECT_EQ(0u, queue.PutMessage(first, 0));
    EXPECT_EQ(0u, queue.PutMessage(second, 0));
    EXPECT_EQ(2u, queue.GetMessageCount());
    EXPECT_EQ("first message", Take(queue, 0));
    EXPECT_EQ(1u, queue.GetMessageCount());
    EXPECT_EQ("second", Take(queue, 0));
    EXPECT_EQ(0u, queue.GetMessageCount());

    /* Empty: no wait, then a short wait; neither is thrown. */
    ThrowAllErrors on;
    char buffer[16];
    unsigned long length = 999;
    EXPECT_EQ(0xD000010Au, queue.GetNextMessage(sizeof buffer, buffer, &length, 0));
    EXPECT_EQ(0u, length) << "the length the platform reported";
    EXPECT_EQ(0xD000010Au, queue.GetNextMessage(sizeof buffer, buffer, &length, 50));
}

TEST_F(ReviewQueueTest, AnotherHandleOnTheSameNameSeesTheMessages)
{
    QDMessageQueue writer;
    ASSERT_EQ(0u, session.CreateMessageQueue(QDString("review.two"), 4, &writer));
    QDMessageQueue reader;
    ASSERT_EQ(0u, session.GetMessageQueue(QDString("review.two"), &reader));
    /* Made but not opened: every use refuses as not open. */
    EXPECT_EQ(0xD00000FFu, Thrown([&] { reader.GetMessageCount(); }));
    EXPECT_EQ(0xD00000FFu, Thrown([&] { reader.IsQuitPending(); }));
    EXPECT_EQ(0xD00000FFu, Thrown([&] { reader.Quit(); }));
    char text[] = "hello";
    {
        ThrowAllErrors on;
        EXPECT_EQ(0xD00000FFu, reader.PutMessage(text, 0));
        Take(reader, 0, 0xD00000FFu);
        EXPECT_EQ(0xD00000FFu, reader.Close());
    }
    ASSERT_EQ(0u, reader.Open());
    EXPECT_EQ(0xD0000100u, reader.Open());
    EXPECT_EQ(0u, writer.PutMessage(text, 0));
    EXPECT_EQ(1u, reader.GetMessageCount());
    EXPECT_EQ("hello", Take(reader, 0));

    /* Closed and opened again. */
    EXPECT_EQ(0u, reader.Close());
    EXPECT_EQ(0xD00000FFu, reader.Close());
    EXPECT_EQ(0u, reader.Open());
    EXPECT_EQ(0u, writer.PutMessage(text, 0));
    EXPECT_EQ("hello", Take(reader, 0));
}

TEST_F(ReviewQueueTest, TheQuitRequestEndsTheQueue)
{
    QDMessageQueue queue;
    ASSERT_EQ(0u, session.CreateMessageQueue(QDString("review.quit"), &queue));
    char text[] = "last";
    ASSERT_EQ(0u, queue.PutMessage(text, 0));
    EXPECT_FALSE(queue.IsQuitPending());
    queue.Quit();
    EXPECT_TRUE(queue.IsQuitPending());
    EXPECT_EQ("last", Take(queue, 0)) << "a waiting message is still handed out";
    /* An empty queue with the quit request posted: the platform's status, unmasked. */
    char buffer[16];
    unsigned long length = 0;
    EXPECT_EQ(QDRESULT(ERR_QUEUE_QUIT), queue.GetNextMessage(sizeof buffer, buffer, &length, 2000));
    EXPECT_EQ(QDRESULT(ERR_QUEUE_QUIT), queue.PutMessage(text, 0));
    ThrowAllErrors on;
    EXPECT_EQ(QDRESULT(ERR_QUEUE_QUIT), Thrown([&] { return queue.PutMessage(text, 0); }));
}

TEST_F(ReviewQueueTest, RefusalsOfQueuesAndMessages)
{
    QDMessageQueue queue;
    ASSERT_EQ(0u, session.CreateMessageQueue(QDString("review.refuse"), 1, &queue));
    EXPECT_EQ(0xC0000017u, queue.PutMessage(nullptr, 0));
    char buffer[4];
    unsigned long length = 0;
    EXPECT_EQ(0xC0000017u, queue.GetNextMessage(sizeof buffer, nullptr, &length, 0));

    char longer[] = "longer than four";
    ASSERT_EQ(0u, queue.PutMessage(longer, 0));
    EXPECT_EQ(QDRESULT(ERR_QUEUE_BUFFER), queue.GetNextMessage(sizeof buffer, buffer, &length, 0));
    EXPECT_EQ(sizeof longer - 1, length) << "the length of the message that stays";
    EXPECT_EQ(1u, queue.GetMessageCount());
    char more[] = "x";
    EXPECT_EQ(QDRESULT(ERR_QUEUE_FULL), queue.PutMessage(more, 0)) << "capacity 1";

    std::string huge(65536, 'm');
    EXPECT_EQ(0xC000001Au, queue.PutMessage(huge.data(), 0));
    EXPECT_EQ(1u, queue.GetMessageCount());

    /* A name in use cannot be created again; a name nobody made cannot be opened. */
    QDMessageQueue twin;
    EXPECT_EQ(QDRESULT(ERR_QUEUE_EXISTS), session.CreateMessageQueue(QDString("review.refuse"), &twin));
    EXPECT_TRUE(twin.IsNull());
    QDMessageQueue ghost;
    ASSERT_EQ(0u, session.GetMessageQueue(QDString("review.nobody"), &ghost));
    EXPECT_EQ(QDRESULT(ERR_QUEUE_NOT_FOUND), ghost.Open());
    ThrowAllErrors on;
    EXPECT_EQ(QDRESULT(ERR_QUEUE_NOT_FOUND), Thrown([&] { return ghost.Open(); }));
}

TEST_F(ReviewQueueTest, AHandleWithoutBodyRefuses)
{
    QDMessageQueue empty;
    char text[] = "x";
    char buffer[4];
    unsigned long length = 0;
    EXPECT_EQ(0xC000001Eu, empty.Open());
    EXPECT_EQ(0xC000001Eu, empty.PutMessage(text, 0));
    EXPECT_EQ(0xC000001Eu, empty.GetNextMessage(sizeof buffer, buffer, &length, 0));
    EXPECT_EQ(0xD00000FFu, empty.Close());
    EXPECT_EQ(0xC000001Eu, Thrown([&] { empty.Quit(); }));
    EXPECT_EQ(0xC000001Eu, Thrown([&] { empty.IsQuitPending(); }));
    EXPECT_EQ(0xC000001Eu, Thrown([&] { empty.GetMessageCount(); }));
    EXPECT_EQ(0xC000000Bu, empty.CreateMessageQueueBody(nullptr, QDString("review.none")));
    ThrowAllErrors on;
    EXPECT_EQ(0xC000001Eu, Thrown([&] { return empty.Open(); }));
}

TEST_F(ReviewQueueTest, TheLastHandleOfAQueueOutsideAnyListClosesIt)
{
    unsigned long status = 1;
    {
        QDMessageQueue queue;
        queue = new QDMessageQueueBody(&session, QDString("review.own"), &status, 1, 0);
        ASSERT_EQ(0u, status);
        ASSERT_EQ(0u, queue.Open());
    }
    /* Nobody has it open and it holds nothing: the name can be created afresh. */
    QDMessageQueue again;
    EXPECT_EQ(0u, session.CreateMessageQueue(QDString("review.own"), &again));

    /* A body whose create was refused reports it and keeps no session. */
    QDMessageQueueBody refused(&session, QDString("review.own"), &status, 1, 0);
    EXPECT_EQ(QDRESULT(ERR_QUEUE_EXISTS), status);
    EXPECT_EQ(0xC0000001u, Thrown([&] { return refused.Open(); }));
}

TEST_F(ReviewQueueTest, AWaitEndsWithAMessageFromAnotherProcess)
{
    QDMessageQueue queue;
    ASSERT_EQ(0u, session.CreateMessageQueue(QDString("review.wait"), &queue));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        usleep(100 * 1000);
        DWORD handle = 0;
        int ok = PcQueueOpen("review.wait", 0, &handle) == NOERROR &&
                 PcQueuePut(handle, 0, "from the child", 14, 0) == NOERROR && PcQueueClose(handle, 0) == NOERROR;
        _exit(ok ? 0 : 1);
    }
    qdtest::OwnedChild owned(child);
    EXPECT_EQ("from the child", Take(queue, 10000));
    // A limit for a child that never ends (a lock it was forked with held), not a speed check.
    qdtest::ChildEnd end = owned.WaitWithin(std::chrono::minutes(2));
    EXPECT_FALSE(end.killed) << "the child never ended";
    EXPECT_TRUE(end.Succeeded()) << end.how;
}

/* The add-in's status lines, as the server console shows them. */

class ReviewAddinTest : public SessionTest {
protected:
    ReviewAddinTest() : SessionTest({{"Server.Alpha/Example", "."}}) {}
    std::string Tasks()
    {
        QDString reply;
        EXPECT_EQ(0u, session.ExecuteServer(QDString("Alpha/Example"), QDString("show tasks"), &reply));
        return reply.GetBuf();
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(ReviewAddinTest, StatusLinesByIdAsTheConsoleShowsThem)
{
    QDServerAddin addin;
    ASSERT_EQ(0u, session.GetServerAddin(QDString("Reviewer"), QDString("idle at start"), &addin));
    QDServerAddin second;
    EXPECT_EQ(0xC0000010u, session.GetServerAddin(QDString("Other"), QDString("x"), &second));
    EXPECT_STREQ("idle at start", addin.GetDefaultStatusLineText().GetBuf());
    EXPECT_STREQ("Reviewer", addin.GetDefaultStatusLineTaskName().GetBuf());
    EXPECT_TRUE(Has(Tasks(), "idle at start"));

    unsigned long a = 0, b = 0;
    ASSERT_EQ(0u, addin.CreateStatusLine(QDString("Fetcher"), QDString("fetching 100%s%n"), &a));
    ASSERT_EQ(0u, addin.CreateStatusLine(QDString("Sender"), QDString("sending"), &b));
    EXPECT_NE(0u, a);
    EXPECT_EQ(a + 1, b);
    std::string tasks = Tasks();
    EXPECT_TRUE(Has(tasks, "fetching 100%s%n")) << "texts are never formats: " << tasks;
    EXPECT_TRUE(Has(tasks, "Sender"));

    EXPECT_EQ(0xC0000011u, addin.SetStatusLineText(65519, QDString("no")));
    EXPECT_EQ(0xC0000011u, addin.SetStatusLineText(b + 100, QDString("no")));
    EXPECT_EQ(0u, addin.SetStatusLineText(b, QDString("sent 3")));
    QDString text;
    EXPECT_EQ(0u, addin.GetStatusLineText(b, &text));
    EXPECT_STREQ("sent 3", text.GetBuf());
    EXPECT_TRUE(Has(Tasks(), "sent 3"));

    EXPECT_EQ(0u, addin.SetStatusLineTaskName(b, QDString("Mailer")));
    EXPECT_EQ(0u, addin.GetStatusLineText(b, &text));
    EXPECT_STREQ("sent 3", text.GetBuf());
    EXPECT_EQ(0u, addin.GetStatusLineTaskName(b, &text));
    EXPECT_STREQ("Mailer", text.GetBuf());
    tasks = Tasks();
    EXPECT_TRUE(Has(tasks, "Mailer"));
    EXPECT_FALSE(Has(tasks, "Sender"));

    EXPECT_EQ(0u, addin.DeleteStatusLine(a));
    EXPECT_EQ(0xC0000011u, addin.DeleteStatusLine(a));
    EXPECT_FALSE(Has(Tasks(), "fetching"));

    /* A further line becomes the default line; the old default line goes. */
    unsigned long id = b;
    EXPECT_EQ(0u, addin.SetDefaultStatusLine(&id));
    EXPECT_EQ(65519u, id);
    EXPECT_EQ(0xC0000011u, addin.GetStatusLineText(b, &text));
    EXPECT_STREQ("sent 3", addin.GetDefaultStatusLineText().GetBuf());
    tasks = Tasks();
    EXPECT_FALSE(Has(tasks, "idle at start")) << tasks;
    EXPECT_TRUE(Has(tasks, "sent 3"));
    addin.SetDefaultStatusLineText(QDString("busy %d"));
    EXPECT_TRUE(Has(Tasks(), "busy %d"));
    addin.SetDefaultStatusLineTaskName(QDString("Renamed"));
    EXPECT_STREQ("busy %d", addin.GetDefaultStatusLineText().GetBuf());
    EXPECT_STREQ("Renamed", addin.GetDefaultStatusLineTaskName().GetBuf());

    /* Closing takes every line away and lets the session take an add-in again. */
    EXPECT_EQ(0u, addin.Close());
    EXPECT_FALSE(Has(Tasks(), "busy %d"));
    EXPECT_EQ(0u, session.GetServerAddin(QDString("Other"), QDString("second add-in"), &second));
    EXPECT_TRUE(Has(Tasks(), "second add-in"));
}

TEST_F(ReviewAddinTest, RefusedIdsChangeNothing)
{
    QDServerAddin addin;
    ASSERT_EQ(0u, session.GetServerAddin(QDString("Reviewer"), QDString("starting"), &addin));
    unsigned long id = 12345678;
    EXPECT_EQ(0xC0000011u, addin.SetDefaultStatusLine(&id));
    EXPECT_EQ(12345678u, id);
    EXPECT_STREQ("starting", addin.GetDefaultStatusLineText().GetBuf());
    id = 65519;
    EXPECT_EQ(0xC0000011u, addin.SetDefaultStatusLine(&id));
    QDString text("kept");
    EXPECT_EQ(0xC0000011u, addin.GetStatusLineText(65519, &text));
    EXPECT_STREQ("kept", text.GetBuf());
    EXPECT_EQ(0xC0000011u, addin.SetStatusLineTaskName(65519, QDString("X")));

    /* A line of a chosen id is found by it and takes no step of the counter. */
    ASSERT_EQ(0u, addin.CreateStatusLine(QDString("Chosen"), QDString("chosen line"), 900000ul));
    EXPECT_EQ(0u, addin.GetStatusLineText(900000, &text));
    EXPECT_STREQ("chosen line", text.GetBuf());
    unsigned long a = 0, b = 0;
    ASSERT_EQ(0u, addin.CreateStatusLine(QDString("One"), QDString("one"), &a));
    ASSERT_EQ(0u, addin.DeleteStatusLine(900000));
    ASSERT_EQ(0u, addin.CreateStatusLine(QDString("Two"), QDString("two"), &b));
    EXPECT_EQ(a + 1, b);
    std::string tasks = Tasks();
    EXPECT_TRUE(Has(tasks, "two"));
    EXPECT_FALSE(Has(tasks, "chosen line"));

    QDObjectList none;
    QDAddinStatusLine* line = nullptr;
    EXPECT_TRUE(QDServerAddin::FindStatusLine(none, a, &line));
    EXPECT_EQ(nullptr, line);
}

}  // namespace
