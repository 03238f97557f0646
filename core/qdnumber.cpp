/*
 * qdnumber.cpp: numbers parsed from and formatted into text by the platform, and the 4-byte
 * number-format record handed to it. It does no number text of its own; its rule: what the
 * platform refuses comes back as its status, never as a guessed number.
 */
#include "qdnumber.h"
#include "qdinter.h"
#include "qdstring.h"

/* Every failed parse, trailing text included, is the platform status "not a number". */
#define NUMBER_PARSE_STATUS QDPlatformStatus(ERR_NUMBER_TEXT)

QDNumberFormat::QDNumberFormat() : Format{8, NFMT_GENERAL, 0, 0} {}

QDNumberFormat::QDNumberFormat(const QDNumberFormat& other) : QDPellumClass(other), Format(other.Format) {}

QDNumberFormat& QDNumberFormat::operator=(const QDNumberFormat& other)
{
    if (this != &other) {
        QDPellumClass::operator=(other);
        Format = other.Format;
    }
    return *this;
}

QDNumberFormat::~QDNumberFormat() = default;

QDRESULT QDNumberFormat::SetDigits(DWORD digits)
{
    Format.digits = (BYTE)(digits & 0xFF);
    return 0;
}

QDRESULT QDNumberFormat::SetFormat(QDNUMBERFORMAT format)
{
    if (format > QDNUMBERFORMAT_CURRENCY)
        return QDERR_OUT_OF_RANGE; /* returned, never thrown */
    Format.format = format;
    return 0;
}

void QDNumberFormat::SetAttribute(BYTE bit, int on)
{
    Format.attributes = on ? (BYTE)(Format.attributes | bit) : (BYTE)(Format.attributes & ~bit);
}

void QDNumberFormat::SetPunctuated(int on) { SetAttribute(NATTR_PUNCTUATED, on); }
int QDNumberFormat::GetPunctuated() const { return (Format.attributes & NATTR_PUNCTUATED) ? 1 : 0; }
void QDNumberFormat::SetParentheses(int on) { SetAttribute(NATTR_PARENS, on); }
int QDNumberFormat::GetParentheses() const { return (Format.attributes & NATTR_PARENS) ? 1 : 0; }
void QDNumberFormat::SetPercentage(int on) { SetAttribute(NATTR_PERCENT, on); }
int QDNumberFormat::GetPercentage() const { return (Format.attributes & NATTR_PERCENT) ? 1 : 0; }

QDNumber::QDNumber(const QDString& text, DWORD* status) : Value(0.0)
{
    QDRESULT result = ConvertString(text);
    if (status)
        *status = result;
    if (result != 0 && (!status || QDThrowAllErrorsInEffect()))
        QDThrow(result);
}

QDNumber& QDNumber::operator=(const QDString& text)
{
    QDRESULT result = ConvertString(text);
    if (result != 0)
        QDThrow(result);
    return *this;
}

QDRESULT QDNumber::ConvertString(const QDString& text)
{
    Value = 0.0;
    if (!QDIsPellumInitialized())
        return QDERR_NOT_INITIALIZED;
    if (text.GetBufLength() == 0)
        return QDERR_NULL_STRING;
    const char* p = text.GetBuf();
    NUMBER parsed = 0.0;
    STATUS status = PcTextToNumber(nullptr, nullptr, &p, (WORD)text.GetBufLength(), &parsed);
    if (status != NOERROR || *p != 0)
        return NUMBER_PARSE_STATUS;
    Value = parsed;
    return 0;
}

QDRESULT QDNumber::GetText(QDString* text, QDNumberFormat* format, QDInternational* intl) const
{
    if (!QDIsPellumInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!text)
        return QDReport(QDERR_NULL_POINTER);
    if (intl && !intl->GetSession())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    char buf[40];
    WORD length = 0;
    NUMBER value = Value;
    STATUS status = PcNumberToText(intl ? intl->GetINTLFORMAT() : nullptr, format ? format->GetNFMT() : nullptr, &value,
                                   buf, sizeof buf, &length);
    if (status != NOERROR || length == 0)
        return QDReport(QDERR_CONVERSION);
    *text = QDString(QDPlatformText(buf), (DWORD)(length < sizeof buf ? length : sizeof buf));
    return 0;
}

QDRESULT QDNumber::GetText(const QDNumberFormat& format, const QDInternational& intl, QDString* text) const
{
    /* The conversion only reads the records; the signature of the pointer form is not const. */
    return GetText(text, const_cast<QDNumberFormat*>(&format), const_cast<QDInternational*>(&intl));
}

QDRESULT QDNumber::GetText(QDString* text) const
{
    return GetText(text, nullptr, nullptr);
}
