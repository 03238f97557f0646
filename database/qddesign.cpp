/*
 * qddesign.cpp: finding the design notes of a database: forms, subforms, shared fields, views,
 * folders and agents by name, the default form and view, and lists of each kind. It makes no
 * design note. Its rule: lookups bind note handles by id, and lists fill note arrays over ID
 * tables the database body owns, never ones the caller must free.
 */
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "pcdb.h"
#include "pcdesign.h"
#include "pcidtab.h"
#include "pcnote.h"
#include "pctime.h"
#include "qddb.h"
#include "qdagent.h"
#include "qdnote.h"
#include "qdsbform.h"
#include "qdview.h"

namespace {

constexpr WORD kOpenLookup = OPEN_SUMMARY | OPEN_NOVERIFYDEFAULT; /* 5 */
constexpr DWORD kMaxFormName = 64;
/* The bytes of one "$TITLE" entry a form scan reads: a name with all its aliases is at most 129,
 * so no alias is cut off. */
constexpr WORD kMaxTitleEntry = 255;

/* The error number of a platform status, as a library status. */
[[nodiscard]] QDRESULT ErrorNumber(STATUS status)
{
    return QDPlatformStatus(ERR(status));
}

struct NoteGuard {
    NOTEHANDLE note = 0;
    ~NoteGuard() { Close(); }
    STATUS Close()
    {
        STATUS status = note ? PcNoteClose(note) : NOERROR;
        note = 0;
        return status;
    }
};

struct TableGuard {
    IDTABLEHANDLE table = 0;
    ~TableGuard()
    {
        if (table)
            PcIdTableDestroy(table);
    }
};

/* Every note of the classes in the mask; ERR_NO_MODIFIED_NOTES when there is none. */
[[nodiscard]] STATUS AllNotesOf(DBHANDLE db, WORD mask, IDTABLEHANDLE* table)
{
    TIMEDATE since{}, until{};
    PcTimeConstant(TIMEDATE_MINIMUM, &since);
    *table = 0;
    return PcDbChangedNoteTable(db, mask, since, &until, table);
}

/* Deletion stubs come in the change tables with NOTEID_DELETED set; no lookup or list takes them. */
bool IsStub(NOTEID id)
{
    return (id & NOTEID_DELETED) != 0;
}

/* Removes the deletion stubs from a table of AllNotesOf; ERR_NO_MODIFIED_NOTES when none is left. */
[[nodiscard]] STATUS DropStubs(IDTABLEHANDLE table)
{
    std::vector<NOTEID> stubs;
    NOTEID id = 0;
    for (BOOL first = TRUE; PcIdTableScan(table, first, &id); first = FALSE)
        if (IsStub(id))
            stubs.push_back(id);
    for (NOTEID stub : stubs)
        if (STATUS status = PcIdTableDelete(table, stub, nullptr))
            return status;
    return IDEntries(table) ? NOERROR : ERR_NO_MODIFIED_NOTES;
}

WORD ClassOf(NOTEHANDLE note)
{
    WORD cls = 0;
    // Every note asked about was just opened here: a live handle and a known member cannot fail.
    (void)PcNoteInfoGet(note, NOTE_CLASS, &cls);
    return cls;
}

/* The first entry of "$Flags" (a text list's header bytes are never taken for flag characters). */
QDString FlagsText(NOTEHANDLE note)
{
    char buf[256];
    WORD length = PcItemGetText(note, "$Flags", buf, sizeof buf);
    return QDString(QDPlatformText(buf), length);
}

QDNOTETYPEEXT DesignType(NOTEHANDLE note, WORD cls)
{
    QDString flags = FlagsText(note);
    return _GetNoteTypeExt(&flags, cls);
}

bool Contains(const QDString& text, const char* ch)
{
    DWORD pos = 0;
    return text.GetByteLength() > 0 && text.FindChar(QDString(ch), 0, &pos) == 0;
}

bool SameText(const QDString& a, const QDString& b)
{
    return QDStringCompare(a, b, 0) == 0;
}

/* The text without a "(" first and without a ")" last, each dropped on its own. */
QDString Bare(const QDString& text)
{
    DWORD length = text.GetLength();
    if (length == 0)
        return text;
    QDString first, last;
    (void)text.GetSubString(0, 1, &first);  // the ends of a text of length > 0 are in range
    (void)text.GetSubString(length - 1, 1, &last);
    DWORD start = SameText(first, QDString("(")) ? 1 : 0;
    DWORD end = SameText(last, QDString(")")) ? length - 1 : length;
    if (end <= start)
        return QDString();
    QDString bare;
    (void)text.GetSubString(start, end - start, &bare);  // start <= end <= length
    return bare;
}

/* Splits at the delimiters; "no delimiter" counts as success. */
[[nodiscard]] QDRESULT Split(const QDString& text, const char* delimiters, WORD flags, QDText* parts)
{
    QDRESULT status = text.Parse(QDString(delimiters), parts, flags);
    return status == QDWARN_NOT_FOUND ? 0 : status;
}

/* The looked-up part of a form or subform name: the first alias, trimmed. Returned, not reported,
 * except for an empty first part. */
[[nodiscard]] QDRESULT PrepareName(DBHANDLE db, const QDString& name, QDString* wanted)
{
    if (!db)
        return QDERR_DATABASE_NOT_OPEN;
    if (name.IsNull())
        return QDERR_INVALID_PARAMETER;
    if (name.GetByteLength() > kMaxFormName)
        return QDERR_NOTE_NAME_TOO_LONG;
    QDText parts;
    QDRESULT status = Split(name, "|;", QDPARSE_TRIM | QDPARSE_FIRST_ONLY, &parts);
    if (status != 0)
        return status;
    *wanted = parts.GetCount() ? QDString(parts[0]) : QDString();
    if (wanted->IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    return 0;
}

/* The entries of the note's "$TITLE": a saved design note keeps its name in the first and each
 * alias in one of its own, an older one all of them in the first. None when it has no title. */
std::vector<QDString> TitleEntries(NOTEHANDLE note, WORD size)
{
    std::vector<QDString> entries;
    std::vector<char> buf(size + 1u);
    for (WORD i = 0, n = PcItemTextCount(note, "$TITLE"); i < n; ++i) {
        WORD length = PcItemTextEntry(note, "$TITLE", i, buf.data(), (WORD)buf.size());
        entries.emplace_back(QDPlatformText(buf.data()), length);
    }
    return entries;
}

/* Whether one of the parts of the note's "$TITLE", in any of its entries, is the wanted name. */
[[nodiscard]] QDRESULT TitleMatches(NOTEHANDLE note, const QDString& wanted, bool* match)
{
    *match = false;
    for (const QDString& entry : TitleEntries(note, kMaxTitleEntry)) {
        QDText parts;
        QDRESULT status = Split(entry, "|;", QDPARSE_TRIM, &parts);
        if (status != 0)
            return status;
        for (DWORD i = 0, n = parts.GetCount(); i < n && !*match; ++i)
            *match = SameText(QDString(parts[i]), wanted);
        if (*match)
            return 0;
    }
    return 0;
}

void ResetNote(QDNote* note)
{
    if (note)
        note->Assign(static_cast<QDDatabaseBody*>(nullptr), (DWORD)0);
}

/* Binds the handle to the id, with a thrown failure as a status. */
[[nodiscard]] QDRESULT Bind(QDDatabaseBody* db, DWORD id, QDNote* note)
{
    try {
        note->Assign(db, id);
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    return 0;
}

/* Hands the table to the body and binds the array to it; the array's note type tells its kind. */
[[nodiscard]] QDRESULT BindArray(QDDatabaseBody* db, IDTABLEHANDLE handle, DWORD notetype, QDNoteArray* array)
{
    auto table = std::make_unique<QDIDTable>(handle);
    QDRESULT status = 0;
    try {
        QDThrowAllErrorsScope scope;
        status = db->GetChildren().AddObject(table.get());
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    if (status != 0)
        return QDReport(status);
    return array->Assign(db, table.release(), notetype);
}

/* Binds the array to a new empty table; always "No match found". */
[[nodiscard]] QDRESULT BindEmpty(QDDatabaseBody* db, DWORD notetype, QDNoteArray* array)
{
    if (array)
        array->Assign(db, nullptr, notetype);
    return QDWARN_NOT_FOUND;
}

[[nodiscard]] QDRESULT CheckList(const QDDatabaseBody* db, const void* array)
{
    if (!db->IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (!array)
        return QDReport(QDERR_NULL_POINTER);
    return 0;
}

/* The shared design note of the class with the name, else the private one. */
[[nodiscard]] STATUS FindDesign(DBHANDLE db, const QDString& name, WORD cls, NOTEID* id)
{
    // Titles are stored as platform text, so the name goes to the platform in that form.
    const char* text = name.GetBuf();
    STATUS status = PcDesignFind(db, text, cls, id);
    if (status != NOERROR)
        status = PcDesignFindPrivate(db, text, cls, id);
    return status;
}

/* ---- Agents by name ---- */

/* Failed: a note could not be opened or the name is empty; TableFailed: a source table could not be
 * read; Stopped: an agent's title could not be split. */
enum class AgentSearch { Found, NotFound, Failed, TableFailed, Stopped };

struct AgentResult {
    AgentSearch outcome = AgentSearch::NotFound;
    NOTEID id = 0;
    QDRESULT status = 0;
};

/* Whether an open agent note's title, or one of its aliases, is the bare wanted name. */
[[nodiscard]] QDRESULT AgentTitleMatches(NOTEHANDLE note, const QDString& wanted, bool* match)
{
    *match = false;
    // An agent saved here keeps name and alias in the first entry; a further entry is one more alias.
    for (const QDString& title : TitleEntries(note, 128)) {
        if (title.IsNull() || title.GetBufLength() == 0)
            continue;
        QDString bare = Bare(title);
        if (SameText(bare, wanted)) {
            *match = true;
            return 0;
        }
        QDText parts;
        QDRESULT status = Split(bare, "|", QDPARSE_TRIM, &parts);
        if (status != 0)
            return status;
        for (DWORD i = 0, n = parts.GetCount(); i < n && !*match; ++i)
            *match = SameText(QDString(parts[i]), wanted);
        if (*match)
            return 0;
    }
    return 0;
}

/* Walks one source of agent notes; private sources pass only notes of the agent class. */
void ScanAgents(DBHANDLE db, WORD mask, const QDString& wanted, AgentResult* result)
{
    TableGuard source;
    STATUS status = AllNotesOf(db, mask, &source.table);
    if (ERR(status) == ERR_NO_MODIFIED_NOTES)
        return;
    if (status != NOERROR) {
        *result = {AgentSearch::TableFailed, 0, ErrorNumber(status)};
        return;
    }
    NOTEID id = 0;
    for (BOOL first = TRUE; PcIdTableScan(source.table, first, &id); first = FALSE) {
        if (IsStub(id))
            continue;
        NoteGuard note;
        status = PcNoteOpen(db, id, OPEN_SUMMARY, &note.note);
        if (ERR(status) == ERR_NOTE_NOT_FOUND)
            continue;
        if (status != NOERROR) {
            *result = {AgentSearch::Failed, 0, ErrorNumber(status)};
            return;
        }
        WORD cls = ClassOf(note.note);
        if (mask == NOTE_CLASS_PRIVATE && !(cls & NOTE_CLASS_FILTER))
            continue;
        if (DesignType(note.note, cls) != QDNOTETYPEEXT_AGENT)
            continue;
        bool match = false;
        QDRESULT split = AgentTitleMatches(note.note, wanted, &match);
        if (split != 0) {
            *result = {AgentSearch::Stopped, 0, split};
            return;
        }
        if (match) {
            *result = {AgentSearch::Found, id, 0};
            return;
        }
    }
}

/* The whole search: direct lookup, then both sources by bare name. */
AgentResult FindAgent(DBHANDLE db, const QDString& name)
{
    AgentResult result;
    NOTEID id = 0;
    if (FindDesign(db, name, NOTE_CLASS_FILTER, &id) == NOERROR) {
        NoteGuard note;
        STATUS status = PcNoteOpen(db, id, OPEN_SUMMARY, &note.note);
        if (status != NOERROR)
            return {AgentSearch::Failed, 0, ErrorNumber(status)};
        if (DesignType(note.note, ClassOf(note.note)) == QDNOTETYPEEXT_AGENT)
            return {AgentSearch::Found, id, 0};
    }
    QDString wanted = Bare(name);
    if (wanted.IsNull())
        return {AgentSearch::Failed, 0, QDERR_NULL_STRING};
    ScanAgents(db, NOTE_CLASS_FILTER, wanted, &result);
    if (result.outcome == AgentSearch::NotFound)
        ScanAgents(db, NOTE_CLASS_PRIVATE, wanted, &result);
    return result;
}

}  // namespace

/* ---- Forms and subforms ---- */

QDRESULT QDDatabaseBody::GetNoteOfClassForm(const QDString& name, const QDNOTETYPEEXT type, QDNote* note)
{
    QDString wanted;
    QDRESULT status = PrepareName(DbHandle, name, &wanted);
    if (status != 0)
        return status;
    NOTEID id = 0;
    STATUS found = PcDesignFind(DbHandle, wanted.GetBuf(), NOTE_CLASS_FORM, &id);
    if (ERR(found) == ERR_DESIGN_NOT_FOUND) {
        ResetNote(note);
        return QDERR_NOT_FOUND;
    }
    if (found != NOERROR)
        return QDPlatformStatus(found);

    // The platform finds the first note of the name; a subform may share it with a form.
    auto take = [&](NoteGuard& open, NOTEID noteid) -> QDRESULT {
        STATUS closed = open.Close();
        if (closed != NOERROR)
            return QDReport(QDPlatformStatus(closed));
        return note ? Bind(this, noteid, note) : 0;
    };
    {
        NoteGuard open;
        found = PcNoteOpen(DbHandle, id, kOpenLookup, &open.note);
        if (found != NOERROR)
            return QDPlatformStatus(found);
        if (DesignType(open.note, ClassOf(open.note)) == type)
            return take(open, id);
    }
    TableGuard source;
    found = AllNotesOf(DbHandle, NOTE_CLASS_FORM, &source.table);
    if (ERR(found) == ERR_NO_MODIFIED_NOTES) {
        ResetNote(note);
        return QDERR_NOT_FOUND;
    }
    if (found != NOERROR)
        return QDPlatformStatus(found);
    for (BOOL first = TRUE; PcIdTableScan(source.table, first, &id); first = FALSE) {
        if (IsStub(id))
            continue;
        NoteGuard open;
        found = PcNoteOpen(DbHandle, id, kOpenLookup, &open.note);
        if (found != NOERROR)
            return QDPlatformStatus(found);
        bool match = false;
        status = TitleMatches(open.note, wanted, &match);
        if (status != 0)
            return status;
        if (match && DesignType(open.note, ClassOf(open.note)) == type)
            return take(open, id);
    }
    ResetNote(note);
    return QDERR_NOT_FOUND;
}

namespace {
[[nodiscard]] QDRESULT CheckNamedLookup(const QDDatabaseBody* db, const QDString& name, const void* handle)
{
    if (!db->IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (name.IsNull() || !handle)
        return QDReport(QDERR_INVALID_PARAMETER);
    return 0;
}

void ThrowIfUnopenedOrEmpty(const QDDatabaseBody* db, const QDString& name, QDRESULT empty)
{
    if (!db->IsOpen())
        QDThrow(QDERR_DATABASE_NOT_OPEN);
    if (name.IsNull())
        QDThrow(empty);
}
}  // namespace

QDRESULT QDDatabaseBody::GetForm(const QDString& name, QDForm* form)
{
    QDRESULT status = CheckNamedLookup(this, name, form);
    return status ? status : QDReport(GetNoteOfClassForm(name, QDNOTETYPEEXT_FORM, form));
}

QDRESULT QDDatabaseBody::GetSubform(const QDString& name, QDSubform* subform)
{
    QDRESULT status = CheckNamedLookup(this, name, subform);
    return status ? status : QDReport(GetNoteOfClassForm(name, QDNOTETYPEEXT_SUBFORM, subform));
}

int QDDatabaseBody::FormExists(const QDString& name)
{
    ThrowIfUnopenedOrEmpty(this, name, QDERR_NULL_STRING);
    QDNote found;
    return GetNoteOfClassForm(name, QDNOTETYPEEXT_FORM, &found) == 0;
}

int QDDatabaseBody::SubformExists(const QDString& name)
{
    ThrowIfUnopenedOrEmpty(this, name, QDERR_NULL_STRING);
    QDNote found;
    return GetNoteOfClassForm(name, QDNOTETYPEEXT_SUBFORM, &found) == 0;
}

/* ---- Shared fields, views and folders ---- */

QDRESULT QDDatabaseBody::GetSharedField(const QDString& name, QDSharedField* field)
{
    QDRESULT status = CheckNamedLookup(this, name, field);
    if (status != 0)
        return status;
    NOTEID id = 0;
    STATUS found = PcDesignFind(DbHandle, name.GetBuf(), NOTE_CLASS_FIELD, &id);
    if (found != NOERROR)
        return QDReport(ErrorNumber(found));
    return Bind(this, id, field);
}

int QDDatabaseBody::SharedFieldExists(const QDString& name)
{
    ThrowIfUnopenedOrEmpty(this, name, QDERR_INVALID_PARAMETER);
    NOTEID id = 0;
    return PcDesignFind(DbHandle, name.GetBuf(), NOTE_CLASS_FIELD, &id) == NOERROR;
}

QDRESULT QDDatabaseBody::GetViewFolder(const QDString& name, QDViewFolder* viewfolder)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (name.IsNull())
        return QDReport(QDERR_NULL_STRING);
    if (!viewfolder)
        return QDReport(QDERR_NULL_POINTER);
    NOTEID id = 0;
    STATUS found = FindDesign(DbHandle, name, NOTE_CLASS_VIEW, &id);
    if (found != NOERROR)
        return QDReport(QDPlatformStatus(found));
    return Bind(this, id, viewfolder);
}

int QDDatabaseBody::ViewFolderExists(const QDString& name) const
{
    ThrowIfUnopenedOrEmpty(this, name, QDERR_NULL_STRING);
    NOTEID id = 0;
    return FindDesign(DbHandle, name, NOTE_CLASS_VIEW, &id) == NOERROR;
}

/* ---- Defaults ---- */

namespace {
[[nodiscard]] QDRESULT GetDefault(QDDatabaseBody* db, QDNote* note, QDCLASSID typed, WORD special)
{
    if (!db->IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (!note)
        return QDReport(QDERR_NULL_POINTER);
    QDCLASSID cls = note->GetClassID();
    if (cls != typed && cls != QDCLASSID_QDNOTE)
        return QDReport(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    NOTEID id = 0;
    STATUS status = PcDbSpecialNoteId(db->GetDbHandle(), special, &id);
    if (ERR(status) == ERR_SPECIAL_ID)
        return QDWARN_NOT_FOUND;
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    return Bind(db, id, note);
}
}  // namespace

QDRESULT QDDatabaseBody::GetDefaultForm(QDNote* form)
{
    return GetDefault(this, form, QDCLASSID_QDFORM, SPECIAL_ID_NOTE | NOTE_CLASS_FORM);
}

QDRESULT QDDatabaseBody::GetDefaultViewFolder(QDNote* viewfolder)
{
    return GetDefault(this, viewfolder, QDCLASSID_QDVIEWFOLDER, SPECIAL_ID_NOTE | NOTE_CLASS_VIEW);
}

/* ---- Lists of form-class notes ---- */

namespace {
/* Every form-class note of the design type (and, with a wanted name, of that name or alias). */
[[nodiscard]] QDRESULT CollectForms(QDDatabaseBody* db, QDNOTETYPEEXT type, const QDString* wanted, QDNoteArray* notes)
{
    DBHANDLE dbhandle = db->GetDbHandle();
    TableGuard source;
    STATUS status = AllNotesOf(dbhandle, NOTE_CLASS_FORM, &source.table);
    if (ERR(status) == ERR_NO_MODIFIED_NOTES)
        return BindEmpty(db, ((DWORD)QDNOTETYPEEXT_FORM << 16) | NOTE_CLASS_FORM, notes);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    IDTABLEHANDLE made = 0;
    status = PcIdTableCreate(4, &made);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    TableGuard result{made};
    NOTEID id = 0;
    for (BOOL first = TRUE; PcIdTableScan(source.table, first, &id); first = FALSE) {
        if (IsStub(id))
            continue;
        NoteGuard note;
        status = PcNoteOpen(dbhandle, id, kOpenLookup, &note.note);
        if (status != NOERROR)
            return QDReport(QDPlatformStatus(status));
        bool match = true;
        if (wanted) {
            QDRESULT parsed = TitleMatches(note.note, *wanted, &match);
            if (parsed != 0)
                return parsed;
        }
        if (match && DesignType(note.note, ClassOf(note.note)) == type) {
            status = PcIdTableInsert(result.table, id, nullptr);
            if (status != NOERROR)
                return QDReport(QDPlatformStatus(status));
        }
    }
    if (IDEntries(result.table) == 0)
        return QDWARN_NOT_FOUND;
    if (!notes)
        return 0;
    IDTABLEHANDLE kept = result.table;
    result.table = 0;
    return BindArray(db, kept, ((DWORD)type << 16) | NOTE_CLASS_FORM, notes);
}
}  // namespace

QDRESULT QDDatabaseBody::GetNotesOfClassForm(const QDNOTETYPEEXT type, QDNoteArray* notes)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    return CollectForms(this, type, nullptr, notes);
}

QDRESULT QDDatabaseBody::GetNotesOfClassForm(const QDString& name, const QDNOTETYPEEXT type, QDNoteArray* notes)
{
    QDString wanted;
    QDRESULT status = PrepareName(DbHandle, name, &wanted);
    if (status != 0)
        return status;
    return CollectForms(this, type, &wanted, notes);
}

/* ---- Lists of design elements ---- */

namespace {
/* Lists views and folders (class 8) or agents (class 0x200) from the shared notes of the class and
 * the private design notes; the test decides on each open note of the class. */
template <class Test>
[[nodiscard]] QDRESULT ListDesign(QDDatabaseBody* db, WORD listed, DWORD notetype, QDNoteArray* array, Test passes)
{
    DBHANDLE dbhandle = db->GetDbHandle();
    TableGuard shared, personal;
    STATUS status = AllNotesOf(dbhandle, listed, &shared.table);
    if (status != NOERROR && ERR(status) != ERR_NO_MODIFIED_NOTES)
        return QDReport(ErrorNumber(status));
    status = AllNotesOf(dbhandle, NOTE_CLASS_PRIVATE, &personal.table);
    if (status != NOERROR && ERR(status) != ERR_NO_MODIFIED_NOTES)
        return QDReport(ErrorNumber(status));
    if (!shared.table && !personal.table)
        return BindEmpty(db, notetype, array);
    TableGuard result;
    status = PcIdTableCreate(4, &result.table);
    if (status != NOERROR)
        return QDReport(ErrorNumber(status));
    for (IDTABLEHANDLE source : {shared.table, personal.table}) {
        if (!source)
            continue;
        NOTEID id = 0;
        for (BOOL first = TRUE; PcIdTableScan(source, first, &id); first = FALSE) {
            if (IsStub(id))
                continue;
            NoteGuard note;
            status = PcNoteOpen(dbhandle, id, OPEN_SUMMARY, &note.note);
            if (ERR(status) == ERR_NOTE_NOT_FOUND)
                continue;
            if (status != NOERROR)
                return QDReport(ErrorNumber(status));
            WORD cls = ClassOf(note.note);
            if (source == personal.table && !(cls & listed))
                continue;
            if (!passes(note.note, cls))
                continue;
            status = PcIdTableInsert(result.table, id, nullptr);
            if (status != NOERROR)
                return QDReport(ErrorNumber(status));
        }
    }
    if (IDEntries(result.table) == 0)
        return BindEmpty(db, notetype, array);
    IDTABLEHANDLE kept = result.table;
    result.table = 0;
    return BindArray(db, kept, notetype, array);
}
}  // namespace

QDRESULT QDDatabaseBody::GetViewFolders(QDNoteArray* array, QDVFTYPE type)
{
    QDRESULT status = CheckList(this, array);
    if (status != 0)
        return status;
    return ListDesign(this, NOTE_CLASS_VIEW, 0xE0008u, array, [type](NOTEHANDLE note, WORD) {
        QDString flags = FlagsText(note);
        bool folder = Contains(flags, "F");
        if (!folder && Contains(flags, "G"))
            return false;
        if (type == QDVFTYPE_VIEW)
            return !folder;
        if (type == QDVFTYPE_FOLDER)
            return folder;
        return true;
    });
}

QDRESULT QDDatabaseBody::GetAgents(QDNoteArray* array)
{
    QDRESULT status = CheckList(this, array);
    if (status != 0)
        return status;
    return ListDesign(this, NOTE_CLASS_FILTER, 0x80200u, array, [](NOTEHANDLE note, WORD cls) {
        return DesignType(note, cls) == QDNOTETYPEEXT_AGENT;
    });
}

QDRESULT QDDatabaseBody::GetForms(QDNoteArray* array)
{
    QDRESULT status = CheckList(this, array);
    return status ? status : GetNotesOfClassForm(QDNOTETYPEEXT_FORM, array);
}

QDRESULT QDDatabaseBody::GetSubforms(QDNoteArray* array)
{
    QDRESULT status = CheckList(this, array);
    return status ? status : GetNotesOfClassForm(QDNOTETYPEEXT_SUBFORM, array);
}

QDRESULT QDDatabaseBody::GetSharedFields(QDNoteArray* array)
{
    QDRESULT status = CheckList(this, array);
    if (status != 0)
        return status;
    TableGuard table;
    STATUS found = AllNotesOf(DbHandle, NOTE_CLASS_FIELD, &table.table);
    if (found == NOERROR)
        found = DropStubs(table.table);
    if (ERR(found) == ERR_NO_MODIFIED_NOTES)
        return BindEmpty(this, NOTE_CLASS_FIELD, array);
    if (found != NOERROR)
        return QDReport(QDPlatformStatus(found));
    IDTABLEHANDLE kept = table.table;
    table.table = 0;
    return BindArray(this, kept, NOTE_CLASS_FIELD, array);
}

/* ---- Agents by name ---- */

QDRESULT QDDatabaseBody::GetAgent(const QDString& name, QDAgent* agent)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (name.IsNull())
        return QDReport(QDERR_NULL_STRING);
    if (!agent)
        return QDReport(QDERR_NULL_POINTER);
    AgentResult found = FindAgent(DbHandle, name);
    switch (found.outcome) {
    case AgentSearch::Found:
        return Bind(this, found.id, agent);
    case AgentSearch::NotFound:
        return QDReport(QDERR_NOT_FOUND);
    default:
        // A failed title split is reported like any other failure, never taken for a match.
        return QDReport(found.status);
    }
}

int QDDatabaseBody::AgentExists(const QDString& name) const
{
    ThrowIfUnopenedOrEmpty(this, name, QDERR_NULL_STRING);
    AgentResult found = FindAgent(DbHandle, name);
    // A source table that cannot be read, or a title that cannot be split, leaves the answer open:
    // thrown, never taken for "exists" or "free" (the agent save relies on the answer).
    if (found.outcome == AgentSearch::TableFailed || found.outcome == AgentSearch::Stopped)
        QDThrow(found.status);
    return found.outcome == AgentSearch::Found;
}

/* ---- The database handle forwards to its body ---- */

QDRESULT QDDatabase::GetFormXYZ(const QDString& name, QDForm* form)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetForm(name, form); });
}

QDRESULT QDDatabase::GetAgent(const QDString& name, QDAgent* agent)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetAgent(name, agent); });
}

QDRESULT QDDatabase::GetSubform(const QDString& name, QDSubform* subform)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetSubform(name, subform); });
}

int QDDatabase::FormExists(const QDString& name) const
{
    return BodyOrThrow()->FormExists(name);
}

int QDDatabase::SubformExists(const QDString& name) const
{
    return BodyOrThrow()->SubformExists(name);
}

QDRESULT QDDatabase::GetSharedField(const QDString& name, QDSharedField* field)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetSharedField(name, field); });
}

int QDDatabase::SharedFieldExists(const QDString& name) const
{
    return BodyOrThrow()->SharedFieldExists(name);
}

int QDDatabase::ViewFolderExists(const QDString& name) const
{
    return BodyOrThrow()->ViewFolderExists(name);
}

QDRESULT QDDatabase::GetDefaultForm(QDNote* form) const
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetDefaultForm(form); });
}

QDRESULT QDDatabase::GetDefaultViewFolder(QDNote* viewfolder) const
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetDefaultViewFolder(viewfolder); });
}

QDRESULT QDDatabase::GetNotesOfClassForm(const QDNOTETYPEEXT type, QDNoteArray* notes)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetNotesOfClassForm(type, notes); });
}

QDRESULT QDDatabase::GetViewFolders(QDNoteArray* array)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetViewFolders(array, QDVFTYPE_UNKNOWN); });
}

QDRESULT QDDatabase::GetViews(QDNoteArray* array)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetViewFolders(array, QDVFTYPE_VIEW); });
}

QDRESULT QDDatabase::GetFolders(QDNoteArray* array)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetViewFolders(array, QDVFTYPE_FOLDER); });
}

QDRESULT QDDatabase::GetForms(QDNoteArray* array)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetForms(array); });
}

QDRESULT QDDatabase::GetSubforms(QDNoteArray* array)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetSubforms(array); });
}

QDRESULT QDDatabase::GetSharedFields(QDNoteArray* array)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetSharedFields(array); });
}

QDRESULT QDDatabase::GetAgents(QDNoteArray* array)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetAgents(array); });
}

int QDDatabase::AgentExists(const QDString& name) const
{
    return BodyOrThrow()->AgentExists(name);
}
