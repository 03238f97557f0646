/*
 * Checks how the library sorts, words and throws its statuses, and how it names its classes. Most
 * text checks go through one helper, which hands the library a prepared buffer and returns the
 * part it reports as filled. Some state outlives a single test: the library must be stopped when
 * the test of uninitialised texts runs, and the text of a failed assertion stays for the rest of
 * the process. The tests that start the library or change the throw setting therefore put both
 * back before they end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework.h"
#include "pellum.h"
#include "qdcommon.h"

using qdtest::Thrown;

namespace {

// The buffer is filled with 0x7f beforehand, so a zero at the reported length must have been
// written by the call. The result is cut at that length and not at the first zero, so a wrong
// count shows up as a wrong text.
std::string TextOf(QDRESULT status, DWORD size = 512)
{
    std::string buffer(size, '\x7f');
    unsigned n = QDGetErrorMessageText(status, buffer.data(), size);
    EXPECT_EQ(buffer[n], '\0');
    return buffer.substr(0, n);
}

}  // namespace

TEST(ErrorTest, TellsErrorsFromWarnings)
{
    // The rows fit two kinds of error: a top hex digit of C, whatever follows (0xCFFF0000), and a
    // nonzero value whose upper 16 bits are clear (1 and 0xFFFF, but not 0x10000). The low bits do
    // not decide: 0xC0000119 is an error and 0xD0000119 is not.
    struct Case {
        QDRESULT status;
        bool error;
    } cases[] = {
        {0, false},          {0xC0000001u, true}, {0xC0000119u, true}, {0xD00000FDu, false},
        {0xD0000119u, false}, {1, true},          {0xFFFFu, true},     {0x10000u, false},
        {0xCFFF0000u, true},  {0x80000001u, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QDIsError(c.status), c.error) << std::hex << c.status;
}

TEST(ErrorTest, EveryRowHasItsText)
{
    // The low 16 bits pick the row, so 0x12340005 reads row 5. The last three cases sit just
    // outside the table: row 0, and 0x11A, which is 282 where the last row is 0x119, or 281.
    struct Case {
        QDRESULT status;
        const char* text;
    } cases[] = {
        {QDERR_NO_MESSAGE, "(no error message available)"},
        {QDERR_NULL_POINTER, "Null pointer or invalid object passed to function"},
        {QDERR_NO_BODY, "Object has not been initialized"},
        {0xC00000FCu, "Specified 'By Form Used' search is invalid"},
        {QDWARN_NOT_FOUND, "No match found"},
        {QDWARN_UNDELETED_OBJECTS, "Undeleted objects found; possible memory leak"},
        {0xD0000119u, "QDStylizedText object exceeds 20 KB, which might prevent Pellum from opening the document"},
        // The high bits do not choose the row.
        {0x12340005u, "Function or type no longer supported"},
        {0xC0000000u, "(no error message available)"},
        {0xD0000000u, "(no error message available)"},
        {0xC000011Au, "(no error message available)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextOf(c.status), c.text) << std::hex << c.status;
    // The assertion row's text is the last failed assertion's once one has failed in this process
    // (another test may have made one fail first); either way it starts alike.
    EXPECT_EQ(TextOf(QDERR_ASSERTION_FAILED).rfind("Assertion failed", 0), 0u);
    // Rows up to 252 are built as errors and later ones as warnings: 252 becomes 0xC00000FC and
    // 253 becomes 0xD00000FD.
    for (QDRESULT row = 1; row <= 281; ++row) {
        QDRESULT code = (row <= 252 ? 0xC0000000u : 0xD0000000u) + row;
        EXPECT_FALSE(TextOf(code).empty()) << std::hex << code;
        // The text of this one row is the same as the fallback for unknown statuses, so it cannot
        // be told from a missing row.
        if (code != QDERR_NO_MESSAGE) {
            EXPECT_NE(TextOf(code), "(no error message available)") << std::hex << code;
        }
    }
}

TEST(ErrorTest, BufferEdges)
{
    // A single byte has room for the terminator alone, so the count is 0 and the old 'x' must be
    // gone.
    char one[1] = {'x'};
    EXPECT_EQ(QDGetErrorMessageText(QDERR_NULL_POINTER, one, 1), 0u);
    EXPECT_EQ(one[0], '\0');
    char small[8];
    // Eight bytes take seven characters and the terminator, and the returned count leaves the
    // terminator out.
    EXPECT_EQ(QDGetErrorMessageText(QDERR_NULL_POINTER, small, sizeof small), 7u);
    EXPECT_STREQ(small, "Null po");
    // Status 0 has an empty text, which must still overwrite what the buffer held before.
    char buffer[16] = "previous";
    EXPECT_EQ(QDGetErrorMessageText(0, buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], '\0');
}

TEST(ErrorTest, BadArgumentsAlwaysThrow)
{
    char buffer[4];
    EXPECT_EQ(Thrown([&] { QDGetErrorMessageText(1, nullptr, 10); }), QDERR_NULL_POINTER);
    EXPECT_EQ(Thrown([&] { QDGetErrorMessageText(1, buffer, 0); }), QDERR_OUT_OF_RANGE);
    // The size is refused before anything is written: the real array has 4 bytes, not 65536.
    EXPECT_EQ(Thrown([&] { QDGetErrorMessageText(1, buffer, 0x10000); }), QDERR_OUT_OF_RANGE);
}

TEST(ErrorTest, PlatformStatusesBeforeInitialisation)
{
    // Platform texts are not available yet, so 546 falls back while 421 has a text even now. Bit
    // 0x4000 is ignored in the lookup.
    ASSERT_FALSE(QDIsPellumInitialized());
    EXPECT_EQ(TextOf(421), "The PELLUM.INI file cannot be found on the search path (PATH)");
    EXPECT_EQ(TextOf(0x4000 | 421), "The PELLUM.INI file cannot be found on the search path (PATH)");
    EXPECT_EQ(TextOf(546), "(no error message available)");
}

TEST(ErrorTest, PlatformStatusesGiveThePlatformsText)
{
    ASSERT_EQ(QDInitializeAPI(201), 0u);
    EXPECT_EQ(TextOf(546), "Item not found");
    // Both top bits of the 16-bit status are dropped, so 0xC222 reads as 0x222, which is 546.
    EXPECT_EQ(TextOf(0xC000 | 546), "Item not found");
    EXPECT_EQ(TextOf(421), "The PELLUM.INI file cannot be found on the search path (PATH)");
    // A number the platform has no text for.
    EXPECT_EQ(TextOf(0x3FFE), "(no error message available)");
    // Engine statuses of neighbouring areas, widened as the library reports them, read apart.
    const struct {
        STATUS number;
        const char* text;
    } cases[] = {
        {ERR_ID_BAD_PASSWORD, "Wrong password for the ID file"},
        {ERR_ATTACH_NAME, "The attachment name is empty or too long"},
        {ERR_ACL_EXISTS, "The access control list already has an entry of that name"},
        {ERR_FT_STOPWORD_FILE, "The stop-word file cannot be read"},
        {ERR_NOTE_CONFLICT, "The note has been changed by someone else since it was opened"},
        {ERR_COMPACT_IN_USE, "The database is in use and cannot be compacted"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextOf(QDPlatformStatus(c.number)), c.text) << std::hex << c.number;
    EXPECT_EQ(QDTerminateAPI(), 0u);
}

TEST(ErrorTest, AssertionTextReplacesTheRow)
{
    // Before any assertion has failed, the row's own text. Another test of this program may have
    // made one fail already, so that is asked of a fresh run of the program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test binary anew, where a plain fork would inherit an
    // assertion text already stored. The child reports the comparison through its exit code.
    EXPECT_EXIT(std::exit(TextOf(QDERR_ASSERTION_FAILED) == "Assertion failed" ? 0 : 1), testing::ExitedWithCode(0), "");
    EXPECT_NO_THROW(QDAssert(1, "fine", "unit", 1));
    EXPECT_EQ(Thrown([] { QDAssert(0, "p != 0", "qdunit", 42); }), QDERR_ASSERTION_FAILED);
    EXPECT_EQ(TextOf(QDERR_ASSERTION_FAILED), "Assertion failed in file qdunit at line 42.\n\nExpression: p != 0\n\n");
    EXPECT_EQ(TextOf(QDERR_ASSERTION_FAILED, 10), "Assertion");
    // A text far longer than the buffer stays terminated within it.
    std::string huge(2000, 'x');
    EXPECT_EQ(Thrown([&] { QDAssert(0, huge.c_str(), huge.c_str(), 1); }), QDERR_ASSERTION_FAILED);
    // The large buffer shows that the text was cut when it was stored. With the default 512 bytes
    // the reader's own buffer would also give 511 characters and hide this.
    std::string text = TextOf(QDERR_ASSERTION_FAILED, 4096);
    EXPECT_EQ(text.size(), 511u);
}

TEST(ErrorTest, ThrowAllErrorsThrowsErrorsOnly)
{
    EXPECT_EQ(QDGetThrowAllErrors(), 0);
    EXPECT_EQ(QDReport(QDERR_NOT_IN_LIST), QDERR_NOT_IN_LIST);
    QDSetThrowAllErrors(1);
    EXPECT_EQ(QDReport(QDWARN_NOT_FOUND), QDWARN_NOT_FOUND);
    EXPECT_EQ(QDReport(0), 0u);
    EXPECT_EQ(Thrown([] { return QDReport(QDERR_NOT_IN_LIST); }), QDERR_NOT_IN_LIST);
    // A bare platform number such as 546 counts as an error and is thrown, while the warning and 0
    // above come back as return values.
    EXPECT_EQ(Thrown([] { return QDReport(546); }), 546u);
    {
        // The library's temporary switch acts on this thread; the program's setting stays its own.
        QDSetThrowAllErrors(0);
        QDThrowAllErrorsScope scope;
        EXPECT_EQ(QDGetThrowAllErrors(), 0);
        EXPECT_EQ(QDThrowAllErrorsInEffect(), 1);
        EXPECT_EQ(Thrown([] { return QDReport(546); }), 546u);
        {
            // Scopes nest: the inner one switches throwing off for this thread, and its end brings
            // back the outer scope's 1, not the program's 0.
            QDThrowAllErrorsScope inner(0);
            EXPECT_EQ(QDReport(546), 546u);
        }
        EXPECT_EQ(QDThrowAllErrorsInEffect(), 1);
    }
    EXPECT_EQ(QDGetThrowAllErrors(), 0);
    EXPECT_EQ(QDThrowAllErrorsInEffect(), 0);
    EXPECT_EQ(QDReport(546), 546u);
}

TEST(ErrorTest, ClassNames)
{
    EXPECT_STREQ(QDGetClassName(QDCLASSID_QDACL), "QDACL");
    EXPECT_STREQ(QDGetClassName(QDCLASSID_QDSTRING), "QDString");
    EXPECT_STREQ(QDGetClassName(QDCLASSID_QDSTRINGBODY), "QDStringBody");
    // Two identifiers, 63 and 287, share one name. 287 is also the last known one, so 0 and 288
    // lie just outside the range and give null.
    EXPECT_STREQ(QDGetClassName((QDCLASSID)63), "QDDatetimes");
    EXPECT_STREQ(QDGetClassName((QDCLASSID)287), "QDDatetimes");
    EXPECT_STREQ(QDGetClassName((QDCLASSID)286), "QDWinMetafileSegmentBody");
    EXPECT_EQ(QDGetClassName((QDCLASSID)0), nullptr);
    EXPECT_EQ(QDGetClassName((QDCLASSID)288), nullptr);
    // Only the low 16 bits count.
    EXPECT_STREQ(QDGetClassName((QDCLASSID)0x10001), "QDACL");
    // The test body reports the string body's identifier, so the inherited name lookup must follow
    // the virtual GetClassID and not the real type.
    qdtest::CountingBody body;
    EXPECT_STREQ(body.GetClassName(), "QDStringBody");
}
