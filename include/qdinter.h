/*
 * qdinter.h: international settings.
 *
 * QDInternational holds a copy of the platform's 139-byte international-format record (clock, date
 * order, separators, currency, zone and the words for yesterday, today and tomorrow). The library
 * never interprets it: it hands the record to the platform's number and date-time conversions.
 * A filled object comes from the session; changes live only in the copy.
 */
#ifndef QDINTER_H
#define QDINTER_H

#include "qdcommon.h"
#include "qddtime.h"
#include "pcintl.h"

class QDString;

/* The date order: one of the three order bits of the record's flags. */
enum QDDATEORDER : unsigned char {
    QDDATEORDER_MDY = INTL_DATE_MDY,
    QDDATEORDER_DMY = INTL_DATE_DMY,
    QDDATEORDER_YMD = INTL_DATE_YMD
};

class QDAPI QDInternational : public QDPellumClass {
public:
    /* No session and no record: answers only GetUseMetricMeasurements. */
    QDInternational();
    QDInternational(const QDPellumSession* session, INTLFORMAT* intlformat);
    QDInternational(const QDInternational& other);
    QDInternational& operator=(const QDInternational& other);
    ~QDInternational() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDINTERNATIONAL; }

    int GetCurrencySymbolSuffix() const;
    void SetCurrencySymbolSuffix(int on);
    int GetCurrencySpace() const;
    void SetCurrencySpace(int on);
    int GetLeadingZero() const;
    void SetLeadingZero(int on);
    int Get24HourFormat() const;
    void Set24HourFormat(int on);
    int GetDSTObserved() const;
    void SetDSTObserved(int on);

    QDDATEORDER GetDateOrder() const;
    QD_NODISCARD QDRESULT SetDateOrder(QDDATEORDER order);

    DWORD GetCurrencyDigits() const;
    QD_NODISCARD QDRESULT SetCurrencyDigits(DWORD digits);
    QDTIMEZONE GetTimeZone() const;
    QD_NODISCARD QDRESULT SetTimeZone(QDTIMEZONE zone);

    QDString GetAMString() const;
    QD_NODISCARD QDRESULT SetAMString(const QDString& text);
    QDString GetPMString() const;
    QD_NODISCARD QDRESULT SetPMString(const QDString& text);
    QDString GetCurrencySymbol() const;
    QD_NODISCARD QDRESULT SetCurrencySymbol(const QDString& text);
    QDString GetThousandSeparator() const;
    QD_NODISCARD QDRESULT SetThousandSeparator(const QDString& text);
    QDString GetDecimalSeparator() const;
    QD_NODISCARD QDRESULT SetDecimalSeparator(const QDString& text);
    QDString GetDateSeparator() const;
    QD_NODISCARD QDRESULT SetDateSeparator(const QDString& text);
    QDString GetTimeSeparator() const;
    QD_NODISCARD QDRESULT SetTimeSeparator(const QDString& text);
    QDString GetYesterdayString() const;
    QD_NODISCARD QDRESULT SetYesterdayString(const QDString& text);
    QDString GetTodayString() const;
    QD_NODISCARD QDRESULT SetTodayString(const QDString& text);
    QDString GetTomorrowString() const;
    QD_NODISCARD QDRESULT SetTomorrowString(const QDString& text);

    /* The record itself, for the platform conversions. */
    INTLFORMAT* GetINTLFORMAT();

    /* Bit 0x4000 of the setting "Preferences", read at every call; needs no session. */
    int GetUseMetricMeasurements() const;

private:
    void RequireSession() const;
    int GetFlag(WORD bit) const;
    void SetFlag(WORD bit, int on);
    QDString GetField(const char* field, size_t size) const;
    QD_NODISCARD QDRESULT SetField(char* field, size_t size, const QDString& text);

    INTLFORMAT Intl;
};

#endif
