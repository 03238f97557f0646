/*
 * qdrtobjb.cpp: the body every rich-text element shares: where its record lives, its write-back
 * into the item being rebuilt, its links to parent and siblings and the index values that put
 * siblings in document order. Its rule: a body reads its record from the item's loaded memory
 * until it changes, and from then on only its private copy, which the item's memory never sees.
 */
#include "qdrtcb.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdrtactn.h"
#include "qdrtapplt.h"
#include "../core/arena.h"
#include "qdrtlidx.h"

#include "pcmem.h"

namespace {

DWORD RoundEven(DWORD size)
{
    return size + (size & 1u);
}

/* Index values are spaced at least this far apart before a container is re-indexed. */
constexpr DWORD kWideStep = 1000;
constexpr DWORD kLargestStep = 1000000;
constexpr DWORD kCappedStep = 100000;
/* A neighbourhood spread again leaves this many times the room one insertion needs; once it has
 * grown past kWideWindow children on either side, a few times that room will do. In a long item
 * the whole range holds too little to give every gap the full spare room, and a window that grew
 * until it was the whole container would make every edit cost as much as the item is long. */
constexpr DWORD kSpareRoom = 16;
constexpr DWORD kWideWindow = 64;
constexpr DWORD kFewInsertions = 4;

}  // namespace

void* QDRTObjectBody::operator new(size_t size)
{
    return QDArena::New(size);
}

void QDRTObjectBody::operator delete(void* p)
{
    QDArena::Delete(p);
}

QDRTObjectBody::QDRTObjectBody()
    : Closed(0), RTObjectBodyFlags(0), IndexValue(QDRT_UNSET_INDEX_VALUE), RTType(QDRTTYPE_OBJECT)
{
}

QDRTObjectBody::QDRTObjectBody(WORD) : QDRTObjectBody() {}

QDRTObjectBody::QDRTObjectBody(WORD, WORD pool, DWORD offset, DWORD length) : QDRTObjectBody()
{
    QDThrowIfError(RecordBlock.Set(pool, offset, RoundEven(length)));
}

QDRTObjectBody::~QDRTObjectBody()
{
    QDRTObjectBody::Close();
}

QDRESULT QDRTObjectBody::Close()
{
    if (Closed)
        return QDWARN_NOT_OPEN;
    // A body closed while still in a container leaves it, so that the container's list never holds
    // a closed child (its own close would wait for that child to leave forever).
    // Unlinking may drop the last references others hold; a body being destroyed has none left.
    QDRTObject hold;
    if (RefCount > 0)
        hold = QDRTObject(this);
    if (QDRTBaseContainerBody* parent = Parent(); parent && !parent->Closing)
        (void)SetDirty(1);  // only flags up the tree, and a close goes on whatever it says
    Unlink();
    Closed = 1;
    (void)RecordBlock.SetEmpty();  // a release: the body lets its record go whatever this says
    if (!ValueBlock.IsEmpty())
        (void)ValueBlock.Delete();  // the body is let go whatever the free says
    RTObjectBodyFlags = 0;
    SetIndexValue(QDRT_UNSET_INDEX_VALUE);
    return 0;
}

QDRTBaseContainerBody* QDRTObjectBody::Parent() const
{
    return static_cast<QDRTBaseContainerBody*>(ParentContainer.GetRTObjectBody());
}

/* ---- the record ---- */

WORD QDRTObjectBody::GetCDSignatureAndLength(DWORD* length) const
{
    if (length)
        *length = 0;
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    const QDMemoryBlock& block = CurrentBlock();
    if (block.Size == 0)
        return 0;
    // The header is at most six bytes; read it rather than lock, so that a short block is safe.
    BYTE header[6] = {};
    DWORD have = block.Size < sizeof(header) ? block.Size : (DWORD)sizeof(header);
    QDThrowIfError(block.Read(have, header, 0));
    DWORD recordLength = 0;
    WORD signature = QDGetCDSignatureAndLength(header, &recordLength);
    if (length)
        *length = recordLength;
    return signature;
}

DWORD QDRTObjectBody::GetSize() const
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    DWORD size = CurrentBlock().Size;
    QDAssert(size % 2 == 0, "memoryBlockSize%2 == 0", "qdrtobjb", __LINE__);
    if (size == 0)
        return 0;
    DWORD length = 0;
    GetCDSignatureAndLength(&length);
    length = RoundEven(length);
    return length < size ? length : size;
}

int QDRTObjectBody::IsSizeValid() const
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    DWORD size = CurrentBlock().Size;
    QDAssert(size % 2 == 0, "memoryBlockSize%2 == 0", "qdrtobjb", __LINE__);
    if (size == 0)
        return 1;
    DWORD length = 0;
    GetCDSignatureAndLength(&length);
    return size >= RoundEven(length);
}

QDRESULT QDRTObjectBody::Read(DWORD length, void* dest, DWORD offset) const
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Fresh())
        return QDReport(status);
    return QDReport(CurrentBlock().Read(length, dest, offset));
}

QDRESULT QDRTObjectBody::ReadODS(WORD type, void* dest, DWORD offset) const
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Fresh())
        return QDReport(status);
    return QDReport(CurrentBlock().ReadODS(type, dest, offset));
}

void* QDRTObjectBody::Lock(DWORD offset) const
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    QDThrowIfError(Fresh());
    return CurrentBlock().Lock(offset);
}

void QDRTObjectBody::Unlock() const
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    CurrentBlock().Unlock();
}

int QDRTObjectBody::IsLocked() const
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    return CurrentBlock().IsLocked();
}

QDRESULT QDRTObjectBody::GetBlockID(BLOCKID* blockid) const
{
    QDAssert(blockid != nullptr, "blockid", "qdrtobjb", __LINE__);
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Fresh())
        return QDReport(status);
    return QDReport(CurrentBlock().GetBlockID(blockid));
}

void QDRTObjectBody::SwitchToValueBlock(DWORD size)
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    QDAssert(!(UseValueBlock() && size == 0), "!(UseValueBlock() && (size == 0))", "qdrtobjb", __LINE__);
    const QDMemoryBlock& current = CurrentBlock();
    DWORD n = size ? size : current.Size;
    QDMemoryBlock fresh;
    QDThrowIfError(fresh.Alloc(n, 0));
    if (current.Size != 0)
        QDThrowIfError(fresh.WriteMemoryBlock(current, 0, current.Size < n ? current.Size : n));
    QDThrowIfError(ValueBlock.Swap(&fresh));
    if (!fresh.IsEmpty())
        QDThrowIfError(fresh.Delete());
    if (!(RTObjectBodyFlags & QDRTOBJECTBODY_DIRTY)) {
        QDAssert(!(RTObjectBodyFlags & QDRTOBJECTBODY_CDOUTDATED),
                 "!(RTObjectBodyFlags & QDRTOBJECTBODY_CDOUTDATED)", "qdrtobjb", __LINE__);
        RTObjectBodyFlags |= QDRTOBJECTBODY_CDOUTDATED;
        QDThrowIfError(SetDirty(1));
    } else {
        RTObjectBodyFlags |= QDRTOBJECTBODY_CDOUTDATED;
    }
}

QDRESULT QDRTObjectBody::Write(DWORD length, const void* data, DWORD offset, DWORD minSize)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    DWORD size = CurrentBlock().Size;
    if (!data || offset > size)
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD wanted = offset + length;
    if (wanted < size)
        wanted = size;
    if (wanted < minSize)
        wanted = minSize;
    wanted = RoundEven(wanted);
    if (wanted > size || !UseValueBlock())
        SwitchToValueBlock(wanted);
    return QDReport(Rewritten(ValueBlock.Write(length, data, offset)));
}

QDRESULT QDRTObjectBody::WriteODS(WORD type, const void* data, DWORD offset, DWORD minSize)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!data)
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD size = CurrentBlock().Size;
    DWORD wanted = offset + ODSLength(type);
    if (wanted < size)
        wanted = size;
    if (wanted < minSize)
        wanted = minSize;
    wanted = RoundEven(wanted);
    if (wanted > size || !UseValueBlock())
        SwitchToValueBlock(wanted);
    return QDReport(Rewritten(ValueBlock.WriteODS(type, data, offset)));
}

QDRESULT QDRTObjectBody::ShiftToRight(DWORD length, LONG shift, DWORD offset)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (shift == 0)
        return QDReport(QDERR_OUT_OF_RANGE);
    DWORD size = CurrentBlock().Size;
    DWORD wanted = length + offset + (DWORD)shift;
    if (wanted < size)
        wanted = size;
    wanted = RoundEven(wanted);
    if (wanted != size || !UseValueBlock())
        SwitchToValueBlock(wanted);
    return QDReport(Rewritten(ValueBlock.ShiftToRight(length, shift, offset)));
}

/* A link whose record changed is filed again under the id it names now. */
QDRESULT QDRTObjectBody::Rewritten(QDRESULT status)
{
    if (IsType(QDRTTYPE_LINK))
        QDRTLinkIndex::Rewritten(this);
    return status;
}

/* ---- write-back and state ---- */

QDRESULT QDRTObjectBody::Update(DWORD offset, QDRichTextBody* item, DWORD* next)
{
    QDAssert(!IsClosed(), "!IsClosed()", "qdrtobjb", __LINE__);
    if (QDRESULT status = Fresh())
        return QDReport(status);
    DWORD n = QDRTObjectBody::GetSize();
    if (n == 0) {
        // Nothing stored: a container without a record of its own.
        RTObjectBodyFlags &= ~(QDRTOBJECTBODY_DIRTY | QDRTOBJECTBODY_CDOUTDATED);
        if (next)
            *next = offset;
        return 0;
    }
    if (!item)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDMemoryBlock* block = nullptr;
    if (QDRESULT status = item->GetCurrentMemoryBlock(n, &offset, &block))
        return QDReport(status);
    const QDMemoryBlock& source = (RTObjectBodyFlags & QDRTOBJECTBODY_CDOUTDATED) ? ValueBlock : RecordBlock;
    if (QDRESULT status = block->WriteMemoryBlock(source, offset, n))
        return QDReport(status);
    if (RTObjectBodyFlags & QDRTOBJECTBODY_CDOUTDATED) {
        if (!ValueBlock.IsEmpty()) {
            if (QDRESULT status = ValueBlock.Delete())
                return QDReport(status);
        }
        RTObjectBodyFlags &= ~QDRTOBJECTBODY_CDOUTDATED;
    }
    if (QDRESULT status = RecordBlock.SetEmpty())
        return QDReport(status);
    if (QDRESULT status = RecordBlock.Set(*block, n, offset))
        return QDReport(status);
    RTObjectBodyFlags &= ~QDRTOBJECTBODY_DIRTY;
    if (next)
        *next = offset + n;
    return 0;
}

QDRESULT QDRTObjectBody::UpdateCDRecord()
{
    QDAssert(!IsClosed(), "!IsClosed()", "qdrtobjb", __LINE__);
    QDAssert(UseValueBlock(), "UseValueBlock()", "qdrtobjb", __LINE__);
    if (QDRESULT status = Fresh())
        return QDReport(status);
    if (!(RTObjectBodyFlags & QDRTOBJECTBODY_CDOUTDATED))
        return 0;
    if (QDRESULT status = RecordBlock.WriteMemoryBlock(ValueBlock, 0, GetSize()))
        return QDReport(status);
    if (QDRESULT status = ValueBlock.Delete())
        return QDReport(status);
    RTObjectBodyFlags &= ~QDRTOBJECTBODY_CDOUTDATED;
    return 0;
}

QDRESULT QDRTObjectBody::SetDirty(int dirty)
{
    if (!dirty && !UseValueBlock()) {
        RTObjectBodyFlags &= ~QDRTOBJECTBODY_DIRTY;
        return 0;
    }
    // A private copy that the item does not have yet keeps the object (and its containers) dirty.
    RTObjectBodyFlags |= QDRTOBJECTBODY_DIRTY;
    if (QDRTObjectBody* parent = ParentContainer.GetRTObjectBody())
        return QDReport(parent->SetDirty(1));
    return 0;
}

int QDRTObjectBody::IsDirty() const
{
    QDAssert(!IsClosed(), "!IsClosed()", "qdrtobjb", __LINE__);
    return (RTObjectBodyFlags & QDRTOBJECTBODY_DIRTY) != 0;
}

int QDRTObjectBody::IsValid() const
{
    return !Closed && IsSizeValid() && !(RTObjectBodyFlags & QDRTOBJECTBODY_INVALID);
}

int QDRTObjectBody::IsIsland() const
{
    return !Closed && RefCount <= 1;
}

void QDRTObjectBody::KeepOwnRecords()
{
    if (Closed)
        return;
    if (!UseValueBlock() && RecordBlock.Size != 0)
        SwitchToValueBlock(0);
    /* Records an object keeps beside its children need their own copies too. */
    if (IsType(QDRTTYPE_ACTIVE_OBJECT))
        static_cast<QDActiveObjectBody*>(this)->KeepMemberRecords();
    else if (auto* hotspot = IsType(QDRTTYPE_HOTSPOT) ? dynamic_cast<QDHotspotBody*>(this) : nullptr)
        hotspot->KeepMemberRecords();
    else if (GetType() == QDRTTYPE_BUTTON)
        static_cast<QDButtonBody*>(this)->KeepMemberRecords();
    if (IsType(QDRTTYPE_BASE_CONTAINER)) {
        auto* container = static_cast<QDRTBaseContainerBody*>(this);
        for (QDRTObjectBody* child = container->FirstChild.GetRTObjectBody(); child;
             child = child->NextSibling.GetRTObjectBody())
            child->KeepOwnRecords();
    }
}

/* ---- links ---- */

namespace {

[[nodiscard]] QDRESULT CopyLink(const QDRTObject& link, QDRTObject* out)
{
    *out = link;
    return link.IsNull() ? QDWARN_NOT_FOUND : 0;
}

}  // namespace

QDRESULT QDRTObjectBody::GetParentContainer(QDRTObject* out) const
{
    return CopyLink(ParentContainer, out);
}

QDRESULT QDRTObjectBody::GetPreviousSibling(QDRTObject* out) const
{
    return CopyLink(PreviousSibling, out);
}

QDRESULT QDRTObjectBody::GetNextSibling(QDRTObject* out) const
{
    return CopyLink(NextSibling, out);
}

QDRESULT QDRTObjectBody::FindStep(DWORD k, bool before, DWORD* step, DWORD* low, DWORD* high)
{
    for (int pass = 0;; ++pass) {
        QDRTObjectBody* parent = ParentContainer.GetRTObjectBody();
        QDRTObjectBody* previous = PreviousSibling.GetRTObjectBody();
        QDRTObjectBody* next = NextSibling.GetRTObjectBody();
        DWORD gap;
        if (before) {
            *low = previous ? previous->GetEndIndexValue() : parent ? parent->GetIndexValue() : QDRT_MIN_INDEX_VALUE;
            gap = IndexValue > *low ? IndexValue - *low : 0;
        } else {
            *high = next ? next->GetIndexValue() : parent ? parent->GetEndIndexValue() : QDRT_MAX_INDEX_VALUE;
            DWORD end = GetEndIndexValue();
            gap = *high > end ? *high - end : 0;
        }
        *step = gap / k;
        if (*step >= kWideStep)
            return 0;
        if (pass == 2)
            return *step >= 2 ? 0 : QDERR_CORRUPT;
        if (!parent)
            return QDERR_CORRUPT;
        if (pass == 0) {
            // The neighbourhood is spread again, wide enough to leave room to spare, so that an
            // edit costs the same in a short item and a long one; only a container too crowded
            // for that as a whole is re-indexed whole.
            if (QDRESULT status = Parent()->SpreadAround(this, k))
                return status;
        } else {
            QDRTObject top;
            if (QDRESULT status = GetTopParentContainer(&top, 1))
                return status;
            if (QDRESULT status = top.GetRTBaseContainerBody()->IndexAllChildren())
                return status;
        }
    }
}

/*
 * Both insertions link the new object and update the container (first or last child, count) in one
 * step before anything that can fail, so a failure after the linking leaves a consistent list.
 * Inserting beside an object that stands in no container is refused: there is no list to keep.
 */
/* What both insertions refuse: a closed body, no object, an object already in a tree, and a body
 * in no container (there is no list to keep). */
QDRESULT QDRTObjectBody::CheckNewSibling(const QDRTObject* object) const
{
    if (Closed)
        return QDERR_ALREADY_CLOSED;
    if (!object || object->IsNull())
        return QDERR_INVALID_PARAMETER;
    if (!object->GetRTObjectBody()->ParentContainer.IsNull())
        return QDERR_RICH_TEXT_OBJECT_ALREADY;
    if (ParentContainer.IsNull())
        return QDERR_CORRUPT;
    return 0;
}

/* A container in no tree has no range yet: siblings are only linked there, and take their values
 * when the container is placed (placing re-indexes its children). */
static bool Unranged(const QDRTObjectBody* parent)
{
    return parent->GetIndexValue() > QDRT_MAX_INDEX_VALUE || parent->GetEndIndexValue() > QDRT_MAX_INDEX_VALUE;
}

/* Once linked: a new container gives its children their index values, and the tree is changed. */
QDRESULT QDRTObjectBody::PlaceNewSibling(QDRTObjectBody* fresh)
{
    if (fresh->IsType(QDRTTYPE_BASE_CONTAINER) && !Unranged(fresh))
        if (QDRESULT status = static_cast<QDRTBaseContainerBody*>(fresh)->IndexAllChildren())
            return status;
    return SetDirty(1);
}

/* The new sibling's range is k - 1 steps of the gap next to this object, a step away from it;
 * a range that would touch either end of the gap means the values are damaged. */
QDRESULT QDRTObjectBody::IndexNewSibling(QDRTObjectBody* fresh, bool before)
{
    DWORD k = fresh->GetIndexIntervalCount() + 2;
    DWORD step = 0, low = 0, high = 0;
    if (QDRESULT status = FindStep(k, before, &step, &low, &high))
        return status;
    if (step > kLargestStep)
        step = kCappedStep;
    DWORD index = before ? GetIndexValue() - (k - 1) * step : GetEndIndexValue() + step;
    DWORD end = before ? GetIndexValue() - step : GetEndIndexValue() + (k - 1) * step;
    QDAssert(index <= end, "newIndexValue <= newEndIndexValue", "qdrtobjb", __LINE__);
    if (before ? index == low || end == IndexValue : index == IndexValue || end == high)
        return QDERR_CORRUPT;
    fresh->SetIndexValue(index);
    if (fresh->IsType(QDRTTYPE_BASE_CONTAINER))
        static_cast<QDRTBaseContainerBody*>(fresh)->EndIndexValue = end;
    return 0;
}

/* The list links of a new sibling before this object, and the container's first child and count. */
void QDRTObjectBody::LinkBefore(QDRTObject* object)
{
    QDRTObjectBody* fresh = object->GetRTObjectBody();
    QDRTObject self(this);
    QDRTBaseContainerBody* parent = Parent();
    fresh->PreviousSibling = PreviousSibling;
    fresh->NextSibling = self;
    fresh->ParentContainer = ParentContainer;
    if (QDRTObjectBody* previous = PreviousSibling.GetRTObjectBody())
        previous->NextSibling = *object;
    else
        parent->FirstChild = *object;
    PreviousSibling = *object;
    parent->ChildCount++;
    parent->ChildChanges++;
    QDRTLinkIndex::Entered(fresh);
}

/* The list links of a new sibling after this object, and the container's last child and count. */
void QDRTObjectBody::LinkAfter(QDRTObject* object)
{
    QDRTObjectBody* fresh = object->GetRTObjectBody();
    QDRTObject self(this);
    QDRTBaseContainerBody* parent = Parent();
    fresh->PreviousSibling = self;
    fresh->NextSibling = NextSibling;
    fresh->ParentContainer = ParentContainer;
    if (QDRTObjectBody* next = NextSibling.GetRTObjectBody())
        next->PreviousSibling = *object;
    if (parent->LastChild.GetRTObjectBody() == this)
        parent->LastChild = *object;
    NextSibling = *object;
    parent->ChildCount++;
    parent->ChildChanges++;
    QDRTLinkIndex::Entered(fresh);
}

QDRESULT QDRTObjectBody::InsertPreviousSibling(QDRTObject* object)
{
    if (QDRESULT refused = CheckNewSibling(object))
        return QDReport(refused);
    QDRTObjectBody* fresh = object->GetRTObjectBody();
    if (!Unranged(Parent()))
        if (QDRESULT status = IndexNewSibling(fresh, true))
            return QDReport(status);
    LinkBefore(object);
    return QDReport(PlaceNewSibling(fresh));
}

QDRESULT QDRTObjectBody::InsertNextSibling(QDRTObject* object)
{
    if (QDRESULT refused = CheckNewSibling(object))
        return QDReport(refused);
    QDRTObjectBody* fresh = object->GetRTObjectBody();
    if (!Unranged(Parent()))
        if (QDRESULT status = IndexNewSibling(fresh, false))
            return QDReport(status);
    LinkAfter(object);
    return QDReport(PlaceNewSibling(fresh));
}

/* Without values the new object is, to AppendChild, a container in no tree: what goes into it is
 * only linked until the run it belongs to is placed. */
static void Unplace(QDRTObjectBody* fresh)
{
    fresh->SetIndexValue(QDRT_UNSET_INDEX_VALUE);
    if (fresh->IsType(QDRTTYPE_BASE_CONTAINER))
        static_cast<QDRTBaseContainerBody*>(fresh)->SetEndIndexValue(QDRT_UNSET_INDEX_VALUE);
}

QDRESULT QDRTObjectBody::LinkPreviousSibling(QDRTObject* object)
{
    if (QDRESULT refused = CheckNewSibling(object))
        return QDReport(refused);
    Unplace(object->GetRTObjectBody());
    LinkBefore(object);
    return QDReport(SetDirty(1));
}

QDRESULT QDRTObjectBody::LinkNextSibling(QDRTObject* object)
{
    if (QDRESULT refused = CheckNewSibling(object))
        return QDReport(refused);
    Unplace(object->GetRTObjectBody());
    LinkAfter(object);
    return QDReport(SetDirty(1));
}

/*
 * Each run of children linked without values takes them in the gap its neighbours leave, spaced as
 * a re-indexing spaces children; where that gap is too narrow, in the range of as many neighbours
 * as it takes, spread again with it. A container too crowded for that is re-indexed once, or the
 * whole tree when the container itself has too little room, and that places every run.
 */
QDRESULT QDRTBaseContainerBody::IndexLinkedChildren()
{
    if (IndexValue > QDRT_MAX_INDEX_VALUE || EndIndexValue > QDRT_MAX_INDEX_VALUE)
        return 0;
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child;) {
        if (child->GetIndexValue() <= QDRT_MAX_INDEX_VALUE) {
            child = child->NextSibling.GetRTObjectBody();
            continue;
        }
        bool whole = false;
        if (QDRESULT status = PlaceLinkedRun(child, &child, &whole))
            return status;
        if (whole)
            return 0;
    }
    return 0;
}

/* The one run a caller linked, from its first object on: the children before and after it are
 * not walked, so that a few objects linked into a long container cost what they need. */
QDRESULT QDRTBaseContainerBody::IndexLinkedChildren(QDRTObjectBody* first)
{
    if (IndexValue > QDRT_MAX_INDEX_VALUE || EndIndexValue > QDRT_MAX_INDEX_VALUE)
        return 0;
    // Anything but the start of a run among this container's children is placed by the whole walk.
    const QDRTObjectBody* previous = first ? first->PreviousSiblingBody() : nullptr;
    if (!first || first->Parent() != this || first->GetIndexValue() <= QDRT_MAX_INDEX_VALUE ||
        (previous && previous->GetIndexValue() > QDRT_MAX_INDEX_VALUE))
        return IndexLinkedChildren();
    QDRTObjectBody* after = nullptr;
    bool whole = false;
    return PlaceLinkedRun(first, &after, &whole);
}

QDRESULT QDRTBaseContainerBody::PlaceLinkedRun(QDRTObjectBody* first, QDRTObjectBody** after, bool* whole)
{
    auto linked = [](const QDRTObjectBody* child) { return child->GetIndexValue() > QDRT_MAX_INDEX_VALUE; };
    QDRTObjectBody* child = first;
    DWORD count = 1;
    for (; child && linked(child); child = child->NextSibling.GetRTObjectBody())
        count += child->GetIndexIntervalCount() + 1;
    // A gap too narrow takes in the neighbours behind the run, then those before it, which are
    // spread again with it, until the room suffices or the whole container is taken.
    DWORD low = 0, step = 0;
    for (;;) {
        QDRTObjectBody* previous = first->PreviousSibling.GetRTObjectBody();
        low = previous ? previous->GetEndIndexValue() : IndexValue;
        const DWORD high = child ? child->GetIndexValue() : EndIndexValue;
        step = high > low ? (high - low) / count : 0;
        if (step >= kWideStep)
            break;
        if (child) {
            count += child->GetIndexIntervalCount() + 1;
            child = child->NextSibling.GetRTObjectBody();
        } else if (previous) {
            count += previous->GetIndexIntervalCount() + 1;
            first = previous;
        } else {
            *whole = true;
            return ReindexForLinked();
        }
    }
    if (step > kLargestStep)
        step = kCappedStep;
    *after = child;
    return SpreadChildren(first, child, low, step);
}

/*
 * The window of children around `anchor` grows on both sides, twice as wide each time, until its
 * range gives every child and every gap room for many more insertions of `k` intervals; the window
 * is then spread evenly inside that range. A container without such room anywhere is re-indexed
 * whole, which leaves the caller to look further up.
 */
QDRESULT QDRTBaseContainerBody::SpreadAround(QDRTObjectBody* anchor, DWORD k)
{
    if (IndexValue > QDRT_MAX_INDEX_VALUE || EndIndexValue > QDRT_MAX_INDEX_VALUE || anchor->Parent() != this)
        return IndexAllChildren();
    QDRTObjectBody* first = anchor;
    QDRTObjectBody* last = anchor;
    unsigned long long count = 1 + anchor->GetIndexIntervalCount() + 1;
    for (DWORD width = 1;; width = width < 0x40000000u ? width * 2 : width) {
        const unsigned long long wanted =
            (unsigned long long)kWideStep * k * (width > kWideWindow ? kFewInsertions : kSpareRoom);
        QDRTObjectBody* before = first->PreviousSibling.GetRTObjectBody();
        QDRTObjectBody* after = last->NextSibling.GetRTObjectBody();
        const DWORD low = before ? before->GetEndIndexValue() : IndexValue;
        const DWORD high = after ? after->GetIndexValue() : EndIndexValue;
        const unsigned long long step = high > low ? (high - low) / count : 0;
        if (step >= wanted) {
            const DWORD spread = step > kLargestStep && kCappedStep >= wanted ? kCappedStep : (DWORD)step;
            return SpreadChildren(first, after, low, spread);
        }
        if (!before && !after)
            return IndexAllChildren();
        for (DWORD n = 0; n < width && before; ++n, before = before->PreviousSibling.GetRTObjectBody()) {
            first = before;
            count += before->GetIndexIntervalCount() + 1;
        }
        for (DWORD n = 0; n < width && after; ++n, after = after->NextSibling.GetRTObjectBody()) {
            last = after;
            count += after->GetIndexIntervalCount() + 1;
        }
    }
}

QDRESULT QDRTBaseContainerBody::ReindexForLinked()
{
    const DWORD interval = (EndIndexValue - IndexValue) / GetIndexIntervalCount();
    if (interval >= kWideStep || ParentContainer.IsNull())
        return IndexAllChildren();
    QDRTObject top;
    if (QDRESULT status = GetTopParentContainer(&top, 1))
        return status;
    return top.GetRTBaseContainerBody()->IndexAllChildren();
}

QDRESULT QDRTObjectBody::InsertSiblingRecords(int before, int after, QDRTCursor* cursor)
{
    auto isReference = [](const QDRTObject& o) { return !o.IsNull() && o.IsType(QDRTTYPE_PAB_REFERENCE); };
    auto isDefinition = [](const QDRTObject& o) { return !o.IsNull() && o.IsType(QDRTTYPE_PAB_DEFINITION); };
    bool reference = IsType(QDRTTYPE_PAB_REFERENCE);
    if (before && (reference || IsType(QDRTTYPE_PAB_DEFINITION)) && isReference(PreviousSibling)) {
        QDStylizedText run{QDString("")};
        if (QDRESULT status = InsertPreviousSibling(&run))
            return status;
    }
    if (after && reference && (NextSibling.IsNull() || isReference(NextSibling) || isDefinition(NextSibling))) {
        QDStylizedText run{QDString("")};
        if (QDRESULT status = InsertNextSibling(&run))
            return status;
        if (cursor) {
            QDRTCursor end;
            if (QDRESULT status = run.GetEndCursor(&end))
                return status;
            if (QDRESULT status = cursor->Copy(end))
                return status;
        }
    }
    return 0;
}

void QDRTObjectBody::Unlink()
{
    QDRTLinkIndex::Leaving(this);
    if (QDRTBaseContainerBody* parent = Parent()) {
        if (parent->FirstChild.GetRTObjectBody() == this) {
            QDAssert(PreviousSibling.IsNull(), "PreviousSibling.IsNull()", "qdrtobjb", __LINE__);
            parent->FirstChild = NextSibling;
        }
        if (parent->LastChild.GetRTObjectBody() == this) {
            QDAssert(NextSibling.IsNull(), "NextSibling.IsNull()", "qdrtobjb", __LINE__);
            parent->LastChild = PreviousSibling;
        }
        parent->ChildCount--;
        parent->ChildChanges++;
    }
    if (QDRTObjectBody* next = NextSibling.GetRTObjectBody())
        next->PreviousSibling = PreviousSibling;
    if (QDRTObjectBody* previous = PreviousSibling.GetRTObjectBody())
        previous->NextSibling = NextSibling;
    ParentContainer.DeleteBody();
    NextSibling.DeleteBody();
    PreviousSibling.DeleteBody();
}

QDRESULT QDRTObjectBody::RemoveThis(int)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    QDRTObject hold(this);
    QDRTBaseContainerBody* parent = Parent();
    if (QDRESULT status = parent ? SetDirty(1) : 0)
        return QDReport(status);
    bool keep = parent && !parent->Closing;
    Unlink();
    // Held from outside, the body may outlive the item it was read from, whose memory goes when the
    // item is saved or closed: from here on it keeps its records itself.
    if (keep && RefCount > 1 && !IsIsland()) {
        try {
            KeepOwnRecords();
        } catch (QDRESULT status) {
            return QDReport(status);
        }
    }
    return 0;
}

QDRESULT QDRTObjectBody::DeleteThis()
{
    if (QDRESULT status = RemoveThis(1))
        return status;
    return Close();
}

/* ---- tree queries ---- */

QDRESULT QDRTObjectBody::GetTopParentContainer(QDRTObject* out, int baseContainers) const
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRTObjectBody* parent = ParentContainer.GetRTObjectBody())
        return parent->GetTopParentContainer(out, baseContainers);
    if ((baseContainers && IsType(QDRTTYPE_BASE_CONTAINER)) || (!baseContainers && IsType(QDRTTYPE_CONTAINER))) {
        // Handles hold non-const bodies; this const query hands one out but changes nothing.
        *out = const_cast<QDRTObjectBody*>(this);
        return 0;
    }
    out->DeleteBody();
    return QDWARN_NOT_FOUND;
}

QDRESULT QDRTObjectBody::FindContainer(QDRTTYPE type, QDRTObject* out) const
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (IsType(QDRTTYPE_BASE_CONTAINER) && IsType(type)) {
        // Handles hold non-const bodies; this const query hands one out but changes nothing.
        *out = const_cast<QDRTObjectBody*>(this);
        return 0;
    }
    if (!ParentContainer.IsNull())
        return ParentContainer.FindContainer(type, out);
    out->DeleteBody();
    return QDWARN_NOT_FOUND;
}

int QDRTObjectBody::IsLeftOf(const QDRTObject& other) const
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    if (other.IsNull())
        return 1;
    DWORD end = GetEndIndexValue();
    DWORD index = other.GetRTObjectBody()->GetIndexValue();
    QDAssert(end <= QDRT_MAX_INDEX_VALUE, "endIndexValue <= QDRT_MAX_INDEX_VALUE", "qdrtobjb", __LINE__);
    QDAssert(end >= QDRT_MIN_INDEX_VALUE, "endIndexValue >= QDRT_MIN_INDEX_VALUE", "qdrtobjb", __LINE__);
    QDAssert(index <= QDRT_MAX_INDEX_VALUE, "objectIndexValue <= QDRT_MAX_INDEX_VALUE", "qdrtobjb", __LINE__);
    QDAssert(index >= QDRT_MIN_INDEX_VALUE, "objectIndexValue >= QDRT_MIN_INDEX_VALUE", "qdrtobjb", __LINE__);
    return end < index;
}

int QDRTObjectBody::HasCommonAncestor(const QDRTObject& other) const
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    if (other.IsNull())
        return 0;
    QDRTObjectBody* otherBody = other.GetRTObjectBody();
    if (otherBody == this)
        return 1;
    if (!ParentContainer.IsNull() && otherBody->HasCommonAncestor(ParentContainer))
        return 1;
    if (otherBody->ParentContainer.IsNull())
        return 0;
    // Handles hold non-const bodies; this const query hands one out but changes nothing.
    return otherBody->ParentContainer.GetRTObjectBody()->HasCommonAncestor(QDRTObject(const_cast<QDRTObjectBody*>(this)));
}

QDRESULT QDRTObjectBody::GetClosestCommonAncestor(const QDRTObject& other, QDRTObject* out) const
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!HasCommonAncestor(other)) {
        out->DeleteBody();
        return QDWARN_NOT_FOUND;
    }
    if (other.GetRTObjectBody() == this) {
        // Handles hold non-const bodies; this const query hands one out but changes nothing.
        *out = const_cast<QDRTObjectBody*>(this);
        return 0;
    }
    for (QDRTBaseContainerBody* container = Parent(); container; container = container->Parent()) {
        if (container == other.GetRTObjectBody() || container->Contains(other)) {
            *out = container;
            return 0;
        }
    }
    return QDReport(QDERR_CORRUPT);
}

QDRESULT QDRTObjectBody::GetRichTextItem(QDRichText* item) const
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRTObjectBody* parent = ParentContainer.GetRTObjectBody())
        return parent->GetRichTextItem(item);
    *item = QDRichText();
    return QDWARN_NOT_FOUND;
}

/* ---- text ---- */

QDRESULT QDRTObjectBody::GetText(QDString* text) const
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!text)
        return QDReport(QDERR_INVALID_PARAMETER);
    *text = QDString(GetCDSignature() == (SIG_CDPARAGRAPH & 0xFF) ? "\n" : "");
    return 0;
}

QDRESULT QDRTObjectBody::GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text) const
{
    bool done = false;
    if (QDRESULT status = qdrtcb::OpenRangeText(this, start, end, text, QDERR_INVALID_PARAMETER, &done); status || done)
        return status;
    if (end < start)
        return QDReport(QDERR_INVALID_PARAMETER);
    // Inside the range when the object lies at or after the start and before the end.
    QDRTObject self(const_cast<QDRTObjectBody*>(this));
    QDRTCursor before;
    before = new QDRTCursorBody(self, 0);
    QDRTCursor after;
    after = new QDRTCursorBody(self, 1);
    if (before < start || end < after)
        return 0;
    if (GetCDSignature() == (SIG_CDPARAGRAPH & 0xFF))
        *text = QDString("\n");
    return 0;
}

/* ---- copying and the default element operations ---- */

QDRESULT QDRTObjectBody::CopyRecord(QDRTObjectBody* source, QDRTCOPYOPTIONS)
{
    Closed = 0;
    if (QDRESULT status = RecordBlock.SetEmpty())
        return QDReport(status);
    if (!ValueBlock.IsEmpty()) {
        if (QDRESULT status = ValueBlock.Delete())
            return QDReport(status);
    }
    RTObjectBodyFlags = 0;
    // The record is copied, never the place: a body in a container stays where it is. Dropping
    // its links here would leave the container's list and its neighbours pointing at a body that
    // no longer knows them, and the container's close would wait for it to leave forever.
    if (QDRESULT status = source->Fresh())
        return QDReport(status);
    DWORD n = source->RecordSize();
    if (n == 0)
        return 0;
    SwitchToValueBlock(n);
    return QDReport(Rewritten(ValueBlock.WriteMemoryBlock(source->CurrentBlock(), 0, n)));
}

QDRESULT QDRTObjectBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source || source == this)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (source->IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!source->IsType(GetType()))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    return CopyRecord(source, option);
}

QDRESULT QDRTObjectBody::ConvertLinks(const QDRichText&, const QDRichText&)
{
    return 0;
}

QDRESULT QDRTObjectBody::CopyEmbeddedObjects(QDNoteBody*, const QDRichText&)
{
    return 0;
}

int QDRTObjectBody::IsSelectionValid(const QDRTObject& object, QDRTSelection* selection) const
{
    selection->FirstSelected = object;
    selection->LastSelected = object;
    selection->CommonContainer = object;
    return 1;
}

QDRESULT QDRTObjectBody::ResetLinkIDs(DWORD, LONG)
{
    return 0;
}

QDRESULT QDRTObjectBody::SetFontStyle(const QDRTCursor&, const QDRTCursor&, const QDFontStyle&, DWORD)
{
    return 0;
}

QDRESULT QDRTObjectBody::SetFontStyle(const QDRTCursor&, const QDFontStyle&)
{
    return 0;
}

QDRESULT QDRTObjectBody::ResetFonts(const QDRichText&)
{
    return 0;
}
