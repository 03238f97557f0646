/*
 * qddtime.cpp: the date-time value and its display format. The value keeps the platform's stamp
 * beside its broken-down local fields and three markers of what they mean; it does no calendar,
 * zone or text work of its own, all of it is the platform's. Its rule: a time-only value's stamp
 * holds the clock time of its fields (date part -1), the same form the platform gives for a parsed
 * time, and stamp and fields never disagree after a setter returns.
 */
#include <cstring>

#include "qddtime.h"
#include "qdinter.h"
#include "qdstring.h"

namespace {

// Twelve hours in hundredths of a second: 12 * 360000 = 4320000.
constexpr DWORD NoonHundredths = 4320000;
// These numbers share the field Special with the QDDATETIMESPECIAL values that operator= stores
// there unchanged, so Compare recognises both kinds of source by the same test.
constexpr WORD MarkerMinimum = 0;
constexpr WORD MarkerMaximum = 1;

// Writes zone and dst only. The stamp is not recomputed, so each caller follows up with
// PcTimeFieldsToStamp.
void CurrentZoneInto(TIME* time)
{
    LONG zone = 0, dst = 0;
    PcTimeZoneCurrent(&zone, &dst);
    time->zone = zone;
    time->dst = dst;
}

// Recomposes the stamp around its own time part. The broken-down fields are not touched, so the
// caller answers for keeping them in step.
void SetDatePart(TIMEDATE* stamp, DWORD date)
{
    PcTimeCompose(date, PcTimeTimePart(stamp), stamp);
}

void SetTimePart(TIMEDATE* stamp, DWORD time)
{
    PcTimeCompose(PcTimeDatePart(stamp), time, stamp);
}

// A value without a date has no day to convert on. SetTime, AdjustTime and GetText put this one
// into a copy and afterwards replace the date part by ANYDAY, so the day itself never shows.
void SetReferenceDate(TIME* time)
{
    time->year = 1997;
    time->month = 1;
    time->day = 1;
}

/* The stamp of a value without a date: its fields' clock time, date part -1. */
void StoreClockStamp(TIME* time)
{
    // Hundredths since midnight: 13:45:30.25 gives 4680000 + 270000 + 3000 + 25 = 4953025.
    DWORD clock = (DWORD)time->hour * 360000u + (DWORD)time->minute * 6000u + (DWORD)time->second * 100u +
                  (DWORD)time->hundredth;
    PcTimeCompose(ANYDAY, clock, &time->stamp);
}

bool Initialized()
{
    return QDIsPellumInitialized() != 0;
}

}  // namespace

/* ---- QDDatetimeFormat ---- */

QDDatetimeFormat::QDDatetimeFormat() : Format{0, 0, 0, TDFMT_SHOW_ALL} {}

QDDatetimeFormat::QDDatetimeFormat(const QDDatetimeFormat& other) : QDPellumClass(other), Format(other.Format) {}

QDDatetimeFormat& QDDatetimeFormat::operator=(const QDDatetimeFormat& other)
{
    if (this != &other) {
        QDPellumClass::operator=(other);
        Format = other.Format;
    }
    return *this;
}

QDDatetimeFormat::~QDDatetimeFormat() = default;

// The value is stored untested, as in the three setters below, so the status is 0 whatever is
// passed. It first matters when GetText hands the format to the platform.
QDRESULT QDDatetimeFormat::SetDateFormat(QDDATEFORMAT format)
{
    Format.date = format;
    return 0;
}

QDRESULT QDDatetimeFormat::SetTimeFormat(QDTIMEFORMAT format)
{
    Format.time = format;
    return 0;
}

QDRESULT QDDatetimeFormat::SetTimeZoneDisplay(QDTIMEZONEDISPLAY display)
{
    Format.zone = display;
    return 0;
}

QDRESULT QDDatetimeFormat::SetDatetimeDisplay(QDDATETIMEDISPLAY display)
{
    Format.structure = display;
    return 0;
}

/* ---- QDDatetime: construction and assignment ---- */

QDDatetime::QDDatetime() : Time{}, DateValid(0), TimeValid(0), Special(MarkerOrdinary) {}

QDDatetime::QDDatetime(const TIMEDATE& stamp) : QDDatetime()
{
    QDRESULT status = SetDatetime(&stamp);
    if (status != 0)
        QDThrow(status);
}

// Catches a QDRESULT only; any other exception passes through. With a status pointer the failure
// is written there and the object still gets built, unless throwing of all errors is in effect.
QDDatetime::QDDatetime(const QDString& text, DWORD* status) : QDDatetime()
{
    try {
        AssignText(text);
    } catch (QDRESULT thrown) {
        if (!status || QDThrowAllErrorsInEffect())
            throw;
        *status = thrown;
        return;
    }
    // Success is written too, so the caller need not clear the variable beforehand.
    if (status)
        *status = 0;
}

QDDatetime::QDDatetime(const QDDATETIMESPECIAL special) : QDDatetime()
{
    *this = special;
}

QDDatetime::QDDatetime(const QDDatetime& other)
    : QDPellumClass(other), Time(other.Time), DateValid(other.DateValid), TimeValid(other.TimeValid),
      Special(other.Special)
{
}

QDDatetime::~QDDatetime() = default;

QDDatetime& QDDatetime::operator=(const QDDatetime& other)
{
    if (this != &other) {
        QDPellumClass::operator=(other);
        Time = other.Time;
        DateValid = other.DateValid;
        TimeValid = other.TimeValid;
        Special = other.Special;
    }
    return *this;
}

QDDatetime& QDDatetime::operator=(const TIMEDATE& stamp)
{
    QDRESULT status = SetDatetime(&stamp);
    if (status != 0)
        QDThrow(status);
    return *this;
}

QDDatetime& QDDatetime::operator=(const QDDATETIMESPECIAL special)
{
    if (!Initialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    // Only the upper end is tested, which relies on the wildcard being the highest value of the
    // enumeration.
    if (special > QDDATETIMESPECIAL_WILDCARD)
        QDThrow(QDERR_INVALID_PARAMETER);
    Special = special;
    DateValid = 0;
    TimeValid = 0;
    // Fills the stamp alone. The broken-down fields keep their earlier numbers, and the two
    // cleared flags are what stops the getters from returning them.
    PcTimeConstant(special, &Time.stamp);
    return *this;
}

QDDatetime& QDDatetime::operator=(const QDString& text)
{
    AssignText(text);
    return *this;
}

void QDDatetime::AssignText(const QDString& text)
{
    if (!Initialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (text.IsNull())
        QDThrow(QDERR_INVALID_PARAMETER);
    // Cleared before parsing, so a text the platform refuses does not leave the previous date or
    // time readable.
    DateValid = 0;
    TimeValid = 0;
    Special = MarkerOrdinary;
    const char* p = text.GetBuf();
    STATUS status = PcTextToTime(nullptr, nullptr, &p, 80, &Time.stamp);
    if (status != NOERROR)
        QDThrow(QDPlatformStatus(status));
    if (PcTimeStampToLocal(&Time))
        QDThrow(QDERR_DATETIME_CONVERSION);
    DWORD date = PcTimeDatePart(&Time.stamp), time = PcTimeTimePart(&Time.stamp);
    // Partial means that one part or both are missing; DateValid and TimeValid, set next, tell
    // which. A text with both parts stays ordinary.
    if (date == ANYDAY || time == ALLDAY)
        Special = MarkerPartial;
    if (date != ANYDAY)
        DateValid = 1;
    if (time != ALLDAY) {
        TimeValid = 1;
        return;
    }
    /* A text without a time: complete the fields at noon in the current zone. */
    CurrentZoneInto(&Time);
    // Noon keeps the day steady for zone shifts of less than twelve hours: in a zone five hours
    // ahead of GMT it is 07:00 GMT on the same day, while local midnight would be 19:00 on the day
    // before.
    Time.hour = 12;
    Time.minute = 0;
    Time.second = 0;
    Time.hundredth = 0;
    bool failed = PcTimeFieldsToStamp(&Time) || PcTimeStampToLocal(&Time);
    // The all-day mark goes back before the failure is thrown, so the noon used for the conversion
    // does not stay in the stamp on either path.
    SetTimePart(&Time.stamp, ALLDAY);
    if (failed)
        QDThrow(QDERR_DATETIME_CONVERSION);
}

QDRESULT QDDatetime::SetDatetime(const TIMEDATE* stamp)
{
    QDAssert(stamp != nullptr, "timedate", __FILE__, __LINE__);
    if (!Initialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    Time.stamp = *stamp;
    DateValid = 0;
    TimeValid = 0;
    Special = MarkerOrdinary;
    // The caller's parts decide the flags below. Time.stamp would mislead there, since a date-only
    // stamp gets noon written into it for the conversion.
    DWORD time = PcTimeTimePart(stamp), date = PcTimeDatePart(stamp);
    // The two extreme stamps return before any conversion. Both flags stay 0, so the getters
    // refuse them, and only Special and the stamp carry the value.
    if (time == 0 && date == 0) {
        Special = MarkerMinimum;
        return 0;
    }
    if (time == 0 && date == MAXDATE) {
        Special = MarkerMaximum;
        return 0;
    }
    if (time == ALLDAY)
        PcTimeCompose(date, NoonHundredths, &Time.stamp);
    if (PcTimeStampToCurrentZone(&Time))
        return QDReport(QDERR_INVALID_PARAMETER);
    // A stamp of ANYDAY and ALLDAY together ends up partial with both flags 0, the form that
    // Compare treats as a wildcard.
    if (time == ALLDAY || date == ANYDAY)
        Special = MarkerPartial;
    if (time != ALLDAY)
        TimeValid = 1;
    else
        PcTimeCompose(date, ALLDAY, &Time.stamp);
    if (date != ANYDAY)
        DateValid = 1;
    return 0;
}

/* ---- reading ---- */

QDRESULT QDDatetime::MissingPart() const
{
    // Meant for use once a flag has been found to be 0. An ordinary marker then says that nothing
    // was set, as after the default constructor; any other marker says that the value exists but
    // lacks the part, as when a time-only value is asked for its year.
    return Special == MarkerOrdinary ? QDERR_NO_BODY : QDERR_SPECIAL_DATETIME;
}

// The member pointer lets one check of DateValid guard every date getter, the zone and the
// daylight saving flag. TimeField does the same for the clock.
DWORD QDDatetime::DateField(LONG TIME::*field) const
{
    if (!DateValid)
        QDThrow(MissingPart());
    return (DWORD)(Time.*field);
}

DWORD QDDatetime::TimeField(LONG TIME::*field) const
{
    if (!TimeValid)
        QDThrow(MissingPart());
    return (DWORD)(Time.*field);
}

DWORD QDDatetime::GetYear() const { return DateField(&TIME::year); }
DWORD QDDatetime::GetMonth() const { return DateField(&TIME::month); }
DWORD QDDatetime::GetDay() const { return DateField(&TIME::day); }
DWORD QDDatetime::GetDayOfWeek() const { return DateField(&TIME::weekday); }
DWORD QDDatetime::GetHour() const { return TimeField(&TIME::hour); }
DWORD QDDatetime::GetMinute() const { return TimeField(&TIME::minute); }
DWORD QDDatetime::GetSecond() const { return TimeField(&TIME::second); }
DWORD QDDatetime::GetHundredth() const { return TimeField(&TIME::hundredth); }

QDTIMEZONE QDDatetime::GetTimeZone() const
{
    // The low 16 bits are read back as a signed number: -5 becomes 0xFFFFFFFB as a DWORD, is
    // masked to 0xFFFB, and returns as -5.
    return (QDTIMEZONE)(int16_t)(DateField(&TIME::zone) & 0xFFFF);
}

BOOL QDDatetime::IsDSTInEffect() const
{
    return DateField(&TIME::dst) != 0 ? TRUE : FALSE;
}

BOOL QDDatetime::IsLeapYear() const
{
    LONG year = (LONG)DateField(&TIME::year);
    if (year % 4 != 0)
        return FALSE;
    // Has to come before the century tests: 1700 is a leap year here, while 1800 and 1900 are not
    // and 2000 is.
    if (year <= 1752)
        return TRUE; /* every fourth year before the calendar change */
    if (year % 400 == 0)
        return TRUE;
    return year % 100 == 0 ? FALSE : TRUE;
}

DWORD QDDatetime::GetDayOfYear() const
{
    DWORD year = DateField(&TIME::year);
    // The copy takes the change to January 1, so this value stays as it is. A value without a date
    // has already thrown on the line above.
    QDDatetime first(*this);
    (void)first.SetDate(1, 1, year);  // January 1st of a year this date holds is a date
    // The difference is 0 on January 1, hence the 1 added: February 1 gives 31 + 1 = 32.
    return PcTimeJulianDay(&Time.stamp) - PcTimeJulianDay(&first.Time.stamp) + 1;
}

QDRESULT QDDatetime::GetDate(DWORD* month, DWORD* day, DWORD* year) const
{
    // Tested before anything is written, so a failed call leaves the caller's variables alone.
    // Null pointers are skipped, which lets a caller ask for one field.
    if (!DateValid)
        return QDReport(MissingPart());
    if (month)
        *month = (DWORD)Time.month;
    if (day)
        *day = (DWORD)Time.day;
    if (year)
        *year = (DWORD)Time.year;
    return 0;
}

QDRESULT QDDatetime::GetTime(DWORD* hour, DWORD* minute, DWORD* second, DWORD* hundredth) const
{
    if (!TimeValid)
        return QDReport(MissingPart());
    if (hour)
        *hour = (DWORD)Time.hour;
    if (minute)
        *minute = (DWORD)Time.minute;
    if (second)
        *second = (DWORD)Time.second;
    if (hundredth)
        *hundredth = (DWORD)Time.hundredth;
    return 0;
}

// The reference is to the live member, so later setters show through it. Partial values are
// returned as well, and a missing part's fields may hold a filler such as noon; check which part
// is valid before reading them.
const TIME& QDDatetime::GetTIME() const
{
    if (IsUnset())
        QDThrow(QDERR_NO_BODY);
    return Time;
}

const TIMEDATE& QDDatetime::GetTIMEDATE() const
{
    if (IsUnset())
        QDThrow(QDERR_NO_BODY);
    return Time.stamp;
}

/* ---- changing ---- */

QDRESULT QDDatetime::SetDate(DWORD month, DWORD day, DWORD year)
{
    if (!Initialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    // All work is done on a copy, so a refused date leaves the value unchanged.
    TIME copy = Time;
    TIME now{};
    if (year == 0 || !DateValid) {
        PcTimeNow(&now.stamp);
        if (PcTimeStampToLocal(&now))
            return QDReport(QDERR_DATETIME_CONVERSION);
    }
    copy.month = (LONG)month;
    copy.day = (LONG)day;
    // Year 0 asks for the current year, so it cannot be set as a year of its own.
    copy.year = year != 0 ? (LONG)year : now.year;
    LONG zone = 0, dst = 0;
    PcTimeZoneCurrent(&zone, &dst);
    // A new date takes the current zone and daylight flag. An existing date in the current zone
    // has only its flag renewed, and one in another zone keeps both.
    if (!DateValid) {
        copy.zone = zone;
        copy.dst = dst;
    } else if ((int16_t)(copy.zone & 0xFFFF) == zone) {
        copy.dst = dst;
    }
    if (!TimeValid) {
        copy.hour = 12;
        copy.minute = 0;
        copy.second = 0;
        copy.hundredth = 0;
    }
    // This conversion is the only check of month, day and year; no range is tested before it.
    if (PcTimeFieldsToStamp(&copy))
        return QDReport(QDERR_INVALID_PARAMETER);
    // The weekday is not set by hand above. Converting the stamp back is what brings the remaining
    // fields into line with the new date.
    if (PcTimeStampToZone(&copy))
        return QDReport(QDERR_DATETIME_CONVERSION);
    Time = copy;
    DateValid = 1;
    if (TimeValid) {
        Special = MarkerOrdinary;
    } else {
        Special = MarkerPartial;
        SetTimePart(&Time.stamp, ALLDAY);
    }
    return 0;
}

QDRESULT QDDatetime::SetTime(DWORD hour, DWORD minute, DWORD second, DWORD hundredth)
{
    if (!Initialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    TIME copy = Time;
    copy.hour = (LONG)hour;
    copy.minute = (LONG)minute;
    copy.second = (LONG)second;
    copy.hundredth = (LONG)hundredth;
    // Without a date the clock time is checked and converted on the borrowed day in the current
    // zone.
    if (!DateValid) {
        SetReferenceDate(&copy);
        CurrentZoneInto(&copy);
    }
    if (PcTimeFieldsToStamp(&copy))
        return QDReport(QDERR_INVALID_PARAMETER);
    if (PcTimeStampToZone(&copy))
        return QDReport(QDERR_DATETIME_CONVERSION);
    Time = copy;
    TimeValid = 1;
    if (DateValid) {
        Special = MarkerOrdinary;
    } else {
        // The converted stamp belongs to the borrowed day and its zone, so it is replaced by one
        // made from the clock fields alone.
        StoreClockStamp(&Time);
        Special = MarkerPartial;
    }
    return 0;
}

QDRESULT QDDatetime::SetYear(DWORD year)
{
    if (!DateValid)
        return QDReport(Initialized() ? MissingPart() : QDERR_NOT_INITIALIZED);
    return SetDate(GetMonth(), GetDay(), year);
}

QDRESULT QDDatetime::SetMonth(DWORD month)
{
    // The flag check also keeps the getters below from throwing. The three numbers are judged as
    // one date: from January 31, month 2 asks for February 31, so use SetDate when the day changes
    // too.
    if (!DateValid)
        return QDReport(Initialized() ? MissingPart() : QDERR_NOT_INITIALIZED);
    return SetDate(month, GetDay(), GetYear());
}

QDRESULT QDDatetime::SetDay(DWORD day)
{
    if (!DateValid)
        return QDReport(Initialized() ? MissingPart() : QDERR_NOT_INITIALIZED);
    return SetDate(GetMonth(), day, GetYear());
}

QDRESULT QDDatetime::SetHour(DWORD hour)
{
    if (!TimeValid)
        return QDReport(Initialized() ? MissingPart() : QDERR_NOT_INITIALIZED);
    return SetTime(hour, GetMinute(), GetSecond(), GetHundredth());
}

QDRESULT QDDatetime::SetMinute(DWORD minute)
{
    if (!TimeValid)
        return QDReport(Initialized() ? MissingPart() : QDERR_NOT_INITIALIZED);
    return SetTime(GetHour(), minute, GetSecond(), GetHundredth());
}

QDRESULT QDDatetime::SetSecond(DWORD second)
{
    if (!TimeValid)
        return QDReport(Initialized() ? MissingPart() : QDERR_NOT_INITIALIZED);
    return SetTime(GetHour(), GetMinute(), second, GetHundredth());
}

QDRESULT QDDatetime::SetHundredth(DWORD hundredth)
{
    if (!TimeValid)
        return QDReport(Initialized() ? MissingPart() : QDERR_NOT_INITIALIZED);
    return SetTime(GetHour(), GetMinute(), GetSecond(), hundredth);
}

// Keeps the clock fields and moves the instant: 10:00 stays 10:00 in the new zone, and the stamp
// is recomputed from it. AdjustTimeZone does the opposite.
QDRESULT QDDatetime::SetTimeZone(QDTIMEZONE zone)
{
    if (!Initialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!DateValid)
        return QDReport(MissingPart());
    if ((int16_t)(Time.zone & 0xFFFF) == zone)
        return 0;
    // The conversion works in place here, so the old zone and stamp are kept to be put back if it
    // fails.
    LONG savedZone = Time.zone;
    TIMEDATE savedStamp = Time.stamp;
    Time.zone = zone;
    if (PcTimeFieldsToStamp(&Time)) {
        Time.zone = savedZone;
        Time.stamp = savedStamp;
        return QDReport(QDERR_INVALID_PARAMETER);
    }
    if (!TimeValid)
        SetTimePart(&Time.stamp, ALLDAY);
    return 0;
}

QDRESULT QDDatetime::AdjustTimeZone(QDTIMEZONE zone)
{
    if (!Initialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!DateValid)
        return QDReport(MissingPart());
    Time.zone = zone;
    // The order matters: the stamp is first read out in the new zone, which changes the fields and
    // keeps the instant. Converting the fields first would keep the clock reading, as SetTimeZone
    // does.
    if (PcTimeStampToZone(&Time) || PcTimeFieldsToStamp(&Time))
        return QDReport(QDERR_DATETIME_CONVERSION);
    if (!TimeValid)
        SetTimePart(&Time.stamp, ALLDAY);
    return 0;
}

QDRESULT QDDatetime::AdjustDate(LONG months, LONG days, LONG years)
{
    if (!Initialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!DateValid)
        return QDReport(MissingPart());
    // The platform takes days, months, years, not the order of this method's parameters. The three
    // zeros are the clock units.
    if (PcTimeAdjust(&Time.stamp, 0, 0, 0, days, months, years))
        return QDReport(QDERR_DATETIME_ADJUST);
    if (PcTimeStampToZone(&Time))
        return QDReport(QDERR_DATETIME_CONVERSION);
    return 0;
}

QDRESULT QDDatetime::AdjustTime(LONG hours, LONG minutes, LONG seconds, LONG hundredths)
{
    if (!Initialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!TimeValid)
        return QDReport(MissingPart());
    TIME copy = Time;
    bool failed = false;
    // A time-only stamp has no real day to count from, so it is rebuilt on the borrowed day before
    // the amounts are added.
    if (!DateValid) {
        SetReferenceDate(&copy);
        CurrentZoneInto(&copy);
        failed = PcTimeFieldsToStamp(&copy);
    }
    if (!failed && hundredths != 0)
        failed = PcTimeAdjustHundredths(&copy.stamp, hundredths);
    // Hundredths need the separate call above; this one takes seconds, minutes, hours in that
    // order. The first failure skips the remaining steps, and Time is not yet touched.
    if (!failed)
        failed = PcTimeAdjust(&copy.stamp, seconds, minutes, hours, 0, 0, 0);
    if (!failed)
        failed = PcTimeStampToZone(&copy);
    if (failed)
        return QDReport(QDERR_DATETIME_ADJUST);
    Time = copy;
    // 23:30 plus one hour becomes 00:30 on the next day, and only the 00:30 is kept.
    if (!DateValid)
        StoreClockStamp(&Time); /* a carry past midnight is lost */
    return 0;
}

void QDDatetime::SetDateToWildCard()
{
    if (!Initialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    // Rebuilt from the fields, because the time part of a dated stamp depends on the zone and
    // blanking the date alone would not give the local clock time.
    if (TimeValid)
        StoreClockStamp(&Time);
    else
        PcTimeCompose(ANYDAY, ALLDAY, &Time.stamp);
    Special = MarkerPartial;
    DateValid = 0;
}

void QDDatetime::SetTimeToWildCard()
{
    if (!Initialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    SetTimePart(&Time.stamp, ALLDAY);
    // With no date either, both parts become wild and the value matches everything but the
    // extremes in Compare.
    if (!DateValid)
        SetDatePart(&Time.stamp, ANYDAY);
    Special = MarkerPartial;
    TimeValid = 0;
}

/* ---- comparing ---- */

int QDDatetime::Compare(const QDDatetime& other) const
{
    if (!Initialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (IsUnset() || other.IsUnset())
        QDThrow(QDERR_NO_BODY);
    // Must come first: two equal minimum or maximum stamps would otherwise be ordered by the tests
    // below instead of comparing equal.
    if (std::memcmp(&Time.stamp, &other.Time.stamp, sizeof(TIMEDATE)) == 0)
        return 0;
    if (Special == MarkerMinimum || other.Special == MarkerMaximum)
        return -1;
    if (Special == MarkerMaximum || other.Special == MarkerMinimum)
        return 1;
    auto wildcard = [](const QDDatetime& v) { return v.Special == MarkerPartial && !v.DateValid && !v.TimeValid; };
    // A full wildcard equals any value that is not an extreme. Equality is therefore not
    // transitive: two different dates each equal the wildcard but not each other, so do not sort a
    // list containing one.
    if (wildcard(*this) || wildcard(other))
        return 0;
    return PcTimeCompare(&Time.stamp, &other.Time.stamp);
}

LONG QDDatetime::operator-(const QDDatetime& other) const
{
    if (!Initialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (IsUnset() || other.IsUnset())
        QDThrow(QDERR_NO_BODY);
    return PcTimeDifference(&Time.stamp, &other.Time.stamp);
}

/* ---- text ---- */

QDRESULT QDDatetime::GetText(QDString* text) const
{
    return GetText(text, nullptr, nullptr);
}

QDRESULT QDDatetime::GetText(QDString* text, QDDatetimeFormat* format, QDInternational* intl) const
{
    if (!Initialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    // One part is enough for a text. The extremes and the full wildcard have neither and get an
    // error status.
    if (!DateValid && !TimeValid)
        return QDReport(MissingPart());
    if (!text)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (intl && !intl->GetSession())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    TIMEDATE stamp = Time.stamp;
    if (!DateValid) {
        /* The clock time alone: the fields on the reference day in GMT, then the date dropped. */
        TIME copy = Time;
        SetReferenceDate(&copy);
        // With zone and daylight flag at 0 the conversion shifts nothing, so the stamp's time part
        // equals the clock fields.
        copy.zone = 0;
        copy.dst = 0;
        if (PcTimeFieldsToStamp(&copy))
            return QDReport(QDERR_DATETIME_CONVERSION);
        stamp = copy.stamp;
        SetDatePart(&stamp, ANYDAY);
    }
    char buf[80];
    // Null stands for a format or international setting the caller did not give. No length is
    // requested, so the text is measured in the buffer, and the caller's string is assigned only
    // on success.
    STATUS status = PcTimeToText(intl ? intl->GetINTLFORMAT() : nullptr, format ? format->GetTFMT() : nullptr, &stamp,
                                 buf, sizeof buf, nullptr);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    *text = QDString(QDPlatformText(buf), (DWORD)(strnlen(buf, sizeof buf)));
    return 0;
}

QDDatetime::operator QDString() const
{
    QDString text;
    // An operator has no status to return, so a value without date and time throws here.
    QDRESULT status = GetText(&text, nullptr, nullptr);
    if (status != 0)
        QDThrow(status);
    return text;
}
