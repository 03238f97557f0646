/*
 * rtlinkform_test.cpp: links moving between the link form of a note's rich text and the export
 * form: entering the target note's link table, leaving the source note's, and the renumbering of
 * link ids.
 */
#include <cstring>
#include <string>

#include "qdlinks.h"
#include "qdrtcrsr.h"
#include "qdrtlink.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

class LinkFormTest : public RichTextTest {
protected:
    /* The rich text of a saved note's "Body", parsed. */
    QDRichText Body(QDNote& note)
    {
        QDRichText text;
        EXPECT_EQ(note.GetItem(QDString("Body"), &text), 0u);
        QDRTCursor start;
        EXPECT_EQ(text.GetCursor(&start), 0u);
        return text;
    }
    QDRTLinkBody* Export(const NOTELINK& target, const char* description)
    {
        links.push_back(QDRTObject(new QDRTLinkBody(target.file, &target.view, &target.note, QDString(description),
                                                    QDString("srv"), QDString(""), &session)));
        return static_cast<QDRTLinkBody*>(links.back().GetRTObjectBody());
    }
    static NOTELINK Target(DWORD n)
    {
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
    NOTEID id = SavedComposite({{"Body", Records().Text("links").bytes}});
    QDNote note = Opened(id);
    QDRichText body = Body(note);
    QDRTLinkBody* first = Export(Target(1), "first");
    QDRTLinkBody* second = Export(Target(2), "second");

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
    ASSERT_EQ(body.GetRichTextBody()->GetLinkArray(&table), 0u);
    ASSERT_EQ(table.GetCount(), 2u);
    NOTELINK entry = table[1];
    NOTELINK want = Target(2);
    EXPECT_EQ(std::memcmp(&entry, &want, sizeof want), 0);
    EXPECT_EQ(first->ConvertExportToLink(body), QDERR_WRONG_SITUATION) << "already in link form";

    // Out of the note again: the entry's target comes back into the record.
    ASSERT_EQ(second->ConvertLinkToExport(table), 0u);
    EXPECT_EQ(second->GetCDSignature(), SIG_CDLINKEXPORT);
    EXPECT_EQ(second->GetLinkID(), 0u);
    EXPECT_EQ(Text(second->GetDescription()), "second");
    EXPECT_EQ(std::memcmp(&second->GetLinkedDocumentUniversalID(), &want.note, sizeof want.note), 0);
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
    ASSERT_EQ(link->ConvertExportToLink(sourceBody), 0u);

    ASSERT_EQ(link->ConvertLinks(sourceBody, QDRichText()), 0u);
    EXPECT_EQ(link->GetCDSignature(), SIG_CDLINKEXPORT) << "into no item: the export form";
    ASSERT_EQ(link->ConvertLinks(QDRichText(), targetBody), 0u);
    EXPECT_EQ(link->GetCDSignature(), SIG_CDLINK) << "into an item of a note: that note's table";
    ASSERT_EQ(link->ConvertLinks(targetBody, sourceBody), 0u);
    EXPECT_EQ(link->GetLinkID(), 1u) << "a new entry of the other note's table";
    EXPECT_EQ(link->ConvertLinks(QDRichText(), QDRichText()), 0u);
    EXPECT_EQ(link->GetCDSignature(), SIG_CDLINK);
}

TEST_F(LinkFormTest, RenumberingMovesTheIdsFromTheFirstOn)
{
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
        QDRTObject object(new QDRTLinkBody(QDRTTYPE_DATABASE_LINK));
        auto* link = static_cast<QDRTLinkBody*>(object.GetRTObjectBody());
        ASSERT_EQ(link->SetLinkID(c.before), 0u);
        ASSERT_EQ(link->ResetLinkIDs(c.first, c.delta), 0u);
        EXPECT_EQ(link->GetLinkID(), c.after);
    }
    // An export form link in no item has no table to enter.
    QDRTLinkBody* loose = Export(Target(4), "loose");
    EXPECT_EQ(loose->ResetLinkIDs(0, 1), QDERR_CORRUPT);
}

}  // namespace
}  // namespace qdtest
