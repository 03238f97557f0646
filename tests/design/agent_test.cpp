/*
 * agent_test.cpp: agents of every kind made by the library, saved, and read back by a second
 * process; properties and the twenty schedules; search criteria of every kind through
 * "$AssistQuery"; the run information of a new agent; and the stored forms that used to lose
 * what they held (a plain "AND", a formula-first list of actions, an old-format alias, a new
 * order of Java files, texts outside the shared character range).
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "childcase.h"
#include "designfixture.h"
#include "parentnote.h"
#include "qdagent.h"
#include "qdview.h"
#include "pcagent.h"
#include "pcassist.h"
#include "qddoc.h"

namespace qdtest {
namespace {

// Gives the string's bytes in the platform's character set, taken by length so that a zero byte
// inside is kept. Expected values with accents have to pass through here too, or be written as
// platform bytes.
std::string Bytes(const QDString& text) { return std::string(text.GetBuf(), text.GetBufLength()); }

// The body is tested first because a list handle may have none, and then there is nothing to
// count; such a list gives an empty vector. One empty entry gives a vector holding one empty
// string, and some tests below depend on that difference.
std::vector<std::string> Entries(const QDText& list)
{
    std::vector<std::string> entries;
    for (DWORD i = 0; list.GetTextBody() && i < list.GetCount(); ++i)
        entries.push_back(Bytes(QDString(list[i])));
    return entries;
}

// Each entry passes through a C string and would end at a zero byte. With no entries the result is
// a list handle to which nothing was ever added.
QDText List(const std::vector<std::string>& entries)
{
    QDText list;
    for (const std::string& entry : entries)
        list << QDString(entry.c_str());
    return list;
}

QDAgentBody* AgentOf(const QDAgent& agent) { return agent.GetAgentBody(); }

/* A script source in the platform's character set with text outside the shared range and a zero
 * byte inside it. */
std::string ScriptSource()
{
    // The literal goes in through QDString and comes out as platform bytes, so the length of the
    // accented letter is whatever the translation makes it. Tests take the expected size from this
    // function and not from a fixed number.
    std::string accented = Bytes(QDString("Print \"caf\xC3\xA9\""));
    return accented + std::string(1, '\0') + "Print 2";
}

// The agent may come back from the database already open, and only a closed one is opened here.
// Failures are recorded but do not stop the caller, which still receives the handle.
QDAgent OpenAgent(QDDatabase& db, const char* name)
{
    QDAgent agent;
    EXPECT_EQ(db.GetAgent(QDString(name), &agent), 0u) << name;
    if (!agent.IsOpen()) {
        EXPECT_EQ(agent.Open(0), 0u) << name;
    }
    return agent;
}

/* What every reader of the saved agents must find. */
void CheckAgents(QDDatabase& db)
{
    {
        // Every value here mirrors a setter in MakeAgents, and both must change together. The
        // parent runs these checks after saving and the child runs them again, so a failure in the
        // child alone points to something that was never really stored.
        QDAgent weekly = OpenAgent(db, "Weekly");
        EXPECT_EQ(Bytes(AgentOf(weekly)->GetName()), "Weekly");
        // The agent was named "Weekly;wk;w2": the first part becomes the name, and the rest is the
        // alias, joined by a bar.
        EXPECT_EQ(Bytes(AgentOf(weekly)->GetAlias()), "wk | w2");
        EXPECT_EQ(Bytes(weekly.GetComment()), "Runs on Wednesdays");
        EXPECT_EQ(weekly.GetAgentSchedule(), QDAGENTSCHEDULE_WEEKLY_DAY3);
        // No day was ever set by itself; the 3 follows from the schedule WEEKLY_DAY3. A schedule
        // without a day makes this getter throw, as the hourly one does in the schedule test.
        EXPECT_EQ(weekly.GetDayOfMonth(), 3u);
        EXPECT_EQ(weekly.GetStartHour(), 5u);
        EXPECT_EQ(weekly.GetAgentDocumentsOption(), QDAGENTDOCUMENTSOPTION_5);
        EXPECT_EQ(Bytes(weekly.GetServerName()), "Hub/North");
        EXPECT_TRUE(weekly.GetIsEnabled());
        EXPECT_TRUE(weekly.GetIsShared());
        EXPECT_TRUE(weekly.GetHideFromBrowsers());
        // Only hiding from browsers was set, so this shows that the two hiding settings are kept
        // apart.
        EXPECT_FALSE(weekly.GetHideFromClients());
        EXPECT_TRUE(weekly.GetRunAsWebUser());
        EXPECT_TRUE(weekly.GetStoreHighlightsInDocuments());
        EXPECT_FALSE(weekly.GetRunOnWeekends());
        EXPECT_TRUE(weekly.GetAllowPublicAccessUsers());
        EXPECT_TRUE(weekly.GetShowSearchInSearchBarMenu());
        EXPECT_EQ(Bytes(weekly.GetInheritsFromTemplateName()), "Base");
        // Fatal because the getter that follows fits this kind of agent only; asking an agent for
        // another kind's program gives an error status.
        ASSERT_EQ(weekly.GetActionType(), QDACTIONTYPE_FORMULA);
        QDFormula formula;
        // Starts as NONE so that a getter which never fills the type in is caught by the check
        // below.
        QDAGENTFORMULATYPE type = QDAGENTFORMULATYPE_NONE;
        ASSERT_EQ(weekly.GetFormula(&formula, &type), 0u);
        EXPECT_EQ(type, QDAGENTFORMULATYPE_2);
        EXPECT_EQ(Bytes(formula.GetText()), "FIELD Done := 1");
        QDSearches searches;
        ASSERT_EQ(weekly.GetSearches(&searches), 0u);
        ASSERT_EQ(searches.GetCount(), 2u);
        EXPECT_EQ(Entries(QDSearchByAuthor(searches[0]).GetAuthorList()),
                  (std::vector<std::string>{"Ann Lee", "Bo Chan"}));
        EXPECT_EQ(Bytes(QDSearchByPlainText(searches[1]).GetSearchString()), "AND");
        weekly.Close();
    }
    {
        QDAgent script = OpenAgent(db, "Script");
        EXPECT_FALSE(script.GetIsShared());
        EXPECT_FALSE(script.GetIsEnabled());
        EXPECT_EQ(script.GetAgentSchedule(), QDAGENTSCHEDULE_ON_REQUEST_HIDDEN);
        ASSERT_EQ(script.GetActionType(), QDACTIONTYPE_SCRIPT);
        QDOrvaneScript code;
        ASSERT_EQ(script.GetOrvaneScript(&code), 0u);
        std::string expected = ScriptSource();
        std::string source = Bytes(code.GetSource());
        ASSERT_EQ(source.size(), expected.size()) << "the text behind the zero byte is kept";
        // The first ten bytes are the plain text up to "caf", so twelve reach into the accented
        // letter. The last seven, checked next, lie behind the zero byte.
        EXPECT_EQ(source.substr(0, 12), expected.substr(0, 12));
        EXPECT_EQ(source.substr(source.size() - 7), "Print 2");
        ASSERT_EQ(code.GetObjectCodeLength(), 4u);
        // The code holds a zero as its second byte, so both sides are built with the length 4; a
        // plain C string would compare one byte only.
        EXPECT_EQ(std::string(code.GetObjectCode(), 4), std::string("\x01\x00\x02\x03", 4));
        script.Close();
    }
    {
        QDAgent actions = OpenAgent(db, "Actions");
        ASSERT_EQ(actions.GetActionType(), QDACTIONTYPE_SIMPLE_ACTIONS) << "a formula first is still a list";
        QDSimpleActions list;
        ASSERT_EQ(actions.GetSimpleActions(&list), 0u);
        // Two actions are needed for this case. A list with a single run-formula action is stored
        // like a formula agent and reads back as one, as ChangingTheKindOfProgramDropsTheOldOne
        // shows.
        EXPECT_EQ(list.GetCount(), 2u);
        EXPECT_EQ(actions.GetAgentSchedule(), QDAGENTSCHEDULE_HOURLY);
        actions.Close();
    }
    {
        QDAgent java = OpenAgent(db, "Java");
        ASSERT_EQ(java.GetActionType(), QDACTIONTYPE_JAVA);
        QDAgentJava program;
        ASSERT_EQ(java.GetJavaCode(&program), 0u);
        EXPECT_EQ(Bytes(program.GetBaseClassName()), "Main");
        EXPECT_EQ(Entries(program.GetFilenames()), (std::vector<std::string>{"B.class", "A.class"}))
            << "the new order was saved";
        EXPECT_TRUE(java.HasAttachment(QDString("A.class")));
        EXPECT_TRUE(java.HasAttachment(QDString("B.class")));
        // The program refers to its agent, so its handle is emptied before the agent is closed.
        program = QDAgentJava();
        java.Close();
    }
    {
        QDAgent old = OpenAgent(db, "Legacy");
        EXPECT_TRUE(old.IsR3Macro());
        EXPECT_EQ(Bytes(AgentOf(old)->GetAlias()), "lg") << "the alias survives the old format";
        EXPECT_EQ(Bytes(old.GetComment()), "changed");
        // Comes from the stored digits "1" in $Type and "1" in $Period. With the same $Type but no
        // $Period, the result is the schedule without an interval.
        EXPECT_EQ(old.GetAgentSchedule(), QDAGENTSCHEDULE_DAILY);
        old.Close();
    }
}

class AgentTest : public DesignTest {
protected:
    using DesignTest::DesignTest;
    // Writes the items of an old-format agent straight through the engine, past the library,
    // because an agent created by the library gets the newer items such as $AssistInfo. Returns
    // the note's id with the note saved and closed.
    NOTEID StoredOldAgent()
    {
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(Handle(), &note));
        WORD cls = NOTE_CLASS_FILTER;
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        // The last argument is the text's length in bytes and must follow the text: six for
        // "Legacy", three for the separator and two for "lg" make 11.
        EXPECT_EQ(0, PcItemSetText(note, "$TITLE", "Legacy | lg", 11));
        EXPECT_EQ(0, PcItemSetText(note, "$Flags", "B", 1));
        EXPECT_EQ(0, PcItemSetText(note, "$Type", "1", 1));
        EXPECT_EQ(0, PcItemSetText(note, "$Period", "1", 1));
        EXPECT_EQ(0, PcItemSetText(note, "$Operation", "0", 1));
        QDFormula formula(QDString("FIELD Seen := 1"));
        Append(note, "$Formula", TYPE_FORMULA, std::string(formula.GetCode(), formula.GetCodeLength()));
        return SaveAndClose(note);
    }

    // Writes one file into the "code" folder of the test's temporary directory and returns the
    // folder, not the file, since the Java calls take a directory and a list of names. The stream
    // is a temporary, so it is closed and its data flushed before the path is returned.
    std::string WriteCode(const char* name, const std::string& bytes)
    {
        std::filesystem::create_directories(temp.dir().path() / "code");
        std::string path = (temp.dir().path() / "code" / name).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
        return (temp.dir().path() / "code").string();
    }

    // Saves one agent of each kind and closes them all. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE, because an ASSERT in here only leaves this function and the test
    // would go on with half of the agents.
    void MakeAgents()
    {
        QDAgent weekly;
        ASSERT_EQ(db.CreateAgent(QDString("Weekly"), TRUE, &weekly), 0u);
        ASSERT_EQ(weekly.SetName(QDString("Weekly;wk;w2")), 0u);
        ASSERT_EQ(weekly.SetComment(QDString("Runs on Wednesdays")), 0u);
        ASSERT_EQ(weekly.SetAgentSchedule(QDAGENTSCHEDULE_WEEKLY_DAY3), 0u);
        ASSERT_EQ(weekly.SetStartHour(5), 0u);
        ASSERT_EQ(weekly.SetAgentDocumentsOption(QDAGENTDOCUMENTSOPTION_5), 0u);
        ASSERT_EQ(weekly.SetServerName(QDString("Hub/North")), 0u);
        ASSERT_EQ(weekly.SetHideFromBrowsers(1), 0u);
        ASSERT_EQ(weekly.SetRunAsWebUser(1), 0u);
        ASSERT_EQ(weekly.SetStoreHighlightsInDocuments(1), 0u);
        ASSERT_EQ(weekly.SetRunOnWeekends(0), 0u);
        ASSERT_EQ(weekly.SetAllowPublicAccessUsers(1), 0u);
        ASSERT_EQ(weekly.SetShowSearchInSearchBarMenu(1), 0u);
        ASSERT_EQ(weekly.SetAllowDesignRefreshToModify(1), 0u);
        ASSERT_EQ(weekly.SetInheritsFromTemplateName(QDString("Base")), 0u);
        ASSERT_EQ(weekly.SetFormula(QDFormula(QDString("FIELD Done := 1")), QDAGENTFORMULATYPE_2), 0u);
        QDSearches searches;
        ASSERT_EQ(searches.Append(QDSearchByAuthor(List({"Ann Lee", "Bo Chan"}), TRUE)), 0u);
        ASSERT_EQ(searches.Append(QDSearchByPlainText(QDString("AND"))), 0u);
        ASSERT_EQ(weekly.SetSearches(searches), 0u);
        ASSERT_EQ(weekly.Save(), 0u);

        QDAgent script;
        // FALSE makes the agent private, which is what GetIsShared reports when it is read again.
        ASSERT_EQ(db.CreateAgent(QDString("Script"), FALSE, &script), 0u);
        ASSERT_EQ(script.SetAgentSchedule(QDAGENTSCHEDULE_ON_REQUEST_HIDDEN), 0u);
        ASSERT_EQ(script.SetIsEnabled(0), 0u);
        std::string source = ScriptSource();
        // The cast to platform text together with a length picks the constructor that takes the
        // bytes as they are. Given as a plain C string, the source would end at its zero byte.
        QDOrvaneScript code(QDString((QDPLATFORMTEXT)source.data(), (DWORD)source.size()), "\x01\x00\x02\x03", 4);
        ASSERT_EQ(script.SetOrvaneScript(code), 0u);
        ASSERT_EQ(script.Save(), 0u);

        QDAgent actions;
        ASSERT_EQ(db.CreateAgent(QDString("Actions"), TRUE, &actions), 0u);
        ASSERT_EQ(actions.SetAgentSchedule(QDAGENTSCHEDULE_HOURLY), 0u);
        QDSimpleActions list;
        for (const char* text : {"FIELD A := 1", "FIELD B := 2"}) {
            QDSimpleRunFormulaAction run;
            ASSERT_EQ(run.SetFormula(QDFormula(QDString(text))), 0u);
            ASSERT_EQ(list.Append(run), 0u);
        }
        ASSERT_EQ(actions.SetSimpleActions(list), 0u);
        ASSERT_EQ(actions.Save(), 0u);

        QDAgent java;
        ASSERT_EQ(db.CreateAgent(QDString("Java"), TRUE, &java), 0u);
        WriteCode("A.class", "class A");
        // Both files go into the same folder, so the path returned for the second one serves for
        // the whole list.
        std::string dir = WriteCode("B.class", "class B");
        QDAgentJava program;
        ASSERT_EQ(java.CreateJavaCode(QDString("Main"), QDString(dir.c_str()), List({"A.class", "B.class"}), &program),
                  0u);
        // The list was A, B. Moving A to index 1 gives B, A, which is the order CheckAgents
        // expects.
        ASSERT_EQ(program.ReorderFilename(QDString("A.class"), 1), 0u);
        // The program handle is gone before the save, and the new order still has to reach the
        // note. The order must therefore live with the agent and not in this handle alone.
        program = QDAgentJava();
        ASSERT_EQ(java.Save(), 0u);

        // The returned id is not needed, since the agent is found by its name. Changing only the
        // comment and saving must leave it in the old format.
        StoredOldAgent();
        QDAgent old = OpenAgent(db, "Legacy");
        ASSERT_TRUE(old.IsR3Macro());
        ASSERT_EQ(old.SetComment(QDString("changed")), 0u);
        ASSERT_EQ(old.Save(), 0u);
        // All five are closed so that CheckAgents has to open them again and does not look at
        // agents that are still open with their values in memory.
        for (QDAgent* agent : {&weekly, &script, &actions, &java, &old})
            agent->Close();
    }

    /* The ids of the storage objects that exist between two probes. */
    std::vector<DWORD> LiveObjects(DWORD after, DWORD before)
    {
        // Tries each id strictly between the two probes and keeps those whose size can be read, so
        // the probes' own objects are left out. This rests on ids being handed out in rising
        // order: with probes 10 and 13, the ids 11 and 12 are tried.
        std::vector<DWORD> live;
        for (DWORD id = after + 1; id < before; ++id) {
            DWORD size = 0;
            WORD cls = 0, privileges = 0;
            if (PcDbObjectSize(Handle(), id, 0xFFFF, &size, &cls, &privileges) == NOERROR)
                live.push_back(id);
        }
        return live;
    }
    // Allocates a small object just to learn the current id; it is never freed. One probe before
    // and one after some work frame the objects that work has made.
    DWORD Probe()
    {
        DWORD id = 0;
        EXPECT_EQ(0, PcDbObjectAlloc(Handle(), 8, 1, 0, &id));
        return id;
    }
    DWORD RunInfoObject(NOTEID id)
    {
        // The item's value is six bytes, a word for the kind of object and then the object's id in
        // four. Anything else, including no item or two of them, gives 0, which callers treat as
        // no object.
        std::vector<std::string> values = StoredValues(id, "$AssistRunInfo");
        if (values.size() != 1 || values[0].size() != 6)
            return 0;
        DWORD object = 0;
        // Copied byte by byte because the id starts at offset 2 of a byte string and need not be
        // aligned for a DWORD.
        std::memcpy(&object, values[0].data() + 2, 4);
        return object;
    }
};

// Does its work only as the child of the test below. When the whole test program runs normally the
// directory setting is absent and the case skips itself. No note id is passed, since the agents
// are found by name.
TEST(AgentProcess, ReadsTheAgentsOfTheParent)
{
    std::string dir;
    DWORD unused = 0;
    if (!ChildSettings("QD_AGENT_CHILD_DIR", nullptr, &dir, &unused))
        GTEST_SKIP() << "run by another test";
    QDPellumSession session;
    QDDatabase db;
    ASSERT_NO_FATAL_FAILURE(OpenParentDatabase(session, dir, "notes.vdx", db));
    ASSERT_NO_FATAL_FAILURE(CheckAgents(db));
    db.Close();
}

TEST_F(AgentTest, EveryKindOfAgentIsReadBackByAnotherProcess)
{
    ASSERT_NO_FATAL_FAILURE(MakeAgents());
    // Checked in the parent first, so that a failure in the stored data itself is seen here before
    // a second process is involved. The parent's database stays open while the child reads.
    ASSERT_NO_FATAL_FAILURE(CheckAgents(db));
    RunChildCase("AgentProcess.ReadsTheAgentsOfTheParent", {"QD_AGENT_CHILD_DIR=" + temp.dir().path().string()});
}

TEST_F(AgentTest, EverySchedulePassesThroughTheNote)
{
    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("Timer"), TRUE, &agent), 0u);
    ASSERT_EQ(agent.Save(), 0u);
    DWORD id = agent.GetNoteID();
    // The schedules are the numbers 0 to 19, and 20 is the first one refused after the loop. Each
    // round starts from the agent read in the round before, so every change begins at a stored
    // state.
    for (int value = 0; value < 20; ++value) {
        auto schedule = (QDAGENTSCHEDULE)value;
        ASSERT_EQ(agent.SetAgentSchedule(schedule), 0u) << value;
        ASSERT_EQ(agent.Save(), 0u) << value;
        agent.Close();
        QDAgent again(Db(), id);
        ASSERT_EQ(again.Open(0), 0u);
        EXPECT_EQ(again.GetAgentSchedule(), schedule) << value;
        bool hidden = schedule == QDAGENTSCHEDULE_ON_REQUEST_HIDDEN;
        // The hidden schedule is visible in the stored title, which gets parentheses. For every
        // other schedule the plain name must be there, so the parentheses may not stick once they
        // have been written.
        EXPECT_EQ(StoredText(id, "$TITLE"), hidden ? "(Timer)" : "Timer") << value;
        // The handle closed above is replaced by the open one, which the next round changes and
        // saves.
        agent = again;
    }
    EXPECT_EQ(agent.SetAgentSchedule((QDAGENTSCHEDULE)20), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(agent.SetStartHour(25), QDERR_OUT_OF_RANGE);
    ASSERT_EQ(agent.SetAgentSchedule(QDAGENTSCHEDULE_HOURLY), 0u);
    // The getter has no status to return, so it reports the missing day by throwing; Thrown runs
    // it and gives back the code it threw.
    EXPECT_EQ(Thrown([&] { agent.GetDayOfMonth(); }), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(agent.SetAgentDocumentsOption((QDAGENTDOCUMENTSOPTION)2), QDERR_INVALID_PARAMETER);
    agent.Close();
}

TEST_F(AgentTest, PropertiesAndTheirLimits)
{
    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("(Quiet)"), TRUE, &agent), 0u);
    // Parentheses in the name given at creation are taken off, so GetName returns the bare name.
    // With "()" nothing is left, and the creation at the end of this test is refused as an empty
    // string.
    EXPECT_EQ(Bytes(AgentOf(agent)->GetName()), "Quiet");
    EXPECT_TRUE(agent.HasItem(QDString("$AssistInfo"))) << "a new agent carries its items before it is saved";
    // The two setters read a number other than 0 or 1 differently: 2 leaves the agent disabled,
    // while 2 for weekends counts as on. Callers should pass 0 or 1.
    EXPECT_EQ(agent.SetIsEnabled(2), 0u);
    EXPECT_FALSE(agent.GetIsEnabled());
    EXPECT_EQ(agent.SetRunOnWeekends(2), 0u);
    EXPECT_TRUE(agent.GetRunOnWeekends());
    EXPECT_EQ(agent.SetName(QDString(std::string(130, 'n').c_str())), QDERR_AGENT_NAME_TOO_LONG);
    ASSERT_EQ(agent.SetName(QDString(std::string(100, 'n').c_str())), 0u);
    // Name and alias share one limit. With a name of 100 characters an alias of 29 passes and one
    // of 30 does not, and a name of 130 is refused alone; the figures fit a limit of 129 for both
    // together.
    EXPECT_EQ(agent.SetAlias(QDString(std::string(30, 'a').c_str())), QDERR_AGENT_NAME_TOO_LONG);
    EXPECT_EQ(agent.SetAlias(QDString(std::string(29, 'a').c_str())), 0u);
    // Withdrawing the sharing changes more than one property: design refresh is off afterwards,
    // and the note's class carries the private bit beside the filter class. The mask keeps only
    // the low word, where the class is.
    EXPECT_EQ(agent.Share(0), 0u);
    EXPECT_FALSE(agent.GetIsShared());
    EXPECT_FALSE(agent.GetAllowDesignRefreshToModify());
    EXPECT_EQ(agent.GetNoteType() & 0xFFFF, (DWORD)(NOTE_CLASS_FILTER | NOTE_CLASS_PRIVATE));

    QDAgentBody* body = AgentOf(agent);
    QDString out;
    // Switching a flag off removes every occurrence of its letter, not just the first: "EPE"
    // becomes "P".
    ASSERT_EQ(body->SetAgentFlag(QDString("EPE"), QDAGENTFLAGS_ENABLED, 0, &out), 0u);
    EXPECT_EQ(Bytes(out), "P");
    // A name that already begins with a parenthesis comes back unchanged, even though this one is
    // never closed.
    ASSERT_EQ(body->EncloseNameInParens(QDString("(open"), &out, 1), 0u);
    EXPECT_EQ(Bytes(out), "(open");

    QDAgent unbound;
    // On a handle without an agent, methods that return a status return QDERR_NO_BODY, and getters
    // that return a value throw it.
    EXPECT_EQ(unbound.SetSearches(QDSearches()), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { unbound.GetStoreHighlightsInDocuments(); }), QDERR_NO_BODY);
    QDAgent empty;
    EXPECT_EQ(db.CreateAgent(QDString("()"), TRUE, &empty), QDERR_NULL_STRING);
    agent.Close();
}

TEST_F(AgentTest, SearchCriteriaOfEveryKindPassThroughTheNote)
{
    // The criteria are checked against the database when the agent is saved, so the form and the
    // folder they name have to exist first. The form has two fields, but the criterion below fills
    // in only Owner.
    StoredForm("Order", Records().Text("").Raw(FieldRecord(0x008A, TYPE_TEXT, "Subject")).Raw(
                            FieldRecord(0x008A, TYPE_TEXT, "Owner")));
    QDViewFolder folder;
    ASSERT_EQ(db.CreateFolder(QDString("Mine"), QDVFSHARINGOPTION_PRIVATE, &folder), 0u);
    ASSERT_EQ(folder.Save(), 0u);
    folder.Close();

    // The two dates differ, so a record that stored the first one twice would fail the check of
    // the second.
    QDDatetime first(QDString("03/04/2021"), nullptr), second(QDString("05/06/2022"), nullptr);
    QDString accented("Z\xC3\xBCrich");
    QDSearches searches;
    QDSearchByDate created(TRUE, QDSEARCHDATECOND_4, first, second, 7);
    QDSearchByFieldsInForm form(QDString("Order"), List({"Owner"}), List({"Kim"}));
    // The positions in this array are the indexes used on the list that is read back. A new kind
    // goes at the end, and the count of 11 grows with it.
    QDSearch kinds[] = {
        QDSearchByAuthor(List({"Ann"}), FALSE),
        created,
        QDSearchByTextInField(TRUE, QDString("City"), accented),
        QDSearchByNumberInField(QDString("Total"), QDSEARCHNUMBERCOND_3, 1.5, 9.25),
        QDSearchByDateInField(QDString("Due"), QDSEARCHDATECOND_9, first, second),
        form,
        QDSearchInFolder(QDString("Mine")),
        QDSearchByFormUsed(List({"Order"})),
        QDSearchByTextTerms(FALSE, List({"a", "bc"})),
        QDSearchByPlainText(QDString("AND")),
        QDSearchByPlainText(accented),
    };
    for (const QDSearch& search : kinds)
        ASSERT_EQ(searches.Append(search), 0u);

    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("Finder"), TRUE, &agent), 0u);
    ASSERT_EQ(agent.SetSearches(searches), 0u);
    ASSERT_EQ(agent.Save(), 0u);
    DWORD id = agent.GetNoteID();
    agent.Close();

    QDAgent again(Db(), id);
    ASSERT_EQ(again.Open(0), 0u);
    QDSearches read;
    ASSERT_EQ(again.GetSearches(&read), 0u);
    ASSERT_EQ(read.GetCount(), 11u);
    // Checks each position's kind first: the typed views built below, such as
    // QDSearchByAuthor(read[0]), rely on the record really being of that kind.
    for (DWORD i = 0; i < 11; ++i)
        EXPECT_EQ(read[i].GetSearchType(), kinds[i].GetSearchType()) << i;
    EXPECT_EQ(Entries(QDSearchByAuthor(read[0]).GetAuthorList()), (std::vector<std::string>{"Ann"}));
    EXPECT_FALSE(QDSearchByAuthor(read[0]).GetContains());
    QDSearchByDate date(read[1]);
    EXPECT_TRUE(date.GetIsDateCreated());
    EXPECT_EQ(date.GetDateCondition(), QDSEARCHDATECOND_4);
    EXPECT_EQ(date.GetNumberOfDays(), 7u);
    // Compares the raw time value, so the date must come back exactly and not merely print the
    // same.
    EXPECT_EQ(0, std::memcmp(&date.GetDate2().GetTIMEDATE(), &second.GetTIMEDATE(), sizeof(TIMEDATE)));
    EXPECT_EQ(Bytes(QDSearchByTextInField(read[2]).GetSearchString()), Bytes(accented));
    QDSearchByNumberInField number(read[3]);
    EXPECT_EQ(number.GetNumberCondition(), QDSEARCHNUMBERCOND_3);
    EXPECT_EQ(number.GetNumber2(), 9.25);
    EXPECT_EQ(QDSearchByDateInField(read[4]).GetDateCondition(), QDSEARCHDATECOND_9);
    QDSearchByFieldsInForm fields(read[5]);
    EXPECT_EQ(Entries(fields.GetFieldNames()), (std::vector<std::string>{"Subject", "Owner"}))
        << "every field of the form, in its order";
    // The typed value is looked up by field name, because Owner has moved to second place now that
    // Subject is listed as well.
    QDString value;
    ASSERT_EQ(fields.GetFieldSearchString(QDString("Owner"), &value), 0u);
    EXPECT_EQ(Bytes(value), "Kim");
    EXPECT_EQ(Bytes(QDSearchInFolder(read[6]).GetFolderName()), "Mine");
    EXPECT_EQ(Entries(QDSearchByFormUsed(read[7]).GetFormNames()), (std::vector<std::string>{"Order"}));
    EXPECT_EQ(Entries(QDSearchByTextTerms(read[8]).GetSearchStrings()), (std::vector<std::string>{"a", "bc"}));
    EXPECT_FALSE(QDSearchByTextTerms(read[8]).GetIsAny());
    EXPECT_EQ(Bytes(QDSearchByPlainText(read[9]).GetSearchString()), "AND") << "a plain AND is no connector";
    EXPECT_EQ(Bytes(QDSearchByPlainText(read[10]).GetSearchString()), Bytes(accented));
    again.Close();
}

// Three cases name a form or folder that the database does not have, and two break a limit: a date
// condition of 12, and eleven search terms where ten are allowed.
TEST_F(AgentTest, WritingSearchCriteriaChecksTheDatabase)
{
    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("Checker"), TRUE, &agent), 0u);
    struct Case {
        const char* what;
        QDSearch search;
        QDRESULT status;
    } cases[] = {
        {"no such form", QDSearchByFieldsInForm(QDString("None"), List({"A"}), List({"1"})),
         QDERR_SPECIFIED_FIELDS_FORM_SEARCH},
        {"no such folder", QDSearchInFolder(QDString("None")), QDERR_SPECIFIED_SEARCH_FOLDER_DOES},
        {"no such form used", QDSearchByFormUsed(List({"None"})), QDERR_SPECIFIED_FORM_USED_SEARCH},
        {"date condition outside the table",
         QDSearchByDate(TRUE, (QDSEARCHDATECOND)12, QDDatetime(), QDDatetime(), 0), QDERR_INVALID_PARAMETER},
        {"more than ten terms", QDSearchByTextTerms(TRUE, List({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"})),
         QDERR_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        QDSearches searches;
        ASSERT_EQ(searches.Append(c.search), 0u);
        // SetSearches replaces the whole list, so the criterion that made the last Save fail is
        // gone before the next case is tried.
        ASSERT_EQ(agent.SetSearches(searches), 0u) << c.what << ": kept, not checked";
        EXPECT_EQ(agent.Save(), c.status) << c.what;
    }
    agent.Close();
}

TEST_F(AgentTest, ANewAgentGetsOneEmptyRunInformation)
{
    // The probe must come before the agent is created and the next one after the second save, so
    // that objects from both saves fall between them. The comment is changed in between so that
    // the second save has something to write.
    DWORD before = Probe();
    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("Fresh"), FALSE, &agent), 0u);
    ASSERT_EQ(agent.Save(), 0u);
    ASSERT_EQ(agent.SetComment(QDString("again")), 0u);
    ASSERT_EQ(agent.Save(), 0u);
    DWORD after = Probe();
    DWORD id = agent.GetNoteID();
    EXPECT_EQ(StoredValues(id, "$AssistRunInfo").size(), 1u) << "written once";
    DWORD object = RunInfoObject(id);
    EXPECT_EQ(LiveObjects(before, after), std::vector<DWORD>{object}) << "no object left behind";
    // A missing run is a warning, not an error: the agent has its run object, but nothing has run
    // yet, and the exit status then reads as 0.
    EXPECT_EQ(AgentOf(agent)->GetAgentRunInfo(), QDWARN_AGENTS_RUN_INFO_MISSING);
    EXPECT_EQ(agent.GetAgentRunData().GetExitStatus(), 0u);

    // A run-information item that cannot be written leaves no object and reports why.
    QDAgent hold = agent;
    QDAgentBody* body = AgentOf(agent);
    // Closes the note through the body. The handles still refer to that body, so the pointer stays
    // usable, and its methods can be seen to report the closed note.
    ASSERT_EQ(body->Close(), 0u);
    DWORD start = Probe();
    EXPECT_EQ(body->SetAgentRunInfo(), QDERR_NOTE_NOT_OPEN);
    // The closing probe is taken inside this check, after the failed call, so an object allocated
    // and not released by that call would show up between the two.
    EXPECT_EQ(LiveObjects(start, Probe()), std::vector<DWORD>{});
    EXPECT_EQ(body->GetAgentRunInfo(), QDERR_NOTE_NOT_OPEN);
}

// Builds a finished run's object by hand, puts it in place of the empty one the first save made,
// and reads it back through the library.
TEST_F(AgentTest, RunInformationWrittenByARunIsReadBack)
{
    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("Ran"), TRUE, &agent), 0u);
    ASSERT_EQ(agent.Save(), 0u);
    DWORD object = RunInfoObject(agent.GetNoteID());
    ASSERT_NE(object, 0u);
    // The object as the agent manager leaves it: three sections, the log in the third.
    std::string log = "Started\nDone";
    ODS_ASSISTRUNINFO record{};
    record.DocumentCount = 42;
    // The upper two bits are set on purpose. The library keeps the low 14: 0xC123 with the mask
    // 0x3FFF is 0x0123.
    record.Status = 0xC123;
    record.Stamp[0] = 9;
    // Room for the header of 8 bytes, three entries of 8, the run record, a second section of 4
    // and the log of 12. The sizes in the entries below have to agree with this layout.
    std::string bytes(8 + 3 * 8 + ODSLength(ODS_ASSISTRUNDATA) + 4 + log.size(), '\0');
    void* at = bytes.data();
    ASSISTRUNOBJECTHEADER header{0, 3, 0};
    ASSISTRUNOBJECTENTRY entries[3] = {{ODSLength(ODS_ASSISTRUNDATA), 0}, {4, 0}, {(DWORD)log.size(), 0}};
    // Each write moves the pointer past what it wrote, so the order of the three calls is the
    // order in the object, and the pointer ends just behind the run record.
    PcOdsWrite(&at, ODS_ASSISTRUNOBJECTHEADER, &header, 1);
    PcOdsWrite(&at, ODS_ASSISTRUNOBJECTENTRY, entries, 3);
    PcOdsWrite(&at, ODS_ASSISTRUNDATA, &record, 1);
    // Skips the four bytes of the second section, which stay zero from the string's fill, and puts
    // the log behind them.
    std::memcpy(static_cast<char*>(at) + 4, log.data(), log.size());
    // The old object goes and a new one of the right size is allocated. Until the item is replaced
    // below it still names the freed object, so nothing may read the run information in between.
    ASSERT_EQ(0, PcDbObjectFree(Handle(), object));
    DWORD fresh = 0;
    ASSERT_EQ(0, PcDbObjectAlloc(Handle(), (DWORD)bytes.size(), 1, 0, &fresh));
    // The object is written from a memory handle and not from a pointer, so the bytes are copied
    // into a locked block, which is unlocked before the write and freed after it.
    MEMHANDLE block = 0;
    ASSERT_EQ(0, PcMemAlloc(0, (DWORD)bytes.size(), &block));
    std::memcpy(PcMemLock(block), bytes.data(), bytes.size());
    PcMemUnlock(block);
    ASSERT_EQ(0, PcDbObjectWrite(Handle(), fresh, block, 0, (DWORD)bytes.size()));
    PcMemFree(block);
    // The same six bytes that RunInfoObject takes apart: the object's kind in a word, then its id.
    std::string descriptor = Le16(OBJECT_ASSIST_RUNDATA) + Le32(fresh);
    ASSERT_EQ(AgentOf(agent)->CreateItem(QDString("$AssistRunInfo"), TYPE_OBJECT, descriptor.data(),
                                      (DWORD)descriptor.size(), ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr),
              0u);
    // Reads the stored object again; only after that does GetAgentRunData show the new run.
    ASSERT_EQ(AgentOf(agent)->GetAgentRunInfo(), 0u);
    QDAgentRunData data = agent.GetAgentRunData();
    EXPECT_EQ(data.GetDocumentCount(), 42u);
    EXPECT_EQ(data.GetExitStatus(), 0x0123u) << "the low 14 bits";
    EXPECT_EQ(Bytes(data.GetLogText()), "Started\nDone");
    agent.Close();
}

TEST_F(AgentTest, ExecutePassesTheEnginesStatusOn)
{
    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("Runner"), TRUE, &agent), 0u);
    ASSERT_EQ(agent.SetFormula(QDFormula(QDString("FIELD Seen := 1")), QDAGENTFORMULATYPE_1), 0u);
    ASSERT_EQ(agent.Save(), 0u);
    HAGENT handle = 0;
    // Whether the engine can open this agent depends on where the test runs, so the engine is
    // asked first. Only its refusal is compared with what Execute returns; when the agent opens,
    // no run is attempted.
    STATUS opened = PcAgentOpen(Handle(), agent.GetNoteID(), &handle);
    if (handle)
        PcAgentClose(handle);
    if (opened != NOERROR) {
        EXPECT_EQ(agent.Execute(0, QDAGENTOUTPUTOPTION_NONE), QDPlatformStatus(opened));
    }
    QDDocument closed;
    // A document handle that was never opened is refused before anything runs, and with the same
    // status as a closed agent.
    EXPECT_EQ(agent.Execute(closed, 0, QDAGENTOUTPUTOPTION_NONE), QDERR_NOTE_NOT_OPEN);
    agent.Close();
    EXPECT_EQ(agent.Execute(0, QDAGENTOUTPUTOPTION_NONE), QDERR_NOTE_NOT_OPEN);
}

TEST_F(AgentTest, JavaFileNamesStayInsideTheirDirectory)
{
    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("Applet"), TRUE, &agent), 0u);
    // One real file makes the first creation succeed, so the refusals that follow are about the
    // names and not about an agent without a program.
    std::string dir = WriteCode("Main.class", "main");
    QDAgentJava program;
    ASSERT_EQ(agent.CreateJavaCode(QDString("Main"), QDString(dir.c_str()), List({"Main.class"}), &program), 0u);
    // Parent steps, separators of both kinds, a drive prefix and ".." itself must fail both on the
    // way in and on the way out, since the name is joined to a directory in either direction.
    for (const char* name : {"../Main.class", "sub/Main.class", "C:Main.class", "..", "a\\b"}) {
        EXPECT_EQ(program.ImportFile(QDString(name), QDString(dir.c_str())), QDERR_INVALID_PARAMETER) << name;
        EXPECT_EQ(program.ExportFile(QDString(name), QDString(dir.c_str())), QDERR_INVALID_PARAMETER) << name;
    }
    // The same check applies when the program is created. A null output is passed because no
    // program is expected.
    EXPECT_EQ(agent.CreateJavaCode(QDString("Main"), QDString(dir.c_str()), List({"../x"}), nullptr),
              QDERR_INVALID_PARAMETER);
    std::string out = (temp.dir().path() / "out").string();
    // The target directory is made by the test before the export, which puts the file there under
    // its plain name.
    std::filesystem::create_directories(out);
    ASSERT_EQ(program.ExportAllFiles(QDString(out.c_str())), 0u);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(out) / "Main.class"));
    program = QDAgentJava();
    agent.Close();
}

/* A Java agent whose files were all removed keeps one empty name, and an author search of no
 * author one empty author, when they are read again. */
TEST_F(AgentTest, EmptiedListsReadBackAsOneEmptyEntry)
{
    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("Emptied"), TRUE, &agent), 0u);
    std::string dir = WriteCode("Main.class", "main");
    QDAgentJava program;
    ASSERT_EQ(agent.CreateJavaCode(QDString("Main"), QDString(dir.c_str()), List({"Main.class"}), &program), 0u);
    ASSERT_EQ(program.RemoveAllFiles(), 0u);
    // Loads the list from the note again; without this the check would only see the list that
    // RemoveAllFiles left in memory.
    ASSERT_EQ(program.LoadJavaCodeInfo(), 0u);
    EXPECT_EQ(program.GetFilenames().GetCount(), 1u);
    EXPECT_EQ(Entries(program.GetFilenames()), (std::vector<std::string>{""}));
    program = QDAgentJava();
    agent.Close();

    QDAgent finder;
    ASSERT_EQ(db.CreateAgent(QDString("Nobody"), TRUE, &finder), 0u);
    QDSearchByAuthor nobody;
    nobody.SetContains(FALSE);
    QDSearches searches;
    ASSERT_EQ(searches.Append(nobody), 0u);
    ASSERT_EQ(finder.SetSearches(searches), 0u);
    ASSERT_EQ(finder.Save(), 0u);
    DWORD id = finder.GetNoteID();
    finder.Close();
    QDAgent again(Db(), id);
    ASSERT_EQ(again.Open(0), 0u);
    QDSearches read;
    ASSERT_EQ(again.GetSearches(&read), 0u);
    ASSERT_EQ(read.GetCount(), 1u);
    // The list goes into a variable because it is used twice: it must count one entry, and that
    // entry must be empty.
    QDText authors = QDSearchByAuthor(read[0]).GetAuthorList();
    EXPECT_EQ(authors.GetCount(), 1u);
    EXPECT_EQ(Entries(authors), (std::vector<std::string>{""}));
    again.Close();
}

TEST_F(AgentTest, ScriptHoldersCopyOnWriteAndReadTheirCodeInPieces)
{
    std::string bytes(120, '\0');
    // Each byte holds its own position, so any byte read back shows the offset it came from.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char)i;
    QDOrvaneScript first(QDString("Sub A"), bytes.data(), (DWORD)bytes.size());
    QDOrvaneScript second = first;
    // A copy shares the body until one of the two is changed. The setter gives the second handle a
    // body of its own, and the first keeps its source and all 120 bytes of code.
    EXPECT_EQ(second.GetOrvaneScriptBody(), first.GetOrvaneScriptBody());
    ASSERT_EQ(second.SetSource(QDString("Sub B")), 0u);
    EXPECT_NE(second.GetOrvaneScriptBody(), first.GetOrvaneScriptBody());
    EXPECT_EQ(Bytes(first.GetSource()), "Sub A");
    EXPECT_EQ(first.GetObjectCodeLength(), 120u);

    char buffer[100];
    // From offset 90 only 30 of the 100 bytes asked for exist. They are copied and the end is
    // reported as a warning; the last one lands at buffer[29] and holds 119.
    EXPECT_EQ(first.ReadObjectCode(90, buffer, 100), QDWARN_END_DATA_REACHED);
    EXPECT_EQ(buffer[29], (char)119);
    // The offset 120 equals the length and is already out of range, even for one byte, while a
    // read of no bytes from the start succeeds.
    EXPECT_EQ(first.ReadObjectCode(120, buffer, 1), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(first.ReadObjectCode(0, buffer, 0), 0u);
    EXPECT_EQ(QDOrvaneScript().ReadObjectCode(0, buffer, 1), QDERR_NO_BODY);

    QDOrvaneScript written;
    // Writing works on an empty handle, which gets its body here, whereas reading from one fails.
    // The second write starts at 3, exactly where the first ended, so the code grows to five
    // bytes.
    ASSERT_EQ(written.WriteObjectCode(0, "abc", 3), 0u);
    ASSERT_EQ(written.WriteObjectCode(3, "de", 2), 0u);
    EXPECT_EQ(std::string(written.GetObjectCode(), written.GetObjectCodeLength()), "abcde");
    // A length of zero removes the code altogether: the handle reports none, and the pointer is
    // null, so it must not be used without asking.
    ASSERT_EQ(written.SetObjectCodeLength(0), 0u);
    EXPECT_FALSE(written.HasObjectCode());
    EXPECT_EQ(written.GetObjectCode(), nullptr);
    EXPECT_FALSE(QDOrvaneScript().HasSource());

    QDOrvaneScript native("Print 1", 7, "\x05", 1);
    EXPECT_EQ(Bytes(native.GetSource()), "Print 1");
}

TEST_F(AgentTest, OldFormatAgentsLoadAndMoveToTheAgentFormatWhenTheyMust)
{
    // Makes an agent note from the given text items only, written through the engine, so each case
    // can leave out just the item it is about. Code is added when there is any, under the item
    // name the case needs.
    auto stored = [&](const std::vector<std::pair<const char*, std::string>>& texts, const std::string& code = "",
                      const char* codeItem = "$Formula") {
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(Handle(), &note));
        WORD cls = NOTE_CLASS_FILTER;
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        for (const auto& text : texts)
            EXPECT_EQ(0, PcItemSetText(note, text.first, text.second.data(), (WORD)text.second.size()));
        if (!code.empty())
            Append(note, codeItem, TYPE_FORMULA, code);
        return SaveAndClose(note);
    };
    {
        // With neither $Type nor $Period, $Operation or code, the loader falls back to its
        // defaults for schedule, documents and program.
        QDAgent bare(Db(), stored({{"$TITLE", "Bare"}, {"$Flags", ""}}));
        ASSERT_EQ(bare.Open(0), 0u);
        EXPECT_TRUE(bare.IsR3Macro());
        EXPECT_EQ(bare.GetAgentSchedule(), QDAGENTSCHEDULE_ON_REQUEST);
        EXPECT_EQ(bare.GetAgentDocumentsOption(), QDAGENTDOCUMENTSOPTION_1);
        EXPECT_EQ(bare.GetActionType(), QDACTIONTYPE_NONE);
        bare.Close();
    }
    {
        // Scheduled by $Type, but without the $Period that would say how often. It loads with a
        // schedule of its own for this and counts as not enabled.
        QDAgent scheduled(Db(), stored({{"$TITLE", "Sched"}, {"$Flags", "B"}, {"$Type", "1"}}));
        ASSERT_EQ(scheduled.Open(0), 0u);
        EXPECT_EQ(scheduled.GetAgentSchedule(), QDAGENTSCHEDULE_NO_INTERVAL);
        EXPECT_FALSE(scheduled.GetIsEnabled());
        scheduled.Close();
    }
    {
        // Read by its first digit, "11" would be taken for the scheduled kind, as "1" is in the
        // case above.
        QDAgent twoDigits(Db(), stored({{"$TITLE", "Two"}, {"$Flags", ""}, {"$Type", "11"}}));
        ASSERT_EQ(twoDigits.Open(0), 0u);
        EXPECT_EQ(twoDigits.GetAgentSchedule(), QDAGENTSCHEDULE_ON_REQUEST) << "a digit item of two characters counts as missing";
        twoDigits.Close();
    }
    QDFormula code(QDString("FIELD Hit := 1"));
    NOTEID queryId = stored({{"$TITLE", "Query"}, {"$Flags", "M"}, {"$Query", "invoice"}, {"$Operation", "1"}},
                            std::string(code.GetCode(), code.GetCodeLength()), "$Formula2");
    {
        QDAgent query(Db(), queryId);
        ASSERT_EQ(query.Open(0), 0u);
        QDFormula formula;
        QDAGENTFORMULATYPE type = QDAGENTFORMULATYPE_NONE;
        ASSERT_EQ(query.GetFormula(&formula, &type), 0u);
        EXPECT_EQ(type, QDAGENTFORMULATYPE_1);
        // The selection is not in the stored code: the library adds it when it reads this agent
        // and leaves it out when it writes. The check after the save confirms that it is absent
        // from $Formula2.
        EXPECT_NE(Bytes(formula.GetText()).find("SELECT @All"), std::string::npos);
        QDSearches searches;
        ASSERT_EQ(query.GetSearches(&searches), 0u);
        ASSERT_EQ(searches.GetCount(), 1u);
        // The old $Query text appears as a single plain-text criterion, so callers need not know
        // which format the agent is stored in.
        EXPECT_EQ(Bytes(QDSearchByPlainText(searches[0]).GetSearchString()), "invoice");
        ASSERT_EQ(query.SetComment(QDString("kept old")), 0u);
        ASSERT_EQ(query.Save(), 0u);
        query.Close();
    }
    EXPECT_EQ(StoredValues(queryId, "$AssistInfo").size(), 0u) << "still in the old format";
    // The code goes back into the item it came from, $Formula2, and is not also written under the
    // usual name.
    EXPECT_EQ(StoredValues(queryId, "$Formula").size(), 0u);
    ASSERT_EQ(StoredValues(queryId, "$Formula2").size(), 1u);
    QDFormula written(StoredValues(queryId, "$Formula2")[0].data(),
                      (DWORD)StoredValues(queryId, "$Formula2")[0].size(), 0);
    EXPECT_EQ(Bytes(written.GetText()).find("SELECT @All"), std::string::npos);
    {
        QDAgent query(Db(), queryId);
        ASSERT_EQ(query.Open(0), 0u);
        // This change moves the agent to the newer format on the next save. $AssistInfo then
        // appears and the old code item goes, so one note never carries both forms.
        ASSERT_EQ(query.SetIsEnabled(0), 0u);
        ASSERT_EQ(query.Save(), 0u);
        query.Close();
    }
    EXPECT_EQ(StoredValues(queryId, "$AssistInfo").size(), 1u) << "a disabled agent needs the agent format";
    EXPECT_EQ(StoredValues(queryId, "$Formula2").size(), 0u);
    QDAgent moved(Db(), queryId);
    ASSERT_EQ(moved.Open(0), 0u);
    EXPECT_FALSE(moved.IsR3Macro());
    EXPECT_FALSE(moved.GetIsEnabled());
    // The program survived the move, now stored as an agent's formula.
    EXPECT_EQ(moved.GetActionType(), QDACTIONTYPE_FORMULA);
    moved.Close();
}

TEST_F(AgentTest, ChangingTheKindOfProgramDropsTheOldOne)
{
    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("Kinds"), TRUE, &agent), 0u);
    QDAgentBody* body = AgentOf(agent);
    EXPECT_EQ(body->SetActionType((QDACTIONTYPE)4, nullptr), QDERR_INVALID_PARAMETER);

    QDSimpleActions none;
    // An empty list is still a kind of program. It is stored as the two leading bytes of the item
    // with no record behind them, in both action items.
    ASSERT_EQ(agent.SetSimpleActions(none), 0u);
    ASSERT_EQ(agent.Save(), 0u);
    DWORD id = agent.GetNoteID();
    EXPECT_EQ(StoredValues(id, "$AssistAction"), std::vector<std::string>{std::string("\x81\x02", 2)});
    EXPECT_EQ(StoredValues(id, "$AssistAction_Ex"), std::vector<std::string>{std::string("\x81\x02", 2)});
    // $AssistType is stored as an eight-byte floating-point number, so the expected bytes are
    // those of the double -1, the value for an agent with no action.
    double minusOne = -1;
    EXPECT_EQ(StoredValues(id, "$AssistType"),
              std::vector<std::string>{std::string(reinterpret_cast<const char*>(&minusOne), sizeof minusOne)});

    QDFormula formula(QDString("FIELD X := 1"));
    ASSERT_EQ(agent.SetFormula(formula, QDAGENTFORMULATYPE_3), 0u);
    QDFormula got;
    QDAGENTFORMULATYPE type = QDAGENTFORMULATYPE_NONE;
    ASSERT_EQ(agent.GetFormula(&got, &type), 0u);
    // The getter hands out the same body that was set and no copy of it.
    EXPECT_EQ(got.GetFormulaBody(), formula.GetFormulaBody());
    EXPECT_EQ(type, QDAGENTFORMULATYPE_3);
    QDSimpleActions actions;
    // The earlier list of actions is gone once a formula is set, and asking for it is an error,
    // not an empty list.
    EXPECT_EQ(agent.GetSimpleActions(&actions), QDERR_AGENT_TYPE_INAPPROPRIATE);

    // One action that runs a formula is stored as a formula agent is, and reads back as one.
    QDSimpleActions one;
    QDSimpleRunFormulaAction run;
    ASSERT_EQ(run.SetFormula(QDFormula(QDString("FIELD Y := 2"))), 0u);
    ASSERT_EQ(one.Append(run), 0u);
    ASSERT_EQ(agent.SetSimpleActions(one), 0u);
    ASSERT_EQ(agent.Save(), 0u);
    agent.Close();
    QDAgent again(Db(), id);
    ASSERT_EQ(again.Open(0), 0u);
    EXPECT_EQ(again.GetActionType(), QDACTIONTYPE_FORMULA);

    QDOrvaneScript source(QDString("Sub Initialize"));
    // The source alone is saved. The extra item then holds a script record with nothing behind it:
    // two words and two double words make its length of 12, and both counts are zero.
    ASSERT_EQ(again.SetOrvaneScript(source), 0u);
    ASSERT_EQ(again.Save(), 0u);
    std::vector<std::string> extra = StoredValues(id, "$AssistAction_Ex");
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0], std::string("\x81\x02", 2) + Le16(0xFF85) + Le16(12) + Le32(0) + Le32(0))
        << "a source alone counts no object code";

    QDDocument document;
    // The document is a real one, so the refusal is about the kind of agent. With an unopened
    // document a formula agent gives QDERR_NOTE_NOT_OPEN instead, as another test shows, so the
    // document is checked first.
    ASSERT_EQ(db.CreateDocument(&document), 0u);
    ASSERT_EQ(again.SetFormula(formula, QDAGENTFORMULATYPE_1), 0u);
    EXPECT_EQ(again.Execute(document, 0, QDAGENTOUTPUTOPTION_NONE), QDERR_AGENT_TYPE_INAPPROPRIATE);
    document.Close();
    again.Close();
}

/* The program and its agent refer to each other; nothing closed, both go with their handles. */
TEST_F(AgentTest, AJavaAgentLeftOpenIsReleasedWithItsDatabase)
{
    std::string dir = WriteCode("Left.class", "left");
    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("LeftOpen"), TRUE, &agent), 0u);
    QDAgentJava program;
    ASSERT_EQ(agent.CreateJavaCode(QDString("Left"), QDString(dir.c_str()), List({"Left.class"}), &program), 0u);
    ASSERT_EQ(agent.Save(), 0u);
    // Only the program still refers to the agent from here on, and nothing is closed. The agent
    // has to stay alive for the program to answer, and both must be released without an explicit
    // Close.
    agent = QDAgent();
    EXPECT_EQ(Bytes(program.GetBaseClassName()), "Left") << "the program outlives its agent handle";
}

/* A native character set other than the platform's: stored texts read as native text would be
 * translated on the way in. */
class Latin1AgentTest : public AgentTest {
protected:
    // The character set is handed up to the fixture as a session setting, which works because
    // AgentTest takes over DesignTest's constructors. Nothing in the tests themselves switches it.
    Latin1AgentTest() : AgentTest({{"NativeCharset", "ISO-8859-1"}}) {}
};

TEST_F(Latin1AgentTest, StoredScriptAndSearchTextsAreReadAsPlatformText)
{
    // Written as platform bytes directly and not through QDString, which in this session would
    // take them for ISO-8859-1 text and translate them.
    const std::string accented = "caf\xC3\xA9";
    const std::string source = "Print \"" + accented + "\"" + std::string(1, '\0') + "Print 2";
    const std::string city = "Z\xC3\xBCrich";
    NOTEHANDLE note = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &note));
    WORD cls = NOTE_CLASS_FILTER;
    ASSERT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
    ASSERT_EQ(0, PcItemSetText(note, "$TITLE", "Stored", 6));
    ASSERT_EQ(0, PcItemSetText(note, "$AssistFlags", "E", 1));
    ASSERT_EQ(0, PcItemSetText(note, "$Flags", "f3", 2));
    // A complete information record of 102 bytes built by hand. The loader is meant to accept the
    // note as a newer-format agent, so the fields must keep their order and widths.
    std::string info = Le16(1) + Le16(4) + Le16(4) + Le16(0) + Le16(0) + Le32(0) + Le32(0) + std::string(16, '\0') +
                       Le32(0) + std::string(64, '\0');
    Append(note, "$AssistInfo", TYPE_ASSISTANT_INFO, info);
    // The program's kind is stored as a number, and it is the same word that opens the script
    // record in $AssistAction below; the two have to agree.
    double script = 0xFF85;
    Append(note, "$AssistType", TYPE_NUMBER, std::string(reinterpret_cast<const char*>(&script), sizeof script));
    // The record's length covers its 12 leading bytes and the source. The source has 21 bytes,
    // with two for the accented letter and one for the zero, so the length is 33.
    Append(note, "$AssistAction", TYPE_ACTION,
           std::string("\x81\x02", 2) + Le16(0xFF85) + Le16(12 + (unsigned)source.size()) + Le32(0) +
               Le32((unsigned)source.size()) + source);
    // The fixed part takes 48 bytes, followed by the field name and the text without a gap. With 4
    // bytes for "City" and 7 for the accented name, the record is 59 bytes long.
    std::string condition = Le16(0xFF83) + Le16(48 + 4 + (unsigned)city.size()) + Le32(0) + Le16(TYPE_TEXT) + Le16(7) +
                            std::string(32, '\0') + Le16(4) + Le16((unsigned)city.size()) + "City" + city;
    // The length 6 is given because the leading bytes contain zeros, at which a plain C string
    // would stop.
    Append(note, "$AssistQuery", TYPE_QUERY, std::string("\x81\x06\0\0\0\0", 6) + condition);
    NOTEID id = SaveAndClose(note);

    QDAgent agent(Db(), id);
    ASSERT_EQ(agent.Open(0), 0u);
    QDOrvaneScript code;
    ASSERT_EQ(agent.GetOrvaneScript(&code), 0u);
    std::string read = Bytes(code.GetSource());
    // A translation would change the size as well, since the accented letter takes two bytes here.
    ASSERT_EQ(read.size(), source.size()) << "nothing lost at the zero byte";
    EXPECT_EQ(read.substr(0, 11), source.substr(0, 11)) << "the accented letter kept its platform bytes";
    EXPECT_EQ(read.substr(read.size() - 7), "Print 2");
    QDSearches searches;
    ASSERT_EQ(agent.GetSearches(&searches), 0u);
    ASSERT_EQ(searches.GetCount(), 1u);
    EXPECT_EQ(Bytes(QDSearchByTextInField(searches[0]).GetSearchString()), city);

    // An unrelated change forces a full save, which writes the script and the criteria again. The
    // texts must go back in the same bytes they were read from, which the searches in the stored
    // items confirm.
    ASSERT_EQ(agent.SetComment(QDString("saved again")), 0u);
    ASSERT_EQ(agent.Save(), 0u);
    std::vector<std::string> stored = StoredValues(id, "$AssistAction");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NE(stored[0].find(accented), std::string::npos);
    EXPECT_NE(stored[0].find("Print 2"), std::string::npos);
    stored = StoredValues(id, "$AssistQuery");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NE(stored[0].find(city), std::string::npos);
    agent.Close();
}

}  // namespace
}  // namespace qdtest

