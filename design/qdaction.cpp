/*
 * qdaction.cpp: the action bar of a design note: its stored value (bar record and action records)
 * read from "$ACTIONS" or made as the default bar, counted, and written back into a note. It owns
 * no simple action's contents (qdsimact.cpp does); its rule: the value is parsed once, on first
 * need, and written back whole, so a bar is never half stored.
 */
#include "qdaction.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qditemar.h"
#include "qdstring.h"
#include "pcmem.h"
#include "pctext.h"

// Load takes a note that has no item of this name as one with the default bar, and Save replaces
// the item of this name.
extern "C" QDAPI const char* const QDActionNameString = "$ACTIONS";

// Row order matters: CreateDefaultActions adds the row number to kFirstTitleString to find a
// title, so row 0 asks for string 2954 and row 5 for 2959. The row whose Command is 0 ends the
// loop, so it must stay last. The title given here is used only when the string load returns no
// length.
extern "C" QDAPI const QDActionsSystemCommand QDActionsSystemCommandTable[] = {
    {1, 0x7C4E, "Categori_ze"},
    {2, 0x0A02, "_Edit Document"},
    {3, 0x0A03, "Send Docu_ment"},
    {4, 0x0A04, "_Forward"},
    {5, 0x7C3D, "_Move To Folder..."},
    {6, 0x7C3E, "_Remove From Folder"},
    {0, 0, nullptr},
};

namespace {

constexpr WORD kFirstTitleString = 2954;
constexpr DWORD kCommandFlags = 0x019D;  // menu, previewing, reading, editing, no hide-if formula
// New command actions are written as type 5. GetCommand and GetActionType take type 4 as a command
// too, and a type 4 record that was read keeps its type when it is written back.
constexpr WORD kCommandType = 5;
const char kScriptObjectPrefix[] = "$QSOBJECT_";
// Must stay equal to the fixed part of kScriptCodeFormat. QDActions::Save deletes code items by
// this prefix and QDActionBody::Save creates them by that format, so if the two differed, old code
// items would stay in the note.
const char kScriptCodePrefix[] = "$SCRIPTOBJ_";
constexpr DWORD kScriptObjectType = 20;  // compiled script code

WORD BarLength()
{
    return ODSLength(ODS_CDACTIONBAR);
}

// Fields not set here are zero. Flag bit 0x1 is therefore clear, which GetActionBarUseSystemColor
// reports as 1 for a new bar.
CDACTIONBAR NewBar()
{
    CDACTIONBAR bar{};
    bar.Signature = SIG_CDACTIONBAR;
    bar.Length = (BYTE)BarLength();
    bar.BackColor = 15;
    bar.LineStyle = 1;
    bar.LineType = 1;
    return bar;
}

template <class T>
void PutRecord(std::string& out, WORD type, const T& record)
{
    // The string is grown before the write because PcOdsWrite fills memory that must already be
    // there. The pointer is taken after the resize, since resizing may move the string's buffer.
    size_t at = out.size();
    out.resize(at + ODSLength(type));
    void* p = out.data() + at;
    PcOdsWrite(&p, type, &record, 1);
}

// Pads by the length of the whole string, while Even counts one part by itself. The two agree only
// when the part begins at an even offset: a title of 5 bytes at offset 40 ends at 45 and gets one
// pad byte, which matches Even(5) = 6.
void Pad(std::string& out)
{
    if (out.size() & 1)
        out.push_back('\0');
}

/* An item's value locked for the length of a scope. */
struct Locked {
    QDItemBody* item;
    const BYTE* value;
    explicit Locked(QDItemBody* item) : item(item), value(static_cast<const BYTE*>(item->LockValuePtr())) {}
    // The unlock also runs when reading a damaged record throws out of the scope, so the item is
    // not left locked.
    ~Locked() { item->UnlockValuePtr(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

}  // namespace

/* ---- One action ---- */

namespace {

// Differs from kCommandFlags by bit 0x0002 alone (0x019F against 0x019D), the bit behind
// SetShowInButtonBar. Both contain kNoHideIf, so a new action starts without a hide-if formula.
constexpr DWORD kNewFlags = 0x019F;
constexpr DWORD kNoHideIf = 0x0080;
constexpr WORD kListMark = 0x0010;
const char kScriptCodeFormat[] = "$SCRIPTOBJ_%u";
constexpr WORD kScriptCodeFlags = 8;

DWORD Even(DWORD n) { return n + (n & 1); }

// The name depends on the action's position in the bar: the script at index 2 keeps its code in
// "$SCRIPTOBJ_2". An action that moves needs its code stored under a new name, which is why saving
// a bar writes the code items again.
QDString ScriptCodeName(DWORD index)
{
    char name[32];
    std::snprintf(name, sizeof name, kScriptCodeFormat, (unsigned)index);
    return QDString(name);
}

/* The compiled code of a formula, or 0xC000001E when it has none. */
[[nodiscard]] QDRESULT CodeOf(const QDFormula& formula, const char** code, DWORD* length)
{
    // The formula's getters can throw a QDRESULT, and this function turns that into a returned
    // status. Callers that only measure or copy code can then treat a missing formula, a throwing
    // one and one of zero length alike.
    if (formula.IsNull())
        return QDERR_NO_BODY;
    try {
        *length = formula.GetCodeLength();
        *code = formula.GetCode();
    } catch (QDRESULT thrown) {
        return thrown;
    }
    return *length && *code ? 0 : QDERR_NO_BODY;
}

// Gives 0 for a formula without code, so GetSize can add it without a test of its own. Save
// likewise appends no bytes for such a hide-if formula, which keeps the two in step.
DWORD CodeLength(const QDFormula& formula)
{
    const char* code = nullptr;
    DWORD length = 0;
    return CodeOf(formula, &code, &length) ? 0 : length;
}

// The range is that of the commands in QDActionsSystemCommandTable, 1 to 6. A command added to the
// table must be let through here as well, or building the default bar throws.
bool ValidCommand(QDACTIONCOMMAND command) { return command >= 1 && command <= 6; }

// The data of a command action is two words, the command and then its code. For the first default
// action these are 1 and 0x7C4E. GetCommand relies on the resulting length of 4 bytes.
std::string CommandData(WORD command, WORD code)
{
    std::string data(2 * ODSLength(ODS_WORD), '\0');
    WORD words[2] = {command, code};
    void* p = data.data();
    PcOdsWrite(&p, ODS_WORD, words, 2);
    return data;
}

}  // namespace

// Record.Type stays 0, so GetActionType reports no type until one of the setters gives the action
// its contents. The other constructors start from this state and then fill it in.
QDActionBody::QDActionBody() : Record{}, Title(""), Kind(NONE)
{
    Record.Signature = SIG_CDACTION;
    Record.Length = ODSLength(ODS_CDACTION);
    Record.Flags = kNewFlags;
}

QDActionBody::QDActionBody(const QDString& title, const QDFormula& formula) : QDActionBody()
{
    QDThrowIfError(SetTitle(title));
    QDThrowIfError(SetFormula(formula));
}

QDActionBody::QDActionBody(const QDString& title, const QDOrvaneScript& script) : QDActionBody()
{
    QDThrowIfError(SetTitle(title));
    QDThrowIfError(SetOrvaneScript(script));
}

QDActionBody::QDActionBody(const QDString& title, const QDSimpleActions& actions) : QDActionBody()
{
    QDThrowIfError(SetTitle(title));
    QDThrowIfError(SetSimpleActions(actions));
}

QDActionBody::QDActionBody(const QDString& title, QDACTIONCOMMAND command, WORD code) : QDActionBody()
{
    if (!ValidCommand(command))
        QDThrow(QDERR_INVALID_PARAMETER);
    QDThrowIfError(SetTitle(title));
    // The flags are replaced as a whole here, so a command made by this constructor lacks bit
    // 0x0002. SetCommand leaves the flags as they are, and an action turned into a command by it
    // keeps its earlier ones.
    Record.Type = kCommandType;
    Record.Flags = kCommandFlags;
    Kind = RAW;
    Raw = CommandData(command, code);
    Resize();
}

QDActionBody::QDActionBody(const QDActionBody& other) : QDActionBody()
{
    QDThrowIfError(CopyBody(other));
}

QDActionBody& QDActionBody::operator=(const QDActionBody& other)
{
    if (this != &other)
        QDThrowIfError(CopyBody(other));
    return *this;
}

QDActionBody::QDActionBody(DWORD index, const BYTE* value, DWORD size, DWORD offset, DWORD* next, QDNoteBody* note)
    : QDActionBody()
{
    Read(index, value, size, offset, next, note);
}

QDActionBody::QDActionBody(DWORD index, QDItemBody* item, DWORD offset, DWORD* next) : QDActionBody()
{
    if (!item)
        QDThrow(QDERR_INVALID_PARAMETER);
    Locked locked(item);
    Read(index, locked.value, item->GetValueSize(), offset, next, item->GetNote());
}

// Reads one record at `offset` and sets `next` to the byte after it, which is how Parse walks from
// action to action. The layout is header, title, data, hide-if formula, with each variable part
// padded to an even length. Errors are thrown, and since the constructors call this, no half-read
// action comes out of it.
void QDActionBody::Read(DWORD index, const BYTE* value, DWORD size, DWORD offset, DWORD* next, QDNoteBody* note)
{
    if (!value)
        QDThrow(QDERR_INVALID_PARAMETER);
    DWORD header = ODSLength(ODS_CDACTION);
    // The first test must come first: with an offset beyond the size, the unsigned subtraction in
    // the second would wrap to a huge number and pass.
    if (offset > size || size - offset < header)
        QDThrow(QDERR_OFFSET_BEYOND_RANGE_ITEM);
    const void* p = value + offset;
    CDACTION record;
    PcOdsRead(&p, ODS_CDACTION, &record, 1);
    // Every part must lie inside the record, and the record inside the value.
    DWORD title = Even(record.TitleLen), formula = Even(record.FormulaLen);
    if (record.Length > size - offset)
        QDThrow(QDERR_OFFSET_BEYOND_RANGE_ITEM);
    // Guarantees that the subtraction for `data` below cannot wrap. With a title of 5 bytes and a
    // formula of 3, the record must be at least the header plus 6 plus 4 bytes long.
    if (record.Length < header + title + formula)
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (record.Type < 1 || record.Type > 5)
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    // The data has no length field of its own: it is what remains of the record after the header
    // and the two padded parts. A pad byte that follows odd data is therefore counted in it.
    DWORD data = record.Length - header - title - formula;
    const char* at = reinterpret_cast<const char*>(value) + offset + header;
    Record = record;
    Title = record.TitleLen ? QDString(QDPlatformText(at), record.TitleLen) : QDString("");
    at += title;
    // Only script actions are decoded at once, because their compiled code lies in another item of
    // the note. Other data is kept as raw bytes and decoded when GetFormula, GetSimpleActions or
    // GetCommand asks for it, so an action nobody touches is written back byte for byte.
    if (record.Type == 2) {
        DWORD source = data;
        // The source has no terminator: a pad byte after an odd source is not part of it.
        if (source && at[source - 1] == 0)
            --source;
        QDString text = source ? QDString(QDPlatformText(at), source) : QDString("");
        // A script action cannot be read without a note to fetch its code from, so one such action
        // makes the parse of a bar without a note fail with QDERR_NO_BODY.
        if (!note)
            QDThrow(QDERR_NO_BODY);
        QDItem item;
        QDThrowIfError(note->GetItem(ScriptCodeName(index), &item));
        DWORD codeLength = item.GetValueSize();
        // The item's value starts with a word that is not part of the code, and the read below
        // skips it. A value of 102 bytes gives 100 bytes of code, and one of 2 bytes or fewer
        // gives a script with source only.
        std::string code(codeLength > 2 ? codeLength - 2 : 0, '\0');
        if (!code.empty())
            QDThrowIfError(item.Read(ODSLength(ODS_WORD), (DWORD)code.size(), code.data()));
        Script = code.empty() ? QDOrvaneScript(text) : QDOrvaneScript(text, code.data(), (DWORD)code.size());
        Kind = SCRIPT;
    } else {
        Raw.assign(at, data);
        Kind = RAW;
    }
    at += data;
    if (record.FormulaLen) {
        // With kNoHideIf set, the formula is not decoded even if the record has bytes for it. A
        // formula that fails to decode does not fail the action either: both cases leave HideIf
        // null and go on to keep the bytes.
        if (!(record.Flags & kNoHideIf)) {
            try {
                HideIf = QDFormula(at, record.FormulaLen, 0);
            } catch (QDRESULT) {
                HideIf = QDFormula();
            }
        }
        // Bytes the formula cannot be made of, or that the flags say are no formula, are kept so
        // that the record is written back with the lengths it states.
        if (HideIf.IsNull())
            HideIfBytes.assign(at, record.FormulaLen);
    }
    if (next)
        *next = offset + record.Length;
}

// Drops the action's contents but leaves title, flags, hide-if formula and Record.Type alone. Each
// caller must then set Kind and, unless it copies the whole record, Record.Type to match, because
// the getters test both.
void QDActionBody::FreeActionBuffer()
{
    Kind = NONE;
    Raw.clear();
    Formula = QDFormula();
    Script = QDOrvaneScript();
    Actions.DeleteBody();
}

namespace {
/* Lists are handed on by sharing their body: a list's own copy would copy its actions. */
void Share(QDSimpleActions* to, const QDSimpleActions& from)
{
    static_cast<QDSmartPtr&>(*to) = static_cast<const QDSmartPtr&>(from);
}
}  // namespace

QDRESULT QDActionBody::CopyBody(const QDActionBody& other)
{
    FreeActionBuffer();
    Record = other.Record;
    Title = other.Title;
    HideIf = other.HideIf;
    HideIfBytes = other.HideIfBytes;
    Kind = other.Kind;
    Raw = other.Raw;
    Formula = other.Formula;
    Script = other.Script;
    // Copies of an action share one list of simple actions. SetSimpleActions replaces the shared
    // body instead of changing it, so a new list given to one copy does not show in the other.
    Share(&Actions, other.Actions);
    return 0;
}

// The unpadded length of what DataBytes will produce. The two must change together: Save compares
// the record it built with GetSize and refuses to store it when they differ.
DWORD QDActionBody::DataLength() const
{
    switch (Kind) {
    case FORMULA: return CodeLength(Formula);
    case SCRIPT: return Script.IsNull() ? 0 : Script.GetSourceCodeLength();
    case LIST: return Actions.IsNull() ? 0 : Actions.GetSize() + ODSLength(ODS_WORD);
    case RAW: return (DWORD)Raw.size();
    default: return 0;
    }
}

// Kept hide-if bytes take precedence over the HideIf formula, the same choice Save makes when it
// writes them. For a title of 5 bytes, data of 4 and a hide-if formula of 7, the size is the
// header plus 6 + 4 + 8.
DWORD QDActionBody::GetSize() const
{
    DWORD hideIf = HideIfBytes.empty() ? CodeLength(HideIf) : (DWORD)HideIfBytes.size();
    return ODSLength(ODS_CDACTION) + Even(Title.GetBufLength()) + Even(DataLength()) + Even(hideIf);
}

QDACTIONTYPE QDActionBody::GetActionType() const
{
    switch (Record.Type) {
    case 1: return QDACTIONTYPE_FORMULA;
    case 2: return QDACTIONTYPE_SCRIPT;
    case 3: return QDACTIONTYPE_SIMPLE_ACTIONS;
    case 4:
    case 5: return QDACTIONTYPE_COMMAND;
    default: return QDACTIONTYPE_NONE;
    }
}

QDRESULT QDActionBody::SetFlag(DWORD mask, int on)
{
    Record.Flags = on ? (Record.Flags | mask) : (Record.Flags & ~mask);
    return 0;
}

QDRESULT QDActionBody::SetIconIndex(DWORD index)
{
    Record.IconIndex = (WORD)index;
    return 0;
}

QDRESULT QDActionBody::SetTitle(const QDString& title)
{
    DWORD length = title.GetBufLength();
    // The title's length must fit the record's 16-bit TitleLen, and the whole action must fit in
    // one value. The new size is worked out before anything changes, so a refused title leaves the
    // old one: a 100-byte action whose title goes from 5 to 8 bytes would need 100 - 6 + 8 = 102.
    if (length > 0xFFFFu || GetSize() - Even(Title.GetBufLength()) + Even(length) > MAXVALUELENGTH)
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    Title = title;
    Record.TitleLen = (WORD)length;
    Resize();
    return 0;
}

QDACTIONCOMMAND QDActionBody::GetCommand() const
{
    // Throws unless the action is a command with exactly the two words CommandData writes. A
    // well-formed command with a number outside 1 to 6 does not throw but comes back as
    // QDACTIONCOMMAND_NONE.
    if ((Record.Type != 4 && Record.Type != 5) || Kind != RAW || Raw.size() != 4)
        QDThrow(QDERR_WRONG_SITUATION);
    WORD words[2] = {0, 0};
    const void* p = Raw.data();
    PcOdsRead(&p, ODS_WORD, words, 2);
    return ValidCommand((QDACTIONCOMMAND)words[0]) ? (QDACTIONCOMMAND)words[0] : QDACTIONCOMMAND_NONE;
}

QDRESULT QDActionBody::SetCommand(QDACTIONCOMMAND command)
{
    if (!ValidCommand(command))
        QDThrow(QDERR_INVALID_PARAMETER);
    FreeActionBuffer();
    Kind = RAW;
    // The code word is written as 0, unlike in the constructor, which takes the code from its
    // caller.
    Raw = CommandData(command, 0);
    Record.Type = kCommandType;
    Resize();
    return 0;
}

QDRESULT QDActionBody::SetFormula(const QDFormula& formula)
{
    const char* code = nullptr;
    DWORD length = 0;
    // The code is checked before the old contents are freed, so a formula without code is reported
    // and the action stays as it was.
    if (QDRESULT status = CodeOf(formula, &code, &length))
        return QDReport(status);
    FreeActionBuffer();
    Kind = FORMULA;
    Formula = formula;
    Record.Type = 1;
    Resize();
    return 0;
}

QDRESULT QDActionBody::SetOrvaneScript(const QDOrvaneScript& script)
{
    if (script.IsNull())
        return QDReport(QDERR_NO_BODY);
    FreeActionBuffer();
    Kind = SCRIPT;
    Script = script;
    Record.Type = 2;
    Resize();
    return 0;
}

QDRESULT QDActionBody::SetSimpleActions(const QDSimpleActions& actions)
{
    if (actions.IsNull())
        return QDReport(QDERR_NO_BODY);
    // The copy is made before the old contents are freed: `actions` may share its body with this
    // action's list, and a copy that throws must leave the action unchanged. It also gives the
    // action its own list, apart from the caller's.
    QDSimpleActions copy(actions);
    FreeActionBuffer();
    Kind = LIST;
    Share(&Actions, copy);
    Record.Type = 3;
    Resize();
    return 0;
}

QDRESULT QDActionBody::SetHideIfFormula(const QDFormula& formula)
{
    // A null formula is accepted and removes the hide-if formula. In both cases the bytes kept
    // from reading are dropped, because GetSize and Save would otherwise go on using them instead
    // of the new formula.
    HideIf = formula.IsNull() ? QDFormula() : formula;
    HideIfBytes.clear();
    Record.Flags &= ~kNoHideIf;
    Record.FormulaLen = (WORD)CodeLength(HideIf);
    Resize();
    return 0;
}

QDRESULT QDActionBody::GetFormula(QDFormula* out) const
{
    if (Record.Type != 1 || !out)
        return QDReport(QDERR_WRONG_SITUATION);
    // An action read from a stored value still holds its formula as raw code, so the caller's
    // formula is built from it on each call. An action set by SetFormula hands out the formula it
    // holds.
    if (Kind == RAW && !Raw.empty())
        return out->SetCode(Raw.data(), (DWORD)Raw.size(), 0);
    if (Kind == FORMULA) {
        *out = Formula;
        return 0;
    }
    return QDReport(QDERR_WRONG_SITUATION);
}

QDRESULT QDActionBody::GetOrvaneScript(QDOrvaneScript* out) const
{
    if (Record.Type != 2 || !out || Kind != SCRIPT)
        return QDReport(QDERR_WRONG_SITUATION);
    *out = Script;
    return 0;
}

QDRESULT QDActionBody::GetSimpleActions(QDSimpleActions* out) const
{
    if (Record.Type != 3 || !out)
        return QDReport(QDERR_WRONG_SITUATION);
    if (Kind == LIST) {
        Share(out, Actions);
        return 0;
    }
    // A list read from a value is parsed into a new object on each call and not kept, so the
    // action goes on holding the raw bytes it was read with.
    if (Kind != RAW)
        return QDReport(QDERR_WRONG_SITUATION);
    // The stored list follows its mark word; data too short to hold both is damage.
    if (Raw.size() < 2u + ODSLength(ODS_CDACTIONHEADER))
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    QDSimpleActions read;
    // A list cut short (a warning) is not handed out either: the caller keeps what it held.
    if (QDRESULT status = read.ParseSimpleActions(Raw.data() + 2, (DWORD)Raw.size() - 2))
        return status;
    Share(out, read);
    return 0;
}

QDRESULT QDActionBody::GetHideIfFormula(QDFormula* out) const
{
    // An action whose flags say it has no hide-if formula gives the same error as one whose stored
    // formula could not be decoded. In neither case is `out` touched.
    if ((Record.Flags & kNoHideIf) || !out || HideIf.IsNull())
        return QDReport(QDERR_WRONG_SITUATION);
    *out = HideIf;
    return 0;
}

QDRESULT QDActionBody::DataBytes(std::string* out) const
{
    out->clear();
    switch (Kind) {
    case FORMULA: {
        const char* code = nullptr;
        DWORD length = 0;
        if (QDRESULT status = CodeOf(Formula, &code, &length))
            return status;
        out->assign(code, length);
        return 0;
    }
    case SCRIPT:
        if (Script.GetSourceCodeLength())
            out->assign(Script.GetSource().GetBuf(), Script.GetSourceCodeLength());
        return 0;
    case LIST: {
        // The 2 extra bytes hold kListMark, and DataLength counts them too. PcOdsWrite moves `p`
        // past the mark, so the list is written straight after it.
        out->assign(Actions.GetSize() + 2, '\0');
        void* p = out->data();
        PcOdsWrite(&p, ODS_WORD, &kListMark, 1);
        void* next = nullptr;
        return Actions.Update(p, &next);
    }
    case RAW: *out = Raw; return 0;
    default: return 0;
    }
}

// Appends the action's record to `value`, which must have an even length for the padding to come
// out as GetSize counts it. On failure `value` may already hold part of the record, so callers
// must discard it.
QDRESULT QDActionBody::Save(DWORD index, std::string* value, QDNoteBody* note) const
{
    if (!value)
        return QDReport(QDERR_INVALID_PARAMETER);
    std::string data;
    if (QDRESULT status = DataBytes(&data))
        return QDReport(status);
    CDACTION record = Record;
    // The length is computed from the current contents instead of taken from the record, because
    // lengths kept since the last change need not match what is written now.
    record.Length = GetSize();
    size_t start = value->size();
    PutRecord(*value, ODS_CDACTION, record);
    value->append(Title.GetBuf(), Title.GetBufLength());
    Pad(*value);
    value->append(data);
    Pad(*value);
    const char* code = nullptr;
    DWORD length = 0;
    if (!HideIfBytes.empty())
        value->append(HideIfBytes);
    else if (CodeOf(HideIf, &code, &length) == 0)
        value->append(code, length);
    Pad(*value);
    // Catches any disagreement between the bytes written and the stated length. Parse finds the
    // next action by that length, so a wrong one would make every later action in the bar
    // unreadable.
    if (value->size() - start != record.Length)
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    // The code item is written last, after the record has passed its check, so an action that
    // cannot be written leaves no code item behind. Without a note the compiled code is not stored
    // and the record holds only the source.
    if (Kind == SCRIPT && note && Script.HasObjectCode()) {
        QDRESULT status = note->CreateItem(ScriptCodeName(index), kScriptObjectType, Script.GetObjectCode(),
                                           Script.GetObjectCodeLength(), kScriptCodeFlags, QDITEMOPTION_REPLACE,
                                           nullptr);
        if (status)
            return status;
    }
    return 0;
}

QDRESULT QDActionBody::Save(DWORD index, QDItemBody* item, DWORD offset, DWORD* next) const
{
    if (!item)
        return QDReport(QDERR_INVALID_PARAMETER);
    std::string record;
    if (QDRESULT status = Save(index, &record, item->GetNote()))
        return status;
    if (QDRESULT status = item->Write(offset, (DWORD)record.size(), record.data()))
        return status;
    if (next)
        *next = offset + (DWORD)record.size();
    return 0;
}

/* ---- The action handle ---- */

QDAction::QDAction(const QDString& title, const QDFormula& formula) : QDHandle<QDActionBody>(new QDActionBody(title, formula)) {}
QDAction::QDAction(const QDString& title, const QDOrvaneScript& script) : QDHandle<QDActionBody>(new QDActionBody(title, script)) {}
QDAction::QDAction(const QDString& title, const QDSimpleActions& actions)
    : QDHandle<QDActionBody>(new QDActionBody(title, actions))
{
}
QDAction::QDAction(const QDString& title, const QDSimpleAction& action)
{
    // An action body knows only lists, so a single simple action is wrapped in a list of one.
    // SetSimpleAction does the same.
    QDSimpleActions list;
    QDThrowIfError(list.Append(action));
    QDHandle<QDActionBody>::operator=(new QDActionBody(title, list));
}

QDString QDAction::GetTitle() const { return BodyOrThrow()->GetTitle(); }
WORD QDAction::GetIconIndex() const { return BodyOrThrow()->GetIconIndex(); }
QDACTIONTYPE QDAction::GetActionType() const { return BodyOrThrow()->GetActionType(); }
QDACTIONCOMMAND QDAction::GetCommand() const { return BodyOrThrow()->GetCommand(); }
DWORD QDAction::GetSize() const { return BodyOrThrow()->GetSize(); }

// Gives this handle a body of its own before a change, so that other handles on the same body do
// not see it. The handle may point to a different body afterwards, so callers must fetch body()
// again after this call.
QDRESULT QDAction::PrepareToModify(int create)
{
    QDActionBody* current = body();
    if (!current) {
        if (!create)
            return QDERR_NO_BODY;
        QDHandle<QDActionBody>::operator=(new QDActionBody());
        return 0;
    }
    if (current->RefCount > 1)
        QDHandle<QDActionBody>::operator=(new QDActionBody(*current));
    return 0;
}

#define QDACTION_FLAG(Name, Bit)                                      \
    int QDAction::Get##Name() const { return BodyOrThrow()->GetFlag(Bit); } \
    QDRESULT QDAction::Set##Name(int on)                              \
    {                                                                 \
        QDThrowIfError(PrepareToModify(FALSE));                       \
        return body()->SetFlag(Bit, on);                              \
    }
// These setters do not create an action: on an empty handle they throw. Bit 0x0080 has no entry
// here because it belongs to the hide-if formula and is cleared by SetHideIfFormula.
QDACTION_FLAG(ShowInMenu, 0x0001)
QDACTION_FLAG(ShowInButtonBar, 0x0002)
QDACTION_FLAG(ShowWhenPreviewing, 0x0004)
QDACTION_FLAG(ShowWhenReading, 0x0008)
QDACTION_FLAG(ShowWhenEditing, 0x0010)
QDACTION_FLAG(PublishWithOLE, 0x0020)
QDACTION_FLAG(CloseOLEObject, 0x0040)
QDACTION_FLAG(ShowWhenEditingPreview, 0x0100)
QDACTION_FLAG(OLEWindowToFront, 0x1000)
QDACTION_FLAG(HideFromPellum, 0x2000)
QDACTION_FLAG(HideFromWeb, 0x4000)
#undef QDACTION_FLAG

QDRESULT QDAction::SetIconIndex(DWORD index)
{
    if (QDRESULT status = PrepareToModify(FALSE))
        return QDReport(status);
    return body()->SetIconIndex(index);
}

#define QDACTION_SETTER(Name, Type)               \
    QDRESULT QDAction::Name(Type value)           \
    {                                             \
        QDThrowIfError(PrepareToModify(TRUE));    \
        return body()->Name(value);               \
    }
// Unlike the flag setters, these create an empty action when the handle has none, so an action can
// be built up from a default handle one part at a time.
QDACTION_SETTER(SetTitle, const QDString&)
QDACTION_SETTER(SetFormula, const QDFormula&)
QDACTION_SETTER(SetOrvaneScript, const QDOrvaneScript&)
QDACTION_SETTER(SetSimpleActions, const QDSimpleActions&)
QDACTION_SETTER(SetCommand, QDACTIONCOMMAND)
QDACTION_SETTER(SetHideIfFormula, const QDFormula&)
#undef QDACTION_SETTER

QDRESULT QDAction::SetSimpleAction(const QDSimpleAction& action)
{
    QDSimpleActions list;
    if (QDRESULT status = list.Append(action))
        return status;
    return SetSimpleActions(list);
}

QDRESULT QDAction::GetFormula(QDFormula* out) const
{
    return ForwardResult([&](QDActionBody* action) { return action->GetFormula(out); });
}
QDRESULT QDAction::GetOrvaneScript(QDOrvaneScript* out) const
{
    return ForwardResult([&](QDActionBody* action) { return action->GetOrvaneScript(out); });
}
QDRESULT QDAction::GetSimpleActions(QDSimpleActions* out) const
{
    return ForwardResult([&](QDActionBody* action) { return action->GetSimpleActions(out); });
}
QDRESULT QDAction::GetHideIfFormula(QDFormula* out) const
{
    return ForwardResult([&](QDActionBody* action) { return action->GetHideIfFormula(out); });
}

/* ---- The body ---- */

namespace {

/* The value of a bar without actions: the type word and the bar record. */
std::string EmptyValue(const CDACTIONBAR& bar)
{
    std::string value;
    WORD type = TYPE_COMPOSITE;
    value.append(reinterpret_cast<const char*>(&type), 2);
    PutRecord(value, ODS_CDACTIONBAR, bar);
    Pad(value);
    return value;
}

/* The value of a new bar before its actions are added. */
const std::string& NewValue()
{
    // Built on the first call and then reused by every new bar. Being never destroyed, it can
    // still be used by code that runs while the program's static objects are torn down.
    static const std::string& value = *new std::string(EmptyValue(NewBar()));  // never destroyed
    return value;
}

}  // namespace

QDActionsBody::QDActionsBody(Empty) : QDActionsBody(NewValue().data(), (WORD)NewValue().size())
{
    // AppendInternal and CreateDefaultActions refuse to work on a bar that is not parsed. A new
    // bar has nothing to parse, so it is marked parsed from the start and its record is set
    // directly.
    Parsed = TRUE;
    Bar = NewBar();
    QDThrowIfError(ReallocateArray(0));
}

QDActionsBody::QDActionsBody() : QDActionsBody(Empty{})
{
    QDThrowIfError(CreateDefaultActions());
    // The base was built with the value of an empty bar. Without this step the actions would be in
    // the array but not in the stored value.
    QDThrowIfError(RewriteActionsBody());
}

QDActionsBody::QDActionsBody(QDActionsBody* other) : QDActionsBody(Empty{})
{
    if (!other)
        QDThrow(QDERR_INVALID_PARAMETER);
    // The source must be parsed first, or its Bar, Actions and Count would be copied while still
    // empty.
    QDThrowIfError(other->ParseActionData());
    Bar = other->Bar;
    QDThrowIfError(ReallocateArray(other->Count));
    Actions = other->Actions;
    Count = other->Count;
    QDThrowIfError(RewriteActionsBody());
}

QDActionsBody::QDActionsBody(const void* value, WORD size)
    : QDItemBody(value, TYPE_COMPOSITE, size), Parsed(FALSE), Bar{}, Count(0), Capacity(0)
{
}

QDActionsBody::QDActionsBody(QDNoteBody* note, BLOCKID item, WORD type, WORD flags, BLOCKID value, DWORD length)
    : QDItemBody(note, item, type, flags, value, length), Parsed(FALSE), Bar{}, Count(0), Capacity(0)
{
    QDAssert(type == TYPE_COMPOSITE && length >= 2u + BarLength(),
             "(itemtype == TYPE_COMPOSITE) && (valuesize >= (QDINT) (ODSLength(_CDACTIONBAR) + sizeof(WORD)))",
             __FILE__, __LINE__);
}

void QDActionsBody::UpdateItemBody(BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length)
{
    QDItemBody::UpdateItemBody(item, datatype, itemflags, value, length);
    // The parsed actions came from the value just replaced, so they are dropped and the next use
    // parses the new one.
    Unparse();
}

void QDActionsBody::Unparse() const
{
    Actions.clear();
    Actions.shrink_to_fit();
    Count = Capacity = 0;
    Parsed = FALSE;
}

// Does nothing on a parsed bar; otherwise reads the bar record and then every action. `note` is
// where script actions find their code, and a null one means the note of this item. On any failure
// the bar goes back to unparsed, so a later call tries again and nobody sees half a bar.
QDRESULT QDActionsBody::Parse(QDNoteBody* note) const
{
    if (Parsed)
        return 0;
    // Parsing on first need fills the body's cache; what the bar says does not change.
    auto* self = const_cast<QDActionsBody*>(this);
    if (!note)
        note = GetNote();
    // Set before the work is done because AppendInternal refuses an unparsed bar. The failure path
    // below resets it through Unparse.
    Parsed = TRUE;
    QDRESULT status = self->ReallocateArray(0);
    const BYTE* value = static_cast<const BYTE*>(self->LockValuePtr());
    DWORD size = GetValueSize();
    DWORD at = 2 + BarLength();
    if (!status && (!value || size < at))
        status = QDERR_OFFSET_BEYOND_RANGE_ITEM;
    if (!status) {
        const void* p = value + 2;
        PcOdsRead(&p, ODS_CDACTIONBAR, &Bar, 1);
        try {
            // `position` names the code item of a script action, so it must count all actions, not
            // just scripts. Each action moves `at` to the end of its record; bytes left at the end
            // that are too few for a header make the whole parse fail.
            for (DWORD position = 0; at < size && !status; ++position)
                status = self->AppendInternal(QDAction(new QDActionBody(position, value, size, at, &at, note)));
        } catch (QDRESULT thrown) {
            status = thrown;
        }
    }
    self->UnlockValuePtr();
    if (status) {
        Unparse();
        return QDReport(status);
    }
    return 0;
}

QDRESULT QDActionsBody::ReallocateArray(DWORD n)
{
    // Rounds up to the next multiple of ten above n, so the result is always greater than n: 0
    // gives 10, 9 gives 10, 10 gives 20 and 25 gives 30.
    DWORD capacity = (n / 10) * 10 + 10;
    try {
        Actions.reserve(capacity);
    } catch (const std::bad_alloc&) {
        return QDReport(QDERR_NO_MEMORY);
    }
    Capacity = capacity;
    return 0;
}

QDRESULT QDActionsBody::AppendInternal(const QDAction& action)
{
    if (!Parsed)
        return QDReport(QDERR_NO_BODY);
    if (Count >= Capacity)
        if (QDRESULT status = ReallocateArray(Count + 1))
            return status;
    Actions.push_back(action);
    Count = (DWORD)Actions.size();
    return 0;
}

QDRESULT QDActionsBody::CreateDefaultActions()
{
    if (!Parsed)
        return QDReport(QDERR_NO_BODY);
    for (WORD row = 0; QDActionsSystemCommandTable[row].Command; ++row) {
        const QDActionsSystemCommand& command = QDActionsSystemCommandTable[row];
        char text[129];
        WORD length = PcStringLoad(0, (STATUS)(kFirstTitleString + row), text, sizeof text);
        QDString title = length > 0 ? QDString(QDPlatformText(text), length) : QDString(command.Title);
        QDAction action(new QDActionBody(title, (QDACTIONCOMMAND)command.Command, command.Code));
        if (QDRESULT status = AppendInternal(action))
            return status;
    }
    return 0;
}

// Throws when the bar cannot be parsed or the index is past the end. The reference points into the
// array, so inserting or deleting actions, or replacing the item's value, can leave it dangling.
QDAction& QDActionsBody::operator[](DWORD index)
{
    QDThrowIfError(Parse());
    if (index >= Actions.size())
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return Actions[index];
}

// Builds the full value from the parsed bar: type word, bar record, then the actions in order.
// Script actions also write their code items into `note` on the way, so a failure at a later
// action leaves the earlier code items written.
QDRESULT QDActionsBody::BuildValue(std::string* value, QDNoteBody* note)
{
    if (QDRESULT status = Parse())
        return status;
    if (!note)
        note = GetNote();
    *value = EmptyValue(Bar);
    for (DWORD i = 0; i < Actions.size(); ++i)
        if (QDRESULT status = Actions[i].GetActionBody()->Save(i, value, note))
            return status;
    if (value->size() > MAXVALUELENGTH)
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    return 0;
}

QDRESULT QDActionsBody::StoreValue(const std::string& value)
{
    if (!IsNoteItem())
        return Assign(value.data(), QDITEMTYPE_ACTION_BAR, (DWORD)value.size());
    // A note's item is replaced by a new item holding the value, as the note's other kinds do.
    MEMHANDLE block = NULLHANDLE;
    if (STATUS status = PcMemAlloc(MEM_SHARE, (DWORD)value.size(), &block))
        return QDReport(QDPlatformStatus(status));
    // Until the block is handed over it belongs to this function, which frees it when it cannot be
    // locked. It is unlocked before SetNoteItemValue gets it.
    void* p = PcMemLock(block);
    if (!p) {
        PcMemFree(block);
        return QDReport(QDERR_NO_MEMORY);
    }
    std::memcpy(p, value.data(), value.size());
    PcMemUnlock(block);
    return SetNoteItemValue(BLOCKID{block, 0}, (DWORD)value.size());
}

QDRESULT QDActionsBody::RewriteActionsBody(QDNoteBody* note)
{
    std::string value;
    if (QDRESULT status = BuildValue(&value, note))
        return status;
    if (QDRESULT status = StoreValue(value))
        return status;
    Count = (DWORD)Actions.size();
    return 0;
}

QDRESULT QDActionsBody::Insert(DWORD position, const QDAction& action)
{
    if (QDRESULT status = Parse())
        return status;
    // An empty action would leave a bar that cannot be written.
    if (action.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    // A position past the end means the end: in a bar of 6 actions, position 9 becomes 6. Append
    // relies on this by passing the largest DWORD.
    if (position > Actions.size())
        position = (DWORD)Actions.size();
    if (Count >= Capacity)
        if (QDRESULT status = ReallocateArray(Count + 1))
            return status;
    Actions.insert(Actions.begin() + position, action);
    Count = (DWORD)Actions.size();
    QDRESULT status = RewriteActionsBody();
    // The action is taken out again only on an error. A status that is just a warning means the
    // value was stored, so the action stays and the warning goes to the caller.
    if (QDIsError(status)) {
        Actions.erase(Actions.begin() + position);
        Count = (DWORD)Actions.size();
    }
    return status;
}

QDRESULT QDActionsBody::Append(const QDAction& action)
{
    return Insert(0xFFFFFFFFu, action);
}

QDRESULT QDActionsBody::Delete(DWORD position, DWORD count)
{
    if (QDRESULT status = Parse())
        return status;
    DWORD total = (DWORD)Actions.size();
    // A position equal to the number of actions is allowed and deletes nothing. It is a warning if
    // `count` is above 0, and not an error.
    if (position > total)
        return QDReport(QDERR_SUBSCRIPT_RANGE);
    QDRESULT result = 0;
    // Comparing with the remainder avoids position + count, which could overflow. With 6 actions,
    // Delete(4, 5) cuts the count to 2, removes the last two and returns the warning.
    if (count > total - position) {
        count = total - position;
        result = QDWARN_END_DATA_REACHED;
    }
    // Kept so that the bar can be put back whole if the shorter value cannot be stored. Copying
    // the vector copies handles, not the contents of the actions.
    std::vector<QDAction> kept(Actions);
    Actions.erase(Actions.begin() + position, Actions.begin() + position + count);
    Count = (DWORD)Actions.size();
    QDRESULT status = RewriteActionsBody();
    if (QDIsError(status)) {
        Actions.swap(kept);
        Count = (DWORD)Actions.size();
        return status;
    }
    return result;
}

int QDActionsBody::GetFlag(DWORD mask)
{
    return (GetBar().Flags & mask) ? 1 : 0;
}

QDRESULT QDActionsBody::SetFlag(DWORD mask, int on)
{
    if (QDRESULT status = Parse())
        return status;
    Bar.Flags = on ? (Bar.Flags | mask) : (Bar.Flags & ~mask);
    return RewriteActionBarRecord();
}

QDACTIONBARLINETYPE QDActionsBody::GetActionBarLineType()
{
    WORD type = GetBar().LineType;
    // A stored type outside 1 to 3 is reported as QDACTIONBARLINETYPE_0, and the record keeps the
    // number it has. The style getter treats anything outside 1 to 4 in the same way.
    return type >= 1 && type <= 3 ? (QDACTIONBARLINETYPE)type : QDACTIONBARLINETYPE_0;
}

QDACTIONBARLINESTYLE QDActionsBody::GetActionBarLineStyle()
{
    WORD style = GetBar().LineStyle;
    return style >= 1 && style <= 4 ? (QDACTIONBARLINESTYLE)style : QDACTIONBARLINESTYLE_NONE;
}

WORD QDActionsBody::GetActionBarLineLength() { return GetBar().LineLength; }
WORD QDActionsBody::GetActionBarLineColor() { return GetBar().LineColor; }
WORD QDActionsBody::GetActionBarBackgroundColor() { return GetBar().BackColor; }

/* Changes one field of the bar record and writes the record again. */
#define QDACTIONSBODY_BAR_SETTER(Name, Type, Field, Valid)  \
    QDRESULT QDActionsBody::Name(Type value)                 \
    {                                                        \
        if (QDRESULT status = Parse())                       \
            return status;                                   \
        if (!(Valid))                                        \
            return QDReport(QDERR_INVALID_PARAMETER);        \
        Bar.Field = (WORD)value;                             \
        return RewriteActionBarRecord();                     \
    }
// Each setter parses before it changes its field: on an unparsed bar the other fields of Bar would
// not hold the stored values when the record is written. Line type 0 is accepted, whereas line
// style must be 1 to 4.
QDACTIONSBODY_BAR_SETTER(SetActionBarLineType, QDACTIONBARLINETYPE, LineType, value <= 3)
QDACTIONSBODY_BAR_SETTER(SetActionBarLineStyle, QDACTIONBARLINESTYLE, LineStyle, value >= 1 && value <= 4)
QDACTIONSBODY_BAR_SETTER(SetActionBarLineLength, DWORD, LineLength, true)
QDACTIONSBODY_BAR_SETTER(SetActionBarLineColor, WORD, LineColor, true)
QDACTIONSBODY_BAR_SETTER(SetActionBarBackgroundColor, WORD, BackColor, true)
#undef QDACTIONSBODY_BAR_SETTER

DWORD QDActionsBody::GetCount() const
{
    QDThrowIfError(Parse());
    return Count;
}

DWORD QDActionsBody::GetSize()
{
    QDThrowIfError(Parse());
    // Leaves out the 2-byte type word at the start. This is the size of the stored value, so a
    // change made to an action through operator[] does not show until the value is built and
    // stored again.
    return GetValueSize() - 2;
}

const CDACTIONBAR& QDActionsBody::GetBar()
{
    QDThrowIfError(Parse());
    return Bar;
}

/* ---- The handle ---- */

QDActions::QDActions(const QDItem& item) : QDItem()
{
    *this = item;
}

QDActions& QDActions::operator=(const QDActions& other)
{
    QDItem::operator=(other);
    return *this;
}

QDActions& QDActions::operator=(const QDItem& item)
{
    QDCLASSID handle = item.GetClassID();
    QDItemBody* other = item.GetItemBody();
    // A plain item handle is accepted if its body is an action bar body or if it has none. This
    // check makes the cast in GetActionsBody valid, and it comes before the assignment so that a
    // refused item leaves the handle unchanged.
    if ((handle != QDCLASSID_QDACTIONS && handle != QDCLASSID_QDITEM) ||
        (other && other->GetClassID() != QDCLASSID_QDACTIONSBODY))
        QDThrow(QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    QDItem::operator=(item);
    return *this;
}

QDActions::~QDActions() = default;

QDActionsBody* QDActions::GetActionsBody() const
{
    if (!GetItemBody())
        QDThrow(QDERR_NO_BODY);
    return static_cast<QDActionsBody*>(GetItemBody());
}

DWORD QDActions::GetCount() const
{
    return GetActionsBody()->GetCount();
}

DWORD QDActions::GetSize() const
{
    return GetActionsBody()->GetSize();
}

QDRESULT QDActions::Load(QDNoteBody* note)
{
    if (!note)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDString name(QDActionNameString);
    if (!note->HasItem(name)) {
        *this = QDActions(QDItem(new QDActionsBody()));
        return 0;
    }
    QDItem item;
    if (QDRESULT status = note->GetItem(name, &item))
        return status;
    // The bar gets a copy of its own: the note's item may change or go while the bar is kept.
    // Script actions take their code from the note's items now, while the note is at hand.
    QDItemBody* stored = item.GetItemBody();
    QDActions loaded;
    try {
        if (stored->GetClassID() == QDCLASSID_QDACTIONSBODY) {
            loaded = QDActions(QDItem(new QDActionsBody(static_cast<QDActionsBody*>(stored))));
        } else {
            // An item this session wrote under another kind of composite item is read the same way.
            DWORD size = stored->GetValueSize();
            // The lower limit ensures there is a whole bar record to read, and the upper one is
            // tested before the size is narrowed to a WORD below.
            if (stored->GetDataType() != TYPE_COMPOSITE || size < 2u + BarLength() || size > MAXVALUELENGTH)
                return QDReport(QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
            QDActionsBody* body = nullptr;
            {
                Locked locked(stored);
                body = new QDActionsBody(locked.value, (WORD)size);
                loaded = QDActions(QDItem(body));
            }
            // The new body does not belong to the note, so the note is passed in; without it, a
            // bar with a script action could not be read. A failure here returns before this
            // handle is assigned, so it keeps the bar it had.
            if (QDRESULT status = body->Parse(note))
                return status;
        }
    } catch (QDRESULT thrown) {
        return QDReport(thrown);
    }
    *this = loaded;
    return 0;
}

QDAction& QDActions::operator[](DWORD index) const
{
    // The handle in the bar's own array: an action changed through it is changed in the bar.
    return (*GetActionsBody())[index];
}

QDRESULT QDActions::PrepareToModify(int create)
{
    QDActionsBody* current = static_cast<QDActionsBody*>(GetItemBody());
    if (!current) {
        if (!create)
            return QDERR_NO_BODY;
        *this = QDActions(QDItem(new QDActionsBody()));
        return 0;
    }
    if (current->RefCount > 1)
        *this = QDActions(QDItem(current->Copy()));
    return 0;
}

QDRESULT QDActions::Insert(DWORD position, const QDAction& action)
{
    // Tested before PrepareToModify, so that a refused action neither creates a default bar in an
    // empty handle nor splits a shared one.
    if (action.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    QDThrowIfError(PrepareToModify(TRUE));
    return GetActionsBody()->Insert(position, action);
}

QDRESULT QDActions::Append(const QDAction& action)
{
    if (action.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    QDThrowIfError(PrepareToModify(TRUE));
    return GetActionsBody()->Append(action);
}

QDRESULT QDActions::Delete(DWORD position, DWORD count)
{
    if (QDRESULT status = PrepareToModify(FALSE))
        return QDReport(status);
    return GetActionsBody()->Delete(position, count);
}

QDACTIONBARLINETYPE QDActions::GetActionBarLineType() const { return GetActionsBody()->GetActionBarLineType(); }
QDACTIONBARLINESTYLE QDActions::GetActionBarLineStyle() const { return GetActionsBody()->GetActionBarLineStyle(); }
WORD QDActions::GetActionBarLineLength() const { return GetActionsBody()->GetActionBarLineLength(); }
WORD QDActions::GetActionBarLineColor() const { return GetActionsBody()->GetActionBarLineColor(); }
WORD QDActions::GetActionBarBackgroundColor() const { return GetActionsBody()->GetActionBarBackgroundColor(); }
// The flag bit has the opposite sense: bit 0x1 set means the system color is not used.
// SetActionBarUseSystemColor inverts its argument for the same reason, so passing 1 clears the
// bit.
int QDActions::GetActionBarUseSystemColor() const { return !GetActionsBody()->GetFlag(0x1); }

QDRESULT QDActions::SetActionBarUseSystemColor(int use)
{
    QDThrowIfError(PrepareToModify(TRUE));
    return GetActionsBody()->SetFlag(0x1, !use);
}

#define QDACTIONS_BAR_SETTER(Name, Type)          \
    QDRESULT QDActions::Name(Type value)          \
    {                                             \
        QDThrowIfError(PrepareToModify(TRUE));    \
        return GetActionsBody()->Name(value);     \
    }
QDACTIONS_BAR_SETTER(SetActionBarLineType, QDACTIONBARLINETYPE)
QDACTIONS_BAR_SETTER(SetActionBarLineStyle, QDACTIONBARLINESTYLE)
QDACTIONS_BAR_SETTER(SetActionBarLineLength, DWORD)
QDACTIONS_BAR_SETTER(SetActionBarLineColor, WORD)
QDACTIONS_BAR_SETTER(SetActionBarBackgroundColor, WORD)
#undef QDACTIONS_BAR_SETTER

namespace {

/* Deletes the note's items of object code whose names begin with `prefix`; a failed deletion
 * ends the scan. */
void DeleteCodeItems(QDNoteBody* note, const char* prefix)
{
    QDItemArray items;
    if (note->GetItems(&items, kScriptObjectType) != 0)
        return;
    QDString start(prefix);
    for (DWORD i = 0; i < items.GetCount(); ++i) {
        QDItem item = items[i];
        QDString name = item.GetName();
        QDString head;
        // Names shorter than the prefix are passed over before a substring of the prefix's length
        // is asked for. Items of the same type that belong to something else fail the comparison
        // and stay.
        if (name.GetBufLength() < start.GetBufLength() ||
            name.GetSubString(0, start.GetLength(), &head) != 0 || QDStringCompare(head, start, 0) != 0)
            continue;
        if (note->DeleteItem(&item) != 0)
            break;
    }
}

}  // namespace

QDRESULT QDActions::Save(QDNoteBody* note) const
{
    QDActionsBody* body = static_cast<QDActionsBody*>(GetItemBody());
    if (!body)
        return QDReport(QDERR_NO_BODY);
    if (!note)
        return QDReport(QDERR_INVALID_PARAMETER);
    // Must come before the deletions below. An unparsed bar may still have to read its scripts'
    // code from the very items that are about to go, and a bar that cannot be parsed is reported
    // while the note is still untouched.
    if (QDRESULT status = body->Parse())
        return status;
    // Compiled script objects belong to the bar that is replaced, and so do the code items of
    // positions no script action holds now; the bar writes those of its own script actions.
    DeleteCodeItems(note, kScriptObjectPrefix);
    // Must come before BuildValue, which writes the current code items under the same prefix. If
    // scripts stood at positions 1 and 3 and only 1 remains, "$SCRIPTOBJ_3" goes here and
    // "$SCRIPTOBJ_1" is written again.
    DeleteCodeItems(note, kScriptCodePrefix);
    // Built again from its actions, script code going into the note saved into. The item is
    // written from a copy: replacing "$ACTIONS" drops the note's item this bar may lie over.
    std::string value;
    if (QDRESULT status = body->BuildValue(&value, note))
        return status;
    // A bar held outside a note gets the new value too, so that changes made to its actions
    // through operator[] reach its own stored value and GetSize.
    if (!body->IsNoteItem())
        if (QDRESULT status = body->Assign(value.data(), QDITEMTYPE_ACTION_BAR, (DWORD)value.size()))
            return status;
    // The item's type is passed as an argument, so the type word at the start of the value is left
    // out of the data.
    return note->CreateItem(QDString(QDActionNameString), QDITEMTYPE_ACTION_BAR, value.data() + 2,
                            (DWORD)value.size() - 2, 1, QDITEMOPTION_REPLACE, nullptr);
}
