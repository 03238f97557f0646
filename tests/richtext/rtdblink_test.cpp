/*
 * rtdblink_test.cpp: links made from a real database, view and document, links in export form
 * made from ids, the link kinds each handle takes, and the lookups that find what a link names,
 * with what they open closed again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qddb.h"
#include "qddoc.h"
#include "qdlinks.h"
#include "qdrtcont.h"
#include "qdrtlink.h"
#include "qdview.h"
#include "session.h"

namespace qdtest {
namespace {

class DatabaseLinkTest : public SessionTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, PcDbCreate("sales.vdx", 0, FALSE, 0, 0, 0));
        ASSERT_EQ(0u, db.CreateDatabaseBody(&session, QDString("sales.vdx"), QDString("")));
        ASSERT_EQ(0u, db.Open(0));
        ASSERT_EQ(0u, db.SetTitle(QDString("Sales")));
        QDViewFolder made;
        ASSERT_EQ(0u, db.CreateView(QDString("By Date"), &made));
        ASSERT_EQ(0u, made.Save());
        viewId = *made.GetUniversalID();
        made.Close();
        QDDocument doc;
        ASSERT_EQ(0u, db.CreateDocument(&doc));
        ASSERT_EQ(0u, doc.Save());
        noteId = doc.GetNoteID();
        docId = *doc.GetUniversalID();
        doc.Close();
        replica = *db.GetReplicaID();
        ASSERT_EQ(0u, db.Close());
    }
    /* The view and the document bound (binding by id needs the database open; it is left as
     * it was). */
    QDViewFolder View()
    {
        bool open = db.IsOpen();
        EXPECT_TRUE(open || db.Open(0) == 0u);
        QDViewFolder view;
        EXPECT_EQ(0u, db.GetViewFolder(&viewId, &view));
        if (!open)
            db.Close();
        return view;
    }
    QDDocument Document()
    {
        bool open = db.IsOpen();
        EXPECT_TRUE(open || db.Open(0) == 0u);
        QDDocument doc;
        EXPECT_EQ(0u, db.GetDocument(&docId, &doc));
        if (!open)
            db.Close();
        return doc;
    }
    static std::string Text(const QDString& text) { return text.GetPlatformTextPtr(); }

    QDDatabase db;
    UNIVERSALNOTEID viewId{}, docId{};
    NOTEID noteId = 0;
    TIMEDATE replica{};
};

TEST_F(DatabaseLinkTest, LinksMadeFromObjectsDescribeThemAndCloseWhatTheyOpened)
{
    QDDatabaseLink toDatabase(db);
    EXPECT_EQ(toDatabase.GetType(), QDRTTYPE_DATABASE_LINK);
    EXPECT_EQ(Text(toDatabase.GetDescription()), "Sales");
    EXPECT_FALSE(db.IsOpen()) << "a database that was closed is closed again";
    EXPECT_EQ(std::memcmp(&toDatabase.GetLinkedDatabaseReplicaID(), &replica, sizeof replica), 0);
    EXPECT_EQ(toDatabase.GetLinkID(), 0u) << "the export form has no link id";
    EXPECT_EQ(toDatabase.GetRTObjectBody()->GetCDSignature(), SIG_CDLINKEXPORT);
    QDString hint;
    EXPECT_EQ(toDatabase.GetLinkedServerHint(&hint), QDWARN_NOT_FOUND) << "a local database";

    QDViewFolder view = View();
    QDViewLink toView(db, view);
    EXPECT_EQ(toView.GetType(), QDRTTYPE_VIEW_LINK);
    EXPECT_EQ(Text(toView.GetDescription()), "Database 'Sales', View 'By Date'");
    EXPECT_EQ(std::memcmp(&toView.GetLinkedViewUniversalID(), &viewId, sizeof viewId), 0);
    EXPECT_FALSE(view.IsOpen());
    EXPECT_FALSE(db.IsOpen());

    ASSERT_EQ(db.Open(0), 0u);
    QDDocument doc = Document();
    QDDocumentLink toDocument(view, doc);
    EXPECT_EQ(toDocument.GetType(), QDRTTYPE_DOCUMENT_LINK);
    EXPECT_EQ(std::memcmp(&toDocument.GetLinkedDocumentUniversalID(), &docId, sizeof docId), 0);
    EXPECT_TRUE(db.IsOpen()) << "a database that was open stays open";
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_FALSE(view.IsOpen());

    // The record reads back as it was written: fixed part, then the three texts.
    const DWORD length = ODSLength(ODS_CDLINKEXPORT) + (DWORD)std::strlen("Database 'Sales', View 'By Date'") + 3;
    EXPECT_EQ(ODSLength(ODS_CDLINKEXPORT), 44u);
    DWORD stored = 0;
    toDocument.GetRTObjectBody()->GetCDSignatureAndLength(&stored);
    EXPECT_EQ(stored, length);
}

TEST_F(DatabaseLinkTest, ConstructionRefusesMissingOrInconsistentObjects)
{
    QDViewFolder view = View();
    QDDocument doc = Document();
    struct Case {
        const char* name;
        bool database, view, document;
    } cases[] = {
        {"nothing", false, false, false},
        {"a document without a view", true, false, true},
        {"a view without a database or document", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            QDRTLinkBody body(c.database ? db : QDDatabase(), c.view ? view : QDViewFolder(),
                              c.document ? doc : QDDocument());
            ADD_FAILURE() << "made";
        } catch (QDRESULT status) {
            EXPECT_EQ(status, QDERR_INVALID_PARAMETER);
        }
    }
    EXPECT_FALSE(db.IsOpen());

    // A view that was open stays open; the document the construction opened is closed again.
    ASSERT_EQ(db.Open(0), 0u);
    ASSERT_EQ(view.Open(0), 0u);
    QDDocumentLink kept(view, doc);
    EXPECT_TRUE(view.IsOpen());
    EXPECT_FALSE(doc.IsOpen());
    view.Close();
    db.Close();
    QDDocumentLink passes(view, doc);
    EXPECT_EQ(passes.GetType(), QDRTTYPE_DOCUMENT_LINK);
    EXPECT_FALSE(view.IsOpen());
}

TEST_F(DatabaseLinkTest, AFailedConstructionClosesWhatItOpened)
{
    QDViewFolder view = View();
    QDDocument doc = Document();
    ASSERT_EQ(db.Open(0), 0u);
    ASSERT_EQ(0, PcNoteDelete(db.GetDatabaseBody()->GetDbHandle(), noteId, 0));
    ASSERT_EQ(db.Close(), 0u);
    // The database and the view open for the names; the document then fails to open.
    EXPECT_THROW(QDDocumentLink(view, doc), QDRESULT);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(view.IsOpen());
    EXPECT_FALSE(doc.IsOpen());
}

TEST_F(DatabaseLinkTest, ExportFormLinksFromIds)
{
    QDDatabaseLink toDatabase(replica, QDString("the sales figures"), &session);
    EXPECT_EQ(toDatabase.GetType(), QDRTTYPE_DATABASE_LINK);
    EXPECT_EQ(Text(toDatabase.GetDescription()), "the sales figures");

    const UNIVERSALNOTEID zero{};
    const TIMEDATE none{};
    EXPECT_THROW(QDViewLink(replica, &zero, QDString("v"), &session), QDRESULT);
    EXPECT_THROW(QDDocumentLink(replica, &viewId, &zero, QDString("d"), &session), QDRESULT);
    EXPECT_THROW(QDDatabaseLink(none, QDString("d"), &session), QDRESULT);
    EXPECT_THROW(QDDatabaseLink(replica, QDString("d"), nullptr), QDRESULT);
    try {
        QDRTLinkBody anchored(replica, &viewId, nullptr, QDString("d"), QDString(""), QDString("here"), &session);
        ADD_FAILURE();
    } catch (QDRESULT status) {
        EXPECT_EQ(status, QDERR_ANCHOR_LINK_DATA_INCONSISTENT) << "only a document link names an anchor";
    }
    QDRTObject anchored(new QDRTLinkBody(replica, &viewId, &docId, QDString("d"), QDString("srv"), QDString("here"),
                                         &session));
    EXPECT_EQ(anchored.GetType(), QDRTTYPE_ANCHOR_LINK);
    auto* link = static_cast<QDRTLinkBody*>(anchored.GetRTObjectBody());
    EXPECT_EQ(Text(link->GetAnchorText()), "here");
    QDString hint;
    EXPECT_EQ(link->GetLinkedServerHint(&hint), 0u);
    EXPECT_EQ(Text(hint), "srv");

    // Changing texts keeps the other texts and the target.
    EXPECT_EQ(link->SetDescription(QDString("a longer description")), 0u);
    EXPECT_EQ(link->SetAnchorText(QDString("there")), 0u);
    EXPECT_EQ(Text(link->GetDescription()), "a longer description");
    EXPECT_EQ(Text(link->GetAnchorText()), "there");
    EXPECT_EQ(link->GetLinkedServerHint(&hint), 0u);
    EXPECT_EQ(Text(hint), "srv");
    EXPECT_EQ(std::memcmp(&link->GetLinkedDocumentUniversalID(), &docId, sizeof docId), 0);
    EXPECT_EQ(link->SetLinkID(3), QDERR_WRONG_SITUATION);
}

TEST_F(DatabaseLinkTest, EachHandleTakesItsOwnKindsOfLink)
{
    QDRTObject database(new QDRTLinkBody(replica, nullptr, nullptr, QDString("d"), QDString(""), QDString(""), &session));
    QDRTObject view(new QDRTLinkBody(replica, &viewId, nullptr, QDString("v"), QDString(""), QDString(""), &session));
    QDRTObject document(new QDRTLinkBody(replica, &viewId, &docId, QDString("n"), QDString(""), QDString(""), &session));
    QDRTObject anchor(new QDRTLinkBody(replica, &viewId, &docId, QDString("a"), QDString(""), QDString("x"), &session));
    QDRTObject text = QDStylizedText(QDString("t"));
    struct Case {
        const char* name;
        const QDRTObject* object;
        QDRESULT database, view, document; /* 0: taken, else the status thrown */
    } cases[] = {
        {"database link", &database, 0, QDERR_INAPPROPRIATE_FUNCTION, QDERR_CONVERSION},
        {"view link", &view, 0, 0, QDERR_CONVERSION},
        {"document link", &document, 0, 0, 0},
        {"anchor link", &anchor, 0, QDERR_INAPPROPRIATE_FUNCTION, QDERR_CONVERSION},
        {"text run", &text, QDERR_CONVERSION, QDERR_INAPPROPRIATE_FUNCTION, QDERR_CONVERSION},
    };
    auto assign = [](auto& handle, const QDRTObject& object) -> QDRESULT {
        try {
            handle = object;
            return 0;
        } catch (QDRESULT status) {
            return status;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDDatabaseLink d;
        QDViewLink v;
        QDDocumentLink n;
        EXPECT_EQ(assign(d, *c.object), c.database);
        EXPECT_EQ(assign(v, *c.object), c.view);
        EXPECT_EQ(assign(n, *c.object), c.document);
        EXPECT_EQ(n.IsNull(), c.document != 0) << "a refused object leaves the handle unchanged";
        EXPECT_EQ(assign(n, QDRTObject()), 0u);
        EXPECT_TRUE(n.IsNull());
    }
    QDDatabaseLink empty;
    EXPECT_THROW(empty.GetDescription(), QDRESULT);
    EXPECT_EQ(empty.SetDescription(QDString("x")), QDERR_NO_BODY);
    QDDatabaseLink link(database);
    EXPECT_THROW(link.ValidateLink(), QDRESULT);
}

TEST_F(DatabaseLinkTest, LookupsFindTheObjectsAndCloseTheDatabaseAgain)
{
    QDDocumentLink link(replica, &viewId, &docId, QDString("d"), &session);
    QDDatabase found;
    ASSERT_EQ(link.GetLinkedDatabase(&found), 0u);
    EXPECT_FALSE(found.IsOpen()) << "the database comes back unopened";
    ASSERT_EQ(found.Open(0), 0u);
    EXPECT_EQ(Text(found.GetTitle()), "Sales");
    ASSERT_EQ(found.Close(), 0u);

    QDViewFolder view;
    ASSERT_EQ(link.GetLinkedView(&view), 0u);
    EXPECT_FALSE(view.IsNull());
    EXPECT_FALSE(view.IsOpen());
    EXPECT_FALSE(found.IsOpen()) << "the database opened for the lookup is closed again";
    QDDocument doc;
    ASSERT_EQ(link.GetLinkedDocument(&doc), 0u);
    EXPECT_EQ(doc.GetNoteID(), noteId);
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_FALSE(found.IsOpen());
    ASSERT_EQ(found.Open(0), 0u);
    ASSERT_EQ(doc.Open(0), 0u) << "the document found is a usable handle";
    doc.Close();
    found.Close();

    // A view that no longer exists: the warning, and the database is closed again.
    const UNIVERSALNOTEID missing{{9, 9}, {9, 9}};
    QDViewLink gone(replica, &missing, QDString("v"), &session);
    QDViewFolder none;
    EXPECT_EQ(gone.GetLinkedView(&none), QDWARN_NOTE_DELETED_DOES_NOT);
    QDDatabase again;
    ASSERT_EQ(gone.GetLinkedDatabase(&again), 0u);
    EXPECT_FALSE(again.IsOpen());

    // A document deleted after the link was made.
    ASSERT_EQ(db.Open(0), 0u);
    ASSERT_EQ(0, PcNoteDelete(db.GetDatabaseBody()->GetDbHandle(), noteId, 0));
    ASSERT_EQ(db.Close(), 0u);
    QDDocumentLink stale(replica, &viewId, &docId, QDString("d"), &session);
    QDDocument deleted;
    EXPECT_EQ(stale.GetLinkedDocument(&deleted), QDWARN_NOTE_DELETED_DOES_NOT);

    // No database of that replica id.
    const TIMEDATE unknown{77, 77};
    QDDatabaseLink nowhere(unknown, QDString("d"), &session);
    QDDatabase nothing;
    QDRESULT status = nowhere.GetLinkedDatabase(&nothing);
    EXPECT_TRUE(QDIsError(status) || status < 0x10000u) << std::hex << status;
    EXPECT_NE(status, 0u);
}

TEST_F(DatabaseLinkTest, AClosedLinkLetsGoOfItsObjects)
{
    QDViewFolder view = View();
    QDViewLink link(db, view);
    auto* body = link.GetRTLinkBody();
    EXPECT_FALSE(body->LinkedView.IsNull());
    EXPECT_EQ(body->Close(), 0u);
    EXPECT_TRUE(body->LinkedDatabase.IsNull());
    EXPECT_TRUE(body->LinkedView.GetNoteBody() == nullptr);
    EXPECT_THROW(link.GetDescription(), QDRESULT);
}

}  // namespace
}  // namespace qdtest
