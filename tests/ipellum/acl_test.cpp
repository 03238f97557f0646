/*
 * Access control lists: entries in order with their levels, privileges and flags, refused entries,
 * a list stored in a database file and read back after reopening, and the list a copy takes: the
 * source's, or with DBCOPY_NO_ACL the list of a new database.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "storage_fixture.h"

namespace {

struct Entry {
    std::string name;
    WORD level;
    WORD flags;
    BYTE firstRole;
};

class AclTest : public qdtest::StorageTest {
protected:
    /* The stored list of an open database. */
    static std::vector<Entry> Stored(DBHANDLE db)
    {
        std::vector<Entry> entries;
        MEMHANDLE acl = NULLHANDLE;
        EXPECT_EQ(NOERROR, PcAclRead(db, 0, &acl));
        WORD count = 0;
        EXPECT_EQ(NOERROR, PcAclEntryCount(acl, &count));
        for (WORD i = 0; i < count; ++i) {
            char name[ACL_NAME_MAX + 1];
            Entry e{};
            ACL_PRIVILEGES roles{};
            EXPECT_EQ(NOERROR, PcAclEntryGet(acl, i, name, sizeof name, &e.level, &roles, &e.flags));
            e.name = name;
            e.firstRole = roles.BitMask[0];
            entries.push_back(e);
        }
        PcMemFree(acl);
        return entries;
    }
};

bool operator==(const Entry& a, const Entry& b)
{
    return a.name == b.name && a.level == b.level && a.flags == b.flags && a.firstRole == b.firstRole;
}

std::ostream& operator<<(std::ostream& out, const Entry& e)
{
    return out << e.name << "/" << e.level << "/" << e.flags << "/" << (int)e.firstRole;
}

TEST_F(AclTest, EntriesAndRefusals)
{
    MEMHANDLE acl = NULLHANDLE;
    EXPECT_EQ(ERR_ACL_ARGUMENT, PcAclCreate(0, 0, 0, 4, &acl));
    ASSERT_EQ(NOERROR, PcAclCreate(0, 0, 0, ACL_FORMAT, &acl));
    ACL_PRIVILEGES roles{};
    roles.BitMask[0] = 0x05;
    roles.BitMask[9] = 0x80;
    ASSERT_EQ(NOERROR, PcAclEntryAdd(acl, "-Default-", ACL_LEVEL_READER, nullptr, 0));
    ASSERT_EQ(NOERROR, PcAclEntryAdd(acl, "CN=User One/O=Example", ACL_LEVEL_EDITOR, &roles, 0x12));
    EXPECT_EQ(ERR_ACL_EXISTS, PcAclEntryAdd(acl, "-DEFAULT-", ACL_LEVEL_MANAGER, nullptr, 0));
    EXPECT_EQ(ERR_ACL_ARGUMENT, PcAclEntryAdd(acl, "Too high", 7, nullptr, 0));
    EXPECT_EQ(ERR_ACL_ARGUMENT, PcAclEntryAdd(acl, "", 1, nullptr, 0));
    EXPECT_EQ(ERR_ACL_ARGUMENT, PcAclEntryAdd(acl, std::string(256, 'x').c_str(), 1, nullptr, 0));
    WORD count = 0;
    ASSERT_EQ(NOERROR, PcAclEntryCount(acl, &count));
    EXPECT_EQ(2, count);
    char name[64];
    WORD level = 0, flags = 0;
    ACL_PRIVILEGES got{};
    ASSERT_EQ(NOERROR, PcAclEntryGet(acl, 1, name, sizeof name, &level, &got, &flags));
    EXPECT_STREQ("CN=User One/O=Example", name);
    EXPECT_EQ(ACL_LEVEL_EDITOR, level);
    EXPECT_EQ(0x12, flags);
    EXPECT_EQ(0, std::memcmp(&roles, &got, sizeof roles));
    EXPECT_EQ(ERR_ACL_ARGUMENT, PcAclEntryGet(acl, 1, name, 5, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERR_ACL_NOT_FOUND, PcAclEntryGet(acl, 2, name, sizeof name, nullptr, nullptr, nullptr));
    EXPECT_EQ(NOERROR, PcMemFree(acl));
}

TEST_F(AclTest, DamagedBlockIsRefused)
{
    MEMHANDLE acl = NULLHANDLE;
    ASSERT_EQ(NOERROR, PcAclCreate(0, 0, 0, ACL_FORMAT, &acl));
    ASSERT_EQ(NOERROR, PcAclEntryAdd(acl, "Name", 1, nullptr, 0));
    BYTE* p = (BYTE*)PcMemLock(acl);
    p[2] = 200;  // the entry's name length now reaches past the block
    PcMemUnlock(acl);
    WORD count = 0;
    EXPECT_EQ(ERR_ACL_CORRUPT, PcAclEntryCount(acl, &count));
    DBHANDLE db = Create("damaged.vdx");
    EXPECT_EQ(ERR_ACL_CORRUPT, PcAclStore(db, acl, 0, ACL_STORE_REPLACE));
    PcDbClose(db);
    PcMemFree(acl);
}

TEST_F(AclTest, StoredAndReadBack)
{
    DBHANDLE db = Create("acl.vdx");
    MEMHANDLE read = NULLHANDLE;
    ASSERT_EQ(NOERROR, PcAclRead(db, 0, &read));
    WORD count = 9;
    ASSERT_EQ(NOERROR, PcAclEntryCount(read, &count));
    EXPECT_EQ(0, count);
    PcMemFree(read);

    for (int round = 0; round < 2; ++round) {
        MEMHANDLE acl = NULLHANDLE;
        ASSERT_EQ(NOERROR, PcAclCreate(0, 0, 0, ACL_FORMAT, &acl));
        ASSERT_EQ(NOERROR, PcAclEntryAdd(acl, round ? "Second" : "First", 6, nullptr, 0x42));
        if (!round) {
            ASSERT_EQ(NOERROR, PcAclEntryAdd(acl, "Other", 0, nullptr, 0x42));
        }
        ASSERT_EQ(NOERROR, PcAclStore(db, acl, 0, ACL_STORE_REPLACE));
        PcMemFree(acl);
    }
    PcDbClose(db);
    db = Open("acl.vdx");
    ASSERT_EQ(NOERROR, PcAclRead(db, 0, &read));
    ASSERT_EQ(NOERROR, PcAclEntryCount(read, &count));
    ASSERT_EQ(1, count);  // a store replaces the whole list
    char name[32];
    WORD level = 0, flags = 0;
    ASSERT_EQ(NOERROR, PcAclEntryGet(read, 0, name, sizeof name, &level, nullptr, &flags));
    EXPECT_STREQ("Second", name);
    EXPECT_EQ(6, level);
    EXPECT_EQ(0x42, flags);
    PcMemFree(read);
    EXPECT_EQ(ERR_DB_BAD_HANDLE, PcAclRead(0xFFF0, 0, &read));
    PcDbClose(db);
}

TEST_F(AclTest, CopyTakesTheSourceListUnlessAskedNotTo)
{
    DBHANDLE db = Create("source.vdx");
    MEMHANDLE acl = NULLHANDLE;
    ASSERT_EQ(NOERROR, PcAclCreate(0, 0, 0, ACL_FORMAT, &acl));
    ACL_PRIVILEGES roles{};
    roles.BitMask[0] = 0x03;
    ASSERT_EQ(NOERROR, PcAclEntryAdd(acl, "CN=User One/O=Example", ACL_LEVEL_EDITOR, &roles, 0x12));
    ASSERT_EQ(NOERROR, PcAclEntryAdd(acl, "-Default-", ACL_LEVEL_READER, nullptr, 0));
    ASSERT_EQ(NOERROR, PcAclStore(db, acl, 0, ACL_STORE_REPLACE));
    PcMemFree(acl);
    const std::vector<Entry> source = Stored(db);
    ASSERT_EQ(2u, source.size());
    PcDbClose(db);

    const std::vector<Entry> fresh = {{"-Default-", ACL_LEVEL_MANAGER, 0, 0},
                                      {ACL_NAME_LOCAL_SERVERS, ACL_LEVEL_MANAGER, ACL_FLAGS_SERVER, 0},
                                      {ACL_NAME_OTHER_SERVERS, ACL_LEVEL_NOACCESS, ACL_FLAGS_SERVER, 0}};
    struct {
        const char* path;
        DWORD options;
        const std::vector<Entry>& expected;
    } cases[] = {
        {"copy.vdx", 0, source},
        {"replica.vdx", DBCOPY_REPLICA, source},
        {"bare.vdx", DBCOPY_NO_ACL, fresh},
        {"barereplica.vdx", DBCOPY_NO_ACL | DBCOPY_REPLICA, fresh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        DBHANDLE copy = NULLHANDLE;
        ASSERT_EQ(NOERROR, PcDbCreateCopy("source.vdx", c.path, NOTE_CLASS_ALL, 0, c.options, &copy));
        EXPECT_EQ(c.expected, Stored(copy));
        PcDbClose(copy);
        /* What the copy holds is in its file. */
        copy = Open(c.path);
        EXPECT_EQ(c.expected, Stored(copy));
        PcDbClose(copy);
    }
    db = Open("source.vdx");
    EXPECT_EQ(source, Stored(db));  // the source keeps its own
    PcDbClose(db);
}

}  // namespace
