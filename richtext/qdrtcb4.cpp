/*
 * qdrtcb4.cpp: the upkeep of paragraph records: starting a paragraph at a cursor, finding the
 * records of a paragraph id, setting the definition the paragraphs of a range use, renumbering the
 * ids of rich text brought in from elsewhere, and replacing a container's value. Its rule: every
 * paragraph mark keeps a reference to a definition the item holds.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "qdpabdef.h"
#include "qdpabref.h"
#include "qdparstl.h"
#include "qdrtcb.h"
#include "qdrtattach.h"
#include "qdrtext.h"
#include "qdrtole.h"

using namespace qdrtcb;

namespace {

// An error from FindContainer comes back as a null cell, the same as an object outside a table.
// The callers in the style and merge code read null as "not in a cell".
QDRTObject CellOf(const QDRTObject& object)
{
    QDRTObject cell;
    if (object.GetRTObjectBody()->FindContainer(QDRTTYPE_TABLE_CELL, &cell) != 0)
        return QDRTObject();
    return cell;
}

// The table around the object counts only when it is neither the scope nor above it. With a cell
// as scope, a reference directly in that cell reports the cell's own table; the climb from the
// scope meets that table, so the answer is false. A reference in a table nested in the cell
// reports the nested table, the climb misses it, and the answer is true.
bool InTable(const QDRTObject& object, const QDRTObjectBody* scope)
{
    QDRTObject table;
    if (object.GetRTObjectBody()->FindContainer(QDRTTYPE_TABLE, &table) != 0 || table.IsNull())
        return false;
    // A table that holds the scope itself (a cell's own table) does not count.
    for (QDRTObjectBody* body = const_cast<QDRTObjectBody*>(scope); body;) {
        if (body == table.GetRTObjectBody())
            return false;
        QDRTObject parent;
        body->GetParentContainer(&parent);
        body = parent.GetRTObjectBody();
    }
    return true;
}

// Definition, style-name and hide records carry a single id and are written here. References carry
// a source id as well and are written with SetReference, so ResetAllPABIDs picks the writer by
// type before it calls this. A kind not listed ends in QDERR_WRONG_SITUATION with nothing written.
[[nodiscard]] QDRESULT SetRecordID(QDRTObjectBody* record, WORD id)
{
    if (record->IsType(QDRTTYPE_PAB_DEFINITION))
        return static_cast<QDPABDefinitionBody*>(record)->SetPABID(id);
    if (record->IsType(QDRTTYPE_PAB_STYLE_NAME))
        return static_cast<QDPABStyleNameBody*>(record)->SetPABID(id);
    if (record->IsType(QDRTTYPE_PAB_HIDE)) {
        // The extra parentheses are needed: without them the line would declare a function called
        // hide instead of building a handle on the record.
        QDPABHide hide((QDRTObject(record)));
        return hide.SetPABID(id);
    }
    return QDReport(QDERR_WRONG_SITUATION);
}

}  // namespace

/* ---- a new paragraph ---- */

QDRESULT QDRTContainerBody::StartNewParagraph(QDRTCursor* cursor)
{
    // Without a place there is no paragraph to end; nothing is changed.
    if (!cursor || cursor->IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    // No top container means either that this one was closed or that it has none to be found; the
    // two get different status codes.
    QDRTBaseContainerBody* top = TopOf(this);
    if (!top)
        return QDReport(IsClosed() ? QDERR_ALREADY_CLOSED : QDWARN_NOT_FOUND);
    // The neighbours are those of the cursor where it stands: at the end of a paragraph whose
    // closing references follow its last run, a cursor after that run is in front of them, and
    // they go with the new paragraph behind it; the paragraph keeps the reference in force before
    // the run. Moved on to an element that follows in the same paragraph (a link), the cursor
    // would have them in front of it instead.
    QDRTObject next;
    // QDWARN_NOT_FOUND is a normal answer here: nothing follows the cursor, next stays null, and
    // the searches and cases below test for that.
    QDRESULT status = NextObjectAsPlaced(*cursor, &next);
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    // The new paragraph opens with a copy of the reference in force at the cursor, so it looks
    // like the one it was split from. With nothing behind the cursor that is the last reference of
    // the whole text, otherwise the nearest one in front of next. Where the text has none at all,
    // a new reference to id 1 stands in.
    QDRTObject inForce;
    status = next.IsNull() ? top->FindLast(QDRTTYPE_PAB_REFERENCE, inForce)
                           : qdrtcb::FindPrevious(top, next, QDRTTYPE_PAB_REFERENCE, &inForce);
    if (status == QDWARN_NOT_FOUND)
        inForce = NewReference(1);
    else if (status)
        return QDReport(status);
    QDRTObject before;
    status = PreviousObjectAsPlaced(*cursor, &before);
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);

    // Mark, reference and run are made before the first insertion, so a copy that fails leaves the
    // text as it was. The reference has to be a copy, since the one in force stays with its own
    // paragraph.
    QDRTObject mark = NewParagraphMark();
    QDRTObject reference;
    if ((status = reference.Copy(inForce)))
        return QDReport(status);
    QDRTObject empty(new QDStylizedTextBody(QDString("")));

    // The kinds of the two neighbours choose the case. All cases end in the same order, the mark
    // that ends the old paragraph and then the reference that opens the new one; they differ in
    // where an empty run is added so that the cursor has text to stand in on both sides of the
    // break.
    const bool beforeRun = IsRun(before), nextRun = IsRun(next);
    if (beforeRun && nextRun) {
        // With text on both sides no empty run is needed. For "ab" in front of the cursor and "cd"
        // behind it, the result is "ab", mark, reference, "cd". The sibling behind the placed mark
        // is the text that followed, and without one the reference would have nowhere to go, hence
        // QDERR_CORRUPT.
        QDRTObject placed;
        if ((status = Insert(mark, cursor, &placed)))
            return QDReport(status);
        QDRTObject after;
        placed.GetRTObjectBody()->GetNextSibling(&after);
        if (after.IsNull())
            return QDReport(QDERR_CORRUPT);
        if ((status = after.InsertPreviousSibling(&reference)))
            return QDReport(status);
        // The cursor opens the new paragraph, in front of the text that followed it.
        status = CursorAt(after, 0, cursor);
    } else if (before.IsNull()) {
        // With nothing in front of the cursor the paragraph that ends has no content, so it gets
        // the empty run. The result is empty run, mark, reference, next. The mark is looked up
        // again as the sibling in front of next, and its type is checked before anything is hung
        // on it.
        if ((status = Insert(mark, cursor, nullptr)))
            return QDReport(status);
        QDRTObject placed;
        next.GetRTObjectBody()->GetPreviousSibling(&placed);
        if (placed.IsNull() || !placed.IsType(QDRTTYPE_NEW_PARAGRAPH))
            return QDReport(QDERR_CORRUPT);
        if ((status = placed.InsertPreviousSibling(&empty)))
            return QDReport(status);
        status = next.InsertPreviousSibling(&reference);
    } else if (nextRun) {
        // Something other than text stands in front and text follows. The new paragraph already
        // has its run, so the empty one goes to the paragraph that ends, directly behind the
        // element in front: before, empty run, mark, reference, next.
        if ((status = Insert(mark, cursor, nullptr)) || (status = next.InsertPreviousSibling(&reference)))
            return QDReport(status);
        status = before.InsertNextSibling(&empty);
    } else if (before.IsType(QDRTTYPE_SUBFORM)) {
        // Each call inserts directly behind the subform, so the pieces go in backwards: the empty
        // run, then the reference in front of it, then the mark in front of both. The result is
        // subform, mark, reference, empty run. Changing the order of the calls would change the
        // order in the text.
        if ((status = before.InsertNextSibling(&empty)) || (status = before.InsertNextSibling(&reference)) ||
            (status = before.InsertNextSibling(&mark)))
            return QDReport(status);
        status = CursorAt(empty, 0, cursor);
    } else {
        // The empty run goes in at the cursor and becomes the text of the new paragraph; reference
        // and mark are then put in front of it, again in reverse order of their final places.
        QDRTObject placed;
        if ((status = Insert(empty, cursor, &placed)))
            return QDReport(status);
        // With nothing behind the cursor the run was added at the end, which need not be directly
        // behind the element found earlier. The real neighbour is read again so that the mark and
        // the reference land right in front of the run.
        if (next.IsNull())
            placed.GetRTObjectBody()->GetPreviousSibling(&before);
        if ((status = before.InsertNextSibling(&reference)) || (status = before.InsertNextSibling(&mark)))
            return QDReport(status);
        // Where something follows, the insertion left the cursor in the paragraph that ends.
        status = CursorAt(placed, 0, cursor);
    }
    if (status)
        return QDReport(status);
    return QDReport(SetDirty(1));
}

/* ---- finding paragraph records ---- */

namespace {

// Which ids count depends on the kind of record. A definition or a style name matches on pabID
// alone; a hide record also matches when its id is the source id; a formula reference compares its
// own id with pabID and its source with sourcePABID; a plain reference matches on either. For
// pabID 5 and source 8, a hide record 8 matches while a style name 8 does not.
[[nodiscard]] QDRESULT MatchPAB(const QDRTObjectBody* candidate, bool forward, WORD pabID, WORD sourcePABID, bool* match)
{
    // The direction changes the order in which the kinds are tried, not the rule for each kind, so
    // it matters just for a record that answers to more than one of them.
    const QDRTTYPE order[2][3] = {{QDRTTYPE_PAB_DEFINITION, QDRTTYPE_PAB_STYLE_NAME, QDRTTYPE_PAB_HIDE},
                                  {QDRTTYPE_PAB_DEFINITION, QDRTTYPE_PAB_HIDE, QDRTTYPE_PAB_STYLE_NAME}};
    for (QDRTTYPE kind : order[forward ? 0 : 1]) {
        if (!candidate->IsType(kind))
            continue;
        WORD id = RecordID(candidate);
        *match = id == pabID || (kind == QDRTTYPE_PAB_HIDE && id == sourcePABID);
        return 0;
    }
    if (candidate->IsType(QDRTTYPE_PAB_FORMULA_REFERENCE)) {
        *match = RecordID(candidate) == pabID || SourceID(candidate) == sourcePABID;
        return 0;
    }
    if (candidate->IsType(QDRTTYPE_PAB_REFERENCE)) {
        WORD id = RecordID(candidate);
        *match = id == pabID || id == sourcePABID;
        return 0;
    }
    // A paragraph record of a kind not handled above has no id to compare here, and it stops the
    // search with an error instead of being passed over.
    return QDReport(QDERR_WRONG_SITUATION);
}

// Steps from record to record of the type, starting beyond `from`, until one matches. `found` is
// written on a match alone, so on every other outcome the caller's handle keeps its former value.
[[nodiscard]] QDRESULT FindPAB(const QDRTContainerBody* within, bool forward, const QDRTObject& from, QDRTTYPE type, WORD pabID,
                 QDRTObject& found, WORD sourcePABID)
{
    // MatchPAB can read ids from paragraph records only, so a type outside that family is refused
    // before the search begins.
    if (!QDRichTextType(type).IsType(QDRTTYPE_PAB))
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRTObject at = from;
    for (;;) {
        QDRTObject candidate;
        QDRESULT status = forward ? qdrtcb::FindNext(within, at, type, &candidate) : qdrtcb::FindPrevious(within, at, type, &candidate);
        // Running out of candidates is an answer and not a failure, so it is returned without
        // QDReport. The callers in this part of the container tell the two apart in the same way.
        if (status == QDWARN_NOT_FOUND)
            return status;
        if (status)
            return QDReport(status);
        bool match = false;
        if ((status = MatchPAB(candidate.GetRTObjectBody(), forward, pabID, sourcePABID, &match)))
            return status;
        if (match) {
            found = candidate;
            return 0;
        }
        at = candidate;
    }
}

}  // namespace

QDRESULT QDRTContainerBody::FindNextPAB(const QDRTObject& from, QDRTTYPE type, WORD pabID, QDRTObject& found,
                                        WORD sourcePABID) const
{
    return FindPAB(this, true, from, type, pabID, found, sourcePABID);
}

// The nearest matching record in front wins. If two definitions carry id 3 and a reference to 3
// stands behind both, the one closer to the reference applies, while a reference between the two
// still gets the first. The code that moves or reuses records rests on this rule.
QDRESULT QDRTContainerBody::FindPreviousPAB(const QDRTObject& from, QDRTTYPE type, WORD pabID, QDRTObject& found,
                                            WORD sourcePABID) const
{
    return FindPAB(this, false, from, type, pabID, found, sourcePABID);
}

// The definition is reached in two steps backwards through the whole text: from the object to the
// reference in force, then from that reference to the nearest definition with its id. An object
// that is itself a reference skips the first step. If either step finds nothing, the result is
// QDWARN_NOT_FOUND and the caller's record is not filled.
QDRESULT QDRTContainerBody::GetParagraphDefinition(const QDRTObject& object, CDPABDEFINITION* definition) const
{
    if (object.IsNull() || !definition)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRTBaseContainerBody* top = TopOf(this);
    if (!top || !top->IsType(QDRTTYPE_CONTAINER))
        return QDReport(QDERR_ALREADY_CLOSED);
    auto* root = static_cast<QDRTContainerBody*>(top);
    QDRTObject reference = object;
    if (!object.IsType(QDRTTYPE_PAB_REFERENCE)) {
        QDRESULT status = qdrtcb::FindPrevious(top, object, QDRTTYPE_PAB_REFERENCE, &reference);
        if (status)
            return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    }
    QDRTObject found;
    // The source id of 0 has no effect here, since definitions are matched on pabID alone.
    QDRESULT status =
        root->FindPreviousPAB(reference, QDRTTYPE_PAB_DEFINITION, RecordID(reference.GetRTObjectBody()), found, 0);
    if (status)
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    return QDReport(static_cast<QDPABDefinitionBody*>(found.GetRTObjectBody())->GetCDPABDefinition(definition));
}

namespace {

/* The record a style writes behind its definition: its hide-when or style-name record, if any. */
QDRTObject CompanionRecord(QDParagraphStyleBody* style)
{
    // A named style is asked for its name record only, so a hide record is looked for just with
    // unnamed styles.
    if (style->IsNamed()) {
        QDPABStyleName name;
        (void)style->GetPABStyleName(&name);  // a named style hands out its own record: nothing to fail
        return name;
    }
    QDPABHide hide;
    (void)style->GetPABHide(&hide);  // a style without one sets it null: no record to write
    return hide;
}

/* Whether the stored definitions describe the same paragraphs once their ids are set aside. The
 * units a definition reports its measurements in are not stored, so they do not count. */
bool SameDefinition(const QDRTObject& a, const QDRTObject& b)
{
    // Both records start zeroed, so bytes that neither read fills compare equal in the memcmp over
    // the whole structure. A definition that cannot be read counts as different, which costs at
    // most a new record instead of a wrong reuse.
    CDPABDEFINITION x{}, y{};
    if (static_cast<QDPABDefinitionBody*>(a.GetRTObjectBody())->GetCDPABDefinition(&x) ||
        static_cast<QDPABDefinitionBody*>(b.GetRTObjectBody())->GetCDPABDefinition(&y))
        return false;
    x.PABID = y.PABID = 0;
    x.Signature = y.Signature = 0;
    x.Length = y.Length = 0;
    return std::memcmp(&x, &y, sizeof x) == 0;
}

/* Whether the style's own hide-when or style-name record (or none) equals the one found, ids aside. */
bool SameCompanion(const QDRTObject& own, const QDRTObject& found)
{
    // Two missing companions are equal; one missing and one present are not. A definition with a
    // hide record behind it therefore does not serve a style that has none.
    if (own.IsNull() || found.IsNull())
        return own.IsNull() && found.IsNull();
    const bool hide = own.IsType(QDRTTYPE_PAB_HIDE);
    if (hide != found.IsType(QDRTTYPE_PAB_HIDE))
        return false;
    // The comparison of the records includes their ids, so a copy of the own record first takes
    // the id of the one found: own id 2 against found id 7 is compared as 7 against 7. The style's
    // record itself is left alone. The function has no status to return, so a failure here is
    // thrown.
    QDRTObject renumbered;
    if (renumbered.Copy(own) || SetRecordID(renumbered.GetRTObjectBody(), RecordID(found.GetRTObjectBody())))
        QDThrow(QDERR_CORRUPT);
    return hide ? QDPABHide(renumbered) == found : QDPABStyleName(renumbered) == found;
}

/* Whether a definition (and the record right behind it, or none) of the rich text makes the style. */
bool MakesStyle(QDParagraphStyleBody* style, const QDRTObject& definition, const QDRTObject& follower)
{
    // The definitions are compared first and the companions only if those agree. A style that
    // cannot supply a definition matches nothing.
    QDPABDefinition own;
    if (style->GetPABDefinition(&own) || own.IsNull() || !SameDefinition(own, definition))
        return false;
    return SameCompanion(CompanionRecord(style), follower);
}

}  // namespace

/* ---- the style in force ---- */

QDRESULT QDRTContainerBody::FindParagraphStyle(const QDRTObject& object, QDParagraphStyle& style) const
{
    style = QDParagraphStyle();
    // When the handle passed in reports the named-style class, a plain style will not do: a
    // paragraph without a style name, or without any definition, then ends in
    // QDERR_INVALID_PARAMETER. The handle was emptied above, so the error returns hand back no
    // style left over from the caller.
    const bool namedOnly = style.GetClassID() == QDCLASSID_QDNAMEDSTYLE;
    if (object.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRTObject topHandle;
    if (QDRESULT status = GetTopParentContainer(&topHandle, 0))
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    if (topHandle.IsNull() || !topHandle.IsType(QDRTTYPE_CONTAINER))
        return QDWARN_NOT_FOUND;
    auto* top = static_cast<QDRTContainerBody*>(topHandle.GetRTObjectBody());

    QDRTObject reference = Whole(object);
    // The two searches share one status: the definition is looked for only once a reference is
    // known. QDWARN_NOT_FOUND from either falls through to the default style at the end, while
    // other failures are returned at once.
    QDRESULT status = 0;
    if (!reference.IsType(QDRTTYPE_PAB_REFERENCE))
        status = qdrtcb::FindPrevious(top, object, QDRTTYPE_PAB_REFERENCE, &reference);
    QDRTObject definition;
    if (status == 0)
        status = top->FindPreviousPAB(reference, QDRTTYPE_PAB_DEFINITION, RecordID(reference.GetRTObjectBody()),
                                      definition, 0);
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    if (status == 0) {
        // The definition is found by the reference's own id and the companion by its source id,
        // and the two can differ. A reference with id 4 and source 6 takes definition 4 and style
        // name or hide record 6.
        const WORD source = SourceID(reference.GetRTObjectBody());
        auto* definitionBody = static_cast<QDPABDefinitionBody*>(definition.GetRTObjectBody());
        // A paragraph hidden by a formula has no style name looked up.
        const QDRTTYPE companionType =
            definitionBody->GetHideIfFormulaFlag() ? QDRTTYPE_PAB_HIDE : QDRTTYPE_PAB_STYLE_NAME;
        // A missing companion is allowed: the style is then built from the definition alone, as an
        // unnamed one.
        QDRTObject companion;
        status = top->FindPreviousPAB(reference, companionType, source, companion, source);
        if (status && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        // The style is built on copies, because the records found here still serve the paragraphs
        // of the item.
        QDPABDefinition copied;
        if ((status = copied.Copy(definition)))
            return QDReport(status);
        if (companionType == QDRTTYPE_PAB_STYLE_NAME && !companion.IsNull()) {
            QDPABStyleName name;
            if ((status = name.Copy(companion)))
                return QDReport(status);
            style = new QDNamedStyleBody(&copied, &name);
        } else {
            if (namedOnly)
                return QDReport(QDERR_INVALID_PARAMETER);
            QDPABHide hide;
            if (!companion.IsNull() && (status = hide.Copy(companion)))
                return QDReport(status);
            style = new QDParagraphStyleBody(&copied, hide.IsNull() ? nullptr : &hide);
        }
        return 0;
    }
    // No reference in front, or no definition for its id. An unnamed style falls back to the
    // defaults instead of failing.
    if (namedOnly)
        return QDReport(QDERR_INVALID_PARAMETER);
    return style.SetDefaults();
}

QDRESULT QDRTContainerBody::FindParagraphStyle(QDParagraphStyle& style) const
{
    // Without an object to start from, the container's first element stands for it. A container
    // without a single element cannot be asked and counts as corrupt.
    QDRTObject element;
    QDRESULT status = FindFirst(QDRTTYPE_ELEMENT, element);
    if (status == QDWARN_NOT_FOUND)
        return QDReport(QDERR_CORRUPT);
    if (status)
        return QDReport(status);
    return FindParagraphStyle(element, style);
}

// Looks for a definition in this container, with the record behind it, that already makes the
// style. The result handles are emptied first, so after QDWARN_NOT_FOUND they are null. Although
// the method is const, it can change the text: a named style whose attributes differ from those
// stored under its name has the stored records rewritten.
QDRESULT QDRTContainerBody::FindSameParagraphStyle(const QDParagraphStyle& style, QDPABDefinition* definition,
                                                   QDPABStyleName* styleName, QDPABHide* hide) const
{
    if (!definition)
        return QDReport(QDERR_INVALID_PARAMETER);
    *definition = QDPABDefinition();
    if (styleName)
        *styleName = QDPABStyleName();
    if (hide)
        *hide = QDPABHide();
    if (style.IsNull() || GetChildCount() == 0)
        return QDWARN_NOT_FOUND;
    QDParagraphStyleBody* wanted = style.GetParagraphStyleBody();
    auto* named = wanted->IsNamed() ? static_cast<QDNamedStyleBody*>(wanted) : nullptr;
    const QDString name = named ? named->GetName() : QDString("");

    QDRTObject candidate;
    QDRESULT status = FindFirst(QDRTTYPE_PAB_DEFINITION, candidate);
    // Each `continue` below runs the step of this loop, which searches on from whatever candidate
    // holds by then. That is how the table branch leaves a table: it sets candidate to the table
    // first.
    for (;; status = qdrtcb::FindNext(this, candidate, QDRTTYPE_PAB_DEFINITION, &candidate)) {
        if (status)
            return status == QDWARN_NOT_FOUND ? status : QDReport(status);
        // Definitions inside a table belong to its cells: the whole table is passed over.
        QDRTObject table;
        if (InTable(candidate, this) && candidate.GetRTObjectBody()->FindContainer(QDRTTYPE_TABLE, &table) == 0) {
            candidate = table;
            continue;
        }
        QDRTObject follower;
        // Any object counts as follower, not just a paragraph record, because a companion belongs
        // to a definition only when it stands directly behind it. A definition with nothing behind
        // it ends the search.
        if ((status = qdrtcb::FindNext(this, candidate, QDRTTYPE_OBJECT, &follower)))
            return status == QDWARN_NOT_FOUND ? status : QDReport(status);
        follower = Whole(follower);
        const QDPABDefinition found(candidate);
        // No style name follows, so the definition can serve an unnamed style only. A follower
        // that is not a hide record counts as no companion.
        if (!follower.IsType(QDRTTYPE_PAB_STYLE_NAME)) {
            const QDPABHide foundHide = follower.IsType(QDRTTYPE_PAB_HIDE) ? QDPABHide(follower) : QDPABHide();
            if (named || !MakesStyle(wanted, candidate, foundHide))
                continue;
            *definition = found;
            if (hide)
                *hide = foundHide;
            return 0;
        }
        // An unnamed style does not take a definition that has a name, even if all measurements
        // agree: its paragraphs would then carry that name.
        if (!named)
            continue;
        QDPABStyleName foundName(follower);
        // A named style whose attributes agree is reused as it stands. If they differ, the name
        // decides: another name means another style and the search goes on, the same name means
        // that the stored style is out of date.
        if (!MakesStyle(wanted, candidate, follower)) {
            if (QDStringCompare(foundName.GetName(), name, 0) != 0)
                continue;
            // The name stands for other attributes now: its records take the style's, in place,
            // so every paragraph of that name follows.
            const WORD definitionID = found.GetPABID(), nameID = foundName.GetPABID();
            // The style's own records are fetched before anything is overwritten. The ids were
            // saved above because the copy brings the style's own ids along, while the references
            // in the text find these records by the old ones.
            QDPABDefinition own;
            QDPABStyleName ownName;
            if ((status = named->GetPABDefinition(&own)))
                return QDReport(status);
            if ((status = named->GetPABStyleName(&ownName)))
                return QDReport(status);
            if ((status = candidate.GetRTObjectBody()->CopyRTObject(own.GetRTObjectBody(), QDRTCOPYOPTIONS_IN_PLACE)) ||
                (status = follower.GetRTObjectBody()->CopyRTObject(ownName.GetRTObjectBody(), QDRTCOPYOPTIONS_IN_PLACE)))
                return QDReport(status);
            // With the saved ids back in place the existing references resolve again. If the
            // stored definition had id 3 and the style's own has 1, the copy leaves 1 and this
            // sets 3 again.
            if ((status = SetRecordID(candidate.GetRTObjectBody(), definitionID)) ||
                (status = SetRecordID(follower.GetRTObjectBody(), nameID)))
                return QDReport(status);
            if ((status = candidate.GetRTObjectBody()->SetDirty(1)) ||
                (status = follower.GetRTObjectBody()->SetDirty(1)))
                return QDReport(status);
        }
        *definition = found;
        if (styleName)
            *styleName = foundName;
        return 0;
    }
}

/* ---- setting paragraph styles ---- */

QDRESULT QDRTContainerBody::SetParagraphStyle(const QDRTCursor& cursor, const CDPABDEFINITION& definition)
{
    // One cursor is passed as an empty range. The range version then takes the paragraph in which
    // the cursor stands.
    return SetParagraphStyle(cursor, cursor, definition);
}

QDRESULT QDRTContainerBody::SetParagraphStyle(const QDRTCursor& start, const QDRTCursor& end,
                                              const CDPABDEFINITION& definition)
{
    // Signature and length are stamped on a copy, so the caller's record need not have them filled
    // in and stays unchanged. The measurements are taken as twips.
    CDPABDEFINITION record = definition;
    record.Signature = SIG_CDPABDEFINITION;
    record.Length = sizeof record;
    const QDParagraphStyle style(record, QDUNITS_TWIPS);
    return SetParagraphStyle(start, end, style);
}

QDRESULT QDRTContainerBody::SetParagraphStyle(const QDRTCursor& cursor, const QDParagraphStyle& style)
{
    return SetParagraphStyle(cursor, cursor, style);
}


namespace {

/* `first` moves back to the first reference of its paragraph and `last` on to the last reference
 * of its own; references inside tables stay out of it. */
[[nodiscard]] QDRESULT WidenToParagraphs(const QDRTContainerBody* scope, QDRTObject* first, QDRTObject* last)
{
    // The paragraph is bounded by the nearest mark on each side. In r1, text, r2, text, mark, r3,
    // a call with r2 as both first and last moves first back to r1 and leaves last at r2, since r3
    // stands behind the closing mark. Without a mark in front, the first reference of the scope
    // opens the paragraph.
    QDRTObject mark;
    QDRESULT status = qdrtcb::FindPrevious(scope, *first, QDRTTYPE_NEW_PARAGRAPH, &mark);
    if (status && status != QDWARN_NOT_FOUND)
        return status;
    QDRTObject opening;
    status = mark.IsNull() ? scope->FindFirst(QDRTTYPE_PAB_REFERENCE, opening)
                           : qdrtcb::FindNext(scope, mark, QDRTTYPE_PAB_REFERENCE, &opening);
    if (status && status != QDWARN_NOT_FOUND)
        return status;
    // The opening reference replaces first only if it lies further left; otherwise first already
    // is the opening one.
    if (status == 0 && opening.IsLeftOf(*first) && !InTable(opening, scope))
        *first = opening;

    QDRTObject closing;
    status = qdrtcb::FindNext(scope, *last, QDRTTYPE_NEW_PARAGRAPH, &closing);
    if (status && status != QDWARN_NOT_FOUND)
        return status;
    for (QDRTObject reference = *last;;) {
        QDRTObject next;
        status = qdrtcb::FindNext(scope, reference, QDRTTYPE_PAB_REFERENCE, &next);
        if (status == QDWARN_NOT_FOUND)
            break;
        if (status)
            return status;
        // The closing mark is the limit. Without one the paragraph is the last of the scope and
        // the walk runs to the end. References inside tables are stepped through without being
        // taken, so one that follows the table in the same paragraph is still reached.
        if (!closing.IsNull() && closing.IsLeftOf(next))
            break;
        if (!InTable(next, scope))
            *last = next;
        reference = next;
    }
    return 0;
}

}  // namespace

QDRESULT QDRTContainerBody::SetParagraphStyle(const QDRTCursor& start, const QDRTCursor& end,
                                              const QDParagraphStyle& style)
{
    // A range that runs backwards is refused, while an empty one is allowed and means the
    // paragraph at the cursor.
    if (start.IsNull() || end.IsNull() || style.IsNull() || end < start)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDParagraphStyleBody* wanted = style.GetParagraphStyleBody();
    QDRTObject startObject, endObject;
    // The start is tied to an object: the one behind the cursor, else the one in front of it, else
    // the element the cursor stands in. The last step covers text so short that the cursor has no
    // neighbours.
    QDRESULT status = NextObject(start, &startObject);
    if (status == QDWARN_NOT_FOUND)
        status = PreviousObject(start, &startObject);
    if (status == QDWARN_NOT_FOUND) {
        (void)start.GetRTElement(&startObject);  // an empty element is tested below
        startObject = Whole(startObject);
        status = 0;
    }
    if (status)
        return QDReport(status);
    // A null endObject from here on means that nothing follows the range. The cell test and the
    // font range below both depend on that.
    status = NextObject(end, &endObject);
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    QDRTBaseContainerBody* top = TopOf(startObject.GetRTObjectBody());
    if (!top || !top->IsType(QDRTTYPE_CONTAINER))
        return QDReport(QDERR_CORRUPT);

    // The paragraphs of a range inside a table cell belong to that cell; a range may not leave it.
    QDRTObject cell = CellOf(startObject);
    // With the start in a cell, the object behind the end must be in the same cell. A range with
    // nothing behind it is refused too, since no object then shows that it ends within the cell.
    if (!cell.IsNull() && (endObject.IsNull() || CellOf(endObject) != cell))
        return QDReport(QDERR_INVALID_PARAMETER);
    auto* scope = static_cast<QDRTContainerBody*>(cell.IsNull() ? top : cell.GetRTObjectBody());
    // The style as the scope takes it: inside a cell the cell keeps its own margins and tabs.
    QDParagraphStyle adjusted;
    if ((status = scope->AdjustParagraphStyle(style, &adjusted)))
        return QDReport(status);
    wanted = adjusted.GetParagraphStyleBody();

    // The reference in force at the start is the first one to change. Without a reference in front
    // there is no paragraph to give the style to.
    QDRTObject first = startObject;
    if (!first.IsType(QDRTTYPE_PAB_REFERENCE)) {
        status = qdrtcb::FindPrevious(scope, startObject, QDRTTYPE_PAB_REFERENCE, &first);
        if (status == QDWARN_NOT_FOUND)
            return QDReport(QDERR_RICH_TEXT_OBJECT_NOT);
        if (status)
            return QDReport(status);
    }
    QDRTObject last = first;
    // The end is taken from the object in front of it, so a paragraph that the range merely
    // touches stays out. With r1, text, mark, r2 and the end right before r2, the object in front
    // is the mark, and last becomes r1.
    if (!(start == end)) {
        QDRTObject before;
        if ((status = PreviousObject(end, &before)))
            return status == QDWARN_NOT_FOUND ? status : QDReport(status);
        last = before;
        if (!last.IsType(QDRTTYPE_PAB_REFERENCE)) {
            status = qdrtcb::FindPrevious(scope, before, QDRTTYPE_PAB_REFERENCE, &last);
            if (status == QDWARN_NOT_FOUND)
                return QDReport(QDERR_RICH_TEXT_OBJECT_NOT);
            if (status)
                return QDReport(status);
        }
        // The search back from the end can land in front of the start's reference; the range then
        // shrinks to that single reference.
        if (last.IsLeftOf(first))
            last = first;
    }
    // A paragraph may hold further references (pasted rich text brings its own); the style is the
    // whole paragraph's, so every reference from its first to its last one takes it. Otherwise a
    // later split of the paragraph would bring the old style back.
    if ((status = WidenToParagraphs(scope, &first, &last)))
        return QDReport(status);

    // Records that make the style are reused only from those written for this paragraph, directly
    // in front of its reference: there they are the nearest of their ids, so no other paragraph
    // changes with them, and looking no further keeps the cost of a style to the paragraph it is
    // set on. A record of the same kind and id nearer to the reference shadows a farther one.
    WORD id = 0, source = 0;
    bool reused = false;
    std::vector<std::pair<QDRTTYPE, WORD>> nearer;
    auto shadowed = [&](QDRTTYPE kind, WORD recordID) {
        return std::find(nearer.begin(), nearer.end(), std::make_pair(kind, recordID)) != nearer.end();
    };
    // Walks back over the sibling records directly in front of the reference and stops at the
    // first thing that is not one, at another reference, or at the first group that makes the
    // style.
    for (QDRTObject candidate = first;;) {
        QDRTObject previous;
        candidate.GetRTObjectBody()->GetPreviousSibling(&previous);
        if (previous.IsNull() || !previous.IsType(QDRTTYPE_PAB) || previous.IsType(QDRTTYPE_PAB_REFERENCE))
            break;
        candidate = previous;
        // The kind is reduced to one of the three that can belong to a style, so that it can be
        // compared in the list of nearer records. Other paragraph records are stepped over.
        const QDRTTYPE kind = candidate.IsType(QDRTTYPE_PAB_DEFINITION) ? QDRTTYPE_PAB_DEFINITION
                              : candidate.IsType(QDRTTYPE_PAB_HIDE)     ? QDRTTYPE_PAB_HIDE
                              : candidate.IsType(QDRTTYPE_PAB_STYLE_NAME) ? QDRTTYPE_PAB_STYLE_NAME
                                                                          : QDRTTYPE_PAB;
        if (kind == QDRTTYPE_PAB)
            continue;
        const WORD recordID = RecordID(candidate.GetRTObjectBody());
        // The test comes before the record joins the list, because afterwards it would find
        // itself. Style names and hide records are listed as well, even though only a definition
        // can begin a group.
        const bool hidden = shadowed(kind, recordID);
        nearer.emplace_back(kind, recordID);
        if (kind != QDRTTYPE_PAB_DEFINITION || hidden)
            continue;
        QDRTObject follower;
        candidate.GetRTObjectBody()->GetNextSibling(&follower);
        const bool companion =
            !follower.IsNull() && (follower.IsType(QDRTTYPE_PAB_HIDE) || follower.IsType(QDRTTYPE_PAB_STYLE_NAME));
        if (!companion)
            follower = QDRTObject();
        // In definition 4, name 4, name 4, reference, the walk lists both names before it meets
        // the definition. The follower is then counted twice, once for itself and once for the
        // nearer record that the reference would really find, so this group is not reused.
        const WORD followerID = companion ? RecordID(follower.GetRTObjectBody()) : 0;
        // The follower was seen on the way here; it is shadowed when a record of its kind and id
        // stood nearer still.
        if (companion && std::count(nearer.begin(), nearer.end(),
                                    std::make_pair(follower.IsType(QDRTTYPE_PAB_HIDE) ? QDRTTYPE_PAB_HIDE
                                                                                      : QDRTTYPE_PAB_STYLE_NAME,
                                                   followerID)) > 1)
            continue;
        if (!MakesStyle(wanted, candidate, follower))
            continue;
        // These two ids go into the references at the end: id finds the definition and source the
        // companion. Without a companion both are the definition's id.
        id = recordID;
        source = companion ? followerID : recordID;
        reused = true;
        break;
    }
    if (!reused) {
        // A return of 0 means that no id is left. A new definition and its companion share the new
        // id, so source equals it.
        id = GetNewPABID();
        if (id == 0)
            return QDReport(QDERR_OUT_OF_RANGE);
        source = id;
    }

    // A named style carries its font to the text of its paragraphs, up to the next paragraph.
    if (wanted->IsNamed() && static_cast<QDNamedStyleBody*>(wanted)->HasFontStyle()) {
        QDFontStyle font;
        if ((status = static_cast<QDNamedStyleBody*>(wanted)->GetFontStyle(&font)))
            return QDReport(status);
        QDRTCursor fontStart, fontEnd;
        // The font runs from the first reference to the next reference behind the last one. With
        // nothing behind the range it stops at the range's own end, and with no further reference
        // at the end of this container. A failure in this block returns before a record is
        // inserted or a reference changed.
        if ((status = CursorAt(first, 0, &fontStart)))
            return QDReport(status);
        QDRTObject following;
        status = endObject.IsNull() ? QDWARN_NOT_FOUND : qdrtcb::FindNext(scope, last, QDRTTYPE_PAB_REFERENCE, &following);
        if (endObject.IsNull())
            status = fontEnd.Copy(end);
        else if (status == 0)
            status = CursorAt(following, 0, &fontEnd);
        else if (status == QDWARN_NOT_FOUND)
            status = GetEndCursor(&fontEnd);
        if (status)
            return QDReport(status);
        if ((status = SetFontStyle(fontStart, fontEnd, font, 0xFFFFFFFFu)))
            return status;
    }

    if (!reused) {
        // Copies of the style's own records: the caller's style is never changed.
        QDPABDefinition own;
        if ((status = wanted->GetPABDefinition(&own)))
            return QDReport(status);
        QDPABDefinition fresh;
        // Both records go directly in front of the first reference, definition first, which gives
        // definition, companion, reference. The reuse walk above and FindSameParagraphStyle both
        // expect the companion right behind its definition.
        if ((status = fresh.Copy(own)) || (status = fresh.SetPABID(id)) || (status = first.InsertPreviousSibling(&fresh)))
            return QDReport(status);
        const QDRTObject companion = CompanionRecord(wanted);
        if (!companion.IsNull()) {
            QDRTObject copied;
            if ((status = copied.Copy(companion)) || (status = SetRecordID(copied.GetRTObjectBody(), id)) ||
                (status = first.InsertPreviousSibling(&copied)))
                return QDReport(status);
        }
    }
    // The references are changed last, when the records they name are in place, and through the
    // scope, so that for a range in a cell the cell's own table does not count as a nested one.
    return scope->ResetPABReferences(first, last, id, source);
}

/* ---- renumbering ---- */

QDRESULT QDRTContainerBody::ResetPABReferences(const QDRTObject& first, const QDRTObject& last, WORD id,
                                               WORD sourceID)
{
    if (first.IsNull() || last.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    for (QDRTObject reference = first;;) {
        // The last reference is recognised by its body and is always written, even where InTable
        // would leave out one in the middle of the range.
        const bool isLast = reference.GetRTObjectBody() == last.GetRTObjectBody();
        // References inside a table within the range keep their cells' styles.
        if (isLast || !InTable(reference, this)) {
            if (QDRESULT status = SetReference(reference.GetRTObjectBody(), id, sourceID))
                return QDReport(status);
        }
        if (isLast)
            break;
        QDRESULT status = qdrtcb::FindNext(this, reference, QDRTTYPE_PAB_REFERENCE, &reference);
        if (status == QDWARN_NOT_FOUND)
            break;
        if (status)
            return QDReport(status);
        // If the walk does not meet `last` itself, it ends at the first reference beyond it,
        // before that one is written.
        if (last.IsLeftOf(reference))
            break;
    }
    return QDReport(SetDirty(1));
}

// Gives each distinct id a new one above `highest`, in order of first appearance. With highest 20
// and records using 3, 3, 7 and 3, id 3 becomes 21, id 7 becomes 22, and 22 is returned as the new
// highest. Records that shared an id still share one. On failure the caller gets `highest` back
// unchanged.
QDRESULT QDRTContainerBody::ResetAllPABIDs(WORD highest, WORD* newHighest, const QDRTContainerBody* cell)
{
    if (!newHighest)
        return QDReport(QDERR_INVALID_PARAMETER);
    *newHighest = highest;
    // First the map from old to new ids, so that an item without room for them stays unchanged.
    struct Pair {
        WORD from, to;
    };
    std::vector<Pair> map;
    map.reserve(10);
    std::vector<QDRTObject> records;
    WORD next = highest;
    // 0 means that the id has no entry yet. This is unambiguous because the new ids start at
    // highest + 1 and so are at least 1.
    auto idOf = [&](WORD old) -> WORD {
        for (const Pair& pair : map)
            if (pair.from == old)
                return pair.to;
        return 0;
    };
    auto take = [&](WORD old) -> QDRESULT {
        if (idOf(old) != 0)
            return 0;
        // 0xFFFF is the largest id a WORD holds. One more step would wrap to 0, which idOf reads
        // as "no entry".
        if (next == 0xFFFF)
            return QDReport(QDERR_OUT_OF_RANGE);
        map.push_back({old, ++next});
        return 0;
    };
    QDRTObject record;
    QDRESULT status = FindFirst(QDRTTYPE_PAB, record);
    while (status == 0) {
        QDRTObjectBody* body = record.GetRTObjectBody();
        if ((status = take(RecordID(body))))
            return status;
        // A formula reference names a second record by its source id. That id needs an entry too,
        // even if no record with it turns up in this text.
        if (body->IsType(QDRTTYPE_PAB_FORMULA_REFERENCE) && (status = take(SourceID(body))))
            return status;
        records.push_back(record);
        status = qdrtcb::FindNext(this, record, QDRTTYPE_PAB, &record);
    }
    if (status != QDWARN_NOT_FOUND)
        return QDReport(status);
    // Each record is read and written once, so old and new ids may overlap. With highest 2 and ids
    // 1 and 3 the map is 1 to 3 and 3 to 4; the record that becomes 3 is not visited again and
    // does not go on to 4.
    for (const QDRTObject& each : records) {
        QDRTObjectBody* body = each.GetRTObjectBody();
        if (body->IsType(QDRTTYPE_PAB_REFERENCE))
            status = SetReference(body, idOf(RecordID(body)), idOf(SourceID(body)));
        else
            status = SetRecordID(body, idOf(RecordID(body)));
        if (status)
            return QDReport(status);
    }
    *newHighest = next;
    // The fitting comes after the renumbering, so a reference that takes the cell's own id there
    // is not renumbered afterwards.
    return cell ? FitToCell(*cell) : 0;
}

/* ---- paragraphs brought into a table cell ---- */

QDRESULT QDRTContainerBody::FitToCell(const QDRTContainerBody& cell)
{
    // References to definitions that do not come along take the cell's first paragraph's.
    QDRTObject first;
    QDRESULT status = cell.FindFirst(QDRTTYPE_PAB_REFERENCE, first);
    if (status == QDWARN_NOT_FOUND)
        return QDReport(QDERR_CORRUPT);
    if (status)
        return QDReport(status);
    // This id belongs to the cell and not to the text being fitted; it is what ties an orphaned
    // reference to a definition at its new place.
    const WORD cellID = RecordID(first.GetRTObjectBody());
    QDRTObject reference;
    for (status = FindFirst(QDRTTYPE_PAB_REFERENCE, reference); status == 0;
         status = qdrtcb::FindNext(this, reference, QDRTTYPE_PAB_REFERENCE, &reference)) {
        QDRTObject definition;
        // Only a plain QDWARN_NOT_FOUND leads to the rewrite. A reference whose definition stands
        // in front of it in this text keeps its ids.
        if (FindPreviousPAB(reference, QDRTTYPE_PAB_DEFINITION, RecordID(reference.GetRTObjectBody()), definition, 0) !=
            QDWARN_NOT_FOUND)
            continue;
        if (QDRESULT written = SetReference(reference.GetRTObjectBody(), cellID, cellID))
            return QDReport(written);
    }
    // A cell's paragraphs hide by the cell's settings only.
    QDRTObject hide;
    status = FindFirst(QDRTTYPE_PAB_HIDE, hide);
    while (status == 0) {
        QDRTObject following;
        // The next hide record is looked up before this one is deleted, because afterwards there
        // would be no position to search on from. Its status then decides whether the loop goes
        // on.
        QDRESULT next = qdrtcb::FindNext(this, hide, QDRTTYPE_PAB_HIDE, &following);
        if ((status = hide.GetRTObjectBody()->DeleteThis()))
            return QDReport(status);
        hide = following;
        status = next;
    }
    // Every definition takes the cell's margins and tabs, keeping its id.
    QDRTObject definition;
    for (status = FindFirst(QDRTTYPE_PAB_DEFINITION, definition); status == 0;
         status = qdrtcb::FindNext(this, definition, QDRTTYPE_PAB_DEFINITION, &definition)) {
        // The flag is cleared before the record is read, so the version written back below has it
        // cleared as well. The hide records are gone by now, and a flag left set would make
        // FindParagraphStyle look for one.
        QDPABDefinition handle(definition);
        handle.SetHideIfFormulaFlag(0);
        CDPABDEFINITION record{};
        QDRESULT step = definition.GetRTObjectBody()->ReadODS(ODS_CDPABDEFINITION, &record, 0);
        if (step)
            return QDReport(step);
        // The id is kept aside because the record comes back out of a style object, which need not
        // return the same one. It is restored before writing, since the references find the
        // definition by it.
        const WORD id = record.PABID;
        QDParagraphStyle style(record, QDUNITS_CENTIMETERS);
        if ((step = cell.AdjustParagraphStyle(style, &style)) || (step = style.GetCDPABDefinition(&record)))
            return QDReport(step);
        record.PABID = id;
        if ((step = definition.GetRTObjectBody()->WriteODS(ODS_CDPABDEFINITION, &record, 0, record.Length)))
            return QDReport(step);
    }
    return 0;
}

/* ---- paragraph records out of a removed range ---- */

namespace {

/* The hide-when or style-name record right behind a definition, its companion. */
QDRTObject CompanionOf(const QDRTObjectBody* within, const QDRTObject& definition)
{
    // This is the next paragraph record, whatever other elements stand between. If it is of
    // another kind, or if the search fails, the definition counts as having no companion.
    QDRTObject next;
    if (qdrtcb::FindNext(within, definition, QDRTTYPE_PAB, &next) != 0)
        return QDRTObject();
    if (next.IsType(QDRTTYPE_PAB_HIDE) || next.IsType(QDRTTYPE_PAB_STYLE_NAME))
        return next;
    return QDRTObject();
}

// The definition goes in front of the user and the companion directly behind the definition, so
// the group arrives as definition, companion, user, the order in which the searches back from the
// user expect it.
[[nodiscard]] QDRESULT MoveGroup(QDRTObject& definition, QDRTObject& companion, QDRTObject& user)
{
    if (QDRESULT status = definition.RemoveThis(1))
        return status;
    if (QDRESULT status = user.InsertPreviousSibling(&definition))
        return status;
    if (companion.IsNull())
        return 0;
    if (QDRESULT status = companion.RemoveThis(1))
        return status;
    return definition.InsertNextSibling(&companion);
}

}  // namespace

// Rescues definitions from a selection that is to be removed. One that a reference behind the
// selection still needs moves out, with its companion, to just in front of that reference; the
// others stay and go with the range. The caller has to go on with the selection as it is left
// here, because its ends may have moved.
QDRESULT QDRTContainerBody::MovePABsOver(QDRTSelection* selection)
{
    if (!selection)
        QDAssert(0, "selection", "qdrtcb4", __LINE__);
    const QDRTObject common = selection->CommonContainer;
    if (common.IsNull() || selection->FirstSelected.IsNull())
        return 0;
    if (!common.IsType(QDRTTYPE_CONTAINER))
        return common.IsType(QDRTTYPE_PAB) ? QDReport(QDERR_WRONG_SITUATION) : 0;
    QDRTBaseContainerBody* top = TopOf(selection->FirstSelected.GetRTObjectBody());
    if (!top || !top->IsType(QDRTTYPE_CONTAINER))
        return QDReport(QDERR_ALREADY_CLOSED);
    auto* root = static_cast<QDRTContainerBody*>(top);
    const QDRTObjectBody* scope = common.GetRTObjectBody();
    const QDRTObject last = selection->LastSelected;
    // If no reference follows the selection, nothing behind it can depend on a definition inside,
    // and the work ends here.
    QDRTObject probe;
    QDRESULT status = qdrtcb::FindNext(top, last, QDRTTYPE_PAB_REFERENCE, &probe);
    if (status == QDWARN_NOT_FOUND)
        return 0;
    if (status)
        return QDReport(status);
    // The first definition behind the range is found once, before the loop. It lets most groups be
    // judged without another search.
    QDRTObject firstAfter;
    status = qdrtcb::FindNext(top, last, QDRTTYPE_PAB_DEFINITION, &firstAfter);
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);

    QDRTObject current;
    if (selection->FirstSelected.IsType(QDRTTYPE_PAB)) {
        current = selection->FirstSelected;
    } else {
        status = qdrtcb::FindNext(scope, selection->FirstSelected, QDRTTYPE_PAB, &current);
        if (status == QDWARN_NOT_FOUND)
            return 0;
        if (status)
            return QDReport(status);
    }
    while (!current.IsNull() && !last.IsLeftOf(current)) {
        // The following record is fetched before the current one can move, because a moved
        // definition no longer marks this place in the text.
        QDRTObject next;
        status = qdrtcb::FindNext(scope, current, QDRTTYPE_PAB, &next);
        if (status && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        if (!current.IsType(QDRTTYPE_PAB_DEFINITION)) {
            current = next;
            continue;
        }
        QDRTObject definition = current, companion;
        const WORD id = RecordID(definition.GetRTObjectBody());
        WORD second = id;
        // The companion's id may differ from the definition's. Both are needed below, since a
        // reference may name the group by either, and the walk continues behind the companion so
        // that the group is handled as one.
        if (!next.IsNull() && (next.IsType(QDRTTYPE_PAB_HIDE) || next.IsType(QDRTTYPE_PAB_STYLE_NAME))) {
            companion = next;
            second = RecordID(companion.GetRTObjectBody());
            status = qdrtcb::FindNext(scope, companion, QDRTTYPE_PAB, &next);
            if (status && status != QDWARN_NOT_FOUND)
                return QDReport(status);
        }
        current = next;
        QDRTObject user;
        status = root->FindNextPAB(last, QDRTTYPE_PAB_REFERENCE, id, user, second);
        // Nobody behind the selection uses the group, so it may go with the range.
        if (status == QDWARN_NOT_FOUND)
            continue;
        if (status)
            return QDReport(status);
        // A definition of the same id between the selection and the user already serves that user.
        // With definition 5 inside the range and definition 5 followed by reference 5 behind it,
        // the inner one stays where it is. If the first definition behind has another id, the
        // search goes on from there.
        if (!firstAfter.IsNull() && firstAfter.IsLeftOf(user)) {
            if (RecordID(firstAfter.GetRTObjectBody()) == id)
                continue;
            QDRTObject later;
            status = root->FindNextPAB(firstAfter, QDRTTYPE_PAB_DEFINITION, id, later, 0);
            if (status == 0 && later.IsLeftOf(user))
                continue;
            if (status && status != QDWARN_NOT_FOUND)
                return QDReport(status);
        }
        // The ends of the selection must not rest on elements that leave it. If the group opens
        // the selection, the start moves on to the next record; if it closes it, the end moves
        // back to the object in front. A group that is the whole selection would leave nothing to
        // select and is reported as corrupt.
        const QDRTObject& groupEnd = companion.IsNull() ? definition : companion;
        const bool opens = selection->FirstSelected == definition;
        const bool closes = selection->LastSelected == groupEnd;
        if (opens && closes)
            return QDReport(QDERR_CORRUPT);
        if (opens) {
            if (next.IsNull())
                return QDReport(QDERR_CORRUPT);
            selection->FirstSelected = next;
        }
        if (closes) {
            QDRTObject before;
            status = qdrtcb::FindPrevious(scope, definition, QDRTTYPE_OBJECT, &before);
            if (status)
                return QDReport(status == QDWARN_NOT_FOUND ? QDERR_CORRUPT : status);
            selection->LastSelected = before;
        }
        if ((status = MoveGroup(definition, companion, user)))
            return QDReport(status);
    }
    return 0;
}

// The counterpart for a single reference that is about to go. Its definition stays if an earlier
// paragraph uses it, moves to the next paragraph that uses it, or is removed if there is none.
QDRESULT QDRTContainerBody::MovePABsOver(const QDRTObject& reference)
{
    if (reference.IsNull())
        QDAssert(0, "!PABReference.IsNull()", "qdrtcb4", __LINE__);
    QDRTBaseContainerBody* top = TopOf(reference.GetRTObjectBody());
    if (!top || !top->IsType(QDRTTYPE_CONTAINER))
        return QDWARN_NOT_FOUND;
    auto* root = static_cast<QDRTContainerBody*>(top);
    const WORD id = RecordID(reference.GetRTObjectBody()), source = SourceID(reference.GetRTObjectBody());
    // The place of the previous user matters as well as its existence. In definition 4, reference
    // 4, this reference, the earlier one needs the definition. In reference 4, definition 4, this
    // reference, it stands in front of the definition and cannot be using it.
    QDRTObject previousUser, definition;
    QDRESULT status = root->FindPreviousPAB(reference, QDRTTYPE_PAB_REFERENCE, id, previousUser, source);
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    status = root->FindPreviousPAB(reference, QDRTTYPE_PAB_DEFINITION, id, definition, 0);
    if (status == QDWARN_NOT_FOUND)
        return 0;
    if (status)
        return QDReport(status);
    // An earlier paragraph uses the definition as well: it stays.
    if (!previousUser.IsNull() && definition.IsLeftOf(previousUser))
        return 0;
    QDRTObject companion = CompanionOf(top, definition);
    // The next user counts only if no newer definition of the id stands in front of it. Otherwise
    // it is dropped below and the old definition is removed instead of moved.
    QDRTObject nextUser, laterDefinition;
    status = root->FindNextPAB(reference, QDRTTYPE_PAB_REFERENCE, id, nextUser, source);
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    status = root->FindNextPAB(reference, QDRTTYPE_PAB_DEFINITION, id, laterDefinition, 0);
    if (status && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    // A later definition of the id governs the next user: this one serves nobody any more.
    if (!nextUser.IsNull() && !(laterDefinition.IsNull() || nextUser.IsLeftOf(laterDefinition)))
        nextUser = QDRTObject();
    if (!nextUser.IsNull()) {
        if (!companion.IsNull() && nextUser.IsLeftOf(companion))
            companion = QDRTObject();
        return QDReport(MoveGroup(definition, companion, nextUser));
    }
    // No user is left, so the definition goes for good, and its companion with it.
    if ((status = definition.RemoveThis(0)))
        return QDReport(status);
    if (!companion.IsNull() && (status = companion.RemoveThis(0)))
        return QDReport(status);
    return 0;
}

/* ---- removing and merging paragraphs ---- */

namespace {

/* Whether the paragraph the reference opens may join the one before it. */
bool IsRemovable(const QDRTObject& reference, QDRTObject* mark)
{
    // The mark found here is handed to the caller for removal. Without a top container above the
    // reference the answer is true with the mark still null, which RemoveParagraph tests for
    // itself.
    QDRTBaseContainerBody* top = TopOf(reference.GetRTObjectBody());
    if (!top || top == reference.GetRTObjectBody())
        return true;
    // Without a mark in front, this is the first paragraph and there is none to join.
    if (qdrtcb::FindPrevious(top, reference, QDRTTYPE_NEW_PARAGRAPH, mark) != 0)
        return false;
    QDRTObject previous;
    // A paragraph must also have an earlier reference, since it takes over that paragraph's style.
    // Within a hotspot the earlier reference may be absent.
    if (!top->IsType(QDRTTYPE_HOTSPOT) && qdrtcb::FindPrevious(top, reference, QDRTTYPE_PAB_REFERENCE, &previous) != 0)
        return false;
    // The first paragraph of a cell has earlier references in the text but none in its own cell.
    // Joining it would pull its text out of the cell, so it stays.
    QDRTObject cell = CellOf(reference), inCell;
    if (!cell.IsNull() && qdrtcb::FindPrevious(cell.GetRTObjectBody(), reference, QDRTTYPE_PAB_REFERENCE, &inCell) != 0)
        return false;
    // A table between the paragraphs keeps them apart, whether it stands behind the previous
    // reference or behind the mark.
    QDRTObject table;
    if (qdrtcb::FindPrevious(top, reference, QDRTTYPE_TABLE, &table) == 0 &&
        ((!previous.IsNull() && previous.IsLeftOf(table)) || mark->IsLeftOf(table)))
        return false;
    // Nor is the first paragraph behind a table joined to the last one of its last cell.
    QDRTObject around;
    if (!previous.IsNull() && previous.GetRTObjectBody()->FindContainer(QDRTTYPE_TABLE, &around) == 0 &&
        (reference.GetRTObjectBody()->FindContainer(QDRTTYPE_TABLE, &table) != 0 || table != around))
        return false;
    return true;
}

}  // namespace

// Joins a paragraph to the one before it by taking out the mark between them and the reference
// that opens it. Its text stays and comes under the earlier reference. QDWARN_NOT_FOUND means that
// the paragraph cannot be joined and nothing was changed.
QDRESULT QDRTContainerBody::RemoveParagraph(QDRTObject* reference)
{
    if (!reference)
        QDAssert(0, "PABReference", "qdrtcb4", __LINE__);
    if (reference->IsNull())
        QDAssert(0, "!PABReference->IsNull()", "qdrtcb4", __LINE__);
    QDRTObject mark;
    if (!IsRemovable(*reference, &mark))
        return QDWARN_NOT_FOUND;
    QDRTBaseContainerBody* top = TopOf(reference->GetRTObjectBody());
    if (!top || top == reference->GetRTObjectBody() || mark.IsNull())
        return QDWARN_NOT_FOUND;
    // This has to come first: the search for the users of the definition starts from the
    // reference, which must still be in the text.
    if (QDRESULT status = MovePABsOver(*reference))
        return status;
    if (QDRESULT status = mark.RemoveThis(0))
        return QDReport(status);
    if (QDRESULT status = reference->RemoveThis(0))
        return QDReport(status);
    return 0;
}

QDRESULT QDRTContainerBody::RemoveEmptyText(QDRTCursor* cursor)
{
    if (!cursor)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRTObject next;
    QDRESULT status = NextObject(*cursor, &next);
    if (status)
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    if (!IsRun(next))
        return QDWARN_NOT_FOUND;
    QDRTObject previous;
    next.GetRTObjectBody()->GetPreviousSibling(&previous);
    // The run is the first in its container and is kept, empty or not; the caller sees success.
    if (previous.IsNull())
        return 0;
    // Only an empty run directly behind another run is superfluous. Behind any other element it
    // may be the only place for a cursor.
    if (!IsRun(previous) || RunOf(next)->GetCharacterCount() != 0)
        return QDWARN_NOT_FOUND;
    // The cursor leaves the run first: it may stand in it.
    if ((status = CursorAt(previous, 1, cursor)))
        return QDReport(status);
    return QDReport(next.RemoveThis(0));
}

namespace {

/* The last step of both merges: the reference that opens the second paragraph goes, and with it a
 * text run left empty at the cursor. */
[[nodiscard]] QDRESULT JoinAt(QDRTContainerBody* container, QDRTObject* reference, QDRTCursor* cursor)
{
    if (QDRESULT status = container->RemoveParagraph(reference))
        return status;
    // The joined text is marked as changed before the tidying, so a container with nothing to tidy
    // is marked too.
    if (QDRESULT status = container->SetDirty(1))
        return status;
    QDRESULT status = container->RemoveEmptyText(cursor);
    return status == QDWARN_NOT_FOUND ? 0 : status;
}

}  // namespace

QDRESULT QDRTContainerBody::MergePreviousParagraph(QDRTCursor* cursor)
{
    if (!cursor || cursor->IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRTBaseContainerBody* top = TopOf(this);
    if (!top)
        return QDReport(QDERR_ALREADY_CLOSED);
    QDRTObject object;
    QDRESULT status = NextObject(*cursor, &object);
    // A cursor at the very end has nothing behind it; the last element then stands for the last
    // paragraph.
    if (status == QDWARN_NOT_FOUND) {
        status = top->FindLast(QDRTTYPE_ELEMENT, object);
        if (status == QDWARN_NOT_FOUND)
            return QDReport(QDERR_CORRUPT);
    }
    if (status)
        return QDReport(status);
    // A cursor right before a reference stands at the start of the paragraph that it opens.
    QDRTObject reference = object;
    if (!object.IsType(QDRTTYPE_PAB_REFERENCE)) {
        status = qdrtcb::FindPrevious(top, object, QDRTTYPE_PAB_REFERENCE, &reference);
        if (status)
            return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    }
    return JoinAt(this, &reference, cursor);
}

QDRESULT QDRTContainerBody::MergeNextParagraph(QDRTCursor* cursor)
{
    if (!cursor || cursor->IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRTObject object;
    QDRESULT status = NextObject(*cursor, &object);
    if (status)
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    // The reference to remove is the one that opens the following paragraph, so the search runs
    // forward. MergePreviousParagraph searches backward, for the reference of the cursor's own
    // paragraph.
    QDRTObject reference = object;
    if (!object.IsType(QDRTTYPE_PAB_REFERENCE)) {
        QDRTBaseContainerBody* top = TopOf(object.GetRTObjectBody());
        status = qdrtcb::FindNext(top, object, QDRTTYPE_PAB_REFERENCE, &reference);
        if (status)
            return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    }
    return JoinAt(this, &reference, cursor);
}

// Works from the end of the range back to its start, one reference at a time. A paragraph that
// cannot be joined, such as the first of a cell, is skipped and the others are still merged.
QDRESULT QDRTContainerBody::MergeParagraphs(QDRTCursor* start, QDRTCursor* end)
{
    if (!start || !end || start->IsNull() || end->IsNull() || *end <= *start)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRTBaseContainerBody* top = TopOf(this);
    if (!top)
        return QDReport(QDERR_ALREADY_CLOSED);
    QDRTObject first, endObject;
    QDRESULT status = NextObject(*start, &first);
    if (status)
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    status = NextObject(*end, &endObject);
    if (status == QDWARN_NOT_FOUND) {
        status = top->FindLast(QDRTTYPE_ELEMENT, endObject);
        if (status == QDWARN_NOT_FOUND)
            return QDReport(QDERR_CORRUPT);
    }
    if (status)
        return QDReport(status);
    // This reference marks how far back the loop goes. Text in front of the first reference has
    // none, and then the object at the start takes its place.
    QDRTObject firstReference;
    status = qdrtcb::FindPrevious(top, first, QDRTTYPE_PAB_REFERENCE, &firstReference);
    if (status == QDWARN_NOT_FOUND)
        firstReference = first;
    else if (status)
        return QDReport(status);
    QDRTObject current = endObject;
    if (!endObject.IsType(QDRTTYPE_PAB_REFERENCE)) {
        status = qdrtcb::FindPrevious(top, endObject, QDRTTYPE_PAB_REFERENCE, &current);
        if (status)
            return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    }
    bool merged = false;
    while (!current.IsNull() && (current == firstReference || firstReference.IsLeftOf(current))) {
        // The reference before is looked up while current is still in the text, because its
        // removal takes away the position to search from.
        QDRTObject previous;
        status = qdrtcb::FindPrevious(top, current, QDRTTYPE_PAB_REFERENCE, &previous);
        if (status && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        status = RemoveParagraph(&current);
        if (status == 0) {
            merged = true;
            // Both cursors are tidied after each removal, since either may stand at a run that the
            // join left empty. Nothing to tidy is not a failure.
            for (QDRTCursor* cursor : {start, end}) {
                QDRESULT tidy = RemoveEmptyText(cursor);
                if (tidy && tidy != QDWARN_NOT_FOUND)
                    return tidy;
            }
        } else if (status != QDWARN_NOT_FOUND) {
            return status;
        }
        current = previous;
    }
    // One join is enough for success. If none was possible, the text is unchanged and is not
    // marked as changed.
    if (!merged)
        return QDWARN_NOT_FOUND;
    return SetDirty(1);
}

/* ---- font styles ---- */

QDRESULT QDRTContainerBody::SetFontStyle(const QDRTCursor& cursor, const QDFontStyle& style)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (!cursor.IsValid(this))
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRTObject position;
    if (cursor.GetRTElement(&position) || position.IsNull())
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRTObjectBody* body = position.GetRTObjectBody();
    // A style at a single position applies to text or a form field only; a cursor in another
    // element is refused. The element does the work itself.
    if (!body->IsType(QDRTTYPE_STYLIZED_TEXT) && !body->IsType(QDRTTYPE_FORM_FIELD))
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    return body->SetFontStyle(cursor, style);
}

QDRESULT QDRTContainerBody::SetFontStyle(const QDRTCursor& start, const QDRTCursor& end, const QDFontStyle& style,
                                         DWORD mask)
{
    if (start == end)
        return 0;
    QDRTObject first, last;
    QDRESULT status = NextObject(start, &first);
    if (status == QDWARN_NOT_FOUND)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (status)
        return QDReport(status);
    status = PreviousObject(end, &last);
    if (status == QDWARN_NOT_FOUND)
        return QDReport(QDERR_CORRUPT);
    if (status)
        return QDReport(status);
    QDRTObject self(this);
    if (last.IsLeftOf(first))
        return QDReport(QDERR_INVALID_PARAMETER);
    // The range lies wholly in front of this container or wholly behind it. As the range is handed
    // down to nested containers, this is a normal case with nothing to do.
    if (last.IsLeftOf(self) || IsLeftOf(first))
        return 0;
    QDRTObject child;
    // The walk begins at the direct child that holds the first object, which may itself lie deeper
    // inside that child.
    if (QDRESULT status = qdrtcb::ChildHolding(this, first, &child))
        return status;
    // Each child acts on the part of the range it holds; a run that splits puts its new part
    // behind itself, where the walk meets it next.
    while (!child.IsNull()) {
        QDRTObjectBody* body = child.GetRTObjectBody();
        if ((status = body->SetFontStyle(start, end, style, mask)))
            return status;
        QDRTObject next;
        body->GetNextSibling(&next);
        if (next.IsNull() || last.IsLeftOf(next))
            break;
        child = next;
    }
    return 0;
}

/* ---- values ---- */

QDRESULT QDRTContainerBody::SetValue(const QDString& text, int flag)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    // The old content goes before the new text is added, so a failure in Append leaves the
    // container empty and not with its former value.
    if (QDRESULT status = RemoveAllChildren())
        return QDReport(status);
    return Append(text, flag);
}

/* ---- the handle ---- */

QDRESULT QDRTContainer::StartNewParagraph(QDRTCursor* cursor)
{
    // The methods of the handle hold no logic of their own: ForwardResultAs supplies the body as a
    // container body, and its status goes straight back to the caller. Rules and checks belong in
    // the body methods.
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->StartNewParagraph(cursor); });
}

QDRESULT QDRTContainer::SetParagraphStyle(const QDRTCursor& start, const QDRTCursor& end,
                                          const CDPABDEFINITION& definition)
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->SetParagraphStyle(start, end, definition); });
}

QDRESULT QDRTContainer::SetParagraphStyle(const QDRTCursor& cursor, const CDPABDEFINITION& definition)
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->SetParagraphStyle(cursor, definition); });
}

QDRESULT QDRTContainer::SetParagraphStyle(const QDRTCursor& start, const QDRTCursor& end,
                                          const QDParagraphStyle& style)
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->SetParagraphStyle(start, end, style); });
}

QDRESULT QDRTContainer::SetParagraphStyle(const QDRTCursor& cursor, const QDParagraphStyle& style)
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->SetParagraphStyle(cursor, style); });
}

QDRESULT QDRTContainer::FindParagraphStyle(const QDRTObject& object, QDParagraphStyle& style) const
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->FindParagraphStyle(object, style); });
}

QDRESULT QDRTContainer::FindParagraphStyle(QDParagraphStyle& style) const
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->FindParagraphStyle(style); });
}

/* ---- the rich-text item ---- */

QDRESULT QDRichTextBody::SetParagraphStyle(const QDRTCursor& start, const QDRTCursor& end,
                                           const QDParagraphStyle& style)
{
    // An item that was not yet set up is initialized first, because the container that does the
    // work is only asked for afterwards.
    if (!IsInitialized()) {
        if (QDRESULT status = Initialize(0, nullptr, nullptr))
            return status;
    }
    QDRTContainer* top = GetRTContainer();
    if (!top || !top->GetRTContainerBody())
        return QDReport(QDERR_NO_BODY);
    return top->GetRTContainerBody()->SetParagraphStyle(start, end, style);
}

QDRESULT QDRichText::SetParagraphStyle(const QDRTCursor& start, const QDRTCursor& end, const QDParagraphStyle& style)
{
    if (!GetRichTextBody())
        return QDReport(QDERR_NO_BODY);
    return GetRichTextBody()->SetParagraphStyle(start, end, style);
}

QDRESULT QDRTContainer::FindFirstStr(const QDString& text, DWORD options, QDStylizedText& run, DWORD& offset) const
{
    // The run and the offset are references to the caller's variables, so the body writes the
    // place of a match directly into them.
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->FindFirstStr(text, options, run, offset); });
}

QDRESULT QDRTContainer::FindNextStr(const QDString& text, DWORD options, QDStylizedText& run, DWORD& offset) const
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->FindNextStr(text, options, run, offset); });
}

QDRESULT QDRTContainer::FindLastStr(const QDString& text, DWORD options, QDStylizedText& run, DWORD& offset) const
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->FindLastStr(text, options, run, offset); });
}

QDRESULT QDRTContainer::FindPreviousStr(const QDString& text, DWORD options, QDStylizedText& run,
                                        DWORD& offset) const
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->FindPreviousStr(text, options, run, offset); });
}

QDRESULT QDRTContainer::MergePreviousParagraph(QDRTCursor* cursor)
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->MergePreviousParagraph(cursor); });
}

QDRESULT QDRTContainer::MergeNextParagraph(QDRTCursor* cursor)
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->MergeNextParagraph(cursor); });
}

QDRESULT QDRTContainer::MergeParagraphs(QDRTCursor* start, QDRTCursor* end)
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->MergeParagraphs(start, end); });
}

/*
 * A copy that leaves its note cannot take the attached files or the OLE data along, so the
 * elements that stand for them go. Each pass searches from the start again: the loop ends when no
 * element of the kind is left, also when two carry the same name.
 */
QDRESULT QDRTContainerBody::StripEmbeddedObjects()
{
    // The deletions go through the rich-text item and not through this container, because files
    // and OLE objects are deleted there by name. Without an item nothing can be removed.
    QDRichText item;
    QDRESULT status = GetRichTextItem(&item);
    if (status == QDWARN_NOT_FOUND || (status == 0 && !item.GetRichTextBody()))
        return QDReport(QDERR_CORRUPT);
    if (status)
        return QDReport(status);
    QDRichTextBody* rich = item.GetRichTextBody();
    for (;;) {
        QDRTObject found;
        status = FindFirst(QDRTTYPE_ATTACHMENT, found);
        if (status == QDWARN_NOT_FOUND)
            break;
        if (status)
            return QDReport(status);
        // The element found gives the name and the item deletes by that name. The loop relies on
        // each pass either removing something or returning an error, as the next pass begins at
        // the front again.
        QDString name = QDRTAttachmentBody::AttachmentNameOf(found.GetRTObjectBody());
        status = rich->DeleteAttachment(name, 0);
        if (status == QDWARN_NOT_FOUND) {
            // An icon the item's own deletion cannot reach (inside a table, say) goes by itself.
            if (QDRESULT removed = found.GetRTObjectBody()->RemoveThis(1))
                return QDReport(removed);
            continue;
        }
        if (status)
            return QDReport(status);
    }
    // The OLE data stays with the source note; the element that shows it goes with its group.
    for (;;) {
        QDRTObject found;
        status = FindFirst(QDRTTYPE_OLE_OBJECT, found);
        if (status == QDWARN_NOT_FOUND)
            return 0;
        if (status)
            return QDReport(status);
        status = rich->DeleteOLEObject(QDRTOLEObject(found).GetAttachmentName(), 0);
        // Unlike an attachment, an OLE element unknown to the item is not removed by itself. The
        // error also ends the loop, which would otherwise find the same element again and again.
        if (status == QDWARN_NOT_FOUND)
            return QDReport(QDERR_CORRUPT);
        if (status)
            return QDReport(status);
    }
}
