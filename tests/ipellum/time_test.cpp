/*
 * Engine time calls: stamp parts, fields and zones (across daylight-saving changes), calendar
 * arithmetic, and date-time text under two international settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <ostream>
#include <string>
#include <thread>

#include <unistd.h>

#include "pellum.h"
#include "timezone.h"

namespace {

constexpr DWORD Day = 0xFFFFFF;
constexpr DWORD Hour = 360000;

TIME Fields(LONG year, LONG month, LONG day, LONG hour, LONG minute, LONG second = 0, LONG hundredth = 0,
            LONG zone = 0, LONG dst = 0)
{
    TIME t{};
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.hundredth = hundredth;
    t.zone = zone;
    t.dst = dst;
    return t;
}

TIMEDATE Stamp(LONG year, LONG month, LONG day, LONG hour, LONG minute, LONG zone, LONG dst)
{
    TIME t = Fields(year, month, day, hour, minute, 0, 0, zone, dst);
    EXPECT_FALSE(PcTimeFieldsToStamp(&t)) << year << "-" << month << "-" << day;
    return t.stamp;
}

/* Local fields of a stamp in the current zone. */
TIME Local(const TIMEDATE& stamp)
{
    TIME t{};
    t.stamp = stamp;
    EXPECT_FALSE(PcTimeStampToLocal(&t));
    return t;
}

std::string Text(const TIMEDATE& stamp, const INTLFORMAT* intl = nullptr, const TFMT* format = nullptr)
{
    char buf[80];
    WORD length = 0;
    EXPECT_EQ(PcTimeToText(intl, format, &stamp, buf, sizeof buf, &length), NOERROR);
    EXPECT_EQ(length, std::strlen(buf));
    return buf;
}

STATUS Parse(const char* text, TIMEDATE* stamp, const INTLFORMAT* intl = nullptr, const TFMT* format = nullptr,
             WORD maxlength = 80)
{
    const char* p = text;
    return PcTextToTime(intl, format, &p, maxlength, stamp);
}

TEST(TimeStamp, PartsComposeAndConstants)
{
    TIMEDATE s;
    PcTimeCompose(0xFFFFFFFFu, 4320000, &s);
    EXPECT_EQ(PcTimeDatePart(&s), 0xFFFFFFFFu);
    EXPECT_EQ(PcTimeTimePart(&s), 4320000u);
    const struct {
        WORD kind;
        DWORD date, time;
    } constants[] = {{TIMEDATE_MINIMUM, 0, 0}, {TIMEDATE_MAXIMUM, 0xFFFFFF, 0}, {TIMEDATE_WILDCARD, ANYDAY, ALLDAY}};
    for (const auto& c : constants) {
        PcTimeConstant(c.kind, &s);
        EXPECT_EQ(s.date, c.date);
        EXPECT_EQ(s.time, c.time);
    }
}

TEST(TimeStamp, GmtFieldsGiveJulianDayAndHundredths)
{
    qdtest::ScopedTimeZone zone("UTC");
    TIME t = Fields(2024, 2, 29, 13, 45, 30, 25);
    ASSERT_FALSE(PcTimeFieldsToStamp(&t));
    EXPECT_EQ(t.stamp.date, 2460370u); /* leap day */
    EXPECT_EQ(t.stamp.time, 13 * Hour + 45 * 6000 + 30 * 100 + 25);
    EXPECT_EQ(Stamp(2000, 1, 1, 0, 0, 0, 0).date, 2451545u);

    TIME back{};
    back.stamp = t.stamp;
    back.zone = 0;
    ASSERT_FALSE(PcTimeStampToZone(&back));
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.month, 2);
    EXPECT_EQ(back.day, 29);
    EXPECT_EQ(back.weekday, 5); /* a Thursday */
    EXPECT_EQ(back.hour, 13);
    EXPECT_EQ(back.minute, 45);
    EXPECT_EQ(back.second, 30);
    EXPECT_EQ(back.hundredth, 25);
}

TEST(TimeStamp, InvalidFieldsFail)
{
    const TIME bad[] = {Fields(2026, 13, 1, 0, 0), Fields(2026, 0, 1, 0, 0), Fields(2026, 2, 29, 0, 0),
                        Fields(2026, 4, 31, 0, 0),  Fields(2026, 1, 1, 24, 0), Fields(2026, 1, 1, 0, 60),
                        Fields(2026, 1, 1, 0, 0, 60), Fields(2026, 1, 1, 0, 0, 0, 100),
                        Fields(2026, 1, 1, 0, 0, 0, 0, 99 /* no such zone */)};
    for (TIME t : bad)
        EXPECT_TRUE(PcTimeFieldsToStamp(&t)) << t.month << "/" << t.day << " " << t.hour;
    EXPECT_TRUE(PcTimeFieldsToStamp(nullptr));
}

TEST(TimeZone, CurrentZoneFollowsTz)
{
    const struct {
        const char* tz;
        LONG zone, dst;
    } cases[] = {{"UTC", 0, 0},        {"Europe/Berlin", -1, 1}, {"America/New_York", 5, 1},
                 {"Asia/Kolkata", -205, 0}, {"Asia/Tokyo", -9, 0}, {"America/St_Johns", 203, 1}};
    for (const auto& c : cases) {
        qdtest::ScopedTimeZone zone(c.tz);
        LONG z = 99, dst = 99;
        PcTimeZoneCurrent(&z, &dst);
        EXPECT_EQ(z, c.zone) << c.tz;
        EXPECT_EQ(dst, c.dst) << c.tz;
    }
}

/* Berlin: daylight saving from 2026-03-29 02:00 CET to 2026-10-25 03:00 CEST. */
TEST(TimeZone, BerlinAcrossDaylightSavingChanges)
{
    qdtest::ScopedTimeZone zone("Europe/Berlin");
    TIMEDATE before = Stamp(2026, 3, 29, 1, 30, -1, 1), after = Stamp(2026, 3, 29, 3, 30, -1, 1);
    EXPECT_EQ(before.time, 0 * Hour + 30 * 6000); /* 00:30 GMT */
    EXPECT_EQ(after.time, 1 * Hour + 30 * 6000);  /* 01:30 GMT */
    EXPECT_EQ(PcTimeDifference(&after, &before), 3600);

    /* 02:30 does not exist that day: read with the offset before the change, it is 03:30 CEST. */
    TIMEDATE skipped = Stamp(2026, 3, 29, 2, 30, -1, 1);
    EXPECT_EQ(PcTimeCompare(&skipped, &after), 0);

    TIME winter = Local(before), summer = Local(after);
    EXPECT_EQ(winter.hour, 1);
    EXPECT_EQ(winter.dst, 0);
    EXPECT_EQ(summer.hour, 3);
    EXPECT_EQ(summer.dst, 1);
    EXPECT_EQ(summer.zone, -1);

    /* 02:30 occurs twice on 25 October: the flag picks the daylight or the standard one. */
    TIMEDATE first = Stamp(2026, 10, 25, 2, 30, -1, 1);
    EXPECT_EQ(first.time, 0 * Hour + 30 * 6000);
    EXPECT_EQ(Local(first).dst, 1);
    /* In the process's own zone the flag only picks the occurrence: clear, the standard one. */
    TIMEDATE plain = Stamp(2026, 10, 25, 2, 30, -1, 0);
    EXPECT_EQ(plain.time, 1 * Hour + 30 * 6000);
    EXPECT_EQ(Local(plain).hour, 2);
    EXPECT_EQ(Local(plain).dst, 0);
    EXPECT_EQ(PcTimeDifference(&plain, &first), 3600);
}

TEST(TimeZone, WinterRecordFollowsRulesIntoSummer)
{
    qdtest::ScopedTimeZone zone("Europe/Berlin");
    TIME t = Fields(2026, 1, 15, 12, 0, 0, 0, -1, 1);
    ASSERT_FALSE(PcTimeFieldsToStamp(&t));
    ASSERT_FALSE(PcTimeStampToZone(&t));
    EXPECT_EQ(t.dst, 0);
    ASSERT_FALSE(PcTimeAdjust(&t.stamp, 0, 0, 0, 0, 6, 0));
    ASSERT_FALSE(PcTimeStampToZone(&t)); /* dst says "not in effect"; the stamp knows its rules */
    EXPECT_EQ(t.month, 7);
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.dst, 1);
}

/* New York: daylight saving from 2026-03-08 02:00 EST; a calendar day keeps the wall clock, 24 hours
 * do not. */
TEST(TimeZone, NewYorkDayAndHoursAcrossTheChange)
{
    qdtest::ScopedTimeZone zone("America/New_York");
    TIMEDATE noon = Stamp(2026, 3, 7, 12, 0, 5, 1);
    EXPECT_EQ(noon.time, 17 * Hour);
    TIMEDATE nextDay = noon, dayLater = noon;
    ASSERT_FALSE(PcTimeAdjust(&nextDay, 0, 0, 0, 1, 0, 0));
    ASSERT_FALSE(PcTimeAdjust(&dayLater, 0, 0, 24, 0, 0, 0));
    EXPECT_EQ(Local(nextDay).hour, 12);
    EXPECT_EQ(Local(nextDay).dst, 1);
    EXPECT_EQ(PcTimeDifference(&nextDay, &noon), 23 * 3600);
    EXPECT_EQ(Local(dayLater).hour, 13);
    EXPECT_EQ(PcTimeDifference(&dayLater, &noon), 24 * 3600);

    /* A stamp made in New York reads back in Berlin at the same moment. */
    TIMEDATE autumn = Stamp(2026, 11, 1, 1, 30, 5, 0); /* 01:30 EST, the second one */
    EXPECT_EQ(autumn.time, 6 * Hour + 30 * 6000);
    TIME berlin{};
    berlin.stamp = autumn;
    berlin.zone = -1;
    berlin.dst = 1;
    ASSERT_FALSE(PcTimeStampToZone(&berlin));
    EXPECT_EQ(berlin.hour, 7);
    EXPECT_EQ(berlin.minute, 30);
    EXPECT_EQ(berlin.dst, 0);
}

TEST(TimeZone, WildcardPartsConvert)
{
    qdtest::ScopedTimeZone zone("Europe/Berlin");
    TIME t{};
    PcTimeCompose(ANYDAY, 10 * Hour + 30 * 6000, &t.stamp);
    t.zone = -1;
    t.dst = 1;
    ASSERT_FALSE(PcTimeStampToZone(&t)); /* a clock time without a zone */
    EXPECT_EQ(t.hour, 10);
    EXPECT_EQ(t.minute, 30);
    ASSERT_FALSE(PcTimeStampToLocal(&t));
    EXPECT_EQ(t.hour, 10);

    TIMEDATE dateOnly = Stamp(2026, 7, 4, 12, 0, -1, 1);
    dateOnly.time = ALLDAY;
    TIME d{};
    d.stamp = dateOnly;
    ASSERT_FALSE(PcTimeStampToLocal(&d));
    EXPECT_EQ(d.month, 7);
    EXPECT_EQ(d.day, 4);

    PcTimeConstant(TIMEDATE_WILDCARD, &t.stamp);
    EXPECT_TRUE(PcTimeStampToZone(&t));
}

/* Putting a record in the process's zone and converting it in one call gives what the two calls
 * give: in zones with and without daylight saving, for stamps made there and made elsewhere (under
 * rules the process's zone does not have), and the failure of a stamp with no parts. */
TEST(TimeZone, StampToCurrentZoneIsZoneThenConvert)
{
    const TIMEDATE stamps[] = {
        Stamp(2026, 1, 15, 12, 0, -1, 1),  Stamp(2026, 7, 15, 12, 0, -1, 1), Stamp(2026, 10, 25, 2, 30, -1, 1),
        Stamp(2026, 3, 8, 3, 30, 5, 1),    Stamp(2026, 11, 1, 1, 30, 5, 0),  Stamp(2026, 6, 1, 9, 15, -9, 0),
        Stamp(1999, 12, 31, 23, 59, 0, 0), Stamp(2026, 7, 15, 12, 0, 0, 1),
    };
    for (const char* tz : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Tokyo", "America/St_Johns"}) {
        qdtest::ScopedTimeZone zone(tz);
        for (const TIMEDATE& stamp : stamps) {
            TIME apart{}, together{};
            apart.stamp = together.stamp = stamp;
            together.zone = 77; /* set by the call, whatever it was */
            PcTimeZoneCurrent(&apart.zone, &apart.dst);
            ASSERT_FALSE(PcTimeStampToZone(&apart)) << tz;
            ASSERT_FALSE(PcTimeStampToCurrentZone(&together)) << tz;
            EXPECT_EQ(std::memcmp(&apart, &together, sizeof apart), 0)
                << tz << " " << stamp.date << "/" << stamp.time << ": " << apart.hour << " " << together.hour << " "
                << apart.dst << " " << together.dst << " " << apart.zone << " " << together.zone;
        }
        TIME none{};
        PcTimeConstant(TIMEDATE_WILDCARD, &none.stamp);
        EXPECT_TRUE(PcTimeStampToCurrentZone(&none)) << tz;
    }
    EXPECT_TRUE(PcTimeStampToCurrentZone(nullptr));
}

/* A record of a GMT noon in July put in the process's zone, as PcTimeStampToCurrentZone reads it. */
struct Reading {
    LONG zone;
    LONG dst;
    LONG hour;
    bool operator==(const Reading&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Reading& r)
{
    return out << "zone " << r.zone << " dst " << r.dst << " hour " << r.hour;
}

Reading ReadJulyNoon()
{
    TIME t{};
    t.stamp = Stamp(2026, 7, 15, 12, 0, 0, 0);
    EXPECT_FALSE(PcTimeStampToCurrentZone(&t));
    LONG zone = 0, dst = 0;
    PcTimeZoneCurrent(&zone, &dst);
    EXPECT_EQ(zone, t.zone);
    EXPECT_EQ(dst, t.dst);
    return {t.zone, t.dst, t.hour};
}

const Reading Berlin{-1, 1, 14}, NewYork{5, 1, 8}, Gmt{0, 0, 12}, Tokyo{-9, 0, 21}, Eastern{5, 0, 7};

/* A thread's reading of the zone holds only while TZ keeps its text: each change (setenv, unsetenv,
 * putenv, a putenv text changed in place, a text of the same length) is seen by the next reading. */
TEST(TimeZone, EachChangeOfTzIsSeenByTheNextReading)
{
    qdtest::ScopedTimeZone zone("Europe/Berlin");
    EXPECT_EQ(ReadJulyNoon(), Berlin);
    EXPECT_EQ(ReadJulyNoon(), Berlin);
    setenv("TZ", "America/New_York", 1);
    EXPECT_EQ(ReadJulyNoon(), NewYork);
    setenv("TZ", "UTC", 1);
    EXPECT_EQ(ReadJulyNoon(), Gmt);
    setenv("TZ", "EST", 1); /* the same length as the text before */
    EXPECT_EQ(ReadJulyNoon(), Eastern);
    unsetenv("TZ"); /* the host's zone: UTC on the test machines, or whatever it is */
    Reading host = ReadJulyNoon();
    setenv("TZ", "Asia/Tokyo", 1);
    EXPECT_EQ(ReadJulyNoon(), Tokyo);
    unsetenv("TZ");
    EXPECT_EQ(ReadJulyNoon(), host);
    static char entry[] = "TZ=Europe/Berlin";
    putenv(entry);
    EXPECT_EQ(ReadJulyNoon(), Berlin);
    std::strcpy(entry, "TZ=Asia/Tokyo"); /* the environment's own text changed under the same pointer */
    EXPECT_EQ(ReadJulyNoon(), Tokyo);
    setenv("TZ", "Europe/Berlin", 1); /* the environment no longer points at entry */
}

/* TZ is found wherever the environment holds it: after other variables come and go around it
 * (the array grows, moves, or its entries shift down), and not once the entry it was read from
 * names another variable. */
TEST(TimeZone, TzIsFoundAsTheEnvironmentChangesAroundIt)
{
    qdtest::ScopedTimeZone zone("Europe/Berlin");
    unsetenv("TZ");
    Reading host = ReadJulyNoon();
    setenv("QDTEST_BEFORE_TZ", "1", 1);
    setenv("TZ", "Asia/Tokyo", 1);
    EXPECT_EQ(ReadJulyNoon(), Tokyo);
    for (int i = 0; i < 64; ++i)  // enough new entries for the array to be made again
        setenv(("QDTEST_AFTER_TZ_" + std::to_string(i)).c_str(), "1", 1);
    EXPECT_EQ(ReadJulyNoon(), Tokyo);
    unsetenv("QDTEST_BEFORE_TZ");  // TZ's entry moves down one place
    EXPECT_EQ(ReadJulyNoon(), Tokyo);
    setenv("TZ", "America/New_York", 1);
    EXPECT_EQ(ReadJulyNoon(), NewYork);
    for (int i = 0; i < 64; ++i)
        unsetenv(("QDTEST_AFTER_TZ_" + std::to_string(i)).c_str());
    unsetenv("TZ");
    EXPECT_EQ(ReadJulyNoon(), host);
    setenv("QDTEST_LAST", "1", 1);  // a new last entry where the reading found the array's end
    EXPECT_EQ(ReadJulyNoon(), host);
    setenv("TZ", "Asia/Tokyo", 1);
    EXPECT_EQ(ReadJulyNoon(), Tokyo);
    unsetenv("QDTEST_LAST");
    static char entry[] = "TZ=Europe/Berlin";
    putenv(entry);
    EXPECT_EQ(ReadJulyNoon(), Berlin);
    entry[0] = 'X';  // the entry now names another variable: no TZ is set
    EXPECT_EQ(ReadJulyNoon(), host);
    entry[0] = 'T';
    EXPECT_EQ(ReadJulyNoon(), Berlin);
    setenv("TZ", "Europe/Berlin", 1);  // the environment no longer points at entry
}

/* A program's own environment array, changed slot by slot under the same array: each reading sees
 * what getenv would, whether TZ's slot now holds another TZ text, another variable, the array's end,
 * or TZ moved to another slot. */
TEST(TimeZone, SlotsOfTheSameEnvironmentArrayChangedByHandAreSeen)
{
    qdtest::ScopedTimeZone zone("Europe/Berlin");
    unsetenv("TZ");
    const Reading host = ReadJulyNoon();
    static char other[] = "QDTEST_OTHER=1", tokyo[] = "TZ=Asia/Tokyo", newYork[] = "TZ=America/New_York";
    char* own[4] = {other, tokyo, nullptr, nullptr};
    char** saved = environ;
    environ = own;
    struct Step {
        const char* what;
        char* slots[3];
        Reading expected;
    };
    const Step steps[] = {
        {"TZ in the second slot", {other, tokyo, nullptr}, Tokyo},
        {"another TZ text in that slot", {other, newYork, nullptr}, NewYork},
        {"another variable in that slot", {other, other, nullptr}, host},
        {"TZ back in the second slot", {other, tokyo, nullptr}, Tokyo},
        {"the array ends at that slot", {other, nullptr, nullptr}, host},
        {"TZ in the first slot, the end where it was", {tokyo, nullptr, nullptr}, Tokyo},
        {"the array ends at the first slot", {nullptr, nullptr, nullptr}, host},
        {"TZ moved to the first slot", {tokyo, other, nullptr}, Tokyo},
        {"TZ moved to the third slot", {other, other, newYork}, NewYork},
    };
    for (const Step& step : steps) {
        std::copy(std::begin(step.slots), std::end(step.slots), own);
        EXPECT_EQ(ReadJulyNoon(), step.expected) << step.what;
    }
    environ = saved;
}

/* A change of TZ in one thread is seen by the next reading of another that read the zone before. */
TEST(TimeZone, AChangeOfTzInOneThreadIsSeenByAnother)
{
    qdtest::ScopedTimeZone zone("Europe/Berlin");
    EXPECT_EQ(ReadJulyNoon(), Berlin);
    std::promise<void> changed;
    std::promise<Reading> first, second;
    std::thread other([&] {
        first.set_value(ReadJulyNoon());
        changed.get_future().wait();
        Reading after = ReadJulyNoon();
        setenv("TZ", "Asia/Tokyo", 1);
        second.set_value(after);
    });
    EXPECT_EQ(first.get_future().get(), Berlin);
    setenv("TZ", "America/New_York", 1);
    changed.set_value();
    EXPECT_EQ(second.get_future().get(), NewYork);
    other.join();
    EXPECT_EQ(ReadJulyNoon(), Tokyo);
}

/* Offsets read near a zone's transitions stay exact in any order of reading: the last hundredth
 * before each change and the first after it, in turn with moments far from them and under another
 * zone of rules. */
TEST(TimeZone, OffsetsAtBothSidesOfEachChangeInAnyOrder)
{
    struct Moment {
        const char* tz;
        LONG year, month, day, hour, minute, second, hundredth; /* GMT */
        LONG localDay, localHour, localMinute, dst;
    } moments[] = {
        {"Europe/Berlin", 2026, 3, 29, 0, 59, 59, 99, 29, 1, 59, 0},
        {"Europe/Berlin", 2026, 3, 29, 1, 0, 0, 0, 29, 3, 0, 1},
        {"Europe/Berlin", 2026, 10, 25, 0, 59, 59, 99, 25, 2, 59, 1},
        {"Europe/Berlin", 2026, 10, 25, 1, 0, 0, 0, 25, 2, 0, 0},
        {"Europe/Berlin", 2026, 7, 1, 12, 0, 0, 0, 1, 14, 0, 1},
        {"Europe/Berlin", 2027, 1, 10, 12, 0, 0, 0, 10, 13, 0, 0},
        {"America/New_York", 2026, 3, 29, 1, 0, 0, 0, 28, 21, 0, 1},
        {"America/New_York", 2026, 3, 8, 6, 59, 59, 99, 8, 1, 59, 0},
        {"America/New_York", 2026, 3, 8, 7, 0, 0, 0, 8, 3, 0, 1},
    };
    const int orders[][9] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1, 0}, {1, 0, 3, 2, 7, 8, 5, 4, 6},
        {0, 4, 1, 5, 2, 6, 3, 7, 8}, {3, 6, 0, 8, 2, 7, 1, 5, 4},
    };
    TIMEDATE stamps[9];
    {
        qdtest::ScopedTimeZone gmt("UTC");
        for (int i = 0; i < 9; ++i) {
            const Moment& m = moments[i];
            TIME t = Fields(m.year, m.month, m.day, m.hour, m.minute, m.second, m.hundredth);
            ASSERT_FALSE(PcTimeFieldsToStamp(&t));
            stamps[i] = t.stamp;
        }
    }
    for (const auto& order : orders) {
        for (int i : order) {
            const Moment& m = moments[i];
            qdtest::ScopedTimeZone zone(m.tz);
            TIME t{};
            t.stamp = stamps[i];
            ASSERT_FALSE(PcTimeStampToCurrentZone(&t));
            EXPECT_EQ((std::array<LONG, 5>{t.day, t.hour, t.minute, t.second, t.dst}),
                      (std::array<LONG, 5>{m.localDay, m.localHour, m.localMinute, m.second, m.dst}))
                << m.tz << " moment " << i;
        }
    }
}

/* The calendar holds across leap days, century years and both ends of the stamps' days, also where
 * a zone's offset moves the wall clock to the day before the first or after the last. */
TEST(TimeZone, LocalDaysAtLeapDaysCenturiesAndTheEndsOfTheRange)
{
    struct Case {
        DWORD julianDay;
        DWORD hundredths;
        LONG zone;
        LONG year, month, day, weekday, hour;
    } cases[] = {
        {2451604, 12 * Hour, 0, 2000, 2, 29, 3, 12},       {2451604, 23 * Hour, -1, 2000, 3, 1, 4, 0},
        {2415079, 20 * Hour, -9, 1900, 3, 1, 5, 5},        {2415080, 1 * Hour, 5, 1900, 2, 28, 4, 20},
        {0, 0, 0, -4713, 11, 24, 2, 0},                    {0, 2 * Hour, 5, -4713, 11, 23, 1, 21},
        {16777214, 22 * Hour, 0, 41222, 5, 8, 1, 22},      {16777214, 22 * Hour, -10, 41222, 5, 9, 2, 8},
        {16777213, 3 * Hour, 5, 41222, 5, 6, 6, 22},
    };
    for (const Case& c : cases) {
        TIME t{};
        PcTimeCompose(c.julianDay, c.hundredths, &t.stamp);
        t.zone = c.zone;
        ASSERT_FALSE(PcTimeStampToZone(&t)) << c.julianDay;
        EXPECT_EQ((std::array<LONG, 5>{t.year, t.month, t.day, t.weekday, t.hour}),
                  (std::array<LONG, 5>{c.year, c.month, c.day, c.weekday, c.hour}))
            << c.julianDay << " zone " << c.zone;
    }
}

TEST(TimeArithmetic, MonthsAndYearsCarryAndClamp)
{
    qdtest::ScopedTimeZone zone("UTC");
    const struct {
        LONG y, m, d;
        LONG days, months, years;
        LONG ey, em, ed;
    } cases[] = {
        {2026, 1, 31, 0, 1, 0, 2026, 2, 28},   {2024, 1, 31, 0, 1, 0, 2024, 2, 29},
        {2026, 11, 15, 0, 3, 0, 2027, 2, 15},  {2026, 3, 31, 0, -1, 0, 2026, 2, 28},
        {2024, 2, 29, 0, 0, 1, 2025, 2, 28},   {2026, 12, 31, 1, 0, 0, 2027, 1, 1},
        {2024, 2, 28, 1, 0, 0, 2024, 2, 29},   {2026, 1, 1, -1, 0, 0, 2025, 12, 31},
        {2026, 5, 10, 0, 25, 0, 2028, 6, 10},  {2026, 5, 10, 365, 0, -1, 2026, 5, 10},
    };
    for (const auto& c : cases) {
        TIMEDATE s = Stamp(c.y, c.m, c.d, 8, 0, 0, 0);
        ASSERT_FALSE(PcTimeAdjust(&s, 0, 0, 0, c.days, c.months, c.years));
        TIME t = Local(s);
        EXPECT_EQ(t.year, c.ey) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(t.month, c.em) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(t.day, c.ed) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(t.hour, 8);
    }
    TIMEDATE s = Stamp(2026, 12, 31, 23, 59, 0, 0);
    ASSERT_FALSE(PcTimeAdjust(&s, 90, 0, 0, 0, 0, 0)); /* seconds carry into the next year */
    EXPECT_EQ(Local(s).year, 2027);
    EXPECT_EQ(Local(s).minute, 0);
    EXPECT_EQ(Local(s).second, 30);
    ASSERT_FALSE(PcTimeAdjustHundredths(&s, -3001));
    EXPECT_EQ(Local(s).year, 2026);
    EXPECT_EQ(Local(s).hundredth, 99);

    TIMEDATE late = Stamp(9999, 1, 1, 0, 0, 0, 0);
    EXPECT_TRUE(PcTimeAdjust(&late, 0, 0, 0, 0, 0, 40000)); /* past the last day */
    TIMEDATE wild;
    PcTimeConstant(TIMEDATE_WILDCARD, &wild);
    EXPECT_TRUE(PcTimeAdjust(&wild, 1, 0, 0, 0, 0, 0));
}

TEST(TimeArithmetic, PartialStampsAdjustTheirOwnPart)
{
    TIMEDATE clock;
    PcTimeCompose(ANYDAY, 23 * Hour, &clock);
    ASSERT_FALSE(PcTimeAdjust(&clock, 0, 0, 2, 0, 0, 0)); /* wraps round midnight */
    EXPECT_EQ(clock.date, ANYDAY);
    EXPECT_EQ(clock.time, 1 * Hour);
    EXPECT_TRUE(PcTimeAdjust(&clock, 0, 0, 0, 1, 0, 0));

    qdtest::ScopedTimeZone zone("UTC");
    TIMEDATE date = Stamp(2024, 2, 28, 12, 0, 0, 0);
    date.time = ALLDAY;
    ASSERT_FALSE(PcTimeAdjust(&date, 0, 0, 0, 1, 0, 0));
    EXPECT_EQ(date.time, ALLDAY);
    EXPECT_EQ(PcTimeJulianDay(&date), 2460370u);
    EXPECT_TRUE(PcTimeAdjust(&date, 0, 0, 1, 0, 0, 0));
}

TEST(TimeArithmetic, CompareDifferenceAndJulianDay)
{
    qdtest::ScopedTimeZone zone("Europe/Berlin");
    TIMEDATE a = Stamp(2026, 12, 31, 23, 30, -1, 1), b = Stamp(2027, 1, 1, 0, 30, -1, 1);
    EXPECT_EQ(PcTimeCompare(&a, &b), -1);
    EXPECT_EQ(PcTimeCompare(&b, &a), 1);
    EXPECT_EQ(PcTimeCompare(&a, &a), 0);
    EXPECT_EQ(PcTimeDifference(&b, &a), 3600);
    EXPECT_EQ(PcTimeJulianDay(&b) - PcTimeJulianDay(&a), 1u); /* local days, though both are 31 Dec GMT */

    TIMEDATE min, max, wild;
    PcTimeConstant(TIMEDATE_MINIMUM, &min);
    PcTimeConstant(TIMEDATE_MAXIMUM, &max);
    PcTimeConstant(TIMEDATE_WILDCARD, &wild);
    EXPECT_EQ(PcTimeCompare(&min, &a), -1);
    EXPECT_EQ(PcTimeCompare(&max, &a), 1);
    EXPECT_EQ(PcTimeCompare(&wild, &a), 0);

    TIMEDATE dateOnly = a;
    dateOnly.time = ALLDAY;
    EXPECT_EQ(PcTimeCompare(&dateOnly, &a), 0);
    EXPECT_EQ(PcTimeCompare(&dateOnly, &b), -1);
    EXPECT_EQ(PcTimeDifference(&max, &min), INT32_MAX); /* clamped */

    /* Day numbers run on without gaps across a leap day and a year end. */
    TIMEDATE d = Stamp(2024, 2, 27, 12, 0, -1, 1);
    DWORD previous = PcTimeJulianDay(&d);
    for (int i = 0; i < 400; ++i) {
        ASSERT_FALSE(PcTimeAdjust(&d, 0, 0, 0, 1, 0, 0));
        DWORD next = PcTimeJulianDay(&d);
        ASSERT_EQ(next, previous + 1) << i;
        previous = next;
    }
}

TEST(TimeNow, NowIsCurrentZoneStamp)
{
    qdtest::ScopedTimeZone zone("America/New_York");
    TIMEDATE now;
    PcTimeNow(&now);
    TIME t = Local(now);
    EXPECT_GE(t.year, 2024);
    EXPECT_EQ(t.zone, 5);
    EXPECT_LT(now.time, 8640000u);
}

/* Two sets of settings: US-style (MDY, "/", 12-hour) and Continental (DMY, ".", 24-hour). */
class TimeText : public ::testing::Test {
protected:
    void SetUp() override
    {
        PcIntlGet(&us);
        us.flags = (WORD)((us.flags & ~(INTL_DATE_DMY | INTL_DATE_YMD | INTL_CLOCK_24_HOUR)) | INTL_DATE_MDY);
        std::strcpy(us.dateString, "/");
        std::strcpy(us.timeString, ":");
        std::strcpy(us.amString, "AM");
        std::strcpy(us.pmString, "PM");
        continental = us;
        continental.flags = (WORD)((us.flags & ~INTL_DATE_MDY) | INTL_DATE_DMY | INTL_CLOCK_24_HOUR);
        std::strcpy(continental.dateString, ".");
        std::strcpy(continental.timeString, ":");
    }

    qdtest::ScopedTimeZone zone{"Europe/Berlin"};
    INTLFORMAT us, continental;
};

TEST_F(TimeText, FormatsFollowTheSettings)
{
    TIMEDATE s = Stamp(2026, 3, 15, 14, 5, -1, 1);
    EXPECT_EQ(Text(s, &us), "03/15/2026 02:05:00 PM");
    EXPECT_EQ(Text(s, &continental), "15.03.2026 14:05:00");
    TFMT format = {TDFMT_DATE_FULL, TDFMT_TIME_PARTIAL, TDFMT_ZONE_NEVER, TDFMT_SHOW_ALL};
    EXPECT_EQ(Text(s, &us, &format), "03/15/26 02:05 PM");
    format.structure = TDFMT_SHOW_DATE;
    EXPECT_EQ(Text(s, &continental, &format), "15.03.26");
    format = {TDFMT_DATE_DPARTIAL4, TDFMT_TIME_HOUR, TDFMT_ZONE_NEVER, TDFMT_SHOW_ALL};
    EXPECT_EQ(Text(s, &us, &format), "03/2026 02 PM");
    format = {TDFMT_DATE_PARTIAL, TDFMT_TIME_FULL, TDFMT_ZONE_ALWAYS, TDFMT_SHOW_ALL};
    EXPECT_EQ(Text(s, &continental, &format), "15.03 14:05:00 CET");
    TIMEDATE summer = Stamp(2026, 7, 1, 9, 0, -1, 1);
    EXPECT_EQ(Text(summer, &continental, &format), "01.07 09:00:00 CEST");

    /* Other AM/PM texts, separators and the year-first order. */
    INTLFORMAT iso = us;
    iso.flags = (WORD)((us.flags & ~INTL_DATE_MDY) | INTL_DATE_YMD);
    std::strcpy(iso.dateString, "-");
    std::strcpy(iso.timeString, ".");
    std::strcpy(iso.amString, "a.m.");
    std::strcpy(iso.pmString, "p.m.");
    EXPECT_EQ(Text(s, &iso), "2026-03-15 02.05.00 p.m.");
    TIMEDATE back;
    ASSERT_EQ(Parse("2026-03-15 02.05.00 p.m.", &back, &iso), NOERROR);
    EXPECT_EQ(PcTimeCompare(&back, &s), 0);
    ASSERT_EQ(Parse("26-03-15 12.00 a.m.", &back, &iso), NOERROR);
    EXPECT_EQ(Local(back).hour, 0);
    EXPECT_EQ(Local(back).year, 2026);

    /* A stamp of another zone shows its own zone when asked "sometimes", else the settings' zone. */
    TIMEDATE newYork = Stamp(2026, 7, 1, 9, 0, 5, 1);
    EXPECT_EQ(Text(newYork, &us), "07/01/2026 09:00:00 AM EDT");
    format = {TDFMT_DATE_FULL4, TDFMT_TIME_PARTIAL, TDFMT_ZONE_NEVER, TDFMT_SHOW_ALL};
    EXPECT_EQ(Text(newYork, &continental, &format), "01.07.2026 15:00");
}

TEST_F(TimeText, PartialStampsAndWords)
{
    TIMEDATE clock;
    PcTimeCompose(ANYDAY, 9 * Hour + 7 * 6000 + 5 * 100, &clock);
    EXPECT_EQ(Text(clock, &us), "09:07:05 AM");
    EXPECT_EQ(Text(clock, &continental), "09:07:05");
    TIMEDATE leap = Stamp(2024, 2, 29, 12, 0, -1, 1);
    leap.time = ALLDAY;
    EXPECT_EQ(Text(leap, &continental), "29.02.2024");

    TIMEDATE now;
    PcTimeNow(&now);
    TFMT format = {TDFMT_DATE_FULL4, TDFMT_TIME_PARTIAL, TDFMT_ZONE_NEVER, TDFMT_SHOW_DATETIME_OR_TODAY};
    EXPECT_EQ(Text(now, &us, &format).rfind("Today ", 0), 0u);
    ASSERT_FALSE(PcTimeAdjust(&now, 0, 0, 0, -1, 0, 0));
    EXPECT_EQ(Text(now, &us, &format).rfind("Yesterday ", 0), 0u);

    TIMEDATE wild;
    PcTimeConstant(TIMEDATE_WILDCARD, &wild);
    EXPECT_EQ(Text(wild, &us), "");
}

TEST_F(TimeText, RoundTripsUnderBothSettings)
{
    const TIMEDATE stamps[] = {Stamp(2026, 3, 15, 14, 5, -1, 1), Stamp(2024, 2, 29, 0, 0, -1, 1),
                               Stamp(2026, 10, 25, 1, 59, -1, 1), Stamp(1999, 12, 31, 23, 59, -1, 1),
                               Stamp(2026, 7, 4, 12, 0, 5, 1)};
    for (const INTLFORMAT* intl : {&us, &continental}) {
        for (const TIMEDATE& s : stamps) {
            std::string text = Text(s, intl);
            TIMEDATE back;
            ASSERT_EQ(Parse(text.c_str(), &back, intl), NOERROR) << text;
            EXPECT_EQ(PcTimeCompare(&back, &s), 0) << text;
            EXPECT_EQ(PcTimeDifference(&back, &s), 0) << text;
        }
    }
}

TEST_F(TimeText, ParsesDatesTimesAndZones)
{
    TIMEDATE s;
    ASSERT_EQ(Parse("03/15/2026", &s, &us), NOERROR);
    EXPECT_EQ(s.time, ALLDAY);
    EXPECT_EQ(Local(s).day, 15);
    ASSERT_EQ(Parse("15.03.2026", &s, &continental), NOERROR);
    EXPECT_EQ(Local(s).month, 3);
    ASSERT_EQ(Parse("10:30", &s, &us), NOERROR);
    EXPECT_EQ(s.date, ANYDAY);
    EXPECT_EQ(s.time, 10 * Hour + 30 * 6000);
    ASSERT_EQ(Parse("12:15 am", &s, &us), NOERROR);
    EXPECT_EQ(s.time, 15 * 6000u);
    ASSERT_EQ(Parse("  2026-03-29 03:30:00.5", &s, &us), NOERROR); /* a four-digit year comes first */
    EXPECT_EQ(s.time, 1 * Hour + 30 * 6000 + 50);
    ASSERT_EQ(Parse("07/01/2026 09:00 EDT", &s, &us), NOERROR);
    EXPECT_EQ(s.time, 13 * Hour);
    ASSERT_EQ(Parse("07/01/2026 09:00 CET", &s, &us), NOERROR); /* a zone name is its exact offset */
    EXPECT_EQ(s.time, 8 * Hour);
    ASSERT_EQ(Parse("01/15/2026 09:00 CEST", &s, &us), NOERROR);
    EXPECT_EQ(s.time, 7 * Hour);
    ASSERT_EQ(Parse("07/01/2026 09:00 GMT+05:30", &s, &us), NOERROR);
    EXPECT_EQ(s.time, 3 * Hour + 30 * 6000);
    ASSERT_EQ(Parse("03/15/26", &s, &us), NOERROR);
    EXPECT_EQ(Local(s).year, 2026);
    ASSERT_EQ(Parse("Tomorrow", &s, &us), NOERROR);
    EXPECT_EQ(s.time, ALLDAY);

    /* The length bounds the text; a punctuation mark after it ends it. */
    const char* text = "03/15/2026 10:00 - 03/16/2026";
    const char* p = text;
    ASSERT_EQ(PcTextToTime(&us, nullptr, &p, 10, &s), NOERROR);
    EXPECT_EQ(s.time, ALLDAY);
    EXPECT_EQ(p, text + 10);
    p = text;
    ASSERT_EQ(PcTextToTime(&us, nullptr, &p, 80, &s), NOERROR);
    EXPECT_EQ(std::string(p), " - 03/16/2026");

    TFMT hourOnly = {TDFMT_DATE_FULL, TDFMT_TIME_HOUR, TDFMT_ZONE_NEVER, TDFMT_SHOW_TIME};
    ASSERT_EQ(Parse("14", &s, &continental, &hourOnly), NOERROR);
    EXPECT_EQ(s.time, 14 * Hour);
}

TEST_F(TimeText, InvalidTextGivesAStatus)
{
    const char* bad[] = {"",           "hello",       "13/45/2026", "02/30/2026", "25:00",     "10:5",
                         "03/15/2026x", "10:30 xyz",  "/",          "12:00:61",   "13:00 PM",  "1.2.3.4.5",
                         "03/15/2026 99:00"};
    for (const char* text : bad) {
        TIMEDATE s = {123, 456};
        EXPECT_EQ(Parse(text, &s, &us), ERR_TIME_TEXT) << text;
        EXPECT_EQ(s.time, 123u) << text; /* untouched */
    }
    TIMEDATE s;
    const char* p = nullptr;
    EXPECT_EQ(PcTextToTime(&us, nullptr, &p, 80, &s), ERR_TIME_TEXT);
    TFMT badFormat = {9, 0, 0, 0};
    EXPECT_EQ(Parse("10:30", &s, &us, &badFormat), ERR_TEXT_FORMAT);
}

TEST_F(TimeText, BuffersAreNeverOverrun)
{
    TIMEDATE s = Stamp(2026, 3, 15, 14, 5, -1, 1);
    char buf[32];
    std::memset(buf, 'x', sizeof buf);
    WORD length = 99;
    EXPECT_EQ(PcTimeToText(&us, nullptr, &s, buf, 10, &length), ERR_TEXT_BUFFER);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[10], 'x');

    TIMEDATE_PAIR pair = {Stamp(2026, 3, 15, 9, 0, -1, 1), Stamp(2026, 3, 15, 17, 30, -1, 1)};
    char range[163];
    ASSERT_EQ(PcTimeRangeToText(&continental, nullptr, &pair, range, sizeof range, &length), NOERROR);
    EXPECT_EQ(std::string(range), "15.03.2026 09:00:00 - 15.03.2026 17:30:00");
    EXPECT_EQ(length, std::strlen(range));
    EXPECT_EQ(PcTimeRangeToText(&continental, nullptr, &pair, range, 20, &length), ERR_TEXT_BUFFER);

    TIMEDATE broken = {9000000, 2460000};
    EXPECT_EQ(PcTimeToText(&us, nullptr, &broken, buf, sizeof buf, nullptr), ERR_TIME_STAMP);
}

}  // namespace
