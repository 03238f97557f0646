/*
 * notecrypt.cpp: signatures and sealed items of notes. A signature ("$Signature") covers the
 * note's universal id, the signer and the names and values of the items flagged ITEM_SIGN; sealed
 * items carry their value under a per-note key that "$Seal" items hold sealed for each reader. It
 * reads no ID file (idfile.cpp does); its rule: a signature that does not verify is a status.
 */
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "identity.h"
#include "item.h"
#include "note.h"
#include "pcenv.h"
#include "pcident.h"
#include "pcreg.h"
#include "pctime.h"
#include "settings.h"

namespace ipellum {
namespace {

/* A signature of an identity with certificates (version 2) carries them after the signature, so
 * that a reader can tell who certified the signer. */
constexpr unsigned char FormatVersion = 1, FormatWithCertificates = 2;
// Bounds the walk in CertifierOf. Certificates that name each other's keys in a circle would
// otherwise keep that loop running forever.
constexpr size_t MaxChain = 8;
// Comes to 5, so the signer's name starts at offset 5 of a "$Signature" value.
constexpr size_t SignatureFixed = 2 + 1 + 2;  // type word, version, name length

// Compares without regard to case. The casts to unsigned char are needed because tolower is
// undefined for negative values, which a plain char holds for bytes above 127 where char is
// signed.
bool SameItemName(const std::string& name, const char* wanted)
{
    size_t length = std::strlen(wanted);
    if (name.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower((unsigned char)name[i]) != std::tolower((unsigned char)wanted[i]))
            return false;
    return true;
}

// These items stay out of both the signed message and the sealing: a signature cannot cover its
// own bytes, and a "$Seal" item has to be readable before the note key is known.
bool IsProtectionItem(const Item& item)
{
    return SameItemName(item.name, ITEM_NAME_SIGNATURE) || SameItemName(item.name, ITEM_NAME_SEAL);
}

// Copies the bytes out, type word first, so that callers can go on using them after the item is
// replaced or removed. An item whose value cannot be locked gives an empty string.
std::string ValueOf(const Item& item)
{
    const unsigned char* value = LockValue(item);
    std::string bytes(value ? (const char*)value : "", value ? item.valueLength : 0);
    UnlockValue(item);
    return bytes;
}

// Reads the type word low byte first: bytes 34 12 (hex) give 0x1234. A value too short to hold one
// gives 0.
WORD TypeOf(const std::string& value)
{
    return value.size() < 2 ? 0 : WORD((unsigned char)value[0] | ((unsigned char)value[1] << 8));
}

void PutWord(std::string& out, WORD value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char(value >> 8));
}
// Writes the low byte first whatever the machine's own order, so 0x01020304 becomes 04 03 02 01.
// Signed messages must come out identical on every machine, or signatures would not verify
// elsewhere.
void PutDword(std::string& out, DWORD value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((value >> shift) & 0xFF));
}
// Does no range check: the caller must know that at + 1 lies inside bytes.
WORD GetWord(const std::string& bytes, size_t at)
{
    return WORD((unsigned char)bytes[at] | ((unsigned char)bytes[at + 1] << 8));
}

/* What a signature signs: the universal id, the signer and its key, then every signed item. */
std::string SignedMessage(const Note& note, const std::string& signer, const Key32& signPublic)
{
    // The fixed label keeps a signature made here from being taken for one the same key made over
    // some other kind of data. Signing and verifying both build their message here, so a change to
    // any byte of it invalidates the signatures already stored.
    std::string message = "pellum-signature-1";
    for (const TIMEDATE& part : {note.oid.file, note.oid.note}) {
        PutDword(message, part.time);
        PutDword(message, part.date);
    }
    // Each variable part is preceded by its length, so that bytes cannot move between neighbours
    // unnoticed: name "ab" with value "c" gives a different message from name "a" with value "bc".
    PutWord(message, (WORD)signer.size());
    message += signer;
    message.append((const char*)signPublic.data(), signPublic.size());
    for (const auto& item : note.items) {
        // Items are taken in the order they stand in the note, so reordering signed items changes
        // the message, as does setting or clearing ITEM_SIGN on one. Items without the flag may
        // change freely.
        if (!(item->flags & ITEM_SIGN) || IsProtectionItem(*item))
            continue;
        PutWord(message, (WORD)item->name.size());
        message += item->name;
        std::string value = ValueOf(*item);
        PutDword(message, (DWORD)value.size());
        message += value;
    }
    return message;
}

// The parts of a "$Signature" value as read, before anything has been verified. The list of
// certificates is empty for version 1 and holds at least one for version 2.
struct ParsedSignature {
    std::string signer;
    Key32 signPublic{};
    Signature64 signature{};
    std::vector<std::string> certificates;
};

// Checks the layout and splits the value, without judging the signature. After the fixed part come
// the name, 32 bytes of public key and 64 of signature; version 2 adds a count word and then each
// certificate behind its own length word.
std::optional<ParsedSignature> ParseSignature(const std::string& value)
{
    if (value.size() < SignatureFixed || TypeOf(value) != TYPE_SIGNATURE)
        return std::nullopt;
    unsigned char version = (unsigned char)value[2];
    if (version != FormatVersion && version != FormatWithCertificates)
        return std::nullopt;
    size_t nameLength = GetWord(value, 3);
    // For a 10-byte name this is 5 + 10 + 32 + 64 = 111. A version 1 value must have exactly that
    // size; a version 2 value continues from there with the certificate count.
    size_t end = SignatureFixed + nameLength + 32 + 64;
    if (value.size() < end || (version == FormatVersion && value.size() != end))
        return std::nullopt;
    ParsedSignature parsed;
    parsed.signer = value.substr(SignatureFixed, nameLength);
    std::memcpy(parsed.signPublic.data(), value.data() + SignatureFixed + nameLength, 32);
    std::memcpy(parsed.signature.data(), value.data() + SignatureFixed + nameLength + 32, 64);
    if (version == FormatWithCertificates) {
        if (value.size() - end < 2)
            return std::nullopt;
        size_t count = GetWord(value, end), at = end + 2;
        for (size_t i = 0; i < count; ++i) {
            // The position never passes the end of the value, so the first subtraction cannot
            // wrap, and the second is evaluated once two bytes are known to be left. That also
            // covers the GetWord call.
            if (value.size() - at < 2 || value.size() - at - 2 < GetWord(value, at))
                return std::nullopt;
            size_t length = GetWord(value, at);
            parsed.certificates.push_back(value.substr(at + 2, length));
            at += 2 + length;
        }
        // Refuses leftover bytes and a count of zero. CertifierOf takes the first certificate
        // without asking whether there is one, and relies on this.
        if (at != value.size() || parsed.certificates.empty())
            return std::nullopt;
    }
    return parsed;
}

/* Who certified the signer: the issuer of its certificate, when a chain of the certificates it
 * sent leads from its key to a certifier this session trusts. The signer's own key and name must
 * be those its first certificate names. */
STATUS CertifierOf(const ParsedSignature& parsed, std::string& certifier)
{
    std::vector<Certificate> chain;
    for (const std::string& bytes : parsed.certificates) {
        Certificate certificate;
        if (ReadCertificate(bytes, certificate) != NOERROR)
            return ERR_CERT_DAMAGED;
        chain.push_back(certificate);
    }
    // The list must not be empty. It is no longer changed from here on, so this reference and the
    // pointers taken below stay valid.
    const Certificate& own = chain.front();
    // Ties the certificate to the key that made the signature and to the name it claims; otherwise
    // a certificate belonging to someone else could be attached to it.
    if (own.kind != CertOwn || own.subjectSign != parsed.signPublic || !SameName(own.subject, parsed.signer))
        return ERR_CERT_FOREIGN;
    std::vector<std::pair<std::string, Key32>> trusted = TrustedCertifiers();
    auto isTrusted = [&](const Key32& key) {
        for (const auto& [name, trustedKey] : trusted)
            if (trustedKey == key)
                return true;
        return false;
    };
    // Climbs from the signer's certificate towards a trusted key. If key A issued it and trusted
    // key T issued A's, the first pass finds A untrusted and moves to A's certificate, and the
    // second finds T trusted. The certifier returned is still the signer's direct issuer, A, not
    // T.
    const Certificate* current = &own;
    for (size_t depth = 0; depth < MaxChain; ++depth) {
        if (isTrusted(current->issuerSign)) {
            certifier = own.issuer;
            return NOERROR;
        }
        const Certificate* next = nullptr;
        // Looks for the certificate whose subject key is the current issuer key. Leaving out the
        // current one stops a self-issued certificate from being its own next step.
        for (const Certificate& candidate : chain)
            if (&candidate != current && candidate.subjectSign == current->issuerSign)
                next = &candidate;
        if (!next)
            break;
        current = next;
    }
    return ERR_CERT_UNTRUSTED;
}

/* Replaces the value of the item at index, keeping its name, flags, place and modified time. */
STATUS ReplaceValue(NOTEHANDLE handle, Note& note, size_t index, const std::string& value)
{
    // The list holds pointers to items, so this reference outlives any growth of the list when the
    // copy is added. It ends with RemoveItem, which is why the modified time is carried over
    // before that call.
    Item& old = *note.items[index];
    // The new item is added before the old one goes, so a failure here leaves the note with its
    // original value.
    if (STATUS status = AddItemCopy(handle, note, old.flags, old.name, value.data(), (DWORD)value.size(), nullptr))
        return status;
    note.items.back()->modified = old.modified;
    if (STATUS status = RemoveItem(note, index)) {
        (void)RemoveItem(note, note.items.size() - 1, true);  // undoing the copy; the failure is reported
        return status;
    }
    // Moves the new item from the end into the old one's place. With items A B C and index 1, the
    // list goes A B C B', then A C B', then A B' C. Callers that loop by index depend on this, and
    // so does the order of the signed message.
    std::rotate(note.items.begin() + (ptrdiff_t)index, note.items.end() - 1, note.items.end());
    return NOERROR;
}

/* The key that wraps the note key for one reader, from the X25519 secret and both public keys. */
Key32 WrapKey(const Key32& shared, const Key32& ephemeral, const Key32& reader)
{
    // Hashing both public keys along with the secret binds the wrapping key to this one exchange
    // and this one reader. SealNoteKey and OpenNoteKey must pass them in the same order, or they
    // arrive at different keys.
    std::string input = "pellum-seal-1";
    input.append((const char*)shared.data(), 32);
    input.append((const char*)ephemeral.data(), 32);
    input.append((const char*)reader.data(), 32);
    Key32 key = Sha256(input);
    // The input contains the shared secret. OPENSSL_cleanse is used because a compiler may drop a
    // plain memset on a buffer that is about to be freed.
    OPENSSL_cleanse(input.data(), input.size());
    return key;
}

/* "$Seal": type word, version, u16 name length, the reader's name, 32 bytes ephemeral public key,
 * 12 bytes nonce, the sealed note key (32 bytes and the 16-byte tag). */
bool SealNoteKey(const Key32& noteKey, const std::string& reader, const Key32& readerKey, std::string& out)
{
    // A new ephemeral key pair is made for each call, so each "$Seal" item has its own wrapping
    // key. Its public half travels in the item, and the reader derives the same secret from that
    // and its own private key.
    Key32 ephemeral, ephemeralPublic, shared;
    unsigned char nonce[GcmNonceSize];
    if (!RandomBytes(ephemeral.data(), 32) || !SealPublicKey(ephemeral, ephemeralPublic) ||
        !SharedSecret(ephemeral, readerKey, shared) || !RandomBytes(nonce, GcmNonceSize))
        return false;
    Key32 wrap = WrapKey(shared, ephemeralPublic, readerKey);
    std::string sealed;
    // The reader's name goes in as associated data: it stays legible, but altering it in the item
    // makes opening fail.
    bool ok = GcmSeal(wrap, nonce, reader, std::string_view((const char*)noteKey.data(), 32), sealed);
    // Wiped before the result is looked at, so that a failed seal leaves no keys behind either.
    OPENSSL_cleanse(ephemeral.data(), 32);
    OPENSSL_cleanse(shared.data(), 32);
    OPENSSL_cleanse(wrap.data(), 32);
    if (!ok)
        return false;
    out.clear();
    PutWord(out, TYPE_SEALED_KEY);
    out += char(FormatVersion);
    PutWord(out, (WORD)reader.size());
    out += reader;
    out.append((const char*)ephemeralPublic.data(), 32);
    out.append((const char*)nonce, GcmNonceSize);
    out += sealed;
    return true;
}

// Gives the name a "$Seal" item is meant for, which needs no key, or nothing when the layout is
// wrong. The size must match exactly: a 10-byte name needs 5 + 10 + 32 + 12 + 32 + 16 = 107 bytes.
// OpenNoteKey reads at fixed offsets on the strength of this check.
std::optional<std::string> SealReader(const std::string& value)
{
    if (value.size() < 5 || TypeOf(value) != TYPE_SEALED_KEY || (unsigned char)value[2] != FormatVersion)
        return std::nullopt;
    size_t nameLength = GetWord(value, 3);
    if (value.size() != 5 + nameLength + 32 + GcmNonceSize + 32 + GcmTagSize)
        return std::nullopt;
    return value.substr(5, nameLength);
}

bool OpenNoteKey(const std::string& value, const Identity& id, Key32& noteKey)
{
    std::optional<std::string> reader = SealReader(value);
    if (!reader)
        return false;
    size_t at = 5 + reader->size();
    Key32 ephemeralPublic, shared;
    std::memcpy(ephemeralPublic.data(), value.data() + at, 32);
    if (!SharedSecret(id.sealPrivate, ephemeralPublic, shared))
        return false;
    // The ephemeral private key is gone, but X25519 gives the same secret from the reader's
    // private key and the ephemeral public one. The reader's public key must be the one
    // SealNoteKey was given, or the wrapping key differs and the tag check fails.
    Key32 wrap = WrapKey(shared, ephemeralPublic, id.sealPublic);
    std::string key;
    // Passes the name as the item spells it, not as the identity does, because the associated data
    // must match byte for byte what was sealed.
    bool ok = GcmOpen(wrap, (const unsigned char*)value.data() + at + 32, *reader,
                      std::string_view(value).substr(at + 32 + GcmNonceSize), key);
    OPENSSL_cleanse(shared.data(), 32);
    OPENSSL_cleanse(wrap.data(), 32);
    if (!ok || key.size() != 32)
        return false;
    std::memcpy(noteKey.data(), key.data(), 32);
    OPENSSL_cleanse(key.data(), key.size());
    return true;
}

/* A sealed value: TYPE_SEALED, version, 12 bytes nonce, then the original value (type word
 * first) sealed with the note key and the item's name as associated data. */
bool SealValue(const Key32& noteKey, const std::string& name, std::string_view clear, std::string& out)
{
    // One note key seals many values, and GCM loses its protection if a nonce repeats under the
    // same key, so each value gets a random one of its own. With the item's name as associated
    // data, a sealed value moved to an item of another name will not open.
    unsigned char nonce[GcmNonceSize];
    std::string sealed;
    if (!RandomBytes(nonce, GcmNonceSize) || !GcmSeal(noteKey, nonce, name, clear, sealed))
        return false;
    out.clear();
    PutWord(out, TYPE_SEALED);
    out += char(FormatVersion);
    out.append((const char*)nonce, GcmNonceSize);
    out += sealed;
    return true;
}

bool OpenValue(const Key32& noteKey, const std::string& name, const std::string& value, std::string& clear)
{
    // The head is 2 + 1 + 12 = 15 bytes, so with the 16-byte tag a value under 31 bytes is
    // refused. The type word is not tested here; PcNoteDecrypt does that before calling.
    const size_t head = 3 + GcmNonceSize;
    if (value.size() < head + GcmTagSize || (unsigned char)value[2] != FormatVersion)
        return false;
    return GcmOpen(noteKey, (const unsigned char*)value.data() + 3, name, std::string_view(value).substr(head), clear);
}

STATUS DeleteItems(Note& note, const char* name)
{
    // Runs from the back so that a removal does not shift the items still to be looked at. The
    // test comes before the decrement, so index is valid in the body and an empty note skips it.
    // Finding no match counts as success.
    for (size_t index = note.items.size(); index-- > 0;)
        if (SameItemName(note.items[index]->name, name))
            if (STATUS status = RemoveItem(note, index))
                return status;
    return NOERROR;
}

bool HasItem(const Note& note, const char* name)
{
    return std::any_of(note.items.begin(), note.items.end(),
                       [&](const auto& item) { return SameItemName(item->name, name); });
}

void CleanseString(std::string& text)
{
    OPENSSL_cleanse(text.data(), text.size());
}

}  // namespace

// Gives the sealed form of one item of a decrypted note. NOERROR with replace false means the
// value is to be stored as it is; sealed is meaningful when replace is true. The note itself is
// not changed.
STATUS SealItemForStore(const Note& note, const Item& item, const unsigned char* value, std::string& sealed,
                        bool& replace)
{
    replace = false;
    // An empty sealKey means the note has not been decrypted in memory. The length test must stay
    // ahead of the read of value[0] and value[1] below.
    if (note.sealKey.empty() || !(item.flags & ITEM_SEAL) || IsProtectionItem(item) || item.valueLength < 2)
        return NOERROR;
    // Already in sealed form; sealing it again would leave a sealed value after PcNoteDecrypt,
    // which opens one layer.
    if (WORD(value[0] | (value[1] << 8)) == TYPE_SEALED)
        return NOERROR;
    Key32 key;
    // A sealKey that is not empty must hold 32 bytes, as PcNoteDecrypt sets it.
    std::memcpy(key.data(), note.sealKey.data(), 32);
    bool ok = SealValue(key, item.name, std::string_view((const char*)value, item.valueLength), sealed);
    OPENSSL_cleanse(key.data(), 32);
    if (!ok)
        return ERR_ID_CRYPTO;
    replace = true;
    return NOERROR;
}

namespace {

/* Seals in memory, with the note's own key, every opened sealed item of a decrypted note, so that
 * a signature covers the values exactly as they are stored and the readers' "$Seal" items still
 * open them. Values already sealed stay as they are, and so does the note's key. */
STATUS SealOpenedItems(NOTEHANDLE handle, Note& note)
{
    // ReplaceValue keeps the number and order of items, so the index stays right while values are
    // swapped. Without a note key the loop does not run and the note is left alone.
    for (size_t index = 0; !note.sealKey.empty() && index < note.items.size(); ++index) {
        std::string clear = ValueOf(*note.items[index]), sealed;
        bool replace = false;
        STATUS status = SealItemForStore(note, *note.items[index], (const unsigned char*)clear.data(), sealed, replace);
        CleanseString(clear);
        if (!status && replace)
            status = ReplaceValue(handle, note, index, sealed);
        if (status)
            return status;
    }
    return NOERROR;
}

}  // namespace

}  // namespace ipellum

using namespace ipellum;

STATUS PcSignatureAdd(NOTEHANDLE note)
{
    Identity id;
    if (STATUS status = CurrentIdentity(id))
        return status;
    if (!id.certificates.empty()) {
        // A certified identity signs only while its certificate is in force. One without a
        // certificate of its own (a top-level certifier given cross-certificates) signs as itself,
        // as it did before it was given them.
        Certificate own;
        TIMEDATE now;
        PcTimeNow(&now);
        if (ReadCertificate(id.certificates[0], own) != NOERROR)
            return ERR_CERT_DAMAGED;
        // Drops the certificates from the local copy of the identity, which makes the signature
        // below a version 1 one.
        if (own.kind != CertOwn)
            id.certificates.clear();
        else if (PcTimeCompare(&own.expires, &now) < 0)
            return ERR_CERT_EXPIRED;
    }
    return WithNote(note, [&](Note& n) -> STATUS {
        // Removes every earlier signature, so the note ends up with the one added below.
        if (STATUS status = DeleteItems(n, ITEM_NAME_SIGNATURE))
            return status;
        // Must come before SignedMessage, which takes values as they stand in memory: signing
        // first would cover the opened values and not the sealed ones.
        if (STATUS status = SealOpenedItems(note, n))
            return status;
        Signature64 signature;
        if (!SignBytes(id.signPrivate, SignedMessage(n, id.name, id.signPublic), signature))
            return ERR_ID_CRYPTO;
        // Writes the layout that ParseSignature reads, so the two must change together. The name
        // and public key are the same ones that went into the signed message.
        std::string value;
        PutWord(value, TYPE_SIGNATURE);
        value += char(id.certificates.empty() ? FormatVersion : FormatWithCertificates);
        PutWord(value, (WORD)id.name.size());
        value += id.name;
        value.append((const char*)id.signPublic.data(), 32);
        value.append((const char*)signature.data(), 64);
        if (!id.certificates.empty()) {
            PutWord(value, (WORD)id.certificates.size());
            for (const std::string& certificate : id.certificates) {
                PutWord(value, (WORD)certificate.size());
                value += certificate;
            }
        }
        return AddItemCopy(note, n, 0, ITEM_NAME_SIGNATURE, value.data(), (DWORD)value.size(), nullptr);
    });
}

STATUS PcSignatureRemove(NOTEHANDLE note)
{
    return WithNote(note, [&](Note& n) -> STATUS { return DeleteItems(n, ITEM_NAME_SIGNATURE); });
}

// Checks the first "$Signature" item against the note as it now stands in memory. The two DWORD
// arguments are ignored. Both names are left empty on failure, since they are filled in after the
// last check; retsigner needs room for MAXUSERNAME characters and the terminator.
STATUS PcSignatureVerify(NOTEHANDLE note, DWORD, DWORD, char* retsigner, char* retcertifier)
{
    if (retsigner)
        retsigner[0] = '\0';
    if (retcertifier)
        retcertifier[0] = '\0';
    return WithNote(note, [&](Note& n) -> STATUS {
        auto found = std::find_if(n.items.begin(), n.items.end(),
                                  [](const auto& item) { return SameItemName(item->name, ITEM_NAME_SIGNATURE); });
        if (found == n.items.end())
            return ERR_NOTE_NOT_SIGNED;
        std::optional<ParsedSignature> parsed = ParseSignature(ValueOf(**found));
        // The length limit keeps the later copy of the signer's name within the caller's buffer.
        // The message is rebuilt with the name and key found in the signature, so altering either
        // makes verification fail.
        if (!parsed || parsed->signer.size() > MAXUSERNAME ||
            !VerifyBytes(parsed->signPublic, SignedMessage(n, parsed->signer, parsed->signPublic), parsed->signature))
            return ERR_NOTE_BAD_SIGNATURE;
        // A signer without certificates certified itself.
        std::string certifier = parsed->signer;
        if (!parsed->certificates.empty())
            if (STATUS status = CertifierOf(*parsed, certifier))
                return status;
        if (retsigner)
            std::memcpy(retsigner, parsed->signer.c_str(), parsed->signer.size() + 1);
        if (retcertifier)
            std::memcpy(retcertifier, certifier.c_str(), certifier.size() + 1);
        return NOERROR;
    });
}

// Reports whether the items are present and verifies nothing. A note opened by PcNoteDecrypt still
// counts as sealed, because its "$Seal" items remain.
STATUS PcNoteProtectionFlags(NOTEHANDLE note, BOOL* retsigned, BOOL* retsealed)
{
    return WithNote(note, [&](Note& n) -> STATUS {
        if (retsigned)
            *retsigned = HasItem(n, ITEM_NAME_SIGNATURE) ? TRUE : FALSE;
        if (retsealed)
            *retsealed = HasItem(n, ITEM_NAME_SEAL) ? TRUE : FALSE;
        return NOERROR;
    });
}

// Leaves the given note as it is and returns a sealed duplicate, which the caller must close. Once
// retnote is known to be usable, it holds NULLHANDLE on every failure.
STATUS PcNoteEncrypt(NOTEHANDLE note, WORD option, NOTEHANDLE* retnote)
{
    if (!retnote)
        return ERR_ID_NULL_ARGUMENT;
    *retnote = NULLHANDLE;
    if (option != ENCRYPT_WITH_KEYS && option != ENCRYPT_AUTHOR_ONLY)
        return ERR_ID_BAD_OPTION;
    std::string author;
    if (STATUS status = CurrentIdentityName(author))
        return status;
    // Held until return, because collecting the readers and duplicating the note are separate
    // calls that must see the same contents.
    StorageLock lock = LockNote(note);
    // The readers: the author first, then the names the note lists.
    std::vector<std::pair<std::string, Key32>> readers;
    STATUS status = WithNote(note, [&](Note& n) -> STATUS {
        for (const auto& item : n.items)
            if ((item->flags & ITEM_SEAL) && item->valueLength >= 2 && TypeOf(ValueOf(*item)) == TYPE_SEALED)
                return ERR_NOTE_ALREADY_SEALED;
        // The author is included under both options, so whoever encrypts a note can open it again.
        std::vector<std::string> names{author};
        if (option == ENCRYPT_WITH_KEYS) {
            auto list = std::find_if(n.items.begin(), n.items.end(), [](const auto& item) {
                return SameItemName(item->name, ITEM_NAME_ENCRYPTION_KEYS);
            });
            if (list != n.items.end()) {
                std::string value = ValueOf(**list);
                for (auto [text, length] : TextEntries((const unsigned char*)value.data(), (DWORD)value.size()))
                    if (length)
                        names.emplace_back(text, length);
            }
        }
        for (const std::string& name : names) {
            std::string canonical;
            Key32 key;
            // One name without a usable key fails the whole call, before any copy is made, so no
            // listed reader is left out silently.
            if (STATUS found = ReaderKey(name, canonical, key))
                return found;
            // Compares canonical names, so a note that lists its author again and another reader
            // twice gets two "$Seal" items, not four.
            if (std::none_of(readers.begin(), readers.end(), [&](const auto& r) { return SameName(r.first, canonical); }))
                readers.emplace_back(canonical, key);
        }
        return NOERROR;
    });
    if (status)
        return status;

    NOTEHANDLE copy;
    if (STATUS made = PcNoteDuplicate(note, &copy))
        return made;
    Note& c = *FindNote(copy);
    // The duplicate gets a key of its own. A key left from an earlier decryption would no longer
    // match the "$Seal" items written below.
    c.sealKey.clear();
    Key32 noteKey;
    // Seals carried over from the source wrap its former note key, which cannot open the values
    // sealed here.
    status = RandomBytes(noteKey.data(), 32) ? DeleteItems(c, ITEM_NAME_SEAL) : ERR_ID_CRYPTO;
    for (size_t index = 0; !status && index < c.items.size(); ++index) {
        const Item& item = *c.items[index];
        if (!(item.flags & ITEM_SEAL) || IsProtectionItem(item))
            continue;
        std::string clear = ValueOf(item), sealed;
        bool ok = SealValue(noteKey, item.name, clear, sealed);
        CleanseString(clear);
        // ReplaceValue removes the old item, so the item reference above must not be used after
        // this call.
        status = ok ? ReplaceValue(copy, c, index, sealed) : ERR_ID_CRYPTO;
    }
    // Every reader gets the same note key under a different wrapping key, so the values are sealed
    // once however many readers there are.
    for (const auto& [name, key] : readers) {
        std::string seal;
        if (status)
            break;
        status = SealNoteKey(noteKey, name, key, seal)
                     ? AddItemCopy(copy, c, 0, ITEM_NAME_SEAL, seal.data(), (DWORD)seal.size(), nullptr)
                     : ERR_ID_CRYPTO;
    }
    OPENSSL_cleanse(noteKey.data(), 32);
    // Closes the half-finished copy, so the caller never receives a note with some items still in
    // clear.
    if (status) {
        PcNoteClose(copy);
        return status;
    }
    *retnote = copy;
    return NOERROR;
}

// Opens the sealed values in place, in memory. The "$Seal" items stay and the note key is kept in
// sealKey, so that SealItemForStore can seal the values again under the key the readers already
// have. The WORD argument is ignored.
STATUS PcNoteDecrypt(NOTEHANDLE note, WORD, ENCRYPTION_KEY* retkey)
{
    if (retkey)
        std::memset(retkey, 0, sizeof *retkey);
    Identity id;
    // The status is kept for later, so that a note without seals reports ERR_NOTE_NOT_SEALED even
    // when there is no usable identity.
    STATUS identityStatus = CurrentIdentity(id);
    return WithNote(note, [&](Note& n) -> STATUS {
        if (!HasItem(n, ITEM_NAME_SEAL))
            return ERR_NOTE_NOT_SEALED;
        if (identityStatus)
            return identityStatus;
        Key32 noteKey;
        // Two flags tell two failures apart: no seal names this identity, or one does but does not
        // open.
        bool mine = false, opened = false;
        for (const auto& item : n.items) {
            if (!SameItemName(item->name, ITEM_NAME_SEAL))
                continue;
            std::string value = ValueOf(*item);
            std::optional<std::string> reader = SealReader(value);
            if (!reader || !SameName(*reader, id.name))
                continue;
            mine = true;
            // A seal that fails to open does not end the search, as a later one may carry the same
            // name.
            if ((opened = OpenNoteKey(value, id, noteKey)))
                break;
        }
        if (!mine)
            return ERR_NOTE_NO_KEY;
        if (!opened)
            return ERR_NOTE_SEAL_DAMAGED;
        // Every sealed value is opened before any is replaced, so a damaged one changes nothing.
        std::vector<std::pair<size_t, std::string>> clear;
        STATUS status = NOERROR;
        for (size_t index = 0; index < n.items.size() && !status; ++index) {
            const Item& item = *n.items[index];
            std::string value = ValueOf(item);
            if (IsProtectionItem(item) || TypeOf(value) != TYPE_SEALED)
                continue;
            std::string bytes;
            // An opened value must at least hold its type word, so anything shorter is treated as
            // damaged.
            if (!OpenValue(noteKey, item.name, value, bytes) || bytes.size() < 2)
                status = ERR_NOTE_SEAL_DAMAGED;
            else
                clear.emplace_back(index, std::move(bytes));
        }
        // Set first, so that an update seals again whatever has been opened, even after a failure.
        if (!status)
            n.sealKey.assign((const char*)noteKey.data(), 32);
        // The indexes collected earlier stay valid because ReplaceValue keeps each item's place.
        // After a failure the loop still runs to the end, to wipe the remaining clear values.
        for (auto& [index, bytes] : clear) {
            if (!status)
                status = ReplaceValue(note, n, index, bytes);
            CleanseString(bytes);
        }
        if (!status) {
            if (retkey) {
                // The caller gets a version byte and the start of a labelled hash of the note key,
                // never the key itself. The same note key gives the same result each time.
                Key32 tag = Sha256(std::string("pellum-key-id") + n.sealKey);
                retkey->bytes[0] = FormatVersion;
                std::memcpy(retkey->bytes + 1, tag.data(), ENCRYPTION_KEY_SIZE - 1);
            }
        }
        OPENSSL_cleanse(noteKey.data(), 32);
        return status;
    });
}
