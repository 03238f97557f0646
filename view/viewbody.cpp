/*
 * viewbody.cpp: view and folder design bodies over their notes: construction by the note
 * factories, opening (the design, and the collection over an entry database), navigators made for
 * callers, saving (a renamed folder is renamed through the platform), closing and freeing, folder
 * membership; and the handle with its forwarders. It reads no entry itself. Its rule: a design
 * changed in the database since the body read it is read again before a navigator is handed out.
 */
#include "qdview.h"

#include <cstring>
#include <string>
#include <memory>

#include "qdform.h"
#include "qdft.h"
#include "pcdesign.h"
#include "pcidtab.h"
#include "pcnote.h"

namespace {

// The class bits sit in the low word and the extension type in bits 16 to 23, so 0x00120034 splits
// into class 0x0034 and extension 0x12. Both must fit: a note of the view class with another
// extension is refused here, in the body's constructor and in the handle's check alike.
bool IsViewType(DWORD notetype)
{
    return (notetype & NOTE_CLASS_VIEW) && ((notetype >> 16) & 0xFF) == QDNOTETYPEEXT_VIEWFOLDER;
}

// The flags an open may carry: the low three bits and bits 16 and 17. Open refuses a value with
// any other bit set, so 0x8 gives an invalid parameter error. A new open flag has to be added here
// as well.
constexpr DWORD kOpenFlagsAccepted = 0x30007u;

}  // namespace

/* ---- Lifecycle ---- */

QDViewFolderBody::QDViewFolderBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status, QDVFTYPE type,
                                   DWORD flags)
    : QDNoteBody(notehandle, db, status), CalendarFormat{}, TableFormat{}, TableFormat2{}
{
    // Runs before the status is looked at, so a body whose note failed to construct still has
    // DesignState cleared. The destructor calls Close, which decides by that state what there is
    // to give back.
    Init(type, db);
    // The base has filled in the extension and the class; they are put back into the one-number
    // layout that IsViewType takes apart. The cast comes before the shift so that it is done in 32
    // unsigned bits.
    if (*status == 0 && !IsViewType(((DWORD)NoteTypeExt << 16) | NoteClass))
        *status = QDERR_INCORRECT_NOTE_TYPE_SPECIFIED;
    if (*status == 0) {
        DesignState |= QDVFSTATE_TYPE_CHECKED;
        // The caller gets a body whose note type is checked and whose design is unread. It keeps
        // the closed error code set by Init until Open is called; CreateViewFolderBody makes its
        // bodies this way.
        if (flags & QDVFOPENFLAGS_NO_OPEN)
            return;
        // A note without an id is not in the database yet, so there is no collection to open. The
        // caller's flags are replaced, not joined, because Open accepts the design only flag only
        // by itself.
        if (NoteID == 0) {
            DesignState |= QDVFSTATE_NEW;
            flags = QDVFOPENFLAGS_DESIGN_ONLY;
        }
        // The factories report the status themselves; nothing is thrown from here.
        try {
            *status = Open(flags);
        } catch (QDRESULT thrown) {
            *status = thrown;
        }
    }
    // Replaces the open order code from Init, so that the closed body carries the actual reason it
    // could not be opened.
    if (*status != 0)
        SetClosedErrorCode(*status);
}

QDViewFolderBody::~QDViewFolderBody()
{
    // A destructor has no one to report to and must not throw: the closes are best effort.
    try {
        // Error throwing is switched off for the length of this block. The scope object stands
        // inside the try so that the setting holds for each of the closes.
        QDThrowAllErrorsScope quiet(0);
        (void)QDViewFolderBody::Close();
        // A collection kept after a design that failed to load goes with the body.
        OwnNavigator.Close();
        // Close reaches Free, and with it this list, only when the design is marked open. A body
        // that never got that far needs the list emptied here; after a normal close it is already
        // empty.
        Navigators.DeleteAllObjects();
    } catch (...) {
        // thrown whatever the switch says: what is left goes with the body's members
    }
}

// Puts the body into its closed starting state, without touching the note or the database. Open
// and Close rely on DesignState starting at zero, since each bit in it records something that has
// to be undone or must not be done twice.
void QDViewFolderBody::Init(QDVFTYPE type, QDDatabaseBody* db)
{
    Columns.SetOwner(this);
    DesignState = 0;
    OpenFlags = 0;
    // The marker for a view without a response column; Free puts the same value back.
    FirstResponseColumn = QDVF_NO_COLUMN;
    SetClosedErrorCode(QDERR_VIEW_FOLDER_OPEN_ORDER);
    QDAssert(type == QDVFTYPE_VIEW || type == QDVFTYPE_FOLDER || type == QDVFTYPE_UNKNOWN,
             "type == QDVFTYPE_VIEW || type == QDVFTYPE_FOLDER || type == QDVFTYPE_UNKNOWN", "viewbody", __LINE__);
    Type = type;
    // Until an open names another one, the entries are taken from the database the design is
    // stored in.
    EntryDatabase = db;
}

// The plain open reads the entries from the design's own database. The other overloads end in the
// same two-argument Open, which does the work.
QDRESULT QDViewFolderBody::Open(DWORD flags)
{
    return Open(flags, GetDatabaseBody());
}

// Opens the collection first and the design second, and marks the body open as the last step. It
// can be called a second time on a body opened for its design alone, and then adds just the
// collection.
QDRESULT QDViewFolderBody::Open(DWORD flags, QDDatabaseBody* entryDb)
{
    // The design only flag must be the whole value. Joined with any other flag it is refused,
    // because those flags concern a collection that such an open does not make.
    if ((flags & ~kOpenFlagsAccepted) || ((flags & QDVFOPENFLAGS_DESIGN_ONLY) && flags != QDVFOPENFLAGS_DESIGN_ONLY))
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!entryDb)
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    bool collectionOnly = false;
    // There are two ways to be open already. A body that has its collection, or one asked again
    // for the design alone, answers with the warning and stays unchanged; a design only body asked
    // for more goes on to the collection.
    if (DesignState & QDVFSTATE_OPEN) {
        // A design opened alone takes its collection later, over the entry database it has.
        if (OpenFlags != QDVFOPENFLAGS_DESIGN_ONLY || flags == QDVFOPENFLAGS_DESIGN_ONLY)
            return QDWARN_ALREADY_OPEN;
        collectionOnly = true;
    } else {
        // Set on a first open only. When a collection is added later, the entryDb argument is
        // checked for null but otherwise not used.
        EntryDatabase = entryDb;
        if (NoteID == 0)
            DesignState |= QDVFSTATE_NEW;
    }
    OpenFlags = flags;
    // The own navigator stays empty in both cases, so it is given the reason. Calls that reach the
    // view through this navigator can then tell a design only open from a view that was not saved
    // yet.
    if (flags == QDVFOPENFLAGS_DESIGN_ONLY)
        OwnNavigator.SetClosedErrorCode(QDERR_OPERATION_NOT_SUPPORTED_QDVFOPENFLAGS);
    else if (DesignState & QDVFSTATE_NEW)
        OwnNavigator.SetClosedErrorCode(QDERR_VIEW_FOLDER_SAVED_BEFORE);
    // Holds the platform's complaint about a bad design while the design is loaded. If InitDesign
    // fails too, its more exact error is returned; if it succeeds, this one is.
    QDRESULT deferred = 0;
    // The collection comes before the design because OpenCollection may close and reopen the note
    // when the stored design is newer. InitDesign then reads from the reopened note; in the
    // opposite order it would have read the older one.
    if (flags != QDVFOPENFLAGS_DESIGN_ONLY && !(DesignState & QDVFSTATE_NEW)) {
        QDRESULT status = OpenCollection(flags);
        // A design the platform cannot index is loaded all the same, so that the caller learns
        // what in it is damaged; only a design that loads leaves the platform's answer.
        if (status == QDPlatformStatus(ERR_COLL_BAD_DESIGN) && !collectionOnly)
            deferred = status;
        else if (status)
            return QDReport(status);
    }
    // The design was loaded by the earlier open and its open mark is still set, so nothing remains
    // to be done.
    if (collectionOnly)
        return 0;
    // Remembers whether this call opened the note. The failure paths below close the note only in
    // that case, and leave a handle the body was constructed with as it was.
    bool opened = false;
    if (!NoteHandle) {
        QDRESULT status;
        try {
            status = QDNoteBody::Open(0);
        } catch (QDRESULT thrown) {
            status = thrown;
        }
        if (QDIsError(status))
            return QDReport(status);
        opened = true;
    }
    // Taken away while the design is being read and set again at the end, so a failed load does
    // not leave the type marked as checked.
    DesignState &= ~QDVFSTATE_TYPE_CHECKED;
    if (QDRESULT status = InitDesign()) {
        if (opened)
            QDNoteBody::Close();
        SetClosedErrorCode(status);
        return QDReport(status);
    }
    // The design loaded without error, yet the view is unusable without its collection. What
    // InitDesign filled in is dropped again and the open fails with the platform's answer.
    if (deferred) {
        if (opened)
            QDNoteBody::Close();
        Free();
        return QDReport(deferred);
    }
    // Set last, after everything that can fail. Close and IsModified take this bit as proof that
    // the design members are filled in.
    DesignState |= QDVFSTATE_OPEN | QDVFSTATE_TYPE_CHECKED;
    return 0;
}

// Makes a database object for the given path and server and opens the view's entries over it. A
// null path or server is passed on as an empty string.
QDRESULT QDViewFolderBody::Open(DWORD flags, const QDString* path, const QDString* server)
{
    QDAssert(GetSession() != nullptr, "session", "viewbody", __LINE__);
    QDDatabase db;
    QDRESULT status = db.CreateDatabaseBody(const_cast<QDPellumSession*>(GetSession()), path ? *path : QDString(),
                                            server ? *server : QDString());
    // The local handle ends with this call. After a successful open, EntryDatabase is what still
    // refers to the database made here.
    if (status == 0)
        status = Open(flags, db.GetDatabaseBody());
    // Any status but zero goes on to the cleanup, the already open warning included. In that case
    // EntryDatabase still names the earlier database, the comparison below fails, and the open
    // view keeps its entries.
    if (status == 0)
        return 0;
    // The database made here is not kept when opening failed.
    if (EntryDatabase.GetDatabaseBody() == db.GetDatabaseBody())
        EntryDatabase = GetDatabaseBody();
    return QDReport(status);
}

// Opens the entry database if needed, makes the body's own navigator over it, and then checks that
// the design the body holds is the stored one. Statuses go back unreported, as Open and Save
// report them. Save calls it too, once a new view has been stored.
QDRESULT QDViewFolderBody::OpenCollection(DWORD flags)
{
    QDDatabaseBody* entry = EntryDatabase.GetDatabaseBody();
    QDAssert(entry != nullptr, "db", "viewbody", __LINE__);
    if (!entry->IsOpen()) {
        QDRESULT status;
        try {
            status = entry->Open(0x20000);
        } catch (QDRESULT thrown) {
            status = thrown;
        }
        if (QDIsError(status))
            return status;
        // Records that this body opened the database, so that Close, or the failure path below,
        // closes it again. A database the caller had open already is left open.
        DesignState |= QDVFSTATE_ENTRY_DB_OPENED;
    }
    // A copy, because the bit added below must not change the caller's flags: the error mapping
    // further down tests the original value.
    DWORD navFlags = flags;
    bool compare = false;
    TIMEDATE modified{};
    if (NoteHandle) {
        // A note with unsaved changes differs from the stored design by intent. The navigator is
        // then told not to create an index, and the time comparison is skipped, since reopening
        // the note would throw the changes away.
        if (IsModified())
            navFlags |= QDVFOPENFLAGS_NO_CREATE;
        else {
            // Should it fail, the zero time differs from the stored one and the note is read again: safe.
            (void)PcNoteInfoGet(NoteHandle, NOTE_MODIFIED, &modified);
            compare = true;
        }
    }
    QDRESULT status = 0;
    // The navigator body reports through the status pointer, so the object exists even when it
    // failed. No start position and depth 0 cover the whole view.
    auto made = std::make_unique<QDVFNavigatorBody>(this, &status, entry->GetDbHandle(), nullptr, 0, navFlags);
    if (status) {
        // The navigator was given the handle of the entry database, so it goes before that
        // database is closed.
        made.reset();
        if (DesignState & QDVFSTATE_ENTRY_DB_OPENED) {
            EntryDatabase.Close();
            DesignState &= ~QDVFSTATE_ENTRY_DB_OPENED;
        }
        // The mask keeps the low fourteen bits, so flag bits above them in a platform status do
        // not spoil the match. The second test rules out codes from 0x10000 up, which could share
        // those low bits: with the platform code at 0x0123, 0x4123 matches and 0x10123 does not.
        if ((status & 0x3FFF) == ERR_COLL_NO_INDEX && status < 0x10000)
            status = (flags & QDVFOPENFLAGS_NO_CREATE) ? QDERR_CANNOT_CREATE_VIEW_FOLDER_2
                                                       : QDERR_VIEW_FOLDER_SAVED_BEFORE;
        // Calls made later through the own navigator then give this reason for having no
        // collection.
        OwnNavigator.SetClosedErrorCode(status);
        return status;
    }
    // The handle takes the navigator over from the unique pointer. Unlike the navigators made for
    // callers it is not put on the Navigators list, so Close has to end it separately.
    OwnNavigator = made.release();
    // The body's time was read before the navigator was made and the stored time is read after, so
    // a design saved by someone else in between is noticed too. The lookup uses the design's own
    // database, as NoteID means nothing in another entry database.
    if (compare) {
        TIMEDATE stored{};
        if (STATUS looked = PcNoteLookupById(GetDatabaseBody()->GetDbHandle(), NoteID, nullptr, &stored, nullptr))
            return QDPlatformStatus(looked);
        // The design changed in the database after this body read it.
        if (std::memcmp(&stored, &modified, sizeof stored) != 0)
            return ReopenNote(1);
    }
    return 0;
}

// Makes a navigator for a caller and enters it in the Navigators list, through which Free and the
// destructor delete it. The out pointer is written on success only, and errors go back unreported.
QDRESULT QDViewFolderBody::CreateNavigator(QDVFNavigatorBody** out, const QDVFPosition* start, DWORD depth,
                                           DWORD flags)
{
    QDRESULT status = 0;
    auto made = std::make_unique<QDVFNavigatorBody>(this, &status, EntryDatabase.GetDatabaseBody()->GetDbHandle(),
                                                    start, depth, flags);
    if (status)
        return status;
    // The unique pointer still owns the navigator at this point, so one that cannot be entered in
    // the list is deleted on return. Once it is listed, ownership is released.
    if (QDRESULT added = Navigators.AddObject(made.get()))
        return added;
    *out = made.release();
    return 0;
}

// Binds the caller's navigator to a new one over the entry database. The state checks come first,
// so a closed, design only or unsaved view gives its own error even when the out pointer is null
// as well.
QDRESULT QDViewFolderBody::GetEntries(QDVFNavigator* out, const QDVFPosition* start, DWORD depth)
{
    if (QDRESULT status = CheckOpen())
        return QDReport(status);
    if (OpenFlags == QDVFOPENFLAGS_DESIGN_ONLY)
        return QDReport(QDERR_OPERATION_NOT_SUPPORTED_QDVFOPENFLAGS);
    if (DesignState & QDVFSTATE_NEW)
        return QDReport(QDERR_VIEW_FOLDER_SAVED_BEFORE);
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    QDVFNavigatorBody* made = nullptr;
    // The new navigator works under the flags the view itself was opened with; callers have no say
    // in them here.
    if (QDRESULT status = CreateNavigator(&made, start, depth, OpenFlags))
        return QDReport(status);
    *out = made;
    return 0;
}

// Searches by making a fresh navigator over the whole view, binding it to the result and letting
// it run the query. The view's own navigator is not used, so its position does not move.
QDRESULT QDViewFolderBody::FTSearch(const QDString* query, QDVFNavigator* result, const QDFTSearchOptions* options,
                                    const QDVFNavigator* restrictTo)
{
    if (QDRESULT status = CheckOpen())
        return QDReport(status);
    if (OpenFlags == QDVFOPENFLAGS_DESIGN_ONLY)
        return QDReport(QDERR_OPERATION_NOT_SUPPORTED_QDVFOPENFLAGS);
    if (DesignState & QDVFSTATE_NEW)
        return QDReport(QDERR_VIEW_FOLDER_SAVED_BEFORE);
    // A null query is a programming error and asserted; an empty one can come from user input and
    // is answered with an error.
    QDAssert(query != nullptr, "query", "viewbody", __LINE__);
    if (query->GetBufLength() == 0)
        return QDReport(QDERR_NULL_STRING);
    if (!result)
        return QDReport(QDERR_NULL_POINTER);
    // Matters when the same navigator is passed as result and as restriction: GetEntries rebinds
    // the result, and this second handle keeps the restricting body until the search is over.
    QDVFNavigator keep;
    QDVFNavigatorBody* restricting = nullptr;
    if (restrictTo) {
        restricting = restrictTo->GetVFNavigatorBody();
        if (!restricting)
            return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
        if (!restricting->IsOpen())
            return QDReport(QDERR_MUST_BE_OPEN);
        // Rebinding the result must not drop the navigator the search keeps to.
        keep = restricting;
    }
    // GetEntries has already reported the error, so it is returned as it is.
    if (QDRESULT status = GetEntries(result, nullptr, 0))
        return status;
    QDRESULT status = result->GetVFNavigatorBody()->FTSearch(query, options, restricting);
    // The caller gets the result at its starting position, also when nothing was found. The not
    // found warning itself is still what is returned, unless the reset fails.
    if (status == 0 || status == QDWARN_NOT_FOUND)
        if (QDRESULT reset = result->ResetPosition(); QDIsError(reset))
            return QDReport(reset);
    return status;
}

// Works out which item of an entry summary belongs to which column. The summary starts with its
// total length and item count as two words, then one pair of words per item with the name and
// value lengths, then the names and values packed together. With two items the first name starts
// at 4 + 8 = 12.
void QDViewFolderBody::InitializeSummaryIndex(const BYTE* summary, int keep)
{
    QDAssert(summary != nullptr, "summarybuf", "viewbody", __LINE__);
    WORD total, items;
    std::memcpy(&total, summary, 2);
    std::memcpy(&items, summary + 2, 2);
    // One slot per column, in column order. 0xFFFF stands for a column the summary has no item
    // for.
    SummaryIndex.assign(Columns.GetCount(), 0xFFFF);
    // A summary whose descriptors do not fit in it maps no column.
    if (4 + 4 * (DWORD)items > total)
        items = 0;
    const BYTE* name = summary + 4 + 4 * (DWORD)items;
    const BYTE* end = summary + total;
    DWORD k = 0;
    // Columns and items are walked together, and an item is used up only when its name matches.
    // Columns Subject, Size, Date against items Subject, Date give 0, 0xFFFF, 1. The items must
    // therefore come in column order: one that no later column matches holds the walk, and the
    // remaining columns stay unmapped.
    for (DWORD c = 0; c < Columns.GetCount() && k < items; ++c) {
        QDVFColumnBody* col = Columns[c];
        QDAssert(col != nullptr, "col", "viewbody", __LINE__);
        // Copied out bytewise because the summary pointer carries no alignment promise for words.
        WORD nameLength, valueLength;
        std::memcpy(&nameLength, summary + 4 + 4 * k, 2);
        std::memcpy(&valueLength, summary + 6 + 4 * k, 2);
        // Checks that the name and value both lie inside the stated total before the name is
        // compared. The same test keeps the name pointer from passing the end, so the difference
        // stays non-negative on the next round.
        if ((size_t)(end - name) < (size_t)nameLength + valueLength)
            break;
        QDString internal = col->GetInternalName();
        // The lengths are compared first, so a name that merely begins like the column's does not
        // match. The comparison is by bytes and thus sensitive to case.
        if (internal.GetBufLength() == nameLength && std::memcmp(internal.GetBuf(), name, nameLength) == 0) {
            SummaryIndex[c] = (WORD)k;
            ++k;
            name += nameLength + valueLength;
        }
    }
    // With keep at zero the index is filled for this use but not marked as a standing one.
    if (keep)
        DesignState |= QDVFSTATE_SUMMARY_INDEXED;
}

// Empties everything the design load fills in, and deletes the navigators made for callers. The
// note, the own navigator and the entry database are left alone; Close deals with those.
void QDViewFolderBody::Free()
{
    Columns.DeleteAll();
    Navigators.DeleteAllObjects();
    SummaryIndex.clear();
    Name = QDString();
    Alias = QDString();
    Comment = QDString();
    TemplateName = QDString();
    Readers.Assign(nullptr, nullptr);
    Authors.Assign(nullptr, nullptr);
    SelectionFormula = QDFormula();
    FormFormula = QDFormula();
    DesignFlags = QDDesignFlags();
    FirstResponseColumn = QDVF_NO_COLUMN;
    // Clears every state bit at once, including the one saying that this body opened the entry
    // database. Close therefore tests that bit before calling here.
    DesignState = 0;
}

// Closes and opens the note so that its handle shows what the database holds now. Without force it
// does nothing for a note that is not open or has unsaved changes; with force such changes are
// lost, so the callers that force it have just saved or have found the note unmodified.
QDRESULT QDViewFolderBody::ReopenNote(int force)
{
    if (!force && (!NoteHandle || IsModified()))
        return 0;
    // Read before the close, so that the note comes back opened the same way.
    DWORD flags = GetOpenFlags();
    // This close is only half of a reopening, so a mark for deletion is put aside and returned to
    // the body afterwards.
    BOOL keep = DeleteOnClose;
    DeleteOnClose = FALSE;
    QDNoteBody::Close();
    QDRESULT status;
    try {
        status = QDNoteBody::Open(flags);
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    if (QDIsError(status))
        return QDReport(status);
    DeleteOnClose = keep;
    return 0;
}

// Writes the design into the note, saves the note, and for a folder with a new name goes on to a
// platform rename and a second save. A view that was new gets its collection at the end, since
// only now is there a stored design to build it from.
QDRESULT QDViewFolderBody::Save(WORD flags)
{
    if (QDRESULT status = CheckOpen())
        return QDReport(status);
    if (QDRESULT status = SaveDesign())
        return QDReport(status);
    if (QDRESULT status = QDNoteBody::Save(flags))
        return QDReport(status);
    // Only a folder is renamed through the platform; for a view the title written by the saves is
    // enough.
    if ((DesignState & QDVFSTATE_NAME_CHANGED) && GetType() == QDVFTYPE_FOLDER) {
        // The platform takes the folder's last name part, in platform text with its own length.
        std::string name(Name.GetBuf(), Name.GetBufLength());
        // Backslashes separate the levels of a folder name. From Work\Plans\Spring only Spring is
        // passed on, and a name without a backslash is passed whole.
        size_t slash = name.rfind('\\');
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
        STATUS renamed = PcFolderRename(GetDatabaseBody()->GetDbHandle(), 0, NoteID, name.data(), (WORD)name.size(), 0);
        QDRESULT status = 0;
        // The rename changed the stored note behind the open handle. The note is read again so
        // that the save below starts from the renamed state.
        if (renamed == NOERROR)
            status = ReopenNote(1);
        // Whether or not the platform renamed it, the folder is stored under its new title, with
        // its alias (the platform's rename writes the name alone).
        QDRESULT written = 0;
        {
            // Throwing is switched on because SaveTitle is called without looking at a result, so
            // its failure has to arrive as an exception. The braces end the scope before the
            // statuses are returned below.
            QDThrowAllErrorsScope throwing;
            try {
                DesignState &= ~QDVFSTATE_NAME_CHANGED;
                SaveTitle(TRUE);
                QDThrowIfError(QDNoteBody::Save(flags));
            } catch (QDRESULT thrown) {
                written = thrown;
            }
        }
        // Up to three errors may be waiting here. The earliest cause is the one returned: the
        // rename, then the reopening, then the second save.
        if (renamed != NOERROR)
            return QDReport(QDPlatformStatus(renamed));
        if (status)
            return QDReport(status);
        if (written)
            return QDReport(written);
    }
    // Reached by views, whose renaming needs no platform call, and by folders whose renaming went
    // through.
    DesignState &= ~QDVFSTATE_NAME_CHANGED;
    // The first save gave the note its place in the database, so it is no longer new. A view
    // opened for more than its design was waiting for this to get its collection.
    if (DesignState & QDVFSTATE_NEW) {
        DesignState &= ~QDVFSTATE_NEW;
        if (OpenFlags != QDVFOPENFLAGS_DESIGN_ONLY)
            if (QDRESULT status = OpenCollection(OpenFlags))
                return QDReport(status);
    }
    return 0;
}

// Gives back the collection, the entry database if this body opened it, and the design, then
// closes the note. A folder marked for deletion is also removed through the platform. On a body
// that was never opened only the note part applies.
QDRESULT QDViewFolderBody::Close()
{
    QDVFTYPE type = Type;
    if (DesignState & QDVFSTATE_OPEN) {
        if (OpenFlags != QDVFOPENFLAGS_DESIGN_ONLY) {
            // The navigator is closed before the entry database it reads from. The handle is then
            // emptied and given the open order code, so later calls through it say that the view
            // must be opened first.
            OwnNavigator.Close();
            OwnNavigator = nullptr;
            OwnNavigator.SetClosedErrorCode(QDERR_VIEW_FOLDER_OPEN_ORDER);
            if (DesignState & QDVFSTATE_ENTRY_DB_OPENED)
                EntryDatabase.Close();
        }
        // The type decides only whether a folder marked for deletion goes below; one whose design
        // cannot be read keeps the type it was made with, and the close goes on.
        try {
            // Asked before Free and before the note is closed, while the design can still be
            // looked at.
            type = GetType();
        } catch (QDRESULT) {
            type = Type;
        }
        Free();
    }
    // The ordinary close, also for a view marked for deletion: that mark is left to the note's own
    // close. An unopened body that was made with an unknown type goes this way as well.
    if (!NoteHandle || !DeleteOnClose || type != QDVFTYPE_FOLDER)
        return QDNoteBody::Close();
    // The folder goes with the platform's folder deletion, which also takes its subfolders.
    DeleteOnClose = FALSE;
    QDRESULT result = QDNoteBody::Close();
    DBHANDLE db = DbHandleOrZero();
    // Without a database handle the deletion cannot be done, and a folder without an id was not
    // stored, so both cases end with the note closed.
    if (db && NoteID) {
        STATUS deleted = PcFolderDelete(db, 0, NoteID, 0);
        // An error from closing the note came first and is kept; the deletion's error is returned
        // only if there was none.
        if (deleted != NOERROR && result == 0)
            result = QDReport(QDPlatformStatus(deleted));
    }
    return result;
}

// Design changes live in the members until SaveDesign writes them, so the note alone would not
// show them. They count only while the design is open; otherwise the note gives the answer.
BOOL QDViewFolderBody::IsModified()
{
    if ((DesignState & QDVFSTATE_OPEN) && ((DesignState & QDVFSTATE_CHANGED) || DesignFlags.IsModified()))
        return TRUE;
    return QDNoteBody::IsModified();
}

/* ---- Folder membership ---- */

QDRESULT QDViewFolderBody::FolderCheck()
{
    QDVFTYPE type;
    // The type may have to be read from the design, and failure arrives as an exception. It is
    // turned into a status here, so callers can treat it like the refusal of a view.
    try {
        type = GetType();
    } catch (QDRESULT thrown) {
        return thrown;
    }
    return type == QDVFTYPE_FOLDER ? 0 : QDERR_OPERATION_CAN_ONLY_PERFORMED;
}

// The common end of adding and removing, where the set arrives as an id table. The table stays the
// caller's: OneNote destroys its own after this returns.
QDRESULT QDViewFolderBody::FolderChange(IDTABLEHANDLE table, bool add)
{
    if (QDRESULT status = FolderCheck())
        return QDReport(status);
    if (!table)
        return QDReport(QDERR_INVALID_PARAMETER);
    // The platform files ids of the folder's own database; ids of another entry database would
    // name other documents there.
    QDDatabaseBody* entry = EntryDatabase.GetDatabaseBody();
    if (entry && entry != GetDatabaseBody())
        return QDReport(QDERR_SPECIFIED_NOTE_S_NOTE);
    DBHANDLE db = GetDatabaseBody()->GetDbHandle();
    STATUS changed = add ? PcFolderAddDocs(db, 0, NoteID, table, 0) : PcFolderRemoveDocs(db, 0, NoteID, table, 0);
    if (changed != NOERROR)
        return QDReport(QDPlatformStatus(changed));
    // The platform changed the stored folder, so the note is read again. Unforced, because a
    // folder with unsaved design changes must keep them, and one whose note is closed has nothing
    // to refresh.
    return ReopenNote(0);
}

QDRESULT QDViewFolderBody::FolderAddDocuments(IDTABLEHANDLE table)
{
    return FolderChange(table, true);
}

QDRESULT QDViewFolderBody::FolderRemoveDocuments(IDTABLEHANDLE table)
{
    return FolderChange(table, false);
}

// Passes no ids, so unlike FolderChange it needs no check of the entry database.
QDRESULT QDViewFolderBody::FolderRemoveAllDocuments()
{
    if (QDRESULT status = FolderCheck())
        return QDReport(status);
    if (STATUS emptied = PcFolderRemoveAll(GetDatabaseBody()->GetDbHandle(), 0, NoteID, 0))
        return QDReport(QDPlatformStatus(emptied));
    return ReopenNote(0);
}

namespace {

// Wraps a single id in a temporary table, so that one document takes the same path and the same
// checks as a set.
[[nodiscard]] QDRESULT OneNote(QDViewFolderBody* folder, DWORD noteid, bool add)
{
    IDTABLEHANDLE table = 0;
    if (STATUS made = PcIdTableCreate(4, &table))
        return QDReport(QDPlatformStatus(made));
    // A failed insertion skips the folder call but not the destruction of the table below.
    QDRESULT result = QDPlatformStatus(PcIdTableInsert(table, noteid, nullptr));
    if (result == 0)
        result = add ? folder->FolderAddDocuments(table) : folder->FolderRemoveDocuments(table);
    PcIdTableDestroy(table);
    return QDReport(result);
}

}  // namespace

// Id 0 means a note that was never stored and is refused. The folder check comes first, so a view
// answers with its own error whatever the id is.
QDRESULT QDViewFolderBody::FolderAddDocument(DWORD noteid)
{
    if (QDRESULT status = FolderCheck())
        return QDReport(status);
    if (noteid == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    return OneNote(this, noteid, true);
}

QDRESULT QDViewFolderBody::FolderRemoveDocument(DWORD noteid)
{
    if (QDRESULT status = FolderCheck())
        return QDReport(status);
    if (noteid == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    return OneNote(this, noteid, false);
}

/* Removing checks the database as adding does: an id of another database names another note. */
QDRESULT QDViewFolderBody::FolderSameDatabase(const QDDatabaseBody* source) const
{
    // Compares the database bodies by address, so two separately made objects for one database
    // count as different. The status goes back unreported, as the callers report it.
    return source == EntryDatabase.GetDatabaseBody() ? 0 : QDERR_SPECIFIED_NOTE_S_NOTE;
}

namespace {

// Takes both checks as finished results and decides only which of them counts. The order is: not a
// folder, null note, unsaved note, other database.
[[nodiscard]] QDRESULT NoteChange(QDViewFolderBody* folder, const QDNote& note, bool add, QDRESULT check, QDRESULT sameDb)
{
    if (check)
        return QDReport(check);
    // A null note is not asked for its id; it gets 0 as well and is told apart from an unsaved one
    // just below.
    DWORD id = note.IsNull() ? 0 : note.GetNoteID();
    if (id == 0) {
        if (note.IsNull())
            return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
        // An unsaved note cannot be put into a folder, so adding fails. It cannot be in one
        // either, so removing it has already reached its goal and succeeds.
        return add ? QDReport(QDERR_CANNOT_ADD_NEW_NOTE) : 0;
    }
    if (sameDb)
        return QDReport(sameDb);
    return add ? folder->FolderAddDocument(id) : folder->FolderRemoveDocument(id);
}

}  // namespace

QDRESULT QDViewFolderBody::FolderAddDocument(const QDNote& note)
{
    return NoteChange(this, note, true, FolderCheck(), FolderSameDatabase(note.GetDatabase().GetDatabaseBody()));
}

QDRESULT QDViewFolderBody::FolderRemoveDocument(const QDNote& note)
{
    return NoteChange(this, note, false, FolderCheck(), FolderSameDatabase(note.GetDatabase().GetDatabaseBody()));
}

namespace {

/* A set of documents: the folder check, a non-empty set of the entry database, its table. */
template <class Count, class Database, class Table>
[[nodiscard]] QDRESULT SetChange(QDViewFolderBody* folder, QDRESULT check, bool null, Count count, Database database, Table table,
                   bool add)
{
    // The three callables are not run until the folder and null checks have passed, so a null
    // source is not asked for its count, database or table.
    if (check)
        return QDReport(check);
    if (null)
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    IDTABLEHANDLE ids = 0;
    QDRESULT status;
    // The sources' getters return plain values and can report trouble only by throwing, so all
    // three calls stand inside the try.
    try {
        if (count() == 0)
            return QDReport(QDERR_EMPTY_ARRAY_VIEW_FOLDER);
        if (QDRESULT other = folder->FolderSameDatabase(database()))
            return QDReport(other);
        status = table(&ids);
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    if (status)
        return QDReport(status);
    return add ? folder->FolderAddDocuments(ids) : folder->FolderRemoveDocuments(ids);
}

}  // namespace

// Writes three overloads of the given name, for a navigator, a view and a note array. They differ
// only in how each source says that it is null, counts its documents, names its database and
// supplies its id table. The array returns its table as a value, so a zero handle is turned into
// an error there.
#define QDVF_NAVIGATOR_SET(Name, Add)                                                                            \
    QDRESULT QDViewFolderBody::Name(const QDVFNavigator& nav)                                                  \
    {                                                                                                          \
        return SetChange(                                                                                      \
            this, FolderCheck(), nav.GetVFNavigatorBody() == nullptr, [&] { return nav.GetEntryCount(); },     \
            [&] { return nav.GetEntryDatabase().GetDatabaseBody(); },                                          \
            [&](IDTABLEHANDLE* t) { return nav.GetIDTable(t); }, Add);                                         \
    }                                                                                                          \
    QDRESULT QDViewFolderBody::Name(const QDViewFolder& view)                                                  \
    {                                                                                                          \
        return SetChange(                                                                                      \
            this, FolderCheck(), view.IsNull(), [&] { return view.GetEntryCount(); },                          \
            [&] { return view.GetEntryDatabase().GetDatabaseBody(); },                                         \
            [&](IDTABLEHANDLE* t) { return view.GetIDTable(t); }, Add);                                        \
    }                                                                                                          \
    QDRESULT QDViewFolderBody::Name(const QDNoteArray& notes)                                                  \
    {                                                                                                          \
        return SetChange(                                                                                      \
            this, FolderCheck(), notes.GetIDTableObject() == nullptr, [&] { return notes.GetCount(); },        \
            [&] { return notes.GetDatabase().GetDatabaseBody(); },                                             \
            [&](IDTABLEHANDLE* t) {                                                                            \
                *t = notes.GetIDTable();                                                                       \
                return *t ? (QDRESULT)0 : QDERR_UNINITIALIZED_ARGUMENT;                                        \
            },                                                                                                 \
            Add);                                                                                              \
    }
// These two lines give six methods, which all end in FolderChange by way of SetChange.
QDVF_NAVIGATOR_SET(FolderAddDocuments, true)
QDVF_NAVIGATOR_SET(FolderRemoveDocuments, false)
#undef QDVF_NAVIGATOR_SET

/* ---- The view handle ---- */

QDViewFolder::QDViewFolder(QDDatabaseBody* db, DWORD noteid) : QDNote(db, noteid)
{
    // Throws for a note of another kind, and a throwing constructor leaves no object behind. A
    // handle made without a database, or one that stayed null, has nothing to check.
    if (db && !IsNull())
        ValidateNoteType(GetNoteType());
}

QDViewFolder& QDViewFolder::operator=(const QDViewFolder& other)
{
    QDNote::operator=(other);
    return *this;
}

QDViewFolder& QDViewFolder::operator=(const QDNote& other)
{
    QDNote::operator=(other);
    return *this;
}

QDViewFolder& QDViewFolder::operator=(QDViewFolderBody* newBody)
{
    // The cast selects the note handle's assignment from a body pointer; the view handle adds no
    // state of its own here.
    QDNote::operator=(static_cast<QDNoteBody*>(newBody));
    return *this;
}

// Opens over the view's own database, making the body first if there is none. An existing body is
// simply asked to open and is kept even if that fails, in contrast to one made by this call.
QDRESULT QDViewFolder::Open(DWORD flags)
{
    if (QDNoteBody* note = body())
        return note->Open(flags);
    // The body is made unopened, then opens itself with the caller's flags over its own database.
    if (QDRESULT status = CreateViewFolderBody())
        return QDReport(status);
    QDRESULT status;
    try {
        status = body()->Open(flags);
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    // A body that could not open is not kept, as when it fails to construct.
    if (QDIsError(status))
        QDNote::Close();
    return QDReport(status);
}

// Throws where the other checks return a status. The number has the layout that IsViewType
// describes.
void QDViewFolder::ValidateNoteType(DWORD notetype) const
{
    if (!IsViewType(notetype))
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
}

void QDViewFolder::ValidateNoteType(const QDNoteBody* note) const
{
    QDCheckDesignBody(note, QDCLASSID_QDVIEWFOLDERBODY);
}

void QDViewFolder::ValidateNoteType(const QDNote& other) const
{
    QDCheckDesignHandle(other, QDCLASSID_QDVIEWFOLDER, QDCLASSID_QDVIEWFOLDERBODY);
}

// Tells apart a handle on nothing, a handle on a note with no body made yet, and a body of another
// class. The class test comes last because it needs a body to ask.
QDRESULT QDViewFolder::ViewStatus() const
{
    if (IsNull())
        return QDERR_NO_BODY;
    if (!body())
        return QDERR_VIEW_FOLDER_OPEN_ORDER;
    return body()->GetClassID() == QDCLASSID_QDVIEWFOLDERBODY ? 0 : QDERR_INCORRECT_NOTE_TYPE_SPECIFIED;
}

// Goes through ForwardValue, which throws when there is no view body, so callers such as GetType
// can use the pointer without a null test.
QDViewFolderBody* QDViewFolder::GetViewFolderBody() const
{
    return ForwardValue([](QDViewFolderBody* view) { return view; });
}

// Makes the design body behind a handle that so far has only a note id, and leaves it unopened.
// Calling it again does nothing, so methods that need a body can call it every time.
QDRESULT QDViewFolder::CreateViewFolderBody()
{
    if (body())
        return 0;
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    QDDatabaseBody* db = Database.GetDatabaseBody();
    if (!db || !db->IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (QDRESULT check = CheckNoteType())
        return QDReport(check);
    NOTEHANDLE note = 0;
    // Opened because the body's constructor checks the type against the class and extension of the
    // note it is given. The note is closed again at the end.
    if (STATUS status = PcNoteOpen(db->GetDbHandle(), NoteID, 0, &note))
        return QDReport(QDPlatformStatus(status));
    QDRESULT made = 0;
    // The unique pointer deletes the body if the type check refuses it. After release below, the
    // handle has taken it over.
    auto owned = std::make_unique<QDViewFolderBody>(db, note, &made, QDVFTYPE_UNKNOWN, QDVFOPENFLAGS_NO_OPEN);
    if (made)
        return QDReport(made);
    QDViewFolderBody* view = owned.release();
    // Binds the body through the innermost handle class and so bypasses the note handle's own
    // assignment.
    QDHandle<QDNoteBody>::operator=(view);
    if (IDTable)
        if (QDRESULT status = IDTable->AddNoteBody(view))
            return status;
    // The body stays unopened, and so does its note until the design is opened.
    view->QDNoteBody::Close();
    return 0;
}

// Opens the view's entries over a database the caller supplies. Design only is refused, since the
// database would then go unused. A null database handle is caught by the body's Open.
QDRESULT QDViewFolder::Open(DWORD flags, const QDDatabase& entryDb)
{
    if (flags & QDVFOPENFLAGS_DESIGN_ONLY)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = CreateViewFolderBody())
        return QDReport(status);
    return ForwardView([&](QDViewFolderBody* v) { return v->Open(flags, entryDb.GetDatabaseBody()); });
}

QDRESULT QDViewFolder::Open(DWORD flags, const QDString& path, const QDString& server)
{
    if (flags & QDVFOPENFLAGS_DESIGN_ONLY)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = CreateViewFolderBody())
        return QDReport(status);
    // Both addresses come from references, so the body's handling of null path and server does not
    // come into play here.
    return ForwardView([&](QDViewFolderBody* v) { return v->Open(flags, &path, &server); });
}

QDDatabase QDViewFolder::GetEntryDatabase() const
{
    return ForwardValue([](QDViewFolderBody* v) { return v->GetEntryDatabase(); });
}

DWORD QDViewFolder::GetEntryCount() const
{
    // The body's own navigator answers. Where it is empty, its closed error code, set when the
    // body was opened, carries the reason.
    return ForwardValue([](QDViewFolderBody* v) { return v->GetOwnNavigator().GetEntryCount(); });
}

QDRESULT QDViewFolder::GetIDTable(IDTABLEHANDLE* table) const
{
    return ForwardNavigator([&](QDVFNavigator& n) { return n.GetIDTable(table); });
}

QDVFEntry QDViewFolder::operator[](DWORD index) const
{
    return ForwardValue([&](QDViewFolderBody* v) { return v->GetOwnNavigator()[index]; });
}

// Const covers the handle only. The position belongs to the body's own navigator, so a move made
// here is seen by every handle on the same body, and by GetEntry, GetPosition and GetDescendants.
QDRESULT QDViewFolder::Goto(QDNAVIGATION move, QDVFEntry* entry) const
{
    return ForwardNavigator([&](QDVFNavigator& n) { return n.Goto(move, entry); });
}

QDRESULT QDViewFolder::GetEntry(QDVFEntry* entry) const
{
    return ForwardNavigator([&](QDVFNavigator& n) { return n.GetEntry(entry); });
}

QDRESULT QDViewFolder::GetEntry(QDVFEntry* entry, const QDVFPosition& position) const
{
    return ForwardNavigator([&](QDVFNavigator& n) { return n.GetEntry(entry, position); });
}

QDRESULT QDViewFolder::SetPosition(const QDVFPosition& position) const
{
    return ForwardNavigator([&](QDVFNavigator& n) { return n.SetPosition(position); });
}

QDRESULT QDViewFolder::GetPosition(QDVFPosition* position) const
{
    return ForwardNavigator([&](QDVFNavigator& n) { return n.GetPosition(position); });
}

QDRESULT QDViewFolder::ResetPosition() const
{
    return ForwardNavigator([&](QDVFNavigator& n) { return n.ResetPosition(); });
}

QDRESULT QDViewFolder::Refresh() const
{
    return ForwardNavigator([&](QDVFNavigator& n) { return n.Refresh(); });
}

QDRESULT QDViewFolder::GetEntries(QDVFNavigator* navigator) const
{
    // No start position and depth 0 ask for the whole view, independent of where the own navigator
    // stands.
    return ForwardView([&](QDViewFolderBody* v) { return v->GetEntries(navigator, nullptr, 0); });
}

// Starts from the current position of the own navigator, so it depends on the last Goto or
// SetPosition. If that position cannot be had, the caller's navigator is left untouched.
QDRESULT QDViewFolder::GetDescendants(QDVFNavigator* navigator) const
{
    return ForwardView([&](QDViewFolderBody* v) {
        QDVFPosition at;
        if (QDRESULT status = v->GetOwnNavigator().GetPosition(&at))
            return status;
        return v->GetEntries(navigator, &at, 0);
    });
}

QDRESULT QDViewFolder::GetDescendants(QDVFNavigator* navigator, DWORD depth) const
{
    // Depth 0 is what the overload without a depth passes, so accepting it here would give a
    // caller who asked for no levels the same result as one who set no limit.
    if (depth == 0)
        return QDReport(QDERR_OUT_OF_RANGE);
    return ForwardView([&](QDViewFolderBody* v) {
        QDVFPosition at;
        if (QDRESULT status = v->GetOwnNavigator().GetPosition(&at))
            return status;
        return v->GetEntries(navigator, &at, depth);
    });
}

QDRESULT QDViewFolder::Find(const QDVFFindKeys& keys, const QDVFFindOptions& options, QDVFEntry* entry, DWORD* count,
                            QDVFNavigator* result) const
{
    return ForwardNavigator([&](QDVFNavigator& n) { return n.Find(&keys, &options, entry, count, result); });
}

QDRESULT QDViewFolder::Find(const QDVFFindKeys& keys, QDVFEntry* entry, DWORD* count, QDVFNavigator* result) const
{
    return ForwardNavigator([&](QDVFNavigator& n) { return n.Find(&keys, nullptr, entry, count, result); });
}

/* The typed lookups build their one key before anything else. */
#define QDVF_TYPED_FIND(KeyType)                                                                                  \
    QDRESULT QDViewFolder::Find(const KeyType& key, const QDVFFindOptions& options, QDVFEntry* entry,           \
                                DWORD* count, QDVFNavigator* result) const                                      \
    {                                                                                                           \
        QDVFFindKeys keys;                                                                                      \
        if (QDRESULT status = keys.Append(key))                                                                 \
            return status;                                                                                      \
        return Find(keys, options, entry, count, result);                                                       \
    }                                                                                                           \
    QDRESULT QDViewFolder::Find(const KeyType& key, QDVFEntry* entry, DWORD* count, QDVFNavigator* result) const \
    {                                                                                                           \
        QDVFFindKeys keys;                                                                                      \
        if (QDRESULT status = keys.Append(key))                                                                 \
            return status;                                                                                      \
        return Find(keys, entry, count, result);                                                                \
    }
// Each line gives two overloads, with and without options. Find(3.5, &entry, &count, &result)
// appends 3.5 to an empty key list and goes on to the overload for key lists; a key that cannot be
// appended ends the call before the view is touched.
QDVF_TYPED_FIND(double)
QDVF_TYPED_FIND(QDDatetime)
QDVF_TYPED_FIND(QDString)
#undef QDVF_TYPED_FIND

QDRESULT QDViewFolder::FTSearch(const QDString& query, QDVFNavigator* result) const
{
    // The body takes options and restriction as pointers, and null means the caller gave none. The
    // other two overloads fill in one or both.
    return ForwardView([&](QDViewFolderBody* v) { return v->FTSearch(&query, result, nullptr, nullptr); });
}

QDRESULT QDViewFolder::FTSearch(const QDString& query, QDVFNavigator* result, const QDFTSearchOptions& options) const
{
    return ForwardView([&](QDViewFolderBody* v) { return v->FTSearch(&query, result, &options, nullptr); });
}

QDRESULT QDViewFolder::FTSearch(const QDString& query, QDVFNavigator* result, const QDFTSearchOptions& options,
                                const QDVFNavigator& restrictTo) const
{
    return ForwardView([&](QDViewFolderBody* v) { return v->FTSearch(&query, result, &options, &restrictTo); });
}

// Writes one forwarder per argument type; overload resolution inside the lambda then picks the
// body's method for that type. The argument is captured by reference, so the lambda must run
// before the forwarder returns.
#define QDVF_CREATING(Name, Arg) \
    QDRESULT QDViewFolder::Name(Arg value) { return ForwardCreating([&](QDViewFolderBody* v) { return v->Name(value); }); }
QDVF_CREATING(FolderAddDocument, DWORD)
QDVF_CREATING(FolderAddDocument, const QDNote&)
QDVF_CREATING(FolderAddDocuments, IDTABLEHANDLE)
QDVF_CREATING(FolderAddDocuments, const QDVFNavigator&)
QDVF_CREATING(FolderAddDocuments, const QDViewFolder&)
QDVF_CREATING(FolderAddDocuments, const QDNoteArray&)
QDVF_CREATING(FolderRemoveDocument, DWORD)
QDVF_CREATING(FolderRemoveDocument, const QDNote&)
QDVF_CREATING(FolderRemoveDocuments, IDTABLEHANDLE)
QDVF_CREATING(FolderRemoveDocuments, const QDVFNavigator&)
QDVF_CREATING(FolderRemoveDocuments, const QDViewFolder&)
QDVF_CREATING(FolderRemoveDocuments, const QDNoteArray&)
#undef QDVF_CREATING

QDRESULT QDViewFolder::FolderRemoveAllDocuments()
{
    return ForwardCreating([](QDViewFolderBody* v) { return v->FolderRemoveAllDocuments(); });
}

// The deletions go through the own navigator, so they work on the entries of the database the view
// was opened over.
QDRESULT QDViewFolder::DeleteEntries(const QDVFPosition& position, int deleteDescendants) const
{
    return ForwardNavigator([&](QDVFNavigator& n) { return n.DeleteEntries(position, deleteDescendants); });
}

QDRESULT QDViewFolder::DeleteEntries(QDVFEntry* entry, int deleteDescendants) const
{
    return ForwardNavigator([&](QDVFNavigator& n) { return n.DeleteEntries(entry, deleteDescendants); });
}

QDRESULT QDViewFolder::DeleteAllEntries() const
{
    return ForwardNavigator([](QDVFNavigator& n) { return n.DeleteAllEntries(); });
}

// The return type has no room for a status, so failure is thrown. A missing body is made first but
// not opened, which lets a caller ask for the type before deciding how to open the view.
QDVFTYPE QDViewFolder::GetType()
{
    QDThrowIfError(CreateViewFolderBody());
    return GetViewFolderBody()->GetType();
}

// Goes through GetType, so it may make the body and may throw. A false answer does not by itself
// mean a folder.
BOOL QDViewFolder::IsView()
{
    return GetType() == QDVFTYPE_VIEW;
}

BOOL QDViewFolder::IsFolder()
{
    return GetType() == QDVFTYPE_FOLDER;
}

// Makes the body first if there is none, which the plain setter forwarders below do not ask for
// themselves. The body's own SetName then decides whether the design is in a state to take the
// name.
QDRESULT QDViewFolder::SetName(const QDString& name)
{
    if (QDRESULT status = CreateViewFolderBody())
        return QDReport(status);
    return ForwardView([&](QDViewFolderBody* view) { return view->SetName(name); });
}

int QDViewFolder::IsPrivate() const
{
    return ForwardValue([](QDViewFolderBody* view) { return view->GetSharingOption() == QDVFSHARINGOPTION_PRIVATE; });
}

/* The forwarders: a value getter or flag setter throws why there is no design body to ask, a
 * status operation reports it. */
#define QDVF_VALUE(Type, Name) \
    Type QDViewFolder::Name() const { return ForwardValue([](QDViewFolderBody* v) { return v->Name(); }); }
// The value is captured by reference and used before the forwarder returns, so reference arguments
// are passed through without a copy.
#define QDVF_STATUS(Name, Arg) \
    QDRESULT QDViewFolder::Name(Arg value) { return ForwardView([&](QDViewFolderBody* v) { return v->Name(value); }); }
// Pastes the flag's name behind Get and Set, so one name yields the pair, and the body must have
// methods with the same two names.
#define QDVF_FLAG(Name)                                                                   \
    int QDViewFolder::Get##Name() const                                                   \
    {                                                                                     \
        return ForwardValue([](QDViewFolderBody* v) { return v->Get##Name(); });          \
    }                                                                                     \
    void QDViewFolder::Set##Name(int on)                                                  \
    {                                                                                     \
        ForwardValue([on](QDViewFolderBody* v) { v->Set##Name(on); });                    \
    }

// The two list macros expand their entries through the macros handed to them. A property or flag
// added to a list gets its forwarders here without a line of its own, provided the body has the
// matching methods.
QDVF_VALUE(QDString, GetName)
QDVF_VALUE(QDString, GetAlias)
QDVF_VALUE(DWORD, GetColumnCount)
QDVIEWFOLDER_PROPERTIES(QDVF_VALUE, QDVF_VALUE, QDVF_STATUS)
QDVIEWFOLDER_FLAGS(QDVF_FLAG)

QDRESULT QDViewFolder::GetSelectionFormula(QDFormula* formula) const
{
    return ForwardView([&](QDViewFolderBody* v) { return v->GetSelectionFormula(formula); });
}

QDRESULT QDViewFolder::GetFormFormula(QDFormula* formula) const
{
    return ForwardView([&](QDViewFolderBody* v) { return v->GetFormFormula(formula); });
}

QDRESULT QDViewFolder::GetActions(QDActions* actions) const
{
    return ForwardView([&](QDViewFolderBody* v) { return v->GetActions(actions); });
}

QDRESULT QDViewFolder::SetActions(const QDActions& actions)
{
    return ForwardView([&](QDViewFolderBody* v) { return v->SetActions(actions); });
}

QDString QDViewFolder::GetColumnTitle(DWORD index) const
{
    return ForwardValue([&](QDViewFolderBody* v) { return v->GetColumnTitle(index); });
}

QDRESULT QDViewFolder::GetColumn(DWORD index, QDVFColumn* column) const
{
    return ForwardView([&](QDViewFolderBody* v) { return v->GetColumn(index, column); });
}

QDRESULT QDViewFolder::GetColumn(const QDString& title, QDVFColumn* column) const
{
    return ForwardView([&](QDViewFolderBody* v) { return v->GetColumn(title, column); });
}

QDRESULT QDViewFolder::InsertColumns(DWORD index, DWORD count)
{
    return ForwardView([&](QDViewFolderBody* v) { return v->InsertColumns(index, count); });
}

QDRESULT QDViewFolder::InsertColumn(DWORD index, const QDVFColumn& source, QDVFColumn* column)
{
    return ForwardView([&](QDViewFolderBody* v) { return v->InsertColumn(index, source, column); });
}

QDRESULT QDViewFolder::InsertColumn(DWORD index, QDVFColumn* column)
{
    return ForwardView([&](QDViewFolderBody* v) { return v->InsertColumn(index, column); });
}

/* The appends insert behind the columns as they are when the design body answers. */
QDRESULT QDViewFolder::AppendColumns(DWORD count)
{
    // Columns are numbered from zero, so inserting at the count puts them last: with three columns
    // the new ones start at index 3.
    return ForwardView([&](QDViewFolderBody* v) { return v->InsertColumns(v->GetColumns().GetCount(), count); });
}

QDRESULT QDViewFolder::AppendColumn(const QDVFColumn& source, QDVFColumn* column)
{
    return ForwardView(
        [&](QDViewFolderBody* v) { return v->InsertColumn(v->GetColumns().GetCount(), source, column); });
}

QDRESULT QDViewFolder::AppendColumn(QDVFColumn* column)
{
    return ForwardView([&](QDViewFolderBody* v) { return v->InsertColumn(v->GetColumns().GetCount(), column); });
}

QDRESULT QDViewFolder::DeleteColumns(DWORD index, DWORD count)
{
    return ForwardView([&](QDViewFolderBody* v) { return v->DeleteColumns(index, count); });
}

QDRESULT QDViewFolder::DeleteColumn(QDVFColumn* column)
{
    return ForwardView([&](QDViewFolderBody* v) { return v->DeleteColumn(column); });
}

QDRESULT QDViewFolder::DeleteColumn(DWORD index)
{
    // A range of one, so deletion by index follows the same path as DeleteColumns.
    return ForwardView([&](QDViewFolderBody* v) { return v->DeleteColumns(index, 1); });
}

// Returned by value, so the caller holds a view handle of its own and not a reference into the
// array.
QDViewFolder QDViewFolderArray::operator[](DWORD index) const
{
    QDViewFolder view;
    GetNote(index, &view);
    return view;
}
