/*
 * rtlinkread_test.cpp: links met in stored rich text in their export form, and the lookup of a
 * view that was deleted after a link to it was made.
 */
#include <cstring>
#include <string>

#include "qddb.h"
#include "qdrtcont.h"
#include "qdrtlink.h"
#include "qdview.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

using LinkReadTest = RichTextTest;

/* A link record in export form: its fixed part carries the target, the three texts follow. */
std::string ExportLink(const NOTELINK& target, const std::string& description)
{
    // The first zero byte ends the description, the other two stand for an empty hint and an empty
    // anchor. "Sales" gives 8 bytes and so a record length of 52.
    std::string area = description + '\0' + '\0' + '\0';
    std::string record = Le16(SIG_CDLINKEXPORT) + Le16(44 + (unsigned)area.size());
    // The target is written field by field: 8 bytes for the file and 16 each for the view and the
    // note, which with the 4 header bytes make the 44 of the fixed part.
    record += Le32(target.file.time) + Le32(target.file.date);
    for (const UNID* id : {&target.view, &target.note})
        record += Le32(id->file.time) + Le32(id->file.date) + Le32(id->note.time) + Le32(id->note.date);
    return record + area;
}

TEST_F(LinkReadTest, ExportFormLinkRecordsParseAsLinks)
{
    // The note id stays zero in both targets, since a value there would turn the link into a
    // document link.
    NOTELINK toDatabase{};
    toDatabase.file = {5, 6};
    NOTELINK toView = toDatabase;
    toView.view = {{1, 2}, {3, 4}};
    const struct {
        const char* what;
        NOTELINK target;
        QDRTTYPE type;
    } cases[] = {
        {"a database", toDatabase, QDRTTYPE_DATABASE_LINK},
        {"a view", toView, QDRTTYPE_VIEW_LINK},
    };
    for (const auto& c : cases) {
        // Text on both sides shows that the link record ends where it should and adds nothing of
        // its own to the plain text, which reads "see .".
        const std::string stored = Records().Text("see ").Raw(ExportLink(c.target, "Sales")).Text(".").bytes;
        NOTEID id = SavedComposite({{"Body", stored}});
        QDNote opened = Opened(id);
        QDRichTextBody* body = Field(opened, "Body");
        ASSERT_NE(body, nullptr) << c.what;
        QDString text;
        ASSERT_EQ(body->GetText(&text), 0u) << c.what;
        EXPECT_EQ(Text(text), "see .") << c.what;
        QDRTObject link;
        // The search for the general link type finds the database and the view link alike; the
        // exact type is checked after it.
        ASSERT_EQ(body->GetRTContainer()->GetRTBaseContainerBody()->FindFirst(QDRTTYPE_LINK, link), 0u) << c.what;
        EXPECT_EQ(link.GetType(), c.type) << c.what;
        // A view link can be read through the database handle too, as each link names the database
        // its target lies in.
        QDDatabaseLink handle(link);
        EXPECT_EQ(handle.GetLinkedDatabaseReplicaID().time, 5u) << c.what;
        EXPECT_EQ(body->GetRTContainer()->GetRTBaseContainerBody()->FindFirst(QDRTTYPE_COMPOSITE_DATA, link),
                  QDWARN_NOT_FOUND)
            << c.what << ": no record stays raw";
        // Unchanged, the field is written back exactly as stored.
        EXPECT_EQ(body->Save("Body"), 0u) << c.what;
        ASSERT_EQ(opened.Save(), 0u) << c.what;
        EXPECT_EQ(StoredValues(id, "Body"), std::vector<std::string>{stored}) << c.what;
    }
}

TEST_F(LinkReadTest, AViewDeletedAfterTheLinkWasMadeIsReportedDeleted)
{
    ASSERT_EQ(0, PcDbCreate("sales.vdx", 0, FALSE, 0, 0, 0));
    QDDatabase sales;
    ASSERT_EQ(0u, sales.CreateDatabaseBody(&session, QDString("sales.vdx"), QDString("")));
    ASSERT_EQ(0u, sales.Open(0));
    QDViewFolder made;
    ASSERT_EQ(0u, sales.CreateView(QDString("By Date"), &made));
    ASSERT_EQ(0u, made.Save());
    // The ids are copied out while the view is open, because the view is closed before the link is
    // made and the note deleted.
    const UNIVERSALNOTEID viewId = *made.GetUniversalID();
    const NOTEID viewNote = made.GetNoteID();
    made.Close();
    const TIMEDATE replica = *sales.GetReplicaID();

    QDViewLink link(replica, &viewId, QDString("v"), &session);
    // The deletion goes through the handle of the open database, so it has to come before the
    // close.
    ASSERT_EQ(0, PcNoteDelete(sales.GetDatabaseBody()->GetDbHandle(), viewNote, 0));
    // With the database closed, the lookup has to find it by its replica id and open it itself.
    ASSERT_EQ(sales.Close(), 0u);
    QDViewFolder view;
    // A deleted view gets a warning of its own and the result stays null, so a caller can tell it
    // from a view that was found.
    EXPECT_EQ(link.GetLinkedView(&view), QDWARN_NOTE_DELETED_DOES_NOT);
    EXPECT_TRUE(view.IsNull());
    QDDatabase found;
    // The database is still found although its view is gone; only the view's lookup reports the
    // deletion.
    ASSERT_EQ(link.GetLinkedDatabase(&found), 0u);
    EXPECT_FALSE(found.IsOpen()) << "the database opened for the lookup is closed again";
}

}  // namespace
}  // namespace qdtest
