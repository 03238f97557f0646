/*
 * mailmsg_test.cpp: mail messages built from documents over real database files: the header items
 * of replies, forwards and notices, the rendered original in the body, and a reply with history
 * and a forward travelling through the engine's router to other users' mail databases.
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

/* Bob's session; Alice, Bob and Carol in the address book, each with a mail database. */
class MailMessageBuildTest : public SessionTest {
protected:
    // MailFile names the database in which replies, forwards and new memos are created, wherever
    // the original lies.
    MailMessageBuildTest() : SessionTest({{"UserName", Bob}, {"MailFile", "mail/bob.vdx"}}) {}
    void SetUp() override
    {
        ASSERT_EQ(0, PcDbCreate("names.vdx", 0, FALSE, 0, 0, 0));
        DBHANDLE book;
        ASSERT_EQ(0, PcDbOpen("names.vdx", &book));
        AddPerson(book, Alice, "Alice Able/Example", "mail/alice.vdx");
        AddPerson(book, Bob, "Bob Baker/Example", "mail/bob.vdx");
        AddPerson(book, Carol, "Carol Cole/Example", "mail/carol.vdx");
        PcDbClose(book);
        ASSERT_EQ(0, PcDbCreate("mail.box", 0, FALSE, 0, 0, 0));
        ASSERT_EQ(0, PcDbCreate("mail/bob.vdx", 0, FALSE, 0, 0, 0));
        // The originals live here, apart from Bob's mail database, so a test can tell that a
        // message was built in the mail database and not beside its original.
        ASSERT_EQ(0, PcDbCreate("work.vdx", 0, FALSE, 0, 0, 0));
        ASSERT_EQ(0u, work.CreateDatabaseBody(&session, QDString("work.vdx"), QDString("")));
        ASSERT_EQ(0u, work.Open(0));
    }
    /* A saved source document of work.vdx with text-list items, opened. */
    QDDocument Source(const std::vector<std::pair<const char*, std::vector<std::string>>>& items)
    {
        // Writes the items through the C interface and then opens the stored note through the
        // library, so the messages are built from what is on disk. The id is asked for after the
        // update, which is what gives the note one.
        DBHANDLE h = work.GetDatabaseBody()->GetDbHandle();
        NOTEHANDLE note;
        EXPECT_EQ(0, PcNoteCreate(h, &note));
        for (const auto& [name, entries] : items)
            EXPECT_EQ(0, PutList(note, name, entries));
        EXPECT_EQ(0, PcNoteUpdate(note, 0));
        NOTEID id = 0;
        EXPECT_EQ(0, PcNoteInfoGet(note, NOTE_ID, &id));
        PcNoteClose(note);
        QDDocument doc(work.GetDatabaseBody(), id, 0);
        EXPECT_EQ(0u, doc.Open());
        return doc;
    }
    static std::vector<std::string> Entries(QDMailMessage& m, const char* item)
    {
        std::vector<std::string> out;
        if (!m.HasItem(QDString(item)))
            return {"<none>"};
        QDText list;
        EXPECT_EQ(0u, m.GetItem(QDString(item), &list));
        for (DWORD i = 0; i < list.GetCount(); ++i)
            out.emplace_back(((QDString)list[i]).GetBuf());
        return out;
    }
    static std::string BodyText(QDMailMessage& m)
    {
        QDRichText body;
        if (m.GetBody(&body))
            return "<none>";
        return body.GetText().GetBuf();
    }
    QDDatabase work;
};

TEST_F(MailMessageBuildTest, RepliesTakeSubjectSenderAndAddressesFromTheOriginal)
{
    // Option 1 asks for the history and 2 for a reply to all. "Re" is too short to hold the prefix
    // and gets it, giving "Re: Re". A non-empty FromDomain is added to the sender as " @ Outside".
    // Replying to all puts SendTo and then CopyTo into the copy list, {"a", "b"} and {"c"} giving
    // a, b, c; the blind copy is not disclosed.
    struct Case {
        const char* what;
        WORD options;
        std::vector<std::pair<const char*, std::vector<std::string>>> source;
        std::vector<std::string> subject, sendTo, copyTo;
        const char* form;
    } cases[] = {
        {"prefix added", 0, {{"Subject", {"Budget"}}, {"From", {Alice}}}, {"Re: Budget"}, {Alice}, {"<none>"}, "Reply"},
        {"prefix kept", 1, {{"Subject", {"Re: Budget"}}, {"From", {Alice}}}, {"Re: Budget"}, {Alice}, {"<none>"},
         "Reply With History"},
        {"no subject", 0, {{"From", {Alice}}}, {"Re: "}, {Alice}, {"<none>"}, "Reply"},
        {"short subject", 0, {{"Subject", {"Re"}}, {"From", {Alice}}}, {"Re: Re"}, {Alice}, {"<none>"}, "Reply"},
        {"domain", 0, {{"From", {Alice}}, {"FromDomain", {"Outside"}}}, {"Re: "}, {std::string(Alice) + " @ Outside"},
         {"<none>"}, "Reply"},
        {"empty domain", 0, {{"From", {Alice}}, {"FromDomain", {""}}}, {"Re: "}, {Alice}, {"<none>"}, "Reply"},
        {"to all", 2, {{"From", {Alice}}, {"SendTo", {"a", "b"}}, {"CopyTo", {"c"}}, {"BlindCopyTo", {"hidden"}}},
         {"Re: "}, {Alice}, {"a", "b", "c"}, "Reply"},
    };
    for (const Case& c : cases) {
        QDDocument source = Source(c.source);
        // A new handle for each case, so no items of an earlier reply can satisfy the checks.
        QDMailMessage reply;
        ASSERT_EQ(0u, source.CreateReplyMessage(&reply, c.options)) << c.what;
        EXPECT_EQ(c.subject, Entries(reply, "Subject")) << c.what;
        EXPECT_EQ(c.sendTo, Entries(reply, "SendTo")) << c.what;
        EXPECT_EQ(c.copyTo, Entries(reply, "CopyTo")) << c.what;
        EXPECT_EQ(std::vector<std::string>{c.form}, Entries(reply, "Form")) << c.what;
        EXPECT_EQ(0u, reply.GetNoteID()) << c.what << ": the message is not saved";
        // The source lies in work.vdx, yet the reply belongs to the mail database of the session.
        EXPECT_EQ("mail/bob.vdx", std::string(reply.GetDatabase().GetDatabaseBody()->GetFilePath()))
            << c.what;
        reply.Close();
    }
}

TEST_F(MailMessageBuildTest, RefusalsLeaveTheHandleAsItWas)
{
    // Without From there is nobody to reply to.
    QDDocument noSender = Source({{"Subject", {"x"}}});
    QDMailMessage reply;
    EXPECT_EQ(QDERR_INVALID_MAIL_MESSAGE, noSender.CreateReplyMessage(&reply, 0));
    EXPECT_TRUE(reply.IsNull());
    // Options go up to 3, both bits together. This document lacks a sender as well, so the code
    // returned shows that the options are checked first.
    EXPECT_EQ(QDERR_INVALID_PARAMETER, noSender.CreateReplyMessage(&reply, 4));
    EXPECT_EQ(QDERR_NULL_POINTER, noSender.CreateForwardMessage(nullptr));
    // A forward and a notice need no sender.
    QDMailMessage notice;
    ASSERT_EQ(0u, noSender.CreateInvitationMessage(&notice));
    EXPECT_EQ(std::vector<std::string>{"Notice"}, Entries(notice, "Form"));
    EXPECT_EQ(std::vector<std::string>{"x"}, Entries(notice, "Subject"));
    // The notice takes over the subject but no addressee; that is left for the caller to fill in.
    EXPECT_EQ(std::vector<std::string>{"<none>"}, Entries(notice, "SendTo"));
    notice.Close();
    // A document that may not be copied is forwarded without its text.
    QDDocument secret = Source({{"Subject", {"s"}}, {"Body", {"secret text"}}, {"$KeepPrivate", {"1"}}});
    QDMailMessage forward;
    // The forward is still created without an error, so a caller has to look at the message itself
    // to learn that the text was left out.
    ASSERT_EQ(0u, secret.CreateForwardMessage(&forward));
    EXPECT_FALSE(forward.HasItem(QDString("Body")));
    forward.Close();
}

TEST_F(MailMessageBuildTest, AForwardRendersTheHeaderLinesThenTheOriginal)
{
    QDDocument source = Source({{"Subject", {"Plans"}}, {"From", {Alice}}, {"Body", {"first line\nsecond line"}}});
    QDMailMessage forward;
    ASSERT_EQ(0u, source.CreateForwardMessage(&forward));
    EXPECT_EQ(std::vector<std::string>{"Memo"}, Entries(forward, "Form"));
    EXPECT_EQ(std::vector<std::string>{"Plans"}, Entries(forward, "Subject"));
    std::string text = BodyText(forward);
    // The name is that of Bob, who forwards, in its short form, and not that of Alice, who wrote
    // the original.
    std::string header = "---------------------- Forwarded by Bob Baker/Example on ";
    // The rendering opens with a paragraph mark, which the text gives as a line feed.
    EXPECT_EQ(0u, text.find("\n" + header)) << text;
    // Searches for the end of the header line instead of comparing it whole, because the date in
    // between changes from run to run.
    size_t after = text.find(" ---------------------------\n");
    ASSERT_NE(std::string::npos, after) << text;
    // Starting at the position found makes this a check of order too: the original has to follow
    // the header.
    EXPECT_NE(std::string::npos, text.find("first line\nsecond line", after)) << text;
    forward.Close();

    QDMailMessage reply;
    ASSERT_EQ(0u, source.CreateReplyMessage(&reply, 1));
    // Two line feeds stand before the original, where a forward has one before its header line.
    EXPECT_EQ("\n\nfirst line\nsecond line", BodyText(reply)) << "a reply with history has no header lines";
    reply.Close();
    ASSERT_EQ(0u, source.CreateReplyMessage(&reply, 0));
    EXPECT_EQ("", BodyText(reply)) << "a plain reply starts empty";
    reply.Close();
}

TEST_F(MailMessageBuildTest, ADocumentWhoseFormIsAbsentIsForwardedAndRepliedToWhenFailuresThrow)
{
    // No form of this name exists in work.vdx, so the lookup of the form fails while the original
    // is being rendered.
    QDDocument source = Source({{"Form", {"Gone"}}, {"Subject", {"Plans"}}, {"From", {Alice}},
                                {"Body", {"the original"}}});
    // With failures set to throw, that inner lookup could escape as an exception from the call; it
    // must stay inside, and the message must still be made.
    QDThrowAllErrorsScope throwing;
    // Option 3 is 1 + 2, a reply to all with history. In these four the body has to contain the
    // original text.
    const std::pair<const char*, std::function<QDRESULT(QDMailMessage*)>> makers[] = {
        {"forward", [&](QDMailMessage* m) { return source.CreateForwardMessage(m); }},
        {"reply with history", [&](QDMailMessage* m) { return source.CreateReplyMessage(m, 1); }},
        {"reply to all with history", [&](QDMailMessage* m) { return source.CreateReplyMessage(m, 3); }},
        {"invitation", [&](QDMailMessage* m) { return source.CreateInvitationMessage(m); }},
    };
    for (const auto& [what, make] : makers) {
        QDMailMessage message;
        QDRESULT status = 0;
        // Thrown gives the code of an exception or 0, so the returned status is carried out
        // separately in the variable.
        EXPECT_EQ(0u, qdtest::Thrown([&] { status = make(&message); })) << what;
        ASSERT_EQ(0u, status) << what;
        EXPECT_NE(std::string::npos, BodyText(message).find("the original")) << what;
        message.Close();
    }
    // Sending is tried under the same throwing scope, since a message built without its form must
    // also get through the mail.
    QDMailMessage forward;
    ASSERT_EQ(0u, source.CreateForwardMessage(&forward));
    ASSERT_EQ(0u, forward.SendTo(QDString("Carol Cole/Example")));
    std::vector<MailDoc> carol = ReadMail("mail/carol.vdx");
    ASSERT_EQ(1u, carol.size());
    EXPECT_EQ("Plans", carol[0].subject);
}

TEST_F(MailMessageBuildTest, TheSessionStartsAMemoInTheMailDatabaseThatTravelsWhenSent)
{
    QDMailMessage memo;
    ASSERT_EQ(0u, session.CreateMailMessage(&memo));
    ASSERT_FALSE(memo.IsNull());
    EXPECT_EQ(std::vector<std::string>{"Memo"}, Entries(memo, "Form"));
    EXPECT_EQ("", BodyText(memo)) << "an empty rich-text body";
    EXPECT_EQ(0u, memo.GetNoteID()) << "not saved";
    EXPECT_EQ("mail/bob.vdx", std::string(memo.GetDatabase().GetDatabaseBody()->GetFilePath()));
    // The test never opened this database; creating the memo did, and closing the memo ends it.
    EXPECT_TRUE(memo.GetDatabase().IsOpen());

    ASSERT_EQ(0u, memo.SetSubject(QDString("Started by the session")));
    ASSERT_EQ(0u, memo.SendTo(QDString("Alice Able/Example")));
    memo.Close();
    EXPECT_FALSE(memo.GetDatabase().IsOpen()) << "closing the memo closes the mail database it opened";

    std::vector<MailDoc> alice = ReadMail("mail/alice.vdx");
    ASSERT_EQ(1u, alice.size());
    EXPECT_EQ("Started by the session", alice[0].subject);
    EXPECT_EQ("Memo", alice[0].form);

    EXPECT_EQ(QDERR_NULL_POINTER, session.CreateMailMessage(nullptr));
    // This session was never initialised: the call is refused and the message handle stays empty.
    QDPellumSession idle;
    QDMailMessage none;
    EXPECT_EQ(QDERR_NOT_INITIALIZED, idle.CreateMailMessage(&none));
    EXPECT_TRUE(none.IsNull());
}

TEST_F(MailMessageBuildTest, AReplyWithHistoryAndAForwardTravelToTheirRecipients)
{
    // Alice's memo reaches Bob through the router.
    {
        // The memo is placed in mail.box by hand, because the session is Bob's and a normal send
        // would stamp him as the sender.
        DBHANDLE box;
        ASSERT_EQ(0, PcDbOpen("mail.box", &box));
        NOTEHANDLE note;
        ASSERT_EQ(0, PcNoteCreate(box, &note));
        ASSERT_EQ(0, PutList(note, "Form", {"Memo"}));
        ASSERT_EQ(0, PutList(note, "From", {Alice}));
        ASSERT_EQ(0, PutList(note, "Subject", {"Offsite"}));
        ASSERT_EQ(0, PutList(note, "SendTo", {"Bob Baker/Example"}));
        // The router delivers by this item, which a send through the library would have filled
        // from the address lists.
        ASSERT_EQ(0, PutList(note, "Recipients", {"Bob Baker/Example"}));
        ASSERT_EQ(0, PcItemSetText(note, "Body", "Meet at nine.", 0xFFFF));
        ASSERT_EQ(0, PcNoteUpdate(note, 0));
        PcNoteClose(note);
        PcDbClose(box);
    }
    QDDatabase inbox;
    ASSERT_EQ(0u, inbox.CreateDatabaseBody(&session, QDString("mail/bob.vdx"), QDString("")));
    ASSERT_EQ(0u, inbox.Open(0));
    QDDocumentArray docs;
    ASSERT_EQ(0u, inbox.GetDocuments(&docs));
    ASSERT_EQ(1u, docs.GetCount());
    // The delivered copy in Bob's mail database is the original for both messages; it has to be
    // open before they are built from it.
    QDDocument memo = docs[0];
    ASSERT_EQ(0u, memo.Open());

    QDMailMessage reply;
    ASSERT_EQ(0u, memo.CreateReplyMessage(&reply, 1));
    // No names are passed: the reply already has its SendTo from the From of the memo. The forward
    // below has no addressee of its own, so it is sent with SendTo.
    ASSERT_EQ(0u, reply.Send());
    QDMailMessage forward;
    ASSERT_EQ(0u, memo.CreateForwardMessage(&forward));
    ASSERT_EQ(0u, forward.SendTo(QDString("Carol Cole/Example")));

    std::vector<MailDoc> alice = ReadMail("mail/alice.vdx");
    ASSERT_EQ(1u, alice.size());
    EXPECT_EQ("Re: Offsite", alice[0].subject);
    EXPECT_EQ("Reply With History", alice[0].form);
    std::vector<MailDoc> carol = ReadMail("mail/carol.vdx");
    ASSERT_EQ(1u, carol.size());
    EXPECT_EQ("Offsite", carol[0].subject);

    // The bodies, read back through the library from the delivered copies.
    for (const char* file : {"mail/alice.vdx", "mail/carol.vdx"}) {
        QDDatabase db;
        ASSERT_EQ(0u, db.CreateDatabaseBody(&session, QDString(file), QDString("")));
        ASSERT_EQ(0u, db.Open(0));
        QDDocumentArray arrived;
        ASSERT_EQ(0u, db.GetDocuments(&arrived));
        // Exactly one document, so arrived[0] is certain to be the message sent by this test.
        ASSERT_EQ(1u, arrived.GetCount());
        QDMailMessage m(arrived[0]);
        ASSERT_EQ(0u, m.Open());
        // Looks for the text anywhere in the body, because the forward has header lines before it
        // and the reply has not.
        EXPECT_NE(std::string::npos, BodyText(m).find("Meet at nine.")) << file << ": " << BodyText(m);
        QDString sender;
        ASSERT_EQ(0u, m.GetSender(&sender));
        // Bob is the sender of both, even of the forward, whose text is Alice's.
        EXPECT_STREQ(Bob, sender.GetBuf());
        m.Close();
    }
    // Nothing is left waiting, so Alice's memo, the reply and the forward have all been passed on.
    EXPECT_TRUE(ReadMail("mail.box").empty());
}

}  // namespace
