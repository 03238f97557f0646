/*
 * qdrtattach.h: embedded-object hotspots and the icon of a file attachment in rich text. An
 * embedded object is a hotspot begin record with a type, flags and data, the records it holds and
 * an end record; an attachment icon is one of type 4 whose data names the note's attachment and
 * the file it came from, holding the icon picture and the text shown beside it. The attachment
 * itself is an item of the note; the icon only names it.
 */
#ifndef QDRTATTACH_H
#define QDRTATTACH_H

#include "qdattach.h"
#include "qdhotspt.h"
#include "qdrtole.h"

class QDGraphic;
class QDCompositeData;
class QDFontStyle;

/* The built-in picture of a new attachment icon: eight WORD lengths of its parts, then the stored
 * records of a graphic holding a 32 by 32 bitmap of 8 bits per pixel (header, one segment and its
 * data, colour table, pattern table). */
struct QDRTAttachmentIconData {
    BYTE Bytes[1484];
};
extern "C" QDAPI const QDRTAttachmentIconData QDRTAttachmentIconBuffer;

class QDAPI QDRTEmbeddedObjectBody : public QDHotspotElementBody {
public:
    /* No record yet: CreateHotspotBegin writes it. */
    QDRTEmbeddedObjectBody() : QDHotspotElementBody(QDRTTYPE_EMBEDDED_OBJECT) {}
    QDRTEmbeddedObjectBody(WORD signature, WORD pool, DWORD offset, DWORD length)
        : QDHotspotElementBody(signature, pool, offset, length, QDRTTYPE_EMBEDDED_OBJECT)
    {
    }

    QDCLASSID GetClassID() const override
    {
        return GetType() == QDRTTYPE_EMBEDDED_OBJECT ? QDCLASSID_QDRTEMBEDDEDOBJECTBODY : QDHotspotClassID(GetType());
    }
    /* A source of type 21 or below (0xC0000023 otherwise) into an open body (0xC000001D). */
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;

    /* Writes the begin record 0xFFA9 with the type, flags and data; failures are thrown. */
    QD_NODISCARD QDRESULT CreateHotspotBegin(WORD type, DWORD flags, const void* data, WORD dataLength);
    /* Appends the end record 0xAA as the last child. */
    void CreateHotspotEnd();

    /* Failures of reading the record are thrown. */
    WORD GetHotspotType() const;
    DWORD GetHotspotFlags() const;
    /* The type is rewritten even when unchanged; flags already stored write nothing. */
    QD_NODISCARD QDRESULT SetHotspotType(WORD type);
    QD_NODISCARD QDRESULT SetHotspotFlags(DWORD flags);
    /* A new array (freed with delete[]) of the bytes behind the fixed part, as many as the record
     * length counts; 0xC0000024 when that length does not fit the record. */
    QD_NODISCARD QDRESULT GetData(WORD* length, char** data) const;
    /* byteCount bytes become the data, the data length field takes dataLength. */
    QD_NODISCARD QDRESULT SetData(WORD byteCount, WORD dataLength, const char* data);

protected:
    QDRTEmbeddedObjectBody(QDRTTYPE type) : QDHotspotElementBody(type) {}
    QDRTEmbeddedObjectBody(WORD signature, WORD pool, DWORD offset, DWORD length, QDRTTYPE type)
        : QDHotspotElementBody(signature, pool, offset, length, type)
    {
    }
    /* The fixed part, checked against the record: 0xC0000024 when the record is shorter than its
     * fixed part or its length. */
    QD_NODISCARD QDRESULT ReadBegin(CDHOTSPOTBEGIN* begin) const;
};

class QDAPI QDRTAttachmentBody : public QDRTEmbeddedObjectBody {
public:
    /* A new icon for the attachment name and the file at the path (its file-name part is shown). */
    QDRTAttachmentBody(const QDString& path, const QDString& name);
    /* An empty icon, which a copy fills (the attachment is not used). */
    QDRTAttachmentBody() : QDRTEmbeddedObjectBody(QDRTTYPE_ATTACHMENT) {}
    explicit QDRTAttachmentBody(const QDAttachment&) : QDRTEmbeddedObjectBody(QDRTTYPE_ATTACHMENT) {}
    QDRTAttachmentBody(WORD signature, WORD pool, DWORD offset, DWORD length)
        : QDRTEmbeddedObjectBody(signature, pool, offset, length, QDRTTYPE_ATTACHMENT)
    {
    }
    ~QDRTAttachmentBody() override;

    QDRESULT Close() override;
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* Takes the attachment the icon names into the destination's note, under a free name when
     * the name is taken there; an icon whose attachment is found nowhere is copied alone. */
    QD_NODISCARD QDRESULT CopyEmbeddedObjects(QDNoteBody* sourceNote, const QDRichText& destination) override;
    /* Searches from the rich text around find the icon, never what lies inside it: 0xD00000FD,
     * the handle emptied. */
    QD_NODISCARD QDRESULT FindFirst(QDRTTYPE type, QDRTObject& out) const override;
    QD_NODISCARD QDRESULT FindLast(QDRTTYPE type, QDRTObject& out) const override;
    /* Nothing is inserted into an icon. */
    int IsInsertableType(QDRTTYPE) const { return 0; }

    /* The names the begin record carries; empty when it carries none. */
    QDString GetAttachmentName() const;
    QDString GetFilename() const;
    /* The attachment name of any element of the attachment type. */
    static QDString AttachmentNameOf(const QDRTObjectBody* icon);
    /* Points the icon at the note's attachment and writes its name into the data; an icon that
     * shows its picture keeps the stored file name, one without it takes the attachment's. */
    QD_NODISCARD QDRESULT SetAttachment(const QDAttachment& attachment);
    QD_NODISCARD QDRESULT SetNames(const QDString& name, const QDString& file);

    /* The note's attachment of the icon's name: the one set, or the one of the note given (or of
     * the rich text the icon is in). 0xD00000FD when there is none, 0xC0000018 for a null out. */
    QD_NODISCARD virtual QDRESULT GetAttachment(QDAttachment* out);
    QD_NODISCARD virtual QDRESULT GetAttachment(QDNoteBody* note, QDAttachment* out);
    /* The icon leaves its container, and the note it stands in loses the attachment it names;
     * an icon whose attachment is missing goes alone. */
    QD_NODISCARD QDRESULT DeleteThis() override;
    /* The attachment's file path; 0xD00000FD is thrown when the icon has no attachment. */
    QDString GetFilepath();
    /* Writes the attached file to the path; the note and the icon stay as they are. */
    QD_NODISCARD QDRESULT Detach(const QDString& path);

    /* The icon picture: the first graphic of the icon (0xD00000FD when there is none); setting a
     * null graphic removes it, another puts a copy in its place, before the display text. */
    QD_NODISCARD QDRESULT GetGraphic(QDGraphic* out) const;
    QD_NODISCARD QDRESULT SetGraphic(const QDGraphic& graphic);
    /* The texts of the icon's text records, joined; setting one leaves a single record (an empty
     * text none). 0xC0000024 when there is no end record to place a new one before. */
    QDString GetDisplayText() const;
    QD_NODISCARD QDRESULT SetDisplayText(const QDString& text);
    /* The font of the first text record, resolved in the note's font table (0xC0000024 thrown for
     * an icon outside rich text); setting it enters the face there and writes its id into every
     * text record. */
    QDFontStyle GetDisplayTextFontStyle() const;
    QD_NODISCARD QDRESULT SetDisplayTextFontStyle(const QDFontStyle& style);
    /* A new text record (font id 0x0A000001) holding the text. */
    QD_NODISCARD QDRESULT CreateDisplayText(const QDString& text, QDCompositeData* out) const;
    /* Replaces the text of one text record, keeping its font. */
    QD_NODISCARD QDRESULT SetDisplayTextValue(const QDString& text, QDCompositeData* record) const;

    /* The record group of a new icon: the begin record naming the attachment and the file-name
     * part of the path, the built-in picture, the display text " - " and that file name, the end
     * record. Failures are thrown. */
    void CreateBody(const QDString& path, const QDString& attachmentName);
    void CreateAttachmentBody(const QDString& attachmentName, const QDString& path) { CreateBody(path, attachmentName); }
    void CreateAttachmentBody(const QDAttachment& attachment);
    /* Appends the built-in picture (failures are thrown) and the default display text. */
    QD_NODISCARD QDRESULT CreateIcon();
    QD_NODISCARD QDRESULT CreateAttachText(const QDString& path);

    /* A name of the same length that the note does not use yet, made from `name` by putting a
     * counter 1, 2, ... 999 in place of its last characters; 0xD00000FD, `name` unchanged, when
     * every counter is taken. */
    QD_NODISCARD static QDRESULT GetNewAttachmentName(const QDNoteBody* note, QDString* name);
    /* The same for the icon's own attachment name in the note. */
    QD_NODISCARD QDRESULT GetNewAttachmentName(const QDNote& note, QDString& out) const;
    /* The decimal digits of the value. */
    static void ConvertToString(DWORD value, QDString& out);

private:
    /* The attachment name in the data replaced, the stored file name kept. */
    QD_NODISCARD QDRESULT Rename(const QDString& name);
    /* Bound through QDKeepWithinNote only. */
    QDAttachment Attachment;
    BOOL AttachmentAdopted = FALSE;
};

class QDAPI QDRTAttachment : public QDRTEmbeddedObject {
public:
    QDRTAttachment() = default;
    QDRTAttachment(const QDString& path, const QDString& name);
    /* A new icon for the attachment item, from its path and name. */
    QDRTAttachment(const QDAttachment& attachment);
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
    /* These throw 0xC000001E without a body (GetGraphic returns it). */
    QDRTAttachmentBody* GetAttachmentBody() const;
    QDString GetAttachmentName() const;
    QDString GetFilename() const;
    QDString GetFilepath() const;
    QD_NODISCARD QDRESULT GetAttachment(QDAttachment* out) const;
    void SetAttachment(const QDAttachment& attachment);
    QD_NODISCARD QDRESULT Detach(const QDString& path);
    QD_NODISCARD QDRESULT GetGraphic(QDGraphic* out) const;
    QD_NODISCARD QDRESULT SetGraphic(const QDGraphic& graphic);
    QDString GetDisplayText() const;
    QD_NODISCARD QDRESULT SetDisplayText(const QDString& text);
    QDFontStyle GetDisplayTextFontStyle() const;
    QD_NODISCARD QDRESULT SetDisplayTextFontStyle(const QDFontStyle& style);
};

#endif
