/*
 * formdesign_fuzz.cpp: libFuzzer target for the design items a form reads when it opens: the
 * "$Info" and "$AUTOLAUNCH" records with the names behind them, and the "$Fields" list whose
 * placeholders the field list takes out. The input is a 16-bit length and the "$Info" value, a
 * 16-bit length and the "$AUTOLAUNCH" value, then the "$Fields" text list (values behind the type word).
 */
#include "fuzzsupport.h"
#include "qdform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xF000)
        return 0;
    qdfuzz::Started();
    size_t at = 0;
    const std::string info = qdfuzz::Part(data, size, &at);
    const std::string launch = qdfuzz::Part(data, size, &at);
    const std::string fields(reinterpret_cast<const char*>(data) + std::min(at, size), size - std::min(at, size));

    NOTEHANDLE note = NULLHANDLE;
    if (PcNoteCreate(qdfuzz::Started().Db(), &note))
        std::abort();
    WORD cls = NOTE_CLASS_FORM;
    qdfuzz::Must(PcNoteInfoSet(note, NOTE_CLASS, &cls));
    qdfuzz::Must(PcItemSetText(note, "$TITLE", "Fuzzed", 6));
    const char empty[] = "";
    qdfuzz::Must(PcItemAppend(note, 0, "$Body", 5, TYPE_COMPOSITE, empty, 0));
    if (!info.empty())
        (void)PcItemAppend(note, 0, "$Info", 5, TYPE_COMPOSITE, info.data(), (DWORD)info.size());
    if (!launch.empty())
        (void)PcItemAppend(note, 0, "$AUTOLAUNCH", 11, TYPE_COMPOSITE, launch.data(), (DWORD)launch.size());
    if (!fields.empty())
        (void)PcItemAppend(note, 0, "$Fields", 7, TYPE_TEXT_LIST, fields.data(), (DWORD)fields.size());

    QDRESULT status = 0;
    QDFormBody* form = new QDFormBody(nullptr, note, &status);
    form->AddReference();
    if (status == 0) {
        qdfuzz::Try([&] {
            form->GetFormFieldCount();
            form->GetBackgroundColor();
            form->GetInheritDocumentFieldName();
            form->GetCreateObjectInFieldName();
            form->GetInheritDocumentOption();
            form->GetContextPaneOption();
            form->GetVersioningOption();
            form->GetFormType();
            form->GetLaunchOLEObjectInPlace();
        });
        (void)form->ValidateAutoLaunch();
        (void)form->SetInheritDocumentFieldName(QDString("Parent"));
        (void)form->SetCreateObjectInFieldName(QDString("Object"));
        (void)form->SetAlias(QDString("f1|f2"));
        (void)form->SyncFormFields();
    }
    form->Close();
    QDBody::ReleaseReference(form);
    return 0;
}
