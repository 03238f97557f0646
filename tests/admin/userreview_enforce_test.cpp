/*
 * The list enforced, checked from outside through the library alone: the same documents, list and
 * address book on a database of a server and on a local database with uniform access; a user at
 * each level, by name or through a group of the address book (with or without a role that a
 * reader or author item names), with and without the create and delete flags, opens, finds,
 * counts, reads, changes, creates and deletes documents, writes design and stores the list exactly
 * as far as the entry allows, and a document whose reader items leave the user out is nowhere.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../database/dbfixture.h"
#include "qdacl.h"
#include "qddoc.h"
#include "qdform.h"
#include "qdformula.h"
#include "qdft.h"
#include "qdview.h"
#include "thrown.h"

namespace {

using qdtest::DatabaseTest;
using Ids = std::set<DWORD>;

/* A text list value as an item holds it after its type word. */
std::string TextList(const std::vector<std::string>& entries)
{
    std::string value;
    auto word = [&](size_t w) {
        value.push_back((char)(w & 0xFF));
        value.push_back((char)(w >> 8));
    };
    word(entries.size());
    for (const std::string& e : entries)
        word(e.size());
    for (const std::string& e : entries)
        value += e;
    return value;
}

void SetText(QDNote& note, const char* name, const std::string& text)
{
    EXPECT_EQ(0u, note.CreateItem(QDString(name), TYPE_TEXT, text.data(), (DWORD)text.size(), ITEM_SUMMARY,
                                  QDITEMOPTION_REPLACE, nullptr));
}

void SetNames(QDNote& note, const char* name, WORD kind, const std::vector<std::string>& names)
{
    std::string value = TextList(names);
    EXPECT_EQ(0u, note.CreateItem(QDString(name), TYPE_TEXT_LIST, value.data(), (DWORD)value.size(),
                                  (WORD)(kind | ITEM_NAMES | ITEM_SUMMARY), QDITEMOPTION_REPLACE, nullptr));
}

/* Where the guarded database lives: on a server, or in the local data directory with uniform
 * access set on its list. Either way its address book is the one the access is worked out from. */
struct Place {
    const char* name;
    const char* dir;     // of the database and its address book, relative to the data directory
    const char* server;  // through which the test's users reach it
};

class EnforcedReviewTest : public DatabaseTest, public ::testing::WithParamInterface<Place> {
protected:
    void SetUp() override
    {
        const Place& place = GetParam();
        std::filesystem::create_directories(temp.dir().path() / "hub");
        ASSERT_EQ(0u, session.SetEnvironmentString("Server.Hub", "hub"));
        dir = place.dir;
        MakeFile(dir + "names.vdx");
        MakeFile(dir + "guarded.vdx");
        MakeGroups();
        {
            // Filled before its list is stored, while nothing is enforced on this handle.
            QDDatabase db = Bind(dir + "guarded.vdx");
            ASSERT_EQ(0u, db.Open(0));
            plain = Save(db, "Open", "alpha common", [](QDNote&) {});
            secret = Save(db, "Sealed", "bravo common", [](QDNote& n) {
                SetNames(n, "Readers", ITEM_READERS, {"Reader/Example", "[Auditors]"});
            });
            authored = Save(db, "Open", "charlie common", [](QDNote& n) {
                SetNames(n, "Authors", ITEM_READWRITERS, {"Author/Example", "[Writers]"});
            });
            published = Save(db, "Open", "echo common", [](QDNote& n) { SetText(n, "$PublicAccess", "1"); });
            {
                QDDocument parent;
                ASSERT_EQ(0u, db.GetDocument(plain, &parent));
                ASSERT_EQ(0u, parent.Open());
                QDDocument doc;
                ASSERT_EQ(0u, db.CreateDocument(&doc));
                ASSERT_EQ(0u, doc.MakeResponse(parent));
                SetText(doc, "Form", "Memo");
                SetText(doc, "Topic", "Open");
                SetText(doc, "Subject", "delta common");
                SetNames(doc, "Readers", ITEM_READERS, {"CN=Editor/O=Example"});
                ASSERT_EQ(0u, doc.Save());
                response = doc.GetNoteID();
            }
            for (int i = 0; i < 16; ++i)
                victims.push_back(Save(db, "Open", "victim common", [](QDNote& n) {
                    SetNames(n, "Authors", ITEM_READWRITERS, {"CN=Author/O=Example", "[Writers]"});
                }));
            ASSERT_EQ(0u, db.GetDocument(secret, &secretDoc));
            secretUnid = *secretDoc.GetUniversalID();
            QDDocument doc;
            ASSERT_EQ(0u, db.GetDocument(plain, &doc));
            plainUnid = *doc.GetUniversalID();
            MakeView(db);
            ASSERT_EQ(0u, db.CreateFTIndex(FT_INDEX_AUTOOPTIONS, QDString(""), nullptr));
            StoreList(db, place.server[0] == 0);
        }
    }

    template <class Fill>
    static DWORD Save(QDDatabase& db, const char* topic, const char* subject, Fill fill)
    {
        QDDocument doc;
        EXPECT_EQ(0u, db.CreateDocument(&doc));
        SetText(doc, "Form", "Memo");
        SetText(doc, "Topic", topic);
        SetText(doc, "Subject", subject);
        fill(doc);
        EXPECT_EQ(0u, doc.Save());
        return doc.GetNoteID();
    }

    void MakeGroups()
    {
        QDDatabase book = Bind(dir + "names.vdx");
        ASSERT_EQ(0u, book.Open(0));
        for (auto [group, member] : {std::pair{"Auditing Team", "CN=Auditor/O=Example"},
                                     std::pair{"Writing Team", "CN=Penman/O=Example"}}) {
            QDDocument doc;
            ASSERT_EQ(0u, book.CreateDocument(&doc));
            SetText(doc, "Type", "Group");
            SetText(doc, "ListName", group);
            std::string members = TextList({member});
            ASSERT_EQ(0u, doc.CreateItem(QDString("Members"), TYPE_TEXT_LIST, members.data(), (DWORD)members.size(),
                                         ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
            ASSERT_EQ(0u, doc.Save());
        }
    }

    /* A view of every document: the topic categorized, the subject sorted. */
    static void MakeView(QDDatabase& db)
    {
        QDViewFolder view;
        ASSERT_EQ(0u, db.CreateView(QDString("By topic"), &view));
        if (DWORD made = view.GetColumnCount()) {
            ASSERT_EQ(0u, view.DeleteColumns(0, made));
        }
        QDVFColumn topic, subject;
        ASSERT_EQ(0u, view.AppendColumn(&topic));
        ASSERT_EQ(0u, topic.SetFieldName(QDString("Topic")));
        ASSERT_EQ(0u, topic.SetSortOption(QDVFSORTOPTION_ASCENDING));
        topic.SetIsCategorized(1);
        ASSERT_EQ(0u, view.AppendColumn(&subject));
        ASSERT_EQ(0u, subject.SetFieldName(QDString("Subject")));
        ASSERT_EQ(0u, subject.SetSortOption(QDVFSORTOPTION_ASCENDING));
        ASSERT_EQ(0u, view.Save());
    }

    /* The list: no access by default, one person at each level, an author who may not create, an
     * editor who may not delete, a no-access entry that reads public documents, and two groups of
     * the address book, each with a role that a names item of the documents names. */
    static void StoreList(QDDatabase& db, bool uniform)
    {
        QDACL acl;
        ASSERT_EQ(0u, db.GetACL(&acl));
        ASSERT_EQ(0u, acl.CreateRole(QDString("Auditors")));
        ASSERT_EQ(0u, acl.CreateRole(QDString("Writers")));
        struct {
            const char* name;
            QDACLLEVEL level;
            const char* role;
        } entries[] = {
            {"CN=Depositor/O=Example", QDACLLEVEL_DEPOSITOR, nullptr},
            {"CN=Reader/O=Example", QDACLLEVEL_READER, nullptr},
            {"CN=Author/O=Example", QDACLLEVEL_AUTHOR, nullptr},
            {"CN=Clerk/O=Example", QDACLLEVEL_AUTHOR, nullptr},
            {"CN=Editor/O=Example", QDACLLEVEL_EDITOR, nullptr},
            {"CN=Designer/O=Example", QDACLLEVEL_DESIGNER, nullptr},
            {"CN=Manager/O=Example", QDACLLEVEL_MANAGER, nullptr},
            {"CN=Visitor/O=Example", QDACLLEVEL_NOACCESS, nullptr},
            {"Auditing Team", QDACLLEVEL_READER, "Auditors"},
            {"Writing Team", QDACLLEVEL_AUTHOR, "Writers"},
        };
        for (const auto& e : entries) {
            QDACLEntry entry;
            ASSERT_EQ(0u, acl.CreateEntry(QDString(e.name), e.level, &entry)) << e.name;
            if (e.role) {
                ASSERT_EQ(0u, entry.SetUserType(QDACLUSERTYPE_GROUP));
                ASSERT_EQ(0u, entry.EnableRole(QDString(e.role)));
            }
        }
        QDACLEntry entry;
        ASSERT_EQ(0u, acl.GetEntry(QDString("CN=Clerk/O=Example"), &entry));
        ASSERT_EQ(0u, entry.SetCanCreateDocuments(FALSE));
        ASSERT_EQ(0u, acl.GetEntry(QDString("CN=Editor/O=Example"), &entry));
        ASSERT_EQ(0u, entry.SetCanDeleteDocuments(FALSE));
        ASSERT_EQ(0u, acl.GetEntry(QDString("CN=Visitor/O=Example"), &entry));
        ASSERT_EQ(0u, entry.SetCanReadPublicDocuments(TRUE));
        ASSERT_EQ(0u, acl.SetDefaultAccessLevel(QDACLLEVEL_NOACCESS));
        if (uniform) {
            ASSERT_EQ(0u, acl.SetUniformAccess(TRUE));
        }
        ASSERT_EQ(0u, acl.Save());
    }

    /* The guarded database as the test's users reach it, not yet open. */
    QDDatabase Guarded()
    {
        const Place& place = GetParam();
        return place.server[0] ? Bind("guarded.vdx", place.server) : Bind(dir + "guarded.vdx");
    }

    static Ids Array(const QDNoteArray& found)
    {
        Ids ids;
        for (DWORD i = 0; i < found.GetCount(); ++i)
            ids.insert(found.GetNoteID(i));
        return ids;
    }

    /* The documents of the form: a formula search. */
    static Ids Searched(QDDatabase& db)
    {
        QDNoteArray found;
        QDRESULT status = db.Search(QDFormula(QDString("Form = \"Memo\"")), &found, nullptr);
        EXPECT_TRUE(status == 0 || status == QDWARN_NOT_FOUND) << std::hex << status;
        return status ? Ids{} : Array(found);
    }

    /* The documents holding the word: a full-text search ("not found" is none). */
    static Ids FullText(QDDatabase& db)
    {
        QDNoteArray found;
        QDFTSearchOptions unlimited;
        EXPECT_EQ(0u, unlimited.SetMaxDocuments(0));
        QDRESULT status = db.FTSearch(QDString("common"), &found, unlimited);
        EXPECT_TRUE(status == 0 || status == QDWARN_NOT_FOUND) << std::hex << status;
        return status ? Ids{} : Array(found);
    }

    /* The view walked: its documents, its categories, and the count it gives of its entries. */
    struct Shown {
        Ids documents;
        std::set<std::string> categories;
        DWORD count = 0;
        size_t walked = 0;
    };
    static Shown InView(QDDatabase& db)
    {
        Shown shown;
        QDViewFolder view;
        EXPECT_EQ(0u, db.GetViewFolder(QDString("By topic"), &view));
        if (view.IsNull() || view.Open())
            return shown;
        shown.count = view.GetEntryCount();
        QDVFNavigator nav;
        EXPECT_EQ(0u, view.GetEntries(&nav));
        QDVFEntry entry;
        for (QDRESULT s = nav.Goto(QDNAVIGATION_FIRST, &entry); s == 0; s = nav.Goto(QDNAVIGATION_NEXT, &entry)) {
            ++shown.walked;
            if (!entry.IsCategory()) {
                shown.documents.insert(entry.GetNoteID());
                continue;
            }
            QDText text;
            text = entry.GetColumnItem(0, 1);
            QDString first = text[0];
            shown.categories.insert(first.GetBuf() ? std::string(first.GetBuf(), first.GetBufLength()) : "");
        }
        return shown;
    }

    /* Bound by note id and by universal id and opened: the status of the first step that failed,
     * the same both ways. */
    static QDRESULT Read(QDDatabase& db, DWORD id, const UNIVERSALNOTEID& unid)
    {
        QDRESULT seen[2] = {0, 0};
        for (int byUnid = 0; byUnid < 2; ++byUnid) {
            QDDocument doc;
            QDRESULT bound = 0;
            QDRESULT thrown = qdtest::Thrown([&] { bound = byUnid ? db.GetDocument(&unid, &doc) : db.GetDocument(id, &doc); });
            seen[byUnid] = thrown ? thrown : bound ? bound : doc.Open();
        }
        EXPECT_EQ(seen[0], seen[1]) << "by note id and by universal id differ";
        return seen[0];
    }

    /* Opened by note id, changed and saved. */
    static QDRESULT Change(QDDatabase& db, DWORD id)
    {
        QDRESULT status = 0;
        QDRESULT thrown = qdtest::Thrown([&] {
            QDDocument doc;
            if ((status = db.GetDocument(id, &doc)) || (status = doc.Open()))
                return;
            SetText(doc, "Subject", "changed common");
            status = doc.Save();
        });
        return thrown ? thrown : status;
    }

    /* A new document of the form; its id when saved. */
    static QDRESULT Create(QDDatabase& db, DWORD* id)
    {
        *id = 0;
        QDDocument doc;
        if (QDRESULT status = db.CreateDocument(&doc))
            return status;
        SetText(doc, "Form", "Memo");
        SetText(doc, "Topic", "Open");
        SetText(doc, "Subject", "fresh");
        QDRESULT status = doc.Save();
        if (!status)
            *id = doc.GetNoteID();
        return status;
    }

    /* The responses of the plain document as it shows them: its count and its array. */
    static std::pair<DWORD, Ids> Responses(QDDatabase& db, DWORD parent)
    {
        QDDocument doc;
        if (db.GetDocument(parent, &doc) || doc.Open())
            return {0xFFFFFFFF, {}};
        QDDocumentArray responses;
        DWORD count = doc.GetResponseCount();
        QDRESULT status = doc.GetResponses(&responses);
        EXPECT_TRUE(status == 0 || status == QDWARN_NOT_FOUND) << std::hex << status;  // none: the warning
        return {count, status ? Ids{} : Array(responses)};
    }

    static QDRESULT Design(QDDatabase& db)
    {
        QDForm form;
        if (QDRESULT status = db.CreateForm(QDString("Ledger"), &form))
            return status;
        QDRESULT status = form.Save();
        if (!status) {
            EXPECT_EQ(0u, db.DeleteNote(form.GetNoteID()));
        }
        return status;
    }

    std::string dir;
    DWORD plain = 0, secret = 0, authored = 0, published = 0, response = 0;
    std::vector<DWORD> victims;
    QDDocument secretDoc;
    UNIVERSALNOTEID secretUnid{}, plainUnid{};
};

const QDRESULT kNone = QDPlatformStatus(ERR_ACL_NO_ACCESS), kNoRead = QDPlatformStatus(ERR_ACL_CANNOT_READ),
               kNoChange = QDPlatformStatus(ERR_ACL_CANNOT_CHANGE), kNoCreate = QDPlatformStatus(ERR_ACL_CANNOT_CREATE),
               kNoDelete = QDPlatformStatus(ERR_ACL_CANNOT_DELETE), kNoDesign = QDPlatformStatus(ERR_ACL_CANNOT_DESIGN),
               kNoManage = QDPlatformStatus(ERR_ACL_CANNOT_MANAGE), kHidden = QDPlatformStatus(ERR_NOTE_NOT_FOUND);

TEST_P(EnforcedReviewTest, EachUserFindsCountsReadsAndChangesWhatItsEntryAllows)
{
    // What each user sees of the documents: nothing, the public one only, everything but the
    // two whose reader items name others, or that and the one its reader items name.
    enum Sees { Nothing, Public, Unnamed, WithSecret, WithResponse };
    struct Case {
        const char* user;
        QDRESULT open;
        Sees sees;
        QDRESULT readPlain, readSecret, changeAuthored, create, removeAuthored, design, list;
    } cases[] = {
        {"CN=Stranger/O=Example", kNone, Nothing, 0, 0, 0, 0, 0, 0, 0},
        {"CN=Depositor/O=Example", 0, Nothing, kNoRead, kNoRead, kNoRead, 0, kHidden, kNoDesign, kNoManage},
        {"CN=Visitor/O=Example", 0, Public, kNoRead, kNoRead, kNoRead, kNoCreate, kHidden, kNoDesign, kNoManage},
        {"CN=Reader/O=Example", 0, WithSecret, 0, 0, kNoChange, kNoCreate, kNoDelete, kNoDesign, kNoManage},
        {"CN=Author/O=Example", 0, Unnamed, 0, kHidden, 0, 0, 0, kNoDesign, kNoManage},
        {"CN=Clerk/O=Example", 0, Unnamed, 0, kHidden, kNoChange, kNoCreate, kNoDelete, kNoDesign, kNoManage},
        {"CN=Editor/O=Example", 0, WithResponse, 0, kHidden, 0, 0, kNoDelete, kNoDesign, kNoManage},
        {"CN=Designer/O=Example", 0, Unnamed, 0, kHidden, 0, 0, 0, 0, kNoManage},
        {"CN=Manager/O=Example", 0, Unnamed, 0, kHidden, 0, 0, 0, 0, 0},
        // Through the groups alone: the role of one opens the sealed document, the other's the
        // documents its author items name.
        {"CN=Auditor/O=Example", 0, WithSecret, 0, 0, kNoChange, kNoCreate, kNoDelete, kNoDesign, kNoManage},
        {"cn=penman/o=example", 0, Unnamed, 0, kHidden, 0, 0, 0, kNoDesign, kNoManage},
    };
    Ids created;
    Ids alive(victims.begin(), victims.end());
    size_t next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        ASSERT_EQ(0u, session.SetEnvironmentString("UserName", c.user));
        QDDatabase db = Guarded();
        ASSERT_EQ(c.open, db.Open(0));
        if (c.open)
            continue;
        Ids expected, indexed;
        if (c.sees == Public)
            expected = {published};
        if (c.sees >= Unnamed) {
            expected = {plain, authored, published};
            expected.insert(alive.begin(), alive.end());
            if (c.sees == WithSecret)
                expected.insert(secret);
            if (c.sees == WithResponse)
                expected.insert(response);
        }
        indexed = expected;  // the documents made since the index hold no indexed word
        expected.insert(created.begin(), created.end());
        if (c.sees < Unnamed)
            expected = indexed;

        EXPECT_EQ(expected, Searched(db)) << "formula search";
        EXPECT_EQ(indexed, FullText(db)) << "full-text search";
        Shown shown = InView(db);
        EXPECT_EQ(expected, shown.documents) << "view";
        std::set<std::string> categories;
        if (!expected.empty())
            categories.insert("Open");
        if (expected.count(secret))
            categories.insert("Sealed");
        EXPECT_EQ(categories, shown.categories) << "categories of the view";
        EXPECT_EQ(shown.walked, shown.count) << "the view's count is of the entries it shows";
        EXPECT_EQ(expected.size() + categories.size(), shown.count);

        EXPECT_EQ(c.readPlain, Read(db, plain, plainUnid));
        EXPECT_EQ(c.readSecret, Read(db, secret, secretUnid));
        if (c.readPlain == 0) {
            auto [count, ids] = Responses(db, plain);
            Ids seen = c.sees == WithResponse ? Ids{response} : Ids{};
            EXPECT_EQ(seen.size(), count) << "responses counted";
            EXPECT_EQ(seen, ids) << "responses listed";
        }
        EXPECT_EQ(c.changeAuthored, Change(db, authored));
        DWORD made = 0;
        EXPECT_EQ(c.create, Create(db, &made));
        if (made)
            created.insert(made);
        DWORD victim = victims[next++];
        EXPECT_EQ(c.removeAuthored, db.DeleteNote(victim));
        if (c.removeAuthored == 0)
            alive.erase(victim);
        EXPECT_EQ(c.design, Design(db));
        QDACL acl;
        ASSERT_EQ(0u, db.GetACL(&acl));
        EXPECT_EQ(QDACLLEVEL_NOACCESS, acl.GetDefaultAccessLevel()) << "the list is read at every level";
        EXPECT_EQ(c.list, acl.Save());
    }
    // What was refused left the stored documents as they were: the victims still there are the
    // ones no user could delete, and the sealed document was never changed.
    ASSERT_EQ(0u, session.SetEnvironmentString("UserName", "CN=Reader/O=Example"));
    QDDatabase db = Guarded();
    ASSERT_EQ(0u, db.Open(0));
    Ids stored = Searched(db);
    for (DWORD victim : victims)
        EXPECT_EQ(alive.count(victim) != 0, stored.count(victim) != 0) << victim;
    QDDocument doc;
    ASSERT_EQ(0u, db.GetDocument(secret, &doc));
    ASSERT_EQ(0u, doc.Open());
    QDItem subject;
    ASSERT_EQ(0u, doc.GetItem(QDString("Subject"), &subject));
    QDText text;
    text = subject;
    EXPECT_EQ("bravo common", Text(text[0]));
}

INSTANTIATE_TEST_SUITE_P(Places, EnforcedReviewTest,
                         ::testing::Values(Place{"Server", "hub/", "Hub"}, Place{"LocalUniform", "", ""}),
                         [](const ::testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

}  // namespace
