/*
 * qdrtcrsr.cpp: the place of a cursor in rich text, before or after one position, and the order
 * of two places. A position inside a text run is a registered character handle, so the cursor
 * moves with its character when the run's text changes.
 */
#include "qdrtcrsr.h"

#include "qdrtcont.h"

QDRTCursorBody::QDRTCursorBody(QDStylizedTextBody* run, DWORD offset, int after) : After(after ? 1 : 0)
{
    Position.SetRTChar(run, offset);
}

QDRTCursorBody::QDRTCursorBody(const QDRTObject& position, int after) : After(after ? 1 : 0)
{
    Position = position;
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
    Copy(other);
}

QDRTCursor& QDRTCursor::operator=(const QDRTCursor& other)
{
    if (this != &other)
        Copy(other);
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
    if (!from) {
        DeleteBody();
        return 0;
    }
    *this = new QDRTCursorBody(from->Position, from->After);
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
    return cursor->Position.GetOffset() + (cursor->After ? 1 : 0);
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
    QDRTCursorBody* mine = body();
    QDRTCursorBody* theirs = other.body();
    if (!mine || !theirs)
        return mine == theirs;
    if (mine->Position.GetRTObjectBody() != theirs->Position.GetRTObjectBody())
        return 0;
    if (mine->Position.HasOffset() && theirs->Position.HasOffset())
        return GetOffset() == other.GetOffset();
    return mine->Position.GetOffset() == theirs->Position.GetOffset() && mine->After == theirs->After;
}

int QDRTCursor::operator<(const QDRTCursor& other) const
{
    QDRTCursorBody* mine = BodyOrThrow();
    QDRTCursorBody* theirs = other.BodyOrThrow();
    const QDRTObject& a = mine->Position;
    const QDRTObject& b = theirs->Position;
    if (a.GetRTObjectBody() == b.GetRTObjectBody()) {
        if (a.HasOffset() && b.HasOffset())
            return GetOffset() < other.GetOffset();
        if (a.GetOffset() == b.GetOffset())
            return mine->After < theirs->After;
        // A whole run against one of its characters: the run's start comes first, its end last.
        return a.HasOffset() ? theirs->After != 0 : mine->After == 0;
    }
    return a.GetRTObjectBody()->IsLeftOf(b.GetRTObjectBody()) ||
           (!b.GetRTObjectBody()->IsLeftOf(a.GetRTObjectBody()) && a.GetRTObjectBody()->GetIndexValue() <
                                                                      b.GetRTObjectBody()->GetIndexValue());
}
