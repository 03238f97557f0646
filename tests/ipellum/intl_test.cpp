/*
 * Engine international settings and number text: every format and attribute, two sets of
 * separators, parsing with its failures, and bounded buffers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "datadir.h"
#include "pellum.h"
#include "timezone.h"

namespace {

// Holds two settings records, us and german, for formatting and parsing. gtest builds a new
// fixture for each test, so a test may change a record without affecting the next.
class NumberText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fills the fields that are not set below. Those the expected number texts depend on are
        // then fixed, and flags is assigned whole, so that no suffix or space flag is carried over
        // from the current settings.
        PcIntlGet(&us);
        us.flags = (WORD)(INTL_NUMBER_LEADING_ZERO | INTL_DATE_MDY);
        us.currencyDigits = 2;
        std::strcpy(us.currencyString, "$");
        std::strcpy(us.thousandString, ",");
        std::strcpy(us.decimalString, ".");
        // Copied only once us is complete: german keeps its leading zero and two currency digits,
        // and the |= below adds to those flags.
        german = us;
        german.flags |= INTL_CURRENCY_SUFFIX | INTL_CURRENCY_SPACE;
        std::strcpy(german.currencyString, "\xE2\x82\xAC"); /* the euro sign, three bytes */
        // The two separators trade places, so 1,234.5 under us is 1.234,5 here.
        std::strcpy(german.thousandString, ".");
        std::strcpy(german.decimalString, ",");
    }

    // Takes the format before the digits, while NFMT has the digits first. Both are BYTE, so
    // swapped arguments would still compile.
    std::string Format(double value, const INTLFORMAT* intl, BYTE format, BYTE digits, BYTE attributes = 0)
    {
        NFMT nfmt = {digits, format, attributes, 0};
        char buf[40];
        WORD length = 0;
        STATUS status = PcNumberToText(intl, &nfmt, &value, buf, sizeof buf, &length);
        EXPECT_EQ(status, NOERROR) << value;
        // The length leaves out the terminating zero and counts bytes, so the euro sign adds
        // three.
        EXPECT_EQ(length, std::strlen(buf));
        return buf;
    }

    INTLFORMAT us, german;
};

TEST_F(NumberText, FormatsAndAttributes)
{
    // The digits field counts decimals in the fixed and scientific formats: 1234.5 with 2 gives
    // 1234.50 and 1.23E+03. Currency goes by currencyDigits instead, so 8 and 0 both give two
    // decimals. The general format shows what the value needs, even the ten digits of 1234567.891
    // with 8 asked for. Percent multiplies before rounding: 0.1234 becomes 12.34 and then 12.3%.
    const struct {
        double value;
        bool useGerman;
        BYTE format, digits, attributes;
        const char* expected;
    } cases[] = {
        {1234.5, false, NFMT_GENERAL, 8, 0, "1234.5"},
        {1234.5, false, NFMT_GENERAL, 8, NATTR_PUNCTUATED, "1,234.5"},
        {1234567.891, true, NFMT_GENERAL, 8, NATTR_PUNCTUATED, "1.234.567,891"},
        {0.1, false, NFMT_GENERAL, 8, 0, "0.1"},
        {1e20, false, NFMT_GENERAL, 8, 0, "1E+20"},
        {-2.5e-7, false, NFMT_GENERAL, 8, 0, "-2.5E-07"},
        {0, false, NFMT_GENERAL, 8, 0, "0"},
        {1234.5, false, NFMT_FIXED, 2, 0, "1234.50"},
        {2.675, false, NFMT_FIXED, 0, 0, "3"},
        {-1234.5, true, NFMT_FIXED, 3, NATTR_PUNCTUATED, "-1.234,500"},
        {-5, false, NFMT_FIXED, 2, NATTR_PARENS, "(5.00)"},
        {-0.001, false, NFMT_FIXED, 2, 0, "0.00"}, /* rounds to zero: no sign */
        {1234.5, false, NFMT_SCIENTIFIC, 2, 0, "1.23E+03"},
        {-0.000123, true, NFMT_SCIENTIFIC, 1, 0, "-1,2E-04"},
        {1234.5, false, NFMT_CURRENCY, 8, NATTR_PUNCTUATED, "$1,234.50"},
        {-1234.5, false, NFMT_CURRENCY, 0, NATTR_PARENS, "($1234.50)"},
        {1234.5, true, NFMT_CURRENCY, 0, NATTR_PUNCTUATED, "1.234,50 \xE2\x82\xAC"},
        {0.25, false, NFMT_GENERAL, 8, NATTR_PERCENT, "25%"},
        {0.1234, false, NFMT_FIXED, 1, NATTR_PERCENT, "12.3%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.value, c.useGerman ? &german : &us, c.format, c.digits, c.attributes), c.expected)
            << c.value;

    // Only us changes; german is a separate copy.
    us.flags &= (WORD)~INTL_NUMBER_LEADING_ZERO;
    EXPECT_EQ(Format(0.5, &us, NFMT_FIXED, 2), ".50");
    // With no currency digits 7.4 becomes $7, although the format record asks for 2.
    us.currencyDigits = 0;
    EXPECT_EQ(Format(7.4, &us, NFMT_CURRENCY, 2), "$7");
}

// Formats each value in each format under both records and parses the text back, which must
// consume it to the end and give the value within the rounding the text allows.
TEST_F(NumberText, ParsesWhatItFormatsUnderBothSettings)
{
    const double values[] = {0, 1234.5, -1234.5, 0.001, 98765432.125, -7};
    const struct {
        BYTE format, digits, attributes;
    } formats[] = {{NFMT_GENERAL, 8, 0},
                   {NFMT_GENERAL, 8, NATTR_PUNCTUATED},
                   {NFMT_FIXED, 3, NATTR_PUNCTUATED | NATTR_PARENS},
                   {NFMT_SCIENTIFIC, 9, 0},
                   {NFMT_CURRENCY, 8, NATTR_PUNCTUATED},
                   {NFMT_FIXED, 5, NATTR_PERCENT}};
    for (const INTLFORMAT* intl : {&us, &german})
        for (const auto& f : formats)
            for (double value : values) {
                std::string text = Format(value, intl, f.format, f.digits, f.attributes);
                const char* p = text.c_str();
                // A value none of the cases has, so a call that stores nothing is noticed.
                double back = 99;
                ASSERT_EQ(PcTextToNumber(intl, nullptr, &p, (WORD)text.size(), &back), NOERROR) << text;
                EXPECT_EQ(*p, 0) << text;
                /* Within what the text shows: its decimals, or nine significant digits. */
                double shown = f.format == NFMT_CURRENCY ? 0.005
                               : f.format == NFMT_FIXED  ? 0.5 * std::pow(10.0, -f.digits)
                                                         : std::fabs(value) * 1e-9;
                if (f.attributes & NATTR_PERCENT)
                    shown /= 100;
                // The added 1e-12 keeps the bound above zero when the value is 0.
                EXPECT_NEAR(back, value, shown + 1e-12) << text;
            }
}

TEST_F(NumberText, ParsingStopsAtTheNumberAndRefusesNonNumbers)
{
    const char* text = "12.5kg";
    const char* p = text;
    double value = 0;
    // 80 is more than the text has: the length is an upper limit, and a terminating zero ends the
    // text sooner.
    ASSERT_EQ(PcTextToNumber(&us, nullptr, &p, 80, &value), NOERROR);
    EXPECT_EQ(value, 12.5);
    EXPECT_EQ(std::string(p), "kg");

    text = "  -3 ";
    p = text;
    ASSERT_EQ(PcTextToNumber(&us, nullptr, &p, 80, &value), NOERROR);
    EXPECT_EQ(value, -3);
    // The spaces after the number are consumed along with those before it.
    EXPECT_EQ(*p, 0);

    text = "123456";
    p = text;
    ASSERT_EQ(PcTextToNumber(&us, nullptr, &p, 3, &value), NOERROR); /* the length bounds the text */
    EXPECT_EQ(value, 123);

    // Each lacks something a number needs: digits, the closing parenthesis, or a digit ahead of
    // the thousands separator. The last is too large for a double. A refusal leaves both the value
    // and the text pointer as they were, so a caller can try another reading from the same place.
    for (const char* bad : {"", "abc", "-", "(5", ",5", "$", "1e999"}) {
        p = bad;
        value = 42;
        EXPECT_EQ(PcTextToNumber(&us, nullptr, &p, 80, &value), ERR_NUMBER_TEXT) << bad;
        EXPECT_EQ(value, 42) << bad;
        EXPECT_EQ(p, bad) << bad;
    }
    p = nullptr;
    EXPECT_EQ(PcTextToNumber(&us, nullptr, &p, 80, &value), ERR_NUMBER_TEXT);
}

TEST_F(NumberText, BadValuesAndSmallBuffers)
{
    NFMT general = {8, NFMT_GENERAL, 0, 0};
    char buf[40];
    std::memset(buf, 'x', sizeof buf);
    // Not zero, so that the failed call is seen to clear it.
    WORD length = 7;
    double value = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(PcNumberToText(&us, &general, &value, buf, sizeof buf, &length), ERR_NUMBER_VALUE);
    EXPECT_EQ(length, 0);
    value = std::numeric_limits<double>::infinity();
    EXPECT_EQ(PcNumberToText(&us, &general, &value, buf, sizeof buf, &length), ERR_NUMBER_VALUE);
    NFMT fixed = {15, NFMT_FIXED, 0, 0};
    // As fixed text this has 301 digits before the decimal point, far beyond the 40 bytes of buf.
    value = 1e300;
    EXPECT_EQ(PcNumberToText(&us, &fixed, &value, buf, sizeof buf, &length), ERR_TEXT_BUFFER);
    value = 123456;
    // Six digits and the terminating zero need seven bytes. With four given, the buffer is left as
    // an empty text, and the x at buf[4] shows that nothing was written past the size passed in.
    EXPECT_EQ(PcNumberToText(&us, &general, &value, buf, 4, &length), ERR_TEXT_BUFFER);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[4], 'x');
    NFMT unknown = {2, 7, 0, 0};
    EXPECT_EQ(PcNumberToText(&us, &unknown, &value, buf, sizeof buf, &length), ERR_TEXT_FORMAT);
}

TEST(NumberDefaults, NullRecordsUseTheCurrentSettings)
{
    double value = 1234.5;
    char buf[40];
    WORD length = 0;
    // Without a format record the number comes out in general form and unpunctuated, while parsing
    // still accepts the thousands separator.
    ASSERT_EQ(PcNumberToText(nullptr, nullptr, &value, buf, sizeof buf, &length), NOERROR);
    EXPECT_EQ(std::string(buf), "1234.5");
    const char* p = "1,234.5";
    double back = 0;
    ASSERT_EQ(PcTextToNumber(nullptr, nullptr, &p, 80, &back), NOERROR);
    EXPECT_EQ(back, 1234.5);
}

TEST(IntlGet, DefaultsAndTheProcessZone)
{
    qdtest::ScopedTimeZone zone("America/New_York");
    INTLFORMAT intl;
    // Fills the record with nonzero bytes, so any byte PcIntlGet leaves unwritten shows up in the
    // check of todayString's tail.
    std::memset(&intl, 0x55, sizeof intl);
    PcIntlGet(&intl);
    // Masking all three orders before comparing also proves that the other two are off.
    EXPECT_EQ(intl.flags & (INTL_DATE_MDY | INTL_DATE_DMY | INTL_DATE_YMD), INTL_DATE_MDY);
    EXPECT_TRUE(intl.flags & INTL_DAYLIGHT_SAVINGS);
    EXPECT_TRUE(intl.flags & INTL_NUMBER_LEADING_ZERO);
    EXPECT_FALSE(intl.flags & INTL_CLOCK_24_HOUR);
    // Hours west of Greenwich count as positive: New York is 5, its standard offset even while
    // summer time is in force, and Tokyo, to the east, is -9.
    EXPECT_EQ(intl.timeZone, 5);
    EXPECT_EQ(intl.currencyDigits, 2);
    EXPECT_STREQ(intl.amString, "AM");
    EXPECT_STREQ(intl.dateString, "/");
    EXPECT_STREQ(intl.todayString, "Today");
    /* Text fields are zero after their text. */
    for (size_t i = std::strlen(intl.todayString); i < sizeof intl.todayString; ++i)
        EXPECT_EQ(intl.todayString[i], 0);

    qdtest::ScopedTimeZone tokyo("Asia/Tokyo");
    PcIntlGet(&intl);
    EXPECT_EQ(intl.timeZone, -9);
    EXPECT_FALSE(intl.flags & INTL_DAYLIGHT_SAVINGS);
}

TEST(IntlGet, SettingsOverrideTheDefaults)
{
    qdtest::TempDataDir dir({{"DateOrder", "DMY"},
                             {"DateSeparator", "."},
                             {"DecimalSeparator", ","},
                             {"ThousandSeparator", "."},
                             {"CurrencySymbol", "CHF"},
                             {"CurrencyDigits", "3"},
                             {"CurrencySuffix", "1"},
                             {"Clock24Hour", "1"},
                             {"LeadingZero", "0"},
                             {"TodayString", "Heute"},
                             {"AMString", "too long"}});
    ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
    INTLFORMAT intl;
    PcIntlGet(&intl);
    // The setting replaces the default order; the month-first flag must not remain beside it.
    EXPECT_EQ(intl.flags & (INTL_DATE_MDY | INTL_DATE_DMY | INTL_DATE_YMD), INTL_DATE_DMY);
    EXPECT_TRUE(intl.flags & INTL_CLOCK_24_HOUR);
    EXPECT_TRUE(intl.flags & INTL_CURRENCY_SUFFIX);
    EXPECT_FALSE(intl.flags & INTL_NUMBER_LEADING_ZERO);
    EXPECT_EQ(intl.currencyDigits, 3);
    EXPECT_STREQ(intl.dateString, ".");
    EXPECT_STREQ(intl.currencyString, "CHF");
    EXPECT_STREQ(intl.todayString, "Heute");
    EXPECT_STREQ(intl.amString, "AM"); /* a text too long for its field keeps the default */

    /* The null record now means these settings. */
    double value = 1234.5;
    // The 0 digits give way to the CurrencyDigits setting of 3. CHF follows without a space
    // because the suffix was set but no space was.
    NFMT currency = {0, NFMT_CURRENCY, NATTR_PUNCTUATED, 0};
    char buf[40];
    WORD length;
    ASSERT_EQ(PcNumberToText(nullptr, &currency, &value, buf, sizeof buf, &length), NOERROR);
    EXPECT_STREQ(buf, "1.234,500CHF");
    PcTerm();
}

}  // namespace
