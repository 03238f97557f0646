/*
 * qdrtcfwd.cpp: the container handle's operations that only forward to the container body: the
 * creating operations for links, anchors, buttons, applets and attachments, the form's field list,
 * copies of part of the container as rich text, styles at a cursor and the selection checks. Each
 * checks for a body (0xC000001E without one) and passes its arguments on unchanged.
 */
#include "qdattach.h"
#include "qddb.h"
#include "qddoc.h"
#include "qdformula.h"
#include "qdhotspt.h"
#include "qdpabref.h"
#include "qdparstl.h"
#include "qdrtapplt.h"
#include "qdrtattach.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdrtlink.h"
#include "qdsimact.h"
#include "qdview.h"

/* ---- creating ---- */

QDRESULT QDRTContainer::CreateButton(const QDString& label, const QDFormula& formula, QDRTCursor* cursor, QDButton* out)
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->CreateButton(label, formula, cursor, out); });
}

QDRESULT QDRTContainer::CreateAnchorLocation(const QDString& text, QDRTCursor* cursor, QDAnchorLocation* out)
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->CreateAnchorLocation(text, cursor, out); });
}

QDRESULT QDRTContainer::CreateDatabaseLink(const QDDatabase& database, QDRTCursor* cursor, QDDatabaseLink* out)
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->CreateDatabaseLink(database, cursor, out); });
}

QDRESULT QDRTContainer::CreateDatabaseLink(const TIMEDATE replicaID, const QDString& description,
                                           const QDPellumSession* session, QDRTCursor* cursor, QDDatabaseLink* out)
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->CreateDatabaseLink(replicaID, description, session, cursor, out); });
}

QDRESULT QDRTContainer::CreateViewLink(const QDDatabase& database, const QDViewFolder& view, QDRTCursor* cursor,
                                       QDViewLink* out)
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->CreateViewLink(database, view, cursor, out); });
}

QDRESULT QDRTContainer::CreateViewLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID,
                                       const QDString& description, const QDPellumSession* session, QDRTCursor* cursor,
                                       QDViewLink* out)
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->CreateViewLink(replicaID, viewID, description, session, cursor, out); });
}

QDRESULT QDRTContainer::CreateDocumentLink(const QDViewFolder& view, const QDDocument& document, QDRTCursor* cursor,
                                           QDDocumentLink* out)
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->CreateDocumentLink(view, document, cursor, out); });
}

QDRESULT QDRTContainer::CreateDocumentLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID,
                                           const UNIVERSALNOTEID* noteID, const QDString& description,
                                           const QDPellumSession* session, QDRTCursor* cursor, QDDocumentLink* out)
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) {
        return body->CreateDocumentLink(replicaID, viewID, noteID, description, session, cursor, out);
    });
}

QDRESULT QDRTContainer::CreateAnchorLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID,
                                         const UNIVERSALNOTEID* noteID, const QDString& description,
                                         const QDString& anchorText, const QDPellumSession* session, QDRTCursor* cursor,
                                         QDAnchorLink* out)
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) {
        return body->CreateAnchorLink(replicaID, viewID, noteID, description, anchorText, session, cursor, out);
    });
}

QDRESULT QDRTContainer::CreateAnchorLink(const QDViewFolder& view, const QDDocument& document,
                                         const QDString& anchorText, QDRTCursor* cursor, QDAnchorLink* out)
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->CreateAnchorLink(view, document, anchorText, cursor, out); });
}

QDRESULT QDRTContainer::CreateAnchorLink(const QDViewFolder& view, const QDAnchorLocation& anchor, QDRTCursor* cursor,
                                         QDAnchorLink* out)
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->CreateAnchorLink(view, anchor, cursor, out); });
}

QDRESULT QDRTContainer::CreateAttachment(const QDString& path, QDRTCursor* cursor, QDRTAttachment* out) const
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->CreateAttachment(path, cursor, out); });
}

QDRESULT QDRTContainer::CreateAttachment(const QDString& path, QDRTCursor* cursor, const QDString& name, int compress,
                                         QDRTAttachment* out) const
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->CreateAttachment(path, cursor, name, compress, out); });
}

QDRESULT QDRTContainer::CreateAttachment(const QDAttachment& attachment, QDRTCursor* cursor, QDRTAttachment* out) const
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->CreateAttachment(attachment, cursor, out); });
}

QDRESULT QDRTContainer::CreateAttachment(const QDRTAttachment& hotspot, QDRTCursor* cursor, QDRTAttachment* out) const
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->CreateAttachment(hotspot, cursor, out); });
}

/* ---- buttons of the other actions, applets and the form's field list ---- */

QDRESULT QDRTContainer::CreateButton(const QDString& label, const QDSimpleAction& action, QDRTCursor* cursor,
                                     QDButton* out)
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->CreateButton(label, action, cursor, out); });
}

QDRESULT QDRTContainer::CreateButton(const QDString& label, const QDSimpleActions& actions, QDRTCursor* cursor,
                                     QDButton* out)
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->CreateButton(label, actions, cursor, out); });
}

QDRESULT QDRTContainer::CreateButton(const QDString& label, const QDOrvaneScript& script, QDRTCursor* cursor,
                                     QDButton* out)
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->CreateButton(label, script, cursor, out); });
}

QDRESULT QDRTContainer::CreateJavaApplet(const QDString& baseClass, QDRTCursor* cursor, QDRTJavaApplet* out)
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->CreateJavaApplet(baseClass, cursor, out); });
}

QDRESULT QDRTContainer::CreateJavaApplet(const QDString& baseClass, const QDString& alternateText, const QDText& files,
                                         const QDString& directory, QDRTCursor* cursor, QDRTJavaApplet* out)
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->CreateJavaApplet(baseClass, alternateText, files, directory, cursor, out); });
}

QDRESULT QDRTContainer::CreateJavaApplet(const QDString& baseClass, const QDString& alternateText, const QDString& file,
                                         const QDString& directory, QDRTCursor* cursor, QDRTJavaApplet* out)
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->CreateJavaApplet(baseClass, alternateText, file, directory, cursor, out); });
}

QDRESULT QDRTContainer::RemoveFieldsFromForm()
{
    return ForwardResultAs<QDRTContainerBody>([](auto* body) { return body->RemoveFieldsFromForm(); });
}

/* ---- copies as rich text ---- */

QDRESULT QDRTContainer::GetRichText(const QDRTCursor& start, const QDRTCursor& end, QDRichText* richText) const
{
    CheckNoOffset();
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->GetRichText(start, end, richText); });
}

QDRESULT QDRTContainer::GetRichText(const QDRTObject& object, QDRichText* richText) const
{
    CheckNoOffset();
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->GetRichText(object, richText); });
}

QDRESULT QDRTContainer::GetRichText(const QDRTCursor& cursor, unsigned long count, QDRichText* richText) const
{
    CheckNoOffset();
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->GetRichText(cursor, count, richText); });
}

QDRESULT QDRTContainer::GetRichText(const QDRTCursor& cursor, QDRTTYPE type, QDRichText* richText) const
{
    CheckNoOffset();
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->GetRichText(cursor, type, richText); });
}

/* ---- styles ---- */

QDRESULT QDRTContainer::GetParagraphStyle(const QDRTCursor& cursor, QDParagraphStyle* style) const
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->GetParagraphStyle(cursor, style); });
}

QDRESULT QDRTContainer::GetFontStyle(const QDRTCursor& cursor, QDFontStyle* style) const
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->GetFontStyle(cursor, style); });
}

QDRESULT QDRTContainer::SetFontStyle(const QDRTCursor& cursor, const QDFontStyle& style)
{
    CheckNoOffset();
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) { return body->SetFontStyle(cursor, style); });
}

QDRESULT QDRTContainer::SetFontStyle(const QDRTCursor& start, const QDRTCursor& end, const QDFontStyle& style,
                                     DWORD mask)
{
    CheckNoOffset();
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->SetFontStyle(start, end, style, mask); });
}

QDRESULT QDRTContainer::FindSameParagraphStyle(const QDParagraphStyle& style, QDPABDefinition* definition,
                                               QDPABStyleName* styleName, QDPABHide* hide) const
{
    return ForwardResultAs<QDRTContainerBody>(
        [&](auto* body) { return body->FindSameParagraphStyle(style, definition, styleName, hide); });
}

QDRESULT QDRTContainer::ResetPABReferences(QDPABReference* start, QDPABReference* end, WORD id, WORD sourceID)
{
    return ForwardResultAs<QDRTContainerBody>([&](auto* body) {
        return start && end ? body->ResetPABReferences(*start, *end, id, sourceID) : QDReport(QDERR_INVALID_PARAMETER);
    });
}

/* ---- selections ---- */

namespace {

/* The selection checks answer a truth value, not a status: an empty handle can only throw. */
QDRTContainerBody* Checked(QDRTContainerBody* body)
{
    if (!body)
        QDThrow(QDERR_NO_BODY);
    return body;
}

}  // namespace

int QDRTContainer::IsSelectionValid(const QDRTCursor& start, const QDRTCursor& end, int splitRuns,
                                    QDRTSelection* selection) const
{
    return Checked(GetRTContainerBody())->IsSelectionValid(start, end, splitRuns, selection);
}

int QDRTContainer::IsSelectionValid(const QDRTCursor& start, DWORD count, int splitRuns,
                                    QDRTSelection* selection) const
{
    return Checked(GetRTContainerBody())->IsSelectionValid(start, count, splitRuns, selection);
}

int QDRTContainer::IsSelectionValid(const QDRTCursor& cursor, QDRTTYPE type, QDRTSelection* selection) const
{
    return Checked(GetRTContainerBody())->IsSelectionValid(cursor, type, selection);
}

int QDRTContainer::IsSelectionValid(const QDRTObject& object, QDRTSelection* selection) const
{
    return Checked(GetRTContainerBody())->IsSelectionValid(object, selection);
}
