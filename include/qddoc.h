/*
 * qddoc.h: documents. QDDocument is the handle on a note whose class has one of the bits 0x0103;
 * QDDocumentBody the body of an open one. QDDocumentArray is a note array of documents.
 */
#ifndef QDDOC_H
#define QDDOC_H

#include "qdnote.h"

/* Which kind of document a body stands for; ordinary documents are QDMAILMSGTYPE_DOCUMENT. */
enum QDMAILMSGTYPE : BYTE {
    QDMAILMSGTYPE_FORWARD = 0,
    QDMAILMSGTYPE_REPLY = 1,
    QDMAILMSGTYPE_REPLY_WITH_HISTORY = 2,
    QDMAILMSGTYPE_REPLY_TO_ALL = 3,
    QDMAILMSGTYPE_REPLY_TO_ALL_WITH_HISTORY = 4,
    QDMAILMSGTYPE_MEMO = 5,
    QDMAILMSGTYPE_DOCUMENT = 6,
    QDMAILMSGTYPE_INVITATION = 7
};

/* The class bits that make a note a document (document, about and using notes). */
#define QDDOCUMENT_CLASS_BITS 0x0103u

class QDAPI QDDocumentBody : public QDNoteBody {
public:
    /* Over a note the platform opened; 0xC000003D in *status when it is no document. */
    QDDocumentBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status);
    /* A new document (note class 1) in the database, without items. */
    QDDocumentBody(QDDatabaseBody* db, QDRESULT* status, QDMAILMSGTYPE type);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDDOCUMENTBODY; }

    /* Replaces every "Form" item with a text list of the name(s). */
    QDRESULT SetForm(const QDString& name);
    QDRESULT SetForm(const QDText& names);

private:
    QDMAILMSGTYPE MailMessageType;
};

class QDAPI QDDocument : public QDNote {
public:
    QDDocument() = default;
    QDDocument(const QDDocument& other) : QDNote(other) {}
    QDDocument& operator=(const QDDocument& other)
    {
        QDNote::operator=(other);
        return *this;
    }
    QDDocument& operator=(const QDNote& other)
    {
        QDNote::operator=(other);
        return *this;
    }
    /* Throws 0xC000003D (always) for a body that is no document body. */
    QDDocument& operator=(QDDocumentBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDDOCUMENT; }
    void ValidateNoteType(const QDNote& other) const override;
    void ValidateNoteType(const QDNoteBody* body) const override;
    void ValidateNoteType(DWORD notetype) const override;

    QDRESULT SetFormNote(const QDString& name) const;
    QDRESULT SetFormNote(const QDText& names) const;
};

/* A note array whose notes are documents. */
class QDAPI QDDocumentArray : public QDNoteArray {
public:
    QDDocumentArray() = default;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDDOCUMENTARRAY; }
};

#endif
