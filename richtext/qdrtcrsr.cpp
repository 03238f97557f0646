/*
 * qdrtcrsr.cpp: the place of a cursor in rich text, before or after one position, and the order
 * of two places. A position inside a text run is a registered character handle, so the cursor
 * moves with its character when the run's text changes.
 */
#include "qdrtcrsr.h"

#include <memory>
#include <vector>

#include "qdrtcont.h"
#include "qdparstl.h"
#include "qdrtext.h"

namespace {

QDStylizedTextBody* RunOf(const QDRTObject& position)
{
    // An unchecked cast: it holds for a position that has an offset, since offsets are set through
    // SetRTChar on a run. Test HasOffset() before calling this on anything else.
    return static_cast<QDStylizedTextBody*>(position.GetRTObjectBody());
}

/* Whether a search of `type` from a character position first takes the run's other characters. */
bool TakesCharacters(QDRTTYPE type)
{
    // The question is whether a character counts as the wanted type, not the reverse. A wide type
    // that includes characters stops at the next character; a narrow one such as a table passes
    // over the rest of the run.
    return QDRichTextType(QDRTTYPE_CHAR).IsType(type);
}

/* Raw records are never searched inside; every other base container is. */
bool IsSearchedInside(const QDRTObjectBody* body)
{
    // Raw records are base containers by type too, so the second test is what keeps Find from
    // descending into them.
    return body->IsType(QDRTTYPE_BASE_CONTAINER) && !body->IsType(QDRTTYPE_COMPOSITE_DATA);
}

/* The search that the cursor's moves share, from `from` within `bound` (null: the whole tree): the
 * run's next (previous) character first, then the following (preceding) siblings, each of the
 * type or searched inside from its first (last) child, climbing to the parents but never above
 * the bound. The object searched from is never the answer. */
[[nodiscard]] QDRESULT Find(const QDRTObject& from, QDRTTYPE type, bool forward, const QDRTObjectBody* bound, QDRTObject* out)
{
    // A copy, because the walk moves node along while from stays the caller's object.
    QDRTObject node(from);
    if (from.HasOffset()) {
        QDStylizedTextBody* run = RunOf(from);
        if (TakesCharacters(type)) {
            DWORD count = run->GetCharacterCount();
            // Offsets run from 1 to the character count. In a run of 5, offset 4 gives 5 and ends
            // the search; offset 5 falls through to the siblings, as offset 1 does going backward.
            if (forward && from.GetOffset() < count) {
                out->SetRTChar(run, from.GetOffset() + 1);
                return 0;
            }
            if (!forward && from.GetOffset() > 1) {
                out->SetRTChar(run, from.GetOffset() - 1);
                return 0;
            }
        }
        // From here on the run counts as a whole. Without this step node would still be a
        // character, while the sibling walk is one from object to object.
        node = QDRTObject(run);
    }
    for (;;) {
        // Reached on the first round when the search starts at the bound itself: its siblings lie
        // outside, so nothing is found. With a null bound this does not stop the walk, which then
        // ends where no parent is left.
        if (node.GetRTObjectBody() == bound)
            break;
        QDRTObject sibling;
        if (forward)
            node.GetRTObjectBody()->GetNextSibling(&sibling);
        else
            node.GetRTObjectBody()->GetPreviousSibling(&sibling);
        // Past the last child, the walk goes on beside the parent. The parent itself is not tested
        // for the type, so a search from inside a table does not answer with that table.
        if (sibling.IsNull()) {
            QDRTObject parent;
            node.GetRTObjectBody()->GetParentContainer(&parent);
            // Stopping at the bound before stepping onto it keeps its siblings out of reach.
            if (parent.IsNull() || parent.GetRTObjectBody() == bound)
                break;
            node = parent;
            continue;
        }
        node = sibling;
        QDRTObjectBody* body = node.GetRTObjectBody();
        // The object is tested before its contents, in both directions. A container of the wanted
        // type is therefore the answer itself, and not something nested in it.
        if (body->IsType(type)) {
            *out = node;
            return 0;
        }
        if (IsSearchedInside(body)) {
            auto* container = static_cast<QDRTBaseContainerBody*>(body);
            QDRTObject inside;
            // Backward, the nearest match inside a container is its last one, hence FindLast.
            QDRESULT status = forward ? container->FindFirst(type, inside) : container->FindLast(type, inside);
            if (status == 0 && !inside.IsNull()) {
                *out = inside;
                return 0;
            }
            // Not found inside means going on with the next sibling. Another nonzero status ends
            // the search, and out is emptied so that no earlier content passes for a result.
            if (status && status != QDWARN_NOT_FOUND) {
                out->DeleteBody();
                return status;
            }
        }
    }
    // An unsuccessful search leaves out empty. Callers such as GetPreviousObject rely on this and
    // test the object for null after QDWARN_NOT_FOUND.
    out->DeleteBody();
    return QDWARN_NOT_FOUND;
}

/* The container of a position's body; a run in no container is its own. */
QDRTObject ContainerOf(const QDRTObject& position)
{
    QDRTObject parent;
    position.GetRTObjectBody()->GetParentContainer(&parent);
    // The run stands in for its missing container, without the offset. Two characters of one loose
    // run so compare as being in the same container; another loose element gives a null object,
    // which Normalize refuses.
    if (parent.IsNull() && position.GetRTObjectBody()->IsType(QDRTTYPE_STYLIZED_TEXT))
        parent = QDRTObject(position.GetRTObjectBody());
    return parent;
}

bool IsEmptyRun(const QDRTObject& position)
{
    // An empty run still holds a cursor, at offset 1, though it has no character there. It has a
    // single gap, so callers use this test to keep After at 0.
    return position.HasOffset() && RunOf(position)->GetByteCount() == 0;
}

}  // namespace

QDRTCursorBody::QDRTCursorBody(QDStylizedTextBody* run, DWORD offset, int after)
    : SearchOptions(0), After(after ? 1 : 0)
{
    // Offsets are 1-based, so 0 is no character. The run's validity is not tested here; the
    // handle's constructor and Assign test it before they come here.
    if (offset == 0)
        QDThrow(QDERR_INVALID_PARAMETER);
    Position.SetRTChar(run, offset);
}

QDRTCursorBody::QDRTCursorBody(const QDRTObject& position, int after) : SearchOptions(0), After(after ? 1 : 0)
{
    Position = position;
}

QDRTCursorBody::QDRTCursorBody(const QDRTObject& object) : SearchOptions(0), After(0)
{
    // The null test is made before GotoObject, so a null object throws QDERR_CORRUPT and not the
    // code GotoObject gives for an invalid one.
    if (object.IsNull())
        QDThrow(QDERR_CORRUPT);
    QDRESULT status;
    {
        // The inner block ends the scope before the throw below. The status is carried out of it,
        // so the failure is raised once, by this constructor.
        QDThrowAllErrorsScope quiet(0);
        status = GotoObject(object);
    }
    // QDWARN_NOT_FOUND throws as well: a cursor cannot be built on a container that holds no
    // element, since it would have no place to stand.
    if (status)
        QDThrow(status);
    QDASSERT(!Position.IsNull());
}

QDRTCursorBody::QDRTCursorBody(const QDRTCursorBody& source)
    : QDBody(), Position(source.Position), Scope(source.Scope), SearchOptions(source.SearchOptions),
      After(source.After), WalkRecord(source.WalkRecord), WalkPosition(source.WalkPosition),
      WalkAfter(source.WalkAfter)
{
    // The members are already copied when this test runs, and a throw then abandons the new body.
    // QDRTCursor::Copy avoids this constructor when it has to copy a cursor that lost its place.
    if (!source.IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
}

QDRESULT QDRTCursorBody::Close()
{
    // The handles are dropped so that a closed cursor no longer refers to the tree. WalkAfter may
    // keep its value, since WalkFrom does not read it while WalkRecord is null.
    Scope = QDRTContainer();
    Position = QDRTObject();
    SearchOptions = 0;
    After = 0;
    WalkRecord = QDRTObject();
    WalkPosition = QDRTObject();
    return 0;
}

int QDRTCursorBody::IsValid() const
{
    return IsValid(nullptr);
}

int QDRTCursorBody::IsValid(const QDRTBaseContainerBody* container) const
{
    // Validity is asked of the tree anew on each call and not stored, because an edit may remove
    // the run or element under the cursor. Methods that move the cursor test it before they follow
    // Position.
    if (!Position.IsValid())
        return 0;
    if (!Scope.IsNull()) {
        QDRTObjectBody* scope = Scope.GetRTObjectBody();
        // A closed scope fails before Contains is called on it. A cursor that was moved out of its
        // scope is invalid too, even though its position is still good; SetScope or RemoveScope
        // mends that.
        if (scope->IsClosed() || !Scope.GetRTBaseContainerBody()->Contains(Position))
            return 0;
    }
    // A null container asks for no further limit, which is how the form without arguments works.
    return !container || container->Contains(Position);
}

QDRTBaseContainerBody* QDRTCursorBody::FindBound() const
{
    // The scope wins over the tree's top container, so setting one narrows the moves and searches
    // that take their limit from here.
    if (!Scope.IsNull())
        return Scope.GetRTBaseContainerBody();
    if (Position.IsNull())
        return nullptr;
    QDRTObject top;
    // A position in no container has no bound. The null answer makes Find walk without a limit,
    // until it runs out of parents.
    if (Position.GetRTObjectBody()->GetTopParentContainer(&top, 0) != 0 || top.IsNull())
        return nullptr;
    return top.GetRTBaseContainerBody();
}

QDRESULT QDRTCursorBody::FindBound(QDRTContainer* bound) const
{
    // A scoped cursor answers its scope as a found bound, so that it reports styles like any other.
    if (QDRTBaseContainerBody* found = FindBound()) {
        // The pointer form may answer a base container that is not a QDRTTYPE_CONTAINER, and a
        // QDRTContainer handle is not given one. The caller then gets an empty handle and
        // QDWARN_NOT_FOUND.
        if (found->IsType(QDRTTYPE_CONTAINER)) {
            *bound = QDRTObject(found);
            return 0;
        }
    }
    bound->DeleteBody();
    return QDWARN_NOT_FOUND;
}

QDRESULT QDRTCursorBody::FindNext(QDRTTYPE type, QDRTObject* out) const
{
    // Neither direction normalizes or validates: the search starts at Position whatever After
    // says. Callers check IsValid() first and read After themselves.
    return Find(Position, type, true, FindBound(), out);
}

QDRESULT QDRTCursorBody::FindPrevious(QDRTTYPE type, QDRTObject* out) const
{
    return Find(Position, type, false, FindBound(), out);
}

QDRESULT QDRTCursorBody::Normalize()
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    // The gap before an element is the preferred form, so there is nothing to change. The rest
    // turns a gap after one element into the gap before the next: after character 3 becomes before
    // character 4, offset 3 with After 1 to offset 4 with After 0.
    if (!After)
        return 0;
    QDRTObject next;
    QDRESULT status = FindNext(QDRTTYPE_ELEMENT, &next);
    // Nothing follows, so the gap after the last element has no other form, and After stays 1.
    // IsAtEnd builds on this.
    if (status == QDWARN_NOT_FOUND)
        return 0;
    if (status)
        return status;
    QDRTObject mine = ContainerOf(Position);
    QDRTObject theirs = ContainerOf(next);
    if (mine.IsNull() || theirs.IsNull())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    // The end of one container and the start of the next are different places, for instance in two
    // table cells. Merging them would move the cursor across the border.
    if (next == Position || mine != theirs)
        return 0;
    QDRTObject paragraph;
    // A paragraph record in between also keeps the gaps apart: the end of a paragraph is not the
    // start of the next one, though both elements share a container.
    if (FindNext(QDRTTYPE_NEW_PARAGRAPH, &paragraph) == 0 && paragraph.IsLeftOf(next))
        return 0;
    Position = next;
    After = 0;
    return 0;
}

void QDRTCursorBody::operator++()
{
    if (!IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    // Needed before After is read: afterwards After is still 1 only at a border or at the end.
    // Without it, after character 3 would step to before character 4, which is the same gap.
    QDThrowIfError(Normalize());
    const bool empty = IsEmptyRun(Position);
    // These cases go to the next element at once. An attachment and an empty run are passed in one
    // step, and a gap at a border leads to the element beyond it.
    if (Position.IsType(QDRTTYPE_ATTACHMENT) || After || empty) {
        QDRTObject next;
        QDRESULT status = FindNext(QDRTTYPE_ELEMENT, &next);
        if (status == QDWARN_NOT_FOUND) {
            // At the end the cursor stays put however often it is stepped. In a lone run of 2
            // characters the steps are (1,0), (1,1), (2,1), where the second number is After, and
            // further steps remain at (2,1).
            After = empty ? 0 : 1;
            return;
        }
        if (status)
            QDThrow(status);
        Position = next;
        After = 0;
        return;
    }
    // Before a character, the step is to the gap after it. It keeps this form until the next
    // Normalize rewrites it as the gap before the following character.
    After = 1;
}

void QDRTCursorBody::operator--()
{
    if (!IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    // The gap after an element has the gap before the same element one step back, so no search is
    // needed. This is also why no Normalize is called first.
    if (After) {
        After = 0;
        return;
    }
    QDRTObject previous;
    QDRESULT status = FindPrevious(QDRTTYPE_ELEMENT, &previous);
    // At the first element the cursor stays where it is, without an error.
    if (status == QDWARN_NOT_FOUND)
        return;
    if (status)
        QDThrow(status);
    bool boundary = ContainerOf(Position) != ContainerOf(previous);
    if (!boundary) {
        QDRTObject paragraph;
        status = FindPrevious(QDRTTYPE_NEW_PARAGRAPH, &paragraph);
        if (status && status != QDWARN_NOT_FOUND)
            QDThrow(status);
        // The nearest paragraph record behind the cursor lies between the two elements exactly
        // when the previous element is left of it. That makes a border even within one container.
        boundary = status == 0 && previous.IsLeftOf(paragraph);
    }
    Position = previous;
    // Across a border the cursor stops after the previous element, so the end of a cell or
    // paragraph is met on the way back. Within one container, stepping back from before character
    // 4 gives before character 3.
    After = boundary && !IsEmptyRun(previous) ? 1 : 0;
}

int QDRTCursorBody::IsAtStart()
{
    if (!IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDThrowIfError(Normalize());
    // A gap that is still after its element has that element in front of it, so it cannot be the
    // start.
    if (After)
        return 0;
    QDRTObject previous;
    QDRESULT status = FindPrevious(QDRTTYPE_ELEMENT, &previous);
    if (status && status != QDWARN_NOT_FOUND)
        QDThrow(status);
    return status == QDWARN_NOT_FOUND;
}

int QDRTCursorBody::IsAtEnd()
{
    if (!IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDThrowIfError(Normalize());
    // Before a character or object, that element still lies ahead. An empty run has nothing ahead
    // of the gap in itself, so the search below decides for it.
    if (!After && !IsEmptyRun(Position))
        return 0;
    QDRTObject next;
    QDRESULT status = FindNext(QDRTTYPE_ELEMENT, &next);
    if (status && status != QDWARN_NOT_FOUND)
        QDThrow(status);
    return status == QDWARN_NOT_FOUND;
}

int QDRTCursorBody::operator==(QDRTCursorBody& other)
{
    if (!IsValid() || !other.IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    // Both cursors are rewritten to their preferred form, which is why neither is const. Without
    // this, after character 3 and before character 4 would compare as different although they are
    // one gap.
    QDThrowIfError(Normalize());
    QDThrowIfError(other.Normalize());
    return After == other.After && Position == other.Position;
}

int QDRTCursorBody::operator<(QDRTCursorBody& other)
{
    if (!IsValid() || !other.IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDThrowIfError(Normalize());
    QDThrowIfError(other.Normalize());
    // On one element the gap before it is less than the gap after it, and equal gaps are not less.
    // For different elements After does not matter, since the positions alone give the order.
    if (Position == other.Position)
        return !After && other.After;
    return Position.IsLeftOf(other.Position);
}

QDRESULT QDRTCursorBody::GetRTElement(QDRTObject* out) const
{
    // Just a missing place is refused here, not a cursor outside its scope. The answer keeps the
    // character offset, where GetObject gives the whole run.
    if (Position.IsNull())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    *out = Position;
    return 0;
}

QDRTCursor::QDRTCursor(const QDRTCursor& other) : QDHandle<QDRTCursorBody>(nullptr)
{
    // A handle without a body gives another one without a body. Otherwise the new handle gets its
    // own body, so moving the copy leaves the source where it was; operator+ depends on that.
    if (QDRTCursorBody* from = other.body()) {
        if (!from->IsValid())
            QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
        *this = new QDRTCursorBody(*from);
    }
}

QDRTCursor& QDRTCursor::operator=(const QDRTCursor& other)
{
    if (this != &other) {
        // Copy's failures become throws here. That includes assigning from a handle without a
        // body, which Copy answers with QDERR_NO_BODY.
        if (QDRESULT status = Copy(other))
            QDThrow(status);
    }
    return *this;
}

QDRTCursor& QDRTCursor::operator=(QDRTCursorBody* newBody)
{
    QDHandle<QDRTCursorBody>::operator=(newBody);
    return *this;
}

QDRESULT QDRTCursor::Copy(const QDRTCursor& other)
{
    QDRTCursorBody* from = other.body();
    if (!from)
        return QDReport(QDERR_NO_BODY);
    // Two handles may refer to one body, and then there is nothing to copy. Plain self-assignment
    // does not get this far, as operator= tests for it.
    if (from == body())
        return QDReport(QDERR_INVALID_PARAMETER);
    // An existing body is overwritten in place, not replaced. A new field of the cursor has to be
    // added to both branches here, to the copy constructor and to Close.
    if (QDRTCursorBody* mine = body()) {
        mine->Position = from->Position;
        mine->Scope = from->Scope;
        mine->SearchOptions = from->SearchOptions;
        mine->After = from->After;
        mine->TakeWalk(*from);
    } else {
        // The source is not tested: a copy of a cursor that lost its place is just as lost.
        auto* fresh = new QDRTCursorBody(from->Position, from->After);
        fresh->Scope = from->Scope;
        fresh->SearchOptions = from->SearchOptions;
        fresh->TakeWalk(*from);
        *this = fresh;
    }
    return 0;
}

QDRESULT QDRTCursor::Assign(QDStylizedTextBody* run, DWORD offset, int after)
{
    if (!run || offset == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    // An invalid run throws, while a null run or an offset of 0 goes back as a status. The caller
    // has to be ready for both.
    if (!run->IsValid())
        QDThrow(QDERR_INVALID_PARAMETER);
    // Scope and search options of an existing body are kept, and the new place is not compared
    // with the scope. A place outside it makes the cursor invalid until the scope is changed.
    if (QDRTCursorBody* cursor = body()) {
        cursor->Position.SetRTChar(run, offset);
        cursor->After = after ? 1 : 0;
    } else {
        *this = new QDRTCursorBody(run, offset, after);
    }
    return 0;
}

DWORD QDRTCursor::GetOffset() const
{
    QDRTCursorBody* cursor = BodyOrThrow();
    DWORD offset = cursor->Position.GetOffset();
    // The result is a gap number within the run: before character 4 is 4, after it is 5. An
    // element without an offset gives 0 on either side, so use IsAfter to tell the sides apart.
    return offset && cursor->After ? offset + 1 : offset;
}

int QDRTCursor::IsAfter() const
{
    return BodyOrThrow()->After;
}

QDRESULT QDRTCursor::GetRTElement(QDRTObject* out) const
{
    if (!body())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    return body()->GetRTElement(out);
}

QDRESULT QDRTCursor::GetParentContainer(QDRTTYPE type, QDRTContainer* out) const
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    const QDRTObject& position = body()->Position;
    QDRTObject found;
    // A character stands inside its run: the run itself is the first container asked.
    QDRESULT status = position.GetRTObjectBody()->FindContainer(type, &found);
    // Looks at the type before the assignment below. A null result skips this branch and goes on
    // with its status, leaving out empty.
    if (status == 0 && !found.IsNull() && !found.IsType(QDRTTYPE_CONTAINER)) {
        // A base container that is no container (an element) cannot stand in a container handle.
        out->DeleteBody();
        return QDWARN_NOT_FOUND;
    }
    *out = found;
    return status;
}

int QDRTCursor::IsValid(const QDRTBaseContainerBody* container) const
{
    QDRTCursorBody* cursor = body();
    // A handle without a body is simply invalid; this does not throw, unlike the operators that
    // use BodyOrThrow.
    return cursor && cursor->IsValid(container);
}

int QDRTCursor::IsValid(const QDRTObject& object) const
{
    QDRTBaseContainerBody* container = object.GetRTBaseContainerBody();
    return IsValid(container);
}

int QDRTCursor::operator==(const QDRTCursor& other) const
{
    // Though both handles are const, the comparison may normalize their bodies: the place stays
    // the same gap, but IsAfter and GetOffset can answer differently afterwards.
    return *BodyOrThrow() == *other.BodyOrThrow();
}

int QDRTCursor::operator<(const QDRTCursor& other) const
{
    return *BodyOrThrow() < *other.BodyOrThrow();
}

int QDRTCursor::IsAtStart() const
{
    if (!IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    return body()->IsAtStart();
}

int QDRTCursor::IsAtEnd() const
{
    if (!IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    return body()->IsAtEnd();
}

QDRTCursor& QDRTCursor::operator++()
{
    ++*BodyOrThrow();
    return *this;
}

QDRTCursor& QDRTCursor::operator--()
{
    --*BodyOrThrow();
    return *this;
}

QDRTCursor& QDRTCursor::operator+=(DWORD n)
{
    if (!IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    // The test uses the count before it is lowered, so 0 makes no step. A count beyond the end is
    // no error: the cursor stops there, and the remaining steps change nothing.
    while (n-- > 0)
        ++*body();
    return *this;
}

QDRTCursor& QDRTCursor::operator-=(DWORD n)
{
    if (!IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    while (n-- > 0)
        --*body();
    return *this;
}

QDRTCursor QDRTCursor::operator+(DWORD n) const
{
    if (!IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    // The copy takes the steps, so this cursor keeps its place. A result short of n steps is
    // accepted as long as it is at the end.
    QDRTCursor moved(*this);
    moved += n;
    // Steps that did not leave a gap which is not the end mean a damaged tree.
    if (n && moved == *this && !moved.IsAtEnd())
        QDThrow(QDERR_CORRUPT);
    return moved;
}

QDRTCursor QDRTCursor::operator-(DWORD n) const
{
    if (!IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRTCursor moved(*this);
    moved -= n;
    if (n && moved == *this && !moved.IsAtStart())
        QDThrow(QDERR_CORRUPT);
    return moved;
}

LONG QDRTCursor::operator-(const QDRTCursor& other) const
{
    // The result is the number of steps from other to this cursor. Before character 5 minus before
    // character 2 of one run takes three steps back and gives 3; the other way round gives -3.
    if (!IsValid() || !other.IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRTCursor walker(*this);
    if (walker == other)
        return 0;
    // The direction is fixed once, before the walk, and gives the sign of the result.
    const bool back = walker > other;
    LONG distance = 0;
    while (walker != other) {
        if (!walker.IsValid())
            QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
        // A cursor that cannot reach the other (another tree, or a gap that steps pass over)
        // stops moving at its bound: the count ends there.
        QDRTCursor before(walker);
        if (back) {
            --walker;
            ++distance;
        } else {
            ++walker;
            --distance;
        }
        // The step that did not move was already counted, so it is taken off again. After 3 real
        // steps and a fourth that stands still, distance is 4 and the answer 3, or -4 and -3 going
        // forward.
        if (walker == before)
            return back ? distance - 1 : distance + 1;
    }
    return distance;
}

/* ---- placing, searching, scope and queries ---- */

namespace {

/* What a position stands in as an object: a character's run, else the element itself. */
QDRTObject ObjectOf(const QDRTObject& position)
{
    // Drops the character offset, so that two positions in one run give the same object.
    // GotoPrevious compares places this way.
    return position.HasOffset() ? QDRTObject(position.GetRTObjectBody()) : position;
}

const QDRTObjectBody* LimitOf(const QDRTContainer& bound)
{
    // A null bound here means no limit to Find, which is not the same as an empty range.
    return bound.IsNull() ? nullptr : bound.GetRTObjectBody();
}

/* Where one run stands in the searched text: its stretch, and where its folded text starts and
 * how long it is there. */
struct TextPiece {
    // An index into SearchText::Stretches; Start is 0-based and counts in that stretch's text, not
    // from the start of the item.
    size_t Stretch;
    DWORD Start;
    DWORD Length;
};

/* The runs of a bound in document order, joined into stretches of consecutive runs (runs that
 * stand next to each other as siblings): each stretch is one text object list of folded texts. */
struct SearchText {
    // Matching is done one stretch at a time, so a match may cross from run to run but not over
    // anything that stands between two stretches. The pointers own the lists and free them with
    // the search.
    std::vector<std::unique_ptr<QDRTTextObjectList>> Stretches;
};

[[nodiscard]] QDRESULT Fold(QDString* text, DWORD options)
{
    if (text->GetLength() == 0)
        return 0;
    // A set bit switches a step off: options 0 lowers the case and removes accents, 3 does
    // neither. The pattern and the searched text have to be folded with the same options, or equal
    // words would not match.
    if (!(options & 0x00000002u))
        if (QDRESULT status = text->ToLower())
            return status;
    if (!(options & 0x00000001u))
        if (QDRESULT status = text->RemoveAccent())
            return status;
    return 0;
}

[[nodiscard]] QDRESULT Gather(const QDRTBaseContainerBody* bound, DWORD options, SearchText* out)
{
    QDRTObject run;
    QDRESULT status = bound->FindFirst(QDRTTYPE_STYLIZED_TEXT, run);
    QDStylizedTextBody* previous = nullptr;
    while (status == 0 && !run.IsNull()) {
        auto* body = static_cast<QDStylizedTextBody*>(run.GetRTObjectBody());
        QDString text;
        if (QDRESULT got = body->GetText(&text))
            return got;
        if (QDRESULT folded = Fold(&text, options))
            return folded;
        QDRTObject before;
        body->GetPreviousSibling(&before);
        // A run joins the current stretch if its previous sibling is the run gathered just before.
        // Runs A and B side by side, then a record, then C give two stretches: A with B, and C
        // alone.
        if (!previous || before.GetRTObjectBody() != previous)
            out->Stretches.push_back(std::make_unique<QDRTTextObjectList>());
        QDStylizedText handle(run);
        out->Stretches.back()->AppendObject(handle, text);
        previous = body;
        QDRTObject next;
        status = Find(run, QDRTTYPE_STYLIZED_TEXT, true, bound, &next);
        run = next;
    }
    // Running out of runs is the normal end of the loop, so it counts as success. A bound without
    // text gives no stretches at all.
    return status == QDWARN_NOT_FOUND ? 0 : status;
}

/* Every match start in the stretch, in order. */
std::vector<DWORD> Matches(QDRTTextObjectList& stretch, const QDString& pattern)
{
    std::vector<DWORD> found;
    const DWORD length = stretch.GetLength();
    const DWORD wanted = pattern.GetLength();
    // An empty pattern makes no round, and the length test ends the loop when too little text is
    // left for a match.
    for (DWORD from = 0; wanted && from + wanted <= length;) {
        DWORD at = from;
        QDThrowAllErrorsScope quiet(0);
        // The variable at goes in as the start of the search and comes back as the hit. The range
        // tests make sure that the loop moves forward and that a hit lies wholly in the text.
        if (stretch.FindString(pattern, at) != 0 || at < from || at + wanted > length)
            break;
        found.push_back(at);
        // Going on one character after the hit, not after its end, also finds overlapping matches:
        // "aa" in "aaa" gives 0 and 1.
        from = at + 1;
    }
    return found;
}

/* The run and 1-based offset of a position of the stretch's text. */
bool PlaceOf(const QDRTTextObjectList& stretch, DWORD at, QDStylizedTextBody** run, DWORD* offset)
{
    DWORD start = 0;
    for (QDRTTextObject* object = stretch.GetFirst(); object; object = object->Next) {
        // The upper limit is exclusive, so an empty run is never chosen. With runs of 3, 0 and 4
        // characters, position 4 lies in the third run, which starts at 3, and gets offset 4 - 3 +
        // 1 = 2.
        if (at >= start && at < start + object->TextLength) {
            *run = object->Run.GetStylizedTextBody();
            *offset = at - start + 1;
            return true;
        }
        start += object->TextLength;
    }
    return false;
}

bool PieceOf(const SearchText& text, const QDStylizedTextBody* run, TextPiece* piece)
{
    for (size_t i = 0; i < text.Stretches.size(); ++i) {
        DWORD start = 0;
        for (QDRTTextObject* object = text.Stretches[i]->GetFirst(); object; object = object->Next) {
            // Runs are matched by body, not by text, since two runs may hold the same words. A run
            // outside the gathered bound is not found.
            if (object->Run.GetRTObjectBody() == run) {
                *piece = {i, start, object->TextLength};
                return true;
            }
            start += object->TextLength;
        }
    }
    return false;
}

// kFirst and kLast search the whole bound, whereas kNext and kPrevious start from the cursor.
enum { kFirst, kNext, kPrevious, kLast };

}  // namespace

QDRESULT QDRTCursorBody::Goto(const QDRTContainer& bound, QDRTObject* object)
{
    // The object is input and output: a record is replaced by the element the cursor took, and a
    // character by its run. Pass a copy if the original is still needed.
    if (!object || object->IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    const QDRTObjectBody* limit = LimitOf(bound);
    // After is not touched for an element or a container, so the caller decides the side. For a
    // record this method sets it itself.
    if (object->IsType(QDRTTYPE_ELEMENT)) {
        Position = *object;
    } else if (object->IsType(QDRTTYPE_CONTAINER)) {
        QDRTObject first;
        QDRESULT status = object->GetRTBaseContainerBody()->FindFirst(QDRTTYPE_ELEMENT, first);
        if (status == 0 && first.IsNull())
            status = QDWARN_NOT_FOUND;
        if (status == QDWARN_NOT_FOUND) {
            // Nothing inside to stand at: the cursor is left without a place.
            Position = QDRTObject();
            return status;
        }
        if (status)
            return QDReport(status);
        // The cursor takes the first element, while the object stays the container, so a caller
        // that searched for containers gets the container back.
        Position = first;
        return 0;
    } else {
        // A paragraph record starts what follows it; any other record ends what precedes it.
        const bool paragraph = object->IsType(QDRTTYPE_NEW_PARAGRAPH);
        QDRTObject found;
        // The side follows from the direction: an element found after the record is entered before
        // it, one found ahead of the record is left after it.
        After = paragraph ? 0 : 1;
        QDRESULT status = Find(*object, QDRTTYPE_ELEMENT, paragraph, limit, &found);
        if (status == QDWARN_NOT_FOUND) {
            // Nothing on the preferred side, for instance a paragraph record at the very end: the
            // other side is tried with After reversed, so the cursor still stands next to the
            // record.
            After = paragraph ? 1 : 0;
            status = Find(*object, QDRTTYPE_ELEMENT, !paragraph, limit, &found);
        }
        if (status)
            return status;
        Position = found;
        *object = found;
    }
    if (object->HasOffset()) {
        QDRTObject run(object->GetRTObjectBody());
        *object = run;
    }
    return 0;
}

QDRESULT QDRTCursorBody::GotoObject(const QDRTObject& object)
{
    if (!object.IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    QDRTObject top;
    if (!Position.IsNull()) {
        QDRESULT status = Position.GetRTObjectBody()->GetTopParentContainer(&top, 0);
        if (status == 0 && top.IsNull())
            status = QDWARN_NOT_FOUND;
        // A loose run has no container to ask, so its own body is the one place it can go to. In
        // that case the cursor is left as it is.
        if (status == QDWARN_NOT_FOUND)
            return object.GetRTObjectBody() == Position.GetRTObjectBody() ? 0 : QDWARN_NOT_FOUND;
        if (status)
            return QDReport(status);
        // A cursor that has a place does not change over to another tree. It keeps its place and
        // answers QDWARN_NOT_FOUND.
        if (!top.GetRTBaseContainerBody()->Contains(object))
            return QDWARN_NOT_FOUND;
    } else {
        // Without a place there is no tree to compare with, so the object's own parent becomes the
        // limit. This is the path of the constructor that takes an object.
        object.GetRTObjectBody()->GetParentContainer(&top);
    }
    QDRTContainer bound;
    if (!top.IsNull() && top.IsType(QDRTTYPE_CONTAINER))
        bound = top;
    After = 0;
    // Goto writes to its argument, and the caller's object is const.
    QDRTObject copy(object);
    return Goto(bound, &copy);
}

namespace {

/* The first (last) element of a container, and the gap of it the cursor takes there: after the
 * last element, except that an empty run has one gap only, before its position. QDWARN_NOT_FOUND,
 * not reported, for a container without elements; `after` is set only on success. */
[[nodiscard]] QDRESULT EdgeElement(QDRTBaseContainerBody* within, bool end, QDRTObject* edge, int* after)
{
    QDRESULT status = end ? within->FindLast(QDRTTYPE_ELEMENT, *edge) : within->FindFirst(QDRTTYPE_ELEMENT, *edge);
    if (status == QDWARN_NOT_FOUND)
        return status;
    if (status)
        return QDReport(status);
    // Success without an element is a contradiction, so it is reported as an error and not as not
    // found.
    if (edge->IsNull())
        return QDReport(QDERR_RICH_TEXT_OBJECT_NOT);
    *after = end && !IsEmptyRun(*edge) ? 1 : 0;
    return 0;
}

}  // namespace

/* To the first (last) element of a container inside the cursor's bound. */
QDRESULT QDRTCursorBody::GotoEdge(const QDRTContainer& container, bool end)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    if (!container.IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    QDRTContainer bound;
    // The status can be left aside: without a bound the handle is empty, and the next line refuses
    // that.
    FindBound(&bound);
    if (bound.IsNull() || !bound.GetRTBaseContainerBody()->Contains(container))
        return QDReport(QDERR_RICH_TEXT_OBJECT_NOT);
    QDRTObject edge;
    // The helper writes After directly, and on success alone, so a container without elements
    // leaves the cursor unchanged. Goto then keeps that side, as the edge is an element.
    if (QDRESULT status = EdgeElement(container.GetRTBaseContainerBody(), end, &edge, &After))
        return status;
    return Goto(bound, &edge);
}

QDRESULT QDRTCursorBody::GotoStart(const QDRTContainer& container) { return GotoEdge(container, false); }

QDRESULT QDRTCursorBody::GotoEnd(const QDRTContainer& container) { return GotoEdge(container, true); }

/* To the first (last) element of the nearest container of the type around the cursor. */
QDRESULT QDRTCursorBody::GotoEnclosingEdge(QDRTTYPE type, bool end)
{
    QDRTObject enclosing;
    Position.GetRTObjectBody()->GetParentContainer(&enclosing);
    // The climb starts at the parent container; whether the position itself is of the type was
    // settled by the callers before.
    while (!enclosing.IsNull() && !enclosing.IsType(type)) {
        QDRTObject up;
        enclosing.GetRTObjectBody()->GetParentContainer(&up);
        enclosing = up;
    }
    if (enclosing.IsNull())
        return QDWARN_NOT_FOUND;
    // An enclosing container may be larger than the scope. Going to its edge would take the cursor
    // out, so this is an error, not a not found.
    if (!Scope.IsNull() && !Scope.GetRTBaseContainerBody()->Contains(enclosing))
        return QDReport(QDERR_RICH_TEXT_OBJECT_NOT);
    QDRTObject edge;
    if (QDRESULT status = EdgeElement(enclosing.GetRTBaseContainerBody(), end, &edge, &After))
        return status;
    QDRTContainer bound;
    if (enclosing.IsType(QDRTTYPE_CONTAINER))
        bound = enclosing;
    return Goto(bound, &edge);
}

QDRESULT QDRTCursorBody::GotoStart(QDRTTYPE type)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    // An element of the wanted type is its own range: its start is the gap before it, and no
    // search is made.
    if (Position.IsType(type)) {
        After = 0;
        return 0;
    }
    if (type == QDRTTYPE_STYLIZED_TEXT && Position.HasOffset()) {
        // The start of a run is the gap before its first character. An empty run also takes offset
        // 1, its one gap.
        Position.SetRTChar(RunOf(Position), 1);
        After = 0;
        return 0;
    }
    return GotoEnclosingEdge(type, false);
}

QDRESULT QDRTCursorBody::GotoEnd(QDRTTYPE type)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    if (Position.IsType(type)) {
        After = IsEmptyRun(Position) ? 0 : 1;
        return 0;
    }
    if (type == QDRTTYPE_STYLIZED_TEXT && Position.HasOffset()) {
        QDStylizedTextBody* run = RunOf(Position);
        DWORD count = run->GetCharacterCount();
        // In a run of 5 characters the cursor ends after character 5. An empty run would give
        // offset 0, which is no valid position, so it takes offset 1 with After 0.
        Position.SetRTChar(run, count ? count : 1);
        After = count ? 1 : 0;
        return 0;
    }
    return GotoEnclosingEdge(type, true);
}

namespace {

/* The first (last) object of the type inside the cursor's bound; QDWARN_NOT_FOUND, not reported,
 * where there is none or no bound. */
[[nodiscard]] QDRESULT EdgeOfType(const QDRTContainer& bound, QDRTTYPE type, bool last, QDRTObject* out)
{
    if (bound.IsNull())
        return QDWARN_NOT_FOUND;
    QDRTBaseContainerBody* within = bound.GetRTBaseContainerBody();
    QDRESULT status = last ? within->FindLast(type, *out) : within->FindFirst(type, *out);
    if (status == QDWARN_NOT_FOUND)
        return status;
    if (status)
        return QDReport(status);
    return out->IsNull() ? QDWARN_NOT_FOUND : 0;
}

}  // namespace

QDRESULT QDRTCursorBody::GotoFirst(QDRTTYPE type, QDRTObject* found)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRTObject local;
    // The caller may pass null when the object is of no interest; the search itself needs
    // somewhere to write.
    QDRTObject* out = found ? found : &local;
    // The first paragraph, and the first object of any kind, start at the first position.
    QDRTTYPE wanted = (type == QDRTTYPE_NEW_PARAGRAPH || type == QDRTTYPE_OBJECT) ? QDRTTYPE_ELEMENT : type;
    QDRTContainer bound;
    FindBound(&bound);
    // The search is made before anything is changed, so a failure leaves the cursor where it was.
    if (QDRESULT status = EdgeOfType(bound, wanted, false, out))
        return status;
    After = 0;
    return GotoFound(bound, out);
}

QDRESULT QDRTCursorBody::GotoLast(QDRTTYPE type, QDRTObject* found)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRTObject local;
    QDRTObject* out = found ? found : &local;
    QDRTContainer bound;
    FindBound(&bound);
    if (QDRESULT status = EdgeOfType(bound, type, true, out))
        return status;
    return GotoFound(bound, out);
}

QDRESULT QDRTCursorBody::GotoNext(QDRTTYPE type, QDRTObject* found)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    // Copied before Normalize, which may change Position. From after character 3, the cursor
    // becomes before character 4; a search from 4 would answer 5 and skip one.
    const QDRTObject from = WalkFrom();
    if (QDRESULT status = Normalize())
        return QDReport(status);
    // The memory of the walk is compared with the exact place. It has to follow the rewriting, or
    // WalkFrom would no longer recognize the cursor after an unsuccessful search.
    if (!WalkRecord.IsNull() && from == WalkRecord) {
        // The canonical form is the same gap beside the record.
        WalkPosition = Position;
        WalkAfter = After;
    }
    QDRTObject local;
    QDRTObject* out = found ? found : &local;
    QDRTContainer bound;
    FindBound(&bound);
    QDRESULT status = Find(from, type, true, LimitOf(bound), out);
    if (status == QDWARN_NOT_FOUND)
        return status;
    if (status)
        return QDReport(status);
    return GotoFound(bound, out);
}

QDRESULT QDRTCursorBody::GotoPrevious(QDRTTYPE type, QDRTObject* found)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRTObject local;
    QDRTObject* out = found ? found : &local;
    QDRTContainer bound;
    FindBound(&bound);
    // The run alone is kept, so that the comparison below is one of objects and not of characters.
    const QDRTObject old = ObjectOf(Position);
    QDRESULT status = Find(WalkFrom(), type, false, LimitOf(bound), out);
    if (status == QDWARN_NOT_FOUND)
        return status;
    if (status)
        return QDReport(status);
    // GotoFound replaces a record in out by an element. The second search has to go on from the
    // record itself, so it is kept here.
    const QDRTObject first(*out);
    After = 0;
    if ((status = GotoFound(bound, out)) != 0)
        return status;
    // A paragraph record puts the cursor at the start of what follows it: when that is where the
    // cursor already was, the paragraph before is meant.
    if ((type == QDRTTYPE_NEW_PARAGRAPH || type == QDRTTYPE_OBJECT) && ObjectOf(Position) == old) {
        status = Find(first, type, false, LimitOf(bound), out);
        // No record before this one means the cursor is in the first paragraph, and its start is
        // the first element.
        if (status == QDWARN_NOT_FOUND)
            return GotoFirst(QDRTTYPE_ELEMENT, found);
        if (status)
            return QDReport(status);
        After = 0;
        return GotoFound(bound, out);
    }
    return 0;
}

/* ---- walks by type that meet records ---- */

QDRESULT QDRTCursorBody::GotoFound(const QDRTContainer& bound, QDRTObject* found)
{
    // Goto overwrites found, and RememberWalk needs the object as it was found.
    const QDRTObject target(*found);
    QDRESULT status = Goto(bound, found);
    // After Goto, because the memory stores the place the cursor has taken. A failed move leaves
    // the old memory alone.
    if (status == 0)
        RememberWalk(target);
    return status;
}

void QDRTCursorBody::RememberWalk(const QDRTObject& found)
{
    // A cursor stands at an element beside a record, not at the record. Elements and containers
    // need no memory, so finding one clears what was stored.
    if (!found.IsNull() && !found.IsType(QDRTTYPE_ELEMENT) && !found.IsType(QDRTTYPE_CONTAINER)) {
        WalkRecord = found;
        WalkPosition = Position;
        WalkAfter = After;
    } else {
        WalkRecord = QDRTObject();
        WalkPosition = QDRTObject();
    }
}

const QDRTObject& QDRTCursorBody::WalkFrom() const
{
    // The record serves as the starting point only while the cursor has not moved since. Starting
    // from the element beside it could find the same record again, and a walk from record to
    // record would not advance.
    if (WalkRecord.IsNull() || !(Position == WalkPosition) || After != WalkAfter)
        return Position;
    // A record taken out of the tree since is no place to go on from.
    const QDRTBaseContainerBody* bound = FindBound();
    // The closed test stands before Contains. The memory is not cleared here, since this method is
    // const; the cursor just goes on from its position.
    if (!bound || WalkRecord.GetRTObjectBody()->IsClosed() || !bound->Contains(WalkRecord))
        return Position;
    return WalkRecord;
}

void QDRTCursorBody::TakeWalk(const QDRTCursorBody& other)
{
    WalkRecord = other.WalkRecord;
    WalkPosition = other.WalkPosition;
    WalkAfter = other.WalkAfter;
}

QDRESULT QDRTCursorBody::GotoFirst(const QDString& text)
{
    return GotoText(text, kFirst);
}

QDRESULT QDRTCursorBody::GotoNext(const QDString& text)
{
    return GotoText(text, kNext);
}

QDRESULT QDRTCursorBody::GotoPrevious(const QDString& text)
{
    return GotoText(text, kPrevious);
}

QDRESULT QDRTCursorBody::GotoLast(const QDString& text)
{
    return GotoText(text, kLast);
}

QDRESULT QDRTCursorBody::GotoText(const QDString& text, int direction)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    // The forward search measures from the preferred form, so after character 3 and before
    // character 4 give the same result.
    if (direction == kNext)
        if (QDRESULT status = Normalize())
            return QDReport(status);
    QDRTContainer bound;
    FindBound(&bound);
    if (bound.IsNull())
        return QDWARN_NOT_FOUND;
    const QDRTBaseContainerBody* limit = bound.GetRTBaseContainerBody();
    QDString pattern(text);
    // An empty text is not found, without an error, and the cursor keeps its gap.
    if (pattern.GetLength() == 0)
        return QDWARN_NOT_FOUND;
    if (QDRESULT status = Fold(&pattern, SearchOptions))
        return QDReport(status);
    SearchText joined;
    // The text is gathered and folded anew for this search, so edits and changed options take
    // effect at once, at the cost of a walk over the whole bound.
    if (QDRESULT status = Gather(limit, SearchOptions, &joined))
        return QDReport(status);
    const DWORD wanted = pattern.GetLength();

    size_t stretch = 0;
    DWORD at = 0;
    bool hit = false;
    if (direction == kFirst || direction == kLast) {
        // For kFirst the loop ends with the first stretch that has a match. For kLast it goes
        // through to the end, and a later stretch overwrites an earlier hit.
        for (size_t i = 0; i < joined.Stretches.size() && !(hit && direction == kFirst); ++i) {
            std::vector<DWORD> all = Matches(*joined.Stretches[i], pattern);
            if (!all.empty()) {
                stretch = i;
                at = direction == kFirst ? all.front() : all.back();
                hit = true;
            }
        }
    } else {
        // The run the search starts in, and the cursor's gap in it as a character count.
        QDStylizedTextBody* run = nullptr;
        // The gap before character 4 is 4 and the gap after it 5, the same numbering as in
        // GetOffset.
        DWORD gap = 0;
        if (Position.HasOffset()) {
            run = RunOf(Position);
            gap = Position.GetOffset() + (After ? 1 : 0);
        } else {
            QDRTObject nearby;
            // From an object that is no text, the nearest run in the direction of the search
            // stands in. If there is none, there is nothing to search.
            QDRESULT status = Find(Position, QDRTTYPE_STYLIZED_TEXT, direction == kNext, limit, &nearby);
            if (status == QDWARN_NOT_FOUND)
                return status;
            if (status)
                return QDReport(status);
            run = static_cast<QDStylizedTextBody*>(nearby.GetRTObjectBody());
            // Forward from an element: the whole next run; backward: the gap after the previous one.
            gap = direction == kNext ? 0 : run->GetCharacterCount() + 1;
        }
        TextPiece piece{};
        if (!PieceOf(joined, run, &piece))
            return QDWARN_NOT_FOUND;
        if (direction == kNext) {
            // A match that starts at the cursor is not taken: the search begins one character on.
            DWORD from = piece.Start + (gap < piece.Length ? gap : piece.Length);
            // Before character 4 of a run with Start 0, from is 4, which is the fifth character,
            // so a match at the cursor is passed over. Later stretches are taken from their
            // beginning.
            for (size_t i = piece.Stretch; i < joined.Stretches.size() && !hit; ++i) {
                for (DWORD start : Matches(*joined.Stretches[i], pattern)) {
                    if (i > piece.Stretch || start >= from) {
                        stretch = i;
                        at = start;
                        hit = true;
                        break;
                    }
                }
            }
        } else {
            // The match must start before the gap and may not reach beyond the cursor's run.
            const long long latest = (long long)piece.Start + (long long)gap - 2;
            // Before character 4 with Start 0, latest is 2, the third character; it is signed
            // because before character 1 it is -1. In a run of 5, a pattern of 3 that starts at 3
            // would end at 6 and is refused.
            const DWORD end = piece.Start + piece.Length;
            // Comparing before lowering lets the unsigned index run down to 0 without wrapping.
            // The cursor's own stretch comes first, then those before it.
            for (size_t i = piece.Stretch + 1; i-- > 0 && !hit;) {
                std::vector<DWORD> all = Matches(*joined.Stretches[i], pattern);
                for (size_t j = all.size(); j-- > 0;) {
                    if (i < piece.Stretch || ((long long)all[j] <= latest && all[j] + wanted <= end)) {
                        stretch = i;
                        at = all[j];
                        hit = true;
                        break;
                    }
                }
            }
        }
    }
    QDStylizedTextBody* run = nullptr;
    DWORD offset = 0;
    // The cursor is moved after the hit has been turned into a run and an offset, so a search
    // without a result does not change its gap.
    if (!hit || !PlaceOf(*joined.Stretches[stretch], at, &run, &offset))
        return QDWARN_NOT_FOUND;
    Position.SetRTChar(run, offset);
    After = 0;
    return 0;
}

QDRESULT QDRTCursorBody::SetScope(const QDRTContainer& container)
{
    // The scope is what a cursor outside its old scope is mended with: only the place must hold.
    if (!Position.IsValid() || !container.IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    // The position has to lie in the new scope; the old scope plays no part. On failure the old
    // scope stays set.
    if (!container.GetRTBaseContainerBody()->Contains(Position))
        return QDReport(QDERR_RICH_TEXT_OBJECT_NOT);
    Scope = container;
    return 0;
}

QDRESULT QDRTCursorBody::RemoveScope()
{
    // From now on FindBound falls back to the top container of the tree. The position is not
    // moved.
    Scope = QDRTContainer();
    return 0;
}

QDRESULT QDRTCursorBody::SetSearchOptions(DWORD options)
{
    // The options are merely stored. GotoText reads them when it folds, so a change counts from
    // the next text search on.
    SearchOptions = options;
    return 0;
}

/* What stands right after the cursor, as the nearest object of the type that search walks to. */
QDRESULT QDRTCursorBody::ObjectAhead(QDRTTYPE type, QDRTObject* out)
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    if (QDRESULT status = Normalize())
        return QDReport(status);
    // Emptied after the checks and before the search, so a cursor at the end gives
    // QDWARN_NOT_FOUND with an empty object.
    out->DeleteBody();
    if (IsAtEnd())
        return QDWARN_NOT_FOUND;
    // After Normalize, After is still 1 at a border only, since the end was dealt with above. What
    // stands ahead is then found by type, and may be a paragraph record for QDRTTYPE_OBJECT;
    // otherwise it is the element at the cursor, whatever the type.
    if (After) {
        QDRTObject next;
        QDRESULT status = FindNext(type, &next);
        if (status && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        if (!next.IsNull())
            *out = ObjectOf(next);
    } else {
        *out = ObjectOf(Position);
    }
    return out->IsNull() ? QDWARN_NOT_FOUND : 0;
}

QDRESULT QDRTCursorBody::GetObject(QDRTObject* out) { return ObjectAhead(QDRTTYPE_ELEMENT, out); }

QDRESULT QDRTCursorBody::GetNextObject(QDRTObject* out) { return ObjectAhead(QDRTTYPE_OBJECT, out); }

QDRESULT QDRTCursorBody::GetPreviousObject(QDRTObject* out)
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    out->DeleteBody();
    // After an element, that element is the previous object. Before one, the search is for
    // QDRTTYPE_OBJECT, so a record in between is the answer and not the element ahead of it.
    if (After) {
        *out = ObjectOf(Position);
    } else if (!IsAtStart()) {
        QDRTObject previous;
        QDRESULT status = FindPrevious(QDRTTYPE_OBJECT, &previous);
        if (status && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        if (!previous.IsNull())
            *out = ObjectOf(previous);
    }
    return out->IsNull() ? QDWARN_NOT_FOUND : 0;
}

QDRESULT QDRTCursorBody::GetParentContainer(QDRTTYPE type, QDRTObject* out) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    // The out handle is a general object here, so a base container that is not a
    // QDRTTYPE_CONTAINER can be answered, which the handle's own GetParentContainer turns away.
    return Position.GetRTObjectBody()->FindContainer(type, out);
}

QDRESULT QDRTCursorBody::GetFontStyle(QDFontStyle* out)
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDStylizedTextBody* run = nullptr;
    if (Position.HasOffset()) {
        run = RunOf(Position);
    } else {
        // At an element the style in force is that of the text before it.
        QDRTObject before;
        // The element's own run does not exist, so the nearest text before it within the bound is
        // used. If there is none, run stays null and the default font style is given.
        QDRESULT status = FindPrevious(QDRTTYPE_STYLIZED_TEXT, &before);
        if (status && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        if (!before.IsNull())
            run = static_cast<QDStylizedTextBody*>(before.GetRTObjectBody());
    }
    if (run)
        return run->GetFontStyle(out);
    *out = QDFontStyle(QDFONTID_DEFAULT, static_cast<const QDFontTable*>(nullptr));
    return 0;
}

QDRESULT QDRTCursorBody::GetParagraphStyle(QDParagraphStyle* out)
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    // The paragraph records in force are those of the whole item, so the top container answers.
    QDRTObject top;
    QDRESULT status = Position.GetRTObjectBody()->GetTopParentContainer(&top, 0);
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    // The cast gives null for a top object of another kind, and a loose position has no top object
    // at all. Both are refused below before the container is used.
    auto* container = top.IsNull() ? nullptr : dynamic_cast<QDRTContainerBody*>(top.GetRTObjectBody());
    if (!container)
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    return container->FindParagraphStyle(Position, *out);
}

int QDRTCursorBody::IsInsertablePosition(QDRTTYPE type)
{
    // These calls throw for an invalid cursor, so no test of its own is needed here. They come
    // first, so the table and subform rules do not apply at the two ends.
    if (IsAtStart() || IsAtEnd())
        return 1;
    // Tables do not nest.
    if (ISRTTYPE(type, QDRTTYPE_TABLE)) {
        QDRTObject table;
        if (Position.GetRTObjectBody()->FindContainer(QDRTTYPE_TABLE, &table) == 0 && !table.IsNull())
            return 0;
    }
    QDRTObject previous;
    // Right behind a subform nothing may be inserted, whatever the type. Not finding a previous
    // object does not forbid the position.
    if (GetPreviousObject(&previous) == 0 && previous.IsType(QDRTTYPE_SUBFORM))
        return 0;
    return 1;
}

/* ---- the handle's placing, searching and queries ---- */

QDRTCursor::QDRTCursor(QDStylizedTextBody* run, DWORD offset, int after) : QDHandle<QDRTCursorBody>(nullptr)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    // The tests come before the body is made. An offset beyond the run's text is not among them.
    if (!run || offset == 0 || !run->IsValid())
        QDThrow(QDERR_INVALID_PARAMETER);
    *this = new QDRTCursorBody(run, offset, after);
}

QDRTCursor::QDRTCursor(const QDRTElement& element, int after) : QDHandle<QDRTCursorBody>(nullptr)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (!element.IsValid())
        QDThrow(QDERR_INVALID_PARAMETER);
    *this = new QDRTCursorBody(static_cast<const QDRTObject&>(element), after);
}

QDRESULT QDRTCursor::GotoStart(const QDRTContainer& container)
{
    // The body's GotoStart requires a valid cursor, so a handle without a body first gets one at
    // the container. That constructor throws for a container without elements.
    if (!body())
        *this = new QDRTCursorBody(static_cast<const QDRTObject&>(container));
    return body()->GotoStart(container);
}

QDRESULT QDRTCursor::GotoEnd(const QDRTContainer& container)
{
    // The new body starts at the container's first element; the call below then takes it to the
    // last one.
    if (!body())
        *this = new QDRTCursorBody(static_cast<const QDRTObject&>(container));
    return body()->GotoEnd(container);
}

QDRESULT QDRTCursor::GotoObject(const QDRTObject& object)
{
    if (!body()) {
        *this = new QDRTCursorBody(object);
        // The constructor has already gone to the object, so there is no second move. A failure on
        // this path is a throw, while an existing cursor returns a status.
        return 0;
    }
    return body()->GotoObject(object);
}

QDRESULT QDRTCursor::GotoStart(QDRTTYPE type)
{
    // The forms by type work from the cursor's present place, so they do not make a body as the
    // container forms above do.
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->GotoStart(type); });
}

QDRESULT QDRTCursor::GotoEnd(QDRTTYPE type)
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->GotoEnd(type); });
}

QDRESULT QDRTCursor::GotoFirst(QDRTTYPE type, QDRTObject* found)
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->GotoFirst(type, found); });
}

QDRESULT QDRTCursor::GotoNext(QDRTTYPE type, QDRTObject* found)
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->GotoNext(type, found); });
}

QDRESULT QDRTCursor::GotoPrevious(QDRTTYPE type, QDRTObject* found)
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->GotoPrevious(type, found); });
}

QDRESULT QDRTCursor::GotoLast(QDRTTYPE type, QDRTObject* found)
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->GotoLast(type, found); });
}

QDRESULT QDRTCursor::GotoFirst(const QDString& text)
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->GotoFirst(text); });
}

QDRESULT QDRTCursor::GotoNext(const QDString& text)
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->GotoNext(text); });
}

QDRESULT QDRTCursor::GotoPrevious(const QDString& text)
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->GotoPrevious(text); });
}

QDRESULT QDRTCursor::GotoLast(const QDString& text)
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->GotoLast(text); });
}

namespace {

QDString OneCharacter(char c)
{
    // The second element ends the string. With c as 0 the text is empty, and the search answers
    // QDWARN_NOT_FOUND.
    const char text[2] = {c, 0};
    return QDString(text);
}

}  // namespace

QDRESULT QDRTCursor::GotoFirst(char c)
{
    // A character is searched as a text of length one, so the search options apply to it in the
    // same way.
    return GotoFirst(OneCharacter(c));
}

QDRESULT QDRTCursor::GotoNext(char c)
{
    return GotoNext(OneCharacter(c));
}

QDRESULT QDRTCursor::GotoPrevious(char c)
{
    return GotoPrevious(OneCharacter(c));
}

QDRESULT QDRTCursor::GotoLast(char c)
{
    return GotoLast(OneCharacter(c));
}

QDRESULT QDRTCursor::SetScope(const QDRTContainer& container)
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->SetScope(container); });
}

QDRESULT QDRTCursor::RemoveScope()
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->RemoveScope(); });
}

QDRESULT QDRTCursor::SetSearchOptions(DWORD options)
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->SetSearchOptions(options); });
}

QDRESULT QDRTCursor::GetRTObject(QDRTObject* out) const
{
    // Although this handle is const, the query may normalize the cursor's body: the gap stays the
    // same, but its form can change.
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->GetObject(out); });
}

QDRESULT QDRTCursor::GetNextObject(QDRTObject* out) const
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->GetNextObject(out); });
}

QDRESULT QDRTCursor::GetPreviousObject(QDRTObject* out) const
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->GetPreviousObject(out); });
}

QDRESULT QDRTCursor::GetFontStyle(QDFontStyle* out) const
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->GetFontStyle(out); });
}

QDRESULT QDRTCursor::GetParagraphStyle(QDParagraphStyle* out) const
{
    return ForwardResult([&](QDRTCursorBody* cursor) { return cursor->GetParagraphStyle(out); });
}

int QDRTCursor::IsInsertablePosition(QDRTTYPE type) const
{
    // The answer is a plain yes or no without room for a status, so a handle without a body has to
    // throw.
    return BodyOrThrow()->IsInsertablePosition(type);
}
