/*
 * qdrtcb3.cpp: the container engine's way in: the cursors at a container's two ends, the
 * validation of selections, and the insertion of objects and of text at a cursor, which keeps
 * the rich text well formed (a run beside every object, a reference behind every paragraph mark).
 */
#include <algorithm>
#include <vector>

#include "qdnote.h"
#include "qdpabref.h"
#include "qdrtcb.h"

using namespace qdrtcb;

namespace {

// Reports a broken assumption through QDAssert with the caller's line number. A condition that
// holds costs nothing but the test.
void Check(int condition, const char* expression, int line)
{
    if (!condition)
        QDAssert(0, expression, "qdrtcb3", line);
}

// Fetches the neighbour on one side for InsertObject. Standing at the edge of the container is no
// error there, so QDWARN_NOT_FOUND becomes status 0 with a null object in out; other statuses pass
// through unchanged.
[[nodiscard]] QDRESULT Sibling(const QDRTObject& object, bool next, QDRTObject* out)
{
    QDRESULT status = next ? object.GetRTObjectBody()->GetNextSibling(out)
                           : object.GetRTObjectBody()->GetPreviousSibling(out);
    if (status == QDWARN_NOT_FOUND)
        *out = QDRTObject();
    return status == QDWARN_NOT_FOUND ? 0 : status;
}

}  // namespace

/* ---- the two ends ---- */

QDRESULT QDRTContainerBody::GetCursor(QDRTCursor* cursor) const
{
    if (!cursor)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    QDRTObject first;
    // A container without an element has no place for a cursor. The caller's cursor then loses its
    // body, so no earlier position survives the call, and QDWARN_NOT_FOUND goes back without
    // QDReport, because callers such as Insert expect it as an ordinary outcome.
    QDRESULT status = FindFirst(QDRTTYPE_ELEMENT, first);
    if (status) {
        cursor->DeleteBody();
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    }
    QDRTCursor at;
    // An element with an offset is a character of a run, so the cursor is built on the run with
    // that offset; other elements are named by the object itself. The closing 0 puts the cursor in
    // front of the element, where GetEndCursor passes 1 to stand behind it.
    at = first.HasOffset() ? new QDRTCursorBody(RunOf(first), first.GetOffset(), 0) : new QDRTCursorBody(first, 0);
    return QDReport(cursor->Copy(at));
}

QDRESULT QDRTContainerBody::GetEndCursor(QDRTCursor* cursor) const
{
    if (!cursor)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    QDRTObject last;
    QDRESULT status = FindLast(QDRTTYPE_ELEMENT, last);
    if (status) {
        cursor->DeleteBody();
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    }
    if (last.HasOffset()) {
        // The cursor stands behind the run's last character: when that is character 3, the body
        // gets offset 3 and the flag 1. An empty run has no character to stand behind, so its flag
        // stays 0.
        QDStylizedTextBody* run = RunOf(last);
        *cursor = new QDRTCursorBody(run, last.GetOffset(), run->GetByteCount() ? 1 : 0);
    } else {
        *cursor = new QDRTCursorBody(last, 1);
    }
    return 0;
}

/* ---- selections ---- */

namespace {

/* The element right after (before) the cursor: a character of a run, or an object. */
[[nodiscard]] QDRESULT ElementBeside(const QDRTCursor& cursor, bool after, QDRTObject* out)
{
    QDRTCursor copy(cursor);
    QDRTCursorBody* body = copy.GetCursorBody();
    if (QDRESULT status = body->Normalize())
        return status;
    const QDRTObject& position = body->Position;
    // An empty run counts as the element on both sides of a cursor in it. It is returned whole,
    // without an offset, since there is no character to name; a range that ends or starts there
    // therefore takes in the run itself.
    const bool emptyRun = position.HasOffset() && RunOf(position)->GetCharacterCount() == 0;
    if (emptyRun) {
        *out = Whole(position);
        return 0;
    }
    // The normalized position is itself the answer when the cursor stands on its other side. With
    // the cursor in front of character 3, the element after it is character 3, while the one
    // before it has to be searched for below.
    if (after ? !body->After : body->After) {
        *out = position;
        return 0;
    }
    // The search stays within the cursor's own bound. Running out of objects gives
    // QDWARN_NOT_FOUND, which IsSelectionValid turns into a refused range.
    return after ? qdrtcb::FindNext(body->FindBound(), position, QDRTTYPE_OBJECT, out)
                 : qdrtcb::FindPrevious(body->FindBound(), position, QDRTTYPE_OBJECT, out);
}

// Returns the table cell around an object, or a null object when there is none. A failed lookup
// also gives null, so callers need to test just for null.
QDRTObject CellOf(const QDRTObject& object)
{
    QDRTObject cell;
    if (object.GetRTObjectBody()->FindContainer(QDRTTYPE_TABLE_CELL, &cell) != 0)
        return QDRTObject();
    return cell;
}

/* ---- tables in a selection ---- */

/* The table around a cell; a cell outside a table is damage. */
QDRTObject TableAround(const QDRTObject& cell)
{
    QDRTObject table;
    if (cell.GetRTObjectBody()->FindContainer(QDRTTYPE_TABLE, &table) != 0 || table.IsNull())
        QDThrow(QDERR_CORRUPT);
    return table;
}

/* Whether the cursor stands at the table's start (its end). */
bool AtTableEdge(const QDRTObject& table, const QDRTCursor& cursor, bool end)
{
    // The edge is the table's own first or last cursor position, compared with the given cursor. A
    // table in which no cursor can stand is treated as damage and throws, as opposed to the plain
    // false for a cursor that stands elsewhere.
    QDRTCursor edge;
    const QDRTContainer container(table);
    QDRESULT status = end ? container.GetEndCursor(&edge) : container.GetCursor(&edge);
    if (status == QDWARN_NOT_FOUND)
        QDThrow(QDERR_CORRUPT);
    QDThrowIfError(status);
    return cursor == edge;
}

/*
 * A range may lie inside one cell, or take whole tables: one that starts in a cell must start at
 * its table's very start and one that ends in a cell must end at its table's very end. A table
 * taken whole brings the paragraph mark in front of it, and at its end what follows it up to the
 * next paragraph's text.
 */
bool WholeTables(const QDRTCursor& start, const QDRTCursor& end, QDRTObject* first, QDRTObject* last)
{
    // Moves first and last outward where whole tables are taken. Ends that both lie outside cells,
    // or both in the same cell, are accepted as they are. Two different cells of one table go on
    // to the edge tests, so they pass only as the whole table.
    const QDRTObject startCell = CellOf(*first), endCell = CellOf(*last);
    if (startCell.IsNull() && endCell.IsNull())
        return true;
    if (!startCell.IsNull() && !endCell.IsNull() && startCell == endCell)
        return true;
    // Both edges are tested before first or last is changed, so a range refused with false leaves
    // the caller's two objects as they were.
    QDRTObject startTable, endTable;
    if (!startCell.IsNull()) {
        startTable = TableAround(startCell);
        if (!AtTableEdge(startTable, start, false))
            return false;
    }
    if (!endCell.IsNull()) {
        endTable = TableAround(endCell);
        if (!AtTableEdge(endTable, end, true))
            return false;
    }
    if (!startTable.IsNull()) {
        QDRTObject mark;
        // The start moves from the table's first element to the paragraph mark in front of the
        // table. Without that mark the structure is broken, which throws instead of merely
        // refusing the range.
        startTable.GetRTObjectBody()->GetPreviousSibling(&mark);
        if (mark.IsNull() || !mark.IsType(QDRTTYPE_NEW_PARAGRAPH))
            QDThrow(QDERR_CORRUPT);
        *first = mark;
    }
    if (!endTable.IsNull()) {
        // At least one object must follow a table; it is the least that goes with it. If a
        // reference and then a run with text follow, last becomes the reference; if that run is
        // empty, last becomes the run, provided the condition below holds.
        QDRTObject behind, previous;
        endTable.GetRTObjectBody()->GetNextSibling(&behind);
        if (behind.IsNull())
            QDThrow(QDERR_CORRUPT);
        endTable.GetRTObjectBody()->GetPreviousSibling(&previous);
        QDRTObject run;
        QDRESULT status = qdrtcb::FindNext(TopOf(endTable.GetRTObjectBody()), behind, QDRTTYPE_STYLIZED_TEXT, &run);
        if (status != QDWARN_NOT_FOUND)
            QDThrowIfError(status);
        QDRTObject runNext;
        if (status == 0)
            run.GetRTObjectBody()->GetNextSibling(&runNext);
        // An empty run that opens the next paragraph goes with the table.
        if (status == 0 && RunOf(run) && RunOf(run)->GetCharacterCount() == 0 && (!runNext.IsNull() || !previous.IsNull()))
            *last = Whole(run);
        else
            *last = behind;
    }
    return true;
}

bool IsForbiddenInHotspot(const QDRTObjectBody* body)
{
    return body->IsType(QDRTTYPE_TABLE) || body->IsType(QDRTTYPE_HOTSPOT) || body->IsType(QDRTTYPE_BUTTON) ||
           body->IsType(QDRTTYPE_TABLE_CELL);
}

}  // namespace

// Turns two cursors into the first and last selected objects, their common container and the
// object behind them. It returns 0 when the cursors do not describe a selectable range and throws
// on damage or failed calls. The selection is written at the very end, so a return of 0 leaves it
// untouched.
int QDRTContainerBody::IsSelectionValid(const QDRTCursor& start, const QDRTCursor& end, int splitRuns,
                                        QDRTSelection* selection) const
{
    if (!selection)
        return 0;
    if (!start.IsValid(this) || !end.IsValid(this))
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    if (!(start < end))
        return 0;
    QDRTObject first, last;
    QDRESULT status = ElementBeside(start, true, &first);
    if (status == 0)
        status = ElementBeside(end, false, &last);
    if (status == QDWARN_NOT_FOUND)
        return 0;
    QDThrowIfError(status);
    // Two different cursors can have no element between them. The element before the end then lies
    // to the left of the one after the start, and there is nothing to select.
    if (last.IsLeftOf(first) && Whole(last) != Whole(first))
        return 0;
    if (!WholeTables(start, end, &first, &last))
        return 0;
    // Records without a class of their own are kept as read: a range may hold them only when it
    // is the whole item.
    if (Whole(first) != Whole(last) && !(start.IsAtStart() && end.IsAtEnd())) {
        const QDRTBaseContainerBody* top = TopOf(this);
        for (QDRTObject node = Whole(first);;) {
            if (node.IsType(QDRTTYPE_COMPOSITE_DATA))
                return 0;
            if (node.GetRTObjectBody() == Whole(last).GetRTObjectBody())
                break;
            QDRTObject next;
            QDRESULT walked = qdrtcb::FindNext(top, node, QDRTTYPE_OBJECT, &next);
            if (walked == QDWARN_NOT_FOUND)
                break;
            QDThrowIfError(walked);
            node = Whole(next);
            // Ends the walk once it has stepped past last without meeting that very object, so
            // that records behind the range do not count against it.
            if (last.IsLeftOf(node))
                break;
        }
    }
    // A run is cut only where the range starts or ends inside it. A first character at offset 1,
    // or a last one that is the run's final character, already lies on a run boundary, and a cut
    // there would split off an empty piece.
    if (splitRuns) {
        if (first.HasOffset() && first.GetOffset() > 1) {
            QDStylizedText run(Whole(first));
            QDThrowIfError(run.SplitText(first.GetOffset()));
        }
        if (last.HasOffset() && last.GetOffset() < RunOf(last)->GetCharacterCount()) {
            QDStylizedText run(Whole(last));
            QDThrowIfError(run.SplitText(last.GetOffset() + 1));
        }
    }
    QDRTObject common;
    QDThrowIfError(first.GetRTObjectBody()->GetClosestCommonAncestor(last, &common));
    // The search runs from the top of the item, so the object found may lie outside this
    // container. When the range reaches the end of the item it stays null, which is a valid
    // result.
    QDRTObject after;
    status = qdrtcb::FindNext(TopOf(this), last, QDRTTYPE_OBJECT, &after);
    if (status != QDWARN_NOT_FOUND)
        QDThrowIfError(status);
    selection->FirstSelected = first;
    selection->LastSelected = last;
    selection->CommonContainer = common;
    selection->AfterSelection = after;
    return 1;
}

int QDRTContainerBody::IsSelectionValid(const QDRTCursor& start, DWORD count, int splitRuns,
                                        QDRTSelection* selection) const
{
    return IsSelectionValid(start, start + count, splitRuns, selection);
}

int QDRTContainerBody::IsSelectionValid(const QDRTCursor& cursor, QDRTTYPE type, QDRTSelection* selection) const
{
    QDRTContainer container;
    // Selects the nearest container of the given type around the cursor by handing it to its own
    // IsSelectionValid. No such container means 0, not an error.
    if (cursor.GetParentContainer(type, &container) != 0 || container.IsNull())
        return 0;
    return container.GetRTObjectBody()->IsSelectionValid(container, selection);
}

int QDRTContainerBody::IsSelectionValid(const QDRTObject& object, QDRTSelection* selection) const
{
    if (!selection || object.IsNull())
        return 0;
    QDRTObjectBody* body = object.GetRTObjectBody();
    // Characters of a run and objects that are not containers are left to the base class. Runs do
    // count as containers here, which is why they are handled further down.
    if (object.HasOffset() || !body->IsType(QDRTTYPE_CONTAINER))
        return QDRTObjectBody::IsSelectionValid(object, selection);
    // A cell stands only within its table.
    if (body->IsType(QDRTTYPE_TABLE_CELL))
        return 0;
    QDRTObject after;
    QDRESULT status = qdrtcb::FindNext(TopOf(body), object, QDRTTYPE_OBJECT, &after);
    if (status != QDWARN_NOT_FOUND)
        QDThrowIfError(status);
    selection->AfterSelection = after;
    if (QDStylizedTextBody* run = RunOf(object)) {
        // A run is selected by its characters, counted from 1: a run of three gives characters 1
        // to 3, with the run itself as common container. An empty run has no characters, so the
        // run stands for both ends.
        DWORD count = run->GetCharacterCount();
        selection->CommonContainer = object;
        if (count == 0) {
            selection->FirstSelected = object;
            selection->LastSelected = object;
        } else {
            selection->FirstSelected.SetRTChar(run, 1);
            selection->LastSelected.SetRTChar(run, count);
        }
        return 1;
    }
    selection->FirstSelected = object;
    selection->LastSelected = object;
    // A table is selected as a member of the container around it, so the common container is its
    // parent. A table without a parent, such as a copy not yet linked in, stands for itself.
    if (body->IsType(QDRTTYPE_TABLE)) {
        QDRTObject parent;
        body->GetParentContainer(&parent);
        selection->CommonContainer = parent.IsNull() ? object : parent;
    } else {
        selection->CommonContainer = object;
    }
    return 1;
}

// Tells whether a selection may lie in a hotspot: it must not start in a table cell nor hold a
// table, hotspot, button or cell at any depth. InsertObject asks this when the target lies within
// a hotspot.
int QDRTContainerBody::IsSelectionValidHotRegion(const QDRTSelection& selection) const
{
    if (selection.FirstSelected.IsNull())
        return 0;
    if (!CellOf(selection.FirstSelected).IsNull())
        return 0;
    // Everything from the first to the last selected object, the selected containers themselves
    // and what lies inside them included.
    QDRTObject node = Whole(selection.FirstSelected);
    const QDRTObject last = Whole(selection.LastSelected);
    const QDRTBaseContainerBody* top = TopOf(node.GetRTObjectBody());
    for (;;) {
        if (IsForbiddenInHotspot(node.GetRTObjectBody()))
            return 0;
        // The node itself has passed the test above, so a match that is the node is ignored and
        // only what lies inside it counts. Composite data is not looked into.
        if (node.GetRTObjectBody()->IsType(QDRTTYPE_BASE_CONTAINER) &&
            !node.GetRTObjectBody()->IsType(QDRTTYPE_COMPOSITE_DATA)) {
            QDRTObject inner;
            for (QDRTTYPE bad : {QDRTTYPE_TABLE, QDRTTYPE_HOTSPOT, QDRTTYPE_BUTTON})
                if (node.GetRTBaseContainerBody()->FindFirst(bad, inner) == 0 &&
                    inner.GetRTObjectBody() != node.GetRTObjectBody())
                    return 0;
        }
        // The end is tested after the node's own checks, so the last selected object is examined
        // as well before the selection is accepted.
        if (node.GetRTObjectBody() == last.GetRTObjectBody())
            return 1;
        QDRTObject next;
        QDRESULT status = qdrtcb::FindNext(top, node, QDRTTYPE_OBJECT, &next);
        // Running out of objects means nothing forbidden was met, hence 1. Other statuses throw;
        // the 0 behind the comma only gives the expression its int type.
        if (status)
            return status == QDWARN_NOT_FOUND ? 1 : (QDThrow(status), 0);
        node = Whole(next);
        if (last.IsLeftOf(node))
            return 1;
    }
}

/* ---- objects ---- */

QDRESULT QDRTContainerBody::InsertObject(const QDRTObject& object, int insertItself, int insertCopy,
                                         int addSiblingRecords, QDRTCursor* cursor, QDRTObject* insertedObject)
{
    // Arguments, object type and position are checked first, so these refusals come before
    // anything is copied, split or linked.
    if (object.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (cursor && !cursor->IsValid(this))
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    if (!object.IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    const QDRTTYPE type = object.GetType();
    if (object.HasOffset() || !IsInsertableType(type))
        return QDReport(QDERR_CANNOT_INSERT_TYPE);
    if (cursor && !IsInsertablePosition(*cursor, type))
        return QDReport(QDERR_CANNOT_INSERT_TYPE);

    // Rich text brought in takes new ids for its paragraphs: without room for them nothing is done.
    if (object.IsType(QDRTTYPE_CONTAINER)) {
        // Collects each distinct id that the records and their sources use, as each may need a new
        // one. With the highest id at 0xFFFE one id is left: records that use ids 3 and 5 need two
        // and are refused, while a record whose source id equals its own needs one.
        std::vector<WORD> ids;
        QDRTObject record;
        const QDRTBaseContainerBody* from = object.GetRTBaseContainerBody();
        QDRESULT status = from->FindFirst(QDRTTYPE_PAB, record);
        while (status == 0) {
            for (WORD id : {RecordID(record.GetRTObjectBody()), SourceID(record.GetRTObjectBody())})
                if (std::find(ids.begin(), ids.end(), id) == ids.end())
                    ids.push_back(id);
            status = qdrtcb::FindNext(from, record, QDRTTYPE_PAB, &record);
        }
        if (status != QDWARN_NOT_FOUND)
            return QDReport(status);
        // New ids are counted at the root, so that all containers of an item share one counter.
        // This container's own counter is used when the root is not a container of that kind.
        QDRTBaseContainerBody* root = TopOf(this);
        const WORD highest = root && root->IsType(QDRTTYPE_CONTAINER)
                                 ? static_cast<QDRTContainerBody*>(root)->HighestPABID
                                 : HighestPABID;
        if (ids.size() > (size_t)(0xFFFF - highest))
            return QDReport(QDERR_OUT_OF_RANGE);
    }

    // The copy is taken before the run at the cursor is split: the object may be that very run.
    QDRTObject inserted;
    // Without insertCopy the passed object itself goes on to be renumbered, converted and linked
    // in by the steps below.
    if (insertCopy) {
        if (QDRESULT status = inserted.Copy(object))
            return QDReport(status);
    } else {
        inserted = object;
    }

    // The neighbours between which the object goes.
    QDRTObject previous, next;
    if (cursor) {
        QDRTObject position;
        if (cursor->GetRTElement(&position))
            return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
        if (QDStylizedTextBody* run = position.HasOffset() ? RunOf(position) : nullptr) {
            // Take a run of four characters. At k = 3 it is split, this run keeps the first two
            // and becomes previous; at k = 1 the object goes in front of the run, at k = 5 behind
            // it. For an empty run the cursor's after flag decides.
            const DWORD k = cursor->GetOffset();
            const DWORD n = run->GetCharacterCount();
            if (k > 1 && k <= n) {
                if (QDRESULT status = run->SplitText(k))
                    return QDReport(status);
                previous = QDRTObject(run);
            } else if (k <= 1 && (n > 0 || !cursor->IsAfter())) {
                next = QDRTObject(run);
            } else {
                previous = QDRTObject(run);
            }
        } else if (cursor->IsAfter()) {
            previous = position;
        } else {
            next = position;
        }
        // One neighbour is known by now and the other is its sibling. After a split this is how
        // the new run with the rest of the text becomes next. At the container's edge the missing
        // side stays null.
        QDRESULT status = previous.IsNull() ? Sibling(next, false, &previous) : Sibling(previous, true, &next);
        if (status)
            return QDReport(status);
    } else {
        previous = LastChild;
    }
    // The receiving container is the parent of a neighbour, because the cursor may stand in a
    // container nested within this one. This container is the target only when there is no
    // neighbour at all.
    QDRTObject target;
    if (!next.IsNull())
        next.GetRTObjectBody()->GetParentContainer(&target);
    else if (!previous.IsNull())
        previous.GetRTObjectBody()->GetParentContainer(&target);
    else
        target = QDRTObject(this);
    if (target.IsNull())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);

    // The object's own selection is needed for the hotspot test that follows. It also turns away
    // objects that cannot stand alone: a bare table cell yields 0 and is refused here.
    QDRTSelection selection;
    if (!inserted.GetRTObjectBody()->IsSelectionValid(inserted, &selection))
        return QDReport(QDERR_SELECTION_RICH_TEXT_INVALID);
    {
        QDRTObject hotspot;
        QDRESULT status = target.GetRTObjectBody()->FindContainer(QDRTTYPE_HOTSPOT, &hotspot);
        if (status == 0 && !IsSelectionValidHotRegion(selection))
            return QDReport(QDERR_RICH_TEXT_HOTSPOT_CANNOT);
        if (status && status != QDWARN_NOT_FOUND)
            return QDReport(status);
    }
    QDRichText item;
    QDRESULT status = GetRichTextItem(&item);
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    // Rich text without an item, or in an item that does not belong to a note, may not take
    // embedded objects, whether the inserted object is one or holds one at any depth.
    const bool inNote = status == 0 && item.IsNoteItem();
    if (!inNote) {
        if (inserted.IsType(QDRTTYPE_EMBEDDED_OBJECT))
            return QDReport(QDERR_CANNOT_CREATE_ATTACHMENT_EMBEDDED);
        if (inserted.IsType(QDRTTYPE_BASE_CONTAINER)) {
            QDRTObject embedded;
            QDRESULT found = inserted.GetRTBaseContainerBody()->FindFirst(QDRTTYPE_EMBEDDED_OBJECT, embedded);
            // A status of 0 means an embedded object was found, which is the refusal; a real error
            // from the search is passed on as it is.
            if (found != QDWARN_NOT_FOUND)
                return QDReport(found ? found : QDERR_CANNOT_CREATE_ATTACHMENT_EMBEDDED);
        }
    }

    // The inserted paragraphs take ids of this item, from the counter that hands out new ones.
    if (inserted.IsType(QDRTTYPE_CONTAINER)) {
        QDRTBaseContainerBody* root = TopOf(this);
        auto* counter = root && root->IsType(QDRTTYPE_CONTAINER) ? static_cast<QDRTContainerBody*>(root)
                                                                  : this;
        auto* container = static_cast<QDRTContainerBody*>(inserted.GetRTObjectBody());
        // The counter is raised only after the renumbering has succeeded, so a failure leaves it
        // at its earlier value. That enough ids are free was established before the run was split.
        WORD highest = counter->HighestPABID;
        // Into a table cell the paragraphs are fitted to the cell as well.
        QDRTObject cell;
        if (target.GetRTObjectBody()->FindContainer(QDRTTYPE_TABLE_CELL, &cell) != 0)
            cell = QDRTObject();
        const auto* into = static_cast<const QDRTContainerBody*>(cell.GetRTObjectBody());
        if (QDRESULT renumbered = container->ResetAllPABIDs(counter->HighestPABID, &highest, into))
            return QDReport(renumbered);
        counter->HighestPABID = highest;
    }
    if (QDRESULT fonts = inserted.GetRTObjectBody()->ResetFonts(item))
        return QDReport(fonts);
    {
        // Links are converted from the item they come from to the one they go to. The source item
        // is asked of the passed object rather than of the copy; rich text that belongs to no item
        // is accepted.
        QDRichText source;
        QDRESULT found = object.GetRTObjectBody()->GetRichTextItem(&source);
        if (found && found != QDWARN_NOT_FOUND)
            return QDReport(found);
        if (QDRESULT links = inserted.GetRTObjectBody()->ConvertLinks(source, item))
            return QDReport(links);
    }
    // Fields and subform references are checked against the form that will show them, and
    // registered with it, before they are linked in.
    if (QDRESULT registered = AddFieldsToForm(nullptr, inserted))
        return QDReport(registered);
    if (QDRESULT embedded = inserted.GetRTObjectBody()->CopyEmbeddedObjects(nullptr, item))
        return QDReport(embedded);

    // With insertItself the object is linked in whole. Otherwise its children are moved out one by
    // one and the container itself stays behind.
    if (insertItself) {
        if (!previous.IsNull())
            status = previous.InsertNextSibling(&inserted);
        else if (!next.IsNull())
            status = next.InsertPreviousSibling(&inserted);
        else {
            status = 0;
            // First content of an empty top container: the records that must open rich text go in
            // ahead of the object. In order these are a paragraph mark for notes whose type has
            // bit 0x0004, a reference with id 1, and an empty run. A reference brought in needs
            // neither of the last two, and a run brought in needs no run in front of it.
            if (IsType(QDRTTYPE_TOP_CONTAINER) && addSiblingRecords) {
                const bool reference = inserted.IsType(QDRTTYPE_PAB_REFERENCE);
                if (inNote) {
                    QDNote note = item.GetNote();
                    if (!note.IsNull() && (note.GetNoteType() & 0x0004)) {
                        QDRTObject mark = NewParagraphMark();
                        if ((status = AppendChild(&mark)))
                            return QDReport(status);
                    }
                }
                if (!reference) {
                    QDRTObject opening = NewReference(1);
                    if ((status = AppendChild(&opening)))
                        return QDReport(status);
                }
                if (!reference && !inserted.IsType(QDRTTYPE_STYLIZED_TEXT)) {
                    QDRTObject run(new QDStylizedTextBody(QDString("")));
                    if ((status = AppendChild(&run)))
                        return QDReport(status);
                }
            }
            status = target.GetRTBaseContainerBody()->AppendChild(&inserted);
        }
        if (status)
            return QDReport(status);
        if (addSiblingRecords) {
            // Both flags are set because the single object has both a front and a back to
            // complete. When children are moved, the first gets the front flag and the last gets
            // the back flag.
            if ((status = inserted.GetRTObjectBody()->InsertSiblingRecords(1, 1, cursor)))
                return QDReport(status);
        }
    } else {
        Check(!inserted.IsNull() && inserted.IsType(QDRTTYPE_BASE_CONTAINER), "!containerToInsert.IsNull()",
              __LINE__);
        QDRTBaseContainerBody* from = inserted.GetRTBaseContainerBody();
        QDRTBaseContainerBody* receiver = target.GetRTBaseContainerBody();
        QDRTObject firstMoved, lastMoved;
        for (QDRTObject child = from->FirstChild; !child.IsNull();) {
            // The following child is read before RemoveThis takes this one out of its container;
            // afterwards the link to it could no longer be relied on.
            QDRTObject following = child.GetRTObjectBody()->NextSibling;
            if ((status = child.RemoveThis(1)))
                return QDReport(status);
            // Placing each child directly in front of the same next keeps their order: a, b, c end
            // up as a, b, c, next. Without a next they are appended, which keeps the order too.
            if (!next.IsNull())
                status = next.InsertPreviousSibling(&child);
            else
                status = receiver->AppendChild(&child);
            if (status)
                return QDReport(status);
            if (firstMoved.IsNull())
                firstMoved = child;
            lastMoved = child;
            child = following;
        }
        if (addSiblingRecords && !firstMoved.IsNull()) {
            if ((status = firstMoved.GetRTObjectBody()->InsertSiblingRecords(1, 0, nullptr)))
                return QDReport(status);
            if ((status = lastMoved.GetRTObjectBody()->InsertSiblingRecords(0, 1, cursor)))
                return QDReport(status);
        }
    }

    if (cursor) {
        // With nothing behind the insertion, the cursor moves to the end of the container that
        // received it, or of this one if the receiver cannot give an end cursor.
        if (next.IsNull()) {
            QDRTCursor end;
            auto* receiver = target.GetRTObjectBody();
            if (receiver->IsType(QDRTTYPE_CONTAINER))
                status = static_cast<QDRTContainerBody*>(receiver)->GetEndCursor(&end);
            else
                status = GetEndCursor(&end);
            if (status == 0)
                status = cursor->Copy(end);
            if (status)
                return QDReport(status);
        } else if (next.IsType(QDRTTYPE_NEW_PARAGRAPH)) {
            // A paragraph mark is no place for a cursor, so the cursor goes to the object in front
            // of the mark, which must exist by now because something was just inserted. With any
            // other next, this block leaves the cursor alone.
            QDRTObject before;
            next.GetRTObjectBody()->GetPreviousSibling(&before);
            if (before.IsNull())
                return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
            QDRTCursor at;
            if ((status = CursorAt(before, before.IsType(QDRTTYPE_CONTAINER) ? 1 : 0, &at)))
                return QDReport(status);
            if ((status = cursor->Copy(at)))
                return QDReport(status);
        }
    }
    if (insertedObject)
        *insertedObject = inserted;
    return 0;
}

/* ---- text ---- */

QDRESULT QDRTContainerBody::Insert(const QDString& text, QDRTCursor* cursor, int convertLineFeeds)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    // Without a cursor the text goes to the end, and the final position is kept only in this
    // local. A container without any element has no such place, and the warning goes back as it
    // is.
    QDRTCursor endCursor;
    if (!cursor) {
        if (QDRESULT status = GetEndCursor(&endCursor))
            return status == QDWARN_NOT_FOUND ? status : QDReport(status);
        cursor = &endCursor;
    }
    if (!cursor->IsValid(this))
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    if (!IsInsertablePosition(*cursor, QDRTTYPE_STYLIZED_TEXT))
        return QDReport(QDERR_CANNOT_INSERT_TYPE);
    // From here on the flag means that the text really holds a line feed. Text without one takes
    // the short way through the run's own Insert, even if conversion was asked for.
    int flag = convertLineFeeds;
    const QDString lineFeed("\n");
    if (flag && !text.IsNull()) {
        DWORD at = 0;
        QDRESULT status = text.FindChar(lineFeed, 0, &at);
        if (status == QDWARN_NOT_FOUND)
            flag = 0;
        else if (status)
            return QDReport(status);
    } else {
        flag = 0;
    }

    // The reference in force: every paragraph this call opens names its id. It is the nearest one
    // before the object after the cursor, which a split of the run there does not change; taken
    // first, so that an item without a free id is refused before anything changes.
    QDRTObject inForce;
    if (flag) {
        QDRTBaseContainerBody* top = TopOf(this);
        if (!top)
            return QDReport(QDERR_ALREADY_CLOSED);
        QDRTObject after;
        QDRESULT status = NextObject(*cursor, &after);
        if (status && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        // The whole item is searched, since the reference in force may stand outside this
        // container. If no object follows the cursor, it is the last reference of the item; if
        // there is none at all, a new id is taken, and id 0 means none is free.
        status = after.IsNull() ? top->FindLast(QDRTTYPE_PAB_REFERENCE, inForce)
                                : qdrtcb::FindPrevious(top, after, QDRTTYPE_PAB_REFERENCE, &inForce);
        if (status == QDWARN_NOT_FOUND) {
            const WORD id = GetNewPABID();
            if (id == 0)
                return QDReport(QDERR_OUT_OF_RANGE);
            inForce = NewReference(id);
        } else if (status) {
            return QDReport(status);
        }
    }

    QDRTObject position;
    if (cursor->GetRTElement(&position))
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    if (QDStylizedTextBody* run = position.HasOffset() ? RunOf(position) : nullptr) {
        // Without line feeds the run takes the text itself and moves the cursor, so the splitting
        // and the loop below are not needed.
        if (!flag)
            return run->Insert(text, cursor, 0);
        const DWORD p = cursor->GetOffset();
        const DWORD n = run->GetCharacterCount();
        if (p > 1 && p <= n) {
            if (QDRESULT status = run->SplitText(p))
                return QDReport(status);
        }
        // The position is read again because the split may have changed what the cursor points to.
        if (QDRESULT status = cursor->GetRTElement(&position))
            return QDReport(status);
    }

    // The insertion point: the objects before and after it.
    QDRTObject before, next;
    bool after = cursor->IsAfter() != 0;
    // An offset beyond the run's last character also stands behind it: offset 3 in a run cut down
    // to two characters makes that run the object before the insertion point.
    if (QDStylizedTextBody* run = position.HasOffset() ? RunOf(position) : nullptr)
        after = after || position.GetOffset() > run->GetCharacterCount();
    QDRESULT status;
    if (after) {
        before = Whole(position);
        status = qdrtcb::FindNext(this, before, QDRTTYPE_OBJECT, &next);
    } else {
        next = Whole(position);
        status = qdrtcb::FindPrevious(this, next, QDRTTYPE_OBJECT, &before);
    }
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    before = before.IsNull() ? before : Whole(before);
    next = next.IsNull() ? next : Whole(next);

    // Runs made below take the font of the run behind the insertion point, or else of the one in
    // front. With neither at hand they keep the font they were created with.
    QDFontStyle font;
    bool haveFont = false;
    if (QDStylizedTextBody* run = RunOf(next)) {
        if ((status = run->GetFontStyle(&font)))
            return QDReport(status);
        haveFont = true;
    } else if (QDStylizedTextBody* run = RunOf(before)) {
        if ((status = run->GetFontStyle(&font)))
            return QDReport(status);
        haveFont = true;
    }

    auto newRun = [&](const QDString& piece, QDRTObject* out) -> QDRESULT {
        QDStylizedText run(piece);
        if (haveFont) {
            if (QDRESULT styled = run.SetFontStyle(font))
                return styled;
        }
        *out = run;
        return 0;
    };

    // A run that grows too large gives a warning, not a failure: insertion goes on and the warning
    // is returned once the text is in place. finalOffset is the cursor's offset in the run next at
    // the end.
    QDRESULT warning = 0;
    DWORD finalOffset = 1;
    DWORD from = 0;
    const DWORD length = text.GetLength();
    // Each turn places the text up to a line feed and then opens a paragraph. Inserting "ab\ncd"
    // between X and Y appends "ab" to X, adds a mark and a reference, and puts "cd" in front of Y.
    // The final offset is 3, so the cursor stands before Y.
    for (;;) {
        DWORD at = length;
        bool breakHere = false;
        if (flag && from < length) {
            status = text.FindChar(lineFeed, from, &at);
            if (status == QDWARN_NOT_FOUND)
                at = length;
            else if (status)
                return QDReport(status);
            breakHere = at < length;
        }
        // An empty piece is placed like any other. Text that begins with a line feed behind an
        // object that is no run thus still gets an empty run in front of the mark.
        QDString piece("");
        if (at > from) {
            if ((status = text.GetSubString(from, at - from, &piece)))
                return QDReport(status);
        }
        const bool lastPiece = !breakHere;
        // The run in front is extended first. The run behind takes only the last piece, because
        // earlier pieces must stay ahead of the marks still to come. Otherwise a new run is linked
        // in and becomes the object before the next insertion.
        if (IsRun(before)) {
            status = QDStylizedText(before).Append(piece, flag);
        } else if (lastPiece && IsRun(next)) {
            status = RunOf(next)->InsertText(0, piece);
            if (status == 0 || status == QDWARN_QDSTYLIZEDTEXT_OBJECT_EXCEEDS_20)
                finalOffset = piece.GetLength() + 1;
        } else {
            QDRTObject made;
            if ((status = newRun(piece, &made)))
                return QDReport(status);
            status = before.IsNull() ? next.InsertPreviousSibling(&made) : before.InsertNextSibling(&made);
            if (status == 0)
                before = made;
        }
        if (status == QDWARN_QDSTYLIZEDTEXT_OBJECT_EXCEEDS_20)
            warning = status;
        else if (status)
            return QDReport(status);
        if (!breakHere)
            break;
        QDRTObject mark = NewParagraphMark();
        QDRTObject reference;
        // Every new paragraph needs a reference of its own, so the one in force is copied on each
        // turn.
        if ((status = reference.Copy(inForce)))
            return QDReport(status);
        if (!before.IsNull()) {
            if ((status = before.InsertNextSibling(&mark)) || (status = mark.InsertNextSibling(&reference)))
                return QDReport(status);
        } else {
            // Both go directly in front of next, so the mark inserted first ends up ahead of the
            // reference, the same order as in the branch above.
            if ((status = next.InsertPreviousSibling(&mark)) || (status = next.InsertPreviousSibling(&reference)))
                return QDReport(status);
        }
        before = reference;
        // The new paragraph needs a run for the cursor to stand in and for the last piece to go
        // into. The empty run stays next for the following turns, whose pieces, marks and
        // references are all placed in front of it.
        if (!IsRun(next)) {
            QDRTObject empty;
            if ((status = newRun(QDString(""), &empty)) || (status = reference.InsertNextSibling(&empty)))
                return QDReport(status);
            next = empty;
            finalOffset = 1;
        }
        from = at + 1;
        if (from >= length) {
            // The text ended with a line feed: the new paragraph holds no text yet.
            break;
        }
    }

    // The cursor ends directly behind the inserted text: in the following run at finalOffset, or
    // else behind the last character of the run in front. If that run is empty, offset 1 with the
    // after flag at 0 is used.
    if (QDStylizedTextBody* run = RunOf(next))
        status = cursor->Assign(run, finalOffset, 0);
    else if (QDStylizedTextBody* last = RunOf(before))
        status = last->GetCharacterCount() ? cursor->Assign(last, last->GetCharacterCount(), 1)
                                           : cursor->Assign(last, 1, 0);
    else
        status = 0;
    if (status)
        return QDReport(status);
    if ((status = SetDirty(1)))
        return QDReport(status);
    // A warning here does not mean refusal: the text has been inserted and the cursor moved.
    return warning;
}

/* ---- completing a copy ---- */

QDRESULT QDRTContainerBody::IncludeMissingPABs(const QDRTSelection& selection)
{
    // This container is the copy, while the selection still points into the rich text it was taken
    // from. Records the copy lacks are looked up there and copied over.
    if (selection.CommonContainer.IsNull() || selection.FirstSelected.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    // A copy that ends behind a paragraph mark gets a run to close it. So does a copy of a bare
    // paragraph break, which holds no element at all: the run is where a cursor stands in it.
    QDRTObject lastElement;
    QDRESULT status = FindLast(QDRTTYPE_ELEMENT, lastElement);
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    bool closed = status == QDWARN_NOT_FOUND;
    if (!closed) {
        QDRTObject mark;
        status = qdrtcb::FindNext(this, lastElement, QDRTTYPE_NEW_PARAGRAPH, &mark);
        if (status && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        closed = status == 0;
    }
    if (closed) {
        QDRTObject closing(new QDStylizedTextBody(QDString("")));
        if ((status = AppendChild(&closing)))
            return QDReport(status);
    }
    QDRTBaseContainerBody* source = TopOf(selection.CommonContainer.GetRTObjectBody());
    if (!source || !source->IsType(QDRTTYPE_CONTAINER))
        return QDReport(QDERR_ALREADY_CLOSED);
    auto* sourceTop = static_cast<QDRTContainerBody*>(source);

    // The reference in force where the selection starts, unless the copy opens with one.
    QDRTObject firstElement;
    // The closing run above has given even a bare paragraph break an element, so finding none here
    // means damage.
    status = FindFirst(QDRTTYPE_ELEMENT, firstElement);
    if (status == QDWARN_NOT_FOUND)
        return QDReport(QDERR_CORRUPT);
    if (status)
        return QDReport(status);
    // A copy that opens with a paragraph mark (a range from the end of a paragraph on) has a
    // first paragraph without text: a run goes in front of the mark, so that pasted it ends the
    // paragraph it lands in and does not leave that without a place for a cursor. That paragraph
    // keeps the style of wherever the copy lands: no reference goes with the run.
    QDRTObject firstMark;
    status = FindFirst(QDRTTYPE_NEW_PARAGRAPH, firstMark);
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    if (status == 0 && !firstMark.IsNull() && firstMark.IsLeftOf(firstElement)) {
        QDRTObject empty(new QDStylizedTextBody(QDString("")));
        // firstElement is left as it was, behind the mark. The reference search below therefore
        // starts from the first paragraph after the mark, not from this added run.
        if ((status = firstMark.GetRTObjectBody()->InsertPreviousSibling(&empty)))
            return QDReport(status);
    }
    QDRTObject opening;
    status = qdrtcb::FindPrevious(this, firstElement, QDRTTYPE_PAB_REFERENCE, &opening);
    if (status == QDWARN_NOT_FOUND) {
        QDRTObject inForce, reference;
        // The nearest reference in front of the selection in the source sets the style of its
        // first paragraph. A source without one leads to a new id from the copy, where 0 again
        // means that none is free.
        status = qdrtcb::FindPrevious(source, selection.FirstSelected, QDRTTYPE_PAB_REFERENCE, &inForce);
        if (status == 0)
            status = reference.Copy(inForce);
        else if (status == QDWARN_NOT_FOUND) {
            const WORD id = GetNewPABID();
            if (id == 0)
                return QDReport(QDERR_OUT_OF_RANGE);
            reference = NewReference(id);
            status = 0;
        }
        if (status)
            return QDReport(status);
        if ((status = firstElement.GetRTObjectBody()->InsertPreviousSibling(&reference)))
            return QDReport(status);
    } else if (status) {
        return QDReport(status);
    }

    // The records every reference of the copy names, where the copy lacks them.
    std::vector<WORD> held;
    // Holds the ids whose records the walk has already met or added. As the walk goes from front
    // to back, a record counts only for references that stand behind it.
    held.reserve(10);
    auto holds = [&](WORD id) { return std::find(held.begin(), held.end(), id) != held.end(); };
    // Puts a copy, not the source's own record, directly in front of the record that needs it, so
    // that a definition always precedes the reference naming it.
    auto copyInFront = [&](const QDRTObject& record, QDRTObject& before) -> QDRESULT {
        QDRTObject copy;
        if (QDRESULT copied = copy.Copy(record))
            return copied;
        return before.InsertPreviousSibling(&copy);
    };
    QDRTObject record;
    status = FindFirst(QDRTTYPE_PAB, record);
    while (status == 0) {
        QDRTObjectBody* body = record.GetRTObjectBody();
        if (body->IsType(QDRTTYPE_PAB_DEFINITION) || body->IsType(QDRTTYPE_PAB_HIDE) ||
            body->IsType(QDRTTYPE_PAB_STYLE_NAME)) {
            if (!holds(RecordID(body)))
                held.push_back(RecordID(body));
        } else if (body->IsType(QDRTTYPE_PAB_REFERENCE)) {
            const WORD id = RecordID(body), sourceID = SourceID(body);
            // When a reference names itself as its source, one lookup answers for both ids and the
            // companion step below is skipped.
            const bool haveID = holds(id), haveSource = sourceID == id ? haveID : holds(sourceID);
            if (!haveID) {
                QDRTObject definition;
                // The source is searched backwards from the start of the selection. The record of
                // the same id that follows the definition, if there is one, is copied too and
                // lands behind it. A definition that cannot be found is tolerated and the
                // reference stays as it is.
                QDRESULT found = sourceTop->FindPreviousPAB(selection.FirstSelected, QDRTTYPE_PAB_DEFINITION, id,
                                                            definition, 0);
                if (found == 0) {
                    if ((status = copyInFront(definition, record)))
                        return QDReport(status);
                    QDRTObject after;
                    found = sourceTop->FindNextPAB(definition, QDRTTYPE_PAB, id, after, 0);
                    if (found == 0 && (status = copyInFront(after, record)))
                        return QDReport(status);
                    if (found && found != QDWARN_NOT_FOUND)
                        return QDReport(found);
                    held.push_back(id);
                } else if (found != QDWARN_NOT_FOUND) {
                    return QDReport(found);
                }
            }
            // A differing source id needs a record of its own: a hide record is looked for first,
            // then a style name. If neither exists the copy goes on without one.
            if (sourceID != id && !haveSource) {
                QDRTObject companion;
                QDRESULT found = sourceTop->FindPreviousPAB(selection.FirstSelected, QDRTTYPE_PAB_HIDE, sourceID,
                                                            companion, 0);
                if (found == QDWARN_NOT_FOUND)
                    found = sourceTop->FindPreviousPAB(selection.FirstSelected, QDRTTYPE_PAB_STYLE_NAME, sourceID,
                                                       companion, 0);
                if (found == 0) {
                    if ((status = copyInFront(companion, record)))
                        return QDReport(status);
                    // The id has to be noted by hand: the copy was placed in front of the current
                    // record, and the walk, which goes on from there, will not meet it.
                    held.push_back(sourceID);
                } else if (found != QDWARN_NOT_FOUND) {
                    return QDReport(found);
                }
            }
        } else {
            return QDReport(QDERR_CORRUPT);
        }
        status = qdrtcb::FindNext(this, record, QDRTTYPE_PAB, &record);
    }
    // Running out of records is the normal end of the walk and becomes 0; other statuses are
    // reported.
    return status == QDWARN_NOT_FOUND ? 0 : QDReport(status);
}
