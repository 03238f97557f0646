/*
 * qddocb.cpp: documents: the document body over an open note or for a new note, its form and
 * categories; the document handle and its checks. It owns no database but one it opened itself:
 * its rule: a body closes its database only when it opened it (a mail message's), never one a
 * program handed in.
 */
#include <string>

#include "qddoc.h"
#include "qdform.h"
#include "qdrtext.h"

#include "pcnote.h"

namespace {

/* The note class of a new document; only ordinary documents and memos are made new, and the check
 * comes before any note is created. */
DWORD NewDocumentClass(QDMAILMSGTYPE type)
{
    QDAssert(type == QDMAILMSGTYPE_DOCUMENT || type == QDMAILMSGTYPE_MEMO,
             "type == QDMAILMSGTYPE_DOCUMENT || type == QDMAILMSGTYPE_MEMO", __FILE__, __LINE__);
    return NOTE_CLASS_DOCUMENT;
}

bool IsDocumentClass(DWORD notetype)
{
    return ((notetype & 0xFFFFu) & QDDOCUMENT_CLASS_BITS) != 0;
}

}  // namespace

QDDocumentBody::QDDocumentBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status)
    : QDNoteBody(notehandle, db, status)
{
    InitDocument();
    if (*status == 0 && !IsDocumentClass(NoteClass))
        *status = QDERR_INCORRECT_NOTE_TYPE_SPECIFIED;
}

QDDocumentBody::QDDocumentBody(QDDatabaseBody* db, QDRESULT* status, QDMAILMSGTYPE type)
    : QDNoteBody(db, NewDocumentClass(type), status)
{
    InitDocument();
    if (type != QDMAILMSGTYPE_MEMO || *status != 0)
        return;
    MailMessageType = QDMAILMSGTYPE_MEMO;
    // A constructor reports through the status word: the steps' failures are caught, not thrown.
    try {
        *status = SetForm(QDString("Memo"));
        if (*status == 0) {
            QDRichText body;
            *status = QDNoteBody::CreateItem(QDString("Body"), &body, ITEM_SIGN | ITEM_SEAL, QDITEMOPTION_ADD);
        }
    } catch (QDRESULT thrown) {
        *status = thrown;
    }
}

QDDocumentBody::~QDDocumentBody()
{
    // Leave the database's children first: closing the database here must not find this body,
    // which is being destroyed, among the children it disposes of.
    if (QDElement* element = GetElement())
        element->ObjectList->DeleteElement(element);
    try {
        QDDocumentBody::Close();
    } catch (...) {
    }
}

void QDDocumentBody::InitDocument()
{
    CloseDatabase = 0;
    FTSearchScore = 0;
    MailMessageType = QDMAILMSGTYPE_DOCUMENT;
    QDAssert(GetSession() != nullptr, "session", __FILE__, __LINE__);
}

BOOL QDDocumentBody::OwnsDatabase() const
{
    return MailMessageType != QDMAILMSGTYPE_DOCUMENT || CloseDatabase;
}

BOOL QDDocumentBody::IsRetainedAfterClose() const
{
    return OwnsDatabase();
}

QDRESULT QDDocumentBody::Open(DWORD flags)
{
    if (NoteHandle)
        return QDWARN_ALREADY_OPEN;
    QDDatabaseBody* db = GetDatabaseBody();
    if (OwnsDatabase() && db) {
        QDRESULT opened = db->Open(QDDBOPEN_SESSION_DEFAULT);
        if (opened != 0 && opened != QDWARN_ALREADY_OPEN)
            return QDReport(opened);
    }
    return QDNoteBody::Open(flags);
}

QDRESULT QDDocumentBody::Close()
{
    if (!NoteHandle)
        return QDWARN_NOT_OPEN;
    QDRESULT result = 0;
    try {
        result = QDNoteBody::Close();
    } catch (QDRESULT thrown) {
        result = thrown;
    }
    // The note body's own database handle counts once: beyond it only this body's holders may
    // hold the database for it to be closed here.
    QDDatabaseBody* db = GetDatabaseBody();
    if (OwnsDatabase() && db && db->GetReferenceCount() <= GetReferenceCount() + 1)
        db->Close();
    return QDReport(result);
}

QDRESULT QDDocumentBody::Save(WORD flags)
{
    return QDNoteBody::Save(flags);
}

BOOL QDDocumentBody::IsAbstracted()
{
    ThrowIfNotOpen();
    WORD flags = 0;
    // Header reads of a note held open cannot fail: the handle is live and the member known.
    (void)PcNoteInfoGet(NoteHandle, NOTE_FLAGS, &flags);
    return (flags & NOTE_FLAG_ABSTRACTED) ? TRUE : FALSE;
}

QDText QDDocumentBody::GetCategories()
{
    ThrowIfNotOpen();
    QDText categories;
    QDString name("Categories");
    if (HasItem(name)) {
        QDRESULT status = GetItem(name, &categories);
        if (QDIsError(status))
            QDThrow(status);
    }
    return categories;
}

QDRESULT QDDocumentBody::GetForm(QDString* name)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (!name)
        return QDReport(QDERR_NULL_POINTER);
    QDString item("Form");
    if (!HasItem(item)) {
        *name = QDString("");
        return QDWARN_NOT_FOUND;
    }
    QDText forms;
    QDRESULT status = GetItem(item, &forms);
    if (status != 0)
        return QDReport(status);
    *name = forms.GetCount() ? (QDString)forms[0] : QDString("");
    return 0;
}

QDRESULT QDDocumentBody::GetForm(QDForm* form)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (!form)
        return QDReport(QDERR_NULL_POINTER);
    QDString name;
    QDRESULT status = GetForm(&name);
    if (status == QDWARN_NOT_FOUND) {
        *form = static_cast<QDFormBody*>(nullptr);
        return status;
    }
    if (status != 0)
        return status;
    QDDatabaseBody* db = GetDatabaseBody();
    if (!db)
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    return db->GetForm(name, form);
}

QDRESULT QDDocumentBody::SetForm(const QDString& name)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (name.IsNull() || name.GetLength() == 0)
        return QDReport(QDERR_NULL_STRING);
    QDText names;
    names << name;
    return SetForm(names);
}

QDRESULT QDDocumentBody::SetForm(const QDText& names)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    DWORD count = names.GetCount();
    if (count == 0)
        return QDReport(QDERR_NULL_STRING);
    // The stored text list: the entry count, each entry's length, then the entries; a line feed of
    // the string is a zero byte in the stored text.
    std::string lengths, texts;
    auto word = [](std::string& out, DWORD v) {
        out.push_back((char)(v & 0xFF));
        out.push_back((char)((v >> 8) & 0xFF));
    };
    word(lengths, count);
    for (DWORD i = 0; i < count; ++i) {
        QDString entry = names[i];
        std::string text(entry.GetBuf(), entry.GetBufLength());
        for (char& c : text)
            if (c == '\n')
                c = 0;
        word(lengths, (DWORD)text.size());
        texts += text;
    }
    // The whole value: the type word, then the list.
    std::string value;
    word(value, TYPE_TEXT_LIST);
    value += lengths + texts;
    if (value.size() > MAXVALUELENGTH)
        return QDReport(QDERR_STRING_TOO_LONG);
    // Cached changes go into the note first so that the rebuilt cache loses none of them.
    QDRESULT result = Sync();
    if (result)
        return result;
    // The new item takes the place of every old one in one step, or the form stays as it was: the
    // summary is counted without the old items (a new form as large as the old one goes in beside
    // a full summary), and an old item locked by its reader is a refusal, not a second "Form".
    BLOCKID added{}, stored{};
    result = ReplaceAllItems("Form", 4, ITEM_SUMMARY, value.data(), (DWORD)value.size(), &added, &stored);
    if (result)
        return result;
    // The new item gets a body of its own rather than one that still holds what it read of the old value.
    return RefreshItems();
}

/* ---- The document handle ---- */

QDDocument::QDDocument() : CloseDatabase(0), FTSearchScore(0) {}

QDDocument::QDDocument(const QDDocument& other)
    : QDNote(other), CloseDatabase(other.CloseDatabase), FTSearchScore(other.FTSearchScore)
{
    ValidateNoteType(static_cast<const QDNote&>(other));
}

QDDocument::QDDocument(const QDNote& note, DWORD score) : QDNote(note), CloseDatabase(0), FTSearchScore(score)
{
    ValidateNoteType(note);
}

QDDocument::QDDocument(QDDatabaseBody* db, DWORD noteid, DWORD score)
    : QDNote(db, noteid), CloseDatabase(0), FTSearchScore(score)
{
    if (db)
        ValidateNoteType(GetNoteType());
}

QDDocument& QDDocument::operator=(const QDDocument& other)
{
    if (this != &other) {
        QDNote::operator=(other);
        CloseDatabase = other.CloseDatabase;
        FTSearchScore = other.FTSearchScore;
    }
    return *this;
}

QDDocument& QDDocument::operator=(const QDNote& other)
{
    if (this != &other) {
        QDNote::operator=(other);
        CloseDatabase = 0;
        FTSearchScore = 0;
    }
    return *this;
}

QDDocument& QDDocument::operator=(QDDocumentBody* newBody)
{
    if (newBody && newBody->GetClassID() != QDCLASSID_QDDOCUMENTBODY)
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    CloseDatabase = newBody ? newBody->GetCloseDatabase() : 0;
    FTSearchScore = newBody ? newBody->GetFTSearchScore() : 0;
    QDNote::operator=(static_cast<QDNoteBody*>(newBody));
    return *this;
}

void QDDocument::ValidateNoteType(DWORD notetype) const
{
    if (!IsDocumentClass(notetype))
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
}

void QDDocument::ValidateNoteType(const QDNoteBody* note) const
{
    if (note && note->GetClassID() != QDCLASSID_QDDOCUMENTBODY)
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
}

void QDDocument::ValidateNoteType(const QDNote& other) const
{
    switch (other.GetClassID()) {
    case QDCLASSID_QDDOCUMENT:
    case QDCLASSID_QDNOTE:
    case QDCLASSID_QDMAILMESSAGE:
    case QDCLASSID_QDCALENDARENTRY:
        ValidateNoteType(other.GetNoteBody());
        return;
    default:
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    }
}

QDRESULT QDDocument::Open(DWORD flags)
{
    if (body())
        return body()->Open(flags);
    QDRESULT status = OpenBody(flags);
    if (status != 0)
        return QDReport(status);
    if (QDNoteBody* made = body(); made && made->GetClassID() == QDCLASSID_QDDOCUMENTBODY) {
        QDDocumentBody* document = static_cast<QDDocumentBody*>(made);
        document->SetCloseDatabase(CloseDatabase);
        document->SetFTSearchScore(FTSearchScore);
    }
    return 0;
}

void QDDocument::SetCloseDatabase(int on)
{
    CloseDatabase = on;
    if (QDNoteBody* note = body(); note && note->GetClassID() == QDCLASSID_QDDOCUMENTBODY)
        static_cast<QDDocumentBody*>(note)->SetCloseDatabase(on);
}

DWORD QDDocument::GetFTSearchScore() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return FTSearchScore;
}

QDDocumentBody* QDDocument::DocumentBody() const
{
    QDNoteBody* note = ForwardValueUnless(NoteStatus(), [](QDNoteBody* body) { return body; });
    if (note->GetClassID() != QDCLASSID_QDDOCUMENTBODY)
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    return static_cast<QDDocumentBody*>(note);
}

QDRESULT QDDocument::DocumentStatus(QDDocumentBody** out) const
{
    *out = nullptr;
    if (QDRESULT status = NoteStatus())
        return QDReport(status);
    QDNoteBody* note = body();
    if (note->GetClassID() != QDCLASSID_QDDOCUMENTBODY)
        return QDReport(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    *out = static_cast<QDDocumentBody*>(note);
    return 0;
}

int QDDocument::IsAbstracted() const { return DocumentBody()->IsAbstracted(); }
QDText QDDocument::GetCategories() const { return DocumentBody()->GetCategories(); }

#define QDDOCUMENT_FORWARD(call)                       \
    QDDocumentBody* document = nullptr;                \
    if (QDRESULT status = DocumentStatus(&document))   \
        return status;                                 \
    return document->call;

QDRESULT QDDocument::SetFormNote(const QDString& name) const { QDDOCUMENT_FORWARD(SetForm(name)) }
QDRESULT QDDocument::SetFormNote(const QDText& names) const { QDDOCUMENT_FORWARD(SetForm(names)) }
QDRESULT QDDocument::GetFormNote(QDString* name) const { QDDOCUMENT_FORWARD(GetForm(name)) }
QDRESULT QDDocument::GetFormNote(QDForm* form) const { QDDOCUMENT_FORWARD(GetForm(form)) }
QDRESULT QDDocument::Send(int storeform) const { QDDOCUMENT_FORWARD(Send(storeform)) }
QDRESULT QDDocument::SendTo(const QDText& recipients, int storeform) const
{
    QDDOCUMENT_FORWARD(SendTo(recipients, storeform))
}
QDRESULT QDDocument::SendTo(const QDString& recipients, int storeform) const
{
    QDDOCUMENT_FORWARD(SendTo(recipients, storeform))
}

QDRESULT QDDocumentBody::ComputeWithForm(int continueonerror)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (QDRESULT synced = Sync())
        return QDReport(synced);
    STATUS status = PcNoteComputeWithForm(NoteHandle, NULLHANDLE, continueonerror ? COMPUTE_CONTINUE_ON_ERROR : 0,
                                          nullptr, nullptr);
    // The computed note may have items the cache does not know: it is rebuilt in either case.
    QDRESULT refreshed = RefreshItems();
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    return refreshed;
}

QDRESULT QDDocument::ComputeWithForm(int continueonerror) const { QDDOCUMENT_FORWARD(ComputeWithForm(continueonerror)) }
