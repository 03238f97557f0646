/*
 * qdcreopt.cpp: database creation options: flag setters over the three option words, the size
 * limit and the local-encryption strength. Plain values: nothing here reaches the platform, which
 * reads the words when a database is created.
 */
#include "qdcreopt.h"

namespace {

void SetBits(DWORD& word, DWORD bits, int on)
{
    word = on ? (word | bits) : (word & ~bits);
}

void SetBits(WORD& word, WORD bits, int on)
{
    word = on ? (WORD)(word | bits) : (WORD)(word & ~bits);
}

}  // namespace

QDCreateDatabaseOptions::QDCreateDatabaseOptions()
    : CreationOptions(QDDBCREATE_NO_FTINDEX), ExtendedSettings(0), CopyOptions(QDDBCOPY_INHERIT_DESIGN),
      LocalEncryption(QDLOCALENCRYPTION_NONE), SizeLimit(0)
{
}

QDCreateDatabaseOptions::QDCreateDatabaseOptions(const QDCreateDatabaseOptions& other) : QDPellumClass(other)
{
    Copy(other);
}

QDCreateDatabaseOptions& QDCreateDatabaseOptions::operator=(const QDCreateDatabaseOptions& other)
{
    if (this != &other) {
        QDPellumClass::operator=(other);
        Copy(other);
    }
    return *this;
}

QDCreateDatabaseOptions::~QDCreateDatabaseOptions() = default;

void QDCreateDatabaseOptions::Copy(const QDCreateDatabaseOptions& other)
{
    CreationOptions = other.CreationOptions;
    ExtendedSettings = other.ExtendedSettings;
    CopyOptions = other.CopyOptions;
    LocalEncryption = other.LocalEncryption;
    SizeLimit = other.SizeLimit;
}

void QDCreateDatabaseOptions::SetPreserveNoteModifiedTime(int on) { SetBits(CreationOptions, QDDBCREATE_PRESERVE_MODIFIED, on); }
void QDCreateDatabaseOptions::SetCreateFTIndex(int on) { SetBits(CreationOptions, QDDBCREATE_NO_FTINDEX, !on); }
void QDCreateDatabaseOptions::SetCopyACL(int on) { SetBits(CreationOptions, QDDBCREATE_NO_ACL, !on); }
void QDCreateDatabaseOptions::SetOverwriteExistingFile(int on) { SetBits(CopyOptions, (WORD)QDDBCOPY_OVERWRITE, on); }
void QDCreateDatabaseOptions::SetCopyDesignOnly(int on) { SetBits(CopyOptions, (WORD)QDDBCOPY_DESIGN_ONLY, on); }
void QDCreateDatabaseOptions::SetInheritDesign(int on) { SetBits(CopyOptions, (WORD)QDDBCOPY_INHERIT_DESIGN, on); }

QDRESULT QDCreateDatabaseOptions::SetSizeLimitInMB(DWORD megabytes)
{
    if (megabytes > QDDB_MAX_SIZE_LIMIT_MB)
        return QDReport(QDERR_OUT_OF_RANGE);
    SetBits(ExtendedSettings, (WORD)QDDBEXTENDED_SIZE_LIMIT, megabytes != 0);
    SizeLimit = megabytes;
    return 0;
}

QDRESULT QDCreateDatabaseOptions::SetLocalEncryption(QDLOCALENCRYPTION kind)
{
    static const DWORD strengthBits[] = {0, 0x40, 0x80, 0x100};
    if ((unsigned)kind > QDLOCALENCRYPTION_STRONG)
        return QDReport(QDERR_INVALID_PARAMETER);
    SetBits(ExtendedSettings, (WORD)QDDBEXTENDED_ENCRYPTION, kind != QDLOCALENCRYPTION_NONE);
    CreationOptions = (CreationOptions & ~QDDBCREATE_ENCRYPTION_MASK) | strengthBits[kind];
    LocalEncryption = kind;
    return 0;
}
