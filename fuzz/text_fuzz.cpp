/*
 * text_fuzz.cpp: libFuzzer target for stored TEXT and TEXT_LIST values. The bytes are checked and
 * read by the engine's list calls, then read and edited as a QDText, stand-alone or as an item of a
 * note. The first input byte picks the type (bit 0) and where the value lies (bit 1).
 */
#include "fuzzsupport.h"
#include "qdtext.h"

namespace {

void EngineReads(const uint8_t* data, size_t size)
{
    WORD listsize = 0;
    if (PcListValidate(data, FALSE, (DWORD)size, &listsize) != NOERROR)
        return;
    WORD count = PcListCount(data, FALSE);
    for (WORD i = 0; i < count; ++i) {
        const char* text = nullptr;
        WORD length = 0;
        if (PcListGetEntry(data, FALSE, i, &text, &length) == NOERROR && length) {
            volatile char sink = text[0];
            sink = text[length - 1];
            (void)sink;
        }
    }
    (void)PcListSize(data, FALSE);
}

void Exercise(QDText& text)
{
    DWORD count = text.GetCount();
    QDString joined;
    (void)text.GetText(&joined, QDString(", "));
    for (DWORD i = 0; i < count && i < 64; ++i)
        qdfuzz::Try([&] { QDString entry = text[i]; });
    qdfuzz::Try([&] { QDString beyond = text[count]; });
    DWORD found = 0;
    (void)text.FindEntry(QDString("a"), &found);
    QDText copy;
    (void)copy.SetValue(text);
    (void)copy.Insert(0, text);
    (void)text.Insert(count, QDString("tail"));
    (void)text.Insert(0, QDString("head"));
    qdfuzz::Try([&] { text[1] = QDString("second"); });
    (void)text.Delete(0, 2);
    (void)text.GetText(&joined, QDString("\n"));
    (void)text.DeleteAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0xF000)
        return 0;
    qdfuzz::Started();
    const WORD type = (data[0] & 1) ? TYPE_TEXT_LIST : TYPE_TEXT;
    const bool inNote = data[0] & 2;
    ++data, --size;
    if (type == TYPE_TEXT_LIST)
        EngineReads(data, size);
    if (inNote) {
        qdfuzz::FuzzNote note("Subject", type, data, size);
        if (!note.Item().GetItemBody())
            return 0;
        qdfuzz::Try([&] {
            QDText text(note.Item());
            Exercise(text);
        });
    } else {
        qdfuzz::Try([&] {
            QDText text;
            text.Assign(nullptr, new QDTextBody(data, type, (WORD)size));
            Exercise(text);
        });
    }
    return 0;
}
