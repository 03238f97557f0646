#include <gtest/gtest.h>

#include "framework.h"

using qdtest::CountingBody;
using qdtest::CountingHandle;
using qdtest::Thrown;

TEST(HandleTest, SharesAndReleasesBodies)
{
    int destroyed = 0;
    {
        CountingHandle a(new CountingBody(nullptr, &destroyed));
        EXPECT_EQ(a.get()->RefCount, 1u);
        CountingHandle b(a);
        EXPECT_EQ(a.get()->RefCount, 2u);
        b = a;  // the same body: no change
        EXPECT_EQ(a.get()->RefCount, 2u);
        a = a;
        EXPECT_EQ(a.get()->RefCount, 2u);
        EXPECT_EQ(b.DeleteBody(), 0);
        EXPECT_TRUE(b.IsNull());
        EXPECT_EQ(b.DeleteBody(), 0);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(HandleTest, AssigningTheOnlyReferenceToItselfKeepsTheBody)
{
    int destroyed = 0;
    CountingHandle a(new CountingBody(nullptr, &destroyed));
    CountingBody* body = a.get();
    a = body;  // takes the new reference before releasing the old one
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(body->RefCount, 1u);
}

TEST(HandleTest, NullHandles)
{
    CountingHandle none;
    CountingHandle copy(none);
    EXPECT_TRUE(copy.IsNull());
    EXPECT_EQ(copy.GetSession(), nullptr);
    EXPECT_STREQ(copy.GetClassName(), "QDString");
    EXPECT_EQ(Thrown([&] { none.BodyOrThrow(); }), QDERR_NO_BODY);
    EXPECT_EQ(CountingHandle::NoBody(), QDERR_NO_BODY);
    {
        qdtest::ThrowAllErrors on;
        EXPECT_EQ(Thrown([] { CountingHandle::NoBody(); }), QDERR_NO_BODY);
    }
}

TEST(HandleTest, ReleasingAnUnreferencedBodyAsserts)
{
    CountingBody* body = new CountingBody;
    EXPECT_EQ(Thrown([&] { QDBody::ReleaseReference(body); }), QDERR_ASSERTION_FAILED);
    delete body;
}

TEST(ObjectModelTest, RootOperations)
{
    CountingBody body;
    EXPECT_TRUE(body.IsBody());
    EXPECT_EQ(body.GetSession(), nullptr);
    qdtest::PlainObject plain;
    EXPECT_FALSE(plain.IsBody());
    EXPECT_EQ(plain.Close(), 0u);
    qdtest::PlainObject copy(plain);
    EXPECT_EQ(copy.GetElement(), nullptr);
}
