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

namespace {

/* The names block of the search; freed however the search ends. */
class NamesBlock {
public:
    ~NamesBlock()
    {
        if (handle) {
            if (locked)
                PcMemUnlock(handle);
            PcMemFree(handle);
        }
    }
    MEMHANDLE handle = NULLHANDLE;
    bool locked = false;
};

}  // namespace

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
    NamesBlock block;
    void* list = nullptr;
    WORD size = 0;
    if (STATUS status = PcListAlloc(0, 0, FALSE, &block.handle, &list, &size))
        return QDReport(QDPlatformStatus(status));
    PcMemUnlock(block.handle);
    for (DWORD i = 0; i < names.GetCount(); ++i) {
        QDString name = names[i];
        if (name.GetBufLength() > 0xFFFF)
            return QDReport(QDERR_INVALID_PARAMETER);
        STATUS status = PcListInsertEntry(block.handle, FALSE, &size, 1, name.GetBuf(), (WORD)name.GetBufLength());
        if (status)
            return QDReport(QDPlatformStatus(status));
    }
    list = PcMemLock(block.handle);
    block.locked = true;
    /* The ranges of the list follow its single date-times; each is searched on its own. */
    const DWORD singles = ranges.GetDatetimeCount();
    const DWORD count = ranges.GetDatetimeRangeCount();
    for (DWORD i = 0; i < count; ++i) {
        QDDatetimeRange range = ranges[singles + i].GetDatetimeRange();
        MEMHANDLE found = NULLHANDLE;
        STATUS status = PcFreeTimeSearch(nullptr, nullptr, 0, 0, &range.GetTIMEDATEPAIR(), (WORD)duration,
                                         list, &found);
        if (status)
            return QDReport(QDPlatformStatus(status));
        const BYTE* at = static_cast<const BYTE*>(PcMemLock(found));
        WORD free = 0;
        std::memcpy(&free, at + 2, sizeof free);
        QDRESULT appended = 0;
        for (WORD r = 0; r < free && !appended; ++r) {
            TIMEDATE_PAIR pair;
            std::memcpy(&pair, at + 4 + r * sizeof(TIMEDATE_PAIR), sizeof pair);
            appended = result->Append(QDDatetimeRange(pair));
        }
        PcMemUnlock(found);
        PcMemFree(found);
        if (appended)
            return QDReport(appended);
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
