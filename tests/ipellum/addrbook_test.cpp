/*
 * Address-book list: the setting's books in its order, titled, missing ones left out, the default
 * book, and a server's books as network paths.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "storage_fixture.h"

namespace {

using Books = std::vector<std::pair<std::string, std::string>>;

class AddressBookTest : public qdtest::StorageTest {
protected:
    void MakeBook(const std::string& path, const char* title)
    {
        DBHANDLE db = Create(path);
        char info[DB_INFO_SIZE] = {0};
        ASSERT_EQ(NOERROR, PcDbInfoFieldSet(info, 0, title));
        ASSERT_EQ(NOERROR, PcDbInfoSet(db, info));
        PcDbClose(db);
    }
    Books List(const char* server = nullptr)
    {
        // Both start at 99 so that the checks for an empty list prove the call wrote zeros, not
        // that the values were left alone.
        WORD count = 99, length = 99;
        MEMHANDLE block = NULLHANDLE;
        EXPECT_EQ(NOERROR, PcAddressBookList(server, 1, &count, &length, &block));
        Books books;
        if (!count) {
            EXPECT_EQ(0, length);
            EXPECT_EQ(NULLHANDLE, block);
            return books;
        }
        // The block holds each path and then its title, each ended by a zero byte. For "names.vdx"
        // and "Directory" that is 10 + 10 = 20 bytes, and the walk must end exactly at the
        // reported length.
        const char* at = (const char*)PcMemLock(block);
        const char* end = at + length;
        for (WORD i = 0; i < count; ++i) {
            std::string path = at;
            at += path.size() + 1;
            std::string title = at;
            at += title.size() + 1;
            books.emplace_back(path, title);
        }
        EXPECT_EQ(end, at);
        PcMemUnlock(block);
        EXPECT_EQ(NOERROR, PcMemFree(block));
        return books;
    }
};

TEST_F(AddressBookTest, DefaultBookAndNone)
{
    EXPECT_TRUE(List().empty());
    MakeBook("names.vdx", "Directory");
    EXPECT_EQ((Books{{"names.vdx", "Directory"}}), List());
    EXPECT_EQ((Books{{"names.vdx", "Directory"}}), List(""));
}

TEST_F(AddressBookTest, SettingOrderAndMissingBooks)
{
    // The list has spaces at its ends, an empty entry and a file that does not exist; only the two
    // real books may come back. The library is ended and started again so that it reads the new
    // settings.
    dir.writeSettings({{"names", " second.vdx, missing.vdx,,sub/first.vdx "}});
    PcTerm();
    ASSERT_EQ(NOERROR, PcInitWithSettings(dir.settingsFile().c_str()));
    std::filesystem::create_directory(File("sub"));
    MakeBook("sub/first.vdx", "First");
    MakeBook("second.vdx", "");
    // This book exists under the default name but is not in the setting, so it must not appear:
    // the default serves only when no list is set.
    MakeBook("names.vdx", "Not named");
    EXPECT_EQ((Books{{"second.vdx", ""}, {"sub/first.vdx", "First"}}), List());
}

TEST_F(AddressBookTest, ServerBooksAndErrors)
{
    std::filesystem::create_directory(File("hub"));
    dir.writeSettings({{"Server.Hub", "hub"}});
    PcTerm();
    ASSERT_EQ(NOERROR, PcInitWithSettings(dir.settingsFile().c_str()));
    MakeBook("hub/names.vdx", "Hub book");
    Books books = List("Hub");
    ASSERT_EQ(1u, books.size());
    EXPECT_EQ("Hub book", books[0].second);
    // Opens the book by the path just returned, which proves a server's entry can be used as it
    // stands.
    DBHANDLE db = Open(books[0].first);
    PcDbClose(db);

    WORD count = 0, length = 0;
    MEMHANDLE block = NULLHANDLE;
    EXPECT_EQ(ERR_SERVER_NOT_RESPONDING, PcAddressBookList("Nowhere", 1, &count, &length, &block));
    EXPECT_EQ(ERR_DB_NULL_ARGUMENT, PcAddressBookList(nullptr, 1, nullptr, &length, &block));
}

}  // namespace
