/*
 * qdmail.cpp: mail. The header items of a mail message (recipients, subject, sender, date sent,
 * the one-letter flags) and the sending of a document: stamped with sender and time, and a copy
 * with its "Recipients" deposited into "mail.box". It delivers nothing; the router does. Its rule:
 * what is deposited is a copy, so the program's document keeps its own items as they were.
 */
#include <cstring>
#include <string>
#include <vector>

#include "qddb.h"
#include "qddts.h"
#include "qdmail.h"
#include "qdrtext.h"
#include "qdsession.h"

#include "pcnote.h"

namespace {

const char* const RecipientItems[] = {"SendTo", "CopyTo", "BlindCopyTo"};
/* Names items carry the names flag, so that readers and the router see them as names; blind
 * copies are no summary item, so views never show them. */
const WORD RecipientFlags[] = {0x0045, 0x0045, 0x0044};

const char* const MoodLetters = "NPCRTFGJYQM";
const char* const ReportLetters = "BCDTRN";

const char* RecipientItem(QDRECIPIENTTYPE type)
{
    QDAssert(type <= QDRECIPIENTTYPE_BCC, "type <= QDRECIPIENTTYPE_BCC", __FILE__, __LINE__);
    return RecipientItems[type];
}

/* A stand-alone text list of the entries in their stored form (a line feed is a zero byte), built
 * whole so that empty entries count as entries. */
[[nodiscard]] QDRESULT ListOf(const std::vector<std::string>& entries, QDText* out)
{
    std::string lengths, texts;
    auto word = [](std::string& to, size_t v) {
        to.push_back((char)(v & 0xFF));
        to.push_back((char)((v >> 8) & 0xFF));
    };
    word(lengths, entries.size());
    for (std::string text : entries) {
        for (char& c : text)
            if (c == '\n')
                c = 0;
        word(lengths, text.size());
        texts += text;
    }
    std::string value = lengths + texts;
    if (entries.size() > 0xFFFF || value.size() + 2 > MAXVALUELENGTH)
        return QDReport(QDERR_STRING_TOO_LONG);
    out->Assign(nullptr, new QDTextBody(value.data(), TYPE_TEXT_LIST, (WORD)value.size()));
    return 0;
}

/* An empty list handle holds no value at all: it is stored as one empty entry. */
[[nodiscard]] QDRESULT ListOrEmptyEntry(const QDText& list, QDText* out)
{
    if (list.GetItemBody()) {
        *out = list;
        return 0;
    }
    return ListOf({std::string()}, out);
}

}  // namespace

/* ---- Header items ---- */

QDRESULT QDMailMessage::Check() const
{
    QDRESULT status = NoteStatus();
    // A handle bound to no note has no note id to read: that is thrown whatever the flag says.
    if (status == QDERR_NO_BODY)
        QDThrow(status);
    return QDReport(status);
}

QDRESULT QDMailMessage::SetRecipients(QDRECIPIENTTYPE type, const QDText& list)
{
    const char* item = RecipientItem(type);
    if (QDRESULT status = Check())
        return status;
    QDText value;
    if (QDRESULT status = ListOrEmptyEntry(list, &value))
        return status;
    return CreateItem(QDString(item), value, RecipientFlags[type], QDITEMOPTION_REPLACE, nullptr);
}

QDRESULT QDMailMessage::SetRecipients(QDRECIPIENTTYPE type, const QDString& names)
{
    RecipientItem(type);
    if (QDRESULT status = Check())
        return status;
    if (!names.GetBodyPointer())
        return SetRecipients(type, QDText());
    // Every comma splits, blanks stay: "a, b," is "a", " b" and "".
    std::vector<std::string> entries;
    std::string text(names.GetBuf(), names.GetBufLength());
    for (size_t start = 0;;) {
        size_t comma = text.find(',', start);
        entries.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    QDText list;
    if (QDRESULT status = ListOf(entries, &list))
        return status;
    return SetRecipients(type, list);
}

QDRESULT QDMailMessage::GetTextItem(const char* name, QDText* list)
{
    if (QDRESULT status = Check())
        return status;
    if (!list)
        return QDReport(QDERR_NULL_POINTER);
    QDString item(name);
    if (!HasItem(item)) {
        *list = QDText();
        return QDWARN_NOT_FOUND;
    }
    return GetItem(item, list);
}

QDRESULT QDMailMessage::GetRecipients(QDRECIPIENTTYPE type, QDText* list)
{
    return GetTextItem(RecipientItem(type), list);
}

QDRESULT QDMailMessage::SetSubject(const QDString& subject)
{
    if (QDRESULT status = Check())
        return status;
    QDText list;
    if (QDRESULT status = ListOf({std::string(subject.GetBuf(), subject.GetBufLength())}, &list))
        return status;
    return SetSubject(list);
}

QDRESULT QDMailMessage::SetSubject(const QDText& subject)
{
    if (QDRESULT status = Check())
        return status;
    QDText value;
    if (QDRESULT status = ListOrEmptyEntry(subject, &value))
        return status;
    return CreateItem(QDString("Subject"), value, 0x0005, QDITEMOPTION_REPLACE, nullptr);
}

QDRESULT QDMailMessage::GetSubject(QDText* subject)
{
    return GetTextItem("Subject", subject);
}

QDRESULT QDMailMessage::GetSender(QDString* sender)
{
    if (QDRESULT status = Check())
        return status;
    if (!sender)
        return QDReport(QDERR_NULL_POINTER);
    QDText from;
    QDRESULT status = GetTextItem("From", &from);
    if (status == QDWARN_NOT_FOUND) {
        *sender = QDString("");
        return status;
    }
    if (status)
        return QDReport(status);
    *sender = from.GetCount() ? (QDString)from[0] : QDString("");
    return 0;
}

QDRESULT QDMailMessage::GetDateSent(QDDatetime* sent)
{
    if (QDRESULT status = Check())
        return status;
    if (!sent)
        return QDReport(QDERR_NULL_POINTER);
    QDString item("PostedDate");
    if (!HasItem(item)) {
        *sent = QDDatetime();
        return QDWARN_NOT_FOUND;
    }
    QDDatetimes dates;
    if (QDRESULT status = GetItem(item, &dates))
        return status;
    *sent = dates.GetCount() ? dates[0] : QDDatetime();
    return 0;
}

QDRESULT QDMailMessage::GetBody(QDRichText* body)
{
    if (QDRESULT status = Check())
        return status;
    if (!body)
        return QDReport(QDERR_NULL_POINTER);
    QDString item("Body");
    if (!HasItem(item)) {
        body->DeleteBody();
        return QDWARN_NOT_FOUND;
    }
    return GetItem(item, body);
}

QDRESULT QDMailMessage::SetReturnReceipt(int on)
{
    if (QDRESULT status = Check())
        return status;
    QDString item("ReturnReceipt");
    if (on)
        return SetCharValue(item, '1');
    return HasItem(item) ? DeleteItem(item) : 0;
}

int QDMailMessage::GetReturnReceipt() const
{
    QDRESULT status = Check();
    if (status)
        QDThrow(status);
    return GetCharValue(QDString("ReturnReceipt")) == '1';
}

QDRESULT QDMailMessage::SetPreventCopying(int on)
{
    if (QDRESULT status = Check())
        return status;
    QDString item("$KeepPrivate");
    if (on)
        return SetCharValue(item, '1');
    return HasItem(item) ? DeleteItem(item) : 0;
}

int QDMailMessage::GetPreventCopying() const
{
    if (QDRESULT status = Check())
        QDThrow(status);
    // HasItem and GetItem have no const form on the handle; this getter only reads the items.
    QDMailMessage& self = const_cast<QDMailMessage&>(*this);
    QDString item("$KeepPrivate");
    if (!self.HasItem(item))
        return FALSE;
    QDText value;
    if (QDRESULT status = self.GetItem(item, &value))
        QDThrow(status);
    if (!value.GetCount())
        return FALSE;
    QDString first = value[0];
    return std::strpbrk(first.GetBuf(), "12") != nullptr;
}

int QDMailMessage::IsSentByAgent() const
{
    if (QDRESULT status = Check())
        QDThrow(status);
    // HasItem and GetItem have no const form on the handle; this getter only reads the items.
    return const_cast<QDMailMessage&>(*this).HasItem(QDString("$AssistMail")) ? TRUE : FALSE;
}

QDRESULT QDMailMessage::SetLetter(const char* item, const char* letters, BYTE value)
{
    if (QDRESULT status = Check())
        return status;
    if (value >= std::strlen(letters))
        return QDReport(QDERR_INVALID_PARAMETER);
    return SetCharValue(QDString(item), letters[value]);
}

BYTE QDMailMessage::GetLetter(const char* item, const char* letters) const
{
    char c = GetCharValue(QDString(item));
    const char* at = c ? std::strchr(letters, c) : nullptr;
    return at ? (BYTE)(at - letters) : 0;
}

QDRESULT QDMailMessage::SetMoodStamp(QDMOODSTAMP stamp) { return SetLetter("SenderTag", MoodLetters, stamp); }
QDMOODSTAMP QDMailMessage::GetMoodStamp() const { return (QDMOODSTAMP)GetLetter("SenderTag", MoodLetters); }
QDRESULT QDMailMessage::SetDeliveryReport(QDDELIVERYREPORT report)
{
    return SetLetter("DeliveryReport", ReportLetters, report);
}
QDDELIVERYREPORT QDMailMessage::GetDeliveryReport() const
{
    return (QDDELIVERYREPORT)GetLetter("DeliveryReport", ReportLetters);
}
QDRESULT QDMailMessage::SetMailImportance(QDMAILIMPORTANCE importance)
{
    return SetLetter("Importance", "123", importance);
}
QDMAILIMPORTANCE QDMailMessage::GetMailImportance() const
{
    char c = GetCharValue(QDString("Importance"));
    return c == '1' ? QDMAILIMPORTANCE_HIGH : c == '3' ? QDMAILIMPORTANCE_LOW : QDMAILIMPORTANCE_NORMAL;
}
QDRESULT QDMailMessage::SetDeliveryPriority(QDDELIVERYPRIORITY priority)
{
    return SetLetter("DeliveryPriority", "HNL", priority);
}
QDDELIVERYPRIORITY QDMailMessage::GetDeliveryPriority() const
{
    char c = GetCharValue(QDString("DeliveryPriority"));
    return c == 'H' ? QDDELIVERYPRIORITY_HIGH : c == 'L' ? QDDELIVERYPRIORITY_LOW : QDDELIVERYPRIORITY_NORMAL;
}

char QDMailMessage::GetCharValue(const QDString& name) const
{
    // HasItem and GetItem have no const form on the handle; this getter only reads the items.
    QDMailMessage& self = const_cast<QDMailMessage&>(*this);
    if (!self.HasItem(name))
        return 0;
    QDText value;
    if (QDRESULT status = self.GetItem(name, &value))
        QDThrow(status);
    if (!value.GetCount())
        return 0;
    QDString first = value[0];
    return first.GetBufLength() == 1 ? first.GetBuf()[0] : 0;
}

QDRESULT QDMailMessage::SetCharValue(const QDString& name, char c) const
{
    char text[2] = {c, 0};
    QDString entry(text);  // native text, translated as every native string is
    QDText list;
    if (QDRESULT status = ListOf({std::string(entry.GetBuf(), entry.GetBufLength())}, &list))
        return status;
    // Declared const in the published interface, which programs compile against; the item is
    // written to the note the handle names, not to the handle itself.
    return const_cast<QDMailMessage&>(*this).CreateItem(name, list, 0x0004, QDITEMOPTION_REPLACE, nullptr);
}

/* ---- Sending ---- */

QDRESULT QDDocumentBody::Send(int storeform)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    // Bodies keep their session as const; what is asked of it here is the session's own work.
    QDPellumSession* session = const_cast<QDPellumSession*>(GetSession());
    QDText from;
    QDRESULT status = 0;
    try {
        from << session->GetUserNameText();
    } catch (QDRESULT thrown) {
        return QDReport(thrown);
    }
    status = CreateItem(QDString("From"), from, 0x0045, QDITEMOPTION_REPLACE, nullptr);
    if (status)
        return QDReport(status);
    QDDatetimes posted;
    try {
        posted << session->GetCurrentDatetime();
    } catch (QDRESULT thrown) {
        return QDReport(thrown);
    }
    status = CreateItem(QDString("PostedDate"), posted, 0x0004, QDITEMOPTION_REPLACE, nullptr);
    if (status)
        return QDReport(status);
    status = MailThisNote(storeform);
    if (status) {
        // The send's own failure is what the caller hears: taking the stamp back is best effort, so
        // neither its status nor a throw of it may replace that failure.
        try {
            QDThrowAllErrorsScope quiet(0);
            (void)DeleteItem(QDString("PostedDate"), TRUE);
        } catch (QDRESULT) {
            // thrown whatever the switch says (a damaged item): the stamp stays, the failure holds
        }
        return QDReport(status);
    }
    return 0;
}

QDRESULT QDDocumentBody::SendTo(const QDString& recipients, int storeform)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (recipients.IsNull() || recipients.GetLength() == 0)
        return QDReport(QDERR_NULL_STRING);
    QDMailMessage message;
    message = this;
    if (QDRESULT status = message.SetRecipients(QDRECIPIENTTYPE_PRIMARY, recipients))
        return QDReport(status);
    return Send(storeform);
}

QDRESULT QDDocumentBody::SendTo(const QDText& recipients, int storeform)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (recipients.GetCount() == 0)
        return QDReport(QDERR_NULL_POINTER);
    QDMailMessage message;
    message = this;
    if (QDRESULT status = message.SetRecipients(QDRECIPIENTTYPE_PRIMARY, recipients))
        return QDReport(status);
    return Send(storeform);
}

QDRESULT QDDocumentBody::MailThisNote(int storeform)
{
    // Bodies keep their session as const; what is asked of it here is the session's own work.
    QDPellumSession* session = const_cast<QDPellumSession*>(GetSession());
    QDString server;
    QDDatabaseBody* home = GetDatabaseBody();
    // A message the library built goes out from its own mail database's server; any other
    // document from the user's mail server.
    if (MailMessageType == QDMAILMSGTYPE_DOCUMENT)
        server = session->GetMailServer();
    else if (home)
        server = home->GetServer();
    QDDatabase router;
    QDRESULT status = session->GetDatabase(QDString("mail.box"), &router, server);
    if (status)
        return status;
    status = router.Open(session->GetDatabaseOpenFlags());
    if (status && status != QDWARN_ALREADY_OPEN)
        return status;
    QDMailMessage copy;
    copy = this;
    status = router.CreateDocument(copy, &copy);
    if (status == 0 && copy.GetNoteBody() == this)
        status = QDERR_INVALID_MAIL_MESSAGE;  // never deposit the original itself
    if (status == 0) {
        QDText recipients;
        status = copy.GetRecipients(QDRECIPIENTTYPE_PRIMARY, &recipients);
        if (status == QDWARN_NOT_FOUND)
            status = QDERR_INVALID_MAIL_MESSAGE;
        QDText all;
        if (status == 0)
            status = copy.CreateItem(QDString("Recipients"), recipients, 0x0004, QDITEMOPTION_REPLACE, &all);
        for (QDRECIPIENTTYPE more : {QDRECIPIENTTYPE_CC, QDRECIPIENTTYPE_BCC}) {
            if (status)
                break;
            QDText list;
            if (copy.GetRecipients(more, &list) == 0)
                all << list;
        }
        if (status == 0 && storeform)
            status = StoreForm(static_cast<QDDocumentBody*>(copy.GetNoteBody()));
        if (status == 0)
            status = copy.Save(0);
        copy.Close();
    }
    router.Close();
    return status;
}
