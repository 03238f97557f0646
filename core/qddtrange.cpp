/*
 * qddtrange.cpp: the date-time range: a begin and an end stamp, each with a set flag, formatted
 * through the platform's range conversion (or its single-stamp one when only the begin is set). It
 * keeps no calendar of its own; its rule: an unset stamp holds the wildcard, and a range without
 * a begin has no text (0xC000001E), never a wildcard shown as a time.
 */
#include "qddtime.h"
#include "qdinter.h"
#include "qdstring.h"

namespace {

TIMEDATE Wildcard()
{
    TIMEDATE stamp;
    PcTimeCompose(ANYDAY, ALLDAY, &stamp);
    return stamp;
}

bool HasValue(const QDDatetime& value)
{
    return value.IsDateValid() || value.IsTimeValid();
}

}  // namespace

QDDatetimeRange::QDDatetimeRange() : Pair{Wildcard(), Wildcard()}, BeginSet(0), EndSet(0) {}

QDDatetimeRange::QDDatetimeRange(const TIMEDATE& stamp) : Pair{stamp, Wildcard()}, BeginSet(1), EndSet(0) {}

QDDatetimeRange::QDDatetimeRange(const TIMEDATE_PAIR& pair) : Pair(pair), BeginSet(1), EndSet(1) {}

QDDatetimeRange::QDDatetimeRange(const QDDatetime& value) : QDDatetimeRange()
{
    if (HasValue(value)) {
        Pair.lower = Pair.upper = value.GetTIMEDATE();
        BeginSet = EndSet = 1;
    }
}

QDDatetimeRange::QDDatetimeRange(const QDDatetimeRange& other)
    : QDPellumClass(other), Pair(other.Pair), BeginSet(other.BeginSet), EndSet(other.EndSet)
{
}

QDDatetimeRange::~QDDatetimeRange() = default;

QDDatetimeRange& QDDatetimeRange::operator=(const QDDatetimeRange& other)
{
    if (this != &other) {
        QDPellumClass::operator=(other);
        Pair = other.Pair;
        BeginSet = other.BeginSet;
        EndSet = other.EndSet;
    }
    return *this;
}

QDDatetimeRange& QDDatetimeRange::operator=(const QDDatetime& value)
{
    if (HasValue(value)) {
        Pair.lower = Pair.upper = value.GetTIMEDATE();
        BeginSet = EndSet = 1;
    } else if (!value.IsUnset()) {
        /* A minimum, maximum or wildcard: its stamp in both ends, neither set. */
        Pair.lower = Pair.upper = value.GetTIMEDATE();
        BeginSet = EndSet = 0;
    } else {
        Pair.lower = Pair.upper = Wildcard();
        BeginSet = EndSet = 0;
    }
    return *this;
}

void QDDatetimeRange::SetEndFrom(const QDDatetime& value, TIMEDATE* end, DWORD* set)
{
    if (HasValue(value)) {
        *end = value.GetTIMEDATE();
        *set = 1;
    } else {
        *end = Wildcard();
        *set = 0;
    }
}

QDRESULT QDDatetimeRange::SetBegin(const QDDatetime& value)
{
    SetEndFrom(value, &Pair.lower, &BeginSet);
    return 0;
}

QDRESULT QDDatetimeRange::SetEnd(const QDDatetime& value)
{
    SetEndFrom(value, &Pair.upper, &EndSet);
    return 0;
}

const TIMEDATE_PAIR& QDDatetimeRange::GetTIMEDATEPAIR() const
{
    if (!BeginSet && !EndSet)
        QDThrow(QDERR_NO_BODY);
    return Pair;
}

QDRESULT QDDatetimeRange::GetText(QDString* text, QDDatetimeFormat* format, QDInternational* intl) const
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (!BeginSet)
        return QDReport(QDERR_NO_BODY);
    if (!text)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (intl && !intl->GetSession())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    const INTLFORMAT* record = intl ? intl->GetINTLFORMAT() : nullptr;
    const TFMT* tfmt = format ? format->GetTFMT() : nullptr;
    char buf[163];
    WORD length = 0;
    STATUS status = EndSet ? PcTimeRangeToText(record, tfmt, &Pair, buf, 163, &length)
                           : PcTimeToText(record, tfmt, &Pair.lower, buf, 80, &length);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    *text = QDString(QDPlatformText(buf), (DWORD)(length < sizeof buf ? length : sizeof buf));
    return 0;
}

QDDatetimeRange::operator QDString() const
{
    QDString text;
    QDRESULT status = GetText(&text, nullptr, nullptr);
    if (status != 0)
        QDThrow(status);
    return text;
}
