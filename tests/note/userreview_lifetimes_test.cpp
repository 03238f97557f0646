/*
 * userreview_lifetimes_test.cpp: how long what a caller takes out of a note lives, as a caller of
 * the library meets it: value handles, entries and strings kept past the note's close, its open
 * again, its database's close and its handle's end; handles copied and bound again across notes;
 * notes of many items read, changed and read again; handles and strings handed between threads;
 * date-times read out as the process's zone changes, and texts beyond ASCII read as platform and
 * native text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "notefixture.h"
#include "owndatabase.h"
#include "qdattach.h"
#include "qddts.h"
#include "qditemar.h"
#include "qdnum.h"
#include "qdrtext.h"
#include "timezone.h"

using qdtest::NoteTest;
using qdtest::Thrown;

namespace {

const std::string kLong(2000, 'w');

/* Every text of a text item. */
std::vector<std::string> Texts(const QDText& text)
{
    std::vector<std::string> all;
    for (DWORD i = 0; i < text.GetCount(); ++i)
        all.emplace_back(QDString(text[i]).GetBuf());
    return all;
}

/* The first text of the item of the name, "<status>" when GetItem refuses it. */
std::string FirstText(QDNote& note, const std::string& name)
{
    QDText text;
    if (QDRESULT status = note.GetItem(QDString(name.c_str()), &text))
        return "<" + std::to_string(status) + ">";
    return text.GetCount() ? std::string(QDString(text[0]).GetBuf()) : "<empty>";
}

std::string Missing() { return "<" + std::to_string(QDPlatformStatus(ERR_ITEM_NOT_FOUND)) + ">"; }

QDDatetime When(const char* text) { return QDDatetime(QDString(text), nullptr); }

bool SameStamp(const QDDatetime& a, const QDDatetime& b)
{
    return a.GetTIMEDATE().date == b.GetTIMEDATE().date && a.GetTIMEDATE().time == b.GetTIMEDATE().time;
}

/* What a caller keeps from an open note: a handle of each kind, entries of each list, and strings
 * taken from entries. */
struct Held {
    QDText list;
    QDNumbers numbers;
    QDDatetimes times;
    QDItem raw;
    QDString taken, takenLong;
    std::unique_ptr<QDTextElement> entry;
    std::unique_ptr<QDNumbersElement> number;
    std::unique_ptr<QDDatetimesElement> time;

    void Take(QDNote& note)
    {
        ASSERT_EQ(note.GetItem(QDString("List"), &list), 0u);
        ASSERT_EQ(note.GetItem(QDString("numbers"), &numbers), 0u);
        ASSERT_EQ(note.GetItem(QDString("TIMES"), &times), 0u);
        ASSERT_EQ(note.GetItem(QDString("Other"), &raw), 0u);
        ASSERT_EQ(list.GetCount(), 3u);
        taken = QDString(list[0]);
        takenLong = QDString(list[2]);
        entry = std::make_unique<QDTextElement>(list[1]);
        number = std::make_unique<QDNumbersElement>(numbers[1]);
        time = std::make_unique<QDDatetimesElement>(times[1]);
        ASSERT_EQ(QDString(*entry).GetBuf(), std::string("second"));
        ASSERT_EQ(double(*number), -2.25);
    }

    /* Lets go of the handles and entries (the strings taken stay: they are values of their own). */
    void LetGo()
    {
        entry.reset();
        number.reset();
        time.reset();
        list = QDText();
        numbers = QDNumbers();
        times = QDDatetimes();
        raw = QDItem();
    }

    /* The kept parts once the note they came from has closed: the strings keep their texts; the
     * handles are values without a value, which give no entries, and refuse every read and change
     * with "Item is uninitialized ..."; they no longer belong to a note. */
    void ExpectClosed(const char* when) const
    {
        SCOPED_TRACE(when);
        EXPECT_STREQ(taken.GetBuf(), "first");
        EXPECT_EQ(std::string(takenLong.GetBuf()), kLong);

        EXPECT_EQ(list.GetCount(), 0u);
        EXPECT_EQ(Thrown([&] { (void)QDString(list[0]); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_EQ(Thrown([&] { (void)QDString(*entry); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_FALSE(list.IsNoteItem());
        EXPECT_TRUE(list.GetNote().IsNull());
        EXPECT_STREQ(list.GetName().GetBuf(), "");
        QDText change = list;
        EXPECT_EQ(Thrown([&] { change << QDString("more"); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_EQ(change.SetValue(QDString("other")), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_EQ(change.Insert(0, QDString("first again")), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);

        EXPECT_EQ(numbers.GetCount(), 0u);
        EXPECT_EQ(Thrown([&] { (void)double(numbers[0]); }), QDERR_SUBSCRIPT_RANGE);
        EXPECT_EQ(Thrown([&] { (void)double(*number); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_FALSE(numbers.IsNoteItem());

        EXPECT_EQ(times.GetCount(), 0u);
        EXPECT_EQ(Thrown([&] { (void)QDDatetime(times[0]); }), QDERR_SUBSCRIPT_RANGE);
        EXPECT_EQ(Thrown([&] { (void)QDDatetime(*time); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_FALSE(times.IsNoteItem());

        char byte = 0;
        EXPECT_EQ(raw.Read(0, 1, &byte), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_EQ(raw.GetValueSize(), 0u);
        EXPECT_FALSE(raw.IsNoteItem());
        EXPECT_STREQ(raw.GetName().GetBuf(), "");
        EXPECT_EQ(Thrown([&] { (void)raw.GetLastModified(); }), QDERR_OPERATION_CANNOT_PERFORMED_ITEM);
        EXPECT_FALSE(raw.IsDeleted()) << "closed with its note, not deleted from it";
    }
};

}  // namespace

class LifetimeTest : public NoteTest {
protected:
    using NoteTest::NoteTest;
    /* A saved note of a three-text list (the last one long), two numbers, two date-times and a
     * plain text item. */
    NOTEID ValueNote(const char* other = "other text")
    {
        QDNote made = NewNote();
        QDText list, plain;
        list << QDString("first") << QDString("second") << QDString(kLong.c_str());
        plain << QDString(other);
        QDNumbers numbers;
        numbers << 1.5 << -2.25;
        QDDatetimes times;
        times << When("03/04/2001 10:00:00") << When("12/31/1999 23:59:59");
        EXPECT_EQ(made.CreateItem(QDString("List"), list, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        EXPECT_EQ(made.CreateItem(QDString("Numbers"), numbers, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        EXPECT_EQ(made.CreateItem(QDString("Times"), times, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        EXPECT_EQ(made.CreateItem(QDString("Other"), plain, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        EXPECT_EQ(made.Save(), 0u);
        NOTEID id = made.GetNoteBody()->GetNoteID();
        made.Close();
        return id;
    }

    /* Reads the values of a note made by ValueNote through new handles. */
    static void ExpectValues(QDNote& note, const char* when)
    {
        SCOPED_TRACE(when);
        QDText list;
        ASSERT_EQ(note.GetItem(QDString("list"), &list), 0u);
        EXPECT_EQ(Texts(list), (std::vector<std::string>{"first", "second", kLong}));
        QDNumbers numbers;
        ASSERT_EQ(note.GetItem(QDString("Numbers"), &numbers), 0u);
        ASSERT_EQ(numbers.GetCount(), 2u);
        EXPECT_EQ(double(numbers[0]), 1.5);
        EXPECT_EQ(double(numbers[1]), -2.25);
        QDDatetimes times;
        ASSERT_EQ(note.GetItem(QDString("Times"), &times), 0u);
        ASSERT_EQ(times.GetCount(), 2u);
        EXPECT_TRUE(SameStamp(QDDatetime(times[1]), When("12/31/1999 23:59:59")));
        EXPECT_EQ(FirstText(note, "Other"), "other text");
    }
};

/* Handles, entries and strings kept from an open note, past each way the note can end for them:
 * its close, its close and open again through the same handle, its database's close (the note
 * still open, or closed first), and the end of the note's handle (the note still open, or closed
 * first). Afterwards the strings read their texts, the handles refuse their values as the closed
 * values they are, and letting go of everything in any order is clean. A note opened again reads
 * its values through new handles, not through the kept ones. */
TEST_F(LifetimeTest, HandlesKeptPastEachEndOfTheirNote)
{
    NOTEID id = ValueNote();
    struct Case {
        const char* what;
        std::function<void(std::unique_ptr<QDNote>&, QDDatabase&)> end;
    };
    const std::vector<Case> cases = {
        {"the note closed", [](std::unique_ptr<QDNote>& n, QDDatabase&) { ASSERT_EQ(n->Close(), 0u); }},
        {"the note closed and opened again",
         [](std::unique_ptr<QDNote>& n, QDDatabase&) {
             ASSERT_EQ(n->Close(), 0u);
             ASSERT_EQ(n->Open(), 0u);
         }},
        {"the database closed under the open note",
         [](std::unique_ptr<QDNote>&, QDDatabase& file) { ASSERT_EQ(file.Close(), 0u); }},
        {"the note closed, then its database",
         [](std::unique_ptr<QDNote>& n, QDDatabase& file) {
             ASSERT_EQ(n->Close(), 0u);
             ASSERT_EQ(file.Close(), 0u);
         }},
        {"the note closed, then its handle gone",
         [](std::unique_ptr<QDNote>& n, QDDatabase&) {
             ASSERT_EQ(n->Close(), 0u);
             n.reset();
         }},
        {"the note closed, its database closed, its handle gone",
         [](std::unique_ptr<QDNote>& n, QDDatabase& file) {
             ASSERT_EQ(n->Close(), 0u);
             ASSERT_EQ(file.Close(), 0u);
             n.reset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDDatabase file;
        ASSERT_EQ(file.CreateDatabaseBody(&session, QDString("notes.vdx"), QDString("")), 0u);
        ASSERT_EQ(file.Open(0), 0u);
        auto note = std::make_unique<QDNote>(file.GetDatabaseBody(), id);
        ASSERT_EQ(note->Open(), 0u);
        Held held;
        ASSERT_NO_FATAL_FAILURE(held.Take(*note));
        ASSERT_NO_FATAL_FAILURE(c.end(note, file));
        held.ExpectClosed("right after");
        if (note && note->IsOpen()) {
            // Opened again: the new open's handles read the note; the kept ones stay closed, also
            // after the new open has made its own bodies and after it is closed in turn.
            ExpectValues(*note, "opened again");
            held.ExpectClosed("after the new open's reads");
            QDText again;
            ASSERT_EQ(note->GetItem(QDString("List"), &again), 0u);
            EXPECT_NE(again.GetItemBody(), held.list.GetItemBody());
            ASSERT_EQ(note->Close(), 0u);
            EXPECT_EQ(again.GetCount(), 0u);
        } else if (note) {
            // The database closed under the note: it is no longer open and cannot be opened again
            // through a closed database.
            EXPECT_FALSE(note->IsOpen());
            if (!file.IsOpen()) {
                EXPECT_EQ(note->Close(), QDWARN_NOT_OPEN);
                EXPECT_EQ(note->Open(), QDERR_DATABASE_NOT_OPEN);
            }
        }
        held.ExpectClosed("at the end");
        // Copies of the kept handles are closed values too; the kept parts go in any order.
        QDText copy(held.list);
        EXPECT_EQ(copy.GetCount(), 0u);
        held.list = QDText();
        EXPECT_EQ(Thrown([&] { (void)QDString(*held.entry); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        held.entry.reset();
        note.reset();
        held.numbers = QDNumbers();
        EXPECT_EQ(Thrown([&] { (void)double(*held.number); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        file = QDDatabase();
        EXPECT_STREQ(held.taken.GetBuf(), "first");
    }
    // The note itself is as it was saved.
    QDNote last(Db(), id);
    ASSERT_EQ(last.Open(), 0u);
    ExpectValues(last, "after every case");
    last.Close();
}

/* The end of a note's handle while the note is open: the value handles taken from it hold item
 * bodies, and an item body keeps a handle on the note it belongs to, so the note stays open for
 * them and they keep reading their values, until the note's database closes it. */
TEST_F(LifetimeTest, HandlesKeptPastTheEndOfTheOpenNotesHandleReadTheirValues)
{
    NOTEID id = ValueNote();
    Held held;
    {
        QDNote note(Db(), id);
        ASSERT_EQ(note.Open(), 0u);
        ASSERT_NO_FATAL_FAILURE(held.Take(note));
    }
    EXPECT_STREQ(held.taken.GetBuf(), "first");
    EXPECT_TRUE(held.list.IsNoteItem());
    EXPECT_TRUE(held.list.GetNote().IsOpen());
    EXPECT_EQ(held.list.GetCount(), 3u);
    EXPECT_EQ(Thrown([&] { EXPECT_STREQ(QDString(held.list[1]).GetBuf(), "second"); }), 0u);
    EXPECT_EQ(Thrown([&] { EXPECT_EQ(double(*held.number), -2.25); }), 0u);
    EXPECT_EQ(Thrown([&] { EXPECT_EQ(held.times.GetCount(), 2u); }), 0u);
    ASSERT_EQ(db.Close(), 0u);
    held.ExpectClosed("the database closed");
}

/* A closed item body is closed once: closing it again is the warning "Object is not open". A
 * value closed with its note no longer has a type of its own. */
TEST_F(LifetimeTest, AHeldBodyClosedWithItsNoteIsNotOpen)
{
    NOTEID id = ValueNote();
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    Held held;
    ASSERT_NO_FATAL_FAILURE(held.Take(note));
    EXPECT_EQ(held.list.GetType(), 0x501u);
    ASSERT_EQ(note.Close(), 0u);
    EXPECT_EQ(held.list.GetItemBody()->Close(), QDWARN_NOT_OPEN);
    EXPECT_EQ(held.raw.GetItemBody()->Close(), QDWARN_NOT_OPEN);
    EXPECT_EQ(held.list.GetType(), 0u);
    EXPECT_EQ(held.numbers.GetType(), 0u);
}

/* A note whose program let go of its last handle without closing it stays for the value handles
 * that still hold its items, and goes with them: with the last of them let go (here or on another
 * thread), with its database's close while one is still held, or with a close through a handle
 * the value hands back. Whichever way, the note's own close runs from inside the release of a
 * value's body, and nothing of the note or its items is left behind. */
TEST_F(LifetimeTest, ANoteHeldOnlyByValueHandlesGoesWithTheLastOfThem)
{
    NOTEID id = ValueNote();
    struct Case {
        const char* what;
        // Ends it all, from the values the program kept of a note whose last QDNote went.
        std::function<void(Held&, QDDatabase&)> end;
    };
    const std::vector<Case> cases = {
        {"the values let go, the list last",
         [](Held& held, QDDatabase&) {
             held.entry.reset();
             held.number.reset();
             held.time.reset();
             held.numbers = QDNumbers();
             held.times = QDDatetimes();
             held.raw = QDItem();
             EXPECT_TRUE(held.list.GetNote().IsOpen()) << "the list holds the note alone now";
             EXPECT_EQ(held.list.GetCount(), 3u);
             held.list = QDText();
         }},
        {"the last value let go on another thread",
         [](Held& held, QDDatabase&) {
             QDText list = held.list;
             held.LetGo();
             DWORD count = 0;
             std::thread([&count, last = std::move(list)]() mutable {
                 count = last.GetCount();
                 last = QDText();
             }).join();
             EXPECT_EQ(count, 3u);
         }},
        {"the database closed while the values are held, then they are let go",
         [](Held& held, QDDatabase& file) {
             ASSERT_EQ(file.Close(), 0u);
             held.ExpectClosed("the database closed");
             held.LetGo();
         }},
        {"the note closed through the handle a value gives, then the values let go",
         [](Held& held, QDDatabase&) {
             QDNote again = held.raw.GetNote();
             ASSERT_TRUE(again.IsOpen());
             ASSERT_EQ(again.Close(), 0u);
             held.ExpectClosed("closed through the value's note");
             EXPECT_EQ(held.list.GetItemBody()->Close(), QDWARN_NOT_OPEN);
             again = QDNote();
             held.ExpectClosed("that handle gone too");
             held.LetGo();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDDatabase file;
        ASSERT_EQ(file.CreateDatabaseBody(&session, QDString("notes.vdx"), QDString("")), 0u);
        ASSERT_EQ(file.Open(0), 0u);
        const DWORD live = QDMemoryLiveCount();
        Held held;
        {
            QDNote note(file.GetDatabaseBody(), id);
            ASSERT_EQ(note.Open(), 0u);
            ASSERT_NO_FATAL_FAILURE(held.Take(note));
        }
        ASSERT_TRUE(held.list.GetNote().IsOpen());
        ASSERT_NO_FATAL_FAILURE(c.end(held, file));
        EXPECT_EQ(QDMemoryLiveCount(), live) << "the note and its bodies went with the values";
        file = QDDatabase();
    }
}

/* The note closed while handles hold its items (an array of them too): the held bodies close with
 * it and hold it no more, so the note's body goes with its own last handle, before the values do;
 * a note whose handle goes while it is open and no value holds it goes at once, as ever. */
TEST_F(LifetimeTest, ANoteClosedWhileValuesAreHeldGoesWithItsOwnHandle)
{
    NOTEID id = ValueNote();
    const DWORD notes = Db()->GetChildren().GetCount();
    const DWORD live = QDMemoryLiveCount();
    Held held;
    {
        QDNote note(Db(), id);
        ASSERT_EQ(note.Open(), 0u);
        ASSERT_NO_FATAL_FAILURE(held.Take(note));
        QDItemArray all;
        ASSERT_EQ(note.GetItems(&all, 0xFFFFFFFFu), 0u);
        ASSERT_EQ(Db()->GetChildren().GetCount(), notes + 1);
        ASSERT_EQ(note.Close(), 0u);
    }
    EXPECT_EQ(Db()->GetChildren().GetCount(), notes) << "the note's body went with its handle";
    held.ExpectClosed("the note closed, its handle gone");
    held.LetGo();
    {
        QDNote note(Db(), id);
        ASSERT_EQ(note.Open(), 0u);
        QDText list;
        ASSERT_EQ(note.GetItem(QDString("List"), &list), 0u);
        list = QDText();
    }
    EXPECT_EQ(Db()->GetChildren().GetCount(), notes) << "no value held the note at its handle's end";
    EXPECT_EQ(QDMemoryLiveCount(), live);
}

/* A body made for an item of a note that is not open is not open itself: it keeps what it was
 * given, and closing it changes nothing and gives the warning. */
TEST_F(LifetimeTest, AnItemBodyOfANoteNotOpenIsMadeNotOpen)
{
    QDNote note = NewNote();
    QDNoteBody* body = note.GetNoteBody();
    ASSERT_EQ(body->Close(), 0u);
    ASSERT_FALSE(body->IsOpen());
    QDItemBody item(body, BLOCKID{1, 2}, TYPE_TEXT, ITEM_SUMMARY, BLOCKID{0, 0}, 2);
    EXPECT_FALSE(item.IsOpen());
    EXPECT_EQ(item.Close(), QDWARN_NOT_OPEN);
    EXPECT_EQ(item.GetNote(), body);
    EXPECT_EQ(item.GetDataType(), TYPE_TEXT);
    EXPECT_EQ(item.GetItemFlags(), ITEM_SUMMARY);
    EXPECT_STREQ(item.GetName(), "");
}

/* Handles copied, assigned and bound again across two open notes: each reads the note its body
 * came from; a copy shares its source's body, an assignment lets go of the old one; a handle whose
 * note closed reads again once bound to an item of another note; a handle of the wrong kind is
 * refused and keeps what it held. */
TEST_F(LifetimeTest, HandlesCopiedAssignedAndBoundAgainAcrossNotes)
{
    NOTEID first = ValueNote("from the first");
    NOTEID second = ValueNote("from the second");
    QDNote a(Db(), first), b(Db(), second);
    ASSERT_EQ(a.Open(), 0u);
    ASSERT_EQ(b.Open(), 0u);

    QDText fromA, fromB;
    ASSERT_EQ(a.GetItem(QDString("Other"), &fromA), 0u);
    ASSERT_EQ(b.GetItem(QDString("Other"), &fromB), 0u);
    QDText copyOfA(fromA);
    QDText assigned;
    assigned = fromA;
    EXPECT_EQ(Texts(copyOfA), std::vector<std::string>{"from the first"});
    assigned = fromB;
    EXPECT_EQ(Texts(assigned), std::vector<std::string>{"from the second"});
    EXPECT_EQ(Texts(fromA), std::vector<std::string>{"from the first"});

    // An item handle and a typed one share a body both ways.
    QDItem plain = fromB;
    QDText back(plain);
    EXPECT_EQ(Texts(back), std::vector<std::string>{"from the second"});
    QDNumbers wrongKind;
    ASSERT_EQ(a.GetItem(QDString("Numbers"), &wrongKind), 0u);
    EXPECT_EQ(Thrown([&] { wrongKind = plain; }), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    ASSERT_EQ(wrongKind.GetCount(), 2u);
    EXPECT_EQ(double(wrongKind[0]), 1.5);
    const QDItem numbersAsItem = wrongKind;
    EXPECT_EQ(Thrown([&] { QDText t(numbersAsItem); }), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);

    // A change through one sharer is seen by the others, not by the other note.
    ASSERT_EQ(assigned.SetValue(QDString("changed in the second")), 0u);
    EXPECT_EQ(Texts(fromB), std::vector<std::string>{"changed in the second"});
    EXPECT_EQ(FirstText(b, "Other"), "changed in the second");
    EXPECT_EQ(FirstText(a, "Other"), "from the first");

    // The first note closes: its handles refuse their values; those of the second read on.
    ASSERT_EQ(a.Close(), 0u);
    EXPECT_EQ(copyOfA.GetCount(), 0u);
    EXPECT_EQ(Thrown([&] { (void)QDString(fromA[0]); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    EXPECT_EQ(Texts(assigned), std::vector<std::string>{"changed in the second"});
    EXPECT_EQ(wrongKind.GetCount(), 0u);

    // Bound again by a look-up in the second note: the handle reads the second note's item, and a
    // copy made before keeps the closed body.
    QDText before(fromA);
    ASSERT_EQ(b.GetItem(QDString("List"), &fromA), 0u);
    EXPECT_EQ(Texts(fromA), (std::vector<std::string>{"first", "second", kLong}));
    EXPECT_EQ(before.GetCount(), 0u);
    ASSERT_EQ(b.GetItem(QDString("Numbers"), &wrongKind), 0u);
    EXPECT_EQ(double(wrongKind[1]), -2.25);
    // A look-up of the wrong kind leaves the handle as it was.
    EXPECT_EQ(b.GetItem(QDString("Numbers"), &fromA), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    EXPECT_EQ(fromA.GetCount(), 3u);

    // The first note opened again through its handle, a handle of the second bound to it.
    ASSERT_EQ(a.Open(), 0u);
    ASSERT_EQ(a.GetItem(QDString("other"), &assigned), 0u);
    EXPECT_EQ(Texts(assigned), std::vector<std::string>{"from the first"});
    EXPECT_EQ(Texts(fromB), std::vector<std::string>{"changed in the second"});
    ASSERT_EQ(b.Close(), 0u);
    EXPECT_EQ(Texts(assigned), std::vector<std::string>{"from the first"});
    EXPECT_EQ(fromB.GetCount(), 0u);
    a.Close();
}

namespace {

/* Every item of the note in its order: name and first text, or the item type for other kinds. */
std::vector<std::pair<std::string, std::string>> Walk(QDNote& note)
{
    std::vector<std::pair<std::string, std::string>> all;
    QDItemArray items;
    QDRESULT status = note.GetItems(&items, 0xFFFFFFFF);
    EXPECT_TRUE(status == 0 || status == QDWARN_NOT_FOUND) << status;
    for (DWORD i = 0; i < items.GetCount(); ++i) {
        QDItem item = items[i];
        std::string value = "<type " + std::to_string(item.GetType()) + ">";
        if (item.GetType() == 0x501) {
            QDText text(item);
            value = text.GetCount() ? std::string(QDString(text[0]).GetBuf()) : "<empty>";
        }
        all.emplace_back(item.GetName().GetBuf(), value);
    }
    return all;
}

}  // namespace

/* Notes of no item, one, 40 and 300, with names that differ only in letter case and names used
 * twice: every item is found by name (the first of a name, in any letter case) and by a walk in
 * the note's order, in the open and once closed and opened again; items removed and added in one
 * open are found by name as the note now is, in that open and after the save; a rich-text item
 * and an attachment beside the values leave them as they are. */
TEST_F(LifetimeTest, NotesOfManyItemsAreReadByNameAndByWalking)
{
    for (int count : {0, 1, 40, 300}) {
        SCOPED_TRACE(std::to_string(count) + " items");
        std::vector<std::pair<std::string, std::string>> items;
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            items.emplace_back("Field" + n, "value " + n);
            if (i % 10 == 3)
                items.emplace_back("FIELD" + n, "upper " + n);  // the name again, in other letters
            if (i % 10 == 7)
                items.emplace_back("Field" + n, "again " + n);  // the very name again
        }
        NOTEHANDLE h = 0;
        ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
        for (const auto& [name, value] : items)
            Append(h, name.c_str(), TYPE_TEXT, value);
        const NOTEID id = qdtest::SaveAndClose(h);

        auto readAll = [&](QDNote& note, const std::vector<std::pair<std::string, std::string>>& want,
                           const std::function<std::string(int)>& byName, const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(note.GetItemCount(), (DWORD)want.size());
            for (int i = count - 1; i >= 0; --i) {
                const std::string n = std::to_string(i);
                EXPECT_EQ(FirstText(note, (i % 2 ? "field" : "FiElD") + n), byName(i)) << i;
            }
            EXPECT_EQ(FirstText(note, "Field" + std::to_string(count)), Missing());
            EXPECT_EQ(Walk(note), want);
        };
        auto asStored = [](int i) { return "value " + std::to_string(i); };

        QDNote note(Db(), id);
        ASSERT_EQ(note.Open(), 0u);
        readAll(note, items, asStored, "opened");
        readAll(note, items, asStored, "read again in the same open");
        ASSERT_EQ(note.Close(), 0u);
        ASSERT_EQ(note.Open(), 0u);
        readAll(note, items, asStored, "opened again");

        // Every fifth name removed (every item of it, in any letter case), then made anew, and a
        // new name added for it; the items left keep their order, the new ones follow.
        std::vector<std::pair<std::string, std::string>> now;
        for (const auto& item : items) {
            const int i = std::stoi(item.first.substr(5));
            if (i % 5 != 0)
                now.push_back(item);
        }
        for (int i = 0; i < count; i += 5) {
            const std::string n = std::to_string(i);
            ASSERT_EQ(note.DeleteItem(QDString(("fIELD" + n).c_str())), 0u) << i;
            EXPECT_EQ(FirstText(note, "Field" + n), Missing()) << i;
        }
        for (int i = 0; i < count; i += 5) {
            const std::string n = std::to_string(i);
            QDText made, added;
            made << QDString(("new " + n).c_str());
            added << QDString(("added " + n).c_str());
            ASSERT_EQ(note.CreateItem(QDString(("field" + n).c_str()), made, 0, QDITEMOPTION_NO_REPLACE, nullptr), 0u);
            ASSERT_EQ(note.CreateItem(QDString(("Added" + n).c_str()), added, 0, QDITEMOPTION_NO_REPLACE, nullptr), 0u);
            now.emplace_back("field" + n, "new " + n);
            now.emplace_back("Added" + n, "added " + n);
        }
        if (count == 40) {
            QDRichText body;
            ASSERT_EQ(note.CreateItem(QDString("Body"), &body, 0, QDITEMOPTION_NO_REPLACE), 0u);
            ASSERT_EQ(body.Append(QDString("rich text beside the values"), 0), 0u);
            ASSERT_EQ(body.GetItemBody()->Save(), 0u);
            const std::string path = (temp.dir().path() / "beside.txt").string();
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("attached beside the values", f);
            std::fclose(f);
            QDAttachment file;
            ASSERT_EQ(note.CreateAttachment(QDString(path.c_str()), QDString(), 0, &file), 0u);
            now.emplace_back("Body", "<type 1>");
            now.emplace_back("$FILE", "<type 3>");
        }
        auto changed = [](int i) { return (i % 5 ? "value " : "new ") + std::to_string(i); };
        readAll(note, now, changed, "changed in the open");
        for (int i = 0; i < count; i += 5)
            EXPECT_EQ(FirstText(note, "ADDED" + std::to_string(i)), "added " + std::to_string(i));

        QDNote again = SaveAndReopen(note);
        readAll(again, now, changed, "saved and opened again");
        for (int i = 0; i < count; i += 5)
            EXPECT_EQ(FirstText(again, "added" + std::to_string(i)), "added " + std::to_string(i));
        if (count == 40) {
            QDRichText body;
            ASSERT_EQ(again.GetItem(QDString("body"), &body), 0u);
            QDString text;
            ASSERT_EQ(body.GetText(&text, nullptr), 0u);
            EXPECT_NE(std::string(text.GetBuf()).find("rich text beside the values"), std::string::npos);
            EXPECT_TRUE(again.HasAttachment(QDString("beside.txt")));
        }
        again.Close();
    }
}

/* Two threads, each with its own session and database handle on one file, open and close their
 * own notes at once and hand what they kept of each closed note to the other thread, which reads
 * it there and lets go of it, or to the main thread, which does so once both threads have ended:
 * the strings keep their texts, the handles and entries refuse their values, and neither thread's
 * notes read anything of the other's. */
TEST_F(LifetimeTest, TwoThreadsHandOverWhatTheyKeptOfTheirClosedNotes)
{
    constexpr int kThreads = 2, kNotes = 6, kRounds = 15;
    std::vector<std::vector<NOTEID>> ids(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kNotes; ++i)
            ids[t].push_back(SavedNote({{"Owner", "thread " + std::to_string(t) + " note " + std::to_string(i)},
                                        {"Long", std::string(300 + i, char('a' + t))}}));
    struct Parcel {
        QDText owner;
        QDNumbers none;
        QDString taken;
        std::unique_ptr<QDTextElement> entry;
        std::string want;
    };
    std::mutex lock;
    // One inbox a thread, and one more for this thread, which reads its parcels once both are gone.
    std::vector<std::deque<std::unique_ptr<Parcel>>> inbox(kThreads + 1);
    std::atomic<int> done{0}, wrong{0}, received{0};
    auto check = [&](Parcel& p) {
        bool ok = p.taken.GetBuf() == p.want && p.owner.GetCount() == 0 &&
                  Thrown([&] { (void)QDString(p.owner[0]); }) == QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE &&
                  Thrown([&] { (void)QDString(*p.entry); }) == QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE &&
                  !p.owner.IsNoteItem();
        if (!ok)
            ++wrong;
        ++received;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            bool started = qdtest::WithOwnDatabase("notes.vdx", [&](QDDatabase& file) {
                auto drain = [&] {
                    std::deque<std::unique_ptr<Parcel>> mine;
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        mine.swap(inbox[t]);
                    }
                    for (auto& p : mine)
                        check(*p);
                    // Let go of the other thread's bodies here.
                };
                for (int round = 0; round < kRounds; ++round)
                    for (int i = 0; i < kNotes; ++i) {
                        const std::string want = "thread " + std::to_string(t) + " note " + std::to_string(i);
                        QDNote note(file.GetDatabaseBody(), ids[t][i]);
                        if (note.Open()) {
                            ++wrong;
                            continue;
                        }
                        auto p = std::make_unique<Parcel>();
                        p->want = want;
                        QDText longText;
                        if (note.GetItem(QDString("Owner"), &p->owner) || note.GetItem(QDString("long"), &longText) ||
                            Texts(p->owner) != std::vector<std::string>{want} ||
                            Texts(longText) != std::vector<std::string>{std::string(300 + i, char('a' + t))}) {
                            ++wrong;
                        }
                        p->taken = QDString(p->owner[0]);
                        p->entry = std::make_unique<QDTextElement>(longText[0]);
                        if (note.Close())
                            ++wrong;
                        // Nothing of the parcel stays shared with this thread once it is handed over.
                        longText = QDText();
                        {
                            std::lock_guard<std::mutex> guard(lock);
                            inbox[i % 3 == 2 ? kThreads : (t + 1) % kThreads].push_back(std::move(p));
                        }
                        drain();
                    }
                ++done;
                while (done.load() < kThreads) {
                    drain();
                    std::this_thread::yield();
                }
                drain();
            });
            if (!started) {
                ++wrong;
                ++done;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(inbox[kThreads].size(), (size_t)kThreads * kRounds * (kNotes / 3));
    for (auto& p : inbox[kThreads])
        check(*p);
    inbox[kThreads].clear();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(received.load(), kThreads * kNotes * kRounds);
}

namespace {

/* A moment in GMT as the epoch's seconds. */
time_t Gmt(int year, int month, int day, int hour, int minute)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return timegm(&tm);
}

/* How a date-time read out of a note shows its moment. */
struct Shown {
    unsigned long day, hour, minute;
    bool dst;
    bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << "day " << s.day << " " << s.hour << ":" << s.minute << (s.dst ? " daylight" : " standard");
}
Shown ShownOf(const QDDatetime& d) { return {d.GetDay(), d.GetHour(), d.GetMinute(), d.IsDSTInEffect() != 0}; }

/* The same moment as the C library shows it in the process's zone now. */
Shown LocalOf(time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return {(unsigned long)tm.tm_mday, (unsigned long)tm.tm_hour, (unsigned long)tm.tm_min, tm.tm_isdst > 0};
}

/* Makes the process's zone the given one (or none, for a null zone) until the next call. */
void SetZone(const char* zone)
{
    if (zone)
        setenv("TZ", zone, 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace

/* Date-times read out of a note show their moments in the process's zone as it is at each read:
 * the zone changed between two reads in one open (through the handle held across the change, and
 * through a new one), between opens, and the zone's setting removed; the zone number and the
 * daylight-saving flag are those of the zone at that moment. A date-time read out before keeps
 * what it showed. */
TEST_F(LifetimeTest, DateTimesReadOutFollowTheProcesssZoneAtEachRead)
{
    const time_t winter = Gmt(2001, 3, 4, 10, 0), summer = Gmt(2001, 7, 4, 16, 0);
    qdtest::ScopedTimeZone restore("UTC");  // gives the zone of the run back at the end
    NOTEID id;
    const QDDatetime storedWinter = When("03/04/2001 10:00:00"), storedSummer = When("07/04/2001 16:00:00");
    {
        QDNote made = NewNote();
        QDDatetimes times;
        times << storedWinter << storedSummer;
        ASSERT_EQ(made.CreateItem(QDString("Times"), times, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        QDDatetimes one;
        one << When("07/04/2001 16:00:00");
        ASSERT_EQ(made.CreateItem(QDString("One"), one, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(made.Save(), 0u);
        id = made.GetNoteBody()->GetNoteID();
        made.Close();
    }
    struct Zone {
        const char* tz;  // null: no zone set
        LONG number;
        Shown winter, summer;
    };
    const std::vector<Zone> zones = {
        {"UTC", 0, {4, 10, 0, false}, {4, 16, 0, false}},
        {"America/New_York", 5, {4, 5, 0, false}, {4, 12, 0, true}},
        {"Asia/Kolkata", -205, {4, 15, 30, false}, {4, 21, 30, false}},
        {"Europe/Berlin", -1, {4, 11, 0, false}, {4, 18, 0, true}},
        {"Asia/Tokyo", -9, {4, 19, 0, false}, {5, 1, 0, false}},
        {nullptr, 0, {}, {}},
        {"America/New_York", 5, {4, 5, 0, false}, {4, 12, 0, true}},
    };
    auto expectShown = [&](const QDDatetimes& times, const Zone& z, const char* how) {
        SCOPED_TRACE(std::string(z.tz ? z.tz : "no zone set") + ", " + how);
        ASSERT_EQ(times.GetCount(), 2u);
        const Shown wantWinter = z.tz ? z.winter : LocalOf(winter);
        const Shown wantSummer = z.tz ? z.summer : LocalOf(summer);
        const QDDatetime first = times[0], second = times[1];
        EXPECT_EQ(ShownOf(first), wantWinter);
        EXPECT_EQ(ShownOf(second), wantSummer);
        if (z.tz) {
            EXPECT_EQ(first.GetTimeZone(), z.number);
            EXPECT_EQ(second.GetTimeZone(), z.number);
        }
        // The same moments, whatever the zone they are shown in.
        EXPECT_TRUE(SameStamp(first, storedWinter));
        EXPECT_TRUE(SameStamp(second, storedSummer));
        EXPECT_EQ(second - first, (long)(summer - winter));
        // As text: the moment in the zone of the read, read back as the same moment.
        for (const QDDatetime* d : {&first, &second}) {
            const QDString text = *d;
            const QDDatetime back = When(text.GetBuf());
            EXPECT_EQ(back - *d, 0) << text.GetBuf();
            EXPECT_EQ(ShownOf(back), ShownOf(*d)) << text.GetBuf();
        }
    };

    // One open, the zone changed between reads.
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDDatetimes held;
    ASSERT_EQ(note.GetItem(QDString("Times"), &held), 0u);
    std::vector<std::pair<QDDatetime, Shown>> kept;  // values read out before, with what they showed
    for (const Zone& z : zones) {
        SetZone(z.tz);
        // A date-time read out is a value: it keeps the fields of the zone it was read in.
        for (const auto& [value, shown] : kept)
            EXPECT_EQ(ShownOf(value), shown) << (z.tz ? z.tz : "no zone");
        kept.emplace_back(QDDatetime(held[1]), ShownOf(QDDatetime(held[1])));
        expectShown(held, z, "the handle held across the change");
        QDDatetimes fresh;
        ASSERT_EQ(note.GetItem(QDString("times"), &fresh), 0u);
        expectShown(fresh, z, "a new handle");
        expectShown(held, z, "the held handle read again");
        QDDatetimes one;
        ASSERT_EQ(note.GetItem(QDString("One"), &one), 0u);
        ASSERT_EQ(one.GetCount(), 1u);
        EXPECT_EQ(ShownOf(QDDatetime(one[0])), z.tz ? z.summer : LocalOf(summer)) << (z.tz ? z.tz : "no zone");
    }
    ASSERT_EQ(note.Close(), 0u);

    // The zone changed between opens, the first read of each open after the change.
    for (const Zone& z : zones) {
        SetZone(z.tz);
        ASSERT_EQ(note.Open(), 0u);
        QDDatetimes times;
        ASSERT_EQ(note.GetItem(QDString("Times"), &times), 0u);
        expectShown(times, z, "opened after the change");
        ASSERT_EQ(note.Close(), 0u);
    }
}

/* A thread that has read date-times in one zone reads them in the next one once the process's
 * zone changed while it waited, and a thread that starts after the change reads them in the new
 * zone from its first read. */
TEST_F(LifetimeTest, AThreadReadsDateTimesInTheZoneSetWhileItWaited)
{
    qdtest::ScopedTimeZone restore("Asia/Tokyo");
    const QDDatetime stored = When("07/04/2001 16:00:00");  // in Tokyo: 3:00 in New York
    NOTEID id;
    {
        QDNote made = NewNote();
        QDDatetimes times;
        times << stored;
        ASSERT_EQ(made.CreateItem(QDString("Times"), times, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(made.Save(), 0u);
        id = made.GetNoteBody()->GetNoteID();
        made.Close();
    }
    std::mutex lock;
    std::condition_variable turn;
    int step = 0;  // 0: the worker reads; 1: the zone changes; 2: the worker reads again; 3: done
    std::vector<Shown> seen;
    auto readIn = [&](QDDatabase& file) {
        QDNote note(file.GetDatabaseBody(), id);
        if (note.Open())
            return Shown{0, 0, 0, false};
        QDDatetimes times;
        Shown shown{0, 0, 0, false};
        if (!note.GetItem(QDString("Times"), &times) && times.GetCount() == 1)
            shown = ShownOf(QDDatetime(times[0]));
        note.Close();
        return shown;
    };
    auto worker = [&](bool waits) {
        QDPellumSession own;
        if (own.InitThread())
            return;
        {
            QDDatabase file;
            if (!file.CreateDatabaseBody(&own, QDString("notes.vdx"), QDString("")) && !file.Open(0)) {
                seen.push_back(readIn(file));
                if (waits) {
                    std::unique_lock<std::mutex> guard(lock);
                    step = 1;
                    turn.notify_all();
                    turn.wait(guard, [&] { return step == 2; });
                    seen.push_back(readIn(file));
                    step = 3;
                    turn.notify_all();
                }
                file.Close();
            }
        }
        ASSERT_EQ(own.TermThread(), 0u);
    };
    std::thread first(worker, true);
    {
        std::unique_lock<std::mutex> guard(lock);
        turn.wait(guard, [&] { return step == 1; });
        SetZone("America/New_York");
        step = 2;
        turn.notify_all();
        turn.wait(guard, [&] { return step == 3; });
    }
    first.join();
    std::thread second(worker, false);
    second.join();
    EXPECT_EQ(seen, (std::vector<Shown>{{4, 16, 0, false}, {4, 3, 0, true}, {4, 3, 0, true}}));
}

class NativeLifetimeTest : public LifetimeTest, public ::testing::WithParamInterface<const char*> {
protected:
    NativeLifetimeTest()
        : LifetimeTest(GetParam() ? std::map<std::string, std::string>{{"NativeCharset", GetParam()}}
                                  : std::map<std::string, std::string>{})
    {
    }
    bool Latin1() const { return GetParam() != nullptr; }
    /* The native form of a platform text: the same bytes for a UTF-8 native set, else Latin-1
     * with "?" for what it lacks. */
    std::string Native(const std::string& utf8, const std::string& latin1) const { return Latin1() ? latin1 : utf8; }
};

/* Texts with characters beyond ASCII beside plain ASCII ones, read as platform text and as native
 * text in mixed order, twice in an open, in a new open and after the close: each gives its own
 * bytes, never those of the entry read before it; native text comes back to the same platform
 * text, and an item's name given in native text finds the item. */
TEST_P(NativeLifetimeTest, TextsBeyondAsciiBesidePlainOnesReadAsPlatformAndNativeText)
{
    struct Entry {
        std::string platform, native;
    };
    const std::vector<Entry> entries = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 cr\xC3\xA8me", Native("caf\xC3\xA9 cr\xC3\xA8me", "caf\xE9 cr\xE8me")},
        {"ascii between", "ascii between"},
        {"na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC", Native("na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC", "na\xEFve ??")},
        {"\xC3\x84rger", Native("\xC3\x84rger", "\xC4rger")},
        {"last ascii", "last ascii"},
        {"line one\nline two", "line one\nline two"},
        {"caf\xC3\xA9\ncr\xC3\xA8me", Native("caf\xC3\xA9\ncr\xC3\xA8me", "caf\xE9\ncr\xE8me")},
    };
    // A line break is stored as a zero byte.
    auto stored = [](const std::string& text) {
        std::string bytes = text;
        for (char& c : bytes)
            if (c == '\n')
                c = 0;
        return bytes;
    };
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
    for (size_t i = 0; i < entries.size(); ++i)
        Append(h, ("Entry" + std::to_string(i)).c_str(), TYPE_TEXT, stored(entries[i].platform));
    const NOTEID id = qdtest::SaveAndClose(h);
    {
        // The same texts as one list, built through the library from platform text, under a name
        // beyond ASCII too.
        QDText list;
        for (const Entry& e : entries)
            list << QDString(QDPlatformText(e.platform.c_str()));
        QDNote made(Db(), id);
        ASSERT_EQ(made.Open(), 0u);
        ASSERT_EQ(made.CreateItem(QDString("List"), list, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(made.CreateItem(QDString(QDPlatformText("Caf\xC3\xA9")), list, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(made.Save(), 0u);
        made.Close();
    }
    auto readAll = [&](QDNote& note, const char* when) {
        SCOPED_TRACE(when);
        QDText list;
        ASSERT_EQ(note.GetItem(QDString("List"), &list), 0u);
        ASSERT_EQ(list.GetCount(), entries.size());
        // Forwards, then backwards: each entry's two forms, the native one first every other time.
        for (int pass = 0; pass < 2; ++pass)
            for (size_t k = 0; k < entries.size(); ++k) {
                const size_t i = pass ? entries.size() - 1 - k : k;
                const QDString s = QDString(list[i]);
                if ((i + pass) % 2) {
                    EXPECT_EQ(std::string(s.GetPlatformTextPtr()), entries[i].native) << i;
                    EXPECT_EQ(std::string(s.GetBuf()), entries[i].platform) << i;
                } else {
                    EXPECT_EQ(std::string(s.GetBuf()), entries[i].platform) << i;
                    EXPECT_EQ(std::string(s.GetPlatformTextPtr()), entries[i].native) << i;
                }
                QDText one;
                ASSERT_EQ(note.GetItem(QDString(("Entry" + std::to_string(i)).c_str()), &one), 0u);
                const QDString single = QDString(one[0]);
                EXPECT_EQ(std::string(single.GetPlatformTextPtr()), entries[i].native) << i;
                EXPECT_EQ(std::string(single.GetBuf()), entries[i].platform) << i;
            }
        // Native text in: the same platform text, and a native name finds the item.
        for (const Entry& e : entries) {
            if (!Latin1() || e.native.find('?') == std::string::npos) {
                EXPECT_EQ(std::string(QDString(e.native.c_str()).GetBuf()), e.platform);
            }
        }
        QDText byNativeName;
        ASSERT_EQ(note.GetItem(QDString(Native("Caf\xC3\xA9", "Caf\xE9").c_str()), &byNativeName), 0u);
        EXPECT_EQ(byNativeName.GetCount(), entries.size());
        EXPECT_EQ(std::string(byNativeName.GetName().GetPlatformTextPtr()), Native("Caf\xC3\xA9", "Caf\xE9"));
        EXPECT_EQ(std::string(byNativeName.GetName().GetBuf()), "Caf\xC3\xA9");
    };
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    readAll(note, "opened");
    readAll(note, "read again");
    QDText kept;
    ASSERT_EQ(note.GetItem(QDString("List"), &kept), 0u);
    std::vector<QDString> taken;
    for (size_t i = 0; i < entries.size(); ++i)
        taken.push_back(QDString(kept[i]));
    ASSERT_EQ(note.Close(), 0u);
    ASSERT_EQ(note.Open(), 0u);
    readAll(note, "opened again");
    ASSERT_EQ(note.Close(), 0u);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(std::string(taken[i].GetPlatformTextPtr()), entries[i].native) << "taken " << i;
        EXPECT_EQ(std::string(taken[i].GetBuf()), entries[i].platform) << "taken " << i;
    }

    // Taken strings changed after their native text was read: the native text follows the change,
    // and a copy made before keeps the old text in both forms.
    QDString plain = taken[0];
    ASSERT_STREQ(plain.GetPlatformTextPtr(), "plain ascii");
    const QDString before = plain;
    ASSERT_EQ(plain.Append(QDString(QDPlatformText(" \xC3\xA9t\xC3\xA9"))), 0u);
    EXPECT_EQ(std::string(plain.GetPlatformTextPtr()), Native("plain ascii \xC3\xA9t\xC3\xA9", "plain ascii \xE9t\xE9"));
    EXPECT_STREQ(before.GetPlatformTextPtr(), "plain ascii");
    QDString accented = taken[1];
    ASSERT_EQ(std::string(accented.GetPlatformTextPtr()), entries[1].native);
    ASSERT_EQ(accented.RemoveAccent(), 0u);
    EXPECT_STREQ(accented.GetPlatformTextPtr(), "cafe creme");
    ASSERT_EQ(accented.Replace(0, 4, QDString(QDPlatformText("th\xC3\xA9"))), 0u);
    EXPECT_EQ(std::string(accented.GetPlatformTextPtr()), Native("th\xC3\xA9 creme", "th\xE9 creme"));
    EXPECT_EQ(std::string(accented.GetBuf()), "th\xC3\xA9 creme");
    EXPECT_EQ(std::string(taken[1].GetPlatformTextPtr()), entries[1].native);
}

INSTANTIATE_TEST_SUITE_P(NativeSets, NativeLifetimeTest, ::testing::Values(nullptr, "ISO-8859-1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param ? "Latin1" : "ProcessSet");
                         });

/* Handles of items that an open changed, kept past the note's close: an item deleted (through
 * another handle of it), one replaced, one made in the open, the items of a note emptied at once,
 * a rich-text field and an attachment. The deleted and replaced ones say so before and after the
 * close; none gives a value after the close, and none reads the note opened again. */
TEST_F(LifetimeTest, HandlesOfItemsChangedInTheOpenKeptPastTheClose)
{
    NOTEID id = ValueNote();
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDText deleted, otherOfDeleted, replaced, made;
    ASSERT_EQ(note.GetItem(QDString("Other"), &deleted), 0u);
    otherOfDeleted = deleted;
    ASSERT_EQ(note.DeleteItem(&deleted), 0u);
    EXPECT_TRUE(otherOfDeleted.IsDeleted());
    EXPECT_EQ(Thrown([&] { (void)QDString(otherOfDeleted[0]); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    ASSERT_EQ(note.GetItem(QDString("List"), &replaced), 0u);
    QDText replacement;
    replacement << QDString("replacement");
    ASSERT_EQ(note.CreateItem(QDString("List"), replacement, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    EXPECT_TRUE(replaced.IsDeleted());
    EXPECT_EQ(replaced.GetCount(), 0u);
    ASSERT_EQ(note.CreateItem(QDString("Made"), &made, 0, QDITEMOPTION_NO_REPLACE), 0u);
    made << QDString("made in the open") << QDString(kLong.c_str());
    EXPECT_EQ(Texts(made), (std::vector<std::string>{"made in the open", kLong}));
    QDString takenFromMade = QDString(made[1]);

    QDRichText rich;
    ASSERT_EQ(note.CreateItem(QDString("Body"), &rich, 0, QDITEMOPTION_NO_REPLACE), 0u);
    ASSERT_EQ(rich.Append(QDString("rich text"), 0), 0u);
    const std::string path = (temp.dir().path() / "kept.txt").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("kept attachment", f);
    std::fclose(f);
    QDAttachment file;
    ASSERT_EQ(note.CreateAttachment(QDString(path.c_str()), QDString(), 0, &file), 0u);
    EXPECT_EQ(file.GetFileSize(), 15u);
    ASSERT_EQ(note.Save(), 0u);

    ASSERT_EQ(note.Close(), 0u);
    EXPECT_TRUE(otherOfDeleted.IsDeleted());
    EXPECT_TRUE(replaced.IsDeleted());
    EXPECT_FALSE(made.IsDeleted());
    EXPECT_EQ(made.GetCount(), 0u);
    EXPECT_EQ(Thrown([&] { (void)QDString(made[0]); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    EXPECT_EQ(std::string(takenFromMade.GetBuf()), kLong);
    char byte = 0;
    EXPECT_EQ(QDItem(file).Read(0, 1, &byte), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    QDString richText;
    QDRESULT richStatus = 0;
    EXPECT_NE(Thrown([&] { richStatus = rich.GetText(&richText, nullptr); }) | richStatus, 0u)
        << "a closed field gives no text: " << richText.GetBuf();

    // Opened again (as saved): new handles read the note; the kept ones stay as they were.
    ASSERT_EQ(note.Open(), 0u);
    EXPECT_EQ(FirstText(note, "list"), "replacement");
    EXPECT_EQ(FirstText(note, "Other"), Missing());
    EXPECT_EQ(FirstText(note, "made"), "made in the open");
    EXPECT_TRUE(note.HasAttachment(QDString("kept.txt")));
    EXPECT_EQ(made.GetCount(), 0u);
    EXPECT_EQ(replaced.GetCount(), 0u);

    // Every item deleted at once: the handles held are closed, not marked deleted.
    QDText all;
    ASSERT_EQ(note.GetItem(QDString("Made"), &all), 0u);
    ASSERT_EQ(note.DeleteAllItems(), 0u);
    EXPECT_FALSE(all.IsDeleted());
    EXPECT_EQ(all.GetCount(), 0u);
    EXPECT_EQ(note.GetItemCount(), 0u);
    note.Close();
    EXPECT_EQ(Thrown([&] { (void)QDString(all[0]); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
}

/* Two handles on one open note share its body: a close through one closes the note for both,
 * and what either handed out; the other opens the note again through the shared body. */
TEST_F(LifetimeTest, ACloseThroughOneOfTwoHandlesOfANoteClosesItForBoth)
{
    NOTEID id = ValueNote();
    QDNote first(Db(), id);
    ASSERT_EQ(first.Open(), 0u);
    QDNote second = first;
    QDText fromSecond;
    ASSERT_EQ(second.GetItem(QDString("Other"), &fromSecond), 0u);
    ASSERT_EQ(Texts(fromSecond), std::vector<std::string>{"other text"});
    ASSERT_EQ(first.Close(), 0u);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(fromSecond.GetCount(), 0u);
    QDText again;
    EXPECT_EQ(second.GetItem(QDString("Other"), &again), QDERR_NOTE_NOT_OPEN);
    EXPECT_EQ(first.Close(), QDWARN_NOT_OPEN);
    ASSERT_EQ(second.Open(), 0u);
    ExpectValues(second, "opened again through the other handle");
    EXPECT_EQ(fromSecond.GetCount(), 0u);
    EXPECT_EQ(second.Close(), 0u);
}

/* Notes of two database files open at once, of the same note ids and other texts, read in turns:
 * each reads its own file's values, also after the other file closed under it and opened again. */
TEST_F(LifetimeTest, NotesOfTwoFilesReadInTurnsEachReadItsOwnValues)
{
    std::vector<std::unique_ptr<QDDatabase>> files;
    std::vector<std::vector<NOTEID>> ids(2);
    for (int f = 0; f < 2; ++f) {
        const std::string name = f ? "two.vdx" : "one.vdx";
        ASSERT_EQ(0, PcDbCreate(name.c_str(), 0, FALSE, 0, 0, 0));
        files.push_back(std::make_unique<QDDatabase>());
        ASSERT_EQ(files[f]->CreateDatabaseBody(&session, QDString(name.c_str()), QDString("")), 0u);
        ASSERT_EQ(files[f]->Open(0), 0u);
        for (int i = 0; i < 5; ++i) {
            NOTEHANDLE h = 0;
            ASSERT_EQ(0, PcNoteCreate(files[f]->GetDatabaseBody()->GetDbHandle(), &h));
            Append(h, "Subject", TYPE_TEXT, name + " note " + std::to_string(i));
            for (int k = 0; k <= i + 3 * f; ++k)
                Append(h, ("Item" + std::to_string(k)).c_str(), TYPE_TEXT, name + " item " + std::to_string(k));
            ids[f].push_back(qdtest::SaveAndClose(h));
        }
    }
    ASSERT_EQ(ids[0], ids[1]) << "the files number their notes alike";
    auto readInTurns = [&](const char* when) {
        SCOPED_TRACE(when);
        for (int i = 0; i < 5; ++i) {
            QDNote one(files[0]->GetDatabaseBody(), ids[0][i]), two(files[1]->GetDatabaseBody(), ids[1][i]);
            ASSERT_EQ(one.Open(), 0u);
            ASSERT_EQ(two.Open(), 0u);
            EXPECT_EQ(FirstText(one, "Subject"), "one.vdx note " + std::to_string(i));
            EXPECT_EQ(FirstText(two, "Subject"), "two.vdx note " + std::to_string(i));
            EXPECT_EQ(one.GetItemCount(), (DWORD)(i + 2));
            EXPECT_EQ(two.GetItemCount(), (DWORD)(i + 5));
            for (int k = i + 3; k >= 0; --k) {
                EXPECT_EQ(FirstText(two, "item" + std::to_string(k)), "two.vdx item " + std::to_string(k));
                EXPECT_EQ(FirstText(one, "item" + std::to_string(k)),
                          k <= i ? "one.vdx item " + std::to_string(k) : Missing());
            }
            one.Close();
            two.Close();
        }
    };
    readInTurns("both open");
    {
        QDNote two(files[1]->GetDatabaseBody(), ids[1][4]);
        ASSERT_EQ(two.Open(), 0u);
        ASSERT_EQ(files[0]->Close(), 0u);
        EXPECT_EQ(FirstText(two, "Item7"), "two.vdx item 7");
        ASSERT_EQ(files[0]->Open(0), 0u);
        QDNote one(files[0]->GetDatabaseBody(), ids[0][4]);
        ASSERT_EQ(one.Open(), 0u);
        EXPECT_EQ(FirstText(one, "Item4"), "one.vdx item 4");
        EXPECT_EQ(FirstText(two, "Item4"), "two.vdx item 4");
        one.Close();
        two.Close();
    }
    readInTurns("the first file closed and opened again");
    for (auto& file : files)
        file->Close();
}

/* A string read from an entry is a value of its own: one thread keeps reading entries of an open
 * note's list while another thread reads and lets go of the strings handed to it, at the same
 * time. Every string keeps its text, and nothing is left behind. */
TEST_F(LifetimeTest, StringsReadFromEntriesAreUsedByAnotherThreadWhileTheListIsReadOn)
{
    const std::string first = "an entry long enough for a buffer of its own", second = "a second entry of the list";
    NOTEID id;
    {
        QDNote made = NewNote();
        QDText list;
        list << QDString(first.c_str()) << QDString(second.c_str());
        ASSERT_EQ(made.CreateItem(QDString("List"), list, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(made.Save(), 0u);
        id = made.GetNoteBody()->GetNoteID();
        made.Close();
    }
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDText list;
    ASSERT_EQ(note.GetItem(QDString("List"), &list), 0u);
    constexpr int kStrings = 200000;
    std::mutex lock;
    std::vector<QDString> handed;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, released{0};
    std::thread reader([&] {
        std::vector<QDString> mine;
        for (;;) {
            const bool last = done.load();
            {
                std::lock_guard<std::mutex> guard(lock);
                mine.swap(handed);
            }
            for (const QDString& s : mine)
                if (std::strcmp(s.GetBuf(), first.c_str()) != 0 && std::strcmp(s.GetBuf(), second.c_str()) != 0)
                    ++wrong;
            released += (int)mine.size();
            mine.clear();
            if (last)
                break;
        }
    });
    std::vector<QDString> batch;
    for (int i = 0; i < kStrings; ++i) {
        batch.push_back(QDString(list[i % 2]));
        if (std::strcmp(batch.back().GetBuf(), (i % 2 ? second : first).c_str()) != 0)
            ++wrong;
        if (batch.size() == 16) {
            std::lock_guard<std::mutex> guard(lock);
            for (QDString& s : batch)
                handed.push_back(s);
            batch.clear();  // the copies in the other thread's hands are the last ones
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        for (QDString& s : batch)
            handed.push_back(s);
        batch.clear();
    }
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(released.load(), kStrings);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{first, second}));
    note.Close();
}

/* The room a list's shared entries took is used again by the lists read after it once all of
 * its strings are gone, in the thread that let go of the last one. Strings kept from notes read
 * and closed long before, and strings handed to another thread that reads notes of its own and
 * lets go of them there, keep their texts through every later read; lists of many sizes (a single
 * short text, a long one, lists of a few entries) take rooms of many sizes in turn. */
TEST_F(LifetimeTest, StringsKeptFromClosedNotesKeepTheirTextsWhileTheirRoomIsUsedAgain)
{
    constexpr int kNotes = 12;
    auto textOf = [](int note, int item, int entry) {
        std::string text = "note " + std::to_string(note) + " item " + std::to_string(item) + " entry " +
                           std::to_string(entry);
        return text + std::string((size_t)(note * 7 + item * 13) % 90, (char)('a' + item));
    };
    std::vector<NOTEID> ids;
    for (int n = 0; n < kNotes; ++n) {
        QDNote made = NewNote();
        for (int k = 0; k < 4; ++k) {
            QDText list;
            for (int e = 0; e <= (n + k) % 4; ++e)
                list << QDString(textOf(n, k, e).c_str());
            ASSERT_EQ(made.CreateItem(QDString(("Item" + std::to_string(k)).c_str()), list, 0, QDITEMOPTION_REPLACE,
                                      nullptr), 0u);
        }
        ASSERT_EQ(made.Save(), 0u);
        ids.push_back(made.GetNoteBody()->GetNoteID());
        made.Close();
    }
    struct Kept {
        QDString text;
        std::string expected;
    };
    // Reads every entry of note n; keeps those that `keep` asks for, lets go of the others at once.
    auto readNote = [&](QDDatabaseBody* db, int n, const std::function<bool(int, int)>& keep,
                        std::vector<Kept>* kept, int* wrong) {
        QDNote note(db, ids[n]);
        ASSERT_EQ(note.Open(), 0u);
        for (int k = 0; k < 4; ++k) {
            QDText list;
            ASSERT_EQ(note.GetItem(QDString(("Item" + std::to_string(k)).c_str()), &list), 0u);
            for (DWORD e = 0; e < list.GetCount(); ++e) {
                QDString text = list[e];
                if (textOf(n, k, (int)e) != text.GetBuf())
                    ++*wrong;
                if (keep(k, (int)e))
                    kept->push_back(Kept{text, textOf(n, k, (int)e)});
            }
        }
        note.Close();
    };
    int wrong = 0;
    std::vector<Kept> kept;
    for (int round = 0; round < 3; ++round)
        for (int n = 0; n < kNotes; ++n)
            readNote(Db(), n, [&](int k, int e) { return (n + k + e + round) % 3 == 0; }, &kept, &wrong);
    EXPECT_EQ(wrong, 0);
    for (const Kept& k : kept)
        EXPECT_EQ(std::string(k.text.GetBuf()), k.expected);

    // Half of the kept strings go to another thread, which reads notes of its own between its
    // checks and lets go of them there; this thread reads on meanwhile.
    std::vector<Kept> handed(kept.begin() + (long)kept.size() / 2, kept.end());
    kept.resize(kept.size() / 2);
    std::atomic<int> otherWrong{0};
    std::thread other([&] {
        QDPellumSession threadSession;
        ASSERT_EQ(threadSession.InitThread(), 0u);
        int mine = 0;
        {
            QDDatabase file;  // the thread's own handle of the file
            ASSERT_EQ(file.CreateDatabaseBody(&threadSession, QDString("notes.vdx"), QDString("")), 0u);
            ASSERT_EQ(file.Open(0), 0u);
            std::vector<Kept> own;
            for (int n = kNotes - 1; n >= 0; --n) {
                readNote(file.GetDatabaseBody(), n, [&](int, int e) { return e == 0; }, &own, &mine);
                if (!handed.empty()) {
                    if (std::string(handed.back().text.GetBuf()) != handed.back().expected)
                        ++mine;
                    handed.pop_back();
                }
            }
            for (const Kept& k : own)
                if (std::string(k.text.GetBuf()) != k.expected)
                    ++mine;
            handed.clear();
            own.clear();
            file.Close();
        }
        otherWrong = mine;
        EXPECT_EQ(threadSession.TermThread(), 0u);
    });
    for (int n = 0; n < kNotes; ++n)
        readNote(Db(), n, [](int, int) { return false; }, &kept, &wrong);
    other.join();
    EXPECT_EQ(otherWrong.load(), 0);
    EXPECT_EQ(wrong, 0);
    for (const Kept& k : kept)
        EXPECT_EQ(std::string(k.text.GetBuf()), k.expected);
}

/* The native set is the one of the session that runs: a session with one set, ended, then one
 * with another in the same process, each reads the same stored texts in its own set, the text
 * beyond ASCII and the plain text alike. */
TEST(NativeSetLifetime, EachSessionReadsInItsOwnNativeSet)
{
    const std::string accented = "d\xC3\xA9j\xC3\xA0 vu", plain = "plain text";
    for (const char* set : {"ISO-8859-1", "UTF-8", "ISO-8859-1"}) {
        SCOPED_TRACE(set);
        qdtest::TempSession started(std::map<std::string, std::string>{{"NativeCharset", set}});
        const bool latin1 = std::string(set) == "ISO-8859-1";
        ASSERT_EQ(0, PcDbCreate("native.vdx", 0, FALSE, 0, 0, 0));
        QDDatabase db;
        ASSERT_EQ(db.CreateDatabaseBody(&started.session(), QDString("native.vdx"), QDString("")), 0u);
        ASSERT_EQ(db.Open(0), 0u);
        NOTEHANDLE h = 0;
        ASSERT_EQ(0, PcNoteCreate(db.GetDatabaseBody()->GetDbHandle(), &h));
        ASSERT_EQ(0, PcItemAppend(h, 0, "Plain", 5, TYPE_TEXT, plain.data(), plain.size()));
        ASSERT_EQ(0, PcItemAppend(h, 0, "Accented", 8, TYPE_TEXT, accented.data(), accented.size()));
        const NOTEID id = qdtest::SaveAndClose(h);
        {
            QDNote note(db.GetDatabaseBody(), id);
            ASSERT_EQ(note.Open(), 0u);
            for (int round = 0; round < 2; ++round) {
                QDText p, a;
                ASSERT_EQ(note.GetItem(QDString("Plain"), &p), 0u);
                ASSERT_EQ(note.GetItem(QDString("Accented"), &a), 0u);
                EXPECT_STREQ(QDString(p[0]).GetPlatformTextPtr(), plain.c_str());
                EXPECT_EQ(std::string(QDString(a[0]).GetPlatformTextPtr()), latin1 ? "d\xE9j\xE0 vu" : accented);
                EXPECT_EQ(std::string(QDString(a[0]).GetBuf()), accented);
            }
            note.Close();
        }
        db.Close();
    }
}
