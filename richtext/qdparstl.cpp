/*
 * qdparstl.cpp: style-name records. The fixed part is converted whole on every access; the font
 * id and the user name that may follow it are moved as the font comes and goes, and the record
 * never grows past what its one-byte length can tell.
 */
#include <cstring>
#include <string>

#include "qdparstl.h"
#include "qdnote.h"
#include "pcmem.h"
#include "pctext.h"

namespace {

// The two sizes differ by the four bytes of the font id. A user name starts behind whichever
// applies, at 44 or at 48, with a length word and then its bytes.
constexpr DWORD kFixed = 44;     /* the fixed part, header included */
constexpr DWORD kWithFont = 48;  /* and the font id behind it */

void RequireLibrary()
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
}

}  // namespace

/* ---- construction ---- */

QDPABStyleNameBody::QDPABStyleNameBody(WORD signature) : QDRTObjectBody(signature)
{
    SetRTType(QDRTTYPE_PAB_STYLE_NAME);
    CDSTYLENAME record{};
    record.Signature = SIG_CDSTYLENAME;
    record.Length = (BYTE)kFixed;
    // Seven bytes are the six letters and the closing zero.
    std::memcpy(record.StyleName, "NoName", 7);
    if (QDRESULT status = WriteFixed(record))
        QDThrow(status);
}

QDPABStyleNameBody::QDPABStyleNameBody(WORD pabID, const QDString& name) : QDRTObjectBody(SIG_CDSTYLENAME)
{
    SetRTType(QDRTTYPE_PAB_STYLE_NAME);
    CDSTYLENAME record{};
    record.Signature = SIG_CDSTYLENAME;
    record.Length = (BYTE)kFixed;
    record.PABID = pabID;
    // A null name is refused by StoreName, so this constructor throws for it instead of making a
    // record without a name.
    if (QDRESULT status = StoreName(name, &record))
        QDThrow(status);
    if (QDRESULT status = WriteFixed(record))
        QDThrow(status);
}

CDSTYLENAME QDPABStyleNameBody::FixedFrom(const CDSTYLENAME& source)
{
    CDSTYLENAME record{};
    record.Signature = SIG_CDSTYLENAME;
    record.Length = (BYTE)kFixed;
    // The font flag is dropped because the source structure carries no id behind it. Left set, it
    // would make readers look for a font id past the end of a 44-byte record. The constructor that
    // is given a font sets the flag again.
    record.Flags = source.Flags & ~STYLE_FLAG_FONTID;
    record.PABID = source.PABID;
    std::memcpy(record.StyleName, source.StyleName, sizeof record.StyleName);
    // The source's name field may be full to its last byte, so the closing zero is forced here.
    record.StyleName[MAX_STYLE_NAME] = 0;
    /* Only a name and its zero: a user name the structure cannot carry is not claimed. */
    record.Flags &= ~STYLE_FLAG_PERMANENT;
    return record;
}

QDPABStyleNameBody::QDPABStyleNameBody(const CDSTYLENAME& source) : QDRTObjectBody(SIG_CDSTYLENAME)
{
    SetRTType(QDRTTYPE_PAB_STYLE_NAME);
    if (QDRESULT status = WriteFixed(FixedFrom(source)))
        QDThrow(status);
}

QDPABStyleNameBody::QDPABStyleNameBody(const CDSTYLENAME& source, const QDFontStyle& font)
    : QDRTObjectBody(SIG_CDSTYLENAME)
{
    SetRTType(QDRTTYPE_PAB_STYLE_NAME);
    CDSTYLENAME record = FixedFrom(source);
    if (!font.IsNull()) {
        record.Flags |= STYLE_FLAG_FONTID;
        record.Length = (BYTE)kWithFont;
        FontStyle = font;
        // The id goes in behind the fixed part at offset 44, with 48 as the size of the whole
        // record. WriteFixed then writes the first 44 bytes, whose Length already says 48.
        DWORD id = FontStyle.GetFontID();
        if (QDRESULT status = WriteODS(ODS_DWORD, &id, kFixed, kWithFont))
            QDThrow(status);
    }
    if (QDRESULT status = WriteFixed(record))
        QDThrow(status);
}

QDPABStyleNameBody::QDPABStyleNameBody(WORD signature, WORD pool, DWORD offset, DWORD length,
                                       const QDFontTable& fonts)
    : QDRTObjectBody(signature, pool, offset, length)
{
    SetRTType(QDRTTYPE_PAB_STYLE_NAME);
    CDSTYLENAME record = Fixed();
    // Without the flag there is no font id to read, and FontStyle stays empty. HasFontStyle relies
    // on the two agreeing.
    if (!(record.Flags & STYLE_FLAG_FONTID))
        return;
    DWORD id = QDSTYLENAME_DEFAULT_FONTID;
    if (record.Length > kFixed) {
        if (QDRESULT status = ReadODS(ODS_DWORD, &id, kFixed))
            QDThrow(status);
    } else {
        /* The record claims a font it has no room for: the default font is put in its place, and
         * the user name, which would have to follow the font, is no longer claimed. */
        record.Flags &= ~STYLE_FLAG_PERMANENT;
        record.Length = (BYTE)kWithFont;
        if (QDRESULT status = WriteFixed(record))
            QDThrow(status);
        if (QDRESULT status = WriteODS(ODS_DWORD, &id, kFixed, kWithFont))
            QDThrow(status);
    }
    FontStyle = QDFontStyle(id, &fonts);
    // The id is remembered as the font style reports it after the lookup in the table. Update
    // compares against this value, so a font that was merely read does not count as changed.
    StoredFontID = FontStyle.GetFontID();
}

QDPABStyleNameBody::~QDPABStyleNameBody()
{
    // A body that was closed earlier must not be closed a second time on destruction.
    if (!IsClosed())
        Close();
}

QDRESULT QDPABStyleNameBody::Close()
{
    FontStyle = QDFontStyle();
    return QDRTObjectBody::Close();
}

/* ---- the record ---- */

void QDPABStyleNameBody::CheckSignature() const
{
    // A closed body has no record to look at, so this throws before the signature is read.
    if (IsClosed())
        QDThrow(QDERR_ALREADY_CLOSED);
    QDAssert(GetCDSignature() == SIG_CDSTYLENAME, "GetCDSignature() == SIG_CD_STYLENAME", __FILE__, __LINE__);
}

QDRESULT QDPABStyleNameBody::ReadFixed(CDSTYLENAME* out) const
{
    // ReadFixed returns its failures as a status, for the setters, which report them. Fixed wraps
    // it and throws, for the getters, which return a value.
    if (IsClosed())
        return QDERR_ALREADY_CLOSED;
    QDThrowAllErrorsScope scope(0);
    return ReadODS(ODS_CDSTYLENAME, out, 0);
}

CDSTYLENAME QDPABStyleNameBody::Fixed() const
{
    CDSTYLENAME record{};
    if (QDRESULT status = ReadFixed(&record))
        QDThrow(status);
    return record;
}

QDRESULT QDPABStyleNameBody::WriteFixed(const CDSTYLENAME& record)
{
    QDThrowAllErrorsScope scope(0);
    // Length is passed as the size of the whole record, not just of the 44 bytes written here. A
    // caller that adds or removes a font id or user name must therefore set Length before it calls
    // this.
    return WriteODS(ODS_CDSTYLENAME, &record, 0, record.Length);
}

QDRESULT QDPABStyleNameBody::StoreName(const QDString& name, CDSTYLENAME* record)
{
    // The bare code is returned; the setters report it and the constructor throws it.
    if (name.IsNull())
        return QDERR_INVALID_PARAMETER;
    /* The field holds platform text; a name longer than the field is cut at the last character
     * boundary within it, so no character is stored half. */
    const char* bytes = name.GetBuf();
    DWORD length = name.GetBufLength();
    DWORD keep = length;
    // A long name is stepped through character by character, and `keep` moves on only when a whole
    // character still fits. A two-byte character that begins on the last byte allowed ends one
    // past the limit, so the loop stops and the name ends before it.
    if (length > MAX_STYLE_NAME) {
        keep = 0;
        WORD charset = PcCharSetCurrent();
        const char* p = bytes;
        while ((DWORD)(p - bytes) < length) {
            const char* before = p;
            if (PcCharNext(&p, (WORD)(length - (before - bytes)), charset) == 0 || (DWORD)(p - bytes) > MAX_STYLE_NAME)
                break;
            keep = (DWORD)(p - bytes);
        }
    }
    // The whole field is cleared first. Otherwise writing \"Body\" over \"Heading\" would leave
    // \"Bodying\".
    std::memset(record->StyleName, 0, sizeof record->StyleName);
    std::memcpy(record->StyleName, bytes, keep);
    return 0;
}

/* ---- getters ---- */

QDString QDPABStyleNameBody::GetName() const
{
    CheckSignature();
    CDSTYLENAME record = Fixed();
    // The count stops at the first zero or at the end of the field, so a field without a closing
    // zero is not read past its end.
    DWORD n = 0;
    while (n < sizeof record.StyleName && record.StyleName[n])
        ++n;
    return QDString(QDPlatformText(record.StyleName), n);
}

QDRESULT QDPABStyleNameBody::ReadUserName(const CDSTYLENAME& record, WORD* length, std::string* bytes) const
{
    *length = 0;
    bytes->clear();
    // The place of the user name depends on the font flag: its length word is at 44 and its text
    // at 46 without a font id, or at 48 and 50 with one. The record passed in must therefore still
    // have the flags that match the stored bytes.
    DWORD at = (record.Flags & STYLE_FLAG_FONTID) ? kWithFont : kFixed;
    QDThrowAllErrorsScope scope(0);
    if (QDRESULT status = ReadODS(ODS_WORD, length, at))
        return status;
    // A stored length of zero is a valid empty user name, not an error.
    if (*length == 0)
        return 0;
    bytes->resize(*length);
    return Read(*length, bytes->data(), at + 2);
}

QDString QDPABStyleNameBody::GetUserName() const
{
    CheckSignature();
    CDSTYLENAME record = Fixed();
    if (!(record.Flags & STYLE_FLAG_PERMANENT))
        return QDString();
    WORD n = 0;
    std::string bytes;
    if (QDRESULT status = ReadUserName(record, &n, &bytes))
        QDThrow(status);
    if (n == 0)
        return QDString();
    // The stored count includes a closing zero, so at most n - 1 bytes are text, and an earlier
    // zero ends the name sooner. With n = 6, a text of five characters is taken whole, and one
    // with a zero after three gives three.
    return QDString(QDPlatformText(bytes.data()), (DWORD)std::strlen(bytes.c_str()) < n - 1u
                                                      ? (DWORD)std::strlen(bytes.c_str())
                                                      : n - 1u);
}

WORD QDPABStyleNameBody::GetPABID() const { return Fixed().PABID; }

int QDPABStyleNameBody::HasFontStyle() const
{
    CheckSignature();
    // The flag in the record and the FontStyle member must tell the same story; the assertions
    // check this in both directions. Code that changes one has to change the other.
    if (Fixed().Flags & STYLE_FLAG_FONTID) {
        QDAssert(!FontStyle.IsNull(), "!FontStyle.IsNull()", __FILE__, __LINE__);
        return 1;
    }
    QDAssert(FontStyle.IsNull(), "FontStyle.IsNull()", __FILE__, __LINE__);
    return 0;
}

int QDPABStyleNameBody::IsOnCycleList() const
{
    CheckSignature();
    // The result is the masked flag itself, so callers should test it for zero and not compare it
    // with 1.
    return (int)(Fixed().Flags & STYLE_FLAG_INCYCLE);
}

int QDPABStyleNameBody::GetIsAvailableToAllDocuments() const
{
    CheckSignature();
    return (int)(Fixed().Flags & STYLE_FLAG_PERMANENT);
}

QDRESULT QDPABStyleNameBody::GetFontStyle(QDFontStyle* out) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    *out = QDFontStyle();
    // The caller's font has already been emptied, so QDWARN_NOT_FOUND comes with an empty font and
    // not with an old one.
    if (FontStyle.IsNull())
        return QDWARN_NOT_FOUND;
    *out = QDFontStyle(FontStyle);
    return 0;
}

/* ---- setters ---- */

QDRESULT QDPABStyleNameBody::SetName(const QDString& name)
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    // The record is read, changed in its name field alone and written back whole, so its flags,
    // PAB id and Length survive a change of name.
    CDSTYLENAME record{};
    if (QDRESULT status = ReadFixed(&record))
        return QDReport(status);
    if (QDRESULT status = StoreName(name, &record))
        return QDReport(status);
    return QDReport(WriteFixed(record));
}

QDRESULT QDPABStyleNameBody::SetPABID(WORD id)
{
    CDSTYLENAME record{};
    if (QDRESULT status = ReadFixed(&record))
        return QDReport(status);
    // An id that is already stored needs no write.
    if (record.PABID == id)
        return 0;
    record.PABID = id;
    return QDReport(WriteFixed(record));
}

QDRESULT QDPABStyleNameBody::SetFlag(DWORD flag, int on)
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    CheckSignature();
    CDSTYLENAME record{};
    if (QDRESULT status = ReadFixed(&record))
        return QDReport(status);
    // Both sides are reduced to true or false first, because the masked flag keeps its bit value
    // and `on` may be any nonzero number. If the flag already stands as wanted, nothing is
    // written.
    if (((record.Flags & flag) != 0) == (on != 0))
        return 0;
    record.Flags = on ? record.Flags | flag : record.Flags & ~flag;
    return QDReport(WriteFixed(record));
}

QDRESULT QDPABStyleNameBody::SetFontStyle(const QDFontStyle& font)
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    CheckSignature();
    // Removing a font that is not there changes nothing.
    if (font.IsNull() && FontStyle.IsNull())
        return 0;
    CDSTYLENAME record{};
    if (QDRESULT status = ReadFixed(&record))
        return QDReport(status);
    // The user name is read before anything is written. Its place follows from the old font flag,
    // and a font id written at 44 would cover its length word and its first two bytes.
    bool permanent = (record.Flags & STYLE_FLAG_PERMANENT) != 0;
    WORD n = 0;
    std::string user;
    if (permanent)
        if (QDRESULT status = ReadUserName(record, &n, &user))
            return QDReport(status);
    QDThrowAllErrorsScope scope(0);
    if (font.IsNull()) {
        record.Flags &= ~STYLE_FLAG_FONTID;
        // Without the font id the user name moves down by four bytes. For a user name of 6 bytes
        // the record shrinks from 48 + 2 + 6 = 56 to 44 + 2 + 6 = 52.
        record.Length = (BYTE)(permanent ? kFixed + 2 + n : kFixed);
        if (QDRESULT status = WriteFixed(record))
            return QDReport(status);
        // Length word and text are put back directly behind the fixed part, where ReadUserName
        // looks for them once the font flag is clear.
        if (permanent) {
            if (QDRESULT status = WriteODS(ODS_WORD, &n, kFixed, 0))
                return QDReport(status);
            if (n)
                if (QDRESULT status = Write(n, user.data(), kFixed + 2, 0))
                    return QDReport(status);
        }
        FontStyle = QDFontStyle();
        return 0;
    }
    DWORD length = permanent ? kWithFont + 2 + n : kWithFont;
    /* The length is one byte: a record that would not fit it is refused before anything changes. */
    if (length > QDSTYLENAME_MAX_RECORD)
        return QDReport(QDERR_STRING_TOO_LONG);
    record.Flags |= STYLE_FLAG_FONTID;
    record.Length = (BYTE)length;
    FontStyle = QDFontStyle(font);
    DWORD id = FontStyle.GetFontID();
    if (QDRESULT status = WriteFixed(record))
        return QDReport(status);
    // The parts are written from front to back, each with the full length as the record size: the
    // fixed part first, then the font id at 44, then the user name behind it at 48.
    if (QDRESULT status = WriteODS(ODS_DWORD, &id, kFixed, length))
        return QDReport(status);
    if (permanent) {
        if (QDRESULT status = WriteODS(ODS_WORD, &n, kWithFont, length))
            return QDReport(status);
        if (n)
            if (QDRESULT status = Write(n, user.data(), kWithFont + 2, length))
                return QDReport(status);
    }
    // The record now holds this id, so Update has nothing to write until the font changes again.
    StoredFontID = id;
    return 0;
}

QDRESULT QDPABStyleNameBody::SetDefaults()
{
    // SetFontStyle is used to drop the font, and not a mere reset of the member, so that the flag,
    // the length and the place of the user name are put right as well.
    if (!FontStyle.IsNull())
        if (QDRESULT status = SetFontStyle(QDFontStyle()))
            return status;
    return RemoveFromCycleList();
}

/* ---- writing, fonts, copies ---- */

QDRESULT QDPABStyleNameBody::ResetFonts(const QDRichText& target)
{
    // Only a style with a font that goes into a note has a font table to be matched with. Anything
    // else is left alone and counts as success.
    if (FontStyle.IsNull() || target.IsNull() || !target.IsNoteItem())
        return 0;
    QDNoteBody* note = target.GetRichTextBody()->GetNote();
    if (!note)
        return 0;
    // The font style is passed by address so that the note can work on this very object. If its id
    // differs afterwards, Update carries the new one into the record.
    return QDReport(note->UpdateFontTable(&FontStyle));
}

QDRESULT QDPABStyleNameBody::Update(DWORD offset, QDRichTextBody* item, DWORD* next)
{
    if (!IsClosed() && !FontStyle.IsNull()) {
        /* Only a font that changed since it was read reaches the record: one resolved without its
         * font table must not rewrite the id it was read with. */
        DWORD id = FontStyle.GetFontID();
        // For example, a font read as id 5 that has since become 9 gets 9 written at offset 44.
        // While it is still 5, the stored bytes are left as they are. The base class then writes
        // the record out, so this has to come first.
        if (id != StoredFontID) {
            QDThrowAllErrorsScope scope(0);
            if (QDRESULT status = WriteODS(ODS_DWORD, &id, kFixed, 0))
                QDThrow(status);
            StoredFontID = id;
        }
    }
    return QDRTObjectBody::Update(offset, item, next);
}

QDRESULT QDPABStyleNameBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    // The type is tested before the cast below, which is valid only for a body of this class.
    if (!source->IsType(QDRTTYPE_PAB_STYLE_NAME))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    auto* from = static_cast<QDPABStyleNameBody*>(source);
    QDFontStyle font;
    QDRESULT status = from->GetFontStyle(&font);
    // A source without a font is an ordinary case: this body must then lose its own font, or it
    // would disagree with the flags that come over with the record.
    if (status == QDWARN_NOT_FOUND)
        FontStyle = QDFontStyle();
    else if (status)
        return QDReport(status);
    else
        FontStyle = font;
    // The remembered id comes along with the font, so that a change the source has not yet written
    // is still seen as one by this body's Update.
    StoredFontID = from->StoredFontID;
    return QDRTObjectBody::CopyRTObject(source, option);
}

int QDPABStyleNameBody::operator==(QDPABStyleNameBody* other) const
{
    if (!other)
        return 0;
    // The fonts are compared by presence and then by id, followed by the PAB id, the flags and the
    // name. The text of the user name plays no part.
    if (FontStyle.IsNull() != other->FontStyle.IsNull())
        return 0;
    if (!FontStyle.IsNull() && FontStyle.GetFontID() != other->FontStyle.GetFontID())
        return 0;
    CDSTYLENAME a = Fixed(), b = other->Fixed();
    if (a.PABID != b.PABID || a.Flags != b.Flags)
        return 0;
    return QDStringCompare(GetName(), other->GetName(), 0) == 0;
}

/* ---- the handle ---- */

QDPABStyleName::QDPABStyleName(const QDRTObject& other) : QDRTObject()
{
    ValidateRTType(other);
    QDRTObject::operator=(other);
}

QDPABStyleName::QDPABStyleName(const CDSTYLENAME& record) : QDRTObject()
{
    RequireLibrary();
    QDRTObject::operator=(new QDPABStyleNameBody(record));
}

QDPABStyleName::QDPABStyleName(const CDSTYLENAME& record, const QDFontStyle& font) : QDRTObject()
{
    RequireLibrary();
    QDRTObject::operator=(new QDPABStyleNameBody(record, font));
}

QDPABStyleName::QDPABStyleName(WORD pabID, const QDString& name) : QDRTObject()
{
    RequireLibrary();
    QDRTObject::operator=(new QDPABStyleNameBody(pabID, name));
}

QDPABStyleName& QDPABStyleName::operator=(const QDPABStyleName& other)
{
    QDRTObject::operator=(other);
    return *this;
}

QDPABStyleName& QDPABStyleName::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

void QDPABStyleName::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && !object.IsType(QDRTTYPE_PAB_STYLE_NAME))
        QDThrow(QDERR_CONVERSION);
}

void QDPABStyleName::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_PAB_STYLE_NAME))
        QDThrow(QDERR_CONVERSION);
}

int QDPABStyleName::operator==(const QDRTObject& other) const
{
    // An empty handle equals only another empty handle. The type test comes before the cast at the
    // end, and the test for a missing body of this handle comes before that body is used.
    if (other.IsNull())
        return IsNull();
    if (!other.IsType(QDRTTYPE_PAB_STYLE_NAME))
        return 0;
    if (other.GetRTObjectBody() == GetRTObjectBody())
        return 1;
    if (IsNull())
        return 0;
    return *GetPABStyleNameBody() == static_cast<QDPABStyleNameBody*>(other.GetRTObjectBody());
}

QDPABStyleNameBody* QDPABStyleName::Body() const
{
    // For callers that need a body and have no status to return: a missing one is thrown, whereas
    // the setters below report it.
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return GetPABStyleNameBody();
}

QDRESULT QDPABStyleName::SetFontStyle(const QDFontStyle& font)
{
    return IsNull() ? QDReport(QDERR_NO_BODY) : GetPABStyleNameBody()->SetFontStyle(font);
}

QDRESULT QDPABStyleName::GetFontStyle(QDFontStyle* out) const
{
    return IsNull() ? QDReport(QDERR_NO_BODY) : GetPABStyleNameBody()->GetFontStyle(out);
}

QDRESULT QDPABStyleName::SetName(const QDString& name)
{
    // This is the one setter here that can start from an empty handle: it makes a record with the
    // given name and PAB id 0. The others report QDERR_NO_BODY.
    if (IsNull()) {
        QDRTObject::operator=(new QDPABStyleNameBody(0, name));
        return 0;
    }
    return GetPABStyleNameBody()->SetName(name);
}

QDRESULT QDPABStyleName::SetPABID(WORD id)
{
    return IsNull() ? QDReport(QDERR_NO_BODY) : GetPABStyleNameBody()->SetPABID(id);
}

QDRESULT QDPABStyleName::AssignToCycleList()
{
    return IsNull() ? QDReport(QDERR_NO_BODY) : GetPABStyleNameBody()->AssignToCycleList();
}

QDRESULT QDPABStyleName::RemoveFromCycleList()
{
    return IsNull() ? QDReport(QDERR_NO_BODY) : GetPABStyleNameBody()->RemoveFromCycleList();
}

QDRESULT QDPABStyleName::SetIsAvailableToAllDocuments(int on)
{
    return IsNull() ? QDReport(QDERR_NO_BODY) : GetPABStyleNameBody()->SetIsAvailableToAllDocuments(on);
}

QDRESULT QDPABStyleName::SetDefaults()
{
    return IsNull() ? QDReport(QDERR_NO_BODY) : GetPABStyleNameBody()->SetDefaults();
}

/* ---- named style bodies ---- */

namespace {

/* The style-name record is checked before the paragraph-style part takes the definition. */
QDPABDefinition* CheckedDefinition(QDPABDefinition* definition, QDPABStyleName* styleName)
{
    // The base class initializer writes the hide flag into the caller's definition. As this check
    // runs while its arguments are being made, a missing name throws before the definition has
    // been touched.
    if (!styleName || styleName->IsNull())
        QDThrow(QDERR_INVALID_PARAMETER);
    return definition;
}

}  // namespace

QDNamedStyleBody::QDNamedStyleBody(QDPABDefinition* definition, QDPABStyleName* styleName)
    : QDParagraphStyleBody(CheckedDefinition(definition, styleName), nullptr)
{
    StyleName = *styleName;
}

QDNamedStyleBody::QDNamedStyleBody(const QDString& name) : QDParagraphStyleBody(0, QDUNITS_DEFAULT)
{
    QDThrowAllErrorsScope scope(1);
    (void)StyleName.SetName(name);  // throws in this scope
}

QDNamedStyleBody::QDNamedStyleBody(const QDString& name, const QDParagraphStyle& style)
    : QDParagraphStyleBody(0, QDUNITS_DEFAULT)
{
    QDThrowAllErrorsScope scope(1);
    // The base class Copy is called directly, because this class's own would also take over the
    // name of a named source, and here the name comes from the parameter. That bypasses the check
    // for a hide-when record, so RefuseHidden is called first.
    if (QDParagraphStyleBody* source = style.GetParagraphStyleBody()) {
        if (QDRESULT status = RefuseHidden(source))
            QDThrow(status);
        (void)QDParagraphStyleBody::Copy(source);  // throws in this scope
    }
    (void)StyleName.SetName(name);
}

QDNamedStyleBody::~QDNamedStyleBody() { QDNamedStyleBody::Close(); }

QDRESULT QDNamedStyleBody::Close()
{
    StyleName = QDPABStyleName();
    return QDParagraphStyleBody::Close();
}

QDRESULT QDNamedStyleBody::RefuseHidden(QDParagraphStyleBody* source)
{
    QDPABHide hide;
    // Both a missing record and an empty handle count as not hidden, so only a source with a real
    // hide-when record is turned away.
    if (source->GetPABHide(&hide) == 0 && !hide.IsNull())
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    return 0;
}

QDRESULT QDNamedStyleBody::Copy(QDParagraphStyleBody* source)
{
    if (!source || source == this)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = RefuseHidden(source))
        return status;
    QDPABStyleName name;
    // A plain source has no name to give, so the target keeps its own. A named source's name is
    // copied into a local record first; if that fails, neither name nor formatting has changed.
    if (source->IsNamed()) {
        if (QDRESULT status = name.Copy(static_cast<QDNamedStyleBody*>(source)->StyleName))
            return QDReport(status);
    }
    if (QDRESULT status = QDParagraphStyleBody::Copy(source))
        return status;
    /* The name changes only once the formatting has been taken. */
    if (!name.IsNull())
        StyleName = name;
    return 0;
}

QDRESULT QDNamedStyleBody::Redefine(const QDParagraphStyle& source)
{
    QDParagraphStyleBody* from = source.GetParagraphStyleBody();
    if (!from || from == this)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = RefuseHidden(from))
        return status;
    // Unlike Copy, this takes the formatting alone, even from a named source, and StyleName stays
    // as it was.
    return QDParagraphStyleBody::Copy(from);
}

QDRESULT QDNamedStyleBody::GetHideIfFormula(QDFormula* out) const
{
    // A named style holds no hide record: the empty formula is its whole answer, not "not found".
    QDRESULT status = QDParagraphStyleBody::GetHideIfFormula(out);
    return status == QDWARN_NOT_FOUND ? 0 : status;
}

QDRESULT QDNamedStyleBody::SetHideIfFormula(const QDFormula& formula)
{
    // A null formula is allowed, as it only clears what a named style may not have anyway.
    if (!formula.IsNull())
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    return QDParagraphStyleBody::SetHideIfFormula(formula);
}

QDRESULT QDNamedStyleBody::GetPABStyleName(QDPABStyleName* out) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    *out = StyleName;
    return 0;
}

QDRESULT QDNamedStyleBody::SetPABID(WORD pabID)
{
    // The id is stored in the name record and in the definition, and both have to be set. If the
    // first fails, the definition is left as it was.
    if (QDRESULT status = StyleName.SetPABID(pabID))
        return status;
    return QDParagraphStyleBody::SetPABID(pabID);
}

QDRESULT QDNamedStyleBody::SetDefaults()
{
    if (QDRESULT status = StyleName.SetDefaults())
        return status;
    return QDParagraphStyleBody::SetDefaults();
}

int QDNamedStyleBody::IsEqual(const QDPABDefinition& definition, const QDPABStyleName& styleName) const
{
    // An empty hide-when record is passed for the other side, so a match also requires this style
    // to have none.
    if (!QDParagraphStyleBody::IsEqual(definition, QDPABHide()))
        return 0;
    if (styleName.IsNull() || StyleName.IsNull())
        return 0;
    if (StyleName.GetPABID() == styleName.GetPABID())
        return StyleName == styleName;
    // As with the definitions, differing PAB ids are evened out on a copy, so neither style is
    // changed and the comparison rests on name, flags and font.
    QDPABStyleName copy;
    QDThrowAllErrorsScope scope(0);
    if (QDRESULT status = copy.Copy(StyleName))
        QDThrow(status);
    if (QDRESULT status = copy.SetPABID(styleName.GetPABID()))
        QDThrow(status);
    return copy == styleName;
}

int QDNamedStyleBody::operator==(QDNamedStyleBody* other) const
{
    if (!other || !other->IsNamed())
        return 0;
    QDPABDefinition definition;
    if (other->GetPABDefinition(&definition) || definition.IsNull())
        return 0;
    return IsEqual(definition, other->StyleName);
}

/* ---- the named style handle ---- */

namespace {

void RequireNamedOrNull(const QDParagraphStyle& style)
{
    if (!style.IsNull() && !style.GetParagraphStyleBody()->IsNamed())
        QDThrow(QDERR_CONVERSION);
}

void RequireNameAndLibrary(const QDString& name)
{
    RequireLibrary();
    // An empty name is refused like a null one, before any body is made.
    if (name.IsNull() || name.GetBufLength() == 0)
        QDThrow(QDERR_INVALID_PARAMETER);
}

}  // namespace

QDNamedStyle::QDNamedStyle(const QDParagraphStyle& other) : QDParagraphStyle()
{
    RequireLibrary();
    // The check comes first, so a plain style throws before anything is copied. An empty one
    // passes and gives an empty named style.
    RequireNamedOrNull(other);
    QDParagraphStyle::operator=(other);
}

QDNamedStyle::QDNamedStyle(const QDString& name) : QDParagraphStyle()
{
    RequireNameAndLibrary(name);
    QDSmartPtr::operator=(new QDNamedStyleBody(name));
}

QDNamedStyle::QDNamedStyle(const QDString& name, const QDParagraphStyle& style) : QDParagraphStyle()
{
    RequireNameAndLibrary(name);
    if (style.IsNull())
        QDThrow(QDERR_INVALID_PARAMETER);
    QDSmartPtr::operator=(new QDNamedStyleBody(name, style));
}

QDNamedStyle::QDNamedStyle(const QDString& name, const QDParagraphStyle& style, const QDFontStyle& font)
    : QDParagraphStyle()
{
    RequireNameAndLibrary(name);
    if (style.IsNull() || font.IsNull())
        QDThrow(QDERR_INVALID_PARAMETER);
    // The body is in the handle before the font is set, so it already has its holder if
    // SetFontStyle fails and the constructor throws.
    QDSmartPtr::operator=(new QDNamedStyleBody(name, style));
    QDThrowAllErrorsScope scope(0);
    if (QDRESULT status = SetFontStyle(font))
        QDThrow(status);
}

QDNamedStyle& QDNamedStyle::operator=(QDNamedStyleBody* newBody)
{
    QDParagraphStyle::operator=(newBody);
    return *this;
}

QDNamedStyle& QDNamedStyle::operator=(const QDNamedStyle& other)
{
    QDParagraphStyle::operator=(other);
    return *this;
}

QDNamedStyle& QDNamedStyle::operator=(const QDParagraphStyle& other)
{
    // Checking before assigning leaves this style untouched when a plain style is refused.
    RequireNamedOrNull(other);
    QDParagraphStyle::operator=(other);
    return *this;
}

QDParagraphStyleBody* QDNamedStyle::MadeBody()
{
    /* A plain default body would break the rule that a named style holds a named body. */
    return BodyOrThrow();
}

QDRESULT QDNamedStyle::PrepareFrom(const QDParagraphStyle& source)
{
    if (source.IsNull())
        return QDReport(QDERR_NO_BODY);
    // A style that has a body can take formatting from either kind of source, since it brings its
    // own name. An empty one needs a named source and reports QDERR_NO_BODY for a plain one.
    if (body())
        return 0;
    if (!source.GetParagraphStyleBody()->IsNamed())
        return QDReport(QDERR_NO_BODY);
    QDSmartPtr::operator=(new QDNamedStyleBody(QDString("a")));
    return 0;
}

QDRESULT QDNamedStyle::Copy(const QDParagraphStyle& other)
{
    if (QDRESULT status = PrepareFrom(other))
        return status;
    // PrepareFrom has made sure of a body on both sides, so neither pointer is null here.
    return body()->Copy(other.GetParagraphStyleBody());
}

QDRESULT QDNamedStyle::Redefine(const QDParagraphStyle& source)
{
    if (QDRESULT status = PrepareFrom(source))
        return status;
    return GetNamedStyleBody()->Redefine(source);
}

QDRESULT QDNamedStyle::SetDefaults()
{
    return body() ? body()->SetDefaults() : QDReport(QDERR_NO_BODY);
}

QDRESULT QDNamedStyle::SetName(const QDString& name)
{
    // An empty handle becomes a new named style with default formatting. A null or empty name is
    // thrown on this path, while the other path hands back the status of the body's SetName.
    if (!body()) {
        RequireNameAndLibrary(name);
        QDSmartPtr::operator=(new QDNamedStyleBody(name));
        return 0;
    }
    return GetNamedStyleBody()->SetName(name);
}
