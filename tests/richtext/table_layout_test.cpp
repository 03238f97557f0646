/*
 * table_layout_test.cpp: a table's lengths and layout (units, margin, spacing, widths, borders,
 * background), its cells' records and geometry, rows and columns inserted and deleted, the
 * definitions tables share, a model of the grid edited at random and saved after every step, and
 * a nested table laid out in every way and read back by another process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "childcase.h"
#include "parentfield.h"
#include "qddb.h"
#include "qdpabref.h"
#include "qdtable.h"
#include "rtedit.h"
#include "thrown.h"

namespace qdtest {
namespace {

// Builds a table's opening record. The second byte is the record's whole length: two head bytes
// plus six words make 14, so adding or dropping a word means changing that number too. `left`
// defaults to 1440 twips, one inch.
std::string Begin(unsigned flags = 3, unsigned left = 1440)
{
    return std::string{char(0xA3), char(14)} + Le16(left) + Le16(40) + Le16(60) + Le16(0) + Le16(0) + Le16(flags);
}
// Builds one cell's record: 2 head bytes, row and column, three words of edges and width, two
// bytes and a word for borders and flags, two span bytes and a closing word, 18 bytes in sum. The
// row therefore sits at offset 2, which the tests that read a single byte of the record rely on.
std::string CellRecord(unsigned row, unsigned column, unsigned left, unsigned right)
{
    // The third word is the cell's width. It is taken in unsigned arithmetic, so a cell given with
    // its right edge before its left one gets a wrapped width instead of a negative one; one test
    // stores such a cell on purpose.
    return std::string{char(0xA4), char(18), char(row), char(column)} + Le16(left) + Le16(right) +
           Le16(right - left) + std::string{char(0x55), char(0x02)} + Le16(0x1111) + std::string{char(1), char(1)} +
           Le16(0);
}
// Closes a table: two head bytes and two zero words, 6 bytes.
std::string End() { return std::string{char(0xA5), char(6)} + Le16(0) + Le16(0); }

/* A stored table of `rows` x `columns` cells 9600 twips wide; the first row defines the ids from
 * `firstID` on unless `defines` is false (the table then uses an earlier table's ids). */
void AddTable(Records& r, unsigned rows, unsigned columns, unsigned firstID, bool defines = true,
              const std::string& inside = "")
{
    r.Raw(Begin());
    // Cells are written row by row, left to right. The table only reads back as a grid because the
    // position in the record and the position in the stream agree.
    for (unsigned row = 0; row < rows; ++row)
        for (unsigned column = 0; column < columns; ++column) {
            // Cells touch: column 0 spans 1440 to 11040 and column 1 starts at 11040. The edges
            // have to fit 16-bit words, which holds up to six columns (1440 + 6 * 9600 = 59040); a
            // seventh would end at 68640.
            const unsigned left = 1440 + 9600 * column;
            r.Raw(CellRecord(row, column, left, left + 9600)).Paragraph();
            // Only the first row carries definitions, and it must come first, because the rows
            // below merely refer to its ids. The definition's left margin lies 40 twips inside the
            // cell, the same inset the layout tests expect after an edit.
            if (row == 0 && defines)
                r.Raw(DefRecord(firstID + column, left + 40));
            // Each cell gets its own letter, counted along the rows: in a table of 4 rows and 3
            // columns row 2, column 1 holds 'a' + 2 * 3 + 1 = 'h'. A misplaced cell then shows up
            // in the text.
            r.Raw(RefRecord(firstID + column)).Text(std::string(1, char('a' + row * columns + column)));
            // The nested records go behind the letter of the first cell, still inside that cell
            // because the next cell record or the end record has not been written yet.
            if (row == 0 && column == 0 && !inside.empty())
                r.Raw(inside);
        }
    // The text after the table leaves a sibling behind it and goes back to definition 1, so what
    // follows does not depend on an id of the table.
    r.Raw(End()).Paragraph().Raw(RefRecord(1)).Text("-");
}

// Gives a snapshot, not a view: after an edit the record has to be read again. A failed read is
// reported as a test failure and still returns a zeroed record, so the caller's comparison goes on
// with defined values.
CDTABLECELL RecordOf(const QDTableCell& cell)
{
    CDTABLECELL record{};
    EXPECT_EQ(cell.GetCDTableCell(&record), 0u);
    return record;
}
// The same snapshot for the table's own record, which holds the margin, the spacings and the flags
// that belong to no single cell.
CDTABLEBEGIN BeginOf(const QDTable& table)
{
    CDTABLEBEGIN record{};
    EXPECT_EQ(table.GetCDTableBegin(&record), 0u);
    return record;
}

/* Every record of the table, nested ones included, as bytes: what must not change on a refusal. */
std::string Dump(const QDRTObjectBody* object)
{
    // The length is asked for first so that the buffer fits the record exactly; an object without
    // a record has length 0 and adds nothing.
    DWORD length = 0;
    object->GetCDSignatureAndLength(&length);
    std::string out(length, '\0');
    if (length) {
        EXPECT_EQ(object->Read(length, out.data(), 0), 0u);
    }
    // The object's own bytes come first, then its children in sibling order, each with its own
    // subtree. Two dumps are equal only if the concatenated records agree byte for byte. Index
    // values are not part of it, which is why document order has a check of its own in OrderFault.
    if (auto* container = dynamic_cast<const QDRTBaseContainerBody*>(object)) {
        QDRTObject child;
        for (container->GetFirstChild(&child); !child.IsNull(); child.GetNextSibling(&child))
            out += Dump(child.GetRTObjectBody());
    }
    return out;
}

// Makes a dump printable and lets it travel in an environment variable, which could not hold the
// zero bytes of the records.
std::string Hex(const std::string& bytes)
{
    std::string out;
    char two[3];
    // The loop variable is unsigned on purpose: a signed byte such as 0xA4 would be widened to a
    // negative int and print as ffffffa4, of which the three-byte buffer would keep only "ff".
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

/* The first object of the tree that is out of document order: not after the object before it, or
 * not inside its container's range. Empty when every index value is in order. */
std::string OrderFault(const QDRTObjectBody* container)
{
    // A leaf or an empty container has nothing to compare and counts as being in order.
    QDRTObject child;
    if (!container->IsType(QDRTTYPE_BASE_CONTAINER) ||
        static_cast<const QDRTBaseContainerBody*>(container)->GetFirstChild(&child))
        return "";
    // Starting from the container's own index makes the first child's check the same as that of
    // later children: it must lie strictly after the container's start. With a container from 100
    // to 200 and a child from 110 to 120, the next child has to start at 121 or later and the last
    // one has to end before 200.
    DWORD before = container->GetIndexValue();
    for (const QDRTObjectBody* body = child.GetRTObjectBody(); body; body = body->NextSiblingBody()) {
        const std::string where = "type " + std::to_string(int(body->GetType())) + " at " +
                                  std::to_string(body->GetIndexValue());
        // Equal values are a fault as well, since two objects with one index could not be told
        // apart by position.
        if (body->GetIndexValue() > QDRT_MAX_INDEX_VALUE || body->GetIndexValue() <= before)
            return where + " after " + std::to_string(before);
        if (body->GetEndIndexValue() < body->GetIndexValue())
            return where + " ends before it starts";
        // The subtree is searched before the next sibling, so the fault returned is the first one
        // in document order and not just the first at this level.
        if (std::string inner = OrderFault(body); !inner.empty())
            return inner;
        // The next sibling must clear the end of this one and not only its start; otherwise a
        // following object could lie inside this object's range unnoticed.
        before = body->GetEndIndexValue();
    }
    // Reached only when the children are in order among themselves. `before` now holds the last
    // child's end, which must stay strictly inside the container.
    if (before >= container->GetEndIndexValue())
        return "a child ends at " + std::to_string(before) + ", past its container's end";
    return "";
}

// Adds table helpers to the rich text fixture. Tests work through handles, and a handle fetched
// before SaveAndReload belongs to the tree from before it, so tests that reload follow it with
// TableAt before going on.
class TableLayoutTest : public RichTextEditTest {
protected:
    /* A table made in a note's rich text, so that its definitions are checked like stored ones. */
    QDTable Inserted(DWORD rows, DWORD columns)
    {
        // Each call starts again from a document of one short paragraph. Tests that loop over
        // cases use this to give every case a new table, and must not go on with a table from an
        // earlier call. Two columns come out as 1440 to 15840 and 15840 to 30240.
        Load(Records().Paragraph().Raw(RefRecord(1)).Text("x"));
        QDTable table;
        EXPECT_EQ(body->CreateTable(rows, columns, nullptr, &table), 0u);
        return table;
    }
    QDTable TableAt(int which) const
    {
        // `which` counts from 0: one FindFirst, then that many steps with FindNext, each starting
        // at the table found before. Asking for a table that is not there fails the expectation.
        QDRTObject found;
        EXPECT_EQ(Top()->FindFirst(QDRTTYPE_TABLE, found), 0u);
        for (int i = 0; i < which; ++i)
            EXPECT_EQ(Top()->FindNext(found, QDRTTYPE_TABLE, found), 0u);
        return QDTable(found);
    }
    static std::string TextOf(const QDRTObject& object)
    {
        // For a table the cells of a row are joined by tabs and the rows by newlines. A 2 x 2
        // table with "a" in its first and "d" in its last cell reads "a\t\n\td", so the text alone
        // shows both the shape and the place of each piece.
        QDString text("");
        EXPECT_EQ(object.GetText(&text), 0u);
        return text.GetBuf();
    }
    static WORD DefinitionID(const QDTableCell& cell)
    {
        // Returns 0 for a cell without a definition, and tests use that 0 to say "this cell only
        // refers". It is the normal answer for rows below the first.
        QDRTObject found;
        if (cell.GetTableCellBody()->FindFirst(QDRTTYPE_PAB_DEFINITION, found))
            return 0;
        return QDPABDefinition(found).GetPABID();
    }
    static WORD ReferenceID(const QDTableCell& cell)
    {
        // Only for a cell that has a reference: the lookup throws when there is none, so the
        // expectation on its status would not be reached.
        WORD id = 0;
        EXPECT_EQ(cell.GetTableCellBody()->GetPABReferencePABID(id), 0u);
        return id;
    }
    static CDPABDEFINITION DefinitionOf(const QDTableCell& cell)
    {
        // Reads the definition's margins, which lie 40 twips inside the cell's edges under the
        // plain border style. Meant for first-row cells; a cell without a definition fails both
        // expectations.
        QDRTObject found;
        CDPABDEFINITION record{};
        EXPECT_EQ(cell.GetTableCellBody()->FindFirst(QDRTTYPE_PAB_DEFINITION, found), 0u);
        EXPECT_EQ(QDPABDefinition(found).GetCDPABDefinition(&record), 0u);
        return record;
    }
    /* The edges of every cell of the first row, left and right in turn. */
    static std::vector<unsigned> FirstRow(const QDTable& table)
    {
        // With column spacing 0 neighbours share an edge, as in {1440, 15840, 15840, 30240}. With
        // spacing 20 each cell draws back by 20 on both sides, which shows as a gap of 40 between
        // the second and the third number.
        std::vector<unsigned> edges;
        for (DWORD column = 0; column < table.GetColumnCount(); ++column) {
            const CDTABLECELL record = RecordOf(table(0, column));
            edges.push_back(record.LeftMargin);
            edges.push_back(record.RightMargin);
        }
        return edges;
    }
};

/* ---- units ---- */

TEST_F(TableLayoutTest, LengthsConvertInTheTablesUnitsUpToTheirLimits)
{
    // A table that belongs to no document is enough here, since conversion needs only the units
    // set on the handle.
    QDTable table(1, 1);
    struct Case {
        QDUNITS units;
        double value;
        DWORD twips; /* 0 with `refused` */
        bool refused;
    };
    // Inches and centimetres have limits below what 16 bits could hold: 45.01 inches would be
    // about 64814 twips and 115.5 cm about 65480, yet both are refused. Centimetres are rounded (1
    // cm is 566.93 twips, stored as 567; 115 cm is 65196.85, stored as 65197), while fractions of
    // a twip are cut off (100.7 becomes 100). Negative lengths are refused in each of the three
    // units.
    for (const Case& c : {Case{QDUNITS_INCHES, 45.0, 64800, false}, Case{QDUNITS_INCHES, 45.01, 0, true},
                          Case{QDUNITS_INCHES, 0.5, 720, false}, Case{QDUNITS_CENTIMETERS, 1.0, 567, false},
                          Case{QDUNITS_CENTIMETERS, 115.0, 65197, false}, Case{QDUNITS_CENTIMETERS, 115.5, 0, true},
                          Case{QDUNITS_TWIPS, 100.7, 100, false}, Case{QDUNITS_TWIPS, 65535.0, 65535, false},
                          Case{QDUNITS_TWIPS, 65536.0, 0, true}, Case{QDUNITS_INCHES, -1.0, 0, true},
                          Case{QDUNITS_CENTIMETERS, -1.0, 0, true}, Case{QDUNITS_TWIPS, -1.0, 0, true}}) {
        table.SetUnits(c.units);
        // Set to 0 for each case because a refused conversion throws before the assignment,
        // leaving the 0 that the refused cases expect.
        DWORD twips = 0;
        const QDRESULT status = Thrown([&] { twips = table.Convert(c.value); });
        EXPECT_EQ(status, c.refused ? QDERR_INVALID_PARAMETER : 0u) << int(c.units) << " " << c.value;
        EXPECT_EQ(twips, c.twips) << int(c.units) << " " << c.value;
    }
    table.SetUnits(QDUNITS_CENTIMETERS);
    // The argument's type picks the direction: a double is a length in the table's units and gives
    // twips, a DWORD is twips and gives a length. Without the cast to DWORD the call would not
    // clearly mean the way back.
    EXPECT_DOUBLE_EQ(table.Convert(DWORD(567)), 567 * 2.54 / 1440);
    table.SetUnits(QDUNITS_INCHES);
    // The same stored numbers as in twips, 1440 and 28800, divided by 1440: changing the units
    // changes how lengths are read, not the table.
    EXPECT_DOUBLE_EQ(table.GetLeftMargin(), 1.0);
    EXPECT_DOUBLE_EQ(table.GetColumnWidth(0), 20.0);
    table.SetUnits(QDUNITS_DEFAULT);
    EXPECT_NE(table.GetUnits(), QDUNITS_DEFAULT) << "the default resolves when it is set";
    // On a handle without a table the two kinds of methods differ: getters have no status to
    // return and so throw it, while edits return it.
    QDTable empty;
    EXPECT_EQ(Thrown([&] { empty.GetLeftMargin(); }), QDERR_NO_BODY);
    EXPECT_EQ(empty.SetRowSpacing(1.0), QDERR_NO_BODY);
    EXPECT_EQ(empty.InsertRows(0, 1), QDERR_NO_BODY);
}

TEST_F(TableLayoutTest, ANewTableReportsItsWidthsFromItsFirstRow)
{
    // A new table is 28800 twips wide in total, shared evenly: three columns of 9600 each. Spacing
    // starts at 0, so the width and the share of a column are the same number.
    QDTable table(2, 3);
    table.SetUnits(QDUNITS_TWIPS);
    EXPECT_EQ(table.GetTableWidth(), 28800u);
    EXPECT_DOUBLE_EQ(table.GetColumnWidth(2), 9600.0);
    EXPECT_DOUBLE_EQ(table.GetFractionalColumnWidth(1), 9600.0);
    EXPECT_DOUBLE_EQ(table.GetRowSpacing(), 0.0);
    EXPECT_EQ(Thrown([&] { table.GetColumnWidth(3); }), QDERR_COLUMN_POSITION_OUT_RANGE);
    // The even share is an integer: 28800 / 7 is 4114, and seven of them make 28798. The table is
    // the sum of its columns, so the two twips lost in the division are missing from its width.
    EXPECT_EQ(QDTable(1, 7).GetTableWidth(), 7u * (28800 / 7));
    // A cell looked for from another cell: forward only, within the same table.
    QDTableCell from = table(0, 1);
    // The starting cell lets a walk go on from where it stands. Row 1, column 2 lies after row 0,
    // column 1 and is found; row 0, column 0 lies before it and is refused instead of being
    // searched for from the start.
    EXPECT_EQ(table.GetTableBody()->GetTableCell(from, 1, 2), table(1, 2).GetTableCellBody());
    EXPECT_EQ(Thrown([&] { table.GetTableBody()->GetTableCell(from, 0, 0); }), QDERR_ASSERTION_FAILED);
    QDTableCell none;
    EXPECT_EQ(Thrown([&] { table.GetTableBody()->GetTableCell(none, 0, 0); }), QDERR_TABLE_CELL_USED_AS);
    // A cell at a valid place is still no starting point when it belongs to another table, even
    // one of the same shape.
    QDTable other(2, 3);
    QDTableCell foreign = other(0, 0);
    EXPECT_EQ(Thrown([&] { table.GetTableBody()->GetTableCell(foreign, 0, 0); }), QDERR_TABLE_CELL_INPUT_BELONG);
}

/* ---- cells ---- */

TEST_F(TableLayoutTest, ACellsBordersColourSpansAndFlagsChangeOnlyWhatTheyName)
{
    QDTable table(1, 1);
    QDTableCell cell = table(0, 0);
    EXPECT_EQ(cell.GetTopBorderType(), QDTABLEBORDERTYPE_SINGLE);
    ASSERT_EQ(cell.SetTopBorderType(QDTABLEBORDERTYPE_DOUBLE), 0u);
    // Two bits for each side, from the lowest: left, right, top, bottom. Four single borders are
    // 01 01 01 01 = 0x55; the top turned double makes 01 10 01 01 = 0x65, with the other three
    // pairs untouched.
    EXPECT_EQ(RecordOf(cell).BorderTypes, 0x65);
    ASSERT_EQ(cell.SetBottomBorderWidth(10), 0u);
    // Widths take four bits a side in the same order, so the bottom is the highest digit: 0x1111
    // becomes 0xA111 with a bottom of 10.
    EXPECT_EQ(RecordOf(cell).BorderWidths, 0xA111);
    // Four bits could hold 15, but 10 is the widest border allowed. The refusal must leave the
    // word as it was, which the next line checks.
    EXPECT_EQ(cell.SetLeftBorderWidth(11), QDERR_TABLE_CELL_CAN_HAVE);
    EXPECT_EQ(RecordOf(cell).BorderWidths, 0xA111);
    // From here the sides differ from one another on purpose, so that a getter reading a
    // neighbour's bits would return a wrong value.
    ASSERT_EQ(cell.SetLeftBorderType(QDTABLEBORDERTYPE_NONE), 0u);
    ASSERT_EQ(cell.SetRightBorderWidth(3), 0u);
    EXPECT_EQ(cell.GetLeftBorderType(), QDTABLEBORDERTYPE_NONE);
    EXPECT_EQ(cell.GetRightBorderType(), QDTABLEBORDERTYPE_SINGLE);
    EXPECT_EQ(cell.GetBottomBorderType(), QDTABLEBORDERTYPE_SINGLE);
    EXPECT_EQ(cell.GetRightBorderWidth(), 3u);
    EXPECT_EQ(cell.GetTopBorderWidth(), 1u);
    EXPECT_EQ(cell.GetBottomBorderWidth(), 10u);
    EXPECT_EQ(Thrown([&] { return cell.GetTableCellBody()->SetBorderType(0, 3, 3); }), QDERR_ASSERTION_FAILED);

    // Colour: the cell shows it once set; transparency keeps the colour field.
    EXPECT_EQ(RecordOf(cell).Flags, 0x02);
    // The cell already holds colour 0, so a shortcut that skips equal values would leave the cell
    // transparent. The bit 0x01 has to be set even when the colour field itself does not change.
    ASSERT_EQ(cell.SetBackgroundColor(0), 0u);
    EXPECT_EQ(RecordOf(cell).Flags, 0x03) << "a transparent cell with the colour it holds still takes it";
    ASSERT_EQ(cell.SetBackgroundColor(0x1234), 0u);
    // Transparency only clears the bit 0x01. The colour stays in its field, so turning
    // transparency off again brings 0x1234 back without its being set a second time.
    ASSERT_EQ(cell.SetTransparent(1), 0u);
    EXPECT_EQ(RecordOf(cell).Flags, 0x02);
    EXPECT_EQ(cell.GetBackgroundColor(), 0x1234);
    ASSERT_EQ(cell.SetTransparent(0), 0u);
    EXPECT_EQ(RecordOf(cell).Flags, 0x03);

    cell.SetCDTableCellRowSpan(2);
    // Where char is signed this argument is -1. The record has to hold the plain byte 0xFF, so the
    // span must not be widened with its sign.
    cell.SetCDTableCellColumnSpan(char(0xFF));
    cell.SetCDTableCellFlags(0);
    const CDTABLECELL record = RecordOf(cell);
    EXPECT_EQ(record.RowSpan, 2);
    EXPECT_EQ(record.ColumnSpan, 0xFF);
    EXPECT_EQ(record.Flags, 0);

    QDTableCell empty;
    EXPECT_EQ(Thrown([&] { empty.GetRowIndex(); }), QDERR_NO_BODY);
    EXPECT_EQ(empty.SetTransparent(1), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { empty.SetCDTableCellFlags(1); }), QDERR_NO_BODY);
}

TEST_F(TableLayoutTest, ACellsEdgesShareAndOutlineFollowTheirRules)
{
    QDTable table(2, 3);
    // Works on the cell body directly, below the table's own methods, so each rule about a single
    // cell is seen without the table adjusting the other cells.
    QDTableCellBody* cell = table(0, 0).GetTableCellBody();
    struct Case {
        DWORD left, right;
        QDRESULT status;
    };
    // A cell must be wider than 360 twips: 1480 to 1840 is exactly 360 and fails, one twip more
    // passes. Edges the wrong way round get their own status, and so does a right edge of 70000,
    // which does not fit the record's 16-bit field.
    for (const Case& c : {Case{1480, 1840, QDERR_COLUMN_WIDTH_TOO_SMALL}, Case{1480, 1841, 0},
                          Case{2000, 1999, QDERR_LEFT_MARGIN_CANNOT_GREATER},
                          Case{60000, 70000, QDERR_LEFT_MARGIN_CANNOT_GREATER}})
        EXPECT_EQ(cell->UpdateMarginsRightMargin(c.left, c.right, 0, 40, 2880, 1), c.status) << c.left << " " << c.right;
    // The fifth argument is the total width the share is taken from: this cell is 2880 wide out of
    // 2880, so its share is the full 28800. The fourth, 40, is the inset of the definition: 1480 +
    // 40 = 1520 and 4360 - 40 = 4320.
    ASSERT_EQ(cell->UpdateMarginsRightMargin(1480, 4360, 0, 40, 2880, 1), 0u);
    CDTABLECELL record = RecordOf(table(0, 0));
    EXPECT_EQ(record.LeftMargin, 1480);
    EXPECT_EQ(record.RightMargin, 4360);
    EXPECT_EQ(record.FractionalWidth, 28800);
    EXPECT_EQ(DefinitionOf(table(0, 0)).LeftMargin, 1520);
    EXPECT_EQ(DefinitionOf(table(0, 0)).RightMargin, 4320);
    // The last argument says whether the table has automatic width. With 0 the edges are set as
    // before but the share is cleared, as a table of fixed width keeps no shares.
    ASSERT_EQ(cell->UpdateMarginsRightMargin(1480, 4360, 0, 40, 2880, 0), 0u);
    EXPECT_EQ(RecordOf(table(0, 0)).FractionalWidth, 0);

    // Half as wide from 1440: the position moves past it.
    ASSERT_EQ(cell->UpdateMarginsRightMargin(1440, 4320, 0, 40, 2880, 0), 0u);
    // The position is both input and output, so that a caller can go along a row cell by cell: the
    // cell starts at 1440, shrinks from 2880 to 1440 wide, and the position comes back as 2880,
    // where the next cell begins.
    DWORD position = 1440;
    ASSERT_EQ(cell->UpdateMarginsScalar(position, 0.5, 0, 40, 2880, 0), 0u);
    EXPECT_EQ(position, 2880u);
    EXPECT_EQ(RecordOf(table(0, 0)).RightMargin, 2880);

    // Two overloads: a DWORD is a share in units of 1/28800 of the table, a double is a fraction
    // of it. So 0.5 is stored as 14400, and 28800 is the whole table and the upper limit.
    EXPECT_EQ(cell->SetFractionalWidth(DWORD(28800)), 0u);
    EXPECT_EQ(cell->SetFractionalWidth(DWORD(28801)), QDERR_FRACTIONAL_WIDTH_EXCEEDS_MAXIMUM);
    EXPECT_EQ(cell->SetFractionalWidth(0.5), 0u);
    EXPECT_EQ(cell->GetFractionalWidth(), 14400);
    EXPECT_EQ(cell->SetAllBorderWidths(11), QDERR_TABLE_CELL_CAN_HAVE);
    ASSERT_EQ(cell->SetAllBorderWidths(10), 0u);
    EXPECT_EQ(RecordOf(table(0, 0)).BorderWidths, 0xAAAA);
    // Back to width 1 on each side, because the outline step below clears sides and keeps the
    // others as they are; the expected digits 0 and 1 depend on starting from 0x1111.
    ASSERT_EQ(cell->SetAllBorderWidths(1), 0u);

    // The outline keeps the widths of the sides on the table's edge.
    for (DWORD row = 0; row < 2; ++row)
        for (DWORD column = 0; column < 3; ++column)
            ASSERT_EQ(table(row, column).GetTableCellBody()->SetBorderForTableOutline(2, 1), 0u);
    // Read by hex digit from the right: left, right, top, bottom. The top left cell keeps left and
    // top (0x0101), the middle of the top row only its top (0x0100), the bottom right cell its
    // right and bottom (0x1010).
    const WORD widths[2][3] = {{0x0101, 0x0100, 0x0110}, {0x1001, 0x1000, 0x1010}};
    for (DWORD row = 0; row < 2; ++row)
        for (DWORD column = 0; column < 3; ++column)
            EXPECT_EQ(RecordOf(table(row, column)).BorderWidths, widths[row][column]) << row << "," << column;

    QDTableCellBody* moved = table(1, 2).GetTableCellBody();
    // The call rewrites the row in this one cell and does not compare it with the table's row
    // count: the table has rows 0 and 1, and the cell still accepts 3. Keeping the rows of a table
    // consistent is the caller's task.
    ASSERT_EQ(moved->ChangeRowIndex(3), 0u);
    EXPECT_EQ(moved->GetRowIndex(), 3u);
    EXPECT_EQ(RecordOf(QDTableCell(moved)).Row, 3);
}

TEST_F(TableLayoutTest, ACellsDefinitionsAndReferencesAreFoundMovedAndRenumbered)
{
    // Column 1 of two rows: the cell above holds the definition, the cell below only a reference
    // to the same id.
    QDTable table = Inserted(2, 2);
    QDTableCellBody* top = table(0, 1).GetTableCellBody();
    QDTableCellBody* below = table(1, 1).GetTableCellBody();
    WORD id = 0;
    // A successful call fills `id`. The failed call on the cell below must not overwrite it, since
    // the checks that follow still use the id from the first one.
    ASSERT_TRUE(top->HasPABDefinition(id));
    EXPECT_FALSE(below->HasPABDefinition(id));
    EXPECT_TRUE(top->ContainsPABDef(id));
    EXPECT_TRUE(below->ContainsPABRef(id));
    EXPECT_EQ(below->GetPABID(), id);
    EXPECT_EQ(below->GetUnits(), table.GetUnits());

    QDPABDefinition taken;
    // The definition is handed over to `taken` and leaves the cell. A second removal only warns
    // and must leave `taken` alone, because the same object is put back right after it.
    ASSERT_EQ(top->RemoveParagraphDefinition(&taken), 0u);
    EXPECT_FALSE(top->ContainsPABDef(id));
    EXPECT_EQ(top->RemoveParagraphDefinition(&taken), QDWARN_NOT_FOUND);
    ASSERT_EQ(top->InsertParagraphDefinition(&taken), 0u);
    // The definition returns to its place ahead of the reference, not to the end of the cell: an
    // id has to be defined before it is used.
    EXPECT_EQ(Describe(top), "| d" + std::to_string(id) + " r" + std::to_string(id) + " []");

    // One call renumbers both the cell's definition and its reference. If only one of them
    // changed, the cell would refer to an id that it no longer defines.
    ASSERT_EQ(top->SetPABID(77), 0u);
    EXPECT_EQ(DefinitionID(table(0, 1)), 77);
    EXPECT_EQ(ReferenceID(table(0, 1)), 77);

    // A cell whose reference has gone: renumbering reports it, the lookup throws.
    QDRTObject reference;
    // Take the reference out by hand to see how the two callers of the lookup differ. A
    // renumbering that finds nothing to change returns a warning; asking for the id has no value
    // to give and throws.
    ASSERT_EQ(below->FindFirst(QDRTTYPE_PAB_REFERENCE, reference), 0u);
    ASSERT_EQ(reference.RemoveThis(0), 0u);
    EXPECT_EQ(below->SetPABID(5), QDWARN_NOT_FOUND);
    EXPECT_EQ(Thrown([&] { return below->GetPABReferencePABID(id); }), QDERR_ALL_TABLE_CELLS_CONTAIN);

    // A first-row cell that lost its definition gets a new one when its margins change.
    ASSERT_EQ(top->RemoveParagraphDefinition(&taken), 0u);
    // The new definition is built from the new edges, 20000 + 40 and 30000 - 40, and takes the id
    // the cell already refers to, so the cell's text and the rows below need no change.
    ASSERT_EQ(top->UpdateMarginsRightMargin(20000, 30000, 0, 40, 28800, 1), 0u);
    EXPECT_EQ(DefinitionOf(table(0, 1)).LeftMargin, 20040);
    EXPECT_EQ(DefinitionOf(table(0, 1)).RightMargin, 29960);
    EXPECT_EQ(DefinitionID(table(0, 1)), ReferenceID(table(0, 1)));
    // Equal edges are refused in the same way as reversed ones: a cell of width 0 has no valid
    // left margin.
    EXPECT_EQ(Thrown([&] { below->AddTableCellRecord(5, 5, 0, 40); }), QDERR_LEFT_MARGIN_CANNOT_GREATER);
}

/* ---- layout ---- */

TEST_F(TableLayoutTest, RowSpacingKeepsItsOldFormFloor)
{
    QDTable table(1, 2);
    table.SetUnits(QDUNITS_TWIPS);
    struct Case {
        double spacing;
        QDRESULT status;
        unsigned stored, old;
    };
    // The record keeps row spacing twice. The older field does not go below 60, so 30 is stored
    // there as 60 while the newer field keeps 30; from 60 upwards both agree. 32760 is the largest
    // spacing, and the refused 32761 leaves both fields at the previous case's value.
    for (const Case& c : {Case{30, 0, 30, 60}, Case{100, 0, 100, 100}, Case{32760, 0, 32760, 32760},
                          Case{32761, QDERR_CELL_SPACING_EXCEEDS_MAXIMUM, 32760, 32760}}) {
        EXPECT_EQ(table.SetRowSpacing(c.spacing), c.status) << c.spacing;
        EXPECT_EQ(BeginOf(table).RowSpacing, c.stored) << c.spacing;
        EXPECT_EQ(BeginOf(table).OldRowSpacing, c.old) << c.spacing;
    }
    EXPECT_DOUBLE_EQ(table.GetRowSpacing(), 32760.0);
}

TEST_F(TableLayoutTest, ColumnSpacingMovesTheCellsAndKeepsTheWidthUnderAutomaticWidth)
{
    QDTable table = Inserted(2, 2);
    table.SetUnits(QDUNITS_TWIPS);
    // The table stays between 1440 and 30240. Each cell draws in by 20 on both sides, so the first
    // goes from 1440..15840 to 1460..15820. The reported width still counts the spacing and
    // remains 28800.
    ASSERT_EQ(table.SetColumnSpacing(20), 0u);
    EXPECT_EQ(FirstRow(table), (std::vector<unsigned>{1460, 15820, 15860, 30220}));
    EXPECT_EQ(RecordOf(table(1, 1)).RightMargin, 30220);
    EXPECT_EQ(table.GetTableWidth(), 28800u);
    EXPECT_EQ(BeginOf(table).OldColumnSpacing, 40);
    EXPECT_EQ(BeginOf(table).ColumnSpacing, 20);
    // The definitions move with the cells: the second cell now starts at 15860 and its text 40
    // further in.
    EXPECT_EQ(DefinitionOf(table(0, 1)).LeftMargin, 15900);
    // From a spacing other than 0 the width stays as well.
    ASSERT_EQ(table.SetColumnSpacing(100), 0u);
    EXPECT_EQ(table.GetTableWidth(), 28800u);
    // Without automatic width the cells keep their widths and the table grows.
    ASSERT_EQ(table.SetAutomaticWidth(0), 0u);
    ASSERT_EQ(table.SetColumnSpacing(200), 0u);
    // The spacing grows by 100 on both sides of two cells, so the table gains 400 twips: 2 *
    // (14200 + 2 * 200) = 29200. The cell width checked below is still the 14200 from before.
    EXPECT_EQ(table.GetTableWidth(), 28800u + 2 * 2 * 100);
    EXPECT_DOUBLE_EQ(table.GetColumnWidth(0), 14400.0 - 2 * 100) << "each cell gave up twice the growth";
}

/* A spacing that would leave a cell too narrow, or turn it inside out, is refused before the
 * record or any cell changes. */
TEST_F(TableLayoutTest, AGeometryChangeThatWouldSpoilACellChangesNothing)
{
    QDTable table = Inserted(2, 4);
    table.SetUnits(QDUNITS_TWIPS);
    // One narrow column among wide ones: it is the first to fall below the minimum, while the
    // other three, about 9266 wide, would pass. A check that looked only at the average or at the
    // last column would miss it.
    ASSERT_EQ(table.SetColumnWidth(0, 1000), 0u);
    const std::string before = Dump(table.GetTableBody());
    struct Case {
        const char* name;
        std::function<QDRESULT()> change;
        QDRESULT status;
    };
    // The changes are kept as functions and run later, one after the other, on the same table.
    // That works because a refused change must leave no trace: each case starts from the state
    // saved in `before`. Spacing 400 would leave the first column 1000 - 800 = 200 wide; a first
    // column of 27800 would leave the other three 1000 together, about 333 each.
    const std::vector<Case> cases = {
        {"spacing narrows cells to nothing", [&] { return table.SetColumnSpacing(400); }, QDERR_COLUMN_WIDTH_TOO_SMALL},
        {"spacing turns cells inside out", [&] { return table.SetColumnSpacing(32000); },
         QDERR_LEFT_MARGIN_CANNOT_GREATER},
        {"margin past the right edge", [&] { return table.SetLeftMargin(29000); }, QDERR_LEFT_MARGIN_CANNOT_GREATER},
        {"width leaves too little", [&] { return table.SetColumnWidth(0, 27800); }, QDERR_COLUMN_WIDTH_CANNOT_GREATER},
        {"width above the table", [&] { return table.SetColumnWidth(0, 28900); }, QDERR_COLUMN_WIDTH_CANNOT_EXCEED},
        {"columns too narrow", [&] { return table.InsertColumns(1, 10); }, QDERR_COLUMN_WIDTH_TOO_SMALL},
        {"appended columns too narrow", [&] { return table.AppendColumns(10); }, QDERR_COLUMN_WIDTH_TOO_SMALL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.change(), c.status) << c.name;
        EXPECT_EQ(Dump(table.GetTableBody()), before) << c.name;
        EXPECT_EQ(table.GetColumnCount(), 4u) << c.name;
    }
    // Without automatic width the table may move right until a cell would pass the last position.
    ASSERT_EQ(table.SetAutomaticWidth(0), 0u);
    const std::string fixed = Dump(table.GetTableBody());
    // With a fixed width the whole table shifts: 28800 twips starting at 40000 would end at 68800,
    // beyond what a 16-bit edge can hold.
    EXPECT_EQ(table.SetLeftMargin(40000), QDERR_LEFT_MARGIN_CANNOT_GREATER);
    EXPECT_EQ(Dump(table.GetTableBody()), fixed);
    EXPECT_DOUBLE_EQ(table.GetLeftMargin(), 1440.0);
}

/* A stored cell whose edges are the wrong way round gives no width to scale: every change of the
 * geometry refuses the table as it is. */
TEST_F(TableLayoutTest, AStoredCellTurnedInsideOutStopsEveryGeometryChange)
{
    // Written as raw records because the editing calls refuse such edges; only a stored document
    // can bring them in.
    Records r;
    r.Paragraph().Raw(RefRecord(1)).Text("x").Paragraph().Raw(Begin());
    r.Raw(CellRecord(0, 0, 1440, 15840)).Paragraph().Raw(DefRecord(2, 1480)).Raw(RefRecord(2)).Text("a");
    // The left edge 30240 lies right of the right edge 15840. Subtracting them unsigned wraps, so
    // code that took the width before comparing the edges would see a very wide column instead of
    // an error.
    r.Raw(CellRecord(0, 1, 30240, 15840)).Paragraph().Raw(DefRecord(3, 15880)).Raw(RefRecord(3)).Text("b");
    r.Raw(End()).Paragraph().Raw(RefRecord(1)).Text("-");
    Load(r);
    QDTable table = TableAt(0);
    table.SetUnits(QDUNITS_TWIPS);
    const std::string before = Dump(table.GetTableBody());
    // Appending scales by the last column's width, which wraps to a huge one: the first column
    // would be left with nothing.
    for (auto [name, status, refused] :
         {std::tuple{"margin", table.SetLeftMargin(2000), QDERR_LEFT_MARGIN_CANNOT_GREATER},
          std::tuple{"spacing", table.SetColumnSpacing(20), QDERR_LEFT_MARGIN_CANNOT_GREATER},
          std::tuple{"width", table.SetColumnWidth(0, 10000), QDERR_LEFT_MARGIN_CANNOT_GREATER},
          std::tuple{"delete", table.DeleteColumns(0, 1), QDERR_LEFT_MARGIN_CANNOT_GREATER},
          std::tuple{"append", table.AppendColumns(1), QDERR_COLUMN_WIDTH_TOO_SMALL},
          std::tuple{"insert", table.InsertColumns(0, 1), QDERR_LEFT_MARGIN_CANNOT_GREATER}}) {
        // The braced list is built completely before the loop body first runs, so the six edits
        // have already been tried by now. The comparison with `before` thus covers their joint
        // effect, and a change made by one of them would show up under the first name.
        EXPECT_EQ(status, refused) << name;
        EXPECT_EQ(Dump(table.GetTableBody()), before) << name;
    }
    EXPECT_EQ(table.GetColumnCount(), 2u);
}

TEST_F(TableLayoutTest, LeftMarginAndColumnWidthReshapeTheColumns)
{
    QDTable table = Inserted(2, 2);
    table.SetUnits(QDUNITS_TWIPS);
    // Under automatic width the right edge stays at 30240 and the columns shrink in proportion:
    // 27360 twips remain, 13680 for each of two columns. The rows below get the same edges as the
    // first.
    ASSERT_EQ(table.SetLeftMargin(2880), 0u);
    EXPECT_EQ(FirstRow(table), (std::vector<unsigned>{2880, 16560, 16560, 30240}));
    EXPECT_EQ(RecordOf(table(1, 0)).LeftMargin, 2880);
    EXPECT_DOUBLE_EQ(table.GetLeftMargin(), 2880.0);
    // Setting the margin the table already has is no error.
    EXPECT_EQ(table.SetLeftMargin(2880), 0u);

    // Return to the full 28800 first, so that the widths below are round numbers: 9600 for the
    // first column leaves 19200 for the second.
    ASSERT_EQ(table.SetLeftMargin(1440), 0u);
    ASSERT_EQ(table.SetColumnWidth(0, 9600), 0u);
    EXPECT_DOUBLE_EQ(table.GetColumnWidth(0), 9600.0);
    // A tolerance of one twip because the other column is reached by scaling and its edge becomes
    // an integer again. The column that was asked for must be exact.
    EXPECT_NEAR(table.GetColumnWidth(1), 19200.0, 1.0);
    EXPECT_NEAR(table.GetTableWidth(), 28800.0, 1.0);
    EXPECT_EQ(DefinitionOf(table(0, 0)).RightMargin, 1440 + 9600 - 40);
    EXPECT_EQ(table.SetColumnWidth(2, 100), QDERR_COLUMN_POSITION_OUT_RANGE);
    // 32761 is also wider than the table, but the general limit of 32760 is checked first and
    // decides the status.
    EXPECT_EQ(table.SetColumnWidth(0, 32761), QDERR_CELL_SPACING_EXCEEDS_MAXIMUM);

    // Without automatic width the other column keeps its width and the table grows.
    ASSERT_EQ(table.SetAutomaticWidth(0), 0u);
    const double second = table.GetColumnWidth(1);
    ASSERT_EQ(table.SetColumnWidth(0, 12000), 0u);
    EXPECT_DOUBLE_EQ(table.GetColumnWidth(1), second);
}

TEST_F(TableLayoutTest, SharesAutomaticWidthBorderStyleAndBackground)
{
    QDTable table = Inserted(2, 2);
    table.SetUnits(QDUNITS_TWIPS);
    // Shares add up to 28800: giving the first column 7200 leaves 21600 to the other. Every row is
    // updated, and the edges in twips stay where they were.
    ASSERT_EQ(table.SetFractionalColumnWidth(0, 7200), 0u);
    EXPECT_EQ(RecordOf(table(1, 0)).FractionalWidth, 7200);
    EXPECT_EQ(RecordOf(table(1, 1)).FractionalWidth, 21600);
    EXPECT_EQ(RecordOf(table(0, 0)).RightMargin, 15840) << "edges stay";
    EXPECT_EQ(table.SetFractionalColumnWidth(0, 28801), QDERR_FRACTIONAL_WIDTH_EXCEEDS_MAXIMUM);
    EXPECT_EQ(table.SetFractionalColumnWidth(2, 1), QDERR_COLUMN_POSITION_OUT_RANGE);

    EXPECT_EQ(table.SetAutomaticWidth(1), 0u);
    // Turning automatic width off clears the shares to 0. From then on setting a share is only a
    // warning and changes no byte of the table.
    ASSERT_EQ(table.SetAutomaticWidth(0), 0u);
    EXPECT_EQ(table.GetAutomaticWidth(), 0);
    EXPECT_EQ(RecordOf(table(1, 1)).FractionalWidth, 0);
    const std::string before = Dump(table.GetTableBody());
    EXPECT_EQ(table.SetFractionalColumnWidth(0, 7200), QDWARN_FUNCTION_NO_OP_UNLESS);
    EXPECT_EQ(Dump(table.GetTableBody()), before);
    // Turned on again, the shares are worked out from the edges. Both columns are 14400 wide, so
    // each gets 14400, and the 7200 and 21600 set earlier do not come back.
    ASSERT_EQ(table.SetAutomaticWidth(1), 0u);
    EXPECT_EQ(RecordOf(table(0, 1)).FractionalWidth, 14400);

    // The style occupies its own bits: 0x04 for this one and 0x08 for the next, each replacing the
    // other while the low bits 0x03 stay. The two styles need 30 more twips in front of the text,
    // so the first column's definition goes from 1480 to 1510.
    ASSERT_EQ(table.SetBorderStyle(QDTABLEBORDERSTYLE_4), 0u);
    EXPECT_EQ(BeginOf(table).Flags, 0x0007);
    EXPECT_EQ(DefinitionOf(table(0, 0)).LeftMargin, 1510);
    EXPECT_EQ(DefinitionOf(table(0, 1)).LeftMargin, 15880) << "only the first column moves";
    ASSERT_EQ(table.SetBorderStyle(QDTABLEBORDERSTYLE_8), 0u);
    EXPECT_EQ(BeginOf(table).Flags, 0x000B);
    // Going from one of these styles to the other must not add the 30 twips a second time. The
    // shift belongs to having such a style, and returning to the plain one takes it away again:
    // 1480.
    EXPECT_EQ(DefinitionOf(table(0, 0)).LeftMargin, 1510);
    EXPECT_EQ(table.SetBorderStyle(QDTABLEBORDERSTYLE_8), 0u);
    EXPECT_EQ(table.GetBorderStyle(), QDTABLEBORDERSTYLE_8);
    ASSERT_EQ(table.SetBorderStyle(QDTABLEBORDERSTYLE_2), 0u);
    EXPECT_EQ(table.GetBorderStyle(), QDTABLEBORDERSTYLE_2);
    EXPECT_EQ(DefinitionOf(table(0, 0)).LeftMargin, 1480);

    ASSERT_EQ(table.SetBackgroundColor(0x00F0), 0u);
    EXPECT_EQ(table(1, 1).GetBackgroundColor(), 0x00F0);
    EXPECT_EQ(RecordOf(table(1, 1)).Flags, 0x03);
    // The table's call reaches each cell and clears only the bit 0x01, as the cell's own call
    // does.
    ASSERT_EQ(table.SetTransparent(), 0u);
    EXPECT_EQ(RecordOf(table(0, 0)).Flags, 0x02);
}

TEST_F(TableLayoutTest, AnOutlineDrawsOnlyTheTablesOuterSides)
{
    QDTable table(1, 3);
    // Outline is overloaded: a border type draws the outer sides with that line, a border style
    // changes the table's style as well. By pairs of bits, 0x22 is a double top and left, 0x20 the
    // top alone and 0x28 top and right; the inner sides become 0.
    ASSERT_EQ(table.Outline(QDTABLEBORDERTYPE_DOUBLE), 0u);
    EXPECT_EQ(RecordOf(table(0, 0)).BorderTypes, 0x22);
    EXPECT_EQ(RecordOf(table(0, 1)).BorderTypes, 0x20);
    EXPECT_EQ(RecordOf(table(0, 2)).BorderTypes, 0x28);
    QDTable styled = Inserted(2, 2);
    ASSERT_EQ(styled.Outline(QDTABLEBORDERSTYLE_4), 0u);
    EXPECT_EQ(styled.GetBorderStyle(), QDTABLEBORDERSTYLE_4);
    // Here it is the widths that tell outer from inner sides: the last cell keeps right and
    // bottom, the first left and top.
    EXPECT_EQ(RecordOf(styled(1, 1)).BorderWidths, 0x1010);
    EXPECT_EQ(RecordOf(styled(0, 0)).BorderWidths, 0x0101);
}

/* ---- rows and columns ---- */

TEST_F(TableLayoutTest, RowAndColumnEditsRefuseBadPositionsAndCounts)
{
    QDTable table = Inserted(3, 3);
    // The four edits share one signature, so a pointer to the member lets one loop drive them with
    // the same checks.
    struct Case {
        const char* name;
        QDRESULT (QDTable::*edit)(DWORD, DWORD);
        DWORD start, count;
        QDRESULT status;
    };
    // The table is 3 x 3, so the limits are met by the sum: 3 + 253 = 256 rows and 3 + 62 = 65
    // columns are too many. Insertion needs an existing row or column to stand before, hence
    // position 3 is refused and adding at the end is left to the append calls. Deleting 4 columns
    // from 0 counts as deleting all of them, while 3 from 1 counts as running past the end.
    const Case cases[] = {
        {"insert no rows", &QDTable::InsertRows, 0, 0, QDERR_CANNOT_INSERT_APPEND_ZERO},
        {"insert rows at the end", &QDTable::InsertRows, 3, 1, QDERR_ROW_POSITION_OUT_RANGE},
        {"insert rows past the limit", &QDTable::InsertRows, 0, 253, QDERR_COUNT_PLUS_EXISITING_ROWS},
        {"delete every row", &QDTable::DeleteRows, 0, 3, QDERR_CANNOT_DELETE_ALL_ROWS},
        {"delete past the last row", &QDTable::DeleteRows, 2, 2, QDERR_STARTING_POSITION_PLUS_COUNT},
        {"delete from no row", &QDTable::DeleteRows, 3, 1, QDERR_ROW_POSITION_OUT_RANGE},
        {"insert columns at the end", &QDTable::InsertColumns, 3, 1, QDERR_COLUMN_POSITION_OUT_RANGE},
        {"insert columns past the limit", &QDTable::InsertColumns, 0, 62, QDERR_COUNT_PLUS_EXISITING_COLUMNS},
        {"insert no columns", &QDTable::InsertColumns, 0, 0, QDERR_CANNOT_INSERT_APPEND_ZERO},
        {"delete every column", &QDTable::DeleteColumns, 0, 4, QDERR_CANNOT_DELETE_ALL_ROWS},
        {"delete past the last column", &QDTable::DeleteColumns, 1, 3, QDERR_STARTING_POSITION_PLUS_COUNT},
        {"delete no columns", &QDTable::DeleteColumns, 0, 0, QDERR_CANNOT_INSERT_APPEND_ZERO},
    };
    // Taken once for the whole list, so a change that slipped through one case would also fail the
    // cases after it.
    const std::string before = Dump(table.GetTableBody());
    for (const Case& c : cases) {
        EXPECT_EQ((table.*c.edit)(c.start, c.count), c.status) << c.name;
        EXPECT_EQ(Dump(table.GetTableBody()), before) << c.name;
    }
    EXPECT_EQ(table.AppendRows(0), QDERR_CANNOT_INSERT_APPEND_ZERO);
    EXPECT_EQ(table.AppendRows(253), QDERR_COUNT_PLUS_EXISITING_ROWS);
    EXPECT_EQ(table.AppendColumns(62), QDERR_COUNT_PLUS_EXISITING_COLUMNS);
    EXPECT_EQ(table.GetRowCount(), 3u);
    EXPECT_EQ(table.GetColumnCount(), 3u);
}

/* Deleting takes rows and columns away: the limit of an insertion is no reason to refuse it. */
TEST_F(TableLayoutTest, DeletingNearTheLimitsIsNeverRefusedByThem)
{
    // 250 + 6 is 256 and 60 + 5 is 65, the sums an insertion refuses. A deletion that shared the
    // insertion's check would fail here although its result is smaller than the table.
    QDTable rows(250, 1);
    EXPECT_EQ(rows.DeleteRows(0, 6), 0u);
    EXPECT_EQ(rows.GetRowCount(), 244u);
    // The rows left behind are numbered again from 0; the last one, 243, was row 249.
    EXPECT_EQ(rows(0, 0).GetRowIndex(), 0u);
    EXPECT_EQ(rows(243, 0).GetRowIndex(), 243u);
    QDTable columns(1, 60);
    ASSERT_EQ(columns.SetAutomaticWidth(0), 0u);
    EXPECT_EQ(columns.DeleteColumns(0, 5), 0u);
    EXPECT_EQ(columns.GetColumnCount(), 55u);
    EXPECT_EQ(columns(0, 54).GetColumnIndex(), 54u);
}

TEST_F(TableLayoutTest, InsertingARowAtTheTopHandsTheDefinitionsToTheNewRow)
{
    QDTable table = Inserted(2, 2);
    ASSERT_EQ(table(0, 0).Append(QDString("a"), 0), 0u);
    ASSERT_EQ(table(1, 1).Append(QDString("d"), 0), 0u);
    // Remember which ids the columns use: through the row edits below they must remain the same
    // ids, only held by a different row.
    const WORD first = DefinitionID(table(0, 0)), second = DefinitionID(table(0, 1));
    // The new row becomes the first one, and the first row must hold the definitions because the
    // rows after it refer to them. So they move up into the new cells, and the former first row
    // keeps its text and its references.
    ASSERT_EQ(table.InsertRows(0, 1), 0u);
    EXPECT_EQ(table.GetRowCount(), 3u);
    EXPECT_EQ(TextOf(table), "\t\na\t\n\td");
    EXPECT_EQ(DefinitionID(table(0, 0)), first);
    EXPECT_EQ(DefinitionID(table(0, 1)), second);
    EXPECT_EQ(DefinitionID(table(1, 0)), 0) << "the old first row refers to them";
    EXPECT_EQ(ReferenceID(table(1, 0)), first);
    EXPECT_EQ(ReferenceID(table(2, 1)), second);
    // New cells take their edges from the existing columns, so the grid stays straight.
    EXPECT_EQ(RecordOf(table(0, 1)).LeftMargin, RecordOf(table(1, 1)).LeftMargin);
    SaveAndReload();
    table = TableAt(0);
    EXPECT_EQ(TextOf(table), "\t\na\t\n\td");
    EXPECT_EQ(table(2, 1).GetRowIndex(), 2u);

    // The opposite case: the row that goes away holds the definitions. They have to be passed to
    // the next row, or the remaining references would point to ids that nothing defines.
    ASSERT_EQ(table.DeleteRows(0, 1), 0u);
    EXPECT_EQ(TextOf(table), "a\t\n\td");
    EXPECT_EQ(DefinitionID(table(0, 0)), first) << "the new first row takes them back";
    ASSERT_EQ(table.DeleteRows(1, 1), 0u);
    EXPECT_EQ(TextOf(table), "a\t");
    // Appended rows only refer. The definitions remain in row 0 with the ids the columns had at
    // the start.
    ASSERT_EQ(table.AppendRows(2), 0u);
    EXPECT_EQ(ReferenceID(table(2, 1)), second);
    EXPECT_EQ(DefinitionID(table(0, 1)), second);
}

TEST_F(TableLayoutTest, ColumnsComeAndGoKeepingTheWidthUnderAutomaticWidth)
{
    QDTable table = Inserted(2, 2);
    table.SetUnits(QDUNITS_TWIPS);
    ASSERT_EQ(table(0, 1).Append(QDString("b"), 0), 0u);
    // The factor that makes room: an inserted column is as wide as the one at its position, 14400,
    // so 28800 twips would become 43200 and each width is multiplied by 28800 / 43200, two thirds.
    // Three columns of 9600 come out.
    EXPECT_DOUBLE_EQ(table.GetAddCellScaler(28800, 0, 1), 28800.0 / 43200.0);
    ASSERT_EQ(table.InsertColumns(0, 1), 0u);
    EXPECT_EQ(table.GetColumnCount(), 3u);
    EXPECT_EQ(FirstRow(table), (std::vector<unsigned>{1440, 11040, 11040, 20640, 20640, 30240}));
    EXPECT_EQ(TextOf(table), "\t\tb\n\t\t");
    // The new column needs a definition of its own in the first row, and the cell below has to
    // refer to that one and not to its neighbour's.
    EXPECT_NE(DefinitionID(table(0, 0)), 0);
    EXPECT_EQ(ReferenceID(table(1, 0)), DefinitionID(table(0, 0)));
    EXPECT_EQ(table(1, 2).GetColumnIndex(), 2u);

    // The same idea the other way: without one column of 9600 only 19200 remain, so the factor is
    // 1.5 and two columns of 14400 fill the old width.
    EXPECT_DOUBLE_EQ(table.GetDeleteCellScaler(28800, 1, 1), 28800.0 / 19200.0);
    ASSERT_EQ(table.DeleteColumns(1, 1), 0u);
    EXPECT_EQ(FirstRow(table), (std::vector<unsigned>{1440, 15840, 15840, 30240}));
    EXPECT_EQ(TextOf(table), "\tb\n\t");

    // Without automatic width inserting widens the table, appending still makes room.
    ASSERT_EQ(table.SetAutomaticWidth(0), 0u);
    // Inserting adds a column of 14400 to the 28800 and scales nothing. The append that follows
    // leaves the total at 43200, so there the four columns do give way to each other.
    ASSERT_EQ(table.InsertColumns(1, 1), 0u);
    EXPECT_EQ(table.GetTableWidth(), 43200u);
    ASSERT_EQ(table.AppendColumns(1), 0u);
    EXPECT_EQ(table.GetTableWidth(), 43200u);
    EXPECT_EQ(table.GetColumnCount(), 4u);
    EXPECT_EQ(TextOf(table), "\t\tb\t\n\t\t\t");
    SaveAndReload();
    table = TableAt(0);
    EXPECT_EQ(table.GetColumnCount(), 4u);
    EXPECT_EQ(ReferenceID(table(1, 3)), DefinitionID(table(0, 3)));
}

/* ---- definitions shared between tables ---- */

TEST_F(TableLayoutTest, ATableThatUsesAnEarlierTablesDefinitionsGetsItsOwn)
{
    // Three tables use the ids 2 and 3, but only the first defines them. The two others depend on
    // coming after it in the document.
    Records r;
    r.Paragraph().Raw(RefRecord(1)).Text("x").Paragraph();
    AddTable(r, 2, 2, 2);
    r.Paragraph();
    AddTable(r, 1, 2, 2, false);
    r.Paragraph();
    AddTable(r, 1, 2, 2, false);
    Load(r);
    QDTable first = TableAt(0), second = TableAt(1), third = TableAt(2);
    WORD id = 0;
    // Without definitions of its own, a table is tied to the earlier one by its first reference,
    // which is what the search compares.
    EXPECT_FALSE(second.GetTableBody()->HasPABDefinitions(id));
    ASSERT_EQ(second.GetTableBody()->GetFirstPABReference(id), 0u);
    EXPECT_EQ(id, 2);
    QDTable found;
    // The searches answer 1 when a table was found and 0 when there is none, so other values, such
    // as an error status, must not be read as "found".
    EXPECT_EQ(second.GetTableBody()->FindPreviousTable(&found), 1);
    EXPECT_TRUE(found == first);
    EXPECT_EQ(QDTableBody::FindNextTable(second, &found), 1);
    EXPECT_TRUE(found == third);
    EXPECT_EQ(third.GetTableBody()->FindNextTable(&found), 0);
    EXPECT_EQ(Thrown([&] { QDTableBody::FindNextTable(QDTable(), &found); }), QDERR_NO_BODY);

    // The first table's definitions go to the second, which the first then no longer shares.
    ASSERT_EQ(first.GetTableBody()->CheckTablePABDefinitions(1), 0u);
    EXPECT_EQ(DefinitionID(second(0, 0)), 2);
    EXPECT_EQ(DefinitionID(second(0, 1)), 3);
    EXPECT_NE(DefinitionID(first(0, 0)), 2);
    EXPECT_EQ(ReferenceID(first(1, 0)), DefinitionID(first(0, 0)));
    EXPECT_EQ(ReferenceID(third(0, 1)), 3) << "the third keeps referring to what the second holds now";

    // The third copies from the second and takes new ids of its own.
    ASSERT_EQ(third.GetTableBody()->CheckTablePABDefinitions(1), 0u);
    EXPECT_NE(DefinitionID(third(0, 0)), 0);
    EXPECT_NE(DefinitionID(third(0, 0)), 2);
    EXPECT_EQ(ReferenceID(third(0, 0)), DefinitionID(third(0, 0)));
    EXPECT_EQ(DefinitionID(second(0, 0)), 2);
    // Moving and renumbering definitions must not touch what is written in the cells, before or
    // after a save.
    const std::string text = PlainText();
    SaveAndReload();
    EXPECT_EQ(PlainText(), text);
}

TEST_F(TableLayoutTest, ATableReferringToIdsNoEarlierTableDefinesIsRefused)
{
    Records r;
    r.Paragraph().Raw(RefRecord(1)).Text("x").Paragraph();
    // The table refers to ids 9 and 10 without a definition before it, so there are no margins to
    // copy from.
    AddTable(r, 1, 2, 9, false);
    Load(r);
    QDTable table = TableAt(0);
    const std::string before = Dump(table.GetTableBody());
    EXPECT_EQ(table.GetTableBody()->CheckTablePABDefinitions(1), QDERR_RICH_TEXT_OBJECT_INVALID);
    // The column edit runs the same check first and passes its status on, before a cell has been
    // added.
    EXPECT_EQ(table.InsertColumns(0, 1), QDERR_RICH_TEXT_OBJECT_INVALID);
    EXPECT_EQ(Dump(table.GetTableBody()), before);
    EXPECT_EQ(QDTable(1, 1).GetTableBody()->CheckTablePABDefinitions(1), 0u) << "a table of no rich text";
}

/* A container whose searches fail, as a damaged tree's may: a table in it cannot learn whether a
 * neighbour shares its definitions. */
class BlindContainer : public QDRTContainerBody {
public:
    // Only the two neighbour searches are replaced. Finding a first object and walking the
    // children still work, so the table inside can be read and dumped as usual.
    BlindContainer() : QDRTContainerBody(0) {}
    QDRESULT FindNext(const QDRTObject&, QDRTTYPE, QDRTObject&) const override { return QDERR_CORRUPT; }
    QDRESULT FindPrevious(const QDRTObject&, QDRTTYPE, QDRTObject&) const override { return QDERR_CORRUPT; }
};

/* A search for the table after or before this one that fails stops the geometry change with its
 * status, before anything changes: it is never taken for a table found. */
TEST_F(TableLayoutTest, AFailedSearchForANeighbourStopsTheChange)
{
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("x"));
    // The order matters: the container is placed in the document first and the table then goes
    // into it, so the table's searches for its neighbours go through the container that fails.
    QDRTContainer holder(new BlindContainer);
    ASSERT_EQ(Top()->AppendChild(&holder), 0u);
    QDTable table(1, 2);
    ASSERT_EQ(holder.GetRTContainerBody()->AppendChild(&table), 0u);
    const std::string before = Dump(table.GetTableBody());
    // With its definitions the table looks for a later table that uses them.
    EXPECT_EQ(table.GetTableBody()->CheckTablePABDefinitions(1), QDERR_CORRUPT);
    EXPECT_EQ(table.InsertColumns(0, 1), QDERR_CORRUPT);
    EXPECT_EQ(table.SetColumnSpacing(20.0), QDERR_CORRUPT);
    EXPECT_EQ(table.GetColumnCount(), 2u);
    EXPECT_EQ(Dump(table.GetTableBody()), before);
    // Without them it looks for the earlier table that defines them.
    for (DWORD column = 0; column < 2; ++column) {
        // Taking the definitions out turns the question round: now the table must look backwards
        // for their owner, which reaches the other overridden search. A new dump is needed
        // afterwards because the removal itself changed the records.
        QDPABDefinition taken;
        ASSERT_EQ(table(0, column).GetTableCellBody()->RemoveParagraphDefinition(&taken), 0u);
    }
    const std::string without = Dump(table.GetTableBody());
    EXPECT_EQ(table.GetTableBody()->CheckTablePABDefinitions(1), QDERR_CORRUPT);
    EXPECT_EQ(table.DeleteColumns(0, 1), QDERR_CORRUPT);
    EXPECT_EQ(table.GetColumnCount(), 2u);
    EXPECT_EQ(Dump(table.GetTableBody()), without);
}

TEST_F(TableLayoutTest, RenumberingGivesEveryColumnFreshIdsThatItsRowsFollow)
{
    QDTable table = Inserted(3, 2);
    const WORD before = DefinitionID(table(0, 0));
    // New ids lie above those in use, so they cannot meet an id elsewhere in the document. The
    // definition and the references of a column have to change together in all three rows.
    ASSERT_EQ(table.GetTableBody()->ResetPABIDs(), 0u);
    const WORD first = DefinitionID(table(0, 0)), second = DefinitionID(table(0, 1));
    EXPECT_GT(first, before);
    EXPECT_NE(first, second);
    for (DWORD row = 0; row < 3; ++row) {
        EXPECT_EQ(ReferenceID(table(row, 0)), first) << row;
        EXPECT_EQ(ReferenceID(table(row, 1)), second) << row;
    }
    // A second renumbering again goes above the last ids instead of reusing numbers that have
    // become free.
    ASSERT_EQ(table.GetTableBody()->ResetAllTablePABIDs(), 0u);
    EXPECT_GT(DefinitionID(table(0, 0)), second);
    EXPECT_EQ(ReferenceID(table(2, 1)), DefinitionID(table(0, 1)));
    EXPECT_EQ(QDTable(1, 1).GetTableBody()->ResetPABIDs(), QDERR_RICH_TEXT_OBJECT_INVALID) << "no rich text";

    // Copies from a wider table run out of columns.
    QDTable wider(1, 3);
    EXPECT_EQ(Thrown([&] { return table.GetTableBody()->CopyPABDefs(wider); }), QDERR_COLUMN_POSITION_OUT_RANGE);
}

/* ---- a model of the grid ---- */

/* Random edits of a table against a grid of texts; the stored table after every step must read
 * back as the grid, with every cell in its place and the first row holding the columns'
 * definitions. */
TEST_F(TableLayoutTest, RandomEditsMatchAPlainGridAfterEverySave)
{
    QDTable table = Inserted(2, 2);
    std::vector<std::vector<std::string>> grid(2, std::vector<std::string>(2));
    // The fixed seed makes the run repeatable, so the step number in a failure message can be
    // found again.
    std::mt19937 random(20261228);
    auto pick = [&](DWORD below) { return DWORD(random() % below); };
    for (int step = 0; step < 40; ++step) {
        // Taken from the grid and not from the table, so the choice of an edit does not depend on
        // the code under test.
        const DWORD rows = DWORD(grid.size()), columns = DWORD(grid[0].size());
        std::string what;
        QDRESULT status = 0;
        // Seven edits and a layout change. A choice that does not fit the present size leaves with
        // `continue`, and that step then saves and checks nothing.
        switch (random() % 8) {
        case 0: {
            // Chooses an existing row, so the new rows go in front of something; the end is
            // covered by the append case.
            const DWORD start = pick(rows), count = 1 + pick(2);
            what = "insert rows " + std::to_string(start) + "+" + std::to_string(count);
            status = table.InsertRows(start, count);
            grid.insert(grid.begin() + start, count, std::vector<std::string>(columns));
            break;
        }
        case 1: {
            const DWORD count = 1 + pick(2);
            what = "append rows " + std::to_string(count);
            status = table.AppendRows(count);
            grid.insert(grid.end(), count, std::vector<std::string>(columns));
            break;
        }
        case 2: {
            if (rows == 1)
                continue;
            // The count never covers the whole table. With 4 rows, start 0 allows pick(3) and so 1
            // to 3 rows, and start 3 allows pick(1) and so exactly one. The max with 1 is what
            // keeps a row when the deletion starts at the top.
            const DWORD start = pick(rows), count = 1 + pick(rows - std::max<DWORD>(start, 1));
            what = "delete rows " + std::to_string(start) + "+" + std::to_string(count);
            status = table.DeleteRows(start, count);
            grid.erase(grid.begin() + start, grid.begin() + start + count);
            break;
        }
        case 3: {
            if (columns >= 6)
                continue;
            const DWORD start = pick(columns);
            what = "insert column " + std::to_string(start);
            status = table.InsertColumns(start, 1);
            // Too little room is a legal answer, since earlier layout steps may have left a column
            // narrow. The grid is then left alone, and the status is reset so that the common
            // check below still proves the table unchanged.
            if (status == QDERR_COLUMN_WIDTH_TOO_SMALL) {
                status = 0;
                break;
            }
            for (auto& row : grid)
                row.insert(row.begin() + start, std::string());
            break;
        }
        case 4: {
            if (columns >= 6)
                continue;
            what = "append column";
            status = table.AppendColumns(1);
            if (status == QDERR_COLUMN_WIDTH_TOO_SMALL) {
                status = 0;
                break;
            }
            for (auto& row : grid)
                row.emplace_back();
            break;
        }
        case 5: {
            if (columns == 1)
                continue;
            const DWORD start = pick(columns);
            what = "delete column " + std::to_string(start);
            // Deletion has no such exception: the remaining columns get wider or keep their width,
            // so a refusal would be a failure.
            status = table.DeleteColumns(start, 1);
            for (auto& row : grid)
                row.erase(row.begin() + start);
            break;
        }
        case 6: {
            const DWORD row = pick(rows), column = pick(columns);
            // The step number is used as text, so a piece found in the wrong cell tells which step
            // wrote it.
            const std::string piece = std::to_string(step);
            what = "edit " + std::to_string(row) + "," + std::to_string(column);
            status = table(row, column).Append(QDString(piece.c_str()), 0);
            grid[row][column] += piece;
            break;
        }
        default: {
            what = "layout";
            table.SetUnits(QDUNITS_TWIPS);
            const std::string before = Dump(table.GetTableBody());
            // Three geometry changes in a row, each of which may be refused for lack of room but
            // for no other reason.
            const QDRESULT spaced = table.SetColumnSpacing(double(pick(4) * 20));
            const QDRESULT moved = table.SetLeftMargin(double(1000 + pick(1000)));
            const QDRESULT widened = table.SetColumnWidth(pick(columns), double(2000 + pick(8000)));
            for (QDRESULT refused : {spaced, moved, widened})
                EXPECT_TRUE(refused == 0 || refused == QDERR_COLUMN_WIDTH_TOO_SMALL ||
                            refused == QDERR_COLUMN_WIDTH_CANNOT_GREATER)
                    << std::hex << refused;
            // Only when all of them were refused must the bytes equal those from before; a single
            // success is allowed to change the record and the cells.
            if (spaced && moved && widened) {
                EXPECT_EQ(Dump(table.GetTableBody()), before);
            }
            status = table.SetRowSpacing(double(pick(100)));
            break;
        }
        }
        ASSERT_EQ(status, 0u) << "step " << step << ": " << what;
        // The comparison below is made on what was stored and read again. The old handle belongs
        // to the tree before the save, so the table has to be looked up anew.
        SaveAndReload();
        table = TableAt(0);
        std::string expected;
        // Tabs stand between cells and newlines between rows, with nothing behind the last cell,
        // exactly as the table's own text is put together.
        for (std::size_t r = 0; r < grid.size(); ++r)
            for (std::size_t c = 0; c < grid[r].size(); ++c)
                expected += grid[r][c] + (c + 1 < grid[r].size() ? "\t" : r + 1 < grid.size() ? "\n" : "");
        ASSERT_EQ(table.GetRowCount(), grid.size()) << "step " << step << ": " << what;
        ASSERT_EQ(table.GetColumnCount(), grid[0].size()) << "step " << step << ": " << what;
        ASSERT_EQ(TextOf(table), expected) << "step " << step << ": " << what;
        for (DWORD r = 0; r < grid.size(); ++r)
            for (DWORD c = 0; c < grid[0].size(); ++c) {
                const QDTableCell cell = table(r, c);
                const CDTABLECELL record = RecordOf(cell);
                ASSERT_EQ(record.Row, r);
                ASSERT_EQ(record.Column, c);
                // Whatever the random layout did, no cell may end up at or below the minimum of
                // 360 twips, and no cell may reach into the one on its left.
                ASSERT_GT(record.RightMargin, record.LeftMargin + 360) << "step " << step << ": " << what;
                if (c > 0) {
                    ASSERT_GE(record.LeftMargin, RecordOf(table(r, c - 1)).RightMargin);
                }
                // The rule that the row edits have to preserve: the first row alone defines, and
                // every cell of a column refers to the id defined at its top.
                const WORD defined = DefinitionID(table(0, c));
                ASSERT_NE(defined, 0) << "step " << step << ": " << what;
                if (r > 0) {
                    ASSERT_EQ(DefinitionID(cell), 0);
                }
                ASSERT_EQ(ReferenceID(cell), defined) << "step " << step << ": " << what;
            }
    }
}

/* The same kind of edits on one live table, never reloaded, with the cells looked up by place
 * after every step: a lookup kept from before a change must not give a cell that moved or went. */
TEST_F(TableLayoutTest, LookupsByPlaceFollowEveryEditOfALiveTable)
{
    QDTable table = Inserted(3, 3);
    std::vector<std::vector<std::string>> grid(3, std::vector<std::string>(3));
    // Handles to removed cells, kept to the end of the test. While a body is held its address
    // cannot be given to a new cell, so comparing pointers later really tells a removed cell from
    // a fresh one.
    std::vector<QDTableCell> gone;
    std::mt19937 random(20261229);
    auto pick = [&](DWORD below) { return DWORD(random() % below); };
    for (int step = 0; step < 60; ++step) {
        const DWORD rows = DWORD(grid.size()), columns = DWORD(grid[0].size());
        std::string what;
        QDRESULT status = 0;
        // The edits of text take two of the seven values, so cells get contents often enough for a
        // mix-up of rows or columns to be seen.
        switch (random() % 7) {
        case 0: {
            const DWORD start = pick(rows), count = 1 + pick(2);
            what = "insert rows " + std::to_string(start) + "+" + std::to_string(count);
            status = table.InsertRows(start, count);
            grid.insert(grid.begin() + start, count, std::vector<std::string>(columns));
            break;
        }
        case 1: {
            what = "append row";
            status = table.AppendRows(1);
            grid.emplace_back(columns);
            break;
        }
        case 2: {
            if (rows == 1)
                continue;
            const DWORD start = pick(rows), count = 1 + pick(rows - std::max<DWORD>(start, 1));
            what = "delete rows " + std::to_string(start) + "+" + std::to_string(count);
            // Collected before the deletion, while the cells can still be found by place. The
            // cells of the first deleted row are enough to catch a lookup that was not renewed.
            for (DWORD c = 0; c < columns; ++c)
                gone.push_back(table(start, c));
            status = table.DeleteRows(start, count);
            grid.erase(grid.begin() + start, grid.begin() + start + count);
            break;
        }
        case 3: {
            if (columns >= 6)
                continue;
            // One position more than there are columns: the last value stands for an append, so
            // both ways of adding a column share the same update of the grid.
            const DWORD start = pick(columns + 1);
            what = "insert column " + std::to_string(start);
            status = start == columns ? table.AppendColumns(1) : table.InsertColumns(start, 1);
            if (status == QDERR_COLUMN_WIDTH_TOO_SMALL) {
                status = 0;
                break;
            }
            for (auto& row : grid)
                row.insert(row.begin() + start, std::string());
            break;
        }
        case 4: {
            if (columns == 1)
                continue;
            const DWORD start = pick(columns);
            what = "delete column " + std::to_string(start);
            for (DWORD r = 0; r < rows; ++r)
                gone.push_back(table(r, start));
            status = table.DeleteColumns(start, 1);
            for (auto& row : grid)
                row.erase(row.begin() + start);
            break;
        }
        default: {
            const DWORD row = pick(rows), column = pick(columns);
            const std::string piece = std::to_string(step);
            what = "edit " + std::to_string(row) + "," + std::to_string(column);
            status = table(row, column).Append(QDString(piece.c_str()), 0);
            grid[row][column] += piece;
            break;
        }
        }
        ASSERT_EQ(status, 0u) << "step " << step << ": " << what;
        // The live tree is checked for document order as well, because nothing is reloaded here
        // that could give the objects new index values.
        ASSERT_EQ(OrderFault(Top()), "") << "step " << step << ": " << what;
        ASSERT_EQ(table.GetRowCount(), grid.size()) << "step " << step << ": " << what;
        ASSERT_EQ(table.GetColumnCount(), grid[0].size()) << "step " << step << ": " << what;
        // Finding each body only once shows that two places do not lead to the same cell, which
        // correct row and column numbers alone would not prove.
        std::set<const QDTableCellBody*> seen;
        for (DWORD r = 0; r < grid.size(); ++r)
            for (DWORD c = 0; c < grid[0].size(); ++c) {
                const QDTableCell cell = table(r, c);
                const QDTableCellBody* found = cell.GetTableCellBody();
                ASSERT_EQ(found->GetRowIndex(), r) << "step " << step << ": " << what;
                ASSERT_EQ(found->GetColumnIndex(), c) << "step " << step << ": " << what;
                ASSERT_TRUE(seen.insert(found).second) << "step " << step << ": " << what;
                for (const QDTableCell& removed : gone)
                    ASSERT_NE(found, removed.GetTableCellBody()) << "step " << step << ": " << what;
                ASSERT_EQ(TextOf(cell), grid[r][c]) << "step " << step << ": " << what;
            }
    }
}

/* Rows inserted into a live table whose cells were looked up by place: every cell below moves down
 * whole, its stored record naming its new row before any save, the cells found by place are the
 * moved ones, and after a save the table reads back the same. At the top, in the middle and just
 * above the last row, one row and several at once. */
TEST_F(TableLayoutTest, RowsInsertedLiveMoveTheCellsBelowWithTheirRecords)
{
    struct Case {
        const char* what;
        DWORD start, count;
    };
    const Case cases[] = {{"one at the top", 0, 1}, {"three at the top", 0, 3}, {"two in the middle", 3, 2},
                          {"one above the last row", 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDTable table = Inserted(6, 4);
        // Holds the body expected at each place. A null stands for a newly inserted cell whose
        // address is not known yet.
        std::vector<std::vector<const QDTableCellBody*>> cells(6);
        for (DWORD r = 0; r < 6; ++r)
            for (DWORD k = 0; k < 4; ++k) {
                const std::string text = std::to_string(r) + std::to_string(k);
                ASSERT_EQ(table(r, k).Append(QDString(text.c_str()), 0), 0u);
                cells[r].push_back(table(r, k).GetTableCellBody());
            }
        // Inserting three times at the same position makes the rows added in the first round move
        // in the later ones, not only the original rows.
        for (int round = 0; round < 3; ++round) {
            ASSERT_EQ(table.InsertRows(c.start, c.count), 0u);
            cells.insert(cells.begin() + c.start, c.count, std::vector<const QDTableCellBody*>(4, nullptr));
            ASSERT_EQ(table.GetRowCount(), cells.size());
            ASSERT_EQ(OrderFault(Top()), "");
            for (DWORD r = 0; r < cells.size(); ++r)
                for (DWORD k = 0; k < 4; ++k) {
                    const QDTableCell cell = table(r, k);
                    ASSERT_EQ(RecordOf(cell).Row, r) << "round " << round << " at " << r << "," << k;
                    ASSERT_EQ(cell.GetTableCellBody()->GetRowIndex(), r);
                    // Known cells must be the same bodies as before, so a row that moves is not
                    // rebuilt from copies. A new cell is noted on its first lookup and is held to
                    // the same rule in the next rounds.
                    if (cells[r][k])
                        ASSERT_EQ(cell.GetTableCellBody(), cells[r][k]) << "round " << round << " at " << r << "," << k;
                    else
                        cells[r][k] = cell.GetTableCellBody();
                }
        }
        std::string expected;
        for (DWORD r = 0, old = 0; r < cells.size(); ++r) {
            // The three rounds leave one block of empty rows, since each insertion pushes the
            // earlier ones down. With start 3 and count 2 it covers rows 3 to 8, and row 9 holds
            // what was row 3; `old` counts those original rows.
            const bool inserted = r >= c.start && r < c.start + 3 * c.count;
            for (DWORD k = 0; k < 4; ++k)
                expected += (inserted ? "" : std::to_string(old) + std::to_string(k)) + (k < 3 ? "\t" : "");
            old += inserted ? 0 : 1;
            expected += r + 1 < cells.size() ? "\n" : "";
        }
        EXPECT_EQ(TextOf(table), expected);
        SaveAndReload();
        table = TableAt(0);
        EXPECT_EQ(TextOf(table), expected);
        for (DWORD r = 0; r < cells.size(); ++r)
            for (DWORD k = 0; k < 4; ++k)
                ASSERT_EQ(RecordOf(table(r, k)).Row, r) << "after the save at " << r << "," << k;
    }
}

/* A long table whose cells were looked up by place, rows added one at a time at its top and at its
 * end, round after round: the new cells are placed beside their neighbours only, yet every object
 * stays in document order as the gap at the top runs out again and again; the cells found by place
 * are the ones of that row and column, each record names its row, and a save reads back the same. */
TEST_F(TableLayoutTest, RowsAddedAtBothEndsOfALongTableKeepOrderAndPlaces)
{
    QDTable table = Inserted(40, 3);
    std::vector<std::vector<std::string>> grid(40, std::vector<std::string>(3));
    // Marks rows 0, 13, 26 and 39, the ends and two places between, so that a shift of the rows
    // can be seen without filling the whole table.
    for (DWORD r = 0; r < 40; r += 13) {
        const std::string text = "r" + std::to_string(r);
        ASSERT_EQ(table(r, 1).Append(QDString(text.c_str()), 0), 0u);
        grid[r][1] = text;
    }
    // Compares the live table with the grid: order, counts, place, record and text of every cell.
    // A failed ASSERT inside the lambda only leaves the lambda, so later rounds may still run and
    // report; the text in `when` tells them apart.
    auto check = [&](const std::string& when) {
        ASSERT_EQ(OrderFault(Top()), "") << when;
        ASSERT_EQ(table.GetRowCount(), grid.size()) << when;
        std::set<const QDTableCellBody*> seen;
        for (DWORD r = 0; r < grid.size(); ++r)
            for (DWORD c = 0; c < 3; ++c) {
                const QDTableCell cell = table(r, c);
                ASSERT_EQ(cell.GetTableCellBody()->GetRowIndex(), r) << when << " at " << r << "," << c;
                ASSERT_EQ(cell.GetTableCellBody()->GetColumnIndex(), c) << when << " at " << r << "," << c;
                ASSERT_EQ(RecordOf(cell).Row, r) << when << " at " << r << "," << c;
                ASSERT_TRUE(seen.insert(cell.GetTableCellBody()).second) << when << " at " << r << "," << c;
                ASSERT_EQ(TextOf(cell), grid[r][c]) << when << " at " << r << "," << c;
            }
        // Compares the first with the last cell directly, which needs index values that rise
        // across the whole table and not only between neighbours.
        ASSERT_TRUE(table(0, 0).IsLeftOf(table(DWORD(grid.size()) - 1, 2))) << when;
    };
    for (int round = 0; round < 30; ++round) {
        const std::string mark = std::to_string(round);
        // Both ends grow in each round, from 40 rows to 100 after the last. The insertion at the
        // top also passes the definitions on each time.
        ASSERT_EQ(table.InsertRows(0, 1), 0u) << "round " << round;
        grid.insert(grid.begin(), std::vector<std::string>(3));
        ASSERT_EQ(table.AppendRows(1), 0u) << "round " << round;
        grid.emplace_back(3);
        // Text goes into the new rows at once, through the cells just found by place.
        ASSERT_EQ(table(0, 0).Append(QDString(("t" + mark).c_str()), 0), 0u);
        grid.front()[0] = "t" + mark;
        ASSERT_EQ(table(DWORD(grid.size()) - 1, 2).Append(QDString(("e" + mark).c_str()), 0), 0u);
        grid.back()[2] = "e" + mark;
        check("round " + mark);
    }
    SaveAndReload();
    table = TableAt(0);
    check("after the save");
}

/* The cells one edit adds are placed together: in the gap beside them while it has room, by one
 * re-indexing of the table or of the whole item once it has not. Either way every object stays in
 * document order, the text behind the table stays behind it, and a range over a new cell reads. */
TEST_F(TableLayoutTest, CellsAddedTogetherStandInDocumentOrder)
{
    struct Edit {
        const char* what;
        bool column;
        std::function<QDRESULT(QDTable&)> apply;
    };
    const std::vector<Edit> edits = {
        {"a row at the top", false, [](QDTable& t) { return t.InsertRows(0, 1); }},
        {"two rows in the middle", false, [](QDTable& t) { return t.InsertRows(t.GetRowCount() / 2, 2); }},
        {"a row at the end", false, [](QDTable& t) { return t.AppendRows(1); }},
        {"a column at the left", true, [](QDTable& t) { return t.InsertColumns(0, 1); }},
        {"a column at the right", true, [](QDTable& t) { return t.AppendColumns(1); }},
    };
    // A narrow and a wide table: one edit adds 2 cells or 40, so the same gap is used up at very
    // different speeds.
    for (const DWORD columns : {2u, 40u}) {
        QDTable table = Inserted(2, columns);
        ASSERT_EQ(table(1, 1).Append(QDString("kept"), 0), 0u);
        // Rows keep coming at the top and in the middle until the gaps there run out.
        for (int round = 0; round < 12; ++round)
            for (const Edit& edit : edits) {
                // Columns are added only in the first two rounds; under automatic width each new
                // one makes the others narrower.
                if (edit.column && round > 1)
                    continue;
                const QDRESULT status = edit.apply(table);
                if (edit.column && status == QDERR_COLUMN_WIDTH_TOO_SMALL)
                    continue;
                ASSERT_EQ(status, 0u) << columns << " columns, round " << round << ": " << edit.what;
                ASSERT_EQ(OrderFault(Top()), "") << columns << " columns, round " << round << ": " << edit.what;
            }
        // The text after the table is what an index range grown too far would run into, so its
        // position is checked separately.
        QDRTObject behind;
        ASSERT_EQ(table.GetRTObjectBody()->GetNextSibling(&behind), 0u);
        EXPECT_TRUE(table.IsLeftOf(behind));
        // The last row comes from the append of the final round. Reading the text after writing
        // into it shows that a new cell can be used as a range and that "kept" survived the edits.
        QDTableCell first = table(0, 0), fresh = table(table.GetRowCount() - 1, 0);
        EXPECT_TRUE(first.IsLeftOf(fresh));
        ASSERT_EQ(fresh.Append(QDString("new"), 0), 0u);
        const std::string text = TextOf(table);
        EXPECT_NE(text.find("kept"), std::string::npos);
        EXPECT_NE(text.find("new"), std::string::npos);
        ASSERT_EQ(OrderFault(Top()), "");
        // A table crowded into a range of ten values an interval has no room anywhere: the whole
        // item is re-indexed.
        QDTableBody* crowded = table.GetTableBody();
        // The table's end is pulled in by hand and its children are spread over the little that is
        // left, ten values for each interval. The order is still valid at this point, which the
        // check confirms before the insertion.
        crowded->SetEndIndexValue(crowded->GetIndexValue() + 10 * crowded->GetIndexIntervalCount());
        ASSERT_EQ(crowded->IndexAllChildren(), 0u);
        ASSERT_EQ(OrderFault(Top()), "");
        ASSERT_EQ(table.InsertRows(0, 1), 0u);
        ASSERT_EQ(OrderFault(Top()), "");
        // The table's range itself has grown, which re-indexing inside the old range could not
        // have done: more than 1000 values for each interval where there were ten.
        EXPECT_GT(crowded->GetEndIndexValue() - crowded->GetIndexValue(), 1000 * crowded->GetIndexIntervalCount());
    }
}

/* A cell taken out through the object's own removal leaves the counts as they were: looking its
 * place up afterwards finds the table damaged, never the cell that went. */
TEST_F(TableLayoutTest, ACellRemovedAsAnObjectIsNotFoundAtItsPlaceAgain)
{
    QDTable table = Inserted(3, 3);
    for (DWORD r = 0; r < 3; ++r)
        for (DWORD c = 0; c < 3; ++c) {
            const std::string text = std::to_string(r) + std::to_string(c);
            ASSERT_EQ(table(r, c).Append(QDString(text.c_str()), 0), 0u);
        }
    // Looked up twice, so that the second pass meets whatever the first one has kept for later
    // lookups.
    for (int pass = 0; pass < 2; ++pass)
        for (DWORD r = 0; r < 3; ++r)
            for (DWORD c = 0; c < 3; ++c)
                ASSERT_EQ(TextOf(table(r, c)), std::to_string(r) + std::to_string(c));
    for (const auto& [r, c] : {std::pair<DWORD, DWORD>{0, 1}, {2, 2}}) {
        {
            // The handle lives only in this block, so nothing in the test still holds the cell
            // when its place is asked for again.
            QDTableCell cell = table(r, c);
            ASSERT_EQ(cell.RemoveThis(0), 0u);
        }
        // The first failed lookup must not leave something behind that makes the second succeed.
        // The untouched cell in the middle has to be found as before, also after the second
        // removal.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(Thrown([&] { table(r, c); }), QDERR_CORRUPT);
            EXPECT_EQ(TextOf(table(1, 1)), "11");
        }
    }
}

/* Rows inserted at the top of a live table whose cells were looked up by place move the rows below
 * without visiting their cells: whatever reads a moved cell's row afterwards must still see the row
 * it stands in. Each reader in turn, on a cell that moved: its record read whole or byte by byte,
 * a change made through its record, a copy of it, and a cell taken out, which keeps the row it
 * stood in however the rows move later. */
TEST_F(TableLayoutTest, EveryReaderOfAMovedCellSeesTheRowItStandsIn)
{
    // Each entry reads the row of a cell in a different way. Those that compare two sources return
    // 999 when they disagree, a row no table here has, so the mismatch fails the same expectation.
    struct Reader {
        const char* what;
        std::function<unsigned(const QDTableCell&)> row;
    };
    const std::vector<Reader> readers = {
        {"the cell", [](const QDTableCell& cell) { return unsigned(cell.GetRowIndex()); }},
        {"its record", [](const QDTableCell& cell) { return unsigned(RecordOf(cell).Row); }},
        {"its row byte",
         [](const QDTableCell& cell) {
             // Three bytes reach just as far as the row: two head bytes, then the row at offset 2.
             // A partial read must be as up to date as one of the whole record.
             BYTE bytes[3] = {};
             EXPECT_EQ(cell.GetRTObjectBody()->Read(3, bytes, 0), 0u);
             return unsigned(bytes[2]);
         }},
        {"its locked record",
         [](const QDTableCell& cell) {
             QDRTObjectBody* body = cell.GetRTObjectBody();
             // The byte is copied out while the record is locked, because the pointer is only good
             // until Unlock.
             const unsigned row = static_cast<const BYTE*>(body->Lock(0))[2];
             body->Unlock();
             return row;
         }},
        {"a change of its spans",
         [](const QDTableCell& cell) {
             // Writing a span changes the record in place. If an out-of-date row were written back
             // with it, the record and the cell would disagree from then on.
             cell.GetTableCellBody()->SetCDTableCellColumnSpan(1);
             return unsigned(cell.GetRowIndex() == RecordOf(cell).Row ? RecordOf(cell).Row : 999);
         }},
        {"a copy of it",
         [](const QDTableCell& cell) {
             // The copy stands in no table, so it cannot ask one for its row; the current row has
             // to be in the record when the copy is made.
             QDRTObject copy;
             EXPECT_EQ(copy.Copy(cell), 0u);
             const QDTableCell copied(copy);
             return unsigned(copied.GetRowIndex() == RecordOf(copied).Row ? RecordOf(copied).Row : 999);
         }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.what);
        QDTable table = Inserted(6, 3);
        for (int pass = 0; pass < 2; ++pass)
            for (DWORD r = 0; r < 6; ++r)
                ASSERT_EQ(table(r, 0).GetRowIndex(), r);
        // The cell starts at row 4; two rows at the top and one at position 1 bring it to row 7.
        // Deleting the first two takes it to 5. The handle is never fetched again, so it has to
        // follow by itself.
        const QDTableCell moved = table(4, 2);
        ASSERT_EQ(table.InsertRows(0, 2), 0u);
        ASSERT_EQ(table.InsertRows(1, 1), 0u);
        EXPECT_EQ(reader.row(moved), 7u);
        EXPECT_EQ(reader.row(table(7, 2)), 7u);
        EXPECT_EQ(table(7, 2).GetTableCellBody(), moved.GetTableCellBody());
        ASSERT_EQ(table.DeleteRows(0, 2), 0u);
        EXPECT_EQ(reader.row(moved), 5u);
    }
    // A cell taken out keeps the row it stood in; those left behind go on moving.
    QDTable table = Inserted(5, 2);
    for (int pass = 0; pass < 2; ++pass)
        ASSERT_EQ(table(3, 1).GetRowIndex(), 3u);
    ASSERT_EQ(table.InsertRows(0, 1), 0u);
    // Three cells for three fates: `deleted` goes with its row, `gone` is removed as an object,
    // and `stays` remains in the table beside it.
    const QDTableCell gone = table(4, 1), stays = table(4, 0);
    const QDTableCell deleted = table(2, 0);
    ASSERT_EQ(table.DeleteRows(2, 1), 0u);
    QDTableCell removed = gone;
    // After the deletion of row 2 this cell stands in row 3, and that is the number it has to
    // keep. Row 3 is written down at the moment it leaves, since later shifts of the table no
    // longer concern it.
    ASSERT_EQ(removed.RemoveThis(0), 0u);
    for (int pass = 0; pass < 2; ++pass)
        ASSERT_EQ(table(0, 0).GetRowIndex(), 0u);
    // The remaining cell goes from 3 to 5, while the two that left still report 3 and 2, both from
    // the body and from the record.
    ASSERT_EQ(table.InsertRows(0, 2), 0u);
    EXPECT_EQ(gone.GetRowIndex(), 3u);
    EXPECT_EQ(RecordOf(gone).Row, 3u);
    EXPECT_EQ(deleted.GetRowIndex(), 2u);
    EXPECT_EQ(RecordOf(deleted).Row, 2u);
    EXPECT_EQ(stays.GetRowIndex(), 5u);
    EXPECT_EQ(RecordOf(stays).Row, 5u);
}

/* The bytes as one number (64-bit FNV-1a): a pin on what a long edit sequence stores. */
unsigned long long Fingerprint(const std::string& bytes)
{
    // The hash depends on the order of the bytes as well as on their values. The product is meant
    // to wrap at 64 bits, which unsigned arithmetic defines.
    unsigned long long hash = 14695981039346656037ull;
    for (unsigned char b : bytes)
        hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

/* One fixed sequence of edits on a stored table and on a new one, with the cells looked up by place
 * in between (so that rows move as the live table moves them), cells whose rows moved changed
 * through their records, a copy of the edited table added behind it, then a save. The records read
 * before the save and the value stored are pinned: however a table keeps its cells' rows, every
 * reader of a record must see the row the cell stands in, and the stored form never changes. */
TEST_F(TableLayoutTest, AFixedEditSequenceStoresTheBytesItAlwaysHas)
{
    Records r;
    r.Paragraph().Raw(RefRecord(1)).Text("x");
    AddTable(r, 4, 3, 2);
    Load(r);
    QDTable stored = TableAt(0);
    QDTable made;
    ASSERT_EQ(Top()->CreateTable(7, 3, nullptr, &made), 0u);
    std::string trail;
    // The same edits run on a table read from records and on one made by CreateTable, which is 7
    // rows high instead of 4, so both origins are covered by the pinned values.
    for (QDTable* table : {&stored, &made}) {
        SCOPED_TRACE(table == &stored ? "the stored table" : "the new table");
        auto lookAll = [&] {
            for (DWORD row = 0; row < table->GetRowCount(); ++row)
                for (DWORD column = 0; column < table->GetColumnCount(); ++column)
                    ASSERT_EQ(RecordOf((*table)(row, column)).Row, row) << row << "," << column;
        };
        // Twice in a row, so that the insertions below start from a table whose cells have been
        // looked up repeatedly.
        lookAll();
        lookAll();
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(table->InsertRows(0, 1), 0u);
        // Row 5 was row 2 before the three insertions. The two rows put in at 2 next move its text
        // on to row 7.
        ASSERT_EQ((*table)(5, 1).Append(QDString("moved"), 0), 0u);
        ASSERT_EQ(table->InsertRows(2, 2), 0u);
        ASSERT_EQ(table->AppendRows(2), 0u);
        lookAll();
        // Cells that moved, changed through their records.
        ASSERT_EQ((*table)(6, 0).SetBottomBorderType(QDTABLEBORDERTYPE_DOUBLE), 0u);
        (*table)(7, 2).SetCDTableCellRowSpan(2);
        ASSERT_EQ((*table)(8, 1).SetBackgroundColor(0x21), 0u);
        // From here insertions and deletions follow one another closely, with few lookups between
        // them, so that several shifts add up before a record is read. The inserted and the
        // deleted column leave the table three columns wide, which keeps column 2 valid below.
        ASSERT_EQ(table->InsertRows(0, 2), 0u);
        ASSERT_EQ(table->DeleteRows(0, 1), 0u);
        ASSERT_EQ(table->DeleteRows(4, 2), 0u);
        lookAll();
        ASSERT_EQ(table->InsertRows(1, 1), 0u);
        ASSERT_EQ(table->InsertColumns(1, 1), 0u);
        ASSERT_EQ(table->InsertRows(0, 1), 0u);
        ASSERT_EQ(table->DeleteColumns(0, 1), 0u);
        ASSERT_EQ(table->InsertRows(0, 1), 0u);
        ASSERT_EQ((*table)(3, 2).Append(QDString("late"), 0), 0u);
        (*table)(table->GetRowCount() - 1, 0).SetCDTableCellFlags(1);
        lookAll();
        // The text is collected separately from the records. Together with the failure message it
        // shows whether the contents or only the stored numbers have changed.
        trail += TextOf(*table) + "|";
    }
    // A copy of the edited stored table, behind everything.
    QDRTObject copy;
    // Copied while rows of the table have been moved, so the copy's records must already carry the
    // current rows.
    ASSERT_EQ(copy.Copy(stored), 0u);
    QDRTObject placed;
    ASSERT_EQ(Top()->Append(copy, &placed), 0u);
    // Three pins, from the readable to the stored form. The first that fails tells where to look:
    // in the text, in the records of the live tree, or in the writing of the value. Any change of
    // the steps above changes the pins as well.
    EXPECT_EQ(Fingerprint(trail), 7314613701689541177ull) << trail;
    EXPECT_EQ(Fingerprint(Dump(Top())), 3246982640999163113ull) << "the records before the save";
    EXPECT_EQ(Fingerprint(Rewritten()), 15566291658626802653ull) << "the value stored";
}

/* Rows moved in a live table whose cells were looked up by place, then saved and read back: every
 * stored cell record must be the one a table built at its final size stores, the row byte
 * included, whatever sequence of row edits (some undoing each other) led there. Cells are looked up
 * twice between steps, so that rows move by their shared numbers rather than cell by cell. */
TEST_F(TableLayoutTest, RowEditsSavedAndReopenedStoreWhatAFreshTableStores)
{
    using Step = std::function<QDRESULT(QDTable&)>;
    // `finalRows` has to match the steps: 5 rows, less 2, plus 2, plus 1 give 6. It is the size of
    // the table that the result is compared with.
    struct Case {
        const char* what;
        DWORD rows;  // at the start
        std::vector<Step> steps;
        DWORD finalRows;
    };
    // The numbers are captured by value because each step runs long after the call that made it
    // has returned.
    auto insert = [](DWORD at, DWORD n) { return Step([=](QDTable& t) { return t.InsertRows(at, n); }); };
    auto remove = [](DWORD at, DWORD n) { return Step([=](QDTable& t) { return t.DeleteRows(at, n); }); };
    auto append = [](DWORD n) { return Step([=](QDTable& t) { return t.AppendRows(n); }); };
    const std::vector<Case> cases = {
        {"inserted at the top", 4, {insert(0, 2)}, 6},
        {"deleted at the top", 5, {remove(0, 2)}, 3},
        {"inserted then deleted again", 4, {insert(1, 3), remove(1, 3)}, 4},
        {"deleted, appended, inserted", 5, {remove(1, 2), append(2), insert(0, 1)}, 6},
        {"appended then the first rows deleted", 3, {append(3), remove(0, 3)}, 3},
        {"inserted between lookups and deleted", 4, {insert(2, 1), insert(0, 1), remove(3, 1), remove(0, 1)}, 4},
    };
    // The raw bytes of each record, row by row. RecordOf starts from a zeroed structure, so the
    // comparison does not pick up leftovers from the stack.
    auto cells = [](const QDTable& table) {
        std::vector<std::string> out;
        for (DWORD row = 0; row < table.GetRowCount(); ++row)
            for (DWORD column = 0; column < table.GetColumnCount(); ++column) {
                CDTABLECELL record = RecordOf(table(row, column));
                out.emplace_back(reinterpret_cast<const char*>(&record), sizeof record);
            }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reference: a table made at its final size and stored with no row edit at all. Its
        // handle is dropped before the reload, and its records are taken from what was read back.
        QDTable fresh = Inserted(c.finalRows, 3);
        fresh = QDTable();
        SaveAndReload();
        const std::vector<std::string> wanted = cells(TableAt(0));
        // Starts a new document, so TableAt(0) further down finds the edited table and not the
        // reference.
        QDTable table = Inserted(c.rows, 3);
        auto lookAll = [&] {
            for (int pass = 0; pass < 2; ++pass)
                for (DWORD row = 0; row < table.GetRowCount(); ++row)
                    for (DWORD column = 0; column < table.GetColumnCount(); ++column)
                        ASSERT_EQ(table(row, column).GetRowIndex(), row);
        };
        lookAll();
        for (const Step& step : c.steps) {
            ASSERT_EQ(step(table), 0u);
            lookAll();
        }
        // The handle is given up before the save. The text is then saved explicitly, and once more
        // on the way through the reload, and neither may disturb the rows.
        table = QDTable();
        ASSERT_EQ(QDRichText(body).Save("Body"), 0u);
        SaveAndReload();
        QDTable back = TableAt(0);
        ASSERT_EQ(back.GetRowCount(), c.finalRows);
        const std::vector<std::string> stored = cells(back);
        ASSERT_EQ(stored.size(), wanted.size());
        for (size_t at = 0; at < stored.size(); ++at)
            EXPECT_EQ(Hex(stored[at]), Hex(wanted[at])) << "cell " << at / 3 << "," << at % 3;
    }
}

/* ---- in another process ---- */

/* The child: the nested tables the parent laid out read back with every setting, and are
 * written again. */
TEST(TableLayoutProcess, ReadsEveryLayoutOptionOfTheNestedTables)
{
    // The parent passes the expected records in this variable. Without it the test has nothing to
    // compare with and skips itself, as it does in an ordinary run of the whole program.
    const char* dump = std::getenv("QD_TABLE_LAYOUT_DUMP");
    if (!dump)
        GTEST_SKIP() << "run by another test";
    InParentField("QD_TABLE_LAYOUT_DIR", "QD_TABLE_LAYOUT_ID", [dump](QDNote& note, QDRichText& text) {
        QDRTCursor probe;
        ASSERT_EQ(text.GetRichTextBody()->GetCursor(&probe), 0u);
        QDRTContainerBody* top = text.GetRichTextBody()->GetRTContainer()->GetRTContainerBody();
        QDRTObject found;
        ASSERT_EQ(top->FindFirst(QDRTTYPE_TABLE, found), 0u);
        // The handle `outer` is made before `found` is used again for the nested table, which is
        // searched for only inside the first cell.
        QDTable outer(found);
        ASSERT_EQ(outer(0, 0).GetTableCellBody()->FindFirst(QDRTTYPE_TABLE, found), 0u);
        QDTable inner(found);
        // The whole subtree is compared at once, nested table included. The separate checks after
        // it show that the getters make sense of the same bytes and name the setting that went
        // wrong.
        EXPECT_EQ(Hex(Dump(outer.GetTableBody())), dump);
        // Units belong to the handle and are not read from the document, so they have to be set
        // before lengths are compared in twips.
        outer.SetUnits(QDUNITS_TWIPS);
        inner.SetUnits(QDUNITS_TWIPS);
        EXPECT_EQ(outer.GetRowCount(), 2u);
        EXPECT_EQ(inner.GetColumnCount(), 2u);
        EXPECT_DOUBLE_EQ(outer.GetLeftMargin(), 2000.0);
        EXPECT_DOUBLE_EQ(outer.GetRowSpacing(), 30.0);
        EXPECT_DOUBLE_EQ(outer.GetColumnSpacing(), 20.0);
        EXPECT_EQ(outer.GetBorderStyle(), QDTABLEBORDERSTYLE_4);
        EXPECT_EQ(outer.GetAutomaticWidth(), 1);
        EXPECT_DOUBLE_EQ(outer.GetFractionalColumnWidth(1), 18000.0);
        EXPECT_EQ(outer(1, 1).GetBottomBorderType(), QDTABLEBORDERTYPE_DOUBLE);
        EXPECT_EQ(outer(1, 1).GetBackgroundColor(), 0x0042);
        EXPECT_EQ(inner.GetAutomaticWidth(), 0);
        EXPECT_EQ(inner.GetBorderStyle(), QDTABLEBORDERSTYLE_8);
        EXPECT_DOUBLE_EQ(inner.GetColumnWidth(0), 5000.0);
        EXPECT_DOUBLE_EQ(inner.GetColumnSpacing(), 60.0);
        EXPECT_EQ(inner(0, 1).GetRightBorderWidth(), 7u);
        EXPECT_EQ(RecordOf(inner(0, 1)).RowSpan, 3);
        QDString plain("");
        ASSERT_EQ(inner.GetText(&plain), 0u);
        EXPECT_STREQ(plain.GetBuf(), "a\tb");
        // First the text into the note, then the note to the database. The parent compares the
        // value written here with the one it stored.
        ASSERT_EQ(text.Save("Body"), 0u);
        ASSERT_EQ(note.Save(), 0u);
    });
}

TEST_F(TableLayoutTest, ANestedTableLaidOutInEveryWayReadsBackInAnotherProcess)
{
    Records inside;
    // The nested table uses ids 20 and 21, clear of the outer table's 2 and 3, so that neither
    // takes the other's definitions for its own.
    AddTable(inside, 1, 2, 20);
    Records r;
    r.Paragraph().Raw(RefRecord(1)).Text("x").Paragraph();
    AddTable(r, 2, 2, 2, true, inside.bytes);
    Load(r);
    QDTable outer = TableAt(0);
    QDRTObject found;
    ASSERT_EQ(outer(0, 0).GetTableCellBody()->FindFirst(QDRTTYPE_TABLE, found), 0u);
    QDTable inner(found);
    outer.SetUnits(QDUNITS_TWIPS);
    inner.SetUnits(QDUNITS_TWIPS);
    // Margin and spacing come before the column width, because under automatic width each of them
    // rescales the columns; the width given last is the one that stays.
    ASSERT_EQ(outer.SetLeftMargin(2000), 0u);
    ASSERT_EQ(outer.SetRowSpacing(30), 0u);
    ASSERT_EQ(outer.SetColumnSpacing(20), 0u);
    ASSERT_EQ(outer.SetColumnWidth(0, 10000), 0u);
    // Both kinds of outline in turn: the style has to survive the border type that follows, and
    // the other process checks for both.
    ASSERT_EQ(outer.Outline(QDTABLEBORDERSTYLE_4), 0u);
    ASSERT_EQ(outer.Outline(QDTABLEBORDERTYPE_DOUBLE), 0u);
    ASSERT_EQ(outer.SetBackgroundColor(0x0042), 0u);
    ASSERT_EQ(outer.SetFractionalColumnWidth(1, 18000), 0u);
    // Turned off first, so that the spacing and the width set next apply as given and the nested
    // table grows instead of sharing out its old width.
    ASSERT_EQ(inner.SetAutomaticWidth(0), 0u);
    ASSERT_EQ(inner.SetColumnSpacing(60), 0u);
    ASSERT_EQ(inner.SetColumnWidth(0, 5000), 0u);
    ASSERT_EQ(inner.SetBorderStyle(QDTABLEBORDERSTYLE_8), 0u);
    ASSERT_EQ(inner(0, 1).SetRightBorderWidth(7), 0u);
    ASSERT_EQ(inner(0, 0).SetTransparent(0), 0u);
    inner(0, 1).SetCDTableCellRowSpan(3);
    inner(0, 1).SetCDTableCellFlags(0x06);
    // Taken before the save: it is the expected value for the other process and, at the end, for
    // this one.
    const std::string dump = Hex(Dump(outer.GetTableBody()));
    // The handles into the rich text are released before the note is saved and closed.
    found = QDRTObject();
    outer = QDTable();
    inner = QDTable();
    ASSERT_EQ(note.Save(), 0u);
    ASSERT_EQ(note.Close(), 0u);
    // The stored bytes are kept here because the other process writes the same item again.
    const std::string stored = StoredValues(id, "Body")[0];
    // The first argument must match the suite and the name of the test above exactly, and the
    // variable names must match the ones it reads; renaming one side alone breaks the pair.
    RunChildCase("TableLayoutProcess.ReadsEveryLayoutOptionOfTheNestedTables",
                 {"QD_TABLE_LAYOUT_DIR=" + temp.dir().path().string(), "QD_TABLE_LAYOUT_ID=" + std::to_string(id),
                  "QD_TABLE_LAYOUT_DUMP=" + dump});
    // Reading and saving without an edit must give the same bytes, so opening a document elsewhere
    // does not slowly change it.
    EXPECT_EQ(StoredValues(id, "Body")[0], stored) << "written again by the other process, byte for byte";
    Reopen();
    EXPECT_EQ(Hex(Dump(TableAt(0).GetTableBody())), dump);
}

}  // namespace
}  // namespace qdtest
