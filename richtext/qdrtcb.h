/*
 * qdrtcb.h: the walks and record helpers that the container engine's queries, insertions and
 * paragraph upkeep share: the objects on either side of a cursor, and the short paragraph-reference
 * records read and written in place. It keeps no state; its rule: a document-order search never
 * leaves the container it is given.
 */
#ifndef QDRTCB_H
#define QDRTCB_H

#include "qdrtcont.h"
#include "qdrtcrsr.h"

namespace qdrtcb {

/* The nearest object of `type` after (before) `from` in document order, never outside `within`
 * (null: the whole tree). A text run answers with a character for the element, character and root
 * types, and with itself for the container types; other containers are searched from their first
 * (last) child, raw records are not entered. `from` itself and its children are not candidates. */
[[nodiscard]] QDRESULT FindNext(const QDRTObjectBody* within, const QDRTObject& from, QDRTTYPE type, QDRTObject* out);
QDRESULT FindPrevious(const QDRTObjectBody* within, const QDRTObject& from, QDRTTYPE type, QDRTObject* out);

/* The child of the container that holds `first` (its first child when `first` lies before the
 * container or is the container itself; null when it has none). */
[[nodiscard]] QDRESULT ChildHolding(const QDRTBaseContainerBody* container, const QDRTObject& first, QDRTObject* child);

/* A character stands for its whole run. */
QDRTObject Whole(const QDRTObject& object);
QDStylizedTextBody* RunOf(const QDRTObject& object);
bool IsRun(const QDRTObject& object);

/* The outermost container above the body (the body itself without a parent). */
QDRTBaseContainerBody* TopOf(const QDRTObjectBody* body);

/* The whole objects right after and right before the cursor within its scope (the top container);
 * 0xD00000FD at the end or start, 0xC00000AB for a cursor at no valid place. */
[[nodiscard]] QDRESULT NextObject(const QDRTCursor& cursor, QDRTObject* out);
QDRESULT PreviousObject(const QDRTCursor& cursor, QDRTObject* out);
/* The same for the cursor where it stands, not moved on to the next element first: after the last
 * character of a run it stands in front of the paragraph records that follow the run, which a
 * cursor in front of the next element has behind it. */
[[nodiscard]] QDRESULT NextObjectAsPlaced(const QDRTCursor& cursor, QDRTObject* out);
QDRESULT PreviousObjectAsPlaced(const QDRTCursor& cursor, QDRTObject* out);
/* Whether an object of the type may go in at the cursor. */
int IsInsertablePosition(const QDRTCursor& cursor, QDRTTYPE type);
/* Puts the cursor right before (after) the object: a run's first (last) character, else the object. */
[[nodiscard]] QDRESULT CursorAt(const QDRTObject& object, int after, QDRTCursor* cursor);

/* Paragraph records. Ids of a plain reference: both its id; of a formula reference: its two ids. */
WORD RecordID(const QDRTObjectBody* record);
WORD SourceID(const QDRTObjectBody* record);
/* Points a reference at the ids; equal ids make it a plain reference, others a formula reference. */
[[nodiscard]] QDRESULT SetReference(QDRTObjectBody* reference, WORD id, WORD source);
QDRTObject NewReference(WORD id);
QDRTObject NewParagraphMark();

/* Plain text. A string of the text queries holds at most kMostTextBytes bytes. */
constexpr DWORD kMostTextBytes = 0xFFFD;
/* Adds a child's text to what was gathered; at the limit what came before stays, and a child that
 * stopped there itself keeps what fits of its own text. */
[[nodiscard]] QDRESULT Gather(QDString* gathered, const QDString& piece, QDRESULT childStatus);
/* Adds the separator between two pieces, within the limit. */
[[nodiscard]] QDRESULT AddSeparator(QDString* gathered, const char* separator);
/* Ends a text query with the status it stopped at: the gathered text is the answer on success and
 * at the limit; after any other status `text` stays as it was. */
[[nodiscard]] QDRESULT TextGathered(const QDString& gathered, QDRESULT status, QDString* text);
/* How a text query over a range opens: a closed body is refused, and a null `text` with
 * `nullStatus`; `text` is emptied; an empty range is answered at once (TRUE through `done`). */
[[nodiscard]] QDRESULT OpenRangeText(const QDRTObjectBody* body, const QDRTCursor& start, const QDRTCursor& end, QDString* text,
                       QDRESULT nullStatus, bool* done);
/* The whole objects that open and close the range between the cursors, the status reported; a
 * cursor with nothing on its side of it means a damaged tree (0xC0000024). */
[[nodiscard]] QDRESULT RangeEnds(const QDRTCursor& start, const QDRTCursor& end, QDRTObject* first, QDRTObject* last);

}  // namespace qdrtcb

#endif
