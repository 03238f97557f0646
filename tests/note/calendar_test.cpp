/*
 * calendar_test.cpp: calendars over real mail databases whose design holds the view "$Calendar":
 * entries found by date-time range and kind, availability, creation and deletion, the stored
 * items of an entry, and a meeting invitation that arrives through the router.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mail_support.h"
#include "pellum.h"
#include "qdcal.h"
#include "qddb.h"
#include "qdformula.h"
#include "qdnum.h"
#include "qdrtext.h"
#include "qdsession.h"
#include "qdview.h"
#include "session.h"
#include "thrown.h"

namespace {

using namespace qdtest;

// Exercises a calendar object against real database files and checks each call by its status, by
// the subjects a later search returns, or by the items stored in the notes. Times are written as
// hours of one fixed day and turned into ranges, so that search, availability, creation and
// deletion can be compared over the same few spans. One fixture works with the user's calendar
// alone; the other adds an address book and a mail template, so that saving a meeting produces a
// mail document in the attendee's database. Where the library's own reading would not prove
// enough, a note is written or read through the engine's Pc calls.
const char* const Alice = "CN=Alice Able/O=Example";
const char* const Bob = "CN=Bob Baker/O=Example";
const DWORD Day = 2461000;  // an ordinary Julian day
// 60 minutes of 60 seconds of 100 hundredths; half past nine is 9.5 * 360000 = 3420000.
const DWORD Hour = 360000;  // hundredths of a second

// Hours count from the start of the day and may have a fraction: 9.25 becomes 3330000 hundredths.
// The cast drops what is left below one hundredth.
TIMEDATE At(double hours, DWORD day = Day)
{
    TIMEDATE stamp;
    PcTimeCompose(day, (DWORD)(hours * Hour), &stamp);
    return stamp;
}

// An endDay of 0 stands for the starting day, so most callers give hours alone. Range(9, 9, Day,
// Day + 1) runs 24 hours, from nine to nine on the next day. The order of the two times is not
// checked here.
QDDatetimeRange Range(double from, double to, DWORD day = Day, DWORD endDay = 0)
{
    return QDDatetimeRange(TIMEDATE_PAIR{At(from, day), At(to, endDay ? endDay : day)});
}

/* A database file with the calendar view in its design, made through the library's view classes. */
void MakeCalendarDatabase(QDPellumSession* session, const char* path)
{
    // A failed ASSERT returns from this helper only: the failure is recorded, but the calling
    // SetUp goes on with its next line.
    ASSERT_EQ(0, PcDbCreate(path, 0, FALSE, 0, 0, 0));
    QDDatabase db;
    ASSERT_EQ(0u, db.CreateDatabaseBody(session, QDString(path), QDString("")));
    ASSERT_EQ(0u, db.Open(0));
    QDViewFolder view;
    ASSERT_EQ(0u, db.CreateView(QDString("$Calendar"), &view));
    // The view takes in only documents whose "Form" is "Appointment", so a note written by hand
    // must carry that item before a calendar search can find it.
    ASSERT_EQ(0u, view.SetSelectionFormula(QDFormula(QDString("SELECT Form = \"Appointment\""))));
    ASSERT_EQ(0u, view.Save());
    view.Close();
    db.Close();
}

class CalendarTest : public SessionTest {
protected:
    CalendarTest() : SessionTest({{"UserName", Alice}, {"MailFile", "alice.vdx"}, {"MailRouter", "0"}}) {}
    void SetUp() override
    {
        // The file has to exist before GetCalendar opens it, and it carries the name given as
        // "MailFile" in the constructor. With the view already in its design, the searches have
        // something to read.
        MakeCalendarDatabase(&session, "alice.vdx");
        ASSERT_EQ(0, PcDbCreate("mail.box", 0, FALSE, 0, 0, 0));
        ASSERT_EQ(0u, session.GetCalendar(&calendar, QDString(""), QDString(""), QDString("")));
    }
    /* A saved entry of the kind from..to. */
    void Add(QDCALENTRYTYPE type, double from, double to, const char* subject = "Entry")
    {
        // A meeting needs somebody to invite: saving one without attendees returns an error. This
        // kind therefore goes through CreateInvitation with Bob on the list, while the other kinds
        // use CreateEntry.
        if (type == QDCALENTRYTYPE_MEETING) {
            QDText attendees;
            attendees << QDString(Bob);
            ASSERT_EQ(0u, calendar.CreateInvitation(Range(from, to), QDString(subject), attendees, nullptr));
            return;
        }
        // With a null entry pointer the new entry is saved within the call, so the tests can
        // search for it at once. Given a handle, the call leaves the saving to the caller.
        ASSERT_EQ(0u, calendar.CreateEntry(Range(from, to), QDString(subject), type, nullptr)) << subject;
    }
    // The subjects come back sorted, which makes the comparison independent of the order in which
    // the search found the entries. Expected lists must therefore be written in alphabetical
    // order, such as "nine" before "one".
    std::vector<std::string> Subjects(const QDCalendarEntryArray& found)
    {
        std::vector<std::string> out;
        for (DWORD i = 0; i < found.GetCount(); ++i) {
            QDCalendarEntry e = found[i];
            // The array yields entries that still have to be opened before their subject is read.
            // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a
            // value.
            EXPECT_EQ(0u, e.Open(0));
            out.push_back(e.GetBriefDescription().GetBuf());
            e.Close();
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    QDCalendar calendar;
};

TEST_F(CalendarTest, TheSessionsCalendarIsTheOpenMailDatabaseOwnedByTheUser)
{
    EXPECT_TRUE(calendar.IsOpen());
    EXPECT_STREQ(Alice, calendar.GetOwnerName().GetBuf());
    QDCalendar missing;
    // No file of this name is created, so the failure to open it must come back as the call's own
    // status.
    EXPECT_NE(0u, session.GetCalendar(&missing, QDString(""), QDString("nowhere.vdx"), QDString("")))
        << "a database that does not open is reported";
    EXPECT_EQ(QDERR_NULL_POINTER, session.GetCalendar(nullptr, QDString(""), QDString(""), QDString("")));
}

// With within at 0 an entry is found when its start or its end lies in the range, bounds included;
// with within at 1 both must. The entry from 9 to 10 is thus missed by 9.25 to 9.75, which
// contains neither end, and by 9.01 to 10 with within at 1, because its start lies before the
// range.
TEST_F(CalendarTest, SearchByRangeTakesEntriesBeginningOrEndingInsideOrWhollyInside)
{
    Add(QDCALENTRYTYPE_APPOINTMENT, 9, 10, "nine");
    Add(QDCALENTRYTYPE_MEETING, 13, 14, "one");
    struct Case {
        double from, to;
        int within;
        std::vector<std::string> found;
    } cases[] = {
        {9.5, 11, 0, {"nine"}},  {8, 9.5, 0, {"nine"}},     {9.25, 9.75, 0, {}},
        {9, 10, 1, {"nine"}},    {9.01, 10, 1, {}},         {8, 15, 1, {"nine", "one"}},
        {10, 13, 0, {"nine", "one"}},  // bounds are inclusive
        {15, 16, 0, {}},
    };
    for (const Case& c : cases) {
        QDCalendarEntryArray found;
        QDRESULT status = calendar.GetEntries(Range(c.from, c.to), &found, c.within, QDString(""));
        // The expected status follows from the expected list: finding nothing is the warning
        // QDWARN_NOT_FOUND, not success with an empty array.
        EXPECT_EQ(c.found.empty() ? QDWARN_NOT_FOUND : 0u, status) << c.from << "-" << c.to;
        if (!status) {
            EXPECT_EQ(c.found, Subjects(found)) << c.from << "-" << c.to << " within " << c.within;
        }
    }
    QDCalendarEntryArray kept;
    // The last argument narrows the result by subject. Both entries lie inside 8 to 15, and only
    // the one named "one" is kept.
    ASSERT_EQ(0u, calendar.GetEntries(Range(8, 15), &kept, 1, QDString("one")));
    EXPECT_EQ(std::vector<std::string>{"one"}, Subjects(kept));

    QDDatetimes twoRanges;
    // Ranges are searched in the order given. Nothing lies within 8 to 8.5, so the call ends with
    // the warning although the second range alone would find both entries.
    twoRanges << Range(8, 8.5) << Range(8, 15);
    QDCalendarEntryArray none;
    EXPECT_EQ(QDWARN_NOT_FOUND, calendar.GetEntries(twoRanges, &none, 1, QDString("")))
        << "a range that finds nothing ends the search";
}

// Overlap is strict, unlike the inclusive bounds of the search: 10 to 11 is free beside an entry
// ending at 10, while 9.5 to 11 is not. A time wholly inside an entry is busy too, although a
// search by start and end would miss it.
TEST_F(CalendarTest, AvailabilityIsAnOverlapTestThatIgnoresTouchingAndPenciledInEntries)
{
    EXPECT_TRUE(calendar.IsAvailable(Range(9, 10), QDCALENTRYTYPE_ANY)) << "an empty calendar is free";
    Add(QDCALENTRYTYPE_APPOINTMENT, 9, 10);
    Add(QDCALENTRYTYPE_PENCILED_IN, 14, 15);
    struct Case {
        double from, to;
        // Only entries of this kind can make the time busy. From 9.5 to 11 the calendar is free
        // for meetings, since the entry there is an appointment.
        QDCALENTRYTYPE mask;
        bool free;
    } cases[] = {
        {10, 11, QDCALENTRYTYPE_ANY, true},   {8, 9, QDCALENTRYTYPE_ANY, true},
        {9.25, 9.75, QDCALENTRYTYPE_ANY, false},  // a time inside a busy entry is not free
        {9.5, 11, QDCALENTRYTYPE_ANY, false},  {8, 12, QDCALENTRYTYPE_APPOINTMENT, false},
        {9.5, 11, QDCALENTRYTYPE_MEETING, true}, {14, 15, QDCALENTRYTYPE_ANY, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.free, (bool)calendar.IsAvailable(Range(c.from, c.to), c.mask)) << c.from << "-" << c.to;
}

TEST_F(CalendarTest, ADatabaseWithoutTheCalendarViewFailsEverySearch)
{
    ASSERT_EQ(0, PcDbCreate("plain.vdx", 0, FALSE, 0, 0, 0));
    QDCalendar plain;
    // Getting the calendar succeeds without the view; its absence shows only when a search needs
    // it.
    ASSERT_EQ(0u, session.GetCalendar(&plain, QDString(""), QDString("plain.vdx"), QDString("")));
    QDCalendarEntryArray found;
    QDRESULT status = plain.GetEntries(Range(8, 11), &found, 0, QDString(""));
    // A nonzero status would not be enough here, since an ordinary search that finds nothing also
    // returns one, the warning QDWARN_NOT_FOUND.
    EXPECT_TRUE(QDIsError(status)) << std::hex << status;
    // IsAvailable returns its answer directly and has no status to report with, so a failed search
    // leaves it as an exception instead of passing for "free" or "busy".
    EXPECT_ANY_THROW(plain.IsAvailable(Range(8, 11), QDCALENTRYTYPE_ANY)) << "a range that cannot be searched is not free";
}

// The range given runs from 9 to 10, but this kind keeps only its start: no end and no duration
// are stored, and the range read back has both bounds at 9.
TEST_F(CalendarTest, AStartOnlyEntryEndsWhereItBegins)
{
    QDCalendarEntry e;
    ASSERT_EQ(0u, calendar.CreateEntry(Range(9, 10), QDString("note"), QDCALENTRYTYPE_START_ONLY, &e));
    EXPECT_FALSE(e.HasItem(QDString("EndDateTime")));
    EXPECT_FALSE(e.HasItem(QDString("Duration")));
    TIMEDATE_PAIR pair = e.GetDatetimeRange().GetTIMEDATEPAIR();
    // Compares the bytes of the two stamps, so the end must equal the start exactly and not merely
    // fall on the same hour.
    EXPECT_EQ(0, std::memcmp(&pair.lower, &pair.upper, sizeof pair.lower));
    // Penciling is switched on first so that switching it off has something to undo; the booking
    // item must read "1" after the round trip.
    e.SetIsPenciledIn(1);
    e.SetIsPenciledIn(0);
    EXPECT_FALSE(e.GetIsPenciledIn());
    QDText bookFreeTime;
    ASSERT_EQ(0u, e.GetItem(QDString("BookFreeTime"), &bookFreeTime));
    EXPECT_STREQ("1", ((QDString)bookFreeTime[0]).GetBuf()) << "switching penciling off keeps the booking mark";
    e.Close();
}

TEST_F(CalendarTest, ADocumentWithoutAKindIsFoundAsKindZero)
{
    // The note is written through the raw database handle, because CreateEntry would store a kind
    // and this test needs a document that has none.
    DBHANDLE db = calendar.GetDatabaseBody()->GetDbHandle();
    NOTEHANDLE note;
    ASSERT_EQ(NOERROR, PcNoteCreate(db, &note));
    ASSERT_EQ(NOERROR, PutList(note, "Form", {"Appointment"}));
    ASSERT_EQ(NOERROR, PutList(note, "Subject", {"bare"}));
    // The stamps are named variables because PcItemAppend is given their address and size. The 13
    // and 11 in the calls are the lengths of the item names, which must be changed along with
    // them.
    TIMEDATE from = At(9), to = At(10);
    ASSERT_EQ(NOERROR, PcItemAppend(note, ITEM_SUMMARY, "StartDateTime", 13, TYPE_TIME, &from, sizeof from));
    ASSERT_EQ(NOERROR, PcItemAppend(note, ITEM_SUMMARY, "EndDateTime", 11, TYPE_TIME, &to, sizeof to));
    // The update writes the note to the file. It has to come before the close and before the
    // search, which reads saved documents.
    ASSERT_EQ(NOERROR, PcNoteUpdate(note, 0));
    PcNoteClose(note);
    QDCalendarEntryArray found;
    ASSERT_EQ(0u, calendar.GetEntries(Range(8, 11), &found, 1, QDString("")));
    EXPECT_EQ(std::vector<std::string>{"bare"}, Subjects(found));
    // An entry without a kind still occupies its time when any kind is asked for, but it does not
    // count as a meeting.
    EXPECT_FALSE(calendar.IsAvailable(Range(9, 10), QDCALENTRYTYPE_ANY));
    EXPECT_TRUE(calendar.IsAvailable(Range(9, 10), QDCALENTRYTYPE_MEETING));
}

// ANY is a search mask and not a kind an entry can have. An appointment or invitation reaching 24
// hours, from nine to nine on the next day, is refused for its range, while a multiday entry may
// span two days.
TEST_F(CalendarTest, CreationRefusesBadKindsAndRangesAndHandsBackUnsavedEntries)
{
    EXPECT_EQ(QDERR_ANY_NOT_VALID_EVENT, calendar.CreateEntry(Range(9, 10), QDString("x"), QDCALENTRYTYPE_ANY, nullptr));
    EXPECT_EQ(QDERR_DATE_RANGE_START_END,
              calendar.CreateEntry(Range(9, 9, Day, Day + 1), QDString("x"), QDCALENTRYTYPE_APPOINTMENT, nullptr));
    // The attendee list is empty as well, yet the range is what gets reported.
    EXPECT_EQ(QDERR_DATE_RANGE_START_END,
              calendar.CreateInvitation(Range(9, 9, Day, Day + 1), QDString("x"), QDText(), nullptr));
    EXPECT_EQ(0u, calendar.CreateEntry(Range(9, 9, Day, Day + 2), QDString("trip"), QDCALENTRYTYPE_MULTIDAY, nullptr));

    QDCalendarEntry pending;
    // Passing a handle defers the save: the entry exists in memory only, and the search over 11 to
    // 14 finds it after Save and not before.
    ASSERT_EQ(0u, calendar.CreateEntry(Range(12, 13), QDString("lunch"), QDCALENTRYTYPE_APPOINTMENT, &pending));
    QDCalendarEntryArray found;
    EXPECT_EQ(QDWARN_NOT_FOUND, calendar.GetEntries(Range(11, 14), &found, 1, QDString(""))) << "nothing saved yet";
    ASSERT_EQ(0u, pending.Save(0, 1));
    ASSERT_EQ(0u, calendar.GetEntries(Range(11, 14), &found, 1, QDString("")));
    EXPECT_EQ(std::vector<std::string>{"lunch"}, Subjects(found));
}

TEST_F(CalendarTest, EntriesCarryTheirStandingItemsAndAlarmForms)
{
    QDCalendarEntry e;
    // The entry is not saved in this test; every item below is set and read on the open entry.
    ASSERT_EQ(0u, calendar.CreateEntry(Range(9, 10.5), QDString("review"), QDCALENTRYTYPE_APPOINTMENT, &e));
    EXPECT_EQ(QDCALENTRYTYPE_APPOINTMENT, e.GetEntryType());
    EXPECT_STREQ(Alice, e.GetOwner().GetBuf());
    EXPECT_FALSE(e.GetIsPrivate());
    EXPECT_FALSE(e.GetIsPenciledIn());
    QDNumbers duration;
    ASSERT_EQ(0u, e.GetItem(QDString("Duration"), &duration));
    // The duration is stored in days: 9 to 10.5 is 1.5 hours, and 1.5 / 24 = 0.0625.
    EXPECT_DOUBLE_EQ(0.0625, (double)duration[0]);
    QDText attendees;
    attendees << QDString(Bob);
    // An appointment takes no attendees. The setter refuses the list, and the read that follows
    // finds nothing, so the refused call stored nothing.
    EXPECT_EQ(QDERR_YOU_CAN_ONLY_SET, e.SetRequiredAttendees(attendees));
    EXPECT_EQ(QDWARN_NOT_FOUND, e.GetRequiredAttendees(&attendees));

    long offset = 15;
    // An alarm is either a fixed time or an offset from the entry, never both. A time is set first
    // so that the offset has something to replace, and then the time is set again to test the
    // other direction.
    ASSERT_EQ(0u, e.SetAlarmDatetime(QDDatetime(At(8))));
    ASSERT_EQ(0u, e.SetAlarmOffsetMinutes(offset));
    EXPECT_TRUE(e.IsAlarmRelative());
    EXPECT_FALSE(e.HasItem(QDString("$AlarmTime")));
    ASSERT_EQ(0u, e.SetAlarmDatetime(QDDatetime(At(8))));
    EXPECT_FALSE(e.IsAlarmRelative());
    // Only the value 1 is shown to switch the alarm on; 2 reads back as off.
    e.SetIsAlarmEnabled(2);
    EXPECT_FALSE(e.GetIsAlarmEnabled());
    e.SetIsAlarmEnabled(1);
    EXPECT_TRUE(e.GetIsAlarmEnabled());

    // The stored number is a double and is read as a whole number of minutes. The fraction is cut
    // toward zero, so -2.7 gives -2 and 90.9 gives 90, and values outside the 32-bit range stop at
    // its ends. The lowest is written as a subtraction because 2147483648 alone does not fit a
    // 32-bit long.
    struct Case {
        double stored;
        long read;
    } cases[] = {{-2.7, -2}, {90.9, 90}, {1e12, 2147483647L}, {-1e12, -2147483647L - 1}};
    for (const Case& c : cases) {
        QDNumbers value;
        value << c.stored;
        ASSERT_EQ(0u, e.CreateItem(QDString("$AlarmOffset"), value, 4, QDITEMOPTION_REPLACE, nullptr));
        long read = 0;
        ASSERT_EQ(0u, e.GetAlarmOffsetMinutes(&read)) << c.stored;
        EXPECT_EQ(c.read, read) << c.stored;
    }
    QDNumbers notANumber;
    // Not-a-number has no nearest whole minute, so the read is refused, and the caller's variable
    // must keep the 7 it held before.
    notANumber << std::nan("");
    ASSERT_EQ(0u, e.CreateItem(QDString("$AlarmOffset"), notANumber, 4, QDITEMOPTION_REPLACE, nullptr));
    long untouched = 7;
    EXPECT_EQ(QDERR_INVALID_PARAMETER, e.GetAlarmOffsetMinutes(&untouched));
    EXPECT_EQ(7, untouched);
    e.Close();
}

// Each setter must get rid of the other form before its own can stand. If that fails, the entry
// has to keep the old form alone, since with both items present it would be unclear when the alarm
// is due.
TEST_F(CalendarTest, AnAlarmWhoseOtherFormCannotBeDeletedIsReportedAndNotWrittenBeside)
{
    // A rich-text record that claims more bytes than the item holds: the item cannot be parsed, so
    // it cannot be emptied for the handles that hold it, and its delete fails.
    const BYTE damaged[] = {0x01, 0xFF, 0x40, 0x00, 'x'};
    struct Case {
        const char* name;
        const char* other;  // the form the setter replaces, stored damaged
        const char* written;
        // The setter under test, wrapped so that one loop can run both directions with the same
        // checks.
        std::function<QDRESULT(QDCalendarEntry&)> set;
    } cases[] = {
        {"offset over a damaged time", "$AlarmTime", "$AlarmOffset",
         [](QDCalendarEntry& e) {
             long minutes = 15;
             return e.SetAlarmOffsetMinutes(minutes);
         }},
        {"time over a damaged offset", "$AlarmOffset", "$AlarmTime",
         [](QDCalendarEntry& e) { return e.SetAlarmDatetime(QDDatetime(At(8))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDCalendarEntry e;
        // Each case starts with a fresh entry, so the damaged item of one does not reach the next.
        ASSERT_EQ(0u, calendar.CreateEntry(Range(9, 10), QDString("alarm"), QDCALENTRYTYPE_APPOINTMENT, &e));
        ASSERT_EQ(0u, e.CreateItem(QDString(c.other), TYPE_COMPOSITE, damaged, sizeof damaged, 0,
                                   QDITEMOPTION_REPLACE, nullptr));
        QDRESULT status = c.set(e);
        EXPECT_TRUE(QDIsError(status)) << status;
        EXPECT_TRUE(e.HasItem(QDString(c.other)));
        EXPECT_FALSE(e.HasItem(QDString(c.written))) << "both forms of the alarm";
        e.Close();
    }
}

// The search rules hold for deletion as well: the empty range 15 to 16 comes first and ends the
// call, so both entries inside 8 to 13 survive.
TEST_F(CalendarTest, DeletionRemovesWhatTheSearchFindsAndNothingWhenARangeFindsNothing)
{
    Add(QDCALENTRYTYPE_APPOINTMENT, 9, 10, "a");
    Add(QDCALENTRYTYPE_MEETING, 11, 12, "b");
    QDDatetimes ranges;
    ranges << Range(15, 16) << Range(8, 13);
    EXPECT_EQ(QDWARN_NOT_FOUND, calendar.DeleteEntries(ranges, QDCALENTRYTYPE_ANY, 1))
        << "a range that finds nothing before anything is collected deletes nothing";
    QDCalendarEntryArray found;
    ASSERT_EQ(0u, calendar.GetEntries(Range(8, 13), &found, 1, QDString("")));
    EXPECT_EQ(2u, found.GetCount());
    // The kind limits the deletion: the meeting "b" goes and the appointment "a" in the same range
    // stays, until DeleteEntry removes it by range alone.
    ASSERT_EQ(0u, calendar.DeleteEntries(Range(8, 13), QDCALENTRYTYPE_MEETING, 1));
    ASSERT_EQ(0u, calendar.GetEntries(Range(8, 13), &found, 1, QDString("")));
    EXPECT_EQ(std::vector<std::string>{"a"}, Subjects(found));
    ASSERT_EQ(0u, calendar.DeleteEntry(Range(8, 13)));
    EXPECT_EQ(QDWARN_NOT_FOUND, calendar.GetEntries(Range(8, 13), &found, 1, QDString("")));
}

/* Alice's calendar and Bob's mail database, made by the router from the mail template. */
class InvitationTest : public SessionTest {
protected:
    // Unlike the other fixture this one leaves "MailRouter" out and names a mail template, because
    // its tests read what was delivered.
    InvitationTest() : SessionTest({{"UserName", Alice}, {"MailFile", "alice.vdx"}, {"MailTemplate", "mail.vtx"}}) {}
    void SetUp() override
    {
        ASSERT_EQ(0, PcDbCreate("names.vdx", 0, FALSE, 0, 0, 0));
        DBHANDLE book;
        ASSERT_EQ(0, PcDbOpen("names.vdx", &book));
        AddPerson(book, Alice, "Alice Able/Example", "alice.vdx");
        // Bob's database is only named here and not created. The delivery makes it, so a test can
        // read it only after a meeting has been saved.
        AddPerson(book, Bob, "Bob Baker/Example", "mail/bob.vdx");
        PcDbClose(book);
        ASSERT_EQ(0, PcDbCreate("mail.box", 0, FALSE, 0, 0, 0));
        // The template gets the same view as Alice's database, which is how a mail file made from
        // it can serve as a calendar.
        MakeCalendarDatabase(&session, "mail.vtx");
        MakeCalendarDatabase(&session, "alice.vdx");
        ASSERT_EQ(0u, session.GetCalendar(&calendar, QDString(""), QDString(""), QDString("")));
    }
    QDCalendar calendar;
};

TEST_F(InvitationTest, AMeetingCreatedAndSentArrivesInTheAttendeesMailWithItsMeetingItems)
{
    QDText attendees;
    attendees << QDString("Bob Baker/Example");
    ASSERT_EQ(0u, calendar.CreateInvitation(Range(9, 10), QDString("Plan"), attendees, nullptr));
    std::vector<MailDoc> mail = ReadMail("mail/bob.vdx");
    ASSERT_EQ(1u, mail.size());
    // A position of 0 means that the subject begins with this text; what follows the bracket is
    // left open.
    EXPECT_EQ(0u, mail[0].subject.find("Invitation - Plan ("));
    EXPECT_EQ(std::vector<std::string>{"Bob Baker/Example"}, mail[0].sendTo);

    // The attendee's mail database has the calendar design from the template.
    QDCalendar bobs;
    ASSERT_EQ(0u, session.GetCalendar(&bobs, QDString(""), QDString("mail/bob.vdx"), QDString(Bob)));
    QDViewFolder view;
    EXPECT_EQ(0u, bobs.GetViewFolder(QDString("$Calendar"), &view));

    QDCalendarEntryArray mine;
    ASSERT_EQ(0u, calendar.GetEntries(Range(8, 11), &mine, 1, QDString("Plan")));
    ASSERT_EQ(1u, mine.GetCount());
    QDCalendarEntry meeting = mine[0];
    ASSERT_EQ(0u, meeting.Open(0));
    EXPECT_EQ(QDCALENTRYTYPE_MEETING, meeting.GetEntryType());
    QDText required;
    ASSERT_EQ(0u, meeting.GetRequiredAttendees(&required));
    EXPECT_STREQ("Bob Baker/Example", ((QDString)required[0]).GetBuf());
    const UNIVERSALNOTEID* unid = meeting.GetUniversalID();
    // Four numbers of eight hexadecimal digits and the closing zero make 33 characters. The casts
    // give the arguments the type that %lx expects.
    char expectedUnid[33];
    std::snprintf(expectedUnid, sizeof expectedUnid, "%08lx%08lx%08lx%08lx", (unsigned long)unid->file.date,
                  (unsigned long)unid->file.time, (unsigned long)unid->note.date, (unsigned long)unid->note.time);
    // Closed only after the identifier has been turned into text, since unid is a pointer obtained
    // from the open meeting.
    meeting.Close();

    // What the receiving calendar needs to file the meeting.
    DBHANDLE bobDb;
    ASSERT_EQ(NOERROR, PcDbOpen("mail/bob.vdx", &bobDb));
    NOTEHANDLE note;
    ASSERT_EQ(NOERROR, PcNoteOpen(bobDb, mail[0].id, 0, &note));
    // The mail names the meeting by the identifier of Alice's own entry, which ties the two
    // documents together.
    EXPECT_EQ(std::vector<std::string>{expectedUnid}, GetList(note, "ApptUNID"));
    EXPECT_EQ(std::vector<std::string>{"I"}, GetList(note, "NOTICETYPE"));
    EXPECT_EQ(std::vector<std::string>{"Plan"}, GetList(note, "Topic"));
    EXPECT_EQ(std::vector<std::string>{Alice}, GetList(note, "Chair"));
    PcNoteClose(note);
    PcDbClose(bobDb);
}

TEST_F(InvitationTest, TheInvitationCarriesACopyOfTheMeetingsBody)
{
    QDCalendarEntry meeting;
    QDText attendees;
    attendees << QDString("Bob Baker/Example");
    // A handle is asked for so that the body can be added before anything is sent.
    ASSERT_EQ(0u, calendar.CreateInvitation(Range(14, 15), QDString("Agenda"), attendees, &meeting));
    QDRichText body;
    ASSERT_EQ(0u, meeting.CreateItem(QDString("Body"), &body, 3, QDITEMOPTION_REPLACE));
    ASSERT_EQ(0u, body.Append(QDString("Bring the figures."), 0));
    // This save sends the invitation, so the body must be complete by now. The single mail counted
    // below also shows that creating the meeting had not sent one already.
    ASSERT_EQ(0u, meeting.Save(0, 1));
    meeting.Close();
    std::vector<MailDoc> mail = ReadMail("mail/bob.vdx");
    ASSERT_EQ(1u, mail.size());
    DBHANDLE bobDb;
    ASSERT_EQ(NOERROR, PcDbOpen("mail/bob.vdx", &bobDb));
    NOTEHANDLE note;
    ASSERT_EQ(NOERROR, PcNoteOpen(bobDb, mail[0].id, 0, &note));
    BLOCKID item{}, value{};
    WORD type = 0;
    DWORD length = 0;
    ASSERT_EQ(NOERROR, PcItemInfo(note, "Body", 4, &item, &type, &value, &length));
    EXPECT_EQ(TYPE_COMPOSITE, type);
    // The value lies at an offset inside a memory pool and can be read only while the pool is
    // locked; the bytes are copied before the unlock.
    std::string bytes((const char*)PcMemLock(value.pool) + value.offset, length);
    PcMemUnlock(value.pool);
    // A rich-text value holds more than its characters, so the text is looked for within the bytes
    // instead of being compared with them.
    EXPECT_NE(std::string::npos, bytes.find("Bring the figures."));
    PcNoteClose(note);
    PcDbClose(bobDb);
}

TEST_F(InvitationTest, ACalendarWithoutAnOwnerReportsTheFillingFailureAndSavesNothing)
{
    QDCalendar unowned;
    // Opened as a plain database instead of through GetCalendar, the calendar never receives an
    // owner name, and filling the entry fails on it.
    ASSERT_EQ(0u, unowned.CreateDatabaseBody(&session, QDString("alice.vdx"), QDString("")));
    ASSERT_EQ(0u, unowned.Open(0));
    EXPECT_EQ(QDERR_NULL_STRING,
              unowned.CreateEntry(Range(9, 10), QDString("x"), QDCALENTRYTYPE_APPOINTMENT, nullptr));
    QDCalendarEntryArray found;
    EXPECT_EQ(QDWARN_NOT_FOUND, unowned.GetEntries(Range(8, 11), &found, 0, QDString("")));
}

TEST_F(InvitationTest, GetEntryBindsTheFirstEntryInsideTheRangeAndLeavesTheHandleWhenNoneIs)
{
    ASSERT_EQ(0u, calendar.CreateEntry(Range(9, 10), QDString("Call"), QDCALENTRYTYPE_APPOINTMENT, nullptr));
    QDCalendarEntry entry;
    // The range holds no entry, so the handle must stay unbound. The second call binds it, and the
    // entry then still has to be opened before it is read.
    EXPECT_EQ(QDWARN_NOT_FOUND, calendar.GetEntry(Range(12, 13), &entry));
    EXPECT_TRUE(entry.IsNull());
    ASSERT_EQ(0u, calendar.GetEntry(Range(8, 11), &entry));
    ASSERT_EQ(0u, entry.Open(0));
    EXPECT_STREQ("Call", entry.GetBriefDescription().GetBuf());
    entry.Close();
}

TEST_F(InvitationTest, AnInvitationThatCannotBeSentIsReported)
{
    QDCalendarEntry unsent;
    // Creating the entry succeeds because it is handed back unsaved; the lack of attendees comes
    // to light only at the save.
    ASSERT_EQ(0u, calendar.CreateEntry(Range(11, 12), QDString("Solo"), QDCALENTRYTYPE_MEETING, &unsent));
    EXPECT_NE(0u, unsent.Save(0, 1)) << "a meeting without attendees has no one to mail";
    unsent.Close();
}

}  // namespace
