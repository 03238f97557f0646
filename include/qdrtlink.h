/*
 * qdrtlink.h: a link in rich text, one stored record (link form: an index into the note's link
 * table) followed by three texts: description, server hint, anchor text.
 */
#ifndef QDRTLINK_H
#define QDRTLINK_H

#include <string>

#include "pcnote.h"
#include "pcrtext.h"
#include "qdrtobj.h"

class QDLinks;

class QDAPI QDRTLinkBody : public QDRTElementBody {
public:
    /* Over a link record the parser found in the item's memory. `links` is the link table of the
     * note (an empty handle when it has none). A null session: 0xC0000019; a record of another
     * signature: 0xC000009B; a null table: 0xC0000024 (all thrown). */
    QDRTLinkBody(WORD signature, WORD pool, DWORD offset, DWORD length, QDLinks* links,
                 const QDPellumSession* session);
    /* An empty link of the type, in link form with id 0, for a copy to fill. */
    explicit QDRTLinkBody(QDRTTYPE type);
    ~QDRTLinkBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTLINKBODY; }
    QDRESULT Close() override;
    /* Takes the source link's target and session (two different sessions: 0xC0000024), then its
     * records. */
    QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;

    /* Reads throw their errors (0xC000001D on a closed body). */
    DWORD GetLinkID() const;
    QDString GetDescription() const;
    QDString GetAnchorText() const;
    const TIMEDATE& GetLinkedDatabaseReplicaID() const { return LinkTarget.file; }
    const UNID& GetLinkedViewUniversalID() const { return LinkTarget.view; }
    const UNID& GetLinkedDocumentUniversalID() const { return LinkTarget.note; }
    /* 0xD00000FD when the hint is empty. */
    QDRESULT GetLinkedServerHint(QDString* hint) const;

    /* An id beyond 16 bits, or a description that would make the record longer than its 16-bit
     * length can say, is refused with 0xC0000019 and nothing is written. */
    QDRESULT SetLinkID(DWORD id);
    QDRESULT SetDescription(const QDString& description);

    NOTELINK LinkTarget;

private:
    /* The fixed part and the text area behind it. */
    QDRESULT ReadFixed(CDLINK* fixed) const;
    QDRESULT ReadTexts(std::string* description, std::string* hint, std::string* anchor, std::string* area) const;
};

#endif
