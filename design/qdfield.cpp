/*
 * qdfield.cpp: form fields as rich-text elements: the field record (the older form upgraded when
 * read), the extended record that precedes it, the field's font, its binding to a shared field,
 * new fields made by name, and the field handle. It owns no form's field list (qdformfld.cpp
 * does); its rule: both records are rewritten from the members after every change, so the stored
 * form always says what the field says.
 */
#include "qdform.h"

#include <algorithm>
#include <string>
#include <vector>

#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdsbform.h"
#include "pcnote.h"

namespace {

/* The shared-field handle of the note a field keeps as a plain note handle: the handle takes
 * the note's body, or its identity while the note is not open, since a shared-field handle
 * copies no plain note handle. */
QDSharedField SharedHandleOf(const QDNote& note)
{
    // The result is a null handle when the note is null. An open body must be of the shared-field
    // class before the static_cast, so another kind of note is refused by a throw; a note that is
    // not open yields an unopened handle made from database and note id.
    QDSharedField shared;
    if (QDNoteBody* body = note.GetNoteBody()) {
        if (body->GetClassID() != QDCLASSID_QDSHAREDFIELDBODY)
            QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
        shared = static_cast<QDSharedFieldBody*>(body);
    } else if (!note.IsNull()) {
        shared.Assign(note.GetDatabase().GetDatabaseBody(), note.GetNoteID());
    }
    return shared;
}

// Record lengths are stored even: 41 becomes 42 and 42 stays 42.
DWORD RoundEven(DWORD n) { return n + (n & 1); }

/* The fixed part of the field record, and of its older form, which lacks the choices length. */
constexpr DWORD kFixed = 36;
// Two bytes shorter than kFixed because the word at kAtChoices is absent. The constructor that
// reads records uses the difference to move the areas behind it.
constexpr DWORD kOldFixed = 34;
// Goes both into a new record and into FontStyle, so the two agree from the start.
constexpr DWORD kNewFieldFont = 0x0A000001u;

/* Offsets inside the fixed part. */
constexpr DWORD kAtLength = 2;
// Offsets are in bytes. The format values at 10 to 17 are single bytes, the font id at 18 takes
// four, and the area lengths are words. The word at 26, between the translation and validation
// lengths, belongs to none of the six areas.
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
constexpr DWORD kAtDescription = 32;
constexpr DWORD kAtChoices = 34;
constexpr DWORD kAtNumberFormat = 11;
constexpr DWORD kAtNumberAttributes = 12;
constexpr DWORD kAtDateFormat = 14;
constexpr DWORD kAtTimeFormat = 15;
constexpr DWORD kAtZoneFormat = 16;

/* The six areas of the variable part, in stored order, and where their lengths stand. */
enum Area { kValueArea, kTranslationArea, kValidationArea, kNameArea, kDescriptionArea, kChoicesArea, kAreas };
// Indexed by Area, so its order must match the enum. The length words do not stand at a regular
// distance from each other, which is why the area helpers go through this table and do not compute
// the offset.
constexpr DWORD kAreaLengthAt[kAreas] = {kAtValueFormula, kAtTranslation, kAtValidation,
                                         kAtNameLength,   kAtDescription, kAtChoices};
/* A record length is a 16-bit word and always even. */
constexpr DWORD kMaxRecord = 0xFFFE;
/* What Validate lets the six areas add up to. */
constexpr DWORD kMaxAreas = 60000;

/* Field flags. */
constexpr WORD kFlagAuthors = 0x0001;
constexpr WORD kFlagEditable = 0x0002;
constexpr WORD kFlagStored = 0x0008;
constexpr WORD kFlagComputed = 0x0100;
constexpr WORD kFlagKeywords = 0x0200;
// Together 0x3400. SetSecurityFlags replaces exactly these bits and leaves the rest of the field
// flags alone.
constexpr WORD kSecurityFlags = 0x0400 | 0x1000 | 0x2000;
// Checkbox and radio are separate bits, and the two together have a meaning of their own:
// GetAllowValuesNotInList reads both set as "values outside the list are allowed".
constexpr WORD kInterfaceCheckbox = 0x4000;
constexpr WORD kInterfaceRadio = 0x8000;
// Five bits, one for each separator DisplaySeparator can return (0x0001 to 0x0010). They share a
// word with the display code in bits 12 to 15.
constexpr WORD kInputSeparators = 0x001F;

/* Extended flags 1 and 2. */
constexpr DWORD kExtLookUpNames = 0x00010000;
constexpr DWORD kExtRefreshFields = 0x00020000;
constexpr DWORD kExtNoHelperButton = 0x00040000;
constexpr DWORD kExtComputeAfterValidation = 0x00080000;
constexpr DWORD kExtDefaultFocus = 0x00100000;
// Bits 25 to 27 hold the column count less one, so 0 to 7 stand for 1 to 8 columns.
constexpr DWORD kExtColumnMask = 0x0E000000;
// Bits 28 and 29. Three of the four values are in use: none set means the 3D frame, and both set
// is rejected when read.
constexpr DWORD kExtFrameMask = 0x30000000;
constexpr DWORD kExtFrameStandard = 0x10000000;
constexpr DWORD kExtFrameNone = 0x20000000;
constexpr DWORD kExt2RefreshChoices = 0x00000001;
constexpr DWORD kExt2HTMLAttributes = 0x00000002;

// Words are put together low byte first, byte by byte, so the stored form depends neither on the
// machine's byte order nor on alignment. The bytes 0x24 0x00 give 36.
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

// An area begins after the fixed part and the areas before it. With a value formula of 10 bytes,
// no translation and a validation of 4, the name starts at 36 + 10 + 0 + 4 = 50. Passing kAreas
// gives the end of the last area.
DWORD AreaStart(const BYTE* fixed, int area)
{
    DWORD at = kFixed;
    for (int i = 0; i < area; ++i)
        at += Word(fixed + kAreaLengthAt[i]);
    return at;
}
DWORD AreaLength(const BYTE* fixed, int area) { return Word(fixed + kAreaLengthAt[area]); }
/* The fixed part and all six areas, without the pad byte. */
DWORD RecordEnd(const BYTE* fixed) { return AreaStart(fixed, kAreas); }

// The fixed part of the extended record takes 20 bytes, the last word standing at 18. Behind it
// follow the database name, the view name and the HTML attributes block, in that order. ExtToBytes
// must keep the same offsets.
void ExtFromBytes(const BYTE* b, CDEXTFIELD* e)
{
    e->Signature = Word(b);
    e->Length = Word(b + 2);
    e->Flags1 = Long(b + 4);
    e->Flags2 = Long(b + 8);
    e->EntryHelper = Word(b + 12);
    e->EntryDBNameLen = Word(b + 14);
    e->EntryViewNameLen = Word(b + 16);
    e->EntryColumnNumber = Word(b + 18);
}
void ExtToBytes(const CDEXTFIELD& e, BYTE* b)
{
    PutWord(b, e.Signature);
    PutWord(b + 2, e.Length);
    PutLong(b + 4, e.Flags1);
    PutLong(b + 8, e.Flags2);
    PutWord(b + 12, e.EntryHelper);
    PutWord(b + 14, e.EntryDBNameLen);
    PutWord(b + 16, e.EntryViewNameLen);
    PutWord(b + 18, e.EntryColumnNumber);
}
// The record a field without extension is treated as having: zero flags and a length that covers
// just the fixed part. ExtFieldIsEmpty recognises exactly this state.
CDEXTFIELD EmptyExt()
{
    CDEXTFIELD e{};
    e.Signature = SIG_CDEXTFIELD;
    e.Length = CDEXTFIELD_SIZE;
    return e;
}

// A list type is the single type with bit 0 set, which is how SetAllowMultiValues switches between
// the two.
bool IsListType(WORD datatype) { return datatype == 0x0301 || datatype == 0x0401 || datatype == 0x0501; }

/* The display separator's code in bits 12-15 and the separator it stands for. */
WORD DisplayCode(WORD separator)
{
    switch (separator) {
    case QDSEPARATOR_SPACE: return 1;
    case QDSEPARATOR_COMMA: return 2;
    case QDSEPARATOR_SEMICOLON: return 3;
    case QDSEPARATOR_NEWLINE: return 4;
    case QDSEPARATOR_BLANKLINE: return 5;
    default: return 0;
    }
}
WORD DisplaySeparator(WORD code)
{
    // Code 3 gives 1 << 2 = 0x0004. Code 0 and codes above 5 stand for no separator, which also
    // keeps the shift in range.
    return code >= 1 && code <= 5 ? (WORD)(1u << (code - 1)) : 0;
}

/* A formula's code, or none for a formula without body. */
DWORD CodeLength(const QDFormula& formula) { return formula.IsNull() ? 0 : formula.GetCodeLength(); }
// Paired with CodeLength: a null formula gives a null pointer and length 0, which ReplaceArea
// treats as removing the area.
const char* Code(const QDFormula& formula) { return formula.IsNull() ? nullptr : formula.GetCode(); }

QDString PlatformString(const std::string& bytes)
{
    if (bytes.empty())
        return QDString("");
    // The length is passed along, so the string is not measured again from the bytes.
    return QDString(QDPlatformText(bytes.c_str()), (DWORD)bytes.size());
}

/* What a new field of each type stores: field flags, data type, separators. */
struct NewFieldRow {
    QDRTTYPE type;
    WORD flags, datatype, separators;
};
// The separators word joins a display code and input bits: 0x3006 is code 3 with the input bits
// 0x0002 and 0x0004. The flags of each row contain editable and, except for rich text, stored. The
// first row also serves as the fallback for a type the table does not list.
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
    // A null string counts as length 0, so both are refused before the buffer is looked at. The
    // limit applies to bytes, not characters, since the name is measured with GetBufLength.
    DWORD n = name.IsNull() ? 0 : name.GetBufLength();
    if (n == 0)
        return QDReport(QDERR_NULL_POINTER);
    if (n > QDFIELD_MAX_NAME)
        return QDReport(QDERR_OUT_OF_RANGE);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name.GetBuf());
    // Bytes of multi-byte characters (0x80 and above) count as letters: the name is in the
    // platform's character set, whose letters beyond ASCII are all such bytes.
    if (IsDigit(bytes[0]))
        return QDReport(QDERR_ILLEGAL_CHARACTERS_FIELD_NAME);
    // Besides letters and digits, '$', '.' and '_' are accepted in any position, the first
    // included. The digit check above concerns the first byte alone: "$1" passes and "1a" does
    // not.
    for (DWORD i = 0; i < n; ++i) {
        unsigned char c = bytes[i];
        if (!IsLetter(c) && !IsDigit(c) && c != '$' && c != '.' && c != '_')
            return QDReport(QDERR_ILLEGAL_CHARACTERS_FIELD_NAME);
    }
    return 0;
}

// Builds the field from a stored record. An older record is first rewritten as a current one, so
// that the code after it can rely on the 36-byte fixed part. Then come the shared binding, the
// font and the extended record. A failure is thrown, since a constructor has no status to return.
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
        // Checked before the subtraction below, which would wrap around for a length shorter than
        // the fixed part.
        if (stored < kOldFixed)
            QDThrow(QDERR_CORRUPT);
        DWORD variable = stored - kOldFixed;
        // With a stored length of 44 the areas take 44 - 34 = 10 bytes and the new length is 46.
        // An odd 45 gives 47, rounded up to 48.
        DWORD upgraded = RoundEven(stored + 2);
        if (upgraded > 0xFFFF)
            QDThrow(QDERR_CORRUPT);
        SwitchToValueBlock(upgraded);
        // The areas have to move before the new fixed part is written: its last word covers bytes
        // 34 and 35, where the first area began in the older record.
        if (variable)
            QDThrowIfError(ShiftToRight(variable, 2, kOldFixed));
        BYTE fixed[kFixed] = {};
        std::copy(old, old + kOldFixed, fixed);
        PutWord(fixed, SIG_CDFIELD);
        PutWord(fixed + kAtLength, (WORD)upgraded);
        // The older form knows no choices length, so the upgraded record starts with an empty
        // choices area.
        PutWord(fixed + kAtChoices, 0);
        QDThrowIfError(Write(kFixed, fixed, 0, upgraded));
    }
    SetRTType(type);
    BYTE fixed[kFixed];
    QDThrowIfError(Read(kFixed, fixed, 0));
    if (Word(fixed + kAtFlags) & QDFIELDFLAG_SHARED) {
        // The mark repeats the record's flag in memory and is set before ResolveShared, which
        // clears both when the shared field no longer exists.
        SharedMark = 1;
        ResolveShared(richText);
    }
    FontStyle = QDFontStyle(Long(fixed + kAtFontID), fonts.IsNull() ? nullptr : &fonts);
    SetExtendedField(extension);
}

// Makes a new field with a complete record that holds a name and nothing else in its areas. The
// name is validated before the record is built, which keeps its length within what the 16-bit
// words can take.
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
    // The name is the sole area, so it stands right behind the fixed part. A name of 5 bytes needs
    // 41 and the record takes 42; the spare byte is the zero the string was filled with.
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

// Makes a body of the given type without a record, to be filled later, for example by
// CopyRTObject. Until then reads of the record have nothing to read, and Update checks RecordSize
// before it touches the font id.
QDFormFieldBody::QDFormFieldBody(QDRTTYPE type) : QDRTElementBody(SIG_CDFIELD), SharedMark(0)
{
    if (!ISRTTYPE(type, QDRTTYPE_FORM_FIELD))
        QDThrow(QDERR_INVALID_PARAMETER);
    SetRTType(type);
    FontStyle = QDFontStyle(kNewFieldFont, static_cast<const QDFontTable*>(nullptr));
}

QDFormFieldBody::QDFormFieldBody() : QDRTElementBody(SIG_CDFIELD), SharedMark(0) {}

QDFormFieldBody::~QDFormFieldBody()
{
    // The qualified call states which Close runs: during destruction a virtual call would not
    // reach a derived class anyway. The body may be closed already, in which case the warning is
    // ignored.
    QDFormFieldBody::Close();
}

QDRESULT QDFormFieldBody::Close()
{
    if (Closed)
        return QDWARN_NOT_OPEN;
    // The members are released before the base class closes the element. The shared-field handle
    // goes too, so a closed field no longer holds on to the note that carries its definition.
    FontStyle.DeleteBody();
    Extended = QDRTObject();
    SharedField = QDNote();
    SharedMark = 0;
    return QDRTElementBody::Close();
}

// Binds a field read with the shared flag to the shared field of the same name in the note's
// database and takes over the definition's type. Without an open database the mark stays set and
// the handle stays null; GetSharedDefinition may look the field up later.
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
        // The flag is cleared in the record as well as in memory. Left in the record, it would
        // make the next read look for the missing shared field again.
        QDThrowIfError(WriteFlags(GetFieldFlags() & ~QDFIELDFLAG_SHARED));
        return;
    }
    QDSharedField shared;
    QDThrowIfError(db->GetSharedField(name, &shared));
    // Remembers whether the note was opened here, since one that was open beforehand must stay
    // open for its other users.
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
    // The handle to the definition is let go before the note is closed. The status is thrown after
    // that, so an error does not leave the note open.
    definition = QDFormField();
    if (opened)
        shared.Close();
    if (QDIsError(status))
        QDThrow(status);
    SharedField = shared;
}

QDRESULT QDFormFieldBody::ReadFixed(CDFIELDHEADER* header) const
{
    // Eight bytes reach exactly to the end of the data type word at offset 6, so the rest of the
    // record need not be read for the flags or the type.
    BYTE fixed[8];
    if (QDRESULT status = Read(sizeof fixed, fixed, 0))
        return status;
    header->Signature = Word(fixed);
    header->Length = Word(fixed + kAtLength);
    header->Flags = Word(fixed + kAtFlags);
    header->DataType = Word(fixed + kAtDataType);
    return 0;
}

// Changes the flags word alone and leaves lengths and areas as they are. Callers pass the complete
// word, so a single bit has to be combined with GetFieldFlags first.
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
    // The same sum AreaStart gives for the name area: the fixed part and the three formulas in
    // front of the name.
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
    // The caller gets a copy, so changing it does not alter the field; SetFontStyle takes a
    // changed style back and marks the field dirty.
    return QDReport(style->Copy(FontStyle));
}

// Takes the extended record as a member of the field and gives it the extension type. A null
// handle means the field has none, and ExtFieldReadODS then supplies an empty record.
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
    // The extended record is no child of the field, so its size is added here. The sum must cover
    // both records that Update writes.
    DWORD size = QDRTObjectBody::GetSize();
    if (!Extended.IsNull())
        size += Extended.GetRTObjectBody()->GetSize();
    return size;
}

// Writes the field into the item: the shared definition is saved first, then the font id is
// brought up to date, then the extended record and the field record follow one another. The order
// of the two records matters, because the stored form has the extension in front of its field.
QDRESULT QDFormFieldBody::Update(DWORD offset, QDRichTextBody* item, DWORD* next)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (SharedMark) {
        // The definition is saved with the note that uses it, so that the two never disagree.
        if (SharedField.IsNull())
            return QDReport(QDERR_NO_BODY);
        if (SharedField.IsOpen()) {
            QDNoteBody* own = item ? item->GetNote() : nullptr;
            // When the note being written is the shared-field note itself, saving it from here
            // would start the same save again from within.
            if (SharedField.GetNoteBody() != own)
                if (QDRESULT status = SharedField.Save(0))
                    return status;
            QDSharedField shared;
            shared = SharedHandleOf(SharedField);
            // The definition the shared field's body bound when it opened, not a second reading
            // of its "$Body".
            QDFormField definition;
            QDNoteBody* note = shared.GetNoteBody();
            QDRESULT got = note->GetClassID() == QDCLASSID_QDSHAREDFIELDBODY
                               ? static_cast<QDSharedFieldBody*>(note)->GetField(&definition)
                               : shared.GetField(&definition);
            if (got)
                return got;
            if (definition.IsNull())
                return QDReport(QDERR_NO_BODY);
        }
    }
    // The font style may have changed, or got another id through ResetFonts, since the record was
    // last written. The size check leaves out a body that has no record yet.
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
        // The position is both input and result: it moves past the extended record, and the field
        // record is written from there.
        if (QDRESULT status = extension->Update(position, item, &position))
            return status;
        // Written, it points into the item's new blocks; standing in no container, it takes its
        // own copy again at once.
        extension->SwitchToValueBlock(0);
    }
    return QDRTElementBody::Update(position, item, next);
}

// Makes this field a copy of another: type, extended record, font, shared binding and then the
// record. An older-form record is refused, because its areas stand two bytes earlier than this
// code expects.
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
        // Extended.Copy brings the contents. This call then gives the copy its type and makes sure
        // it keeps its own bytes, as for a record read from an item.
        SetExtendedField(&Extended);
    }
    if (QDRESULT status = FontStyle.Copy(field->FontStyle))
        return QDReport(status);
    SharedMark = field->SharedMark;
    SharedField = field->SharedField;
    // The shared mark and handle were copied above, so the copy refers to the same shared field as
    // its source. The base class copies the record with the flag in it.
    return QDRTElementBody::CopyRTObject(source, option);
}

// Takes the field out of its form's field list, then out of the rich text, and closes it. The
// order matters: the form has to be told while the field still stands in the item, since the item
// leads to the form.
QDRESULT QDFormFieldBody::DeleteThis()
{
    QDRichText item;
    QDRESULT status;
    {
        // A field outside any item is a normal case here. The scope makes the lookup return its
        // status instead of throwing, and QDWARN_NOT_FOUND is then accepted.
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

// Enters the font in the table of the note the field has moved to. This may give FontStyle another
// id, which Update writes into the record. Without a note item or a font there is nothing to
// adapt.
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
    // The cursor has to stand on this very field. A null cursor, one without an element and one on
    // another element are all out of range.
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
    // QDWARN_NOT_FOUND means that the range has no object on that side. It leaves the handle null,
    // and the test below then treats the field as outside the range.
    QDRESULT first = start.GetNextObject(&after);
    QDRESULT last = end.GetPreviousObject(&before);
    if ((first && first != QDWARN_NOT_FOUND) || (last && last != QDWARN_NOT_FOUND))
        return QDReport(first && first != QDWARN_NOT_FOUND ? first : last);
    if (after.IsNull() || before.IsNull() || self.IsLeftOf(after) || before.IsLeftOf(self))
        return 0;
    // The id is compared before and after, so a style that changes nothing under the mask does not
    // mark the field dirty.
    DWORD old = FontStyle.GetFontID();
    if (QDRESULT status = FontStyle.SetFontStyle(style, mask))
        return QDReport(status);
    if (FontStyle.GetFontID() != old)
        return QDReport(SetDirty(1));
    return 0;
}

// Binds the field by setting flag, mark and handle. The flag is written first, so if that fails
// the members still say what they said before. The field's own record is not replaced here;
// Validate and Unshare take over the definition.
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

// Makes a shared field stand on its own. The definition is copied while the binding still exists,
// and the mark and handle are dropped at the end, so a failure on the way leaves the field bound.
QDRESULT QDFormFieldBody::Unshare()
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!SharedMark)
        return QDWARN_FIELD_NOT_SHARED;
    if (SharedField.IsNull())
        return QDReport(QDERR_NO_BODY);
    // The definition the shared field holds becomes this field's own record.
    QDSharedField shared;
    shared = SharedHandleOf(SharedField);
    if (!shared.IsOpen())
        if (QDRESULT status = shared.Open(0))
            return QDReport(status);
    QDFormField definition;
    if (QDRESULT status = shared.GetField(&definition))
        return QDReport(status);
    if (definition.IsNull())
        return QDReport(QDERR_NO_BODY);
    // The field may be the definition itself, when it stands in the shared-field note. It then has
    // its record already and there is nothing to copy.
    if (definition.GetFormFieldBody() != this)
        if (QDRESULT status = TakeDefinition(definition.GetFormFieldBody()))
            return QDReport(status);
    // A local field must not carry the shared flag: read again, it would be taken for a
    // reference to the shared field once more.
    if (QDRESULT status = WriteFlags(GetFieldFlags() & ~QDFIELDFLAG_SHARED))
        return QDReport(status);
    SharedMark = 0;
    SharedField = QDNote();
    return 0;
}

// Replaces this field's record, type, extended record and font with those of another. It leaves
// SharedMark and SharedField alone, and the flags word arrives as the source has it, so callers
// must set or clear the shared flag afterwards.
QDRESULT QDFormFieldBody::TakeDefinition(QDFormFieldBody* from)
{
    DWORD size = from->RecordSize();
    // The source is read completely before this body's own block is replaced, so a read that fails
    // leaves the field as it was.
    std::string record(size, '\0');
    if (QDRESULT status = from->Read(size, record.data(), 0))
        return status;
    try {
        SwitchToValueBlock(size);
    } catch (QDRESULT thrown) {
        return thrown;
    }
    if (QDRESULT status = Write(size, record.data(), 0, size))
        return status;
    SetRTType(from->GetType());
    Extended = QDRTObject();
    if (!from->Extended.IsNull()) {
        if (QDRESULT status = Extended.Copy(from->Extended))
            return status;
        SetExtendedField(&Extended);
    }
    if (!from->FontStyle.IsNull())
        if (QDRESULT status = FontStyle.Copy(from->FontStyle))
            return status;
    return SetDirty(1);
}

/* ---- the records ---- */

QDRESULT QDFormFieldBody::ReadRecord(BYTE* fixed) const
{
    return Read(kFixed, fixed, 0);
}

// The length word inside the fixed part also tells Write how long the whole record is to be. A
// caller that changes an area must therefore set kAtLength first.
QDRESULT QDFormFieldBody::WriteRecord(const BYTE* fixed)
{
    if (QDRESULT status = Write(kFixed, fixed, 0, Word(fixed + kAtLength)))
        return status;
    return SetDirty(1);
}

// Exchanges one area for n bytes and moves the areas behind it. If a name of 4 bytes at 36,
// followed by a description of 10, becomes 7 bytes long, the record end goes from 50 to 53 and the
// length word to 54. The description moves from 40 to 43, and byte 53 becomes the pad.
QDRESULT QDFormFieldBody::ReplaceArea(int area, const void* data, DWORD n)
{
    BYTE fixed[kFixed];
    if (QDRESULT status = ReadRecord(fixed))
        return status;
    const DWORD old = AreaLength(fixed, area);
    const DWORD total = RecordEnd(fixed);
    const DWORD start = AreaStart(fixed, area);
    // The sums are taken in 32 bits: a record that would outgrow its 16-bit length, or an area
    // its length word, is refused before anything changes.
    const DWORD fresh = total - old + n;
    if (n > 0xFFFF || fresh > kMaxRecord)
        return QDReport(QDERR_OUT_OF_RANGE);
    // The length words claim more bytes than the block holds, so the tail to be moved would lie
    // outside it.
    if (total > CurrentBlock().Size)
        return QDReport(QDERR_CORRUPT);
    PutWord(fixed + kAtLength, (WORD)RoundEven(fresh));
    PutWord(fixed + kAreaLengthAt[area], (WORD)n);
    // The fixed part goes out before the tail is moved, so that a record that grows has its new
    // length when bytes are shifted towards its end.
    if (QDRESULT status = WriteRecord(fixed))
        return status;
    const DWORD behind = total - start - old;
    // Nothing moves when the new data has the old length or no area follows with content. The
    // shift is signed: going from 4 to 7 gives +3, from 7 to 4 gives -3.
    if (n != old && behind)
        if (QDRESULT status = ShiftToRight(behind, (LONG)n - (LONG)old, start + old))
            return status;
    if (n)
        if (QDRESULT status = Write(n, data, start, 0))
            return status;
    // An odd end leaves one byte that belongs to no area. It is set to zero so that no remains of
    // the old contents are stored.
    if (fresh & 1) {
        const BYTE pad = 0;
        if (QDRESULT status = Write(1, &pad, fresh, 0))
            return status;
    }
    return 0;
}

// Reads the compiled code of one formula area. An empty area gives a null formula, which Code and
// CodeLength turn back into an empty area when it is stored again.
QDFormula QDFormFieldBody::AreaFormula(int area) const
{
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    DWORD n = AreaLength(fixed, area);
    if (n == 0)
        return QDFormula();
    std::string code(n, '\0');
    QDThrowIfError(Read(n, code.data(), AreaStart(fixed, area)));
    return QDFormula(code.data(), n, 0);
}

// Guards operations that make sense for one kind of field. It throws, so it serves the getters,
// which have no status to return; several setters make the same two checks and report them
// instead.
void QDFormFieldBody::RequireKind(QDRTTYPE kind) const
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    if (!IsType(kind))
        QDThrow(QDERR_INAPPROPRIATE_FUNCTION);
}

void QDFormFieldBody::RequireChoicesKind() const
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    // The choices dialog settings apply to keywords fields and names fields alike, hence the wider
    // test.
    if (!IsType(QDRTTYPE_KEYWORDS_FIELD) && !IsType(QDRTTYPE_NAMES_FIELD))
        QDThrow(QDERR_INAPPROPRIATE_FUNCTION);
}

/* ---- the extended record ---- */

int QDFormFieldBody::ExtFieldIsEmpty(CDEXTFIELD& record) const
{
    // The length has to be the bare 20 bytes, so a record followed by a name or an HTML block does
    // not count as empty. The signature plays no part.
    return record.Length == CDEXTFIELD_SIZE && record.Flags1 == 0 && record.Flags2 == 0 && record.EntryHelper == 0 &&
           record.EntryDBNameLen == 0 && record.EntryViewNameLen == 0 && record.EntryColumnNumber == 0;
}

// Gives the fixed part of the extended record, or the empty one when the field has none. Getters
// and setters can thus work on the structure without asking first whether a record exists.
QDRESULT QDFormFieldBody::ExtFieldReadODS(CDEXTFIELD* out) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    const QDRTObjectBody* record = Extended.GetRTObjectBody();
    if (!record) {
        *out = EmptyExt();
        return 0;
    }
    BYTE bytes[CDEXTFIELD_SIZE];
    if (QDRESULT status = record->Read(CDEXTFIELD_SIZE, bytes, 0))
        return status;
    ExtFromBytes(bytes, out);
    return 0;
}

QDRESULT QDFormFieldBody::ExtFieldWriteODS(CDEXTFIELD& record)
{
    // An extended record that says nothing is not stored. Clearing the last option therefore
    // removes it, and the field is dirty just when there was one to remove.
    if (ExtFieldIsEmpty(record)) {
        if (!Extended.IsNull()) {
            Extended = QDRTObject();
            return SetDirty(1);
        }
        return 0;
    }
    // The record is created with the first option that needs it. After a successful write of a
    // non-empty record, the callers may use ExtFieldWrite for the bytes behind the fixed part.
    if (Extended.IsNull()) {
        auto* fresh = new QDRTObjectBody(SIG_CDEXTFIELD);
        fresh->SetRTType(QDRTTYPE_FIELD_EXTENSION);
        Extended = QDRTObject(fresh);
    }
    BYTE bytes[CDEXTFIELD_SIZE];
    record.Signature = SIG_CDEXTFIELD;
    ExtToBytes(record, bytes);
    // record.Length becomes the length of the whole record, names and HTML block included, so
    // setters compute it before they call. The signature is filled in here and need not be set by
    // them.
    if (QDRESULT status = Extended.GetRTObjectBody()->Write(CDEXTFIELD_SIZE, bytes, 0, record.Length))
        return status;
    // The record is a member of this element, not a child: the element carries its change.
    return SetDirty(1);
}

QDRESULT QDFormFieldBody::ExtFieldRead(DWORD length, char* buffer, DWORD offset) const
{
    if (Extended.IsNull())
        return QDReport(QDERR_NO_BODY);
    return Extended.GetRTObjectBody()->Read(length, buffer, offset);
}

// Overwrites bytes inside the extended record without changing its length or its length words;
// those are the business of ExtFieldWriteODS. Without a record the call fails, since there is
// nothing to write into.
QDRESULT QDFormFieldBody::ExtFieldWrite(DWORD length, char* data, DWORD offset)
{
    if (Extended.IsNull())
        return QDReport(QDERR_NO_BODY);
    if (QDRESULT status = Extended.GetRTObjectBody()->Write(length, data, offset, 0))
        return status;
    return SetDirty(1);
}

QDRESULT QDFormFieldBody::ExtFieldReadODS(WORD structureType, void* buffer, DWORD offset) const
{
    if (Extended.IsNull())
        return QDReport(QDERR_NO_BODY);
    return Extended.GetRTObjectBody()->ReadODS(structureType, buffer, offset);
}

QDRESULT QDFormFieldBody::ExtFieldWriteODS(WORD structureType, void* data, DWORD offset)
{
    if (Extended.IsNull())
        return QDReport(QDERR_NO_BODY);
    if (QDRESULT status = Extended.GetRTObjectBody()->WriteODS(structureType, data, offset, 0))
        return status;
    return SetDirty(1);
}

QDRESULT QDFormFieldBody::ExtFieldShiftToRight(DWORD length, DWORD shift, DWORD offset)
{
    if (Extended.IsNull())
        return QDReport(QDERR_NO_BODY);
    if (length == 0 || shift == 0)
        return 0;
    // The shift arrives as an unsigned number but may stand for a negative one: moving three bytes
    // to the left comes as 0xFFFFFFFD and becomes -3 again in the cast.
    if (QDRESULT status = Extended.GetRTObjectBody()->ShiftToRight(length, (LONG)shift, offset))
        return status;
    return SetDirty(1);
}

// Finds the HTML attributes block behind the two names. It starts with a length word and a second
// word, four bytes in all, and then the code. With names of 8 and 5 bytes the block is at 20 + 8 +
// 5 = 33 and the code at 37. Without the flag the length is 0 and base tells where a block would
// go.
QDRESULT QDFormFieldBody::HTMLBlock(const CDEXTFIELD& ext, DWORD* base, DWORD* length) const
{
    *base = CDEXTFIELD_SIZE + ext.EntryDBNameLen + ext.EntryViewNameLen;
    *length = 0;
    if (!(ext.Flags2 & kExt2HTMLAttributes))
        return 0;
    BYTE word[2];
    if (QDRESULT status = ExtFieldRead(2, reinterpret_cast<char*>(word), *base))
        return status;
    *length = Word(word);
    // The head and the code must end inside the record's own length. Callers read or move that
    // many bytes and rely on this check.
    if (*base + 4 + *length > ext.Length)
        return QDReport(QDERR_OBJECT_CREATED_PELLUM_4);
    return 0;
}

// second chooses between the two flag words of the extended record. A field without one reads as 0
// for each option.
int QDFormFieldBody::GetExtFlag(int second, DWORD bit) const
{
    CDEXTFIELD ext;
    QDThrowIfError(ExtFieldReadODS(&ext));
    return ((second ? ext.Flags2 : ext.Flags1) & bit) ? 1 : 0;
}

QDRESULT QDFormFieldBody::SetExtFlag(int second, DWORD bit, int on)
{
    CDEXTFIELD ext;
    QDThrowIfError(ExtFieldReadODS(&ext));
    DWORD& flags = second ? ext.Flags2 : ext.Flags1;
    // Clearing a bit of a field without an extended record leaves the structure empty, and
    // ExtFieldWriteODS then neither creates a record nor marks the field dirty.
    flags = on ? flags | bit : flags & ~bit;
    QDThrowIfError(ExtFieldWriteODS(ext));
    return 0;
}

/* ---- compute option, values, separators, security ---- */

QDCOMPUTEOPTION QDFormFieldBody::GetComputeOption() const
{
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    WORD flags = Word(fixed + kAtFlags);
    if (flags & kFlagEditable)
        return QDCOMPUTEOPTION_EDITABLE;
    if (Word(fixed + kAtDataType) == TYPE_COMPOSITE)
        return QDCOMPUTEOPTION_COMPUTED;
    if (flags & kFlagComputed)
        return (flags & kFlagStored) ? QDCOMPUTEOPTION_COMPUTED : QDCOMPUTEOPTION_COMPUTED_FOR_DISPLAY;
    return QDCOMPUTEOPTION_COMPUTED_WHEN_COMPOSED;
}

QDRESULT QDFormFieldBody::SetComputeOption(QDCOMPUTEOPTION option)
{
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    WORD flags = Word(fixed + kAtFlags);
    if (Word(fixed + kAtDataType) == TYPE_COMPOSITE) {
        if (option == QDCOMPUTEOPTION_EDITABLE)
            flags |= kFlagEditable;
        else if (option == QDCOMPUTEOPTION_COMPUTED)
            flags &= ~kFlagEditable;
        else
            QDThrow(QDERR_INVALID_PARAMETER);
    } else {
        // The three bits are cleared first because the options use different combinations:
        // editable and computed also set stored, for display sets computed alone, and when
        // composed leaves the three clear. An unknown option throws before anything is written.
        flags &= ~(kFlagEditable | kFlagStored | kFlagComputed);
        switch (option) {
        case QDCOMPUTEOPTION_EDITABLE: flags |= kFlagEditable | kFlagStored; break;
        case QDCOMPUTEOPTION_COMPUTED: flags |= kFlagComputed | kFlagStored; break;
        case QDCOMPUTEOPTION_COMPUTED_FOR_DISPLAY: flags |= kFlagComputed; break;
        case QDCOMPUTEOPTION_COMPUTED_WHEN_COMPOSED: break;
        default: QDThrow(QDERR_INVALID_PARAMETER);
        }
    }
    PutWord(fixed + kAtFlags, flags);
    QDThrowIfError(WriteRecord(fixed));
    return 0;
}

int QDFormFieldBody::GetComputeAfterValidation() const
{
    return GetExtFlag(0, kExtComputeAfterValidation);
}

QDRESULT QDFormFieldBody::SetComputeAfterValidation(int on)
{
    return SetExtFlag(0, kExtComputeAfterValidation, on);
}

int QDFormFieldBody::GetAllowMultiValues() const
{
    return IsListType(GetDataType()) ? 1 : 0;
}

QDRESULT QDFormFieldBody::SetAllowMultiValues(int on)
{
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    WORD datatype = Word(fixed + kAtDataType);
    // Bit 0 turns a number, time or text type into its list form, and clearing it turns 0x0401
    // back into 0x0400. Other types, rich text for example, are written back unchanged and without
    // an error.
    if (on && (datatype == TYPE_NUMBER || datatype == TYPE_TIME || datatype == TYPE_TEXT))
        datatype |= 1;
    else if (!on && IsListType(datatype))
        datatype &= ~1;
    PutWord(fixed + kAtDataType, datatype);
    QDThrowIfError(WriteRecord(fixed));
    return 0;
}

WORD QDFormFieldBody::GetDisplayValueSeparator() const
{
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    // The top four bits hold the code: 0x3006 >> 12 is 3, which stands for 0x0004. The result has
    // the same form as the input separator bits.
    return DisplaySeparator((WORD)(Word(fixed + kAtSeparators) >> 12));
}

QDRESULT QDFormFieldBody::SetDisplayValueSeparator(WORD separator)
{
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    WORD separators = Word(fixed + kAtSeparators);
    // The input bits stay and the code is exchanged. A separator DisplayCode does not know gives
    // code 0, which reads back as no separator.
    PutWord(fixed + kAtSeparators, (WORD)((separators & 0x0FFF) | DisplayCode(separator) << 12));
    QDThrowIfError(WriteRecord(fixed));
    return 0;
}

WORD QDFormFieldBody::GetInputValueSeparators() const
{
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    return Word(fixed + kAtSeparators) & kInputSeparators;
}

QDRESULT QDFormFieldBody::SetInputValueSeparators(WORD separators)
{
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    WORD stored = Word(fixed + kAtSeparators);
    // The display code in bits 12 to 15 is kept. Bits 5 to 11 are cleared, and bits of the
    // argument outside 0x001F are dropped without an error.
    PutWord(fixed + kAtSeparators, (WORD)((stored & 0xF000) | (separators & kInputSeparators)));
    QDThrowIfError(WriteRecord(fixed));
    return 0;
}

WORD QDFormFieldBody::GetSecurityFlags() const
{
    return GetFieldFlags() & kSecurityFlags;
}

QDRESULT QDFormFieldBody::SetSecurityFlags(WORD flags)
{
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    // Zero is accepted and removes the security flags. A value without a single security bit is
    // refused, while foreign bits beside a valid one are masked away below.
    if (flags != 0 && !(flags & kSecurityFlags))
        QDThrow(QDERR_INVALID_PARAMETER);
    WORD stored = Word(fixed + kAtFlags);
    PutWord(fixed + kAtFlags, (WORD)((stored & ~kSecurityFlags) | (flags & kSecurityFlags)));
    QDThrowIfError(WriteRecord(fixed));
    return 0;
}

int QDFormFieldBody::GetGiveDefaultFocus() const
{
    return GetExtFlag(0, kExtDefaultFocus);
}

QDRESULT QDFormFieldBody::SetGiveDefaultFocus(int on)
{
    return SetExtFlag(0, kExtDefaultFocus, on);
}

QDDatetimeFormat QDFormFieldBody::GetDatetimeFormat() const
{
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    BYTE date = fixed[kAtDateFormat], time = fixed[kAtTimeFormat], zone = fixed[kAtZoneFormat],
         display = fixed[kAtDateTimeDisplay];
    // The stored bytes are checked before the casts, so a damaged record does not produce enum
    // values outside the known ones.
    if (date > 3 || time > 2 || display > 3 || zone > 2)
        QDThrow(QDERR_OUT_OF_RANGE);
    QDDatetimeFormat format;
    QDThrowIfError(format.SetDateFormat((QDDATEFORMAT)date));
    QDThrowIfError(format.SetTimeFormat((QDTIMEFORMAT)time));
    QDThrowIfError(format.SetDatetimeDisplay((QDDATETIMEDISPLAY)display));
    QDThrowIfError(format.SetTimeZoneDisplay((QDTIMEZONEDISPLAY)zone));
    return format;
}

QDRESULT QDFormFieldBody::SetDatetimeFormat(const QDDatetimeFormat& format)
{
    BYTE fixed[kFixed];
    if (QDRESULT status = ReadRecord(fixed))
        return status;
    const TFMT* stored = format.GetTFMT();
    if (stored->date > 3 || stored->time > 2 || stored->structure > 3 || stored->zone > 2)
        QDThrow(QDERR_OUT_OF_RANGE);
    // The four values lie in separate bytes of the fixed part and are written together, so the
    // areas behind it do not move.
    fixed[kAtDateFormat] = stored->date;
    fixed[kAtTimeFormat] = stored->time;
    fixed[kAtDateTimeDisplay] = stored->structure;
    fixed[kAtZoneFormat] = stored->zone;
    return WriteRecord(fixed);
}

QDNumberFormat QDFormFieldBody::GetNumberFormat() const
{
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    if (fixed[kAtNumberFormat] > 3)
        QDThrow(QDERR_OUT_OF_RANGE);
    NFMT stored{};
    stored.digits = fixed[kAtDigits];
    QDNumberFormat format(stored);
    // Three bits of the attributes byte: 1 for punctuated, 2 for parentheses and 4 for percentage.
    // SetNumberFormat writes the same ones.
    BYTE attributes = fixed[kAtNumberAttributes];
    format.SetParentheses(attributes & 2);
    format.SetPercentage(attributes & 4);
    format.SetPunctuated(attributes & 1);
    QDThrowIfError(format.SetFormat((QDNUMBERFORMAT)fixed[kAtNumberFormat]));
    return format;
}

QDRESULT QDFormFieldBody::SetNumberFormat(const QDNumberFormat& format)
{
    BYTE fixed[kFixed];
    if (QDRESULT status = ReadRecord(fixed))
        return status;
    const NFMT* stored = format.GetNFMT();
    if (stored->digits > 15)
        return QDReport(QDERR_OUT_OF_RANGE);
    if (stored->format > 3)
        QDThrow(QDERR_OUT_OF_RANGE);
    fixed[kAtDigits] = stored->digits;
    // Just the three known bits are replaced and the upper five keep what the record had.
    // Parentheses together with punctuation, for example, add 2 + 1 = 3.
    BYTE attributes = fixed[kAtNumberAttributes] & ~7;
    attributes |= (format.GetParentheses() ? 2 : 0) | (format.GetPercentage() ? 4 : 0) | (format.GetPunctuated() ? 1 : 0);
    fixed[kAtNumberAttributes] = attributes;
    fixed[kAtNumberFormat] = stored->format;
    return WriteRecord(fixed);
}

/* ---- formulas and help text ---- */

QDFormula QDFormFieldBody::GetValueFormula() const { return AreaFormula(kValueArea); }
QDFormula QDFormFieldBody::GetInputTranslationFormula() const { return AreaFormula(kTranslationArea); }
QDFormula QDFormFieldBody::GetInputValidationFormula() const { return AreaFormula(kValidationArea); }

// The three formula setters differ in the area alone; ReplaceArea moves what stands behind it. A
// null formula empties the area, and the getter then returns a null formula.
QDRESULT QDFormFieldBody::SetValueFormula(const QDFormula& formula)
{
    return ReplaceArea(kValueArea, Code(formula), CodeLength(formula));
}

QDRESULT QDFormFieldBody::SetInputTranslationFormula(const QDFormula& formula)
{
    return ReplaceArea(kTranslationArea, Code(formula), CodeLength(formula));
}

QDRESULT QDFormFieldBody::SetInputValidationFormula(const QDFormula& formula)
{
    return ReplaceArea(kValidationArea, Code(formula), CodeLength(formula));
}

QDString QDFormFieldBody::GetHelpDescription() const
{
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    DWORD n = AreaLength(fixed, kDescriptionArea);
    std::string text(n, '\0');
    if (n)
        QDThrowIfError(Read(n, text.data(), AreaStart(fixed, kDescriptionArea)));
    return PlatformString(text);
}

QDRESULT QDFormFieldBody::SetHelpDescription(const QDString& text)
{
    // The limit counts characters, while the area is measured in bytes from GetBufLength, so text
    // with multi-byte characters may take more than 255 bytes.
    if (!text.IsNull() && text.GetLength() > 255)
        return QDReport(QDERR_OUT_OF_RANGE);
    DWORD n = text.IsNull() ? 0 : text.GetBufLength();
    return ReplaceArea(kDescriptionArea, n ? text.GetBuf() : nullptr, n);
}

// A field without the block, or without an extended record, gives a null formula. The code begins
// four bytes behind base, after the block's head.
QDFormula QDFormFieldBody::GetHTMLAttributesFormula() const
{
    CDEXTFIELD ext;
    QDThrowIfError(ExtFieldReadODS(&ext));
    DWORD base = 0, n = 0;
    QDThrowIfError(HTMLBlock(ext, &base, &n));
    if (n == 0)
        return QDFormula();
    std::string code(n, '\0');
    QDThrowIfError(ExtFieldRead(n, code.data(), base + 4));
    return QDFormula(code.data(), n, 0);
}

// The HTML block is the last part of the extended record, so it can grow, shrink or go without
// anything being moved. The header is written first with the new length, then the head and the
// code into the room it gives.
QDRESULT QDFormFieldBody::SetHTMLAttributesFormula(const QDFormula& formula)
{
    const DWORD n = CodeLength(formula);
    CDEXTFIELD ext;
    QDThrowIfError(ExtFieldReadODS(&ext));
    DWORD base = 0, old = 0;
    QDThrowIfError(HTMLBlock(ext, &base, &old));
    const bool present = (ext.Flags2 & kExt2HTMLAttributes) != 0;
    if (n == 0) {
        if (!present)
            return 0;
        ext.Flags2 &= ~kExt2HTMLAttributes;
        // Cutting the length at base drops the block and keeps the two names. If no option and no
        // name is left, ExtFieldWriteODS removes the whole record.
        ext.Length = (WORD)base;
        QDThrowIfError(ExtFieldWriteODS(ext));
        return 0;
    }
    if (base + 4 + n > 0xFFFF)
        return QDReport(QDERR_OUT_OF_RANGE);
    ext.Flags2 |= kExt2HTMLAttributes;
    // For a field without names, 30 bytes of code give 20 + 4 + 30 = 54. The check above keeps the
    // sum within the 16-bit length word.
    ext.Length = (WORD)(base + 4 + n);
    QDThrowIfError(ExtFieldWriteODS(ext));
    BYTE head[4];
    PutWord(head, (WORD)n);
    PutWord(head + 2, 0);
    QDThrowIfError(ExtFieldWrite(4, reinterpret_cast<char*>(head), base));
    // ExtFieldWrite takes char* for every source; it only copies the code from it.
    return ExtFieldWrite(n, const_cast<char*>(formula.GetCode()), base + 4);
}

/* ---- choices ---- */

QDKWCHOICES QDFormFieldBody::GetKeywordsChoicesOption() const
{
    RequireKind(QDRTTYPE_KEYWORDS_FIELD);
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    QDKWCHOICES choice = QDKWCHOICES_LIST;
    if (AreaLength(fixed, kChoicesArea) >= 2) {
        BYTE count[2];
        QDThrowIfError(Read(2, count, AreaStart(fixed, kChoicesArea)));
        if (Word(count) == 0)
            choice = QDKWCHOICES_FORMULA;
    }
    CDEXTFIELD ext;
    QDThrowIfError(ExtFieldReadODS(&ext));
    if (ext.EntryHelper >= 1 && ext.EntryHelper <= 3)
        choice = (QDKWCHOICES)(ext.EntryHelper + 1);
    return choice;
}

QDRESULT QDFormFieldBody::SetKeywordsChoicesOption(QDKWCHOICES choice)
{
    RequireKind(QDRTTYPE_KEYWORDS_FIELD);
    if (choice > QDKWCHOICES_VIEW_DIALOG)
        return QDReport(QDERR_INVALID_PARAMETER);
    CDEXTFIELD ext;
    QDThrowIfError(ExtFieldReadODS(&ext));
    // The three choices after the formula are stored as 1 to 3, so 2 becomes 1, and the getter
    // adds one again. List and formula both store 0: which of them applies is told by the choices
    // area, written by SetChoicesList or SetChoicesFormula.
    ext.EntryHelper = choice <= QDKWCHOICES_FORMULA ? 0 : (WORD)(choice - 1);
    QDThrowIfError(ExtFieldWriteODS(ext));
    return 0;
}

// The area holds a count word, one length word for each entry and then the texts without
// separators. For "a" and "bcd" the count is 2, the lengths are 1 and 3, and the texts start at 2
// + 2 * 2 = 6, so the area takes 10 bytes.
QDText QDFormFieldBody::GetChoicesList() const
{
    RequireKind(QDRTTYPE_KEYWORDS_FIELD);
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    QDText list;
    const DWORD length = AreaLength(fixed, kChoicesArea);
    if (length == 0)
        return list;
    if (length < 2)
        QDThrow(QDERR_CORRUPT);
    std::string area(length, '\0');
    QDThrowIfError(Read(length, area.data(), AreaStart(fixed, kChoicesArea)));
    const BYTE* bytes = reinterpret_cast<const BYTE*>(area.data());
    const DWORD count = Word(bytes);
    // A zero count marks a formula in this area, so asking for a list is an error here. An area of
    // length 0 is a different case and returned an empty list above.
    if (count == 0)
        QDThrow(QDERR_FIELD_DOES_NOT_CONTAIN_2);
    // Every entry must lie inside the choices area the record gives.
    DWORD text = 2 + 2 * count;
    if (text > length)
        QDThrow(QDERR_CORRUPT);
    for (DWORD i = 0; i < count; ++i) {
        DWORD n = Word(bytes + 2 + 2 * i);
        if (text + n > length)
            QDThrow(QDERR_CORRUPT);
        std::string entry(area.data() + text, n);
        // An entry ends at its first zero byte, if it has one. The position still moves by the
        // stored length, so the next entry is found correctly.
        entry.resize(std::char_traits<char>::length(entry.c_str()));
        QDThrowIfError(list.Insert(list.GetCount(), PlatformString(entry)));
        text += n;
    }
    return list;
}

// The choices are the last area of the record, so the new list can be written at its start without
// moving anything. An empty list leaves the area empty, with no count word, since a count of 0
// would mean a formula.
QDRESULT QDFormFieldBody::SetChoicesList(const QDText& list)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!IsType(QDRTTYPE_KEYWORDS_FIELD))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    BYTE fixed[kFixed];
    if (QDRESULT status = ReadRecord(fixed))
        return status;
    const DWORD start = AreaStart(fixed, kChoicesArea);
    const DWORD count = list.IsNull() ? 0 : list.GetCount();
    if (count > 0xFFFF)
        return QDReport(QDERR_CORRUPT);
    // The whole area is built first: a list whose stored form would not fit the record's
    // 16-bit lengths is refused before anything is written.
    std::string area;
    if (count) {
        std::string lengths, texts;
        for (DWORD i = 0; i < count; ++i) {
            QDString entry = list[i];
            DWORD n = entry.IsNull() ? 0 : entry.GetBufLength();
            if (n > 0xFFFF)
                return QDReport(QDERR_CORRUPT);
            BYTE word[2];
            PutWord(word, (WORD)n);
            lengths.append(reinterpret_cast<const char*>(word), 2);
            if (n)
                texts.append(entry.GetBuf(), n);
        }
        BYTE header[2];
        PutWord(header, (WORD)count);
        area.assign(reinterpret_cast<const char*>(header), 2);
        area += lengths + texts;
    }
    // Two limits apply: the area's own length word, and the record's length, which includes the
    // areas in front.
    if (area.size() > 0xFFFF || start + area.size() > kMaxRecord)
        return QDReport(QDERR_OUT_OF_RANGE);
    if (!area.empty())
        if (QDRESULT status = Write((DWORD)area.size(), area.data(), start, 0))
            return status;
    // The length words are written after the entries, so they do not announce a list that failed
    // to be written.
    PutWord(fixed + kAtChoices, (WORD)area.size());
    PutWord(fixed + kAtLength, (WORD)RoundEven(start + (DWORD)area.size()));
    return WriteRecord(fixed);
}

QDFormula QDFormFieldBody::GetChoicesFormula() const
{
    RequireKind(QDRTTYPE_KEYWORDS_FIELD);
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    const DWORD length = AreaLength(fixed, kChoicesArea);
    if (length == 0)
        return QDFormula();
    // Two bytes are the count word alone; a formula needs at least one byte of code behind it.
    if (length <= 2)
        QDThrow(QDERR_CORRUPT);
    const DWORD start = AreaStart(fixed, kChoicesArea);
    BYTE count[2];
    QDThrowIfError(Read(2, count, start));
    // A count other than zero means that the area holds a list, and its bytes must not be taken
    // for formula code.
    if (Word(count) != 0)
        QDThrow(QDERR_FIELD_DOES_NOT_CONTAIN);
    std::string code(length - 2, '\0');
    QDThrowIfError(Read(length - 2, code.data(), start + 2));
    return QDFormula(code.data(), length - 2, 0);
}

// Stores a zero count word and the code behind it, the form that GetChoicesFormula and
// GetKeywordsChoicesOption recognise. Being the last area, it needs no shift. Code of 20 bytes
// gives a choices length of 22.
QDRESULT QDFormFieldBody::SetChoicesFormula(const QDFormula& formula)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!IsType(QDRTTYPE_KEYWORDS_FIELD))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    BYTE fixed[kFixed];
    if (QDRESULT status = ReadRecord(fixed))
        return status;
    const DWORD start = AreaStart(fixed, kChoicesArea);
    const DWORD n = CodeLength(formula);
    if (n == 0) {
        PutWord(fixed + kAtChoices, 0);
        PutWord(fixed + kAtLength, (WORD)RoundEven(start));
        return WriteRecord(fixed);
    }
    // The offset counts: the formula must fit both its own length word and the record's.
    if (n > 0xFFFF - 2 || start + 2 + n > kMaxRecord)
        return QDReport(QDERR_OUT_OF_RANGE);
    const BYTE header[2] = {0, 0};
    if (QDRESULT status = Write(2, header, start, 0))
        return status;
    if (QDRESULT status = Write(n, formula.GetCode(), start + 2, 0))
        return status;
    PutWord(fixed + kAtChoices, (WORD)(2 + n));
    PutWord(fixed + kAtLength, (WORD)RoundEven(start + 2 + n));
    return WriteRecord(fixed);
}

QDNAMESCHOICES QDFormFieldBody::GetNamesChoicesOption() const
{
    RequireKind(QDRTTYPE_NAMES_FIELD);
    CDEXTFIELD ext;
    QDThrowIfError(ExtFieldReadODS(&ext));
    // Names fields use the helper word as it is, without the offset of one that keywords fields
    // have. Other stored values read as no helper.
    return ext.EntryHelper >= 1 && ext.EntryHelper <= 3 ? (QDNAMESCHOICES)ext.EntryHelper : QDNAMESCHOICES_NONE;
}

QDRESULT QDFormFieldBody::SetNamesChoicesOption(QDNAMESCHOICES choice)
{
    // The getter checks the kind of field by throwing, so this setter throws for a field that is
    // not a names field. An unchanged choice returns here and does not mark the field dirty.
    if (GetNamesChoicesOption() == choice)
        return 0;
    CDEXTFIELD ext;
    if (QDRESULT status = ExtFieldReadODS(&ext))
        return status;
    if (choice > QDNAMESCHOICES_VIEW_DIALOG)
        return QDReport(QDERR_INVALID_PARAMETER);
    ext.EntryHelper = choice;
    return ExtFieldWriteODS(ext);
}

QDString QDFormFieldBody::GetChoicesView() const
{
    RequireChoicesKind();
    CDEXTFIELD ext;
    QDThrowIfError(ExtFieldReadODS(&ext));
    std::string name(ext.EntryViewNameLen, '\0');
    // The view name stands behind the database name, so its place depends on that name's length. A
    // name of length 0 is not read, because there may be no extended record to read from.
    if (!name.empty())
        QDThrowIfError(ExtFieldRead((DWORD)name.size(), name.data(), CDEXTFIELD_SIZE + ext.EntryDBNameLen));
    return PlatformString(name);
}

QDString QDFormFieldBody::GetChoicesViewDatabase() const
{
    RequireChoicesKind();
    CDEXTFIELD ext;
    QDThrowIfError(ExtFieldReadODS(&ext));
    std::string name(ext.EntryDBNameLen, '\0');
    if (!name.empty())
        QDThrowIfError(ExtFieldRead((DWORD)name.size(), name.data(), CDEXTFIELD_SIZE));
    return PlatformString(name);
}

// Puts the view name between the database name and the HTML block. The block is moved by the
// difference in length, then the header gets the new lengths, and the name is written last.
QDRESULT QDFormFieldBody::SetChoicesView(const QDString& name)
{
    const DWORD fresh = name.IsNull() ? 0 : name.GetBufLength();
    if (fresh > 130)
        return QDReport(QDERR_OUT_OF_RANGE);
    RequireChoicesKind();
    CDEXTFIELD ext;
    QDThrowIfError(ExtFieldReadODS(&ext));
    const DWORD old = ext.EntryViewNameLen;
    const DWORD view = CDEXTFIELD_SIZE + ext.EntryDBNameLen;
    DWORD tail = 0;
    if (ext.Flags2 & kExt2HTMLAttributes) {
        DWORD base = 0, n = 0;
        QDThrowIfError(HTMLBlock(ext, &base, &n));
        // The flag says there is a block, so a length of 0 contradicts it and the record is not
        // rebuilt on that basis.
        if (n == 0)
            QDThrow(QDERR_CORRUPT);
        tail = 4 + n;
    }
    const DWORD length = view + fresh + tail;
    if (length > 0xFFFF)
        return QDReport(QDERR_OUT_OF_RANGE);
    // The tail is moved while the old lengths still hold. With a database name of 8 the view name
    // starts at 28; going from 5 to 9 bytes moves the block from 33 to 37. Without a block there
    // is nothing to move.
    if (tail && fresh != old)
        if (QDRESULT status = ExtFieldShiftToRight(tail, (DWORD)((LONG)fresh - (LONG)old), view + old))
            return status;
    ext.EntryViewNameLen = (WORD)fresh;
    ext.Length = (WORD)length;
    if (QDRESULT status = ExtFieldWriteODS(ext))
        return status;
    // A name of at least one byte makes the record longer than the bare 20 bytes, so the header
    // write above has kept or created it and there is room for the name.
    if (fresh)
        // ExtFieldWrite takes char* for every source; it only copies the name from it.
        return ExtFieldWrite(fresh, const_cast<char*>(name.GetBuf()), view);
    return 0;
}

QDRESULT QDFormFieldBody::SetChoicesViewDatabase(const QDString& name)
{
    const DWORD fresh = name.IsNull() ? 0 : name.GetBufLength();
    RequireChoicesKind();
    CDEXTFIELD ext;
    if (QDRESULT status = ExtFieldReadODS(&ext))
        return status;
    const DWORD old = ext.EntryDBNameLen;
    // The database name is the first of the variable parts, so both the view name and the HTML
    // block lie behind it and move together.
    DWORD behind = ext.EntryViewNameLen;
    if (ext.Flags2 & kExt2HTMLAttributes) {
        DWORD base = 0, n = 0;
        QDThrowIfError(HTMLBlock(ext, &base, &n));
        if (n == 0)
            QDThrow(QDERR_CORRUPT);
        behind += 4 + n;
    }
    const DWORD length = CDEXTFIELD_SIZE + fresh + behind;
    // The name is limited to 256 bytes, and the length word has to hold the whole record with
    // everything that follows the name.
    if (fresh > 256 || length > 0xFFFF)
        return QDReport(QDERR_OUT_OF_RANGE);
    if (behind && fresh != old)
        if (QDRESULT status =
                ExtFieldShiftToRight(behind, (DWORD)((LONG)fresh - (LONG)old), CDEXTFIELD_SIZE + old))
            return status;
    ext.EntryDBNameLen = (WORD)fresh;
    ext.Length = (WORD)length;
    if (QDRESULT status = ExtFieldWriteODS(ext))
        return status;
    if (fresh)
        // ExtFieldWrite takes char* for every source; it only copies the name from it.
        return ExtFieldWrite(fresh, const_cast<char*>(name.GetBuf()), CDEXTFIELD_SIZE);
    return 0;
}

DWORD QDFormFieldBody::GetChoicesViewColumnNumber() const
{
    RequireChoicesKind();
    CDEXTFIELD ext;
    QDThrowIfError(ExtFieldReadODS(&ext));
    return ext.EntryColumnNumber;
}

QDRESULT QDFormFieldBody::SetChoicesViewColumnNumber(DWORD column)
{
    // Refused before the field is examined, because the column has a 16-bit word and a larger
    // number would be cut off by the cast.
    if (column > 0xFFFF)
        return QDReport(QDERR_OUT_OF_RANGE);
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!IsType(QDRTTYPE_KEYWORDS_FIELD) && !IsType(QDRTTYPE_NAMES_FIELD))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    CDEXTFIELD ext;
    if (QDRESULT status = ExtFieldReadODS(&ext))
        return status;
    ext.EntryColumnNumber = (WORD)column;
    return ExtFieldWriteODS(ext);
}

/* ---- keywords interface and the options of keywords and names fields ---- */

QDKWINTERFACEOPTION QDFormFieldBody::GetInterfaceOption() const
{
    RequireKind(QDRTTYPE_KEYWORDS_FIELD);
    WORD flags = GetFieldFlags();
    if (flags & kInterfaceCheckbox)
        return QDKWINTERFACEOPTION_CHECKBOX;
    if (flags & kInterfaceRadio)
        return QDKWINTERFACEOPTION_RADIO_BUTTON;
    return QDKWINTERFACEOPTION_DIALOG_LIST;
}

QDRESULT QDFormFieldBody::SetInterfaceOption(QDKWINTERFACEOPTION option)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!IsType(QDRTTYPE_KEYWORDS_FIELD))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    // Both bits are cleared before one is set, so the choice replaces the earlier one. As both
    // bits together stand for allowed values outside the list, setting an interface ends that
    // allowance too.
    WORD flags = Word(fixed + kAtFlags) & ~(kInterfaceCheckbox | kInterfaceRadio);
    if (option == QDKWINTERFACEOPTION_CHECKBOX)
        flags |= kInterfaceCheckbox;
    else if (option == QDKWINTERFACEOPTION_RADIO_BUTTON)
        flags |= kInterfaceRadio;
    else if (option != QDKWINTERFACEOPTION_DIALOG_LIST)
        return QDReport(QDERR_INVALID_PARAMETER);
    PutWord(fixed + kAtFlags, flags);
    QDThrowIfError(WriteRecord(fixed));
    return 0;
}

// Reads the combination of both interface bits as the allowance. One bit alone chooses an
// interface and gives 0.
int QDFormFieldBody::GetAllowValuesNotInList() const
{
    RequireChoicesKind();
    const WORD both = kInterfaceCheckbox | kInterfaceRadio;
    return (GetFieldFlags() & both) == both ? 1 : 0;
}

QDRESULT QDFormFieldBody::SetAllowValuesNotInList(int on)
{
    RequireChoicesKind();
    BYTE fixed[kFixed];
    QDThrowIfError(ReadRecord(fixed));
    const WORD both = kInterfaceCheckbox | kInterfaceRadio;
    WORD flags = Word(fixed + kAtFlags);
    PutWord(fixed + kAtFlags, (WORD)(on ? flags | both : flags & ~both));
    return WriteRecord(fixed);
}

QDKWFRAMEOPTION QDFormFieldBody::GetInterfaceFrameOption() const
{
    RequireKind(QDRTTYPE_KEYWORDS_FIELD);
    CDEXTFIELD ext;
    QDThrowIfError(ExtFieldReadODS(&ext));
    // The mask covers two bits, so four values are possible. The fourth, both bits set, belongs to
    // no option and is thrown.
    switch (ext.Flags1 & kExtFrameMask) {
    case 0: return QDKWFRAMEOPTION_3D;
    case kExtFrameStandard: return QDKWFRAMEOPTION_STANDARD;
    case kExtFrameNone: return QDKWFRAMEOPTION_NONE;
    default: QDThrow(QDERR_INVALID_PARAMETER);
    }
}

QDRESULT QDFormFieldBody::SetInterfaceFrameOption(QDKWFRAMEOPTION option)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!IsType(QDRTTYPE_KEYWORDS_FIELD))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    CDEXTFIELD ext;
    if (QDRESULT status = ExtFieldReadODS(&ext))
        return status;
    DWORD bits;
    switch (option) {
    case QDKWFRAMEOPTION_3D: bits = 0; break;
    case QDKWFRAMEOPTION_STANDARD: bits = kExtFrameStandard; break;
    case QDKWFRAMEOPTION_NONE: bits = kExtFrameNone; break;
    default: return QDReport(QDERR_INVALID_PARAMETER);
    }
    // The option is translated and checked before this line, so an unknown one leaves the record
    // as it was. Column count and the other flags in the same word are kept.
    ext.Flags1 = (ext.Flags1 & ~kExtFrameMask) | bits;
    return ExtFieldWriteODS(ext);
}

DWORD QDFormFieldBody::GetInterfaceColumnCount() const
{
    RequireKind(QDRTTYPE_KEYWORDS_FIELD);
    CDEXTFIELD ext;
    QDThrowIfError(ExtFieldReadODS(&ext));
    // The stored number is one less than the count, so a field without an extended record has 1
    // column.
    return ((ext.Flags1 >> 25) & 7) + 1;
}

QDRESULT QDFormFieldBody::SetInterfaceColumnCount(DWORD count)
{
    if (count == 0 || count > 8)
        return QDReport(QDERR_OUT_OF_RANGE);
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!IsType(QDRTTYPE_KEYWORDS_FIELD))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    CDEXTFIELD ext;
    QDThrowIfError(ExtFieldReadODS(&ext));
    // Three columns are stored as 2 << 25 = 0x04000000 and eight as 0x0E000000, which fills the
    // mask. The range check above keeps the value from running into the frame bits.
    ext.Flags1 = (ext.Flags1 & ~kExtColumnMask) | (count - 1) << 25;
    QDThrowIfError(ExtFieldWriteODS(ext));
    return 0;
}

int QDFormFieldBody::GetRefreshFieldsOnChange() const
{
    RequireKind(QDRTTYPE_KEYWORDS_FIELD);
    return GetExtFlag(0, kExtRefreshFields);
}

QDRESULT QDFormFieldBody::SetRefreshFieldsOnChange(int on)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!IsType(QDRTTYPE_KEYWORDS_FIELD))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    return SetExtFlag(0, kExtRefreshFields, on);
}

int QDFormFieldBody::GetRefreshChoicesOnDocRefresh() const
{
    RequireKind(QDRTTYPE_KEYWORDS_FIELD);
    // The first argument selects the second flag word; most of the other options of the extended
    // record are in the first.
    return GetExtFlag(1, kExt2RefreshChoices);
}

QDRESULT QDFormFieldBody::SetRefreshChoicesOnDocRefresh(int on)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!IsType(QDRTTYPE_KEYWORDS_FIELD))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    return SetExtFlag(1, kExt2RefreshChoices, on);
}

int QDFormFieldBody::GetDontDisplayHelperButton() const
{
    RequireChoicesKind();
    return GetExtFlag(0, kExtNoHelperButton);
}

QDRESULT QDFormFieldBody::SetDontDisplayHelperButton(int on)
{
    RequireChoicesKind();
    return SetExtFlag(0, kExtNoHelperButton, on);
}

int QDFormFieldBody::GetLookUpNames() const
{
    RequireChoicesKind();
    return GetExtFlag(0, kExtLookUpNames);
}

QDRESULT QDFormFieldBody::SetLookUpNames(int on)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!IsType(QDRTTYPE_KEYWORDS_FIELD) && !IsType(QDRTTYPE_NAMES_FIELD))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    CDEXTFIELD ext;
    QDThrowIfError(ExtFieldReadODS(&ext));
    // The change goes through ExtFieldWriteODS, so switching off the last option also removes the
    // extended record.
    ext.Flags1 = on ? ext.Flags1 | kExtLookUpNames : ext.Flags1 & ~kExtLookUpNames;
    return ExtFieldWriteODS(ext);
}

QDFontStyle QDFormFieldBody::GetFontStyle() const
{
    if (Closed || FontStyle.IsNull())
        QDThrow(QDERR_ALREADY_CLOSED);
    QDFontStyle style;
    QDThrowIfError(style.Copy(FontStyle));
    return style;
}

/* ---- name, validation, sharing ---- */

QDRESULT QDFormFieldBody::SetName(const QDString& name)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = ValidateFieldName(name))
        return status;
    QDRTObject top;
    QDRESULT status;
    {
        // A field that stands in no container is allowed and simply skips the search for
        // duplicates. The scope keeps the warning for this case from being thrown.
        QDThrowAllErrorsScope quiet(0);
        status = GetTopParentContainer(&top, 0);
    }
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    // The top container is searched, not the direct one, so a field of that name nested elsewhere
    // in the same rich text is found as well.
    if (status == 0 && top.GetRTObjectBody()) {
        QDFormField other;
        QDRESULT found;
        {
            QDThrowAllErrorsScope quiet(0);
            found = static_cast<QDRTContainerBody*>(top.GetRTObjectBody())->GetFormField(name, &other);
        }
        // The field itself, found under a name that differs only in case, is no other field.
        if (found == 0 && other.GetFormFieldBody() != this)
            return QDReport(QDERR_FORM_FIELD_NAME_ALREADY);
        if (found && found != QDWARN_NOT_FOUND)
            return QDReport(found);
    }
    return ReplaceArea(kNameArea, name.GetBuf(), name.GetBufLength());
}

namespace {

/* Puts a definition's shared mark back however its validation ends. */
struct MarkKeeper {
    LONG& Mark;
    LONG Saved;
    // With the mark at 0, the definition validates its own record and does not go on to follow a
    // shared binding. The destructor restores the mark on an early return and on a throw alike.
    explicit MarkKeeper(LONG& mark) : Mark(mark), Saved(mark) { Mark = 0; }
    ~MarkKeeper() { Mark = Saved; }
};

}  // namespace

// Brings the record into a consistent state before it is used. A bound field first takes over the
// validated definition. Then separators, data type and flags are adjusted to each other, a missing
// formula or too large a field is reported, and the result is written at the end.
QDRESULT QDFormFieldBody::Validate()
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (SharedMark) {
        if (SharedField.IsNull())
            return QDReport(QDERR_NO_BODY);
        if (SharedField.IsOpen()) {
            QDSharedField shared;
            shared = SharedHandleOf(SharedField);
            QDFormField definition;
            if (QDRESULT status = shared.GetField(&definition))
                return status;
            if (definition.IsNull())
                return QDReport(QDERR_NO_BODY);
            QDFormFieldBody* from = definition.GetFormFieldBody();
            if (from != this) {
                {
                    MarkKeeper keep(from->SharedMark);
                    // The definition is validated before it is copied, so this field takes over
                    // its corrected values.
                    if (QDRESULT status = from->Validate())
                        return status;
                }
                // The copy keeps this field bound to its shared field.
                QDNote bound = SharedField;
                QDRESULT status = TakeDefinition(from);
                SharedField = bound;
                if (status)
                    return QDReport(status);
            }
            // The copied record carries the flags of the definition, so the shared flag is set
            // again; otherwise the field would be read as a local one next time.
            if (QDRESULT status = WriteFlags(GetFieldFlags() | QDFIELDFLAG_SHARED))
                return QDReport(status);
            SharedMark = 1;
        }
    }

    CDEXTFIELD ext;
    if (QDRESULT status = ExtFieldReadODS(&ext))
        return status;
    BYTE fixed[kFixed];
    if (QDRESULT status = ReadRecord(fixed))
        return status;
    WORD flags = Word(fixed + kAtFlags);
    WORD datatype = Word(fixed + kAtDataType);
    WORD separators = Word(fixed + kAtSeparators);
    // These types hold a single value, so separators are of no use to them and the word starts
    // again from 0.
    if (datatype == TYPE_COMPOSITE || datatype == TYPE_NUMBER || datatype == TYPE_TIME || datatype == TYPE_TEXT)
        separators = 0;
    if ((separators & 0xF000) == 0) {
        if (datatype == 0x0501 || datatype == 0x0401)
            separators |= 0x0002;
        else if (datatype == 0x0301)
            separators |= 0x0006;
    }
    if ((separators & 0x0FFF) == 0) {
        if ((datatype == 0x0501 || datatype == 0x0401) && !(flags & kFlagKeywords))
            separators |= 0x0002;
        else if (datatype == 0x0301)
            separators |= 0x0004;
    }
    if (flags & kFlagKeywords) {
        // Choices that come from a helper dialog exclude stored ones. As the choices are the last
        // area, setting their length to 0 is enough to drop them; the record length is computed
        // afterwards.
        if (ext.EntryHelper != 0 && AreaLength(fixed, kChoicesArea) != 0)
            PutWord(fixed + kAtChoices, 0);
        if (!(flags & (kInterfaceCheckbox | kInterfaceRadio))) {
            if (separators & 0x0FFF)
                separators = (separators & 0xF000) | 0x0002;
            separators = (separators & 0x0FFF) | 0x2000;
        }
        // Checkboxes can be ticked together, so the field gets the type 0x0501 and fixed
        // separators, whatever was set before.
        if (flags & kInterfaceCheckbox) {
            datatype = 0x0501;
            separators = 0x2002;
        }
    }
    // Radio buttons allow one value, so a list type goes back to its single form, 0x0501 to
    // 0x0500.
    if (flags & kInterfaceRadio) {
        if (IsListType(datatype))
            datatype &= ~1;
    } else if (separators & 0x0FFF) {
        // The separator used for display must also be accepted as input, or text shown by the
        // field could not be entered again. The word 0x3002 gets 0x0004 added and becomes 0x3006.
        separators |= DisplaySeparator((WORD)(separators >> 12));
    }
    // A text field with the authors flag is stored under a data type of its own, which replaces
    // the flag.
    if (datatype == TYPE_TEXT && (flags & kFlagAuthors)) {
        datatype = 0x0700;
        flags &= ~kFlagAuthors;
    }
    // Tests the values as adjusted above: a field marked computed needs a value formula, except
    // when it has the authors flag or the type 0x0700.
    if (AreaLength(fixed, kValueArea) == 0 && !(flags & kFlagAuthors) && datatype != 0x0700 && (flags & kFlagComputed))
        return QDReport(QDERR_NO_FORMULA_SPECIFIED_COMPUTED);
    // The areas are limited to 60000 bytes, so the length written below is at most 60036 and fits
    // its 16-bit word.
    const DWORD areas = RoundEven(RecordEnd(fixed) - kFixed);
    if (areas > kMaxAreas)
        return QDReport(QDERR_FIELD_TOO_LARGE);
    PutWord(fixed + kAtFlags, flags);
    PutWord(fixed + kAtDataType, datatype);
    PutWord(fixed + kAtSeparators, separators);
    PutWord(fixed + kAtLength, (WORD)(areas + kFixed));
    // Without flags and helper the rest of the extended record has no effect, so it is dropped
    // together with any names or column number in it.
    if (ext.Flags1 == 0 && ext.Flags2 == 0 && ext.EntryHelper == 0 && !Extended.IsNull())
        Extended = QDRTObject();
    return WriteRecord(fixed);
}

// Moves the field's definition into a new shared field of the same database and binds this field
// to it. The shared field is created first. Flag and mark follow, so a failed creation leaves the
// field local.
QDRESULT QDFormFieldBody::Share()
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    // Only a field that stands in rich text can be shared.
    if (ParentContainer.IsNull())
        return QDReport(QDERR_WRONG_SITUATION);
    if (SharedMark)
        return QDWARN_FIELD_ALREADY_SHARED;
    QDRichText item;
    QDRESULT status;
    {
        QDThrowAllErrorsScope quiet(0);
        status = GetRichTextItem(&item);
    }
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    QDNoteBody* note = status == 0 && item.GetRichTextBody() ? item.GetRichTextBody()->GetNote() : nullptr;
    QDDatabaseBody* db = note ? note->GetDatabaseBody() : nullptr;
    // A field whose rich text belongs to no note has no database to hold its definition: marking
    // it shared would bind it to a note that does not exist.
    if (!db)
        return QDReport(QDERR_WRONG_SITUATION);
    QDSharedField shared;
    // The definition is made from this field while its record does not yet carry the shared flag.
    if (QDRESULT created = db->CreateSharedField(QDFormField(this), &shared))
        return QDReport(created);
    SharedField = shared;
    if (QDRESULT written = WriteFlags(GetFieldFlags() | QDFIELDFLAG_SHARED))
        return QDReport(written);
    SharedMark = 1;
    return 0;
}

// Returns the field that holds the actual definition and opens the shared-field note if needed. A
// field that was read without a database has a null handle; it is looked up here once more by
// name. What cannot be reached is thrown.
QDFormFieldBody* QDFormFieldBody::GetSharedDefinition()
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    if (SharedField.IsNull() || !SharedField.IsOpen()) {
        if (SharedField.IsNull()) {
            QDRichText item;
            QDRESULT status;
            {
                QDThrowAllErrorsScope quiet(0);
                status = GetRichTextItem(&item);
            }
            QDNoteBody* note = status == 0 && item.GetRichTextBody() ? item.GetRichTextBody()->GetNote() : nullptr;
            QDDatabaseBody* db = note ? note->GetDatabaseBody() : nullptr;
            QDString name = GetName();
            if (db && db->IsOpen() && db->SharedFieldExists(name)) {
                QDSharedField shared;
                QDThrowIfError(db->GetSharedField(name, &shared));
                SharedField = shared;
            }
        }
        // Neither bound earlier nor found by name: there is no definition to work on.
        if (SharedField.IsNull())
            QDThrow(QDERR_NO_BODY);
        // The note is opened through a handle of its own class; the field keeps the opened body,
        // so the definition stays reachable until the field is closed.
        QDSharedField shared;
        shared = SharedHandleOf(SharedField);
        QDThrowIfError(shared.Open(0));
        SharedField = shared;
    }
    QDSharedField shared;
    shared = SharedHandleOf(SharedField);
    QDFormField definition;
    QDThrowIfError(shared.GetField(&definition));
    if (definition.IsNull())
        QDThrow(QDERR_NO_BODY);
    return definition.GetFormFieldBody();
}

/* ---- the field handle ---- */

QDFormField::QDFormField(const QDString& name, QDRTTYPE type)
    : QDRTElement(QDRTObject(static_cast<QDRTObjectBody*>(new QDFormFieldBody(name, type))))
{
}

QDFormField::QDFormField(QDFormFieldBody* body) : QDRTElement(QDRTObject(static_cast<QDRTObjectBody*>(body))) {}

// The object is checked before it is taken, so a handle of this class does not come to refer to
// something other than a form field.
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
    // The check comes first and throws, so after a refused assignment the handle still refers to
    // its former field.
    ValidateRTType(other);
    QDRTObject::operator=(other);
    return *this;
}

QDFormField& QDFormField::operator=(QDFormFieldBody* body)
{
    ValidateRTType(body);
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    return *this;
}

QDFormField::~QDFormField() = default;

// A null object is accepted and gives a null handle. An object with an offset is a position inside
// an element, not the element itself, and is refused even if the element is a field.
void QDFormField::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull())
        ValidateRTType(object.GetRTObjectBody());
    if (object.HasOffset())
        QDThrow(QDERR_CONVERSION);
}

void QDFormField::ValidateRTType(const QDRTObjectBody* body) const
{
    // Type and class are both needed. GetFormFieldBody casts without checking, and a record of a
    // field type may also be held by a plain element body, which lacks the members of a field.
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

// Works on the field itself, not on Target: the binding belongs to this field, and the definition
// stays as it is for other fields that use it.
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

QDFontStyle QDFormField::GetFontStyle() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return GetFormFieldBody()->GetFontStyle();
}

QDRESULT QDFormField::SetFontStyle(const QDFontStyle& style)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return GetFormFieldBody()->SetFontStyle(style);
}

QDFormFieldBody* QDFormField::GetSharedFormFieldBody() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return GetFormFieldBody()->GetSharedDefinition();
}

// Chooses the body the property operations work on: the definition for a shared field, the field's
// own body otherwise. Setting a property of a shared field thus changes the definition that other
// fields bound to it use as well.
QDFormFieldBody* QDFormField::Target() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    QDFormFieldBody* own = GetFormFieldBody();
    return own->IsShared() ? own->GetSharedDefinition() : own;
}

// The form of Target for operations that return a status. A thrown QDRESULT becomes the return
// value, and target is assigned just on success.
QDRESULT QDFormField::Reach(QDFormFieldBody** target) const
{
    try {
        *target = Target();
    } catch (QDRESULT thrown) {
        return thrown;
    }
    return 0;
}

// Renames the field and, for a shared one, the definition and its note too. Whether the new name
// is free in the database is checked before the first change, because a field and its definition
// must carry the same name to find each other again.
QDRESULT QDFormField::SetName(const QDString& name)
{
    if (name.IsNull() || name.GetBufLength() == 0)
        return QDReport(QDERR_NULL_STRING);
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    QDFormFieldBody* own = GetFormFieldBody();
    // A field that already has the name needs no change, and without this test a shared one would
    // find its own name taken in the database.
    if (QDStringCompare(name, own->GetName(), 0) == 0)
        return 0;
    QDSharedField shared;
    if (own->IsShared()) {
        if (own->GetSharedFieldNote().IsNull())
            return QDReport(QDERR_NO_BODY);
        shared = SharedHandleOf(own->GetSharedFieldNote());
        if (!shared.IsOpen())
            if (QDRESULT status = shared.Open(0))
                return QDReport(status);
        QDDatabaseBody* db = shared.GetNoteBody() ? shared.GetNoteBody()->GetDatabaseBody() : nullptr;
        if (!db || !db->IsOpen())
            return QDReport(QDERR_DATABASE_NOT_OPEN);
        if (db->SharedFieldExists(name))
            return QDReport(QDERR_SHARED_FIELD_NAME_ALREADY);
    }
    // The field's own rename comes first, since it makes the checks on the form of the name and on
    // duplicates in the rich text. If it fails, the definition has not been touched.
    if (QDRESULT status = own->SetName(name))
        return status;
    if (own->IsShared()) {
        QDFormFieldBody* definition;
        if (QDRESULT status = Reach(&definition))
            return QDReport(status);
        // The field may itself be the definition; it has been renamed already in that case.
        if (definition != own)
            if (QDRESULT status = definition->SetName(name))
                return status;
        // The shared-field note is known by its field's name: its title, "$Fields" and
        // placeholder follow the definition.
        return shared.SyncName();
    }
    return 0;
}

QDRESULT QDFormField::Validate()
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return GetFormFieldBody()->Validate();
}

QDRESULT QDFormField::Share()
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return GetFormFieldBody()->Share();
}

/* The forwarding of the property operations: a status operation reports a handle it cannot
 * reach a body through, a value operation throws it. */
#define QDFIELD_STATUS(Call)                        \
    {                                                      \
        QDFormFieldBody* target = nullptr;                 \
        if (QDRESULT status = Reach(&target))              \
            return QDReport(status);                       \
        return target->Call;                               \
    }
// Also used for setters of the names and keywords handles below. Those do not go through Reach, so
// a null handle or a definition that cannot be opened is thrown there, not returned as a status.
#define QDFIELD_VALUE(Call) \
    {                       \
        return Target()->Call; \
    }
/* A shared field carries a flag in its own record as in the definition. */
#define QDFIELD_FLAG(Call)                                 \
    {                                                      \
        QDFormFieldBody* target = Target();                \
        QDFormFieldBody* own = GetFormFieldBody();         \
        if (target != own)                                 \
            if (QDRESULT status = target->Call)            \
                return status;                             \
        return own->Call;                                  \
    }

// The operations from here on forward to a body. Most setters and getters work on Target alone.
// Three options, set through QDFIELD_FLAG, are written to the definition and then to the field's
// own record; an error from the definition leaves the field's own record unchanged.
QDRESULT QDFormField::SetComputeOption(QDCOMPUTEOPTION option) QDFIELD_STATUS(SetComputeOption(option))
QDRESULT QDFormField::SetDisplayValueSeparator(WORD separator)
    QDFIELD_STATUS(SetDisplayValueSeparator(separator))
QDRESULT QDFormField::SetValueFormula(const QDFormula& formula) QDFIELD_STATUS(SetValueFormula(formula))
QDRESULT QDFormField::SetDatetimeFormat(const QDDatetimeFormat& format)
    QDFIELD_STATUS(SetDatetimeFormat(format))
QDRESULT QDFormField::SetNumberFormat(const QDNumberFormat& format) QDFIELD_STATUS(SetNumberFormat(format))
QDRESULT QDFormField::SetSecurityFlags(WORD flags) QDFIELD_STATUS(SetSecurityFlags(flags))
QDRESULT QDFormField::SetInputValueSeparators(WORD separators)
    QDFIELD_STATUS(SetInputValueSeparators(separators))
QDRESULT QDFormField::SetInputValidationFormula(const QDFormula& formula)
    QDFIELD_STATUS(SetInputValidationFormula(formula))
QDRESULT QDFormField::SetInputTranslationFormula(const QDFormula& formula)
    QDFIELD_STATUS(SetInputTranslationFormula(formula))
QDRESULT QDFormField::SetHTMLAttributesFormula(const QDFormula& formula)
    QDFIELD_STATUS(SetHTMLAttributesFormula(formula))
QDRESULT QDFormField::SetHelpDescription(const QDString& text) QDFIELD_STATUS(SetHelpDescription(text))
QDRESULT QDFormField::SetComputeAfterValidation(int on) QDFIELD_FLAG(SetComputeAfterValidation(on))
QDRESULT QDFormField::SetAllowMultiValues(int on) QDFIELD_FLAG(SetAllowMultiValues(on))
QDRESULT QDFormField::SetGiveDefaultFocus(int on) QDFIELD_FLAG(SetGiveDefaultFocus(on))

QDCOMPUTEOPTION QDFormField::GetComputeOption() const QDFIELD_VALUE(GetComputeOption())
int QDFormField::GetComputeAfterValidation() const QDFIELD_VALUE(GetComputeAfterValidation())
int QDFormField::GetAllowMultiValues() const QDFIELD_VALUE(GetAllowMultiValues())
WORD QDFormField::GetDisplayValueSeparator() const QDFIELD_VALUE(GetDisplayValueSeparator())
WORD QDFormField::GetInputValueSeparators() const QDFIELD_VALUE(GetInputValueSeparators())
WORD QDFormField::GetSecurityFlags() const QDFIELD_VALUE(GetSecurityFlags())
int QDFormField::GetGiveDefaultFocus() const QDFIELD_VALUE(GetGiveDefaultFocus())
QDFormula QDFormField::GetValueFormula() const QDFIELD_VALUE(GetValueFormula())
QDFormula QDFormField::GetInputTranslationFormula() const QDFIELD_VALUE(GetInputTranslationFormula())
QDFormula QDFormField::GetInputValidationFormula() const QDFIELD_VALUE(GetInputValidationFormula())
QDFormula QDFormField::GetHTMLAttributesFormula() const QDFIELD_VALUE(GetHTMLAttributesFormula())
QDString QDFormField::GetHelpDescription() const QDFIELD_VALUE(GetHelpDescription())
QDDatetimeFormat QDFormField::GetDatetimeFormat() const QDFIELD_VALUE(GetDatetimeFormat())
QDNumberFormat QDFormField::GetNumberFormat() const QDFIELD_VALUE(GetNumberFormat())

/* ---- names and keywords field handles ---- */

QDNamesField::QDNamesField(const QDString& name, QDRTTYPE type) : QDFormField(name, type)
{
    // The base constructor accepts each type of form field, so the kind is checked once the body
    // exists. A throw from here destroys the base part and with it the handle to the new body.
    if (!GetFormFieldBody()->IsType(QDRTTYPE_NAMES_FIELD))
        QDThrow(QDERR_CONVERSION);
}

/* The conversions of a field handle of one kind: every body or object it takes must be a field
 * body of that kind, never a position inside one. */
#define QDFIELD_KIND_CONVERSIONS(Class, kind)                                                          \
    Class::Class(QDFormFieldBody* body)                                                                \
    {                                                                                                  \
        ValidateRTType(body);                                                                          \
        QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));                                     \
    }                                                                                                  \
    Class::Class(const QDRTObject& object)                                                             \
    {                                                                                                  \
        ValidateRTType(object);                                                                        \
        QDRTObject::operator=(object);                                                                 \
    }                                                                                                  \
    Class& Class::operator=(const Class& other)                                                        \
    {                                                                                                  \
        QDRTObject::operator=(other);                                                                  \
        return *this;                                                                                  \
    }                                                                                                  \
    Class& Class::operator=(const QDRTObject& other)                                                   \
    {                                                                                                  \
        ValidateRTType(other);                                                                         \
        QDRTObject::operator=(other);                                                                  \
        return *this;                                                                                  \
    }                                                                                                  \
    Class& Class::operator=(QDFormFieldBody* body)                                                     \
    {                                                                                                  \
        ValidateRTType(body);                                                                          \
        QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));                                     \
        return *this;                                                                                  \
    }                                                                                                  \
    void Class::ValidateRTType(const QDRTObject& object) const                                         \
    {                                                                                                  \
        if (!object.IsNull())                                                                          \
            ValidateRTType(object.GetRTObjectBody());                                                  \
        if (object.HasOffset())                                                                        \
            QDThrow(QDERR_CONVERSION);                                                                 \
    }                                                                                                  \
    void Class::ValidateRTType(const QDRTObjectBody* body) const                                       \
    {                                                                                                  \
        if (body && (!body->IsType(kind) || body->GetClassID() != QDCLASSID_QDFORMFIELDBODY))          \
            QDThrow(QDERR_CONVERSION);                                                                 \
    }

// Makes the conversions check for names fields, so a keywords field cannot be put into this
// handle. The setters below use QDFIELD_VALUE for settings kept with the definition and
// QDFIELD_FLAG for on/off options written to both records.
QDFIELD_KIND_CONVERSIONS(QDNamesField, QDRTTYPE_NAMES_FIELD)

QDRESULT QDNamesField::SetChoicesOption(QDNAMESCHOICES choice) QDFIELD_VALUE(SetNamesChoicesOption(choice))
QDRESULT QDNamesField::SetChoicesView(const QDString& name) QDFIELD_VALUE(SetChoicesView(name))
QDRESULT QDNamesField::SetChoicesViewDatabase(const QDString& name) QDFIELD_VALUE(SetChoicesViewDatabase(name))
QDRESULT QDNamesField::SetChoicesViewColumnNumber(DWORD column) QDFIELD_VALUE(SetChoicesViewColumnNumber(column))
QDRESULT QDNamesField::SetLookUpNames(int on) QDFIELD_FLAG(SetLookUpNames(on))
QDRESULT QDNamesField::SetDontDisplayHelperButton(int on) QDFIELD_FLAG(SetDontDisplayHelperButton(on))
QDRESULT QDNamesField::SetAllowValuesNotInList(int on) QDFIELD_FLAG(SetAllowValuesNotInList(on))
QDNAMESCHOICES QDNamesField::GetChoicesOption() const QDFIELD_VALUE(GetNamesChoicesOption())
QDString QDNamesField::GetChoicesView() const QDFIELD_VALUE(GetChoicesView())
QDString QDNamesField::GetChoicesViewDatabase() const QDFIELD_VALUE(GetChoicesViewDatabase())
DWORD QDNamesField::GetChoicesViewColumnNumber() const QDFIELD_VALUE(GetChoicesViewColumnNumber())
int QDNamesField::GetLookUpNames() const QDFIELD_VALUE(GetLookUpNames())
int QDNamesField::GetDontDisplayHelperButton() const QDFIELD_VALUE(GetDontDisplayHelperButton())
int QDNamesField::GetAllowValuesNotInList() const QDFIELD_VALUE(GetAllowValuesNotInList())

QDKeywordsField::QDKeywordsField(const QDString& name) : QDFormField(name, QDRTTYPE_KEYWORDS_FIELD) {}

// The same conversions for keywords fields. The bodies reached by the operations below check the
// kind again, because for a shared field the target is the definition and not the body checked
// here.
QDFIELD_KIND_CONVERSIONS(QDKeywordsField, QDRTTYPE_KEYWORDS_FIELD)

QDRESULT QDKeywordsField::SetChoicesOption(QDKWCHOICES choice) QDFIELD_VALUE(SetKeywordsChoicesOption(choice))
QDRESULT QDKeywordsField::SetChoicesList(const QDText& list) QDFIELD_VALUE(SetChoicesList(list))
QDRESULT QDKeywordsField::SetChoicesFormula(const QDFormula& formula) QDFIELD_VALUE(SetChoicesFormula(formula))
QDRESULT QDKeywordsField::SetChoicesView(const QDString& name) QDFIELD_VALUE(SetChoicesView(name))
QDRESULT QDKeywordsField::SetChoicesViewDatabase(const QDString& name) QDFIELD_VALUE(SetChoicesViewDatabase(name))
QDRESULT QDKeywordsField::SetChoicesViewColumnNumber(DWORD column) QDFIELD_VALUE(SetChoicesViewColumnNumber(column))
QDRESULT QDKeywordsField::SetInterfaceOption(QDKWINTERFACEOPTION option) QDFIELD_VALUE(SetInterfaceOption(option))
QDRESULT QDKeywordsField::SetInterfaceFrameOption(QDKWFRAMEOPTION option)
    QDFIELD_VALUE(SetInterfaceFrameOption(option))
QDRESULT QDKeywordsField::SetInterfaceColumnCount(DWORD count) QDFIELD_VALUE(SetInterfaceColumnCount(count))
QDRESULT QDKeywordsField::SetRefreshFieldsOnChange(int on) QDFIELD_FLAG(SetRefreshFieldsOnChange(on))
QDRESULT QDKeywordsField::SetRefreshChoicesOnDocRefresh(int on) QDFIELD_FLAG(SetRefreshChoicesOnDocRefresh(on))
QDRESULT QDKeywordsField::SetLookUpNames(int on) QDFIELD_FLAG(SetLookUpNames(on))
QDRESULT QDKeywordsField::SetDontDisplayHelperButton(int on) QDFIELD_FLAG(SetDontDisplayHelperButton(on))
QDRESULT QDKeywordsField::SetAllowValuesNotInList(int on) QDFIELD_FLAG(SetAllowValuesNotInList(on))
QDKWCHOICES QDKeywordsField::GetChoicesOption() const QDFIELD_VALUE(GetKeywordsChoicesOption())
QDText QDKeywordsField::GetChoicesList() const QDFIELD_VALUE(GetChoicesList())
QDFormula QDKeywordsField::GetChoicesFormula() const QDFIELD_VALUE(GetChoicesFormula())
QDString QDKeywordsField::GetChoicesView() const QDFIELD_VALUE(GetChoicesView())
QDString QDKeywordsField::GetChoicesViewDatabase() const QDFIELD_VALUE(GetChoicesViewDatabase())
DWORD QDKeywordsField::GetChoicesViewColumnNumber() const QDFIELD_VALUE(GetChoicesViewColumnNumber())
QDKWINTERFACEOPTION QDKeywordsField::GetInterfaceOption() const QDFIELD_VALUE(GetInterfaceOption())
QDKWFRAMEOPTION QDKeywordsField::GetInterfaceFrameOption() const QDFIELD_VALUE(GetInterfaceFrameOption())
DWORD QDKeywordsField::GetInterfaceColumnCount() const QDFIELD_VALUE(GetInterfaceColumnCount())
int QDKeywordsField::GetRefreshFieldsOnChange() const QDFIELD_VALUE(GetRefreshFieldsOnChange())
int QDKeywordsField::GetRefreshChoicesOnDocRefresh() const QDFIELD_VALUE(GetRefreshChoicesOnDocRefresh())
int QDKeywordsField::GetLookUpNames() const QDFIELD_VALUE(GetLookUpNames())
int QDKeywordsField::GetDontDisplayHelperButton() const QDFIELD_VALUE(GetDontDisplayHelperButton())
int QDKeywordsField::GetAllowValuesNotInList() const QDFIELD_VALUE(GetAllowValuesNotInList())

#undef QDFIELD_STATUS
#undef QDFIELD_VALUE
#undef QDFIELD_FLAG
#undef QDFIELD_KIND_CONVERSIONS
