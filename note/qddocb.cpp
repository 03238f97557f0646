/*
 * qddocb.cpp: documents as far as creating them needs: the document body over an open note or for
 * a new note, its form name, and the document handle's type checks.
 */
#include <string>

#include "qddoc.h"

namespace {

bool IsDocumentClass(DWORD notetype)
{
    return ((notetype & 0xFFFFu) & QDDOCUMENT_CLASS_BITS) != 0;
}

}  // namespace

QDDocumentBody::QDDocumentBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status)
    : QDNoteBody(notehandle, db, status), MailMessageType(QDMAILMSGTYPE_DOCUMENT)
{
    if (*status == 0 && !IsDocumentClass(NoteClass))
        *status = QDERR_INCORRECT_NOTE_TYPE_SPECIFIED;
}

QDDocumentBody::QDDocumentBody(QDDatabaseBody* db, QDRESULT* status, QDMAILMSGTYPE type)
    : QDNoteBody(db, NOTE_CLASS_DOCUMENT, status), MailMessageType(QDMAILMSGTYPE_DOCUMENT)
{
    // Memos need the rich-text layer; only ordinary documents are made here.
    QDAssert(type == QDMAILMSGTYPE_DOCUMENT, "type == QDMAILMSGTYPE_DOCUMENT", __FILE__, __LINE__);
}

QDRESULT QDDocumentBody::SetForm(const QDString& name)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (name.IsNull())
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
    std::string value = lengths + texts;
    if (value.size() + 2 > MAXVALUELENGTH)
        return QDReport(QDERR_STRING_TOO_LONG);
    // Cached changes go into the note first so that the rebuilt cache loses none of them.
    QDRESULT result = Sync();
    if (result)
        return result;
    while (PcItemDelete(NoteHandle, "Form", 4) == NOERROR) {
    }
    STATUS status = PcItemAppend(NoteHandle, ITEM_SUMMARY, "Form", 4, TYPE_TEXT_LIST, value.data(),
                                 (DWORD)value.size());
    Modified = TRUE;
    QDRESULT refreshed = RefreshItems();
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    return refreshed;
}

QDDocument& QDDocument::operator=(QDDocumentBody* newBody)
{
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
    // Notes opened through a plain note handle still get plain bodies; a document's note class is
    // what makes it one.
    if (note && note->GetClassID() != QDCLASSID_QDDOCUMENTBODY && !IsDocumentClass(note->GetNoteClass()))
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

namespace {

QDDocumentBody* OpenDocumentBody(const QDDocument& doc, QDRESULT* status)
{
    *status = 0;
    if (doc.IsNull())
        *status = QDERR_NO_BODY;
    else if (!doc.GetNoteBody() || doc.GetNoteBody()->GetClassID() != QDCLASSID_QDDOCUMENTBODY)
        *status = QDERR_NOTE_NOT_OPEN;
    return *status ? nullptr : static_cast<QDDocumentBody*>(doc.GetNoteBody());
}

}  // namespace

QDRESULT QDDocument::SetFormNote(const QDString& name) const
{
    QDRESULT status = 0;
    QDDocumentBody* document = OpenDocumentBody(*this, &status);
    return document ? document->SetForm(name) : QDReport(status);
}

QDRESULT QDDocument::SetFormNote(const QDText& names) const
{
    QDRESULT status = 0;
    QDDocumentBody* document = OpenDocumentBody(*this, &status);
    return document ? document->SetForm(names) : QDReport(status);
}
