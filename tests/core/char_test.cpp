/*
 * char_test.cpp: QDChar over a string body and stand-alone: subscripts, class tests, the character
 * as a byte, and changes in place that reach the string (and only it).
 */
#include <gtest/gtest.h>

#include <string>

#include "textfixture.h"

using qdtest::Latin1Library;
using qdtest::StartedLibrary;
using qdtest::Text;
using qdtest::Thrown;

namespace {

// s[1] yields a temporary QDChar, so upper-casing it has to write through to s. `before` was
// copied from s earlier and must still read "abc", which fails if the change lands in text that
// both strings share.
TEST_F(StartedLibrary, UpperCasingOneCharacterReachesOnlyThatStringAndPosition)
{
    QDString s(u8"abc");
    QDString before = s;
    s[1].ToUpper();
    EXPECT_EQ(Text(s), "aBc");
    EXPECT_EQ(Text(before), "abc");
    s[0].ToUpper();
    EXPECT_EQ(Text(s), "ABc");
}

// The limit is counted in characters, not bytes: "日本語" takes nine bytes in UTF-8 but has three
// characters, so 3 is the first index refused.
TEST_F(StartedLibrary, SubscriptsAreCheckedAgainstTheCharacterCount)
{
    QDString s(u8"日本語");
    EXPECT_EQ(Thrown([&] { s[3]; }), QDERR_INVALID_PARAMETER);
    // -1 and 0xFFFFFFFF check that an extreme index is refused and does not wrap round into the
    // string.
    EXPECT_EQ(Thrown([&] { s[-1]; }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([&] { s[0xFFFFFFFFu]; }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([] { QDString()[0]; }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(std::string(s[2].GetCharPtr()), "語");
    EXPECT_EQ(s[2u].GetByteCount(), 3u);
    // Building a QDChar straight over a body reports a null body or a position past the end as a
    // failed assertion, where the string's subscript reports an invalid parameter.
    EXPECT_EQ(Thrown([] { QDChar c(nullptr, 0); }), QDERR_ASSERTION_FAILED);
    QDStringBody* body = static_cast<QDStringBody*>(s.GetBodyPointer());
    EXPECT_EQ(Thrown([&] { QDChar c(body, 3); }), QDERR_ASSERTION_FAILED);
}

// GetChar(1) asks for the platform byte and GetChar(0) for the native one. A character that needs
// more than one byte in the chosen set gives 0 here.
TEST_F(StartedLibrary, CharacterAsOneByte)
{
    QDString s(u8"aü日\t");
    EXPECT_EQ(s[0].GetChar(1), 'a');
    EXPECT_EQ(s[1].GetChar(1), 0);
    EXPECT_EQ(s[2].GetChar(1), 0);
    EXPECT_EQ(s[3].GetChar(1), '\t');
    EXPECT_EQ(s[0].GetChar(0), 'a');
    EXPECT_EQ(s[1].GetChar(0), 0); /* two bytes in the UTF-8 native set too */
    EXPECT_FALSE(s[0].IsNull());
    EXPECT_EQ(s[1].GetByteCount(), 2u);
}

// With Latin-1 as the native set, "ü" is the single byte 0xFC, so GetChar(0) returns it where the
// UTF-8 native set gave 0.
TEST_F(Latin1Library, NativeBytesOfCharacters)
{
    QDString s(u8"aü日");
    // Where char is signed, 0xFC would compare as a negative number without the cast.
    EXPECT_EQ((unsigned char)s[1].GetChar(0), 0xFCu);
    EXPECT_EQ(s[2].GetChar(0), '?'); /* not in the native set */

    QDChar native((char)0xE9, 0);
    QDString fromNative(native);
    EXPECT_EQ(Text(fromNative), "é");
    EXPECT_EQ(fromNative.GetLength(), 1u);

    /* A two-byte character over a one-byte one: same characters, one byte more. */
    QDString t(u8"abc");
    t[1].Assign((char)0xFC, 0);
    EXPECT_EQ(Text(t), "aüc");
    EXPECT_EQ(t.GetLength(), 3u);
    EXPECT_EQ(t.GetBufLength(), 4u);
}

TEST_F(StartedLibrary, StandAloneCharactersAreOneCharacterStrings)
{
    // The string takes the character's value, not a link to it: upper-casing c below leaves s at
    // "x".
    QDChar c('x', 1);
    QDString s(c);
    EXPECT_EQ(Text(s), "x");
    EXPECT_EQ(s.GetLength(), 1u);
    EXPECT_EQ(c.GetClassID(), QDCLASSID_QDCHAR);
    c.ToUpper();
    EXPECT_EQ(c.GetChar(1), 'X');
    EXPECT_EQ(Text(s), "x");
    QDString t;
    t = c;
    EXPECT_EQ(Text(t), "X");
}

// A plain TEST has no fixture to start the library. Making a character from a platform byte still
// works, while a native byte is refused in the constructor itself.
TEST(CharBeforeStart, PlatformByteNeedsNoLibraryNativeAndClassesDo)
{
    QDChar c('a', 1);
    EXPECT_EQ(Thrown([&] { c.IsAlpha(); }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([&] { c.GetChar(1); }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([&] { c.GetCharPtr(); }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([] { QDChar n('a', 0); }), QDERR_NOT_INITIALIZED);
}

TEST_F(StartedLibrary, ClassTests)
{
    struct Case {
        const char* text;
        const char* classes; /* a alpha, n alnum, r arith, c cntrl, d digit, l lower, p punct, s space, u upper */
    } cases[] = {{"a", "anl"}, {"Q", "anu"}, {"7", "nd"}, {"+", "rp"}, {" ", "s"},  {"\x01", "c"},
                 {"?", "p"},   {"ß", "anl"}, {"Ü", "anu"}, {"日", "an"}, {"÷", "rp"}, {"\xE3\x80\x80", "s"}};
    int (QDChar::*tests[])() const = {&QDChar::IsAlpha, &QDChar::IsAlnum, &QDChar::IsArith,
                                      &QDChar::IsCntrl, &QDChar::IsDigit, &QDChar::IsLower,
                                      &QDChar::IsPunct, &QDChar::IsSpace, &QDChar::IsUpper};
    // letters[i] names the class that tests[i] checks, so the two must keep the same order, and
    // the 9 in the loop must match their length.
    const char letters[] = "anrcdlpsu";
    for (const Case& c : cases) {
        QDString s(QDPlatformText(c.text));
        QDChar ch = s[0];
        for (int i = 0; i < 9; ++i) {
            bool in = std::string(c.classes).find(letters[i]) != std::string::npos;
            // A class missing from the entry must give FALSE, so "7" with "nd" is also shown not
            // to be alpha, punct or space. A nonzero result other than TRUE fails.
            EXPECT_EQ((ch.*tests[i])(), in ? TRUE : FALSE) << c.text << " " << letters[i];
        }
    }
}

TEST_F(StartedLibrary, AssigningAnotherCharacter)
{
    QDString s(u8"abc");
    QDString t(u8"日本");
    s[0] = t[1];
    EXPECT_EQ(Text(s), "本bc");
    EXPECT_EQ(s.GetLength(), 3u);
    // Source and target lie in the same string: three bytes of "本" replace the one byte of "c", so
    // the text grows while the source character is still inside it.
    s[2] = s[0];
    EXPECT_EQ(Text(s), "本b本");
    QDChar c = s[1];
    c = c;
    EXPECT_EQ(Text(s), "本b本");
    s[1].Assign('!', 1);
    EXPECT_EQ(Text(s), "本!本");
    s[1].Assign(0, 1); /* a zero byte is a line feed in a string */
    EXPECT_EQ(Text(s), "本\n本");
}

TEST_F(StartedLibrary, CaseChangesOfOneCharacterMayChangeItsSize)
{
    QDString s(u8"straße");
    // "ß" becomes two letters, so six characters turn into seven.
    s[4].ToUpper();
    EXPECT_EQ(Text(s), "straSSe");
    EXPECT_EQ(s.GetLength(), 7u);
    QDString t(u8"ÉCOLE");
    // "É" shrinks from two bytes to one, so t[1] has to be located in the shortened text to hit
    // the "C".
    t[0].RemoveAccent();
    t[1].ToLower();
    EXPECT_EQ(Text(t), "EcOLE");
}

/* A string of 65532 letters a followed by one more piece of platform text. */
QDString NearlyFull(const char* last)
{
    return QDString(QDPlatformText(std::string(65532, 'a').append(last).c_str()));
}

TEST_F(StartedLibrary, AFailedReplacementIsThrownAndChangesNothing)
{
    QDString full = NearlyFull("aa");
    QDString wide(u8"ü");
    // The text already holds 65534 bytes. Putting the two-byte "ü" over a one-byte "a" would need
    // 65535, one more than fits.
    EXPECT_EQ(Thrown([&] { full[1] = wide[0]; }), QDERR_STRING_TOO_LONG);
    EXPECT_EQ(Text(full), std::string(65534, 'a'));

    QDString grows = NearlyFull("ŉ"); /* upper-cases to ʼN, one byte more */
    EXPECT_EQ(Thrown([&] { grows[65532].ToUpper(); }), QDERR_STRING_TOO_LONG);
    EXPECT_EQ(grows.GetBufLength(), 65534u);
    QDString same = NearlyFull("ß"); /* SS: as many bytes */
    same[65532].ToUpper();
    EXPECT_EQ(same.GetLength(), 65534u);
}

TEST_F(Latin1Library, AFailedNativeAssignmentIsThrown)
{
    QDString full(QDPlatformText(std::string(65534, 'a').c_str()));
    // 0xFC is one native byte but two bytes in the string's text, so the full string would
    // overflow. The one-byte 'b' below still goes in at full size.
    EXPECT_EQ(Thrown([&] { full[2].Assign((char)0xFC, 0); }), QDERR_STRING_TOO_LONG);
    EXPECT_EQ(full.GetBuf()[2], 'a');
    full[2].Assign('b', 0);
    EXPECT_EQ(full.GetBuf()[2], 'b');
}

TEST_F(StartedLibrary, ACharacterKeepsTheBodyItWasTakenFrom)
{
    QDString s(u8"abc");
    QDChar c = s[0];
    // The two references are s and c. The shared body is what makes the Append below give s a
    // copy.
    EXPECT_EQ(s.GetBodyPointer()->RefCount, 2u);
    ASSERT_EQ(s.Append(QDString(u8"d")), 0u); /* s moves to a private copy */
    c.ToUpper();
    EXPECT_EQ(Text(s), "abcd");
    EXPECT_EQ(c.GetChar(1), 'A');
    // GetCharPtr points into the old body's text and runs to its end, so it shows the change to
    // "A" but not the "d" that went to s.
    EXPECT_EQ(std::string(c.GetCharPtr()), "Abc");

    // The temporary string is gone after this statement, and the character's own hold on the body
    // keeps the text alive. A copied QDChar points at that same text.
    QDChar outlives = QDString(u8"xyz")[2];
    EXPECT_EQ(outlives.GetChar(1), 'z');
    QDChar copy(outlives);
    EXPECT_EQ(copy.GetTextPtr(), outlives.GetTextPtr());
}

}  // namespace
