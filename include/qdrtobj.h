/*
 * qdrtobj.h: the rich-text object tree. QDRTObjectBody is the body of every element of a parsed
 * rich-text item (its stored record, its place among its siblings, its order index); QDRTObject is
 * the handle of every element, and of one character of a text run; QDRTBaseContainerBody adds the
 * list of children.
 */
#ifndef QDRTOBJ_H
#define QDRTOBJ_H

#include "qdmblock.h"
#include "qdrttype.h"
#include "qdstring.h"

class QDRichText;
class QDRichTextBody;
class QDRTCursor;
class QDRTObjectBody;
struct QDRTLinkIndex;
class QDRTBaseContainerBody;
class QDStylizedTextBody;
class QDFontStyle;
class QDNoteBody;
struct QDRTSelection;

/* Index values order the objects of one item: document order is index order. */
#define QDRT_MIN_INDEX_VALUE 1u
#define QDRT_MAX_INDEX_VALUE 4000000000u
#define QDRT_UNSET_INDEX_VALUE 4000000001u

/* The body's flag word. */
#define QDRTOBJECTBODY_DIRTY 0x1u
#define QDRTOBJECTBODY_INVALID 0x2u
#define QDRTOBJECTBODY_CDOUTDATED 0x10u
/* The record may lag behind what the body knows of itself (a table cell's row, which moves with
 * its row rather than with the cell): every reader of the record has it brought up to date first
 * (RefreshRecord). */
#define QDRTOBJECTBODY_RECORDLAGS 0x20u

/* What a copy takes: the records only; the records into a body that keeps its place; everything. */
enum QDRTCOPYOPTIONS : BYTE {
    QDRTCOPYOPTIONS_SHALLOW = 0,
    QDRTCOPYOPTIONS_IN_PLACE = 1,
    QDRTCOPYOPTIONS_DEEP = 2
};

/*
 * The handle of every rich-text object. Beyond the body it carries a character offset: 0 stands
 * for the whole object, k > 0 for the k-th character of the text run that is the body, and such a
 * handle is registered with the run for as long as it holds the offset, so that the run can move
 * it when its text changes. A handle that lets go of a body nothing else holds (an island) closes
 * it first.
 */
class QDAPI QDRTObject : public QDHandle<QDRTObjectBody> {
public:
    QDRTObject();
    QDRTObject(QDRTObjectBody* body);
    QDRTObject(QDStylizedTextBody* run, DWORD offset);
    QDRTObject(const QDRTObject& other);
    ~QDRTObject();
    QDRTObject& operator=(const QDRTObject& other);
    QDRTObject& operator=(QDRTObjectBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTOBJECT; }
    /* Lets go of the body as an empty assignment does: a character handle first leaves its run's
     * list, which would otherwise keep a handle that can no longer take itself out. */
    int DeleteBody() override;

    virtual int operator==(const QDRTObject& other) const;
    virtual int operator!=(const QDRTObject& other) const { return !(*this == other); }
    QD_NODISCARD virtual QDRESULT CopyRTObject(const QDRTObject& source, QDRTCOPYOPTIONS option);
    QD_NODISCARD virtual QDRESULT FindContainer(QDRTTYPE type, QDRTObject* out) const;
    virtual DWORD GetOffset() const { return Offset; }
    virtual DWORD GetSize() const;
    virtual int HasOffset() const { return Offset != 0; }
    virtual int IsValid() const;
    QD_NODISCARD virtual QDRESULT SetDirty(int dirty);
    virtual void SetOffset(DWORD offset);
    virtual void SetRTChar(QDStylizedTextBody* run, DWORD offset);
    QD_NODISCARD virtual QDRESULT Update(DWORD offset, QDRichTextBody* item, DWORD* next);
    /* The hooks through which a derived handle refuses an object of another type (by throwing). */
    virtual void ValidateRTType(const QDRTObject&) const {}
    virtual void ValidateRTType(const QDRTObjectBody*) const {}

    /* Deep copy into a handle whose object stands in no container, then the copy's links are made
     * independent of the source item. */
    QD_NODISCARD QDRESULT Copy(const QDRTObject& source);

    QDRTTYPE GetType() const;
    int IsType(QDRTTYPE type) const;
    int IsDirty() const;
    int IsLeftOf(const QDRTObject& other) const;
    QDRTBaseContainerBody* GetRTBaseContainerBody() const;
    QDRTObjectBody* GetRTObjectBody() const;

    QD_NODISCARD QDRESULT RemoveThis(int flag);
    QD_NODISCARD QDRESULT InsertPreviousSibling(QDRTObject* object);
    QD_NODISCARD QDRESULT InsertNextSibling(QDRTObject* object);
    QD_NODISCARD QDRESULT GetText(QDString* text) const;
    QD_NODISCARD QDRESULT GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text) const;
    QDRESULT GetPreviousSibling(QDRTObject* out) const;
    QDRESULT GetNextSibling(QDRTObject* out) const;
    QDRESULT GetParentContainer(QDRTObject* out) const;
    QDRESULT GetParentContainer(QDRTTYPE type, class QDRTContainer* out) const;

protected:
    /* Drops the registration, closes an island body unless it is `keep`, then takes `next`. */
    void Rebind(QDRTObjectBody* next, DWORD offset);
    QDStylizedTextBody* Run() const;

private:
    void Register();
    void Unregister();
    /* A handle that stands for one character of a run has no object of its own to change
     * (0xC0000006) or to give the text of (0xC0000007); else it needs its body. */
    QD_NODISCARD QDRESULT ChangeStatus() const { return Offset ? QDERR_INAPPROPRIATE_FUNCTION : BodyStatus(); }
    QD_NODISCARD QDRESULT TextStatus() const { return Offset ? QDERR_WRONG_SITUATION : BodyStatus(); }

    DWORD Offset;
};

/*
 * The body of every rich-text element. Its record lies where the item's memory holds it until the
 * first change, which makes a private copy (the value block) that all later reads and writes use;
 * writing back puts the record into the item being rebuilt and points the body there.
 */
class QDAPI QDRTObjectBody : public QDBody {
public:
    QDRTObjectBody();
    explicit QDRTObjectBody(WORD signature);
    /* Over a record in the item's loaded memory; the length is rounded up to even. */
    QDRTObjectBody(WORD signature, WORD pool, DWORD offset, DWORD length);
    ~QDRTObjectBody() override;
    QDRTObjectBody(const QDRTObjectBody&) = delete;
    QDRTObjectBody& operator=(const QDRTObjectBody&) = delete;

    /* Bodies made while a field parses come from that field's arena, the others from the library
     * allocator; either kind is destroyed the same way. */
    static void* operator new(size_t size);
    static void operator delete(void* p);

    /* Slots 1 to 6. */
    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTOBJECTBODY; }

    /* Slots 7 to 31, in this order. */
    QD_NODISCARD virtual QDRESULT ConvertLinks(const QDRichText& source, const QDRichText& target);
    QD_NODISCARD virtual QDRESULT CopyEmbeddedObjects(QDNoteBody* source, const QDRichText& target);
    QD_NODISCARD virtual QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option);
    QD_NODISCARD virtual QDRESULT DeleteThis();
    QD_NODISCARD virtual QDRESULT FindContainer(QDRTTYPE type, QDRTObject* out) const;
    virtual DWORD GetEndIndexValue() const { return IndexValue; }
    virtual DWORD GetIndexIntervalCount() const { return 1; }
    virtual DWORD GetIndexValue() const { return IndexValue; }
    QD_NODISCARD virtual QDRESULT GetRichTextItem(QDRichText* item) const;
    QD_NODISCARD virtual QDRESULT GetText(QDString* text) const;
    QD_NODISCARD virtual QDRESULT GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text) const;
    QD_NODISCARD virtual QDRESULT InsertSiblingRecords(int before, int after, QDRTCursor* cursor);
    virtual int IsIsland() const;
    virtual int IsSelectionValid(const QDRTObject& object, QDRTSelection* selection) const;
    QD_NODISCARD virtual QDRESULT RemoveThis(int flag);
    QD_NODISCARD virtual QDRESULT ResetLinkIDs(DWORD first, LONG delta);
    QD_NODISCARD virtual QDRESULT SetFontStyle(const QDRTCursor& start, const QDRTCursor& end, const QDFontStyle& style,
                                  DWORD mask);
    QD_NODISCARD virtual QDRESULT SetFontStyle(const QDRTCursor& cursor, const QDFontStyle& style);
    virtual DWORD GetSize() const;
    virtual int IsSizeValid() const;
    QD_NODISCARD virtual QDRESULT ResetFonts(const QDRichText& target);
    QD_NODISCARD virtual QDRESULT SetDirty(int dirty);
    virtual void SetIndexValue(DWORD value) { IndexValue = value; }
    QD_NODISCARD virtual QDRESULT Update(DWORD offset, QDRichTextBody* item, DWORD* next);
    QD_NODISCARD virtual QDRESULT UpdateCDRecord();

    int IsClosed() const { return Closed != 0; }
    QDRTTYPE GetType() const { return RTType.GetRTType(); }
    int IsType(QDRTTYPE type) const { return RTType.IsType(type); }
    void SetRTType(QDRTTYPE type) { RTType.SetRTType(type); }

    /* The record, read from the current block (the private copy once there is one). */
    WORD GetCDSignatureAndLength(DWORD* length) const;
    WORD GetCDSignature() const { return GetCDSignatureAndLength(nullptr); }
    QD_NODISCARD QDRESULT Read(DWORD length, void* dest, DWORD offset) const;
    QD_NODISCARD QDRESULT ReadODS(WORD type, void* dest, DWORD offset) const;
    void* Lock(DWORD offset) const;
    void Unlock() const;
    int IsLocked() const;
    QD_NODISCARD QDRESULT GetBlockID(BLOCKID* blockid) const;
    int UseValueBlock() const { return ValueBlock.Size != 0; }

    /* Changes, all into the private copy. */
    QD_NODISCARD QDRESULT Write(DWORD length, const void* data, DWORD offset, DWORD minSize);
    QD_NODISCARD QDRESULT WriteODS(WORD type, const void* data, DWORD offset, DWORD minSize);
    QD_NODISCARD QDRESULT ShiftToRight(DWORD length, LONG shift, DWORD offset);
    /* Makes the private copy `size` bytes long (the current size for 0), keeping the leading bytes;
     * marks the body changed. Failures are thrown. */
    void SwitchToValueBlock(DWORD size);

    int IsDirty() const;
    int IsValid() const;

    /* Tree links and order. */
    QDRESULT GetParentContainer(QDRTObject* out) const;
    QDRESULT GetPreviousSibling(QDRTObject* out) const;
    QDRESULT GetNextSibling(QDRTObject* out) const;
    /* The same links without a handle, for walks that only pass through the list. */
    QDRTObjectBody* PreviousSiblingBody() const { return PreviousSibling.GetRTObjectBody(); }
    QDRTObjectBody* NextSiblingBody() const { return NextSibling.GetRTObjectBody(); }
    QD_NODISCARD QDRESULT InsertPreviousSibling(QDRTObject* object);
    QD_NODISCARD QDRESULT InsertNextSibling(QDRTObject* object);
    /* As the two insertions, but the new object takes no index values yet: a caller that adds
     * many siblings links them all and then has the container place them together
     * (IndexLinkedChildren), so that a crowded gap is re-indexed once rather than per object. Until
     * then nothing may ask the new objects for their order. */
    QD_NODISCARD QDRESULT LinkPreviousSibling(QDRTObject* object);
    QD_NODISCARD QDRESULT LinkNextSibling(QDRTObject* object);
    QD_NODISCARD QDRESULT GetTopParentContainer(QDRTObject* out, int baseContainers) const;
    int IsLeftOf(const QDRTObject& other) const;
    int HasCommonAncestor(const QDRTObject& other) const;
    QD_NODISCARD QDRESULT GetClosestCommonAncestor(const QDRTObject& other, QDRTObject* out) const;

    /* The body's record size as this class measures it (a derived GetSize may count more). */
    DWORD RecordSize() const { return QDRTObjectBody::GetSize(); }

protected:
    friend class QDRTBaseContainerBody;
    friend class QDRTContainerBody;
    friend class QDStylizedTextBody;
    friend class QDRTObject;
    friend class QDHotspotBody;
    friend struct QDRTLinkIndex;

    /* A body that leaves its tree while handles still hold it must not keep pointing into the
     * item's memory, which goes when the item is saved or closed: it takes a private copy. */
    void KeepOwnRecords();
    /* Takes the body out of its container's child list and out of its siblings' links. */
    void Unlink();
    /* The copy of the source's record that every CopyRTObject shares (steps 2 to 6). */
    QD_NODISCARD QDRESULT CopyRecord(QDRTObjectBody* source, QDRTCOPYOPTIONS option);
    const QDMemoryBlock& CurrentBlock() const { return UseValueBlock() ? ValueBlock : RecordBlock; }
    QDRTBaseContainerBody* Parent() const;
    /* Passes a write's status on after the tree's index of links has seen the new record. */
    QD_NODISCARD QDRESULT Rewritten(QDRESULT status);
    /* Brings a record that lags (QDRTOBJECTBODY_RECORDLAGS) up to date; every read of the record
     * bytes, the copy, the write-back and the handing out of its memory go through Fresh first. */
    QD_NODISCARD virtual QDRESULT RefreshRecord() { return 0; }
    QD_NODISCARD QDRESULT Fresh() const
    {
        // The record stands for what the body is: bringing it up to date changes no state a
        // reader can see, so a const read may do it.
        return (RTObjectBodyFlags & QDRTOBJECTBODY_RECORDLAGS) ? const_cast<QDRTObjectBody*>(this)->RefreshRecord()
                                                               : 0;
    }

    int Closed;
    DWORD RTObjectBodyFlags;
    QDRTObject ParentContainer;
    QDRTObject PreviousSibling;
    QDRTObject NextSibling;
    DWORD IndexValue;
    QDRichTextType RTType;
    QDMemoryBlock RecordBlock;
    QDMemoryBlock ValueBlock;

private:
    /* The re-indexing passes shared by both insertions: the step for k intervals in the gap that
     * `bounds` measures, after up to two re-indexings. */
    QD_NODISCARD QDRESULT FindStep(DWORD k, bool before, DWORD* step, DWORD* low, DWORD* high);
    /* Gives a new sibling (before or after this object) the index values it takes in the gap. */
    QD_NODISCARD QDRESULT IndexNewSibling(QDRTObjectBody* fresh, bool before);
    QD_NODISCARD QDRESULT CheckNewSibling(const QDRTObject* object) const;
    QD_NODISCARD QDRESULT PlaceNewSibling(QDRTObjectBody* fresh);
    void LinkBefore(QDRTObject* object);
    void LinkAfter(QDRTObject* object);
};

/*
 * The body of every element, container, metafile and bitmap: a record body with children. The
 * children form a doubly linked list; each child's parent link refers back here, so a container
 * counts those references as its own when it asks whether anything else holds it.
 */
class QDAPI QDRTBaseContainerBody : public QDRTObjectBody {
public:
    QDRTBaseContainerBody();
    explicit QDRTBaseContainerBody(WORD signature);
    QDRTBaseContainerBody(WORD signature, WORD pool, DWORD offset, DWORD length);
    ~QDRTBaseContainerBody() override;

    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTBASECONTAINERBODY; }
    QD_NODISCARD QDRESULT ConvertLinks(const QDRichText& source, const QDRichText& target) override;
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    DWORD GetEndIndexValue() const override { return EndIndexValue; }
    DWORD GetIndexIntervalCount() const override;
    QD_NODISCARD QDRESULT GetRichTextItem(QDRichText* item) const override;
    int IsIsland() const override;
    QD_NODISCARD QDRESULT RemoveThis(int flag) override;
    QD_NODISCARD QDRESULT ResetLinkIDs(DWORD first, LONG delta) override;
    QD_NODISCARD QDRESULT ResetFonts(const QDRichText& target) override;
    QD_NODISCARD QDRESULT Update(DWORD offset, QDRichTextBody* item, DWORD* next) override;

    QD_NODISCARD QDRESULT CopyEmbeddedObjects(QDNoteBody* note, const QDRichText& source) override;
    QD_NODISCARD QDRESULT InsertSiblingRecords(int before, int after, QDRTCursor* cursor) override;
    QD_NODISCARD QDRESULT SetDirty(int dirty) override;

    QDRESULT GetFirstChild(QDRTObject* out) const;
    QDRESULT GetLastChild(QDRTObject* out) const;
    DWORD GetChildCount() const { return ChildCount; }
    /* Grows with every change of the child list (and whatever a derived container counts as one),
     * so that what was found among the children may be kept while it stands still. */
    unsigned long long GetChildChanges() const { return ChildChanges; }
    void NoteChildChange() { ++ChildChanges; }
    virtual int HasChildren() const { return ChildCount != 0; }
    /* A base container has no position of its own: 0xD00000FD. */
    QD_NODISCARD virtual QDRESULT GetCursor(QDRTCursor* cursor) const;
    /* The nearest object of the type after (before) `start` inside this container. */
    QD_NODISCARD virtual QDRESULT FindNext(const QDRTObject& start, QDRTTYPE type, QDRTObject& out) const;
    QD_NODISCARD virtual QDRESULT FindPrevious(const QDRTObject& start, QDRTTYPE type, QDRTObject& out) const;
    /* Copies the children of `container` that lie in the selection, cut down to it, to the end
     * of this container or ahead of `before`. */
    QD_NODISCARD virtual QDRESULT CopyAndPasteSelection(const QDRTSelection& selection, const QDRTObject& container,
                                           QDRTObject* before);
    void SetEndIndexValue(DWORD value) { EndIndexValue = value; }
    /* Spreads the children (and theirs) over this container's range; with `clean` the same walk
     * also marks every object below as SetDirty(0) would, as a parse places the tree it built. */
    QD_NODISCARD QDRESULT IndexAllChildren(bool clean = false);
    /* Gives the children linked without index values (LinkPreviousSibling, LinkNextSibling) theirs;
     * a container in no tree leaves them to its placing. */
    QD_NODISCARD QDRESULT IndexLinkedChildren();
    /* The same for the one run of children linked from `first` on, without walking the others:
     * what a caller that linked a single run in one place passes. */
    QD_NODISCARD QDRESULT IndexLinkedChildren(QDRTObjectBody* first);
    int Contains(const QDRTObject& object) const;
    QD_NODISCARD virtual QDRESULT AppendChild(QDRTObject* child);
    QD_NODISCARD virtual QDRESULT PrependChild(QDRTObject* child);
    QD_NODISCARD virtual QDRESULT RemoveAllChildren();
    QD_NODISCARD virtual QDRESULT FindFirst(QDRTTYPE type, QDRTObject& out) const;
    QD_NODISCARD virtual QDRESULT FindLast(QDRTTYPE type, QDRTObject& out) const;

protected:
    friend class QDRTObjectBody;
    friend class QDRTContainerBody;
    friend class QDStylizedTextBody;
    /* Update with the records an object writes beside its children: `lead` right behind its own
     * record, `trail` after the children (either may be empty). */
    QD_NODISCARD QDRESULT UpdateAround(const QDRTObject& lead, const QDRTObject& trail, DWORD offset, QDRichTextBody* item,
                          DWORD* next);
    QDRTObject FirstChild;
    QDRTObject LastChild;
    DWORD ChildCount;
    unsigned long long ChildChanges;
    DWORD EndIndexValue;
    /* Set on the top container only: the item the tree belongs to (not held, the item owns us). */
    QDRichTextBody* RichTextBody;
    /* 1 while Close runs, so that nothing below takes this body for an island. */
    int Closing;
    /* Kept by the root of a tree only, once asked for: the links of the tree by their ids. */
    QDRTLinkIndex* LinkIndex = nullptr;
    friend struct QDRTLinkIndex;

private:
    QD_NODISCARD QDRESULT PlaceFirstChild(QDRTObject* child);
    /* Spreads the children around `anchor` again over a range with room for many insertions of
     * `k` intervals beside each, or (no such room) re-indexes the whole container. */
    QD_NODISCARD QDRESULT SpreadAround(QDRTObjectBody* anchor, DWORD k);
    /* The re-indexing that makes room for linked children: this container's, or the tree's. */
    QD_NODISCARD QDRESULT ReindexForLinked();
    /* Places the run of linked children from `first` on; `*after` is the first child past what was
     * spread, `*whole` tells that the container (or tree) was re-indexed, which placed every run. */
    QD_NODISCARD QDRESULT PlaceLinkedRun(QDRTObjectBody* first, QDRTObjectBody** after, bool* whole);
    QD_NODISCARD static QDRESULT SpreadChildren(QDRTObjectBody* first, const QDRTObjectBody* stop, DWORD from, DWORD step,
                                   bool clean = false);
    QD_NODISCARD QDRESULT FindStepping(const QDRTObject& start, QDRTTYPE type, QDRTObject& out, bool forward) const;
    QD_NODISCARD static QDRESULT CutRunToSelection(const QDRTSelection& selection, QDRTObjectBody* child, QDRTObject& copy);
};

/* The body of an element that stands for one stored record of its own. */
class QDAPI QDRTElementBody : public QDRTBaseContainerBody {
public:
    explicit QDRTElementBody(WORD signature);
    QDRTElementBody(WORD signature, WORD pool, DWORD offset, DWORD length);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTELEMENTBODY; }
    /* A raw record stands as it was read: no text runs are added around it. */
    QD_NODISCARD QDRESULT InsertSiblingRecords(int before, int after, QDRTCursor* cursor) override;
    /* A cursor standing before this element; 0xC0000019 for a null cursor. */
    QD_NODISCARD QDRESULT GetCursor(QDRTCursor* cursor) const override;
};

/* The handle of an element (type 2 or below, a character position included). */
class QDAPI QDRTElement : public QDRTObject {
public:
    QDRTElement() = default;
    QDRTElement(const QDRTObject& object) : QDRTObject(object) {}
    QDRTElement(const QDRTElement& other) : QDRTObject(other) {}
    QDRTElement& operator=(const QDRTElement& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    QDRTElement& operator=(const QDRTObject& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTELEMENT; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;
    /* A cursor at the character this handle stands for, else the body's own (before the element);
     * 0xC0000019 for a null cursor or a character beyond the run's last, 0xC000001E thrown for
     * an empty handle. */
    QD_NODISCARD QDRESULT GetCursor(QDRTCursor* cursor) const;
};

/* The handle of one character of a text run. Characters are not copied as objects. */
class QDAPI QDRTChar : public QDRTElement {
public:
    QDRTChar() = default;
    QDRTChar(const QDRTChar& other) : QDRTElement(other) {}
    QDRTChar& operator=(const QDRTChar& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    QDRTChar& operator=(const QDRTObject& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    /* A null body lets go of the character; any other body always throws 0xC0000024. */
    QDRTChar& operator=(QDRTElementBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTCHAR; }
    QD_NODISCARD QDRESULT CopyRTObject(const QDRTObject& source, QDRTCOPYOPTIONS option) override;
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;
};

#endif
