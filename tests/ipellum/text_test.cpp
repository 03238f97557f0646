/*
 * text_test.cpp: the platform's text calls: native conversion (process set and "NativeCharset"),
 * case and accents, character stepping and classes, searches, word boundaries and collation.
 */
#include <gtest/gtest.h>

#include <string>

#include "datadir.h"
#include "pcenv.h"
#include "pctext.h"

namespace {

const WORD CS = CHARSET_UTF8;

std::string Translate(WORD mode, const std::string& text, WORD dstsize = 1000)
{
    std::string out(dstsize + 8u, '#');
    WORD n = PcTextTranslate(mode, text.data(), (WORD)text.size(), out.data(), dstsize);
    EXPECT_LE(n, dstsize);
    EXPECT_EQ(out[dstsize], '#') << "wrote past dstsize";
    return out.substr(0, n);
}

/* The platform started with a settings file naming a native character set. */
class NativeSet : public ::testing::Test {
protected:
    void Start(const std::string& charset)
    {
        dir = std::make_unique<qdtest::TempDataDir>(std::map<std::string, std::string>{{"NativeCharset", charset}});
        ASSERT_EQ(PcInitWithSettings(dir->settingsFile().c_str()), NOERROR);
    }
    void TearDown() override
    {
        if (PcIsInitialized())
            PcTerm();
    }
    std::unique_ptr<qdtest::TempDataDir> dir;
};

TEST_F(NativeSet, Latin1ConvertsBothWaysAndSubstitutesWhatItLacks)
{
    Start("ISO-8859-1");
    EXPECT_EQ(Translate(TRANSLATE_NATIVE_TO_PLATFORM, "Gr\xFC\xDF" "e"), "Grüße");
    EXPECT_EQ(Translate(TRANSLATE_PLATFORM_TO_NATIVE, "Grüße"), "Gr\xFC\xDF" "e");
    EXPECT_EQ(Translate(TRANSLATE_PLATFORM_TO_NATIVE, "日本語"), "???");
    /* Zero bytes inside the length are data. */
    EXPECT_EQ(Translate(TRANSLATE_NATIVE_TO_PLATFORM, std::string("\xE9\0x", 3)), std::string("é\0x", 4));
    EXPECT_EQ(Translate(TRANSLATE_PLATFORM_TO_NATIVE, std::string("é\0x", 4)), std::string("\xE9\0x", 3));
}

TEST_F(NativeSet, SettingIsReadAgainAfterARestart)
{
    Start("ISO-8859-1");
    EXPECT_EQ(Translate(TRANSLATE_NATIVE_TO_PLATFORM, "\xE9"), "é");
    PcTerm();
    Start("ISO-8859-7"); /* Greek: 0xE1 is alpha */
    EXPECT_EQ(Translate(TRANSLATE_NATIVE_TO_PLATFORM, "\xE1"), "α");
}

TEST_F(NativeSet, EachStartDecidesAgainWhichTextPassesUnchanged)
{
    /* UTF-8 passes everything; Latin-1 passes ASCII only; UTF-16 passes nothing, not even ASCII. */
    struct Case {
        const char* charset;
        std::string ascii;
        std::string accented;
    } cases[] = {
        {"UTF-8", "plain", "é"},
        {"ISO-8859-1", "plain", "\xE9"},
        {"UTF-16BE", std::string("\0p\0l\0a\0i\0n", 10), std::string("\0\xE9", 2)},
        {"UTF-8", "plain", "é"},
    };
    for (const Case& c : cases) {
        Start(c.charset);
        EXPECT_EQ(Translate(TRANSLATE_PLATFORM_TO_NATIVE, "plain"), c.ascii) << c.charset;
        EXPECT_EQ(Translate(TRANSLATE_PLATFORM_TO_NATIVE, "é"), c.accented) << c.charset;
        PcTerm();
    }
}

/* The platform's quick answer follows the set of each start and of the time between starts: it says
 * yes only where the translation gives the text back as it is, and follows a change of the set. */
TEST_F(NativeSet, TheQuickAnswerFollowsEachStartAndStop)
{
    struct Case {
        const char* charset; /* null: between starts (the C locale: UTF-8) */
        BOOL plain;
        BOOL accented;
    } cases[] = {
        {"UTF-8", TRUE, TRUE},     {"ISO-8859-1", TRUE, FALSE}, {nullptr, TRUE, TRUE},
        {"UTF-16BE", FALSE, FALSE}, {"ISO-8859-7", TRUE, FALSE}, {"UTF-8", TRUE, TRUE},
    };
    const std::string plain = "plain text of some length", accented = "Grüße";
    for (const Case& c : cases) {
        if (c.charset)
            Start(c.charset);
        const char* set = c.charset ? c.charset : "(stopped)";
        EXPECT_EQ(PcTextReadsNatively(plain.data(), (WORD)plain.size()), c.plain) << set;
        EXPECT_EQ(PcTextReadsNatively(accented.data(), (WORD)accented.size()), c.accented) << set;
        EXPECT_EQ(Translate(TRANSLATE_PLATFORM_TO_NATIVE, plain) == plain, c.plain == TRUE) << set;
        EXPECT_EQ(Translate(TRANSLATE_PLATFORM_TO_NATIVE, accented) == accented, c.accented == TRUE) << set;
        EXPECT_FALSE(PcTextReadsNatively(nullptr, 5)) << set;
        EXPECT_FALSE(PcTextReadsNatively(plain.data(), 0)) << set;
        if (c.charset)
            PcTerm();
    }
}

TEST_F(NativeSet, UnknownCharsetKeepsTheBytes)
{
    Start("NO-SUCH-CHARSET");
    EXPECT_EQ(Translate(TRANSLATE_NATIVE_TO_PLATFORM, "Grüße"), "Grüße");
}

TEST(TextTranslate, CAsciiLocaleCountsAsUtf8)
{
    /* Tests run in the C locale, whose ASCII set widens to UTF-8. */
    EXPECT_EQ(Translate(TRANSLATE_NATIVE_TO_PLATFORM, "日本語 Grüße"), "日本語 Grüße");
    EXPECT_EQ(Translate(TRANSLATE_PLATFORM_TO_NATIVE, "日本語 Grüße"), "日本語 Grüße");
}

TEST(TextTranslate, CaseAndAccents)
{
    struct Case {
        WORD mode;
        const char* in;
        const char* out;
    } cases[] = {
        {TRANSLATE_UPPER, "grüße", "GRÜSSE"},
        {TRANSLATE_UPPER, "\xCE\x90", "\xCE\x99\xCC\x88\xCC\x81"}, /* two bytes become six */
        {TRANSLATE_LOWER, "ÀÉÎ ABC", "àéî abc"},
        {TRANSLATE_UPPER, "日本語", "日本語"},
        {TRANSLATE_REMOVE_ACCENTS, "Crème brûlée à Zürich", "Creme brulee a Zurich"},
        {TRANSLATE_REMOVE_ACCENTS, "Ångström ñ", "Angstrom n"},
        {TRANSLATE_REMOVE_ACCENTS, "plain", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Translate(c.mode, c.in), c.out) << c.mode << " " << c.in;
    EXPECT_EQ(Translate(TRANSLATE_UPPER, std::string("a\0b", 3)), std::string("A\0B", 3));
    EXPECT_EQ(Translate(2, "abc"), "");
}

TEST(TextTranslate, OutputThatDoesNotFitFillsTheDestinationExactly)
{
    EXPECT_EQ(Translate(TRANSLATE_UPPER, "abcdef", 4), "ABCD");
    /* "ÜÜ" is four bytes; three are written, cutting the second character. */
    EXPECT_EQ(Translate(TRANSLATE_UPPER, "üü", 3), "Ü\xC3");
    EXPECT_EQ(Translate(TRANSLATE_NATIVE_TO_PLATFORM, "abcdef", 2), "ab");
    char buf[4];
    EXPECT_EQ(PcTextTranslate(TRANSLATE_UPPER, nullptr, 3, buf, 4), 0);
    EXPECT_EQ(PcTextTranslate(TRANSLATE_UPPER, "abc", 3, nullptr, 4), 0);
}

TEST(TextChars, CountStepAndMeasure)
{
    WORD count = 0;
    EXPECT_EQ(PcTextCharCount("Grüße", 0xFFFF, &count, CS), NOERROR);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(PcTextCharCount("日本語", 0xFFFF, &count, CS), NOERROR);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(PcTextCharCount("日本語", 6, &count, CS), NOERROR);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(PcTextCharCount("ab\0cd", 0xFFFF, &count, CS), NOERROR);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(PcTextCharCount(nullptr, 5, &count, CS), ERR_TEXT_ARGUMENT);

    const char* text = "aü日😀";
    const char* p = text;
    for (WORD expected : {1, 2, 3, 4})
        EXPECT_EQ(PcCharNext(&p, 0xFFFF, CS), expected);
    EXPECT_EQ(p, text + 10);
    EXPECT_EQ(PcCharNext(&p, 0xFFFF, CS), 0);
    EXPECT_EQ(p, text + 10);

    WORD bytes = 0;
    EXPECT_EQ(PcTextCharBytes("日本語", 2, &bytes, CS), NOERROR);
    EXPECT_EQ(bytes, 6);
    EXPECT_EQ(PcTextCharBytes("ab", 5, &bytes, CS), NOERROR);
    EXPECT_EQ(bytes, 2);
}

TEST(TextChars, IllFormedSequencesAreCharactersOfTheirOwn)
{
    struct Case {
        const char* text;
        WORD chars;
    } cases[] = {
        {"\xC3", 1},          /* a lead byte alone */
        {"\xE6\x97" "a", 2},  /* a cut three-byte sequence, then a */
        {"\xFF\xFE", 2},      /* bytes that never start a character */
        {"\xED\xA0\x80", 3},  /* an encoded surrogate */
        {"\xC0\xAF", 2},      /* an overlong form */
    };
    for (const Case& c : cases) {
        WORD count = 0;
        EXPECT_EQ(PcTextCharCount(c.text, 0xFFFF, &count, CS), NOERROR);
        EXPECT_EQ(count, c.chars) << c.text;
    }
    const char* p = "\xE6\x97";
    EXPECT_EQ(PcCharNext(&p, 0xFFFF, CS), 2);
}

TEST(TextChars, DecodeCopiesOneCharacterAndRefusesASmallBuffer)
{
    const char* text = "日x";
    const char* p = text;
    char buf[5] = {};
    EXPECT_EQ(PcCharDecode(&p, 4, buf, CS), NOERROR);
    EXPECT_EQ(std::string(buf), "日");
    EXPECT_EQ(p, text + 3);
    p = text;
    EXPECT_EQ(PcCharDecode(&p, 2, buf, CS), ERR_TEXT_CHAR_TOO_LONG);
    EXPECT_EQ(p, text);
    EXPECT_EQ(PcCharDecode(nullptr, 4, buf, CS), ERR_TEXT_ARGUMENT);
}

TEST(TextChars, ClassesAnswerZeroWhenIn)
{
    struct Case {
        const char* text;
        const char* classes; /* letters of the classes it is in: a alpha, n alnum, r arith, c cntrl, d digit,
                                l lower, p punct, s space, u upper */
    } cases[] = {
        {"a", "anl"},   {"Z", "anu"},   {"5", "nd"},   {"+", "rp"},   {"-", "rp"},    {"*", "rp"},
        {" ", "s"},     {"\t", "cs"},   {"\x01", "c"}, {"!", "p"},    {"ü", "anl"},   {"Ü", "anu"},
        {"日", "an"},   {"٣", "nd"},    {"×", "rp"},   {"\xC2\xA0", "s"}, {"\xFF", ""}, {"", "c"},
    };
    WORD (*tests[])(const char*, WORD) = {PcCharIsAlpha, PcCharIsAlnum, PcCharIsArith, PcCharIsCntrl, PcCharIsDigit,
                                          PcCharIsLower, PcCharIsPunct, PcCharIsSpace, PcCharIsUpper};
    const char letters[] = "anrcdlpsu";
    for (const Case& c : cases)
        for (int i = 0; i < 9; ++i) {
            bool in = std::string(c.classes).find(letters[i]) != std::string::npos;
            EXPECT_EQ(tests[i](c.text, CS) == 0, in) << "'" << c.text << "' class " << letters[i];
        }
    for (auto* test : tests)
        EXPECT_NE(test(nullptr, CS), 0);
}

TEST(TextFind, AnyCharOfASet)
{
    const char* text = "a;b,c";
    const char* p = text;
    EXPECT_EQ(PcTextFindAnyChar(&p, 5, ",;", 1, CS), NOERROR);
    EXPECT_EQ(p - text, 1);
    p = text + 2;
    EXPECT_EQ(PcTextFindAnyChar(&p, 3, ",;", 1, CS), NOERROR);
    EXPECT_EQ(p - text, 3);
    p = text + 2;
    EXPECT_EQ(PcTextFindAnyChar(&p, 1, ",;", 1, CS), ERR_TEXT_NOT_FOUND);
    EXPECT_EQ(p - text, 2);

    const char* words = "Grüße 日本";
    p = words;
    EXPECT_EQ(PcTextFindAnyChar(&p, 0xFFFF, "本ß", 1, CS), NOERROR);
    EXPECT_EQ(p - words, 4);
    /* A lone continuation byte never matches inside a character. */
    p = words;
    EXPECT_EQ(PcTextFindAnyChar(&p, 0xFFFF, "\xBC", 1, CS), ERR_TEXT_NOT_FOUND);
    /* Without flag 1 the set is a single character. */
    p = words;
    EXPECT_EQ(PcTextFindAnyChar(&p, 0xFFFF, "日G", 0, CS), NOERROR);
    EXPECT_EQ(p - words, 8);
    EXPECT_EQ(PcTextFindAnyChar(nullptr, 1, ",", 1, CS), ERR_TEXT_ARGUMENT);
}

TEST(TextFind, StringStartsAtACharacterAndLiesInTheRegion)
{
    const char* text = "日本語の本";
    const char* p = text;
    EXPECT_EQ(PcTextFindString(&p, 0xFFFF, "本", 3, CS), NOERROR);
    EXPECT_EQ(p - text, 3);
    p = text + 4;
    EXPECT_EQ(PcTextFindString(&p, 0xFFFF, "本", 3, CS), NOERROR);
    EXPECT_EQ(p - text, 12);

    /* é is C3 A9: its second byte alone is no match, nor is a match cut by the region. */
    const char* accented = "éa";
    p = accented;
    EXPECT_EQ(PcTextFindString(&p, 0xFFFF, "\xA9" "a", 2, CS), ERR_TEXT_NOT_FOUND);
    p = "abcdef";
    EXPECT_EQ(PcTextFindString(&p, 4, "de", 2, CS), ERR_TEXT_NOT_FOUND);
    const char* withZero = "ab\0cd";
    p = withZero;
    EXPECT_EQ(PcTextFindString(&p, 5, "cd", 2, CS), ERR_TEXT_NOT_FOUND);
    p = text;
    EXPECT_EQ(PcTextFindString(&p, 0xFFFF, "", 0, CS), NOERROR);
    EXPECT_EQ(p, text);
}

TEST(TextWords, BoundariesForwardAndBack)
{
    /* Words at bytes [0,5) Hello, [7,13) wörld, [14,23) 日本語, [24,26) 42. */
    const char* text = "Hello, wörld 日本語 42";
    struct Case {
        int which; /* 0 next start, 1 next end, 2 previous start, 3 previous end */
        long from;
        long to; /* -1: no such boundary */
    } cases[] = {
        {0, 0, 7},   {0, 2, 7},   {0, 7, 14},  {0, 14, 24}, {0, 24, -1},
        {1, 0, 5},   {1, 2, 5},   {1, 5, 13},  {1, 24, 26}, {1, 26, -1},
        {2, 26, 24}, {2, 24, 14}, {2, 10, 7},  {2, 3, 0},   {2, 0, -1},
        {3, 26, 23}, {3, 24, 23}, {3, 14, 13}, {3, 3, -1},
    };
    for (const Case& c : cases) {
        const char* p = text + c.from;
        BOOL moved = c.which == 0   ? PcWordNextStart(&p, 0xFFFF, CS)
                     : c.which == 1 ? PcWordNextEnd(&p, 0xFFFF, CS)
                     : c.which == 2 ? PcWordPrevStart(&p, text, CS)
                                    : PcWordPrevEnd(&p, text, CS);
        if (c.to < 0) {
            EXPECT_FALSE(moved) << c.which << " from " << c.from;
            EXPECT_EQ(p - text, c.from);
        } else {
            EXPECT_TRUE(moved) << c.which << " from " << c.from;
            EXPECT_EQ(p - text, c.to) << c.which << " from " << c.from;
        }
    }
}

TEST(TextCompare, CollationAndItsOptions)
{
    struct Case {
        const char* a;
        const char* b;
        WORD options;
        int sign;
    } cases[] = {
        {"apple", "Banana", 3, -1}, /* collation, not byte order */
        {"a", "b", 0, -1},          {"b", "a", 0, 1},         {"abc", "abc", 3, 0},
        {"a", "A", 3, -1},          {"a", "A", 1, 0},         {"a", "A", 0, 0},
        {"é", "e", 3, 1},           {"é", "e", 1, 1},         {"é", "e", 2, 0},
        {"É", "e", 2, 1},           {"É", "e", 0, 0},         {"Grüße", "GRÜSSE", 0, 0},
        {"résumé", "resume", 2, 0}, {"a\x01" "b", "ab", 3, -1}, {"", "a", 3, -1},
    };
    for (const Case& c : cases) {
        int order = PcTextCompare(c.a, (WORD)strlen(c.a), c.b, (WORD)strlen(c.b), c.options);
        EXPECT_EQ(order, c.sign) << c.a << " / " << c.b << " options " << c.options;
    }
    EXPECT_EQ(PcTextCompare(nullptr, 5, "", 0, 0), 0);
    /* Lengths count: only the first byte of each text is compared here. */
    EXPECT_EQ(PcTextCompare("ax", 1, "ay", 1, 0), 0);
}

}  // namespace
