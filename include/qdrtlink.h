/*
 * qdrtlink.h: a link in rich text, one stored record (link form: an index into the note's link
 * table; export form: the target itself) followed by three texts: description, server hint, anchor
 * text. QDDatabaseLink, QDViewLink, QDDocumentLink and QDAnchorLink are its handles, and open what
 * it names.
 */
#ifndef QDRTLINK_H
#define QDRTLINK_H

#include <string>

#include "pcnote.h"
#include "pcrtext.h"
#include "qddoc.h"
#include "qdrtobj.h"
#include "qdview.h"

class QDLinks;
class QDAnchorLocation;

class QDAPI QDRTLinkBody : public QDRTElementBody {
public:
    /* Over a link record the parser found in the item's memory. `links` is the link table of the
     * note (an empty handle when it has none). A null session: 0xC0000019; a record of another
     * signature: 0xC000009B; a null table: 0xC0000024 (all thrown). */
    QDRTLinkBody(WORD signature, WORD pool, DWORD offset, DWORD length, QDLinks* links,
                 const QDPellumSession* session);
    /* An empty link of the type, in link form with id 0, for a copy to fill. */
    explicit QDRTLinkBody(QDRTTYPE type);
    /* A new link in export form. An all-zero replica id or a null session: 0xC0000019; anchor text
     * on a link that is not a document link: 0xC00000B8 (all thrown). */
    QDRTLinkBody(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID, const UNIVERSALNOTEID* noteID,
                 const QDString& description, const QDString& serverHint, const QDString& anchorText,
                 const QDPellumSession* session);
    /* A new link in export form to the given objects (an empty handle: not given); what this
     * opens to read their names and ids it closes again on every path. Failures are thrown. */
    QDRTLinkBody(const QDDatabase& database, const QDViewFolder& view, const QDDocument& document);
    /* The same, leading to the anchor location when one is given: the link takes its text, and
     * without a document the note of the rich text that holds the anchor (0xC00000B9 for an
     * anchor in no rich-text item). */
    QDRTLinkBody(const QDDatabase& database, const QDViewFolder& view, const QDDocument& document,
                 const QDAnchorLocation& anchor);
    ~QDRTLinkBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTLINKBODY; }
    QDRESULT Close() override;
    /* Takes the source link's target, session (two different sessions: 0xC0000024) and linked
     * objects, then its records. */
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* Rich text moving between items: a link leaves its source note's table for the export form,
     * and enters the target note's table when the target is an item of a note. */
    QD_NODISCARD QDRESULT ConvertLinks(const QDRichText& source, const QDRichText& target) override;
    /* Renumbering of the item's link table: link ids from `first` on move by `delta`; an export
     * form link enters the item's table. */
    QD_NODISCARD QDRESULT ResetLinkIDs(DWORD first, LONG delta) override;

    /* Reads throw their errors (0xC000001D on a closed body). The export form has link id 0. */
    DWORD GetLinkID() const;
    QDString GetDescription() const;
    QDString GetAnchorText() const;
    const TIMEDATE& GetLinkedDatabaseReplicaID() const { return LinkTarget.file; }
    const UNID& GetLinkedViewUniversalID() const { return LinkTarget.view; }
    const UNID& GetLinkedDocumentUniversalID() const { return LinkTarget.note; }
    /* 0xD00000FD when the hint is empty. */
    QD_NODISCARD QDRESULT GetLinkedServerHint(QDString* hint) const;

    /* An id beyond 16 bits, or a description that would make the record longer than its 16-bit
     * length can say, is refused with 0xC0000019 and nothing is written. */
    QD_NODISCARD QDRESULT SetLinkID(DWORD id);
    QD_NODISCARD QDRESULT SetDescription(const QDString& description);
    QD_NODISCARD QDRESULT SetAnchorText(const QDString& anchor);
    /* Link form to export form with the entry of the source note's table (an empty handle: only an
     * export form link passes); export form to link form through the target item's note. */
    QD_NODISCARD QDRESULT ConvertLinkToExport(const QDLinks& links);
    QD_NODISCARD QDRESULT ConvertExportToLink(const QDRichText& target);

    /* The linked objects, found on first need through the session by replica id (on the server of
     * the hint). The database comes back unopened; a view or document lookup opens the database
     * only for its duration. A view or document that no longer exists: 0xD0000118. */
    QD_NODISCARD QDRESULT GetLinkedDatabase(QDDatabase* out) const;
    QD_NODISCARD QDRESULT GetLinkedView(QDViewFolder* out);
    QD_NODISCARD QDRESULT GetLinkedDocument(QDDocument* out);
    /* The first anchor location, in item order and document order, of the linked document whose
     * text is the link's anchor text; the warning 0xD00000FD when none has it. A null out:
     * 0xC0000017; a link that is not an anchor link: 0xC00000BA; no anchor text or no document
     * to look in: 0xC00000B8. The anchor lives in the document's rich text, so a document (and
     * database) this opened to search stays open when an anchor is found, and is closed again
     * when none is. */
    QD_NODISCARD QDRESULT GetAnchorLocation(QDAnchorLocation* out);

    NOTELINK LinkTarget;
    // Found at the first request and kept: a cache that const queries fill.
    mutable QDDatabase LinkedDatabase;
    QDViewFolder LinkedView;
    QDDocument LinkedDocument;

private:
    /* The fixed part of either form, as one view: signature, length, link id (0 in export form),
     * target (zero in link form) and the fixed part's stored length. */
    struct Fixed {
        WORD Signature;
        WORD Length;
        WORD LinkID;
        NOTELINK Target;
        DWORD Head;
    };
    QD_NODISCARD QDRESULT ReadFixed(Fixed* fixed) const;
    QD_NODISCARD QDRESULT ReadTexts(std::string* description, std::string* hint, std::string* anchor, std::string* area) const;
    /* Writes the record anew: the fixed part of the form and the text area behind it. */
    QD_NODISCARD QDRESULT WriteRecord(WORD signature, WORD linkID, const NOTELINK& target, const std::string& area);
    /* The export form of the target and texts; the type follows from the target. */
    void WriteExport(const NOTELINK& target, const std::string& description, const std::string& hint,
                     const std::string& anchor);
    /* Step A of the lookups: the database by replica id, not opened. */
    QD_NODISCARD QDRESULT FindLinkedDatabase() const;
    /* The lookup of a view (document) by its universal id in the linked database. */
    QD_NODISCARD QDRESULT FindLinkedNote(bool document);
    /* The first anchor of the text in the rich-text items of an open document. */
    QD_NODISCARD static QDRESULT FindAnchor(QDDocument& document, const QDString& text, QDAnchorLocation* out);
};

/* The handle of every link in rich text: it takes links of every kind. */
class QDAPI QDDatabaseLink : public QDRTElement {
public:
    QDDatabaseLink() = default;
    /* Shares the object's body without a type check. */
    QDDatabaseLink(const QDRTObject& object) : QDRTElement(object) {}
    QDDatabaseLink(const QDDatabaseLink& other) : QDRTElement(other) {}
    /* A new export form link to the database: empty server hint and anchor text. */
    QDDatabaseLink(const TIMEDATE replicaID, const QDString& description, const QDPellumSession* session);
    explicit QDDatabaseLink(const QDDatabase& database);
    ~QDDatabaseLink() = default;
    QDDatabaseLink& operator=(const QDDatabaseLink& other);
    /* Refused types throw (0xC0000021), whatever the throw-all-errors flag. */
    QDDatabaseLink& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDDATABASELINK; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    /* These four throw 0xC000001E without a body; ValidateLink always throws 0xC0000004. */
    DWORD GetLinkID() const;
    QDString GetDescription() const;
    const TIMEDATE& GetLinkedDatabaseReplicaID() const;
    int ValidateLink() const;
    QD_NODISCARD QDRESULT SetLinkID(DWORD id);
    QD_NODISCARD QDRESULT SetDescription(const QDString& description);
    QD_NODISCARD QDRESULT GetLinkedServerHint(QDString* hint) const;
    QD_NODISCARD QDRESULT GetLinkedDatabase(QDDatabase* database) const;

    QDRTLinkBody* GetRTLinkBody() const { return static_cast<QDRTLinkBody*>(GetRTObjectBody()); }

protected:
    /* The link body, or 0xC000001E thrown. */
    QDRTLinkBody* LinkOrThrow() const;
};

/* The handle of links to a view or to a document. */
class QDAPI QDViewLink : public QDDatabaseLink {
public:
    QDViewLink() = default;
    QDViewLink(const QDRTObject& object) : QDDatabaseLink(object) {}
    QDViewLink(const QDViewLink& other) : QDDatabaseLink(other) {}
    /* An all-zero view id throws 0xC0000019. */
    QDViewLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID, const QDString& description,
               const QDPellumSession* session);
    QDViewLink(const QDDatabase& database, const QDViewFolder& view);
    ~QDViewLink() = default;
    QDViewLink& operator=(const QDViewLink& other);
    /* Refused types throw 0xC0000006. */
    QDViewLink& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDVIEWLINK; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    const UNIVERSALNOTEID& GetLinkedViewUniversalID() const;
    QD_NODISCARD QDRESULT GetLinkedView(QDViewFolder* view) const;
};

/* The handle of links to a document. */
class QDAPI QDDocumentLink : public QDViewLink {
public:
    QDDocumentLink() = default;
    QDDocumentLink(const QDRTObject& object) : QDViewLink(object) {}
    QDDocumentLink(const QDDocumentLink& other) : QDViewLink(other) {}
    /* An all-zero view or note id throws 0xC0000019. */
    QDDocumentLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID, const UNIVERSALNOTEID* noteID,
                   const QDString& description, const QDPellumSession* session);
    QDDocumentLink(const QDViewFolder& view, const QDDocument& document);
    ~QDDocumentLink() = default;
    QDDocumentLink& operator=(const QDDocumentLink& other);
    /* Refused types throw 0xC0000021. */
    QDDocumentLink& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDDOCUMENTLINK; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    const UNIVERSALNOTEID& GetLinkedDocumentUniversalID() const;
    QD_NODISCARD QDRESULT GetLinkedDocument(QDDocument* document) const;
};

/* The handle of a link to a named anchor in a document: a document link whose third text names
 * the anchor. */
class QDAPI QDAnchorLink : public QDDocumentLink {
public:
    QDAnchorLink() = default;
    /* Refused types throw 0xC0000021. */
    QDAnchorLink(const QDRTObject& object);
    QDAnchorLink(const QDAnchorLink& other) : QDDocumentLink(other) {}
    /* A new export form link; with an empty anchor text it is a plain link of the kind the ids
     * name. Throws 0xC000000B before the library is started. */
    QDAnchorLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID, const UNIVERSALNOTEID* noteID,
                 const QDString& description, const QDString& anchorText, const QDPellumSession* session);
    /* To the anchor of the text in the document (a null text throws 0xC0000025). */
    QDAnchorLink(const QDViewFolder& view, const QDDocument& document, const QDString& anchorText);
    /* To an anchor already in the rich text of a document. */
    QDAnchorLink(const QDViewFolder& view, const QDAnchorLocation& anchor);
    ~QDAnchorLink() = default;
    QDAnchorLink& operator=(const QDAnchorLink& other);
    QDAnchorLink& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDANCHORLINK; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    /* Throws 0xC000001E without a body. */
    QDString GetAnchorText() const;
    QD_NODISCARD QDRESULT SetAnchorText(const QDString& text);
    QD_NODISCARD QDRESULT GetAnchorLocation(QDAnchorLocation* anchor) const;
};

#endif
