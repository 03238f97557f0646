/*
 * ole_test.cpp: embedded OLE objects in rich text over real notes: stored groups read as one
 * object and written back byte for byte, objects made for a note's item saved and read again,
 * found by name, deleted by element and by name with the note's item kept while another element
 * shows it, copies for another note under a new attachment name, and the refusals of creation.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "qdoleobj.h"
#include "qdrtattach.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdrtgrph.h"
#include "qdrtole.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

// Builds a record with a 16-bit signature and a 16-bit length. The length counts the record's own
// header as well as the body, so the three-byte body "odd" used below is stored with length 7.
std::string Word(unsigned sig, const std::string& body) { return Le16(sig) + Le16(4 + (unsigned)body.size()) + body; }
// Signature and length take one byte each here, which leaves room for at most 253 bytes of body
// before the length would wrap. A body of 20 bytes is stored with length 22.
std::string Byte(unsigned sig, const std::string& body) { return std::string{char(sig), char(2 + body.size())} + body; }
// The same idea with a 32-bit length, which makes the header six bytes: the 300-byte body in
// Picture is stored with length 306.
std::string Long(unsigned sig, const std::string& body) { return Le16(sig) + Le32(6 + (unsigned)body.size()) + body; }

/* A begin record: the strings, then any bytes the record carries behind them. */
std::string Begin(const std::string& name, const std::string& cls, unsigned format, const std::string& third = "",
                  const std::string& tail = "")
{
    // The tail is counted in the record's total length but gets no length field of its own. That
    // is how a test plants bytes which belong to the record and to none of its three strings.
    std::string strings = name + cls + third + tail;
    // The fixed part is 18 bytes: signature, length and a word of 2, then four bytes of flags
    // starting at offset 6, the format, and the three string lengths. The flags start out as 1.
    // Begin("EXT1", "Cls", 9) is therefore 18 + 4 + 3 = 25 bytes long.
    return Le16(0xFFA7) + Le16(18 + (unsigned)strings.size()) + Le16(2) + Le32(1) + Le16(format) +
           Le16((unsigned)name.size()) + Le16((unsigned)cls.size()) + Le16((unsigned)third.size()) + strings;
}
// The closing record has a fixed size: four bytes of header and four zero bytes, which gives the
// stored length of 8.
std::string End() { return Le16(0xFFA8) + Le16(8) + Le32(0); }
/* A picture: the graphic, then a bitmap of one segment. */
Records& Picture(Records& r)
{
    // Appends to the caller's records and returns the same object, so the result can be chained
    // on. The parameter is a non-const reference and takes no temporary, so callers need a named
    // Records to pass in.
    return r.Raw(Byte(0x99, std::string(20, 'g')))
        .Raw(Byte(0x95, std::string(26, 'h') + Le16(1) + Le16(0) + Le16(0)))
        .Raw(Long(0x96, std::string(300, 'S')));
}

std::string TextOfRun(const QDRTObject& run)
{
    // A handle without a body gives "-", so that an absent text can be told from a text that is
    // there but empty.
    if (run.IsNull())
        return "-";
    QDString text("");
    EXPECT_EQ(run.GetRTObjectBody()->GetText(&text), 0u);
    return text.GetBuf();
}

std::string RecordOf(const QDRTObjectBody* body)
{
    DWORD length = 0;
    // The length reported here covers the whole record with its header, so the bytes read back can
    // be compared directly with what Begin and End build.
    body->GetCDSignatureAndLength(&length);
    std::string bytes(length, '\0');
    EXPECT_EQ(body->Read(length, bytes.data(), 0), 0u);
    return bytes;
}

class RichTextOLETest : public RichTextTest {
protected:
    /* The rich-text field "Body" of an opened note, parsed. */
    QDRichTextBody* Parsed(QDNote& note, const char* name = "Body")
    {
        QDRichTextBody* body = Field(note, name);
        EXPECT_NE(body, nullptr);
        QDRTCursor cursor;
        // Asking for a cursor is what brings the parse about; fetching the field alone does not.
        // The tests that walk the tree depend on this having happened first.
        EXPECT_EQ(body->GetCursor(&cursor), 0u);
        return body;
    }
    static QDRTContainerBody* Top(QDRichTextBody* body) { return body->GetRTContainer()->GetRTContainerBody(); }
    /* The types of the children of a container, in order. */
    static std::vector<QDRTTYPE> Kinds(const QDRTBaseContainerBody* container)
    {
        std::vector<QDRTTYPE> kinds;
        QDRTObject child;
        container->GetFirstChild(&child);
        while (!child.IsNull()) {
            kinds.push_back(child.GetType());
            // A new handle for each step starts out null, so the walk ends behind the last child
            // whether the call empties the handle or leaves it alone.
            QDRTObject next;
            child.GetRTObjectBody()->GetNextSibling(&next);
            child = next;
        }
        return kinds;
    }
    // The index is zero-based and counts children of every kind, not OLE objects alone: in text,
    // object, text, object the second object is number 3. The conversion at the end throws when
    // the child found is of another kind, so a wrong index shows up at once.
    static QDRTOLEObject ObjectAt(QDRichTextBody* body, int n)
    {
        QDRTObject child;
        Top(body)->GetFirstChild(&child);
        for (int i = 0; i < n && !child.IsNull(); ++i) {
            QDRTObject next;
            child.GetRTObjectBody()->GetNextSibling(&next);
            child = next;
        }
        return QDRTOLEObject(child);
    }
    int Objects(QDRichTextBody* body)
    {
        int n = 0;
        // Looks at the direct children of the top container and adds one for each comparison that
        // holds.
        for (QDRTTYPE kind : Kinds(Top(body)))
            n += kind == QDRTTYPE_OLE_OBJECT;
        return n;
    }
};

// Each group is stored between a run "a" and a run "z", parsed, checked through the object's
// methods, then saved and compared with the bytes it came from. The neighbours show that the
// parser ends the group where it should and takes nothing of what follows.
TEST_F(RichTextOLETest, StoredGroupsReadAsOneObjectAndWriteBackByteForByte)
{
    struct Case {
        const char* what;
        Records group;
        std::string name, cls;
        int format;
        std::string before, after;
        bool picture;
        // The expected children of the object in stored order. The begin record is the object
        // itself and so is not listed, while the end record is a child and comes last.
        std::vector<QDRTTYPE> parts;
    };
    const QDRTTYPE run = QDRTTYPE_STYLIZED_TEXT, pic = QDRTTYPE_GRAPHIC, end = QDRTTYPE_OLE_OBJECT_END,
                   raw = QDRTTYPE_COMPOSITE_DATA;
    // These are named variables because Picture takes a non-const reference. The calls hand back
    // references to them, and each Case then holds its own copy of the finished group.
    Records r1, r2, r3, r4, r5, r6, r7;
    // The text after is not simply whatever lies behind the picture. With "one", "two", picture,
    // the second text fills that place though it stands ahead of the picture; with picture,
    // "late", it is "late" and the text before is absent. With "a", picture, "b", "c", the first
    // two texts fill both places and "c" stays a plain child. In the first case the 0xFFC3 record
    // gets no child of its own, and a picture's three records count as one graphic child.
    Case cases[] = {
        {"texts around a picture, the first in a colour",
         Picture(r1.Raw(Begin("EXT00001", "Sheet", 3)).Raw(Word(0xFFC3, Le32(0x0A02B001))).Text("before", 0x0A020001))
             .Text("after")
             .Raw(End()),
         "EXT00001", "Sheet", 3, "before", "after", true, {run, pic, run, end}},
        {"a picture alone", Picture(r2.Raw(Begin("EXT00002", "Paint", 2))).Raw(End()), "EXT00002", "Paint", 2, "-", "-",
         true, {pic, end}},
        {"two texts ahead of the picture: the second is the text after",
         Picture(r3.Raw(Begin("EXT00003", "Doc", 1)).Text("one").Text("two")).Raw(End()), "EXT00003", "Doc", 1, "one",
         "two", true, {run, run, pic, end}},
        {"a text behind the picture is the text after", Picture(r4.Raw(Begin("EXT00004", "Doc", 4))).Text("late").Raw(End()),
         "EXT00004", "Doc", 4, "-", "late", true, {pic, run, end}},
        {"a third string and bytes behind the strings are kept",
         r5.Raw(Begin("EXT00005", "Cls", 9, "tmpl", "tail")).Text("t").Raw(End()), "EXT00005", "Cls", 9, "t", "-",
         false, {run, end}},
        {"more texts than the group has room for, and a record of no kind of its own, are kept",
         Picture(r6.Raw(Begin("EXT00006", "Cls", 9)).Text("a")).Text("b").Text("c").Raw(Word(0xFF99, "odd")).Raw(End()),
         "EXT00006", "Cls", 9, "a", "b", true, {run, pic, run, run, raw, end}},
        {"a stray end behind the object stays a record of its own",
         r7.Raw(Begin("EXT00007", "Cls", 9)).Raw(End()).Raw(End()), "EXT00007", "Cls", 9, "-", "-", false, {end}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stored = Records().Text("a").bytes + c.group.bytes + Records().Text("z").bytes;
        NOTEID id = SavedComposite({{"Body", stored}});
        {
            // The note lives in an inner block so that it is gone before the stored values are
            // read back below.
            QDNote note = Opened(id);
            QDRichTextBody* body = Parsed(note);
            std::vector<QDRTTYPE> top = {run, QDRTTYPE_OLE_OBJECT, run};
            // The case is recognised by the word "stray" in its description, so rewording that
            // description changes what is expected here. Its second end record has no open group
            // to close and becomes a plain record between the object and "z".
            if (std::string(c.what).find("stray") != std::string::npos)
                top = {run, QDRTTYPE_OLE_OBJECT, raw, run};
            EXPECT_EQ(Kinds(Top(body)), top);
            // Child 0 is the run "a", so the object under test is child 1.
            QDRTOLEObject object = ObjectAt(body, 1);
            QDRTOLEObjectBody* ole = object.GetRTOLEObjectBody();
            EXPECT_EQ(Kinds(ole), c.parts) << "the group's records, in stored order";
            EXPECT_EQ(Text(object.GetAttachmentName()), c.name);
            EXPECT_EQ(Text(object.GetOLEClassName()), c.cls);
            EXPECT_EQ(object.GetOLEClipboardFormat(), c.format);
            QDStylizedText before, after;
            ASSERT_EQ(ole->GetTextBeforeGraphic(&before), 0u);
            ASSERT_EQ(ole->GetTextAfterGraphic(&after), 0u);
            EXPECT_EQ(TextOfRun(before), c.before);
            EXPECT_EQ(TextOfRun(after), c.after);
            QDGraphic graphic;
            ASSERT_EQ(object.GetGraphic(&graphic), 0u);
            // GetGraphic succeeds in either case. Whether there is a picture is told by the handle
            // being null or not, and not by the status.
            EXPECT_EQ(!graphic.IsNull(), c.picture);
            QDRTOLEObjectEnd closing;
            ASSERT_EQ(ole->GetRTOLEObjectEnd(&closing), 0u);
            EXPECT_FALSE(closing.IsNull());
            QDString text;
            ASSERT_EQ(Top(body)->GetText(&text), 0u);
            // The first case holds "before" and "after" inside the object, and still the
            // container's text is just the two neighbours.
            EXPECT_EQ(Text(text), "az") << "the object's texts are not the container's";
            QDRTObject inside;
            EXPECT_EQ(Top(body)->FindLast(QDRTTYPE_STYLIZED_TEXT, inside), 0u);
            EXPECT_EQ(TextOfRun(inside), "z") << "searches pass the object by";
            QDRichText field(body);
            // The field is written first and the note second: this call turns the tree back into
            // the item's records, and saving the note then stores them.
            ASSERT_EQ(field.Save("Body"), 0u) << "the whole tree is written again";
            ASSERT_EQ(note.Save(), 0u);
        }
        const std::vector<std::string> after = StoredValues(id, "Body");
        ASSERT_EQ(after.size(), 1u);
        // Comparing inside EXPECT_TRUE reports a mismatch by its message, without printing two
        // long binary strings.
        EXPECT_TRUE(after[0] == stored) << "written back as stored";
    }
}

// Answers every parser error with 0. With this handler in place the parse of a damaged field
// finishes with a repaired tree, and Parsed can expect a status of 0.
QDRESULT Accept(const QDRTPARSERERRORDATA&) { return 0; }

TEST_F(RichTextOLETest, AnObjectLeftOpenAtTheEndGoesWithoutTheNotesItem)
{
    // The group has a begin record and a text but no end record. Its text "x" goes with it in the
    // repair, so a single run, the "a", is left.
    NOTEID id = SavedComposite({{"Body", Records().Text("a").Raw(Begin("EXT1", "Cls", 9)).Text("x").bytes},
                                {"$OLEOBJINFO", OLEInfoValue("EXT1")}});
    // The handler has to be set before the field is parsed, because the parse is what meets the
    // open group.
    session.SetRTParserErrorHandler(Accept);
    QDNote note = Opened(id);
    QDRichTextBody* body = Parsed(note);
    EXPECT_EQ(Kinds(Top(body)), std::vector<QDRTTYPE>{QDRTTYPE_STYLIZED_TEXT}) << "the repair drops the open group";
    EXPECT_TRUE(note.GetNoteBody()->HasOLEObject(QDString("EXT1"))) << "the note's data is no part of the repair";
}

// Takes an object from the note's item through creation, saving and reopening. The checks after
// reopening work on a tree parsed from the stored bytes, so they do not depend on anything the
// first note kept in memory.
TEST_F(RichTextOLETest, AnObjectMadeForTheNotesItemSavesAndReadsBackWithIt)
{
    NOTEID id = SavedComposite({{"Body", Records().Text("see ").bytes}, {"$OLEOBJINFO", OLEInfoValue("EXT00042")}});
    {
        QDNote note = Opened(id);
        QDRichText field;
        // Fetching the item does not parse it, which is the state the first creation attempt
        // needs.
        ASSERT_EQ(note.GetItem(QDString("Body"), &field), 0u);
        QDOLEObject item;
        ASSERT_EQ(note.GetOLEObject(QDString("EXT00042"), &item), 0u);
        QDRTCursor end;
        // The empty cursor plays no part in this answer: in a parsed field an empty cursor is
        // refused with QDERR_RICH_TEXT_CURSOR_INVALID, as the table of refusals further down
        // shows.
        EXPECT_EQ(field.CreateOLEObject(item, QDOLECLIPBOARDFORMAT_BITMAP, QDString("Sheet"), &end, nullptr),
                  QDERR_WRONG_SITUATION)
            << "an item nothing has parsed yet is refused, not parsed";
        // This parses the field, and the same creation call succeeds afterwards.
        ASSERT_EQ(field.GetEndCursor(&end), 0u);
        QDRTOLEObject made;
        // The bitmap format passed in is accepted but not stored: the record made carries 9, which
        // is QDOLECLIPBOARDFORMAT_DEFAULT. The attachment name is not passed at all; it comes from
        // the item.
        ASSERT_EQ(field.CreateOLEObject(item, QDOLECLIPBOARDFORMAT_BITMAP, QDString("Sheet"), &end, &made), 0u);
        ASSERT_FALSE(made.IsNull());
        EXPECT_EQ(Text(made.GetAttachmentName()), "EXT00042");
        EXPECT_EQ(made.GetOLEClipboardFormat(), QDOLECLIPBOARDFORMAT_DEFAULT) << "every object is made with format 9";
        std::string record = RecordOf(made.GetRTOLEObjectBody());
        EXPECT_EQ(record, Begin("EXT00042", "Sheet", 9));
        ASSERT_EQ(note.Save(), 0u);
    }
    QDNote note = Opened(id);
    QDRichTextBody* body = Parsed(note);
    QDRTOLEObject found;
    ASSERT_EQ(body->GetOLEObject(QDString("EXT00042"), &found), 0u);
    EXPECT_EQ(Text(found.GetOLEClassName()), "Sheet");
    EXPECT_EQ(Kinds(found.GetRTOLEObjectBody()),
              (std::vector<QDRTTYPE>{QDRTTYPE_STYLIZED_TEXT, QDRTTYPE_GRAPHIC, QDRTTYPE_STYLIZED_TEXT,
                                     QDRTTYPE_OLE_OBJECT_END}))
        << "a new object shows the built-in picture between its texts";
    QDOLEObject item;
    ASSERT_EQ(found.GetOLEObject(&item), 0u);
    EXPECT_EQ(Text(item.GetAttachmentName()), "EXT00042");
    // Compares body pointers, so the object must lead to the very item the note finds under that
    // name and not to an equal copy.
    EXPECT_EQ(item.GetItemBody(), note.GetNoteBody()->FindOLEObject(QDString("EXT00042")))
        << "the object shows the note's own item";
    QDString text;
    ASSERT_EQ(body->GetText(&text), 0u);
    EXPECT_EQ(Text(text), "see ");
}

// Covers the name parameter, which is read and written, the refusals of the constructors and
// conversions, and how a picture is put into an object that already has one.
TEST_F(RichTextOLETest, NewObjectsAndCopiesCheckWhatTheyAreGiven)
{
    NOTEID id = SavedComposite({{"Body", Records().Text("x").bytes}});
    QDNote note = Opened(id);
    QDString name("");
    // The name is both input and output. Left empty, it is filled with a generated name of "EXT"
    // and five digits, eight characters in all; a name that is already there is kept, as the next
    // object shows.
    QDRTOLEObject made(note, QDOLECLIPBOARDFORMAT_TEXT, QDString("Cls"), &name);
    EXPECT_EQ(Text(name).size(), 8u);
    EXPECT_EQ(Text(name).substr(0, 3), "EXT") << "an empty name becomes a free one of the note";
    EXPECT_EQ(Text(made.GetAttachmentName()), Text(name));
    QDString given("Mine");
    QDRTOLEObject named(note, QDOLECLIPBOARDFORMAT_DEFAULT, QDString("Cls"), &given);
    EXPECT_EQ(Text(given), "Mine");

    // A constructor has no status to return, so these refusals arrive as a thrown QDRESULT, which
    // Thrown hands back. When a constructor throws inside a new expression, the language frees the
    // memory again, so the delete behind it is reached only if nothing was thrown.
    const struct {
        const char* what;
        std::function<void()> make;
        QDRESULT thrown;
    } cases[] = {
        {"a format no record may carry", [&] { QDString n(""); QDRTOLEObject o(note, (QDOLECLIPBOARDFORMAT)5, QDString("C"), &n); },
         QDERR_INVALID_PARAMETER},
        {"no name to write back to", [&] { QDRTOLEObject o(note, QDOLECLIPBOARDFORMAT_DEFAULT, QDString("C"), nullptr); },
         QDERR_NULL_POINTER},
        {"a copy of nothing", [&] { QDString n; QDRTOLEObjectBody* b = new QDRTOLEObjectBody(note, nullptr, &n); delete b; },
         QDERR_INVALID_PARAMETER},
        {"a copy without a name to write back to",
         [&] { QDRTOLEObjectBody* b = new QDRTOLEObjectBody(note, made.GetRTOLEObjectBody(), nullptr); delete b; },
         QDERR_NULL_POINTER},
        {"another kind of object", [&] { QDRTOLEObject o{QDGraphic(QDNewPictureBody(QDRTTYPE_GRAPHIC))}; },
         QDERR_CONVERSION},
        {"no body", [&] { QDRTOLEObject().GetAttachmentName(); }, QDERR_NO_BODY},
        {"an end handle over the object", [&] { QDRTOLEObjectEnd e{QDRTObject(made)}; }, QDERR_CONVERSION},
        {"an OLE object is no attachment's kind of embedded object", [&] { QDRTEmbeddedObject e{QDRTObject(made)}; },
         QDERR_CONVERSION},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Thrown(c.make), c.thrown) << c.what;
    QDRTAttachment icon(QDString("dir/file.txt"), QDString("file.txt"));
    QDRTEmbeddedObject embedded(icon);
    EXPECT_EQ(embedded.GetRTObjectBody(), icon.GetRTObjectBody()) << "an attachment icon is an embedded object";
    // The argument decides whether the handle gets a body: 0 gives a null handle, 1 a new end
    // record of the usual eight bytes.
    EXPECT_TRUE(QDRTOLEObjectEnd(0).IsNull());
    EXPECT_EQ(RecordOf(QDRTOLEObjectEnd(1).GetOLEObjectEndBody()), End());
    // A picture goes between the texts; one of other rich text is copied, and a second one takes
    // the first one's place.
    Records pictured;
    // The picture follows a plain text outside any object, so it is a direct child of the
    // container and FindFirst can reach it.
    Picture(pictured.Text("p"));
    QDNote other = Opened(SavedComposite({{"Body", pictured.bytes}}));
    QDRTObject stored;
    ASSERT_EQ(Top(Parsed(other))->FindFirst(QDRTTYPE_GRAPHIC, stored), 0u);
    // This picture already has a place in the other note's tree. The object takes a copy, which is
    // why the body found afterwards is a different one with the same kinds of children.
    ASSERT_EQ(made.SetGraphic(QDGraphic(stored)), 0u);
    const std::vector<QDRTTYPE> shape = {QDRTTYPE_STYLIZED_TEXT, QDRTTYPE_GRAPHIC, QDRTTYPE_STYLIZED_TEXT,
                                         QDRTTYPE_OLE_OBJECT_END};
    EXPECT_EQ(Kinds(made.GetRTOLEObjectBody()), shape);
    QDGraphic shown;
    ASSERT_EQ(made.GetGraphic(&shown), 0u);
    EXPECT_NE(shown.GetRTObjectBody(), stored.GetRTObjectBody()) << "the other rich text keeps its picture";
    EXPECT_EQ(Kinds(shown.GetRTBaseContainerBody()), Kinds(stored.GetRTBaseContainerBody()));
    // This picture lies in no tree yet, so the object takes the body itself and the pointer
    // comparison below holds. The shape still has one graphic: the earlier picture was replaced,
    // not joined by a second.
    QDGraphic fresh(QDNewPictureBody(QDRTTYPE_GRAPHIC));
    ASSERT_EQ(made.SetGraphic(fresh), 0u);
    EXPECT_EQ(Kinds(made.GetRTOLEObjectBody()), shape);
    ASSERT_EQ(made.GetGraphic(&shown), 0u);
    EXPECT_EQ(shown.GetRTObjectBody(), fresh.GetRTObjectBody());

    // Formats are checked against the known values and not against a range: 7 is refused here
    // although 9 is a valid format.
    EXPECT_EQ(made.SetOLEClipboardFormat((QDOLECLIPBOARDFORMAT)7), QDERR_INVALID_PARAMETER);
    ASSERT_EQ(made.SetOLEClipboardFormat(QDOLECLIPBOARDFORMAT_METAFILE), 0u);
    EXPECT_EQ(made.GetOLEClipboardFormat(), QDOLECLIPBOARDFORMAT_METAFILE);
}

// Both objects match the name, since names compare without case, and the one earlier in the text
// wins. The rest of the test is about what happens to the caller's handle when nothing is found.
TEST_F(RichTextOLETest, TheFirstObjectOfTheNameIsFound)
{
    Records inTable;
    inTable.Raw(Byte(0xA3, std::string(30, 't'))).Raw(Byte(0xA4, std::string(24, 'c')));
    NOTEID id = SavedComposite({{"Body", Records()
                                             .Text("a")
                                             .Raw(Begin("EXT1", "First", 9))
                                             .Raw(End())
                                             .Text("b")
                                             .Raw(Begin("ext1", "Second", 9))
                                             .Raw(End())
                                             .bytes}});
    QDNote note = Opened(id);
    QDRichText field;
    ASSERT_EQ(note.GetItem(QDString("Body"), &field), 0u);
    QDRTOLEObject found;
    ASSERT_EQ(field.GetOLEObject(QDString("EXT1"), &found), 0u) << "the lookup parses first";
    EXPECT_EQ(Text(found.GetOLEClassName()), "First");
    // A second handle to the same body, kept so that the failed lookup below can be shown to have
    // left the first one untouched.
    QDRTOLEObject kept = found;
    {
        // While this object lives, errors are thrown instead of returned. The lookup must still
        // return its status normally, because finding nothing is a warning.
        qdtest::ThrowAllErrors on;
        EXPECT_EQ(field.GetOLEObject(QDString("EXT9"), &found), QDWARN_NOT_FOUND) << "a warning, never thrown";
    }
    EXPECT_EQ(found.GetRTObjectBody(), kept.GetRTObjectBody()) << "the handle is left as it was";
    EXPECT_EQ(field.GetOLEObject(QDString(""), &found), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(field.GetOLEObject(QDString("EXT1"), nullptr), QDERR_INVALID_PARAMETER);
    // Finding nothing in a field that has a body leaves the handle alone, but a field without a
    // body empties it. A caller must not count on the old value after this status.
    EXPECT_EQ(QDRichText().GetOLEObject(QDString("EXT1"), &found), QDWARN_NOT_FOUND);
    EXPECT_TRUE(found.IsNull()) << "without a body the handle comes back empty";
}

// Changing one string moves those behind it, so the record has to be rebuilt with new lengths
// while the third string and the tail stay as they were. It starts at 18 + 4 + 3 + 4 + 4 = 33
// bytes, grows to 41 with "LongerClass" and shrinks to 39 with "E2".
TEST_F(RichTextOLETest, RenamingReplacesOneNameOfTheBeginRecordAndKeepsTheRest)
{
    const std::string group = Records().Text("a").Raw(Begin("EXT1", "Cls", 9, "tmpl", "tail")).Raw(End()).bytes;
    NOTEID id = SavedComposite({{"Body", group}});
    QDNote note = Opened(id);
    QDRichTextBody* body = Parsed(note);
    QDRTOLEObject object = ObjectAt(body, 1);
    QDRTOLEObjectBody* ole = object.GetRTOLEObjectBody();
    ASSERT_NE(ole, nullptr);
    ASSERT_EQ(object.SetOLEClassName(QDString("LongerClass")), 0u);
    EXPECT_EQ(RecordOf(ole), Begin("EXT1", "LongerClass", 9, "tmpl", "tail"));
    ASSERT_EQ(ole->SetAttachmentName(QDString("E2")), 0u);
    EXPECT_EQ(RecordOf(ole), Begin("E2", "LongerClass", 9, "tmpl", "tail"));
    EXPECT_EQ(Text(object.GetAttachmentName()), "E2");
    EXPECT_EQ(Text(object.GetOLEClassName()), "LongerClass");
}

// The second argument of DeleteOLEObject asks for the note's item to go as well, and that request
// is met only when no other element still shows the item. The steps build on one another, so their
// order matters: "Other" goes from four objects to three, to two, and to none.
TEST_F(RichTextOLETest, DeletingKeepsTheNotesItemWhileAnotherElementShowsIt)
{
    NOTEID id = SavedComposite({{"Body", Records()
                                             .Text("a")
                                             .Raw(Begin("EXT1", "First", 9))
                                             .Raw(End())
                                             .Text("b")
                                             .Raw(Begin("EXT1", "Second", 9))
                                             .Raw(End())
                                             .Text("c")
                                             .bytes},
                                {"Other", Records()
                                              .Raw(Begin("EXT2", "Elsewhere", 9))
                                              .Raw(End())
                                              .Raw(Begin("EXT3", "Twice", 9))
                                              .Raw(End())
                                              .Raw(Begin("EXT3", "Twice", 9))
                                              .Raw(End())
                                              .Raw(Begin("EXT4", "NoItem", 9))
                                              .Raw(End())
                                              .bytes},
                                {"$OLEOBJINFO", OLEInfoValue("EXT1")},
                                {"$OLEOBJINFO", OLEInfoValue("EXT2")},
                                {"$OLEOBJINFO", OLEInfoValue("EXT3")}});
    {
        QDNote note = Opened(id);
        QDRichTextBody* body = Parsed(note);
        QDRichTextBody* other = Parsed(note, "Other");
        // The children are "a", First, "b", Second, "c", which makes the second object number 3.
        QDRTOLEObject second = ObjectAt(body, 3);
        ASSERT_EQ(Text(second.GetOLEClassName()), "Second");

        // The very element given goes, though another carries the same name before it; the
        // note's item stays, since that other one still shows it.
        ASSERT_EQ(body->DeleteOLEObject(second, 1), 0u);
        // The caller's handle is emptied by the deletion, so it cannot be used to reach the
        // element afterwards.
        EXPECT_TRUE(second.IsNull());
        ASSERT_EQ(Objects(body), 1);
        // First carries the same name and stands earlier, so a deletion that went by name would
        // have taken it instead.
        EXPECT_EQ(Text(ObjectAt(body, 1).GetOLEClassName()), "First");
        EXPECT_TRUE(note.GetNoteBody()->HasOLEObject(QDString("EXT1")));

        // An element of other rich text is refused, and changes nothing.
        QDRTOLEObject foreign = ObjectAt(other, 0);
        EXPECT_EQ(body->DeleteOLEObject(foreign, 1), QDERR_RICH_TEXT_OBJECT_NOT);
        EXPECT_EQ(Objects(other), 4);
        // The name is looked up in this rich text alone. EXT2 is shown in "Other" and has an item
        // in the note, and neither helps here.
        EXPECT_EQ(body->DeleteOLEObject(QDString("EXT2"), 1), QDWARN_NOT_FOUND);
        EXPECT_TRUE(note.GetNoteBody()->HasOLEObject(QDString("EXT2")));

        // By name the last element goes, and with it the note's item.
        ASSERT_EQ(body->DeleteOLEObject(QDString("ext1"), 1), 0u) << "names compare without case";
        EXPECT_EQ(Objects(body), 0);
        EXPECT_FALSE(note.GetNoteBody()->HasOLEObject(QDString("EXT1")));
        // Without the request the item stays.
        ASSERT_EQ(other->DeleteOLEObject(QDString("EXT2"), 0), 0u);
        EXPECT_TRUE(note.GetNoteBody()->HasOLEObject(QDString("EXT2")));
        // An element whose note has no item of its name goes all the same.
        EXPECT_EQ(other->DeleteOLEObject(QDString("EXT4"), 1), 0u);
        // The note deleting its item takes every element that shows it along.
        ASSERT_EQ(note.GetNoteBody()->DeleteOLEObject(QDString("EXT3"), 1), 0u);
        EXPECT_EQ(Objects(other), 0);
        ASSERT_EQ(note.Save(), 0u);
    }
    const std::vector<std::string> items = StoredValues(id, "$OLEOBJINFO");
    ASSERT_EQ(items.size(), 1u) << "only the item of EXT2 is left";
    EXPECT_NE(items[0].find("EXT2"), std::string::npos);
    // The three runs stay separate records after the objects between them are gone; they are not
    // merged into one.
    EXPECT_EQ(StoredValues(id, "Body")[0], Records().Text("a").Text("b").Text("c").bytes);
}

/* An object deleting itself takes the note's information item of its name along, for good once the
 * note is saved; when that item cannot be found the object stays where it is and says why. */
TEST_F(RichTextOLETest, AnObjectDeletingItselfTakesItsItemOrStays)
{
    NOTEID id = SavedComposite({{"Body", Records()
                                             .Text("a")
                                             .Raw(Begin("EXT1", "Shown", 9))
                                             .Raw(End())
                                             .Text("b")
                                             .Raw(Begin("EXT9", "NoItem", 9))
                                             .Raw(End())
                                             .Text("c")
                                             .bytes},
                                {"$OLEOBJINFO", OLEInfoValue("EXT1")}});
    {
        QDNote note = Opened(id);
        QDRichTextBody* body = Parsed(note);
        QDRTOLEObject shown = ObjectAt(body, 1);
        // Its name, EXT9, has no information item in the note, so the lookup that comes before the
        // removal must fail.
        QDRTOLEObject lacking = ObjectAt(body, 3);
        ASSERT_EQ(Text(shown.GetOLEClassName()), "Shown");
        ASSERT_EQ(Text(lacking.GetOLEClassName()), "NoItem");

        // DeleteThis differs here from DeleteOLEObject of the rich text, which removes an element
        // even when the note has no item of its name.
        const QDRESULT missing = lacking.GetRTOLEObjectBody()->DeleteThis();
        EXPECT_NE(missing, 0u) << "the item of EXT9 is not found";
        QDOLEObject none;
        EXPECT_EQ(missing, lacking.GetOLEObject(&none)) << "the lookup's own status";
        EXPECT_EQ(Objects(body), 2) << "and the object stays";
        QDRTObject parent;
        // The parent is checked as well as the count, to show that the object is still attached to
        // the container and not half removed.
        ASSERT_EQ(lacking.GetParentContainer(&parent), 0u);
        EXPECT_EQ(parent.GetRTObjectBody(), Top(body));

        ASSERT_EQ(shown.GetRTOLEObjectBody()->DeleteThis(), 0u);
        EXPECT_FALSE(note.GetNoteBody()->HasOLEObject(QDString("EXT1")));
        EXPECT_EQ(Objects(body), 1);
        // With the first object gone the children are "a", "b", NoItem, "c", so the remaining
        // object has moved from index 3 to 2.
        EXPECT_EQ(Text(ObjectAt(body, 2).GetOLEClassName()), "NoItem");
        ASSERT_EQ(body->Save(), 0u);
        ASSERT_EQ(note.Save(), 0u);

        // An object in no rich text has no note to lose an item from.
        QDString name("");
        QDRTOLEObject fresh(note, QDOLECLIPBOARDFORMAT_DEFAULT, QDString("Sheet"), &name);
        EXPECT_EQ(fresh.GetRTOLEObjectBody()->DeleteThis(), QDWARN_NOT_FOUND);
        // After the refused deletion the object is still open and can be used.
        EXPECT_FALSE(fresh.GetRTOLEObjectBody()->IsClosed());
    }
    EXPECT_TRUE(StoredValues(id, "$OLEOBJINFO").empty()) << "the item is gone from the saved note";
    EXPECT_EQ(StoredValues(id, "Body")[0],
              Records().Text("a").Text("b").Raw(Begin("EXT9", "NoItem", 9)).Raw(End()).Text("c").bytes);
}

/* A copy of an object in no rich text, which has no note item to take along, copies nothing; one
 * that was given its item copies. */
TEST_F(RichTextOLETest, AnObjectInNoRichTextIsNotCopied)
{
    NOTEID id = SavedComposite({{"Body", Records().Text("x").bytes}, {"$OLEOBJINFO", OLEInfoValue("EXT00042")}});
    QDNote note = Opened(id);
    QDString name("");
    QDRTOLEObject fresh(note, QDOLECLIPBOARDFORMAT_DEFAULT, QDString("Sheet"), &name);
    // A body made without arguments has no record yet, which makes it a target that shows whether
    // the copy wrote anything.
    QDRTOLEObject copy(new QDRTOLEObjectBody());
    EXPECT_EQ(copy.GetRTOLEObjectBody()->CopyRTObject(fresh.GetRTOLEObjectBody(), QDRTCOPYOPTIONS_DEEP),
              QDWARN_NOT_FOUND);
    // The refusal comes before anything is written: the target still has a record size of 0, and
    // asking it for a picture does not lead to the source's.
    EXPECT_EQ(copy.GetRTOLEObjectBody()->RecordSize(), 0u) << "no begin record";
    QDGraphic picture;
    ASSERT_EQ(copy.GetGraphic(&picture), 0u);
    QDGraphic freshPicture;
    ASSERT_EQ(fresh.GetGraphic(&freshPicture), 0u);
    EXPECT_NE(picture.GetRTObjectBody(), freshPicture.GetRTObjectBody()) << "nor the source's picture";
    QDRTObject viaHandle;
    EXPECT_EQ(viaHandle.CopyRTObject(fresh, QDRTCOPYOPTIONS_DEEP), QDWARN_NOT_FOUND);

    QDOLEObject item;
    ASSERT_EQ(note.GetOLEObject(QDString("EXT00042"), &item), 0u);
    // Giving the object its item is what changes the answer. The object still lies in no rich
    // text, but the copy now has an item to work with and succeeds.
    ASSERT_EQ(fresh.SetOLEObject(item), 0u);
    QDRTOLEObject given(new QDRTOLEObjectBody());
    ASSERT_EQ(given.GetRTOLEObjectBody()->CopyRTObject(fresh.GetRTOLEObjectBody(), QDRTCOPYOPTIONS_DEEP), 0u);
    // CopyRTObject keeps the attachment name, so both records match byte for byte. The constructor
    // that copies for another note chooses a new name instead.
    EXPECT_EQ(RecordOf(given.GetRTOLEObjectBody()), RecordOf(fresh.GetRTOLEObjectBody()));
}

// Forces a name collision in the target note, then checks what the copy carries over and that it
// can be placed, saved and found again.
TEST_F(RichTextOLETest, ACopyForAnotherNoteTakesANameThatNoteDoesNotUse)
{
    Records group;
    Picture(group.Raw(Begin("EXT00007", "Sheet", 3, "tmpl")).Text("before")).Text("after").Raw(End());
    NOTEID sourceId = SavedComposite({{"Body", group.bytes}, {"$OLEOBJINFO", OLEInfoValue("EXT00007")}});
    // The name the first draw would give is taken in the target note: the copy must draw again.
    std::srand(11);
    char taken[16];
    // Repeats the way a name is drawn: "EXT" and a random number below 32768 in five digits. If
    // the library drew its names differently, this name would no longer be the first one tried and
    // the collision would not take place.
    std::snprintf(taken, sizeof taken, "EXT%05u", (unsigned)std::rand() % 32768u);
    NOTEID targetId = SavedComposite({{"Body", Records().Text("t").bytes}, {"$OLEOBJINFO", OLEInfoValue(taken)}});

    QDNote source = Opened(sourceId);
    QDNote target = Opened(targetId);
    QDRTOLEObject original = ObjectAt(Parsed(source), 0);
    QDRichTextBody* into = Parsed(target);

    // Seeding again with the same value makes rand() repeat its sequence, so the constructor's
    // first draw is the taken name. Nothing that draws numbers may come between this line and the
    // copy.
    std::srand(11);
    QDString name;
    QDRTOLEObject copy(new QDRTOLEObjectBody(target, original.GetRTOLEObjectBody(), &name));
    EXPECT_NE(Text(name), taken);
    EXPECT_FALSE(target.GetNoteBody()->HasOLEObject(name));
    EXPECT_EQ(Text(copy.GetAttachmentName()), Text(name));
    // The source record had "tmpl" as its third string. The expected record has that string empty
    // with length 0, and the generated name in place of EXT00007.
    EXPECT_EQ(RecordOf(copy.GetRTOLEObjectBody()), Begin(Text(name), "Sheet", 3))
        << "the class and the format come along; the third string does not";
    QDRTOLEObjectBody* ole = copy.GetRTOLEObjectBody();
    QDStylizedText before, after;
    QDGraphic graphic;
    ASSERT_EQ(ole->GetTextBeforeGraphic(&before), 0u);
    ASSERT_EQ(ole->GetTextAfterGraphic(&after), 0u);
    ASSERT_EQ(ole->GetGraphic(&graphic), 0u);
    EXPECT_EQ(TextOfRun(before), "before");
    EXPECT_EQ(TextOfRun(after), "after");
    ASSERT_FALSE(graphic.IsNull());
    QDGraphic sourcePicture;
    ASSERT_EQ(original.GetGraphic(&sourcePicture), 0u);
    EXPECT_NE(graphic.GetRTObjectBody(), sourcePicture.GetRTObjectBody()) << "the source keeps its own picture";
    EXPECT_EQ(Kinds(graphic.GetRTBaseContainerBody()), Kinds(sourcePicture.GetRTBaseContainerBody()));

    // The copy goes into the target's rich text and reads back there under its new name. It lies
    // in no rich text yet and has no item of its own, so it goes in itself: a copy of it is refused.
    QDRTCursor end;
    ASSERT_EQ(into->GetEndCursor(&end), 0u);
    // Insert puts in a copy, and copying an object needs its item; this one has none. InsertObject
    // places the given object itself and so has nothing to copy.
    EXPECT_EQ(Top(into)->Insert(copy, &end, nullptr), QDWARN_NOT_FOUND);
    ASSERT_EQ(Top(into)->InsertObject(copy, 1, 0, 1, &end, nullptr), 0u);
    ASSERT_EQ(target.Save(), 0u);
    // The note is closed and opened afresh, so the lookup below works on what was stored.
    ASSERT_EQ(target.Close(), 0u);
    QDNote reread = Opened(targetId);
    QDRTOLEObject placed;
    ASSERT_EQ(Parsed(reread)->GetOLEObject(name, &placed), 0u);
    EXPECT_EQ(Text(placed.GetOLEClassName()), "Sheet");
}

/* A note that carries every name a new object may take: making one fails with 0xC0000003 rather
 * than giving an object no name. The names are narrowed to three for the test. */
TEST_F(RichTextOLETest, ANoteWithEveryNameTakenRefusesANewObject)
{
    struct Narrowed {
        // The setter returns the count that was in force, and that value is kept to be put back.
        explicit Narrowed(DWORD count) : Before(QDRTOLEObjectBody::SetAttachmentNameCount(count)) {}
        // The count is shared by the whole process. Restoring it in a destructor means that it is
        // put back even when a failed ASSERT leaves the test early; otherwise later tests would
        // draw from three names.
        ~Narrowed() { QDRTOLEObjectBody::SetAttachmentNameCount(Before); }
        DWORD Before;
    } narrowed(3);
    NOTEID fullId = SavedComposite({{"Body", Records().Text("x").bytes},
                                    {"$OLEOBJINFO", OLEInfoValue("EXT00000")},
                                    {"$OLEOBJINFO", OLEInfoValue("EXT00001")},
                                    {"$OLEOBJINFO", OLEInfoValue("EXT00002")}});
    NOTEID roomId = SavedComposite({{"Body", Records().Text("x").bytes},
                                    {"$OLEOBJINFO", OLEInfoValue("EXT00000")},
                                    {"$OLEOBJINFO", OLEInfoValue("EXT00002")}});
    QDNote full = Opened(fullId);
    QDNote room = Opened(roomId);
    QDString name;
    // Asked directly, the search reports a full note as a warning. The constructors below turn the
    // same situation into a thrown QDERR_NOT_FOUND, since they cannot hand back an object without
    // a name.
    EXPECT_EQ(QDRTOLEObjectBody::GetNewAttachmentName(full.GetNoteBody(), &name), QDWARN_NOT_FOUND);
    for (int kind = 0; kind < 2; ++kind) {
        QDString made("");
        QDRESULT thrown = 0;
        try {
            if (kind == 0) {
                QDRTOLEObject object(full, QDOLECLIPBOARDFORMAT_DEFAULT, QDString("Sheet"), &made);
            } else {
                // The source is made in the note that still has a free name, so it can be built,
                // and the copy into the full note is what has to be refused.
                QDRTOLEObject source(room, QDOLECLIPBOARDFORMAT_DEFAULT, QDString("Sheet"), &made);
                QDString copied("");
                QDRTOLEObject copy(new QDRTOLEObjectBody(full, source.GetRTOLEObjectBody(), &copied));
            }
        } catch (QDRESULT status) {
            thrown = status;
        }
        EXPECT_EQ(thrown, QDERR_NOT_FOUND) << (kind == 0 ? "a new object" : "a copy");
    }
    // The one name left is the one taken.
    QDString made("");
    // The source object above also drew EXT00001 from this note, but it never became an item of
    // the note. The name is therefore still free, and with a count of three it is the one possible
    // result.
    QDRTOLEObject object(room, QDOLECLIPBOARDFORMAT_DEFAULT, QDString("Sheet"), &made);
    EXPECT_EQ(Text(made), "EXT00001");
    EXPECT_EQ(Text(object.GetAttachmentName()), "EXT00001");
}

// Runs three ways of creating an object through the same refusals and checks after each that
// neither the tree nor the note's list of items has grown.
TEST_F(RichTextOLETest, CreatingRefusesBeforeTheTreeChanges)
{
    NOTEID id = SavedComposite({{"Body", Records().Text("x").Raw(Begin("EXT1", "Cls", 9)).Raw(End()).bytes},
                                {"$OLEOBJINFO", OLEInfoValue("EXT1")}});
    QDNote note = Opened(id);
    QDRichTextBody* body = Parsed(note);
    QDRichText field(body);
    QDOLEObject item;
    ASSERT_EQ(note.GetOLEObject(QDString("EXT1"), &item), 0u);
    QDRTOLEObject shown = ObjectAt(body, 1);
    QDRTCursor end, none;
    ASSERT_EQ(body->GetEndCursor(&end), 0u);
    // This container belongs to no note. It gets some text so that it can supply a valid cursor,
    // which leaves the lack of a note as the reason for refusal.
    QDRTContainer loose(new QDRTContainerBody(0));
    ASSERT_EQ(loose.Append(QDString("loose"), 0), 0u);
    QDRTCursor inLoose;
    ASSERT_EQ(loose.GetCursor(&inLoose), 0u);
    QDOLEGUID guid{};

    using Make = std::function<QDRESULT(const QDRTContainer&, QDRTCursor*)>;
    // The three lambdas share one signature, so the table can combine each way of creating an
    // object with a container and a cursor.
    const Make fromItem = [&](const QDRTContainer& c, QDRTCursor* at) {
        return c.CreateOLEObject(item, QDOLECLIPBOARDFORMAT_DEFAULT, QDString("Cls"), at, nullptr);
    };
    const Make fromCopy = [&](const QDRTContainer& c, QDRTCursor* at) { return c.CreateOLEObject(shown, at, nullptr); };
    const Make fromFile = [&](const QDRTContainer& c, QDRTCursor* at) {
        return c.CreateOLEObject(QDString("data.bin"), guid, QDOLECLIPBOARDFORMAT_DEFAULT, QDString("Cls"),
                                 QDString(""), at, QDString(""), nullptr);
    };
    const QDRTContainer& top = *body->GetRTContainer();
    const QDRTContainer empty;
    // Taken before the first attempt, as the count to which each refusal is compared.
    const DWORD items = note.GetNoteBody()->GetItemCount();
    const struct {
        const char* what;
        // The table holds references to the lambdas and containers above, so those must outlive
        // it, which they do as locals of the same test.
        const Make& make;
        const QDRTContainer& into;
        QDRTCursor* cursor;
        QDRESULT status;
    } cases[] = {
        {"an item's object without a cursor", fromItem, top, nullptr, QDERR_RICH_TEXT_CURSOR_INVALID},
        {"an item's object at an empty cursor", fromItem, top, &none, QDERR_RICH_TEXT_CURSOR_INVALID},
        {"an item's object in rich text of no note", fromItem, loose, &inLoose, QDERR_EMBEDDED_OLE_OBJECT_NOTE},
        {"a copy without a cursor", fromCopy, top, nullptr, QDERR_RICH_TEXT_CURSOR_INVALID},
        {"a copy in rich text of no note", fromCopy, loose, &inLoose, QDERR_EMBEDDED_OLE_OBJECT_NOTE},
        {"a copy, whose data the note cannot copy here", fromCopy, top, &end, QDERR_WRONG_SITUATION},
        {"a new object, whose data the note cannot make here", fromFile, top, &end, QDERR_WRONG_SITUATION},
        {"a container without a body", fromItem, empty, &end, QDERR_NO_BODY},
    };
    for (const auto& c : cases) {
        // CreateOLEObject reports even a container without a body through its status, unlike the
        // getters, which have no status and throw.
        EXPECT_EQ(c.make(c.into, c.cursor), c.status) << c.what;
        EXPECT_EQ(Objects(body), 1) << c.what;
        EXPECT_EQ(note.GetNoteBody()->GetItemCount(), items) << c.what << ": the note gained no item";
    }
    // Inserting a copy of an object that has the note's data needs that data copied as well.
    EXPECT_EQ(Top(body)->Insert(shown, &end, nullptr), QDERR_WRONG_SITUATION);
    EXPECT_EQ(Objects(body), 1);
    EXPECT_EQ(field.CreateOLEObject(shown, &end, nullptr), QDERR_WRONG_SITUATION);
    // Closing comes last because the field refers to this same body, and creating through it is
    // refused from here on.
    ASSERT_EQ(body->Close(), 0u);
    EXPECT_EQ(field.CreateOLEObject(item, QDOLECLIPBOARDFORMAT_DEFAULT, QDString("Cls"), &end, nullptr),
              QDERR_ALREADY_CLOSED);
}

DWORD StoredFlags(const QDRTOLEObject& object)
{
    const std::string record = RecordOf(object.GetRTOLEObjectBody());
    // The flags are four bytes from offset 6, lowest byte first. Going through BYTE keeps values
    // such as 0xF6 from turning negative where char is signed, and the DWORD cast keeps the top
    // byte from being shifted into the sign of an int.
    return (BYTE)record[6] | ((BYTE)record[7] << 8) | ((BYTE)record[8] << 16) | ((DWORD)(BYTE)record[9] << 24);
}

// Type and flags share one field: the low four bits hold the type and the next four hold one flag
// each. A new object starts with 0x01, which is type OBJECT and no flag.
TEST_F(RichTextOLETest, TheObjectTypeAndFlagsAreBitsOfTheBeginRecord)
{
    NOTEID id = SavedComposite({{"Body", Records().Text("x").bytes}});
    QDNote note = Opened(id);
    QDString name("EXT00009");
    QDRTOLEObject object(note, QDOLECLIPBOARDFORMAT_DEFAULT, QDString("Sheet"), &name);
    EXPECT_EQ(object.GetOLEObjectType(), QDOLEOBJECTTYPE_OBJECT);
    EXPECT_FALSE(object.GetNewObjectFlag() || object.GetPastedFlag() || object.GetSaveWhenChangedFlag() ||
                 object.GetNoVisualizeFlag());
    struct Step {
        const char* what;
        std::function<QDRESULT()> change;
        QDRESULT status;
        DWORD flags;
        QDOLEOBJECTTYPE type;
    };
    // The steps run in order on one object, and each expected value builds on the one before. From
    // 0x31, setting type LINK clears the low four bits and puts 6 in, giving 0x36; PACKAGE later
    // puts 0xA in their place, so 0xD6 becomes 0xDA. The flag setters treat 7 just like 1, as
    // nonzero.
    const std::vector<Step> steps = {
        {"new object", [&] { return object.SetNewObjectFlag(1); }, 0, 0x11, QDOLEOBJECTTYPE_OBJECT},
        {"pasted", [&] { return object.SetPastedFlag(7); }, 0, 0x31, QDOLEOBJECTTYPE_OBJECT},
        {"type 2 replaces the low bits only", [&] { return object.SetOLEObjectType(QDOLEOBJECTTYPE_LINK); }, 0, 0x36,
         QDOLEOBJECTTYPE_LINK},
        {"save when changed", [&] { return object.SetSaveWhenChangedFlag(1); }, 0, 0x76, QDOLEOBJECTTYPE_LINK},
        {"do not visualize", [&] { return object.SetNoVisualizeFlag(1); }, 0, 0xF6, QDOLEOBJECTTYPE_LINK},
        {"pasted cleared", [&] { return object.SetPastedFlag(0); }, 0, 0xD6, QDOLEOBJECTTYPE_LINK},
        {"type 3", [&] { return object.SetOLEObjectType(QDOLEOBJECTTYPE_PACKAGE); }, 0, 0xDA, QDOLEOBJECTTYPE_PACKAGE},
        {"type 4 is refused", [&] { return object.SetOLEObjectType((QDOLEOBJECTTYPE)4); }, QDERR_INVALID_PARAMETER,
         0xDA, QDOLEOBJECTTYPE_PACKAGE},
        {"bits 4 and 8 without 2 are no type",
         [&] {
             // Clearing the four type bits turns 0xDA into 0xD0, and the next call adds bits 4 and
             // 8 for 0xDC. SetFlag changes the bits it is given without checking that they form a
             // type, so the type then reads as NONE.
             EXPECT_EQ(object.GetRTOLEObjectBody()->SetFlag(0xF, 0), 0u);
             return object.GetRTOLEObjectBody()->SetFlag(0xC, 1);
         },
         0, 0xDC, QDOLEOBJECTTYPE_NONE},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.change(), step.status);
        EXPECT_EQ(StoredFlags(object), step.flags);
        EXPECT_EQ(object.GetOLEObjectType(), step.type);
    }
    EXPECT_TRUE(object.GetNoVisualizeFlag() && object.GetSaveWhenChangedFlag() && object.GetNewObjectFlag());
    EXPECT_FALSE(object.GetPastedFlag());
    EXPECT_EQ(Text(object.GetAttachmentName()), "EXT00009") << "the strings stay";
    QDRTOLEObject none;
    EXPECT_THROW(none.GetOLEObjectType(), QDRESULT);
    // Setters on a handle without a body throw as well, although they have a status to return.
    EXPECT_THROW(ASSERT_EQ(none.SetPastedFlag(1), 0u), QDRESULT);
}

TEST_F(RichTextOLETest, TheThreeStringsAreReadAndWrittenWithTheBytesBehindThem)
{
    const std::string group = Records().Raw(Begin("EXT00010", "Cls", 9, "tmpl", "tail")).Raw(End()).bytes;
    NOTEID id = SavedComposite({{"Body", group}});
    QDNote note = Opened(id);
    QDRichTextBody* body = Parsed(note);
    QDRTOLEObjectBody* ole = ObjectAt(body, 0).GetRTOLEObjectBody();
    // The lengths start at 9, a value none of the strings has, so that the 0 expected for the
    // second one must have been written by the call.
    DWORD n1 = 9, n2 = 9, n3 = 9;
    char *t1 = nullptr, *t2 = nullptr, *t3 = nullptr;
    // The caller chooses which strings it wants by passing a buffer pointer or null. "Cls" is
    // three characters long, yet its length comes back as 0 because its buffer was not asked for.
    ASSERT_EQ(ole->ReadDataStrings(&n1, &t1, &n2, nullptr, &n3, &t3), 0u);
    EXPECT_EQ(std::string(t1, n1), "EXT00010");
    EXPECT_EQ(n2, 0u) << "a string asked for without its buffer is not handed out";
    EXPECT_EQ(std::string(t3, n3), "tmpl");
    // The buffers are allocated for the caller, who must release them with delete[]. They are read
    // by their length, so the test does not rely on a terminating zero.
    delete[] t1;
    delete[] t3;
    // Lengths are passed along with the strings, and a length of 0 with a null pointer empties the
    // third one. The record goes from 37 bytes to 39: the class name gains six, "tmpl" drops four,
    // and the tail of four remains.
    ASSERT_EQ(ole->WriteDataStrings(8, "EXT00011", 9, "LongerCls", 0, nullptr), 0u);
    EXPECT_EQ(RecordOf(ole), Begin("EXT00011", "LongerCls", 9, "", "tail")) << "the bytes behind stay";
    ASSERT_EQ(ole->ReadDataStrings(&n1, &t1, &n2, &t2, &n3, &t3), 0u);
    EXPECT_EQ(std::string(t2, n2), "LongerCls");
    // The pointer still held the buffer freed above, so the null must come from this call. There
    // is nothing to release for it.
    EXPECT_EQ(t3, nullptr) << "an empty string gives no buffer";
    delete[] t1;
    delete[] t2;
}

/* A begin record whose string lengths run past it is damaged: it is refused, not read as far as it
 * goes. */
TEST_F(RichTextOLETest, StringLengthsThatRunPastTheRecordAreRefused)
{
    struct Case {
        const char* what;
        unsigned name, cls, third;
    };
    // The record has four bytes for its strings. A name of 200 is too long by itself; a name of 4
    // fits and leaves nothing for a class name of 30; lengths 2, 1 and 2 each fit alone, but their
    // sum of 5 is one too many.
    const Case cases[] = {
        {"the name", 200, 0, 0},
        {"the class name", 4, 30, 0},
        {"the sum of the three", 2, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built by hand because Begin writes lengths that match its strings. The record's total
        // length of 22 is correct, so parsing goes through and the damage is met when the strings
        // are read.
        const std::string begin = Le16(0xFFA7) + Le16(18 + 4) + Le16(2) + Le32(1) + Le16(9) + Le16(c.name) +
                                  Le16(c.cls) + Le16(c.third) + "ABCD";
        NOTEID id = SavedComposite({{"Body", Records().Raw(begin).Raw(End()).bytes}});
        QDNote note = Opened(id);
        QDRichTextBody* body = Parsed(note);
        QDRTOLEObject object = ObjectAt(body, 0);
        ASSERT_FALSE(object.IsNull());
        try {
            object.GetAttachmentName();
            ADD_FAILURE() << "a damaged record gave a name";
        } catch (QDRESULT status) {
            EXPECT_EQ(status, QDERR_CORRUPT);
        }
        DWORD n = 0;
        char* t = nullptr;
        // The reader returns its status while the getter above throws the same one. In both cases
        // the caller gets no part of the strings, even when the first length alone would have
        // fitted.
        EXPECT_EQ(object.GetRTOLEObjectBody()->ReadDataStrings(&n, &t, nullptr, nullptr, nullptr, nullptr), QDERR_CORRUPT);
        EXPECT_EQ(t, nullptr);
        EXPECT_EQ(object.SetOLEClassName(QDString("X")), QDERR_CORRUPT) << "and is not rewritten from a guess";
        QDRTOLEObject found;
        EXPECT_EQ(body->GetOLEObject(QDString("ABCD"), &found), QDWARN_NOT_FOUND) << "searches pass it by";
    }
}

// Checks the picture of a new object as parsed, then as written, against the exported template,
// and the template's layout in the library; the last part covers detaching.
TEST_F(RichTextOLETest, ANewObjectShowsTheBuiltInPictureAndDetachesThroughTheNotesItem)
{
    NOTEID id = SavedComposite({{"Body", Records().Text("x").bytes}, {"$OLEOBJINFO", OLEInfoValue("EXT00042")}});
    QDNote note = Opened(id);
    QDString name("");
    QDRTOLEObject object(note, QDOLECLIPBOARDFORMAT_DEFAULT, QDString("Sheet"), &name);
    QDGraphic graphic;
    ASSERT_EQ(object.GetGraphic(&graphic), 0u);
    ASSERT_FALSE(graphic.IsNull());
    QDBitmap bitmap;
    ASSERT_EQ(graphic.GetBitmap(&bitmap), 0u);
    auto* bits = static_cast<QDBitmapBody*>(bitmap.GetRTObjectBody());
    EXPECT_EQ(bits->GetSegmentCount(), 2u);
    EXPECT_EQ(bits->GetColorCount(), 256u);
    EXPECT_EQ(bits->GetPatternCount(), 4u);
    // The records as written: those of the template, one behind the other.
    const QDRTOLEObjectPictureRecords& p = QDRTOLEObjectPicture;
    // The template struct is compared as raw bytes, which works because its size is exactly the
    // sum of its records, 5928 bytes, with no padding between them. That sum is checked further
    // down.
    const std::string expected(reinterpret_cast<const char*>(&p), sizeof p);
    std::string written;
    // Collects records in tree order, a container's own before those of its children, which is the
    // order in which they are stored. It is held in a std::function so that the lambda can call
    // itself through the captured variable.
    std::function<void(const QDRTObjectBody*)> walk = [&](const QDRTObjectBody* at) {
        std::string record = RecordOf(at);
        if (record.size() & 1)
            record += '\0';
        written += record;
        if (!at->IsType(QDRTTYPE_BASE_CONTAINER))
            return;
        QDRTObject child;
        static_cast<const QDRTBaseContainerBody*>(at)->GetFirstChild(&child);
        while (!child.IsNull()) {
            walk(child.GetRTObjectBody());
            QDRTObject next;
            child.GetRTObjectBody()->GetNextSibling(&next);
            child = next;
        }
    };
    walk(graphic.GetRTObjectBody());
    EXPECT_TRUE(written == expected) << "graphic, metafile, segment, bitmap, two segments, colours, patterns";
    EXPECT_EQ(sizeof p, 28u + 22 + 3760 + 38 + 1126 + 78 + 774 + 102);
    // Each record is exported under its own name as well, in the same run. A program's own copies
    // of exported data lie where its linker put them, so the order is read from the library.
    Dl_info where{};
    // Finds the file of the library from the address of one of its functions, so no path has to be
    // known here.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&QDIsOLEClipboardFormat), &where), 0);
    // RTLD_NOLOAD gives a handle only to a library that is already loaded, so the addresses read
    // are those of the copy in use. The handle still counts as a reference, which the dlclose
    // below gives back.
    void* library = dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    const char* first = static_cast<const char*>(dlsym(library, "QDRTOLEObjectGraphic"));
    ASSERT_NE(first, nullptr);
    struct Named {
        const char* name;
        const char* symbol;
        const BYTE* bytes;
        size_t size;
    };
    // The order of this table is the order of the records in the run. The loop adds up the sizes
    // to get each expected offset, so an entry out of place would fail for itself and for those
    // behind it.
    const Named named[] = {
        {"graphic", "Graphic", QDRTOLEObjectGraphic, sizeof QDRTOLEObjectGraphic},
        {"metafile header", "WinMetaHeader", QDRTOLEObjectWinMetaHeader, sizeof QDRTOLEObjectWinMetaHeader},
        {"metafile segment", "WinMetaSegment", QDRTOLEObjectWinMetaSegment, sizeof QDRTOLEObjectWinMetaSegment},
        {"bitmap header", "BitmapHeader", QDRTOLEObjectBitmapHeader, sizeof QDRTOLEObjectBitmapHeader},
        {"first bitmap segment", "BitmapSegment1", QDRTOLEObjectBitmapSegment1, sizeof QDRTOLEObjectBitmapSegment1},
        {"second bitmap segment", "BitmapSegment2", QDRTOLEObjectBitmapSegment2, sizeof QDRTOLEObjectBitmapSegment2},
        {"colour table", "ColorTable", QDRTOLEObjectColorTable, sizeof QDRTOLEObjectColorTable},
        {"pattern table", "PatternTable", QDRTOLEObjectPatternTable, sizeof QDRTOLEObjectPatternTable},
    };
    size_t at = 0;
    for (const Named& record : named) {
        SCOPED_TRACE(record.name);
        const std::string symbol = std::string("QDRTOLEObject") + record.symbol;
        EXPECT_EQ(static_cast<const char*>(dlsym(library, symbol.c_str())), first + at) << "one behind the other";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.bytes), record.size), expected.substr(at, record.size));
        at += record.size;
    }
    EXPECT_EQ(at, sizeof p);
    dlclose(library);
    // The metafile: a header of version 0x300 and 1875 words.
    EXPECT_EQ((BYTE)p.WinMetaSegment[10 + 4], 0x00);
    EXPECT_EQ((BYTE)p.WinMetaSegment[10 + 5], 0x03);
    EXPECT_EQ((BYTE)p.WinMetaSegment[10 + 6] | ((BYTE)p.WinMetaSegment[10 + 7] << 8), 1875);

    // Detaching goes through the note's item, which this platform cannot write out.
    const std::string out = (temp.dir().path() / "ole.bin").string();
    // Here the lookup of the item fails before any writing is tried. The object made below has its
    // item, so it gets one step further and fails with a different status.
    EXPECT_EQ(object.Detach(QDString(out.c_str()), 0), QDWARN_NOT_FOUND) << "an object in no rich text has no item";
    QDRTOLEObject shown;
    QDRichText field;
    ASSERT_EQ(note.GetItem(QDString("Body"), &field), 0u);
    QDOLEObject item;
    ASSERT_EQ(note.GetOLEObject(QDString("EXT00042"), &item), 0u);
    QDRTCursor end;
    ASSERT_EQ(field.GetEndCursor(&end), 0u);
    ASSERT_EQ(field.CreateOLEObject(item, QDOLECLIPBOARDFORMAT_DEFAULT, QDString("Sheet"), &end, &shown), 0u);
    EXPECT_EQ(shown.Detach(QDString(out.c_str()), 0), QDERR_WRONG_SITUATION);
    // An object has texts as children, but this kind of child cannot be put into it through
    // insertion.
    EXPECT_TRUE(shown.GetRTOLEObjectBody()->IsInsertableType(QDRTTYPE_STYLIZED_TEXT) == 0);
}

}  // namespace
}  // namespace qdtest
