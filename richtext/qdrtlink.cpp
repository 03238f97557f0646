/*
 * qdrtlink.cpp: link records in rich text. The link form names its target through an index into
 * the note's link table, the export form carries the target; the target is kept beside the record
 * so that a link answers without the table. The handles find and open what a link names. Its
 * rule: of the three zero-ended texts behind the fixed part, a reader accepts fewer.
 */
#include "qdrtlink.h"

#include <cstring>
#include <string>

#include "pcmem.h"
#include "qdhotspt.h"
#include "qditemar.h"
#include "qdlinks.h"
#include "qdrtcrsr.h"
#include "qdrtext.h"
#include "qdsession.h"
#include "qdrtitem.h"

namespace {

/* One zero-ended text of the area from `at`; a text without its zero byte ends with the area. */
std::string TextAt(const std::string& area, size_t at)
{
    // Offsets may lie past the end, and substr would throw there, so such a text counts as empty.
    // This lets ReadTexts ask for the texts of a record that stores fewer than three.
    if (at >= area.size())
        return std::string();
    // For the area "ab\0cd", offset 0 gives "ab". Offset 3 finds no further zero byte and gives
    // "cd" up to the end.
    size_t end = area.find('\0', at);
    return area.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

QDString FromPlatform(const std::string& text)
{
    return QDString(QDPlatformText(text.c_str()), (DWORD)text.size());
}

// The copy stops at the first zero byte, so a text handed to Area holds none of its own. A zero
// inside the description would otherwise be read back as its end, and the rest would turn up as
// the server hint.
std::string ToPlatform(const QDString& text)
{
    const char* bytes = text.GetPlatformTextPtr();
    return std::string(bytes, std::strlen(bytes));
}

// Compares the raw bytes, so it works for ids and times that have no comparison of their own. An
// all-zero value means "not named" in a link target.
template <class T>
bool IsZero(const T& value)
{
    static const BYTE zero[sizeof(T)] = {};
    return std::memcmp(&value, zero, sizeof(T)) == 0;
}

// All bytes have to agree: file, view and note. The conversions use this to make sure that the
// record or table entry and the kept target still name the same thing.
bool SameLink(const NOTELINK& a, const NOTELINK& b)
{
    return std::memcmp(&a, &b, sizeof(NOTELINK)) == 0;
}

/* The type a target names: a database, a view, a document. */
QDRTTYPE TypeOf(const NOTELINK& target)
{
    // The view is tested first, so a target with a note id but a zero view id counts as a database
    // link. A document link needs both ids.
    return IsZero(target.view) ? QDRTTYPE_DATABASE_LINK
           : IsZero(target.note) ? QDRTTYPE_VIEW_LINK
                                 : QDRTTYPE_DOCUMENT_LINK;
}

/* The three texts as the text area stores them, each with its zero byte. */
std::string Area(const std::string& description, const std::string& hint, const std::string& anchor)
{
    // The texts "ab", "" and "x" become the six bytes a, b, 0, 0, x, 0. All three zero bytes are
    // written even for empty texts, so the result is at least three bytes long and ReadTexts finds
    // each text by the lengths before it.
    std::string area = description;
    area += '\0';
    area += hint;
    area += '\0';
    area += anchor;
    area += '\0';
    return area;
}

}  // namespace

// Builds the body of a link already stored in rich text. The fixed part gives the target, directly
// in export form or through the link table in link form. The type is derived last, from the target
// and the anchor text, and anything unreadable throws, so no half-read link comes into being.
QDRTLinkBody::QDRTLinkBody(WORD signature, WORD pool, DWORD offset, DWORD length, QDLinks* links,
                           const QDPellumSession* session)
    : QDRTElementBody(signature, pool, offset, length), LinkTarget{}
{
    SetRTType(QDRTTYPE_LINK);
    if (!session)
        QDThrow(QDERR_INVALID_PARAMETER);
    SetSession(session);
    if (signature != SIG_CDLINK && signature != SIG_CDLINKEXPORT)
        QDThrow(QDERR_DIFFERENT_RICH_TEXT_TYPE);
    Fixed fixed{};
    if (signature == SIG_CDLINK) {
        // A link-form record needs the caller to pass a table. A table handle that is null is
        // accepted: the target then stays all zero, and the link counts as a database link unless
        // it has an anchor text.
        if (!links)
            QDThrow(QDERR_CORRUPT);
        QDThrowIfError(ReadFixed(&fixed));
        if (!links->IsNull())
            LinkTarget = (*links)[fixed.LinkID];
    } else {
        QDThrowIfError(ReadFixed(&fixed));
        LinkTarget = fixed.Target;
    }
    // The ids can tell only database, view and document links apart. A non-empty anchor text
    // overrides them, because the anchor is stored in the text area and not in the target.
    QDRTTYPE type = TypeOf(LinkTarget);
    std::string anchor;
    QDThrowIfError(ReadTexts(nullptr, nullptr, &anchor, nullptr));
    if (!anchor.empty())
        type = QDRTTYPE_ANCHOR_LINK;
    SetRTType(type);
}

// Makes a link record of the fixed part alone, with id 0 and no text area, so ReadTexts answers
// three empty texts. The type is taken from the caller, since the zero target kept here could only
// say "database".
QDRTLinkBody::QDRTLinkBody(QDRTTYPE type) : QDRTElementBody(0), LinkTarget{}
{
    SetRTType(type);
    CDLINK fixed{SIG_CDLINK, (WORD)ODSLength(ODS_CDLINK), 0};
    QDThrowIfError(WriteODS(ODS_CDLINK, &fixed, 0, 0));
}

// Makes an export-form link from ids alone: nothing is opened or looked up, so the target need not
// exist. A missing view or note id leaves its part of the target zero, and that decides the link's
// type.
QDRTLinkBody::QDRTLinkBody(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID, const UNIVERSALNOTEID* noteID,
                           const QDString& description, const QDString& serverHint, const QDString& anchorText,
                           const QDPellumSession* session)
    : QDRTElementBody(SIG_CDLINKEXPORT), LinkTarget{}
{
    if (IsZero(replicaID) || !session)
        QDThrow(QDERR_INVALID_PARAMETER);
    SetSession(session);
    NOTELINK target{};
    target.file = replicaID;
    if (viewID)
        target.view = *viewID;
    if (noteID)
        target.note = *noteID;
    // Converted before the test so that the check is made on the bytes that will be stored. An
    // anchor lies in a document, so an anchor text goes only with a target that has both a view id
    // and a note id.
    const std::string anchor = ToPlatform(anchorText);
    if (!anchor.empty() && TypeOf(target) != QDRTTYPE_DOCUMENT_LINK)
        QDThrow(QDERR_ANCHOR_LINK_DATA_INCONSISTENT);
    WriteExport(target, ToPlatform(description), ToPlatform(serverHint), anchor);
}

// Writes the record first and changes the kept target and the type only when that succeeded. A
// failed write throws and leaves both as they were.
void QDRTLinkBody::WriteExport(const NOTELINK& target, const std::string& description, const std::string& hint,
                               const std::string& anchor)
{
    QDThrowIfError(WriteRecord(SIG_CDLINKEXPORT, 0, target, Area(description, hint, anchor)));
    LinkTarget = target;
    SetRTType(anchor.empty() ? TypeOf(target) : QDRTTYPE_ANCHOR_LINK);
}

// Replaces the whole record, in either form. Only one of linkID and target is used, depending on
// the signature, so callers can pass both as ReadFixed filled them. Failures come back unreported,
// and the callers report or throw them.
QDRESULT QDRTLinkBody::WriteRecord(WORD signature, WORD linkID, const NOTELINK& target, const std::string& area)
{
    const WORD structure = signature == SIG_CDLINK ? ODS_CDLINK : ODS_CDLINKEXPORT;
    // The length is the fixed part as stored plus the text area. A length of 0xFFFF is odd, would
    // be padded to 0x10000 and is refused, so the longest record that passes has 0xFFFE bytes.
    const DWORD head = ODSLength(structure);
    const DWORD length = head + (DWORD)area.size();
    // The length field has 16 bits and the record is stored padded to even: a longer record would
    // be read back cut short.
    if (length + (length & 1) > 0xFFFFu)
        return QDERR_INVALID_PARAMETER;
    // The block is sized for the padded record, while the header written below carries the
    // unpadded length. ReadTexts goes by the header, so the padding byte is not taken for text.
    SwitchToValueBlock(length + (length & 1));
    QDRESULT status;
    if (signature == SIG_CDLINK) {
        CDLINK fixed{SIG_CDLINK, (WORD)length, linkID};
        status = WriteODS(ODS_CDLINK, &fixed, 0, length);
    } else {
        CDLINKEXPORT fixed{SIG_CDLINKEXPORT, (WORD)length, target};
        status = WriteODS(ODS_CDLINKEXPORT, &fixed, 0, length);
    }
    // The area is empty when the record being rewritten had only its fixed part. Nothing is left
    // to write behind the header then.
    if (status || area.empty())
        return status;
    return Write((DWORD)area.size(), area.data(), head, length);
}

namespace {

/* Opens what a construction needs open and closes, in reverse order, what it opened. */
struct OpenedHere {
    // A pointer is set only after an open made here has succeeded, so an object the caller already
    // had open stays open. The pointers borrow the link's own members, which outlive this helper
    // in the constructor.
    QDDatabase* Database = nullptr;
    QDViewFolder* View = nullptr;
    QDDocument* Document = nullptr;
    /* Closes all that is still open here; the first failure. */
    QDRESULT CloseAll()
    {
        // A failure does not stop the remaining closes, and only the first one is kept for the
        // caller. Each pointer is cleared after its close, so when the destructor runs CloseAll
        // again it finds nothing to do.
        QDRESULT first = 0;
        if (Document) {
            QDRESULT status = Document->Close();
            Document = nullptr;
            if (QDIsError(status) && !first)
                first = status;
        }
        if (View) {
            QDRESULT status = View->Close();
            View = nullptr;
            if (QDIsError(status) && !first)
                first = status;
        }
        if (Database) {
            QDRESULT status = Database->Close();
            Database = nullptr;
            if (QDIsError(status) && !first)
                first = status;
        }
        return first;
    }
    // Runs on a throw out of the constructor too, when a second exception leaving a destructor
    // would end the program. Errors are therefore kept from throwing, and the status is dropped.
    ~OpenedHere()
    {
        QDThrowAllErrorsScope quiet(0);
        CloseAll();
    }
};

// A handle counts as given when it has a note body or at least names a database. The constructors
// below pass default-made handles for "not given", and the lookups use the same test to see
// whether a linked object is already kept.
bool IsBound(const QDNote& note)
{
    return note.GetNoteBody() != nullptr || !note.GetDatabase().IsNull();
}

// Handles on the same body match at once, and so do two handles without one. Otherwise the
// database ids decide. If either id can't be had, the answer is "different" instead of an error.
bool SameDatabase(QDDatabase& a, QDDatabase& b)
{
    if (a.GetDatabaseBody() == b.GetDatabaseBody())
        return true;
    QDThrowAllErrorsScope quiet(0);
    const TIMEDATE* one = a.GetDatabaseID();
    const TIMEDATE* two = b.GetDatabaseID();
    return one && two && std::memcmp(one, two, sizeof(TIMEDATE)) == 0;
}

}  // namespace

QDRTLinkBody::QDRTLinkBody(const QDDatabase& database, const QDViewFolder& view, const QDDocument& document)
    : QDRTLinkBody(database, view, document, QDAnchorLocation())
{
}

// Builds an export-form link from live objects. It checks the combination, completes the document
// and the database from what was given, opens what is closed, reads the names and ids, closes
// again and only then writes the record. Every failure throws.
QDRTLinkBody::QDRTLinkBody(const QDDatabase& database, const QDViewFolder& view, const QDDocument& document,
                           const QDAnchorLocation& anchor)
    : QDRTElementBody(SIG_CDLINKEXPORT), LinkTarget{}
{
    const bool databaseGiven = !database.IsNull();
    const bool viewGiven = IsBound(view);
    bool documentGiven = IsBound(document);
    const bool anchorGiven = !anchor.IsNull();
    if (!databaseGiven && !viewGiven && !documentGiven)
        QDThrow(QDERR_INVALID_PARAMETER);
    // A document needs its view: with a zero view id the target would be read back as a plain
    // database link.
    if (documentGiven && !viewGiven)
        QDThrow(QDERR_INVALID_PARAMETER);
    // Without a database the link has to find one through its document, so a view must come with a
    // document or with an anchor that leads to one. A view alone is not enough.
    if (!databaseGiven && (!viewGiven || (!documentGiven && !anchorGiven)))
        QDThrow(QDERR_INVALID_PARAMETER);
    if (viewGiven)
        LinkedView = view;
    if (documentGiven)
        LinkedDocument = document;
    // When a document is given as well, the place of the anchor is not looked at and only its text
    // is used. This is how an anchor that stands in no rich text can be passed along with its
    // document.
    if (anchorGiven && !documentGiven) {
        // The anchor names its document through the rich text that holds it.
        QDRichText item;
        QDRESULT status = QDRTQuietItem(anchor.GetRTObjectBody(), &item);
        if (status || item.IsNull())
            QDThrow(QDERR_ANCHOR_LOCATION_NOT_RICH);
        LinkedDocument = item.GetNote();
        documentGiven = IsBound(LinkedDocument);
    }

    // Whatever is opened here is closed again on every path, a throw included.
    OpenedHere opened;
    if (!databaseGiven) {
        // A bound document names its database; the document itself is opened only once that is.
        LinkedDatabase = LinkedDocument.GetDatabase();
    } else {
        LinkedDatabase = database;
    }
    if (LinkedDatabase.IsNull())
        QDThrow(QDERR_CORRUPT);
    // The type follows from what the caller gave and not from the ids read later. An anchor wins
    // over everything else, then the first part that is lacking decides.
    const QDRTTYPE type = anchorGiven ? QDRTTYPE_ANCHOR_LINK
                          : !viewGiven ? QDRTTYPE_DATABASE_LINK
                          : !documentGiven ? QDRTTYPE_VIEW_LINK
                                           : QDRTTYPE_DOCUMENT_LINK;
    // The title, server, replica id and session are read below from the open database. It is noted
    // for closing only after the open succeeded.
    if (!LinkedDatabase.IsOpen()) {
        QDThrowIfError(LinkedDatabase.Open());
        opened.Database = &LinkedDatabase;
    }
    QDString title = LinkedDatabase.GetTitle();
    QDString server = LinkedDatabase.GetServer();
    NOTELINK target{};
    if (const TIMEDATE* replica = LinkedDatabase.GetReplicaID())
        target.file = *replica;
    SetSession(LinkedDatabase.GetSession());

    QDString viewName;
    if (viewGiven) {
        if (!LinkedView.IsOpen()) {
            QDDatabase viewDatabase = LinkedView.GetDatabase();
            // A view that belongs to another database than the linked one is opened with the
            // linked database passed along. The check on its entry database below then decides
            // whether the view may be used.
            QDRESULT status = SameDatabase(viewDatabase, LinkedDatabase) ? LinkedView.Open(0)
                                                                         : LinkedView.Open(0, LinkedDatabase);
            QDThrowIfError(status);
            opened.View = &LinkedView;
        }
        viewName = LinkedView.GetName();
        if (const UNIVERSALNOTEID* id = LinkedView.GetUniversalID())
            target.view = *id;
        // A view that shows another database's documents cannot lead to this one.
        QDDatabase entries = LinkedView.GetEntryDatabase();
        if (!SameDatabase(entries, LinkedDatabase))
            QDThrow(QDERR_INVALID_PARAMETER);
    }
    if (documentGiven) {
        if (!LinkedDocument.IsOpen()) {
            QDThrowIfError(LinkedDocument.Open(0));
            opened.Document = &LinkedDocument;
        }
        if (const UNIVERSALNOTEID* id = LinkedDocument.GetUniversalID())
            target.note = *id;
    }
    // Everything the record needs has been read by now. Closing here and not in the destructor
    // lets a failed close throw before the record is written.
    QDThrowIfError(opened.CloseAll());

    std::string description = ToPlatform(title);
    // A database link is described by the title alone. For the title Sales and the view Open, the
    // other kinds get: Database 'Sales', View 'Open'.
    if (type != QDRTTYPE_DATABASE_LINK)
        description = "Database '" + description + "', View '" + ToPlatform(viewName) + "'";
    WriteExport(target, description, ToPlatform(server), anchorGiven ? ToPlatform(anchor.GetText()) : std::string());
    // WriteExport chose a type from the ids and the anchor text, and the type found above replaces
    // it. The two differ when an anchor with an empty text was given: the link is still an anchor
    // link.
    SetRTType(type);
}

// Takes over what the link keeps beside its record and leaves the rest to the base class. A link
// without a session adopts the source's session, while two links of different sessions can't be
// copied onto each other.
QDRESULT QDRTLinkBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source || source == this)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (IsClosed() || source->IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    // The cast below is unchecked, so the class id has to be tested first.
    if (source->GetClassID() != QDCLASSID_QDRTLINKBODY)
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    auto* link = static_cast<QDRTLinkBody*>(source);
    if (GetSession() && link->GetSession() && GetSession() != link->GetSession())
        return QDReport(QDERR_CORRUPT);
    if (!GetSession())
        SetSession(link->GetSession());
    // The target must travel with the record: both conversions compare the two and refuse with
    // QDERR_CORRUPT when they differ.
    LinkTarget = link->LinkTarget;
    LinkedDatabase = link->LinkedDatabase;
    LinkedView = link->LinkedView;
    LinkedDocument = link->LinkedDocument;
    return QDRTElementBody::CopyRTObject(source, option);
}

QDRTLinkBody::~QDRTLinkBody()
{
    Close();
}

// Lets go of the linked objects before the base closes, the document and view ahead of the
// database they belong to. The destructor calls it too, so a link that was never closed gives them
// up the same way.
QDRESULT QDRTLinkBody::Close()
{
    LinkedDocument = QDDocument();
    LinkedView = QDViewFolder();
    LinkedDatabase = QDDatabase();
    return QDRTElementBody::Close();
}

// Reads the head of the record in either form and is the first step of the readers, setters and
// conversions. Statuses come back unreported: callers that return a status report it, the others
// throw it.
QDRESULT QDRTLinkBody::ReadFixed(Fixed* fixed) const
{
    if (IsClosed())
        return QDERR_ALREADY_CLOSED;
    const WORD signature = GetCDSignature();
    if (signature != SIG_CDLINK && signature != SIG_CDLINKEXPORT)
        return QDERR_CORRUPT;
    const WORD structure = signature == SIG_CDLINK ? ODS_CDLINK : ODS_CDLINKEXPORT;
    // This is the length of the fixed part as stored, which need not match the size of the
    // structure in memory. It is also the offset at which the text area begins.
    fixed->Head = ODSLength(structure);
    // A record shorter than its fixed part is damage, never a link with a made-up target.
    if (RecordSize() < fixed->Head)
        return QDERR_CORRUPT;
    // Each form lacks one field, which is filled with zero: a link-form record gives no target, an
    // export-form record gives id 0.
    if (signature == SIG_CDLINK) {
        CDLINK link{};
        if (QDRESULT status = ReadODS(ODS_CDLINK, &link, 0))
            return status;
        *fixed = {link.Signature, link.Length, link.LinkID, {}, fixed->Head};
    } else {
        CDLINKEXPORT link{};
        if (QDRESULT status = ReadODS(ODS_CDLINKEXPORT, &link, 0))
            return status;
        *fixed = {link.Signature, link.Length, 0, link.NoteLink, fixed->Head};
    }
    return 0;
}

// Splits the text area into its three texts. Pass null for what isn't wanted. The area comes back
// byte for byte, for callers that move it into a new record unchanged.
QDRESULT QDRTLinkBody::ReadTexts(std::string* description, std::string* hint, std::string* anchor,
                                 std::string* area) const
{
    Fixed fixed{};
    if (QDRESULT status = ReadFixed(&fixed))
        return status;
    const DWORD head = fixed.Head;
    // The length field comes from the record itself. Below the fixed part the subtraction that
    // follows would wrap to a huge size, and above the record's size the read would run past its
    // end.
    if (fixed.Length < head || fixed.Length > RecordSize())
        return QDERR_CORRUPT;
    std::string bytes(fixed.Length - head, '\0');
    if (!bytes.empty())
        if (QDRESULT status = Read((DWORD)bytes.size(), bytes.data(), head))
            return status;
    // Each text starts one byte behind the zero of the text before it. In "ab\0cd\0x\0" they start
    // at 0, 3 and 6. With only "ab\0cd\0" the size 6 is not greater than 2 + 2 + 2, so the anchor
    // is empty.
    std::string d = TextAt(bytes, 0);
    std::string h = bytes.size() > d.size() + 2 ? TextAt(bytes, d.size() + 1) : std::string();
    std::string a = bytes.size() > d.size() + h.size() + 2 ? TextAt(bytes, d.size() + h.size() + 2) : std::string();
    if (description)
        *description = d;
    if (hint)
        *hint = h;
    if (anchor)
        *anchor = a;
    if (area)
        *area = bytes;
    return 0;
}

// A link in export form has no id and answers 0, the same value as a link to the first table
// entry.
DWORD QDRTLinkBody::GetLinkID() const
{
    Fixed fixed{};
    QDThrowIfError(ReadFixed(&fixed));
    return fixed.LinkID;
}

// The getters that return a value have no room for a status, so a record that can't be read
// throws.
QDString QDRTLinkBody::GetDescription() const
{
    std::string text;
    QDThrowIfError(ReadTexts(&text, nullptr, nullptr, nullptr));
    return FromPlatform(text);
}

QDString QDRTLinkBody::GetAnchorText() const
{
    std::string text;
    QDThrowIfError(ReadTexts(nullptr, nullptr, &text, nullptr));
    return FromPlatform(text);
}

// The result is cleared before reading, so a failure leaves no old hint behind. An empty hint is
// the warning QDWARN_NOT_FOUND and not an error, and FindLinkedDatabase counts on that difference.
QDRESULT QDRTLinkBody::GetLinkedServerHint(QDString* hint) const
{
    if (!hint)
        return QDReport(QDERR_INVALID_PARAMETER);
    *hint = QDString();
    std::string text;
    if (QDRESULT status = ReadTexts(nullptr, &text, nullptr, nullptr))
        return QDReport(status);
    *hint = FromPlatform(text);
    return text.empty() ? QDWARN_NOT_FOUND : 0;
}

// Changes only the id in the record, not the target kept beside it. The new id therefore has to
// name an entry with the same target, or a later ConvertLinkToExport answers QDERR_CORRUPT.
QDRESULT QDRTLinkBody::SetLinkID(DWORD id)
{
    Fixed fixed{};
    if (QDRESULT status = ReadFixed(&fixed))
        return QDReport(status);
    if (fixed.Signature != SIG_CDLINK)
        return QDReport(QDERR_WRONG_SITUATION);
    // The stored id has 16 bits: a larger one would silently point at another entry.
    if (id > 0xFFFFu)
        return QDReport(QDERR_INVALID_PARAMETER);
    // An unchanged id needs no write.
    if (id == fixed.LinkID)
        return 0;
    CDLINK link{fixed.Signature, fixed.Length, (WORD)id};
    return QDReport(WriteODS(ODS_CDLINK, &link, 0, fixed.Length));
}

// Compares the new text with the stored one as bytes and takes the cheaper of two ways: an
// overwrite in place for equal lengths, a whole new record otherwise.
QDRESULT QDRTLinkBody::SetDescription(const QDString& description)
{
    Fixed fixed{};
    std::string old, area;
    if (QDRESULT status = ReadFixed(&fixed))
        return QDReport(status);
    if (QDRESULT status = ReadTexts(&old, nullptr, nullptr, &area))
        return QDReport(status);
    const std::string text = ToPlatform(description);
    if (text.size() == old.size()) {
        // The same length overwrites in place: nothing behind it moves.
        if (text.empty() || text == old)
            return 0;
        return QDReport(Write((DWORD)text.size(), text.data(), fixed.Head, fixed.Length));
    }
    // The description is replaced; what followed it (its zero byte, hint, anchor) moves as a block.
    std::string record = text + (area.size() > old.size() ? area.substr(old.size()) : std::string());
    // With the area "ab\0h\0x\0" and the new text "xyz" the record gets "xyz\0h\0x\0". Signature,
    // id and target are handed back as read, so the form of the link does not change.
    return QDReport(WriteRecord(fixed.Signature, fixed.LinkID, fixed.Target, record));
}

QDRESULT QDRTLinkBody::SetAnchorText(const QDString& anchorText)
{
    Fixed fixed{};
    std::string description, hint, area;
    if (QDRESULT status = ReadFixed(&fixed))
        return QDReport(status);
    if (QDRESULT status = ReadTexts(&description, &hint, nullptr, &area))
        return QDReport(status);
    const std::string anchor = ToPlatform(anchorText);
    std::string record;
    // More bytes than the first two texts with their zeros means that an anchor part is stored.
    // The bytes before it are kept as they are, six of them for "ab" and "cd", and the new anchor
    // replaces what followed. A shorter area may lack a zero byte and is built anew from its
    // texts.
    if (area.size() > description.size() + hint.size() + 2)
        record = area.substr(0, description.size() + hint.size() + 2) + anchor + '\0';
    else
        record = Area(description, hint, anchor);
    return QDReport(WriteRecord(fixed.Signature, fixed.LinkID, fixed.Target, record));
}

// Keeps a link right when entries of the link table move. Ids from `first` on shift by `delta` and
// lower ones stay: with first 4 and delta -1, id 5 becomes 4 and id 2 is kept. The sum is stored
// in 16 bits, so the caller must pass values that keep it in range.
QDRESULT QDRTLinkBody::ResetLinkIDs(DWORD first, LONG delta)
{
    QDASSERT(delta != 0);
    Fixed fixed{};
    if (QDRESULT status = ReadFixed(&fixed))
        return QDReport(status);
    if (fixed.Signature == SIG_CDLINK) {
        CDLINK link{fixed.Signature, fixed.Length, fixed.LinkID};
        if (link.LinkID >= first)
            link.LinkID = (WORD)(link.LinkID + delta);
        return QDReport(WriteODS(ODS_CDLINK, &link, 0, fixed.Length));
    }
    // An export-form link has no id to shift. It is entered in the link table of the item it
    // stands in instead and becomes a link-form record.
    QDRichText item;
    QDRESULT status = GetRichTextItem(&item);
    // Without an item there is no table to take an id from, so the warning becomes an error here.
    if (status == QDWARN_NOT_FOUND)
        return QDReport(QDERR_CORRUPT);
    if (status)
        return QDReport(status);
    return ConvertExportToLink(item);
}

// Makes a link independent of its note's link table by writing the table entry into the record.
// The texts are carried over byte for byte.
QDRESULT QDRTLinkBody::ConvertLinkToExport(const QDLinks& links)
{
    Fixed fixed{};
    if (QDRESULT status = ReadFixed(&fixed))
        return QDReport(status);
    // Without a table only a link that already carries its target can be accepted, since an id
    // alone can't be resolved.
    if (links.IsNull())
        return fixed.Signature == SIG_CDLINKEXPORT ? 0 : QDReport(QDERR_CORRUPT);
    // A link already in export form is left alone, so converting twice does no harm.
    if (fixed.Signature != SIG_CDLINK)
        return 0;
    // The entry must still be the one the link was read with. If the table changed without the id
    // following it, the export would carry another target.
    NOTELINK entry = links[fixed.LinkID];
    if (!SameLink(entry, LinkTarget))
        return QDReport(QDERR_CORRUPT);
    std::string area;
    if (QDRESULT status = ReadTexts(nullptr, nullptr, nullptr, &area))
        return QDReport(status);
    return QDReport(WriteRecord(SIG_CDLINKEXPORT, 0, entry, area));
}

// The reverse of ConvertLinkToExport: the target goes into the link table of the given item and
// the record keeps only the id. The record is rewritten last, so a failure in an earlier step
// leaves it in export form.
QDRESULT QDRTLinkBody::ConvertExportToLink(const QDRichText& target)
{
    Fixed fixed{};
    if (QDRESULT status = ReadFixed(&fixed))
        return QDReport(status);
    if (fixed.Signature != SIG_CDLINKEXPORT || target.IsNull())
        return QDReport(QDERR_WRONG_SITUATION);
    // The record and the target kept beside it must agree, or the table entry would differ from
    // what the link answers.
    if (!SameLink(fixed.Target, LinkTarget))
        return QDReport(QDERR_CORRUPT);
    DWORD id = 0;
    if (QDRESULT status = target.GetRichTextBody()->AddNoteLinkToLinkArray(fixed.Target, &id))
        return QDReport(status);
    // The stored id has 16 bits: a table that long cannot be named from a link.
    if (id > 0xFFFFu)
        return QDReport(QDERR_CORRUPT);
    std::string area;
    if (QDRESULT status = ReadTexts(nullptr, nullptr, nullptr, &area))
        return QDReport(status);
    return QDReport(WriteRecord(SIG_CDLINK, (WORD)id, fixed.Target, area));
}

// Prepares a link for moving between rich texts. Ids count only within one note's table, so from
// note to note it goes through the export form. Leaving a note stops at the export form, entering
// one needs only the second step, and between two rich texts outside any note nothing changes.
QDRESULT QDRTLinkBody::ConvertLinks(const QDRichText& source, const QDRichText& target)
{
    const bool targetInNote = !target.IsNull() && target.IsNoteItem();
    if (!source.IsNull() && source.IsNoteItem()) {
        QDLinks links;
        QDRESULT status = source.GetRichTextBody()->GetLinkArray(&links);
        // A note without a link table is no failure yet: the table handle stays null, and
        // ConvertLinkToExport then accepts only a link already in export form.
        if (status && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        status = ConvertLinkToExport(links);
        if (!targetInNote || status)
            return status;
        return ConvertExportToLink(target);
    }
    if (targetInNote)
        return ConvertExportToLink(target);
    return 0;
}

/* ---- the linked objects ---- */

QDRESULT QDRTLinkBody::FindLinkedDatabase() const
{
    const QDPellumSession* session = GetSession();
    if (!session)
        return QDReport(QDERR_CORRUPT);
    QDString hint;
    QDRESULT status;
    {
        // A missing hint is normal and must arrive as a status, even when the caller has errors
        // set to throw.
        QDThrowAllErrorsScope quiet(0);
        status = GetLinkedServerHint(&hint);
    }
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    if (status == QDWARN_NOT_FOUND)
        hint = QDString("");
    // Bodies keep their session as const; opening the target database is the session's own work.
    return const_cast<QDPellumSession*>(session)->GetDatabase(LinkTarget.file, &LinkedDatabase, hint);
}

// The database is looked up on the first question and answered from the kept handle afterwards.
// The caller's handle is written only on success.
QDRESULT QDRTLinkBody::GetLinkedDatabase(QDDatabase* out) const
{
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    if (LinkedDatabase.IsNull())
        if (QDRESULT status = FindLinkedDatabase())
            return status;
    if (LinkedDatabase.IsNull())
        return QDReport(QDERR_CORRUPT);
    *out = LinkedDatabase;
    return 0;
}

// Looks up the linked document, or the linked view when `document` is false, and keeps it in the
// link. The result is 0, the warning that the note is deleted or does not exist, or the error of
// the lookup.
QDRESULT QDRTLinkBody::FindLinkedNote(bool document)
{
    if (LinkedDatabase.IsNull())
        if (QDRESULT status = FindLinkedDatabase())
            return status;
    if (LinkedDatabase.IsNull())
        return QDReport(QDERR_CORRUPT);
    bool opened = false;
    // Only a database that was closed is opened, and only then is it closed again at the end. A
    // warning from the open does not stop the lookup.
    if (!LinkedDatabase.IsOpen()) {
        if (QDRESULT status = LinkedDatabase.Open(); QDIsError(status))
            return QDReport(status);
        opened = true;
    }
    QDRESULT caught = 0;
    {
        // With errors set to throw, a failed lookup arrives in the catch below. A status that is
        // returned lands in the same variable, so the cases after it are decided in one place.
        QDThrowAllErrorsScope loud(1);
        try {
            if (document)
                caught = LinkedDatabase.GetDocument(&LinkTarget.note, &LinkedDocument);
            else
                caught = LinkedDatabase.GetViewFolder(&LinkTarget.view, &LinkedView);
        } catch (QDRESULT thrown) {
            caught = thrown;
        }
    }
    QDRESULT result = 0;
    // What a deleted note leaves behind is no view or document: the handle refuses its kind.
    auto deleted = [this](const UNID& id) {
        // Fetches the id as a plain note to see whether it is a deleted one. If that fails too,
        // the answer is no, and the error of the first lookup stands.
        QDThrowAllErrorsScope quiet(0);
        try {
            QDNote stub;
            return LinkedDatabase.GetNote(&id, &stub) == 0 && stub.IsDeleted();
        } catch (QDRESULT) {
            return false;
        }
    };
    // The platform says "not found" for a universal id no note has; either code means that.
    if (caught == QDPlatformStatus(ERR_NOT_FOUND) || caught == QDPlatformStatus(ERR_NOTE_NOT_FOUND)) {
        result = QDWARN_NOTE_DELETED_DOES_NOT;
    } else if (caught == QDERR_INCORRECT_NOTE_TYPE_SPECIFIED && deleted(document ? LinkTarget.note : LinkTarget.view)) {
        result = QDWARN_NOTE_DELETED_DOES_NOT;
    } else if (caught) {
        // Whatever the lookup failed of, the database it opened does not stay open.
        result = caught;
    } else if (document ? LinkedDocument.IsDeleted() : LinkedView.IsDeleted()) {
        // The lookup can also succeed and hand back a note marked as deleted, which counts the
        // same as one not found.
        result = QDWARN_NOTE_DELETED_DOES_NOT;
    }
    // A note not found (or a failed lookup) leaves the link without it, to be looked up again.
    if (result == QDWARN_NOTE_DELETED_DOES_NOT || QDIsError(result)) {
        if (document)
            LinkedDocument = QDDocument();
        else
            LinkedView = QDViewFolder();
    }
    // An error of the lookup matters more than a failed close. The close is reported only when
    // there was no such error, and then it also replaces the warning about a deleted note.
    if (opened) {
        QDRESULT status = LinkedDatabase.Close();
        if (QDIsError(status) && !QDIsError(result))
            return QDReport(status);
    }
    return QDReport(result);
}

// Answers from the kept handle and looks the view up only when there is none. After the warning
// about a deleted note the caller gets an empty handle together with that warning, while an error
// leaves the caller's handle untouched.
QDRESULT QDRTLinkBody::GetLinkedView(QDViewFolder* out)
{
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    QDRESULT result = 0;
    if (!IsBound(LinkedView))
        result = FindLinkedNote(false);
    if (QDIsError(result))
        return result;
    *out = LinkedView;
    return result;
}

// Works as GetLinkedView does, for the document. GetAnchorLocation goes through it as well, so the
// document it searches is the one kept in the link.
QDRESULT QDRTLinkBody::GetLinkedDocument(QDDocument* out)
{
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    QDRESULT result = 0;
    if (!IsBound(LinkedDocument))
        result = FindLinkedNote(true);
    if (QDIsError(result))
        return result;
    *out = LinkedDocument;
    return result;
}

// Goes through the document's rich text items in order and stops at the first anchor with the
// wanted text. `out` must be null on entry, since the loop runs only while it is. The result is 0,
// QDWARN_NOT_FOUND or an error, which the caller reports. The document must be open.
QDRESULT QDRTLinkBody::FindAnchor(QDDocument& document, const QDString& text, QDAnchorLocation* out)
{
    QDItemArray items;
    if (QDRESULT status = document.GetItems(&items, TYPE_COMPOSITE))
        return status;
    const DWORD count = items.GetCount();
    for (DWORD i = 0; i < count && out->IsNull(); ++i) {
        QDItem listed = items[i];
        QDItemBody* body = listed.GetItemBody();
        // Composite items include the note's font table, which holds no rich text.
        if (!body || body->GetClassID() != QDCLASSID_QDRICHTEXTBODY)
            continue;
        QDRichText richText(static_cast<QDRichTextBody*>(body));
        QDRTCursor cursor;
        QDRESULT status = richText.GetCursor(&cursor);
        if (QDIsError(status))
            return status;
        if (status)
            continue;  // rich text without a position holds no anchor
        QDRTObject found;
        // The walk ends when the cursor answers anything but 0, which includes the plain end of
        // the anchors.
        for (status = cursor.GotoFirst(QDRTTYPE_ANCHOR_LOCATION, &found); status == 0 && !found.IsNull();
             status = cursor.GotoNext(QDRTTYPE_ANCHOR_LOCATION, &found)) {
            QDAnchorLocation anchor(found);
            if (QDStringCompare(anchor.GetText(), text, 0) == 0) {
                *out = anchor;
                break;
            }
        }
        // A warning only means that this item has no further anchor and the next one is tried. An
        // error ends the whole search.
        if (QDIsError(status))
            return status;
    }
    return out->IsNull() ? QDWARN_NOT_FOUND : 0;
}

// Finds the place an anchor link leads to: its text comes from the record, its document through
// GetLinkedDocument, and FindAnchor does the search. On success the document stays open for the
// location found, otherwise whatever was opened here is closed again.
QDRESULT QDRTLinkBody::GetAnchorLocation(QDAnchorLocation* out)
{
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!IsType(QDRTTYPE_ANCHOR_LINK))
        return QDReport(QDERR_LINK_NOT_ANCHOR_LINK);
    *out = QDAnchorLocation();
    std::string text;
    if (QDRESULT status = ReadTexts(nullptr, nullptr, &text, nullptr))
        return QDReport(status);
    // The type alone does not prove that there is a text, as a link made from an anchor with an
    // empty text shows. An empty text names no anchor to look for.
    if (text.empty())
        return QDReport(QDERR_ANCHOR_LINK_DATA_INCONSISTENT);
    QDDocument document;
    QDRESULT status;
    {
        QDThrowAllErrorsScope quiet(0);
        status = GetLinkedDocument(&document);
    }
    if (status == QDWARN_NOT_FOUND)
        return QDReport(QDERR_ANCHOR_LINK_DATA_INCONSISTENT);
    // Warnings end the call here too: for a deleted note the document handle is empty and there is
    // nothing to search.
    if (status)
        return QDReport(status);

    // The items can be read only from an open document; the search opens what it needs on the
    // link's own handles, so that what it leaves open for a found anchor is what the link names.
    QDDatabase database = LinkedDocument.GetDatabase();
    bool openedDatabase = false, openedDocument = false;
    // The database is opened before the document, and each flag is set only after its open
    // succeeded. If the document can't be opened, a database opened here is closed again before
    // returning.
    if (!LinkedDocument.IsOpen()) {
        if (!database.IsNull() && !database.IsOpen()) {
            if (QDRESULT opened = database.Open(); QDIsError(opened))
                return QDReport(opened);
            openedDatabase = true;
        }
        if (QDRESULT opened = LinkedDocument.Open(0); QDIsError(opened)) {
            if (openedDatabase)
                database.Close();
            return QDReport(opened);
        }
        openedDocument = true;
    }
    try {
        // Errors should come back as statuses during the search. Constructors and value getters
        // may throw all the same, and the catch turns that into a status, so the cleanup below
        // runs either way.
        QDThrowAllErrorsScope quiet(0);
        status = FindAnchor(LinkedDocument, FromPlatform(text), out);
    } catch (QDRESULT thrown) {
        status = thrown;  // an anchor record that cannot be read
    }
    if (status != 0) {
        // Nothing found holds the document: it goes back to how the search found it.
        *out = QDAnchorLocation();
        // The result of the search is what the caller should learn, so failures of these closes
        // are not thrown and not reported.
        QDThrowAllErrorsScope quiet(0);
        if (openedDocument)
            LinkedDocument.Close();
        if (openedDatabase)
            database.Close();
    }
    return QDReport(status);
}

/* ---- the handles ---- */

QDDatabaseLink::QDDatabaseLink(const TIMEDATE replicaID, const QDString& description, const QDPellumSession* session)
{
    *this = new QDRTLinkBody(replicaID, nullptr, nullptr, description, QDString(""), QDString(""), session);
}

QDDatabaseLink::QDDatabaseLink(const QDDatabase& database)
{
    *this = new QDRTLinkBody(database, QDViewFolder(), QDDocument());
}

QDDatabaseLink& QDDatabaseLink::operator=(const QDDatabaseLink& other)
{
    QDRTObject::operator=(other);
    return *this;
}

QDDatabaseLink& QDDatabaseLink::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

// A null object passes, so an empty handle can be taken over. The overload below applies the same
// rule to a body.
void QDDatabaseLink::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && !object.IsType(QDRTTYPE_LINK))
        QDThrow(QDERR_CONVERSION);
}

void QDDatabaseLink::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_LINK))
        QDThrow(QDERR_CONVERSION);
}

// Gives the link body behind the handle, for methods that return a value and so can only throw.
// Methods that return a status go through ForwardResultAs instead.
QDRTLinkBody* QDDatabaseLink::LinkOrThrow() const
{
    return ForwardValueAs<QDRTLinkBody>([](QDRTLinkBody* link) { return link; });
}

DWORD QDDatabaseLink::GetLinkID() const
{
    return LinkOrThrow()->GetLinkID();
}

QDString QDDatabaseLink::GetDescription() const
{
    return LinkOrThrow()->GetDescription();
}

const TIMEDATE& QDDatabaseLink::GetLinkedDatabaseReplicaID() const
{
    return LinkOrThrow()->GetLinkedDatabaseReplicaID();
}

int QDDatabaseLink::ValidateLink() const
{
    LinkOrThrow();
    QDThrow(QDERR_NOT_IMPLEMENTED);
}

QDRESULT QDDatabaseLink::SetLinkID(DWORD id)
{
    return ForwardResultAs<QDRTLinkBody>([&](QDRTLinkBody* link) { return link->SetLinkID(id); });
}

QDRESULT QDDatabaseLink::SetDescription(const QDString& description)
{
    return ForwardResultAs<QDRTLinkBody>([&](QDRTLinkBody* link) { return link->SetDescription(description); });
}

QDRESULT QDDatabaseLink::GetLinkedServerHint(QDString* hint) const
{
    return ForwardResultAs<QDRTLinkBody>([&](QDRTLinkBody* link) { return link->GetLinkedServerHint(hint); });
}

QDRESULT QDDatabaseLink::GetLinkedDatabase(QDDatabase* database) const
{
    return ForwardResultAs<QDRTLinkBody>([&](QDRTLinkBody* link) { return link->GetLinkedDatabase(database); });
}

QDViewLink::QDViewLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID, const QDString& description,
                       const QDPellumSession* session)
{
    // A zero view id would make the body a database link, which this handle doesn't take, so it is
    // refused before the body is built.
    if (!viewID || IsZero(*viewID))
        QDThrow(QDERR_INVALID_PARAMETER);
    *this = new QDRTLinkBody(replicaID, viewID, nullptr, description, QDString(""), QDString(""), session);
}

QDViewLink::QDViewLink(const QDDatabase& database, const QDViewFolder& view)
{
    *this = new QDRTLinkBody(database, view, QDDocument());
}

QDViewLink& QDViewLink::operator=(const QDViewLink& other)
{
    QDRTObject::operator=(other);
    return *this;
}

QDViewLink& QDViewLink::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

// A document link is accepted as well, because its target also carries a view id.
void QDViewLink::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && !object.IsType(QDRTTYPE_VIEW_LINK) && !object.IsType(QDRTTYPE_DOCUMENT_LINK))
        QDThrow(QDERR_INAPPROPRIATE_FUNCTION);
}

void QDViewLink::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_VIEW_LINK) && !body->IsType(QDRTTYPE_DOCUMENT_LINK))
        QDThrow(QDERR_INAPPROPRIATE_FUNCTION);
}

const UNIVERSALNOTEID& QDViewLink::GetLinkedViewUniversalID() const
{
    return LinkOrThrow()->GetLinkedViewUniversalID();
}

QDRESULT QDViewLink::GetLinkedView(QDViewFolder* view) const
{
    return ForwardResultAs<QDRTLinkBody>([&](QDRTLinkBody* link) { return link->GetLinkedView(view); });
}

QDDocumentLink::QDDocumentLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID, const UNIVERSALNOTEID* noteID,
                               const QDString& description, const QDPellumSession* session)
{
    // Both ids must be there and not zero. With a zero view id the target would count as a
    // database link, with a zero note id as a view link.
    if (!viewID || IsZero(*viewID) || !noteID || IsZero(*noteID))
        QDThrow(QDERR_INVALID_PARAMETER);
    *this = new QDRTLinkBody(replicaID, viewID, noteID, description, QDString(""), QDString(""), session);
}

// No database is passed: the body takes it from the document.
QDDocumentLink::QDDocumentLink(const QDViewFolder& view, const QDDocument& document)
{
    *this = new QDRTLinkBody(QDDatabase(), view, document);
}

QDDocumentLink& QDDocumentLink::operator=(const QDDocumentLink& other)
{
    QDRTObject::operator=(other);
    return *this;
}

QDDocumentLink& QDDocumentLink::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

void QDDocumentLink::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && !object.IsType(QDRTTYPE_DOCUMENT_LINK))
        QDThrow(QDERR_CONVERSION);
}

void QDDocumentLink::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_DOCUMENT_LINK))
        QDThrow(QDERR_CONVERSION);
}

const UNIVERSALNOTEID& QDDocumentLink::GetLinkedDocumentUniversalID() const
{
    return LinkOrThrow()->GetLinkedDocumentUniversalID();
}

QDRESULT QDDocumentLink::GetLinkedDocument(QDDocument* document) const
{
    return ForwardResultAs<QDRTLinkBody>([&](QDRTLinkBody* link) { return link->GetLinkedDocument(document); });
}

/* ---- anchor links ---- */

QDAnchorLink::QDAnchorLink(const QDRTObject& object)
{
    // While the base part of the handle is being built, it can't reach the type test of this
    // class. The test is therefore made here, before the object is taken over.
    ValidateRTType(object);
    QDRTObject::operator=(object);
}

QDAnchorLink::QDAnchorLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID, const UNIVERSALNOTEID* noteID,
                           const QDString& description, const QDString& anchorText, const QDPellumSession* session)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    // Without an anchor text the body is a plain link of the kind the ids name, and the handle
    // holds it all the same: no type test here.
    Rebind(new QDRTLinkBody(replicaID, viewID, noteID, description, QDString(""), anchorText, session), 0);
}

QDAnchorLink::QDAnchorLink(const QDViewFolder& view, const QDDocument& document, const QDString& anchorText)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    // A free anchor only carries the text; it never goes into any rich text.
    const QDAnchorLocation anchor(anchorText);
    *this = new QDRTLinkBody(QDDatabase(), view, document, anchor);
}

// No document is passed: the body finds it through the rich text item that holds the anchor. An
// anchor that stands in no item throws.
QDAnchorLink::QDAnchorLink(const QDViewFolder& view, const QDAnchorLocation& anchor)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    *this = new QDRTLinkBody(QDDatabase(), view, QDDocument(), anchor);
}

QDAnchorLink& QDAnchorLink::operator=(const QDAnchorLink& other)
{
    // What one anchor-link handle holds another may hold too, a plain link made from ids with no
    // anchor text included.
    if (this != &other) {
        // A second handle holds the body while this one changes over, so the body does not depend
        // on `other` staying as it is during the exchange.
        const QDAnchorLink hold(other);
        Rebind(hold.GetRTObjectBody(), 0);
    }
    return *this;
}

QDAnchorLink& QDAnchorLink::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

void QDAnchorLink::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && !object.IsType(QDRTTYPE_ANCHOR_LINK))
        QDThrow(QDERR_CONVERSION);
}

void QDAnchorLink::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_ANCHOR_LINK))
        QDThrow(QDERR_CONVERSION);
}

QDString QDAnchorLink::GetAnchorText() const
{
    return LinkOrThrow()->GetAnchorText();
}

QDRESULT QDAnchorLink::SetAnchorText(const QDString& text)
{
    return ForwardResultAs<QDRTLinkBody>([&](QDRTLinkBody* link) { return link->SetAnchorText(text); });
}

QDRESULT QDAnchorLink::GetAnchorLocation(QDAnchorLocation* anchor) const
{
    return ForwardResultAs<QDRTLinkBody>([&](QDRTLinkBody* link) { return link->GetAnchorLocation(anchor); });
}

/* ---- links created in a container ---- */

/* Each builds its link on the stack and places that link itself (not a copy) at the cursor, with
 * text runs beside it; the handle goes when the call ends, the tree keeps the body. */

namespace {

/* An anchor link made from ids without an anchor text is a plain link that only an anchor-link
 * handle takes as it is; the caller's handle shares the placed link once it is in the tree. */
[[nodiscard]] QDRESULT PlaceAnchorLink(QDRTContainerBody* container, const QDAnchorLink& link, QDRTCursor* cursor,
                         QDAnchorLink* out)
{
    // No handle is passed for the result. The anchor-link assignment below fills it, since that
    // one makes no type test and so takes a plain link too. If the insertion fails, the caller's
    // handle keeps what it had.
    QDRESULT status = container->InsertObject(link, 1, 0, 1, cursor, nullptr);
    if (status == 0 && out)
        *out = link;
    return status;
}

}  // namespace

// The link is complete before the tree is touched. A link that can't be built throws from its
// constructor and leaves container and cursor alone, while a failed insertion comes back as a
// status. The other creating methods work the same way.
QDRESULT QDRTContainerBody::CreateDatabaseLink(const QDDatabase& database, QDRTCursor* cursor, QDDatabaseLink* out)
{
    QDDatabaseLink link(database);
    return InsertObject(link, 1, 0, 1, cursor, out);
}

QDRESULT QDRTContainerBody::CreateDatabaseLink(const TIMEDATE replicaID, const QDString& description,
                                               const QDPellumSession* session, QDRTCursor* cursor, QDDatabaseLink* out)
{
    QDDatabaseLink link(replicaID, description, session);
    return InsertObject(link, 1, 0, 1, cursor, out);
}

QDRESULT QDRTContainerBody::CreateViewLink(const QDDatabase& database, const QDViewFolder& view, QDRTCursor* cursor,
                                           QDViewLink* out)
{
    QDViewLink link(database, view);
    return InsertObject(link, 1, 0, 1, cursor, out);
}

// Made from ids, so no view is opened. Whether the target exists shows only when the link is asked
// for its view.
QDRESULT QDRTContainerBody::CreateViewLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID,
                                           const QDString& description, const QDPellumSession* session,
                                           QDRTCursor* cursor, QDViewLink* out)
{
    QDViewLink link(replicaID, viewID, description, session);
    return InsertObject(link, 1, 0, 1, cursor, out);
}

// The database need not be given, since the link takes it from the document.
QDRESULT QDRTContainerBody::CreateDocumentLink(const QDViewFolder& view, const QDDocument& document,
                                               QDRTCursor* cursor, QDDocumentLink* out)
{
    QDDocumentLink link(view, document);
    return InsertObject(link, 1, 0, 1, cursor, out);
}

QDRESULT QDRTContainerBody::CreateDocumentLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID,
                                               const UNIVERSALNOTEID* noteID, const QDString& description,
                                               const QDPellumSession* session, QDRTCursor* cursor,
                                               QDDocumentLink* out)
{
    QDDocumentLink link(replicaID, viewID, noteID, description, session);
    return InsertObject(link, 1, 0, 1, cursor, out);
}

// An empty anchor text is allowed here and places a plain link of the kind the ids name. A
// non-empty one needs both a view id and a note id, or the constructor throws.
QDRESULT QDRTContainerBody::CreateAnchorLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID,
                                             const UNIVERSALNOTEID* noteID, const QDString& description,
                                             const QDString& anchorText, const QDPellumSession* session,
                                             QDRTCursor* cursor, QDAnchorLink* out)
{
    QDAnchorLink link(replicaID, viewID, noteID, description, anchorText, session);
    return PlaceAnchorLink(this, link, cursor, out);
}

QDRESULT QDRTContainerBody::CreateAnchorLink(const QDViewFolder& view, const QDDocument& document,
                                             const QDString& anchorText, QDRTCursor* cursor, QDAnchorLink* out)
{
    QDAnchorLink link(view, document, anchorText);
    return PlaceAnchorLink(this, link, cursor, out);
}

// The anchor must stand in a rich text item, from which the link gets its document and through
// that its database.
QDRESULT QDRTContainerBody::CreateAnchorLink(const QDViewFolder& view, const QDAnchorLocation& anchor,
                                             QDRTCursor* cursor, QDAnchorLink* out)
{
    QDAnchorLink link(view, anchor);
    return PlaceAnchorLink(this, link, cursor, out);
}
