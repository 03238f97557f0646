/*
 * qdnoteb.cpp: the note body: opening and closing a platform note, the item cache and the
 * factory that fills it, refreshing the cache, header properties and item appends. It knows no
 * item layout; its rule: every item of the open note keeps one body in the item cache, and a
 * refresh brings every cached body back in step with the note.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qdaction.h"
#include "qdattach.h"
#include "qddts.h"
#include "qdnote.h"
#include "qdnum.h"
#include "qdoleobj.h"
#include "qdrtext.h"
#include "qdtext.h"
#include "qditemname.h"
#include "qdnotetype.h"
#include "itemcache.h"
#include "../core/arena.h"
#include "../core/memory.h"
#include "../core/scoped.h"
#include "../core/stringbytes.h"

#include "pcnoteread.h"
#include "pcmem.h"

namespace {

/* Item names of the composite items that get bodies of their own. */
constexpr char kFonts[] = "$Fonts";
constexpr char kOLEInfo[] = "$OLEOBJINFO";
constexpr char kActions[] = "$ACTIONS";

/* Stored records the value tests read: an object descriptor (WORD type, DWORD id), the head of an
 * OLE information record and of an action bar (their signature words first). */
constexpr DWORD kObjectDescriptorBytes = 6;
constexpr WORD kObjectTypeMask = 0x3FFF;
constexpr WORD kOLEInfoSignature = 0xFFC1;
constexpr BYTE kActionBarSignature = 0xBD;
constexpr DWORD kOLEInfoHeadBytes = 2;
constexpr DWORD kActionBarHeadBytes = 2;

bool SameName(const char* a, WORD alength, const char* b)
{
    size_t blength = std::strlen(b);
    return alength == blength && std::memcmp(a, b, blength) == 0;
}

bool IsValueFamily(WORD datatype)
{
    switch (datatype) {
    case TYPE_TEXT:
    case TYPE_TEXT_LIST:
    case TYPE_NUMBER:
    case TYPE_NUMBER_RANGE:
    case TYPE_TIME:
    case TYPE_TIME_RANGE:
        return true;
    default:
        return false;
    }
}

/* Whether a handle of the class reads a value of the type through the body a note makes for it:
 * the plain item reads any, a text, number or time list its own family of types. */
bool ReadsOwnValueKind(QDCLASSID handleclass, WORD datatype)
{
    switch (handleclass) {
    case QDCLASSID_QDITEM:
        return true;
    case QDCLASSID_QDTEXT:
        return datatype == TYPE_TEXT || datatype == TYPE_TEXT_LIST;
    case QDCLASSID_QDNUMBERS:
        return datatype == TYPE_NUMBER || datatype == TYPE_NUMBER_RANGE;
    case QDCLASSID_QDDATETIMES:
        return datatype == TYPE_TIME || datatype == TYPE_TIME_RANGE;
    default:
        return false;
    }
}

/* Reads `count` leading bytes after the type word of a value; false when the value is too short. */
bool ReadValueHead(BLOCKID value, DWORD length, DWORD count, BYTE* out)
{
    if (!value.pool || length < 2 + count)
        return false;
    DWORD size = 0;
    QDLockedBlock locked(value.pool, &size);
    if (!locked || (DWORD)value.offset + length > size)
        return false;
    std::memcpy(out, locked.As<const BYTE>() + value.offset + 2, count);
    return true;
}

/* Bodies whose making and closing call nothing but the memory services of the platform. */
bool IsPlainValueBody(QDCLASSID id)
{
    switch (id) {
    case QDCLASSID_QDITEMBODY:
    case QDCLASSID_QDTEXTBODY:
    case QDCLASSID_QDNUMBERSBODY:
    case QDCLASSID_QDDATETIMESBODY:
        return true;
    default:
        return false;
    }
}

}  // namespace

BOOL IsFileObjectValue(WORD datatype, BLOCKID value, DWORD length)
{
    BYTE head[kObjectDescriptorBytes];
    if (datatype != TYPE_OBJECT || !ReadValueHead(value, length, sizeof head, head))
        return FALSE;
    const void* p = head;
    WORD type = 0;
    PcOdsRead(&p, ODS_WORD, &type, 1);
    return (type & kObjectTypeMask) == 0;
}

BOOL IsOLEInfoValue(WORD datatype, BLOCKID value, DWORD length)
{
    BYTE head[kOLEInfoHeadBytes];
    if (datatype != TYPE_COMPOSITE || !ReadValueHead(value, length, sizeof head, head))
        return FALSE;
    const void* p = head;
    WORD signature = 0;
    PcOdsRead(&p, ODS_WORD, &signature, 1);
    return signature == kOLEInfoSignature;
}

BOOL IsActionBarValue(WORD datatype, BLOCKID value, DWORD length)
{
    BYTE head[kActionBarHeadBytes];
    if (datatype != TYPE_COMPOSITE || !ReadValueHead(value, length, sizeof head, head))
        return FALSE;
    return head[0] == kActionBarSignature;
}

namespace {

/* The action bar's body over a value that can hold the bar record; a plain body over any other,
 * so that a damaged bar never makes its note unopenable. */
QDItemBody* NewActionBarBody(QDNoteBody* note, BLOCKID item, WORD itemflags, BLOCKID value, DWORD length)
{
    if (IsActionBarValue(TYPE_COMPOSITE, value, length) && length >= 2u + ODSLength(ODS_CDACTIONBAR))
        return new QDActionsBody(note, item, TYPE_COMPOSITE, itemflags, value, length);
    return new QDItemBody(note, item, TYPE_COMPOSITE, itemflags, value, length);
}

}  // namespace

BOOL ItemMatchesClass(QDCLASSID classid, WORD datatype, BLOCKID value, DWORD length, const char* name)
{
    switch (classid) {
    case QDCLASSID_QDITEM:
    case QDCLASSID_QDITEMBODY:
        return TRUE;
    case QDCLASSID_QDTEXT:
    case QDCLASSID_QDTEXTBODY:
        return datatype == TYPE_TEXT || datatype == TYPE_TEXT_LIST;
    case QDCLASSID_QDNUMBERS:
    case QDCLASSID_QDNUMBERSBODY:
        return datatype == TYPE_NUMBER || datatype == TYPE_NUMBER_RANGE;
    case QDCLASSID_QDDATETIMES:
    case QDCLASSID_QDDATETIMESBODY:
        return datatype == TYPE_TIME || datatype == TYPE_TIME_RANGE;
    case QDCLASSID_QDFONTTABLE:
    case QDCLASSID_QDFONTTABLEBODY:
        return name && std::memcmp(name, kFonts, sizeof kFonts) == 0 && datatype == TYPE_COMPOSITE;
    case QDCLASSID_QDRICHTEXT:
    case QDCLASSID_QDRICHTEXTBODY:
        return datatype == TYPE_COMPOSITE;
    case QDCLASSID_QDATTACHMENT:
    case QDCLASSID_QDATTACHMENTBODY:
        return IsAttachmentValue(datatype, value, length);
    case QDCLASSID_QDOLEOBJECT:
    case QDCLASSID_QDOLEOBJECTBODY:
        return IsOLEInfoValue(datatype, value, length);
    case QDCLASSID_QDACTIONS:
    case QDCLASSID_QDACTIONSBODY:
        return IsActionBarValue(datatype, value, length);
    case QDCLASSID_QDLINKS:
        return datatype == TYPE_NOTELINK_LIST;
    default:
        return FALSE;
    }
}

/* ---- Lifetime ---- */

QDNoteBody::QDNoteBody(NOTEHANDLE notehandle, QDDatabaseBody* database, QDRESULT* status)
    : QDBody(database ? database->GetDatabaseSession() : nullptr), DecryptionKey{}, Items(new QDItemCache),
      LastModified{}, OriginatorID{}
{
    Init(database);
    QDAssert(notehandle != 0, "hnote", __FILE__, __LINE__);
    QDAssert(status != nullptr, "qderror", __FILE__, __LINE__);
    NoteHandle = notehandle;
    // The bind's read that opened the note read its header with it; header reads of a note held
    // open cannot fail: the handle is live and the member known.
    if (const QDNoteIdentityHint* known = QDNoteIdentityHint::For(NoteHandle)) {
        NoteID = known->NoteID;
        OriginatorID = known->OriginatorID;
        NoteClass = known->NoteClass;
        LastModified = known->Modified;
    } else {
        (void)PcNoteIdentity(NoteHandle, &NoteID, &OriginatorID, &NoteClass, &LastModified);
    }
    // The handle that opened the note has just read its design type.
    if (const QDNoteTypeHint* hint = QDNoteTypeHint::For(NoteHandle, NoteClass)) {
        NoteTypeExt = hint->Ext;
        *status = 0;
    } else {
        NoteTypeExt = QDGetNoteTypeExt(NoteHandle, NoteClass, status);
    }
    try {
        QDOwnReference hold(this);
        *status = SetupBody();
    } catch (QDRESULT thrown) {
        *status = thrown;
    }
    if (*status == 0 && database)
        *status = JoinDatabase(database);
}

QDNoteBody::QDNoteBody(QDDatabaseBody* database, DWORD notetype, QDRESULT* status)
    : QDBody(database ? database->GetDatabaseSession() : nullptr), DecryptionKey{}, Items(new QDItemCache),
      LastModified{}, OriginatorID{}
{
    Init(database);
    QDAssert(status != nullptr, "qderror", __FILE__, __LINE__);
    constexpr WORD kKnownClasses = 0x0200 | 0x0001 | 0x0400 | 0x0004 | 0x0002 | 0x0080 | 0x0100 | 0x0010 |
                                   0x0800 | 0x1000 | 0x0008;
    WORD cls = (WORD)(notetype & 0x7FFFu);
    if (!(cls & kKnownClasses) || !database || !database->IsOpen()) {
        *status = !(cls & kKnownClasses) ? QDERR_INVALID_PARAMETER : QDERR_DATABASE_NOT_OPEN;
        return;
    }
    NOTEHANDLE handle = 0;
    STATUS created = PcNoteCreate(database->GetDbHandle(), &handle);
    if (created != NOERROR) {
        *status = QDPlatformStatus(created);
        return;
    }
    NoteHandle = handle;
    // A new note has no items yet: its empty cache holds them all.
    Items->MarkAll(handle);
    NoteClass = (WORD)(notetype & 0xFFFFu);
    NoteTypeExt = (QDNOTETYPEEXT)((notetype >> 16) & 0xFF);
    // Setting the class of a note held open cannot fail: the handle is live and the member known.
    // A new note is a document already.
    if (NoteClass != NOTE_CLASS_DOCUMENT)
        (void)PcNoteInfoSet(NoteHandle, NOTE_CLASS, &NoteClass);
    // Header reads of a note held open cannot fail: the handle is live and the member known.
    (void)PcNoteIdentity(NoteHandle, &NoteID, &OriginatorID, nullptr, &LastModified);
    *status = JoinDatabase(database);
}

QDRESULT QDNoteBody::JoinDatabase(QDDatabaseBody* database)
{
    QDObjectList& children = database->GetChildren();
    // A body in a list already, or off the heap, takes the checked path, which reports it.
    if (!GetElement() && (QDNoteBodyOnHeap::Is(NoteHandle) || IsOnHeap())) {
        children.AddElement(new (ChildElement) QDInPlaceElement(this));
        return 0;
    }
    try {
        return children.AddObject(this);
    } catch (QDRESULT thrown) {
        return thrown;
    }
}

QDNoteBody::~QDNoteBody()
{
    QDNoteBody::Close();
    Items->EndOpen();
    // Leave the database's children before the database handle (a member) lets go: it may hold the
    // database's last reference, and a database being destroyed destroys the children it still has.
    if (QDElement* element = GetElement())
        element->ObjectList->DeleteElement(element);
}

void QDNoteBody::Init(QDDatabaseBody* database)
{
    AttachmentCount = 0;
    OLEObjectCount = 0;
    Database = database;
    Signed = Decrypted = KeepHandle = Modified = DeleteOnClose = FALSE;
    FontTable = nullptr;
    NoteHandle = 0;
    NoteID = 0;
    NoteClass = 0;
    NoteTypeExt = 0;
    OpenFlags = 0;
}

DBHANDLE QDNoteBody::DbHandleOrZero() const
{
    QDDatabaseBody* db = Database.GetDatabaseBody();
    return db && db->IsOpen() ? db->GetDbHandle() : 0;
}

void QDNoteBody::ThrowIfNotOpen() const
{
    if (!NoteHandle)
        QDThrow(QDERR_NOTE_NOT_OPEN);
}

NOTEHANDLE QDNoteBody::GetNoteHandle() const
{
    ThrowIfNotOpen();
    return NoteHandle;
}

QDRESULT QDNoteBody::Open(DWORD flags)
{
    if (NoteHandle)
        return QDWARN_ALREADY_OPEN;
    DBHANDLE db = DbHandleOrZero();
    if (!db)
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (flags > 0xFFFF)
        return QDReport(QDERR_INVALID_PARAMETER);
    NOTEHANDLE handle = 0;
    STATUS status = PcNoteOpen(db, NoteID, (WORD)flags, &handle);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    NoteHandle = handle;
    // Header reads of a note held open cannot fail: the handle is live and the member known.
    (void)PcNoteIdentity(NoteHandle, nullptr, &OriginatorID, &NoteClass, &LastModified);
    OpenFlags = flags;
    QDRESULT result;
    {
        QDOwnReference hold(this);
        result = SetupBody();
    }
    if (result != 0)
        return QDReport(result);
    Signed = IsSigned();
    return 0;
}

QDRESULT QDNoteBody::Close()
{
    if (!NoteHandle)
        return QDWARN_NOT_OPEN;
    NOTEHANDLE handle = NoteHandle;
    NoteHandle = 0;
    Free();
    AttachmentCount = OLEObjectCount = 0;
    Signed = Decrypted = Modified = FALSE;
    std::memset(DecryptionKey, 0, sizeof DecryptionKey);
    FontTable = nullptr;
    OpenFlags = 0;
    if (KeepHandle)
        return 0;
    STATUS status = PcNoteClose(handle);
    if (status != NOERROR) {
        DeleteOnClose = FALSE;
        return QDReport(QDPlatformStatus(status));
    }
    if (DeleteOnClose) {
        DeleteOnClose = FALSE;
        // A note that was to go with its handle and stays in the database is no clean close.
        DBHANDLE db = DbHandleOrZero();
        STATUS deleted = db && NoteID ? PcNoteDelete(db, NoteID, 0) : NOERROR;
        if (deleted != NOERROR)
            return QDReport(QDPlatformStatus(deleted));
    }
    return 0;
}

void QDNoteBody::Free()
{
    QDOwnReference hold(this);
    ArrayList.DeleteAllObjects();
    // Plain value bodies let go of their values only: they are freed under one hold of the
    // allocator's mutex. Other bodies may ask the note for more while they close.
    // The cache's references go in the same walk: dropping one frees nothing yet.
    bool plain = true;
    QDObjectList& cache = Items->Bodies();
    QDPellumClass* first = cache.GetFirst();
    // Each body leaves the cache's ownership: one that handles still hold is theirs alone.
    for (QDElement* e = first ? first->GetElement() : nullptr; e && e->Object; e = e->Next) {
        plain = plain && IsPlainValueBody(e->Object->GetClassID());
        QDBody* body = static_cast<QDBody*>(e->Object);
        // A body the cache alone holds: no other thread can take a reference to it (that needs
        // one held), so its count is set, not stepped.
        if (__atomic_load_n(&body->RefCount, __ATOMIC_ACQUIRE) == QDBODY_OWNER_ONE + 1u)
            __atomic_store_n(&body->RefCount, 0, __ATOMIC_RELAXED);
        else
            body->LeaveOwners();
    }
    {
        std::optional<QDMemoryBatch> batch;
        if (plain)
            batch.emplace();
        // The bodies' chunks are given back to in one step, before the arena ends below.
        QDArena::ReleaseRun run;
        // Plain bodies never look at the cache while they go: it is emptied in one step.
        if (plain)
            cache.DeleteAllDetachedObjects();
        else
            cache.DeleteAllObjects();
    }
    // Bodies still held by handles keep their chunks; the next open starts an arena of its own.
    Items->EndOpen();
}

bool QDNoteBody::HeldByValues() const
{
    QDPellumClass* first = Items->Bodies().GetFirst();
    // A body the program closed reaches the note no more: its handles do not keep the note.
    for (QDElement* e = first ? first->GetElement() : nullptr; e && e->Object; e = e->Next)
        if (static_cast<QDItemBody*>(e->Object)->HeldBeyondOwners() && static_cast<QDItemBody*>(e->Object)->IsOpen())
            return true;
    return false;
}

void QDNoteBody::LastReleased()
{
    if (HeldByValues()) {
        __atomic_store_n(&Abandoned, TRUE, __ATOMIC_RELEASE);
        return;
    }
    delete this;
}

void QDNoteBody::GoIfAbandoned()
{
    if (GetReferenceCount() == 0 && !HeldByValues())
        delete this;
}

QDArena* QDNoteBody::ItemArena()
{
    return Items->Arena();
}

void QDNoteBody::Reset()
{
    QDThrowIfError(Sync());
    KeepHandle = TRUE;
    Close();
    Init(nullptr);
}

/* ---- The item walk ---- */

STATUS QDNoteBody::GetFirstItemBlock(BLOCKID* item, WORD* datatype, WORD* itemflags, BLOCKID* value, DWORD* length)
{
    STATUS status = PcItemInfo(NoteHandle, nullptr, 0, item, nullptr, nullptr, nullptr);
    if (status == NOERROR)
        status = PcItemQuery(NoteHandle, *item, nullptr, 0, nullptr, itemflags, datatype, value, length);
    return status;
}

STATUS QDNoteBody::GetNextItemBlock(BLOCKID previous, WORD, BLOCKID* item, WORD* datatype, WORD* itemflags,
                                    BLOCKID* value, DWORD* length)
{
    STATUS status = PcItemInfoNext(NoteHandle, previous, nullptr, 0, item, nullptr, nullptr, nullptr);
    if (status == NOERROR)
        status = PcItemQuery(NoteHandle, *item, nullptr, 0, nullptr, itemflags, datatype, value, length);
    return status;
}

WORD QDNoteBody::ReadItemName(BLOCKID item, char* name) const
{
    WORD length = 0;
    if (PcItemQuery(NoteHandle, item, name, MAXITEMNAME + 1, &length, nullptr, nullptr, nullptr, nullptr) != NOERROR)
        length = 0;
    if (length > MAXITEMNAME + 1)
        length = MAXITEMNAME + 1;
    name[length] = 0;
    return length;
}

QDRESULT QDNoteBody::SetupBody()
{
    // The note describes its items in a few replies of many items each. The bodies of plain value
    // items wait until a program asks for them: most reads touch a few items of a note. The other
    // bodies of each reply are made under one hold of the allocator's mutex, which is never held
    // across a call that takes the note's lock; each body takes its name from the reply.
    char name[MAXITEMNAME + 2];
    // Filled here, then handed to the cache: FindItem below must not make the bodies left for later.
    std::unique_ptr<QDOpenItems> pending = QDItemCache::TakeList();
    bool left = false, whole = true;
    DWORD listed = 0;
    QDRESULT failed = 0;
    // The views of the values hold for one stamp of the note's items: replies under different
    // stamps (the items changed during the walk) give none.
    unsigned long long viewstamp = 0;
    bool views = true;
    STATUS status = QDItemCache::WalkItemViews(NoteHandle, [&](const ITEMLISTENTRY* entries, const void* const* placed,
                                                               WORD count, const char* names, DWORD first,
                                                               DWORD total, unsigned long long stamp) {
        if (first == 0) {
            pending->slots.reserve(total);
            viewstamp = stamp;
        }
        views = views && stamp == viewstamp;
        listed = first + count;
        std::optional<QDMemoryBatch> batch;
        // The reply's names are kept as the reply holds them, in one copy made after the walk
        // (nothing reads them before): each slot's name is at its offset past what came before.
        const size_t base = pending->names.size();
        size_t used = 0;
        // Most items are plain values that only take a slot: the reply's slots are made in one
        // step and each is then written whole in place. A failed open drops the list.
        const size_t at = pending->slots.size();
        pending->slots.resize(at + count);
        QDOpenItems::Slot* slots = pending->slots.data() + at;
        for (WORD i = 0; i < count && !failed; ++i) {
            const ITEMLISTENTRY& entry = entries[i];
            QDOpenItems::Slot& slot = slots[i];
            slot.entry = entry;
            slot.body = nullptr;
            slot.view = placed[i];
            slot.removed = false;
            WORD namelength = std::min<WORD>(entry.namelength, MAXITEMNAME + 1);
            // A name longer than any the note takes is found by the note itself, never here.
            whole = whole && namelength == entry.namelength;
            used = std::max<size_t>(used, (size_t)entry.name + namelength);
            slot.entry.name = (DWORD)(base + entry.name);
            slot.entry.namelength = namelength;
            if (IsValueFamily(entry.type)) {
                left = true;
                continue;
            }
            std::memcpy(name, names + entry.name, namelength);
            name[namelength] = 0;
            QDItemNameHint hint(entry.item, name, namelength);
            if (entry.type == TYPE_COMPOSITE) {
                // Rich text and the composite kinds ask the note for more while they are made.
                batch.reset();
                if (!FindItem(name, TYPE_COMPOSITE) || SameName(name, namelength, kOLEInfo)) {
                    QDItemBody* body;
                    {
                        QDArena::Scope scope(ItemArena());
                        body = CreateRichTextBody(entry.item, entry.flags, entry.value, entry.length);
                    }
                    if ((failed = AddItem(body)) == 0)
                        slot.body = body;
                }
            } else {
                if (!batch)
                    batch.emplace();
                slot.body = CreateItemBody(entry.item, entry.type, entry.flags, entry.value, entry.length);
            }
        }
        pending->names.append(names, used);
        return failed == 0;
    });
    if (failed)
        return failed;
    if (status != NOERROR)
        return QDPlatformStatus(status);
    pending->byName = whole && pending->slots.size() == listed;
    pending->stamp = PcItemChangeStamp(NoteHandle);
    pending->viewStamp = views ? viewstamp : 0;
    Items->SetList(std::move(pending), left);
    return 0;
}

QDObjectList& QDNoteBody::Cache()
{
    MakePendingBodies();
    return Items->Bodies();
}

const QDObjectList& QDNoteBody::Cache() const
{
    // Making a body changes what the cache holds, not what the note is.
    return const_cast<QDNoteBody*>(this)->Cache();
}

void QDNoteBody::MakePendingBodies()
{
    // The list stays with the open; only what was left is done with.
    QDOpenItems* pending = Items->Waiting();
    if (!pending)
        return;
    Items->SetLeft(false);
    if (!NoteHandle)
        return;
    // The items as the note holds them now, read before any body is made: the allocator's mutex,
    // held while they are, is never held across a call that takes the note's lock.
    std::vector<ITEMLISTENTRY> items;
    std::vector<size_t> nameat;  // where each item's name starts in itemnames
    std::string itemnames;
    STATUS status = QDItemCache::WalkItems(NoteHandle, [&](const ITEMLISTENTRY* entries, WORD count,
                                                           const char* names, DWORD, DWORD) {
        for (WORD i = 0; i < count; ++i) {
            ITEMLISTENTRY entry = entries[i];
            entry.namelength = std::min<WORD>(entry.namelength, MAXITEMNAME + 1);
            nameat.push_back(itemnames.size());
            itemnames.append(names + entry.name, entry.namelength);
            itemnames.push_back(0);
            items.push_back(entry);
        }
        return true;
    });
    if (status != NOERROR) {
        Items->SetLeft(true);
        QDThrow(QDPlatformStatus(status));
    }
    std::unordered_map<uint64_t, size_t> current;
    auto key = [](BLOCKID block) { return (uint64_t)block.pool << 32 | block.offset; };
    for (size_t i = 0; i < items.size(); ++i)
        current.emplace(key(items[i].item), i);
    std::unordered_set<const QDItemBody*> slotted;
    {
        QDMemoryBatch batch;
        for (QDOpenItems::Slot& slot : pending->slots) {
            if (slot.body || slot.removed || !IsValueFamily(slot.entry.type))
                continue;
            auto found = current.find(key(slot.entry.item));
            if (found == current.end() || !IsValueFamily(items[found->second].type))
                continue;  // gone from the note since the open
            const ITEMLISTENTRY& entry = items[found->second];
            QDItemNameHint hint(entry.item, itemnames.data() + nameat[found->second], entry.namelength);
            slot.body = CreateItemBody(entry.item, entry.type, entry.flags, entry.value, entry.length);
        }
    }
    // The cache in the open's order; bodies made since for items the open did not find follow.
    for (const QDOpenItems::Slot& slot : pending->slots)
        if (slot.body)
            slotted.insert(slot.body);
    QDObjectList& cache = Items->Bodies();
    std::vector<QDItemBody*> later;
    for (QDPellumClass* p = cache.GetFirst(); p; p = cache.GetNext(p))
        if (!slotted.count(static_cast<QDItemBody*>(p)))
            later.push_back(static_cast<QDItemBody*>(p));
    for (const QDOpenItems::Slot& slot : pending->slots)
        if (slot.body)
            cache.MoveToEnd(slot.body->GetElement());
    for (QDItemBody* body : later)
        cache.MoveToEnd(body->GetElement());
}

QDItemBody* QDNoteBody::MakePendingBody(BLOCKID item, const BLOCKID* value, const DWORD* length)
{
    QDOpenItems* waiting = NoteHandle ? Items->Waiting() : nullptr;
    QDOpenItems::Slot* slot = waiting ? waiting->Find(item) : nullptr;
    return slot ? MakePendingBody(waiting->IndexOf(slot), value, length) : nullptr;
}

QDItemBody* QDNoteBody::MakePendingBody(size_t index, const BLOCKID* value, const DWORD* length, bool handed)
{
    QDOpenItems* waiting = Items->Waiting();
    QDOpenItems::Slot* slot = &waiting->slots[index];
    if (!NoteHandle || slot->body || slot->removed || !IsValueFamily(slot->entry.type))
        return nullptr;
    const BLOCKID item = slot->entry.item;
    const ITEMLISTENTRY& entry = slot->entry;
    BLOCKID now = value ? *value : BLOCKID{};
    DWORD nowlength = length ? *length : 0;
    WORD datatype = entry.type;
    if (!value && PcItemQuery(NoteHandle, item, nullptr, 0, nullptr, nullptr, &datatype, &now, &nowlength) != NOERROR)
        return nullptr;
    // The body the open would have made, while the item is still as the open found it.
    if (datatype != entry.type || now.pool != entry.value.pool || now.offset != entry.value.offset ||
        nowlength != entry.length)
        return nullptr;
    // The body takes its name from the open's list (NameOfBodyMaking) while it is made, and only
    // then, even when the making throws.
    struct Making {
        QDOpenItems* pending;
        ~Making() { pending->making = SIZE_MAX; }
    } making{waiting};
    waiting->making = index;
    DWORD itemtype = QDMapItemType(entry.type, entry.flags, QDCLASSID_QDITEMBODY);
    QDItemBody* body = NewValueBody(itemtype, item, entry.type, entry.flags, entry.value, entry.length);
    // The value as the open found it is where the note's listing placed it, while the note's
    // items stay as they were then (the body checks on each read).
    if (slot->view && waiting->viewStamp)
        body->SetValueView(slot->view, waiting->viewStamp, NoteHandle);
    // A value list fresh from the arena joins the cache and takes its slot at once: it is neither
    // an attachment nor an OLE object, and no other body has the slot.
    Items->AddSlotBody(body, index, this, handed ? 1u : 0u);
    return body;
}

QDItemBody* QDNoteBody::MakeListedBody(size_t index, unsigned handles)
{
    QDOpenItems* waiting = Items->Waiting();
    const QDOpenItems::Slot& slot = waiting->slots[index];
    const ITEMLISTENTRY& entry = slot.entry;
    // The list holds all the body needs: its name, its value and where the listing placed it.
    const QDListedValue listed{entry.item,         entry.type, entry.flags,        entry.value,
                               entry.length,       waiting->names.data() + entry.name,
                               entry.namelength,   slot.view,  waiting->viewStamp, NoteHandle};
    QDArena* arena = ItemArena();
    QDItemBody* body;
    switch (entry.type) {
    case TYPE_TEXT:
    case TYPE_TEXT_LIST:
        body = new (arena) QDTextBody(this, listed);
        break;
    case TYPE_NUMBER:
    case TYPE_NUMBER_RANGE:
        body = new (arena) QDNumbersBody(this, listed);
        break;
    default:  // a time or time list, the last of the value kinds
        body = new (arena) QDDatetimesBody(this, listed);
        break;
    }
    Items->AddSlotBody(body, index, this, handles);
    return body;
}

bool QDNoteBody::NameOfBodyMaking(BLOCKID item, const char** name, WORD* length) const
{
    // The open's list marks a slot as making only inside MakePendingBody, while value bodies wait;
    // every body the note makes asks here, so the list is read without asking whether any wait.
    const QDOpenItems* waiting = Items->Listed();
    if (!waiting || waiting->making >= waiting->slots.size())
        return false;
    const ITEMLISTENTRY& entry = waiting->slots[waiting->making].entry;
    if (entry.item.pool != item.pool || entry.item.offset != item.offset)
        return false;
    *name = waiting->names.data() + entry.name;
    *length = entry.namelength;
    return true;
}

/* ---- The item-body factory ---- */

namespace {

/* The body of the kinds both factories make alike: text and number lists, file attachments (a raw
 * object value that is no file object keeps the plain body), and the plain body for the rest
 * (note-link lists among them). */
QDItemBody* NewCommonBody(QDNoteBody* note, DWORD itemtype, BLOCKID item, WORD datatype, WORD itemflags,
                          BLOCKID value, DWORD length)
{
    switch (itemtype) {
    case TYPE_TEXT_LIST:
        return new QDTextBody(note, item, datatype, itemflags, value, length);
    case TYPE_NUMBER_RANGE:
        return new QDNumbersBody(note, item, datatype, itemflags, value, length);
    case TYPE_OBJECT:
        if (IsAttachmentValue(datatype, value, length))
            return new QDAttachmentBody(note, item, datatype, itemflags, value, length);
        break;
    }
    return new QDItemBody(note, item, datatype, itemflags, value, length);
}

}  // namespace

QDItemBody* QDNoteBody::NewValueBody(DWORD itemtype, BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value,
                                     DWORD length)
{
    // The value lists make nothing else while they are made: they go to the note's arena straight.
    switch (itemtype) {
    case TYPE_TEXT_LIST:
        return new (ItemArena()) QDTextBody(this, item, datatype, itemflags, value, length);
    case TYPE_NUMBER_RANGE:
        return new (ItemArena()) QDNumbersBody(this, item, datatype, itemflags, value, length);
    case TYPE_TIME_RANGE:
        return CreateDatetimesBody(item, datatype, itemflags, value, length);
    default:
        return nullptr;
    }
}

QDItemBody* QDNoteBody::CreateItemBody(BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length)
{
    DWORD itemtype = QDMapItemType(datatype, itemflags, QDCLASSID_QDITEMBODY);
    QDItemBody* body = NewValueBody(itemtype, item, datatype, itemflags, value, length);
    if (!body) {
        // The other kinds are made under the arena's scope, for what they make in turn.
        QDArena::Scope scope(ItemArena());
        switch (itemtype) {
        case TYPE_COMPOSITE:
        case QDITEMTYPE_FONT_TABLE:
        case QDITEMTYPE_OLE_OBJECT:
        case QDITEMTYPE_ACTION_BAR:
            body = CreateRichTextBody(item, itemflags, value, length);
            break;
        default:
            body = NewCommonBody(this, itemtype, item, datatype, itemflags, value, length);
            break;
        }
    }
    QDThrowIfError(AddItem(body, true));
    return body;
}

QDItemBody* QDNoteBody::CreateNewItemBody(DWORD itemtype, BLOCKID item, WORD datatype, WORD itemflags,
                                          BLOCKID value, DWORD length)
{
    QDItemBody* body = nullptr;
    QDArena::Scope scope(ItemArena());
    // A raw single text, number or time is read through the handle of its list, which reads its
    // own kind of body: it gets that body now, as the note's open would give it.
    switch (itemtype) {
    case TYPE_TEXT:
    case TYPE_NUMBER:
    case TYPE_TIME:
        itemtype = QDMapItemType((WORD)itemtype, itemflags, QDCLASSID_QDITEMBODY);
        break;
    default:
        break;
    }
    switch (itemtype) {
    case TYPE_TIME_RANGE:
        body = new QDDatetimesBody(this, item, datatype, itemflags, value, length);
        break;
    case TYPE_COMPOSITE:
        body = new QDRichTextBody(this, item, datatype, itemflags, value, length);
        break;
    case QDITEMTYPE_FONT_TABLE:
        body = new QDFontTableBody(this, item, TYPE_COMPOSITE, itemflags, value, length);
        if (!FontTable && SameName(body->GetName(), body->GetNameLength(), kFonts))
            FontTable = body;
        break;
    case QDITEMTYPE_ACTION_BAR:
        body = NewActionBarBody(this, item, itemflags, value, length);
        break;
    case QDITEMTYPE_OLE_OBJECT:
        // As when the note is read: information that fails its test keeps the plain body.
        body = IsOLEObjectValue(TYPE_COMPOSITE, value, length)
                   ? static_cast<QDItemBody*>(new QDOLEObjectBody(this, item, TYPE_COMPOSITE, itemflags, value, length))
                   : new QDItemBody(this, item, TYPE_COMPOSITE, itemflags, value, length);
        break;
    default:
        body = NewCommonBody(this, itemtype, item, datatype, itemflags, value, length);
        break;
    }
    QDThrowIfError(AddItem(body, true));
    return body;
}

QDItemBody* QDNoteBody::CreateDatetimesBody(BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value,
                                            DWORD length)
{
    // The data type every caller passes is the value's own type word, as the note reported it.
    QDAssert(datatype == TYPE_TIME || datatype == TYPE_TIME_RANGE, "*ptype == TYPE_TIME || *ptype == TYPE_TIME_RANGE",
             __FILE__, __LINE__);
    return new (ItemArena()) QDDatetimesBody(this, item, datatype, itemflags, value, length);
}

QDItemBody* QDNoteBody::CreateRichTextBody(BLOCKID item, WORD itemflags, BLOCKID value, DWORD length)
{
    char name[MAXITEMNAME + 2];
    WORD namelength = ReadItemName(item, name);
    // The font table reads its faces only when they are used, and OLE information that fails its
    // test falls back to a plain body, so a malformed item never makes its note unopenable. The
    // action bar's class builds on the plain body until it exists.
    if (SameName(name, namelength, kFonts)) {
        QDItemBody* body = new QDFontTableBody(this, item, TYPE_COMPOSITE, itemflags, value, length);
        if (!FontTable)
            FontTable = body;
        return body;
    }
    if (SameName(name, namelength, kOLEInfo))
        return IsOLEObjectValue(TYPE_COMPOSITE, value, length)
                   ? static_cast<QDItemBody*>(new QDOLEObjectBody(this, item, TYPE_COMPOSITE, itemflags, value, length))
                   : new QDItemBody(this, item, TYPE_COMPOSITE, itemflags, value, length);
    if (SameName(name, namelength, kActions))
        return NewActionBarBody(this, item, itemflags, value, length);
    // Every further composite item of the name is a further piece of this field.
    auto body = std::make_unique<QDRichTextBody>(this, item, TYPE_COMPOSITE, itemflags, value, length);
    BLOCKID piece = item, piecevalue{};
    WORD datatype = 0;
    DWORD piecelength = 0;
    STATUS status;
    while ((status = PcItemInfoNext(NoteHandle, piece, name, namelength, &piece, &datatype, &piecevalue,
                                    &piecelength)) == NOERROR)
        if (datatype == TYPE_COMPOSITE)
            (void)body->AddItemInfo(piece, piecevalue, piecelength);  // gives 0: it only grows a list
    if (ERR(status) != ERR_ITEM_NOT_FOUND)
        QDThrow(QDPlatformStatus(status));
    return body.release();
}

void QDNoteBody::MapClassToType(QDCLASSID handleclass, DWORD* itemtype, WORD* datatype)
{
    DWORD type = 0;
    WORD data = 0;
    switch (handleclass) {
    case QDCLASSID_QDACTIONS:
        type = QDITEMTYPE_ACTION_BAR, data = TYPE_COMPOSITE;
        break;
    case QDCLASSID_QDATTACHMENT:
        type = data = TYPE_OBJECT;
        break;
    case QDCLASSID_QDDATETIMES:
        type = data = TYPE_TIME_RANGE;
        break;
    case QDCLASSID_QDFONTTABLE:
        type = QDITEMTYPE_FONT_TABLE, data = TYPE_COMPOSITE;
        break;
    case QDCLASSID_QDLINKS:
        type = data = TYPE_NOTELINK_LIST;
        break;
    case QDCLASSID_QDNUMBERS:
        type = data = TYPE_NUMBER_RANGE;
        break;
    case QDCLASSID_QDOLEOBJECT:
        type = QDITEMTYPE_OLE_OBJECT, data = TYPE_COMPOSITE;
        break;
    case QDCLASSID_QDRICHTEXT:
        type = data = TYPE_COMPOSITE;
        break;
    case QDCLASSID_QDTEXT:
        type = data = TYPE_TEXT_LIST;
        break;
    default:
        break;
    }
    if (itemtype)
        *itemtype = type;
    if (datatype)
        *datatype = data;
}

/* ---- The item cache ---- */

QDRESULT QDNoteBody::AddItem(QDItemBody* body, bool fresh)
{
    if (QDRESULT status = Items->AddItem(body, fresh, this)) {
        if (body && body->RefCount == 0)
            delete body;
        return status;
    }
    QDCLASSID id = body->GetClassID();
    if (id == QDCLASSID_QDATTACHMENTBODY)
        ++AttachmentCount;
    else if (id == QDCLASSID_QDOLEOBJECTBODY)
        ++OLEObjectCount;
    return 0;
}

QDRESULT QDNoteBody::RemoveItem(QDItemBody* body)
{
    QDAssert(body != nullptr, "item", __FILE__, __LINE__);
    QDCLASSID id = body->GetClassID();
    Items->ForgetSlot(body);
    body->Close();
    body->LeaveOwners();
    if (id == QDCLASSID_QDATTACHMENTBODY && AttachmentCount)
        --AttachmentCount;
    else if (id == QDCLASSID_QDOLEOBJECTBODY && OLEObjectCount)
        --OLEObjectCount;
    if (body == FontTable)
        FontTable = nullptr;
    return Items->Bodies().DeleteObject(body);
}

QDItemBody* QDNoteBody::FindItem(const char* name, WORD datatype) const
{
    size_t length = std::strlen(name);
    const QDObjectList& cache = Cache();
    for (QDPellumClass* p = cache.GetFirst(); p; p = cache.GetNext(p)) {
        QDItemBody* body = static_cast<QDItemBody*>(p);
        if (body->GetDataType() == datatype && body->GetNameLength() == length &&
            std::memcmp(body->GetName(), name, length) == 0)
            return body;
    }
    return nullptr;
}

QDItemBody* QDNoteBody::GetItemBody(const char* name, DWORD namelength) const
{
    QDString wanted(QDPlatformText(name), namelength);
    const QDObjectList& cache = Cache();
    for (QDPellumClass* p = cache.GetFirst(); p; p = cache.GetNext(p)) {
        QDItemBody* body = static_cast<QDItemBody*>(p);
        if (body->GetNameLength() == namelength &&
            QDStringCompare(QDString(QDPlatformText(body->GetName()), body->GetNameLength()), wanted, 0) == 0)
            return body;
    }
    return nullptr;
}

/* Both halves of the lookup by name are the lookup's own, inlined into it: the lookup runs for
 * every item a program reads by name, and a call apiece costs more than the list's scan. */
[[gnu::always_inline]] inline QDNoteBody::Listing QDNoteBody::FindListedItem(const char* name, WORD length,
                                                                        ItemAt* at) const
{
    // The open's list finds the item while the note's items are as the open found them (their
    // stamp of changes is the one read with the list) and the item's body, if it has one, still
    // holds the value the list names (a body writes its type word in place).
    const QDOpenItems* listed = Items->Listed();
    if (!listed || !listed->byName || PcItemChangeStamp(NoteHandle) != listed->stamp)
        return Listing::Unknown;
    size_t index = listed->Find(name, length);
    if (index == SIZE_MAX)
        return Listing::Absent;
    const ITEMLISTENTRY& entry = listed->slots[index].entry;
    const QDOpenItems* waiting = Items->Waiting();
    QDItemBody* body = waiting ? waiting->slots[index].body : CachedBody(entry.item);
    if (body && !(body->IsBlockID(entry.item) && body->GetDataType() == entry.type &&
                  body->HoldsValue(entry.value, entry.length)))
        return Listing::Unknown;
    *at = ItemAt{entry.item, entry.type, entry.value, entry.length, waiting ? index : SIZE_MAX};
    return Listing::Found;
}

[[gnu::always_inline]] inline QDItemBody* QDNoteBody::BodyOfItem(const ItemAt& at)
{
    // The open's slot of the item gives its body at once (a body made later takes its slot), or
    // makes the value body the open left for later from what the open found; the cache is searched
    // only for the other items (pieces of rich text, items made since, bodies moved to a new block).
    QDItemBody* cached = nullptr;
    if (QDOpenItems* waiting = at.slot != SIZE_MAX ? Items->Waiting() : nullptr) {
        QDItemBody* body = waiting->slots[at.slot].body;
        if (body && body->IsBlockID(at.block))
            cached = body;
        else
            cached = MakePendingBody(at.slot, &at.value, &at.length);
    }
    return cached ? cached : CachedBody(at.block);
}

QDRESULT QDNoteBody::GetItem(const QDString& name, QDItem* item)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    const char* wantedname = nullptr;
    DWORD namebytes = 0;
    if (!QDStringBytes(name, &wantedname, &namebytes))
        return QDReport(QDERR_NULL_STRING);
    if (!item)
        return QDReport(QDERR_NULL_POINTER);
    WORD wantedlength = (WORD)namebytes;
    ItemAt at;
    bool listed = false;
    switch (FindListedItem(wantedname, wantedlength, &at)) {
    case Listing::Found:
        listed = true;
        break;
    case Listing::Absent:
        return QDReport(QDPlatformStatus(ERR_ITEM_NOT_FOUND));
    case Listing::Unknown:
        // The note finds it.
        if (STATUS status = PcItemInfo(NoteHandle, wantedname, wantedlength, &at.block, &at.datatype, &at.value,
                                       &at.length))
            return QDReport(QDPlatformStatus(status));
        if (QDOpenItems* waiting = Items->Waiting())
            if (QDOpenItems::Slot* slot = waiting->Find(at.block))
                at.slot = waiting->IndexOf(slot);
        break;
    }
    QDCLASSID wanted = item->GetClassID();
    // Most reads are of a value item the open left for later, into a value handle of its kind: the
    // body made now is of the handle's own kind (a text, number or time list), so it binds without
    // the checks below, which could only pass.
    // An item the open's list found is as the list holds it: its body is made from the slot.
    if (at.slot != SIZE_MAX && IsValueFamily(at.datatype) && ReadsOwnValueKind(wanted, at.datatype))
        if (QDOpenItems* waiting = Items->Waiting())
            if (const QDOpenItems::Slot& slot = waiting->slots[at.slot]; !slot.body)
                if (QDItemBody* made = !listed          ? MakePendingBody(at.slot, &at.value, &at.length, true)
                                       : !slot.removed ? MakeListedBody(at.slot, 1u)
                                                       : nullptr) {
                    item->AssignCounted(this, made);
                    return 0;
                }
    // Only the font table's class asks for the name; the other classes go by the value.
    char stored[MAXITEMNAME + 2];
    stored[0] = 0;
    if (wanted == QDCLASSID_QDFONTTABLE || wanted == QDCLASSID_QDFONTTABLEBODY) {
        std::memset(stored, 0, sizeof stored);
        ReadItemName(at.block, stored);
    }
    if (!ItemMatchesClass(wanted, at.datatype, at.value, at.length, stored))
        return QDReport(QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    QDItemBody* cached = BodyOfItem(at);
    QDRESULT found = cached ? AssignBody(cached, item) : QDERR_NOT_FOUND;
    if (found != QDERR_NOT_FOUND)
        return QDReport(found);
    WORD itemflags = 0, namelength = 0;
    // The block was just found on this open note, by its list or by the note: querying it cannot fail.
    (void)PcItemQuery(NoteHandle, at.block, stored, MAXITEMNAME + 1, &namelength, &itemflags, nullptr, nullptr, &at.length);
    namelength = std::min<WORD>(namelength, MAXITEMNAME + 1);
    stored[namelength] = 0;
    QDItemNameHint hint(at.block, stored, namelength);
    item->Assign(this, CreateItemBody(at.block, at.datatype, itemflags, at.value, at.length));
    return 0;
}

QDItemBody* QDNoteBody::CachedBody(BLOCKID block) const
{
    return Items->BodyOf(block);
}

QDRESULT QDNoteBody::GetItem(BLOCKID block, QDItem* handle)
{
    QDItemBody* found = CachedBody(block);
    if (!found)
        found = MakePendingBody(block, nullptr, nullptr);
    if (!found)
        return QDERR_NOT_FOUND;
    return AssignBody(found, handle);
}

namespace {

/* Whether the handle class reads a body class of its own (it casts its body to it). */
bool ReadsTypedBody(QDCLASSID handleclass)
{
    switch (handleclass) {
    case QDCLASSID_QDTEXT:
    case QDCLASSID_QDNUMBERS:
    case QDCLASSID_QDDATETIMES:
    case QDCLASSID_QDRICHTEXT:
    case QDCLASSID_QDFONTTABLE:
    case QDCLASSID_QDOLEOBJECT:
    case QDCLASSID_QDATTACHMENT:
    case QDCLASSID_QDACTIONS:
        return true;
    default:
        return false;
    }
}

}  // namespace

QDRESULT QDNoteBody::AssignBody(QDItemBody* found, QDItem* handle)
{
    if (!handle)
        return 0;
    // Each class asked once: every item a program reads comes here.
    const QDCLASSID handleclass = handle->GetClassID();
    if (handleclass != QDCLASSID_QDITEM) {
        const QDCLASSID bodyclass = found->GetClassID();
        DWORD wanted = 0;
        MapClassToType(handleclass, &wanted, nullptr);
        if (wanted != QDMapItemType(found->GetDataType(), found->GetItemFlags(), bodyclass))
            return QDERR_INVALID_PARAMETER;
        // A handle that reads its own kind of body is never bound to a plain one: it would read
        // the plain body as its own class.
        if (bodyclass == QDCLASSID_QDITEMBODY && ReadsTypedBody(handleclass))
            return QDERR_INCORRECT_ITEM_TYPE_SPECIFIED;
    }
    handle->Assign(this, found);
    return 0;
}

DWORD QDNoteBody::GetItemType(const QDString& name) const
{
    ThrowIfNotOpen();
    if (name.IsNull())
        QDThrow(QDERR_NULL_STRING);
    QDItemBody* body = GetItemBody(name.GetBuf(), name.GetBufLength());
    return body ? QDMapItemType(body->GetDataType(), body->GetItemFlags(), body->GetClassID()) : QDITEMTYPE_NONE;
}

DWORD QDNoteBody::GetItemCount() const
{
    ThrowIfNotOpen();
    return Cache().GetCount();
}

QDItemBody* QDNoteBody::GetLinksBody() const
{
    const QDObjectList& cache = Cache();
    for (QDPellumClass* p = cache.GetFirst(); p; p = cache.GetNext(p))
        if (static_cast<QDItemBody*>(p)->GetDataType() == TYPE_NOTELINK_LIST)
            return static_cast<QDItemBody*>(p);
    return nullptr;
}

BOOL QDNoteBody::HasItem(const QDString& name) const
{
    ThrowIfNotOpen();
    if (name.IsNull())
        QDThrow(QDERR_NULL_STRING);
    return PcItemInfo(NoteHandle, name.GetBuf(), (WORD)name.GetBufLength(), nullptr, nullptr, nullptr, nullptr) ==
           NOERROR;
}

BOOL QDNoteBody::HasLinks() const
{
    ThrowIfNotOpen();
    if (GetLinksBody())
        return TRUE;
    const QDObjectList& cache = Cache();
    for (QDPellumClass* p = cache.GetFirst(); p; p = cache.GetNext(p))
        if (static_cast<QDItemBody*>(p)->GetClassID() == QDCLASSID_QDRICHTEXTBODY &&
            static_cast<QDRichTextBody*>(p)->HasLinks())
            return TRUE;
    return FALSE;
}

BOOL QDNoteBody::HasAttachments() const
{
    ThrowIfNotOpen();
    return AttachmentCount > 0;
}

BOOL QDNoteBody::HasOLEObjects() const
{
    ThrowIfNotOpen();
    return OLEObjectCount > 0;
}

/* ---- Appending items and finding item blocks ---- */

STATUS QDNoteBody::VDXItemAppend(NOTEHANDLE note, WORD itemflags, const char* name, WORD namelength, WORD datatype,
                                 const void* value, DWORD length)
{
    WORD flags = (WORD)(itemflags & ~QDITEMFLAG_SUMMARY_IF_POSSIBLE);
    // The platform's append takes the data after the type word.
    const BYTE* data = value ? static_cast<const BYTE*>(value) + 2 : nullptr;
    DWORD datalength = length >= 2 ? length - 2 : 0;
    if ((itemflags & QDITEMFLAG_SUMMARY_IF_POSSIBLE) && !(itemflags & ITEM_SUMMARY) && IsValueFamily(datatype)) {
        STATUS status = PcItemAppend(note, flags | ITEM_SUMMARY, name, namelength, datatype, data, datalength);
        if (ERR(status) != ERR_NOT_SUMMARY)
            return status;
    }
    return PcItemAppend(note, flags, name, namelength, datatype, data, datalength);
}

STATUS QDNoteBody::VDXItemAppendCopy(NOTEHANDLE note, WORD itemflags, const char* name, WORD namelength, WORD datatype,
                                     const void* value, DWORD length, BLOCKID* newitem, BLOCKID* newvalue)
{
    WORD flags = (WORD)(itemflags & ~QDITEMFLAG_SUMMARY_IF_POSSIBLE);
    if ((itemflags & QDITEMFLAG_SUMMARY_IF_POSSIBLE) && !(itemflags & ITEM_SUMMARY) && IsValueFamily(datatype)) {
        STATUS status = PcItemAppendCopy(note, flags | ITEM_SUMMARY, name, namelength, value, length, newitem, newvalue);
        if (ERR(status) != ERR_NOT_SUMMARY)
            return status;
    }
    return PcItemAppendCopy(note, flags, name, namelength, value, length, newitem, newvalue);
}

STATUS QDNoteBody::VDXItemReplaceAll(NOTEHANDLE note, WORD itemflags, const char* name, WORD namelength, WORD datatype,
                                     const void* value, DWORD length, BLOCKID* newitem, BLOCKID* newvalue)
{
    // A refused replace changes nothing, so the summary may be tried first as an append tries it.
    WORD flags = (WORD)(itemflags & ~QDITEMFLAG_SUMMARY_IF_POSSIBLE);
    if ((itemflags & QDITEMFLAG_SUMMARY_IF_POSSIBLE) && !(itemflags & ITEM_SUMMARY) && IsValueFamily(datatype)) {
        STATUS status = PcItemReplaceAll(note, flags | ITEM_SUMMARY, name, namelength, value, length, newitem, newvalue);
        if (ERR(status) != ERR_NOT_SUMMARY)
            return status;
    }
    return PcItemReplaceAll(note, flags, name, namelength, value, length, newitem, newvalue);
}

STATUS QDNoteBody::VDXItemAppendByBLOCKID(NOTEHANDLE note, WORD itemflags, const char* name, WORD namelength,
                                          BLOCKID value, DWORD length, BLOCKID* newitem)
{
    WORD flags = (WORD)(itemflags & ~QDITEMFLAG_SUMMARY_IF_POSSIBLE);
    if ((itemflags & QDITEMFLAG_SUMMARY_IF_POSSIBLE) && !(itemflags & ITEM_SUMMARY)) {
        WORD datatype = 0;
        if (QDLockedBlock base(value.pool); base) {
            const void* p = base.As<const BYTE>() + value.offset;
            PcOdsRead(&p, ODS_WORD, &datatype, 1);
        }
        if (IsValueFamily(datatype)) {
            STATUS status = PcItemAppendBlock(note, flags | ITEM_SUMMARY, name, namelength, value, length, newitem);
            if (ERR(status) != ERR_NOT_SUMMARY)
                return status;
        }
    }
    return PcItemAppendBlock(note, flags, name, namelength, value, length, newitem);
}

QDRESULT QDNoteBody::CopyValueBlock(const BLOCKID& source, DWORD size, BLOCKID* copy)
{
    QDAssert(size > 0 && copy != nullptr, "size > 0 && dest", __FILE__, __LINE__);
    QDOwnedBlock handle;
    STATUS status = handle.Alloc(0, size);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    {
        DWORD sourceSize = 0;
        QDLockedBlock to(handle.Get());
        QDLockedBlock from(source.pool, &sourceSize);
        if (!to || !from || (DWORD)source.offset + size > sourceSize)
            return QDReport(QDERR_CORRUPT);
        std::memcpy(to.Get(), from.As<const BYTE>() + source.offset, size);
    }
    *copy = BLOCKID{handle.Release(), 0};
    return 0;
}

QDRESULT QDNoteBody::FindLastItem(const char* name, DWORD namelength, BLOCKID* item, WORD* datatype,
                                  BLOCKID* value, DWORD* length) const
{
    QDAssert(NoteHandle != 0, "NoteHandle", __FILE__, __LINE__);
    STATUS status = PcItemInfo(NoteHandle, name, (WORD)namelength, item, datatype, value, length);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    for (;;) {
        BLOCKID next{}, nextvalue{};
        WORD nexttype = 0;
        DWORD nextlength = 0;
        status = PcItemInfoNext(NoteHandle, *item, name, (WORD)namelength, &next, &nexttype, &nextvalue, &nextlength);
        if (status != NOERROR)
            break;
        *item = next;
        if (datatype)
            *datatype = nexttype;
        if (value)
            *value = nextvalue;
        if (length)
            *length = nextlength;
    }
    return ERR(status) == ERR_ITEM_NOT_FOUND ? 0 : QDReport(QDPlatformStatus(status));
}

QDRESULT QDNoteBody::GetUpdatedItemInfo(const char* name, WORD namelength, BLOCKID* item, WORD* datatype,
                                        BLOCKID* value, DWORD* length)
{
    STATUS status = PcItemInfo(NoteHandle, name, namelength, item, datatype, value, length);
    while (status == NOERROR) {
        if (GetItem(*item, nullptr) == QDERR_NOT_FOUND)
            return 0;
        status = PcItemInfoNext(NoteHandle, *item, name, namelength, item, datatype, value, length);
    }
    return QDReport(QDPlatformStatus(status));
}

/* ---- Refreshing ---- */

namespace {

bool SameRichText(QDRichTextBody* old, QDItemBody* fresh)
{
    if (fresh->GetClassID() != QDCLASSID_QDRICHTEXTBODY)
        return false;
    auto* other = static_cast<QDRichTextBody*>(fresh);
    if (old->GetBlockIDCount() != other->GetBlockIDCount() || !old->IsBlockID(other->GetItemBlockID()) ||
        !old->HasValue() || old->GetValueBlockID().pool != other->GetValueBlockID().pool ||
        old->GetValueBlockID().offset != other->GetValueBlockID().offset ||
        old->QDItemBody::GetValueSize() != other->QDItemBody::GetValueSize())
        return false;
    for (DWORD i = 0; i < old->GetBlockIDCount(); ++i) {
        BLOCKID a{}, av{}, b{}, bv{};
        DWORD al = 0, bl = 0;
        old->GetBlockID(i, &a, &av, &al);
        other->GetBlockID(i, &b, &bv, &bl);
        if (a.pool != b.pool || a.offset != b.offset || av.pool != bv.pool || av.offset != bv.offset || al != bl)
            return false;
    }
    return true;
}

}  // namespace

/* The first cached body of the name (compared as GetItemBody compares) whose data type is composite
 * or not, as asked; with `marked`, only one that still carries the refresh mark. */
QDItemBody* QDNoteBody::FindRefreshBody(const char* name, WORD namelength, bool composite, bool marked) const
{
    QDString wanted(QDPlatformText(name), namelength);
    const QDObjectList& cache = Cache();
    for (QDPellumClass* p = cache.GetFirst(); p; p = cache.GetNext(p)) {
        QDItemBody* body = static_cast<QDItemBody*>(p);
        if ((body->GetDataType() == TYPE_COMPOSITE) != composite || body->GetNameLength() != namelength ||
            (marked && !body->HasStateBits(QDITEMBODY_REFRESH_MARK)))
            continue;
        if (QDStringCompare(QDString(QDPlatformText(body->GetName()), body->GetNameLength()), wanted, 0) == 0)
            return body;
    }
    return nullptr;
}

QDRESULT QDNoteBody::RefreshComposite(BLOCKID item, WORD itemflags, BLOCKID value, DWORD length, const char* name,
                                      WORD namelength)
{
    // A piece of a field that a body matched or made during this walk already has its body.
    const QDObjectList& cache = Cache();
    for (QDPellumClass* p = cache.GetFirst(); p; p = cache.GetNext(p)) {
        QDItemBody* body = static_cast<QDItemBody*>(p);
        if (!body->HasStateBits(QDITEMBODY_REFRESH_MARK) && body->IsBlockID(item))
            return 0;
    }
    QDItemBody* body = FindRefreshBody(name, namelength, true, true);
    if (!body) {
        // Every OLE information item has a body of its own; a second font table or action bar none.
        bool single = SameName(name, namelength, kFonts) || SameName(name, namelength, kActions);
        if (!single || !FindRefreshBody(name, namelength, true, false))
            body = CreateItemBody(item, TYPE_COMPOSITE, itemflags, value, length);
    } else if (body->GetClassID() == QDCLASSID_QDRICHTEXTBODY) {
        body->SetStateBits(QDITEMBODY_REFRESH_MARK, FALSE);
        std::unique_ptr<QDItemBody> fresh(CreateRichTextBody(item, itemflags, value, length));
        if (!SameRichText(static_cast<QDRichTextBody*>(body), fresh.get())) {
            QDRESULT removed = RemoveItem(body);
            if (QDIsError(removed))
                return QDReport(removed);
            // The cache takes the body, or lets it go when it refuses it.
            body = fresh.release();
            if (QDRESULT added = AddItem(body))
                return QDReport(added);
        }
    } else {
        body->SetStateBits(QDITEMBODY_REFRESH_MARK, FALSE);
        BOOL same = body->IsBlockID(item) && body->HasValue() && body->GetValueBlockID().pool == value.pool &&
                    body->GetValueBlockID().offset == value.offset && body->GetValueSize() == length;
        if (!same) {
            // A plain body is made again, so that a value that now passes its kind's test (OLE
            // information once unsealed) gets the body of its kind.
            if (body->GetClassID() != QDCLASSID_QDITEMBODY &&
                ItemMatchesClass(body->GetClassID(), TYPE_COMPOSITE, value, length, name)) {
                if (body->GetClassID() == QDCLASSID_QDFONTTABLEBODY) {
                    if (QDRESULT refreshed = static_cast<QDFontTableBody*>(body)->Refresh())
                        return refreshed;
                } else {
                    body->UpdateItemBody(item, TYPE_COMPOSITE, itemflags, value, length);
                }
            } else {
                QDRESULT removed = RemoveItem(body);
                if (QDIsError(removed))
                    return QDReport(removed);
                body = CreateItemBody(item, TYPE_COMPOSITE, itemflags, value, length);
            }
        }
    }
    if (body && !FontTable && body->GetClassID() == QDCLASSID_QDFONTTABLEBODY)
        FontTable = body;
    return 0;
}

QDRESULT QDNoteBody::RefreshItems()
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    MakePendingBodies();
    for (QDPellumClass* p = Items->Bodies().GetFirst(); p; p = Items->Bodies().GetNext(p))
        static_cast<QDItemBody*>(p)->SetStateBits(QDITEMBODY_REFRESH_MARK, TRUE);
    QDItemBody* remembered = FontTable;
    FontTable = nullptr;
    STATUS status = NOERROR;
    QDRESULT result = 0;
    {
        // The cache may create and release handles on this body meanwhile.
        QDOwnReference hold(this);
        // The walk reads the note's items, which nothing here changes: only the cache does.
        status = QDItemCache::WalkItems(NoteHandle, [&](const ITEMLISTENTRY* entries, WORD count, const char* names,
                                                        DWORD, DWORD) {
            for (WORD i = 0; i < count && result == 0; ++i) {
                const ITEMLISTENTRY& entry = entries[i];
                BLOCKID item = entry.item, value = entry.value;
                WORD datatype = entry.type, itemflags = entry.flags;
                DWORD length = entry.length;
                char name[MAXITEMNAME + 2];
                WORD namelength = std::min<WORD>(entry.namelength, MAXITEMNAME + 1);
                std::memcpy(name, names + entry.name, namelength);
                name[namelength] = 0;
                if (datatype == TYPE_COMPOSITE) {
                    result = RefreshComposite(item, itemflags, value, length, name, namelength);
                } else if (QDItemBody* body = FindRefreshBody(name, namelength, false, false); !body) {
                    CreateItemBody(item, datatype, itemflags, value, length);
                } else if (!body->HasStateBits(QDITEMBODY_REFRESH_MARK)) {
                    CreateItemBody(item, datatype, itemflags, value, length);
                } else {
                    body->SetStateBits(QDITEMBODY_REFRESH_MARK, FALSE);
                    BOOL same = body->IsBlockID(item) && body->HasValue() &&
                                body->GetValueBlockID().pool == value.pool &&
                                body->GetValueBlockID().offset == value.offset && body->GetValueSize() == length;
                    if (!same) {
                        // A plain body matches every value, but one that held a sealed value must not
                        // stay plain once the value is open again: the factory gives it the body of
                        // its kind. A text, number or time value never keeps a plain body: its
                        // handles read their own.
                        BOOL plain = body->GetClassID() == QDCLASSID_QDITEMBODY;
                        if ((body->GetDataType() == datatype && !(plain && IsValueFamily(datatype))) ||
                            (!plain && ItemMatchesClass(body->GetClassID(), datatype, value, length, name))) {
                            body->UpdateItemBody(item, datatype, itemflags, value, length);
                        } else {
                            QDRESULT removed = RemoveItem(body);
                            if (QDIsError(removed))
                                result = QDReport(removed);
                            else
                                CreateItemBody(item, datatype, itemflags, value, length);
                        }
                    }
                }
            }
            return result == 0;
        });
    }
    if (result != 0)
        return result;
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    for (QDPellumClass* p = Items->Bodies().GetFirst(); p;) {
        QDItemBody* body = static_cast<QDItemBody*>(p);
        p = Items->Bodies().GetNext(p);
        if (body->HasStateBits(QDITEMBODY_REFRESH_MARK)) {
            QDRESULT removed = RemoveItem(body);
            if (QDIsError(removed))
                return QDReport(removed);
        }
    }
    if (!FontTable && remembered)
        FontTable = FindItem(kFonts, TYPE_COMPOSITE);
    return 0;
}

/* ---- Header properties ---- */

QDRESULT QDNoteBody::GetNameAndAlias(QDString* name, QDString* alias)
{
    if (!name && !alias)
        return QDReport(QDERR_NULL_POINTER);
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    QDString outname, outalias;
    if (GetClassID() != QDCLASSID_QDDOCUMENTBODY && GetItemType(QDString("$TITLE")) == TYPE_TEXT_LIST) {
        QDText title;
        QDRESULT status = GetItem(QDString("$TITLE"), &title);
        if (QDIsError(status))
            return QDReport(status);
        DWORD count = title.GetCount();
        if (count > 0) {
            QDText parts;
            status = QDString(title[0]).Parse(QDString("|"), &parts, QDPARSE_TRIM | QDPARSE_FIRST_ONLY);
            if (status != 0 && status != QDWARN_NOT_FOUND)
                return QDReport(status);
            if (parts.GetCount() > 0)
                outname = QDString(parts[0]);
            if (parts.GetCount() > 1)
                outalias = QDString(parts[1]);
            for (DWORD i = 1; i < count; ++i) {
                if (!outalias.IsNull())
                    outalias << QDString("|");
                outalias << QDString(title[i]);
            }
        }
    }
    if (name)
        *name = outname;
    if (alias)
        *alias = outalias;
    return 0;
}

QDString QDNoteBody::GetName()
{
    QDString name;
    QDThrowIfError(GetNameAndAlias(&name, nullptr));
    return name;
}

QDString QDNoteBody::GetAlias()
{
    QDString alias;
    QDThrowIfError(GetNameAndAlias(nullptr, &alias));
    return alias;
}

DWORD QDNoteBody::GetSize()
{
    ThrowIfNotOpen();
    DWORD total = 0;
    STATUS status = QDItemCache::WalkItems(NoteHandle, [&](const ITEMLISTENTRY* entries, WORD count, const char*,
                                                           DWORD, DWORD) {
        for (WORD i = 0; i < count; ++i) {
            const ITEMLISTENTRY& entry = entries[i];
            if (entry.length >= 2)
                total += entry.length - 2;
            if (entry.type == TYPE_OBJECT) {
                BYTE head[kObjectDescriptorBytes];
                if (!ReadValueHead(entry.value, entry.length, sizeof head, head))
                    QDThrow(QDERR_UNABLE_CALCULATE_NOTE_SIZE);
                const void* p = head;
                WORD objtype = 0;
                DWORD objid = 0;
                PcOdsRead(&p, ODS_WORD, &objtype, 1);
                PcOdsRead(&p, ODS_DWORD, &objid, 1);
                DWORD size = 0;
                if (PcDbObjectSize(DbHandleOrZero(), objid, (WORD)(objtype & kObjectTypeMask), &size, nullptr,
                                   nullptr))
                    QDThrow(QDERR_UNABLE_CALCULATE_NOTE_SIZE);
                total += size;
            }
        }
        return true;
    });
    if (status != NOERROR)
        QDThrow(QDERR_UNABLE_CALCULATE_NOTE_SIZE);
    return total;
}

DWORD QDNoteBody::GetNoteType() const
{
    QDDatabaseBody* db = Database.GetDatabaseBody();
    if (!db)
        QDThrow(QDERR_DATABASE_NOT_OPEN);
    return QDBuildNoteType(NoteClass, NoteTypeExt, NoteHandle, db->GetDbHandle(), NoteID);
}

void QDNoteBody::SetNoteType(DWORD notetype)
{
    QDAssert(NoteHandle != 0, "NoteHandle", __FILE__, __LINE__);
    NoteClass = (WORD)(notetype & 0xFFFFu);
    NoteTypeExt = (QDNOTETYPEEXT)((notetype >> 16) & 0xFF);
    // Setting the class of a note held open cannot fail: the handle is live and the member known.
    (void)PcNoteInfoSet(NoteHandle, NOTE_CLASS, &NoteClass);
}

BOOL QDNoteBody::IsDeleted() const
{
    DBHANDLE db = DbHandleOrZero();
    if (!db)
        QDThrow(QDERR_DATABASE_NOT_OPEN);
    WORD cls = 0;
    STATUS status = PcNoteLookupById(db, NoteID & ~NOTEID_DELETED, nullptr, nullptr, &cls);
    if (status == NOERROR)
        return FALSE;
    if (ERR(status) == ERR_NOTE_DELETED)
        return TRUE;
    QDThrow(QDPlatformStatus(status));
}

QDString QDNoteBody::GetAuthor()
{
    ThrowIfNotOpen();
    char buf[256];
    WORD length = 0;
    STATUS status = PcNoteGetAuthor(NoteHandle, buf, sizeof buf, &length, 0);
    if (ERR(status) == ERR_ITEM_NOT_FOUND)
        return QDString();
    if (status != NOERROR)
        QDThrow(QDPlatformStatus(status));
    return QDString(QDPlatformText(buf), length);
}

namespace {
QDDatetime StampOf(const TIMEDATE& stamp)
{
    return QDDatetime(stamp);
}
}  // namespace

QDDatetime QDNoteBody::GetCreated()
{
    ThrowIfNotOpen();
    ORIGINATORID oid{};
    // Header reads of a note held open cannot fail: the handle is live and the member known.
    (void)PcNoteInfoGet(NoteHandle, NOTE_OID, &oid);
    return StampOf(oid.note);
}

QDDatetime QDNoteBody::GetLastAccessed()
{
    ThrowIfNotOpen();
    TIMEDATE stamp{};
    // Header reads of a note held open cannot fail: the handle is live and the member known.
    (void)PcNoteInfoGet(NoteHandle, NOTE_ACCESSED, &stamp);
    return StampOf(stamp);
}

QDDatetime QDNoteBody::GetAddedToFile()
{
    ThrowIfNotOpen();
    TIMEDATE stamp{};
    // Header reads of a note held open cannot fail: the handle is live and the member known.
    (void)PcNoteInfoGet(NoteHandle, NOTE_ADDED_TO_FILE, &stamp);
    return StampOf(stamp);
}

DWORD QDNoteBody::GetNotePrivileges() const
{
    QDAssert(NoteHandle != 0, "NoteHandle", __FILE__, __LINE__);
    WORD privileges = 0;
    // Header reads of a note held open cannot fail: the handle is live and the member known.
    (void)PcNoteInfoGet(NoteHandle, NOTE_PRIVILEGES, &privileges);
    return privileges;
}

DWORD QDNoteBody::GetOpenFlags() const
{
    ThrowIfNotOpen();
    return OpenFlags;
}

BOOL QDNoteBody::IsModified()
{
    if (Modified)
        return TRUE;
    // A body not made yet has not been changed.
    for (QDPellumClass* p = Items->Bodies().GetFirst(); p; p = Items->Bodies().GetNext(p))
        if (static_cast<QDItemBody*>(p)->IsDirty())
            return Modified = TRUE;
    return FALSE;
}
