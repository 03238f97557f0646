#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "childcase.h"
#include "framework.h"

using qdtest::CountingBody;
using qdtest::CountingHandle;
using qdtest::PlainObject;
using qdtest::ThrowingBody;

TEST(LibraryTest, CountsInitialisations)
{
    EXPECT_EQ(QDTerminateAPI(), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(QDInitializeAPI(201), 0u);
    EXPECT_EQ(QDInitializeAPI(5), 0u);  // later starts do not look at the version
    EXPECT_TRUE(QDIsPellumInitialized());
    EXPECT_EQ(QDTerminateAPI(), 0u);
    EXPECT_TRUE(QDIsPellumInitialized());
    EXPECT_EQ(QDTerminateAPI(), 0u);
    EXPECT_FALSE(QDIsPellumInitialized());
    EXPECT_EQ(QDTerminateAPI(), QDERR_NOT_INITIALIZED);
}

TEST(LibraryTest, RefusesAnotherVersion)
{
    EXPECT_EQ(QDInitializeAPI(200), QDERR_INCOMPATIBLE_VERSION);
    EXPECT_FALSE(QDIsPellumInitialized());
    EXPECT_EQ(QDTerminateAPI(), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(QDInitializeAPI(201), 0u);
    EXPECT_EQ(QDTerminateAPI(), 0u);
}

TEST(LibraryTest, LastTerminationClosesWhatWasLeft)
{
    ASSERT_EQ(QDInitializeAPI(201), 0u);
    int destroyedPlain = 0, destroyedFree = 0, closes = 0, destroyedHeld = 0;
    new PlainObject(&destroyedPlain);  // leaked on purpose
    new CountingBody(nullptr, &destroyedFree);
    CountingHandle held(new CountingBody(&closes, &destroyedHeld));
    EXPECT_EQ(QDTerminateAPI(), QDWARN_UNDELETED_OBJECTS);
    EXPECT_EQ(destroyedPlain, 1);
    EXPECT_EQ(destroyedFree, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(destroyedHeld, 0);
    EXPECT_EQ(held.get()->RefCount, 1u);
    held = nullptr;
    EXPECT_EQ(destroyedHeld, 1);
    ASSERT_EQ(QDInitializeAPI(201), 0u);
    EXPECT_EQ(QDTerminateAPI(), 0u);  // nothing left this time
}

/* A close that throws during the last walk neither stops the walk nor keeps the walk's own reference:
 * the body leaves the list like any held body, everything older is still handled, and the library
 * ends and starts again. */
TEST(LibraryTest, LastTerminationGoesOnPastACloseThatThrows)
{
    ASSERT_EQ(QDInitializeAPI(201), 0u);
    int olderCloses = 0, olderDestroyed = 0, plainDestroyed = 0, throwerCloses = 0, throwerDestroyed = 0;
    CountingHandle older(new CountingBody(&olderCloses, &olderDestroyed));
    new PlainObject(&plainDestroyed);
    CountingHandle thrower(new ThrowingBody(QDERR_NO_MEMORY, &throwerCloses, &throwerDestroyed));  // newest: met first
    EXPECT_EQ(QDTerminateAPI(), QDWARN_UNDELETED_OBJECTS);
    EXPECT_EQ(throwerCloses, 1);
    EXPECT_EQ(thrower.get()->RefCount, 1u) << "the walk gave back the reference it took";
    EXPECT_EQ(olderCloses, 1);
    EXPECT_EQ(plainDestroyed, 1);
    EXPECT_EQ(QDGlobalData.Head, nullptr);
    EXPECT_EQ(QDGlobalData.DeleteAll, 0);
    EXPECT_FALSE(QDIsPellumInitialized());
    thrower = nullptr;
    older = nullptr;
    EXPECT_EQ(throwerDestroyed, 1);
    EXPECT_EQ(olderDestroyed, 1);
    ASSERT_EQ(QDInitializeAPI(201), 0u);
    new PlainObject;  // the allocator works again
    EXPECT_EQ(QDTerminateAPI(), QDWARN_UNDELETED_OBJECTS);
}

TEST(LibraryTest, DeleteAllCountsOnlyWhatItFound)
{
    new PlainObject;
    new PlainObject;
    EXPECT_EQ(QDDeleteAllObjects(), 2u);
    EXPECT_EQ(QDDeleteAllObjects(), 0u);
    PlainObject* older = new PlainObject;
    struct Owner : PlainObject {
        explicit Owner(PlainObject* o) : owned(o) {}
        ~Owner() override { delete owned; }
        PlainObject* owned;
    };
    new Owner(older);  // newest: destroying it takes the older object with it
    EXPECT_EQ(QDDeleteAllObjects(), 1u);
    EXPECT_EQ(QDGlobalData.Head, nullptr);
}

TEST(LibraryTest, RecordHeaders)
{
    struct Case {
        uint8_t bytes[6];
        WORD signature;
        DWORD length;
    } cases[] = {
        {{0x85, 0x2A}, 0x85, 0x2A},                      // byte form
        {{0x85, 0xFF, 0x00, 0x00}, 0xFF85, 4},           // word form, length 0 is the header size
        {{0x85, 0xFF, 0x10, 0x01}, 0xFF85, 0x110},       // word form
        {{0x42, 0x00, 0, 0, 0, 0}, 0x42, 6},             // long form, length 0
        {{0x42, 0x00, 0x01, 0x02, 0x03, 0x04}, 0x42, 0x04030201},
    };
    for (const Case& c : cases) {
        DWORD length = 99;
        EXPECT_EQ(QDGetCDSignatureAndLength(c.bytes, &length), c.signature);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(QDGetCDSignatureAndLength(c.bytes, nullptr), c.signature);
    }
    DWORD length = 7;
    EXPECT_EQ(QDGetCDSignatureAndLength(nullptr, &length), 0);
    EXPECT_EQ(length, 0u);
}

TEST(LibraryTest, Version)
{
    EXPECT_EQ(QDGetAPILibraryVersion(), 201u);
    EXPECT_STREQ(QDGetAPILibraryVersionText(0), "Orvane OBJKIT Release 2.01a for Tavrin and Pellum 4.5");
}

/* The child side of UncaughtThrowsNameWhatEndedTheProgram: does nothing unless the parent asked for
 * one way of ending. */
TEST(LibraryTermination, Child)
{
    const char* how = std::getenv("QDTEST_TERMINATION");
    if (!how)
        GTEST_SKIP() << "runs only as the child of UncaughtThrowsNameWhatEndedTheProgram";
    ASSERT_EQ(QDInitializeAPI(QDAPI_LIBRARY_VERSION), 0u);
    static std::string kind;
    kind = how;
    // The test runner catches what a case throws, so the throw leaves through a noexcept frame,
    // which no handler passes, as in a program that forgot to catch it.
    void (*volatile thrower)() = [] {
        if (kind == "status")
            QDThrow(QDERR_NO_BODY);
        if (kind == "exception")
            throw std::runtime_error("a failure of the program's own");
        std::terminate();
    };
    auto end = [thrower]() noexcept { thrower(); };
    end();
}

TEST(LibraryTermination, UncaughtThrowsNameWhatEndedTheProgram)
{
    char text[512] = "";
    QDGetErrorMessageText(QDERR_NO_BODY, text, sizeof text);
    ASSERT_STRNE(text, "");
    struct Case {
        const char* how;
        std::string expected;
    } cases[] = {
        {"status", std::string("qdapi: uncaught status 0xC000001E: ") + text + "\n"},
        {"exception", "qdapi: uncaught exception: a failure of the program's own (status 0xC0000009: "
                      "terminate() function called)\n"},
        {"none", "qdapi: status 0xC0000009: terminate() function called\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        qdtest::ChildOutcome outcome =
            qdtest::RunChildCaseCaught("LibraryTermination.Child", {std::string("QDTEST_TERMINATION=") + c.how});
        // The exit code stays the terminate status's low byte, as before.
        EXPECT_EQ(outcome.exitCode, 9);
        EXPECT_NE(outcome.stderrText.find(c.expected), std::string::npos) << outcome.stderrText;
    }
}
