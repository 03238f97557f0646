/*
 * qdcrview.cpp: making the views and folders of a database: new folders and views (empty or from a
 * template), copies under a new name, and moving a folder under another. It builds no design
 * (view/ does). Its rule: the platform writes a new folder at once, so one handed to a handle
 * carries the delete-on-close mark until it is saved.
 */
#include <initializer_list>

#include "pcdesign.h"
#include "qddb.h"
#include "qdview.h"

namespace {

/* The longest view or folder name, in bytes of platform text. */
constexpr DWORD kMaxViewName = 63;

/* 0, or the status of a name that is empty or too long. */
[[nodiscard]] QDRESULT CheckName(const QDString& name)
{
    DWORD length = name.GetBufLength();
    if (length == 0)
        return QDERR_NULL_STRING;
    return length > kMaxViewName ? QDERR_STRING_TOO_LONG : 0;
}

/* A result handle may only be a plain view handle. */
[[nodiscard]] QDRESULT CheckResultHandle(const QDViewFolder* handle)
{
    return handle && handle->GetClassID() != QDCLASSID_QDVIEWFOLDER ? QDERR_INCORRECT_NOTE_TYPE_SPECIFIED : 0;
}

/* Binds the handle to a folder the platform just made and opens its design; the body is marked so
 * that closing it unsaved deletes the folder again. A failed open leaves the handle bound. */
[[nodiscard]] QDRESULT HandOver(QDDatabaseBody* db, NOTEID id, QDViewFolder* handle)
{
    try {
        handle->Assign(db, id);
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    QDRESULT status = handle->Open(QDVFOPENFLAGS_DESIGN_ONLY);
    if (QDIsError(status))
        return QDReport(status);
    handle->GetNoteBody()->SetDeleteOnClose(TRUE);
    return 0;
}

/* Handles that name a folder to the platform by note id must hold a note of this database. */
[[nodiscard]] QDRESULT CheckSameDatabase(const QDDatabaseBody* db, const QDViewFolder& handle)
{
    if (handle.GetDatabase().GetDatabaseBody() != db)
        return QDERR_SPECIFIED_NOTE_S_NOTE;
    return handle.GetNoteID() == 0 ? QDERR_INVALID_PARAMETER : 0;
}

}  // namespace

QDRESULT QDDatabaseBody::CreateFolder(const QDString& name, QDVFSHARINGOPTION sharing, const QDViewFolder* templ,
                                      QDViewFolder* folder)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (QDRESULT status = CheckName(name))
        return QDReport(status);
    if (sharing != QDVFSHARINGOPTION_SHARED && sharing != QDVFSHARINGOPTION_PRIVATE)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = CheckResultHandle(folder))
        return QDReport(status);
    NOTEID templateid = 0;
    DBHANDLE templatedb = 0;
    QDDatabaseBody* openedHere = nullptr;
    if (templ) {
        templateid = templ->GetNoteID();
        if (templateid == 0)
            return QDReport(QDERR_INVALID_PARAMETER);
        bool fits = templ->IsOpen() ? (templ->GetNoteType() >> 16) == QDNOTETYPEEXT_VIEWFOLDER
                                    : templ->GetClassID() == QDCLASSID_QDVIEWFOLDER;
        if (!fits)
            return QDReport(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
        QDDatabaseBody* source = templ->GetDatabase().GetDatabaseBody();
        if (!source)
            return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
        // The template's database is left as it was found: opened for the call, closed again.
        if (!source->IsOpen()) {
            QDRESULT opened = source->Open(QDDBOPEN_SESSION_DEFAULT);
            if (QDIsError(opened))
                return QDReport(opened);
            openedHere = source;
        }
        templatedb = source->GetDbHandle();
    }
    NOTEID id = 0;
    STATUS made = PcFolderCreate(DbHandle, 0, templateid, templatedb, name.GetBuf(), (WORD)name.GetBufLength(),
                                 (BYTE)sharing, 0, &id);
    if (openedHere)
        openedHere->Close();
    if (made != NOERROR)
        return QDReport(QDPlatformStatus(made));
    return folder ? HandOver(this, id, folder) : 0;
}

QDRESULT QDDatabaseBody::CreateView(const QDString& name, QDVFSHARINGOPTION sharing, const QDViewFolder* templ,
                                    QDViewFolder* view)
{
    // A view starts as a folder; until it is saved the note in the database is still that folder,
    // and the delete-on-close mark takes it away again if it never is.
    QDViewFolder made;
    if (QDRESULT status = CreateFolder(name, sharing, templ, &made))
        return status;
    QDRESULT status = made.GetViewFolderBody()->ChangeFolderToView();
    if (QDIsError(status)) {
        made.Close();
        return QDReport(status);
    }
    if (view) {
        *view = made;
        return 0;
    }
    status = made.Save(0);
    made.Close();
    return QDIsError(status) ? QDReport(status) : 0;
}

QDRESULT QDDatabaseBody::CreateViewFolder(const QDString& name, QDViewFolder& source, QDViewFolder* viewfolder)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (QDRESULT status = CheckName(name))
        return QDReport(status);
    if (source.IsNull())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (QDRESULT status = CheckResultHandle(viewfolder))
        return QDReport(status);
    BOOL isView = FALSE;
    try {
        isView = source.IsView();
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    if (isView) {
        // A view is copied as a note: the copy is unsaved until it is saved through the handle.
        QDViewFolder copy;
        if (QDRESULT status = CreateNote(source, &copy))
            return status;
        QDRESULT status = copy.SetName(name);
        if (!QDIsError(status) && !viewfolder)
            status = copy.Save(0);
        if (QDIsError(status) || !viewfolder) {
            copy.Close();
            return QDIsError(status) ? QDReport(status) : 0;
        }
        *viewfolder = copy;
        return 0;
    }
    // PcFolderCopy knows the source by note id, which only means something in this database.
    if (QDRESULT status = CheckSameDatabase(this, source))
        return QDReport(status);
    NOTEID id = 0;
    STATUS copied =
        PcFolderCopy(DbHandle, 0, source.GetNoteID(), name.GetBuf(), (WORD)name.GetBufLength(), 0, &id);
    if (copied != NOERROR)
        return QDReport(QDPlatformStatus(copied));
    return viewfolder ? HandOver(this, id, viewfolder) : 0;
}

QDRESULT QDDatabaseBody::MoveFolder(const QDViewFolder& folder, const QDViewFolder& parent)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (folder.IsNull() || parent.IsNull())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    // Note id 0 would move the folder to the top: an unsaved parent must not do that silently.
    for (const QDViewFolder* handle : {&folder, &parent})
        if (QDRESULT status = CheckSameDatabase(this, *handle))
            return QDReport(status);
    STATUS moved = PcFolderMove(DbHandle, 0, folder.GetNoteID(), 0, parent.GetNoteID(), 0);
    return moved != NOERROR ? QDReport(QDPlatformStatus(moved)) : 0;
}

QDRESULT QDDatabaseBody::MoveFolder(const QDString& folder, const QDString& parent)
{
    QDViewFolder moved, under;
    if (QDRESULT status = GetViewFolder(folder, &moved))
        return status;
    if (QDRESULT status = GetViewFolder(parent, &under))
        return status;
    return MoveFolder(moved, under);
}
