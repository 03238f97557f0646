/*
 * timetext.cpp: date-time text, both ways, following an international-settings record (or the
 * current settings) and a time-format record.
 *
 * A text without a zone is read and written in the settings' zone; a zone, when shown, is a short
 * name ("CET", "EDT") or "GMT+hh:mm". Parsing never reads past its length and reports a status for
 * any text it cannot read.
 */
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "invariants.h"
#include "timecore.h"

using namespace ipellum;

namespace {

// One row serves both directions: ZoneText goes from number to name, ParseZone from name to
// number. Both take the first match, so numbers and names must stay unique in the table.
struct ZoneName {
    LONG zone;
    const char* standard;
    const char* daylight; /* null: the zone observes no daylight saving */
};

// Half-hour zones carry 200 for two quarter hours, with the sign of the whole number: -205 is 5 h
// 30 min east of GMT, 203 is 3 h 30 min west.
const ZoneName ZoneNames[] = {
    {0, "GMT", "BST"},    {-1, "CET", "CEST"},  {-2, "EET", "EEST"},   {-3, "MSK", nullptr},
    {-205, "IST", nullptr}, {-9, "JST", nullptr}, {-10, "AEST", "AEDT"},
    {-209, "ACST", "ACDT"}, {-12, "NZST", "NZDT"}, {203, "NST", "NDT"}, {4, "AST", "ADT"},
    {5, "EST", "EDT"},    {6, "CST", "CDT"},    {7, "MST", "MDT"},     {8, "PST", "PDT"},
    {9, "AKST", "AKDT"},  {10, "HST", "HDT"},
};

/* The settings a conversion works with. */
struct Settings {
    // Held by value, so pointers into its text fields, such as the word list in ParseText, stay
    // valid as long as the Settings object does.
    INTLFORMAT intl;
    int order; /* INTL_DATE_MDY, _DMY or _YMD */
    bool clock24;
    ZoneRules rules; /* the settings' zone */
};

// Fills every member of *settings, from the caller's record or, when given is null, from the
// current settings. Fails only when ForZone rejects the record's zone number; the callers report
// that as ERR_TEXT_FORMAT.
bool LoadSettings(const INTLFORMAT* given, Settings* settings)
{
    if (given)
        std::memcpy(&settings->intl, given, sizeof(INTLFORMAT));
    else
        PcIntlGet(&settings->intl);
    WORD flags = settings->intl.flags;
    // When several order flags are set, the first one tested wins, and a record with none of them
    // falls back to month-day-year, so order always holds one of the three values the later
    // comparisons expect.
    settings->order = (flags & INTL_DATE_MDY) ? INTL_DATE_MDY
                      : (flags & INTL_DATE_DMY) ? INTL_DATE_DMY
                      : (flags & INTL_DATE_YMD) ? INTL_DATE_YMD
                                                : INTL_DATE_MDY;
    settings->clock24 = (flags & INTL_CLOCK_24_HOUR) != 0;
    return ZoneRules::ForZone(settings->intl.timeZone, (flags & INTL_DAYLIGHT_SAVINGS) != 0, &settings->rules);
}

/* A record text field: up to its zero byte, never past the field. */
std::string Field(const char* field, size_t size)
{
    // A field filled to its last byte has no terminator, so the length is bounded by size instead
    // of relying on a zero byte.
    return std::string(field, strnlen(field, size));
}

// Never returns an empty string. Without the fallback an unset field would run the digits
// together, and 5 March would be written "0305".
std::string DateSeparator(const Settings& s)
{
    std::string separator = Field(s.intl.dateString, INTL_STRING_SIZE);
    return separator.empty() ? "/" : separator;
}

std::string TimeSeparator(const Settings& s)
{
    std::string separator = Field(s.intl.timeString, INTL_STRING_SIZE);
    return separator.empty() ? ":" : separator;
}

// Each entry point calls this before formatting or parsing, because the later code branches on
// these codes without checking them again.
bool ValidFormat(const TFMT& format)
{
    return format.date <= TDFMT_DATE_DPARTIAL4 && format.time <= TDFMT_TIME_HOUR && format.zone <= TDFMT_ZONE_ALWAYS &&
           format.structure <= TDFMT_SHOW_DATETIME_OR_TODAY;
}

const TFMT DefaultFormat = {TDFMT_DATE_FULL4, TDFMT_TIME_FULL, TDFMT_ZONE_SOMETIMES, TDFMT_SHOW_ALL};

std::string TwoDigits(int64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%02lld", (long long)value);
    return text;
}

std::string YearText(int64_t year, bool fourDigits)
{
    // The remainder of a negative year is negative in C++, so 100 is added before the second
    // remainder: -1 gives 99, while 2005 gives 5 and is written "05".
    if (!fourDigits)
        return TwoDigits(((year % 100) + 100) % 100);
    char text[24];
    std::snprintf(text, sizeof text, "%04lld", (long long)year);
    return text;
}

// Today is the calendar date in the given zone, which can differ from the GMT date in the stamp
// near midnight. The day number is therefore rebuilt from the local fields, not taken from
// now.date.
int64_t TodayJulianDay(const ZoneRules& rules)
{
    TIMEDATE now;
    PcTimeNow(&now);
    LocalTime local;
    bool read = LocalOfStamp(now, rules, &local);
    ENGINE_ASSERT(read);
    return JulianDayFromCivil(local.year, local.month, local.day);
}

// The format code is split into two choices: whether the year has four digits, and which parts are
// shown. The parts are then joined in the settings' order.
std::string DateText(const LocalTime& local, const Settings& s, BYTE format)
{
    std::string sep = DateSeparator(s);
    // Relies on the numeric order of the constants: each code from TDFMT_DATE_FULL4 upwards must
    // be a four-digit form.
    bool four = format >= TDFMT_DATE_FULL4;
    BYTE kind = format;
    if (format == TDFMT_DATE_FULL4)
        kind = TDFMT_DATE_FULL;
    else if (format == TDFMT_DATE_CPARTIAL4)
        kind = TDFMT_DATE_CPARTIAL;
    else if (format == TDFMT_DATE_DPARTIAL4)
        kind = TDFMT_DATE_DPARTIAL;
    // The year is dropped only for dates in the current year of the settings' zone, so the text
    // for one stamp can change when the year turns.
    if (kind == TDFMT_DATE_CPARTIAL) {
        int64_t year;
        int month, day;
        CivilFromJulianDay(TodayJulianDay(s.rules), &year, &month, &day);
        kind = year == local.year ? TDFMT_DATE_PARTIAL : TDFMT_DATE_FULL;
    }
    std::string y = YearText(local.year, four), m = TwoDigits(local.month), d = TwoDigits(local.day);
    switch (kind) {
    case TDFMT_DATE_PARTIAL:
        return s.order == INTL_DATE_DMY ? d + sep + m : m + sep + d;
    // This form shows year and month without the day: March 2024 with four digits is "2024/03" in
    // year-first order and "03/2024" otherwise. ParseDate reads both back as the first of the
    // month.
    case TDFMT_DATE_DPARTIAL:
        return s.order == INTL_DATE_YMD ? y + sep + m : m + sep + y;
    default:
        if (s.order == INTL_DATE_DMY)
            return d + sep + m + sep + y;
        if (s.order == INTL_DATE_YMD)
            return y + sep + m + sep + d;
        return m + sep + d + sep + y;
    }
}

std::string TimeText(const LocalTime& local, const Settings& s, BYTE format)
{
    std::string sep = TimeSeparator(s);
    int hour = local.hour;
    // On the 12-hour clock, hours 0 and 12 both show as 12, and 13 shows as 1. The suffix below is
    // chosen from the unreduced local.hour, which still tells them apart.
    if (!s.clock24)
        hour = hour % 12 == 0 ? 12 : hour % 12;
    std::string text = TwoDigits(hour);
    if (format != TDFMT_TIME_HOUR)
        text += sep + TwoDigits(local.minute);
    if (format == TDFMT_TIME_FULL)
        text += sep + TwoDigits(local.second);
    if (!s.clock24) {
        std::string suffix = local.hour < 12 ? Field(s.intl.amString, INTL_STRING_SIZE)
                                             : Field(s.intl.pmString, INTL_STRING_SIZE);
        if (!suffix.empty())
            text += " " + suffix;
    }
    return text;
}

// The stamp must have both a date and a time, since MomentOfStamp needs both; FormatStamp sets
// showZone only in that case. The moment decides between the standard and the daylight name.
std::string ZoneText(const ZoneRules& rules, const TIMEDATE& stamp)
{
    bool daylight = false;
    int64_t offset = rules.OffsetAt(MomentOfStamp(stamp), &daylight);
    for (const ZoneName& name : ZoneNames) {
        if (name.zone != rules.Zone())
            continue;
        if (!daylight)
            return name.standard;
        // A zone in daylight time whose row has no daylight name falls through to the numeric
        // form, so a standard name is never written beside a daylight time.
        if (name.daylight)
            return name.daylight;
    }
    // The sign is written separately and the digits come from the absolute value, so minutes never
    // carry their own minus: -3420000 hundredths is -570 minutes, written "GMT-09:30".
    int64_t minutes = offset / HundredthsPerMinute;
    char text[24];
    std::snprintf(text, sizeof text, "GMT%c%02lld:%02lld", minutes < 0 ? '-' : '+', (long long)(llabs(minutes) / 60),
                  (long long)(llabs(minutes) % 60));
    return text;
}

// Builds the text without any size limit; Emit does the fitting. On an error the caller must
// ignore *out.
STATUS FormatStamp(const TIMEDATE& stamp, const Settings& s, const TFMT& format, std::string* out)
{
    bool hasDate = stamp.date != ANYDAY, hasTime = stamp.time != ALLDAY;
    out->clear();
    if (!hasDate && !hasTime)
        return NOERROR; /* "any time" has no text */
    // ALLDAY was ruled out by hasTime, so a real time part must lie within one day, 0 to 8639999.
    if (hasTime && stamp.time >= HundredthsPerDay)
        return ERR_TIME_STAMP;
    // Asking for the time alone of a date-only stamp still shows its date, and the reverse holds
    // for a time-only stamp. Without the second half of each test such stamps would give empty
    // text.
    bool showDate = hasDate && (format.structure != TDFMT_SHOW_TIME || !hasTime);
    bool showTime = hasTime && (format.structure != TDFMT_SHOW_DATE || !hasDate);

    /* A zone that is shown is the stamp's own; otherwise the text is in the settings' zone. */
    ZoneRules rules = s.rules;
    bool showZone = false;
    if (hasDate && hasTime && showTime && format.zone != TDFMT_ZONE_NEVER) {
        ZoneRules own = ZoneRules::ForStamp(stamp);
        // Both parts are compared: two zones with the same number differ for half the year if only
        // one observes daylight saving, so the reader needs the zone then too.
        bool differs = own.Zone() != s.rules.Zone() || own.Observes() != s.rules.Observes();
        if (format.zone == TDFMT_ZONE_ALWAYS || differs) {
            rules = own;
            showZone = true;
        }
    }
    LocalTime local;
    if (!LocalOfStamp(stamp, rules, &local))
        return ERR_TIME_STAMP;

    if (showDate) {
        std::string word;
        if (format.structure == TDFMT_SHOW_DATETIME_OR_TODAY) {
            // Today is taken in the same zone as the shown date; with different zones the
            // difference could be a day off near midnight. An empty word in the settings falls
            // back to the plain date.
            int64_t delta = JulianDayFromCivil(local.year, local.month, local.day) - TodayJulianDay(rules);
            if (delta == 0)
                word = Field(s.intl.todayString, INTL_LONG_STRING_SIZE);
            else if (delta == -1)
                word = Field(s.intl.yesterdayString, INTL_LONG_STRING_SIZE);
            else if (delta == 1)
                word = Field(s.intl.tomorrowString, INTL_LONG_STRING_SIZE);
        }
        *out = word.empty() ? DateText(local, s, format.date) : word;
    }
    if (showTime) {
        if (!out->empty())
            *out += " ";
        *out += TimeText(local, s, format.time);
    }
    if (showZone)
        *out += " " + ZoneText(rules, stamp);
    return NOERROR;
}

// Writes either the whole text or none of it. When the text does not fit, a non-empty buffer holds
// an empty string and *retlength is 0.
STATUS Emit(const std::string& text, char* buf, WORD size, WORD* retlength)
{
    if (retlength)
        *retlength = 0;
    if (!buf || size == 0)
        return ERR_TEXT_BUFFER;
    // One byte is needed for the terminator: a 10-character text needs a size of 11. Passing this
    // test also means the length is below a WORD value, so the cast below loses nothing.
    if (text.size() + 1 > size) {
        buf[0] = 0;
        return ERR_TEXT_BUFFER;
    }
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = 0;
    if (retlength)
        *retlength = (WORD)text.size();
    return NOERROR;
}

/* ---- parsing ---- */

class Scanner {
public:
    Scanner(const char* text, size_t length) : text(text), length(length) {}

    bool AtEnd() const { return pos >= length; }
    // Past the end this gives 0, which is no digit, letter, space or separator, so callers can
    // look ahead without testing the length first.
    char Peek(size_t ahead = 0) const { return pos + ahead < length ? text[pos + ahead] : 0; }
    void SkipSpaces()
    {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t'))
            ++pos;
    }
    bool Digit(size_t ahead = 0) const { return std::isdigit((unsigned char)Peek(ahead)) != 0; }
    /* Reads up to `most` digits; the count read (0 when none). */
    int Number(int64_t* value, int most = 9)
    {
        // The default limit of 9 digits keeps the value well inside 64 bits. Digits beyond the
        // limit stay unread for the caller to deal with.
        int count = 0;
        *value = 0;
        while (count < most && Digit()) {
            *value = *value * 10 + (Peek() - '0');
            ++pos;
            ++count;
        }
        return count;
    }
    /* Consumes `word` when it is next (ASCII letters compare without case). */
    bool Take(const std::string& word)
    {
        // An empty word never matches. Otherwise an unset settings field would count as found
        // without consuming anything.
        if (word.empty() || pos + word.size() > length)
            return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (std::tolower((unsigned char)text[pos + i]) != std::tolower((unsigned char)word[i]))
                return false;
        pos += word.size();
        return true;
    }
    /* Consumes a whole word: `word` not followed by a letter or digit. */
    bool TakeWord(const std::string& word)
    {
        size_t start = pos;
        if (!Take(word))
            return false;
        // Keeps a name from matching the start of a longer one: "Z" is not taken from "Zone". The
        // position goes back so that the next candidate starts at the same place.
        if (std::isalnum((unsigned char)Peek())) {
            pos = start;
            return false;
        }
        return true;
    }
    // Tries the settings' own separator first, which may be several characters long, then any
    // single character of others. Nothing is consumed on failure.
    bool TakeAny(const std::string& preferred, const char* others)
    {
        if (Take(preferred))
            return true;
        for (const char* p = others; *p; ++p)
            if (Peek() == *p) {
                ++pos;
                return true;
            }
        return false;
    }

    // Public so that the parsers can save it before a trial and put it back when the trial fails;
    // at the end it is the number of characters consumed.
    size_t pos = 0;

private:
    const char* text;
    size_t length;
};

// Gathers what the parsers find before a stamp is made. Fields are meaningful only when the
// matching has... flag is set, and ParseText picks the way to build the stamp from those flags.
struct Parsed {
    bool hasDate = false, hasTime = false, hasZone = false;
    int64_t year = 0;
    int month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, hundredth = 0;
    // Needed apart from zone because the number does not tell daylight from standard time: "EST"
    // and "EDT" share zone 5 but lie 300 and 240 minutes west.
    int64_t offsetEast = 0; /* the zone given as an offset of its wall time */
    LONG zone = 0;          /* and as the stamp's zone bits */
    bool zoneObserves = false;
};

// Places a two-digit year in the 100 years from 80 before to 19 after the current year. In 2024,
// 43 stays 2043, while 44 gives 2044, which is too late and becomes 1944.
int64_t WindowYear(int64_t twoDigits, const ZoneRules& rules)
{
    int64_t year;
    int month, day;
    CivilFromJulianDay(TodayJulianDay(rules), &year, &month, &day);
    int64_t candidate = year - year % 100 + twoDigits;
    if (candidate > year + 19)
        candidate -= 100;
    else if (candidate < year - 80)
        candidate += 100;
    return candidate;
}

// Reads two or three numbers joined by separators, then decides which is the year, month and day
// from their digit counts and the settings' order.
bool ParseDate(Scanner& in, const Settings& s, Parsed* out)
{
    std::string sep = DateSeparator(s);
    int64_t value[3];
    int digits[3];
    int count = 0;
    while (count < 3) {
        digits[count] = in.Number(&value[count]);
        if (digits[count] == 0)
            return false;
        ++count;
        size_t mark = in.pos;
        // A separator belongs to the date only when a digit follows. Otherwise it is put back, so
        // that ParseText sees it: "3/4/" is refused there for its last slash.
        if (count < 3 && in.TakeAny(sep, "/-.") && in.Digit())
            continue;
        in.pos = mark;
        break;
    }
    if (count < 2)
        return false;
    int64_t year = -1, month, day;
    int yearDigits = 0;
    if (count == 3) {
        // A first number of three or more digits can only be a year, so "2024-03-05" reads the
        // same under any order setting.
        if (digits[0] >= 3 || s.order == INTL_DATE_YMD) {
            year = value[0], yearDigits = digits[0], month = value[1], day = value[2];
        } else if (s.order == INTL_DATE_DMY) {
            day = value[0], month = value[1], year = value[2], yearDigits = digits[2];
        } else {
            month = value[0], day = value[1], year = value[2], yearDigits = digits[2];
        }
    } else if (digits[0] >= 3 || digits[1] >= 3) {
        /* year and month */
        bool yearFirst = digits[0] >= 3;
        year = yearFirst ? value[0] : value[1];
        // Marks the year as written in full, so it is not moved by WindowYear.
        yearDigits = 4;
        month = yearFirst ? value[1] : value[0];
        day = 1;
    } else {
        day = s.order == INTL_DATE_DMY ? value[0] : value[1];
        month = s.order == INTL_DATE_DMY ? value[1] : value[0];
    }
    if (year < 0) {
        // No year was given, so the current one is used. The month and day also written here are
        // replaced below once the parsed ones pass the check.
        CivilFromJulianDay(TodayJulianDay(s.rules), &out->year, &out->month, &out->day);
    } else {
        out->year = yearDigits <= 2 ? WindowYear(year, s.rules) : year;
    }
    // Must come after the year is settled, because 29 February depends on it. The range tests on
    // month run first, so DaysInMonth gets a month from 1 to 12.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(out->year, (int)month))
        return false;
    out->month = (int)month;
    out->day = (int)day;
    out->hasDate = true;
    return true;
}

// Accepts the settings' own words as well as plain AM and PM. When neither follows, the position
// returns to before the spaces and *pm is left alone.
bool TakeMeridiem(Scanner& in, const Settings& s, bool* pm)
{
    size_t mark = in.pos;
    in.SkipSpaces();
    std::string am = Field(s.intl.amString, INTL_STRING_SIZE), pmText = Field(s.intl.pmString, INTL_STRING_SIZE);
    if (in.TakeWord(am.empty() ? "AM" : am) || in.TakeWord("AM")) {
        *pm = false;
        return true;
    }
    if (in.TakeWord(pmText.empty() ? "PM" : pmText) || in.TakeWord("PM")) {
        *pm = true;
        return true;
    }
    in.pos = mark;
    return false;
}

/* h[:mm[:ss[.hh]]] [AM|PM]; a lone hour needs AM/PM unless `hourAlone`. */
bool ParseTime(Scanner& in, const Settings& s, bool hourAlone, Parsed* out)
{
    std::string sep = TimeSeparator(s), decimal = Field(s.intl.decimalString, INTL_STRING_SIZE);
    int64_t hour, minute = 0, second = 0, hundredth = 0;
    if (in.Number(&hour, 2) == 0)
        return false;
    int parts = 1;
    if (in.TakeAny(sep, ":")) {
        // Once the first separator is taken, exactly two minute digits must follow: "7:05" is
        // read, "7:5" and "7:" are refused.
        if (in.Number(&minute, 2) != 2)
            return false;
        ++parts;
        size_t mark = in.pos;
        if (in.TakeAny(sep, ":") && in.Digit()) {
            if (in.Number(&second, 2) != 2)
                return false;
            ++parts;
            mark = in.pos;
            if (in.TakeAny(decimal, ".,") && in.Digit()) {
                int digits = in.Number(&hundredth, 2);
                // A single digit is tenths: ".5" becomes 50 hundredths, while ".05" is already 5.
                if (digits == 1)
                    hundredth *= 10;
            } else {
                in.pos = mark;
            }
        } else {
            in.pos = mark;
        }
    }
    bool pm = false;
    bool meridiem = TakeMeridiem(in, s, &pm);
    if (parts == 1 && !meridiem && !hourAlone)
        return false;
    if (meridiem) {
        if (hour < 1 || hour > 12)
            return false;
        // The remainder turns 12 into 0 before the afternoon is added: 12 AM is 0, 12 PM is 12, 3
        // PM is 15.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    out->hour = (int)hour;
    out->minute = (int)minute;
    out->second = (int)second;
    out->hundredth = (int)hundredth;
    out->hasTime = true;
    return true;
}

// A missing zone is a success with hasZone left false and the position unchanged. Only a malformed
// offset after GMT, UTC or Z returns false.
bool ParseZone(Scanner& in, Parsed* out)
{
    size_t mark = in.pos;
    in.SkipSpaces();
    if (in.TakeWord("GMT") || in.TakeWord("UTC") || in.TakeWord("Z")) {
        out->hasZone = true;
        out->zone = 0;
        char sign = in.Peek();
        if (sign == '+' || sign == '-') {
            ++in.pos;
            int64_t hours, minutes = 0;
            if (in.Number(&hours, 2) == 0)
                return false;
            if (in.Peek() == ':') {
                ++in.pos;
                if (in.Number(&minutes, 2) != 2)
                    return false;
            }
            if (hours > 14 || minutes > 59)
                return false;
            // The sign applies to hours and minutes together: "GMT-03:30" is -(3 * 60 + 30) = -210
            // minutes, not -180 + 30.
            int64_t east = (hours * 60 + minutes) * (sign == '-' ? -1 : 1);
            out->offsetEast = east * HundredthsPerMinute;
            out->zone = ZoneFromMinutesEast((int)east);
        }
        return true;
    }
    /* A zone name stands for its exact offset: standard, or an hour more for the daylight name. */
    for (const ZoneName& name : ZoneNames) {
        bool daylight = name.daylight && in.TakeWord(name.daylight);
        if (daylight || in.TakeWord(name.standard)) {
            int minutesEast = 0;
            bool known = ZoneToMinutesEast(name.zone, &minutesEast);
            ENGINE_ASSERT(known);  // the names' own zones
            out->hasZone = true;
            out->offsetEast = (int64_t)(minutesEast + (daylight ? 60 : 0)) * HundredthsPerMinute;
            out->zone = name.zone;
            // Set for the standard name too, since it describes the zone, not the moment: "EST"
            // and "EDT" give stamps with the same zone bits.
            out->zoneObserves = name.daylight != nullptr;
            return true;
        }
    }
    in.pos = mark;
    return true; /* no zone */
}

// Reads a day word, a date or a time, then an optional time after a date and an optional zone
// after a time. *result is written only after the whole text has been checked.
STATUS ParseText(const Settings& s, const TFMT* format, Scanner& in, TIMEDATE* result)
{
    Parsed p;
    in.SkipSpaces();
    int64_t relative = 0;
    bool word = false;
    const struct {
        const char* field;
        int64_t delta;
    } words[] = {{s.intl.todayString, 0}, {s.intl.yesterdayString, -1}, {s.intl.tomorrowString, 1}};
    for (const auto& w : words) {
        std::string text = Field(w.field, INTL_LONG_STRING_SIZE);
        if (!text.empty() && in.TakeWord(text)) {
            relative = w.delta;
            word = true;
            break;
        }
    }
    if (word) {
        CivilFromJulianDay(TodayJulianDay(s.rules) + relative, &p.year, &p.month, &p.day);
        p.hasDate = true;
    } else if (in.Digit()) {
        /* A number followed by a time separator or AM/PM starts a time; otherwise a date. */
        Scanner probe = in;
        // The probe is a copy of the scanner, so looking beyond the number leaves in at its first
        // digit for the parser that is chosen.
        int64_t ignored;
        probe.Number(&ignored);
        std::string sep = TimeSeparator(s);
        bool dummy;
        bool timeFirst = probe.TakeAny(sep, ":") || TakeMeridiem(probe, s, &dummy);
        bool hourAlone = format && format->structure == TDFMT_SHOW_TIME;
        // With a time-only format a bare number is an hour, so "9" is read as 9:00, but "9/5"
        // still starts a date.
        if (!timeFirst && hourAlone && !probe.TakeAny(DateSeparator(s), "/-."))
            timeFirst = true;
        if (timeFirst) {
            if (!ParseTime(in, s, hourAlone, &p))
                return ERR_TIME_TEXT;
        } else if (!ParseDate(in, s, &p)) {
            return ERR_TIME_TEXT;
        }
    } else {
        return ERR_TIME_TEXT;
    }
    if (p.hasDate) {
        size_t mark = in.pos;
        in.SkipSpaces();
        if (in.Digit()) {
            // A digit after the date must begin a valid time or the whole text fails. A lone hour
            // is accepted only for the hour format, which is how TimeText writes it on a 24-hour
            // clock.
            if (!ParseTime(in, s, format && format->time == TDFMT_TIME_HOUR, &p))
                return ERR_TIME_TEXT;
        } else {
            in.pos = mark;
        }
    }
    if (p.hasTime && !ParseZone(in, &p))
        return ERR_TIME_TEXT;
    /* What follows must not continue the text: a letter or digit, or a separator glued to it. */
    size_t end = in.pos;
    char next = in.Peek();
    // strchr also finds the terminating zero of its list, so the end of the text, where next is 0,
    // has to be excluded.
    if (std::strchr("/.:-", next) && next != 0)
        return ERR_TIME_TEXT;
    in.SkipSpaces();
    if (std::isalnum((unsigned char)in.Peek()))
        return ERR_TIME_TEXT;
    // Trailing spaces were skipped only for the check and are not counted as consumed. With
    // "01/02/2024 - 01/03/2024" the caller's pointer stops right after the first date.
    in.pos = end;

    if (!p.hasDate) {
        // The fields were range-checked by ParseTime, so the sum stays below one day: 14:30 is 14
        // * 360000 + 30 * 6000 = 5220000.
        PcTimeCompose(ANYDAY, (DWORD)(p.hour * HundredthsPerHour + p.minute * HundredthsPerMinute + p.second * 100 +
                                      p.hundredth),
                      result);
        return NOERROR;
    }
    if (!p.hasTime)
        return DateStampOfLocal(p.year, p.month, p.day, s.rules, result) ? NOERROR : ERR_TIME_TEXT;
    LocalTime local;
    local.year = p.year;
    local.month = p.month;
    local.day = p.day;
    local.hour = p.hour;
    local.minute = p.minute;
    local.second = p.second;
    local.hundredth = p.hundredth;
    if (p.hasZone) {
        /* An explicit zone: read the wall time as GMT, then move it by the zone's offset. */
        ZoneRules gmt;
        bool made = ZoneRules::ForZone(0, false, &gmt);
        ENGINE_ASSERT(made);
        TIMEDATE asGmt;
        if (!StampOfLocal(local, gmt, false, &asGmt))
            return ERR_TIME_TEXT;
        // Local time is GMT plus the eastward offset, so the offset is subtracted: 12:00 EDT has
        // an offset of -240 minutes and becomes 16:00 GMT. The result carries the named zone's
        // bits.
        return StampOfMoment(MomentOfStamp(asGmt) - p.offsetEast, p.zone, p.zoneObserves, result) ? NOERROR
                                                                                                     : ERR_TIME_TEXT;
    }
    /* A wall time that occurs twice is the first, daylight one. */
    return StampOfLocal(local, s.rules, true, result) ? NOERROR : ERR_TIME_TEXT;
}

}  // namespace

extern "C" {

// On success *pptext moves past the text that was read. On any error both *pptext and *retstamp
// keep their values, which is why parsing goes into a local stamp first.
STATUS PcTextToTime(const INTLFORMAT* intl, const TFMT* format, const char** pptext, WORD maxlength,
                    TIMEDATE* retstamp)
{
    if (!pptext || !*pptext || !retstamp)
        return ERR_TIME_TEXT;
    Settings settings;
    if (!LoadSettings(intl, &settings) || (format && !ValidFormat(*format)))
        return ERR_TEXT_FORMAT;
    // The length ends at a zero byte or at maxlength, whichever comes first, so the text need not
    // be terminated within maxlength.
    Scanner in(*pptext, strnlen(*pptext, maxlength));
    TIMEDATE stamp;
    STATUS status = ParseText(settings, format, in, &stamp);
    if (status != NOERROR)
        return status;
    *retstamp = stamp;
    *pptext += in.pos;
    return NOERROR;
}

STATUS PcTimeToText(const INTLFORMAT* intl, const TFMT* format, const TIMEDATE* stamp, char* buf, WORD size,
                    WORD* retlength)
{
    if (retlength)
        *retlength = 0;
    // Cleared before any check, so every later error return leaves an empty string instead of old
    // contents.
    if (buf && size)
        buf[0] = 0;
    if (!stamp)
        return ERR_TIME_STAMP;
    Settings settings;
    if (!LoadSettings(intl, &settings) || (format && !ValidFormat(*format)))
        return ERR_TEXT_FORMAT;
    std::string text;
    STATUS status = FormatStamp(*stamp, settings, format ? *format : DefaultFormat, &text);
    return status != NOERROR ? status : Emit(text, buf, size, retlength);
}

STATUS PcTimeRangeToText(const INTLFORMAT* intl, const TFMT* format, const TIMEDATE_PAIR* range, char* buf,
                         WORD size, WORD* retlength)
{
    if (retlength)
        *retlength = 0;
    if (buf && size)
        buf[0] = 0;
    if (!range)
        return ERR_TIME_STAMP;
    Settings settings;
    if (!LoadSettings(intl, &settings) || (format && !ValidFormat(*format)))
        return ERR_TEXT_FORMAT;
    // Bound by reference to the caller's record or to the constant; both outlive the call.
    const TFMT& chosen = format ? *format : DefaultFormat;
    std::string lower, upper;
    STATUS status = FormatStamp(range->lower, settings, chosen, &lower);
    // Both ends are formatted before anything is emitted, so a bad upper stamp leaves the buffer
    // empty and not half filled. An end that is a full wildcard adds no text, only its side of the
    // dash.
    if (status == NOERROR)
        status = FormatStamp(range->upper, settings, chosen, &upper);
    return status != NOERROR ? status : Emit(lower + " - " + upper, buf, size, retlength);
}

}  // extern "C"
