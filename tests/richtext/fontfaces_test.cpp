/*
 * fontfaces_test.cpp: the ways faces enter, leave and are read from a font table: ids chosen
 * above the highest, inserts by position, faces made from their parts, deletion by name and id,
 * merging two tables, and the table handle over an item of another kind.
 */
#include <cstring>
#include <string>

#include "rtrecords.h"

namespace qdtest {
namespace {

// The family byte holds the pitch in its low bits too, so the default 0x22 stands for pitch 2 with
// family 0x20.
CDFACE Face(int id, const char* name, int family = 0x22)
{
    CDFACE face{};
    face.Face = (BYTE)id;
    face.Family = (BYTE)family;
    // The record starts zeroed and at most one byte less than the field is copied, so a name too
    // long for it is cut but stays terminated.
    std::strncpy(face.Name, name, sizeof face.Name - 1);
    return face;
}

/* The ids of the table's faces in table order. */
std::vector<int> Ids(const QDFontTable& table)
{
    std::vector<int> ids;
    // Indexing at the count throws, so the loop has to stop below it.
    for (DWORD i = 0; i < table.GetCount(); ++i)
        ids.push_back(table[i].Face);
    return ids;
}

using FontFacesTest = RichTextTest;

TEST_F(FontFacesTest, NewIdsGoAboveTheHighestAndInsertsKeepTheirPlace)
{
    QDFontTable table(new QDFontTableBody(Face(7, "Seven")));
    char id = 0;
    ASSERT_EQ(table.Append(0x22, QDString("Eight"), &id), 0u);
    EXPECT_EQ(id, 8);
    ASSERT_EQ(table.Insert(0, Face(6, "Six")), 0u);
    // The highest id is 8 by now, so this face gets 9 although it goes in at position 1. Position
    // and id are independent, which is why the order becomes 6, 9, 7, 8.
    ASSERT_EQ(table.Insert(1, 0x12, QDString("Nine"), &id), 0u);
    EXPECT_EQ(id, 9) << "an inserted face with no id still gets one above the highest";
    EXPECT_EQ(Ids(table), (std::vector<int>{6, 9, 7, 8}));
    // With four faces in the table, position 5 lies outside it. The calls after this one are
    // refused for a built-in id, for id 6 under another name, and for a name already in the table.
    EXPECT_EQ(table.Insert(table.GetCount() + 1, Face(20, "Far")), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(table.Insert(0, Face(3, "Built in")), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(table.Insert(0, Face(6, "Other name")), QDERR_SPECIFIED_FACE_ALREADY_EXISTS);
    EXPECT_EQ(table.Append(0x22, QDString("Six"), &id), QDERR_SPECIFIED_FACE_ALREADY_EXISTS);

    // A face from its parts: a built-in name enters as a table face with a new id.
    ASSERT_EQ(table.Append(2, 0x20, QDString("Helv"), 0, 0, &id), 0u);
    // The refused calls above used up no id, so 10 follows 9 directly.
    EXPECT_EQ(id, 10);
    ASSERT_EQ(table.Append(1, 0x30, QDString("Mono Sans"), 1, 1, &id), 0u);
    char pitch = 0, family = 0;
    int trueType = 0, monospaced = 0;
    QDString name;
    ASSERT_EQ(table.GetFaceByFaceID(id, &pitch, &family, &name, &trueType, &monospaced), 0u);
    EXPECT_EQ(std::string(name.GetBuf()), "Mono Sans");
    EXPECT_EQ(pitch, 1);
    EXPECT_EQ(family, 0x30);
    EXPECT_TRUE(trueType);
    EXPECT_TRUE(monospaced);
    // Helv is a table face by now, yet the error is not the one for an existing face: the mismatch
    // with the built-in pitch of 2 is reported ahead of the duplicate name.
    EXPECT_EQ(table.Append(1, 0x20, QDString("Helv"), 0, 0, &id), QDERR_CANNOT_SET_FONT_STYLE)
        << "a built-in name with another pitch";
    char found = 0;
    ASSERT_EQ(table.GetFaceByName(QDString("Nine"), &found, &pitch, &family, nullptr, nullptr), 0u);
    EXPECT_EQ(found, 9);
    // Nine went in with 0x12, and the pitch bits are left out of the family that comes back.
    EXPECT_EQ(family, 0x10);
    // A failed lookup fills in nothing.
    found = 77;
    EXPECT_EQ(table.GetFaceByName(QDString("None"), &found, nullptr, nullptr, nullptr, nullptr), QDWARN_NOT_FOUND);
    EXPECT_EQ(found, 77);
    EXPECT_EQ(table.GetFaceByPosition(table.GetCount(), &found, nullptr, nullptr, nullptr, nullptr, nullptr),
              QDERR_INVALID_PARAMETER);
}

TEST_F(FontFacesTest, DeletingByNameOrIdFreesOnlyTheHighestId)
{
    QDFontTable table(new QDFontTableBody(Face(5, "Five")));
    table << Face(9, "Nine") << Face(10, "Ten");
    EXPECT_EQ(table.DeleteByName(QDString("Nobody")), QDWARN_NOT_FOUND);
    EXPECT_EQ(table.DeleteByFaceID(42), QDWARN_NOT_FOUND);
    ASSERT_EQ(table.DeleteByFaceID(10), 0u);
    char id = 0;
    ASSERT_EQ(table.Append(0x22, QDString("Again"), &id), 0u);
    EXPECT_EQ(id, 10) << "the highest id is free again";
    // Ids 9 and 10 remain, so the next one is 11 and the gap at 5 stays open.
    ASSERT_EQ(table.DeleteByName(QDString("Five")), 0u);
    ASSERT_EQ(table.Append(0x22, QDString("Next"), &id), 0u);
    EXPECT_EQ(id, 11) << "a lower id is never reused";
    EXPECT_EQ(Ids(table), (std::vector<int>{9, 10, 11}));
    EXPECT_THROW(table[3], QDRESULT);
    QDFontTable empty;
    EXPECT_EQ(empty.DeleteByName(QDString("Five")), QDERR_NO_BODY);
    EXPECT_EQ(empty.Insert(1, Face(6, "Six")), QDERR_NO_BODY);
    ASSERT_EQ(empty.Insert(0, Face(6, "Six")), 0u) << "position 0 makes a table";
    EXPECT_EQ(Ids(empty), (std::vector<int>{6}));
}

TEST_F(FontFacesTest, MergeAddsTheMissingNamesUnderNewIds)
{
    QDFontTable mine(new QDFontTableBody(Face(5, "B")));
    QDFontTable theirs(new QDFontTableBody(Face(5, "A")));
    theirs << Face(6, "B");
    // Names decide what is missing, not ids. B is present already, though under 5 instead of 6,
    // and A arrives with the taken id 5 and is given 6. An id of the source table may therefore
    // mean another face in the merged one.
    ASSERT_EQ(mine.Merge(theirs), 0u);
    EXPECT_EQ(Ids(mine), (std::vector<int>{5, 6}));
    EXPECT_STREQ(mine[1].Name, "A");
    ASSERT_EQ(mine.Merge(theirs), 0u) << "merging again changes nothing";
    EXPECT_EQ(mine.GetCount(), 2u);
    // An empty source is simply nothing to add, while an empty target has no table to add to and
    // is refused.
    EXPECT_EQ(mine.Merge(QDFontTable()), 0u);
    EXPECT_EQ(QDFontTable().Merge(theirs), QDERR_NO_BODY);
}

TEST_F(FontFacesTest, AFontTableHandleTakesOnlyAFontTableItem)
{
    NOTEID id = SavedComposite({{"$Fonts", FontTableValue({{5, "Verdana"}})}, {"Body", Records().Text("x").bytes}});
    QDNote note = Opened(id);
    QDItem fonts, body;
    ASSERT_EQ(note.GetItem(QDString("$Fonts"), &fonts), 0u);
    ASSERT_EQ(note.GetItem(QDString("Body"), &body), 0u);
    QDFontTable table(fonts);
    EXPECT_EQ(table.GetCount(), 1u);
    // Construction and assignment both check the kind of the item, so each path needs its own
    // case.
    EXPECT_EQ(Thrown([&] { QDFontTable wrong(body); }), QDERR_CONVERSION);
    QDFontTable other;
    EXPECT_EQ(Thrown([&] { other = body; }), QDERR_CONVERSION);
    EXPECT_TRUE(other.IsNull()) << "a refused item leaves the handle as it was";
    other = table.GetFontTableBody();
    EXPECT_TRUE(other == table);
}

}  // namespace
}  // namespace qdtest
