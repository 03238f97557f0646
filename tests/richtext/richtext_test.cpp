/*
 * richtext_test.cpp: rich-text fields of one or more items read as one body, edited and saved
 * back, attachment icons and OLE objects taken out, copies into other notes with their faces and
 * links, and the note's refresh keeping a body for every composite item.
 */
#include <string>

#include "qdattach.h"
#include "qdlinks.h"
#include "qdoleobj.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

using RichTextFieldTest = RichTextTest;

TEST_F(RichTextFieldTest, AFieldOfTwoItemsIsOneBodyWithAFurtherPiece)
{
    // The two "Body" items are separated by "Other", so joining them must go by name and not by
    // position. Three stored items give an item count of 2.
    NOTEID id = SavedComposite({{"Body", Records().Text("first ").bytes},
                                {"Other", Records().Text("other").bytes},
                                {"Body", Records().Paragraph().Text("second").bytes}});
    QDNote note = Opened(id);
    EXPECT_EQ(note.GetItemCount(), 2u);
    QDRichTextBody* body = Field(note, "Body");
    ASSERT_NE(body, nullptr);
    // The count covers further pieces and leaves out the first item, so a field of two items
    // reports 1, and index 0 names the second item.
    ASSERT_EQ(body->GetBlockIDCount(), 1u);
    BLOCKID piece{}, value{};
    DWORD length = 0;
    body->GetBlockID(0, &piece, &value, &length);
    // The body answers to the id of the piece's item, but not to the id of that item's value.
    EXPECT_TRUE(body->IsBlockID(piece));
    EXPECT_FALSE(body->IsBlockID(value));
    // The qualified call skips the override and gives the size of the first piece alone; the
    // override adds the length of each further piece.
    EXPECT_EQ(body->GetValueSize(), body->QDItemBody::GetValueSize() + length);
    // Index 1 is one past the single further piece. The error arrives as an exception here, not as
    // a return value.
    EXPECT_EQ(Thrown([&] { body->GetBlockID(1, nullptr, &value, &length); }), QDERR_OUT_OF_RANGE);
    QDString text;
    ASSERT_EQ(body->GetText(&text), 0u);
    EXPECT_EQ(Text(text), "first \nsecond");

    // A change is saved back as a new field: the old pieces go, the note's second open sees it.
    ASSERT_EQ(body->Append(QDString(" more"), 0), 0u);
    EXPECT_TRUE(note.IsModified());
    QDNote again = SaveAndReopen(note);
    auto values = StoredValues(id, "Body");
    ASSERT_EQ(values.size(), 1u) << "the content fits one item";
    // The two pieces are joined in their stored order, and the appended text keeps a text record
    // of its own instead of being merged into "second".
    EXPECT_EQ(values[0], Records().Text("first ").Paragraph().Text("second").Text(" more").bytes);
    ASSERT_EQ(Field(again, "Body")->GetText(&text), 0u);
    EXPECT_EQ(Text(text), "first \nsecond more");
}

TEST_F(RichTextFieldTest, LargeContentIsSavedInItemsOfAtMostTheBlockSize)
{
    NOTEID id = SavedComposite({{"Body", Records().Text("start").bytes}});
    QDNote note = Opened(id);
    std::string line(1000, 'x');
    std::string all;
    // 60 lines of 1001 characters make 60060, which still fits one string. Setting that and then
    // appending it again gives the field 120120 characters, more than a single string can carry.
    for (int i = 0; i < 60; ++i)
        all += line + "\n";
    ASSERT_EQ(Field(note, "Body")->SetValue(QDString(all.c_str()), 0), 0u);
    ASSERT_EQ(Field(note, "Body")->Append(QDString(all.c_str()), 0), 0u);
    all += all;
    QDNote again = SaveAndReopen(note);
    auto values = StoredValues(id, "Body");
    ASSERT_GE(values.size(), 3u);
    for (const auto& v : values)
        EXPECT_LE(v.size() + 2, QDRICHTEXT_BLOCK_SIZE);
    QDRichTextBody* body = Field(again, "Body");
    // As above, the first item is not counted among the further pieces.
    EXPECT_EQ(body->GetBlockIDCount(), values.size() - 1);
    QDString text;
    // The warning comes together with usable text: the first 65533 of the 120120 characters are
    // delivered and the rest is left out.
    ASSERT_EQ(body->GetText(&text), QDWARN_RICH_TEXT_ITEM_MORE);
    EXPECT_EQ(text.GetBufLength(), 0xFFFDu) << "the plain text stops short of the longest string";

    // Deleting the field deletes every piece.
    QDRichText handle;
    // The handle is fetched from the reopened note and stands for the whole field, so one
    // DeleteItem has to remove the later items of that name as well.
    ASSERT_EQ(again.GetItem(QDString("Body"), &handle), 0u);
    ASSERT_EQ(again.DeleteItem(&handle), 0u);
    EXPECT_FALSE(again.HasItem(QDString("Body")));
}

TEST_F(RichTextFieldTest, AMalformedFieldLeavesTheNoteOpenable)
{
    // The first record claims 200 bytes where 13 are present. The second has a zero high byte,
    // which announces a four-byte length, but ends after two of those bytes. The third gives a
    // length of 1, less than the four bytes that hold signature and length.
    const std::string cases[] = {
        Le16(0xFF85) + Le16(200) + Le32(QDFONTID_DEFAULT) + "short",  // length past the value
        Le16(0x0085) + Le16(3),                                        // long header cut short
        Le16(0xFF85) + Le16(1) + Le32(0),                              // length below its header
    };
    for (const auto& value : cases) {
        NOTEID id = SavedComposite({{"Body", value}, {"Fine", Records().Text("ok").bytes}});
        QDNote note(Db(), id);
        // Opening succeeds although "Body" is damaged; the error shows when the field's records
        // are asked for.
        ASSERT_EQ(note.Open(), 0u);
        QDString text;
        EXPECT_EQ(Field(note, "Body")->GetText(&text), QDERR_CORRUPT);
        // A yes-or-no question has no way to return an error, so an unreadable field answers
        // false.
        EXPECT_FALSE(Field(note, "Body")->HasLinks());
        // Damage in one field does not reach its neighbour in the same note.
        EXPECT_EQ(Field(note, "Fine")->GetText(&text), 0u);
        EXPECT_EQ(note.Save(), 0u) << "an unread field is not written";
    }
}

TEST_F(RichTextFieldTest, DeleteAttachmentTakesTheIconOutOfEveryRichText)
{
    std::string path = WriteFile("a.txt", "attached bytes");
    // Two icons stand in a row, each with a caption and its own hotspot end. Taking out "a.txt"
    // must remove the stretch from its icon through its caption to the matching end, and leave the
    // "b.txt" group untouched.
    NOTEID id = SavedComposite({{"Body", Records().Text("see ").Icon("b.txt").Text(" b").HotspotEnd()
                                              .Icon("a.txt").Text(" - a.txt").HotspotEnd().Text(" end").bytes}});
    QDNote note = Opened(id);
    QDNoteBody* body = note.GetNoteBody();
    // The stored rich text has just the icon. The file itself is attached here, so that the delete
    // has an attachment in the note to remove.
    ASSERT_EQ(body->CreateAttachment(QDString(path.c_str()), 1, QDString(), 0, nullptr), 0u);
    ASSERT_EQ(body->DeleteAttachment(QDString("a.txt"), 1), 0u);
    EXPECT_FALSE(body->HasAttachments());
    // Asking the field directly shows that the note's delete has already taken the icon out.
    EXPECT_EQ(Field(note, "Body")->DeleteAttachment(QDString("a.txt"), 0), QDWARN_NOT_FOUND);
    QDNote again = SaveAndReopen(note);
    auto values = StoredValues(id, "Body");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], Records().Text("see ").Icon("b.txt").Text(" b").HotspotEnd().Text(" end").bytes);
}

TEST_F(RichTextFieldTest, LinksAndOLEObjectsAreFoundAndRemoved)
{
    // One link stands free in the text and another inside a hotspot, with an OLE object between
    // them, so each removal has neighbours it must leave alone.
    NOTEID id = SavedComposite({{"Body", Records().Text("a").Link(0).OLEBegin("EXT1").Text("pic").OLEEnd()
                                              .Hotspot(11, "d").Text("in link").Link(1).HotspotEnd().bytes}});
    QDNote note = Opened(id);
    QDRichTextBody* body = Field(note, "Body");
    EXPECT_TRUE(body->HasLinks());
    EXPECT_TRUE(note.HasLinks());
    // The object goes as a whole, including the "pic" run between its begin and end records.
    EXPECT_EQ(body->DeleteOLEObject(QDString("ext1"), 0), 0u) << "names compare without case";
    EXPECT_EQ(body->DeleteOLEObject(QDString("EXT1"), 0), QDWARN_NOT_FOUND);
    // Removes the free link, the hotspot's begin and end, and the link inside it, but keeps the
    // hotspot's text: "in link" survives as an ordinary run.
    ASSERT_EQ(body->DeleteAllLinks(), 0u);
    EXPECT_FALSE(body->HasLinks());
    SaveAndReopen(note);
    EXPECT_EQ(StoredValues(id, "Body")[0], Records().Text("a").Text("in link").bytes);
}

TEST_F(RichTextFieldTest, DeleteOLEObjectTakesTheObjectOutOfRichTextFirst)
{
    // The object is recorded twice: as begin and end records in the rich text, and as an
    // information item of the note. Deleting it through the note has to clear both.
    NOTEID id = SavedComposite({{"Body", Records().Text("a").OLEBegin("EXT1").Text("pic").OLEEnd().Text("b").bytes},
                                {"$OLEOBJINFO", OLEInfoValue("EXT1")}});
    QDNote note = Opened(id);
    ASSERT_TRUE(note.HasOLEObjects());
    ASSERT_EQ(note.GetNoteBody()->DeleteOLEObject(QDString("EXT1"), 1), 0u);
    EXPECT_FALSE(note.HasOLEObjects());
    SaveAndReopen(note);
    EXPECT_EQ(StoredValues(id, "Body")[0], Records().Text("a").Text("b").bytes);
    EXPECT_TRUE(StoredValues(id, "$OLEOBJINFO").empty());
}

TEST_F(RichTextFieldTest, NewRichTextFromTextBecomesAnItem)
{
    const struct {
        WORD noteclass;
        std::string stored;
        std::string text;
    } cases[] = {
        {NOTE_CLASS_DOCUMENT, Records().Text("Hello").Text(" there").bytes, "Hello there"},
        {NOTE_CLASS_FORM, Records().Paragraph().Text("Hello").Text(" there").bytes, "\nHello there"},
    };
    for (const auto& c : cases) {
        NOTEID id = SavedComposite({{"Other", Records().bytes}}, c.noteclass);
        QDNote note = Opened(id);
        QDRichText text;
        // The overload that takes a note gives the empty handle its body, so it works once per
        // handle. The second call is refused, and the overload without a note does the further
        // appending.
        ASSERT_EQ(text.Append(QDString("Hello"), 0, note.GetNoteBody()), 0u);
        EXPECT_EQ(text.Append(QDString(" there"), 0, note.GetNoteBody()), QDERR_INAPPROPRIATE_FUNCTION);
        ASSERT_EQ(text.Append(QDString(" there"), 0), 0u);
        EXPECT_EQ(Text(text.GetText()), c.text);
        QDRichText made;
        ASSERT_EQ(note.CreateItem(QDString("Body"), text, 0, QDITEMOPTION_NO_REPLACE, &made), 0u);
        // Even the add option is refused when the note already has rich text of this name, because
        // a second item would read as a further piece of the first.
        EXPECT_EQ(note.CreateItem(QDString("Body"), text, 0, QDITEMOPTION_ADD, nullptr),
                  QDERR_ITEM_ALREADY_EXISTS_NOTE);
        SaveAndReopen(note);
        // Comparing with a vector of one value also proves that the refused create left no second
        // item behind.
        EXPECT_EQ(StoredValues(id, "Body"), std::vector<std::string>{c.stored});
    }
}

TEST_F(RichTextFieldTest, CopyingBringsFacesAndLinksIntoTheTargetNote)
{
    NOTELINK link{};
    link.file = {7, 8};
    QDLinks links;
    ASSERT_EQ(links.SetValue(link), 0u);
    // The low byte of a font id picks the face from the table: in the source, 0x0A000006 is
    // Verdana and 0x0A000005 is Arial.
    NOTEID sourceId = SavedComposite({{"$Fonts", FontTableValue({{5, "Arial"}, {6, "Verdana"}})},
                                      {"Body", Records().Text("v", 0x0A000006).Text("a", 0x0A000005)
                                                   .Text("h", QDFONTID_DEFAULT).Link(0).bytes}});
    QDNote source = Opened(sourceId);
    ASSERT_EQ(source.CreateItem(QDString("$Links"), links, 0, QDITEMOPTION_REPLACE, nullptr), 0u);

    // A target with a table of its own: faces get its ids, links follow its own.
    NOTEID targetId = SavedComposite({{"$Fonts", FontTableValue({{5, "Verdana"}})}});
    QDNote target = Opened(targetId);
    // The target already holds an equal link at index 0. The copied one is still added behind it,
    // so the record's Link(0) becomes Link(1) and the target ends with two links.
    ASSERT_EQ(target.CreateItem(QDString("$Links"), links, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    QDRichText body;
    ASSERT_EQ(source.GetItem(QDString("Body"), &body), 0u);
    QDRichText copy;
    ASSERT_EQ(target.CreateItem(QDString("Copy"), body, 0, QDITEMOPTION_NO_REPLACE, &copy), 0u);
    QDNote saved = SaveAndReopen(target);
    // Verdana is known to the target as 5, so "v" goes from 6 to 5. Arial is new there and gets 6,
    // so "a" goes from 5 to 6. The default font id names no table entry and stays.
    EXPECT_EQ(StoredValues(targetId, "Copy")[0],
              Records().Text("v", 0x0A000005).Text("a", 0x0A000006).Text("h", QDFONTID_DEFAULT).Link(1).bytes);
    QDFontTable fonts;
    ASSERT_EQ(saved.GetNoteBody()->GetFontTable(&fonts), 0u);
    // Verdana is matched by name and reused, so just Arial is added.
    EXPECT_EQ(fonts.GetCount(), 2u);
    QDLinks targetLinks;
    ASSERT_EQ(saved.GetItem(QDString("$Links"), &targetLinks), 0u);
    EXPECT_EQ(targetLinks.GetCount(), 2u);

    // A target without tables takes the source's whole; the records stay as they are.
    NOTEID bareId = SavedComposite({{"Other", Records().Text("x").bytes}});
    QDNote bare = Opened(bareId);
    ASSERT_EQ(bare.CreateItem(QDString("Copy"), body, 0, QDITEMOPTION_NO_REPLACE, nullptr), 0u);
    QDNote bareSaved = SaveAndReopen(bare);
    QDString text;
    // With the source's tables taken over whole, the old font ids and link index keep their
    // meaning, so the bytes can be copied unchanged.
    EXPECT_EQ(StoredValues(bareId, "Copy")[0], StoredValues(sourceId, "Body")[0]);
    EXPECT_EQ(StoredValues(bareId, "$Fonts"), StoredValues(sourceId, "$Fonts"));
    EXPECT_TRUE(bareSaved.HasItem(QDString("$Links")));
    // Reading the text has to come before the next check, since it is the reading that makes a
    // later fixup a wrong situation.
    ASSERT_EQ(Field(bareSaved, "Copy")->GetText(&text), 0u);
    EXPECT_EQ(Field(bareSaved, "Copy")->FixupReferences(Field(source, "Body")), QDERR_WRONG_SITUATION)
        << "once read, the records belong to their note";
}

TEST_F(RichTextFieldTest, RefreshKeepsABodyForEveryCompositeItem)
{
    // Items of one name are treated in two ways: the two "Body" items share one body, while the
    // two information items have one each. Four items therefore give three bodies.
    NOTEID id = SavedComposite({{"Body", Records().Text("one").bytes},
                                {"$OLEOBJINFO", OLEInfoValue("EXT1")},
                                {"Body", Records().Text("two").bytes},
                                {"$OLEOBJINFO", OLEInfoValue("EXT2")}});
    QDNote note = Opened(id);
    QDNoteBody* body = note.GetNoteBody();
    QDRichTextBody* before = Field(note, "Body");
    ASSERT_EQ(body->RefreshItems(), 0u);
    EXPECT_EQ(Field(note, "Body"), before) << "an unchanged field keeps its body";
    EXPECT_EQ(body->GetItemCount(), 3u) << "each OLE information item keeps a body of its own";
    QDOLEObject second;
    // Finding EXT2 needs the second information item, which would be lost if items of that name
    // were folded into one.
    EXPECT_EQ(body->GetOLEObject(QDString("EXT2"), &second), 0u);

    // The field gains a piece: one fresh body stands for all three.
    Append(body->GetNoteHandle(), "Body", TYPE_COMPOSITE, Records().Text("three").bytes);
    ASSERT_EQ(body->RefreshItems(), 0u);
    // The field is fetched again because the refresh replaces its body when the pieces change; the
    // pointer held in "before" is not used past this point.
    QDRichTextBody* after = Field(note, "Body");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetBlockIDCount(), 2u);
    QDString text;
    ASSERT_EQ(after->GetText(&text), 0u);
    EXPECT_EQ(Text(text), "onetwothree");
    EXPECT_EQ(body->GetItemCount(), 3u);

    // Every item walked has a body that stands for it.
    ASSERT_EQ(body->RefreshItems(), 0u);
    BLOCKID item{};
    // Walks the items at the level of the note handle, each step starting from the id just
    // returned, until the status reports no further item. The later pieces of "Body" are visited
    // too and must lead to a body like the first.
    STATUS status = PcItemInfo(body->GetNoteHandle(), nullptr, 0, &item, nullptr, nullptr, nullptr);
    for (; status == NOERROR; status = PcItemInfoNext(body->GetNoteHandle(), item, nullptr, 0, &item, nullptr,
                                                      nullptr, nullptr))
        EXPECT_EQ(body->GetItem(item, nullptr), 0u);
}

}  // namespace
}  // namespace qdtest
