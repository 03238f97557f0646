/*
 * qdrttabl.cpp: a table's layout and shape: lengths in the table's units, widths read from the
 * first row, the setters of margin, spacing, widths, borders and background, rows and columns
 * inserted and deleted, and the paragraph definitions a table may share with its neighbours. It
 * keeps no cell's own settings (qdrttabc.cpp does); its rule: the first row holds the columns'
 * paragraph definitions, so a row that becomes first takes them over.
 */
#include <algorithm>
#include <memory>

#include "qdpabref.h"
#include "qdrtcb.h"
#include "qdtable.h"

namespace {

// Distance in twips between a cell's edge and the text margin of its column's paragraph
// definition, on both sides.
constexpr DWORD kInset = 40;
// Bounds both kinds of spacing, and also the width that SetColumnWidth accepts.
constexpr DWORD kMostSpacing = 32760;
// The scale of the cells' shares: the fractions of one row add up to about this much.
constexpr DWORD kWholeTable = 28800;
// The same bound the cells apply to themselves. The plans below are checked against it first, so
// that a cell does not refuse its new edges halfway through a walk.
constexpr DWORD kNarrowestCell = 360;
/* Under automatic width the left margin leaves half an inch a column. */
constexpr DWORD kLeastColumnUnderMargin = 720;
// Signed and wider than the stored field, so that planned positions below zero or past 65535
// compare correctly.
constexpr long long kFarthestEdge = 0xFFFF;
/* The old spacing fields never go below these. */
constexpr WORD kOldColumnFloor = 40;
// Both floors are WORD so that std::max can take them together with the record's fields in
// SetBorderStyle.
constexpr WORD kOldRowFloor = 60;
/* Going from the plain border to a drawn one moves the first column's text this far. */
constexpr double kBorderIndent = 30.0;

/* A width times a factor, rounded and truncated toward zero. Damaged records and the factors they
 * give (a table of no width) may make it anything: beyond the stored positions it is kept just
 * past them, so that the check of the edges refuses it rather than a conversion overflowing. */
long long Scaled(long long width, double scale)
{
    const double value = (double)width * scale + 0.5;
    // Negated so that a value that is not a number comes in here as well. It becomes 65536, one
    // past the last position, and a hugely negative one becomes -65536; CheckEdges refuses both.
    if (!(value > -1e12))
        return value != value ? kFarthestEdge + 1 : -(kFarthestEdge + 1);
    if (value > 1e12)
        return kFarthestEdge + 1;
    // The value now lies within 1e12 of zero and converts without overflow. A width of 1000 scaled
    // by 0.75 gives 750.5 and so 750.
    return (long long)value;
}

/* A cell's width as stored: below zero when its edges are inverted. */
long long WidthOf(const CDTABLECELL& record)
{
    // Signed, unlike the cell's GetCellWidth, so that inverted edges show up as a negative width
    // that CheckEdges can refuse.
    return (long long)record.RightMargin - (long long)record.LeftMargin;
}

// Throws when the record cannot be read, so it has to be called inside Guarded where a status is
// to be returned.
CDTABLECELL RecordOf(const QDTableCellBody* cell)
{
    CDTABLECELL record{};
    QDThrowIfError(cell->GetCDTableCell(&record));
    return record;
}

/* A status a walk met, thrown by a cell operation or returned by it. */
template <class Step>
[[nodiscard]] QDRESULT Guarded(Step step)
{
    // Catches thrown statuses and nothing else; another kind of exception, such as one from a
    // failed allocation, passes on to the caller.
    try {
        return step();
    } catch (QDRESULT status) {
        return status;
    }
}

/* The column count a walk raises at its start goes back unless the walk succeeded. */
class CountGuard {
public:
    // Holds a reference to the table's own count, so the raised value is in force at once.
    // GetTableCell refuses a column at or past the count, and cells being added lie there during
    // the walk.
    CountGuard(DWORD& count, DWORD during) : Count(count), Before(count) { Count = during; }
    ~CountGuard()
    {
        if (!Kept)
            Count = Before;
    }
    // To be called as the last step of a successful walk. A return or an exception before it makes
    // the destructor put the old count back.
    void Keep(DWORD after)
    {
        Count = after;
        Kept = true;
    }

private:
    DWORD& Count;
    DWORD Before;
    bool Kept = false;
};

/* What deleting rows or columns refuses before anything changes, `have` of them in the table:
 * no count, a start past the last (`outside`, the status that names rows or columns), all of them
 * from the first, more than there are. Never the insertion limit: fewer never pass it. */
[[nodiscard]] QDRESULT RefusedDeletion(DWORD start, DWORD count, DWORD have, QDRESULT outside)
{
    // The order of the tests decides which status a caller sees. With 5 rows, start 0 and count 5
    // is refused as deleting all, start 3 and count 3 as running past the end (6 > 5), and start 3
    // with count 2 passes.
    if (count == 0)
        return QDERR_CANNOT_INSERT_APPEND_ZERO;
    if (start >= have)
        return outside;
    if (start == 0 && count >= have)
        return QDERR_CANNOT_DELETE_ALL_ROWS;
    if (start + count > have)
        return QDERR_STARTING_POSITION_PLUS_COUNT;
    return 0;
}

/* The PAB id each column's new cells refer to, looked up once a column: the cells of new rows all
 * refer to their column's definition in the first row. */
class ColumnIDs {
public:
    // An entry of 0 means the column's id has not been looked up yet.
    explicit ColumnIDs(DWORD columns) : IDs(columns, 0) {}
    /* A new cell's first paragraph: mark, reference to its column's definition, empty run. */
    void Fill(QDTableCellBody* cell)
    {
        cell->AddNewParagraph();
        // Taken by reference, so the id found for a column's first new cell is remembered for the
        // ones in later rows.
        WORD& id = IDs[cell->GetColumnIndex()];
        if (id == 0)
            id = cell->GetPABID();
        cell->AddParagraphReference(id);
        cell->AddEmptyText();
    }

private:
    std::vector<WORD> IDs;
};

}  // namespace

// Runs `set` on the cells in order and stops at the first failure; cells already visited keep
// their change. The next cell is found from the current one afterwards, so `set` must not unlink
// its cell.
template <class Set>
QDRESULT QDTableBody::EveryCell(Set set)
{
    QDRESULT status = Guarded([&]() -> QDRESULT {
        for (QDTableCellBody* cell = FirstCell(); cell; cell = NextCellOf(cell))
            if (QDRESULT failed = set(cell))
                return failed;
        return 0;
    });
    return status ? QDReport(status) : 0;
}

/* ---- cells in order ---- */

QDTableCellBody* QDTableBody::FirstCell() const
{
    // A table's children need not all be cells, so others are stepped over. Cells stand row by row
    // and left to right, an order the walks in this file depend on.
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = child->NextSiblingBody())
        if (child->IsType(QDRTTYPE_TABLE_CELL))
            return dynamic_cast<QDTableCellBody*>(child);
    return nullptr;
}

// Returns null after the last cell, which ends the walks. Because it starts from the cell's own
// sibling link, a cell about to be removed must be asked for its successor first.
QDTableCellBody* QDTableBody::NextCellOf(const QDTableCellBody* cell)
{
    for (QDRTObjectBody* body = cell->NextSiblingBody(); body; body = body->NextSiblingBody())
        if (body->IsType(QDRTTYPE_TABLE_CELL))
            return dynamic_cast<QDTableCellBody*>(body);
    return nullptr;
}

/* A right edge past the last 16-bit position would wrap below its left edge: inverted. */
QDRESULT QDTableBody::CheckEdges(const std::vector<Edges>& planned, long long narrowest)
{
    // The whole plan is checked before a caller moves anything. `narrowest` is the widest width
    // still refused: 360 refuses 360 itself, while -1 accepts even a width of 0 and leaves just
    // the test of the edges.
    for (const Edges& edges : planned) {
        if (edges.left < 0 || edges.right < edges.left || edges.right > kFarthestEdge)
            return QDReport(QDERR_LEFT_MARGIN_CANNOT_GREATER);
        if (edges.right - edges.left <= narrowest)
            return QDReport(QDERR_COLUMN_WIDTH_TOO_SMALL);
    }
    return 0;
}

/* ---- counts, units, widths ---- */

void QDTableBody::Init(DWORD rows, DWORD columns, const QDUNITS units)
{
    Rows = rows;
    Columns = columns;
    SetUnits(units);
    SetRTType(QDRTTYPE_TABLE);
}

QDTableCellBody* QDTableBody::GetTableCell(QDTableCell& from, DWORD row, DWORD column)
{
    if (row >= Rows)
        QDThrow(QDERR_ROW_POSITION_OUT_RANGE);
    if (column >= Columns)
        QDThrow(QDERR_COLUMN_POSITION_OUT_RANGE);
    if (from.IsNull())
        QDThrow(QDERR_TABLE_CELL_USED_AS);
    // The cell given as a starting point must belong to this very table; otherwise the walk below
    // would search another table's cells.
    QDTable owner;
    if (QDRESULT status = from.GetTable(&owner))
        QDThrow(status);
    if (owner.GetRTObjectBody() != this)
        QDThrow(QDERR_TABLE_CELL_INPUT_BELONG);
    // The search goes forward from `from`, so the wanted cell must be that one or stand behind it.
    for (QDTableCellBody* cell = from.GetTableCellBody(); cell; cell = NextCellOf(cell))
        if (cell->GetRowIndex() == row && cell->GetColumnIndex() == column)
            return cell;
    QDAssert(0, "qdstatus != QDWARN_NOT_FOUND", "qdrttabl", __LINE__);
    return nullptr;
}

// The cell in the first row speaks for the whole column, here and for the fractional width.
DWORD QDTableBody::GetColumnWidth(DWORD column)
{
    DWORD width = 0;
    QDThrowIfError(GetTableCell(0, column)->GetCellWidth(width));
    return width;
}

DWORD QDTableBody::GetFractionalColumnWidth(DWORD column)
{
    return GetTableCell(0, column)->GetFractionalWidth();
}

DWORD QDTableBody::GetTableWidth()
{
    DWORD right = 0, left = 0;
    QDThrowIfError(GetTableCell(0, Columns - 1)->GetRightMargin(right));
    QDThrowIfError(GetTableCell(0, 0)->GetLeftMargin(left));
    // The first cell's left edge already lies one spacing inside the table, so both outer spacings
    // are added to the distance between the edges. Cells at 100..1500 and 1600..3000 with spacing
    // 50 give 3000 + 100 - 100 = 3000.
    return right + 2 * GetColumnSpacing() - left;
}

double QDTableBody::GetAddCellScaler(DWORD tableWidth, DWORD column, DWORD count)
{
    // Old and new columns together must fit the old width. A table 3000 wide that gets two more
    // columns of 1500 has a factor of 3000 / 6000 = 0.5.
    return (double)tableWidth / ((double)tableWidth + (double)count * GetColumnWidth(column));
}

double QDTableBody::GetDeleteCellScaler(DWORD tableWidth, DWORD column, DWORD count)
{
    DWORD left = 0, right = 0;
    QDThrowIfError(GetTableCell(0, column)->GetLeftMargin(left));
    QDThrowIfError(GetTableCell(0, column + count - 1)->GetRightMargin(right));
    // The columns that stay grow into the room set free: deleting 100..1100 from a table 3000 wide
    // gives 3000 / 2000 = 1.5. The edges are converted before subtracting, so nothing wraps.
    return (double)tableWidth / ((double)tableWidth + (double)left - (double)right);
}

/* ---- rows ---- */

void QDTableBody::KeepCells(std::vector<QDTableCellBody*>&& byPlace, std::vector<QDTableRowNumber>&& rows)
{
    // Takes over the list of cells by place (row * Columns + column) and the rows' shared numbers,
    // and stamps them with the present counts and child change number. Call it after Rows and
    // after NoteChildChange, or the list would be marked with outdated values.
    Cells = std::move(byPlace);
    RowNumbers = std::move(rows);
    CellsRows = Rows;
    CellsColumns = Columns;
    CellsChanges = ChildChanges;
    CellsExact = true;
    CellsValid = true;
}

// Puts the new rows before row `start`. A start equal to the row count is refused; AppendRows is
// the way to add at the end.
QDRESULT QDTableBody::InsertRows(DWORD start, DWORD count)
{
    if (count == 0)
        return QDReport(QDERR_CANNOT_INSERT_APPEND_ZERO);
    if (Rows + count > QDTABLE_MAX_ROWS)
        return QDReport(QDERR_COUNT_PLUS_EXISITING_ROWS);
    if (start >= Rows)
        return QDReport(QDERR_ROW_POSITION_OUT_RANGE);
    std::vector<QDTableCellBody*> byPlace, made;  // the cells by place, while they move; the new cells
    std::vector<QDTableRowNumber> numbers;        // with them, the shared number of each row
    QDTableCellBody* firstMade = nullptr;         // where the run of new cells begins, to be placed
    QDRESULT status = Guarded([&]() -> QDRESULT {
        // New cells copy the record of their column's cell in the first row, and so its edges,
        // borders and background, whichever row they go into.
        std::vector<CDTABLECELL> templates(Columns);
        std::vector<QDPABDefinition> held(Columns);
        std::vector<WORD> ids(Columns, 0);
        for (DWORD column = 0; column < Columns; ++column) {
            QDTableCellBody* top = GetTableCell(0, column);
            if (QDRESULT read = top->GetCDTableCell(&templates[column]))
                return read;
            if (start != 0)
                continue;
            // The new first row takes the columns' definitions; a column that has none (it uses
            // an earlier table's) keeps referring to the id it names.
            if (QDRESULT got = top->GetPABReferencePABID(ids[column]))
                return got;
            // The definition leaves the old first row and waits in `held`. The old row's cells
            // keep their references, which still name the right id once the new first row has the
            // definition.
            QDRESULT removed = top->RemoveParagraphDefinition(&held[column]);
            if (removed && removed != QDWARN_NOT_FOUND)
                return removed;
        }
        // New cells are all linked in front of this one cell, which keeps them in order row by row
        // and stays the first of the cells that move down.
        QDTableCell before(GetTableCell(start, 0));
        // The cells by place, when they hold the table as it stands, move with the rows: taken out
        // here (lookups meanwhile walk the children), put back shifted once every row has moved.
        if (CellsCurrent()) {
            byPlace = std::move(Cells);
            numbers = std::move(RowNumbers);
            CellsValid = false;
        }
        // Without the list by place `made` is not used, so no room is set aside for it.
        made.reserve(byPlace.empty() ? 0 : (size_t)count * Columns);
        std::vector<QDTableRowNumber> fresh;  // the new rows' numbers, shared by their cells
        if (!byPlace.empty())
            for (DWORD row = start; row < start + count; ++row)
                fresh.emplace_back(row);
        ColumnIDs referred(Columns);
        for (DWORD row = start; row < start + count; ++row)
            for (DWORD column = 0; column < Columns; ++column) {
                // The constructor replaces the template's row and column with the new cell's own.
                QDTableCell cell(new QDTableCellBody(row, column, templates[column]));
                // This links the cell among its siblings; the index of children is brought up to
                // date for the whole run after the walk.
                if (QDRESULT placed = before.GetTableCellBody()->LinkPreviousSibling(&cell))
                    return placed;
                QDTableCellBody* added = cell.GetTableCellBody();
                if (!firstMade)
                    firstMade = added;
                if (!byPlace.empty()) {
                    made.push_back(added);
                    added->JoinRow(fresh[row - start]);
                }
                // Three cases: a row below the first refers to its column's definition; a new
                // first row takes the held definition; and a first-row cell whose column had none
                // repeats the id its predecessor referred to. Row 0 is filled before later new
                // rows look their ids up.
                if (row != 0) {
                    referred.Fill(added);
                } else if (!held[column].IsNull()) {
                    added->CreateTableCellBody(&held[column]);
                } else {
                    added->AddNewParagraph();
                    added->AddParagraphReference(ids[column]);
                    added->AddEmptyText();
                }
            }
        // Every row below moves down. With the cells by place the rows' shared numbers move, and
        // no cell below is touched (each record follows when it is read); without, every cell
        // from the first of them on moves by itself.
        if (!byPlace.empty()) {
            // Inserting two rows at 1 into a table of three turns the numbers 0, 1, 2 into 0, 3,
            // 4; the fresh 1 and 2 then go in between.
            for (size_t row = start; row < numbers.size(); ++row)
                numbers[row].Set(numbers[row].Get() + count);
            numbers.insert(numbers.begin() + (ptrdiff_t)start, std::make_move_iterator(fresh.begin()),
                           std::make_move_iterator(fresh.end()));
        } else {
            // `before` still holds the first cell of the old row `start`, so this walk meets the
            // moved cells and none of the new ones.
            for (QDTableCellBody* cell = before.GetTableCellBody(); cell; cell = NextCellOf(cell))
                cell->ShiftToRow(cell->GetRowIndex() + count);
        }
        return 0;
    });
    // Cells moved: whatever was found among the children by place is stale. The new cells are one
    // run: placing it walks no cell below.
    NoteChildChange();
    // Done after a failure too, since cells linked before it are already children. An earlier
    // failure keeps precedence over one from here.
    if (QDRESULT placed = IndexLinkedChildren(firstMade); placed && !status)
        status = placed;
    if (status)
        return QDReport(status);
    // The count rises after success alone, and before KeepCells, which records it with the list.
    Rows += count;
    if (!byPlace.empty()) {
        // The new rows' cells take their places, and those below follow them whole rows on.
        byPlace.insert(byPlace.begin() + (ptrdiff_t)((size_t)start * Columns), made.begin(), made.end());
        // The list has been widened at start * Columns: with three columns and start 1, the new
        // cells begin at place 3.
        KeepCells(std::move(byPlace), std::move(numbers));
    }
    return 0;
}

QDRESULT QDTableBody::AppendRows(DWORD count)
{
    if (count == 0)
        return QDReport(QDERR_CANNOT_INSERT_APPEND_ZERO);
    // Reaching the limit exactly is allowed; passing it is refused before anything changes.
    if (Rows + count > QDTABLE_MAX_ROWS)
        return QDReport(QDERR_COUNT_PLUS_EXISITING_ROWS);
    // The cells by place, when they hold the table as it stands, stay so: taken out while the new
    // cells are linked (lookups meanwhile walk the children), put back with the new ones behind.
    std::vector<QDTableCellBody*> byPlace, made;
    std::vector<QDTableRowNumber> numbers;  // the shared number of each row, the new ones behind
    QDRESULT status = Guarded([&]() -> QDRESULT {
        std::vector<CDTABLECELL> templates(Columns);
        for (DWORD column = 0; column < Columns; ++column)
            if (QDRESULT read = GetTableCell(0, column)->GetCDTableCell(&templates[column]))
                return read;
        // The list is taken out just when it matches the table as it stands. Left empty, `byPlace`
        // tells the rest of this method to go without it.
        if (CellsCurrent()) {
            byPlace = std::move(Cells);
            numbers = std::move(RowNumbers);
            CellsValid = false;
        }
        // The last cell, found from the end: a long table's cells are not walked.
        QDTableCellBody* last = nullptr;
        for (QDRTObjectBody* child = LastChild.GetRTObjectBody(); child && !last; child = child->PreviousSiblingBody())
            if (child->IsType(QDRTTYPE_TABLE_CELL))
                last = dynamic_cast<QDTableCellBody*>(child);
        // A table without cells gives the bare warning, which is returned below without being
        // reported.
        if (!last)
            return QDWARN_NOT_FOUND;
        QDTableCell after(last);
        ColumnIDs referred(Columns);
        made.reserve((size_t)count * Columns);
        // The new rows are numbered from the present count; Rows itself stays as it was until the
        // end.
        for (DWORD row = Rows; row < Rows + count; ++row) {
            if (!byPlace.empty())
                numbers.emplace_back(row);
            for (DWORD column = 0; column < Columns; ++column) {
                QDTableCell cell(new QDTableCellBody(row, column, templates[column]));
                if (QDRESULT placed = after.GetTableCellBody()->LinkNextSibling(&cell))
                    return placed;
                // Collected with or without the list by place, because the first of them marks the
                // start of the run to be indexed.
                made.push_back(cell.GetTableCellBody());
                if (!byPlace.empty())
                    cell.GetTableCellBody()->JoinRow(numbers.back());
                referred.Fill(cell.GetTableCellBody());
                // The next cell goes behind this one, which gives the same left-to-right order as
                // in the rows above.
                after = cell;
            }
        }
        return 0;
    });
    // Runs after a failed walk as well, for the cells that did get linked; null stands for none.
    if (QDRESULT placed = IndexLinkedChildren(made.empty() ? nullptr : made.front()); placed && !status)
        status = placed;
    if (status)
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    Rows += count;
    if (!byPlace.empty()) {
        byPlace.insert(byPlace.end(), made.begin(), made.end());
        KeepCells(std::move(byPlace), std::move(numbers));
    }
    return 0;
}

QDRESULT QDTableBody::DeleteRows(DWORD start, DWORD count)
{
    if (QDRESULT refused = RefusedDeletion(start, count, Rows, QDERR_ROW_POSITION_OUT_RANGE))
        return QDReport(refused);
    std::vector<QDTableCellBody*> byPlace;  // the cells by place, while rows go and the rest move up
    std::vector<QDTableRowNumber> numbers;  // with them, the shared number of each row
    QDRESULT status = Guarded([&]() -> QDRESULT {
        std::vector<QDPABDefinition> held;
        WORD first = 0;
        // The definitions have to be rescued if the first row goes and holds some. Otherwise
        // `held` stays empty, which the steps below read as nothing to hand over.
        if (start == 0 && GetTableCell(0, 0)->HasPABDefinition(first))
            held.resize(Columns);
        QDTableCellBody* cell = GetTableCell(start, 0);
        // Taken out while the rows go (lookups meanwhile walk the children); put back without them.
        if (CellsCurrent()) {
            byPlace = std::move(Cells);
            numbers = std::move(RowNumbers);
            CellsValid = false;
        }
        while (cell && cell->GetRowIndex() < start + count) {
            // The successor is fetched while the cell is still linked.
            QDTableCellBody* next = NextCellOf(cell);
            if (cell->GetRowIndex() == 0 && !held.empty() && cell->GetColumnIndex() < held.size()) {
                // The definition must be taken out before its cell goes; the cells left in the
                // column still refer to its id.
                QDRESULT removed = cell->RemoveParagraphDefinition(&held[cell->GetColumnIndex()]);
                if (removed && removed != QDWARN_NOT_FOUND)
                    return removed;
            }
            QDTableCell gone(cell);
            if (QDRESULT removed = gone.RemoveThis(0))
                return removed;
            cell = next;
        }
        // The rows below move up. With the cells by place their shared numbers move, and of the
        // cells only those of a new first row are visited (to take the definitions); without,
        // every cell below moves by itself.
        if (!byPlace.empty()) {
            // Deleting rows 1 and 2 of five turns 3 and 4 into 1 and 2; erasing the two entries
            // leaves 0, 1, 2. The order matters: the erase shifts the entries that the loop
            // addresses.
            for (size_t at = start + count; at < numbers.size(); ++at)
                numbers[at].Set(numbers[at].Get() - count);
            numbers.erase(numbers.begin() + (ptrdiff_t)start, numbers.begin() + (ptrdiff_t)(start + count));
            if (held.empty() || !cell)
                return 0;
            // `cell` is the first one behind the deleted rows. The numbers have already moved, so
            // its row reads 0 here, which InsertParagraphDefinition asserts.
            for (DWORD column = 0; column < Columns && cell && cell->GetRowIndex() == 0; ++column) {
                const DWORD at = cell->GetColumnIndex();
                if (at < held.size() && !held[at].IsNull())
                    if (QDRESULT placed = cell->InsertParagraphDefinition(&held[at]))
                        return placed;
                cell = NextCellOf(cell);
            }
            return 0;
        }
        // Rows are counted afresh at each cell of column 0, starting one below `start`. The
        // counter is signed because it begins at -1 when the first row goes.
        long long row = (long long)start - 1;
        for (; cell; cell = NextCellOf(cell)) {
            if (cell->GetColumnIndex() == 0)
                ++row;
            // The cell is moved before it takes a definition, since InsertParagraphDefinition
            // expects it to stand in row 0.
            cell->ShiftToRow((DWORD)row);
            const DWORD column = cell->GetColumnIndex();
            if (row == 0 && column < held.size() && !held[column].IsNull())
                if (QDRESULT placed = cell->InsertParagraphDefinition(&held[column]))
                    return placed;
        }
        return 0;
    });
    // Cells moved up: whatever was found among the children by place is stale.
    NoteChildChange();
    // On failure the row count and the list by place are left alone; the list taken out above is
    // not put back.
    if (status)
        return QDReport(status);
    // Lowered before KeepCells, which stores the new count with the shortened list.
    Rows -= count;
    if (!byPlace.empty()) {
        // The places of the rows that went close up: those below follow whole rows earlier.
        byPlace.erase(byPlace.begin() + (ptrdiff_t)((size_t)start * Columns),
                      byPlace.begin() + (ptrdiff_t)((size_t)(start + count) * Columns));
        KeepCells(std::move(byPlace), std::move(numbers));
    }
    return 0;
}

/* ---- columns ---- */

QDRESULT QDTableBody::InsertColumns(DWORD start, DWORD count)
{
    if (start >= Columns)
        return QDReport(QDERR_COLUMN_POSITION_OUT_RANGE);
    if (count == 0)
        return QDReport(QDERR_CANNOT_INSERT_APPEND_ZERO);
    if (Columns + count > QDTABLE_MAX_COLS)
        return QDReport(QDERR_COUNT_PLUS_EXISITING_COLUMNS);
    // Widths are about to change, and with them the margins in the paragraph definitions. Tables
    // that share these definitions must be given their own first, or their text would move too.
    if (QDRESULT status = CheckTablePABDefinitions(1))
        return status;
    const DWORD columns = Columns;
    QDRESULT status = Guarded([&]() -> QDRESULT {
        const DWORD width = GetTableWidth();
        const int automatic = GetAutomaticWidth();
        const DWORD spacing = GetColumnSpacing();
        // Under automatic width the columns shrink so that the table keeps its width; otherwise
        // the factor is 1 and the table grows by the new columns.
        const double scale = automatic ? GetAddCellScaler(width, start, count) : 1.0;
        DWORD x0 = 0;
        QDThrowIfError(FirstCell()->GetLeftMargin(x0));
        // Every cell's place, the new ones included, before anything moves.
        std::vector<Edges> planned;
        long long x = 0;
        // A dry run of the walk further down. Doing it first means that a column too narrow or an
        // edge past 65535 is refused with the table unchanged.
        for (QDTableCellBody* cell = FirstCell(); cell; cell = NextCellOf(cell)) {
            const CDTABLECELL record = RecordOf(cell);
            if (cell->GetColumnIndex() == 0)
                x = x0;
            const long long w = Scaled(WidthOf(record), scale);
            // New columns take the scaled width of the column they push aside and stand before it.
            // With factor 1, spacing 50 and cells at 100..1100 and 1200..2200, one column inserted
            // at 1 gets 1200..2200 and the old one moves to 2300..3300.
            if (cell->GetColumnIndex() == start)
                for (DWORD k = 0; k < count; ++k, x += w + 2 * spacing)
                    planned.push_back({nullptr, x, x + w});
            planned.push_back({cell, x, x + w});
            x += w + 2 * spacing;
        }
        if (QDRESULT checked = CheckEdges(planned, kNarrowestCell))
            return checked;

        CountGuard guard(Columns, columns + count);
        // The ids of the new columns' definitions, from their cells in the first row.
        std::vector<WORD> ids(count, 0);
        // `at` is the left edge for the next cell and `j` its column number in the widened table;
        // both start over with each row.
        DWORD at = 0, row = 0, j = 0;
        for (QDTableCellBody* cell = FirstCell(); cell; cell = NextCellOf(cell)) {
            if (cell->GetColumnIndex() == 0) {
                at = x0;
                j = 0;
                row = cell->GetRowIndex();
            } else {
                ++j;
            }
            // The old width and share are read before this cell is rescaled further down, and
            // scaled here for the new cells.
            if (j == start) {
                DWORD old = 0;
                if (QDRESULT read = cell->GetCellWidth(old))
                    return read;
                const DWORD w = (DWORD)Scaled(old, scale);
                const DWORD f = (DWORD)Scaled(cell->GetFractionalWidth(), scale);
                for (DWORD k = 0; k < count; ++k, ++j) {
                    QDTableCell fresh(new QDTableCellBody(row, j));
                    // Each new cell goes directly before the old one, so several end up in
                    // ascending order. The walk continues behind the old cell and does not meet
                    // them.
                    if (QDRESULT placed = cell->LinkPreviousSibling(&fresh))
                        return placed;
                    // The first row starts with 0 here; the id that comes back is passed to the
                    // cells of the same new column in the rows below.
                    ids[k] = fresh.GetTableCellBody()->AddCellRecord(at, at + w, f, kInset, ids[k]);
                    at += w + 2 * spacing;
                }
            }
            // `j` has already been moved past the new columns: with start 1 and count 2, the old
            // column 1 becomes 3.
            if (cell->GetColumnIndex() >= start)
                if (QDRESULT moved = cell->ChangeColumnIndex(j))
                    return moved;
            if (QDRESULT moved = cell->UpdateMarginsScalar(at, scale, spacing, kInset, width, automatic))
                return moved;
        }
        // The last step of the walk: from here the raised count is final.
        guard.Keep(columns + count);
        return 0;
    });
    // The children are indexed even if the walk failed, and its failure is the one reported.
    if (QDRESULT placed = IndexLinkedChildren(); placed && !status)
        status = placed;
    return status ? QDReport(status) : 0;
}

QDRESULT QDTableBody::AppendColumns(DWORD count)
{
    if (count == 0)
        return QDReport(QDERR_CANNOT_INSERT_APPEND_ZERO);
    if (Columns + count > QDTABLE_MAX_COLS)
        return QDReport(QDERR_COUNT_PLUS_EXISITING_COLUMNS);
    // As in InsertColumns, shared definitions are separated before margins change.
    if (QDRESULT status = CheckTablePABDefinitions(1))
        return status;
    const DWORD columns = Columns;
    const DWORD lastColumn = columns - 1;
    QDRESULT status = Guarded([&]() -> QDRESULT {
        const DWORD width = GetTableWidth();
        const DWORD spacing = GetColumnSpacing();
        // The existing columns make room whether or not the table fills the window.
        const double scale = GetAddCellScaler(width, lastColumn, count);
        DWORD x0 = 0;
        QDThrowIfError(FirstCell()->GetLeftMargin(x0));
        const int automatic = GetAutomaticWidth();
        std::vector<Edges> planned;
        long long x = 0;
        // Plans the old cells at their reduced widths and, behind the last one in a row, the new
        // columns at that cell's width.
        for (QDTableCellBody* cell = FirstCell(); cell; cell = NextCellOf(cell)) {
            const CDTABLECELL record = RecordOf(cell);
            if (cell->GetColumnIndex() == 0)
                x = x0;
            const long long w = Scaled(WidthOf(record), scale);
            planned.push_back({cell, x, x + w});
            x += w + 2 * spacing;
            if (cell->GetColumnIndex() == lastColumn)
                for (DWORD k = 0; k < count; ++k, x += w + 2 * spacing)
                    planned.push_back({nullptr, x, x + w});
        }
        if (QDRESULT checked = CheckEdges(planned, kNarrowestCell))
            return checked;

        CountGuard guard(Columns, columns + count);
        std::vector<WORD> ids(count, 0);
        DWORD at = 0;
        for (QDTableCellBody* cell = FirstCell(); cell; cell = NextCellOf(cell)) {
            if (cell->GetColumnIndex() == 0)
                at = x0;
            // The last column is rescaled before its followers are made, which leaves `at` on the
            // first new cell's left edge.
            if (QDRESULT moved = cell->UpdateMarginsScalar(at, scale, spacing, kInset, width, automatic))
                return moved;
            if (cell->GetColumnIndex() != lastColumn)
                continue;
            // Width and share are read back after the rescaling, so the new cells take them as
            // they are, without the factor.
            DWORD w = 0;
            if (QDRESULT read = cell->GetCellWidth(w))
                return read;
            const DWORD f = cell->GetFractionalWidth();
            QDTableCell after(cell);
            // Counted from 1 so that lastColumn + k is the new column's number; the ids therefore
            // sit at k - 1.
            for (DWORD k = 1; k <= count; ++k) {
                QDTableCell fresh(new QDTableCellBody(cell->GetRowIndex(), lastColumn + k));
                if (QDRESULT placed = after.GetTableCellBody()->LinkNextSibling(&fresh))
                    return placed;
                ids[k - 1] = fresh.GetTableCellBody()->AddCellRecord(at, at + w, f, kInset, ids[k - 1]);
                at += w + 2 * spacing;
                after = fresh;
            }
            // Jumps over the cells just added. The walk would otherwise meet them and scale them a
            // second time.
            cell = after.GetTableCellBody();
        }
        guard.Keep(columns + count);
        return 0;
    });
    if (QDRESULT placed = IndexLinkedChildren(); placed && !status)
        status = placed;
    return status ? QDReport(status) : 0;
}

QDRESULT QDTableBody::DeleteColumns(DWORD start, DWORD count)
{
    if (QDRESULT refused = RefusedDeletion(start, count, Columns, QDERR_COLUMN_POSITION_OUT_RANGE))
        return QDReport(refused);
    if (QDRESULT status = CheckTablePABDefinitions(1))
        return status;
    QDRESULT status = Guarded([&]() -> QDRESULT {
        const DWORD width = GetTableWidth();
        const int automatic = GetAutomaticWidth();
        // The remaining columns widen to fill the table under automatic width; otherwise they keep
        // their widths and the table gets narrower.
        const double scale = automatic ? GetDeleteCellScaler(width, start, count) : 1.0;
        const DWORD spacing = GetColumnSpacing();
        // Judges by the cell's present column number, so it must be asked before ChangeColumnIndex
        // renumbers that cell.
        const auto deleted = [&](const QDTableCellBody* cell) {
            return cell->GetColumnIndex() >= start && cell->GetColumnIndex() < start + count;
        };
        std::vector<Edges> planned;
        long long x = 0;
        for (QDTableCellBody* cell = FirstCell(); cell; cell = NextCellOf(cell)) {
            const CDTABLECELL record = RecordOf(cell);
            // The row's left edge is taken from column 0 before the cell may be skipped, so the
            // first column that stays begins where the deleted one did.
            if (cell->GetColumnIndex() == 0)
                x = record.LeftMargin;
            if (deleted(cell))
                continue;
            const long long w = Scaled(WidthOf(record), scale);
            planned.push_back({cell, x, x + w});
            x += w + 2 * spacing;
        }
        if (QDRESULT checked = CheckEdges(planned, kNarrowestCell))
            return checked;

        DWORD at = 0;
        for (QDTableCellBody* cell = FirstCell(); cell;) {
            // Fetched first, because the cell may be gone by the end of this step.
            QDTableCellBody* next = NextCellOf(cell);
            const DWORD column = cell->GetColumnIndex();
            // As in the plan, the starting edge is read from column 0 before that cell is removed.
            if (column == 0)
                QDThrowIfError(cell->GetLeftMargin(at));
            if (deleted(cell)) {
                QDTableCell gone(cell);
                if (QDRESULT removed = gone.RemoveThis(0))
                    return removed;
            } else {
                if (QDRESULT moved = cell->UpdateMarginsScalar(at, scale, spacing, kInset, width, automatic))
                    return moved;
                // Columns behind the gap close up: after deleting columns 1 and 2, column 3
                // becomes 1.
                if (column >= start + count)
                    if (QDRESULT moved = cell->ChangeColumnIndex(column - count))
                        return moved;
            }
            cell = next;
        }
        return 0;
    });
    if (status)
        return QDReport(status);
    // Lowered once the walk has succeeded; until then the count covers the old columns.
    Columns -= count;
    return 0;
}

/* ---- definitions shared with neighbouring tables ---- */

int QDTableBody::HasPABDefinitions(WORD& id)
{
    // The first cell stands for the table: definitions are taken to be present for the columns
    // together or not at all.
    return GetTableCell(0, 0)->HasPABDefinition(id);
}

QDRESULT QDTableBody::GetFirstPABReference(WORD& id)
{
    QDTableCellBody* cell = FirstCell();
    if (!cell)
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    return cell->GetPABReferencePABID(id);
}

int QDTableBody::ContainsPABDef(WORD id)
{
    // Looks through the cells of all rows, not just the first, for a definition with this id.
    for (QDTableCellBody* cell = FirstCell(); cell; cell = NextCellOf(cell))
        if (cell->ContainsPABDef(id))
            return 1;
    return 0;
}

int QDTableBody::ContainsPABRef(WORD id)
{
    // The first cell's reference decides whether this table uses a set of definitions. A table
    // without cells uses none.
    QDTableCellBody* cell = FirstCell();
    return cell ? cell->ContainsPABRef(id) : 0;
}

// Copies the definitions of the first row column by column into this table's first row. The
// references are not changed, so they must already name the ids that come with the copies.
QDRESULT QDTableBody::CopyPABDefs(QDTable& from)
{
    QDTableBody* source = from.GetTableBody();
    for (DWORD column = 0; column < source->GetColumnCount(); ++column) {
        QDPABDefinition copy;
        if (!source->GetTableCell(0, column)->CopyPABDef(&copy))
            QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
        if (!GetTableCell(0, column)->InsertPABDef(copy))
            QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    }
    return 0;
}

namespace {

using TableSearch = QDRESULT (QDRTBaseContainerBody::*)(const QDRTObject&, QDRTTYPE, QDRTObject&) const;

/* The nearest table on one side of `table` in `container`, by `search`: 1 with the table, 0 when
 * there is none or no container, or the failure of the search. */
int NeighbourTable(QDTableBody* table, const QDRTObject& container, TableSearch search, QDTable* out)
{
    // A table that stands in no container, or in one of another kind, simply has no neighbours.
    auto* parent = dynamic_cast<QDRTBaseContainerBody*>(container.GetRTObjectBody());
    if (!parent)
        return 0;
    QDRTObject found;
    // `search` is FindPrevious or FindNext of the container; one function thus serves both
    // directions.
    QDRESULT status = (parent->*search)(QDRTObject(table), QDRTTYPE_TABLE, found);
    if (status == QDWARN_NOT_FOUND)
        return 0;
    // The status travels in the int result, so callers must test for 0 and 1 and treat another
    // value as a failure.
    if (status)
        return (int)status;
    *out = found;
    return 1;
}

}  // namespace

int QDTableBody::FindPreviousTable(QDTable* out)
{
    return NeighbourTable(this, ParentContainer, &QDRTBaseContainerBody::FindPrevious, out);
}

int QDTableBody::FindNextTable(QDTable* out)
{
    return NeighbourTable(this, ParentContainer, &QDRTBaseContainerBody::FindNext, out);
}

// This overload and the next start from the given table instead of this one, so a search can go on
// from the last table found.
int QDTableBody::FindPreviousTable(const QDTable& table, QDTable* out)
{
    return table.GetTableBody()->FindPreviousTable(out);
}

int QDTableBody::FindNextTable(const QDTable& table, QDTable* out)
{
    return table.GetTableBody()->FindNextTable(out);
}

/* A failed search for a neighbour is a failure, never a table found. */
QDRESULT QDTableBody::CheckTablePABDefinitions(int reset)
{
    // Ends the sharing of paragraph definitions with other tables, so that this table's margins
    // can change without moving theirs. The column and layout setters call it before they change
    // anything.
    QDRichText item;
    QDRESULT status = GetRichTextItem(&item);
    // A table that is in no rich text item has no neighbours to share with.
    if (status == QDWARN_NOT_FOUND)
        return 0;
    if (status)
        return QDReport(status);
    status = Guarded([&]() -> QDRESULT {
        QDTable self(this);
        WORD id = 0;
        QDTable at = self;
        // This table owns the definitions, so the nearest later table that refers to them gets
        // copies. Just this table is renumbered afterwards; the other keeps its references, which
        // name the ids of the copies.
        if (HasPABDefinitions(id)) {
            for (;;) {
                QDTable next;
                const int found = FindNextTable(at, &next);
                // The warning skips the renumbering below and is turned into success at the end.
                if (found == 0)
                    return QDWARN_NOT_FOUND;
                if (found != 1)
                    return (QDRESULT)found;
                if (next.GetTableBody()->ContainsPABRef(id)) {
                    if (QDRESULT copied = next.GetTableBody()->CopyPABDefs(self))
                        return copied;
                    break;
                }
                at = next;
            }
        } else {
            // This table borrows its definitions. The id its first cell names is looked for in
            // earlier tables, nearest first, and the definitions found are copied here.
            if (QDRESULT got = GetFirstPABReference(id))
                return got;
            for (;;) {
                QDTable previous;
                const int found = FindPreviousTable(at, &previous);
                // The reference names an id that no earlier table defines, so the text has no
                // margins to go by: an error, unlike the case above.
                if (found == 0)
                    return QDERR_RICH_TEXT_OBJECT_INVALID;
                if (found != 1)
                    return (QDRESULT)found;
                if (previous.GetTableBody()->ContainsPABDef(id)) {
                    if (QDRESULT copied = CopyPABDefs(previous))
                        return copied;
                    break;
                }
                at = previous;
            }
        }
        // With its own set in place the table gets fresh ids, so that its definitions and the
        // other table's no longer carry the same ones.
        return reset ? ResetAllTablePABIDs() : 0;
    });
    // No later table uses the definitions: nothing to copy or renumber.
    if (status == QDWARN_NOT_FOUND)
        return 0;
    return status ? QDReport(status) : 0;
}

QDRESULT QDTableBody::ResetAllTablePABIDs()
{
    QDRichText item;
    if (GetRichTextItem(&item) || item.IsNull())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    // The new id of each column, 0 until its first-row cell has been met. The walk begins in the
    // first row, so later rows find theirs filled in.
    std::vector<WORD> ids(Columns, 0);
    QDTableCellBody* cell = FirstCell();
    if (!cell)
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    for (;;) {
        const DWORD column = cell->GetColumnIndex();
        // A cell numbered past the table's columns would index outside `ids`.
        if (column >= ids.size())
            return QDReport(QDERR_CORRUPT);
        QDRTObject definition;
        QDRESULT status = cell->FindFirst(QDRTTYPE_PAB_DEFINITION, definition);
        QDRTObject reference;
        // The reference is looked for before the definition's status is judged: a cell without one
        // ends the work whether or not it has a definition.
        QDRESULT found = cell->FindFirst(QDRTTYPE_PAB_REFERENCE, reference);
        if (found)
            return found == QDWARN_NOT_FOUND ? found : QDReport(found);
        WORD id;
        if (status == 0) {
            id = cell->GetNewPABID();
            if (id == 0)
                return QDReport(QDERR_OUT_OF_RANGE);
            // A definition in a lower row gets an id of its own, which its own reference follows,
            // but it does not become the column's.
            if (cell->GetRowIndex() == 0)
                ids[column] = id;
            if ((status = QDPABDefinition(definition).SetPABID(id)))
                return QDReport(status);
        } else if (status == QDWARN_NOT_FOUND) {
            // A first-row cell without a definition keeps the id it refers to for its column.
            if (ids[column] == 0)
                ids[column] = qdrtcb::RecordID(reference.GetRTObjectBody());
            // A cell without a definition follows its column's new id from the first row.
            id = ids[column];
        } else {
            return QDReport(status);
        }
        if ((status = QDPABReference(reference).SetPABID(id)))
            return QDReport(status);
        // The cells are expected side by side. The first sibling that is not a cell ends the work
        // with success, while running out of siblings is an error: something must follow the last
        // cell.
        QDRTObject next;
        cell->GetNextSibling(&next);
        if (next.IsNull())
            return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
        if (!next.IsType(QDRTTYPE_TABLE_CELL))
            return 0;
        cell = dynamic_cast<QDTableCellBody*>(next.GetRTObjectBody());
    }
}

QDRESULT QDTableBody::ResetPABIDs()
{
    QDRichText item;
    if (GetRichTextItem(&item) || item.IsNull())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    // Sized for the widest table allowed rather than for this one, hence the test of the column
    // below.
    WORD ids[QDTABLE_MAX_COLS] = {};
    for (QDTableCellBody* cell = FirstCell(); cell; cell = NextCellOf(cell)) {
        const DWORD column = cell->GetColumnIndex();
        // A stored first row wider than any table may be has no id to remember.
        if (column >= QDTABLE_MAX_COLS)
            return QDReport(QDERR_CORRUPT);
        WORD id = 0;
        QDRTObject definition;
        // A first-row cell counts as having a definition without being searched, so it gets a new
        // id even when it has just a reference. This is where the method differs from
        // ResetAllTablePABIDs.
        QDRESULT status = cell->GetRowIndex() == 0 ? 0 : cell->FindFirst(QDRTTYPE_PAB_DEFINITION, definition);
        if (status && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        if (status == 0) {
            if ((id = cell->GetNewPABID()) == 0)
                return QDReport(QDERR_OUT_OF_RANGE);
            if (cell->GetRowIndex() == 0)
                ids[column] = id;
        } else {
            // Lower cells without a definition take the id given to their column in the first row.
            id = ids[column];
        }
        if ((status = cell->SetPABID(id)))
            return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    }
    return 0;
}

/* ---- layout ---- */

QDRESULT QDTableBody::SetRowSpacing(DWORD spacing)
{
    // Changes the table's record alone: cells store left and right edges but nothing vertical, so
    // none has to move.
    if (spacing > kMostSpacing)
        return QDReport(QDERR_CELL_SPACING_EXCEEDS_MAXIMUM);
    CDTABLEBEGIN record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLEBEGIN, &record, 0))
        return QDReport(status);
    // The flag tells which fields are in force: with it the newer spacing fields, without it the
    // old ones.
    const bool current = record.Flags & CDTABLE_FLAG_SPACING;
    if ((current ? record.RowSpacing : record.OldRowSpacing) == spacing)
        return 0;
    if (current) {
        // The exact value goes into the newer field and a raised one into the old: a spacing of 20
        // is stored as 20 and 60.
        record.RowSpacing = (WORD)spacing;
        record.OldRowSpacing = (WORD)std::max<DWORD>(spacing, kOldRowFloor);
    } else {
        record.OldRowSpacing = (WORD)spacing;
    }
    return QDReport(WriteODS(ODS_CDTABLEBEGIN, &record, 0, record.Length));
}

QDRESULT QDTableBody::SetColumnSpacing(DWORD spacing)
{
    if (spacing > kMostSpacing)
        return QDReport(QDERR_CELL_SPACING_EXCEEDS_MAXIMUM);
    CDTABLEBEGIN record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLEBEGIN, &record, 0))
        return QDReport(status);
    const bool current = record.Flags & CDTABLE_FLAG_SPACING;
    const DWORD old = current ? record.ColumnSpacing : record.OldColumnSpacing;
    if (old == spacing)
        return 0;
    // Called once the spacing is known to differ, so an unchanged value costs no new ids.
    if (QDRESULT status = CheckTablePABDefinitions(1))
        return status;
    // The cells' new edges are worked out and checked before the record changes.
    std::vector<Edges> planned;
    // The plan serves as a check here and is then dropped. UpdateHorizCellSpacing works it out
    // again from the same two spacings and the still unchanged cells, and so arrives at the same
    // edges.
    if (QDRESULT status = SpacingEdges(old, spacing, &planned))
        return status;
    if (current) {
        record.ColumnSpacing = (WORD)spacing;
        record.OldColumnSpacing = (WORD)std::max<DWORD>(spacing, kOldColumnFloor);
    } else {
        record.OldColumnSpacing = (WORD)spacing;
    }
    if (QDRESULT status = WriteODS(ODS_CDTABLEBEGIN, &record, 0, record.Length))
        return QDReport(status);
    return UpdateHorizCellSpacing(old, spacing, kInset);
}

/* Under automatic width each cell gives up twice the growth of the spacing, so the table keeps
 * its width whatever the spacing was before. A cell that would shrink to 360 twips or less, or turn
 * inside out, is refused before any cell moves. */
QDRESULT QDTableBody::SpacingEdges(DWORD oldSpacing, DWORD newSpacing, std::vector<Edges>* planned) const
{
    QDRESULT status = Guarded([&]() -> QDRESULT {
        const int automatic = GetAutomaticWidth();
        const long long left = GetLeftMargin();
        // Signed, since the spacing may shrink, in which case the cells widen.
        const long long growth = (long long)newSpacing - (long long)oldSpacing;
        long long x = 0;
        for (QDTableCellBody* cell = FirstCell(); cell; cell = NextCellOf(cell)) {
            const CDTABLECELL edges = RecordOf(cell);
            const long long w = (long long)edges.RightMargin - edges.LeftMargin;
            // The first cell stands one new spacing inside the table's left margin.
            if (cell->GetColumnIndex() == 0)
                x = (long long)newSpacing + left;
            // From spacing 50 to 80 the growth is 30, and a width of 1400 becomes 1340. Cell and
            // spacing together still take 1500, before 1400 + 100 and now 1340 + 160.
            const long long narrowed = automatic ? w - 2 * growth : w;
            // The lower bound applies to cells that get narrower. One that was narrow before and
            // keeps its width or gains some does not block the change.
            if (narrowed < w && narrowed <= kNarrowestCell)
                return narrowed < 0 ? QDERR_LEFT_MARGIN_CANNOT_GREATER : QDERR_COLUMN_WIDTH_TOO_SMALL;
            planned->push_back({cell, x, x + narrowed});
            x += narrowed + 2 * (long long)newSpacing;
        }
        // With -1 just the order of the edges and the last position are tested, because narrow
        // cells have been dealt with above.
        return CheckEdges(*planned, -1);
    });
    return status ? QDReport(status) : 0;
}

// The new spacing must already be in the table's record or be about to go there; this method moves
// the cells and nothing else.
QDRESULT QDTableBody::UpdateHorizCellSpacing(DWORD oldSpacing, DWORD newSpacing, DWORD inset)
{
    std::vector<Edges> planned;
    if (QDRESULT status = SpacingEdges(oldSpacing, newSpacing, &planned))
        return status;
    QDRESULT last = 0;
    QDRESULT status = Guarded([&]() -> QDRESULT {
        for (const Edges& edges : planned) {
            QDRESULT moved = edges.cell->UpdateHorizCellSpacing((DWORD)edges.left, (DWORD)edges.right, inset);
            // A warning does not stop the walk, which would leave the rows with different spacing.
            // The last one met is returned after the cells have moved.
            if (QDIsError(moved))
                return moved;
            // A first-row cell without a definition of its own still moves with the others.
            if (moved)
                last = moved;
        }
        return 0;
    });
    if (status)
        return QDReport(status);
    return last;
}

/* The margin test comes before the record changes, so a refused margin leaves the table as it
 * was. */
QDRESULT QDTableBody::SetLeftMargin(DWORD margin)
{
    QDRESULT status = Guarded([&]() -> QDRESULT {
        const int automatic = GetAutomaticWidth();
        CDTABLEBEGIN record{};
        if (QDRESULT read = ReadODS(ODS_CDTABLEBEGIN, &record, 0))
            return read;
        const DWORD spacing = GetColumnSpacing();
        // Where the first column's left edge will be: one spacing inside the margin.
        const DWORD first = margin + spacing;
        DWORD lastRight = 0, firstLeft = 0;
        if (QDRESULT read = GetTableCell(0, Columns - 1)->GetRightMargin(lastRight))
            return read;
        // Signed arithmetic, because the right side may fall below zero. With two columns and a
        // last right edge of 3000, the first column may start at 1560 at the most.
        if (automatic && (long long)first > (long long)lastRight - (long long)Columns * kLeastColumnUnderMargin)
            return QDERR_LEFT_MARGIN_CANNOT_GREATER;
        if (QDRESULT read = GetTableCell(0, 0)->GetLeftMargin(firstLeft))
            return read;
        record.LeftMargin = (WORD)margin;
        // The cells already stand where the new margin wants them, so writing the record is
        // enough.
        if (margin + spacing == firstLeft)
            return WriteODS(ODS_CDTABLEBEGIN, &record, 0, record.Length);
        const DWORD width = GetTableWidth();
        // Under automatic width the columns adapt to the room left: starting at 600 with a last
        // right edge of 3000 and a width of 3000 gives 0.8. The test above has made sure that the
        // subtraction does not wrap. A fixed table is just shifted.
        const double scale = automatic ? (double)(lastRight - first) / (double)width : 1.0;
        std::vector<Edges> planned;
        long long x = 0;
        for (QDTableCellBody* cell = FirstCell(); cell; cell = NextCellOf(cell)) {
            const CDTABLECELL edges = RecordOf(cell);
            if (cell->GetColumnIndex() == 0)
                x = first;
            const long long w = Scaled(WidthOf(edges), scale);
            planned.push_back({cell, x, x + w});
            x += w + 2 * spacing;
        }
        // Both the record and the cells are still untouched here, so a refusal leaves nothing half
        // done.
        if (QDRESULT checked = CheckEdges(planned, kNarrowestCell))
            return checked;
        if (QDRESULT written = WriteODS(ODS_CDTABLEBEGIN, &record, 0, record.Length))
            return written;
        // Repeats the planned walk, now storing the edges. `width` is the table's width from
        // before the change and serves the shares.
        DWORD at = 0;
        for (QDTableCellBody* cell = FirstCell(); cell; cell = NextCellOf(cell)) {
            if (cell->GetColumnIndex() == 0)
                at = first;
            if (QDRESULT moved = cell->UpdateMarginsScalar(at, scale, spacing, kInset, width, automatic))
                return moved;
        }
        return 0;
    });
    return status ? QDReport(status) : 0;
}

QDRESULT QDTableBody::SetColumnWidth(DWORD column, DWORD width)
{
    if (column >= Columns)
        return QDReport(QDERR_COLUMN_POSITION_OUT_RANGE);
    if (width > kMostSpacing)
        return QDReport(QDERR_CELL_SPACING_EXCEEDS_MAXIMUM);
    if (QDRESULT status = CheckTablePABDefinitions(1))
        return status;
    QDRESULT status = Guarded([&]() -> QDRESULT {
        const int automatic = GetAutomaticWidth();
        const DWORD tableWidth = GetTableWidth();
        if (automatic) {
            if (width > tableWidth)
                return QDERR_COLUMN_WIDTH_CANNOT_EXCEED;
            // The other columns must keep 360 on average. In a table of three columns and 3000
            // twips, a width of 2400 leaves 600 for two, that is 300 each, and is refused.
            if (Columns > 1 && Scaled(tableWidth - width, 1.0 / (Columns - 1)) < kNarrowestCell)
                return QDERR_COLUMN_WIDTH_CANNOT_GREATER;
        }
        const DWORD old = GetColumnWidth(column);
        const DWORD spacing = GetColumnSpacing();
        const DWORD first = GetLeftMargin() + spacing;
        // The others share what the new width leaves them, in proportion. Going from 1000 to 1500
        // in a table of 3000 gives 1500 / 2000 = 0.75. A column as wide as the table would make
        // the divisor zero.
        const double scale =
            automatic && tableWidth != old ? (double)(tableWidth - width) / (double)(tableWidth - old) : 1.0;
        std::vector<Edges> planned;
        long long x = 0;
        for (QDTableCellBody* cell = FirstCell(); cell; cell = NextCellOf(cell)) {
            const CDTABLECELL edges = RecordOf(cell);
            if (cell->GetColumnIndex() == 0)
                x = first;
            // The chosen column takes the width as given; just the others are scaled.
            const long long w = cell->GetColumnIndex() == column
                                    ? (long long)width
                                    : (long long)Scaled(WidthOf(edges), scale);
            planned.push_back({cell, x, x + w});
            x += w + 2 * spacing;
        }
        if (QDRESULT checked = CheckEdges(planned, kNarrowestCell))
            return checked;
        DWORD at = 0;
        for (QDTableCellBody* cell = FirstCell(); cell; cell = NextCellOf(cell)) {
            if (cell->GetColumnIndex() == 0)
                at = first;
            if (cell->GetColumnIndex() == column) {
                if (QDRESULT moved =
                        cell->UpdateMarginsRightMargin(at, at + width, spacing, kInset, tableWidth, automatic))
                    return moved;
                // UpdateMarginsRightMargin does not move the position on as UpdateMarginsScalar
                // does, so it is done here.
                at += width + 2 * spacing;
            } else if (QDRESULT moved = cell->UpdateMarginsScalar(at, scale, spacing, kInset, tableWidth, automatic)) {
                return moved;
            }
        }
        return 0;
    });
    return status ? QDReport(status) : 0;
}

/* The other columns' shares make up the rest of the whole table in proportion. */
QDRESULT QDTableBody::SetFractionalColumnWidth(DWORD column, DWORD width)
{
    QDRESULT status = Guarded([&]() -> QDRESULT {
        // Shares have a meaning under automatic width alone. The warning passes through Guarded
        // and is returned below without being reported.
        if (!GetAutomaticWidth())
            return QDWARN_FUNCTION_NO_OP_UNLESS;
        if (column >= Columns)
            return QDERR_COLUMN_POSITION_OUT_RANGE;
        if (width > kWholeTable)
            return QDERR_FRACTIONAL_WIDTH_EXCEEDS_MAXIMUM;
        const DWORD old = GetFractionalColumnWidth(column);
        // Raising one of three equal shares from 9600 to 14400 gives 14400 / 19200 = 0.75; the
        // others fall to 7200 each and the sum stays 28800. A column that had the whole table
        // leaves nothing to scale.
        const double factor =
            old < kWholeTable ? (double)(kWholeTable - width) / (double)(kWholeTable - old) : 1.0;
        for (QDTableCellBody* cell = FirstCell(); cell; cell = NextCellOf(cell)) {
            // Two overloads are at work: a DWORD sets the share itself, a double multiplies the
            // one the cell has.
            QDRESULT set = cell->GetColumnIndex() == column ? cell->SetFractionalWidth(width)
                                                            : cell->SetFractionalWidth(factor);
            if (set)
                return set;
        }
        return 0;
    });
    if (status == QDWARN_FUNCTION_NO_OP_UNLESS)
        return status;
    return status ? QDReport(status) : 0;
}

QDRESULT QDTableBody::SetAutomaticWidth(int on)
{
    CDTABLEBEGIN record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLEBEGIN, &record, 0))
        return QDReport(status);
    if (on == (int)(record.Flags & CDTABLE_FLAG_AUTO_WIDTH))
        return 0;
    if (on)
        record.Flags |= CDTABLE_FLAG_AUTO_WIDTH;
    else
        record.Flags &= (WORD)~CDTABLE_FLAG_AUTO_WIDTH;
    // The flag is stored before the cells are visited; if one of them fails, the table already has
    // its new mode.
    if (QDRESULT status = WriteODS(ODS_CDTABLEBEGIN, &record, 0, record.Length))
        return QDReport(status);
    QDRESULT status = Guarded([&]() -> QDRESULT {
        // Switching on derives the shares from the edges as they stand, so the cells keep their
        // place. Switching off stores 0 in each cell, for which no width is needed.
        const DWORD width = on ? GetTableWidth() : 0;
        const DWORD spacing = on ? GetColumnSpacing() : 0;
        for (QDTableCellBody* cell = FirstCell(); cell; cell = NextCellOf(cell))
            if (QDRESULT set = cell->SetFractionalWidth(on, spacing, width))
                return set;
        return 0;
    });
    return status ? QDReport(status) : 0;
}

/* Style 2 is neither drawn style: asking for it clears both bits. */
QDRESULT QDTableBody::SetBorderStyle(QDTABLEBORDERSTYLE style)
{
    if (QDRESULT status = CheckTablePABDefinitions(1))
        return status;
    CDTABLEBEGIN record{};
    if (QDRESULT status = ReadODS(ODS_CDTABLEBEGIN, &record, 0))
        return QDReport(status);
    // The style is not stored as such but read from two flag bits; neither of them set means style
    // 2.
    const QDTABLEBORDERSTYLE old = record.Flags & CDTABLE_FLAG_BORDER4   ? QDTABLEBORDERSTYLE_4
                                   : record.Flags & CDTABLE_FLAG_BORDER8 ? QDTABLEBORDERSTYLE_8
                                                                         : QDTABLEBORDERSTYLE_2;
    if (old == style)
        return 0;
    record.Flags &= (WORD)~(CDTABLE_FLAG_BORDER4 | CDTABLE_FLAG_BORDER8);
    if (style == QDTABLEBORDERSTYLE_4)
        record.Flags |= CDTABLE_FLAG_BORDER4;
    else if (style == QDTABLEBORDERSTYLE_8)
        record.Flags |= CDTABLE_FLAG_BORDER8;
    // A record still using the old spacing fields is brought to the newer ones. The values are
    // copied over before the old fields are raised to their floors: an old column spacing of 20
    // ends up as 20 in the new field and 40 in the old.
    if (!(record.Flags & CDTABLE_FLAG_SPACING)) {
        record.Flags |= CDTABLE_FLAG_SPACING;
        record.ColumnSpacing = record.OldColumnSpacing;
        record.RowSpacing = record.OldRowSpacing;
        record.OldColumnSpacing = std::max(record.ColumnSpacing, kOldColumnFloor);
        record.OldRowSpacing = std::max(record.RowSpacing, kOldRowFloor);
    }
    if (QDRESULT status = WriteODS(ODS_CDTABLEBEGIN, &record, 0, record.Length))
        return QDReport(status);
    // Leaving style 2 adds 30 twips and returning to it takes them away; between the two drawn
    // styles the text stays. Equal styles have already returned above.
    const double shift = old == QDTABLEBORDERSTYLE_2 ? kBorderIndent : style == QDTABLEBORDERSTYLE_2 ? -kBorderIndent : 0.0;
    QDRESULT status = Guarded([&]() -> QDRESULT {
        QDRTObject found;
        QDTableCellBody* first = FirstCell();
        QDRESULT search = first ? first->FindFirst(QDRTTYPE_PAB_DEFINITION, found) : QDWARN_NOT_FOUND;
        // The first cell must have a definition even when there is nothing to shift, because
        // CheckTablePABDefinitions has been through this table.
        if (search == QDWARN_NOT_FOUND)
            return QDERR_CORRUPT;
        if (search)
            return search;
        if (shift == 0.0)
            return 0;
        QDPABDefinition definition(found);
        const QDUNITS units = definition.GetUnits();
        // The shift is in twips, so the definition is switched to them for the change and back
        // afterwards.
        if (QDRESULT set = definition.SetUnits(QDUNITS_TWIPS))
            return set;
        QDRESULT set = definition.SetLeftMargin(definition.GetLeftMargin() + shift);
        // The units are restored whether or not the margin could be set, and the first of the two
        // failures is the one returned.
        if (QDRESULT restored = definition.SetUnits(units); set == 0)
            set = restored;
        return set;
    });
    return status ? QDReport(status) : 0;
}

QDRESULT QDTableBody::Outline(QDTABLEBORDERSTYLE style)
{
    if (QDRESULT status = SetBorderStyle(style))
        return status;
    // After the style is set, the cells drop the widths of their inner borders, which leaves the
    // lines around the table.
    return EveryCell([&](QDTableCellBody* cell) { return cell->SetBorderForTableOutline(Columns - 1, Rows - 1); });
}

QDRESULT QDTableBody::Outline(QDTABLEBORDERTYPE type)
{
    // Sets border types instead of widths, and leaves the table's style alone.
    return EveryCell(
        [&](QDTableCellBody* cell) { return cell->SetBorderForTableOutline(Columns - 1, Rows - 1, type); });
}

QDRESULT QDTableBody::SetBackgroundColor(WORD color)
{
    // Also makes transparent cells show the colour, since the cell's setter raises the background
    // flag.
    return EveryCell([&](QDTableCellBody* cell) { return cell->SetBackgroundColor(color); });
}

QDRESULT QDTableBody::SetTransparent()
{
    return EveryCell([&](QDTableCellBody* cell) { return cell->SetTransparent(1); });
}

/* ---- the handle ---- */

DWORD QDTable::Convert(const double& value)
{
    // Lengths from callers come in the table's units and are turned into twips here. Problems are
    // thrown, because the result has no room for a status.
    if (value < 0.0)
        QDThrow(QDERR_INVALID_PARAMETER);
    switch (GetTableBody()->GetUnits()) {
    case QDUNITS_TWIPS:
        // The largest 16-bit value, as positions are stored in 16 bits. Fractions of a twip are
        // cut off here, while the other two units round.
        if (value > 65535.0)
            QDThrow(QDERR_INVALID_PARAMETER);
        return (DWORD)value;
    case QDUNITS_INCHES:
        // 45 inches are 64800 twips; 46 would be 66240 and no longer fit 16 bits.
        if (value > 45.0)
            QDThrow(QDERR_INVALID_PARAMETER);
        return (DWORD)(value * 1440.0 + 0.5);
    case QDUNITS_CENTIMETERS:
        // 115 centimetres come to 65197 twips, just inside 16 bits. One inch given as 2.54 yields
        // 1440.
        if (value > 115.0)
            QDThrow(QDERR_INVALID_PARAMETER);
        return (DWORD)(value / 2.54 * 1440.0 + 0.5);
    default:
        QDThrow(QDERR_CORRUPT);
        return 0;
    }
}

// The way back, without rounding: 720 twips are 0.5 inches or 1.27 centimetres.
double QDTable::Convert(DWORD twips)
{
    switch (GetTableBody()->GetUnits()) {
    case QDUNITS_TWIPS:
        return (double)twips;
    case QDUNITS_INCHES:
        return (double)twips / 1440.0;
    case QDUNITS_CENTIMETERS:
        return (double)twips * 2.54 / 1440.0;
    default:
        QDThrow(QDERR_CORRUPT);
        return 0.0;
    }
}

// A handle without a body gives null and a status, which the forwarding methods below return.
QDTableBody* QDTable::StatusBody(QDRESULT* status) const
{
    if (!GetRTObjectBody()) {
        *status = QDReport(QDERR_NO_BODY);
        return nullptr;
    }
    return GetTableBody();
}

// The arguments are evaluated after the test for a body. That order matters for Convert, which
// reaches through the body to learn the units. What Convert throws leaves the handle's method as
// an exception, not as a status.
#define QDTABLE_FORWARD(Call, Params, Args)                 \
    QDRESULT QDTable::Call Params                           \
    {                                                       \
        QDRESULT status = 0;                                \
        QDTableBody* table = StatusBody(&status);           \
        return table ? table->Call Args : status;           \
    }
// The setters of lengths take a double in the table's units and pass twips on; counts, positions,
// styles and colours go through unchanged.
QDTABLE_FORWARD(InsertRows, (DWORD start, DWORD count), (start, count))
QDTABLE_FORWARD(AppendRows, (DWORD count), (count))
QDTABLE_FORWARD(DeleteRows, (DWORD start, DWORD count), (start, count))
QDTABLE_FORWARD(InsertColumns, (DWORD start, DWORD count), (start, count))
QDTABLE_FORWARD(AppendColumns, (DWORD count), (count))
QDTABLE_FORWARD(DeleteColumns, (DWORD start, DWORD count), (start, count))
QDTABLE_FORWARD(SetLeftMargin, (const double& margin), (Convert(margin)))
QDTABLE_FORWARD(SetRowSpacing, (const double& spacing), (Convert(spacing)))
QDTABLE_FORWARD(SetColumnSpacing, (const double& spacing), (Convert(spacing)))
QDTABLE_FORWARD(SetColumnWidth, (DWORD column, const double& width), (column, Convert(width)))
QDTABLE_FORWARD(SetFractionalColumnWidth, (DWORD column, const double& width), (column, Convert(width)))
QDTABLE_FORWARD(SetAutomaticWidth, (const int on), (on))
QDTABLE_FORWARD(SetBorderStyle, (QDTABLEBORDERSTYLE style), (style))
QDTABLE_FORWARD(Outline, (QDTABLEBORDERSTYLE style), (style))
QDTABLE_FORWARD(Outline, (QDTABLEBORDERTYPE type), (type))
QDTABLE_FORWARD(SetBackgroundColor, (WORD color), (color))
QDTABLE_FORWARD(SetTransparent, (), ())
QDTABLE_FORWARD(UpdateHorizCellSpacing, (DWORD oldSpacing, DWORD newSpacing, DWORD inset),
                (oldSpacing, newSpacing, inset))
#undef QDTABLE_FORWARD
