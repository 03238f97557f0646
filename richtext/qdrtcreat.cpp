/*
 * qdrtcreat.cpp: the creating operations of a rich-text item. The item builds nothing itself: it
 * checks its own state, and hands the request to the top container of its parsed tree. Creating
 * an attachment icon never parses the item on its own behalf.
 */
#include "qdattach.h"
#include "qdrtattach.h"
#include "qdrtcont.h"
#include "qdrtext.h"

namespace {

/* The checks before an attachment operation: closed, not parsed yet, or a damaged tree. */
QDRESULT AttachmentFrame(const QDRichTextBody* body)
{
    if (body->IsClosed())
        return QDERR_ALREADY_CLOSED;
    if (!body->IsInitialized())
        return QDERR_WRONG_SITUATION;
    if (!body->IsValid() || !body->GetRTContainer() || body->GetRTContainer()->IsNull())
        return QDERR_RICH_TEXT_OBJECT_INVALID;
    return 0;
}

}  // namespace

QDRESULT QDRichTextBody::CreateAttachment(const QDString& path, QDRTCursor* cursor, QDRTAttachment* out)
{
    if (QDRESULT status = AttachmentFrame(this))
        return QDReport(status);
    return TopContainer->GetRTContainerBody()->CreateAttachment(path, cursor, out);
}

QDRESULT QDRichTextBody::CreateAttachment(const QDString& path, QDRTCursor* cursor, const QDString& name,
                                          int compress, QDRTAttachment* out)
{
    if (QDRESULT status = AttachmentFrame(this))
        return QDReport(status);
    return TopContainer->GetRTContainerBody()->CreateAttachment(path, cursor, name, compress, out);
}

QDRESULT QDRichTextBody::CreateAttachment(const QDAttachment& attachment, QDRTCursor* cursor, QDRTAttachment* out)
{
    if (QDRESULT status = AttachmentFrame(this))
        return QDReport(status);
    return TopContainer->GetRTContainerBody()->CreateAttachment(attachment, cursor, out);
}

QDRESULT QDRichTextBody::CreateAttachment(const QDRTAttachment& hotspot, QDRTCursor* cursor, QDRTAttachment* out)
{
    if (QDRESULT status = AttachmentFrame(this))
        return QDReport(status);
    return TopContainer->GetRTContainerBody()->CreateAttachment(hotspot, cursor, out);
}

QDRESULT QDRichText::CreateAttachment(const QDString& path, QDRTCursor* cursor, QDRTAttachment* out)
{
    QDRichTextBody* rich = GetRichTextBody();
    return rich ? rich->CreateAttachment(path, cursor, out) : NoBody();
}

QDRESULT QDRichText::CreateAttachment(const QDString& path, QDRTCursor* cursor, const QDString& name, int compress,
                                      QDRTAttachment* out)
{
    QDRichTextBody* rich = GetRichTextBody();
    return rich ? rich->CreateAttachment(path, cursor, name, compress, out) : NoBody();
}

QDRESULT QDRichText::CreateAttachment(const QDAttachment& attachment, QDRTCursor* cursor, QDRTAttachment* out)
{
    QDRichTextBody* rich = GetRichTextBody();
    return rich ? rich->CreateAttachment(attachment, cursor, out) : NoBody();
}

QDRESULT QDRichText::CreateAttachment(const QDRTAttachment& hotspot, QDRTCursor* cursor, QDRTAttachment* out)
{
    QDRichTextBody* rich = GetRichTextBody();
    return rich ? rich->CreateAttachment(hotspot, cursor, out) : NoBody();
}
