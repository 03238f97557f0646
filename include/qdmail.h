/*
 * qdmail.h: mail messages. QDMailMessage is a document handle that reads and writes the items by
 * which mail is addressed, labelled and reported: recipients, subject, sender, date sent and the
 * one-letter flags of receipts, copy protection, mood, importance and delivery.
 */
#ifndef QDMAIL_H
#define QDMAIL_H

#include "qddoc.h"
#include "qddtime.h"
#include "qdtext.h"

/* Which recipient list: "SendTo", "CopyTo" or "BlindCopyTo". */
enum QDRECIPIENTTYPE : BYTE {
    QDRECIPIENTTYPE_PRIMARY = 0,
    QDRECIPIENTTYPE_CC = 1,
    QDRECIPIENTTYPE_BCC = 2
};

enum QDMOODSTAMP : BYTE {
    QDMOODSTAMP_NORMAL = 0,
    QDMOODSTAMP_PERSONAL = 1,
    QDMOODSTAMP_CONFIDENTIAL = 2,
    QDMOODSTAMP_PRIVATE = 3,
    QDMOODSTAMP_THANKYOU = 4,
    QDMOODSTAMP_FLAME = 5,
    QDMOODSTAMP_GOODJOB = 6,
    QDMOODSTAMP_JOKE = 7,
    QDMOODSTAMP_FYI = 8,
    QDMOODSTAMP_QUESTION = 9,
    QDMOODSTAMP_REMINDER = 10
};

enum QDDELIVERYREPORT : BYTE {
    QDDELIVERYREPORT_BASIC = 0,
    QDDELIVERYREPORT_CONFIRMED = 1,
    QDDELIVERYREPORT_DELIVERED = 2,
    QDDELIVERYREPORT_TRACE = 3,
    QDDELIVERYREPORT_RETURN = 4,
    QDDELIVERYREPORT_NONE = 5
};

enum QDMAILIMPORTANCE : BYTE {
    QDMAILIMPORTANCE_HIGH = 0,
    QDMAILIMPORTANCE_NORMAL = 1,
    QDMAILIMPORTANCE_LOW = 2
};

enum QDDELIVERYPRIORITY : BYTE {
    QDDELIVERYPRIORITY_HIGH = 0,
    QDDELIVERYPRIORITY_NORMAL = 1,
    QDDELIVERYPRIORITY_LOW = 2
};

class QDRichText;

class QDAPI QDMailMessage : public QDDocument {
public:
    QDMailMessage() = default;
    QDMailMessage(const QDMailMessage& other) = default;
    QDMailMessage(const QDDocument& other) : QDDocument(other) {}
    QDMailMessage& operator=(const QDMailMessage& other) = default;
    QDMailMessage& operator=(const QDDocument& other)
    {
        QDDocument::operator=(other);
        return *this;
    }
    QDMailMessage& operator=(QDDocumentBody* body)
    {
        QDDocument::operator=(body);
        return *this;
    }

    QDCLASSID GetClassID() const override { return QDCLASSID_QDMAILMESSAGE; }

    /* The list, or a string split at every comma (no trimming); an empty list handle (and a null
     * string) is written as one empty entry. */
    QD_NODISCARD QDRESULT SetRecipients(QDRECIPIENTTYPE type, const QDText& list);
    QD_NODISCARD QDRESULT SetRecipients(QDRECIPIENTTYPE type, const QDString& names);
    /* Binds list to the item; without one list is emptied and the warning 0xD00000FD returned. */
    QD_NODISCARD QDRESULT GetRecipients(QDRECIPIENTTYPE type, QDText* list);

    QD_NODISCARD QDRESULT SetSubject(const QDString& subject);
    QD_NODISCARD QDRESULT SetSubject(const QDText& subject);
    QD_NODISCARD QDRESULT GetSubject(QDText* subject);
    QD_NODISCARD QDRESULT GetSender(QDString* sender);
    QD_NODISCARD QDRESULT GetDateSent(QDDatetime* sent);
    QD_NODISCARD QDRESULT GetBody(QDRichText* body);

    QD_NODISCARD QDRESULT SetReturnReceipt(int on);
    int GetReturnReceipt() const;
    QD_NODISCARD QDRESULT SetPreventCopying(int on);
    int GetPreventCopying() const;
    int IsSentByAgent() const;

    QD_NODISCARD QDRESULT SetMoodStamp(QDMOODSTAMP stamp);
    QDMOODSTAMP GetMoodStamp() const;
    QD_NODISCARD QDRESULT SetMailImportance(QDMAILIMPORTANCE importance);
    QDMAILIMPORTANCE GetMailImportance() const;
    QD_NODISCARD QDRESULT SetDeliveryReport(QDDELIVERYREPORT report);
    QDDELIVERYREPORT GetDeliveryReport() const;
    QD_NODISCARD QDRESULT SetDeliveryPriority(QDDELIVERYPRIORITY priority);
    QDDELIVERYPRIORITY GetDeliveryPriority() const;

    /* The single byte of a one-character first entry (else, and without the item, 0). */
    char GetCharValue(const QDString& name) const;
    /* A one-entry list of the one character (0: the empty string), flags 0x0004, replacing. */
    QD_NODISCARD QDRESULT SetCharValue(const QDString& name, char c) const;

private:
    /* 0xC000001E unbound, 0xC000003B without an open body. */
    QD_NODISCARD QDRESULT Check() const;
    QD_NODISCARD QDRESULT GetTextItem(const char* name, QDText* list);
    QD_NODISCARD QDRESULT SetLetter(const char* item, const char* letters, BYTE value);
    BYTE GetLetter(const char* item, const char* letters) const;
};

#endif
