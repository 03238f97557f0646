/*
 * qdrttabc.cpp: what a table cell keeps in its record and in its first paragraph: borders,
 * background, spans and flags; its edges and share of the table's width; and the column's
 * paragraph definition that lives in the cells of the first row. It changes no other cell; its
 * rule: a cell's width is the table's to change, cell by cell.
 */
#include <cstddef>

#include "pcmem.h"
#include "qdpabref.h"
#include "qdrtcb.h"
#include "qdtable.h"

using namespace qdrtcb;

namespace {

/* The widest border a side may have, and the narrowest cell whose edges the table sets. */
constexpr DWORD kMostBorderWidth = 10;
// The comparison that uses this is inclusive: an edge distance of exactly 360 is refused and 361
// is the narrowest accepted.
constexpr DWORD kNarrowestCell = 360;
// Shares of the table's width are kept on this scale, which still fits the 16-bit FractionalWidth
// field.
constexpr DWORD kWholeTable = 28800;
/* A cell's edges are 16-bit positions. */
constexpr DWORD kFarthestEdge = 0xFFFF;

/* A computed length truncated toward zero into its low 32 bits; what no unsigned length can be
 * (below zero, not a number) is 0. Damaged records give such values, and no conversion of them may
 * go outside what the types hold. */
DWORD Truncated(double value)
{
    // The test is written negated so that a value that is not a number lands here too; `value <
    // 0.0` would be false for it and let it through.
    if (!(value >= 0.0))
        return 0;
    // This is 2 to the power of 64. From there on the conversion below has no defined result, so
    // such a value becomes the largest DWORD.
    if (value >= 18446744073709551616.0)
        return 0xFFFFFFFFu;
    // Going through 64 bits keeps the low 32 bits of a larger value: 4294967301.0 comes back as 5.
    return (DWORD)(unsigned long long)value;
}

/* The share of the table's width the edges give, on the scale of 28800 for the whole table. */
WORD Fraction(DWORD left, DWORD right, DWORD spacing, DWORD tableWidth)
{
    // A table of no width has no shares to give, and the division below would have a zero divisor.
    if (tableWidth == 0)
        return 0;
    // A cell's share includes the spacing on both its sides, as GetTableWidth of the table counts
    // it. With spacing 50, cells at 100..1500 and 1600..3000 span 1500 each in a table 3000 wide,
    // so each gets 14400.
    const DWORD span = right - left + 2 * spacing;
    // The product is formed in double because span * 28800 no longer fits 32 bits once the span
    // exceeds 149130.
    return (WORD)Truncated(((double)span * kWholeTable + 0.5) / (double)tableWidth);
}

}  // namespace

/* ---- the record ---- */

QDTableCellBody::QDTableCellBody(DWORD row, DWORD column, const CDTABLECELL& record)
    : QDRTContainerBody(SIG_CDTABLECELL), Row(row), Column(column)
{
    // The record holds row and column in one byte each, so the limits are checked before the casts
    // below cut the values down.
    QDAssert(row < QDTABLE_MAX_ROWS, "row >= 0 && row < QDTABLE_MAX_ROWS", "qdrttabc", __LINE__);
    QDAssert(column < QDTABLE_MAX_COLS, "column >= 0 && column < QDTABLE_MAX_COLS", "qdrttabc", __LINE__);
    SetRTType(QDRTTYPE_TABLE_CELL);
    // The record passed in serves as a template: row and column are overwritten in a copy, so
    // InsertRows and AppendRows can hand in a first-row cell's record for a cell of another row.
    CDTABLECELL copy = record;
    copy.Row = (BYTE)row;
    copy.Column = (BYTE)column;
    QDThrowIfError(SetCDRecord(copy));
}

// Reads the stored record afresh on each call and throws when that fails. Methods that must return
// a status call ReadODS themselves instead.
CDTABLECELL QDTableCellBody::Record() const
{
    CDTABLECELL record{};
    QDThrowIfError(ReadODS(ODS_CDTABLECELL, &record, 0));
    return record;
}

// Writes the record back over its old place, offset 0, for as many bytes as its own Length says.
// Failure is thrown, which suits the void setters below.
void QDTableCellBody::WriteRecordOrThrow(CDTABLECELL& record)
{
    QDThrowIfError(WriteODS(ODS_CDTABLECELL, &record, 0, record.Length));
}

// The four sides share one byte, two bits a side: left in bits 0-1, right 2-3, top 4-5, bottom
// 6-7. With BorderTypes 0x90, mask 0xC0 and shift 6 the bottom type is 2.
WORD QDTableCellBody::GetBorderType(WORD shift, WORD mask) const
{
    const WORD type = (WORD)((Record().BorderTypes & mask) >> shift);
    QDAssert(type <= QDTABLEBORDERTYPE_DOUBLE, "border >= QDTABLEBORDERTYPE_NONE && border <= QDTABLEBORDERTYPE_DOUBLE",
             "qdrttabc", __LINE__);
    return type;
}

// Widths take four bits a side in a 16-bit field, in the same order: left 0x000F, right 0x00F0,
// top 0x0F00, bottom 0xF000. A field of 0x0300 read with mask 0x0F00 and shift 8 gives a top width
// of 3.
DWORD QDTableCellBody::GetBorderWidth(WORD shift, WORD mask) const
{
    return (Record().BorderWidths & mask) >> shift;
}

QDRESULT QDTableCellBody::SetBorderType(WORD shift, WORD mask, WORD type)
{
    QDAssert(type <= QDTABLEBORDERTYPE_DOUBLE,
             "borderType >= QDTABLEBORDERTYPE_NONE && borderType <= QDTABLEBORDERTYPE_DOUBLE", "qdrttabc", __LINE__);
    // A failed read leaves this method as an exception, while a failed write comes back as its
    // status; a caller has to be ready for both.
    CDTABLECELL record = Record();
    const WORD current = (WORD)((record.BorderTypes & mask) >> shift);
    QDAssert(current <= QDTABLEBORDERTYPE_DOUBLE,
             "border >= QDTABLEBORDERTYPE_NONE && border <= QDTABLEBORDERTYPE_DOUBLE", "qdrttabc", __LINE__);
    if (current == type)
        return 0;
    // The mask clears just the side being set and the other three keep their bits: 0x05 with mask
    // 0x0C, shift 2 and type 2 becomes 0x01 | 0x08, that is 0x09.
    record.BorderTypes = (BYTE)((record.BorderTypes & ~mask) | (type << shift));
    return QDReport(SetCDRecord(record));
}

QDRESULT QDTableCellBody::SetBorderWidth(WORD shift, WORD mask, DWORD width)
{
    // The limit of 10 also keeps the value inside the side's four bits; a width of 16 would spill
    // into the neighbouring side when shifted.
    if (width > kMostBorderWidth)
        return QDReport(QDERR_TABLE_CELL_CAN_HAVE);
    CDTABLECELL record = Record();
    if ((DWORD)((record.BorderWidths & mask) >> shift) == width)
        return 0;
    record.BorderWidths = (WORD)((record.BorderWidths & ~mask) | (width << shift));
    return QDReport(SetCDRecord(record));
}

WORD QDTableCellBody::GetBackgroundColor() const
{
    return Record().BackgroundColor;
}

QDRESULT QDTableCellBody::SetBackgroundColor(WORD color)
{
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    // An equal colour is not enough to skip the write: SetTransparent(1) clears the flag and
    // leaves the colour, so the same colour may still have to be made visible.
    if (record.BackgroundColor == color && (record.Flags & CDTABLECELL_FLAG_BACKGROUND))
        return 0;
    record.BackgroundColor = color;
    record.Flags |= CDTABLECELL_FLAG_BACKGROUND;
    return QDReport(SetCDRecord(record));
}

// Just the flag changes and the colour stays in the record, so a cell made transparent and then
// opaque again shows its earlier colour.
QDRESULT QDTableCellBody::SetTransparent(int transparent)
{
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    const bool shows = (record.Flags & CDTABLECELL_FLAG_BACKGROUND) != 0;
    // `shows` and "not transparent" being equal means the cell is already as asked, and nothing is
    // written.
    if (shows == (transparent == 0))
        return 0;
    if (transparent)
        record.Flags &= (BYTE)~CDTABLECELL_FLAG_BACKGROUND;
    else
        record.Flags |= CDTABLECELL_FLAG_BACKGROUND;
    return QDReport(SetCDRecord(record));
}

void QDTableCellBody::SetCDTableCellRowSpan(char span)
{
    // The three setters from here on return nothing, so a closed cell and a failed read or write
    // are both reported by throwing.
    if (IsClosed())
        QDThrow(QDERR_ALREADY_CLOSED);
    CDTABLECELL record = Record();
    // The cast makes the comparison independent of whether char is signed; a negative char would
    // not compare equal to the unsigned field.
    if (record.RowSpan == (BYTE)span)
        return;
    record.RowSpan = (BYTE)span;
    WriteRecordOrThrow(record);
}

void QDTableCellBody::SetCDTableCellColumnSpan(char span)
{
    if (IsClosed())
        QDThrow(QDERR_ALREADY_CLOSED);
    CDTABLECELL record = Record();
    if (record.ColumnSpan == (BYTE)span)
        return;
    record.ColumnSpan = (BYTE)span;
    WriteRecordOrThrow(record);
}

// Replaces the whole flag byte, including the background flag that SetBackgroundColor and
// SetTransparent maintain. A caller who wants to change one flag must pass the others along.
void QDTableCellBody::SetCDTableCellFlags(char flags)
{
    if (IsClosed())
        QDThrow(QDERR_ALREADY_CLOSED);
    CDTABLECELL record = Record();
    if (record.Flags == (BYTE)flags)
        return;
    record.Flags = (BYTE)flags;
    WriteRecordOrThrow(record);
}

// `left` is written on success alone; after a failure the caller's variable still has its old
// value. The same holds for the right margin and the width below.
QDRESULT QDTableCellBody::GetLeftMargin(DWORD& left)
{
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    left = record.LeftMargin;
    return 0;
}

QDRESULT QDTableCellBody::GetRightMargin(DWORD& right)
{
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    right = record.RightMargin;
    return 0;
}

QDRESULT QDTableCellBody::GetCellWidth(DWORD& width)
{
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    // The difference is unsigned: a record with left 500 and right 400 gives 4294967196, not -100.
    // The table's WidthOf takes the signed difference where that matters.
    width = (DWORD)record.RightMargin - (DWORD)record.LeftMargin;
    return 0;
}

WORD QDTableCellBody::GetFractionalWidth()
{
    return Record().FractionalWidth;
}

/* ---- contents ---- */

void QDTableCellBody::AddNewParagraph()
{
    QDRTObject mark = NewParagraphMark();
    QDThrowIfError(AppendChild(&mark));
}

void QDTableCellBody::AddParagraphReference(const WORD pabid)
{
    QDRTObject reference = NewReference(pabid);
    QDThrowIfError(AppendChild(&reference));
}

// The empty run closes a new cell's first paragraph, after the mark and the reference.
void QDTableCellBody::AddEmptyText()
{
    QDRTObject run(new QDStylizedTextBody(QDString("")));
    QDThrowIfError(AppendChild(&run));
}

WORD QDTableCellBody::CreatePabDefCDRecord(WORD left, WORD right, CDPABDEFINITION& record)
{
    // Id 0 means that no new id could be had. It can therefore stand for "not known yet" in the id
    // tables of qdrttabl.cpp.
    const WORD id = GetNewPABID();
    if (id == 0)
        QDThrow(QDERR_OUT_OF_RANGE);
    record = CDPABDEFINITION{};
    record.Signature = SIG_CDPABDEFINITION;
    record.Length = (WORD)ODSLength(ODS_CDPABDEFINITION);
    record.PABID = id;
    record.LeftMargin = left;
    record.RightMargin = right;
    // The first line starts at the same margin as the rest, so the paragraph has no indent of its
    // own.
    record.FirstLineMargin = left;
    // The first tab stands half an inch in, at 1440 twips to the inch.
    record.TabPositions[0] = 720;
    record.Flags = 0x0186;
    return id;
}

// Appends at the end of the cell's children and returns the new id, which a following
// AddParagraphReference needs in order to name this definition.
WORD QDTableCellBody::AddParagraphDefinition(const WORD left, const WORD right)
{
    CDPABDEFINITION record;
    const WORD id = CreatePabDefCDRecord(left, right, record);
    QDPABDefinition made(record, GetUnits());
    QDThrowIfError(AppendChild(&made));
    return id;
}

// Builds the first paragraph in the order the other methods rely on: mark, definition if there is
// one, reference, empty run. InsertPABDef inserts behind the mark, and InsertParagraphDefinition
// expects the reference right behind the new definition.
void QDTableCellBody::CreateTableCellBody(QDPABDefinition* definition)
{
    AddNewParagraph();
    if (definition && !definition->IsNull()) {
        QDThrowIfError(AppendChild(definition));
        AddParagraphReference(definition->GetPABID());
    } else {
        // A cell without a definition of its own refers to the id GetPABID gives.
        AddParagraphReference(GetPABID());
    }
    AddEmptyText();
}

QDUNITS QDTableCellBody::GetUnits() const
{
    return TableOf()->GetUnits();
}

// Answers 0 for a failed search as well as for a missing definition, and leaves `pabid` untouched
// in both cases. CopyPABDef and ContainsPABDef throw on a failed search instead.
int QDTableCellBody::HasPABDefinition(WORD& pabid)
{
    QDRTObject found;
    if (FindFirst(QDRTTYPE_PAB_DEFINITION, found))
        return 0;
    pabid = QDPABDefinition(found).GetPABID();
    return 1;
}

int QDTableCellBody::CopyPABDef(QDPABDefinition* copy)
{
    QDRTObject found;
    QDRESULT status = FindFirst(QDRTTYPE_PAB_DEFINITION, found);
    if (status == QDWARN_NOT_FOUND)
        return 0;
    QDThrowIfError(status);
    QDRTObject made;
    // The definition is copied because the result goes into a cell of another table while this
    // cell keeps its own.
    QDThrowIfError(made.Copy(found));
    *copy = made;
    return 1;
}

// Looks at the first definition in the cell and no further. Missing counts as "no"; another
// failure is thrown, since the int result has no room for a status.
int QDTableCellBody::ContainsPABDef(WORD pabid)
{
    QDRTObject found;
    QDRESULT status = FindFirst(QDRTTYPE_PAB_DEFINITION, found);
    if (status == QDWARN_NOT_FOUND)
        return 0;
    QDThrowIfError(status);
    return QDPABDefinition(found).GetPABID() == pabid;
}

int QDTableCellBody::ContainsPABRef(WORD pabid)
{
    QDRTObject found;
    QDRESULT status = FindFirst(QDRTTYPE_PAB_REFERENCE, found);
    if (status == QDWARN_NOT_FOUND)
        return 0;
    QDThrowIfError(status);
    return RecordID(found.GetRTObjectBody()) == pabid;
}

QDRESULT QDTableCellBody::GetPABReferencePABID(WORD& pabid)
{
    QDRTObject found;
    QDRESULT status = FindFirst(QDRTTYPE_PAB_REFERENCE, found);
    // A cell without a reference is thrown as an error, while other failures are returned. The
    // table calls this inside Guarded, which turns both into a status.
    if (status == QDWARN_NOT_FOUND)
        QDThrow(QDERR_ALL_TABLE_CELLS_CONTAIN);
    if (status)
        return QDReport(status);
    pabid = RecordID(found.GetRTObjectBody());
    return 0;
}

// The result is a truth value, not a status: nonzero means inserted. The definition lands between
// mark and reference and keeps its id, so the reference must already name that id or be changed
// later.
int QDTableCellBody::InsertPABDef(QDPABDefinition& definition)
{
    QDRTObject mark;
    if (FindFirst(QDRTTYPE_NEW_PARAGRAPH, mark))
        return 0;
    return mark.InsertNextSibling(&definition) == 0;
}

// Makes a definition with a fresh id for a cell that has none and points the cell's reference at
// it. The overload below places a definition that already has its id and leaves the reference
// alone.
QDRESULT QDTableCellBody::InsertParagraphDefinition(WORD left, WORD right)
{
    CDPABDEFINITION record;
    const WORD id = CreatePabDefCDRecord(left, right, record);
    QDRTObject mark;
    QDRESULT status = FindFirst(QDRTTYPE_NEW_PARAGRAPH, mark);
    QDAssert(status != QDWARN_NOT_FOUND, "qdstatus != QDWARN_NOT_FOUND", "qdrttabc", __LINE__);
    if (status)
        return QDReport(status);
    QDPABDefinition made(record, GetUnits());
    if ((status = mark.InsertNextSibling(&made)))
        return QDReport(status);
    // After the insertion the children run mark, definition, reference. The reference still names
    // its earlier id, so it must be found and set to the new one, or the new margins would not
    // apply to the paragraph.
    QDRTObject follower;
    made.GetNextSibling(&follower);
    if (follower.IsNull())
        return QDReport(QDERR_CORRUPT);
    QDAssert(follower.IsType(QDRTTYPE_PAB_REFERENCE), "parRef.IsType(QDRTTYPE_PAB_REFERENCE)", "qdrttabc", __LINE__);
    return QDReport(QDPABReference(follower).SetPABID(id));
}

QDRESULT QDTableCellBody::InsertParagraphDefinition(QDPABDefinition* definition)
{
    QDAssert(GetRowIndex() == 0, "Row == 0", "qdrttabc", __LINE__);
    if (!definition)
        QDThrow(QDERR_INVALID_PARAMETER);
    QDRTObject reference;
    // A cell without a reference gives the bare warning, unreported, so that callers can tell it
    // from a failure.
    if (QDRESULT status = FindFirst(QDRTTYPE_PAB_REFERENCE, reference))
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    return QDReport(reference.InsertPreviousSibling(definition));
}

QDRESULT QDTableCellBody::RemoveParagraphDefinition(QDPABDefinition* definition)
{
    QDAssert(GetRowIndex() == 0, "Row == 0", "qdrttabc", __LINE__);
    if (!definition)
        return QDReport(QDERR_NULL_ARGUMENT);
    // The caller's handle is set to the definition before it is taken out of the cell. InsertRows
    // and DeleteRows hold it that way until the new first row's cell can take it.
    QDRTObject found;
    if (QDRESULT status = FindFirst(QDRTTYPE_PAB_DEFINITION, found))
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    *definition = found;
    return QDReport(definition->RemoveThis(0));
}

// Changes the definition, when the cell has one, before the reference, so that both end up naming
// the same id. A cell without a definition is normal below the first row; one without a reference
// gives a warning.
QDRESULT QDTableCellBody::SetPABID(WORD pabid)
{
    QDRTObject found;
    QDRESULT status = FindFirst(QDRTTYPE_PAB_DEFINITION, found);
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    if (status == 0)
        if ((status = QDPABDefinition(found).SetPABID(pabid)))
            return status;
    if ((status = FindFirst(QDRTTYPE_PAB_REFERENCE, found)))
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    return QDPABReference(found).SetPABID(pabid);
}

QDRESULT QDTableCellBody::ResetPABReferences(QDPABReference* start, QDPABReference* end, WORD pabid,
                                             WORD sourcePabid)
{
    QDAssert(start != nullptr, "start", "qdrttabc", __LINE__);
    QDAssert(end != nullptr, "end", "qdrttabc", __LINE__);
    // The casts select the overload that takes two QDRTObject references.
    return ResetPABReferences(static_cast<const QDRTObject&>(*start), static_cast<const QDRTObject&>(*end), pabid,
                              sourcePabid);
}

/* ---- geometry ---- */

QDRESULT QDTableCellBody::SetFractionalWidth(DWORD fraction)
{
    if (fraction > kWholeTable)
        return QDReport(QDERR_FRACTIONAL_WIDTH_EXCEEDS_MAXIMUM);
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    record.FractionalWidth = (WORD)fraction;
    return QDReport(SetCDRecord(record));
}

QDRESULT QDTableCellBody::SetFractionalWidth(const double& scale)
{
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    // Adding 0.5 rounds to the nearest share: 9600 * 0.75 gives 7200. A factor that is negative or
    // not a number gives 0 through Truncated, apart from results that round up from just below
    // zero.
    record.FractionalWidth = (WORD)Truncated(record.FractionalWidth * scale + 0.5);
    return QDReport(SetCDRecord(record));
}

// Works the share out from the edges already stored, or stores 0 when the table does not use
// automatic width. SetAutomaticWidth of the table calls it for both directions.
QDRESULT QDTableCellBody::SetFractionalWidth(int computeFraction, DWORD spacing, DWORD tableWidth)
{
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    record.FractionalWidth =
        computeFraction ? Fraction(record.LeftMargin, record.RightMargin, spacing, tableWidth) : (WORD)0;
    return QDReport(SetCDRecord(record));
}

/* A right edge past the last stored position would wrap below the left one: it counts as
 * inverted, so the record never holds a cell the wrong way round. */
QDRESULT QDTableCellBody::UpdateMarginsRightMargin(DWORD left, DWORD right, DWORD spacing, DWORD inset,
                                                   DWORD tableWidth, int computeFraction)
{
    if (right < left || right > kFarthestEdge)
        return QDReport(QDERR_LEFT_MARGIN_CANNOT_GREATER);
    // The unsigned subtraction cannot wrap here, because the test above has already refused a
    // right edge below the left one.
    if (right - left <= kNarrowestCell)
        return QDReport(QDERR_COLUMN_WIDTH_TOO_SMALL);
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    record.LeftMargin = (WORD)left;
    record.RightMargin = (WORD)right;
    record.FractionalWidth = computeFraction ? Fraction(left, right, spacing, tableWidth) : (WORD)0;
    if (QDRESULT status = SetCDRecord(record))
        return QDReport(status);
    // The column's paragraph definition lives in the first row, so cells of the other rows are
    // done once their record is written.
    if (GetRowIndex() != 0)
        return 0;
    // The text margins lie inside the cell's edges by the inset on both sides: edges 100 and 1540
    // with inset 40 give 140 and 1500.
    return UpdateParagraphDefinition((WORD)(left + inset), (WORD)(right - inset));
}

// Places the cell at `position` with its width scaled and then moves `position` on to the next
// cell's left edge. A walk along a row passes the same variable from cell to cell; after a failure
// it is unchanged.
QDRESULT QDTableCellBody::UpdateMarginsScalar(DWORD& position, const double& scale, DWORD spacing, DWORD inset,
                                              DWORD tableWidth, int computeFraction)
{
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    const DWORD width = Truncated((double)((DWORD)record.RightMargin - record.LeftMargin) * scale + 0.5);
    if (QDRESULT status =
            UpdateMarginsRightMargin(position, position + width, spacing, inset, tableWidth, computeFraction))
        return status;
    // Both neighbours contribute their spacing: a cell placed at 100 with width 750 and spacing 50
    // leaves the next one starting at 950.
    position += width + 2 * spacing;
    return 0;
}

// Stores the edges as given, without a check of its own: the table's SpacingEdges must have passed
// them first. The cell's share of the width is not recomputed.
QDRESULT QDTableCellBody::UpdateHorizCellSpacing(DWORD left, DWORD right, DWORD inset)
{
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    record.LeftMargin = (WORD)left;
    record.RightMargin = (WORD)right;
    if (QDRESULT status = SetCDRecord(record))
        return QDReport(status);
    if (GetRowIndex() != 0)
        return 0;
    // A first-row cell without a definition returns the warning after its edges have moved, and no
    // definition is made. UpdateParagraphDefinition differs here: it inserts one.
    QDRTObject definition;
    if (QDRESULT status = FindFirst(QDRTTYPE_PAB_DEFINITION, definition))
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    return QDReport(QDPABDefinition(definition).GetPABDefinitionBody()->SetMargins(left + inset, right - inset));
}

QDRESULT QDTableCellBody::UpdateParagraphDefinition(WORD left, WORD right)
{
    QDRTObject definition;
    QDRESULT status = FindFirst(QDRTTYPE_PAB_DEFINITION, definition);
    if (status == QDWARN_NOT_FOUND)
        return InsertParagraphDefinition(left, right);
    if (status)
        return QDReport(status);
    return QDReport(QDPABDefinition(definition).GetPABDefinitionBody()->SetMargins(left, right));
}

// Keeps the widths of the sides on the table's edge and sets the inner ones to zero. The top left
// cell of a larger table goes from 0x1111 to 0x0101: top and left stay.
QDRESULT QDTableCellBody::SetBorderForTableOutline(DWORD lastColumn, DWORD lastRow)
{
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    const WORD old = record.BorderWidths;
    WORD kept = 0;
    if (GetRowIndex() == 0)
        kept |= old & 0x0F00;
    else if (GetRowIndex() == lastRow)
        kept |= old & 0xF000;
    if (Column == 0)
        kept |= old & 0x000F;
    else if (Column == lastColumn)
        kept |= old & 0x00F0;
    record.BorderWidths = kept;
    return QDReport(SetCDRecord(record));
}

// Rebuilds the type byte from nothing, so inner sides get type 0. For type 2 the top left cell of
// a larger table gets 0x22, top and left.
QDRESULT QDTableCellBody::SetBorderForTableOutline(DWORD lastColumn, DWORD lastRow, QDTABLEBORDERTYPE type)
{
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    BYTE types = 0;
    if (GetRowIndex() == 0)
        types |= (BYTE)(type << 4);
    else if (GetRowIndex() == lastRow)
        types |= (BYTE)(type << 6);
    if (Column == 0)
        types |= (BYTE)type;
    else if (Column == lastColumn)
        types |= (BYTE)(type << 2);
    record.BorderTypes = types;
    return QDReport(SetCDRecord(record));
}

QDRESULT QDTableCellBody::SetAllBorderWidths(DWORD width)
{
    if (width > kMostBorderWidth)
        return QDReport(QDERR_TABLE_CELL_CAN_HAVE);
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    // The same width goes into all four sides: 2 becomes 0x2222.
    record.BorderWidths = (WORD)(width | width << 4 | width << 8 | width << 12);
    return QDReport(SetCDRecord(record));
}

// The place kept in memory moves first and the stored row byte follows. If the record cannot be
// read or written, the cell already counts as moved.
QDRESULT QDTableCellBody::ChangeRowIndex(DWORD row)
{
    MoveTo(row, Column);
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    record.Row = (BYTE)row;
    return QDReport(SetCDRecord(record));
}

// Brings the stored row byte into line with the cell's row number. InsertRows and DeleteRows may
// move a whole row by its shared number without touching its cells, so the byte can lag behind
// until this runs.
QDRESULT QDTableCellBody::RefreshRecord()
{
    // The stored record begins with its signature and length bytes; the row byte follows.
    static_assert(offsetof(CDTABLECELL, Row) == 2 && sizeof(CDTABLECELL) == 18, "a cell record as stored");
    constexpr DWORD kRowByte = offsetof(CDTABLECELL, Row);
    // A closed cell, or a block too short to hold a row byte, has nothing to bring into line; that
    // is not a failure.
    if (Closed || CurrentBlock().Size <= kRowByte)
        return 0;
    const BYTE row = (BYTE)GetRowIndex();
    BYTE stored = 0;
    // Reading the one byte first means that a cell whose row has not moved is neither copied nor
    // written.
    if (QDRESULT status = CurrentBlock().Read(1, &stored, kRowByte))
        return status;
    if (stored == row)
        return 0;
    // The record is the cell's own copy once it has changed; the first change makes it.
    try {
        if (!UseValueBlock())
            SwitchToValueBlock(0);
    } catch (QDRESULT status) {
        return status;
    }
    return ValueBlock.Write(1, &row, kRowByte);
}

QDRESULT QDTableCellBody::RemoveThis(int flag)
{
    LeaveRow();
    return QDRTContainerBody::RemoveThis(flag);
}

QDRESULT QDTableCellBody::ChangeColumnIndex(DWORD column)
{
    MoveTo(GetRowIndex(), column);
    CDTABLECELL record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLECELL, &record, 0))
        return QDReport(status);
    record.Column = (BYTE)column;
    return QDReport(SetCDRecord(record));
}

/* ---- the handle ---- */

QDTableCellBody* QDTableCell::StatusBody(QDRESULT* status) const
{
    // A handle without a body gives null and a status; the methods below then return that status
    // instead of reaching through a null pointer.
    QDRTObjectBody* body = GetRTObjectBody();
    if (!body) {
        *status = QDReport(QDERR_NO_BODY);
        return nullptr;
    }
    return GetTableCellBody();
}

// Defines a handle method that forwards one argument to the body's method of the same name, or
// returns the status when there is no body.
#define QDTABLECELL_STATUS(Name, Argument)                      \
    QDRESULT QDTableCell::Name(Argument value)                  \
    {                                                           \
        QDRESULT status = 0;                                    \
        QDTableCellBody* cell = StatusBody(&status);            \
        return cell ? cell->Name(value) : status;               \
    }
QDTABLECELL_STATUS(SetLeftBorderType, const QDTABLEBORDERTYPE)
QDTABLECELL_STATUS(SetRightBorderType, const QDTABLEBORDERTYPE)
QDTABLECELL_STATUS(SetTopBorderType, const QDTABLEBORDERTYPE)
QDTABLECELL_STATUS(SetBottomBorderType, const QDTABLEBORDERTYPE)
QDTABLECELL_STATUS(SetLeftBorderWidth, DWORD)
QDTABLECELL_STATUS(SetRightBorderWidth, DWORD)
QDTABLECELL_STATUS(SetTopBorderWidth, DWORD)
QDTABLECELL_STATUS(SetBottomBorderWidth, DWORD)
QDTABLECELL_STATUS(SetTransparent, int)
QDTABLECELL_STATUS(SetBackgroundColor, WORD)
#undef QDTABLECELL_STATUS
