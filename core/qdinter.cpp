/*
 * qdinter.cpp: international settings: a copy of the platform's 139-byte record that the library
 * hands to the number and date-time conversions, with bounded setters for its texts. It changes no
 * setting of the platform; its rule: a text that does not fit its field is refused, never cut.
 */
#include <cstring>

#include "pcenv.h"
#include "qdinter.h"
#include "qdstring.h"

QDInternational::QDInternational() : Intl{} {}

// The record is copied by value, so changes the caller later makes to its own record do not show
// here.
QDInternational::QDInternational(const QDPellumSession* session, INTLFORMAT* intlformat)
    : QDPellumClass(session), Intl{}
{
    QDAssert(intlformat != nullptr, "intlformat", __FILE__, __LINE__);
    std::memcpy(&Intl, intlformat, sizeof(INTLFORMAT));
}

QDInternational::QDInternational(const QDInternational& other) : QDPellumClass(other), Intl(other.Intl) {}

QDInternational& QDInternational::operator=(const QDInternational& other)
{
    // Self-assignment must skip the copy: memcpy is undefined when source and destination are the
    // same bytes.
    if (this != &other) {
        QDPellumClass::operator=(other);
        std::memcpy(&Intl, &other.Intl, sizeof(INTLFORMAT));
    }
    return *this;
}

QDInternational::~QDInternational() = default;

// Guards the methods that have no status to return, so a missing session is thrown; the setters
// that return a QDRESULT report it instead.
void QDInternational::RequireSession() const
{
    if (!GetSession())
        QDThrow(QDERR_NO_BODY);
}

int QDInternational::GetFlag(WORD bit) const
{
    RequireSession();
    return (Intl.flags & bit) ? 1 : 0;
}

void QDInternational::SetFlag(WORD bit, int on)
{
    RequireSession();
    // The arithmetic runs in int, hence the cast back to 16 bits. Clearing bit 0x0004 in flags
    // 0x0005 leaves 0x0001; the other flags keep their state.
    Intl.flags = on ? (WORD)(Intl.flags | bit) : (WORD)(Intl.flags & ~bit);
}

int QDInternational::GetCurrencySymbolSuffix() const { return GetFlag(INTL_CURRENCY_SUFFIX); }
void QDInternational::SetCurrencySymbolSuffix(int on) { SetFlag(INTL_CURRENCY_SUFFIX, on); }
int QDInternational::GetCurrencySpace() const { return GetFlag(INTL_CURRENCY_SPACE); }
void QDInternational::SetCurrencySpace(int on) { SetFlag(INTL_CURRENCY_SPACE, on); }
int QDInternational::GetLeadingZero() const { return GetFlag(INTL_NUMBER_LEADING_ZERO); }
void QDInternational::SetLeadingZero(int on) { SetFlag(INTL_NUMBER_LEADING_ZERO, on); }
int QDInternational::Get24HourFormat() const { return GetFlag(INTL_CLOCK_24_HOUR); }
void QDInternational::Set24HourFormat(int on) { SetFlag(INTL_CLOCK_24_HOUR, on); }
int QDInternational::GetDSTObserved() const { return GetFlag(INTL_DAYLIGHT_SAVINGS); }
void QDInternational::SetDSTObserved(int on) { SetFlag(INTL_DAYLIGHT_SAVINGS, on); }

QDDATEORDER QDInternational::GetDateOrder() const
{
    RequireSession();
    // The order of the tests decides when several bits are set: MDY wins over DMY, and DMY over
    // YMD. With none set the answer is MDY too.
    if (Intl.flags & INTL_DATE_MDY)
        return QDDATEORDER_MDY;
    if (Intl.flags & INTL_DATE_DMY)
        return QDDATEORDER_DMY;
    if (Intl.flags & INTL_DATE_YMD)
        return QDDATEORDER_YMD;
    return QDDATEORDER_MDY;
}

QDRESULT QDInternational::SetDateOrder(QDDATEORDER order)
{
    if (!GetSession())
        return QDReport(QDERR_NO_BODY);
    // The old order bits go first, otherwise a leftover MDY bit would still win in GetDateOrder.
    // The enum value is ORed in as it stands, so it must equal its INTL_DATE_ bit and fit in the
    // low byte.
    Intl.flags = (WORD)((Intl.flags & ~(INTL_DATE_MDY | INTL_DATE_DMY | INTL_DATE_YMD)) | (BYTE)order);
    return 0;
}

DWORD QDInternational::GetCurrencyDigits() const
{
    RequireSession();
    return Intl.currencyDigits;
}

QDRESULT QDInternational::SetCurrencyDigits(DWORD digits)
{
    if (!GetSession())
        return QDReport(QDERR_NO_BODY);
    // Tested before the narrowing to BYTE, so 256 is refused and not stored as 0; 15 is the
    // highest value taken.
    if (digits >= 16)
        return QDReport(QDERR_OUT_OF_RANGE);
    Intl.currencyDigits = (BYTE)digits;
    return 0;
}

QDTIMEZONE QDInternational::GetTimeZone() const
{
    RequireSession();
    // Only the low 16 bits count, read as signed: both 0x0000FFFB and 0xFFFFFFFB give -5.
    return (QDTIMEZONE)(int16_t)(Intl.timeZone & 0xFFFF);
}

QDRESULT QDInternational::SetTimeZone(QDTIMEZONE zone)
{
    if (!GetSession())
        return QDReport(QDERR_NO_BODY);
    Intl.timeZone = (LONG)(int16_t)zone;
    return 0;
}

QDString QDInternational::GetField(const char* field, size_t size) const
{
    RequireSession();
    // The bounded length lets a field filled to its last byte, with no terminating zero, be read
    // without running into the next member.
    return QDString(QDPlatformText(field), (DWORD)(strnlen(field, size)));
}

QDRESULT QDInternational::SetField(char* field, size_t size, const QDString& text)
{
    if (!GetSession())
        return QDReport(QDERR_NO_BODY);
    if (!text.GetBodyPointer())
        return QDReport(QDERR_NULL_POINTER);
    size_t length = text.GetBufLength();
    // Lengths are bytes, not characters, and one byte stays for the terminating zero: a 5-byte
    // field takes at most 4. A refused text leaves the field untouched.
    if (length >= size)
        return QDReport(QDERR_OUT_OF_RANGE);
    // Zeroing the whole field supplies the terminator and removes the tail of a longer old text;
    // an empty text simply clears it.
    std::memset(field, 0, size);
    std::memcpy(field, text.GetBuf(), length);
    return 0;
}

// Each member named here must be a char array, since sizeof supplies the field's bound to GetField
// and SetField.
#define QD_INTL_TEXT(Name, member)                                                                                   \
    QDString QDInternational::Get##Name() const { return GetField(Intl.member, sizeof Intl.member); }                \
    QDRESULT QDInternational::Set##Name(const QDString& text) { return SetField(Intl.member, sizeof Intl.member, text); }

QD_INTL_TEXT(AMString, amString)
QD_INTL_TEXT(PMString, pmString)
QD_INTL_TEXT(CurrencySymbol, currencyString)
QD_INTL_TEXT(ThousandSeparator, thousandString)
QD_INTL_TEXT(DecimalSeparator, decimalString)
QD_INTL_TEXT(DateSeparator, dateString)
QD_INTL_TEXT(TimeSeparator, timeString)
QD_INTL_TEXT(YesterdayString, yesterdayString)
QD_INTL_TEXT(TodayString, todayString)
QD_INTL_TEXT(TomorrowString, tomorrowString)

#undef QD_INTL_TEXT

INTLFORMAT* QDInternational::GetINTLFORMAT()
{
    RequireSession();
    // Points into this object, so it is valid only during the object's lifetime; writes through it
    // bypass the setters' length and range checks.
    return &Intl;
}

int QDInternational::GetUseMetricMeasurements() const
{
    // Read from the platform's environment on each call, not from Intl, so it needs no session and
    // does not follow a record passed to the constructor.
    return (PcEnvGetInt("Preferences") & 0x4000) ? 1 : 0;
}
