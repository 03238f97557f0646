/*
 * pcreg.h: certifiers, registration and the properties of ID files.
 *
 * A certifier is an ID file whose key signs certificates. Registering a user, a server or a
 * certifier makes a new ID file (fresh key pairs, the private keys under the given password)
 * holding its certificate: the new name and public keys, signed by the certifier, with the
 * certifier's own certificates after it. Recertifying replaces a file's certificate by one with a
 * new expiration; cross-certifying stores in a file a certificate, by this certifier, of the
 * certifier that certified the file, so that those who trust this certifier trust that one too.
 * The certificates lie outside the part the password seals: a certifier changes them without it.
 *
 * Names: a new top-level certifier is "O=org" (a country would add "/C=country", which names do
 * not take: ERR_REG_BAD_NAME); a certifier under
 * a certifier "OU=unit/" followed by the certifier's name; a user "CN=first middle last" and a
 * server "CN=name", each followed by "OU=unit/" when an organisational unit is given and by the
 * certifier's name.
 */
#ifndef PLATFORM_PCREG_H
#define PLATFORM_PCREG_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* ID-file properties (PcIdFileProperty): 1 to 6 are DWORD values (nonzero: yes), 7 the owner's
 * name (at most MAXUSERNAME bytes, not terminated; the length says how many). */
#define IDFILE_NORTH_AMERICAN 1
#define IDFILE_HIERARCHICAL 2
#define IDFILE_SAFE 3
#define IDFILE_CERTIFIER 4
#define IDFILE_CLIENT_LIMITED 5 /* registered with REG_CLIENT_LIMITED */
#define IDFILE_CLIENT_FULL 6    /* registered with REG_CLIENT_FULL */
#define IDFILE_USER_NAME 7

/* Registration flags. */
#define REG_CREATE_MAIL_DATABASE 0x0001 /* a user: the mail file (text option of the mail file) is made */
#define REG_ADD_TO_ADDRESS_BOOK 0x0002  /* a user or server: a document in "names.vdx" */
#define REG_CLIENT_LIMITED 0x0080
#define REG_CLIENT_FULL 0x0100

/* ID types: 0 north-american keys, 1 international keys, 4 the certifier's kind. */
#define REG_IDTYPE_NORTH_AMERICAN 0
#define REG_IDTYPE_INTERNATIONAL 1
#define REG_IDTYPE_AS_CERTIFIER 4

/* PcRegCertifier kinds. */
#define REG_KIND_TOP_CERTIFIER 2   /* a new top-level certifier: no certifier context */
#define REG_KIND_UNDER_CERTIFIER 3 /* a certifier certified by the context's certifier */

/* The size of the buffer PcCertArgParse fills. */
#define CERT_ARG_SIZE 256

/* Turns the password text of a certifier into the form PcCertContextOpen takes (CERT_ARG_SIZE
 * bytes). */
PC_NODISCARD PCAPI STATUS PcCertArgParse(const char* text, char* retarg);
/* Opens a certifier ID file with its password (parsed by PcCertArgParse; null: the file has
 * none); `reserved` is not used. The expiration is that of the certificates the context issues.
 * Returns the certifier's name (MAXUSERNAME + 1 bytes), whether it is hierarchical and the ID
 * file's format version. ERR_CERT_NOT_CERTIFIER for an ID file that is not a certifier's. */
PC_NODISCARD PCAPI STATUS PcCertContextOpen(const char* path, const char* password, const char* reserved,
                               const TIMEDATE* expiration, char* retname, WORD* retcontext,
                               DWORD* rethierarchical, WORD* retversion);
PCAPI STATUS PcCertContextFree(WORD context);

/* Registers a user: a new ID file at `idpath` (null: "firstlast.id" in the data directory). The
 * last name is required; a password shorter than `minpassword` is refused (a null password makes
 * a file without one, allowed only when `minpassword` is 0). `regserver` names the server whose
 * address book REG_ADD_TO_ADDRESS_BOOK writes ("": the local one). Location, comment, forwarding
 * address and the two further texts are written to the address-book document only. */
PC_NODISCARD PCAPI STATUS PcRegUser(WORD context, BYTE idtype, const char* regserver, const char* orgunit, const char* lastname,
                       const char* firstname, const char* middle, const char* password, const char* idpath,
                       const char* location, const char* comment, WORD mailprogram, const char* mailserver,
                       const char* mailfile, const char* forward, const char* profile, const char* admin,
                       WORD flags, WORD minpassword, DWORD reserved1, DWORD reserved2);
/* Registers a server (name and domain required); idpath null: "name.id" in the data directory. */
PC_NODISCARD PCAPI STATUS PcRegServer(WORD context, BYTE idtype, const char* regserver, const char* orgunit, const char* name,
                         const char* password, const char* idpath, const char* location, const char* comment,
                         const char* domain, const char* network, const char* admin, const char* title,
                         const char* text5, WORD flags, WORD minpassword, DWORD reserved1, DWORD reserved2);
/* Registers a certifier: under the context's certifier (kind 3, `unit` the new unit), or a new
 * top-level one without a context (kind 2, `org` the organisation, `country` optional). A password
 * of CERT_ARG_SIZE bytes or more, which PcCertArgParse would refuse, gives ERR_REG_BAD_ARGUMENT. */
PC_NODISCARD PCAPI STATUS PcRegCertifier(WORD context, WORD kind, const char* regserver, const char* country, const char* org,
                            const char* unit, const char* password, const char* idpath, const char* location,
                            const char* comment, const char* mailserver, const char* mailfile, const char* forward,
                            WORD flags, DWORD reserved1, WORD minpassword, DWORD reserved2, DWORD reserved3);
/* Gives the ID file a new certificate expiring at the date; only the certifier that issued its
 * certificate may (ERR_CERT_FOREIGN otherwise). The texts are not used. */
PC_NODISCARD PCAPI STATUS PcRegRecertify(WORD context, DWORD reserved1, const char* regserver, const char* comment,
                            const char* idpath, const TIMEDATE* expiration, DWORD reserved2, DWORD reserved3,
                            DWORD reserved4, DWORD reserved5);
/* Stores in the ID file a cross-certificate by this certifier of the file's certifier (of the
 * file's owner when it has no certificate). The texts are not used. */
PC_NODISCARD PCAPI STATUS PcRegCrossCertify(WORD context, DWORD reserved1, const char* regserver, const char* idpath,
                               DWORD reserved2, const char* comment, DWORD reserved3, DWORD reserved4,
                               DWORD reserved5, DWORD reserved6);

/* A property of an ID file, read from its public part. retlength may be null. */
PC_NODISCARD PCAPI STATUS PcIdFileProperty(const char* path, WORD property, void* retvalue, WORD size, WORD* retlength);

#define ERR_CERT_BAD_CONTEXT 0x0D60   /* not an open certifier context */
#define ERR_CERT_NOT_CERTIFIER 0x0D61 /* the ID file is not a certifier's */
#define ERR_CERT_DAMAGED 0x0D62       /* a certificate of the ID file or signature is damaged */
#define ERR_CERT_FOREIGN 0x0D63       /* the certificate was not issued for this ID file, or by this certifier */
#define ERR_CERT_EXPIRED 0x0D64       /* the ID file's certificate has expired */
#define ERR_REG_PASSWORD_SHORT 0x0D65 /* the password is shorter than the registration asks */
#define ERR_REG_BAD_ARGUMENT 0x0D66   /* invalid or missing registration argument */
#define ERR_CERT_UNTRUSTED 0x0D67     /* the signer was certified by no certifier this ID trusts */
#define ERR_REG_BAD_NAME 0x0D68       /* the name to register is not a valid name */
#define ERR_IDFILE_BAD_PROPERTY 0x0D69 /* no such ID-file property */
#define ERR_IDFILE_BUFFER 0x0D6A      /* the ID-file property does not fit the buffer */

PC_EXTERN_C_END

#endif
