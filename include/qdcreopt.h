/*
 * qdcreopt.h: the options of a new database, a copy or a replica, in the layout the session hands
 * to the platform.
 */
#ifndef QDCREOPT_H
#define QDCREOPT_H

#include "qdcommon.h"

/* The platform's local-encryption strengths. */
enum QDLOCALENCRYPTION : unsigned char {
    QDLOCALENCRYPTION_NONE = 0,
    QDLOCALENCRYPTION_SIMPLE = 1,
    QDLOCALENCRYPTION_MEDIUM = 2,
    QDLOCALENCRYPTION_STRONG = 3
};

/* Creation-option bits (passed to the platform's copy). */
#define QDDBCREATE_REPLICA 0x0001u
#define QDDBCREATE_NO_ACL 0x0010u
#define QDDBCREATE_NO_FTINDEX 0x0020u
#define QDDBCREATE_ENCRYPTION_MASK 0x01C0u
#define QDDBCREATE_PRESERVE_MODIFIED 0x0200u
/* Extended settings: which further settings apply. */
#define QDDBEXTENDED_ENCRYPTION 0x0001u
#define QDDBEXTENDED_SIZE_LIMIT 0x0004u
/* Copy options. */
#define QDDBCOPY_OVERWRITE 0x0001u
#define QDDBCOPY_DESIGN_ONLY 0x0002u
#define QDDBCOPY_INHERIT_DESIGN 0x0004u
/* The largest size limit, in megabytes. Its byte count is one more than 32 bits hold: the session
 * passes the largest 32-bit count for it. */
#define QDDB_MAX_SIZE_LIMIT_MB 4096u

class QDAPI QDCreateDatabaseOptions : public QDPellumClass {
public:
    QDCreateDatabaseOptions();
    QDCreateDatabaseOptions(const QDCreateDatabaseOptions& other);
    QDCreateDatabaseOptions& operator=(const QDCreateDatabaseOptions& other);
    ~QDCreateDatabaseOptions() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDCREATEDATABASEOPTIONS; }

    void Copy(const QDCreateDatabaseOptions& other);
    void SetPreserveNoteModifiedTime(int on);
    void SetCreateFTIndex(int on);
    void SetCopyACL(int on);
    void SetOverwriteExistingFile(int on);
    void SetCopyDesignOnly(int on);
    void SetInheritDesign(int on);
    QD_NODISCARD QDRESULT SetSizeLimitInMB(DWORD megabytes);
    QD_NODISCARD QDRESULT SetLocalEncryption(QDLOCALENCRYPTION kind);

    /* Read by the session. */
    DWORD CreationOptions;
    WORD ExtendedSettings;
    WORD CopyOptions;
    QDLOCALENCRYPTION LocalEncryption;
    DWORD SizeLimit;
};

#endif
