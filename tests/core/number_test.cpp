/*
 * QDNumber and QDNumberFormat: the record bytes, whole-text parsing with its single failure status,
 * and formatting through the platform under the current and given settings.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework.h"
#include "qdinter.h"
#include "qdnumber.h"
#include "qdstring.h"
#include "values.h"

namespace {

using qdtest::Thrown;

// The one status that each unreadable text below must give; an empty text has its own,
// QDERR_NULL_STRING.
const QDRESULT NotANumber = QDPlatformStatus(ERR_NUMBER_TEXT);

// Fixture that gives each test its own LibraryScope, and a helper that turns a number into a
// std::string for comparison.
class Number : public ::testing::Test {
protected:
    // Checks the status itself, so callers compare only the text. A null format or intl is passed
    // straight on to GetText, which then works without a given setting.
    static std::string Text(const QDNumber& number, QDNumberFormat* format = nullptr, QDInternational* intl = nullptr)
    {
        QDString text;
        EXPECT_EQ(number.GetText(&text, format, intl), 0u);
        return text.GetBuf();
    }

    qdtest::LibraryScope library;
};

TEST_F(Number, FormatRecordBytes)
{
    QDNumberFormat format;
    EXPECT_EQ(format.GetNFMT()->digits, 8);
    EXPECT_EQ(format.GetNFMT()->format, 0);
    EXPECT_EQ(format.GetPunctuated() + format.GetParentheses() + format.GetPercentage(), 0);
    EXPECT_EQ(format.SetFormat(QDNUMBERFORMAT_CURRENCY), 0u);
    {
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(format.SetFormat((QDNUMBERFORMAT)4), QDERR_OUT_OF_RANGE); /* returned, not thrown */
    }
    EXPECT_EQ(format.GetNFMT()->format, NFMT_CURRENCY);
    // The call succeeds although 300 does not fit the record's digits: only the low byte stays,
    // 300 - 256 = 44.
    EXPECT_EQ(format.SetDigits(300), 0u);
    EXPECT_EQ(format.GetNFMT()->digits, 44);
    format.SetPunctuated(1);
    // Any nonzero value sets the flag. The 5 becomes the single bit NATTR_PERCENT and reads back
    // as 1 from the copy below.
    format.SetPercentage(5);
    EXPECT_EQ(format.GetNFMT()->attributes, NATTR_PUNCTUATED | NATTR_PERCENT);
    format.SetPunctuated(0);
    EXPECT_EQ(format.GetPunctuated(), 0);
    // The copy has its own record: setting parentheses in it leaves the source without them, while
    // the percentage set earlier came along.
    QDNumberFormat copy(format);
    copy.SetParentheses(1);
    EXPECT_EQ(format.GetParentheses(), 0);
    EXPECT_EQ(copy.GetPercentage(), 1);
}

TEST_F(Number, ParsesTheWholeTextOrNothing)
{
    const struct {
        const char* text;
        QDRESULT status;
        double value;
    } cases[] = {{"1234.5", 0, 1234.5},     {"  -3 ", 0, -3},         {"1,234,567", 0, 1234567},
                 {"$12.50", 0, 12.5},       {"(7)", 0, -7},            {"25%", 0, 0.25},
                 {"1.5E3", 0, 1500},        {"12 kg", NotANumber, 0},  {"abc", NotANumber, 0},
                 {"1.2.3", NotANumber, 0},  {"", QDERR_NULL_STRING, 0}};
    for (const auto& c : cases) {
        // Starting from 99 shows that a failed conversion does not keep the old value but leaves
        // 0.
        QDNumber number(99.0);
        EXPECT_EQ(number.ConvertString(QDString(c.text)), c.status) << c.text;
        EXPECT_EQ((double)number, c.value) << c.text;
    }

    DWORD status = 0;
    // With a status pointer the failure is reported there and the number becomes 0. With a null
    // pointer it is thrown, and with throw-all-errors on it is thrown even though a pointer was
    // given.
    QDNumber quiet(QDString("12 kg"), &status);
    EXPECT_EQ(status, NotANumber);
    EXPECT_EQ(quiet.GetValue(), 0.0);
    EXPECT_EQ(Thrown([] { QDNumber loud(QDString("12 kg"), nullptr); }), NotANumber);
    {
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(Thrown([&] { QDNumber loud(QDString("x"), &status); }), NotANumber);
    }
    QDNumber assigned;
    // An assignment has no way to hand back a status, so an unreadable text is thrown, and the
    // number can still be assigned afterwards.
    EXPECT_EQ(Thrown([&] { assigned = QDString("seven"); }), NotANumber);
    EXPECT_EQ(assigned.GetValue(), 0.0);
    assigned = QDString("7");
    EXPECT_EQ(assigned.GetValue(), 7.0);
}

TEST_F(Number, BeforeTheLibraryStarts)
{
    // Both strings are made while the library is up, so only the QDNumber calls run in the
    // uninitialized state.
    QDString text("5"), out;
    qdtest::AsIfNotInitialized([&] {
        DWORD status = 0;
        QDNumber number(text, &status);
        EXPECT_EQ(status, QDERR_NOT_INITIALIZED);
        EXPECT_EQ(number.GetText(&out), QDERR_NOT_INITIALIZED);
    });
}

TEST_F(Number, FormatsThroughThePlatform)
{
    QDNumber number(-1234.5);
    EXPECT_EQ(Text(number), "-1234.5");
    QDNumberFormat format;
    ASSERT_EQ(format.SetFormat(QDNUMBERFORMAT_FIXED), 0u);
    ASSERT_EQ(format.SetDigits(2), 0u);
    format.SetPunctuated(1);
    format.SetParentheses(1);
    // The parentheses take the place of the minus sign, and two digits turn .5 into .50. The same
    // format with the continental settings only swaps the separators.
    EXPECT_EQ(Text(number, &format), "(1,234.50)");
    QDInternational continental = qdtest::Continental();
    EXPECT_EQ(Text(number, &format, &continental), "(1.234,50)");
    QDString text;
    EXPECT_EQ(number.GetText(format, continental, &text), 0u);
    EXPECT_EQ(std::string(text.GetBuf()), "(1.234,50)");
    ASSERT_EQ(format.SetFormat(QDNUMBERFORMAT_SCIENTIFIC), 0u);
    format.SetParentheses(0);
    // The two digits set earlier still apply, so 0.000123 becomes 1.23E-04.
    EXPECT_EQ(Text(QDNumber(0.000123), &format), "1.23E-04");

    EXPECT_EQ(number.GetText(nullptr, nullptr, nullptr), QDERR_NULL_POINTER);
    // A default-constructed QDInternational is refused as an argument, unlike a null pointer,
    // which is accepted.
    QDInternational empty;
    EXPECT_EQ(number.GetText(&text, nullptr, &empty), QDERR_UNINITIALIZED_ARGUMENT);
    // In fixed format 1e300 needs 301 digits before the decimal point. The failure must leave the
    // output string as the earlier successful call filled it.
    QDNumber huge(1e300);
    ASSERT_EQ(format.SetFormat(QDNUMBERFORMAT_FIXED), 0u);
    EXPECT_EQ(huge.GetText(&text, &format, nullptr), QDERR_CONVERSION); /* does not fit 40 bytes */
    EXPECT_EQ(std::string(text.GetBuf()), "(1.234,50)");                 /* unchanged */
}

}  // namespace
