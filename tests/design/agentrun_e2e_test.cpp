/*
 * agentrun_e2e_test.cpp: agents made, saved and run through the library alone, on real databases:
 * a formula agent over every document (and another process sees what it changed), what the formula
 * types and documents options select, the same over each kind of search, a list of simple actions
 * that files documents into a folder and mails a notice the router delivers, a second run that
 * finds only what changed since the first, an agent held open across its runs and then saved, a
 * copy that runs into run information of its own, the run information read back after every run,
 * and a script agent that the engine cannot run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "childcase.h"
#include "designfixture.h"
#include "mail_support.h"
#include "parentnote.h"
#include "pcagent.h"
#include "qdagent.h"
#include "qddoc.h"
#include "qdsearch.h"
#include "qdsimact.h"
#include "qdview.h"

namespace qdtest {
namespace {

// Alice is the user name that the fixture below sets. The mail test enters both names in its
// directory: Bob is sent the notices, and Alice's mail file has to stay empty.
const char* const Alice = "CN=Alice Able/O=Example";
const char* const Bob = "CN=Bob Baker/O=Example";

// Copies by length, so zero bytes inside the text survive. A null string gives an empty one
// without its buffer being asked for, so null and empty compare alike.
std::string Bytes(const QDString& text) { return text.IsNull() ? std::string() : std::string(text.GetBuf(), text.GetBufLength()); }

// One entry per string, in the order given. List({""}) is a list holding one empty entry, which is
// how Document gives Trail an empty text.
QDText List(const std::vector<std::string>& entries)
{
    QDText list;
    for (const std::string& entry : entries)
        list << QDString(entry.c_str());
    return list;
}

/* The first text of a document's item, read through the library; "-" when there is none. */
std::string FieldOf(QDDatabase& db, NOTEID id, const char* name)
{
    // There are three kinds of answer: "<not there>" when the note cannot be opened, "-" when the
    // item is missing or gives no text entry, and otherwise the first entry. An item that holds an
    // empty text answers "", not "-", so an empty Trail differs from a Status that was never
    // written.
    QDNote note(db.GetDatabaseBody(), id);
    if (note.Open() != 0)
        return "<not there>";
    std::string value = "-";
    if (note.HasItem(QDString(name))) {
        QDText text;
        // The tests run from left to right: entry 0 is read only once the text is known to have a
        // body and at least one entry.
        if (note.GetItem(QDString(name), &text) == 0 && text.GetTextBody() && text.GetCount() > 0)
            value = Bytes(QDString(text[0]));
    }
    note.Close();
    return value;
}

// GetAgent may hand back an agent that is not open yet, so it is opened only when needed. The
// checks are EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns one; after a failure the caller goes on with whatever agent it got.
QDAgent OpenAgent(QDDatabase& db, const char* name)
{
    QDAgent agent;
    EXPECT_EQ(db.GetAgent(QDString(name), &agent), 0u) << name;
    if (!agent.IsOpen()) {
        EXPECT_EQ(agent.Open(0), 0u) << name;
    }
    return agent;
}

class AgentEndToEndTest : public DesignTest {
protected:
    AgentEndToEndTest() : DesignTest({{"UserName", Alice}}) {}

    /* A document made by the library: its form, subject and an empty trail of runs. */
    NOTEID Document(const char* form, const char* subject)
    {
        QDDocument doc;
        EXPECT_EQ(db.CreateDocument(&doc), 0u);
        // The empty Trail matters to the tests that append to it: "FIELD Trail := Trail + \"x\""
        // gives "x" after one run and "xx" after two, so its length counts the runs that touched
        // the document.
        for (const auto& [name, value] : std::map<std::string, std::string>{
                 {"Form", form}, {"Subject", subject}, {"Trail", ""}})
            EXPECT_EQ(doc.CreateItem(QDString(name.c_str()), List({value}), 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        EXPECT_EQ(doc.Save(0), 0u);
        NOTEID id = doc.GetNoteID();
        doc.Close();
        return id;
    }

    // The save is what makes the document count as modified since an agent's last run. An ASSERT
    // in here leaves only this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop their
    // own test as well.
    void SetField(NOTEID id, const char* name, const char* value)
    {
        QDDocument doc(db.GetDatabaseBody(), id, 0);
        ASSERT_EQ(doc.Open(0), 0u);
        ASSERT_EQ(doc.CreateItem(QDString(name), List({value}), 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(doc.Save(0), 0u);
        doc.Close();
    }

    /* A shared formula agent saved with its documents option and criteria. */
    QDAgent FormulaAgent(const char* name, const char* formula, QDAGENTDOCUMENTSOPTION option,
                         const QDSearches* searches = nullptr)
    {
        // The agent comes back saved and still open, so a caller can execute it at once and must
        // close it. Formula type 1 changes the matching documents in place.
        QDAgent agent;
        EXPECT_EQ(db.CreateAgent(QDString(name), TRUE, &agent), 0u);
        EXPECT_EQ(agent.SetFormula(QDFormula(QDString(formula)), QDAGENTFORMULATYPE_1), 0u);
        EXPECT_EQ(agent.SetAgentDocumentsOption(option), 0u);
        // Without searches the criteria are not touched, and the documents option and the
        // formula's own SELECT alone decide what runs.
        if (searches) {
            EXPECT_EQ(agent.SetSearches(*searches), 0u);
        }
        EXPECT_EQ(agent.Save(), 0u);
        return agent;
    }

    /* The documents (of those given) whose field holds the value. */
    std::set<NOTEID> Holding(const std::vector<NOTEID>& ids, const char* field, const std::string& value)
    {
        // A set makes the comparison independent of the order of the ids. A note that cannot be
        // opened reads as "<not there>" and so drops out, which the caller sees as a missing
        // member.
        std::set<NOTEID> found;
        for (NOTEID id : ids)
            if (FieldOf(db, id, field) == value)
                found.insert(id);
        return found;
    }
};

/* ---- A formula agent over every document, seen by another process ---- */

TEST(AgentEndToEndProcess, SeesWhatTheAgentChanged)
{
    // A plain TEST, because it must not make a database of its own: it opens the one the parent
    // test left in the given directory. In an ordinary run the two settings are absent and it
    // skips itself.
    std::string dir;
    DWORD orders = 0;
    if (!ChildSettings("QD_AGENTRUN_DIR", "QD_AGENTRUN_ORDERS", &dir, &orders))
        GTEST_SKIP() << "run by another test";
    // The session is declared outside the block, so that the database, the documents and the agent
    // are gone before Term ends the session.
    QDPellumSession session;
    {
        QDDatabase db;
        ASSERT_NO_FATAL_FAILURE(OpenParentDatabase(session, dir, "notes.vdx", db));
        QDDocumentArray all;
        ASSERT_EQ(db.GetDocuments(&all), 0u);
        // Counting the orders guards against a loop that checks nothing: with three orders and one
        // memo, Status must be "filed" three times and "-" once, and the count must come to 3. An
        // empty database would pass the loop but not the count.
        DWORD stamped = 0;
        for (DWORD i = 0; i < all.GetCount(); ++i) {
            NOTEID id = QDDocument(all[i]).GetNoteID();
            std::string form = FieldOf(db, id, "Form");
            EXPECT_EQ(FieldOf(db, id, "Status"), form == "Order" ? "filed" : "-") << id;
            stamped += form == "Order";
        }
        EXPECT_EQ(stamped, orders);
        QDAgent agent = OpenAgent(db, "File orders");
        // Nothing was executed in this process, so the run information has to be loaded from the
        // database first. The figures then show what the parent's run stored, not what it held in
        // memory.
        ASSERT_EQ(agent.GetAgentBody()->GetAgentRunInfo(), 0u);
        EXPECT_EQ(agent.GetAgentRunData().GetDocumentCount(), orders);
        EXPECT_EQ(agent.GetAgentRunData().GetExitStatus(), 0u);
        agent.Close();
        db.Close();
    }
    EXPECT_EQ(session.Term(), 0u);
}

TEST_F(AgentEndToEndTest, AFormulaAgentOverAllDocumentsChangesThemAndAnotherProcessSeesIt)
{
    std::vector<NOTEID> orders = {Document("Order", "one"), Document("Order", "two"), Document("Order", "three")};
    NOTEID memo = Document("Memo", "four");
    QDAgent agent = FormulaAgent("File orders", "SELECT Form = \"Order\"; FIELD Status := \"filed\"",
                                 QDAGENTDOCUMENTSOPTION_1);
    // No documents are handed in. Option 1 offers all four, and the SELECT in the formula leaves
    // the three orders, so the count below is 3 and not 4.
    ASSERT_EQ(agent.Execute(0, QDAGENTOUTPUTOPTION_NONE), 0u);

    EXPECT_EQ(Holding(orders, "Status", "filed"), std::set<NOTEID>(orders.begin(), orders.end()));
    EXPECT_EQ(FieldOf(db, memo, "Status"), "-") << "the formula's own selection holds";
    QDAgentRunData data = agent.GetAgentRunData();
    EXPECT_EQ(data.GetDocumentCount(), 3u);
    EXPECT_EQ(data.GetExitStatus(), 0u);
    std::string log = Bytes(data.GetLogText());
    EXPECT_NE(log.find("Started running agent 'File orders'"), std::string::npos) << log;
    EXPECT_NE(log.find("Done running agent 'File orders'"), std::string::npos) << log;
    agent.Close();

    // QD_AGENTRUN_ORDERS must match the number of orders made at the top of this test, since the
    // child compares both its own count and the stored document count with it.
    RunChildCase("AgentEndToEndProcess.SeesWhatTheAgentChanged",
                 {"QD_AGENTRUN_DIR=" + temp.dir().path().string(), "QD_AGENTRUN_ORDERS=3"});
}

TEST_F(AgentEndToEndTest, TheFormulaTypeSaysWhatAMatchDoesAndTheDocumentsOptionWhichDocumentsRun)
{
    struct Case {
        const char* name;
        QDAGENTFORMULATYPE type;
        QDAGENTDOCUMENTSOPTION option;
        DWORD processed;
        int marked;  // documents holding the mark afterwards
        int added;   // documents the run made
    };
    // The count of processed documents and the changes are separate things. "select only"
    // processes two and marks none; "new documents" processes two and leaves four documents, two
    // of them marked. Options 4 and 6 run over both documents here, although the program hands in
    // neither a selection nor a view, and option 8 processes none.
    const Case cases[] = {
        {"modify", QDAGENTFORMULATYPE_1, QDAGENTDOCUMENTSOPTION_1, 2, 2, 0},
        {"select only", QDAGENTFORMULATYPE_2, QDAGENTDOCUMENTSOPTION_1, 2, 0, 0},
        {"new documents", QDAGENTFORMULATYPE_3, QDAGENTDOCUMENTSOPTION_1, 2, 2, 2},
        {"selected, none handed in", QDAGENTFORMULATYPE_1, QDAGENTDOCUMENTSOPTION_4, 2, 2, 0},
        {"in the view", QDAGENTFORMULATYPE_1, QDAGENTDOCUMENTSOPTION_6, 2, 2, 0},
        {"run once", QDAGENTFORMULATYPE_1, QDAGENTDOCUMENTSOPTION_8, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDDatabase other;
        // The row's index comes from its address, which works because c is a reference into the
        // array; a copy would have an unrelated address. The files are types0.vdx to types5.vdx,
        // one per row, so that marks and added documents of one row cannot count in the next.
        std::string file = std::string("types") + std::to_string(&c - cases) + ".vdx";
        ASSERT_EQ(0, PcDbCreate(file.c_str(), 0, FALSE, 0, 0, 0));
        ASSERT_EQ(other.CreateDatabaseBody(&session, QDString(file.c_str()), QDString("")), 0u);
        ASSERT_EQ(other.Open(0), 0u);
        for (const char* subject : {"a", "b"}) {
            QDDocument doc;
            ASSERT_EQ(other.CreateDocument(&doc), 0u);
            ASSERT_EQ(doc.CreateItem(QDString("Subject"), List({subject}), 0, QDITEMOPTION_REPLACE, nullptr), 0u);
            ASSERT_EQ(doc.Save(0), 0u);
            doc.Close();
        }
        QDAgent agent;
        ASSERT_EQ(other.CreateAgent(QDString("Mark"), TRUE, &agent), 0u);
        ASSERT_EQ(agent.SetFormula(QDFormula(QDString("FIELD Mark := \"m\"")), c.type), 0u);
        ASSERT_EQ(agent.SetAgentDocumentsOption(c.option), 0u);
        ASSERT_EQ(agent.Save(), 0u);
        ASSERT_EQ(agent.Execute(0, QDAGENTOUTPUTOPTION_NONE), 0u);
        EXPECT_EQ(agent.GetAgentRunData().GetDocumentCount(), c.processed);
        agent.Close();
        QDDocumentArray all;
        ASSERT_EQ(other.GetDocuments(&all), 0u);
        EXPECT_EQ((int)all.GetCount(), 2 + c.added);
        int marked = 0;
        for (DWORD i = 0; i < all.GetCount(); ++i)
            marked += FieldOf(other, QDDocument(all[i]).GetNoteID(), "Mark") == "m";
        EXPECT_EQ(marked, c.marked);
        // Lets go of the documents before the database they came from is closed.
        all = QDDocumentArray();
        other.Close();
    }
}

/* ---- The same over each kind of search ---- */

TEST_F(AgentEndToEndTest, AFormulaAgentOverASearchChangesExactlyTheSelectedDocuments)
{
    StoredForm("Order", Records().Text("").Raw(FieldRecord(0x008A, TYPE_TEXT, "Subject")));
    StoredForm("Memo", Records().Text("").Raw(FieldRecord(0x008A, TYPE_TEXT, "Subject")));
    NOTEID whale = Document("Order", "blue whale");
    NOTEID fox = Document("Order", "red fox");
    // The creation dates are the universal ids' times, in hundredths of a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The cut lies between the second and the third document with 50 ms on either side. That is
    // five steps of the clock's hundredths, so neither neighbour can share its time and "after"
    // and "before" split the documents cleanly.
    TIMEDATE cut{};
    PcTimeNow(&cut);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    NOTEID sky = Document("Memo", "blue sky");
    const std::vector<NOTEID> all = {whale, fox, sky};
    // The index is made once all three documents are stored, so that the searches by text find
    // each of them.
    ASSERT_EQ(db.CreateFTIndex(FT_INDEX_AUTOOPTIONS, QDString(""), nullptr), 0u);

    struct Case {
        const char* name;
        std::vector<QDSearch> searches;
        std::set<NOTEID> selected;
    };
    const QDDatetime after(cut);
    // In the term searches 1 takes a document with any of the terms; in the field searches 1 means
    // the text is there and 0 that it is not, and "FOX" finding "red fox" shows that case does not
    // count. Several searches must all hold: "blue" gives whale and sky, the form Order gives
    // whale and fox, and only whale is in both.
    const std::vector<Case> cases = {
        {"terms", {QDSearchByTextTerms(0, List({"blue"}))}, {whale, sky}},
        {"any term", {QDSearchByTextTerms(1, List({"fox", "sky"}))}, {fox, sky}},
        {"form used", {QDSearchByFormUsed(List({"Memo"}))}, {sky}},
        {"text in field", {QDSearchByTextInField(1, QDString("Subject"), QDString("FOX"))}, {fox}},
        {"text not in field", {QDSearchByTextInField(0, QDString("Subject"), QDString("fox"))}, {whale, sky}},
        {"created after", {QDSearchByDate(1, QDSEARCHDATECOND_1, after, after, 0)}, {sky}},
        {"created before", {QDSearchByDate(1, QDSEARCHDATECOND_2, after, after, 0)}, {whale, fox}},
        {"terms and form", {QDSearchByTextTerms(0, List({"blue"})), QDSearchByFormUsed(List({"Order"}))}, {whale}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDSearches searches;
        for (const QDSearch& search : c.searches)
            ASSERT_EQ(searches.Append(search), 0u);
        // Each agent writes its own row's name into Hit. All rows share the three documents, so a
        // value left by an earlier row differs from the one looked for and is not taken for a
        // match.
        std::string formula = std::string("FIELD Hit := \"") + c.name + "\"";
        QDAgent agent = FormulaAgent(c.name, formula.c_str(), QDAGENTDOCUMENTSOPTION_1, &searches);
        ASSERT_EQ(agent.Execute(0, QDAGENTOUTPUTOPTION_NONE), 0u);
        EXPECT_EQ(Holding(all, "Hit", c.name), c.selected);
        EXPECT_EQ(agent.GetAgentRunData().GetDocumentCount(), c.selected.size());
        EXPECT_EQ(agent.GetAgentRunData().GetExitStatus(), 0u);
        agent.Close();
    }
}

/* ---- Simple actions: into a folder, and a notice by mail ---- */

TEST_F(AgentEndToEndTest, SimpleActionsMoveDocumentsIntoAFolderAndMailANotice)
{
    // The directory and mail.box have to exist before the agent runs: the notice is addressed to a
    // name only, and the person entry is what ties that name to mail/bob.vdx, where the notice is
    // looked for at the end.
    ASSERT_EQ(NOERROR, PcDbCreate("names.vdx", 0, FALSE, 0, 0, 0));
    DBHANDLE book = NULLHANDLE;
    ASSERT_EQ(NOERROR, PcDbOpen("names.vdx", &book));
    AddPerson(book, Alice, "Alice Able/Example", "mail/alice.vdx");
    AddPerson(book, Bob, "Bob Baker/Example", "mail/bob.vdx");
    PcDbClose(book);
    ASSERT_EQ(NOERROR, PcDbCreate("mail.box", 0, FALSE, 0, 0, 0));

    NOTEID inboxId = 0, doneId = 0;
    ASSERT_EQ(NOERROR, PcFolderCreate(Handle(), 0, 0, NULLHANDLE, "Inbox", 5, DESIGN_SHARED, 0, &inboxId));
    ASSERT_EQ(NOERROR, PcFolderCreate(Handle(), 0, 0, NULLHANDLE, "Done", 4, DESIGN_SHARED, 0, &doneId));
    NOTEID urgent1 = Document("Order", "urgent: pumps");
    NOTEID urgent2 = Document("Order", "urgent: valves");
    NOTEID calm = Document("Order", "pipes");
    // The table of ids belongs to the test: it is filled, handed to the folder call and destroyed
    // here. All three documents start in Inbox, so that a move can be told from a copy.
    IDTABLEHANDLE filed = NULLHANDLE;
    ASSERT_EQ(NOERROR, PcIdTableCreate(sizeof(NOTEID), &filed));
    for (NOTEID id : {urgent1, urgent2, calm})
        ASSERT_EQ(NOERROR, PcIdTableInsert(filed, id, nullptr));
    ASSERT_EQ(NOERROR, PcFolderAddDocs(Handle(), 0, inboxId, filed, 0));
    PcIdTableDestroy(filed);

    QDSimpleActions list;
    // This kind of folder action also takes the document out of the folder it was in. The agent
    // names only Done, yet the check of Inbox at the end finds just the calm document left there.
    QDSimpleFolderAction move(QDSIMPLEACTIONTYPE_FOLDER_8C);
    ASSERT_EQ(move.SetFolderName(QDString("Done")), 0u);
    ASSERT_EQ(list.Append(move), 0u);
    QDSimpleSendMailAction mail;
    ASSERT_EQ(mail.SetToString(QDString("Bob Baker/Example")), 0u);
    // The subject is a formula worked out for each document, so there is one notice per document:
    // the order "urgent: pumps" is announced as "Filed: urgent: pumps".
    ASSERT_EQ(mail.SetSubjectFormula(QDFormula(QDString("\"Filed: \" + Subject"))), 0u);
    ASSERT_EQ(mail.SetMessageBody(QDString("Filed by the agent")), 0u);
    ASSERT_EQ(list.Append(mail), 0u);

    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("File urgent"), TRUE, &agent), 0u);
    ASSERT_EQ(agent.SetSimpleActions(list), 0u);
    ASSERT_EQ(agent.SetAgentDocumentsOption(QDAGENTDOCUMENTSOPTION_1), 0u);
    QDSearches searches;
    // The criterion keeps the order "pipes" away from both actions: it stays in Inbox and no
    // notice speaks of it.
    ASSERT_EQ(searches.Append(QDSearchByTextInField(1, QDString("Subject"), QDString("urgent"))), 0u);
    ASSERT_EQ(agent.SetSearches(searches), 0u);
    ASSERT_EQ(agent.Save(), 0u);
    ASSERT_EQ(agent.Execute(0, QDAGENTOUTPUTOPTION_NONE), 0u);

    auto members = [&](NOTEID folder) {
        std::set<NOTEID> ids;
        IDTABLEHANDLE table = NULLHANDLE;
        EXPECT_EQ(NOERROR, PcFolderDocs(Handle(), folder, &table));
        NOTEID id = 0;
        // The scan starts over when its second argument is TRUE and goes on when it is FALSE, so
        // only the first round passes TRUE. Without a table the loop is skipped and the set stays
        // empty.
        for (BOOL first = TRUE; table && PcIdTableScan(table, first, &id); first = FALSE)
            ids.insert(id);
        if (table)
            PcIdTableDestroy(table);
        return ids;
    };
    EXPECT_EQ(members(doneId), (std::set<NOTEID>{urgent1, urgent2}));
    EXPECT_EQ(members(inboxId), std::set<NOTEID>{calm}) << "moved, not copied";

    std::set<std::string> subjects;
    for (const MailDoc& doc : ReadMail("mail/bob.vdx")) {
        subjects.insert(doc.subject);
        EXPECT_EQ(doc.body, "Filed by the agent");
    }
    EXPECT_EQ(subjects, (std::set<std::string>{"Filed: urgent: pumps", "Filed: urgent: valves"}));
    EXPECT_TRUE(ReadMail("mail/alice.vdx").empty());

    QDAgentRunData data = agent.GetAgentRunData();
    // Documents are counted, not actions: two documents went through two actions each, and the
    // count is 2.
    EXPECT_EQ(data.GetDocumentCount(), 2u);
    EXPECT_EQ(data.GetExitStatus(), 0u);
    agent.Close();
}

/* ---- A second run over what changed since the first ---- */

TEST_F(AgentEndToEndTest, ASecondRunOverNewOrModifiedDocumentsTouchesOnlyWhatChanged)
{
    NOTEID a = Document("Order", "a"), b = Document("Order", "b"), c = Document("Order", "c");
    // Option 3 takes what is new or modified since the agent's last run. Before the first run
    // there is no such time, so all three documents are taken.
    QDAgent agent = FormulaAgent("Trail", "FIELD Trail := Trail + \"x\"", QDAGENTDOCUMENTSOPTION_3);
    ASSERT_EQ(agent.Execute(0, QDAGENTOUTPUTOPTION_NONE), 0u);
    for (NOTEID id : {a, b, c})
        EXPECT_EQ(FieldOf(db, id, "Trail"), "x") << "the first run finds every document";
    EXPECT_EQ(agent.GetAgentRunData().GetDocumentCount(), 3u);

    // Between the runs b is saved and d is made, while a and c are left alone. The second run
    // therefore processes two: b goes from "x" to "xx", and d from empty to "x".
    ASSERT_NO_FATAL_FAILURE(SetField(b, "Subject", "b again"));
    NOTEID d = Document("Order", "d");
    ASSERT_EQ(agent.Execute(0, QDAGENTOUTPUTOPTION_NONE), 0u);
    EXPECT_EQ(FieldOf(db, a, "Trail"), "x");
    EXPECT_EQ(FieldOf(db, b, "Trail"), "xx") << "modified since";
    EXPECT_EQ(FieldOf(db, c, "Trail"), "x");
    EXPECT_EQ(FieldOf(db, d, "Trail"), "x") << "new since";
    EXPECT_EQ(agent.GetAgentRunData().GetDocumentCount(), 2u);

    // The second run itself saved b and d. Were those saves taken for changes, each run would find
    // its own work again and the trail would grow without end.
    ASSERT_EQ(agent.Execute(0, QDAGENTOUTPUTOPTION_NONE), 0u);
    EXPECT_EQ(agent.GetAgentRunData().GetDocumentCount(), 0u) << "its own saves are not changes since";
    EXPECT_EQ(FieldOf(db, b, "Trail"), "xx");
    agent.Close();

    // Opened afresh, the agent reads the last run's information from its note.
    QDAgent again = OpenAgent(db, "Trail");
    ASSERT_EQ(again.GetAgentBody()->GetAgentRunInfo(), 0u);
    EXPECT_EQ(again.GetAgentRunData().GetDocumentCount(), 0u);
    again.Close();
}

/* ---- An agent held open across its runs ---- */

TEST_F(AgentEndToEndTest, AnAgentHeldOpenAcrossItsRunsCanStillBeChangedAndSaved)
{
    NOTEID a = Document("Order", "a");
    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("Mine"), FALSE, &agent), 0u) << "private";
    ASSERT_EQ(agent.SetFormula(QDFormula(QDString("FIELD Trail := Trail + \"p\"")), QDAGENTFORMULATYPE_1), 0u);
    ASSERT_EQ(agent.SetAgentDocumentsOption(QDAGENTDOCUMENTSOPTION_3), 0u);
    ASSERT_EQ(agent.Save(), 0u);
    ASSERT_EQ(agent.Execute(0, QDAGENTOUTPUTOPTION_NONE), 0u);
    EXPECT_EQ(FieldOf(db, a, "Trail"), "p");
    EXPECT_EQ(agent.GetAgentRunData().GetDocumentCount(), 1u);
    // The run leaves the agent's note as the program holds it.
    ASSERT_EQ(agent.SetComment(QDString("after the run")), 0u);
    // The program's note was opened before the run stored its information. Saving it now must
    // neither fail nor undo the time of the last run: were that time lost, the next Execute would
    // take document a again instead of finding nothing.
    ASSERT_EQ(agent.Save(), 0u);
    ASSERT_EQ(agent.Execute(0, QDAGENTOUTPUTOPTION_NONE), 0u);
    EXPECT_EQ(agent.GetAgentRunData().GetDocumentCount(), 0u) << "saving the agent is no change to documents";
    ASSERT_NO_FATAL_FAILURE(SetField(a, "Subject", "a again"));
    ASSERT_EQ(agent.Execute(0, QDAGENTOUTPUTOPTION_NONE), 0u);
    EXPECT_EQ(FieldOf(db, a, "Trail"), "pp");
    EXPECT_EQ(agent.GetAgentRunData().GetDocumentCount(), 1u);
    agent.Close();

    QDAgent again = OpenAgent(db, "Mine");
    EXPECT_EQ(Bytes(again.GetComment()), "after the run");
    ASSERT_EQ(again.GetAgentBody()->GetAgentRunInfo(), 0u);
    EXPECT_EQ(again.GetAgentRunData().GetDocumentCount(), 1u);
    again.Close();
}

TEST_F(AgentEndToEndTest, ACopiedAgentRunsIntoRunInformationOfItsOwn)
{
    Document("Order", "a");
    Document("Memo", "b");
    QDAgent source = FormulaAgent("Orders", "SELECT Form = \"Order\"; FIELD Seen := \"1\"", QDAGENTDOCUMENTSOPTION_1);
    // The source runs before it is copied, so there is already run information that a copy could
    // wrongly share.
    ASSERT_EQ(source.Execute(0, QDAGENTOUTPUTOPTION_NONE), 0u);
    ASSERT_EQ(source.GetAgentRunData().GetDocumentCount(), 1u);
    QDAgent copy;
    ASSERT_EQ(db.CreateAgent(source, &copy), 0u);
    ASSERT_EQ(copy.SetName(QDString("Everything")), 0u);
    // The new formula has no SELECT, so the copy processes both documents where the source took
    // only the order. The differing counts, 2 and 1, are what tell the two runs apart.
    ASSERT_EQ(copy.SetFormula(QDFormula(QDString("FIELD Seen := \"2\"")), QDAGENTFORMULATYPE_1), 0u);
    ASSERT_EQ(copy.Save(), 0u);
    ASSERT_EQ(copy.Execute(0, QDAGENTOUTPUTOPTION_NONE), 0u);
    EXPECT_EQ(copy.GetAgentRunData().GetDocumentCount(), 2u);
    // Loads the source's stored information again. If both agents wrote to one place, the count
    // read here would be the copy's 2.
    ASSERT_EQ(source.GetAgentBody()->GetAgentRunInfo(), 0u);
    EXPECT_EQ(source.GetAgentRunData().GetDocumentCount(), 1u) << "the source's run stays its own";
    source.Close();
    copy.Close();
}

/* ---- A script agent ---- */

TEST_F(AgentEndToEndTest, AScriptAgentEndsWithTheEnginesStatusAndChangesNothing)
{
    NOTEID doc = Document("Order", "untouched");
    TIMEDATE before{};
    {
        // Reads the modification time before any run and closes the note again, so the test holds
        // nothing open on the document while the agent is executed.
        NOTEHANDLE note = NULLHANDLE;
        ASSERT_EQ(NOERROR, PcNoteOpen(Handle(), doc, 0, &note));
        ASSERT_EQ(NOERROR, PcNoteInfoGet(note, NOTE_MODIFIED, &before));
        PcNoteClose(note);
    }
    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("Printer"), TRUE, &agent), 0u);
    ASSERT_EQ(agent.SetOrvaneScript(QDOrvaneScript(QDString("Print \"hello\""))), 0u);
    ASSERT_EQ(agent.SetAgentDocumentsOption(QDAGENTDOCUMENTSOPTION_1), 0u);
    ASSERT_EQ(agent.Save(), 0u);
    // The refusal shows in two forms: Execute answers the library's result made by
    // QDPlatformStatus, while the run data's exit status holds the engine's number as it is.
    EXPECT_EQ(agent.Execute(0, QDAGENTOUTPUTOPTION_MEMORY), QDPlatformStatus(ERR_AGENT_SCRIPT));

    QDAgentRunData data = agent.GetAgentRunData();
    EXPECT_EQ(data.GetExitStatus(), (DWORD)ERR_AGENT_SCRIPT);
    EXPECT_EQ(data.GetDocumentCount(), 0u);
    char sentence[256] = {0};
    // The sentence for the status is loaded from the engine's own strings, so the check on the log
    // does not depend on its wording.
    PcStringLoad(0, ERR_AGENT_SCRIPT, sentence, sizeof sentence);
    EXPECT_NE(Bytes(data.GetLogText()).find(sentence), std::string::npos) << Bytes(data.GetLogText());
    QDText output = agent.GetAgentOutputFromMemory();
    ASSERT_TRUE(output.GetTextBody());
    EXPECT_GT(output.GetCount(), 0u) << "the log lines came back as output";

    // On one document handed in, the same refusal.
    {
        QDDocument one(db.GetDatabaseBody(), doc, 0);
        ASSERT_EQ(one.Open(0), 0u);
        EXPECT_EQ(agent.Execute(one, 0, QDAGENTOUTPUTOPTION_MEMORY), QDPlatformStatus(ERR_AGENT_SCRIPT));
        EXPECT_EQ(agent.GetAgentRunData().GetExitStatus(), (DWORD)ERR_AGENT_SCRIPT);
        one.Close();
    }

    NOTEHANDLE note = NULLHANDLE;
    ASSERT_EQ(NOERROR, PcNoteOpen(Handle(), doc, 0, &note));
    TIMEDATE after{};
    ASSERT_EQ(NOERROR, PcNoteInfoGet(note, NOTE_MODIFIED, &after));
    PcNoteClose(note);
    // Both runs lie between the two readings. The times are compared byte for byte, so even a save
    // that changed no field would show.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the document was not saved";
    EXPECT_EQ(FieldOf(db, doc, "Subject"), "untouched");
    agent.Close();
}

/* ---- Formulas that would write the settings ---- */

/* Run through the library on every document, a formula agent that sets a
 * setting is refused before it touches anything: the settings file stays as it was, however many
 * documents there are, and the run information says why. */
TEST_F(AgentEndToEndTest, AFormulaThatWouldWriteTheSettingsIsRefusedAndTheFileStaysAsItWas)
{
    std::vector<NOTEID> docs;
    for (int i = 0; i < 20; ++i)
        docs.push_back(Document("Order", ("order " + std::to_string(i)).c_str()));
    // Reads the whole file anew at each call, so the two calls compare what is on disk before and
    // after the run.
    auto settings = [&] {
        std::ifstream in(temp.dir().settingsFile());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string before = settings();
    // Each document would append its subject to the setting that the one before it left, so twenty
    // documents would leave twenty subjects in the file if the formula ran. The FIELD statement
    // behind it gives a second trace: no document may hold "seen".
    QDAgent agent = FormulaAgent("Remember", "@SetEnvironment(\"Last\"; Subject + @Environment(\"Last\")); "
                                             "FIELD Status := \"seen\"",
                                 QDAGENTDOCUMENTSOPTION_1);
    EXPECT_EQ(agent.Execute(0, QDAGENTOUTPUTOPTION_NONE), QDPlatformStatus(ERR_FORMULA_SIDE_EFFECT));
    EXPECT_EQ(agent.GetAgentRunData().GetExitStatus(), (DWORD)ERR_FORMULA_SIDE_EFFECT);
    EXPECT_EQ(agent.GetAgentRunData().GetDocumentCount(), 0u);
    EXPECT_EQ(settings(), before);
    EXPECT_TRUE(Holding(docs, "Status", "seen").empty());
    agent.Close();
}

}  // namespace
}  // namespace qdtest
