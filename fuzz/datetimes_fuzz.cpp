/*
 * datetimes_fuzz.cpp: libFuzzer target for stored TIME and TIME_RANGE values, read and edited as
 * QDDatetimes, stand-alone or as an item of a note. The first input byte picks the type (bit 0) and
 * where the value lies (bit 1).
 */
#include "fuzzsupport.h"
#include "qddts.h"

namespace {

void Exercise(QDDatetimes& times)
{
    DWORD count = times.GetCount();
    (void)times.GetDatetimeCount();
    (void)times.GetDatetimeRangeCount();
    QDString text;
    (void)times.GetText(&text, QDString("; "));
    for (DWORD i = 0; i < count && i < 64; ++i)
        qdfuzz::Try([&] {
            QDDatetime single = times[i];
            QDDatetimeRange range = times[i].GetDatetimeRange();
        });
    qdfuzz::Try([&] { QDDatetime beyond = times[count]; });
    TIMEDATE stamp{360000u, 2459000u};
    TIMEDATE_PAIR pair{stamp, {stamp.time + 100, stamp.date}};
    QDDatetimes copy;
    (void)copy.SetValue(times);
    (void)copy.Insert(0, times);
    (void)copy.Append(times);
    (void)times.Insert(count, QDDatetime(stamp));
    (void)times.Insert(0, QDDatetimeRange(pair));
    (void)times.Append(QDDatetimeRange(pair));
    qdfuzz::Try([&] { times[0] = QDDatetimeRange(pair); });
    qdfuzz::Try([&] { times[1] = QDDatetime(stamp); });
    (void)times.Delete(0, 2);
    (void)times.GetText(&text, QDString(", "));
    (void)times.DeleteAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0xF000)
        return 0;
    qdfuzz::Started();
    const WORD type = (data[0] & 1) ? TYPE_TIME_RANGE : TYPE_TIME;
    const bool inNote = data[0] & 2;
    ++data, --size;
    if (inNote) {
        qdfuzz::FuzzNote note("When", type, data, size);
        if (!note.Item().GetItemBody())
            return 0;
        qdfuzz::Try([&] {
            QDDatetimes times(note.Item());
            Exercise(times);
        });
    } else {
        qdfuzz::Try([&] {
            QDDatetimes times;
            times.Assign(nullptr, new QDDatetimesBody(data, type, (WORD)size));
            Exercise(times);
        });
    }
    return 0;
}
