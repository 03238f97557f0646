/*
 * qdnoteitm.cpp: creating, deleting and renaming the items of an open note, and the note handle's
 * forwarders for them. It reads no value layout; its rule: every item of the open note keeps one
 * body in the note body's item cache, and every platform status is passed on.
 */
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "qditemar.h"
#include "qdnote.h"
#include "qdoleobj.h"
#include "qdrtext.h"

#include "pcattach.h"
#include "pclist.h"
#include "pcmem.h"
#include "../core/scoped.h"
#include "pcnote.h"
#include "itemcache.h"
#include "qditemname.h"

namespace {

bool ValidOption(QDITEMOPTION option)
{
    return option == QDITEMOPTION_ADD || option == QDITEMOPTION_REPLACE || option == QDITEMOPTION_NO_REPLACE;
}

/* The platform takes names of at most MAXITEMNAME bytes; longer ones are refused up front. */
bool NameTooLong(const QDString& name)
{
    return name.GetBufLength() > MAXITEMNAME;
}

/* A value the note replaces all or nothing: neither rich text (a field of several pieces) nor a
 * value that names a stored file. */
bool IsPlainValue(WORD datatype)
{
    return datatype != TYPE_COMPOSITE && datatype != TYPE_OBJECT;
}

bool SameBlock(BLOCKID a, BLOCKID b)
{
    return a.pool == b.pool && a.offset == b.offset;
}

/* The body class that a typed item handle reads its body as; a plain QDItem takes any body (0).
 * FALSE for a class that holds no item. */
bool BodyClassOf(QDCLASSID handle, QDCLASSID* body)
{
    static const struct {
        QDCLASSID handle;
        QDCLASSID body;
    } kinds[] = {
        {QDCLASSID_QDATTACHMENT, QDCLASSID_QDATTACHMENTBODY}, {QDCLASSID_QDDATETIMES, QDCLASSID_QDDATETIMESBODY},
        {QDCLASSID_QDFONTTABLE, QDCLASSID_QDFONTTABLEBODY},   {QDCLASSID_QDITEM, (QDCLASSID)0},
        {QDCLASSID_QDLINKS, QDCLASSID_QDITEMBODY},            {QDCLASSID_QDNUMBERS, QDCLASSID_QDNUMBERSBODY},
        {QDCLASSID_QDOLEOBJECT, QDCLASSID_QDOLEOBJECTBODY},   {QDCLASSID_QDRICHTEXT, QDCLASSID_QDRICHTEXTBODY},
        {QDCLASSID_QDTEXT, QDCLASSID_QDTEXTBODY},
    };
    const auto* kind =
        std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return k.handle == handle; });
    if (kind == std::end(kinds))
        return false;
    *body = kind->body;
    return true;
}

/* Whether the handle may hold the body: a typed handle reads its body as its own body class, so
 * it is never bound to a body of another kind. */
bool FitsHandle(const QDItem* item, QDItemBody* body)
{
    QDCLASSID wanted = (QDCLASSID)0;
    if (!item || !BodyClassOf(item->GetClassID(), &wanted))
        return true;
    return wanted == (QDCLASSID)0 || wanted == body->GetClassID();
}

/* Binds the caller's handle (when there is one) to the body of a new item, once the body is of the
 * handle's kind: a handle never holds a body of another class. */
[[nodiscard]] QDRESULT BindNewItem(QDNoteBody* note, QDItem* item, QDItemBody* body)
{
    if (!FitsHandle(item, body))
        return QDReport(QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    if (item)
        item->Assign(note, body);
    return 0;
}

/* Whether a composite copy stored under `name` is read back as the body the handle needs: OLE
 * object information and font tables are told by their item names. */
bool NameGivesKind(const QDItem* item, const QDString& name)
{
    auto is = [&](const char* wanted) {
        size_t length = std::strlen(wanted);
        return name.GetBufLength() == length && std::memcmp(name.GetBuf(), wanted, length) == 0;
    };
    if (!item)
        return true;
    switch (item->GetClassID()) {
    case QDCLASSID_QDOLEOBJECT:
        return is("$OLEOBJINFO");
    case QDCLASSID_QDFONTTABLE:
        return is("$Fonts");
    default:
        return true;
    }
}

/* An item added by a name check against a cache that held every item of the note leaves it holding
 * them all once the item's body has joined it: the cache then holds for the stamp the add moved the
 * note's items on to. */
QDRESULT KeepHoldingAll(QDRESULT status, bool whole, QDItemCache& cache, NOTEHANDLE note)
{
    if (status == 0 && whole)
        cache.MarkAll(note);
    return status;
}

/* The items of a rich-text field: its first and every further piece that lies in the note. */
std::vector<BLOCKID> FieldBlocks(QDRichTextBody* rich)
{
    std::vector<BLOCKID> blocks{rich->GetItemBlockID()};
    for (DWORD i = 0; i < rich->GetBlockIDCount(); ++i) {
        BLOCKID piece{};
        rich->GetBlockID(i, &piece, nullptr, nullptr);
        if (piece.pool)
            blocks.push_back(piece);
    }
    return blocks;
}

/* A rich-text field whose items have gone keeps no piece naming one. */
void ForgetFieldPieces(QDRichTextBody* rich)
{
    RichTextExtension* pieces = nullptr;
    DWORD count = 0;
    (void)rich->GetBIDArray(&pieces, &count);  // gives 0
    for (DWORD i = 0; i < count; ++i)
        pieces[i].ItemBlockID = BLOCKID{0, 0};
}

/* The first platform status with which a removal of these items would be refused because one of
 * them is locked (an item's block or its value's): 0 when every one may go. */
STATUS FirstLockedItem(NOTEHANDLE note, const std::vector<BLOCKID>& blocks)
{
    for (BLOCKID block : blocks) {
        BLOCKID value{};
        if (STATUS status = PcItemQuery(note, block, nullptr, 0, nullptr, nullptr, nullptr, &value, nullptr))
            return status;
        if (PcMemLockCount(block.pool) || (value.pool && PcMemLockCount(value.pool)))
            return ERR_MEM_LOCKED;
    }
    return NOERROR;
}

}  // namespace

BOOL QDNoteBody::HoldsItem(const QDItemBody* body) const
{
    return body && body->GetNote() == this && !body->IsDeleted() && body->HasValue();
}

QDRESULT QDNoteBody::GetItems(QDItemArray* array, DWORD itemtype)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (!array)
        return QDReport(QDERR_INVALID_PARAMETER);
    auto made = std::make_unique<QDItemArrayBody>(this, itemtype);
    QDRESULT status = ArrayList.AddObject(made.get());
    if (status != 0)
        return QDReport(status);
    QDItemArrayBody* body = made.release();
    array->Assign(this, body);
    return body->GetCount() ? 0 : QDWARN_NOT_FOUND;
}

QDRESULT QDNoteBody::CheckExistingItem(const QDString& name, DWORD itemtype, QDITEMOPTION option, BOOL* replace,
                                       bool* whole) const
{
    *replace = FALSE;
    // While the cache holds every item of the note, a name is looked for among its bodies: the
    // note is not asked for each new item of a note the program is filling.
    bool all = Items->HoldsAll(NoteHandle);
    if (whole)
        *whole = all;
    if (all ? !Items->HasName(name.GetBuf(), (WORD)name.GetBufLength()) : !HasItem(name))
        return 0;
    if (option == QDITEMOPTION_NO_REPLACE || (option == QDITEMOPTION_ADD && itemtype == TYPE_COMPOSITE))
        return QDReport(QDERR_ITEM_ALREADY_EXISTS_NOTE);
    *replace = option == QDITEMOPTION_REPLACE;
    return 0;
}

struct QDNoteBody::OldItems {
    std::vector<std::unique_ptr<QDItem>> handles;  // on the old items' bodies
    std::vector<BLOCKID> blocks;                   // every old item, further pieces of rich text included
};

QDRESULT QDNoteBody::FindOldItems(const char* name, WORD namelength, const BLOCKID* keep, OldItems* old)
{
    BLOCKID block{};
    STATUS status = PcItemInfo(NoteHandle, name, namelength, &block, nullptr, nullptr, nullptr);
    for (; status == NOERROR;
         status = PcItemInfoNext(NoteHandle, block, name, namelength, &block, nullptr, nullptr, nullptr)) {
        if (keep && SameBlock(block, *keep))
            continue;
        old->blocks.push_back(block);
        // The further pieces of a rich-text field have no body of their own: their first item's
        // stands for them.
        auto handle = std::make_unique<QDItem>();
        if (GetItem(block, handle.get()) != 0 || !handle->GetItemBody())
            continue;
        QDItemBody* body = handle->GetItemBody();
        if (std::any_of(old->handles.begin(), old->handles.end(),
                        [&](const std::unique_ptr<QDItem>& h) { return h->GetItemBody() == body; }))
            continue;
        old->handles.push_back(std::move(handle));
    }
    return ERR(status) == ERR_ITEM_NOT_FOUND ? 0 : QDReport(QDPlatformStatus(status));
}

QDRESULT QDNoteBody::ForgetOldItems(OldItems* old)
{
    Modified = TRUE;
    bool links = false;
    for (auto& handle : old->handles) {
        QDItemBody* body = handle->GetItemBody();
        links = links || body->GetDataType() == TYPE_NOTELINK_LIST;
        if (body->GetClassID() == QDCLASSID_QDRICHTEXTBODY)
            ForgetFieldPieces(static_cast<QDRichTextBody*>(body));  // they went with its first item
        if (QDRESULT removed = RemoveItem(body))
            return QDReport(removed);
        body->SetStateBits(QDITEMBODY_DELETED, TRUE);
        handle->Assign(this, nullptr);
    }
    return links ? DropRichTextLinks() : 0;
}

QDRESULT QDNoteBody::ReadOldFields(OldItems* old)
{
    for (auto& handle : old->handles) {
        QDItemBody* body = handle->GetItemBody();
        if (body->GetClassID() != QDCLASSID_QDRICHTEXTBODY)
            continue;
        auto* rich = static_cast<QDRichTextBody*>(body);
        if (!rich->IsInitialized()) {
            if (QDRESULT status = rich->Initialize(0, nullptr, nullptr))
                return status;
        } else if (!rich->IsValid()) {
            // A tree whose read failed: emptying it reports that failure and changes nothing.
            if (QDRESULT status = rich->SetValue(QDString(""), 0))
                return status;
        }
    }
    return 0;
}

void QDNoteBody::EmptyReadFields(OldItems* old)
{
    // Handles that still hold a deleted field see it empty. Its records leave the tree while the
    // values they were read from are still in the note, so a record held elsewhere copies itself.
    for (auto& handle : old->handles)
        if (QDItemBody* body = handle->GetItemBody(); body->GetClassID() == QDCLASSID_QDRICHTEXTBODY)
            (void)static_cast<QDRichTextBody*>(body)->SetValue(QDString(""), 0);  // gives 0: the tree is read
}

QDRESULT QDNoteBody::DeleteItemsExcept(const QDString& name, BLOCKID keep)
{
    OldItems old;
    QDRESULT status = FindOldItems(name.GetBuf(), (WORD)name.GetBufLength(), &keep, &old);
    if (status == 0 && !old.blocks.empty()) {
        // One call takes out every old item, attachments with their stored files, or none of
        // them: a refusal leaves the old items and their bodies as they were.
        if (STATUS refused = PcItemDeleteBlocks(NoteHandle, old.blocks.data(), (DWORD)old.blocks.size()))
            status = QDReport(QDPlatformStatus(refused));
    }
    if (status != 0) {
        // The new item has no body yet: taking it out again (with the object of a copied
        // attachment) leaves the note as it was. (Clean-up after a failure already reported:
        // that first failure is what the caller gets.)
        (void)PcItemDeleteBlocks(NoteHandle, &keep, 1);
        return status;
    }
    return ForgetOldItems(&old);
}

/* The item just appended is the last of its name: the old items of the name go when it replaces
 * them, then it gets its body in the cache and the handle is bound to it. */
QDRESULT QDNoteBody::FinishNewItem(const QDString& name, BOOL replace, BOOL bytype, DWORD itemtype, WORD datatype,
                                   WORD flags, QDItem* item, const BLOCKID* appended, const AppendedValue* known)
{
    BLOCKID block{}, value{};
    WORD stored = 0;
    DWORD length = 0;
    if (appended)
        block = *appended;
    else if (QDRESULT status = FindLastItem(name.GetBuf(), name.GetBufLength(), &block, &stored, &value, &length))
        return status;
    if (replace)
        if (QDRESULT status = DeleteItemsExcept(name, block))
            return status;
    if (appended && known) {
        // The append adopted the value as it was given: the note holds just that.
        value = known->value;
        length = known->length;
        stored = known->datatype;
    } else if (STATUS status = PcItemQuery(NoteHandle, block, nullptr, 0, nullptr, nullptr, &stored, &value, &length);
               status != NOERROR) {
        return QDReport(QDPlatformStatus(status));
    }
    // The item is the last of the name, appended under these very bytes: its body takes the name
    // from here rather than asking the note for it.
    QDItemNameHint hint(block, name.GetBuf(), (WORD)name.GetBufLength());
    QDItemBody* body = bytype ? CreateNewItemBody(itemtype, block, datatype, flags, value, length)
                              : CreateItemBody(block, stored, flags, value, length);
    // A copy holds the entries its source counted: the save's compaction need not count them again.
    if (appended && known && known->count != QDITEM_COUNT_UNKNOWN && body)
        body->SetCount(known->count);
    Modified = TRUE;
    return BindNewItem(this, item, body);
}

namespace {

/* The whole value (type word first) of an empty item of the data type: an empty text, number or
 * time; an empty text list as the list calls make it; a number or time list of no entries; rich
 * text that holds no records yet. QDERR_INVALID_PARAMETER for a type that has no empty form. */
QDRESULT EmptyValue(WORD datatype, std::vector<BYTE>* whole)
{
    const BYTE word[2] = {(BYTE)(datatype & 0xFF), (BYTE)(datatype >> 8)};
    whole->assign(word, word + 2);
    switch (datatype) {
    case TYPE_TEXT:
    case TYPE_NUMBER:
    case TYPE_TIME:
    case TYPE_COMPOSITE:
        return 0;
    case TYPE_TEXT_LIST: {
        QDOwnedBlock handle;
        void* list = nullptr;
        WORD size = 0;
        STATUS status = PcListAlloc(0, 0, FALSE, handle.Out(), &list, &size);
        if (status != NOERROR)
            return QDReport(QDPlatformStatus(status));
        QDLockedBlock made = QDLockedBlock::Adopt(handle.Get(), list);
        whole->insert(whole->end(), static_cast<const BYTE*>(list), static_cast<const BYTE*>(list) + size);
        return 0;
    }
    case TYPE_NUMBER_RANGE:
    case TYPE_TIME_RANGE:
        whole->resize(6, 0);  // no single entries, no ranges
        return 0;
    default:
        return QDReport(QDERR_INVALID_PARAMETER);
    }
}

}  // namespace

QDRESULT QDNoteBody::CreateNullItem(const QDString& name, WORD datatype, WORD flags)
{
    std::vector<BYTE> value;
    if (QDRESULT status = EmptyValue(datatype, &value))
        return status;
    STATUS status = VDXItemAppend(NoteHandle, flags, name.GetBuf(), (WORD)name.GetBufLength(), datatype, value.data(),
                                  (DWORD)value.size());
    return status == NOERROR ? 0 : QDReport(QDPlatformStatus(status));
}

QDRESULT QDNoteBody::CreateItem(const QDString& name, QDItem* item, WORD flags, QDITEMOPTION option)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (name.IsNull())
        return QDReport(QDERR_NULL_STRING);
    if (!item)
        return QDReport(QDERR_NULL_POINTER);
    DWORD itemtype = 0;
    WORD datatype = 0;
    MapClassToType(item->GetClassID(), &itemtype, &datatype);
    switch (itemtype) {
    case TYPE_TEXT_LIST:
    case TYPE_NUMBER_RANGE:
    case TYPE_COMPOSITE:
    case TYPE_TIME_RANGE:
    case TYPE_NOTELINK_LIST:
    case QDITEMTYPE_FONT_TABLE:
    case QDITEMTYPE_ACTION_BAR:
        break;
    default:
        // An empty value cannot be OLE object information: its record is missing.
        return QDReport(QDERR_INVALID_PARAMETER);
    }
    if (!ValidOption(option) || NameTooLong(name))
        return QDReport(QDERR_INVALID_PARAMETER);
    BOOL replace = FALSE;
    bool holdsall = false;
    if (QDRESULT status = CheckExistingItem(name, itemtype, option, &replace, &holdsall))
        return status;
    if (replace && IsPlainValue(datatype)) {
        // The old items go with the new one's coming, or none goes; the summary counts the new
        // item in their place.
        std::vector<BYTE> value;
        if (QDRESULT status = EmptyValue(datatype, &value))
            return status;
        BLOCKID added{};
        AppendedValue known{BLOCKID{}, (DWORD)value.size(), datatype};
        if (QDRESULT status = ReplaceAllItems(name.GetBuf(), (WORD)name.GetBufLength(), flags, value.data(),
                                              (DWORD)value.size(), &added, &known.value))
            return status;
        return KeepHoldingAll(FinishNewItem(name, FALSE, TRUE, itemtype, datatype, flags, item, &added, &known),
                              holdsall, *Items, NoteHandle);
    }
    if (QDRESULT status = CreateNullItem(name, datatype, flags))
        return status;
    return KeepHoldingAll(FinishNewItem(name, replace, TRUE, itemtype, datatype, flags, item), holdsall, *Items,
                          NoteHandle);
}

QDRESULT QDNoteBody::CreateItem(const QDString& name, DWORD itemtype, const void* value, DWORD length, WORD flags,
                                QDITEMOPTION option, QDItem* item)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (name.IsNull())
        return QDReport(QDERR_NULL_STRING);
    if (!ValidOption(option) || NameTooLong(name) || (length && !value) || length > MAXVALUELENGTH - 2)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (item && item->GetClassID() != QDCLASSID_QDITEM) {
        DWORD wanted = 0;
        MapClassToType(item->GetClassID(), &wanted, nullptr);
        if (!wanted)
            return QDReport(QDERR_INVALID_PARAMETER);
        if (wanted != itemtype)
            return QDReport(QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
        // The value must be of the kind the handle reads; the appended item's body is picked by it.
        if (wanted == QDITEMTYPE_OLE_OBJECT && !IsOLEObjectData(TYPE_COMPOSITE, value, length + 2))
            return QDReport(QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    }
    BOOL replace = FALSE;
    bool holdsall = false;
    if (QDRESULT status = CheckExistingItem(name, itemtype, option, &replace, &holdsall))
        return status;
    WORD datatype = (WORD)(itemtype & 0xFFFFu);
    // The platform's append takes a whole value: the type word goes in front of the data.
    std::vector<BYTE> whole(2 + length);
    void* p = whole.data();
    PcOdsWrite(&p, ODS_WORD, &datatype, 1);
    if (length)
        std::memcpy(whole.data() + 2, value, length);
    if (replace && IsPlainValue(datatype)) {
        // The old items go with the new one's coming, or none goes.
        BLOCKID added{};
        AppendedValue known{BLOCKID{}, (DWORD)whole.size(), datatype};
        if (QDRESULT status = ReplaceAllItems(name.GetBuf(), (WORD)name.GetBufLength(), flags, whole.data(),
                                              (DWORD)whole.size(), &added, &known.value))
            return status;
        return KeepHoldingAll(FinishNewItem(name, FALSE, TRUE, itemtype, datatype, flags, item, &added, &known),
                              holdsall, *Items, NoteHandle);
    }
    STATUS status = VDXItemAppend(NoteHandle, flags, name.GetBuf(), (WORD)name.GetBufLength(), datatype,
                                  whole.data(), (DWORD)whole.size());
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    return KeepHoldingAll(FinishNewItem(name, replace, TRUE, itemtype, datatype, flags, item), holdsall, *Items,
                          NoteHandle);
}

QDRESULT QDNoteBody::CreateItem(const QDString& name, const QDItem& value, WORD flags, QDITEMOPTION option,
                                QDItem* item)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (name.IsNull())
        return QDReport(QDERR_NULL_STRING);
    QDItemBody* source = value.GetItemBody();
    if (!source)
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (!ValidOption(option) || source->IsDeleted() || !source->HasValue() || NameTooLong(name))
        return QDReport(QDERR_INVALID_PARAMETER);
    if (source->IsDirty())
        if (QDRESULT status = source->Save())
            return status;
    if (item) {
        QDCLASSID wanted = (QDCLASSID)0;
        if (!BodyClassOf(item->GetClassID(), &wanted))
            return QDReport(QDERR_INVALID_PARAMETER);
        if (wanted != (QDCLASSID)0 && wanted != source->GetClassID())
            return QDReport(QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
        if (!NameGivesKind(item, name))
            return QDReport(QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    }
    DWORD itemtype = QDMapItemType(source->GetDataType(), source->GetItemFlags(), source->GetClassID());
    // An item cannot replace itself: its value would be gone before it was copied.
    if (option == QDITEMOPTION_REPLACE && source->GetNote() == this &&
        QDStringCompare(QDString(QDPlatformText(source->GetName()), source->GetNameLength()), name, 0) == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    BOOL replace = FALSE;
    bool holdsall = false;  // kept by the value copies alone: a composite copy's fix-up may add items of its own
    if (QDRESULT status = CheckExistingItem(name, itemtype, option, &replace, &holdsall))
        return status;
    const char* bytes = name.GetBuf();
    WORD namelength = (WORD)name.GetBufLength();
    if (itemtype == TYPE_COMPOSITE) {
        // The note adopts the block it is given: hand it a copy, never the source's own block,
        // so that each block keeps one owner. Every further piece of the field follows the first.
        std::vector<BLOCKID> made;
        auto appendOwn = [&](BLOCKID copy, DWORD length) -> QDRESULT {
            BLOCKID added{};
            STATUS status = VDXItemAppendByBLOCKID(NoteHandle, flags, bytes, namelength, copy, length, &added);
            if (status != NOERROR) {
                PcMemFree(copy.pool);
                return QDReport(QDPlatformStatus(status));
            }
            made.push_back(added);
            return 0;
        };
        auto appendCopy = [&](BLOCKID value, DWORD length) -> QDRESULT {
            BLOCKID copy{};
            if (QDRESULT status = CopyValueBlock(value, length, &copy))
                return status;
            return appendOwn(copy, length);
        };
        // A copy that cannot be made whole leaves no piece of it behind. (Its pieces are new and
        // unlocked: their removal cannot be refused.)
        auto takeBack = [&] {
            if (!made.empty())
                (void)PcItemDeleteBlocks(NoteHandle, made.data(), (DWORD)made.size());
        };
        // The old field goes once the copy is whole, every piece in one call, or stays: the copy's
        // pieces are told from the old ones by their blocks, found before the first is appended.
        OldItems old;
        if (replace)
            if (QDRESULT status = FindOldItems(bytes, namelength, nullptr, &old))
                return status;
        // A short value that lies in its body's room is copied from there: asked for a block, it
        // would get one only to be copied, and its holder's pointer, if it is locked, stays the value.
        if (source->HoldsValueInside()) {
            BLOCKID copy{};
            if (QDRESULT status = source->CopyValue(&copy))
                return status;
            if (QDRESULT status = appendOwn(copy, source->QDItemBody::GetValueSize()))
                return status;
        } else if (QDRESULT status = appendCopy(source->GetValueBlockID(), source->QDItemBody::GetValueSize())) {
            return status;
        }
        if (source->GetClassID() == QDCLASSID_QDRICHTEXTBODY) {
            auto* rich = static_cast<QDRichTextBody*>(source);
            for (DWORD i = 0; i < rich->GetBlockIDCount(); ++i) {
                BLOCKID value{};
                DWORD length = 0;
                rich->GetBlockID(i, nullptr, &value, &length);
                if (QDRESULT status = appendCopy(value, length)) {
                    takeBack();
                    return status;
                }
            }
        }
        if (!old.blocks.empty()) {
            if (STATUS refused = PcItemDeleteBlocks(NoteHandle, old.blocks.data(), (DWORD)old.blocks.size())) {
                takeBack();
                return QDReport(QDPlatformStatus(refused));
            }
            if (QDRESULT status = ForgetOldItems(&old))
                return status;
        }
        // The copy is the first item of the name, whose body stands for every piece.
        BLOCKID block{}, value{};
        WORD stored = 0;
        DWORD length = 0;
        STATUS status = PcItemInfo(NoteHandle, bytes, namelength, &block, &stored, &value, &length);
        if (status != NOERROR)
            return QDReport(QDPlatformStatus(status));
        QDItemBody* body = CreateItemBody(block, stored, flags, value, length);
        if (body->GetClassID() == QDCLASSID_QDRICHTEXTBODY && source->GetClassID() == QDCLASSID_QDRICHTEXTBODY &&
            source->GetNote() != this)
            if (QDRESULT fixed = static_cast<QDRichTextBody*>(body)->FixupReferences(
                    static_cast<QDRichTextBody*>(source)))
                return fixed;
        Modified = TRUE;
        return BindNewItem(this, item, body);
    } else if (source->GetValueSize() >= 2) {
        // The note copies the value into a block of its own, and tells the new item's block and
        // the value's at once: the item is not found again by its name, nor its value asked for.
        AppendedValue copied{BLOCKID{}, source->GetValueSize(), 0};
        BLOCKID added{};
        STATUS status = NOERROR;
        {
            QDItemValueLock lock(source);
            const BYTE* data = lock.get();
            if (!data)
                return QDReport(QDERR_CORRUPT);
            // The type word, little-endian as every stored value keeps it.
            copied.datatype = (WORD)(data[0] | data[1] << 8);
            if (source->GetDataType() == copied.datatype)
                copied.count = source->EntryCount;
            if (replace && source->GetClassID() != QDCLASSID_QDATTACHMENTBODY && IsPlainValue(copied.datatype)) {
                // The old items go with the copy's coming, or none goes. (The source is no item
                // of the name in this note: an item cannot replace itself.)
                if (QDRESULT failed = ReplaceAllItems(bytes, namelength, flags, data, copied.length, &added,
                                                      &copied.value))
                    return failed;
                replace = FALSE;
            } else {
                status = VDXItemAppendCopy(NoteHandle, flags, bytes, namelength, copied.datatype, data, copied.length,
                                           &added, &copied.value);
            }
        }
        if (status != NOERROR)
            return QDReport(QDPlatformStatus(status));
        return KeepHoldingAll(FinishNewItem(name, replace, FALSE, itemtype, 0, flags, item, &added, &copied), holdsall,
                              *Items, NoteHandle);
    } else {
        std::vector<BYTE> copy(source->GetValueSize());
        {
            QDItemValueLock lock(source);
            std::memcpy(copy.data(), lock.get(), copy.size());
        }
        WORD datatype = 0;
        const void* p = copy.data();
        PcOdsRead(&p, ODS_WORD, &datatype, 1);
        STATUS status = VDXItemAppend(NoteHandle, flags, bytes, namelength, datatype, copy.data(), (DWORD)copy.size());
        if (status != NOERROR)
            return QDReport(QDPlatformStatus(status));
    }
    return KeepHoldingAll(FinishNewItem(name, replace, FALSE, itemtype, 0, flags, item), holdsall, *Items, NoteHandle);
}

QDRESULT QDNoteBody::CreateItem(const QDItem& source, QDITEMOPTION option, QDItem* item)
{
    if (!source.GetItemBody())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (!source.IsNoteItem())
        return QDReport(QDERR_INVALID_PARAMETER);
    return CreateItem(source.GetName(), source, source.GetFlags(), option, item);
}

QDRESULT QDNoteBody::DeleteItem(QDItem* item)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    QDItemBody* body = item ? item->GetItemBody() : nullptr;
    if (!HoldsItem(body))
        return QDReport(QDERR_INVALID_PARAMETER);
    WORD datatype = body->GetDataType();
    // Handles that still hold a deleted field see it empty. The tree is emptied while the values
    // it was read from are there, so only once every piece is seen to be free to go.
    if (body->GetClassID() == QDCLASSID_QDRICHTEXTBODY) {
        if (STATUS locked = FirstLockedItem(NoteHandle, FieldBlocks(static_cast<QDRichTextBody*>(body))))
            return QDReport(QDPlatformStatus(locked));
        if (QDRESULT status = static_cast<QDRichTextBody*>(body)->SetValue(QDString(""), 0))
            return status;
    }
    if (QDRESULT status = DeleteItemBlocks(body))
        return status;
    Modified = TRUE;
    // The handle keeps the body alive through RemoveItem, which drops the cache's reference.
    if (QDRESULT removed = RemoveItem(body))
        return QDReport(removed);
    body->SetStateBits(QDITEMBODY_DELETED, TRUE);
    item->Assign(this, nullptr);
    return datatype == TYPE_NOTELINK_LIST ? DropRichTextLinks() : 0;
}

QDRESULT QDNoteBody::DropRichTextLinks()
{
    // Links in rich text point into the link table that has just gone.
    for (QDPellumClass* p = Cache().GetFirst(); p; p = Items->Bodies().GetNext(p))
        if (static_cast<QDItemBody*>(p)->GetClassID() == QDCLASSID_QDRICHTEXTBODY)
            if (QDRESULT status = static_cast<QDRichTextBody*>(p)->DeleteAllLinks())
                return status;
    return 0;
}

QDRESULT QDNoteBody::DeleteItemBlocks(QDItemBody* body)
{
    // An attachment goes with its stored file; a rich-text field goes whole, every further piece
    // with its first item in one call, or stays.
    STATUS status = NOERROR;
    if (body->GetClassID() == QDCLASSID_QDATTACHMENTBODY) {
        status = PcNoteDetachFile(NoteHandle, body->GetItemBlockID());
    } else if (body->GetClassID() == QDCLASSID_QDRICHTEXTBODY) {
        std::vector<BLOCKID> blocks = FieldBlocks(static_cast<QDRichTextBody*>(body));
        status = PcItemDeleteBlocks(NoteHandle, blocks.data(), (DWORD)blocks.size());
    } else {
        status = PcItemDeleteBlock(NoteHandle, body->GetItemBlockID());
    }
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    if (body->GetClassID() == QDCLASSID_QDRICHTEXTBODY)
        ForgetFieldPieces(static_cast<QDRichTextBody*>(body));
    if (body == FontTable)
        FontTable = nullptr;
    return 0;
}

QDRESULT QDNoteBody::DeleteItem(const QDString& name, int missingok)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (name.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    const char* bytes = name.GetBuf();
    WORD namelength = (WORD)name.GetBufLength();
    STATUS lookup = PcItemInfo(NoteHandle, bytes, namelength, nullptr, nullptr, nullptr, nullptr);
    if (ERR(lookup) == ERR_ITEM_NOT_FOUND && missingok)
        return 0;
    if (lookup != NOERROR)
        return QDReport(QDPlatformStatus(lookup));
    // Every item of the name goes, or none: the bodies are found first, the note changes in one
    // call, and only then do the bodies leave the cache.
    OldItems old;
    if (QDRESULT status = FindOldItems(bytes, namelength, nullptr, &old))
        return status;
    // A field's tree is emptied while the values it was read from are still there, which cannot
    // be taken back: every field is read (one that cannot be read is not deleted) and every item
    // is seen to be free to go before the first of them changes.
    bool fields = std::any_of(old.handles.begin(), old.handles.end(), [](const std::unique_ptr<QDItem>& h) {
        return h->GetItemBody()->GetClassID() == QDCLASSID_QDRICHTEXTBODY;
    });
    if (fields)
        if (QDRESULT status = ReadOldFields(&old))
            return status;
    if (fields)
        if (STATUS locked = FirstLockedItem(NoteHandle, old.blocks))
            return QDReport(QDPlatformStatus(locked));
    EmptyReadFields(&old);
    // Attachments go in the same call as the rest, their stored files with them.
    if (!old.blocks.empty())
        if (STATUS refused = PcItemDeleteBlocks(NoteHandle, old.blocks.data(), (DWORD)old.blocks.size()))
            return QDReport(QDPlatformStatus(refused));
    return ForgetOldItems(&old);
}

QDRESULT QDNoteBody::ReplaceAllItems(const char* name, WORD namelength, WORD flags, const void* value, DWORD length,
                                     BLOCKID* added, BLOCKID* stored)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (!value || length < 2)
        return QDReport(QDERR_INVALID_PARAMETER);
    // The old items' bodies are made before the note changes: once it has replaced the items,
    // none of them may stay in the cache naming an item that is gone. The one call takes out
    // every old item, an attachment with its stored file, or refuses before any goes.
    OldItems old;
    if (QDRESULT status = FindOldItems(name, namelength, nullptr, &old))
        return status;
    WORD datatype = (WORD)(static_cast<const BYTE*>(value)[0] | static_cast<const BYTE*>(value)[1] << 8);
    if (STATUS status = VDXItemReplaceAll(NoteHandle, flags, name, namelength, datatype, value, length, added, stored))
        return QDReport(QDPlatformStatus(status));
    return ForgetOldItems(&old);
}

QDRESULT QDNoteBody::DeleteAllItems()
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    // Every item goes in one call, or none: one that a reader holds locked keeps the others (an
    // attachment and its stored file among them), and an attachment's file goes with its item.
    std::vector<QDItemBody*> bodies;
    std::vector<BLOCKID> blocks;
    for (QDPellumClass* p = Cache().GetFirst(); p; p = Items->Bodies().GetNext(p)) {
        QDItemBody* body = static_cast<QDItemBody*>(p);
        bodies.push_back(body);
        if (body->GetClassID() == QDCLASSID_QDRICHTEXTBODY) {
            std::vector<BLOCKID> field = FieldBlocks(static_cast<QDRichTextBody*>(body));
            blocks.insert(blocks.end(), field.begin(), field.end());
        } else {
            blocks.push_back(body->GetItemBlockID());
        }
    }
    if (!blocks.empty())
        if (STATUS refused = PcItemDeleteBlocks(NoteHandle, blocks.data(), (DWORD)blocks.size()))
            return QDReport(QDPlatformStatus(refused));
    for (QDItemBody* body : bodies) {
        if (body->GetClassID() == QDCLASSID_QDRICHTEXTBODY)
            ForgetFieldPieces(static_cast<QDRichTextBody*>(body));
        Modified = TRUE;
        if (QDRESULT removed = RemoveItem(body))
            return QDReport(removed);
    }
    Modified = TRUE;
    FontTable = nullptr;
    return 0;
}

QDRESULT QDNoteBody::RenameItem(QDItemBody* body, const QDString& name)
{
    QDASSERT(body != nullptr);
    if (name.IsNull() || NameTooLong(name))
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = body->Save(name.GetBuf()))
        return status;
    const char* bytes = name.GetBuf();
    WORD namelength = (WORD)name.GetBufLength();
    if (body->GetClassID() == QDCLASSID_QDRICHTEXTBODY) {
        // A rich-text body wrote every piece of its field under the new name in its Save.
        if (QDRESULT status = body->SetName(bytes, namelength))
            return status;
        Modified = TRUE;
        return 0;
    }
    BLOCKID copy{};
    if (QDRESULT status = body->CopyValue(&copy))
        return status;
    // The copy goes in under the new name before the old item leaves, so a refused append changes nothing.
    BLOCKID added{};
    STATUS status =
        VDXItemAppendByBLOCKID(NoteHandle, body->GetItemFlags(), bytes, namelength, copy, body->GetValueSize(), &added);
    if (status != NOERROR) {
        PcMemFree(copy.pool);
        return QDReport(QDPlatformStatus(status));
    }
    status = PcItemDeleteBlock(NoteHandle, body->GetItemBlockID());
    if (status != NOERROR) {
        // Clean-up after a failure already reported: that first failure is what the caller gets.
        (void)PcItemDeleteBlock(NoteHandle, added);
        return QDReport(QDPlatformStatus(status));
    }
    WORD datatype = 0, itemflags = 0;
    BLOCKID value{};
    DWORD length = 0;
    status = PcItemQuery(NoteHandle, added, nullptr, 0, nullptr, &itemflags, &datatype, &value, &length);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    body->UpdateItemBody(added, datatype, itemflags, value, length);
    (void)body->SetName(bytes, namelength);  // the name the platform just took
    Modified = TRUE;
    return 0;
}

QDRESULT QDNoteBody::RenameItem(QDItem& item, const QDString& name)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    QDItemBody* body = item.GetItemBody();
    if (!body || !body->IsNoteItem() || name.IsNull() || NameTooLong(name) || !HoldsItem(body))
        return QDReport(QDERR_INVALID_PARAMETER);
    if (HasItem(name))
        return QDReport(QDERR_ITEM_ALREADY_EXISTS_NOTE);
    return RenameItem(body, name);
}

QDRESULT QDNoteBody::RenameItem(const QDString& oldname, const QDString& newname)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (oldname.IsNull() || newname.IsNull() || NameTooLong(newname))
        return QDReport(QDERR_INVALID_PARAMETER);
    if (HasItem(newname))
        return QDReport(QDERR_ITEM_ALREADY_EXISTS_NOTE);
    const char* oldbytes = oldname.GetBuf();
    WORD oldlength = (WORD)oldname.GetBufLength();
    STATUS lookup = PcItemInfo(NoteHandle, oldbytes, oldlength, nullptr, nullptr, nullptr, nullptr);
    if (ERR(lookup) == ERR_ITEM_NOT_FOUND)
        return QDWARN_NOT_FOUND;
    if (lookup != NOERROR)
        return QDReport(QDPlatformStatus(lookup));
    auto old = std::make_unique<OldItems>();
    if (QDRESULT status = FindOldItems(oldbytes, oldlength, nullptr, old.get()))
        return status;
    // Every old item is seen to be free to go before anything changes: a value with edits not
    // yet in the note is then written under its own name, so that the copies below carry them,
    // and the bodies are pointed at the copies while the old values are still there to read.
    if (STATUS locked = FirstLockedItem(NoteHandle, old->blocks))
        return QDReport(QDPlatformStatus(locked));
    bool pending = std::any_of(old->handles.begin(), old->handles.end(),
                               [](const std::unique_ptr<QDItem>& h) { return h->GetItemBody()->IsDirty(); });
    if (pending) {
        for (auto& handle : old->handles)
            if (QDRESULT status = handle->GetItemBody()->Save(nullptr))
                return status;
        old = std::make_unique<OldItems>();
        if (QDRESULT status = FindOldItems(oldbytes, oldlength, nullptr, old.get()))
            return status;
    }
    return RenameOldItems(old.get(), newname);
}

QDRESULT QDNoteBody::RenameOldItems(OldItems* old, const QDString& newname)
{
    const char* bytes = newname.GetBuf();
    WORD namelength = (WORD)newname.GetBufLength();
    // Every item gets its copy under the new name, in note order, before any old one goes; a copy
    // that cannot be made, or an old item that cannot go, takes the copies out again. (They are
    // new and unlocked: their removal cannot be refused.)
    std::vector<BLOCKID> added;
    added.reserve(old->blocks.size());
    auto takeBack = [&](QDRESULT status) {
        if (!added.empty())
            (void)PcItemDeleteBlocks(NoteHandle, added.data(), (DWORD)added.size());
        return status;
    };
    for (BLOCKID block : old->blocks) {
        WORD flags = 0;
        BLOCKID value{};
        DWORD length = 0;
        if (STATUS status = PcItemQuery(NoteHandle, block, nullptr, 0, nullptr, &flags, nullptr, &value, &length))
            return takeBack(QDReport(QDPlatformStatus(status)));
        BLOCKID copy{};
        if (QDRESULT status = CopyValueBlock(value, length, &copy))
            return takeBack(status);
        BLOCKID item{};
        if (STATUS status = VDXItemAppendByBLOCKID(NoteHandle, flags, bytes, namelength, copy, length, &item)) {
            PcMemFree(copy.pool);
            return takeBack(QDReport(QDPlatformStatus(status)));
        }
        added.push_back(item);
    }
    // The bodies follow their items to the copies (copy i stands where old item i stood), and
    // back again should the old items not go after all.
    // (A field's pieces may be thousands: the old blocks are looked up in a sorted index.)
    auto before = [](const std::pair<BLOCKID, size_t>& a, const std::pair<BLOCKID, size_t>& b) {
        return a.first.pool != b.first.pool ? a.first.pool < b.first.pool : a.first.offset < b.first.offset;
    };
    std::vector<std::pair<BLOCKID, size_t>> index;
    index.reserve(old->blocks.size());
    for (size_t i = 0; i < old->blocks.size(); ++i)
        index.emplace_back(old->blocks[i], i);
    std::sort(index.begin(), index.end(), before);
    auto copyOf = [&](BLOCKID block) -> const BLOCKID* {
        auto at = std::lower_bound(index.begin(), index.end(), std::make_pair(block, (size_t)0), before);
        return at != index.end() && SameBlock(at->first, block) ? &added[at->second] : nullptr;
    };
    struct Place {
        QDItemBody* body;
        BLOCKID first, moved;
        std::vector<BLOCKID> pieces, movedpieces;
    };
    std::vector<Place> places;
    for (auto& handle : old->handles) {
        Place place{handle->GetItemBody(), handle->GetItemBody()->GetItemBlockID(), {}, {}, {}};
        const BLOCKID* first = copyOf(place.first);
        if (!first)
            return takeBack(QDReport(QDERR_CORRUPT));
        place.moved = *first;
        if (place.body->GetClassID() == QDCLASSID_QDRICHTEXTBODY) {
            auto* rich = static_cast<QDRichTextBody*>(place.body);
            for (DWORD i = 0; i < rich->GetBlockIDCount(); ++i) {
                BLOCKID piece{};
                rich->GetBlockID(i, &piece, nullptr, nullptr);
                const BLOCKID* moved = copyOf(piece);
                if (!moved)
                    return takeBack(QDReport(QDERR_CORRUPT));
                place.pieces.push_back(piece);
                place.movedpieces.push_back(*moved);
            }
        }
        places.push_back(std::move(place));
    }
    auto point = [&](QDItemBody* body, BLOCKID first, const std::vector<BLOCKID>& pieces) -> QDRESULT {
        WORD datatype = 0, itemflags = 0;
        BLOCKID value{};
        DWORD length = 0;
        if (STATUS status = PcItemQuery(NoteHandle, first, nullptr, 0, nullptr, &itemflags, &datatype, &value, &length))
            return QDReport(QDPlatformStatus(status));
        // A rich-text body lets go of its pieces and of the tree read from them here.
        body->UpdateItemBody(first, datatype, itemflags, value, length);
        for (BLOCKID piece : pieces) {
            if (STATUS status = PcItemQuery(NoteHandle, piece, nullptr, 0, nullptr, nullptr, nullptr, &value, &length))
                return QDReport(QDPlatformStatus(status));
            // Gives 0: it only grows a list.
            (void)static_cast<QDRichTextBody*>(body)->AddItemInfo(piece, value, length);
        }
        return 0;
    };
    auto pointBack = [&](size_t count, QDRESULT status) {
        // Clean-up after a failure already reported: that first failure is what the caller gets.
        for (size_t i = 0; i < count; ++i)
            (void)point(places[i].body, places[i].first, places[i].pieces);
        return takeBack(status);
    };
    for (size_t i = 0; i < places.size(); ++i)
        if (QDRESULT status = point(places[i].body, places[i].moved, places[i].movedpieces))
            return pointBack(i + 1, status);
    if (STATUS refused = PcItemDeleteBlocks(NoteHandle, old->blocks.data(), (DWORD)old->blocks.size()))
        return pointBack(places.size(), QDReport(QDPlatformStatus(refused)));
    for (const Place& place : places)
        (void)place.body->SetName(bytes, namelength);  // the name the platform just took
    Modified = TRUE;
    return 0;
}

/* ---- The font table ---- */

QDRESULT QDNoteBody::GetFontTable(QDFontTable* table) const
{
    if (!table)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDFontTableBody* fonts = FontTable && FontTable->GetClassID() == QDCLASSID_QDFONTTABLEBODY
                                 ? static_cast<QDFontTableBody*>(FontTable)
                                 : nullptr;
    // A const getter in the published interface; the table handle only holds a reference on the
    // note, and what it changes later goes through the note's own non-const operations.
    table->Assign(const_cast<QDNoteBody*>(this), fonts);
    return fonts ? 0 : QDWARN_NOT_FOUND;
}

QDRESULT QDNoteBody::UpdateFontTable(QDFontStyle* style)
{
    if (!style)
        return QDReport(QDERR_NULL_POINTER);
    if (!style->GetFontStyleBody())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (style->GetFaceID() < QDFONT_FIRST_TABLE_FACE)
        return 0;
    DWORD fontID = style->GetFontID();
    CDFACE face{};
    if (QDRESULT status = style->GetCDFace(&face))
        return status;
    QDFontTable table;
    QDRESULT status = GetFontTable(&table);
    if (QDIsError(status))
        return status;
    char id = 0;
    if (table.GetFontTableBody()) {
        if ((status = table.AddFace((char)face.Family, face.Name, &id)) != 0)
            return status;
    } else {
        face.Face = QDFONT_FIRST_TABLE_FACE;
        QDFontTable fresh(new QDFontTableBody(face));
        if ((status = CreateItem(QDString("$Fonts"), fresh, 0, QDITEMOPTION_REPLACE, &table)) != 0)
            return status;
        id = (char)QDFONT_FIRST_TABLE_FACE;
    }
    return style->Assign((fontID & ~0xFFu) | (BYTE)id, &table);
}

/* ---- The note handle's forwarders ---- */

#define QDNOTE_ITEM_FORWARD(call) \
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) { return note->call; });

QDRESULT QDNote::GetItems(QDItemArray* array, DWORD itemtype) { QDNOTE_ITEM_FORWARD(GetItems(array, itemtype)) }
QDRESULT QDNote::CreateItem(const QDString& name, QDItem* item, WORD flags, QDITEMOPTION option)
{
    QDNOTE_ITEM_FORWARD(CreateItem(name, item, flags, option))
}
QDRESULT QDNote::CreateItem(const QDString& name, DWORD itemtype, const void* value, DWORD length, WORD flags,
                            QDITEMOPTION option, QDItem* item)
{
    QDNOTE_ITEM_FORWARD(CreateItem(name, itemtype, value, length, flags, option, item))
}
QDRESULT QDNote::CreateItem(const QDString& name, const QDItem& value, WORD flags, QDITEMOPTION option, QDItem* item)
{
    QDNOTE_ITEM_FORWARD(CreateItem(name, value, flags, option, item))
}
QDRESULT QDNote::CreateItem(const QDItem& source, QDITEMOPTION option, QDItem* item)
{
    QDNOTE_ITEM_FORWARD(CreateItem(source, option, item))
}
QDRESULT QDNote::DeleteItem(QDItem* item) { QDNOTE_ITEM_FORWARD(DeleteItem(item)) }
QDRESULT QDNote::DeleteItem(const QDString& name) { QDNOTE_ITEM_FORWARD(DeleteItem(name, 0)) }
QDRESULT QDNote::DeleteAllItems() { QDNOTE_ITEM_FORWARD(DeleteAllItems()) }
QDRESULT QDNote::RenameItem(QDItem& item, const QDString& name) { QDNOTE_ITEM_FORWARD(RenameItem(item, name)) }
QDRESULT QDNote::RenameItem(const QDString& oldname, const QDString& newname)
{
    QDNOTE_ITEM_FORWARD(RenameItem(oldname, newname))
}
