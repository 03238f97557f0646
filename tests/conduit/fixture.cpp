/*
 * fixture.cpp: the data directory a conduit run works in, made with the engine's own calls, and
 * the count of documents a database holds afterwards.
 *   conduit_fixture make DIR    settings (found on PATH), address book with the user, journal,
 *                               mail file, mail.box (the router left off: what is sent waits
 *                               there) and the map template PILOTMAP.VTX; the mail file holds
 *                               the inbox folder, the drafts, a named view, messages, drafts
 *                               (one of them stationery), notes and calendar entries, and the
 *                               template the map view, all made with the library's view classes
 *   conduit_fixture count DIR FILE    prints the number of documents of DIR/FILE
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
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

std::string TextList(const std::vector<std::string>& entries)
{
    std::string value;
    auto put = [&](WORD word) { value.append((const char*)&word, 2); };
    put((WORD)entries.size());
    for (const std::string& entry : entries)
        put((WORD)entry.size());
    for (const std::string& entry : entries)
        value.append(entry);
    return value;
}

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
    if (status == NOERROR) {
        if (!status) status = PutList(note, "Form", {"Person"});
        if (!status) status = PutList(note, "Type", {"Person"});
        if (!status) status = PutList(note, "FullName", {"CN=Conduit User/O=Example", "Conduit User/Example"});
        if (!status) status = PcItemSetText(note, "MailFile", "mail/conduit.vdx", 0xFFFF);
        if (!status) status = PcItemSetText(note, "MailServer", "", 0xFFFF);
        if (!status) status = PcNoteUpdate(note, 0);
        PcNoteClose(note);
    }
    PcDbClose(db);
    return status;
}

STATUS Count(void* context, const SEARCH_MATCH*, const void*)
{
    ++*static_cast<int*>(context);
    return NOERROR;
}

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
    return doc.CreateItem(QDString(name), entries, 4, QDITEMOPTION_REPLACE, nullptr);
}

/* A calendar entry whose start lies the given number of months from now. */
QDRESULT Appointment(QDDatabase& db, const char* subject, LONG months)
{
    QDDocument doc;
    QDRESULT status = db.CreateDocument(&doc);
    TIMEDATE now;
    PcTimeNow(&now);
    QDDatetime start(now);
    if (!status) status = start.AdjustDate(months, 0, 0);
    QDDatetimes dates;
    if (!status) status = dates.SetValue(start);
    if (!status) status = Text(doc, "Form", "Appointment");
    if (!status) status = Text(doc, "Subject", subject);
    if (!status) status = doc.CreateItem(QDString("StartDateTime"), dates, 4, QDITEMOPTION_REPLACE, nullptr);
    if (!status) status = doc.CreateItem(QDString("CalendarDateTime"), dates, 4, QDITEMOPTION_REPLACE, nullptr);
    if (!status) status = doc.Save(0);
    return status;
}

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

QDRESULT View(QDDatabase& db, const char* name, const char* selection)
{
    QDViewFolder view;
    QDRESULT status = db.CreateView(QDString(name), &view);
    if (!status && selection) status = view.SetSelectionFormula(QDFormula(QDString(selection)));
    if (!status) status = view.Save(0);
    view.Close();
    return status;
}

QDRESULT MailFile(QDPellumSession& session)
{
    QDDatabase db;
    QDRESULT status = db.CreateDatabaseBody(&session, QDString("mail/conduit.vdx"), QDString(""));
    if (!status) status = db.Open(0);
    QDViewFolder inbox;
    if (!status) status = db.CreateFolder(QDString("($Inbox)"), &inbox);
    if (!status) status = inbox.Save(0);
    if (!status) status = View(db, "($Drafts)", "SELECT DraftMark = \"1\"");
    if (!status) status = View(db, "Handheld Notes", "SELECT Form = \"Note\"");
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
        DBHANDLE handle = db.GetDatabaseBody()->GetDbHandle();
        IDTABLEHANDLE unread = 0;
        status = PcUnreadTableGet(handle, user, (WORD)std::strlen(user), TRUE, &unread);
        if (!status) status = PcIdTableDelete(unread, read, nullptr);
        if (!status) status = PcUnreadTableSet(handle, user, (WORD)std::strlen(user), TRUE, 0, unread);
        if (unread)
            PcIdTableDestroy(unread);
    }
    inbox.Close();
    db.Close();
    return status;
}

QDRESULT MapTemplate(QDPellumSession& session)
{
    QDDatabase db;
    QDRESULT status = db.CreateDatabaseBody(&session, QDString("PILOTMAP.VTX"), QDString(""));
    if (!status) status = db.Open(0);
    if (!status) status = View(db, "($PilotPellumMap)", nullptr);
    db.Close();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Fail("usage: make DIR | count DIR FILE", 0);
    std::string mode = argv[1];
    std::filesystem::path dir = argv[2];
    std::string settings = (dir / "PELLUM.INI").string();
    if (mode == "make") {
        std::filesystem::create_directories(dir / "mail");
        std::ofstream out(settings, std::ios::trunc);
        out << "[Pellum]\nDirectory=" << dir.string() << "\nUserName=CN=Conduit User/O=Example\n"
            << "MailFile=mail/conduit.vdx\nMailServer=\nMailRouter=0\n";
        out.close();
    }
    if (STATUS status = PcInitWithSettings(settings.c_str()))
        return Fail("start", status);
    int result = 0;
    if (mode == "make") {
        for (const char* file : {"NAMES.VDX", "JOURNAL.VDX", "mail/conduit.vdx", "mail.box", "PILOTMAP.VTX"})
            if (STATUS status = PcDbCreate(file, 0, FALSE, 0, 0, 0)) {
                result = Fail(file, status);
                break;
            }
        if (result == 0)
            if (STATUS status = AddUser("NAMES.VDX"))
                result = Fail("the user's person document", status);
        /* The map template carries a template name, which makes it one to copy a map from. */
        DBHANDLE map;
        if (result == 0 && PcDbOpen("PILOTMAP.VTX", &map) == NOERROR) {
            char info[DB_INFO_SIZE] = "";
            PcDbInfoGet(map, info);
            PcDbInfoFieldSet(info, INFOPARSE_TITLE, "Pilot map template");
            PcDbInfoFieldSet(info, INFOPARSE_CLASS, "PilotMap");
            if (STATUS status = PcDbInfoSet(map, info))
                result = Fail("PILOTMAP.VTX template name", status);
            PcDbClose(map);
        }
    } else if (mode == "count" && argc > 3) {
        DBHANDLE db;
        if (STATUS status = PcDbOpen(argv[3], &db)) {
            result = Fail(argv[3], status);
        } else {
            int count = 0;
            PcDbSearch(db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, Count, &count, nullptr);
            PcDbClose(db);
            std::printf("%d\n", count);
        }
    } else {
        result = Fail("unknown mode", 0);
    }
    PcTerm();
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
