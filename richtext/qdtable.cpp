/*
 * qdtable.cpp: tables and their cells: a new table with its stored form, the table's cells by
 * place, the plain text of tables and cells, and the ways they differ from other containers when
 * objects go in beside or into them and when paragraph styles are set in them. Layout is
 * qdrttabl.cpp's; its rule: content goes into cells only, and appending to or setting the value of
 * the table itself is refused.
 */
#include "qdtable.h"

#include "pcmem.h"
#include "qdformula.h"
#include "qdinter.h"
#include "qdpabref.h"
#include "qdparstl.h"
#include "qdrtcb.h"
#include "qdrtcrsr.h"
#include "qdrtkind.h"

using namespace qdrtcb;

namespace {

/* A new table: 20 inches of columns from a one-inch margin. */
constexpr DWORD kNewTableWidth = 28800;
constexpr DWORD kNewTableLeft = 1440;
constexpr DWORD kNewCellInset = 40;

/* The tree's links of a body other than this one. */
QDRTObjectBody* NextOf(const QDRTObjectBody* body)
{
    return body->NextSiblingBody();
}

QDRTObjectBody* PreviousOf(const QDRTObjectBody* body)
{
    return body->PreviousSiblingBody();
}

QDRTObjectBody* ParentOf(const QDRTObjectBody* body)
{
    QDRTObject parent;
    body->GetParentContainer(&parent);
    return parent.GetRTObjectBody();
}

/* The next cell among the table's children. */
QDRTObjectBody* NextCell(const QDRTObjectBody* body)
{
    QDRTObjectBody* next = NextOf(body);
    while (next && !next->IsType(QDRTTYPE_TABLE_CELL))
        next = NextOf(next);
    return next;
}

QDTableCellBody* AsCell(QDRTObjectBody* body)
{
    return body && body->IsType(QDRTTYPE_TABLE_CELL) ? dynamic_cast<QDTableCellBody*>(body) : nullptr;
}

/* What stands between a cell's text and the next cell's: a line break after a row's last column. */
const char* SeparatorAfter(QDRTObjectBody* body, DWORD columns)
{
    QDTableCellBody* cell = AsCell(body);
    return cell && cell->GetColumnIndex() + 1 == columns ? "\n" : "\t";
}

QDUNITS Resolve(QDUNITS units)
{
    if (units != QDUNITS_DEFAULT)
        return units;
    return QDInternational().GetUseMetricMeasurements() ? QDUNITS_CENTIMETERS : QDUNITS_INCHES;
}

}  // namespace

/* ---- cells ---- */

QDTableCellBody::QDTableCellBody() : QDRTContainerBody(SIG_CDTABLECELL), Row(0xFFFFFFFFu), Column(0xFFFFFFFFu)
{
    SetRTType(QDRTTYPE_TABLE_CELL);
}

QDTableCellBody::QDTableCellBody(DWORD row, DWORD column)
    : QDRTContainerBody(SIG_CDTABLECELL), Row(row), Column(column)
{
    QDAssert(row < QDTABLE_MAX_ROWS, "row >= 0 && row < QDTABLE_MAX_ROWS", __FILE__, __LINE__);
    QDAssert(column < QDTABLE_MAX_COLS, "col >= 0 && col < QDTABLE_MAX_COLS", __FILE__, __LINE__);
    SetRTType(QDRTTYPE_TABLE_CELL);
}

QDTableCellBody::QDTableCellBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDRTContainerBody(signature, pool, offset, length), Row(0xFFFFFFFFu), Column(0xFFFFFFFFu)
{
    SetRTType(QDRTTYPE_TABLE_CELL);
    CDTABLECELL record{};
    QDThrowIfError(ReadODS(ODS_CDTABLECELL, &record, 0));
    Row = record.Row;
    Column = record.Column;
}

QDRESULT QDTableCellBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!source->IsType(QDRTTYPE_TABLE_CELL))
        return QDReport(QDERR_OBJECT_NOT_TABLE_CELL);
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDTableCellBody* cell = AsCell(source))
        MoveTo(cell->GetRowIndex(), cell->Column);
    QDRESULT status = QDRTContainerBody::CopyRTObject(source, option);
    // The copy took the source's flags away; a cell that keeps its shared row number may lag again.
    if (SharedRow)
        RTObjectBodyFlags |= QDRTOBJECTBODY_RECORDLAGS;
    return status;
}

QDRESULT QDTableCellBody::GetCDTableCell(CDTABLECELL* record) const
{
    if (!record)
        return QDReport(QDERR_NULL_ARGUMENT);
    return ReadODS(ODS_CDTABLECELL, record, 0);
}

void QDTableCellBody::MoveTo(DWORD row, DWORD column)
{
    const DWORD now = GetRowIndex();
    if (now == row && Column == column)
        return;
    // A cell moved by itself leaves its row's shared number (the row's other cells stay).
    if (now != row)
        LeaveRow();
    Row = row;
    Column = column;
    if (QDRTBaseContainerBody* parent = Parent())
        parent->NoteChildChange();
}

QDRESULT QDTableCellBody::SetCDRecord(CDTABLECELL& record)
{
    MoveTo(record.Row, record.Column);
    return WriteODS(ODS_CDTABLECELL, &record, 0, record.Length);
}

QDTableBody* QDTableCellBody::TableOf() const
{
    QDRTObjectBody* parent = ParentContainer.GetRTObjectBody();
    if (!parent)
        QDThrow(QDERR_TABLE_CELL_HAVE_TABLE);
    auto* table = parent->IsType(QDRTTYPE_TABLE) ? dynamic_cast<QDTableBody*>(parent) : nullptr;
    if (!table)
        QDThrow(QDERR_CONVERSION);
    return table;
}

WORD QDTableCellBody::GetPABID() const
{
    QDTableCellBody* top = TableOf()->GetTableCell(0, Column);
    QDRTObject reference;
    QDRESULT status = top->FindFirst(QDRTTYPE_PAB_REFERENCE, reference);
    if (status)
        QDThrow(status);
    return RecordID(reference.GetRTObjectBody());
}

void QDTableCellBody::AddTableCellRecord(DWORD left, DWORD right, DWORD fractionalWidth, DWORD inset)
{
    AddCellRecord(left, right, fractionalWidth, inset, 0);
}

WORD QDTableCellBody::AddCellRecord(DWORD left, DWORD right, DWORD fractionalWidth, DWORD inset, WORD columnID)
{
    if (left >= right)
        QDThrow(QDERR_LEFT_MARGIN_CANNOT_GREATER);
    CDTABLECELL record{};
    record.Signature = (BYTE)SIG_CDTABLECELL;
    record.Length = (BYTE)ODSLength(ODS_CDTABLECELL);
    record.Row = (BYTE)GetRowIndex();
    record.Column = (BYTE)Column;
    record.LeftMargin = (WORD)left;
    record.RightMargin = (WORD)right;
    record.FractionalWidth = (WORD)fractionalWidth;
    record.BorderTypes = 0x55;
    record.Flags = CDTABLECELL_FLAG_NEW;
    record.BorderWidths = 0x1111;
    record.RowSpan = 1;
    record.ColumnSpan = 1;
    QDThrowIfError(SetCDRecord(record));

    QDRTObject mark = NewParagraphMark();
    QDThrowIfError(AppendChild(&mark));
    WORD id;
    if (GetRowIndex() == 0) {
        // The column's definition: the cell's edges moved inwards, one tab stop at half an inch.
        id = GetNewPABID();
        if (id == 0)
            QDThrow(QDERR_OUT_OF_RANGE);
        CDPABDEFINITION definition{};
        definition.Signature = SIG_CDPABDEFINITION;
        definition.Length = (WORD)ODSLength(ODS_CDPABDEFINITION);
        definition.PABID = id;
        definition.LeftMargin = (WORD)(left + inset);
        definition.RightMargin = (WORD)(right - inset);
        definition.FirstLineMargin = (WORD)(left + inset);
        definition.TabPositions[0] = 720;
        definition.Flags = 0x0186;
        QDPABDefinition made(definition, TableOf()->GetUnits());
        QDThrowIfError(AppendChild(&made));
    } else {
        id = columnID ? columnID : GetPABID();
    }
    QDRTObject reference = NewReference(id);
    QDThrowIfError(AppendChild(&reference));
    QDRTObject run(new QDStylizedTextBody(QDString("")));
    QDThrowIfError(AppendChild(&run));
    return id;
}

int QDTableCellBody::IsInsertableType(QDRTTYPE type) const
{
    return type != QDRTTYPE_TABLE && type != QDRTTYPE_TABLE_CELL;
}

QDRESULT QDTableCellBody::FirstMark(QDRTObject* mark) const
{
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = NextOf(child))
        if (child->IsType(QDRTTYPE_NEW_PARAGRAPH)) {
            *mark = QDRTObject(child);
            return 0;
        }
    return QDWARN_NOT_FOUND;
}

/* The cell's paragraph mark stands for its start, not for a break: it gives no text. Records read
 * before it (a damaged cell) still give theirs. */
QDRESULT QDTableCellBody::GetText(QDString* text) const
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!text)
        return QDReport(QDERR_NULL_ARGUMENT);
    if (!IsValid())
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    QDString gathered("");
    bool markSeen = false;
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = NextOf(child)) {
        QDString piece("");
        QDRESULT status = child->GetText(&piece);
        if (!markSeen && child->IsType(QDRTTYPE_NEW_PARAGRAPH)) {
            markSeen = true;
            if (QDIsError(status))
                return QDReport(status);
            continue;
        }
        if ((status = Gather(&gathered, piece, status)))
            return TextGathered(gathered, status, text);
    }
    return TextGathered(gathered, 0, text);
}

QDRESULT QDTableCellBody::GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text) const
{
    bool done = false;
    if (QDRESULT status = qdrtcb::OpenRangeText(this, start, end, text, QDERR_NULL_ARGUMENT, &done); status || done)
        return status;
    QDRTObject mark;
    if (FirstMark(&mark))
        return QDReport(QDERR_CORRUPT);
    QDRTObject content;
    mark.GetRTObjectBody()->GetNextSibling(&content);
    if (content.IsNull())
        return QDReport(QDERR_CORRUPT);
    QDRTObject first, last;
    QDRESULT status = RangeEnds(start, end, &first, &last);
    if (status)
        return status;
    if (last.IsLeftOf(first))
        return QDReport(QDERR_INVALID_PARAMETER);
    // Handles hold non-const bodies; this const query hands one out but changes nothing.
    const QDRTObject self(const_cast<QDTableCellBody*>(this));
    if (last.IsLeftOf(self) || self.IsLeftOf(first))
        return 0;
    if (!first.IsLeftOf(content))
        return QDRTContainerBody::GetText(start, end, text);
    // The range starts before the cell's content: the cell's own mark stays out of it.
    if (last.IsLeftOf(content))
        return 0;
    QDRTCursor from;
    if ((status = CursorAt(content, 0, &from)))
        return QDReport(status);
    return QDRTContainerBody::GetText(from, end, text);
}

QDRESULT QDTableCellBody::AdjustParagraphStyle(const QDParagraphStyle& style, QDParagraphStyle* out) const
{
    QDAssert(out != nullptr, "newstyle", __FILE__, __LINE__);
    if (style.IsNull())
        return QDReport(QDERR_NO_BODY);
    // The cell's own style: that of its first element, or of its first paragraph while it holds
    // no text at all.
    QDParagraphStyle adjusted;
    QDRTObject at;
    QDRESULT status = FindFirst(QDRTTYPE_ELEMENT, at);
    if (status == QDWARN_NOT_FOUND)
        status = FindFirst(QDRTTYPE_PAB_REFERENCE, at);
    if (status == 0)
        status = FindParagraphStyle(at, adjusted);
    else if (status == QDWARN_NOT_FOUND)
        status = adjusted.SetDefaults();
    if (status)
        return QDReport(status);
    // Alignment code 4 leaves the cell's own alignment.
    if (style.GetAlignment() != 4 && (status = adjusted.SetAlignment(style.GetAlignment())))
        return QDReport(status);
    if ((status = adjusted.SetFirstLineIndentation(style.GetFirstLineIndentation())))
        return QDReport(status);
    QDFormula formula;
    status = style.GetHideIfFormula(&formula);
    if (status == 0) {
        if ((status = adjusted.SetHideIfFormula(formula)))
            return QDReport(status);
    } else if (status != QDWARN_NOT_FOUND) {
        return QDReport(status);
    }
    adjusted.SetHideWhenCopying(style.GetHideWhenCopying());
    adjusted.SetHideWhenEditing(style.GetHideWhenEditing());
    adjusted.SetHideWhenEditingPreview(style.GetHideWhenEditingPreview());
    adjusted.SetHideWhenReading(style.GetHideWhenReading());
    adjusted.SetHideWhenReadingPreview(style.GetHideWhenReadingPreview());
    adjusted.SetHideWhenPrinting(style.GetHideWhenPrinting());
    if ((status = adjusted.SetLineSpacing(style.GetLineSpacing())) ||
        (status = adjusted.SetListStyle(style.GetListStyle())) ||
        (status = adjusted.SetSpacingAbove(style.GetSpacingAbove())) ||
        (status = adjusted.SetSpacingBelow(style.GetSpacingBelow())) ||
        (status = adjusted.SetUnits(style.GetUnits())))
        return QDReport(status);
    *out = adjusted;
    return 0;
}

QDRESULT QDTableCellBody::FindSameParagraphStyle(const QDParagraphStyle& style, QDPABDefinition* definition,
                                                 QDPABStyleName* styleName, QDPABHide* hide) const
{
    if (!definition)
        return QDReport(QDERR_INVALID_PARAMETER);
    *definition = QDPABDefinition();
    if (styleName)
        *styleName = QDPABStyleName();
    if (hide)
        *hide = QDPABHide();
    if (style.IsNull())
        return QDWARN_NOT_FOUND;
    QDRTObject candidate;
    QDRESULT status = FindFirst(QDRTTYPE_PAB_DEFINITION, candidate);
    for (;; status = qdrtcb::FindNext(this, candidate, QDRTTYPE_PAB_DEFINITION, &candidate)) {
        if (status)
            return status == QDWARN_NOT_FOUND ? status : QDReport(status);
        QDRTObject follower;
        if ((status = qdrtcb::FindNext(this, candidate, QDRTTYPE_OBJECT, &follower)))
            return status == QDWARN_NOT_FOUND ? status : QDReport(status);
        follower = Whole(follower);
        const QDPABHide foundHide = follower.IsType(QDRTTYPE_PAB_HIDE) ? QDPABHide(follower) : QDPABHide();
        const QDPABDefinition found(candidate);
        if (!style.IsEqual(found, foundHide))
            continue;
        *definition = found;
        if (hide)
            *hide = foundHide;
        return 0;
    }
}

QDRESULT QDTableCellBody::ResetPABReferences(const QDRTObject& first, const QDRTObject& last, WORD id,
                                             WORD sourceID)
{
    QDAssert(!first.IsNull(), "start", __FILE__, __LINE__);
    QDAssert(!last.IsNull(), "end", __FILE__, __LINE__);
    QDRTObject current = first;
    while (current.IsLeftOf(last)) {
        if (QDRESULT status = SetReference(current.GetRTObjectBody(), id, sourceID))
            return QDReport(status);
        QDRESULT status = qdrtcb::FindNext(this, current, QDRTTYPE_PAB_REFERENCE, &current);
        if (status == QDWARN_NOT_FOUND)
            return QDReport(QDERR_CORRUPT);
        if (status)
            return QDReport(status);
    }
    if (QDRESULT status = SetReference(last.GetRTObjectBody(), id, sourceID))
        return QDReport(status);
    return QDReport(SetDirty(1));
}

/* ---- the cell handle ---- */

QDTableCell& QDTableCell::operator=(const QDTableCell& other)
{
    QDRTObject::operator=(other);
    return *this;
}

QDTableCell& QDTableCell::operator=(QDTableCellBody* body)
{
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    return *this;
}

QDRT_KIND_HANDLE(QDTableCell, QDRTTYPE_TABLE_CELL)

QDTableCellBody* QDTableCell::GetTableCellBody() const
{
    QDTableCellBody* cell = AsCell(GetRTObjectBody());
    if (!cell)
        QDThrow(QDERR_NO_BODY);
    return cell;
}

QDRESULT QDTableCell::Append(const QDString& text, int flag)
{
    return GetTableCellBody()->Append(text, flag);
}

QDRESULT QDTableCell::Append(const QDRichText& richText)
{
    return GetTableCellBody()->Append(richText);
}

QDRESULT QDTableCell::Append(const QDRTObject& object, QDRTObject* result)
{
    return GetTableCellBody()->Append(object, result);
}

QDRESULT QDTableCell::GetCDTableCell(CDTABLECELL* record) const
{
    QDTableCellBody* cell = AsCell(GetRTObjectBody());
    return cell ? cell->GetCDTableCell(record) : QDReport(QDERR_NO_BODY);
}

QDRESULT QDTableCell::GetTable(QDTable* table) const
{
    if (!table)
        return QDReport(QDERR_NULL_ARGUMENT);
    QDRTObjectBody* body = GetRTObjectBody();
    if (!body)
        return QDReport(QDERR_TABLE_CELL_HAVE_TABLE);
    QDRTObject parent;
    body->GetParentContainer(&parent);
    *table = parent;
    if (table->IsNull())
        return QDReport(QDERR_TABLE_CELL_HAVE_TABLE);
    return 0;
}

/* ---- tables ---- */

QDTableBody::QDTableBody() : QDRTContainerBody(SIG_CDTABLEBEGIN), Rows(0), Columns(0), Units(QDUNITS_INCHES)
{
    SetUnits(QDUNITS_DEFAULT);
    SetRTType(QDRTTYPE_TABLE);
}

QDTableBody::QDTableBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDRTContainerBody(signature, pool, offset, length), Rows(0), Columns(0), Units(QDUNITS_INCHES)
{
    SetUnits(QDUNITS_DEFAULT);
    SetRTType(QDRTTYPE_TABLE);
}

QDTableBody::QDTableBody(DWORD rows, DWORD columns, QDUNITS units)
    : QDRTContainerBody(0), Rows(rows), Columns(columns), Units(QDUNITS_INCHES)
{
    SetUnits(units);
    SetRTType(QDRTTYPE_TABLE);
    if (rows > QDTABLE_MAX_ROWS)
        QDThrow(QDERR_TABLE_CAN_HAVE_MAXIMUM);
    if (columns > QDTABLE_MAX_COLS)
        QDThrow(QDERR_TABLE_CAN_HAVE_MAXIMUM_2);
}

void QDTableBody::SetUnits(QDUNITS units)
{
    Units = Resolve(units);
}

QDRESULT QDTableBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source || !source->IsType(QDRTTYPE_TABLE))
        return QDReport(QDERR_INPUT_OBJECT_NOT_TABLE);
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (auto* table = dynamic_cast<QDTableBody*>(source)) {
        Units = table->Units;
        Rows = table->Rows;
        Columns = table->Columns;
    }
    return QDRTContainerBody::CopyRTObject(source, option);
}

QDRESULT QDTableBody::AddTableBeginRecord()
{
    CDTABLEBEGIN record{};
    record.Signature = (BYTE)SIG_CDTABLEBEGIN;
    record.Length = (BYTE)ODSLength(ODS_CDTABLEBEGIN);
    record.LeftMargin = (WORD)kNewTableLeft;
    record.OldColumnSpacing = 40;
    record.OldRowSpacing = 60;
    record.Flags = CDTABLE_FLAG_AUTO_WIDTH | CDTABLE_FLAG_SPACING;
    return WriteODS(ODS_CDTABLEBEGIN, &record, 0, record.Length);
}

void QDTableBody::CreateTableBody()
{
    QDThrowIfError(AddTableBeginRecord());
    const DWORD width = kNewTableWidth / Columns;
    const DWORD spacing = GetColumnSpacing();
    // The ids of the first row's definitions, so that the cells below need not look them up.
    std::vector<WORD> ids(Columns, 0);
    for (DWORD row = 0; row < Rows; ++row) {
        DWORD x = kNewTableLeft + spacing;
        for (DWORD column = 0; column < Columns; ++column) {
            QDTableCell cell(new QDTableCellBody(row, column));
            QDThrowIfError(AppendChild(&cell));
            ids[column] = cell.GetTableCellBody()->AddCellRecord(x, x + width, width, kNewCellInset, ids[column]);
            x += width + 2 * spacing;
        }
    }
    QDRTObject end(new QDRTObjectBody(0));
    end.GetRTObjectBody()->SetRTType(QDRTTYPE_TABLE_END);
    CDTABLEEND record{};
    record.Signature = (BYTE)SIG_CDTABLEEND;
    record.Length = (BYTE)ODSLength(ODS_CDTABLEEND);
    QDThrowIfError(end.GetRTObjectBody()->WriteODS(ODS_CDTABLEEND, &record, 0, record.Length));
    QDThrowIfError(AppendChild(&end));
}

QDRESULT QDTableBody::SetTableInfo()
{
    QDRTObject last;
    if (QDRESULT status = FindLast(QDRTTYPE_TABLE_CELL, last))
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    QDTableCellBody* cell = AsCell(last.GetRTObjectBody());
    if (!cell)
        return QDReport(QDERR_CORRUPT);
    Rows = cell->GetRowIndex() + 1;
    Columns = cell->GetColumnIndex() + 1;
    return 0;
}

/* One walk fills every place with the cell the walk from the nearer end would have found: in the
 * first half of the rows the first cell there, in the others the last. When the cells stand
 * exactly in place, each row's cells then take one shared number, fresh for this walk: a cell that
 * left the table since the last walk keeps a number no later edit renumbers. */
void QDTableBody::IndexCells() const
{
    Cells.assign((size_t)Rows * Columns, nullptr);
    RowNumbers.clear();
    size_t next = 0;  // the place the next cell takes when the cells stand in order
    bool exact = true;
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = NextOf(child)) {
        QDTableCellBody* cell = AsCell(child);
        if (!cell)
            continue;
        if (cell->GetRowIndex() >= Rows || cell->GetColumnIndex() >= Columns) {
            exact = false;
            continue;
        }
        const size_t at = (size_t)cell->GetRowIndex() * Columns + cell->GetColumnIndex();
        exact = exact && at == next++;
        QDTableCellBody*& slot = Cells[at];
        if (!slot || cell->GetRowIndex() >= Rows / 2)
            slot = cell;
    }
    CellsExact = exact && next == Cells.size();
    CellsValid = true;
    if (!CellsExact)
        return;
    RowNumbers.reserve(Rows);
    for (DWORD row = 0; row < Rows; ++row) {
        RowNumbers.emplace_back(row);
        QDTableCellBody* const* cells = Cells.data() + (size_t)row * Columns;
        for (DWORD column = 0; column < Columns; ++column)
            cells[column]->JoinRow(RowNumbers.back());
    }
}

bool QDTableBody::CellsCurrent() const
{
    return CellsValid && CellsExact && CellsChanges == ChildChanges && CellsRows == Rows && CellsColumns == Columns &&
           RowNumbers.size() == Rows;
}

/* The cells by place are filled on the second lookup that finds the table as it stands: a table
 * being built looks up one cell after each cell it adds, and walks only as far as that one. The
 * walk takes the nearer end of the child list: a cell of the first half of the rows from the
 * first child on, any other from the last one back. */
QDTableCellBody* QDTableBody::GetTableCell(DWORD row, DWORD column) const
{
    if (row >= Rows)
        QDThrow(QDERR_ROW_POSITION_OUT_RANGE);
    if (column >= Columns)
        QDThrow(QDERR_COLUMN_POSITION_OUT_RANGE);
    if (CellsChanges != ChildChanges || CellsRows != Rows || CellsColumns != Columns) {
        CellsValid = false;
        CellsChanges = ChildChanges;
        CellsRows = Rows;
        CellsColumns = Columns;
    } else if (!CellsValid) {
        IndexCells();
    }
    if (CellsValid) {
        if (QDTableCellBody* cell = Cells[(size_t)row * Columns + column])
            return cell;
    } else {
        const bool forward = row < Rows / 2;
        for (QDRTObjectBody* child = forward ? FirstChild.GetRTObjectBody() : LastChild.GetRTObjectBody(); child;
             child = forward ? NextOf(child) : PreviousOf(child)) {
            QDTableCellBody* cell = AsCell(child);
            if (cell && cell->GetRowIndex() == row && cell->GetColumnIndex() == column)
                return cell;
        }
    }
    // A damaged table that lacks the cell its counts promise.
    QDThrow(QDERR_CORRUPT);
    return nullptr;
}

QDRESULT QDTableBody::GetText(QDString* text) const
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!text)
        return QDReport(QDERR_NULL_ARGUMENT);
    QDString gathered("");
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = NextOf(child)) {
        if (!child->IsType(QDRTTYPE_TABLE_CELL))
            continue;
        QDString piece("");
        QDRESULT status = Gather(&gathered, piece, child->GetText(&piece));
        if (status == 0 && NextCell(child))
            status = AddSeparator(&gathered, SeparatorAfter(child, Columns));
        if (status)
            return TextGathered(gathered, status, text);
    }
    return TextGathered(gathered, 0, text);
}

QDRESULT QDTableBody::GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text) const
{
    bool done = false;
    if (QDRESULT status = qdrtcb::OpenRangeText(this, start, end, text, QDERR_NULL_ARGUMENT, &done); status || done)
        return status;
    QDRTObject first, last;
    QDRESULT status = RangeEnds(start, end, &first, &last);
    if (status)
        return status;
    if (last.IsLeftOf(first))
        return QDReport(QDERR_CURSOR_ARGUMENTS_INCORRECT_START);
    // Handles hold non-const bodies; this const query hands one out but changes nothing.
    const QDRTObject self(const_cast<QDTableBody*>(this));
    if (last.IsLeftOf(self) || self.IsLeftOf(first))
        return 0;
    // The cell the range starts in: the first one when it starts before the table.
    QDRTObjectBody* cell = nullptr;
    if (first.IsLeftOf(self) || first.GetRTObjectBody() == this) {
        for (cell = FirstChild.GetRTObjectBody(); cell && !cell->IsType(QDRTTYPE_TABLE_CELL);)
            cell = NextOf(cell);
        if (!cell)
            return 0;
    } else {
        QDRTObjectBody* holder = first.GetRTObjectBody();
        while (holder && ParentOf(holder) != this)
            holder = ParentOf(holder);
        if (!holder)
            return QDReport(QDERR_CURSOR_DOES_NOT_HAVE);
        if (!holder->IsType(QDRTTYPE_TABLE_CELL))
            return QDReport(QDERR_FIRST_CHILD_CONTAINING_CURSOR);
        cell = holder;
    }
    QDString gathered("");
    while (cell) {
        QDRTObjectBody* next = NextCell(cell);
        QDString piece("");
        status = Gather(&gathered, piece, cell->GetText(start, end, &piece));
        const QDRTObject here(cell);
        if (status == 0 && next && here.IsLeftOf(last))
            status = AddSeparator(&gathered, SeparatorAfter(cell, Columns));
        if (status)
            return TextGathered(gathered, status, text);
        if (next && last.IsLeftOf(QDRTObject(next)))
            break;
        cell = next;
    }
    return TextGathered(gathered, 0, text);
}

/* A table opens its own paragraph and the text behind it starts another, with the first
 * paragraph id: a table never stands inside a paragraph of text. */
QDRESULT QDTableBody::InsertSiblingRecords(int before, int after, QDRTCursor* cursor)
{
    QDRTObject self(this);
    QDRESULT status = 0;
    if (before) {
        QDRTObject previous = PreviousSibling;
        if (previous.IsNull() || !previous.IsType(QDRTTYPE_NEW_PARAGRAPH)) {
            QDRTObject mark = NewParagraphMark();
            if ((status = self.InsertPreviousSibling(&mark)))
                return QDReport(status);
            QDRTObject behind;
            mark.GetRTObjectBody()->GetPreviousSibling(&behind);
            if (!behind.IsNull() && !behind.IsType(QDRTTYPE_ELEMENT) && !behind.IsType(QDRTTYPE_STYLIZED_TEXT)) {
                QDRTObject run(new QDStylizedTextBody(QDString("")));
                if ((status = mark.InsertPreviousSibling(&run)))
                    return QDReport(status);
            }
        }
    }
    if (after) {
        QDRTObject next = NextSibling;
        if (next.IsNull() || !next.IsType(QDRTTYPE_STYLIZED_TEXT)) {
            QDStylizedText run((QDString("")));
            if ((status = self.InsertNextSibling(&run)))
                return QDReport(status);
            if (cursor) {
                QDRTCursor at;
                if ((status = run.GetStylizedTextBody()->GetEndCursor(&at)) || (status = cursor->Copy(at)))
                    return QDReport(status);
            }
        }
        QDRTObject reference = NewReference(1);
        if ((status = self.InsertNextSibling(&reference)))
            return QDReport(status);
        QDRTObject mark = NewParagraphMark();
        if ((status = self.InsertNextSibling(&mark)))
            return QDReport(status);
    }
    return 0;
}

QDRESULT QDTableBody::Append(const QDString&, int)
{
    return QDReport(QDERR_CANNOT_APPEND_TABLE_USE);
}

QDRESULT QDTableBody::Append(const QDRichText&)
{
    return QDReport(QDERR_CANNOT_APPEND_TABLE_USE);
}

QDRESULT QDTableBody::Append(const QDRTObject&, QDRTObject*)
{
    return QDReport(QDERR_CANNOT_APPEND_TABLE_USE);
}

QDRESULT QDTableBody::SetValue(const QDString&, int)
{
    return QDReport(QDERR_CANNOT_APPEND_TABLE_USE);
}

QDRESULT QDTableBody::FindSameParagraphStyle(const QDParagraphStyle& style, QDPABDefinition* definition,
                                             QDPABStyleName* styleName, QDPABHide* hide) const
{
    if (!definition)
        return QDReport(QDERR_NULL_ARGUMENT);
    *definition = QDPABDefinition();
    if (styleName)
        *styleName = QDPABStyleName();
    if (hide)
        *hide = QDPABHide();
    if (style.IsNull())
        return QDWARN_NOT_FOUND;
    return QDReport(QDERR_NOT_IMPLEMENTED);
}

int QDTableBody::IsInsertableType(QDRTTYPE type) const
{
    return type != QDRTTYPE_TABLE && type != QDRTTYPE_TABLE_CELL;
}

QDRESULT QDTableBody::ResetPABReferences(const QDRTObject&, const QDRTObject&, WORD, WORD)
{
    return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
}

QDRESULT QDTableBody::GetCDTableBegin(CDTABLEBEGIN* record) const
{
    if (!record)
        return QDReport(QDERR_NULL_ARGUMENT);
    return ReadODS(ODS_CDTABLEBEGIN, record, 0);
}

QDRESULT QDTableBody::GetCDTableEnd(CDTABLEEND* record) const
{
    if (!record)
        return QDReport(QDERR_NULL_ARGUMENT);
    QDRTObject end = LastChild;
    if (end.IsNull() || !end.IsType(QDRTTYPE_TABLE_END)) {
        QDRESULT status = FindLast(QDRTTYPE_TABLE_END, end);
        if (status)
            return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    }
    return end.GetRTObjectBody()->ReadODS(ODS_CDTABLEEND, record, 0);
}

CDTABLEBEGIN QDTableBody::Begin() const
{
    CDTABLEBEGIN record{};
    QDThrowIfError(ReadODS(ODS_CDTABLEBEGIN, &record, 0));
    return record;
}

DWORD QDTableBody::GetLeftMargin() const
{
    return Begin().LeftMargin;
}

DWORD QDTableBody::GetColumnSpacing() const
{
    const CDTABLEBEGIN record = Begin();
    return record.Flags & CDTABLE_FLAG_SPACING ? record.ColumnSpacing : record.OldColumnSpacing;
}

DWORD QDTableBody::GetRowSpacing() const
{
    const CDTABLEBEGIN record = Begin();
    return record.Flags & CDTABLE_FLAG_SPACING ? record.RowSpacing : record.OldRowSpacing;
}

QDTABLEBORDERSTYLE QDTableBody::GetBorderStyle() const
{
    const WORD flags = Begin().Flags;
    return flags & CDTABLE_FLAG_BORDER4 ? QDTABLEBORDERSTYLE_4
           : flags & CDTABLE_FLAG_BORDER8 ? QDTABLEBORDERSTYLE_8
                                          : QDTABLEBORDERSTYLE_2;
}

int QDTableBody::GetAutomaticWidth() const
{
    return Begin().Flags & CDTABLE_FLAG_AUTO_WIDTH ? 1 : 0;
}

/* ---- the table handle ---- */

QDTable::QDTable(DWORD rows, DWORD columns)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (rows == 0 || columns == 0)
        QDThrow(QDERR_INVALID_PARAMETER);
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(new QDTableBody(rows, columns, QDUNITS_DEFAULT)));
    // A failure below releases the partly built table with the handle.
    GetTableBody()->CreateTableBody();
}

QDTable& QDTable::operator=(const QDTable& other)
{
    QDRTObject::operator=(other);
    return *this;
}

QDTable& QDTable::operator=(QDTableBody* body)
{
    ValidateRTType(body);
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    return *this;
}

QDRT_KIND_HANDLE(QDTable, QDRTTYPE_TABLE)

QDRESULT QDTable::Append(const QDString&, int)
{
    return QDReport(QDERR_CANNOT_APPEND_TABLE_USE);
}

QDRESULT QDTable::Append(const QDRichText&)
{
    return QDReport(QDERR_CANNOT_APPEND_TABLE_USE);
}

QDRESULT QDTable::Append(const QDRTObject&, QDRTObject*)
{
    return QDReport(QDERR_CANNOT_APPEND_TABLE_USE);
}

QDTableBody* QDTable::GetTableBody() const
{
    QDRTObjectBody* body = GetRTObjectBody();
    auto* table = body && body->IsType(QDRTTYPE_TABLE) ? dynamic_cast<QDTableBody*>(body) : nullptr;
    if (!table)
        QDThrow(QDERR_NO_BODY);
    return table;
}

QDTableCell QDTable::operator()(DWORD row, DWORD column) const
{
    return QDTableCell(GetTableBody()->GetTableCell(row, column));
}

QDRESULT QDTable::GetCDTableBegin(CDTABLEBEGIN* record) const
{
    QDRTObjectBody* body = GetRTObjectBody();
    return body ? GetTableBody()->GetCDTableBegin(record) : QDReport(QDERR_NO_BODY);
}

QDRESULT QDTable::GetCDTableEnd(CDTABLEEND* record) const
{
    QDRTObjectBody* body = GetRTObjectBody();
    return body ? GetTableBody()->GetCDTableEnd(record) : QDReport(QDERR_NO_BODY);
}

/* ---- tables made in a container ---- */

QDRESULT QDRTContainerBody::CreateTable(DWORD rows, DWORD columns, QDRTCursor* cursor, QDTable* out)
{
    QDTable table(rows, columns);
    QDRTObject placed;
    if (QDRESULT status = InsertObject(table, 1, 0, 1, cursor, &placed))
        return status;
    if (out)
        *out = table;
    return 0;
}

QDRESULT QDRTContainerBody::AdjustParagraphStyle(const QDParagraphStyle& style, QDParagraphStyle* out) const
{
    if (!out)
        return QDReport(QDERR_NULL_ARGUMENT);
    *out = style;
    return 0;
}

QDRESULT QDRTContainer::CreateTable(DWORD rows, DWORD columns, QDRTCursor* cursor, QDTable* out)
{
    QDRTContainerBody* body = GetRTContainerBody();
    return body ? body->CreateTable(rows, columns, cursor, out) : QDReport(QDERR_NO_BODY);
}

QDRESULT QDRTContainer::AdjustParagraphStyle(const QDParagraphStyle& style, QDParagraphStyle* out) const
{
    QDRTContainerBody* body = GetRTContainerBody();
    return body ? body->AdjustParagraphStyle(style, out) : QDReport(QDERR_NO_BODY);
}
