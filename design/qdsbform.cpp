/*
 * qdsbform.cpp: subforms and shared fields: the subform body (its name, alias, "$Info" record and
 * design flags written back by its save, its fields' items), the shared-field body (the note made
 * from a field definition, the definition bound back to it, its name kept in step), their handles
 * and arrays. Its rule: a shared field's note and its definition always carry the same name.
 */
#include "qdsbform.h"
#include "qdtext.h"

#include <cstring>
#include <string>

#include "qddesflg.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "pcmem.h"
#include "pcnote.h"
#include "pcrtext.h"

namespace {

/* The longest name of a subform with its aliases, in bytes. */
constexpr DWORD kMaxSubformNameBytes = 129;

// The null test comes first, so the length is asked only of a string that has a value.
bool Empty(const QDString& text) { return text.IsNull() || text.GetBufLength() == 0; }

/* The "$Info" record of a new subform (and of a shared field). */
CDFORMINFO NewInfoRecord()
{
    // The braces zero the whole record, so every field not set below is stored as zero.
    CDFORMINFO info{};
    info.Signature = SIG_CDFORMINFO;
    // The length is that of the stored form, which can differ from sizeof because the struct in
    // memory may be padded.
    info.Length = (BYTE)ODSLength(ODS_CDFORMINFO);
    info.MappedColor = 1;
    info.Flags = 0x0080;
    info.BackgroundIndex = 1;
    return info;
}

// Replaces the note's "$Info" with the record in its stored layout. The struct is never written as
// it lies in memory, since its padding and byte order belong to the machine.
[[nodiscard]] QDRESULT WriteInfoRecord(QDNoteBody* note, const CDFORMINFO& info)
{
    std::string value(ODSLength(ODS_CDFORMINFO), '\0');
    // PcOdsWrite moves the pointer it is given past what it wrote, so it gets a separate one and
    // value.data() still marks the start.
    void* at = value.data();
    PcOdsWrite(&at, ODS_CDFORMINFO, &info, 1);
    return note->CreateItem(QDString("$Info"), TYPE_COMPOSITE, value.data(), (DWORD)value.size(), ITEM_SIGN,
                            QDITEMOPTION_REPLACE, nullptr);
}

/* The pieces of a name or alias text, split at every "|" and ";" and trimmed. */
[[nodiscard]] QDRESULT Pieces(const QDString& text, WORD flags, QDText* out)
{
    QDRESULT status = text.Parse(QDString("|;"), out, flags);
    // QDWARN_NOT_FOUND from the parse counts as success here. The list may then be empty, so
    // callers test its count before they use the first piece.
    return status == QDWARN_NOT_FOUND ? 0 : status;
}

/* The rich text of the note's "$Body", made empty when the note has none. */
[[nodiscard]] QDRESULT BodyOf(QDNoteBody* note, QDRichText* body)
{
    // A getter with a side effect: asking for the body of a note without "$Body" adds the item to
    // the note.
    const QDString item("$Body");
    if (note->HasItem(item))
        return note->GetItem(item, body);
    return note->CreateItem(item, body, 0, QDITEMOPTION_ADD);
}

}  // namespace

/* ---- Subforms ---- */

QDSubformBody::QDSubformBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status)
    : QDNoteBody(notehandle, db, status)
{
    // The base constructor has already set the status. The type is tested only when that went
    // well, so an earlier error is not replaced by this one.
    if (*status == 0 && (!(NoteClass & NOTE_CLASS_FORM) || NoteTypeExt != QDNOTETYPEEXT_SUBFORM))
        *status = QDERR_INCORRECT_NOTE_TYPE_SPECIFIED;
    if (*status == 0) {
        // Within this scope errors come back as statuses instead of being thrown, so the
        // constructor can hand them to its caller through the status argument.
        QDThrowAllErrorsScope quiet(0);
        *status = InitSubformBody();
        if (!QDIsError(*status))
            *status = 0;  // a subform without flags of its own opens with none
        Opened = TRUE;
    }
}

// The note type carries the extension in its upper word and the class in its lower one;
// ValidateNoteType takes it apart again with a shift of 16.
QDSubformBody::QDSubformBody(QDDatabaseBody* db, const QDString& name, QDRESULT* status)
    : QDNoteBody(QDRequireDatabase(db, status), ((DWORD)QDNOTETYPEEXT_SUBFORM << 16) | NOTE_CLASS_FORM, status)
{
    // Comes before the first return, so the flags have a defined state even when no note could be
    // made.
    Flags.Init();
    if (*status != 0)
        return;
    // Only a null name ends construction here. An empty one goes on to SetName, which refuses it,
    // and the subform is then built without a name.
    if (name.IsNull()) {
        *status = QDERR_NULL_STRING;
        return;
    }
    QDThrowAllErrorsScope quiet(0);
    // A name SetName refuses leaves the subform unnamed: its save then refuses it.
    Opened = TRUE;
    // The name is in the note at once, so that rich text can refer to the subform before it is
    // saved; the aliases follow with the first save.
    if (SetName(name) == 0 && (*status = QDWriteDesignTitle(this, Name)) != 0)
        return;
    // These marks make IsModified answer true for a subform that has not been saved yet.
    TitleChanged = TRUE;
    Info = NewInfoRecord();
    InfoChanged = TRUE;
    // "A", "C", "U" and "3": the flags that make a form note a subform.
    Flags.SetFormFlag(0x0002, TRUE);
    Flags.SetFormFlag(0x0020, TRUE);
    Flags.SetFormFlag(0x0001, TRUE);
    Flags.SetOtherFlag(0x0400, TRUE);
    // The flags go into the note now rather than at the first save, so the note is marked as a
    // subform from the start.
    if ((*status = Flags.Save(this)) != 0)
        return;
    // Made as an item of the note, so that its body is in the item cache from the start.
    QDRichText body;
    *status = CreateItem(QDString("$Body"), &body, QDITEMFLAG_SUMMARY_IF_POSSIBLE, QDITEMOPTION_ADD);
}

// Reads name, alias and flags from the note again and drops whatever was pending in the members.
// It serves both the constructor for an existing note and a later Open, so it must leave every
// member it covers in a defined state.
QDRESULT QDSubformBody::InitSubformBody()
{
    TitleChanged = InfoChanged = FALSE;
    // Set to empty rather than null, so that a note which supplies neither leaves values that can
    // be appended to.
    Name = QDString("");
    Alias = QDString("");
    QDRESULT status = GetNameAndAlias(&Name, &Alias);
    Flags.Init();
    // The flags are loaded even when reading the name failed. The first status that is not zero is
    // the one returned, so a flags error shows only when the name was read without one.
    if (QDRESULT loaded = Flags.Load(this); status == 0)
        status = loaded;
    return status;
}

// Opens the note if need be, then reads the subform's own data. A note that is already open is
// accepted, because Opened tracks the subform data and not the note handle.
QDRESULT QDSubformBody::Open(DWORD flags)
{
    if (Opened)
        return QDWARN_ALREADY_OPEN;
    QDRESULT status = QDNoteBody::Open(flags);
    if (status != 0 && status != QDWARN_ALREADY_OPEN)
        return QDReport(status);
    // Only an error stops the open; a warning from the name or the flags is dropped and the
    // subform counts as open.
    if (QDRESULT loaded = InitSubformBody(); QDIsError(loaded))
        return QDReport(loaded);
    Opened = TRUE;
    return 0;
}

QDRESULT QDSubformBody::Close()
{
    // Cleared first, so whatever the base close returns, the next Open reads the name, alias and
    // flags afresh.
    Opened = FALSE;
    return QDNoteBody::Close();
}

QDString QDSubformBody::GetName()
{
    // A string result has no room for a status, so a closed subform is signalled by a throw.
    ThrowIfNotOpen();
    return Name;
}

QDString QDSubformBody::GetAlias()
{
    ThrowIfNotOpen();
    return Alias;
}

// Takes a text that may carry aliases behind the name. "Order|Ord;O" sets the name to "Order" and
// appends "|Ord|O" to the alias text. Aliases already there are kept, whereas SetAlias replaces
// them.
QDRESULT QDSubformBody::SetName(const QDString& name)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (Empty(name))
        return QDReport(QDERR_NULL_STRING);
    // The whole text counts, with its separators and before trimming, together with the alias text
    // already held. A sum of 129 bytes passes and 130 is refused.
    if ((Empty(Alias) ? 0 : Alias.GetByteLength()) + name.GetByteLength() > kMaxSubformNameBytes)
        return QDReport(QDERR_SUBFORM_NAME_INCLUDING_ALIAS);
    QDText pieces;
    if (QDRESULT status = Pieces(name, QDPARSE_TRIM, &pieces))
        return QDReport(status);
    // The first piece is the name, so an empty one is refused even if later pieces have text. Name
    // and Alias are still untouched at this point.
    if (pieces.GetCount() == 0 || Empty(QDString(pieces[0])))
        return QDReport(QDERR_INVALID_PARAMETER);
    Name = QDString(pieces[0]);
    for (DWORD i = 1; i < pieces.GetCount(); ++i) {
        QDString piece(pieces[i]);
        if (Empty(piece))
            continue;
        // Appending needs a string that has a value, so a null alias becomes an empty one first.
        if (Alias.IsNull())
            Alias = QDString("");
        Alias << QDString("|") << piece;
    }
    TitleChanged = TRUE;
    return 0;
}

// Replaces all aliases. The text is split, trimmed and joined again with a bar in front of each
// piece, so "A; B" is kept as "|A|B". An empty or null text clears the aliases.
QDRESULT QDSubformBody::SetAlias(const QDString& alias)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (Empty(alias)) {
        Alias = QDString("");
        TitleChanged = TRUE;
        return 0;
    }
    // The old alias text is left out of the sum because it is about to be replaced; only the name
    // and the new text count.
    if ((Empty(Name) ? 0 : Name.GetByteLength()) + alias.GetByteLength() > kMaxSubformNameBytes)
        return QDReport(QDERR_SUBFORM_NAME_INCLUDING_ALIAS);
    QDText pieces;
    if (QDRESULT status = Pieces(alias, QDPARSE_TRIM, &pieces))
        return QDReport(status);
    if (pieces.GetCount() == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    // Built apart from Alias. When every piece is empty the result is an empty text, which clears
    // the aliases just as an empty argument does.
    QDString joined("");
    for (DWORD i = 0; i < pieces.GetCount(); ++i) {
        QDString piece(pieces[i]);
        if (!Empty(piece))
            joined << QDString("|") << piece;
    }
    Alias = joined;
    TitleChanged = TRUE;
    return 0;
}

// The marks of this class are asked before the note, so the base is consulted only when none of
// them is set.
BOOL QDSubformBody::IsModified()
{
    return ModifiedMark || TitleChanged || InfoChanged || Flags.IsModified() || QDNoteBody::IsModified();
}

// Writes the pending design data into the note as items and then saves the note. The name is
// checked before the first item is written, so a subform without a valid name is refused with its
// items unchanged.
QDRESULT QDSubformBody::Save(WORD flags)
{
    QDText first;
    if (QDRESULT status = Pieces(Empty(Name) ? QDString("") : Name, QDPARSE_TRIM | QDPARSE_FIRST_ONLY, &first))
        return QDReport(status);
    if (Empty(Name) || first.GetCount() == 0 || Empty(QDString(first[0])))
        return QDReport(QDERR_SUBFORM_HAVE_VALID_NAME);
    QDText aliases;
    if (!Empty(Alias))
        if (QDRESULT status = Pieces(Alias, QDPARSE_TRIM, &aliases))
            return QDReport(status);
    // "$TITLE" becomes a list with the name first. Name "Order" with alias "|Ord|O" gives the
    // three entries "Order", "Ord" and "O".
    QDText title;
    title << QDString(first[0]);
    for (DWORD i = 0; i < aliases.GetCount(); ++i) {
        QDString piece(aliases[i]);
        // The alias text starts with a bar, so splitting it can yield an empty piece; that must
        // not become an entry.
        if (!Empty(piece))
            title << piece;
    }
    // Written at every save, whatever TitleChanged says; the flags and "$Info" are written only
    // when they changed.
    if (QDRESULT status = CreateItem(QDString("$TITLE"), title, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr))
        return status;
    TitleChanged = FALSE;
    if (Flags.IsModified())
        if (QDRESULT status = Flags.Save(this))
            return status;
    if (InfoChanged) {
        if (QDRESULT status = WriteInfoRecord(this, Info))
            return status;
        // Cleared once the item is in the note, before the note itself is saved. ModifiedMark is
        // different: it stays until the note's save has succeeded.
        InfoChanged = FALSE;
    }
    QDRESULT status = QDNoteBody::Save(flags);
    if (status == 0)
        ModifiedMark = 0;
    return status;
}

QDRESULT QDSubformBody::GetSubformBody(QDRichText* body)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (!body)
        return QDReport(QDERR_NULL_POINTER);
    return BodyOf(this, body);
}

// Walks the form fields of "$Body" in order and returns the first whose name matches. The field
// argument may be null, which makes the call a plain test for existence.
QDRESULT QDSubformBody::GetSubformField(const QDString& name, QDFormField* field)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (Empty(name))
        return QDReport(QDERR_NULL_STRING);
    QDRichText body;
    if (QDRESULT status = GetSubformBody(&body))
        return status;
    QDRTCursor cursor;
    QDRESULT status = body.GetCursor(&cursor);
    if (status == 0) {
        QDRTObject found;
        for (status = cursor.GotoFirst(QDRTTYPE_FORM_FIELD, &found); status == 0;
             status = cursor.GotoNext(QDRTTYPE_FORM_FIELD, &found)) {
            QDRTObjectBody* object = found.GetRTObjectBody();
            // The continue still runs the loop's GotoNext, so an object of another class is passed
            // over and the search goes on.
            if (object->GetClassID() != QDCLASSID_QDFORMFIELDBODY)
                continue;
            auto* candidate = static_cast<QDFormFieldBody*>(object);
            // The handle is set from the body found in the rich text, not from a new one made
            // here.
            if (QDStringCompare(candidate->GetName(), name, 0) == 0) {
                if (field)
                    *field = candidate;
                return 0;
            }
        }
    }
    // Reached when nothing matched or the cursor failed. The caller's handle is emptied in both
    // cases, so it cannot keep a field from an earlier call. The argument checks above return
    // without touching it.
    if (field)
        *field = static_cast<QDFormFieldBody*>(nullptr);
    // A missing field is an ordinary answer, so that warning is returned without being reported;
    // any other status is reported.
    return status == QDWARN_NOT_FOUND ? status : QDReport(status);
}

// Undoes the two things AddSubformField does: it takes the name out of the "$Fields" list and
// deletes the item of that name. The field's record in "$Body" is not touched here.
QDRESULT QDSubformBody::RemoveSubformField(const QDString& name)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (Empty(name))
        return QDReport(QDERR_NULL_STRING);
    QDText fields;
    if (QDRESULT status = GetItem(QDString("$Fields"), &fields))
        return status;
    DWORD index = 0;
    // A name that is not listed ends the call here, so an item that merely has the same name is
    // not deleted.
    if (fields.FindEntry(name, &index) != 0)
        return QDWARN_NOT_FOUND;
    if (QDRESULT status = fields.Delete(index, 1))
        return status;
    // Lets go of this method's handle on the list before the note's items change again.
    fields = QDText();
    return DeleteItem(name, 1);
}

QDSubform& QDSubform::operator=(const QDSubform& other)
{
    QDNote::operator=(other);
    return *this;
}

QDSubform& QDSubform::operator=(const QDNote& other)
{
    QDNote::operator=(other);
    return *this;
}

QDSubform& QDSubform::operator=(QDSubformBody* newBody)
{
    QDNote::operator=(static_cast<QDNoteBody*>(newBody));
    return *this;
}

void QDSubform::ValidateNoteType(DWORD notetype) const
{
    // Both halves must fit: the form class bit in the low word and the subform extension in bits
    // 16 to 23. A form note with another extension is thrown out.
    if (!(notetype & NOTE_CLASS_FORM) || ((notetype >> 16) & 0xFF) != QDNOTETYPEEXT_SUBFORM)
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
}

void QDSubform::ValidateNoteType(const QDNoteBody* note) const
{
    QDCheckDesignBody(note, QDCLASSID_QDSUBFORMBODY);
}

void QDSubform::ValidateNoteType(const QDNote& other) const
{
    QDCheckDesignHandle(other, QDCLASSID_QDSUBFORM, QDCLASSID_QDSUBFORMBODY);
}

QDSubform::QDSubform(const QDNote& other) : QDNote(other)
{
    // The base is already built when the type is tested, so if this throws, its destructor runs
    // and gives up the handle.
    ValidateNoteType(other);
}

QDSubform::QDSubform(QDDatabaseBody* db, DWORD noteid) : QDNote(db, noteid)
{
    // Without a database there is no note to ask for its type, so the handle is built untested.
    if (db)
        ValidateNoteType(GetNoteType());
}

// Tells two failures apart: a null handle gives QDERR_NO_BODY, and a handle that names a note but
// has no body in memory gives QDERR_NOTE_NOT_OPEN.
QDRESULT QDSubform::Status() const
{
    if (IsNull())
        return QDERR_NO_BODY;
    return GetNoteBody() ? 0 : QDERR_NOTE_NOT_OPEN;
}

/* The body for a value accessor, which has no status to carry its failure: that is thrown. */
QDSubformBody* QDSubform::Checked() const
{
    if (QDRESULT status = Status())
        QDThrow(status);
    return static_cast<QDSubformBody*>(GetNoteBody());
}

QDString QDSubform::GetName() const { return Checked()->GetName(); }
QDString QDSubform::GetAlias() const { return Checked()->GetAlias(); }
int QDSubform::GetIncludeInSubformDialog() const { return Checked()->GetIncludeInSubformDialog(); }
int QDSubform::GetIncludeInNewFormDialog() const { return Checked()->GetIncludeInNewFormDialog(); }
int QDSubform::GetHideFromR3Users() const { return Checked()->GetHideFromR3Users(); }
// The const covers the handle alone. The setting is changed in the body, so other handles on the
// same body see it too.
void QDSubform::SetIncludeInSubformDialog(int on) const { Checked()->SetIncludeInSubformDialog(on); }
void QDSubform::SetIncludeInNewFormDialog(int on) const { Checked()->SetIncludeInNewFormDialog(on); }
void QDSubform::SetHideFromR3Users(int on) const { Checked()->SetHideFromR3Users(on); }

QDRESULT QDSubform::SetName(const QDString& name) const
{
    // Methods that return a status report a missing body through it instead of going through
    // Checked, which throws.
    QDRESULT status = Status();
    return status ? QDReport(status) : static_cast<QDSubformBody*>(GetNoteBody())->SetName(name);
}

QDRESULT QDSubform::SetAlias(const QDString& alias) const
{
    QDRESULT status = Status();
    return status ? QDReport(status) : static_cast<QDSubformBody*>(GetNoteBody())->SetAlias(alias);
}

QDRESULT QDSubform::GetSubformField(const QDString& name, QDFormField* field) const
{
    QDRESULT status = Status();
    return status ? QDReport(status) : static_cast<QDSubformBody*>(GetNoteBody())->GetSubformField(name, field);
}

QDRESULT QDSubform::GetSubformBody(QDRichText* body) const
{
    QDRESULT status = Status();
    return status ? QDReport(status) : static_cast<QDSubformBody*>(GetNoteBody())->GetSubformBody(body);
}

QDSubform QDSubformArray::operator[](DWORD index) const
{
    // The handle is returned by value, so assigning another note to the result does not change the
    // array.
    QDSubform subform;
    GetNote(index, &subform);
    return subform;
}

/* ---- Shared fields ---- */

namespace {

/* Appends one record in its stored form, and the filler byte that follows a record of odd length. */
void AppendRecord(std::string* stream, const std::string& record)
{
    *stream += record;
    // A record of 9 bytes takes up 10. As long as the stream was even before, it is even
    // afterwards, and the next record starts where it must.
    if (record.size() % 2)
        *stream += '\0';
}

// The stored type and the struct must belong together: the compiler cannot check the pair, and
// PcOdsWrite reads the struct as the type it is told.
template <class Host>
std::string Stored(WORD odstype, const Host& host)
{
    std::string bytes(ODSLength(odstype), '\0');
    void* at = bytes.data();
    PcOdsWrite(&at, odstype, &host, 1);
    return bytes;
}

/* The "$Body" of a new shared field: a paragraph with its definition reference, an empty run, the
 * field's extended record (when it has one) and field record, and an empty run after them. */
[[nodiscard]] QDRESULT DefinitionStream(const QDFormFieldBody& field, std::string* stream)
{
    stream->clear();
    // The paragraph record is just two bytes, the low byte of its signature and its length of 2.
    // Writing them one by one works because each call moves the pointer on, so the second lands
    // behind the first.
    BYTE paragraph[2] = {(BYTE)(SIG_CDPARAGRAPH & 0xFF), 2};
    std::string separator(2, '\0');
    void* at = separator.data();
    PcOdsWrite(&at, ODS_BYTE, &paragraph[0], 1);
    PcOdsWrite(&at, ODS_BYTE, &paragraph[1], 1);
    CDPABREFERENCE reference{};
    reference.Signature = (BYTE)(SIG_CDPABREFERENCE & 0xFF);
    reference.Length = (BYTE)ODSLength(ODS_CDPABREFERENCE);
    reference.PABID = 1;
    CDTEXT run{};
    run.Signature = SIG_CDTEXT;
    // The length covers the record's fixed part alone, with no text bytes behind it; that is what
    // makes the run empty.
    run.Length = ODSLength(ODS_CDTEXT);
    run.FontID = 0x0A000001;
    AppendRecord(stream, separator);
    AppendRecord(stream, Stored(ODS_CDPABREFERENCE, reference));
    AppendRecord(stream, Stored(ODS_CDTEXT, run));
    // The extended record goes before the field record. The array keeps that order, and an absent
    // extended record is a null entry that the loop skips.
    const QDRTObjectBody* parts[] = {field.GetExtendedField().GetRTObjectBody(), &field};
    for (const QDRTObjectBody* body : parts) {
        if (!body)
            continue;
        DWORD size = body->RecordSize();
        std::string bytes(size, '\0');
        // A failed read leaves the stream half built. The caller stores the stream only when the
        // status is 0.
        if (QDRESULT status = body->Read(size, bytes.data(), 0))
            return status;
        // Every record starts at an even offset of the stream: one of odd length gets its filler.
        AppendRecord(stream, bytes);
    }
    AppendRecord(stream, Stored(ODS_CDTEXT, run));
    return 0;
}

}  // namespace

// Lists the name in "$Fields" and then adds an item of that name to hold its place. It puts no
// field record into "$Body".
QDRESULT QDSubformBody::AddSubformField(const QDString& name, WORD datatype)
{
    if (!IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (Empty(name))
        return QDReport(QDERR_NULL_STRING);
    // An item already using the name is refused before anything is written, since the placeholder
    // would collide with it.
    if (HasItem(name))
        return QDReport(QDERR_ITEM_ALREADY_EXISTS_NOTE);
    const QDString item("$Fields");
    QDText fields;
    // The first field of a subform finds no list, so one is created.
    QDRESULT status = HasItem(item) ? GetItem(item, &fields) : CreateItem(item, &fields, ITEM_SUMMARY, QDITEMOPTION_ADD);
    if (status != 0)
        return status;
    DWORD index = 0;
    status = fields.FindEntry(name, &index);
    // Inserting at the count appends. A name that is already listed, though it has no item, is not
    // listed twice; only its placeholder is added.
    if (status == QDWARN_NOT_FOUND)
        status = fields.Insert(fields.GetCount(), name);
    if (status != 0)
        return QDReport(status);
    fields = QDText();
    // A range type stands for a single empty value of its kind: a range of zero bytes is no value.
    return QDWritePlaceholder(this, name, datatype, 0);
}

QDSharedFieldBody::QDSharedFieldBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status)
    : QDNoteBody(notehandle, db, status)
{
    if (*status == 0 && !(NoteClass & NOTE_CLASS_FIELD))
        *status = QDERR_INCORRECT_NOTE_TYPE_SPECIFIED;
    // Runs whatever the status is, so the members are defined even in a body that failed to open.
    InitBody();
    if (*status == 0) {
        // A shared field is its definition: a note whose "$Body" holds no field cannot be opened
        // as one, so the factory makes no body for it (the constructor reports, never throws).
        QDThrowAllErrorsScope quiet(0);
        *status = InitializeField();
    }
}

/* The note class of a new shared field, or none (no note is made) for a field without a body. */
static DWORD SharedFieldClass(const QDFormField& field)
{
    return field.IsNull() || !field.GetFormFieldBody() ? 0 : NOTE_CLASS_FIELD;
}

QDSharedFieldBody::QDSharedFieldBody(QDDatabaseBody* db, const QDFormField& field, QDRESULT* status)
    : QDNoteBody(QDRequireDatabase(db, status), SharedFieldClass(field), status)
{
    InitBody();
    // The base was asked for no note in this case. Whatever status it left is replaced by the real
    // reason, the field without a body.
    if (SharedFieldClass(field) == 0) {
        *status = QDERR_NO_BODY;
        return;
    }
    if (*status != 0)
        return;
    QDThrowAllErrorsScope quiet(0);
    QDFormFieldBody* definition = field.GetFormFieldBody();
    // This one name goes into "$TITLE" and "$Fields", and the placeholder takes its name from the
    // same definition. That is how the note and its definition start out in step.
    const QDString name = definition->GetName();
    QDText title;
    title << name;
    *status = CreateItem(QDString("$TITLE"), title, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr);
    // From here each step runs only while the status is 0, so the first failure is the one the
    // caller sees and no later item is written after it.
    if (*status == 0)
        *status = WriteInfoRecord(this, NewInfoRecord());
    if (*status == 0) {
        QDDesignFlags flags;
        flags.Init();
        *status = flags.Save(this);
    }
    if (*status == 0)
        *status = AddPlaceHolder(definition);
    if (*status == 0)
        *status = CreateItem(QDString("$Fields"), TYPE_TEXT, name.GetBuf(), name.GetBufLength(), ITEM_SUMMARY,
                             QDITEMOPTION_NO_REPLACE, nullptr);
    std::string records;
    if (*status == 0)
        *status = DefinitionStream(*definition, &records);
    if (*status == 0)
        *status = CreateItem(QDString("$Body"), TYPE_COMPOSITE, records.data(), (DWORD)records.size(),
                             ITEM_SIGN, QDITEMOPTION_REPLACE, nullptr);
    // Reads the "$Body" just written, so Definition is bound to the field inside this note and not
    // to the field the caller passed in.
    if (*status == 0)
        *status = InitializeField();
}

void QDSharedFieldBody::InitBody()
{
    NewMark = 0;
    Definition = QDFormField();
}

// Finds the first form field in "$Body", keeps it as Definition and ties it to this note. Any
// further fields are ignored.
QDRESULT QDSharedFieldBody::InitializeField()
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    const QDString item("$Body");
    if (!HasItem(item))
        return QDReport(QDERR_NO_BODY);
    QDRichText body;
    if (QDRESULT status = GetItem(item, &body))
        return status;
    QDRTCursor cursor;
    QDRESULT status = body.GetCursor(&cursor);
    QDRTObject found;
    if (status == 0)
        status = cursor.GotoFirst(QDRTTYPE_FORM_FIELD, &found);
    // Elsewhere a missing field is a warning; here it is an error, because a shared field cannot
    // do without its definition.
    if (status == QDWARN_NOT_FOUND)
        return QDReport(QDERR_NO_BODY);
    if (status != 0)
        return QDReport(status);
    QDRTObjectBody* object = found.GetRTObjectBody();
    if (!object || object->GetClassID() != QDCLASSID_QDFORMFIELDBODY)
        return QDReport(QDERR_NO_BODY);
    auto* definition = static_cast<QDFormFieldBody*>(object);
    Definition = definition;
    // The definition points back to its own note.
    QDSharedField self;
    self = this;
    definition->BindDefinition(self);
    return 0;
}

// On an open note this binds the definition again. The warning that it was already open is
// returned only when that worked; otherwise the binding error is.
QDRESULT QDSharedFieldBody::Open(DWORD flags)
{
    if (NoteHandle) {
        QDRESULT status = InitializeField();
        return status ? status : QDWARN_ALREADY_OPEN;
    }
    if (QDRESULT status = QDNoteBody::Open(flags))
        return status;
    return InitializeField();
}

QDRESULT QDSharedFieldBody::Close()
{
    // Dropped before the note closes, because the definition belongs to the rich text of that
    // note.
    Definition = QDFormField();
    return QDNoteBody::Close();
}

QDRESULT QDSharedFieldBody::AddPlaceHolder(QDFormFieldBody* field)
{
    if (!field)
        return QDReport(QDERR_NO_BODY);
    return QDWritePlaceholder(this, field->GetName(), field->GetDataType(), 0);
}

// Hands out the bound definition itself, so a change made through the handle reaches this note's
// field. A null argument just asks whether there is a definition.
QDRESULT QDSharedFieldBody::GetField(QDFormField* field) const
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (Definition.IsNull())
        return QDReport(QDERR_NO_BODY);
    if (field)
        *field = Definition.GetFormFieldBody();
    return 0;
}

// Brings the note's items in line after the definition was renamed. Going from "A" to "B" puts "B"
// into "$TITLE" and "$Fields", deletes item "A" and adds a placeholder "B".
QDRESULT QDSharedFieldBody::SyncName()
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (Definition.IsNull())
        return QDReport(QDERR_NO_BODY);
    const QDString name = Definition.GetName();
    // The old name has to be read before "$TITLE" is replaced, as it is needed further down to
    // find the old placeholder.
    const QDString old = QDNoteBody::GetName();
    // With equal names nothing is written, so a call that was not needed does not alter the note.
    if (QDStringCompare(name, old, 0) == 0)
        return 0;
    QDText title;
    title << name;
    if (QDRESULT status = CreateItem(QDString("$TITLE"), title, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr))
        return status;
    if (QDRESULT status = CreateItem(QDString("$Fields"), TYPE_TEXT, name.GetBuf(), name.GetBufLength(),
                                     ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr))
        return status;
    // An old placeholder that is already gone is no error, and an unnamed note has none to delete.
    if (!Empty(old) && HasItem(old))
        if (QDRESULT status = DeleteItem(old, 0))
            return status;
    return AddPlaceHolder(Definition.GetFormFieldBody());
}

QDRESULT QDSharedFieldBody::Save(WORD flags)
{
    // While NewMark is set, a name already used by another shared field in the database stops the
    // save. The mark is cleared only after success, so a retry is checked again.
    if (NewMark) {
        QDDatabaseBody* db = GetDatabaseBody();
        if (!db)
            return QDReport(QDERR_NO_BODY);
        if (!db->IsOpen())
            return QDReport(QDERR_DATABASE_NOT_OPEN);
        QDString name = GetName();
        if (!name.IsNull() && name.GetBufLength() && db->SharedFieldExists(name))
            return QDReport(QDERR_SHARED_FIELD_NAME_ALREADY);
    }
    QDRESULT status = QDNoteBody::Save(flags);
    if (status == 0)
        NewMark = 0;
    return status;
}

QDSharedField::QDSharedField(QDDatabaseBody* db, DWORD noteid) : QDNote(db, noteid)
{
    if (db)
        ValidateNoteType(GetNoteType());
}

// An existing body opens itself; a handle without one has the body made first.
QDRESULT QDSharedField::Open(DWORD flags)
{
    if (GetNoteBody())
        return GetNoteBody()->Open(flags);
    return CreateSharedFieldNoteBody(flags);
}

QDRESULT QDSharedField::CreateSharedFieldNoteBody(DWORD flags)
{
    // A status can come together with a body, and it is then passed on. When there is no body,
    // QDERR_NO_BODY takes its place.
    QDRESULT status = CreateNoteBody(flags, 0, 0);
    // The factory's body binds its definition as it is made; without a body there is none.
    if (!GetNoteBody())
        return QDReport(QDERR_NO_BODY);
    return status;
}

QDRESULT QDSharedField::SyncName() const
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    if (!GetNoteBody())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    return static_cast<QDSharedFieldBody*>(GetNoteBody())->SyncName();
}

QDRESULT QDSharedField::SetName(const QDString& name) const
{
    if (!IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    // The definition the body has bound, which knows this note as its shared field.
    QDFormField definition;
    if (QDRESULT status = static_cast<QDSharedFieldBody*>(GetNoteBody())->GetField(&definition))
        return status;
    // Renames the definition alone. The items that carry the name, "$TITLE", "$Fields" and the
    // placeholder, are what SyncName rewrites.
    return definition.SetName(name);
}

QDSharedField& QDSharedField::operator=(const QDSharedField& other)
{
    QDNote::operator=(other);
    return *this;
}

QDSharedField& QDSharedField::operator=(const QDNote& other)
{
    QDNote::operator=(other);
    return *this;
}

QDSharedField& QDSharedField::operator=(QDSharedFieldBody* newBody)
{
    QDNote::operator=(static_cast<QDNoteBody*>(newBody));
    return *this;
}

void QDSharedField::ValidateNoteType(DWORD notetype) const
{
    // The class bit alone decides here; unlike a subform, a shared field has no extension to test.
    if (!(notetype & NOTE_CLASS_FIELD))
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
}

void QDSharedField::ValidateNoteType(const QDNoteBody* note) const
{
    QDCheckDesignBody(note, QDCLASSID_QDSHAREDFIELDBODY);
}

void QDSharedField::ValidateNoteType(const QDNote& other) const
{
    QDCheckDesignHandle(other, QDCLASSID_QDSHAREDFIELD, QDCLASSID_QDSHAREDFIELDBODY, 0);
}

QDRESULT QDSharedField::GetField(QDFormField* field) const
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    if (!GetNoteBody())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    // The definition the body bound when it opened, which knows this note as its shared field.
    return static_cast<QDSharedFieldBody*>(GetNoteBody())->GetField(field);
}

QDSharedField QDSharedFieldArray::operator[](DWORD index) const
{
    QDSharedField field;
    GetNote(index, &field);
    return field;
}
