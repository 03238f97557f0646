/*
 * qdhotspt.cpp: hotspots and the hotspot-like elements as the parser builds them from their
 * bracket of records; their further records are children, so that they are written back in the
 * order they were read.
 */
#include "qdhotspt.h"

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

QDRTObjectBody* QDNewHotspotBody(QDRTTYPE type)
{
    if (ISRTTYPE(type, QDRTTYPE_HOTSPOT))
        return new QDHotspotBody(type);
    return new QDHotspotElementBody(type);
}
