/*
 * qdagactn.cpp: the program of an agent: its formula, script or simple actions read from and
 * written to "$AssistType", "$AssistAction" and "$AssistAction_Ex", the kind recorded by the first
 * record's signature. It runs nothing (qdagrun.cpp does); its rule: setting one program clears the
 * others, so an agent holds one program.
 */
#include "qdagent.h"

#include <string>

#include "pcactive.h"
#include "pcmem.h"
#include "pcnote.h"

namespace {

constexpr WORD kFormulaSignature = 0xFF84;
constexpr WORD kScriptSignature = SIG_ACTION_SCRIPT;
constexpr WORD kJavaSignature = SIG_ACTION_JAVAAGENT;

/* Where the first action record starts in an action item's value: behind the type word and the
 * action header. */
DWORD RecordsStart() { return ODSLength(ODS_WORD) + ODSLength(ODS_CDACTIONHEADER); }

/* The action header in stored form. */
std::string ActionHeader()
{
    CDACTIONHEADER header{SIG_CDACTIONHEADER, (BYTE)ODSLength(ODS_CDACTIONHEADER)};
    std::string stored(ODSLength(ODS_CDACTIONHEADER), '\0');
    void* at = stored.data();
    PcOdsWrite(&at, ODS_CDACTIONHEADER, &header, 1);
    return stored;
}

template <class Record>
std::string Stored(WORD type, const Record& record)
{
    std::string stored(ODSLength(type), '\0');
    void* at = stored.data();
    PcOdsWrite(&at, type, &record, 1);
    return stored;
}

bool ValidFirstRecord(WORD signature, QDACTIONTYPE type)
{
    switch (type) {
    case QDACTIONTYPE_FORMULA: return signature == kFormulaSignature;
    case QDACTIONTYPE_SCRIPT: return signature == kScriptSignature;
    case QDACTIONTYPE_JAVA: return signature == kJavaSignature;
    case QDACTIONTYPE_SIMPLE_ACTIONS:
        switch (signature) {
        case 0xFF82: case 0xFF83: case 0xFF86: case 0xFF87: case 0x0088: case 0xFF89: case 0x008A:
        case 0x008B: case 0xFF8C: case 0xFF8D: case 0xFF8E: case 0xFF8F: case 0xFF90: case 0x0091:
        // Running a formula, a script or Java code are simple actions too; a list that begins
        // with one is told from such an agent by its further records.
        case kFormulaSignature: case 0xFF92: case kScriptSignature: case kJavaSignature:
            return true;
        default: return false;
        }
    default: return false;
    }
}

/* A copy of a list of simple actions; an empty list with a body when the source has none. */
QDSimpleActions CopyActions(const QDSimpleActions& source)
{
    QDSimpleActions copy;
    if (source.IsNull())
        copy.CreateBody(nullptr);
    else
        copy = source;
    return copy;
}

}  // namespace

QDRESULT QDAgentBody::ClearAgentAction()
{
    Action.ActionType = QDACTIONTYPE_NONE;
    if (!Action.SimpleActions.IsNull() && Action.SimpleActions.GetCount() > 0)
        if (QDRESULT status = Action.SimpleActions.Delete(0, Action.SimpleActions.GetCount()); QDIsError(status))
            return QDReport(status);
    Action.Script = QDOrvaneScript();
    Action.Formula = QDFormula();
    Action.FormulaType = QDAGENTFORMULATYPE_NONE;
    if (QDAgentJavaBody* own = Action.JavaCode.GetAgentJavaBody())
        own->ForgetAgent();
    Action.JavaCode = QDAgentJava();
    return 0;
}

QDACTIONTYPE QDAgentBody::GetActionType(int fromNote)
{
    if (!fromNote)
        return Action.ActionType;
    double stored = 0;
    QDItem item;
    WORD word = 0;
    if (HasItem(QDString("$AssistType")) && GetItem(QDString("$AssistType"), &item) == 0 &&
        item.GetValueSize() >= 2 + sizeof stored && item.Read(2, sizeof stored, &stored) == 0)
        word = (WORD)(long long)stored;
    QDACTIONTYPE single;
    switch (word) {
    case kScriptSignature: single = QDACTIONTYPE_SCRIPT; break;
    case kJavaSignature: single = QDACTIONTYPE_JAVA; break;
    case kFormulaSignature: single = QDACTIONTYPE_FORMULA; break;
    default: return QDACTIONTYPE_SIMPLE_ACTIONS;
    }
    // A list of simple actions whose first action runs a formula (or a script, or Java code)
    // carries that kind's signature too: it is told from such an agent by holding more than the
    // one record.
    QDItem action;
    if (!HasItem(QDString("$AssistAction")) || GetItem(QDString("$AssistAction"), &action) != 0)
        return single;
    DWORD start = RecordsStart();
    DWORD size = action.GetValueSize();
    WORD length = 0;
    if (size < start + 4 || action.ReadODS(start + 2, ODS_WORD, &length) != 0)
        return single;
    DWORD next = start + length;
    if (next & 1)
        ++next;
    return next < size ? QDACTIONTYPE_SIMPLE_ACTIONS : single;
}

QDRESULT QDAgentBody::SetActionType(QDACTIONTYPE type, void* actions)
{
    double value = 0;
    switch (type) {
    case QDACTIONTYPE_SIMPLE_ACTIONS: {
        auto* list = static_cast<QDSimpleActions*>(actions);
        value = (list && !list->IsNull()) ? (double)(WORD)list->GetFirstActionSignature() : -1.0;
        if (list && !list->IsNull() && list->GetCount() == 0)
            value = -1.0;
        break;
    }
    case QDACTIONTYPE_FORMULA: value = kFormulaSignature; break;
    case QDACTIONTYPE_SCRIPT: value = kScriptSignature; break;
    case QDACTIONTYPE_JAVA: value = kJavaSignature; break;
    default: return QDReport(QDERR_INVALID_PARAMETER);
    }
    return CreateItem(QDString("$AssistType"), TYPE_NUMBER, &value, sizeof value, ITEM_SIGN | ITEM_SUMMARY,
                      QDITEMOPTION_REPLACE, nullptr);
}

BOOL QDAgentBody::IsValidActionItem(QDItem& item, QDACTIONTYPE type)
{
    DWORD start = RecordsStart();
    DWORD size = item.GetValueSize();
    if (size < start)
        return FALSE;
    if (size == start)
        return TRUE;
    WORD signature = 0;
    if (size < start + 2 || item.ReadODS(start, ODS_WORD, &signature) != 0)
        return FALSE;
    return ValidFirstRecord(signature, type) ? TRUE : FALSE;
}

/* The program the load step reads, by the kind "$AssistType" records. */
QDRESULT QDAgentBody::ReadAction()
{
    if (QDRESULT status = ClearAgentAction())
        return status;
    Action.ActionType = GetActionType(1);
    switch (Action.ActionType) {
    case QDACTIONTYPE_FORMULA: return GetFormula(&Action.Formula, &Action.FormulaType, 1);
    case QDACTIONTYPE_SCRIPT: return GetOrvaneScript(&Action.Script, 1);
    case QDACTIONTYPE_SIMPLE_ACTIONS: return GetSimpleActions(&Action.SimpleActions, 1);
    case QDACTIONTYPE_JAVA: {
        // The agent's own program, read without taking a reference on the agent: a body being
        // built has none yet, and one taken and dropped here would destroy it.
        if (QDRESULT status = CheckJavaBuild())
            return status;
        QDAgentJava program(static_cast<QDAgentBody*>(nullptr));
        program.GetAgentJavaBody()->BecomeProgramOf(this);
        if (QDRESULT status = program.LoadJavaCodeInfo()) {
            program.GetAgentJavaBody()->ForgetAgent();
            return status;
        }
        AdoptJavaCode(program);
        return 0;
    }
    default: return QDReport(QDERR_OUT_OF_RANGE);
    }
}

/* The program a full write stores, by its kind. */
QDRESULT QDAgentBody::WriteAction()
{
    switch (Action.ActionType) {
    case QDACTIONTYPE_SIMPLE_ACTIONS: return SetSimpleActions(Action.SimpleActions, 1);
    case QDACTIONTYPE_FORMULA: return SetFormula(Action.Formula, Action.FormulaType, 1);
    case QDACTIONTYPE_SCRIPT: return SetOrvaneScript(Action.Script, 1);
    case QDACTIONTYPE_JAVA: return CreateJavaCode(Action.JavaCode, nullptr);
    default: return QDReport(QDERR_CORRUPT);
    }
}

/* "$AssistAction" from the stream given, and "$AssistAction_Ex" when `extra` is given. */
QDRESULT QDAgentBody::WriteActionItems(const std::string& action, const std::string* extra)
{
    if (QDRESULT status = CreateItem(QDString("$AssistAction"), TYPE_ACTION, action.data(), (DWORD)action.size(),
                                     ITEM_SIGN, QDITEMOPTION_REPLACE, nullptr))
        return status;
    if (extra)
        return CreateItem(QDString("$AssistAction_Ex"), TYPE_OBJECT_CODE, extra->data(), (DWORD)extra->size(),
                          ITEM_SIGN, QDITEMOPTION_REPLACE, nullptr);
    return 0;
}

/* ---- Formula ---- */

QDRESULT QDAgentBody::GetFormula(QDFormula* formula, QDAGENTFORMULATYPE* type, int fromNote)
{
    if (!formula || !type)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (GetActionType(fromNote) != QDACTIONTYPE_FORMULA)
        return QDReport(QDERR_AGENT_TYPE_INAPPROPRIATE);
    if (!fromNote) {
        *formula = Action.Formula;
        *type = Action.FormulaType;
        return 0;
    }
    if (!HasItem(QDString("$AssistAction"))) {
        *formula = QDFormula();
        return 0;
    }
    QDItem item;
    if (QDRESULT status = GetItem(QDString("$AssistAction"), &item))
        return status;
    if (!IsValidActionItem(item, QDACTIONTYPE_FORMULA))
        return 0;
    CDACTIONDATA record{};
    if (QDRESULT status = item.ReadODS(RecordsStart(), ODS_CDACTIONFORMULA, &record))
        return status;
    *type = record.Flags == 2 ? QDAGENTFORMULATYPE_2 : record.Flags == 1 ? QDAGENTFORMULATYPE_3 : QDAGENTFORMULATYPE_1;
    if (record.DataLength == 0)
        return 0;
    std::string code(record.DataLength, '\0');
    if (QDRESULT status = item.Read(RecordsStart() + ODSLength(ODS_CDACTIONFORMULA), record.DataLength, code.data()))
        return status;
    // Stored code that does not hold together is the status of this read, never an exception out
    // of the load that calls it.
    try {
        if (!formula->IsNull())
            return formula->SetCode(code.data(), (DWORD)code.size(), 0);
        *formula = QDFormula(code.data(), (DWORD)code.size(), 0);
    } catch (QDRESULT thrown) {
        return QDReport(thrown);
    }
    return 0;
}

QDRESULT QDAgentBody::SetFormula(const QDFormula& formula, QDAGENTFORMULATYPE type, int toNote)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    if (!toNote) {
        DropJavaProgram();
        if (QDRESULT status = ClearAgentAction())
            return status;
        Action.Formula = formula;
        Action.FormulaType = type;
        Action.ActionType = QDACTIONTYPE_FORMULA;
        return 0;
    }
    DWORD length = formula.IsNull() ? 0 : formula.GetCodeLength();
    if (QDRESULT status = ClearJavaAttachments())
        return status;
    CDACTIONDATA record{};
    record.Signature = kFormulaSignature;
    record.Length = (WORD)(ODSLength(ODS_CDACTIONFORMULA) + length);
    record.Flags = type == QDAGENTFORMULATYPE_3 ? 1 : type == QDAGENTFORMULATYPE_2 ? 2 : 0;
    record.DataLength = (WORD)length;
    std::string stream = ActionHeader() + Stored(ODS_CDACTIONFORMULA, record);
    if (length)
        stream.append(formula.GetCode(), length);
    if (QDRESULT status = WriteActionItems(stream, nullptr))
        return status;
    return SetActionType(QDACTIONTYPE_FORMULA, nullptr);
}

/* ---- Script ---- */

QDRESULT QDAgentBody::GetOrvaneScript(QDOrvaneScript* script, int fromNote)
{
    if (!script)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (Action.ActionType != QDACTIONTYPE_SCRIPT)
        return QDReport(QDERR_AGENT_TYPE_INAPPROPRIATE);
    if (!fromNote) {
        *script = Action.Script;
        return 0;
    }
    const DWORD header = RecordsStart();
    const DWORD fixed = ODSLength(ODS_CDACTIONSCRIPT);
    // Source and object code are platform text and bytes as stored: read with their lengths, so
    // that text outside the shared range and zero bytes come back as they were written.
    QDString source("");
    if (HasItem(QDString("$AssistAction"))) {
        QDItem item;
        if (QDRESULT status = GetItem(QDString("$AssistAction"), &item))
            return status;
        DWORD size = item.GetValueSize();
        if (size < header)
            return QDReport(QDERR_CORRUPT);
        if (size == header) {
            *script = QDOrvaneScript(QDString(""));
            return 0;
        }
        if (size < header + fixed)
            return QDReport(QDERR_CORRUPT);
        WORD signature = 0;
        if (QDRESULT status = item.ReadODS(header, ODS_WORD, &signature))
            return status;
        if (signature != kScriptSignature)
            return QDReport(QDERR_AGENT_TYPE_INAPPROPRIATE);
        CDACTIONSCRIPT record{};
        if (QDRESULT status = item.ReadODS(header, ODS_CDACTIONSCRIPT, &record))
            return status;
        if (size - header - fixed < record.DataLength)
            return QDReport(QDERR_CORRUPT);
        std::string text(record.DataLength, '\0');
        if (record.DataLength)
            if (QDRESULT status = item.Read(header + fixed, record.DataLength, text.data()))
                return status;
        source = QDString((QDPLATFORMTEXT)text.data(), (DWORD)text.size());
    }
    std::string code;
    if (HasItem(QDString("$AssistAction_Ex"))) {
        QDItem item;
        if (QDRESULT status = GetItem(QDString("$AssistAction_Ex"), &item))
            return status;
        DWORD size = item.GetValueSize();
        if (size > header + fixed) {
            code.resize(size - header - fixed);
            if (QDRESULT status = item.Read(header + fixed, (DWORD)code.size(), code.data()))
                return status;
        }
    }
    *script = code.empty() ? QDOrvaneScript(source) : QDOrvaneScript(source, code.data(), (DWORD)code.size());
    return 0;
}

QDRESULT QDAgentBody::SetOrvaneScript(const QDOrvaneScript& script, int toNote)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    if (!toNote) {
        DropJavaProgram();
        if (QDRESULT status = ClearAgentAction())
            return status;
        Action.Script = script;
        Action.ActionType = QDACTIONTYPE_SCRIPT;
        return 0;
    }
    QDString source = script.IsNull() ? QDString("") : script.GetSource();
    DWORD sourceLength = script.IsNull() ? 0 : script.GetSourceCodeLength();
    DWORD codeLength = script.IsNull() ? 0 : script.GetObjectCodeLength();
    if (QDRESULT status = ClearJavaAttachments())
        return status;
    CDACTIONSCRIPT record{};
    record.Signature = kScriptSignature;
    record.Length = (WORD)(ODSLength(ODS_CDACTIONSCRIPT) + sourceLength);
    record.DataLength = sourceLength;
    std::string action = ActionHeader() + Stored(ODS_CDACTIONSCRIPT, record);
    if (sourceLength)
        action.append(source.GetBuf(), sourceLength);
    record.Length = (WORD)(ODSLength(ODS_CDACTIONSCRIPT) + codeLength);
    record.DataLength = codeLength;
    std::string extra = ActionHeader() + Stored(ODS_CDACTIONSCRIPT, record);
    if (codeLength)
        extra.append(script.GetObjectCode(), codeLength);
    if (QDRESULT status = WriteActionItems(action, &extra))
        return status;
    return SetActionType(QDACTIONTYPE_SCRIPT, nullptr);
}

/* ---- Simple actions ---- */

QDRESULT QDAgentBody::GetSimpleActions(QDSimpleActions* actions, int fromNote)
{
    if (!actions)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (GetActionType(fromNote) != QDACTIONTYPE_SIMPLE_ACTIONS)
        return QDReport(QDERR_AGENT_TYPE_INAPPROPRIATE);
    if (!fromNote) {
        *actions = CopyActions(Action.SimpleActions);
        return 0;
    }
    QDSimpleActions list;
    list.CreateBody(nullptr);
    if (HasItem(QDString("$AssistAction"))) {
        QDItem item;
        if (QDRESULT status = GetItem(QDString("$AssistAction"), &item))
            return status;
        if (!IsValidActionItem(item, QDACTIONTYPE_SIMPLE_ACTIONS))
            return QDReport(QDERR_AGENT_TYPE_INAPPROPRIATE);
        if (item.IsNull())
            return QDReport(QDERR_NO_BODY);
        DWORD size = item.GetValueSize() - ODSLength(ODS_WORD);
        std::string stream(size, '\0');
        if (QDRESULT status = item.Read(ODSLength(ODS_WORD), size, stream.data()))
            return status;
        QDSimpleActions parsed;
        if (QDRESULT status = parsed.ParseSimpleActions(stream.data(), size); QDIsError(status))
            return status;
        if (!parsed.IsNull())
            list = parsed;
    }
    *actions = list;
    return 0;
}

QDRESULT QDAgentBody::SetSimpleActions(const QDSimpleActions& actions, int toNote)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    if (!toNote) {
        DropJavaProgram();
        if (QDRESULT status = ClearAgentAction())
            return status;
        Action.SimpleActions = CopyActions(actions);
        Action.ActionType = QDACTIONTYPE_SIMPLE_ACTIONS;
        return 0;
    }
    if (QDRESULT status = ClearJavaAttachments())
        return status;
    std::string stream;
    if (actions.IsNull()) {
        stream = ActionHeader();
    } else {
        stream.assign(actions.GetSize(), '\0');
        void* end = nullptr;
        if (QDRESULT status = actions.Update(stream.data(), &end))
            return status;
    }
    std::string header = ActionHeader();
    if (QDRESULT status = WriteActionItems(stream, &header))
        return status;
    bool none = actions.IsNull() || actions.GetCount() == 0;
    // SetActionType takes every kind of program as void*; simple actions are only copied from.
    return SetActionType(QDACTIONTYPE_SIMPLE_ACTIONS, none ? nullptr : const_cast<QDSimpleActions*>(&actions));
}
