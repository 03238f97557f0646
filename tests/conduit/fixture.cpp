/*
 * fixture.cpp: the data directory a conduit run works in, made with the engine's own calls, and
 * the count of documents a database holds afterwards.
 *   conduit_fixture make DIR    settings (found on PATH), address book with the user, journal,
 *                               mail file, mail.box (the router left off: what is sent waits
 *                               there) and the map template PILOTMAP.VTX; the mail file holds
 *                               the inbox folder, the drafts, a named view, messages, drafts
 *                               (one of them stationery), notes and calendar entries, and the
 *                               template the map view, all made with the library's view classes
 *   conduit_fixture template DIR     adds the map template to an existing data directory
 *   conduit_fixture bulk DIR N       adds N messages of the form "Bulk" to the mail file and the
 *                               view "Bulk" that lists them
 *   conduit_fixture count DIR FILE    prints the number of documents of DIR/FILE
 *   conduit_fixture touch DIR FILE SUBJECT    changes the document of that subject (a new
 *                               "Touched" item), so that its last-modified time moves on
 *   conduit_fixture map DIR MAP FILE    one line per map document of MAP: the subject of the
 *                               document of FILE it names, its record id, its category ("-" when
 *                               it has none), the stored sequence time and the document's
 *                               last-modified time ("subject|id|category|sequence|modified")
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "pellum.h"
#include "qddb.h"
#include "qddoc.h"
#include "qddtime.h"
#include "qddts.h"
#include "qdformula.h"
#include "qdsession.h"
#include "qdtext.h"
#include "qdview.h"

namespace {

// Builds the raw value of a text list: a word with the number of entries, then one length word for
// each entry, then the texts run together with no terminators. {"Person"} gives the words 1 and 6
// and the six letters, 10 bytes in all. An empty list is a single zero word. The count and each
// entry's length must fit in 16 bits, since they are cast to WORD without a check.
std::string TextList(const std::vector<std::string>& entries)
{
    std::string value;
    // Copies the word's two bytes as they lie in memory, so the value is in the byte order of the
    // machine that runs the fixture.
    auto put = [&](WORD word) { value.append((const char*)&word, 2); };
    put((WORD)entries.size());
    // All lengths have to come before the first text, hence two loops over the same entries. For
    // the two FullName entries of AddUser the lengths are 25 and 20, and the value is 2 + 4 + 45 =
    // 51 bytes.
    for (const std::string& entry : entries)
        put((WORD)entry.size());
    for (const std::string& entry : entries)
        value.append(entry);
    return value;
}

// Appends to the note rather than replacing, so it suits notes just created, where no item of that
// name exists yet. The value is a list even for a single entry. The item reaches the disk only
// with the caller's PcNoteUpdate.
STATUS PutList(NOTEHANDLE note, const char* name, const std::vector<std::string>& entries)
{
    std::string value = TextList(entries);
    return PcItemAppend(note, ITEM_SUMMARY, name, (WORD)std::strlen(name), TYPE_TEXT_LIST, value.data(),
                        (DWORD)value.size());
}

/* The conduit's user in the address book, so that the router delivers mail sent to it. */
STATUS AddUser(const char* book)
{
    DBHANDLE db;
    if (STATUS status = PcDbOpen(book, &db))
        return status;
    NOTEHANDLE note;
    STATUS status = PcNoteCreate(db, &note);
    // The note is closed whether or not an item or the update failed, and the first failing status
    // is the one returned; later steps are skipped by their own test of status.
    if (status == NOERROR) {
        if (!status) status = PutList(note, "Form", {"Person"});
        if (!status) status = PutList(note, "Type", {"Person"});
        // The first name must stay the same as UserName in the settings main writes and as the
        // user whose unread table MailFile changes. The MailFile item below likewise names the
        // file that the settings and Bulk use.
        if (!status) status = PutList(note, "FullName", {"CN=Conduit User/O=Example", "Conduit User/Example"});
        if (!status) status = PcItemSetText(note, "MailFile", "mail/conduit.vdx", 0xFFFF);
        if (!status) status = PcItemSetText(note, "MailServer", "", 0xFFFF);
        if (!status) status = PcNoteUpdate(note, 0);
        PcNoteClose(note);
    }
    PcDbClose(db);
    return status;
}

// Search callback of the count mode: adds one for each call and looks at neither the match nor the
// summary. The context must point at an int that outlives the search.
STATUS Count(void* context, const SEARCH_MATCH*, const void*)
{
    ++*static_cast<int*>(context);
    return NOERROR;
}

// Writes to stderr, so that stdout carries nothing but results, and returns 1 whatever the status
// is. Callers can therefore use it directly as the exit code, even with status 0 for a wrong
// command line.
int Fail(const char* what, STATUS status)
{
    std::fprintf(stderr, "conduit_fixture: %s: status %u\n", what, (unsigned)status);
    return 1;
}

/* ---- Designs and documents through the library ---- */

QDRESULT Text(QDDocument& doc, const char* name, const char* value)
{
    QDText entries;
    if (QDRESULT status = entries.SetValue(QDString(value)))
        return status;
    // With the replace option a second call for the same name leaves one item, so Touch can be run
    // repeatedly on a document.
    return doc.CreateItem(QDString(name), entries, 4, QDITEMOPTION_REPLACE, nullptr);
}

/* A calendar entry whose start lies the given number of months from now. */
QDRESULT Appointment(QDDatabase& db, const char* subject, LONG months)
{
    QDDocument doc;
    QDRESULT status = db.CreateDocument(&doc);
    // The start is counted from the moment of the run, so the entries keep their distance from
    // today whenever the directory is made. MailFile passes -5, -1, 2 and 8 months, two on each
    // side of now.
    TIMEDATE now;
    PcTimeNow(&now);
    QDDatetime start(now);
    if (!status) status = start.AdjustDate(months, 0, 0);
    QDDatetimes dates;
    if (!status) status = dates.SetValue(start);
    if (!status) status = Text(doc, "Form", "Appointment");
    if (!status) status = Text(doc, "Subject", subject);
    // Both items take the same one-entry list, so the start and the calendar time cannot differ.
    if (!status) status = doc.CreateItem(QDString("StartDateTime"), dates, 4, QDITEMOPTION_REPLACE, nullptr);
    if (!status) status = doc.CreateItem(QDString("CalendarDateTime"), dates, 4, QDITEMOPTION_REPLACE, nullptr);
    if (!status) status = doc.Save(0);
    return status;
}

// Makes and saves one document with a text item for each pair, then adds it to the folder when one
// is given. The save comes before both the folder and the id, because the note id is read from the
// saved document. On failure *id is left untouched, so a caller should set it beforehand.
QDRESULT Document(QDDatabase& db, const std::vector<std::pair<const char*, const char*>>& items, QDViewFolder* folder,
                  NOTEID* id = nullptr)
{
    QDDocument doc;
    QDRESULT status = db.CreateDocument(&doc);
    for (auto& [name, value] : items)
        if (!status)
            status = Text(doc, name, value);
    if (!status) status = doc.Save(0);
    if (!status && folder) status = folder->FolderAddDocument(doc);
    if (!status && id) *id = doc.GetNoteID();
    return status;
}

// Creates and saves a view. A null selection leaves the one CreateView gave it, which is what
// MapTemplate asks for. The view is closed on failure too, and the first failing status is
// returned.
QDRESULT View(QDDatabase& db, const char* name, const char* selection)
{
    QDViewFolder view;
    QDRESULT status = db.CreateView(QDString(name), &view);
    if (!status && selection) status = view.SetSelectionFormula(QDFormula(QDString(selection)));
    if (!status) status = view.Save(0);
    view.Close();
    return status;
}

/* Topics under their categories: the view shows a category row above each group. */
QDRESULT CategorizedView(QDDatabase& db)
{
    QDViewFolder view;
    QDRESULT status = db.CreateView(QDString("By Category"), &view);
    if (!status) status = view.SetSelectionFormula(QDFormula(QDString("SELECT Form = \"Topic\"")));
    // Clears whatever columns the new view came with, so that the category column appended next is
    // the first one and the subject follows it.
    if (!status) status = view.DeleteColumns(0, view.GetColumnCount());
    QDVFColumn category, subject;
    if (!status) status = view.AppendColumn(&category);
    if (!status) status = category.SetFieldName(QDString("Categories"));
    if (!status) status = category.SetSortOption(QDVFSORTOPTION_ASCENDING);
    if (!status) category.SetIsCategorized(1);
    if (!status) status = view.AppendColumn(&subject);
    if (!status) status = subject.SetFieldName(QDString("Subject"));
    if (!status) status = view.Save(0);
    view.Close();
    return status;
}

// First text of an item, or "-" when the item is missing, cannot be read as text or has no
// entries. Callers cannot tell these cases apart. Touch compares the result with its subject, so
// the subject "-" would match documents that have none.
std::string FirstEntry(QDDocument& doc, const char* name)
{
    QDText text;
    if (!doc.HasItem(QDString(name)) || doc.GetItem(QDString(name), &text) || text.GetCount() == 0)
        return "-";
    return QDString(text[0]).GetPlatformTextPtr();
}

// Fixed-width text with leading zeros, such as "2001-03-05 07:08:09.04", so that with four-digit
// years comparing two results as strings orders them by time.
std::string TimeText(const QDDatetime& value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%02u", (unsigned)value.GetYear(),
                  (unsigned)value.GetMonth(), (unsigned)value.GetDay(), (unsigned)value.GetHour(),
                  (unsigned)value.GetMinute(), (unsigned)value.GetSecond(), (unsigned)value.GetHundredth());
    return text;
}

// Four 32-bit parts of eight upper-case hex digits make 32 characters, and the buffer's 33rd byte
// is the terminator. The order of the parts and the upper case matter: PrintMap compares this text
// for equality with PilotNoteRef.
std::string UnidText(const QDDocument& doc)
{
    const UNIVERSALNOTEID* id = doc.GetUniversalID();
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", (unsigned)id->file.date, (unsigned)id->file.time,
                  (unsigned)id->note.date, (unsigned)id->note.time);
    return text;
}

// Collects the documents of an open database. The callers open each one before reading its items
// and close it afterwards.
QDRESULT Every(QDDatabase& db, QDDocumentArray* found)
{
    return db.Search(QDFormula(QDString("SELECT @All")), found, nullptr);
}

// Looks through the whole database instead of stopping at the first match, to make sure the
// subject is unique. When several documents match, each has already been changed and saved by the
// time the error is returned.
QDRESULT Touch(QDPellumSession& session, const char* file, const char* subject)
{
    QDDatabase db;
    QDRESULT status = session.GetDatabase(QDString(file), &db, QDString(""));
    if (!status) status = db.Open(0);
    QDDocumentArray found;
    if (!status) status = Every(db, &found);
    int touched = 0;
    for (DWORD i = 0; !status && i < found.GetCount(); ++i) {
        QDDocument doc = found[i];
        if (!(status = doc.Open(0)) && FirstEntry(doc, "Subject") == subject) {
            if (!(status = Text(doc, "Touched", "1")))
                status = doc.Save(0);
            ++touched;
        }
        doc.Close();
    }
    db.Close();
    // A failure on the way comes first. Otherwise exactly one document must have matched: none or
    // two give an error, so a mistyped subject does not pass for success.
    return status ? status : touched == 1 ? 0 : 0xC000001E;
}

// Joins two databases by universal id: first reads the id, subject and modified time of the
// documents of file into memory, then prints a line for each map document. Lines already printed
// stay on stdout if a later document fails.
QDRESULT PrintMap(QDPellumSession& session, const char* mapFile, const char* file)
{
    QDDatabase map, db;
    QDRESULT status = session.GetDatabase(QDString(mapFile), &map, QDString(""));
    if (!status) status = map.Open(0);
    if (!status) status = session.GetDatabase(QDString(file), &db, QDString(""));
    if (!status) status = db.Open(0);
    /* The user documents by the text of their universal ids, as the map stores them. */
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> documents;
    QDDocumentArray found;
    if (!status) status = Every(db, &found);
    for (DWORD i = 0; !status && i < found.GetCount(); ++i) {
        QDDocument doc = found[i];
        if (!(status = doc.Open(0)))
            documents.push_back({UnidText(doc), {FirstEntry(doc, "Subject"), TimeText(doc.GetLastModified())}});
        doc.Close();
    }
    QDDocumentArray mapped;
    if (!status) status = Every(map, &mapped);
    for (DWORD i = 0; !status && i < mapped.GetCount(); ++i) {
        QDDocument doc = mapped[i];
        if ((status = doc.Open(0)))
            break;
        // These defaults show a reference that leads nowhere: a map document with record id 12, no
        // category and no sequence time, whose document is gone from the file, prints
        // "?|12|-|-|?".
        std::string ref = FirstEntry(doc, "PilotNoteRef"), subject = "?", modified = "?", sequence = "-";
        for (auto& [unid, what] : documents)
            if (unid == ref)
                std::tie(subject, modified) = what;
        QDDatetimes dates;
        // The count is tested before the first entry is taken, so an item holding an empty list
        // prints "-" like a missing one.
        if (doc.HasItem(QDString("PilotNoteSequenceTime")) &&
            doc.GetItem(QDString("PilotNoteSequenceTime"), &dates) == 0 && dates.GetCount())
            sequence = TimeText(QDDatetime(dates[0]));
        std::printf("%s|%s|%s|%s|%s\n", subject.c_str(), FirstEntry(doc, "PilotRecordId").c_str(),
                    FirstEntry(doc, "PilotCategory").c_str(), sequence.c_str(), modified.c_str());
        doc.Close();
    }
    db.Close();
    map.Close();
    return status;
}

// Fills the mail file main has already created: first the folder and views, then 12 documents
// (three topics, two inbox messages, a draft, a stationery, a note and four appointments), and
// last the unread marks. Each step runs only while status is zero, so the first failure is
// returned and the closes still take place. Tests that count documents depend on these numbers.
QDRESULT MailFile(QDPellumSession& session)
{
    QDDatabase db;
    QDRESULT status = db.CreateDatabaseBody(&session, QDString("mail/conduit.vdx"), QDString(""));
    if (!status) status = db.Open(0);
    QDViewFolder inbox;
    if (!status) status = db.CreateFolder(QDString("($Inbox)"), &inbox);
    if (!status) status = inbox.Save(0);
    // The selection looks at DraftMark alone, so this view lists the stationery made below as well
    // as the plain draft.
    if (!status) status = View(db, "($Drafts)", "SELECT DraftMark = \"1\"");
    if (!status) status = View(db, "Handheld Notes", "SELECT Form = \"Note\"");
    if (!status) status = CategorizedView(db);
    /* What the router delivered: a copy carries the time of its delivery. */
    if (!status) status = View(db, "Received", "SELECT @IsAvailable(DeliveredDate)");
    for (auto [subject, topic] : {std::pair{"rose", "Garden"}, std::pair{"bread", "Kitchen"}, std::pair{"hedge", "Garden"}})
        if (!status)
            status = Document(db, {{"Form", "Topic"}, {"Subject", subject}, {"Categories", topic}}, nullptr);
    // Receives the note id of "inbox one", which the unread step below takes out of the table.
    NOTEID read = 0;
    if (!status) status = Document(db, {{"Form", "Memo"}, {"Subject", "inbox one"}}, &inbox, &read);
    if (!status) status = Document(db, {{"Form", "Memo"}, {"Subject", "inbox two"}}, &inbox);
    if (!status) status = Document(db, {{"Form", "Memo"}, {"Subject", "draft"}, {"DraftMark", "1"}}, nullptr);
    if (!status)
        status = Document(db, {{"Form", "Memo"}, {"Subject", "stationery"}, {"DraftMark", "1"}, {"IsMailStationery", "1"}},
                          nullptr);
    if (!status) status = Document(db, {{"Form", "Note"}, {"Subject", "note"}}, nullptr);
    for (auto [subject, months] : {std::pair{"long ago", -5}, std::pair{"last month", -1}, std::pair{"soon", 2},
                                   std::pair{"far ahead", 8}})
        if (!status)
            status = Appointment(db, subject, months);
    /* The user has read the first message: every other document stays unread. */
    if (!status) {
        const char* user = "CN=Conduit User/O=Example";
        // The unread calls belong to the engine's C interface and need its handle. It is borrowed
        // from the open database, so this step must come before db.Close and does not close the
        // handle itself.
        DBHANDLE handle = db.GetDatabaseBody()->GetDbHandle();
        IDTABLEHANDLE unread = 0;
        // Fetched after the last document is made. The change is to a table in memory and counts
        // only once PcUnreadTableSet writes it back.
        status = PcUnreadTableGet(handle, user, (WORD)std::strlen(user), TRUE, &unread);
        if (!status) status = PcIdTableDelete(unread, read, nullptr);
        if (!status) status = PcUnreadTableSet(handle, user, (WORD)std::strlen(user), TRUE, 0, unread);
        // Stays 0 when the table could not be fetched; otherwise the table is released here even
        // if changing or storing it failed.
        if (unread)
            PcIdTableDestroy(unread);
    }
    inbox.Close();
    db.Close();
    return status;
}

// Adds only the view to PILOTMAP.VTX. The file itself and its template name come from PcDbCreate
// and MapTemplateFile, which have to run earlier.
QDRESULT MapTemplate(QDPellumSession& session)
{
    QDDatabase db;
    QDRESULT status = db.CreateDatabaseBody(&session, QDString("PILOTMAP.VTX"), QDString(""));
    if (!status) status = db.Open(0);
    if (!status) status = View(db, "($PilotPellumMap)", nullptr);
    db.Close();
    return status;
}

/* Many small messages, written in one commit. */
int Bulk(int count)
{
    DBHANDLE db;
    if (STATUS status = PcDbOpen("mail/conduit.vdx", &db))
        return Fail("mail/conduit.vdx", status);
    STATUS status = NOERROR;
    for (int i = 0; i < count && !status; ++i) {
        NOTEHANDLE note;
        // Without a note there is nothing to close, so this leaves the loop instead of reaching
        // PcNoteClose.
        if ((status = PcNoteCreate(db, &note)))
            break;
        status = PutList(note, "Form", {"Bulk"});
        if (!status) status = PutList(note, "Subject", {"bulk " + std::to_string(i)});
        // Only the last note is written without UPDATE_NOCOMMIT: with a count of 3, notes 0 and 1
        // pass the flag and note 2 commits. Changing the loop's bounds means keeping this test in
        // step. A count of zero or less writes nothing and succeeds.
        if (!status) status = PcNoteUpdate(note, i + 1 == count ? 0 : UPDATE_NOCOMMIT);
        PcNoteClose(note);
    }
    PcDbClose(db);
    return status ? Fail("bulk messages", status) : 0;
}

/* The map template carries a template name, which makes it one to copy a map from. */
int MapTemplateFile()
{
    DBHANDLE map;
    if (STATUS status = PcDbOpen("PILOTMAP.VTX", &map))
        return Fail("PILOTMAP.VTX", status);
    char info[DB_INFO_SIZE] = "";
    // The info buffer is read, changed in two fields and written back whole, so what else it holds
    // is kept. The database is written only if both fields could be set.
    STATUS status = PcDbInfoGet(map, info);
    if (!status)
        status = PcDbInfoFieldSet(info, INFOPARSE_TITLE, "Pilot map template");
    if (!status)
        status = PcDbInfoFieldSet(info, INFOPARSE_CLASS, "PilotMap");
    if (!status)
        status = PcDbInfoSet(map, info);
    PcDbClose(map);
    return status ? Fail("PILOTMAP.VTX template name", status) : 0;
}

}  // namespace

// Works in two phases: engine calls between PcInitWithSettings and PcTerm, then, for the modes
// that need the view and document classes, a library session on the same settings file. PcTerm
// comes before each session's Initialize. The exit code is 0 or 1, with the reason on stderr.
int main(int argc, char** argv)
{
    if (argc < 3)
        return Fail("usage: make DIR | count DIR FILE", 0);
    std::string mode = argv[1];
    std::filesystem::path dir = argv[2];
    std::string settings = (dir / "PELLUM.INI").string();
    // Only this mode writes the settings; the others expect DIR to hold them from an earlier run.
    // An existing settings file is overwritten.
    if (mode == "make") {
        std::filesystem::create_directories(dir / "mail");
        std::ofstream out(settings, std::ios::trunc);
        out << "[Pellum]\nDirectory=" << dir.string() << "\nUserName=CN=Conduit User/O=Example\n"
            << "MailFile=mail/conduit.vdx\nMailServer=\nMailRouter=0\nnames=NAMES.VDX\n";
        // Closed by hand so that the text is on disk before PcInitWithSettings reads it a few
        // lines on.
        out.close();
    }
    if (STATUS status = PcInitWithSettings(settings.c_str()))
        return Fail("start", status);
    int result = 0;
    if (mode == "make") {
        // Stops at the first file that cannot be created; the steps that follow test result and
        // are then skipped.
        for (const char* file : {"NAMES.VDX", "JOURNAL.VDX", "mail/conduit.vdx", "mail.box", "PILOTMAP.VTX"})
            if (STATUS status = PcDbCreate(file, 0, FALSE, 0, 0, 0)) {
                result = Fail(file, status);
                break;
            }
        if (result == 0)
            if (STATUS status = AddUser("NAMES.VDX"))
                result = Fail("the user's person document", status);
        if (result == 0)
            result = MapTemplateFile();
    } else if (mode == "template") {
        /* An existing data directory (the tour's) gets the map template, unless it has one. */
        if (!std::filesystem::exists(dir / "PILOTMAP.VTX")) {
            if (STATUS status = PcDbCreate("PILOTMAP.VTX", 0, FALSE, 0, 0, 0))
                result = Fail("PILOTMAP.VTX", status);
            else
                result = MapTemplateFile();
            // From here this branch ends the engine itself and returns, so it must not reach the
            // PcTerm at the end. When the template already exists, the branch does nothing and
            // goes that way with result 0.
            PcTerm();
            QDPellumSession session;
            QDRESULT status = session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, settings.c_str());
            if (!status)
                status = MapTemplate(session);
            if (status)
                result = Fail("the map template's view", status);
            if (QDRESULT ended = session.Term(0); QDIsError(ended) && !result)
                result = Fail("the session's end", ended);
            return result;
        }
    } else if (mode == "bulk" && argc > 3) {
        // The messages are written first through the engine, then the view through a session. A
        // failure here stays in result even when the view is made.
        result = Bulk(std::atoi(argv[3]));
        PcTerm();
        QDPellumSession session;
        QDRESULT status = session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, settings.c_str());
        QDDatabase db;
        if (!status) status = session.GetDatabase(QDString("mail/conduit.vdx"), &db, QDString(""));
        if (!status) status = db.Open(0);
        if (!status) status = View(db, "Bulk", "SELECT Form = \"Bulk\"");
        // Closed before session.Term, as the database was obtained from that session.
        db.Close();
        if (status)
            result = Fail("the view Bulk", status);
        // A termination status counts only if QDIsError says so, and only if nothing failed
        // earlier, so the first error is the one reported.
        if (QDRESULT ended = session.Term(0); QDIsError(ended) && !result)
            result = Fail("the session's end", ended);
        return result;
    } else if ((mode == "touch" || mode == "map") && argc > 4) {
        // Neither mode uses the engine's own calls, so the start above is ended at once. Touch and
        // PrintMap close their databases before they return, ahead of session.Term.
        PcTerm();
        QDPellumSession session;
        QDRESULT status = session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, settings.c_str());
        if (!status)
            status = mode == "touch" ? Touch(session, argv[3], argv[4]) : PrintMap(session, argv[3], argv[4]);
        if (status)
            result = Fail(mode.c_str(), status);
        if (QDRESULT ended = session.Term(0); QDIsError(ended) && !result)
            result = Fail("the session's end", ended);
        return result;
    } else if (mode == "count" && argc > 3) {
        DBHANDLE db;
        if (STATUS status = PcDbOpen(argv[3], &db)) {
            result = Fail(argv[3], status);
        } else {
            int count = 0;
            STATUS searched =
                PcDbSearch(db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, Count, &count, nullptr);
            PcDbClose(db);
            // The number is printed only after a complete search, so a caller never reads a
            // partial count.
            if (searched)
                result = Fail(argv[3], searched);
            else
                std::printf("%d\n", count);
        }
    } else {
        // A known mode with too few arguments also ends here, since each branch tests argc along
        // with the name.
        result = Fail("unknown mode", 0);
    }
    PcTerm();
    // The designs and documents need the library, so they wait until the engine phase has created
    // the files and ended. They are skipped if it failed.
    if (result == 0 && mode == "make") {
        QDPellumSession session;
        QDRESULT status = session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, settings.c_str());
        if (status)
            return Fail("the library's session", status);
        if ((status = MailFile(session)))
            result = Fail("the mail file's designs and documents", status);
        else if ((status = MapTemplate(session)))
            result = Fail("the map template's view", status);
    }
    return result;
}
