/*
 * activeobject_fuzz.cpp: libFuzzer target for the active objects of rich text. The first byte says
 * whether the session's handler accepts damage (bit 0), whether an alternate-text record and a
 * text run follow the begin record (bits 1 and 2) and which edits are made (bits 3 to 7); the next
 * 52 bytes are the object's header, whose string lengths and counts are then cut to what the
 * input holds, and the rest is the begin record's data behind it (strings, parameters, links).
 * Every object that parses is read (header values, each parameter, each link), copied, and edited
 * from its own parameters; a field that parsed without damage is written back after the edits and
 * must parse again without damage, with the parameter list it was given.
 */
#include <algorithm>

#include "rtfuzz.h"

namespace {

std::string Le16(unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Even(std::string record) { return record.size() & 1 ? record + '\0' : record; }

void ReadParameters(const QDActiveObjectParameters& list)
{
    for (DWORD i = 0; i < list.GetCount(); ++i) {
        const QDActiveObjectParameter& p = list[i];
        volatile DWORD seen = p.GetParameterName().GetBufLength() + p.GetSize();
        (void)seen;
        qdfuzz::Try([&] { p.GetValueString(); });
        QDFormula formula;
        qdfuzz::Try([&] { return p.GetValueFormula(&formula); });
    }
}

/* The last object's parameter list, as the edits left it; -1 when none was edited. */
long& EditedCount()
{
    static long count = -1;
    return count;
}

void Edit(QDActiveObject& object, unsigned edits)
{
    QDActiveObjectParameters list;
    if (qdfuzz::Try([&] { return object.GetActiveObjectParameters(&list); }) != 0)
        return;
    ReadParameters(list);
    const QDActiveObjectInternalLinks& links = object.GetActiveObjectBody()->GetInternalLinks();
    for (DWORD i = 0; i < links.GetCount(); ++i)
        qdfuzz::Try([&] { links.FindName(links[i].GetLinkString()); });
    qdfuzz::Try([&] { object.GetWidthUnits(); });
    qdfuzz::Try([&] { object.GetActiveObjectType(); });
    qdfuzz::Try([&] { object.GetAlternateText(); });
    // A copy made by the factory reads the same record again.
    QDRTObject copy;
    if (qdfuzz::Try([&] { return copy.CopyRTObject(object, QDRTCOPYOPTIONS_DEEP); }) == 0 && !copy.IsNull())
        copy.GetRTObjectBody()->Close();
    if (edits & 1)
        qdfuzz::Try([&] { return object.SetWidth(640); });
    if (edits & 2)
        qdfuzz::Try([&] { return object.SetWidthUnits(QDACTIVEOBJECTUNITTYPE_SECONDARY); });
    if (edits & 4)
        qdfuzz::Try([&] { return object.SetURL(QDString("u")); });
    if (edits & 8)
        qdfuzz::Try([&] { return object.SetAlternateText(QDString("alt")); });
    if (edits & 16) {
        qdfuzz::Try([&] {
            if (list.GetCount())
                (void)list.Delete(0, 1);
            (void)list.CreateStringParameter(QDString("k"), QDString("v"));
            (void)list.CreateFormulaParameter(QDString("f"), QDFormula(QDString("1")));
            if (object.SetActiveObjectParameters(list) == 0)
                EditedCount() = (long)list.GetCount();
        });
    }
}

void EditObjects(QDRTContainerBody* top, unsigned edits)
{
    QDRTObject found;
    for (QDRESULT status = top->FindFirst(QDRTTYPE_ACTIVE_OBJECT, found); status == 0;
         status = top->FindNext(found, QDRTTYPE_ACTIVE_OBJECT, found)) {
        QDActiveObject object(found);
        Edit(object, edits);
    }
}

void CountParameters(QDRTContainerBody* top, long* count)
{
    QDRTObject found;
    for (QDRESULT status = top->FindFirst(QDRTTYPE_ACTIVE_OBJECT, found); status == 0;
         status = top->FindNext(found, QDRTTYPE_ACTIVE_OBJECT, found)) {
        QDActiveObjectParameters list;
        if (QDActiveObject(found).GetActiveObjectParameters(&list) == 0) {
            ReadParameters(list);
            *count = (long)list.GetCount();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 + 52 || size > 0x8000)
        return 0;
    const uint8_t options = data[0];
    const bool accept = options & 1;
    std::string header(reinterpret_cast<const char*>(data + 1), 52);
    std::string rest(reinterpret_cast<const char*>(data + 53), std::min<size_t>(size - 53, 0xFF00));
    // The string lengths and counts are brought within what the input holds, so that the readers
    // of the parameters and links are reached; the fuzzer still chooses every byte they read.
    const size_t room = rest.size();
    size_t used = 0;
    for (int field = 24; field <= 30; field += 2) {
        unsigned n = (unsigned char)header[field] % 16;
        if (used + n > room)
            n = 0;
        used += n;
        header.replace(field, 2, Le16(n));
    }
    header.replace(32, 2, Le16((unsigned char)header[32] % 4));
    header.replace(34, 2, Le16((unsigned char)header[34] % 4));
    const std::string body = header + rest;
    std::string value = Even(Le16(0xFFAD) + Le16(12 + (unsigned)body.size()) + Le16(15) + Le32(9) +
                             Le16((unsigned)body.size()) + body);
    if (options & 2)
        value += Even(Le16(0xFFCA) + Le16(15) + Le16(3) + Le16(0) + Le32(0) + "alt");
    if (options & 4)
        value += Le16(0xFF85) + Le16(10) + Le32(0x0A000001) + "in";
    value += std::string{char(0xAE), 2};
    const unsigned edits = options >> 3;
    EditedCount() = -1;
    std::string written;
    auto edit = [&](QDRTContainerBody* top) { EditObjects(top, edits); };
    if (qdfuzz::ParseEdited(value, accept, edit, &written) && !written.empty()) {
        long count = -1;
        auto check = [&](QDRTContainerBody* top) { CountParameters(top, &count); };
        if (!qdfuzz::ParseEdited(written.substr(2), false, check, nullptr))
            std::abort();
        // The list an object took is the list it is read back with.
        if (EditedCount() >= 0 && count != EditedCount())
            std::abort();
    }
    return 0;
}
