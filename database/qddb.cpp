/*
 * qddb.cpp: the database handle. It binds bodies and forwards every operation to its body, and
 * keeps no database state itself. Its rule: a handle without a body reports 0xC000001E from
 * operations that return a status and throws it from those that return a value.
 */
#include <memory>

#include "qddb.h"
#include "qdsession.h"
#include "qdview.h"

QDRESULT QDDatabase::CreateDatabaseBody(QDPellumSession* session, const QDString& path, const QDString& server)
{
    QDRESULT status = 0;
    auto created = std::make_unique<QDDatabaseBody>(session, path, server, &status, nullptr);
    if (status)
        return QDReport(status);
    *this = created.release();
    return 0;
}

QDRESULT QDDatabase::Open()
{
    return Open(QDDBOPEN_SESSION_DEFAULT);
}

QDRESULT QDDatabase::Open(DWORD flags)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->Open(flags); });
}

QDRESULT QDDatabase::Close()
{
    return body() ? body()->Close() : QDWARN_NOT_OPEN;
}

QDRESULT QDDatabase::GetACL(QDACL* acl)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetACL(acl); });
}

int QDDatabase::IsOpen() const
{
    return body() && body()->IsOpen();
}

DBHANDLE QDDatabase::GetDatabaseHandle(int keep)
{
    DBHANDLE handle = BodyOrThrow()->GetDbHandle();
    if (!keep) {
        body()->Reset();
        DeleteBody();
    }
    return handle;
}

int QDDatabase::IsRemote() const
{
    return BodyOrThrow()->GetServerName()[0] != 0;
}

QDString QDDatabase::GetPort() const
{
    return QDString(QDPlatformText(BodyOrThrow()->GetPortName()));
}

QDString QDDatabase::GetFilepath() const
{
    return QDString(QDPlatformText(BodyOrThrow()->GetFilePath()));
}

/* The settings' forwarders, from the lists in qddb.h. */
#define QDDB_VALUE(Type, Name) \
    Type QDDatabase::Name() { return ForwardValue([](QDDatabaseBody* db) { return db->Name(); }); }
#define QDDB_CONST_VALUE(Type, Name) \
    Type QDDatabase::Name() const { return ForwardValue([](QDDatabaseBody* db) { return db->Name(); }); }
#define QDDB_STATUS(Name, Arg) \
    QDRESULT QDDatabase::Name(Arg value) { return ForwardResult([&](QDDatabaseBody* db) { return db->Name(value); }); }

QDDATABASE_PROPERTIES(QDDB_VALUE, QDDB_CONST_VALUE, QDDB_STATUS)
QDDATABASE_REPLICATION_SETTINGS(QDDB_VALUE, QDDB_STATUS)

/* Notes and documents. */

QDRESULT QDDatabase::CreateNote(DWORD notetype, QDNote* note)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateNote(notetype, note); });
}

QDRESULT QDDatabase::CreateNote(QDNote& source, QDNote* note)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateNote(source, note); });
}

QDRESULT QDDatabase::CreateDocument(QDDocument* document)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateDocument(document); });
}

QDRESULT QDDatabase::CreateDocument(QDDocument* document, const QDString& formname)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateDocument(document, formname); });
}

QDRESULT QDDatabase::CreateDocument(QDDocument& source, QDDocument* document)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateDocument(source, document); });
}

QDRESULT QDDatabase::CreateEncryptedNote(QDNote& source, QDENCRYPTOPTION option, QDNote* note)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateEncryptedNote(source, option, note); });
}

QDRESULT QDDatabase::CreateEncryptedNote(QDNote& source, const QDText& keys, QDNote* note)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateEncryptedNote(source, keys, note); });
}

QDRESULT QDDatabase::CreateEncryptedNote(QDNote& source, const QDString& key, QDNote* note)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateEncryptedNote(source, key, note); });
}

QDRESULT QDDatabase::DeleteNote(QDNote* note)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->DeleteNote(note); });
}

QDRESULT QDDatabase::DeleteNote(DWORD noteid)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->DeleteNote(noteid); });
}

QDRESULT QDDatabase::DeleteNotes(const QDNoteArray& notes)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->DeleteNotes(notes); });
}

QDRESULT QDDatabase::DeleteDocument(QDDocument* document)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->DeleteDocument(document); });
}

QDRESULT QDDatabase::DeleteAgent(const QDString& name)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->DeleteAgent(name); });
}

QDRESULT QDDatabase::GetNotes(QDNoteArray* notes)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetNotes(notes); });
}

QDRESULT QDDatabase::GetDocuments(QDDocumentArray* documents)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetDocuments(documents); });
}

QDRESULT QDDatabase::GetModifiedNotes(const QDDatetime& since, QDNoteArray* notes, DWORD noteclasses,
                                      QDDatetime* until) const
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetModifiedNotes(since, notes, noteclasses, until); });
}

QDRESULT QDDatabase::UpdateUnreadList(QDNoteArray* unread) const
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->UpdateUnreadList(unread); });
}

QDRESULT QDDatabase::SetUnreadList(QDNoteArray* unread, QDNoteArray* previous, const QDString& username,
                                   int flag) const
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->SetUnreadList(unread, previous, &username, flag); });
}

QDRESULT QDDatabase::SetUnreadList(QDNoteArray* unread, QDNoteArray* previous, int flag) const
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->SetUnreadList(unread, previous, nullptr, flag); });
}

QDRESULT QDDatabase::GetUnreadList(QDNoteArray* notes, const QDString& username, int create) const
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetUnreadList(notes, &username, create); });
}

QDRESULT QDDatabase::GetUnreadList(QDNoteArray* notes, int create) const
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetUnreadList(notes, nullptr, create); });
}

/* Views and folders. */

QDRESULT QDDatabase::GetViewFolder(const QDString& name, QDViewFolder* viewfolder)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetViewFolder(name, viewfolder); });
}

QDRESULT QDDatabase::CreateView(const QDString& name, QDVFSHARINGOPTION sharing, const QDViewFolder& templ,
                                QDViewFolder* view)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateView(name, sharing, &templ, view); });
}

QDRESULT QDDatabase::CreateView(const QDString& name, QDVFSHARINGOPTION sharing, QDViewFolder* view)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateView(name, sharing, nullptr, view); });
}

QDRESULT QDDatabase::CreateView(const QDString& name, QDViewFolder* view)
{
    return CreateView(name, QDVFSHARINGOPTION_SHARED, view);
}

QDRESULT QDDatabase::CreateFolder(const QDString& name, QDVFSHARINGOPTION sharing, const QDViewFolder& templ,
                                  QDViewFolder* folder)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateFolder(name, sharing, &templ, folder); });
}

QDRESULT QDDatabase::CreateFolder(const QDString& name, QDVFSHARINGOPTION sharing, QDViewFolder* folder)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateFolder(name, sharing, nullptr, folder); });
}

QDRESULT QDDatabase::CreateFolder(const QDString& name, QDViewFolder* folder)
{
    return CreateFolder(name, QDVFSHARINGOPTION_SHARED, folder);
}

QDRESULT QDDatabase::CreateViewFolder(const QDString& name, QDViewFolder& source, QDViewFolder* viewfolder)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateViewFolder(name, source, viewfolder); });
}

QDRESULT QDDatabase::MoveFolder(const QDViewFolder& folder, const QDViewFolder& parent) const
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->MoveFolder(folder, parent); });
}

QDRESULT QDDatabase::MoveFolder(const QDString& folder, const QDString& parent) const
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->MoveFolder(folder, parent); });
}

QDRESULT QDDatabase::DeleteViewFolder(QDViewFolder* viewfolder)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->DeleteViewFolder(viewfolder); });
}

QDRESULT QDDatabase::DeleteViewFolder(const QDString& name)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->DeleteViewFolder(name); });
}
