/*
 * qdnotesec.cpp: saving a note body and protecting it: signing, encryption for readers and
 * decryption with the session's keys. The keys and the cryptography are the platform's; its rule:
 * each platform step that rewrites items ends in a refresh, so no cached body outlives its value.
 */
#include <cstring>
#include <string>

#include "qdnote.h"

#include "pcenv.h"
#include "pcident.h"
#include "pcnoteread.h"
#include "itemcache.h"

namespace {

constexpr char kSignature[] = ITEM_NAME_SIGNATURE;
constexpr char kEncryptionKeys[] = ITEM_NAME_ENCRYPTION_KEYS;
constexpr WORD kExpandingClasses = 0x0503;

void PutWord(std::string& out, size_t word)
{
    out += char(word & 0xFF);
    out += char((word >> 8) & 0xFF);
}

void Wipe(void* bytes, size_t size)
{
    volatile BYTE* p = static_cast<volatile BYTE*>(bytes);
    while (size--)
        *p++ = 0;
}

}  // namespace

QDRESULT QDNoteBody::Sync()
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    // Bodies not made yet hold no changes; once one does, they are written in the note's order,
    // so every body is made first.
    if (Items->Waiting())
        for (QDPellumClass* p = Items->Bodies().GetFirst(); p; p = Items->Bodies().GetNext(p))
            if (static_cast<QDItemBody*>(p)->IsDirty()) {
                MakePendingBodies();
                break;
            }
    for (QDPellumClass* p = Items->Bodies().GetFirst(); p; p = Items->Bodies().GetNext(p)) {
        QDItemBody* body = static_cast<QDItemBody*>(p);
        if (body != FontTable && body->IsDirty()) {
            QDRESULT status = body->Save(nullptr);
            if (QDIsError(status))
                return QDReport(status);
        }
    }
    if (FontTable && FontTable->IsDirty()) {
        QDRESULT status = FontTable->Save(nullptr);
        if (QDIsError(status))
            return QDReport(status);
    }
    return 0;
}

/* A signed note is signed last, after its lists are compacted (and, for the classes that keep
 * signed values as lists, expanded again by the signing), so that the stored items are exactly
 * those the signature covers. */
QDRESULT QDNoteBody::Save(WORD flags)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    QDDatabaseBody* db = Database.GetDatabaseBody();
    if (db && db->IsOpen() && db->GetDelayCommit())
        flags |= UPDATE_NOCOMMIT;
    // While the cache holds every item, a signature would have a body there: the note is not asked.
    if (!Signed)
        Signed = Items->HoldsAll(NoteHandle) ? Items->HasName(kSignature, sizeof kSignature - 1) : IsSigned();
    QDRESULT status = Sync();
    if (QDIsError(status))
        return QDReport(status);
    for (QDPellumClass* p = Cache().GetFirst(); p; p = Items->Bodies().GetNext(p)) {
        status = static_cast<QDItemBody*>(p)->CompactOrExpand();
        if (QDIsError(status))
            return QDReport(status);
    }
    if (Signed && QDIsError(status = Sign()))
        return QDReport(status);
    STATUS updated = PcNoteUpdate(NoteHandle, flags);
    if (updated != NOERROR)
        return QDReport(QDPlatformStatus(updated));
    // Header reads of a note held open cannot fail: the handle is live. One call for the three.
    (void)PcNoteIdentity(NoteHandle, &NoteID, &OriginatorID, nullptr, &LastModified);
    DeleteOnClose = FALSE;
    Modified = FALSE;
    return 0;
}

BOOL QDNoteBody::ExpandWhenSigning() const
{
    if (NoteClass & kExpandingClasses)
        return TRUE;
    if (NoteClass & NOTE_CLASS_FORM)
        return PcItemInfo(NoteHandle, "$ECLObject", 10, nullptr, nullptr, nullptr, nullptr) != NOERROR;
    return FALSE;
}

QDRESULT QDNoteBody::Sign()
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    QDRESULT status = Sync();
    if (QDIsError(status))
        return QDReport(status);
    if (ExpandWhenSigning()) {
        for (QDPellumClass* p = Cache().GetFirst(); p; p = Items->Bodies().GetNext(p)) {
            QDItemBody* body = static_cast<QDItemBody*>(p);
            WORD type = body->GetDataType();
            if ((body->GetItemFlags() & ITEM_SIGN) && (type == TYPE_TEXT || type == TYPE_NUMBER || type == TYPE_TIME)) {
                status = body->ExpandToList();
                if (QDIsError(status))
                    return QDReport(status);
            }
        }
        // The expanded lists are written like any other change, so that they are what is signed.
        if (QDIsError(status = Sync()))
            return QDReport(status);
    }
    STATUS signedStatus = PcSignatureAdd(NoteHandle);
    if (signedStatus != NOERROR)
        return QDReport(QDPlatformStatus(signedStatus));
    // The platform seals a decrypted note's values again before signing them.
    Signed = TRUE;
    Decrypted = FALSE;
    Modified = TRUE;
    return RefreshItems();
}

QDRESULT QDNoteBody::Unsign()
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    STATUS status = PcSignatureRemove(NoteHandle);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    Modified = TRUE;
    Signed = FALSE;
    if (QDItemBody* body = GetItemBody(kSignature, sizeof kSignature - 1)) {
        QDRESULT removed = RemoveItem(body);
        if (QDIsError(removed))
            return QDReport(removed);
    }
    return 0;
}

QDRESULT QDNoteBody::Encrypt(QDENCRYPTOPTION option)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (option != QDENCRYPTOPTION_0 && option != QDENCRYPTOPTION_1)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRESULT status = Sync();
    if (QDIsError(status))
        return QDReport(status);
    NOTEHANDLE encrypted = 0;
    STATUS made = PcNoteEncrypt(NoteHandle, (WORD)option, &encrypted);
    if (made != NOERROR)
        return QDReport(QDPlatformStatus(made));
    // The cached bodies are rebound to the copy before the old note goes, so that none of them
    // ever points into a closed note's memory.
    NOTEHANDLE old = NoteHandle;
    NoteHandle = encrypted;
    Modified = TRUE;
    Decrypted = FALSE;
    status = RefreshItems();
    PcNoteClose(old);
    return status;
}

QDRESULT QDNoteBody::Encrypt(const QDText& keys)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    DWORD count = keys.GetCount();
    if (count == 0)
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (QDString(keys[0]).IsNull())
        return QDReport(QDERR_NULL_STRING);
    // The readers' names replace every item of that name, all or nothing: a name whose old item
    // cannot go leaves the note (and its cache) as it was, unencrypted, and says why.
    std::string value;
    PutWord(value, TYPE_TEXT_LIST);
    PutWord(value, count);
    std::string texts;
    for (DWORD i = 0; i < count; ++i) {
        QDString entry(keys[i]);
        const char* bytes = entry.GetBuf();
        size_t length = entry.GetBufLength();
        PutWord(value, length);
        texts.append(bytes, length);
    }
    value += texts;
    constexpr WORD kNameLength = sizeof kEncryptionKeys - 1;
    BLOCKID item{}, stored{};
    if (QDRESULT replaced =
            ReplaceAllItems(kEncryptionKeys, kNameLength, ITEM_SUMMARY, value.data(), (DWORD)value.size(), &item, &stored))
        return replaced;
    // The new item has its body in the cache whether or not the encryption goes through.
    CreateItemBody(item, TYPE_TEXT_LIST, ITEM_SUMMARY, stored, (DWORD)value.size());
    return Encrypt(QDENCRYPTOPTION_0);
}

QDRESULT QDNoteBody::Encrypt(const QDString& key)
{
    if (key.IsNull())
        return QDReport(QDERR_NULL_STRING);
    QDText keys;
    keys << key;
    return Encrypt(keys);
}

/* Decryption opens the values in memory only: the stored note stays encrypted and an update
 * encrypts them again, so the note is not marked modified. */
QDRESULT QDNoteBody::Decrypt()
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    QDRESULT synced = Sync();
    if (QDIsError(synced))
        return QDReport(synced);
    ENCRYPTION_KEY key{};
    STATUS status = PcNoteDecrypt(NoteHandle, 0, &key);
    if (status == NOERROR)
        std::memcpy(DecryptionKey, key.bytes, sizeof DecryptionKey);
    Wipe(&key, sizeof key);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    Decrypted = TRUE;
    return RefreshItems();
}

BOOL QDNoteBody::IsSigned()
{
    ThrowIfNotOpen();
    BOOL found = FALSE;
    QDThrowIfError(QDPlatformStatus(PcNoteProtectionFlags(NoteHandle, &found, nullptr)));
    return found;
}

BOOL QDNoteBody::IsEncrypted()
{
    ThrowIfNotOpen();
    BOOL found = FALSE;
    QDThrowIfError(QDPlatformStatus(PcNoteProtectionFlags(NoteHandle, nullptr, &found)));
    return found;
}

QDString QDNoteBody::GetSigner()
{
    ThrowIfNotOpen();
    char name[MAXUSERNAME + 1] = {0};
    STATUS status = PcSignatureVerify(NoteHandle, 0, 0, name, nullptr);
    if (status != NOERROR)
        QDThrow(QDPlatformStatus(status));
    return QDString(QDPlatformText(name));
}

QDString QDNoteBody::GetVerifier()
{
    ThrowIfNotOpen();
    char name[MAXUSERNAME + 1] = {0};
    STATUS status = PcSignatureVerify(NoteHandle, 0, 0, nullptr, name);
    if (status != NOERROR)
        QDThrow(QDPlatformStatus(status));
    return QDString(QDPlatformText(name));
}
