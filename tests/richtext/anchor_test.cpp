/*
 * anchor_test.cpp: links to named anchors in a real database: made from ids, from a view and a
 * document, and from an anchor already in rich text; the anchor they lead to found in item order
 * and document order, with what the search opened; the statuses of a link that cannot lead to one;
 * and links of every kind created at a cursor of rich text, saved and read back.
 */
#include <cstring>
#include <string>
#include <vector>

#include "qddoc.h"
#include "qdhotspt.h"
#include "qdlinks.h"
#include "qdrtext.h"
#include "qdrtlink.h"
#include "qdview.h"
#include "rttree.h"

namespace qdtest {
namespace {

// Tests links that point at a named anchor, by following them to the anchor and comparing what is
// found with what the fixture stored. SetUp saves one view and one document with five anchors and
// keeps only their ids, so the tests look both up again through View(), Document() or Opened().
// AnchorIn walks an item to the n-th anchor and serves as the independent answer that a link's own
// search is held against. The first tests use links that stand in no rich text; the last two place
// links in a second note, save it, reopen it and check what was read back.
class AnchorLinkTest : public RichTextTreeTest {
protected:
    /* A view, and a titled document whose "Body" holds the anchors Intro, Dup, Dup and whose
     * "Notes" (a later item) holds Dup and Late. */
    void SetUp() override
    {
        // The base fixture goes first: the lines below already work on db, and the tests hand on
        // session.
        RichTextTreeTest::SetUp();
        // Both titles matter beyond SetUp: a link made from a view and a document gets its
        // description from them, "Database 'Atlas', View 'By Date'".
        ASSERT_EQ(db.SetTitle(QDString("Atlas")), 0u);
        QDViewFolder made;
        ASSERT_EQ(db.CreateView(QDString("By Date"), &made), 0u);
        ASSERT_EQ(made.Save(), 0u);
        viewId = *made.GetUniversalID();
        made.Close();
        targetId = SavedComposite({{"Body", Records().Text("intro").bytes}, {"Notes", Records().Text("more").bytes}});
        {
            QDNote note = Opened(targetId);
            // Rounds run in list order and the null cursor appends, so Body ends up with Intro at
            // index 0 and Dup at 1 and 2, Notes with Dup at 0 and Late at 1. The indexes expected
            // in the tests rest on this order; a new anchor belongs behind the others of its item.
            for (const auto& item : {std::pair<const char*, const char*>{"Body", "Intro"}, {"Body", "Dup"},
                                     {"Body", "Dup"}, {"Notes", "Dup"}, {"Notes", "Late"}}) {
                QDRichText text;
                ASSERT_EQ(note.GetItem(QDString(item.first), &text), 0u);
                QDAnchorLocation anchor;
                ASSERT_EQ(text.CreateAnchorLocation(QDString(item.second), nullptr, &anchor), 0u);
            }
            ASSERT_EQ(note.Save(), 0u);
            docId = *note.GetUniversalID();
        }
        replica = *db.GetReplicaID();
    }

    // The helpers that return a value use EXPECT, since a googletest ASSERT returns without a
    // value and compiles only in void functions. A failed lookup is therefore recorded and the
    // test runs on.
    QDViewFolder View()
    {
        QDViewFolder view;
        EXPECT_EQ(db.GetViewFolder(&viewId, &view), 0u);
        return view;
    }
    QDDocument Document()
    {
        QDDocument doc;
        EXPECT_EQ(db.GetDocument(&docId, &doc), 0u);
        return doc;
    }
    /* The n-th anchor (0-based) of an item of an open document. */
    static QDAnchorLocation AnchorIn(QDNote& note, const char* item, int n)
    {
        QDRichText text;
        EXPECT_EQ(note.GetItem(QDString(item), &text), 0u);
        QDRTCursor cursor;
        EXPECT_EQ(text.GetCursor(&cursor), 0u);
        QDRTObject found;
        // GotoFirst already stands on index 0, so n further steps follow: for n = 1 in Body it
        // finds Intro and one GotoNext reaches the first Dup. The loop ends at the first status
        // that is not 0, so asking past the last anchor fails the check below.
        QDRESULT status = cursor.GotoFirst(QDRTTYPE_ANCHOR_LOCATION, &found);
        for (int i = 0; i < n && status == 0; ++i)
            status = cursor.GotoNext(QDRTTYPE_ANCHOR_LOCATION, &found);
        EXPECT_EQ(status, 0u);
        return QDAnchorLocation(found);
    }
    /* The name of the rich-text item an anchor stands in. */
    static std::string ItemOf(const QDAnchorLocation& anchor)
    {
        QDRichText text;
        EXPECT_EQ(anchor.GetRTObjectBody()->GetRichTextItem(&text), 0u);
        return text.GetName().GetPlatformTextPtr();
    }
    static std::string Text(const QDString& text) { return text.GetPlatformTextPtr(); }

    // The replica id, viewId and docId together name a link's target from anywhere; targetId opens
    // the same document within db.
    UNIVERSALNOTEID viewId{}, docId{};
    NOTEID targetId = 0;
    TIMEDATE replica{};
};

TEST_F(AnchorLinkTest, EachConstructionLeadsToTheFirstAnchorOfItsText)
{
    QDNote target = Opened(targetId);
    // The third case is given neither a document nor a text, so both have to come from this
    // anchor, which stands in the open target note.
    const QDAnchorLocation intro = AnchorIn(target, "Body", 0);
    struct Case {
        const char* name;
        QDAnchorLink link;
        const char* item;
        int index; /* of the anchor expected in that item */
    } cases[] = {
        {"from ids", QDAnchorLink(replica, &viewId, &docId, QDString("see"), QDString("Dup"), &session), "Body", 1},
        {"from a view, a document and a text", QDAnchorLink(View(), Document(), QDString("Late")), "Notes", 1},
        {"from an anchor in rich text", QDAnchorLink(View(), intro), "Body", 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.link.GetType(), QDRTTYPE_ANCHOR_LINK);
        EXPECT_EQ(std::memcmp(&c.link.GetLinkedDocumentUniversalID(), &docId, sizeof docId), 0);
        QDAnchorLocation found;
        // The search has to run before GetLinkedDocument below, because the check there is that
        // the document it opened is still open.
        ASSERT_EQ(c.link.GetAnchorLocation(&found), 0u);
        EXPECT_EQ(Text(found.GetText()), Text(c.link.GetAnchorText()));
        EXPECT_EQ(ItemOf(found), c.item) << "items are searched in the note's order";
        // Within the item, the first anchor of the text in document order.
        QDDocument linked;
        ASSERT_EQ(c.link.GetLinkedDocument(&linked), 0u);
        EXPECT_TRUE(linked.IsOpen()) << "the document holding the anchor stays open with it";
        // Bodies are compared by address, which tests identity. Text would not do: Body holds Dup
        // at index 1 and 2, and only the address shows that the link stopped at 1. It also shows
        // that linked is the very document the search used.
        EXPECT_EQ(found.GetRTObjectBody(), AnchorIn(linked, c.item, c.index).GetRTObjectBody());
    }
    EXPECT_EQ(Text(cases[1].link.GetDescription()), "Database 'Atlas', View 'By Date'");
    EXPECT_EQ(Text(cases[2].link.GetAnchorText()), "Intro") << "the anchor's own text";
    QDString hint;
    EXPECT_EQ(cases[1].link.GetLinkedServerHint(&hint), QDWARN_NOT_FOUND) << "a local database";
}

// A link that is in no note has no link table to refer to, so its record carries the texts itself,
// behind the fixed part.
TEST_F(AnchorLinkTest, TheExportFormCarriesTheAnchorTextAsItsThirdText)
{
    QDAnchorLink link(replica, &viewId, &docId, QDString("see"), QDString("Dup"), &session);
    QDRTObjectBody* body = link.GetRTObjectBody();
    EXPECT_EQ(body->GetCDSignature(), SIG_CDLINKEXPORT);
    DWORD length = 0;
    body->GetCDSignatureAndLength(&length);
    // The explicit length is needed, as a plain C string would end at the first zero byte. It adds
    // up as "see" and its zero (4), the empty hint's zero (1), "Dup" and its zero (4): 9 bytes.
    const std::string area("see\0\0Dup\0", 9);
    EXPECT_EQ(length, ODSLength(ODS_CDLINKEXPORT) + area.size());
    std::string stored(area.size(), '\0');
    ASSERT_EQ(body->Read((DWORD)stored.size(), stored.data(), ODSLength(ODS_CDLINKEXPORT)), 0u);
    EXPECT_EQ(stored, area) << "description, an empty server hint, the anchor text";

    // Replacing the third text must leave the first one as it was, although both lie in the same
    // variable area.
    EXPECT_EQ(link.SetAnchorText(QDString("Late")), 0u);
    EXPECT_EQ(Text(link.GetAnchorText()), "Late");
    EXPECT_EQ(Text(link.GetDescription()), "see");
}

TEST_F(AnchorLinkTest, ALinkThatCannotLeadToAnAnchorSaysWhy)
{
    // The id is not zero because a zero document id with an anchor text is refused on
    // construction, and the search would never be reached.
    const UNIVERSALNOTEID missing{{9, 9}, {9, 9}};
    QDAnchorLink noMatch(replica, &viewId, &docId, QDString("d"), QDString("Nowhere"), &session);
    QDAnchorLink gone(replica, &viewId, &missing, QDString("d"), QDString("Dup"), &session);
    QDAnchorLink plain(replica, &viewId, &docId, QDString("d"), QDString(""), &session);
    QDAnchorLink emptied(replica, &viewId, &docId, QDString("d"), QDString("Dup"), &session);
    // Emptying the text later does not give the same link as starting without one: this link stays
    // an anchor link and reports inconsistent data, while plain is a document link.
    ASSERT_EQ(emptied.SetAnchorText(QDString("")), 0u);
    QDDocumentLink document(replica, &viewId, &docId, QDString("d"), &session);
    struct Case {
        const char* name;
        // The link body is the type that all five cases share, so a document link can be asked for
        // an anchor too. The pointers lead into the handles above, which have to outlive the
        // table.
        QDRTLinkBody* link;
        QDRESULT status;
    } cases[] = {
        {"no anchor of the text", noMatch.GetRTLinkBody(), QDWARN_NOT_FOUND},
        {"a document that does not exist", gone.GetRTLinkBody(), QDWARN_NOTE_DELETED_DOES_NOT},
        {"made from ids without an anchor text", plain.GetRTLinkBody(), QDERR_LINK_NOT_ANCHOR_LINK},
        {"an anchor link whose text was emptied", emptied.GetRTLinkBody(), QDERR_ANCHOR_LINK_DATA_INCONSISTENT},
        {"a document link", document.GetRTLinkBody(), QDERR_LINK_NOT_ANCHOR_LINK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts out non-null so that the check below can tell an out parameter that was cleared
        // from one that was never touched.
        QDAnchorLocation out(QDString("stale"));
        EXPECT_EQ(c.link->GetAnchorLocation(&out), c.status);
        EXPECT_EQ(out.IsNull(), c.status != QDERR_LINK_NOT_ANCHOR_LINK) << "emptied once the link is an anchor link";
        // The null pointer is reported ahead of the link's kind: the document links give this
        // status here as well.
        EXPECT_EQ(c.link->GetAnchorLocation(nullptr), QDERR_NULL_POINTER);
    }
    EXPECT_EQ(plain.GetType(), QDRTTYPE_DOCUMENT_LINK) << "the anchor handle holds the plain link all the same";

    // Nothing found keeps nothing open: the search closes the document and database it opened.
    ASSERT_EQ(db.Close(), 0u);
    QDDocument searched;
    ASSERT_EQ(noMatch.GetLinkedDocument(&searched), 0u);
    EXPECT_FALSE(searched.IsOpen());
    QDDatabase database;
    ASSERT_EQ(noMatch.GetLinkedDatabase(&database), 0u);
    EXPECT_FALSE(database.IsOpen());

    // Without a body, calls that return a status report QDERR_NO_BODY, and GetAnchorText, which
    // returns its text directly, throws the same code.
    QDAnchorLink empty;
    QDAnchorLocation out;
    EXPECT_EQ(empty.GetAnchorLocation(&out), QDERR_NO_BODY);
    EXPECT_EQ(empty.SetAnchorText(QDString("x")), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { empty.GetAnchorText(); }), QDERR_NO_BODY);
}

// Constructors and assignments have no status to return, so each refusal arrives as a thrown code.
TEST_F(AnchorLinkTest, ConstructionAndConversionRefuseWhatIsNoAnchorLink)
{
    // An anchor that is in no rich text names no document.
    EXPECT_EQ(Thrown([&] { QDAnchorLink(View(), QDAnchorLocation(QDString("free"))); }), QDERR_ANCHOR_LOCATION_NOT_RICH);
    // QDString() is null and is refused; QDString("") is empty, and construction from ids takes it
    // and makes a plain document link.
    EXPECT_EQ(Thrown([&] { QDAnchorLink(View(), Document(), QDString()); }), QDERR_NULL_STRING);
    const UNIVERSALNOTEID zero{};
    EXPECT_EQ(Thrown([&] { QDAnchorLink(replica, &viewId, &zero, QDString("d"), QDString("Dup"), &session); }),
              QDERR_ANCHOR_LINK_DATA_INCONSISTENT);

    QDDocumentLink document(replica, &viewId, &docId, QDString("d"), &session);
    QDAnchorLink anchored(replica, &viewId, &docId, QDString("d"), QDString("Dup"), &session);
    // Conversion checks the kind of link it is given, unlike construction from ids, which may
    // leave a document link in an anchor handle.
    EXPECT_EQ(Thrown([&] { QDAnchorLink converted(document); }), QDERR_CONVERSION);
    QDAnchorLink assigned;
    // Wrapping the link as a QDRTObject hides its static type, so the kind can only be checked at
    // run time. The refused assignment leaves the target null, and the accepted one below shares
    // the body instead of copying it.
    EXPECT_EQ(Thrown([&] { assigned = QDRTObject(document); }), QDERR_CONVERSION);
    EXPECT_TRUE(assigned.IsNull());
    assigned = QDRTObject(anchored);
    EXPECT_EQ(assigned.GetRTObjectBody(), anchored.GetRTObjectBody());
    QDDatabaseLink any(anchored);
    EXPECT_EQ(Text(any.GetDescription()), "d") << "every link handle takes an anchor link";
}

TEST_F(AnchorLinkTest, AStoredAnchorLinkFindsItsAnchorThroughTheLinkTable)
{
    // A second document links to the anchor; the link enters that note's link table.
    NOTEID holderId = SavedComposite({{"Body", Records().Text("see ").bytes}});
    {
        // The inner block ends the first handle's life, so the checks after it work on the note as
        // reopened after saving.
        QDNote holder = Opened(holderId);
        QDRichText text;
        ASSERT_EQ(holder.GetItem(QDString("Body"), &text), 0u);
        QDAnchorLink placed;
        ASSERT_EQ(text.CreateAnchorLink(View(), Document(), QDString("Dup"), nullptr, &placed), 0u);
        QDRTObject parent;
        ASSERT_EQ(placed.GetParentContainer(&parent), 0u) << "out refers to the link in the tree";
        EXPECT_EQ(placed.GetRTObjectBody()->GetCDSignature(), SIG_CDLINK) << "in link form in a note";
        ASSERT_EQ(holder.Save(), 0u);
    }
    QDNote holder = Opened(holderId);
    QDRichText text;
    ASSERT_EQ(holder.GetItem(QDString("Body"), &text), 0u);
    QDRTCursor cursor;
    ASSERT_EQ(text.GetCursor(&cursor), 0u);
    QDRTObject found;
    ASSERT_EQ(cursor.GotoFirst(QDRTTYPE_LINK, &found), 0u);
    QDAnchorLink link(found);
    EXPECT_EQ(link.GetType(), QDRTTYPE_ANCHOR_LINK) << "read back as what it is";
    EXPECT_EQ(Text(link.GetAnchorText()), "Dup");
    // The link adds nothing to the item's plain text.
    EXPECT_EQ(Text(text.GetText()), "see ");

    // The link knows its target only through the table: the document is found and opened.
    QDAnchorLocation anchor;
    ASSERT_EQ(link.GetAnchorLocation(&anchor), 0u);
    EXPECT_EQ(Text(anchor.GetText()), "Dup");
    EXPECT_EQ(ItemOf(anchor), "Body");
    QDDocument linked;
    ASSERT_EQ(link.GetLinkedDocument(&linked), 0u);
    EXPECT_TRUE(linked.IsOpen());
    EXPECT_EQ(anchor.GetRTObjectBody(), AnchorIn(linked, "Body", 1).GetRTObjectBody());
}

TEST_F(AnchorLinkTest, LinksOfEveryKindAreCreatedAtACursorAndReadBack)
{
    NOTEID holderId = SavedComposite({{"Body", Records().Text("ab").bytes}});
    {
        QDNote holder = Opened(holderId);
        QDRichText text;
        ASSERT_EQ(holder.GetItem(QDString("Body"), &text), 0u);
        QDRTCursor between;
        ASSERT_EQ(text.GetCursor(&between), 0u);
        // One step puts the cursor between "a" and "b".
        ++between;
        QDRTContainer top = *text.GetRichTextBody()->GetRTContainer();
        QDDatabaseLink toDatabase;
        QDViewLink toView;
        QDDocumentLink toDocument;
        QDAnchorLink plain, toAnchor;
        // Through the item and through the container handle; at the cursor, or at the end.
        ASSERT_EQ(text.CreateDatabaseLink(db, &between, &toDatabase), 0u);
        ASSERT_EQ(top.CreateViewLink(db, View(), nullptr, &toView), 0u);
        ASSERT_EQ(text.CreateDocumentLink(replica, &viewId, &docId, QDString("the document"), &session, nullptr,
                                          &toDocument),
                  0u);
        // Without an anchor text the link is a plain document link, and the caller's handle has it.
        ASSERT_EQ(text.CreateAnchorLink(replica, &viewId, &docId, QDString("plain"), QDString(""), &session, nullptr,
                                        &plain),
                  0u);
        EXPECT_EQ(plain.GetType(), QDRTTYPE_DOCUMENT_LINK);
        ASSERT_EQ(top.CreateAnchorLink(View(), Document(), QDString("Late"), nullptr, &toAnchor), 0u);
        for (const QDRTObject* out : {(const QDRTObject*)&toDatabase, (const QDRTObject*)&toView,
                                      (const QDRTObject*)&toDocument, (const QDRTObject*)&plain,
                                      (const QDRTObject*)&toAnchor}) {
            QDRTObject parent;
            EXPECT_EQ(out->GetParentContainer(&parent), 0u) << "each out refers to its link in the tree";
        }
        EXPECT_EQ(QDRTContainer().CreateAnchorLink(View(), Document(), QDString("Late"), nullptr, &toAnchor),
                  QDERR_NO_BODY);
        ASSERT_EQ(holder.Save(), 0u);
    }
    QDNote holder = Opened(holderId);
    QDRichText text;
    ASSERT_EQ(holder.GetItem(QDString("Body"), &text), 0u);
    EXPECT_EQ(Text(text.GetText()), "ab");
    QDRTObject first, before;
    // Inserting at the cursor split the run "ab", so the sibling in front of the first link holds
    // "a" alone.
    ASSERT_EQ(text.GetRichTextBody()->GetRTContainer()->GetRTBaseContainerBody()->FindFirst(QDRTTYPE_LINK, first), 0u);
    ASSERT_EQ(first.GetPreviousSibling(&before), 0u);
    QDString runText;
    ASSERT_EQ(before.GetRTObjectBody()->GetText(&runText), 0u);
    EXPECT_EQ(Text(runText), "a") << "the first link went in at the cursor";
    QDRTCursor cursor;
    ASSERT_EQ(text.GetCursor(&cursor), 0u);
    std::vector<int> types;
    std::vector<std::string> descriptions;
    QDRTObject found;
    // QDRTTYPE_LINK matches links of every kind, while GetType on the object found names the
    // particular one.
    for (QDRESULT status = cursor.GotoFirst(QDRTTYPE_LINK, &found); status == 0;
         status = cursor.GotoNext(QDRTTYPE_LINK, &found)) {
        types.push_back(found.GetType());
        descriptions.push_back(Text(QDDatabaseLink(found).GetDescription()));
    }
    EXPECT_EQ(types, (std::vector<int>{QDRTTYPE_DATABASE_LINK, QDRTTYPE_VIEW_LINK, QDRTTYPE_DOCUMENT_LINK,
                                       QDRTTYPE_DOCUMENT_LINK, QDRTTYPE_ANCHOR_LINK}));
    EXPECT_EQ(descriptions, (std::vector<std::string>{"Atlas", "Database 'Atlas', View 'By Date'", "the document",
                                                      "plain", "Database 'Atlas', View 'By Date'"}));
    QDLinks table;
    ASSERT_EQ(text.GetRichTextBody()->GetLinkArray(&table), 0u);
    // The document, plain and anchor links all lead to the same view and document, so a table that
    // merged equal targets would count fewer than 5.
    EXPECT_EQ(table.GetCount(), 5u) << "each link has its entry in the note's table";
}

}  // namespace
}  // namespace qdtest
