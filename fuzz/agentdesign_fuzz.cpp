/*
 * agentdesign_fuzz.cpp: libFuzzer target for the records an agent reads when it loads: the
 * "$AssistInfo" schedule record, the "$AssistQuery" search criteria, and the "$AssistAction" and
 * "$AssistAction_Ex" program records with the kind "$AssistType" names. The input is a byte that
 * picks the kind (0 simple actions, 1 formula, 2 script, 3 Java), then the four values behind
 * 16-bit lengths in that order (values behind the type word); the criteria read are written again.
 */
#include "fuzzsupport.h"
#include "qdagent.h"

namespace {

void Append(NOTEHANDLE note, const char* name, WORD type, const std::string& value)
{
    if (!value.empty())
        (void)PcItemAppend(note, 0, name, (WORD)std::strlen(name), type, value.data(), (DWORD)value.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0xF000)
        return 0;
    qdfuzz::Started();
    static const double kinds[] = {-1.0, 65412.0, 65413.0, 65427.0};
    const double kind = kinds[data[0] & 3];
    size_t at = 1;
    const std::string info = qdfuzz::Part(data, size, &at);
    const std::string query = qdfuzz::Part(data, size, &at);
    const std::string action = qdfuzz::Part(data, size, &at);
    const std::string extra = qdfuzz::Part(data, size, &at);

    NOTEHANDLE note = NULLHANDLE;
    if (PcNoteCreate(qdfuzz::Started().Db(), &note))
        std::abort();
    WORD cls = NOTE_CLASS_FILTER;
    qdfuzz::Must(PcNoteInfoSet(note, NOTE_CLASS, &cls));
    qdfuzz::Must(PcItemSetText(note, "$TITLE", "Fuzzed | fz", 11));
    qdfuzz::Must(PcItemSetText(note, "$AssistFlags", "E", 1));
    qdfuzz::Must(PcItemSetText(note, "$Flags", "f3", 2));
    qdfuzz::Must(PcItemAppend(note, 0, "$AssistType", 11, TYPE_NUMBER, &kind, sizeof kind));
    Append(note, "$AssistInfo", TYPE_ASSISTANT_INFO, info);
    Append(note, "$AssistQuery", TYPE_QUERY, query);
    Append(note, "$AssistAction", TYPE_ACTION, action);
    Append(note, "$AssistAction_Ex", TYPE_OBJECT_CODE, extra);

    QDRESULT status = 0;
    QDAgentBody* agent = new QDAgentBody(nullptr, note, &status);
    agent->AddReference();
    qdfuzz::Try([&] {
        agent->GetAgentSchedule();
        agent->GetAgentDocumentsOption();
        agent->GetStartHour();
        agent->GetEndHour();
    });
    QDSearches searches;
    if (agent->GetSearches(&searches, 1) == 0 && !searches.IsNull()) {
        // The criteria that were read are written again: every kind the writer can build without
        // a database goes back into the note.
        QDSearches writable(nullptr);
        for (DWORD i = 0; i < searches.GetCount(); ++i) {
            QDSEARCHTYPE type = searches[i].GetSearchType();
            if (type != QDSEARCHTYPE_BY_FIELDS_IN_FORM && type != QDSEARCHTYPE_IN_FOLDER &&
                type != QDSEARCHTYPE_BY_FORM_USED)
                (void)writable.Append(searches[i]);
        }
        (void)agent->SetSearches(writable, 1);
        (void)agent->GetSearches(&searches, 1);
    }
    QDFormula formula;
    QDAGENTFORMULATYPE formulaType = QDAGENTFORMULATYPE_NONE;
    QDOrvaneScript script;
    QDSimpleActions actions;
    (void)agent->GetFormula(&formula, &formulaType, 1);
    (void)agent->GetOrvaneScript(&script, 1);
    (void)agent->GetSimpleActions(&actions, 1);
    (void)agent->SetComment(QDString("again"), 0);
    (void)agent->SyncAgent();
    agent->Close();
    QDBody::ReleaseReference(agent);
    return 0;
}
