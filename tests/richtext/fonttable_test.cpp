/*
 * fonttable_test.cpp: font tables (faces found, added, refused when full, written back exactly),
 * a note's "$Fonts" through GetFontTable and UpdateFontTable, and malformed stored tables.
 */
#include <cstring>
#include <string>

#include "rtrecords.h"

namespace qdtest {
namespace {

// The record starts all zero and the copy stops one byte short of the name array, so an overlong
// name is cut but still ends in a zero.
CDFACE Face(int id, const char* name)
{
    CDFACE face{};
    face.Face = (BYTE)id;
    face.Family = 0x22;
    std::strncpy(face.Name, name, sizeof face.Name - 1);
    return face;
}

using FontTableTest = RichTextTest;

TEST_F(FontTableTest, AddFindsExistingFacesAndAppendsNewOnesAboveTheHighestId)
{
    QDFontTable table;
    ASSERT_EQ(table.Append(Face(7, "Arial")), 0u);
    table.GetFontTableBody()->SetDirty(0);
    char id = 0;
    EXPECT_EQ(table.AddFace(0x22, "Arial", &id), 0u);
    EXPECT_EQ(id, 7);
    EXPECT_FALSE(table.IsDirty()) << "finding a face changes nothing";
    EXPECT_EQ(table.AddFace(0x12, "Verdana", &id), 0u);
    // A new face gets the highest id plus one: the table holds only 7, so Verdana becomes 8.
    EXPECT_EQ(id, 8);
    EXPECT_EQ(table.GetCount(), 2u);

    CDFACE found{};
    EXPECT_EQ(table.GetCDFaceByName(QDString("Verdana"), &found), 0u);
    EXPECT_EQ(found.Face, 8);
    EXPECT_EQ(found.Family, 0x12);
    EXPECT_EQ(table.GetCDFaceByName(QDString("verdana"), &found), QDWARN_NOT_FOUND) << "names compare exactly";
    // A failed lookup still fills the record, here with a fallback face in place of Verdana, so a
    // caller must go by the status and not by the record.
    EXPECT_STREQ(found.Name, "MS_SERIF");
    EXPECT_EQ(table.GetCDFaceByFaceID(20, &found), QDWARN_NOT_FOUND);
    EXPECT_EQ(found.Face, 20);
    EXPECT_EQ(table.GetCDFaceByFaceID(1, &found), 0u) << "built-in faces need no table";
    EXPECT_STREQ(found.Name, "Helv");
    EXPECT_EQ(table.AddFace(0, "Arial", nullptr), QDERR_INVALID_PARAMETER);
    // Id 3 lies below the range a table accepts and 8 is taken by Verdana, hence two different
    // errors. The constructor after them refuses 4, while the tests below store 5.
    EXPECT_EQ(table.GetFontTableBody()->InsertFace(0, 3, 0, "Other", nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(table.GetFontTableBody()->InsertFace(0, 8, 0, "Other", nullptr), QDERR_SPECIFIED_FACE_ALREADY_EXISTS);
    EXPECT_EQ(Thrown([] { QDFontTableBody low(Face(4, "Low")); }), QDERR_INVALID_PARAMETER);
}

TEST_F(FontTableTest, AFullTableRefusesTheNextFace)
{
    QDFontTable table;
    char id = 0;
    // The first face of an empty table gets id 5, so 251 faces take 5 to 255 (5 + 250), the last
    // id a byte can hold.
    for (int i = 0; i < 251; ++i)
        ASSERT_EQ(table.AddFace(0, ("Face" + std::to_string(i)).c_str(), &id), 0u) << i;
    // The id comes back in a char, where 255 reads as -1 if char is signed; the cast makes the
    // comparison hold either way.
    EXPECT_EQ((BYTE)id, 255);
    EXPECT_EQ(table.AddFace(0, "OneTooMany", &id), QDERR_TOO_MANY_FONTS_FONT) << "the highest id is taken";
    // A stored table is taken as read: 255 faces refuse the next one whatever their ids.
    std::vector<std::pair<int, std::string>> faces;
    // Ids run from 5 to 204 and then start again, so 5 appears at i = 0 and at i = 200. There is
    // still room above 204, so the refusal below comes from the count of 255.
    for (int i = 0; i < 255; ++i)
        faces.emplace_back(5 + i % 200, "F" + std::to_string(i));
    QDNote note = Opened(SavedComposite({{"$Fonts", FontTableValue(faces)}}));
    QDFontTable stored;
    ASSERT_EQ(note.GetNoteBody()->GetFontTable(&stored), 0u);
    EXPECT_EQ(stored.GetCount(), 255u);
    // A name already present is found before the limit is applied, so a full table still answers
    // for its own faces.
    EXPECT_EQ(stored.AddFace(0, "F254", &id), 0u);
    EXPECT_EQ(stored.AddFace(0, "Extra", &id), QDERR_TOO_MANY_FONTS_FONT);
}

TEST_F(FontTableTest, UpdateWritesTheStoredTableExactly)
{
    QDFontTable table;
    ASSERT_EQ(table.Append(Face(5, "Arial")), 0u);
    ASSERT_EQ(table.Append(Face(7, "Verdana")), 0u);
    ASSERT_EQ(table.Update(), 0u);
    // The value size counts the two bytes of the item type, which is why the expected string
    // starts with TYPE_COMPOSITE ahead of the table's records.
    std::string stored(table.GetValueSize(), '\0');
    ASSERT_EQ(table.Read(0, (DWORD)stored.size(), stored.data()), 0u);
    EXPECT_EQ(stored, Le16(TYPE_COMPOSITE) + FontTableValue({{5, "Arial"}, {7, "Verdana"}}));

    // AddFace gives the empty handle a table and the deletion takes out its one face. Update
    // refuses to write the table without faces that remains.
    QDFontTable empty;
    char id = 0;
    ASSERT_EQ(empty.AddFace(0, "Arial", &id), 0u);
    ASSERT_EQ(empty.GetFontTableBody()->DeleteByPosition(0, 1), 0u);
    EXPECT_EQ(empty.Update(), QDERR_YOU_HAVE_AT_LEAST);
}

TEST_F(FontTableTest, GetFontTableWarnsWithoutFontsAndBindsTheNotesTable)
{
    QDNote plain = Opened(SavedComposite({{"Body", Records().Text("x").bytes}}));
    QDFontTable table;
    EXPECT_EQ(plain.GetNoteBody()->GetFontTable(&table), QDWARN_NOT_FOUND);
    EXPECT_TRUE(table.IsNull());
    EXPECT_EQ(plain.GetNoteBody()->GetFontTable(nullptr), QDERR_INVALID_PARAMETER);

    QDNote withFonts = Opened(SavedComposite({{"$Fonts", FontTableValue({{5, "Arial"}})}}));
    EXPECT_EQ(withFonts.GetNoteBody()->GetFontTable(&table), 0u);
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_EQ(withFonts.GetItemType(QDString("$Fonts")), QDITEMTYPE_FONT_TABLE);
}

TEST_F(FontTableTest, UpdateFontTableCreatesTheTableWithFaceFive)
{
    NOTEID id = SavedComposite({{"Body", Records().Text("x").bytes}});
    QDNote note = Opened(id);
    QDFontStyle builtin(QDFONTID_DEFAULT, (const QDFontTable*)nullptr);
    EXPECT_EQ(note.GetNoteBody()->UpdateFontTable(&builtin), 0u);
    EXPECT_FALSE(note.HasItem(QDString("$Fonts"))) << "a built-in face needs no table";

    QDFontStyle named(2, 0x20, QDString("Verdana"), 1, 0);
    ASSERT_EQ(note.GetNoteBody()->UpdateFontTable(&named), 0u);
    EXPECT_EQ(named.GetFaceID(), 5);
    QDFontTable table;
    ASSERT_EQ(note.GetNoteBody()->GetFontTable(&table), 0u);
    CDFACE face{};
    ASSERT_EQ(table.GetCDFaceByFaceID(5, &face), 0u);
    EXPECT_STREQ(face.Name, "Verdana");
    EXPECT_EQ(face.Family, 0x26);

    QDNote again = SaveAndReopen(note);
    ASSERT_EQ(again.GetNoteBody()->GetFontTable(&table), 0u);
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_EQ(StoredValues(id, "$Fonts").size(), 1u);
    EXPECT_EQ(again.GetNoteBody()->UpdateFontTable(nullptr), QDERR_NULL_POINTER);
    QDFontStyle none;
    EXPECT_EQ(again.GetNoteBody()->UpdateFontTable(&none), QDERR_UNINITIALIZED_ARGUMENT);
}

TEST_F(FontTableTest, UpdateFontTableAddsToAnExistingTable)
{
    NOTEID id = SavedComposite({{"$Fonts", FontTableValue({{5, "Arial"}, {9, "Courier New"}})}});
    QDNote note = Opened(id);
    QDFontStyle known(2, 0x20, QDString("Courier New"), 0, 1);
    ASSERT_EQ(note.GetNoteBody()->UpdateFontTable(&known), 0u);
    EXPECT_EQ(known.GetFaceID(), 9);
    // The low byte of a font id is the face id, so the mask compares everything else with the
    // default font.
    EXPECT_EQ(known.GetFontID() & 0xFFFFFF00u, QDFONTID_DEFAULT & 0xFFFFFF00u) << "only the face id changes";
    QDFontStyle fresh(2, 0x10, QDString("Garamond"), 1, 0);
    ASSERT_EQ(note.GetNoteBody()->UpdateFontTable(&fresh), 0u);
    EXPECT_EQ(fresh.GetFaceID(), 10);
    CDFACE face{};
    EXPECT_EQ(fresh.GetCDFace(&face), 0u);
    EXPECT_STREQ(face.Name, "Garamond");

    QDNote again = SaveAndReopen(note);
    auto values = StoredValues(id, "$Fonts");
    ASSERT_EQ(values.size(), 1u);
    std::string expected = FontTableValue({{5, "Arial"}, {9, "Courier New"}, {10, "Garamond"}});
    // The third face starts after the 6-byte header and two 34-byte faces, at 74, and its family
    // is the second byte, at 75. It is patched because this family comes from the style made with
    // 0x10, not from the helper.
    expected[6 + 2 * 34 + 1] = 0x16;
    EXPECT_EQ(values[0], expected);
}

TEST_F(FontTableTest, AMalformedTableLeavesTheNoteOpenable)
{
    // In turn: a 6-byte header with 12 bytes behind it where one face needs 34; a count of 40 with
    // room for one; a count of 300, over the limit of 255; and 2 bytes of a 6-byte header. The
    // third has no faces behind it either, yet reports the limit, so that check comes before the
    // one for room.
    const struct {
        const char* what;
        std::string value;
        QDRESULT status;
    } cases[] = {
        {"faces past the end", FontTableValue({{5, "Arial"}}).substr(0, 6) + Le16(0) + std::string(10, 'x'),
         QDERR_CORRUPT},
        {"count beyond its room", Le16(0xFF8B) + Le16(6) + Le16(40) + std::string(34, 'a'), QDERR_CORRUPT},
        {"too many faces", Le16(0xFF8B) + Le16(6) + Le16(300), QDERR_TOO_MANY_FONTS_FONT},
        {"header cut short", Le16(0xFF8B), QDERR_CORRUPT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NOTEID id = SavedComposite({{"$Fonts", c.value}, {"Body", Records().Text("kept").bytes}});
        QDNote note(Db(), id);
        ASSERT_EQ(note.Open(), 0u);
        QDFontTable table;
        // Binding the table succeeds even for a bad value. The error shows at the first use,
        // GetCount, which has no status to return and so throws.
        ASSERT_EQ(note.GetNoteBody()->GetFontTable(&table), 0u);
        EXPECT_EQ(Thrown([&] { table.GetCount(); }), c.status);
        QDFontStyle style(2, 0x20, QDString("Verdana"), 0, 0);
        EXPECT_EQ(note.GetNoteBody()->UpdateFontTable(&style), c.status);
        QDString text;
        EXPECT_EQ(Field(note, "Body")->GetText(&text), 0u);
        EXPECT_EQ(Text(text), "kept");
    }
}

TEST_F(FontTableTest, StylesResolveTheirFaceInATable)
{
    QDFontStyle empty;
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(Thrown([&] { empty.GetFontID(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { empty.GetFaceID(); }), QDERR_NO_BODY);
    CDFACE face{};
    EXPECT_EQ(empty.GetCDFace(&face), QDERR_NO_BODY);

    QDFontStyle helv(QDFONTID_DEFAULT, (const QDFontTable*)nullptr);
    ASSERT_EQ(helv.GetCDFace(&face), 0u);
    EXPECT_EQ(face.Face, 1);
    EXPECT_EQ(face.Family, 0x22);
    EXPECT_STREQ(face.Name, "Helv");
    EXPECT_EQ(helv.GetCDFace(nullptr), QDERR_INVALID_PARAMETER);

    QDFontTable table;
    ASSERT_EQ(table.Append(Face(6, "Verdana")), 0u);
    QDFontStyle style;
    ASSERT_EQ(style.Assign(0x0C000206u, &table), 0u);
    EXPECT_EQ(style.GetFontID(), 0x0C000206u);
    ASSERT_EQ(style.GetCDFace(&face), 0u);
    EXPECT_STREQ(face.Name, "Verdana");
    // Assign accepts an id the table lacks, and the lookup still succeeds with a fallback name.
    // The same id without a table, further down, is replaced by 1.
    ASSERT_EQ(style.Assign(0x0C000209u, &table), 0u);
    ASSERT_EQ(style.GetCDFace(&face), 0u);
    EXPECT_STREQ(face.Name, "MS_SERIF") << "a face the table lacks";
    QDFontStyle unbound;
    ASSERT_EQ(unbound.Assign(0x0C000209u, (const QDFontTable*)nullptr), 0u);
    EXPECT_EQ(unbound.GetFaceID(), 1) << "without a table the face falls back to the built-in one";

    EXPECT_EQ(QDFontStyle(2, 0x20, QDString("Helv"), 0, 0).GetFaceID(), 1);
    EXPECT_EQ(Thrown([] { QDFontStyle(1, 0x20, QDString("Helv"), 0, 0); }), QDERR_CANNOT_SET_FONT_STYLE);
    // The stored name has 32 bytes, so 31 characters and the zero are the most that fits.
    EXPECT_EQ(Thrown([] { QDFontStyle(2, 0x20, QDString(std::string(32, 'n').c_str()), 0, 0); }),
              QDERR_STRING_TOO_LONG);
    QDFontStyle copy(style);
    EXPECT_NE(copy.GetFontStyleBody(), style.GetFontStyleBody()) << "a copy carries its own body";
    EXPECT_EQ(copy.GetFontID(), style.GetFontID());
}

TEST(FontRecords, StoredLengthsOfTheRecordStructures)
{
    const struct {
        WORD type;
        WORD length;
    } cases[] = {{ODS_CDFONTTABLE, 6}, {ODS_CDFACE, 34}, {ODS_CDLINK, 6}, {ODS_CDHOTSPOTBEGIN, 12},
                 {ODS_CDOLEBEGIN, 18}, {ODS_CDTEXT, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(ODSLength(c.type), c.length) << c.type;
    CDFACE face{7, 0x31, "Courier New"};
    // The buffer is exactly the 34 bytes of a stored face: id, family and 32 bytes of name, so the
    // name starts at offset 2.
    unsigned char stored[34];
    void* out = stored;
    PcOdsWrite(&out, ODS_CDFACE, &face, 1);
    EXPECT_EQ(stored[0], 7);
    EXPECT_EQ(stored[1], 0x31);
    EXPECT_EQ(std::string((const char*)stored + 2), "Courier New");
}

}  // namespace
}  // namespace qdtest
