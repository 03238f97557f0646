/*
 * qdreg.cpp: registration options, ID files and certifiers. The options are plain values the
 * library keeps; the certifying and the ID files' keys are the platform's, never this file's. Its
 * rule: every platform status of a registration step comes back as the call's own.
 */
#include "qdreg.h"

#include <cstring>

#include "qdsession.h"

#include "pcenv.h"
#include "pcreg.h"

namespace {

constexpr unsigned short ClientBits = QDREGFLAG_CLIENT_LIMITED | QDREGFLAG_CLIENT_FULL;

}  // namespace

/* ---- Registration options ---- */

QDRegistrationOptions::QDRegistrationOptions()
    : Flags(0), IDType(QDIDTYPE_AS_CERTIFIER), MailProgram(0), MinPasswordLength(0)
{
}

QDRegistrationOptions::QDRegistrationOptions(const QDRegistrationOptions& other)
    : QDPellumClass(other), Flags(0), IDType(QDIDTYPE_AS_CERTIFIER), MailProgram(0), MinPasswordLength(0)
{
    CopyData(other);
}

QDRegistrationOptions& QDRegistrationOptions::operator=(const QDRegistrationOptions& other)
{
    if (this != &other) {
        QDPellumClass::operator=(other);
        CopyData(other);
    }
    return *this;
}

void QDRegistrationOptions::CopyData(const QDRegistrationOptions& other)
{
    if (this == &other)
        return;
    for (int option = 1; option <= QDREGTEXT_COUNT; ++option)
        // TextOption has no const form; the source's text is only read.
        *TextOption(option) = *const_cast<QDRegistrationOptions&>(other).TextOption(option);
    Flags = other.Flags;
    IDType = other.IDType;
    MailProgram = other.MailProgram;
    MinPasswordLength = other.MinPasswordLength;
}

QDString* QDRegistrationOptions::TextOption(int option)
{
    QDString* texts[QDREGTEXT_COUNT] = {&Text1, &Text2,  &Text3,  &Text4,  &Text5,  &Text6,  &Text7,
                                        &Text8, &Text9, &Text10, &Text11, &Text12, &Text13, &Text14};
    return option >= 1 && option <= QDREGTEXT_COUNT ? texts[option - 1] : nullptr;
}

QDRESULT QDRegistrationOptions::SetMinPasswordLength(unsigned long length)
{
    if (length > 31)
        return QDReport(QDERR_INVALID_PARAMETER);
    MinPasswordLength = (unsigned short)length;
    return 0;
}

QDRESULT QDRegistrationOptions::SetMailProgram(QDMAILPROGRAM program)
{
    if (program != 0 && program != 1 && program != 2 && program != 99)
        return QDReport(QDERR_INVALID_PARAMETER);
    MailProgram = program;
    return 0;
}

QDRESULT QDRegistrationOptions::SetIDType(QDIDTYPE type)
{
    if (type != QDIDTYPE_NORTH_AMERICAN && type != QDIDTYPE_INTERNATIONAL && type != QDIDTYPE_AS_CERTIFIER)
        return QDReport(QDERR_INVALID_PARAMETER);
    IDType = type;
    return 0;
}

QDRESULT QDRegistrationOptions::SetClientType(QDCLIENTTYPE type)
{
    switch (type) {
    case QDCLIENTTYPE_FULL: Flags = (unsigned short)((Flags & ~ClientBits) | QDREGFLAG_CLIENT_FULL); break;
    case QDCLIENTTYPE_DEFAULT: Flags = (unsigned short)(Flags & ~ClientBits); break;
    case QDCLIENTTYPE_LIMITED: Flags = (unsigned short)((Flags & ~ClientBits) | QDREGFLAG_CLIENT_LIMITED); break;
    default: return QDReport(QDERR_INVALID_PARAMETER);
    }
    return 0;
}

QDCLIENTTYPE QDRegistrationOptions::GetClientType() const
{
    if (Flags & QDREGFLAG_CLIENT_LIMITED)
        return QDCLIENTTYPE_LIMITED;
    if (Flags & QDREGFLAG_CLIENT_FULL)
        return QDCLIENTTYPE_FULL;
    return QDCLIENTTYPE_DEFAULT;
}

void QDRegistrationOptions::SetRegistrationFlags(unsigned short flags)
{
    Flags = (unsigned short)((Flags & ClientBits) | (flags & ~ClientBits));
}

QDRESULT QDRegistrationOptions::SetText(int option, const QDString& text)
{
    QDString* target = TextOption(option);
    if (!target)
        return QDReport(QDERR_OUT_OF_RANGE);
    *target = text;
    return 0;
}

QDString QDRegistrationOptions::GetText(int option) const
{
    // TextOption has no const form; the text is only read.
    QDString* source = const_cast<QDRegistrationOptions*>(this)->TextOption(option);
    return source ? *source : QDString();
}

/* ---- ID files ---- */

QDIDFile::QDIDFile(const QDPellumSession* session, const QDString& path) : QDPellumClass(session), Path(path)
{
}

QDIDFile::QDIDFile(const QDIDFile& other) : QDPellumClass(other), Path(other.Path)
{
}

QDIDFile& QDIDFile::operator=(const QDIDFile& other)
{
    if (this != &other) {
        QDPellumClass::operator=(other);
        Path = other.Path;
    }
    return *this;
}

BOOL QDIDFile::Property(WORD property) const
{
    if (Path.IsNull())
        QDThrow(QDERR_NO_BODY);
    DWORD value = 0;
    WORD length = 0;
    if (STATUS status = PcIdFileProperty(Path.GetBuf(), property, &value, sizeof value, &length))
        QDThrow(QDPlatformStatus(status));
    return value ? TRUE : FALSE;
}

BOOL QDIDFile::IsNorthAmerican() const
{
    return Property(IDFILE_NORTH_AMERICAN);
}

BOOL QDIDFile::IsHierarchical() const
{
    return Property(IDFILE_HIERARCHICAL);
}

BOOL QDIDFile::IsSafe() const
{
    return Property(IDFILE_SAFE);
}

BOOL QDIDFile::IsCertifier() const
{
    return Property(IDFILE_CERTIFIER);
}

QDCLIENTTYPE QDIDFile::GetClientType() const
{
    if (Property(IDFILE_CLIENT_FULL))
        return QDCLIENTTYPE_FULL;
    if (Property(IDFILE_CLIENT_LIMITED))
        return QDCLIENTTYPE_LIMITED;
    return QDCLIENTTYPE_DEFAULT;
}

QDRESULT QDIDFile::GetUserName(QDString* name) const
{
    if (Path.IsNull())
        return QDReport(QDERR_NO_BODY);
    if (!name)
        return QDReport(QDERR_INVALID_PARAMETER);
    char buffer[MAXUSERNAME + 1];
    WORD length = 0;
    if (STATUS status = PcIdFileProperty(Path.GetBuf(), IDFILE_USER_NAME, buffer, MAXUSERNAME, &length))
        return QDReport(QDPlatformStatus(status));
    QDAssert(length <= MAXUSERNAME, "actuallen<=MAXUSERNAME", __FILE__, __LINE__);
    buffer[length] = '\0';
    *name = QDString(QDPlatformText(buffer));
    return 0;
}

/* ---- Certifiers ---- */

QDCertifier::QDCertifier() : Context(0), Expiration{0, 0}, Hierarchical(0), Version(0)
{
}

QDCertifier::~QDCertifier()
{
    if (Context)
        PcCertContextFree(Context);
}

void QDCertifier::Assign(const QDPellumSession* session, unsigned short context, TIMEDATE* expiration,
                         unsigned long hierarchical, QDPLATFORMTEXT name, unsigned short version)
{
    SetSession(session);
    if (Context)
        PcCertContextFree(Context);
    Context = context;
    if (expiration)
        Expiration = *expiration;
    Hierarchical = hierarchical;
    Name = name ? QDString(name) : QDString();
    Version = version;
}

void QDCertifier::Assign(const QDPellumSession* session, unsigned short context, TIMEDATE* expiration,
                         unsigned long hierarchical, const int* name, unsigned short version)
{
    Assign(session, context, expiration, hierarchical, reinterpret_cast<QDPLATFORMTEXT>(name), version);
}

void QDCertifier::ThrowIfEmpty() const
{
    if (!Context)
        QDThrow(QDERR_NO_BODY);
}

BOOL QDCertifier::IsHierarchical() const
{
    ThrowIfEmpty();
    return Hierarchical ? TRUE : FALSE;
}

unsigned short QDCertifier::GetVersion() const
{
    ThrowIfEmpty();
    return Version;
}

QDString QDCertifier::GetName() const
{
    ThrowIfEmpty();
    return Name;
}

QDDatetime QDCertifier::GetExpirationDate() const
{
    ThrowIfEmpty();
    return QDDatetime(Expiration);
}

namespace {

const char* Optional(const QDString& text)
{
    return text.IsNull() ? nullptr : text.GetBuf();
}

[[nodiscard]] QDRESULT Result(STATUS status)
{
    return status ? QDReport(QDPlatformStatus(status)) : 0;
}

}  // namespace

QDRESULT QDCertifier::RegisterUser(const QDString& path, const QDRegistrationOptions& o, const QDString& a3,
                                   const QDString& a4, const QDString& a5)
{
    if (!Context)
        return QDReport(QDERR_NO_BODY);
    if (a3.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    return Result(PcRegUser(Context, (BYTE)o.IDType, o.Text13.GetBuf(), Optional(o.Text10), a3.GetBuf(), Optional(a4),
                            Optional(a5), Optional(o.Text11), Optional(path), Optional(o.Text6), Optional(o.Text2),
                            o.MailProgram, Optional(o.Text8), Optional(o.Text7), Optional(o.Text4),
                            Optional(o.Text12), Optional(o.Text5), o.Flags, o.MinPasswordLength, 0, 0));
}

QDRESULT QDCertifier::RegisterUser(const QDIDFile& file, const QDRegistrationOptions& options, const QDString& a3,
                                   const QDString& a4, const QDString& a5)
{
    QDString path = file.GetPath();
    return RegisterUser(path, options, a3, a4, a5);
}

QDRESULT QDCertifier::RegisterServer(const QDString& path, const QDRegistrationOptions& o, const QDString& a3,
                                     const QDString& a4)
{
    if (!Context)
        return QDReport(QDERR_NO_BODY);
    if (a3.IsNull() || a4.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    return Result(PcRegServer(Context, (BYTE)o.IDType, o.Text13.GetBuf(), Optional(o.Text10), a3.GetBuf(),
                              Optional(o.Text11), Optional(path), Optional(o.Text6), Optional(o.Text2), a4.GetBuf(),
                              Optional(o.Text9), Optional(o.Text1), Optional(o.Text14), Optional(o.Text5), o.Flags,
                              o.MinPasswordLength, 0, 0));
}

QDRESULT QDCertifier::RegisterServer(const QDIDFile& file, const QDRegistrationOptions& options, const QDString& a3,
                                     const QDString& a4)
{
    QDString path = file.GetPath();
    return RegisterServer(path, options, a3, a4);
}

QDRESULT QDCertifier::RegisterCertifier(const QDString& path, const QDRegistrationOptions& o, const QDString& a3)
{
    if (!Context)
        return QDReport(QDERR_NO_BODY);
    if (path.IsNull() || a3.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    return Result(PcRegCertifier(Context, REG_KIND_UNDER_CERTIFIER, o.Text13.GetBuf(), nullptr, nullptr, a3.GetBuf(),
                                 Optional(o.Text11), path.GetBuf(), Optional(o.Text6), Optional(o.Text2),
                                 Optional(o.Text8), Optional(o.Text7), Optional(o.Text4), o.Flags, 0,
                                 o.MinPasswordLength, 0, 0));
}

QDRESULT QDCertifier::RegisterCertifier(const QDIDFile& file, const QDRegistrationOptions& options, const QDString& a3)
{
    QDString path = file.GetPath();
    return RegisterCertifier(path, options, a3);
}

QDRESULT QDCertifier::Recertify(const QDString& path, const QDDatetime& expiration, const QDString& a3,
                                const QDString& a4)
{
    if (!Context)
        return QDReport(QDERR_NO_BODY);
    if (path.IsNull() || !expiration.IsDateValid())
        return QDReport(QDERR_INVALID_PARAMETER);
    TIMEDATE stamp = expiration.GetTIMEDATE();
    return Result(PcRegRecertify(Context, 0, a3.GetBuf(), Optional(a4), path.GetBuf(), &stamp, 0, 0, 0, 0));
}

QDRESULT QDCertifier::Recertify(const QDIDFile& file, const QDDatetime& expiration, const QDString& a3,
                                const QDString& a4)
{
    QDString path = file.GetPath();
    return Recertify(path, expiration, a3, a4);
}

QDRESULT QDCertifier::CrossCertify(const QDString& path, const QDString& a2, const QDString& a3)
{
    if (!Context)
        return QDReport(QDERR_NO_BODY);
    if (path.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    return Result(PcRegCrossCertify(Context, 0, a2.GetBuf(), path.GetBuf(), 0, Optional(a3), 0, 0, 0, 0));
}

QDRESULT QDCertifier::CrossCertify(const QDIDFile& file, const QDString& a2, const QDString& a3)
{
    QDString path = file.GetPath();
    return CrossCertify(path, a2, a3);
}
