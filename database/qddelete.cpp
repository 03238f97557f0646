/*
 * qddelete.cpp: deleting notes from a database: by handle, by note id, every note of a note array,
 * design elements and views and folders by handle or by name (a folder with the platform's folder
 * deletion, which takes its subfolders). Its rule: a note deleted by handle is closed and its
 * handle emptied first, so no handle is left on a deleted note.
 */
#include "pcdb.h"
#include "pcdesign.h"
#include "pcnote.h"
#include "qddb.h"
#include "qdagent.h"
#include "qddoc.h"
#include "qdsbform.h"
#include "qdview.h"

QDRESULT QDDatabaseBody::DeleteNote(QDNote* note)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (!note)
        return QDReport(QDERR_NULL_POINTER);
    DWORD noteid = note->GetNoteID();
    if (noteid == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (note->GetDatabase().GetDatabaseBody() != this)
        return QDReport(QDERR_SPECIFIED_NOTE_S_NOTE);
    note->Close();
    STATUS status = PcNoteDelete(DbHandle, noteid, GetUpdateFlags());
    note->Assign(static_cast<QDDatabaseBody*>(nullptr), (DWORD)0);
    return status != NOERROR ? QDReport(QDPlatformStatus(status)) : 0;
}

QDRESULT QDDatabaseBody::DeleteDocument(QDDocument* document)
{
    return DeleteNote(document);
}

QDRESULT QDDatabaseBody::DeleteForm(QDForm* form)
{
    return DeleteNote(form);
}

QDRESULT QDDatabaseBody::DeleteSubform(QDSubform* subform)
{
    return DeleteNote(subform);
}

QDRESULT QDDatabaseBody::DeleteSharedField(QDSharedField* sharedfield)
{
    return DeleteNote(sharedfield);
}

QDRESULT QDDatabaseBody::DeleteAgent(QDAgent* agent)
{
    return DeleteNote(agent);
}

namespace {
/* Binds a temporary handle by the lookup and deletes its note. */
template <class Handle, class Lookup>
[[nodiscard]] QDRESULT DeleteFound(QDDatabaseBody* db, const QDString& name, Lookup lookup)
{
    if (!db->IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (name.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    Handle found;
    if (QDRESULT status = lookup(found))
        return QDReport(status);
    return db->DeleteNote(&found);
}
}  // namespace

QDRESULT QDDatabaseBody::DeleteForm(const QDString& name)
{
    return DeleteFound<QDForm>(this, name, [&](QDForm& found) {
        return GetNoteOfClassForm(name, QDNOTETYPEEXT_FORM, &found);
    });
}

QDRESULT QDDatabaseBody::DeleteSubform(const QDString& name)
{
    return DeleteFound<QDSubform>(this, name, [&](QDSubform& found) {
        return GetNoteOfClassForm(name, QDNOTETYPEEXT_SUBFORM, &found);
    });
}

QDRESULT QDDatabaseBody::DeleteSharedField(const QDString& name)
{
    return DeleteFound<QDSharedField>(this, name, [&](QDSharedField& found) { return GetSharedField(name, &found); });
}

QDRESULT QDDatabaseBody::DeleteNote(DWORD noteid)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    STATUS status = PcNoteDelete(DbHandle, noteid, GetUpdateFlags());
    return status != NOERROR ? QDReport(QDPlatformStatus(status)) : 0;
}

QDRESULT QDDatabaseBody::DeleteNotes(const QDNoteArray& notes)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (notes.IsNull())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (notes.GetCount() == 0)
        return QDReport(QDERR_EMPTY_ARRAY_VIEW_FOLDER);
    if (notes.GetDatabase().GetDatabaseBody() != this)
        return QDReport(QDERR_SPECIFIED_NOTE_S_NOTE);
    STATUS status = PcDbDeleteNoteTable(DbHandle, notes.GetIDTable(), 0);
    return status != NOERROR ? QDReport(QDPlatformStatus(status)) : 0;
}

QDRESULT QDDatabaseBody::DeleteAgent(const QDString& name)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (name.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    NOTEID noteid = 0;
    STATUS status = PcDesignFind(DbHandle, name.GetBuf(), NOTE_CLASS_FILTER, &noteid);
    if (ERR(status) == ERR_DESIGN_NOT_FOUND) {
        status = ERR(PcDesignFindPrivate(DbHandle, name.GetBuf(), NOTE_CLASS_FILTER, &noteid));
        if (status != NOERROR)
            return QDReport(QDPlatformStatus(status));
    } else if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    status = PcNoteDelete(DbHandle, noteid, GetUpdateFlags());
    return status != NOERROR ? QDReport(QDPlatformStatus(status)) : 0;
}

QDRESULT QDDatabaseBody::DeleteViewFolder(QDViewFolder* viewfolder)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (!viewfolder)
        return QDReport(QDERR_NULL_POINTER);
    DWORD noteid = viewfolder->GetNoteID();
    if (noteid == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (viewfolder->GetDatabase().GetDatabaseBody() != this)
        return QDReport(QDERR_SPECIFIED_NOTE_S_NOTE);
    BOOL folder = FALSE;
    try {
        folder = viewfolder->IsFolder();
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    // The note goes here: a delete-on-close mark must not delete it once more on the way.
    if (QDNoteBody* note = viewfolder->GetNoteBody())
        note->SetDeleteOnClose(FALSE);
    viewfolder->Close();
    viewfolder->Assign(static_cast<QDDatabaseBody*>(nullptr), (DWORD)0);
    if (!folder)
        return DeleteNote(noteid);
    STATUS status = PcFolderDelete(DbHandle, 0, noteid, 0);
    return status != NOERROR ? QDReport(QDPlatformStatus(status)) : 0;
}

QDRESULT QDDatabaseBody::DeleteViewFolder(const QDString& name)
{
    QDViewFolder found;
    if (QDRESULT status = GetViewFolder(name, &found))
        return status;
    return DeleteViewFolder(&found);
}

/* ---- The database handle forwards to its body ---- */

QDRESULT QDDatabase::DeleteFormXYZ(QDForm* form)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->DeleteForm(form); });
}

QDRESULT QDDatabase::DeleteFormXYZ(const QDString& name)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->DeleteForm(name); });
}

QDRESULT QDDatabase::DeleteSubform(QDSubform* subform)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->DeleteSubform(subform); });
}

QDRESULT QDDatabase::DeleteSubform(const QDString& name)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->DeleteSubform(name); });
}

QDRESULT QDDatabase::DeleteSharedField(QDSharedField* sharedfield)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->DeleteSharedField(sharedfield); });
}

QDRESULT QDDatabase::DeleteSharedField(const QDString& name)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->DeleteSharedField(name); });
}

QDRESULT QDDatabase::DeleteAgent(QDAgent* agent)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->DeleteAgent(agent); });
}
