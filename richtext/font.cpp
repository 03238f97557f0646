/*
 * font.cpp: font tables and font styles. A note's "$Fonts" item holds one record: a header and up
 * to 255 faces (ids 5 to 255); a font style holds a font id whose low byte names a built-in face
 * or a face of the table. It changes no text run's font; its rule: a style keeps a copy of its
 * face, so that it survives a move to another note whose table must then take the face in.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "qdnote.h"
#include "qdrtext.h"
#include "qdrtobj.h"

#include "pcmem.h"
#include "../core/scoped.h"
#include "pcnote.h"

namespace {

// Keeps a note's font table and the font styles that refer to it. A table body parses its stored
// value on first use, edits the faces in memory and writes them back only in Update; HighestFace
// being 0 means the value has not been parsed. A style body packs face, attributes, colour and
// point size into one 32-bit font id and keeps a copy of its table face beside it. The handle
// classes forward to these bodies; methods that add a face or set a style value make a body when
// the handle has none. Changes to a style are reported to the rich-text record that carries it, if
// there is one.
constexpr char kFonts[] = "$Fonts";
// Placeholder name that the lookups put into the caller's entry when no face matches, so a miss
// still yields a filled entry next to QDWARN_NOT_FOUND.
constexpr char kUnknownFace[] = "MS_SERIF";

struct BuiltInFace {
    BYTE id;
    BYTE family;
    const char* name;
};

/* The named built-in faces: id, family byte (family | pitch) and name. */
constexpr BuiltInFace kBuiltIn[] = {{0, 0x12, "Tms Rmn"}, {1, 0x22, "Helv"}, {4, 0x31, "Courier"}};

// Ids 2 and 3 lie below the table range but have no entry here, so a null result is possible for
// them and callers have to test for it.
const BuiltInFace* FindBuiltIn(BYTE id)
{
    for (const auto& face : kBuiltIn)
        if (face.id == id)
            return &face;
    return nullptr;
}

// The entry is cleared first and at most MAXFACESIZE - 1 bytes are copied, so the last byte stays
// 0 and the name is terminated even when it was cut. Since the clearing comes first, the name must
// not point into the entry being filled.
void SetFace(CDFACE* face, BYTE id, BYTE family, const char* name)
{
    std::memset(face, 0, sizeof *face);
    face->Face = id;
    face->Family = family;
    std::strncpy(face->Name, name, MAXFACESIZE - 1);
}

/* The name bytes of a face, which a stored table may leave without a NUL. */
size_t FaceNameLength(const CDFACE& face)
{
    const void* nul = std::memchr(face.Name, 0, MAXFACESIZE);
    return nul ? (size_t)(static_cast<const char*>(nul) - face.Name) : MAXFACESIZE;
}

// The match is byte for byte and so case-sensitive. Comparing the lengths first keeps a shorter
// name from matching the start of a longer one.
bool SameName(const CDFACE& face, const char* name)
{
    size_t length = std::strlen(name);
    return FaceNameLength(face) == length && std::memcmp(face.Name, name, length) == 0;
}

}  // namespace

/* ---- The font-table body ---- */

QDFontTableBody::QDFontTableBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value,
                                 DWORD length)
    : QDCompositeItemBody(note, item, datatype, itemflags, value, length), FontTable{}, Faces{}, HighestFace(0)
{
}

// HighestFace stays 0, so the first use runs Initialize, which finds no value and sets up an empty
// table whose first new face gets id 5.
QDFontTableBody::QDFontTableBody() : FontTable{}, Faces{}, HighestFace(0) {}

QDFontTableBody::QDFontTableBody(const CDFACE& face) : FontTable{}, Faces{}, HighestFace(0)
{
    // A table made from one face needs a real table id; 0 is not taken here as a request to choose
    // one, as it is in InsertFace.
    if (face.Face < QDFONT_FIRST_TABLE_FACE)
        QDThrow(QDERR_INVALID_PARAMETER);
    // Setting this to 4 marks the table as parsed before Append runs. Otherwise GetCount would
    // call Initialize on a body that has no value yet.
    HighestFace = QDFONT_FIRST_TABLE_FACE - 1;
    FontTable = CDFONTTABLE{SIG_CDFONTTABLE, ODSLength(ODS_CDFONTTABLE), 0};
    QDThrowIfError(Append(face));
}

QDFontTableBody::~QDFontTableBody()
{
    Close();
    HighestFace = 0;
    FontTable.Fonts = 0;
}

// Parses the stored value into FontTable and Faces. It is const because the reading methods
// trigger it on first use. HighestFace is set only on success, so after a failure the table still
// counts as unparsed and the next access tries again and reports the error again.
QDRESULT QDFontTableBody::Initialize() const
{
    if (Closed)
        return QDERR_ALREADY_CLOSED;
    QDASSERT(HighestFace == 0);
    FontTable = CDFONTTABLE{SIG_CDFONTTABLE, ODSLength(ODS_CDFONTTABLE), 0};
    std::memset(Faces, 0, sizeof Faces);
    const DWORD header = ODSLength(ODS_CDFONTTABLE);
    const DWORD entry = ODSLength(ODS_CDFACE);
    // A value of two bytes or fewer holds at most the leading type word, so it counts as an empty
    // table and not as a damaged one.
    if (!HasValue() || ValueSize <= 2) {
        HighestFace = QDFONT_FIRST_TABLE_FACE - 1;
        return 0;
    }
    DWORD size = 0;
    QDLockedBlock locked(Value.pool, &size);
    const BYTE* base = locked.As<const BYTE>();
    if (!base)
        return QDERR_CORRUPT;
    QDRESULT status = 0;
    CDFONTTABLE read{};
    // Starting one below the first table id means that a table without faces ends at 4, not at 0,
    // which would read as unparsed.
    BYTE highest = QDFONT_FIRST_TABLE_FACE - 1;
    // Every count and length read from the value is checked against the value before it is used.
    if ((DWORD)Value.offset > size || ValueSize > size - Value.offset || ValueSize - 2 < header) {
        // The three tests run in an order that keeps the unsigned subtractions from wrapping: the
        // offset is known to be within the block before it is taken from the size, and ValueSize
        // is known to exceed 2 from the early return above.
        status = QDERR_CORRUPT;
    } else {
        // The value begins with the two-byte type word that Update writes; the header and then the
        // entries follow it.
        const BYTE* value = base + Value.offset;
        const void* p = value + 2;
        PcOdsRead(&p, ODS_CDFONTTABLE, &read, 1);
        // The count is limited before the loop because it decides how many elements of the Faces
        // array are written, and then it is checked against the bytes left after the type word and
        // the header.
        if (read.Fonts > CDFONTTABLE_MAX_FACES)
            status = QDERR_TOO_MANY_FONTS_FONT;
        else if ((DWORD)read.Fonts * entry > ValueSize - 2 - header)
            status = QDERR_CORRUPT;
        for (WORD i = 0; status == 0 && i < read.Fonts; ++i) {
            PcOdsRead(&p, ODS_CDFACE, &Faces[i], 1);
            if (Faces[i].Face > highest)
                highest = Faces[i].Face;
        }
    }
    locked.Unlock();
    if (status != 0) {
        // Entries may already have been read when an error is found; clearing them leaves an empty
        // table instead of a half-filled one.
        std::memset(Faces, 0, sizeof Faces);
        return status;
    }
    FontTable = read;
    HighestFace = highest;
    return 0;
}

// The count has no room for a status, so a value that cannot be parsed, or a closed body that was
// never parsed, makes this throw. Methods that call it can therefore throw as well as return
// errors.
DWORD QDFontTableBody::GetCount() const
{
    if (HighestFace == 0)
        QDThrowIfError(Initialize());
    return FontTable.Fonts;
}

// All ways of adding a face end here. Every check comes before the first change, so a refused face
// leaves the entries, the count and HighestFace as they were. A faceID of 0 asks for a new id, and
// a position equal to the count appends.
QDRESULT QDFontTableBody::InsertFace(DWORD position, BYTE faceID, BYTE family, const char* name, BYTE* newFaceID)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!name)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (HighestFace == 0)
        if (QDRESULT status = Initialize())
            return QDReport(status);
    if (position > FontTable.Fonts)
        return QDReport(QDERR_OUT_OF_RANGE);
    // 0 passes as the request for a new id; 1 to 4 are below the table range and can never name a
    // table entry.
    if (faceID >= 1 && faceID < QDFONT_FIRST_TABLE_FACE)
        return QDReport(QDERR_INVALID_PARAMETER);
    // The name field keeps its NUL: a longer name does not fit.
    if (std::strlen(name) >= MAXFACESIZE)
        return QDReport(QDERR_STRING_TOO_LONG);
    CDFACE existing{};
    // An id given by the caller must be free, since text refers to faces by id. Only the not-found
    // warning lets the insertion go on; any other status is passed back.
    if (faceID >= QDFONT_FIRST_TABLE_FACE) {
        QDRESULT found = GetCDFaceByFaceID(faceID, &existing);
        if (found == 0)
            return QDReport(QDERR_SPECIFIED_FACE_ALREADY_EXISTS);
        if (found != QDWARN_NOT_FOUND)
            return QDReport(found);
    }
    // Names are unique in a table too. AddFace and Merge depend on this when they use a name to
    // find the id of a face.
    QDRESULT found = GetCDFaceByName(name, &existing);
    if (found == 0)
        return QDReport(QDERR_SPECIFIED_FACE_ALREADY_EXISTS);
    if (found != QDWARN_NOT_FOUND)
        return QDReport(found);
    // Ids are one byte, so after 255 there is no next one. The test on the count also guarantees a
    // free element at the end of Faces for the shift below.
    if (FontTable.Fonts >= CDFONTTABLE_MAX_FACES || HighestFace == 255)
        return QDReport(QDERR_TOO_MANY_FONTS_FONT);
    // A new id is one above the highest in use, and gaps are not filled: with ids 5 and 9 in the
    // table the next face gets 10, not 6.
    BYTE id = faceID ? faceID : (BYTE)(HighestFace + 1);
    if (id > HighestFace)
        HighestFace = id;
    // Opens a gap at the position by moving the later entries up one. When appending, the length
    // is 0 and nothing moves. The regions overlap, which is why this is memmove.
    std::memmove(&Faces[position + 1], &Faces[position], (FontTable.Fonts - position) * sizeof(CDFACE));
    SetFace(&Faces[position], id, family, name);
    if (newFaceID)
        *newFaceID = id;
    ++FontTable.Fonts;
    SetDirty(1);
    return 0;
}

QDRESULT QDFontTableBody::Append(const CDFACE& face)
{
    // The buffer is one byte longer than the name field, so a stored name without a NUL is still
    // terminated here. Such a full-length name then fails InsertFace's length check instead of
    // being cut silently.
    char name[MAXFACESIZE + 1] = {0};
    std::memcpy(name, face.Name, FaceNameLength(face));
    return InsertFace(GetCount(), face.Face, face.Family, name, nullptr);
}

// Returns the id of the face with this name and inserts the face only when the name is missing.
// For a name already present the given family is ignored and the stored entry stays unchanged. Ids
// above 127 may look negative in a char, so callers should convert through BYTE before comparing.
QDRESULT QDFontTableBody::AddFace(char family, const char* name, char* faceID)
{
    if (!faceID || !name)
        return QDReport(QDERR_INVALID_PARAMETER);
    CDFACE face{};
    QDRESULT status = GetCDFaceByName(name, &face);
    *faceID = (char)face.Face;
    if (status == 0)
        return 0;
    if (status != QDWARN_NOT_FOUND)
        return QDReport(status);
    BYTE id = 0;
    status = InsertFace(GetCount(), 0, (BYTE)family, name, &id);
    *faceID = (char)id;
    return status;
}

QDRESULT QDFontTableBody::GetCDFaceByPosition(DWORD position, CDFACE* face) const
{
    if (!face || position >= GetCount())
        return QDReport(QDERR_INVALID_PARAMETER);
    *face = Faces[position];
    return 0;
}

// On a miss the caller's entry is overwritten with id 0 and the placeholder name, and the warning
// is returned without QDReport, because a missing name is an ordinary outcome for InsertFace and
// AddFace.
QDRESULT QDFontTableBody::GetCDFaceByName(const char* name, CDFACE* face) const
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!face || !name)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (HighestFace == 0)
        if (QDRESULT status = Initialize())
            return QDReport(status);
    for (WORD i = 0; i < FontTable.Fonts; ++i)
        if (SameName(Faces[i], name)) {
            *face = Faces[i];
            // A stored name may fill the whole field. The copy handed out is cut by one byte so
            // that it can be used as a C string; the entry in the table keeps all its bytes.
            face->Name[MAXFACESIZE - 1] = 0;
            return 0;
        }
    SetFace(face, 0, 0, kUnknownFace);
    return QDWARN_NOT_FOUND;
}

QDRESULT QDFontTableBody::GetCDFaceByFaceID(BYTE faceID, CDFACE* face) const
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!face)
        return QDReport(QDERR_INVALID_PARAMETER);
    // Built-in faces are answered from the constant table, so they need no parsed value. An id in
    // this range without an entry, 2 or 3, throws instead of returning a status.
    if (faceID < QDFONT_FIRST_TABLE_FACE) {
        const BuiltInFace* builtin = FindBuiltIn(faceID);
        if (!builtin)
            QDThrow(QDERR_INVALID_PARAMETER);
        SetFace(face, builtin->id, builtin->family, builtin->name);
        return 0;
    }
    if (HighestFace == 0)
        if (QDRESULT status = Initialize())
            return QDReport(status);
    for (WORD i = 0; i < FontTable.Fonts; ++i)
        if (Faces[i].Face == faceID) {
            *face = Faces[i];
            face->Name[MAXFACESIZE - 1] = 0;
            return 0;
        }
    // Unlike the lookup by name, the placeholder keeps the requested id. A style that fills its
    // face copy through this call therefore still has matching ids when the table lacks the face.
    SetFace(face, faceID, 0, kUnknownFace);
    return QDWARN_NOT_FOUND;
}

QDRESULT QDFontTableBody::DeleteByPosition(DWORD position, DWORD count)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    DWORD n = GetCount();
    // Written as a subtraction so that a huge count cannot wrap: with 3 faces, position 2 and
    // count 0xFFFFFFFF, the sum would wrap to 1 and pass, while 3 - 2 = 1 refuses it.
    if (position >= n || count > n - position)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (count == 0)
        return 0;
    // HighestFace must be worked out again only if the entry holding it goes, and this has to be
    // found out before the entries are overwritten.
    bool highest = false;
    for (DWORD i = position; i < position + count; ++i)
        highest = highest || Faces[i].Face == HighestFace;
    std::memmove(&Faces[position], &Faces[position + count], (n - position - count) * sizeof(CDFACE));
    // After the move the last entries are leftovers of the shift; they are cleared so that nothing
    // stale remains past the new count.
    for (DWORD i = n - count; i < n; ++i)
        std::memset(&Faces[i], 0, sizeof(CDFACE));
    FontTable.Fonts = (WORD)(n - count);
    SetDirty(1);
    if (highest) {
        // With ids 5, 6 and 9, deleting 9 brings HighestFace back to 6, so the next new face gets
        // 7. Deleting the last face leaves 4, which still counts as parsed.
        HighestFace = QDFONT_FIRST_TABLE_FACE - 1;
        for (WORD i = 0; i < FontTable.Fonts; ++i)
            if (Faces[i].Face > HighestFace)
                HighestFace = Faces[i].Face;
    }
    return 0;
}

QDRESULT QDFontTableBody::Insert(DWORD position, char family, const QDString& name, char* newFaceID)
{
    return InsertFace(position, 0, (BYTE)family, name.GetBuf(), reinterpret_cast<BYTE*>(newFaceID));
}

QDRESULT QDFontTableBody::Insert(DWORD position, const CDFACE& face)
{
    char name[MAXFACESIZE + 1] = {0};
    std::memcpy(name, face.Name, FaceNameLength(face));
    return InsertFace(position, face.Face, face.Family, name, nullptr);
}

QDRESULT QDFontTableBody::Insert(DWORD position, char pitch, char family, const QDString& name, int trueType,
                                 int monospaced, char* newFaceID)
{
    CDFACE face{};
    // The temporary style serves to check the name and to build the family byte from the separate
    // parts. Its constructor reports errors by throwing, so they are turned back into a returned
    // status here. The id the style gives its face is dropped; InsertFace chooses the real one.
    try {
        QDFontStyle style(pitch, family, name, trueType, monospaced);
        if (QDRESULT status = style.GetCDFace(&face))
            return status;
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    return InsertFace(position, 0, face.Family, name.GetBuf(), reinterpret_cast<BYTE*>(newFaceID));
}

QDRESULT QDFontTableBody::Append(char family, const QDString& name, char* newFaceID)
{
    return Insert(GetCount(), family, name, newFaceID);
}

QDRESULT QDFontTableBody::Append(char pitch, char family, const QDString& name, int trueType, int monospaced,
                                 char* newFaceID)
{
    return Insert(GetCount(), pitch, family, name, trueType, monospaced, newFaceID);
}

/* The parts of a face entry into every result that is given. */
static void FaceParts(const CDFACE& face, char* faceID, char* pitch, char* family, QDString* name, int* trueType,
                      int* monospaced)
{
    // Each result pointer may be null, which lets the three lookups share this function and leave
    // out the part the caller already knows.
    if (faceID)
        *faceID = (char)face.Face;
    // The family byte packs four values: bits 0 and 1 are the pitch, 0x04 is TrueType, 0x08 is
    // monospaced and the high half is the family. A byte of 0x26 gives pitch 2, family 0x20,
    // TrueType set and monospaced clear.
    if (pitch)
        *pitch = (char)(face.Family & 0x03);
    if (family)
        *family = (char)(face.Family & 0xF0);
    if (name)
        *name = QDString(face.Name, (DWORD)FaceNameLength(face));
    if (trueType)
        *trueType = (face.Family & 0x04) ? TRUE : FALSE;
    if (monospaced)
        *monospaced = (face.Family & 0x08) ? TRUE : FALSE;
}

QDRESULT QDFontTableBody::GetFaceByPosition(DWORD position, char* faceID, char* pitch, char* family, QDString* name,
                                            int* trueType, int* monospaced) const
{
    CDFACE face{};
    if (QDRESULT status = GetCDFaceByPosition(position, &face))
        return status;
    FaceParts(face, faceID, pitch, family, name, trueType, monospaced);
    return 0;
}

QDRESULT QDFontTableBody::GetFaceByName(const QDString& name, char* faceID, char* pitch, char* family,
                                        int* trueType, int* monospaced) const
{
    CDFACE face{};
    // The not-found warning leaves here as well, so on a miss the caller's variables are not
    // written and the placeholder entry stays internal.
    if (QDRESULT status = GetCDFaceByName(name.GetBuf(), &face))
        return status;
    FaceParts(face, faceID, pitch, family, nullptr, trueType, monospaced);
    return 0;
}

QDRESULT QDFontTableBody::GetFaceByFaceID(char faceID, char* pitch, char* family, QDString* name, int* trueType,
                                          int* monospaced) const
{
    CDFACE face{};
    if (QDRESULT status = GetCDFaceByFaceID((BYTE)faceID, &face))
        return status;
    FaceParts(face, nullptr, pitch, family, name, trueType, monospaced);
    return 0;
}

QDRESULT QDFontTableBody::DeleteByName(const QDString& name)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (HighestFace == 0)
        if (QDRESULT status = Initialize())
            return QDReport(status);
    // At most one entry is removed, which is enough because InsertFace keeps names unique. The
    // entry behind it moves up one position, so positions a caller noted earlier may no longer
    // fit.
    for (WORD i = 0; i < FontTable.Fonts; ++i)
        if (SameName(Faces[i], name.GetBuf()))
            return DeleteByPosition(i, 1);
    return QDWARN_NOT_FOUND;
}

QDRESULT QDFontTableBody::DeleteByFaceID(char faceID)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (HighestFace == 0)
        if (QDRESULT status = Initialize())
            return QDReport(status);
    for (WORD i = 0; i < FontTable.Fonts; ++i)
        if (Faces[i].Face == (BYTE)faceID)
            return DeleteByPosition(i, 1);
    return QDWARN_NOT_FOUND;
}

// Takes in the faces of the other table whose names are missing here. A face may get a different
// id than it had there, so a font id from the other table cannot be reused by its number alone. If
// a face fails, those added before it stay.
QDRESULT QDFontTableBody::Merge(const QDFontTableBody& other)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (other.HighestFace == 0)
        if (QDRESULT status = other.Initialize())
            return QDReport(status);
    /* A table merged into itself has every name already. */
    const WORD count = other.FontTable.Fonts;
    for (WORD i = 0; i < count; ++i) {
        char name[MAXFACESIZE + 1] = {0};
        std::memcpy(name, other.Faces[i].Name, FaceNameLength(other.Faces[i]));
        char id = 0;
        if (QDRESULT status = AddFace((char)other.Faces[i].Family, name, &id))
            return status;
    }
    return 0;
}

// Builds a complete new value from the faces in memory and then swaps it in, so an allocation that
// fails leaves the old value in place. A table without changes returns at once, even when closed.
QDRESULT QDFontTableBody::Update()
{
    if (!IsDirty())
        return 0;
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    // An empty table is refused instead of being written. The call also parses the value if that
    // has not happened yet, so the fields used below are filled.
    if (GetCount() == 0)
        return QDReport(QDERR_YOU_HAVE_AT_LEAST);
    QDASSERT(HighestFace != 0);
    const DWORD header = ODSLength(ODS_CDFONTTABLE);
    const DWORD entry = ODSLength(ODS_CDFACE);
    FontTable.Signature = SIG_CDFONTTABLE;
    FontTable.Length = (WORD)(header + FontTable.Fonts * entry);
    // The record length covers the header and the entries; the two extra bytes are for the type
    // word, which stands in front of the record and is not counted in it.
    DWORD size = 2 + FontTable.Length;
    QDOwnedBlock handle;
    STATUS status = handle.Alloc(0, size);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    {
        // The inner scope ends the lock before the block is released to SwapValue below. The local
        // owner frees the block on the error return.
        QDLockedBlock locked(handle.Get());
        void* p = locked.Get();
        if (!p)
            return QDReport(QDERR_NO_MEMORY);
        WORD type = TYPE_COMPOSITE;
        PcOdsWrite(&p, ODS_WORD, &type, 1);
        PcOdsWrite(&p, ODS_CDFONTTABLE, &FontTable, 1);
        PcOdsWrite(&p, ODS_CDFACE, Faces, FontTable.Fonts);
    }
    SwapValue(handle.Release(), size);
    return 0;
}

QDRESULT QDFontTableBody::Refresh()
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    // Without an open note there is no stored item to read from, so the table keeps what it has
    // and the call succeeds.
    if (!Note || !Note->IsOpen())
        return 0;
    NOTEHANDLE note = Note->GetNoteHandle();
    BLOCKID item{}, value{};
    WORD datatype = 0, itemflags = 0;
    DWORD length = 0;
    STATUS status = PcItemInfo(note, kFonts, sizeof kFonts - 1, &item, nullptr, nullptr, nullptr);
    if (status == NOERROR)
        status = PcItemQuery(note, item, nullptr, 0, nullptr, &itemflags, &datatype, &value, &length);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    // Reading the item again is not an edit, so the dirty state is saved before the value is
    // replaced and put back afterwards.
    BOOL dirty = IsDirty();
    QDItemBody::UpdateItemBody(item, datatype, ItemFlags, value, length);
    ResetHighestFace();
    SetDirty(dirty);
    return 0;
}

void QDFontTableBody::UpdateItemBody(BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length)
{
    QDItemBody::UpdateItemBody(item, datatype, itemflags, value, length);
    // The faces in memory were parsed from the previous value, so the highest id is reset whenever
    // the item gets another one.
    ResetHighestFace();
}

/* ---- The font-table handle ---- */

QDFontTable::QDFontTable(QDFontTableBody* body) : QDItem(body) {}

QDFontTable& QDFontTable::operator=(const QDFontTable& other)
{
    QDItem::operator=(other);
    return *this;
}

/* Only a font-table body (or none) may stand behind a font-table handle. */
static const QDItem& FontTableItem(const QDItem& item)
{
    const QDItemBody* body = item.GetItemBody();
    if (body && body->GetClassID() != QDCLASSID_QDFONTTABLEBODY)
        QDThrow(QDERR_CONVERSION);
    return item;
}

// The class of the body is checked before the base handle is bound, so an item of another kind
// throws and never ends up behind this handle.
QDFontTable::QDFontTable(const QDItem& item) : QDItem(FontTableItem(item)) {}

QDFontTable& QDFontTable::operator=(const QDItem& item)
{
    QDItem::operator=(FontTableItem(item));
    return *this;
}

QDFontTable& QDFontTable::operator=(QDFontTableBody* table)
{
    Assign(table ? table->GetNote() : nullptr, table);
    return *this;
}

CDFACE QDFontTable::operator[](DWORD position) const
{
    return ForwardValueAs<QDFontTableBody>([&](QDFontTableBody* table) {
        CDFACE face{};
        QDRESULT status = table->GetCDFaceByPosition(position, &face);
        if (status != 0 && status != QDWARN_NOT_FOUND)
            QDThrow(status);
        return face;
    });
}

QDFontTable& QDFontTable::operator<<(const CDFACE& face)
{
    if (QDRESULT status = Append(face))
        QDThrow(status);
    return *this;
}

QDRESULT QDFontTable::Insert(DWORD position, char family, const QDString& name, char* newFaceID)
{
    if (!GetFontTableBody()) {
        // A handle without a body can make an empty table, and the only valid position in that is
        // 0. The new body belongs to no note, and it stays bound even if the insertion then fails.
        if (position != 0)
            return NoBody();
        Assign(nullptr, new QDFontTableBody());
    }
    return GetFontTableBody()->Insert(position, family, name, newFaceID);
}

QDRESULT QDFontTable::Insert(DWORD position, const CDFACE& face)
{
    if (!GetFontTableBody()) {
        if (position != 0)
            return NoBody();
        Assign(nullptr, new QDFontTableBody());
    }
    return GetFontTableBody()->Insert(position, face);
}

QDRESULT QDFontTable::Insert(DWORD position, char pitch, char family, const QDString& name, int trueType,
                             int monospaced, char* newFaceID)
{
    if (!GetFontTableBody()) {
        if (position != 0)
            return NoBody();
        Assign(nullptr, new QDFontTableBody());
    }
    return GetFontTableBody()->Insert(position, pitch, family, name, trueType, monospaced, newFaceID);
}

QDRESULT QDFontTable::Append(char family, const QDString& name, char* newFaceID)
{
    if (!GetFontTableBody())
        Assign(nullptr, new QDFontTableBody());
    return GetFontTableBody()->Append(family, name, newFaceID);
}

QDRESULT QDFontTable::Append(char pitch, char family, const QDString& name, int trueType, int monospaced,
                             char* newFaceID)
{
    if (!GetFontTableBody())
        Assign(nullptr, new QDFontTableBody());
    return GetFontTableBody()->Append(pitch, family, name, trueType, monospaced, newFaceID);
}

QDRESULT QDFontTable::GetFaceByPosition(DWORD position, char* faceID, char* pitch, char* family, QDString* name,
                                        int* trueType, int* monospaced) const
{
    return ForwardResultAs<QDFontTableBody>([&](QDFontTableBody* table) {
        return table->GetFaceByPosition(position, faceID, pitch, family, name, trueType, monospaced);
    });
}

QDRESULT QDFontTable::GetFaceByName(const QDString& name, char* faceID, char* pitch, char* family, int* trueType,
                                    int* monospaced) const
{
    return ForwardResultAs<QDFontTableBody>([&](QDFontTableBody* table) {
        return table->GetFaceByName(name, faceID, pitch, family, trueType, monospaced);
    });
}

QDRESULT QDFontTable::GetFaceByFaceID(char faceID, char* pitch, char* family, QDString* name, int* trueType,
                                      int* monospaced) const
{
    return ForwardResultAs<QDFontTableBody>([&](QDFontTableBody* table) {
        return table->GetFaceByFaceID(faceID, pitch, family, name, trueType, monospaced);
    });
}

QDRESULT QDFontTable::DeleteByPosition(DWORD position, DWORD count)
{
    return ForwardResultAs<QDFontTableBody>(
        [&](QDFontTableBody* table) { return table->DeleteByPosition(position, count); });
}

QDRESULT QDFontTable::DeleteByName(const QDString& name)
{
    return ForwardResultAs<QDFontTableBody>([&](QDFontTableBody* table) { return table->DeleteByName(name); });
}

QDRESULT QDFontTable::DeleteByFaceID(char faceID)
{
    return ForwardResultAs<QDFontTableBody>([&](QDFontTableBody* table) { return table->DeleteByFaceID(faceID); });
}

QDRESULT QDFontTable::Merge(const QDFontTable& other)
{
    QDFontTableBody* from = other.GetFontTableBody();
    // A source without a body has no faces to give, so this counts as success and the target is
    // not even looked at.
    if (!from)
        return 0;
    return ForwardResultAs<QDFontTableBody>([&](QDFontTableBody* table) { return table->Merge(*from); });
}

QDFontTable::~QDFontTable() = default;

DWORD QDFontTable::GetCount() const
{
    QDFontTableBody* table = GetFontTableBody();
    // An empty handle counts as a table without faces; it does not throw for the missing body.
    return table ? table->GetCount() : 0;
}

QDRESULT QDFontTable::AddFace(char family, const char* name, char* faceID)
{
    if (!GetFontTableBody())
        Assign(nullptr, new QDFontTableBody());
    return GetFontTableBody()->AddFace(family, name, faceID);
}

QDRESULT QDFontTable::Append(const CDFACE& face)
{
    if (!GetFontTableBody()) {
        // Here a bad face is reported by an exception from the constructor, not by a returned
        // status, and the handle stays empty because the throw comes before Assign.
        Assign(nullptr, new QDFontTableBody(face));
        return 0;
    }
    return GetFontTableBody()->Append(face);
}

QDRESULT QDFontTable::GetCDFaceByPosition(DWORD position, CDFACE* face) const
{
    return ForwardResultAs<QDFontTableBody>(
        [&](QDFontTableBody* table) { return table->GetCDFaceByPosition(position, face); });
}

QDRESULT QDFontTable::GetCDFaceByName(const QDString& name, CDFACE* face) const
{
    return ForwardResultAs<QDFontTableBody>(
        [&](QDFontTableBody* table) { return table->GetCDFaceByName(name.GetBuf(), face); });
}

QDRESULT QDFontTable::GetCDFaceByFaceID(char faceID, CDFACE* face) const
{
    return ForwardResultAs<QDFontTableBody>(
        [&](QDFontTableBody* table) { return table->GetCDFaceByFaceID((BYTE)faceID, face); });
}

QDRESULT QDFontTable::Update()
{
    return ForwardResultAs<QDFontTableBody>([](QDFontTableBody* table) { return table->Update(); });
}

/* ---- Font styles ---- */

namespace {

/* The attribute word's bits that exclude each other, with the attribute byte codes that carry
 * them, in the order in which a conversion looks for them. */
struct Effect {
    WORD word;
    BYTE byte;
};
// The byte has no free bit for every effect, so two of the codes combine bits: 0x0100 is stored as
// 0x90 and 0x0200 as 0xA0, and both contain 0x80. Decoding must therefore test the combined codes
// before the single bit.
constexpr Effect kEffects[] = {{0x0020, 0x20}, {0x0010, 0x10}, {0x0080, 0x80}, {0x0100, 0x90}, {0x0200, 0xA0}};
constexpr WORD kExclusive = 0x0010 | 0x0020 | 0x0080 | 0x0100 | 0x0200;

/* The style's font id without the byte `shift` names, with `value` there. */
DWORD WithByte(DWORD fontID, unsigned shift, BYTE value)
{
    // For example, putting 2 at shift 16 into 0x0A000001 gives 0x0A020001. Shift 0 is the face, 8
    // the attributes, 16 the colour and 24 the point size.
    return (fontID & ~(0xFFu << shift)) | ((DWORD)value << shift);
}

}  // namespace

QDFontStyleBody::QDFontStyleBody() : FontID(0), CDFace{}, RTObject(nullptr)
{
    // A style body cannot be made without a font id or a face; this constructor always throws.
    QDThrow(QDERR_INAPPROPRIATE_FUNCTION);
}

QDFontStyleBody::QDFontStyleBody(DWORD fontID, const QDFontTable* table) : FontID(0), CDFace{}, RTObject(nullptr)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    QDThrowIfError(Assign(fontID, table, nullptr));
}

QDFontStyleBody::QDFontStyleBody(DWORD fontID, const QDFontTable* table, QDRTObjectBody* object,
                                 QDRTObjectBody* colorRecord)
    : FontID(0), CDFace{}, RTObject(nullptr)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    QDThrowIfError(Assign(fontID, table, object, colorRecord));
}

QDFontStyleBody::QDFontStyleBody(DWORD fontID, QDNoteBody* note) : FontID(0), CDFace{}, RTObject(nullptr)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    QDThrowIfError(Assign(fontID, note));
}

QDFontStyleBody::QDFontStyleBody(char pitch, char family, const QDString& faceName, int trueType, int monospaced)
    : FontID(QDFONTID_DEFAULT), CDFace{}, RTObject(nullptr)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (faceName.GetBufLength() >= MAXFACESIZE)
        QDThrow(QDERR_STRING_TOO_LONG);
    for (const auto& builtin : kBuiltIn) {
        if (QDStringCompare(faceName, QDString(builtin.name), 0) != 0)
            continue;
        // A built-in name is accepted only with its own pitch and family: "Helv" needs pitch 2
        // with family 0x20, which gives 0x22. Any other combination is refused, since a built-in
        // face cannot carry different values.
        if ((BYTE)(pitch | family) != builtin.family)
            QDThrow(QDERR_CANNOT_SET_FONT_STYLE);
        FontID = WithByte(FontID, 0, builtin.id);
        return;
    }
    // No table is at hand, so the face gets the first table id provisionally. The copy in CDFace
    // has the same id, which keeps the style consistent until a table assigns another.
    FontID = WithByte(FontID, 0, QDFONT_FIRST_TABLE_FACE);
    BYTE familyByte = (BYTE)((pitch & 0x03) | (family & 0xF0) | (trueType ? 0x04 : 0) | (monospaced ? 0x08 : 0));
    SetFace(&CDFace, QDFONT_FIRST_TABLE_FACE, familyByte, faceName.GetBuf());
}

QDFontStyleBody::QDFontStyleBody(const QDFontStyleBody& other)
    : QDBody(), FontID(other.FontID), CDFace{}, RTObject(nullptr)
{
    // The copy takes over the values but not the carrier, so changing it does not touch the record
    // of the original. The face entry matters only for table ids; for a built-in face it stays
    // zero.
    if ((FontID & 0xFF) >= QDFONT_FIRST_TABLE_FACE)
        CDFace = other.CDFace;
}

QDFontStyleBody::~QDFontStyleBody()
{
    Close();
}

QDRESULT QDFontStyleBody::Close()
{
    FontID = 0;
    std::memset(&CDFace, 0, sizeof CDFace);
    TakeCarrier(nullptr);
    return 0;
}

void QDFontStyleBody::TakeCarrier(QDRTObjectBody* object)
{
    if (object == RTObject)
        return;
    // The new carrier is referenced before the old one is released, and RTObject already points to
    // the new one by then, so whatever the release sets off does not meet a pointer to the old
    // object here.
    if (object)
        object->AddReference();
    QDRTObjectBody* previous = RTObject;
    RTObject = object;
    if (previous)
        QDBody::ReleaseReference(previous);
}

QDRESULT QDFontStyleBody::MarkCarrier() const
{
    return RTObject ? QDReport(RTObject->SetDirty(1)) : 0;
}

BYTE QDFontStyleBody::GetFaceID() const
{
    BYTE face = (BYTE)(FontID & 0xFF);
    // The kept face must have the id that the font id names. An entry with an id below 5 means no
    // copy is held, which is why the setters of built-in faces put 0 there.
    if (CDFace.Face >= QDFONT_FIRST_TABLE_FACE && CDFace.Face != face)
        QDThrow(QDERR_CORRUPT);
    return face;
}

DWORD QDFontStyleBody::GetShadowOffset() const
{
    // Integer arithmetic: a shadowed style of 10 points gives 0 + 1 = 1, one of 28 points gives 2
    // + 1 = 3. Without the 0x0080 attribute the offset is 0.
    return (GetAttributes() & 0x0080) ? GetPointSize() / 14 + 1 : 0;
}

/* The family byte of the face: the table's entry, or the built-in face's. */
BYTE QDFontStyleBody::FamilyByte() const
{
    BYTE face = GetFaceID();
    if (face >= QDFONT_FIRST_TABLE_FACE)
        return CDFace.Family;
    const BuiltInFace* builtin = FindBuiltIn(face);
    if (!builtin)
        QDThrow(QDERR_INVALID_PARAMETER);
    return builtin->family;
}

char QDFontStyleBody::GetPitch() const { return (char)(FamilyByte() & 0x03); }

char QDFontStyleBody::GetFamily() const { return (char)(FamilyByte() & 0xF0); }

QDString QDFontStyleBody::GetFaceName() const
{
    BYTE face = GetFaceID();
    if (face >= QDFONT_FIRST_TABLE_FACE)
        return QDString(CDFace.Name, (DWORD)FaceNameLength(CDFace));
    const BuiltInFace* builtin = FindBuiltIn(face);
    if (!builtin)
        QDThrow(QDERR_INVALID_PARAMETER);
    return QDString(builtin->name);
}

QDRESULT QDFontStyleBody::GetCDFace(CDFACE* out) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    BYTE face = (BYTE)(FontID & 0xFF);
    if (face >= QDFONT_FIRST_TABLE_FACE) {
        if (CDFace.Face != face)
            return QDReport(QDERR_CORRUPT);
        *out = CDFace;
        return 0;
    }
    const BuiltInFace* builtin = FindBuiltIn(face);
    if (!builtin)
        QDThrow(QDERR_INVALID_PARAMETER);
    SetFace(out, face, builtin->family, builtin->name);
    return 0;
}

QDRESULT QDFontStyleBody::GetFontTable(QDFontTable* out) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    *out = QDFontTable();
    return QDReport(QDERR_NOT_IMPLEMENTED);
}

BOOL QDFontStyleBody::IsValid() const
{
    BYTE face = (BYTE)(FontID & 0xFF);
    // Besides the attribute byte, a table face is valid only while the kept copy has the same id;
    // a built-in face needs no copy.
    return IsValidAttributes((char)(FontID >> 8)) && (face < QDFONT_FIRST_TABLE_FACE || face == CDFace.Face);
}

BOOL QDFontStyleBody::IsValidAttributes(char attributes) const
{
    // In the byte form only 0x10 and 0x20 together are refused. 0x90 and 0xA0 each contain just
    // one of the two, so they pass.
    return ((BYTE)attributes & 0x30) == 0x30 ? FALSE : TRUE;
}

BOOL QDFontStyleBody::IsValidAttributes(WORD attributes) const
{
    WORD effects = attributes & kExclusive;
    // Clearing the lowest set bit leaves 0 exactly when no more than one effect is set. For
    // 0x0030, 0x30 & 0x2F is 0x20, so it is refused; for 0x0100 the result is 0.
    return (effects & (effects - 1)) == 0 ? TRUE : FALSE;
}

char QDFontStyleBody::ConvertAttributesToFontID(WORD attributes) const
{
    BYTE byte = (BYTE)(attributes & 0x000F);
    // The first matching effect wins, so the word should have passed IsValidAttributes before. The
    // low four bits go over unchanged: 0x0101 becomes 0x91.
    for (const Effect& effect : kEffects)
        if (attributes & effect.word)
            return (char)(byte | effect.byte);
    return (char)byte;
}

WORD QDFontStyleBody::ConvertFontIDToAttributes(char attributes) const
{
    BYTE byte = (BYTE)attributes;
    // Without the top bit, byte and word have the same values. With it, the combined codes are
    // tested first because both contain 0x80: 0xA1 becomes 0x0201, 0x93 becomes 0x0103 and 0x82
    // becomes 0x0082.
    if (!(byte & 0x80))
        return byte;
    WORD word = byte & 0x0F;
    if ((byte & 0xA0) == 0xA0)
        return word | 0x0200;
    if ((byte & 0x90) == 0x90)
        return word | 0x0100;
    return word | 0x0080;
}

// Merges two font ids under a mask without changing the style, so callers can refuse the result
// before they store anything. The low 16 bits of the mask select single attribute bits; the
// colour, face and size flags each select a whole byte.
QDRESULT QDFontStyleBody::ComputeNewFontID(DWORD current, DWORD source, DWORD mask, DWORD* result) const
{
    if (!result)
        return QDReport(QDERR_INVALID_PARAMETER);
    WORD a = ConvertFontIDToAttributes((char)(current >> 8));
    WORD b = ConvertFontIDToAttributes((char)(source >> 8));
    WORD m = (WORD)(mask & 0xFFFF);
    // The merged attributes are checked again, because two valid words can give an invalid one: a
    // current 0x0020 and a source 0x0010 under a mask of only 0x0010 give 0x0030, which is
    // refused.
    WORD w = (WORD)((a & ~m) | (b & m));
    if (!IsValidAttributes(w))
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD k = 0;
    if (mask & QDFONTSTYLEMASK_COLOR)
        k |= 0x00FF0000u;
    if (mask & QDFONTSTYLEMASK_FACE)
        k |= 0x000000FFu;
    if (mask & QDFONTSTYLEMASK_POINT_SIZE)
        k |= 0xFF000000u;
    /* The attribute byte is always coded again, even under an empty mask. */
    *result = WithByte((current & ~k) | (source & k), 8, (BYTE)ConvertAttributesToFontID(w));
    return 0;
}

QDRESULT QDFontStyleBody::SetPointSize(DWORD points)
{
    // The size is one byte of the font id, so only the low eight bits are kept: 300 would be
    // stored as 44.
    FontID = WithByte(FontID, 24, (BYTE)points);
    return MarkCarrier();
}

QDRESULT QDFontStyleBody::SetColor(WORD color)
{
    /* The colour is one byte of the font id; the other bytes never change with it. */
    FontID = WithByte(FontID, 16, (BYTE)color);
    return MarkCarrier();
}

QDRESULT QDFontStyleBody::SetFaceID(char faceID)
{
    // Only built-in ids are accepted, because a table id would need its face entry as well;
    // SetCDFace and SetFontStyle are the ways to set such a face.
    if ((BYTE)faceID >= QDFONT_FIRST_TABLE_FACE)
        return QDReport(QDERR_INVALID_PARAMETER);
    FontID = WithByte(FontID, 0, (BYTE)faceID);
    // Drops the link to the former table face. Without this, GetFaceID would find the old id in
    // the copy and throw.
    CDFace.Face = 0;
    return MarkCarrier();
}

QDRESULT QDFontStyleBody::SetAttributes(WORD attributes)
{
    if (!IsValidAttributes(attributes))
        return QDReport(QDERR_INVALID_PARAMETER);
    FontID = WithByte(FontID, 8, (BYTE)ConvertAttributesToFontID(attributes));
    return MarkCarrier();
}

QDRESULT QDFontStyleBody::SetFontID(DWORD fontID, DWORD mask)
{
    DWORD merged = 0;
    if (QDRESULT status = ComputeNewFontID(FontID, fontID, mask, &merged))
        return status;
    // A bare font id brings no face entry, so a table face cannot be set through it. The test
    // comes before FontID is stored, so a refusal leaves the style unchanged.
    if ((mask & QDFONTSTYLEMASK_FACE) && (merged & 0xFF) >= QDFONT_FIRST_TABLE_FACE)
        return QDReport(QDERR_INVALID_PARAMETER);
    FontID = merged;
    if (mask & QDFONTSTYLEMASK_FACE)
        CDFace.Face = 0;
    if (QDRESULT status = MarkCarrier())
        return status;
    QDASSERT(IsValid());
    return 0;
}

QDRESULT QDFontStyleBody::SetDefaults()
{
    CDFace.Face = 0;
    return SetFontID(QDFONTID_DEFAULT, QDFONTSTYLEMASK_ALL);
}

/* The rich text that holds the carrier: 0 with `text` bound, or with it empty when the carrier
 * stands in none. */
[[nodiscard]] static QDRESULT CarrierText(QDRTObjectBody* carrier, QDRichText* text)
{
    if (!carrier)
        return 0;
    QDRESULT status = carrier->GetRichTextItem(text);
    return status == QDWARN_NOT_FOUND ? 0 : status;
}

QDRESULT QDFontStyleBody::SetCDFace(CDFACE face)
{
    if (face.Face < QDFONT_FIRST_TABLE_FACE)
        return QDReport(QDERR_INVALID_PARAMETER);
    // The name is copied separately, limited to one byte less than the field, because the incoming
    // one may lack its NUL. The parameter is passed by value, so the clearing done here cannot
    // wipe out the source.
    SetFace(&CDFace, face.Face, face.Family, "");
    std::memcpy(CDFace.Name, face.Name, std::min(FaceNameLength(face), (size_t)MAXFACESIZE - 1));
    FontID = WithByte(FontID, 0, face.Face);
    QDRichText text;
    if (QDRESULT status = CarrierText(RTObject, &text))
        return QDReport(status);
    // Only a carrier that stands in a rich text has a font table to take the face in. The style is
    // passed as both source and result through a handle on this same body.
    if (QDRichTextBody* rich = text.GetRichTextBody()) {
        QDFontStyle self(this);
        if (QDRESULT status = rich->AddCDFaceToFontTable(self, &self, QDFONTSTYLEMASK_ALL))
            return QDReport(status);
    }
    if (QDRESULT status = MarkCarrier())
        return status;
    QDASSERT(IsValid());
    return 0;
}

QDRESULT QDFontStyleBody::SetFontStyle(const QDFontStyle& source, DWORD mask)
{
    // This throws for a source without a body, so the body fetched from the source further down is
    // not null.
    DWORD from = source.GetFontID();
    DWORD merged = 0;
    if (QDRESULT status = ComputeNewFontID(FontID, from, mask, &merged))
        return status;
    QDRichText text;
    // The carrier is marked and its rich text found before any value is changed, so a failure in
    // either step leaves the style as it was.
    if (RTObject) {
        if (QDRESULT status = MarkCarrier())
            return status;
        if (QDRESULT status = CarrierText(RTObject, &text))
            return QDReport(status);
    }
    // The face entry moves only together with the face byte. Under a mask without the face flag
    // both stay, so the id and the kept copy still agree.
    if (mask & QDFONTSTYLEMASK_FACE) {
        const QDFontStyleBody* other = source.GetFontStyleBody();
        CDFace.Face = other->CDFace.Face;
        if ((merged & 0xFF) >= QDFONT_FIRST_TABLE_FACE) {
            CDFace.Family = other->CDFace.Family;
            std::memcpy(CDFace.Name, other->CDFace.Name, MAXFACESIZE);
        }
    }
    FontID = merged;
    if (QDRichTextBody* rich = text.GetRichTextBody()) {
        QDFontStyle self(this);
        if (QDRESULT status = rich->AddCDFaceToFontTable(self, &self, mask))
            return QDReport(status);
    }
    QDASSERT(IsValid());
    return 0;
}

QDRESULT QDFontStyleBody::Copy(QDFontStyleBody* other)
{
    if (!other)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (other == this)
        return 0;
    FontID = other->FontID;
    // The id is always copied, while family and name are copied only for a table face; for a
    // built-in face they are not read. The carrier of this style stays the same.
    CDFace.Face = other->CDFace.Face;
    if ((FontID & 0xFF) >= QDFONT_FIRST_TABLE_FACE) {
        CDFace.Family = other->CDFace.Family;
        std::memcpy(CDFace.Name, other->CDFace.Name, MAXFACESIZE);
    }
    return 0;
}

BOOL QDFontStyleBody::operator==(QDFontStyleBody* other) const
{
    if (!other)
        return FALSE;
    // The attributes are compared in decoded form, so two different bytes that decode to the same
    // word count as equal.
    if (GetAttributes() != other->GetAttributes() || GetColor() != other->GetColor() ||
        GetPointSize() != other->GetPointSize())
        return FALSE;
    BYTE face = GetFaceID();
    if (face < QDFONT_FIRST_TABLE_FACE)
        return other->GetFaceID() == face ? TRUE : FALSE;
    /* One face may have another id in the table of another note: the entries are compared. */
    return CDFace.Family == other->CDFace.Family &&
                   QDStringCompare(GetFaceName(), QDString(other->CDFace.Name, (DWORD)FaceNameLength(other->CDFace)), 0) == 0
               ? TRUE
               : FALSE;
}

QDRESULT QDFontStyleBody::Assign(DWORD fontID, const QDFontTable* table, QDRTObjectBody* colorRecord)
{
    if (colorRecord) {
        // A colour record supplies its own font id, which replaces the one passed in; a record of
        // any other kind is refused before the style changes.
        if (colorRecord->GetCDSignature() != SIG_CDCOLOR)
            return QDReport(QDERR_DIFFERENT_RICH_TEXT_TYPE);
        CDCOLOR colour{};
        if (QDRESULT status = colorRecord->ReadODS(ODS_CDCOLOR, &colour, 0))
            return QDReport(status);
        fontID = colour.FontID;
    }
    FontID = fontID;
    BYTE face = (BYTE)(fontID & 0xFF);
    if (face < QDFONT_FIRST_TABLE_FACE) {
        std::memset(&CDFace, 0, sizeof CDFace);
    } else if (!table || !table->GetFontTableBody()) {
        // An entry id of 0 means that no face copy is held.
        if (CDFace.Face == 0) {
            // Without a table the face cannot be known: the style falls back to "Helv".
            FontID = WithByte(FontID, 0, 1);
            std::memset(&CDFace, 0, sizeof CDFace);
        } else {
            // The id in the kept copy has to follow the font id, since GetFaceID throws when the
            // two differ.
            CDFace.Face = face;
        }
    } else {
        // When the table lacks the id, the copy is filled with the requested id and the
        // placeholder name. The warning is therefore accepted and the style stays usable.
        QDRESULT status = table->GetCDFaceByFaceID((char)face, &CDFace);
        if (status != 0 && status != QDWARN_NOT_FOUND)
            return QDReport(status);
    }
    /* A stored font id is taken as read, even one whose attribute byte no setter would write:
     * records come from outside, and an assertion is no answer to them. */
    return MarkCarrier();
}

QDRESULT QDFontStyleBody::Assign(DWORD fontID, const QDFontTable* table, QDRTObjectBody* object,
                                 QDRTObjectBody* colorRecord)
{
    // The values are set before the carrier changes, so if this fails the style keeps its former
    // carrier.
    if (QDRESULT status = Assign(fontID, table, colorRecord))
        return status;
    if (object == RTObject)
        return 0;
    TakeCarrier(object);
    return MarkCarrier();
}

QDRESULT QDFontStyleBody::Assign(DWORD fontID, QDNoteBody* note)
{
    QDFontTable table;
    if (note) {
        QDRESULT status = note->GetFontTable(&table);
        // A note without a font table is no error: the handle stays empty, and the assignment
        // below treats it like a missing table.
        if (status != 0 && status != QDWARN_NOT_FOUND)
            return QDReport(status);
    }
    if (QDRESULT status = Assign(fontID, &table, nullptr))
        return status;
    return MarkCarrier();
}

/* ---- The font-style handle ---- */

QDFontStyle::QDFontStyle(DWORD fontID, const QDFontTable* table) : QDHandle<QDFontStyleBody>(nullptr)
{
    Rebind(new QDFontStyleBody(fontID, table));
}

QDFontStyle::QDFontStyle(DWORD fontID, QDNoteBody* note) : QDHandle<QDFontStyleBody>(nullptr)
{
    Rebind(new QDFontStyleBody(fontID, note));
}

QDFontStyle::QDFontStyle(char pitch, char family, const QDString& faceName, int trueType, int monospaced)
    : QDHandle<QDFontStyleBody>(nullptr)
{
    Rebind(new QDFontStyleBody(pitch, family, faceName, trueType, monospaced));
}

QDFontStyle::QDFontStyle(const QDFontStyle& other) : QDHandle<QDFontStyleBody>(nullptr)
{
    if (other.body()) {
        if (!QDIsPellumInitialized())
            QDThrow(QDERR_NOT_INITIALIZED);
        // Copying a handle copies the body, so the two styles can be changed independently. The
        // new body has no carrier.
        Rebind(new QDFontStyleBody(*other.body()));
    }
}

QDFontStyle& QDFontStyle::operator=(const QDFontStyle& other)
{
    if (this == &other)
        return *this;
    /* Callers empty a style by assigning an empty one; a style with values copies them into its
     * own body, so that the record carrying that body sees them. */
    if (!other.body())
        Rebind(nullptr);
    else
        QDThrowIfError(Copy(other));
    return *this;
}

QDFontStyle::QDFontStyle(QDFontStyle&& other) : QDHandle<QDFontStyleBody>(nullptr)
{
    *this = std::move(other);
}

QDFontStyle& QDFontStyle::operator=(QDFontStyle&& other)
{
    /* Only a handle with no body of its own takes the other's, and only a body nothing else
     * holds: a body of its own may be carried by a record, which must see the new values, and a
     * shared one would be shared on. Either way the result is that of a copy. */
    if (this == &other || body() || !other.body() || other.body()->RefCount != 1)
        return *this = static_cast<const QDFontStyle&>(other);
    // This handle takes hold of the body before the other lets go; in the reverse order its single
    // reference would be gone before it arrived here.
    Rebind(other.body());
    other.Rebind(nullptr);
    return *this;
}

QDFontStyle& QDFontStyle::operator=(QDFontStyleBody* newBody)
{
    Rebind(newBody);
    return *this;
}

QDFontStyleBody* QDFontStyle::MadeBody()
{
    // The setters go through this, so setting a value on an empty style starts from the default
    // font, while the getters throw on an empty handle. The cast picks the font-table constructor,
    // because a bare nullptr would fit the note constructor too.
    if (!body())
        Rebind(new QDFontStyleBody(QDFONTID_DEFAULT, static_cast<const QDFontTable*>(nullptr)));
    return body();
}

DWORD QDFontStyle::GetFontID() const { return BodyOrThrow()->GetFontID(); }
BYTE QDFontStyle::GetFaceID() const { return BodyOrThrow()->GetFaceID(); }
WORD QDFontStyle::GetAttributes() const { return BodyOrThrow()->GetAttributes(); }
WORD QDFontStyle::GetColor() const { return BodyOrThrow()->GetColor(); }
DWORD QDFontStyle::GetPointSize() const { return BodyOrThrow()->GetPointSize(); }
DWORD QDFontStyle::GetShadowOffset() const { return BodyOrThrow()->GetShadowOffset(); }
char QDFontStyle::GetPitch() const { return BodyOrThrow()->GetPitch(); }
char QDFontStyle::GetFamily() const { return BodyOrThrow()->GetFamily(); }
QDString QDFontStyle::GetFaceName() const { return BodyOrThrow()->GetFaceName(); }
BOOL QDFontStyle::IsTrueType() const { return BodyOrThrow()->IsTrueType(); }
BOOL QDFontStyle::IsMonospaced() const { return BodyOrThrow()->IsMonospaced(); }

QDRESULT QDFontStyle::GetCDFace(CDFACE* out) const
{
    return ForwardResult([&](QDFontStyleBody* b) { return b->GetCDFace(out); });
}

QDRESULT QDFontStyle::GetFontTable(QDFontTable* out) const
{
    return ForwardResult([&](QDFontStyleBody* b) { return b->GetFontTable(out); });
}

QDRESULT QDFontStyle::SetPointSize(DWORD points) { return MadeBody()->SetPointSize(points); }
QDRESULT QDFontStyle::SetColor(WORD color) { return MadeBody()->SetColor(color); }
QDRESULT QDFontStyle::SetFaceID(char faceID) { return MadeBody()->SetFaceID(faceID); }
QDRESULT QDFontStyle::SetAttributes(WORD attributes) { return MadeBody()->SetAttributes(attributes); }
QDRESULT QDFontStyle::SetFontID(DWORD fontID, DWORD mask) { return MadeBody()->SetFontID(fontID, mask); }
QDRESULT QDFontStyle::SetDefaults() { return MadeBody()->SetDefaults(); }
QDRESULT QDFontStyle::SetCDFace(CDFACE face) { return MadeBody()->SetCDFace(face); }

QDRESULT QDFontStyle::SetFontStyle(const QDFontStyle& source, DWORD mask)
{
    return MadeBody()->SetFontStyle(source, mask);
}

QDRESULT QDFontStyle::Assign(DWORD fontID, const QDFontTable* table)
{
    // With no body yet, errors come as exceptions from the constructor; with one, they come back
    // as a status. The existing body is reused so that its carrier sees the change.
    if (!body()) {
        Rebind(new QDFontStyleBody(fontID, table));
        return 0;
    }
    return body()->Assign(fontID, table, nullptr);
}

QDRESULT QDFontStyle::Assign(DWORD fontID, QDNoteBody* note)
{
    if (!body()) {
        Rebind(new QDFontStyleBody(fontID, note));
        return 0;
    }
    return body()->Assign(fontID, note);
}

QDRESULT QDFontStyle::Copy(const QDFontStyle& source)
{
    // An empty source is an error here, unlike in operator=, which empties the target instead.
    if (!source.body())
        return NoBody();
    if (!body()) {
        Rebind(new QDFontStyleBody(*source.body()));
        return 0;
    }
    return body()->Copy(source.body());
}

BOOL QDFontStyle::operator==(const QDFontStyle& other) const
{
    // Two empty styles are equal, an empty one never equals a style with values, and two handles
    // on the same body are equal without comparing anything.
    if (!body())
        return other.body() ? FALSE : TRUE;
    if (!other.body())
        return FALSE;
    if (body() == other.body())
        return TRUE;
    return *body() == other.body();
}
