/*
 * Storage elements: allocation, byte ranges written and read back, information, freeing, and
 * elements whose object is gone or whose database is closed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "dbfixture.h"

namespace {

using qdtest::DatabaseTest;
using qdtest::Thrown;

TEST_F(DatabaseTest, StorageElementRoundTrip)
{
    QDDatabase db = MakeOpen("objects.vdx");
    QDDatabaseBody* body = db.GetDatabaseBody();
    QDStorageElement element;
    ASSERT_EQ(0u, body->CreateStorageElement(64, 0x10001, 0x20003, &element));
    EXPECT_EQ(64u, element.GetElementSize());
    EXPECT_EQ(1u, element.GetElementClass());      /* the low 16 bits of the class */
    EXPECT_EQ(3u, element.GetElementPrivileges());
    EXPECT_EQ(body, element.GetDatabaseBodyPtr());

    char out[16] = "stored bytes!!!";
    ASSERT_EQ(0u, element.WriteData(10, sizeof out, out));
    char in[16] = {0};
    ASSERT_EQ(0u, element.ReadData(10, sizeof in, in));
    EXPECT_EQ(0, std::memcmp(out, in, sizeof in));
    MEMHANDLE block = 0;
    ASSERT_EQ(0u, element.ReadData(10, sizeof in, &block));
    EXPECT_EQ(0, std::memcmp(out, PcMemLock(block), sizeof out));
    PcMemUnlock(block);
    PcMemFree(block);
    /* A range beyond the object is the platform's failure; the caller's handle stays 0. */
    block = 7;
    EXPECT_NE(0u, element.ReadData(60, 10, &block));
    EXPECT_EQ(0, block);

    /* The same object through its id, in a new handle. */
    QDStorageElement byId = body->GetStorageElement(element.GetStorageID());
    ASSERT_EQ(0u, byId.ReadData(10, sizeof in, in));
    EXPECT_EQ(0, std::memcmp(out, in, sizeof in));

    /* Freed: the element holds no object any more. */
    ASSERT_EQ(0u, body->DeleteStorageElement(element));
    EXPECT_EQ(QDERR_MUST_BE_OPEN, element.ReadData(0, 1, in));
    EXPECT_EQ(QDERR_MUST_BE_OPEN, element.WriteData(0, 1, out));
    EXPECT_EQ(QDERR_MUST_BE_OPEN, element.Free());
    EXPECT_EQ(QDERR_MUST_BE_OPEN, Thrown([&] { element.GetElementSize(); }));
    /* Another handle over the freed id finds the platform's answer. */
    EXPECT_NE(0u, byId.ReadData(0, 1, in));
}

TEST_F(DatabaseTest, StorageElementWithoutObject)
{
    QDDatabase db = MakeOpen("objects2.vdx");
    QDStorageElement element;
    char buf[4];
    EXPECT_EQ(QDERR_NO_BODY, element.ReadData(0, 1, buf));
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { element.GetElementSize(); }));
    /* A refused allocation (closed database) leaves a body that holds no object. */
    QDDatabase closed = Bind("objects2.vdx");
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { return element.Allocate(closed.GetDatabaseBody(), 8, 1, 0); }));
    ASSERT_FALSE(element.IsNull());
    EXPECT_EQ(QDERR_MUST_BE_OPEN, element.ReadData(0, 1, buf));
    /* A null result still allocates. */
    EXPECT_EQ(0u, db.GetDatabaseBody()->CreateStorageElement(8, 1, 0, nullptr));
}

TEST_F(DatabaseTest, StorageElementOfClosedDatabase)
{
    QDDatabase db = MakeOpen("objects3.vdx");
    QDStorageElement element;
    ASSERT_EQ(0u, db.GetDatabaseBody()->CreateStorageElement(8, 1, 0, &element));
    db.Close();
    char buf[4] = {0};
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { return element.ReadData(0, 1, buf); }));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { return element.WriteData(0, 1, buf); }));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN,
              Thrown([&] { return db.GetDatabaseBody()->CreateStorageElement(8, 1, 0, nullptr); }));
    /* Getting an element over an id needs no open database. */
    EXPECT_FALSE(db.GetDatabaseBody()->GetStorageElement(element.GetStorageID()).IsNull());
}

}  // namespace
