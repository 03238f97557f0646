/*
 * pctime.h: time stamps, their parts, zones and daylight saving, and their text forms.
 *
 * A TIMEDATE holds a date part (the Julian day number of the GMT date in the low 24 bits, the zone
 * and daylight-saving bits above) and a time part (hundredths of a second since midnight GMT).
 * Either part all ones is a wildcard. Minimum = (date 0, time 0); maximum = (date 0xFFFFFF,
 * time 0); wildcard = (all ones, all ones). A date-only stamp (time part ALLDAY) names the day of
 * its local noon; a time-only stamp (date part ANYDAY) holds a clock time without a zone.
 *
 * Zone numbers are hours west of Greenwich (negative east of it); a zone whose offset is not whole
 * hours adds 100 per quarter hour beyond the hour, keeping the sign (-205 is 5:30 east).
 */
#ifndef PLATFORM_PCTIME_H
#define PLATFORM_PCTIME_H

#include "pctypes.h"
#include "pcintl.h"

PC_EXTERN_C_BEGIN

#define TIMEDATE_MINIMUM 0
#define TIMEDATE_MAXIMUM 1
#define TIMEDATE_WILDCARD 2

#define ALLDAY 0xFFFFFFFFu  /* a time part that is a wildcard */
#define ANYDAY 0xFFFFFFFFu  /* a date part that is a wildcard */
#define MAXDATE 0xFFFFFFu

/*
 * The broken-down time record (48 bytes). `zone` is the zone number (so -1 for Central Europe,
 * 5 for Eastern North America), held as a sign-extended 16-bit value. `dst` coming out of
 * PcTimeStampToZone/Local says that daylight saving is in effect at the stamp. Going in, the process's
 * own zone always follows its rules and `dst` only picks the daylight one of a wall time that occurs
 * twice; another zone follows its daylight-saving rules when `dst` is set or when the record's stamp
 * was made under them.
 */
typedef struct {
    LONG year;       /* full year, e.g. 2026 */
    LONG month;      /* 1 to 12 */
    LONG day;        /* 1 to 31 */
    LONG weekday;    /* 1 Sunday to 7 Saturday */
    LONG hour;       /* 0 to 23 */
    LONG minute;
    LONG second;
    LONG hundredth;
    LONG dst;
    LONG zone;
    TIMEDATE stamp;
} TIME;

PCAPI DWORD PcTimeDatePart(const TIMEDATE* stamp);
PCAPI DWORD PcTimeTimePart(const TIMEDATE* stamp);
PCAPI void PcTimeCompose(DWORD datepart, DWORD timepart, TIMEDATE* retstamp);
PCAPI void PcTimeConstant(WORD kind, TIMEDATE* retstamp);

PCAPI void PcTimeZoneCurrent(LONG* retzone, LONG* retdst);
PCAPI void PcTimeNow(TIMEDATE* retstamp);

/*
 * Each returns non-zero (TRUE) on failure. PcTimeAdjust applies years and months first (a day past
 * the end of the new month becomes its last day), then days (keeping the wall clock), then the
 * hours, minutes and seconds as elapsed time.
 */
PCAPI BOOL PcTimeFieldsToStamp(TIME* time);
PCAPI BOOL PcTimeStampToZone(TIME* time);
PCAPI BOOL PcTimeStampToLocal(TIME* time);
/* PcTimeStampToZone of the record put in the process's zone first (its zone and dst as
 * PcTimeZoneCurrent gives them), the zone read once for both. */
PCAPI BOOL PcTimeStampToCurrentZone(TIME* time);
PCAPI BOOL PcTimeAdjust(TIMEDATE* stamp, LONG seconds, LONG minutes, LONG hours, LONG days, LONG months,
                        LONG years);
PCAPI BOOL PcTimeAdjustHundredths(TIMEDATE* stamp, LONG hundredths);

PCAPI int PcTimeCompare(const TIMEDATE* a, const TIMEDATE* b);
PCAPI LONG PcTimeDifference(const TIMEDATE* a, const TIMEDATE* b);
PCAPI DWORD PcTimeJulianDay(const TIMEDATE* stamp);

/*
 * The 4-byte time-format record. Values of each field are the engine's own; the library passes
 * them through.
 */
#define TDFMT_DATE_FULL 0        /* year, month and day */
#define TDFMT_DATE_CPARTIAL 1    /* month and day, year when not this year */
#define TDFMT_DATE_PARTIAL 2     /* month and day */
#define TDFMT_DATE_DPARTIAL 3    /* year and month */
#define TDFMT_DATE_FULL4 4       /* year, month and day, four-digit year */
#define TDFMT_DATE_CPARTIAL4 5
#define TDFMT_DATE_DPARTIAL4 6

#define TDFMT_TIME_FULL 0        /* hour, minute and second */
#define TDFMT_TIME_PARTIAL 1     /* hour and minute */
#define TDFMT_TIME_HOUR 2        /* hour */

#define TDFMT_ZONE_NEVER 0
#define TDFMT_ZONE_SOMETIMES 1   /* only when not the current zone */
#define TDFMT_ZONE_ALWAYS 2

#define TDFMT_SHOW_DATE 0
#define TDFMT_SHOW_TIME 1
#define TDFMT_SHOW_ALL 2         /* date and time */
#define TDFMT_SHOW_DATETIME_OR_TODAY 3  /* "Today"/"Yesterday"/"Tomorrow" for near dates */

typedef struct {
    BYTE date;
    BYTE time;
    BYTE zone;
    BYTE structure;
} TFMT;

/*
 * Date-time text: the date in the settings' order and separator (two- or four-digit year), the time
 * with the settings' separator and clock (AM/PM texts for the 12-hour clock), then the zone when the
 * format asks for it. Without a format: four-digit year, hour to second, zone when not the current
 * one, date and time. A time without its zone is in the settings' zone. A range is the two texts
 * joined by " - ".
 */
/* Parses at most `maxlength` bytes of platform text at *pptext into a stamp and advances *pptext.
 * A text without a time gives time part ALLDAY; one without a date gives date part ANYDAY. */
PC_NODISCARD PCAPI STATUS PcTextToTime(const INTLFORMAT* intl, const TFMT* format, const char** pptext, WORD maxlength,
                          TIMEDATE* retstamp);
/* Formats as platform text, zero-terminated within size; *retlength (if given) the length. */
PC_NODISCARD PCAPI STATUS PcTimeToText(const INTLFORMAT* intl, const TFMT* format, const TIMEDATE* stamp, char* buf,
                          WORD size, WORD* retlength);
PC_NODISCARD PCAPI STATUS PcTimeRangeToText(const INTLFORMAT* intl, const TFMT* format, const TIMEDATE_PAIR* range,
                               char* buf, WORD size, WORD* retlength);

PC_EXTERN_C_END

#endif
