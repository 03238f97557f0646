/*
 * time.cpp: time stamps, their parts, zones and daylight saving, calendar arithmetic.
 *
 * Zone rules come from ICU: the process's own zone (TZ, else the host's zone) and, for other zone
 * numbers that observe daylight saving, a representative zone of that offset. The calendar is the
 * proleptic Gregorian one on Julian day numbers.
 */
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/ucal.h>
#include <unicode/unistr.h>

#include "invariants.h"
#include "timecore.h"

namespace ipellum {

namespace {

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t FloorMod(int64_t a, int64_t b)
{
    return a - FloorDiv(a, b) * b;
}

/* The process's zone, reloaded whenever TZ changes. */
struct CurrentZoneCache {
    std::mutex lock;
    bool loaded = false;
    std::string key;
    std::shared_ptr<const icu::TimeZone> zone;
    LONG number = 0;
    bool observes = false;
};

CurrentZoneCache& TheCurrentZone()
{
    static CurrentZoneCache* cache = new CurrentZoneCache;  // never destroyed: used until the process ends
    return *cache;
}

icu::TimeZone* LoadZone(const char* tz)
{
    if (!tz || !*tz)
        return icu::TimeZone::detectHostTimeZone();
    std::string id = tz[0] == ':' ? tz + 1 : tz;
    size_t at = id.find("zoneinfo/");
    if (!id.empty() && id[0] == '/' && at != std::string::npos)
        id = id.substr(at + 9);
    icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id));
    if (*zone == icu::TimeZone::getUnknown()) {
        delete zone;
        zone = icu::TimeZone::detectHostTimeZone();
    }
    return zone;
}

/* Whether a cache key ("" for TZ unset, "=" and the text for a set one) is the one of TZ text tz;
 * compared in place: nearly every call finds the zone it read last time. */
bool KeyIs(const std::string& key, const char* tz)
{
    return tz ? !key.empty() && std::strcmp(key.c_str() + 1, tz) == 0 : key.empty();
}

void RefreshCurrentZone(CurrentZoneCache& cache, const char* tz)
{
    if (cache.loaded && KeyIs(cache.key, tz))
        return;
    std::string key = tz ? std::string("=") + tz : std::string();
    std::shared_ptr<const icu::TimeZone> zone(LoadZone(tz));
    cache.key = key;
    cache.zone = zone;
    cache.number = ZoneFromMinutesEast(zone->getRawOffset() / 60000);
    cache.observes = zone->useDaylightTime() != 0;
    cache.loaded = true;
}

/* Zones that stand for a zone number that observes daylight saving. */
const std::map<LONG, const char*>& RepresentativeZones()
{
    static const std::map<LONG, const char*> zones = {
        {0, "Europe/London"},          {-1, "Europe/Paris"},        {-2, "Europe/Athens"},
        {1, "Atlantic/Azores"},        {3, "America/Miquelon"},     {203, "America/St_Johns"},
        {4, "America/Halifax"},        {5, "America/New_York"},     {6, "America/Chicago"},
        {7, "America/Denver"},         {8, "America/Los_Angeles"},  {9, "America/Anchorage"},
        {10, "America/Adak"},          {-10, "Australia/Sydney"},   {-209, "Australia/Adelaide"},
        {-12, "Pacific/Auckland"},
    };
    return zones;
}

std::shared_ptr<const icu::TimeZone> RepresentativeZone(LONG zone)
{
    // Never destroyed: times are converted until the process ends.
    static std::mutex& lock = *new std::mutex;
    static auto& loaded = *new std::map<LONG, std::shared_ptr<const icu::TimeZone>>;
    const auto& names = RepresentativeZones();
    auto name = names.find(zone);
    if (name == names.end())
        return nullptr;
    std::lock_guard<std::mutex> guard(lock);
    auto& entry = loaded[zone];
    if (!entry)
        entry.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name->second)));
    return entry;
}

}  // namespace

int64_t JulianDayFromCivil(int64_t year, int month, int day)
{
    year -= month <= 2;
    int64_t era = FloorDiv(year, 400);
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468 + UnixEpochJulianDay;
}

void CivilFromJulianDay(int64_t julianDay, int64_t* year, int* month, int* day)
{
    if (julianDay >= 0 && julianDay <= (int64_t)DayMask + 1) {
        /* Every day a stamp holds, in unsigned 32-bit steps: counted from March of year -4800, twelve
         * whole 400-year eras before the one the general steps below start at. */
        uint32_t z = (uint32_t)julianDay + 32044u;
        uint32_t era = z / 146097u;
        uint32_t dayOfEra = z - era * 146097u;
        uint32_t yearOfEra = (dayOfEra - dayOfEra / 1460u + dayOfEra / 36524u - dayOfEra / 146096u) / 365u;
        uint32_t dayOfYear = dayOfEra - (365u * yearOfEra + yearOfEra / 4u - yearOfEra / 100u);
        uint32_t mp = (5u * dayOfYear + 2u) / 153u;
        *day = (int)(dayOfYear - (153u * mp + 2u) / 5u + 1u);
        *month = (int)(mp < 10u ? mp + 3u : mp - 9u);
        *year = (int64_t)yearOfEra + (int64_t)era * 400 - 4800 + (*month <= 2);
        return;
    }
    int64_t z = julianDay - UnixEpochJulianDay + 719468;
    int64_t era = FloorDiv(z, 146097);
    int64_t dayOfEra = z - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t mp = (5 * dayOfYear + 2) / 153;
    *day = (int)(dayOfYear - (153 * mp + 2) / 5 + 1);
    *month = (int)(mp < 10 ? mp + 3 : mp - 9);
    *year = yearOfEra + era * 400 + (*month <= 2);
}

int DaysInMonth(int64_t year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    bool leap = FloorMod(year, 4) == 0 && (FloorMod(year, 100) != 0 || FloorMod(year, 400) == 0);
    return month == 2 && leap ? 29 : days[month - 1];
}

int WeekdayOfJulianDay(int64_t julianDay)
{
    return (int)FloorMod(julianDay + 1, 7) + 1; /* Julian day 0 was a Monday */
}

bool ZoneToMinutesEast(LONG zone, int* minutesEast)
{
    zone = (int16_t)(zone & 0xFFFF);
    LONG magnitude = zone < 0 ? -zone : zone;
    LONG hours = magnitude % 100, quarters = magnitude / 100;
    if (hours > 15 || quarters > 3)
        return false;
    int minutes = (int)(hours * 60 + quarters * 15);
    *minutesEast = zone < 0 ? minutes : -minutes;
    return true;
}

LONG ZoneFromMinutesEast(int minutesEast)
{
    int west = -minutesEast;
    int magnitude = west < 0 ? -west : west;
    int quarterCount = (magnitude + 7) / 15; /* nearest quarter hour */
    LONG value = quarterCount / 4 + 100 * (quarterCount % 4);
    return west < 0 ? -value : value;
}

DWORD ZoneBits(LONG zone, bool observes)
{
    zone = (int16_t)(zone & 0xFFFF);
    LONG magnitude = zone < 0 ? -zone : zone;
    DWORD bits = (DWORD)(magnitude % 100) & 0xF;
    bits |= ((DWORD)(magnitude / 100) & 0x3) << 4;
    if (zone < 0)
        bits |= 0x40;
    if (observes)
        bits |= 0x80;
    return bits << 24;
}

void ZoneFromBits(DWORD datepart, LONG* zone, bool* observes)
{
    DWORD bits = datepart >> 24;
    LONG magnitude = (LONG)(bits & 0xF) + 100 * (LONG)((bits >> 4) & 0x3);
    *zone = (bits & 0x40) ? -magnitude : magnitude;
    *observes = (bits & 0x80) != 0;
}

namespace {

/* TZ's text as getenv gives it (the first entry of the environment named TZ), found by a scan that
 * tests three bytes an entry: getenv's own comparison of names costs about three times as much
 * over the same entries. */
char** ScanForTz(char** array)
{
    if (!array)
        return nullptr;
    for (char** entry = array;; ++entry) {
        const char* e = *entry;
        if (!e)
            return nullptr;
        if (e[0] == 'T' && e[1] == 'Z' && e[2] == '=')
            return entry;
    }
}

/* Where a thread last found TZ in the environment. */
struct TzFound {
    char** array = nullptr;
    size_t at = 0;
    const char* entry = nullptr;  // null: no TZ was found
};

/* TZ's text, read at every reading of a stamp. Where this thread last found TZ, the entry is
 * checked before any scan: while the array and the pointer at that place are the ones the scan
 * found and its text still names TZ, the answer is that entry's, since setenv and putenv replace
 * the entry of a name where it stands, unsetenv moves the entries after it down, and a new name
 * goes after the existing ones. Its bytes are read again by the caller, so a putenv string edited
 * in place is seen. With no TZ found, every entry is scanned: any of them could be renamed in
 * place. Not looked at while TZ's own entry stands: an entry ahead of it renamed to TZ in place,
 * a second TZ entry a program writes ahead of it by hand (the environment functions keep one
 * entry a name). */
const char* TzText(TzFound& found)
{
    char** array = environ;
    if (found.entry && array == found.array) {
        const char* e = array[found.at];
        if (e == found.entry && e[0] == 'T' && e[1] == 'Z' && e[2] == '=')
            return e + 3;
    }
    char** entry = ScanForTz(array);
    if (!entry) {
        if (found.entry)
            found.entry = nullptr;
        return nullptr;
    }
    found = TzFound{array, size_t(entry - array), *entry};
    return *entry + 3;
}

/* A thread's reading of the process's zone, under the key of the TZ text it was read under. Every
 * reading checks TZ (any thread may change it at any time); one that finds the same text uses the
 * rules as they are, without the shared cache's lock or a copy of its shared rules. */
struct ThreadZone {
    bool loaded = false;
    std::string key;
    ZoneRules current;
    ZoneRules fixed;
    bool hasFixed = false;
    TzFound tz;  // where TZ was found last
};

/* The calling thread's reading, its address found once a reading (the compiler looks a
 * thread-local object up again at each use after a call). */
[[gnu::noinline]] ThreadZone& ThisThreadZone()
{
    thread_local ThreadZone here;
    return here;
}

}  // namespace

ZoneRules ZoneRules::LoadCurrent(const char* tz)
{
    CurrentZoneCache& cache = TheCurrentZone();
    std::lock_guard<std::mutex> guard(cache.lock);
    RefreshCurrentZone(cache, tz);
    ZoneRules result;
    result.zone = cache.number;
    result.observes = cache.observes;
    result.rules = cache.zone;
    return result;
}

const ZoneRules& ZoneRules::CurrentHere(const ZoneRules** fixed)
{
    ThreadZone& here = ThisThreadZone();
    const char* tz = TzText(here.tz);
    if (!(here.loaded && KeyIs(here.key, tz))) {
        here.loaded = false;
        here.current = LoadCurrent(tz);
        here.hasFixed = ForZone(here.current.zone, false, &here.current, &here.fixed);
        here.key = tz ? std::string("=") + tz : std::string();
        here.loaded = true;
    }
    if (fixed)
        *fixed = here.hasFixed ? &here.fixed : nullptr;
    return here.current;
}

void CurrentZone(LONG* zone, bool* observes)
{
    const ZoneRules& current = ZoneRules::CurrentHere();
    *zone = current.Zone();
    *observes = current.Observes();
}

ZoneRules ZoneRules::Current()
{
    return CurrentHere();
}

bool ZoneRules::ForZone(LONG zone, bool observes, ZoneRules* result)
{
    return ForZone(zone, observes, nullptr, result);
}

bool ZoneRules::ForZone(LONG zone, bool observes, const ZoneRules* current, ZoneRules* result)
{
    int minutesEast;
    zone = (int16_t)(zone & 0xFFFF);
    if (!ZoneToMinutesEast(zone, &minutesEast))
        return false;
    ZoneRules rules;
    rules.zone = zone;
    rules.fixedOffset = (int64_t)minutesEast * HundredthsPerMinute;
    if (observes) {
        ZoneRules now = current ? *current : Current();
        if (now.zone == zone && now.observes) {
            *result = now;
            return true;
        }
        rules.rules = RepresentativeZone(zone);
        rules.observes = rules.rules != nullptr;
    }
    *result = rules;
    return true;
}

ZoneRules ZoneRules::ForStamp(const TIMEDATE& stamp)
{
    LONG zone;
    bool observes;
    ZoneFromBits(stamp.date, &zone, &observes);
    ZoneRules rules;
    if (!ForZone(zone, observes, &rules)) {
        bool gmt = ForZone(0, false, &rules);
        ENGINE_ASSERT(gmt);
    }
    return rules;
}

namespace {

/* A span of moments, from one transition of a zone's rules to the next, over which its offsets hold. */
struct OffsetSpan {
    std::shared_ptr<const icu::TimeZone> zone; /* held, so that no other zone takes its address */
    UDate from = 0, to = 0;                    /* from <= moment < to, in milliseconds */
    int32_t raw = 0, dst = 0;
};

/* The spans a thread read last: stamps of a few runs of months read the zone's rules once a span. */
struct OffsetSpans {
    OffsetSpan span[4];
    unsigned next = 0;
};

bool OffsetOf(const icu::TimeZone& zone, UDate at, int32_t* raw, int32_t* dst)
{
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(at, false, *raw, *dst, status);
    return U_SUCCESS(status);
}

/* Keeps the span around `at` with the offsets read there, when the zone's transitions bound it and
 * its ends read the same offsets. */
void KeepSpan(OffsetSpans& spans, const std::shared_ptr<const icu::TimeZone>& zone, UDate at, int32_t raw, int32_t dst)
{
    auto* basic = dynamic_cast<const icu::BasicTimeZone*>(zone.get());
    if (!basic)
        return;
    UDate from = -std::numeric_limits<UDate>::infinity(), to = std::numeric_limits<UDate>::infinity();
    icu::TimeZoneTransition transition;
    if (basic->getPreviousTransition(at, true, transition))
        from = transition.getTime();
    if (basic->getNextTransition(at, false, transition))
        to = transition.getTime();
    if (!(from <= at && at < to))
        return;
    int32_t endRaw, endDst;
    if (from > -std::numeric_limits<UDate>::infinity() &&
        !(OffsetOf(*zone, from, &endRaw, &endDst) && endRaw == raw && endDst == dst))
        return;
    if (to < std::numeric_limits<UDate>::infinity() &&
        !(OffsetOf(*zone, to - 1, &endRaw, &endDst) && endRaw == raw && endDst == dst))
        return;
    OffsetSpan& span = spans.span[spans.next++ % 4];
    span.zone = zone;
    span.from = from;
    span.to = to;
    span.raw = raw;
    span.dst = dst;
}

}  // namespace

int64_t ZoneRules::OffsetAt(int64_t moment, bool* inDaylight) const
{
    if (!rules) {
        if (inDaylight)
            *inDaylight = false;
        return fixedOffset;
    }
    int32_t raw = 0, dst = 0;
    UDate at = (UDate)moment * 10.0;
    thread_local OffsetSpans spans;
    const OffsetSpan* found = nullptr;
    for (const OffsetSpan& span : spans.span)
        if (span.zone == rules && span.from <= at && at < span.to) {
            found = &span;
            break;
        }
    if (found) {
        raw = found->raw;
        dst = found->dst;
    } else if (OffsetOf(*rules, at, &raw, &dst)) {
        KeepSpan(spans, rules, at, raw, dst);
    } else {
        raw = (int32_t)(fixedOffset * 10);
        dst = 0;
    }
    if (inDaylight)
        *inDaylight = dst != 0;
    return (int64_t)(raw + dst) / 10;
}

int64_t ZoneRules::MomentFromLocal(int64_t local, bool preferDaylight) const
{
    if (!rules)
        return local - fixedOffset;
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    auto* basic = dynamic_cast<const icu::BasicTimeZone*>(rules.get());
    if (basic) {
        basic->getOffsetFromLocal((UDate)local * 10.0, UCAL_TZ_LOCAL_FORMER,
                                  preferDaylight ? UCAL_TZ_LOCAL_DAYLIGHT_FORMER : UCAL_TZ_LOCAL_STANDARD_FORMER, raw,
                                  dst, status);
    } else {
        rules->getOffset((UDate)local * 10.0, true, raw, dst, status);
    }
    if (U_FAILURE(status))
        return local - fixedOffset;
    return local - (int64_t)(raw + dst) / 10;
}

int64_t MomentOfStamp(const TIMEDATE& stamp)
{
    return ((int64_t)(stamp.date & DayMask) - UnixEpochJulianDay) * HundredthsPerDay + stamp.time;
}

bool StampOfMoment(int64_t moment, LONG zone, bool observes, TIMEDATE* stamp)
{
    int64_t day = FloorDiv(moment, HundredthsPerDay) + UnixEpochJulianDay;
    if (day < 0 || day > (int64_t)LastUsableDay)
        return false;
    stamp->date = (DWORD)day | ZoneBits(zone, observes);
    stamp->time = (DWORD)FloorMod(moment, HundredthsPerDay);
    return true;
}

namespace {

/* A time of day (0 to a day less a hundredth) into its fields. */
void SetClock(LocalTime* local, int64_t timeOfDay)
{
    uint32_t rest = (uint32_t)timeOfDay;
    local->hour = (int)(rest / (uint32_t)HundredthsPerHour);
    rest -= (uint32_t)local->hour * (uint32_t)HundredthsPerHour;
    local->minute = (int)(rest / (uint32_t)HundredthsPerMinute);
    rest -= (uint32_t)local->minute * (uint32_t)HundredthsPerMinute;
    local->second = (int)(rest / 100);
    local->hundredth = (int)(rest - (uint32_t)local->second * 100);
}

void SetDate(LocalTime* local, int64_t julianDay)
{
    CivilFromJulianDay(julianDay, &local->year, &local->month, &local->day);
    local->weekday = WeekdayOfJulianDay(julianDay);
}

}  // namespace

bool LocalOfStamp(const TIMEDATE& stamp, const ZoneRules& rules, LocalTime* local)
{
    bool anyDay = stamp.date == ANYDAY, allDay = stamp.time == ALLDAY;
    if (anyDay && allDay)
        return false;
    if (!allDay && stamp.time >= HundredthsPerDay)
        return false;
    if (anyDay) {
        SetDate(local, JulianDayFromCivil(1997, 1, 1));
        SetClock(local, stamp.time);
        local->daylight = false;
        return true;
    }
    TIMEDATE full = stamp;
    if (allDay)
        full.time = (DWORD)(HundredthsPerDay / 2);
    int64_t moment = MomentOfStamp(full);
    int64_t offset = rules.OffsetAt(moment, &local->daylight);
    int64_t day = full.date & DayMask, clock = (int64_t)full.time + offset;
    if (offset > -HundredthsPerDay && offset < HundredthsPerDay) {
        /* Every offset a zone has is under a day: the wall clock is at most a day from the stamp's. */
        if (clock < 0) {
            clock += HundredthsPerDay;
            --day;
        } else if (clock >= HundredthsPerDay) {
            clock -= HundredthsPerDay;
            ++day;
        }
    } else {
        int64_t wall = moment + offset;
        day = FloorDiv(wall, HundredthsPerDay) + UnixEpochJulianDay;
        clock = FloorMod(wall, HundredthsPerDay);
    }
    SetDate(local, day);
    SetClock(local, allDay ? HundredthsPerDay / 2 : clock);
    return true;
}

bool StampOfLocal(const LocalTime& local, const ZoneRules& rules, bool preferDaylight, TIMEDATE* stamp)
{
    int days = DaysInMonth(local.year, local.month);
    if (days == 0 || local.day < 1 || local.day > days || local.hour < 0 || local.hour > 23 || local.minute < 0 ||
        local.minute > 59 || local.second < 0 || local.second > 59 || local.hundredth < 0 || local.hundredth > 99)
        return false;
    if (local.year < -10000 || local.year > 100000)
        return false;
    int64_t wall = (JulianDayFromCivil(local.year, local.month, local.day) - UnixEpochJulianDay) * HundredthsPerDay +
                   local.hour * HundredthsPerHour + local.minute * HundredthsPerMinute + local.second * 100 +
                   local.hundredth;
    return StampOfMoment(rules.MomentFromLocal(wall, preferDaylight), rules.Zone(), rules.Observes(), stamp);
}

bool DateStampOfLocal(int64_t year, int month, int day, const ZoneRules& rules, TIMEDATE* stamp)
{
    LocalTime noon;
    noon.year = year;
    noon.month = month;
    noon.day = day;
    noon.hour = 12;
    if (!StampOfLocal(noon, rules, false, stamp))
        return false;
    stamp->time = ALLDAY;
    return true;
}

}  // namespace ipellum

using namespace ipellum;

namespace {

LONG SignExtendZone(LONG zone)
{
    return (int16_t)(zone & 0xFFFF);
}

void StoreFields(TIME* time, const LocalTime& local)
{
    time->year = (LONG)local.year;
    time->month = local.month;
    time->day = local.day;
    time->weekday = local.weekday;
    time->hour = local.hour;
    time->minute = local.minute;
    time->second = local.second;
    time->hundredth = local.hundredth;
    time->dst = local.daylight ? 1 : 0;
}

/*
 * The rules a TIME record asks for. The process's own zone always follows its rules (the flag then
 * only picks the daylight or standard one of a repeated wall time); another zone follows its
 * daylight-saving rules when the flag says so, or when the record's stamp was made under them.
 */
bool RulesForRecord(const TIME* time, const ZoneRules& current, ZoneRules* rules)
{
    LONG zone = SignExtendZone(time->zone);
    if (current.Zone() == zone && current.Observes()) {
        *rules = current;
        return true;
    }
    LONG stampZone;
    bool stampObserves;
    ZoneFromBits(time->stamp.date, &stampZone, &stampObserves);
    bool observes = time->dst != 0 || (time->stamp.date != ANYDAY && stampZone == zone && stampObserves);
    return ZoneRules::ForZone(zone, observes, &current, rules);
}

bool RulesForRecord(const TIME* time, ZoneRules* rules)
{
    return RulesForRecord(time, ZoneRules::Current(), rules);
}

/* Amounts of calendar change and elapsed time, applied in that order: years and months (the day
 * kept, or the month's last day when it has fewer), then days (the wall clock kept), then the
 * elapsed hundredths. */
bool AdjustStamp(TIMEDATE* stamp, int64_t months, int64_t days, int64_t elapsed)
{
    if (stamp->date == ANYDAY && stamp->time == ALLDAY)
        return false;
    if (stamp->date == ANYDAY) {
        if (months != 0 || days != 0 || stamp->time >= HundredthsPerDay)
            return false;
        stamp->time = (DWORD)FloorMod((int64_t)stamp->time + elapsed, HundredthsPerDay);
        return true;
    }
    if (stamp->time == ALLDAY && elapsed != 0)
        return false;
    ZoneRules rules = ZoneRules::ForStamp(*stamp);
    TIMEDATE result = *stamp;
    if (months != 0 || days != 0) {
        LocalTime local;
        if (!LocalOfStamp(*stamp, rules, &local))
            return false;
        if (months != 0) {
            int64_t index = local.year * 12 + (local.month - 1) + months;
            local.year = FloorDiv(index, 12);
            local.month = (int)FloorMod(index, 12) + 1;
            int last = DaysInMonth(local.year, local.month);
            if (local.day > last)
                local.day = last;
        }
        if (days != 0) {
            int64_t day = JulianDayFromCivil(local.year, local.month, local.day) + days;
            if (day < 0 || day > (int64_t)LastUsableDay + 1)
                return false;
            CivilFromJulianDay(day, &local.year, &local.month, &local.day);
        }
        bool ok = stamp->time == ALLDAY ? DateStampOfLocal(local.year, local.month, local.day, rules, &result)
                                         : StampOfLocal(local, rules, local.daylight, &result);
        if (!ok)
            return false;
    }
    if (elapsed != 0) {
        if (result.time >= HundredthsPerDay)
            return false;
        LONG zone;
        bool observes;
        ZoneFromBits(result.date, &zone, &observes);
        if (!StampOfMoment(MomentOfStamp(result) + elapsed, zone, observes, &result))
            return false;
    }
    *stamp = result;
    return true;
}

int Sign(int64_t value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

}  // namespace

extern "C" {

DWORD PcTimeDatePart(const TIMEDATE* stamp)
{
    return stamp ? stamp->date : ANYDAY;
}

DWORD PcTimeTimePart(const TIMEDATE* stamp)
{
    return stamp ? stamp->time : ALLDAY;
}

void PcTimeCompose(DWORD datepart, DWORD timepart, TIMEDATE* retstamp)
{
    if (!retstamp)
        return;
    retstamp->date = datepart;
    retstamp->time = timepart;
}

void PcTimeConstant(WORD kind, TIMEDATE* retstamp)
{
    if (!retstamp)
        return;
    switch (kind) {
    case TIMEDATE_MINIMUM:
        PcTimeCompose(0, 0, retstamp);
        break;
    case TIMEDATE_MAXIMUM:
        PcTimeCompose(MAXDATE, 0, retstamp);
        break;
    default:
        PcTimeCompose(ANYDAY, ALLDAY, retstamp);
        break;
    }
}

void PcTimeZoneCurrent(LONG* retzone, LONG* retdst)
{
    LONG zone;
    bool observes;
    CurrentZone(&zone, &observes);
    if (retzone)
        *retzone = zone;
    if (retdst)
        *retdst = observes ? 1 : 0;
}

void PcTimeNow(TIMEDATE* retstamp)
{
    if (!retstamp)
        return;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    int64_t moment = std::chrono::duration_cast<std::chrono::milliseconds>(now).count() / 10;
    LONG zone;
    bool observes;
    CurrentZone(&zone, &observes);
    bool stamped = StampOfMoment(moment, zone, observes, retstamp);
    ENGINE_ASSERT(stamped);  // the current zone and a moment of this era
}

BOOL PcTimeFieldsToStamp(TIME* time)
{
    if (!time)
        return TRUE;
    ZoneRules rules;
    if (!RulesForRecord(time, &rules))
        return TRUE;
    LocalTime local;
    local.year = time->year;
    local.month = time->month;
    local.day = time->day;
    local.hour = time->hour;
    local.minute = time->minute;
    local.second = time->second;
    local.hundredth = time->hundredth;
    TIMEDATE stamp;
    if (!StampOfLocal(local, rules, time->dst != 0, &stamp))
        return TRUE;
    time->stamp = stamp;
    return FALSE;
}

BOOL PcTimeStampToZone(TIME* time)
{
    if (!time)
        return TRUE;
    ZoneRules rules;
    LocalTime local;
    if (!RulesForRecord(time, &rules) || !LocalOfStamp(time->stamp, rules, &local))
        return TRUE;
    StoreFields(time, local);
    time->zone = SignExtendZone(time->zone);
    return FALSE;
}

BOOL PcTimeStampToCurrentZone(TIME* time)
{
    if (!time)
        return TRUE;
    // One read of the process's zone serves both the record's zone and the rules it is read by:
    // its own rules when it observes daylight saving, else those of its number without it unless
    // the stamp was made under daylight-saving rules of that number (RulesForRecord's choice).
    const ZoneRules* fixed;
    const ZoneRules& current = ZoneRules::CurrentHere(&fixed);
    time->zone = current.Zone();
    time->dst = current.Observes() ? 1 : 0;
    const ZoneRules* rules = &current;
    ZoneRules other;
    if (!current.Observes()) {
        LONG stampZone;
        bool stampObserves;
        ZoneFromBits(time->stamp.date, &stampZone, &stampObserves);
        bool observes = time->stamp.date != ANYDAY && stampZone == current.Zone() && stampObserves;
        if (!observes)
            rules = fixed;
        else if (RulesForRecord(time, current, &other))
            rules = &other;
        else
            rules = nullptr;
    }
    LocalTime local;
    if (!rules || !LocalOfStamp(time->stamp, *rules, &local))
        return TRUE;
    StoreFields(time, local);
    time->zone = SignExtendZone(time->zone);
    return FALSE;
}

BOOL PcTimeStampToLocal(TIME* time)
{
    if (!time)
        return TRUE;
    ZoneRules rules = ZoneRules::Current();
    LocalTime local;
    if (!LocalOfStamp(time->stamp, rules, &local))
        return TRUE;
    StoreFields(time, local);
    time->zone = rules.Zone();
    return FALSE;
}

BOOL PcTimeAdjust(TIMEDATE* stamp, LONG seconds, LONG minutes, LONG hours, LONG days, LONG months, LONG years)
{
    if (!stamp)
        return TRUE;
    int64_t elapsed = ((int64_t)hours * 3600 + (int64_t)minutes * 60 + seconds) * 100;
    return AdjustStamp(stamp, (int64_t)years * 12 + months, days, elapsed) ? FALSE : TRUE;
}

BOOL PcTimeAdjustHundredths(TIMEDATE* stamp, LONG hundredths)
{
    if (!stamp)
        return TRUE;
    return AdjustStamp(stamp, 0, 0, hundredths) ? FALSE : TRUE;
}

int PcTimeCompare(const TIMEDATE* a, const TIMEDATE* b)
{
    if (!a || !b)
        return a ? 1 : b ? -1 : 0;
    bool timesKnown = a->time != ALLDAY && b->time != ALLDAY;
    if (a->date == ANYDAY || b->date == ANYDAY)
        return timesKnown ? Sign((int64_t)a->time - b->time) : 0;
    if (!timesKnown) /* a date without a time is a local day: compare local days */
        return Sign((int64_t)PcTimeJulianDay(a) - PcTimeJulianDay(b));
    int byDay = Sign((int64_t)(a->date & DayMask) - (b->date & DayMask));
    return byDay != 0 ? byDay : Sign((int64_t)a->time - b->time);
}

LONG PcTimeDifference(const TIMEDATE* a, const TIMEDATE* b)
{
    if (!a || !b)
        return 0;
    bool timesKnown = a->time != ALLDAY && b->time != ALLDAY;
    int64_t hundredths;
    if (a->date == ANYDAY || b->date == ANYDAY)
        hundredths = timesKnown ? (int64_t)a->time - b->time : 0;
    else if (!timesKnown)
        hundredths = ((int64_t)PcTimeJulianDay(a) - PcTimeJulianDay(b)) * HundredthsPerDay;
    else
        hundredths = MomentOfStamp(*a) - MomentOfStamp(*b);
    int64_t seconds = hundredths / 100;
    if (seconds > INT32_MAX)
        return INT32_MAX;
    if (seconds < INT32_MIN)
        return INT32_MIN;
    return (LONG)seconds;
}

DWORD PcTimeJulianDay(const TIMEDATE* stamp)
{
    if (!stamp || stamp->date == ANYDAY)
        return ANYDAY;
    LocalTime local;
    if (!LocalOfStamp(*stamp, ZoneRules::ForStamp(*stamp), &local))
        return stamp->date & DayMask;
    return (DWORD)JulianDayFromCivil(local.year, local.month, local.day);
}

}  // extern "C"
