/*
 * qdrtcb1.cpp: taking content out of rich text: deleting a selection or one object, and removing
 * links while the note's link table, whose entries every rich-text item of the note names by
 * position, stays in step with the link records that remain.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "qditemar.h"
#include "qdlinks.h"
#include "qdnote.h"
#include "qdoleobj.h"
#include "qdrtcont.h"
#include "qdform.h"
#include "qdrtcrsr.h"
#include "qdrtlidx.h"
#include "qdrtlink.h"
#include "qdhotspt.h"
#include "qdpabref.h"
#include "qdrtparse.h"
#include "qdrtsbf.h"
#include "pcrtext.h"

namespace {

/* The link record that carries an object's link id. A link hotspot read from an item names its
 * target in its own begin record, which holds no link id; the links inside it are links of
 * their own. */
QDRTLinkBody* LinkOf(QDRTObjectBody* body)
{
    if (body->IsType(QDRTTYPE_LINK))
        return static_cast<QDRTLinkBody*>(body);
    // A link hotspot's link is its member, which no search meets.
    if (body->GetType() == QDRTTYPE_LINK_HOTSPOT)
        if (auto* hotspot = dynamic_cast<QDLinkHotspotBody*>(body))
            return hotspot->GetLinkRecord().IsNull() ? nullptr : hotspot->GetLinkRecord().GetRTLinkBody();
    return nullptr;
}

/* The innermost container of the object that may hold new siblings around it: the object
 * itself when it is a container other than a run, else its parent. */
QDRTObject HolderOf(const QDRTObject& object)
{
    QDRTObject holder;
    if (object.IsNull())
        return holder;
    if (object.IsType(QDRTTYPE_CONTAINER) && !object.IsType(QDRTTYPE_STYLIZED_TEXT))
        holder = object;
    else
        object.GetParentContainer(&holder);
    return holder;
}

/* The object itself, or the outermost container holding it that stands directly in `holder`;
 * 0xC000009B when the object lies outside it. */
[[nodiscard]] QDRESULT ChildOf(const QDRTObject& holder, const QDRTObject& object, QDRTObject* child)
{
    QDRTObject current(object.GetRTObjectBody());
    for (;;) {
        QDRTObject parent;
        if (current.GetParentContainer(&parent) != 0 || parent.IsNull())
            return QDERR_DIFFERENT_RICH_TEXT_TYPE;
        if (parent.GetRTObjectBody() == holder.GetRTObjectBody())
            break;
        current = parent;
    }
    *child = current;
    return 0;
}

/* The ids of the links inside a container (not the container's own). The selection's link ids
 * are gathered from its first object onward, which passes over what that object holds when it is
 * a container itself; an id found twice names one entry, and the table's clean-up counts it once. */
[[nodiscard]] QDRESULT LinksInside(const QDRTObject& object, std::vector<DWORD>* ids)
{
    if (object.IsNull() || object.HasOffset() || !object.IsType(QDRTTYPE_BASE_CONTAINER) ||
        object.IsType(QDRTTYPE_COMPOSITE_DATA) || object.IsType(QDRTTYPE_LINK))
        return 0;
    QDRTBaseContainerBody* inside = object.GetRTBaseContainerBody();
    // The links, and the links of the link hotspots, that the container holds.
    for (QDRTTYPE type : {QDRTTYPE_LINK, QDRTTYPE_LINK_HOTSPOT}) {
        QDRTObject link;
        QDRESULT status = inside->FindFirst(type, link);
        // The searches go on past the container's end; only what it holds counts.
        while (status == 0 && !link.IsNull() && link.GetRTObjectBody() != inside && inside->Contains(link)) {
            QDRTLinkBody* body = LinkOf(link.GetRTObjectBody());
            // A link in export form has no entry in the note's table.
            if (body && !(body->GetLinkID() == 0 && body->GetCDSignature() == SIG_CDLINKEXPORT))
                ids->push_back(body->GetLinkID());
            QDRTObject next;
            status = inside->FindNext(link, type, next);
            link = next;
        }
        if (status != 0 && status != QDWARN_NOT_FOUND)
            return status;
    }
    return 0;
}

/* What every deletion of a validated selection does: the definitions that later paragraphs
 * use move out of it, the objects go, and the link entries they named leave the note. */
[[nodiscard]] QDRESULT RemoveSelection(QDRTContainerBody* container, QDRTSelection* selection)
{
    if (QDRESULT status = container->MovePABsOver(selection))
        return status;
    DWORD count = 0;
    DWORD* raw = nullptr;
    QDRESULT status = container->GetLinksInSelection(*selection, &count, &raw);
    std::unique_ptr<DWORD[]> listed(raw);
    if (status)
        return status;
    std::vector<DWORD> ids(listed.get(), listed.get() + count);
    if (QDRESULT inside = LinksInside(selection->FirstSelected, &ids))
        return QDReport(inside);
    std::sort(ids.begin(), ids.end());
    if (QDRESULT deleted = container->DeleteSelection(selection))
        return deleted;
    if (!ids.empty())
        return container->DeleteOtherLinks((DWORD)ids.size(), ids.data());
    return 0;
}

}  // namespace

/* ---- deleting a selection ---- */

QDRESULT QDRTContainerBody::DeleteSelection(QDRTSelection* selection)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!selection || selection->FirstSelected.IsNull())
        return QDReport(QDERR_SELECTION_RICH_TEXT_INVALID);

    // The paragraph the deleted range belongs to opens at the nearest separator before it. A
    // selection inside one run has that run as its common container; the run may go with the
    // range, so the paragraph is looked for in the container that holds it.
    const QDRTObject& common = selection->CommonContainer;
    QDRTObject search;
    if (!common.IsNull() && common.IsType(QDRTTYPE_CONTAINER) && !common.IsType(QDRTTYPE_STYLIZED_TEXT))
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

    // A paragraph that lost all its text gets an empty run, so that a cursor can stand in it. With
    // no separator before the range, the paragraph is the first of its container, which opens
    // with its reference alone.
    const bool first = paragraph.IsNull();
    if (first || !paragraph.GetRTObjectBody()->IsClosed()) {
        QDRTObject holder;
        if (first)
            holder = search;
        else if (paragraph.GetParentContainer(&holder) != 0 || holder.IsNull())
            return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
        QDRTBaseContainerBody* container = holder.GetRTBaseContainerBody();
        QDRTObject nextParagraph, run;
        QDRESULT status = first ? container->FindFirst(QDRTTYPE_NEW_PARAGRAPH, nextParagraph)
                                : container->FindNext(paragraph, QDRTTYPE_NEW_PARAGRAPH, nextParagraph);
        if (status != 0 && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        // The run that counts is one of this paragraph: the first one after its separator.
        status = first ? container->FindFirst(QDRTTYPE_STYLIZED_TEXT, run)
                       : container->FindNext(paragraph, QDRTTYPE_STYLIZED_TEXT, run);
        if (status != 0 && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        if (run.IsNull() || (!nextParagraph.IsNull() && !run.IsLeftOf(nextParagraph))) {
            QDRTObject reference;
            if (first)
                container->GetFirstChild(&reference);
            else
                paragraph.GetNextSibling(&reference);
            while (!reference.IsNull() && !reference.IsType(QDRTTYPE_PAB_REFERENCE) &&
                   (!first || nextParagraph.IsNull() || reference.IsLeftOf(nextParagraph))) {
                QDRTObject next;
                reference.GetNextSibling(&next);
                reference = next;
            }
            if (first && (reference.IsNull() || !reference.IsType(QDRTTYPE_PAB_REFERENCE))) {
                // A first paragraph whose reference went with the range has nothing to hold a run.
            } else if (reference.IsNull()) {
                return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
            } else {
                QDStylizedText empty{QDString("")};
                if (QDRESULT inserted = reference.InsertNextSibling(&empty))
                    return QDReport(inserted);
                if (holder.IsType(QDRTTYPE_TABLE_CELL))
                    selection->AfterSelection = empty;
            }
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
        if (QDRESULT status = RemoveSelection(this, &selection))
            return status;
    }
    if (QDRESULT status = SetDirty(1))
        return QDReport(status);
    *object = QDRTObject();
    return 0;
}

/* ---- deleting between cursors ---- */

QDRESULT QDRTContainerBody::Delete(QDRTCursor* cursor, DWORD count)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (!cursor || !cursor->IsValid(this))
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRTCursor last;
    QDRESULT status;
    {
        QDThrowAllErrorsScope quiet(0);
        status = GetEndCursor(&last);
    }
    if (status != 0 && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    DWORD left = last.IsNull() ? 0 : (DWORD)(last - *cursor);
    if (left < count)
        return QDReport(QDERR_OUT_OF_RANGE);
    QDRTCursor end = *cursor + count;
    return Delete(cursor, &end);
}

/*
 * After the objects go, the place of the range is the object in front of the gap: a paragraph
 * reference there means the paragraph lost all its text and gets an empty run, so that a cursor
 * still has somewhere to stand in it.
 */
QDRESULT QDRTContainerBody::Delete(QDRTCursor* start, QDRTCursor* end)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (!start || !end || !start->IsValid(this) || !end->IsValid(this))
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRTSelection selection;
    if (!IsSelectionValid(*start, *end, 1, &selection))
        return QDReport(QDERR_SELECTION_RICH_TEXT_INVALID);
    QDRTObject top(this);
    while (!top.IsType(QDRTTYPE_TOP_CONTAINER)) {
        QDRTObject parent;
        if (top.GetParentContainer(&parent) != 0 || parent.IsNull())
            break;
        top = parent;
    }
    if (QDRESULT status = RemoveSelection(this, &selection))
        return status;

    const bool topClosed = top.GetRTObjectBody()->IsClosed();
    QDRTObject next = selection.AfterSelection;
    const bool nextValid = !next.IsNull() && next.IsValid();
    QDRTObject before;
    if (nextValid) {
        QDRTObject previous;
        next.GetPreviousSibling(&previous);
        if (next.IsType(QDRTTYPE_NEW_PARAGRAPH)) {
            before = previous;
        } else if (!previous.IsNull() &&
                   (previous.IsType(QDRTTYPE_HOTSPOT) ||
                    (next.IsType(QDRTTYPE_TABLE_CELL) && previous.IsType(QDRTTYPE_TABLE_CELL)))) {
            QDRESULT status = previous.GetRTBaseContainerBody()->FindLast(QDRTTYPE_OBJECT, before);
            if (status != 0 && status != QDWARN_NOT_FOUND)
                return QDReport(status);
        }
    } else if (!topClosed) {
        QDRESULT status = top.GetRTBaseContainerBody()->FindLast(QDRTTYPE_OBJECT, before);
        if (status != 0 && status != QDWARN_NOT_FOUND)
            return QDReport(status);
    }
    if (!before.IsNull() && before.IsType(QDRTTYPE_PAB_REFERENCE)) {
        QDStylizedText empty{QDString("")};
        if (QDRESULT status = before.InsertNextSibling(&empty))
            return QDReport(status);
        selection.AfterSelection = empty;
        next = empty;
    }

    if (!next.IsNull() && next.IsValid()) {
        QDRTObject holder = selection.CommonContainer.IsValid() ? HolderOf(selection.CommonContainer) : top;
        if (holder.IsNull())
            holder = top;
        if (!start->GetCursorBody())
            return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
        QDRTObject target = next;
        if (QDRESULT status = start->GetCursorBody()->Goto(QDRTContainer(holder), &target))
            return QDReport(status);
        if (next.IsType(QDRTTYPE_NEW_PARAGRAPH))
            --*start;
    } else if (topClosed) {
        *start = static_cast<QDRTCursorBody*>(nullptr);
        *end = static_cast<QDRTCursorBody*>(nullptr);
        return 0;
    } else {
        QDRTContainer whole(top);
        QDRESULT status;
        {
            QDThrowAllErrorsScope quiet(0);
            status = whole.GetEndCursor(start);
        }
        if (status != 0 && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        if (start->IsNull()) {
            // Nothing is left: the rich text starts over with one empty paragraph.
            QDPABReference reference(GetNewPABID());
            if (QDRESULT added = AppendChild(&reference))
                return QDReport(added);
            QDStylizedText empty{QDString("")};
            if (QDRESULT added = AppendChild(&empty))
                return QDReport(added);
            {
                QDThrowAllErrorsScope quiet(0);
                status = whole.GetEndCursor(start);
            }
            if (status != 0 && status != QDWARN_NOT_FOUND)
                return QDReport(status);
        }
    }
    if (!start->IsNull()) {
        if (QDRESULT status = end->Copy(*start))
            return QDReport(status);
    }
    return 0;
}

/* ---- deleting by name ---- */

QDRESULT QDRTContainerBody::DeleteFormField(const QDString& name)
{
    QDFormField field;
    QDRESULT status = GetFormField(name, &field);
    if (status)
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    QDRTObject object(field);
    field = QDFormField();
    return Delete(&object);
}

QDRESULT QDRTContainerBody::DeleteRTSubform(const QDString& name)
{
    // Found as the lookup by name or alias finds it; it goes with the runs it holds.
    QDRTSubform reference;
    QDRESULT status;
    {
        QDThrowAllErrorsScope quiet(0);
        status = GetRTSubform(name, &reference);
    }
    if (status == QDWARN_NOT_FOUND)
        return status;
    if (status)
        return QDReport(status);
    return Delete(&reference);
}

/* ---- wrapping a range in a hotspot ---- */

QDRESULT QDRTContainerBody::CreateHotspotContainer(QDHotspot* hotspot, QDRTCursor* start, QDRTCursor* end)
{
    if (!hotspot || hotspot->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    if (!start || !end)
        return QDReport(QDERR_SELECTION_RICH_TEXT_INVALID);
    QDRTSelection selection;
    if (!IsSelectionValid(*start, *end, 1, &selection))
        return QDReport(QDERR_SELECTION_RICH_TEXT_INVALID);
    if (!IsSelectionValidHotRegion(selection))
        return QDReport(QDERR_RICH_TEXT_HOTSPOT_CANNOT);
    return EncloseSelection(hotspot->GetRTBaseContainerBody(), selection);
}

namespace {

/* Builds the hotspot (constructors throw their failure), wraps the range in it and hands it
 * out only when that worked. */
template <class Hotspot, class Make>
[[nodiscard]] QDRESULT WrapIn(QDRTContainerBody* container, Make make, QDRTCursor* start, QDRTCursor* end, Hotspot* out,
                const QDFontStyle* style = nullptr)
{
    Hotspot hotspot = make();
    if (QDRESULT status = container->CreateHotspotContainer(&hotspot, start, end))
        return status;
    if (style) {
        if (QDRESULT status = container->SetFontStyle(*start, *end, *style, 5))
            return status;
    }
    if (out)
        *out = hotspot;
    return 0;
}

}  // namespace

QDRESULT QDRTContainerBody::CreateTextPopup(const QDString& text, QDRTCursor* start, QDRTCursor* end,
                                            QDTextPopup* out)
{
    return WrapIn<QDTextPopup>(this, [&] { return QDTextPopup(text); }, start, end, out);
}

QDRESULT QDRTContainerBody::CreateFormulaPopup(const QDFormula& formula, QDRTCursor* start, QDRTCursor* end,
                                               QDFormulaPopup* out)
{
    return WrapIn<QDFormulaPopup>(this, [&] { return QDFormulaPopup(formula); }, start, end, out);
}

QDRESULT QDRTContainerBody::CreateLinkHotspot(const QDDatabaseLink& link, QDRTCursor* start, QDRTCursor* end,
                                              QDLinkHotspot* out)
{
    return WrapIn<QDLinkHotspot>(this, [&] { return QDLinkHotspot(link); }, start, end, out);
}

/* A URL link shows as such: its text gets the attribute bits 0x0001 and 0x0004 and keeps its other
 * attributes, face, size and colour. */
QDRESULT QDRTContainerBody::CreateURLLink(const QDString& url, QDRTCursor* start, QDRTCursor* end, QDURLLink* out)
{
    QDFontStyle style(QDFONTID_DEFAULT, static_cast<const QDFontTable*>(nullptr));
    if (QDRESULT status = style.SetAttributes(5))
        return QDReport(status);
    return WrapIn<QDURLLink>(this, [&] { return QDURLLink(url); }, start, end, out, &style);
}

/* ---- sections ---- */

QDRESULT QDRTContainerBody::CreateStringSection(const QDString& title, QDRTCursor* start, QDRTCursor* end)
{
    if (title.IsNull())
        return QDReport(QDERR_NULL_STRING);
    const DWORD fixed = ODSLength(ODS_CDSECTIONTITLE);
    const DWORD word = ODSLength(ODS_WORD);
    const DWORD bytes = title.GetBufLength();
    // The length field is one word: a title that would not fit it is refused, not cut.
    if (fixed + 2 * word + bytes > 0xFFFF)
        return QDReport(QDERR_OUT_OF_RANGE);
    QDCompositeData record;
    CDSECTIONTITLE head{SIG_CDSECTIONTITLE, (WORD)(fixed + 2 * word + bytes), SECTIONTITLE_FLAGS_TEXT,
                        QDFONTID_DEFAULT};
    const WORD marker = 13, closing = 0;
    if (QDRESULT status = record.WriteODS(ODS_CDSECTIONTITLE, &head, 0))
        return QDReport(status);
    if (QDRESULT status = record.WriteODS(ODS_WORD, &marker, fixed))
        return QDReport(status);
    if (bytes) {
        if (QDRESULT status = record.Write(bytes, title.GetBuf(), fixed + word))
            return QDReport(status);
    }
    if (QDRESULT status = record.WriteODS(ODS_WORD, &closing, fixed + word + bytes))
        return QDReport(status);
    return CreateSectionStructure(&record, start, end);
}

QDRESULT QDRTContainerBody::CreateFormulaSection(const QDFormula& title, QDRTCursor* start, QDRTCursor* end)
{
    if (!title.GetCode() || title.GetCodeLength() == 0)
        return QDReport(QDERR_NO_BODY);
    const DWORD fixed = ODSLength(ODS_CDSECTIONTITLE);
    const DWORD word = ODSLength(ODS_WORD);
    const DWORD bytes = title.GetCodeLength();
    if (fixed + word + bytes > 0xFFFF)
        return QDReport(QDERR_OUT_OF_RANGE);
    QDCompositeData record;
    CDSECTIONTITLE head{SIG_CDSECTIONTITLE, (WORD)(fixed + word + bytes), SECTIONTITLE_FLAGS_FORMULA,
                        QDFONTID_DEFAULT};
    const WORD marker = 13;
    if (QDRESULT status = record.WriteODS(ODS_CDSECTIONTITLE, &head, 0))
        return QDReport(status);
    if (QDRESULT status = record.WriteODS(ODS_WORD, &marker, fixed))
        return QDReport(status);
    if (QDRESULT status = record.Write(bytes, title.GetCode(), fixed + word))
        return QDReport(status);
    return CreateSectionStructure(&record, start, end);
}

/*
 * A section is no object of the tree: its begin, title and end records are plain siblings around
 * the range, which stays where it was, indented, between paragraph breaks of its own.
 */
QDRESULT QDRTContainerBody::CreateSectionStructure(QDCompositeData* titleRecord, QDRTCursor* start, QDRTCursor* end)
{
    if (!titleRecord || titleRecord->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    if (!start || !end)
        return QDReport(QDERR_SELECTION_RICH_TEXT_INVALID);
    // The range is judged before its runs are split, so that a refused range changes nothing.
    QDRTSelection first;
    if (!IsSelectionValid(*start, *end, 0, &first))
        return QDReport(QDERR_SELECTION_RICH_TEXT_INVALID);
    {
        QDThrowAllErrorsScope quiet(0);
        const QDRTObject& common = first.CommonContainer;
        QDRTObject table, hotspot;
        if (common.IsNull() || common.FindContainer(QDRTTYPE_TABLE, &table) == 0 ||
            common.FindContainer(QDRTTYPE_HOTSPOT, &hotspot) == 0)
            return QDReport(QDERR_SELECTION_RICH_TEXT_INVALID);
        QDRTContainer around;
        if (start->GetParentContainer(QDRTTYPE_TABLE, &around) == 0 ||
            start->GetParentContainer(QDRTTYPE_HOTSPOT, &around) == 0)
            --*start;
        if (end->GetParentContainer(QDRTTYPE_TABLE, &around) == 0 ||
            end->GetParentContainer(QDRTTYPE_HOTSPOT, &around) == 0)
            ++*end;
    }
    if (!IsSelectionValid(*start, *end, 1, &first))
        return QDReport(QDERR_SELECTION_RICH_TEXT_INVALID);
    QDParagraphStyle style;
    if (QDRESULT status = style.SetUnits(QDUNITS_TWIPS))
        return QDReport(status);
    if (QDRESULT status = style.SetLeftMargin(1080.0))
        return QDReport(status);
    if (QDRESULT status = StartNewParagraph(start))
        return status;
    if (QDRESULT status = StartNewParagraph(start))
        return status;
    QDRTCursor copy(*start);
    --copy;
    if (QDRESULT status = StartNewParagraph(end))
        return status;
    --*end;
    if (QDRESULT status = SetParagraphStyle(copy, style))
        return status;
    QDRTSelection second;
    if (!IsSelectionValid(copy, *end, 1, &second))
        return QDReport(QDERR_SELECTION_RICH_TEXT_INVALID);
    QDRTObject holder = HolderOf(second.CommonContainer);
    QDAssert(!holder.IsNull(), "!selectionContainer.IsNull()", "qdrtcb1", __LINE__);
    QDRTObject firstObject, lastObject;
    if (QDRESULT status = ChildOf(holder, second.FirstSelected, &firstObject))
        return QDReport(status);
    if (QDRESULT status = ChildOf(holder, second.LastSelected, &lastObject))
        return QDReport(status);

    QDCompositeData begin;
    const DWORD beginLength = ODSLength(ODS_CDHOTSPOTBEGIN);
    CDHOTSPOTBEGIN head{SIG_CDV4HOTSPOTBEGIN, (WORD)beginLength, 12, 0x10000009u, 0};
    if (QDRESULT status = begin.WriteODS(ODS_CDHOTSPOTBEGIN, &head, 0))
        return QDReport(status);
    QDStylizedText leading{QDString("")};
    if (QDRESULT status = firstObject.InsertPreviousSibling(&leading))
        return QDReport(status);
    if (QDRESULT status = firstObject.InsertPreviousSibling(&begin))
        return QDReport(status);
    QDRTObject title(titleRecord->GetRTObjectBody());
    if (QDRESULT status = firstObject.InsertPreviousSibling(&title))
        return QDReport(status);
    QDStylizedText trailing{QDString("")};
    if (QDRESULT status = lastObject.InsertNextSibling(&trailing))
        return QDReport(status);
    QDCompositeData closing;
    CDHOTSPOTEND tail{(BYTE)SIG_CDV4HOTSPOTEND, (BYTE)ODSLength(ODS_CDHOTSPOTEND)};
    if (QDRESULT status = closing.WriteODS(ODS_CDHOTSPOTEND, &tail, 0))
        return QDReport(status);
    if (QDRESULT status = lastObject.InsertNextSibling(&closing))
        return QDReport(status);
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
    // The tree's index gives the links that go or move down: those of the lowest listed id and
    // above (the others keep theirs), and the link hotspots, whose ids it reads as it goes.
    if (ParentContainer.IsNull()) {
        if (QDRTLinkIndex* index = QDRTLinkIndex::Of(this, true)) {
            for (const QDRTObject& current : index->From(ids[0])) {
                if (QDRESULT status = DeleteLink(current, count, ids))
                    return status;
            }
            return 0;
        }
    }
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
        if (QDRESULT status = DeleteLink(current, count, ids))
            return status;
    }
    return 0;
}

QDRESULT QDRTContainerBody::DeleteLink(const QDRTObject& current, DWORD count, const DWORD* ids)
{
    QDRTLinkBody* record = LinkOf(current.GetRTObjectBody());
    if (!record)
        return 0;
    DWORD id = record->GetLinkID();
    DWORD below = (DWORD)(std::lower_bound(ids, ids + count, id) - ids);
    if (below == count || ids[below] > id) {
        if (below) {
            if (QDRESULT changed = record->SetLinkID(id - below))
                return changed;
        }
        return 0;
    }
    if (current.IsType(QDRTTYPE_LINK)) {
        if (QDRESULT removed = const_cast<QDRTObject&>(current).RemoveThis(0))
            return removed;
    } else if (QDRESULT removed = ClearHotspotContainer(current.GetRTBaseContainerBody())) {
        return removed;
    }
    return QDReport(SetDirty(1));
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
 * have named one entry: each entry counts once, both for the renumbering and for the table, an
 * entry that a remaining link still names is kept, and the whole table goes only when every one
 * of its entries does. Ids the table cannot hold are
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

    // A copy of a link within the note names the same entry as the link it was copied from: an
    // entry that a link still in the note names stays, and so do that link and its id.
    for (QDRichText& text : texts) {
        QDRichTextBody* body = text.GetRichTextBody();
        if (!body->IsInitialized()) {
            if (QDRESULT parsed = body->Initialize(0, nullptr, nullptr))
                return QDReport(parsed);
        }
        QDRTContainer* top = body->GetRTContainer();
        if (!top || top->IsNull())
            continue;
        // The tree's index answers for each id; a tree without one is walked.
        if (QDRTLinkIndex* index = QDRTLinkIndex::Of(top->GetRTObjectBody(), true)) {
            distinct.erase(std::remove_if(distinct.begin(), distinct.end(), [&](DWORD id) { return index->Names(id); }),
                           distinct.end());
            continue;
        }
        std::vector<DWORD> named;
        if (QDRESULT listed = LinksInside(*top, &named))
            return QDReport(listed);
        for (DWORD id : named)
            distinct.erase(std::remove(distinct.begin(), distinct.end(), id), distinct.end());
    }
    if (distinct.empty())
        return 0;

    if ((DWORD)distinct.size() != entries) {
        for (QDRichText& text : texts) {
            QDRTContainer* top = text.GetRichTextBody()->GetRTContainer();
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
    // A hotspot made new closes with its end record: the contents go in front of it.
    QDRTObject closing;
    hotspot->GetLastChild(&closing);
    if (!closing.IsNull() && !closing.IsType(QDRTTYPE_HOTSPOT_END))
        closing = QDRTObject();
    if (QDRESULT status = object.InsertPreviousSibling(&wrapper))
        return QDReport(status);
    while (!object.IsNull() && !selection.LastSelected.IsLeftOf(object)) {
        QDRTObject next;
        object.GetNextSibling(&next);
        if (QDRESULT status = object.GetRTObjectBody()->RemoveThis(1))
            return QDReport(status);
        QDRESULT status = closing.IsNull() ? hotspot->AppendChild(&object) : closing.InsertPreviousSibling(&object);
        if (status)
            return QDReport(status);
        object = next;
    }
    return QDReport(hotspot->InsertSiblingRecords(1, 1, nullptr));
}
