/*
 * qdreg.h: certifiers, ID files and registration.
 *
 * The platform's registration service does the work: a QDCertifier holds an opened certifier (the
 * session's GetCertifier or CreateCertifier binds it) and registers users, servers and certifiers,
 * recertifies and cross-certifies ID files through it; a QDIDFile names an ID file and reads its
 * properties; QDRegistrationOptions carries the settings of a registration. The library keeps no
 * registration data of its own: every text only passes through.
 */
#ifndef QDREG_H
#define QDREG_H

#include "qdcommon.h"
#include "qddtime.h"
#include "qdstring.h"

/* Kinds of ID: 0 north-american keys, 1 international keys, 4 the certifier's kind (default). */
typedef unsigned short QDIDTYPE;
#define QDIDTYPE_NORTH_AMERICAN 0u
#define QDIDTYPE_INTERNATIONAL 1u
#define QDIDTYPE_AS_CERTIFIER 4u

/* Mail programs, numbered as the setting "MailSystem": 0, 1, 2 or 99 (default 0). */
typedef unsigned short QDMAILPROGRAM;

/* Client types: 0 full, 1 the default (neither flag), 2 limited. */
typedef unsigned short QDCLIENTTYPE;
#define QDCLIENTTYPE_FULL 0u
#define QDCLIENTTYPE_DEFAULT 1u
#define QDCLIENTTYPE_LIMITED 2u

/* Registration flags: client type 0 and 2, and what a registration makes besides the ID file. */
#define QDREGFLAG_CREATE_MAIL_DATABASE 0x0001u
#define QDREGFLAG_ADD_TO_ADDRESS_BOOK 0x0002u
#define QDREGFLAG_CLIENT_LIMITED 0x0080u
#define QDREGFLAG_CLIENT_FULL 0x0100u

/* The text options, by number (1 to 14), and what the platform's registration does with them. */
#define QDREGTEXT_ADMIN 1             /* a server's administrator (kept by the platform) */
#define QDREGTEXT_COMMENT 2
#define QDREGTEXT_COUNTRY 3           /* a new top-level certifier's country code */
#define QDREGTEXT_FORWARDING_ADDRESS 4
#define QDREGTEXT_OTHER 5             /* kept by the platform */
#define QDREGTEXT_LOCATION 6
#define QDREGTEXT_MAIL_FILE 7
#define QDREGTEXT_MAIL_SERVER 8
#define QDREGTEXT_NETWORK 9           /* a server's network (kept by the platform) */
#define QDREGTEXT_ORG_UNIT 10
#define QDREGTEXT_PASSWORD 11         /* the new ID file's password; empty: none */
#define QDREGTEXT_PROFILE 12          /* kept by the platform */
#define QDREGTEXT_REGISTRATION_SERVER 13 /* whose address book the registration writes; empty: local */
#define QDREGTEXT_TITLE 14            /* a server's title (kept by the platform) */
#define QDREGTEXT_COUNT 14

class QDAPI QDRegistrationOptions : public QDPellumClass {
public:
    QDRegistrationOptions();
    QDRegistrationOptions(const QDRegistrationOptions& other);
    QDRegistrationOptions& operator=(const QDRegistrationOptions& other);
    void CopyData(const QDRegistrationOptions& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDREGISTRATIONOPTIONS; }

    /* Each refuses a value outside its set with 0xC0000019 and keeps the old one. */
    QD_NODISCARD QDRESULT SetMinPasswordLength(unsigned long length);  // 0 to 31
    QD_NODISCARD QDRESULT SetMailProgram(QDMAILPROGRAM program);       // 0, 1, 2 or 99
    QD_NODISCARD QDRESULT SetIDType(QDIDTYPE type);                    // 0, 1 or 4
    QD_NODISCARD QDRESULT SetClientType(QDCLIENTTYPE type);            // 0, 1 or 2: the flags 0x0100 and 0x0080
    QDCLIENTTYPE GetClientType() const;
    unsigned long GetMinPasswordLength() const { return MinPasswordLength; }
    QDMAILPROGRAM GetMailProgram() const { return MailProgram; }
    QDIDTYPE GetIDType() const { return IDType; }

    /* The registration flags other than the client type's bits. */
    void SetRegistrationFlags(unsigned short flags);
    unsigned short GetRegistrationFlags() const { return Flags; }

    /* Text option 1 to 14 (QDREGTEXT_...); another number gives 0xC000001A. */
    QD_NODISCARD QDRESULT SetText(int option, const QDString& text);
    QDString GetText(int option) const;
    /* The texts most registrations use. */
    void SetPassword(const QDString& password) { Text11 = password; }
    void SetOrgUnit(const QDString& unit) { Text10 = unit; }
    void SetMailFile(const QDString& path) { Text7 = path; }
    void SetMailServer(const QDString& server) { Text8 = server; }

private:
    friend class QDCertifier;
    friend class QDPellumSession;
    QDString* TextOption(int option);

    QDString Text1, Text2, Text3;
    unsigned short Flags;
    QDString Text4;
    unsigned short IDType;
    QDString Text5, Text6, Text7;
    unsigned short MailProgram;
    QDString Text8;
    unsigned short MinPasswordLength;
    QDString Text9, Text10, Text11, Text12, Text13, Text14;
};

class QDAPI QDIDFile : public QDPellumClass {
public:
    QDIDFile() = default;
    QDIDFile(const QDPellumSession* session, const QDString& path);
    QDIDFile(const QDIDFile& other);
    QDIDFile& operator=(const QDIDFile& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDIDFILE; }

    /* The file's properties; an empty path throws 0xC000001E, a refused query its status. */
    BOOL IsNorthAmerican() const;
    BOOL IsHierarchical() const;
    BOOL IsSafe() const;
    BOOL IsCertifier() const;
    QDCLIENTTYPE GetClientType() const;
    QD_NODISCARD QDRESULT GetUserName(QDString* name) const;

    const QDString& GetPath() const { return Path; }

private:
    BOOL Property(WORD property) const;
    QDString Path;
};

class QDAPI QDCertifier : public QDPellumClass {
public:
    QDCertifier();
    /* Frees the certifier context it holds. */
    ~QDCertifier() override;
    QDCertifier(const QDCertifier&) = delete;
    QDCertifier& operator=(const QDCertifier&) = delete;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDCERTIFIER; }

    /* Takes an opened certifier context, freeing the one held before. */
    void Assign(const QDPellumSession* session, unsigned short context, TIMEDATE* expiration,
                unsigned long hierarchical, QDPLATFORMTEXT name, unsigned short version);
    /* The same, for callers that hold the name as a pointer to int: the bytes are platform text
     * all the same (NUL-terminated) and are taken unchanged. */
    void Assign(const QDPellumSession* session, unsigned short context, TIMEDATE* expiration,
                unsigned long hierarchical, const int* name, unsigned short version);

    /* These throw 0xC000001E on a certifier without a context. */
    BOOL IsHierarchical() const;
    unsigned short GetVersion() const;
    QDString GetName() const;
    /* The expiration of the certificates this certifier issues. */
    QDDatetime GetExpirationDate() const;

    /* Registrations: a new ID file at the path (empty: the platform's default place). A user needs
     * a last name (a3; a4 first name, a5 middle initial), a server its name (a3) and domain (a4), a
     * certifier its path and organisational unit (a3). */
    QD_NODISCARD QDRESULT RegisterUser(const QDString& path, const QDRegistrationOptions& options, const QDString& a3,
                          const QDString& a4, const QDString& a5);
    QD_NODISCARD QDRESULT RegisterUser(const QDIDFile& file, const QDRegistrationOptions& options, const QDString& a3,
                          const QDString& a4, const QDString& a5);
    QD_NODISCARD QDRESULT RegisterServer(const QDString& path, const QDRegistrationOptions& options, const QDString& a3,
                            const QDString& a4);
    QD_NODISCARD QDRESULT RegisterServer(const QDIDFile& file, const QDRegistrationOptions& options, const QDString& a3,
                            const QDString& a4);
    QD_NODISCARD QDRESULT RegisterCertifier(const QDString& path, const QDRegistrationOptions& options, const QDString& a3);
    QD_NODISCARD QDRESULT RegisterCertifier(const QDIDFile& file, const QDRegistrationOptions& options, const QDString& a3);
    /* A new certificate for the ID file, expiring at the date (which needs a date part); a3 and a4
     * pass to the platform. */
    QD_NODISCARD QDRESULT Recertify(const QDString& path, const QDDatetime& expiration, const QDString& a3, const QDString& a4);
    QD_NODISCARD QDRESULT Recertify(const QDIDFile& file, const QDDatetime& expiration, const QDString& a3, const QDString& a4);
    /* Stores in the ID file this certifier's certificate of the file's certifier. */
    QD_NODISCARD QDRESULT CrossCertify(const QDString& path, const QDString& a2, const QDString& a3);
    QD_NODISCARD QDRESULT CrossCertify(const QDIDFile& file, const QDString& a2, const QDString& a3);

private:
    void ThrowIfEmpty() const;

    unsigned short Context;
    TIMEDATE Expiration;
    unsigned long Hierarchical;
    QDString Name;
    unsigned short Version;
};

#endif
