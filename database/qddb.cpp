/*
 * qddb.cpp: the database handle. It binds bodies and forwards every operation to its body, and
 * keeps no database state itself. Its rule: a handle without a body reports 0xC000001E from
 * operations that return a status and throws it from those that return a value.
 */
#include "qddb.h"
#include "qdsession.h"
#include "qdview.h"

QDRESULT QDDatabase::CreateDatabaseBody(QDPellumSession* session, const QDString& path, const QDString& server)
{
    QDRESULT status = 0;
    QDDatabaseBody* created = new QDDatabaseBody(session, path, server, &status, nullptr);
    if (status) {
        delete created;
        return QDReport(status);
    }
    *this = created;
    return 0;
}

QDRESULT QDDatabase::Open()
{
    return Open(QDDBOPEN_SESSION_DEFAULT);
}

QDRESULT QDDatabase::Open(DWORD flags)
{
    return body() ? body()->Open(flags) : NoBody();
}

QDRESULT QDDatabase::Close()
{
    return body() ? body()->Close() : QDWARN_NOT_OPEN;
}

QDRESULT QDDatabase::GetACL(QDACL* acl)
{
    return body() ? body()->GetACL(acl) : NoBody();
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

QDString QDDatabase::GetOwnerName() const
{
    return BodyOrThrow()->GetOwnerName();
}

/* Forwarders. */

QDRESULT QDDatabase::SetTitle(const QDString& title)
{
    return body() ? body()->SetTitle(title) : NoBody();
}

QDRESULT QDDatabase::SetTemplateName(const QDString& name)
{
    return body() ? body()->SetTemplateName(name) : NoBody();
}

QDRESULT QDDatabase::SetShowInOpenDatabaseDialog(int on)
{
    return body() ? body()->SetShowInOpenDatabaseDialog(on) : NoBody();
}

QDRESULT QDDatabase::SetOwnerName(const QDString& name)
{
    return body() ? body()->SetOwnerName(name) : NoBody();
}

QDRESULT QDDatabase::SetListInDatabaseCatalog(int on)
{
    return body() ? body()->SetListInDatabaseCatalog(on) : NoBody();
}

QDRESULT QDDatabase::SetInheritsFromTemplateName(const QDString& name)
{
    return body() ? body()->SetInheritsFromTemplateName(name) : NoBody();
}

QDRESULT QDDatabase::SetHideDesign(int on)
{
    return body() ? body()->SetHideDesign(on) : NoBody();
}

QDRESULT QDDatabase::SetDatabaseCatalogCategories(const QDText& categories)
{
    return body() ? body()->SetDatabaseCatalogCategories(categories) : NoBody();
}

QDRESULT QDDatabase::SetReplicationPriority(QDREPLICATIONPRIORITY priority)
{
    return body() ? body()->SetReplicationPriority(priority) : NoBody();
}

QDRESULT QDDatabase::SetReplicateSendTitleAndCatalogInfo(int on)
{
    return body() ? body()->SetReplicateSendTitleAndCatalogInfo(on) : NoBody();
}

QDRESULT QDDatabase::SetReplicateSendDeletions(int on)
{
    return body() ? body()->SetReplicateSendDeletions(on) : NoBody();
}

QDRESULT QDDatabase::SetReplicateReceiveSummaries(int on)
{
    return body() ? body()->SetReplicateReceiveSummaries(on) : NoBody();
}

QDRESULT QDDatabase::SetRemoveOldDocuments(int on)
{
    return body() ? body()->SetRemoveOldDocuments(on) : NoBody();
}

QDRESULT QDDatabase::SetRemoveOldDocumentsDays(DWORD days)
{
    return body() ? body()->SetRemoveOldDocumentsDays(days) : NoBody();
}

QDRESULT QDDatabase::SetNeverReplicate(int on)
{
    return body() ? body()->SetNeverReplicate(on) : NoBody();
}

QDRESULT QDDatabase::SetDisableReplication(int on)
{
    return body() ? body()->SetDisableReplication(on) : NoBody();
}

QDRESULT QDDatabase::SetDisableBackgroundAgents(int on)
{
    return body() ? body()->SetDisableBackgroundAgents(on) : NoBody();
}

WORD QDDatabase::GetType()
{
    return BodyOrThrow()->GetType();
}

QDString QDDatabase::GetTitle()
{
    return BodyOrThrow()->GetTitle();
}

QDString QDDatabase::GetTemplateName()
{
    return BodyOrThrow()->GetTemplateName();
}

DWORD QDDatabase::GetSize()
{
    return BodyOrThrow()->GetSize();
}

int QDDatabase::GetShowInOpenDatabaseDialog()
{
    return BodyOrThrow()->GetShowInOpenDatabaseDialog();
}

QDString QDDatabase::GetServer() const
{
    return BodyOrThrow()->GetServer();
}

double QDDatabase::GetPercentageUsed()
{
    return BodyOrThrow()->GetPercentageUsed();
}

int QDDatabase::GetListInDatabaseCatalog()
{
    return BodyOrThrow()->GetListInDatabaseCatalog();
}

QDDatetime QDDatabase::GetLastModified()
{
    return BodyOrThrow()->GetLastModified();
}

QDString QDDatabase::GetInheritsFromTemplateName()
{
    return BodyOrThrow()->GetInheritsFromTemplateName();
}

int QDDatabase::GetHideDesign()
{
    return BodyOrThrow()->GetHideDesign();
}

QDString QDDatabase::GetFilename() const
{
    return BodyOrThrow()->GetFilename();
}

QDDatetime QDDatabase::GetDesignLastModified()
{
    return BodyOrThrow()->GetDesignLastModified();
}

QDDatetime QDDatabase::GetDataLastModified()
{
    return BodyOrThrow()->GetDataLastModified();
}

TIMEDATE* QDDatabase::GetDatabaseID()
{
    return BodyOrThrow()->GetDatabaseID();
}

QDText QDDatabase::GetDatabaseCatalogCategories()
{
    return BodyOrThrow()->GetDatabaseCatalogCategories();
}

QDDatetime QDDatabase::GetCreated()
{
    return BodyOrThrow()->GetCreated();
}

QDREPLICATIONPRIORITY QDDatabase::GetReplicationPriority()
{
    return BodyOrThrow()->GetReplicationPriority();
}

int QDDatabase::GetReplicateSendTitleAndCatalogInfo()
{
    return BodyOrThrow()->GetReplicateSendTitleAndCatalogInfo();
}

int QDDatabase::GetReplicateSendDeletions()
{
    return BodyOrThrow()->GetReplicateSendDeletions();
}

int QDDatabase::GetReplicateReceiveSummaries()
{
    return BodyOrThrow()->GetReplicateReceiveSummaries();
}

TIMEDATE* QDDatabase::GetReplicaID()
{
    return BodyOrThrow()->GetReplicaID();
}

int QDDatabase::GetRemoveOldDocuments()
{
    return BodyOrThrow()->GetRemoveOldDocuments();
}

DWORD QDDatabase::GetRemoveOldDocumentsDays()
{
    return BodyOrThrow()->GetRemoveOldDocumentsDays();
}

int QDDatabase::GetNeverReplicate()
{
    return BodyOrThrow()->GetNeverReplicate();
}

int QDDatabase::GetDisableReplication()
{
    return BodyOrThrow()->GetDisableReplication();
}

int QDDatabase::GetDisableBackgroundAgents()
{
    return BodyOrThrow()->GetDisableBackgroundAgents();
}

DWORD QDDatabase::GetDatabaseOpenFlags() const
{
    return BodyOrThrow()->GetDatabaseOpenFlags();
}

/* Notes and documents. */

QDRESULT QDDatabase::CreateNote(DWORD notetype, QDNote* note)
{
    return body() ? body()->CreateNote(notetype, note) : NoBody();
}

QDRESULT QDDatabase::CreateNote(QDNote& source, QDNote* note)
{
    return body() ? body()->CreateNote(source, note) : NoBody();
}

QDRESULT QDDatabase::CreateDocument(QDDocument* document)
{
    return body() ? body()->CreateDocument(document) : NoBody();
}

QDRESULT QDDatabase::CreateDocument(QDDocument* document, const QDString& formname)
{
    return body() ? body()->CreateDocument(document, formname) : NoBody();
}

QDRESULT QDDatabase::CreateDocument(QDDocument& source, QDDocument* document)
{
    return body() ? body()->CreateDocument(source, document) : NoBody();
}

QDRESULT QDDatabase::CreateEncryptedNote(QDNote& source, QDENCRYPTOPTION option, QDNote* note)
{
    return body() ? body()->CreateEncryptedNote(source, option, note) : NoBody();
}

QDRESULT QDDatabase::CreateEncryptedNote(QDNote& source, const QDText& keys, QDNote* note)
{
    return body() ? body()->CreateEncryptedNote(source, keys, note) : NoBody();
}

QDRESULT QDDatabase::CreateEncryptedNote(QDNote& source, const QDString& key, QDNote* note)
{
    return body() ? body()->CreateEncryptedNote(source, key, note) : NoBody();
}

QDRESULT QDDatabase::DeleteNote(QDNote* note)
{
    return body() ? body()->DeleteNote(note) : NoBody();
}

QDRESULT QDDatabase::DeleteNote(DWORD noteid)
{
    return body() ? body()->DeleteNote(noteid) : NoBody();
}

QDRESULT QDDatabase::DeleteNotes(const QDNoteArray& notes)
{
    return body() ? body()->DeleteNotes(notes) : NoBody();
}

QDRESULT QDDatabase::DeleteDocument(QDDocument* document)
{
    return body() ? body()->DeleteDocument(document) : NoBody();
}

QDRESULT QDDatabase::DeleteAgent(const QDString& name)
{
    return body() ? body()->DeleteAgent(name) : NoBody();
}

QDRESULT QDDatabase::GetNotes(QDNoteArray* notes)
{
    return body() ? body()->GetNotes(notes) : NoBody();
}

QDRESULT QDDatabase::GetDocuments(QDDocumentArray* documents)
{
    return body() ? body()->GetDocuments(documents) : NoBody();
}

QDRESULT QDDatabase::GetModifiedNotes(const QDDatetime& since, QDNoteArray* notes, DWORD noteclasses,
                                      QDDatetime* until) const
{
    return body() ? body()->GetModifiedNotes(since, notes, noteclasses, until) : NoBody();
}

QDRESULT QDDatabase::UpdateUnreadList(QDNoteArray* unread) const
{
    return body() ? body()->UpdateUnreadList(unread) : NoBody();
}

QDRESULT QDDatabase::SetUnreadList(QDNoteArray* unread, QDNoteArray* previous, const QDString& username,
                                   int flag) const
{
    return body() ? body()->SetUnreadList(unread, previous, &username, flag) : NoBody();
}

QDRESULT QDDatabase::SetUnreadList(QDNoteArray* unread, QDNoteArray* previous, int flag) const
{
    return body() ? body()->SetUnreadList(unread, previous, nullptr, flag) : NoBody();
}

QDRESULT QDDatabase::GetUnreadList(QDNoteArray* notes, const QDString& username, int create) const
{
    return body() ? body()->GetUnreadList(notes, &username, create) : NoBody();
}

QDRESULT QDDatabase::GetUnreadList(QDNoteArray* notes, int create) const
{
    return body() ? body()->GetUnreadList(notes, nullptr, create) : NoBody();
}

/* Views and folders. */

QDRESULT QDDatabase::GetViewFolder(const QDString& name, QDViewFolder* viewfolder)
{
    return body() ? body()->GetViewFolder(name, viewfolder) : NoBody();
}

QDRESULT QDDatabase::CreateView(const QDString& name, QDVFSHARINGOPTION sharing, const QDViewFolder& templ,
                                QDViewFolder* view)
{
    return body() ? body()->CreateView(name, sharing, &templ, view) : NoBody();
}

QDRESULT QDDatabase::CreateView(const QDString& name, QDVFSHARINGOPTION sharing, QDViewFolder* view)
{
    return body() ? body()->CreateView(name, sharing, nullptr, view) : NoBody();
}

QDRESULT QDDatabase::CreateView(const QDString& name, QDViewFolder* view)
{
    return CreateView(name, QDVFSHARINGOPTION_SHARED, view);
}

QDRESULT QDDatabase::CreateFolder(const QDString& name, QDVFSHARINGOPTION sharing, const QDViewFolder& templ,
                                  QDViewFolder* folder)
{
    return body() ? body()->CreateFolder(name, sharing, &templ, folder) : NoBody();
}

QDRESULT QDDatabase::CreateFolder(const QDString& name, QDVFSHARINGOPTION sharing, QDViewFolder* folder)
{
    return body() ? body()->CreateFolder(name, sharing, nullptr, folder) : NoBody();
}

QDRESULT QDDatabase::CreateFolder(const QDString& name, QDViewFolder* folder)
{
    return CreateFolder(name, QDVFSHARINGOPTION_SHARED, folder);
}

QDRESULT QDDatabase::CreateViewFolder(const QDString& name, QDViewFolder& source, QDViewFolder* viewfolder)
{
    return body() ? body()->CreateViewFolder(name, source, viewfolder) : NoBody();
}

QDRESULT QDDatabase::MoveFolder(const QDViewFolder& folder, const QDViewFolder& parent) const
{
    return body() ? body()->MoveFolder(folder, parent) : NoBody();
}

QDRESULT QDDatabase::MoveFolder(const QDString& folder, const QDString& parent) const
{
    return body() ? body()->MoveFolder(folder, parent) : NoBody();
}

QDRESULT QDDatabase::DeleteViewFolder(QDViewFolder* viewfolder)
{
    return body() ? body()->DeleteViewFolder(viewfolder) : NoBody();
}

QDRESULT QDDatabase::DeleteViewFolder(const QDString& name)
{
    return body() ? body()->DeleteViewFolder(name) : NoBody();
}
