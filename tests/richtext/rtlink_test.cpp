/*
 * rtlink_test.cpp: link records of a saved note's rich text read as link objects: their targets
 * from the note's link table, their three texts however many the record holds, and changes of id
 * and description written back into the record.
 */
#include "qdrtlink.h"
#include "rttree.h"

namespace qdtest {
namespace {

// Parsed leaves the note id, the open note and the rich text in the members, so a test can change
// links through the returned container, save the note and compare the stored bytes with what it
// expects.
class LinkTest : public RichTextTreeTest {
protected:
    // The length field counts the signature, itself and the id, 6 bytes in all, plus the text
    // area: an area of "Only" gives 10. The id is the index of the target in the note's link
    // table.
    static std::string LinkRecord(unsigned id, const std::string& area)
    {
        return Le16(0xFF91) + Le16(6 + (unsigned)area.size()) + Le16(id) + area;
    }
    /* A link table of a database link (entry 0) and a document link (entry 1). */
    static std::string LinkTable()
    {
        // Zero initialization matters here: entry 0 keeps a zero view and note, and that alone
        // makes a link with id 0 a database link.
        NOTELINK links[2] = {};
        links[0].file = {1, 2};
        links[1].file = {1, 2};
        links[1].view = {{3, 4}, {5, 6}};
        links[1].note = {{7, 8}, {9, 10}};
        // The item is a 16-bit count followed by the entries as they lie in memory.
        return Le16(2) + std::string(reinterpret_cast<const char*>(links), sizeof links);
    }
    /* Opens a saved note whose "Body" holds the records and returns its parsed top container. */
    QDRTContainer Parsed(const Records& records)
    {
        NOTEHANDLE note = 0;
        WORD cls = NOTE_CLASS_DOCUMENT;
        EXPECT_EQ(0, PcNoteCreate(Handle(), &note));
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        // The body records carry only ids, so without this item the links would have no targets to
        // read.
        Append(note, "$Links", TYPE_NOTELINK_LIST, LinkTable());
        Append(note, "Body", TYPE_COMPOSITE, records.bytes);
        // Saving, closing and reopening makes the test read the records from their stored form.
        noteId = SaveAndClose(note);
        document = Opened(noteId);
        QDRichText text;
        EXPECT_EQ(document.GetItem(QDString("Body"), &text), 0u);
        rich = text;
        // Asking for a cursor is what parses the records, so damage in them shows up as the status
        // of this call and not of GetItem.
        QDRTCursor start;
        EXPECT_EQ(rich.GetCursor(&start), 0u);
        return *rich.GetRichTextBody()->GetRTContainer();
    }
    static QDRTLinkBody* LinkAt(const QDRTContainer& top, int n)
    {
        QDRTObject child = Child(top, n);
        // QDRTTYPE_LINK matches each kind of link, while GetType gives the exact kind. A child of
        // another type fails the test and yields null, so the cast is made only on a link body.
        EXPECT_TRUE(child.IsType(QDRTTYPE_LINK)) << n;
        return child.IsType(QDRTTYPE_LINK) ? static_cast<QDRTLinkBody*>(child.GetRTObjectBody()) : nullptr;
    }

    NOTEID noteId = 0;
    QDNote document;
    QDRichText rich;
};

TEST_F(LinkTest, TheTextsAreReadHoweverManyTheRecordHolds)
{
    struct Case {
        const char* name;
        unsigned id;
        std::string area;
        const char* description;
        const char* hint;
        const char* anchor;
        QDRTTYPE type;
    };
    // Zero bytes divide the area into description, server hint and anchor, and the end of the area
    // ends a text just as well. The lengths are given because a string built from the bare literal
    // would stop at its first zero byte; 22 also counts the zero byte that ends the literal. Id 1
    // reads as an anchor link when there is an anchor text and as a document link otherwise.
    const Case cases[] = {
        {"all three", 1, std::string("Sales\0Server/Org\0Top\0", 22), "Sales", "Server/Org", "Top", QDRTTYPE_ANCHOR_LINK},
        {"no text area", 0, "", "", "", "", QDRTTYPE_DATABASE_LINK},
        {"no zero byte", 0, "Sales", "Sales", "", "", QDRTTYPE_DATABASE_LINK},
        {"empty hint, then an anchor", 1, std::string("d\0\0Top\0", 7), "d", "", "Top", QDRTTYPE_ANCHOR_LINK},
        {"hint without its zero byte", 1, std::string("d\0Srv", 5), "d", "Srv", "", QDRTTYPE_DOCUMENT_LINK},
    };
    Records records;
    // The paragraph after each link takes a place of its own among the children, so case i is
    // child 2 * i: case 2 is child 4.
    for (const Case& c : cases)
        records.Raw(LinkRecord(c.id, c.area)).Paragraph();
    QDRTContainer top = Parsed(records);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        QDRTLinkBody* link = LinkAt(top, (int)(2 * i));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->GetType(), c.type);
        EXPECT_EQ(link->GetLinkID(), c.id);
        EXPECT_EQ(NativeText(link->GetDescription()), c.description);
        EXPECT_EQ(NativeText(link->GetAnchorText()), c.anchor);
        // The preset text shows that a missing hint empties the string as well as returning the
        // warning.
        QDString hint("stale");
        EXPECT_EQ(link->GetLinkedServerHint(&hint), *c.hint ? 0u : QDWARN_NOT_FOUND);
        EXPECT_EQ(NativeText(hint), c.hint);
        // Both table entries have the same file id, so this holds for either link id.
        EXPECT_EQ(link->GetLinkedDatabaseReplicaID().time, 1u) << "the target comes from the table";
    }
    // Child 2 is the second case, whose id 0 leads to the entry with the zero view.
    EXPECT_EQ(LinkAt(top, 2)->GetLinkedViewUniversalID().note.time, 0u) << "a database link has no view";
    // No link was changed, so the container is marked dirty by hand to have the save write the
    // records out again.
    ASSERT_EQ(top.SetDirty(1), 0u);
    ASSERT_EQ(document.Save(), 0u);
    EXPECT_EQ(StoredValues(noteId, "Body"), std::vector<std::string>{records.bytes}) << "written back byte for byte";
}

TEST_F(LinkTest, ChangesRewriteTheRecordAndRefuseWhatItsFieldsCannotHold)
{
    Records records;
    // No paragraph stands between these records, so the links are children 0 and 1.
    records.Raw(LinkRecord(1, std::string("Sales\0Srv\0Top\0", 14))).Raw(LinkRecord(0, ""));
    QDRTContainer top = Parsed(records);
    QDRTLinkBody* link = LinkAt(top, 0);
    ASSERT_NE(link, nullptr);

    // This has to come before the first real change, since IsDirty could not tell the difference
    // afterwards.
    ASSERT_EQ(link->SetLinkID(1), 0u);
    EXPECT_FALSE(link->IsDirty()) << "the same id writes nothing";
    // The low 16 bits of 0x10000 are 0, so a truncated write would read back as 0; the id of 1
    // below shows that nothing was written.
    EXPECT_EQ(link->SetLinkID(0x10000), QDERR_INVALID_PARAMETER) << "beyond the 16-bit field";
    EXPECT_EQ(link->GetLinkID(), 1u);
    ASSERT_EQ(link->SetLinkID(0), 0u);
    EXPECT_EQ(link->GetLinkID(), 0u);

    struct Case {
        const char* description;
        std::string area;
    };
    // The cases run on the same link, each starting from the one before: the same length, then
    // four bytes longer, then eight shorter. The hint and anchor therefore have to move in both
    // directions.
    const Case cases[] = {
        {"Sales", std::string("Sales\0Srv\0Top\0", 14)},
        {"Inventory", std::string("Inventory\0Srv\0Top\0", 18)},
        {"S", std::string("S\0Srv\0Top\0", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        ASSERT_EQ(link->SetDescription(QDString(c.description)), 0u);
        EXPECT_EQ(NativeText(link->GetDescription()), c.description);
        EXPECT_EQ(NativeText(link->GetAnchorText()), "Top") << "the texts behind it move along";
        // The size is rounded up to an even number: areas of 14, 18 and 10 bytes give 20, 24 and
        // 16.
        EXPECT_EQ(link->RecordSize(), (6 + c.area.size() + 1) & ~1u);
    }
    // The 6 fixed bytes, this text, its zero byte and the 8 bytes of "Srv" and "Top" with theirs
    // come to 65536, and the length field ends at 65535.
    const std::string longest(0xFFFF - 6 - 8, 'x');  // one byte more than the length field holds
    EXPECT_EQ(link->SetDescription(QDString(longest.c_str())), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(NativeText(link->GetDescription()), "S") << "a refused change writes nothing";

    // This record has no text area at all, so the description has to create one.
    QDRTLinkBody* bare = LinkAt(top, 1);
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->SetDescription(QDString("Only")), 0u);
    EXPECT_EQ(NativeText(bare->GetDescription()), "Only");
    ASSERT_EQ(document.Save(), 0u);
    // The first link has id 0 since the change above. The second gains just the four letters: no
    // zero byte is added for texts it never had, and its length becomes 10.
    EXPECT_EQ(StoredValues(noteId, "Body"), std::vector<std::string>{Records()
                                                                          .Raw(LinkRecord(0, std::string("S\0Srv\0Top\0", 10)))
                                                                          .Raw(LinkRecord(0, "Only"))
                                                                          .bytes});
}

TEST_F(LinkTest, ACopyIsALinkWithTheSameTargetAndTexts)
{
    Records records;
    // With no third text, id 1 makes this a document link and not an anchor link.
    records.Raw(LinkRecord(1, std::string("Sales\0Srv\0", 10)));
    QDRTContainer top = Parsed(records);
    QDRTObject source = Child(top, 0);
    QDRTObject copy;
    ASSERT_EQ(copy.Copy(source), 0u);
    // The class id is checked before the cast, because Copy decides what kind of body the new
    // object gets.
    ASSERT_EQ(copy.GetRTObjectBody()->GetClassID(), QDCLASSID_QDRTLINKBODY);
    auto* link = static_cast<QDRTLinkBody*>(copy.GetRTObjectBody());
    EXPECT_EQ(link->GetType(), QDRTTYPE_DOCUMENT_LINK);
    EXPECT_EQ(NativeText(link->GetDescription()), "Sales");
    // The 7 comes from entry 1 of the link table, so the copy resolves its target as the source
    // does.
    EXPECT_EQ(link->GetLinkedDocumentUniversalID().file.time, 7u);
    EXPECT_EQ(link->GetSession(), source.GetRTObjectBody()->GetSession());
}

TEST_F(LinkTest, ALinkShorterThanItsFixedPartIsDamage)
{
    // Only the length field says 4: the parser refuses the record before a link is made of it.
    QDRESULT status = 0;
    Records records;
    // A length of 4 covers the signature and the length itself and leaves no room for the id. The
    // note is built here and not by Parsed, which expects the parse to succeed.
    records.Text("before").Raw(Le16(0xFF91) + Le16(4));
    NOTEHANDLE note = 0;
    WORD cls = NOTE_CLASS_DOCUMENT;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &note));
    ASSERT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
    Append(note, "Body", TYPE_COMPOSITE, records.bytes);
    QDNote opened = Opened(SaveAndClose(note));
    QDRichText text;
    ASSERT_EQ(opened.GetItem(QDString("Body"), &text), 0u);
    QDRTCursor start;
    status = text.GetCursor(&start);
    EXPECT_EQ(status, QDERR_CORRUPT);
}

}  // namespace
}  // namespace qdtest
