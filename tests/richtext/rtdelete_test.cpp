/*
 * rtdelete_test.cpp: taking content out of rich text of a saved note: selections deleted up to
 * the object after them with the paragraph repaired, hotspots dissolved in place, and links
 * removed while the note's shared link table and every rich-text item of the note stay in step.
 */
#include "qdlinks.h"
#include "qdrtlink.h"
#include "rttree.h"

namespace qdtest {
namespace {

class DeleteTest : public RichTextTreeTest {
protected:
    /* A link table of n entries, each a link to a database with a distinct replica id. */
    static std::string LinkTable(unsigned n)
    {
        std::string table = Le16(n);
        for (unsigned i = 0; i < n; ++i) {
            NOTELINK link{};
            link.file = {100 + i, 2};
            table += std::string(reinterpret_cast<const char*>(&link), sizeof link);
        }
        return table;
    }
    /* Saves and opens a document with the link table and the rich-text items, each parsed. */
    void Open(unsigned entries, const std::vector<std::pair<std::string, Records>>& items)
    {
        NOTEHANDLE note = 0;
        WORD cls = NOTE_CLASS_DOCUMENT;
        ASSERT_EQ(0, PcNoteCreate(Handle(), &note));
        ASSERT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        if (entries)
            Append(note, "$Links", TYPE_NOTELINK_LIST, LinkTable(entries));
        for (const auto& item : items)
            Append(note, item.first.c_str(), TYPE_COMPOSITE, item.second.bytes);
        noteId = SaveAndClose(note);
        document = Opened(noteId);
        for (const auto& item : items) {
            QDRichText text;
            ASSERT_EQ(document.GetItem(QDString(item.first.c_str()), &text), 0u);
            QDRTCursor start;
            ASSERT_EQ(text.GetCursor(&start), 0u);
            texts.push_back(text);
        }
    }
    QDRTContainer Top(size_t item) const { return *texts[item].GetRichTextBody()->GetRTContainer(); }
    QDRTContainerBody* TopBody(size_t item) const { return Top(item).GetRTContainerBody(); }

    /* The link ids of an item's links in document order. */
    std::vector<DWORD> LinkIDs(size_t item) const
    {
        std::vector<DWORD> ids;
        QDRTObject link;
        QDRESULT status = TopBody(item)->FindFirst(QDRTTYPE_LINK, link);
        while (status == 0) {
            ids.push_back(static_cast<QDRTLinkBody*>(link.GetRTObjectBody())->GetLinkID());
            QDRTObject next;
            status = TopBody(item)->FindNext(link, QDRTTYPE_LINK, next);
            link = next;
        }
        return ids;
    }
    /* The replica-id times of the table's entries, in order; empty when there is no table. */
    std::vector<DWORD> TableEntries() const
    {
        std::vector<DWORD> entries;
        QDLinks links;
        if (texts[0].GetRichTextBody()->GetLinkArray(&links) != 0)
            return entries;
        for (DWORD i = 0; i < links.GetCount(); ++i) {
            entries.push_back(links[i].file.time);
        }
        return entries;
    }
    static std::string TextOf(const QDRTObject& run)
    {
        QDString text;
        EXPECT_EQ(run.GetRTObjectBody()->GetText(&text), 0u);
        return text.GetPlatformTextPtr();
    }
    static int Count(const QDRTObject& container) { return (int)container.GetRTBaseContainerBody()->GetChildCount(); }
    /* The n-th link (0-based) of an item in document order. */
    QDRTObject NthLink(size_t item, int n) const
    {
        QDRTObject link;
        QDRESULT status = TopBody(item)->FindFirst(QDRTTYPE_LINK, link);
        for (int i = 0; i < n && status == 0; ++i) {
            QDRTObject next;
            status = TopBody(item)->FindNext(link, QDRTTYPE_LINK, next);
            link = next;
        }
        return link;
    }
    /* Takes an item's links of the id out of its tree, as deleting the range that held them does
     * before the table is brought into line. */
    void RemoveLinks(size_t item, DWORD id) const
    {
        QDRTObject link;
        QDRESULT status = TopBody(item)->FindFirst(QDRTTYPE_LINK, link);
        while (status == 0) {
            QDRTObject next;
            status = TopBody(item)->FindNext(link, QDRTTYPE_LINK, next);
            if (static_cast<QDRTLinkBody*>(link.GetRTObjectBody())->GetLinkID() == id) {
                ASSERT_EQ(link.RemoveThis(0), 0u);
            }
            link = next;
        }
    }

    NOTEID noteId = 0;
    QDNote document;
    std::vector<QDRichText> texts;
};

/* ---- links ---- */

TEST_F(DeleteTest, ListedLinksGoAndTheOthersMoveDownByTheListedIdsBelowThem)
{
    Records body;
    for (unsigned id : {1u, 2u, 3u, 5u, 7u})
        body.Text("t").Link(id);
    Open(8, {{"Body", body}});
    DWORD ids[] = {2, 5};
    ASSERT_EQ(TopBody(0)->DeleteLinks(2, ids), 0u);
    EXPECT_EQ(LinkIDs(0), (std::vector<DWORD>{1, 2, 5})) << "1 stays, 3 and 7 drop by one and two";
    EXPECT_TRUE(Top(0).IsDirty());
    EXPECT_EQ(TableEntries().size(), 8u) << "the table is the caller's";
    EXPECT_EQ(Thrown([&] { TopBody(0)->DeleteLinks(0, ids); }), QDERR_ASSERTION_FAILED);
    EXPECT_EQ(Thrown([&] { TopBody(0)->DeleteLinks(1, nullptr); }), QDERR_ASSERTION_FAILED);
}

TEST_F(DeleteTest, ARemovedEntryNamedTwiceIsCountedOnceInEveryItemAndInTheTable)
{
    Records body, other;
    body.Link(0).Text("a").Link(1).Text("b").Link(1).Text("c").Link(3);
    other.Text("d").Link(2).Text("e").Link(3);
    Open(4, {{"Body", body}, {"Other", other}});

    // Two link objects of the removed range named entry 1.
    RemoveLinks(0, 1);
    DWORD ids[] = {1, 1};
    ASSERT_EQ(TopBody(0)->DeleteOtherLinks(2, ids), 0u);
    EXPECT_EQ(TableEntries(), (std::vector<DWORD>{100, 102, 103})) << "one entry left the table";
    EXPECT_EQ(LinkIDs(0), (std::vector<DWORD>{0, 2}));
    EXPECT_EQ(LinkIDs(1), (std::vector<DWORD>{1, 2})) << "the other item moved down in step";

    // The links now name the entries they named before.
    ASSERT_EQ(document.Save(), 0u);
    EXPECT_EQ(TableEntries()[LinkIDs(1)[1]], 103u);
}

TEST_F(DeleteTest, WhenEveryEntryGoesTheTableAndEveryLinkOfTheNoteGo)
{
    Records body, other;
    body.Text("a").Link(0).Text("b").Link(1);
    other.Link(2).Text("c");
    Open(3, {{"Body", body}, {"Other", other}});
    // Every link of the note has left its tree.
    for (DWORD id : {0u, 1u})
        RemoveLinks(0, id);
    RemoveLinks(1, 2);
    DWORD ids[] = {0, 1, 1, 2};
    ASSERT_EQ(TopBody(0)->DeleteOtherLinks(4, ids), 0u);
    EXPECT_FALSE(document.GetNoteBody()->HasItem(QDString("$Links")));
    EXPECT_TRUE(LinkIDs(0).empty());
    EXPECT_TRUE(LinkIDs(1).empty());
    EXPECT_EQ(TextOf(Child(Top(0), 0)), "a") << "the text stays";
}

TEST_F(DeleteTest, IdsTheTableCannotHoldAreRefusedBeforeAnythingChanges)
{
    Records body;
    body.Link(0).Text("a").Link(1);
    Open(2, {{"Body", body}});
    DWORD ids[] = {0, 5};
    EXPECT_EQ(TopBody(0)->DeleteOtherLinks(2, ids), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(LinkIDs(0), (std::vector<DWORD>{0, 1}));
    EXPECT_EQ(TableEntries().size(), 2u);
    EXPECT_EQ(TopBody(0)->DeleteOtherLinks(0, ids), 0u);

    // A container in no item has no table to keep in step.
    QDRTContainer loose(new QDRTContainerBody(0));
    EXPECT_EQ(loose.GetRTContainerBody()->DeleteOtherLinks(2, ids), 0u);
}

TEST_F(DeleteTest, DeletingALinkRenumbersTheRestOfTheNote)
{
    Records body, other;
    body.Text("a").Link(0).Text("b").Link(1).Text("c");
    other.Link(1);
    Open(2, {{"Body", body}, {"Other", other}});
    QDRTObject link = Child(Top(0), 1);
    ASSERT_TRUE(link.IsType(QDRTTYPE_LINK));
    ASSERT_EQ(TopBody(0)->Delete(&link), 0u);
    EXPECT_TRUE(link.IsNull()) << "the caller's handle is emptied";
    EXPECT_EQ(LinkIDs(0), (std::vector<DWORD>{0}));
    EXPECT_EQ(LinkIDs(1), (std::vector<DWORD>{0}));
    EXPECT_EQ(TableEntries(), (std::vector<DWORD>{101}));
    EXPECT_EQ(TextOf(Child(Top(0), 1)), "b") << "only the link went";

    QDRTObject stranger(new QDRTObjectBody(0));
    EXPECT_EQ(TopBody(0)->Delete(&stranger), QDERR_RICH_TEXT_OBJECT_NOT);
    EXPECT_EQ(TopBody(0)->Delete(nullptr), QDERR_RICH_TEXT_OBJECT_INVALID);
}

TEST_F(DeleteTest, AnEntryAnotherLinkStillNamesStaysWithThatLink)
{
    // Copies of a link within the note name its entry: deleting one of them takes neither the
    // entry nor the other links of it, and the ids behind stay right.
    Records body, other;
    body.Text("a").Link(1).Text("b").Link(1).Text("c").Link(0).Text("d").Link(2);
    other.Link(1).Text("e").Link(2);
    Open(3, {{"Body", body}, {"Other", other}});
    QDRTObject copy = NthLink(0, 1);
    ASSERT_EQ(static_cast<QDRTLinkBody*>(copy.GetRTObjectBody())->GetLinkID(), 1u);
    ASSERT_EQ(TopBody(0)->Delete(&copy), 0u);
    EXPECT_EQ(LinkIDs(0), (std::vector<DWORD>{1, 0, 2})) << "the first copy keeps its entry";
    EXPECT_EQ(LinkIDs(1), (std::vector<DWORD>{1, 2})) << "so does the other item's";
    EXPECT_EQ(TableEntries(), (std::vector<DWORD>{100, 101, 102}));

    // Once the last link of entry 0 goes, the entry goes and the ids above it move down.
    QDRTObject only = NthLink(0, 1);
    ASSERT_EQ(static_cast<QDRTLinkBody*>(only.GetRTObjectBody())->GetLinkID(), 0u);
    ASSERT_EQ(TopBody(0)->Delete(&only), 0u);
    EXPECT_EQ(LinkIDs(0), (std::vector<DWORD>{0, 1}));
    EXPECT_EQ(LinkIDs(1), (std::vector<DWORD>{0, 1}));
    EXPECT_EQ(TableEntries(), (std::vector<DWORD>{101, 102}));
    ASSERT_EQ(document.Save(), 0u);
    EXPECT_EQ(TableEntries()[LinkIDs(1)[1]], 102u) << "each link still names its target";
}

TEST_F(DeleteTest, LinksThatComeInOrChangeTheirEntryAfterADeletionStillCount)
{
    // The first deletion has the tree take stock of its links; what comes in afterwards, or
    // names another entry afterwards, must count as well when the next link goes.
    Records body;
    body.Text("a").Link(0).Text("b").Link(1).Text("c").Link(2).Text("d");
    Open(3, {{"Body", body}});
    QDRTObject first = NthLink(0, 0);
    ASSERT_EQ(TopBody(0)->Delete(&first), 0u);
    ASSERT_EQ(LinkIDs(0), (std::vector<DWORD>{0, 1}));
    ASSERT_EQ(TableEntries(), (std::vector<DWORD>{101, 102}));

    // The last link is pointed at entry 0 too: deleting the other link of entry 0 keeps it.
    QDRTObject last = NthLink(0, 1);
    ASSERT_EQ(static_cast<QDRTLinkBody*>(last.GetRTObjectBody())->SetLinkID(0), 0u);
    QDRTObject other = NthLink(0, 0);
    ASSERT_EQ(TopBody(0)->Delete(&other), 0u);
    EXPECT_EQ(LinkIDs(0), (std::vector<DWORD>{0}));
    EXPECT_EQ(TableEntries(), (std::vector<DWORD>{101, 102})) << "entry 0 is still named";

    // A copy appended to the tree names entry 0 as well: the original's deletion keeps the entry.
    QDRTObject copy;
    ASSERT_EQ(copy.CopyRTObject(last, QDRTCOPYOPTIONS_SHALLOW), 0u);
    ASSERT_EQ(TopBody(0)->AppendChild(&copy), 0u);
    ASSERT_EQ(TopBody(0)->Delete(&last), 0u);
    EXPECT_EQ(LinkIDs(0), (std::vector<DWORD>{0}));
    EXPECT_EQ(TableEntries(), (std::vector<DWORD>{101, 102}));

    // The copy is the last link of entry 0: with it the entry goes.
    ASSERT_EQ(TopBody(0)->Delete(&copy), 0u);
    EXPECT_TRUE(LinkIDs(0).empty());
    EXPECT_EQ(TableEntries(), (std::vector<DWORD>{102}));
}

TEST_F(DeleteTest, DeletingAllLinksKeepsTheTable)
{
    Records body;
    body.Link(0).Text("a").Link(1);
    Open(2, {{"Body", body}});
    ASSERT_EQ(TopBody(0)->DeleteAllLinks(), 0u);
    EXPECT_TRUE(LinkIDs(0).empty());
    EXPECT_EQ(TableEntries().size(), 2u);
}

/* ---- selections ---- */

TEST_F(DeleteTest, ASelectionGoesUpToTheObjectAfterItAndItsParagraphKeepsARun)
{
    Records body;
    body.Paragraph().Raw(Le16(0x0483) + Le16(1)).Text("one").Text("two").Paragraph().Raw(Le16(0x0483) + Le16(1)).Text(
        "three");
    Open(0, {{"Body", body}});
    QDRTContainer top = Top(0);
    ASSERT_EQ(Count(top), 7);

    // Both runs of the first paragraph: it gets an empty run after its reference.
    QDRTSelection selection;
    selection.FirstSelected = Child(top, 2);
    selection.LastSelected = Child(top, 3);
    selection.CommonContainer = top;
    selection.AfterSelection = Child(top, 4);
    ASSERT_EQ(TopBody(0)->DeleteSelection(&selection), 0u);
    EXPECT_TRUE(selection.FirstSelected.IsNull());
    EXPECT_TRUE(selection.LastSelected.IsNull());
    ASSERT_EQ(Count(top), 6);
    EXPECT_TRUE(Child(top, 1).IsType(QDRTTYPE_PAB_REFERENCE));
    EXPECT_TRUE(Child(top, 2).IsType(QDRTTYPE_STYLIZED_TEXT));
    EXPECT_EQ(TextOf(Child(top, 2)), "");
    EXPECT_TRUE(Child(top, 3).IsType(QDRTTYPE_NEW_PARAGRAPH));

    // No object after the selection: everything to the end of the container goes; the second
    // paragraph keeps its separator and reference and gets an empty run.
    QDRTSelection rest;
    rest.FirstSelected = QDRTObject(Child(top, 5).GetRTObjectBody());
    rest.LastSelected = rest.FirstSelected;
    rest.CommonContainer = top;
    ASSERT_EQ(TopBody(0)->DeleteSelection(&rest), 0u);
    ASSERT_EQ(Count(top), 6);
    EXPECT_EQ(TextOf(Child(top, 5)), "");

    QDRTSelection none;
    EXPECT_EQ(TopBody(0)->DeleteSelection(&none), QDERR_SELECTION_RICH_TEXT_INVALID);
}

TEST_F(DeleteTest, AFirstParagraphWhoseOnlyRunGoesKeepsARun)
{
    // A selection inside one run has the run as its common container, and the run itself goes.
    Records body;
    body.Raw(Le16(0x0483) + Le16(1)).Text("st").Paragraph().Raw(Le16(0x0483) + Le16(1)).Text("ar");
    Open(0, {{"Body", body}});
    QDRTContainer top = Top(0);
    QDRTCursor start, end;
    ASSERT_EQ(start.Assign(static_cast<QDStylizedTextBody*>(Child(top, 1).GetRTObjectBody()), 1, 0), 0u);
    ASSERT_EQ(end.Assign(static_cast<QDStylizedTextBody*>(Child(top, 1).GetRTObjectBody()), 2, 1), 0u);
    QDRTSelection selection;
    ASSERT_EQ(TopBody(0)->IsSelectionValid(start, end, 1, &selection), 1);
    ASSERT_EQ(TopBody(0)->DeleteSelection(&selection), 0u);
    ASSERT_EQ(Count(top), 5);
    EXPECT_TRUE(Child(top, 0).IsType(QDRTTYPE_PAB_REFERENCE));
    ASSERT_TRUE(Child(top, 1).IsType(QDRTTYPE_STYLIZED_TEXT));
    EXPECT_EQ(TextOf(Child(top, 1)), "") << "the paragraph still has a place for a cursor";
    EXPECT_TRUE(Child(top, 2).IsType(QDRTTYPE_NEW_PARAGRAPH));
}

TEST_F(DeleteTest, ContainersLeftEmptyGoButNeverTheTop)
{
    Records body;
    body.Text("before");
    Open(0, {{"Body", body}});
    QDRTContainer top = Top(0);
    QDRTContainer outer(new QDRTContainerBody(0));
    QDRTContainer inner(new QDRTContainerBody(0));
    QDStylizedText only(QDString("only"));
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&outer), 0u);
    ASSERT_EQ(outer.GetRTBaseContainerBody()->AppendChild(&inner), 0u);
    ASSERT_EQ(inner.GetRTBaseContainerBody()->AppendChild(&only), 0u);

    QDRTSelection selection;
    selection.FirstSelected = only;
    selection.LastSelected = only;
    selection.CommonContainer = inner;
    ASSERT_EQ(TopBody(0)->DeleteSelection(&selection), 0u);
    EXPECT_TRUE(inner.GetRTObjectBody()->IsClosed());
    EXPECT_TRUE(outer.GetRTObjectBody()->IsClosed());
    ASSERT_EQ(Count(top), 1);
    EXPECT_EQ(TextOf(Child(top, 0)), "before");

    // The last object of the top goes, the top stays.
    QDRTSelection last;
    last.FirstSelected = Child(top, 0);
    last.LastSelected = last.FirstSelected;
    last.CommonContainer = top;
    ASSERT_EQ(TopBody(0)->DeleteSelection(&last), 0u);
    EXPECT_EQ(Count(top), 0);
    EXPECT_FALSE(top.GetRTObjectBody()->IsClosed());
}

TEST_F(DeleteTest, DeletingAHotspotTakesItsContentsAndLinksAlong)
{
    Records body;
    body.Paragraph().Raw(Le16(0x0483) + Le16(1)).Hotspot(1, "tip").Text("inside").Link(1).HotspotEnd().Link(0);
    Open(2, {{"Body", body}});
    QDRTContainer top = Top(0);
    ASSERT_EQ(Count(top), 4);
    QDRTObject popup = Child(top, 2);
    ASSERT_TRUE(popup.IsType(QDRTTYPE_TEXT_POPUP));
    ASSERT_EQ(TopBody(0)->Delete(&popup), 0u);
    ASSERT_EQ(Count(top), 4) << "the paragraph, its reference, a run for the cursor, the other link";
    EXPECT_TRUE(Child(top, 2).IsType(QDRTTYPE_STYLIZED_TEXT));
    EXPECT_EQ(LinkIDs(0), (std::vector<DWORD>{0}));
    EXPECT_EQ(TableEntries(), (std::vector<DWORD>{100})) << "the entry of the link inside went";
    ASSERT_EQ(document.Save(), 0u);
}

/* ---- dissolving hotspots ---- */

TEST_F(DeleteTest, ADissolvedHotspotLeavesItsContentsAndDropsRunsThatOnlyHeldACursor)
{
    Records body;
    body.Text("x");
    Open(0, {{"Body", body}});
    QDRTContainer top = Top(0);
    ASSERT_EQ(top.GetRTBaseContainerBody()->RemoveAllChildren(), 0u);
    auto hotspot = [] {
        QDRTContainer h(new QDRTContainerBody(0));
        h.GetRTObjectBody()->SetRTType(QDRTTYPE_HOTSPOT);
        return h;
    };
    auto add = [](const QDRTObject& to, QDRTObject object) {
        ASSERT_EQ(to.GetRTBaseContainerBody()->AppendChild(&object), 0u);
    };

    // empty run, hotspot holding "text", empty run: "text" alone is left.
    QDRTContainer first = hotspot();
    add(top, QDStylizedText(QDString("")));
    add(top, first);
    add(first, QDStylizedText(QDString("text")));
    add(top, QDStylizedText(QDString("")));
    ASSERT_EQ(TopBody(0)->ClearHotspotContainer(first.GetRTBaseContainerBody()), 0u);
    ASSERT_EQ(Count(top), 1);
    EXPECT_EQ(TextOf(Child(top, 0)), "text");

    // An empty hotspot at the end after an empty run: the run stays, nothing follows it.
    ASSERT_EQ(top.GetRTBaseContainerBody()->RemoveAllChildren(), 0u);
    QDRTContainer second = hotspot();
    add(top, QDStylizedText(QDString("")));
    add(top, second);
    ASSERT_EQ(TopBody(0)->ClearHotspotContainer(second.GetRTBaseContainerBody()), 0u);
    ASSERT_EQ(Count(top), 1);
    EXPECT_TRUE(Child(top, 0).IsType(QDRTTYPE_STYLIZED_TEXT));

    EXPECT_EQ(TopBody(0)->ClearHotspotContainer(nullptr), QDERR_NULL_POINTER);
    QDRTContainer loose = hotspot();
    EXPECT_EQ(TopBody(0)->ClearHotspotContainer(loose.GetRTBaseContainerBody()), QDERR_UNINITIALIZED_ARGUMENT);
}

}  // namespace
}  // namespace qdtest
