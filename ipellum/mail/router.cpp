/*
 * router.cpp: the mail router. A message saved into a server's "mail.box" is delivered to the mail
 * database of every person its "Recipients" name (groups expanded), found in that server's address
 * books; names that lead nowhere come back to the sender as a failure report; then the message
 * leaves "mail.box".
 *
 * Exactly once: a delivered copy keeps the message's universal id, and a report carries one made
 * from it, so a mail database that already holds the copy (or its deletion stub) is passed over.
 * Each copy is one transaction of its target, and the message leaves "mail.box" only after the last
 * of them: a delivery cut short anywhere is finished by the next run, never repeated.
 */
#include <algorithm>
#include <strings.h>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "database.h"
#include "mail.h"
#include "net.h"
#include "pcaddrbk.h"
#include "pcdb.h"
#include "pcenv.h"
#include "pcident.h"
#include "pcmail.h"
#include "pcmem.h"
#include "pcnet.h"
#include "pcnote.h"
#include "pcsearch.h"
#include "settings.h"

namespace ipellum {
namespace {

const char* const DefaultMailTemplate = "mail.vtx";
const char* const RouterName = "Mail Router";

/* A name as the books and messages compare it: the canonical form of a hierarchical name (so the
 * abbreviated form matches too), ASCII case folded. */
std::string NameKey(const std::string& raw)
{
    size_t first = raw.find_first_not_of(" \t");
    std::string name = first == std::string::npos ? "" : raw.substr(first, raw.find_last_not_of(" \t") - first + 1);
    std::string canonical;
    if (name.find('/') != std::string::npos && CanonicalName(name, canonical) == NOERROR)
        name = canonical;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
        return (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return name;
}

std::vector<std::string> TextList(NOTEHANDLE note, const char* item)
{
    std::vector<std::string> entries;
    WORD count = PcItemTextCount(note, item);
    for (WORD i = 0; i < count; ++i) {
        char buf[MAXPATH * 4];
        WORD length = PcItemTextEntry(note, item, i, buf, sizeof buf);
        entries.emplace_back(buf, length);
    }
    return entries;
}

std::string Text(NOTEHANDLE note, const char* item)
{
    char buf[MAXPATH * 4];
    WORD length = PcItemGetText(note, item, buf, sizeof buf);
    return std::string(buf, length);
}

struct Person {
    std::string mailServer;  // as the book gives it; empty: the book's own server
    std::string mailFile;
};

/* The persons and groups of one book, read at one data-modified stamp of the book. */
struct Book {
    long long modified = -1;
    std::map<std::string, Person> persons;                // by every name the person answers to
    std::map<std::string, std::vector<std::string>> groups;  // by list name: the members as written
};

STATUS CollectId(void* context, const SEARCH_MATCH* match, const void*)
{
    static_cast<std::vector<NOTEID>*>(context)->push_back(match->NoteID);
    return NOERROR;
}

STATUS ReadBook(DBHANDLE db, Book& book)
{
    std::vector<NOTEID> ids;
    if (STATUS status = PcDbSearch(db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, CollectId, &ids, nullptr))
        return status;
    for (NOTEID id : ids) {
        NOTEHANDLE note;
        if (PcNoteOpen(db, id, 0, &note))
            continue;  // gone since the walk
        std::string type = NameKey(Text(note, "Type"));
        if (type.empty())
            type = NameKey(Text(note, "Form"));
        if (type == "person") {
            Person person{Text(note, "MailServer"), Text(note, "MailFile")};
            for (const std::string& name : TextList(note, "FullName"))
                if (!NameKey(name).empty())
                    book.persons.emplace(NameKey(name), person);
        } else if (type == "group") {
            std::string name = NameKey(Text(note, "ListName"));
            if (!name.empty())
                book.groups.emplace(name, TextList(note, "Members"));
        }
        PcNoteClose(note);
    }
    return NOERROR;
}

/* Books stay read while their data is unchanged: a router run over many messages reads each once. */
std::mutex& BookCacheMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::map<std::string, Book>& BookCache()
{
    static std::map<std::string, Book> cache;
    return cache;
}

void DropBookCache()
{
    std::lock_guard<std::mutex> lock(BookCacheMutex());
    BookCache().clear();
}

/* The address books of a server (empty: local), each up to date. */
STATUS LoadBooks(const std::string& server, std::vector<Book>& books)
{
    WORD count = 0, length = 0;
    MEMHANDLE block = NULLHANDLE;
    if (STATUS status = PcAddressBookList(server.empty() ? nullptr : server.c_str(), 0, &count, &length, &block))
        return status;
    std::vector<std::string> paths;
    if (block) {
        const char* at = (const char*)PcMemLock(block);
        for (WORD i = 0; i < count; ++i) {
            paths.emplace_back(at);
            at += std::strlen(at) + 1;
            at += std::strlen(at) + 1;  // the title
        }
        PcMemUnlock(block);
        PcMemFree(block);
    }
    AtPlatformTerm(DropBookCache);
    std::lock_guard<std::mutex> lock(BookCacheMutex());
    for (const std::string& path : paths) {
        DBHANDLE db;
        if (PcDbOpen(path.c_str(), &db))
            continue;
        TIMEDATE data{}, design{};
        STATUS status = PcDbModifiedTimes(db, &data, &design);
        long long stamp = status ? -2 : TimedateToTicks(data);
        Book& cached = BookCache()[path];
        if (status || cached.modified != stamp) {
            Book fresh;
            status = ReadBook(db, fresh);
            fresh.modified = status ? -1 : stamp;
            cached = std::move(fresh);
        }
        PcDbClose(db);
        if (status)
            return status;
        books.push_back(cached);
    }
    return NOERROR;
}

/* A mail database: the server as a path names it (empty: local) and the file on it. */
struct Target {
    std::string server;
    std::string file;
    bool operator<(const Target& other) const
    {
        return std::tie(server, file) < std::tie(other.server, other.file);
    }
};

const Person* FindPerson(const std::vector<Book>& books, const std::string& key)
{
    for (const Book& book : books) {
        auto found = book.persons.find(key);
        if (found != book.persons.end())
            return &found->second;
    }
    return nullptr;
}

const std::vector<std::string>* FindGroup(const std::vector<Book>& books, const std::string& key)
{
    for (const Book& book : books) {
        auto found = book.groups.find(key);
        if (found != book.groups.end())
            return &found->second;
    }
    return nullptr;
}

/* Where a person's mail goes: the named mail server, or without one the server whose books list
 * the person (the router's own; empty for the local data directory). */
STATUS PersonTarget(const Person& person, const std::string& localServer, Target& target)
{
    if (person.mailFile.empty())
        return ERR_MAIL_NO_MAIL_FILE;
    // An address book is data anyone with a person document can write: its mail file names a
    // database inside its server's data directory, never a path of the host or of another server.
    if (std::filesystem::path(person.mailFile).is_absolute() || person.mailFile.find("!!") != std::string::npos)
        return ERR_MAIL_BAD_TARGET;
    target.file = person.mailFile;
    target.server = localServer;
    if (!person.mailServer.empty()) {
        std::string canonical, directory;
        if (STATUS status = ServerDirectory(person.mailServer, directory, &canonical))
            return status;
        target.server = canonical;
    }
    return NOERROR;
}

/* Expands a name into targets; a name that is neither person nor group (or a group loop) goes to
 * `unresolved`. */
void Resolve(const std::vector<Book>& books, const std::string& localServer, const std::string& name,
             std::set<std::string>& seenGroups, std::set<Target>& targets, std::vector<std::string>& unresolved)
{
    std::string key = NameKey(name);
    if (key.empty())
        return;
    if (const Person* person = FindPerson(books, key)) {
        Target target;
        if (PersonTarget(*person, localServer, target))
            unresolved.push_back(name);
        else
            targets.insert(target);
        return;
    }
    if (const std::vector<std::string>* members = FindGroup(books, key)) {
        if (!seenGroups.insert(key).second)
            return;  // a group reached again adds nobody new
        for (const std::string& member : *members)
            Resolve(books, localServer, member, seenGroups, targets, unresolved);
        return;
    }
    unresolved.push_back(name);
}

bool IsRouterFile(const std::string& file)
{
    std::string name = std::filesystem::path(file).filename().string();
    return SameName(name, MAIL_ROUTER_FILE);
}

std::string TargetPath(const Target& target)
{
    char path[MAXPATH] = {0};
    PcNetPathBuild(nullptr, target.server.empty() ? nullptr : target.server.c_str(), target.file.c_str(), path);
    return path;
}

/* The mail databases a router run has opened, kept open for the run's further messages. */
class OpenDatabases {
public:
    OpenDatabases() = default;
    OpenDatabases(const OpenDatabases&) = delete;
    OpenDatabases& operator=(const OpenDatabases&) = delete;
    ~OpenDatabases()
    {
        for (const auto& [target, db] : open)
            PcDbClose(db);
    }
    STATUS Get(const Target& target, DBHANDLE* db);

private:
    std::map<Target, DBHANDLE> open;
};

/* Opens a mail database, creating it from the mail template (or empty) when it is not there yet. */
STATUS OpenMailDatabase(const Target& target, DBHANDLE* db)
{
    if (IsRouterFile(target.file))
        return ERR_MAIL_BAD_TARGET;
    std::string path = TargetPath(target);
    if (path.empty())
        return ERR_DB_BAD_PATH;
    STATUS status = PcDbOpen(path.c_str(), db);
    if (status != ERR_DB_NOT_FOUND)
        return status;
    std::string templateName;
    if (!SettingText("MailTemplate", templateName) || templateName.empty())
        templateName = DefaultMailTemplate;
    Target templ{target.server, templateName};
    std::string templatePath = TargetPath(templ);
    DBHANDLE made = NULLHANDLE;
    DBHANDLE probe;
    if (!templatePath.empty() && PcDbOpen(templatePath.c_str(), &probe) == NOERROR) {
        PcDbClose(probe);
        status = PcDbCreateCopy(templatePath.c_str(), path.c_str(), NOTE_CLASS_ALLNONDATA, 0, 0, &made);
        if (!status)
            PcDbClose(made);
    } else {
        status = PcDbCreate(path.c_str(), 0, FALSE, 0, 0, 0);
    }
    // Another router may have made it first: open what is there.
    if (status && status != ERR_EXISTS)
        return status;
    return PcDbOpen(path.c_str(), db);
}

STATUS OpenDatabases::Get(const Target& target, DBHANDLE* db)
{
    auto found = open.find(target);
    if (found != open.end()) {
        *db = found->second;
        return NOERROR;
    }
    if (STATUS status = OpenMailDatabase(target, db))
        return status;
    open.emplace(target, *db);
    return NOERROR;
}

/* True when the target already holds a note of this universal id (delivered, even if deleted since). */
bool Holds(DBHANDLE db, const UNID& unid)
{
    NOTEID id = 0;
    STATUS status = PcNoteLookupByUnid(db, &unid, &id, nullptr, nullptr, nullptr);
    return status == NOERROR || status == ERR_NOTE_DELETED;
}

UNID UnidOf(NOTEHANDLE note)
{
    ORIGINATORID oid{};
    PcNoteInfoGet(note, NOTE_OID, &oid);
    UNID unid{};
    unid.file = oid.file;
    unid.note = oid.note;
    return unid;
}

bool Withheld(const char* name, WORD length)
{
    // The blind copies are seen by nobody but the sender; "Recipients" would show them too.
    return (length == 11 && strncasecmp(name, "BlindCopyTo", 11) == 0) ||
           (length == 10 && strncasecmp(name, "Recipients", 10) == 0) ||
           (length == 13 && strncasecmp(name, "DeliveredDate", 13) == 0);
}

/* Whether every item of the message is a plain value: none names a storage object of mail.box or
 * is sealed (whose objects and keys only a move of the whole note carries along). */
bool PlainValues(NOTEHANDLE message)
{
    BLOCKID item{};
    WORD type = 0;
    for (STATUS s = PcItemInfo(message, nullptr, 0, &item, &type, nullptr, nullptr); s == NOERROR;
         s = PcItemInfoNext(message, item, nullptr, 0, &item, &type, nullptr, nullptr))
        if (type == TYPE_OBJECT || type == TYPE_SEALED || type == TYPE_SEALED_KEY)
            return false;
    return true;
}

/* The copy of a message with plain values, made new in the target under the message's identity:
 * its one save is the one transaction of the delivery. */
STATUS PlainCopy(NOTEHANDLE message, DBHANDLE db, NOTEHANDLE* copy)
{
    ORIGINATORID oid{};
    WORD noteclass = NOTE_CLASS_DOCUMENT;
    PcNoteInfoGet(message, NOTE_OID, &oid);
    PcNoteInfoGet(message, NOTE_CLASS, &noteclass);
    if (STATUS status = PcNoteCreate(db, copy))
        return status;
    STATUS status = PcNoteInfoSet(*copy, NOTE_OID, &oid);
    if (!status)
        status = PcNoteInfoSet(*copy, NOTE_CLASS, &noteclass);
    BLOCKID item{};
    STATUS walk = status ? status : PcItemInfo(message, nullptr, 0, &item, nullptr, nullptr, nullptr);
    for (; walk == NOERROR; walk = PcItemInfoNext(message, item, nullptr, 0, &item, nullptr, nullptr, nullptr)) {
        char name[MAXITEMNAME + 1];
        WORD length = 0;
        if ((status = PcItemQuery(message, item, name, MAXITEMNAME, &length, nullptr, nullptr, nullptr, nullptr)))
            break;
        if (!Withheld(name, length) && (status = PcItemCopy(*copy, item)) != NOERROR)
            break;
    }
    if (!status && walk != ERR_ITEM_NOT_FOUND)
        status = walk;
    if (status) {
        PcNoteClose(*copy);
        *copy = NULLHANDLE;
    }
    return status;
}

/* A copy of the whole note moved into the target (objects and sealed values carried along), less
 * the withheld items. */
STATUS MovedCopy(DBHANDLE mailbox, NOTEID id, DBHANDLE db, NOTEHANDLE* copy)
{
    if (STATUS status = PcNoteOpen(mailbox, id, 0, copy))
        return status;
    STATUS status = PcNoteInfoSet(*copy, NOTE_DB, &db);
    if (!status)
        status = PcNoteInfoSet(*copy, NOTE_ID, nullptr);
    for (const char* name : {"BlindCopyTo", "Recipients", "DeliveredDate"})
        if (!status)
            while (PcItemDelete(*copy, name, (WORD)std::strlen(name)) == NOERROR) {
            }
    if (status) {
        PcNoteClose(*copy);
        *copy = NULLHANDLE;
    }
    return status;
}

/* Copies the message into one mail database, without the items that would show its blind copies. */
STATUS Deliver(OpenDatabases& dbs, DBHANDLE mailbox, NOTEHANDLE message, NOTEID id, bool plain, const UNID& unid,
               const Target& target)
{
    DBHANDLE db;
    if (STATUS status = dbs.Get(target, &db))
        return status;
    if (Holds(db, unid))
        return NOERROR;
    NOTEHANDLE copy = NULLHANDLE;
    STATUS status = plain ? PlainCopy(message, db, &copy) : MovedCopy(mailbox, id, db, &copy);
    if (status)
        return status;
    TIMEDATE now = TicksToTimedate(NowTicks());
    status = PcItemAppend(copy, ITEM_SUMMARY, "DeliveredDate", 13, TYPE_TIME, &now, sizeof now);
    if (!status)
        status = PcNoteUpdate(copy, 0);
    PcNoteClose(copy);
    return status;
}

std::string TextListValue(const std::vector<std::string>& entries)
{
    std::string value;
    auto put = [&](WORD word) { value.append((const char*)&word, 2); };  // little-endian host
    put((WORD)entries.size());
    for (const std::string& entry : entries)
        put((WORD)std::min<size_t>(entry.size(), 0xFFFF));
    for (const std::string& entry : entries)
        value.append(entry);
    return value;
}

STATUS PutText(NOTEHANDLE note, WORD flags, const char* name, const std::vector<std::string>& entries)
{
    std::string value = TextListValue(entries);
    return PcItemAppend(note, flags, name, (WORD)std::strlen(name), TYPE_TEXT_LIST, value.data(), (DWORD)value.size());
}

/* The failure report of a message: its universal id is the message's with the file part turned, so
 * a second report of the same message is seen in the sender's database as the first one. */
STATUS Report(OpenDatabases& dbs, const std::vector<Book>& books, const std::string& localServer,
              NOTEHANDLE message, const UNID& unid, const std::vector<std::string>& failed, const std::string& reason)
{
    std::string sender = Text(message, "From");
    const Person* person = sender.empty() ? nullptr : FindPerson(books, NameKey(sender));
    Target target;
    if (!person || PersonTarget(*person, localServer, target))
        return NOERROR;  // nobody to tell: the message is dropped
    DBHANDLE db;
    if (STATUS status = dbs.Get(target, &db))
        return status;
    UNID reportUnid = unid;
    reportUnid.file.date ^= 0x52505254u;
    reportUnid.file.time ^= 0x464C5245u;
    STATUS status = NOERROR;
    if (!Holds(db, reportUnid)) {
        NOTEHANDLE note;
        status = PcNoteCreate(db, &note);
        if (!status) {
            ORIGINATORID oid{};
            PcNoteInfoGet(note, NOTE_OID, &oid);
            oid.file = reportUnid.file;
            oid.note = reportUnid.note;
            status = PcNoteInfoSet(note, NOTE_OID, &oid);
            std::string subject = Text(message, "Subject");
            TIMEDATE now = TicksToTimedate(NowTicks());
            if (!status)
                status = PutText(note, ITEM_SUMMARY, "Form", {"NonDelivery Report"});
            if (!status)
                status = PutText(note, ITEM_SUMMARY | ITEM_NAMES, "SendTo", {sender});
            if (!status)
                status = PutText(note, ITEM_SUMMARY | ITEM_NAMES, "From", {RouterName});
            if (!status)
                status = PutText(note, ITEM_SUMMARY, "Subject", {"DELIVERY FAILURE: " + subject});
            if (!status)
                status = PutText(note, ITEM_SUMMARY | ITEM_NAMES, "IntendedRecipient", failed);
            if (!status)
                status = PutText(note, ITEM_SUMMARY, "FailureReason", {reason});
            if (!status)
                status = PcItemAppend(note, ITEM_SUMMARY, "PostedDate", 10, TYPE_TIME, &now, sizeof now);
            if (!status)
                status = PcItemAppend(note, ITEM_SUMMARY, "DeliveredDate", 13, TYPE_TIME, &now, sizeof now);
            if (!status)
                status = PcNoteUpdate(note, 0);
            PcNoteClose(note);
        }
    }
    return status;
}

/* The server (canonical; empty for local) and file of an open database. */
STATUS MailboxOf(DBHANDLE mailbox, std::string& server)
{
    StorageLock lock = LockDatabase(mailbox);
    Database* db = FindDatabase(mailbox);
    if (!db)
        return FindHandle(mailbox) ? ERR_DB_IS_DIRECTORY : ERR_DB_BAD_HANDLE;
    if (!IsRouterFile(db->file.string()))
        return ERR_MAIL_NOT_ROUTER;
    server = db->server;
    return NOERROR;
}

STATUS RouteOne(OpenDatabases& dbs, DBHANDLE mailbox, const std::string& server, const std::vector<Book>& books,
                NOTEID id)
{
    NOTEHANDLE message;
    STATUS status = PcNoteOpen(mailbox, id, 0, &message);
    if (status == ERR_NOTE_NOT_FOUND)
        return NOERROR;  // another router finished it
    if (status)
        return status;
    UNID unid = UnidOf(message);
    bool plain = PlainValues(message);
    std::set<Target> targets;
    std::vector<std::string> unresolved;
    std::set<std::string> seenGroups;
    for (const std::string& name : TextList(message, "Recipients"))
        Resolve(books, server, name, seenGroups, targets, unresolved);
    for (const Target& target : targets) {
        if (STATUS delivered = Deliver(dbs, mailbox, message, id, plain, unid, target)) {
            if (delivered == ERR_MAIL_BAD_TARGET || delivered == ERR_DB_BAD_PATH || delivered == ERR_DB_OUTSIDE ||
                delivered == ERR_SERVER_NOT_RESPONDING || delivered == ERR_SERVER_NAME) {
                unresolved.push_back(target.server.empty() ? target.file : target.server + "!!" + target.file);
                continue;  // a bad address-book entry is the sender's failure, not the router's
            }
            PcNoteClose(message);
            return delivered;  // left in mail.box for the next run
        }
    }
    if (targets.empty() && unresolved.empty())
        unresolved.push_back("");
    if (!unresolved.empty()) {
        status = Report(dbs, books, server, message, unid, unresolved,
                        targets.empty() && unresolved.size() == 1 && unresolved[0].empty()
                            ? "The message has no recipients"
                            : "No person or group of that name is in the address books");
        if (status) {
            PcNoteClose(message);
            return status;
        }
    }
    PcNoteClose(message);
    status = PcNoteDelete(mailbox, id, 0);
    return status == ERR_NOTE_NOT_FOUND ? NOERROR : status;
}

STATUS RouteNotes(DBHANDLE mailbox, const std::vector<NOTEID>& ids, DWORD* handled)
{
    std::string server;
    if (STATUS status = MailboxOf(mailbox, server))
        return status;
    std::vector<Book> books;
    if (STATUS status = LoadBooks(server, books))
        return status;
    OpenDatabases dbs;
    for (NOTEID id : ids) {
        if (STATUS status = RouteOne(dbs, mailbox, server, books, id))
            return status;
        if (handled)
            ++*handled;
    }
    return NOERROR;
}

}  // namespace

bool RoutesOnDeposit(DBHANDLE db)
{
    // The file first: every save asks, and reading the setting looks at the settings file.
    std::string server;
    if (MailboxOf(db, server) != NOERROR)
        return false;
    std::string off;
    return !(SettingText("MailRouter", off) && (off == "0" || SameName(off, "off")));
}

void RouteDeposit(DBHANDLE mailbox, NOTEID id)
{
    // A delivery that fails here stays in mail.box for the next router run; the deposit itself
    // has committed and succeeded.
    RouteNotes(mailbox, {id}, nullptr);
}

}  // namespace ipellum

using namespace ipellum;

STATUS PcMailRouteNote(DBHANDLE mailbox, NOTEID noteid)
{
    return RouteNotes(mailbox, {noteid}, nullptr);
}

STATUS PcMailRouterRun(const char* server, DWORD* retcount)
{
    if (retcount)
        *retcount = 0;
    if (!PlatformStarted())
        return ERR_ENV_NOT_STARTED;
    char path[MAXPATH] = {0};
    if (STATUS status = PcNetPathBuild(nullptr, server && *server ? server : nullptr, MAIL_ROUTER_FILE, path))
        return status;
    DBHANDLE mailbox;
    STATUS status = PcDbOpen(path, &mailbox);
    if (status == ERR_DB_NOT_FOUND)
        return NOERROR;
    if (status)
        return status;
    std::vector<NOTEID> ids;
    status = PcDbSearch(mailbox, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, CollectId, &ids, nullptr);
    std::sort(ids.begin(), ids.end());  // in the order of deposit
    if (!status)
        status = RouteNotes(mailbox, ids, retcount);
    PcDbClose(mailbox);
    return status;
}

STATUS PcMailLookupName(const char* server, const char* name, char* retmailserver, char* retmailfile)
{
    if (retmailserver)
        *retmailserver = 0;
    if (retmailfile)
        *retmailfile = 0;
    if (!name)
        return ERR_MAIL_NULL_ARGUMENT;
    if (!PlatformStarted())
        return ERR_ENV_NOT_STARTED;
    std::string local = server ? server : "";
    std::vector<Book> books;
    if (STATUS status = LoadBooks(local, books))
        return status;
    const Person* person = FindPerson(books, NameKey(name));
    if (!person)
        return ERR_MAIL_NAME_NOT_FOUND;
    if (person->mailFile.empty())
        return ERR_MAIL_NO_MAIL_FILE;
    std::string mailServer = person->mailServer;
    if (!mailServer.empty()) {
        std::string directory, canonical;
        if (ServerDirectory(mailServer, directory, &canonical) == NOERROR)
            mailServer = canonical;
    }
    if (mailServer.size() >= MAXPATH || person->mailFile.size() >= MAXPATH)
        return ERR_DB_BAD_PATH;
    if (retmailserver)
        std::strcpy(retmailserver, mailServer.c_str());
    if (retmailfile)
        std::strcpy(retmailfile, person->mailFile.c_str());
    return NOERROR;
}
