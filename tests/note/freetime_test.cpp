/*
 * freetime_test.cpp: free-time search over real mail databases: appointments stored in them and
 * meeting invitations that arrive through the router make their slots busy for the people named.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mail_support.h"
#include "pellum.h"
#include "qddtime.h"
#include "qddts.h"
#include "qdsession.h"
#include "qdtext.h"
#include "session.h"
#include "thrown.h"

namespace {

using namespace qdtest;

const char* const Alice = "CN=Alice Able/O=Example";
const char* const Bob = "CN=Bob Baker/O=Example";
const DWORD Day = 2461000;  // an ordinary Julian day
const DWORD Hour = 360000;  // hundredths of a second

TIMEDATE At(double hours, DWORD day = Day)
{
    TIMEDATE stamp;
    PcTimeCompose(day, (DWORD)(hours * Hour), &stamp);
    return stamp;
}

QDDatetimeRange Range(double from, double to, DWORD day = Day)
{
    return QDDatetimeRange(TIMEDATE_PAIR{At(from, day), At(to, day)});
}

void PutTime(NOTEHANDLE note, const char* name, const TIMEDATE& stamp)
{
    ASSERT_EQ(NOERROR, PcItemAppend(note, ITEM_SUMMARY, name, (WORD)std::strlen(name), TYPE_TIME, &stamp, sizeof stamp));
}

struct Entry {
    double from, to;
    const char* busyPriority = "1";
    const char* form = "Appointment";
};

void AddEntry(DBHANDLE db, const Entry& e)
{
    NOTEHANDLE note;
    ASSERT_EQ(NOERROR, PcNoteCreate(db, &note));
    ASSERT_EQ(NOERROR, PutList(note, "Form", {e.form}));
    ASSERT_EQ(NOERROR, PutList(note, "$BusyPriority", {e.busyPriority}));
    PutTime(note, "StartDateTime", At(e.from));
    PutTime(note, "EndDateTime", At(e.to));
    ASSERT_EQ(NOERROR, PcNoteUpdate(note, 0));
    PcNoteClose(note);
}

/* The free ranges as (from, to) hours of the day. */
std::vector<std::pair<double, double>> Hours(const QDDatetimes& list)
{
    std::vector<std::pair<double, double>> out;
    for (DWORD i = 0; i < list.GetCount(); ++i) {
        TIMEDATE_PAIR pair = QDDatetimeRange(list[i]).GetTIMEDATEPAIR();
        TIMEDATE midnight = At(0);
        out.emplace_back(PcTimeDifference(&pair.lower, &midnight) / 3600.0,
                         PcTimeDifference(&pair.upper, &midnight) / 3600.0);
    }
    return out;
}

class FreeTimeTest : public ::testing::Test {
protected:
    FreeTimeTest() : temp(std::map<std::string, std::string>{{"UserName", "Alice Able/Example"}}) {}

    void SetUp() override
    {
        ASSERT_EQ(NOERROR, PcDbCreate("names.vdx", 0, FALSE, 0, 0, 0));
        DBHANDLE book;
        ASSERT_EQ(NOERROR, PcDbOpen("names.vdx", &book));
        AddPerson(book, Alice, "Alice Able/Example", "alice.vdx");
        AddPerson(book, Bob, "Bob Baker/Example", "bob.vdx");
        PcDbClose(book);
        for (const char* file : {"alice.vdx", "bob.vdx", "mail.box"})
            ASSERT_EQ(NOERROR, PcDbCreate(file, 0, FALSE, 0, 0, 0));
    }

    void Book(const char* file, const std::vector<Entry>& entries)
    {
        DBHANDLE db;
        ASSERT_EQ(NOERROR, PcDbOpen(file, &db));
        for (const Entry& e : entries)
            AddEntry(db, e);
        PcDbClose(db);
    }

    TempSession temp;
    QDPellumSession& session = temp.session();
};

TEST_F(FreeTimeTest, BusyEntriesOfEveryPersonNamedCutTheRangeIntoFreeStretches)
{
    struct Case {
        const char* what;
        std::vector<Entry> alice, bob;
        unsigned long minutes;
        std::vector<std::pair<double, double>> free;
    } cases[] = {
        {"nothing booked", {}, {}, 30, {{8, 18}}},
        {"one meeting", {{10, 11}}, {}, 30, {{8, 10}, {11, 18}}},
        {"both people, overlapping", {{9, 11}}, {{10, 12}, {15, 16}}, 30, {{8, 9}, {12, 15}, {16, 18}}},
        {"a gap too short", {{9, 11}}, {{11.25, 12}}, 30, {{8, 9}, {12, 18}}},
        {"penciled in blocks nothing", {{9, 11, "2"}}, {}, 30, {{8, 18}}},
        {"memos block nothing", {{9, 11, "1", "Memo"}}, {}, 30, {{8, 18}}},
        {"reaching over the range", {{6, 9}, {17, 20}}, {}, 30, {{9, 17}}},
        {"whole range busy", {{7, 19}}, {}, 30, {}},
        {"the longest duration that fits", {{9, 10}}, {}, 0xFFFFul, {}},
    };
    for (const Case& c : cases) {
        for (const char* file : {"alice.vdx", "bob.vdx"}) {
            // The first case finds no file to remove.
            STATUS removed = PcDbDelete(file);
            ASSERT_TRUE(removed == NOERROR || removed == ERR_DB_NOT_FOUND) << file << ": status " << removed;
            ASSERT_EQ(NOERROR, PcDbCreate(file, 0, FALSE, 0, 0, 0));
        }
        Book("alice.vdx", c.alice);
        Book("bob.vdx", c.bob);
        QDText names;
        names << QDString(Alice) << QDString("Bob Baker/Example");
        QDDatetimes result;
        EXPECT_EQ(0u, session.FreeTimeSearch(Range(8, 18), c.minutes, &result, names)) << c.what;
        EXPECT_EQ(c.free, Hours(result)) << c.what;
    }
}

TEST_F(FreeTimeTest, EachRangeOfTheListIsSearchedAndAppendedInTurn)
{
    Book("alice.vdx", {{10, 11}});
    QDDatetimes ranges;
    ranges << QDDatetime(At(7)) << Range(8, 12) << Range(14, 16);  // a single date-time is no range
    QDDatetimes result;
    result << Range(1, 2);
    ASSERT_EQ(0u, session.FreeTimeSearch(ranges, 60, &result));
    EXPECT_EQ((std::vector<std::pair<double, double>>{{1, 2}, {8, 10}, {11, 12}, {14, 16}}), Hours(result));
}

TEST_F(FreeTimeTest, ArgumentsAreCheckedBeforeThePlatformIsAsked)
{
    QDDatetimes result;
    QDText none;
    struct Case {
        const char* what;
        std::function<QDRESULT()> call;
        QDRESULT status;
    } cases[] = {
        {"duration 0", [&] { return session.FreeTimeSearch(Range(8, 9), 0, &result, QDString(Alice)); },
         QDERR_INVALID_PARAMETER},
        {"duration past 16 bits, refused rather than cut",
         [&] { return session.FreeTimeSearch(Range(8, 9), 0x10000ul + 120, &result, QDString(Alice)); },
         QDERR_OUT_OF_RANGE},
        {"no names", [&] { return session.FreeTimeSearch(Range(8, 9), 30, &result, none); }, QDERR_NULL_POINTER},
        {"empty name", [&] { return session.FreeTimeSearch(Range(8, 9), 30, &result, QDString("")); },
         QDERR_NULL_STRING},
        {"unknown person",
         [&] { return session.FreeTimeSearch(Range(8, 9), 30, &result, QDString("Nobody/Example")); },
         QDPlatformStatus(ERR_MAIL_NAME_NOT_FOUND)},
        {"range ending before it begins",
         [&] { return session.FreeTimeSearch(Range(9, 8), 30, &result, QDString(Alice)); },
         QDPlatformStatus(ERR_MAIL_BAD_INTERVAL)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, c.call()) << c.what;
    EXPECT_EQ(0u, result.GetCount());
}

TEST_F(FreeTimeTest, AnInvitationRoutedToTheAttendeeMakesTheSlotBusy)
{
    QDDatetimes before;
    ASSERT_EQ(0u, session.FreeTimeSearch(Range(12, 16), 30, &before, QDString(Bob)));
    DBHANDLE box;
    ASSERT_EQ(NOERROR, PcDbOpen("mail.box", &box));
    NOTEHANDLE note;
    ASSERT_EQ(NOERROR, PcNoteCreate(box, &note));
    ASSERT_EQ(NOERROR, PutList(note, "Form", {"Notice"}));
    ASSERT_EQ(NOERROR, PutList(note, "From", {Alice}));
    ASSERT_EQ(NOERROR, PutList(note, "Subject", {"Invitation - Planning"}));
    ASSERT_EQ(NOERROR, PutList(note, "SendTo", {"Bob Baker/Example"}));
    ASSERT_EQ(NOERROR, PutList(note, "Recipients", {"Bob Baker/Example"}));
    ASSERT_EQ(NOERROR, PutList(note, "NOTICETYPE", {"I"}));
    PutTime(note, "StartDateTime", At(13));
    PutTime(note, "EndDateTime", At(14.5));
    ASSERT_EQ(NOERROR, PcNoteUpdate(note, 0));
    PcNoteClose(note);
    PcDbClose(box);

    DWORD routed = 0;
    ASSERT_EQ(NOERROR, PcMailRouterRun(nullptr, &routed));  // whatever the deposit left
    ASSERT_EQ(1u, ReadMail("bob.vdx").size());
    QDDatetimes after;
    ASSERT_EQ(0u, session.FreeTimeSearch(Range(12, 16), 30, &after, QDString(Bob)));
    EXPECT_EQ((std::vector<std::pair<double, double>>{{12, 16}}), Hours(before));
    EXPECT_EQ((std::vector<std::pair<double, double>>{{12, 13}, {14.5, 16}}), Hours(after));
}

}  // namespace
