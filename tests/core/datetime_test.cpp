/*
 * QDDatetime: its states and the checks that guard them, setting and adjusting across a
 * daylight-saving change and a leap day, comparing, and text both ways under two settings.
 */
#include <gtest/gtest.h>

#include <string>

#include "datadir.h"
#include "framework.h"
#include "pcenv.h"
#include "qddtime.h"
#include "qdinter.h"
#include "qdstring.h"
#include "values.h"

namespace {

using qdtest::Thrown;

// Runs each test with the library started and the time zone fixed to UTC, so that expected hours
// do not depend on the machine. Members are built in the order declared and destroyed in reverse,
// so the zone object goes before the library scope. Tests that need another zone put a second
// ScopedTimeZone on top.
class Datetime : public ::testing::Test {
protected:
    // Builds a value with both a date and a time, seconds and hundredths zero. It uses EXPECT
    // because the fatal ASSERT macros need a function that returns void, so a rejected field is
    // reported but the value is still returned.
    static QDDatetime Made(DWORD month, DWORD day, DWORD year, DWORD hour, DWORD minute)
    {
        QDDatetime value;
        EXPECT_EQ(value.SetDate(month, day, year), 0u);
        EXPECT_EQ(value.SetTime(hour, minute, 0, 0), 0u);
        return value;
    }
    static std::string Text(const QDDatetime& value, QDDatetimeFormat* format = nullptr, QDInternational* intl = nullptr)
    {
        QDString text;
        EXPECT_EQ(value.GetText(&text, format, intl), 0u);
        return text.GetBuf();
    }

    qdtest::LibraryScope library;
    qdtest::ScopedTimeZone zone{"UTC"};
};

// Calls that return a field directly have no status to give back, so they throw; calls that fill
// pointers return the same code. SetYear also needs an existing date to change, so it is refused
// on an unset value, on the wildcard and on the maximum.
TEST_F(Datetime, UnsetAndWildcardRefuseTheirMissingParts)
{
    QDDatetime value;
    DWORD month;
    QDString text;
    EXPECT_TRUE(value.IsUnset());
    EXPECT_EQ(Thrown([&] { value.GetYear(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { value.GetTIMEDATE(); }), QDERR_NO_BODY);
    EXPECT_EQ(value.GetDate(&month, nullptr, nullptr), QDERR_NO_BODY);
    EXPECT_EQ(value.GetText(&text), QDERR_NO_BODY);
    EXPECT_EQ(value.SetYear(2026), QDERR_NO_BODY);

    value.SetDateToWildCard();
    // As these tests read it, the marker is 0 for the minimum, 1 for the maximum, 2 for a value
    // lacking its date, its time or both, and 3 for one with both parts.
    EXPECT_EQ(value.GetSpecialMarker(), 2);
    EXPECT_EQ(Thrown([&] { value.GetYear(); }), QDERR_SPECIAL_DATETIME);
    EXPECT_EQ(value.GetDate(&month, nullptr, nullptr), QDERR_SPECIAL_DATETIME);
    EXPECT_EQ(value.GetText(&text), QDERR_SPECIAL_DATETIME);
    EXPECT_EQ(PcTimeDatePart(&value.GetTIMEDATE()), ANYDAY);
    EXPECT_EQ(PcTimeTimePart(&value.GetTIMEDATE()), ALLDAY);

    QDDatetime maximum(QDDATETIMESPECIAL_MAXIMUM);
    EXPECT_EQ(maximum.SetYear(2026), QDERR_SPECIAL_DATETIME);
    EXPECT_EQ(maximum.GetSpecialMarker(), 1);
    {
        // Within this scope the status that was returned above arrives as an exception.
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(Thrown([&] { return value.GetDate(&month, nullptr, nullptr); }), QDERR_SPECIAL_DATETIME);
    }
}

// Up to 1752 a year divisible by 4 is a leap year, so 1700 counts. After that the Gregorian rule
// drops centuries not divisible by 400: 1800 and 1900 do not count, 2000 does.
TEST_F(Datetime, LeapYearRuleChangesAfter1752)
{
    const struct {
        DWORD year;
        BOOL leap;
    } cases[] = {{1700, TRUE}, {1600, TRUE}, {1800, FALSE}, {1900, FALSE}, {2000, TRUE}, {1996, TRUE}, {1999, FALSE}};
    for (const auto& c : cases) {
        QDDatetime value;
        // 1 March exists in leap and common years alike, so the date is accepted for each case and
        // does not give the answer away.
        ASSERT_EQ(value.SetDate(3, 1, c.year), 0u);
        EXPECT_EQ(value.IsLeapYear(), c.leap) << c.year;
    }
}

TEST_F(Datetime, SetDateMakesADateOnlyValue)
{
    QDDatetime value;
    ASSERT_EQ(value.SetDate(2, 29, 2024), 0u);
    EXPECT_EQ(value.GetSpecialMarker(), 2);
    EXPECT_TRUE(value.IsDateValid());
    EXPECT_EQ(PcTimeTimePart(&value.GetTIMEDATE()), ALLDAY);
    // The broken-down time holds noon as a filler although the stamp says ALLDAY. GetHour below
    // refuses to pass that filler off as a real hour.
    EXPECT_EQ(value.GetTIME().hour, 12);
    // With Thursday as 5, the count starts at Sunday as 1.
    EXPECT_EQ(value.GetDayOfWeek(), 5u); /* Thursday */
    // 31 days of January plus 29 of February make 60.
    EXPECT_EQ(value.GetDayOfYear(), 60u);
    EXPECT_EQ(Thrown([&] { value.GetHour(); }), QDERR_SPECIAL_DATETIME);
    EXPECT_EQ(Text(value), "02/29/2024");

    ASSERT_EQ(value.SetTime(8, 15, 30, 0), 0u);
    EXPECT_EQ(value.GetSpecialMarker(), 3);
    EXPECT_EQ(value.GetHour(), 8u);
    EXPECT_EQ(Text(value), "02/29/2024 08:15:30 AM");

    /* Rejected fields leave the value as it was. */
    QDDatetime before(value);
    // 2023 has no 29 February, 13 is past the last month and 24 past the last hour. The comparison
    // with `before` shows that no field was stored on the way to the refusal.
    EXPECT_EQ(value.SetDate(2, 29, 2023), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(value.SetDate(13, 1, 2024), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(value.SetTime(24, 0, 0, 0), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(value.Compare(before), 0);
    EXPECT_EQ(value.GetMonth(), 2u);

    /* Year 0 means this year. */
    TIMEDATE stamp;
    PcTimeNow(&stamp);
    // The expected year is taken from the platform's clock, so the check does not depend on when
    // it runs.
    QDDatetime today(stamp);
    ASSERT_EQ(value.SetDate(7, 4, 0), 0u);
    EXPECT_EQ(value.GetYear(), today.GetYear());

    QDDatetime end;
    ASSERT_EQ(end.SetDate(12, 31, 2024), 0u);
    EXPECT_EQ(end.GetDayOfYear(), 366u);
}

TEST_F(Datetime, TimeOnlyValueKeepsItsClockTime)
{
    // A zone away from GMT makes the check meaningful: a time-only stamp that was shifted by the
    // zone offset would read back as an hour other than 10.
    qdtest::ScopedTimeZone berlin("Europe/Berlin");
    QDDatetime value;
    ASSERT_EQ(value.SetTime(10, 30, 0, 0), 0u);
    EXPECT_EQ(value.GetSpecialMarker(), 2);
    EXPECT_FALSE(value.IsDateValid());
    EXPECT_EQ(PcTimeDatePart(&value.GetTIMEDATE()), ANYDAY);
    EXPECT_EQ(Text(value), "10:30:00 AM");

    /* The stored stamp reads back as the same clock time. */
    QDDatetime back(value.GetTIMEDATE());
    EXPECT_EQ(back.GetHour(), 10u);
    EXPECT_EQ(back.GetMinute(), 30u);
    EXPECT_FALSE(back.IsDateValid());

    // 10:30 plus 15 hours is 25:30, which wraps to 01:30. The date part stays ANYDAY because there
    // is no day to carry into.
    ASSERT_EQ(value.AdjustTime(15, 0, 0, 0), 0u); /* past midnight: the day is lost */
    EXPECT_EQ(PcTimeDatePart(&value.GetTIMEDATE()), ANYDAY);
    EXPECT_EQ(value.GetHour(), 1u);
    EXPECT_EQ(Text(value), "01:30:00 AM");
    // 250 hundredths carry over into 2 seconds and 50 hundredths.
    ASSERT_EQ(value.AdjustTime(0, 0, 0, 250), 0u);
    EXPECT_EQ(value.GetSecond(), 2u);
    EXPECT_EQ(value.GetHundredth(), 50u);
    // Without a date there is nothing to move by a day, so the status is the one for special
    // values.
    EXPECT_EQ(value.AdjustDate(0, 1, 0), QDERR_SPECIAL_DATETIME);
}

// AdjustDate moves the calendar and keeps the clock time; AdjustTime moves by elapsed time and
// lets the clock reading shift. The two differ exactly when a daylight-saving change lies between
// start and end.
TEST_F(Datetime, AdjustAcrossTheDaylightSavingChange)
{
    qdtest::ScopedTimeZone berlin("Europe/Berlin");
    QDDatetime value = Made(3, 28, 2026, 12, 0);
    EXPECT_FALSE(value.IsDSTInEffect());
    EXPECT_EQ(value.GetTimeZone(), QDTIMEZONE_CENTRAL_EUROPE);
    QDDatetime start(value);
    // Clocks in Berlin go forward on 29 March 2026. Noon to noon therefore spans 23 hours, which
    // the difference in seconds confirms.
    ASSERT_EQ(value.AdjustDate(0, 1, 0), 0u);
    EXPECT_EQ(value.GetDay(), 29u);
    EXPECT_EQ(value.GetHour(), 12u);
    EXPECT_TRUE(value.IsDSTInEffect());
    EXPECT_EQ(value - start, 23 * 3600);

    // 24 elapsed hours back from noon summer time reach 11:00 winter time on the 28th, not noon.
    ASSERT_EQ(value.AdjustTime(-24, 0, 0, 0), 0u);
    EXPECT_EQ(value.GetDay(), 28u);
    EXPECT_EQ(value.GetHour(), 11u);
    EXPECT_FALSE(value.IsDSTInEffect());

    qdtest::ScopedTimeZone newYork("America/New_York");
    QDDatetime autumn = Made(10, 31, 2026, 12, 0);
    // New York leaves daylight-saving time on 1 November 2026, so 24 elapsed hours after noon on
    // 31 October the clock shows 11:00.
    ASSERT_EQ(autumn.AdjustTime(24, 0, 0, 0), 0u);
    EXPECT_EQ(autumn.GetHour(), 11u);
    EXPECT_FALSE(autumn.IsDSTInEffect());
    ASSERT_EQ(autumn.AdjustDate(1, 0, 0), 0u); /* a month on: still 11:00 */
    EXPECT_EQ(autumn.GetMonth(), 12u);
    EXPECT_EQ(autumn.GetHour(), 11u);
}

// A day that the target month lacks is cut to that month's last day, not carried into the next: 31
// January plus a month gives 29 February 2024, and a year on gives 28 February 2025.
TEST_F(Datetime, AdjustDateCarriesAndClamps)
{
    QDDatetime value = Made(1, 31, 2024, 9, 0);
    ASSERT_EQ(value.AdjustDate(1, 0, 0), 0u);
    EXPECT_EQ(value.GetMonth(), 2u);
    EXPECT_EQ(value.GetDay(), 29u);
    ASSERT_EQ(value.AdjustDate(0, 0, 1), 0u);
    EXPECT_EQ(value.GetYear(), 2025u);
    EXPECT_EQ(value.GetDay(), 28u);
    // Months are applied before days: 28 February 2025 plus eleven months is 28 January 2026, and
    // one more day makes it the 29th.
    ASSERT_EQ(value.AdjustDate(11, 1, 0), 0u);
    EXPECT_EQ(value.GetYear(), 2026u);
    EXPECT_EQ(value.GetMonth(), 1u);
    EXPECT_EQ(value.GetDay(), 29u);
    // A result beyond the supported range is reported as a failed adjustment.
    EXPECT_EQ(value.AdjustDate(0, 0, 100000), QDERR_DATETIME_ADJUST);
}

// The wildcard compares as 0 with the ordinary, date-only and time-only values in both directions,
// although ordinary and dateOnly differ from each other. A result of 0 therefore does not prove
// two values equal, and sorting a mix with wildcards gives no dependable order.
TEST_F(Datetime, SpecialValuesAndComparison)
{
    QDDatetime ordinary = Made(5, 1, 2026, 10, 0), later = Made(5, 1, 2026, 11, 0);
    QDDatetime dateOnly, timeOnly;
    ASSERT_EQ(dateOnly.SetDate(6, 1, 2026), 0u);
    ASSERT_EQ(timeOnly.SetTime(7, 0, 0, 0), 0u);
    QDDatetime minimum(QDDATETIMESPECIAL_MINIMUM), maximum(QDDATETIMESPECIAL_MAXIMUM),
        wildcard(QDDATETIMESPECIAL_WILDCARD);
    EXPECT_EQ(ordinary.Compare(later), -1);
    EXPECT_EQ(later.Compare(ordinary), 1);
    EXPECT_EQ(later - ordinary, 3600);
    EXPECT_EQ(ordinary.Compare(dateOnly), -1);
    for (const QDDatetime* v : {&ordinary, &dateOnly, &timeOnly}) {
        EXPECT_EQ(wildcard.Compare(*v), 0);
        EXPECT_EQ(v->Compare(wildcard), 0);
        EXPECT_EQ(maximum.Compare(*v), 1);
        EXPECT_EQ(v->Compare(maximum), -1);
        EXPECT_EQ(minimum.Compare(*v), -1);
    }
    // The minimum stays below the wildcard too, unlike the ordinary values in the loop.
    EXPECT_EQ(minimum.Compare(wildcard), -1);
    EXPECT_EQ(maximum.Compare(QDDatetime(QDDATETIMESPECIAL_MAXIMUM)), 0);

    /* A stamp with the maximum's parts is the maximum. */
    TIMEDATE stamp;
    PcTimeCompose(0xFFFFFF, 0, &stamp);
    QDDatetime fromStamp(stamp);
    EXPECT_EQ(fromStamp.GetSpecialMarker(), 1);
    EXPECT_EQ(fromStamp.Compare(ordinary), 1);
    QDString text;
    EXPECT_EQ(fromStamp.GetText(&text), QDERR_SPECIAL_DATETIME);

    QDDatetime unset;
    EXPECT_EQ(Thrown([&] { unset.Compare(ordinary); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { (void)(ordinary - unset); }), QDERR_NO_BODY);

    QDDatetime kept(ordinary);
    // 3 is what GetSpecialMarker gives for an ordinary value, but it is not a special value that
    // can be assigned. The refusal leaves the old contents.
    EXPECT_EQ(Thrown([&] { kept = (QDDATETIMESPECIAL)3; }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(kept.Compare(ordinary), 0);
    EXPECT_EQ(kept.GetSpecialMarker(), 3);
}

// SetTimeZone keeps the clock fields and moves the moment; AdjustTimeZone keeps the moment and
// recomputes the fields.
TEST_F(Datetime, ZonesMoveTheMomentOrTheFields)
{
    QDDatetime value = Made(7, 1, 2026, 9, 0);
    TIMEDATE before = value.GetTIMEDATE();
    ASSERT_EQ(value.SetTimeZone(QDTIMEZONE_GMT), 0u); /* its own zone */
    // Comparing the raw bytes shows that setting the zone a value already has leaves the whole
    // stamp alone, beyond what Compare would tell.
    EXPECT_EQ(std::memcmp(&before, &value.GetTIMEDATE(), sizeof before), 0);

    QDDatetime moved(value);
    ASSERT_EQ(moved.SetTimeZone(QDTIMEZONE_TOKYO), 0u);
    EXPECT_EQ(moved.GetHour(), 9u);
    // 9:00 in Tokyo comes nine hours before 9:00 GMT, so the difference is positive.
    EXPECT_EQ(value - moved, 9 * 3600);

    QDDatetime winter = Made(1, 15, 2026, 9, 0), same(winter);
    ASSERT_EQ(same.AdjustTimeZone(QDTIMEZONE_EASTERN), 0u);
    EXPECT_EQ(same - winter, 0);
    // 9:00 GMT in January is 4:00 Eastern standard time, five hours behind.
    EXPECT_EQ(same.GetHour(), 4u);
    EXPECT_FALSE(same.IsDSTInEffect());
    EXPECT_EQ(same.GetTimeZone(), QDTIMEZONE_EASTERN);

    EXPECT_EQ(value.SetTimeZone((QDTIMEZONE)99), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(value.GetTimeZone(), QDTIMEZONE_GMT);
    EXPECT_EQ(std::memcmp(&before, &value.GetTIMEDATE(), sizeof before), 0);
}

TEST_F(Datetime, GettersStoreOnlyWhatIsAskedFor)
{
    QDDatetime value = Made(12, 24, 2026, 18, 45);
    DWORD month = 0, day = 0, year = 0;
    // A null pointer means the field is not wanted. The month and year variables keep their zeros
    // because they were not passed in.
    EXPECT_EQ(value.GetDate(nullptr, &day, nullptr), 0u);
    EXPECT_EQ(day, 24u);
    EXPECT_EQ(month, 0u);
    EXPECT_EQ(year, 0u);
    DWORD hour = 0, minute = 0;
    EXPECT_EQ(value.GetTime(&hour, &minute, nullptr, nullptr), 0u);
    EXPECT_EQ(hour, 18u);
    EXPECT_EQ(minute, 45u);
    ASSERT_EQ(value.SetMinute(5), 0u);
    ASSERT_EQ(value.SetMonth(2), 0u);
    EXPECT_EQ(value.GetMonth(), 2u);
    EXPECT_EQ(value.GetMinute(), 5u);
    // The month was just set to February, and the new day is checked against it, so 30 is refused.
    EXPECT_EQ(value.SetDay(30), QDERR_INVALID_PARAMETER);
}

TEST_F(Datetime, StampsOfEveryKindReadBack)
{
    QDDatetime dateOnly;
    ASSERT_EQ(dateOnly.SetDate(3, 15, 2026), 0u);
    QDDatetime fromDate(dateOnly.GetTIMEDATE());
    EXPECT_EQ(fromDate.GetSpecialMarker(), 2);
    EXPECT_EQ(fromDate.GetDay(), 15u);
    // The ALLDAY part of the stamp is recognised on reading, so the value comes back as date-only
    // and not as one with a time.
    EXPECT_FALSE(fromDate.IsTimeValid());
    EXPECT_EQ(PcTimeTimePart(&fromDate.GetTIMEDATE()), ALLDAY);

    TIMEDATE minimum;
    PcTimeConstant(TIMEDATE_MINIMUM, &minimum);
    EXPECT_EQ(QDDatetime(minimum).GetSpecialMarker(), 0);
    TIMEDATE wild;
    PcTimeConstant(TIMEDATE_WILDCARD, &wild);
    QDDatetime wildcard(wild);
    EXPECT_EQ(wildcard.GetSpecialMarker(), 2);
    EXPECT_FALSE(wildcard.IsDateValid() || wildcard.IsTimeValid());

    TIMEDATE broken;
    // Time parts count hundredths of a second, and a day has 24 * 360000 = 8640000 of them, so
    // 9000000 names no time.
    PcTimeCompose(2460000, 9000000, &broken); /* a time part past the end of the day */
    QDDatetime bad;
    EXPECT_EQ(bad.SetDatetime(&broken), QDERR_INVALID_PARAMETER);
    EXPECT_TRUE(bad.IsUnset());
}

// The text decides which parts are set: date and time give an ordinary value, a date alone or a
// time alone gives a value with the other part missing.
TEST_F(Datetime, ParsingText)
{
    QDDatetime value(QDString("03/15/2026 02:05 PM"), nullptr);
    EXPECT_EQ(value.GetSpecialMarker(), 3);
    EXPECT_EQ(value.GetHour(), 14u);
    EXPECT_EQ(value.GetDay(), 15u);

    QDDatetime date;
    date = QDString("12/31/1999");
    EXPECT_EQ(date.GetSpecialMarker(), 2);
    EXPECT_FALSE(date.IsTimeValid());
    EXPECT_EQ(date.GetTIME().hour, 12);
    EXPECT_EQ(PcTimeTimePart(&date.GetTIMEDATE()), ALLDAY);

    QDDatetime clock;
    clock = QDString("23:59:58");
    EXPECT_FALSE(clock.IsDateValid());
    EXPECT_EQ(clock.GetSecond(), 58u);

    // Empty text is refused as a parameter, with a different code from text that fails to parse.
    EXPECT_EQ(Thrown([&] { value = QDString(); }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([&] { value = QDString("02/30/2026"); }), QDPlatformStatus(ERR_TIME_TEXT));
    EXPECT_TRUE(value.IsUnset()); /* a failed parse leaves the value unset */

    // With a status pointer the constructor reports the failure there and leaves the value unset.
    // Under the throwing scope below it throws even though a pointer was given.
    DWORD status = 0;
    QDDatetime quiet(QDString("not a date"), &status);
    EXPECT_EQ(status, QDPlatformStatus(ERR_TIME_TEXT));
    EXPECT_TRUE(quiet.IsUnset());
    QDDatetime fine(QDString("01/02/2003"), &status);
    EXPECT_EQ(status, 0u);
    {
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(Thrown([&] { QDDatetime loud(QDString("not a date"), &status); }), QDPlatformStatus(ERR_TIME_TEXT));
    }
}

TEST_F(Datetime, TextChecksAndFormats)
{
    QDDatetime value = Made(3, 15, 2026, 14, 5);
    EXPECT_EQ(value.GetText(nullptr, nullptr, nullptr), QDERR_INVALID_PARAMETER);
    // Settings that were never filled in are refused; passing null instead selects the defaults,
    // as the other calls show.
    QDInternational empty;
    QDString text;
    EXPECT_EQ(value.GetText(&text, nullptr, &empty), QDERR_UNINITIALIZED_ARGUMENT);

    QDDatetimeFormat format;
    // A default format object is not the same as passing no format: it shortens the year to two
    // digits, while null gives four, as the last check shows.
    EXPECT_EQ(Text(value, &format), "03/15/26 02:05:00 PM"); /* the default: two-digit year */
    ASSERT_EQ(format.SetDateFormat(QDDATEFORMAT_FULL4), 0u);
    ASSERT_EQ(format.SetTimeFormat(QDTIMEFORMAT_PARTIAL), 0u);
    QDInternational continental = qdtest::Continental();
    EXPECT_EQ(Text(value, &format, &continental), "15.03.2026 14:05");
    ASSERT_EQ(format.SetDatetimeDisplay(QDDATETIMEDISPLAY_TIME), 0u);
    EXPECT_EQ(Text(value, &format, &continental), "14:05");
    ASSERT_EQ(format.SetDatetimeDisplay(QDDATETIMEDISPLAY_ALL), 0u);
    ASSERT_EQ(format.SetTimeZoneDisplay(QDTIMEZONEDISPLAY_ALWAYS), 0u);
    EXPECT_EQ(Text(value, &format, &continental), "15.03.2026 14:05 GMT");
    // The copy must hold settings of its own: changing its zone display leaves `format` at ALWAYS.
    QDDatetimeFormat copy(format);
    ASSERT_EQ(copy.SetTimeZoneDisplay(QDTIMEZONEDISPLAY_NEVER), 0u);
    EXPECT_EQ(format.GetTFMT()->zone, TDFMT_ZONE_ALWAYS);
    EXPECT_EQ(std::string(QDString(value).GetBuf()), "03/15/2026 02:05:00 PM");
}

/* A text made under one set of settings reads back under the same settings, for two of them. */
TEST_F(Datetime, TextRoundTripsUnderTwoSettings)
{
    qdtest::ScopedTimeZone berlin("Europe/Berlin");
    const struct {
        const char* order;
        const char* separator;
        const char* clock24;
    } settings[] = {{"MDY", "/", "0"}, {"DMY", ".", "1"}};
    for (const auto& s : settings) {
        qdtest::TempDataDir dir({{"DateOrder", s.order}, {"DateSeparator", s.separator}, {"Clock24Hour", s.clock24}});
        // Each pass starts the platform on the settings directory just written, and PcTerm at the
        // end of the pass balances it before the next pair is tried.
        ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
        QDInternational intl = qdtest::CurrentInternational();
        // The values sit at awkward points: a leap day just before midnight, just after Berlin's
        // spring gap from 2:00 to 3:00, before the repeated hour in autumn, and midnight itself.
        const QDDatetime values[] = {Made(2, 29, 2024, 23, 59), Made(3, 29, 2026, 3, 30), Made(10, 25, 2026, 1, 15),
                                     Made(1, 1, 2000, 0, 0)};
        for (const QDDatetime& value : values) {
            QDString text;
            ASSERT_EQ(value.GetText(&text, nullptr, &intl), 0u);
            QDDatetime back(text, nullptr);
            EXPECT_EQ(back.Compare(value), 0) << text.GetBuf();
            EXPECT_EQ(back.GetHour(), value.GetHour()) << text.GetBuf();
        }
        PcTerm();
    }
}

// The values and texts are made first, while the library still counts as started. Inside the
// lambda, calls with a status return the code, and operators and setters without one throw it.
TEST_F(Datetime, EveryChangeNeedsTheLibrary)
{
    QDDatetime value = Made(1, 2, 2026, 3, 4), other(value);
    QDString text("01/02/2026"), out;
    qdtest::AsIfNotInitialized([&] {
        EXPECT_EQ(value.SetDate(1, 1, 2026), QDERR_NOT_INITIALIZED);
        EXPECT_EQ(value.SetTime(1, 1, 1, 1), QDERR_NOT_INITIALIZED);
        EXPECT_EQ(value.AdjustDate(1, 0, 0), QDERR_NOT_INITIALIZED);
        EXPECT_EQ(value.SetTimeZone(QDTIMEZONE_TOKYO), QDERR_NOT_INITIALIZED);
        EXPECT_EQ(Thrown([&] { value.Compare(other); }), QDERR_NOT_INITIALIZED);
        EXPECT_EQ(Thrown([&] { value.SetTimeToWildCard(); }), QDERR_NOT_INITIALIZED);
        EXPECT_EQ(Thrown([&] { value = QDDATETIMESPECIAL_MINIMUM; }), QDERR_NOT_INITIALIZED);
        EXPECT_EQ(Thrown([&] { return value.GetText(&out); }), QDERR_NOT_INITIALIZED);
        DWORD status = 0;
        QDDatetime parsed(text, &status);
        EXPECT_EQ(status, QDERR_NOT_INITIALIZED);
        TIMEDATE stamp = value.GetTIMEDATE();
        EXPECT_EQ(Thrown([&] { QDDatetime fromStamp(stamp); }), QDERR_NOT_INITIALIZED);
        EXPECT_EQ(value.GetDay(), 2u); /* getters need no library */
    });
    // None of the refused calls may have altered the value.
    EXPECT_EQ(value.Compare(other), 0);
}

TEST_F(Datetime, WildcardSettersClearOneSide)
{
    QDDatetime value = Made(4, 5, 2026, 6, 7);
    // Clearing one side must leave the other intact: the date survives here, and the clock time
    // survives in the second half.
    value.SetTimeToWildCard();
    EXPECT_EQ(value.GetSpecialMarker(), 2);
    EXPECT_TRUE(value.IsDateValid());
    EXPECT_FALSE(value.IsTimeValid());
    EXPECT_EQ(PcTimeTimePart(&value.GetTIMEDATE()), ALLDAY);
    value.SetDateToWildCard(); /* nothing left: the wildcard */
    EXPECT_EQ(PcTimeDatePart(&value.GetTIMEDATE()), ANYDAY);
    EXPECT_FALSE(value.IsDateValid());

    QDDatetime clock = Made(4, 5, 2026, 6, 7);
    clock.SetDateToWildCard();
    EXPECT_EQ(clock.GetHour(), 6u);
    // The stamp keeps the time as hundredths since midnight: 6 * 360000 + 7 * 6000 = 2202000 for
    // 06:07.
    EXPECT_EQ(PcTimeTimePart(&clock.GetTIMEDATE()), 6u * 360000u + 7u * 6000u);
}

}  // namespace
