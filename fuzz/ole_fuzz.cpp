/*
 * ole_fuzz.cpp: libFuzzer target for "$OLEOBJINFO" values (the bytes behind the type word: the
 * stored CDOLEOBJ_INFO record and its four strings). Each input becomes the item of a fresh note;
 * the note's item cache decides whether it is an OLE object, and an object it accepts is read,
 * edited and saved back.
 */
#include "fuzzsupport.h"
#include "qdoleobj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xF000)
        return 0;
    qdfuzz::FuzzNote note(QDOLEOBJECT_ITEM_NAME, TYPE_COMPOSITE, data, size);
    if (!note.Body())
        return 0;
    QDOLEObjectBody* body = nullptr;
    for (QDPellumClass* p = note.Body()->GetItemCache().GetFirst(); p; p = note.Body()->GetItemCache().GetNext(p))
        if (p->GetClassID() == QDCLASSID_QDOLEOBJECTBODY)
            body = static_cast<QDOLEObjectBody*>(p);
    if (!body)
        return 0;
    volatile size_t seen = body->GetAttachmentName().GetBufLength() + body->GetOLEUserType().GetBufLength() +
                           body->GetFieldName().GetBufLength() + body->GetFullTextIndexObjectName().GetBufLength();
    (void)seen;
    QDOLEGUID id{};
    (void)body->GetOLEClassID(&id);
    qdfuzz::Try([&] { return body->SetOneFlag(1, OLEREC_FLAG_SCRIPTED); });
    qdfuzz::Try([&] { return body->SetFieldName(QDString("Body")); });
    qdfuzz::Try([&] { return body->SetOLEUserType(QDString("Sheet")); });
    qdfuzz::Try([&] { return body->Save(); });
    return 0;
}
