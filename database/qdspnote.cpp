/*
 * qdspnote.cpp: the special notes of a database, of which there is one each: the icon note and the
 * about and using documents. Getters bind a handle to the note without opening it. Its rule:
 * creators make a new one (empty, or a copy of a note of another database) only while the
 * database has none.
 */
#include "pcdb.h"
#include "pcnote.h"
#include "qddb.h"
#include "qddoc.h"

namespace {

/* Binds the handle to the special note of the class (SPECIAL_ID_NOTE set); badhandle is the
 * status that refuses the handle, or 0. */
[[nodiscard]] QDRESULT BindSpecialNote(QDDatabaseBody* db, WORD specialclass, QDNote* note, QDRESULT badhandle)
{
    if (!db->IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (badhandle)
        return QDReport(badhandle);
    NOTEID id = 0;
    STATUS status = PcDbSpecialNoteId(db->GetDbHandle(), specialclass, &id);
    if (status == NOERROR) {
        note->Assign(db, (DWORD)id);
        return 0;
    }
    if (ERR(status) == ERR_SPECIAL_ID)
        return QDWARN_NOT_FOUND;
    return QDReport(QDPlatformStatus(status));
}

/* 0 while the database has no special note of the class, else the status that refuses a new one. */
[[nodiscard]] QDRESULT NoSpecialNoteYet(QDDatabaseBody* db, WORD specialclass)
{
    NOTEID id = 0;
    STATUS status = PcDbSpecialNoteId(db->GetDbHandle(), specialclass, &id);
    if (status == NOERROR)
        return QDERR_NOTE_ALREADY_EXISTS_DATABASE;
    if (status == ERR_SPECIAL_ID)
        return 0;
    return QDPlatformStatus(status);
}

/* A new empty special note of the note class, unsaved, bound to the handle. */
[[nodiscard]] QDRESULT CreateSpecialNote(QDDatabaseBody* db, WORD noteclass, QDNote* note, QDRESULT badhandle)
{
    if (!db->IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (badhandle)
        return QDReport(badhandle);
    if (QDRESULT status = NoSpecialNoteYet(db, noteclass | SPECIAL_ID_NOTE))
        return QDReport(status);
    return db->CreateNote((DWORD)noteclass, note);
}

/* A copy of a note of another database as this database's special note of the class. */
[[nodiscard]] QDRESULT CopySpecialNote(QDDatabaseBody* db, WORD noteclass, QDNote& source, QDNote* note)
{
    if (!db->IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    QDDatabaseBody* from = source.GetDatabase().GetDatabaseBody();
    /* A closed source database throws 0xC0000030 here, whatever the caller's setting. */
    if (!from || from->GetDbHandle() == db->GetDbHandle())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = NoSpecialNoteYet(db, noteclass | SPECIAL_ID_NOTE))
        return QDReport(status);
    return db->CreateNote(source, note);
}

[[nodiscard]] QDRESULT IconHandleCheck(const QDNote* note)
{
    return note && note->GetClassID() == QDCLASSID_QDNOTE ? 0 : QDERR_INVALID_PARAMETER;
}

[[nodiscard]] QDRESULT DocumentHandleCheck(const QDDocument* document)
{
    return document ? 0 : QDERR_NULL_POINTER;
}

}  // namespace

QDRESULT QDDatabaseBody::GetIcon(QDNote* note)
{
    return BindSpecialNote(this, QDSPECIALNOTE_ICON, note, IconHandleCheck(note));
}

QDRESULT QDDatabaseBody::GetAboutDatabaseDocument(QDDocument* document)
{
    return BindSpecialNote(this, QDSPECIALNOTE_ABOUT, document, DocumentHandleCheck(document));
}

QDRESULT QDDatabaseBody::GetUsingDatabaseDocument(QDDocument* document)
{
    return BindSpecialNote(this, QDSPECIALNOTE_USING, document, DocumentHandleCheck(document));
}

QDRESULT QDDatabaseBody::CreateIcon(QDNote* note)
{
    return CreateSpecialNote(this, NOTE_CLASS_ICON, note, IconHandleCheck(note));
}

QDRESULT QDDatabaseBody::CreateAboutDatabaseDocument(QDDocument* document)
{
    return CreateSpecialNote(this, NOTE_CLASS_INFO, document, DocumentHandleCheck(document));
}

/* Like the others, refused while the database has a using document: a second one would replace
 * the first as the database's using document when it is saved. */
QDRESULT QDDatabaseBody::CreateUsingDatabaseDocument(QDDocument* document)
{
    return CreateSpecialNote(this, NOTE_CLASS_HELP, document, DocumentHandleCheck(document));
}

QDRESULT QDDatabaseBody::CreateIcon(QDNote& source, QDNote* note)
{
    return CopySpecialNote(this, NOTE_CLASS_ICON, source, note);
}

QDRESULT QDDatabaseBody::CreateAboutDatabaseDocument(QDDocument& source, QDDocument* document)
{
    return CopySpecialNote(this, NOTE_CLASS_INFO, source, document);
}

QDRESULT QDDatabaseBody::CreateUsingDatabaseDocument(QDDocument& source, QDDocument* document)
{
    return CopySpecialNote(this, NOTE_CLASS_HELP, source, document);
}
