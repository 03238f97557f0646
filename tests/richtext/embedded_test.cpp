/*
 * embedded_test.cpp: embedded-object hotspots and attachment icons: the begin record's type,
 * flags and data, the icon's picture and the text beside it, its link to the note's attachment
 * (lookup, file path, writing the file out), and free attachment names counted in characters.
 */
#include <fstream>
#include <functional>
#include <sstream>

#include "qdattach.h"
#include "qdrtattach.h"
#include "qdrtgrph.h"
#include "qdrtparse.h"
#include "rttree.h"

namespace qdtest {
namespace {

// The length byte counts the two header bytes as well, so the body may be at most 253 bytes long:
// a body of 20 gives a length of 22.
std::string Byte(unsigned sig, const std::string& body) { return std::string{char(sig), char(2 + body.size())} + body; }
// Here the header is 6 bytes, a 16-bit signature and a 32-bit length, and the length counts it
// too: a body of 40 gives 46.
std::string Long(unsigned sig, const std::string& body) { return Le16(sig) + Le32(6 + (unsigned)body.size()) + body; }
/* A small picture: the graphic, then a bitmap of one segment. */
Records& Picture(Records& r)
{
    // Appends to the caller's records and returns them, so more records can be chained on. The
    // three records are read back as one graphic child.
    return r.Raw(Byte(0x99, std::string(20, 'g')))
        .Raw(Byte(0x95, std::string(26, 'h') + Le16(1) + Le16(0) + Le16(0)))
        .Raw(Long(0x96, std::string(40, 'S')));
}

// RecordSize is the storage size and always even in these tests, so for a record of odd length the
// last byte returned is padding. Callers that compare such a record cut it to its own length
// first.
std::string RecordOf(const QDRTObjectBody* body)
{
    std::string bytes(body->RecordSize(), '\0');
    EXPECT_EQ(body->Read((DWORD)bytes.size(), bytes.data(), 0), 0u);
    return bytes;
}

// Holds one note with its parsed "Body" field for each test. Open may be called again in the same
// test and replaces all three handles, which the table tests use to start each case from a fresh
// note.
class EmbeddedTest : public RichTextTreeTest {
protected:
    using RichTextTreeTest::RichTextTreeTest;
    /* A saved note whose "Body" holds the records, opened and parsed. */
    void Open(const Records& records)
    {
        NOTEID id = SavedComposite({{"Body", records.bytes}});
        document = Opened(id);
        ASSERT_EQ(document.GetItem(QDString("Body"), &text), 0u);
        QDRTCursor start;
        // The cursor is not used further; it is asked for before the container is taken, and the
        // tests that reopen the note themselves keep to the same order.
        ASSERT_EQ(text.GetCursor(&start), 0u);
        top = *text.GetRichTextBody()->GetRTContainer();
    }
    QDRTAttachment Icon() const
    {
        // The first icon at the top level of the field; its own handle is made from the object
        // found, so it works on the parsed record itself.
        QDRTObject found;
        EXPECT_EQ(top.GetRTContainerBody()->FindFirst(QDRTTYPE_ATTACHMENT, found), 0u);
        return QDRTAttachment(found);
    }
    // Direct children only and in order; what a graphic or another child contains is not listed.
    static std::vector<QDRTTYPE> Kinds(const QDRTObject& container)
    {
        std::vector<QDRTTYPE> kinds;
        for (DWORD i = 0; i < container.GetRTBaseContainerBody()->GetChildCount(); ++i)
            kinds.push_back(Child(container, (int)i).GetType());
        return kinds;
    }
    // Members are destroyed in reverse order of declaration, so the container and the text are
    // released before the note they belong to.
    QDNote document;
    QDRichText text;
    QDRTContainer top;
};

TEST_F(EmbeddedTest, TheBeginRecordCarriesTypeFlagsAndData)
{
    // The cast to the base pointer lets the handle be made from a body that belongs to no field.
    QDRTEmbeddedObject handle(QDRTObject(static_cast<QDRTObjectBody*>(new QDRTEmbeddedObjectBody())));
    QDRTEmbeddedObjectBody* body = handle.GetEmbeddedObjectBody();
    EXPECT_EQ(body->GetClassID(), QDCLASSID_QDRTEMBEDDEDOBJECTBODY);
    ASSERT_EQ(body->CreateHotspotBegin(7, 3, "xyz", 3), 0u);
    // Signature, length, type, flags and data length take 12 bytes and "xyz" 3 more, hence 15. The
    // record is stored in 16, so the padding byte is cut off before comparing.
    EXPECT_EQ(RecordOf(body).substr(0, 15), Le16(0xFFA9) + Le16(15) + Le16(7) + Le32(3) + Le16(3) + "xyz")
        << "an odd record length is stored as it is";
    EXPECT_EQ(body->RecordSize() % 2, 0u) << "while the record's storage is even";
    body->CreateHotspotEnd();
    EXPECT_EQ(Kinds(handle), std::vector<QDRTTYPE>{QDRTTYPE_HOTSPOT_END});

    struct Step {
        const char* what;
        std::function<QDRESULT()> change;
        WORD type;
        DWORD flags;
        std::string data;
        WORD dataField;
    };
    // The steps work on one object and build on each other: the type set first must still be 9
    // after the later ones. In the third step the record length counts 5 bytes of data while the
    // data length field says 3, and neither is adjusted to the other.
    const std::vector<Step> steps = {
        {"type", [&] { return handle.SetHotspotType(9); }, 9, 3, "xyz", 3},
        {"flags", [&] { return handle.SetHotspotFlags(0x40); }, 9, 0x40, "xyz", 3},
        {"data and its length field apart", [&] { return handle.SetData(5, 3, "abcde"); }, 9, 0x40, "abcde", 3},
        {"no data", [&] { return handle.SetData(0, 0, ""); }, 9, 0x40, "", 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_EQ(step.change(), 0u);
        EXPECT_EQ(handle.GetHotspotType(), step.type);
        EXPECT_EQ(handle.GetHotspotFlags(), step.flags);
        // Starts at 99 so that the last step, whose length is 0, proves that GetData writes it.
        WORD length = 99;
        char* data = nullptr;
        ASSERT_EQ(handle.GetData(&length, &data), 0u);
        EXPECT_EQ(std::string(data, length), step.data) << "as many bytes as the record length counts";
        // GetData hands out an array that the caller has to free.
        delete[] data;
        // The data length field begins at byte 10, after signature, length, type and flags; its
        // low byte is enough for these small values.
        EXPECT_EQ((BYTE)RecordOf(body)[10], step.dataField);
    }
    // Missing data with a length above zero is refused by both calls, but SetData returns a status
    // and CreateHotspotBegin throws.
    EXPECT_EQ(handle.SetData(1, 1, nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_THROW(ASSERT_EQ(body->CreateHotspotBegin(1, 1, nullptr, 4), 0u), QDRESULT);

    // A record length that runs past the record is damage, found before anything is sized by it.
    QDRTEmbeddedObject damaged(QDRTObject(static_cast<QDRTObjectBody*>(new QDRTEmbeddedObjectBody())));
    // The fields agree with each other, 12 + 388 = 400, so only a comparison with the 12 bytes
    // really stored can find the damage.
    const std::string fixed = Le16(0xFFA9) + Le16(400) + Le16(4) + Le32(9) + Le16(388);
    ASSERT_EQ(damaged.GetRTObjectBody()->Write((DWORD)fixed.size(), fixed.data(), 0, (DWORD)fixed.size()), 0u);
    WORD length = 0;
    char* data = nullptr;
    EXPECT_EQ(damaged.GetData(&length, &data), QDERR_CORRUPT);
    // Still null after the refusal, so there is nothing to free.
    EXPECT_EQ(data, nullptr);
    // The getter throws because its return value is the type itself; the setter below returns the
    // same kind of refusal as a status.
    EXPECT_THROW(damaged.GetHotspotType(), QDRESULT);
    EXPECT_EQ(damaged.SetHotspotFlags(1), QDERR_CORRUPT);

    // The handle takes embedded objects and attachment icons only.
    QDRTEmbeddedObject any;
    EXPECT_THROW(any.GetHotspotType(), QDRESULT);
    QDRTAttachment icon(QDString("/in/a.txt"), QDString("a.txt"));
    // An attachment icon is accepted as an embedded object and read through the same begin record,
    // whereas a graphic is refused on assignment.
    EXPECT_NO_THROW(any = icon);
    EXPECT_EQ(any.GetHotspotType(), HOTSPOTREC_TYPE_FILE);
    QDGraphic picture(QDRTObject(static_cast<QDRTObjectBody*>(new QDGraphicBody((WORD)0x99))));
    EXPECT_THROW(any = picture, QDRESULT);
}

TEST_F(EmbeddedTest, FlagsAlreadyStoredWriteNothingWhileTheTypeIsAlwaysWritten)
{
    Records r;
    // The icon has to come from a parsed field: only there does its record start without a value
    // block of its own, which is what the test watches.
    Open(r.Text("a").Icon("a.txt").Text(" - a.txt").HotspotEnd());
    QDRTAttachment icon = Icon();
    QDRTObjectBody* body = icon.GetRTObjectBody();
    // 9 is the value the record already has, so the setter returns success without touching the
    // bytes.
    ASSERT_EQ(icon.SetHotspotFlags(9), 0u);
    EXPECT_FALSE(body->UseValueBlock()) << "no private copy";
    ASSERT_EQ(icon.SetHotspotType(4), 0u);
    // Setting the type goes through to a write, and a write moves the record into its own value
    // block. Code that must leave a parsed record untouched should therefore not set the type
    // needlessly.
    EXPECT_TRUE(body->UseValueBlock());
}

TEST_F(EmbeddedTest, TheDisplayTextIsTheIconsTextRecords)
{
    Records r;
    // The calls append to r and return it, so Picture can wrap the first part of the chain and the
    // text goes on behind it. The two text records have different fonts, which shows below whose
    // font is taken.
    Picture(r.Text("before").Icon("report.txt")).Text("ab").Text("cd", 0x0A020001).HotspotEnd().Text("after");
    Open(r);
    QDRTAttachment icon = Icon();
    const QDRTTYPE pic = QDRTTYPE_GRAPHIC, raw = QDRTTYPE_COMPOSITE_DATA, end = QDRTTYPE_HOTSPOT_END;
    // The graphic and its bitmap records form one child, and each text record is a child of its
    // own, before the end record.
    EXPECT_EQ(Kinds(icon), (std::vector<QDRTTYPE>{pic, raw, raw, end}));
    EXPECT_EQ(Text(icon.GetDisplayText()), "abcd") << "every text record, joined";
    EXPECT_EQ(icon.GetDisplayTextFontStyle().GetFontID(), (DWORD)QDFONTID_DEFAULT) << "the first record's font";

    // Setting the text leaves one record, after the picture, in the first record's font.
    ASSERT_EQ(icon.SetDisplayText(QDString("x")), 0u);
    EXPECT_EQ(Kinds(icon), (std::vector<QDRTTYPE>{pic, raw, end}));
    EXPECT_EQ(Text(icon.GetDisplayText()), "x");
    // The header with signature and length takes 4 bytes, the font 4 and the text 1, which makes
    // 9. The font is that of "ab"; the one of "cd" went with its record.
    EXPECT_EQ(RecordOf(Child(icon, 1).GetRTObjectBody()).substr(0, 9),
              Le16(0xFF85) + Le16(9) + Le32(QDFONTID_DEFAULT) + "x");

    // One record's text replaced in place, its font kept.
    QDCompositeData record(Child(icon, 1));
    // Works on the one record it is given, so with several text records the others would stay;
    // SetDisplayText replaces them all.
    ASSERT_EQ(icon.GetAttachmentBody()->SetDisplayTextValue(QDString("xyz"), &record), 0u);
    EXPECT_EQ(Text(icon.GetDisplayText()), "xyz");
    EXPECT_EQ(icon.GetAttachmentBody()->SetDisplayTextValue(QDString("x"), nullptr), QDERR_NULL_POINTER);
    ASSERT_EQ(icon.SetDisplayText(QDString("x")), 0u);

    // A new font goes into every text record through the note's font table.
    QDFontStyle style(0, 0, QDString("Helvetica"), 1, 0);
    ASSERT_EQ(icon.SetDisplayTextFontStyle(style), 0u);
    const DWORD font = icon.GetDisplayTextFontStyle().GetFontID();
    // The face is in the low byte of the font ID, so only that byte is compared.
    EXPECT_NE(font & 0xFF, QDFONTID_DEFAULT & 0xFF) << "another face";
    // The name is found by way of the note's font table, so the new face must have been entered
    // there and not only into the record.
    EXPECT_EQ(Text(icon.GetDisplayTextFontStyle().GetFaceName()), "Helvetica");

    // The picture: taken away, then a copy of another put before the text.
    QDGraphic picture;
    ASSERT_EQ(icon.GetGraphic(&picture), 0u);
    QDGraphic held;
    // The copy is made before the picture is taken away, as the handle in picture refers to the
    // icon's own graphic.
    ASSERT_EQ(held.Copy(picture), 0u);
    // An empty graphic means no picture: the setter removes the one there is and does not refuse
    // the null handle.
    ASSERT_EQ(icon.SetGraphic(QDGraphic()), 0u);
    EXPECT_EQ(Kinds(icon), (std::vector<QDRTTYPE>{raw, end}));
    EXPECT_EQ(icon.GetGraphic(&picture), QDWARN_NOT_FOUND);
    ASSERT_EQ(icon.SetGraphic(held), 0u);
    EXPECT_EQ(Kinds(icon), (std::vector<QDRTTYPE>{pic, raw, end}));
    ASSERT_EQ(icon.GetGraphic(&picture), 0u);
    // Here the argument is the graphic already in the icon. A setter that removed the old picture
    // before placing the new one would lose it.
    ASSERT_EQ(icon.SetGraphic(picture), 0u) << "its own picture stays";
    EXPECT_EQ(Kinds(icon), (std::vector<QDRTTYPE>{pic, raw, end}));

    // No text: every record goes; the font is the default one.
    ASSERT_EQ(icon.SetDisplayText(QDString("")), 0u);
    EXPECT_EQ(Kinds(icon), (std::vector<QDRTTYPE>{pic, end}));
    EXPECT_EQ(Text(icon.GetDisplayText()), "");
    // With no text record left there is no font to read, so the default is given instead of an
    // error.
    EXPECT_EQ(icon.GetDisplayTextFontStyle().GetFontID(), (DWORD)QDFONTID_DEFAULT);
    ASSERT_EQ(icon.SetDisplayText(QDString("y")), 0u);
    EXPECT_EQ(Kinds(icon), (std::vector<QDRTTYPE>{pic, raw, end})) << "a new record goes after the picture";

    // Searches from the rich text around find the icon, never what lies inside it.
    QDRTObject found;
    // The icon does contain a graphic at this point, yet the search does not enter it. To reach
    // the picture one has to ask the icon itself with GetGraphic.
    EXPECT_EQ(top.GetRTContainerBody()->FindFirst(QDRTTYPE_GRAPHIC, found), QDWARN_NOT_FOUND);
    EXPECT_EQ(top.GetRTContainerBody()->FindFirst(QDRTTYPE_ATTACHMENT, found), 0u);

    // Written back and read again, the icon keeps what was set.
    ASSERT_EQ(text.Save("Body"), 0u);
    ASSERT_EQ(document.Save(), 0u);
    // The ID is needed to open the note again and must be read before the document handle is
    // replaced.
    const NOTEID id = document.GetNoteID();
    // Container and text are released before the document they came from is replaced.
    top = QDRTContainer();
    text = QDRichText();
    document = Opened(id);
    ASSERT_EQ(document.GetItem(QDString("Body"), &text), 0u);
    QDRTCursor cursor;
    ASSERT_EQ(text.GetCursor(&cursor), 0u);
    top = *text.GetRichTextBody()->GetRTContainer();
    EXPECT_EQ(Text(Icon().GetDisplayText()), "y");
    EXPECT_EQ(Kinds(Icon()), (std::vector<QDRTTYPE>{pic, raw, end}));
}

TEST_F(EmbeddedTest, AnIconOutsideRichTextHasNoAttachmentNorFontTable)
{
    QDRTAttachment icon(QDString("/data/in/report.txt"), QDString("report.txt"));
    // The constructor makes the text from the name with " - " in front, as the icon in the first
    // records shows it.
    EXPECT_EQ(Text(icon.GetDisplayText()), " - report.txt");
    QDAttachment attachment;
    // The icon knows its attachment's name, but the lookup needs a note, so this is only a warning
    // and the handle stays null.
    EXPECT_EQ(icon.GetAttachment(&attachment), QDWARN_NOT_FOUND);
    EXPECT_TRUE(attachment.IsNull());
    EXPECT_EQ(icon.GetAttachment(nullptr), QDERR_NULL_ARGUMENT);
    try {
        // GetFilepath has no status to return and throws the same warning. The line after it is
        // reached only when nothing was thrown.
        icon.GetFilepath();
        ADD_FAILURE() << "a path without an attachment";
    } catch (QDRESULT status) {
        EXPECT_EQ(status, QDWARN_NOT_FOUND);
    }
    EXPECT_EQ(icon.Detach(QDString("/tmp/never")), QDWARN_NOT_FOUND);
    try {
        icon.GetDisplayTextFontStyle();
        ADD_FAILURE() << "a font without a font table";
    } catch (QDRESULT status) {
        // Without a font table this is reported as damage, unlike the missing attachment above,
        // which is a warning.
        EXPECT_EQ(status, QDERR_CORRUPT);
    }
    EXPECT_EQ(icon.SetDisplayTextFontStyle(QDFontStyle(0, 0, QDString("Helvetica"), 1, 0)), QDERR_CORRUPT);
    // Without an end record a new text has no place.
    QDRTAttachment bare(QDRTObject(static_cast<QDRTObjectBody*>(new QDRTAttachmentBody())));
    // New text is placed relative to the end record, so an icon made without one cannot take any.
    EXPECT_EQ(bare.SetDisplayText(QDString("z")), QDERR_CORRUPT);
    QDRTAttachment none;
    // The missing body is reported before the null argument is looked at.
    EXPECT_EQ(none.GetGraphic(nullptr), QDERR_NO_BODY);
    EXPECT_THROW(none.GetDisplayText(), QDRESULT);
    EXPECT_THROW(QDRTAttachment(QDString("/in/a.txt"), QDString("")), QDRESULT);
}

TEST_F(EmbeddedTest, AnIconInANoteFindsItsAttachmentAndWritesItsFileOut)
{
    Open(Records().Text("text"));
    const std::string file = WriteFile("report.txt", "the report");
    QDRTCursor end;
    ASSERT_EQ(text.GetEndCursor(&end), 0u);
    QDRTAttachment made;
    // One call attaches the file to the note and places the icon for it at the cursor.
    ASSERT_EQ(top.GetRTContainerBody()->CreateAttachment(QDString(file.c_str()), &end, &made), 0u);
    // Only the note is saved here, without a call to Save on the text first; the icon must be
    // found in the reopened note all the same.
    ASSERT_EQ(document.Save(), 0u);
    const NOTEID id = document.GetNoteID();
    top = QDRTContainer();
    text = QDRichText();
    made = QDRTAttachment();
    document = Opened(id);
    ASSERT_EQ(document.GetItem(QDString("Body"), &text), 0u);
    QDRTCursor cursor;
    ASSERT_EQ(text.GetCursor(&cursor), 0u);
    top = *text.GetRichTextBody()->GetRTContainer();

    QDRTAttachment icon = Icon();
    QDAttachment attachment;
    ASSERT_EQ(icon.GetAttachment(&attachment), 0u);
    EXPECT_EQ(Text(attachment.GetAttachmentName()), "report.txt");
    EXPECT_EQ(Text(icon.GetFilepath()), Text(attachment.GetFilepath()));
    const std::string out = (temp.dir().path() / "copy.txt").string();
    // Detach writes the attached file to the given path; it does not take the attachment out of
    // the note, as the checks below confirm.
    ASSERT_EQ(icon.Detach(QDString(out.c_str())), 0u);
    std::ifstream in(out, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "the report");
    EXPECT_TRUE(document.HasAttachment(QDString("report.txt"))) << "the note keeps its attachment";
    EXPECT_EQ(Text(icon.GetAttachmentName()), "report.txt") << "and the icon its name";
}

/* Deleting an icon takes the note's attachment with it, for good once the note is saved; an icon
 * whose attachment is already gone still leaves its rich text. */
TEST_F(EmbeddedTest, DeletingAnIconDeletesTheAttachmentItNames)
{
    struct Case {
        const char* what;
        // The attachment is removed through the note and the icon left in place, so deleting the
        // icon later finds nothing to remove and must still succeed.
        bool attachmentGoneBefore;
        bool readBack;  // the icon deleted after the note was saved and opened again
    };
    const Case cases[] = {
        {"an icon just made", false, false},
        {"an icon read back from the note", false, true},
        {"an icon whose attachment is missing", true, true},
    };
    const std::string file = WriteFile("report.txt", "the report");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new note, as the case before has deleted its icon and
        // attachment.
        Open(Records().Text("text"));
        QDRTCursor end;
        ASSERT_EQ(text.GetEndCursor(&end), 0u);
        QDRTAttachment icon;
        ASSERT_EQ(top.GetRTContainerBody()->CreateAttachment(QDString(file.c_str()), &end, &icon), 0u);
        ASSERT_TRUE(document.HasAttachment(QDString("report.txt")));
        const NOTEID id = document.GetNoteID();
        // Saves the text and the note, then drops each handle before opening the same note again.
        // An ASSERT in here ends only the lambda, so the test goes on after one and the checks
        // behind the call would fail as well.
        auto reopen = [&] {
            ASSERT_EQ(text.Save(), 0u);
            ASSERT_EQ(document.Save(), 0u);
            icon = QDRTAttachment();
            top = QDRTContainer();
            text = QDRichText();
            document = Opened(id);
            ASSERT_EQ(document.GetItem(QDString("Body"), &text), 0u);
            QDRTCursor start;
            ASSERT_EQ(text.GetCursor(&start), 0u);
            top = *text.GetRichTextBody()->GetRTContainer();
        };
        if (c.readBack) {
            reopen();
            // The handle was emptied by reopening and has to be taken from the newly parsed field.
            icon = Icon();
            ASSERT_FALSE(icon.IsNull());
        }
        if (c.attachmentGoneBefore) {
            ASSERT_EQ(document.GetNoteBody()->DeleteAttachment(QDString("report.txt"), 0), 0u);
        }
        // Deleting the object is the only request made; that the attachment goes too is the effect
        // under test.
        ASSERT_EQ(icon.GetRTObjectBody()->DeleteThis(), 0u);
        EXPECT_FALSE(document.HasAttachment(QDString("report.txt")));
        QDRTObject found;
        EXPECT_EQ(top.GetRTContainerBody()->FindFirst(QDRTTYPE_ATTACHMENT, found), QDWARN_NOT_FOUND);
        // Deleted in memory is not enough: the note is written and read again to see that neither
        // the attachment nor the icon comes back.
        reopen();
        EXPECT_FALSE(document.HasAttachment(QDString("report.txt"))) << "also after a save";
        EXPECT_EQ(top.GetRTContainerBody()->FindFirst(QDRTTYPE_ATTACHMENT, found), QDWARN_NOT_FOUND);
    }
}

/* An icon copied into rich text of no note still holds the attachment of the note it came from:
 * deleting the copy leaves that note's attachment alone. */
TEST_F(EmbeddedTest, DeletingACopyLeavesTheSourceNotesAttachment)
{
    Open(Records().Text("text"));
    const std::string file = WriteFile("report.txt", "the report");
    QDRTCursor end;
    ASSERT_EQ(text.GetEndCursor(&end), 0u);
    QDRTAttachment icon;
    ASSERT_EQ(top.GetRTContainerBody()->CreateAttachment(QDString(file.c_str()), &end, &icon), 0u);
    // A container made on its own, belonging to no note. It tells the delete apart from one in the
    // source note, where the attachment would have to go as well.
    QDRTContainer island(new QDRTContainerBody(0));
    QDRTObject copy;
    ASSERT_EQ(copy.CopyRTObject(icon, QDRTCOPYOPTIONS_DEEP), 0u);
    ASSERT_EQ(island.GetRTBaseContainerBody()->AppendChild(&copy), 0u);
    ASSERT_EQ(copy.GetRTObjectBody()->DeleteThis(), 0u);
    EXPECT_TRUE(document.HasAttachment(QDString("report.txt")));
    // The source icon must stay usable after its copy was deleted.
    EXPECT_FALSE(icon.GetRTObjectBody()->IsClosed());
}

TEST_F(EmbeddedTest, AnIconInsertedIntoAnotherNoteTakesItsAttachmentUnderAFreeName)
{
    // The two files differ in content, so reading the copied attachment at the end tells which of
    // the two it holds.
    const std::string file = WriteFile("report.txt", "the report");
    const std::string other = WriteFile("other.txt", "another file");
    // The source: a note whose icon shows its attachment report.txt.
    NOTEID sourceID = SavedComposite({{"Body", Records().Text("src").bytes}});
    QDNote source = Opened(sourceID);
    QDRichText sourceText;
    ASSERT_EQ(source.GetItem(QDString("Body"), &sourceText), 0u);
    QDRTCursor sourceEnd;
    ASSERT_EQ(sourceText.GetEndCursor(&sourceEnd), 0u);
    QDRTAttachment icon;
    ASSERT_EQ(sourceText.GetRichTextBody()->GetRTContainer()->GetRTContainerBody()->CreateAttachment(
                  QDString(file.c_str()), &sourceEnd, &icon),
              0u);
    // The target already has an attachment of that name, of other contents.
    Open(Records().Text("target"));
    // The other file is attached under the name report.txt before the icon is inserted, which
    // makes the name taken when Insert needs it.
    ASSERT_EQ(document.GetNoteBody()->CreateAttachment(QDString(other.c_str()), 1, QDString("report.txt"), 0, nullptr),
              0u);
    QDRTCursor end;
    ASSERT_EQ(text.GetEndCursor(&end), 0u);
    QDRTObject placed;
    // Inserting across notes copies the icon and brings its file into the target note; placed
    // receives the copy, while icon still refers to the source.
    ASSERT_EQ(top.Insert(icon, &end, &placed), 0u);
    QDRTAttachment copy(placed);
    ASSERT_FALSE(copy.IsNull());
    EXPECT_EQ(Text(copy.GetAttachmentName()), "report.tx1") << "a free name of the same length";
    // Only the attachment's name is changed to a free one. The file name the user sees stays, so
    // the two names in the copy's data now differ.
    EXPECT_EQ(Text(copy.GetFilename()), "report.txt");
    QDAttachment attachment;
    ASSERT_EQ(copy.GetAttachment(&attachment), 0u);
    // The copy must point at an attachment of its own note; one still bound to the source would be
    // lost with it.
    EXPECT_EQ(attachment.GetAttachmentBody()->GetNote(), document.GetNoteBody()) << "the target's own";
    const std::string out = (temp.dir().path() / "copied.txt").string();
    ASSERT_EQ(copy.Detach(QDString(out.c_str())), 0u);
    std::ifstream in(out, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "the report");
    EXPECT_EQ(Text(icon.GetAttachmentName()), "report.txt") << "the source keeps its name";
}

/* Pointing an icon at an attachment writes the attachment's name into the data. While the icon
 * shows its picture the stored file name stays, and a name of the stored length is written in
 * place, every byte behind it kept; an icon without its picture takes the attachment's file name. */
TEST_F(EmbeddedTest, SetAttachmentKeepsTheStoredFileNameOnlyBesideThePicture)
{
    Open(Records().Text("text"));
    const std::string report = WriteFile("report.txt", "the report");
    const std::string other = WriteFile("other.bin", "other data");
    struct Case {
        const char* what;
        bool picture;
        std::string data;  // the icon's data before, empty for the data the icon was made with
        const char* name;
        std::string expected;
    };
    // Two names, each closed by a zero byte: the attachment's name and then the file name, 10 + 1
    // + 10 + 1 = 22 bytes. The upper-case name comes from the constructor's second argument, the
    // lower-case one from the path.
    const std::string made("REPORT.TXT\0report.txt\0", 22);
    // REPORT.TX2 is as long as REPORT.TXT, so it can be written over it and "XY" stays behind.
    // R.TXT gives 5 + 1 + 11 = 17 bytes and REPORT.TXT1 gives 11 + 1 + 11 = 23: the data is
    // rebuilt, with the stored file name kept. Without a picture, other.bin takes its place: 11 +
    // 10 = 21.
    const Case cases[] = {
        {"beside the picture", true, "", "REPORT.TX1", std::string("REPORT.TX1\0report.txt\0", 22)},
        {"beside the picture, bytes behind the names", true, made + "XY", "REPORT.TX2", std::string("REPORT.TX2\0report.txt\0XY", 24)},
        {"beside the picture, a shorter name", true, "", "R.TXT", std::string("R.TXT\0report.txt\0", 17)},
        {"beside the picture, a longer name", true, "", "REPORT.TXT1", std::string("REPORT.TXT1\0report.txt\0", 23)},
        {"without the picture", false, "", "REPORT.TX3", std::string("REPORT.TX3\0other.bin\0", 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDRTAttachment icon(QDString(report.c_str()), QDString("REPORT.TXT"));
        if (!c.picture) {
            ASSERT_EQ(icon.SetGraphic(QDGraphic()), 0u);
        }
        if (!c.data.empty()) {
            ASSERT_EQ(icon.SetData((WORD)c.data.size(), (WORD)c.data.size(), c.data.data()), 0u);
        }
        QDAttachment attachment;
        // The file is other.bin in each case, so report.txt in the expected data can only be the
        // stored name.
        ASSERT_EQ(document.GetNoteBody()->CreateAttachment(QDString(other.c_str()), 1, QDString(c.name), 0, &attachment),
                  0u);
        icon.SetAttachment(attachment);
        WORD length = 0;
        char* data = nullptr;
        ASSERT_EQ(icon.GetData(&length, &data), 0u);
        EXPECT_EQ(std::string(data, length), c.expected);
        delete[] data;
        EXPECT_EQ(Text(icon.GetAttachmentName()), c.name);
        QDAttachment bound;
        ASSERT_EQ(icon.GetAttachment(&bound), 0u);
        // The lookup gives the very attachment that was set, not another one of that name.
        EXPECT_EQ(bound.GetAttachmentBody(), attachment.GetAttachmentBody());
    }
}

/* A free name keeps the length of the taken one: the counter replaces its last characters, and the
 * search ends with the counter 999, leaving the caller's string as it was. */
TEST_F(EmbeddedTest, AFreeAttachmentNameReplacesTheLastCharactersByACounter)
{
    const std::string file = WriteFile("data.bin", "d");
    // The names the counters 1 to 999 give for A.TXT: A.TX1 ... A.TX9, A.T10 ... A.T99, A.100 ... A.999.
    std::vector<std::string> everyCounter;
    for (int counter = 1; counter <= 999; ++counter) {
        const std::string digits = std::to_string(counter);
        // The counter takes as many characters as it has digits: 7 gives "A.TX" + "7", 42 gives
        // "A.T" + "42" and 407 gives "A." + "407", five characters each time.
        everyCounter.push_back(std::string("A.TXT").substr(0, 5 - digits.size()) + digits);
    }
    struct Case {
        const char* what;
        const char* name;
        std::vector<std::string> taken;
        QDRESULT status;
        const char* expected;
    };
    // In the last two rows the name itself is not attached, and still it is not offered: the
    // search begins with the counter 1 and does not ask whether the given name is free.
    const std::vector<Case> cases = {
        {"nothing taken: the first counter", "REPORT.TXT", {"REPORT.TXT"}, 0, "REPORT.TX1"},
        {"the next counter that is free", "A.TXT", {"A.TXT", "A.TX1", "A.TX2"}, 0, "A.TX3"},
        {"two digits replace two characters", "REPORT.TXT",
         {"REPORT.TX1", "REPORT.TX2", "REPORT.TX3", "REPORT.TX4", "REPORT.TX5", "REPORT.TX6", "REPORT.TX7",
          "REPORT.TX8", "REPORT.TX9"},
         0, "REPORT.T10"},
        {"every counter taken", "A.TXT", everyCounter, QDWARN_NOT_FOUND, "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(Records().Text("text"));
        for (const std::string& name : c.taken)
            ASSERT_EQ(document.GetNoteBody()->CreateAttachment(QDString(file.c_str()), 1, QDString(name.c_str()), 0,
                                                                nullptr),
                      0u);
        // This icon is not placed in the note; it only supplies the name to start from, and the
        // note to search is passed separately.
        QDRTAttachment icon(QDString(file.c_str()), QDString(c.name));
        // Preset to a text that no counter can produce, so the last row shows that a failed search
        // leaves it alone.
        QDString out("unchanged");
        EXPECT_EQ(icon.GetAttachmentBody()->GetNewAttachmentName(document, out), c.status);
        EXPECT_EQ(Text(out), c.expected);
        QDString given(c.name);
        // The static form uses one string as input and output. On failure it must still hold the
        // name handed in, and not the last candidate tried.
        EXPECT_EQ(QDRTAttachmentBody::GetNewAttachmentName(document.GetNoteBody(), &given), c.status);
        EXPECT_EQ(Text(given), c.status ? c.name : c.expected) << "the name handed in and out";
    }
}

/* An icon copied into a note that has an attachment of its name takes the next free name of that
 * length, whatever the name's stem. */
TEST_F(EmbeddedTest, AnIconCopiedOverATakenNameKeepsTheNamesLength)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    // "notes" has no extension, so the counter replaces the last letter of the name itself. Letter
    // case is kept as it was.
    const Case cases[] = {{"a.txt", "a.tx1"}, {"REPORT.TXT", "REPORT.TX1"}, {"notes", "note1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = WriteFile(c.name, "the file");
        QDNote source = Opened(SavedComposite({{"Body", Records().Text("src").bytes}}));
        QDRichText sourceText;
        ASSERT_EQ(source.GetItem(QDString("Body"), &sourceText), 0u);
        QDRTCursor sourceEnd;
        ASSERT_EQ(sourceText.GetEndCursor(&sourceEnd), 0u);
        QDRTAttachment icon;
        ASSERT_EQ(sourceText.GetRichTextBody()->GetRTContainer()->GetRTContainerBody()->CreateAttachment(
                      QDString(file.c_str()), &sourceEnd, &icon),
                  0u);
        ASSERT_EQ(Text(icon.GetAttachmentName()), c.name);
        Open(Records().Text("target"));
        // Taken in the target before the icon arrives; otherwise the icon could have kept its
        // name.
        ASSERT_EQ(document.GetNoteBody()->CreateAttachment(QDString(file.c_str()), 1, QDString(c.name), 0, nullptr),
                  0u);
        QDRTCursor end;
        ASSERT_EQ(text.GetEndCursor(&end), 0u);
        QDRTObject placed;
        ASSERT_EQ(top.Insert(icon, &end, &placed), 0u);
        EXPECT_EQ(Text(QDRTAttachment(placed).GetAttachmentName()), c.expected);
        // The name in the icon's data and the name in the note must agree, or the icon would no
        // longer find its attachment.
        EXPECT_TRUE(document.HasAttachment(QDString(c.expected)));
    }
}

/* Free names are made in characters: the counter never lands inside a character of a name in the
 * platform's multi-byte text, also when the character it replaces is one of several bytes. */
TEST_F(EmbeddedTest, AFreeAttachmentNameCountsInCharacters)
{
    Open(Records().Text("text"));
    QDNoteBody* note = document.GetNoteBody();
    struct Case {
        const char* name;
        const char* taken;  // attached first, or null
        const char* expected;
    };
    // C3 A9 is one character of two bytes, so replacing it by a digit makes the name a byte
    // shorter. The literals are split before the digits because "\xA91" would be read as one
    // longer hex escape.
    const Case cases[] = {
        {"ab\xC3\xA9.txt", nullptr, "ab\xC3\xA9.tx1"},
        {"\xC3\xA9.txt", nullptr, "\xC3\xA9.tx1"},
        {"\xC3\xA9\xC3\xA9", nullptr, "\xC3\xA9" "1"},
        {"\xC3\xA9\xC3\xA9", "\xC3\xA9" "1", "\xC3\xA9" "2"},
    };
    const std::string file = WriteFile("data.bin", "d");
    // The rows share one note, so their order matters: the third expects the counter 1 to be free,
    // and the fourth attaches just that name and moves on to 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        if (c.taken) {
            ASSERT_EQ(note->CreateAttachment(QDString(file.c_str()), 1, QDString(QDPlatformText(c.taken)), 0, nullptr),
                      0u);
        }
        // The literals are bytes in the platform's encoding and are converted first; the counting
        // is done on characters of the converted string.
        QDString name(QDPlatformText(c.name));
        ASSERT_EQ(QDRTAttachmentBody::GetNewAttachmentName(note, &name), 0u);
        EXPECT_EQ(Text(name), c.expected);
    }
    QDString digits;
    // The counter is written as plain decimal digits, without padding; its length decides how many
    // characters of a name are replaced.
    QDRTAttachmentBody::ConvertToString(407, digits);
    EXPECT_EQ(Text(digits), "407");
}

}  // namespace
}  // namespace qdtest
