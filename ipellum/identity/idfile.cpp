/*
 * idfile.cpp: ID files (the owner's name, an Ed25519 signing pair and an X25519 sealing pair) and
 * the cryptographic primitives behind signing and sealing. Private keys are kept only encrypted
 * under a key derived from the password (scrypt, then AES-256-GCM over the whole public part).
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "identity.h"
#include "net.h"
#include "pcdb.h"
#include "pcenv.h"
#include "pcident.h"
#include "pcnet.h"
#include "pcreg.h"
#include "settings.h"

namespace ipellum {
namespace {

namespace fs = std::filesystem;

/*
 * Layout (little-endian): "PLID", u8 version 2, u8 flags (1: has a password), u8 log2 of the
 * scrypt cost, u8 r, u8 p, 16 bytes salt, u16 name length, the name, 32 bytes signing public key,
 * 32 bytes sealing public key | 12 bytes nonce, 64 bytes sealed private keys (signing, sealing),
 * 16 bytes tag | 32 bytes SHA-256 of everything before it. Everything before the nonce is
 * authenticated with the private part; the closing check lets a read that has no password (the
 * owner's public keys, to encrypt for oneself) notice a damaged file too.
 * Version 1 files lack the check: they are read when their sealed part vouches for them, and
 * rewritten in the current form once it has.
 * A registered file has an extension between the sealed part and the check: "PLX2", u32
 * attributes, 64 bytes signature of the attributes, u16 count, then each certificate as u16 length
 * and bytes. It lies outside what the password seals, so that a certifier can renew a certificate
 * without the owner's password; each certificate carries its issuer's signature, and the first,
 * the file's own, must name the file's owner and keys. The closing check has no key: anyone can
 * recompute it, so what the attributes say is vouched for by the signature, made by the issuer of
 * the file's own certificate (by the owner when it has none) over "PLAT", the name, both public
 * keys and the attributes.
 * Files made before attributes were signed have "PLX1" and no signature; their attributes are
 * taken as they stand except the certifier mark (below, CertifierByName).
 * Whatever the form, a file is a certifier only when its name fits its place: one with a
 * certificate of its own is an organisational unit directly under its issuer ("OU=unit/" and the
 * issuer's name), one without is a top-level organisation ("O=org", "/C=country" after it). A
 * user's or server's name ("CN=...") never does, so no change to the bytes outside the sealed part
 * turns such a file into a certifier.
 */
constexpr char Magic[4] = {'P', 'L', 'I', 'D'};
constexpr unsigned char Version = 2, VersionWithoutCheck = 1, FlagPassword = 1;
constexpr size_t CheckSize = 32;
constexpr unsigned char ScryptLogN = 15, ScryptR = 8, ScryptP = 1;
constexpr size_t SaltSize = 16;
constexpr size_t PrivateSize = 64;
constexpr char ExtensionWithoutSignature[4] = {'P', 'L', 'X', '1'}, ExtensionMagic[4] = {'P', 'L', 'X', '2'};
constexpr char StatementMagic[4] = {'P', 'L', 'A', 'T'};

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Pkey PrivateKey(int type, const Key32& key)
{
    return Pkey(EVP_PKEY_new_raw_private_key(type, nullptr, key.data(), key.size()));
}
Pkey PublicKey(int type, const Key32& key)
{
    return Pkey(EVP_PKEY_new_raw_public_key(type, nullptr, key.data(), key.size()));
}
bool RawPublic(EVP_PKEY* key, Key32& out)
{
    size_t length = out.size();
    return key && EVP_PKEY_get_raw_public_key(key, out.data(), &length) == 1 && length == out.size();
}

/* The most work a file may ask of its key's derivation: eight times what the files made here ask.
 * The cost bytes come from the file, and scrypt's time grows with N * r * p: a file asking for more
 * is taken as damaged rather than let run for minutes. */
constexpr uint64_t ScryptWorkLimit = (uint64_t(1) << ScryptLogN) * ScryptR * ScryptP * 8;

bool DeriveFileKey(const char* password, const unsigned char* salt, unsigned char logN, unsigned char r,
                   unsigned char p, Key32& key)
{
    if (logN < 10 || logN > 20 || r == 0 || p == 0 || (uint64_t(1) << logN) * r * p > ScryptWorkLimit)
        return false;
    const char* text = password ? password : "";
    return EVP_PBE_scrypt(text, std::strlen(text), salt, SaltSize, uint64_t(1) << logN, r, p, 256ull << 20,
                          key.data(), key.size()) == 1;
}

void PutWord(std::string& out, WORD value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char(value >> 8));
}

/* An ID file is a few hundred bytes; anything far larger is not one. */
constexpr size_t IdFileLimit = 64 * 1024;

std::string ResolveKeyFile(const std::string& setting)
{
    fs::path path(setting);
    if (path.is_relative())
        path = fs::path(DataDirectory()) / path;
    return path.string();
}

/* The session's opened identity, kept while its file, its password and its path stay the same.
 * A refusal is kept as well: every access check asks for the session's name, and a wrong password
 * must not cost a key derivation each time. */
struct IdentityCache {
    std::mutex mutex;
    std::string path, password;
    long long size = -1, mtime = -1;
    bool passwordSet = false;
    STATUS status = NOERROR;
    Identity id;
};
IdentityCache& Cache()
{
    static IdentityCache* cache = new IdentityCache;  // never destroyed: used until the process ends
    return *cache;
}

}  // namespace

Identity::~Identity()
{
    OPENSSL_cleanse(signPrivate.data(), signPrivate.size());
    OPENSSL_cleanse(sealPrivate.data(), sealPrivate.size());
}

bool RandomBytes(unsigned char* out, size_t length)
{
    return RAND_bytes(out, (int)length) == 1;
}

Key32 Sha256(std::string_view data)
{
    Key32 digest{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

bool SignBytes(const Key32& signPrivate, std::string_view message, Signature64& signature)
{
    Pkey key = PrivateKey(EVP_PKEY_ED25519, signPrivate);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    size_t length = signature.size();
    return key && ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestSign(ctx.get(), signature.data(), &length, (const unsigned char*)message.data(),
                          message.size()) == 1 &&
           length == signature.size();
}

bool VerifyBytes(const Key32& signPublic, std::string_view message, const Signature64& signature)
{
    Pkey key = PublicKey(EVP_PKEY_ED25519, signPublic);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    return key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), (const unsigned char*)message.data(),
                            message.size()) == 1;
}

bool SealPublicKey(const Key32& sealPrivate, Key32& sealPublic)
{
    Pkey key = PrivateKey(EVP_PKEY_X25519, sealPrivate);
    return RawPublic(key.get(), sealPublic);
}

bool SharedSecret(const Key32& sealPrivate, const Key32& peerPublic, Key32& shared)
{
    Pkey mine = PrivateKey(EVP_PKEY_X25519, sealPrivate);
    Pkey peer = PublicKey(EVP_PKEY_X25519, peerPublic);
    if (!mine || !peer)
        return false;
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(mine.get(), nullptr));
    size_t length = shared.size();
    return ctx && EVP_PKEY_derive_init(ctx.get()) == 1 && EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) == 1 &&
           EVP_PKEY_derive(ctx.get(), shared.data(), &length) == 1 && length == shared.size();
}

bool GcmSeal(const Key32& key, const unsigned char* nonce, std::string_view aad, std::string_view plain,
             std::string& out)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    out.assign(plain.size() + GcmTagSize, '\0');
    auto* bytes = (unsigned char*)out.data();
    int length = 0;
    return ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
           EVP_EncryptUpdate(ctx.get(), nullptr, &length, (const unsigned char*)aad.data(), (int)aad.size()) == 1 &&
           EVP_EncryptUpdate(ctx.get(), bytes, &length, (const unsigned char*)plain.data(), (int)plain.size()) == 1 &&
           EVP_EncryptFinal_ex(ctx.get(), bytes + plain.size(), &length) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, GcmTagSize, bytes + plain.size()) == 1;
}

bool GcmOpen(const Key32& key, const unsigned char* nonce, std::string_view aad, std::string_view sealed,
             std::string& out)
{
    if (sealed.size() < GcmTagSize)
        return false;
    size_t plainSize = sealed.size() - GcmTagSize;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    out.assign(plainSize, '\0');
    auto* bytes = (unsigned char*)out.data();
    std::string tag(sealed.substr(plainSize));
    int length = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &length, (const unsigned char*)aad.data(), (int)aad.size()) == 1 &&
              EVP_DecryptUpdate(ctx.get(), bytes, &length, (const unsigned char*)sealed.data(), (int)plainSize) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, GcmTagSize, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), bytes + plainSize, &length) == 1;
    if (!ok) {
        OPENSSL_cleanse(out.data(), out.size());
        out.clear();
    }
    return ok;
}

void PutDword(std::string& out, DWORD value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((value >> shift) & 0xFF));
}
DWORD GetDword(const unsigned char* b)
{
    return DWORD(b[0]) | (DWORD(b[1]) << 8) | (DWORD(b[2]) << 16) | (DWORD(b[3]) << 24);
}

/* What the attributes' signature covers. */
std::string AttributeStatement(const Identity& id)
{
    std::string statement(StatementMagic, sizeof StatementMagic);
    PutWord(statement, (WORD)id.name.size());
    statement += id.name;
    statement.append((const char*)id.signPublic.data(), id.signPublic.size());
    statement.append((const char*)id.sealPublic.data(), id.sealPublic.size());
    PutDword(statement, id.attributes);
    return statement;
}

/* The extension's bytes up to its count of certificates, in the current form. */
std::string ExtensionHead(const Identity& id)
{
    std::string head(ExtensionMagic, sizeof ExtensionMagic);
    PutDword(head, id.attributes);
    head.append((const char*)id.attributesSignature.data(), id.attributesSignature.size());
    return head;
}

/* Closes the bytes of an ID file (up to its sealed part) with its extension (the head given, when
 * there is one or there are certificates) and the check. */
void AppendExtensionAndCheck(std::string& bytes, const std::string& head, const std::vector<std::string>& certificates)
{
    if (!head.empty() || !certificates.empty()) {
        if (head.empty()) {
            // Nothing to vouch for: no attributes, as in the earlier form.
            bytes.append(ExtensionWithoutSignature, sizeof ExtensionWithoutSignature);
            PutDword(bytes, 0);
        } else {
            bytes += head;
        }
        PutWord(bytes, (WORD)certificates.size());
        for (const std::string& certificate : certificates) {
            PutWord(bytes, (WORD)certificate.size());
            bytes += certificate;
        }
    }
    Key32 check = Sha256(bytes);
    bytes.append((const char*)check.data(), check.size());
}

/* The parts of a name, split at "/". */
std::vector<std::string_view> NameParts(std::string_view name)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t slash; (slash = name.find('/', start)) != std::string_view::npos; start = slash + 1)
        parts.push_back(name.substr(start, slash - start));
    parts.push_back(name.substr(start));
    return parts;
}

bool StartsWithKey(std::string_view part, std::string_view key)
{
    if (part.size() <= key.size())
        return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (std::toupper((unsigned char)part[i]) != key[i])
            return false;
    return true;
}

/* Whether a file's name fits a certifier: under its issuer as a unit when it has a certificate
 * of its own, else a top-level organisation. */
bool CertifierByName(const std::string& name, const Certificate* own)
{
    std::vector<std::string_view> parts = NameParts(name);
    if (own)
        return parts.size() >= 2 && StartsWithKey(parts[0], "OU=") &&
               SameName(name.substr(parts[0].size() + 1), own->issuer);
    if (parts.empty() || parts.size() > 2 || !StartsWithKey(parts[0], "O="))
        return false;
    return parts.size() == 1 || StartsWithKey(parts[1], "C=");
}

/* The bytes of an ID file in the current form: `head` (up to the salt) then the name and public keys
 * of `id`, its private keys sealed under fileKey with a fresh nonce, and the check. */
bool ComposeIdFile(std::string_view head, const Identity& id, const Key32& fileKey, std::string& bytes)
{
    bytes.assign(head);
    bytes[4] = char(Version);
    PutWord(bytes, (WORD)id.name.size());
    bytes += id.name;
    bytes.append((const char*)id.signPublic.data(), 32);
    bytes.append((const char*)id.sealPublic.data(), 32);
    unsigned char nonce[GcmNonceSize];
    if (!RandomBytes(nonce, GcmNonceSize))
        return false;
    std::string secret((const char*)id.signPrivate.data(), 32);
    secret.append((const char*)id.sealPrivate.data(), 32);
    std::string sealed;
    bool ok = GcmSeal(fileKey, nonce, bytes, secret, sealed);
    OPENSSL_cleanse(secret.data(), secret.size());
    if (!ok)
        return false;
    bytes.append((const char*)nonce, GcmNonceSize);
    bytes += sealed;
    AppendExtensionAndCheck(bytes, id.attributes || !id.certificates.empty() ? ExtensionHead(id) : std::string(),
                            id.certificates);
    return true;
}

/* Writes an ID file beside its place and renames it into it, readable by its owner only. The new
 * file's name is this writer's own, so that two processes rewriting one old file at once never
 * write into each other's bytes. */
STATUS WriteIdFile(const std::string& path, const std::string& bytes)
{
    static std::atomic<unsigned> counter{0};
    std::string temporary =
        path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return ERR_ID_WRITE;
    bool written = true;
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0 && written) {
        ssize_t count = ::write(fd, data, left);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        if (written) {
            data += count;
            left -= (size_t)count;
        }
    }
    if (::fsync(fd) != 0)
        written = false;
    if (::close(fd) != 0)
        written = false;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return ERR_ID_WRITE;
    }
    return NOERROR;
}

STATUS ReadIdFile(const std::string& path, const char* password, bool withPrivate, Identity& id)
{
    std::string bytes;
    if (STATUS status = ReadBoundedFile(path, IdFileLimit, ERR_ID_NOT_FOUND, bytes))
        return status;
    const size_t fixed = sizeof Magic + 5 + SaltSize + 2;
    if (bytes.size() < fixed || std::memcmp(bytes.data(), Magic, sizeof Magic) != 0)
        return ERR_ID_DAMAGED;
    auto* b = (const unsigned char*)bytes.data();
    unsigned char version = b[4], flags = b[5], logN = b[6], r = b[7], p = b[8];
    if (version != Version && version != VersionWithoutCheck)
        return ERR_ID_DAMAGED;
    const bool checked = version == Version;
    const unsigned char* salt = b + 9;
    size_t nameLength = b[fixed - 2] | (b[fixed - 1] << 8);
    size_t publicEnd = fixed + nameLength + 64;
    size_t sealedEnd = publicEnd + GcmNonceSize + PrivateSize + GcmTagSize;
    const size_t plainEnd = sealedEnd + (checked ? CheckSize : 0);
    if (nameLength == 0 || nameLength > MAXUSERNAME || bytes.size() < plainEnd ||
        (!checked && bytes.size() != plainEnd))
        return ERR_ID_DAMAGED;
    if (checked) {
        Key32 check = Sha256(std::string_view(bytes).substr(0, bytes.size() - CheckSize));
        if (std::memcmp(check.data(), b + bytes.size() - CheckSize, CheckSize) != 0)
            return ERR_ID_DAMAGED;
    }
    id.name.assign(bytes, fixed, nameLength);
    id.password = (flags & FlagPassword) != 0;
    std::memcpy(id.signPublic.data(), b + fixed + nameLength, 32);
    std::memcpy(id.sealPublic.data(), b + fixed + nameLength + 32, 32);
    id.attributes = 0;
    id.attributesSignature = {};
    id.certificates.clear();
    bool vouched = false;  // the attributes carry a signature
    if (bytes.size() > plainEnd) {
        size_t at = sealedEnd, end = bytes.size() - CheckSize;
        if (end - at < sizeof ExtensionMagic + 6)
            return ERR_ID_DAMAGED;
        vouched = std::memcmp(b + at, ExtensionMagic, sizeof ExtensionMagic) == 0;
        if (!vouched && std::memcmp(b + at, ExtensionWithoutSignature, sizeof ExtensionWithoutSignature) != 0)
            return ERR_ID_DAMAGED;
        id.attributes = GetDword(b + at + 4);
        at += 8;
        if (vouched) {
            if (end - at < id.attributesSignature.size() + 2)
                return ERR_ID_DAMAGED;
            std::memcpy(id.attributesSignature.data(), b + at, id.attributesSignature.size());
            at += id.attributesSignature.size();
        }
        size_t count = b[at] | (b[at + 1] << 8);
        at += 2;
        for (size_t i = 0; i < count; ++i) {
            if (end - at < 2)
                return ERR_ID_DAMAGED;
            size_t length = b[at] | (b[at + 1] << 8);
            if (end - at - 2 < length)
                return ERR_ID_DAMAGED;
            id.certificates.emplace_back(bytes, at + 2, length);
            at += 2 + length;
        }
        if (at != end)
            return ERR_ID_DAMAGED;
    }
    // Each certificate must be whole and signed by its issuer. The file's own certificate comes
    // first and names the file's owner and keys; a file that has none (a top-level certifier's)
    // holds only cross-certificates of its owner's key.
    bool ownFirst = false;
    Certificate own;
    for (size_t i = 0; i < id.certificates.size(); ++i) {
        Certificate certificate;
        if (STATUS status = ReadCertificate(id.certificates[i], certificate))
            return status;
        if (i == 0)
            ownFirst = certificate.kind == CertOwn;
        if (i == 0 && ownFirst)
            own = certificate;
        if (i == 0 && ownFirst &&
            (!SameName(certificate.subject, id.name) || certificate.subjectSign != id.signPublic ||
             certificate.subjectSeal != id.sealPublic))
            return ERR_CERT_FOREIGN;
        if (!ownFirst && (certificate.kind != CertCross || certificate.subjectSign != id.signPublic))
            return ERR_CERT_FOREIGN;
    }
    // The attributes are what their voucher signed; the certifier mark holds only for a name that
    // fits a certifier.
    if (vouched && !VerifyBytes(ownFirst ? own.issuerSign : id.signPublic, AttributeStatement(id), id.attributesSignature))
        return ERR_ID_DAMAGED;
    if ((id.attributes & IdCertifier) && !CertifierByName(id.name, ownFirst ? &own : nullptr))
        id.attributes &= ~IdCertifier;
    // An old file has nothing but its sealed part to vouch for its public keys: it is opened even
    // for them when that takes no password or the caller gives one. A file locked by a password the
    // caller lacks is taken as it stands, as before.
    bool open = withPrivate;
    if (!checked && !withPrivate) {
        if (!id.password || (password && *password))
            open = true;
        else
            return NOERROR;
    }
    if (!open)
        return NOERROR;
    if (id.password && (!password || !*password))
        return ERR_ID_NO_PASSWORD;
    Key32 fileKey;
    if (!DeriveFileKey(id.password ? password : nullptr, salt, logN, r, p, fileKey))
        return ERR_ID_DAMAGED;
    std::string secret;
    bool opened = GcmOpen(fileKey, b + publicEnd, std::string_view(bytes).substr(0, publicEnd),
                          std::string_view(bytes).substr(publicEnd + GcmNonceSize, sealedEnd - publicEnd - GcmNonceSize),
                          secret);
    if (!opened) {
        OPENSSL_cleanse(fileKey.data(), fileKey.size());
        return id.password ? ERR_ID_BAD_PASSWORD : ERR_ID_DAMAGED;
    }
    std::memcpy(id.signPrivate.data(), secret.data(), 32);
    std::memcpy(id.sealPrivate.data(), secret.data() + 32, 32);
    OPENSSL_cleanse(secret.data(), secret.size());
    // The private keys must belong to the public ones the file shows.
    Key32 signCheck, sealCheck;
    Pkey sign = PrivateKey(EVP_PKEY_ED25519, id.signPrivate);
    bool belong = RawPublic(sign.get(), signCheck) && signCheck == id.signPublic &&
                  SealPublicKey(id.sealPrivate, sealCheck) && sealCheck == id.sealPublic;
    if (belong && !checked) {
        // Sound: rewritten in the current form, so that its public part is checked from now on.
        // A file that cannot be rewritten (a read-only folder) stays readable as it is.
        std::string current;
        if (ComposeIdFile(std::string_view(bytes).substr(0, fixed - 2), id, fileKey, current))
            WriteIdFile(path, current);
        OPENSSL_cleanse(current.data(), current.size());
    }
    OPENSSL_cleanse(fileKey.data(), fileKey.size());
    if (!withPrivate || !belong) {
        OPENSSL_cleanse(id.signPrivate.data(), id.signPrivate.size());
        OPENSSL_cleanse(id.sealPrivate.data(), id.sealPrivate.size());
    }
    return belong ? NOERROR : ERR_ID_DAMAGED;
}

STATUS WriteNewIdFile(const std::string& path, const Identity& id, const char* password)
{
    std::error_code error;
    if (fs::exists(path, error))
        return ERR_EXISTS;
    unsigned char salt[SaltSize];
    if (!RandomBytes(salt, SaltSize))
        return ERR_ID_CRYPTO;
    std::string head(Magic, sizeof Magic);
    head += char(Version);
    head += char(password ? FlagPassword : 0);
    head += char(ScryptLogN);
    head += char(ScryptR);
    head += char(ScryptP);
    head.append((const char*)salt, SaltSize);
    Key32 fileKey;
    if (!DeriveFileKey(password, salt, ScryptLogN, ScryptR, ScryptP, fileKey))
        return ERR_ID_CRYPTO;
    std::string bytes;
    bool ok = ComposeIdFile(head, id, fileKey, bytes);
    OPENSSL_cleanse(fileKey.data(), fileKey.size());
    if (!ok)
        return ERR_ID_CRYPTO;
    return WriteIdFile(path, bytes);
}

STATUS RewriteIdFileCertificates(const std::string& path, const std::vector<std::string>& certificates)
{
    Identity id;
    if (STATUS status = ReadIdFile(path, nullptr, false, id))
        return status;
    std::string bytes;
    if (STATUS status = ReadBoundedFile(path, IdFileLimit, ERR_ID_NOT_FOUND, bytes))
        return status;
    auto* b = (const unsigned char*)bytes.data();
    if (b[4] != Version)
        return ERR_REG_BAD_ARGUMENT;  // an old file is brought up to date by its owner first
    const size_t fixed = sizeof Magic + 5 + SaltSize + 2;
    size_t nameLength = b[fixed - 2] | (b[fixed - 1] << 8);
    size_t sealedEnd = fixed + nameLength + 64 + GcmNonceSize + PrivateSize + GcmTagSize;
    // The extension's head stays as it is, its signature too: a certifier renews or adds
    // certificates, and the voucher of the attributes is the same issuer as before.
    std::string head;
    if (bytes.size() > sealedEnd + CheckSize) {
        bool vouched = std::memcmp(b + sealedEnd, ExtensionMagic, sizeof ExtensionMagic) == 0;
        head = bytes.substr(sealedEnd, 8 + (vouched ? id.attributesSignature.size() : 0));
    }
    bytes.resize(sealedEnd);
    AppendExtensionAndCheck(bytes, head, certificates);
    return WriteIdFile(path, bytes);
}

std::vector<std::pair<std::string, Key32>> TrustedCertifiers()
{
    std::vector<std::pair<std::string, Key32>> trusted;
    std::string setting;
    if (SettingText("KeyFilename", setting) && !setting.empty()) {
        Identity own;
        if (ReadIdFile(ResolveKeyFile(setting), nullptr, false, own) == NOERROR) {
            trusted.emplace_back(own.name, own.signPublic);
            // The certifiers above the file's owner; cross-certificates it was given say who
            // trusts its certifier, not whom it trusts.
            for (const std::string& bytes : own.certificates) {
                Certificate certificate;
                if (ReadCertificate(bytes, certificate) == NOERROR && certificate.kind == CertOwn)
                    trusted.emplace_back(certificate.issuer, certificate.issuerSign);
            }
        }
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(DataDirectory(), error)) {
        if (!entry.is_regular_file(error) || entry.path().extension() != ".id")
            continue;
        Identity id;
        if (ReadIdFile(entry.path().string(), nullptr, false, id) == NOERROR && (id.attributes & IdCertifier))
            trusted.emplace_back(id.name, id.signPublic);
    }
    return trusted;
}

STATUS CurrentIdentityName(std::string& name)
{
    // The name the engine enforces is that of a file whose keys its password opened: the public
    // part names an owner, it does not prove that the session is the owner.
    Identity id;
    if (STATUS status = CurrentIdentity(id))
        return status;
    name = id.name;
    return NOERROR;
}

STATUS CurrentIdentity(Identity& id)
{
    std::string setting;
    if (!SettingText("KeyFilename", setting) || setting.empty())
        return ERR_ID_NO_ID_FILE;
    std::string path = ResolveKeyFile(setting);
    const char* password = std::getenv(ID_PASSWORD_VARIABLE);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return ERR_ID_NOT_FOUND;
    IdentityCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    bool same = cache.path == path && cache.size == (long long)info.st_size &&
                cache.mtime == (long long)info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec &&
                cache.passwordSet == (password != nullptr) && (!password || cache.password == password);
    if (!same) {
        cache.path.clear();
        Identity fresh;
        STATUS status = ReadIdFile(path, password, true, fresh);
        // Damage or a missing file may be mended at any time; a password refused stays refused
        // until the file or the password changes.
        if (status && status != ERR_ID_BAD_PASSWORD && status != ERR_ID_NO_PASSWORD)
            return status;
        cache.status = status;
        cache.id = status ? Identity() : fresh;
        cache.path = path;
        cache.size = (long long)info.st_size;
        cache.mtime = (long long)info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
        cache.passwordSet = password != nullptr;
        OPENSSL_cleanse(cache.password.data(), cache.password.size());
        cache.password = password ? password : "";
    }
    if (cache.status)
        return cache.status;
    id = cache.id;
    return NOERROR;
}

STATUS ReaderKey(const std::string& name, std::string& canonical, Key32& sealPublic)
{
    if (CanonicalName(name, canonical) != NOERROR || canonical.empty())
        return ERR_ID_UNKNOWN_READER;
    std::string own;
    std::string setting;
    if (SettingText("KeyFilename", setting) && !setting.empty()) {
        // The session's own file, with the session's password: an old-form file is then vouched for
        // by its sealed part before a note is sealed for its key.
        Identity id;
        const char* password = std::getenv(ID_PASSWORD_VARIABLE);
        STATUS status = ReadIdFile(ResolveKeyFile(setting), password, false, id);
        if (status != NOERROR && status != ERR_ID_NOT_FOUND)
            return status;
        if (status == NOERROR && SameName(id.name, canonical)) {
            sealPublic = id.sealPublic;
            canonical = id.name;
            return NOERROR;
        }
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(DataDirectory(), error)) {
        if (!entry.is_regular_file(error) || entry.path().extension() != ".id")
            continue;
        Identity id;
        if (ReadIdFile(entry.path().string(), nullptr, false, id) == NOERROR && SameName(id.name, canonical)) {
            sealPublic = id.sealPublic;
            canonical = id.name;
            return NOERROR;
        }
    }
    return ERR_ID_UNKNOWN_READER;
}

}  // namespace ipellum

using namespace ipellum;

STATUS PcIdFileCreate(const char* path, const char* name, const char* password)
{
    if (!path || !name || !*path)
        return ERR_ID_NULL_ARGUMENT;
    if (password && !*password)
        return ERR_ID_NO_PASSWORD;  // a file with a password needs one that is not empty
    std::string canonical;
    if (STATUS status = CanonicalName(name, canonical))
        return status;
    if (canonical.empty())
        return ERR_NAME_INVALID;
    if (canonical.size() > MAXUSERNAME)
        return ERR_ENV_USERNAME_TOO_LONG;
    std::error_code error;
    if (fs::exists(path, error))
        return ERR_EXISTS;
    Identity id;
    if (STATUS status = NewKeys(id))
        return status;
    id.name = canonical;
    return WriteNewIdFile(path, id, password);
}

bool ipellum::VouchAttributes(Identity& id, const Key32& voucherPrivate)
{
    return SignBytes(voucherPrivate, AttributeStatement(id), id.attributesSignature);
}

STATUS ipellum::NewKeys(Identity& id)
{
    if (!RandomBytes(id.signPrivate.data(), 32) || !RandomBytes(id.sealPrivate.data(), 32))
        return ERR_ID_CRYPTO;
    Pkey sign = PrivateKey(EVP_PKEY_ED25519, id.signPrivate);
    if (!RawPublic(sign.get(), id.signPublic) || !SealPublicKey(id.sealPrivate, id.sealPublic))
        return ERR_ID_CRYPTO;
    return NOERROR;
}

STATUS PcIdFileGetName(const char* path, char* retname, BOOL* retpassword)
{
    if (!path)
        return ERR_ID_NULL_ARGUMENT;
    if (retname)
        retname[0] = '\0';
    Identity id;
    if (STATUS status = ReadIdFile(path, nullptr, false, id))
        return status;
    if (retname)
        std::memcpy(retname, id.name.c_str(), id.name.size() + 1);
    if (retpassword)
        *retpassword = id.password ? TRUE : FALSE;
    return NOERROR;
}

STATUS PcIdFileCheck(const char* path, const char* password)
{
    if (!path)
        return ERR_ID_NULL_ARGUMENT;
    Identity id;
    return ReadIdFile(path, password, true, id);
}
