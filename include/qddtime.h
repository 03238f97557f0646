/*
 * qddtime.h: date-time values.
 *
 * QDDatetime keeps the platform's stamp beside its broken-down local form and says which parts of
 * it mean something; QDDatetimeFormat is the four display choices of date-time text; QDDatetimeRange
 * is a begin and an end stamp, each with a flag saying whether it was set. All three are value
 * classes (copied, never shared). Calendar, zone rules and text grammar belong to the platform.
 */
#ifndef QDDTIME_H
#define QDDTIME_H

#include "qdcommon.h"
#include "pctime.h"

class QDString;
class QDInternational;
class QDDatetimesElement;

/* The special values, passed as one byte. */
enum QDDATETIMESPECIAL : unsigned char {
    QDDATETIMESPECIAL_MINIMUM = 0,
    QDDATETIMESPECIAL_MAXIMUM = 1,
    QDDATETIMESPECIAL_WILDCARD = 2
};

/*
 * A zone in the platform's numbering: hours west of Greenwich (negative east of it). A zone whose
 * offset is not a whole number of hours adds 100 for each quarter hour beyond the hour, keeping the
 * sign (so -205 is five and a half hours east, 203 three and a half hours west). Any such value may
 * be passed; the enumerators name the common ones.
 */
enum QDTIMEZONE : short {
    QDTIMEZONE_NEWZEALAND = -12,
    QDTIMEZONE_SYDNEY = -10,
    QDTIMEZONE_TOKYO = -9,
    QDTIMEZONE_CHINA = -8,
    QDTIMEZONE_INDIA = -205,
    QDTIMEZONE_MOSCOW = -3,
    QDTIMEZONE_EASTERN_EUROPE = -2,
    QDTIMEZONE_CENTRAL_EUROPE = -1,
    QDTIMEZONE_GMT = 0,
    QDTIMEZONE_NEWFOUNDLAND = 203,
    QDTIMEZONE_ATLANTIC = 4,
    QDTIMEZONE_EASTERN = 5,
    QDTIMEZONE_CENTRAL = 6,
    QDTIMEZONE_MOUNTAIN = 7,
    QDTIMEZONE_PACIFIC = 8,
    QDTIMEZONE_ALASKA = 9,
    QDTIMEZONE_HAWAII = 10
};

/* The display choices; the values are the platform's time-format record values (pctime.h). */
enum QDDATEFORMAT : unsigned char {
    QDDATEFORMAT_FULL = TDFMT_DATE_FULL,           /* year, month and day */
    QDDATEFORMAT_CPARTIAL = TDFMT_DATE_CPARTIAL,   /* month and day, the year when not this year */
    QDDATEFORMAT_PARTIAL = TDFMT_DATE_PARTIAL,     /* month and day */
    QDDATEFORMAT_DPARTIAL = TDFMT_DATE_DPARTIAL,   /* year and month */
    QDDATEFORMAT_FULL4 = TDFMT_DATE_FULL4,         /* as FULL, with a four-digit year */
    QDDATEFORMAT_CPARTIAL4 = TDFMT_DATE_CPARTIAL4,
    QDDATEFORMAT_DPARTIAL4 = TDFMT_DATE_DPARTIAL4
};

enum QDTIMEFORMAT : unsigned char {
    QDTIMEFORMAT_FULL = TDFMT_TIME_FULL,       /* hour, minute and second */
    QDTIMEFORMAT_PARTIAL = TDFMT_TIME_PARTIAL, /* hour and minute */
    QDTIMEFORMAT_HOUR = TDFMT_TIME_HOUR        /* hour */
};

enum QDTIMEZONEDISPLAY : unsigned char {
    QDTIMEZONEDISPLAY_NEVER = TDFMT_ZONE_NEVER,
    QDTIMEZONEDISPLAY_SOMETIMES = TDFMT_ZONE_SOMETIMES, /* only when not the current zone */
    QDTIMEZONEDISPLAY_ALWAYS = TDFMT_ZONE_ALWAYS
};

enum QDDATETIMEDISPLAY : unsigned char {
    QDDATETIMEDISPLAY_DATE = TDFMT_SHOW_DATE,
    QDDATETIMEDISPLAY_TIME = TDFMT_SHOW_TIME,
    QDDATETIMEDISPLAY_ALL = TDFMT_SHOW_ALL,
    QDDATETIMEDISPLAY_DATETIME_OR_TODAY = TDFMT_SHOW_DATETIME_OR_TODAY
};

/* The four display choices handed to the platform's date-time text conversion. */
class QDAPI QDDatetimeFormat : public QDPellumClass {
public:
    QDDatetimeFormat();
    QDDatetimeFormat(const QDDatetimeFormat& other);
    /* Over a stored 4-byte record (column designs keep one). */
    explicit QDDatetimeFormat(const TFMT& format) : Format(format) {}
    QDDatetimeFormat& operator=(const QDDatetimeFormat& other);
    ~QDDatetimeFormat() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDDATETIMEFORMAT; }

    QD_NODISCARD QDRESULT SetDateFormat(QDDATEFORMAT format);
    QD_NODISCARD QDRESULT SetTimeFormat(QDTIMEFORMAT format);
    QD_NODISCARD QDRESULT SetTimeZoneDisplay(QDTIMEZONEDISPLAY display);
    QD_NODISCARD QDRESULT SetDatetimeDisplay(QDDATETIMEDISPLAY display);

    /* The 4-byte record, for the platform conversions. */
    const TFMT* GetTFMT() const { return &Format; }

private:
    TFMT Format;
};

/*
 * A date-time value. Its states: unset (just constructed), date and time, date only (stamp time
 * part -1), time only (stamp date part -1), wildcard, minimum and maximum.
 */
class QDAPI QDDatetime : public QDPellumClass {
public:
    QDDatetime();
    QDDatetime(const TIMEDATE& stamp);
    QDDatetime(const QDString& text, DWORD* status);
    QDDatetime(const QDDATETIMESPECIAL special);
    QDDatetime(const QDDatetime& other);
    ~QDDatetime() override;

    QDDatetime& operator=(const QDDatetime& other);
    QDDatetime& operator=(const TIMEDATE& stamp);
    QDDatetime& operator=(const QDDATETIMESPECIAL special);
    QDDatetime& operator=(const QDString& text);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDDATETIME; }

    QD_NODISCARD QDRESULT SetDatetime(const TIMEDATE* stamp);

    /* Reading. The single-field getters throw when their part is missing. */
    DWORD GetYear() const;
    DWORD GetMonth() const;
    DWORD GetDay() const;
    DWORD GetDayOfWeek() const;
    QDTIMEZONE GetTimeZone() const;
    BOOL IsDSTInEffect() const;
    BOOL IsLeapYear() const;
    DWORD GetDayOfYear() const;
    DWORD GetHour() const;
    DWORD GetMinute() const;
    DWORD GetSecond() const;
    DWORD GetHundredth() const;
    QD_NODISCARD QDRESULT GetDate(DWORD* month, DWORD* day, DWORD* year) const;
    QD_NODISCARD QDRESULT GetTime(DWORD* hour, DWORD* minute, DWORD* second, DWORD* hundredth) const;
    const TIME& GetTIME() const;
    const TIMEDATE& GetTIMEDATE() const;

    /* Changing. */
    QD_NODISCARD QDRESULT SetDate(DWORD month, DWORD day, DWORD year);
    QD_NODISCARD QDRESULT SetTime(DWORD hour, DWORD minute, DWORD second, DWORD hundredth);
    QD_NODISCARD QDRESULT SetYear(DWORD year);
    QD_NODISCARD QDRESULT SetMonth(DWORD month);
    QD_NODISCARD QDRESULT SetDay(DWORD day);
    QD_NODISCARD QDRESULT SetHour(DWORD hour);
    QD_NODISCARD QDRESULT SetMinute(DWORD minute);
    QD_NODISCARD QDRESULT SetSecond(DWORD second);
    QD_NODISCARD QDRESULT SetHundredth(DWORD hundredth);
    QD_NODISCARD QDRESULT SetTimeZone(QDTIMEZONE zone);
    QD_NODISCARD QDRESULT AdjustTimeZone(QDTIMEZONE zone);
    QD_NODISCARD QDRESULT AdjustDate(LONG months, LONG days, LONG years);
    QD_NODISCARD QDRESULT AdjustTime(LONG hours, LONG minutes, LONG seconds, LONG hundredths);
    void SetDateToWildCard();
    void SetTimeToWildCard();

    int Compare(const QDDatetime& other) const;
    /* this - other, in seconds. */
    LONG operator-(const QDDatetime& other) const;

    QD_NODISCARD QDRESULT GetText(QDString* text) const;
    QD_NODISCARD QDRESULT GetText(QDString* text, QDDatetimeFormat* format, QDInternational* intl) const;
    operator QDString() const;

    /* The state, for the other value classes: unset, the date-valid and time-valid flags, and the
     * special marker (0 minimum, 1 maximum, 2 wildcard or partial, 3 ordinary or unset). */
    BOOL IsUnset() const { return Special == MarkerOrdinary && !DateValid; }
    BOOL IsDateValid() const { return DateValid != 0; }
    BOOL IsTimeValid() const { return TimeValid != 0; }
    WORD GetSpecialMarker() const { return Special; }

private:
    static constexpr WORD MarkerOrdinary = 3;
    static constexpr WORD MarkerPartial = 2;

    QD_NODISCARD QDRESULT MissingPart() const;
    DWORD DateField(LONG TIME::*field) const;
    DWORD TimeField(LONG TIME::*field) const;
    void AssignText(const QDString& text);

    TIME Time;
    WORD DateValid;
    WORD TimeValid;
    WORD Special;
};

/*
 * A begin and an end stamp, each with a flag that says whether it was set. An end that is not set
 * holds the wildcard stamp (except after assigning a special QDDatetime, which copies its stamp).
 * No operation orders the ends.
 */
class QDAPI QDDatetimeRange : public QDPellumClass {
public:
    QDDatetimeRange();
    QDDatetimeRange(const TIMEDATE& stamp);
    QDDatetimeRange(const TIMEDATE_PAIR& pair);
    QDDatetimeRange(const QDDatetime& value);
    QDDatetimeRange(const QDDatetimeRange& other);
    /* Both take the element's GetDatetimeRange(); they are defined with the date-time lists. */
    QDDatetimeRange(const QDDatetimesElement& element);
    ~QDDatetimeRange() override;

    QDDatetimeRange& operator=(const QDDatetimeRange& other);
    QDDatetimeRange& operator=(const QDDatetime& value);
    QDDatetimeRange& operator=(const QDDatetimesElement& element);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDDATETIMERANGE; }

    QD_NODISCARD QDRESULT SetBegin(const QDDatetime& value);
    QD_NODISCARD QDRESULT SetEnd(const QDDatetime& value);
    const TIMEDATE_PAIR& GetTIMEDATEPAIR() const;

    QD_NODISCARD QDRESULT GetText(QDString* text, QDDatetimeFormat* format, QDInternational* intl) const;
    operator QDString() const;

    /* Whether each end was set, for the other value classes. */
    BOOL IsBeginSet() const { return BeginSet != 0; }
    BOOL IsEndSet() const { return EndSet != 0; }

private:
    static void SetEndFrom(const QDDatetime& value, TIMEDATE* end, DWORD* set);

    TIMEDATE_PAIR Pair;
    DWORD BeginSet;
    DWORD EndSet;
};

#endif
