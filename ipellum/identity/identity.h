/*
 * identity.h: the session's identity and the cryptographic primitives the signing and sealing of
 * notes use (internal to the engine; OpenSSL stays behind these calls).
 */
#ifndef IPELLUM_IDENTITY_H
#define IPELLUM_IDENTITY_H

#include <array>
#include <string>
#include <string_view>

#include "pctypes.h"

namespace ipellum {

using Key32 = std::array<unsigned char, 32>;
using Signature64 = std::array<unsigned char, 64>;

struct Identity {
    std::string name;     // canonical
    bool password = false;
    Key32 signPublic{}, sealPublic{};    // Ed25519, X25519
    Key32 signPrivate{}, sealPrivate{};  // filled only when the private part was opened
    ~Identity();
};

/* Reads an ID file; with withPrivate the private part is opened with the password (null: none).
 * Without it, a password still lets an old-form file (one without its own check) be vouched for by
 * its sealed part; ERR_ID_BAD_PASSWORD when that does not open. */
STATUS ReadIdFile(const std::string& path, const char* password, bool withPrivate, Identity& id);
/* The session's identity with its private keys: the ID file of the setting "KeyFilename", opened
 * with PELLUM_ID_PASSWORD. ERR_ID_NO_ID_FILE when the setting is not there. */
STATUS CurrentIdentity(Identity& id);
/* The name of the owner of the session's ID file; ERR_ID_NO_ID_FILE when there is none. */
STATUS CurrentIdentityName(std::string& name);
/* The sealing public key of a reader: the session's own, or that of an ID file ("*.id") in the
 * data directory whose owner has that name. ERR_ID_UNKNOWN_READER when none is found. */
STATUS ReaderKey(const std::string& name, std::string& canonical, Key32& sealPublic);

bool RandomBytes(unsigned char* out, size_t length);
Key32 Sha256(std::string_view data);
bool SignBytes(const Key32& signPrivate, std::string_view message, Signature64& signature);
bool VerifyBytes(const Key32& signPublic, std::string_view message, const Signature64& signature);
bool SealPublicKey(const Key32& sealPrivate, Key32& sealPublic);
bool SharedSecret(const Key32& sealPrivate, const Key32& peerPublic, Key32& shared);
/* AES-256-GCM with a 12-byte nonce: out is the cipher text followed by the 16-byte tag. */
bool GcmSeal(const Key32& key, const unsigned char* nonce, std::string_view aad, std::string_view plain,
             std::string& out);
bool GcmOpen(const Key32& key, const unsigned char* nonce, std::string_view aad, std::string_view sealed,
             std::string& out);
constexpr size_t GcmNonceSize = 12, GcmTagSize = 16;

}  // namespace ipellum

#endif
