/*
 * qdsimfval.cpp: the field values of a fields-in-form action: one stored record each (its fixed
 * part, the field name, an item value and the bytes past them kept as read), and the array that
 * holds them. It knows no form; its rule: every value in an array is its own copy.
 */
#include <cstdint>
#include <cstring>

#include "qddts.h"
#include "qditem.h"
#include "qdnum.h"
#include "qdrtext.h"
#include "qdsimact.h"
#include "pcmem.h"
#include "qdtext.h"

namespace {

constexpr DWORD kNoBound = 0xFFFFFFFFu;

struct OperatorRow {
    QDSIMPLEACTIONOPERATOR action;
    QDSIMPLESEARCHOPERATOR search;
};
/* The stored operator code, 1 to 12, as the two operators it stands for. */
constexpr OperatorRow Operators[13] = {
    {QDSIMPLEACTIONOPERATOR_NONE, QDSIMPLESEARCHOPERATOR_NONE},
    {QDSIMPLEACTIONOPERATOR_REPLACE, QDSIMPLESEARCHOPERATOR_IS_EMPTY},
    {QDSIMPLEACTIONOPERATOR_APPEND, QDSIMPLESEARCHOPERATOR_IS_NOT_EMPTY},
    {QDSIMPLEACTIONOPERATOR_REMOVE, QDSIMPLESEARCHOPERATOR_NOT_BETWEEN},
    {QDSIMPLEACTIONOPERATOR_NONE, QDSIMPLESEARCHOPERATOR_CONTAINS},
    {QDSIMPLEACTIONOPERATOR_NONE, QDSIMPLESEARCHOPERATOR_NOT_CONTAINS},
    {QDSIMPLEACTIONOPERATOR_NONE, QDSIMPLESEARCHOPERATOR_BETWEEN},
    {QDSIMPLEACTIONOPERATOR_NONE, QDSIMPLESEARCHOPERATOR_EQUAL},
    {QDSIMPLEACTIONOPERATOR_NONE, QDSIMPLESEARCHOPERATOR_LESS},
    {QDSIMPLEACTIONOPERATOR_NONE, QDSIMPLESEARCHOPERATOR_LESS_OR_EQUAL},
    {QDSIMPLEACTIONOPERATOR_NONE, QDSIMPLESEARCHOPERATOR_GREATER},
    {QDSIMPLEACTIONOPERATOR_NONE, QDSIMPLESEARCHOPERATOR_GREATER_OR_EQUAL},
    {QDSIMPLEACTIONOPERATOR_NONE, QDSIMPLESEARCHOPERATOR_NOT_EQUAL},
};

/* The code of an action operator, and of a search operator: the row that reads back as it. */
WORD CodeOfAction(QDSIMPLEACTIONOPERATOR op)
{
    return (WORD)op;  // codes 1 to 3 are the action operators 1 to 3
}

WORD CodeOfSearch(QDSIMPLESEARCHOPERATOR op)
{
    for (WORD code = 1; code < 13; ++code)
        if (Operators[code].search == op)
            return code;
    return 0;
}

DWORD RoundEven(DWORD n) { return n + (n & 1); }

WORD ReadWord(const char* at) { return (WORD)((BYTE)at[0] | (BYTE)at[1] << 8); }

}  // namespace

/* ---- the body ---- */

QDSimpleFieldValueBody::QDSimpleFieldValueBody()
    : Record{ODSLength(ODS_CDACTIONFIELDVALUE), 0, 0, 0, 0, 0},
      ActionOperator(QDSIMPLEACTIONOPERATOR_NONE),
      SearchOperator(QDSIMPLESEARCHOPERATOR_NONE),
      Name(""),
      ItemType(QDITEMTYPE_NONE)
{
}

QDSimpleFieldValueBody::QDSimpleFieldValueBody(const void* record, DWORD* paddedLength, const void** next)
    : QDSimpleFieldValueBody()
{
    DWORD bound = paddedLength && *paddedLength ? *paddedLength : kNoBound;
    if (paddedLength)
        *paddedLength = 0;
    if (next)
        *next = nullptr;
    if (!record)
        QDThrow(QDERR_INVALID_PARAMETER);
    DWORD fixed = ODSLength(ODS_CDACTIONFIELDVALUE);
    if (bound < fixed)
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    const void* p = record;
    CDACTIONFIELDVALUE stored;
    PcOdsRead(&p, ODS_CDACTIONFIELDVALUE, &stored, 1);
    // The parts must lie inside the record's own length, and that inside what the caller holds.
    DWORD known = fixed + stored.NameLength + stored.ValueLength;
    DWORD length = stored.Length;
    if (length > bound || known > length)
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    // A value given a name but no value yet is written with a value length of 0, and is read back
    // as such; a value too short for its data type word is not one.
    if (stored.ValueLength == 1)
        QDThrow(QDERR_OUT_OF_RANGE);
    const char* at = static_cast<const char*>(p);
    Record = stored;
    WORD code = stored.Operator < 13 ? stored.Operator : 0;
    ActionOperator = Operators[code].action;
    SearchOperator = Operators[code].search;
    Name = QDString(QDPlatformText(at), stored.NameLength);
    at += stored.NameLength;
    if (stored.ValueLength)
        ItemType = QDMapItemType(ReadWord(at), 0, QDCLASSID_QDSIMPLEFIELDVALUEBODY);
    Value.assign(at, stored.ValueLength);
    at += stored.ValueLength;
    Extra.assign(at, length - known);
    at += length - known;
    if (paddedLength)
        *paddedLength = RoundEven(length);
    if (next)
        *next = static_cast<const char*>(record) + RoundEven(length);
    (void)at;
}

QDRESULT QDSimpleFieldValueBody::SetFieldName(const QDString& name)
{
    DWORD length = name.GetBufLength();
    if (ODSLength(ODS_CDACTIONFIELDVALUE) + length + Value.size() + Extra.size() > 0xFFFFu)
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    Name = name;
    Record.NameLength = (WORD)length;
    Record.Length = (WORD)GetSize();
    return 0;
}

QDRESULT QDSimpleFieldValueBody::SetActionOperator(QDSIMPLEACTIONOPERATOR op)
{
    if (op < 1 || op > 3)
        return QDReport(QDERR_INVALID_PARAMETER);
    ActionOperator = op;
    // The stored code is what the platform reads: it must say the operator that was set.
    Record.Operator = CodeOfAction(op);
    SearchOperator = Operators[Record.Operator].search;
    return 0;
}

QDRESULT QDSimpleFieldValueBody::SetSearchOperator(QDSIMPLESEARCHOPERATOR op)
{
    if (op < 1 || op > 12)
        return QDReport(QDERR_INVALID_PARAMETER);
    SearchOperator = op;
    Record.Operator = CodeOfSearch(op);
    ActionOperator = Operators[Record.Operator].action;
    return 0;
}

QDRESULT QDSimpleFieldValueBody::SetValueItem(QDItem& item)
{
    DWORD size = item.GetValueSize();
    if (size < 2)
        return QDReport(QDERR_OUT_OF_RANGE);
    if (0xFFFFu - ODSLength(ODS_CDACTIONFIELDVALUE) - Name.GetBufLength() - Extra.size() < size)
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    std::string value(size, '\0');
    if (QDRESULT status = item.Read(0, size, value.data()))
        return status;
    Value.swap(value);
    Record.ValueLength = (WORD)size;
    ItemType = QDMapItemType(ReadWord(Value.data()), 0, QDCLASSID_QDSIMPLEFIELDVALUEBODY);
    Record.Length = (WORD)GetSize();
    return 0;
}

QDRESULT QDSimpleFieldValueBody::GetValueItem(QDItem* item)
{
    if (!item)
        return QDReport(QDERR_NULL_POINTER);
    if (Value.size() < 2)
        return QDReport(QDERR_NO_BODY);
    WORD datatype = ReadWord(Value.data());
    const char* data = Value.data() + 2;
    WORD length = (WORD)(Value.size() - 2);
    QDItemBody* made = nullptr;
    switch (ItemType) {
    case 0x501: made = new QDTextBody(data, datatype, length); break;
    case 0x301: made = new QDNumbersBody(data, datatype, length); break;
    case 0x401: made = new QDDatetimesBody(data, datatype, length); break;
    case 1: made = new QDRichTextBody(Value.data(), ItemType, (DWORD)Value.size()); break;
    default: made = new QDItemBody(Value.data(), datatype, (WORD)Value.size()); break;
    }
    item->Assign(nullptr, made);
    return 0;
}

DWORD QDSimpleFieldValueBody::GetSize() const
{
    return ODSLength(ODS_CDACTIONFIELDVALUE) + Name.GetBufLength() + (DWORD)Value.size() + (DWORD)Extra.size();
}

QDRESULT QDSimpleFieldValueBody::Update(void* dest, void** next)
{
    if (!dest || !next || (reinterpret_cast<uintptr_t>(dest) & 1))
        return QDReport(QDERR_INVALID_PARAMETER);
    void* p = dest;
    PcOdsWrite(&p, ODS_CDACTIONFIELDVALUE, &Record, 1);
    char* at = static_cast<char*>(p);
    std::memcpy(at, Name.GetBuf(), Name.GetBufLength());
    at += Name.GetBufLength();
    if (!Value.empty())
        std::memcpy(at, Value.data(), Value.size());
    at += Value.size();
    if (!Extra.empty())
        std::memcpy(at, Extra.data(), Extra.size());
    at += Extra.size();
    if (reinterpret_cast<uintptr_t>(at) & 1)
        *at++ = 0;
    *next = at;
    return 0;
}

QDRESULT QDSimpleFieldValueBody::CopyBody(const QDSimpleFieldValueBody* source)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    Record = source->Record;
    ActionOperator = source->ActionOperator;
    SearchOperator = source->SearchOperator;
    Name = source->Name;
    ItemType = source->ItemType;
    Value = source->Value;
    Extra = source->Extra;
    return 0;
}

/* ---- the handle ---- */

QDSimpleFieldValue::QDSimpleFieldValue(const QDSimpleFieldValue& other) : QDHandle<QDSimpleFieldValueBody>()
{
    CreateBody(other.BodyOrThrow());
}

QDSimpleFieldValue& QDSimpleFieldValue::operator=(const QDSimpleFieldValue& other)
{
    if (this != &other)
        CreateBody(other.BodyOrThrow());
    return *this;
}

void QDSimpleFieldValue::CreateBody(QDSimpleFieldValueBody* source)
{
    if (source && source->GetClassID() != QDCLASSID_QDSIMPLEFIELDVALUEBODY)
        QDThrow(QDERR_CONVERSION);
    auto* fresh = new QDSimpleFieldValueBody();
    QDSimpleFieldValue hold(fresh);
    if (source)
        (void)fresh->CopyBody(source);  // fails only on no source, and there is one
    QDHandle<QDSimpleFieldValueBody>::operator=(fresh);
}

QDString QDSimpleFieldValue::GetFieldName() const { return BodyOrThrow()->GetFieldName(); }
QDSIMPLEACTIONOPERATOR QDSimpleFieldValue::GetActionOperator() const { return BodyOrThrow()->GetActionOperator(); }
QDSIMPLESEARCHOPERATOR QDSimpleFieldValue::GetSearchOperator() const { return BodyOrThrow()->GetSearchOperator(); }
DWORD QDSimpleFieldValue::GetValueItemType() const { return BodyOrThrow()->GetValueItemType(); }
DWORD QDSimpleFieldValue::GetSize() const { return BodyOrThrow()->GetSize(); }

QDRESULT QDSimpleFieldValue::GetValueItem(QDItem* item) const
{
    return ForwardResult([&](QDSimpleFieldValueBody* value) { return value->GetValueItem(item); });
}

QDRESULT QDSimpleFieldValue::SetFieldName(const QDString& name)
{
    if (!body())
        CreateBody(nullptr);
    return body()->SetFieldName(name);
}

QDRESULT QDSimpleFieldValue::SetActionOperator(QDSIMPLEACTIONOPERATOR op)
{
    if (!body())
        CreateBody(nullptr);
    return body()->SetActionOperator(op);
}

QDRESULT QDSimpleFieldValue::SetSearchOperator(QDSIMPLESEARCHOPERATOR op)
{
    if (!body())
        CreateBody(nullptr);
    return body()->SetSearchOperator(op);
}

QDRESULT QDSimpleFieldValue::SetValueItem(QDItem& item)
{
    return ForwardResult([&](QDSimpleFieldValueBody* value) { return value->SetValueItem(item); });
}

QDRESULT QDSimpleFieldValue::Update(void* dest, void** next)
{
    return ForwardResult([&](QDSimpleFieldValueBody* value) { return value->Update(dest, next); });
}

/* ---- the array ---- */

QDSimpleFieldValueArray::QDSimpleFieldValueArray() : Values(10), Count(0) {}

QDSimpleFieldValueArray::QDSimpleFieldValueArray(const QDSimpleFieldValueArray& other) : QDPellumClass(), Count(0)
{
    QDThrowIfError(ReallocateAndCopyArray(other.Values.data(), other.Count, 0, nullptr, 0));
}

QDSimpleFieldValueArray& QDSimpleFieldValueArray::operator=(const QDSimpleFieldValueArray& other)
{
    if (this != &other) {
        QDSimpleFieldValueArray copy(other);
        Values.swap(copy.Values);
        Count = copy.Count;
    }
    return *this;
}

QDSimpleFieldValue& QDSimpleFieldValueArray::operator[](DWORD n)
{
    if (n >= Count)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return Values[n];
}

QDRESULT QDSimpleFieldValueArray::ReallocateAndCopyArray(const QDSimpleFieldValue* first, DWORD firstCount, DWORD gap,
                                                         const QDSimpleFieldValue* second, DWORD secondCount)
{
    DWORD total = firstCount + gap + secondCount;
    std::vector<QDSimpleFieldValue> grown(total / 10 * 10 + 10);
    try {
        for (DWORD i = 0; first && i < firstCount; ++i)
            grown[i] = first[i];
        for (DWORD i = 0; second && i < secondCount; ++i)
            grown[firstCount + gap + i] = second[i];
    } catch (QDRESULT thrown) {
        return QDReport(thrown);
    }
    Values.swap(grown);
    Count = total;
    return 0;
}

QDRESULT QDSimpleFieldValueArray::Insert(DWORD position, const QDSimpleFieldValue& value)
{
    if (position >= Count)
        return QDReport(QDERR_SUBSCRIPT_RANGE);
    if (value.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    QDSimpleFieldValue copy(value);
    if (Count >= Values.size()) {
        std::vector<QDSimpleFieldValue> old;
        old.swap(Values);
        if (QDRESULT status = ReallocateAndCopyArray(old.data(), position, 1, old.data() + position, Count - position)) {
            Values.swap(old);
            return status;
        }
        Values[position] = copy;
        return 0;
    }
    for (DWORD i = Count; i > position; --i)
        Values[i] = Values[i - 1];
    Values[position] = copy;
    ++Count;
    return 0;
}

QDRESULT QDSimpleFieldValueArray::Append(const QDSimpleFieldValue& value)
{
    if (value.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    QDSimpleFieldValue copy(value);
    if (Count >= Values.size()) {
        std::vector<QDSimpleFieldValue> old;
        old.swap(Values);
        if (QDRESULT status = ReallocateAndCopyArray(old.data(), Count, 0, nullptr, 0)) {
            Values.swap(old);
            return status;
        }
    }
    Values[Count] = copy;
    ++Count;
    return 0;
}

QDRESULT QDSimpleFieldValueArray::Delete(DWORD position, DWORD count)
{
    if (position >= Count)
        return QDReport(QDERR_SUBSCRIPT_RANGE);
    QDRESULT result = 0;
    if (count > Count - position) {
        count = Count - position;
        result = QDWARN_END_DATA_REACHED;
    }
    for (DWORD i = position; i + count < Count; ++i)
        Values[i] = Values[i + count];
    Count -= count;
    return result;
}

DWORD QDSimpleFieldValueArray::GetSize() const
{
    DWORD size = 0;
    for (DWORD i = 0; i < Count; ++i)
        size += RoundEven(Values[i].GetSize());
    return size;
}

QDRESULT QDSimpleFieldValueArray::Update(void* dest, void** next)
{
    if (!dest || !next || (reinterpret_cast<uintptr_t>(dest) & 1))
        return QDReport(QDERR_INVALID_PARAMETER);
    void* at = dest;
    for (DWORD i = 0; i < Count; ++i)
        if (QDRESULT status = Values[i].Update(at, &at))
            return status;
    *next = at;
    return 0;
}
