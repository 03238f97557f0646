/*
 * mail_test.cpp: mail through the library over real database files: the header items of a mail
 * message as stored, the deposit into mail.box that sending makes, and mail sent to three users of
 * an address book arriving through the engine's router.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mail_support.h"
#include "notefixture.h"
#include "qddoc.h"
#include "qdmail.h"
#include "qdrtext.h"

namespace {

using namespace qdtest;

const char* const Alice = "CN=Alice Able/O=Example";
const char* const Bob = "CN=Bob Baker/O=Example";
const char* const Carol = "CN=Carol Cole/O=Example";

/* The flags and text entries of the first item of the name in a stored note. */
struct Stored {
    // Tells an absent item from one that is there with nothing to list; entries is empty in both
    // cases.
    bool present = false;
    WORD flags = 0;
    std::vector<std::string> entries;
};

// Reads the note through the C interface, so the result does not depend on the getters under test.
// A note that cannot be opened gives the same result as an absent item, so a caller expecting
// absence must be sure of its id.
Stored StoredItem(DBHANDLE db, NOTEID id, const char* name)
{
    Stored out;
    NOTEHANDLE note;
    if (PcNoteOpen(db, id, 0, &note))
        return out;
    BLOCKID item;
    if (PcItemInfo(note, name, (WORD)std::strlen(name), &item, nullptr, nullptr, nullptr) == NOERROR) {
        out.present = true;
        EXPECT_EQ(0, PcItemQuery(note, item, nullptr, 0, nullptr, &out.flags, nullptr, nullptr, nullptr));
        // Entries are read only once the item is known to exist; otherwise they stay empty and
        // present stays false.
        out.entries = GetList(note, name);
    }
    PcNoteClose(note);
    return out;
}

class MailMessageTest : public NoteTest {
protected:
    // The message is bound to a new document of the fixture's database and remains usable after
    // the local handle doc is gone. EXPECT is used because ASSERT does not compile in a function
    // that returns a value.
    QDMailMessage NewMessage()
    {
        QDDocument doc;
        EXPECT_EQ(0u, db.CreateDocument(&doc));
        return QDMailMessage(doc);
    }
    // The id is taken between the two calls: before the save a new note has none, and after the
    // close the message is no longer open. StoredItem() then reads the note by that id.
    NOTEID SaveAndClose(QDMailMessage& m)
    {
        EXPECT_EQ(0u, m.Save());
        NOTEID id = m.GetNoteID();
        m.Close();
        return id;
    }
};

TEST_F(MailMessageTest, RecipientStringsSplitAtEveryCommaWithoutTrimming)
{
    // A string with n commas gives n + 1 entries, empty ones included: ",," has two commas and
    // stores three empty entries, and "" has none and stores one. The blank after a comma stays
    // part of the next name, as in " Ben".
    struct Case {
        const char* names;
        std::vector<std::string> stored;
    } cases[] = {
        {"Ann,Ben,Cy", {"Ann", "Ben", "Cy"}},
        {"Ann, Ben", {"Ann", " Ben"}},
        {"Ann,", {"Ann", ""}},
        {"", {""}},
        {",,", {"", "", ""}},
    };
    for (const Case& c : cases) {
        QDMailMessage m = NewMessage();
        ASSERT_EQ(0u, m.SetRecipients(QDRECIPIENTTYPE_PRIMARY, QDString(c.names))) << c.names;
        NOTEID id = SaveAndClose(m);
        EXPECT_EQ(c.stored, StoredItem(Handle(), id, "SendTo").entries) << "\"" << c.names << "\"";
    }
}

TEST_F(MailMessageTest, RecipientListsAreStoredWithTheirFlagsAndReadBack)
{
    QDMailMessage m = NewMessage();
    // The flags of the blind copy differ from the other two in the lowest bit, which BlindCopyTo
    // does not carry.
    struct Case {
        QDRECIPIENTTYPE type;
        const char* item;
        WORD flags;
    } cases[] = {{QDRECIPIENTTYPE_PRIMARY, "SendTo", 0x0045},
                 {QDRECIPIENTTYPE_CC, "CopyTo", 0x0045},
                 {QDRECIPIENTTYPE_BCC, "BlindCopyTo", 0x0044}};
    for (const Case& c : cases) {
        QDText absent;
        // Reading a list that was never set is a warning and leaves the output empty, so a caller
        // must not take a nonzero status for a failure here.
        EXPECT_EQ(QDWARN_NOT_FOUND, m.GetRecipients(c.type, &absent)) << c.item;
        EXPECT_EQ(0u, absent.GetCount());
        QDText list;
        list << QDString(c.item) << QDString("second");
        ASSERT_EQ(0u, m.SetRecipients(c.type, list)) << c.item;
        QDText back;
        ASSERT_EQ(0u, m.GetRecipients(c.type, &back));
        ASSERT_EQ(2u, back.GetCount());
        EXPECT_STREQ(c.item, ((QDString)back[0]).GetBuf());
    }
    EXPECT_EQ(QDERR_NULL_POINTER, m.GetRecipients(QDRECIPIENTTYPE_CC, nullptr));
    // Done after the loop, so it replaces the two entries stored for CopyTo. The flag check below
    // therefore also covers an item that was written twice.
    ASSERT_EQ(0u, m.SetRecipients(QDRECIPIENTTYPE_CC, QDText()));  // no value: one empty entry
    NOTEID id = SaveAndClose(m);
    // Only the low byte of the flags is compared; bits above it may be set without failing the
    // test.
    for (const Case& c : cases)
        EXPECT_EQ(c.flags, StoredItem(Handle(), id, c.item).flags & 0x00FF) << c.item;
    EXPECT_EQ(std::vector<std::string>{""}, StoredItem(Handle(), id, "CopyTo").entries);
}

TEST_F(MailMessageTest, LetterItemsWriteTheirLettersAndReadMissingOnesAsTheDefault)
{
    QDMailMessage m = NewMessage();
    // The new message has none of these items yet, so the getters answer with their defaults and
    // do not fail.
    EXPECT_EQ(QDDELIVERYREPORT_BASIC, m.GetDeliveryReport());
    EXPECT_EQ(QDMAILIMPORTANCE_NORMAL, m.GetMailImportance());
    EXPECT_EQ(QDDELIVERYPRIORITY_NORMAL, m.GetDeliveryPriority());
    EXPECT_EQ(QDMOODSTAMP_NORMAL, m.GetMoodStamp());
    EXPECT_FALSE(m.GetReturnReceipt());
    EXPECT_EQ(0u, m.SetReturnReceipt(FALSE)) << "turning off what is not there";

    // A valid value goes in first, so that the refused 11 has something it could have overwritten.
    ASSERT_EQ(0u, m.SetMoodStamp(QDMOODSTAMP_REMINDER));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, m.SetMoodStamp((QDMOODSTAMP)11));
    EXPECT_EQ(QDMOODSTAMP_REMINDER, m.GetMoodStamp()) << "a refused value writes nothing";
    ASSERT_EQ(0u, m.SetMailImportance(QDMAILIMPORTANCE_LOW));
    ASSERT_EQ(0u, m.SetDeliveryReport(QDDELIVERYREPORT_TRACE));
    ASSERT_EQ(0u, m.SetDeliveryPriority(QDDELIVERYPRIORITY_HIGH));
    // The refusal is also seen in the stored note: DeliveryPriority still holds the "H" of the
    // line before.
    EXPECT_EQ(QDERR_INVALID_PARAMETER, m.SetDeliveryPriority((QDDELIVERYPRIORITY)3));
    ASSERT_EQ(0u, m.SetReturnReceipt(TRUE));
    EXPECT_TRUE(m.GetReturnReceipt());
    ASSERT_EQ(0u, m.SetPreventCopying(TRUE));
    EXPECT_TRUE(m.GetPreventCopying());
    NOTEID id = SaveAndClose(m);
    // Each setting is stored as one character of text, whatever the number of its enumerator. A
    // change to one of these letters changes what other readers of the stored note see.
    struct Case {
        const char* item;
        const char* letter;
    } cases[] = {{"SenderTag", "M"}, {"Importance", "3"}, {"DeliveryReport", "T"}, {"DeliveryPriority", "H"},
                 {"ReturnReceipt", "1"}, {"$KeepPrivate", "1"}};
    for (const Case& c : cases) {
        Stored s = StoredItem(Handle(), id, c.item);
        EXPECT_EQ(std::vector<std::string>{c.letter}, s.entries) << c.item;
        EXPECT_EQ(0x0004, s.flags & 0x00FF) << c.item;
    }
}

TEST_F(MailMessageTest, KeepPrivateReadsOneOrTwoAsOnAndAbsentItemsAsWarnings)
{
    // "x1" reads as on, so the digit need not be the first character of the value.
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{"2", true}, {"0", false}, {"x1", true}};
    for (const Case& c : cases) {
        // The item is written straight into the note, which gives the getter values that the
        // setter is not seen to write; SetPreventCopying(TRUE) stores "1".
        NOTEID id = SavedNote({{"$KeepPrivate", c.value}});
        QDMailMessage m(QDDocument(Db(), id, 0));
        ASSERT_EQ(0u, m.Open());
        EXPECT_EQ(c.on, (bool)m.GetPreventCopying()) << c.value;
        m.Close();
    }
    QDMailMessage m = NewMessage();
    // In force to the end of the test: a missing item is a warning, and warnings are returned even
    // while failures throw.
    QDThrowAllErrorsScope throwing;
    // Starts with text in it, to show that a missing sender clears the output and does not leave
    // the old value behind.
    QDString sender("old");
    EXPECT_EQ(QDWARN_NOT_FOUND, m.GetSender(&sender));
    EXPECT_STREQ("", sender.GetBuf());
    QDDatetime sent;
    EXPECT_EQ(QDWARN_NOT_FOUND, m.GetDateSent(&sent));
    QDMailMessage unbound;
    // The getter returns the value itself and has no place for a status, so an unbound message can
    // report only by throwing.
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { unbound.GetReturnReceipt(); }));
}

TEST_F(MailMessageTest, AnUnboundMessageThrowsAlwaysAndAnUnopenedOneReports)
{
    using Op = std::function<QDRESULT(QDMailMessage&)>;
    // Outputs shared by the operations below, which capture them by reference. They are declared
    // ahead of the table and so outlive it.
    QDText list;
    QDString text;
    QDDatetime when;
    QDRichText body;
    // One signature for setters, getters with an output and a value accessor. GetReturnReceipt
    // returns a truth value, cast to QDRESULT just to fit the table; in both states tested here it
    // throws before there is a value.
    const std::pair<const char*, Op> ops[] = {
        {"SetRecipients", [&](QDMailMessage& m) { return m.SetRecipients(QDRECIPIENTTYPE_CC, QDString("a")); }},
        {"GetRecipients", [&](QDMailMessage& m) { return m.GetRecipients(QDRECIPIENTTYPE_PRIMARY, &list); }},
        {"SetSubject", [&](QDMailMessage& m) { return m.SetSubject(QDString("s")); }},
        {"GetSubject", [&](QDMailMessage& m) { return m.GetSubject(&list); }},
        {"GetSender", [&](QDMailMessage& m) { return m.GetSender(&text); }},
        {"GetDateSent", [&](QDMailMessage& m) { return m.GetDateSent(&when); }},
        {"GetBody", [&](QDMailMessage& m) { return m.GetBody(&body); }},
        {"SetReturnReceipt", [&](QDMailMessage& m) { return m.SetReturnReceipt(TRUE); }},
        {"SetPreventCopying", [&](QDMailMessage& m) { return m.SetPreventCopying(FALSE); }},
        {"SetMoodStamp", [&](QDMailMessage& m) { return m.SetMoodStamp((QDMOODSTAMP)1); }},
        {"GetReturnReceipt", [&](QDMailMessage& m) { return (QDRESULT)m.GetReturnReceipt(); }},
    };
    NOTEID id = SavedNote({{"Subject", "x"}});
    for (const auto& [what, op] : ops) {
        // Without a document behind it the message throws whatever the operation, even though no
        // throwing scope is in force.
        QDMailMessage unbound;
        EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { op(unbound); })) << what;
        // Bound to a stored note but never opened: here the failure is an ordinary returned
        // status, except for the value accessor.
        QDMailMessage closed(QDDocument(Db(), id, 0));
        bool value = std::string(what) == "GetReturnReceipt";
        // When op throws, the inner EXPECT_EQ is never evaluated and the thrown code is what
        // counts. When it returns, the inner check sees the status, and Thrown gives 0.
        QDRESULT thrown = Thrown([&] { EXPECT_EQ(QDERR_NOTE_NOT_OPEN, op(closed)) << what; });
        EXPECT_EQ(value ? QDERR_NOTE_NOT_OPEN : 0u, thrown) << what << ": only value accessors throw it";
    }
}

/* Sending with the router off: the deposit itself, as mail.box holds it. */
class SendTest : public SessionTest {
protected:
    // With MailRouter at 0 a sent message stays in mail.box, where the tests can read the deposit
    // before any delivery changes it.
    SendTest() : SessionTest({{"UserName", Alice}, {"MailRouter", "0"}}) {}
    void SetUp() override
    {
        // Both files must exist before a test sends: notes.vdx holds the documents and mail.box
        // receives the deposits.
        ASSERT_EQ(0, PcDbCreate("notes.vdx", 0, FALSE, 0, 0, 0));
        ASSERT_EQ(0, PcDbCreate("mail.box", 0, FALSE, 0, 0, 0));
        ASSERT_EQ(0u, db.CreateDatabaseBody(&session, QDString("notes.vdx"), QDString("")));
        ASSERT_EQ(0u, db.Open(0));
    }
    // Opens and searches mail.box anew at each call, so the result includes deposits made since
    // the last one. The vector is filled by the CollectNote callback, which receives its address
    // as the search argument.
    std::vector<NOTEID> Deposited()
    {
        DBHANDLE box;
        EXPECT_EQ(0, PcDbOpen("mail.box", &box));
        std::vector<NOTEID> ids;
        EXPECT_EQ(0, PcDbSearch(box, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, CollectNote, &ids, nullptr));
        PcDbClose(box);
        return ids;
    }
    // Opens mail.box just for this read and closes it again; the result owns its strings and stays
    // valid afterwards.
    Stored DepositedItem(NOTEID id, const char* name)
    {
        DBHANDLE box;
        EXPECT_EQ(0, PcDbOpen("mail.box", &box));
        Stored s = StoredItem(box, id, name);
        PcDbClose(box);
        return s;
    }
    QDDatabase db;
};

TEST_F(SendTest, TheDepositCarriesAllRecipientsInOrderAndKeepsTheBlindCopy)
{
    QDDocument doc;
    ASSERT_EQ(0u, db.CreateDocument(&doc));
    QDMailMessage m(doc);
    ASSERT_EQ(0u, m.SetRecipients(QDRECIPIENTTYPE_PRIMARY, QDString("Ann,Ben")));
    ASSERT_EQ(0u, m.SetRecipients(QDRECIPIENTTYPE_CC, QDString("Cy")));
    ASSERT_EQ(0u, m.SetRecipients(QDRECIPIENTTYPE_BCC, QDString("Di")));
    ASSERT_EQ(0u, doc.Send());
    ASSERT_EQ(0u, doc.Send()) << "a second send deposits a second copy";
    std::vector<NOTEID> ids = Deposited();
    ASSERT_EQ(2u, ids.size());
    // Recipients is the union the router works from, in the order primary, copy, blind copy:
    // "Ann,Ben" + "Cy" + "Di" gives four entries.
    EXPECT_EQ((std::vector<std::string>{"Ann", "Ben", "Cy", "Di"}), DepositedItem(ids[0], "Recipients").entries);
    // The blind copy is still in the deposit; it is missing from the copies that reach the mail
    // databases, as the delivery test shows.
    EXPECT_EQ(std::vector<std::string>{"Di"}, DepositedItem(ids[0], "BlindCopyTo").entries);
    EXPECT_EQ(std::vector<std::string>{Alice}, DepositedItem(ids[0], "From").entries);
    EXPECT_TRUE(DepositedItem(ids[1], "PostedDate").present);
    EXPECT_TRUE(doc.HasItem(QDString("From"))) << "the stamps stay in the document sent";
    EXPECT_TRUE(doc.HasItem(QDString("PostedDate")));
}

TEST_F(SendTest, AMessageWithoutSendToIsRefusedAndLeavesNothingInMailBox)
{
    QDDocument doc;
    ASSERT_EQ(0u, db.CreateDocument(&doc));
    QDMailMessage m(doc);
    // A copy recipient alone does not make a message sendable; SendTo is what is required.
    ASSERT_EQ(0u, m.SetRecipients(QDRECIPIENTTYPE_CC, QDString("Cy")));
    EXPECT_EQ(QDERR_INVALID_MAIL_MESSAGE, doc.Send());
    EXPECT_TRUE(Deposited().empty());
    // The refused send has already stamped From but not PostedDate, so a document may come back
    // from a failed send with one item more than before.
    EXPECT_FALSE(doc.HasItem(QDString("PostedDate")));
    EXPECT_TRUE(doc.HasItem(QDString("From")));
    {
        // The scope ends with this block, so the calls after it return their codes again.
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(QDERR_INVALID_MAIL_MESSAGE, Thrown([&] { return doc.Send(); }));
    }
    // An empty string and an empty list are both refused, with different codes.
    EXPECT_EQ(QDERR_NULL_STRING, doc.SendTo(QDString("")));
    EXPECT_EQ(QDERR_NULL_POINTER, doc.SendTo(QDText()));
    // The names given here supply the missing SendTo. The "Cy" set earlier as a copy recipient
    // still counts, hence the third entry below.
    ASSERT_EQ(0u, doc.SendTo(QDString("Ann,Ben")));
    EXPECT_EQ((std::vector<std::string>{"Ann", "Ben", "Cy"}), DepositedItem(Deposited().at(0), "Recipients").entries);
    QDDocument closed;
    // Without a throwing scope, sending an empty document handle returns the code, where an
    // unbound QDMailMessage throws it.
    EXPECT_EQ(QDERR_NO_BODY, closed.Send());
}

/* Mail between three users of an address book, delivered by the engine's router. */
class MailDeliveryTest : public SessionTest {
protected:
    // MailRouter is not set to 0 here, unlike in SendTest, so what is sent goes on to the users'
    // databases.
    MailDeliveryTest() : SessionTest({{"UserName", Alice}}) {}
    void SetUp() override
    {
        // The address book has to be filled before anything is sent, since the router finds the
        // mail databases of the recipients in it.
        ASSERT_EQ(0, PcDbCreate("names.vdx", 0, FALSE, 0, 0, 0));
        DBHANDLE book;
        ASSERT_EQ(0, PcDbOpen("names.vdx", &book));
        AddPerson(book, Alice, "Alice Able/Example", "mail/alice.vdx");
        AddPerson(book, Bob, "Bob Baker/Example", "mail/bob.vdx");
        AddPerson(book, Carol, "Carol Cole/Example", "mail/carol.vdx");
        // One member is written in the short form and one in the full form, so resolving the group
        // has to cope with both.
        AddGroup(book, "Sales", {"Bob Baker/Example", Carol});
        PcDbClose(book);
        ASSERT_EQ(0, PcDbCreate("mail.box", 0, FALSE, 0, 0, 0));
        ASSERT_EQ(0, PcDbCreate("work.vdx", 0, FALSE, 0, 0, 0));
        ASSERT_EQ(0u, db.CreateDatabaseBody(&session, QDString("work.vdx"), QDString("")));
        ASSERT_EQ(0u, db.Open(0));
    }
    // The message m and doc are two handles on one document: the subject set through m is in the
    // doc that is returned. The document is neither saved nor sent here.
    QDDocument Memo(const char* subject, const char* body)
    {
        QDDocument doc;
        EXPECT_EQ(0u, db.CreateDocument(&doc));
        QDMailMessage m(doc);
        EXPECT_EQ(0u, m.SetSubject(QDString(subject)));
        EXPECT_EQ(0u, doc.SetFormNote(QDString("Memo")));
        QDText text;
        text << QDString(body);
        EXPECT_EQ(0u, doc.CreateItem(QDString("Body"), text, 0, QDITEMOPTION_REPLACE, nullptr));
        return doc;
    }
    QDDatabase db;
};

TEST_F(MailDeliveryTest, AMemoToThreeUsersArrivesInEachMailDatabaseWithTheBlindCopyHidden)
{
    QDDocument doc = Memo("Launch", "We launch on Monday.");
    QDMailMessage m(doc);
    // Bob is addressed by his full name, Carol and Alice by the short form, and all three must
    // resolve to their mail files.
    ASSERT_EQ(0u, m.SetRecipients(QDRECIPIENTTYPE_CC, QDString(Bob)));
    ASSERT_EQ(0u, m.SetRecipients(QDRECIPIENTTYPE_BCC, QDString("Carol Cole/Example")));
    ASSERT_EQ(0u, doc.SendTo(QDString("Alice Able/Example")));
    for (const char* file : {"mail/alice.vdx", "mail/bob.vdx", "mail/carol.vdx"}) {
        std::vector<MailDoc> docs = ReadMail(file);
        ASSERT_EQ(1u, docs.size()) << file;
        EXPECT_EQ("Launch", docs[0].subject);
        EXPECT_EQ("We launch on Monday.", docs[0].body);
        // The visible headers keep the names as the sender wrote them, in whichever form, and are
        // the same in the three copies.
        EXPECT_EQ(std::vector<std::string>{"Alice Able/Example"}, docs[0].sendTo);
        EXPECT_EQ(std::vector<std::string>{Bob}, docs[0].copyTo);
        // Holds for Carol's copy as well: even the blind recipient does not see the item. The
        // combined Recipients list is gone too, as it would give her name away.
        EXPECT_TRUE(docs[0].blindCopyTo.empty()) << file;
        EXPECT_TRUE(docs[0].recipients.empty()) << file;
    }
    // Delivered messages are removed from mail.box.
    EXPECT_TRUE(ReadMail("mail.box").empty());
    EXPECT_TRUE(doc.HasItem(QDString("BlindCopyTo"))) << "the sender's own document keeps its blind copy";
}

TEST_F(MailDeliveryTest, GroupsAndUnknownNames)
{
    QDDocument doc = Memo("Figures", "Attached.");
    // The group expands to Bob and Carol. The unknown name does not stop their copies; it results
    // in a report to the sender.
    ASSERT_EQ(0u, doc.SendTo(QDString("Sales,Nobody Known/Example")));
    EXPECT_EQ(1u, ReadMail("mail/bob.vdx").size());
    EXPECT_EQ(1u, ReadMail("mail/carol.vdx").size());
    std::vector<MailDoc> alice = ReadMail("mail/alice.vdx");
    ASSERT_EQ(1u, alice.size()) << "the sender gets the failure report";
    EXPECT_EQ("DELIVERY FAILURE: Figures", alice[0].subject);
    // The report names the recipient that failed, not the group members that were reached.
    EXPECT_EQ(std::vector<std::string>{"Nobody Known/Example"}, alice[0].intended);
}

/* A mail.box held to its list, which lets everyone deposit and only the postmaster read. */
class DepositorMailBoxTest : public MailDeliveryTest {
protected:
    void SetUp() override
    {
        // The base comes first, because it creates the mail.box whose list is replaced here.
        MailDeliveryTest::SetUp();
        DBHANDLE box;
        ASSERT_EQ(0, PcDbOpen("mail.box", &box));
        MEMHANDLE acl = NULLHANDLE;
        ASSERT_EQ(0, PcAclCreate(0, 0, 0, ACL_FORMAT, &acl));
        // Alice has no entry of her own, so this default applies to her: she may add notes but not
        // read them.
        ASSERT_EQ(0, PcAclEntryAdd(acl, "-Default-", ACL_LEVEL_DEPOSITOR, nullptr, 0));
        ASSERT_EQ(0, PcAclEntryAdd(acl, Postmaster, ACL_LEVEL_MANAGER, nullptr, 0));
        ASSERT_EQ(0, PcAclFlagsSet(acl, ACL_UNIFORM_ACCESS));
        // Replaces the list of the database as a whole. The memory of acl is freed after this, not
        // before.
        ASSERT_EQ(0, PcAclStore(box, acl, 0, ACL_STORE_REPLACE));
        PcMemFree(acl);
        PcDbClose(box);
    }
    /* What mail.box holds, as its postmaster reads it. */
    std::vector<MailDoc> InMailBox()
    {
        // Reading as Alice would find nothing, whatever the box holds, so the user is switched for
        // the read. The name must go back to Alice afterwards, or the rest of the test would run
        // as postmaster.
        EXPECT_EQ(0, PcEnvSetText("UserName", Postmaster));
        std::vector<MailDoc> docs = ReadMail("mail.box");
        EXPECT_EQ(0, PcEnvSetText("UserName", Alice));
        return docs;
    }
    static constexpr const char* Postmaster = "CN=Postmaster/O=Example";
};

TEST_F(DepositorMailBoxTest, MailSentByADepositorArrivesAndTheSenderReadsNothingOfMailBox)
{
    QDDocument doc = Memo("Budget", "Figures enclosed.");
    ASSERT_EQ(0u, doc.SendTo(QDString("Bob Baker/Example")));
    std::vector<MailDoc> bob = ReadMail("mail/bob.vdx");
    ASSERT_EQ(1u, bob.size()) << "the deposit was not delivered";
    EXPECT_EQ("Budget", bob[0].subject);
    // Read as postmaster, so an empty result means that the message has left the box and not that
    // it is hidden.
    EXPECT_TRUE(InMailBox().empty());

    // A second message waits while the router is off: the sender finds it by no call.
    ASSERT_EQ(0, PcEnvSetText("MailRouter", "0"));
    QDDocument later = Memo("Later", "Held back.");
    ASSERT_EQ(0u, later.SendTo(QDString("Bob Baker/Example")));
    // Switching the router back on does not by itself move the waiting message; it is still there
    // in the next read.
    ASSERT_EQ(0, PcEnvSetText("MailRouter", "1"));
    std::vector<MailDoc> waiting = InMailBox();
    ASSERT_EQ(1u, waiting.size());
    QDDatabase box;
    ASSERT_EQ(0u, box.CreateDatabaseBody(&session, QDString("mail.box"), QDString("")));
    // A depositor may open mail.box; the limits show in what the open database gives.
    ASSERT_EQ(0u, box.Open(0));
    QDDocumentArray all;
    // Listing hides the message and ends in a warning, while asking by a known id below is an
    // access error. The id comes from the postmaster's read, as Alice has no way to learn it.
    EXPECT_EQ(QDWARN_NOT_FOUND, box.GetDocuments(&all));
    EXPECT_EQ(0u, all.GetCount());
    QDDocument byId;
    EXPECT_EQ(QDPlatformStatus(ERR_ACL_CANNOT_READ), Thrown([&] { return box.GetDocument(waiting[0].id, &byId); }));
    box.Close();
    // Still the first message alone: the second has not been delivered in the meantime.
    EXPECT_EQ(1u, ReadMail("mail/bob.vdx").size());
}

}  // namespace

namespace {

/* Storing the form: a form "Order" whose subforms are a missing one and "Sub". */
class StoreFormTest : public SendTest {
protected:
    void SetUp() override
    {
        SendTest::SetUp();
        // The base SetUp has opened db, so its handle can be used to write the design notes next
        // to the documents.
        DBHANDLE h = db.GetDatabaseBody()->GetDbHandle();
        // The items fall into two groups: those that must travel with a sent document, and
        // "$Flags" and "Field", which must stay behind. The missing subform is listed before "Sub"
        // to show that the send goes on past it.
        MakeDesign(h, {{"$TITLE", "Order"}, {"$Body", "form body"}, {"$Info", "form info"},
                       {"$$FormScript", "form script"}, {"$Fonts", "form fonts"}, {"$Flags", "form flags"},
                       {"Field", "a value kept in the form"}},
                   {"Missing", "Sub"});
        MakeDesign(h, {{"$TITLE", "Sub"}, {"$Script", "sub script"}, {"$Body", "sub body"},
                       {"$$Script_O", "sub script o"}, {"$Class", "sub class"}},
                   {});
    }
    // Writes a form as a note of form class with plain text items. An empty subforms list stores
    // no "$SubForms" item.
    static void MakeDesign(DBHANDLE h, const std::vector<std::pair<std::string, std::string>>& items,
                           const std::vector<std::string>& subforms)
    {
        NOTEHANDLE note;
        ASSERT_EQ(0, PcNoteCreate(h, &note));
        WORD cls = NOTE_CLASS_FORM;
        ASSERT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        for (const auto& [name, text] : items)
            ASSERT_EQ(0, PcItemAppend(note, 0, name.c_str(), (WORD)name.size(), TYPE_TEXT, text.data(), text.size()));
        if (!subforms.empty()) {
            ASSERT_EQ(0, PutList(note, "$SubForms", subforms));
        }
        ASSERT_EQ(0, PcNoteUpdate(note, 0));
        PcNoteClose(note);
    }
    /* Sends a document (form name, own "$Fonts" text or none) storing its form; the deposit's id. */
    NOTEID SendStoringForm(const char* form, const char* fonts)
    {
        QDDocument doc;
        EXPECT_EQ(0u, db.CreateDocument(&doc));
        if (form) {
            EXPECT_EQ(0u, doc.SetFormNote(QDString(form)));
        }
        if (fonts) {
            QDText value;
            value << QDString(fonts);
            EXPECT_EQ(0u, doc.CreateItem(QDString("$Fonts"), value, 0, QDITEMOPTION_REPLACE, nullptr));
        }
        // TRUE asks for the form to be stored in the message.
        EXPECT_EQ(0u, doc.SendTo(QDString("Ann"), TRUE));
        // Deposits of earlier cases are still in mail.box, so the last id is taken as the one just
        // made. With no deposit the result is 0, which the test checks for.
        std::vector<NOTEID> ids = Deposited();
        return ids.empty() ? 0 : ids.back();
    }
    std::string Text(NOTEID id, const char* name)
    {
        Stored s = DepositedItem(id, name);
        return s.present ? (s.entries.empty() ? "" : s.entries[0]) : "<none>";
    }
};

TEST_F(StoreFormTest, TheCopyCarriesTheFormAndItsSubformScriptsAndLosesForm)
{
    // The document's own "$Fonts" win over the form's, which are used when it has none. The
    // scripts of "Sub" arrive renamed, "$Script" as "$Script3", while its "$Body" does not replace
    // that of "Order" and its "$Class" is left out. A document without a form is sent with nothing
    // added.
    struct Case {
        const char* what;
        const char* form;
        const char* fonts;
        std::vector<std::pair<const char*, const char*>> expected;
    } cases[] = {
        {"own fonts",
         "Order",
         "own fonts",
         {{"$Body", "form body"}, {"$TITLE", "Order"}, {"$Info", "form info"}, {"$$FormScript", "form script"},
          {"$Fonts", "own fonts"}, {"$Flags", "<none>"}, {"Field", "<none>"}, {"Form", "<none>"},
          {"$Script3", "sub script"}, {"$$Script3_O", "sub script o"}, {"$Class", "<none>"}}},
        {"form's fonts", "Order", nullptr, {{"$Fonts", "form fonts"}, {"$Body", "form body"}}},
        {"no form", nullptr, nullptr, {{"$Body", "<none>"}, {"$Fonts", "<none>"}, {"Form", "<none>"}}},
    };
    for (const Case& c : cases) {
        NOTEID id = SendStoringForm(c.form, c.fonts);
        ASSERT_NE(0u, id) << c.what;
        for (const auto& [name, text] : c.expected)
            EXPECT_EQ(text, Text(id, name)) << c.what << ": " << name;
    }
    // The form itself is unchanged by the copying: its blocks stayed its own.
    DBHANDLE h = db.GetDatabaseBody()->GetDbHandle();
    NOTEID formid = 0;
    // Finds the subform by its title, then reads its script from the stored note once the sends
    // are over.
    ASSERT_EQ(0, PcDesignFind(h, "Sub", NOTE_CLASS_FORM, &formid));
    EXPECT_EQ("sub script", StoredItem(h, formid, "$Script").entries.at(0));
}

}  // namespace
