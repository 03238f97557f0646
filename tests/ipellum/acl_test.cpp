/*
 * Access control lists: entries in order with their levels, privileges and flags, refused entries,
 * and a list stored in a database file and read back after reopening.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "storage_fixture.h"

namespace {

class AclTest : public qdtest::StorageTest {};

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

}  // namespace
