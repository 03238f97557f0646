/*
 * richtext_fuzz.cpp: libFuzzer target for rich-text values (the bytes behind the type word), one
 * item or split at the first byte's offset into two pieces of one field, read through the note's
 * rich-text body: text, links, icon and object removal, and writing back.
 */
#include <vector>

#include "fuzzsupport.h"
#include "qdrtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0xF000)
        return 0;
    qdfuzz::Started();
    size_t split = std::min<size_t>(data[0] * 2u, size - 1);
    ++data, --size;
    NOTEHANDLE handle = NULLHANDLE;
    if (PcNoteCreate(qdfuzz::Started().Db(), &handle))
        std::abort();
    (void)PcItemAppend(handle, 0, "Body", 4, TYPE_COMPOSITE, data, (DWORD)split);
    (void)PcItemAppend(handle, 0, "Body", 4, TYPE_COMPOSITE, data + split, (DWORD)(size - split));
    QDRESULT status = 0;
    QDNoteBody* note = new QDNoteBody(handle, nullptr, &status);
    note->AddReference();
    if (status == 0) {
        QDRichText text;
        if (note->GetItem(QDString("Body"), &text) == 0 && text.GetRichTextBody()) {
            QDRichTextBody* body = text.GetRichTextBody();
            QDString plain;
            (void)body->GetText(&plain);
            body->HasLinks();
            (void)body->DeleteAttachment(QDString("a"), 0);
            (void)body->DeleteOLEObject(QDString("b"), 0);
            (void)body->DeleteAllLinks();
            (void)body->Append(QDString("x"), 0);
            (void)body->Save(nullptr);
            (void)body->GetText(&plain);
        }
    }
    note->Close();
    QDBody::ReleaseReference(note);
    return 0;
}
