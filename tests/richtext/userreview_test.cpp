/*
 * userreview_test.cpp: the rich-text item as an application meets it: the handle made from an
 * item or a text, the text made for a new item of a note, the edits that need a parsed item, and
 * rich text over a value in memory that belongs to no note.
 */
#include <string>

#include "qddoc.h"
#include "qdlinks.h"
#include "qdmail.h"
#include "qdparstl.h"
#include "qdrtattach.h"
#include "qdrtole.h"
#include "rtedit.h"

namespace qdtest {
namespace {

// Definition 1 has to precede the reference that applies it, and the run comes last. Squeezed()
// shows this layout as "d1 r1 [text]".
Records OneParagraph(const char* text) { return Records().Raw(DefRecord(1)).Raw(RefRecord(1)).Text(text); }

class UserRichTextTest : public RichTextEditTest {
protected:
    // A failed read is reported with EXPECT, since gtest's ASSERT macros can't be used in a
    // function that returns a value. The test then goes on with whatever text was filled in.
    static std::string TextOf(const QDRichText& rich)
    {
        QDString text;
        EXPECT_EQ(rich.GetText(&text, nullptr), 0u);
        return Text(text);
    }
};

TEST_F(UserRichTextTest, AHandleFromATextHoldsItAndAHandleFromNoItemHoldsNothing)
{
    QDRichText made(QDString("made from text"));
    EXPECT_FALSE(made.IsNull());
    EXPECT_EQ(TextOf(made), "made from text");

    QDItem none;
    QDRichText empty(none);
    EXPECT_TRUE(empty.IsNull());

    // Going through a reference gives a real self-assignment without writing `made = made`, which
    // some compilers warn about.
    QDRichText& same = made;
    made = same;
    EXPECT_EQ(TextOf(made), "made from text") << "assignment to itself changes nothing";

    QDRichText valued;
    ASSERT_EQ(valued.SetValue(QDString("a value"), 0), 0u);
    EXPECT_EQ(TextOf(valued), "a value") << "a handle without a body takes the value as new rich text";

    QDRTAttachment icon;
    EXPECT_EQ(QDRichText().GetAttachment(QDString("a.txt"), &icon), QDWARN_NOT_FOUND)
        << "rich text without a body holds no attachment";
    EXPECT_TRUE(icon.IsNull());
    QDRTOLEObject object;
    EXPECT_EQ(QDRichText().GetOLEObject(QDString("o"), &object), QDWARN_NOT_FOUND);

    // Appending gives apart1 a body of its own. If handles without a body shared one, apart2 would
    // stop being null here.
    QDRichText apart1, apart2;
    ASSERT_EQ(apart1.Append(QDString("one"), 0), 0u);
    EXPECT_TRUE(apart2.IsNull()) << "two handles without a body stay apart";
}

TEST_F(UserRichTextTest, TextForANewItemOfANoteIsMadeOnlyForAHandleWithoutABody)
{
    Load(OneParagraph("kept"));
    QDNoteBody* owner = note.GetNoteBody();

    struct Case {
        const char* what;
        bool withBody;
        bool withNote;
        // The third case passes a note as well, so its refusal can come only from the body the
        // handle already has. The second case has neither body nor note.
        QDRESULT status;
    } cases[] = {
        {"a new handle for the note", false, true, 0},
        {"no note given", false, false, QDERR_WRONG_SITUATION},
        {"a handle that already has a body", true, true, QDERR_INAPPROPRIATE_FUNCTION},
    };
    for (const Case& c : cases) {
        QDRichText rich;
        if (c.withBody) {
            ASSERT_EQ(rich.Append(QDString("before"), 0), 0u) << c.what;
        }
        // The three-argument Append is the one under test. The two-argument call above merely
        // gives the handle a body, and "before" must not turn into "beforetext" when the second
        // call is refused.
        EXPECT_EQ(rich.Append(QDString("text"), 0, c.withNote ? owner : nullptr), c.status) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(TextOf(rich), "text") << c.what;
        }
        if (c.withBody) {
            EXPECT_EQ(TextOf(rich), "before") << c.what << ": the handle is left as it was";
        }
    }
}

TEST_F(UserRichTextTest, ClearingAHotspotNeedsAParsedItemBeforeItLooksAtTheHotspot)
{
    NOTEID saved = SavedComposite({{"Body", OneParagraph("plain").bytes}});
    QDNote opened = Opened(saved);
    QDRichText rich(Field(opened, "Body"));
    ASSERT_FALSE(rich.GetRichTextBody()->IsInitialized());
    // The same null argument is passed before and after parsing, so the two different errors show
    // the order of the checks: the parsed state first, the pointer second.
    EXPECT_EQ(rich.ClearHotspot(nullptr), QDERR_WRONG_SITUATION) << "unparsed";
    EXPECT_FALSE(rich.GetRichTextBody()->IsInitialized()) << "no parse is started";

    // Reading the text parses the item as a side effect. Without this line the next call would
    // fail with QDERR_WRONG_SITUATION again.
    EXPECT_EQ(TextOf(rich), "plain");
    EXPECT_EQ(rich.ClearHotspot(nullptr), QDERR_NULL_POINTER) << "parsed";
}

TEST_F(UserRichTextTest, TextWithoutAPlaceForItIsRefusedBeforeTheItemIsParsed)
{
    NOTEID saved = SavedComposite({{"Body", OneParagraph("unread").bytes}});
    QDNote opened = Opened(saved);
    QDRichTextBody* rich = Field(opened, "Body");
    // Both destinations are null here. TextOf() also passes null as the second argument and
    // succeeds, so a single destination is enough.
    EXPECT_EQ(rich->GetText(nullptr, nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_FALSE(rich->IsInitialized());
    QDRTCursor nowhere;
    EXPECT_EQ(rich->SetTextCursor(nowhere), 0u) << "no text is being read: nothing to move";
}

// The order of calls matters: the refusals and the successful ResetFonts must come before
// TextOf(), which parses the target and closes the way for another table.
TEST_F(UserRichTextTest, FontsOfAnotherItemAreTakenOnlyBeforeTheItemIsParsed)
{
    // The run's font value ends in 05, the number of the Lucida entry in the table saved beside
    // it.
    NOTEID sourceId = SavedComposite({{"$Fonts", FontTableValue({{5, "Lucida"}})},
                                      {"Body", Records().Text("source", 0x0A000005).bytes}});
    NOTEID targetId = SavedComposite({{"Body", OneParagraph("target").bytes}});
    QDNote source = Opened(sourceId);
    QDNote target = Opened(targetId);
    QDRichTextBody* from = Field(source, "Body");
    QDRichTextBody* into = Field(target, "Body");

    EXPECT_EQ(into->ResetFonts(nullptr), QDERR_INVALID_PARAMETER);
    QDRichTextBody orphan;
    EXPECT_EQ(orphan.ResetFonts(from), QDERR_WRONG_SITUATION) << "rich text of no note has no table to take them";
    ASSERT_EQ(into->ResetFonts(from), 0u);
    QDFontTable fonts;
    // The table is read from the target note, which was saved without "$Fonts", so finding Lucida
    // there shows that ResetFonts brought it over from the source.
    ASSERT_EQ(target.GetNoteBody()->GetFontTable(&fonts), 0u);
    CDFACE face{};
    EXPECT_EQ(fonts.GetCDFaceByName(QDString("Lucida"), &face), 0u);

    EXPECT_EQ(TextOf(QDRichText(into)), "target");
    EXPECT_EQ(into->ResetFonts(from), QDERR_WRONG_SITUATION) << "parsed";
}

TEST_F(UserRichTextTest, DeletingNoLinksIsACallerFault)
{
    Load(OneParagraph("linked").Link(1).Link(2));
    // A count of zero is raised as an exception instead of being returned as a status, so the call
    // runs inside Thrown(), which hands back the code.
    EXPECT_EQ(Thrown([&] { return body->DeleteLinks(0, nullptr); }), QDERR_ASSERTION_FAILED);
    DWORD ids[] = {1};
    ASSERT_EQ(body->DeleteLinks(1, ids), 0u);
    // Each L in the tree is a link: of the two loaded, deleting id 1 leaves one, and
    // DeleteAllLinks then removes the last.
    EXPECT_EQ(Squeezed(Tree()), "d1 r1 [linked] L");
    EXPECT_EQ(body->DeleteAllLinks(), 0u);
    EXPECT_EQ(Squeezed(Tree()), "d1 r1 [linked]");
}

TEST_F(UserRichTextTest, RenderingNeedsRichTextOfANote)
{
    NOTEID sourceId = SavedComposite({{"Body", Records().Text("source").bytes}});
    QDDocument document(Db(), sourceId, 0);
    QDRichText made;
    // The handle starts without a body and gets one even though the call fails, because the new
    // body belongs to no note.
    EXPECT_EQ(made.AppendRenderedDocument(document), QDERR_OPERATION_CANNOT_PERFORMED_ITEM);
    EXPECT_FALSE(made.IsNull()) << "the handle got its body first";
    EXPECT_EQ(made.AppendRenderedDocument(document, QDString("")), QDERR_OPERATION_CANNOT_PERFORMED_ITEM);
    QDDocument none;
    // `made` still belongs to no note, yet the error is now about the argument: an uninitialized
    // document is detected before the missing note.
    EXPECT_EQ(made.AppendRenderedDocument(none), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_FALSE(document.IsOpen());
}

TEST_F(UserRichTextTest, EmptinessLooksPastParagraphDefinitionsToEmptyRuns)
{
    // The first three cases share the same start and differ in what follows the empty run. A
    // further record there, even one without text, makes the item not empty, while it still counts
    // as plain text.
    struct Case {
        const char* what;
        Records records;
        BOOL empty;
        BOOL plain;
    } cases[] = {
        {"definition, reference and an empty run", Records().Raw(DefRecord(1)).Raw(RefRecord(1)).Text(""), TRUE, TRUE},
        {"a paragraph mark after the run", Records().Raw(DefRecord(1)).Raw(RefRecord(1)).Text("").Paragraph(), FALSE,
         TRUE},
        {"a second reference after the run", Records().Raw(DefRecord(1)).Raw(RefRecord(1)).Text("").Raw(RefRecord(1)),
         FALSE, TRUE},
        {"a run with text", OneParagraph("x"), FALSE, TRUE},
    };
    for (const Case& c : cases) {
        NOTEID saved = SavedComposite({{"Body", c.records.bytes}});
        QDNote opened = Opened(saved);
        QDRichText rich(Field(opened, "Body"));
        EXPECT_EQ(rich.IsEmpty(), c.empty) << c.what;
        EXPECT_EQ(rich.IsPlainText(), c.plain) << c.what;
    }
}

TEST_F(UserRichTextTest, ParagraphEditsThroughTheHandleAreSavedAndReadBack)
{
    Load(OneParagraph("headbody"));
    QDRichText rich(body);
    QDRTCursor split;
    // Cursor positions count from 1, so 5 in "headbody" stands before the "b" and the split gives
    // "head" and "body".
    ASSERT_EQ(split.Assign(static_cast<QDStylizedTextBody*>(First(QDRTTYPE_STYLIZED_TEXT).GetRTObjectBody()), 5, 0),
              0u);
    ASSERT_EQ(rich.StartNewParagraph(&split), 0u);
    // Save() puts the edited rich text into the note's item, and SaveAndReload() then takes the
    // note through storage. Without the first step the reload would bring back the old text.
    ASSERT_EQ(rich.Save("Body"), 0u);
    SaveAndReload();
    QDRichText reread(body);
    EXPECT_EQ(TextOf(reread), "head\nbody");

    // The end cursor lies in the second paragraph, so merging that one with its predecessor
    // removes the break made above.
    QDRTCursor end;
    ASSERT_EQ(reread.GetEndCursor(&end), 0u);
    ASSERT_EQ(reread.MergePreviousParagraph(&end), 0u);
    ASSERT_EQ(reread.Save("Body"), 0u);
    SaveAndReload();
    EXPECT_EQ(TextOf(QDRichText(body)), "headbody");
}

TEST_F(UserRichTextTest, RichTextOverAValueInMemoryIsReadAndRefusesByteEdits)
{
    // The value begins with its two-byte type word, and the size passed below counts that word
    // along with the records.
    std::string value = Le16(TYPE_COMPOSITE) + OneParagraph("in memory").bytes;
    QDRichTextBody* standalone = new QDRichTextBody(value.data(), TYPE_COMPOSITE, (DWORD)value.size());
    QDRichText rich(standalone);
    EXPECT_EQ(TextOf(rich), "in memory");
    // The byte edits differ in how they decline: Write and WriteODS return an error, while Shorten
    // and Expand report success and change nothing.
    EXPECT_EQ(standalone->Write(0, 2, "xx"), QDERR_WRONG_SITUATION);
    EXPECT_EQ(standalone->WriteODS(0, 0, nullptr), QDERR_WRONG_SITUATION);
    EXPECT_EQ(standalone->Shorten(0, 2), 0u);
    EXPECT_EQ(standalone->Expand(0, 2), 0u);
    EXPECT_EQ(TextOf(rich), "in memory") << "the ignored edits leave the value";

    EXPECT_EQ(standalone->Save(nullptr), 0u) << "a clean body saves nothing";
    // The append goes through the handle and the dirty flag is read through the pointer, as both
    // refer to one body. Saving clears the flag although there is no note to write to.
    ASSERT_EQ(rich.Append(QDString(" and more"), 0), 0u);
    EXPECT_TRUE(standalone->IsDirty());
    EXPECT_EQ(standalone->Save(nullptr), 0u) << "a body of no note writes nowhere";
    EXPECT_FALSE(standalone->IsDirty());
    EXPECT_EQ(TextOf(rich), "in memory and more");

    // Closing twice gives a warning, but saving after the close is an error, even with an item
    // name supplied.
    EXPECT_EQ(standalone->Close(), 0u);
    EXPECT_EQ(standalone->Close(), QDWARN_NOT_OPEN);
    EXPECT_EQ(standalone->Save("Other"), QDERR_ALREADY_CLOSED);
}

// Link records hold an index into the note's link table, so a copy into another note must add the
// link to that table and renumber the record.
TEST_F(UserRichTextTest, RichTextCopiedIntoAFormTakesTheFormsLinkTable)
{
    NOTELINK link{};
    link.file = {7, 8};
    QDLinks links;
    ASSERT_EQ(links.SetValue(link), 0u);
    NOTEID sourceId = SavedComposite({{"Body", Records().Text("see").Link(0).bytes}});
    QDNote source = Opened(sourceId);
    ASSERT_EQ(source.CreateItem(QDString("$Links"), links, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    // This local handle hides the fixture's `body`. It is fetched after "$Links" has been put on
    // the open source note.
    QDRichText body;
    ASSERT_EQ(source.GetItem(QDString("Body"), &body), 0u);

    struct Case {
        const char* what;
        bool hasTable;
        std::string stored;
        DWORD count;
    } cases[] = {
        {"a form with links of its own", true, Records().Text("see").Link(1).bytes, 2},
        {"a form without links", false, Records().Text("see").Link(0).bytes, 1},
    };
    for (const Case& c : cases) {
        NOTEID formId = SavedComposite({{"Other", Records().Text("x").bytes}}, NOTE_CLASS_FORM);
        QDNote form = Opened(formId);
        if (c.hasTable) {
            ASSERT_EQ(form.CreateItem(QDString("$FormLinks"), links, 0, QDITEMOPTION_REPLACE, nullptr), 0u) << c.what;
        }
        ASSERT_EQ(form.CreateItem(QDString("Copy"), body, 0, QDITEMOPTION_NO_REPLACE, nullptr), 0u) << c.what;
        QDNote saved = SaveAndReopen(form);
        EXPECT_EQ(StoredValues(formId, "Copy")[0], c.stored) << c.what;
        QDLinks formLinks;
        ASSERT_EQ(saved.GetItem(QDString("$FormLinks"), &formLinks), 0u) << c.what;
        EXPECT_EQ(formLinks.GetCount(), c.count) << c.what;
        // A form keeps its links in "$FormLinks", so the source's item name must not appear on it.
        EXPECT_FALSE(saved.HasItem(QDString("$Links"))) << c.what;
    }
}

class UserForwardTest : public RichTextTest {
protected:
    UserForwardTest() : RichTextTest({{"UserName", "CN=Bob Baker/O=Example"}, {"MailFile", "mail/bob.vdx"}}) {}
};

TEST_F(UserForwardTest, AForwardedBodyKeepsTheFacesOfTheOriginal)
{
    // The database named by the MailFile setting has to exist before the forward is made and
    // saved.
    ASSERT_EQ(0, PcDbCreate("mail/bob.vdx", 0, FALSE, 0, 0, 0));
    NOTEID id = SavedComposite({{"$Fonts", FontTableValue({{5, "Lucida"}})},
                                {"Body", Records().Paragraph().Text("styled", 0x0A000005).bytes}});
    QDDocument source(Db(), id, 0);
    ASSERT_EQ(source.Open(), 0u);
    QDMailMessage forward;
    ASSERT_EQ(source.CreateForwardMessage(&forward), 0u);
    ASSERT_EQ(forward.Save(), 0u);
    // The note ID and the database are taken before Close(), as they are needed to open the stored
    // message again.
    NOTEID saved = forward.GetNoteID();
    QDDatabase mail = forward.GetDatabase();
    forward.Close();

    if (!mail.IsOpen()) {
        ASSERT_EQ(mail.Open(), 0u);
    }
    QDDocument stored(mail.GetDatabaseBody(), saved, 0);
    ASSERT_EQ(stored.Open(), 0u);
    QDRichText body;
    ASSERT_EQ(stored.GetItem(QDString("Body"), &body), 0u);
    std::string text = Text(body.GetText());
    ASSERT_NE(text.find("styled"), std::string::npos) << text;
    QDRTCursor start;
    ASSERT_EQ(body.GetCursor(&start), 0u);
    // The run of the original, wherever the rendering put it, names the original's face.
    bool seen = false;
    QDRTObject object;
    // The walk visits every stylized run, because rendering may add runs of its own around the
    // original. The loop ends when a search returns a nonzero status.
    for (QDRESULT status = body.GetRTContainer()->GetRTContainerBody()->FindFirst(QDRTTYPE_STYLIZED_TEXT, object);
         status == 0;) {
        QDString run("");
        ASSERT_EQ(object.GetRTObjectBody()->GetText(&run), 0u);
        if (Text(run) == "styled") {
            QDFontStyle style;
            QDRTCursor at;
            ASSERT_EQ(at.Assign(static_cast<QDStylizedTextBody*>(object.GetRTObjectBody()), 1, 0), 0u);
            ASSERT_EQ(body.GetFontStyle(at, &style), 0u);
            EXPECT_EQ(Text(style.GetFaceName()), "Lucida");
            seen = true;
        }
        // The search starts from `object`, so its result goes into a separate variable and is
        // moved over afterwards.
        QDRTObject next;
        status = body.GetRTContainer()->GetRTContainerBody()->FindNext(object, QDRTTYPE_STYLIZED_TEXT, next);
        object = next;
    }
    // Without this check a walk that met no "styled" run would pass without having compared a
    // face.
    EXPECT_TRUE(seen) << text;
    stored.Close();
}

}  // namespace
}  // namespace qdtest
