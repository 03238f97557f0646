/*
 * userreview_tables_test.cpp: tables used as an application uses them: made in a note's rich
 * text, laid out, grown and shrunk to their limits, filled, saved and read again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "qdpabdef.h"
#include "qdrtapplt.h"
#include "qdrtattach.h"
#include "qdtable.h"
#include "rtedit.h"

namespace qdtest {
namespace {

// Builds tables in a freshly loaded body, changes them through table and cell handles, and checks
// the result in the live objects and often again after SaveAndReload. Once the note is reloaded,
// the tests fetch the table anew with FirstTable, so the later checks see what was stored. The
// static helpers read margins straight from the cell and definition records, in twips and
// regardless of the units set on a table. The statuses are compared as plain numbers, so a changed
// error code shows up here.
class UserTableTest : public RichTextEditTest {
protected:
    /* A note whose body holds one line of text and, after it, a new table. */
    QDTable NewTable(DWORD rows, DWORD columns)
    {
        // Every call loads a new body, so a test that calls this twice goes on with the second
        // table, and that is the one FirstTable finds after a reload.
        Load(Records().Paragraph().Raw(RefRecord(1)).Text("x"));
        QDTable table;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns a table.
        EXPECT_EQ(body->CreateTable(rows, columns, nullptr, &table), 0u);
        return table;
    }
    QDTable FirstTable() const { return QDTable(First(QDRTTYPE_TABLE)); }
    // For a table the text has a tab between the cells of a row and a line feed between rows, so
    // an empty 2 by 2 table reads "\t\n\t". The tests use this to see which cell holds what.
    static std::string TextOf(const QDRTObject& object)
    {
        QDString text("");
        EXPECT_EQ(object.GetText(&text), 0u);
        return text.GetBuf();
    }
    static DWORD Left(const QDTableCell& cell)
    {
        // Zeroed first, so that a failed read gives a margin of 0 beside the reported status
        // instead of an arbitrary number.
        CDTABLECELL record{};
        EXPECT_EQ(cell.GetCDTableCell(&record), 0u);
        return record.LeftMargin;
    }
    // Takes any object handle, but the caller must pass one found as QDRTTYPE_PAB_DEFINITION,
    // since it is turned into a QDPABDefinition unchecked here.
    static DWORD DefinitionLeft(const QDRTObject& definition)
    {
        CDPABDEFINITION record{};
        EXPECT_EQ(QDPABDefinition(definition).GetCDPABDefinition(&record), 0u);
        return record.LeftMargin;
    }
    static DWORD Right(const QDTableCell& cell)
    {
        CDTABLECELL record{};
        EXPECT_EQ(cell.GetCDTableCell(&record), 0u);
        return record.RightMargin;
    }
};

// The default table starts at 1440 twips and shares 28800 twips among its columns: 28800 / 3 =
// 9600, so the cells begin at 1440, 11040 and 20640. The units count as 0 for inches, 1 for
// centimetres and 2 for twips.
TEST_F(UserTableTest, ANewTableHasEqualColumnsAndTheDefaultLayoutAfterSaving)
{
    QDTable table = NewTable(2, 3);
    SaveAndReload();
    table = FirstTable();
    EXPECT_EQ(table.GetRowCount(), 2u);
    EXPECT_EQ(table.GetColumnCount(), 3u);
    table.SetUnits(QDUNITS(2));
    EXPECT_EQ(table.GetLeftMargin(), 1440.0);
    EXPECT_EQ(table.GetRowSpacing(), 0.0);
    EXPECT_EQ(table.GetColumnSpacing(), 0.0);
    EXPECT_EQ(table.GetBorderStyle(), QDTABLEBORDERSTYLE(2));
    EXPECT_EQ(table.GetAutomaticWidth(), 1);
    EXPECT_EQ(table.GetTableWidth(), 28800u);
    for (DWORD c = 0; c < 3; ++c) {
        EXPECT_EQ(table.GetColumnWidth(c), 9600.0);
        EXPECT_EQ(Left(table(1, c)), 1440 + 9600 * c);
    }
    table.SetUnits(QDUNITS(0));
    EXPECT_EQ(table.GetLeftMargin(), 1.0);
    // Convert with a double goes from the current unit to twips: 45 * 1440 = 64800.
    EXPECT_EQ(table.Convert(45.0), 64800u);
    EXPECT_EQ(table.Convert(0.5), 720u);
    table.SetUnits(QDUNITS(1));
    EXPECT_EQ(table.Convert(1.0), 567u);
    // Centimetres are rounded to the nearest twip, not cut off: 115 * 1440 / 2.54 is about
    // 65196.85 and gives 65197.
    EXPECT_EQ(table.Convert(115.0), 65197u);
    // The DWORD overload goes the other way, from twips to the current unit, so the argument's
    // type picks the direction; hence the explicit cast.
    EXPECT_DOUBLE_EQ(table.Convert(DWORD(567)), 567 * 2.54 / 1440);
}

TEST_F(UserTableTest, ALayoutChangedBySpacingMarginAndBordersIsKeptBySaving)
{
    QDTable table = NewTable(1, 2);
    table.SetUnits(QDUNITS(2));
    EXPECT_EQ(table.SetRowSpacing(30.0), 0u);
    EXPECT_EQ(table.SetColumnSpacing(20.0), 0u);
    // Column spacing is taken off both sides of a cell while the columns keep their 14400 twips.
    // The first runs from 1440 + 20 to 15840 - 20, the second from 15840 + 20 to 30240 - 20, and
    // the table's width stays 28800.
    EXPECT_EQ(Left(table(0, 0)), 1460u);
    EXPECT_EQ(Right(table(0, 0)), 15820u);
    EXPECT_EQ(Left(table(0, 1)), 15860u);
    EXPECT_EQ(Right(table(0, 1)), 30220u);
    EXPECT_EQ(table.GetTableWidth(), 28800u);
    EXPECT_EQ(table.SetBorderStyle(QDTABLEBORDERSTYLE(4)), 0u);
    EXPECT_EQ(table.SetBackgroundColor(3), 0u);
    SaveAndReload();
    table = FirstTable();
    // The units are set again on the table that was read back, before its measures are compared in
    // twips.
    table.SetUnits(QDUNITS(2));
    CDTABLEBEGIN begin{};
    ASSERT_EQ(table.GetCDTableBegin(&begin), 0u);
    // Border style 4 shows in the flags as its own value beside the two lowest bits: 4 + 3 = 7.
    EXPECT_EQ(begin.Flags, 0x0007u);
    EXPECT_EQ(table.GetRowSpacing(), 30.0);
    EXPECT_EQ(table.GetColumnSpacing(), 20.0);
    EXPECT_EQ(table.GetBorderStyle(), QDTABLEBORDERSTYLE(4));
    EXPECT_EQ(table(0, 1).GetBackgroundColor(), 3u);
    EXPECT_EQ(Right(table(0, 1)), 30220u);
}

TEST_F(UserTableTest, TheLeftMarginAndAColumnWidthKeepTheTablesRightEdge)
{
    QDTable table = NewTable(1, 2);
    table.SetUnits(QDUNITS(2));
    // Moving the left margin squeezes the columns instead of shifting the table: the right edge
    // stays at 30240, which leaves 30240 - 2880 = 27360 twips, or 13680 for each of the two
    // columns.
    EXPECT_EQ(table.SetLeftMargin(2880.0), 0u);
    EXPECT_EQ(Left(table(0, 0)), 2880u);
    EXPECT_EQ(Right(table(0, 1)), 30240u);
    EXPECT_EQ(table.GetColumnWidth(0), 13680.0);
    QDTable other = NewTable(1, 2);
    other.SetUnits(QDUNITS(2));
    // Two different refusals: 28500 fits in the table's 28800 twips but leaves only 300 for the
    // other column, while 28900 is wider than the whole table. Neither may change the layout, as
    // the next call still works from 28800.
    EXPECT_EQ(other.SetColumnWidth(0, 28500.0), 0xC00000C1u);
    EXPECT_EQ(other.SetColumnWidth(0, 28900.0), 0xC00000C0u);
    EXPECT_EQ(other.SetColumnWidth(0, 9600.0), 0u);
    EXPECT_EQ(other.GetColumnWidth(0), 9600.0);
    // The neighbour takes up the difference: 28800 - 9600 = 19200.
    EXPECT_EQ(other.GetColumnWidth(1), 19200.0);
    SaveAndReload();
    other = FirstTable();
    other.SetUnits(QDUNITS(2));
    EXPECT_EQ(other.GetColumnWidth(1), 19200.0);
}

TEST_F(UserTableTest, RowsAreInsertedAppendedAndDeletedUpToTheirLimits)
{
    QDTable table = NewTable(2, 2);
    ASSERT_EQ(table(0, 0).Append(QDString("a"), 0), 0u);
    ASSERT_EQ(table(1, 1).Append(QDString("d"), 0), 0u);
    // Insertion needs an existing row to go before: with two rows, index 2 is already out of
    // range, and adding at the end is left to AppendRows. A count of zero is an error as well, not
    // a call without effect.
    EXPECT_EQ(table.InsertRows(2, 1), 0xC00000C9u);
    EXPECT_EQ(table.InsertRows(0, 0), 0xC00000C4u);
    EXPECT_EQ(table.InsertRows(0, 1), 0u);
    EXPECT_EQ(TextOf(table), "\t\na\t\n\td");
    // 3 + 252 = 255 rows, the most a table takes; one more is refused.
    EXPECT_EQ(table.AppendRows(252), 0u);
    EXPECT_EQ(table.GetRowCount(), 255u);
    EXPECT_EQ(table.AppendRows(1), 0xC00000C5u);
    EXPECT_EQ(table(254, 1).GetRowIndex(), 254u);
    // A table cannot lose its last row this way, and a range must end inside the table: row 254 is
    // the last one, so two rows from there are too many.
    EXPECT_EQ(table.DeleteRows(0, 255), 0xC00000CBu);
    EXPECT_EQ(table.DeleteRows(254, 2), 0xC00000CCu);
    EXPECT_EQ(table.DeleteRows(3, 252), 0u);
    // Removes the row that was inserted at the top, so the row with "a" becomes the first. The
    // column definitions have to move to it, which the search at the end of the test checks.
    EXPECT_EQ(table.DeleteRows(0, 1), 0u);
    SaveAndReload();
    table = FirstTable();
    EXPECT_EQ(table.GetRowCount(), 2u);
    EXPECT_EQ(TextOf(table), "a\t\n\td");
    QDRTObject definition;
    EXPECT_EQ(table(0, 1).GetTableCellBody()->FindFirst(QDRTTYPE_PAB_DEFINITION, definition), 0u)
        << "the new first row holds the columns' definitions";
}

TEST_F(UserTableTest, ColumnsAreInsertedAppendedAndDeletedUpToTheirLimits)
{
    QDTable table = NewTable(2, 2);
    table.SetUnits(QDUNITS(2));
    ASSERT_EQ(table(1, 0).Append(QDString("c"), 0), 0u);
    EXPECT_EQ(table.InsertColumns(2, 1), 0xC00000CAu);
    // The new column takes its share from the others instead of widening the table: two columns of
    // 14400 become three of 9600.
    EXPECT_EQ(table.InsertColumns(0, 1), 0u);
    EXPECT_EQ(table.GetColumnCount(), 3u);
    for (DWORD c = 0; c < 3; ++c)
        EXPECT_EQ(table.GetColumnWidth(c), 9600.0) << c;
    EXPECT_EQ(table.GetTableWidth(), 28800u);
    EXPECT_EQ(TextOf(table), "\t\t\n\tc\t");
    // 3 + 61 = 64 columns, the upper limit. The deletion rules below match those for rows, with
    // their own status only for a bad insertion index and for the limit.
    EXPECT_EQ(table.AppendColumns(61), 0u);
    EXPECT_EQ(table.GetColumnCount(), 64u);
    EXPECT_EQ(table.AppendColumns(1), 0xC00000C7u);
    EXPECT_EQ(table(1, 63).GetColumnIndex(), 63u);
    EXPECT_EQ(table.DeleteColumns(0, 64), 0xC00000CBu);
    EXPECT_EQ(table.DeleteColumns(63, 2), 0xC00000CCu);
    EXPECT_EQ(table.DeleteColumns(3, 61), 0u);
    EXPECT_EQ(table.DeleteColumns(0, 1), 0u);
    SaveAndReload();
    table = FirstTable();
    EXPECT_EQ(table.GetColumnCount(), 2u);
    EXPECT_EQ(table.GetRowCount(), 2u);
    EXPECT_EQ(TextOf(table), "\t\nc\t");
}

TEST_F(UserTableTest, ATableRefusesDirectContentAndOutOfRangeCells)
{
    QDTable table = NewTable(2, 2);
    EXPECT_EQ(table.Append(QDString("t"), 0), 0xC00000CDu);
    // The call operator returns a cell and so has no status to give back; an index outside the
    // table is thrown as a QDRESULT, even with no scope that turns errors into exceptions.
    EXPECT_THROW(table(2, 0), QDRESULT);
    EXPECT_THROW(table(0, 2), QDRESULT);
    QDTable found;
    EXPECT_EQ(table(1, 1).GetTable(&found), 0u);
    // Comparing the bodies shows that the cell leads back to the very same table, not to a copy.
    EXPECT_EQ(found.GetTableBody(), table.GetTableBody());
}

/* A deletion near the limits leaves fewer rows or columns than before, so the insertion limit
 * never refuses it. */
TEST_F(UserTableTest, DeletingNearTheLimitsIsNeverRefusedByTheInsertionLimit)
{
    // The counts are picked so that adding instead of subtracting would pass the limits: 250 + 6 =
    // 256 is over 255 rows, and 60 + 5 = 65 is over 64 columns.
    QDTable rows = NewTable(250, 1);
    EXPECT_EQ(rows.DeleteRows(0, 6), 0u);
    EXPECT_EQ(rows.GetRowCount(), 244u);
    QDTable columns = NewTable(1, 60);
    EXPECT_EQ(columns.DeleteColumns(0, 5), 0u);
    EXPECT_EQ(columns.GetColumnCount(), 55u);
    EXPECT_EQ(columns(0, 54).GetColumnIndex(), 54u);
    SaveAndReload();
    EXPECT_EQ(FirstTable().GetColumnCount(), 55u);
}

TEST_F(UserTableTest, SevenColumnsShareTheWidthByWholeTwipsAndTheLargestTableIsMade)
{
    QDTable table = NewTable(1, 7);
    // 28800 / 7 is about 4114.3, so each column gets 4114 twips and the remaining 2 are dropped:
    // the table is 28798 wide and ends at 1440 + 28798 = 30238.
    EXPECT_EQ(table.GetTableWidth(), 7u * 4114u);
    EXPECT_EQ(Right(table(0, 6)), 30238u);
    QDTable largest(255, 64);
    EXPECT_EQ(largest(254, 63).GetRowIndex(), 254u);
    EXPECT_EQ(largest(254, 63).GetColumnIndex(), 63u);
    largest.SetUnits(QDUNITS(0));
    // In inches the upper bound is checked before use: 45.0 still converts, 45.01 throws. Negative
    // lengths throw in twips too.
    EXPECT_THROW(largest.Convert(45.01), QDRESULT);
    EXPECT_THROW(largest.Convert(-1.0), QDRESULT);
    largest.SetUnits(QDUNITS(2));
    // Twips lose their fraction, unlike centimetres, which are rounded.
    EXPECT_EQ(largest.Convert(100.7), 100u);
    EXPECT_THROW(largest.Convert(-1.0), QDRESULT);
}

TEST_F(UserTableTest, SpacingBordersAndWidthSettersAnswerAsTheLayoutAllows)
{
    QDTable table = NewTable(1, 3);
    table.SetUnits(QDUNITS(2));
    CDTABLEBEGIN begin{};
    EXPECT_EQ(table.SetRowSpacing(100.0), 0u);
    ASSERT_EQ(table.GetCDTableBegin(&begin), 0u);
    EXPECT_EQ(begin.RowSpacing, 100u);
    // The record carries the row spacing twice, and the setter must keep both fields equal.
    EXPECT_EQ(begin.OldRowSpacing, 100u);
    EXPECT_EQ(table.SetRowSpacing(32761.0), 0xC00000D4u);
    QDRTObject definition;
    ASSERT_EQ(table(0, 0).GetTableCellBody()->FindFirst(QDRTTYPE_PAB_DEFINITION, definition), 0u);
    // The handle found here is read again after each change of style, so it shows that the
    // existing definition is updated in place. Style 4 moves it by 30 twips to 1510, and changing
    // from 4 to 8 must not add that again.
    EXPECT_EQ(DefinitionLeft(definition), 1480u);
    EXPECT_EQ(table.SetBorderStyle(QDTABLEBORDERSTYLE(4)), 0u);
    EXPECT_EQ(DefinitionLeft(definition), 1510u);
    EXPECT_EQ(table.SetBorderStyle(QDTABLEBORDERSTYLE(8)), 0u);
    ASSERT_EQ(table.GetCDTableBegin(&begin), 0u);
    EXPECT_EQ(begin.Flags, 0x000Bu);
    EXPECT_EQ(DefinitionLeft(definition), 1510u);
    // Only the outside is drawn: the first cell's left side, the last cell's right side and the
    // top of the middle cell change, while the middle cell's left side lies inside the table and
    // stays 0.
    EXPECT_EQ(table.Outline(QDTABLEBORDERTYPE(1)), 0u);
    EXPECT_EQ(table(0, 0).GetLeftBorderType(), QDTABLEBORDERTYPE(1));
    EXPECT_EQ(table(0, 1).GetTopBorderType(), QDTABLEBORDERTYPE(1));
    EXPECT_EQ(table(0, 1).GetLeftBorderType(), QDTABLEBORDERTYPE(0));
    EXPECT_EQ(table(0, 2).GetRightBorderType(), QDTABLEBORDERTYPE(1));
    EXPECT_EQ(table(0, 2).GetBottomBorderType(), QDTABLEBORDERTYPE(0));
    EXPECT_EQ(table.SetAutomaticWidth(0), 0u);
    EXPECT_EQ(table.GetAutomaticWidth(), 0);
    EXPECT_EQ(table.GetFractionalColumnWidth(1), 0.0);
    // Kept to show that the refused call below leaves the last cell's edge where it was.
    const DWORD right = Right(table(0, 2));
    EXPECT_EQ(table.SetFractionalColumnWidth(0, 9600.0), 0xD000010Cu);
    EXPECT_EQ(Right(table(0, 2)), right);
    SaveAndReload();
    table = FirstTable();
    EXPECT_EQ(table.GetBorderStyle(), QDTABLEBORDERSTYLE(8));
    EXPECT_EQ(table(0, 2).GetRightBorderType(), QDTABLEBORDERTYPE(1));
    EXPECT_EQ(table.GetAutomaticWidth(), 0);
}

TEST_F(UserTableTest, ALookupFromACellAfterTheWantedOneFailsAndAnEmptyCellHasNoTable)
{
    QDTable table = NewTable(2, 2);
    QDTableCell later = table(1, 1);
    // The search runs forward from the cell passed in, so a start behind the wanted cell cannot
    // find it and throws. Starting at (0, 0) for (1, 0) works.
    EXPECT_THROW(table.GetTableBody()->GetTableCell(later, 0, 0), QDRESULT);
    QDTableCell earlier = table(0, 0);
    EXPECT_EQ(table.GetTableBody()->GetTableCell(earlier, 1, 0), table(1, 0).GetTableCellBody());
    QDTable none;
    EXPECT_EQ(QDTableCell().GetTable(&none), 0xC00000D2u);
    EXPECT_EQ(table(0, 0).GetTable(nullptr), 0xC0000018u);
}

TEST_F(UserTableTest, AnAttachedFileShowsItsNameBehindItsIconAndKeepsItAcrossASave)
{
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("x"));
    const std::string path = ::testing::TempDir() + "REPORT.TXT";
    {
        // The inner block closes the stream, so that the bytes are on disk before the attachment
        // is made from the path.
        std::ofstream file(path, std::ios::binary);
        file << "quarterly figures";
    }
    QDRTCursor end;
    ASSERT_EQ(body->GetEndCursor(&end), 0u);
    QDRTAttachment icon;
    ASSERT_EQ(Top()->CreateAttachment(QDString(path.c_str()), &end, &icon), 0u);
    EXPECT_EQ(std::string(icon.GetDisplayText().GetBuf()), " - REPORT.TXT");
    ASSERT_EQ(icon.SetDisplayText(QDString("figures")), 0u);
    SaveAndReload();
    // From here on the display text can come only from the note, as the file is gone.
    std::remove(path.c_str());
    QDRTAttachment read(First(QDRTTYPE_ATTACHMENT));
    EXPECT_EQ(std::string(read.GetDisplayText().GetBuf()), "figures");
    EXPECT_EQ(read.GetAttachmentBody()->IsInsertableType(QDRTTYPE_STYLIZED_TEXT), 0);
}

TEST_F(UserTableTest, AnAppletPlacedInACellTakesItsFilesAlongAndExportsThemAfterASave)
{
    QDTable table = NewTable(1, 2);
    const std::string dir = temp.dir().path().string();
    {
        std::ofstream file(dir + "/Clock.class", std::ios::binary);
        file << "clock bytes";
    }
    ASSERT_EQ(table(0, 1).Append(QDString("tick"), 0), 0u);
    QDRTObject run;
    ASSERT_EQ(table(0, 1).GetTableCellBody()->FindFirst(QDRTTYPE_STYLIZED_TEXT, run), 0u);
    // A cell can hold empty runs besides the one with the text, so the loop walks on to the first
    // run that is not empty. The same handle serves as starting point and result.
    while (TextOf(run).empty())
        ASSERT_EQ(table(0, 1).GetTableCellBody()->FindNext(run, QDRTTYPE_STYLIZED_TEXT, run), 0u);
    QDRTCursor inCell;
    // Offset 4 is the end of "tick", so the applet goes in behind the word and inside the cell.
    ASSERT_EQ(inCell.Assign(static_cast<QDStylizedTextBody*>(run.GetRTObjectBody()), 4, 0), 0u);
    QDText files;
    files << QDString("Clock.class");
    QDRichText text(body);
    QDRTJavaApplet applet;
    ASSERT_EQ(text.CreateJavaApplet(QDString("Clock.class"), QDString("A clock"), files, QDString(dir.c_str()),
                                    &inCell, &applet),
              0u);
    SaveAndReload();
    QDRTObject found;
    ASSERT_EQ(FirstTable()(0, 1).GetTableCellBody()->FindFirst(QDRTTYPE_JAVA_APPLET, found), 0u)
        << "the applet stays in its cell";
    QDRTJavaApplet read(found);
    // Exported under another name, so that the source file stays untouched and the comparison
    // reads only what the note gave back.
    const std::string out = dir + "/Clock.out";
    ASSERT_EQ(read.ExportFile(QDString("Clock.class"), QDString(out.c_str())), 0u);
    std::ifstream in(out, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "clock bytes");
    {
        std::ofstream file(dir + "/Clock.class", std::ios::binary);
        file << "new clock";
    }
    // Replaces the bytes held for a file of that name; the second export over the same path proves
    // it. The directory is given with a trailing slash here and without one at creation, and both
    // are accepted.
    ASSERT_EQ(read.ReimportFile(QDString("Clock.class"), QDString((dir + "/").c_str())), 0u);
    ASSERT_EQ(read.ExportFile(QDString("Clock.class"), QDString(out.c_str())), 0u);
    std::ifstream again(out, std::ios::binary);
    bytes.assign((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "new clock");
    QDText none;
    // An empty list of files is no error.
    EXPECT_EQ(read.ImportFiles(none, QDString(dir.c_str())), 0u);
}

TEST_F(UserTableTest, ACellsBordersColourAndShareAreSetOneSideAtATimeAndSaved)
{
    QDTable table = NewTable(2, 2);
    QDTableCell cell = table(1, 0);
    CDTABLECELL record{};
    EXPECT_EQ(cell.SetTopBorderType(QDTABLEBORDERTYPE(2)), 0u);
    EXPECT_EQ(cell.SetBottomBorderWidth(10), 0u);
    EXPECT_EQ(cell.SetLeftBorderWidth(11), 0xC00000D3u);
    ASSERT_EQ(cell.GetCDTableCell(&record), 0u);
    // Two bits a side: 0x65 holds 1, 2, 1, 1 from the top bits down, and the 2 is the top border
    // just set. The widths take four bits a side, so a bottom width of 10 is the A in 0xA111, and
    // the refused left width of 11 has left its 1 in place.
    EXPECT_EQ(record.BorderTypes, 0x65u);
    EXPECT_EQ(record.BorderWidths, 0xA111u);
    EXPECT_EQ(cell.SetBackgroundColor(5), 0u);
    // One more than 28800, the full width that the fractions are measured against.
    EXPECT_EQ(cell.GetTableCellBody()->SetFractionalWidth(DWORD(28801)), 0xC00000C3u);
    QDTable other(1, 1);
    EXPECT_EQ(table(1, 1).Append(other, nullptr), 0xC0000022u) << "no table inside a cell";
    SaveAndReload();
    cell = FirstTable()(1, 0);
    EXPECT_EQ(cell.GetTopBorderType(), QDTABLEBORDERTYPE(2));
    EXPECT_EQ(cell.GetBottomBorderWidth(), 10u);
    EXPECT_EQ(cell.GetLeftBorderWidth(), 1u);
    EXPECT_EQ(cell.GetBackgroundColor(), 5u);
    EXPECT_EQ(FirstTable()(0, 0).GetTopBorderType(), QDTABLEBORDERTYPE(1)) << "other cells keep theirs";
}

}  // namespace
}  // namespace qdtest
