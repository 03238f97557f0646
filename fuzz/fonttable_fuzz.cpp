/*
 * fonttable_fuzz.cpp: libFuzzer target for "$Fonts" values (the bytes behind the type word), read
 * through the note's font-table body: faces looked up, added and written back.
 */
#include "fuzzsupport.h"
#include "qdrtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xF000)
        return 0;
    qdfuzz::Started();
    qdfuzz::FuzzNote note("$Fonts", TYPE_COMPOSITE, data, size);
    if (!note.Item().GetItemBody() || note.Item().GetItemBody()->GetClassID() != QDCLASSID_QDFONTTABLEBODY)
        return 0;
    auto* table = static_cast<QDFontTableBody*>(note.Item().GetItemBody());
    DWORD count = 0;
    if (qdfuzz::Try([&] { count = table->GetCount(); }))
        return 0;
    CDFACE face{};
    for (DWORD i = 0; i <= count && i < 300; ++i) {
        if (table->GetCDFaceByPosition(i, &face) == 0) {
            (void)table->GetCDFaceByFaceID(face.Face < 5 ? 5 : face.Face, &face);
            face.Name[sizeof face.Name - 1] = 0;
            (void)table->GetCDFaceByName(face.Name, &face);
        }
    }
    char id = 0;
    (void)table->AddFace(0x22, "Fuzzed Face", &id);
    (void)table->AddFace(0x22, "Fuzzed Face", &id);
    if (count)
        (void)table->DeleteByPosition(0, 1);
    (void)table->Save(nullptr);
    (void)table->Refresh();
    qdfuzz::Try([&] { count = table->GetCount(); });
    return 0;
}
