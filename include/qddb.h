/*
 * qddb.h: databases. QDDatabase is the handle programs use; QDDatabaseBody stands for one database
 * file, local or on a server, open or not, and owns the note bodies and ID tables made in it.
 * QDStorageElement is a byte object in a database's object store.
 */
#ifndef QDDB_H
#define QDDB_H

#include "qdcommon.h"
#include "qdobjlist.h"
#include "qdstring.h"
#include "qdtext.h"
#include "qddtime.h"
#include "pcenv.h"
#include "pcdb.h"

class QDPellumSession;
class QDDatabaseBody;
class QDNote;
class QDNoteBody;
enum QDENCRYPTOPTION : DWORD;
class QDDocument;
class QDViewFolder;
class QDForm;
class QDSubform;
class QDSharedField;
class QDFormField;
class QDAgent;
enum QDRTTYPE : BYTE;
class QDACL;
class QDDocumentArray;
class QDFormula;
class QDNoteArray;
class QDSearchOptions;

/* The universal id of a note. */
typedef UNID UNIVERSALNOTEID;

/* Open flags: the platform's options in the low 16 bits and the library's own above them. */
#define QDDBOPEN_DELAY_COMMIT 0x00010000u
#define QDDBOPEN_SESSION_DEFAULT 0x00020000u /* exactly this value: the session's default open flags */
#define QDDBOPEN_EXPLICIT_MASK 0x000103BFu
#define QDDBOPEN_EXPANDED_SERVER 0x00000080u /* GetServer asks the open database for its server */

/* The replication priority: the bits of the database's replication flag word. */
enum QDREPLICATIONPRIORITY : WORD {
    QDREPLICATIONPRIORITY_MEDIUM = 0x0000,
    QDREPLICATIONPRIORITY_HIGH = 0x4000,
    QDREPLICATIONPRIORITY_LOW = 0xC000
};

/* The icon, about and using notes as the platform finds them (class with SPECIAL_ID_NOTE). */
#define QDSPECIALNOTE_ICON 0x8010u
#define QDSPECIALNOTE_ABOUT 0x8002u
#define QDSPECIALNOTE_USING 0x8100u

/*
 * A note type is the note class in the low 16 bits (0x8000: the default note of its class) and the
 * design type in the high 16. TRUE when a handle of the class may hold a note of the type.
 */
inline int QDNoteTypeFitsClassID(QDCLASSID classid, DWORD notetype)
{
    DWORD c = (notetype & 0xFFFFu) & ~0x8000u;
    DWORD d = notetype >> 16;
    switch (classid) {
    case QDCLASSID_QDAGENT:
        return d == 8;
    case QDCLASSID_QDCALENDARENTRY:
        return (c & 0x0001u) != 0;
    case QDCLASSID_QDDOCUMENT:
    case QDCLASSID_QDMAILMESSAGE:
        return (c & 0x0103u) != 0;
    case QDCLASSID_QDFORM:
        return d == 1;
    case QDCLASSID_QDNOTE:
        return TRUE;
    case QDCLASSID_QDSHAREDFIELD:
        return notetype == 0x00000400u;
    case QDCLASSID_QDSUBFORM:
        return d == 2;
    case QDCLASSID_QDVIEWFOLDER:
        return d == 14;
    default:
        return FALSE;
    }
}

/* The body of a storage element: which database holds the object and its id. */
class QDAPI QDStorageElementBody : public QDBody {
public:
    QDStorageElementBody();
    QDStorageElementBody(QDDatabaseBody* database, DWORD objectid);
    QDStorageElementBody(const QDStorageElementBody& other);
    QDStorageElementBody& operator=(const QDStorageElementBody& other);
    ~QDStorageElementBody() override;

    QDRESULT Close() override { return 0; }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSTORAGEELEMENTBODY; }

    QD_NODISCARD QDRESULT Allocate(QDDatabaseBody* database, DWORD size, DWORD objclass, DWORD privileges);
    QD_NODISCARD QDRESULT ReadData(DWORD offset, DWORD length, char* buffer);
    /* A new memory block holding the range; the caller frees it. */
    QD_NODISCARD QDRESULT ReadData(DWORD offset, DWORD length, MEMHANDLE* block);
    QD_NODISCARD QDRESULT WriteData(DWORD offset, DWORD length, const char* buffer);
    /* From the caller's block, which stays the caller's. */
    QD_NODISCARD QDRESULT WriteData(DWORD offset, DWORD length, MEMHANDLE block);
    /* Any pointer may be null. */
    QD_NODISCARD QDRESULT GetElementInfo(DWORD* size, DWORD* objclass, DWORD* privileges);
    /* Frees the object; the element then holds none. */
    QD_NODISCARD QDRESULT Free();

    QDDatabaseBody* Database;
    DWORD ObjectID;
    BOOL Allocated;

private:
    /* The database handle of an allocated object (0xC000001C when there is none, reported). */
    QD_NODISCARD QDRESULT Handle(DBHANDLE* handle) const;
};

class QDAPI QDStorageElement : public QDHandle<QDStorageElementBody> {
public:
    QDStorageElement() = default;
    QDStorageElement(QDDatabaseBody* database, DWORD objectid);
    QDStorageElement(const QDStorageElement& other) : QDHandle<QDStorageElementBody>(other) {}
    QDStorageElement& operator=(const QDStorageElement& other);
    ~QDStorageElement();

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSTORAGEELEMENT; }

    QD_NODISCARD QDRESULT Allocate(QDDatabaseBody* database, DWORD size, DWORD objclass, DWORD privileges);
    QD_NODISCARD QDRESULT ReadData(DWORD offset, DWORD length, char* buffer);
    QD_NODISCARD QDRESULT ReadData(DWORD offset, DWORD length, MEMHANDLE* block);
    QD_NODISCARD QDRESULT WriteData(DWORD offset, DWORD length, const char* buffer);
    QD_NODISCARD QDRESULT WriteData(DWORD offset, DWORD length, MEMHANDLE block);
    QD_NODISCARD QDRESULT Free();
    DWORD GetElementSize();
    DWORD GetElementClass();
    DWORD GetElementPrivileges();
    DWORD GetStorageID() const;
    QDDatabaseBody* GetDatabaseBodyPtr() const;
};

/* Design lookups: the design type of a note (bits 16 to 23 of a note type), view-list kinds. */
class QDNoteArray;
typedef BYTE QDNOTETYPEEXT;
enum QDVFTYPE : DWORD { QDVFTYPE_VIEW = 0, QDVFTYPE_FOLDER = 1, QDVFTYPE_UNKNOWN = 2 };
enum QDVFSHARINGOPTION : BYTE;

/*
 * The body behind every database handle. Made closed from a path and a server (or over a handle
 * the platform already opened); Open and Close may alternate; the location stays across them.
 */
class QDAPI QDDatabaseBody : public QDBody {
public:
    /* A closed body; *status 0 or the failure (a body with a failure must be destroyed). The
     * title is platform text (null: none). */
    QDDatabaseBody(QDPellumSession* session, const QDString& path, const QDString& server, QDRESULT* status,
                   QDPLATFORMTEXT title = nullptr);
    /* Takes over an open platform handle for its network path (at most 255 bytes); on failure
     * the handle stays the caller's. */
    QDDatabaseBody(QDPellumSession* session, const char* netpath, DBHANDLE handle, QDRESULT* status);
    ~QDDatabaseBody() override;
    QDDatabaseBody(const QDDatabaseBody&) = delete;
    QDDatabaseBody& operator=(const QDDatabaseBody&) = delete;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDDATABASEBODY; }

    /* Opening and closing. */
    void Init(QDPellumSession* session);
    QD_NODISCARD QDRESULT Open(DWORD flags);
    QDRESULT Close() override;
    /* Forgets the database without closing its platform handle (which someone else took). */
    void Reset();
    BOOL IsOpen() const { return DbHandle != 0; }
    /* Each of these throws 0xC0000030 when the database is not open. */
    DBHANDLE GetDbHandle() const;
    DWORD GetDatabaseOpenFlags() const;
    BOOL GetDelayCommit() const;
    /* The platform's update flag for this opening: UPDATE_NOCOMMIT with delay commit, else 0. */
    WORD GetUpdateFlags() const;

    /* The location, as parsed when the body was made. */
    const char* GetNetPath() const { return NetPath; }
    const char* GetPortName() const { return PortName; }
    const char* GetServerName() const { return ServerName; }
    const char* GetFilePath() const { return FilePath; }
    QDPellumSession* GetDatabaseSession() const;

    /* The note bodies and ID tables that live in this database; closed with it. */
    QDObjectList& GetChildren() { return Children; }

    /* The note-body factory: a body of the class that fits the note type over the open note, or
     * null with *error holding its constructor's failure. The body joins the children list. */
    QDNoteBody* CreateNoteBody(DWORD notetype, NOTEHANDLE handle, QDRESULT* error);

    /* The access control list object: one at a time, bound until this body closes (closing the
     * object does not end the binding). */
    QD_NODISCARD QDRESULT GetACL(QDACL* acl);
    /* Called by the bound object when it is destroyed: the binding ends. */
    void ForgetACL(const QDACL* acl);
    QDACL* GetBoundACL() const { return ACLObject; }

    /* Storage elements. */
    QD_NODISCARD QDRESULT CreateStorageElement(DWORD size, DWORD objclass, DWORD privileges, QDStorageElement* result);
    QD_NODISCARD QDRESULT DeleteStorageElement(QDStorageElement& element);
    QD_NODISCARD QDRESULT DeleteStorageElement(DWORD objectid);
    QDStorageElement GetStorageElement(DWORD objectid);

    /* Properties. Getters throw their failure; setters report it. */
    QDString GetTitle();
    QD_NODISCARD QDRESULT SetTitle(const QDString& title);
    QDString GetTemplateName();
    QD_NODISCARD QDRESULT SetTemplateName(const QDString& name);
    QDString GetInheritsFromTemplateName();
    QD_NODISCARD QDRESULT SetInheritsFromTemplateName(const QDString& name);
    QDText GetDatabaseCatalogCategories();
    QD_NODISCARD QDRESULT SetDatabaseCatalogCategories(const QDText& categories);
    /* Replaces one field of the database information and mirrors it into the icon note. */
    QD_NODISCARD QDRESULT SetDbInfo(WORD selector, const char* text) const;

    TIMEDATE* GetReplicaID();
    QDREPLICATIONPRIORITY GetReplicationPriority();
    QD_NODISCARD QDRESULT SetReplicationPriority(QDREPLICATIONPRIORITY priority);
    DWORD GetRemoveOldDocumentsDays();
    QD_NODISCARD QDRESULT SetRemoveOldDocumentsDays(DWORD days);
    int GetDisableReplication();
    QD_NODISCARD QDRESULT SetDisableReplication(int on);
    int GetHideDesign();
    QD_NODISCARD QDRESULT SetHideDesign(int on);
    int GetListInDatabaseCatalog();
    QD_NODISCARD QDRESULT SetListInDatabaseCatalog(int on);
    int GetRemoveOldDocuments();
    QD_NODISCARD QDRESULT SetRemoveOldDocuments(int on);
    int GetNeverReplicate();
    QD_NODISCARD QDRESULT SetNeverReplicate(int on);
    int GetReplicateReceiveSummaries();
    QD_NODISCARD QDRESULT SetReplicateReceiveSummaries(int on);
    int GetShowInOpenDatabaseDialog();
    QD_NODISCARD QDRESULT SetShowInOpenDatabaseDialog(int on);
    int GetDisableBackgroundAgents();
    QD_NODISCARD QDRESULT SetDisableBackgroundAgents(int on);
    int GetReplicateSendDeletions();
    QD_NODISCARD QDRESULT SetReplicateSendDeletions(int on);
    int GetReplicateSendTitleAndCatalogInfo();
    QD_NODISCARD QDRESULT SetReplicateSendTitleAndCatalogInfo(int on);

    WORD GetType();
    DWORD GetSize();
    double GetPercentageUsed();
    QDDatetime GetLastModified();
    QDDatetime GetDataLastModified();
    QDDatetime GetDesignLastModified();
    TIMEDATE* GetDatabaseID();
    QDDatetime GetCreated();
    QDString GetServer() const;
    QDString GetFilename();
    QDString GetOwnerName() const { return OwnerName; }
    QD_NODISCARD QDRESULT SetOwnerName(const QDString& name);

    /* Creating notes and documents: the new note stays in memory until it is saved through the
     * handle; a copy made without a handle is saved at once. */
    QD_NODISCARD QDRESULT CreateNote(DWORD notetype, QDNote* note);
    QD_NODISCARD QDRESULT CreateNote(QDNote& source, QDNote* note);
    QD_NODISCARD QDRESULT CreateDocument(QDDocument* document);
    QD_NODISCARD QDRESULT CreateDocument(QDDocument* document, const QDString& formname);
    QD_NODISCARD QDRESULT CreateDocument(QDDocument& source, QDDocument* document);
    /* An encrypted copy of the source in this database: for the platform's option, or for the
     * named keys (written into the source's "SecretEncryptionKeys" for the duration of the call). */
    QD_NODISCARD QDRESULT CreateEncryptedNote(QDNote& source, QDENCRYPTOPTION option, QDNote* note);
    QD_NODISCARD QDRESULT CreateEncryptedNote(QDNote& source, const QDText& keys, QDNote* note);
    QD_NODISCARD QDRESULT CreateEncryptedNote(QDNote& source, const QDString& key, QDNote* note);

    /* Deleting notes: by handle (closed and emptied), by id or by array (open bodies stay). */
    QD_NODISCARD QDRESULT DeleteNote(QDNote* note);
    QD_NODISCARD QDRESULT DeleteDocument(QDDocument* document);
    QD_NODISCARD QDRESULT DeleteNote(DWORD noteid);
    QD_NODISCARD QDRESULT DeleteNotes(const QDNoteArray& notes);
    QD_NODISCARD QDRESULT DeleteAgent(const QDString& name);

    /* Note lists over ID tables of the children list; unread lists per user (null: the session's). */
    QD_NODISCARD QDRESULT GetNotes(QDNoteArray* notes);
    QD_NODISCARD QDRESULT GetDocuments(QDDocumentArray* documents);
    QD_NODISCARD QDRESULT GetModifiedNotes(const QDDatetime& since, QDNoteArray* notes, DWORD noteclasses, QDDatetime* until);
    QD_NODISCARD QDRESULT GetUnreadList(QDNoteArray* notes, const QDString* username, int create);
    QD_NODISCARD QDRESULT SetUnreadList(QDNoteArray* unread, QDNoteArray* previous, const QDString* username, int flag) const;
    QD_NODISCARD QDRESULT UpdateUnreadList(QDNoteArray* unread) const;

    /* The notes the selection formula accepts, narrowed by the options (null: documents, no date
     * bounds, no limit) into the array. "No match found" binds the array to an empty table. */
    QD_NODISCARD QDRESULT Search(const QDFormula& formula, QDNoteArray* result, QDSearchOptions* options);

    /* The full-text index (qdft.h). The body's option word is that of its last CreateFTIndex
     * (0x100 until then and after DeleteFTIndex); UpdateFTIndex keeps the index's own options.
     * FTSearch (options null: the defaults; restriction null: the whole database) binds the
     * array to the result; "No match found" binds it to an empty table. */
    QD_NODISCARD QDRESULT CreateFTIndex(WORD options, const QDString& stopwords, class QDFTIndexStatistics* statistics);
    QD_NODISCARD QDRESULT UpdateFTIndex(class QDFTIndexStatistics* statistics);
    QD_NODISCARD QDRESULT DeleteFTIndex();
    int IsFTIndexed();
    QD_NODISCARD QDRESULT GetLastFTIndexed(QDDatetime* when);
    QD_NODISCARD QDRESULT GetFTIndexFlags(WORD* flags);
    QD_NODISCARD QDRESULT FTSearch(const QDString* query, QDNoteArray* result, const class QDFTSearchOptions* options,
                      const QDNoteArray* restriction);

    /* Special notes. */
    QD_NODISCARD QDRESULT GetIcon(QDNote* note);
    QD_NODISCARD QDRESULT GetAboutDatabaseDocument(QDDocument* document);
    QD_NODISCARD QDRESULT GetUsingDatabaseDocument(QDDocument* document);
    QD_NODISCARD QDRESULT CreateIcon(QDNote* note);
    QD_NODISCARD QDRESULT CreateIcon(QDNote& source, QDNote* note);
    QD_NODISCARD QDRESULT CreateAboutDatabaseDocument(QDDocument* document);
    QD_NODISCARD QDRESULT CreateAboutDatabaseDocument(QDDocument& source, QDDocument* document);
    QD_NODISCARD QDRESULT CreateUsingDatabaseDocument(QDDocument* document);
    QD_NODISCARD QDRESULT CreateUsingDatabaseDocument(QDDocument& source, QDDocument* document);

    /* Design elements by name and class, and lists of them. A found note is bound to the handle, not
     * opened; typed design handles and arrays derive from QDNote and QDNoteArray and pass as such. */
    QD_NODISCARD QDRESULT GetNoteOfClassForm(const QDString& name, const QDNOTETYPEEXT type, QDNote* note);
    QD_NODISCARD QDRESULT GetForm(const QDString& name, QDForm* form);
    QD_NODISCARD QDRESULT GetSubform(const QDString& name, QDSubform* subform);
    int FormExists(const QDString& name);
    int SubformExists(const QDString& name);
    QD_NODISCARD QDRESULT GetSharedField(const QDString& name, QDSharedField* field);
    int SharedFieldExists(const QDString& name);
    QD_NODISCARD QDRESULT GetViewFolder(const QDString& name, QDViewFolder* viewfolder);
    int ViewFolderExists(const QDString& name) const;
    QD_NODISCARD QDRESULT GetDefaultForm(QDNote* form);
    QD_NODISCARD QDRESULT GetDefaultViewFolder(QDNote* viewfolder);
    QD_NODISCARD QDRESULT GetNotesOfClassForm(const QDNOTETYPEEXT type, QDNoteArray* notes);
    QD_NODISCARD QDRESULT GetNotesOfClassForm(const QDString& name, const QDNOTETYPEEXT type, QDNoteArray* notes);
    QD_NODISCARD QDRESULT GetViewFolders(QDNoteArray* array, QDVFTYPE type);
    QD_NODISCARD QDRESULT GetForms(QDNoteArray* array);
    QD_NODISCARD QDRESULT GetSubforms(QDNoteArray* array);
    QD_NODISCARD QDRESULT GetSharedFields(QDNoteArray* array);
    QD_NODISCARD QDRESULT GetAgents(QDNoteArray* array);
    QD_NODISCARD QDRESULT GetAgent(const QDString& name, QDAgent* agent);
    int AgentExists(const QDString& name) const;

    /* Creating forms, subforms, shared fields and agents: new (named) or copies. An element bound
     * to a handle stays unsaved; without a handle (where allowed) it is saved and closed at once. */
    QD_NODISCARD QDRESULT CreateForm(const QDString& name, QDForm* form);
    QD_NODISCARD QDRESULT CreateForm(QDForm& source, QDForm* form);
    QD_NODISCARD QDRESULT CreateSubform(const QDString& name, QDSubform* subform);
    QD_NODISCARD QDRESULT CreateSubform(QDSubform& source, QDSubform* subform);
    QD_NODISCARD QDRESULT CreateSharedField(const QDFormField& field, QDSharedField* sharedfield);
    QD_NODISCARD QDRESULT CreateSharedField(const QDString& name, QDRTTYPE type, QDSharedField* sharedfield);
    QD_NODISCARD QDRESULT CreateSharedField(QDSharedField& source, QDSharedField* sharedfield);
    QD_NODISCARD QDRESULT CreateAgent(const QDString& name, int shared, QDAgent* agent);
    QD_NODISCARD QDRESULT CreateAgent(QDAgent& source, QDAgent* agent);

    /* Deleting forms, subforms, shared fields and agents: by handle (as DeleteNote) or by name. */
    QD_NODISCARD QDRESULT DeleteForm(QDForm* form);
    QD_NODISCARD QDRESULT DeleteForm(const QDString& name);
    QD_NODISCARD QDRESULT DeleteSubform(QDSubform* subform);
    QD_NODISCARD QDRESULT DeleteSubform(const QDString& name);
    QD_NODISCARD QDRESULT DeleteSharedField(QDSharedField* sharedfield);
    QD_NODISCARD QDRESULT DeleteSharedField(const QDString& name);
    QD_NODISCARD QDRESULT DeleteAgent(QDAgent* agent);
    /* Views and folders: made (from a template, or empty), copied under a new name, moved under
     * another folder, deleted. A new view or folder handed to a handle is deleted again when the
     * handle closes it unsaved; a new view made without a handle is saved at once. */
    QD_NODISCARD QDRESULT CreateFolder(const QDString& name, QDVFSHARINGOPTION sharing, const QDViewFolder* templ,
                          QDViewFolder* folder);
    QD_NODISCARD QDRESULT CreateView(const QDString& name, QDVFSHARINGOPTION sharing, const QDViewFolder* templ,
                        QDViewFolder* view);
    QD_NODISCARD QDRESULT CreateViewFolder(const QDString& name, QDViewFolder& source, QDViewFolder* viewfolder);
    QD_NODISCARD QDRESULT MoveFolder(const QDViewFolder& folder, const QDViewFolder& parent);
    QD_NODISCARD QDRESULT MoveFolder(const QDString& folder, const QDString& parent);
    QD_NODISCARD QDRESULT DeleteViewFolder(QDViewFolder* viewfolder);
    QD_NODISCARD QDRESULT DeleteViewFolder(const QDString& name);

private:
    /* State flags. */
    static constexpr WORD DelayCommitFlag = 0x0001;
    static constexpr WORD ClosingFlag = 0x0002;

    /* Throws 0xC0000030 when not open (for the value getters). */
    void ThrowIfNotOpen() const;
    QDString InfoField(WORD selector);
    QD_NODISCARD QDRESULT SetInfoText(WORD selector, const QDString& text);
    DBREPLICAINFO ReadReplInfo();
    int ReplFlag(WORD bit);
    QD_NODISCARD QDRESULT ChangeReplInfo(WORD clear, WORD set);
    QD_NODISCARD QDRESULT SetReplFlag(WORD bit, int on);
    void ReadModifiedTimes(TIMEDATE* data, TIMEDATE* design);
    void ReadSizes(DWORD* used, DWORD* unused);
    /* Closes the children and the bound access list object; the access list's status. */
    QD_NODISCARD QDRESULT CloseContents();
    /* Unbinds the access list object and closes it; its status. */
    QD_NODISCARD QDRESULT ReleaseACL();
    QD_NODISCARD QDRESULT CloseOpenDatabase();

    QDACL* ACLObject;
    TIMEDATE DatabaseID;
    DBHANDLE DbHandle;
    WORD StateFlags;
    const char* FileNamePosition;
    char FilePath[MAXPATH];
    WORD FTFlags;
    char NetPath[MAXPATH];
    QDObjectList Children;
    DWORD OpenFlags;
    QDString OwnerName;
    char PortName[MAXPORTNAME];
    TIMEDATE ReplicaID;
    char ServerName[MAXPATH];
    QDString Title;
};

/*
 * The database handle's settings, listed once for its declarations and its forwarders:
 * V(type, getter) reads a value, C(type, getter) the same from a const handle, both throwing their
 * failure; S(setter, argument) returns a status. Without a body the getters throw 0xC000001E and the
 * setters report it; with one, each answers as the body does (0xC0000030 where it needs the database
 * open).
 */
#define QDDATABASE_PROPERTIES(V, C, S)                                                           \
    V(WORD, GetType) V(DWORD, GetSize) V(double, GetPercentageUsed)                              \
    V(QDString, GetTitle) S(SetTitle, const QDString&)                                           \
    V(QDString, GetTemplateName) S(SetTemplateName, const QDString&)                             \
    V(int, GetShowInOpenDatabaseDialog) S(SetShowInOpenDatabaseDialog, int)                      \
    V(int, GetListInDatabaseCatalog) S(SetListInDatabaseCatalog, int)                            \
    V(QDString, GetInheritsFromTemplateName) S(SetInheritsFromTemplateName, const QDString&)     \
    V(int, GetHideDesign) S(SetHideDesign, int)                                                  \
    V(QDText, GetDatabaseCatalogCategories) S(SetDatabaseCatalogCategories, const QDText&)       \
    C(QDString, GetOwnerName) S(SetOwnerName, const QDString&)                                   \
    C(QDString, GetServer) C(QDString, GetFilename) C(DWORD, GetDatabaseOpenFlags)               \
    V(QDDatetime, GetLastModified) V(QDDatetime, GetDesignLastModified)                          \
    V(QDDatetime, GetDataLastModified) V(QDDatetime, GetCreated) V(TIMEDATE*, GetDatabaseID)

#define QDDATABASE_REPLICATION_SETTINGS(V, S)                                                    \
    V(TIMEDATE*, GetReplicaID)                                                                   \
    V(QDREPLICATIONPRIORITY, GetReplicationPriority) S(SetReplicationPriority, QDREPLICATIONPRIORITY) \
    V(int, GetReplicateSendTitleAndCatalogInfo) S(SetReplicateSendTitleAndCatalogInfo, int)      \
    V(int, GetReplicateSendDeletions) S(SetReplicateSendDeletions, int)                          \
    V(int, GetReplicateReceiveSummaries) S(SetReplicateReceiveSummaries, int)                    \
    V(int, GetRemoveOldDocuments) S(SetRemoveOldDocuments, int)                                  \
    V(DWORD, GetRemoveOldDocumentsDays) S(SetRemoveOldDocumentsDays, DWORD)                      \
    V(int, GetNeverReplicate) S(SetNeverReplicate, int)                                          \
    V(int, GetDisableReplication) S(SetDisableReplication, int)                                  \
    V(int, GetDisableBackgroundAgents) S(SetDisableBackgroundAgents, int)

/* The public database handle. */
class QDAPI QDDatabase : public QDHandle<QDDatabaseBody> {
public:
    QDDatabase() = default;
    QDDatabase(const QDDatabase& other) : QDHandle<QDDatabaseBody>(other) {}
    ~QDDatabase() {}
    QDDatabase& operator=(const QDDatabase& other)
    {
        QDHandle<QDDatabaseBody>::operator=(other);
        return *this;
    }
    QDDatabase& operator=(QDDatabaseBody* newBody)
    {
        QDHandle<QDDatabaseBody>::operator=(newBody);
        return *this;
    }

    QDCLASSID GetClassID() const override { return QDCLASSID_QDDATABASE; }

    /* A new closed body for the path on the server; the handle keeps its body on failure. */
    QD_NODISCARD QDRESULT CreateDatabaseBody(QDPellumSession* session, const QDString& path, const QDString& server);
    QDDatabaseBody* GetDatabaseBody() const { return body(); }

    QD_NODISCARD QDRESULT Open();
    QD_NODISCARD QDRESULT Open(DWORD flags);
    QDRESULT Close();
    int IsOpen() const;
    /* keep FALSE: the caller takes the platform handle over and this handle lets go of its body. */
    DBHANDLE GetDatabaseHandle(int keep);

    int IsRemote() const;
    QDString GetPort() const;
    QDString GetFilepath() const;

    /* Binding note handles by note handle, universal id or note id (the note is not opened). */
    QD_NODISCARD QDRESULT GetNote(NOTEHANDLE handle, QDNote* note);
    QD_NODISCARD QDRESULT GetNote(const UNIVERSALNOTEID* unid, QDNote* note);
    QD_NODISCARD QDRESULT GetNote(const DWORD noteid, QDNote* note);
    QD_NODISCARD QDRESULT GetDocument(const UNIVERSALNOTEID* unid, QDDocument* document);
    QD_NODISCARD QDRESULT GetDocument(const DWORD noteid, QDDocument* document);
    QD_NODISCARD QDRESULT GetViewFolder(const UNIVERSALNOTEID* unid, QDViewFolder* viewfolder);
    QD_NODISCARD QDRESULT GetViewFolder(const DWORD noteid, QDViewFolder* viewfolder);
    QD_NODISCARD QDRESULT GetFormXYZ(const UNIVERSALNOTEID* unid, QDForm* form);
    QD_NODISCARD QDRESULT GetFormXYZ(const DWORD noteid, QDForm* form);
    QD_NODISCARD QDRESULT GetAgent(const UNIVERSALNOTEID* unid, QDAgent* agent);
    QD_NODISCARD QDRESULT GetAgent(const DWORD noteid, QDAgent* agent);
    QD_NODISCARD QDRESULT GetACL(QDACL* acl);

    /* Properties and replication settings (value getters throw, setters return a status). */
    QDDATABASE_PROPERTIES(QDHANDLE_DECLARE_LOADING_VALUE, QDHANDLE_DECLARE_VALUE, QDHANDLE_DECLARE_STATUS)
    QDDATABASE_REPLICATION_SETTINGS(QDHANDLE_DECLARE_LOADING_VALUE, QDHANDLE_DECLARE_STATUS)

    /* Notes and documents: creation, deletion and lists. */
    QD_NODISCARD QDRESULT CreateNote(DWORD notetype, QDNote* note);
    QD_NODISCARD QDRESULT CreateNote(QDNote& source, QDNote* note);
    QD_NODISCARD QDRESULT CreateDocument(QDDocument* document);
    QD_NODISCARD QDRESULT CreateDocument(QDDocument* document, const QDString& formname);
    QD_NODISCARD QDRESULT CreateDocument(QDDocument& source, QDDocument* document);
    QD_NODISCARD QDRESULT CreateEncryptedNote(QDNote& source, QDENCRYPTOPTION option, QDNote* note);
    QD_NODISCARD QDRESULT CreateEncryptedNote(QDNote& source, const QDText& keys, QDNote* note);
    QD_NODISCARD QDRESULT CreateEncryptedNote(QDNote& source, const QDString& key, QDNote* note);
    QD_NODISCARD QDRESULT DeleteNote(QDNote* note);
    QD_NODISCARD QDRESULT DeleteNote(DWORD noteid);
    QD_NODISCARD QDRESULT DeleteNotes(const QDNoteArray& notes);
    QD_NODISCARD QDRESULT DeleteDocument(QDDocument* document);
    QD_NODISCARD QDRESULT DeleteAgent(const QDString& name);
    QD_NODISCARD QDRESULT GetNotes(QDNoteArray* notes);
    QD_NODISCARD QDRESULT GetDocuments(QDDocumentArray* documents);
    QD_NODISCARD QDRESULT GetModifiedNotes(const QDDatetime& since, QDNoteArray* notes, DWORD noteclasses,
                              QDDatetime* until) const;
    QD_NODISCARD QDRESULT UpdateUnreadList(QDNoteArray* unread) const;
    QD_NODISCARD QDRESULT SetUnreadList(QDNoteArray* unread, QDNoteArray* previous, const QDString& username, int flag) const;
    QD_NODISCARD QDRESULT SetUnreadList(QDNoteArray* unread, QDNoteArray* previous, int flag) const;
    QD_NODISCARD QDRESULT GetUnreadList(QDNoteArray* notes, const QDString& username, int create) const;
    QD_NODISCARD QDRESULT GetUnreadList(QDNoteArray* notes, int create) const;

    /* Formula search (see QDDatabaseBody::Search). */
    QD_NODISCARD QDRESULT Search(const QDFormula& formula, QDNoteArray* result, QDSearchOptions* options = nullptr);

    /* The full-text index and search (see QDDatabaseBody). */
    QD_NODISCARD QDRESULT CreateFTIndex(WORD options, const QDString& stopwords, QDFTIndexStatistics* statistics);
    QD_NODISCARD QDRESULT UpdateFTIndex(QDFTIndexStatistics* statistics);
    QD_NODISCARD QDRESULT DeleteFTIndex();
    int IsFTIndexed();
    QD_NODISCARD QDRESULT GetLastFTIndexed(QDDatetime* when);
    QD_NODISCARD QDRESULT GetFTIndexFlags(WORD* flags);
    QD_NODISCARD QDRESULT FTSearch(const QDString& query, QDNoteArray* result) const;
    QD_NODISCARD QDRESULT FTSearch(const QDString& query, QDNoteArray* result, const QDFTSearchOptions& options) const;
    QD_NODISCARD QDRESULT FTSearch(const QDString& query, QDNoteArray* result, const QDFTSearchOptions& options,
                      const QDNoteArray& restriction) const;

    /* Special notes. */
    QD_NODISCARD QDRESULT GetIcon(QDNote* note);
    QD_NODISCARD QDRESULT CreateIcon(QDNote* note);
    QD_NODISCARD QDRESULT CreateIcon(QDNote& source, QDNote* note);
    QD_NODISCARD QDRESULT GetAboutDatabaseDocument(QDDocument* document);
    QD_NODISCARD QDRESULT CreateAboutDatabaseDocument(QDDocument* document);
    QD_NODISCARD QDRESULT CreateAboutDatabaseDocument(QDDocument& source, QDDocument* document);
    QD_NODISCARD QDRESULT GetUsingDatabaseDocument(QDDocument* document);
    QD_NODISCARD QDRESULT CreateUsingDatabaseDocument(QDDocument* document);
    QD_NODISCARD QDRESULT CreateUsingDatabaseDocument(QDDocument& source, QDDocument* document);

    /* Design elements, forwarded to the body. */
    QD_NODISCARD QDRESULT GetFormXYZ(const QDString& name, QDForm* form);
    QD_NODISCARD QDRESULT GetSubform(const QDString& name, QDSubform* subform);
    int FormExists(const QDString& name) const;
    int SubformExists(const QDString& name) const;
    QD_NODISCARD QDRESULT GetSharedField(const QDString& name, QDSharedField* field);
    int SharedFieldExists(const QDString& name) const;
    int ViewFolderExists(const QDString& name) const;
    QD_NODISCARD QDRESULT GetDefaultForm(QDNote* form) const;
    QD_NODISCARD QDRESULT GetDefaultViewFolder(QDNote* viewfolder) const;
    QD_NODISCARD QDRESULT GetNotesOfClassForm(const QDNOTETYPEEXT type, QDNoteArray* notes);
    QD_NODISCARD QDRESULT GetViewFolders(QDNoteArray* array);
    QD_NODISCARD QDRESULT GetViews(QDNoteArray* array);
    QD_NODISCARD QDRESULT GetFolders(QDNoteArray* array);
    QD_NODISCARD QDRESULT GetForms(QDNoteArray* array);
    QD_NODISCARD QDRESULT GetSubforms(QDNoteArray* array);
    QD_NODISCARD QDRESULT GetSharedFields(QDNoteArray* array);
    QD_NODISCARD QDRESULT GetAgents(QDNoteArray* array);
    int AgentExists(const QDString& name) const;
    QD_NODISCARD QDRESULT GetAgent(const QDString& name, QDAgent* agent);

    /* Creating and deleting forms, subforms, shared fields and agents (see QDDatabaseBody). */
    QD_NODISCARD QDRESULT CreateForm(const QDString& name, QDForm* form);
    QD_NODISCARD QDRESULT CreateForm(QDForm& source, QDForm* form);
    QD_NODISCARD QDRESULT CreateSubform(const QDString& name, QDSubform* subform);
    QD_NODISCARD QDRESULT CreateSubform(QDSubform& source, QDSubform* subform);
    QD_NODISCARD QDRESULT CreateSharedField(const QDFormField& field, QDSharedField* sharedfield);
    QD_NODISCARD QDRESULT CreateSharedField(const QDString& name, QDRTTYPE type, QDSharedField* sharedfield);
    QD_NODISCARD QDRESULT CreateSharedField(QDSharedField& source, QDSharedField* sharedfield);
    QD_NODISCARD QDRESULT CreateAgent(const QDString& name, int shared, QDAgent* agent);
    QD_NODISCARD QDRESULT CreateAgent(QDAgent& source, QDAgent* agent);
    QD_NODISCARD QDRESULT DeleteFormXYZ(QDForm* form);
    QD_NODISCARD QDRESULT DeleteFormXYZ(const QDString& name);
    QD_NODISCARD QDRESULT DeleteSubform(QDSubform* subform);
    QD_NODISCARD QDRESULT DeleteSubform(const QDString& name);
    QD_NODISCARD QDRESULT DeleteSharedField(QDSharedField* sharedfield);
    QD_NODISCARD QDRESULT DeleteSharedField(const QDString& name);
    QD_NODISCARD QDRESULT DeleteAgent(QDAgent* agent);

    /* Views and folders (see QDDatabaseBody); the forms without template or sharing option make
     * shared views and folders from scratch. */
    QD_NODISCARD QDRESULT GetViewFolder(const QDString& name, QDViewFolder* viewfolder);
    QD_NODISCARD QDRESULT CreateView(const QDString& name, QDVFSHARINGOPTION sharing, const QDViewFolder& templ,
                        QDViewFolder* view);
    QD_NODISCARD QDRESULT CreateView(const QDString& name, QDVFSHARINGOPTION sharing, QDViewFolder* view);
    QD_NODISCARD QDRESULT CreateView(const QDString& name, QDViewFolder* view);
    QD_NODISCARD QDRESULT CreateFolder(const QDString& name, QDVFSHARINGOPTION sharing, const QDViewFolder& templ,
                          QDViewFolder* folder);
    QD_NODISCARD QDRESULT CreateFolder(const QDString& name, QDVFSHARINGOPTION sharing, QDViewFolder* folder);
    QD_NODISCARD QDRESULT CreateFolder(const QDString& name, QDViewFolder* folder);
    QD_NODISCARD QDRESULT CreateViewFolder(const QDString& name, QDViewFolder& source, QDViewFolder* viewfolder);
    QD_NODISCARD QDRESULT MoveFolder(const QDViewFolder& folder, const QDViewFolder& parent) const;
    QD_NODISCARD QDRESULT MoveFolder(const QDString& folder, const QDString& parent) const;
    QD_NODISCARD QDRESULT DeleteViewFolder(QDViewFolder* viewfolder);
    QD_NODISCARD QDRESULT DeleteViewFolder(const QDString& name);
};

#endif
