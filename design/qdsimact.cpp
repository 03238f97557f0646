/*
 * qdsimact.cpp: simple actions held as their stored records, the list that reads and writes
 * their stream, and the holder of script code. Records are copied byte for byte, so what a
 * button or hotspot read is what it writes back.
 */
#include "qdsimact.h"

#include <cstdint>
#include <cstring>

#include "pcactive.h"
#include "pcmem.h"

namespace {

DWORD RoundEven(DWORD n) { return n + (n & 1); }

/* Each kind's signature and, for the generic kinds, the structure of their fixed record. */
struct KindRow {
    QDSIMPLEACTIONTYPE kind;
    WORD signature;
    WORD generic; /* 0 for a kind with fields of its own */
};
constexpr KindRow Kinds[] = {
    {QDSIMPLEACTIONTYPE_DATABASE, 0xFF87, 0},
    {QDSIMPLEACTIONTYPE_FOLDER_8D, 0xFF8D, 0},
    {QDSIMPLEACTIONTYPE_GENERIC_88, 0x88, ODS_CDACTIONGENERIC_88},
    {QDSIMPLEACTIONTYPE_FIELDS_IN_FORM, 0xFF89, 0},
    {QDSIMPLEACTIONTYPE_GENERIC_8A, 0x8A, ODS_CDACTIONGENERIC_8A},
    {QDSIMPLEACTIONTYPE_GENERIC_8B, 0x8B, ODS_CDACTIONGENERIC_8A},
    {QDSIMPLEACTIONTYPE_MODIFY_FIELD, 0xFF82, 0},
    {QDSIMPLEACTIONTYPE_FOLDER_8C, 0xFF8C, 0},
    {QDSIMPLEACTIONTYPE_FOLDER_8E, 0xFF8E, 0},
    {QDSIMPLEACTIONTYPE_RUN_AGENT, 0xFF90, 0},
    {QDSIMPLEACTIONTYPE_RUN_FORMULA, 0xFF84, 0},
    {QDSIMPLEACTIONTYPE_JAVA, 0xFF93, 0},
    {QDSIMPLEACTIONTYPE_SCRIPT, 0xFF85, 0},
    {QDSIMPLEACTIONTYPE_GENERIC_91, 0x91, ODS_CDACTIONGENERIC_91},
    {QDSIMPLEACTIONTYPE_SEND_MAIL, 0xFF86, 0},
    {QDSIMPLEACTIONTYPE_SEND_NEWSLETTER, 0xFF8F, 0},
    {QDSIMPLEACTIONTYPE_SEND_REPLY, 0xFF83, 0},
};

const KindRow* RowOf(QDSIMPLEACTIONTYPE kind)
{
    for (const KindRow& row : Kinds)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

/* The header of a record that must lie inside `length` bytes: its signature and stated length,
 * or false when the header itself does not fit. */
bool RecordHeader(const char* data, DWORD length, WORD* signature, DWORD* recordLength)
{
    if (length < 2)
        return false;
    WORD first = (WORD)((BYTE)data[0] | (BYTE)data[1] << 8);
    DWORD header = first > 0xFEFF ? 4 : first < 0x100 ? 6 : 2;
    if (length < header)
        return false;
    *signature = QDGetCDSignatureAndLength(data, recordLength);
    return true;
}

QDRESULT CheckDestination(const void* dest, void** next)
{
    if (!dest || !next || (reinterpret_cast<uintptr_t>(dest) & 1))
        return QDERR_INVALID_PARAMETER;
    return 0;
}

}  // namespace

/* ---- one action ---- */

QDSIMPLEACTIONTYPE QDSimpleActionBody::KindOf(WORD signature)
{
    // Records of the run-formula kind are also stored with this older signature.
    if (signature == 0xFF92)
        return QDSIMPLEACTIONTYPE_RUN_FORMULA;
    for (const KindRow& row : Kinds)
        if (row.signature == signature && row.kind != QDSIMPLEACTIONTYPE_JAVA && row.kind != QDSIMPLEACTIONTYPE_SCRIPT)
            return row.kind;
    return QDSIMPLEACTIONTYPE_NONE;
}

QDSimpleActionBody::QDSimpleActionBody(QDSIMPLEACTIONTYPE kind) : Kind(kind)
{
    const KindRow* row = RowOf(kind);
    if (!row || !row->generic)
        QDThrow(QDERR_INVALID_PARAMETER);
    CDACTIONGENERIC fixed{(BYTE)row->signature, (BYTE)ODSLength(row->generic), 0};
    Record.assign(ODSLength(row->generic), '\0');
    void* at = Record.data();
    PcOdsWrite(&at, row->generic, &fixed, 1);
}

QDSimpleActionBody::QDSimpleActionBody(WORD signature, const char* record, DWORD length)
    : Kind(KindOf(signature))
{
    if (!record || Kind == QDSIMPLEACTIONTYPE_NONE)
        QDThrow(QDERR_INVALID_PARAMETER);
    Record.assign(record, length);
}

DWORD QDSimpleActionBody::GetActionSignature() const
{
    const KindRow* row = RowOf(Kind);
    return row ? row->signature : 0xFFFFFFFFu;
}

DWORD QDSimpleActionBody::GetSize() const
{
    return RoundEven((DWORD)Record.size());
}

QDRESULT QDSimpleActionBody::Update(void* dest, void** next)
{
    if (QDRESULT status = CheckDestination(dest, next))
        return QDReport(status);
    if (Record.empty())
        return QDReport(QDERR_NO_BODY);
    char* at = static_cast<char*>(dest);
    std::memcpy(at, Record.data(), Record.size());
    at += Record.size();
    if (Record.size() & 1)
        *at++ = 0;
    *next = at;
    return 0;
}

QDSimpleAction::QDSimpleAction(QDSIMPLEACTIONTYPE kind) : QDHandle<QDSimpleActionBody>(new QDSimpleActionBody(kind)) {}

QDSIMPLEACTIONTYPE QDSimpleAction::GetSimpleActionType() const
{
    return BodyOrThrow()->GetSimpleActionType();
}

DWORD QDSimpleAction::GetSize() const
{
    return BodyOrThrow()->GetSize();
}

QDRESULT QDSimpleAction::Update(void* dest, void** next) const
{
    return ForwardResult([&](QDSimpleActionBody* action) { return action->Update(dest, next); });
}

/* ---- the list and its stream ---- */

QDSimpleActionsBody::QDSimpleActionsBody()
{
    CDACTIONHEADER head{SIG_CDACTIONHEADER, (BYTE)ODSLength(ODS_CDACTIONHEADER)};
    Header.assign(ODSLength(ODS_CDACTIONHEADER), '\0');
    void* at = Header.data();
    PcOdsWrite(&at, ODS_CDACTIONHEADER, &head, 1);
}

QDSimpleActionsBody::QDSimpleActionsBody(WORD signature, const void* header, DWORD length)
{
    if (signature != SIG_CDACTIONHEADER || !header)
        QDThrow(QDERR_INVALID_PARAMETER);
    Header.assign(static_cast<const char*>(header), length);
}

QDRESULT QDSimpleActionsBody::ParseSimpleActions(const char* data, DWORD length)
{
    DWORD position = 0;
    while (position < length) {
        WORD signature = 0;
        DWORD recordLength = 0;
        if (!RecordHeader(data + position, length - position, &signature, &recordLength) ||
            recordLength > length - position)
            return QDWARN_INPUT_LENGTH_DOES_NOT;
        if (QDSimpleActionBody::KindOf(signature) == QDSIMPLEACTIONTYPE_NONE)
            return QDReport(QDERR_DIFFERENT_RICH_TEXT_TYPE);
        QDSimpleAction action(new QDSimpleActionBody(signature, data + position, recordLength));
        Actions.push_back(action);
        // A record that states a length of less than its header is damage: stop rather than loop.
        if (recordLength == 0)
            return QDWARN_INPUT_LENGTH_DOES_NOT;
        position += RoundEven(recordLength);
    }
    return 0;
}

QDRESULT QDSimpleActionsBody::Append(const QDSimpleAction& action)
{
    Actions.push_back(action);
    return 0;
}

QDRESULT QDSimpleActionsBody::Insert(DWORD position, const QDSimpleAction& action)
{
    if (position > Actions.size())
        position = (DWORD)Actions.size();
    Actions.insert(Actions.begin() + position, action);
    return 0;
}

QDRESULT QDSimpleActionsBody::CopyBody(const QDSimpleActionsBody* source)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    Header = source->Header;
    Actions.clear();
    for (const QDSimpleAction& action : source->Actions) {
        // A copy of the list holds copies of its actions: changing one list leaves the other be.
        const QDSimpleActionBody* from = action.GetSimpleActionBody();
        const std::string& record = from->GetRecord();
        Actions.emplace_back(new QDSimpleActionBody(QDGetCDSignatureAndLength(record.data(), nullptr), record.data(),
                                                    (DWORD)record.size()));
    }
    return 0;
}

const QDSimpleAction& QDSimpleActionsBody::operator[](DWORD n) const
{
    if (n >= Actions.size())
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return Actions[n];
}

DWORD QDSimpleActionsBody::GetSize() const
{
    DWORD size = RoundEven((DWORD)Header.size());
    for (const QDSimpleAction& action : Actions)
        size += action.GetSize();
    return size;
}

QDRESULT QDSimpleActionsBody::Update(void* dest, void** next)
{
    if (QDRESULT status = CheckDestination(dest, next))
        return QDReport(status);
    *next = dest;
    char* at = static_cast<char*>(dest);
    std::memcpy(at, Header.data(), Header.size());
    at += Header.size();
    if (Header.size() & 1)
        *at++ = 0;
    void* position = at;
    for (const QDSimpleAction& action : Actions) {
        if (QDRESULT status = action.Update(position, &position))
            return QDReport(status);
    }
    *next = position;
    return 0;
}

QDSimpleActions::QDSimpleActions(const QDSimpleActions& other) : QDHandle<QDSimpleActionsBody>()
{
    const QDSimpleActionsBody* source = other.BodyOrThrow();
    auto* copy = new QDSimpleActionsBody();
    QDHandle<QDSimpleActionsBody>::operator=(copy);
    QDThrowIfError(copy->CopyBody(source));
}

QDSimpleActions& QDSimpleActions::operator=(const QDSimpleActions& other)
{
    if (this != &other) {
        QDSimpleActions copy(other);
        QDHandle<QDSimpleActionsBody>::operator=(copy);
    }
    return *this;
}

DWORD QDSimpleActions::GetCount() const
{
    return BodyOrThrow()->GetCount();
}

QDSimpleAction QDSimpleActions::operator[](DWORD n) const
{
    return (*BodyOrThrow())[n];
}

DWORD QDSimpleActions::GetSize() const
{
    return BodyOrThrow()->GetSize();
}

QDRESULT QDSimpleActions::Append(const QDSimpleAction& action)
{
    if (!body())
        QDHandle<QDSimpleActionsBody>::operator=(new QDSimpleActionsBody());
    return body()->Append(action);
}

QDRESULT QDSimpleActions::Insert(DWORD position, const QDSimpleAction& action)
{
    if (!body())
        QDHandle<QDSimpleActionsBody>::operator=(new QDSimpleActionsBody());
    return body()->Insert(position, action);
}

QDRESULT QDSimpleActions::Update(void* dest, void** next) const
{
    return ForwardResult([&](QDSimpleActionsBody* list) { return list->Update(dest, next); });
}

QDRESULT QDSimpleActions::ParseSimpleActions(const char* data, DWORD length)
{
    WORD signature = 0;
    DWORD first = 0;
    if (!data || !RecordHeader(data, length, &signature, &first) || first > length)
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    DWORD header = 0;
    if (!body()) {
        if (signature != SIG_CDACTIONHEADER)
            return QDReport(QDERR_DIFFERENT_RICH_TEXT_TYPE);
        QDHandle<QDSimpleActionsBody>::operator=(new QDSimpleActionsBody(signature, data, first));
        header = RoundEven(first);
    } else if (signature == SIG_CDACTIONHEADER) {
        return QDReport(QDERR_DIFFERENT_RICH_TEXT_TYPE);
    }
    if (header >= length)
        return 0;
    return QDReport(body()->ParseSimpleActions(data + header, length - header));
}

/* ---- script code ---- */

QDOrvaneScriptBody::QDOrvaneScriptBody(const QDString& source, const char* code, DWORD length)
    : Source(source.IsNull() ? QDString("") : source)
{
    if (code && length)
        ObjectCode.assign(code, length);
}

QDOrvaneScript::QDOrvaneScript(const QDString& source)
    : QDHandle<QDOrvaneScriptBody>(new QDOrvaneScriptBody(source, nullptr, 0))
{
}

QDOrvaneScript::QDOrvaneScript(const char* objectCode, DWORD length)
{
    if (!objectCode || length == 0)
        QDThrow(QDERR_OUT_OF_RANGE);
    QDHandle<QDOrvaneScriptBody>::operator=(new QDOrvaneScriptBody(QDString(""), objectCode, length));
}

QDOrvaneScript::QDOrvaneScript(const QDString& source, const char* objectCode, DWORD length)
{
    if (!objectCode || length == 0)
        QDThrow(QDERR_OUT_OF_RANGE);
    QDHandle<QDOrvaneScriptBody>::operator=(new QDOrvaneScriptBody(source, objectCode, length));
}

const char* QDOrvaneScript::GetObjectCode() const
{
    const QDOrvaneScriptBody* script = BodyOrThrow();
    return script->ObjectCode.empty() ? nullptr : script->ObjectCode.data();
}

void QDOrvaneScript::PrepareToModify()
{
    QDOrvaneScriptBody* current = body();
    if (current && current->RefCount == 1)
        return;
    auto* own = current ? new QDOrvaneScriptBody(current->Source, current->ObjectCode.data(),
                                                 (DWORD)current->ObjectCode.size())
                        : new QDOrvaneScriptBody();
    QDHandle<QDOrvaneScriptBody>::operator=(own);
}

QDRESULT QDOrvaneScript::WriteObjectCode(DWORD offset, const char* data, DWORD length)
{
    if (!data && length)
        return QDReport(QDERR_NULL_POINTER);
    PrepareToModify();
    std::string& code = body()->ObjectCode;
    if (code.size() < (size_t)offset + length)
        code.resize((size_t)offset + length, '\0');
    if (length)
        std::memcpy(code.data() + offset, data, length);
    return 0;
}
