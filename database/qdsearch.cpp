/*
 * qdsearch.cpp: formula search. The platform walks the database with the compiled selection
 * formula and calls ProcessNote for each hit, which narrows the hits by type, date window and
 * count into an ID table; the table becomes the note array's body. It opens no note; its rule: a
 * failure to record a hit ends the walk and comes back as the search's status.
 */
#include <memory>

#include "qdsearch.h"

#include "pcidtab.h"
#include "pcnote.h"
#include "pctime.h"
#include "qddb.h"
#include "qdformula.h"
#include "qdnote.h"

namespace {

/* What the callback returns to end a search after a failure it caught. */
const STATUS CallbackFailed = 1;

/* The bytes of an unset stamp. */
const TIMEDATE UnsetStamp = {0xFFFFFFFFu, 0xFFFFFFFFu};

/* Open flags of the notes the default-design pass reads: summary only, no conversion. */
const WORD DesignOpenFlags = 5;

bool IsDefaultDesignType(DWORD notetype)
{
    return notetype == QDNOTETYPE_DEFAULT_FORM || notetype == QDNOTETYPE_DEFAULT_VIEW;
}

/* A platform ID table this function still owns; destroyed unless released. */
class OwnedTable {
public:
    OwnedTable() = default;
    ~OwnedTable()
    {
        if (handle)
            PcIdTableDestroy(handle);
    }
    OwnedTable(const OwnedTable&) = delete;
    OwnedTable& operator=(const OwnedTable&) = delete;
    STATUS Create() { return PcIdTableCreate(4, &handle); }
    IDTABLEHANDLE get() const { return handle; }
    IDTABLEHANDLE release()
    {
        IDTABLEHANDLE h = handle;
        handle = 0;
        return h;
    }

private:
    IDTABLEHANDLE handle = 0;
};

/* A note opened for the default-design pass, closed at the end of its scope. */
class OpenedNote {
public:
    OpenedNote() = default;
    ~OpenedNote()
    {
        if (handle)
            PcNoteClose(handle);
    }
    OpenedNote(const OpenedNote&) = delete;
    OpenedNote& operator=(const OpenedNote&) = delete;
    NOTEHANDLE handle = 0;
};

}  // namespace

/* ---- options ---- */

QDSearchOptions::QDSearchOptions()
    : BeginDate(UnsetStamp), CompletedDate(UnsetStamp), EndDate(UnsetStamp), MaxNotes(0), NoteType(NOTE_CLASS_DOCUMENT)
{
}

QDSearchOptions::QDSearchOptions(const QDSearchOptions& other)
    : QDPellumClass(other), BeginDate(other.BeginDate), CompletedDate(other.CompletedDate), EndDate(other.EndDate),
      MaxNotes(other.MaxNotes), NoteType(other.NoteType)
{
}

QDSearchOptions& QDSearchOptions::operator=(const QDSearchOptions& other)
{
    if (this != &other) {
        QDPellumClass::operator=(other);
        BeginDate = other.BeginDate;
        CompletedDate = other.CompletedDate;
        EndDate = other.EndDate;
        MaxNotes = other.MaxNotes;
        NoteType = other.NoteType;
    }
    return *this;
}

QDSearchOptions::~QDSearchOptions() {}

QDRESULT QDSearchOptions::SetNoteType(DWORD notetype)
{
    NoteType = notetype;
    return 0;
}

QDRESULT QDSearchOptions::SetMaxNotes(DWORD maximum)
{
    MaxNotes = maximum;
    return 0;
}

QDRESULT QDSearchOptions::SetBeginDate(const QDDatetime& date)
{
    BeginDate = date.GetTIMEDATE();
    return 0;
}

QDRESULT QDSearchOptions::SetEndDate(const QDDatetime& date)
{
    EndDate = date.GetTIMEDATE();
    return 0;
}

QDRESULT QDSearchOptions::ParseInto(const QDString& text, TIMEDATE* target)
{
    DWORD status = 0;
    QDDatetime parsed(text, &status);
    if (status)
        return QDReport(status);
    *target = parsed.GetTIMEDATE();
    return 0;
}

QDRESULT QDSearchOptions::SetBeginDate(const QDString& text)
{
    return ParseInto(text, &BeginDate);
}

QDRESULT QDSearchOptions::SetEndDate(const QDString& text)
{
    return ParseInto(text, &EndDate);
}

QDRESULT QDSearchOptions::SetCompletedDate(TIMEDATE* stamp)
{
    CompletedDate = *stamp;
    return 0;
}

/* ---- the callback ---- */

extern "C" STATUS ProcessNote(void* context, const SEARCH_MATCH* match, const void* summary)
{
    QDSearchContext* search = static_cast<QDSearchContext*>(context);
    /* The platform is C: nothing may unwind through it. A failure is kept and ends the walk. */
    try {
        if (!(match->SERetFlags & SE_FMATCH))
            return 0;
        if (search->Maximum && search->Count >= search->Maximum)
            return 0;
        if (PcTimeCompare(&match->Modified, search->Begin) == -1 || PcTimeCompare(&match->Modified, search->End) == 1)
            return 0;
        DWORD wanted = search->NoteType;
        if ((wanted >> 16) && !IsDefaultDesignType(wanted) && summary) {
            char flags[33] = {0};
            QDString text;
            BOOL found = PcSummaryGetText(summary, "$Flags", flags, sizeof flags);
            if (found)
                text = QDString(QDPlatformText(flags));
            QDNOTETYPEEXT ext = _GetNoteTypeExt(found ? &text : nullptr, match->NoteClass);
            if (((DWORD)match->NoteClass | ((DWORD)ext << 16)) != wanted)
                return 0;
        }
        if (STATUS status = PcIdTableInsert(search->Table, match->NoteID, nullptr))
            return status;
        ++search->Count;
        return 0;
    } catch (QDRESULT status) {
        search->Failure = status;
    } catch (...) {
        search->Failure = QDERR_NO_MEMORY;
    }
    return CallbackFailed;
}

/* ---- the search ---- */

namespace {

/* The array bound to the database with a new empty table: "No match found". */
[[nodiscard]] QDRESULT NoMatch(QDDatabaseBody* db, QDNoteArray* result, DWORD notetype)
{
    result->Assign(db, nullptr, notetype);
    return QDWARN_NOT_FOUND;
}

/* A table object over the table, registered with the database, becomes the array's body. */
[[nodiscard]] QDRESULT BindResult(QDDatabaseBody* db, OwnedTable& table, QDNoteArray* result, DWORD notetype)
{
    auto made = std::make_unique<QDIDTable>(table.get());
    table.release();
    QDRESULT status = 0;
    try {
        QDThrowAllErrorsScope scope;
        status = db->GetChildren().AddObject(made.get());
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    if (status)
        return QDReport(status);
    result->Assign(db, made.release(), notetype);
    return 0;
}

/* The first hit whose own class word and design type make the requested default-design type, into
 * `picked`; *found tells whether there was one. */
[[nodiscard]] QDRESULT PickDefaultDesign(DBHANDLE db, IDTABLEHANDLE hits, DWORD notetype, IDTABLEHANDLE picked, bool* found)
{
    *found = false;
    NOTEID id = 0;
    for (BOOL first = TRUE; !*found && PcIdTableScan(hits, first, &id); first = FALSE) {
        OpenedNote note;
        if (STATUS status = PcNoteOpen(db, id, DesignOpenFlags, &note.handle)) {
            note.handle = 0;
            return QDPlatformStatus(status);
        }
        WORD noteclass = 0;
        // Header reads of a note held open cannot fail: the handle is live and the member known.
        (void)PcNoteInfoGet(note.handle, NOTE_CLASS, &noteclass);
        QDNOTETYPEEXT ext = QDGetNoteTypeExt(note.handle, noteclass, nullptr);
        if (((DWORD)noteclass | ((DWORD)ext << 16)) != notetype)
            continue;
        *found = true;
        if (!PcIdTableContains(picked, id))
            if (STATUS status = PcIdTableInsert(picked, id, nullptr))
                return QDPlatformStatus(status);
    }
    return 0;
}

}  // namespace

QDRESULT QDDatabaseBody::Search(const QDFormula& formula, QDNoteArray* result, QDSearchOptions* options)
{
    QDSearchOptions defaults;
    const QDSearchOptions& in = options ? *options : defaults;
    if (!DbHandle)
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (!result)
        return QDReport(QDERR_NULL_POINTER);
    OwnedTable hits;
    if (STATUS status = hits.Create())
        return QDReport(QDPlatformStatus(status));
    DWORD notetype = in.GetNoteType();
    QDSearchContext context{hits.get(), in.BeginStamp(), in.EndStamp(), in.GetMaxNotes(), 0, notetype, 0};
    /* The summary is needed for the design-type test of the callback. */
    WORD flags = ((notetype >> 16) == 0 || IsDefaultDesignType(notetype)) ? SEARCH_ALL : SEARCH_ALL | SEARCH_SUMMARY;
    TIMEDATE completed = UnsetStamp;
    STATUS status = PcDbSearch(DbHandle, formula.GetCodeHandle(), nullptr, flags, (WORD)(notetype & 0xFFFF), nullptr,
                               ProcessNote, &context, &completed);
    if (options)
        (void)options->SetCompletedDate(&completed);  // a field's copy
    /* A search that failed reports why, even when it had accepted no note yet. */
    if (context.Failure)
        return QDReport(context.Failure);
    if (status)
        return QDReport(QDPlatformStatus(status));
    if (context.Count == 0)
        return NoMatch(this, result, notetype);
    if (!IsDefaultDesignType(notetype))
        return BindResult(this, hits, result, notetype);

    OwnedTable picked;
    if (STATUS created = picked.Create(); ERR(created))
        return QDReport(QDPlatformStatus(created));
    bool found = false;
    if (QDRESULT failed = PickDefaultDesign(DbHandle, hits.get(), notetype, picked.get(), &found))
        return QDReport(failed);
    if (!found)
        return NoMatch(this, result, notetype);
    return BindResult(this, picked, result, notetype);
}

QDRESULT QDDatabase::Search(const QDFormula& formula, QDNoteArray* result, QDSearchOptions* options)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->Search(formula, result, options); });
}
