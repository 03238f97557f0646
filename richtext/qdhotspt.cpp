/*
 * qdhotspt.cpp: hotspots and the hotspot-like elements as the parser builds them from their
 * bracket of records; their further records are children, so that they are written back in the
 * order they were read.
 */
#include "qdhotspt.h"
#include "qdrtattach.h"
#include "qdrtsbf.h"
#include "qdrtactn.h"
#include "qdrtapplt.h"

#include <string>

#include "pcmem.h"
#include "pcrtext.h"
#include "qdrtlink.h"
#include "qdrtkind.h"

QDCLASSID QDHotspotClassID(QDRTTYPE type)
{
    switch (type) {
    case QDRTTYPE_ATTACHMENT: return QDCLASSID_QDRTATTACHMENTBODY;
    case QDRTTYPE_LINK_HOTSPOT: return QDCLASSID_QDLINKHOTSPOTBODY;
    case QDRTTYPE_URL_LINK: return QDCLASSID_QDURLLINKBODY;
    case QDRTTYPE_TEXT_POPUP: return QDCLASSID_QDTEXTPOPUPBODY;
    case QDRTTYPE_FORMULA_POPUP: return QDCLASSID_QDFORMULAPOPUPBODY;
    case QDRTTYPE_ACTION_HOTSPOT: return QDCLASSID_QDACTIONHOTSPOTBODY;
    case QDRTTYPE_BUTTON: return QDCLASSID_QDBUTTONBODY;
    case QDRTTYPE_SUBFORM:
    case QDRTTYPE_COMPUTED_SUBFORM:
    case QDRTTYPE_SUBFORM_REFERENCE: return QDCLASSID_QDRTSUBFORMBODY;
    case QDRTTYPE_JAVA_APPLET: return QDCLASSID_QDRTJAVAAPPLETBODY;
    case QDRTTYPE_ACTIVE_OBJECT: return QDCLASSID_QDACTIVEOBJECTBODY;
    default: return QDCLASSID_QDHOTSPOTBODY;
    }
}

namespace {

/* What every hook refuses: no record to take. */
QDRESULT Adopt(QDRTBaseContainerBody* owner, QDRTObject* record)
{
    if (!record || record->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    return owner->AppendChild(record);
}

}  // namespace

QDHotspotBody::QDHotspotBody(QDRTTYPE type) : QDRTContainerBody(SIG_CDV4HOTSPOTBEGIN)
{
    SetRTType(type);
}

QDHotspotBody::QDHotspotBody(WORD signature, WORD pool, DWORD offset, DWORD length, QDRTTYPE type)
    : QDRTContainerBody(signature, pool, offset, length)
{
    SetRTType(type);
}

QDRESULT QDHotspotBody::SetHotspotEnd(QDRTObject* end)
{
    return Adopt(this, end);
}

QDRESULT QDHotspotBody::SetOwnRecord(QDRTObject* record)
{
    return Adopt(this, record);
}

QDHotspotElementBody::QDHotspotElementBody(QDRTTYPE type) : QDRTElementBody(SIG_CDV4HOTSPOTBEGIN)
{
    SetRTType(type);
}

QDHotspotElementBody::QDHotspotElementBody(WORD signature, WORD pool, DWORD offset, DWORD length, QDRTTYPE type)
    : QDRTElementBody(signature, pool, offset, length)
{
    SetRTType(type);
}

QDRESULT QDHotspotElementBody::SetHotspotEnd(QDRTObject* end)
{
    return Adopt(this, end);
}

QDRESULT QDHotspotElementBody::SetOwnRecord(QDRTObject* record)
{
    return Adopt(this, record);
}

/* ---- the button body ---- */

QDButtonBody::QDButtonBody() : QDHotspotElementBody(QDRTTYPE_BUTTON) {}

QDButtonBody::QDButtonBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDHotspotElementBody(signature, pool, offset, length, QDRTTYPE_BUTTON)
{
}

QDRESULT QDButtonBody::AddMember(QDRTObject* record)
{
    if (!record || record->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    Members.push_back(*record);
    return SetDirty(1);
}

QDRESULT QDButtonBody::SetButtonRecord(QDRTObject* record) { return AddMember(record); }

QDRESULT QDButtonBody::SetQSObject(QDRTObject* record) { return AddMember(record); }

QDRESULT QDButtonBody::SetHotspotBegin(QDRTObject* record) { return AddMember(record); }

QDRESULT QDButtonBody::SetHotspotEnd(QDRTObject* end)
{
    if (!end || end->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    HotspotEnd = *end;
    return SetDirty(1);
}

QDRTObject QDButtonBody::GetMember(QDRTTYPE type) const
{
    for (const QDRTObject& member : Members)
        if (member.GetRTObjectBody()->GetType() == type)
            return member;
    return QDRTObject();
}

void QDButtonBody::KeepMemberRecords()
{
    auto keep = [](const QDRTObject& member) {
        QDRTObjectBody* body = member.GetRTObjectBody();
        if (body && !body->IsClosed() && !body->UseValueBlock() && body->RecordSize() != 0)
            body->SwitchToValueBlock(0);
    };
    for (const QDRTObject& member : Members)
        keep(member);
    keep(HotspotEnd);
}

QDRESULT QDButtonBody::Close()
{
    if (Closed)
        return QDWARN_NOT_OPEN;
    for (QDRTObject& member : Members)
        member.DeleteBody();
    Members.clear();
    HotspotEnd.DeleteBody();
    return QDHotspotElementBody::Close();
}

DWORD QDButtonBody::GetSize() const
{
    DWORD size = QDHotspotElementBody::GetSize();
    for (const QDRTObject& member : Members)
        size += member.GetRTObjectBody()->GetSize();
    if (!HotspotEnd.IsNull())
        size += HotspotEnd.GetRTObjectBody()->GetSize();
    return size;
}

QDRESULT QDButtonBody::Update(DWORD offset, QDRichTextBody* item, DWORD* next)
{
    DWORD position = offset;
    if (QDRESULT status = QDRTObjectBody::Update(position, item, &position))
        return status;
    for (const QDRTObject& member : Members)
        if (QDRESULT status = member.GetRTObjectBody()->Update(position, item, &position))
            return status;
    QDRTObject child = FirstChild;
    while (!child.IsNull()) {
        if (QDRESULT status = child.GetRTObjectBody()->Update(position, item, &position))
            return status;
        QDRTObject next;
        child.GetRTObjectBody()->GetNextSibling(&next);
        child = next;
    }
    if (!HotspotEnd.IsNull())
        if (QDRESULT status = HotspotEnd.GetRTObjectBody()->Update(position, item, &position))
            return status;
    RTObjectBodyFlags &= ~QDRTOBJECTBODY_DIRTY;
    if (next)
        *next = position;
    return 0;
}

QDRESULT QDButtonBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source || source == this)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (Closed || source->IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (source->GetType() != QDRTTYPE_BUTTON)
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    // The members are part of the button, whatever the copy takes of its label.
    auto* from = static_cast<QDButtonBody*>(source);
    std::vector<QDRTObject> members;
    for (const QDRTObject& member : from->Members) {
        QDRTObject copy;
        if (QDRESULT status = copy.Copy(member))
            return status;
        members.push_back(copy);
    }
    QDRTObject end;
    if (!from->HotspotEnd.IsNull())
        if (QDRESULT status = end.Copy(from->HotspotEnd))
            return status;
    if (QDRESULT status = QDHotspotElementBody::CopyRTObject(source, option))
        return status;
    Members = members;
    HotspotEnd = end;
    return 0;
}

QDRTObjectBody* QDNewHotspotBody(QDRTTYPE type)
{
    // Action hotspots, applets and other active objects are copied into bodies of their class.
    if (type == QDRTTYPE_ACTION_HOTSPOT)
        return new QDActionHotspotBody(SIG_CDV4HOTSPOTBEGIN);
    if (type == QDRTTYPE_JAVA_APPLET)
        return new QDRTJavaAppletBody(SIG_CDV4HOTSPOTBEGIN);
    if (type == QDRTTYPE_ACTIVE_OBJECT)
        return new QDActiveObjectBody(SIG_CDV4HOTSPOTBEGIN);
    if (ISRTTYPE(type, QDRTTYPE_HOTSPOT))
        return new QDHotspotBody(type);
    // Icons are of their own class, which knows their names.
    if (type == QDRTTYPE_ATTACHMENT)
        return new QDRTAttachmentBody();
    // Subform references keep the runs beside them, which their copies must keep too.
    if (ISRTTYPE(type, QDRTTYPE_SUBFORM_REFERENCE))
        return new QDRTSubformBody(SIG_CDV4HOTSPOTBEGIN);
    // Buttons keep their further records as members.
    if (type == QDRTTYPE_BUTTON)
        return new QDButtonBody();
    return new QDHotspotElementBody(type);
}

/* ---- buttons ---- */

namespace {

constexpr WORD kButtonRecord = 0xFFAB;
constexpr DWORD kButtonRecordLength = 18;

/* A plain record body of the type holding the bytes. */
QDRTObject PlainRecord(QDRTTYPE type, const std::string& bytes)
{
    QDRTObject record(new QDRTObjectBody(0));
    record.GetRTObjectBody()->SetRTType(type);
    QDThrowIfError(record.GetRTObjectBody()->Write((DWORD)bytes.size(), bytes.data(), 0, (DWORD)bytes.size()));
    return record;
}

std::string Word(WORD value) { return std::string{char(value & 0xFF), char(value >> 8)}; }
std::string Dword(DWORD value) { return Word((WORD)(value & 0xFFFF)) + Word((WORD)(value >> 16)); }

/* A hotspot begin record and its data into the body's own record. */
void WriteBegin(QDRTObjectBody* body, WORD signature, WORD type, const std::string& data, DWORD flags = 0)
{
    DWORD fixed = ODSLength(ODS_CDHOTSPOTBEGIN);
    CDHOTSPOTBEGIN begin{signature, (WORD)(fixed + data.size()), type, flags, (WORD)data.size()};
    DWORD size = fixed + (DWORD)data.size();
    QDThrowIfError(body->WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, size + (size & 1)));
    if (!data.empty())
        QDThrowIfError(body->Write((DWORD)data.size(), data.data(), fixed, 0));
}

}  // namespace

QDButton::QDButton(const QDString& label, const QDFormula& formula)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (label.IsNull())
        QDThrow(QDERR_NULL_STRING);
    std::string code(formula.GetCode(), formula.GetCodeLength());
    if (ODSLength(ODS_CDHOTSPOTBEGIN) + code.size() > 0xFFFF)
        QDThrow(QDERR_OUT_OF_RANGE);
    auto* body = new QDButtonBody();
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    WriteBegin(body, SIG_CDV4HOTSPOTBEGIN, 3, code);
    QDRTObject record = PlainRecord(QDRTTYPE_BUTTON_RECORD, Word(kButtonRecord) + Word((WORD)kButtonRecordLength) +
                                                                Dword(0) + Word(0) + Word(0) + Word(1) +
                                                                Dword(QDFONTID_DEFAULT));
    QDThrowIfError(body->SetButtonRecord(&record));
    QDRTObject second(new QDRTObjectBody(0));
    second.GetRTObjectBody()->SetRTType(QDRTTYPE_HOTSPOT_BEGIN);
    WriteBegin(second.GetRTObjectBody(), SIG_CDHOTSPOTBEGIN, 3, "");
    QDThrowIfError(body->SetHotspotBegin(&second));
    QDStylizedText text(label);
    QDThrowIfError(body->AppendChild(&text));
    QDRTObject end = PlainRecord(QDRTTYPE_HOTSPOT_END, std::string{char(SIG_CDV4HOTSPOTEND), 2});
    QDThrowIfError(body->SetHotspotEnd(&end));
}

QDRT_KIND_HANDLE(QDButton, QDRTTYPE_BUTTON)

QDString QDButton::GetLabel() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    QDRTObject run;
    if (GetRTBaseContainerBody()->FindFirst(QDRTTYPE_STYLIZED_TEXT, run) != 0)
        return QDString("");
    QDString label;
    QDThrowIfError(run.GetRTObjectBody()->GetText(&label));
    return label;
}

/* ---- hotspots that wrap a range ---- */

QDHotspot::QDHotspot(const QDRTObject& object)
{
    CheckKind(object, QDRTTYPE_HOTSPOT);
    QDRTObject::operator=(object);
}

QDHotspot& QDHotspot::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

void QDHotspot::ValidateRTType(const QDRTObject& object) const
{
    CheckKind(object, QDRTTYPE_HOTSPOT);
}

void QDHotspot::ValidateRTType(const QDRTObjectBody* body) const
{
    CheckKind(body, QDRTTYPE_HOTSPOT);
}

void QDHotspot::CheckKind(const QDRTObject& object, QDRTTYPE type)
{
    QDRTCheckKind(object, type);
}

void QDHotspot::CheckKind(const QDRTObjectBody* body, QDRTTYPE type)
{
    QDRTCheckKind(body, type);
}

void QDHotspot::MakeNew(QDRTTYPE type, WORD hotspotType, DWORD flags, const std::string& data,
                        std::initializer_list<QDRTObject*> leading)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (ODSLength(ODS_CDHOTSPOTBEGIN) + data.size() > 0xFFFF)
        QDThrow(QDERR_OUT_OF_RANGE);
    auto* body = new QDHotspotBody(type);
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    WriteBegin(body, SIG_CDV4HOTSPOTBEGIN, hotspotType, data, flags);
    for (QDRTObject* record : leading)
        QDThrowIfError(body->AppendChild(record));
    QDRTObject end = PlainRecord(QDRTTYPE_HOTSPOT_END, std::string{char(SIG_CDV4HOTSPOTEND), 2});
    QDThrowIfError(body->SetHotspotEnd(&end));
}

namespace {

/* A text as a begin record's data: its bytes in the platform character set and a zero byte. */
std::string TextData(const QDString& text)
{
    if (text.IsNull())
        QDThrow(QDERR_NULL_STRING);
    std::string bytes(text.GetBuf(), text.GetBufLength());
    bytes += '\0';
    return bytes;
}

}  // namespace

QDTextPopup::QDTextPopup(const QDString& text)
{
    MakeNew(QDRTTYPE_TEXT_POPUP, 1, 0x00010005u, TextData(text));
}

QDFormulaPopup::QDFormulaPopup(const QDFormula& formula)
{
    if (!formula.GetCode() || formula.GetCodeLength() == 0)
        QDThrow(QDERR_NO_BODY);
    MakeNew(QDRTTYPE_FORMULA_POPUP, 1, 0x00010015u, std::string(formula.GetCode(), formula.GetCodeLength()));
}

QDURLLink::QDURLLink(const QDString& url)
{
    MakeNew(QDRTTYPE_URL_LINK, HOTSPOTREC_TYPE_DOCLINK, 0x10011009u, TextData(url));
}

QDLinkHotspot::QDLinkHotspot(const QDDatabaseLink& link)
{
    if (link.IsNull())
        QDThrow(QDERR_NO_BODY);
    // The hotspot's own text and link stand in front of its contents.
    QDStylizedText text{QDString("")};
    QDDatabaseLink copy;
    QDThrowIfError(copy.CopyRTObject(link, (QDRTCOPYOPTIONS)2));
    MakeNew(QDRTTYPE_LINK_HOTSPOT, HOTSPOTREC_TYPE_DOCLINK, 0x00000005u, TextData(link.GetDescription()),
            {&text, &copy});
}
