/*
 * qdmailmsg.cpp: mail messages built from a document: a forward, replies with or without the
 * original's text, to the sender or to all, and meeting notices, made in the user's mail database.
 * It sends and saves nothing: each message is left open and unsaved for the program to finish.
 */
#include <cstring>
#include <string>
#include <memory>

#include "qddb.h"
#include "qdform.h"
#include "qdmail.h"
#include "qdrtext.h"
#include "qdsession.h"

#include "pccompound.h"
#include "pcnet.h"
#include "pcnote.h"
#include "pctext.h"

namespace {

// SetUpFields compares exactly the first four bytes with this text, so the blank counts as part of
// the prefix. A new length here needs the literal 4s there changed too.
const char* const ReplyPrefix = "Re: ";
const char* const ForwardLineBefore = "---------------------- ";       // 22 hyphens and a blank
const char* const ForwardLineAfter = " ---------------------------\n";  // a blank, 27 hyphens
const DWORD OpeningFont = 0x0A000001u;                                   // face 1, 10 points
const DWORD HyphenFont = 0x0A0B0001u;                                    // colour 11
const DWORD HeaderFont = 0x080B0001u;                                    // colour 11, 8 points

// Relies on the order of the enumeration: every value up to the reply-to-all with history passes,
// and beyond that only the invitation. A new type placed after these is refused until it is named
// here.
bool ValidMessageType(QDMAILMSGTYPE type)
{
    return type <= QDMAILMSGTYPE_REPLY_TO_ALL_WITH_HISTORY || type == QDMAILMSGTYPE_INVITATION;
}

/* The user's mail database, from the location document or the settings. */
[[nodiscard]] QDRESULT UserMailDatabase(QDPellumSession* session, QDDatabase* db)
{
    return session->GetMailDatabase(db);
}

/* A platform status of the rich-text building, with the context discarded. */
[[nodiscard]] QDRESULT Discarded(HCOMPOUND context, STATUS status)
{
    // Clean-up after a failure already reported: that first failure is what the caller gets.
    PcCompoundDiscard(context);
    // The context is gone after this call, so a caller must return at once and not touch it again.
    return QDPlatformStatus(status);
}

}  // namespace

// Builds the whole message in memory. Failure is reported through status, and a thrown QDRESULT is
// turned into one as well, so the creator has a single thing to test before it cleans up.
QDDocumentBody::QDDocumentBody(QDDocumentBody* source, QDDatabaseBody* db, QDRESULT* status, QDMAILMSGTYPE type)
    : QDNoteBody(db, NOTE_CLASS_DOCUMENT, status)
{
    QDAssert(ValidMessageType(type) && source != nullptr, "valid type && source", __FILE__, __LINE__);
    InitDocument();
    if (*status)
        return;
    // Must be set before the two set-up steps, since both read it to choose the form, the
    // recipients and the forward line.
    MailMessageType = type;
    try {
        *status = SetUpFields(source);
        if (*status == 0) {
            // Plain replies get an empty rich-text Body. The other types, forward and invitation
            // included, take the original's content through SetUpBodyItem.
            if (type == QDMAILMSGTYPE_REPLY || type == QDMAILMSGTYPE_REPLY_TO_ALL) {
                QDRichText body;
                *status = QDNoteBody::CreateItem(QDString("Body"), &body, ITEM_SIGN | ITEM_SEAL, QDITEMOPTION_ADD);
            } else {
                *status = SetUpBodyItem(source);
            }
        }
    } catch (QDRESULT thrown) {
        *status = thrown;
    }
}

// The options work as two bits that index the table: 1 adds the history, 2 addresses everybody. So
// 0 is a plain reply, 2 a reply to all without the text, and 3 a reply to all with it.
QDRESULT QDDocumentBody::CreateReplyMessage(QDMailMessage* message, WORD options)
{
    static const QDMAILMSGTYPE Types[4] = {QDMAILMSGTYPE_REPLY, QDMAILMSGTYPE_REPLY_WITH_HISTORY,
                                           QDMAILMSGTYPE_REPLY_TO_ALL, QDMAILMSGTYPE_REPLY_TO_ALL_WITH_HISTORY};
    if (options > 3)
        return QDReport(QDERR_INVALID_PARAMETER);
    return CreateMailMessage(Types[options], message);
}

// Writes to message only on success; after a failure the caller's handle is as it was.
QDRESULT QDDocumentBody::CreateMailMessage(QDMAILMSGTYPE type, QDMailMessage* message)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    QDAssert(ValidMessageType(type), "valid mail message type", __FILE__, __LINE__);
    if (!message)
        return QDReport(QDERR_NULL_POINTER);
    // Bodies keep their session as const; what is asked of it here is the session's own work.
    QDPellumSession* session = const_cast<QDPellumSession*>(GetSession());
    QDDatabase mail;
    QDRESULT status = UserMailDatabase(session, &mail);
    if (status)
        return QDReport(status);
    status = mail.Open(session->GetDatabaseOpenFlags());
    if (status && status != QDWARN_ALREADY_OPEN)
        return QDReport(status);
    // An already open database gives a warning, which is not zero. It is cleared here because the
    // same variable goes to the constructor, and any value left in it would be read as a failed
    // construction.
    status = 0;
    auto made = std::make_unique<QDDocumentBody>(this, mail.GetDatabaseBody(), &status, type);
    if (status) {
        // The body was made on this database, so it is destroyed before the database is closed.
        made.reset();
        mail.Close();
        return QDReport(status);
    }
    *message = made.release();
    return 0;
}

// Subject and form are set for each type. Forwards and invitations return after that, with the
// subject unchanged and no recipients; only replies go on to the prefix, SendTo and CopyTo.
QDRESULT QDDocumentBody::SetUpFields(QDDocumentBody* source)
{
    QDAssert(source && MailMessageType != QDMAILMSGTYPE_MEMO && MailMessageType != QDMAILMSGTYPE_DOCUMENT,
             "source && a message type", __FILE__, __LINE__);
    QDString subjectName("Subject");
    QDText subject;
    QDRESULT status = 0;
    if (source->HasItem(subjectName)) {
        QDItem original;
        if ((status = source->GetItem(subjectName, &original)))
            return status;
        // The handle returned in subject stands for the message's new item, so the later change of
        // its first entry alters the message and needs no separate write.
        if ((status = QDNoteBody::CreateItem(original, QDITEMOPTION_REPLACE, &subject)))
            return status;
    } else {
        QDText empty;
        empty << QDString("");
        if ((status = QDNoteBody::CreateItem(subjectName, empty, 0x0005, QDITEMOPTION_REPLACE, &subject)))
            return status;
    }
    if (MailMessageType == QDMAILMSGTYPE_FORWARD)
        return SetForm(QDString("Memo"));
    if (MailMessageType == QDMAILMSGTYPE_INVITATION)
        return SetForm(QDString("Notice"));
    bool history = MailMessageType == QDMAILMSGTYPE_REPLY_WITH_HISTORY ||
                   MailMessageType == QDMAILMSGTYPE_REPLY_TO_ALL_WITH_HISTORY;
    if ((status = SetForm(QDString(history ? "Reply With History" : "Reply"))))
        return status;

    // "Re: " goes in front unless the subject starts with it already.
    QDString first = subject.GetCount() ? (QDString)subject[0] : QDString("");
    // The length test comes first, so that four bytes are there to compare. "Budget" becomes "Re:
    // Budget", "Re: Budget" stays, and a bare "Re:" of three bytes becomes "Re: Re:".
    if (first.GetBufLength() < 4 || PcTextCompare(first.GetBuf(), 4, ReplyPrefix, 4, 0) != 0) {
        std::string prefixed = std::string(ReplyPrefix) + std::string(first.GetBuf(), first.GetBufLength());
        QDString entry(QDPlatformText(prefixed.c_str()), (DWORD)prefixed.size());
        // An empty list has no entry 0 to assign to, so the prefix is appended as its first entry.
        if (subject.GetCount())
            subject[0] = entry;
        else
            subject << entry;
    }

    QDString fromName("From");
    // A reply takes its addressee from this item, so an original without it cannot be answered.
    // Forwards and invitations have returned by now and do not need it.
    if (!source->HasItem(fromName))
        return QDReport(QDERR_INVALID_MAIL_MESSAGE);
    QDItem from;
    if ((status = source->GetItem(fromName, &from)))
        return status;
    QDText sendTo;
    if ((status = QDNoteBody::CreateItem(QDString("SendTo"), from, from.GetFlags(), QDITEMOPTION_REPLACE, &sendTo)))
        return status;
    QDString domainName("FromDomain");
    if (source->HasItem(domainName)) {
        QDText domain;
        if ((status = source->GetItem(domainName, &domain)))
            return status;
        QDString first = domain.GetCount() ? (QDString)domain[0] : QDString("");
        // Only the first entries are joined: a sender "Clerk" with the domain "Sales" gives "Clerk
        // @ Sales". An empty domain leaves the sender as it was copied.
        if (first.GetLength() && sendTo.GetCount()) {
            QDString sender = sendTo[0];
            std::string joined = std::string(sender.GetBuf(), sender.GetBufLength()) + " @ " +
                                 std::string(first.GetBuf(), first.GetBufLength());
            sendTo[0] = QDString(QDPlatformText(joined.c_str()), (DWORD)joined.size());
        }
    }
    // The original's SendTo entries come first, then its CopyTo entries, all in the reply's
    // CopyTo. The author of the original is already in SendTo.
    if (MailMessageType == QDMAILMSGTYPE_REPLY_TO_ALL || MailMessageType == QDMAILMSGTYPE_REPLY_TO_ALL_WITH_HISTORY) {
        QDText all;
        for (const char* name : {"SendTo", "CopyTo"}) {
            QDString item(name);
            if (!source->HasItem(item))
                continue;
            QDText list;
            if ((status = source->GetItem(item, &list)))
                return status;
            all << list;
        }
        // With neither item in the original nothing was appended, and the list has no body yet.
        // One empty entry gives CreateItem a list to store.
        if (!all.GetItemBody())
            all << QDString("");
        if ((status = QDNoteBody::CreateItem(QDString("CopyTo"), all, 0x0045, QDITEMOPTION_REPLACE, nullptr)))
            return status;
    }
    return 0;
}

// Builds Body with the platform's compound text calls, which work on the notes and not on the
// cached items. Hence the order: sync both notes, build and close the text, refresh the cache,
// then correct the references in the new Body.
QDRESULT QDDocumentBody::SetUpBodyItem(QDDocumentBody* source)
{
    {
        QDDocument handle;
        handle = source;
        // Counts as success, but no Body item is made at all, unlike a plain reply, which has an
        // empty one.
        if (QDMailMessage(handle).GetPreventCopying())
            return 0;  // the original may not be copied: the message goes without its text
    }
    if (QDRESULT synced = Sync())
        return synced;
    // The original's note is read directly further down, so its cached changes must be in the note
    // by then or the copy would lack them.
    if (QDRESULT synced = source->Sync())
        return synced;
    HCOMPOUND context = 0;
    // From here until the context is closed, each failing step has to leave through Discarded, or
    // the context would be left behind.
    if (STATUS status = PcCompoundCreate(NoteHandle, "Body", &context))
        return QDPlatformStatus(status);
    COMPOUNDSTYLE style;
    PcCompoundStyleInit(&style);
    DWORD styleid = 0;
    if (STATUS status = PcCompoundDefineStyle(context, "Normal", &style, &styleid))
        return Discarded(context, status);
    // An empty paragraph keeps the first line of the message free, above the forward line or the
    // original's text.
    if (STATUS status = PcCompoundAddParagraph(context, styleid, OpeningFont, "", 0, 0))
        return Discarded(context, status);
    if (MailMessageType == QDMAILMSGTYPE_FORWARD) {
        // Bodies keep their session as const; what is asked of it here is the session's own work.
        QDPellumSession* session = const_cast<QDPellumSession*>(GetSession());
        QDString user = session->GetUserNameText();
        char abbreviated[256] = {0};
        WORD length = 0;
        // If the name cannot be abbreviated, the full user name is used, so this step never fails
        // the forward.
        std::string name = PcNameAbbreviate(nullptr, 0, user.GetBuf(), abbreviated, sizeof abbreviated, &length) == 0
                               ? std::string(abbreviated, length)
                               : std::string(user.GetBuf(), user.GetBufLength());
        QDString when = session->GetCurrentDatetime();
        std::string header = "Forwarded by " + name + " on " + std::string(when.GetBuf(), when.GetBufLength());
        // The line is added in three pieces because the hyphens and the header differ in font.
        // Each piece is added only if the one before succeeded, and only the last carries the
        // paragraph flags.
        STATUS status = PcCompoundAddText(context, styleid, HyphenFont, ForwardLineBefore,
                                          (DWORD)std::strlen(ForwardLineBefore), "\r\n", 0, 0);
        if (!status)
            status = PcCompoundAddText(context, styleid, HeaderFont, header.data(), (DWORD)header.size(), "\r\n", 0, 0);
        if (!status)
            status = PcCompoundAddText(context, styleid, HyphenFont, ForwardLineAfter,
                                       (DWORD)std::strlen(ForwardLineAfter), "\r\n", COMP_PARA_LINE | COMP_PARA_AFTER,
                                       0);
        if (status)
            return Discarded(context, status);
    }
    if (STATUS status = PcCompoundAddNote(context, source->GetNoteHandle(), 0, 0))
        return Discarded(context, status);
    if (STATUS status = PcCompoundClose(context, 0, 0, 0, 0))
        return QDPlatformStatus(status);
    // Body was written behind the item cache, and the lookup below finds it only after this
    // refresh.
    if (QDRESULT refreshed = RefreshItems())
        return refreshed;
    QDItemBody* body = GetItemBody("Body", 4);
    QDAssert(body && body->GetClassID() == QDCLASSID_QDRICHTEXTBODY, "the new Body", __FILE__, __LINE__);

    // The copied records name the faces and links of the source: bring them into the message.
    QDItemBody* fonts = source->GetItemBody("$Fonts", 6);
    QDForm form;
    // A form that cannot be had only means there are no fonts to bring, also when failures throw.
    try {
        // The form is tried only when the original has no font table of its own. The pointer found
        // here belongs to the form's note, so the form has to stay open until FixupReferences has
        // used it.
        if (!fonts && source->GetForm(&form) == 0 && form.Open() == 0 && form.GetNoteBody())
            fonts = form.GetNoteBody()->GetItemBody("$Fonts", 6);
    } catch (QDRESULT) {
        fonts = nullptr;
    }
    // Guards the cast below: an item of this name but of another class is treated as no font
    // table.
    if (fonts && fonts->GetClassID() != QDCLASSID_QDFONTTABLEBODY)
        fonts = nullptr;
    QDItemBody* links = source->GetItemBody("$Links", 6);
    QDRESULT status = static_cast<QDRichTextBody*>(body)->FixupReferences(reinterpret_cast<QDFontTableBody*>(fonts),
                                                                            links, source);
    // The form is open only if it was needed for the fonts. It is closed whether or not the
    // correction succeeded, and the result of the correction is returned afterwards.
    if (!form.IsNull() && form.IsOpen())
        form.Close();
    return status;
}

/* ---- The handle's forwarders ---- */

QDRESULT QDDocument::CreateReplyMessage(QDMailMessage* message, WORD options) const
{
    // Filled by DocumentStatus, and used only when that returns zero; otherwise its status goes
    // back and no message is made.
    QDDocumentBody* document = nullptr;
    if (QDRESULT status = DocumentStatus(&document))
        return status;
    return document->CreateReplyMessage(message, options);
}

QDRESULT QDDocument::CreateForwardMessage(QDMailMessage* message) const
{
    QDDocumentBody* document = nullptr;
    if (QDRESULT status = DocumentStatus(&document))
        return status;
    return document->CreateMailMessage(QDMAILMSGTYPE_FORWARD, message);
}

QDRESULT QDDocument::CreateInvitationMessage(QDMailMessage* message) const
{
    QDDocumentBody* document = nullptr;
    if (QDRESULT status = DocumentStatus(&document))
        return status;
    return document->CreateMailMessage(QDMAILMSGTYPE_INVITATION, message);
}
