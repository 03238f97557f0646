/*
 * formula_time.cpp: time helpers of the @functions over the engine's time calls: local fields,
 * date-only and time-only values, and the text forms of numbers and times with @Text's codes.
 */
#include <algorithm>
#include <cctype>
#include <cmath>

#include "formula_functions.h"
#include "pcintl.h"

namespace ipellum::formula {

/* Fields of a stamp in the current zone. */
bool LocalFields(const TIMEDATE& stamp, TIME* fields)
{
    *fields = TIME{};
    fields->stamp = stamp;
    return !PcTimeStampToLocal(fields);
}

void CurrentZone(TIME* fields)
{
    LONG zone = 0, dst = 0;
    PcTimeZoneCurrent(&zone, &dst);
    fields->zone = zone;
    fields->dst = dst;
}

/* A date without a time of day (its time part the wildcard), in the current zone. */
bool DateOnly(double year, double month, double day, TIMEDATE* out)
{
    TIME fields{};
    fields.year = (LONG)year;
    fields.month = (LONG)month;
    fields.day = (LONG)day;
    fields.hour = 12;
    CurrentZone(&fields);
    if (year < 1 || year > 9999 || PcTimeFieldsToStamp(&fields))
        return false;
    PcTimeCompose(PcTimeDatePart(&fields.stamp), ALLDAY, out);
    return true;
}

/* A clock time without a date: hundredths since midnight, no zone (its date part the wildcard). */
bool TimeOnly(double hour, double minute, double second, TIMEDATE* out)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second >= 60)
        return false;
    double hundredths = ((hour * 60 + minute) * 60) * 100 + std::round(second * 100);
    PcTimeCompose(ANYDAY, (DWORD)hundredths, out);
    return true;
}

bool FullTime(double y, double mo, double d, double h, double mi, double s, TIMEDATE* out)
{
    TIME fields{};
    fields.year = (LONG)y;
    fields.month = (LONG)mo;
    fields.day = (LONG)d;
    fields.hour = (LONG)h;
    fields.minute = (LONG)mi;
    fields.second = (LONG)s;
    CurrentZone(&fields);
    if (y < 1 || y > 9999 || PcTimeFieldsToStamp(&fields))
        return false;
    *out = fields.stamp;
    return true;
}

bool Today(LONG days, TIMEDATE* out)
{
    TIMEDATE now;
    PcTimeNow(&now);
    TIME fields;
    if (!LocalFields(now, &fields) || !DateOnly(fields.year, fields.month, fields.day, out))
        return false;
    return days == 0 || !PcTimeAdjust(out, 0, 0, 0, days, 0, 0);
}

/* Reads the format codes of @Text: numbers "G", "F", "S", "C" with digits, ",", "%", "()"; times
 * "D0"-"D3", "T0"-"T1", "Z0"-"Z2", "S0"-"S3". */
void NumberFormat(std::string_view codes, NFMT* f)
{
    *f = NFMT{8, NFMT_GENERAL, 0, 0};
    for (size_t i = 0; i < codes.size(); ++i) {
        char c = (char)std::toupper((unsigned char)codes[i]);
        auto digits = [&] {
            int d = -1;
            while (i + 1 < codes.size() && std::isdigit((unsigned char)codes[i + 1]))
                d = std::min(15, (d < 0 ? 0 : d) * 10 + (codes[++i] - '0'));
            if (d >= 0)
                f->digits = (BYTE)d;
        };
        switch (c) {
        case 'G': f->format = NFMT_GENERAL; digits(); break;
        case 'F': f->format = NFMT_FIXED; digits(); break;
        case 'S': f->format = NFMT_SCIENTIFIC; digits(); break;
        case 'C': f->format = NFMT_CURRENCY; digits(); break;
        case ',': f->attributes |= NATTR_PUNCTUATED; break;
        case '%': f->attributes |= NATTR_PERCENT; break;
        case '(': f->attributes |= NATTR_PARENS; break;
        }
    }
}

void TimeFormat(std::string_view codes, TFMT* f)
{
    *f = TFMT{TDFMT_DATE_FULL4, TDFMT_TIME_FULL, TDFMT_ZONE_SOMETIMES, TDFMT_SHOW_ALL};
    for (size_t i = 0; i + 1 < codes.size(); ++i) {
        char c = (char)std::toupper((unsigned char)codes[i]);
        if (!std::isdigit((unsigned char)codes[i + 1]))
            continue;
        BYTE n = (BYTE)(codes[i + 1] - '0');
        switch (c) {
        case 'D': f->date = n == 0 ? TDFMT_DATE_FULL4 : n == 1 ? TDFMT_DATE_CPARTIAL4 : n == 2 ? TDFMT_DATE_PARTIAL
                                                                                             : TDFMT_DATE_DPARTIAL4;
            break;
        case 'T': f->time = n == 0 ? TDFMT_TIME_FULL : TDFMT_TIME_PARTIAL; break;
        case 'Z': f->zone = std::min<BYTE>(n, TDFMT_ZONE_ALWAYS); break;
        case 'S': f->structure = std::min<BYTE>(n, TDFMT_SHOW_DATETIME_OR_TODAY); break;
        default: continue;
        }
        ++i;
    }
}

bool NumberText(double n, const NFMT* format, std::string* out)
{
    char buf[128];
    WORD length = 0;
    if (PcNumberToText(nullptr, format, &n, buf, sizeof buf, &length) != NOERROR)
        return false;
    out->assign(buf, length);
    return true;
}

bool TimeText(const TIMEDATE& t, const TFMT* format, std::string* out)
{
    char buf[80];
    WORD length = 0;
    if (PcTimeToText(nullptr, format, &t, buf, sizeof buf, &length) != NOERROR)
        return false;
    out->assign(buf, length);
    return true;
}

}  // namespace ipellum::formula
