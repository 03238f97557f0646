/*
 * rtlinkform_test.cpp: links moving between the link form of a note's rich text and the export
 * form: entering the target note's link table, leaving the source note's, and the renumbering of
 * link ids; export form records as they are stored, and texts too long for the record's length.
 */
#include <cstring>
#include <string>

#include "qdlinks.h"
#include "qdrtcrsr.h"
#include "qdrtlink.h"
#include "rtrecords.h"
#include "rttree.h"

namespace qdtest {
namespace {

// Links made by Export start outside any note, in export form with the target in the record.
// Converting them needs the parsed rich text of a note, which Body supplies, because the link
// table is reached through it.
class LinkFormTest : public RichTextTest {
protected:
    /* The rich text of a saved note's "Body", parsed. */
    QDRichText Body(QDNote& note)
    {
        QDRichText text;
        EXPECT_EQ(note.GetItem(QDString("Body"), &text), 0u);
        // The cursor itself is not used; getting it parses the text, so that the body exists when
        // links are converted against it.
        QDRTCursor start;
        EXPECT_EQ(text.GetCursor(&start), 0u);
        return text;
    }
    QDRTLinkBody* Export(const NOTELINK& target, const char* description)
    {
        // The object kept in the vector holds the link body for the length of the test. The
        // returned pointer is to the body and not to the vector's element, so it stays good when a
        // later call makes the vector grow.
        links.push_back(QDRTObject(new QDRTLinkBody(target.file, &target.view, &target.note, QDString(description),
                                                    QDString("srv"), QDString(""), &session)));
        return static_cast<QDRTLinkBody*>(links.back().GetRTObjectBody());
    }
    static NOTELINK Target(DWORD n)
    {
        // The number goes into the file, view and note ids alike, so two targets with different
        // numbers differ in each of them.
        NOTELINK link{};
        link.file = {n, n + 1};
        link.view = {{n, 2}, {3, 4}};
        link.note = {{n, 5}, {6, 7}};
        return link;
    }
    static std::string Text(const QDString& text) { return text.GetPlatformTextPtr(); }

    std::vector<QDRTObject> links;
};

TEST_F(LinkFormTest, ExportFormLinksEnterTheTargetNotesTableAndLeaveIt)
{
    // The note starts without link entries, so the ids given out below count from 0.
    NOTEID id = SavedComposite({{"Body", Records().Text("links").bytes}});
    QDNote note = Opened(id);
    QDRichText body = Body(note);
    QDRTLinkBody* first = Export(Target(1), "first");
    QDRTLinkBody* second = Export(Target(2), "second");

    // Each conversion appends the link's target to the note's table and puts the index of the new
    // entry in the record: 0 for the first link, 1 for the second.
    ASSERT_EQ(first->ConvertExportToLink(body), 0u);
    ASSERT_EQ(second->ConvertExportToLink(body), 0u);
    EXPECT_EQ(first->GetCDSignature(), SIG_CDLINK);
    EXPECT_EQ(first->GetLinkID(), 0u);
    EXPECT_EQ(second->GetLinkID(), 1u);
    EXPECT_EQ(Text(second->GetDescription()), "second") << "the texts move with the record";
    QDString hint;
    EXPECT_EQ(second->GetLinkedServerHint(&hint), 0u);
    EXPECT_EQ(Text(hint), "srv");
    QDLinks table;
    // The table is taken from the rich text in memory; the note has not been saved.
    ASSERT_EQ(body.GetRichTextBody()->GetLinkArray(&table), 0u);
    ASSERT_EQ(table.GetCount(), 2u);
    NOTELINK entry = table[1];
    NOTELINK want = Target(2);
    EXPECT_EQ(std::memcmp(&entry, &want, sizeof want), 0);
    // Only an export form link can enter a table. The refusal also keeps a second call from adding
    // another entry for the same link.
    EXPECT_EQ(first->ConvertExportToLink(body), QDERR_WRONG_SITUATION) << "already in link form";

    // Out of the note again: the entry's target comes back into the record.
    ASSERT_EQ(second->ConvertLinkToExport(table), 0u);
    EXPECT_EQ(second->GetCDSignature(), SIG_CDLINKEXPORT);
    // The export form has no id field, its fixed part being the header and the target, so the id
    // reads as 0.
    EXPECT_EQ(second->GetLinkID(), 0u);
    EXPECT_EQ(Text(second->GetDescription()), "second");
    EXPECT_EQ(std::memcmp(&second->GetLinkedDocumentUniversalID(), &want.note, sizeof want.note), 0);
    // The second link is already in export form, so the call succeeds without looking at the
    // table. The first still has an id, and an empty table has no entry for it.
    EXPECT_EQ(second->ConvertLinkToExport(QDLinks()), 0u) << "an export form link needs no table";
    EXPECT_EQ(first->ConvertLinkToExport(QDLinks()), QDERR_CORRUPT) << "a link form link does";

    // A table entry that is not the link's target is damage.
    ASSERT_EQ(first->SetLinkID(1), 0u);
    EXPECT_EQ(first->ConvertLinkToExport(table), QDERR_CORRUPT);
}

TEST_F(LinkFormTest, ConvertingForAMoveBetweenItems)
{
    NOTEID from = SavedComposite({{"Body", Records().Text("source").bytes}});
    NOTEID to = SavedComposite({{"Body", Records().Text("target").bytes}});
    QDNote source = Opened(from);
    QDNote target = Opened(to);
    QDRichText sourceBody = Body(source);
    QDRichText targetBody = Body(target);
    QDRTLinkBody* link = Export(Target(3), "moved");
    // This leaves entry 0 in the source note's table, which matters for the id expected at the
    // end.
    ASSERT_EQ(link->ConvertExportToLink(sourceBody), 0u);

    // The first argument is the text the link leaves and the second the one it enters; a null text
    // stands for no item.
    ASSERT_EQ(link->ConvertLinks(sourceBody, QDRichText()), 0u);
    EXPECT_EQ(link->GetCDSignature(), SIG_CDLINKEXPORT) << "into no item: the export form";
    ASSERT_EQ(link->ConvertLinks(QDRichText(), targetBody), 0u);
    EXPECT_EQ(link->GetCDSignature(), SIG_CDLINK) << "into an item of a note: that note's table";
    // Between two notes the link passes through both tables: its target is read by way of the old
    // one and entered in the new one. Entry 0 from the first conversion is still there and is not
    // reused although its target is the same, so the id is 1.
    ASSERT_EQ(link->ConvertLinks(targetBody, sourceBody), 0u);
    EXPECT_EQ(link->GetLinkID(), 1u) << "a new entry of the other note's table";
    // With no item on either side there is nothing to convert, and the link keeps the form it had.
    EXPECT_EQ(link->ConvertLinks(QDRichText(), QDRichText()), 0u);
    EXPECT_EQ(link->GetCDSignature(), SIG_CDLINK);
}

TEST_F(LinkFormTest, RenumberingMovesTheIdsFromTheFirstOn)
{
    // Ids from first on move by delta and lower ones stay: with first 5 and delta 2, id 4 stays 4
    // and 5 becomes 7. The id is a 16-bit field, so 0 moved by -1 wraps to 65535.
    struct Case {
        DWORD first;
        LONG delta;
        DWORD before, after;
    } cases[] = {
        {5, 2, 4, 4},
        {5, 2, 5, 7},
        {5, 2, 7, 9},
        {0, -1, 0, 65535},
        {3, -1, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " from " + std::to_string(c.first));
        // A link made from its type alone is in link form, and SetLinkID takes an id without there
        // being a table to check it against.
        QDRTObject object(new QDRTLinkBody(QDRTTYPE_DATABASE_LINK));
        auto* link = static_cast<QDRTLinkBody*>(object.GetRTObjectBody());
        ASSERT_EQ(link->SetLinkID(c.before), 0u);
        ASSERT_EQ(link->ResetLinkIDs(c.first, c.delta), 0u);
        EXPECT_EQ(link->GetLinkID(), c.after);
    }
    // An export form link in no item has no table to enter.
    QDRTLinkBody* loose = Export(Target(4), "loose");
    // Renumbering needs a link that has an id or can get one, and this one has neither, so the
    // call fails instead of passing it over.
    EXPECT_EQ(loose->ResetLinkIDs(0, 1), QDERR_CORRUPT);
}

}  // namespace
}  // namespace qdtest

namespace qdtest {
namespace {

// The records are built byte by byte and handed to the link body's constructor, without a parse of
// the whole text, so a failure points at the reading of the record itself.
class StoredExportLinkTest : public RichTextTreeTest {
protected:
    /* An export form record of the target and text area, as a writer stores it. */
    static std::string Record(const NOTELINK& target, const std::string& area, unsigned length = 0)
    {
        std::string link(reinterpret_cast<const char*>(&target), sizeof target);
        // The fixed part is 44 bytes: two 16-bit words and the 40 bytes of the target. A length of
        // 0 means the true one, so an area of 8 bytes gives 52.
        return Le16(0xFF92) + Le16(length ? length : 44 + (unsigned)area.size()) + link + area;
    }
};

TEST_F(StoredExportLinkTest, StoredExportFormRecordsReadTheirTargetAndTexts)
{
    // The kind of link follows from which ids are set: the file alone is a database, a view id
    // makes it a view, and a note id makes it a document.
    NOTELINK database{}, view{}, document{};
    database.file = view.file = document.file = {5, 6};
    view.view = document.view = {{1, 2}, {3, 4}};
    document.note = {{7, 8}, {9, 10}};
    // The anchor case has the same target as the document case; only its third text makes it an
    // anchor link.
    struct Case {
        const char* what;
        NOTELINK target;
        std::string area;
        QDRTTYPE type;
        const char* description;
        const char* anchor;
    } cases[] = {
        {"a database", database, std::string("Sales\0\0\0", 8), QDRTTYPE_DATABASE_LINK, "Sales", ""},
        {"a view", view, std::string("V\0srv\0\0", 7), QDRTTYPE_VIEW_LINK, "V", ""},
        {"a document", document, std::string("D\0\0\0", 4), QDRTTYPE_DOCUMENT_LINK, "D", ""},
        {"an anchor", document, std::string("A\0\0here\0", 8), QDRTTYPE_ANCHOR_LINK, "A", "here"},
        {"no text area", database, std::string(), QDRTTYPE_DATABASE_LINK, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string record = Record(c.target, c.area);
        Load(Records().Raw(record));
        // The table can be empty because an export form record carries its own target.
        QDLinks none;
        QDRTObject object(new QDRTLinkBody(0xFF92, Pool(), Offset(0), (DWORD)record.size(), &none, &session));
        auto* link = static_cast<QDRTLinkBody*>(object.GetRTObjectBody());
        EXPECT_EQ(object.GetType(), c.type);
        EXPECT_EQ(std::string(link->GetDescription().GetPlatformTextPtr()), c.description);
        EXPECT_EQ(std::string(link->GetAnchorText().GetPlatformTextPtr()), c.anchor);
        // The whole target is compared, so ids that should be zero are checked too.
        EXPECT_EQ(std::memcmp(&link->LinkTarget, &c.target, sizeof c.target), 0);
        EXPECT_EQ(link->GetLinkID(), 0u);
        // The body was made on the note's pool, so it is let go before the note is closed.
        object = QDRTObject();
        CloseNote();
    }

    // A record shorter than its fixed part is damage, not a link to a made-up target.
    std::string shortRecord = Le16(0xFF92) + Le16(20) + std::string(16, '\x01');
    Load(Records().Raw(shortRecord));
    QDLinks none;
    // A constructor has no status to return, so the error code itself is thrown.
    EXPECT_THROW(QDRTLinkBody(0xFF92, Pool(), Offset(0), (DWORD)shortRecord.size(), &none, &session), QDRESULT);
}

TEST_F(StoredExportLinkTest, TextsThatWouldOverflowTheLengthAreRefused)
{
    NOTELINK target{};
    target.file = {5, 6};
    // The longest record: its even stored size still fits the 16-bit length.
    const std::string longest(65534 - 44 - 3, 'x');
    // Null view and note pointers leave those ids out, which makes this a database link.
    QDRTObject fits(new QDRTLinkBody(target.file, nullptr, nullptr, QDString(longest.c_str()), QDString(""),
                                     QDString(""), &session));
    DWORD length = 0;
    fits.GetRTObjectBody()->GetCDSignatureAndLength(&length);
    EXPECT_EQ(length, 65534u);
    auto* link = static_cast<QDRTLinkBody*>(fits.GetRTObjectBody());
    // The description alone fills the record, so the limit applies to all three texts together and
    // not to each one.
    EXPECT_EQ(link->SetAnchorText(QDString("y")), QDERR_INVALID_PARAMETER) << "one byte more does not fit";
    EXPECT_EQ(link->GetAnchorText().GetLength(), 0u) << "and nothing was written";
    // The constructor meets the same limit as the setter but reports it by throwing.
    EXPECT_THROW(QDRTLinkBody(target.file, nullptr, nullptr, QDString((longest + "x").c_str()), QDString(""),
                              QDString(""), &session),
                 QDRESULT);
}

}  // namespace
}  // namespace qdtest
