/*
 * simact_fuzz.cpp: libFuzzer target for simple-action streams, as agents, buttons and actions keep
 * them: the head record and one record per action. A stream that reads is looked at through the
 * typed handle of each action's kind, changed, and written; what is written must be as long as the
 * list said, and must read again into a list that writes the same bytes.
 */
#include <vector>

#include "fuzzsupport.h"
#include "qdsimact.h"

namespace {

/* The list's stream, or an abort when its size and what it writes disagree. */
std::string Written(const QDSimpleActions& list)
{
    DWORD size = list.GetSize();
    std::vector<WORD> buffer(size / 2 + 1);
    void* next = nullptr;
    if (list.Update(buffer.data(), &next) != 0)
        return std::string();
    if (static_cast<char*>(next) - reinterpret_cast<char*>(buffer.data()) != (long)size)
        std::abort();
    return std::string(reinterpret_cast<const char*>(buffer.data()), size);
}

/* Reads what the action's typed handle shows and changes one of its parts. */
void Touch(const QDSimpleAction& action)
{
    switch (action.GetSimpleActionType()) {
    case QDSIMPLEACTIONTYPE_MODIFY_FIELD: {
        QDSimpleModifyFieldAction typed(action);
        typed.GetFieldName();
        typed.GetValueString();
        typed.GetReplaceField();
        (void)typed.SetValueString(QDString("changed"));
        break;
    }
    case QDSIMPLEACTIONTYPE_FIELDS_IN_FORM: {
        QDSimpleFieldsInFormAction typed(action);
        typed.GetFormName();
        for (DWORD i = 0; i < typed.GetFieldCount(); ++i) {
            QDSimpleFieldValue value = typed[i];
            value.GetFieldName();
            QDItem item;
            (void)value.GetValueItem(&item);
        }
        (void)typed.SetFormName(QDString("Form"));
        break;
    }
    case QDSIMPLEACTIONTYPE_FOLDER_8C:
    case QDSIMPLEACTIONTYPE_FOLDER_8D:
    case QDSIMPLEACTIONTYPE_FOLDER_8E: {
        QDSimpleFolderAction typed(action);
        typed.GetFolderName();
        (void)typed.SetPrivateFolder(1);
        break;
    }
    case QDSIMPLEACTIONTYPE_DATABASE: {
        QDSimpleDatabaseAction typed(action);
        typed.GetServerName();
        typed.GetDatabasePathname();
        (void)typed.SetServerName(QDString("Server"));
        break;
    }
    case QDSIMPLEACTIONTYPE_SEND_REPLY: {
        QDSimpleSendReplyAction typed(action);
        if (typed.HasMessageBody())
            typed.GetMessageBody();
        (void)typed.SetReplyOnce(1);
        break;
    }
    case QDSIMPLEACTIONTYPE_RUN_AGENT: {
        QDSimpleRunAgentAction typed(action);
        typed.GetAgentName();
        (void)typed.SetAgentName(QDString("Agent"));
        break;
    }
    case QDSIMPLEACTIONTYPE_RUN_FORMULA: {
        QDSimpleRunFormulaAction typed(action);
        QDFormula formula;
        (void)typed.GetFormula(&formula);
        (void)typed.SetSelectDocuments(1);
        break;
    }
    case QDSIMPLEACTIONTYPE_SEND_MAIL: {
        QDSimpleSendMailAction typed(action);
        QDFormula formula;
        qdfuzz::Try([&] { typed.GetToString(); });
        (void)typed.GetCCFormula(&formula);
        qdfuzz::Try([&] { typed.GetMessageBody(); });
        (void)typed.SetSubjectString(QDString("Subject"));
        break;
    }
    case QDSIMPLEACTIONTYPE_SEND_NEWSLETTER: {
        QDSimpleSendNewsletterAction typed(action);
        typed.GetViewName();
        qdfuzz::Try([&] { typed.GetGatherCount(); });
        (void)typed.SetGatherCount(3);
        break;
    }
    default:
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xF000)
        return 0;
    qdfuzz::Started();
    QDSimpleActions list;
    if (list.ParseSimpleActions(reinterpret_cast<const char*>(data), (DWORD)size) != 0 || list.IsNull())
        return 0;
    list.GetFirstActionSignature();
    qdfuzz::Try([&] {
        const std::string stored = Written(list);
        // A stream the library wrote reads back into a list that writes it again unchanged.
        QDSimpleActions again;
        if (!stored.empty()) {
            if (again.ParseSimpleActions(stored.data(), (DWORD)stored.size()) != 0 || Written(again) != stored)
                std::abort();
        }
    });
    QDSimpleActions copy(list);
    for (DWORD i = 0; i < copy.GetCount(); ++i)
        qdfuzz::Try([&] { Touch(copy[i]); });
    qdfuzz::Try([&] { Written(copy); });
    (void)copy.Delete(0, 1);
    (void)copy.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88));
    qdfuzz::Try([&] { Written(copy); });
    return 0;
}
