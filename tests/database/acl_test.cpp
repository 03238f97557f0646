/*
 * The database's access control list object: reading the list, the one-object binding and its
 * refusals, every order in which the object and its database end (the sanitizer watches for
 * freed objects being touched), and copies that take their source's list or a new database's.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dbfixture.h"
#include "qdacl.h"
#include "qdcreopt.h"
#include "qdsession.h"

namespace {

using qdtest::DatabaseTest;
using qdtest::Thrown;
using Entries = std::vector<std::pair<std::string, int>>;

/* The object's entries as (name, level). */
Entries Read(const QDACL& acl)
{
    Entries entries;
    for (WORD i = 0; i < acl.GetEntryCount(); ++i)
        entries.emplace_back(acl.GetEntryName(i).GetBuf(), acl.GetEntryLevel(i));
    return entries;
}

const Entries NewDatabaseList = {{"-Default-", ACL_LEVEL_MANAGER},
                                 {"LocalDomainServers", ACL_LEVEL_MANAGER},
                                 {"OtherDomainServers", ACL_LEVEL_NOACCESS}};

class DatabaseAclTest : public DatabaseTest {
protected:
    /* An open database whose stored list holds the entries. */
    QDDatabase WithList(const std::string& path, const Entries& entries)
    {
        QDDatabase db = MakeOpen(path);
        MEMHANDLE list = NULLHANDLE;
        EXPECT_EQ(0, PcAclCreate(0, 0, 0, ACL_FORMAT, &list));
        for (const auto& [name, level] : entries)
            EXPECT_EQ(0, PcAclEntryAdd(list, name.c_str(), (WORD)level, nullptr, 0));
        EXPECT_EQ(0, PcAclStore(db.GetDatabaseHandle(TRUE), list, 0, ACL_STORE_REPLACE));
        PcMemFree(list);
        return db;
    }

    const Entries list = {{"-Default-", ACL_LEVEL_READER}, {"CN=User One/O=Example", ACL_LEVEL_EDITOR}};
};

TEST_F(DatabaseAclTest, ReadsTheListOfTheDatabase)
{
    QDDatabase db = WithList("list.vdx", list);
    QDACL acl;
    EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, Thrown([&] { acl.GetEntryCount(); }));
    ASSERT_EQ(0u, db.GetACL(&acl));
    EXPECT_EQ(list, Read(acl));
    EXPECT_EQ(QDERR_SUBSCRIPT_RANGE, Thrown([&] { acl.GetEntryName(2); }));
    EXPECT_EQ(QDERR_SUBSCRIPT_RANGE, Thrown([&] { acl.GetEntryLevel(2); }));
    EXPECT_EQ(&acl, db.GetDatabaseBody()->GetBoundACL());

    /* A database made by the session holds the list of a new database. */
    QDDatabase made;
    ASSERT_EQ(0u, session.CreateDatabase("made.vdx", "", QDCreateDatabaseOptions(), &made));
    QDACL other;
    ASSERT_EQ(0u, made.GetACL(&other));
    EXPECT_EQ(NewDatabaseList, Read(other));
}

TEST_F(DatabaseAclTest, RefusalsLeaveTheObjectAlone)
{
    QDDatabase db = WithList("refuse.vdx", list);
    QDDatabase closed = Bind("refuse.vdx");
    QDDatabase none;
    QDACL first, second;
    struct Case {
        const char* what;
        std::function<QDRESULT()> call;
        QDRESULT expected;
    } cases[] = {
        {"closed database", [&] { return closed.GetACL(&first); }, QDERR_DATABASE_NOT_OPEN},
        {"no object", [&] { return db.GetACL(nullptr); }, QDERR_NULL_POINTER},
        {"no body", [&] { return none.GetACL(&first); }, QDERR_NO_BODY},
        {"no database", [&] { return first.Assign(nullptr); }, QDERR_NULL_POINTER},
    };
    for (int throwing = 0; throwing < 2; ++throwing) {
        qdtest::ThrowAllErrors setting(throwing);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (throwing ? ", thrown" : ""));
            QDRESULT status = 0;
            QDRESULT thrown = Thrown([&] { status = c.call(); });
            EXPECT_EQ(c.expected, throwing ? thrown : status);
            EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, Thrown([&] { first.GetEntryCount(); }));
        }
    }
    EXPECT_EQ(nullptr, db.GetDatabaseBody()->GetBoundACL());

    /* One object per database, the same one or another, and one database per object; closing
     * the object ends its binding, so the database hands its list out again. */
    ASSERT_EQ(0u, db.GetACL(&first));
    EXPECT_EQ(QDERR_CAN_ONLY_GET_ONE, db.GetACL(&first));
    EXPECT_EQ(QDERR_CAN_ONLY_GET_ONE, db.GetACL(&second));
    QDDatabase another = WithList("another.vdx", NewDatabaseList);
    EXPECT_EQ(QDERR_CAN_ONLY_GET_ONE, another.GetACL(&first));
    EXPECT_EQ(0u, first.Close());
    EXPECT_EQ(nullptr, db.GetDatabaseBody()->GetBoundACL());
    EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, Thrown([&] { first.GetEntryCount(); }));
    ASSERT_EQ(0u, db.GetACL(&second));
    EXPECT_EQ(list, Read(second));

    /* Closing the database ends the binding and closes the object; opened again it hands its
     * list out afresh. */
    ASSERT_EQ(0u, db.Close());
    EXPECT_EQ(nullptr, db.GetDatabaseBody()->GetBoundACL());
    ASSERT_EQ(0u, db.Open(0));
    ASSERT_EQ(0u, db.GetACL(&second));
    EXPECT_EQ(list, Read(second));
    ASSERT_EQ(0u, another.GetACL(&first));
    EXPECT_EQ(NewDatabaseList, Read(first));
}

/* Each order in which the object, the database's opening and the database body end. */
TEST_F(DatabaseAclTest, EitherSideMayEndFirst)
{
    struct Case {
        const char* order;
        std::function<void(QDDatabase& db, QDACL*& acl)> run;
    } cases[] = {
        {"object destroyed, then the database closed",
         [](QDDatabase& db, QDACL*& acl) {
             delete acl;
             acl = nullptr;
             EXPECT_EQ(nullptr, db.GetDatabaseBody()->GetBoundACL());
             EXPECT_EQ(0u, db.Close());
         }},
        {"object closed, then destroyed, then the database closed",
         [](QDDatabase& db, QDACL*& acl) {
             EXPECT_EQ(0u, acl->Close());
             EXPECT_EQ(nullptr, db.GetDatabaseBody()->GetBoundACL());
             delete acl;
             acl = nullptr;
             EXPECT_EQ(0u, db.Close());
         }},
        {"database closed, then the object destroyed",
         [](QDDatabase& db, QDACL*& acl) {
             EXPECT_EQ(0u, db.Close());
             EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, Thrown([&] { acl->GetEntryCount(); }));
         }},
        {"database body destroyed, then the object destroyed",
         [](QDDatabase& db, QDACL*& acl) {
             db = QDDatabase();
             EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, Thrown([&] { acl->GetEntryCount(); }));
         }},
        {"database handle taken over, then the object destroyed",
         [](QDDatabase& db, QDACL*& acl) {
             DBHANDLE handle = db.GetDatabaseHandle(FALSE);
             EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, Thrown([&] { acl->GetEntryCount(); }));
             EXPECT_EQ(0, PcDbClose(handle));
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        QDDatabase db = WithList("order" + std::to_string(n++) + ".vdx", list);
        QDACL* acl = new QDACL;
        ASSERT_EQ(0u, db.GetACL(acl));
        c.run(db, acl);
        delete acl;
        /* A database left open hands a new object its list again. */
        if (db.IsOpen()) {
            QDACL again;
            ASSERT_EQ(0u, db.GetACL(&again));
            EXPECT_EQ(list, Read(again));
        }
    }
}

/* The session's end closes the database and so the object, which may go after it. */
TEST_F(DatabaseAclTest, ObjectOutlivesTheSession)
{
    QDACL acl;
    QDDatabase db;
    ASSERT_EQ(0u, session.CreateDatabase("term.vdx", "", QDCreateDatabaseOptions(), &db));
    ASSERT_EQ(0u, db.GetACL(&acl));
    EXPECT_EQ(0u, session.Term());
    EXPECT_EQ(QDERR_ACL_OPEN_ORDER_USE, Thrown([&] { acl.GetEntryCount(); }));
}

/* A copy takes its source's list unless the options say not to; then it gets the list of a new
 * database. */
TEST_F(DatabaseAclTest, CopiesTakeTheSourceListUnlessAskedNotTo)
{
    QDDatabase source = WithList("source.vdx", list);
    source.Close();
    struct {
        const char* path;
        int copyList;
        int replica;
        const Entries& expected;
    } cases[] = {
        {"copy.vdx", 1, 0, list},
        {"replica.vdx", 1, 1, list},
        {"bare.vdx", 0, 0, NewDatabaseList},
        {"barereplica.vdx", 0, 1, NewDatabaseList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QDCreateDatabaseOptions options;
        options.SetCopyACL(c.copyList);
        QDDatabase copy;
        ASSERT_EQ(0u, session.CreateDatabaseCopyOrReplica("source.vdx", "", c.path, "", options, &copy, c.replica));
        QDACL acl;
        ASSERT_EQ(0u, copy.GetACL(&acl));
        EXPECT_EQ(c.expected, Read(acl));
    }
}

}  // namespace
