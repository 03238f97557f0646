/*
 * qddelete.cpp: deleting notes from a database: by handle (the note is closed and the handle
 * emptied), by note id, every note of a note array, and agents by name.
 */
#include "pcdb.h"
#include "pcdesign.h"
#include "pcnote.h"
#include "qddb.h"
#include "qddoc.h"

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
