/*
 * qdrtcrsr.cpp: the place of a cursor in rich text, before or after one position, and the order
 * of two places. A position inside a text run is a registered character handle, so the cursor
 * moves with its character when the run's text changes.
 */
#include "qdrtcrsr.h"

#include "qdrtcont.h"

namespace {

QDStylizedTextBody* RunOf(const QDRTObject& position)
{
    return static_cast<QDStylizedTextBody*>(position.GetRTObjectBody());
}

/* Runs and elements are never entered by the walk; every other container is. */
bool IsEntered(const QDRTObjectBody* body)
{
    return body->IsType(QDRTTYPE_CONTAINER) && !body->IsType(QDRTTYPE_STYLIZED_TEXT);
}

/* The object that the walk visits after (or before) `node`: a child of an entered container
 * first when `descend`, then the siblings, climbing to the parents but never above `bound`. */
QDRTObject Step(QDRTObject node, bool forward, bool descend, const QDRTObjectBody* bound)
{
    if (descend && IsEntered(node.GetRTObjectBody())) {
        QDRTObject child;
        QDRTBaseContainerBody* container = node.GetRTBaseContainerBody();
        if (forward)
            container->GetFirstChild(&child);
        else
            container->GetLastChild(&child);
        if (!child.IsNull())
            return child;
    }
    for (;;) {
        if (node.GetRTObjectBody() == bound)
            return QDRTObject();
        QDRTObject sibling;
        if (forward)
            node.GetRTObjectBody()->GetNextSibling(&sibling);
        else
            node.GetRTObjectBody()->GetPreviousSibling(&sibling);
        if (!sibling.IsNull())
            return sibling;
        QDRTObject parent;
        node.GetRTObjectBody()->GetParentContainer(&parent);
        if (parent.IsNull() || parent.GetRTObjectBody() == bound)
            return QDRTObject();
        node = parent;
    }
}

/* The search that the cursor's moves share, from `from` within `bound` (null: the whole tree). */
QDRESULT Find(const QDRTObject& from, QDRTTYPE type, bool forward, const QDRTObjectBody* bound, QDRTObject* out)
{
    const bool characters = QDRichTextType(QDRTTYPE_CHAR).IsType(type);
    QDRTObject node(from);
    if (from.HasOffset()) {
        QDStylizedTextBody* run = RunOf(from);
        DWORD count = run->GetCharacterCount();
        if (characters && forward && from.GetOffset() < count) {
            out->SetRTChar(run, from.GetOffset() + 1);
            return 0;
        }
        if (characters && !forward && from.GetOffset() > 1) {
            out->SetRTChar(run, from.GetOffset() - 1);
            return 0;
        }
        node = QDRTObject(run);
    }
    // The object searched from is not entered: its own children lie at it, not after it.
    for (node = Step(node, forward, false, bound); !node.IsNull(); node = Step(node, forward, true, bound)) {
        QDRTObjectBody* body = node.GetRTObjectBody();
        if (body->IsType(QDRTTYPE_STYLIZED_TEXT)) {
            if (characters) {
                auto* run = static_cast<QDStylizedTextBody*>(body);
                DWORD count = run->GetCharacterCount();
                out->SetRTChar(run, forward || count == 0 ? 1 : count);
                return 0;
            }
            continue;
        }
        if (IsEntered(body))
            continue;
        if (body->IsType(type)) {
            *out = node;
            return 0;
        }
    }
    out->DeleteBody();
    return QDWARN_NOT_FOUND;
}

/* The container of a position's body; a run in no container is its own. */
QDRTObject ContainerOf(const QDRTObject& position)
{
    QDRTObject parent;
    position.GetRTObjectBody()->GetParentContainer(&parent);
    if (parent.IsNull() && position.GetRTObjectBody()->IsType(QDRTTYPE_STYLIZED_TEXT))
        parent = QDRTObject(position.GetRTObjectBody());
    return parent;
}

bool IsEmptyRun(const QDRTObject& position)
{
    return position.HasOffset() && RunOf(position)->GetByteCount() == 0;
}

}  // namespace

QDRTCursorBody::QDRTCursorBody(QDStylizedTextBody* run, DWORD offset, int after) : After(after ? 1 : 0)
{
    Position.SetRTChar(run, offset);
}

QDRTCursorBody::QDRTCursorBody(const QDRTObject& position, int after) : After(after ? 1 : 0)
{
    Position = position;
}

QDRESULT QDRTCursorBody::Close()
{
    Position = QDRTObject();
    After = 0;
    return 0;
}

int QDRTCursorBody::IsValid() const
{
    return Position.IsValid();
}

QDRTBaseContainerBody* QDRTCursorBody::FindBound() const
{
    QDRTObject top;
    if (Position.GetRTObjectBody()->GetTopParentContainer(&top, 0) != 0 || top.IsNull())
        return nullptr;
    return top.GetRTBaseContainerBody();
}

QDRESULT QDRTCursorBody::FindNext(QDRTTYPE type, QDRTObject* out) const
{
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
    if (!After)
        return 0;
    QDRTObject next;
    QDRESULT status = FindNext(QDRTTYPE_ELEMENT, &next);
    if (status == QDWARN_NOT_FOUND)
        return 0;
    if (status)
        return status;
    QDRTObject mine = ContainerOf(Position);
    QDRTObject theirs = ContainerOf(next);
    if (mine.IsNull() || theirs.IsNull())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    if (next == Position || mine != theirs)
        return 0;
    QDRTObject paragraph;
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
    Normalize();
    const bool empty = IsEmptyRun(Position);
    if (Position.IsType(QDRTTYPE_ATTACHMENT) || After || empty) {
        QDRTObject next;
        QDRESULT status = FindNext(QDRTTYPE_ELEMENT, &next);
        if (status == QDWARN_NOT_FOUND) {
            After = empty ? 0 : 1;
            return;
        }
        if (status)
            QDThrow(status);
        Position = next;
        After = 0;
        return;
    }
    After = 1;
}

void QDRTCursorBody::operator--()
{
    if (!IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    if (After) {
        After = 0;
        return;
    }
    QDRTObject previous;
    QDRESULT status = FindPrevious(QDRTTYPE_ELEMENT, &previous);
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
        boundary = status == 0 && previous.IsLeftOf(paragraph);
    }
    Position = previous;
    After = boundary && !IsEmptyRun(previous) ? 1 : 0;
}

int QDRTCursorBody::IsAtStart()
{
    if (!IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    Normalize();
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
    Normalize();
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
    Normalize();
    other.Normalize();
    return After == other.After && Position == other.Position;
}

int QDRTCursorBody::operator<(QDRTCursorBody& other)
{
    if (!IsValid() || !other.IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    Normalize();
    other.Normalize();
    if (Position == other.Position)
        return !After && other.After;
    return Position.IsLeftOf(other.Position);
}

QDRESULT QDRTCursorBody::GetRTElement(QDRTObject* out) const
{
    if (Position.IsNull())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    *out = Position;
    return 0;
}

QDRTCursor::QDRTCursor(const QDRTCursor& other) : QDHandle<QDRTCursorBody>(nullptr)
{
    if (QDRTCursorBody* from = other.body()) {
        if (!from->IsValid())
            QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
        *this = new QDRTCursorBody(from->Position, from->After);
    }
}

QDRTCursor& QDRTCursor::operator=(const QDRTCursor& other)
{
    if (this != &other) {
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
    if (from == body())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRTCursorBody* mine = body()) {
        mine->Position = from->Position;
        mine->After = from->After;
    } else {
        *this = new QDRTCursorBody(from->Position, from->After);
    }
    return 0;
}

QDRESULT QDRTCursor::Assign(QDStylizedTextBody* run, DWORD offset, int after)
{
    if (!run || offset == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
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
    if (!cursor || cursor->Position.IsNull())
        return 0;
    QDRTObjectBody* position = cursor->Position.GetRTObjectBody();
    if (position->IsClosed())
        return 0;
    if (cursor->Position.HasOffset() && !position->IsType(QDRTTYPE_STYLIZED_TEXT))
        return 0;
    return !container || container->Contains(cursor->Position);
}

int QDRTCursor::operator==(const QDRTCursor& other) const
{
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
    if (!IsValid() || !other.IsValid())
        QDThrow(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRTCursor walker(*this);
    if (walker == other)
        return 0;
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
        if (walker == before)
            return back ? distance - 1 : distance + 1;
    }
    return distance;
}
