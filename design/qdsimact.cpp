/*
 * qdsimact.cpp: simple actions held as their stored records, the list that reads and writes
 * their stream, and the holder of script code. It performs no action (the platform does). Its
 * rule: records are copied byte for byte, so what a button or hotspot read is what it writes back.
 */
#include "qdsimact.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "pcactive.h"
#include "pcmem.h"
#include "../core/scoped.h"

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

[[nodiscard]] QDRESULT CheckDestination(const void* dest, void** next)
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

QDSimpleActionBody::QDSimpleActionBody(WORD, QDSIMPLEACTIONTYPE kind) : FixedLength(0), Kind(kind), Generic{} {}

QDSimpleActionBody::QDSimpleActionBody(QDSIMPLEACTIONTYPE kind) : QDSimpleActionBody(0, kind)
{
    const KindRow* row = RowOf(kind);
    if (!row || !row->generic)
        QDThrow(QDERR_INVALID_PARAMETER);
    Generic = CDACTIONGENERIC{(BYTE)row->signature, (BYTE)ODSLength(row->generic), 0};
    FixedLength = ODSLength(row->generic);
}

QDSimpleActionBody::QDSimpleActionBody(WORD signature, const char* record, DWORD length)
    : QDSimpleActionBody(0, QDSIMPLEACTIONTYPE_NONE)
{
    if (!record)
        QDThrow(QDERR_INVALID_PARAMETER);
    QDSIMPLEACTIONTYPE kind = KindOf(signature);
    const KindRow* row = RowOf(kind);
    if (!row || !row->generic)
        return;
    WORD fixed = ODSLength(row->generic);
    if (length < fixed)
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    const void* at = record;
    PcOdsRead(&at, row->generic, &Generic, 1);
    // The record's own length byte says how many bytes are its; it must not reach past the input.
    DWORD stated = Generic.Length;
    if (stated > length)
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    // A length byte below the fixed part (0 makes the record's first word read as one with a long
    // length behind it) would be written back as a record that no longer reads as this one.
    if (stated < fixed)
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    FixedLength = fixed;
    Kind = kind;
    if (QDRESULT status = SaveExtraData(stated, fixed, static_cast<const char*>(at))) {
        DropFixed();
        QDThrow(status);
    }
}

WORD QDSimpleActionBody::FixedType() const
{
    const KindRow* row = RowOf(Kind);
    return row ? row->generic : 0;
}

const void* QDSimpleActionBody::FixedHost() const
{
    return FixedLength ? &Generic : nullptr;
}

DWORD QDSimpleActionBody::GetActionSignature() const
{
    const KindRow* row = RowOf(Kind);
    return row ? row->signature : 0xFFFFFFFFu;
}

DWORD QDSimpleActionBody::GetSizeInternal() const
{
    return FixedLength + VariableLength() + (DWORD)Extra.size();
}

DWORD QDSimpleActionBody::GetSize() const
{
    return RoundEven(GetSizeInternal());
}

QDRESULT QDSimpleActionBody::Update(void* dest, void** next)
{
    if (QDRESULT status = CheckDestination(dest, next))
        return QDReport(status);
    if (!FixedLength || !FixedHost() || Kind == QDSIMPLEACTIONTYPE_NONE)
        return QDReport(QDERR_NO_BODY);
    WORD type = FixedType();
    if (!type)
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    void* p = dest;
    PcOdsWrite(&p, type, FixedHost(), 1);
    char* at = static_cast<char*>(p);
    if (QDRESULT status = WriteVariable(&at))
        return QDReport(status);
    if (!Extra.empty()) {
        std::memcpy(at, Extra.data(), Extra.size());
        at += Extra.size();
    }
    if (reinterpret_cast<uintptr_t>(at) & 1)
        *at++ = 0;
    *next = at;
    return 0;
}

QDSimpleActionBody* QDSimpleActionBody::Duplicate() const
{
    auto copy = std::make_unique<QDSimpleActionBody>(0, Kind);
    copy->Generic = Generic;
    copy->FixedLength = FixedLength;
    if (QDRESULT status = copy->CopyExtraData(this))
        QDThrow(status);
    return copy.release();
}

QDRESULT QDSimpleActionBody::SetSimpleActionType(QDSIMPLEACTIONTYPE kind)
{
    if (kind < 1 || kind > 17 || (kind >= 12 && kind <= 14))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    Kind = kind;
    return 0;
}

QDRESULT QDSimpleActionBody::SaveExtraData(DWORD recordLength, DWORD knownLength, const char* rest)
{
    Extra.clear();
    if (knownLength >= recordLength)
        return 0;
    if (!rest)
        return QDReport(QDERR_INVALID_PARAMETER);
    Extra.assign(rest, recordLength - knownLength);
    return 0;
}

QDRESULT QDSimpleActionBody::CopyExtraData(const QDSimpleActionBody* source)
{
    Extra.clear();
    if (source)
        Extra = source->Extra;
    return 0;
}

QDSimpleActionBody* QDSimpleActionBody::Read(WORD signature, const char* record, DWORD length)
{
    switch (KindOf(signature)) {
    case QDSIMPLEACTIONTYPE_GENERIC_88:
    case QDSIMPLEACTIONTYPE_GENERIC_8A:
    case QDSIMPLEACTIONTYPE_GENERIC_8B:
    case QDSIMPLEACTIONTYPE_GENERIC_91: return new QDSimpleActionBody(signature, record, length);
    case QDSIMPLEACTIONTYPE_FOLDER_8C:
    case QDSIMPLEACTIONTYPE_FOLDER_8D:
    case QDSIMPLEACTIONTYPE_FOLDER_8E: return new QDSimpleFolderActionBody(signature, record, length);
    case QDSIMPLEACTIONTYPE_FIELDS_IN_FORM: return new QDSimpleFieldsInFormActionBody(signature, record, length);
    case QDSIMPLEACTIONTYPE_DATABASE: return new QDSimpleDatabaseActionBody(signature, record, length);
    case QDSIMPLEACTIONTYPE_MODIFY_FIELD: return new QDSimpleModifyFieldActionBody(signature, record, length);
    case QDSIMPLEACTIONTYPE_SEND_REPLY: return new QDSimpleSendReplyActionBody(signature, record, length);
    case QDSIMPLEACTIONTYPE_RUN_FORMULA: return new QDSimpleRunFormulaActionBody(signature, record, length);
    case QDSIMPLEACTIONTYPE_SEND_MAIL: return new QDSimpleSendMailActionBody(signature, record, length);
    case QDSIMPLEACTIONTYPE_SEND_NEWSLETTER: return new QDSimpleSendNewsletterActionBody(signature, record, length);
    case QDSIMPLEACTIONTYPE_RUN_AGENT: return new QDSimpleRunAgentActionBody(signature, record, length);
    default: QDThrow(QDERR_DIFFERENT_RICH_TEXT_TYPE);
    }
    return nullptr;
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

namespace {
constexpr DWORD kSlots = 10;
DWORD SlotsFor(DWORD needed) { return needed / kSlots * kSlots + kSlots; }
}  // namespace

QDSimpleActionsBody::QDSimpleActionsBody() : Capacity(kSlots)
{
    CDACTIONHEADER head{SIG_CDACTIONHEADER, (BYTE)ODSLength(ODS_CDACTIONHEADER)};
    Header.assign(ODSLength(ODS_CDACTIONHEADER), '\0');
    void* at = Header.data();
    PcOdsWrite(&at, ODS_CDACTIONHEADER, &head, 1);
    Actions.reserve(Capacity);
}

QDSimpleActionsBody::QDSimpleActionsBody(WORD signature, const void* header, DWORD length) : Capacity(kSlots)
{
    if (signature != SIG_CDACTIONHEADER || !header)
        QDThrow(QDERR_INVALID_PARAMETER);
    Header.assign(static_cast<const char*>(header), length);
    Actions.reserve(Capacity);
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
        QDSimpleAction action;
        try {
            // The body reads no further than the record's own length, nor past the input.
            action = QDSimpleAction(QDSimpleActionBody::Read(signature, data + position, recordLength));
        } catch (QDRESULT thrown) {
            return QDReport(thrown);
        }
        if (QDRESULT status = Append(action))
            return status;
        position += RoundEven(recordLength);
    }
    return 0;
}

QDRESULT QDSimpleActionsBody::ReallocateArray(DWORD needed)
{
    DWORD slots = SlotsFor(needed);
    Actions.reserve(slots);
    Capacity = slots;
    return 0;
}

QDRESULT QDSimpleActionsBody::Append(const QDSimpleAction& action)
{
    return Insert(GetCount(), action);
}

QDRESULT QDSimpleActionsBody::Insert(DWORD position, const QDSimpleAction& action)
{
    // An empty handle would make the list unwritable; it is refused before anything changes.
    if (action.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (position > Actions.size())
        position = (DWORD)Actions.size();
    if (Capacity < Actions.size() + 1)
        if (QDRESULT status = ReallocateArray((DWORD)Actions.size() + 1))
            return status;
    Actions.insert(Actions.begin() + position, action);
    return 0;
}

QDRESULT QDSimpleActionsBody::Delete(DWORD position, DWORD count)
{
    DWORD total = GetCount();
    if (position > total)
        return QDReport(QDERR_SUBSCRIPT_RANGE);
    QDRESULT result = 0;
    if (count > total - position) {
        count = total - position;
        result = QDWARN_END_DATA_REACHED;
    }
    Actions.erase(Actions.begin() + position, Actions.begin() + position + count);
    return result;
}

QDRESULT QDSimpleActionsBody::CopyBody(const QDSimpleActionsBody* source)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    std::vector<QDSimpleAction> copies;
    copies.reserve(source->Actions.size());
    try {
        for (const QDSimpleAction& action : source->Actions)
            copies.emplace_back(action.GetSimpleActionBody()->Duplicate());
    } catch (QDRESULT thrown) {
        return QDReport(thrown);
    }
    Header = source->Header;
    Actions.swap(copies);
    Capacity = SlotsFor((DWORD)Actions.size());
    return 0;
}

const QDSimpleAction& QDSimpleActionsBody::operator[](DWORD n) const
{
    if (n >= Actions.size())
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return Actions[n];
}

DWORD QDSimpleActionsBody::GetFirstActionSignature() const
{
    if (Actions.empty())
        return 0xFFFFFFFFu;
    return Actions[0].GetSimpleActionBody()->GetActionSignature();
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
    if (source->GetClassID() != QDCLASSID_QDSIMPLEACTIONSBODY)
        QDThrow(QDERR_CONVERSION);
    // The copy shares the source's body, as every handle copy does; neither handle's body is const.
    CreateBody(const_cast<QDSimpleActionsBody*>(source));
}

QDSimpleActions& QDSimpleActions::operator=(const QDSimpleActions& other)
{
    if (this != &other) {
        QDSimpleActions copy(other);
        QDHandle<QDSimpleActionsBody>::operator=(copy);
    }
    return *this;
}

void QDSimpleActions::CreateBody(QDSimpleActionsBody* source)
{
    auto* fresh = new QDSimpleActionsBody();
    QDSimpleActions hold(fresh);
    if (source)
        QDThrowIfError(fresh->CopyBody(source));
    QDHandle<QDSimpleActionsBody>::operator=(fresh);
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

DWORD QDSimpleActions::GetFirstActionSignature() const
{
    return BodyOrThrow()->GetFirstActionSignature();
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

QDRESULT QDSimpleActions::Delete(DWORD position, DWORD count)
{
    return ForwardResult([&](QDSimpleActionsBody* list) { return list->Delete(position, count); });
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
        // A head record shorter than its own header would be written back as one that reads as
        // another kind of record.
        if (first < ODSLength(ODS_CDACTIONHEADER))
            return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
        QDHandle<QDSimpleActionsBody>::operator=(new QDSimpleActionsBody(signature, data, first));
        header = RoundEven(first);
    } else if (signature == SIG_CDACTIONHEADER) {
        return QDReport(QDERR_DIFFERENT_RICH_TEXT_TYPE);
    }
    if (header >= length)
        return 0;
    return QDReport(body()->ParseSimpleActions(data + header, length - header));
}

QDRESULT QDSimpleActions::ParseSimpleActions(WORD memoryHandle, DWORD offset, DWORD length)
{
    DWORD size = 0;
    QDLockedBlock base(memoryHandle, &size);
    // The stream must lie within the block: a range past its end is refused, not read.
    if (!base || offset > size || length > size - offset)
        return QDReport(QDERR_INVALID_PARAMETER);
    return ParseSimpleActions(base.As<const char>() + offset, length);
}

/* ---- script code ---- */

QDOrvaneScriptBody::QDOrvaneScriptBody(const QDString& source, const char* code, DWORD length)
    : Source(source.IsNull() ? QDString("") : source)
{
    if (code && length)
        ObjectCode.assign(code, length);
}

QDOrvaneScriptBody::QDOrvaneScriptBody(const char* source, DWORD sourceLength, const char* code, DWORD length)
    : Source(source && sourceLength ? QDString(source, sourceLength) : QDString(""))
{
    if (code && length)
        ObjectCode.assign(code, length);
}

QDRESULT QDOrvaneScriptBody::CopyBody(const QDOrvaneScriptBody& other)
{
    Source = other.Source;
    ObjectCode = other.ObjectCode;
    return 0;
}

QDRESULT QDOrvaneScriptBody::SetSource(const QDString& source)
{
    Source = source.IsNull() ? QDString("") : source;
    return 0;
}

QDRESULT QDOrvaneScriptBody::SetObjectCode(const char* data, DWORD length)
{
    if (!data || length == 0)
        QDThrow(QDERR_OUT_OF_RANGE);
    ObjectCode.assign(data, length);
    return 0;
}

QDRESULT QDOrvaneScriptBody::SetObjectCodeLength(DWORD length)
{
    if (length == 0)
        std::string().swap(ObjectCode);
    else
        ObjectCode.resize(length, '\0');
    return 0;
}

QDRESULT QDOrvaneScriptBody::WriteObjectCode(DWORD offset, const char* data, DWORD length)
{
    if (!data && length)
        return QDReport(QDERR_NULL_POINTER);
    if (ObjectCode.size() < (size_t)offset + length)
        ObjectCode.resize((size_t)offset + length, '\0');
    if (length)
        std::memcpy(ObjectCode.data() + offset, data, length);
    return 0;
}

QDRESULT QDOrvaneScriptBody::ReadObjectCode(DWORD offset, char* buffer, DWORD length) const
{
    if (!buffer)
        return QDReport(QDERR_NULL_POINTER);
    if (offset >= ObjectCode.size())
        return QDReport(QDERR_OUT_OF_RANGE);
    QDRESULT result = 0;
    if ((size_t)offset + length > ObjectCode.size()) {
        length = (DWORD)(ObjectCode.size() - offset);
        result = QDWARN_END_DATA_REACHED;
    }
    if (length)
        std::memcpy(buffer, ObjectCode.data() + offset, length);
    return result;
}

QDOrvaneScript::QDOrvaneScript(const char* source, DWORD sourceLength, const char* objectCode, DWORD objectLength)
{
    if (!objectCode || objectLength == 0)
        QDThrow(QDERR_OUT_OF_RANGE);
    QDHandle<QDOrvaneScriptBody>::operator=(new QDOrvaneScriptBody(source, sourceLength, objectCode, objectLength));
}

QDRESULT QDOrvaneScript::ReadObjectCode(DWORD offset, char* buffer, DWORD length) const
{
    return ForwardResult([&](QDOrvaneScriptBody* script) { return script->ReadObjectCode(offset, buffer, length); });
}

QDRESULT QDOrvaneScript::SetSource(const QDString& source)
{
    PrepareToModify();
    return body()->SetSource(source);
}

QDRESULT QDOrvaneScript::SetObjectCode(const char* data, DWORD length)
{
    PrepareToModify();
    return body()->SetObjectCode(data, length);
}

QDRESULT QDOrvaneScript::SetObjectCodeLength(DWORD length)
{
    PrepareToModify();
    return body()->SetObjectCodeLength(length);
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
    return body()->WriteObjectCode(offset, data, length);
}
