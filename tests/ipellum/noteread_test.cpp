/*
 * itemlist_test.cpp: the one-call description of all items of a note says, item by item and in
 * order, what the walk with PcItemInfoNext and PcItemQuery says, however the reply is cut into
 * pieces by its entry count or its room for names.
 */
#include <cstring>
#include <string>
#include <vector>

#include "pcnoteread.h"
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

}  // namespace
