/*
 * noteread_test.cpp: the one-call description of all items of a note says, item by item and in
 * order, what the walk with PcItemInfoNext and PcItemQuery says, however the reply is cut into
 * pieces by its entry count or its room for names; a look-up that opens the note in the same read
 * answers as the plain look-up, and its note counts as current until the file takes a commit; a
 * read of a note after another sees every commit made between them, whoever made it.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "childwait.h"
#include "noteread.h"
#include "pcnoteread.h"
#include "sqlite.h"
#include "storage_fixture.h"

using qdtest::StorageTest;

namespace {

struct Described {
    BLOCKID item, value;
    DWORD length;
    WORD type, flags;
    std::string name;
};

bool operator==(const Described& a, const Described& b)
{
    return a.item.pool == b.item.pool && a.item.offset == b.item.offset && a.value.pool == b.value.pool &&
           a.value.offset == b.value.offset && a.length == b.length && a.type == b.type && a.flags == b.flags &&
           a.name == b.name;
}

class ItemListTest : public qdtest::OneNoteTest {
protected:
    ItemListTest() : OneNoteTest("list.vdx") {}
    /* Every item by the walk of two calls per item. */
    std::vector<Described> Walked()
    {
        std::vector<Described> all;
        BLOCKID item{};
        STATUS status = PcItemInfo(note, nullptr, 0, &item, nullptr, nullptr, nullptr);
        while (status == NOERROR) {
            Described d{};
            char name[MAXITEMNAME + 1];
            WORD length = 0;
            EXPECT_EQ(PcItemQuery(note, item, name, sizeof name, &length, &d.flags, &d.type, &d.value, &d.length),
                      NOERROR);
            d.item = item;
            d.name.assign(name, length);
            all.push_back(d);
            status = PcItemInfoNext(note, item, nullptr, 0, &item, nullptr, nullptr, nullptr);
        }
        EXPECT_EQ(status, ERR_ITEM_NOT_FOUND);
        return all;
    }
    /* Every item by PcItemList, at most `capacity` entries and `room` name bytes a reply. */
    std::vector<Described> Listed(WORD capacity, DWORD room, int* replies = nullptr)
    {
        std::vector<Described> all;
        std::vector<ITEMLISTENTRY> entries(capacity);
        std::vector<char> names(room);
        DWORD first = 0, total = 0;
        WORD count = 0;
        int calls = 0;
        do {
            EXPECT_EQ(PcItemList(note, first, entries.data(), capacity, names.data(), room, &count, &total), NOERROR);
            ++calls;
            for (WORD i = 0; i < count; ++i) {
                const ITEMLISTENTRY& e = entries[i];
                EXPECT_LE(e.name + e.namelength, room);
                all.push_back(Described{e.item, e.value, e.length, e.type, e.flags,
                                        std::string(names.data() + e.name, e.namelength)});
            }
            first += count;
        } while (count != 0 && first < total);
        EXPECT_EQ(first, total);
        if (replies)
            *replies = calls;
        return all;
    }

};

TEST_F(ItemListTest, SaysWhatTheWalkSaysInEveryCutOfTheReply)
{
    // Names of every length up to the longest, values of each kind (an empty text is only its type
    // word), summary and plain flags, and a repeated name.
    const std::string longest(MAXITEMNAME, 'n');
    const double number = 2.5;
    ASSERT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Subject", 7, TYPE_TEXT, "hello", 5), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, longest.data(), MAXITEMNAME, TYPE_TEXT, "x", 1), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "Empty", 5, TYPE_TEXT, nullptr, 0), NOERROR);
    ASSERT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Amount", 6, TYPE_NUMBER, &number, sizeof number), NOERROR);
    for (int i = 0; i < 40; ++i) {
        std::string name = "Item" + std::string(i % 7, 'x') + std::to_string(i);
        std::string text(i, 't');
        ASSERT_EQ(PcItemAppend(note, 0, name.data(), (WORD)name.size(), TYPE_TEXT, text.data(), (DWORD)text.size()),
                  NOERROR);
    }
    ASSERT_EQ(PcItemAppend(note, 0, "Subject", 7, TYPE_TEXT, "again", 5), NOERROR);
    const std::vector<Described> walked = Walked();
    ASSERT_EQ(walked.size(), 45u);

    struct Cut {
        WORD capacity;
        DWORD room;
        int replies;  // 0: not checked
    } cuts[] = {
        {64, 64 * (MAXITEMNAME + 1), 1},  // all at once
        {1, MAXITEMNAME, 45},             // one item a reply
        {7, 64 * (MAXITEMNAME + 1), 7},   // cut by the entry count
        {64, MAXITEMNAME + 20, 0},        // cut by the room for names: the longest name alone
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(testing::Message() << cut.capacity << " entries, " << cut.room << " name bytes");
        int replies = 0;
        std::vector<Described> listed = Listed(cut.capacity, cut.room, &replies);
        EXPECT_TRUE(listed == walked);
        if (cut.replies) {
            EXPECT_EQ(replies, cut.replies);
        }
    }

    // After a deletion the list follows the note.
    ASSERT_EQ(PcItemDeleteBlock(note, walked[2].item), NOERROR);
    std::vector<Described> remaining = walked;
    remaining.erase(remaining.begin() + 2);
    EXPECT_TRUE(Listed(16, 4096) == remaining);
}

/* The views a listing gives: each the value's own bytes for a note read from its file, while its
 * items stay as read; none for items made in memory, and none for any item once the items changed
 * (an item added or removed, a value resized), since a value may have moved. */
TEST_F(ItemListTest, ViewsAreTheValuesOnlyWhileTheItemsStayAsRead)
{
    ASSERT_EQ(PcItemAppend(note, 0, "Subject", 7, TYPE_TEXT, "hello", 5), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "Body", 4, TYPE_TEXT, "world!", 6), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "Empty", 5, TYPE_TEXT, nullptr, 0), NOERROR);
    struct Listing {
        std::vector<ITEMLISTENTRY> entries;
        std::vector<const void*> views;
        unsigned long long stamp = 0;
    };
    auto list = [](NOTEHANDLE h) {
        Listing l;
        l.entries.resize(8);
        l.views.assign(8, reinterpret_cast<const void*>(1));
        char names[256];
        WORD count = 0;
        DWORD total = 0;
        EXPECT_EQ(PcItemListViews(h, 0, l.entries.data(), l.views.data(), 8, names, sizeof names, &count, &total,
                                  &l.stamp),
                  NOERROR);
        l.entries.resize(count);
        l.views.resize(count);
        return l;
    };
    auto valueBytes = [](const ITEMLISTENTRY& e) {
        const BYTE* p = static_cast<const BYTE*>(PcMemLock(e.value.pool)) + e.value.offset;
        std::string bytes(reinterpret_cast<const char*>(p), e.length);
        PcMemUnlock(e.value.pool);
        return bytes;
    };
    // Made in memory: no views, and the listing says what PcItemList says.
    Listing made = list(note);
    ASSERT_EQ(made.entries.size(), 3u);
    for (const void* view : made.views)
        EXPECT_EQ(view, nullptr);
    EXPECT_EQ(made.stamp, PcItemChangeStamp(note));
    NOTEID id = 0;
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);

    NOTEHANDLE read = NULLHANDLE;
    ASSERT_EQ(PcNoteOpen(db, id, 0, &read), NOERROR);
    Listing fresh = list(read);
    ASSERT_EQ(fresh.entries.size(), 3u);
    EXPECT_EQ(fresh.stamp, PcItemChangeStamp(read));
    for (size_t i = 0; i < fresh.entries.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(fresh.views[i], nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(fresh.views[i]), fresh.entries[i].length),
                  valueBytes(fresh.entries[i]));
    }
    // A write into a locked value changes no stamp and shows through the view.
    BYTE* locked = static_cast<BYTE*>(PcMemLock(fresh.entries[0].value.pool)) + fresh.entries[0].value.offset;
    locked[2] = 'J';
    PcMemUnlock(fresh.entries[0].value.pool);
    EXPECT_EQ(PcItemChangeStamp(read), fresh.stamp);
    EXPECT_EQ(static_cast<const char*>(fresh.views[0])[2], 'J');

    // Each change of the items ends the views of every item, the unchanged ones too.
    const std::function<STATUS(NOTEHANDLE, const Listing&)> changes[] = {
        [](NOTEHANDLE h, const Listing&) { return PcItemAppend(h, 0, "More", 4, TYPE_TEXT, "x", 1); },
        [](NOTEHANDLE h, const Listing& l) { return PcItemDeleteBlock(h, l.entries[2].item); },
        [](NOTEHANDLE, const Listing& l) {
            BLOCKID value = l.entries[1].value;
            return PcItemValueRealloc(l.entries[1].item, &value, 4096);
        },
    };
    for (size_t c = 0; c < std::size(changes); ++c) {
        SCOPED_TRACE(c);
        NOTEHANDLE again = NULLHANDLE;
        ASSERT_EQ(PcNoteOpen(db, id, 0, &again), NOERROR);
        Listing before = list(again);
        ASSERT_NE(before.views[0], nullptr);
        ASSERT_EQ(changes[c](again, before), NOERROR);
        EXPECT_NE(PcItemChangeStamp(again), before.stamp);
        Listing after = list(again);
        for (const void* view : after.views)
            EXPECT_EQ(view, nullptr);
        EXPECT_EQ(after.stamp, PcItemChangeStamp(again));
        EXPECT_EQ(PcNoteClose(again), NOERROR);
    }
    // Closed: its handle's stamp moves on, so views taken before hold no more.
    EXPECT_EQ(PcNoteClose(read), NOERROR);
    EXPECT_NE(PcItemChangeStamp(read), fresh.stamp);
    ITEMLISTENTRY entry;
    const void* view = &entry;
    char names[16];
    unsigned long long stamp = 7;
    EXPECT_EQ(PcItemListViews(read, 0, &entry, &view, 1, names, sizeof names, nullptr, nullptr, &stamp),
              ERR_NOTE_INVALID_HANDLE);
    EXPECT_EQ(stamp, 0u);
}

TEST_F(ItemListTest, EdgesOfTheCall)
{
    ASSERT_EQ(PcItemAppend(note, 0, "A", 1, TYPE_TEXT, "1", 1), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "B", 1, TYPE_TEXT, "2", 1), NOERROR);
    ITEMLISTENTRY entries[4];
    char names[16];
    WORD count = 9;
    DWORD total = 9;
    // Past the end, and with nowhere to write: nothing listed, the count still told.
    EXPECT_EQ(PcItemList(note, 2, entries, 4, names, sizeof names, &count, &total), NOERROR);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(total, 2u);
    EXPECT_EQ(PcItemList(note, 0, nullptr, 4, names, sizeof names, &count, &total), NOERROR);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(PcItemList(note, 0, entries, 4, names, 0, &count, nullptr), NOERROR);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(PcItemList(note, 1, entries, 4, names, sizeof names, nullptr, nullptr), NOERROR);
    EXPECT_EQ(PcItemList(note, 1, entries, 4, names, sizeof names, &count, &total), NOERROR);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(names + entries[0].name, entries[0].namelength), "B");
    // An empty note, and a handle that names no note.
    NOTEHANDLE empty = NULLHANDLE;
    ASSERT_EQ(PcNoteCreate(db, &empty), NOERROR);
    EXPECT_EQ(PcItemList(empty, 0, entries, 4, names, sizeof names, &count, &total), NOERROR);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(total, 0u);
    PcNoteClose(empty);
    count = total = 9;
    EXPECT_EQ(PcItemList(empty, 0, entries, 4, names, sizeof names, &count, &total), ERR_NOTE_INVALID_HANDLE);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(total, 0u);
}

TEST_F(ItemListTest, IdentityIsWhatTheHeaderMembersSay)
{
    ASSERT_EQ(PcItemAppend(note, 0, "A", 1, TYPE_TEXT, "1", 1), NOERROR);
    WORD cls = NOTE_CLASS_FORM;
    ASSERT_EQ(PcNoteInfoSet(note, NOTE_CLASS, &cls), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    NOTEID id = 0, infoId = 0;
    ORIGINATORID oid{}, infoOid{};
    WORD noteclass = 0, infoClass = 0;
    TIMEDATE modified{}, infoModified{};
    ASSERT_EQ(PcNoteIdentity(note, &id, &oid, &noteclass, &modified), NOERROR);
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &infoId), NOERROR);
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_OID, &infoOid), NOERROR);
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_CLASS, &infoClass), NOERROR);
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_MODIFIED, &infoModified), NOERROR);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(id, infoId);
    EXPECT_EQ(std::memcmp(&oid, &infoOid, sizeof oid), 0);
    EXPECT_EQ(noteclass, NOTE_CLASS_FORM);
    EXPECT_EQ(noteclass, infoClass);
    EXPECT_EQ(modified.date, infoModified.date);
    EXPECT_EQ(modified.time, infoModified.time);
    EXPECT_EQ(PcNoteIdentity(note, nullptr, nullptr, nullptr, nullptr), NOERROR);
    PcNoteClose(note);
    NOTEHANDLE closed = note;
    note = NULLHANDLE;
    id = 7;
    EXPECT_EQ(PcNoteIdentity(closed, &id, &oid, &noteclass, &modified), ERR_NOTE_INVALID_HANDLE);
    EXPECT_EQ(id, 7u);
}

/* A note looked up and opened in one read: the look-up answers as PcNoteLookupById does, the note
 * opened is the one stored, and it stays current until the file takes a change from anyone. */
class LookupOpenTest : public qdtest::OneNoteTest {
protected:
    LookupOpenTest() : OneNoteTest("lookup.vdx") {}
    /* A saved note with one text item "Subject" of that value. */
    NOTEID Saved(const std::string& subject)
    {
        NOTEHANDLE made = NULLHANDLE;
        EXPECT_EQ(PcNoteCreate(db, &made), NOERROR);
        EXPECT_EQ(PcItemAppend(made, 0, "Subject", 7, TYPE_TEXT, subject.data(), (DWORD)subject.size()), NOERROR);
        EXPECT_EQ(PcNoteUpdate(made, 0), NOERROR);
        NOTEID id = 0;
        EXPECT_EQ(PcNoteInfoGet(made, NOTE_ID, &id), NOERROR);
        PcNoteClose(made);
        return id;
    }
    static BOOL Current(DBHANDLE db, NOTEHANDLE note)
    {
        BOOL current = 7;
        EXPECT_EQ(PcNoteIsCurrent(db, note, &current), NOERROR);
        return current;
    }
};

TEST_F(LookupOpenTest, AnswersAsTheLookUpAndOpensTheStoredNote)
{
    NOTEID id = Saved("stored");
    ORIGINATORID oid{}, lookedOid{};
    TIMEDATE modified{}, lookedModified{};
    WORD cls = 0, lookedClass = 0;
    NOTEHANDLE read = NULLHANDLE;
    ASSERT_EQ(PcNoteLookupById(db, id, &lookedOid, &lookedModified, &lookedClass), NOERROR);
    ASSERT_EQ(PcNoteLookupOpen(db, id, &oid, &modified, &cls, &read), NOERROR);
    ASSERT_NE(read, NULLHANDLE);
    EXPECT_EQ(std::memcmp(&oid, &lookedOid, sizeof oid), 0);
    EXPECT_EQ(std::memcmp(&modified, &lookedModified, sizeof modified), 0);
    EXPECT_EQ(cls, lookedClass);
    char text[16] = {};
    EXPECT_EQ(PcItemGetText(read, "Subject", text, sizeof text), 6);
    EXPECT_STREQ(text, "stored");
    EXPECT_EQ(Current(db, read), TRUE);
    EXPECT_EQ(Current(db, read), TRUE) << "asking changes nothing";
    EXPECT_EQ(PcNoteLookupOpen(db, id, nullptr, nullptr, nullptr, nullptr), ERR_NOTE_NULL_ARGUMENT);
    PcNoteClose(read);
    EXPECT_EQ(PcNoteIsCurrent(db, read, nullptr), ERR_NOTE_NULL_ARGUMENT);
    BOOL current = TRUE;
    EXPECT_EQ(PcNoteIsCurrent(db, read, &current), ERR_NOTE_INVALID_HANDLE);
    EXPECT_EQ(current, FALSE);
}

// A connection opened again (as a database's connection is, after a failed open or file after
// file) reads with statements of its new opening: those of the last one went with its close.
TEST_F(LookupOpenTest, AConnectionOpenedAgainPreparesItsNoteReadAfresh)
{
    NOTEID id = Saved("stored");
    ipellum::Connection raw;
    for (int opening = 0; opening < 3; ++opening) {
        ASSERT_EQ(raw.Open(File("lookup.vdx").string(), false), NOERROR) << opening;
        ipellum::Statement get(raw, ipellum::HotStatement::NoteHeader,
                               "SELECT " NOTE_HEADER_COLUMNS " FROM " NOTE_HEADER_FROM " WHERE n.note_id = ?1");
        ASSERT_TRUE(get.Bind(1, id).Step()) << opening;
        EXPECT_EQ(get.Int(0), (long long)id) << opening;
    }
}

// Any commit to the file makes every note read before it out of date, whichever handle made it
// and whatever it changed; a note read by a plain open, or asked about through another handle,
// is never taken for current.
TEST_F(LookupOpenTest, ACommitOfAnyHandleMakesTheReadOutOfDate)
{
    NOTEID id = Saved("stored"), other = Saved("other");
    DBHANDLE second = Open(name);
    const struct {
        const char* what;
        DBHANDLE through;
    } commits[] = {{"the same handle", db}, {"another handle", second}};
    for (const auto& c : commits) {
        NOTEHANDLE read = NULLHANDLE;
        ASSERT_EQ(PcNoteLookupOpen(db, id, nullptr, nullptr, nullptr, &read), NOERROR);
        ASSERT_EQ(Current(db, read), TRUE) << c.what;
        EXPECT_EQ(Current(second, read), FALSE) << c.what;
        NOTEHANDLE change = NULLHANDLE;
        ASSERT_EQ(PcNoteOpen(c.through, other, 0, &change), NOERROR);
        ASSERT_EQ(PcItemAppend(change, 0, "More", 4, TYPE_TEXT, "x", 1), NOERROR);
        ASSERT_EQ(PcNoteUpdate(change, 0), NOERROR);
        PcNoteClose(change);
        EXPECT_EQ(Current(db, read), FALSE) << c.what;
        PcNoteClose(read);
    }
    NOTEHANDLE opened = NULLHANDLE;
    ASSERT_EQ(PcNoteOpen(db, id, 0, &opened), NOERROR);
    EXPECT_EQ(Current(db, opened), FALSE);
    PcNoteClose(opened);
    PcDbClose(second);
}

// The listing that comes with the currency check is the note's listing with its views while the
// note is current, and nothing once it is not: through another handle, or after a commit.
TEST_F(LookupOpenTest, ACurrentNoteIsListedWithItsCheck)
{
    NOTEID id = Saved("stored"), other = Saved("other");
    DBHANDLE second = Open(name);
    NOTEHANDLE read = NULLHANDLE;
    ASSERT_EQ(PcNoteLookupOpen(db, id, nullptr, nullptr, nullptr, &read), NOERROR);
    struct Listing {
        ITEMLISTENTRY entries[4]{};
        const void* views[4]{};
        char names[64]{};
        WORD count = 9;
        DWORD total = 9;
        unsigned long long stamp = 9;
        BOOL current = 7;
    };
    auto checked = [&](DBHANDLE through) {
        Listing l;
        EXPECT_EQ(PcItemListIfCurrent(through, read, l.entries, l.views, 4, l.names, sizeof l.names, &l.count, &l.total,
                                      &l.stamp, &l.current),
                  NOERROR);
        return l;
    };
    Listing plain;
    ASSERT_EQ(PcItemListViews(read, 0, plain.entries, plain.views, 4, plain.names, sizeof plain.names, &plain.count,
                              &plain.total, &plain.stamp),
              NOERROR);
    ASSERT_EQ(plain.count, 1);
    ASSERT_NE(plain.views[0], nullptr);
    Listing current = checked(db);
    EXPECT_EQ(current.current, TRUE);
    EXPECT_EQ(current.count, plain.count);
    EXPECT_EQ(current.total, plain.total);
    EXPECT_EQ(current.stamp, plain.stamp);
    EXPECT_EQ(std::memcmp(current.entries, plain.entries, sizeof plain.entries), 0);
    EXPECT_EQ(current.views[0], plain.views[0]);
    EXPECT_EQ(std::string(current.names, current.entries[0].namelength), "Subject");
    // Not current: nothing listed.
    Listing elsewhere = checked(second);
    EXPECT_EQ(elsewhere.current, FALSE);
    EXPECT_EQ(elsewhere.count, 0);
    EXPECT_EQ(elsewhere.total, 0u);
    EXPECT_EQ(elsewhere.stamp, 0u);
    NOTEHANDLE change = NULLHANDLE;
    ASSERT_EQ(PcNoteOpen(second, other, 0, &change), NOERROR);
    ASSERT_EQ(PcItemAppend(change, 0, "More", 4, TYPE_TEXT, "x", 1), NOERROR);
    ASSERT_EQ(PcNoteUpdate(change, 0), NOERROR);
    PcNoteClose(change);
    Listing late = checked(db);
    EXPECT_EQ(late.current, FALSE);
    EXPECT_EQ(late.count, 0);
    Listing l;
    EXPECT_EQ(PcItemListIfCurrent(db, read, l.entries, l.views, 4, l.names, sizeof l.names, nullptr, nullptr, nullptr,
                                  nullptr),
              ERR_NOTE_NULL_ARGUMENT);
    PcNoteClose(read);
    EXPECT_EQ(PcItemListIfCurrent(db, read, l.entries, l.views, 4, l.names, sizeof l.names, &l.count, nullptr, nullptr,
                                  &l.current),
              ERR_NOTE_INVALID_HANDLE);
    EXPECT_EQ(l.current, FALSE);
    PcDbClose(second);
}

// What the look-up answers when the note does not open with it: a stub is deleted, a missing id
// not found, and a note too large to read on the chance, or with a damaged item, is found but not
// opened (its open reports the damage).
TEST_F(LookupOpenTest, NotesThatDoNotOpenWithTheLookUp)
{
    NOTEID stub = Saved("gone"), large = Saved("large"), damaged = Saved("damaged");
    ASSERT_EQ(PcNoteDelete(db, stub, 0), NOERROR);
    NOTEHANDLE big = NULLHANDLE;
    ASSERT_EQ(PcNoteOpen(db, large, 0, &big), NOERROR);
    std::string value(40000, 'v');
    for (const char* item : {"One", "Two"})
        ASSERT_EQ(PcItemAppend(big, 0, item, 3, TYPE_TEXT, value.data(), (DWORD)value.size()), NOERROR);
    ASSERT_EQ(PcNoteUpdate(big, 0), NOERROR);
    PcNoteClose(big);
    {
        ipellum::Connection raw;
        ASSERT_EQ(raw.Open(File(name).string(), false), NOERROR);
        ipellum::Statement change(raw, "UPDATE items SET value = value || 'x' WHERE note_id = ?1");
        ASSERT_EQ(change.Bind(1, damaged).Run(), NOERROR);
    }
    const struct {
        NOTEID id;
        STATUS status;
    } cases[] = {{stub, ERR_NOTE_DELETED}, {large, NOERROR}, {damaged, NOERROR}, {0x7FFC, ERR_NOTE_NOT_FOUND}};
    for (const auto& c : cases) {
        ORIGINATORID oid{}, lookedOid{};
        WORD cls = 0, lookedClass = 0;
        NOTEHANDLE read = 7;
        EXPECT_EQ(PcNoteLookupById(db, c.id, &lookedOid, nullptr, &lookedClass), c.status) << c.id;
        EXPECT_EQ(PcNoteLookupOpen(db, c.id, &oid, nullptr, &cls, &read), c.status) << c.id;
        EXPECT_EQ(read, NULLHANDLE) << c.id;
        EXPECT_EQ(std::memcmp(&oid, &lookedOid, sizeof oid), 0) << c.id;
        EXPECT_EQ(cls, lookedClass) << c.id;
    }
    NOTEHANDLE opened = NULLHANDLE;
    EXPECT_EQ(PcNoteOpen(db, damaged, 0, &opened), ERR_DB_DAMAGED);
    ASSERT_EQ(PcNoteOpen(db, large, 0, &opened), NOERROR);
    PcNoteClose(opened);
}

/* Reads of one note after another on a handle, with commits between them from elsewhere. */
class ReadAfterReadTest : public LookupOpenTest {
protected:
    /* The "Subject" of the note as a read of each kind gives it, and whether the read is current. */
    std::string Read(NOTEID id, bool lookup, BOOL* current = nullptr)
    {
        NOTEHANDLE read = NULLHANDLE;
        STATUS status = lookup ? PcNoteLookupOpen(db, id, nullptr, nullptr, nullptr, &read) : PcNoteOpen(db, id, 0, &read);
        EXPECT_EQ(status, NOERROR);
        if (status)
            return "(not read)";
        char text[64] = {};
        PcItemGetText(read, "Subject", text, sizeof text);
        if (current)
            *current = Current(db, read);
        PcNoteClose(read);
        return text;
    }
    /* A note "first" saved among twenty others, then read both ways, so that the handle keeps
     * the snapshot of its last read: its id. */
    NOTEID ReadAmongOthers()
    {
        NOTEID id = Saved("first");
        for (int i = 0; i < 20; ++i)
            (void)Saved("filler " + std::to_string(i));
        EXPECT_EQ(Read(id, true), "first");
        EXPECT_EQ(Read(id, false), "first");
        return id;
    }
    /* Sets the note's "Subject" through a handle of its own. */
    static STATUS Change(DBHANDLE through, NOTEID id, const std::string& subject)
    {
        NOTEHANDLE change = NULLHANDLE;
        STATUS status = PcNoteOpen(through, id, 0, &change);
        if (!status)
            status = PcItemDelete(change, "Subject", 7);
        if (!status)
            status = PcItemAppend(change, 0, "Subject", 7, TYPE_TEXT, subject.data(), (DWORD)subject.size());
        if (!status)
            status = PcNoteUpdate(change, 0);
        if (change)
            PcNoteClose(change);
        return status;
    }
    /* The same from a process of its own. */
    STATUS ChangeFromAnotherProcess(NOTEID id, const std::string& subject)
    {
        return InAnotherProcess([&](DBHANDLE mine) { return Change(mine, id, subject); });
    }
    /* Runs the step on a handle of the file in a process of its own, which starts and ends the
     * engine around it: NOERROR once the process ended well. */
    STATUS InAnotherProcess(const std::function<STATUS(DBHANDLE)>& step)
    {
        pid_t child = fork();
        if (child < 0)
            return ERR_DB_STORAGE;
        if (child == 0) {
            if (PcInitWithSettings(dir.settingsFile().c_str()) != NOERROR)
                _exit(2);
            DBHANDLE mine = NULLHANDLE;
            if (PcDbOpen(name, &mine) != NOERROR)
                _exit(3);
            STATUS status = step(mine);
            PcDbClose(mine);
            PcTerm();
            _exit(status ? 4 : 0);
        }
        // A limit for a child that never ends (a lock it was forked with held), not a speed check.
        qdtest::ChildEnd end = qdtest::WaitForChildWithin(child, std::chrono::minutes(1));
        EXPECT_FALSE(end.killed) << "the other process never ended";
        return end.Succeeded() ? NOERROR : ERR_DB_STORAGE;
    }
};

// Whichever handle or process commits between two reads of this handle, and whichever read it
// is (a look-up that opens, a plain open), the second read gives what was committed, and a
// look-up's note is current until the next commit.
TEST_F(ReadAfterReadTest, ASecondReadSeesTheCommitsMadeSinceTheFirst)
{
    NOTEID id = Saved("first"), other = Saved("other");
    DBHANDLE second = Open(name);
    int round = 0;
    auto next = [&] { return "value " + std::to_string(++round); };
    const struct {
        const char* what;
        std::function<STATUS(const std::string&)> commit;
    } commits[] = {
        {"another handle", [&](const std::string& v) { return Change(second, id, v); }},
        {"another process", [&](const std::string& v) { return ChangeFromAnotherProcess(id, v); }},
        {"this handle", [&](const std::string& v) { return Change(db, id, v); }},
    };
    for (const auto& c : commits)
        for (bool lookup : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (lookup ? ", look-up" : ", open"));
            // Reads of this and another note before the commit, as a run of reads goes.
            EXPECT_EQ(Read(other, lookup), "other");
            std::string before = Read(id, lookup);
            std::string value = next();
            ASSERT_EQ(c.commit(value), NOERROR);
            BOOL current = FALSE;
            EXPECT_EQ(Read(id, lookup, &current), value);
            if (lookup) {
                EXPECT_EQ(current, TRUE);
            }
            EXPECT_EQ(Read(other, lookup), "other");
            EXPECT_NE(before, value);
        }
    PcDbClose(second);
}

// Which form is the default one is told by every read as the file holds it then: each of the
// reads after another handle made a form the default, or made another form the default in its
// place, says so both through the look-up's class and through the note opened, as the reads
// after a commit of this handle do; and a read inside a transaction of the handle says what the
// transaction sees.
TEST_F(ReadAfterReadTest, TheDefaultMarkFollowsEveryCommitBetweenReads)
{
    auto saveForm = [&](const char* subject) {
        NOTEHANDLE made = NULLHANDLE;
        EXPECT_EQ(PcNoteCreate(db, &made), NOERROR);
        WORD form = NOTE_CLASS_FORM;
        EXPECT_EQ(PcNoteInfoSet(made, NOTE_CLASS, &form), NOERROR);
        EXPECT_EQ(PcItemAppend(made, 0, "Subject", 7, TYPE_TEXT, subject, (DWORD)std::strlen(subject)), NOERROR);
        EXPECT_EQ(PcNoteUpdate(made, 0), NOERROR);
        NOTEID id = 0;
        EXPECT_EQ(PcNoteInfoGet(made, NOTE_ID, &id), NOERROR);
        PcNoteClose(made);
        return id;
    };
    const NOTEID first = saveForm("first"), second = saveForm("second");
    for (int i = 0; i < 5; ++i)
        (void)Saved("filler " + std::to_string(i));
    DBHANDLE other = Open(name);
    // The class of the note as this handle reads it now, by each kind of read.
    auto classOf = [&](NOTEID id, bool lookup) -> WORD {
        NOTEHANDLE read = NULLHANDLE;
        WORD looked = 0, opened = 0;
        EXPECT_EQ(lookup ? PcNoteLookupOpen(db, id, nullptr, nullptr, &looked, &read) : PcNoteOpen(db, id, 0, &read),
                  NOERROR);
        if (!read)
            return 0;
        EXPECT_EQ(PcNoteInfoGet(read, NOTE_CLASS, &opened), NOERROR);
        PcNoteClose(read);
        if (lookup) {
            EXPECT_EQ(looked, opened) << id;
        }
        return opened;
    };
    auto makeDefault = [&](DBHANDLE through, NOTEID id) {
        NOTEHANDLE change = NULLHANDLE;
        STATUS status = PcNoteOpen(through, id, 0, &change);
        WORD special = NOTE_CLASS_FORM | NOTE_CLASS_DEFAULT;
        if (!status)
            status = PcNoteInfoSet(change, NOTE_CLASS, &special);
        if (!status)
            status = PcNoteUpdate(change, 0);
        if (change)
            PcNoteClose(change);
        return status;
    };
    const WORD plain = NOTE_CLASS_FORM, special = NOTE_CLASS_FORM | NOTE_CLASS_DEFAULT;
    const struct {
        const char* what;
        DBHANDLE through;
        NOTEID made;  // the form made the default
    } commits[] = {{"another handle", other, first}, {"another handle again", other, second},
                   {"this handle", db, first}, {"this handle again", db, second}};
    for (bool lookup : {true, false})
        for (const auto& c : commits) {
            SCOPED_TRACE(std::string(c.what) + (lookup ? ", look-up" : ", open"));
            // Both forms read before the commit, as a run of reads goes, so that the handle keeps
            // the snapshot of those reads.
            (void)classOf(first, lookup);
            (void)classOf(second, lookup);
            ASSERT_EQ(makeDefault(c.through, c.made), NOERROR);
            // A few reads after the commit, as a run goes on after one: each says it.
            const NOTEID other = c.made == first ? second : first;
            for (int read = 0; read < 3; ++read) {
                EXPECT_EQ(classOf(c.made, lookup), special) << read;
                EXPECT_EQ(classOf(other, lookup), plain) << read;
            }
        }
    // Inside a transaction of the handle a read sees what the transaction sees, the default its
    // own change just made included.
    EXPECT_EQ(classOf(second, true), special);
    NOTEHANDLE read = NULLHANDLE;
    {
        ipellum::StorageLock lock = ipellum::LockDatabase(db);
        ipellum::Database* database = ipellum::FindDatabase(db);
        ASSERT_NE(database, nullptr);
        ipellum::Transaction transaction(database->sql);
        ASSERT_EQ(transaction.status(), NOERROR);
        ipellum::Statement swap(database->sql, "UPDATE special_notes SET note_id = ?1 WHERE class = ?2");
        ASSERT_EQ(swap.Bind(1, first).Bind(2, NOTE_CLASS_FORM).Run(), NOERROR);
        WORD looked = 0;
        EXPECT_EQ(ipellum::LookupAndLoadNote(db, *database, first, nullptr, nullptr, &looked, &read), NOERROR);
        EXPECT_EQ(looked, special);
    }
    if (read)
        PcNoteClose(read);
    EXPECT_EQ(classOf(second, true), special) << "the transaction was rolled back";
    PcDbClose(other);
}

// After a read, everything else the handle does sees the file as it is now: a look-up of a note
// that another handle saved since, and a save of its own (which would be refused were it to start
// from the snapshot the read saw).
TEST_F(ReadAfterReadTest, WhatTheHandleDoesAfterAReadSeesLaterCommits)
{
    NOTEID id = Saved("first");
    DBHANDLE second = Open(name);
    EXPECT_EQ(Read(id, true), "first");
    NOTEHANDLE made = NULLHANDLE;
    ASSERT_EQ(PcNoteCreate(second, &made), NOERROR);
    ASSERT_EQ(PcItemAppend(made, 0, "Subject", 7, TYPE_TEXT, "new", 3), NOERROR);
    ASSERT_EQ(PcNoteUpdate(made, 0), NOERROR);
    NOTEID fresh = 0;
    ASSERT_EQ(PcNoteInfoGet(made, NOTE_ID, &fresh), NOERROR);
    PcNoteClose(made);
    WORD cls = 0;
    EXPECT_EQ(PcNoteLookupById(db, fresh, nullptr, nullptr, &cls), NOERROR);
    EXPECT_EQ(Read(id, true), "first");
    ASSERT_EQ(Change(second, id, "second"), NOERROR);
    EXPECT_EQ(Change(db, id, "third"), NOERROR);
    EXPECT_EQ(Read(id, false), "third");
    PcDbClose(second);
}

// Compacting the file waits for no read that a handle of this process made before: it finishes,
// and leaves the log empty, while the handle that read stays open and reads on.
TEST_F(ReadAfterReadTest, CompactingIsNotKeptWaitingByAnEarlierRead)
{
    const NOTEID id = ReadAmongOthers();
    DWORD sizes[2] = {};
    ASSERT_EQ(PcDbCompact(name, 0, sizes), NOERROR);
    std::error_code error;
    auto log = std::filesystem::file_size(File(std::string(name) + "-wal"), error);
    EXPECT_TRUE(error || log == 0) << log;
    EXPECT_EQ(Read(id, true), "first");
}

/* A handle that read a note and then stays idle, with other handles and processes working on
 * the file. */
class IdleAfterReadTest : public ReadAfterReadTest {
protected:
    /* A checkpoint that starts the log over, through a connection of its own that waits for
     * readers at most waitMs: SQLITE_OK once it did. */
    int StartLogOver(int waitMs)
    {
        sqlite3* sql = nullptr;
        int code = sqlite3_open_v2(File(name).c_str(), &sql, SQLITE_OPEN_READWRITE, nullptr);
        if (code == SQLITE_OK) {
            sqlite3_busy_timeout(sql, waitMs);
            // The pragma reads the file first, so that the connection knows the file is in WAL
            // mode; its first column tells whether a reader kept it from finishing.
            sqlite3_stmt* checkpoint = nullptr;
            code = sqlite3_prepare_v2(sql, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &checkpoint, nullptr);
            if (code == SQLITE_OK)
                code = sqlite3_step(checkpoint) != SQLITE_ROW ? sqlite3_errcode(sql)
                       : sqlite3_column_int(checkpoint, 0) ? SQLITE_BUSY : SQLITE_OK;
            sqlite3_finalize(checkpoint);
        }
        sqlite3_close(sql);
        return code;
    }
    std::uintmax_t LogSize() const
    {
        std::error_code error;
        auto size = std::filesystem::file_size(File(std::string(name) + "-wal"), error);
        return error ? 0 : size;
    }
    /* A handle opened after the settings say how long a read's snapshot may be kept. */
    DBHANDLE OpenKeepingFor(const char* ms)
    {
        dir.writeSettings({{"NoteSnapshotMS", ms}});
        return Open(name);
    }
};

// Commits from another handle or process grow the log while this handle idles after a read; a
// checkpoint that starts the log over then succeeds (waiting for the kept snapshot's short bound
// at most) and leaves the log empty, although the handle that read is never called again.
TEST_F(IdleAfterReadTest, TheLogStartsOverWhileTheHandleThatReadIdles)
{
    NOTEID id = Saved("first");
    DBHANDLE second = Open(name);
    int round = 0;
    const struct {
        const char* what;
        std::function<STATUS(const std::string&)> commit;
    } commits[] = {
        {"another handle", [&](const std::string& v) { return Change(second, id, v); }},
        {"another process", [&](const std::string& v) { return ChangeFromAnotherProcess(id, v); }},
    };
    for (const auto& c : commits) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(StartLogOver(5000), SQLITE_OK);
        EXPECT_NE(Read(id, true), "");
        std::string value;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(c.commit(value = "value " + std::to_string(++round)), NOERROR);
        EXPECT_GT(LogSize(), 0u);
        // The wait is only a limit for a broken engine; a sound one lets go within milliseconds.
        EXPECT_EQ(StartLogOver(3000), SQLITE_OK);
        EXPECT_EQ(LogSize(), 0u);
        EXPECT_EQ(Read(id, false), value);
    }
    PcDbClose(second);
}

// Another process compacts the file while this handle idles after its reads: the compaction
// finishes and leaves the log empty, where the kept snapshot would keep its last checkpoint
// waiting until it gives up (and the log full). The child tells which by its exit code; the wait
// for it is only a limit for a child that never ends, far beyond the compaction's own wait.
TEST_F(IdleAfterReadTest, AnotherProcessCompactsWhileTheHandleThatReadIdles)
{
    const NOTEID id = ReadAmongOthers();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (PcInitWithSettings(dir.settingsFile().c_str()) != NOERROR)
            _exit(2);
        DWORD sizes[2] = {};
        if (PcDbCompact(name, 0, sizes) != NOERROR)
            _exit(3);
        _exit(LogSize() == 0 ? 0 : 4);
    }
    qdtest::ChildEnd end = qdtest::WaitForChildWithin(child, std::chrono::minutes(2));
    ASSERT_FALSE(end.killed) << "the compacting process never ended";
    const int code = end.ExitCode();
    EXPECT_EQ(code, 0) << (code == 3 ? "the compaction failed" : code == 4 ? "the log was not started over" : "");
    EXPECT_EQ(Read(id, true), "first");
}

// The settings say how long a read's snapshot is kept: with 0, none is, and a checkpoint that
// waits for no reader starts the log over just after a read; with a bound far longer than the
// gap between two calls, it is kept (that checkpoint is refused) and then let go of.
TEST_F(IdleAfterReadTest, TheSettingBoundsHowLongASnapshotIsKept)
{
    NOTEID id = Saved("first");
    DBHANDLE second = Open(name);
    const struct {
        const char* ms;
        bool kept;
    } cases[] = {{"0", false}, {"1000", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        DBHANDLE reading = OpenKeepingFor(c.ms);
        ASSERT_EQ(StartLogOver(5000), SQLITE_OK);
        ASSERT_EQ(Change(second, id, std::string("kept ") + c.ms), NOERROR);
        ASSERT_EQ(StartLogOver(5000), SQLITE_OK);
        ASSERT_EQ(Change(second, id, std::string("read ") + c.ms), NOERROR);
        NOTEHANDLE read = NULLHANDLE;
        ASSERT_EQ(PcNoteOpen(reading, id, 0, &read), NOERROR);
        PcNoteClose(read);
        ASSERT_EQ(Change(second, id, std::string("after ") + c.ms), NOERROR);
        EXPECT_EQ(StartLogOver(0), c.kept ? SQLITE_BUSY : SQLITE_OK);
        EXPECT_EQ(StartLogOver(5000), SQLITE_OK);
        EXPECT_EQ(LogSize(), 0u);
        PcDbClose(reading);
    }
    PcDbClose(second);
}

/* What a caller does with a handle or a file while a handle's last read may still keep its
 * snapshot: saves, a close, a deletion, reads from several threads. */
class KeptReadUseTest : public IdleAfterReadTest {};

// A note opened, changed and saved through the handle that read it is no conflict; one that
// another handle changed after the open is, though the reading handle's snapshot predates it.
TEST_F(KeptReadUseTest, ASaveAfterAReadSeesWhatWasCommittedBetween)
{
    NOTEID id = Saved("first");
    DBHANDLE second = Open(name);
    DBHANDLE reading = OpenKeepingFor("1000");
    const struct {
        const char* what;
        DBHANDLE between;  // the handle that changes the note after the open, or none
        STATUS saved;
    } cases[] = {
        {"nothing between", NULLHANDLE, NOERROR},
        {"another handle between", second, ERR_NOTE_CONFLICT},
        {"the reading handle between", reading, ERR_NOTE_CONFLICT},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NOTEHANDLE other = NULLHANDLE, note = NULLHANDLE;
        // A read of another note first, as a run goes, then the one to change.
        ASSERT_EQ(PcNoteOpen(reading, id, 0, &other), NOERROR);
        PcNoteClose(other);
        ASSERT_EQ(PcNoteOpen(reading, id, 0, &note), NOERROR);
        if (c.between) {
            ASSERT_EQ(Change(c.between, id, "between " + std::to_string(++round)), NOERROR);
        }
        std::string mine = "mine " + std::to_string(++round);
        ASSERT_EQ(PcItemDelete(note, "Subject", 7), NOERROR);
        ASSERT_EQ(PcItemAppend(note, 0, "Subject", 7, TYPE_TEXT, mine.data(), (DWORD)mine.size()), NOERROR);
        EXPECT_EQ(ERR(PcNoteUpdate(note, 0)), c.saved);
        PcNoteClose(note);
        if (c.saved == NOERROR) {
            EXPECT_EQ(Read(id, true), mine);
        }
        // And a save through any handle goes on as ever.
        EXPECT_EQ(Change(second, id, "after " + std::to_string(++round)), NOERROR);
        EXPECT_EQ(Change(reading, id, "after " + std::to_string(++round)), NOERROR);
    }
    PcDbClose(reading);
    PcDbClose(second);
}

// A handle closed, or its file deleted, just after a read: the sweeper that would let go of the
// snapshot later finds nothing of it (the sanitizer sees no use of what the close freed), and a
// file made again under the name reads as new.
TEST_F(KeptReadUseTest, AHandleClosedOrItsFileDeletedWhileItsSnapshotIsKept)
{
    NOTEID id = Saved("first");
    for (bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "file deleted" : "handle closed");
        DBHANDLE reading = OpenKeepingFor("20");
        NOTEHANDLE note = NULLHANDLE;
        ASSERT_EQ(PcNoteOpen(reading, id, 0, &note), NOERROR);
        PcNoteClose(note);
        ASSERT_EQ(PcDbClose(reading), NOERROR);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        ASSERT_EQ(StartLogOver(0), SQLITE_OK);
        if (remove) {
            PcNoteClose(note);
            note = NULLHANDLE;
            PcDbClose(db);
            db = NULLHANDLE;
            ASSERT_EQ(PcDbDelete(name), NOERROR);
            ASSERT_EQ(PcDbCreate(name, 0, FALSE, 0, 0, 0), NOERROR);
            ASSERT_EQ(PcDbOpen(name, &db), NOERROR);
            NOTEHANDLE gone = NULLHANDLE;
            EXPECT_NE(PcNoteOpen(db, id, 0, &gone), NOERROR);
            if (gone)
                PcNoteClose(gone);
        }
    }
}

// Reads from several threads, on one handle and on a handle each, while another handle commits:
// every read gives a value that was committed, and the last reads give the last one.
TEST_F(KeptReadUseTest, ReadsFromThreadsOnOneHandleAndOnTwo)
{
    NOTEID id = Saved("value 0");
    DBHANDLE second = Open(name), writer = Open(name);
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "one handle" : "a handle each");
        std::atomic<int> wrong{0};
        std::atomic<bool> done{false};
        auto reader = [&](DBHANDLE through) {
            while (!done.load()) {
                NOTEHANDLE note = NULLHANDLE;
                if (PcNoteOpen(through, id, 0, &note) != NOERROR) {
                    ++wrong;
                    continue;
                }
                char text[64] = {};
                PcItemGetText(note, "Subject", text, sizeof text);
                if (std::strncmp(text, "value ", 6) != 0)
                    ++wrong;
                PcNoteClose(note);
            }
        };
        std::thread a(reader, db), b(reader, shared ? db : second);
        std::string last;
        for (int i = 1; i <= 20; ++i)
            ASSERT_EQ(Change(writer, id, last = "value " + std::to_string(i)), NOERROR);
        done = true;
        a.join();
        b.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(Read(id, false), last);
        NOTEHANDLE note = NULLHANDLE;
        ASSERT_EQ(PcNoteOpen(second, id, 0, &note), NOERROR);
        char text[64] = {};
        PcItemGetText(note, "Subject", text, sizeof text);
        EXPECT_EQ(std::string(text), last);
        PcNoteClose(note);
    }
    PcDbClose(writer);
    PcDbClose(second);
}

// A process that ends the engine while a read's snapshot is kept and starts it again reads on:
// the sweeper of the first run is gone with it and the second run's lets go of its own snapshots.
TEST_F(KeptReadUseTest, TheEngineEndedAndStartedAgainWhileASnapshotIsKept)
{
    NOTEID id = Saved("first");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int run = 0; run < 3; ++run) {
            if (PcInitWithSettings(dir.settingsFile().c_str()) != NOERROR)
                _exit(2);
            DBHANDLE mine = NULLHANDLE;
            if (PcDbOpen(name, &mine) != NOERROR)
                _exit(3);
            NOTEHANDLE note = NULLHANDLE;
            if (PcNoteOpen(mine, id, 0, &note) != NOERROR)
                _exit(4);
            PcNoteClose(note);
            if (run == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
            if (run < 2)
                PcDbClose(mine);  // the last run leaves its handle to the engine's end
            PcTerm();
        }
        _exit(0);
    }
    qdtest::ChildEnd end = qdtest::WaitForChildWithin(child, std::chrono::minutes(1));
    EXPECT_FALSE(end.killed) << "the child never ended";
    EXPECT_TRUE(end.Succeeded()) << end.how;
    EXPECT_EQ(StartLogOver(0), SQLITE_OK);
    EXPECT_EQ(Read(id, true), "first");
}

/* A process whose engine thread is at work (starting, sweeping, stopping) while another thread
 * of it forks: every child it forks must be able to allocate, start the engine, open the file
 * and end. A child that finds a lock held by a thread it does not have hangs for ever. */
class ForkWhileSweepingTest : public IdleAfterReadTest {
protected:
    // What the child that forks tells its parent.
    enum Outcome { kAllEnded = 0, kHung = 1, kFailed = 2, kNoFork = 3 };

    /* The work of a child forked while the sweeper works: allocations of many sizes, then the
     * engine started, the file opened and read (its own sweeper started), and all ended. */
    static void ForkedChild(const std::string& settings, const char* file, NOTEID id)
    {
        std::vector<std::string> held;
        for (size_t size = 8; size <= (1u << 20); size = size * 3 / 2 + 8)
            held.emplace_back(size, 'x');
        held.clear();
        if (PcInitWithSettings(settings.c_str()) != NOERROR)
            _exit(2);
        DBHANDLE mine = NULLHANDLE;
        if (PcDbOpen(file, &mine) != NOERROR)
            _exit(3);
        NOTEHANDLE read = NULLHANDLE;
        if (PcNoteOpen(mine, id, 0, &read) != NOERROR)
            _exit(4);
        PcNoteClose(read);
        PcDbClose(mine);
        PcTerm();
        _exit(0);
    }

    /* Runs in a process of its own, whose engine it owns: one thread starts the engine, reads
     * (which starts the sweeper with a bound of a millisecond) and ends it, over and over; the
     * other forks `forks` children between its steps. The threads share a gate that each holds
     * while it allocates, so that the only thread that may be inside the allocator as the
     * process forks is the engine's own. */
    static Outcome ForkWhileTheSweeperWorks(const std::string& settings, const char* file, NOTEID id, int forks)
    {
        for (int i = 0; i < 16; ++i)
            PcTerm();  // the engine this process was forked with: ended, with its handles
        std::mutex gate;
        std::atomic<bool> done{false}, failed{false};
        std::atomic<int> starts{0};
        std::thread busy([&] {
            while (!done.load()) {
                DBHANDLE reading = NULLHANDLE;
                {
                    std::lock_guard<std::mutex> hold(gate);
                    if (PcInitWithSettings(settings.c_str()) != NOERROR || PcDbOpen(file, &reading) != NOERROR) {
                        failed = true;
                        return;
                    }
                }
                for (int read = 0; read < 2; ++read) {
                    {
                        std::lock_guard<std::mutex> hold(gate);
                        NOTEHANDLE note = NULLHANDLE;
                        if (PcNoteOpen(reading, id, 0, &note) != NOERROR) {
                            failed = true;
                            return;
                        }
                        PcNoteClose(note);
                        if (read == 0)
                            ++starts;  // the first read of a run started the sweeper's thread
                    }
                    // The sweeper starts, wakes, sweeps and sleeps meanwhile.
                    std::this_thread::sleep_for(std::chrono::microseconds(700));
                }
                std::lock_guard<std::mutex> hold(gate);
                PcDbClose(reading);
                PcTerm();  // the last end: the sweeper stops
            }
        });
        Outcome outcome = kAllEnded;
        for (int i = 0; i < forks && outcome == kAllEnded && !failed.load(); ++i) {
            // Each fork comes just after the sweeper's thread was started, while it may still be
            // setting itself up.
            for (int seen = starts.load(); starts.load() == seen && !failed.load();)
                std::this_thread::yield();
            pid_t child;
            {
                std::lock_guard<std::mutex> hold(gate);
                child = fork();
                if (child == 0)
                    ForkedChild(settings, file, id);
            }
            if (child < 0) {
                outcome = kNoFork;
                break;
            }
            // Far longer than a child takes on a loaded machine: only a child that never ends waits this out.
            qdtest::ChildEnd end = qdtest::WaitForChildWithin(child, std::chrono::seconds(30));
            if (end.killed)
                outcome = kHung;
            else if (!end.Succeeded())
                outcome = kFailed;
        }
        done = true;
        busy.join();
        return failed.load() && outcome == kAllEnded ? kFailed : outcome;
    }
};

// Children forked again and again while the sweeper starts, lets go of snapshots and stops in
// another thread all end: a fork waits for whatever the sweeper does but its sleep.
TEST_F(ForkWhileSweepingTest, ChildrenForkedWhileTheSweeperWorksAllEnd)
{
    NOTEID id = Saved("first");
    dir.writeSettings({{"NoteSnapshotMS", "1"}});
    const std::string settings = dir.settingsFile();
    pid_t middle = fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        setpgid(0, 0);
        _exit(ForkWhileTheSweeperWorks(settings, name, id, 200));
    }
    setpgid(middle, middle);
    qdtest::ChildEnd end = qdtest::WaitForChildWithin(middle, std::chrono::minutes(4));
    ASSERT_FALSE(end.killed) << "the forking process never ended";
    const char* said[] = {"all ended", "a child hung", "a child failed", "fork failed"};
    int code = end.ExitCode();
    EXPECT_EQ(code, kAllEnded) << (code >= 0 && code < 4 ? said[code] : "ended by a signal");
}

}  // namespace

// Special notes made and unmade between runs of reads (a default form that passes to another and
// back, a default view, the icon), by another handle, another process and this handle: every read
// of the run after each change, look-up and open alike, gives each note's class as the file holds
// it then, and the special note id asked for names the default form.
TEST_F(ReadAfterReadTest, SpecialNotesMadeAndUnmadeShowInEveryReadOfTheNextRun)
{
    auto saveNote = [&](WORD cls, const char* subject) {
        NOTEHANDLE made = NULLHANDLE;
        EXPECT_EQ(PcNoteCreate(db, &made), NOERROR);
        EXPECT_EQ(PcNoteInfoSet(made, NOTE_CLASS, &cls), NOERROR);
        EXPECT_EQ(PcItemAppend(made, 0, "Subject", 7, TYPE_TEXT, subject, (DWORD)std::strlen(subject)), NOERROR);
        EXPECT_EQ(PcNoteUpdate(made, 0), NOERROR);
        NOTEID id = 0;
        EXPECT_EQ(PcNoteInfoGet(made, NOTE_ID, &id), NOERROR);
        PcNoteClose(made);
        return id;
    };
    const NOTEID a = saveNote(NOTE_CLASS_FORM, "a"), b = saveNote(NOTE_CLASS_FORM, "b"),
                 v = saveNote(NOTE_CLASS_VIEW, "v"), ic = saveNote(NOTE_CLASS_ICON, "icon");
    for (int i = 0; i < 5; ++i)
        (void)Saved("filler " + std::to_string(i));
    DBHANDLE other = Open(name);
    auto setClass = [](DBHANDLE through, NOTEID id, WORD cls) {
        NOTEHANDLE change = NULLHANDLE;
        STATUS status = PcNoteOpen(through, id, 0, &change);
        if (!status)
            status = PcNoteInfoSet(change, NOTE_CLASS, &cls);
        if (!status)
            status = PcNoteUpdate(change, 0);
        if (change)
            PcNoteClose(change);
        return status;
    };
    auto fromProcess = [&](NOTEID id, WORD cls) -> STATUS {
        return InAnotherProcess([&](DBHANDLE mine) { return setClass(mine, id, cls); });
    };
    auto classOf = [&](NOTEID id, bool lookup) -> WORD {
        NOTEHANDLE read = NULLHANDLE;
        WORD looked = 0, opened = 0;
        EXPECT_EQ(lookup ? PcNoteLookupOpen(db, id, nullptr, nullptr, &looked, &read) : PcNoteOpen(db, id, 0, &read),
                  NOERROR);
        if (!read)
            return 0;
        EXPECT_EQ(PcNoteInfoGet(read, NOTE_CLASS, &opened), NOERROR);
        PcNoteClose(read);
        if (lookup) {
            EXPECT_EQ(looked, opened) << id;
        }
        return opened;
    };
    const WORD D = NOTE_CLASS_DEFAULT;
    std::map<NOTEID, WORD> now{{a, NOTE_CLASS_FORM}, {b, NOTE_CLASS_FORM}, {v, NOTE_CLASS_VIEW}, {ic, NOTE_CLASS_ICON}};
    const struct {
        NOTEID id;
        WORD cls;
    } steps[] = {{a, NOTE_CLASS_FORM | D}, {a, NOTE_CLASS_FORM}, {b, NOTE_CLASS_FORM | D}, {v, NOTE_CLASS_VIEW | D},
                 {ic, NOTE_CLASS_ICON | D}, {v, NOTE_CLASS_VIEW}, {a, NOTE_CLASS_FORM | D}, {ic, NOTE_CLASS_ICON}};
    const struct {
        const char* what;
        std::function<STATUS(NOTEID, WORD)> commit;
    } writers[] = {
        {"another handle", [&](NOTEID id, WORD cls) { return setClass(other, id, cls); }},
        {"another process", fromProcess},
        {"this handle", [&](NOTEID id, WORD cls) { return setClass(db, id, cls); }},
    };
    for (const auto& writer : writers)
        for (const auto& s : steps) {
            SCOPED_TRACE(std::string(writer.what) + ": note " + std::to_string(s.id) + " class " + std::to_string(s.cls));
            // A run of reads before the change, so that the handle keeps its snapshot.
            for (auto& [id, cls] : now)
                (void)classOf(id, (id & 1) != 0);
            ASSERT_EQ(writer.commit(s.id, s.cls), NOERROR);
            // A form made the default takes the mark from the one that had it.
            if ((s.cls & D) && (s.cls & NOTE_CLASS_FORM))
                for (auto& [id, cls] : now)
                    if (cls == (NOTE_CLASS_FORM | D))
                        cls = NOTE_CLASS_FORM;
            now[s.id] = s.cls;
            for (int round = 0; round < 4; ++round)
                for (bool lookup : {true, false})
                    for (auto& [id, cls] : now)
                        EXPECT_EQ(classOf(id, lookup), cls) << id << " round " << round << " lookup " << lookup;
            NOTEID special = 0;
            STATUS got = PcDbSpecialNoteId(db, SPECIAL_ID_NOTE | NOTE_CLASS_FORM, &special);
            NOTEID want = 0;
            for (auto& [id, cls] : now)
                if (cls == (NOTE_CLASS_FORM | D))
                    want = id;
            if (want) {
                EXPECT_EQ(got, NOERROR);
                EXPECT_EQ(special, want);
            }
        }
    PcDbClose(other);
}
