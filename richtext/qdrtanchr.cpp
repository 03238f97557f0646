/*
 * qdrtanchr.cpp: named anchors. The anchor record carries its name behind a fixed part that says
 * how long the name is; whatever follows the name up to the record's end is kept and moves with
 * the name's end when the anchor is renamed. The record length is 16 bits, so every length is
 * worked out in 32 bits and refused before anything is written when it does not fit.
 */
#include <vector>

#include "pcmem.h"
#include "qdhotspt.h"
#include "qdrtkind.h"

namespace {

constexpr WORD kAnchorSignature = 0xFFCB;
/* The length field is 16 bits, and a record of odd length takes one byte more, which a memory
 * block of at most 0xFFFF bytes must hold too: 0xFFFE is the longest record an anchor can have. */
constexpr DWORD kRecordLimit = 0xFFFE;

DWORD FixedLength()
{
    return ODSLength(ODS_CDANCHOR);
}

/* The fixed part, checked: a record length that cannot hold the fixed part, or a text length
 * that runs past the data area, is a damaged record. */
[[nodiscard]] QDRESULT ReadAnchor(const QDRTObjectBody* body, CDANCHOR* anchor)
{
    if (QDRESULT status = body->ReadODS(ODS_CDANCHOR, anchor, 0))
        return status;
    if (anchor->Length < FixedLength() || anchor->TextLength > anchor->Length - FixedLength())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    return 0;
}

}  // namespace

QDAnchorLocation::QDAnchorLocation(const QDString& text)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (text.IsNull())
        QDThrow(QDERR_NULL_STRING);
    const DWORD n = text.GetBufLength();
    if (FixedLength() + n > kRecordLimit)
        QDThrow(QDERR_OUT_OF_RANGE);
    auto* body = new QDRTElementBody(kAnchorSignature);
    body->SetRTType(QDRTTYPE_ANCHOR_LOCATION);
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    CDANCHOR anchor{};
    anchor.Signature = kAnchorSignature;
    anchor.Length = (WORD)(FixedLength() + n);
    anchor.TextLength = (WORD)n;
    QDThrowIfError(body->WriteODS(ODS_CDANCHOR, &anchor, 0, anchor.Length));
    if (n)
        QDThrowIfError(body->Write(n, text.GetBuf(), FixedLength(), anchor.Length));
}

QDAnchorLocation::QDAnchorLocation(const QDRTObject& object)
{
    ValidateRTType(object);
    QDRTObject::operator=(object);
}

void QDAnchorLocation::ValidateRTType(const QDRTObject& object) const
{
    QDRTCheckKind(object, QDRTTYPE_ANCHOR_LOCATION);
}

void QDAnchorLocation::ValidateRTType(const QDRTObjectBody* body) const
{
    QDRTCheckKind(body, QDRTTYPE_ANCHOR_LOCATION);
}

QDString QDAnchorLocation::GetAnchorText() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    const QDRTObjectBody* body = GetRTObjectBody();
    CDANCHOR anchor{};
    QDThrowIfError(ReadAnchor(body, &anchor));
    if (anchor.TextLength == 0)
        return QDString("");
    std::vector<char> bytes(anchor.TextLength);
    QDThrowIfError(body->Read(anchor.TextLength, bytes.data(), FixedLength()));
    return QDString(QDPlatformText(bytes.data()), anchor.TextLength);
}

QDRESULT QDAnchorLocation::SetAnchorText(const QDString& text)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    if (text.IsNull())
        return QDReport(QDERR_NULL_STRING);
    QDRTObjectBody* body = GetRTObjectBody();
    CDANCHOR anchor{};
    if (QDRESULT status = ReadAnchor(body, &anchor))
        return status;
    const DWORD fixed = FixedLength();
    const DWORD area = anchor.Length - fixed;
    const DWORD old = anchor.TextLength;
    const DWORD n = text.GetBufLength();
    const DWORD trailing = area - old;
    const DWORD length = fixed + trailing + n;
    if (length > kRecordLimit)
        return QDReport(QDERR_OUT_OF_RANGE);
    /* The bytes behind the old text are taken before anything moves. */
    std::vector<char> behind(trailing);
    if (trailing && n != old) {
        if (QDRESULT status = body->Read(trailing, behind.data(), fixed + old))
            return status;
    }
    anchor.Length = (WORD)length;
    anchor.TextLength = (WORD)n;
    if (QDRESULT status = body->WriteODS(ODS_CDANCHOR, &anchor, 0, length))
        return status;
    if (trailing && n != old) {
        if (QDRESULT status = body->Write(trailing, behind.data(), fixed + n, length))
            return status;
    }
    if (n) {
        if (QDRESULT status = body->Write(n, text.GetBuf(), fixed, length))
            return status;
    }
    return 0;
}

QDRESULT QDAnchorLocation::GetCDAnchor(CDANCHOR* anchor) const
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    if (!anchor)
        return QDReport(QDERR_NULL_POINTER);
    return GetRTObjectBody()->ReadODS(ODS_CDANCHOR, anchor, 0);
}
