/*
 * timecore.h: the engine's calendar and zone core, shared by the stamp calls (time.cpp) and the
 * text conversions (timetext.cpp).
 *
 * A moment is held as hundredths of a second since 1970-01-01 00:00 GMT (64-bit); a stamp's date
 * part is the Julian day number of its GMT date in the low 24 bits and its zone bits above.
 */
#ifndef IPELLUM_TIMECORE_H
#define IPELLUM_TIMECORE_H

#include <cstdint>
#include <memory>

#include "pctime.h"

#include <unicode/timezone.h>

namespace ipellum {

constexpr int64_t HundredthsPerDay = 8640000;
constexpr int64_t HundredthsPerHour = 360000;
constexpr int64_t HundredthsPerMinute = 6000;
constexpr int64_t UnixEpochJulianDay = 2440588; /* 1970-01-01 */
constexpr DWORD DayMask = 0xFFFFFFu;
constexpr DWORD LastUsableDay = 0xFFFFFEu; /* 0xFFFFFF is the maximum stamp's own day */

/* Proleptic Gregorian calendar on Julian day numbers. */
int64_t JulianDayFromCivil(int64_t year, int month, int day);
void CivilFromJulianDay(int64_t julianDay, int64_t* year, int* month, int* day);
int DaysInMonth(int64_t year, int month);
int WeekdayOfJulianDay(int64_t julianDay); /* 1 Sunday to 7 Saturday */

/* Zone numbers: hours west of GMT, plus 100 per quarter hour beyond the hour, keeping the sign. */
PC_NODISCARD bool ZoneToMinutesEast(LONG zone, int* minutesEast);
LONG ZoneFromMinutesEast(int minutesEast);

/* The zone and daylight-saving bits of a date part: bits 24-27 whole hours, 28-29 quarter hours,
 * 30 set east of GMT, 31 set when the zone observes daylight saving. */
DWORD ZoneBits(LONG zone, bool observes);
void ZoneFromBits(DWORD datepart, LONG* zone, bool* observes);

/*
 * The offset rules of one zone: a fixed offset, or a full set of daylight-saving rules (the
 * process's own zone, or a representative zone for a zone number that observes daylight saving).
 */
class ZoneRules {
public:
    static ZoneRules Current();
    /* The same without a copy: this thread's reading of the process's zone, checked against TZ on
     * every call and read again when TZ differs from the text it was read under; valid until the
     * thread's next reading. *fixed, when asked for, gets the rules of the same zone number without
     * daylight saving (null for a zone number outside the numbering). */
    static const ZoneRules& CurrentHere(const ZoneRules** fixed = nullptr);
    /* Rules for a zone number; `observes` asks for its daylight-saving rules. Fails for a zone
     * number outside the numbering. */
    PC_NODISCARD static bool ForZone(LONG zone, bool observes, ZoneRules* rules);
    /* The same with the process's own rules as already read (`current`, when given). */
    PC_NODISCARD static bool ForZone(LONG zone, bool observes, const ZoneRules* current, ZoneRules* rules);
    /* The rules of a stamp's own zone bits. */
    static ZoneRules ForStamp(const TIMEDATE& stamp);

    LONG Zone() const { return zone; }
    bool Observes() const { return observes; }
    /* Offset of local time from GMT at a moment, in hundredths (positive east). */
    int64_t OffsetAt(int64_t moment, bool* inDaylight) const;
    /* The moment of a local wall time. A wall time skipped by a change to daylight saving is read
     * with the offset before the change (so it moves forward); a wall time that occurs twice is the
     * daylight-saving one when preferDaylight is set, else the standard one. */
    int64_t MomentFromLocal(int64_t local, bool preferDaylight) const;

private:
    /* The process's zone under TZ text tz (null: unset), through the cache all threads share. */
    static ZoneRules LoadCurrent(const char* tz);

    LONG zone = 0;
    bool observes = false;
    int64_t fixedOffset = 0;
    std::shared_ptr<const icu::TimeZone> rules;
};

void CurrentZone(LONG* zone, bool* observes);

/* Broken-down local time. */
struct LocalTime {
    int64_t year = 0;
    int month = 1, day = 1, weekday = 1;
    int hour = 0, minute = 0, second = 0, hundredth = 0;
    bool daylight = false;
};

/* Moment of a stamp with both parts present (and its inverse); false outside the day range. */
int64_t MomentOfStamp(const TIMEDATE& stamp);
PC_NODISCARD bool StampOfMoment(int64_t moment, LONG zone, bool observes, TIMEDATE* stamp);

/*
 * Local fields of a stamp in a zone. A date-only stamp (time part ALLDAY) gives the date of its
 * day's GMT noon in that zone at 12:00; a time-only stamp (date part ANYDAY) is a clock time
 * without a zone, on 1 January 1997. The full wildcard fails.
 */
PC_NODISCARD bool LocalOfStamp(const TIMEDATE& stamp, const ZoneRules& rules, LocalTime* local);
/* Checks the fields (month, day in month, hour, minute, second, hundredth) and finds the stamp. */
PC_NODISCARD bool StampOfLocal(const LocalTime& local, const ZoneRules& rules, bool preferDaylight, TIMEDATE* stamp);
/* A date-only stamp for a local date: its day is the GMT day of local noon. */
PC_NODISCARD bool DateStampOfLocal(int64_t year, int month, int day, const ZoneRules& rules, TIMEDATE* stamp);

}  // namespace ipellum

#endif
