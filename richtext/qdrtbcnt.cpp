/*
 * qdrtbcnt.cpp: the base container, a record body with a list of children: appending and removing
 * children, spacing their index values inside the container's range, finding objects by type in
 * document order, and writing the subtree back.
 */
#include "qdrtcont.h"

QDRTBaseContainerBody::QDRTBaseContainerBody() : QDRTBaseContainerBody(0) {}

QDRTBaseContainerBody::QDRTBaseContainerBody(WORD signature)
    : QDRTObjectBody(signature), ChildCount(0), EndIndexValue(QDRT_UNSET_INDEX_VALUE), RichTextBody(nullptr),
      Closing(0)
{
    SetRTType(QDRTTYPE_BASE_CONTAINER);
}

QDRTBaseContainerBody::QDRTBaseContainerBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDRTObjectBody(signature, pool, offset, length), ChildCount(0), EndIndexValue(QDRT_UNSET_INDEX_VALUE),
      RichTextBody(nullptr), Closing(0)
{
    SetRTType(QDRTTYPE_BASE_CONTAINER);
}

QDRTBaseContainerBody::~QDRTBaseContainerBody()
{
    QDRTBaseContainerBody::Close();
}

QDRESULT QDRTBaseContainerBody::Close()
{
    if (Closed)
        return QDWARN_NOT_OPEN;
    Closing = 1;
    RemoveAllChildren();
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

QDRESULT QDRTBaseContainerBody::IndexAllChildren()
{
    if (FirstChild.IsNull())
        return 0;
    DWORD count = GetIndexIntervalCount();
    QDAssert(count > 0, "intervalCount > 0", "qdrtbcnt", __LINE__);
    DWORD interval = (EndIndexValue - IndexValue) / count;
    if (interval == 0)
        return QDReport(QDERR_CORRUPT);
    DWORD running = IndexValue;
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = child->NextSibling.GetRTObjectBody()) {
        child->SetIndexValue(running + interval);
        running += child->GetIndexIntervalCount() * interval;
        if (child->IsType(QDRTTYPE_BASE_CONTAINER)) {
            auto* container = static_cast<QDRTBaseContainerBody*>(child);
            container->EndIndexValue = running;
            if (QDRESULT status = container->IndexAllChildren())
                return status;
        }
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
    fresh->ParentContainer = this;
    fresh->PreviousSibling = LastChild;
    if (last)
        last->NextSibling = *child;
    else
        FirstChild = *child;
    LastChild = *child;
    ChildCount++;
    bool spaced = true;
    if (ranged) {
        // The first try may fail for want of room; that is answered below, never thrown.
        QDThrowAllErrorsScope quiet(0);
        spaced = IndexAllChildren() == 0;
    }
    if (!spaced) {
        // An empty container has no room of its own: the whole item is spaced again.
        QDRTObject top;
        if (QDRESULT status = GetTopParentContainer(&top, 1))
            return QDReport(status);
        if (QDRESULT status = top.GetRTBaseContainerBody()->IndexAllChildren())
            return QDReport(status);
    }
    return QDReport(SetDirty(1));
}

QDRESULT QDRTBaseContainerBody::PrependChild(QDRTObject*)
{
    return QDReport(QDERR_NOT_IMPLEMENTED);
}

QDRESULT QDRTBaseContainerBody::RemoveAllChildren()
{
    // The children's parent links may be the last references to this body (as when it is being
    // destroyed): hold one without letting its release destroy the body. The children are closed
    // as they go, so none of them needs a copy of its record.
    ++RefCount;
    int closing = Closing;
    Closing = 1;
    while (!LastChild.IsNull()) {
        QDRTObject child(LastChild.GetRTObjectBody());
        QDRTObjectBody* body = child.GetRTObjectBody();
        body->RemoveThis(0);
        if (!body->IsClosed())
            body->Close();
    }
    FirstChild.DeleteBody();
    ChildCount = 0;
    Closing = closing;
    --RefCount;
    if (!Closed)
        SetDirty(1);
    return 0;
}

QDRESULT QDRTBaseContainerBody::RemoveThis(int flag)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!flag)
        RemoveAllChildren();
    return QDRTObjectBody::RemoveThis(flag);
}

QDRESULT QDRTBaseContainerBody::FindFirst(QDRTTYPE type, QDRTObject& out) const
{
    out = QDRTObject();
    if (type != QDRTTYPE_OBJECT && IsType(type)) {
        out = const_cast<QDRTBaseContainerBody*>(this);
        return 0;
    }
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = child->NextSibling.GetRTObjectBody()) {
        if (child->IsType(type) && !child->IsType(QDRTTYPE_STYLIZED_TEXT)) {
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
        out = const_cast<QDRTBaseContainerBody*>(this);
        return 0;
    }
    for (QDRTObjectBody* child = LastChild.GetRTObjectBody(); child;
         child = child->PreviousSibling.GetRTObjectBody()) {
        if (child->IsType(type) && !child->IsType(QDRTTYPE_STYLIZED_TEXT)) {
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
    if (!source || source == this)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (Closed && option == QDRTCOPYOPTIONS_IN_PLACE)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (source->IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!source->IsType(QDRTTYPE_BASE_CONTAINER) || !source->IsType(GetType()))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    if (option != QDRTCOPYOPTIONS_IN_PLACE)
        RemoveAllChildren();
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
    DWORD position = offset;
    if (QDRESULT status = QDRTObjectBody::Update(position, item, &position))
        return status;
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = child->NextSibling.GetRTObjectBody()) {
        if (QDRESULT status = child->Update(position, item, &position))
            return status;
    }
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
