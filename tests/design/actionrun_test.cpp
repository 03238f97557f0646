/*
 * actionrun_test.cpp: the engine's executor reads exactly what the library writes. A list of every
 * kind built and written by the library's simple-action classes is decoded by the engine into the
 * same names, texts, flags, values and compiled code; and a list the library wrote, stored as an
 * item value carries it, is performed on a real document: fields, a folder, a formula, a read mark
 * and a mail the router delivers to a person's mail database.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "actions.h"
#include "agent.h"
#include "formula_value.h"
#include "mail_support.h"
#include "pellum.h"
#include "qdsimact.h"
#include "qdtext.h"
#include "session.h"
#include "simactstream.h"

namespace {

using qdtest::StreamOf;

const char* const Alice = "CN=Alice Able/O=Example";
const char* const Bob = "CN=Bob Baker/O=Example";

// Takes the length from the formula as well as the pointer, because compiled code is binary and a
// zero byte in it would cut a plain C string short.
std::string CodeOf(const QDFormula& formula) { return std::string(formula.GetCode(), formula.GetCodeLength()); }

// Runs a stored field value through the engine's own decoder, so the test compares what the
// executor would see and not the library's bytes. A failed decode is only recorded; the comparison
// in the caller then works on whatever texts came out.
std::vector<std::string> TextsOf(const std::string& stored)
{
    ipellum::formula::Value value;
    EXPECT_TRUE(ipellum::formula::ValueFromStored(stored.data(), stored.size(), &value));
    std::vector<std::string> texts;
    for (size_t i = 0; i < value.texts.size(); ++i)
        texts.push_back(value.texts[i]);
    return texts;
}

// Builds one field value for a fields-in-form action. The checks are EXPECT and not ASSERT because
// the function returns a value, and gtest's ASSERT macros only work where the function returns
// void.
QDSimpleFieldValue TextValue(const char* field, const char* text, QDSIMPLEACTIONOPERATOR op)
{
    QDSimpleFieldValue value;
    EXPECT_EQ(value.SetFieldName(QDString(field)), 0u);
    EXPECT_EQ(value.SetActionOperator(op), 0u);
    QDText item;
    item << QDString(text);
    EXPECT_EQ(value.SetValueItem(item), 0u);
    return value;
}

class ExecutorReadsTheLibraryTest : public qdtest::SessionTest {
protected:
    // The session's user name is set to Alice. The second test asks for the unread table under
    // that same name, so the two must stay equal.
    ExecutorReadsTheLibraryTest() : SessionTest({{"UserName", Alice}}) {}
};

// The order of the appends is the contract of this test: every index into read below is a position
// in this list. The four plain kinds take 0 to 3, the field change 4, the form fields 5, the
// folders 6 to 8, then database 9, reply 10, agent 11, formula 12, mail 13 and newsletter 14. A
// new action belongs at the end, or all later numbers move.
TEST_F(ExecutorReadsTheLibraryTest, EveryKindIsDecodedAsTheLibraryWroteIt)
{
    QDSimpleActions list;
    for (QDSIMPLEACTIONTYPE kind : {QDSIMPLEACTIONTYPE_GENERIC_88, QDSIMPLEACTIONTYPE_GENERIC_8A,
                                    QDSIMPLEACTIONTYPE_GENERIC_8B, QDSIMPLEACTIONTYPE_GENERIC_91})
        ASSERT_EQ(list.Append(QDSimpleAction(kind)), 0u);
    QDSimpleModifyFieldAction modify;
    ASSERT_EQ(modify.SetFieldName(QDString("Status")), 0u);
    ASSERT_EQ(modify.SetValueString(QDString("Done")), 0u);  // odd: a pad byte follows
    ASSERT_EQ(modify.SetAppendToField(1), 0u);
    ASSERT_EQ(list.Append(modify), 0u);
    QDSimpleFieldsInFormAction fields;
    ASSERT_EQ(fields.SetFormName(QDString("Order")), 0u);
    // The three values use each operator once, with texts of 3, 4 and 1 bytes, so values of odd
    // and even length both occur in one record, and a reader that steps wrongly over one of them
    // misreads the next.
    ASSERT_EQ(fields.Append(TextValue("Qty", "odd", QDSIMPLEACTIONOPERATOR_REPLACE)), 0u);
    ASSERT_EQ(fields.Append(TextValue("Names", "even", QDSIMPLEACTIONOPERATOR_APPEND)), 0u);
    ASSERT_EQ(fields.Append(TextValue("Gone", "x", QDSIMPLEACTIONOPERATOR_REMOVE)), 0u);
    ASSERT_EQ(list.Append(fields), 0u);
    // The three folder kinds get identical contents, so after decoding only the signature tells
    // them apart. That is why one loop can check their names and flags further down.
    for (QDSIMPLEACTIONTYPE kind : {QDSIMPLEACTIONTYPE_FOLDER_8C, QDSIMPLEACTIONTYPE_FOLDER_8D, QDSIMPLEACTIONTYPE_FOLDER_8E}) {
        QDSimpleFolderAction folder(kind);
        ASSERT_EQ(folder.SetFolderName(QDString("Archive")), 0u);  // the folder's length leaves its pad byte out
        ASSERT_EQ(folder.SetPrivateFolder(1), 0u);
        ASSERT_EQ(list.Append(folder), 0u);
    }
    QDSimpleDatabaseAction database;
    ASSERT_EQ(database.SetServerName(QDString("Hub")), 0u);
    ASSERT_EQ(database.SetDatabasePathname(QDString("mail/a.vdx")), 0u);
    ASSERT_EQ(database.SetDeleteFromSource(1), 0u);
    ASSERT_EQ(list.Append(database), 0u);
    QDSimpleSendReplyAction reply;
    ASSERT_EQ(reply.SetMessageBody(QDString("Thanks")), 0u);
    ASSERT_EQ(reply.SetReplyOnce(1), 0u);
    ASSERT_EQ(reply.SetReplyToAll(1), 0u);
    ASSERT_EQ(list.Append(reply), 0u);
    QDSimpleRunAgentAction agent;
    ASSERT_EQ(agent.SetAgentName(QDString("Cleanup")), 0u);
    ASSERT_EQ(list.Append(agent), 0u);
    // Kept in a variable of its own because its compiled code is the expected value for read[12];
    // the same holds for the subject and recipient formulas below.
    QDFormula code(QDString("FIELD Seen := 1"));
    QDSimpleRunFormulaAction formula;
    ASSERT_EQ(formula.SetFormula(code), 0u);
    ASSERT_EQ(formula.SetSelectDocuments(1), 0u);
    ASSERT_EQ(list.Append(formula), 0u);
    // The subject is the only mail field given as a formula here, the others are plain strings.
    // The record has to say for each field which of the two it holds.
    QDFormula subject(QDString("\"Re: \" + Subject"));
    QDSimpleSendMailAction mail;
    ASSERT_EQ(mail.SetToString(QDString("Ann, Bo")), 0u);
    ASSERT_EQ(mail.SetCCString(QDString("Cy")), 0u);
    ASSERT_EQ(mail.SetSubjectFormula(subject), 0u);
    ASSERT_EQ(mail.SetMessageBody(QDString("Hello")), 0u);
    ASSERT_EQ(mail.SetIncludeDoclink(1), 0u);
    ASSERT_EQ(mail.SetSaveMessage(1), 0u);
    ASSERT_EQ(list.Append(mail), 0u);
    QDFormula to(QDString("\"a\" : \"b\""));
    QDSimpleSendNewsletterAction letter;
    ASSERT_EQ(letter.SetViewName(QDString("By Date")), 0u);
    ASSERT_EQ(letter.SetGatherCount(5), 0u);
    ASSERT_EQ(letter.SetToFormula(to), 0u);
    ASSERT_EQ(letter.SetBCCString(QDString("Bo")), 0u);
    ASSERT_EQ(letter.SetMessageBody(QDString("Weekly")), 0u);
    ASSERT_EQ(list.Append(letter), 0u);

    // This is the bare stream of records. ReadSimpleActions takes it as it is, whereas
    // PerformSimpleActions in the next test is given the type word in front.
    const std::string stream = StreamOf(list);
    std::vector<ipellum::SimpleAction> read;
    ASSERT_EQ(NOERROR, ipellum::ReadSimpleActions((const BYTE*)stream.data(), (DWORD)stream.size(), &read));
    // Fatal on purpose: the checks below index read up to 14 and the signature table by the same
    // count, so a shorter result would be read past its end.
    ASSERT_EQ(read.size(), list.GetCount());

    const WORD signatures[] = {SIG_SIMPLE_DELETE, SIG_SIMPLE_MARK_READ, SIG_SIMPLE_MARK_UNREAD,
                               SIG_SIMPLE_SEND_DOCUMENT, SIG_SIMPLE_MODIFY_FIELD, SIG_SIMPLE_FIELDS_IN_FORM,
                               SIG_SIMPLE_MOVE_TO_FOLDER, SIG_SIMPLE_COPY_TO_FOLDER, SIG_SIMPLE_REMOVE_FROM_FOLDER,
                               SIG_SIMPLE_COPY_TO_DATABASE, SIG_SIMPLE_SEND_REPLY, SIG_SIMPLE_RUN_AGENT,
                               SIG_SIMPLE_RUN_FORMULA, SIG_SIMPLE_SEND_MAIL, SIG_SIMPLE_SEND_NEWSLETTER};
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].signature, signatures[i]) << i;
        // Ties three things together: the table above, the signature the engine decoded and the
        // signature the library's own action body reports.
        EXPECT_EQ(read[i].signature, list[(DWORD)i].GetSimpleActionBody()->GetActionSignature()) << i;
    }

    EXPECT_EQ(read[4].name, "Status");
    EXPECT_EQ(read[4].text, "Done");
    EXPECT_EQ(read[4].flags, (DWORD)SIMPLE_MODIFY_APPEND);

    EXPECT_EQ(read[5].name, "Order");
    ASSERT_EQ(read[5].values.size(), 3u);
    const char* names[] = {"Qty", "Names", "Gone"};
    const char* texts[] = {"odd", "even", "x"};
    const WORD codes[] = {SIMPLE_VALUE_REPLACE, SIMPLE_VALUE_APPEND, SIMPLE_VALUE_REMOVE};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read[5].values[i].name, names[i]);
        EXPECT_EQ(read[5].values[i].code, codes[i]);
        // The value arrives as a stored field value, not as plain text, so it is decoded before
        // the comparison. One text in a list of one also shows that no pad byte has slipped into
        // it.
        EXPECT_EQ(TextsOf(read[5].values[i].value), std::vector<std::string>{texts[i]});
    }

    for (size_t i = 6; i < 9; ++i) {
        EXPECT_EQ(read[i].name, "Archive") << i;
        EXPECT_EQ(read[i].flags, (DWORD)SIMPLE_FOLDER_PRIVATE) << i;
    }
    EXPECT_EQ(read[9].name, "Hub");
    EXPECT_EQ(read[9].text, "mail/a.vdx");
    EXPECT_EQ(read[9].flags, (DWORD)SIMPLE_DBCOPY_DELETE);

    EXPECT_EQ(read[10].text, "Thanks");
    // Only "once" and "to all" were set above. The not-to-agents bit comes from the library's
    // reply action by itself, so a change of that default shows up here.
    EXPECT_EQ(read[10].flags, (DWORD)(SIMPLE_REPLY_ALL | SIMPLE_REPLY_NOT_TO_AGENTS | SIMPLE_REPLY_ONCE));
    EXPECT_EQ(read[11].name, "Cleanup");
    EXPECT_EQ(read[12].code, CodeOf(code));
    EXPECT_EQ(read[12].flags, (DWORD)SIMPLE_FORMULA_SELECT);

    const ipellum::SimpleAction& sent = read[13];
    // SIMPLE_MAIL_FORMULA gives the flag for one field. Only the subject's is expected, so the
    // executor must take the other fields as text and must not evaluate them.
    EXPECT_EQ(sent.flags, (DWORD)(SIMPLE_MAIL_DOCLINK | SIMPLE_MAIL_SAVE | SIMPLE_MAIL_FORMULA(ipellum::kMailSubject)));
    // The recipients stay one string with their comma; the reading step does not split them.
    EXPECT_EQ(sent.fields[ipellum::kMailTo].bytes, "Ann, Bo");
    EXPECT_FALSE(sent.fields[ipellum::kMailTo].formula);
    EXPECT_EQ(sent.fields[ipellum::kMailCopyTo].bytes, "Cy");
    // A field that was never set is reported as not present, which is different from present and
    // empty.
    EXPECT_FALSE(sent.fields[ipellum::kMailBlindCopyTo].present);
    EXPECT_TRUE(sent.fields[ipellum::kMailSubject].formula);
    EXPECT_EQ(sent.fields[ipellum::kMailSubject].bytes, CodeOf(subject));
    EXPECT_EQ(sent.fields[ipellum::kMailBody].bytes, "Hello");

    const ipellum::SimpleAction& news = read[14];
    EXPECT_EQ(news.view, "By Date");
    EXPECT_EQ(news.gather, 5u);
    // No call above names the summary or gather flags; the newsletter action writes them on its
    // own along with the count of 5. The one formula flag belongs to the To field.
    EXPECT_EQ(news.flags, (DWORD)(SIMPLE_NEWSLETTER_SUMMARY | SIMPLE_NEWSLETTER_GATHER |
                                  SIMPLE_MAIL_FORMULA(ipellum::kMailTo)));
    EXPECT_EQ(news.fields[ipellum::kMailTo].bytes, CodeOf(to));
    EXPECT_EQ(news.fields[ipellum::kMailBlindCopyTo].bytes, "Bo");
    EXPECT_FALSE(news.fields[ipellum::kMailCopyTo].present);
    EXPECT_EQ(news.fields[ipellum::kMailBody].bytes, "Weekly");

    // Every record the library writes is whole: any shorter stream is refused, never half read.
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        std::vector<ipellum::SimpleAction> partial;
        STATUS status = ipellum::ReadSimpleActions((const BYTE*)stream.data(), (DWORD)cut, &partial);
        // A cut exactly between two records leaves a valid, shorter list, so success is allowed as
        // long as actions are missing. A cut inside a record must fail and hand back nothing, not
        // even the whole records before it.
        if (status == NOERROR)
            EXPECT_LT(partial.size(), read.size()) << cut;
        else
            EXPECT_TRUE(partial.empty()) << cut;
    }
}

TEST_F(ExecutorReadsTheLibraryTest, AListTheLibraryWroteIsPerformedOnADocument)
{
    // The surroundings must exist before the run: an address book that leads from Bob's name to
    // his mail database, a mail.box and the application database with its folder.
    ASSERT_EQ(NOERROR, PcDbCreate("names.vdx", 0, FALSE, 0, 0, 0));
    DBHANDLE book = NULLHANDLE;
    ASSERT_EQ(NOERROR, PcDbOpen("names.vdx", &book));
    qdtest::AddPerson(book, Alice, "Alice Able/Example", "mail/alice.vdx");
    qdtest::AddPerson(book, Bob, "Bob Baker/Example", "mail/bob.vdx");
    PcDbClose(book);
    ASSERT_EQ(NOERROR, PcDbCreate("mail.box", 0, FALSE, 0, 0, 0));
    ASSERT_EQ(NOERROR, PcDbCreate("app.vdx", 0, FALSE, 0, 0, 0));
    DBHANDLE db = NULLHANDLE;
    ASSERT_EQ(NOERROR, PcDbOpen("app.vdx", &db));
    NOTEID folder = 0;
    // The action stores the folder by its name "In" only, so the folder has to exist before the
    // list runs. The 2 is the length of that name, and the id is kept to look up the members
    // afterwards.
    ASSERT_EQ(NOERROR, PcFolderCreate(db, 0, 0, NULLHANDLE, "In", 2, DESIGN_SHARED, 0, &folder));
    NOTEHANDLE doc = NULLHANDLE;
    ASSERT_EQ(NOERROR, PcNoteCreate(db, &doc));
    ASSERT_EQ(NOERROR, qdtest::PutList(doc, "Form", {"Order"}));
    ASSERT_EQ(NOERROR, qdtest::PutList(doc, "Subject", {"Order 7"}));
    // The field starts with one entry so that an append can be told from a replacement: "a" plus
    // "b" must give two entries, where a replacement would leave "b" alone.
    ASSERT_EQ(NOERROR, qdtest::PutList(doc, "Tags", {"a"}));
    ASSERT_EQ(NOERROR, PcNoteUpdate(doc, 0));
    NOTEID id = 0;
    ASSERT_EQ(NOERROR, PcNoteInfoGet(doc, NOTE_ID, &id));

    QDSimpleActions list;
    QDSimpleModifyFieldAction modify;
    ASSERT_EQ(modify.SetFieldName(QDString("Status")), 0u);
    ASSERT_EQ(modify.SetValueString(QDString("Done")), 0u);
    ASSERT_EQ(modify.SetReplaceField(1), 0u);
    ASSERT_EQ(list.Append(modify), 0u);
    QDSimpleFieldsInFormAction fields;
    ASSERT_EQ(fields.SetFormName(QDString("Order")), 0u);
    ASSERT_EQ(fields.Append(TextValue("Tags", "b", QDSIMPLEACTIONOPERATOR_APPEND)), 0u);
    ASSERT_EQ(list.Append(fields), 0u);
    // In the first test this kind writes the copy-to-folder signature, and GENERIC_8A, the last
    // action of this list, the mark-read one. Both results are checked through id tables below.
    QDSimpleFolderAction copy(QDSIMPLEACTIONTYPE_FOLDER_8D);
    ASSERT_EQ(copy.SetFolderName(QDString("In")), 0u);
    ASSERT_EQ(list.Append(copy), 0u);
    QDSimpleRunFormulaAction formula;
    ASSERT_EQ(formula.SetFormula(QDFormula(QDString("FIELD Seen := \"yes\""))), 0u);
    ASSERT_EQ(list.Append(formula), 0u);
    QDSimpleSendMailAction mail;
    ASSERT_EQ(mail.SetToString(QDString("Bob Baker/Example")), 0u);
    ASSERT_EQ(mail.SetSubjectFormula(QDFormula(QDString("\"Re: \" + Subject"))), 0u);
    ASSERT_EQ(mail.SetMessageBody(QDString("Hello")), 0u);
    ASSERT_EQ(list.Append(mail), 0u);
    ASSERT_EQ(list.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_8A)), 0u);
    // As an item value carries it: the type word, then the stream.
    const WORD type = TYPE_ACTION;
    // The size passed on counts the two bytes of the type word as well as the stream.
    const std::string value = std::string((const char*)&type, 2) + StreamOf(list);

    std::vector<std::string> log;
    ipellum::ActionRun run;
    run.db = db;
    run.log = &log;
    ipellum::ActionOutcome outcome;
    ASSERT_EQ(NOERROR, ipellum::PerformSimpleActions(run, doc, (const BYTE*)value.data(), (DWORD)value.size(), &outcome));
    EXPECT_TRUE(outcome.changed);
    EXPECT_FALSE(outcome.deleted);
    // The fields are read through the handle the run worked on, so these checks cover the document
    // in memory and say nothing of whether it was written to disk.
    EXPECT_EQ(qdtest::GetList(doc, "Status"), std::vector<std::string>{"Done"});
    EXPECT_EQ(qdtest::GetList(doc, "Tags"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(qdtest::GetList(doc, "Seen"), std::vector<std::string>{"yes"});

    IDTABLEHANDLE members = NULLHANDLE;
    ASSERT_EQ(NOERROR, PcFolderDocs(db, folder, &members));
    EXPECT_TRUE(PcIdTableContains(members, id));
    PcIdTableDestroy(members);
    IDTABLEHANDLE unread = NULLHANDLE;
    // Marking as read is checked by absence: the document must not be in the unread table of the
    // session's user.
    ASSERT_EQ(NOERROR, PcUnreadTableGet(db, Alice, (WORD)std::strlen(Alice), TRUE, &unread));
    EXPECT_FALSE(PcIdTableContains(unread, id));
    PcIdTableDestroy(unread);

    std::vector<qdtest::MailDoc> bob = qdtest::ReadMail("mail/bob.vdx");
    ASSERT_EQ(bob.size(), 1u);
    // The subject formula was evaluated against the document being processed: "Re: " joined with
    // its Subject "Order 7".
    EXPECT_EQ(bob[0].subject, "Re: Order 7");
    EXPECT_EQ(bob[0].body, "Hello");
    // Six actions are in the list, and six lines are expected in the log.
    EXPECT_EQ(log.size(), 6u);

    // The note handle is closed before the database it belongs to.
    PcNoteClose(doc);
    PcDbClose(db);
}

}  // namespace
