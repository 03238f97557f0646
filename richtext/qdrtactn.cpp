/*
 * qdrtactn.cpp: action hotspots and the buttons that run simple actions or script code. Both keep
 * their action in the data of their begin record; a script's object code goes into a script
 * object record of its own. It runs nothing; its rule: such a button also carries a fallback
 * begin record with a formula, for readers that cannot run the newer kinds.
 */
#include "qdrtactn.h"

#include <string>
#include <vector>

#include "pcactive.h"
#include "pcmem.h"
#include "pcrtext.h"
#include "qdrtcont.h"
#include "qdrtgrph.h"
#include "qdrtext.h"
#include "qdrtitem.h"

namespace {

constexpr DWORD kNoAction = 0x10010005u;
constexpr DWORD kFormulaFlags = 0x10010015u;
constexpr DWORD kSimpleActionsFlags = 0x10010085u;
constexpr DWORD kScriptFlags = 0x10010105u;
constexpr WORD kActionHotspotType = 2;
constexpr WORD kButtonHotspotType = 3;
constexpr WORD kSimpleActionsMark = 0x0010;

DWORD BeginLength() { return ODSLength(ODS_CDHOTSPOTBEGIN); }
DWORD ScriptLength() { return ODSLength(ODS_CDQSOBJECT); }

/* A plain record body of the type over a copy of the bytes. */
QDRTObject PlainRecord(QDRTTYPE type, const std::string& bytes)
{
    QDRTObject record(new QDRTObjectBody(0));
    record.GetRTObjectBody()->SetRTType(type);
    QDThrowIfError(record.GetRTObjectBody()->Write((DWORD)bytes.size(), bytes.data(), 0, (DWORD)bytes.size()));
    return record;
}

QDRTObject EndRecord(WORD signature) { return PlainRecord(QDRTTYPE_HOTSPOT_END, std::string{char(signature), 2}); }

/* A begin record's fixed part and its data into a body, the record rebuilt whole. */
[[nodiscard]] QDRESULT WriteWholeBegin(QDRTObjectBody* body, WORD signature, WORD type, DWORD flags, const std::string& data)
{
    DWORD size = BeginLength() + (DWORD)data.size();
    if (!QDRTRecordFits(size))
        return QDERR_OUT_OF_RANGE;
    CDHOTSPOTBEGIN begin{signature, (WORD)size, type, flags, (WORD)data.size()};
    if (QDRESULT status = body->WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, size + (size & 1)))
        return status;
    return data.empty() ? 0 : body->Write((DWORD)data.size(), data.data(), BeginLength(), 0);
}

/* A simple-action list as begin-record data: the mark word, then its stream. */
[[nodiscard]] QDRESULT StreamData(const QDSimpleActions& actions, std::string* data)
{
    DWORD size = actions.GetSize();
    std::vector<WORD> buffer(size / 2 + 1);
    void* next = nullptr;
    if (QDRESULT status = actions.Update(buffer.data(), &next))
        return status;
    data->assign(2, '\0');
    void* at = data->data();
    PcOdsWrite(&at, ODS_WORD, &kSimpleActionsMark, 1);
    data->append(reinterpret_cast<const char*>(buffer.data()), size);
    return 0;
}

/* A new script object record holding the object code. */
[[nodiscard]] QDRESULT NewScriptObject(const QDOrvaneScript& script, QDRTObject* out)
{
    DWORD code = script.HasObjectCode() ? script.GetObjectCodeLength() : 0;
    if (!QDRTRecordFits(ScriptLength() + code))
        return QDERR_OUT_OF_RANGE;
    QDRTObject record(new QDRTObjectBody(SIG_CDQSOBJECT));
    QDRTObjectBody* body = record.GetRTObjectBody();
    body->SetRTType(QDRTTYPE_SCRIPT_OBJECT);
    CDQSOBJECT fixed{SIG_CDQSOBJECT, (WORD)(ScriptLength() + code), 0, 0};
    if (QDRESULT status = body->WriteODS(ODS_CDQSOBJECT, &fixed, 0, ScriptLength() + code))
        return status;
    if (code)
        if (QDRESULT status = body->Write(code, script.GetObjectCode(), ScriptLength(), 0))
            return status;
    *out = record;
    return 0;
}

/* The data of a begin record: DataLength bytes behind its fixed part, which must lie inside the
 * record (0xC000009C otherwise: the bytes behind it belong to other records). */
[[nodiscard]] QDRESULT BeginData(const QDRTObjectBody* body, CDHOTSPOTBEGIN* begin, std::string* data)
{
    if (QDRESULT status = body->ReadODS(ODS_CDHOTSPOTBEGIN, begin, 0))
        return status;
    DWORD length = 0;
    body->GetCDSignatureAndLength(&length);
    if (BeginLength() + (DWORD)begin->DataLength > length)
        return QDERR_RICH_TEXT_OBJECT_INVALID;
    data->assign(begin->DataLength, '\0');
    if (begin->DataLength == 0)
        return 0;
    return body->Read(begin->DataLength, data->data(), BeginLength());
}

/* A simple-action list out of begin-record data (mark word first); a list with nothing behind
 * the mark is an empty list. */
[[nodiscard]] QDRESULT ListFromData(const std::string& data, QDSimpleActions* actions)
{
    if (data.size() < 2)
        return QDERR_RICH_TEXT_OBJECT_INVALID;
    if (data.size() == 2) {
        static_cast<QDSmartPtr&>(*actions) = static_cast<QDBody*>(nullptr);
        return 0;
    }
    // The stored stream begins with its head record: it is read into a new list, which the
    // caller gets only when the whole stream was read; what the caller held is kept otherwise.
    QDSimpleActions read;
    if (QDRESULT status = read.ParseSimpleActions(data.data() + 2, (DWORD)data.size() - 2))
        return status;
    static_cast<QDSmartPtr&>(*actions) = read.GetSimpleActionsBody();
    return 0;
}

/* A script out of the source in begin-record data and the code in a script object record. */
[[nodiscard]] QDRESULT ScriptFrom(const std::string& source, const QDRTObject& scriptObject, QDOrvaneScript* script)
{
    std::string code;
    if (!scriptObject.IsNull()) {
        CDQSOBJECT fixed{};
        QDRTObjectBody* body = scriptObject.GetRTObjectBody();
        if (QDRESULT status = body->ReadODS(ODS_CDQSOBJECT, &fixed, 0))
            return status;
        if (fixed.Length < ScriptLength())
            return QDERR_RICH_TEXT_OBJECT_INVALID;
        code.assign(fixed.Length - ScriptLength(), '\0');
        if (!code.empty())
            if (QDRESULT status = body->Read((DWORD)code.size(), code.data(), ScriptLength()))
                return status;
    }
    if (!source.empty()) {
        QDOrvaneScript read(QDString(source.data(), (DWORD)source.size()));
        if (!code.empty())
            if (QDRESULT status = read.WriteObjectCode(0, code.data(), (DWORD)code.size()))
                return status;
        *script = read;
    } else if (!code.empty()) {
        *script = QDOrvaneScript(code.data(), (DWORD)code.size());
    }
    return 0;
}

}  // namespace

/* ---- the body ---- */

QDActionHotspotBody::QDActionHotspotBody(WORD signature) : QDHotspotBody(QDRTTYPE_ACTION_HOTSPOT)
{
    const WORD begin = signature ? signature : SIG_CDV4HOTSPOTBEGIN;
    QDThrowIfError(WriteWholeBegin(this, begin, kActionHotspotType, kNoAction, ""));
    // The end record matches the begin record's signature, as in every new hotspot.
    QDRTObject end = EndRecord(begin == SIG_CDHOTSPOTBEGIN ? SIG_CDHOTSPOTEND : SIG_CDV4HOTSPOTEND);
    QDThrowIfError(SetHotspotEnd(&end));
}

QDActionHotspotBody::QDActionHotspotBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDHotspotBody(signature, pool, offset, length, QDRTTYPE_ACTION_HOTSPOT)
{
}

void QDActionHotspotBody::MakeNew()
{
    QDThrowIfError(WriteWholeBegin(this, SIG_CDV4HOTSPOTBEGIN, kActionHotspotType, kNoAction, ""));
    QDRTObject end = EndRecord(SIG_CDV4HOTSPOTEND);
    QDThrowIfError(SetHotspotEnd(&end));
}

QDActionHotspotBody::QDActionHotspotBody(const QDSimpleActions& actions) : QDHotspotBody(QDRTTYPE_ACTION_HOTSPOT)
{
    if (actions.IsNull())
        QDThrow(QDERR_INVALID_PARAMETER);
    MakeNew();
    QDThrowIfError(SetSimpleActions(actions));
}

QDActionHotspotBody::QDActionHotspotBody(const QDSimpleAction& action) : QDHotspotBody(QDRTTYPE_ACTION_HOTSPOT)
{
    if (action.IsNull())
        QDThrow(QDERR_INVALID_PARAMETER);
    MakeNew();
    QDThrowIfError(SetSimpleAction(action));
}

QDActionHotspotBody::QDActionHotspotBody(const QDFormula& formula) : QDHotspotBody(QDRTTYPE_ACTION_HOTSPOT)
{
    if (formula.IsNull())
        QDThrow(QDERR_INVALID_PARAMETER);
    MakeNew();
    QDThrowIfError(SetFormula(formula));
}

QDActionHotspotBody::QDActionHotspotBody(const QDOrvaneScript& script) : QDHotspotBody(QDRTTYPE_ACTION_HOTSPOT)
{
    if (!script.HasSource() && !script.HasObjectCode())
        QDThrow(QDERR_NULL_POINTER);
    MakeNew();
    QDThrowIfError(SetOrvaneScript(script));
}

QDRESULT QDActionHotspotBody::Close()
{
    if (Closed)
        return QDWARN_NOT_OPEN;
    ScriptObject.DeleteBody();
    return QDHotspotBody::Close();
}

QDACTIONTYPE QDActionHotspotBody::GetActionType() const
{
    if (GetCDSignature() != SIG_CDV4HOTSPOTBEGIN)
        return QDACTIONTYPE_NONE;
    CDHOTSPOTBEGIN begin{};
    QDThrowIfError(ReadODS(ODS_CDHOTSPOTBEGIN, &begin, 0));
    if (begin.Flags & 0x80)
        return QDACTIONTYPE_SIMPLE_ACTIONS;
    if (begin.Flags & 0x100)
        return QDACTIONTYPE_SCRIPT;
    if (begin.Flags & 0x10)
        return QDACTIONTYPE_FORMULA;
    return QDACTIONTYPE_NONE;
}

QDRESULT QDActionHotspotBody::WriteBegin(DWORD flags, DWORD dataLength, QDRESULT wrongSignature)
{
    if (GetCDSignature() != SIG_CDV4HOTSPOTBEGIN)
        return wrongSignature;
    DWORD size = BeginLength() + dataLength;
    // The 16-bit lengths of the record cannot describe more: refused before anything changes.
    if (!QDRTRecordFits(size))
        return QDERR_OUT_OF_RANGE;
    CDHOTSPOTBEGIN begin{};
    if (QDRESULT status = ReadODS(ODS_CDHOTSPOTBEGIN, &begin, 0))
        return status;
    begin.Signature = SIG_CDV4HOTSPOTBEGIN;
    begin.Length = (WORD)size;
    begin.Flags = flags;
    begin.DataLength = (WORD)dataLength;
    return WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, size + (size & 1));
}

QDRESULT QDActionHotspotBody::StoreAction(DWORD flags, const char* data, DWORD length, QDRESULT wrongSignature)
{
    if (QDRESULT status = WriteBegin(flags, length, wrongSignature))
        return QDReport(status);
    if (QDRESULT status = Write(length, data, BeginLength(), 0))
        return QDReport(status);
    ScriptObject.DeleteBody();
    return 0;
}

QDRESULT QDActionHotspotBody::SetSimpleActions(const QDSimpleActions& actions)
{
    if (actions.IsNull())
        return QDReport(QDERR_NULL_POINTER);
    std::string data;
    if (QDRESULT status = StreamData(actions, &data))
        return QDReport(status);
    return StoreAction(kSimpleActionsFlags, data.data(), (DWORD)data.size(), QDERR_NO_BODY);
}

QDRESULT QDActionHotspotBody::SetSimpleAction(const QDSimpleAction& action)
{
    if (action.IsNull())
        return QDReport(QDERR_NULL_POINTER);
    QDSimpleActions list;
    if (QDRESULT status = list.Append(action))
        return QDReport(status);
    return SetSimpleActions(list);
}

QDRESULT QDActionHotspotBody::SetFormula(const QDFormula& formula)
{
    DWORD length = formula.GetCodeLength();
    if (length == 0)
        return QDReport(QDERR_NULL_POINTER);
    return StoreAction(kFormulaFlags, formula.GetCode(), length, QDERR_CONVERSION);
}

QDRESULT QDActionHotspotBody::SetOrvaneScript(const QDOrvaneScript& script)
{
    if (!script.HasSource() && !script.HasObjectCode())
        return QDReport(QDERR_NULL_POINTER);
    if (GetCDSignature() != SIG_CDV4HOTSPOTBEGIN)
        return QDReport(QDERR_CONVERSION);
    QDString source = script.GetSource();
    DWORD length = source.GetBufLength();
    QDRTObject record;
    if (QDRESULT status = NewScriptObject(script, &record))
        return QDReport(status);
    if (QDRESULT status = WriteBegin(kScriptFlags, length, QDERR_CONVERSION))
        return QDReport(status);
    if (length)
        if (QDRESULT status = Write(length, source.GetBuf(), BeginLength(), 0))
            return QDReport(status);
    ScriptObject = record;
    return QDReport(SetDirty(1));
}

QDRESULT QDActionHotspotBody::GetSimpleActions(QDSimpleActions* actions) const
{
    if (!actions)
        return QDReport(QDERR_NULL_POINTER);
    if (GetActionType() != QDACTIONTYPE_SIMPLE_ACTIONS)
        return QDReport(QDERR_WRONG_TYPE);
    CDHOTSPOTBEGIN begin{};
    std::string data;
    if (QDRESULT status = BeginData(this, &begin, &data))
        return QDReport(status);
    return QDReport(ListFromData(data, actions));
}

QDRESULT QDActionHotspotBody::GetFormula(QDFormula* formula) const
{
    if (!formula)
        return QDReport(QDERR_NULL_POINTER);
    if (GetActionType() != QDACTIONTYPE_FORMULA)
        return QDReport(QDERR_WRONG_TYPE);
    CDHOTSPOTBEGIN begin{};
    std::string data;
    if (QDRESULT status = BeginData(this, &begin, &data))
        return QDReport(status);
    if (data.empty())
        return QDReport(QDERR_INVALID_PARAMETER);
    *formula = QDFormula(data.data(), (DWORD)data.size(), 0);
    return 0;
}

QDRESULT QDActionHotspotBody::GetOrvaneScript(QDOrvaneScript* script) const
{
    if (!script)
        return QDReport(QDERR_NULL_POINTER);
    if (GetActionType() != QDACTIONTYPE_SCRIPT)
        return QDReport(QDERR_WRONG_TYPE);
    CDHOTSPOTBEGIN begin{};
    std::string source;
    if (QDRESULT status = BeginData(this, &begin, &source))
        return QDReport(status);
    return QDReport(ScriptFrom(source, ScriptObject, script));
}

QDRESULT QDActionHotspotBody::SetQSObject(QDRTObject* object)
{
    if (!object || object->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    ScriptObject = *object;
    return 0;
}

void QDActionHotspotBody::GetMemberRecords(std::vector<const QDRTObjectBody*>* leads,
                                           const QDRTObjectBody** trail) const
{
    QDHotspotBody::GetMemberRecords(leads, trail);
    if (!ScriptObject.IsNull())
        leads->push_back(ScriptObject.GetRTObjectBody());
}

QDRESULT QDActionHotspotBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (source->GetType() != QDRTTYPE_ACTION_HOTSPOT)
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    auto* from = static_cast<QDActionHotspotBody*>(source);
    // The compiled code goes with a script only: a stray script object of another kind stays.
    QDRTObject script;
    if (from != this && from->GetActionType() == QDACTIONTYPE_SCRIPT && !from->ScriptObject.IsNull()) {
        if (QDRESULT status = script.Copy(from->ScriptObject))
            return status;
    }
    if (QDRESULT status = QDHotspotBody::CopyRTObject(source, option))
        return status;
    ScriptObject = script;
    return 0;
}

/* ---- the handle ---- */

QDActionHotspot::QDActionHotspot(const QDRTObject& object)
{
    if (object.IsNull())
        QDThrow(QDERR_NO_BODY);
    ValidateRTType(object);
    QDRTObject::operator=(object);
}

void QDActionHotspot::Adopt(QDActionHotspotBody* body)
{
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
}

QDActionHotspot::QDActionHotspot(const QDSimpleActions& actions) { Adopt(new QDActionHotspotBody(actions)); }
QDActionHotspot::QDActionHotspot(const QDSimpleAction& action) { Adopt(new QDActionHotspotBody(action)); }
QDActionHotspot::QDActionHotspot(const QDOrvaneScript& script) { Adopt(new QDActionHotspotBody(script)); }
QDActionHotspot::QDActionHotspot(const QDFormula& formula) { Adopt(new QDActionHotspotBody(formula)); }

void QDActionHotspot::AddContent(QDRTObject* child)
{
    // The contents go before the hotspot's end record, which closes them when they are written.
    QDActionHotspotBody* body = GetActionHotspotBody();
    QDRTObject end;
    if (body->GetLastChild(&end) == 0 && !end.IsNull() && end.GetType() == QDRTTYPE_HOTSPOT_END)
        QDThrowIfError(end.InsertPreviousSibling(child));
    else
        QDThrowIfError(body->AppendChild(child));
}

void QDActionHotspot::AddText(const QDString& text)
{
    QDStylizedText run(text);
    AddContent(&run);
}

namespace {

/* A new action hotspot's body of any kind of action; the library must be started (else thrown). */
template <class Action>
QDActionHotspotBody* NewActionHotspot(const Action& action)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    return new QDActionHotspotBody(action);
}

}  // namespace

QDActionHotspot::QDActionHotspot(const QDSimpleActions& actions, const QDString& text)
{
    Adopt(NewActionHotspot(actions));
    AddText(text);
}

QDActionHotspot::QDActionHotspot(const QDSimpleAction& action, const QDString& text)
{
    Adopt(NewActionHotspot(action));
    AddText(text);
}

QDActionHotspot::QDActionHotspot(const QDOrvaneScript& script, const QDString& text)
{
    Adopt(NewActionHotspot(script));
    AddText(text);
}

QDActionHotspot::QDActionHotspot(const QDFormula& formula, const QDString& text)
{
    Adopt(NewActionHotspot(formula));
    AddText(text);
}

QDActionHotspot::QDActionHotspot(const QDSimpleActions& actions, const QDGraphic& graphic)
{
    Adopt(NewActionHotspot(actions));
    AddGraphic(graphic);
}

QDActionHotspot::QDActionHotspot(const QDSimpleAction& action, const QDGraphic& graphic)
{
    Adopt(NewActionHotspot(action));
    AddGraphic(graphic);
}

QDActionHotspot::QDActionHotspot(const QDOrvaneScript& script, const QDGraphic& graphic)
{
    Adopt(NewActionHotspot(script));
    AddGraphic(graphic);
}

QDActionHotspot::QDActionHotspot(const QDFormula& formula, const QDGraphic& graphic)
{
    Adopt(NewActionHotspot(formula));
    AddGraphic(graphic);
}

void QDActionHotspot::AddGraphic(const QDGraphic& graphic)
{
    QDGraphic copy;
    QDThrowIfError(copy.Copy(graphic));
    AddContent(&copy);
}

QDActionHotspot& QDActionHotspot::operator=(const QDRTObject& other)
{
    ValidateRTType(other);
    QDRTObject::operator=(other);
    return *this;
}

QDActionHotspot& QDActionHotspot::operator=(QDActionHotspotBody* body)
{
    ValidateRTType(body);
    Adopt(body);
    return *this;
}

void QDActionHotspot::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && (object.HasOffset() || object.GetType() != QDRTTYPE_ACTION_HOTSPOT))
        QDThrow(QDERR_CONVERSION);
}

void QDActionHotspot::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && body->GetType() != QDRTTYPE_ACTION_HOTSPOT)
        QDThrow(QDERR_CONVERSION);
}

QDActionHotspotBody* QDActionHotspot::GetActionHotspotBody() const
{
    return static_cast<QDActionHotspotBody*>(GetRTObjectBody());
}

QDACTIONTYPE QDActionHotspot::GetActionType() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return GetActionHotspotBody()->GetActionType();
}

#define QDACTIONHOTSPOT_FORWARD(call)                  \
    if (IsNull())                                      \
        return QDReport(QDERR_NO_BODY);                \
    return GetActionHotspotBody()->call;

QDRESULT QDActionHotspot::SetSimpleActions(const QDSimpleActions& actions) { QDACTIONHOTSPOT_FORWARD(SetSimpleActions(actions)) }
QDRESULT QDActionHotspot::SetSimpleAction(const QDSimpleAction& action) { QDACTIONHOTSPOT_FORWARD(SetSimpleAction(action)) }
QDRESULT QDActionHotspot::SetOrvaneScript(const QDOrvaneScript& script) { QDACTIONHOTSPOT_FORWARD(SetOrvaneScript(script)) }
QDRESULT QDActionHotspot::SetFormula(const QDFormula& formula) { QDACTIONHOTSPOT_FORWARD(SetFormula(formula)) }
QDRESULT QDActionHotspot::GetSimpleActions(QDSimpleActions* actions) const { QDACTIONHOTSPOT_FORWARD(GetSimpleActions(actions)) }
QDRESULT QDActionHotspot::GetOrvaneScript(QDOrvaneScript* script) const { QDACTIONHOTSPOT_FORWARD(GetOrvaneScript(script)) }
QDRESULT QDActionHotspot::GetFormula(QDFormula* formula) const { QDACTIONHOTSPOT_FORWARD(GetFormula(formula)) }

#undef QDACTIONHOTSPOT_FORWARD

/* ---- buttons with simple actions or script code ---- */

namespace {

constexpr DWORD kButtonSimpleActionsFlags = 0x10010088u;
constexpr DWORD kButtonScriptFlags = 0x10010108u;

/* The member records of a new button, in stored order behind its own record: the script object,
 * the fallback begin record, the button record with the label; then the end record. */
void FinishButton(QDButtonBody* body, const QDString& label, const QDRTObject* script, bool fallback)
{
    if (script) {
        QDRTObject copy = *script;
        QDThrowIfError(body->SetQSObject(&copy));
    }
    if (fallback)
        QDThrowIfError(body->AddHotspotRecord());
    QDThrowIfError(body->AddCDButtonRecord(label));
    QDRTObject end = EndRecord(SIG_CDHOTSPOTEND);
    QDThrowIfError(body->SetHotspotEnd(&end));
}

QDButtonBody* NewButton(const QDString& label)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (label.IsNull())
        QDThrow(QDERR_INVALID_PARAMETER);
    return new QDButtonBody();
}

}  // namespace

QDACTIONTYPE QDButtonActionType(const QDRTObjectBody* button)
{
    WORD signature = button->GetCDSignature();
    if (signature != SIG_CDV4HOTSPOTBEGIN && signature != SIG_CDHOTSPOTBEGIN)
        return QDACTIONTYPE_FORMULA;
    CDHOTSPOTBEGIN begin{};
    QDThrowIfError(button->ReadODS(ODS_CDHOTSPOTBEGIN, &begin, 0));
    if (begin.Flags & 0x80)
        return QDACTIONTYPE_SIMPLE_ACTIONS;
    if (begin.Flags & 0x100)
        return QDACTIONTYPE_SCRIPT;
    return QDACTIONTYPE_FORMULA;
}

QDButton::QDButton(const QDString& label, const QDSimpleActions& actions)
{
    QDButtonBody* body = NewButton(label);
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    if (actions.IsNull())
        QDThrow(QDERR_INVALID_PARAMETER);
    std::string data;
    QDThrowIfError(StreamData(actions, &data));
    QDThrowIfError(WriteWholeBegin(body, SIG_CDV4HOTSPOTBEGIN, kButtonHotspotType, kButtonSimpleActionsFlags, data));
    FinishButton(body, label, nullptr, true);
}

QDButton::QDButton(const QDString& label, const QDSimpleAction& action)
{
    QDButtonBody* body = NewButton(label);
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    if (action.IsNull())
        QDThrow(QDERR_INVALID_PARAMETER);
    QDSimpleActions list;
    QDThrowIfError(list.Append(action));
    std::string data;
    QDThrowIfError(StreamData(list, &data));
    QDThrowIfError(WriteWholeBegin(body, SIG_CDV4HOTSPOTBEGIN, kButtonHotspotType, kButtonSimpleActionsFlags, data));
    FinishButton(body, label, nullptr, true);
}

QDButton::QDButton(const QDString& label, const QDOrvaneScript& script)
{
    QDButtonBody* body = NewButton(label);
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    if (!script.HasSource() && !script.HasObjectCode())
        QDThrow(QDERR_NULL_POINTER);
    QDString source = script.GetSource();
    QDThrowIfError(WriteWholeBegin(body, SIG_CDV4HOTSPOTBEGIN, kButtonHotspotType, kButtonScriptFlags,
                                   std::string(source.GetBuf(), source.GetBufLength())));
    QDRTObject record;
    QDThrowIfError(NewScriptObject(script, &record));
    FinishButton(body, label, &record, true);
}

QDACTIONTYPE QDButton::GetActionType() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return QDButtonActionType(GetRTObjectBody());
}

namespace {

/* The member record of a button of the type (the first one). */
QDRTObject MemberOf(const QDRTObjectBody* button, QDRTTYPE type)
{
    return static_cast<const QDButtonBody*>(button)->GetMember(type);
}

}  // namespace

QDRESULT QDButton::GetSimpleActions(QDSimpleActions* actions) const
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    if (!actions)
        return QDReport(QDERR_NULL_POINTER);
    if (GetActionType() != QDACTIONTYPE_SIMPLE_ACTIONS)
        return QDReport(QDERR_WRONG_TYPE);
    if (GetRTObjectBody()->GetCDSignature() != SIG_CDV4HOTSPOTBEGIN)
        return QDReport(QDERR_NO_BODY);
    CDHOTSPOTBEGIN begin{};
    std::string data;
    if (QDRESULT status = BeginData(GetRTObjectBody(), &begin, &data))
        return QDReport(status);
    return QDReport(ListFromData(data, actions));
}

QDRESULT QDButton::GetOrvaneScript(QDOrvaneScript* script) const
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    if (!script)
        return QDReport(QDERR_NULL_POINTER);
    if (GetActionType() != QDACTIONTYPE_SCRIPT)
        return QDReport(QDERR_WRONG_TYPE);
    QDRTObject record = MemberOf(GetRTObjectBody(), QDRTTYPE_SCRIPT_OBJECT);
    if (record.IsNull())
        return 0;
    if (GetRTObjectBody()->GetCDSignature() != SIG_CDV4HOTSPOTBEGIN)
        return QDReport(QDERR_NO_BODY);
    CDHOTSPOTBEGIN begin{};
    std::string source;
    if (QDRESULT status = BeginData(GetRTObjectBody(), &begin, &source))
        return QDReport(status);
    return QDReport(ScriptFrom(source, record, script));
}

namespace {

/* The button's own record rewritten for a kind: the hotspot type stays as read. */
[[nodiscard]] QDRESULT RewriteOwn(QDButtonBody* body, WORD signature, DWORD flags, const std::string& data, QDRESULT unfit)
{
    WORD own = body->GetCDSignature();
    if (own != SIG_CDV4HOTSPOTBEGIN && own != SIG_CDHOTSPOTBEGIN)
        return unfit;
    if (!QDRTRecordFits(BeginLength() + (unsigned long long)data.size()))
        return QDERR_OUT_OF_RANGE;
    CDHOTSPOTBEGIN begin{};
    if (QDRESULT status = body->ReadODS(ODS_CDHOTSPOTBEGIN, &begin, 0))
        return status;
    return WriteWholeBegin(body, signature, begin.Type, flags, data);
}

}  // namespace

QDRESULT QDButton::GetFormula(QDFormula* formula) const
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    if (!formula)
        return QDReport(QDERR_NULL_POINTER);
    if (GetActionType() != QDACTIONTYPE_FORMULA)
        return QDReport(QDERR_WRONG_TYPE);
    if (GetRTObjectBody()->GetCDSignature() != SIG_CDHOTSPOTBEGIN)
        return QDReport(QDERR_NO_BODY);
    CDHOTSPOTBEGIN begin{};
    std::string data;
    if (QDRESULT status = BeginData(GetRTObjectBody(), &begin, &data))
        return QDReport(status);
    *formula = data.empty() ? QDFormula(QDString("")) : QDFormula(data.data(), (DWORD)data.size(), 0);
    return 0;
}

QDRESULT QDButton::SetFormula(const QDFormula& formula)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    DWORD n = formula.GetCodeLength();
    if (n == 0)
        return QDReport(QDERR_NULL_POINTER);
    std::string code(formula.GetCode(), n);
    if (!QDRTRecordFits(BeginLength() + (unsigned long long)code.size()))
        return QDReport(QDERR_OUT_OF_RANGE);
    QDButtonBody* body = GetButtonBody();
    if (QDRESULT status = body->SortRecords(GetActionType(), QDACTIONTYPE_FORMULA))
        return QDReport(status);
    return QDReport(RewriteOwn(body, SIG_CDHOTSPOTBEGIN, 0x10010009u, code, QDERR_CONVERSION));
}

QDRESULT QDButton::SetSimpleActions(const QDSimpleActions& actions)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    if (actions.IsNull())
        return QDReport(QDERR_NULL_POINTER);
    std::string data;
    if (QDRESULT status = StreamData(actions, &data))
        return QDReport(status);
    if (!QDRTRecordFits(BeginLength() + (unsigned long long)data.size()))
        return QDReport(QDERR_OUT_OF_RANGE);
    QDButtonBody* body = GetButtonBody();
    if (QDRESULT status = body->SortRecords(GetActionType(), QDACTIONTYPE_SIMPLE_ACTIONS))
        return QDReport(status);
    return QDReport(RewriteOwn(body, SIG_CDV4HOTSPOTBEGIN, kButtonSimpleActionsFlags, data, QDERR_NO_BODY));
}

QDRESULT QDButton::SetSimpleAction(const QDSimpleAction& action)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    if (action.IsNull())
        return QDReport(QDERR_NULL_POINTER);
    QDSimpleActions list;
    if (QDRESULT status = list.Append(action))
        return QDReport(status);
    return SetSimpleActions(list);
}

QDRESULT QDButton::SetOrvaneScript(const QDOrvaneScript& script)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    if (!script.HasSource() && !script.HasObjectCode())
        return QDReport(QDERR_NULL_POINTER);
    QDString source = script.HasSource() ? script.GetSource() : QDString("");
    std::string text(source.GetBuf() ? source.GetBuf() : "", source.GetBuf() ? source.GetBufLength() : 0);
    // Both lengths are checked before anything is written.
    DWORD code = script.HasObjectCode() ? script.GetObjectCodeLength() : 0;
    if (!QDRTRecordFits(BeginLength() + (unsigned long long)text.size()) ||
        !QDRTRecordFits(ScriptLength() + (unsigned long long)code))
        return QDReport(QDERR_OUT_OF_RANGE);
    QDButtonBody* body = GetButtonBody();
    if (QDRESULT status = body->SortRecords(GetActionType(), QDACTIONTYPE_SCRIPT))
        return QDReport(status);
    if (QDRESULT status = RewriteOwn(body, SIG_CDV4HOTSPOTBEGIN, kButtonScriptFlags, text, QDERR_CONVERSION))
        return QDReport(status);
    // A stored script button may lack its script object: it gets a new one.
    QDRTObject record = body->GetMember(QDRTTYPE_SCRIPT_OBJECT);
    if (record.IsNull()) {
        if (QDRESULT status = body->AddQSObjectRecord())
            return QDReport(status);
        record = body->GetMember(QDRTTYPE_SCRIPT_OBJECT);
    }
    CDQSOBJECT fixed{};
    if (QDRESULT status = record.GetRTObjectBody()->ReadODS(ODS_CDQSOBJECT, &fixed, 0))
        return QDReport(status);
    fixed.Length = (WORD)(ScriptLength() + code);
    if (QDRESULT status = record.GetRTObjectBody()->WriteODS(ODS_CDQSOBJECT, &fixed, 0, fixed.Length + (fixed.Length & 1)))
        return QDReport(status);
    if (code)
        if (QDRESULT status = record.GetRTObjectBody()->Write(code, script.GetObjectCode(), ScriptLength(), 0))
            return QDReport(status);
    return QDReport(body->SetDirty(1));
}

/* ---- creating them in rich text ---- */

QDRESULT QDRTContainerBody::CreateButton(const QDString& label, const QDSimpleAction& action, QDRTCursor* cursor,
                                         QDButton* out)
{
    QDButton button(label, action);
    return InsertObject(button, 1, 0, 1, cursor, out);
}

QDRESULT QDRTContainerBody::CreateButton(const QDString& label, const QDSimpleActions& actions, QDRTCursor* cursor,
                                         QDButton* out)
{
    QDButton button(label, actions);
    return InsertObject(button, 1, 0, 1, cursor, out);
}

QDRESULT QDRTContainerBody::CreateButton(const QDString& label, const QDOrvaneScript& script, QDRTCursor* cursor,
                                         QDButton* out)
{
    QDButton button(label, script);
    return InsertObject(button, 1, 0, 1, cursor, out);
}

namespace {

/* Builds the hotspot (constructors throw their failure), wraps the range in it and hands it out
 * only when that worked. */
template <class Action>
[[nodiscard]] QDRESULT WrapInAction(QDRTContainerBody* container, const Action& action, QDRTCursor* start, QDRTCursor* end,
                      QDActionHotspot* out)
{
    QDActionHotspot hotspot(action);
    if (QDRESULT status = container->CreateHotspotContainer(&hotspot, start, end))
        return QDReport(status);
    if (out)
        *out = hotspot;
    return 0;
}

}  // namespace

QDRESULT QDRTContainerBody::CreateActionHotspot(const QDFormula& formula, QDRTCursor* start, QDRTCursor* end,
                                                QDActionHotspot* out)
{
    return WrapInAction(this, formula, start, end, out);
}

QDRESULT QDRTContainerBody::CreateActionHotspot(const QDOrvaneScript& script, QDRTCursor* start, QDRTCursor* end,
                                                QDActionHotspot* out)
{
    return WrapInAction(this, script, start, end, out);
}

QDRESULT QDRTContainerBody::CreateActionHotspot(const QDSimpleAction& action, QDRTCursor* start, QDRTCursor* end,
                                                QDActionHotspot* out)
{
    return WrapInAction(this, action, start, end, out);
}

QDRESULT QDRTContainerBody::CreateActionHotspot(const QDSimpleActions& actions, QDRTCursor* start, QDRTCursor* end,
                                                QDActionHotspot* out)
{
    return WrapInAction(this, actions, start, end, out);
}

QDRESULT QDRTContainer::CreateActionHotspot(const QDFormula& formula, QDRTCursor* start, QDRTCursor* end,
                                            QDActionHotspot* out)
{
    QDRTContainerBody* body = GetRTContainerBody();
    return body ? body->CreateActionHotspot(formula, start, end, out) : QDReport(QDERR_NO_BODY);
}

QDRESULT QDRTContainer::CreateActionHotspot(const QDOrvaneScript& script, QDRTCursor* start, QDRTCursor* end,
                                            QDActionHotspot* out)
{
    QDRTContainerBody* body = GetRTContainerBody();
    return body ? body->CreateActionHotspot(script, start, end, out) : QDReport(QDERR_NO_BODY);
}

QDRESULT QDRTContainer::CreateActionHotspot(const QDSimpleAction& action, QDRTCursor* start, QDRTCursor* end,
                                            QDActionHotspot* out)
{
    QDRTContainerBody* body = GetRTContainerBody();
    return body ? body->CreateActionHotspot(action, start, end, out) : QDReport(QDERR_NO_BODY);
}

QDRESULT QDRTContainer::CreateActionHotspot(const QDSimpleActions& actions, QDRTCursor* start, QDRTCursor* end,
                                            QDActionHotspot* out)
{
    QDRTContainerBody* body = GetRTContainerBody();
    return body ? body->CreateActionHotspot(actions, start, end, out) : QDReport(QDERR_NO_BODY);
}

/* ---- the item's operations ---- */

QDRESULT QDRTCreateFrame(const QDRichTextBody* body)
{
    return QDRTItemFrame(body, true);
}

QDRT_ITEM_FORWARD(CreateButton, true,
                  (const QDString& label, const QDSimpleAction& action, QDRTCursor* cursor, QDButton* out),
                  (label, action, cursor, out))
QDRT_ITEM_FORWARD(CreateButton, true,
                  (const QDString& label, const QDSimpleActions& actions, QDRTCursor* cursor, QDButton* out),
                  (label, actions, cursor, out))
QDRT_ITEM_FORWARD(CreateButton, true,
                  (const QDString& label, const QDOrvaneScript& script, QDRTCursor* cursor, QDButton* out),
                  (label, script, cursor, out))
QDRT_ITEM_FORWARD(CreateActionHotspot, true,
                  (const QDSimpleActions& actions, QDRTCursor* start, QDRTCursor* end, QDActionHotspot* out),
                  (actions, start, end, out))
QDRT_ITEM_FORWARD(CreateActionHotspot, true,
                  (const QDSimpleAction& action, QDRTCursor* start, QDRTCursor* end, QDActionHotspot* out),
                  (action, start, end, out))
QDRT_ITEM_FORWARD(CreateActionHotspot, true,
                  (const QDOrvaneScript& script, QDRTCursor* start, QDRTCursor* end, QDActionHotspot* out),
                  (script, start, end, out))
QDRT_ITEM_FORWARD(CreateActionHotspot, true,
                  (const QDFormula& formula, QDRTCursor* start, QDRTCursor* end, QDActionHotspot* out),
                  (formula, start, end, out))
