/*
 * QDInternational: the empty object, flag and order bits, bounded texts, zone and digits, copies,
 * and the metric preference from the settings file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "datadir.h"
#include "framework.h"
#include "pcenv.h"
#include "qdinter.h"
#include "qdstring.h"
#include "values.h"

namespace {

using qdtest::Thrown;

// Checks a settings object through its setters and getters and, beside them, through the raw
// INTLFORMAT record they share. Most cases use a fixture that gives each one a fresh object; its
// library scope is declared first, so it is constructed before that object and destroyed after it.
// Limits are tested on both sides, and a refused value must leave the stored one alone. The
// pointer from GetINTLFORMAT is live, so a case can write bits into the record and read them back
// through the object.
class International : public ::testing::Test {
protected:
    qdtest::LibraryScope library;
    QDInternational intl = qdtest::CurrentInternational();
};

// Getters and the void flag setters have no return value for a status, so they throw it; the other
// setters return QDERR_NO_BODY instead.
TEST_F(International, EmptyObjectRefusesEverythingButMetric)
{
    QDInternational empty;
    EXPECT_EQ(empty.GetSession(), nullptr);
    EXPECT_EQ(Thrown([&] { empty.GetTimeZone(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { empty.GetAMString(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { empty.GetINTLFORMAT(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { empty.Set24HourFormat(1); }), QDERR_NO_BODY);
    EXPECT_EQ(empty.SetDateOrder(QDDATEORDER_YMD), QDERR_NO_BODY);
    EXPECT_EQ(empty.SetCurrencyDigits(2), QDERR_NO_BODY);
    EXPECT_EQ(empty.SetAMString(QDString("am")), QDERR_NO_BODY);
    EXPECT_EQ(empty.GetUseMetricMeasurements(), 0);
    {
        // Inside this scope the status that a setter would return is thrown. The braces end the
        // scope before the last check.
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(Thrown([&] { return empty.SetTimeZone(QDTIMEZONE_GMT); }), QDERR_NO_BODY);
    }
    EXPECT_EQ(Thrown([&] { QDInternational bad(qdtest::SomeSession(), nullptr); }), QDERR_ASSERTION_FAILED);
}

// The one empty object answers both times, so the answer cannot come from its own record or from a
// cached value. 16384 is 0x4000; 0x3FFF sets every lower bit but not that one, so only this bit
// may decide.
TEST(InternationalMetric, ReadsPreferencesAtEveryCall)
{
    qdtest::LibraryScope library;
    qdtest::TempDataDir dir(std::map<std::string, std::string>{{"Preferences", "16384"}});
    ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
    QDInternational empty;
    EXPECT_EQ(empty.GetUseMetricMeasurements(), 1);
    ASSERT_EQ(PcEnvSetInt("Preferences", 0x3FFF), NOERROR);
    EXPECT_EQ(empty.GetUseMetricMeasurements(), 0);
    PcTerm();
}

// The limits leave room for a terminator: four characters fit a five-byte field, and 31 fit where
// 32 are refused.
TEST_F(International, TextFieldsAreBounded)
{
    EXPECT_EQ(intl.SetAMString(QDString("vorm")), 0u);
    EXPECT_EQ(std::string(intl.GetAMString().GetBuf()), "vorm");
    EXPECT_EQ(intl.SetAMString(QDString("vormi")), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(std::string(intl.GetAMString().GetBuf()), "vorm");
    std::string thirtyOne(31, 'x');
    EXPECT_EQ(intl.SetTodayString(QDString(thirtyOne.c_str())), 0u);
    EXPECT_EQ(intl.SetTodayString(QDString((thirtyOne + "y").c_str())), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(std::string(intl.GetTodayString().GetBuf()), thirtyOne);
    /* Lengths count bytes: a two-character text of six bytes does not fit a five-byte field. */
    EXPECT_EQ(intl.SetCurrencySymbol(QDString(QDPlatformText("\xE2\x82\xAC\xE2\x82\xAC"))), QDERR_OUT_OF_RANGE);

    ASSERT_EQ(intl.SetDecimalSeparator(QDString(",")), 0u);
    const INTLFORMAT* record = intl.GetINTLFORMAT();
    EXPECT_EQ(record->decimalString[0], ',');
    // The unused tail must be zero too, so that no bytes of an earlier, longer text stay in the
    // record.
    for (int i = 1; i < INTL_STRING_SIZE; ++i)
        EXPECT_EQ(record->decimalString[i], 0) << i;
    ASSERT_EQ(intl.SetDateSeparator(QDString()), 0u); /* empty is allowed: all zero */
    for (char c : record->dateString)
        EXPECT_EQ(c, 0);
}

TEST_F(International, FlagsAndDateOrder)
{
    const struct {
        int (QDInternational::*get)() const;
        void (QDInternational::*set)(int);
        WORD bit;
    } flags[] = {{&QDInternational::GetCurrencySymbolSuffix, &QDInternational::SetCurrencySymbolSuffix, 0x0001},
                 {&QDInternational::GetCurrencySpace, &QDInternational::SetCurrencySpace, 0x0002},
                 {&QDInternational::GetLeadingZero, &QDInternational::SetLeadingZero, 0x0004},
                 {&QDInternational::Get24HourFormat, &QDInternational::Set24HourFormat, 0x0008},
                 {&QDInternational::GetDSTObserved, &QDInternational::SetDSTObserved, 0x0010}};
    INTLFORMAT* record = intl.GetINTLFORMAT();
    // Setting 7 must read back as exactly 1, neither 7 nor the mask, for instance 0x0010.
    for (const auto& f : flags) {
        (intl.*f.set)(7);
        EXPECT_EQ((intl.*f.get)(), 1);
        EXPECT_TRUE(record->flags & f.bit);
        (intl.*f.set)(0);
        EXPECT_EQ((intl.*f.get)(), 0);
        EXPECT_FALSE(record->flags & f.bit);
    }

    record->flags = 0;
    EXPECT_EQ(intl.GetDateOrder(), QDDATEORDER_MDY);
    // With both order bits set, 0x40 wins over 0x80.
    record->flags = 0x40 | 0x80;
    EXPECT_EQ(intl.GetDateOrder(), QDDATEORDER_DMY);
    // 0x0068 is 0x40 + 0x20 + 0x08. Choosing YMD clears the first two and adds 0x80, while the
    // unrelated 0x08 survives, giving 0x88.
    record->flags = 0x0068;
    EXPECT_EQ(intl.SetDateOrder(QDDATEORDER_YMD), 0u);
    EXPECT_EQ(record->flags, 0x0088);
}

TEST_F(International, ZoneDigitsAndCopies)
{
    EXPECT_EQ(intl.SetTimeZone(QDTIMEZONE_INDIA), 0u);
    EXPECT_EQ(intl.GetINTLFORMAT()->timeZone, -205);
    EXPECT_EQ(intl.GetTimeZone(), QDTIMEZONE_INDIA);
    EXPECT_EQ(intl.SetCurrencyDigits(15), 0u);
    EXPECT_EQ(intl.GetCurrencyDigits(), 15u);
    EXPECT_EQ(intl.SetCurrencyDigits(16), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(intl.GetCurrencyDigits(), 15u);

    // A copy has a record of its own but shares the session: changing its digits to 3 leaves 15 in
    // the source.
    QDInternational copy(intl);
    ASSERT_EQ(copy.SetCurrencyDigits(3), 0u);
    ASSERT_EQ(copy.SetPMString(QDString("nm")), 0u);
    EXPECT_EQ(intl.GetCurrencyDigits(), 15u);
    EXPECT_EQ(copy.GetSession(), intl.GetSession());
    QDInternational assigned;
    // The target starts without a record, so assignment must supply one. The comparison covers
    // every byte, including text tails.
    assigned = copy;
    EXPECT_EQ(std::memcmp(assigned.GetINTLFORMAT(), copy.GetINTLFORMAT(), sizeof(INTLFORMAT)), 0);
    EXPECT_EQ(std::string(assigned.GetPMString().GetBuf()), "nm");
    // Self-assignment must not lose the record before it has been copied.
    assigned = assigned;
    EXPECT_EQ(assigned.GetCurrencyDigits(), 3u);
}

}  // namespace
