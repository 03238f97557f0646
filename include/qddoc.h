/*
 * qddoc.h: documents. QDDocument is the handle on a note whose class has one of the bits 0x0103;
 * QDDocumentBody the body of an open one. QDDocumentArray is a note array whose subscript yields
 * documents carrying their full-text scores.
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
    /* A new document (note class 1) in the database: an ordinary one without items, or a memo with
     * the form "Memo" and an empty rich-text "Body". */
    QDDocumentBody(QDDatabaseBody* db, QDRESULT* status, QDMAILMSGTYPE type);
    /* A mail message of the type built in db from source: forward, reply, invitation. */
    QDDocumentBody(QDDocumentBody* source, QDDatabaseBody* db, QDRESULT* status, QDMAILMSGTYPE type);
    ~QDDocumentBody() override;

    /* Closes the note and, for a body that opened its database itself, a database nothing else holds. */
    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDDOCUMENTBODY; }
    /* A library-made mail message, or a document that closes its database, stays with its handle. */
    BOOL IsRetainedAfterClose() const override;
    /* Opens the database first when the body is one that closes it again. */
    QD_NODISCARD QDRESULT Open(DWORD flags) override;
    QD_NODISCARD QDRESULT Save(WORD flags) override;

    /* Value accessors: each throws 0xC000003B when the note is not open. */
    BOOL IsAbstracted();
    QDText GetCategories();

    /* Replaces every "Form" item with a text list of the name(s). */
    QD_NODISCARD QDRESULT SetForm(const QDString& name);
    QD_NODISCARD QDRESULT SetForm(const QDText& names);
    /* The first entry of "Form"; without one the empty string and the warning 0xD00000FD. */
    QD_NODISCARD QDRESULT GetForm(QDString* name);
    /* The form of that name among the database's forms; without "Form" an empty handle and 0xD00000FD. */
    QD_NODISCARD QDRESULT GetForm(class QDForm* form);

    /* Computes the document with its own form; the item cache is rebuilt whatever the outcome. */
    QD_NODISCARD QDRESULT ComputeWithForm(int continueonerror);

    /* Mail messages built from this document in the user's mail database: the message is open and
     * unsaved. Reply options: bit 0 with history, bit 1 to all. */
    QD_NODISCARD QDRESULT CreateMailMessage(QDMAILMSGTYPE type, class QDMailMessage* message);
    QD_NODISCARD QDRESULT CreateReplyMessage(class QDMailMessage* message, WORD options);
    /* The construction steps: the header items, then the rendered "Body". */
    QD_NODISCARD QDRESULT SetUpFields(QDDocumentBody* source);
    QD_NODISCARD QDRESULT SetUpBodyItem(QDDocumentBody* source);

    /* Responses: "$REF" names the parent; the platform keeps each saved note's direct responses.
     * Arrays of responses are backed by ID tables that the database body owns. */
    BOOL IsResponse();
    QD_NODISCARD QDRESULT MakeResponse(const class QDDocument& parent);
    QDRESULT GetParentDocument(class QDDocument* parent);
    DWORD GetResponseCount();
    QD_NODISCARD QDRESULT GetResponses(class QDDocumentArray* responses);
    QD_NODISCARD QDRESULT GetAllResponses(class QDDocumentArray* responses);
    /* The steps of the two above: the ids found are also inserted into the platform table total
     * (0 for none); the walk visits each response once, so a cycle of responses ends. */
    QD_NODISCARD QDRESULT GetResponses2(class QDDocumentArray* responses, IDTABLEHANDLE total);
    QD_NODISCARD QDRESULT GetAllResponses2(class QDDocumentArray* responses, IDTABLEHANDLE total);
    /* Inserts every id of source into target. */
    QD_NODISCARD QDRESULT AddResponses(IDTABLEHANDLE target, IDTABLEHANDLE source);

    /* Mail: stamps "From" and "PostedDate" and deposits a copy into "mail.box" with its
     * "Recipients"; SendTo sets "SendTo" first. MailThisNote is the deposit alone. */
    QD_NODISCARD QDRESULT Send(int storeform);
    QD_NODISCARD QDRESULT SendTo(const QDText& recipients, int storeform);
    QD_NODISCARD QDRESULT SendTo(const QDString& recipients, int storeform);
    QD_NODISCARD QDRESULT MailThisNote(int storeform);

    /* The form carried in a mailed copy: the "$" design items of this document's form and of its
     * subforms are copied into target, whose "Form" goes. */
    QD_NODISCARD QDRESULT StoreForm(QDDocumentBody* target);
    /* Copies the "$" items of an open platform note into this body's note, leaving out the first
     * count names of excluded (a table of QDFormItemName); with a non-zero index the script items
     * are stored under names numbered with it. */
    QD_NODISCARD QDRESULT CopyFormItems(NOTEHANDLE formnote, WORD count, const void* excluded, WORD index);
    /* The items of every subform the form's "$SubForms" names, found in formdb. */
    QD_NODISCARD QDRESULT CopySubFormItems(NOTEHANDLE formnote, DBHANDLE formdb);

    int GetCloseDatabase() const { return CloseDatabase; }
    void SetCloseDatabase(int on) { CloseDatabase = on; }
    DWORD GetFTSearchScore() const { return FTSearchScore; }
    void SetFTSearchScore(DWORD score) { FTSearchScore = score; }
    QDMAILMSGTYPE GetMailMessageType() const { return MailMessageType; }

private:
    void InitDocument();
    /* The checks that open the response operations: database open (thrown always), note open,
     * note saved. */
    QD_NODISCARD QDRESULT CheckResponses();
    /* Opens the second handle (open flags 0x1001) and reads a header member. */
    QD_NODISCARD QDRESULT ReadHeader(WORD member, void* value);
    /* Wraps a platform table in an ID table object of the database body and binds the array. */
    QD_NODISCARD QDRESULT BindResponses(IDTABLEHANDLE table, class QDDocumentArray* responses);
    /* Whether Open and Close handle the database as well. */
    BOOL OwnsDatabase() const;

    int CloseDatabase;
    DWORD FTSearchScore;
    QDMAILMSGTYPE MailMessageType;
};

class QDAPI QDDocument : public QDNote {
public:
    QDDocument();
    QDDocument(const QDDocument& other);
    /* Throws 0xC000003D (always) for a note that is no document. */
    QDDocument(const QDNote& note, DWORD score);
    QDDocument(QDDatabaseBody* db, DWORD noteid, DWORD score);
    QDDocument& operator=(const QDDocument& other);
    /* Flag and score start again at 0. */
    QDDocument& operator=(const QDNote& other);
    /* Throws 0xC000003D (always) for a body that is no document body. */
    QDDocument& operator=(QDDocumentBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDDOCUMENT; }
    QD_NODISCARD QDRESULT Open(DWORD flags = 0) override;
    void ValidateNoteType(const QDNote& other) const override;
    void ValidateNoteType(const QDNoteBody* body) const override;
    void ValidateNoteType(DWORD notetype) const override;

    /* Whether closing the document also closes its database (when nothing else holds it). */
    void SetCloseDatabase(int on);
    /* The relevance score from a full-text result (0 otherwise); throws 0xC000001E unbound. */
    DWORD GetFTSearchScore() const;

    /* Value accessors: 0xC000001E unbound, 0xC000003B without body, both thrown always. */
    int IsAbstracted() const;
    QDText GetCategories() const;

    QD_NODISCARD QDRESULT SetFormNote(const QDString& name) const;
    QD_NODISCARD QDRESULT SetFormNote(const QDText& names) const;
    QD_NODISCARD QDRESULT GetFormNote(QDString* name) const;
    QD_NODISCARD QDRESULT GetFormNote(class QDForm* form) const;

    QD_NODISCARD QDRESULT ComputeWithForm(int continueonerror) const;

    BOOL IsResponse() const;
    QD_NODISCARD QDRESULT MakeResponse(const QDDocument& parent) const;
    QDRESULT GetParentDocument(QDDocument* parent) const;
    DWORD GetResponseCount() const;
    QD_NODISCARD QDRESULT GetResponses(class QDDocumentArray* responses) const;
    QD_NODISCARD QDRESULT GetAllResponses(class QDDocumentArray* responses) const;

    QD_NODISCARD QDRESULT CreateReplyMessage(class QDMailMessage* message, WORD options = 0) const;
    QD_NODISCARD QDRESULT CreateForwardMessage(class QDMailMessage* message) const;
    QD_NODISCARD QDRESULT CreateInvitationMessage(class QDMailMessage* message) const;

    QD_NODISCARD QDRESULT Send(int storeform = 0) const;
    QD_NODISCARD QDRESULT SendTo(const QDText& recipients, int storeform = 0) const;
    QD_NODISCARD QDRESULT SendTo(const QDString& recipients, int storeform = 0) const;

private:
    friend class QDDocumentArray;
    /* The document body for a value accessor (throws as the note handle's forwarders do). */
    QDDocumentBody* DocumentBody() const;
    /* The document body for an operation that returns a status, or that status. */
    QD_NODISCARD QDRESULT DocumentStatus(QDDocumentBody** out) const;

    int CloseDatabase;
    DWORD FTSearchScore;
};

/* A note array whose notes are documents; a full-text result also gives each one's score. */
class QDAPI QDDocumentArray : public QDNoteArray {
public:
    QDDocumentArray() = default;
    explicit QDDocumentArray(const QDDatabase& db) : QDNoteArray(db) {}

    QDCLASSID GetClassID() const override { return QDCLASSID_QDDOCUMENTARRAY; }
    /* The document at the position, carrying its score; 0xC000003D for a note that is no document. */
    QDDocument operator[](DWORD index) const;
    /* TRUE when the array is the result of a full-text search. */
    BOOL IsFTSearch() const;
    /* The score of the position (0 for an array that is no full-text result). */
    DWORD GetFTSearchScore(DWORD index) const;
};

#endif
