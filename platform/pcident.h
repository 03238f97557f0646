/*
 * pcident.h: identities (ID files), note signatures and sealed (encrypted) items. The session's
 * user is the owner of the ID file named by the setting "KeyFilename"; its private keys open with
 * the password in the environment variable PELLUM_ID_PASSWORD. Certifying is pcreg.h's; its rule:
 * the ID file's private keys never leave these calls, only signatures, sealed values and note keys.
 */
#ifndef PLATFORM_PCIDENT_H
#define PLATFORM_PCIDENT_H

#include "pcnote.h"
#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* The environment variable that holds the ID file's password. */
#define ID_PASSWORD_VARIABLE "PELLUM_ID_PASSWORD"

/* The items the engine keeps in a signed or encrypted note. */
#define ITEM_NAME_SIGNATURE "$Signature" /* TYPE_SIGNATURE: signer, public key, signature */
#define ITEM_NAME_SEAL "$Seal"           /* TYPE_SEALED_KEY: the note key sealed for one reader */
#define ITEM_NAME_ENCRYPTION_KEYS "SecretEncryptionKeys" /* text list: names of further readers */

/* Value types of those items and of a sealed value (the original type word travels sealed). */
#define TYPE_SIGNATURE 0x0A01
#define TYPE_SEALED_KEY 0x0A02
#define TYPE_SEALED 0x0A03

/* PcNoteEncrypt options. */
#define ENCRYPT_WITH_KEYS 0   /* the author and every reader named in "SecretEncryptionKeys" */
#define ENCRYPT_AUTHOR_ONLY 1 /* the author alone */

/* What PcNoteDecrypt gives back of the note key: an identifier, not the key itself. */
#define ENCRYPTION_KEY_SIZE 19
typedef struct {
    BYTE bytes[ENCRYPTION_KEY_SIZE];
} ENCRYPTION_KEY;

#define ERR_ID_NO_ID_FILE 0x07E0     /* No ID file is set up for this session (setting "KeyFilename") */
#define ERR_ID_NOT_FOUND 0x07E1      /* The ID file cannot be read */
#define ERR_ID_DAMAGED 0x07E2        /* The file is not an ID file or is damaged */
#define ERR_ID_NO_PASSWORD 0x07E3    /* The ID file needs a password (PELLUM_ID_PASSWORD) */
#define ERR_ID_BAD_PASSWORD 0x07E4   /* Wrong password for the ID file */
#define ERR_ID_WRITE 0x07E5          /* The ID file cannot be written */
#define ERR_ID_CRYPTO 0x07E6         /* A cryptographic operation failed */
#define ERR_ID_NULL_ARGUMENT 0x07E7  /* Null pointer passed to an identity function */
#define ERR_NOTE_NOT_SIGNED 0x07E8   /* The note is not signed */
#define ERR_NOTE_BAD_SIGNATURE 0x07E9 /* The note has been changed since it was signed */
#define ERR_NOTE_NOT_SEALED 0x07EA   /* The note is not encrypted */
#define ERR_NOTE_NO_KEY 0x07EB       /* The note is not encrypted for this user */
#define ERR_NOTE_SEAL_DAMAGED 0x07EC /* An encrypted item or key of the note is damaged */
#define ERR_NOTE_ALREADY_SEALED 0x07ED /* The note holds encrypted items; decrypt it first */
#define ERR_ID_UNKNOWN_READER 0x07EE /* No public key is known for a reader of the note */
#define ERR_ID_BAD_OPTION 0x07EF     /* Invalid encryption option */

/* Creates an ID file for the (canonicalised) name with fresh key pairs. The private keys are
 * encrypted under the password; a null password makes a file marked as having none. ERR_EXISTS
 * when the file is already there. */
PC_NODISCARD PCAPI STATUS PcIdFileCreate(const char* path, const char* name, const char* password);
/* The owner's canonical name (MAXUSERNAME + 1 bytes) and whether the file has a password; reads
 * only the public part. Either output may be null. */
PC_NODISCARD PCAPI STATUS PcIdFileGetName(const char* path, char* retname, BOOL* retpassword);
/* Opens the private part with the password (null for none): checks the password. */
PC_NODISCARD PCAPI STATUS PcIdFileCheck(const char* path, const char* password);

/* Signs the note's items with ITEM_SIGN (names, flags, types and values) and its universal id with
 * the session's key, replacing "$Signature". A decrypted note's opened items are first sealed
 * again in place with the note's own key, so that the signature covers the values as stored. */
PC_NODISCARD PCAPI STATUS PcSignatureAdd(NOTEHANDLE note);
/* Removes "$Signature"; no error for an unsigned note. */
PC_NODISCARD PCAPI STATUS PcSignatureRemove(NOTEHANDLE note);
/* Checks the signature against the note's items as they are now. The names of the signer and of
 * the certifier are written NUL-terminated (MAXUSERNAME + 1 bytes) into the buffers that are not
 * null. ERR_NOTE_NOT_SIGNED, ERR_NOTE_BAD_SIGNATURE. */
PC_NODISCARD PCAPI STATUS PcSignatureVerify(NOTEHANDLE note, DWORD reserved1, DWORD reserved2, char* retsigner,
                               char* retcertifier);
/* Whether the note carries a signature, and whether it carries sealed note keys. */
PC_NODISCARD PCAPI STATUS PcNoteProtectionFlags(NOTEHANDLE note, BOOL* retsigned, BOOL* retsealed);
/* A new open note handle on a copy of the note whose ITEM_SEAL items are sealed under a fresh note
 * key, itself sealed for each reader. */
PC_NODISCARD PCAPI STATUS PcNoteEncrypt(NOTEHANDLE note, WORD option, NOTEHANDLE* retnote);
/* Unseals the note's sealed items in place with the session's key; retkey may be null. The items
 * stay sealed in the database: an update seals them again, and so does PcSignatureAdd. */
PC_NODISCARD PCAPI STATUS PcNoteDecrypt(NOTEHANDLE note, WORD flags, ENCRYPTION_KEY* retkey);

PC_EXTERN_C_END

#endif
