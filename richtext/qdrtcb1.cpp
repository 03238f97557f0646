/*
 * qdrtcb1.cpp: taking content out of rich text: deleting a selection or one object, and removing
 * links while the note's link table, whose entries every rich-text item of the note names by
 * position, stays in step with the link records that remain.
 */
#include <algorithm>
#include <vector>

#include "qditemar.h"
#include "qdlinks.h"
#include "qdnote.h"
#include "qdoleobj.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdrtlink.h"

namespace {

/* The link record that carries an object's link id. A link hotspot read from an item names its
 * target in its own begin record, which holds no link id; the links inside it are links of
 * their own. */
QDRTLinkBody* LinkOf(QDRTObjectBody* body)
{
    return body->IsType(QDRTTYPE_LINK) ? static_cast<QDRTLinkBody*>(body) : nullptr;
}

/* The link ids of an object and of everything below it. */
void CollectLinkIDs(QDRTObjectBody* body, std::vector<DWORD>* ids)
{
    if (QDRTLinkBody* link = LinkOf(body))
        ids->push_back(link->GetLinkID());
    if (!body->IsType(QDRTTYPE_BASE_CONTAINER) || body->IsType(QDRTTYPE_COMPOSITE_DATA))
        return;
    QDRTObject child;
    static_cast<QDRTBaseContainerBody*>(body)->GetFirstChild(&child);
    while (!child.IsNull()) {
        CollectLinkIDs(child.GetRTObjectBody(), ids);
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
}

/* The link ids of the objects a deletion of the selection removes, ascending. */
std::vector<DWORD> LinkIDsOf(const QDRTSelection& selection)
{
    std::vector<DWORD> ids;
    if (selection.FirstSelected.IsNull())
        return ids;
    QDRTObject current(selection.FirstSelected.GetRTObjectBody());
    while (!current.IsNull() && (selection.AfterSelection.IsNull() || current.IsLeftOf(selection.AfterSelection))) {
        CollectLinkIDs(current.GetRTObjectBody(), &ids);
        QDRTObject next;
        current.GetNextSibling(&next);
        current = next;
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

/* ---- deleting a selection ---- */

QDRESULT QDRTContainerBody::DeleteSelection(QDRTSelection* selection)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!selection || selection->FirstSelected.IsNull())
        return QDReport(QDERR_SELECTION_RICH_TEXT_INVALID);

    // The paragraph the deleted range belongs to opens at the nearest separator before it.
    const QDRTObject& common = selection->CommonContainer;
    QDRTObject search;
    if (!common.IsNull() && common.IsType(QDRTTYPE_CONTAINER))
        search = common;
    else if (!common.IsNull())
        common.GetParentContainer(&search);
    if (search.IsNull())
        search = this;
    QDRTObject paragraph;
    QDRESULT found = search.GetRTBaseContainerBody()->FindPrevious(selection->FirstSelected,
                                                                    QDRTTYPE_NEW_PARAGRAPH, paragraph);
    if (found != 0 && found != QDWARN_NOT_FOUND)
        return QDReport(found);

    QDRTObject current(selection->FirstSelected.GetRTObjectBody());
    const QDRTObject& after = selection->AfterSelection;
    while (!current.IsNull() && (after.IsNull() || current.IsLeftOf(after))) {
        QDRTObject next, parent;
        current.GetNextSibling(&next);
        current.GetParentContainer(&parent);
        if (QDRESULT status = current.SetDirty(1))
            return QDReport(status);
        if (QDRESULT status = current.GetRTObjectBody()->DeleteThis())
            return QDReport(status);
        // Containers left empty go too, up to the top and never this container itself.
        while (!parent.IsNull() && !parent.IsType(QDRTTYPE_TOP_CONTAINER) && parent.GetRTObjectBody() != this &&
               !parent.GetRTBaseContainerBody()->HasChildren()) {
            QDRTObject above;
            parent.GetParentContainer(&above);
            if (QDRESULT status = parent.GetRTObjectBody()->DeleteThis())
                return QDReport(status);
            parent = above;
        }
        current = next;
    }

    // A paragraph that lost all its text gets an empty run, so that a cursor can stand in it.
    if (!paragraph.IsNull() && !paragraph.GetRTObjectBody()->IsClosed()) {
        QDRTObject holder;
        if (paragraph.GetParentContainer(&holder) != 0 || holder.IsNull())
            return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
        QDRTBaseContainerBody* container = holder.GetRTBaseContainerBody();
        QDRTObject nextParagraph, run;
        QDRESULT status = container->FindNext(paragraph, QDRTTYPE_NEW_PARAGRAPH, nextParagraph);
        if (status != 0 && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        // The run that counts is one of this paragraph: the first one after its separator.
        status = container->FindNext(paragraph, QDRTTYPE_STYLIZED_TEXT, run);
        if (status != 0 && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        if (run.IsNull() || (!nextParagraph.IsNull() && !run.IsLeftOf(nextParagraph))) {
            QDRTObject reference;
            paragraph.GetNextSibling(&reference);
            while (!reference.IsNull() && !reference.IsType(QDRTTYPE_PAB_REFERENCE)) {
                QDRTObject next;
                reference.GetNextSibling(&next);
                reference = next;
            }
            if (reference.IsNull())
                return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
            QDStylizedText empty{QDString("")};
            if (QDRESULT inserted = reference.InsertNextSibling(&empty))
                return QDReport(inserted);
            if (holder.IsType(QDRTTYPE_TABLE_CELL))
                selection->AfterSelection = empty;
        }
    }
    selection->FirstSelected = QDRTObject();
    selection->LastSelected = QDRTObject();
    return 0;
}

/* ---- deleting one object ---- */

QDRESULT QDRTContainerBody::Delete(QDRTObject* object)
{
    if (!IsValid() || !object || object->IsNull() || !object->IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (object->HasOffset() || !Contains(*object) || object->GetRTObjectBody() == this)
        return QDReport(QDERR_RICH_TEXT_OBJECT_NOT);
    QDRTObjectBody* target = object->GetRTObjectBody();
    if (target->IsType(QDRTTYPE_ATTACHMENT) || target->IsType(QDRTTYPE_FORM_FIELD) ||
        target->IsType(QDRTTYPE_SUBFORM)) {
        // These bodies know the further records that belong to them.
        if (QDRESULT status = target->DeleteThis())
            return QDReport(status);
    } else {
        QDRTSelection selection;
        if (!IsSelectionValid(*object, &selection))
            return QDReport(QDERR_SELECTION_RICH_TEXT_INVALID);
        // The deletion stops in front of whatever follows the object.
        if (selection.AfterSelection.IsNull() && !selection.LastSelected.IsNull())
            QDRTObject(selection.LastSelected.GetRTObjectBody()).GetNextSibling(&selection.AfterSelection);
        std::vector<DWORD> ids = LinkIDsOf(selection);
        if (QDRESULT status = DeleteSelection(&selection))
            return status;
        if (!ids.empty()) {
            if (QDRESULT status = DeleteOtherLinks((DWORD)ids.size(), ids.data()))
                return status;
        }
    }
    if (QDRESULT status = SetDirty(1))
        return QDReport(status);
    *object = QDRTObject();
    return 0;
}

/* ---- links ---- */

/*
 * The ids must be ascending. A link whose id is listed goes (a link hotspot is dissolved, its
 * contents stay); every other id drops by the number of listed ids below it, which is where its
 * entry moves when the listed entries leave the table.
 */
QDRESULT QDRTContainerBody::DeleteLinks(DWORD count, DWORD* ids)
{
    QDAssert(count > 0, "count > 0", "qdrtcb1", __LINE__);
    QDAssert(ids != nullptr, "array", "qdrtcb1", __LINE__);
    QDRTObject link, hotspot;
    QDRESULT status = FindFirst(QDRTTYPE_LINK, link);
    if (status != 0 && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    status = FindFirst(QDRTTYPE_LINK_HOTSPOT, hotspot);
    if (status != 0 && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    while (!link.IsNull() || !hotspot.IsNull()) {
        QDRTObject current;
        bool isLink = !link.IsNull();
        if (isLink) {
            current = link;
            QDRTObject next;
            status = FindNext(link, QDRTTYPE_LINK, next);
            if (status != 0 && status != QDWARN_NOT_FOUND)
                return QDReport(status);
            link = next;
        } else {
            current = hotspot;
            QDRTObject next;
            status = FindNext(hotspot, QDRTTYPE_LINK_HOTSPOT, next);
            if (status != 0 && status != QDWARN_NOT_FOUND)
                return QDReport(status);
            hotspot = next;
        }
        QDRTLinkBody* record = LinkOf(current.GetRTObjectBody());
        if (!record)
            continue;
        DWORD id = record->GetLinkID();
        DWORD below = (DWORD)(std::lower_bound(ids, ids + count, id) - ids);
        if (below == count || ids[below] > id) {
            if (below) {
                if (QDRESULT changed = record->SetLinkID(id - below))
                    return changed;
            }
            continue;
        }
        if (isLink) {
            if (QDRESULT removed = current.RemoveThis(0))
                return removed;
        } else if (QDRESULT removed = ClearHotspotContainer(current.GetRTBaseContainerBody())) {
            return removed;
        }
        if (QDRESULT dirty = SetDirty(1))
            return QDReport(dirty);
    }
    return 0;
}

QDRESULT QDRTContainerBody::DeleteAllLinks()
{
    for (QDRTTYPE type : {QDRTTYPE_LINK, QDRTTYPE_LINK_HOTSPOT}) {
        QDRTObject current;
        QDRESULT status = FindFirst(type, current);
        while (status == 0 && !current.IsNull()) {
            QDRTObject next;
            status = FindNext(current, type, next);
            if (status != 0 && status != QDWARN_NOT_FOUND)
                return QDReport(status);
            if (type == QDRTTYPE_LINK) {
                if (QDRESULT removed = current.RemoveThis(0))
                    return removed;
            } else if (QDRESULT removed = ClearHotspotContainer(current.GetRTBaseContainerBody())) {
                return removed;
            }
            if (QDRESULT dirty = SetDirty(1))
                return QDReport(dirty);
            current = next;
            status = next.IsNull() ? QDWARN_NOT_FOUND : 0;
        }
        if (status != 0 && status != QDWARN_NOT_FOUND)
            return QDReport(status);
    }
    return 0;
}

/*
 * After links left this container, the table entries they named go, and the links of every
 * rich-text item of the note move down to where their entries now stand. Two removed links may
 * have named one entry: each entry counts once, both for the renumbering and for the table, and
 * the whole table goes only when every one of its entries does. Ids the table cannot hold are
 * refused before any item is renumbered, so a refusal leaves items and table in step.
 */
QDRESULT QDRTContainerBody::DeleteOtherLinks(DWORD count, DWORD* ids)
{
    if (count == 0)
        return 0;
    if (!ids)
        return QDReport(QDERR_NULL_POINTER);
    QDRichText item;
    QDRESULT status = GetRichTextItem(&item);
    if (status == QDWARN_NOT_FOUND)
        return 0;
    if (status)
        return QDReport(status);
    QDRichTextBody* itemBody = item.GetRichTextBody();
    QDLinks table;
    status = itemBody->GetLinkArray(&table);
    if (status == QDWARN_NOT_FOUND)
        return 0;
    if (status)
        return QDReport(status);
    QDNoteBody* note = itemBody->GetNote();
    QDAssert(note != nullptr, "noteBody", "qdrtcb1", __LINE__);

    std::vector<DWORD> distinct(ids, ids + count);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    DWORD entries = table.GetCount();
    if (distinct.back() >= entries)
        return QDReport(QDERR_INVALID_PARAMETER);

    QDItemArray items;
    if (QDRESULT listed = note->GetItems(&items, TYPE_COMPOSITE))
        return QDReport(listed);
    DWORD itemCount = items.GetCount();
    std::vector<QDRichText> texts;
    for (DWORD i = 0; i < itemCount; ++i) {
        QDItem listed = items[i];
        QDItemBody* body = listed.GetItemBody();
        if (body && body->GetClassID() == QDCLASSID_QDRICHTEXTBODY)
            texts.emplace_back(static_cast<QDRichTextBody*>(body));
    }

    if ((DWORD)distinct.size() != entries) {
        for (QDRichText& text : texts) {
            QDRichTextBody* body = text.GetRichTextBody();
            if (!body->IsInitialized()) {
                if (QDRESULT parsed = body->Initialize(0, nullptr, nullptr))
                    return QDReport(parsed);
            }
            QDRTContainer* top = body->GetRTContainer();
            if (!top || top->IsNull())
                continue;
            if (QDRESULT renumbered =
                    top->GetRTContainerBody()->DeleteLinks((DWORD)distinct.size(), distinct.data()))
                return QDReport(renumbered);
        }
        return QDReport(table.Delete((DWORD)distinct.size(), distinct.data()));
    }
    if (QDRESULT deleted = note->DeleteItem(QDString(itemBody->LinkTableName()), 0))
        return QDReport(deleted);
    for (QDRichText& text : texts) {
        if (QDRESULT removed = text.GetRichTextBody()->DeleteAllLinks())
            return QDReport(removed);
    }
    return 0;
}

/* ---- enclosing a selection ---- */

/*
 * The hotspot goes into the closest container of the selection (never into a run), in front of
 * the outermost object there that holds the first selected one; everything from there up to the
 * last selected object moves into it, in order.
 */
QDRESULT QDRTContainerBody::EncloseSelection(QDRTBaseContainerBody* hotspot, const QDRTSelection& selection)
{
    if (!hotspot || selection.FirstSelected.IsNull() || selection.LastSelected.IsNull())
        return QDReport(QDERR_NULL_POINTER);
    QDRTObject holder;
    const QDRTObject& common = selection.CommonContainer;
    if (!common.IsNull() && common.IsType(QDRTTYPE_CONTAINER) && !common.IsType(QDRTTYPE_STYLIZED_TEXT))
        holder = common;
    else if (!common.IsNull())
        common.GetParentContainer(&holder);
    QDAssert(!holder.IsNull(), "!hotspotsContainer.IsNull()", "qdrtcb1", __LINE__);
    QDRTObject object(selection.FirstSelected.GetRTObjectBody());
    for (;;) {
        QDRTObject parent;
        if (object.GetParentContainer(&parent) != 0 || parent.IsNull())
            return QDReport(QDERR_DIFFERENT_RICH_TEXT_TYPE);
        if (parent.GetRTObjectBody() == holder.GetRTObjectBody())
            break;
        object = parent;
    }
    QDRTObject wrapper(hotspot);
    if (QDRESULT status = object.InsertPreviousSibling(&wrapper))
        return QDReport(status);
    while (!object.IsNull() && !selection.LastSelected.IsLeftOf(object)) {
        QDRTObject next;
        object.GetNextSibling(&next);
        if (QDRESULT status = object.GetRTObjectBody()->RemoveThis(1))
            return QDReport(status);
        if (QDRESULT status = hotspot->AppendChild(&object))
            return QDReport(status);
        object = next;
    }
    return QDReport(hotspot->InsertSiblingRecords(1, 1, nullptr));
}

/* ---- embedded OLE objects ---- */

/*
 * The object's data lives in an item and an attachment of the note, so the note is found first;
 * the note makes the data, and only then does the object go into the tree.
 */
QDRESULT QDRTContainerBody::CreateOLEObject(const QDString& path, const QDOLEGUID& classID, QDOLECLIPBOARDFORMAT,
                                            const QDString&, const QDString& third, QDRTCursor* cursor,
                                            const QDString& attachmentName, QDRTOLEObject*)
{
    if (!cursor || cursor->IsNull())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRichText item;
    QDRESULT status;
    {
        QDThrowAllErrorsScope quiet(0);
        status = GetRichTextItem(&item);
    }
    if (status == QDWARN_NOT_FOUND)
        return QDReport(QDERR_EMBEDDED_OLE_OBJECT_NOTE);
    if (status)
        return QDReport(status);
    QDNoteBody* note = item.GetRichTextBody() ? item.GetRichTextBody()->GetNote() : nullptr;
    if (!note)
        return QDReport(QDERR_EMBEDDED_OLE_OBJECT_NOTE);
    const QDOLECLIPBOARDFORMAT format = static_cast<QDOLECLIPBOARDFORMAT>(9);
    QDOLEObject made;
    // The note's data is named after the item the object shows in.
    if (QDRESULT created = note->CreateOLEObject(path, classID, format, item.GetName(), third, 1, attachmentName, &made))
        return QDReport(created);
    // The rich-text object that shows the new data has no class of its own yet: the data goes
    // again, so that the note keeps nothing no rich text shows.
    if (QDRESULT removed = note->DeleteOLEObject(&made, 0))
        return QDReport(removed);
    return QDReport(QDERR_NOT_IMPLEMENTED);
}
