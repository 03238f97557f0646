/*
 * numbers_fuzz.cpp: libFuzzer target for stored NUMBER and NUMBER_RANGE values, read and edited as
 * QDNumbers, stand-alone or as an item of a note. The first input byte picks the type (bit 0) and
 * where the value lies (bit 1).
 */
#include "fuzzsupport.h"
#include "qdnum.h"

namespace {

void Exercise(QDNumbers& numbers)
{
    DWORD count = numbers.GetCount();
    QDString text;
    (void)numbers.GetText(&text, QDString("; "));
    for (DWORD i = 0; i < count && i < 64; ++i)
        qdfuzz::Try([&] { volatile double n = numbers[i]; (void)n; });
    qdfuzz::Try([&] { volatile double n = numbers[count]; (void)n; });
    QDNumbers copy;
    (void)copy.SetValue(numbers);
    (void)copy.Insert(0, numbers);
    (void)numbers.Insert(count, 1.5);
    (void)numbers.Insert(0, -2.0);
    qdfuzz::Try([&] { numbers[1] = 3.25; });
    (void)numbers.Delete(0, 2);
    (void)numbers.GetText(&text, QDString(", "));
    (void)numbers.DeleteAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0xF000)
        return 0;
    qdfuzz::Started();
    const WORD type = (data[0] & 1) ? TYPE_NUMBER_RANGE : TYPE_NUMBER;
    const bool inNote = data[0] & 2;
    ++data, --size;
    if (inNote) {
        qdfuzz::FuzzNote note("Price", type, data, size);
        if (!note.Item().GetItemBody())
            return 0;
        qdfuzz::Try([&] {
            QDNumbers numbers(note.Item());
            Exercise(numbers);
        });
    } else {
        qdfuzz::Try([&] {
            QDNumbers numbers;
            numbers.Assign(nullptr, new QDNumbersBody(data, type, (WORD)size));
            Exercise(numbers);
        });
    }
    return 0;
}
