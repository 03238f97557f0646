/*
 * location_test.cpp: the current location document in a real address book with its view
 * "($Locations)", and what the session takes from it: the mail database, the mail server and the
 * ports the location disables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework.h"
#include "pellum.h"
#include "qddb.h"
#include "qddoc.h"
#include "qdformula.h"
#include "qdmail.h"
#include "qdsession.h"
#include "qdtext.h"
#include "qdview.h"
#include "session.h"

namespace {

using qdtest::TempSession;
using Settings = std::map<std::string, std::string>;

// Starts a temporary session from a map of settings, writes an address book into it and compares
// what the session then reports with the expected row of a table. MakeBook has to run before the
// session is asked, because the lookup goes through the stored view and documents. Rows differ in
// the settings, the documents or both, which shows which source wins and when the session falls
// back to the other. Each row gets a new session, so nothing carries over. This constant is the
// full form of the user name, as the documents store it.
const char* const User = "CN=User One/OU=Sales/O=Example";

/* The settings with the user the location documents are stored for. */
Settings As(Settings settings)
{
    // The settings hold the short form while the documents hold the one with CN=, OU= and O=, so
    // the user's own document is found only if the two forms are matched up.
    settings["UserName"] = "User One/Sales/Example";
    return settings;
}

// An empty mail field or port list means that MakeBook leaves the item out of the document. The
// defaults let a row stop after the mail file.
struct Location {
    std::string owner, name, mailfile, mailtype = "", mailserver = "";
    std::vector<std::string> disabled = {};
};

// Builds the stored form of a text list: a count word, one length word per entry, then all the
// texts without terminators. For {"LAN0", "COM9"} that is the words 2, 4, 4 and eight characters,
// 14 bytes in all.
std::string TextList(const std::vector<std::string>& entries)
{
    std::string value;
    auto put = [&](WORD word) { value.append((const char*)&word, 2); };
    put((WORD)entries.size());
    for (const std::string& e : entries)
        put((WORD)e.size());
    // The texts need a second loop, because every length must come before the first text.
    for (const std::string& e : entries)
        value.append(e);
    return value;
}

// A failed ASSERT returns from this helper only; the caller goes on and the test is marked as
// failed.
void Put(NOTEHANDLE note, const char* name, const std::vector<std::string>& entries)
{
    std::string value = TextList(entries);
    ASSERT_EQ(NOERROR, PcItemAppend(note, ITEM_SUMMARY, name, (WORD)std::strlen(name), TYPE_TEXT_LIST, value.data(),
                                    (DWORD)value.size()));
}

/* An address book whose "($Locations)" view sorts location documents by owner, then name. */
void MakeBook(QDPellumSession& session, const char* path, const std::vector<Location>& locations, bool withView = true)
{
    ASSERT_EQ(0, PcDbCreate(path, 0, FALSE, 0, 0, 0));
    QDDatabase book;
    ASSERT_EQ(0u, session.GetDatabase(QDString(path), &book, QDString("")));
    ASSERT_EQ(0u, book.Open());
    if (withView) {
        QDViewFolder view;
        ASSERT_EQ(0u, book.CreateView(QDString("($Locations)"), &view));
        // Clears whatever columns the new view has, so that Owner becomes the first sort key and
        // Name the second.
        ASSERT_EQ(0u, view.DeleteColumns(0, view.GetColumnCount()));
        for (const char* field : {"Owner", "Name"}) {
            QDVFColumn column;
            ASSERT_EQ(0u, view.AppendColumn(&column));
            ASSERT_EQ(0u, column.SetFieldName(QDString(field)));
            ASSERT_EQ(0u, column.SetSortOption(QDVFSORTOPTION_ASCENDING));
        }
        // Selects on the Form item that each document below receives; a document without it would
        // not appear in the view.
        ASSERT_EQ(0u, view.SetSelectionFormula(QDFormula(QDString("SELECT Form = \"Location\""))));
        ASSERT_EQ(0u, view.Save());
        view.Close();
    }
    // The documents are written with platform calls on the raw handle, so the book stays open
    // until the loop is done.
    DBHANDLE db = book.GetDatabaseBody()->GetDbHandle();
    for (const Location& l : locations) {
        NOTEHANDLE note = 0;
        ASSERT_EQ(NOERROR, PcNoteCreate(db, &note));
        Put(note, "Form", {"Location"});
        Put(note, "Owner", {l.owner});
        Put(note, "Name", {l.name});
        // Items are skipped rather than written empty, so these rows test a missing item.
        if (!l.mailfile.empty())
            Put(note, "MailFile", {l.mailfile});
        if (!l.mailtype.empty())
            Put(note, "MailType", {l.mailtype});
        if (!l.mailserver.empty())
            Put(note, "MailServer", {l.mailserver});
        if (!l.disabled.empty())
            Put(note, "DisabledPorts", l.disabled);
        ASSERT_EQ(NOERROR, PcNoteUpdate(note, 0));
        PcNoteClose(note);
    }
    book.Close();
}

// GetBuf may return null for an empty string, and std::string must not be built from a null
// pointer.
std::string Text(const QDString& s) { return s.GetBuf() ? std::string(s.GetBuf(), s.GetBufLength()) : ""; }

// Uses EXPECT because ASSERT needs a function that returns void. The zeroed buffer gives "" if the
// item yields no text.
std::string MailFileOf(QDDocument& doc)
{
    EXPECT_EQ(0u, doc.Open(0));
    NOTEHANDLE note = doc.GetNoteHandle(TRUE);
    char buf[256] = {0};
    PcItemGetText(note, "MailFile", buf, sizeof buf);
    doc.Close();
    return buf;
}

TEST(LocationDocumentTest, FoundByOwnerAndLocationNameTheUsersOwnFirst)
{
    // The user's own document wins over the "*" one, which in turn serves a user without a
    // document. "Home,1" is looked up as "Home". With names set to "other.vdx,names.vdx" only the
    // first entry counts: the matching document in names.vdx is not reached.
    struct Case {
        const char* what;
        Settings settings;
        std::vector<Location> book;
        QDRESULT status;
        std::string mailfile;
    } cases[] = {
        {"the user's own", {{"Location", "Office"}}, {{"*", "Office", "all.vdx"}, {User, "Office", "own.vdx"}}, 0,
         "own.vdx"},
        {"every user's", {{"Location", "Office"}}, {{"*", "Office", "all.vdx"}, {"CN=B/O=X", "Office", "b.vdx"}}, 0,
         "all.vdx"},
        {"cut at the comma", {{"Location", "Home,1"}}, {{User, "Home", "home.vdx"}}, 0, "home.vdx"},
        {"other location", {{"Location", "Travel"}}, {{User, "Home", "home.vdx"}}, QDWARN_NOT_FOUND, ""},
        {"no setting", {}, {{User, "Home", "home.vdx"}}, QDWARN_NOT_FOUND, ""},
        {"book from the names setting",
         {{"Location", "Office"}, {"names", "other.vdx,names.vdx"}},
         {{User, "Office", "own.vdx"}},
         QDWARN_NOT_FOUND,
         ""},
    };
    for (const Case& c : cases) {
        TempSession temp(As(c.settings));
        MakeBook(temp.session(), "names.vdx", c.book);
        QDDocument doc;
        EXPECT_EQ(c.status, temp.session().GetLocationDocument(&doc)) << c.what;
        // The document must be filled exactly when the status is 0.
        EXPECT_EQ(c.status != 0, (bool)doc.IsNull()) << c.what;
        if (!c.status) {
            EXPECT_EQ(c.mailfile, MailFileOf(doc)) << c.what;
        }
    }
}

TEST(LocationDocumentTest, AMissingBookOrViewIsNoMatchAndLeavesThrowingOff)
{
    // The value 0 makes a book without the view; the value 1 makes no book at all.
    for (int withView : {0, 1}) {
        TempSession temp(As({{"Location", "Office"}, {"names", "book.vdx"}}));
        if (!withView)
            MakeBook(temp.session(), "book.vdx", {{User, "Office", "own.vdx"}}, false);
        QDDocument doc;
        EXPECT_EQ(QDWARN_NOT_FOUND, temp.session().GetLocationDocument(&doc)) << withView;
        // A failed lookup must not leave throw-all-errors switched on for the caller.
        EXPECT_EQ(0, QDThrowAllErrorsInEffect());
        EXPECT_EQ(QDERR_NULL_POINTER, temp.session().GetLocationDocument(nullptr));
    }
}

TEST(MailDatabaseTest, TheLocationNamesTheFileAndServerBeforeTheSettings)
{
    // Mail type "1" takes the location's file with an empty server, even though "Far" and "Hub"
    // are both present. Type "0" takes the location's server, or the one from the settings if it
    // has none. Without a type the location's file and server are both ignored. A location without
    // a file falls back to the MailFile setting.
    struct Case {
        const char* what;
        Settings settings;
        std::vector<Location> book;
        QDRESULT status;
        std::string file, server;
    } cases[] = {
        {"local mail type", {{"Location", "L"}, {"MailServer", "Hub"}}, {{User, "L", "mine.vdx", "1", "Far"}}, 0,
         "mine.vdx", ""},
        {"server of the location", {{"Location", "L"}, {"MailServer", "Hub"}}, {{User, "L", "mine.vdx", "0", "Far"}},
         0, "mine.vdx", "Far"},
        {"server of the settings", {{"Location", "L"}, {"MailServer", "Hub"}}, {{User, "L", "mine.vdx", "0", ""}}, 0,
         "mine.vdx", "Hub"},
        {"no mail type: the settings",
         {{"Location", "L"}, {"MailFile", "set.vdx"}, {"MailServer", "Hub"}},
         {{User, "L", "mine.vdx", "", "Far"}},
         0,
         "set.vdx",
         "Hub"},
        {"no mail type and no setting", {{"Location", "L"}}, {{User, "L", "mine.vdx", "", "Far"}},
         QDERR_CANNOT_LOCATE_MAIL_DATABASE, "", ""},
        {"no mail file in the location", {{"Location", "L"}, {"MailFile", "set.vdx"}}, {{User, "L", "", "1", ""}}, 0,
         "set.vdx", ""},
        {"no location", {{"MailFile", "set.vdx"}, {"MailServer", "Hub"}}, {}, 0, "set.vdx", "Hub"},
        {"nothing names one", {}, {}, QDERR_CANNOT_LOCATE_MAIL_DATABASE, "", ""},
    };
    for (const Case& c : cases) {
        TempSession temp(As(c.settings));
        MakeBook(temp.session(), "names.vdx", c.book);
        // None of the named mail files is created here, so a status of 0 shows that the database
        // is only named, not opened.
        QDDatabase mail;
        EXPECT_EQ(c.status, temp.session().GetMailDatabase(&mail)) << c.what;
        EXPECT_EQ(0, QDThrowAllErrorsInEffect()) << c.what;
        // After a refusal there is no path or server to compare.
        if (c.status)
            continue;
        EXPECT_EQ(c.file, Text(mail.GetFilepath())) << c.what;
        EXPECT_EQ(c.server, Text(mail.GetServer())) << c.what;
    }
    TempSession temp;
    EXPECT_EQ(QDERR_NULL_POINTER, temp.session().GetMailDatabase(nullptr));
}

// Unlike GetMailDatabase, creating a memo opens the database, so a named but absent file is an
// error here. The book is the same in each row; the second row lacks the Location setting, so its
// document is not used.
TEST(MailDatabaseTest, ANewMemoNeedsAMailDatabaseThatOpens)
{
    struct Case {
        const char* what;
        Settings settings;
        bool create;
        QDRESULT status;
    } cases[] = {
        {"named by the location", {{"Location", "L"}}, true, 0},
        {"nothing names one", {}, false, QDERR_CANNOT_LOCATE_MAIL_DATABASE},
        {"named but absent", {{"Location", "L"}}, false, QDPlatformStatus(ERR_DB_NOT_FOUND)},
    };
    for (const Case& c : cases) {
        TempSession temp(As(c.settings));
        MakeBook(temp.session(), "names.vdx", {{User, "L", "mine.vdx", "1"}});
        if (c.create) {
            ASSERT_EQ(0, PcDbCreate("mine.vdx", 0, FALSE, 0, 0, 0)) << c.what;
        }
        QDMailMessage memo;
        EXPECT_EQ(c.status, temp.session().CreateMailMessage(&memo)) << c.what;
        EXPECT_EQ(c.status != 0, (bool)memo.IsNull()) << c.what;
        EXPECT_EQ(0, QDThrowAllErrorsInEffect()) << c.what;
        if (!c.status) {
            // The memo must belong to the database the location names, not merely have been
            // created.
            EXPECT_EQ("mine.vdx", std::string(memo.GetDatabase().GetDatabaseBody()->GetFilePath())) << c.what;
            memo.Close();
        }
    }
}

TEST(MailDatabaseTest, MailServerAndPortsFollowTheLocation)
{
    {
    // LAN0 is removed from the configured ports, COM9 is ignored because it is not configured, and
    // the others keep their order. Mail type "1" also hides the "Hub" setting.
    TempSession temp(As({{"Location", "L"}, {"MailServer", "Hub"}, {"Ports", "TCPIP,LAN0,COM1"}}));
    MakeBook(temp.session(), "names.vdx", {{User, "L", "mine.vdx", "1", "", {"LAN0", "COM9"}}});
    EXPECT_EQ("", Text(temp.session().GetMailServer()));
    QDText ports = temp.session().GetPorts();
    std::vector<std::string> got;
    for (DWORD i = 0; i < ports.GetCount(); ++i)
        got.emplace_back(((QDString)ports[i]).GetBuf());
    EXPECT_EQ((std::vector<std::string>{"TCPIP", "COM1"}), got);
    }

    {
    TempSession remote(As({{"Location", "L"}, {"MailServer", "Hub"}}));
    MakeBook(remote.session(), "names.vdx", {{User, "L", "mine.vdx", "0", "Far"}});
    EXPECT_EQ("Far", Text(remote.session().GetMailServer()));
    }

    // Both rows fall back to the settings: a missing server name, and one of 256 characters, which
    // must be neither used nor cut short.
    struct Case {
        const char* what;
        std::string mailserver;
    } remotes[] = {
        {"a remote location without a server of its own", ""},
        {"a server name too long to be one", std::string(256, 'S')},
    };
    for (const Case& c : remotes) {
        TempSession temp(As({{"Location", "L"}, {"MailServer", "Hub"}}));
        MakeBook(temp.session(), "names.vdx", {{User, "L", "mine.vdx", "0", c.mailserver}});
        EXPECT_EQ("Hub", Text(temp.session().GetMailServer())) << c.what;
    }

    // Without a mail type the location's server does not count, although it is filled in.
    TempSession untyped(As({{"Location", "L"}, {"MailServer", "Hub"}}));
    MakeBook(untyped.session(), "names.vdx", {{User, "L", "mine.vdx", "", "Far"}});
    EXPECT_EQ("Hub", Text(untyped.session().GetMailServer())) << "a location without a mail type";
}

}  // namespace
