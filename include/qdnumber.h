/*
 * qdnumber.h: numbers and number formats.
 *
 * QDNumber is an 8-byte floating-point value parsed from and formatted into text by the platform, so
 * that its rules for separators, currency and digits apply. QDNumberFormat is the platform's 4-byte
 * number-format record (digits, format, attribute flags), passed to it unchanged.
 */
#ifndef QDNUMBER_H
#define QDNUMBER_H

#include "qdcommon.h"
#include "pcintl.h"

class QDString;
class QDInternational;

/* The platform's four number formats (pcintl.h). */
enum QDNUMBERFORMAT : unsigned char {
    QDNUMBERFORMAT_GENERAL = NFMT_GENERAL,
    QDNUMBERFORMAT_FIXED = NFMT_FIXED,
    QDNUMBERFORMAT_SCIENTIFIC = NFMT_SCIENTIFIC,
    QDNUMBERFORMAT_CURRENCY = NFMT_CURRENCY
};

class QDAPI QDNumberFormat : public QDPellumClass {
public:
    QDNumberFormat();
    QDNumberFormat(const QDNumberFormat& other);
    /* Over a stored 4-byte record (column designs keep one). */
    explicit QDNumberFormat(const NFMT& format) : Format(format) {}
    QDNumberFormat& operator=(const QDNumberFormat& other);
    ~QDNumberFormat() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDNUMBERFORMAT; }

    QD_NODISCARD QDRESULT SetDigits(DWORD digits);
    /* 0 to 3; any other value gives 0xC000001A, returned and never thrown. */
    QD_NODISCARD QDRESULT SetFormat(QDNUMBERFORMAT format);
    void SetPunctuated(int on);
    int GetPunctuated() const;
    void SetParentheses(int on);
    int GetParentheses() const;
    void SetPercentage(int on);
    int GetPercentage() const;

    /* The 4-byte record, for the platform conversions. */
    const NFMT* GetNFMT() const { return &Format; }

private:
    void SetAttribute(BYTE bit, int on);

    NFMT Format;
};

/* A plain value: no base class, no virtual operations. */
class QDAPI QDNumber {
public:
    QDNumber(double value = 0.0) : Value(value) {}
    QDNumber(const QDString& text, DWORD* status);
    QDNumber& operator=(const QDString& text);
    QDNumber& operator=(double value)
    {
        Value = value;
        return *this;
    }

    operator double() const { return Value; }
    double GetValue() const { return Value; }

    /* Parses the whole text with the current settings; any failure is platform status 1029 (and the
     * value 0.0), trailing text included. */
    QD_NODISCARD QDRESULT ConvertString(const QDString& text);

    QD_NODISCARD QDRESULT GetText(QDString* text, QDNumberFormat* format, QDInternational* intl) const;
    QD_NODISCARD QDRESULT GetText(const QDNumberFormat& format, const QDInternational& intl, QDString* text) const;
    QD_NODISCARD QDRESULT GetText(QDString* text) const;

private:
    double Value;
};

#endif
