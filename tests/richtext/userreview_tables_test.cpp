/*
 * userreview_tables_test.cpp: tables used as an application uses them: made in a note's rich
 * text, laid out, grown and shrunk to their limits, filled, saved and read again.
 */
#include <gtest/gtest.h>

#include <string>

#include "qdtable.h"
#include "rtedit.h"

namespace qdtest {
namespace {

class UserTableTest : public RichTextEditTest {
protected:
    /* A note whose body holds one line of text and, after it, a new table. */
    QDTable NewTable(DWORD rows, DWORD columns)
    {
        Load(Records().Paragraph().Raw(RefRecord(1)).Text("x"));
        QDTable table;
        EXPECT_EQ(body->CreateTable(rows, columns, nullptr, &table), 0u);
        return table;
    }
    QDTable FirstTable() const { return QDTable(First(QDRTTYPE_TABLE)); }
    static std::string TextOf(const QDRTObject& object)
    {
        QDString text("");
        EXPECT_EQ(object.GetText(&text), 0u);
        return text.GetBuf();
    }
    static DWORD Left(const QDTableCell& cell)
    {
        CDTABLECELL record{};
        EXPECT_EQ(cell.GetCDTableCell(&record), 0u);
        return record.LeftMargin;
    }
    static DWORD Right(const QDTableCell& cell)
    {
        CDTABLECELL record{};
        EXPECT_EQ(cell.GetCDTableCell(&record), 0u);
        return record.RightMargin;
    }
};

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
    EXPECT_EQ(table.Convert(45.0), 64800u);
    EXPECT_EQ(table.Convert(0.5), 720u);
    table.SetUnits(QDUNITS(1));
    EXPECT_EQ(table.Convert(1.0), 567u);
    EXPECT_EQ(table.Convert(115.0), 65197u);
    EXPECT_DOUBLE_EQ(table.Convert(DWORD(567)), 567 * 2.54 / 1440);
}

TEST_F(UserTableTest, ALayoutChangedBySpacingMarginAndBordersIsKeptBySaving)
{
    QDTable table = NewTable(1, 2);
    table.SetUnits(QDUNITS(2));
    EXPECT_EQ(table.SetRowSpacing(30.0), 0u);
    EXPECT_EQ(table.SetColumnSpacing(20.0), 0u);
    EXPECT_EQ(Left(table(0, 0)), 1460u);
    EXPECT_EQ(Right(table(0, 0)), 15820u);
    EXPECT_EQ(Left(table(0, 1)), 15860u);
    EXPECT_EQ(Right(table(0, 1)), 30220u);
    EXPECT_EQ(table.GetTableWidth(), 28800u);
    EXPECT_EQ(table.SetBorderStyle(QDTABLEBORDERSTYLE(4)), 0u);
    EXPECT_EQ(table.SetBackgroundColor(3), 0u);
    SaveAndReload();
    table = FirstTable();
    table.SetUnits(QDUNITS(2));
    CDTABLEBEGIN begin{};
    ASSERT_EQ(table.GetCDTableBegin(&begin), 0u);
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
    EXPECT_EQ(table.SetLeftMargin(2880.0), 0u);
    EXPECT_EQ(Left(table(0, 0)), 2880u);
    EXPECT_EQ(Right(table(0, 1)), 30240u);
    EXPECT_EQ(table.GetColumnWidth(0), 13680.0);
    QDTable other = NewTable(1, 2);
    other.SetUnits(QDUNITS(2));
    EXPECT_EQ(other.SetColumnWidth(0, 28500.0), 0xC00000C1u);
    EXPECT_EQ(other.SetColumnWidth(0, 28900.0), 0xC00000C0u);
    EXPECT_EQ(other.SetColumnWidth(0, 9600.0), 0u);
    EXPECT_EQ(other.GetColumnWidth(0), 9600.0);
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
    EXPECT_EQ(table.InsertRows(2, 1), 0xC00000C9u);
    EXPECT_EQ(table.InsertRows(0, 0), 0xC00000C4u);
    EXPECT_EQ(table.InsertRows(0, 1), 0u);
    EXPECT_EQ(TextOf(table), "\t\na\t\n\td");
    EXPECT_EQ(table.AppendRows(252), 0u);
    EXPECT_EQ(table.GetRowCount(), 255u);
    EXPECT_EQ(table.AppendRows(1), 0xC00000C5u);
    EXPECT_EQ(table(254, 1).GetRowIndex(), 254u);
    EXPECT_EQ(table.DeleteRows(0, 255), 0xC00000CBu);
    EXPECT_EQ(table.DeleteRows(254, 2), 0xC00000CCu);
    EXPECT_EQ(table.DeleteRows(3, 252), 0u);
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
    EXPECT_EQ(table.InsertColumns(0, 1), 0u);
    EXPECT_EQ(table.GetColumnCount(), 3u);
    for (DWORD c = 0; c < 3; ++c)
        EXPECT_EQ(table.GetColumnWidth(c), 9600.0) << c;
    EXPECT_EQ(table.GetTableWidth(), 28800u);
    EXPECT_EQ(TextOf(table), "\t\t\n\tc\t");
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
    EXPECT_THROW(table(2, 0), QDRESULT);
    EXPECT_THROW(table(0, 2), QDRESULT);
    QDTable found;
    EXPECT_EQ(table(1, 1).GetTable(&found), 0u);
    EXPECT_EQ(found.GetTableBody(), table.GetTableBody());
}

}  // namespace
}  // namespace qdtest
