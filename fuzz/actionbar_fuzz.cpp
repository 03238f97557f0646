/*
 * actionbar_fuzz.cpp: libFuzzer target for "$ACTIONS" values (the bytes behind the type word: the
 * bar record and the action records). Each input becomes the item of a fresh design note that also
 * holds script code for the first two positions; the bar is loaded from the note, every action is
 * read as what it runs, the bar is changed through its handle and through the note's own item, and
 * saved back into the note.
 */
#include "fuzzsupport.h"
#include "qdaction.h"

namespace {

/* Reads each part of the action that its kind has. */
void Look(const QDAction& action)
{
    action.GetTitle();
    action.GetSize();
    QDFormula formula;
    (void)action.GetHideIfFormula(&formula);
    switch (action.GetActionType()) {
    case QDACTIONTYPE_FORMULA:
        (void)action.GetFormula(&formula);
        break;
    case QDACTIONTYPE_SCRIPT: {
        QDOrvaneScript script;
        (void)action.GetOrvaneScript(&script);
        break;
    }
    case QDACTIONTYPE_SIMPLE_ACTIONS: {
        QDSimpleActions list;
        if (action.GetSimpleActions(&list) == 0 && !list.IsNull())
            for (DWORD i = 0; i < list.GetCount(); ++i)
                list[i].GetSize();
        break;
    }
    case QDACTIONTYPE_COMMAND:
        qdfuzz::Try([&] { action.GetCommand(); });
        break;
    default:
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xF000)
        return 0;
    NOTEHANDLE note = NULLHANDLE;
    if (PcNoteCreate(qdfuzz::Started().Db(), &note))
        std::abort();
    WORD cls = NOTE_CLASS_FORM;
    qdfuzz::Must(PcNoteInfoSet(note, NOTE_CLASS, &cls));
    const char code[] = "\x01\x02\x03";
    qdfuzz::Must(PcItemAppend(note, 8, "$SCRIPTOBJ_0", 12, 20, code, 3));
    qdfuzz::Must(PcItemAppend(note, 8, "$SCRIPTOBJ_1", 12, 20, code, 0));
    qdfuzz::Must(PcItemAppend(note, 8, "$QSOBJECT_1", 11, 20, code, 2));
    if (PcItemAppend(note, 1, "$ACTIONS", 8, TYPE_COMPOSITE, data, (DWORD)size)) {
        PcNoteClose(note);
        return 0;
    }
    QDRESULT status = 0;
    QDNoteBody* body = new QDNoteBody(note, nullptr, &status);
    body->AddReference();
    if (status == 0) {
        QDActions bar;
        if (bar.Load(body) == 0) {
            qdfuzz::Try([&] {
                for (DWORD i = 0; i < bar.GetCount(); ++i)
                    Look(bar[i]);
                bar.GetActionBarLineStyle();
                bar.GetActionBarUseSystemColor();
            });
            qdfuzz::Try([&] { return bar.Append(QDAction(QDString("Added"), QDFormula(QDString("1")))); });
            qdfuzz::Try([&] { return bar.SetActionBarLineStyle(QDACTIONBARLINESTYLE_2); });
            qdfuzz::Try([&] { return bar.Delete(0, 1); });
            qdfuzz::Try([&] { return bar.Save(body); });
        }
        // The note's own item, changed in place: its value is replaced whole.
        QDItem item;
        if (body->GetItem(QDString("$ACTIONS"), &item) == 0 && item.GetItemBody() &&
            item.GetItemBody()->GetClassID() == QDCLASSID_QDACTIONSBODY) {
            auto* own = static_cast<QDActionsBody*>(item.GetItemBody());
            qdfuzz::Try([&] { own->GetCount(); });
            qdfuzz::Try([&] { return own->Append(QDAction(QDString("Own"), QDFormula(QDString("2")))); });
            qdfuzz::Try([&] { own->GetSize(); });
        }
    }
    body->Close();
    QDBody::ReleaseReference(body);
    return 0;
}
