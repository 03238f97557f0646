/*
 * qdrtbcnt.cpp: the base container, a record body with a list of children: appending and removing
 * children, spacing their index values inside the container's range, finding objects by type in
 * document order, and writing the subtree back. It knows no kind of content; its rule: children's
 * index values stay in document order inside the container's range after every change.
 */
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdrtlidx.h"

QDRTBaseContainerBody::QDRTBaseContainerBody() : QDRTBaseContainerBody(0) {}

QDRTBaseContainerBody::QDRTBaseContainerBody(WORD signature)
    : QDRTObjectBody(signature), ChildCount(0), ChildChanges(0), EndIndexValue(QDRT_UNSET_INDEX_VALUE), RichTextBody(nullptr),
      Closing(0)
{
    SetRTType(QDRTTYPE_BASE_CONTAINER);
}

QDRTBaseContainerBody::QDRTBaseContainerBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDRTObjectBody(signature, pool, offset, length), ChildCount(0), ChildChanges(0), EndIndexValue(QDRT_UNSET_INDEX_VALUE),
      RichTextBody(nullptr), Closing(0)
{
    SetRTType(QDRTTYPE_BASE_CONTAINER);
}

QDRTBaseContainerBody::~QDRTBaseContainerBody()
{
    QDRTBaseContainerBody::Close();
    QDRTLinkIndex::Drop(this);
}

QDRESULT QDRTBaseContainerBody::Close()
{
    if (Closed)
        return QDWARN_NOT_OPEN;
    Closing = 1;
    QDRTLinkIndex::Drop(this);
    // The children leave and close whatever it says: it could only fail to mark this container
    // changed, and a closed container is never written.
    (void)RemoveAllChildren();
    EndIndexValue = QDRT_UNSET_INDEX_VALUE;
    RichTextBody = nullptr;
    QDRESULT status = QDRTObjectBody::Close();
    Closing = 0;
    return status;
}

int QDRTBaseContainerBody::IsIsland() const
{
    return !Closed && !Closing && RefCount <= ChildCount + 1;
}

QDRESULT QDRTBaseContainerBody::GetFirstChild(QDRTObject* out) const
{
    *out = FirstChild;
    return FirstChild.IsNull() ? QDWARN_NOT_FOUND : 0;
}

QDRESULT QDRTBaseContainerBody::GetLastChild(QDRTObject* out) const
{
    *out = LastChild;
    return LastChild.IsNull() ? QDWARN_NOT_FOUND : 0;
}

DWORD QDRTBaseContainerBody::GetIndexIntervalCount() const
{
    DWORD count = 1;
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = child->NextSibling.GetRTObjectBody())
        count += child->GetIndexIntervalCount() + 1;
    return count;
}

QDRESULT QDRTBaseContainerBody::IndexAllChildren(bool clean)
{
    if (FirstChild.IsNull())
        return 0;
    DWORD count = GetIndexIntervalCount();
    QDAssert(count > 0, "intervalCount > 0", "qdrtbcnt", __LINE__);
    DWORD interval = (EndIndexValue - IndexValue) / count;
    if (interval == 0)
        return QDReport(QDERR_CORRUPT);
    return SpreadChildren(FirstChild.GetRTObjectBody(), nullptr, IndexValue, interval, clean);
}

/* The children from `first` up to `stop` take values one step apart from `from` on, each as many
 * steps as it has intervals, and every container among them spreads its own children over its range.
 * With `clean` each is marked as SetDirty(0) marks it, children before their container, while the
 * walk has it at hand: a tree of a long item is then walked once, not once for each. */
QDRESULT QDRTBaseContainerBody::SpreadChildren(QDRTObjectBody* first, const QDRTObjectBody* stop, DWORD from,
                                               DWORD step, bool clean)
{
    DWORD running = from;
    for (QDRTObjectBody* child = first; child != stop; child = child->NextSibling.GetRTObjectBody()) {
        running += step;
        child->SetIndexValue(running);
        running += child->GetIndexIntervalCount() * step;
        if (child->IsType(QDRTTYPE_BASE_CONTAINER)) {
            auto* container = static_cast<QDRTBaseContainerBody*>(child);
            container->EndIndexValue = running;
            if (QDRESULT status = container->IndexAllChildren(clean))
                return status;
            // Its children are marked already; the container itself as the last of them.
            if (clean && container->ChildCount != 0) {
                if (QDRESULT status = container->QDRTObjectBody::SetDirty(0))
                    return QDReport(status);
                continue;
            }
        }
        if (clean)
            if (QDRESULT status = child->SetDirty(0))
                return QDReport(status);
    }
    return 0;
}

int QDRTBaseContainerBody::Contains(const QDRTObject& object) const
{
    for (QDRTObjectBody* body = object.GetRTObjectBody(); body; body = body->Parent()) {
        if (body == this)
            return 1;
    }
    return 0;
}

QDRESULT QDRTBaseContainerBody::AppendChild(QDRTObject* child)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!child || child->IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (child->HasOffset())
        return QDReport(QDERR_USERS_CANNOT_ACCESS_RICH);
    QDRTObjectBody* fresh = child->GetRTObjectBody();
    if (!fresh->ParentContainer.IsNull())
        return QDReport(QDERR_RICH_TEXT_OBJECT_ALREADY);
    // A free object can only be an ancestor of this container as the root of its tree.
    for (const QDRTObjectBody* above = this; above; above = above->Parent()) {
        if (above == fresh)
            return QDReport(QDERR_INVALID_PARAMETER);
    }
    // A container in no tree has no range yet: its children are linked now and given their
    // values when the container is placed (insertion re-indexes a container's children).
    bool ranged = IndexValue <= QDRT_MAX_INDEX_VALUE && EndIndexValue <= QDRT_MAX_INDEX_VALUE;
    QDRTObjectBody* last = LastChild.GetRTObjectBody();
    if (last && ranged)
        return QDReport(last->InsertNextSibling(child));
    if (!FirstChild.IsNull() && !last)
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (!ranged) {
        fresh->ParentContainer = this;
        fresh->PreviousSibling = LastChild;
        if (last)
            last->NextSibling = *child;
        else
            FirstChild = *child;
        LastChild = *child;
        ChildCount++;
        ++ChildChanges;
        QDRTLinkIndex::Entered(fresh);
        return QDReport(SetDirty(1));
    }
    return QDReport(PlaceFirstChild(child));
}

/*
 * The first child takes one step of the range for each interval it needs plus one on either side,
 * so that later siblings find room after it. A step too small to leave room re-indexes the whole
 * item once; whatever step that leaves is taken if it still separates the child from both ends.
 */
QDRESULT QDRTBaseContainerBody::PlaceFirstChild(QDRTObject* child)
{
    QDRTObjectBody* fresh = child->GetRTObjectBody();
    DWORD k = fresh->GetIndexIntervalCount() + 2;
    DWORD step = (EndIndexValue - IndexValue) / k;
    if (step < 1000) {
        QDRTObject top;
        if (ParentContainer.IsNull()) {
            top = this;
        } else if (QDRESULT status = GetTopParentContainer(&top, 0)) {
            return status;
        }
        if (QDRESULT status = top.GetRTBaseContainerBody()->IndexAllChildren())
            return status;
        step = (EndIndexValue - IndexValue) / k;
    }
    if (step > 1000000)
        step = 100000;
    DWORD first = IndexValue + step;
    DWORD end = IndexValue + (k - 1) * step;
    if (first == IndexValue || end == EndIndexValue)
        return QDERR_CORRUPT;
    fresh->SetIndexValue(first);
    auto* container = fresh->IsType(QDRTTYPE_BASE_CONTAINER) ? static_cast<QDRTBaseContainerBody*>(fresh) : nullptr;
    if (container)
        container->EndIndexValue = end;
    fresh->PreviousSibling.DeleteBody();
    fresh->NextSibling.DeleteBody();
    fresh->ParentContainer = this;
    FirstChild = *child;
    LastChild = *child;
    ChildCount++;
    ++ChildChanges;
    QDRTLinkIndex::Entered(fresh);
    if (container) {
        if (QDRESULT status = container->IndexAllChildren())
            return status;
    }
    return SetDirty(1);
}

QDRESULT QDRTBaseContainerBody::PrependChild(QDRTObject*)
{
    return QDReport(QDERR_NOT_IMPLEMENTED);
}

QDRESULT QDRTBaseContainerBody::RemoveAllChildren()
{
    if (LastChild.IsNull() && FirstChild.IsNull())
        return 0;
    // The children's parent links may be the last references to this body (as when it is being
    // destroyed): hold one without letting its release destroy the body. The children are closed
    // as they go, so none of them needs a copy of its record.
    ++RefCount;
    int closing = Closing;
    Closing = 1;
    while (!LastChild.IsNull()) {
        QDRTObject child(LastChild.GetRTObjectBody());
        QDRTObjectBody* body = child.GetRTObjectBody();
        // A child that failed to leave is closed just below, and a close unlinks it too.
        (void)body->RemoveThis(0);
        if (!body->IsClosed())
            body->Close();
    }
    FirstChild.DeleteBody();
    ChildCount = 0;
    ++ChildChanges;
    Closing = closing;
    --RefCount;
    if (!Closed)
        return QDReport(SetDirty(1));
    return 0;
}

QDRESULT QDRTBaseContainerBody::RemoveThis(int flag)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!flag) {
        if (QDRESULT status = RemoveAllChildren())
            return status;
        QDAssert(FirstChild.IsNull(), "FirstChild.IsNull()", "qdrtbcnt", __LINE__);
    }
    return QDRTObjectBody::RemoveThis(flag);
}

QDRESULT QDRTBaseContainerBody::GetCursor(QDRTCursor*) const
{
    return QDWARN_NOT_FOUND;
}

QDRESULT QDRTBaseContainerBody::SetDirty(int dirty)
{
    if (dirty)
        return QDRTObjectBody::SetDirty(dirty);
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = child->NextSibling.GetRTObjectBody()) {
        if (QDRESULT status = child->SetDirty(0))
            return QDReport(status);
    }
    return QDRTObjectBody::SetDirty(0);
}

/*
 * An element stands between text runs, so that a cursor can always be placed before and after
 * it; runs already standing there are kept as they are.
 */
QDRESULT QDRTBaseContainerBody::InsertSiblingRecords(int before, int after, QDRTCursor* cursor)
{
    auto isRun = [](const QDRTObject& o) { return !o.IsNull() && o.IsType(QDRTTYPE_STYLIZED_TEXT); };
    if (before && !isRun(PreviousSibling)) {
        QDStylizedText run{QDString("")};
        if (QDRESULT status = InsertPreviousSibling(&run))
            return QDReport(status);
    }
    if (after && !isRun(NextSibling)) {
        QDStylizedText run{QDString("")};
        if (QDRESULT status = InsertNextSibling(&run))
            return QDReport(status);
        if (cursor) {
            QDRTCursor end;
            if (QDRESULT status = run.GetEndCursor(&end))
                return QDReport(status);
            if (QDRESULT status = cursor->Copy(end))
                return QDReport(status);
        }
    }
    return 0;
}

QDRESULT QDRTBaseContainerBody::FindFirst(QDRTTYPE type, QDRTObject& out) const
{
    out = QDRTObject();
    if (type != QDRTTYPE_OBJECT && IsType(type)) {
        // Handles hold non-const bodies; this const query hands one out but changes nothing.
        out = const_cast<QDRTBaseContainerBody*>(this);
        return 0;
    }
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = child->NextSibling.GetRTObjectBody()) {
        if (child->IsType(type)) {
            out = child;
            return 0;
        }
        if (child->IsType(QDRTTYPE_BASE_CONTAINER) && !child->IsType(QDRTTYPE_COMPOSITE_DATA)) {
            QDRESULT status = static_cast<QDRTBaseContainerBody*>(child)->FindFirst(type, out);
            if (status != QDWARN_NOT_FOUND)
                return QDReport(status);
        }
    }
    return QDWARN_NOT_FOUND;
}

QDRESULT QDRTBaseContainerBody::FindLast(QDRTTYPE type, QDRTObject& out) const
{
    out = QDRTObject();
    if (type != QDRTTYPE_OBJECT && IsType(type)) {
        // Handles hold non-const bodies; this const query hands one out but changes nothing.
        out = const_cast<QDRTBaseContainerBody*>(this);
        return 0;
    }
    for (QDRTObjectBody* child = LastChild.GetRTObjectBody(); child;
         child = child->PreviousSibling.GetRTObjectBody()) {
        if (child->IsType(type)) {
            out = child;
            return 0;
        }
        if (child->IsType(QDRTTYPE_BASE_CONTAINER) && !child->IsType(QDRTTYPE_COMPOSITE_DATA)) {
            QDRESULT status = static_cast<QDRTBaseContainerBody*>(child)->FindLast(type, out);
            if (status != QDWARN_NOT_FOUND)
                return QDReport(status);
        }
    }
    return QDWARN_NOT_FOUND;
}

QDRESULT QDRTBaseContainerBody::GetRichTextItem(QDRichText* item) const
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (RichTextBody) {
        *item = QDRichText(RichTextBody);
        return 0;
    }
    return QDRTObjectBody::GetRichTextItem(item);
}

QDRESULT QDRTBaseContainerBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (Closed || source->IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (source == this)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!source->IsType(QDRTTYPE_BASE_CONTAINER) || !source->IsType(GetType()))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    if (option != QDRTCOPYOPTIONS_IN_PLACE) {
        if (QDRESULT status = RemoveAllChildren())
            return status;
        RichTextBody = nullptr;
    }
    if (QDRESULT status = CopyRecord(source, option))
        return status;
    if (option != QDRTCOPYOPTIONS_DEEP)
        return 0;
    auto* from = static_cast<QDRTBaseContainerBody*>(source);
    for (QDRTObjectBody* child = from->FirstChild.GetRTObjectBody(); child;
         child = child->NextSibling.GetRTObjectBody()) {
        QDRTObject copy;
        if (QDRESULT status = copy.CopyRTObject(QDRTObject(child), QDRTCOPYOPTIONS_DEEP))
            return status;
        if (QDRESULT status = AppendChild(&copy))
            return status;
    }
    return 0;
}

namespace {

/* Whether the search goes inside an object it passes: containers do, raw records never. */
bool Searchable(const QDRTObjectBody* body)
{
    return body->IsType(QDRTTYPE_BASE_CONTAINER) && !body->IsType(QDRTTYPE_COMPOSITE_DATA);
}

/* The types a character position of a run has. */
bool CharacterType(QDRTTYPE type)
{
    return type == QDRTTYPE_OBJECT || type == QDRTTYPE_ELEMENT || type == QDRTTYPE_CHAR ||
           type == QDRTTYPE_BASE_CONTAINER;
}

}  // namespace

/*
 * Both stepping searches walk the siblings of `start` outward, look inside each one they pass,
 * and climb to the parent when the siblings are exhausted, never leaving this container.
 */
QDRESULT QDRTBaseContainerBody::FindStepping(const QDRTObject& start, QDRTTYPE type, QDRTObject& out,
                                             bool forward) const
{
    if (start.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRTObjectBody* from = start.GetRTObjectBody();
    if (start.HasOffset() && CharacterType(type)) {
        auto* run = static_cast<QDStylizedTextBody*>(from);
        DWORD offset = start.GetOffset();
        if (forward && offset < run->GetCharacterCount()) {
            out = QDRTObject(run, offset + 1);
            return 0;
        }
        if (!forward && offset > 1) {
            out = QDRTObject(run, offset - 1);
            return 0;
        }
    }
    for (;;) {
        QDRTObjectBody* sibling = forward ? from->NextSibling.GetRTObjectBody() : from->PreviousSibling.GetRTObjectBody();
        for (; sibling; sibling = forward ? sibling->NextSibling.GetRTObjectBody()
                                          : sibling->PreviousSibling.GetRTObjectBody()) {
            if (sibling->IsType(type)) {
                out = sibling;
                return 0;
            }
            if (Searchable(sibling)) {
                auto* inner = static_cast<QDRTBaseContainerBody*>(sibling);
                QDRESULT status = forward ? inner->FindFirst(type, out) : inner->FindLast(type, out);
                if (status != QDWARN_NOT_FOUND)
                    return QDReport(status);
            }
        }
        QDRTObjectBody* parent = from->ParentContainer.GetRTObjectBody();
        if (!parent || parent == this)
            break;
        from = parent;
    }
    out = QDRTObject();
    return QDWARN_NOT_FOUND;
}

QDRESULT QDRTBaseContainerBody::FindNext(const QDRTObject& start, QDRTTYPE type, QDRTObject& out) const
{
    return FindStepping(start, type, out, true);
}

QDRESULT QDRTBaseContainerBody::FindPrevious(const QDRTObject& start, QDRTTYPE type, QDRTObject& out) const
{
    return FindStepping(start, type, out, false);
}

/*
 * Only the children that lie in the selection are copied, each with its record alone; a run at
 * either end keeps just its selected characters, and a container copy is filled level by level
 * with the selected part of its own contents.
 */
QDRESULT QDRTBaseContainerBody::CopyAndPasteSelection(const QDRTSelection& selection, const QDRTObject& container,
                                                      QDRTObject* before)
{
    if (container.IsNull() || !container.IsType(QDRTTYPE_BASE_CONTAINER))
        return QDReport(QDERR_CORRUPT);
    QDRTBaseContainerBody* from = container.GetRTBaseContainerBody();
    if (!from->HasChildren())
        return 0;
    if (before && !before->IsNull() && !Contains(*before))
        return QDReport(QDERR_INVALID_PARAMETER);
    const QDRTObject& first = selection.FirstSelected;
    const QDRTObject& last = selection.LastSelected;
    for (QDRTObjectBody* child = from->FirstChild.GetRTObjectBody(); child;
         child = child->NextSibling.GetRTObjectBody()) {
        QDRTObject whole(child);
        if (whole.IsLeftOf(first) || last.IsLeftOf(whole))
            continue;
        QDRTObject copy;
        if (QDRESULT status = copy.CopyRTObject(whole, QDRTCOPYOPTIONS_SHALLOW))
            return status;
        if (before && !before->IsNull()) {
            if (QDRESULT status = before->InsertPreviousSibling(&copy))
                return status;
        } else if (QDRESULT status = AppendChild(&copy)) {
            return status;
        }
        if (copy.IsType(QDRTTYPE_STYLIZED_TEXT)) {
            if (QDRESULT status = CutRunToSelection(selection, child, copy))
                return status;
        } else if (copy.IsType(QDRTTYPE_BASE_CONTAINER) && !copy.IsType(QDRTTYPE_COMPOSITE_DATA)) {
            if (!child->IsType(QDRTTYPE_BASE_CONTAINER))
                return QDReport(QDERR_CORRUPT);
            if (static_cast<QDRTBaseContainerBody*>(child)->HasChildren()) {
                if (QDRESULT status = copy.GetRTBaseContainerBody()->CopyAndPasteSelection(selection, whole, nullptr))
                    return status;
            }
        }
    }
    return 0;
}

/* A copied run at an end of the selection keeps only the characters from the first selected one
 * (or its start) to the last selected one (or its end), in the run's own font. */
QDRESULT QDRTBaseContainerBody::CutRunToSelection(const QDRTSelection& selection, QDRTObjectBody* child,
                                                  QDRTObject& copy)
{
    const QDRTObject& first = selection.FirstSelected;
    const QDRTObject& last = selection.LastSelected;
    bool startsHere = first.HasOffset() && first.GetRTObjectBody() == child;
    bool endsHere = last.HasOffset() && last.GetRTObjectBody() == child;
    auto* run = static_cast<QDStylizedTextBody*>(copy.GetRTObjectBody());
    if ((!startsHere && !endsHere) || run->GetByteCount() == 0)
        return 0;
    auto* source = static_cast<QDStylizedTextBody*>(child);
    DWORD count = source->GetCharacterCount();
    DWORD from = startsHere ? first.GetOffset() : 1;
    DWORD to = endsHere ? last.GetOffset() : count;
    if (to > count)
        to = count;
    QDString text;
    if (QDRESULT status = source->GetText(&text))
        return status;
    QDString kept("");
    if (from <= to) {
        if (QDRESULT status = text.GetSubString(from - 1, to - from + 1, &kept))
            return status;
    }
    QDRESULT status = run->SetValue(kept, 0);
    return QDIsError(status) ? status : 0;
}

QDRESULT QDRTBaseContainerBody::CopyEmbeddedObjects(QDNoteBody* note, const QDRichText& source)
{
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = child->NextSibling.GetRTObjectBody()) {
        if (QDRESULT status = child->CopyEmbeddedObjects(note, source))
            return status;
    }
    return 0;
}

QDRESULT QDRTBaseContainerBody::ConvertLinks(const QDRichText& source, const QDRichText& target)
{
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = child->NextSibling.GetRTObjectBody()) {
        if (QDRESULT status = child->ConvertLinks(source, target))
            return status;
    }
    return 0;
}

QDRESULT QDRTBaseContainerBody::ResetLinkIDs(DWORD first, LONG delta)
{
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = child->NextSibling.GetRTObjectBody()) {
        if (QDRESULT status = child->ResetLinkIDs(first, delta))
            return status;
    }
    return 0;
}

QDRESULT QDRTBaseContainerBody::ResetFonts(const QDRichText& target)
{
    if (target.IsNull() || !target.IsNoteItem())
        return 0;
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = child->NextSibling.GetRTObjectBody()) {
        if (QDRESULT status = child->ResetFonts(target))
            return status;
    }
    return 0;
}

QDRESULT QDRTBaseContainerBody::Update(DWORD offset, QDRichTextBody* item, DWORD* next)
{
    return UpdateAround(QDRTObject(), QDRTObject(), offset, item, next);
}

QDRESULT QDRTBaseContainerBody::UpdateAround(const QDRTObject& lead, const QDRTObject& trail, DWORD offset,
                                             QDRichTextBody* item, DWORD* next)
{
    DWORD position = offset;
    if (QDRESULT status = QDRTObjectBody::Update(position, item, &position))
        return status;
    if (!lead.IsNull())
        if (QDRESULT status = lead.GetRTObjectBody()->Update(position, item, &position))
            return status;
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = child->NextSibling.GetRTObjectBody()) {
        if (QDRESULT status = child->Update(position, item, &position))
            return status;
    }
    if (!trail.IsNull())
        if (QDRESULT status = trail.GetRTObjectBody()->Update(position, item, &position))
            return status;
    RTObjectBodyFlags &= ~QDRTOBJECTBODY_DIRTY;
    if (next)
        *next = position;
    return 0;
}

QDRTElementBody::QDRTElementBody(WORD signature) : QDRTBaseContainerBody(signature)
{
    SetRTType(QDRTTYPE_ELEMENT);
}

QDRTElementBody::QDRTElementBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDRTBaseContainerBody(signature, pool, offset, length)
{
    SetRTType(QDRTTYPE_ELEMENT);
}

QDRESULT QDRTElementBody::GetCursor(QDRTCursor* cursor) const
{
    if (!cursor)
        return QDReport(QDERR_INVALID_PARAMETER);
    // Handles hold non-const bodies; this const query hands one out but changes nothing.
    *cursor = QDRTCursor(QDRTElement(QDRTObject(const_cast<QDRTElementBody*>(this))), 0);
    return 0;
}
