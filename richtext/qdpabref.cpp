/*
 * qdpabref.cpp: hide-when records and paragraph separators. The hide-when record's fixed part is
 * converted through its stored form; the compiled formula behind it is copied byte for byte.
 */
#include <cstring>
#include <vector>

#include "qdpabref.h"
#include "pcmem.h"

namespace {

constexpr WORD SIG_PARAGRAPH_BYTE = 0x81;

void RequireLibrary()
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
}

DWORD FixedLength() { return ODSLength(ODS_CDPABHIDE); }

}  // namespace

/* ---- hide-when records ---- */

QDPABHide::QDPABHide(const QDRTObject& other) : QDRTObject()
{
    RequireLibrary();
    ValidateRTType(other);
    QDRTObject::operator=(other);
}

QDPABHide::QDPABHide(WORD pabID, const QDFormula& formula) : QDRTObject()
{
    RequireLibrary();
    DWORD n = formula.GetCodeLength();
    if (n > CDPABHIDE_MAX_FORMULA)
        QDThrow(QDERR_STRING_TOO_LONG);
    QDRTObjectBody* body = new QDRTObjectBody(SIG_CDPABHIDE);
    body->SetRTType(QDRTTYPE_PAB_HIDE);
    QDRTObject::operator=(body);
    QDThrowAllErrorsScope scope(0);
    CDPABHIDE fixed{};
    fixed.Signature = SIG_CDPABHIDE;
    fixed.Length = (WORD)(FixedLength() + n);
    fixed.PABID = pabID;
    if (QDRESULT status = body->WriteODS(ODS_CDPABHIDE, &fixed, 0, fixed.Length))
        QDThrow(status);
    if (n)
        if (QDRESULT status = body->Write(n, formula.GetCode(), FixedLength(), fixed.Length))
            QDThrow(status);
}

QDPABHide& QDPABHide::operator=(const QDPABHide& other)
{
    QDRTObject::operator=(other);
    return *this;
}

QDPABHide& QDPABHide::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

void QDPABHide::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && !object.IsType(QDRTTYPE_PAB_HIDE))
        QDThrow(QDERR_CONVERSION);
}

void QDPABHide::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_PAB_HIDE))
        QDThrow(QDERR_CONVERSION);
}

WORD QDPABHide::GetPABID() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    CDPABHIDE fixed{};
    QDThrowAllErrorsScope scope(0);
    if (QDRESULT status = GetRTObjectBody()->ReadODS(ODS_CDPABHIDE, &fixed, 0))
        QDThrow(status);
    return fixed.PABID;
}

QDRESULT QDPABHide::SetPABID(WORD pabID)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    QDRTObjectBody* body = GetRTObjectBody();
    CDPABHIDE fixed{};
    if (QDRESULT status = body->ReadODS(ODS_CDPABHIDE, &fixed, 0))
        return status;
    if (fixed.PABID == pabID)
        return 0;
    fixed.PABID = pabID;
    return body->WriteODS(ODS_CDPABHIDE, &fixed, 0, fixed.Length);
}

QDRESULT QDPABHide::SetHideIfFormula(const QDFormula& formula)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    QDRTObjectBody* body = GetRTObjectBody();
    CDPABHIDE fixed{};
    if (QDRESULT status = body->ReadODS(ODS_CDPABHIDE, &fixed, 0))
        return status;
    DWORD n = formula.GetCodeLength();
    /* The length is 16 bits: longer code would wrap it and cut the record. */
    if (n > CDPABHIDE_MAX_FORMULA)
        return QDReport(QDERR_STRING_TOO_LONG);
    fixed.Length = (WORD)(FixedLength() + n);
    /* The record is rebuilt at its new size, so that nothing of a longer old formula stays. */
    std::vector<char> record(fixed.Length + (fixed.Length & 1u), 0);
    void* out = record.data();
    PcOdsWrite(&out, ODS_CDPABHIDE, &fixed, 1);
    if (n)
        std::memcpy(record.data() + FixedLength(), formula.GetCode(), n);
    body->SwitchToValueBlock((DWORD)record.size());
    return body->Write((DWORD)record.size(), record.data(), 0, (DWORD)record.size());
}

QDRESULT QDPABHide::GetHideIfFormula(QDFormula* formula) const
{
    if (!formula)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    QDRTObjectBody* body = GetRTObjectBody();
    CDPABHIDE fixed{};
    if (QDRESULT status = body->ReadODS(ODS_CDPABHIDE, &fixed, 0))
        return status;
    DWORD n = fixed.Length > FixedLength() ? fixed.Length - FixedLength() : 0;
    std::vector<char> code(n ? n : 1);
    if (n)
        if (QDRESULT status = body->Read(n, code.data(), FixedLength()))
            return status;
    return formula->SetCode(code.data(), n, 0);
}

int QDPABHide::operator==(const QDRTObject& other) const
{
    if (other.IsNull())
        return IsNull();
    if (!other.IsType(QDRTTYPE_PAB_HIDE) || IsNull())
        return 0;
    if (other.GetRTObjectBody() == GetRTObjectBody())
        return 1;
    QDPABHide that(other);
    if (GetPABID() != that.GetPABID())
        return 0;
    QDFormula a, b;
    QDThrowAllErrorsScope scope(1);
    GetHideIfFormula(&a);
    that.GetHideIfFormula(&b);
    if (a.GetCodeLength() != b.GetCodeLength())
        return 0;
    return QDStringCompare(a.GetText(), b.GetText(), 0) == 0;
}

/* ---- paragraph separators ---- */

QDNewParagraph::QDNewParagraph(const QDRTObject& other) : QDRTObject()
{
    RequireLibrary();
    ValidateRTType(other);
    QDRTObject::operator=(other);
}

QDNewParagraph& QDNewParagraph::operator=(const QDNewParagraph& other)
{
    QDRTObject::operator=(other);
    return *this;
}

QDNewParagraph& QDNewParagraph::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

void QDNewParagraph::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && !object.IsType(QDRTTYPE_NEW_PARAGRAPH))
        QDThrow(QDERR_CONVERSION);
}

void QDNewParagraph::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_NEW_PARAGRAPH))
        QDThrow(QDERR_CONVERSION);
}

QDRESULT QDNewParagraph::SetDefaults()
{
    if (IsNull()) {
        QDRTObjectBody* body = new QDRTObjectBody(SIG_PARAGRAPH_BYTE);
        body->SetRTType(QDRTTYPE_NEW_PARAGRAPH);
        QDRTObject::operator=(body);
    }
    const BYTE record[2] = {(BYTE)SIG_PARAGRAPH_BYTE, 2};
    QDThrowAllErrorsScope scope(0);
    if (QDRESULT status = GetRTObjectBody()->Write(2, record, 0, 2))
        QDThrow(status);
    return 0;
}
