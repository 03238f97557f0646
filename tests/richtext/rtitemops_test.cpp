/*
 * rtitemops_test.cpp: the rich-text item's paragraph, range, font and link edits through its
 * handle and body: what a handle without a body, a closed body and an unparsed item answer, that
 * each edit reaches the saved item, the text that stops at 64K and says where, the handle made
 * from an item or a text, and rich text over a value that belongs to no note.
 */
#include <functional>
#include <string>

#include "qdform.h"
#include "qdlinks.h"
#include "qdparstl.h"
#include "qdrtattach.h"
#include "qdrtlink.h"
#include "qdsbform.h"
#include "rtedit.h"

#include "pcmem.h"

namespace qdtest {
namespace {

// Adds short ways to a run or a cursor. They look in the body the fixture holds at the moment, so
// what they return belongs to that tree and not to one loaded later.
class ItemOpsTest : public RichTextEditTest {
protected:
    /* The handle on the fixture's item. */
    QDRichText Rich() const { return QDRichText(body); }
    static std::string TextOf(const QDRichText& rich)
    {
        QDString text;
        EXPECT_EQ(rich.GetText(&text, nullptr), 0u);
        return Text(text);
    }
    /* The first text run of the tree, as a run. */
    QDStylizedTextBody* Run() const { return static_cast<QDStylizedTextBody*>(First(QDRTTYPE_STYLIZED_TEXT).GetRTObjectBody()); }
    /* The top-level run that holds the text. */
    QDStylizedTextBody* RunOf(const std::string& text) const
    {
        // Walks the top-level children until a null one and takes the first run whose text is
        // exactly equal. With no match the test is marked as failed and null comes back.
        for (int n = 0; !Child(n).IsNull(); ++n)
            if (Child(n).IsType(QDRTTYPE_STYLIZED_TEXT) && RunText(Child(n).GetRTObjectBody()) == text)
                return static_cast<QDStylizedTextBody*>(Child(n).GetRTObjectBody());
        ADD_FAILURE() << "no run [" << text << "]";
        return nullptr;
    }
    // Positions count from 1 and lie before a character: in "abcdef", Before(4) stands before the
    // d, so a paragraph split there gives "abc" and "def".
    QDRTCursor Before(DWORD offset) const { return QDRTCursor(Run(), offset, 0); }
};

// A definition, a reference to it, then the run: three top-level children, written "d1 r1 [text]"
// in the expected trees.
Records OneParagraph(const char* text) { return Records().Raw(DefRecord(1)).Raw(RefRecord(1)).Text(text); }

/* ---- the handle made from an item or a text ---- */

TEST(RichTextHandleWithoutLibrary, AnItemHandleIsRefusedBeforeTheLibraryStarts)
{
    // Uses no fixture, so the library is not running. Once it runs, the same expression gives a
    // handle without a body, as the next test shows.
    EXPECT_EQ(Thrown([] { QDRichText rich{QDItem()}; }), QDERR_NOT_INITIALIZED);
}

TEST_F(ItemOpsTest, AHandleFromAnItemSharesOnlyARichTextBody)
{
    NOTEHANDLE handle = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &handle));
    Append(handle, "$Fonts", TYPE_COMPOSITE, FontTableValue({{5, "Verdana"}}));
    Append(handle, "Subject", TYPE_TEXT, "hello");
    Append(handle, "Body", TYPE_COMPOSITE, OneParagraph("stored").bytes);
    QDNote opened = Opened(SaveAndClose(handle));

    struct Case {
        const char* item;
        QDRESULT thrown;
    };
    // "$Fonts" is stored as TYPE_COMPOSITE just like "Body" and is still refused: the class of the
    // item's body decides, not the stored type.
    const Case cases[] = {{"Body", 0}, {"$Fonts", QDERR_CONVERSION}, {"Subject", QDERR_CONVERSION}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QDItem item;
        ASSERT_EQ(opened.GetItem(QDString(c.item), &item), 0u);
        EXPECT_EQ(Thrown([&] { QDRichText made(item); }), c.thrown);
        QDRichText assigned(QDString("before"));
        QDRichTextBody* before = assigned.GetRichTextBody();
        EXPECT_EQ(Thrown([&] { assigned = item; }), c.thrown);
        if (c.thrown) {
            EXPECT_EQ(assigned.GetRichTextBody(), before) << "a refused assignment changes nothing";
            continue;
        }
        QDRichText made(item);
        // Equal pointers mean that the handle shares the item's body and does not copy it.
        EXPECT_EQ(made.GetBodyPointer(), item.GetBodyPointer());
        EXPECT_EQ(assigned.GetBodyPointer(), item.GetBodyPointer());
        EXPECT_EQ(TextOf(made), "stored");
    }

    QDRichText none{QDItem()};
    EXPECT_TRUE(none.IsNull()) << "an item without a body gives a handle without one";
    QDRichText self(QDString("mine"));
    // Assigns the handle to itself, first through its base class and then directly. An assignment
    // that let the old body go before taking the new one could destroy it here, as both are the
    // same.
    const QDItem& asItem = self;
    self = asItem;
    self = self;
    EXPECT_EQ(TextOf(self), "mine");
    QDRichTextBody* loose = new QDRichTextBody();
    self = loose;
    EXPECT_EQ(self.GetRichTextBody(), loose);
    EXPECT_TRUE(self.IsEmpty());
}

/* ---- a handle without a body, a closed body, an unparsed item ---- */

TEST_F(ItemOpsTest, AHandleWithoutABodyRefusesEveryForwardedOperation)
{
    // The cursors point into a real tree, so the refusals below are owed to the missing body and
    // not to a bad cursor.
    Load(OneParagraph("abc"));
    QDRTCursor cursor = Before(2), end = Before(3);
    QDParagraphStyle paragraph;
    QDFontStyle font(QDFONTID_DEFAULT, (const QDFontTable*)nullptr);
    QDRichText copy;
    QDSharedField shared;
    QDRichText none;
    // Lambdas put off the calls, so each can run twice, once returning its code and once throwing
    // it. The 1ul picks the overload that takes a count, as an object type can stand in the same
    // place.
    const std::pair<const char*, std::function<QDRESULT()>> cases[] = {
        {"GetParagraphStyle", [&] { return none.GetParagraphStyle(cursor, &paragraph); }},
        {"GetRichText of an object", [&] { return none.GetRichText(First(QDRTTYPE_STYLIZED_TEXT), &copy); }},
        {"GetRichText of a type", [&] { return none.GetRichText(cursor, QDRTTYPE_STYLIZED_TEXT, &copy); }},
        {"GetRichText of a count", [&] { return none.GetRichText(cursor, 1ul, &copy); }},
        {"GetRichText of a range", [&] { return none.GetRichText(cursor, end, &copy); }},
        {"InsertSharedField", [&] { return none.InsertSharedField(shared, &cursor, nullptr); }},
        {"StartNewParagraph", [&] { return none.StartNewParagraph(&cursor); }},
        {"MergePreviousParagraph", [&] { return none.MergePreviousParagraph(&cursor); }},
        {"MergeNextParagraph", [&] { return none.MergeNextParagraph(&cursor); }},
        {"MergeParagraphs", [&] { return none.MergeParagraphs(&cursor, &end); }},
        {"SetParagraphStyle", [&] { return none.SetParagraphStyle(cursor, paragraph); }},
        {"SetFontStyle at a position", [&] { return none.SetFontStyle(cursor, font); }},
        {"SetFontStyle on a range", [&] { return none.SetFontStyle(cursor, end, font, QDFONTSTYLEMASK_ALL); }},
        {"Delete by count", [&] { return none.Delete(&cursor, 1); }},
        {"Delete between cursors", [&] { return none.Delete(&cursor, &end); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(c.second(), QDERR_NO_BODY);
        EXPECT_TRUE(none.IsNull()) << "none of them makes a body";
        {
            // While this object lives, errors are thrown and not returned; the braces end that
            // before the next case.
            qdtest::ThrowAllErrors on;
            EXPECT_EQ(Thrown(c.second), QDERR_NO_BODY);
        }
    }
    EXPECT_EQ(none.GetRTContainer(), nullptr);
    EXPECT_EQ(Thrown([] { QDRTAttachment().GetAttachmentName(); }), QDERR_NO_BODY);

    // The const reads still give a handle without a body an empty one (which has no position).
    const QDRichText& view = none;
    // Comes last because it changes the handle: a read through a const reference makes an empty
    // body, so the checks that none is null have to stand before it.
    QDRTCursor start;
    EXPECT_EQ(view.GetCursor(&start), QDWARN_NOT_FOUND);
    EXPECT_FALSE(none.IsNull());
}

TEST_F(ItemOpsTest, AClosedBodyRefusesAndAnUnparsedOneParsesOnlyWhenItMay)
{
    Load(OneParagraph("abc"));
    QDRTCursor cursor = Before(2), end = Before(3);
    QDParagraphStyle paragraph;
    QDFontStyle font(QDFONTID_DEFAULT, (const QDFontTable*)nullptr);
    QDRichText copy;
    QDString text;
    DWORD ids[] = {0};
    const std::pair<const char*, std::function<QDRESULT(QDRichTextBody*)>> cases[] = {
        {"StartNewParagraph", [&](QDRichTextBody* b) { return b->StartNewParagraph(&cursor); }},
        {"MergeNextParagraph", [&](QDRichTextBody* b) { return b->MergeNextParagraph(&cursor); }},
        {"SetParagraphStyle", [&](QDRichTextBody* b) { return b->SetParagraphStyle(cursor, paragraph); }},
        {"GetParagraphStyle", [&](QDRichTextBody* b) { return b->GetParagraphStyle(cursor, &paragraph); }},
        {"GetRichText", [&](QDRichTextBody* b) { return b->GetRichText(cursor, end, &copy); }},
        {"Delete", [&](QDRichTextBody* b) { return b->Delete(&cursor, 1); }},
        {"SetFontStyle at a position", [&](QDRichTextBody* b) { return b->SetFontStyle(cursor, font); }},
        {"DeleteLinks", [&](QDRichTextBody* b) { return b->DeleteLinks(1, ids); }},
        {"AddFieldsToForm", [&](QDRichTextBody* b) { return b->AddFieldsToForm(); }},
        {"AddParagraphsToList", [&](QDRichTextBody* b) { return b->AddParagraphsToList(nullptr); }},
        {"GetText", [&](QDRichTextBody* b) { return b->GetText(&text, &cursor); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Letting go of the note first makes Opened start afresh, so the case gets a body that has
        // not been parsed.
        note = QDNote();
        note = Opened(id);
        QDRichTextBody* fresh = Field(note, "Body");
        ASSERT_EQ(fresh->Close(), 0u);
        EXPECT_EQ(c.second(fresh), QDERR_ALREADY_CLOSED);
        // The closed state is tested before the lazy parse; otherwise the call would build a tree
        // for a body that is already closed.
        EXPECT_FALSE(fresh->IsInitialized()) << "no parse started";
    }

    // The parser's hook needs an item that is parsed or being parsed.
    note = QDNote();
    note = Opened(id);
    QDRichTextBody* unparsed = Field(note, "Body");
    EXPECT_EQ(unparsed->AddParagraphsToList(nullptr), QDERR_WRONG_SITUATION);
    EXPECT_FALSE(unparsed->IsInitialized());
    // The null is reported only while the item is unparsed. Once GetCursor has parsed it, the same
    // call gives QDERR_WRONG_SITUATION, so the state is checked ahead of the argument.
    EXPECT_EQ(unparsed->ResetFonts(nullptr), QDERR_INVALID_PARAMETER);
    QDRTCursor start;
    ASSERT_EQ(unparsed->GetCursor(&start), 0u);
    EXPECT_EQ(unparsed->ResetFonts(nullptr), QDERR_WRONG_SITUATION) << "fonts are brought in before the parse";

    // A range style on a closed body: the parse refuses a body that never parsed, the validity
    // test one that did.
    note = QDNote();
    note = Opened(id);
    QDRichTextBody* neverParsed = Field(note, "Body");
    ASSERT_EQ(neverParsed->Close(), 0u);
    EXPECT_EQ(neverParsed->SetFontStyle(cursor, end, font, QDFONTSTYLEMASK_ALL), QDERR_CORRUPT);
    note = QDNote();
    note = Opened(id);
    QDRichTextBody* parsed = Field(note, "Body");
    ASSERT_EQ(parsed->GetCursor(&start), 0u);
    ASSERT_EQ(parsed->Close(), 0u);
    EXPECT_EQ(parsed->SetFontStyle(cursor, end, font, QDFONTSTYLEMASK_ALL), QDERR_RICH_TEXT_OBJECT_INVALID);
}

TEST_F(ItemOpsTest, TheContainerOfAnUnparsedItemIsParsedFirst)
{
    Load(OneParagraph("abc"));
    note = QDNote();
    note = Opened(id);
    QDRichText rich;
    ASSERT_EQ(note.GetItem(QDString("Body"), &rich), 0u);
    // GetItem alone does not parse, so the tree found below is the work of GetRTContainer.
    ASSERT_FALSE(rich.GetRichTextBody()->IsInitialized());
    QDRTContainer* container = rich.GetRTContainer();
    ASSERT_NE(container, nullptr);
    ASSERT_FALSE(container->IsNull());
    EXPECT_EQ(Describe(container->GetRTObjectBody()), "d1 r1 [abc]");
    EXPECT_TRUE(rich.GetRichTextBody()->IsInitialized());
}

/* ---- the edits reach the saved item ---- */

TEST_F(ItemOpsTest, ParagraphAndDeletingEditsAreSavedAndReadBack)
{
    // The edit is a function and not a result, since it has to run after Load has put the case's
    // records in place; its cursors are made inside it for the same reason. The tree is compared
    // twice, after the edit and as read back from the saved item.
    struct Case {
        const char* name;
        Records records;
        std::function<QDRESULT()> edit;
        std::string tree;
    };
    // The children are 0 the definition, 1 its reference, 2 "one", 3 the paragraph mark, 4 the
    // second reference and 5 "two", which is why the cases take Child(5). A merge removes children
    // 3 and 4 and leaves "one" and "two" as separate runs.
    auto twoParagraphs = Records().Raw(DefRecord(1)).Raw(RefRecord(1)).Text("one").Paragraph().Raw(RefRecord(1)).Text("two");
    // Splitting "abcdef" at position 4 gives the new paragraph a reference to the same definition.
    // Deleting 2 positions from 2 takes b and c. Deleting between 2 and 5 takes b, c and d: the
    // character at the end cursor stays.
    const Case cases[] = {
        {"a new paragraph inside the run", OneParagraph("abcdef"),
         [this] {
             QDRTCursor at = Before(4);
             return Rich().StartNewParagraph(&at);
         },
         "d1 r1 [abc] | r1 [def]"},
        {"the next paragraph into this one", twoParagraphs,
         [this] {
             QDRTCursor at = Before(1);
             return Rich().MergeNextParagraph(&at);
         },
         "d1 r1 [one] [two]"},
        {"this paragraph into the previous one", twoParagraphs,
         [this] {
             QDRTCursor at(static_cast<QDStylizedTextBody*>(Child(5).GetRTObjectBody()), 1, 0);
             return Rich().MergePreviousParagraph(&at);
         },
         "d1 r1 [one] [two]"},
        {"the paragraphs of a range", twoParagraphs,
         [this] {
             QDRTCursor start = Before(1);
             QDRTCursor end(static_cast<QDStylizedTextBody*>(Child(5).GetRTObjectBody()), 2, 0);
             return Rich().MergeParagraphs(&start, &end);
         },
         "d1 r1 [one] [two]"},
        {"two positions from a cursor", OneParagraph("abcdef"),
         [this] {
             QDRTCursor at = Before(2);
             return Rich().Delete(&at, 2);
         },
         "d1 r1 [a] [def]"},
        {"the positions between two cursors", OneParagraph("abcdef"),
         [this] {
             QDRTCursor start = Before(2), end = Before(5);
             return Rich().Delete(&start, &end);
         },
         "d1 r1 [a] [ef]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.records);
        EXPECT_EQ(c.edit(), 0u);
        EXPECT_EQ(Tree(), c.tree);
        SaveAndReload();
        EXPECT_EQ(Tree(), c.tree);
    }
    // The last case leaves an item with a single paragraph, so there is none before it to merge
    // with.
    QDRTCursor at = Before(1);
    EXPECT_EQ(Rich().MergePreviousParagraph(&at), QDWARN_NOT_FOUND) << "the container's answer, unchanged";
    EXPECT_EQ(Rich().StartNewParagraph(nullptr), QDERR_INVALID_PARAMETER);
}

TEST_F(ItemOpsTest, StylesSetAtACursorOrOnARangeAreSavedAndReadBack)
{
    Load(OneParagraph("abcdef"));
    QDParagraphStyle indented;
    ASSERT_EQ(indented.SetUnits(QDUNITS_INCHES), 0u);
    ASSERT_EQ(indented.SetLeftMargin(0.5), 0u);
    // The paragraph starts under definition 1. The new style becomes definition 2 and the
    // paragraph refers to it, while definition 1 stays, hence "d1 d2 r2" after the reload.
    ASSERT_EQ(Rich().SetParagraphStyle(Before(3), indented), 0u);
    QDFontStyle verdana(2, 0x20, QDString("Verdana"), 0, 0);
    // From position 4 this styles d, e and f; the range from 1 to 3 then styles a and b. Only c
    // keeps the old font, so one run becomes "ab", "c" and "def".
    ASSERT_EQ(Rich().SetFontStyle(Before(4), verdana), 0u) << "the rest of the run from the cursor";
    QDFontStyle bold(0x0A000101u, (const QDFontTable*)nullptr);
    QDRTCursor start = Before(1), end = Before(3);
    ASSERT_EQ(Rich().SetFontStyle(start, end, bold, QDFONTSTYLEMASK_ATTRIBUTES), 0u);
    SaveAndReload();

    EXPECT_EQ(Squeezed(Tree()), "d1 d2 r2 [ab] [c] [def]");
    QDParagraphStyle read;
    ASSERT_EQ(Rich().GetParagraphStyle(Before(1), &read), 0u);
    ASSERT_EQ(read.SetUnits(QDUNITS_INCHES), 0u);
    EXPECT_DOUBLE_EQ(read.GetLeftMargin(), 0.5);
    // Looks the run up by its text at each call, so it still works after a reload has replaced the
    // tree.
    auto styleOf = [&](const char* run) {
        QDFontStyle style;
        QDRTCursor at(RunOf(run), 1, 0);
        EXPECT_EQ(Rich().GetFontStyle(at, &style), 0u);
        return style;
    };
    EXPECT_EQ(Text(styleOf("def").GetFaceName()), "Verdana") << "the face entered the note's \"$Fonts\"";
    EXPECT_GE(styleOf("def").GetFaceID(), QDFONT_FIRST_TABLE_FACE);
    EXPECT_TRUE(styleOf("ab").GetAttributes() & 0x0001) << "bold";
    EXPECT_FALSE(styleOf("c").GetAttributes() & 0x0001);
    QDFontTable fonts;
    ASSERT_EQ(body->GetFontTable(&fonts), 0u);
    CDFACE face{};
    EXPECT_EQ(fonts.GetCDFaceByName(QDString("Verdana"), &face), 0u);

    // A face set on a range enters "$Fonts" too: the item adds it before the runs take it.
    QDFontStyle georgia(2, 0x20, QDString("Georgia"), 0, 0);
    // The end cursor is at position 2 with 1 as its last argument, which puts it behind the b.
    // With 0 the range would end before the b, the run would split, and RunOf("ab") would no
    // longer find it.
    QDRTCursor first(RunOf("ab"), 1, 0), second(RunOf("ab"), 2, 1);
    ASSERT_EQ(Rich().SetFontStyle(first, second, georgia, QDFONTSTYLEMASK_FACE), 0u);
    SaveAndReload();
    EXPECT_EQ(Text(styleOf("ab").GetFaceName()), "Georgia");
    EXPECT_TRUE(styleOf("ab").GetAttributes() & 0x0001) << "the mask took the face alone";
    ASSERT_EQ(body->GetFontTable(&fonts), 0u);
    EXPECT_EQ(fonts.GetCDFaceByName(QDString("Georgia"), &face), 0u);

    QDRTCursor outside;
    QDStylizedText elsewhere{QDString("xyz")};
    // The cursor is good for its own run, so the item has to notice that this run is not in its
    // tree.
    ASSERT_EQ(outside.Assign(elsewhere.GetStylizedTextBody(), 2, 0), 0u);
    EXPECT_EQ(Rich().SetFontStyle(outside, bold), QDERR_RICH_TEXT_CURSOR_INVALID);
}

TEST_F(ItemOpsTest, CopiesOfPartsAreRichTextOfTheirOwn)
{
    Load(OneParagraph("abcdef").Paragraph().Raw(RefRecord(1)).Text("ghi"));
    struct Case {
        const char* name;
        std::function<QDRESULT(QDRichText*)> copy;
        std::string text;
    };
    // Child(5) is the run after the second reference, "ghi". Three positions from 2 give b, c and
    // d; the range from 3 to 5 gives c and d, its end position left out.
    const Case cases[] = {
        {"an object", [&](QDRichText* out) { return Rich().GetRichText(Child(5), out); }, "ghi"},
        {"the enclosing object of a type",
         [&](QDRichText* out) { return Rich().GetRichText(Before(2), QDRTTYPE_STYLIZED_TEXT, out); }, "abcdef"},
        {"a count of positions", [&](QDRichText* out) { return Rich().GetRichText(Before(2), 3ul, out); }, "bcd"},
        {"the range between cursors",
         [&](QDRichText* out) { return Rich().GetRichText(Before(3), Before(5), out); }, "cd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDRichText copy;
        ASSERT_EQ(c.copy(&copy), 0u);
        ASSERT_FALSE(copy.IsNull());
        EXPECT_NE(copy.GetRichTextBody(), body);
        EXPECT_EQ(TextOf(copy), c.text);
    }
    EXPECT_EQ(TextOf(Rich()), "abcdef\nghi") << "copying leaves the item as it was";
}

TEST_F(ItemOpsTest, ASharedFieldGoesIntoAFormThroughTheItem)
{
    QDSharedField shared;
    ASSERT_EQ(db.CreateSharedField(QDFormField(QDString("Total"), QDRTTYPE_NUMBER_FIELD), &shared), 0u);
    ASSERT_EQ(shared.Save(), 0u);
    QDForm form;
    ASSERT_EQ(db.CreateForm(QDString("Memo"), &form), 0u);
    // An empty rich-text item gives InsertSharedField a body to work in; a handle without one
    // would be refused.
    ASSERT_EQ(form.GetNoteBody()->CreateNullItem(QDString("$Body"), TYPE_COMPOSITE, 0), 0u);
    ASSERT_EQ(form.Save(), 0u);
    {
        // The block ends the life of rich and inserted before the form is saved and closed, so
        // neither handle still points into the old tree when the form is read again.
        QDRichText rich;
        ASSERT_EQ(form.GetItem(QDString("$Body"), &rich), 0u);
        QDFormField inserted;
        ASSERT_EQ(rich.InsertSharedField(shared, nullptr, &inserted), 0u);
        EXPECT_TRUE(inserted.IsShared());
    }
    ASSERT_EQ(form.Save(), 0u);
    ASSERT_EQ(form.Close(), 0u);
    form = QDForm();
    ASSERT_EQ(db.GetFormXYZ(QDString("Memo"), &form), 0u);
    if (!form.IsOpen()) {
        ASSERT_EQ(form.Open(), 0u);
    }
    QDRichText saved;
    ASSERT_EQ(form.GetItem(QDString("$Body"), &saved), 0u);
    QDFormField read;
    ASSERT_EQ(saved.GetFormField(QDString("Total"), &read), 0u);
    EXPECT_TRUE(read.IsShared());

    // In a document the field has no form to join.
    Load(OneParagraph("abc"));
    QDRTCursor at = Before(2);
    EXPECT_EQ(Rich().InsertSharedField(shared, &at, nullptr), QDERR_OPERATION_CAN_ONLY_PERFORMED_3);
    EXPECT_EQ(TextOf(Rich()), "abc");
}

/* ---- links, fields and paragraph ids through the body ---- */

TEST_F(ItemOpsTest, LinksDeletedByIdLeaveTheOthersNamingTheirTargets)
{
    Load(Records().Text("a").Link(1).Text("b").Link(3).Text("c").Link(5));
    DWORD ids[] = {3};
    // Removing link 3 closes the gap in the table: ids above it drop by one, so the link with 5
    // becomes 4 and 1 stays. Left at 5, it would name the entry after its target.
    ASSERT_EQ(body->DeleteLinks(1, ids), 0u);
    EXPECT_EQ(LinkIDs(), (std::vector<DWORD>{1, 4}));
    SaveAndReload();
    EXPECT_EQ(LinkIDs(), (std::vector<DWORD>{1, 4}));
    EXPECT_EQ(Thrown([&] { return body->DeleteLinks(0, ids); }), QDERR_ASSERTION_FAILED);
}

TEST_F(ItemOpsTest, FieldsJoinOnlyAFormAndParagraphRecordsOnlyTheIdList)
{
    Load(OneParagraph("abc"));
    EXPECT_EQ(body->AddFieldsToForm(), 0u) << "a tree without fields has nothing to register";
    QDRTObject definition = Child(0);
    // Child 0 is the paragraph definition and is accepted; child 2 is a text run and is refused by
    // its type.
    EXPECT_EQ(body->AddParagraphsToList(&definition), 0u);
    QDRTObject run = Child(2);
    EXPECT_EQ(body->AddParagraphsToList(&run), QDERR_DIFFERENT_RICH_TEXT_TYPE);

    // The call that returned 0 above now fails, because the tree holds a field and the note is not
    // a form.
    QDFormField field(QDString("Loose"), QDRTTYPE_TEXT_FIELD);
    ASSERT_EQ(Top()->AppendChild(&field), 0u);
    EXPECT_EQ(body->AddFieldsToForm(), QDERR_OPERATION_CAN_ONLY_PERFORMED_3);
}

/* ---- text that stops at 64K ---- */

TEST_F(ItemOpsTest, TextCutAt64KSaysWhereItStoppedAndTheRestFollowsFromThere)
{
    // Runs of 8192 characters, each of its own letter: the eighth would pass 0xFFFD bytes.
    // A string holds less than 64K, so the text goes in one run at a time.
    std::string whole;
    // Eight runs of 8192 are 65536 bytes, 3 more than 0xFFFD (65533). The ninth, of the letter i,
    // has 70000 - 65536 = 4464, which makes 70000 in all.
    Load(OneParagraph(""));
    for (char letter = 'a'; letter < 'a' + 9; ++letter) {
        std::string run(letter == 'i' ? 70000 - 8 * 8192 : 8192, letter);
        ASSERT_EQ(Rich().Append(QDString(run.c_str()), 0), 0u);
        whole += run;
    }
    SaveAndReload();

    QDRTCursor unmoved = Before(1);
    QDString text;
    // Seven runs are 57344 bytes and the eighth would bring 65536, so the text ends after the g
    // run and the cursor moves to the start of the h run.
    ASSERT_EQ(Rich().GetText(&text, &unmoved), QDWARN_RICH_TEXT_ITEM_MORE);
    EXPECT_EQ(text.GetBufLength(), 7u * 8192u) << "cut before the run that does not fit";
    EXPECT_EQ(Text(text), whole.substr(0, 7 * 8192));
    EXPECT_EQ(Where(unmoved), "[" + std::string(8192, 'h') + "]@1");

    QDRTCursor end;
    ASSERT_EQ(Rich().GetEndCursor(&end), 0u);
    QDString rest;
    // Starts where the first call stopped and fetches 8192 + 4464 = 12656 bytes, which fit without
    // a further warning.
    ASSERT_EQ(Rich().GetText(unmoved, end, &rest, nullptr), 0u);
    EXPECT_EQ(Text(text) + Text(rest), whole) << "nothing lost, nothing twice";

    QDString same;
    EXPECT_EQ(Rich().GetText(&same, nullptr), QDWARN_RICH_TEXT_ITEM_MORE) << "no stop cursor: the same cut";
    EXPECT_EQ(same.GetBufLength(), text.GetBufLength());

    // Text that fits leaves the stop cursor where it was.
    Load(OneParagraph("short"));
    // Position 3 is neither start nor end of the run, so a call that moved the cursor either way
    // would show.
    QDRTCursor stop = Before(3);
    ASSERT_EQ(Rich().GetText(&text, &stop), 0u);
    EXPECT_EQ(Text(text), "short");
    EXPECT_EQ(Where(stop), "[short]@3");
    EXPECT_EQ(Rich().GetText(nullptr, &stop), QDERR_INVALID_PARAMETER);
}

/* ---- attachment icons ---- */

TEST_F(ItemOpsTest, AnIconReadFromItsRecordNamesItsAttachment)
{
    Load(Records().Paragraph().Icon("report.txt").Text(" - report.txt").HotspotEnd().Text("after"));
    QDRTAttachment icon(First(QDRTTYPE_ATTACHMENT));
    EXPECT_EQ(Text(icon.GetAttachmentName()), "report.txt");
    // Made from a path and a name that differ, so the check shows that the second argument is the
    // one returned.
    QDRTAttachment made(QDString("/tmp/notes.txt"), QDString("NOTES.TXT"));
    EXPECT_EQ(Text(made.GetAttachmentName()), "NOTES.TXT");
}

/* ---- rich text over a value of no note ---- */

TEST_F(ItemOpsTest, RichTextOverAValueOfNoNote)
{
    // The constructors take a value with its type word first, and the length passed counts those 2
    // bytes.
    std::string value = Le16(TYPE_COMPOSITE) + OneParagraph("loose").bytes;

    // Over a copy: the caller's bytes may change or go afterwards.
    std::string scratch = value;
    QDRichText copied(new QDRichTextBody(scratch.data(), TYPE_COMPOSITE, (DWORD)scratch.size()));
    // Wiped before the first read: a body that still read from scratch would find zeros.
    scratch.assign(scratch.size(), '\0');
    EXPECT_EQ(TextOf(copied), "loose");
    ASSERT_EQ(copied.Append(QDString(" and more"), 0), 0u);
    ASSERT_EQ(copied.Save(nullptr), 0u);
    EXPECT_EQ(TextOf(copied), "loose and more");
    EXPECT_EQ(copied.GetRichTextBody()->Write(0, 1, "x"), QDERR_WRONG_SITUATION);

    // Over a platform block: the body reads it and leaves it to its owner, even after a save.
    MEMHANDLE block = NULLHANDLE;
    ASSERT_EQ(PcMemAlloc(MEM_SHARE, (DWORD)value.size(), &block), 0);
    std::memcpy(PcMemLock(block), value.data(), value.size());
    PcMemUnlock(block);
    {
        // The block keeps the old value, while after the save the body reads what it saved itself.
        // The inner scope ends the body before the block is freed.
        QDRichText over(new QDRichTextBody(BLOCKID{block, 0}, TYPE_COMPOSITE, (DWORD)value.size()));
        EXPECT_EQ(TextOf(over), "loose");
        ASSERT_EQ(over.Append(QDString("!"), 0), 0u);
        ASSERT_EQ(over.Save(nullptr), 0u);
        EXPECT_EQ(TextOf(over), "loose!");
        ASSERT_EQ(over.GetRichTextBody()->Close(), 0u);
    }
    // Neither the append nor the save may have written into a block that the body does not own, so
    // the value must be as it was, byte for byte.
    const char* kept = static_cast<const char*>(PcMemLock(block));
    EXPECT_EQ(std::string(kept, value.size()), value);
    PcMemUnlock(block);
    PcMemFree(block);

    const struct {
        const char* name;
        DWORD length;
    } refused[] = {{"shorter than the type word", 1}, {"longer than a copy can be", 0x10000}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // The value is far shorter than 0x10000, so the length has to be refused before any
        // copying starts; a copy of that many bytes would read past its end.
        EXPECT_EQ(Thrown([&] { QDRichTextBody(value.data(), TYPE_COMPOSITE, c.length); }), QDERR_INVALID_PARAMETER);
    }
    EXPECT_EQ(Thrown([&] { QDRichTextBody(BLOCKID{block, 0}, TYPE_COMPOSITE, 1); }), QDERR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace qdtest
