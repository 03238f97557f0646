/*
 * qdrtcb2.cpp: the container engine's queries: the walks the engine shares, the plain text of a
 * container or of a range, and the search of strings and characters across text runs. It changes
 * nothing; its rule: a text never passes the 64 KB a string holds, and a word split over runs or
 * paragraphs is still found.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "qdpabdef.h"
#include "qdpabref.h"
#include "qdparstl.h"
#include "qdrtcb.h"
#include "qdhotspt.h"
#include "qdrtattach.h"
#include "qdrtext.h"
#include "qdrtlink.h"
#include "qdrtleave.h"

namespace qdrtcb {

namespace {

// The object types that a single character of a run can answer. Find asks this before it steps
// inside a run; for other types the run counts as one unit and the walk goes straight to its
// neighbours.
bool AdmitsCharacters(QDRTTYPE type)
{
    return type == QDRTTYPE_OBJECT || type == QDRTTYPE_ELEMENT || type == QDRTTYPE_CHAR;
}

/* The candidate that `body` offers to a search entering it from the front (back). */
[[nodiscard]] QDRESULT Probe(QDRTObjectBody* body, QDRTTYPE type, bool forward, QDRTObject* out)
{
    // Runs come before the general type test, so the run itself decides whether it answers a given
    // type with a character or as a whole.
    if (body->IsType(QDRTTYPE_STYLIZED_TEXT)) {
        auto* run = static_cast<QDStylizedTextBody*>(body);
        return forward ? run->FindFirst(type, *out) : run->FindLast(type, *out);
    }
    // A body of the wanted type is returned before its contents are looked at, in both directions:
    // a search for tables that meets a table gets that table, not one nested in it.
    if (body->IsType(type)) {
        *out = body;
        return 0;
    }
    // Composite data can match by its own type above, but it is not searched inside; the walk goes
    // past it.
    if (body->IsType(QDRTTYPE_BASE_CONTAINER) && !body->IsType(QDRTTYPE_COMPOSITE_DATA)) {
        auto* container = static_cast<QDRTBaseContainerBody*>(body);
        return forward ? container->FindFirst(type, *out) : container->FindLast(type, *out);
    }
    return QDWARN_NOT_FOUND;
}

// Walks in document order from `from` to the nearest match: first inside the run if `from` names a
// character, then over the siblings, then over the siblings of each parent, up to `within`. The
// contents of `from` are not entered, and the parents climbed through are not offered as matches.
// Not found clears `out`; any other failure leaves it as it was.
[[nodiscard]] QDRESULT Find(const QDRTObjectBody* within, const QDRTObject& from, QDRTTYPE type, bool forward, QDRTObject* out)
{
    QDRTObjectBody* node = from.GetRTObjectBody();
    if (!node)
        return QDReport(QDERR_NO_BODY);
    // Character offsets count from 1. In a run of 5 characters, offset 3 steps forward to 4 and
    // back to 2; offset 5 forward and offset 1 back find no character left and go on to the
    // siblings.
    if (from.HasOffset() && AdmitsCharacters(type)) {
        auto* run = static_cast<QDStylizedTextBody*>(node);
        DWORD at = from.GetOffset();
        if (forward && at < run->GetCharacterCount()) {
            // Built in a local handle and assigned last, because a caller may pass the same object
            // as `from` and `out`.
            QDRTObject next;
            next.SetRTChar(run, at + 1);
            *out = next;
            return 0;
        }
        if (!forward && at > 1) {
            QDRTObject previous;
            previous.SetRTChar(run, at - 1);
            *out = previous;
            return 0;
        }
    }
    // `hold` keeps a handle on the node being visited, because `sibling` and `parent` end with
    // each pass while `node` is a plain pointer. From here on `from` is not read again, so `out`
    // may be the same object.
    QDRTObject hold(node);
    for (;;) {
        // Starting at the bound itself finds nothing: its siblings lie outside the search.
        if (node == within)
            break;
        QDRTObject sibling;
        if (forward)
            node->GetNextSibling(&sibling);
        else
            node->GetPreviousSibling(&sibling);
        if (sibling.IsNull()) {
            QDRTObject parent;
            node->GetParentContainer(&parent);
            // The climb ends at the bound or at a node without a parent. Without this test the
            // walk would go on to the siblings of `within`.
            if (parent.IsNull() || parent.GetRTObjectBody() == within)
                break;
            hold = parent;
            node = parent.GetRTObjectBody();
            continue;
        }
        hold = sibling;
        node = sibling.GetRTObjectBody();
        QDRTObject found;
        QDRESULT status = Probe(node, type, forward, &found);
        if (status == 0) {
            *out = found;
            return 0;
        }
        // Not found in one sibling only means going on to the next; a real failure ends the walk
        // and is passed up unreported.
        if (status != QDWARN_NOT_FOUND)
            return status;
    }
    *out = QDRTObject();
    return QDWARN_NOT_FOUND;
}

}  // namespace

QDRESULT FindNext(const QDRTObjectBody* within, const QDRTObject& from, QDRTTYPE type, QDRTObject* out)
{
    return Find(within, from, type, true, out);
}

QDRESULT FindPrevious(const QDRTObjectBody* within, const QDRTObject& from, QDRTTYPE type, QDRTObject* out)
{
    return Find(within, from, type, false, out);
}

// Finds the direct child of the container from which a walk over a range has to start: the one
// that is, or encloses, `first`. A `first` that lies before the container, or is the container,
// means starting at the first child.
QDRESULT ChildHolding(const QDRTBaseContainerBody* container, const QDRTObject& first, QDRTObject* child)
{
    // Handles hold non-const bodies; this const query hands one out but changes nothing.
    QDRTObject self(const_cast<QDRTBaseContainerBody*>(container));
    if (first.IsLeftOf(self) || first.GetRTObjectBody() == container) {
        container->GetFirstChild(child);
        return 0;
    }
    // Climbs until the parent is the container. For a run in a cell of a table that stands
    // directly in the container, `node` goes from run to cell to table, and the table is the
    // answer.
    QDRTObject node = first;
    for (;;) {
        QDRTObject parent;
        node.GetRTObjectBody()->GetParentContainer(&parent);
        // Reaching the top without meeting the container means that `first` is not inside it.
        if (parent.IsNull())
            return QDReport(QDERR_INVALID_PARAMETER);
        if (parent.GetRTObjectBody() == container)
            break;
        node = parent;
    }
    *child = node;
    return 0;
}

// Drops a character offset, so that a character position becomes the run holding it; a handle
// without an offset comes back as it is.
QDRTObject Whole(const QDRTObject& object)
{
    if (object.HasOffset())
        return QDRTObject(object.GetRTObjectBody());
    return object;
}

// The run an object names, whether it names the whole run or one of its characters; null for a
// null handle or for another kind of body.
QDStylizedTextBody* RunOf(const QDRTObject& object)
{
    QDRTObjectBody* body = object.GetRTObjectBody();
    return body && body->IsType(QDRTTYPE_STYLIZED_TEXT) ? static_cast<QDStylizedTextBody*>(body) : nullptr;
}

bool IsRun(const QDRTObject& object)
{
    return RunOf(object) != nullptr;
}

// Null covers three cases alike: no body, a failed query, and a body with no container above it.
QDRTBaseContainerBody* TopOf(const QDRTObjectBody* body)
{
    QDRTObject top;
    if (!body || body->GetTopParentContainer(&top, 0) != 0 || top.IsNull())
        return nullptr;
    return top.GetRTBaseContainerBody();
}

namespace {

// The whole object beside a cursor. A cursor is a Position plus a flag telling whether it stands
// after it, so on one side the answer is Position itself and on the other it is the neighbour Find
// gives within the cursor's bound.
[[nodiscard]] QDRESULT Beside(const QDRTCursor& cursor, bool forward, bool normalize, QDRTObject* out)
{
    QDRTCursorBody* given = cursor.GetCursorBody();
    if (!given || !cursor.IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    // The caller's cursor keeps its own form: only a copy is normalised.
    QDRTCursor copy(cursor);
    QDRTCursorBody* body = copy.GetCursorBody();
    if (QDRESULT status = normalize ? body->Normalize() : 0)
        return status;
    const QDRTObject& position = body->Position;
    // Cursor before Position: the next object is Position. Cursor after it: the previous object is
    // Position. The other two cases need the search below.
    if (forward ? !body->After : body->After) {
        *out = Whole(position);
        return 0;
    }
    QDRTObject found;
    // The search steps by character, and Whole then turns the result into its run. After character
    // 3 of a 5-character run the next candidate is character 4, so the answer is the same run;
    // after character 5 it is whatever follows the run.
    QDRESULT status = Find(body->FindBound(), position, QDRTTYPE_OBJECT, forward, &found);
    if (status) {
        *out = QDRTObject();
        return status;
    }
    *out = Whole(found);
    return 0;
}

}  // namespace

QDRESULT NextObject(const QDRTCursor& cursor, QDRTObject* out)
{
    return Beside(cursor, true, true, out);
}

QDRESULT PreviousObject(const QDRTCursor& cursor, QDRTObject* out)
{
    return Beside(cursor, false, true, out);
}

// The AsPlaced pair leaves out Normalize, so the answer depends on the Position and side the
// cursor was given. NextObject and PreviousObject may first move their copy to its normal form.
QDRESULT NextObjectAsPlaced(const QDRTCursor& cursor, QDRTObject* out)
{
    return Beside(cursor, true, false, out);
}

QDRESULT PreviousObjectAsPlaced(const QDRTCursor& cursor, QDRTObject* out)
{
    return Beside(cursor, false, false, out);
}

int IsInsertablePosition(const QDRTCursor& cursor, QDRTTYPE type)
{
    if (!cursor.IsValid())
        return 0;
    QDRTObject previous, next;
    // With nothing on one side, any type may be inserted; the tests below apply between two
    // objects. When nothing precedes the cursor, the next object is not looked up.
    if (PreviousObject(cursor, &previous) == QDWARN_NOT_FOUND || NextObject(cursor, &next) == QDWARN_NOT_FOUND)
        return 1;
    // A table or a cell is refused where the position already lies inside a table.
    if (type == QDRTTYPE_TABLE || type == QDRTTYPE_TABLE_CELL) {
        QDRTObject table;
        if (cursor.GetCursorBody()->Position.GetRTObjectBody()->FindContainer(QDRTTYPE_TABLE, &table) == 0)
            return 0;
    }
    return previous.IsType(QDRTTYPE_SUBFORM) ? 0 : 1;
}

// Places a cursor before or after a whole object. In a run it is tied to a character: a run of 5
// gives character 1 for before and character 5 for after.
QDRESULT CursorAt(const QDRTObject& object, int after, QDRTCursor* cursor)
{
    if (QDStylizedTextBody* run = RunOf(object)) {
        DWORD count = run->GetCharacterCount();
        // An empty run has no last character to stand after, so both sides become the same place:
        // offset 1, not after.
        if (count == 0)
            return cursor->Assign(run, 1, 0);
        return cursor->Assign(run, after ? count : 1, after);
    }
    *cursor = new QDRTCursorBody(object, after);
    return 0;
}

namespace {

// Reads the one or two ids behind a record's signature and length bytes, low byte first. A record
// of 4 bytes holds one id, which then serves as both: 83 04 05 00 gives 5 and 5. A record of 6
// bytes holds two: BC 06 05 00 09 00 gives 5 and 9.
[[nodiscard]] QDRESULT ReadWords(const QDRTObjectBody* record, WORD* first, WORD* second)
{
    BYTE bytes[6] = {};
    DWORD length = 0;
    record->GetCDSignatureAndLength(&length);
    if (QDRESULT status = record->Read(length >= 6 ? 6 : 4, bytes, 0))
        return status;
    *first = (WORD)(bytes[2] | (bytes[3] << 8));
    *second = length >= 6 ? (WORD)(bytes[4] | (bytes[5] << 8)) : *first;
    return 0;
}

}  // namespace

// The id of the definition a record names, whichever kind of record it is. Unlike the queries that
// return a status, it throws, both on a failed read and on a type it does not know.
WORD RecordID(const QDRTObjectBody* record)
{
    if (record->IsType(QDRTTYPE_PAB_FORMULA_REFERENCE)) {
        // Stored as the source id first, then the id of the definition the paragraph uses.
        WORD source = 0, id = 0;
        QDThrowIfError(ReadWords(record, &source, &id));
        return id;
    }
    if (record->IsType(QDRTTYPE_PAB_REFERENCE)) {
        WORD id = 0, same = 0;
        QDThrowIfError(ReadWords(record, &id, &same));
        return id;
    }
    if (record->IsType(QDRTTYPE_PAB_DEFINITION))
        return static_cast<const QDPABDefinitionBody*>(record)->GetPABID();
    if (record->IsType(QDRTTYPE_PAB_STYLE_NAME))
        return static_cast<const QDPABStyleNameBody*>(record)->GetPABID();
    if (record->IsType(QDRTTYPE_PAB_HIDE))
        // Handles hold non-const bodies; this const query hands one out but changes nothing.
        return QDPABHide(QDRTObject(const_cast<QDRTObjectBody*>(record))).GetPABID();
    QDThrow(QDERR_WRONG_SITUATION);
}

// Differs from RecordID for formula references alone; in every other record the source and the
// definition in use are the same id.
WORD SourceID(const QDRTObjectBody* record)
{
    if (record->IsType(QDRTTYPE_PAB_FORMULA_REFERENCE)) {
        WORD source = 0, id = 0;
        QDThrowIfError(ReadWords(record, &source, &id));
        return source;
    }
    return RecordID(record);
}

// Rewrites a reference in the shorter form that can hold both ids, setting the type and the bytes
// together so that RecordID and SourceID read back what was given. The type must match the bytes,
// since it decides which word those two return.
QDRESULT SetReference(QDRTObjectBody* reference, WORD id, WORD source)
{
    if (id == source) {
        const BYTE bytes[4] = {0x83, 4, (BYTE)(id & 0xFF), (BYTE)(id >> 8)};
        reference->SetRTType(QDRTTYPE_PAB_REFERENCE);
        if (QDRESULT status = reference->Write(4, bytes, 0, 4))
            return status;
    } else {
        // The source goes first, in the order ReadWords expects: id 0x0123 with source 0x0040 is
        // stored as BC 06 40 00 23 01.
        const BYTE bytes[6] = {0xBC, 6, (BYTE)(source & 0xFF), (BYTE)(source >> 8), (BYTE)(id & 0xFF),
                               (BYTE)(id >> 8)};
        reference->SetRTType(QDRTTYPE_PAB_FORMULA_REFERENCE);
        if (QDRESULT status = reference->Write(6, bytes, 0, 6))
            return status;
    }
    return reference->SetDirty(1);
}

// A new reference is its own source, so it takes the 4-byte form. A failure is thrown, not
// returned.
QDRTObject NewReference(WORD id)
{
    QDRTObject reference(new QDRTObjectBody(0x83));
    QDThrowIfError(SetReference(reference.GetRTObjectBody(), id, id));
    return reference;
}

QDRTObject NewParagraphMark()
{
    QDNewParagraph mark;
    QDThrowIfError(mark.SetDefaults());
    return QDRTObject(mark.GetRTObjectBody());
}

}  // namespace qdrtcb

using namespace qdrtcb;

/* ---- search strings ---- */

void ConvertString(QDString& text, DWORD options)
{
    // The pattern and the run texts must both pass through here with the same options, or they
    // cannot compare equal. Positions found in the converted text are handed out as offsets in the
    // run, so the searches count on a conversion that keeps one character for one.
    if (!(options & QDRTSEARCH_CASE_SENSITIVE))
        (void)text.ToLower();  // as below: a text it cannot change is searched as it stands
    if (!(options & QDRTSEARCH_ACCENT_SENSITIVE))
        (void)text.RemoveAccent();  // a text it cannot change is searched as it stands
}

/* ---- plain text ---- */

namespace qdrtcb {

// Adds one child's text to what has been gathered and decides whether the walk goes on: 0
// continues, anything else stops it. `piece` must stay a reference: callers fill it in the call
// that makes the third argument, and a copy could be taken before the text is there.
QDRESULT Gather(QDString* gathered, const QDString& piece, QDRESULT childStatus)
{
    // The child's own text was already cut short, so the walk stops here whether or not the part
    // it gave still fits.
    if (childStatus == QDWARN_RICH_TEXT_ITEM_MORE) {
        if (gathered->GetBufLength() + piece.GetBufLength() <= kMostTextBytes)
            (void)gathered->Append(piece);  // within the limit, tested above
        return QDWARN_RICH_TEXT_ITEM_MORE;
    }
    if (childStatus)
        return childStatus;
    if (piece.IsNull())
        return 0;
    // The limit is counted in bytes, and a piece goes in whole or not at all: with 10 bytes of
    // room left, a piece of 12 is left out entirely and the text ends at the piece before.
    if (gathered->GetBufLength() + piece.GetBufLength() > kMostTextBytes)
        return QDWARN_RICH_TEXT_ITEM_MORE;
    return gathered->Append(piece);
}

// The room test counts the separator as one byte whatever its length, so it is meant for
// separators of one byte.
QDRESULT AddSeparator(QDString* gathered, const char* separator)
{
    if (gathered->GetBufLength() + 1 > kMostTextBytes)
        return QDWARN_RICH_TEXT_ITEM_MORE;
    return gathered->Append(QDString(separator));
}

// Ends a gathering. Text cut at the limit is still handed out, together with the status that says
// there is more; after any other failure the caller's text is not touched.
QDRESULT TextGathered(const QDString& gathered, QDRESULT status, QDString* text)
{
    if (status == 0 || status == QDWARN_RICH_TEXT_ITEM_MORE)
        *text = gathered;
    return QDReport(status);
}

// Turns two cursors into the first and the last object between them. The range text query comes
// here after ruling out equal cursors, so an end with no object beside it is reported as corrupt
// and not as an empty result.
QDRESULT RangeEnds(const QDRTCursor& start, const QDRTCursor& end, QDRTObject* first, QDRTObject* last)
{
    QDRESULT status = NextObject(start, first);
    if (status == 0)
        status = PreviousObject(end, last);
    if (status == QDWARN_NOT_FOUND)
        return QDReport(QDERR_CORRUPT);
    return QDReport(status);
}

// The opening checks of a range text query. `done` starts true, so each early return tells the
// caller to stop; it becomes false only when the cursors differ and there is text to gather.
// `nullStatus` lets the caller choose the error for a missing `text`.
QDRESULT OpenRangeText(const QDRTObjectBody* body, const QDRTCursor& start, const QDRTCursor& end, QDString* text,
                       QDRESULT nullStatus, bool* done)
{
    *done = true;
    if (body->IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!text)
        return QDReport(nullStatus);
    *text = QDString("");
    *done = start == end;
    return 0;
}

}  // namespace qdrtcb

QDRESULT QDRTContainerBody::GetText(QDString* text) const
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!text)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    QDString gathered("");
    // The children are joined in sibling order, and each one gives its own text, so nested
    // containers are handled by their own GetText.
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = child->NextSibling.GetRTObjectBody()) {
        QDString piece("");
        // GetText runs while the arguments are evaluated, so `piece` is already filled when Gather
        // reads it through its reference.
        if (QDRESULT status = Gather(&gathered, piece, child->GetText(&piece)))
            return TextGathered(gathered, status, text);
    }
    return TextGathered(gathered, 0, text);
}

QDRESULT QDRTContainerBody::GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text) const
{
    bool done = false;
    // Leaves on failure and also, with status 0, for equal cursors; in that case `text` has
    // already been set to the empty string.
    if (QDRESULT status = qdrtcb::OpenRangeText(this, start, end, text, QDERR_INVALID_PARAMETER, &done); status || done)
        return status;
    QDRTObject first, last;
    if (QDRESULT status = RangeEnds(start, end, &first, &last))
        return status;
    // A range whose end lies before its start is refused, not swapped.
    if (last.IsLeftOf(first))
        return QDReport(QDERR_INVALID_PARAMETER);
    // Handles hold non-const bodies; this const query hands one out but changes nothing.
    QDRTObject self(const_cast<QDRTContainerBody*>(this));
    // A range wholly before or wholly after this container adds nothing, and `text` is already
    // empty. These tests count on IsLeftOf not holding between a container and something inside
    // it, or ordinary ranges would come back empty.
    if (last.IsLeftOf(self) || IsLeftOf(first))
        return 0;
    // The child of this container that holds the first object; everything before it is out of range.
    QDRTObject child;
    if (QDRESULT status = qdrtcb::ChildHolding(this, first, &child))
        return status;
    QDString gathered("");
    for (QDRTObjectBody* body = child.GetRTObjectBody(); body; body = body->NextSibling.GetRTObjectBody()) {
        // The walk ends at the first child that lies past the last object. The child that is the
        // last object, or that encloses it, is still read.
        if (body != last.GetRTObjectBody() && last.IsLeftOf(QDRTObject(body)))
            break;
        QDString piece("");
        // Every child gets the full range and cuts its own text to it, so the first and last
        // children need no special handling here.
        if (QDRESULT status = Gather(&gathered, piece, body->GetText(start, end, &piece)))
            return TextGathered(gathered, status, text);
    }
    return TextGathered(gathered, 0, text);
}

/* ---- search across runs ---- */

namespace {

bool SameText(const QDString& a, const QDString& b)
{
    // The lengths are compared first, so memcmp stays within both buffers; equal means the same
    // bytes, with case and accents left to ConvertString.
    return a.GetBufLength() == b.GetBufLength() && std::memcmp(a.GetBuf(), b.GetBuf(), a.GetBufLength()) == 0;
}

/* A run's text as the search compares it. */
[[nodiscard]] QDRESULT Prepared(QDStylizedTextBody* run, DWORD options, QDString* out)
{
    QDString text("");
    if (QDRESULT status = run->GetText(&text))
        return status;
    ConvertString(text, options);
    *out = text;
    return 0;
}

/* The run after (before) the given one within the container, or the first (last) one. */
[[nodiscard]] QDRESULT NeighbourRun(const QDRTContainerBody* within, QDStylizedTextBody* from, bool forward, QDStylizedText* out)
{
    QDRTObject found;
    QDRESULT status;
    if (!from)
        status = forward ? within->FindFirst(QDRTTYPE_STYLIZED_TEXT, found)
                         : within->FindLast(QDRTTYPE_STYLIZED_TEXT, found);
    else if (forward)
        status = qdrtcb::FindNext(within, QDRTObject(from), QDRTTYPE_STYLIZED_TEXT, &found);
    else
        status = qdrtcb::FindPrevious(within, QDRTObject(from), QDRTTYPE_STYLIZED_TEXT, &found);
    if (status)
        return status;
    *out = found;
    return 0;
}

/* Moves `run` to the run after (before) `from` within the container, or to the first (last) run
 * when `from` is null; QDWARN_NOT_FOUND, not reported, where there is none, and `run` stays. */
[[nodiscard]] QDRESULT MoveRun(const QDRTContainerBody* within, QDStylizedTextBody* from, bool forward, QDStylizedText& run)
{
    // Found in a local handle first, for two reasons: `run` has to stay put when there is no
    // neighbour, and callers pass the body of `run` itself as `from`, which must remain held
    // during the search.
    QDStylizedText found;
    QDRESULT status = NeighbourRun(within, from, forward, &found);
    if (status)
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    run = found;
    return 0;
}

/* The run after the given one within the container and its text as the search compares it:
 * QDWARN_NOT_FOUND, not reported, after the last run; any other failure reported. */
[[nodiscard]] QDRESULT FollowingRun(const QDRTContainerBody* within, const QDStylizedText& from, DWORD options, QDStylizedText* out,
                      QDString* text)
{
    if (QDRESULT status = MoveRun(within, from.GetStylizedTextBody(), true, *out))
        return status;
    // By now `out` has already moved to the new run, even if its text cannot be read.
    if (QDRESULT read = Prepared(out->GetStylizedTextBody(), options, text))
        return QDReport(read);
    return 0;
}

[[nodiscard]] QDRESULT CharFrom(const QDRTContainerBody* within, const QDString& c, DWORD options, QDStylizedText& run,
                  QDString& text, DWORD& offset);
[[nodiscard]] QDRESULT CharBack(const QDRTContainerBody* within, const QDString& c, DWORD options, QDStylizedText& run,
                  QDString& text, DWORD& offset);
/* Both directions take the pattern as the search compares it, at least two characters long. */
[[nodiscard]] QDRESULT StrFrom(const QDRTContainerBody* within, const QDString& wanted, DWORD options, QDStylizedText& run,
                 DWORD& offset);
[[nodiscard]] QDRESULT StrBack(const QDRTContainerBody* within, const QDString& wanted, DWORD options, QDStylizedText& run,
                 DWORD& offset);

/* A string search from the run and offset onward (`forward`) or back: the pattern is prepared as
 * the runs are, and a pattern of one character is a character search. */
[[nodiscard]] QDRESULT StrSearch(const QDRTContainerBody* within, const QDString& pattern, DWORD options, QDStylizedText& run,
                   DWORD& offset, bool forward)
{
    // Converted before its length is tested, because the length that counts is that of the text
    // actually searched for.
    QDString wanted = pattern;
    ConvertString(wanted, options);
    if (wanted.GetLength() == 1) {
        // The character searches also hand out the run's text; a string search has no use for it
        // and drops it.
        QDString text("");
        return forward ? CharFrom(within, wanted, options, run, text, offset)
                       : CharBack(within, wanted, options, run, text, offset);
    }
    return forward ? StrFrom(within, wanted, options, run, offset) : StrBack(within, wanted, options, run, offset);
}

// The character goes through the same conversion as the runs. Otherwise a search that ignores case
// would look for a capital in text where every letter has been lowered.
QDString PreparedChar(const QDChar& c, DWORD options)
{
    QDString one(c);
    ConvertString(one, options);
    return one;
}

}  // namespace

QDRESULT QDRTContainerBody::FindFirstChar(const QDChar& c, DWORD options, QDStylizedText& run, QDString& text,
                                          DWORD& offset) const
{
    text = QDString("");
    if (QDRESULT status = MoveRun(this, nullptr, true, run))
        return status;
    // Offset 0 stands before the first character, so the whole first run is searched.
    offset = 0;
    return CharFrom(this, PreparedChar(c, options), options, run, text, offset);
}

QDRESULT QDRTContainerBody::FindNextChar(const QDChar& c, DWORD options, QDStylizedText& run, QDString& text,
                                         DWORD& offset) const
{
    if (run.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    text = QDString("");
    return CharFrom(this, PreparedChar(c, options), options, run, text, offset);
}

namespace {

[[nodiscard]] QDRESULT CharFrom(const QDRTContainerBody* within, const QDString& c, DWORD options, QDStylizedText& run, QDString& text,
                                           DWORD& offset)
{
    // The offset of the current character, counted from 1, is also the index from 0 of the one
    // after it, so it can be used unchanged. In "banana", offset 2 is the first a; the search
    // starts at index 2, finds the next a at index 3 and returns offset 4.
    DWORD from = offset;
    for (;;) {
        QDStylizedTextBody* body = run.GetStylizedTextBody();
        QDString prepared("");
        QDRESULT status = Prepared(body, options, &prepared);
        if (status == 0 && !prepared.IsNull() && from < prepared.GetLength()) {
            DWORD at = 0;
            status = prepared.FindChar(c, from, &at);
            if (status == 0) {
                text = prepared;
                offset = at + 1;
                return 0;
            }
            if (status != QDWARN_NOT_FOUND)
                return QDReport(status);
        }
        // No match here, so the search goes on in the next run. When none is left, `text` is
        // emptied, `offset` keeps the value it came with, and `run` stays on the last run
        // searched.
        if ((status = MoveRun(within, body, true, run)) != 0) {
            text = QDString("");
            return status;
        }
        // The caller's offset belongs to the first run alone; later runs are searched from their
        // beginning.
        from = 0;
    }
}

}  // namespace

QDRESULT QDRTContainerBody::FindLastChar(const QDChar& c, DWORD options, QDStylizedText& run, QDString& text,
                                         DWORD& offset) const
{
    text = QDString("");
    if (QDRESULT status = MoveRun(this, nullptr, false, run))
        return status;
    // Stands for a place past the last character; CharBack replaces it with the run's length once
    // it has read the text.
    offset = 0xFFFFFFFFu;
    return CharBack(this, PreparedChar(c, options), options, run, text, offset);
}

QDRESULT QDRTContainerBody::FindPreviousChar(const QDChar& c, DWORD options, QDStylizedText& run, QDString& text,
                                             DWORD& offset) const
{
    if (run.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    return CharBack(this, PreparedChar(c, options), options, run, text, offset);
}

namespace {

[[nodiscard]] QDRESULT CharBack(const QDRTContainerBody* within, const QDString& c, DWORD options, QDStylizedText& run, QDString& text,
                                           DWORD& offset)
{
    // `offset` names the current character; the candidates lie before it (all of them at the start).
    DWORD before = offset;
    for (;;) {
        QDStylizedTextBody* body = run.GetStylizedTextBody();
        QDString prepared("");
        if (QDRESULT status = Prepared(body, options, &prepared))
            return QDReport(status);
        DWORD length = prepared.GetLength();
        // The current character is left out: in "banana", offset 6 gives a limit of 5, and the
        // search passes n at 5 and stops at a, offset 4. Offsets 0 and 1 have nothing before them,
        // so the search moves to the previous run.
        DWORD limit = before == 0xFFFFFFFFu ? length : (before == 0 ? 0 : before - 1);
        // An offset past the end of the run is brought back to its length, so the index below
        // stays inside the text.
        if (limit > length)
            limit = length;
        // `i` counts from 1, like the offsets handed out, while the text is indexed from 0.
        for (DWORD i = limit; i > 0; --i) {
            if (SameText(QDString(prepared[i - 1]), c)) {
                text = prepared;
                offset = i;
                return 0;
            }
        }
        if (QDRESULT status = MoveRun(within, body, false, run)) {
            text = QDString("");
            return status;
        }
        // In every earlier run all characters are candidates again.
        before = 0xFFFFFFFFu;
    }
}

}  // namespace

QDRESULT QDRTContainerBody::FindFirstStr(const QDString& pattern, DWORD options, QDStylizedText& run,
                                         DWORD& offset) const
{
    if (pattern.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = MoveRun(this, nullptr, true, run))
        return status;
    offset = 0;
    return StrSearch(this, pattern, options, run, offset, true);
}

QDRESULT QDRTContainerBody::FindNextStr(const QDString& pattern, DWORD options, QDStylizedText& run,
                                        DWORD& offset) const
{
    if (run.IsNull() || pattern.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    // StrFrom counts positions in the joined text of several runs, so an offset of 7 in a run of 5
    // would skip two characters of the next run. Such an offset starts afresh at the next run
    // instead. An offset equal to the count may stay: it already points at the next run's first
    // character.
    if (offset > run.GetCharacterCount()) {
        if (QDRESULT status = MoveRun(this, run.GetStylizedTextBody(), true, run))
            return status;
        offset = 0;
    }
    return StrSearch(this, pattern, options, run, offset, true);
}

namespace {

[[nodiscard]] QDRESULT StrFrom(const QDRTContainerBody* within, const QDString& wanted, DWORD options, QDStylizedText& run,
                 DWORD& offset)
{
    // Joins runs until a match fits and searches the joined text, so a word split over runs is
    // found like any other. `run` and `offset` are changed only on a match, and `offset` then
    // counts from 1 in the run where the match begins.
    const DWORD length = wanted.GetLength();
    // The joined text of consecutive runs; a run leaves the front once no match can begin in it.
    struct Piece {
        QDStylizedText run;
        DWORD length;
    };
    std::vector<Piece> pieces;
    QDString joined("");
    QDString text("");
    if (QDRESULT status = Prepared(run.GetStylizedTextBody(), options, &text))
        return QDReport(status);
    pieces.push_back({run, text.GetLength()});
    joined = text;
    // As in CharFrom, the offset of the last match is the index just after its first character, so
    // overlapping matches are found: "aa" in "aaa" is found at offset 1 and then at offset 2.
    DWORD position = offset;
    DWORD total = text.GetLength();
    // The run after the last piece joins the text.
    auto joinNext = [&]() -> QDRESULT {
        QDStylizedText next;
        // After the last run this gives not found, which both callers below pass on as the result
        // of the whole search.
        if (QDRESULT status = FollowingRun(within, pieces.back().run, options, &next, &text))
            return status;
        pieces.push_back({next, text.GetLength()});
        if (QDRESULT appended = joined.Append(text))
            return QDReport(appended);
        // `total` must stay equal to the length of `joined`, and to the sum of the piece lengths;
        // the arithmetic below rests on it.
        total += text.GetLength();
        return 0;
    };
    for (;;) {
        // Makes sure that at least one full match fits from `position` on. This also keeps `total
        // - length` below from going under zero.
        while (total < position + length)
            if (QDRESULT status = joinNext())
                return status;
        DWORD at = 0;
        QDRESULT status = joined.Find(wanted, position, &at);
        if (status == 0) {
            // Turns an index in the joined text into a run and an offset. With pieces of 4 and 3
            // characters, index 5 passes the first and leaves 1, which is offset 2 in the second.
            // Empty runs are passed over.
            for (const Piece& piece : pieces) {
                if (at < piece.length) {
                    run = piece.run;
                    offset = at + 1;
                    return 0;
                }
                at -= piece.length;
            }
            return QDReport(QDERR_CORRUPT);
        }
        if (status != QDWARN_NOT_FOUND)
            return QDReport(status);
        // A match can still begin only where fewer than `length` characters follow.
        position = total - length + 1;
        DWORD dropped = 0;
        size_t keep = 0;
        // Drops front runs that end at or before `position`: with "the " and "ca", position 4
        // drops the first and becomes 0. This keeps the joined text short in a long container. The
        // last piece always stays, because joinNext continues from its run.
        while (keep + 1 < pieces.size() && dropped + pieces[keep].length <= position)
            dropped += pieces[keep++].length;
        if (keep) {
            pieces.erase(pieces.begin(), pieces.begin() + (long)keep);
            QDString rest("");
            if (QDRESULT cut = joined.GetSubString(dropped, total - dropped, &rest))
                return QDReport(cut);
            joined = rest;
            // Both counts move back by the same amount, so they again refer to the shortened text.
            total -= dropped;
            position -= dropped;
        }
        // Force one more run in: the text joined so far holds no match.
        if ((status = joinNext()) != 0)
            return status;
    }
}

}  // namespace

QDRESULT QDRTContainerBody::FindLastStr(const QDString& pattern, DWORD options, QDStylizedText& run,
                                        DWORD& offset) const
{
    if (pattern.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = MoveRun(this, nullptr, false, run))
        return status;
    // Past the end, so that a match may begin at any character of the last run, as far as there is
    // room for it.
    offset = 0xFFFFFFFFu;
    return StrSearch(this, pattern, options, run, offset, false);
}

QDRESULT QDRTContainerBody::FindPreviousStr(const QDString& pattern, DWORD options, QDStylizedText& run,
                                            DWORD& offset) const
{
    if (run.IsNull() || pattern.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    return StrSearch(this, pattern, options, run, offset, false);
}

namespace {

[[nodiscard]] QDRESULT StrBack(const QDRTContainerBody* within, const QDString& wanted, DWORD options, QDStylizedText& run,
                 DWORD& offset)
{
    // Tries each start in the current run from right to left, then moves to the run before. The
    // first match met is therefore the nearest one before the cursor. `run` moves along with the
    // search, so after a failure it is not where the caller left it.
    const DWORD length = wanted.GetLength();
    // A match begins in the current run and may run on into the runs after it: `tail` holds as much
    // of the following text as a match can use.
    QDString current("");
    if (QDRESULT status = Prepared(run.GetStylizedTextBody(), options, &current))
        return QDReport(status);
    QDString tail("");
    QDStylizedText following = run;
    bool more = true;
    // `before` is one past the highest start allowed, counted from 1. Offset 4 allows starts 3, 2
    // and 1; the past-the-end mark allows all of them.
    DWORD before = offset == 0xFFFFFFFFu ? current.GetLength() + 1 : offset;
    // The run after the last one read adds its text to the tail.
    auto extendTail = [&]() -> QDRESULT {
        QDStylizedText next;
        QDString text("");
        if (QDRESULT status = FollowingRun(within, following, options, &next, &text))
            return status;
        if (QDRESULT status = tail.Append(text))
            return status;
        // Advances only after the text has been added, so that `tail` and `following` stay in step
        // and no run is joined twice or skipped.
        following = next;
        return 0;
    };
    for (;;) {
        DWORD count = current.GetLength();
        // Offsets 0 and 1 leave no start in this run, and an offset past its end is brought back
        // to the last character.
        DWORD last = before < 2 ? 0 : before - 1;
        if (last > count)
            last = count;
        for (DWORD start = last; start > 0; --start) {
            DWORD p = start - 1;
            // Reads on only when this start needs it. For "cat" with "xca" followed by a last run
            // "t", start 3 needs 5 characters and only 4 exist, so it is passed over; start 2
            // needs 4, and the joined text gives "cat".
            while (more && count + tail.GetLength() < p + length) {
                QDRESULT status = extendTail();
                if (status == QDWARN_NOT_FOUND) {
                    more = false;
                    break;
                }
                if (status)
                    return status;
            }
            // Too close to the end of the text for a full match; a start further left may still
            // have room.
            if (count + tail.GetLength() < p + length)
                continue;
            QDString joined = current;
            if (QDRESULT appended = joined.Append(tail))
                return QDReport(appended);
            QDString here("");
            if (QDRESULT cut = joined.GetSubString(p, length, &here))
                return QDReport(cut);
            if (SameText(here, wanted)) {
                // The match begins in the current run, and `run` already names it, so only the
                // offset has to be set.
                offset = p + 1;
                return 0;
            }
        }
        // The run before: its matches may use this run's text and what followed it, up to one
        // character short of the string.
        while (more && current.GetLength() + tail.GetLength() + 1 < length) {
            QDRESULT status = extendTail();
            if (status == QDWARN_NOT_FOUND)
                break;
            if (status)
                return status;
        }
        // The tail is about to be cut, so nothing may be appended to it any more: text read from
        // `following` would no longer join on to its end.
        more = false;
        QDString joined = current;
        if (QDRESULT appended = joined.Append(tail))
            return QDReport(appended);
        // Keeps what a start in the run before can use. For a string of 5 characters, "ab"
        // followed by "cdefg" leaves the tail "abcd". A start at the last character of the
        // previous run then has exactly 5 characters to compare.
        DWORD keep = joined.GetLength() < length - 1 ? joined.GetLength() : length - 1;
        if (QDRESULT cut = joined.GetSubString(0, keep, &tail))
            return QDReport(cut);
        // With no run before this one the search ends in not found, and `run` stays on the first
        // run of the container.
        if (QDRESULT status = MoveRun(within, run.GetStylizedTextBody(), false, run))
            return status;
        if (QDRESULT read = Prepared(run.GetStylizedTextBody(), options, &current))
            return QDReport(read);
        before = current.GetLength() + 1;
    }
}

}  // namespace

/* ---- link ids of a selection ---- */

QDRESULT QDRTContainerBody::GetLinksInSelection(const QDRTSelection& selection, DWORD* count, DWORD** array)
{
    if (!count)
        QDAssert(0, "count", "qdrtcb2", __LINE__);
    if (!array)
        QDAssert(0, "array", "qdrtcb2", __LINE__);
    *count = 0;
    *array = nullptr;
    // The results were set to zero and null above, so every early return below hands out an empty
    // list. An array that is handed out comes from new[] and belongs to the caller.
    const QDRTObject& common = selection.CommonContainer;
    if (common.IsNull() || selection.FirstSelected.IsNull())
        return 0;
    // Gives a link's id and tells whether it belongs in the list. An id of 0 is dropped only
    // together with the export signature; with any other signature it is kept. The object must be
    // a link record, since the cast is not checked.
    auto idOf = [](const QDRTObject& link, bool* keep) {
        auto* body = static_cast<QDRTLinkBody*>(link.GetRTObjectBody());
        DWORD id = body->GetLinkID();
        // A link in export form has no entry in the note's table.
        *keep = !(id == 0 && body->GetCDSignature() == 0xFF92);
        return id;
    };
    // The selection lies within a single link, so that link is the whole result and no walk is
    // needed.
    if (common.IsType(QDRTTYPE_LINK)) {
        bool keep = false;
        DWORD id = idOf(common, &keep);
        if (keep) {
            *array = new DWORD[1]{id};
            *count = 1;
        }
        return 0;
    }
    if (!common.IsType(QDRTTYPE_CONTAINER))
        return 0;
    std::vector<DWORD> ids;
    // The links, and the links link hotspots keep as their own.
    for (QDRTTYPE type : {QDRTTYPE_LINK, QDRTTYPE_LINK_HOTSPOT}) {
        QDRTObject link;
        QDRESULT status = 0;
        // FindNext starts after the object it is given, so the first selected object has to be
        // tested on its own.
        if (selection.FirstSelected.IsType(type))
            link = selection.FirstSelected;
        else
            status = qdrtcb::FindNext(this, selection.FirstSelected, type, &link);
        // The walk covers the whole container, so this comparison is what ends it at the
        // selection's last object.
        while (status == 0 && !link.IsNull() && !selection.LastSelected.IsLeftOf(link)) {
            QDRTObject record = link;
            if (type == QDRTTYPE_LINK_HOTSPOT)
                if (auto* hotspot = dynamic_cast<QDLinkHotspotBody*>(link.GetRTObjectBody()))
                    record = hotspot->GetLinkRecord();
            bool keep = false;
            // A hotspot without a link record of its own leaves `keep` false and adds nothing.
            DWORD id = record.IsNull() ? 0 : idOf(record, &keep);
            if (keep)
                ids.push_back(id);
            // `link` is both the start and the result; Find allows this because it has finished
            // reading the start before it writes.
            status = qdrtcb::FindNext(this, link, type, &link);
        }
        if (status && status != QDWARN_NOT_FOUND)
            return QDReport(status);
    }
    if (ids.empty())
        return 0;
    // The two passes collect ids by type, not by place, so they are put in rising order here.
    // Repeated ids stay, one entry for each link found.
    std::sort(ids.begin(), ids.end());
    *array = new DWORD[ids.size()];
    std::copy(ids.begin(), ids.end(), *array);
    *count = (DWORD)ids.size();
    return 0;
}

/* ---- copies of part of the container ---- */

/*
 * The copy goes into the caller's handle at once, so that a failure part way leaves what was
 * built for the caller to look at; each later step makes the copy more self-contained.
 */
QDRESULT QDRTContainerBody::GetRichText(QDRTSelection& selection, QDRichText* richText) const
{
    if (!richText)
        return QDReport(QDERR_INVALID_PARAMETER);
    *richText = QDRichText(new QDRichTextBody());
    QDRichTextBody* copy = richText->GetRichTextBody();
    // A body that already counts as initialised is used as it is; otherwise it needs this step
    // before its container can be asked for.
    if (!copy->IsInitialized()) {
        if (QDRESULT status = copy->Initialize(0, nullptr, nullptr))
            return QDReport(status);
    }
    QDRTContainer* topHandle = copy->GetRTContainer();
    if (!topHandle || topHandle->IsNull())
        return QDReport(QDERR_CORRUPT);
    QDRTContainerBody* top = topHandle->GetRTContainerBody();
    {
        // The copy leaves the note: its OLE objects go below, and need no note item to be copied.
        QDRTLeavingNoteScope leaving;
        if (QDRESULT status = top->AppendSelection(&selection))
            return QDReport(status);
    }
    // Comes after the append, since it completes the paragraph definitions of what has been copied
    // into `top`.
    if (QDRESULT status = top->IncludeMissingPABs(selection))
        return QDReport(status);
    // A source in no item keeps its links as they were copied.
    QDRichText source;
    // The selection may have no common container; `source` then stays null, just as it does for a
    // container that belongs to no item.
    if (!selection.CommonContainer.IsNull()) {
        QDRESULT status = selection.CommonContainer.GetRTObjectBody()->GetRichTextItem(&source);
        if (status && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        if (status == QDWARN_NOT_FOUND)
            source = QDRichText();
    }
    if (QDRESULT status = top->ConvertLinks(source, *richText))
        return QDReport(status);
    if (QDRESULT status = top->ConvertFieldsAndSubforms())
        return QDReport(status);
    if (QDRESULT status = top->StripEmbeddedObjects())
        return QDReport(status);
    // Objects at the ends get the runs that let a cursor stand before and after them.
    QDRTObject first, last;
    top->GetFirstChild(&first);
    // An empty copy has no object at its ends and gets no runs.
    if (!first.IsNull()) {
        if (QDRESULT status = first.GetRTObjectBody()->InsertSiblingRecords(1, 0, nullptr))
            return QDReport(status);
        top->GetLastChild(&last);
        if (QDRESULT status = last.GetRTObjectBody()->InsertSiblingRecords(0, 1, nullptr))
            return QDReport(status);
    }
    return 0;
}

QDRESULT QDRTContainerBody::GetRichText(const QDRTObject& object, QDRichText* richText) const
{
    if (!richText)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!IsValid() || !object.IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    // The overloads differ only in how they describe the part to copy: each checks its arguments,
    // lets IsSelectionValid fill in the selection and hands it to the overload that builds the
    // copy.
    QDRTSelection selection;
    if (!IsSelectionValid(object, &selection))
        return QDReport(QDERR_SELECTION_RICH_TEXT_INVALID);
    return GetRichText(selection, richText);
}

QDRESULT QDRTContainerBody::GetRichText(const QDRTCursor& cursor, QDRTTYPE type, QDRichText* richText) const
{
    if (!richText)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    // Validity is asked against this container, so a cursor that is valid elsewhere does not pass.
    if (cursor.IsNull() || !cursor.IsValid(this))
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRTSelection selection;
    if (!IsSelectionValid(cursor, type, &selection))
        return QDReport(QDERR_SELECTION_RICH_TEXT_INVALID);
    return GetRichText(selection, richText);
}

QDRESULT QDRTContainerBody::GetRichText(const QDRTCursor& start, const QDRTCursor& end, QDRichText* richText) const
{
    if (!richText)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (start.IsNull() || !start.IsValid(this) || end.IsNull() || !end.IsValid(this))
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    // Equal cursors select nothing. The result is then a rich text holding an empty string and not
    // a null handle, and `richText` is set only once that has worked.
    if (start == end) {
        QDRichText empty;
        if (QDRESULT status = empty.Append(QDString(""), 0))
            return QDReport(status);
        *richText = empty;
        return 0;
    }
    // The runs at the ends stay whole in the source; the copy takes only their selected part.
    QDRTSelection selection;
    if (!IsSelectionValid(start, end, 0, &selection))
        return QDReport(QDERR_SELECTION_RICH_TEXT_INVALID);
    return GetRichText(selection, richText);
}

QDRESULT QDRTContainerBody::GetRichText(const QDRTCursor& cursor, unsigned long count, QDRichText* richText) const
{
    // The cursor is checked before it is moved. The end it gives and a null `richText` are left to
    // the overload called below, which checks both.
    if (cursor.IsNull() || !cursor.IsValid(this))
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRTCursor end = cursor + (DWORD)count;
    return GetRichText(cursor, end, richText);
}

QDRESULT QDRTContainerBody::GetParagraphStyle(const QDRTCursor& cursor, QDParagraphStyle* style) const
{
    // The cursor answers by itself; this container is not compared with the one the cursor stands
    // in.
    return cursor.GetParagraphStyle(style);
}

QDRESULT QDRTContainerBody::GetFontStyle(const QDRTCursor& cursor, QDFontStyle* style) const
{
    return cursor.GetFontStyle(style);
}

QDRESULT QDRTContainerBody::GetAttachment(const QDString& name, QDRTAttachment* attachment) const
{
    // A null name and an empty one are both refused, so neither can match an attachment.
    if (!attachment || name.IsNull() || QDStringCompare(name, QDString(""), 0) == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    // Goes through the attachments in document order and returns the first whose name matches;
    // later ones of the same name are not reached.
    QDRTObject found;
    QDRESULT status = FindFirst(QDRTTYPE_ATTACHMENT, found);
    while (status == 0) {
        if (QDStringCompare(QDRTAttachmentBody::AttachmentNameOf(found.GetRTObjectBody()), name, 0) == 0) {
            *attachment = found;
            return 0;
        }
        QDRTObject next;
        status = FindNext(found, QDRTTYPE_ATTACHMENT, next);
        found = next;
    }
    // Not found is an ordinary answer here and goes back unreported; other failures are reported.
    return status == QDWARN_NOT_FOUND ? status : QDReport(status);
}
