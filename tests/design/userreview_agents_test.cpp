/*
 * Tests written as an application uses agents: agents of every kind made through the database,
 * their properties, schedules, documents options and search criteria set, saved, reopened and read
 * back; the statuses and limits of the setters (a refused value leaves the agent as it was); the
 * script code holder; Java code files; and the run information of a new agent and of a formula
 * agent after a run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "designfixture.h"
#include "qdagent.h"
#include "qddoc.h"
#include "qdsearch.h"
#include "qdview.h"

namespace qdtest {
namespace {

// Copies by pointer and length, so a zero byte inside the text is kept and shows up in a
// comparison of the results.
std::string Bytes(const QDString& text) { return std::string(text.GetBuf(), text.GetBufLength()); }

// A list that has no text body gives an empty vector: the body is tested before GetCount in the
// loop condition, so the count is not asked of a list without one. Entries come out in list order,
// which lets the tests compare order as well as content.
std::vector<std::string> Entries(const QDText& list)
{
    std::vector<std::string> entries;
    for (DWORD i = 0; list.GetTextBody() && i < list.GetCount(); ++i)
        entries.push_back(Bytes(QDString(list[i])));
    return entries;
}

// Entries are appended as they stand, empty ones included, so List({"x", "", "zz"}) passes three
// slots on. With no entries the result is a QDText to which nothing was ever added.
QDText List(const std::vector<std::string>& entries)
{
    QDText list;
    for (const std::string& entry : entries)
        list << QDString(entry.c_str());
    return list;
}

// Compares the whole TIMEDATE structures byte for byte, so two values that show the same day but
// are stored differently count as unequal. The local copies are needed because memcmp takes
// addresses.
bool SameTime(const QDDatetime& a, const QDDatetime& b)
{
    TIMEDATE x = a.GetTIMEDATE(), y = b.GetTIMEDATE();
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// The helpers form a round trip: Created gives an open, unsaved agent, Saved stores and closes it,
// and Reopened loads the note through a new handle. The usual step Reopened(Saved(agent))
// therefore compares stored values and not what the old handle still had in memory. After Saved
// the handle passed in is closed, so a test goes on with the new one.
class UserAgentTest : public DesignTest {
protected:
    /* A new agent, saved; its note id. */
    NOTEID Saved(QDAgent& agent)
    {
        // EXPECT and not ASSERT in these helpers: a fatal gtest assertion returns without a value
        // and does not compile in a function that returns something. A failed save is reported,
        // but the test runs on with whatever id the agent then has.
        EXPECT_EQ(agent.Save(), 0u);
        NOTEID id = agent.GetNoteID();
        EXPECT_EQ(agent.Close(), 0u);
        return id;
    }
    // The agent is returned open. The caller either closes it or hands it to Saved, which closes
    // it after the save.
    QDAgent Reopened(NOTEID id)
    {
        QDAgent agent(Db(), id);
        EXPECT_EQ(agent.Open(0), 0u);
        return agent;
    }
    // Nothing is in the database until the caller saves, so two agents of the same name can be
    // created and the clash appears only at the save of the second.
    QDAgent Created(const char* name, int shared = TRUE)
    {
        QDAgent agent;
        EXPECT_EQ(db.CreateAgent(QDString(name), shared, &agent), 0u) << name;
        return agent;
    }
    // May be called repeatedly: create_directories accepts a directory that is already there. The
    // directory lies under the fixture's temporary directory.
    std::string CodeDir()
    {
        std::filesystem::path dir = temp.dir().path() / "code";
        std::filesystem::create_directories(dir);
        return dir.string();
    }
    // Binary mode keeps the bytes unchanged on each platform. The stream is a temporary, so it is
    // flushed and closed at the end of the statement and the file is complete when the method
    // returns.
    void WriteCode(const char* name, const std::string& bytes)
    {
        std::ofstream(std::filesystem::path(CodeDir()) / name, std::ios::binary) << bytes;
    }
};

// Walks through the states of a handle: without a body, with an open new agent, bound to a note
// but not opened, and opened. The same call answers differently in each: SetComment gives
// QDERR_NO_BODY on the unbound handle and QDERR_NOTE_NOT_OPEN on the bound one.
TEST_F(UserAgentTest, HandlesReportTheirStateAndANewAgentStartsWithItsDefaults)
{
    QDAgent unbound;
    // These getters return a value and have no room for a status, so their errors arrive as
    // exceptions, which Thrown turns into a code. The setters below return the same code instead.
    EXPECT_EQ(Thrown([&] { unbound.GetIsEnabled(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { unbound.GetAgentRunData(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { unbound.GetAgentOutputFromMemory(); }), QDERR_NO_BODY);
    EXPECT_EQ(unbound.SetComment(QDString("x")), QDERR_NO_BODY);
    EXPECT_EQ(unbound.Execute(0, QDAGENTOUTPUTOPTION_NONE), QDERR_NO_BODY);
    {
        // While this object lives, the setter that returned its error above throws it. The braces
        // end its life, so the rest of the test is back to returned statuses.
        ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { return unbound.SetComment(QDString("x")); }), QDERR_NO_BODY);
    }

    QDAgent agent = Created("(Defaults)", FALSE);
    EXPECT_EQ(Bytes(agent.GetName()), "Defaults") << "the parentheses of a new name are dropped";
    EXPECT_EQ(agent.GetActionType(), QDACTIONTYPE_SIMPLE_ACTIONS);
    EXPECT_TRUE(agent.GetIsEnabled());
    EXPECT_FALSE(agent.GetIsShared());
    EXPECT_EQ(agent.GetAgentSchedule(), QDAGENTSCHEDULE_ON_REQUEST);
    EXPECT_EQ(agent.GetAgentDocumentsOption(), QDAGENTDOCUMENTSOPTION_4);
    EXPECT_TRUE(agent.GetAllowDesignRefreshToModify());
    EXPECT_TRUE(agent.HasItem(QDString("$TITLE"))) << "the items are written before the save";
    EXPECT_TRUE(agent.HasItem(QDString("$AssistInfo")));
    EXPECT_EQ(agent.GetAgentRunData().GetDocumentCount(), 0u);
    EXPECT_EQ(agent.GetAgentRunData().GetExitStatus(), 0u);
    // The agent is already open for both calls. An argument of 1 is refused as a parameter before
    // the open state matters; only 0 gets as far as the already-open warning.
    EXPECT_EQ(agent.GetAgentBody()->Open(1), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(agent.GetAgentBody()->Open(0), QDWARN_ALREADY_OPEN);
    NOTEID id = Saved(agent);
    // Looks at the stored note itself and not at the agent, to show that the title item is written
    // as text.
    EXPECT_EQ(StoredType(id, "$TITLE"), TYPE_TEXT);

    QDAgent bound(Db(), id);
    EXPECT_EQ(Thrown([&] { bound.GetComment(); }), QDERR_NOTE_NOT_OPEN) << "bound, not open";
    EXPECT_EQ(bound.SetComment(QDString("x")), QDERR_NOTE_NOT_OPEN);
    EXPECT_EQ(bound.Open(0), 0u);
    // The missing run information is a warning and does no damage: the run data can still be read
    // afterwards and counts zero documents.
    EXPECT_EQ(bound.GetAgentBody()->GetAgentRunInfo(), QDWARN_AGENTS_RUN_INFO_MISSING)
        << "a new agent has never run";
    EXPECT_EQ(bound.GetAgentRunData().GetDocumentCount(), 0u);
    EXPECT_FALSE(bound.GetIsShared()) << "a private agent (class 0x1200) is an agent";
    bound.Close();

    QDForm form;
    ASSERT_EQ(db.CreateForm(QDString("NotAnAgent"), &form), 0u);
    ASSERT_EQ(form.Save(), 0u);
    NOTEID formId = form.GetNoteID();
    form.Close();
    // The class of the note is checked when the handle is constructed, so the error comes before
    // any call to Open.
    EXPECT_EQ(Thrown([&] { QDAgent wrong(Db(), formId); }), QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);

    // The stored agent was created as "(Defaults)" and is private, the twin is shared and has no
    // parentheses. They still clash, so the comparison uses the cleaned name and does not separate
    // private from shared agents. Creating the twin works; its save is refused.
    QDAgent twin = Created("Defaults");
    EXPECT_EQ(twin.Save(), QDERR_AGENT_SPECIFIED_NAME_ALREADY) << "a second agent of one name is not saved";
    twin.Close();
    QDAgent empty;
    // Once the parentheses are dropped nothing is left of this name, and the creation itself
    // fails, before there is anything to save.
    EXPECT_EQ(db.CreateAgent(QDString("()"), TRUE, &empty), QDERR_NULL_STRING);
}

// Drives the on/off settings through one table of setter and getter pointers. An ordinary flag is
// on only for exactly 1, an inverted one is off only for exactly 0. The value 2 tells them apart:
// ordinary flags then read 0, inverted flags read 1. A new flag needs only a new row with the
// right inverted value.
TEST_F(UserAgentTest, FlagsKeepOnlyTheValueOneAndSurviveTheNote)
{
    struct Flag {
        const char* name;
        QDRESULT (QDAgent::*set)(int);
        int (QDAgent::*get)() const;
        // True for a setting that reads back as on for a nonzero value; such a setting gives 0, 1,
        // 1 for the values 0, 1, 2, while the others give 0, 1, 0.
        bool inverted;
    } flags[] = {
        {"enabled", &QDAgent::SetIsEnabled, &QDAgent::GetIsEnabled, false},
        {"hide from browsers", &QDAgent::SetHideFromBrowsers, &QDAgent::GetHideFromBrowsers, false},
        {"hide from clients", &QDAgent::SetHideFromClients, &QDAgent::GetHideFromClients, false},
        {"hide from R4 clients", &QDAgent::SetHideFromR4Clients, &QDAgent::GetHideFromR4Clients, false},
        {"run as web user", &QDAgent::SetRunAsWebUser, &QDAgent::GetRunAsWebUser, false},
        {"search bar menu", &QDAgent::SetShowSearchInSearchBarMenu, &QDAgent::GetShowSearchInSearchBarMenu, false},
        {"store highlights", &QDAgent::SetStoreHighlightsInDocuments, &QDAgent::GetStoreHighlightsInDocuments,
         false},
        {"choose server", &QDAgent::SetChooseServerWhenEnabled, &QDAgent::GetChooseServerWhenEnabled, false},
        {"run on weekends", &QDAgent::SetRunOnWeekends, &QDAgent::GetRunOnWeekends, true},
        {"design refresh", &QDAgent::SetAllowDesignRefreshToModify, &QDAgent::GetAllowDesignRefreshToModify, true},
        {"public access", &QDAgent::SetAllowPublicAccessUsers, &QDAgent::GetAllowPublicAccessUsers, false},
    };
    for (int value : {0, 1, 2}) {
        std::string name = "Flags" + std::to_string(value);
        QDAgent agent = Created(name.c_str());
        ASSERT_EQ(agent.SetAgentSchedule(QDAGENTSCHEDULE_DAILY), 0u);
        // The whole table is set before the first flag is read. A setter that disturbed the flag
        // of another row would be noticed in the loop that follows, which set-and-read pairs would
        // miss.
        for (const Flag& f : flags)
            ASSERT_EQ((agent.*f.set)(value), 0u) << f.name;
        for (const Flag& f : flags) {
            int expected = f.inverted ? value != 0 : value == 1;
            EXPECT_EQ((agent.*f.get)(), expected) << f.name << " set to " << value;
        }
        // The same expectations are checked again on the stored agent, so a flag that is right in
        // memory but lost or turned round by the save is caught.
        QDAgent again = Reopened(Saved(agent));
        for (const Flag& f : flags) {
            int expected = f.inverted ? value != 0 : value == 1;
            EXPECT_EQ((again.*f.get)(), expected) << f.name << " set to " << value << ", read back";
        }
        again.Close();
    }
}

// Runs through the schedule values from 0 to QDAGENTSCHEDULE_ON_EVENT_3 and checks for each the
// hours, day and documents option that SetAgentSchedule sets by itself, then its own values after
// a save. The comparisons rely on the order of the enumeration, so inserting or moving a value
// there changes which branches apply here.
TEST_F(UserAgentTest, EveryScheduleWithItsHoursDaysAndDatesIsReadBack)
{
    QDDatetime start(QDString("03/04/2025"), nullptr), end(QDString("12/31/2026"), nullptr);
    for (int value = 0; value <= QDAGENTSCHEDULE_ON_EVENT_3; ++value) {
        auto schedule = (QDAGENTSCHEDULE)value;
        std::string name = "Sched" + std::to_string(value);
        QDAgent agent = Created(name.c_str());
        ASSERT_EQ(agent.SetAgentSchedule(schedule), 0u) << value;
        ASSERT_EQ(agent.GetAgentSchedule(), schedule) << value;
        bool weekly = schedule >= QDAGENTSCHEDULE_WEEKLY_DAY1 && schedule <= QDAGENTSCHEDULE_WEEKLY_DAY7;
        // Schedules up to QDAGENTSCHEDULE_NO_INTERVAL count as scheduled ones; they get another
        // documents option than those after it.
        bool scheduled = schedule <= QDAGENTSCHEDULE_NO_INTERVAL;
        // The start hour that comes with a schedule: 1 for daily, 2 for weekly and monthly, 0 for
        // the rest.
        DWORD startHour = schedule == QDAGENTSCHEDULE_DAILY ? 1 : (weekly || schedule == QDAGENTSCHEDULE_MONTHLY) ? 2 : 0;
        EXPECT_EQ(agent.GetStartHour(), startHour) << value;
        if (weekly) {
            // For a weekly schedule the day-of-month getter returns the weekday. It is the
            // schedule's value less 5, so neighbouring schedule values give neighbouring days.
            EXPECT_EQ(agent.GetDayOfMonth(), (DWORD)(value - 5)) << "the day of the week";
            EXPECT_EQ(agent.GetEndHour(), 0u);
        }
        if (schedule == QDAGENTSCHEDULE_MONTHLY) {
            EXPECT_EQ(agent.GetDayOfMonth(), 1u);
            // Moves the day away from its default of 1, so that the 28 read back after the save
            // can only come from this call.
            ASSERT_EQ(agent.SetDayOfMonth(28), 0u);
        }
        if (schedule <= QDAGENTSCHEDULE_EVERY_8_HOURS) {
            EXPECT_EQ(agent.GetEndHour(), 24u);
            // An interval schedule ends at 24:00, which is no day number, so asking for the day
            // throws instead of returning a wrong one.
            EXPECT_EQ(Thrown([&] { agent.GetDayOfMonth(); }), QDERR_OUT_OF_RANGE) << "the end holds 24:00";
        }
        // Three groups: scheduled agents get option 3, those from QDAGENTSCHEDULE_ON_EVENT_2
        // upwards option 0, and those in between option 4. Setting the schedule alone chooses the
        // option; no call to SetAgentDocumentsOption is made here.
        EXPECT_EQ(agent.GetAgentDocumentsOption(), scheduled ? QDAGENTDOCUMENTSOPTION_3
                                                   : schedule >= QDAGENTSCHEDULE_ON_EVENT_2 ? QDAGENTDOCUMENTSOPTION_0
                                                                                            : QDAGENTDOCUMENTSOPTION_4);
        // Start and end dates are set for unscheduled agents too, and are expected back below
        // whatever the schedule is.
        ASSERT_EQ(agent.SetStartDate(start), 0u);
        ASSERT_EQ(agent.SetEndDate(end), 0u);
        if (schedule == QDAGENTSCHEDULE_DAILY) {
            // These hours replace the defaults checked above; 6 in place of 1 shows after the save
            // that the stored start hour is the one set here.
            ASSERT_EQ(agent.SetStartHour(6), 0u);
            ASSERT_EQ(agent.SetEndHour(20), 0u);
        }

        QDAgent again = Reopened(Saved(agent));
        EXPECT_EQ(again.GetAgentSchedule(), schedule) << value << " read back";
        EXPECT_TRUE(SameTime(again.GetStartDate(), start)) << value;
        EXPECT_TRUE(SameTime(again.GetEndDate(), end)) << value;
        if (schedule == QDAGENTSCHEDULE_DAILY) {
            EXPECT_EQ(again.GetStartHour(), 6u);
            EXPECT_EQ(again.GetEndHour(), 20u);
        }
        if (schedule == QDAGENTSCHEDULE_MONTHLY) {
            EXPECT_EQ(again.GetDayOfMonth(), 28u);
        }
        if (weekly) {
            EXPECT_EQ(again.GetDayOfMonth(), (DWORD)(value - 5));
        }
        again.Close();
    }
}

// After each refused value the getter is called again, to prove that the setter checks first and
// changes afterwards. Accepted values at the edge stand next to refused ones: hour 24 against 25,
// day 31 against 32.
TEST_F(UserAgentTest, RefusedScheduleValuesLeaveTheAgentAsItWas)
{
    QDAgent agent = Created("Limits");
    ASSERT_EQ(agent.SetAgentSchedule(QDAGENTSCHEDULE_DAILY), 0u);
    {
        // Even with throwing turned on this setter returns its error. SetAgentDocumentsOption,
        // tried the same way further down, does throw, so callers cannot treat the two alike.
        ThrowAllErrors on;
        EXPECT_EQ(agent.SetAgentSchedule((QDAGENTSCHEDULE)20), QDERR_INVALID_PARAMETER) << "returned, never thrown";
    }
    EXPECT_EQ(agent.GetAgentSchedule(), QDAGENTSCHEDULE_DAILY);
    EXPECT_EQ(agent.SetStartHour(24), 0u);
    EXPECT_EQ(agent.GetStartHour(), 24u);
    EXPECT_EQ(agent.SetStartHour(25), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(agent.GetStartHour(), 24u);
    EXPECT_EQ(agent.SetEndHour(25), QDERR_OUT_OF_RANGE);
    // No end hour has been accepted so far, so 23 is the one that came with the daily schedule. It
    // differs from the 24 of the interval schedules.
    EXPECT_EQ(agent.GetEndHour(), 23u);
    EXPECT_EQ(agent.SetDayOfMonth(32), QDERR_OUT_OF_RANGE);
    // The end hour is looked at after a refused day because the two are bound together: an end of
    // 24:00 is what makes the day unreadable in the schedule test. A refused day must therefore
    // not disturb the hour.
    EXPECT_EQ(agent.GetEndHour(), 23u);
    EXPECT_EQ(agent.SetDayOfMonth(31), 0u);
    EXPECT_EQ(agent.GetDayOfMonth(), 31u);

    // Option 8 has to stay last in this list. The loop after it expects each refused value to
    // leave exactly that option in place.
    for (QDAGENTDOCUMENTSOPTION option : {QDAGENTDOCUMENTSOPTION_0, QDAGENTDOCUMENTSOPTION_1, QDAGENTDOCUMENTSOPTION_3,
                                          QDAGENTDOCUMENTSOPTION_4, QDAGENTDOCUMENTSOPTION_5, QDAGENTDOCUMENTSOPTION_6,
                                          QDAGENTDOCUMENTSOPTION_8}) {
        ASSERT_EQ(agent.SetAgentDocumentsOption(option), 0u);
        EXPECT_EQ(agent.GetAgentDocumentsOption(), option);
    }
    // 2 and 7 are gaps inside the range of accepted options, 9 and 255 lie above it, so a plain
    // check against the largest value would not be enough.
    for (int bad : {2, 7, 9, 255}) {
        EXPECT_EQ(agent.SetAgentDocumentsOption((QDAGENTDOCUMENTSOPTION)bad), QDERR_INVALID_PARAMETER) << bad;
        EXPECT_EQ(agent.GetAgentDocumentsOption(), QDAGENTDOCUMENTSOPTION_8) << bad;
    }
    {
        ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { return agent.SetAgentDocumentsOption((QDAGENTDOCUMENTSOPTION)2); }),
                  QDERR_INVALID_PARAMETER);
    }
    ASSERT_EQ(agent.SetAgentDocumentsOption(QDAGENTDOCUMENTSOPTION_6), 0u);
    QDAgent again = Reopened(Saved(agent));
    EXPECT_EQ(again.GetAgentDocumentsOption(), QDAGENTDOCUMENTSOPTION_6);
    // The day was set while the schedule was daily; it is stored and read back all the same.
    EXPECT_EQ(again.GetDayOfMonth(), 31u);
    again.Close();
}

// Follows one agent through several saves. The order matters: each part starts from the name,
// alias, server and template that the part before it left, and "Taken" has to be saved first
// because names are compared with stored agents.
TEST_F(UserAgentTest, NamesAliasesCommentsServersAndTemplatesWithinTheirLimits)
{
    QDAgent other = Created("Taken");
    Saved(other);
    QDAgent agent = Created("First");
    // The text is split at the semicolons and the parts are trimmed. The first becomes the name,
    // the others become the alias, joined with " | ".
    ASSERT_EQ(agent.SetName(QDString(" Main ; second;third ")), 0u);
    EXPECT_EQ(Bytes(agent.GetName()), "Main");
    EXPECT_EQ(Bytes(agent.GetAlias()), "second | third");
    EXPECT_EQ(agent.SetName(QDString("")), QDERR_NULL_STRING);
    EXPECT_EQ(agent.SetName(QDString(std::string(130, 'n').c_str())), QDERR_AGENT_NAME_TOO_LONG);
    // The stored agent is called "Taken", so the comparison ignores case. Unlike CreateAgent,
    // SetName reports the clash at once and does not wait for the save.
    EXPECT_EQ(agent.SetName(QDString("taken")), QDERR_AGENT_SPECIFIED_NAME_ALREADY);
    // A separator with no name before it is another error than a name that is missing altogether,
    // which gives QDERR_NULL_STRING above.
    EXPECT_EQ(agent.SetName(QDString(";")), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Bytes(agent.GetName()), "Main") << "refused names leave the name";
    EXPECT_EQ(Bytes(agent.GetAlias()), "second | third");
    ASSERT_EQ(agent.SetName(QDString("main")), 0u) << "the agent's own name is no clash";

    std::string hundred(100, 'h');
    ASSERT_EQ(agent.SetName(QDString(hundred.c_str())), 0u);
    // SetAlias adds the lengths of name and alias: 100 + 30 = 130 is refused, 100 + 29 = 129 is
    // accepted. The save also counts the three bytes of the separator, so 129 becomes 132 and
    // fails there. With an alias of 24 the title takes 100 + 3 + 24 = 127 bytes and fits.
    EXPECT_EQ(agent.SetAlias(QDString(std::string(30, 'a').c_str())), QDERR_AGENT_NAME_TOO_LONG);
    EXPECT_EQ(Bytes(agent.GetAlias()), "second | third");
    ASSERT_EQ(agent.SetAlias(QDString(std::string(29, 'a').c_str())), 0u);
    EXPECT_EQ(Bytes(agent.GetAlias()), std::string(29, 'a'));
    EXPECT_EQ(agent.Save(), QDERR_AGENT_NAME_TOO_LONG) << "the title also counts the \" | \" between them";
    ASSERT_EQ(agent.SetAlias(QDString(std::string(24, 'a').c_str())), 0u);

    // The limit is 256 bytes: 257 is refused and leaves the server name empty, 256 is taken.
    EXPECT_EQ(agent.SetServerName(QDString(std::string(257, 's').c_str())), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(Bytes(agent.GetServerName()), "");
    ASSERT_EQ(agent.SetServerName(QDString(std::string(256, 's').c_str())), 0u);
    ASSERT_EQ(agent.SetServerName(QDString("Hub/East")), 0u);
    ASSERT_EQ(agent.SetComment(QDString("Runs nightly")), 0u);
    ASSERT_EQ(agent.SetInheritsFromTemplateName(QDString("Base Design")), 0u);
    // Without a schedule the save would drop the server name, as the change to an on-request
    // schedule below shows, so this line is needed for the server check after the reopening.
    ASSERT_EQ(agent.SetAgentSchedule(QDAGENTSCHEDULE_EVERY_2_HOURS), 0u);

    QDAgent again = Reopened(Saved(agent));
    EXPECT_EQ(Bytes(again.GetName()), hundred);
    EXPECT_EQ(Bytes(again.GetAlias()), std::string(24, 'a'));
    EXPECT_EQ(Bytes(again.GetComment()), "Runs nightly");
    EXPECT_EQ(Bytes(again.GetServerName()), "Hub/East") << "a scheduled agent keeps its server";
    EXPECT_EQ(Bytes(again.GetInheritsFromTemplateName()), "Base Design");

    // Run on request: the server goes; an emptied comment goes too.
    ASSERT_EQ(again.SetAgentSchedule(QDAGENTSCHEDULE_ON_REQUEST_HIDDEN), 0u);
    ASSERT_EQ(again.SetComment(QDString("")), 0u);
    QDAgent hidden = Reopened(Saved(again));
    EXPECT_EQ(hidden.GetAgentSchedule(), QDAGENTSCHEDULE_ON_REQUEST_HIDDEN);
    EXPECT_EQ(Bytes(hidden.GetName()), hundred) << "the stored parentheses are not part of the name";
    EXPECT_EQ(Bytes(hidden.GetServerName()), "");
    EXPECT_EQ(Bytes(hidden.GetComment()), "");
    // The item itself is gone from the note, which a getter returning an empty string could not
    // show.
    EXPECT_FALSE(hidden.HasItem(QDString("$Comment")));

    // Private agents and those that refuse design refresh keep no template.
    ASSERT_EQ(hidden.Share(0), 0u);
    EXPECT_FALSE(hidden.GetIsShared());
    // Share(0) does two things: it makes the agent private and turns design refresh off. Share(1)
    // undoes only the first, so an agent made private and shared again refuses refresh until that
    // is set anew.
    EXPECT_FALSE(hidden.GetAllowDesignRefreshToModify());
    ASSERT_EQ(hidden.Share(1), 0u);
    EXPECT_TRUE(hidden.GetIsShared());
    EXPECT_FALSE(hidden.GetAllowDesignRefreshToModify()) << "sharing again leaves the refresh setting";
    // "Base Design" was set before the agent refused refresh; this save drops it although the
    // agent is shared again.
    QDAgent shared = Reopened(Saved(hidden));
    EXPECT_TRUE(shared.GetIsShared());
    EXPECT_FALSE(shared.GetAllowDesignRefreshToModify());
    EXPECT_EQ(Bytes(shared.GetInheritsFromTemplateName()), "") << "no template for an agent that refuses refresh";

    // Making an agent private is a change the save keeps, like any other.
    ASSERT_EQ(shared.Share(0), 0u);
    // Share(0) was the only change since the agent was opened, so the save has to notice it
    // without the help of another setter.
    QDAgent mine = Reopened(Saved(shared));
    EXPECT_FALSE(mine.GetIsShared());
    EXPECT_FALSE(mine.GetAllowDesignRefreshToModify());
    mine.Close();
}

// The title may take 129 bytes, and a hidden agent is stored with parentheses around its name. A
// name of 129 bytes thus grows to 131 and is refused, while 127 bytes give exactly 129. The limit
// is checked at the save, since neither setter knows what the other will do to the title.
TEST_F(UserAgentTest, TheTitleLimitCountsTheParenthesesOfAHiddenAgent)
{
    QDAgent agent = Created("Short");
    ASSERT_EQ(agent.SetName(QDString(std::string(129, 't').c_str())), 0u);
    ASSERT_EQ(agent.Save(), 0u) << "129 bytes are a title";
    // The schedule change is accepted although the title no longer fits; the error comes with the
    // save, and shortening the name is enough to recover.
    ASSERT_EQ(agent.SetAgentSchedule(QDAGENTSCHEDULE_ON_REQUEST_HIDDEN), 0u);
    EXPECT_EQ(agent.Save(), QDERR_AGENT_NAME_TOO_LONG) << "with parentheses the title takes 131 bytes";
    ASSERT_EQ(agent.SetName(QDString(std::string(127, 't').c_str())), 0u);
    NOTEID id = Saved(agent);
    // The stored title has the parentheses, while GetName below returns the name without them.
    // Code that reads $TITLE directly has to expect both forms.
    EXPECT_EQ(StoredText(id, "$TITLE"), "(" + std::string(127, 't') + ")");
    QDAgent again = Reopened(id);
    EXPECT_EQ(Bytes(again.GetName()), std::string(127, 't'));
    again.Close();
}

// An agent has one program at a time. Each setter replaces the program and with it the action
// type, and the getter for another kind returns QDERR_AGENT_TYPE_INAPPROPRIATE. The second half
// takes one agent from script with object code to script with source alone and then to simple
// actions, to show that nothing of the previous program stays behind.
TEST_F(UserAgentTest, ProgramsOfEveryKindAreReadBack)
{
    struct Case {
        const char* name;
        QDAGENTFORMULATYPE type;
    } formulas[] = {{"F1", QDAGENTFORMULATYPE_1}, {"F2", QDAGENTFORMULATYPE_2}, {"F3", QDAGENTFORMULATYPE_3}};
    for (const Case& c : formulas) {
        QDAgent agent = Created(c.name);
        QDFormula formula(QDString("FIELD Seen := \"yes\""));
        ASSERT_EQ(agent.SetFormula(formula, c.type), 0u);
        QDSimpleActions none;
        // The refusal already holds before the save, so the type follows the setter and not the
        // stored note.
        EXPECT_EQ(agent.GetSimpleActions(&none), QDERR_AGENT_TYPE_INAPPROPRIATE);
        QDAgent again = Reopened(Saved(agent));
        EXPECT_EQ(again.GetActionType(), QDACTIONTYPE_FORMULA) << c.name;
        QDFormula read;
        QDAGENTFORMULATYPE type = QDAGENTFORMULATYPE_NONE;
        ASSERT_EQ(again.GetFormula(&read, &type), 0u);
        EXPECT_EQ(type, c.type) << c.name;
        // Looks only for the field name, so the check does not depend on how GetText spaces or
        // writes out the formula.
        EXPECT_NE(Bytes(read.GetText()).find("Seen"), std::string::npos);
        EXPECT_EQ(again.GetFormula(nullptr, &type), QDERR_INVALID_PARAMETER);
        QDOrvaneScript script;
        EXPECT_EQ(again.GetOrvaneScript(&script), QDERR_AGENT_TYPE_INAPPROPRIATE);
        QDAgentJava java;
        EXPECT_EQ(again.GetJavaCode(&java), QDERR_AGENT_TYPE_INAPPROPRIATE);
        again.Close();
    }

    // The zero in the middle is deliberate test data: a copy that treated the code as a C string
    // would keep 2 of the 5 bytes, which the length check and memcmp below would reveal.
    char code[] = {1, 2, 0, 3, 4};
    QDAgent scripted = Created("Script");
    ASSERT_EQ(scripted.SetOrvaneScript(QDOrvaneScript(QDString("Sub Initialize\nEnd Sub"), code, sizeof code)), 0u);
    QDAgent script = Reopened(Saved(scripted));
    EXPECT_EQ(script.GetActionType(), QDACTIONTYPE_SCRIPT);
    QDOrvaneScript read;
    ASSERT_EQ(script.GetOrvaneScript(&read), 0u);
    EXPECT_EQ(Bytes(read.GetSource()), "Sub Initialize\nEnd Sub");
    ASSERT_EQ(read.GetObjectCodeLength(), sizeof code);
    EXPECT_EQ(std::memcmp(read.GetObjectCode(), code, sizeof code), 0);
    ASSERT_EQ(script.SetOrvaneScript(QDOrvaneScript(QDString("Print 1"))), 0u);
    QDAgent sourceOnly = Reopened(Saved(script));
    // The holder still has the script and object code of the earlier read. GetOrvaneScript must
    // replace both, or the check for missing object code below would fail.
    ASSERT_EQ(sourceOnly.GetOrvaneScript(&read), 0u);
    EXPECT_EQ(Bytes(read.GetSource()), "Print 1");
    EXPECT_FALSE(read.HasObjectCode()) << "the old object code went with the new script";

    // Back to simple actions: an empty list is a simple-action agent with no actions.
    ASSERT_EQ(sourceOnly.SetSimpleActions(QDSimpleActions()), 0u);
    QDAgent simple = Reopened(Saved(sourceOnly));
    EXPECT_EQ(simple.GetActionType(), QDACTIONTYPE_SIMPLE_ACTIONS);
    QDSimpleActions actions;
    ASSERT_EQ(simple.GetSimpleActions(&actions), 0u);
    // A handle without a body and a list of length 0 are both accepted as "no actions". IsNull
    // comes first so that GetCount is not called on an empty handle.
    EXPECT_TRUE(actions.IsNull() || actions.GetCount() == 0u);
    EXPECT_EQ(simple.GetOrvaneScript(&read), QDERR_AGENT_TYPE_INAPPROPRIATE);
    simple.Close();
}

// Covers the value behaviour of the script holder: a copy shares the body until one side is
// changed, and reads and writes of object code are checked against its length.
TEST_F(UserAgentTest, ScriptHoldersShareUntilChangedAndReadTheirCodeInBounds)
{
    QDOrvaneScript empty;
    EXPECT_FALSE(empty.HasSource());
    EXPECT_FALSE(empty.HasObjectCode());
    EXPECT_EQ(Thrown([&] { empty.GetSource(); }), QDERR_NO_BODY);
    char buffer[200] = {0};
    EXPECT_EQ(empty.ReadObjectCode(0, buffer, 1), QDERR_NO_BODY);

    // Byte i holds the value i, from 0 to 119, so a byte read back tells which offset it came
    // from.
    std::vector<char> code(120);
    for (size_t i = 0; i < code.size(); ++i)
        code[i] = (char)i;
    QDOrvaneScript first(QDString("Print 1"), code.data(), (DWORD)code.size());
    QDOrvaneScript second = first;
    // Equal body pointers prove that the copy is only another reference. SetSource on the second
    // holder gives it a body of its own, which keeps the first at "Print 1".
    EXPECT_EQ(first.GetOrvaneScriptBody(), second.GetOrvaneScriptBody());
    ASSERT_EQ(second.SetSource(QDString("Print 2")), 0u);
    EXPECT_NE(first.GetOrvaneScriptBody(), second.GetOrvaneScriptBody());
    EXPECT_EQ(Bytes(first.GetSource()), "Print 1");
    EXPECT_EQ(second.GetObjectCodeLength(), 120u) << "the copy keeps the code";

    // From offset 90 only 30 of the 120 bytes are left, so a request for 100 copies 30 and returns
    // a warning. They fill buffer[0] to buffer[29], and the last is code byte 119.
    EXPECT_EQ(first.ReadObjectCode(90, buffer, 100), QDWARN_END_DATA_REACHED);
    EXPECT_EQ(buffer[29], (char)119);
    // An offset equal to the length is already out of range, whereas a start inside the code with
    // too long a count is only a warning.
    EXPECT_EQ(first.ReadObjectCode(120, buffer, 1), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(first.ReadObjectCode(0, nullptr, 1), QDERR_NULL_POINTER);
    // Reading zero bytes is a plain success.
    EXPECT_EQ(first.ReadObjectCode(0, buffer, 0), 0u);
    {
        ThrowAllErrors on;
        EXPECT_EQ(first.ReadObjectCode(90, buffer, 100), QDWARN_END_DATA_REACHED) << "a warning is not thrown";
        EXPECT_EQ(Thrown([&] { return first.ReadObjectCode(120, buffer, 1); }), QDERR_OUT_OF_RANGE);
    }

    // Starts without a body; the first write creates it. Writing 3 bytes at 0 and 2 bytes at 3
    // extends the code to 5 bytes, 7 8 9 7 8, so index 4 holds 8.
    QDOrvaneScript grown;
    char part[] = {7, 8, 9};
    ASSERT_EQ(grown.WriteObjectCode(0, part, 3), 0u);
    ASSERT_EQ(grown.WriteObjectCode(3, part, 2), 0u);
    EXPECT_EQ(grown.GetObjectCodeLength(), 5u);
    EXPECT_EQ(grown.GetObjectCode()[4], 8);
    // A length of 0 means no object code at all: the pointer becomes null and is not left pointing
    // at an empty block.
    ASSERT_EQ(grown.SetObjectCodeLength(0), 0u);
    EXPECT_FALSE(grown.HasObjectCode());
    EXPECT_EQ(grown.GetObjectCode(), nullptr);
    ASSERT_EQ(grown.SetSource(QDString("")), 0u);
    EXPECT_FALSE(grown.HasSource());
}

// Shows which operations on searches share a body and which copy it, and how lists treat positions
// at and past their end. Anyone changing the handles has to keep the difference between assignment
// and copy construction, since callers see it through later setters.
TEST_F(UserAgentTest, SearchValuesShareTheirBodiesAndListsKeepTheirOrder)
{
    QDSearchByPlainText plain;
    EXPECT_EQ(plain.GetSearchType(), QDSEARCHTYPE_BY_PLAIN_TEXT) << "an empty handle knows its kind";
    EXPECT_EQ(Thrown([&] { plain.GetSearchString(); }), QDERR_NO_BODY);
    ASSERT_EQ(plain.SetSearchString(QDString("invoice")), 0u);
    EXPECT_EQ(Bytes(plain.GetSearchString()), "invoice");

    QDSearchByAuthor author;
    author.SetContains(FALSE);
    EXPECT_FALSE(author.GetContains()) << "the setter gave the empty handle a body";
    QDString authors;
    QDText names = author.GetAuthorList();
    // A list without a text body already means no authors. GetText is skipped then, and the string
    // stays empty for the check below.
    if (names.GetTextBody()) {
        ASSERT_EQ(names.GetText(&authors, QDString(";")), 0u);
    }
    EXPECT_EQ(Text(authors), "") << "a new body names no author";

    QDSearchByDate date(TRUE, QDSEARCHDATECOND_1, QDDatetime(), QDDatetime(), 3);
    // Declared first and assigned afterwards on purpose: assignment shares the body, so the date
    // set through one handle is seen through the other. Written as an initialisation, this would
    // call the copy constructor, which makes a separate body.
    QDSearchByDate shared;
    shared = date;
    QDDatetime when(QDString("01/02/2024"), nullptr);
    ASSERT_EQ(shared.SetDate1(when), 0u);
    EXPECT_TRUE(SameTime(date.GetDate1(), when)) << "assignment shares";
    QDSearchByDate copy(date);
    ASSERT_EQ(copy.SetNumberOfDays(9), 0u);
    EXPECT_EQ(date.GetNumberOfDays(), 3u) << "the copy constructor copies";
    ASSERT_EQ(copy.SetDateCondition((QDSEARCHDATECOND)12), 0u);
    EXPECT_EQ(copy.GetDateCondition(), (QDSEARCHDATECOND)12) << "values are kept unchecked";

    QDSearch general = date;
    // A search of the wrong kind is refused in both ways, but with different codes: the
    // constructor throws QDERR_CONVERSION, the assignment QDERR_WRONG_TYPE.
    EXPECT_EQ(Thrown([&] { QDSearchByAuthor wrong(general); }), QDERR_CONVERSION);
    EXPECT_EQ(Thrown([&] {
                  QDSearchByAuthor wrong;
                  wrong = general;
              }),
              QDERR_WRONG_TYPE);
    QDSearch none(nullptr);
    EXPECT_EQ(none.GetSearchType(), QDSEARCHTYPE_NONE);
    EXPECT_EQ(Thrown([&] { QDSearchByDate wrong(none); }), QDERR_CONVERSION);

    QDSearchByDateInField due(QDString("Due"), QDSEARCHDATECOND_2, when, when);
    // This constructor takes no number of days, so the count starts at 0 and has to be set
    // separately.
    EXPECT_EQ(due.GetNumberOfDays(), 0u);
    ASSERT_EQ(due.SetNumberOfDays(7), 0u);
    EXPECT_EQ(QDSearchByDateInField(due).GetNumberOfDays(), 7u);

    QDSearchByFieldsInForm fields;
    QDString value;
    EXPECT_EQ(fields.GetFieldSearchString(QDString("A"), &value), QDERR_NOT_FOUND);
    ASSERT_EQ(fields.SetField(QDString("A"), QDString("1")), 0u);
    ASSERT_EQ(fields.SetField(QDString("B"), QDString("2")), 0u);
    // Setting a field again replaces its value and keeps its place: the names stay A, B and A now
    // gives "3".
    ASSERT_EQ(fields.SetField(QDString("A"), QDString("3")), 0u);
    EXPECT_EQ(Entries(fields.GetFieldNames()), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(fields.GetFieldSearchString(QDString("A"), &value), 0u);
    EXPECT_EQ(Bytes(value), "3");
    EXPECT_EQ(fields.SetField(QDString(""), QDString("4")), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(fields.SetField(QDString("C"), QDString("")), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(fields.GetFieldSearchString(QDString("A"), nullptr), QDERR_INVALID_PARAMETER);
    // Copied before the removal, so that the last check can show the copy keeping both fields.
    QDSearchByFieldsInForm kept(fields);
    ASSERT_EQ(fields.RemoveField(QDString("A")), 0u);
    EXPECT_EQ(Entries(fields.GetFieldNames()), (std::vector<std::string>{"B"}));
    EXPECT_EQ(fields.GetFieldSearchString(QDString("A"), &value), QDERR_NOT_FOUND);
    EXPECT_EQ(Entries(kept.GetFieldNames()), (std::vector<std::string>{"A", "B"})) << "a copy stays apart";

    QDSearches empty;
    // A default-constructed list has no body, and counting or copying it throws, while Delete
    // returns the error. A list made from nullptr, just below, does have a body and counts 0.
    EXPECT_EQ(Thrown([&] { empty.GetCount(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { QDSearches c(empty); }), QDERR_NO_BODY);
    EXPECT_EQ(empty.Delete(0, 1), QDERR_NO_BODY);
    QDSearches fromNull(nullptr);
    EXPECT_EQ(fromNull.GetCount(), 0u);

    QDSearches list;
    QDSearchByPlainText a(QDString("a")), b(QDString("b")), c(QDString("c")), s(QDString("s"));
    // The same search is appended 25 times: a list may hold one search repeatedly, and it has to
    // grow as needed.
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(list.Append(a), 0u);
    EXPECT_EQ(list.GetCount(), 25u);
    ASSERT_EQ(list.Delete(0, 25), 0u);
    ASSERT_EQ(list.Append(a), 0u);
    ASSERT_EQ(list.Append(b), 0u);
    // With a and b in the list, s goes in front. The position 100 for c lies past the end and
    // means append, not an error, which gives s, a, b, c.
    ASSERT_EQ(list.Insert(0, s), 0u);
    ASSERT_EQ(list.Insert(100, c), 0u);
    auto texts = [](const QDSearches& l) {
        std::vector<std::string> out;
        for (DWORD i = 0; i < l.GetCount(); ++i)
            out.push_back(Bytes(QDSearchByPlainText(l[i]).GetSearchString()));
        return out;
    };
    EXPECT_EQ(texts(list), (std::vector<std::string>{"s", "a", "b", "c"}));
    // Reading is stricter than inserting: with four searches the index 4 is out of range and
    // throws.
    EXPECT_EQ(Thrown([&] { list[4]; }), QDERR_SUBSCRIPT_RANGE);
    EXPECT_EQ(list.Delete(0, 1), 0u);
    // After s is gone the list is a, b, c. Five are to be deleted from position 2, but only c is
    // there; it is removed and the warning tells that the end was reached.
    EXPECT_EQ(list.Delete(2, 5), QDWARN_END_DATA_REACHED);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "b"}));
    // A position equal to the count is allowed, here with nothing to delete; one further, 3 with
    // two searches left, is an error.
    EXPECT_EQ(list.Delete(2, 0), 0u);
    EXPECT_EQ(list.Delete(3, 1), QDERR_SUBSCRIPT_RANGE);

    QDSearches other(list);
    QDSearchByPlainText through;
    // Assigned and not copy-constructed, so the handle shares the body of the list's element. The
    // copied list refers to the same searches, hence the change is visible in the first list as
    // well.
    through = other[0];
    ASSERT_EQ(through.SetSearchString(QDString("changed")), 0u);
    EXPECT_EQ(texts(list)[0], "changed") << "copied lists share their searches";
    // Assigning a list to itself must not release its contents before taking them over again; both
    // searches have to be there afterwards.
    list = list;
    EXPECT_EQ(list.GetCount(), 2u);
}

// Saves one search of many kinds and reads each back by position, then checks that the save
// refuses criteria the database cannot satisfy. The form and the folder are created first because
// the save looks up the names that the criteria mention.
TEST_F(UserAgentTest, SearchCriteriaAreSavedReopenedAndChecked)
{
    StoredForm("Order", Records().Text("").Raw(FieldRecord(0x008A, TYPE_TEXT, "Subject")).Raw(
                            FieldRecord(0x008A, TYPE_TEXT, "Owner")).Raw(FieldRecord(0x008A, TYPE_TEXT, "Note")));
    QDViewFolder folder;
    ASSERT_EQ(db.CreateFolder(QDString("Mine"), QDVFSHARINGOPTION_PRIVATE, &folder), 0u);
    ASSERT_EQ(folder.Save(), 0u);
    folder.Close();

    QDDatetime first(QDString("03/04/2021"), nullptr);
    QDAgent agent = Created("Finder");
    QDSearches searches;
    // Gives a value for only one of the form's three fields. After the reload the search lists all
    // three in the order of the form, with nothing in those left out.
    QDSearchByFieldsInForm byForm(QDString("Order"), List({"Owner"}), List({"Kim"}));
    QDSearch kinds[] = {
        QDSearchByAuthor(List({"Ann", "Bo"}), TRUE),
        QDSearchByPlainText(QDString("")),
        QDSearchByDate(FALSE, QDSEARCHDATECOND_8, first, first, 7),
        QDSearchByNumberInField(QDString("Total"), QDSEARCHNUMBERCOND_5, -2.5, 1e9),
        byForm,
        QDSearchInFolder(QDString("Mine")),
        QDSearchByFormUsed(List({"Order"})),
        QDSearchByTextTerms(TRUE, List({"x", "", "zz"})),
        QDSearchByTextInField(FALSE, QDString("Subject"), QDString("draft")),
    };
    // Nine searches go in and eight come back, because the second one has no text. From there on
    // positions move down by one: the date search, third here, is read[1] later.
    for (const QDSearch& search : kinds)
        ASSERT_EQ(searches.Append(search), 0u);
    ASSERT_EQ(agent.SetSearches(searches), 0u);
    NOTEID id = Saved(agent);

    QDAgent again = Reopened(id);
    QDSearches read;
    ASSERT_EQ(again.GetSearches(&read), 0u);
    ASSERT_EQ(read.GetCount(), 8u) << "the empty plain-text search is not kept";
    std::vector<QDSEARCHTYPE> types;
    for (DWORD i = 0; i < read.GetCount(); ++i)
        types.push_back(read[i].GetSearchType());
    EXPECT_EQ(types, (std::vector<QDSEARCHTYPE>{QDSEARCHTYPE_BY_AUTHOR, QDSEARCHTYPE_BY_DATE,
                                                QDSEARCHTYPE_BY_NUMBER_IN_FIELD, QDSEARCHTYPE_BY_FIELDS_IN_FORM,
                                                QDSEARCHTYPE_IN_FOLDER, QDSEARCHTYPE_BY_FORM_USED,
                                                QDSEARCHTYPE_BY_TEXT_TERMS, QDSEARCHTYPE_BY_TEXT_IN_FIELD}));
    EXPECT_EQ(Entries(QDSearchByAuthor(read[0]).GetAuthorList()), (std::vector<std::string>{"Ann", "Bo"}));
    EXPECT_TRUE(QDSearchByAuthor(read[0]).GetContains());
    QDSearchByDate date(read[1]);
    EXPECT_FALSE(date.GetIsDateCreated());
    EXPECT_EQ(date.GetDateCondition(), QDSEARCHDATECOND_8);
    EXPECT_EQ(date.GetNumberOfDays(), 7u);
    EXPECT_TRUE(SameTime(date.GetDate1(), first));
    QDSearchByNumberInField number(read[2]);
    EXPECT_EQ(Bytes(number.GetFieldName()), "Total");
    EXPECT_EQ(number.GetNumberCondition(), QDSEARCHNUMBERCOND_5);
    EXPECT_EQ(number.GetNumber1(), -2.5);
    EXPECT_EQ(number.GetNumber2(), 1e9);
    QDSearchByFieldsInForm fields(read[3]);
    EXPECT_EQ(Bytes(fields.GetFormName()), "Order");
    // The names come from the form's own fields, Subject, Owner and Note, and not from the single
    // field named when the search was made.
    EXPECT_EQ(Entries(fields.GetFieldNames()), (std::vector<std::string>{"Subject", "Owner", "Note"}));
    QDString value;
    ASSERT_EQ(fields.GetFieldSearchString(QDString("Owner"), &value), 0u);
    EXPECT_EQ(Bytes(value), "Kim");
    ASSERT_EQ(fields.GetFieldSearchString(QDString("Note"), &value), 0u);
    EXPECT_EQ(Bytes(value), "");
    EXPECT_EQ(Bytes(QDSearchInFolder(read[4]).GetFolderName()), "Mine");
    EXPECT_EQ(Entries(QDSearchByFormUsed(read[5]).GetFormNames()), (std::vector<std::string>{"Order"}));
    QDSearchByTextTerms terms(read[6]);
    EXPECT_TRUE(terms.GetIsAny());
    EXPECT_EQ(Entries(terms.GetSearchStrings()), (std::vector<std::string>{"x", "zz"})) << "empty slots add no term";
    QDSearchByTextInField text(read[7]);
    EXPECT_FALSE(text.GetContains());
    EXPECT_EQ(Bytes(text.GetFieldName()), "Subject");
    EXPECT_EQ(Bytes(text.GetSearchString()), "draft");

    // A criterion that the database refuses fails the save and leaves the stored criteria.
    struct Bad {
        const char* what;
        QDSearch search;
        QDRESULT status;
    } bad[] = {
        {"a field the form lacks", QDSearchByFieldsInForm(QDString("Order"), List({"Missing"}), List({"1"})),
         QDERR_SPECIFIED_FIELDS_FORM_SEARCH},
        {"no such folder", QDSearchInFolder(QDString("Yours")), QDERR_SPECIFIED_SEARCH_FOLDER_DOES},
        {"no such form", QDSearchByFormUsed(List({"Order", "Invoice"})), QDERR_SPECIFIED_FORM_USED_SEARCH},
        {"number condition outside the table",
         QDSearchByNumberInField(QDString("Total"), (QDSEARCHNUMBERCOND)6, 0.0, 0.0), QDERR_INVALID_PARAMETER},
    };
    // Each round puts a valid search in front of the refused one, so the whole save has to fail
    // and not just drop the bad entry. The same open agent serves all rounds: SetSearches replaces
    // the list of the round before, so each save reports the status of its own case.
    for (const Bad& b : bad) {
        QDSearches list;
        ASSERT_EQ(list.Append(QDSearchByPlainText(QDString("kept?"))), 0u);
        ASSERT_EQ(list.Append(b.search), 0u);
        ASSERT_EQ(again.SetSearches(list), 0u) << b.what << ": kept in memory unchecked";
        EXPECT_EQ(again.Save(), b.status) << b.what;
    }
    // Closes with the last refused list still in memory, which is thereby given up. The new handle
    // reads the note as the first save left it.
    again.Close();
    QDAgent unchanged = Reopened(id);
    QDSearches still;
    ASSERT_EQ(unchanged.GetSearches(&still), 0u);
    EXPECT_EQ(still.GetCount(), 8u) << "the stored criteria are those of the last good save";

    // A list without a body is accepted here and clears the criteria, although calling GetCount on
    // such a list throws. After the save the agent returns a real list with a count of 0.
    ASSERT_EQ(unchanged.SetSearches(QDSearches()), 0u);
    QDAgent cleared = Reopened(Saved(unchanged));
    QDSearches none;
    ASSERT_EQ(cleared.GetSearches(&none), 0u);
    EXPECT_EQ(none.GetCount(), 0u);
    cleared.Close();
}

// The list of code files and the attachments of the agent have to move together. Import adds to
// both, remove takes from both, and a refused name touches neither.
TEST_F(UserAgentTest, JavaCodeFilesAreListedAttachedAndKeptInsideTheirDirectory)
{
    // The files must exist before the program is made, because CreateJavaCode attaches them right
    // away.
    WriteCode("A.class", "class A");
    WriteCode("B.class", "class B");
    WriteCode("C.class", "class C");
    std::string dir = CodeDir();
    QDAgent agent = Created("Applet");
    QDAgentJava program;
    EXPECT_EQ(agent.CreateJavaCode(QDString(""), QDString(dir.c_str()), List({"A.class"}), &program), QDERR_NULL_STRING);
    EXPECT_EQ(agent.GetActionType(), QDACTIONTYPE_SIMPLE_ACTIONS) << "a refused program changes nothing";
    ASSERT_EQ(agent.CreateJavaCode(QDString("A"), QDString(dir.c_str()), List({"A.class", "B.class"}), &program), 0u);
    EXPECT_EQ(agent.GetActionType(), QDACTIONTYPE_JAVA);
    EXPECT_TRUE(agent.HasAttachment(QDString("A.class")));
    EXPECT_EQ(program.ImportFile(QDString("A.class"), QDString("")), QDERR_ALREADY_IN_LIST);
    ASSERT_EQ(program.ImportFile(QDString("C.class"), QDString("")), 0u);
    EXPECT_EQ(Entries(program.GetFilenames()), (std::vector<std::string>{"A.class", "B.class", "C.class"}));
    // Moving to position 2 puts A.class last: B, C, A. Three files allow positions 0 to 2, so 3 is
    // refused. After B.class is removed the order is C, A, which the later checks expect.
    ASSERT_EQ(program.ReorderFilename(QDString("A.class"), 2), 0u);
    EXPECT_EQ(program.ReorderFilename(QDString("A.class"), 3), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(program.ReorderFilename(QDString("Z.class"), 0), QDERR_SPECIFIED_JAVA_FILE_NOT);
    EXPECT_EQ(program.RemoveFile(QDString("Z.class")), QDERR_SPECIFIED_JAVA_FILE_NOT);
    ASSERT_EQ(program.RemoveFile(QDString("B.class")), 0u);
    EXPECT_FALSE(agent.HasAttachment(QDString("B.class")));
    // Exporting a file that is no longer there reports missing code, not the unlisted-file status
    // that RemoveFile and ReorderFilename give.
    EXPECT_EQ(program.ExportFile(QDString("B.class"), QDString(dir.c_str())), QDERR_JAVA_CODE_MISSING);

    // A name is a file of the directory, never a path leading out of it.
    for (const char* name : {"../A.class", "sub/A.class", "sub\\A.class", "C:A.class", "..", "/A.class"}) {
        EXPECT_EQ(program.ImportFile(QDString(name), QDString(dir.c_str())), QDERR_INVALID_PARAMETER) << name;
        // Import and export refuse such a name for its form. ReimportFile answers that the file is
        // not listed, and since a name of this form cannot be imported, it does not get into the
        // list that way.
        EXPECT_EQ(program.ReimportFile(QDString(name), QDString(dir.c_str())), QDERR_SPECIFIED_JAVA_FILE_NOT) << name;
        EXPECT_EQ(program.ExportFile(QDString(name), QDString(dir.c_str())), QDERR_INVALID_PARAMETER) << name;
    }
    EXPECT_EQ(Entries(program.GetFilenames()), (std::vector<std::string>{"C.class", "A.class"}))
        << "refused names are not listed";

    NOTEID id = Saved(agent);
    // Lets go of the program that belonged to the closed agent; from here on only what the note
    // holds is read.
    program = QDAgentJava();
    QDAgent again = Reopened(id);
    EXPECT_EQ(again.GetActionType(), QDACTIONTYPE_JAVA);
    QDAgentJava read;
    ASSERT_EQ(again.GetJavaCode(&read), 0u);
    EXPECT_EQ(Bytes(read.GetBaseClassName()), "A");
    EXPECT_EQ(Bytes(read.GetCodePath()), dir);
    EXPECT_EQ(Entries(read.GetFilenames()), (std::vector<std::string>{"C.class", "A.class"}));
    // A directory of its own, so an exported file cannot be mistaken for the source file of the
    // same name in the code directory.
    std::filesystem::path out = temp.dir().path() / "out";
    std::filesystem::create_directories(out);
    ASSERT_EQ(read.ExportAllFiles(QDString(out.string().c_str())), 0u);
    std::ifstream exported(out / "C.class", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(exported), {}), "class C");

    // Another kind of program takes the code files away.
    read = QDAgentJava();
    ASSERT_EQ(again.SetFormula(QDFormula(QDString("SELECT @All")), QDAGENTFORMULATYPE_2), 0u);
    // The attachments are checked after save and reload, so they must be gone from the stored note
    // and not only from the open agent.
    QDAgent formula = Reopened(Saved(again));
    EXPECT_FALSE(formula.HasAttachment(QDString("A.class")));
    EXPECT_FALSE(formula.HasAttachment(QDString("C.class")));
    formula.Close();
}

// Runs a formula agent over three documents and follows the run record: missing before the run,
// present in the running handle at once, and available to a later handle after an explicit read.
// In between it checks which agents may be run on a single document.
TEST_F(UserAgentTest, AFormulaAgentRunReportsItsDocumentsAndExitStatus)
{
    std::vector<NOTEID> docs;
    for (const char* subject : {"one", "two", "three"})
        docs.push_back(SavedNote({{"Subject", subject}}));
    QDAgent agent = Created("Marker");
    ASSERT_EQ(agent.SetFormula(QDFormula(QDString("FIELD Seen := \"yes\"")), QDAGENTFORMULATYPE_1), 0u);
    ASSERT_EQ(agent.SetAgentDocumentsOption(QDAGENTDOCUMENTSOPTION_1), 0u);
    NOTEID id = Saved(agent);

    QDAgent runner = Reopened(id);
    // Fixes the state before the run, so that the status 0 from the same call further down must be
    // due to the run.
    EXPECT_EQ(runner.GetAgentBody()->GetAgentRunInfo(), QDWARN_AGENTS_RUN_INFO_MISSING);
    ASSERT_EQ(runner.Execute(0, (QDAGENTOUTPUTOPTION)7), 0u) << "a formula agent ignores the output option";
    QDAgentRunData run = runner.GetAgentRunData();
    EXPECT_EQ(run.GetDocumentCount(), 3u);
    EXPECT_EQ(run.GetExitStatus(), 0u);
    EXPECT_TRUE(runner.GetAgentOutputFromMemory().IsNull() || runner.GetAgentOutputFromMemory().GetCount() == 0u)
        << "nothing is collected from a formula agent";
    // Reads the stored notes, which proves that the run saved the changed documents and did not
    // just count them.
    for (NOTEID doc : docs)
        EXPECT_EQ(StoredText(doc, "Seen"), "yes");
    EXPECT_EQ(runner.GetAgentBody()->GetAgentRunInfo(), 0u);
    EXPECT_EQ(runner.GetAgentRunData().GetDocumentCount(), 3u);

    QDDocument document(Db(), docs[0], 0);
    // The state of the document is checked before the kind of agent: closed it gives
    // QDERR_NOTE_NOT_OPEN, and only once it is open does the agent's type decide.
    EXPECT_EQ(runner.Execute(document, 0, QDAGENTOUTPUTOPTION_NONE), QDERR_NOTE_NOT_OPEN) << "a closed document";
    ASSERT_EQ(document.Open(0), 0u);
    EXPECT_EQ(runner.Execute(document, 0, QDAGENTOUTPUTOPTION_NONE), QDERR_AGENT_TYPE_INAPPROPRIATE)
        << "only script agents run on one document";
    document.Close();
    // The run fills the run-information object the agent note names and leaves the note alone, so
    // the copy held open saves plainly afterwards and keeps this run's record.
    ASSERT_EQ(runner.SetComment(QDString("ran once")), 0u);
    ASSERT_EQ(runner.Save(), 0u);
    runner.Close();
    QDAgent later = Reopened(id);
    EXPECT_EQ(later.GetAgentRunData().GetDocumentCount(), 0u) << "the load does not read the run information";
    // This call loads the run record into the agent. Without it GetAgentRunData returns the zeros
    // of a fresh load, even though a run has been recorded.
    ASSERT_EQ(later.GetAgentBody()->GetAgentRunInfo(), 0u);
    EXPECT_EQ(later.GetAgentRunData().GetDocumentCount(), 3u) << "the run is recorded with the agent";
    EXPECT_EQ(StoredText(id, "$Comment"), "ran once");
    later.Close();
}

// Follows an agent in the older item format through two saves. A change that the old items can
// express leaves the format alone; a schedule they cannot express makes the save move the agent to
// the format with $AssistInfo.
TEST_F(UserAgentTest, AScheduledOldFormatAgentKeepsItsFormatUntilItNeedsMore)
{
    QDFormula code(QDString("FIELD Hit := 1"));
    // The note is built item by item through the C interface, because CreateAgent writes
    // $AssistInfo and so cannot produce an agent of the old format.
    NOTEHANDLE note = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &note));
    WORD cls = NOTE_CLASS_FILTER;
    ASSERT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
    for (std::pair<const char*, const char*> text :
         {std::pair<const char*, const char*>{"$TITLE", "Macro"}, {"$Flags", "B"}, {"$Type", "1"}, {"$Period", "0"},
          {"$Operation", "2"}})
        ASSERT_EQ(0, PcItemSetText(note, text.first, text.second, (WORD)std::strlen(text.second)));
    // Takes the formula's code with its length, so zero bytes in it do not cut the item short.
    Append(note, "$Formula", TYPE_FORMULA, std::string(code.GetCode(), code.GetCodeLength()));
    NOTEID id = SaveAndClose(note);

    QDAgent macro = Reopened(id);
    EXPECT_TRUE(macro.IsR3Macro());
    // The schedule comes from $Period, here "0". No $Scan item was written, and the agent then
    // reads as documents option 3. The formula type 2 checked below belongs to $Operation "2".
    EXPECT_EQ(macro.GetAgentSchedule(), QDAGENTSCHEDULE_HOURLY);
    EXPECT_EQ(macro.GetAgentDocumentsOption(), QDAGENTDOCUMENTSOPTION_3);
    EXPECT_TRUE(macro.GetIsEnabled());
    QDFormula formula;
    QDAGENTFORMULATYPE type = QDAGENTFORMULATYPE_NONE;
    ASSERT_EQ(macro.GetFormula(&formula, &type), 0u);
    EXPECT_EQ(type, QDAGENTFORMULATYPE_2);
    ASSERT_EQ(macro.SetComment(QDString("still old")), 0u);
    ASSERT_EQ(macro.Save(), 0u);
    macro.Close();
    // Its absence shows that the agent was saved in the old format. The save has added $Scan,
    // which the note did not have before, and written the other items back with their old values.
    EXPECT_FALSE(Stored(id, "$AssistInfo"));
    EXPECT_EQ(StoredText(id, "$Type"), "1");
    EXPECT_EQ(StoredText(id, "$Scan"), "5");
    EXPECT_EQ(StoredText(id, "$Period"), "0");
    EXPECT_EQ(StoredText(id, "$Operation"), "2");

    QDAgent reread = Reopened(id);
    EXPECT_EQ(reread.GetAgentSchedule(), QDAGENTSCHEDULE_HOURLY);
    EXPECT_EQ(Bytes(reread.GetComment()), "still old");
    ASSERT_EQ(reread.SetAgentSchedule(QDAGENTSCHEDULE_EVERY_4_HOURS), 0u) << "the old format has no such period";
    // The setter has accepted the schedule already; the change of format takes place in this save.
    ASSERT_EQ(reread.Save(), 0u);
    reread.Close();
    // The two formats exclude each other for the schedule: once $AssistInfo is there, $Period is
    // removed, so no outdated period stays in the note.
    EXPECT_TRUE(Stored(id, "$AssistInfo"));
    EXPECT_FALSE(Stored(id, "$Period"));
    QDAgent moved = Reopened(id);
    EXPECT_FALSE(moved.IsR3Macro());
    EXPECT_EQ(moved.GetAgentSchedule(), QDAGENTSCHEDULE_EVERY_4_HOURS);
    // The program has to survive the change of format, so the formula type must still be the one
    // that came from the old items.
    ASSERT_EQ(moved.GetFormula(&formula, &type), 0u);
    EXPECT_EQ(type, QDAGENTFORMULATYPE_2);
    moved.Close();
}

}  // namespace
}  // namespace qdtest
