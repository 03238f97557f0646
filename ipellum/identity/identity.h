/*
 * identity.h: the session's identity and the cryptographic primitives the signing and sealing of
 * notes use (internal to the engine). Its rule: OpenSSL stays behind these calls, and no other
 * engine area holds a private key.
 */
#ifndef IPELLUM_IDENTITY_H
#define IPELLUM_IDENTITY_H

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "pctypes.h"

namespace ipellum {

struct Item;
struct Note;

using Key32 = std::array<unsigned char, 32>;
using Signature64 = std::array<unsigned char, 64>;

/* The attributes an ID file keeps beside its keys (the ID-file properties). */
constexpr DWORD IdNorthAmerican = 0x01, IdCertifier = 0x02, IdSafe = 0x04, IdClientLimited = 0x08,
                IdClientFull = 0x10;

struct Identity {
    std::string name;     // canonical
    bool password = false;
    Key32 signPublic{}, sealPublic{};    // Ed25519, X25519
    Key32 signPrivate{}, sealPrivate{};  // filled only when the private part was opened
    DWORD attributes = 0;
    /* Stored certificates: the file's own first (when it has one), then those of its certifiers
     * and the cross-certificates it was given. Each is checked whenever the file is read. */
    std::vector<std::string> certificates;
    /* The attributes vouched for, with the name and public keys: signed by the issuer of the
     * file's own certificate, or by the owner when there is none. Written with the file. */
    Signature64 attributesSignature{};
    ~Identity();
};

/* Signs the identity's attributes (with its name and public keys) with the voucher's private
 * signing key: the issuer of its own certificate, or its own key when it has none. */
PC_NODISCARD bool VouchAttributes(Identity& id, const Key32& voucherPrivate);

/* A certificate: the issuer vouches for the subject's name and keys until the expiration. */
constexpr unsigned char CertOwn = 1, CertCross = 2;
struct Certificate {
    unsigned char kind = CertOwn;
    std::string subject, issuer;
    Key32 subjectSign{}, subjectSeal{}, issuerSign{};
    TIMEDATE issued{}, expires{};
};
/* The stored form, signed with the issuer's private signing key; empty when signing failed. */
std::string IssueCertificate(const Certificate& certificate, const Key32& issuerPrivate);
/* Reads a stored certificate and checks its signature: ERR_CERT_DAMAGED when either fails. */
PC_NODISCARD STATUS ReadCertificate(std::string_view bytes, Certificate& certificate);

/* Fresh signing and sealing key pairs. */
PC_NODISCARD STATUS NewKeys(Identity& id);
/* Writes a new ID file for the identity (keys, attributes and certificates as given) with its
 * private keys under the password (null: none). ERR_EXISTS when the file is there. */
PC_NODISCARD STATUS WriteNewIdFile(const std::string& path, const Identity& id, const char* password);
/* Replaces the attributes and certificates of an ID file, keeping its sealed part as it is. */
PC_NODISCARD STATUS RewriteIdFileCertificates(const std::string& path, const std::vector<std::string>& certificates);
/* The signing keys of the certifiers the session trusts, with their names: those that certified
 * the session's own ID file, and the certifier ID files in the data directory. */
std::vector<std::pair<std::string, Key32>> TrustedCertifiers();

/* Reads an ID file; with withPrivate the private part is opened with the password (null: none).
 * Without it, a password still lets an old-form file (one without its own check) be vouched for by
 * its sealed part; ERR_ID_BAD_PASSWORD when that does not open. */
PC_NODISCARD STATUS ReadIdFile(const std::string& path, const char* password, bool withPrivate, Identity& id);
/* The session's identity with its private keys: the ID file of the setting "KeyFilename", opened
 * with PELLUM_ID_PASSWORD. ERR_ID_NO_ID_FILE when the setting is not there. */
PC_NODISCARD STATUS CurrentIdentity(Identity& id);
/* The name of the owner of the session's ID file; ERR_ID_NO_ID_FILE when there is none. */
PC_NODISCARD STATUS CurrentIdentityName(std::string& name);
/* The session's canonical user name: the owner of its ID file, else the setting "UserName" (or
 * "Anonymous"). */
PC_NODISCARD STATUS SessionUserName(std::string& canonical);
/* The sealed form to store of an opened sealed item (replace set), when the note holds its key;
 * ERR_ID_CRYPTO when sealing fails. The notes area seals through it (SealForStore). */
PC_NODISCARD STATUS SealItemForStore(const Note& note, const Item& item, const unsigned char* value, std::string& sealed,
                        bool& replace);
/* The sealing public key of a reader: the session's own, or that of an ID file ("*.id") in the
 * data directory whose owner has that name. ERR_ID_UNKNOWN_READER when none is found. */
PC_NODISCARD STATUS ReaderKey(const std::string& name, std::string& canonical, Key32& sealPublic);

PC_NODISCARD bool RandomBytes(unsigned char* out, size_t length);
Key32 Sha256(std::string_view data);
PC_NODISCARD bool SignBytes(const Key32& signPrivate, std::string_view message, Signature64& signature);
PC_NODISCARD bool VerifyBytes(const Key32& signPublic, std::string_view message, const Signature64& signature);
PC_NODISCARD bool SealPublicKey(const Key32& sealPrivate, Key32& sealPublic);
PC_NODISCARD bool SharedSecret(const Key32& sealPrivate, const Key32& peerPublic, Key32& shared);
/* AES-256-GCM with a 12-byte nonce: out is the cipher text followed by the 16-byte tag. */
PC_NODISCARD bool GcmSeal(const Key32& key, const unsigned char* nonce, std::string_view aad, std::string_view plain,
             std::string& out);
PC_NODISCARD bool GcmOpen(const Key32& key, const unsigned char* nonce, std::string_view aad, std::string_view sealed,
             std::string& out);
constexpr size_t GcmNonceSize = 12, GcmTagSize = 16;

}  // namespace ipellum

#endif
