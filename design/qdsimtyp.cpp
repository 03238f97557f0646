/*
 * qdsimtyp.cpp: the simple actions with fields of their own (modify field, fields in form,
 * folder, database, send reply, run agent, run formula, send mail, send newsletter). Each body
 * reads its fixed record through the platform's conversion and keeps the bytes past its texts,
 * values or code. Its rule: every length it reads is checked against the record and the input
 * first; typed handles copy their body, their setters change it in place.
 */
#include <cstdint>
#include <cstring>
#include <memory>

#include "qdsimact.h"
#include "pcmem.h"

namespace {

DWORD RoundEven(DWORD n) { return n + (n & 1); }

/* A record longer than its 16-bit length word (pad byte counted) can hold. */
bool TooLong(DWORD size) { return RoundEven(size) > 0xFFFFu; }

/* The bytes of a stored record behind its fixed part, up to the end its length word gives. */
struct Cursor {
    const char* at;
    DWORD left;
};

/* Reads the fixed record of `type` from a record of which `length` bytes may be read; its length
 * word must cover the fixed part and lie inside those bytes. */
template <class Host>
Cursor ReadFixed(const void* record, DWORD length, WORD type, Host* host)
{
    if (!record)
        QDThrow(QDERR_INVALID_PARAMETER);
    DWORD fixed = ODSLength(type);
    if (length < fixed)
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    const void* p = record;
    PcOdsRead(&p, type, host, 1);
    if (host->Length < fixed || host->Length > length)
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    return Cursor{static_cast<const char*>(p), (DWORD)host->Length - fixed};
}

/* The next n bytes, which must lie inside the record. */
const char* Take(Cursor* c, DWORD n)
{
    if (n > c->left)
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    const char* at = c->at;
    c->at += n;
    c->left -= n;
    return at;
}

QDString TakeText(Cursor* c, DWORD n)
{
    const char* at = Take(c, n);
    return n ? QDString(QDPlatformText(at), n) : QDString("");
}

void Put(char** at, const void* bytes, DWORD n)
{
    if (n)
        std::memcpy(*at, bytes, n);
    *at += n;
}

void PutText(char** at, const QDString& text) { Put(at, text.GetBuf(), text.GetBufLength()); }

/* The compiled formula of `length` bytes, or an empty handle when the code cannot be taken up
 * (the caller keeps the bytes then). */
QDFormula FormulaOf(const char* code, DWORD length)
{
    try {
        return QDFormula(code, length, 0);
    } catch (QDRESULT) {
        return QDFormula();
    }
}

/* The compiled code of a formula to be stored, or an error when it has none. */
[[nodiscard]] QDRESULT CodeOf(const QDFormula& formula, const char** code, DWORD* length)
{
    try {
        *length = formula.GetCodeLength();
        *code = formula.GetCode();
    } catch (QDRESULT thrown) {
        return thrown;
    }
    if (!*code || !*length)
        return QDERR_NO_BODY;
    return 0;
}

/* The body of a handle converted to a typed one: the handle must be a plain or the same typed
 * one; null for an empty handle when that gives a new action. */
const QDSimpleActionBody* SourceBody(const QDSimpleAction& other, QDCLASSID handle, bool emptyGivesDefault)
{
    QDCLASSID id = other.GetClassID();
    if (id != QDCLASSID_QDSIMPLEACTION && id != handle)
        QDThrow(QDERR_CONVERSION);
    if (other.IsNull()) {
        if (emptyGivesDefault)
            return nullptr;
        QDThrow(QDERR_NO_BODY);
    }
    return other.GetSimpleActionBody();
}

/* The source as a body of the class, checked before it is taken as one. */
template <class Body, class KindTest>
const Body* Checked(const QDSimpleActionBody* source, QDCLASSID bodyId, KindTest test)
{
    if (source && (source->GetClassID() != bodyId || !test(source->GetSimpleActionType())))
        QDThrow(QDERR_CONVERSION);
    return static_cast<const Body*>(source);
}

/* A new body of the source's class holding a copy of it. */
template <class Body, class... Args>
QDSimpleActionBody* CopyOf(const Body* source, Args... args)
{
    std::unique_ptr<Body> copy(new Body(args...));
    QDThrowIfError(copy->CopyBody(source));
    return copy.release();
}

}  // namespace

/* The operations every typed handle has: copies and conversions make a body of its own. */
#define QDSIMPLE_TYPED_HANDLE(Handle, Body, Accessor, HandleId, BodyId, KindTest, EmptyGivesDefault)        \
    static const Body* Handle##Source(const QDSimpleActionBody* source)                               \
    {                                                                                                \
        return Checked<Body>(source, BodyId, [](QDSIMPLEACTIONTYPE kind) { return KindTest; });      \
    }                                                                                                \
    Handle::Handle(const Handle& other) : QDSimpleAction()                                          \
    {                                                                                                \
        if (other.IsNull())                                                                          \
            QDThrow(QDERR_NO_BODY);                                                                  \
        Adopt(Handle##Source(other.GetSimpleActionBody()));                                          \
    }                                                                                                \
    Handle::Handle(const QDSimpleAction& other) : QDSimpleAction()                                  \
    {                                                                                                \
        Adopt(Handle##Source(SourceBody(other, HandleId, EmptyGivesDefault)));                       \
    }                                                                                                \
    /* An empty handle is refused, as by the copy constructor, before the action held goes. */    \
    Handle& Handle::operator=(const Handle& other)                                                  \
    {                                                                                                \
        if (this != &other)                                                                          \
            Adopt(Handle##Source(SourceBody(other, HandleId, false)));                               \
        return *this;                                                                                \
    }                                                                                                \
    void Handle::CreateBody(Body* source)                                                            \
    {                                                                                                \
        Adopt(Handle##Source(source));                                                               \
    }                                                                                                \
    /* The copy is held before the old body goes: the old one may be the source. */                 \
    void Handle::Adopt(const Body* source)                                                           \
    {                                                                                                \
        QDSimpleAction fresh(source ? source->Duplicate() : new Body());                             \
        QDSimpleAction::operator=(fresh);                                                            \
    }                                                                                                \
    Body* Handle::Accessor() const                                                                   \
    {                                                                                                \
        return static_cast<Body*>(GetSimpleActionBody());                                            \
    }                                                                                                \
    DWORD Handle::GetSize() const                                                                    \
    {                                                                                                \
        Body* own = Accessor();                                                                      \
        if (!own->HasFixedRecord())                                                                  \
            QDThrow(QDERR_NO_BODY);                                                                  \
        return own->GetSize();                                                                       \
    }                                                                                                \
    QDRESULT Handle::Update(void* dest, void** next) const                                           \
    {                                                                                                \
        return IsNull() ? QDReport(QDERR_NO_BODY) : Accessor()->Update(dest, next);                  \
    }

/* ---- modify field ---- */

QDSimpleModifyFieldActionBody::QDSimpleModifyFieldActionBody()
    : QDSimpleActionBody(0, QDSIMPLEACTIONTYPE_MODIFY_FIELD),
      Fixed{0xFF82, ODSLength(ODS_CDACTIONMODIFYFIELD), 0, 0, 0},
      FieldName(""),
      ValueString("")
{
    FixedLength = ODSLength(ODS_CDACTIONMODIFYFIELD);
}

QDSimpleModifyFieldActionBody::QDSimpleModifyFieldActionBody(WORD, const void* record, DWORD length)
    : QDSimpleActionBody(0, QDSIMPLEACTIONTYPE_MODIFY_FIELD), Fixed{}, FieldName(""), ValueString("")
{
    Cursor c = ReadFixed(record, length, ODS_CDACTIONMODIFYFIELD, &Fixed);
    FieldName = TakeText(&c, Fixed.Length1);
    ValueString = TakeText(&c, Fixed.Length2);
    Extra.assign(c.at, c.left);
    FixedLength = ODSLength(ODS_CDACTIONMODIFYFIELD);
}

DWORD QDSimpleModifyFieldActionBody::VariableLength() const
{
    return FieldName.GetBufLength() + ValueString.GetBufLength();
}

QDRESULT QDSimpleModifyFieldActionBody::WriteVariable(char** at) const
{
    PutText(at, FieldName);
    PutText(at, ValueString);
    return 0;
}

QDSimpleActionBody* QDSimpleModifyFieldActionBody::Duplicate() const
{
    return CopyOf(this);
}

QDRESULT QDSimpleModifyFieldActionBody::CopyBody(const QDSimpleModifyFieldActionBody* source)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    Fixed = source->Fixed;
    FixedLength = source->FixedLength;
    FieldName = source->FieldName;
    ValueString = source->ValueString;
    return CopyExtraData(source);
}

QDRESULT QDSimpleModifyFieldActionBody::SetFieldName(const QDString& name)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    if (TooLong(GetSizeInternal() - FieldName.GetBufLength() + name.GetBufLength()))
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    FieldName = name;
    Fixed.Length1 = (WORD)name.GetBufLength();
    Fixed.Length = (WORD)GetSize();
    return 0;
}

QDRESULT QDSimpleModifyFieldActionBody::SetValueString(const QDString& value)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    if (TooLong(GetSizeInternal() - ValueString.GetBufLength() + value.GetBufLength()))
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    ValueString = value;
    Fixed.Length2 = (WORD)value.GetBufLength();
    Fixed.Length = (WORD)GetSize();
    return 0;
}

int QDSimpleModifyFieldActionBody::GetFlag(DWORD mask) const
{
    if (!HasFixedRecord())
        QDThrow(QDERR_NO_BODY);
    return (Fixed.Flags & mask) ? 1 : 0;
}

QDRESULT QDSimpleModifyFieldActionBody::SetFlag(DWORD mask, int value)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    Fixed.Flags = value ? (Fixed.Flags | mask) : (Fixed.Flags & ~mask);
    return 0;
}

QDSIMPLE_TYPED_HANDLE(QDSimpleModifyFieldAction, QDSimpleModifyFieldActionBody, GetSimpleModifyFieldActionBody, QDCLASSID_QDSIMPLEMODIFYFIELDACTION,
                      QDCLASSID_QDSIMPLEMODIFYFIELDACTIONBODY, kind == QDSIMPLEACTIONTYPE_MODIFY_FIELD, true)

QDSimpleModifyFieldActionBody* QDSimpleModifyFieldAction::Own()
{
    if (IsNull())
        CreateBody(nullptr);
    return GetSimpleModifyFieldActionBody();
}

QDString QDSimpleModifyFieldAction::GetFieldName() const { return GetSimpleModifyFieldActionBody()->GetFieldName(); }
QDString QDSimpleModifyFieldAction::GetValueString() const { return GetSimpleModifyFieldActionBody()->GetValueString(); }
int QDSimpleModifyFieldAction::GetReplaceField() const { return GetSimpleModifyFieldActionBody()->GetFlag(0x1); }
int QDSimpleModifyFieldAction::GetAppendToField() const { return GetSimpleModifyFieldActionBody()->GetFlag(0x2); }
QDRESULT QDSimpleModifyFieldAction::SetFieldName(const QDString& name) { return Own()->SetFieldName(name); }
QDRESULT QDSimpleModifyFieldAction::SetValueString(const QDString& value) { return Own()->SetValueString(value); }
QDRESULT QDSimpleModifyFieldAction::SetReplaceField(int on) { return Own()->SetFlag(0x1, on); }
QDRESULT QDSimpleModifyFieldAction::SetAppendToField(int on) { return Own()->SetFlag(0x2, on); }

/* ---- fields in form ---- */

QDSimpleFieldsInFormActionBody::QDSimpleFieldsInFormActionBody()
    : QDSimpleActionBody(0, QDSIMPLEACTIONTYPE_FIELDS_IN_FORM),
      Fixed{0xFF89, ODSLength(ODS_CDACTIONFIELDSINFORM), 0, 0, 0},
      FormName("")
{
    FixedLength = ODSLength(ODS_CDACTIONFIELDSINFORM);
}

QDSimpleFieldsInFormActionBody::QDSimpleFieldsInFormActionBody(WORD, const void* record, DWORD length)
    : QDSimpleActionBody(0, QDSIMPLEACTIONTYPE_FIELDS_IN_FORM), Fixed{}, FormName("")
{
    Cursor c = ReadFixed(record, length, ODS_CDACTIONFIELDSINFORM, &Fixed);
    for (WORD i = 0; i < Fixed.Length1 && c.left > 0; ++i) {
        DWORD used = c.left;
        const void* next = nullptr;
        QDSimpleFieldValue value(new QDSimpleFieldValueBody(c.at, &used, &next));
        QDThrowIfError(Values.Append(value));
        // The pad byte of a last value may lie just past the record; it is not read.
        DWORD step = used < c.left ? used : c.left;
        c.at += step;
        c.left -= step;
    }
    // The count says how many values the record holds: those that were read.
    Fixed.Length1 = (WORD)Values.GetCount();
    FormName = TakeText(&c, Fixed.Length2);
    Extra.assign(c.at, c.left);
    FixedLength = ODSLength(ODS_CDACTIONFIELDSINFORM);
}

DWORD QDSimpleFieldsInFormActionBody::VariableLength() const
{
    return Values.GetSize() + FormName.GetBufLength();
}

QDRESULT QDSimpleFieldsInFormActionBody::WriteVariable(char** at) const
{
    if (Values.GetCount()) {
        void* next = nullptr;
        if (QDRESULT status = Values.Update(*at, &next))
            return status;
        *at = static_cast<char*>(next);
    }
    PutText(at, FormName);
    return 0;
}

QDSimpleActionBody* QDSimpleFieldsInFormActionBody::Duplicate() const { return CopyOf(this); }

QDRESULT QDSimpleFieldsInFormActionBody::CopyBody(const QDSimpleFieldsInFormActionBody* source)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    Fixed = source->Fixed;
    FixedLength = source->FixedLength;
    Values = source->Values;
    FormName = source->FormName;
    return CopyExtraData(source);
}

QDRESULT QDSimpleFieldsInFormActionBody::SetFormName(const QDString& name)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    if (TooLong(GetSizeInternal() - FormName.GetBufLength() + name.GetBufLength()))
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    FormName = name;
    Fixed.Length2 = (WORD)name.GetBufLength();
    Fixed.Length = (WORD)GetSize();
    return 0;
}

template <class Edit>
QDRESULT QDSimpleFieldsInFormActionBody::EditValues(Edit edit)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    QDRESULT status = edit();
    if (QDIsError(status))
        return status;
    Fixed.Length1 = (WORD)Values.GetCount();
    Fixed.Length = (WORD)GetSize();
    return status;
}

QDRESULT QDSimpleFieldsInFormActionBody::Insert(DWORD position, const QDSimpleFieldValue& value)
{
    if (!value.IsNull() && TooLong(GetSizeInternal() + RoundEven(value.GetSize())))
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    return EditValues([&] { return Values.Insert(position, value); });
}

QDRESULT QDSimpleFieldsInFormActionBody::Append(const QDSimpleFieldValue& value)
{
    if (!value.IsNull() && (Values.GetCount() >= 0xFFFFu || TooLong(GetSizeInternal() + RoundEven(value.GetSize()))))
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    return EditValues([&] { return Values.Append(value); });
}

QDRESULT QDSimpleFieldsInFormActionBody::Delete(DWORD position, DWORD count)
{
    return EditValues([&] { return Values.Delete(position, count); });
}

QDSimpleFieldValue QDSimpleFieldsInFormActionBody::operator[](DWORD n)
{
    return QDSimpleFieldValue(Values[n]);
}

QDSIMPLE_TYPED_HANDLE(QDSimpleFieldsInFormAction, QDSimpleFieldsInFormActionBody, GetSimpleFieldsInFormActionBody, QDCLASSID_QDSIMPLEFIELDSINFORMACTION,
                      QDCLASSID_QDSIMPLEFIELDSINFORMACTIONBODY, kind == QDSIMPLEACTIONTYPE_FIELDS_IN_FORM, true)

QDSimpleFieldsInFormActionBody* QDSimpleFieldsInFormAction::Own()
{
    if (IsNull())
        CreateBody(nullptr);
    return GetSimpleFieldsInFormActionBody();
}

QDString QDSimpleFieldsInFormAction::GetFormName() const { return GetSimpleFieldsInFormActionBody()->GetFormName(); }
DWORD QDSimpleFieldsInFormAction::GetFieldCount() const { return GetSimpleFieldsInFormActionBody()->GetFieldCount(); }
QDSimpleFieldValue QDSimpleFieldsInFormAction::operator[](DWORD n) const
{
    return (*GetSimpleFieldsInFormActionBody())[n];
}
QDRESULT QDSimpleFieldsInFormAction::SetFormName(const QDString& name) { return Own()->SetFormName(name); }
QDRESULT QDSimpleFieldsInFormAction::Insert(DWORD position, const QDSimpleFieldValue& value)
{
    return Own()->Insert(position, value);
}
QDRESULT QDSimpleFieldsInFormAction::Append(const QDSimpleFieldValue& value) { return Own()->Append(value); }
QDRESULT QDSimpleFieldsInFormAction::Delete(DWORD position, DWORD count)
{
    return IsNull() ? QDReport(QDERR_NO_BODY) : GetSimpleFieldsInFormActionBody()->Delete(position, count);
}

/* ---- folder ---- */

namespace {
WORD FolderSignature(QDSIMPLEACTIONTYPE kind)
{
    switch (kind) {
    case QDSIMPLEACTIONTYPE_FOLDER_8C: return 0xFF8C;
    case QDSIMPLEACTIONTYPE_FOLDER_8D: return 0xFF8D;
    case QDSIMPLEACTIONTYPE_FOLDER_8E: return 0xFF8E;
    default: return 0;
    }
}
bool IsFolderKind(QDSIMPLEACTIONTYPE kind) { return FolderSignature(kind) != 0; }
}  // namespace

QDSimpleFolderActionBody::QDSimpleFolderActionBody(QDSIMPLEACTIONTYPE kind)
    : QDSimpleActionBody(0, kind), Fixed{FolderSignature(kind), ODSLength(ODS_CDACTIONFOLDER), 0, 0, 0}, FolderName("")
{
    if (!IsFolderKind(kind))
        QDThrow(QDERR_INVALID_PARAMETER);
    FixedLength = ODSLength(ODS_CDACTIONFOLDER);
}

QDSimpleFolderActionBody::QDSimpleFolderActionBody(WORD signature, const void* record, DWORD length)
    : QDSimpleActionBody(0, QDSIMPLEACTIONTYPE_NONE), Fixed{}, FolderName("")
{
    QDSIMPLEACTIONTYPE kind = KindOf(signature);
    if (!IsFolderKind(kind))
        QDThrow(QDERR_INVALID_PARAMETER);
    Kind = kind;
    Cursor c = ReadFixed(record, length, ODS_CDACTIONFOLDER, &Fixed);
    FolderName = TakeText(&c, Fixed.Length1);
    Extra.assign(c.at, c.left);
    FixedLength = ODSLength(ODS_CDACTIONFOLDER);
}

QDRESULT QDSimpleFolderActionBody::WriteVariable(char** at) const
{
    PutText(at, FolderName);
    return 0;
}

QDSimpleActionBody* QDSimpleFolderActionBody::Duplicate() const { return CopyOf(this, Kind); }

QDRESULT QDSimpleFolderActionBody::CopyBody(const QDSimpleFolderActionBody* source)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    Fixed = source->Fixed;
    FixedLength = source->FixedLength;
    FolderName = source->FolderName;
    return CopyExtraData(source);
}

QDRESULT QDSimpleFolderActionBody::SetFolderName(const QDString& name)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    if (TooLong(GetSizeInternal() - FolderName.GetBufLength() + name.GetBufLength()))
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    FolderName = name;
    Fixed.Length1 = (WORD)name.GetBufLength();
    Fixed.Length = (WORD)GetSizeInternal();
    return 0;
}

int QDSimpleFolderActionBody::GetFlag(DWORD mask) const
{
    if (!HasFixedRecord())
        QDThrow(QDERR_NO_BODY);
    return (Fixed.Flags & mask) ? 1 : 0;
}

QDRESULT QDSimpleFolderActionBody::SetFlag(DWORD mask, int value)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    Fixed.Flags = value ? (Fixed.Flags | mask) : (Fixed.Flags & ~mask);
    return 0;
}

QDSIMPLE_TYPED_HANDLE(QDSimpleFolderAction, QDSimpleFolderActionBody, GetSimpleFolderActionBody, QDCLASSID_QDSIMPLEFOLDERACTION,
                      QDCLASSID_QDSIMPLEFOLDERACTIONBODY, IsFolderKind(kind), true)

QDSimpleFolderAction::QDSimpleFolderAction(QDSIMPLEACTIONTYPE kind) : QDSimpleAction(new QDSimpleFolderActionBody(kind)) {}

/* A folder action has three kinds: a handle without a body does not know which to make. */
QDSimpleFolderActionBody* QDSimpleFolderAction::Own()
{
    return IsNull() ? nullptr : GetSimpleFolderActionBody();
}

QDString QDSimpleFolderAction::GetFolderName() const { return GetSimpleFolderActionBody()->GetFolderName(); }
int QDSimpleFolderAction::GetPrivateFolder() const { return GetSimpleFolderActionBody()->GetFlag(0x2); }
int QDSimpleFolderAction::GetCreateNewFolder() const { return GetSimpleFolderActionBody()->GetFlag(0x1); }
QDRESULT QDSimpleFolderAction::SetFolderName(const QDString& name)
{
    return Own() ? Own()->SetFolderName(name) : QDReport(QDERR_NO_BODY);
}
QDRESULT QDSimpleFolderAction::SetPrivateFolder(int on) { return Own() ? Own()->SetFlag(0x2, on) : QDReport(QDERR_NO_BODY); }
QDRESULT QDSimpleFolderAction::SetCreateNewFolder(int on)
{
    return Own() ? Own()->SetFlag(0x1, on) : QDReport(QDERR_NO_BODY);
}

/* ---- database ---- */

QDSimpleDatabaseActionBody::QDSimpleDatabaseActionBody()
    : QDSimpleActionBody(0, QDSIMPLEACTIONTYPE_DATABASE),
      Fixed{0xFF87, ODSLength(ODS_CDACTIONDBCOPY), 0, 0, 0},
      ServerName(""),
      Pathname("")
{
    FixedLength = ODSLength(ODS_CDACTIONDBCOPY);
}

QDSimpleDatabaseActionBody::QDSimpleDatabaseActionBody(WORD, const void* record, DWORD length)
    : QDSimpleActionBody(0, QDSIMPLEACTIONTYPE_DATABASE), Fixed{}, ServerName(""), Pathname("")
{
    Cursor c = ReadFixed(record, length, ODS_CDACTIONDBCOPY, &Fixed);
    ServerName = TakeText(&c, Fixed.Length1);
    Pathname = TakeText(&c, Fixed.Length2);
    Extra.assign(c.at, c.left);
    FixedLength = ODSLength(ODS_CDACTIONDBCOPY);
}

QDRESULT QDSimpleDatabaseActionBody::WriteVariable(char** at) const
{
    PutText(at, ServerName);
    PutText(at, Pathname);
    return 0;
}

QDSimpleActionBody* QDSimpleDatabaseActionBody::Duplicate() const { return CopyOf(this); }

QDRESULT QDSimpleDatabaseActionBody::CopyBody(const QDSimpleDatabaseActionBody* source)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    Fixed = source->Fixed;
    FixedLength = source->FixedLength;
    ServerName = source->ServerName;
    Pathname = source->Pathname;
    return CopyExtraData(source);
}

QDRESULT QDSimpleDatabaseActionBody::SetServerName(const QDString& name)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    if (TooLong(GetSizeInternal() - ServerName.GetBufLength() + name.GetBufLength()))
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    ServerName = name;
    Fixed.Length1 = (WORD)name.GetBufLength();
    Fixed.Length = (WORD)GetSize();
    return 0;
}

QDRESULT QDSimpleDatabaseActionBody::SetDatabasePathname(const QDString& path)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    if (TooLong(GetSizeInternal() - Pathname.GetBufLength() + path.GetBufLength()))
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    Pathname = path;
    Fixed.Length2 = (WORD)path.GetBufLength();
    Fixed.Length = (WORD)GetSize();
    return 0;
}

int QDSimpleDatabaseActionBody::GetFlag(DWORD mask) const
{
    if (!HasFixedRecord())
        QDThrow(QDERR_NO_BODY);
    return (Fixed.Flags & mask) ? 1 : 0;
}

QDRESULT QDSimpleDatabaseActionBody::SetFlag(DWORD mask, int value)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    Fixed.Flags = value ? (Fixed.Flags | mask) : (Fixed.Flags & ~mask);
    return 0;
}

QDSIMPLE_TYPED_HANDLE(QDSimpleDatabaseAction, QDSimpleDatabaseActionBody, GetSimpleDatabaseActionBody, QDCLASSID_QDSIMPLEDATABASEACTION,
                      QDCLASSID_QDSIMPLEDATABASEACTIONBODY, kind == QDSIMPLEACTIONTYPE_DATABASE, false)

QDSimpleDatabaseActionBody* QDSimpleDatabaseAction::Own()
{
    if (IsNull())
        CreateBody(nullptr);
    return GetSimpleDatabaseActionBody();
}

QDString QDSimpleDatabaseAction::GetServerName() const { return GetSimpleDatabaseActionBody()->GetServerName(); }
QDString QDSimpleDatabaseAction::GetDatabasePathname() const { return GetSimpleDatabaseActionBody()->GetDatabasePathname(); }
int QDSimpleDatabaseAction::GetDeleteFromSource() const { return GetSimpleDatabaseActionBody()->GetFlag(0x1); }
QDRESULT QDSimpleDatabaseAction::SetServerName(const QDString& name) { return Own()->SetServerName(name); }
QDRESULT QDSimpleDatabaseAction::SetDatabasePathname(const QDString& path) { return Own()->SetDatabasePathname(path); }
QDRESULT QDSimpleDatabaseAction::SetDeleteFromSource(int on) { return Own()->SetFlag(0x1, on); }

/* ---- send reply ---- */

QDSimpleSendReplyActionBody::QDSimpleSendReplyActionBody()
    : QDSimpleActionBody(0, QDSIMPLEACTIONTYPE_SEND_REPLY), Fixed{0xFF83, ODSLength(ODS_CDACTIONREPLY), 0x08, 0}, Text("")
{
    FixedLength = ODSLength(ODS_CDACTIONREPLY);
}

QDSimpleSendReplyActionBody::QDSimpleSendReplyActionBody(WORD, const void* record, DWORD length)
    : QDSimpleActionBody(0, QDSIMPLEACTIONTYPE_SEND_REPLY), Fixed{}, Text("")
{
    Cursor c = ReadFixed(record, length, ODS_CDACTIONREPLY, &Fixed);
    Text = TakeText(&c, Fixed.DataLength);
    Extra.assign(c.at, c.left);
    FixedLength = ODSLength(ODS_CDACTIONREPLY);
}

QDRESULT QDSimpleSendReplyActionBody::WriteVariable(char** at) const
{
    PutText(at, Text);
    return 0;
}

QDSimpleActionBody* QDSimpleSendReplyActionBody::Duplicate() const { return CopyOf(this); }

QDRESULT QDSimpleSendReplyActionBody::CopyBody(const QDSimpleSendReplyActionBody* source)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    Fixed = source->Fixed;
    FixedLength = source->FixedLength;
    Text = source->Text;
    return CopyExtraData(source);
}

QDRESULT QDSimpleSendReplyActionBody::SetMessageBody(const QDString& text)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    if (TooLong(GetSizeInternal() - Text.GetBufLength() + text.GetBufLength()))
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    Text = text;
    Fixed.DataLength = (WORD)text.GetBufLength();
    Fixed.Length = (WORD)GetSize();
    return 0;
}

int QDSimpleSendReplyActionBody::GetFlag(DWORD mask) const
{
    if (!HasFixedRecord())
        QDThrow(QDERR_NO_BODY);
    return (Fixed.Flags & mask) ? 1 : 0;
}

QDRESULT QDSimpleSendReplyActionBody::SetFlag(DWORD mask, int value)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    Fixed.Flags = value ? (Fixed.Flags | mask) : (Fixed.Flags & ~mask);
    return 0;
}

int QDSimpleSendReplyActionBody::HasMessageBody() const
{
    if (!HasFixedRecord())
        QDThrow(QDERR_NO_BODY);
    return Fixed.DataLength != 0;
}

QDSIMPLE_TYPED_HANDLE(QDSimpleSendReplyAction, QDSimpleSendReplyActionBody, GetSimpleSendReplyActionBody, QDCLASSID_QDSIMPLESENDREPLYACTION,
                      QDCLASSID_QDSIMPLESENDREPLYACTIONBODY, kind == QDSIMPLEACTIONTYPE_SEND_REPLY, false)

QDSimpleSendReplyActionBody* QDSimpleSendReplyAction::Own()
{
    if (IsNull())
        CreateBody(nullptr);
    return GetSimpleSendReplyActionBody();
}

int QDSimpleSendReplyAction::GetReplyToAll() const { return GetSimpleSendReplyActionBody()->GetFlag(0x01); }
int QDSimpleSendReplyAction::GetIncludeDocument() const { return GetSimpleSendReplyActionBody()->GetFlag(0x02); }
int QDSimpleSendReplyAction::GetSaveMessage() const { return GetSimpleSendReplyActionBody()->GetFlag(0x04); }
int QDSimpleSendReplyAction::GetReplyToAgents() const { return !GetSimpleSendReplyActionBody()->GetFlag(0x08); }
int QDSimpleSendReplyAction::GetReplyOnce() const { return GetSimpleSendReplyActionBody()->GetFlag(0x10); }
int QDSimpleSendReplyAction::HasMessageBody() const { return GetSimpleSendReplyActionBody()->HasMessageBody(); }
QDString QDSimpleSendReplyAction::GetMessageBody() const { return GetSimpleSendReplyActionBody()->GetMessageBody(); }
QDRESULT QDSimpleSendReplyAction::SetReplyToAll(int on) { return Own()->SetFlag(0x01, on); }
QDRESULT QDSimpleSendReplyAction::SetIncludeDocument(int on) { return Own()->SetFlag(0x02, on); }
QDRESULT QDSimpleSendReplyAction::SetSaveMessage(int on) { return Own()->SetFlag(0x04, on); }
QDRESULT QDSimpleSendReplyAction::SetReplyToAgents(int on) { return Own()->SetFlag(0x08, !on); }
QDRESULT QDSimpleSendReplyAction::SetReplyOnce(int on) { return Own()->SetFlag(0x10, on); }
QDRESULT QDSimpleSendReplyAction::SetMessageBody(const QDString& text) { return Own()->SetMessageBody(text); }

/* ---- run agent ---- */

QDSimpleRunAgentActionBody::QDSimpleRunAgentActionBody()
    : QDSimpleActionBody(0, QDSIMPLEACTIONTYPE_RUN_AGENT),
      Fixed{0xFF90, ODSLength(ODS_CDACTIONRUNAGENT), 0, 0, 0},
      AgentName("")
{
    FixedLength = ODSLength(ODS_CDACTIONRUNAGENT);
}

QDSimpleRunAgentActionBody::QDSimpleRunAgentActionBody(WORD, const void* record, DWORD length)
    : QDSimpleActionBody(0, QDSIMPLEACTIONTYPE_RUN_AGENT), Fixed{}, AgentName("")
{
    Cursor c = ReadFixed(record, length, ODS_CDACTIONRUNAGENT, &Fixed);
    AgentName = TakeText(&c, Fixed.Length1);
    Extra.assign(c.at, c.left);
    FixedLength = ODSLength(ODS_CDACTIONRUNAGENT);
}

QDRESULT QDSimpleRunAgentActionBody::WriteVariable(char** at) const
{
    PutText(at, AgentName);
    return 0;
}

QDSimpleActionBody* QDSimpleRunAgentActionBody::Duplicate() const { return CopyOf(this); }

QDRESULT QDSimpleRunAgentActionBody::CopyBody(const QDSimpleRunAgentActionBody* source)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    Fixed = source->Fixed;
    FixedLength = source->FixedLength;
    AgentName = source->AgentName;
    return CopyExtraData(source);
}

QDRESULT QDSimpleRunAgentActionBody::SetAgentName(const QDString& name)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    if (TooLong(GetSizeInternal() - AgentName.GetBufLength() + name.GetBufLength()))
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    AgentName = name;
    Fixed.Length1 = (WORD)name.GetBufLength();
    Fixed.Length = (WORD)GetSize();
    return 0;
}

QDSIMPLE_TYPED_HANDLE(QDSimpleRunAgentAction, QDSimpleRunAgentActionBody, GetSimpleRunAgentActionBody, QDCLASSID_QDSIMPLERUNAGENTACTION,
                      QDCLASSID_QDSIMPLERUNAGENTACTIONBODY, kind == QDSIMPLEACTIONTYPE_RUN_AGENT, true)

QDSimpleRunAgentActionBody* QDSimpleRunAgentAction::Own()
{
    if (IsNull())
        CreateBody(nullptr);
    return GetSimpleRunAgentActionBody();
}

QDString QDSimpleRunAgentAction::GetAgentName() const { return GetSimpleRunAgentActionBody()->GetAgentName(); }
QDRESULT QDSimpleRunAgentAction::SetAgentName(const QDString& name) { return Own()->SetAgentName(name); }

/* ---- run formula ---- */

QDSimpleRunFormulaActionBody::QDSimpleRunFormulaActionBody()
    : QDSimpleActionBody(0, QDSIMPLEACTIONTYPE_RUN_FORMULA), Fixed{0xFF84, ODSLength(ODS_CDACTIONFORMULA), 0, 0}
{
    FixedLength = ODSLength(ODS_CDACTIONFORMULA);
}

QDSimpleRunFormulaActionBody::QDSimpleRunFormulaActionBody(WORD, const void* record, DWORD length)
    : QDSimpleActionBody(0, QDSIMPLEACTIONTYPE_RUN_FORMULA), Fixed{}
{
    Cursor c = ReadFixed(record, length, ODS_CDACTIONFORMULA, &Fixed);
    const char* code = Take(&c, Fixed.DataLength);
    // The stored code is written back as it was read; the formula is what a caller gets of it.
    RawCode.assign(code, Fixed.DataLength);
    if (Fixed.DataLength)
        Formula = FormulaOf(code, Fixed.DataLength);
    Extra.assign(c.at, c.left);
    FixedLength = ODSLength(ODS_CDACTIONFORMULA);
}

DWORD QDSimpleRunFormulaActionBody::VariableLength() const
{
    return Fixed.DataLength;
}

QDRESULT QDSimpleRunFormulaActionBody::WriteVariable(char** at) const
{
    if (!RawCode.empty() || Fixed.DataLength == 0) {
        Put(at, RawCode.data(), (DWORD)RawCode.size());
        return 0;
    }
    const char* code = nullptr;
    DWORD length = 0;
    if (QDRESULT status = CodeOf(Formula, &code, &length))
        return status;
    Put(at, code, length);
    return 0;
}

QDSimpleActionBody* QDSimpleRunFormulaActionBody::Duplicate() const { return CopyOf(this); }

QDRESULT QDSimpleRunFormulaActionBody::CopyBody(const QDSimpleRunFormulaActionBody* source)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    Fixed = source->Fixed;
    FixedLength = source->FixedLength;
    Formula = source->Formula;
    RawCode = source->RawCode;
    return CopyExtraData(source);
}

QDRESULT QDSimpleRunFormulaActionBody::SetFormula(const QDFormula& formula)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    const char* code = nullptr;
    DWORD length = 0;
    if (QDRESULT status = CodeOf(formula, &code, &length))
        return QDReport(status);
    if (TooLong(GetSizeInternal() - Fixed.DataLength + length))
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    Formula = formula;
    RawCode.clear();
    Fixed.DataLength = (WORD)length;
    Fixed.Length = (WORD)GetSize();
    return 0;
}

QDRESULT QDSimpleRunFormulaActionBody::GetFormula(QDFormula* formula) const
{
    if (!formula)
        return QDReport(QDERR_NULL_POINTER);
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    // An action that has no formula yet hands out an empty one.
    if (Fixed.DataLength == 0) {
        *formula = QDFormula();
        return 0;
    }
    if (Formula.IsNull() && !RawCode.empty())
        return QDReport(QDERR_CONVERSION);
    *formula = Formula;
    return 0;
}

int QDSimpleRunFormulaActionBody::GetFlag(DWORD mask) const
{
    if (!HasFixedRecord())
        QDThrow(QDERR_NO_BODY);
    return (Fixed.Flags & mask) ? 1 : 0;
}

QDRESULT QDSimpleRunFormulaActionBody::SetFlag(DWORD mask, int value)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    Fixed.Flags = value ? (Fixed.Flags | mask) : (Fixed.Flags & ~mask);
    return 0;
}

QDSIMPLE_TYPED_HANDLE(QDSimpleRunFormulaAction, QDSimpleRunFormulaActionBody, GetSimpleRunFormulaActionBody, QDCLASSID_QDSIMPLERUNFORMULAACTION,
                      QDCLASSID_QDSIMPLERUNFORMULAACTIONBODY, kind == QDSIMPLEACTIONTYPE_RUN_FORMULA, true)

QDSimpleRunFormulaActionBody* QDSimpleRunFormulaAction::Own()
{
    if (IsNull())
        CreateBody(nullptr);
    return GetSimpleRunFormulaActionBody();
}

int QDSimpleRunFormulaAction::GetSelectDocuments() const { return GetSimpleRunFormulaActionBody()->GetFlag(0x01); }
int QDSimpleRunFormulaAction::GetCopyToNewDocument() const { return GetSimpleRunFormulaActionBody()->GetFlag(0x02); }
QDRESULT QDSimpleRunFormulaAction::GetFormula(QDFormula* formula) const
{
    return IsNull() ? QDReport(QDERR_NO_BODY) : GetSimpleRunFormulaActionBody()->GetFormula(formula);
}
QDRESULT QDSimpleRunFormulaAction::SetSelectDocuments(int on) { return Own()->SetFlag(0x01, on); }
QDRESULT QDSimpleRunFormulaAction::SetCopyToNewDocument(int on) { return Own()->SetFlag(0x02, on); }
QDRESULT QDSimpleRunFormulaAction::SetFormula(const QDFormula& formula) { return Own()->SetFormula(formula); }

/* ---- send mail and send newsletter ---- */

namespace {
constexpr DWORD kFields = 5;
/* The formula flag of an address field; the message body (index 4) is always a text. */
DWORD FormulaFlag(DWORD index) { return index < 4 ? 0x08u << index : 0; }
/* What a text field takes: the text, a zero byte, and zeros up to an even length. */
DWORD TextFieldLength(DWORD textLength) { return RoundEven(textLength + 1); }
}  // namespace

QDSimpleSendMailActionBody::QDSimpleSendMailActionBody() : QDSimpleSendMailActionBody(FALSE) {}

QDSimpleSendMailActionBody::QDSimpleSendMailActionBody(BOOL newsletter)
    : QDSimpleActionBody(0, newsletter ? QDSIMPLEACTIONTYPE_SEND_NEWSLETTER : QDSIMPLEACTIONTYPE_SEND_MAIL),
      Newsletter(newsletter),
      Mail{0xFF86, ODSLength(ODS_CDACTIONSENDMAIL), 0, {0, 0, 0, 0, 0}},
      Letter{0xFF8F, ODSLength(ODS_CDACTIONNEWSLETTER), 0x00000001, 0, 0, 0, {0, 0, 0, 0, 0}},
      ViewName("")
{
    for (QDString& text : Texts)
        text = QDString("");
    FixedLength = ODSLength(FixedType());
}

QDSimpleSendMailActionBody::QDSimpleSendMailActionBody(WORD, const void* record, DWORD length)
    : QDSimpleSendMailActionBody(FALSE, record, length)
{
}

QDSimpleSendMailActionBody::QDSimpleSendMailActionBody(BOOL newsletter, const void* record, DWORD length)
    : QDSimpleSendMailActionBody(newsletter)
{
    FixedLength = 0;
    Read(static_cast<const char*>(record), length);
}

void QDSimpleSendMailActionBody::Read(const char* record, DWORD length)
{
    Cursor c = Newsletter ? ReadFixed(record, length, ODS_CDACTIONNEWSLETTER, &Letter)
                          : ReadFixed(record, length, ODS_CDACTIONSENDMAIL, &Mail);
    if (Newsletter)
        ViewName = TakeText(&c, Letter.ViewNameLength);
    for (DWORD i = 0; i < kFields; ++i) {
        DWORD n = FieldLength(i);
        if (!n)
            continue;
        const char* at = Take(&c, n);
        // The field's bytes are written back as read until a setter changes the field.
        RawCode[i].assign(at, n);
        if (i < 4 && (Flags() & FormulaFlag(i))) {
            Formulas[i] = FormulaOf(at, n);
        } else {
            const char* end = static_cast<const char*>(std::memchr(at, 0, n));
            DWORD textLength = end ? (DWORD)(end - at) : n;
            Texts[i] = textLength ? QDString(QDPlatformText(at), textLength) : QDString("");
        }
    }
    Extra.assign(c.at, c.left);
    FixedLength = ODSLength(FixedType());
}

WORD& QDSimpleSendMailActionBody::FieldLength(DWORD index)
{
    return Newsletter ? Letter.FieldLength[index] : Mail.FieldLength[index];
}

WORD QDSimpleSendMailActionBody::FieldLength(DWORD index) const
{
    return Newsletter ? Letter.FieldLength[index] : Mail.FieldLength[index];
}

DWORD& QDSimpleSendMailActionBody::Flags() { return Newsletter ? Letter.Flags : Mail.Flags; }
DWORD QDSimpleSendMailActionBody::Flags() const { return Newsletter ? Letter.Flags : Mail.Flags; }

const void* QDSimpleSendMailActionBody::FixedHost() const
{
    if (!HasFixedRecord())
        return nullptr;
    return Newsletter ? static_cast<const void*>(&Letter) : static_cast<const void*>(&Mail);
}

void QDSimpleSendMailActionBody::DropFixed()
{
    QDSimpleActionBody::DropFixed();
}

DWORD QDSimpleSendMailActionBody::VariableLength() const
{
    DWORD size = Newsletter ? ViewName.GetBufLength() : 0;
    for (DWORD i = 0; i < kFields; ++i)
        size += FieldLength(i);
    return size;
}

DWORD QDSimpleSendMailActionBody::GetSizeInternal() const
{
    if (!HasFixedRecord())
        QDThrow(QDERR_NO_BODY);
    return QDSimpleActionBody::GetSizeInternal();
}

QDRESULT QDSimpleSendMailActionBody::WriteVariable(char** at) const
{
    if (Newsletter)
        PutText(at, ViewName);
    for (DWORD i = 0; i < kFields; ++i) {
        DWORD n = FieldLength(i);
        if (!n)
            continue;
        if (RawCode[i].size() == n) {
            Put(at, RawCode[i].data(), n);
        } else if (i < 4 && (Flags() & FormulaFlag(i))) {
            const char* code = nullptr;
            DWORD length = 0;
            if (QDRESULT status = CodeOf(Formulas[i], &code, &length))
                return status;
            Put(at, code, length < n ? length : n);
            for (DWORD pad = length; pad < n; ++pad)
                *(*at)++ = 0;
        } else {
            DWORD length = Texts[i].GetBufLength();
            if (length > n)
                length = n;
            Put(at, Texts[i].GetBuf(), length);
            for (DWORD pad = length; pad < n; ++pad)
                *(*at)++ = 0;
        }
    }
    return 0;
}

QDSimpleActionBody* QDSimpleSendMailActionBody::Duplicate() const { return CopyOf(this); }

QDRESULT QDSimpleSendMailActionBody::CopyBody(const QDSimpleSendMailActionBody* source)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (source->Newsletter != Newsletter)
        return QDReport(QDERR_CONVERSION);
    Mail = source->Mail;
    Letter = source->Letter;
    FixedLength = source->FixedLength;
    ViewName = source->ViewName;
    for (DWORD i = 0; i < kFields; ++i) {
        Texts[i] = source->Texts[i];
        if (i < 4)
            Formulas[i] = source->Formulas[i];
        RawCode[i] = source->RawCode[i];
    }
    return CopyExtraData(source);
}

QDString QDSimpleSendMailActionBody::GetFieldString(DWORD index, DWORD flag) const
{
    if (!HasFixedRecord())
        QDThrow(QDERR_NO_BODY);
    if (index >= kFields || FieldLength(index) == 0)
        QDThrow(QDERR_FIELD_DOES_NOT_EXIST);
    if (flag && (Flags() & flag))
        QDThrow(QDERR_FIELD_CONTAINS_FORMULA);
    return Texts[index];
}

QDRESULT QDSimpleSendMailActionBody::GetFieldFormula(DWORD index, DWORD flag, QDFormula* formula) const
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    if (index >= 4 || FieldLength(index) == 0)
        return QDReport(QDERR_FIELD_DOES_NOT_EXIST);
    if (!(Flags() & flag))
        return QDReport(QDERR_FIELD_CONTAINS_STRING);
    if (!formula)
        return QDReport(QDERR_NULL_POINTER);
    if (Formulas[index].IsNull())
        return QDReport(QDERR_CONVERSION);
    *formula = Formulas[index];
    return 0;
}

int QDSimpleSendMailActionBody::GetFlag(DWORD flag) const
{
    if (!HasFixedRecord())
        QDThrow(QDERR_NO_BODY);
    return (Flags() & flag) ? 1 : 0;
}

int QDSimpleSendMailActionBody::HasField(DWORD index) const
{
    if (!HasFixedRecord())
        QDThrow(QDERR_NO_BODY);
    return index < kFields && FieldLength(index) != 0;
}

QDRESULT QDSimpleSendMailActionBody::CheckGrowth(DWORD index, DWORD newLength) const
{
    if (newLength > 0xFFFFu || TooLong(GetSizeInternal() - FieldLength(index) + newLength))
        return QDERR_RECORD_SIZE_EXCEEDS_64K;
    return 0;
}

QDRESULT QDSimpleSendMailActionBody::SetFieldString(DWORD index, DWORD flag, const QDString& text)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    if (index >= kFields)
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD length = TextFieldLength(text.GetBufLength());
    if (QDRESULT status = CheckGrowth(index, length))
        return QDReport(status);
    Texts[index] = text;
    RawCode[index].clear();
    Flags() &= ~flag;
    FieldLength(index) = (WORD)length;
    (Newsletter ? Letter.Length : Mail.Length) = (WORD)GetSize();
    return 0;
}

QDRESULT QDSimpleSendMailActionBody::SetFieldFormula(DWORD index, DWORD flag, const QDFormula& formula)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    if (index > 3)
        return QDReport(QDERR_INVALID_PARAMETER);
    const char* code = nullptr;
    DWORD length = 0;
    if (QDRESULT status = CodeOf(formula, &code, &length))
        return QDReport(status);
    if (QDRESULT status = CheckGrowth(index, length))
        return QDReport(status);
    Formulas[index] = formula;
    RawCode[index].clear();
    Flags() |= flag;
    FieldLength(index) = (WORD)length;
    (Newsletter ? Letter.Length : Mail.Length) = (WORD)GetSize();
    return 0;
}

QDRESULT QDSimpleSendMailActionBody::SetFlag(DWORD flag, int on)
{
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    Flags() = on ? (Flags() | flag) : (Flags() & ~flag);
    return 0;
}

QDRESULT QDSimpleSendMailActionBody::SetViewName(const QDString& name)
{
    if (!Newsletter)
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    DWORD length = name.GetBufLength();
    if (length > 0xFFFFu || TooLong(GetSizeInternal() - ViewName.GetBufLength() + length))
        return QDReport(QDERR_RECORD_SIZE_EXCEEDS_64K);
    ViewName = name;
    Letter.ViewNameLength = (WORD)length;
    Letter.Length = (WORD)GetSize();
    return 0;
}

QDRESULT QDSimpleSendMailActionBody::SetGatherCount(DWORD count)
{
    if (!Newsletter)
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    if (!HasFixedRecord())
        return QDReport(QDERR_NO_BODY);
    Letter.Flags = count ? (Letter.Flags | 0x2u) : (Letter.Flags & ~0x2u);
    Letter.GatherCount = count;
    return 0;
}

DWORD QDSimpleSendMailActionBody::GetGatherCount() const
{
    if (!HasFixedRecord())
        QDThrow(QDERR_NO_BODY);
    if (!Newsletter || !(Letter.Flags & 0x2u))
        QDThrow(QDERR_GATHER_DOCUMENTS_DISABLED);
    return Letter.GatherCount;
}

QDSimpleSendNewsletterActionBody::QDSimpleSendNewsletterActionBody() : QDSimpleSendMailActionBody(TRUE) {}

QDSimpleSendNewsletterActionBody::QDSimpleSendNewsletterActionBody(WORD, const void* record, DWORD length)
    : QDSimpleSendMailActionBody(TRUE, record, length)
{
}

QDSimpleActionBody* QDSimpleSendNewsletterActionBody::Duplicate() const { return CopyOf(this); }

#define QDSIMPLEMAIL_FIELD(Handle, Name, Index)                                                         \
    QDString Handle::Get##Name##String() const                                                          \
    {                                                                                                    \
        return BodyOf()->GetFieldString(Index, FormulaFlag(Index));                                      \
    }                                                                                                    \
    int Handle::Is##Name##Formula() const { return BodyOf()->GetFlag(FormulaFlag(Index)); }             \
    QDRESULT Handle::Get##Name##Formula(QDFormula* formula) const                                       \
    {                                                                                                    \
        return IsNull() ? QDReport(QDERR_NO_BODY) : BodyOf()->GetFieldFormula(Index, FormulaFlag(Index), formula); \
    }                                                                                                    \
    int Handle::Has##Name##Field() const { return BodyOf()->HasField(Index); }                          \
    QDRESULT Handle::Set##Name##String(const QDString& text)                                            \
    {                                                                                                    \
        return Own()->SetFieldString(Index, FormulaFlag(Index), text);                                   \
    }                                                                                                    \
    QDRESULT Handle::Set##Name##Formula(const QDFormula& formula)                                       \
    {                                                                                                    \
        return Own()->SetFieldFormula(Index, FormulaFlag(Index), formula);                               \
    }

#define QDSIMPLEMAIL_COMMON(Handle)                                                                      \
    QDSIMPLEMAIL_FIELD(Handle, To, 0)                                                                    \
    QDSIMPLEMAIL_FIELD(Handle, CC, 1)                                                                    \
    QDSIMPLEMAIL_FIELD(Handle, BCC, 2)                                                                   \
    QDSIMPLEMAIL_FIELD(Handle, Subject, 3)                                                               \
    QDString Handle::GetMessageBody() const { return BodyOf()->GetFieldString(4, 0); }                   \
    int Handle::HasMessageBody() const { return BodyOf()->HasField(4); }                                 \
    QDRESULT Handle::SetMessageBody(const QDString& text) { return Own()->SetFieldString(4, 0, text); }

QDSIMPLE_TYPED_HANDLE(QDSimpleSendMailAction, QDSimpleSendMailActionBody, GetSimpleSendMailActionBody, QDCLASSID_QDSIMPLESENDMAILACTION,
                      QDCLASSID_QDSIMPLESENDMAILACTIONBODY, kind == QDSIMPLEACTIONTYPE_SEND_MAIL, false)

QDSimpleSendMailActionBody* QDSimpleSendMailAction::Own()
{
    if (IsNull())
        CreateBody(nullptr);
    return GetSimpleSendMailActionBody();
}

#define BodyOf GetSimpleSendMailActionBody
QDSIMPLEMAIL_COMMON(QDSimpleSendMailAction)
#undef BodyOf

int QDSimpleSendMailAction::GetSaveMessage() const { return GetSimpleSendMailActionBody()->GetFlag(0x04); }
QDRESULT QDSimpleSendMailAction::SetSaveMessage(int on) { return Own()->SetFlag(0x04, on); }
int QDSimpleSendMailAction::GetIncludeDocument() const { return GetSimpleSendMailActionBody()->GetFlag(0x01); }
QDRESULT QDSimpleSendMailAction::SetIncludeDocument(int on) { return Own()->SetFlag(0x01, on); }
int QDSimpleSendMailAction::GetIncludeDoclink() const { return GetSimpleSendMailActionBody()->GetFlag(0x02); }
QDRESULT QDSimpleSendMailAction::SetIncludeDoclink(int on) { return Own()->SetFlag(0x02, on); }

QDSIMPLE_TYPED_HANDLE(QDSimpleSendNewsletterAction, QDSimpleSendNewsletterActionBody, GetSimpleSendNewsletterActionBody,
                      QDCLASSID_QDSIMPLESENDNEWSLETTERACTION, QDCLASSID_QDSIMPLESENDNEWSLETTERACTIONBODY,
                      kind == QDSIMPLEACTIONTYPE_SEND_NEWSLETTER, false)

QDSimpleSendNewsletterActionBody* QDSimpleSendNewsletterAction::Own()
{
    if (IsNull())
        CreateBody(nullptr);
    return GetSimpleSendNewsletterActionBody();
}

#define BodyOf GetSimpleSendNewsletterActionBody
QDSIMPLEMAIL_COMMON(QDSimpleSendNewsletterAction)
#undef BodyOf

int QDSimpleSendNewsletterAction::GetIncludeSummary() const { return GetSimpleSendNewsletterActionBody()->GetFlag(0x01); }
QDRESULT QDSimpleSendNewsletterAction::SetIncludeSummary(int on) { return Own()->SetFlag(0x01, on); }
int QDSimpleSendNewsletterAction::HasGatherCount() const { return GetSimpleSendNewsletterActionBody()->GetFlag(0x02); }
DWORD QDSimpleSendNewsletterAction::GetGatherCount() const { return GetSimpleSendNewsletterActionBody()->GetGatherCount(); }
QDRESULT QDSimpleSendNewsletterAction::SetGatherCount(DWORD count) { return Own()->SetGatherCount(count); }
QDString QDSimpleSendNewsletterAction::GetViewName() const { return GetSimpleSendNewsletterActionBody()->GetViewName(); }
QDRESULT QDSimpleSendNewsletterAction::SetViewName(const QDString& name) { return Own()->SetViewName(name); }
