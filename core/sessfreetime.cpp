/*
 * sessfreetime.cpp: the free time that a set of people share within date-time ranges, asked of
 * the platform range by range, with the names handed over as a platform text list. It reads no
 * calendar itself; its rule: the text list it builds is freed on every path, a failure included.
 */
#include <cstring>

#include "qddtime.h"
#include "qddts.h"
#include "qdsession.h"
#include "qdtext.h"

#include "pclist.h"
#include "pcmail.h"
#include "pcmem.h"
#include "scoped.h"

QDRESULT QDPellumSession::FreeTimeSearch(const QDDatetimes& ranges, unsigned long duration, QDDatetimes* result,
                                         QDText& names) const
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (duration == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    // The platform takes the duration in 16 bits: a longer one is refused, not cut to a short one.
    if (duration > 0xFFFF)
        return QDReport(QDERR_OUT_OF_RANGE);
    if (names.GetCount() == 0 || !result)
        return QDReport(QDERR_NULL_POINTER);
    QDOwnedBlock block;
    void* list = nullptr;
    WORD size = 0;
    if (STATUS status = PcListAlloc(0, 0, FALSE, block.Out(), &list, &size))
        return QDReport(QDPlatformStatus(status));
    // The list comes locked; the inserts below work on the unlocked block.
    QDLockedBlock::Adopt(block.Get(), list).Unlock();
    for (DWORD i = 0; i < names.GetCount(); ++i) {
        QDString name = names[i];
        if (name.GetBufLength() > 0xFFFF)
            return QDReport(QDERR_INVALID_PARAMETER);
        STATUS status = PcListInsertEntry(block.Get(), FALSE, &size, 1, name.GetBuf(), (WORD)name.GetBufLength());
        if (status)
            return QDReport(QDPlatformStatus(status));
    }
    QDLockedBlock locked(block.Get());
    /* The ranges of the list follow its single date-times; each is searched on its own. */
    const DWORD singles = ranges.GetDatetimeCount();
    const DWORD count = ranges.GetDatetimeRangeCount();
    for (DWORD i = 0; i < count; ++i) {
        QDDatetimeRange range = ranges[singles + i].GetDatetimeRange();
        QDOwnedBlock found;
        STATUS status = PcFreeTimeSearch(nullptr, nullptr, 0, 0, &range.GetTIMEDATEPAIR(), (WORD)duration,
                                         locked.Get(), found.Out());
        if (status)
            return QDReport(QDPlatformStatus(status));
        DWORD length = 0;
        QDLockedBlock at(found.Get(), &length);
        if (!at || length < 4)
            return QDReport(QDERR_CORRUPT);
        const BYTE* bytes = at.As<const BYTE>();
        WORD free = 0;
        std::memcpy(&free, bytes + 2, sizeof free);
        // A count the block cannot hold is not read past its end.
        if (4 + (DWORD)free * sizeof(TIMEDATE_PAIR) > length)
            return QDReport(QDERR_CORRUPT);
        for (WORD r = 0; r < free; ++r) {
            TIMEDATE_PAIR pair;
            std::memcpy(&pair, bytes + 4 + r * sizeof(TIMEDATE_PAIR), sizeof pair);
            if (QDRESULT appended = result->Append(QDDatetimeRange(pair)))
                return QDReport(appended);
        }
    }
    return 0;
}

QDRESULT QDPellumSession::FreeTimeSearch(const QDDatetimeRange& range, unsigned long duration, QDDatetimes* result,
                                         QDText& names) const
{
    QDDatetimes ranges;
    ranges << range;
    return FreeTimeSearch(ranges, duration, result, names);
}

QDRESULT QDPellumSession::FreeTimeSearch(const QDDatetimes& ranges, unsigned long duration, QDDatetimes* result,
                                         const QDString& name) const
{
    if (name.IsNull() || name.GetLength() == 0)
        return QDReport(QDERR_NULL_STRING);
    QDText names;
    names << name;
    return FreeTimeSearch(ranges, duration, result, names);
}

QDRESULT QDPellumSession::FreeTimeSearch(const QDDatetimeRange& range, unsigned long duration, QDDatetimes* result,
                                         const QDString& name) const
{
    if (name.IsNull() || name.GetLength() == 0)
        return QDReport(QDERR_NULL_STRING);
    QDText names;
    names << name;
    return FreeTimeSearch(range, duration, result, names);
}

QDRESULT QDPellumSession::FreeTimeSearch(const QDDatetimes& ranges, unsigned long duration, QDDatetimes* result)
{
    return FreeTimeSearch(ranges, duration, result, GetUserNameText());
}

QDRESULT QDPellumSession::FreeTimeSearch(const QDDatetimeRange& range, unsigned long duration, QDDatetimes* result)
{
    return FreeTimeSearch(range, duration, result, GetUserNameText());
}
