/*
 * Database arrays and the session's lookups: directory listings by flags, titles, bodies made once
 * per entry, address books, servers' entries, replica ids, and a failing search callback.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbfixture.h"
#include "qddbarr.h"

namespace {

using qdtest::DatabaseTest;
using qdtest::Thrown;

class DatabaseArrayTest : public DatabaseTest {
protected:
    void MakeTitled(const std::string& path, const char* title)
    {
        MakeFile(path);
        DBHANDLE db = 0;
        ASSERT_EQ(0, PcDbOpen(path.c_str(), &db));
        char info[DB_INFO_SIZE] = {0};
        ASSERT_EQ(0, PcDbInfoFieldSet(info, 0, title));
        ASSERT_EQ(0, PcDbInfoSet(db, info));
        PcDbClose(db);
    }
    void MakeServer(const char* name, const char* folder)
    {
        std::filesystem::create_directory(temp.dir().path() / folder);
        EXPECT_EQ(0u, session.SetEnvironmentString(QDString((std::string("Server.") + name).c_str()),
                                                   QDString(folder)));
    }
    /* The file paths and titles of the array's entries, through their (closed) database handles. */
    static std::vector<std::string> Entries(QDDatabaseArray& array)
    {
        std::vector<std::string> result;
        for (DWORD i = 0; i < array.GetCount(); ++i) {
            QDDatabase db = array[i];
            EXPECT_FALSE(db.IsOpen());
            result.push_back(Text(db.GetFilepath()) + "=" + Text(db.GetTitle()));
        }
        return result;
    }
};

TEST_F(DatabaseArrayTest, DirectoryListingByFlags)
{
    MakeTitled("a.vdx", "Alpha");
    MakeFile("b.vdx");
    MakeTitled("c.vtx", "Gamma template");
    std::filesystem::create_directory(temp.dir().path() / "sub");
    MakeTitled("sub/d.vdx", "Delta");
    struct Case {
        WORD flags;
        std::vector<std::string> entries;
    } cases[] = {
        {0x0001, {"a.vdx=Alpha", "b.vdx="}},
        {0x0002, {"c.vtx=Gamma template"}},
        {0x0003, {"a.vdx=Alpha", "b.vdx=", "c.vtx=Gamma template"}},
        {0x0005, {"a.vdx=Alpha", "b.vdx=", "sub/d.vdx=Delta"}},
    };
    for (const Case& c : cases) {
        QDDatabaseArray array;
        EXPECT_EQ(0u, session.GetDatabases(&array, "", "", c.flags)) << c.flags;
        EXPECT_EQ(c.entries, Entries(array)) << c.flags;
    }
    QDDatabaseArray sub;
    EXPECT_EQ(0u, session.GetDatabases(&sub, "", "sub", 0x0001));
    EXPECT_EQ((std::vector<std::string>{"sub/d.vdx=Delta"}), Entries(sub));
}

TEST_F(DatabaseArrayTest, FlagsAndEmptyDirectory)
{
    QDDatabaseArray array;
    for (WORD flags : {0x0000, 0x0004, 0x0008, 0x0009}) {
        EXPECT_EQ(QDERR_INVALID_PARAMETER, session.GetDatabases(&array, "", "", flags)) << flags;
    }
    EXPECT_EQ(QDERR_NULL_POINTER, session.GetDatabases(nullptr, "", "", 1));
    EXPECT_TRUE(array.IsNull());
    /* No match is a warning, returned even when every error throws; the array is bound, empty. */
    QDThrowAllErrorsScope throwing;
    EXPECT_EQ(QDWARN_NOT_FOUND, session.GetDatabases(&array, "", "", 1));
    EXPECT_FALSE(array.IsNull());
    EXPECT_EQ(0u, array.GetCount());
    EXPECT_EQ(QDERR_SUBSCRIPT_RANGE, Thrown([&] { array[0]; }));
    EXPECT_EQ(259u, Thrown([&] { return session.GetDatabases(&array, "", "missing", 1); }));
}

TEST_F(DatabaseArrayTest, EntryBodyMadeOnceAndReleasedByClose)
{
    MakeFile("one.vdx");
    QDDatabaseArray array;
    ASSERT_EQ(0u, session.GetDatabases(&array, "", "", 1));
    QDDatabase first = array[0];
    QDDatabase second = array[0];
    QDDatabaseBody* body = first.GetDatabaseBody();
    ASSERT_EQ(body, second.GetDatabaseBody());
    EXPECT_EQ(3u, body->RefCount);  // two handles and the entry
    EXPECT_EQ(0u, second.Open(0));
    EXPECT_EQ(0u, array.GetDatabaseArrayBody()->Close());
    EXPECT_EQ(2u, body->RefCount);
    EXPECT_EQ(0u, array.GetCount());
    EXPECT_EQ(QDERR_SUBSCRIPT_RANGE, Thrown([&] { array[0]; }));
    EXPECT_TRUE(first.IsOpen());
}

TEST_F(DatabaseArrayTest, HandleWithoutBody)
{
    QDDatabaseArray array;
    EXPECT_EQ(0u, array.GetCount());
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { array[0]; }));
}

TEST_F(DatabaseArrayTest, AddressBooks)
{
    QDDatabaseArray books;
    EXPECT_EQ(QDWARN_NOT_FOUND, session.GetAddressBooks(&books, ""));
    EXPECT_EQ(0u, books.GetCount());
    EXPECT_EQ(QDERR_NULL_POINTER, session.GetAddressBooks(nullptr, ""));
    MakeTitled("names.vdx", "Directory");
    EXPECT_EQ(0u, session.GetAddressBooks(&books, ""));
    EXPECT_EQ((std::vector<std::string>{"names.vdx=Directory"}), Entries(books));
    EXPECT_EQ(QDPlatformStatus(ERR_SERVER_NOT_RESPONDING), session.GetAddressBooks(&books, "Nowhere"));
}

TEST_F(DatabaseArrayTest, ServerOfEntries)
{
    MakeServer("Hub", "hub");
    MakeTitled("hub/names.vdx", "Hub directory");
    MakeFile("hub/data.vdx");
    /* The address book's path names its server: that part wins over the array's server. */
    QDDatabaseArray books;
    ASSERT_EQ(0u, session.GetAddressBooks(&books, "Hub"));
    ASSERT_EQ(1u, books.GetCount());
    QDDatabase book = books[0];
    EXPECT_EQ("Hub", Text(book.GetServer()));
    EXPECT_EQ("names.vdx", Text(book.GetFilepath()));
    EXPECT_EQ(0u, book.Open(0));
    EXPECT_EQ("Hub directory", Text(book.GetTitle()));
    /* A listed path without a server part takes the array's server. */
    QDDatabaseArray listed;
    ASSERT_EQ(0u, session.GetDatabases(&listed, "Hub", "", 1));
    ASSERT_EQ(2u, listed.GetCount());
    QDDatabase data = listed[0];
    EXPECT_EQ("Hub", Text(data.GetServer()));
    EXPECT_EQ(0u, data.Open(0));
}

TEST_F(DatabaseArrayTest, DatabaseByReplicaId)
{
    MakeServer("Hub", "hub");
    MakeFile("local.vdx");
    MakeFile("hub/remote.vdx");
    struct Case {
        const char* path;
        const char* server;
    } cases[] = {{"local.vdx", ""}, {"hub/remote.vdx", "Hub"}};
    for (const Case& c : cases) {
        DBHANDLE handle = 0;
        ASSERT_EQ(0, PcDbOpen(c.path, &handle));
        DBREPLICAINFO repl{};
        ASSERT_EQ(0, PcDbReplInfoGet(handle, &repl));
        PcDbClose(handle);
        QDDatabase db;
        ASSERT_EQ(0u, session.GetDatabase(repl.ID, &db, c.server)) << c.path;
        EXPECT_EQ(0u, db.Open(0)) << c.path;
        EXPECT_EQ(c.server, Text(db.GetServer()));
        TIMEDATE* id = db.GetReplicaID();
        EXPECT_EQ(0, std::memcmp(id, &repl.ID, sizeof repl.ID));
    }
    TIMEDATE unknown = {0x12345, 0x6789};
    QDDatabase db;
    EXPECT_EQ(QDPlatformStatus(ERR_DB_NOT_FOUND), session.GetDatabase(unknown, &db, ""));
    EXPECT_TRUE(db.IsNull());
}

/* A failure inside the callback (here its assertion on a missing summary) never unwinds through
 * the engine: the callback keeps the status and ends the walk. */
TEST_F(DatabaseArrayTest, CallbackFailureEndsTheSearch)
{
    QDDatabase db = MakeOpen("notes.vdx");
    for (int i = 0; i < 2; ++i) {
        NOTEHANDLE note = 0;
        ASSERT_EQ(0, PcNoteCreate(db.GetDatabaseHandle(TRUE), &note));
        ASSERT_EQ(0, PcNoteUpdate(note, 0));
        PcNoteClose(note);
    }
    QDDatabaseArray books;
    MakeFile("names.vdx");
    ASSERT_EQ(0u, session.GetAddressBooks(&books, ""));
    QDDatabaseArrayBody* body = books.GetDatabaseArrayBody();
    STATUS status = 0;
    EXPECT_EQ(0u, Thrown([&] {
                  status = PcDbSearch(db.GetDatabaseHandle(TRUE), NULLHANDLE, nullptr, SEARCH_ALL, NOTE_CLASS_ALL,
                                      nullptr, DatabaseArrayEnumFunc, body, nullptr);
              }));
    EXPECT_NE(0, status);
    EXPECT_EQ(QDERR_ASSERTION_FAILED, body->GetSearchStatus());
    EXPECT_EQ(1u, body->GetCount());
}

}  // namespace
