/*
 * qdrtobj.cpp: the handle of every rich-text object: its character offset with the registration at
 * the run, the type check that derived handles hook into, the closing of island bodies, the
 * forwarding to the body, and copying. It keeps no record; its rule: a copy picks the body class a
 * source's type calls for, never the base one.
 */
#include <memory>

#include "qdrtcont.h"
#include "qdhotspt.h"
#include "qdrtcrsr.h"
#include "qdrtgrph.h"
#include "qdpabdef.h"
#include "qdparstl.h"
#include "qdrtlink.h"
#include "qdrtole.h"
#include "qdform.h"
#include "qdtable.h"

namespace {

/* A reference held across a rebinding; unlike a handle it never closes the body it lets go. */
struct Keep {
    explicit Keep(QDBody* body) : held(body)
    {
        if (held)
            held->AddReference();
    }
    ~Keep() { QDBody::ReleaseReference(held); }
    Keep(const Keep&) = delete;
    Keep& operator=(const Keep&) = delete;
    QDBody* held;
};

/* A character handle registers with its run's list, which only a text run has. */
bool IsRunBody(const QDStylizedTextBody* run)
{
    return run && static_cast<const QDRTObjectBody*>(run)->IsType(QDRTTYPE_STYLIZED_TEXT);
}

}  // namespace

/* ---- construction, assignment, destruction ---- */

QDRTObject::QDRTObject() : QDHandle<QDRTObjectBody>(nullptr), Offset(0) {}

QDRTObject::QDRTObject(QDRTObjectBody* body) : QDHandle<QDRTObjectBody>(body), Offset(0) {}

QDRTObject::QDRTObject(QDStylizedTextBody* run, DWORD offset) : QDHandle<QDRTObjectBody>(nullptr), Offset(0)
{
    QDAssert(!(run && offset == 0), "!(stylizedTextBody && offset == 0)", "qdrtobj", 139);
    if (offset && !IsRunBody(run))
        QDThrow(QDERR_CORRUPT);
    QDSmartPtr::operator=(static_cast<QDRTObjectBody*>(run));
    Offset = offset;
    if (Offset)
        Register();
}

QDRTObject::QDRTObject(const QDRTObject& other) : QDHandle<QDRTObjectBody>(other), Offset(0)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    Offset = other.Offset;
    if (Offset)
        Register();
}

QDRTObject::~QDRTObject()
{
    Unregister();
    Offset = 0;
    if (QDRTObjectBody* held = body()) {
        if (held->IsIsland())
            held->Close();
    }
}

QDRTObjectBody* QDRTObject::GetRTObjectBody() const
{
    return body();
}

QDStylizedTextBody* QDRTObject::Run() const
{
    return static_cast<QDStylizedTextBody*>(body());
}

void QDRTObject::Register()
{
    Run()->AddRTCharToList(this);
}

void QDRTObject::Unregister()
{
    if (Offset && body())
        Run()->RemoveRTCharFromList(this);
}

void QDRTObject::Rebind(QDRTObjectBody* next, DWORD offset)
{
    Unregister();
    Offset = 0;
    QDRTObjectBody* held = body();
    if (held && held != next && held->IsIsland())
        held->Close();
    QDSmartPtr::operator=(next);
    Offset = offset;
    if (Offset)
        Register();
}

QDRTObject& QDRTObject::operator=(const QDRTObject& other)
{
    if (this == &other)
        return *this;
    ValidateRTType(other);
    // Keep the other's body alive across the release of ours (it may hang below ours).
    Keep hold(other.body());
    Rebind(other.body(), other.Offset);
    return *this;
}

QDRTObject& QDRTObject::operator=(QDRTObjectBody* newBody)
{
    ValidateRTType(newBody);
    Keep hold(newBody);
    Rebind(newBody, 0);
    return *this;
}

void QDRTObject::SetRTChar(QDStylizedTextBody* run, DWORD offset)
{
    if (run && offset == 0)
        QDThrow(QDERR_CORRUPT);
    if (offset && !IsRunBody(run))
        QDThrow(QDERR_CORRUPT);
    Keep hold(run);
    Rebind(run, offset);
}

int QDRTObject::DeleteBody()
{
    Unregister();
    Offset = 0;
    return QDSmartPtr::DeleteBody();
}

void QDRTObject::SetOffset(DWORD offset)
{
    if ((Offset == 0) != (offset == 0))
        QDThrow(QDERR_CORRUPT);
    Offset = offset;
}

/* ---- queries ---- */

int QDRTObject::operator==(const QDRTObject& other) const
{
    return body() == other.body() && Offset == other.Offset;
}

QDRTTYPE QDRTObject::GetType() const
{
    if (Offset)
        return QDRTTYPE_CHAR;
    return BodyOrThrow()->GetType();
}

int QDRTObject::IsType(QDRTTYPE type) const
{
    if (Offset)
        return ISRTTYPE(QDRTTYPE_CHAR, type);
    return BodyOrThrow()->IsType(type);
}

DWORD QDRTObject::GetSize() const
{
    if (Offset)
        return 0;
    return BodyOrThrow()->GetSize();
}

int QDRTObject::IsDirty() const
{
    return BodyOrThrow()->IsDirty();
}

int QDRTObject::IsValid() const
{
    return body() && body()->IsValid() && (!Offset || body()->IsType(QDRTTYPE_STYLIZED_TEXT));
}

QDRTBaseContainerBody* QDRTObject::GetRTBaseContainerBody() const
{
    if (!body())
        return nullptr;
    if (!body()->IsType(QDRTTYPE_BASE_CONTAINER))
        QDThrow(QDERR_CONVERSION);
    return static_cast<QDRTBaseContainerBody*>(body());
}

int QDRTObject::IsLeftOf(const QDRTObject& other) const
{
    if (other.IsNull())
        return 1;
    if (Offset && other.Offset && body() == other.body())
        return Offset < other.Offset;
    return BodyOrThrow()->IsLeftOf(other);
}

/* ---- forwarding ---- */

QDRESULT QDRTObject::Update(DWORD offset, QDRichTextBody* item, DWORD* next)
{
    return ForwardResultUnless(ChangeStatus(),
                               [&](QDRTObjectBody* object) { return object->Update(offset, item, next); });
}

QDRESULT QDRTObject::SetDirty(int dirty)
{
    return ForwardResult([&](QDRTObjectBody* object) { return object->SetDirty(dirty); });
}

QDRESULT QDRTObject::RemoveThis(int flag)
{
    return ForwardResultUnless(ChangeStatus(), [&](QDRTObjectBody* object) { return object->RemoveThis(flag); });
}

QDRESULT QDRTObject::InsertPreviousSibling(QDRTObject* object)
{
    return ForwardResultUnless(ChangeStatus(), [&](QDRTObjectBody* own) { return own->InsertPreviousSibling(object); });
}

QDRESULT QDRTObject::InsertNextSibling(QDRTObject* object)
{
    return ForwardResultUnless(ChangeStatus(), [&](QDRTObjectBody* own) { return own->InsertNextSibling(object); });
}

QDRESULT QDRTObject::GetText(QDString* text) const
{
    return ForwardResultUnless(TextStatus(), [&](QDRTObjectBody* object) { return object->GetText(text); });
}

QDRESULT QDRTObject::GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text) const
{
    return ForwardResultUnless(TextStatus(), [&](QDRTObjectBody* object) { return object->GetText(start, end, text); });
}

QDRESULT QDRTObject::GetPreviousSibling(QDRTObject* out) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    return ForwardResult([&](QDRTObjectBody* object) { return object->GetPreviousSibling(out); });
}

QDRESULT QDRTObject::GetNextSibling(QDRTObject* out) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    return ForwardResult([&](QDRTObjectBody* object) { return object->GetNextSibling(out); });
}

QDRESULT QDRTObject::GetParentContainer(QDRTObject* out) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    return ForwardResult([&](QDRTObjectBody* object) { return object->GetParentContainer(out); });
}

QDRESULT QDRTObject::GetParentContainer(QDRTTYPE type, QDRTContainer* out) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    return ForwardResult([&](QDRTObjectBody* object) {
        QDRTObject found;
        QDRESULT status = object->FindContainer(type, &found);
        *out = found;
        return status;
    });
}

QDRESULT QDRTObject::FindContainer(QDRTTYPE type, QDRTObject* out) const
{
    return ForwardResult([&](QDRTObjectBody* object) { return object->FindContainer(type, out); });
}

/* ---- copying ---- */

namespace {

typedef QDRTObjectBody* (*BodyMaker)(QDRTTYPE sourceType);

struct FactoryRow {
    QDRTTYPE type;     /* the source is of this type or below it */
    BodyMaker make;    /* null: the class of this row is not part of the library yet */
    QDRTTYPE setType;  /* the type given to the new body afterwards; QDRTTYPE_NONE keeps the class's */
};

template <WORD Signature>
QDRTObjectBody* PlainRecord(QDRTTYPE)
{
    return new QDRTObjectBody(Signature);
}

QDRTObjectBody* Run(QDRTTYPE)
{
    return new QDStylizedTextBody((WORD)0);
}

QDRTObjectBody* Element(QDRTTYPE)
{
    return new QDRTElementBody(0);
}

QDRTObjectBody* Definition(QDRTTYPE)
{
    return new QDPABDefinitionBody(SIG_CDPABDEFINITION);
}

QDRTObjectBody* StyleName(QDRTTYPE)
{
    return new QDPABStyleNameBody(SIG_CDSTYLENAME);
}

QDRTObjectBody* Link(QDRTTYPE type)
{
    return new QDRTLinkBody(type);
}

QDRTObjectBody* Picture(QDRTTYPE type)
{
    return QDNewPictureBody(type);
}

/* Hotspots and the hotspot-like elements: a body of the source's own kind. */
QDRTObjectBody* Hotspot(QDRTTYPE type)
{
    return QDNewHotspotBody(type);
}

QDRTObjectBody* OLEObject(QDRTTYPE type)
{
    return QDNewOLEObjectBody(type);
}

QDRTObjectBody* Field(QDRTTYPE type)
{
    return new QDFormFieldBody(type);
}

QDRTObjectBody* Table(QDRTTYPE)
{
    return new QDTableBody();
}

QDRTObjectBody* Cell(QDRTTYPE)
{
    return new QDTableCellBody();
}

QDRTObjectBody* Container(QDRTTYPE)
{
    return new QDRTContainerBody(0);
}

/*
 * In the order of the tests: nested codes come before the codes above them (56 before 55, 53
 * before 52, the run, table, cell and hotspot kinds before the plain container row).
 */
const FactoryRow kFactory[] = {
    {QDRTTYPE_STYLIZED_TEXT, Run, QDRTTYPE_NONE},
    {QDRTTYPE_NEW_PARAGRAPH, PlainRecord<0>, QDRTTYPE_NEW_PARAGRAPH},
    {QDRTTYPE_PAB_FORMULA_REFERENCE, PlainRecord<0>, QDRTTYPE_PAB_FORMULA_REFERENCE},
    {QDRTTYPE_PAB_REFERENCE, PlainRecord<0>, QDRTTYPE_PAB_REFERENCE},
    {QDRTTYPE_PAB_HIDE, PlainRecord<0>, QDRTTYPE_PAB_HIDE},
    {QDRTTYPE_PAB_DEFINITION, Definition, QDRTTYPE_NONE},
    {QDRTTYPE_PAB_STYLE_NAME, StyleName, QDRTTYPE_NONE},
    {QDRTTYPE_TABLE_END, PlainRecord<0>, QDRTTYPE_TABLE_END},
    {QDRTTYPE_TABLE, Table, QDRTTYPE_NONE},
    {QDRTTYPE_TABLE_CELL, Cell, QDRTTYPE_NONE},
    {QDRTTYPE_OLE_OBJECT, OLEObject, QDRTTYPE_NONE},
    {QDRTTYPE_OLE_OBJECT_END, OLEObject, QDRTTYPE_NONE},
    {QDRTTYPE_ATTACHMENT, Hotspot, QDRTTYPE_NONE},
    {QDRTTYPE_HOTSPOT_END, PlainRecord<0>, QDRTTYPE_HOTSPOT_END},
    {QDRTTYPE_GRAPHIC, Picture, QDRTTYPE_NONE},
    {QDRTTYPE_CGM_METAFILE, Picture, QDRTTYPE_NONE},
    {QDRTTYPE_MAC_METAFILE, Picture, QDRTTYPE_NONE},
    {QDRTTYPE_MAC_METAFILE_SEGMENT, Picture, QDRTTYPE_NONE},
    {QDRTTYPE_PM_METAFILE, Picture, QDRTTYPE_NONE},
    {QDRTTYPE_PM_METAFILE_SEGMENT, Picture, QDRTTYPE_NONE},
    {QDRTTYPE_WIN_METAFILE, Picture, QDRTTYPE_NONE},
    {QDRTTYPE_WIN_METAFILE_SEGMENT, Picture, QDRTTYPE_NONE},
    {QDRTTYPE_BITMAP, Picture, QDRTTYPE_NONE},
    {QDRTTYPE_BITMAP_SEGMENT, Picture, QDRTTYPE_NONE},
    {QDRTTYPE_BITMAP_COLOR_TABLE, Picture, QDRTTYPE_NONE},
    {QDRTTYPE_BITMAP_PATTERN_TABLE, Picture, QDRTTYPE_NONE},
    {QDRTTYPE_BITMAP_TRANSPARENCY_TABLE, Picture, QDRTTYPE_NONE},
    {QDRTTYPE_COMPOSITE_DATA, Element, QDRTTYPE_COMPOSITE_DATA},
    {QDRTTYPE_LINK, Link, QDRTTYPE_NONE},
    {QDRTTYPE_ANCHOR_LOCATION, Element, QDRTTYPE_ANCHOR_LOCATION},
    {QDRTTYPE_LINK_HOTSPOT, Hotspot, QDRTTYPE_NONE},
    {QDRTTYPE_ACTION_HOTSPOT, Hotspot, QDRTTYPE_NONE},
    {QDRTTYPE_BUTTON, Hotspot, QDRTTYPE_NONE},
    {QDRTTYPE_BUTTON_RECORD, PlainRecord<0xFFAB>, QDRTTYPE_BUTTON_RECORD},
    {QDRTTYPE_SCRIPT_OBJECT, PlainRecord<0xFFB1>, QDRTTYPE_SCRIPT_OBJECT},
    {QDRTTYPE_URL_LINK, Hotspot, QDRTTYPE_NONE},
    {QDRTTYPE_TEXT_POPUP, Hotspot, QDRTTYPE_NONE},
    {QDRTTYPE_FORMULA_POPUP, Hotspot, QDRTTYPE_NONE},
    {QDRTTYPE_FORM_FIELD, Field, QDRTTYPE_NONE},
    {QDRTTYPE_FIELD_EXTENSION, PlainRecord<0xFFB0>, QDRTTYPE_FIELD_EXTENSION},
    {QDRTTYPE_SUBFORM_REFERENCE, Hotspot, QDRTTYPE_NONE},
    {QDRTTYPE_CONTAINER, Container, QDRTTYPE_NONE},
    {QDRTTYPE_COLOR_RECORD, PlainRecord<SIG_CDCOLOR>, QDRTTYPE_COLOR_RECORD},
    {QDRTTYPE_HOTSPOT_BEGIN, PlainRecord<SIG_CDHOTSPOTBEGIN>, QDRTTYPE_HOTSPOT_BEGIN},
    {QDRTTYPE_JAVA_APPLET, Hotspot, QDRTTYPE_NONE},
    {QDRTTYPE_ACTIVE_OBJECT, Hotspot, QDRTTYPE_NONE},
};

}  // namespace

QDRESULT QDRTObject::CopyRTObject(const QDRTObject& source, QDRTCOPYOPTIONS option)
{
    try {
        ValidateRTType(source);
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    if (source.HasOffset())
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    if (Offset) {
        Unregister();
        Offset = 0;
    }
    if (source.IsNull()) {
        *this = source;
        return 0;
    }
    if (body())
        return body()->CopyRTObject(source.body(), option);
    for (const FactoryRow& row : kFactory) {
        if (!source.IsType(row.type))
            continue;
        if (!row.make)
            return QDReport(QDERR_NOT_IMPLEMENTED);
        std::unique_ptr<QDRTObjectBody> made(row.make(source.GetType()));
        if (row.setType != QDRTTYPE_NONE)
            made->SetRTType(row.setType);
        QDRTObjectBody* fresh = made.get();
        *this = fresh;
        made.release();  // the handle holds it now
        return fresh->CopyRTObject(source.body(), option);
    }
    return QDReport(QDERR_WRONG_SITUATION);
}

QDRESULT QDRTObject::Copy(const QDRTObject& source)
{
    if (body() && !body()->ParentContainer.IsNull())
        return QDReport(QDERR_RICH_TEXT_OBJECT_ALREADY);
    if (QDRESULT status = CopyRTObject(source, QDRTCOPYOPTIONS_DEEP))
        return QDReport(status);
    if (!body() || source.IsNull())
        return 0;
    bool container = IsType(QDRTTYPE_CONTAINER) && !IsType(QDRTTYPE_STYLIZED_TEXT);
    if (!container && !IsType(QDRTTYPE_LINK))
        return 0;
    QDRichText from;
    QDRESULT status = source.body()->GetRichTextItem(&from);
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    return QDReport(body()->ConvertLinks(from, QDRichText()));
}

/* ---- element handles ---- */

void QDRTElement::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && !object.IsType(QDRTTYPE_ELEMENT))
        QDThrow(QDERR_CONVERSION);
}

void QDRTElement::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_ELEMENT))
        QDThrow(QDERR_CONVERSION);
}

QDRESULT QDRTElement::GetCursor(QDRTCursor* cursor) const
{
    // The type test throws for an empty handle: there is no position to stand at.
    if (IsType(QDRTTYPE_CHAR)) {
        if (!cursor)
            return QDReport(QDERR_INVALID_PARAMETER);
        // A handle beyond the run's last character stands for no character (an empty run still
        // has its one position): a cursor there would stand in a gap that is not in the text.
        const DWORD count = Run()->GetCharacterCount();
        if (GetOffset() > (count ? count : 1))
            return QDReport(QDERR_INVALID_PARAMETER);
        *cursor = QDRTCursor(*this, 0);
        return 0;
    }
    return GetRTBaseContainerBody()->GetCursor(cursor);
}
