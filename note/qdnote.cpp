/*
 * qdnote.cpp: note types (class word and design type from "$Flags"), the note handle, its binding
 * without opening, and the factory that gives an open note the body that fits it. It reads no item
 * values; its rule: a note's body class is chosen here once, from its class and design type.
 */
#include <atomic>
#include <cstring>
#include <optional>

#include "qdnote.h"
#include "qdnotetype.h"

#include "pclist.h"

#include "pcmem.h"
#include "../core/scoped.h"
#include "itemcache.h"
#include "pcnoteread.h"

/* ---- Note types ---- */

int QDValidateNoteTypes(QDNOTETYPEEXT ext, WORD noteclass)
{
    if (noteclass & NOTE_CLASS_FORM)
        return ext >= 1 && ext <= 7;
    if (noteclass & NOTE_CLASS_VIEW)
        return ext == 14 || ext == 15;
    if (noteclass & NOTE_CLASS_FILTER)
        return ext >= 8 && ext <= 13;
    return ext == 0;
}

namespace {

/* The first of the flag characters present, by the order given, or 0. */
int FirstFlag(const QDString& flags, const char* order)
{
    for (int i = 0; order[i]; ++i) {
        DWORD position = 0;
        char one[2] = {order[i], 0};
        if (flags.FindChar(QDString(one), 0, &position) == 0)
            return i + 1;
    }
    return 0;
}

}  // namespace

QDNOTETYPEEXT _GetNoteTypeExt(QDString* flags, WORD noteclass)
{
    bool empty = !flags || flags->IsNull() || flags->GetLength() == 0;
    if (noteclass & NOTE_CLASS_FORM) {
        int found = empty ? 0 : FirstFlag(*flags, "UW#i@y");
        return (QDNOTETYPEEXT)(found ? found + 1 : 1);
    }
    if (noteclass & NOTE_CLASS_VIEW)
        return (QDNOTETYPEEXT)(!empty && FirstFlag(*flags, "G") ? 15 : 14);
    if (noteclass & NOTE_CLASS_FILTER) {
        static const QDNOTETYPEEXT kTypes[] = {11, 9, 10, 12, 13};
        int found = empty ? 0 : FirstFlag(*flags, "XstOm");
        return found ? kTypes[found - 1] : (QDNOTETYPEEXT)8;
    }
    return 0;
}

QDNOTETYPEEXT QDGetNoteTypeExt(NOTEHANDLE note, WORD noteclass, QDRESULT* status)
{
    if (status)
        *status = 0;
    if (!note) {
        if (status)
            *status = QDERR_INVALID_PARAMETER;
        return 0;
    }
    // Only forms, views and agents have design types (_GetNoteTypeExt): the flags of any other
    // note are neither read nor judged, so an item there of no use to the class never keeps the
    // note from opening.
    if (!(noteclass & (NOTE_CLASS_FORM | NOTE_CLASS_VIEW | NOTE_CLASS_FILTER)))
        return 0;
    WORD datatype = 0;
    BLOCKID value{};
    DWORD length = 0;
    STATUS found = PcItemInfo(note, "$Flags", 6, nullptr, &datatype, &value, &length);
    if (ERR(found) == ERR_ITEM_NOT_FOUND)
        return _GetNoteTypeExt(nullptr, noteclass);
    if (found != NOERROR || (datatype != TYPE_TEXT && datatype != TYPE_TEXT_LIST)) {
        if (status)
            *status = QDERR_CORRUPT;
        return 0;
    }
    if (length <= 2)
        return _GetNoteTypeExt(nullptr, noteclass);
    DWORD blocksize = 0;
    QDLockedBlock locked(value.pool, &blocksize);
    const BYTE* base = locked.As<const BYTE>();
    if (!base || (DWORD)value.offset + length > blocksize) {
        if (status)
            *status = QDERR_CORRUPT;
        return 0;
    }
    // A text list's data opens with its header: the flags are the text of its first entry.
    const char* text = reinterpret_cast<const char*>(base + value.offset + 2);
    DWORD textlength = length - 2;
    if (datatype == TYPE_TEXT_LIST) {
        WORD listsize = 0;
        WORD entrylength = 0;
        if (PcListValidate(text, FALSE, textlength, &listsize) != NOERROR ||
            PcListGetEntry(text, FALSE, 0, &text, &entrylength) != NOERROR) {
            text = "";
            entrylength = 0;
        }
        textlength = entrylength;
    }
    QDString flags(QDPlatformText(text), textlength);
    locked.Unlock();
    return _GetNoteTypeExt(&flags, noteclass);
}

namespace {
DWORD ComposeNoteType(WORD noteclass, QDNOTETYPEEXT ext)
{
    WORD cls = noteclass == 0x8004 || noteclass == 0x8008 ? noteclass : (WORD)(noteclass & 0x7FFF);
    return ((DWORD)ext << 16) | cls;
}
}  // namespace

DWORD QDBuildNoteType(const WORD noteclass, const QDNOTETYPEEXT ext, const NOTEHANDLE note, const DBHANDLE db,
                      const DWORD noteid)
{
    if (QDValidateNoteTypes(ext, noteclass))
        return ComposeNoteType(noteclass, ext);
    if (!(noteclass & (NOTE_CLASS_FORM | NOTE_CLASS_VIEW | NOTE_CLASS_FILTER)))
        return noteclass & 0x7FFF;
    NOTEHANDLE handle = note;
    bool opened = false;
    if (!handle) {
        if (!noteid || !db || PcNoteOpen(db, noteid, OPEN_SUMMARY, &handle) != NOERROR)
            return 0;
        opened = true;
    }
    if (!handle)
        return 0;
    WORD cls = 0;
    // A stale handle fails the "$Flags" read just below too, and every failure here gives 0.
    (void)PcNoteInfoGet(handle, NOTE_CLASS, &cls);
    QDRESULT status = 0;
    QDNOTETYPEEXT derived = QDGetNoteTypeExt(handle, cls, &status);
    if (opened)
        PcNoteClose(handle);
    if (status != 0 || !QDValidateNoteTypes(derived, cls))
        return 0;
    return ComposeNoteType(cls, derived);
}

/* ---- The note handle ---- */

namespace {

/* Notes read by binds and not yet opened, in the whole process: a program that keeps many notes
 * bound and never opens them holds no more than this many in memory (the binds after them only
 * look their notes up). */
constexpr int kMaxBoundReads = 64;
std::atomic<int> boundReads{0};

}  // namespace

QDNote::QDNote()
    : IDTable(nullptr), NoteID(0), LastModified{}, NoteClass(0), NoteTypeExt(0), OriginatorID{}, BoundRead(0)
{
}

QDNote::QDNote(QDDatabaseBody* db, DWORD noteid) : QDNote()
{
    if (!db)
        return;
    DBHANDLE dbhandle = db->GetDbHandle();
    STATUS status;
    // Most notes bound by id are opened next: the look-up reads the note along with its header.
    if (!(noteid & NOTEID_DELETED) && boundReads.fetch_add(1, std::memory_order_relaxed) < kMaxBoundReads) {
        status = PcNoteLookupOpen(dbhandle, noteid, &OriginatorID, &LastModified, &NoteClass, &BoundRead);
        if (!BoundRead)
            boundReads.fetch_sub(1, std::memory_order_relaxed);
    } else {
        if (!(noteid & NOTEID_DELETED))
            boundReads.fetch_sub(1, std::memory_order_relaxed);
        status = PcNoteLookupById(dbhandle, noteid & ~NOTEID_DELETED, &OriginatorID, &LastModified, &NoteClass);
    }
    if (ERR(status) == ERR_NOTE_DELETED)
        noteid |= NOTEID_DELETED;
    else if (status != NOERROR) {
        NoteClass = 0;
        QDThrow(QDPlatformStatus(status));
    }
    NoteID = noteid;
    Database = db;
}

QDNote::QDNote(const QDNote& other)
    : QDHandle<QDNoteBody>(other), Database(other.Database), IDTable(nullptr), NoteID(other.NoteID),
      LastModified(other.LastModified), NoteClass(other.NoteClass), NoteTypeExt(other.NoteTypeExt),
      OriginatorID(other.OriginatorID), BoundRead(0)
{
    SetIDTable(other.IDTable);
}

QDNote::~QDNote()
{
    DropBoundRead();
    SetIDTable(nullptr);
}

void QDNote::DropBoundRead()
{
    if (!BoundRead)
        return;
    // Closing a note nobody changed cannot fail in a way that matters here.
    PcNoteClose(BoundRead);
    BoundRead = 0;
    boundReads.fetch_sub(1, std::memory_order_relaxed);
}

NOTEHANDLE QDNote::TakeBoundRead(DBHANDLE db, QDFirstListing* listing)
{
    if (!BoundRead)
        return 0;
    BOOL current = FALSE;
    STATUS status = listing ? PcItemListIfCurrent(db, BoundRead, listing->Entries, listing->Views,
                                                  QDFirstListing::kChunk, listing->Names, sizeof listing->Names,
                                                  &listing->Count, &listing->Total, &listing->Stamp, &current)
                            : PcNoteIsCurrent(db, BoundRead, &current);
    if (status != NOERROR || !current) {
        DropBoundRead();
        return 0;
    }
    if (listing)
        listing->Note = BoundRead;
    NOTEHANDLE taken = BoundRead;
    BoundRead = 0;
    boundReads.fetch_sub(1, std::memory_order_relaxed);
    return taken;
}

QDNote& QDNote::operator=(const QDNote& other)
{
    if (this == &other)
        return *this;
    ValidateNoteType(other);
    DropBoundRead();
    QDHandle<QDNoteBody>::operator=(other);
    SetIDTable(nullptr);
    Database = other.Database;
    NoteID = other.NoteID;
    NoteClass = other.NoteClass;
    NoteTypeExt = other.NoteTypeExt;
    LastModified = other.LastModified;
    OriginatorID = other.OriginatorID;
    return *this;
}

QDNote& QDNote::operator=(QDNoteBody* newBody)
{
    if (!newBody) {
        Assign(static_cast<QDDatabaseBody*>(nullptr), (DWORD)0);
        return *this;
    }
    ValidateNoteType(newBody);
    DropBoundRead();
    SetIDTable(nullptr);
    NoteID = newBody->GetNoteID();
    Database = newBody->GetDatabaseBody();
    NoteClass = newBody->GetNoteClass();
    NoteTypeExt = newBody->GetNoteTypeExt();
    LastModified = newBody->GetLastModifiedTime();
    OriginatorID = *newBody->GetOriginatorID();
    QDHandle<QDNoteBody>::operator=(newBody);
    return *this;
}

BOOL QDNote::IsNull() const
{
    return NoteClass == 0 && !(NoteID & NOTEID_DELETED);
}

void QDNote::ValidateNoteType(const QDNote&) const {}
void QDNote::ValidateNoteType(const QDNoteBody*) const {}
void QDNote::ValidateNoteType(DWORD) const {}

void QDNote::Unbind()
{
    DropBoundRead();
    DeleteBody();
    NoteClass = 0;
    NoteTypeExt = 0;
    Database = static_cast<QDDatabaseBody*>(nullptr);
    NoteID = 0;
    SetIDTable(nullptr);
}

void QDNote::Assign(QDDatabaseBody* db, DWORD noteid)
{
    Unbind();
    if (!db)
        return;
    DBHANDLE dbhandle = db->GetDbHandle();
    WORD cls = 0;
    STATUS status = PcNoteLookupById(dbhandle, noteid & ~NOTEID_DELETED, &OriginatorID, &LastModified, &cls);
    BindLookedUp(db, status, cls, noteid);
}

void QDNote::BindLookedUp(QDDatabaseBody* db, STATUS status, WORD cls, DWORD noteid)
{
    if (ERR(status) == ERR_NOTE_DELETED)
        noteid |= NOTEID_DELETED;
    else if (status != NOERROR)
        QDThrow(QDPlatformStatus(status));
    NoteClass = cls;
    NoteTypeExt = (QDNOTETYPEEXT)((QDBuildNoteType(cls, 0, 0, db->GetDbHandle(), noteid & ~NOTEID_DELETED) >> 16) & 0xFF);
    NoteID = noteid;
    Database = db;
    QDRESULT check = CheckNoteType();
    if (check != 0) {
        Unbind();
        QDThrow(check);
    }
}

void QDNote::Assign(QDDatabaseBody* db, const UNIVERSALNOTEID* unid)
{
    Unbind();
    if (!db)
        return;
    DBHANDLE dbhandle = db->GetDbHandle();
    WORD cls = 0;
    DWORD noteid = 0;
    STATUS status = PcNoteLookupByUnid(dbhandle, unid, &noteid, &OriginatorID, &LastModified, &cls);
    BindLookedUp(db, status, cls, noteid);
}

void QDNote::Assign(QDDatabaseBody* db, NOTEHANDLE notehandle)
{
    Unbind();
    QDAssert(db != nullptr, "db", __FILE__, __LINE__);
    NOTEID id = 0;
    ORIGINATORID oid{};
    WORD cls = 0;
    TIMEDATE modified{};
    // The header in one read. The caller's handle may be stale: say so, rather than let the
    // "$Flags" read below call the note corrupt.
    if (STATUS status = PcNoteIdentity(notehandle, &id, &oid, &cls, &modified))
        QDThrow(QDPlatformStatus(status));
    QDRESULT flagsRead = 0;
    QDNOTETYPEEXT ext = QDGetNoteTypeExt(notehandle, cls, &flagsRead);
    ValidateNoteType((DWORD)cls | ((DWORD)ext << 16));
    Database = db;
    NoteClass = cls;
    NoteTypeExt = ext;
    QDRESULT status = 0;
    {
        // The body is made from the design type just read; flags that did not read are read
        // again there, which reports them.
        std::optional<QDNoteTypeHint> hint;
        if (flagsRead == 0)
            hint.emplace(notehandle, cls, ext);
        status = CreateNoteBody(db, (DWORD)cls | ((DWORD)ext << 16), notehandle, 0, FALSE);
    }
    if (status != 0) {
        Database = static_cast<QDDatabaseBody*>(nullptr);
        NoteClass = 0;
        NoteTypeExt = 0;
        QDThrow(status);
    }
    NoteID = id;
    OriginatorID = oid;
    LastModified = modified;
}

void QDNote::SetIDTable(QDIDTable* table)
{
    if (table == IDTable)
        return;
    QDIDTable* old = IDTable;
    IDTable = table;
    if (table)
        table->AddReference();
    QDBody::ReleaseReference(old);
}

QDRESULT QDNote::Open(DWORD flags)
{
    if (body())
        return body()->Open(flags);
    return OpenBody(flags);
}

QDRESULT QDNote::OpenBody(DWORD flags)
{
    return CreateNoteBody(flags, 0, FALSE);
}

QDRESULT QDNote::CreateNoteBody(DWORD flags, DWORD viewflags, int useviewflags)
{
    if (body())
        return 0;
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    QDDatabaseBody* db = Database.GetDatabaseBody();
    if (!db || !db->IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (flags > 0xFFFF)
        return QDReport(QDERR_INVALID_PARAMETER);
    // The note the bind read serves while the file is unchanged, for the check of its design type
    // as for the open; otherwise the note is read now. One look at the file answers both.
    // A note taken is listed by the same call, for its body's open to start from.
    QDFirstListing listing;
    NOTEHANDLE handle = TakeBoundRead(db->GetDbHandle(), &listing);
    const bool bound = handle != 0;
    QDRESULT check = 0;
    try {
        ValidateNoteType(QDBuildNoteType(NoteClass, NoteTypeExt, handle, db->GetDbHandle(), NoteID));
    } catch (QDRESULT status) {
        check = status;
    }
    if (check != 0) {
        if (handle)
            PcNoteClose(handle);
        return QDReport(check);
    }
    QDAssert(NoteID != 0, "NoteID", __FILE__, __LINE__);
    STATUS status = handle ? NOERROR : PcNoteOpen(db->GetDbHandle(), NoteID, (WORD)flags, &handle);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    // The bind's read is of the note as it still stands, and its class is the one the bind took
    // from the same read; a note read now may have changed its class since the bind.
    WORD cls = NoteClass;
    // Header reads of a note held open cannot fail: the handle is live and the member known.
    if (!bound)
        (void)PcNoteInfoGet(handle, NOTE_CLASS, &cls);
    if ((cls & 0x7FFF) != (NoteClass & 0x7FFF)) {
        PcNoteClose(handle);
        return QDReport(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    }
    // The bind's read, still current, holds the header the bind took from it: the body takes it
    // from there rather than asking the note again.
    std::optional<QDNoteIdentityHint> identity;
    if (bound)
        identity.emplace(handle, NoteID, OriginatorID, NoteClass, LastModified);
    return CreateNoteBody(db, cls, handle, viewflags, useviewflags);
}

QDRESULT QDNote::CreateNoteBody(QDDatabaseBody* db, DWORD notetype, NOTEHANDLE notehandle, DWORD, int)
{
    QDRESULT status = 0;
    // The design type a caller has just read serves (Assign); otherwise the note's flags are read.
    const QDNoteTypeHint* known = QDNoteTypeHint::For(notehandle, (WORD)(notetype & 0xFFFF));
    QDNOTETYPEEXT ext = known ? known->Ext : QDGetNoteTypeExt(notehandle, (WORD)(notetype & 0xFFFF), &status);
    NoteTypeExt = ext;
    if (status == 0 && !QDValidateNoteTypes(ext, NoteClass))
        status = QDERR_INCORRECT_NOTE_TYPE_SPECIFIED;
    if (status != 0) {
        PcNoteClose(notehandle);
        return QDReport(status);
    }
    // The database's factory picks the body class that fits the note.
    QDNoteTypeHint hint(notehandle, (WORD)(notetype & 0xFFFF), ext);
    QDNoteBody* made = db->CreateNoteBody(notetype, notehandle, &status);
    if (!made)
        return QDReport(status);
    QDHandle<QDNoteBody>::operator=(made);
    if (IDTable)
        return IDTable->AddNoteBody(made);
    return 0;
}

QDRESULT QDNote::Close()
{
    DropBoundRead();
    QDRESULT result = QDWARN_NOT_OPEN;
    QDNoteBody* note = body();
    bool forget = false;
    if (note && note->IsOpen()) {
        NOTEHANDLE handle = note->GetNoteHandle();
        NOTEID id = NoteID;
        ORIGINATORID oid = OriginatorID;
        WORD cls = NoteClass;
        TIMEDATE modified = LastModified;
        // The body's own open handle; were it stale, the handle's known header stays as it was.
        (void)PcNoteIdentity(handle, &id, &oid, &cls, &modified);
        NoteID = id;
        forget = NoteID == 0 || note->GetDeleteOnClose();
        if (!forget) {
            OriginatorID = oid;
            NoteClass = cls;
            LastModified = modified;
        }
        result = note->Close();
    }
    if (note && IDTable)
        (void)IDTable->RemoveNoteBody(note);  // a release: the note is let go whatever the table says
    if (note && (forget || !note->IsRetainedAfterClose()))
        DeleteBody();
    if (forget)
        Unbind();
    SetIDTable(nullptr);
    return result;
}

BOOL QDNote::IsOpen() const
{
    return body() && body()->IsOpen();
}

NOTEHANDLE QDNote::GetNoteHandle(int keep)
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    QDNoteBody* note = body();
    if (!note || !note->IsOpen())
        QDThrow(QDERR_NOTE_NOT_OPEN);
    NOTEHANDLE handle = note->GetNoteHandle();
    if (keep) {
        QDThrowIfError(note->Sync());
        return handle;
    }
    if (IDTable)
        (void)IDTable->RemoveNoteBody(note);  // the handle is the caller's now, whatever the table says
    note->Reset();
    Unbind();
    return handle;
}

DWORD QDNote::GetNoteID() const
{
    if (body())
        return body()->GetNoteID();
    return NoteID;
}

const UNIVERSALNOTEID* QDNote::GetUniversalID() const
{
    if (!body() && IsNull())
        QDThrow(QDERR_NO_BODY);
    const ORIGINATORID* oid = body() ? body()->GetOriginatorID() : &OriginatorID;
    return reinterpret_cast<const UNIVERSALNOTEID*>(oid);
}

const ORIGINATORID* QDNote::GetOriginatorID() const
{
    if (!body() && IsNull())
        QDThrow(QDERR_NO_BODY);
    return body() ? body()->GetOriginatorID() : &OriginatorID;
}

QDDatetime QDNote::GetLastModified() const
{
    if (!body() && IsNull())
        QDThrow(QDERR_NO_BODY);
    return QDDatetime(body() ? body()->GetLastModifiedTime() : LastModified);
}

DWORD QDNote::GetNoteType() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    if (body())
        return body()->GetNoteType();
    QDDatabaseBody* db = Database.GetDatabaseBody();
    if (!db || !db->IsOpen())
        return 0;
    // The bind's read answers only while the file has taken no commit since: "$Flags" may have
    // changed, and a stale read would give the design type the note had at the bind.
    NOTEHANDLE read = 0;
    BOOL current = FALSE;
    if (BoundRead && PcNoteIsCurrent(db->GetDbHandle(), BoundRead, &current) == NOERROR && current)
        read = BoundRead;
    return QDBuildNoteType(NoteClass, NoteTypeExt, read, db->GetDbHandle(), NoteID);
}

BOOL QDNote::IsDeleted()
{
    if (body())
        return body()->IsDeleted();
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    if (NoteID & NOTEID_DELETED)
        return TRUE;
    QDDatabaseBody* db = Database.GetDatabaseBody();
    if (!db || !db->IsOpen())
        QDThrow(QDERR_DATABASE_NOT_OPEN);
    WORD cls = 0;
    STATUS status = PcNoteLookupById(db->GetDbHandle(), NoteID, nullptr, nullptr, &cls);
    if (status == NOERROR)
        return FALSE;
    if (ERR(status) == ERR_NOTE_DELETED) {
        NoteID |= NOTEID_DELETED;
        return TRUE;
    }
    QDThrow(QDPlatformStatus(status));
}

QDRESULT QDNote::CheckNoteType() const
{
    try {
        ValidateNoteType(GetNoteType());
    } catch (QDRESULT status) {
        return status;
    }
    return 0;
}

/* The operations the handle passes to its body: a value throws why the body cannot be reached
 * (NoteStatus), a status reports it. */
#define QDNOTE_VALUE(Type, Name, Params, Call)                                                     \
    Type QDNote::Name Params                                                                       \
    {                                                                                              \
        return ForwardValueUnless(NoteStatus(), [&](QDNoteBody* note) { return note->Call; });     \
    }
#define QDNOTE_RESULT(Name, Params, Call)                                                          \
    QDRESULT QDNote::Name Params                                                                   \
    {                                                                                              \
        return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) { return note->Call; });    \
    }

QDNOTE_VALUE(BOOL, IsSigned, (), IsSigned())
QDNOTE_VALUE(BOOL, IsEncrypted, (), IsEncrypted())
QDNOTE_VALUE(QDString, GetVerifier, (), GetVerifier())
QDNOTE_VALUE(QDString, GetSigner, (), GetSigner())
QDNOTE_VALUE(DWORD, GetSize, (), GetSize())
QDNOTE_VALUE(QDDatetime, GetLastAccessed, (), GetLastAccessed())
QDNOTE_VALUE(QDDatetime, GetCreated, (), GetCreated())
QDNOTE_VALUE(QDString, GetAuthor, (), GetAuthor())
QDNOTE_VALUE(QDDatetime, GetAddedToFile, (), GetAddedToFile())
QDNOTE_VALUE(BOOL, HasItem, (const QDString& name), HasItem(name))
QDNOTE_VALUE(DWORD, GetItemType, (const QDString& name), GetItemType(name))
QDNOTE_VALUE(DWORD, GetItemCount, (), GetItemCount())
QDNOTE_VALUE(BOOL, HasLinks, (), HasLinks())
QDNOTE_VALUE(BOOL, HasAttachments, (), HasAttachments())
QDNOTE_VALUE(BOOL, HasOLEObjects, (), HasOLEObjects())
QDNOTE_VALUE(BOOL, IsModified, (), IsModified())
QDNOTE_VALUE(QDString, GetName, (), GetName())
QDNOTE_VALUE(QDString, GetAlias, (), GetAlias())
QDNOTE_RESULT(Sign, (), Sign())
QDNOTE_RESULT(Unsign, (), Unsign())
QDNOTE_RESULT(Encrypt, (const QDText& keys), Encrypt(keys))
QDNOTE_RESULT(Encrypt, (const QDString& key), Encrypt(key))
QDNOTE_RESULT(Encrypt, (QDENCRYPTOPTION option), Encrypt(option))
QDNOTE_RESULT(Decrypt, (), Decrypt())
QDNOTE_RESULT(GetItem, (const QDString& name, QDItem* item), GetItem(name, item))
QDNOTE_RESULT(Save, (WORD flags), Save(flags))
QDNOTE_RESULT(RefreshObjectFromNoteHandle, (), RefreshItems())
QDNOTE_RESULT(RefreshNoteHandleFromObject, (), Sync())
#undef QDNOTE_VALUE
#undef QDNOTE_RESULT
