/*
 * string_test.cpp: QDString: construction and the 65534-byte limit, native and platform text,
 * copy on write, edits by character position, searches, word boundaries and case changes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "textfixture.h"

using qdtest::Latin1Library;
using qdtest::StartedLibrary;
using qdtest::Text;
using qdtest::Thrown;

namespace {

// The text is taken through c_str() without a count, so it ends at the first zero byte. A
// temporary argument lives until the end of the full expression, long enough for a string built in
// that same expression.
QDPLATFORMTEXT P(const std::string& bytes)
{
    return QDPlatformText(bytes.c_str());
}

/* A string of n copies of a platform character. */
QDString Repeat(const std::string& piece, size_t n)
{
    // Builds the bytes first and hands them over with their count, so n times the piece's size
    // must stay within 65534 or the constructor throws. Repeat("ŉ", 21844), for example, gives
    // 43688 bytes.
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += piece;
    return QDString(P(text), (DWORD)text.size());
}

// A plain TEST without a fixture, so nothing here starts the library. Platform text can be stored
// and read back in that state; what needs the native character set or character positions reports
// QDERR_NOT_INITIALIZED.
TEST(StringBeforeStart, EmptyAndPlatformTextNeedNoLibraryNativeTextDoes)
{
    QDString empty;
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(empty.GetBufLength(), 0u);
    EXPECT_EQ(empty.GetByteLength(), 0u);
    // Both sides are char pointers, so this compares addresses: an empty string hands out the
    // shared empty text itself, not a copy of it.
    EXPECT_EQ(empty.GetBuf(), QDEMPTYSTRING);

    QDString platform(u8"Grüße");
    EXPECT_EQ(Text(platform), "Grüße");
    EXPECT_EQ(Thrown([] { QDString native("abc"); }), QDERR_NOT_INITIALIZED);
    // Empty and null native text are refused as well, so the check for a started library comes
    // before the shortcut for text without content.
    EXPECT_EQ(Thrown([] { QDString native(""); }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([] { QDString native(static_cast<const char*>(nullptr)); }), QDERR_NOT_INITIALIZED);
    // GetLength returns a count and has no room for a status, so it throws the code that Find, two
    // lines on, returns.
    EXPECT_EQ(Thrown([&] { platform.GetLength(); }), QDERR_NOT_INITIALIZED);
    DWORD pos = 0;
    EXPECT_EQ(platform.Find(QDString(u8"ü"), 0, &pos), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([&] { return platform.ToUpper(); }), QDERR_NOT_INITIALIZED);
}

TEST_F(StartedLibrary, EmptyStringOnceStarted)
{
    QDString empty;
    EXPECT_EQ(empty.GetLength(), 0u);
    EXPECT_EQ(empty.GetPlatformTextPtr(), QDEMPTYSTRING);
    EXPECT_TRUE(QDString(static_cast<const char*>(nullptr)).IsNull());
    // A null pointer wins over the count given with it: the five bytes are not read and the string
    // is empty.
    EXPECT_TRUE(QDString(QDPLATFORMTEXT(nullptr), 5).IsNull());
    EXPECT_EQ(empty.GetClassID(), QDCLASSID_QDSTRING);
    EXPECT_STREQ(empty.GetClassName(), "QDString");
    // An empty string still has a body. The handle and the body report different class IDs, and
    // GetBodyPointer gives the base type, hence the cast.
    EXPECT_EQ(static_cast<QDStringBody*>(empty.GetBodyPointer())->GetClassID(), QDCLASSID_QDSTRINGBODY);
}

TEST_F(StartedLibrary, CharactersAndBytesOfMultiByteText)
{
    // Characters are whole code points, whatever their size in bytes. "Grüße" has three one-byte
    // and two two-byte characters, 3 + 4 = 7 bytes; "a😀b" has 1 + 4 + 1 = 6 bytes but only 3
    // characters.
    struct Case {
        const char* text;
        DWORD characters;
        DWORD bytes;
    } cases[] = {{"Grüße", 5, 7}, {"日本語", 3, 9}, {"a😀b", 3, 6}, {"plain", 5, 5}};
    for (const Case& c : cases) {
        QDString s(c.text);
        EXPECT_EQ(s.GetLength(), c.characters) << c.text;
        EXPECT_EQ(s.GetBufLength(), c.bytes) << c.text;
        EXPECT_EQ(s.GetByteLength(), c.bytes) << c.text; /* the native set of the tests is UTF-8 */
        EXPECT_STREQ(s.GetPlatformTextPtr(), c.text);
    }
}

TEST_F(StartedLibrary, ZeroBytesInsideAGivenLengthBecomeLineFeeds)
{
    // With a count given, a zero byte does not end the text. Each one is turned into a line feed,
    // so the size stays 4 and both zeros show as separate line breaks.
    QDString platform(QDPlatformText("a\0\0b"), 4);
    EXPECT_EQ(Text(platform), "a\n\nb");
    EXPECT_EQ(platform.GetBufLength(), 4u);
    QDString native("x\0y", 3);
    EXPECT_EQ(Text(native), "x\ny");
    EXPECT_EQ(native.GetLength(), 3u);
}

TEST_F(StartedLibrary, PlatformTextUpTo65534Bytes)
{
    // The limit holds with and without an explicit count and for native text too: 65534 bytes pass
    // and one more is refused.
    std::string longest(65534, 'a');
    EXPECT_EQ(QDString(P(longest), 65534).GetBufLength(), 65534u);
    EXPECT_EQ(QDString(P(longest)).GetBufLength(), 65534u);
    std::string over(65535, 'a');
    EXPECT_EQ(Thrown([&] { QDString s(P(over), 65535); }), QDERR_STRING_TOO_LONG);
    EXPECT_EQ(Thrown([&] { QDString s(P(over)); }), QDERR_STRING_TOO_LONG);
    EXPECT_EQ(Thrown([&] { QDString s(over.c_str()); }), QDERR_STRING_TOO_LONG);
    // A refused assignment must leave the old text in place, so the size has to be checked before
    // the present body is given up.
    QDString kept(u8"kept");
    EXPECT_EQ(Thrown([&] { kept = P(over); }), QDERR_STRING_TOO_LONG);
    EXPECT_EQ(Text(kept), "kept");
}

// Runs the string tests with a native set in which é and € are single bytes (0xE9 and 0x80), while
// the platform form needs two and three. Native and platform sizes therefore differ, which the
// UTF-8 fixture cannot show.
class Cp1252Library : public StartedLibrary {
protected:
    Cp1252Library() : StartedLibrary({{"NativeCharset", "windows-1252"}}) {}
};

/* Native text that reads the same on the platform is copied as it stands, short text into the body
 * itself: around that body's room, and with a byte that does need translating at either end, the
 * platform bytes, their count and the native form read back must be the translation's. */
TEST_F(Cp1252Library, NativeTextAroundTheBodysOwnRoomReadsBackTranslated)
{
    // The body has room for 31 bytes, so the lengths step across that edge. At 31, the accented
    // text is 31 native bytes but 32 platform bytes: it would fit before translation and no longer
    // does after it.
    for (size_t length : {1u, 30u, 31u, 32u, 33u, 200u}) {
        SCOPED_TRACE(length);
        std::string ascii(length, 'q');
        QDString plain(ascii.c_str());
        EXPECT_EQ(Text(plain), ascii);
        EXPECT_EQ(plain.GetBufLength(), length);
        EXPECT_STREQ(plain.GetPlatformTextPtr(), ascii.c_str());
        // The copy shares the body at first. At length 30 the append makes 32 bytes, so the copy
        // has to leave both the shared body and the room inside a body.
        QDString copy = plain;
        ASSERT_EQ(copy.Append(QDString("\xE9")), 0u);  // a change of a shared body leaves the first as it was
        EXPECT_EQ(Text(plain), ascii);
        EXPECT_EQ(Text(copy), ascii + "\xC3\xA9");

        // Replaces the first letter instead of adding one, so the native length stays the same. At
        // length 1 nothing of the plain letters is left and the text is the accented byte alone.
        std::string accented = "\xE9" + ascii.substr(1);
        QDString first(accented.c_str());
        EXPECT_EQ(first.GetBufLength(), length + 1) << "é is two platform bytes";
        EXPECT_EQ(Text(first), "\xC3\xA9" + ascii.substr(1));
        // The byte to translate now comes last, after a run that could be copied unchanged. It
        // grows by two bytes, so a native length of 30 already gives 32 platform bytes.
        std::string last = ascii.substr(1) + "\x80";
        QDString euro(last.c_str());
        EXPECT_EQ(Text(euro), ascii.substr(1) + "\xE2\x82\xAC");
    }
    QDString zeros("ab\0c", 4);
    EXPECT_EQ(Text(zeros), "ab\nc");
}

TEST_F(Cp1252Library, NativeTextWhosePlatformFormPassesTheLimitIsRefused)
{
    /* 0x80 is the euro sign: one native byte, three platform bytes. */
    std::string euros(30000, '\x80');
    // 30000 native bytes are far below the limit, but three platform bytes for each make 90000.
    // The limit applies to the platform form.
    EXPECT_EQ(Thrown([&] { QDString s(euros.c_str()); }), QDERR_STRING_TOO_LONG);

    /* 21844 euro signs need 65532 bytes and always fit. */
    std::string fits(21844, '\x80');
    QDString s(fits.c_str());
    // GetBufLength counts platform bytes (21844 × 3 = 65532), while GetByteLength counts native
    // bytes, here one for each character.
    EXPECT_EQ(s.GetBufLength(), 65532u);
    EXPECT_EQ(s.GetLength(), 21844u);
    EXPECT_EQ(s.GetByteLength(), 21844u);

    /* From 21845 native bytes on, a platform form that fills the cut capacity is refused. */
    std::string exact = fits + "\xE9"; /* é: two platform bytes, 65534 in all */
    // The 65532 + 2 = 65534 bytes would be accepted as platform text. By the native route they are
    // refused, because this is the 21845th native byte, and 21845 × 3 = 65535 would pass the
    // limit.
    EXPECT_EQ(Thrown([&] { QDString t(exact.c_str()); }), QDERR_STRING_TOO_LONG);
    // 30000 native bytes are also past the count of 21845, but plain letters stay one byte each. A
    // high native count alone does not cause a refusal; the translated size decides.
    std::string ascii(30000, 'a');
    EXPECT_EQ(QDString(ascii.c_str()).GetBufLength(), 30000u);
}

TEST_F(Latin1Library, NativeFormIsMadeOnceAndDroppedAtAChange)
{
    // The literal is split before the "e" because a hex escape takes every hex digit that follows:
    // "\xDFe" would be read as one escape.
    QDString s("Gr\xFC\xDF" "e");
    EXPECT_EQ(Text(s), "Grüße");
    // The same address from a second call shows that the native form is kept, not made again. The
    // append below drops it, so this pointer is not used after that.
    const char* native = s.GetPlatformTextPtr();
    EXPECT_STREQ(native, "Gr\xFC\xDF" "e");
    EXPECT_EQ(s.GetPlatformTextPtr(), native);
    EXPECT_EQ(s.GetByteLength(), 5u);
    ASSERT_EQ(s.Append(QDString(u8" 日本")), 0u);
    // A character that Latin-1 lacks becomes one question mark, not one for each of its bytes.
    // That gives 5 + 1 + 2 = 8 native bytes, against 7 + 1 + 6 = 14 platform bytes.
    EXPECT_STREQ(s.GetPlatformTextPtr(), "Gr\xFC\xDF" "e ??");
    EXPECT_EQ(s.GetByteLength(), 8u);
    EXPECT_EQ(s.GetBufLength(), 14u);
}

TEST_F(Latin1Library, NativeFormOfTextsOfEveryLength)
{
    /* Short texts are checked on the stack and long ones copied: the bytes are the same either way,
     * whether the text reads the same natively or comes out one byte shorter. */
    for (size_t length : {1u, 170u, 171u, 510u, 511u, 512u, 2000u}) {
        std::string ascii(length, 'a');
        QDString plain(ascii.c_str());
        EXPECT_EQ(std::string(plain.GetPlatformTextPtr()), ascii) << length;
        EXPECT_EQ(plain.GetByteLength(), length) << length;

        // The native text has length bytes and the platform text one more, so at 511 the two forms
        // are 511 and 512 bytes. The ü comes last, after a run that reads the same in both sets.
        std::string platform = std::string(length - 1, 'a') + "ü";
        std::string native = std::string(length - 1, 'a') + "\xFC";
        QDString accented(P(platform));
        EXPECT_EQ(std::string(accented.GetPlatformTextPtr()), native) << length;
        EXPECT_EQ(accented.GetByteLength(), length) << length;

        // Here the platform text is two bytes longer than the native one, as three bytes come down
        // to a single question mark.
        std::string lacking = std::string(length - 1, 'a') + "日";
        QDString substituted(P(lacking));
        EXPECT_EQ(std::string(substituted.GetPlatformTextPtr()), std::string(length - 1, 'a') + "?") << length;
    }
}

TEST_F(StartedLibrary, NumbersAsDecimalDigits)
{
    // The largest DWORD must come out unsigned. As n is a DWORD variable, 0 picks the number
    // constructor and cannot be taken for a null pointer.
    struct Case {
        DWORD n;
        const char* text;
    } cases[] = {{0u, "0"}, {7u, "7"}, {1000u, "1000"}, {4294967295u, "4294967295"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Text(QDString(c.n)), c.text);
        QDString assigned(u8"old");
        assigned = c.n;
        EXPECT_EQ(Text(assigned), c.text);
    }
}

TEST_F(StartedLibrary, CopiesShareOneBodyUntilOneChanges)
{
    QDString a(u8"Grüße");
    // Kept so that the address can be compared after b has changed: a must still read from the
    // very same bytes, not from an equal copy.
    const char* before = a.GetBuf();
    QDString b = a;
    EXPECT_EQ(b.GetBodyPointer(), a.GetBodyPointer());
    // One count for each handle. The append gives b a body of its own, which takes the count of
    // a's body back to 1.
    EXPECT_EQ(a.GetBodyPointer()->RefCount, 2u);
    ASSERT_EQ(b.Append(QDString(u8" 日本")), 0u);
    EXPECT_EQ(Text(a), "Grüße");
    EXPECT_EQ(a.GetBuf(), before);
    EXPECT_EQ(Text(b), "Grüße 日本");
    EXPECT_NE(b.GetBodyPointer(), a.GetBodyPointer());
    EXPECT_EQ(a.GetBodyPointer()->RefCount, 1u);

    QDString c;
    // Sharing by assignment must detach in the same way as sharing by the copy constructor above.
    c = a;
    ASSERT_EQ(c.ToUpper(), 0u);
    EXPECT_EQ(Text(a), "Grüße");
    EXPECT_EQ(Text(c), "GRÜSSE");
    a = a; /* self-assignment keeps the body */
    EXPECT_EQ(Text(a), "Grüße");
}

TEST_F(StartedLibrary, AssigningEmptyTextClearsAPrivateBodyInPlace)
{
    QDString a(u8"text");
    // No other string holds this body, so clearing may reuse it; the address must be the same
    // afterwards.
    QDBody* own = a.GetBodyPointer();
    a.Assign("");
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(a.GetBodyPointer(), own);

    QDString b(u8"shared");
    QDString c = b;
    // This body is shared with c, so it cannot be cleared in place. b moves to another body and c
    // keeps its text.
    b = QDPLATFORMTEXT(nullptr);
    EXPECT_TRUE(b.IsNull());
    EXPECT_EQ(Text(c), "shared");
    EXPECT_NE(b.GetBodyPointer(), c.GetBodyPointer());

    b.Assign("Grüße");
    EXPECT_EQ(b.GetLength(), 5u);
    b = QDPlatformText("日本");
    EXPECT_EQ(b.GetLength(), 2u);
}

TEST_F(StartedLibrary, BodiesTakenAndGiven)
{
    QDString a(u8"abc");
    // A bare pointer that holds no reference of its own; a keeps the body alive. The count of 2
    // below therefore stands for a and b only.
    QDStringBody* body = static_cast<QDStringBody*>(a.GetBodyPointer());
    QDString b(body);
    EXPECT_EQ(body->RefCount, 2u);
    QDString c(static_cast<QDStringBody*>(nullptr));
    EXPECT_TRUE(c.IsNull());
    c = static_cast<const QDStringBody*>(body);
    EXPECT_EQ(body->RefCount, 3u);
    // Assigning a null body makes c empty and releases its hold, so the count goes from 3 back to
    // 2.
    c = static_cast<const QDStringBody*>(nullptr);
    EXPECT_TRUE(c.IsNull());
    EXPECT_EQ(body->RefCount, 2u);
}

TEST_F(StartedLibrary, AppendUpToTheLimit)
{
    std::string base(65000, 'x');
    // 65000 + 534 = 65534 just fits, while 65000 + 535 = 65535 is one byte too many.
    QDString s(P(base));
    QDString fits(P(std::string(534, 'y')));
    QDString over(P(std::string(535, 'y')));

    // t shares the body of s, so the successful append must also leave s at 65000 bytes, which the
    // check on s below confirms.
    QDString t = s;
    EXPECT_EQ(t.Append(over), QDERR_STRING_TOO_LONG);
    EXPECT_EQ(t.GetBufLength(), 65000u);
    EXPECT_EQ(over.GetBufLength(), 535u);
    // The operator has no status to return, so it throws the code that Append returns. Either way
    // t keeps its 65000 bytes.
    EXPECT_EQ(Thrown([&] { t += over; }), QDERR_STRING_TOO_LONG);
    EXPECT_EQ(t.GetBufLength(), 65000u);
    EXPECT_EQ(t.Append(fits), 0u);
    EXPECT_EQ(t.GetBufLength(), 65534u);
    EXPECT_EQ(s.GetBufLength(), 65000u);
    {
        // While this object lives, an error that Append would return is thrown instead. t is
        // already full, so a single byte is enough to fail.
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(Thrown([&] { return t.Append(QDString(u8"z")); }), QDERR_STRING_TOO_LONG);
    }
}

TEST_F(StartedLibrary, AppendOperatorsAndAppendingItself)
{
    QDString s(u8"ab");
    // Appending nothing succeeds and changes nothing, whereas Insert refuses an empty string.
    EXPECT_EQ(s.Append(QDString()), 0u);
    EXPECT_EQ(Text(s), "ab");
    s += QDString(u8"ü");
    s << QDString(u8"日") << QDString(u8"!");
    EXPECT_EQ(Text(s), "abü日!");
    // Source and target are the same string, so the 8 bytes must be read correctly while their own
    // text grows to 16.
    EXPECT_EQ(s.Append(s), 0u);
    EXPECT_EQ(Text(s), "abü日!abü日!");
    EXPECT_EQ(s.GetLength(), 10u);
}

TEST_F(StartedLibrary, InsertByCharacterPosition)
{
    QDString s(u8"日本語");
    // Positions count characters: position 1 lies after the three bytes of 日, not after the first
    // byte.
    EXPECT_EQ(s.Insert(1, QDString(u8"ü")), 0u);
    EXPECT_EQ(Text(s), "日ü本語");
    EXPECT_EQ(s.Insert(4, QDString(u8"!")), 0u); /* at the count: appends */
    EXPECT_EQ(Text(s), "日ü本語!");
    EXPECT_EQ(s.Insert(0, QDString(u8">")), 0u);
    EXPECT_EQ(Text(s), ">日ü本語!");
    // The text now has 6 characters. Position 6 would append, so 7 is the first position refused.
    EXPECT_EQ(s.Insert(7, QDString(u8"x")), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(s.Insert(0, QDString()), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Text(s), ">日ü本語!");

    QDString full = Repeat("a", 65534);
    EXPECT_EQ(full.Insert(3, QDString(u8"b")), QDERR_STRING_TOO_LONG);
    EXPECT_EQ(full.GetBufLength(), 65534u);
}

TEST_F(StartedLibrary, DeleteAndSubStringRangesAreCheckedWithoutOverflow)
{
    // Seven characters. In the last three cases position plus count wraps in 32 bits (1 +
    // 0xFFFFFFFF gives 0), so a plain check of the sum against 7 would let them through.
    QDString s(u8"Grüße日本");
    struct Case {
        DWORD pos;
        DWORD count;
    } refused[] = {{0, 0}, {3, 5}, {8, 1}, {1, 0xFFFFFFFFu}, {0xFFFFFFFFu, 2}, {2, 0xFFFFFFFEu}};
    // The cases share one string, so a refused Delete or Replace must not alter it, or the later
    // ranges would be tried on another text.
    for (const Case& c : refused) {
        QDString out;
        EXPECT_EQ(s.GetSubString(c.pos, c.count, &out), QDERR_INVALID_PARAMETER) << c.pos << "," << c.count;
        EXPECT_EQ(s.Delete(c.pos, c.count), QDERR_INVALID_PARAMETER) << c.pos << "," << c.count;
        EXPECT_EQ(s.Replace(c.pos, c.count, QDString(u8"x")), QDERR_INVALID_PARAMETER) << c.pos << "," << c.count;
    }
    EXPECT_EQ(s.GetSubString(0, 1, nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Text(s), "Grüße日本");

    QDString all;
    EXPECT_EQ(s.GetSubString(0, s.GetLength(), &all), 0u);
    EXPECT_EQ(Text(all), "Grüße日本");
    QDString part;
    EXPECT_EQ(s.GetSubString(2, 4, &part), 0u);
    EXPECT_EQ(Text(part), "üße日");

    EXPECT_EQ(s.Delete(2, 2), 0u);
    EXPECT_EQ(Text(s), "Gre日本");
    EXPECT_EQ(s.Delete(3, 2), 0u);
    EXPECT_EQ(Text(s), "Gre");
    EXPECT_EQ(s.GetLength(), 3u);

    /* Into this very string. */
    QDString self(u8"abc日本");
    // The result goes into the string it is cut from, so the characters must be taken before the
    // old text is replaced.
    EXPECT_EQ(self.GetSubString(2, 2, &self), 0u);
    EXPECT_EQ(Text(self), "c日");
}

TEST_F(StartedLibrary, PositionsMapBackwardsAsWellAsForwards)
{
    // Characters of one to four bytes are mixed, 16 bytes in all, so an index cannot stand in for
    // a byte offset: "b" is character 4 but starts at byte 10.
    const char* pieces[] = {"a", "ü", "日", "😀", "b", "ß", "本"};
    std::string text;
    for (const char* p : pieces)
        text += p;
    QDString s(P(text));
    // The first pass asks for characters 6 down to 0, the second for 0 up to 6, all on one string.
    // The answer must not depend on which position was looked up before.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 6; i >= 0; --i) {
            DWORD index = pass == 0 ? (DWORD)i : (DWORD)(6 - i);
            QDString one;
            ASSERT_EQ(s.GetSubString(index, 1, &one), 0u);
            EXPECT_EQ(Text(one), pieces[index]) << index;
        }
}

TEST_F(StartedLibrary, ReplaceInPlaceGrowingAndShrinking)
{
    struct Case {
        DWORD pos;
        DWORD count;
        const char* with;
        const char* result;
    } cases[] = {
        {1, 1, "x", "日x語"},           /* three bytes by one */
        {0, 1, "本", "本本語"},          /* same size */
        {1, 2, "ab", "日ab"},
        {0, 3, "Grüße und mehr", "Grüße und mehr"},
        {2, 1, "", "日本"},             /* empty text removes */
    };
    for (const Case& c : cases) {
        QDString s(u8"日本語");
        EXPECT_EQ(s.Replace(c.pos, c.count, QDString(P(c.with))), 0u) << c.with;
        EXPECT_EQ(Text(s), c.result);
    }
    QDString s(u8"abc");
    // The body refuses a null text pointer, although an empty text is accepted above and removes
    // the characters.
    EXPECT_EQ(static_cast<QDStringBody*>(s.GetBodyPointer())->Replace(0, 1, QDPLATFORMTEXT(nullptr)),
              QDERR_INVALID_PARAMETER);
    EXPECT_EQ(s.Replace(0, 3, s), 0u);
    EXPECT_EQ(Text(s), "abc");
    QDString full = Repeat("a", 65534);
    // 65534 - 1 + 2 = 65535 is refused. Replacing two letters by the two-byte ü keeps the size at
    // 65534 and passes.
    EXPECT_EQ(full.Replace(0, 1, QDString(u8"ü")), QDERR_STRING_TOO_LONG);
    EXPECT_EQ(full.GetBufLength(), 65534u);
    EXPECT_EQ(full.Replace(0, 2, QDString(u8"ü")), 0u);
    EXPECT_EQ(full.GetBufLength(), 65534u);
}

TEST_F(StartedLibrary, ReplaceOverwritesAsManyCharactersAsTheTextHas)
{
    QDString s(u8"Grüße");
    // Without a count, the new text's own characters set how many are overwritten: two here, so
    // "rü" goes although the new text has six bytes.
    EXPECT_EQ(s.Replace(1, QDString(u8"日本")), 0u);
    EXPECT_EQ(Text(s), "G日本ße");
    // 3 + 3 passes the 5 characters. This form never lengthens the text by running over its end; 3
    // + 2 below fits exactly.
    EXPECT_EQ(s.Replace(3, QDString(u8"xyz")), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(s.Replace(5, QDString(u8"x")), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(s.Replace(3, QDString(u8"xy")), 0u);
    EXPECT_EQ(Text(s), "G日本xy");
}

TEST_F(StartedLibrary, FindTextAndCharactersOfASet)
{
    QDString text(u8"日本語の本");
    DWORD pos = 99;
    EXPECT_EQ(text.Find(QDString(u8"本"), 0, &pos), 0u);
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(text.Find(QDString(u8"本"), 2, &pos), 0u);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(text.Find(QDString(u8"本"), 0, &pos), 0u); /* backwards again */
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(text.Find(QDString(u8"語の"), 0, &pos), 0u);
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(text.Find(QDString(u8"x"), 0, &pos), QDWARN_NOT_FOUND);
    // A start equal to the count is valid and just finds nothing. One past it, 6, is an invalid
    // parameter.
    EXPECT_EQ(text.Find(QDString(u8"本"), 5, &pos), QDWARN_NOT_FOUND);
    EXPECT_EQ(text.Find(QDString(u8"本"), 6, &pos), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(text.Find(QDString(), 0, &pos), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(text.Find(QDString(u8"本"), 0, nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(QDString().Find(QDString(u8"a"), 0, &pos), QDWARN_NOT_FOUND);

    QDString list(u8"a;b,c");
    QDString set(u8",;");
    // The characters of the set are alternatives and their order does not matter: the semicolon at
    // 1 is found before the comma at 3, though the comma is listed first.
    EXPECT_EQ(list.FindChar(set, 0, &pos), 0u);
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(list.FindChar(set, 2, &pos), 0u);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(list.FindChar(set, 4, &pos), QDWARN_NOT_FOUND);
    EXPECT_EQ(list.FindChar(set, 5, &pos), QDWARN_NOT_FOUND);
    EXPECT_EQ(list.FindChar(set, 6, &pos), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(list.FindChar(QDString(), 0, &pos), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(QDString().FindChar(set, 0, &pos), QDWARN_NOT_FOUND);
    EXPECT_EQ(QDString(u8"Grüße").FindChar(QDString(u8"ßü"), 0, &pos), 0u);
    EXPECT_EQ(pos, 2u);

    QDThrowAllErrorsScope throwing;
    EXPECT_EQ(Thrown([&] { return list.FindChar(set, 6, &pos); }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(list.FindChar(set, 4, &pos), QDWARN_NOT_FOUND); /* a warning is never thrown */
}

TEST_F(StartedLibrary, WordBoundariesInCharacters)
{
    /* Words at characters [0,5) Hello, [7,12) wörld, [13,16) 日本語, [17,19) 42. */
    QDString s(u8"Hello, wörld 日本語 42");
    struct Case {
        // The four searches share one signature, so a pointer to member lets a single table drive
        // them all.
        QDRESULT (QDString::*find)(DWORD, DWORD*) const;
        DWORD from;
        DWORD to; /* 0xFFFFFFFF: none */
    } cases[] = {
        {&QDString::FindNextWordStart, 0, 7},       {&QDString::FindNextWordStart, 8, 13},
        {&QDString::FindNextWordStart, 17, ~0u},    {&QDString::FindNextWordEnd, 0, 5},
        {&QDString::FindNextWordEnd, 7, 12},        {&QDString::FindNextWordEnd, 19, ~0u},
        {&QDString::FindPreviousWordStart, 19, 17}, {&QDString::FindPreviousWordStart, 9, 7},
        {&QDString::FindPreviousWordStart, 0, ~0u}, {&QDString::FindPreviousWordEnd, 17, 16},
        {&QDString::FindPreviousWordEnd, 6, 5},     {&QDString::FindPreviousWordEnd, 3, ~0u},
    };
    for (const Case& c : cases) {
        // No case expects 1234, so a search that reports success without writing its result is
        // caught.
        DWORD result = 1234;
        QDRESULT status = (s.*c.find)(c.from, &result);
        if (c.to == ~0u) {
            EXPECT_EQ(status, QDWARN_NOT_FOUND) << c.from;
        } else {
            EXPECT_EQ(status, 0u) << c.from;
            EXPECT_EQ(result, c.to) << c.from;
        }
    }
    DWORD result = 0;
    // The text has 19 characters, so 19 is the last start allowed, as used in the table, and 20 is
    // refused.
    EXPECT_EQ(s.FindNextWordStart(20, &result), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(s.FindNextWordStart(0, nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(QDString().FindPreviousWordEnd(0, &result), QDWARN_NOT_FOUND);
}

TEST_F(StartedLibrary, CaseAndAccentsOfTheWholeText)
{
    QDString s(u8"Grüße, Crème brûlée");
    QDString copy = s;
    EXPECT_EQ(s.ToUpper(), 0u);
    EXPECT_EQ(Text(s), "GRÜSSE, CRÈME BRÛLÉE");
    // The 19 characters become 20 because ß is written SS. Lower-casing cannot undo that, so "ss"
    // stays in the next result.
    EXPECT_EQ(s.GetLength(), 20u);
    EXPECT_EQ(s.ToLower(), 0u);
    EXPECT_EQ(Text(s), "grüsse, crème brûlée");
    EXPECT_EQ(s.RemoveAccent(), 0u);
    EXPECT_EQ(Text(s), "grusse, creme brulee");
    EXPECT_EQ(Text(copy), "Grüße, Crème brûlée");
    QDString empty;
    EXPECT_EQ(empty.ToUpper(), 0u);
    EXPECT_TRUE(empty.IsNull());
}

TEST_F(StartedLibrary, CaseChangePastTheLimitLeavesTheStringUnchanged)
{
    /* ŉ (two bytes) upper-cases to ʼN (three bytes). */
    QDString fits = Repeat("ŉ", 21844); /* 43688 bytes, 65532 upper-cased */
    EXPECT_EQ(fits.ToUpper(), 0u);
    EXPECT_EQ(fits.GetBufLength(), 65532u);
    EXPECT_EQ(fits.GetLength(), 43688u);

    QDString over = Repeat("ŉ", 21845); /* 65535 upper-cased */
    // The original must survive a refusal that is only known from the converted size, so the
    // result cannot be written over the old text before it is known to fit.
    EXPECT_EQ(over.ToUpper(), QDERR_STRING_TOO_LONG);
    EXPECT_EQ(over.GetBufLength(), 43690u);
    EXPECT_EQ(Text(over).substr(0, 4), "ŉŉ");

    QDString far = Repeat("\xCE\x90", 32767); /* 65534 bytes, six times as many upper-cased */
    EXPECT_EQ(far.ToUpper(), QDERR_STRING_TOO_LONG);
    EXPECT_EQ(far.GetBufLength(), 65534u);
    QDThrowAllErrorsScope throwing;
    EXPECT_EQ(Thrown([&] { return far.ToUpper(); }), QDERR_STRING_TOO_LONG);
}

TEST_F(StartedLibrary, AHandleWithoutABodyReportsAndThrowsNoBody)
{
    QDString s(u8"abc");
    // Leaves the handle with no body at all, unlike an empty string, which has one. IsNull is true
    // for both, but edits and reads now fail with QDERR_NO_BODY, returned or thrown.
    s.DeleteBody();
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(s.Append(QDString(u8"x")), QDERR_NO_BODY);
    EXPECT_EQ(s.ToUpper(), QDERR_NO_BODY);
    DWORD pos = 0;
    EXPECT_EQ(s.Find(QDString(u8"a"), 0, &pos), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { s.GetBuf(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { s.GetLength(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { s += QDString(u8"x"); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { s[0]; }), QDERR_NO_BODY);
    s = QDPlatformText("back");
    EXPECT_EQ(Text(s), "back");
}

}  // namespace

/* Short texts live inside their string's body and longer ones in a block of their own: every edit
 * that crosses from one to the other, either way, keeps the text, and a copy made of either kind
 * stands on its own. */
TEST_F(StartedLibrary, EditsAcrossTheShortTextBoundaryKeepTheText)
{
    const std::string shortText = "thirty-one bytes of short text.";  // the longest kept inside
    // The cases depend on this exact length: one more byte crosses the boundary, and Delete(31, 4)
    // comes back to it from 35 bytes.
    ASSERT_EQ(shortText.size(), 31u);
    struct Case {
        const char* name;
        std::string start;
        std::function<QDRESULT(QDString&)> edit;
        std::string expected;
    };
    const Case cases[] = {
        {"append past the boundary", shortText, [](QDString& s) { return s.Append(QDString("!")); }, shortText + "!"},
        {"insert past the boundary", shortText, [](QDString& s) { return s.Insert(0, QDString(">")); },
         ">" + shortText},
        {"replace growing past it", "abc", [&](QDString& s) { return s.Replace(1, 1, QDString(shortText.c_str())); },
         "a" + shortText + "c"},
        {"delete back under it", shortText + "tail", [](QDString& s) { return s.Delete(31, 4); }, shortText},
        {"upper case of a short text", "short", [](QDString& s) { return s.ToUpper(); }, "SHORT"},
        {"upper case of a long text", shortText + "x", [](QDString& s) { return s.ToUpper(); },
         "THIRTY-ONE BYTES OF SHORT TEXT.X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDString text(P(c.start), (DWORD)c.start.size());
        // Shares the body with text, so the edit has to detach first. The string own, further
        // down, holds its body alone and takes the other route through the same edit.
        QDString copy = text;
        ASSERT_EQ(c.edit(text), 0u);
        EXPECT_EQ(Text(text), c.expected);
        EXPECT_EQ(text.GetBufLength(), (DWORD)c.expected.size());
        EXPECT_EQ(Text(copy), c.start);
        // A copy changed on its own leaves the original as it is.
        QDString again = text;
        ASSERT_EQ(again.Append(QDString("+")), 0u);
        EXPECT_EQ(Text(text), c.expected);
        EXPECT_EQ(Text(again), c.expected + "+");
        // The native form taken before an edit of a body held once is not handed out after it.
        QDString own(P(c.start), (DWORD)c.start.size());
        // Reading the native form here makes it exist before the edit; without this call the last
        // check could not notice an outdated one.
        EXPECT_STREQ(own.GetPlatformTextPtr(), c.start.c_str());
        ASSERT_EQ(c.edit(own), 0u);
        EXPECT_STREQ(own.GetPlatformTextPtr(), c.expected.c_str());
    }
}
