/*
 * qdrtcreat.cpp: the creating operations of a rich-text item. The item builds nothing itself: it
 * checks its own state, and hands the request to the top container of its parsed tree. Creating
 * an attachment icon never parses the item on its own behalf.
 */
#include "qdattach.h"
#include "qdrtattach.h"
#include "qdhotspt.h"
#include "qdrtcont.h"
#include "qdrtext.h"
#include "qdtable.h"
#include "qdrtlink.h"
#include "qdrtitem.h"

namespace {

/* The checks before an attachment operation: closed, not parsed yet, or a damaged tree. */
[[nodiscard]] QDRESULT AttachmentFrame(const QDRichTextBody* body)
{
    // Closed is tested first, so a closed item answers QDERR_ALREADY_CLOSED whether or not it was
    // parsed before. The codes leave this function raw; the CreateAttachment members below pass
    // them through QDReport themselves.
    if (body->IsClosed())
        return QDERR_ALREADY_CLOSED;
    // Initialize is not called on this path, unlike in QDRTItemFrame. The caller must have had the
    // item parsed earlier, or it gets QDERR_WRONG_SITUATION.
    if (!body->IsInitialized())
        return QDERR_WRONG_SITUATION;
    // The order of the three tests counts: || stops at the first true one, so IsNull() is called
    // on the container after the container is known to exist.
    if (!body->IsValid() || !body->GetRTContainer() || body->GetRTContainer()->IsNull())
        return QDERR_RICH_TEXT_OBJECT_INVALID;
    // Zero is success. The callers test the status with a bare if, so a nonzero value from here
    // stops the operation before the tree is touched.
    return 0;
}

}  // namespace

// Readies the item for an operation and parses it on demand, which is why a const body may still
// be initialized here. Zero means that a container exists and is not null; with checkTree the tree
// has passed IsValid() as well.
QDRESULT QDRTItemFrame(const QDRichTextBody* body, bool checkTree)
{
    // This comes before the lazy parse, so a closed item is turned away and not parsed again by
    // the Initialize call below.
    if (body->IsClosed())
        return QDERR_ALREADY_CLOSED;
    if (!body->IsInitialized()) {
        // The scope lasts to the end of this block, so it covers the parse alone. A failed parse
        // is to come back as a status that can be returned, not as a throw.
        QDThrowAllErrorsScope quiet(0);
        // The parse's own status goes back unchanged and unreported, so the caller can tell a
        // failed parse from the QDERR_RICH_TEXT_OBJECT_INVALID of the tests below.
        if (QDRESULT status = body->Initialize(0, nullptr, nullptr))
            return status;
    }
    // Tested after the parse, because a freshly parsed item has to pass it too. It holds whatever
    // checkTree says: an operation that accepts a damaged tree still needs a container to work in.
    if (!body->GetRTContainer() || body->GetRTContainer()->IsNull())
        return QDERR_RICH_TEXT_OBJECT_INVALID;
    // With checkTree false, IsValid() is not even called, so an item with a container but an
    // unsound tree gets through and the answer is 0.
    if (checkTree && !body->IsValid())
        return QDERR_RICH_TEXT_OBJECT_INVALID;
    return 0;
}

QDRESULT QDRTQuietItem(const QDRTObjectBody* body, QDRichText* item)
{
    // The scope has to stand before the call and live until the return value is made. Then a
    // failure of GetRichTextItem reaches the caller as a status to act on.
    QDThrowAllErrorsScope quiet(0);
    return body->GetRichTextItem(item);
}

/* A button needs a sound tree; a named anchor is made whatever the tree's state. */
QDRT_ITEM_FORWARD(CreateButton, true,
                  (const QDString& label, const QDFormula& formula, QDRTCursor* cursor, QDButton* out),
                  (label, formula, cursor, out))
QDRT_ITEM_FORWARD(CreateAnchorLocation, false, (const QDString& text, QDRTCursor* cursor, QDAnchorLocation* out),
                  (text, cursor, out))

QDRESULT QDRichTextBody::CreateAttachment(const QDString& path, QDRTCursor* cursor, QDRTAttachment* out)
{
    // The raw code of AttachmentFrame is reported here, once. Nothing was created at this point,
    // and out has not been written.
    if (QDRESULT status = AttachmentFrame(this))
        return QDReport(status);
    // The container body does the creating, and its status is returned as it is. Passing it
    // through QDReport here would treat a code of the container body as if it were this item's
    // own.
    return TopContainer->GetRTContainerBody()->CreateAttachment(path, cursor, out);
}

QDRESULT QDRichTextBody::CreateAttachment(const QDString& path, QDRTCursor* cursor, const QDString& name,
                                          int compress, QDRTAttachment* out)
{
    // The same three checks as in the short form, run before name and compress are looked at.
    // Neither argument is tested here; both go to the container body as given.
    if (QDRESULT status = AttachmentFrame(this))
        return QDReport(status);
    return TopContainer->GetRTContainerBody()->CreateAttachment(path, cursor, name, compress, out);
}

QDRESULT QDRichTextBody::CreateAttachment(const QDAttachment& attachment, QDRTCursor* cursor, QDRTAttachment* out)
{
    // The attachment handle is not tested in this member, so what comes back for an unusable one
    // is the container body's answer. The state of this item is settled first.
    if (QDRESULT status = AttachmentFrame(this))
        return QDReport(status);
    return TopContainer->GetRTContainerBody()->CreateAttachment(attachment, cursor, out);
}

QDRESULT QDRichTextBody::CreateAttachment(const QDRTAttachment& hotspot, QDRTCursor* cursor, QDRTAttachment* out)
{
    // The state checked is that of the item that receives the icon. The hotspot given as the
    // source goes on to the container body untested.
    if (QDRESULT status = AttachmentFrame(this))
        return QDReport(status);
    return TopContainer->GetRTContainerBody()->CreateAttachment(hotspot, cursor, out);
}

QDRESULT QDRichText::CreateAttachment(const QDString& path, QDRTCursor* cursor, QDRTAttachment* out) const
{
    // The lambda captures by reference, so out is written straight through to the caller's object
    // and the strings are not copied for it. It returns the body's status, so it has to run before
    // this call ends.
    return ForwardResultAs<QDRichTextBody>(
        [&](QDRichTextBody* rich) { return rich->CreateAttachment(path, cursor, out); });
}

QDRESULT QDRichText::CreateAttachment(const QDString& path, QDRTCursor* cursor, const QDString& name, int compress,
                                      QDRTAttachment* out) const
{
    return ForwardResultAs<QDRichTextBody>(
        [&](QDRichTextBody* rich) { return rich->CreateAttachment(path, cursor, name, compress, out); });
}

QDRESULT QDRichText::CreateAttachment(const QDAttachment& attachment, QDRTCursor* cursor, QDRTAttachment* out) const
{
    return ForwardResultAs<QDRichTextBody>(
        [&](QDRichTextBody* rich) { return rich->CreateAttachment(attachment, cursor, out); });
}

QDRESULT QDRichText::CreateAttachment(const QDRTAttachment& hotspot, QDRTCursor* cursor, QDRTAttachment* out) const
{
    return ForwardResultAs<QDRichTextBody>(
        [&](QDRichTextBody* rich) { return rich->CreateAttachment(hotspot, cursor, out); });
}

QDRESULT QDRichTextBody::CreateOLEObject(const QDString& path, const QDOLEGUID& classID, QDOLECLIPBOARDFORMAT format,
                                         const QDString& className, const QDString& third, QDRTCursor* cursor,
                                         const QDString& attachmentName, QDRTOLEObject* out)
{
    // Two separate codes let a caller tell a closed item from one that still has to be parsed.
    // Closed wins when both would apply.
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    // As for attachments, an unparsed item is refused and not parsed on the way.
    if (!IsInitialized())
        return QDReport(QDERR_WRONG_SITUATION);
    return TopContainer->GetRTContainerBody()->CreateOLEObject(path, classID, format, className, third, cursor,
                                                               attachmentName, out);
}

QDRESULT QDRichText::CreateOLEObject(const QDString& path, const QDOLEGUID& classID, QDOLECLIPBOARDFORMAT format,
                                     const QDString& className, const QDString& third, QDRTCursor* cursor,
                                     const QDString& attachmentName, QDRTOLEObject* out) const
{
    // The eight arguments go on in the order of the body's own parameters. Four of them are
    // QDString, so a swap of two would still compile; keep both lists in step when one changes.
    return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) {
        return rich->CreateOLEObject(path, classID, format, className, third, cursor, attachmentName, out);
    });
}

/* ---- the container handle's creating and deleting operations ---- */

namespace {

/* The body's answer, or 0xC000001E for a handle without one. */
template <class Call>
[[nodiscard]] QDRESULT OnBody(QDRTContainerBody* body, Call call)
{
    // The call is made for a body that exists, so the lambdas below may use their argument without
    // a test of their own. The body's status is not reported a second time; QDReport is used for
    // the missing body alone.
    return body ? call(body) : QDReport(QDERR_NO_BODY);
}

}  // namespace

QDRESULT QDRTContainer::Delete(QDRTCursor* cursor, DWORD count)
{
    // This stands before the body is looked up, so its check also comes first for a handle without
    // a body. The count goes on untested, zero included.
    CheckNoOffset();
    return OnBody(GetRTContainerBody(), [&](QDRTContainerBody* b) { return b->Delete(cursor, count); });
}

QDRESULT QDRTContainer::Delete(QDRTCursor* start, QDRTCursor* end)
{
    CheckNoOffset();
    // Neither the order of start and end nor their being in this container is tested here.
    // Whatever the body answers for such a range is what the caller gets.
    return OnBody(GetRTContainerBody(), [&](QDRTContainerBody* b) { return b->Delete(start, end); });
}

QDRESULT QDRTContainer::DeleteFormField(const QDString& name)
{
    // The name is looked up by the body, so a name that matches nothing is answered by the body's
    // status and not by QDERR_NO_BODY.
    return OnBody(GetRTContainerBody(), [&](QDRTContainerBody* b) { return b->DeleteFormField(name); });
}

QDRESULT QDRTContainer::DeleteRTSubform(const QDString& name)
{
    return OnBody(GetRTContainerBody(), [&](QDRTContainerBody* b) { return b->DeleteRTSubform(name); });
}

QDRESULT QDRTContainer::CreateTextPopup(const QDString& text, QDRTCursor* start, QDRTCursor* end, QDTextPopup* out)
{
    // The range and out are passed on untested. For a handle without a body the lambda does not
    // run, so out keeps what it held.
    return OnBody(GetRTContainerBody(),
                  [&](QDRTContainerBody* b) { return b->CreateTextPopup(text, start, end, out); });
}

QDRESULT QDRTContainer::CreateFormulaPopup(const QDFormula& formula, QDRTCursor* start, QDRTCursor* end,
                                           QDFormulaPopup* out)
{
    return OnBody(GetRTContainerBody(),
                  [&](QDRTContainerBody* b) { return b->CreateFormulaPopup(formula, start, end, out); });
}

QDRESULT QDRTContainer::CreateLinkHotspot(const QDDatabaseLink& link, QDRTCursor* start, QDRTCursor* end,
                                          QDLinkHotspot* out)
{
    return OnBody(GetRTContainerBody(),
                  [&](QDRTContainerBody* b) { return b->CreateLinkHotspot(link, start, end, out); });
}

QDRESULT QDRTContainer::CreateURLLink(const QDString& url, QDRTCursor* start, QDRTCursor* end, QDURLLink* out)
{
    return OnBody(GetRTContainerBody(), [&](QDRTContainerBody* b) { return b->CreateURLLink(url, start, end, out); });
}

QDRESULT QDRTContainer::CreateStringSection(const QDString& title, QDRTCursor* start, QDRTCursor* end)
{
    // A section has no out parameter, unlike the popups and links above: the status is the whole
    // answer, and a caller who needs the new section has to look for it.
    return OnBody(GetRTContainerBody(),
                  [&](QDRTContainerBody* b) { return b->CreateStringSection(title, start, end); });
}

QDRESULT QDRTContainer::CreateFormulaSection(const QDFormula& title, QDRTCursor* start, QDRTCursor* end)
{
    return OnBody(GetRTContainerBody(),
                  [&](QDRTContainerBody* b) { return b->CreateFormulaSection(title, start, end); });
}

/* ---- the item's hotspots and sections around a range ---- */

QDRT_ITEM_FORWARD(CreateTextPopup, true, (const QDString& text, QDRTCursor* start, QDRTCursor* end, QDTextPopup* out),
                  (text, start, end, out))
QDRT_ITEM_FORWARD(CreateFormulaPopup, true,
                  (const QDFormula& formula, QDRTCursor* start, QDRTCursor* end, QDFormulaPopup* out),
                  (formula, start, end, out))
QDRT_ITEM_FORWARD(CreateLinkHotspot, true,
                  (const QDDatabaseLink& link, QDRTCursor* start, QDRTCursor* end, QDLinkHotspot* out),
                  (link, start, end, out))
QDRT_ITEM_FORWARD(CreateURLLink, true, (const QDString& url, QDRTCursor* start, QDRTCursor* end, QDURLLink* out),
                  (url, start, end, out))
QDRT_ITEM_FORWARD(CreateStringSection, true, (const QDString& title, QDRTCursor* start, QDRTCursor* end),
                  (title, start, end))
QDRT_ITEM_FORWARD(CreateFormulaSection, true, (const QDFormula& title, QDRTCursor* start, QDRTCursor* end),
                  (title, start, end))
/* Tables. */
QDRT_ITEM_FORWARD(CreateTable, true, (DWORD rows, DWORD columns, QDRTCursor* cursor, QDTable* out),
                  (rows, columns, cursor, out))

/* ---- the item's links ---- */

/* The link family: database, view and document links need a sound tree, a link to an anchor is
 * made whatever the tree's state, as a named anchor is. */
QDRT_ITEM_FORWARD(CreateDatabaseLink, true, (const QDDatabase& database, QDRTCursor* cursor, QDDatabaseLink* out),
                  (database, cursor, out))
QDRT_ITEM_FORWARD(CreateDatabaseLink, true,
                  (const TIMEDATE replicaID, const QDString& description, const QDPellumSession* session,
                   QDRTCursor* cursor, QDDatabaseLink* out),
                  (replicaID, description, session, cursor, out))
QDRT_ITEM_FORWARD(CreateViewLink, true,
                  (const QDDatabase& database, const QDViewFolder& view, QDRTCursor* cursor, QDViewLink* out),
                  (database, view, cursor, out))
QDRT_ITEM_FORWARD(CreateViewLink, true,
                  (const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID, const QDString& description,
                   const QDPellumSession* session, QDRTCursor* cursor, QDViewLink* out),
                  (replicaID, viewID, description, session, cursor, out))
QDRT_ITEM_FORWARD(CreateDocumentLink, true,
                  (const QDViewFolder& view, const QDDocument& document, QDRTCursor* cursor, QDDocumentLink* out),
                  (view, document, cursor, out))
QDRT_ITEM_FORWARD(CreateDocumentLink, true,
                  (const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID, const UNIVERSALNOTEID* noteID,
                   const QDString& description, const QDPellumSession* session, QDRTCursor* cursor,
                   QDDocumentLink* out),
                  (replicaID, viewID, noteID, description, session, cursor, out))
QDRT_ITEM_FORWARD(CreateAnchorLink, false,
                  (const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID, const UNIVERSALNOTEID* noteID,
                   const QDString& description, const QDString& anchorText, const QDPellumSession* session,
                   QDRTCursor* cursor, QDAnchorLink* out),
                  (replicaID, viewID, noteID, description, anchorText, session, cursor, out))
QDRT_ITEM_FORWARD(CreateAnchorLink, false,
                  (const QDViewFolder& view, const QDDocument& document, const QDString& anchorText, QDRTCursor* cursor,
                   QDAnchorLink* out),
                  (view, document, anchorText, cursor, out))
QDRT_ITEM_FORWARD(CreateAnchorLink, false,
                  (const QDViewFolder& view, const QDAnchorLocation& anchor, QDRTCursor* cursor, QDAnchorLink* out),
                  (view, anchor, cursor, out))

