/*
 * intl.cpp: the engine's international settings and number text, both ways.
 *
 * Settings come from the settings file where set, else from fixed defaults; the zone is the
 * process's. Numbers are formatted and read without the C locale (std::to_chars/from_chars), so only
 * the separators of the settings record apply.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "pcenv.h"
#include "pcintl.h"
#include "pctime.h"

namespace {

// Fills a fixed-size record field with text, cutting what does not fit. The size must be at least
// 1.
void CopyText(char* field, size_t size, const char* text)
{
    // Clearing the whole field supplies the closing zero, since strncpy adds none when the text
    // fills its limit. A field of 4 bytes given "Today" holds "Tod" and a zero.
    std::memset(field, 0, size);
    std::strncpy(field, text, size - 1);
}

/* A text setting into a record field, when it is set and fits. */
void TextSetting(const char* name, char* field, size_t size)
{
    char value[256];
    // A value that is too long is ignored, leaving the default in place, because half a separator
    // or symbol would be worse than the default. The strict comparison leaves room for the closing
    // zero.
    if (PcEnvGetText(name, value, sizeof value - 1) && value[0] && std::strlen(value) < size)
        CopyText(field, size, value);
}

// Sets or clears one bit from a setting and leaves the other bits alone. An unset or empty setting
// changes nothing, so the default stands.
void FlagSetting(const char* name, WORD bit, WORD* flags)
{
    char value[256];
    if (!PcEnvGetText(name, value, sizeof value - 1) || !value[0])
        return;
    // Only the first character counts: "1", "yes" and "True" set the bit, and anything not
    // starting with one of these five characters clears it.
    bool on = value[0] == '1' || value[0] == 'y' || value[0] == 'Y' || value[0] == 't' || value[0] == 'T';
    *flags = on ? (WORD)(*flags | bit) : (WORD)(*flags & ~bit);
}

/* ---- number text ---- */

struct NumberParts {
    // Unsigned digits on either side of the point. An empty fraction or exponent means that part
    // is not written at all.
    std::string integer, fraction, exponent; /* exponent without "E": e.g. "+03" */
};

// Takes apart what std::to_chars wrote: "1.5e+03" gives "1", "5" and "+03". It fails only when
// there is no digit text on either side of the point.
bool SplitChars(const char* first, const char* last, NumberParts* parts)
{
    std::string text(first, last);
    size_t e = text.find('e');
    std::string mantissa = e == std::string::npos ? text : text.substr(0, e);
    if (e != std::string::npos) {
        std::string exp = text.substr(e + 1);
        char sign = '+';
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
            sign = exp[0];
            exp.erase(0, 1);
        }
        // Keeps the exponent at two digits or more, so "5" becomes "05".
        while (exp.size() < 2)
            exp.insert(0, "0");
        parts->exponent = std::string(1, sign) + exp;
    }
    size_t dot = mantissa.find('.');
    parts->integer = dot == std::string::npos ? mantissa : mantissa.substr(0, dot);
    parts->fraction = dot == std::string::npos ? std::string() : mantissa.substr(dot + 1);
    return !parts->integer.empty() || !parts->fraction.empty();
}

bool Digits(double magnitude, std::chars_format format, int precision, NumberParts* parts)
{
    // Large enough for the longest fixed text: the greatest double has 309 integer digits, and the
    // point and at most 15 decimals bring it to 325. Callers must keep precision to 15.
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, magnitude, format, precision);
    if (result.ec != std::errc())
        return false;
    // to_chars writes no closing zero, so result.ptr is the only mark of where the text ends.
    return SplitChars(text, result.ptr, parts);
}

// The record may come from the caller, so the read stops after INTL_STRING_SIZE bytes even if the
// field has no closing zero.
std::string Field(const char* field)
{
    return std::string(field, strnlen(field, INTL_STRING_SIZE));
}

std::string Group(const std::string& integer, const std::string& separator)
{
    if (separator.empty() || integer.size() <= 3)
        return integer;
    std::string out;
    // The first group takes what is left over by threes, or a full three, so that no separator
    // leads. "1234567" has a lead of 1 and gives "1,234,567"; "123456" has a lead of 3.
    size_t lead = integer.size() % 3 == 0 ? 3 : integer.size() % 3;
    out = integer.substr(0, lead);
    for (size_t i = lead; i < integer.size(); i += 3)
        out += separator + integer.substr(i, 3);
    return out;
}

// Formats the magnitude first, then adds separators, exponent, percent, currency symbol and sign
// from the inside out. The output is set only on success.
STATUS FormatNumber(double value, const INTLFORMAT& intl, const NFMT& format, std::string* out)
{
    if (!std::isfinite(value))
        return ERR_NUMBER_VALUE;
    if (format.format > NFMT_CURRENCY)
        return ERR_TEXT_FORMAT;
    bool percent = (format.attributes & NATTR_PERCENT) != 0;
    if (percent)
        value *= 100.0;
    // Checked again because the multiplication can overflow: 1e307 as a percentage is beyond the
    // range of a double.
    if (!std::isfinite(value))
        return ERR_NUMBER_VALUE;
    double magnitude = std::fabs(value);
    int digits = format.digits > 15 ? 15 : format.digits;
    NumberParts parts;
    bool ok;
    switch (format.format) {
    case NFMT_FIXED:
        ok = Digits(magnitude, std::chars_format::fixed, digits, &parts);
        break;
    case NFMT_SCIENTIFIC:
        ok = Digits(magnitude, std::chars_format::scientific, digits, &parts);
        break;
    case NFMT_CURRENCY:
        // Currency takes its decimals from the international settings, not from the format.
        ok = Digits(magnitude, std::chars_format::fixed, intl.currencyDigits > 15 ? 15 : intl.currencyDigits, &parts);
        break;
    default:
        // Fifteen significant digits hide binary rounding, and trailing zeros are dropped: 0.1 +
        // 0.2 shows as 0.3. From 1e15 upwards this form switches to an exponent.
        ok = Digits(magnitude, std::chars_format::general, 15, &parts);
        break;
    }
    if (!ok)
        return ERR_NUMBER_VALUE;
    // Judged on the rounded digits, so that -0.004 with two decimals shows as 0.00 and not as
    // -0.00.
    bool zero = (parts.integer + parts.fraction).find_first_not_of('0') == std::string::npos;
    bool negative = value < 0 && !zero;

    std::string decimal = Field(intl.decimalString);
    if (decimal.empty())
        decimal = ".";
    std::string integer = parts.integer;
    if (format.attributes & NATTR_PUNCTUATED)
        integer = Group(integer, Field(intl.thousandString));
    // Without the leading-zero flag 0.5 becomes ".5". A zero without decimals keeps its digit, or
    // nothing would be left to show.
    if (integer == "0" && !parts.fraction.empty() && !(intl.flags & INTL_NUMBER_LEADING_ZERO))
        integer.clear();
    std::string body = integer;
    if (!parts.fraction.empty())
        body += decimal + parts.fraction;
    if (!parts.exponent.empty())
        body += "E" + parts.exponent;
    if (percent)
        body += "%";
    if (format.format == NFMT_CURRENCY) {
        std::string symbol = Field(intl.currencyString);
        std::string space = (intl.flags & INTL_CURRENCY_SPACE) && !symbol.empty() ? " " : "";
        body = (intl.flags & INTL_CURRENCY_SUFFIX) ? body + space + symbol : symbol + space + body;
    }
    // The sign goes outside the symbol: -1234.5 as punctuated currency gives "-$1,234.50" or
    // "($1,234.50)" with the default settings.
    if (negative)
        body = (format.attributes & NATTR_PARENS) ? "(" + body + ")" : "-" + body;
    *out = body;
    return NOERROR;
}

// A cursor over borrowed text, which must outlive it. The parser steps back by assigning pos, and
// PcTextToNumber uses the final pos as the number of bytes consumed.
class Reader {
public:
    Reader(const char* text, size_t length) : text(text), length(length) {}
    // Gives 0 at the end, so callers can compare characters without testing the length.
    char Peek() const { return pos < length ? text[pos] : 0; }
    bool Digit() const { return Peek() >= '0' && Peek() <= '9'; }
    bool DigitAt(size_t at) const { return at < length && text[at] >= '0' && text[at] <= '9'; }
    void SkipSpaces()
    {
        while (pos < length && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
    }
    bool Take(const std::string& word)
    {
        // An empty word never matches. Otherwise an empty thousands separator would be taken again
        // and again without moving on.
        if (word.empty() || pos + word.size() > length || std::memcmp(text + pos, word.data(), word.size()) != 0)
            return false;
        pos += word.size();
        return true;
    }
    bool Is(const std::string& word) const
    {
        return !word.empty() && pos + word.size() <= length && std::memcmp(text + pos, word.data(), word.size()) == 0;
    }

    size_t pos = 0;

private:
    const char* text;
    size_t length;
};

// Rebuilds the number in plain form, with "." as the point and no separators, and converts that.
// "($1,234.50)" becomes "1234.50" and then -1234.5. The result is set only on success.
STATUS ParseNumber(const INTLFORMAT& intl, Reader& in, double* result)
{
    std::string decimal = Field(intl.decimalString), thousands = Field(intl.thousandString),
                symbol = Field(intl.currencyString);
    if (decimal.empty())
        decimal = ".";
    in.SkipSpaces();
    bool parens = false, negative = false;
    if (in.Peek() == '(') {
        parens = true;
        ++in.pos;
        in.SkipSpaces();
    }
    auto sign = [&] {
        if (in.Peek() == '-' || in.Peek() == '+') {
            negative = in.Peek() == '-';
            ++in.pos;
        }
    };
    sign();
    if (in.Take(symbol)) {
        in.SkipSpaces();
        // Accepts the sign on either side of the symbol, as in "-$5" and "$-5". After a minus a
        // second sign is not taken, so "-$-5" fails for want of a digit.
        if (!negative)
            sign();
    }
    std::string number;
    bool digits = false, point = false;
    while (true) {
        if (in.Digit()) {
            number += in.Peek();
            ++in.pos;
            digits = true;
        } else if (!point && in.Is(decimal) && (in.DigitAt(in.pos + decimal.size()) || digits)) {
            // A point needs a digit before or after it: "5." and ".5" are read, a lone "." is not.
            number += '.';
            in.pos += decimal.size();
            point = true;
        } else if (!point && digits && in.Is(thousands) && in.DigitAt(in.pos + thousands.size())) {
            // Skipped only between digits and before the point, so the comma in "1, 2" ends the
            // number. The decimal string is tested first and wins if both are the same.
            in.pos += thousands.size();
        } else {
            break;
        }
    }
    if (!digits)
        return ERR_NUMBER_TEXT;
    if ((in.Peek() == 'E' || in.Peek() == 'e')) {
        size_t mark = in.pos;
        std::string exponent = "e";
        ++in.pos;
        if (in.Peek() == '+' || in.Peek() == '-') {
            exponent += in.Peek();
            ++in.pos;
        }
        if (in.Digit()) {
            while (in.Digit()) {
                exponent += in.Peek();
                ++in.pos;
            }
            number += exponent;
        } else {
            // No digit follows, so the "e" belongs to the text after the number and is given back.
            in.pos = mark;
        }
    }
    size_t mark = in.pos;
    in.SkipSpaces();
    bool percent = false;
    if (in.Peek() == '%') {
        percent = true;
        ++in.pos;
    } else if (in.Take(symbol)) {
    } else {
        // The spaces led to neither a percent sign nor a symbol, so they are left unread.
        in.pos = mark;
    }
    if (parens) {
        in.SkipSpaces();
        if (in.Peek() != ')')
            return ERR_NUMBER_TEXT;
        ++in.pos;
        negative = true;
    }
    mark = in.pos;
    in.SkipSpaces();
    // Trailing spaces are consumed only when they reach the end of the text; before other text the
    // position stays right behind the number.
    if (in.Peek() != 0)
        in.pos = mark;
    double value = 0;
    auto parsed = std::from_chars(number.data(), number.data() + number.size(), value);
    // Also refuses numbers out of range, such as 1e999.
    if (parsed.ec != std::errc() || parsed.ptr != number.data() + number.size() || !std::isfinite(value))
        return ERR_NUMBER_TEXT;
    if (percent)
        value /= 100.0;
    *result = negative ? -value : value;
    return NOERROR;
}

const NFMT DefaultNumberFormat = {15, NFMT_GENERAL, 0, 0};

}  // namespace

extern "C" {

// Fills the record with the defaults, then lays the settings over them, then adds the zone. The
// settings are looked up on each call.
void PcIntlGet(INTLFORMAT* retintl)
{
    if (!retintl)
        return;
    INTLFORMAT& intl = *retintl;
    std::memset(&intl, 0, sizeof intl);
    intl.flags = INTL_NUMBER_LEADING_ZERO | INTL_DATE_MDY;
    intl.currencyDigits = 2;
    CopyText(intl.amString, sizeof intl.amString, "AM");
    CopyText(intl.pmString, sizeof intl.pmString, "PM");
    CopyText(intl.currencyString, sizeof intl.currencyString, "$");
    CopyText(intl.thousandString, sizeof intl.thousandString, ",");
    CopyText(intl.decimalString, sizeof intl.decimalString, ".");
    CopyText(intl.dateString, sizeof intl.dateString, "/");
    CopyText(intl.timeString, sizeof intl.timeString, ":");
    CopyText(intl.yesterdayString, sizeof intl.yesterdayString, "Yesterday");
    CopyText(intl.todayString, sizeof intl.todayString, "Today");
    CopyText(intl.tomorrowString, sizeof intl.tomorrowString, "Tomorrow");

    char order[256];
    if (PcEnvGetText("DateOrder", order, sizeof order - 1) && order[0]) {
        WORD bit = strcasecmp(order, "DMY") == 0 ? INTL_DATE_DMY : strcasecmp(order, "YMD") == 0 ? INTL_DATE_YMD
                                                                                                 : INTL_DATE_MDY;
        // All three order bits are cleared first so that two orders never combine. An unknown
        // order counts as MDY.
        intl.flags = (WORD)((intl.flags & ~(INTL_DATE_MDY | INTL_DATE_DMY | INTL_DATE_YMD)) | bit);
    }
    TextSetting("DateSeparator", intl.dateString, sizeof intl.dateString);
    TextSetting("TimeSeparator", intl.timeString, sizeof intl.timeString);
    TextSetting("DecimalSeparator", intl.decimalString, sizeof intl.decimalString);
    TextSetting("ThousandSeparator", intl.thousandString, sizeof intl.thousandString);
    TextSetting("CurrencySymbol", intl.currencyString, sizeof intl.currencyString);
    TextSetting("AMString", intl.amString, sizeof intl.amString);
    TextSetting("PMString", intl.pmString, sizeof intl.pmString);
    TextSetting("YesterdayString", intl.yesterdayString, sizeof intl.yesterdayString);
    TextSetting("TodayString", intl.todayString, sizeof intl.todayString);
    TextSetting("TomorrowString", intl.tomorrowString, sizeof intl.tomorrowString);
    FlagSetting("CurrencySuffix", INTL_CURRENCY_SUFFIX, &intl.flags);
    FlagSetting("CurrencySpace", INTL_CURRENCY_SPACE, &intl.flags);
    FlagSetting("LeadingZero", INTL_NUMBER_LEADING_ZERO, &intl.flags);
    FlagSetting("Clock24Hour", INTL_CLOCK_24_HOUR, &intl.flags);
    char digits[256];
    if (PcEnvGetText("CurrencyDigits", digits, sizeof digits - 1) && digits[0]) {
        long value = std::strtol(digits, nullptr, 10);
        // A count outside 0 to 15 keeps the default of 2.
        if (value >= 0 && value <= 15)
            intl.currencyDigits = (BYTE)value;
    }

    LONG zone = 0, dst = 0;
    PcTimeZoneCurrent(&zone, &dst);
    intl.timeZone = zone;
    if (dst)
        intl.flags |= INTL_DAYLIGHT_SAVINGS;
}

// On success moves *pptext past what was read, so "12 apples" leaves it at " apples". On failure
// neither the pointer nor the number changes.
STATUS PcTextToNumber(const INTLFORMAT* intl, const NFMT* format, const char** pptext, WORD length,
                      NUMBER* retnumber)
{
    (void)format; /* every format reads the same way: the sign, symbol, percent and groups are optional */
    if (!pptext || !*pptext || !retnumber)
        return ERR_NUMBER_TEXT;
    INTLFORMAT current;
    if (!intl) {
        PcIntlGet(&current);
        intl = &current;
    }
    Reader in(*pptext, strnlen(*pptext, length));
    double value;
    STATUS status = ParseNumber(*intl, in, &value);
    if (status != NOERROR)
        return status;
    *retnumber = value;
    *pptext += in.pos;
    return NOERROR;
}

STATUS PcNumberToText(const INTLFORMAT* intl, const NFMT* format, const NUMBER* number, char* buf, WORD size,
                      WORD* retlength)
{
    // Both outputs are cleared before any check, so each failure leaves an empty text and a length
    // of 0 where the caller gave room for them.
    if (retlength)
        *retlength = 0;
    if (buf && size)
        buf[0] = 0;
    if (!number || !buf || size == 0)
        return ERR_TEXT_BUFFER;
    INTLFORMAT current;
    if (!intl) {
        PcIntlGet(&current);
        intl = &current;
    }
    std::string text;
    STATUS status = FormatNumber(*number, *intl, format ? *format : DefaultNumberFormat, &text);
    if (status != NOERROR)
        return status;
    // A number is never cut, since missing digits would make it a different number. "-12.5" needs
    // a size of 6.
    if (text.size() + 1 > size)
        return ERR_TEXT_BUFFER;
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = 0;
    if (retlength)
        *retlength = (WORD)text.size();
    return NOERROR;
}

}  // extern "C"
