/*
 * rtcreate_test.cpp: creating elements in the rich text of a saved note: attachment icons and the
 * file attachments behind them (refusals come before the note changes, and an icon that cannot
 * be placed takes its attachment with it), free attachment names, and the checks that keep form
 * fields and subform references out of rich text that cannot hold them.
 */
#include "qdattach.h"
#include "qdoleobj.h"
#include "qdrtattach.h"
#include "qdhotspt.h"
#include "qdrtgrph.h"
#include "rttree.h"

namespace qdtest {
namespace {

// Opens a saved note with one run of text in its "Body" and gives tests the handles they need to
// create elements in it. Open stores the note, reads it back and has the item parsed, so the tree
// comes from stored records. A test then calls a Create method on top, on the run or on the item
// itself, and checks both sides: what the tree holds and what the note holds as attachments. A
// failure must leave the two in agreement.
class CreateTest : public RichTextTreeTest {
protected:
    using RichTextTreeTest::RichTextTreeTest;
    /* A saved note of the class whose "Body" holds one run, opened and parsed. */
    void Open(WORD cls = NOTE_CLASS_DOCUMENT)
    {
        NOTEID id = SavedComposite({{"Body", Records().Text("text").bytes}}, cls);
        document = Opened(id);
        ASSERT_EQ(document.GetItem(QDString("Body"), &text), 0u);
        QDRTCursor start;
        // Asking for a cursor is what parses the item. Until then the item has no tree to take top
        // from, which a later test shows with IsInitialized.
        ASSERT_EQ(text.GetCursor(&start), 0u);
        top = *text.GetRichTextBody()->GetRTContainer();
        run = Child(top, 0);
        ASSERT_TRUE(run.IsType(QDRTTYPE_STYLIZED_TEXT));
        // The cursor stands at the end of the run, inside the tree under top. Tests use it
        // wherever they need a cursor that is not itself the reason for a refusal.
        ASSERT_EQ(run.GetEndCursor(&inRun), 0u);
        file = WriteFile("report.txt", "the report");
    }
    static int Count(const QDRTObject& container) { return (int)container.GetRTBaseContainerBody()->GetChildCount(); }
    // Answers 1 or 0 for the one name "report.txt"; it does not count the note's attachments.
    DWORD Attachments() { return document.GetNoteBody()->FindAttachment(QDString("report.txt")) ? 1u : 0u; }

    // Members are destroyed in reverse order of declaration, so the cursor, the run, the container
    // and the item go before the note they came from. Tests that open the note again drop top,
    // text and document in the same order.
    QDNote document;
    QDRichText text;
    QDRTContainer top;
    QDStylizedText run;
    QDRTCursor inRun;
    std::string file;
};

TEST_F(CreateTest, RefusalsComeBeforeTheNoteGainsAnAttachment)
{
    Open();
    QDString path(file.c_str());
    QDRTAttachment out;
    EXPECT_EQ(top.GetRTContainerBody()->CreateAttachment(path, nullptr, &out), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Attachments(), 0u) << "a null cursor is refused before the file is attached";

    // The cursor is a proper one, but it points into a run outside the tree under top, so the
    // container cannot insert there.
    QDStylizedText elsewhere(QDString("loose"));
    QDRTCursor foreign;
    ASSERT_EQ(elsewhere.GetEndCursor(&foreign), 0u);
    EXPECT_EQ(top.GetRTContainerBody()->CreateAttachment(path, &foreign, &out), QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_EQ(Attachments(), 0u);

    // A container of no item has no note to attach to.
    QDRTContainer loose(new QDRTContainerBody(0));
    // Once the run is a child of loose, the foreign cursor does belong to the container that is
    // asked. The refusal that follows is therefore about the missing note and not about the
    // cursor.
    ASSERT_EQ(loose.GetRTBaseContainerBody()->AppendChild(&elsewhere), 0u);
    EXPECT_EQ(loose.GetRTContainerBody()->CreateAttachment(path, &foreign, &out),
              QDERR_CANNOT_CREATE_ATTACHMENT_EMBEDDED);

    // A name the caller gives that the note already uses.
    ASSERT_EQ(document.GetNoteBody()->CreateAttachment(path, 1, QDString(""), 0, nullptr), 0u);
    // Shown first so that the next refusal can only be about the name. The call goes to the run,
    // which takes no icon, yet the name is what gets reported, so it is checked before anything is
    // inserted.
    EXPECT_EQ(inRun.IsValid(run.GetRTBaseContainerBody()), 1);
    EXPECT_EQ(run.GetRTContainerBody()->CreateAttachment(path, &inRun, QDString("report.txt"), 1, &out),
              QDERR_ITEM_ALREADY_EXISTS_NOTE);
    EXPECT_TRUE(out.IsNull());

    // An empty attachment handle, of either class, is refused even with a good cursor, because
    // there is no attachment an icon could stand for.
    EXPECT_EQ(top.GetRTContainerBody()->CreateAttachment(QDRTAttachment(), &inRun, &out),
              QDERR_CANNOT_CREATE_NEW_ATTACHMENT_2);
    EXPECT_EQ(top.GetRTContainerBody()->CreateAttachment(QDAttachment(), &inRun, &out),
              QDERR_CANNOT_CREATE_NEW_ATTACHMENT_2);
}

TEST_F(CreateTest, AnAttachmentWhoseIconCannotBePlacedIsTakenOffTheNoteAgain)
{
    Open();
    // A text run takes no attachment icon: the insertion fails after the file was attached.
    QDRTAttachment out;
    QDRESULT status = run.GetRTContainerBody()->CreateAttachment(QDString(file.c_str()), &inRun, &out);
    // The exact code is left open. QDIsError tells a real error from a mere warning, and the
    // status is printed in hex if the check fails.
    EXPECT_TRUE(QDIsError(status)) << std::hex << status;
    EXPECT_EQ(Attachments(), 0u) << "no attachment is left that no rich text shows";
    EXPECT_TRUE(out.IsNull());
    // The note is saved as well, so that the check covers what is stored and not just what was
    // open in memory.
    ASSERT_EQ(document.Save(), 0u);
    EXPECT_FALSE(document.GetNoteBody()->HasAttachments());
}

TEST_F(CreateTest, AnIconReadBackFromTheNoteKeepsItsNameTaken)
{
    Open();
    QDRTCursor end;
    ASSERT_EQ(top.GetEndCursor(&end), 0u);
    QDRTAttachment first;
    // No name is given and "report.txt" is not taken yet, so the attachment gets the file's own
    // name unchanged.
    ASSERT_EQ(top.GetRTContainerBody()->CreateAttachment(QDString(file.c_str()), &end, &first), 0u);
    EXPECT_STREQ(first.GetRTAttachmentBody()->GetAttachmentName().GetPlatformTextPtr(), "report.txt");
    ASSERT_EQ(document.Save(), 0u);
    const NOTEID id = document.GetNoteID();
    // The handles are let go before the note is opened again, so that what follows works on the
    // tree read from the stored records and not on the one that was just built.
    top = QDRTContainer();
    text = QDRichText();
    document = QDNote();

    // Read back, the icon is a parsed element of the attachment kind, not the class that made it:
    // its name still counts as taken, so the second icon gets a free one.
    document = Opened(id);
    ASSERT_EQ(document.GetItem(QDString("Body"), &text), 0u);
    QDRTCursor again;
    ASSERT_EQ(text.GetCursor(&again), 0u);
    top = *text.GetRichTextBody()->GetRTContainer();
    // The first use of this cursor was to have the item parsed. It is now overwritten with the end
    // of the container, where the second icon goes.
    ASSERT_EQ(top.GetEndCursor(&again), 0u);
    QDRTAttachment second;
    ASSERT_EQ(top.GetRTContainerBody()->CreateAttachment(QDString(file.c_str()), &again, &second), 0u);
    EXPECT_STREQ(second.GetRTAttachmentBody()->GetAttachmentName().GetPlatformTextPtr(), "report.tx1");
}

TEST_F(CreateTest, AFreeAttachmentNameCountsUpAtTheEndOfTheName)
{
    Open();
    QDNoteBody* note = document.GetNoteBody();
    QDString name("report.txt");
    // The name is both input and output. The method does not look at whether the given name is
    // free; it goes straight to a counter, which takes the place of the last character:
    // "report.txt" becomes "report.tx1".
    ASSERT_EQ(QDRTAttachmentBody::GetNewAttachmentName(note, &name), 0u);
    EXPECT_STREQ(name.GetPlatformTextPtr(), "report.tx1") << "nothing attached: the first counter";
    ASSERT_EQ(note->CreateAttachment(QDString(file.c_str()), 1, QDString("report.tx1"), 0, nullptr), 0u);
    // Reset to the starting name, since the call before replaced it. With "report.tx1" now
    // attached, the counter moves on to 2.
    name = QDString("report.txt");
    ASSERT_EQ(QDRTAttachmentBody::GetNewAttachmentName(note, &name), 0u);
    EXPECT_STREQ(name.GetPlatformTextPtr(), "report.tx2");
    QDString bare("ab");
    // The counter replaces the last character even where there is no extension, so "ab" becomes
    // "a1".
    ASSERT_EQ(QDRTAttachmentBody::GetNewAttachmentName(note, &bare), 0u);
    EXPECT_STREQ(bare.GetPlatformTextPtr(), "a1");
}

TEST_F(CreateTest, AnIconNamesItsAttachmentAndFileAndShowsTheFileName)
{
    QDRTAttachment icon(QDString("/data/in/report.txt"), QDString("report1.txt"));
    QDRTAttachmentBody* body = icon.GetRTAttachmentBody();
    EXPECT_STREQ(body->GetAttachmentName().GetPlatformTextPtr(), "report1.txt");
    EXPECT_STREQ(body->GetFilename().GetPlatformTextPtr(), "report.txt");
    // The length is given because the text has zero bytes inside, at which a plain literal would
    // be cut off. Each name keeps its closing zero: 11 + 1 and 10 + 1 make 23.
    std::string data = std::string("report1.txt\0report.txt\0", 23);
    // The fixed part is 2 + 2 + 2 + 4 + 2 = 12 bytes, so the record's length field holds 12 + 23 =
    // 35, and the last fixed field holds the 23 bytes of names.
    std::string expected = Le16(0xFFA9) + Le16(12 + 23) + Le16(4) + Le32(9) + Le16(23) + data;
    std::string record(body->RecordSize(), '\0');
    ASSERT_EQ(body->Read((DWORD)record.size(), record.data(), 0), 0u);
    EXPECT_EQ(record.substr(0, expected.size()), expected);
    // The records a stored icon is read from: the built-in picture, the text record, the end.
    ASSERT_EQ(body->GetChildCount(), 3u);
    EXPECT_TRUE(Child(icon, 0).IsType(QDRTTYPE_GRAPHIC));
    std::string shown(Child(icon, 1).GetRTObjectBody()->RecordSize(), '\0');
    ASSERT_EQ(Child(icon, 1).GetRTObjectBody()->Read((DWORD)shown.size(), shown.data(), 0), 0u);
    // Eight bytes stand before the text and " - report.txt" has 13, which makes the 21 in the
    // length field. The text carries no closing zero within that length.
    EXPECT_EQ(shown.substr(0, 21), Le16(0xFF85) + Le16(21) + Le32(0x0A000001) + " - report.txt");
    EXPECT_EQ(Text(icon.GetDisplayText()), " - report.txt");
    EXPECT_TRUE(Child(icon, 2).IsType(QDRTTYPE_HOTSPOT_END));
    QDGraphic picture;
    ASSERT_EQ(icon.GetGraphic(&picture), 0u);
    QDBitmap bitmap;
    ASSERT_EQ(picture.GetBitmap(&bitmap), 0u);
    auto* bits = static_cast<QDBitmapBody*>(bitmap.GetRTObjectBody());
    EXPECT_EQ(bits->GetSegmentCount(), 1u);
    EXPECT_EQ(bits->GetColorCount(), 256u);
    EXPECT_EQ(bits->GetPatternCount(), 4u);
    EXPECT_EQ(sizeof QDRTAttachmentIconBuffer.Bytes, 1484u);

    // New names rebuild the record whole.
    ASSERT_EQ(body->SetNames(QDString("a"), QDString("b")), 0u);
    // The same 12 fixed bytes plus two names of one letter with a zero each: 12 + 2 + 2 = 16.
    // Nothing of the longer names before is left in the record.
    EXPECT_EQ(body->RecordSize(), 16u);
    EXPECT_STREQ(body->GetAttachmentName().GetPlatformTextPtr(), "a");
    EXPECT_STREQ(body->GetFilename().GetPlatformTextPtr(), "b");
    // A constructor has no status to return, so a handle of the wrong kind is refused by throwing,
    // and Thrown hands the code back for comparison.
    EXPECT_EQ(Thrown([&] { QDRTAttachment wrong(QDStylizedText(QDString("x"))); }), QDERR_CONVERSION);
}

/* The host's text in a single-byte character set, so that names outside ASCII differ in their
 * bytes between the host and the stored records. */
class Latin1CreateTest : public CreateTest {
protected:
    // The setting has to reach the base fixture when it is constructed. That is possible here
    // because CreateTest inherits the constructors of RichTextTreeTest.
    Latin1CreateTest() : CreateTest({{"NativeCharset", "ISO-8859-1"}}) {}
};

TEST_F(Latin1CreateTest, NamesOutsideAsciiReadBackAsTheHostGaveThem)
{
    const char* name = "r\xE9sum\xE9.txt";    // Latin-1 bytes, as the host hands them over
    const char* stored = "r\xC3\xA9sum\xC3\xA9.txt";  // the same name as the records keep it
    // The file name and the attachment name both hold characters outside ASCII, so each of the two
    // names in the record is tested for the way to the stored form and back.
    QDRTAttachment icon(QDString("/data/in/d\xE9j\xE0.txt"), QDString(name));
    EXPECT_STREQ(icon.GetRTAttachmentBody()->GetAttachmentName().GetPlatformTextPtr(), name);
    EXPECT_STREQ(icon.GetRTAttachmentBody()->GetFilename().GetPlatformTextPtr(), "d\xE9j\xE0.txt");

    Open();
    QDRTCursor end;
    ASSERT_EQ(top.GetEndCursor(&end), 0u);
    QDRTAttachment made;
    ASSERT_EQ(top.GetRTContainerBody()->CreateAttachment(QDString(file.c_str()), &end, QDString(name), 1, &made), 0u);
    ASSERT_EQ(document.Save(), 0u);
    const NOTEID id = document.GetNoteID();
    made = QDRTAttachment();
    top = QDRTContainer();
    text = QDRichText();
    document = QDNote();

    document = Opened(id);
    ASSERT_EQ(document.GetItem(QDString("Body"), &text), 0u);
    QDRTAttachment found;
    // No cursor is asked for first this time, so the lookup has to work on an item that was only
    // just fetched.
    ASSERT_EQ(text.GetAttachment(QDString(name), &found), 0u) << "the icon read back is found by its name";
    EXPECT_STREQ(found.GetRTAttachmentBody()->GetAttachmentName().GetPlatformTextPtr(), name);
    // The same name seen in two ways: GetPlatformTextPtr gives the host's 10 bytes, while Text
    // gives the 12 bytes of the stored form, where each accented letter takes two.
    EXPECT_EQ(Text(found.GetRTAttachmentBody()->GetAttachmentName()), stored);
    EXPECT_STREQ(found.GetRTAttachmentBody()->GetFilename().GetPlatformTextPtr(), "report.txt");
    EXPECT_NE(document.GetNoteBody()->FindAttachment(found.GetRTAttachmentBody()->GetAttachmentName()), nullptr)
        << "the name read from the icon names the note's attachment";
}

TEST_F(CreateTest, FieldsAndSubformReferencesGoOnlyWhereTheyMayStand)
{
    // Elements, as every field and reference is.
    auto object = [](QDRTTYPE type) {
        QDRTObject o(new QDRTElementBody(0));
        o.GetRTObjectBody()->SetRTType(type);
        return o;
    };
    // The field sits one level down in this container, so the check has to look inside what is
    // inserted and not just at its own type.
    QDRTContainer holder(new QDRTContainerBody(0));
    QDRTObject field = object(QDRTTYPE_TEXT_FIELD);
    ASSERT_EQ(holder.GetRTBaseContainerBody()->AppendChild(&field), 0u);

    Open(NOTE_CLASS_DOCUMENT);
    struct Case {
        const char* name;
        QDRTContainerBody* into;
        QDRTObject object;
        QDRESULT status;
    };
    QDRTContainer loose(new QDRTContainerBody(0));
    // The class of the note decides about fields: a document refuses them, whether bare or inside
    // a container, while rich text without an item has no class that could forbid them. A subform
    // reference by name needs a database, which loose does not have; a computed one is let through
    // without it.
    const Case cases[] = {
        {"a field into a document", top.GetRTContainerBody(), object(QDRTTYPE_TEXT_FIELD),
         QDERR_OPERATION_CAN_ONLY_PERFORMED_3},
        {"a container holding a field into a document", top.GetRTContainerBody(), holder,
         QDERR_OPERATION_CAN_ONLY_PERFORMED_3},
        {"plain text into a document", top.GetRTContainerBody(), QDStylizedText(QDString("t")), 0},
        {"a field into rich text of no item", loose.GetRTContainerBody(), object(QDRTTYPE_NUMBER_FIELD), 0},
        {"a named subform reference into rich text of no database", loose.GetRTContainerBody(),
         object(QDRTTYPE_SUBFORM), QDERR_SUBFORM_CONTAINED_DATABASE},
        {"a computed one there", loose.GetRTContainerBody(), object(QDRTTYPE_COMPUTED_SUBFORM), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.into->AddFieldsToForm(nullptr, c.object), c.status);
    }
}

TEST_F(CreateTest, AFormTakesFields)
{
    Open(NOTE_CLASS_FORM);
    QDRTObject field(new QDRTElementBody(0));
    field.GetRTObjectBody()->SetRTType(QDRTTYPE_TEXT_FIELD);
    // The same kind of field that a document refuses in the test before. Only the class of the
    // note differs.
    EXPECT_EQ(top.GetRTContainerBody()->AddFieldsToForm(nullptr, field), 0u);
}

TEST_F(CreateTest, TheItemChecksItsStateAndNeverParsesForAnAttachment)
{
    NOTEID id = SavedComposite({{"Body", Records().Text("text").bytes}});
    QDNote note = Opened(id);
    QDRichText unparsed;
    ASSERT_EQ(note.GetItem(QDString("Body"), &unparsed), 0u);
    QDString path(WriteFile("a.txt", "a").c_str());
    QDRTCursor cursor;
    QDRTAttachment out;
    // The cursor is null as well, but the answer is about the item not being parsed, so that state
    // is checked before the arguments.
    EXPECT_EQ(unparsed.CreateAttachment(path, &cursor, &out), QDERR_WRONG_SITUATION);
    QDOLEGUID guid{};
    EXPECT_EQ(unparsed.CreateOLEObject(path, guid, QDOLECLIPBOARDFORMAT_NONE, QDString("C"), QDString(""), &cursor,
                                       QDString(""), nullptr),
              QDERR_WRONG_SITUATION);
    EXPECT_FALSE(unparsed.GetRichTextBody()->IsInitialized()) << "nothing was parsed";
    EXPECT_FALSE(note.GetNoteBody()->HasAttachments());

    // Parsed, the request reaches the top container, which refuses a null cursor.
    ASSERT_EQ(unparsed.GetCursor(&cursor), 0u);
    EXPECT_EQ(unparsed.CreateAttachment(path, nullptr, QDString(""), 0, &out), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(unparsed.CreateAttachment(QDRTAttachment(), &cursor, &out), QDERR_CANNOT_CREATE_NEW_ATTACHMENT_2);

    // A handle without a body has its own code, which keeps it apart from an item that exists but
    // is closed.
    EXPECT_EQ(QDRichText().CreateAttachment(path, &cursor, &out), QDERR_NO_BODY);
    ASSERT_EQ(unparsed.GetRichTextBody()->Close(), 0u);
    // The item had been parsed and the cursor came from it, yet closing overrides that: both
    // requests now report the closed item.
    EXPECT_EQ(unparsed.CreateAttachment(path, &cursor, &out), QDERR_ALREADY_CLOSED);
    EXPECT_EQ(unparsed.CreateOLEObject(path, guid, QDOLECLIPBOARDFORMAT_NONE, QDString("C"), QDString(""), &cursor,
                                       QDString(""), nullptr),
              QDERR_ALREADY_CLOSED);
}

TEST_F(CreateTest, AButtonAndAnAnchorGoToTheEndAndReadBackAsWhatTheyAre)
{
    NOTEID id = SavedComposite({{"Body", Records().Text("text").bytes}});
    {
        QDNote note = Opened(id);
        QDRichText rich;
        ASSERT_EQ(note.GetItem(QDString("Body"), &rich), 0u);
        // Neither needs the item parsed first: they parse it.
        QDButton button;
        // A null cursor means the end of the item here, whereas CreateAttachment refuses one.
        ASSERT_EQ(rich.CreateButton(QDString("Press"), QDFormula(QDString("1 + 1")), nullptr, &button), 0u);
        EXPECT_TRUE(rich.GetRichTextBody()->IsInitialized());
        QDRTObject parent;
        ASSERT_EQ(button.GetParentContainer(&parent), 0u) << "out refers to the button in the tree";
        QDAnchorLocation anchor;
        ASSERT_EQ(rich.CreateAnchorLocation(QDString("Top"), nullptr, &anchor), 0u);
        QDRTObject last;
        ASSERT_EQ(rich.GetRichTextBody()->GetRTContainer()->GetRTBaseContainerBody()->GetLastChild(&last), 0u);
        // Either kind is accepted, because placing an element can also put a run behind it, as the
        // container tests show, and that run would then be the last child.
        EXPECT_TRUE(last.IsType(QDRTTYPE_ANCHOR_LOCATION) || last.IsType(QDRTTYPE_STYLIZED_TEXT));
        ASSERT_EQ(note.Save(), 0u);
    }
    QDNote note = Opened(id);
    QDRichText rich;
    ASSERT_EQ(note.GetItem(QDString("Body"), &rich), 0u);
    QDRTCursor start;
    ASSERT_EQ(rich.GetCursor(&start), 0u);
    QDRTBaseContainerBody* top = rich.GetRichTextBody()->GetRTContainer()->GetRTBaseContainerBody();
    QDRTObject found;
    ASSERT_EQ(top->FindFirst(QDRTTYPE_BUTTON, found), 0u);
    QDButton button(found);
    EXPECT_STREQ(button.GetLabel().GetPlatformTextPtr(), "Press");
    // A formula button has only its button record (which holds the label) and its end.
    std::vector<int> types;
    auto* buttonBody = static_cast<QDButtonBody*>(button.GetRTObjectBody());
    for (const QDRTObject& member : buttonBody->GetMembers())
        types.push_back(member.GetType());
    // Walks from sibling to sibling. The lambda starts each step with a null handle, so the loop
    // ends when there is no further sibling, and it does not run at all if the button has no first
    // child.
    for (QDRTObject child = Child(button, 0); !child.IsNull(); child = [&] {
             QDRTObject next;
             child.GetNextSibling(&next);
             return next;
         }())
        types.push_back(child.GetType());
    // The end record is kept apart from the members and the children, so it is added last to get
    // the complete sequence.
    if (!buttonBody->GetHotspotEnd().IsNull())
        types.push_back(buttonBody->GetHotspotEnd().GetType());
    EXPECT_EQ(types, (std::vector<int>{QDRTTYPE_BUTTON_RECORD, QDRTTYPE_HOTSPOT_END}));
    ASSERT_EQ(top->FindFirst(QDRTTYPE_ANCHOR_LOCATION, found), 0u);
    EXPECT_STREQ(QDAnchorLocation(found).GetText().GetPlatformTextPtr(), "Top");
    EXPECT_TRUE(button.IsLeftOf(found)) << "in the order they were made";
}

TEST_F(CreateTest, ConstructorsRefuseWhatTheyCannotHold)
{
    Open();
    QDButton out;
    // A label that is null, a formula that is empty and an anchor name that is null are each
    // refused by throwing out of the Create method, so no status comes back to compare.
    EXPECT_EQ(Thrown([&] { top.GetRTContainerBody()->CreateButton(QDString(), QDFormula(QDString("1")), nullptr, &out); }),
              QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([&] { top.GetRTContainerBody()->CreateButton(QDString("b"), QDFormula(), nullptr, &out); }),
              QDERR_INVALID_PARAMETER);
    QDAnchorLocation anchor;
    EXPECT_EQ(Thrown([&] { top.GetRTContainerBody()->CreateAnchorLocation(QDString(), nullptr, &anchor); }),
              QDERR_NULL_STRING);
    // The one child is the run that Open loaded. The elements were refused before the tree was
    // touched.
    EXPECT_EQ(Count(top), 1) << "nothing was inserted";
    EXPECT_EQ(Thrown([&] { QDButton wrong(Child(top, 0)); }), QDERR_CONVERSION);
}

TEST_F(CreateTest, AnEmbeddedObjectNeedsACursorThenANoteThenTheNotesData)
{
    Open();
    QDOLEGUID id{};
    QDString empty("");
    QDRTCursor none;
    QDRTContainer loose(new QDRTContainerBody(0));
    struct Case {
        const char* name;
        QDRTContainerBody* into;
        QDRTCursor* cursor;
        QDRESULT status;
    };
    // The rows fix the order of the checks: first the cursor, then the note, then the data. With
    // loose and no cursor, both of the first two are wrong and the cursor is reported. With inRun
    // the cursor check is passed, and the missing note is reported for loose.
    const Case cases[] = {
        {"no cursor", top.GetRTContainerBody(), nullptr, QDERR_RICH_TEXT_CURSOR_INVALID},
        {"an empty cursor", top.GetRTContainerBody(), &none, QDERR_RICH_TEXT_CURSOR_INVALID},
        {"no cursor comes first, even in no note", loose.GetRTContainerBody(), nullptr,
         QDERR_RICH_TEXT_CURSOR_INVALID},
        {"rich text in no note", loose.GetRTContainerBody(), &inRun, QDERR_EMBEDDED_OLE_OBJECT_NOTE},
        {"the note cannot make the data here", top.GetRTContainerBody(), &inRun, QDERR_WRONG_SITUATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.into->CreateOLEObject(QDString(file.c_str()), id, QDOLECLIPBOARDFORMAT_NONE, QDString("Cls"), empty,
                                          c.cursor, empty, nullptr),
                  c.status);
    }
    // The last row got as far as asking the note for the data, so this shows that the failure
    // there left neither an object in the note nor an element in the text.
    EXPECT_FALSE(document.GetNoteBody()->HasOLEObjects());
    EXPECT_EQ(Count(top), 1) << "nothing went into the tree";
}

}  // namespace
}  // namespace qdtest
