/*
 * qdrtcont.cpp: rich-text containers: the container body's insertion of text and objects at the
 * end, the container handle that every program edits rich text through, and the text object list
 * that joins runs for a string search. Insertion at a cursor is qdrtcb3.cpp's; its rule: every
 * program edit goes through the handle, and an empty handle gains a body on its first append.
 */
#include <cstring>
#include "qdrtcont.h"
#include "qdpabdef.h"
#include "qdpabref.h"
#include "qdparstl.h"
#include "qdrtcrsr.h"
#include "qdrtattach.h"
#include "qdrtsbf.h"
#include "qdhotspt.h"
#include "qdattach.h"
#include "qdnote.h"
#include "qdrtkind.h"
#include "qdrtitem.h"

/* ---- the container body ---- */

QDRTContainerBody::QDRTContainerBody(WORD signature) : QDRTBaseContainerBody(signature), HighestPABID(0)
{
    SetRTType(QDRTTYPE_CONTAINER);
}

QDRTContainerBody::QDRTContainerBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDRTBaseContainerBody(signature, pool, offset, length), HighestPABID(0)
{
    SetRTType(QDRTTYPE_CONTAINER);
}

QDRESULT QDRTContainerBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (Closed || source->IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (source == this)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!source->IsType(QDRTTYPE_CONTAINER))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    HighestPABID = static_cast<QDRTContainerBody*>(source)->HighestPABID;
    return QDRTBaseContainerBody::CopyRTObject(source, option);
}

QDRESULT QDRTContainerBody::FindContainer(QDRTTYPE type, QDRTObject* out) const
{
    if (IsType(type)) {
        // Handles hold non-const bodies; this const query hands one out but changes nothing.
        *out = const_cast<QDRTContainerBody*>(this);
        return 0;
    }
    if (!ParentContainer.IsNull())
        return ParentContainer.FindContainer(type, out);
    out->DeleteBody();
    return QDWARN_NOT_FOUND;
}

QDRESULT QDRTContainerBody::SetTopContainer(QDRichTextBody* item, bool clean)
{
    if (!item)
        return QDReport(QDERR_INVALID_PARAMETER);
    SetRTType(QDRTTYPE_TOP_CONTAINER);
    RichTextBody = item;
    SetIndexValue(QDRT_MIN_INDEX_VALUE);
    EndIndexValue = QDRT_MAX_INDEX_VALUE;
    if (QDRESULT status = IndexAllChildren(clean))
        return status;
    return clean ? QDRTObjectBody::SetDirty(0) : 0;
}

WORD QDRTContainerBody::GetNewPABID()
{
    if (QDRTObjectBody* parent = ParentContainer.GetRTObjectBody()) {
        if (parent->IsType(QDRTTYPE_CONTAINER))
            return static_cast<QDRTContainerBody*>(parent)->GetNewPABID();
    }
    /* Past the last id there is none to give: 0, which no definition of the item may use. */
    if (HighestPABID == 0xFFFF)
        return 0;
    return ++HighestPABID;
}

/*
 * Every paragraph record read into the tree names ids the item already uses; new ids must stay
 * above all of them, a formula reference's source id included. A formula reference is a kind of
 * reference, so it is told apart first.
 */
QDRESULT QDRTContainerBody::AddParagraphsToList(QDRTObject* object)
{
    if (!object || object->IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRTObjectBody* parent = ParentContainer.GetRTObjectBody())
        if (parent->IsType(QDRTTYPE_CONTAINER))
            return static_cast<QDRTContainerBody*>(parent)->AddParagraphsToList(object);
    QDRTObjectBody* record = object->GetRTObjectBody();
    // A record too short to hold an id (kept as read) names none.
    auto wordAt = [record](DWORD offset) -> WORD {
        DWORD length = 0;
        record->GetCDSignatureAndLength(&length);
        WORD value = 0;
        if (length >= offset + 2 && record->Read(2, &value, offset) != 0)
            value = 0;
        return value;
    };
    WORD candidate = 0;
    if (object->HasOffset()) {
        return QDReport(QDERR_DIFFERENT_RICH_TEXT_TYPE);
    } else if (record->IsType(QDRTTYPE_PAB_FORMULA_REFERENCE)) {
        WORD source = wordAt(2);
        if (source > HighestPABID)
            HighestPABID = source;
        candidate = wordAt(4);
    } else if (record->IsType(QDRTTYPE_PAB_REFERENCE)) {
        candidate = wordAt(2);
    } else if (record->IsType(QDRTTYPE_PAB_HIDE)) {
        candidate = wordAt(4);
    } else if (record->IsType(QDRTTYPE_PAB_DEFINITION)) {
        candidate = static_cast<QDPABDefinitionBody*>(record)->GetPABID();
    } else if (record->IsType(QDRTTYPE_PAB_STYLE_NAME)) {
        candidate = static_cast<QDPABStyleNameBody*>(record)->GetPABID();
    } else {
        return QDReport(QDERR_DIFFERENT_RICH_TEXT_TYPE);
    }
    if (candidate > HighestPABID)
        HighestPABID = candidate;
    if (record->IsType(QDRTTYPE_PAB_STYLE_NAME) || record->IsType(QDRTTYPE_PAB_HIDE)) {
        // The record belongs to the definition or hide-when record before it; one that cannot
        // be read as its class means the paragraph records are damaged.
        QDRTObject previous;
        if (object->GetPreviousSibling(&previous) == 0 && !previous.IsNull()) {
            bool definition = previous.IsType(QDRTTYPE_PAB_DEFINITION);
            if (definition || previous.IsType(QDRTTYPE_PAB_HIDE)) {
                // Only whether a copy comes out counts, not the status of the attempt.
                QDRTObject copy;
                try {
                    QDThrowAllErrorsScope quiet(0);
                    copy.CopyRTObject(previous, QDRTCOPYOPTIONS_SHALLOW);
                } catch (QDRESULT) {
                    copy = QDRTObject();
                }
                QDRTTYPE kind = definition ? QDRTTYPE_PAB_DEFINITION : QDRTTYPE_PAB_HIDE;
                if (copy.IsNull() || !copy.IsType(kind))
                    return QDReport(QDERR_CORRUPT);
            }
        }
    }
    return 0;
}

int QDRTContainerBody::IsInsertableType(QDRTTYPE) const
{
    return 1;
}

QDRESULT QDRTContainerBody::Append(const QDString& text, int flag)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (!IsInsertableType(QDRTTYPE_STYLIZED_TEXT))
        return QDReport(QDERR_CANNOT_INSERT_TYPE);
    // Without the flag, or without a line break, the text is one new run that keeps its breaks.
    DWORD at = 0;
    const bool lines = flag && !text.IsNull() && text.FindChar(QDString("\n"), 0, &at) == 0;
    QDString head = text;
    if (lines) {
        // A paragraph opened here needs its reference, which the insertion of text makes: the
        // text from the first line break goes in at the end. Before it, a new run takes the
        // characters ahead of the break unless the container already ends in a run that can.
        QDRTObject last;
        GetLastChild(&last);
        if (!last.IsNull() && last.IsType(QDRTTYPE_STYLIZED_TEXT))
            return InsertAtEnd(text, flag);
        head = QDString("");
        if (at > 0)
            if (QDRESULT status = text.GetSubString(0, at, &head))
                return status;
    }
    QDStylizedText run(new QDStylizedTextBody((WORD)0));
    QDRESULT result = lines && head.IsNull() ? 0 : run.GetStylizedTextBody()->InsertText(0, head);
    if (QDIsError(result))
        return result;
    if (QDRESULT appended = AppendChild(&run))
        return appended;
    if (!lines)
        return result;
    QDString rest;
    if (QDRESULT status = text.GetSubString(at, text.GetLength() - at, &rest))
        return status;
    QDRESULT inserted = InsertAtEnd(rest, flag);
    return inserted ? inserted : result;
}

QDRESULT QDRTContainerBody::InsertAtEnd(const QDString& text, int flag)
{
    QDRTCursor end;
    QDRESULT status = GetEndCursor(&end);
    if (status == QDWARN_NOT_FOUND)
        return QDReport(QDERR_CANNOT_INSERT_TYPE);
    if (status)
        return QDReport(status);
    return Insert(text, &end, flag);
}

QDRESULT QDRTContainerBody::Append(const QDRichText& richText)
{
    QDRichTextBody* other = richText.GetRichTextBody();
    if (!other)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!other->IsInitialized()) {
        if (QDRESULT status = other->Initialize(0, nullptr, nullptr))
            return QDReport(status);
    }
    QDRTContainer* top = other->GetRTContainer();
    if (!top || top->IsNull())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    return InsertObject(*top, 0, 1, 1, nullptr, nullptr);
}

/*
 * A selection directly in an item's top container arrives unwrapped; one inside a cell, hotspot
 * or section arrives inside a record-only copy of that container.
 */
namespace {

/* A selection inside one run has that run as its common container: the record copy of the run
 * carries all of its text, so it keeps only the selected characters. */
[[nodiscard]] QDRESULT CutCommonRun(const QDRTSelection& selection, QDRTObject& copy)
{
    auto* source = static_cast<QDStylizedTextBody*>(selection.CommonContainer.GetRTObjectBody());
    auto* run = static_cast<QDStylizedTextBody*>(copy.GetRTObjectBody());
    const QDRTObject& first = selection.FirstSelected;
    const QDRTObject& last = selection.LastSelected;
    DWORD count = source->GetCharacterCount();
    DWORD from = first.HasOffset() && first.GetRTObjectBody() == source ? first.GetOffset() : 1;
    DWORD to = last.HasOffset() && last.GetRTObjectBody() == source ? last.GetOffset() : count;
    if (to > count)
        to = count;
    QDString text;
    if (QDRESULT status = source->GetText(&text))
        return status;
    QDString kept("");
    if (from >= 1 && from <= to) {
        if (QDRESULT status = text.GetSubString(from - 1, to - from + 1, &kept))
            return status;
    }
    QDRESULT status = run->SetValue(kept, 0);
    return QDIsError(status) ? status : 0;
}

}  // namespace

QDRESULT QDRTContainerBody::AppendSelection(QDRTSelection* selection)
{
    if (!selection || selection->CommonContainer.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    const QDRTObject& common = selection->CommonContainer;
    QDRTObject parent;
    common.GetParentContainer(&parent);
    QDRichText item;
    bool bound = false;
    if (parent.IsNull()) {
        QDThrowAllErrorsScope quiet(0);
        bound = common.GetRTObjectBody()->GetRichTextItem(&item) == 0;
    }
    if (parent.IsNull() && bound)
        return CopyAndPasteSelection(*selection, common, nullptr);
    QDRTObject copy;
    if (QDRESULT status = copy.CopyRTObject(common, QDRTCOPYOPTIONS_SHALLOW))
        return status;
    if (QDRESULT status = AppendChild(&copy))
        return status;
    if (copy.IsType(QDRTTYPE_STYLIZED_TEXT))
        return CutCommonRun(*selection, copy);
    if (copy.IsType(QDRTTYPE_BASE_CONTAINER))
        return copy.GetRTBaseContainerBody()->CopyAndPasteSelection(*selection, common, nullptr);
    return 0;
}

QDRTContainerBody& QDRTContainerBody::operator<<(const QDString& text)
{
    if (QDRESULT status = Append(text, 0))
        QDThrow(status);
    return *this;
}

QDRTContainerBody& QDRTContainerBody::operator<<(const QDRichText& richText)
{
    if (QDRESULT status = Append(richText))
        QDThrow(status);
    return *this;
}

QDRTContainerBody& QDRTContainerBody::operator<<(const QDRTObject& object)
{
    if (QDRESULT status = Append(object, nullptr))
        QDThrow(status);
    return *this;
}

QDRESULT QDRTContainerBody::Append(const QDRTObject& object, QDRTObject* result)
{
    return InsertObject(object, 1, 1, 1, nullptr, result);
}

QDRESULT QDRTContainerBody::Insert(const QDRichText& richText, QDRTCursor* cursor)
{
    // Without a cursor the other item goes to the end; a container without elements has none.
    QDRTCursor atEnd;
    if (!cursor) {
        if (QDRESULT status = GetEndCursor(&atEnd))
            return status;
        cursor = &atEnd;
    }
    QDRichTextBody* other = richText.GetRichTextBody();
    if (!other)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!other->IsInitialized()) {
        if (QDRESULT status = other->Initialize(0, nullptr, nullptr))
            return status;
    }
    QDRTContainer* source = other->GetRTContainer();
    if (!source || source->IsNull())
        return QDReport(QDERR_CORRUPT);
    // Copies of the other item's children come in; the other item stays as it was.
    return InsertObject(*source, 0, 1, 1, cursor, nullptr);
}

QDRESULT QDRTContainerBody::Insert(const QDRTObject& object, QDRTCursor* cursor, QDRTObject* result)
{
    if (!cursor)
        return QDReport(QDERR_INVALID_PARAMETER);
    return InsertObject(object, 1, 1, 1, cursor, result);
}

/*
 * The hotspot's contents take its place, in their order; an empty run that stood beside the
 * hotspot only to hold a cursor goes when a run now stands next to it.
 */
QDRESULT QDRTContainerBody::ClearHotspotContainer(QDRTBaseContainerBody* hotspot)
{
    if (!hotspot)
        return QDReport(QDERR_NULL_POINTER);
    if (hotspot->ParentContainer.IsNull())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    QDRTObject keep(hotspot);
    // A link hotspot's own text record is text the reader saw: it stays in front of the contents.
    if (auto* link = hotspot->GetType() == QDRTTYPE_LINK_HOTSPOT ? dynamic_cast<QDLinkHotspotBody*>(hotspot) : nullptr) {
        QDStylizedText text = link->ReleaseTextRecord();
        if (!text.IsNull() && text.GetStylizedTextBody()->GetByteCount() != 0)
            if (QDRESULT status = hotspot->InsertPreviousSibling(&text))
                return QDReport(status);
    }
    QDRTObject before = hotspot->PreviousSibling;
    QDRTObject after = hotspot->NextSibling;
    while (QDRTObjectBody* child = hotspot->FirstChild.GetRTObjectBody()) {
        QDRTObject moved(child);
        if (QDRESULT status = child->RemoveThis(1))
            return QDReport(status);
        // The end record belongs to the bracket and goes with it.
        if (moved.IsType(QDRTTYPE_HOTSPOT_END))
            continue;
        if (QDRESULT status = hotspot->InsertPreviousSibling(&moved))
            return QDReport(status);
    }
    if (QDRESULT status = hotspot->RemoveThis(0))
        return QDReport(status);
    auto emptyRun = [](const QDRTObject& o) {
        return !o.IsNull() && !o.GetRTObjectBody()->IsClosed() && o.IsType(QDRTTYPE_STYLIZED_TEXT) &&
               static_cast<QDStylizedTextBody*>(o.GetRTObjectBody())->GetByteCount() == 0;
    };
    auto isRun = [](const QDRTObject& o) { return !o.IsNull() && o.IsType(QDRTTYPE_STYLIZED_TEXT); };
    if (emptyRun(before) && isRun(before.GetRTObjectBody()->NextSibling)) {
        if (QDRESULT status = before.GetRTObjectBody()->RemoveThis(0))
            return QDReport(status);
    }
    if (emptyRun(after) && isRun(after.GetRTObjectBody()->PreviousSibling)) {
        if (QDRESULT status = after.GetRTObjectBody()->RemoveThis(0))
            return QDReport(status);
    }
    return 0;
}

/* ---- attachments ---- */

namespace {

/* The icon of that attachment name in the container, if any. */
QDRTObject IconNamed(const QDRTContainerBody* container, const QDString& name)
{
    QDRTObject icon;
    QDRESULT status = container->FindFirst(QDRTTYPE_ATTACHMENT, icon);
    while (status == 0 && !icon.IsNull()) {
        if (icon.GetRTObjectBody() != container &&
            QDStringCompare(QDRTAttachmentBody::AttachmentNameOf(icon.GetRTObjectBody()), name, 0) == 0)
            return icon;
        QDRTObject next;
        status = container->FindNext(icon, QDRTTYPE_ATTACHMENT, next);
        icon = next;
    }
    return QDRTObject();
}

}  // namespace

QDRESULT QDRTContainerBody::CreateAttachment(const QDString& path, QDRTCursor* cursor, QDRTAttachment* out)
{
    return CreateAttachment(path, cursor, QDString(""), 1, out);
}

/*
 * The icon can only go where the cursor stands, so the cursor is checked before the note gains
 * an attachment; and an attachment whose icon could not be inserted is taken off the note again,
 * so that a failed call leaves no item behind that no rich text shows.
 */
QDRESULT QDRTContainerBody::CreateAttachment(const QDString& path, QDRTCursor* cursor, const QDString& name,
                                             int compress, QDRTAttachment* out)
{
    if (!cursor)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!cursor->IsValid(this))
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRichText item;
    QDRESULT status = QDRTQuietItem(this, &item);
    if (status != 0 && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    QDNoteBody* note = status == 0 && item.GetRichTextBody() ? item.GetRichTextBody()->GetNote() : nullptr;
    if (!note)
        return QDReport(QDERR_CANNOT_CREATE_ATTACHMENT_EMBEDDED);
    if (path.IsNull())
        return QDReport(QDERR_NULL_STRING);
    bool given = name.GetLength() != 0;
    QDString attachmentName = given ? name : QDExtractFilename(path);
    bool inUse = note->FindAttachment(attachmentName) != nullptr || !IconNamed(this, attachmentName).IsNull();
    if (inUse && given)
        return QDReport(QDERR_ITEM_ALREADY_EXISTS_NOTE);
    if (inUse) {
        if (QDRESULT named = QDRTAttachmentBody::GetNewAttachmentName(note, &attachmentName))
            return QDReport(named);
    }
    QDRTAttachment hotspot(path, attachmentName);
    QDAttachment attachment;
    if (QDRESULT attached = note->CreateAttachment(path, 1, attachmentName, compress, &attachment))
        return QDReport(attached);
    QDRTObject placed;
    QDRESULT inserted;
    {
        QDThrowAllErrorsScope quiet(0);
        inserted = Insert(hotspot, cursor, &placed);
    }
    if (QDIsError(inserted)) {
        QDThrowAllErrorsScope quiet(0);
        note->DeleteAttachment(&attachment, 0);
        return QDReport(inserted);
    }
    if (!placed.IsNull() && placed.IsType(QDRTTYPE_ATTACHMENT)) {
        if (QDRESULT named = static_cast<QDRTAttachmentBody*>(placed.GetRTObjectBody())->SetAttachment(attachment))
            return QDReport(named);
    }
    if (out)
        *out = placed;
    return inserted;
}

QDRESULT QDRTContainerBody::CreateAttachment(const QDAttachment& attachment, QDRTCursor* cursor, QDRTAttachment* out)
{
    if (attachment.IsNull())
        return QDReport(QDERR_CANNOT_CREATE_NEW_ATTACHMENT_2);
    QDString path = attachment.GetFilepath();
    QDString name = attachment.GetAttachmentName();
    if (path.GetLength() == 0 && attachment.IsInRichText()) {
        QDRichText item;
        QDRESULT status = QDRTQuietItem(this, &item);
        if (status == QDWARN_NOT_FOUND)
            return QDReport(QDERR_CANNOT_CREATE_ATTACHMENT_EMBEDDED);
        if (status)
            return QDReport(status);
        QDNoteBody* note = item.GetRichTextBody() ? item.GetRichTextBody()->GetNote() : nullptr;
        if (note && note == attachment.GetItemBody()->GetNote()) {
            QDRTObject icon = IconNamed(this, name);
            if (!icon.IsNull())
                path = static_cast<QDRTAttachmentBody*>(icon.GetRTObjectBody())->GetFilename();
        }
    }
    if (path.GetLength() == 0)
        path = name;
    QDRTAttachment hotspot(path, name);
    if (QDRESULT status = hotspot.GetRTAttachmentBody()->SetAttachment(attachment))
        return status;
    return Insert(hotspot, cursor, out);
}

QDRESULT QDRTContainerBody::CreateAttachment(const QDRTAttachment& hotspot, QDRTCursor* cursor, QDRTAttachment* out)
{
    if (hotspot.IsNull())
        return QDReport(QDERR_CANNOT_CREATE_NEW_ATTACHMENT_2);
    return Insert(hotspot, cursor, out);
}

/* ---- buttons and anchors ---- */

QDRESULT QDRTContainerBody::CreateButton(const QDString& label, const QDFormula& formula, QDRTCursor* cursor,
                                         QDButton* out)
{
    QDButton button(label, formula);
    return InsertObject(button, 1, 0, 1, cursor, out);
}

QDRESULT QDRTContainerBody::CreateAnchorLocation(const QDString& text, QDRTCursor* cursor, QDAnchorLocation* out)
{
    QDAnchorLocation anchor(text);
    return InsertObject(anchor, 1, 0, 1, cursor, out);
}

/* ---- form fields and subform references ---- */

/*
 * What may not be placed is refused before anything changes: fields and subform references
 * belong only in the rich text of forms and subforms, a subform holds no subform references, and
 * a named reference needs a database to find its subform in.
 */
QDRESULT QDRTContainerBody::AddFieldsToForm(QDDatabaseBody* database, const QDRTObject& object)
{
    if (object.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    bool field = false, reference = false, named = false;
    QDRTObject firstNamed;
    if (object.IsType(QDRTTYPE_CONTAINER)) {
        QDRTBaseContainerBody* holder = object.GetRTBaseContainerBody();
        for (QDRTTYPE type : {QDRTTYPE_FORM_FIELD, QDRTTYPE_SUBFORM_REFERENCE, QDRTTYPE_SUBFORM}) {
            QDRTObject found;
            QDRESULT status = holder->FindFirst(type, found);
            if (status != 0 && status != QDWARN_NOT_FOUND)
                return QDReport(status);
            bool hit = status == 0;
            (type == QDRTTYPE_FORM_FIELD ? field : type == QDRTTYPE_SUBFORM ? named : reference) = hit;
            if (hit && type == QDRTTYPE_SUBFORM)
                firstNamed = found;
        }
    } else {
        field = object.IsType(QDRTTYPE_FORM_FIELD);
        reference = object.IsType(QDRTTYPE_SUBFORM_REFERENCE);
        named = object.IsType(QDRTTYPE_SUBFORM);
        if (named)
            firstNamed = object;
    }
    if (!field && !reference)
        return 0;
    // A named reference placed on its own may bring fields in its bracket: they join the form as
    // fields of a container do.
    bool below = false;
    if (!field && named && object.IsType(QDRTTYPE_BASE_CONTAINER) && !object.HasOffset()) {
        QDRTObject found;
        QDRESULT status = object.GetRTBaseContainerBody()->FindFirst(QDRTTYPE_FORM_FIELD, found);
        if (status != 0 && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        below = status == 0;
    }
    auto noteOf = [](const QDRTObjectBody* body, QDNoteBody** note) -> QDRESULT {
        *note = nullptr;
        QDRichText item;
        QDRESULT status = QDRTQuietItem(body, &item);
        if (status == QDWARN_NOT_FOUND || status == QDERR_ALREADY_CLOSED)
            return 0;
        if (status)
            return status;
        *note = item.GetRichTextBody() ? item.GetRichTextBody()->GetNote() : nullptr;
        if (*note && !((*note)->GetNoteType() & NOTE_CLASS_FORM))
            return QDERR_OPERATION_CAN_ONLY_PERFORMED_3;
        return 0;
    };
    QDNoteBody* destination = nullptr;
    if (QDRESULT status = noteOf(this, &destination))
        return QDReport(status);
    // Where the fields come from: the form of the object's own rich text, or else the subform
    // its first named reference shows.
    QDDatabaseBody* from = nullptr;
    if (field) {
        QDNoteBody* source = nullptr;
        if (QDRESULT status = noteOf(object.GetRTObjectBody(), &source))
            return QDReport(status);
        from = source ? source->GetDatabaseBody() : nullptr;
    } else if (below) {
        // A copy no longer lies in the rich text it came from: where its subform cannot be found
        // there, the fields count as the destination's own, and the reference checks below say
        // whether its subform is found at all.
        QDSubform subform;
        QDRESULT status;
        {
            QDThrowAllErrorsScope quiet(0);
            status = static_cast<QDRTSubformBody*>(firstNamed.GetRTObjectBody())->GetSubform(database, &subform);
        }
        if (status == 0 && subform.GetNoteBody())
            from = subform.GetNoteBody()->GetDatabaseBody();
    }
    if (reference && destination && destination->GetNoteType() == 0x20004u)
        return QDReport(QDERR_CANNOT_INSERT_OBJECT_TYPE);
    if (named && !destination)
        return QDReport(QDERR_SUBFORM_CONTAINED_DATABASE);
    /* ---- every name is checked before anything is registered ---- */
    if (field || below) {
        if (QDRESULT status = CheckFieldNames(object))
            return QDReport(status);
    }
    if (named) {
        if (QDRESULT status = QDRTSubformBody::RegisterWithForm(this, database, object, destination, 1))
            return QDReport(status);
    }
    if (field || below) {
        // Shared fields name shared-field notes of their own database: from another one they
        // come as local fields.
        QDDatabaseBody* into = destination ? destination->GetDatabaseBody() : nullptr;
        int other = 0;
        if (into && from && into != from && into->IsOpen() && from->IsOpen())
            other = std::memcmp(into->GetDatabaseID(), from->GetDatabaseID(), sizeof(TIMEDATE)) != 0;
        if (QDRESULT status = RegisterFields(destination, other, object))
            return QDReport(status);
    }
    // Named references are listed by the form.
    if (named && destination) {
        if (QDRESULT status = QDRTSubformBody::RegisterWithForm(this, database, object, destination))
            return QDReport(status);
    }
    return 0;
}

/* ---- the container handle ---- */

QDRTContainer::QDRTContainer(QDRTContainerBody* body) : QDRTObject(static_cast<QDRTObjectBody*>(body)) {}

QDRTContainer::QDRTContainer(const QDRTContainer& other) : QDRTObject(other)
{
    CheckNoOffset();
}

QDRTContainer::QDRTContainer(const QDRTObject& object)
{
    ValidateRTType(object);
    QDRTObject::operator=(object);
}

QDRTContainer::~QDRTContainer()
{
    CheckNoOffset();
}

QDRTContainer& QDRTContainer::operator=(const QDRTContainer& other)
{
    CheckNoOffset();
    QDRTObject::operator=(other);
    return *this;
}

QDRTContainer& QDRTContainer::operator=(const QDRTObject& other)
{
    CheckNoOffset();
    QDRTObject::operator=(other);
    return *this;
}

QDRTContainer& QDRTContainer::operator=(QDRTContainerBody* body)
{
    CheckNoOffset();
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    return *this;
}

void QDRTContainer::CheckNoOffset() const
{
    if (HasOffset())
        QDAssert(0, "!HasOffset()", "qdrtcont", __LINE__);
}

void QDRTContainer::ValidateRTType(const QDRTObject& object) const
{
    QDRTCheckKind(object, QDRTTYPE_CONTAINER);
}

void QDRTContainer::ValidateRTType(const QDRTObjectBody* body) const
{
    QDRTCheckKind(body, QDRTTYPE_CONTAINER);
}

QDRTContainerBody* QDRTContainer::GetRTContainerBody() const
{
    return static_cast<QDRTContainerBody*>(GetRTObjectBody());
}

QDRTContainerBody* QDRTContainer::MadeBody()
{
    CheckNoOffset();
    if (!GetRTObjectBody())
        QDRTObject::operator=(static_cast<QDRTObjectBody*>(new QDRTContainerBody(0)));
    return GetRTContainerBody();
}

namespace {

/* The forwarding rule of the container handle: the body's answer, or 0xC000001E without one. */
template <class Call>
[[nodiscard]] QDRESULT Forward(QDRTContainerBody* body, Call call)
{
    return body ? call(body) : QDReport(QDERR_NO_BODY);
}

}  // namespace

QDRESULT QDRTContainer::Append(const QDString& text, int flag)
{
    return MadeBody()->Append(text, flag);
}

QDRESULT QDRTContainer::Append(const QDRichText& richText)
{
    return MadeBody()->Append(richText);
}

QDRESULT QDRTContainer::Append(const QDRTObject& object, QDRTObject* result)
{
    return MadeBody()->Append(object, result);
}

QDRESULT QDRTContainer::Append(const QDRTObject& object, int flag, QDRTObject* result)
{
    return MadeBody()->InsertObject(object, 1, 1, flag, nullptr, result);
}

QDRESULT QDRTContainer::SetTopContainer(QDRichTextBody* item)
{
    return MadeBody()->SetTopContainer(item);
}

QDRESULT QDRTContainer::Delete(QDRTObject* object)
{
    CheckNoOffset();
    return Forward(GetRTContainerBody(), [&](QDRTContainerBody* b) { return b->Delete(object); });
}

namespace {

/* A cursor needs a container to stand in: an empty handle gets a new empty one first. */
[[nodiscard]] QDRESULT GiveCursorBody(const QDRTContainer& container)
{
    if (!container.GetRTObjectBody()) {
        // The append reports (or, throwing all errors, throws) its own failure: that is the
        // caller's status, not a missing body.
        if (QDRESULT status = const_cast<QDRTContainer&>(container).Append(QDString(""), 0))
            return status;
    }
    if (!container.GetRTObjectBody())
        QDThrow(QDERR_NO_BODY);
    return 0;
}

}  // namespace

QDRESULT QDRTContainer::GetCursor(QDRTCursor* cursor) const
{
    CheckNoOffset();
    if (QDRESULT status = GiveCursorBody(*this))
        return status;
    return GetRTContainerBody()->GetCursor(cursor);
}

QDRESULT QDRTContainer::GetEndCursor(QDRTCursor* cursor) const
{
    CheckNoOffset();
    if (QDRESULT status = GiveCursorBody(*this))
        return status;
    return GetRTContainerBody()->GetEndCursor(cursor);
}

QDRESULT QDRTContainer::Insert(const QDString& text, QDRTCursor* cursor, int flag)
{
    CheckNoOffset();
    if (!cursor)
        return Append(text, flag);
    return Forward(GetRTContainerBody(), [&](QDRTContainerBody* b) { return b->Insert(text, cursor, flag); });
}

QDRESULT QDRTContainer::Insert(const QDRichText& richText, QDRTCursor* cursor)
{
    CheckNoOffset();
    if (!cursor)
        return Append(richText);
    return Forward(GetRTContainerBody(), [&](QDRTContainerBody* b) { return b->Insert(richText, cursor); });
}

QDRESULT QDRTContainer::Insert(const QDRTObject& object, QDRTCursor* cursor, QDRTObject* result)
{
    CheckNoOffset();
    if (!cursor)
        return Append(object, result);
    return Forward(GetRTContainerBody(), [&](QDRTContainerBody* b) { return b->Insert(object, cursor, result); });
}

QDRESULT QDRTContainer::SetValue(const QDString& text, int flag)
{
    if (!GetRTObjectBody())
        return Append(text, flag);
    return GetRTContainerBody()->SetValue(text, flag);
}

QDRESULT QDRTContainer::ConvertLinks(const QDRichText& source, const QDRichText& target)
{
    return Forward(GetRTContainerBody(), [&](QDRTContainerBody* b) { return b->ConvertLinks(source, target); });
}

QDRTContainer& QDRTContainer::operator<<(const QDRTObject& object)
{
    CheckNoOffset();
    if (QDRESULT status = Append(object, nullptr))
        QDThrow(status);
    return *this;
}

QDRTContainer& QDRTContainer::operator<<(const QDRichText& richText)
{
    CheckNoOffset();
    if (QDRESULT status = Append(richText))
        QDThrow(status);
    return *this;
}

QDRTContainer& QDRTContainer::operator<<(const QDString& text)
{
    CheckNoOffset();
    if (QDRESULT status = Append(text, 0))
        QDThrow(status);
    return *this;
}

WORD QDRTContainer::GetNewPABID()
{
    if (!GetRTObjectBody())
        QDThrow(QDERR_NO_BODY);
    return GetRTContainerBody()->GetNewPABID();
}

QDRESULT QDRTContainer::ClearHotspot(QDRTObject* hotspot)
{
    if (!hotspot)
        return QDReport(QDERR_NULL_POINTER);
    if (!GetRTObjectBody())
        return QDReport(QDERR_NO_BODY);
    QDRESULT status = GetRTContainerBody()->ClearHotspotContainer(hotspot->GetRTBaseContainerBody());
    return QDReport(status);
}

/* ---- the text object list ---- */

QDRTTextObjectList::QDRTTextObjectList(QDRTTextObject* object)
    : CurrentOffset(0), Current(nullptr), First(object), Last(object)
{
}

QDRTTextObjectList::~QDRTTextObjectList()
{
    DeleteAll();
}

void QDRTTextObjectList::AppendObject(QDStylizedText& run, QDString& text)
{
    AppendObject(new QDRTTextObject(run, text));
}

void QDRTTextObjectList::AppendObject(QDRTTextObject* object)
{
    if (!First) {
        First = Last = object;
        BaseString = object->Text;
        return;
    }
    Last->SetNext(object);
    object->SetPrevious(Last);
    Last = object;
    BaseString += object->Text;
}

void QDRTTextObjectList::PrependObject(QDStylizedText& run, QDString& text)
{
    PrependObject(new QDRTTextObject(run, text), text);
}

void QDRTTextObjectList::PrependObject(QDRTTextObject* object, QDString& text)
{
    if (!First) {
        First = Last = object;
        BaseString = text;
        return;
    }
    object->SetNext(First);
    First->SetPrevious(object);
    First = object;
    QDString joined = text;
    joined += BaseString;
    BaseString = joined;
}

QDRESULT QDRTTextObjectList::FindString(const QDString& pattern, DWORD& position)
{
    return BaseString.Find(pattern, position, &position);
}

QDRESULT QDRTTextObjectList::FindCharacter(const QDChar c, DWORD& position)
{
    return BaseString.FindChar(QDString(c), position, &position);
}

QDRESULT QDRTTextObjectList::FindStringPrevious(const QDString& pattern, DWORD& position)
{
    DWORD length = pattern.GetLength();
    if (position + length > BaseString.GetLength())
        return QDWARN_NOT_FOUND;
    QDString here;
    if (QDRESULT status = BaseString.GetSubString(position, length, &here))
        return status;
    return QDStringCompare(here, pattern, 0) == 0 ? 0 : QDWARN_NOT_FOUND;
}

QDRESULT QDRTTextObjectList::FindCharacterPrevious(const QDChar c, DWORD& position)
{
    for (;;) {
        if (QDStringCompare(BaseString[position], c, 0) == 0)
            return 0;
        if (position == 0)
            return QDWARN_NOT_FOUND;
        --position;
    }
}

QDRTTextObject* QDRTTextObjectList::GetCurrent(DWORD& position)
{
    DWORD sum = 0;
    for (QDRTTextObject* object = First; object; object = object->Next) {
        if (position < sum + object->TextLength) {
            Current = object;
            CurrentOffset = position - sum;
            break;
        }
        sum += object->TextLength;
    }
    return Current;
}

void QDRTTextObjectList::Increment()
{
    if (Current)
        Current = Current->Next;
}

void QDRTTextObjectList::Decrement()
{
    if (Current)
        Current = Current->Previous;
}

namespace {

/* Walking from `start` along `step`, the object whose text brings the walked length to `count`;
 * `end` when all of them together are shorter. */
QDRTTextObject* ObjectReaching(QDRTTextObject* start, QDRTTextObject* QDRTTextObject::*step, DWORD count,
                               QDRTTextObject* end)
{
    DWORD sum = 0;
    for (QDRTTextObject* object = start; object; object = object->*step) {
        sum += object->TextLength;
        if (sum >= count)
            return object;
    }
    return end;
}

/* The joined text rebuilt over the objects kept; the position `count` characters before its end. */
DWORD Rejoin(QDRTTextObjectList& list, DWORD count)
{
    list.CreateBaseString();
    DWORD length = list.GetLength();
    return length >= count ? length - count : 0;
}

}  // namespace

void QDRTTextObjectList::UpdateNext(DWORD count, DWORD& position)
{
    if (!Last)
        return;
    QDRTTextObject* keep = ObjectReaching(Last, &QDRTTextObject::Previous, count, First);
    while (First != keep)
        DeleteFirst();
    Current = keep;
    position = Rejoin(*this, count);
}

void QDRTTextObjectList::UpdatePrevious(DWORD count, DWORD& position)
{
    if (!First)
        return;
    QDRTTextObject* keep = ObjectReaching(First, &QDRTTextObject::Next, count, Last);
    while (Last != keep)
        DeleteLast();
    Current = First;
    position = Rejoin(*this, count);
}

namespace {

/* Deletes the object at one end of a list: `end` moves `inward` to its neighbour, which loses its
 * link `outward`; the list's other end goes too when that was its only object, and the current
 * object moves with the end it stood on. */
void DropEnd(QDRTTextObject*& end, QDRTTextObject*& otherEnd, QDRTTextObject*& current,
             QDRTTextObject* QDRTTextObject::*inward, QDRTTextObject* QDRTTextObject::*outward)
{
    if (!end)
        return;
    QDRTTextObject* gone = end;
    end = gone->*inward;
    if (end)
        end->*outward = nullptr;
    else
        otherEnd = nullptr;
    if (current == gone)
        current = end;
    delete gone;
}

}  // namespace

void QDRTTextObjectList::DeleteFirst()
{
    DropEnd(First, Last, Current, &QDRTTextObject::Next, &QDRTTextObject::Previous);
}

void QDRTTextObjectList::DeleteLast()
{
    DropEnd(Last, First, Current, &QDRTTextObject::Previous, &QDRTTextObject::Next);
}

void QDRTTextObjectList::DeleteAll()
{
    while (First)
        DeleteFirst();
    BaseString = QDString("");
    Current = First = Last = nullptr;
    CurrentOffset = 0;
}

void QDRTTextObjectList::CreateBaseString()
{
    BaseString = QDString("");
    for (QDRTTextObject* object = First; object; object = object->Next)
        BaseString += object->Text;
}
