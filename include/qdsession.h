/*
 * qdsession.h: the session, an API program's connection to the platform.
 *
 * Initialize starts the library and the platform for the process (InitThread only the platform's
 * per-thread state, for a second thread); Term closes what the session made and stops both. In
 * between the session gives the platform's settings, names, servers and process-wide facts.
 */
#ifndef QDSESSION_H
#define QDSESSION_H

#include "qdcommon.h"
#include "qdobjlist.h"
#include "qdrtparse.h"
#include "qdstring.h"

class QDServerAddin;
class QDText;
class QDInternational;
class QDDatetime;
class QDDatabase;
class QDDatetimes;
class QDDatetimeRange;
class QDDatabaseArray;
class QDDatabaseArrayBody;
class QDCreateDatabaseOptions;
class QDReplicationOptions;
class QDReplicationStatistics;
class QDMessageQueue;
class QDLogEntry;
class QDCertifier;
class QDIDFile;
class QDRegistrationOptions;

/* The valid bits of the default database open flags. */
#define QDDBOPENFLAGS_VALID_MASK 0x103BFu
/* The mail program before the setting "MailSystem" was read. */
#define QDMAILPROGRAM_NOT_READ 9999u

class QDAPI QDPellumSession : public QDPellumClass {
public:
    QDPellumSession();
    ~QDPellumSession() override;
    /* A session stands for one start of the platform: it is not copied. */
    QDPellumSession(const QDPellumSession&) = delete;
    QDPellumSession& operator=(const QDPellumSession&) = delete;

    /* Sessions live on the runtime heap, not among the tracked objects. */
    static void* operator new(size_t size);
    static void operator delete(void* p);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDPELLUMSESSION; }
    BOOL IsOnHeap() const override { return FALSE; }

    /* Start and stop. A settings file path excludes argc and argv. */
    QD_NODISCARD QDRESULT Initialize(DWORD version, int argc = 0, char** argv = nullptr, const char* settingsfile = nullptr);
    /* A non-zero argument asks for the leak warning 0xD00000FE. */
    QD_NODISCARD QDRESULT Term(int reportleaks = 0);
    QD_NODISCARD QDRESULT InitThread();
    QD_NODISCARD QDRESULT TermThread();

    /* The rich-text parser's error handler: Set returns the previous one. */
    QDRTPARSERERRORHANDLER SetRTParserErrorHandler(QDRTPARSERERRORHANDLER handler);
    QDRTPARSERERRORHANDLER GetRTParserErrorHandler() const;

    /* The settings file. */
    LONG GetEnvironmentValue(const QDString& name) const;
    QDString GetEnvironmentString(const QDString& name) const;
    QD_NODISCARD QDRESULT SetEnvironmentValue(const QDString& name, LONG value) const;
    QD_NODISCARD QDRESULT SetEnvironmentString(const QDString& name, const QDString& value) const;

    /* The default open flags, used when a database is opened with the value asking for them. */
    DWORD GetDatabaseOpenFlags() const;
    QD_NODISCARD QDRESULT SetDatabaseOpenFlags(DWORD flags);

    /* Values from the platform; the user name and the data directory are read once. */
    QDInternational GetInternational() const;
    QDDatetime GetCurrentDatetime() const;
    QDString GetUserNameText();
    QDString GetDataDirectory();
    /* Of a server, or of the local installation when the server is empty (kept once read). */
    QD_NODISCARD QDRESULT GetPellumVersion(WORD* version, const QDString& server);
    /* The setting "MailSystem", read once until Term. */
    WORD GetMailProgram();

    /* Ports and mail. GetPorts: the enabled ports of the settings "Ports" (continued in Ports1,
     * Ports2 ... while a value ends in "*NEXTPORTSLINE*"). SetPortName: the port server operations
     * use; empty selects the default, a port GetPorts does not list is refused with 2597.
     * GetPorts leaves out the ports the current location lists in "DisabledPorts".
     * GetMailServer: the user's mail server (the setting "MailServer"); empty when the current
     * location's "MailType" is "1" (a local mail file), else the location's "MailServer" first. */
    QDText GetPorts();
    QD_NODISCARD QDRESULT SetPortName(const QDString& port);
    QDString GetMailServer();

    /* The user's own places. GetLocationDocument: the document of the location the setting
     * "Location" names (up to its first comma) in the view "($Locations)" of the first address
     * book of the setting "names" ("names.vdx" without it), keyed by owner and location name; the
     * user's own before the one stored for every user ("*"). Not opened; closing it closes the
     * address book. 0xD00000FD when there is none or it cannot be had.
     * GetMailDatabase: binds (not opens) the mail database the location document names, else the
     * settings "MailFile" and "MailServer"; 0xC000004E when neither names one. */
    QD_NODISCARD QDRESULT GetLocationDocument(class QDDocument* document);
    QD_NODISCARD QDRESULT GetMailDatabase(QDDatabase* database);
    /* Binds and opens the calendar: the mail database when path is empty, else the database on the
     * server; its owner is owner, or the session's user when that is empty. A failed open is the
     * result. */
    QD_NODISCARD QDRESULT GetCalendar(class QDCalendar* calendar, const QDString& server, const QDString& path,
                         const QDString& owner);
    /* Starts a new memo (form "Memo", an empty rich-text "Body", not saved) in the user's mail
     * database, which is opened and stays open until the memo is closed. */
    QD_NODISCARD QDRESULT CreateMailMessage(class QDMailMessage* message);

    /* The free time the people named share, at least duration minutes long, within each range of
     * the list in turn; the free ranges are appended to the result. Without a name, the session's
     * user. 0xC0000019 for duration 0, 0xC000001A for one past 0xFFFF, 0xC0000017 for an empty list
     * of names, 0xC0000025 for an empty single name. */
    QD_NODISCARD QDRESULT FreeTimeSearch(const QDDatetimes& ranges, unsigned long duration, QDDatetimes* result,
                            QDText& names) const;
    QD_NODISCARD QDRESULT FreeTimeSearch(const QDDatetimeRange& range, unsigned long duration, QDDatetimes* result,
                            QDText& names) const;
    QD_NODISCARD QDRESULT FreeTimeSearch(const QDDatetimes& ranges, unsigned long duration, QDDatetimes* result,
                            const QDString& name) const;
    QD_NODISCARD QDRESULT FreeTimeSearch(const QDDatetimeRange& range, unsigned long duration, QDDatetimes* result,
                            const QDString& name) const;
    QD_NODISCARD QDRESULT FreeTimeSearch(const QDDatetimes& ranges, unsigned long duration, QDDatetimes* result);
    QD_NODISCARD QDRESULT FreeTimeSearch(const QDDatetimeRange& range, unsigned long duration, QDDatetimes* result);

    /* Servers and names. */
    QD_NODISCARD QDRESULT GetServerNames(QDText* names) const;
    BOOL IsServerAvailable(const QDString& server) const;
    QD_NODISCARD QDRESULT CanonicalizeName(const QDString& name, QDString* result) const;
    QD_NODISCARD QDRESULT AbbreviateName(const QDString& name, QDString* result) const;
    /* Into the caller's buffer of MAXPATH bytes; the platform's status, never thrown. */
    QD_NODISCARD QDRESULT ConstructNetPathname(const QDString& path, const QDString& server, char* buffer) const;
    QD_NODISCARD QDRESULT ExecuteServer(const QDString& server, const QDString& command, QDString* reply) const;

    /* Databases: bound closed (nothing on disk is touched until Open), created, copied, deleted. */
    QD_NODISCARD QDRESULT GetDatabase(const QDString& path, QDDatabase* database, const QDString& server);
    QD_NODISCARD QDRESULT GetDatabase(DBHANDLE handle, QDDatabase* database);
    /* The database with the replica id in the server's data directory (or the local one). */
    QD_NODISCARD QDRESULT GetDatabase(const TIMEDATE& replicaid, QDDatabase* database, const QDString& server);
    /* The databases of a directory: flags 0x0001 databases, 0x0002 templates (one at least),
     * 0x0004 the subdirectories too. 0xD00000FD (the array bound, empty) when none matched. */
    QD_NODISCARD QDRESULT GetDatabases(QDDatabaseArray* databases, const QDString& server, const QDString& directory,
                          WORD flags);
    QD_NODISCARD QDRESULT GetAddressBooks(QDDatabaseArray* books, const QDString& server);
    QD_NODISCARD QDRESULT CreateDatabase(const QDString& path, const QDString& server, const QDCreateDatabaseOptions& options,
                            QDDatabase* database);
    /* A copy of the template (its access list included); with the options' inherit-design bit the
     * new database inherits from the template's template name, which must not be empty. */
    QD_NODISCARD QDRESULT CreateDatabaseFromTemplate(const QDString& templatepath, const QDString& templateserver,
                                        const QDString& path, const QDString& server,
                                        const QDCreateDatabaseOptions& options, QDDatabase* database);
    QD_NODISCARD QDRESULT CreateDatabaseFromTemplate(const QDDatabase& templatedb, const QDString& path, const QDString& server,
                                        const QDCreateDatabaseOptions& options, QDDatabase* database);
    QD_NODISCARD QDRESULT CreateDatabaseCopyOrReplica(const QDString& sourcepath, const QDString& sourceserver,
                                         const QDString& path, const QDString& server,
                                         const QDCreateDatabaseOptions& options, QDDatabase* database, int replica);
    QD_NODISCARD QDRESULT CreateDatabaseCopyOrReplica(const QDDatabase& source, const QDString& path, const QDString& server,
                                         const QDCreateDatabaseOptions& options, QDDatabase* database, int replica);
    QD_NODISCARD QDRESULT DeleteDatabase(const QDString& path, const QDString& server);
    QD_NODISCARD QDRESULT DeleteDatabase(QDDatabase* database);
    /* Replicates the options' files (all local replicas when the list is empty) with the server;
     * statistics may be null. The form with a server alone never throws. */
    QD_NODISCARD QDRESULT Replicate(const QDString& server, const QDReplicationOptions& options,
                       QDReplicationStatistics* statistics) const;
    QD_NODISCARD QDRESULT Replicate(const QDString& server) const;
    /* The first output gets the size after compaction, the second the size before. */
    QD_NODISCARD QDRESULT CompactDatabase(const QDString& path, DWORD* after, DWORD* before) const;
    QD_NODISCARD QDRESULT CompactDatabase(const QDDatabase& database, DWORD* after, DWORD* before) const;

    /* Administration. GetMessageQueue binds the handle to a body for the named queue, neither
     * created nor opened; CreateMessageQueue creates the queue (capacity 0: as much as it holds),
     * opens it and binds the handle, or with a null handle closes it again. Both bodies go into the
     * session's object list. */
    QD_NODISCARD QDRESULT GetMessageQueue(const QDString& name, QDMessageQueue* queue);
    QD_NODISCARD QDRESULT CreateMessageQueue(const QDString& name, unsigned long maxMessages, QDMessageQueue* queue);
    QD_NODISCARD QDRESULT CreateMessageQueue(const QDString& name, QDMessageQueue* queue);
    /* Sets the add-in up (its default status line) and registers it with the session; 0xC0000010
     * while the session holds an add-in. The session does not own it (see qdaddin.h). */
    QD_NODISCARD QDRESULT GetServerAddin(const QDString& taskName, const QDString& defaultStatusText, QDServerAddin* addin);

    /* Certifiers and ID files (qdreg.h). GetCertifier opens the certifier ID file (password: the
     * fourth argument; the fifth passes to the platform) and binds the certifier, whose
     * certificates will expire at the date. CreateCertifier makes a new top-level certifier ID for
     * the organisation (the third argument), then opens it with the options' password. GetIDFile
     * checks that the file is an ID file that can be read. */
    QD_NODISCARD QDRESULT GetCertifier(const QDString& path, const QDDatetime& expiration, QDCertifier* certifier,
                          const QDString& password, const QDString& text);
    QD_NODISCARD QDRESULT GetCertifier(const QDIDFile& file, const QDDatetime& expiration, QDCertifier* certifier,
                          const QDString& password, const QDString& text);
    QD_NODISCARD QDRESULT CreateCertifier(const QDString& path, const QDRegistrationOptions& options, const QDString& org,
                             const QDDatetime& expiration, QDCertifier* certifier, const QDString& text);
    QD_NODISCARD QDRESULT CreateCertifier(const QDIDFile& file, const QDRegistrationOptions& options, const QDString& org,
                             const QDDatetime& expiration, QDCertifier* certifier, const QDString& text);
    QD_NODISCARD QDRESULT GetIDFile(const QDString& path, QDIDFile* file) const;

    /* The log (qdlogent.h): starts an entry of the name (0xC000000F for an entry already started),
     * writes it as a document of "log.vdx" (a refusal leaves it open), or drops it (0xC000000F for
     * an entry not started). Discard throws 0xC000000B on a session that is not initialised. */
    QD_NODISCARD QDRESULT CreateLogEntry(QDLogEntry* entry, const QDString& name) const;
    QD_NODISCARD QDRESULT CompleteLogEntry(QDLogEntry* entry) const;
    QD_NODISCARD QDRESULT DiscardLogEntry(QDLogEntry* entry) const;

private:
    friend class QDServerAddin;
    friend class QDDatabaseArrayBody;

    /* State bits. */
    static constexpr WORD StartedByInitialize = 1;
    static constexpr WORD StartedByInitThread = 2;

    BOOL IsInitialized() const { return State != 0; }
    /* For operations that return a value: throws 0xC000000B when not initialised. */
    void ThrowIfNotInitialized() const;
    /* The port name for the platform, or null when it is empty. */
    const char* PortText() const;
    /* Converts a name into a MAXPATH buffer: a platform status. */
    STATUS ConvertName(bool canonical, const QDString& name, char* buffer) const;
    void ReleaseCaches();
    /* Registers a new database body and binds the handle to it. */
    QD_NODISCARD QDRESULT AdoptDatabaseBody(class QDDatabaseBody* body, QDDatabase* database);

    /* The add-in's registration (for QDServerAddin). */
    QD_NODISCARD QDRESULT AttachServerAddin(QDServerAddin* addin) const;
    void ForgetServerAddin(const QDServerAddin* addin) const;

    DWORD DefaultOpenFlags;
    char* DataDirectoryCache;
    WORD State;
    WORD MailProgram;
    WORD LocalVersion;
    QDString PortName;
    QDObjectList ObjectList;
    QDRTPARSERERRORHANDLER ParserErrorHandler;
    mutable QDServerAddin* ServerAddin;
    char* UserNameCache;
};

#endif
