/*
 * Allocates two objects in a database, writes at the very end of the larger one, then closes and
 * reopens the file. The ids from before the close are used for the range, size, class and free
 * checks that follow, so those depend on what was stored.
 */
#include <cstring>
#include <string>

#include "storage_fixture.h"

using qdtest::StorageTest;

class ObjectTest : public StorageTest {};

TEST_F(ObjectTest, ObjectsAreReadAndWrittenByRangeAndSurviveReopening)
{
    DBHANDLE db = Create("objects.vdx");
    DWORD id = 0, other = 0;
    ASSERT_EQ(PcDbObjectAlloc(db, 100000, 0x0000, 0x0002, &id), NOERROR);
    ASSERT_EQ(PcDbObjectAlloc(db, 10, 0x0005, 0, &other), NOERROR);
    EXPECT_NE(id, other);
    MEMHANDLE block;
    ASSERT_EQ(PcMemAlloc(0, 5, &block), NOERROR);
    std::memcpy(PcMemLock(block), "hello", 5);
    PcMemUnlock(block);
    // Bytes 99995 to 99999 are the object's last five; starting one later would end at 100001,
    // past its size of 100000.
    ASSERT_EQ(PcDbObjectWrite(db, id, block, 99995, 5), NOERROR);
    EXPECT_EQ(PcDbObjectWrite(db, id, block, 99996, 5), ERR_OBJECT_RANGE);
    EXPECT_EQ(PcMemSize(block), 5u) << "the block stays the caller's";
    PcMemFree(block);
    PcDbClose(db);

    db = Open("objects.vdx");
    MEMHANDLE read = NULLHANDLE;
    // Starts two bytes before the written text; those were never written and must read as zero.
    ASSERT_EQ(PcDbObjectRead(db, id, 99993, 7, &read), NOERROR);
    EXPECT_EQ(PcMemSize(read), 7u);
    EXPECT_EQ(std::string((const char*)PcMemLock(read), 7), std::string("\0\0hello", 7));
    PcMemUnlock(read);
    PcMemFree(read);
    EXPECT_EQ(PcDbObjectRead(db, id, 99999, 2, &read), ERR_OBJECT_RANGE) << "never a short block";
    // The variable still held the freed block's handle, so the failed read must have cleared it.
    EXPECT_EQ(read, NULLHANDLE);
    // The range lies inside the object, so only the length is refused.
    EXPECT_EQ(PcDbObjectRead(db, id, 0, 70000, &read), ERR_OBJECT_TOO_LARGE);

    DWORD size = 0;
    WORD objclass = 0, privileges = 0;
    EXPECT_EQ(PcDbObjectSize(db, id, 0xFFFF, &size, &objclass, &privileges), NOERROR);
    EXPECT_EQ(size, 100000u);
    EXPECT_EQ(privileges, 0x0002);
    // 0x8005 without its top two bits is 0x0005, the class given at allocation.
    EXPECT_EQ(PcDbObjectSize(db, other, 0x8005, nullptr, nullptr, nullptr), NOERROR) << "classes compare on 14 bits";
    EXPECT_EQ(PcDbObjectSize(db, other, 0x0004, nullptr, nullptr, nullptr), ERR_OBJECT_NOT_FOUND);
    EXPECT_EQ(PcDbObjectFree(db, other), NOERROR);
    EXPECT_EQ(PcDbObjectFree(db, other), ERR_OBJECT_NOT_FOUND);
    EXPECT_EQ(PcDbObjectRead(db, other, 0, 1, &read), ERR_OBJECT_NOT_FOUND);
    EXPECT_EQ(PcDbObjectSize(db, other, 0xFFFF, &size, nullptr, nullptr), ERR_OBJECT_NOT_FOUND);
    PcDbClose(db);
}
