/*
 * qdrtattach.h: the icon of a file attachment in rich text: a hotspot begin record naming the
 * note's attachment and the file it came from, the text shown beside the icon, and the end
 * record. The attachment itself is an item of the note; the icon only names it.
 */
#ifndef QDRTATTACH_H
#define QDRTATTACH_H

#include "qdhotspt.h"
#include "qdrtole.h"

class QDAttachment;

class QDAPI QDRTAttachmentBody : public QDHotspotElementBody {
public:
    /* A new icon for the attachment name and the file at the path (its file-name part is shown). */
    QDRTAttachmentBody(const QDString& path, const QDString& name);
    /* An empty icon, which a copy fills. */
    QDRTAttachmentBody() : QDHotspotElementBody(QDRTTYPE_ATTACHMENT) {}
    QDRTAttachmentBody(WORD signature, WORD pool, DWORD offset, DWORD length)
        : QDHotspotElementBody(signature, pool, offset, length, QDRTTYPE_ATTACHMENT)
    {
    }

    /* The names the begin record carries; empty when it carries none. */
    QDString GetAttachmentName() const;
    QDString GetFilename() const;
    /* The attachment name of any element of the attachment type: icons read from stored records
     * are plain hotspot elements. */
    static QDString AttachmentNameOf(const QDRTObjectBody* icon);
    /* Rewrites the names to those of the note's attachment. */
    QDRESULT SetAttachment(const QDAttachment& attachment);
    QDRESULT SetNames(const QDString& name, const QDString& file);

    /* A name the note does not use yet, made from `name` by putting a counter 1, 2, ... at the end
     * of its part before the extension; 0xD00000FD when every counter up to 9999 is taken. */
    static QDRESULT GetNewAttachmentName(const QDNoteBody* note, QDString* name);
};

class QDAPI QDRTAttachment : public QDRTEmbeddedObject {
public:
    QDRTAttachment() = default;
    QDRTAttachment(const QDString& path, const QDString& name);
    QDRTAttachment(const QDRTAttachment& other) : QDRTEmbeddedObject(other) {}
    QDRTAttachment(const QDRTObject& object);
    QDRTAttachment& operator=(const QDRTAttachment& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    QDRTAttachment& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTATTACHMENT; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    QDRTAttachmentBody* GetRTAttachmentBody() const { return static_cast<QDRTAttachmentBody*>(GetRTObjectBody()); }
    /* The name of the note's attachment that the icon shows; always throws 0xC000001E without a
     * body. */
    QDString GetAttachmentName() const;
};

#endif
