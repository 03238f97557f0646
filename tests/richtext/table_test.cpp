/*
 * table_test.cpp: tables in rich text: stored tables read into cells and written back byte for
 * byte, new tables saved and read again, damaged table records, and the selection, insertion and
 * paragraph-style rules that differ inside tables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "childcase.h"
#include "parentfield.h"
#include "qddb.h"
#include "qdhotspt.h"
#include "qdparstl.h"
#include "qdrtcrsr.h"
#include "qdtable.h"
#include "rtedit.h"

namespace qdtest {
namespace {

// Fourteen bytes in all, as the length byte says: two of header and six words. The first three
// words are the left margin 1440 and the old column and row spacings 40 and 60. With the default
// flags of 3 these are the values a newly made table also carries, so stored and new tables can be
// compared.
std::string TableBegin(unsigned flags = 3)
{
    return std::string{char(0xA3), char(14)} + Le16(1440) + Le16(40) + Le16(60) + Le16(0) + Le16(0) + Le16(flags);
}
// The record is 18 bytes long: four for the header, row and column, three words for the margins
// and the width, and eight for the rest. The width is worked out from the margins, 11040 - 1440 =
// 9600 by default, so a caller only has to keep left below right. Row and column take one byte
// each.
std::string Cell(unsigned row, unsigned column, unsigned left = 1440, unsigned right = 11040)
{
    return std::string{char(0xA4), char(18), char(row), char(column)} + Le16(left) + Le16(right) +
           Le16(right - left) + std::string{char(0x55), char(0x02)} + Le16(0x1111) + std::string{char(1), char(1)} +
           Le16(0);
}
std::string TableEnd() { return std::string{char(0xA5), char(6)} + Le16(0) + Le16(0); }

/* Text before and after a 2 x 2 table whose cells hold a, b, c and d; the first row keeps the
 * columns' definitions (ids 2 and 3), the second refers to them. */
Records StoredTable()
{
    // The definitions' margins follow the cells': 1480 is 1440 + 40 and 11080 is 11040 + 40.
    // Several tests rely on the exact ids, margins and child order built here, so a change shows
    // up in their expected trees, their child indexes and the 1480 checked after a style is
    // fitted.
    Records r;
    r.Paragraph().Raw(RefRecord(1)).Text("before").Paragraph().Raw(TableBegin());
    r.Raw(Cell(0, 0)).Paragraph().Raw(DefRecord(2, 1480)).Raw(RefRecord(2)).Text("a");
    r.Raw(Cell(0, 1, 11040, 20640)).Paragraph().Raw(DefRecord(3, 11080)).Raw(RefRecord(3)).Text("b");
    r.Raw(Cell(1, 0)).Paragraph().Raw(RefRecord(2)).Text("c");
    r.Raw(Cell(1, 1, 11040, 20640)).Paragraph().Raw(RefRecord(3)).Text("d");
    r.Raw(TableEnd()).Paragraph().Raw(RefRecord(1)).Text("after");
    return r;
}

// Global because the handler is a plain function that gets nothing but the error data. It is never
// cleared on its own, so a test must set it to 0 before the parse it wants to count.
int handlerCalls = 0;
// Returning 0 accepts the damage. The parse then ends with status 0 and keeps what was sound,
// where the same records without a handler give an error.
QDRESULT CountAndAccept(const QDRTPARSERERRORDATA&)
{
    ++handlerCalls;
    return 0;
}

class TableTest : public RichTextEditTest {
protected:
    // The handler goes before the base class tears down, so that nothing parsed during or after
    // that step still calls CountAndAccept through this session.
    void TearDown() override
    {
        session.SetRTParserErrorHandler(nullptr);
        RichTextEditTest::TearDown();
    }

    /* The first table of the item. */
    QDTable FirstTable() const
    {
        // A failed search is reported with EXPECT because the ASSERT macros cannot be used in a
        // function that returns a value. Each call searches the current tree again, which is why
        // tests call it anew after a reload rather than go on with a handle to the old tree.
        QDRTObject found;
        EXPECT_EQ(Top()->FindFirst(QDRTTYPE_TABLE, found), 0u);
        return QDTable(found);
    }
    static std::string TextOf(const QDRTObject& object)
    {
        QDString text("");
        EXPECT_EQ(object.GetText(&text), 0u);
        return text.GetBuf();
    }
    /* A cursor before (after) character `offset` of the first run of the cell. */
    static QDRTCursor InCell(const QDTableCell& cell, DWORD offset, int after = 0)
    {
        // Offsets count from 1. In a cell holding "a", offset 1 stands before the letter and
        // offset 1 with after = 1 stands behind it, so those two cursors enclose the whole text.
        // Only the first run of the cell can be reached this way.
        QDRTObject run;
        EXPECT_EQ(cell.GetTableCellBody()->FindFirst(QDRTTYPE_STYLIZED_TEXT, run), 0u);
        QDRTCursor cursor;
        EXPECT_EQ(cursor.Assign(static_cast<QDStylizedTextBody*>(run.GetRTObjectBody()), offset, after), 0u);
        return cursor;
    }
    /* Writes the whole tree again under its own name and returns the stored value. */
    std::string Rewritten()
    {
        // The item is fetched from the note again and saved under the same name, then the note
        // itself is saved, since StoredValues reads what was stored under the id. Exactly one
        // value is expected, so a save that added a second "Body" beside the first would fail
        // here.
        QDRichText text;
        EXPECT_EQ(note.GetItem(QDString("Body"), &text), 0u);
        EXPECT_EQ(text.Save("Body"), 0u);
        EXPECT_EQ(note.Save(), 0u);
        std::vector<std::string> values = StoredValues(id, "Body");
        EXPECT_EQ(values.size(), 1u);
        return values.empty() ? std::string() : values[0];
    }
    /* The first run of the item that holds the text. */
    QDRTObject RunWith(const std::string& text) const
    {
        // The whole text of a run must match, not a part of it. The status is tested before the
        // text, so TextOf is not asked about a run that was not found, and FindNext uses the same
        // object as starting point and result. When the runs are used up, the caller gets a null
        // object.
        QDRTObject run;
        QDRESULT status = Top()->FindFirst(QDRTTYPE_STYLIZED_TEXT, run);
        for (; status == 0 && TextOf(run) != text; status = Top()->FindNext(run, QDRTTYPE_STYLIZED_TEXT, run)) {
        }
        return status == 0 ? run : QDRTObject();
    }
    static QDRTCursor AtRun(const QDRTObject& run, DWORD offset, int after = 0)
    {
        QDRTCursor cursor;
        EXPECT_EQ(cursor.Assign(static_cast<QDStylizedTextBody*>(run.GetRTObjectBody()), offset, after), 0u);
        return cursor;
    }
    // The id is the second word of the four-byte reference record, low byte first: the bytes 77
    // and 0 at positions 2 and 3 give 77.
    static unsigned ReferenceID(const QDRTObject& reference)
    {
        BYTE bytes[4] = {};
        EXPECT_EQ(reference.GetRTObjectBody()->Read(4, bytes, 0), 0u);
        return bytes[2] | bytes[3] << 8;
    }
    /* The status of parsing a note whose "Body" holds the records. */
    QDRESULT ParseStatus(const std::string& records)
    {
        // Asking for a cursor makes the stored value be parsed, so its status is the parser's. A
        // tree without any run has no place for a cursor and answers QDWARN_NOT_FOUND although it
        // was parsed without error, hence the mapping to 0; most of the damage cases end in such a
        // tree. The members id, note and body are replaced on the way, but top is not.
        id = SavedComposite({{"Body", records}});
        note = Opened(id);
        body = Field(note, "Body");
        QDRTCursor probe;
        QDRESULT status = body->GetCursor(&probe);
        return status == QDWARN_NOT_FOUND ? 0 : status;
    }
};

/* ---- stored tables ---- */

TEST_F(TableTest, AStoredTableReadsIntoCellsAndIsWrittenBackByteForByte)
{
    const Records records = StoredTable();
    Load(records);
    // In these descriptions | is a paragraph mark, d and r a paragraph definition and a reference
    // with their ids, [..] a run and {..} a container. The table is the outer brace with one inner
    // brace for each cell, and o stands for a record kept as it is, here the table's end record.
    EXPECT_EQ(Tree(), "| r1 [before] | {{| d2 r2 [a]} {| d3 r3 [b]} {| r2 [c]} {| r3 [d]} o} | r1 [after]");
    QDTable table = FirstTable();
    EXPECT_EQ(table.GetTableBody()->GetClassID(), QDCLASSID_QDTABLEBODY);
    EXPECT_EQ(table.GetRowCount(), 2u);
    EXPECT_EQ(table.GetColumnCount(), 2u);
    QDTableCell c = table(1, 0);
    EXPECT_EQ(c.GetRowIndex(), 1u);
    EXPECT_EQ(c.GetColumnIndex(), 0u);
    EXPECT_EQ(TextOf(c), "c");
    // The way back from a cell must lead to the very table it was taken from, not to an equal
    // copy, as the comparison of the two handles shows.
    QDTable holder;
    EXPECT_EQ(c.GetTable(&holder), 0u);
    EXPECT_TRUE(holder == table);
    CDTABLEEND end{};
    EXPECT_EQ(table.GetCDTableEnd(&end), 0u);
    EXPECT_EQ(end.Signature, 0xA5);
    EXPECT_EQ(Rewritten(), records.bytes);
}

TEST_F(TableTest, TheTextOfATableJoinsItsCellsByRows)
{
    Load(StoredTable());
    QDTable table = FirstTable();
    // Cells of a row are parted by a tab and rows by a line break. Each of these cells starts with
    // a paragraph mark, which would add a break of its own if it were treated like a mark in
    // ordinary text.
    EXPECT_EQ(TextOf(table), "a\tb\nc\td");
    EXPECT_NE(PlainText().find("before"), std::string::npos);
    EXPECT_NE(PlainText().find("a\tb\nc\td"), std::string::npos) << "the cells' marks give no breaks";
    // A range from inside the first row's second cell to the end of the second row's first.
    QDString text("");
    // The range starts before "b" and ends behind "c", so a and d drop out. The cells b and c lie
    // in different rows, which is why a line break and not a tab stands between them.
    EXPECT_EQ(Top()->GetText(InCell(table(0, 1), 1), InCell(table(1, 0), 1, 1), &text), 0u);
    EXPECT_STREQ(text.GetBuf(), "b\nc");
    // A range around the whole table takes all of it.
    ASSERT_EQ(Top()->GetText(At(2, 1), AtRun(RunWith("after"), 5, 1), &text), 0u);
    const std::string around = text.GetBuf();
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the text begins with "before".
    EXPECT_EQ(around.rfind("before", 0), 0u) << around;
    EXPECT_NE(around.find("a\tb\nc\td"), std::string::npos) << around;
    // Equal cursors give nothing.
    EXPECT_EQ(table.GetTableBody()->GetText(InCell(table(0, 0), 1), InCell(table(0, 0), 1), &text), 0u);
    EXPECT_STREQ(text.GetBuf(), "");
}

TEST_F(TableTest, ACellReadWithTextBeforeItsParagraphMarkStillGivesItsText)
{
    Records r;
    r.Paragraph().Raw(RefRecord(1)).Text("x").Paragraph().Raw(TableBegin());
    r.Raw(Cell(0, 0)).Text("early").Paragraph().Raw(RefRecord(1)).Text("late");
    r.Raw(TableEnd()).Paragraph().Raw(RefRecord(1)).Text("y");
    Load(r);
    // The mark stands between the two runs, but as the first mark of the cell it still yields no
    // line break. Position within the cell does not matter for this rule, only being first.
    EXPECT_EQ(TextOf(FirstTable()(0, 0)), "earlylate") << "the first mark gives no break";
    EXPECT_EQ(Rewritten(), r.bytes);
}

/* Were the hotspot kept open across the boundary, the records behind it would be written back
 * into the first cell. */
TEST_F(TableTest, ALinkHotspotOpenAtACellBoundaryEndsWithItsCellAndEveryRecordStaysInPlace)
{
    Records r;
    r.Paragraph().Raw(RefRecord(1)).Text("x").Paragraph().Raw(TableBegin());
    r.Raw(Cell(0, 0)).Paragraph().Raw(RefRecord(1)).Hotspot(11, "").Text("first");
    r.Raw(Cell(0, 1, 11040, 20640)).Text("carried").HotspotEnd().Text("own");
    r.Raw(TableEnd()).Paragraph().Raw(RefRecord(1)).Text("y");
    Load(r);
    QDTable table = FirstTable();
    EXPECT_EQ(table.GetColumnCount(), 2u);
    QDRTObject hotspot, parent;
    ASSERT_EQ(table(0, 0).GetTableCellBody()->FindFirst(QDRTTYPE_LINK_HOTSPOT, hotspot), 0u);
    // Ahead of any link, the run is the hotspot's own text record.
    QDString own;
    // The hotspot's text must be "first" alone. If "carried" turned up here, the hotspot would
    // have swallowed the next cell's record.
    ASSERT_EQ(static_cast<QDLinkHotspotBody*>(hotspot.GetRTObjectBody())->GetTextRecord().GetText(&own), 0u);
    EXPECT_STREQ(own.GetBuf(), "first");
    QDRTObject run = RunWith("carried");
    ASSERT_FALSE(run.IsNull());
    // The run's direct container is the second cell, which proves that no hotspot was reopened
    // around it there. The end record that follows finds nothing to close and stays as a record of
    // its own, and that is what lets the item be written back with the same bytes.
    ASSERT_EQ(run.GetParentContainer(&parent), 0u);
    EXPECT_TRUE(parent == table(0, 1));
    EXPECT_EQ(Describe(table(0, 1).GetTableCellBody()), "[carried] o [own]") << "the end record is kept as read";
    EXPECT_EQ(Rewritten(), r.bytes);
}

/* ---- damaged tables ---- */

struct DamageCase {
    const char* name;
    std::string records;
    // A plain error, not a warning: without a handler the damage makes the whole parse fail.
    QDRESULT alone;       /* without a handler */
    int calls;            /* of an accepting handler: the damage, and a table left open */
    const char* accepted; /* the tree once the handler accepts */
};

// Joins the helpers and the teardown of TableTest with the parameters, so the handler each case
// sets is taken off again when the case ends.
class TableDamage : public TableTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(TableDamage, FailsAloneAndKeepsTheSoundPartWhenAccepted)
{
    const DamageCase& c = GetParam();
    // The first pass runs before any handler is set and must fail with the status of the
    // particular damage. The second stores the same records in a new note, as ParseStatus does on
    // every call, and parses them with the accepting handler.
    EXPECT_EQ(ParseStatus(c.records), c.alone);
    note.Close();
    // The counter is shared by all the cases run in one process; without this reset a case would
    // also count the calls of those before it.
    handlerCalls = 0;
    session.SetRTParserErrorHandler(CountAndAccept);
    ASSERT_EQ(ParseStatus(c.records), 0u);
    EXPECT_EQ(handlerCalls, c.calls);
    // ParseStatus leaves top untouched, so the container of the newly parsed item is put there
    // before the tree is described.
    top = *body->GetRTContainer();
    EXPECT_EQ(Tree(), c.accepted);
}

// Accepting damage does not resume the parse behind it. The "x" after the stray cell record is
// absent from "| r1", and an open table is dropped whole with the cells it already had, as in "|
// r1 [kept]". Two calls mean damage met while a table was open: one for the record and one for the
// table left behind. One call means that only one of these happened. The short records state
// lengths of 6 and 2, below the 18 and 6 bytes of the sound ones. Case names become test names, so
// they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Records, TableDamage,
    testing::Values(
        DamageCase{"CellWithNothingOpen", Records().Paragraph().Raw(RefRecord(1)).Raw(Cell(0, 0)).Text("x").bytes,
                   QDERR_RICH_TEXT_PARSER_ENCOUNTERED_2, 1, "| r1"},
        DamageCase{"EndWithNothingOpen", Records().Paragraph().Raw(RefRecord(1)).Raw(TableEnd()).bytes,
                   QDERR_RICH_TEXT_PARSER_ENCOUNTERED_2, 1, "| r1"},
        // A cell record met inside a pop-up of a cell belongs to no table.
        DamageCase{"CellInsideAHotspot",
                   Records().Paragraph().Raw(TableBegin()).Raw(Cell(0, 0)).Hotspot(1, "").Raw(Cell(0, 1)).bytes,
                   QDERR_RICH_TEXT_PARSER_ENCOUNTERED_2, 2, "|"},
        DamageCase{"TableOpenAtTheEnd",
                   Records().Paragraph().Raw(RefRecord(1)).Text("kept").Raw(TableBegin()).Raw(Cell(0, 0)).Paragraph()
                       .Text("lost").bytes,
                   QDERR_CANNOT_INITIALIZE_RICH_TEXT, 1, "| r1 [kept]"},
        DamageCase{"CellShorterThanItsFixedPart",
                   Records().Paragraph().Raw(TableBegin()).Raw(std::string{char(0xA4), char(6), 0, 0, 0, 0}).bytes,
                   QDERR_CORRUPT, 2, "|"},
        DamageCase{"EndShorterThanItsFixedPart",
                   Records().Paragraph().Raw(TableBegin()).Raw(Cell(0, 0)).Paragraph().Raw(RefRecord(1)).Text("x")
                       .Raw(std::string{char(0xA5), char(2)}).bytes,
                   QDERR_CORRUPT, 2, "|"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

/* ---- new tables ---- */

TEST_F(TableTest, ANewTableHasItsCellsColumnDefinitionsAndEndRecord)
{
    // This table belongs to no item, so its definitions are numbered from 1, one for each column.
    // A table created in an item takes ids above those already in use there.
    QDTable table(2, 3);
    EXPECT_EQ(table.GetRowCount(), 2u);
    EXPECT_EQ(table.GetColumnCount(), 3u);
    QDTableBody* t = table.GetTableBody();
    EXPECT_EQ(t->GetLeftMargin(), 1440u);
    EXPECT_EQ(t->GetColumnSpacing(), 0u);
    EXPECT_EQ(t->GetRowSpacing(), 0u);
    EXPECT_EQ(table.GetBorderStyle(), QDTABLEBORDERSTYLE_2);
    EXPECT_EQ(table.GetAutomaticWidth(), 1);
    CDTABLEBEGIN begin{};
    ASSERT_EQ(table.GetCDTableBegin(&begin), 0u);
    EXPECT_EQ(begin.Length, 14);
    // The record's old spacing fields hold 40 and 60 while the spacing getters above answer 0, so
    // the two must not be taken for the same value.
    EXPECT_EQ(begin.OldColumnSpacing, 40);
    EXPECT_EQ(begin.OldRowSpacing, 60);
    EXPECT_EQ(begin.Flags, 3);
    for (DWORD column = 0; column < 3; ++column) {
        CDTABLECELL top{}, below{};
        ASSERT_EQ(table(0, column).GetCDTableCell(&top), 0u);
        ASSERT_EQ(table(1, column).GetCDTableCell(&below), 0u);
        // Three columns share 28800 twips, 9600 each, starting at the left margin of 1440. Column
        // 1 therefore runs from 11040 to 20640, and each cell begins exactly where its neighbour
        // ends.
        EXPECT_EQ(top.LeftMargin, 1440 + 9600 * column);
        EXPECT_EQ(top.RightMargin, 1440 + 9600 * (column + 1));
        EXPECT_EQ(top.FractionalWidth, 9600);
        EXPECT_EQ(top.BorderTypes, 0x55);
        EXPECT_EQ(top.Flags, 0x02);
        EXPECT_EQ(top.BorderWidths, 0x1111);
        EXPECT_EQ(below.Row, 1);
        EXPECT_EQ(below.Column, column);
        EXPECT_EQ(below.LeftMargin, top.LeftMargin);
        // The first row carries the definition and a reference to it; the row below holds the
        // reference alone. Deleting or changing a first-row definition would thus affect the whole
        // column.
        EXPECT_EQ(Describe(table(0, column).GetTableCellBody()), "| d" + std::to_string(column + 1) + " r" +
                                                                   std::to_string(column + 1) + " []");
        EXPECT_EQ(Describe(table(1, column).GetTableCellBody()), "| r" + std::to_string(column + 1) + " []");
        QDRTObject definition;
        ASSERT_EQ(table(0, column).GetTableCellBody()->FindFirst(QDRTTYPE_PAB_DEFINITION, definition), 0u);
        CDPABDEFINITION record{};
        ASSERT_EQ(QDPABDefinition(definition).GetCDPABDefinition(&record), 0u);
        // The paragraph is set in by 40 twips on both sides of its cell: column 0 spans 1440 to
        // 11040 and its text 1480 to 11000. The first line starts at the left margin, without an
        // indent.
        EXPECT_EQ(record.LeftMargin, top.LeftMargin + 40);
        EXPECT_EQ(record.RightMargin, top.RightMargin - 40);
        EXPECT_EQ(record.FirstLineMargin, record.LeftMargin);
        EXPECT_EQ(record.TabPositions[0], 720);
        EXPECT_EQ(record.Flags, 0x0186);
    }
    // Empty cells still give their separators: two tabs for each row of three and one line break
    // between the rows.
    EXPECT_EQ(TextOf(table), "\t\t\n\t\t");
    // Seven columns do not divide the width: each is 4114 twips and the last ends short of 30240.
    QDTable seven(1, 7);
    CDTABLECELL last{};
    ASSERT_EQ(seven(0, 6).GetCDTableCell(&last), 0u);
    // 28800 / 7 is 4114 with a remainder of 2, which is not handed to any column: 1440 + 7 * 4114
    // = 30238.
    EXPECT_EQ(last.RightMargin, 30238);
    EXPECT_EQ(last.FractionalWidth, 4114);
}

TEST_F(TableTest, TheConstructorRefusesSizesOutsideItsLimits)
{
    struct Size {
        DWORD rows, columns;
        QDRESULT thrown;
    };
    for (const Size& s : {Size{0, 5, QDERR_INVALID_PARAMETER}, Size{5, 0, QDERR_INVALID_PARAMETER},
                          Size{256, 1, QDERR_TABLE_CAN_HAVE_MAXIMUM}, Size{1, 65, QDERR_TABLE_CAN_HAVE_MAXIMUM_2}}) {
        // Starting from 0 makes a constructor that throws nothing show up as a wrong status
        // instead of passing unseen. The thrown value is the status itself, so it is caught by
        // that type.
        QDRESULT status = 0;
        try {
            QDTable table(s.rows, s.columns);
        } catch (QDRESULT thrown) {
            status = thrown;
        }
        EXPECT_EQ(status, s.thrown) << s.rows << " x " << s.columns;
    }
    // The largest sizes allowed are 255 rows and 64 columns; the table above tries one more of
    // each. Zero is refused with a different status from too many.
    EXPECT_EQ(QDTable(255, 1).GetRowCount(), 255u);
    EXPECT_EQ(QDTable(1, 64).GetColumnCount(), 64u);
    QDTable table(3, 2);
    // Positions count from 0, so in a table of 3 rows and 2 columns, row 3 and column 2 are the
    // first ones outside. Each is paired with a valid partner to show which of the two was
    // refused.
    for (auto [row, column, thrown] : {std::tuple{3u, 0u, QDERR_ROW_POSITION_OUT_RANGE},
                                       std::tuple{0u, 2u, QDERR_COLUMN_POSITION_OUT_RANGE}}) {
        QDRESULT status = 0;
        try {
            table(row, column);
        } catch (QDRESULT t) {
            status = t;
        }
        EXPECT_EQ(status, thrown);
    }
}

TEST_F(TableTest, ACreatedTableSavesAndReadsBackItsCountsCellsAndText)
{
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("x"));
    QDTable table;
    // Without a cursor the table goes to the end of the item, behind "x".
    ASSERT_EQ(body->CreateTable(2, 3, nullptr, &table), 0u);
    // A mark opens the table's paragraph; a mark, the first reference and a run follow it.
    EXPECT_EQ(Squeezed(Tree()).substr(0, 11), "| r1 [x] | ");
    const std::string tree = Tree();
    // The tail "} | r1 []" is nine characters long, so its last occurrence must start nine before
    // the end. The empty run gives the text behind the table a place to go.
    EXPECT_EQ(tree.rfind("} | r1 []"), tree.size() - 9) << tree;
    ASSERT_EQ(table(1, 2).Append(QDString("z"), 0), 0u);
    ASSERT_EQ(table(0, 0).Append(QDString("w"), 0), 0u);
    // The ids of the new definitions are the item's own, above those it had.
    QDRTObject definition;
    ASSERT_EQ(table(0, 0).GetTableCellBody()->FindFirst(QDRTTYPE_PAB_DEFINITION, definition), 0u);
    const WORD firstID = QDPABDefinition(definition).GetPABID();
    EXPECT_GT(firstID, 1u);
    SaveAndReload();
    QDTable read = FirstTable();
    EXPECT_EQ(read.GetRowCount(), 2u);
    EXPECT_EQ(read.GetColumnCount(), 3u);
    EXPECT_EQ(TextOf(read), "w\t\t\n\t\tz");
    for (DWORD column = 0; column < 3; ++column) {
        CDTABLECELL cell{};
        ASSERT_EQ(read(1, column).GetCDTableCell(&cell), 0u);
        EXPECT_EQ(cell.LeftMargin, 1440 + 9600 * column);
        QDRTObject reference;
        ASSERT_EQ(read(1, column).GetTableCellBody()->FindFirst(QDRTTYPE_PAB_REFERENCE, reference), 0u);
        // The ids run on without gaps from the first column's, and row 1 refers to the definitions
        // stored in row 0. If saving gave each row ids of its own, this would fail from the first
        // column on.
        EXPECT_EQ(ReferenceID(reference), firstID + column) << "rows below share the column's";
    }
    // Written back unchanged once read.
    const std::string stored = StoredValues(id, "Body")[0];
    // The first save may settle how the new table is stored; from then on reading and writing must
    // not change a byte.
    EXPECT_EQ(Rewritten(), stored);
    EXPECT_NE(stored.find(std::string{char(0xA3), char(14)} + Le16(1440)), std::string::npos);
}

/* A new cell's run is empty but still one position, at offset 1 like the first character of any
 * run; offset 0 is no position in any run. */
TEST_F(TableTest, ACursorInANewCellsEmptyRunStandsAtItsOnePosition)
{
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("x"));
    QDTable table;
    ASSERT_EQ(body->CreateTable(2, 2, nullptr, &table), 0u);
    for (const auto& [row, column] : {std::pair<DWORD, DWORD>{0, 0}, {1, 1}}) {
        QDRTObject run;
        ASSERT_EQ(table(row, column).GetTableCellBody()->FindFirst(QDRTTYPE_STYLIZED_TEXT, run), 0u);
        auto* text = static_cast<QDStylizedTextBody*>(run.GetRTObjectBody());
        QDRTCursor cursor;
        EXPECT_EQ(cursor.Assign(text, 0, 0), QDERR_INVALID_PARAMETER);
        ASSERT_EQ(cursor.Assign(text, 1, 0), 0u);
        EXPECT_EQ(cursor.GetOffset(), 1u);
        const std::string piece = std::to_string(row) + std::to_string(column);
        // The text replaces nothing: it goes into the run at its one position, and the cell then
        // holds just that piece. Opposite corners are filled so that text landing in the wrong
        // cell would show in the joined text below.
        ASSERT_EQ(Top()->Insert(QDString(piece.c_str()), &cursor, 0), 0u);
        EXPECT_EQ(TextOf(table(row, column)), piece);
    }
    EXPECT_EQ(TextOf(table), "00\t\n\t11");
}

TEST_F(TableTest, ATableInsertedInsideARunOpensAParagraphAndTheTextBehindItAnother)
{
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("hello"));
    // Child 2 is the run, after the mark and the reference, and offset 3 stands before the third
    // character, so "hello" is split into "he" and "llo". The part behind the table gets a mark
    // and a reference to the same definition 1, which keeps its paragraph style.
    QDRTCursor at = At(2, 3);
    QDTable table;
    ASSERT_EQ(body->CreateTable(1, 1, &at, &table), 0u);
    EXPECT_EQ(Tree(), "| r1 [he] | {{| d2 r2 []} o} | r1 [llo]") << "no empty run where text follows";
    SaveAndReload();
    EXPECT_EQ(Tree(), "| r1 [he] | {{| d2 r2 []} o} | r1 [llo]");
    EXPECT_EQ(qdtest::Thrown([&] { return body->CreateTable(0, 3, nullptr, nullptr); }), QDERR_INVALID_PARAMETER)
        << "the constructor's, and nothing goes in";
    // The failed call must leave no trace: neither an opening mark nor a second split may have
    // been made before the size was refused.
    EXPECT_EQ(Tree(), "| r1 [he] | {{| d2 r2 []} o} | r1 [llo]");
}

TEST_F(TableTest, ContentGoesIntoCellsOnlyAndNoTableGoesIntoATable)
{
    Load(StoredTable());
    QDTable table = FirstTable();
    // Text has to be given to one of the cells. The table handle refuses it with the same status
    // whether it holds a table or is empty, and so does the body's SetValue.
    EXPECT_EQ(table.Append(QDString("t"), 0), QDERR_CANNOT_APPEND_TABLE_USE);
    EXPECT_EQ(QDTable().Append(QDString("t"), 0), QDERR_CANNOT_APPEND_TABLE_USE);
    EXPECT_EQ(table.GetTableBody()->SetValue(QDString("t"), 0), QDERR_CANNOT_APPEND_TABLE_USE);
    QDTable other(1, 1);
    EXPECT_EQ(table(0, 0).Append(other, nullptr), QDERR_CANNOT_INSERT_TYPE);
    QDRTCursor inside = InCell(table(0, 0), 1);
    // The second way in is closed as well: appending to the cell and creating at a cursor inside
    // it give the same status. The tree is compared afterwards because a refusal must not leave a
    // mark or part of a table behind.
    EXPECT_EQ(Top()->CreateTable(1, 1, &inside, nullptr), QDERR_CANNOT_INSERT_TYPE);
    EXPECT_EQ(Tree(), "| r1 [before] | {{| d2 r2 [a]} {| d3 r3 [b]} {| r2 [c]} {| r3 [d]} o} | r1 [after]");
    // An empty cell handle makes no cell of its own; a cell outside a table has no table.
    EXPECT_THROW(ASSERT_EQ(QDTableCell().Append(QDString("t"), 0), 0u), QDRESULT);
    QDTableCell lone(new QDTableCellBody(0, 0));
    QDTable none;
    EXPECT_EQ(lone.GetTable(&none), QDERR_TABLE_CELL_HAVE_TABLE);
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(lone.GetTable(nullptr), QDERR_NULL_ARGUMENT);
    QDTable notATable;
    // The first child of the item is a paragraph mark. Turning it into a table handle throws, so a
    // handle can't be made to treat another kind of object as a table.
    EXPECT_THROW(notATable = Child(0), QDRESULT);
    // A copy is a table of its own with the same cells.
    QDRTObject copy;
    // The copy's cells are reached by row and column like the original's, so their stored
    // positions have to be copied along with their content.
    ASSERT_EQ(copy.Copy(table), 0u);
    QDTable copied(copy);
    EXPECT_EQ(copied.GetRowCount(), 2u);
    EXPECT_EQ(TextOf(copied), "a\tb\nc\td");
    EXPECT_EQ(copied(1, 1).GetRowIndex(), 1u) << "the cells keep their places";
    // Copies take only their own kind.
    EXPECT_EQ(QDTable(1, 1).GetTableBody()->CopyRTObject(table(0, 0).GetTableCellBody(), QDRTCOPYOPTIONS_DEEP),
              QDERR_INPUT_OBJECT_NOT_TABLE);
    EXPECT_EQ(table(0, 0).GetTableCellBody()->CopyRTObject(table.GetTableBody(), QDRTCOPYOPTIONS_DEEP),
              QDERR_OBJECT_NOT_TABLE_CELL);
}

TEST_F(TableTest, TheTextOfATableStopsAtTheLimitKeepingWhatCameBefore)
{
    QDTable table(1, 2);
    ASSERT_EQ(table(0, 0).Append(QDString(std::string(100, 'x').c_str()), 0), 0u);
    // Two runs that do not fit one string together.
    for (int i = 0; i < 2; ++i) {
        QDStylizedText run(QDString(std::string(35000, 'y').c_str()));
        ASSERT_EQ(table(0, 1).GetTableCellBody()->AppendChild(&run), 0u);
    }
    QDString text("");
    EXPECT_EQ(table.GetTableBody()->GetText(&text), QDWARN_RICH_TEXT_ITEM_MORE);
    // The text is cut between runs, not inside one: 100 + 1 + 35000 = 35101 characters are kept
    // and the second run is left out whole. The result is a warning, so a caller that treats every
    // status but 0 as failure would throw away usable text.
    EXPECT_EQ(text.GetBufLength(), 100u + 1 + 35000) << "the first cell, its tab and what fits of the second";
}

TEST_F(TableTest, ParagraphsOfACellAreNotJoinedAcrossItsStartOrTheTable)
{
    Load(StoredTable());
    QDTable table = FirstTable();
    QDRTCursor first = InCell(table(1, 0), 1);
    // Joining would have to carry the text out of its cell. The call answers with a warning and
    // changes nothing, which the tree comparison below confirms for both attempts.
    EXPECT_EQ(Top()->MergePreviousParagraph(&first), QDWARN_NOT_FOUND) << "the first paragraph of a cell";
    QDRTCursor behind = AtRun(RunWith("after"), 1);
    EXPECT_EQ(Top()->MergePreviousParagraph(&behind), QDWARN_NOT_FOUND) << "the paragraph behind a table";
    EXPECT_EQ(Tree(), "| r1 [before] | {{| d2 r2 [a]} {| d3 r3 [b]} {| r2 [c]} {| r3 [d]} o} | r1 [after]");
    // A copy of text in the second row brings the definition of its column from the first.
    QDRichText copy;
    // The paragraph of "c" holds only a reference to id 2, whose definition lies in the cell
    // above. Without that definition the copied reference would point to nothing.
    ASSERT_EQ(Top()->GetRichText(InCell(table(1, 0), 1), InCell(table(1, 0), 1, 1), &copy), 0u);
    const std::string copied = Describe(copy.GetRichTextBody()->GetRTContainer()->GetRTContainerBody());
    EXPECT_NE(copied.find("d2"), std::string::npos) << copied;
    EXPECT_NE(copied.find("[c]"), std::string::npos) << copied;
}

/* ---- in another process ---- */

/* The child: the table the parent made is read with its counts and text, and a cell takes more. */
TEST(TableProcess, ReadsAndExtendsTheTableOfTheParent)
{
    // The two names must be the ones the parent test hands to RunChildCase, which carry the
    // directory and the id of the note.
    InParentField("QD_TABLE_CHILD_DIR", "QD_TABLE_CHILD_ID", [](QDNote& note, QDRichText& text) {
        QDRTCursor probe;
        // As in ParseStatus, the cursor is requested first so that the stored value is parsed and
        // a parse error is reported here, before the tree is searched.
        ASSERT_EQ(text.GetRichTextBody()->GetCursor(&probe), 0u);
        QDRTObject found;
        ASSERT_EQ(text.GetRichTextBody()->GetRTContainer()->GetRTContainerBody()->FindFirst(QDRTTYPE_TABLE, found), 0u);
        QDTable table(found);
        EXPECT_EQ(table.GetRowCount(), 2u);
        EXPECT_EQ(table.GetColumnCount(), 3u);
        QDString plain("");
        ASSERT_EQ(table.GetText(&plain), 0u);
        EXPECT_STREQ(plain.GetBuf(), "w\t\t\n\t\tz");
        // The cell between the two that the parent filled and checks gets the text, so the parent
        // can tell this edit from its own.
        ASSERT_EQ(table(1, 1).Append(QDString("child"), 0), 0u);
        ASSERT_EQ(note.Save(), 0u);
    });
}

TEST_F(TableTest, AnotherProcessReadsTheTableAndItsEditComesBack)
{
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("x"));
    QDTable table;
    ASSERT_EQ(body->CreateTable(2, 3, nullptr, &table), 0u);
    ASSERT_EQ(table(0, 0).Append(QDString("w"), 0), 0u);
    ASSERT_EQ(table(1, 2).Append(QDString("z"), 0), 0u);
    // The handle into the item is let go, and the note is saved and closed, before the child runs.
    // The child then works on what was stored, and this process holds no older state that it could
    // write back over the edit.
    table = QDTable();
    ASSERT_EQ(note.Save(), 0u);
    ASSERT_EQ(note.Close(), 0u);
    // The child is chosen by its suite and test name as text, so renaming that test means changing
    // this string too.
    RunChildCase("TableProcess.ReadsAndExtendsTheTableOfTheParent",
                 {"QD_TABLE_CHILD_DIR=" + temp.dir().path().string(), "QD_TABLE_CHILD_ID=" + std::to_string(id)});
    Reopen();
    EXPECT_EQ(TextOf(FirstTable()), "w\t\t\n\tchild\tz");
    const std::string stored = StoredValues(id, "Body")[0];
    EXPECT_EQ(Rewritten(), stored) << "what the other process wrote reads back unchanged";
}

/* ---- selections and styles ---- */

TEST_F(TableTest, SelectionsMayStayInOneCellOrTakeWholeTables)
{
    Load(StoredTable());
    QDTable table = FirstTable();
    QDRTSelection selection;
    EXPECT_EQ(Top()->IsSelectionValid(InCell(table(0, 0), 1), InCell(table(0, 0), 1, 1), 0, &selection), 1);
    // Both cursors stand in valid places and in the same column; the range is refused because its
    // ends lie in different cells and it does not take the whole table.
    EXPECT_EQ(Top()->IsSelectionValid(InCell(table(0, 0), 1), InCell(table(1, 0), 1, 1), 0, &selection), 0)
        << "from cell to cell";
    EXPECT_EQ(Top()->IsSelectionValid(InCell(table(1, 0), 1), InCell(table(1, 1), 1, 1), 0, &selection), 0)
        << "to the table's end, but not from its start";
    EXPECT_EQ(Top()->IsSelectionValid(At(2, 1), InCell(table(0, 0), 1, 1), 0, &selection), 0)
        << "into a table";
    QDRTCursor start, end;
    ASSERT_EQ(table.GetCursor(&start), 0u);
    ASSERT_EQ(table.GetEndCursor(&end), 0u);
    ASSERT_EQ(Top()->IsSelectionValid(start, end, 0, &selection), 1);
    // The children of the item are 0 mark, 1 reference, 2 "before", 3 mark, 4 table, 5 mark, 6
    // reference and 7 "after". The selection is thus widened by one mark on each side of the
    // table.
    EXPECT_TRUE(selection.FirstSelected == Child(3)) << "the mark in front of the table";
    EXPECT_TRUE(selection.LastSelected == Child(5)) << "the mark behind it: the next paragraph has text";
    // From the start of the item to the end of the table, and from within a cell across the rest.
    EXPECT_EQ(Top()->IsSelectionValid(At(2, 1), end, 0, &selection), 1);
    // The first cell's start counts as the start of the table, so a range that leaves from there
    // takes the whole table and may go on to the end of "after". From the second cell, as in the
    // next check, the table would be taken in part.
    EXPECT_EQ(Top()->IsSelectionValid(InCell(table(0, 0), 1), At(7, 5, 1), 0, &selection), 1);
    EXPECT_EQ(Top()->IsSelectionValid(InCell(table(0, 1), 1), At(7, 5, 1), 0, &selection), 0);
    // No hotspot is made of text inside a cell.
    QDRTCursor from = InCell(table(0, 0), 1), to = InCell(table(0, 0), 1, 1);
    EXPECT_EQ(Top()->CreateTextPopup(QDString("tip"), &from, &to, nullptr), QDERR_RICH_TEXT_HOTSPOT_CANNOT);
    // A range across a table cannot be deleted; the whole table can.
    QDRTCursor partFrom = InCell(table(0, 0), 1), partTo = InCell(table(1, 0), 1, 1);
    EXPECT_EQ(Top()->Delete(&partFrom, &partTo), QDERR_SELECTION_RICH_TEXT_INVALID);
    ASSERT_EQ(table.GetCursor(&start), 0u);
    ASSERT_EQ(table.GetEndCursor(&end), 0u);
    ASSERT_EQ(Top()->Delete(&start, &end), 0u);
    QDRTObject gone;
    EXPECT_EQ(Top()->FindFirst(QDRTTYPE_TABLE, gone), QDWARN_NOT_FOUND);
    EXPECT_EQ(PlainText().find("a\tb"), std::string::npos);
    SaveAndReload();
    // The table must be gone from the stored value too, while the text behind it survives.
    EXPECT_EQ(Top()->FindFirst(QDRTTYPE_TABLE, gone), QDWARN_NOT_FOUND);
    EXPECT_NE(PlainText().find("after"), std::string::npos) << Tree();
}

TEST_F(TableTest, AStyleSetInACellKeepsTheCellsMarginsAndStaysInTheCell)
{
    Load(StoredTable());
    QDTable table = FirstTable();
    QDParagraphStyle style;
    ASSERT_EQ(style.SetDefaults(), 0u);
    // The units are set before the margin, so 7200.0 is taken as twips and comes back as 7200 from
    // the plain container below.
    ASSERT_EQ(style.SetUnits(QDUNITS_TWIPS), 0u);
    ASSERT_EQ(style.SetLeftMargin(7200.0), 0u);
    ASSERT_EQ(style.SetAlignment(1), 0u);
    ASSERT_EQ(style.SetSpacingBelow(2), 0u);
    QDParagraphStyle fitted;
    // Fitting writes to a second style and takes the margin from the cell, while alignment and
    // spacing come from the requested one. The 1480 is not in this cell itself: its reference
    // leads to definition 2 in the row above.
    ASSERT_EQ(QDRTContainer(table(1, 0)).AdjustParagraphStyle(style, &fitted), 0u);
    CDPABDEFINITION record{};
    ASSERT_EQ(fitted.GetCDPABDefinition(&record), 0u);
    EXPECT_EQ(record.LeftMargin, 1480) << "the cell's own margin";
    EXPECT_EQ(record.Alignment, 1);
    EXPECT_EQ(record.SpacingBelow, 2);
    ASSERT_EQ(top.AdjustParagraphStyle(style, &fitted), 0u);
    ASSERT_EQ(fitted.GetCDPABDefinition(&record), 0u);
    EXPECT_EQ(record.LeftMargin, 7200) << "a plain container takes it as it is";

    ASSERT_EQ(Top()->SetParagraphStyle(InCell(table(1, 0), 1), style), 0u);
    QDParagraphStyle inForce;
    ASSERT_EQ(Top()->GetParagraphStyle(InCell(table(1, 0), 1), &inForce), 0u);
    ASSERT_EQ(inForce.GetCDPABDefinition(&record), 0u);
    EXPECT_EQ(record.LeftMargin, 1480);
    EXPECT_EQ(record.Alignment, 1);
    // Before the call the cell held only a reference to the shared definition 2. Changing that one
    // in place would also centre the cell above, so the cell must get a definition of its own in
    // front of its reference.
    EXPECT_EQ(Squeezed(Describe(table(1, 0).GetTableCellBody())).find("| d"), 0u) << "the new definition is the cell's";
    // The other cells keep theirs, and a range may not leave its cell.
    ASSERT_EQ(Top()->GetParagraphStyle(InCell(table(0, 0), 1), &inForce), 0u);
    ASSERT_EQ(inForce.GetCDPABDefinition(&record), 0u);
    // Cell (0, 0) keeps alignment 0 although both cells used definition 2 until now.
    EXPECT_EQ(record.Alignment, 0);
    EXPECT_EQ(Top()->SetParagraphStyle(InCell(table(0, 0), 1), InCell(table(0, 1), 1, 1), style),
              QDERR_INVALID_PARAMETER);
    SaveAndReload();
    table = FirstTable();
    ASSERT_EQ(Top()->GetParagraphStyle(InCell(table(1, 0), 1), &inForce), 0u);
    ASSERT_EQ(inForce.GetCDPABDefinition(&record), 0u);
    EXPECT_EQ(record.Alignment, 1);
}

TEST_F(TableTest, ParagraphsBroughtIntoACellAreFittedToIt)
{
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("x"));
    QDTable table;
    ASSERT_EQ(body->CreateTable(1, 2, nullptr, &table), 0u);
    QDRTObject cellReference;
    // The id is read before anything is inserted, since the expectations below compare the pasted
    // ids with it.
    ASSERT_EQ(table(0, 1).GetTableCellBody()->FindFirst(QDRTTYPE_PAB_REFERENCE, cellReference), 0u);
    const unsigned cellID = ReferenceID(cellReference);
    // Rich text of its own: a wide centred paragraph with a hide-when record, and a paragraph
    // whose definition stays behind.
    CDPABDEFINITION wide{};
    wide.Signature = SIG_CDPABDEFINITION;
    wide.Length = sizeof wide;
    wide.PABID = 9;
    wide.Alignment = 1;
    wide.LeftMargin = 5000;
    wide.RightMargin = 9000;
    QDRTContainer pasted(new QDRTContainerBody(0));
    QDPABDefinition definition(wide, QDUNITS_TWIPS);
    // Builds a record from raw bytes. The type is set apart from the content, as the bytes are
    // written into a body that was made without one.
    auto plain = [](QDRTTYPE type, const std::string& bytes) {
        QDRTObject record(new QDRTObjectBody(0));
        EXPECT_EQ(record.GetRTObjectBody()->Write((DWORD)bytes.size(), bytes.data(), 0, (DWORD)bytes.size()), 0u);
        record.GetRTObjectBody()->SetRTType(type);
        return record;
    };
    // The record names id 9, the same paragraph as the definition and the reference beside it, and
    // its length of 14 covers three words and eight zero bytes.
    QDRTObject hide = plain(QDRTTYPE_PAB_HIDE, Le16(0xFFBB) + Le16(14) + Le16(9) + std::string(8, '\0'));
    QDRTObject reference = plain(QDRTTYPE_PAB_REFERENCE, RefRecord(9));
    QDRTObject orphan = plain(QDRTTYPE_PAB_REFERENCE, RefRecord(77));
    QDStylizedText first(QDString("pasted")), second(QDString("more"));
    // The order matters: the definition of 9 stands ahead of the reference to it, and each run
    // follows the reference that applies to it. Id 77 has no definition anywhere in the container.
    for (QDRTObject* child : std::initializer_list<QDRTObject*>{&definition, &hide, &reference, &first, &orphan, &second})
        ASSERT_EQ(pasted.GetRTBaseContainerBody()->AppendChild(child), 0u);
    QDRTCursor into = InCell(table(0, 1), 1);
    ASSERT_EQ(Top()->InsertObject(pasted, 0, 1, 1, &into, nullptr), 0u);
    QDTableCellBody* cell = table(0, 1).GetTableCellBody();
    QDRTObject found;
    EXPECT_EQ(cell->FindFirst(QDRTTYPE_PAB_HIDE, found), QDWARN_NOT_FOUND) << "hide-when records go";
    // The cell is in the first row and has its own definition at the front, so the last one found
    // is the one that was pasted.
    ASSERT_EQ(cell->FindLast(QDRTTYPE_PAB_DEFINITION, found), 0u);
    CDPABDEFINITION fitted{};
    ASSERT_EQ(QDPABDefinition(found).GetCDPABDefinition(&fitted), 0u);
    // Two columns share 28800 twips, 14400 each, so column 1 starts at 15840 and its paragraphs at
    // 15880. The pasted margin of 5000 is lost while the alignment is kept.
    EXPECT_EQ(fitted.LeftMargin, 1440 + 14400 + 40) << "the cell's margins";
    EXPECT_EQ(fitted.Alignment, 1) << "the paragraph's own alignment";
    EXPECT_GT(fitted.PABID, cellID) << "a new id of the item";
    ASSERT_EQ(cell->FindLast(QDRTTYPE_PAB_REFERENCE, found), 0u);
    EXPECT_EQ(ReferenceID(found), cellID) << "a reference whose definition stayed behind takes the cell's";
    SaveAndReload();
    // The tab stands for the empty first cell. Both pasted runs follow directly on each other
    // because the container held no paragraph mark.
    EXPECT_EQ(TextOf(FirstTable()), "\tpastedmore");
}

TEST_F(TableTest, AStyleOverARangeAroundATableLeavesTheCellsAlone)
{
    Load(StoredTable());
    QDParagraphStyle style;
    ASSERT_EQ(style.SetDefaults(), 0u);
    ASSERT_EQ(style.SetAlignment(2), 0u);
    // The range runs from before "before" to behind "after", so it touches the paragraphs on both
    // sides and passes over the whole table.
    ASSERT_EQ(Top()->SetParagraphStyle(At(2, 1), AtRun(RunWith("after"), 5, 1), style), 0u);
    QDTable table = FirstTable();
    // The cell still has just its reference: no definition was added and the id is unchanged.
    EXPECT_EQ(Describe(table(1, 1).GetTableCellBody()), "| r3 [d]");
    QDParagraphStyle inForce;
    CDPABDEFINITION record{};
    ASSERT_EQ(Top()->GetParagraphStyle(InCell(table(0, 0), 1), &inForce), 0u);
    ASSERT_EQ(inForce.GetCDPABDefinition(&record), 0u);
    EXPECT_EQ(record.Alignment, 0);
    ASSERT_EQ(Top()->GetParagraphStyle(AtRun(RunWith("after"), 1), &inForce), 0u);
    ASSERT_EQ(inForce.GetCDPABDefinition(&record), 0u);
    // The paragraph behind the table does get the new alignment, so the range was not simply cut
    // off at the table.
    EXPECT_EQ(record.Alignment, 2);
}

TEST_F(TableTest, TablesAndCellsAnswerTheStyleSearchesThemselves)
{
    Load(StoredTable());
    QDTable table = FirstTable();
    QDTableBody* t = table.GetTableBody();
    QDParagraphStyle none, style;
    QDPABDefinition definition;
    QDPABHide hide;
    // The missing results are refused before the style is looked at. With the results present, an
    // empty style is simply not found, and only a filled one reaches the status for a search that
    // tables do not implement.
    EXPECT_EQ(t->FindSameParagraphStyle(style, nullptr, nullptr, nullptr), QDERR_NULL_ARGUMENT);
    EXPECT_EQ(t->FindSameParagraphStyle(none, &definition, nullptr, &hide), QDWARN_NOT_FOUND);
    ASSERT_EQ(style.SetDefaults(), 0u);
    EXPECT_EQ(t->FindSameParagraphStyle(style, &definition, nullptr, &hide), QDERR_NOT_IMPLEMENTED);
    EXPECT_EQ(t->ResetPABReferences(Child(1), Child(1), 1, 1), QDERR_INAPPROPRIATE_FUNCTION);

    QDTableCellBody* cell = table(0, 1).GetTableCellBody();
    // A cell reports missing results with a different status from a table's, so callers can't test
    // for one value in both cases.
    EXPECT_EQ(cell->FindSameParagraphStyle(style, nullptr, nullptr, nullptr), QDERR_INVALID_PARAMETER);
    // The style of the cell's own definition is found there, whatever its id.
    QDParagraphStyle own;
    ASSERT_EQ(Top()->GetParagraphStyle(InCell(table(0, 1), 1), &own), 0u);
    ASSERT_EQ(cell->FindSameParagraphStyle(own, &definition, nullptr, &hide), 0u);
    EXPECT_EQ(definition.GetPABID(), 3u);
    EXPECT_TRUE(hide.IsNull());
    // Cell (0, 0) holds only definition 2, whose left margin is 1480 and not 11080, and the search
    // does not go on into neighbouring cells.
    EXPECT_EQ(table(0, 0).GetTableCellBody()->FindSameParagraphStyle(own, &definition, nullptr, &hide),
              QDWARN_NOT_FOUND);
    // Its references are renumbered from the first to the last.
    QDRTObject reference;
    ASSERT_EQ(cell->FindFirst(QDRTTYPE_PAB_REFERENCE, reference), 0u);
    ASSERT_EQ(cell->ResetPABReferences(reference, reference, 2, 2), 0u);
    // Only the reference changes, from 3 to 2. The definition keeps its id, so the text now refers
    // to the one in the first cell.
    EXPECT_EQ(Describe(cell), "| d3 r2 [b]");
}

}  // namespace
}  // namespace qdtest
