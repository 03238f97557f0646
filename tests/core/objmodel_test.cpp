/*
 * Checks how handles share reference-counted bodies and pass calls on to them. A handle adds a
 * reference when it takes a body and drops it when it is reassigned, cleared or destroyed; the
 * last drop destroys the body. Handles without a body, or with a reason not to use it, must answer
 * with a status or an exception and not run the call. The throw-all-errors switch decides whether
 * an error status is returned or thrown, while warnings are returned either way.
 */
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
        // Gives up b's reference and leaves b null. The body stays alive through a, and a second
        // call on the now null handle also returns 0.
        EXPECT_EQ(b.DeleteBody(), 0);
        EXPECT_TRUE(b.IsNull());
        EXPECT_EQ(b.DeleteBody(), 0);
        EXPECT_EQ(destroyed, 0);
    }
    // a held the last reference and dropped it at the end of the block.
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
    // NoBody returns the error as a status by default and throws the same code once
    // throw-all-errors is on.
    EXPECT_EQ(CountingHandle::NoBody(), QDERR_NO_BODY);
    {
        qdtest::ThrowAllErrors on;
        EXPECT_EQ(Thrown([] { return CountingHandle::NoBody(); }), QDERR_NO_BODY);
    }
}

/* The shapes every handle's forwarders are written in: the call runs only when the handle can
 * reach its body, and is handed that body (or nothing); otherwise the handle's reason is thrown by
 * the value form and reported by the status form, which throws only an error and only with
 * throw-all-errors on. */
TEST(HandleTest, ForwardingCallsTheBodyOrGivesTheHandlesReason)
{
    // A derived body with a field of its own, so that the As forms can show that they hand the
    // call the derived type.
    struct MarkedBody : CountingBody {
        int mark = 7;
    };
    CountingHandle none;
    CountingHandle some(new MarkedBody);
    int calls = 0;
    auto status = [&](CountingBody* b) {
        ++calls;
        // Comparing with some.get() makes the result depend on the handle passing its own body: a
        // wrong pointer would give an error here, or -1 in the value form.
        return b == some.get() ? (QDRESULT)0 : QDERR_INVALID_PARAMETER;
    };
    auto value = [&](CountingBody* b) {
        ++calls;
        return b == some.get() ? 42 : -1;
    };
    auto marked = [&](MarkedBody* b) {
        ++calls;
        return (QDRESULT)b->mark;
    };

    EXPECT_EQ(some.ForwardResult(status), 0u);
    EXPECT_EQ(some.ForwardValue(value), 42);
    // Two calls have been counted so far, so the increment returns 3, which also shows that the
    // result is passed through unchanged.
    EXPECT_EQ(some.ForwardResult([&] { return (QDRESULT)++calls; }), 3u) << "a call that takes no body";
    EXPECT_EQ(some.ForwardResultAs<MarkedBody>(marked), 7u);
    EXPECT_EQ(some.ForwardValueAs<MarkedBody>(marked), 7u);
    // Three calls through status, value and the lambda without a body, and two through marked. The
    // total must stay at 5 through all the refused cases below.
    EXPECT_EQ(calls, 5);

    struct Case {
        const char* what;
        const CountingHandle* handle;
        QDRESULT why;
        QDRESULT expected;
    };
    // A why of 0 selects the plain forwarders, where the handle finds its own reason. Any other
    // value goes to the Unless forms and wins both over a missing body and over a usable one.
    const Case cases[] = {
        {"no body", &none, 0, QDERR_NO_BODY},
        {"no body, whatever the handle says", &none, QDERR_WRONG_SITUATION, QDERR_WRONG_SITUATION},
        {"a body the handle may not use", &some, QDERR_WRONG_SITUATION, QDERR_WRONG_SITUATION},
    };
    for (const Case& c : cases) {
        const CountingHandle& h = *c.handle;
        auto result = [&] { return c.why ? h.ForwardResultUnless(c.why, status) : h.ForwardResult(status); };
        auto read = [&] { return c.why ? h.ForwardValueUnless(c.why, value) : h.ForwardValue(value); };
        EXPECT_EQ(result(), c.expected) << c.what;
        EXPECT_EQ(Thrown([&] { read(); }), c.expected) << c.what;
        // The As forms take no reason, so they are tried only for the handle that has no body.
        if (!c.why) {
            EXPECT_EQ(h.ForwardResultAs<MarkedBody>(marked), c.expected) << c.what;
            EXPECT_EQ(Thrown([&] { h.ForwardValueAs<MarkedBody>(marked); }), c.expected) << c.what;
        }
        {
            qdtest::ThrowAllErrors on;
            EXPECT_EQ(Thrown([&] { result(); }), c.expected) << c.what;
        }
    }
    EXPECT_EQ(calls, 5) << "no call without a reachable body";

    // A warning as the reason is returned, never thrown.
    qdtest::ThrowAllErrors on;
    // The handle has a body, yet the warning alone is enough to keep the call from running.
    EXPECT_EQ(some.ForwardResultUnless(QDWARN_NOT_OPEN, status), QDWARN_NOT_OPEN);
    EXPECT_EQ(calls, 5);
}

TEST(HandleTest, ReleasingAnUnreferencedBodyAsserts)
{
    // No handle ever took this body, so its count is 0 and there is no reference to release. The
    // assertion is thrown before the body is destroyed, which leaves it to be deleted by hand.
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
    // An object with nothing to close reports success.
    EXPECT_EQ(plain.Close(), 0u);
    qdtest::PlainObject copy(plain);
    EXPECT_EQ(copy.GetElement(), nullptr);
}
