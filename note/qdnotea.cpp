/*
 * qdnotea.cpp: note arrays: an ordered set of note ids of one database over a shared ID-table
 * object. It opens no note of its own: its rule: a note handle is bound only when the caller asks
 * for the note at a position.
 */
#include <memory>

#include "qdnote.h"
#include "qdvfnav.h"
#include "qdview.h"

#include "pcidtab.h"

// Pairs an ID table with the database its ids belong to, and turns positions in the table into
// note handles. Code that makes a new table ends in CreateQDIDTable, which registers it among the
// children of Database, so Database must be set first. The Add and Remove overloads for notes,
// arrays, views and navigators come down to the id or table-handle forms, where a change of a
// full-text result is refused. Copying or assigning an array shares its table object, while Copy
// gives the target a table of its own.
QDNoteArray::QDNoteArray() : NoteType(0) {}

namespace {

/* The table a caller adds or removes: none, or an empty one, is refused (reported), and so is any
 * change of a full-text result; 0 when the change may go ahead. */
[[nodiscard]] QDRESULT RefusedTable(IDTABLEHANDLE table, BOOL ftResult)
{
    // The order decides the error: no table is told apart before its entries are counted, and an
    // empty table is reported as empty even when the array is a full-text result.
    if (!table)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (IDEntries(table) == 0)
        return QDReport(QDERR_EMPTY_ARRAY_VIEW_FOLDER);
    if (ftResult)
        return QDReport(QDERR_OPERATION_CANNOT_PERFORMED_RESULT);
    return 0;
}

}  // namespace

QDNoteArray::QDNoteArray(const QDNoteArray& other)
    : QDHandle<QDIDTable>(other), Database(other.Database), NoteType(other.NoteType)
{
}

QDNoteArray::QDNoteArray(const QDDatabase& db) : NoteType(0)
{
    if (db.IsNull())
        QDThrow(QDERR_UNINITIALIZED_ARGUMENT);
    IDTABLEHANDLE table = 0;
    STATUS status = PcIdTableCreate(4, &table);
    if (status != NOERROR)
        QDThrow(QDPlatformStatus(status));
    // Set before the next call, which takes the database body from here.
    Database = db;
    CreateQDIDTable(table);
}

/* Views and navigators: the table the source reaches belongs to its navigator; the array copies
 * it or reads it, and never frees it. A view not open throws its own status. */
template <class Source>
void QDNoteArray::BindCopyOf(const Source& source)
{
    // A null source is no error here: the array stays without database or table, and GetCount
    // gives 0.
    if (source.IsNull())
        return;
    IDTABLEHANDLE reached = 0;
    if (QDRESULT status = source.GetIDTable(&reached))
        QDThrow(status);
    IDTABLEHANDLE copy = 0;
    if (STATUS status = PcIdTableCopy(reached, &copy))
        QDThrow(QDPlatformStatus(status));
    Database = source.GetEntryDatabase();
    NoteType = 1;
    CreateQDIDTable(copy);
}

template <class Source>
QDRESULT QDNoteArray::AddReached(const Source& source)
{
    return ForwardResult([&] {
        if (source.IsNull())
            return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
        // Note ids have meaning only within one database. The bodies are compared by pointer, so
        // two handles on one database body match.
        if (source.GetEntryDatabase().GetDatabaseBody() != Database.GetDatabaseBody())
            return QDReport(QDERR_SPECIFIED_NOTE_S_NOTE);
        IDTABLEHANDLE reached = 0;
        if (QDRESULT status = source.GetIDTable(&reached))
            return QDReport(status);
        // The table-handle form applies its own refusals: a view that reaches no notes gives
        // QDERR_EMPTY_ARRAY_VIEW_FOLDER, not success.
        return Add(reached);
    });
}

template <class Source>
QDRESULT QDNoteArray::RemoveReached(const Source& source)
{
    return ForwardResult([&] {
        if (source.IsNull())
            return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
        IDTABLEHANDLE reached = 0;
        if (QDRESULT status = source.GetIDTable(&reached))
            return QDReport(status);
        return Remove(reached);
    });
}

QDNoteArray::QDNoteArray(const QDViewFolder& view) : NoteType(0) { BindCopyOf(view); }
QDNoteArray::QDNoteArray(const QDVFNavigator& navigator) : NoteType(0) { BindCopyOf(navigator); }

QDRESULT QDNoteArray::Add(const QDViewFolder& view) { return AddReached(view); }
QDRESULT QDNoteArray::Add(const QDVFNavigator& navigator) { return AddReached(navigator); }
QDRESULT QDNoteArray::Remove(const QDViewFolder& view) { return RemoveReached(view); }
QDRESULT QDNoteArray::Remove(const QDVFNavigator& navigator) { return RemoveReached(navigator); }

QDNoteArray::~QDNoteArray() {}

QDNoteArray& QDNoteArray::operator=(const QDNoteArray& other)
{
    if (this != &other) {
        QDHandle<QDIDTable>::operator=(other);
        Database = other.Database;
        NoteType = other.NoteType;
    }
    return *this;
}

const QDPellumSession* QDNoteArray::GetSession() const
{
    return Database.IsNull() ? nullptr : Database.GetDatabaseBody()->GetSession();
}

BOOL QDNoteArray::IsFTResult() const
{
    return body() && body()->GetClassID() == QDCLASSID_QDFTARRAYBODY;
}

// A given table is shared as it stands; a database alone gets a new empty table; with neither, the
// array ends up unbound, which Copy uses to clear its target.
QDRESULT QDNoteArray::Assign(QDDatabaseBody* db, QDIDTable* table, DWORD notetype)
{
    Database = db;
    NoteType = notetype;
    if (table || !db) {
        QDHandle<QDIDTable>::operator=(table);
        return 0;
    }
    IDTABLEHANDLE handle = 0;
    STATUS status = PcIdTableCreate(4, &handle);
    if (status != NOERROR) {
        // Database is already the new one, so the former table, whose ids may be of another
        // database, must not stay bound to it.
        DeleteBody();
        QDThrow(QDPlatformStatus(status));
    }
    CreateQDIDTable(handle);
    return 0;
}

// Takes over the raw table, which callers do not free afterwards, even when this throws. The
// array's body is replaced last, so until then a failure leaves the former body in place; Database
// and NoteType are the caller's to restore or clear.
void QDNoteArray::CreateQDIDTable(IDTABLEHANDLE table)
{
    QDDatabaseBody* db = Database.GetDatabaseBody();
    QDAssert(table && db, "idtable && db", __FILE__, __LINE__);
    std::unique_ptr<QDIDTable> made;
    try {
        made = std::make_unique<QDIDTable>(table);
    } catch (QDRESULT status) {
        // No object has taken the raw table yet, so it is destroyed by hand.
        PcIdTableDestroy(table);
        throw;
    }
    QDRESULT status = 0;
    try {
        // AddObject may fail by returning a status or, within this scope, by throwing; both end in
        // `status`, which is thrown once the scope is left.
        QDThrowAllErrorsScope scope;
        status = db->GetChildren().AddObject(made.get());
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    if (status != 0)
        QDThrow(status);
    // Released only after registration succeeded; before that the unique_ptr deletes the object on
    // any throw.
    QDHandle<QDIDTable>::operator=(made.release());
}

DWORD QDNoteArray::GetCount() const
{
    return body() ? body()->GetCount() : 0;
}

DWORD QDNoteArray::GetNoteID(DWORD index) const
{
    return (*BodyOrThrow())[index];
}

IDTABLEHANDLE QDNoteArray::GetIDTable() const
{
    return BodyOrThrow()->GetIDTable();
}

BOOL QDNoteArray::Contains(DWORD noteid) const
{
    QDIDTable* table = BodyOrThrow();
    if (!noteid)
        QDThrow(QDERR_INVALID_PARAMETER);
    return table->Contains(noteid);
}

BOOL QDNoteArray::Contains(const QDNote& note) const
{
    QDIDTable* table = BodyOrThrow();
    DWORD id = note.GetNoteID();
    // Id 0 has two meanings: an unbound handle is an error, while a note that has no id yet is
    // simply not in the array.
    if (!id) {
        if (note.IsNull())
            QDThrow(QDERR_UNINITIALIZED_ARGUMENT);
        return FALSE;
    }
    return table->Contains(id);
}

void QDNoteArray::GetNote(DWORD index, QDNote* note) const
{
    QDIDTable* table = BodyOrThrow();
    if (!note)
        QDThrow(QDERR_NULL_POINTER);
    // Looked up before `note` is touched, so a lookup that throws leaves the caller's handle as it
    // was.
    DWORD id = GetNoteID(index);
    // A note already open through this table shares its body with the new handle; otherwise the
    // handle is bound without being opened.
    if (QDNoteBody* open = table->GetNoteBody(id))
        *note = open;
    else
        note->Assign(Database.GetDatabaseBody(), id);
    // Must come last, since both assignments above clear the handle's table. With it set, a later
    // open adds the note's body to this table, where the next GetNote finds it.
    note->SetIDTable(table);
}

QDNote QDNoteArray::operator[](DWORD index) const
{
    QDNote note;
    GetNote(index, &note);
    return note;
}

// Add and Remove use body() unchecked after this returns 0, so it has to fail for an array without
// a table too.
QDRESULT QDNoteArray::CheckChangeOf(DWORD noteid) const
{
    return ForwardResult([&] {
        if (!noteid)
            return QDReport(QDERR_INVALID_PARAMETER);
        if (IsFTResult())
            return QDReport(QDERR_OPERATION_CANNOT_PERFORMED_RESULT);
        return (QDRESULT)0;
    });
}

QDRESULT QDNoteArray::Add(DWORD noteid)
{
    if (QDRESULT status = CheckChangeOf(noteid))
        return status;
    return body()->Add(noteid);
}

QDRESULT QDNoteArray::Remove(DWORD noteid)
{
    if (QDRESULT status = CheckChangeOf(noteid))
        return status;
    return body()->Remove(noteid);
}

QDRESULT QDNoteArray::Add(IDTABLEHANDLE table)
{
    return ForwardResult([&](QDIDTable* ids) {
        QDRESULT refused = RefusedTable(table, IsFTResult());
        return refused ? refused : ids->Add(table);
    });
}

QDRESULT QDNoteArray::Remove(IDTABLEHANDLE table)
{
    return ForwardResult([&](QDIDTable* ids) {
        QDRESULT refused = RefusedTable(table, IsFTResult());
        return refused ? refused : ids->Remove(table);
    });
}

QDRESULT QDNoteArray::Add(const QDNote& note)
{
    return ForwardResult([&] {
        DWORD id = note.GetNoteID();
        if (!id)
            return QDReport(note.IsNull() ? QDERR_UNINITIALIZED_ARGUMENT : QDERR_CANNOT_ADD_NEW_NOTE);
        if (note.GetDatabase().GetDatabaseBody() != Database.GetDatabaseBody())
            return QDReport(QDERR_SPECIFIED_NOTE_S_NOTE);
        return Add(id);
    });
}

QDRESULT QDNoteArray::Remove(const QDNote& note)
{
    return ForwardResult([&] {
        DWORD id = note.GetNoteID();
        // A note without an id cannot be in the array, so removing it succeeds and changes
        // nothing, whereas Add reports an error for it.
        if (!id)
            return note.IsNull() ? QDReport(QDERR_UNINITIALIZED_ARGUMENT) : 0;
        return Remove(id);
    });
}

QDRESULT QDNoteArray::Add(const QDNoteArray& other)
{
    return ForwardResult([&] {
        if (other.IsNull())
            return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
        if (other.Database.GetDatabaseBody() != Database.GetDatabaseBody())
            return QDReport(QDERR_SPECIFIED_NOTE_S_NOTE);
        return Add(other.GetIDTable());
    });
}

QDRESULT QDNoteArray::Remove(const QDNoteArray& other)
{
    return ForwardResult([&] {
        if (other.IsNull())
            return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
        // Removing an empty array is refused by the table-handle form, not treated as nothing to
        // do.
        return Remove(other.GetIDTable());
    });
}

QDRESULT QDNoteArray::RemoveAll()
{
    return ForwardResult([&](QDIDTable* table) {
        // Checked here because this path passes through neither CheckChangeOf nor RefusedTable.
        if (IsFTResult())
            return QDReport(QDERR_OPERATION_CANNOT_PERFORMED_RESULT);
        return table->RemoveAll();
    });
}

QDRESULT QDNoteArray::Copy(QDNoteArray* target) const
{
    if (!target)
        return QDReport(QDERR_NULL_POINTER);
    return ForwardResult([&] {
        IDTABLEHANDLE copy = 0;
        STATUS status = PcIdTableCopy(GetIDTable(), &copy);
        if (status != NOERROR)
            return QDReport(QDPlatformStatus(status));
        // The target may be this array: keep what the copy needs before it is rebound.
        QDDatabase db = Database;
        DWORD notetype = NoteType;
        try {
            target->Database = db;
            target->NoteType = notetype;
            // The copy is wrapped in a plain QDIDTable, even when this array holds a full-text
            // result.
            target->CreateQDIDTable(copy);
        } catch (QDRESULT thrown) {
            // Database and NoteType were already overwritten, so the target is cleared rather than
            // left pairing its former ids with the new database. If the target is this array, it
            // is emptied as well.
            target->Assign(nullptr, nullptr, 0);
            return QDReport(thrown);
        }
        return (QDRESULT)0;
    });
}
