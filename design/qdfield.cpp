/*
 * qdfield.cpp: form fields as rich-text elements: the field record (the older form upgraded when
 * read), the extended record that precedes it, the field's font, its binding to a shared field,
 * new fields made by name, and the field handle.
 */
#include "qdform.h"

#include <algorithm>
#include <string>

#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdsbform.h"
#include "pcnote.h"

namespace {

DWORD RoundEven(DWORD n) { return n + (n & 1); }

/* The fixed part of the field record, and of its older form, which lacks the choices length. */
constexpr DWORD kFixed = 36;
constexpr DWORD kOldFixed = 34;
constexpr DWORD kNewFieldFont = 0x0A000001u;

/* Offsets inside the fixed part. */
constexpr DWORD kAtLength = 2;
constexpr DWORD kAtFlags = 4;
constexpr DWORD kAtDataType = 6;
constexpr DWORD kAtSeparators = 8;
constexpr DWORD kAtDigits = 10;
constexpr DWORD kAtDateTimeDisplay = 17;
constexpr DWORD kAtFontID = 18;
constexpr DWORD kAtValueFormula = 22;
constexpr DWORD kAtTranslation = 24;
constexpr DWORD kAtValidation = 28;
constexpr DWORD kAtNameLength = 30;
constexpr DWORD kAtChoices = 34;

WORD Word(const BYTE* p) { return (WORD)(p[0] | p[1] << 8); }
DWORD Long(const BYTE* p) { return (DWORD)Word(p) | (DWORD)Word(p + 2) << 16; }
void PutWord(BYTE* p, WORD v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}
void PutLong(BYTE* p, DWORD v)
{
    PutWord(p, (WORD)v);
    PutWord(p + 2, (WORD)(v >> 16));
}

/* What a new field of each type stores: field flags, data type, separators. */
struct NewFieldRow {
    QDRTTYPE type;
    WORD flags, datatype, separators;
};
constexpr NewFieldRow kNewFields[] = {
    {QDRTTYPE_TEXT_FIELD, 0x008A, TYPE_TEXT, 0x3006},      {QDRTTYPE_DATETIME_FIELD, 0x008A, TYPE_TIME, 0x2002},
    {QDRTTYPE_NUMBER_FIELD, 0x008A, TYPE_NUMBER, 0x2002},  {QDRTTYPE_KEYWORDS_FIELD, 0x028A, TYPE_TEXT, 0x2002},
    {QDRTTYPE_RICH_TEXT_FIELD, 0x0082, TYPE_COMPOSITE, 0x2002}, {QDRTTYPE_NAMES_FIELD, 0x008E, TYPE_TEXT, 0x2002},
    {QDRTTYPE_AUTHORS_FIELD, 0x008E, 0x0700, 0x2002},      {QDRTTYPE_READERS_FIELD, 0x009E, TYPE_TEXT, 0x2002},
};

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

/* ---- the field body ---- */

QDRESULT QDFormFieldBody::ValidateFieldName(const QDString& name)
{
    DWORD n = name.IsNull() ? 0 : name.GetBufLength();
    if (n == 0)
        return QDERR_NULL_STRING;
    if (n > QDFIELD_MAX_NAME)
        return QDERR_OUT_OF_RANGE;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name.GetBuf());
    // Bytes of multi-byte characters (0x80 and above) count as letters: the name is in the
    // platform's character set, whose letters beyond ASCII are all such bytes.
    if (!IsLetter(bytes[0]))
        return QDERR_ILLEGAL_CHARACTERS_FIELD_NAME;
    for (DWORD i = 1; i < n; ++i) {
        unsigned char c = bytes[i];
        if (!IsLetter(c) && !IsDigit(c) && c != '$' && c != '.' && c != '_')
            return QDERR_ILLEGAL_CHARACTERS_FIELD_NAME;
    }
    return 0;
}

QDFormFieldBody::QDFormFieldBody(WORD signature, WORD pool, DWORD offset, DWORD length, const QDRichText& richText,
                                 const QDFontTable& fonts, QDRTTYPE type, QDRTObject* extension)
    : QDRTElementBody(signature, pool, offset, length), SharedMark(0)
{
    if (!ISRTTYPE(type, QDRTTYPE_FORM_FIELD))
        QDThrow(QDERR_INVALID_PARAMETER);
    if (signature == SIG_CDFIELD_PRE36) {
        // The older record lacks the choices length: the areas behind its fixed part move two
        // bytes on, in the body's own copy, which the next save writes.
        BYTE old[kOldFixed];
        QDThrowIfError(Read(kOldFixed, old, 0));
        DWORD stored = Word(old + kAtLength);
        if (stored < kOldFixed)
            QDThrow(QDERR_CORRUPT);
        DWORD variable = stored - kOldFixed;
        DWORD upgraded = RoundEven(stored + 2);
        if (upgraded > 0xFFFF)
            QDThrow(QDERR_CORRUPT);
        SwitchToValueBlock(upgraded);
        if (variable)
            QDThrowIfError(ShiftToRight(variable, 2, kOldFixed));
        BYTE fixed[kFixed] = {};
        std::copy(old, old + kOldFixed, fixed);
        PutWord(fixed, SIG_CDFIELD);
        PutWord(fixed + kAtLength, (WORD)upgraded);
        PutWord(fixed + kAtChoices, 0);
        QDThrowIfError(Write(kFixed, fixed, 0, upgraded));
    }
    SetRTType(type);
    BYTE fixed[kFixed];
    QDThrowIfError(Read(kFixed, fixed, 0));
    if (Word(fixed + kAtFlags) & QDFIELDFLAG_SHARED) {
        SharedMark = 1;
        ResolveShared(richText);
    }
    FontStyle = QDFontStyle(Long(fixed + kAtFontID), fonts.IsNull() ? nullptr : &fonts);
    SetExtendedField(extension);
}

QDFormFieldBody::QDFormFieldBody(const QDString& name, QDRTTYPE type)
    : QDRTElementBody(SIG_CDFIELD), SharedMark(0)
{
    if (!ISRTTYPE(type, QDRTTYPE_FORM_FIELD))
        QDThrow(QDERR_INVALID_PARAMETER);
    if (name.IsNull() || name.GetBufLength() == 0)
        QDThrow(QDERR_NULL_STRING);
    SetRTType(type);
    QDThrowIfError(ValidateFieldName(name));
    NewFieldRow row = kNewFields[0];
    for (const NewFieldRow& r : kNewFields)
        if (r.type == type)
            row = r;
    const DWORD n = name.GetBufLength();
    const DWORD length = RoundEven(kFixed + n);
    std::string record(length, '\0');
    BYTE* fixed = reinterpret_cast<BYTE*>(record.data());
    PutWord(fixed, SIG_CDFIELD);
    PutWord(fixed + kAtLength, (WORD)length);
    PutWord(fixed + kAtFlags, row.flags);
    PutWord(fixed + kAtDataType, row.datatype);
    PutWord(fixed + kAtSeparators, row.separators);
    fixed[kAtDigits] = 2;
    fixed[kAtDateTimeDisplay] = 2;
    PutLong(fixed + kAtFontID, kNewFieldFont);
    PutWord(fixed + kAtNameLength, (WORD)n);
    record.replace(kFixed, n, name.GetBuf(), n);
    QDThrowIfError(Write(length, record.data(), 0, length));
    FontStyle = QDFontStyle(kNewFieldFont, static_cast<const QDFontTable*>(nullptr));
}

QDFormFieldBody::QDFormFieldBody(QDRTTYPE type) : QDRTElementBody(SIG_CDFIELD), SharedMark(0)
{
    if (!ISRTTYPE(type, QDRTTYPE_FORM_FIELD))
        QDThrow(QDERR_INVALID_PARAMETER);
    SetRTType(type);
    FontStyle = QDFontStyle(kNewFieldFont, static_cast<const QDFontTable*>(nullptr));
}

QDFormFieldBody::~QDFormFieldBody()
{
    QDFormFieldBody::Close();
}

QDRESULT QDFormFieldBody::Close()
{
    if (Closed)
        return QDWARN_NOT_OPEN;
    FontStyle.DeleteBody();
    Extended = QDRTObject();
    SharedField = QDNote();
    SharedMark = 0;
    return QDRTElementBody::Close();
}

void QDFormFieldBody::ResolveShared(const QDRichText& richText)
{
    QDRichTextBody* item = richText.GetRichTextBody();
    QDNoteBody* note = item ? item->GetNote() : nullptr;
    QDDatabaseBody* db = note ? note->GetDatabaseBody() : nullptr;
    // Without a database to look in, the record stays as it was read. A shared field's own
    // definition refers to no other shared field: that flag there is left alone.
    if (!db || !db->IsOpen() || (note->GetNoteClass() & NOTE_CLASS_FIELD))
        return;
    QDString name = GetName();
    if (!db->SharedFieldExists(name)) {
        // The shared field is gone: the field stands on its own from now on.
        SharedMark = 0;
        QDThrowIfError(WriteFlags(GetFieldFlags() & ~QDFIELDFLAG_SHARED));
        return;
    }
    QDSharedField shared;
    QDThrowIfError(db->GetSharedField(name, &shared));
    bool opened = false;
    if (!shared.IsOpen()) {
        QDThrowIfError(shared.Open(0));
        opened = true;
    }
    QDFormField definition;
    QDRESULT status = shared.GetField(&definition);
    if (status == 0 && !definition.IsNull()) {
        if (!ISRTTYPE(definition.GetRTType(), QDRTTYPE_FORM_FIELD))
            status = QDERR_INVALID_PARAMETER;
        else
            SetRTType(definition.GetRTType());
    }
    definition = QDFormField();
    if (opened)
        shared.Close();
    if (QDIsError(status))
        QDThrow(status);
    SharedField = shared;
}

QDRESULT QDFormFieldBody::ReadFixed(CDFIELDHEADER* header) const
{
    BYTE fixed[8];
    if (QDRESULT status = Read(sizeof fixed, fixed, 0))
        return status;
    header->Signature = Word(fixed);
    header->Length = Word(fixed + kAtLength);
    header->Flags = Word(fixed + kAtFlags);
    header->DataType = Word(fixed + kAtDataType);
    return 0;
}

QDRESULT QDFormFieldBody::WriteFlags(WORD flags)
{
    BYTE bytes[2];
    PutWord(bytes, flags);
    if (QDRESULT status = Write(2, bytes, kAtFlags, 0))
        return status;
    return SetDirty(1);
}

QDString QDFormFieldBody::GetName() const
{
    BYTE fixed[kFixed];
    QDThrowIfError(Read(kFixed, fixed, 0));
    DWORD at = kFixed + Word(fixed + kAtValueFormula) + Word(fixed + kAtTranslation) + Word(fixed + kAtValidation);
    DWORD n = Word(fixed + kAtNameLength);
    if (n == 0)
        return QDString("");
    std::string name(n, '\0');
    QDThrowIfError(Read(n, name.data(), at));
    // The record holds the name in the platform's character set.
    return QDString(QDPlatformText(name.c_str()), n);
}

WORD QDFormFieldBody::GetDataType() const
{
    CDFIELDHEADER header{};
    QDThrowIfError(ReadFixed(&header));
    return header.DataType;
}

WORD QDFormFieldBody::GetFieldFlags() const
{
    CDFIELDHEADER header{};
    QDThrowIfError(ReadFixed(&header));
    return header.Flags;
}

QDRESULT QDFormFieldBody::GetFontStyle(QDFontStyle* style) const
{
    if (!style)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (Closed || FontStyle.IsNull())
        return QDReport(QDERR_ALREADY_CLOSED);
    return QDReport(style->Copy(FontStyle));
}

void QDFormFieldBody::SetExtendedField(QDRTObject* extension)
{
    if (!extension || extension->IsNull()) {
        Extended = QDRTObject();
        return;
    }
    Extended = *extension;
    QDRTObjectBody* record = Extended.GetRTObjectBody();
    record->SetRTType(QDRTTYPE_FIELD_EXTENSION);
    // The record stands in no container: it keeps its bytes itself, so that it outlives the item
    // memory it was read from when the field leaves the tree.
    if (!record->UseValueBlock() && record->RecordSize())
        record->SwitchToValueBlock(0);
}

DWORD QDFormFieldBody::GetSize() const
{
    DWORD size = QDRTObjectBody::GetSize();
    if (!Extended.IsNull())
        size += Extended.GetRTObjectBody()->GetSize();
    return size;
}

QDRESULT QDFormFieldBody::Update(DWORD offset, QDRichTextBody* item, DWORD* next)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!FontStyle.IsNull() && RecordSize() >= kFixed) {
        BYTE stored[4];
        if (QDRESULT status = Read(4, stored, kAtFontID))
            return status;
        DWORD font = FontStyle.GetFontID();
        if (Long(stored) != font) {
            PutLong(stored, font);
            if (QDRESULT status = Write(4, stored, kAtFontID, 0))
                return status;
        }
    }
    DWORD position = offset;
    if (QDRTObjectBody* extension = Extended.GetRTObjectBody()) {
        if (QDRESULT status = extension->Update(position, item, &position))
            return status;
        // Written, it points into the item's new blocks; standing in no container, it takes its
        // own copy again at once.
        extension->SwitchToValueBlock(0);
    }
    return QDRTElementBody::Update(position, item, next);
}

QDRESULT QDFormFieldBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (source->IsClosed() || Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (source == this || (source->RecordSize() && source->GetCDSignature() == SIG_CDFIELD_PRE36))
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!source->IsType(QDRTTYPE_FORM_FIELD))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    SetRTType(source->GetType());
    // A record of a field type held by a plain element body has nothing beyond its record.
    if (source->GetClassID() != QDCLASSID_QDFORMFIELDBODY)
        return QDRTElementBody::CopyRTObject(source, option);
    auto* field = static_cast<QDFormFieldBody*>(source);
    SetRTType(field->GetType());
    Extended = QDRTObject();
    if (!field->Extended.IsNull()) {
        if (QDRESULT status = Extended.Copy(field->Extended))
            return status;
        SetExtendedField(&Extended);
    }
    if (QDRESULT status = FontStyle.Copy(field->FontStyle))
        return QDReport(status);
    SharedMark = field->SharedMark;
    SharedField = field->SharedField;
    return QDRTElementBody::CopyRTObject(source, option);
}

QDRESULT QDFormFieldBody::DeleteThis()
{
    QDRichText item;
    QDRESULT status;
    {
        QDThrowAllErrorsScope quiet(0);
        status = GetRichTextItem(&item);
    }
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    QDNoteBody* note = status == 0 && item.GetRichTextBody() ? item.GetRichTextBody()->GetNote() : nullptr;
    if (note && note->GetClassID() == QDCLASSID_QDFORMBODY && note->IsOpen()) {
        QDRESULT removed = static_cast<QDFormBody*>(note)->RemoveFormField(this);
        if (removed && removed != QDWARN_NOT_FOUND)
            return removed;
    }
    SharedMark = 0;
    if (QDRESULT removed = RemoveThis(0))
        return removed;
    return Close();
}

QDRESULT QDFormFieldBody::ResetFonts(const QDRichText& target)
{
    if (target.IsNull() || !target.IsNoteItem() || FontStyle.IsNull())
        return 0;
    QDNoteBody* note = target.GetRichTextBody()->GetNote();
    if (!note)
        return 0;
    return QDReport(note->UpdateFontTable(&FontStyle));
}

QDRESULT QDFormFieldBody::SetFontStyle(const QDFontStyle& style)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (style.IsNull())
        return QDReport(QDERR_NO_BODY);
    if (QDRESULT status = FontStyle.Copy(style))
        return QDReport(status);
    return QDReport(SetDirty(1));
}

QDRESULT QDFormFieldBody::SetFontStyle(const QDRTCursor& cursor, const QDFontStyle& style)
{
    QDRTObject position;
    if (cursor.IsNull() || cursor.GetRTElement(&position) || position.GetRTObjectBody() != this)
        return QDReport(QDERR_OUT_OF_RANGE);
    return SetFontStyle(style);
}

QDRESULT QDFormFieldBody::SetFontStyle(const QDRTCursor& start, const QDRTCursor& end, const QDFontStyle& style,
                                       DWORD mask)
{
    if (end < start)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (Closed || FontStyle.IsNull())
        return QDReport(QDERR_ALREADY_CLOSED);
    // The field lies in the range when the range starts at or before it and ends behind it.
    QDRTObject self(this);
    QDRTObject before, after;
    QDRESULT first = start.GetNextObject(&after);
    QDRESULT last = end.GetPreviousObject(&before);
    if ((first && first != QDWARN_NOT_FOUND) || (last && last != QDWARN_NOT_FOUND))
        return QDReport(first && first != QDWARN_NOT_FOUND ? first : last);
    if (after.IsNull() || before.IsNull() || self.IsLeftOf(after) || before.IsLeftOf(self))
        return 0;
    DWORD old = FontStyle.GetFontID();
    if (QDRESULT status = FontStyle.SetFontStyle(style, mask))
        return QDReport(status);
    if (FontStyle.GetFontID() != old)
        return QDReport(SetDirty(1));
    return 0;
}

QDRESULT QDFormFieldBody::SetSharedField(const QDSharedField& shared)
{
    if (shared.IsNull())
        return QDReport(QDERR_NO_BODY);
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = WriteFlags(GetFieldFlags() | QDFIELDFLAG_SHARED))
        return QDReport(status);
    SharedMark = 1;
    SharedField = shared;
    return 0;
}

QDRESULT QDFormFieldBody::Unshare()
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!SharedMark)
        return 0;
    // The definition the shared field holds becomes this field's own record.
    if (!SharedField.IsNull()) {
        QDSharedField shared;
        shared = SharedField;
        bool opened = false;
        if (!shared.IsOpen()) {
            if (QDRESULT status = shared.Open(0))
                return QDReport(status);
            opened = true;
        }
        QDFormField definition;
        QDRESULT status = shared.GetField(&definition);
        if (status == 0 && !definition.IsNull()) {
            QDFormFieldBody* from = definition.GetFormFieldBody();
            DWORD size = from->RecordSize();
            std::string record(size, '\0');
            status = from->Read(size, record.data(), 0);
            if (status == 0) {
                try {
                    SwitchToValueBlock(size);
                } catch (QDRESULT thrown) {
                    status = thrown;
                }
            }
            if (status == 0)
                status = Write(size, record.data(), 0, size);
            if (status == 0) {
                SetRTType(from->GetType());
                Extended = QDRTObject();
                if (!from->Extended.IsNull() && (status = Extended.Copy(from->Extended)) == 0)
                    SetExtendedField(&Extended);
            }
        }
        if (opened)
            shared.Close();
        if (status && status != QDWARN_NOT_FOUND)
            return QDReport(status);
    }
    if (QDRESULT status = WriteFlags(GetFieldFlags() & ~QDFIELDFLAG_SHARED))
        return QDReport(status);
    SharedMark = 0;
    SharedField = QDNote();
    return 0;
}

/* ---- the field handle ---- */

QDFormField::QDFormField(const QDString& name, QDRTTYPE type)
    : QDRTElement(QDRTObject(static_cast<QDRTObjectBody*>(new QDFormFieldBody(name, type))))
{
}

QDFormField::QDFormField(QDFormFieldBody* body) : QDRTElement(QDRTObject(static_cast<QDRTObjectBody*>(body))) {}

QDFormField::QDFormField(const QDRTObject& object)
{
    ValidateRTType(object);
    QDRTObject::operator=(object);
}

QDFormField& QDFormField::operator=(const QDFormField& other)
{
    QDRTObject::operator=(other);
    return *this;
}

QDFormField& QDFormField::operator=(const QDRTObject& other)
{
    ValidateRTType(other);
    QDRTObject::operator=(other);
    return *this;
}

QDFormField& QDFormField::operator=(QDFormFieldBody* body)
{
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    return *this;
}

QDFormField::~QDFormField() = default;

void QDFormField::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull())
        ValidateRTType(object.GetRTObjectBody());
    if (object.HasOffset())
        QDThrow(QDERR_CONVERSION);
}

void QDFormField::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && (!body->IsType(QDRTTYPE_FORM_FIELD) || body->GetClassID() != QDCLASSID_QDFORMFIELDBODY))
        QDThrow(QDERR_CONVERSION);
}

QDFormFieldBody* QDFormField::GetFormFieldBody() const
{
    return static_cast<QDFormFieldBody*>(GetRTObjectBody());
}

QDString QDFormField::GetName() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return GetFormFieldBody()->GetName();
}

QDRTTYPE QDFormField::GetRTType() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return GetFormFieldBody()->GetType();
}

int QDFormField::IsShared() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return GetFormFieldBody()->IsShared();
}

QDRESULT QDFormField::Unshare()
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return GetFormFieldBody()->Unshare();
}

QDRESULT QDFormField::SetSharedField(const QDSharedField& shared)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return GetFormFieldBody()->SetSharedField(shared);
}
