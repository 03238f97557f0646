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
 *
 * A fault that may pass (a busy or unreadable file) leaves its message waiting for the next run;
 * a fault for good (a bad mail file, a damaged target, a group nested too deep) goes back to the
 * sender. Neither stops the run: the messages after it are delivered all the same.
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
#include "access.h"
#include "addrbook.h"
#include "mail.h"
#include "net.h"
#include "pcdb.h"
#include "pcenv.h"
#include "pcident.h"
#include "pcmail.h"
#include "pcmem.h"
#include "pcnet.h"
#include "pcnote.h"
#include "pcsearch.h"
#include "pctext.h"
#include "settings.h"

namespace ipellum {
namespace {

const char* const DefaultMailTemplate = "mail.vtx";
const char* const RouterName = "Mail Router";
/* Groups within groups are expanded this deep at most: a chain longer than any real list nests
 * (or a book built to exhaust the router) is a failure of the names below it. */
constexpr int MaxGroupDepth = 32;
/* A message whose report cannot be sent stays in mail.box with this mark, passed over by every
 * later run (an administrator finds it there, with the reasons). */
const char* const RoutingStateItem = "RoutingState";
const char* const SetAsideState = "SetAside";

/* A fault that may pass: the message waits in mail.box for the next run. Every other failure to
 * deliver is for good, and goes back to the sender. */
bool Passing(STATUS status)
{
    switch (ERR(status)) {
    case ERR_DB_STORAGE:
    case ERR_DB_BUSY:
    case ERR_DB_FULL:
    case ERR_DB_NO_MEMORY:
    case ERR_DB_READ_ONLY:
    case ERR_DB_CANNOT_OPEN:
    case ERR_DB_IO:
    case ERR_DB_TOO_MANY_OPEN:
    case ERR_NOTE_CONFLICT:
    case ERR_MEM_NO_HANDLES:
    case ERR_MEM_INSUFFICIENT:
        return true;
    default:
        return false;
    }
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
        if (STATUS status = PcNoteOpen(db, id, 0, &note)) {
            if (status == ERR_NOTE_NOT_FOUND || status == ERR_NOTE_DELETED)
                continue;  // gone since the walk
            return status;  // a person unread is no unknown name
        }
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
    static std::mutex* mutex = new std::mutex;  // never destroyed: a late PcTerm still empties the cache
    return *mutex;
}
std::map<std::string, Book>& BookCache()
{
    static auto* cache = new std::map<std::string, Book>;  // never destroyed: a late PcTerm still empties it
    return *cache;
}

void DropBookCache()
{
    std::lock_guard<std::mutex> lock(BookCacheMutex());
    BookCache().clear();
}

/* The address books of a server (empty: local), each up to date. */
STATUS LoadBooks(const std::string& server, std::vector<Book>& books)
{
    std::vector<std::string> paths;
    if (STATUS status = AddressBookPaths(server, paths))
        return status;
    AtPlatformTerm(DropBookCache);
    std::lock_guard<std::mutex> lock(BookCacheMutex());
    for (const std::string& path : paths) {
        DBHANDLE db;
        if (STATUS status = PcDbOpen(path.c_str(), &db)) {
            if (status == ERR_DB_NOT_FOUND)
                continue;  // removed since it was listed
            return status;  // a book unread is no book without the name
        }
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

/* A name that leads nowhere, and why (0: the message names nobody at all). */
struct Failure {
    std::string name;
    STATUS reason;
};

/* Expands a name into targets; a name that is neither person nor group, a person without a sound
 * mail file and a group nested too deep go to `failed`. Depth first in the order written, on a
 * stack of its own (a book may nest groups thousands deep), each group once. */
void Resolve(const std::vector<Book>& books, const std::string& localServer, const std::string& recipient,
             std::set<std::string>& seenGroups, std::set<Target>& targets, std::vector<Failure>& failed)
{
    std::vector<std::pair<const std::string*, int>> pending{{&recipient, 0}};
    while (!pending.empty()) {
        auto [name, depth] = pending.back();
        pending.pop_back();
        std::string key = NameKey(*name);
        if (key.empty())
            continue;
        if (const Person* person = FindPerson(books, key)) {
            Target target;
            if (STATUS status = PersonTarget(*person, localServer, target))
                failed.push_back({*name, status});
            else
                targets.insert(target);
            continue;
        }
        const std::vector<std::string>* members = FindGroup(books, key);
        if (!members) {
            failed.push_back({*name, ERR_MAIL_NAME_NOT_FOUND});
            continue;
        }
        if (!seenGroups.insert(key).second)
            continue;  // a group reached again adds nobody new
        if (depth >= MaxGroupDepth) {
            failed.push_back({*name, ERR_MAIL_GROUP_TOO_DEEP});
            continue;
        }
        for (auto member = members->rbegin(); member != members->rend(); ++member)
            pending.emplace_back(&*member, depth + 1);
    }
}

bool IsRouterFile(const std::string& file)
{
    std::string name = std::filesystem::path(file).filename().string();
    return SameName(name, MAIL_ROUTER_FILE);
}

std::string TargetPath(const Target& target)
{
    // A target that makes no path gives an empty one, which every caller refuses as a bad path.
    char path[MAXPATH] = {0};
    (void)PcNetPathBuild(nullptr, target.server.empty() ? nullptr : target.server.c_str(), target.file.c_str(), path);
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

/* Opens an existing mail database: a database file, never a folder. */
STATUS OpenMailFile(const std::string& path, DBHANDLE* db)
{
    if (STATUS status = PcDbOpen(path.c_str(), db))
        return status;
    WORD mode = 0;
    if (PcDbGetMode(*db, &mode) == NOERROR && mode == DB_MODE_DATABASE)
        return NOERROR;
    PcDbClose(*db);
    *db = NULLHANDLE;
    return ERR_DB_IS_DIRECTORY;
}

/* Opens a mail database, creating it from the mail template (or empty) when it is not there yet. */
STATUS OpenMailDatabase(const Target& target, DBHANDLE* db)
{
    if (IsRouterFile(target.file))
        return ERR_MAIL_BAD_TARGET;
    std::string path = TargetPath(target);
    if (path.empty())
        return ERR_DB_BAD_PATH;
    STATUS status = OpenMailFile(path, db);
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
    // Another router or sender may have made it first: open what is there.
    if (status && status != ERR_EXISTS)
        return status;
    return OpenMailFile(path, db);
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

/* Whether the target already holds a note of this universal id (delivered, even if deleted
 * since). A lookup that fails for another reason is the caller's status: taken for "not there" it
 * would deliver a second copy. */
STATUS Holds(DBHANDLE db, const UNID& unid, bool* held)
{
    NOTEID id = 0;
    STATUS status = PcNoteLookupByUnid(db, &unid, &id, nullptr, nullptr, nullptr);
    *held = status == NOERROR || status == ERR_NOTE_DELETED;
    return *held || status == ERR_NOTE_NOT_FOUND ? NOERROR : status;
}

STATUS UnidOf(NOTEHANDLE note, UNID* unid)
{
    ORIGINATORID oid{};
    if (STATUS status = PcNoteInfoGet(note, NOTE_OID, &oid))
        return status;
    *unid = UNID{};
    unid->file = oid.file;
    unid->note = oid.note;
    return NOERROR;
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
    if (STATUS status = PcNoteInfoGet(message, NOTE_OID, &oid))
        return status;
    if (STATUS status = PcNoteInfoGet(message, NOTE_CLASS, &noteclass))
        return status;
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
    bool held = false;
    if (STATUS status = Holds(db, unid, &held))
        return status;
    if (held)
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

std::string ReasonText(STATUS reason)
{
    if (!reason)
        return "The message has no recipients";
    char text[256];
    WORD length = PcStringLoad(0, reason, text, sizeof text);
    return std::string(text, length);
}

/* The failure report of a message: its universal id is the message's with the file part turned, so
 * a second report of the same message is seen in the sender's database as the first one. Each name
 * has its reason beside it ("IntendedRecipient" and "FailureReason" run in step). A sender the
 * books do not know, or whose mail database cannot take the report, is the status returned. */
STATUS Report(OpenDatabases& dbs, const std::vector<Book>& books, const std::string& localServer,
              NOTEHANDLE message, const UNID& unid, const std::vector<Failure>& failed)
{
    std::string sender = Text(message, "From");
    const Person* person = sender.empty() ? nullptr : FindPerson(books, NameKey(sender));
    if (!person)
        return ERR_MAIL_NAME_NOT_FOUND;
    Target target;
    if (STATUS status = PersonTarget(*person, localServer, target))
        return status;
    DBHANDLE db;
    if (STATUS status = dbs.Get(target, &db))
        return status;
    UNID reportUnid = unid;
    reportUnid.file.date ^= 0x52505254u;
    reportUnid.file.time ^= 0x464C5245u;
    bool held = false;
    if (STATUS status = Holds(db, reportUnid, &held))
        return status;
    if (held)
        return NOERROR;
    std::vector<std::string> names, reasons;
    for (const Failure& failure : failed) {
        names.push_back(failure.name);
        reasons.push_back(ReasonText(failure.reason));
    }
    NOTEHANDLE note;
    STATUS status = PcNoteCreate(db, &note);
    if (status)
        return status;
    ORIGINATORID oid{};
    status = PcNoteInfoGet(note, NOTE_OID, &oid);
    oid.file = reportUnid.file;
    oid.note = reportUnid.note;
    if (!status)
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
        status = PutText(note, ITEM_SUMMARY | ITEM_NAMES, "IntendedRecipient", names);
    if (!status)
        status = PutText(note, ITEM_SUMMARY, "FailureReason", reasons);
    if (!status)
        status = PcItemAppend(note, ITEM_SUMMARY, "PostedDate", 10, TYPE_TIME, &now, sizeof now);
    if (!status)
        status = PcItemAppend(note, ITEM_SUMMARY, "DeliveredDate", 13, TYPE_TIME, &now, sizeof now);
    if (!status)
        status = PcNoteUpdate(note, 0);
    PcNoteClose(note);
    return status;
}

/* Marks a message whose report cannot be sent, with the names and reasons, so that later runs
 * pass it over; its copies already made stay made. */
STATUS SetAside(NOTEHANDLE message, const std::vector<Failure>& failed, STATUS why)
{
    std::vector<std::string> names, reasons;
    for (const Failure& failure : failed) {
        names.push_back(failure.name);
        reasons.push_back(ReasonText(failure.reason));
    }
    reasons.push_back("No failure report could be sent: " + ReasonText(why));
    for (const char* name : {RoutingStateItem, "IntendedRecipient", "FailureReason"})
        while (PcItemDelete(message, name, (WORD)std::strlen(name)) == NOERROR) {
        }
    STATUS status = PutText(message, ITEM_SUMMARY, RoutingStateItem, {SetAsideState});
    if (!status)
        status = PutText(message, ITEM_SUMMARY | ITEM_NAMES, "IntendedRecipient", names);
    if (!status)
        status = PutText(message, ITEM_SUMMARY, "FailureReason", reasons);
    if (!status)
        status = PcNoteUpdate(message, 0);
    return status;
}

/* The server (canonical; empty for local) of an open mail.box; and, when the handle holds its user
 * to the list, the path that opens the same file again (`reopen`, empty otherwise). */
STATUS MailboxOf(DBHANDLE mailbox, std::string& server, std::string* reopen = nullptr)
{
    StorageLock lock = LockDatabase(mailbox);
    Database* db = FindDatabase(mailbox);
    if (!db)
        return FindHandle(mailbox) ? ERR_DB_IS_DIRECTORY : ERR_DB_BAD_HANDLE;
    if (!IsRouterFile(db->file.string()))
        return ERR_MAIL_NOT_ROUTER;
    server = db->server;
    if (reopen) {
        reopen->clear();
        if (db->access.enforced)
            *reopen = db->server.empty() ? db->canonical : db->server + "!!" + db->canonical;
    }
    return NOERROR;
}

/* What became of one message. */
enum class Routed {
    Done,      // delivered, reported, or gone (another router took it)
    Waiting,   // a fault that may pass: left for the next run
    SetAside,  // cannot be read, or its report cannot be sent: left in mail.box, passed over
};

Routed RouteOne(OpenDatabases& dbs, DBHANDLE mailbox, const std::string& server, const std::vector<Book>& books,
                NOTEID id, STATUS* fault)
{
    NOTEHANDLE message;
    STATUS status = PcNoteOpen(mailbox, id, 0, &message);
    if (status == ERR_NOTE_NOT_FOUND || status == ERR_NOTE_DELETED)
        return Routed::Done;  // another router finished it
    if (status) {
        // A message that cannot be read has no sender to tell; one that may read later waits.
        *fault = status;
        return Passing(status) ? Routed::Waiting : Routed::SetAside;
    }
    if (Text(message, RoutingStateItem) == SetAsideState) {
        PcNoteClose(message);
        return Routed::SetAside;
    }
    UNID unid;
    if ((status = UnidOf(message, &unid))) {
        // Without its universal id a message cannot be delivered exactly once: it waits.
        PcNoteClose(message);
        *fault = status;
        return Routed::Waiting;
    }
    bool plain = PlainValues(message);
    std::set<Target> targets;
    std::vector<Failure> failed;
    std::set<std::string> seenGroups;
    for (const std::string& name : TextList(message, "Recipients"))
        Resolve(books, server, name, seenGroups, targets, failed);
    for (const Target& target : targets) {
        if (STATUS delivered = Deliver(dbs, mailbox, message, id, plain, unid, target)) {
            if (Passing(delivered)) {
                PcNoteClose(message);
                *fault = delivered;
                return Routed::Waiting;  // left in mail.box for the next run
            }
            // A bad mail file (a folder, no database, damaged, outside) or a message that cannot
            // be copied is the sender's failure, not the router's.
            failed.push_back({target.server.empty() ? target.file : target.server + "!!" + target.file, delivered});
        }
    }
    if (targets.empty() && failed.empty())
        failed.push_back({"", NOERROR});
    bool setAside = false;
    if (!failed.empty()) {
        status = Report(dbs, books, server, message, unid, failed);
        if (status && !Passing(status)) {
            *fault = status;
            status = SetAside(message, failed, status);
            setAside = !status;
        }
    }
    PcNoteClose(message);
    if (status == ERR_NOTE_NOT_FOUND || status == ERR_NOTE_DELETED)
        return Routed::Done;  // another router finished it meanwhile
    if (status) {
        *fault = status;
        return Routed::Waiting;
    }
    if (setAside)
        return Routed::SetAside;
    status = PcNoteDelete(mailbox, id, 0);
    if (status && status != ERR_NOTE_NOT_FOUND && status != ERR_NOTE_DELETED) {
        *fault = status;
        return Routed::Waiting;
    }
    return Routed::Done;
}

/* The documents waiting in mail.box, in the order of deposit: read from the notes' headers alone,
 * so that a message with a damaged item is found (and set aside) rather than failing the list. */
STATUS WaitingMessages(DBHANDLE mailbox, std::vector<NOTEID>& ids)
{
    StorageLock lock = LockDatabase(mailbox);
    Database* db = FindDatabase(mailbox);
    if (!db)
        return ERR_DB_BAD_HANDLE;
    Statement list(db->sql, "SELECT note_id FROM notes WHERE deleted = 0 AND (class & ?1) != 0 ORDER BY note_id");
    list.Bind(1, NOTE_CLASS_DOCUMENT);
    while (list.Step())
        ids.push_back((NOTEID)list.Int(0));
    return list.status();
}

/* Routes the messages one by one; no message stops the others. The first fault that left a
 * message waiting is the run's status, after every other message had its turn. */
STATUS RouteNotes(DBHANDLE mailbox, const std::vector<NOTEID>& ids, DWORD* handled, DWORD* setAside = nullptr)
{
    // Delivery is the server's own work: the lists of the mail databases it reaches are not the
    // sender's to pass.
    EngineAccessScope serversOwn;
    std::string server, reopen;
    if (STATUS status = MailboxOf(mailbox, server, &reopen))
        return status;
    // Nor is mail.box the caller's: a handle held to the list (a depositor's, who may not read
    // what it deposited) reads and removes no message; the router's own handle of the file does.
    DBHANDLE own = NULLHANDLE;
    if (!reopen.empty())
        if (STATUS status = PcDbOpen(reopen.c_str(), &own))
            return status;
    DBHANDLE box = own ? own : mailbox;
    std::vector<Book> books;
    STATUS first = LoadBooks(server, books);
    if (!first) {
        OpenDatabases dbs;
        for (NOTEID id : ids) {
            STATUS fault = NOERROR;
            Routed routed = RouteOne(dbs, box, server, books, id, &fault);
            if (routed == Routed::Done && handled)
                ++*handled;
            if (routed == Routed::SetAside && setAside)
                ++*setAside;
            if (routed == Routed::Waiting && !first)
                first = fault;
        }
    }
    if (own)
        PcDbClose(own);
    return first;
}

}  // namespace

bool MailboxRoutesOnDeposit(DBHANDLE db)
{
    // The file first: every save asks, and reading the setting looks at the settings file.
    std::string server;
    if (MailboxOf(db, server) != NOERROR)
        return false;
    std::string off;
    return !(SettingText("MailRouter", off) && (off == "0" || SameName(off, "off")));
}

void DeliverDeposit(DBHANDLE mailbox, NOTEID id)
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
    return PcMailRouterRunCounts(server, retcount, nullptr);
}

STATUS PcMailRouterRunCounts(const char* server, DWORD* retcount, DWORD* retsetaside)
{
    if (retcount)
        *retcount = 0;
    if (retsetaside)
        *retsetaside = 0;
    if (!PlatformStarted())
        return ERR_ENV_NOT_STARTED;
    char path[MAXPATH] = {0};
    if (STATUS status = PcNetPathBuild(nullptr, server && *server ? server : nullptr, MAIL_ROUTER_FILE, path))
        return status;
    EngineAccessScope serversOwn;
    DBHANDLE mailbox;
    STATUS status = PcDbOpen(path, &mailbox);
    if (status == ERR_DB_NOT_FOUND)
        return NOERROR;
    if (status)
        return status;
    std::vector<NOTEID> ids;
    status = WaitingMessages(mailbox, ids);
    if (!status)
        status = RouteNotes(mailbox, ids, retcount, retsetaside);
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
