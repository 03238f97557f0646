/*
 * actionmail.cpp: the messages of simple actions (send mail, send reply, send newsletter, send
 * document). Each is composed when its action runs, from the document as it stands then, as a
 * new note of the "mail.box" of the database's server; the deposit (and the copy kept in the
 * database when the action says so) waits with the list's other effects. Every message carries
 * "$AssistMail", so that a reply action can tell mail an agent sent and keep two agents from
 * answering each other for ever.
 */
#include <strings.h>

#include <cstring>

#include "actions.h"
#include "formula_value.h"
#include "pellum.h"

namespace ipellum {

namespace {

const char* const kSentByAgent = "$AssistMail";
const char* const kRepliedByAgent = "$AssistReplied";

std::string Trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

/* The names of an address field: separated by commas, semicolons or line breaks. */
std::vector<std::string> Names(const std::string& text)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(",;\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string name = Trimmed(text.substr(start, end - start));
        if (!name.empty())
            names.push_back(name);
        start = end + 1;
    }
    return names;
}

std::vector<std::string> Entries(NOTEHANDLE note, const char* item)
{
    std::vector<std::string> entries;
    const WORD count = PcItemTextCount(note, item);
    for (WORD i = 0; i < count; ++i) {
        char text[MAXVALUELENGTH + 1];
        WORD length = PcItemTextEntry(note, item, i, text, sizeof text - 1);
        entries.emplace_back(text, length);
    }
    return entries;
}

std::string Text(NOTEHANDLE note, const char* item)
{
    std::vector<std::string> entries = Entries(note, item);
    return entries.empty() ? std::string() : entries[0];
}

bool Has(NOTEHANDLE note, const char* item)
{
    return PcItemInfo(note, item, (WORD)std::strlen(item), nullptr, nullptr, nullptr, nullptr) == NOERROR;
}

/* The texts of a field of the action: its text, or what its formula gives on the document. */
STATUS FieldTexts(ActionContext& context, const ActionMailField& field, bool names, std::vector<std::string>* texts)
{
    texts->clear();
    if (!field.present)
        return NOERROR;
    if (!field.formula) {
        if (names)
            *texts = Names(field.bytes);
        else
            texts->push_back(field.bytes);
        return NOERROR;
    }
    std::string result;
    if (STATUS status = EvaluateCode(context.doc, field.bytes, &result, nullptr, nullptr))
        return status;
    formula::Value value;
    if (!formula::ValueFromStored(result.data(), result.size(), &value) || value.kind != formula::Kind::Text) {
        context.Note("A formula of the message gave no text");
        return ERR_ACTION_FORMULA;
    }
    for (size_t i = 0; i < value.texts.size(); ++i)
        if (!names || !Trimmed(value.texts[i]).empty())
            texts->push_back(names ? Trimmed(value.texts[i]) : value.texts[i]);
    return NOERROR;
}

std::string Joined(const std::vector<std::string>& texts, const char* between)
{
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i)
        joined += (i ? between : "") + texts[i];
    return joined;
}

STATUS PutText(NOTEHANDLE note, const char* item, const std::vector<std::string>& entries)
{
    if (entries.empty()) {
        STATUS status = PcItemDelete(note, item, (WORD)std::strlen(item));
        return ERR(status) == ERR_ITEM_NOT_FOUND ? NOERROR : status;
    }
    return SetValue(note, item, TextValue(entries));
}

bool SameName(const std::string& a, const std::string& b)
{
    char one[MAXUSERNAME + 1] = {0}, two[MAXUSERNAME + 1] = {0};
    // A name with no canonical form (not a name, or too long) leaves its buffer empty and is
    // compared as it is written.
    (void)PcNameCanonicalize(nullptr, 0, a.c_str(), one, sizeof one, nullptr);
    (void)PcNameCanonicalize(nullptr, 0, b.c_str(), two, sizeof two, nullptr);
    return strcasecmp(one[0] ? one : a.c_str(), two[0] ? two : b.c_str()) == 0;
}

/* The addresses, and "Recipients" the router reads: all of them. */
STATUS Address(NOTEHANDLE message, const std::vector<std::string>& to, const std::vector<std::string>& cc,
               const std::vector<std::string>& bcc)
{
    std::vector<std::string> all = to;
    all.insert(all.end(), cc.begin(), cc.end());
    all.insert(all.end(), bcc.begin(), bcc.end());
    if (all.empty())
        return ERR_ACTION_NO_RECIPIENTS;
    if (STATUS status = PutText(message, "SendTo", to))
        return status;
    if (STATUS status = PutText(message, "CopyTo", cc))
        return status;
    if (STATUS status = PutText(message, "BlindCopyTo", bcc))
        return status;
    return PutText(message, "Recipients", all);
}

/* "From", "PostedDate" and the mark of mail an agent sent. */
STATUS Stamp(NOTEHANDLE message)
{
    char user[MAXUSERNAME + 1] = {0};
    if (STATUS status = PcUserNameCurrent(user))
        return status;
    if (STATUS status = PutText(message, "From", {user}))
        return status;
    TIMEDATE now{};
    PcTimeNow(&now);
    if (STATUS status = SetValue(message, "PostedDate", formula::ValueToStored(formula::Value::Time(now))))
        return status;
    return PutText(message, kSentByAgent, {"1"});
}

/* A link to the document (opened in `view` when it is given) in "DocLink". */
STATUS LinkTo(ActionContext& context, NOTEHANDLE message, const UNID* view)
{
    DBREPLICAINFO replica{};
    ORIGINATORID oid{};
    if (STATUS status = PcDbReplInfoGet(context.db, &replica))
        return status;
    if (STATUS status = PcNoteInfoGet(context.doc, NOTE_OID, &oid))
        return status;
    NOTELINK link{replica.ID, view ? *view : UNID{}, UNID{oid.file, oid.note}};
    unsigned char bytes[64];
    void* cursor = bytes;
    const WORD type = TYPE_NOTELINK_LIST, count = 1;
    PcOdsWrite(&cursor, ODS_WORD, &type, 1);
    PcOdsWrite(&cursor, ODS_LIST, &count, 1);
    PcOdsWrite(&cursor, ODS_TIMEDATE, &link.file, 1);
    PcOdsWrite(&cursor, ODS_UNID, &link.view, 1);
    PcOdsWrite(&cursor, ODS_UNID, &link.note, 1);
    return SetValue(message, "DocLink", std::string((const char*)bytes, (size_t)((unsigned char*)cursor - bytes)));
}

/* A new message in mail.box: a copy of the document without its addresses (include), or a memo. */
STATUS NewMessage(ActionContext& context, bool include, std::shared_ptr<OwnedNote>* message)
{
    std::shared_ptr<OwnedDb> mailbox;
    if (STATUS status = context.Mailbox(&mailbox))
        return status;
    const DBHANDLE box = mailbox->handle;
    *message = std::make_shared<OwnedNote>();
    if (!include) {
        if (STATUS status = PcNoteCreate(box, &(*message)->handle)) {
            (*message)->handle = NULLHANDLE;
            return status;
        }
        return PutText((*message)->handle, "Form", {"Memo"});
    }
    if (STATUS status = CopyAsNew(context.doc, box, message->get()))
        return status;
    for (const char* item : {"SendTo", "CopyTo", "BlindCopyTo", "Recipients", "DeliveredDate", kRepliedByAgent})
        if (STATUS status = PutText((*message)->handle, item, {}))
            return status;
    return NOERROR;
}

/* The message's "Body": the action's text, before the document's own text when it came along (a
 * document's body of another kind, rich text, stays as it is and the text goes without). */
STATUS Body(NOTEHANDLE message, bool included, const std::vector<std::string>& text)
{
    if (text.empty())
        return NOERROR;
    std::string old;
    if (!included || !GetValue(message, "Body", &old))
        return PutText(message, "Body", {Joined(text, "\n")});
    const WORD type = (WORD)((unsigned char)old[0] | ((unsigned char)old[1] << 8));
    if (type != TYPE_TEXT && type != TYPE_TEXT_LIST)
        return NOERROR;
    return PutText(message, "Body", {Joined(text, "\n") + "\n\n" + Joined(Entries(message, "Body"), "\n")});
}

/* The deposit, and the copy the database keeps when the action says so (made now, so that it is
 * the message as composed). */
STATUS Deposit(ActionContext& context, std::shared_ptr<OwnedNote> message, bool save, std::string done)
{
    std::shared_ptr<OwnedNote> kept;
    if (save) {
        kept = std::make_shared<OwnedNote>();
        if (STATUS status = CopyAsNew(message->handle, context.db, kept.get()))
            return status;
        PutText(kept->handle, "Recipients", {});
    }
    // The notes go before the mail.box they belong to, whenever the effect goes.
    struct Held {
        std::shared_ptr<OwnedDb> box;
        std::shared_ptr<OwnedNote> message, kept;
    };
    auto held = std::make_shared<Held>(Held{context.mailbox, std::move(message), std::move(kept)});
    context.effects.push_back({std::move(done), [held]() -> STATUS {
        if (STATUS status = PcNoteUpdate(held->message->handle, 0))
            return status;
        return held->kept ? PcNoteUpdate(held->kept->handle, 0) : NOERROR;
    }, true});
    return NOERROR;
}

/* The addresses, subject and body a mail or newsletter action takes from its fields. */
struct MailFields {
    std::vector<std::string> to, cc, bcc, subject, body;
};

STATUS ReadMailFields(ActionContext& context, const SimpleAction& action, MailFields* mail)
{
    for (auto [field, names, texts] :
         {std::tuple{kMailTo, true, &mail->to}, std::tuple{kMailCopyTo, true, &mail->cc},
          std::tuple{kMailBlindCopyTo, true, &mail->bcc}, std::tuple{kMailSubject, false, &mail->subject},
          std::tuple{kMailBody, false, &mail->body}})
        if (STATUS status = FieldTexts(context, action.fields[field], names, texts))
            return status;
    return NOERROR;
}

/* A new message to the fields' addresses with their subject (when there is one) and body, the
 * document included or not. */
STATUS Compose(ActionContext& context, bool include, const MailFields& mail, std::shared_ptr<OwnedNote>* message)
{
    STATUS status = NewMessage(context, include, message);
    if (!status)
        status = Address((*message)->handle, mail.to, mail.cc, mail.bcc);
    if (!status && !mail.subject.empty())
        status = PutText((*message)->handle, "Subject", {Joined(mail.subject, " ")});
    if (!status)
        status = Body((*message)->handle, include, mail.body);
    return status;
}

STATUS SendMail(ActionContext& context, const SimpleAction& action)
{
    MailFields mail;
    if (STATUS status = ReadMailFields(context, action, &mail))
        return status;
    std::shared_ptr<OwnedNote> message;
    STATUS status = Compose(context, action.flags & SIMPLE_MAIL_INCLUDE, mail, &message);
    if (!status && (action.flags & SIMPLE_MAIL_DOCLINK))
        status = LinkTo(context, message->handle, nullptr);
    if (!status)
        status = Stamp(message->handle);
    if (status)
        return status;
    return Deposit(context, message, action.flags & SIMPLE_MAIL_SAVE, "Sent mail to " + Joined(mail.to, ", "));
}

STATUS SendReply(ActionContext& context, const SimpleAction& action)
{
    if ((action.flags & SIMPLE_REPLY_NOT_TO_AGENTS) && Has(context.doc, kSentByAgent)) {
        context.Note("No reply: the message was sent by an agent");
        return NOERROR;
    }
    if ((action.flags & SIMPLE_REPLY_ONCE) && Has(context.doc, kRepliedByAgent)) {
        context.Note("No reply: the message has had its reply");
        return NOERROR;
    }
    std::vector<std::string> to = Entries(context.doc, "From"), cc;
    if (action.flags & SIMPLE_REPLY_ALL) {
        // Without the name the sender would be sent a copy of the reply.
        char user[MAXUSERNAME + 1] = {0};
        if (STATUS status = PcUserNameCurrent(user))
            return status;
        for (const char* item : {"SendTo", "CopyTo"})
            for (const std::string& name : Entries(context.doc, item)) {
                bool known = SameName(name, user);
                for (const std::string& other : to)
                    known = known || SameName(name, other);
                for (const std::string& other : cc)
                    known = known || SameName(name, other);
                if (!known)
                    cc.push_back(name);
            }
    }
    const bool include = action.flags & SIMPLE_REPLY_INCLUDE;
    std::shared_ptr<OwnedNote> message;
    STATUS status = NewMessage(context, include, &message);
    if (!status)
        status = Address(message->handle, to, cc, {});
    if (!status)
        status = PutText(message->handle, "Subject", {"Re: " + Text(context.doc, "Subject")});
    if (!status)
        status = Body(message->handle, include, {action.text});
    if (!status)
        status = Stamp(message->handle);
    if (!status && (action.flags & SIMPLE_REPLY_ONCE))
        status = PutText(context.doc, kRepliedByAgent, {"1"});
    if (status)
        return status;
    return Deposit(context, message, action.flags & SIMPLE_REPLY_SAVE, "Sent a reply to " + Joined(to, ", "));
}

STATUS SendNewsletter(ActionContext& context, const SimpleAction& action)
{
    if ((action.flags & SIMPLE_NEWSLETTER_GATHER) && action.gather > 1)
        return ERR_ACTION_GATHER;
    UNID view{};
    if (!action.view.empty()) {
        NOTEID id = 0;
        STATUS status = PcDesignFind(context.db, action.view.c_str(), NOTE_CLASS_VIEW, &id);
        if (ERR(status) == ERR_DESIGN_NOT_FOUND)
            return ERR_ACTION_VIEW_NOT_FOUND;
        ORIGINATORID oid{};
        if (!status)
            status = PcNoteLookupById(context.db, id, &oid, nullptr, nullptr);
        if (status)
            return status;
        view = UNID{oid.file, oid.note};
    }
    MailFields mail;
    if (STATUS status = ReadMailFields(context, action, &mail))
        return status;
    if (action.flags & SIMPLE_NEWSLETTER_SUMMARY)
        mail.body.push_back(Text(context.doc, "Subject"));
    std::shared_ptr<OwnedNote> message;
    STATUS status = Compose(context, false, mail, &message);
    if (!status)
        status = LinkTo(context, message->handle, action.view.empty() ? nullptr : &view);
    if (!status)
        status = Stamp(message->handle);
    if (status)
        return status;
    return Deposit(context, message, false, "Sent a newsletter to " + Joined(mail.to, ", "));
}

/* The document itself, to the names of its own addresses. */
STATUS SendDocument(ActionContext& context)
{
    std::vector<std::string> to = Entries(context.doc, "SendTo"), cc = Entries(context.doc, "CopyTo"),
                             bcc = Entries(context.doc, "BlindCopyTo");
    std::shared_ptr<OwnedNote> message;
    STATUS status = NewMessage(context, true, &message);
    if (!status)
        status = Address(message->handle, to, cc, bcc);
    if (!status)
        status = Stamp(message->handle);
    if (status)
        return status;
    return Deposit(context, message, false, "Sent the document to " + Joined(to, ", "));
}

}  // namespace

STATUS PrepareMessage(ActionContext& context, const SimpleAction& action)
{
    switch (action.signature) {
    case SIG_SIMPLE_SEND_MAIL: return SendMail(context, action);
    case SIG_SIMPLE_SEND_REPLY: return SendReply(context, action);
    case SIG_SIMPLE_SEND_NEWSLETTER: return SendNewsletter(context, action);
    case SIG_SIMPLE_SEND_DOCUMENT: return SendDocument(context);
    default: return ERR_ACTION_KIND_UNKNOWN;
    }
}

}  // namespace ipellum
