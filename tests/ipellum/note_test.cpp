#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "childwait.h"
#include "database.h"
#include "sqlite.h"
#include "storage_fixture.h"

using qdtest::StorageTest;

namespace {

std::vector<unsigned char> TextList(const std::vector<std::string>& entries)
{
    std::vector<unsigned char> v = {0x01, 0x05, (unsigned char)entries.size(), (unsigned char)(entries.size() >> 8)};
    for (const auto& e : entries)
        v.push_back((unsigned char)e.size()), v.push_back((unsigned char)(e.size() >> 8));
    for (const auto& e : entries)
        v.insert(v.end(), e.begin(), e.end());
    return v;
}

std::vector<unsigned char> Bytes(BLOCKID value, DWORD length)
{
    const unsigned char* p = (const unsigned char*)PcMemLock(value.pool) + value.offset;
    std::vector<unsigned char> bytes(p, p + length);
    PcMemUnlock(value.pool);
    return bytes;
}

struct Seen {
    std::string name;
    WORD flags;
    std::vector<unsigned char> value;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> Walk(NOTEHANDLE note)
{
    std::vector<Seen> seen;
    BLOCKID item, value;
    WORD type;
    DWORD length;
    STATUS status = PcItemInfo(note, nullptr, 0, &item, &type, &value, &length);
    while (status == NOERROR) {
        char name[256];
        WORD namelength = 0, flags = 0;
        EXPECT_EQ(PcItemQuery(note, item, name, sizeof name, &namelength, &flags, nullptr, nullptr, nullptr), NOERROR);
        seen.push_back({std::string(name, namelength), flags, Bytes(value, length)});
        EXPECT_EQ(type, seen.back().value[0] | seen.back().value[1] << 8) << "the type word comes first";
        status = PcItemInfoNext(note, item, nullptr, 0, &item, &type, &value, &length);
    }
    EXPECT_EQ(status, ERR_ITEM_NOT_FOUND) << "a walk ends with 546";
    return seen;
}

}  // namespace

class NoteTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        db = Create("notes.vdx");
    }
    void TearDown() override
    {
        PcDbClose(db);
        StorageTest::TearDown();
    }
    NOTEID SaveNew(const char* subject, WORD noteclass = NOTE_CLASS_DOCUMENT)
    {
        NOTEHANDLE note;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(PcNoteInfoSet(note, NOTE_CLASS, &noteclass), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "Subject", subject, 0xFFFF), NOERROR);
        EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
        NOTEID id = 0;
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
        return id;
    }
    DBHANDLE db = NULLHANDLE;
};

TEST_F(NoteTest, ItemsRoundTripInOrderByteForByte)
{
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    NOTEID id = 1;
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
    EXPECT_EQ(id, 0u) << "no id before the first update";
    ORIGINATORID oid{};
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_OID, &oid), NOERROR);
    EXPECT_NE(oid.file.time | oid.file.date, 0u) << "the originator id exists at once";

    const unsigned char number[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    const char zeros[] = {'a', 0, 'b'};
    auto list = TextList({"one", "", "three"});
    ASSERT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Form", 4, TYPE_TEXT, "Memo", 4), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "Count", 5, TYPE_NUMBER, number, 8), NOERROR);
    ASSERT_EQ(PcItemAppend(note, ITEM_SUMMARY | ITEM_NAMES, "Names", 5, TYPE_TEXT_LIST, list.data() + 2,
                           (DWORD)list.size() - 2), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "names", 5, TYPE_TEXT, zeros, 3), NOERROR) << "several items of one name";
    ASSERT_EQ(PcItemAppend(note, 0, "Empty", 5, TYPE_TEXT, nullptr, 0), NOERROR);
    std::vector<Seen> before = Walk(note);
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(before[2].value, list);

    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(id % 4, 0u);
    ORIGINATORID saved{};
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_OID, &saved), NOERROR);
    EXPECT_EQ(std::memcmp(&saved, &oid, 16), 0) << "the universal id stays";
    EXPECT_EQ(saved.sequence, 1u);
    PcNoteClose(note);
    PcDbClose(db);

    db = Open("notes.vdx");
    ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
    EXPECT_EQ(Walk(note), before);
    // Names match without regard to case; the second "Names" comes from the walk by name.
    BLOCKID item, value;
    DWORD length = 0;
    ASSERT_EQ(PcItemInfo(note, "NAMES", 5, &item, nullptr, &value, &length), NOERROR);
    EXPECT_EQ(Bytes(value, length), list);
    ASSERT_EQ(PcItemInfoNext(note, item, "NAMES", 5, &item, nullptr, &value, &length), NOERROR);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(PcItemInfoNext(note, item, "NAMES", 5, &item, nullptr, &value, &length), ERR_ITEM_NOT_FOUND);
    EXPECT_EQ(PcItemInfo(note, "Missing", 7, nullptr, nullptr, nullptr, nullptr), ERR_ITEM_NOT_FOUND);
    PcNoteClose(note);
}

TEST_F(NoteTest, ValueBlocksAreStableAndWritableInPlace)
{
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    ASSERT_EQ(PcItemSetText(note, "Body", "hello", 0xFFFF), NOERROR);
    BLOCKID item1, value1, item2, value2;
    DWORD length1, length2;
    ASSERT_EQ(PcItemInfo(note, "Body", 4, &item1, nullptr, &value1, &length1), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    ASSERT_EQ(PcItemInfo(note, "Body", 4, &item2, nullptr, &value2, &length2), NOERROR);
    EXPECT_EQ(std::memcmp(&item1, &item2, sizeof item1), 0) << "an update leaves item blocks alone";
    EXPECT_EQ(std::memcmp(&value1, &value2, sizeof value1), 0);
    EXPECT_EQ(length1, 7u);

    // Grow the value, keeping its leading bytes, and write the tail through the locked address.
    BLOCKID value = value1;
    ASSERT_EQ(PcItemValueRealloc(item1, &value, 12), NOERROR);
    unsigned char* p = (unsigned char*)PcMemLock(value.pool) + value.offset;
    EXPECT_EQ(std::memcmp(p + 2, "hello", 5), 0);
    std::memcpy(p + 7, " you!", 5);
    PcMemUnlock(value.pool);
    EXPECT_EQ(PcItemValueRealloc(item1, &value, 1), ERR_ITEM_VALUE);
    EXPECT_EQ(PcItemValueRealloc(item1, &value, 0x10000), ERR_ITEM_TOO_LARGE);
    EXPECT_EQ(PcItemValueRealloc(BLOCKID{value.pool, 0}, &value, 20), ERR_ITEM_INVALID_BLOCK) << "a value is no item";
    PcMemLock(value.pool);
    EXPECT_NE(PcItemValueRealloc(item1, &value, 20), NOERROR) << "a locked value does not move";
    PcMemUnlock(value.pool);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    NOTEID id;
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
    PcNoteClose(note);

    ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
    char text[64];
    EXPECT_EQ(PcItemGetText(note, "Body", text, sizeof text), 10);
    EXPECT_STREQ(text, "hello you!");
    PcNoteClose(note);
}

/* A note read from the file gets all its values at once; each must still be a block of its own
 * (as the class library treats it: sized, grown, written and freed by handle). */
TEST_F(NoteTest, ValuesOfAReadNoteAreBlocksOfTheirOwn)
{
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    for (const char* name : {"First", "Second", "Third"})
        ASSERT_EQ(PcItemSetText(note, name, name, 0xFFFF), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    NOTEID id;
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
    PcNoteClose(note);

    ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
    BLOCKID items[3], values[3];
    DWORD lengths[3];
    const char* names[] = {"First", "Second", "Third"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(PcItemInfo(note, names[i], (WORD)strlen(names[i]), &items[i], nullptr, &values[i], &lengths[i]),
                  NOERROR);
        EXPECT_EQ(values[i].offset, 0u);
        EXPECT_EQ(PcMemSize(values[i].pool), lengths[i]) << names[i];
    }
    // Grown straight through the memory handle and written to its end: the neighbours keep theirs.
    ASSERT_EQ(PcMemRealloc(values[1].pool, 40), NOERROR);
    std::memset((unsigned char*)PcMemLock(values[1].pool) + lengths[1], '!', 40 - lengths[1]);
    PcMemUnlock(values[1].pool);
    EXPECT_EQ(Bytes(values[2], lengths[2]), (std::vector<unsigned char>{0, 5, 'T', 'h', 'i', 'r', 'd'}));
    BLOCKID moved = values[0];
    ASSERT_EQ(PcItemValueRealloc(items[0], &moved, 3), NOERROR);
    EXPECT_EQ(Bytes(values[2], lengths[2]), (std::vector<unsigned char>{0, 5, 'T', 'h', 'i', 'r', 'd'}));

    // Deleting one while another's value is locked; closing while one is locked leaves that one to
    // its holder.
    const unsigned char* held = (const unsigned char*)PcMemLock(values[2].pool);
    ASSERT_EQ(PcItemDelete(note, "Second", 6), NOERROR);
    EXPECT_EQ(PcMemSize(values[1].pool), 0u);
    ASSERT_EQ(PcNoteClose(note), NOERROR);
    EXPECT_EQ(std::memcmp(held + 2, "Third", 5), 0);
    EXPECT_EQ(PcMemSize(values[0].pool), 0u);
    EXPECT_TRUE(PcMemUnlock(values[2].pool));
    EXPECT_EQ(PcMemFree(values[2].pool), NOERROR);
}

TEST_F(NoteTest, AppendBlockAdoptsTheCallersBlock)
{
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    MEMHANDLE block;
    ASSERT_EQ(PcMemAlloc(MEM_SHARE, 16, &block), NOERROR);
    unsigned char* p = (unsigned char*)PcMemLock(block);
    const unsigned char value[] = {0x00, 0x05, 'a', 'd', 'o', 'p', 't'};
    std::memcpy(p + 4, value, sizeof value);
    PcMemUnlock(block);
    BLOCKID item;
    ASSERT_EQ(PcItemAppendBlock(note, 0, "Adopted", 7, BLOCKID{block, 4}, sizeof value, &item), NOERROR);
    BLOCKID got;
    DWORD length;
    WORD type;
    ASSERT_EQ(PcItemInfo(note, "Adopted", 7, nullptr, &type, &got, &length), NOERROR);
    EXPECT_EQ(got.pool, block) << "the value stays in the caller's block";
    EXPECT_EQ(got.offset, 4);
    EXPECT_EQ(type, TYPE_TEXT);
    EXPECT_EQ(PcItemAppendBlock(note, 0, "Twice", 5, BLOCKID{block, 4}, sizeof value, nullptr), ERR_ITEM_INVALID_BLOCK);
    EXPECT_EQ(PcItemAppendBlock(note, 0, "Beyond", 6, BLOCKID{block, 12}, 8, nullptr), ERR_ITEM_INVALID_BLOCK);
    char text[16];
    EXPECT_EQ(PcItemGetText(note, "Adopted", text, sizeof text), 5);
    EXPECT_STREQ(text, "adopt");
    // Moving it out of the shared block gives it one of its own, the leading bytes kept.
    ASSERT_EQ(PcItemValueRealloc(item, &got, 9), NOERROR);
    EXPECT_NE(got.pool, block);
    EXPECT_EQ(PcMemSize(block), 0u) << "the adopted block was the note's to free";
    EXPECT_EQ(PcItemGetText(note, "Adopted", text, 6), 5);
    EXPECT_STREQ(text, "adopt");
    MEMHANDLE second;
    ASSERT_EQ(PcMemAlloc(0, 4, &second), NOERROR);
    std::memcpy(PcMemLock(second), "\x00\x05hi", 4);
    PcMemUnlock(second);
    ASSERT_EQ(PcItemAppendBlock(note, 0, "Second", 6, BLOCKID{second, 0}, 4, nullptr), NOERROR);
    // A value still locked when its note closes stays with its holder; the item is gone.
    BLOCKID held, heldItem;
    ASSERT_EQ(PcItemInfo(note, "Adopted", 7, &heldItem, nullptr, &held, nullptr), NOERROR);
    PcMemLock(held.pool);
    PcNoteClose(note);
    EXPECT_EQ(PcMemSize(second), 0u) << "closing the note frees the blocks it adopted";
    EXPECT_NE(PcMemSize(held.pool), 0u);
    BLOCKID moved = held;
    EXPECT_EQ(PcItemValueRealloc(heldItem, &moved, 4), ERR_ITEM_INVALID_BLOCK);
    PcMemUnlock(held.pool);
    EXPECT_EQ(PcMemFree(held.pool), NOERROR);
}

/* The copying append tells the new item's block and its value's block at once: a caller that
 * trusts them instead of asking the note again must get exactly what the note holds. */
TEST_F(NoteTest, AppendCopyKeepsACopyAndTellsBothBlocks)
{
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "Copied", 6, TYPE_TEXT, "old", 3), NOERROR);
    unsigned char value[] = {0x00, 0x05, 'c', 'o', 'p', 'y'};
    BLOCKID item{}, block{};
    ASSERT_EQ(PcItemAppendCopy(note, 0, "Copied", 6, value, sizeof value, &item, &block), NOERROR);
    value[2] = 'X';  // the note holds a copy, not the caller's bytes
    char name[16];
    WORD namelength = 0, type = 0;
    BLOCKID got{};
    DWORD length = 0;
    ASSERT_EQ(PcItemQuery(note, item, name, sizeof name, &namelength, nullptr, &type, &got, &length), NOERROR);
    EXPECT_EQ(std::string(name, namelength), "Copied");
    EXPECT_EQ(type, TYPE_TEXT);
    EXPECT_EQ(got.pool, block.pool);
    EXPECT_EQ(got.offset, block.offset);
    EXPECT_EQ(length, sizeof value);
    EXPECT_EQ(Bytes(block, length), (std::vector<unsigned char>{0x00, 0x05, 'c', 'o', 'p', 'y'}));
    std::vector<Seen> all = Walk(note);
    ASSERT_EQ(all.size(), 2u) << "appended after the item of the same name, not over it";
    EXPECT_EQ(all[1].value, Bytes(block, length));
    // Either block may be left untold.
    ASSERT_EQ(PcItemAppendCopy(note, 0, "Bare", 4, value, sizeof value, nullptr, nullptr), NOERROR);

    struct Refused {
        const char* why;
        const char* name;
        WORD namelength;
        const void* value;
        DWORD length;
        WORD flags;
        STATUS status;
    };
    const unsigned char composite[] = {0x01, 0x00, 0x01, 0x02};
    std::vector<unsigned char> big(MAXVALUELENGTH + 1, 0);
    std::vector<unsigned char> summary(40000, 0);
    summary[1] = 0x05;
    std::string longName(256, 'n');
    const Refused refused[] = {
        {"no name", "", 0, value, sizeof value, 0, ERR_ITEM_NAME},
        {"a name too long", longName.c_str(), 256, value, sizeof value, 0, ERR_ITEM_NAME},
        {"no type word", "Short", 5, value, 1, 0, ERR_ITEM_VALUE},
        {"no bytes", "Null", 4, nullptr, 4, 0, ERR_NOTE_NULL_ARGUMENT},
        {"too large", "Huge", 4, big.data(), (DWORD)big.size(), 0, ERR_ITEM_TOO_LARGE},
        {"composite in the summary", "Body", 4, composite, sizeof composite, ITEM_SUMMARY, ERR_NOT_SUMMARY},
    };
    for (const Refused& r : refused) {
        BLOCKID untouched{7, 7};
        EXPECT_EQ(PcItemAppendCopy(note, r.flags, r.name, r.namelength, r.value, r.length, nullptr, &untouched),
                  r.status)
            << r.why;
        EXPECT_EQ(untouched.pool, 7) << r.why;
    }
    ASSERT_EQ(PcItemAppendCopy(note, ITEM_SUMMARY, "Big1", 4, summary.data(), (DWORD)summary.size(), nullptr, nullptr),
              NOERROR);
    EXPECT_EQ(PcItemAppendCopy(note, ITEM_SUMMARY, "Big2", 4, summary.data(), (DWORD)summary.size(), nullptr, nullptr),
              ERR_NOT_SUMMARY)
        << "the summary's limit counts what it holds already";
    EXPECT_EQ(Walk(note).size(), 4u) << "nothing refused was appended";
    // The note frees the copies with itself.
    PcNoteClose(note);
    EXPECT_EQ(PcMemSize(block.pool), 0u);
}

/* A run of new notes on one handle takes each next id from what its last commit wrote, without
 * reading the database row: another handle's commit in between (a save or a deletion) and a
 * delayed commit must each still leave every note an id of its own. */
TEST_F(NoteTest, NewNotesOfTwoHandlesOnOneFileNeverShareAnId)
{
    DBHANDLE other = NULLHANDLE;
    ASSERT_EQ(PcDbOpen("notes.vdx", &other), NOERROR);
    auto save = [](DBHANDLE in, WORD flags) {
        NOTEHANDLE note;
        EXPECT_EQ(PcNoteCreate(in, &note), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "Subject", "s", 1), NOERROR);
        EXPECT_EQ(PcNoteUpdate(note, flags), NOERROR);
        NOTEID id = 0;
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
        return id;
    };
    std::set<NOTEID> ids;
    const struct {
        bool other;
        WORD flags;
    } order[] = {{false, 0}, {false, 0}, {true, 0}, {false, UPDATE_NOCOMMIT}, {true, UPDATE_NOCOMMIT},
                 {true, 0},  {false, 0}, {false, 0}};
    for (const auto& step : order) {
        NOTEID id = save(step.other ? other : db, step.flags);
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(ids.insert(id).second) << "note id " << id << " given twice";
    }
    NOTEID gone = save(db, 0);
    ASSERT_TRUE(ids.insert(gone).second);
    ASSERT_EQ(PcNoteDelete(other, gone, 0), NOERROR);
    EXPECT_TRUE(ids.insert(save(db, 0)).second) << "the other handle's deletion came in between";
    EXPECT_TRUE(ids.insert(save(other, 0)).second);
    PcDbClose(other);
}

/* A forked child carries its parent's generator of universal ids: its new notes must still take
 * ids of their own, not the ones the parent's next notes take. */
TEST_F(NoteTest, AForkedChildsNewNotesTakeUniversalIdsOfTheirOwn)
{
    auto newUnid = [this](ORIGINATORID* oid) {
        NOTEHANDLE note;
        if (PcNoteCreate(db, &note) != NOERROR)
            return false;
        bool got = PcNoteInfoGet(note, NOTE_OID, oid) == NOERROR;
        PcNoteClose(note);
        return got;
    };
    ORIGINATORID seeded{};
    ASSERT_TRUE(newUnid(&seeded));  // the generator is made and seeded before the fork
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ORIGINATORID oid{};
        bool sent = newUnid(&oid) && write(pipeEnds[1], &oid.file, sizeof oid.file) == (ssize_t)sizeof oid.file;
        _exit(sent ? 0 : 1);
    }
    close(pipeEnds[1]);
    // Limits for a child that never writes nor ends (a lock it was forked with held), not speed checks.
    TIMEDATE childFile{};
    bool read = qdtest::ReadWithin(pipeEnds[0], &childFile, sizeof childFile, std::chrono::minutes(1)) ==
                (ssize_t)sizeof childFile;
    close(pipeEnds[0]);
    qdtest::ChildEnd end = qdtest::WaitForChildWithin(child, std::chrono::minutes(1));
    ASSERT_TRUE(read && end.Succeeded()) << (end.killed ? "the child never ended" : "") << end.how;
    ORIGINATORID mine{};
    ASSERT_TRUE(newUnid(&mine));
    EXPECT_FALSE(childFile.time == mine.file.time && childFile.date == mine.file.date)
        << "the child's first new note took the parent's next universal id";
}

TEST_F(NoteTest, DeletingItemsAndTheSummaryRefusal)
{
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    for (const char* name : {"A", "B", "A", "C"})
        ASSERT_EQ(PcItemAppend(note, 0, name, 1, TYPE_TEXT, name, 1), NOERROR);
    BLOCKID b;
    ASSERT_EQ(PcItemInfo(note, "B", 1, &b, nullptr, nullptr, nullptr), NOERROR);
    EXPECT_EQ(PcItemDeleteBlock(note, b), NOERROR);
    EXPECT_EQ(PcItemDeleteBlock(note, b), ERR_ITEM_INVALID_BLOCK);
    EXPECT_EQ(PcItemDelete(note, "a", 1), NOERROR) << "every item of the name";
    EXPECT_EQ(PcItemDelete(note, "A", 1), ERR_ITEM_NOT_FOUND);
    std::vector<Seen> left = Walk(note);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "C");

    const unsigned char record[4] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Body", 4, TYPE_COMPOSITE, record, 4), ERR_NOT_SUMMARY);
    EXPECT_EQ(PcItemAppend(note, 0, "Body", 4, TYPE_COMPOSITE, record, 4), NOERROR) << "the retry without the flag";
    std::vector<unsigned char> big(40000, 'x');
    EXPECT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Big1", 4, TYPE_TEXT, big.data(), (DWORD)big.size()), NOERROR);
    EXPECT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Big2", 4, TYPE_TEXT, big.data(), (DWORD)big.size()), ERR_NOT_SUMMARY);
    EXPECT_EQ(PcItemAppend(note, 0, "Huge", 4, TYPE_TEXT, big.data(), 0xFFFE), ERR_ITEM_TOO_LARGE);
    EXPECT_EQ(PcItemAppend(note, 0, "", 0, TYPE_TEXT, "x", 1), ERR_ITEM_NAME);
    std::string longName(256, 'n');
    EXPECT_EQ(PcItemAppend(note, 0, longName.c_str(), 256, TYPE_TEXT, "x", 1), ERR_ITEM_NAME);
    PcNoteClose(note);
    EXPECT_EQ(PcNoteClose(note), ERR_NOTE_INVALID_HANDLE);
}

/* A replace of every item of a name by one value happens whole or not at all: every refusal leaves
 * each item of the note, values, flags and order, where it was. */
TEST_F(NoteTest, ReplacingEveryItemOfANameIsAllOrNothing)
{
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    for (const char* name : {"A", "B", "a", "C"})
        ASSERT_EQ(PcItemAppend(note, 0, name, 1, TYPE_TEXT, name, 1), NOERROR);
    const std::vector<unsigned char> value = TextList({"new"});
    const std::vector<Seen> before = Walk(note);
    BLOCKID first{}, second{}, secondValue{};
    ASSERT_EQ(PcItemInfo(note, "A", 1, &first, nullptr, nullptr, nullptr), NOERROR);
    ASSERT_EQ(PcItemInfoNext(note, first, "A", 1, &second, nullptr, &secondValue, nullptr), NOERROR);

    struct Refusal {
        const char* what;
        WORD flags;
        std::vector<unsigned char> value;
        STATUS status;
        bool lockSecond;
    } refusals[] = {
        {"the second old value locked by a reader", 0, value, ERR_MEM_LOCKED, true},
        {"a summary value the summary cannot take", ITEM_SUMMARY, TextList({std::string(64000, 's')}),
         ERR_NOT_SUMMARY, false},
        {"rich text as a summary value", ITEM_SUMMARY, {0x01, 0x00, 0x01, 0x02}, ERR_NOT_SUMMARY, false},
        {"a value too large", 0, std::vector<unsigned char>(0x10000, 0), ERR_ITEM_TOO_LARGE, false},
        {"a value without its type word", 0, {0x05}, ERR_ITEM_VALUE, false},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        if (r.lockSecond) {
            ASSERT_NE(PcMemLock(secondValue.pool), nullptr);
        }
        BLOCKID item{1, 0}, stored{1, 0};
        EXPECT_EQ(PcItemReplaceAll(note, r.flags, "A", 1, r.value.data(), (DWORD)r.value.size(), &item, &stored),
                  r.status);
        if (r.lockSecond)
            PcMemUnlock(secondValue.pool);
        EXPECT_EQ(Walk(note), before);
    }
    EXPECT_EQ(PcItemReplaceAll(note, 0, "A", 0, value.data(), (DWORD)value.size(), nullptr, nullptr), ERR_ITEM_NAME);
    EXPECT_EQ(PcItemReplaceAll(note, 0, "A", 1, nullptr, 4, nullptr, nullptr), ERR_NOTE_NULL_ARGUMENT);
    EXPECT_EQ(Walk(note), before);

    BLOCKID item{}, stored{};
    ASSERT_EQ(PcItemReplaceAll(note, ITEM_SUMMARY, "a", 1, value.data(), (DWORD)value.size(), &item, &stored), NOERROR);
    std::vector<Seen> after = Walk(note);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].name, "B");
    EXPECT_EQ(after[1].name, "C");
    EXPECT_EQ(after[2], (Seen{"a", ITEM_SUMMARY, value})) << "one new item, last, under the name as given";
    // The blocks told are the new item's and its value's.
    BLOCKID found{}, foundValue{};
    DWORD length = 0;
    ASSERT_EQ(PcItemInfo(note, "A", 1, &found, nullptr, &foundValue, &length), NOERROR);
    EXPECT_EQ(found.pool, item.pool);
    EXPECT_EQ(foundValue.pool, stored.pool);
    EXPECT_EQ(length, value.size());
    EXPECT_EQ(PcItemDeleteBlock(note, first), ERR_ITEM_INVALID_BLOCK) << "the old items are gone";
    // A name without items gets its one item at the end.
    ASSERT_EQ(PcItemReplaceAll(note, 0, "D", 1, value.data(), (DWORD)value.size(), nullptr, nullptr), NOERROR);
    EXPECT_EQ(Walk(note).back().name, "D");
    PcNoteClose(note);
}

/* Calls on a note find it quickly again through what the calling thread remembers of its last
 * call; a close or a move, on this thread or another, must make that memory count for nothing (a
 * stale note read after its close is a use after free, which ASan reports). */
TEST_F(NoteTest, ACallAfterACloseOrAMoveSeesTheNoteAsItIsNow)
{
    DBHANDLE other = Create("other.vdx");
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    ASSERT_EQ(PcItemSetText(note, "Subject", "moving", 0xFFFF), NOERROR);
    ASSERT_EQ(PcItemInfo(note, "Subject", 7, nullptr, nullptr, nullptr, nullptr), NOERROR);
    ASSERT_EQ(PcNoteInfoSet(note, NOTE_DB, &other), NOERROR);
    DBHANDLE now = NULLHANDLE;
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_DB, &now), NOERROR);
    EXPECT_EQ(now, other);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    NOTEID id = 0;
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
    ASSERT_EQ(PcNoteClose(note), NOERROR);
    EXPECT_EQ(PcItemInfo(note, "Subject", 7, nullptr, nullptr, nullptr, nullptr), ERR_NOTE_INVALID_HANDLE);
    EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), ERR_NOTE_INVALID_HANDLE);

    // Closed by another thread after this one's last call on it.
    ASSERT_EQ(PcNoteOpen(other, id, 0, &note), NOERROR);
    char text[16];
    EXPECT_EQ(PcItemGetText(note, "Subject", text, sizeof text), 6);
    std::thread([note] { EXPECT_EQ(PcNoteClose(note), NOERROR); }).join();
    EXPECT_EQ(PcItemGetText(note, "Subject", text, sizeof text), 0);
    EXPECT_EQ(PcItemInfo(note, "Subject", 7, nullptr, nullptr, nullptr, nullptr), ERR_NOTE_INVALID_HANDLE);
    PcDbClose(other);
}

TEST_F(NoteTest, TextOfTextsAndLists)
{
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    auto list = TextList({"first", "second entry", "3"});
    ASSERT_EQ(PcItemAppend(note, 0, "$TITLE", 6, TYPE_TEXT_LIST, list.data() + 2, (DWORD)list.size() - 2), NOERROR);
    ASSERT_EQ(PcItemSetText(note, "$Flags", "FG3", 0xFFFF), NOERROR);
    char buf[129];
    EXPECT_EQ(PcItemGetText(note, "$TITLE", buf, sizeof buf), 5) << "a list gives its first entry";
    EXPECT_STREQ(buf, "first");
    EXPECT_EQ(PcItemTextCount(note, "$TITLE"), 3);
    EXPECT_EQ(PcItemTextEntry(note, "$TITLE", 1, buf, sizeof buf), 12);
    EXPECT_STREQ(buf, "second entry");
    EXPECT_EQ(PcItemTextEntry(note, "$TITLE", 3, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(PcItemTextEntry(note, "$TITLE", 1, buf, 4), 3) << "cut to the buffer";
    EXPECT_STREQ(buf, "sec");
    EXPECT_EQ(PcItemGetText(note, "$Flags", buf, 32), 3);
    EXPECT_STREQ(buf, "FG3");
    EXPECT_EQ(PcItemTextCount(note, "$Flags"), 1);
    EXPECT_EQ(PcItemGetText(note, "Missing", buf, sizeof buf), 0);
    EXPECT_EQ(PcItemTextCount(note, "Missing"), 0);
    // Setting a text replaces every item of the name.
    ASSERT_EQ(PcItemSetText(note, "$TITLE", "abc|alias", 3), NOERROR);
    EXPECT_EQ(PcItemTextCount(note, "$TITLE"), 1);
    EXPECT_EQ(PcItemGetText(note, "$TITLE", buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "abc");
    WORD flags = 0;
    BLOCKID item;
    ASSERT_EQ(PcItemInfo(note, "$TITLE", 6, &item, nullptr, nullptr, nullptr), NOERROR);
    ASSERT_EQ(PcItemQuery(note, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr), NOERROR);
    EXPECT_EQ(flags, ITEM_SUMMARY);
    PcNoteClose(note);
}

TEST_F(NoteTest, TheAuthorIsTheFirstNameOfUpdatedBy)
{
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    char name[64];
    WORD length = 99;
    EXPECT_EQ(ERR(PcNoteGetAuthor(note, name, sizeof name, &length, 0)), ERR_ITEM_NOT_FOUND);
    EXPECT_EQ(length, 0u);
    auto list = TextList({"CN=Ann/O=Org", "CN=Bob/O=Org"});
    ASSERT_EQ(PcItemAppend(note, ITEM_NAMES, "$UpdatedBy", 10, TYPE_TEXT_LIST, list.data() + 2,
                           (DWORD)list.size() - 2), NOERROR);
    ASSERT_EQ(PcNoteGetAuthor(note, name, sizeof name, &length, 0), NOERROR);
    EXPECT_EQ(std::string(name, length), "CN=Ann/O=Org");
    ASSERT_EQ(PcNoteGetAuthor(note, name, 3, &length, 0), NOERROR) << "cut to the buffer";
    EXPECT_EQ(std::string(name, length), "CN=");

    // A list whose lengths run past its value names nobody.
    ASSERT_EQ(PcItemDelete(note, "$UpdatedBy", 10), NOERROR);
    const BYTE damaged[] = {1, 0, 40, 0, 'C', 'N'};
    ASSERT_EQ(PcItemAppend(note, 0, "$UpdatedBy", 10, TYPE_TEXT_LIST, damaged, sizeof damaged), NOERROR);
    EXPECT_EQ(ERR(PcNoteGetAuthor(note, name, sizeof name, &length, 0)), ERR_ITEM_NOT_FOUND);
    PcNoteClose(note);
}

TEST_F(NoteTest, UpdatesCountTheSequenceAndMoveTheModifiedTime)
{
    NOTEID id = SaveNew("v1");
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
    ORIGINATORID before{};
    TIMEDATE modified1{}, modified2{}, added{};
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_OID, &before), NOERROR);
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_MODIFIED, &modified1), NOERROR);
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ADDED_TO_FILE, &added), NOERROR);
    EXPECT_EQ(before.sequence, 1u);
    ASSERT_EQ(PcItemSetText(note, "Subject", "v2", 0xFFFF), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, UPDATE_NOCOMMIT), NOERROR);
    ORIGINATORID after{};
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_OID, &after), NOERROR);
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_MODIFIED, &modified2), NOERROR);
    EXPECT_EQ(after.sequence, 2u);
    EXPECT_EQ(std::memcmp(&after, &before, 16), 0);
    EXPECT_TRUE(modified2.date > modified1.date || (modified2.date == modified1.date && modified2.time > modified1.time));
    EXPECT_EQ(std::memcmp(&after.sequenceTime, &modified2, sizeof modified2), 0);
    PcNoteClose(note);

    ORIGINATORID looked{};
    TIMEDATE lookedModified{};
    WORD noteclass = 0;
    ASSERT_EQ(PcNoteLookupById(db, id, &looked, &lookedModified, &noteclass), NOERROR);
    EXPECT_EQ(std::memcmp(&looked, &after, sizeof looked), 0);
    EXPECT_EQ(std::memcmp(&lookedModified, &modified2, sizeof modified2), 0);
    EXPECT_EQ(noteclass, NOTE_CLASS_DOCUMENT);
    TIMEDATE dataModified{}, designModified{};
    ASSERT_EQ(PcDbModifiedTimes(db, &dataModified, &designModified), NOERROR);
    EXPECT_EQ(std::memcmp(&dataModified, &modified2, sizeof modified2), 0);
}

TEST_F(NoteTest, DeletionLeavesAStub)
{
    NOTEID id = SaveNew("doomed");
    ORIGINATORID oid{};
    ASSERT_EQ(PcNoteLookupById(db, id, &oid, nullptr, nullptr), NOERROR);
    ASSERT_EQ(PcNoteDelete(db, id, 0), NOERROR);
    EXPECT_EQ(PcNoteDelete(db, id, 0), ERR_NOTE_DELETED);
    EXPECT_EQ(PcNoteDelete(db, 0, 0), ERR_NOTE_NOT_FOUND) << "id 0 is tolerated";
    ORIGINATORID stub{};
    WORD noteclass = 0;
    EXPECT_EQ(PcNoteLookupById(db, id, &stub, nullptr, &noteclass), ERR_NOTE_DELETED);
    EXPECT_EQ(std::memcmp(&stub, &oid, 16), 0);
    EXPECT_EQ(stub.sequence, oid.sequence + 1) << "a deletion is a change replication carries";
    EXPECT_EQ(noteclass, NOTE_CLASS_DOCUMENT);
    UNID unid{oid.file, oid.note};
    NOTEID found = 0;
    EXPECT_EQ(PcNoteLookupByUnid(db, &unid, &found, nullptr, nullptr, nullptr), ERR_NOTE_DELETED);
    EXPECT_EQ(found, id) << "the id is stored even for a deleted note";
    NOTEHANDLE note = 7;
    EXPECT_EQ(PcNoteOpen(db, id, 0, &note), ERR_NOTE_NOT_FOUND);
    EXPECT_EQ(note, NULLHANDLE);
    EXPECT_EQ(PcNoteOpen(db, id | NOTEID_DELETED, 0, &note), ERR_NOTE_NOT_FOUND);
    EXPECT_EQ(PcNoteOpen(db, 4000, 0, &note), ERR_NOTE_NOT_FOUND);
    EXPECT_EQ(PcNoteLookupById(db, 4000, nullptr, nullptr, nullptr), ERR_NOTE_NOT_FOUND);
    // Ids are never reused.
    EXPECT_GT(SaveNew("next"), id);
}

TEST_F(NoteTest, SpecialNotesAndTheIconAlias)
{
    NOTEID icon = SaveNew("icon", SPECIAL_ID_NOTE | NOTE_CLASS_ICON);
    NOTEID form = SaveNew("form", SPECIAL_ID_NOTE | NOTE_CLASS_FORM);
    NOTEID id = 0;
    EXPECT_EQ(PcDbSpecialNoteId(db, SPECIAL_ID_NOTE | NOTE_CLASS_ICON, &id), NOERROR);
    EXPECT_EQ(id, icon);
    EXPECT_EQ(PcDbSpecialNoteId(db, SPECIAL_ID_NOTE | NOTE_CLASS_FORM, &id), NOERROR);
    EXPECT_EQ(id, form);
    EXPECT_EQ(PcDbSpecialNoteId(db, SPECIAL_ID_NOTE | NOTE_CLASS_VIEW, &id), 578);
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteOpen(db, NOTE_ID_ICON, 0, &note), NOERROR);
    NOTEID opened = 0;
    WORD noteclass = 0;
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &opened), NOERROR);
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_CLASS, &noteclass), NOERROR);
    EXPECT_EQ(opened, icon);
    EXPECT_EQ(noteclass, SPECIAL_ID_NOTE | NOTE_CLASS_ICON);
    PcNoteClose(note);
    // A second default form takes the place of the first, which stays as an ordinary form.
    NOTEID second = SaveNew("form 2", SPECIAL_ID_NOTE | NOTE_CLASS_FORM);
    EXPECT_EQ(PcDbSpecialNoteId(db, SPECIAL_ID_NOTE | NOTE_CLASS_FORM, &id), NOERROR);
    EXPECT_EQ(id, second);
    EXPECT_EQ(PcNoteLookupById(db, form, nullptr, nullptr, &noteclass), NOERROR);
    EXPECT_EQ(noteclass, NOTE_CLASS_FORM);
    ASSERT_EQ(PcNoteDelete(db, second, 0), NOERROR);
    EXPECT_EQ(PcDbSpecialNoteId(db, SPECIAL_ID_NOTE | NOTE_CLASS_FORM, &id), 578);
}

TEST_F(NoteTest, DuplicateAndCopyKeepTheIdentity)
{
    NOTEID id = SaveNew("original");
    NOTEHANDLE note, copy;
    ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
    ASSERT_EQ(PcNoteDuplicate(note, &copy), NOERROR);
    EXPECT_EQ(Walk(copy), Walk(note));
    BLOCKID v1, v2;
    ASSERT_EQ(PcItemInfo(note, "Subject", 7, nullptr, nullptr, &v1, nullptr), NOERROR);
    ASSERT_EQ(PcItemInfo(copy, "Subject", 7, nullptr, nullptr, &v2, nullptr), NOERROR);
    EXPECT_NE(v1.pool, v2.pool) << "the copy's values are its own";
    // The copy as a new note of another database, with a new identity.
    DBHANDLE other = Create("other.vdx");
    ORIGINATORID fresh{};
    ASSERT_EQ(PcDbNewOid(other, &fresh), NOERROR);
    ASSERT_EQ(PcNoteInfoSet(copy, NOTE_OID, &fresh), NOERROR);
    ASSERT_EQ(PcNoteInfoSet(copy, NOTE_ID, nullptr), NOERROR);
    ASSERT_EQ(PcNoteInfoSet(copy, NOTE_DB, &other), NOERROR);
    ASSERT_EQ(PcNoteUpdate(copy, 0), NOERROR);
    NOTEID copyId = 0;
    ASSERT_EQ(PcNoteInfoGet(copy, NOTE_ID, &copyId), NOERROR);
    PcNoteClose(copy);
    PcNoteClose(note);
    NOTEHANDLE check;
    ASSERT_EQ(PcNoteOpen(other, copyId, 0, &check), NOERROR);
    char buf[32];
    EXPECT_EQ(PcItemGetText(check, "Subject", buf, sizeof buf), 8);
    PcNoteClose(check);

    // PcNoteCopyToDb keeps universal id and sequence; copying again replaces the copy.
    NOTEID copied = 0, again = 0;
    ASSERT_EQ(PcNoteCopyToDb(db, nullptr, nullptr, id, other, nullptr, nullptr, 0, &copied), NOERROR);
    ASSERT_EQ(PcNoteCopyToDb(db, nullptr, nullptr, id, other, nullptr, nullptr, 0, &again), NOERROR);
    EXPECT_EQ(copied, again);
    ORIGINATORID a{}, b{};
    ASSERT_EQ(PcNoteLookupById(db, id, &a, nullptr, nullptr), NOERROR);
    ASSERT_EQ(PcNoteLookupById(other, copied, &b, nullptr, nullptr), NOERROR);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(PcNoteCopyToDb(db, nullptr, nullptr, 4000, other, nullptr, nullptr, 0, nullptr), 582);
    PcDbClose(other);
}

// A new note's universal id that has gone anywhere (a duplicate handle, read out and given to
// another note, a save before its id was cleared) may be stored by then: each save looks it up and
// replaces the stored note of that id, where a second note of the same id would be refused.
TEST_F(NoteTest, ANewNotesUniversalIdPassedOnStillReplacesTheStoredOne)
{
    struct Case {
        const char* name;
        // Gives the other handle that stores the id before `made` does (or stores `made` itself).
        std::function<NOTEHANDLE(NOTEHANDLE made)> passOn;
    };
    const Case cases[] = {
        {"a duplicate of the unsaved note",
         [](NOTEHANDLE made) {
             NOTEHANDLE copy = NULLHANDLE;
             EXPECT_EQ(PcNoteDuplicate(made, &copy), NOERROR);
             return copy;
         }},
        {"its universal id read out and set on another new note",
         [this](NOTEHANDLE made) {
             ORIGINATORID oid{};
             EXPECT_EQ(PcNoteInfoGet(made, NOTE_OID, &oid), NOERROR);
             NOTEHANDLE other = NULLHANDLE;
             EXPECT_EQ(PcNoteCreate(db, &other), NOERROR);
             EXPECT_EQ(PcNoteInfoSet(other, NOTE_OID, &oid), NOERROR);
             return other;
         }},
        {"saved, then made a new note again", [](NOTEHANDLE) { return NOTEHANDLE(NULLHANDLE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NOTEHANDLE made = NULLHANDLE;
        ASSERT_EQ(PcNoteCreate(db, &made), NOERROR);
        ASSERT_EQ(PcItemSetText(made, "Subject", "first", 0xFFFF), NOERROR);
        NOTEHANDLE other = c.passOn(made);
        NOTEID first = 0, second = 0;
        if (other) {
            ASSERT_EQ(PcItemSetText(other, "Subject", "other", 0xFFFF), NOERROR);
            ASSERT_EQ(PcNoteUpdate(other, 0), NOERROR);
            ASSERT_EQ(PcNoteInfoGet(other, NOTE_ID, &first), NOERROR);
            PcNoteClose(other);
        } else {
            ASSERT_EQ(PcNoteUpdate(made, 0), NOERROR);
            ASSERT_EQ(PcNoteInfoGet(made, NOTE_ID, &first), NOERROR);
            ASSERT_EQ(PcNoteInfoSet(made, NOTE_ID, nullptr), NOERROR);
        }
        ASSERT_EQ(PcItemSetText(made, "Subject", "last", 0xFFFF), NOERROR);
        ASSERT_EQ(PcNoteUpdate(made, UPDATE_FORCE), NOERROR);
        ASSERT_EQ(PcNoteInfoGet(made, NOTE_ID, &second), NOERROR);
        PcNoteClose(made);
        EXPECT_EQ(second, first) << "the stored note of that universal id is replaced";
        NOTEHANDLE check = NULLHANDLE;
        ASSERT_EQ(PcNoteOpen(db, first, 0, &check), NOERROR);
        char text[16] = {};
        PcItemGetText(check, "Subject", text, sizeof text);
        EXPECT_STREQ(text, "last");
        PcNoteClose(check);
    }
}

TEST_F(NoteTest, ResponsesFollowTheRefItem)
{
    NOTEID parent = SaveNew("parent");
    ORIGINATORID oid{};
    ASSERT_EQ(PcNoteLookupById(db, parent, &oid, nullptr, nullptr), NOERROR);
    std::vector<NOTEID> children;
    for (int i = 0; i < 3; ++i) {
        NOTEHANDLE child;
        ASSERT_EQ(PcNoteCreate(db, &child), NOERROR);
        unsigned char ref[2 + 16];
        ref[0] = 1, ref[1] = 0;
        void* cursor = ref + 2;
        UNID unid{oid.file, oid.note};
        PcOdsWrite(&cursor, ODS_UNID, &unid, 1);
        ASSERT_EQ(PcItemAppend(child, ITEM_SUMMARY, "$REF", 4, TYPE_NOTEREF_LIST, ref, sizeof ref), NOERROR);
        ASSERT_EQ(PcNoteUpdate(child, 0), NOERROR);
        NOTEID id, up;
        ASSERT_EQ(PcNoteInfoGet(child, NOTE_ID, &id), NOERROR);
        ASSERT_EQ(PcNoteInfoGet(child, NOTE_PARENT_NOTEID, &up), NOERROR);
        EXPECT_EQ(up, parent);
        children.push_back(id);
        PcNoteClose(child);
    }
    ASSERT_EQ(PcNoteDelete(db, children[1], 0), NOERROR);
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteOpen(db, parent, OPEN_RESPONSE_ID_TABLE, &note), NOERROR);
    DWORD count = 0;
    IDTABLEHANDLE table = NULLHANDLE;
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_RESPONSE_COUNT, &count), NOERROR);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_RESPONSES, &table), NOERROR);
    EXPECT_EQ(IDEntries(table), 2u);
    EXPECT_TRUE(PcIdTableContains(table, children[0]));
    EXPECT_TRUE(PcIdTableContains(table, children[2]));
    PcNoteClose(note);
    EXPECT_EQ(IDEntries(table), 0u) << "the table belonged to the note";

    // A response keeps its deleted parent when saved again: one saved before the deletion and one
    // saved after it are the same orphan, not a hidden response and a new main topic.
    ASSERT_EQ(PcNoteDelete(db, parent, 0), NOERROR);
    NOTEHANDLE child;
    ASSERT_EQ(PcNoteOpen(db, children[0], 0, &child), NOERROR);
    ASSERT_EQ(PcNoteUpdate(child, UPDATE_FORCE), NOERROR);
    NOTEID up = 0;
    ASSERT_EQ(PcNoteInfoGet(child, NOTE_PARENT_NOTEID, &up), NOERROR);
    EXPECT_EQ(up, parent);
    PcNoteClose(child);
}

TEST_F(NoteTest, ItemCopyTakesAnAttachedObjectIntoAnotherDatabase)
{
    DWORD object = 0;
    ASSERT_EQ(PcDbObjectAlloc(db, 40000, 0, 0, &object), NOERROR);
    MEMHANDLE block;
    ASSERT_EQ(PcMemAlloc(0, 40000, &block), NOERROR);
    unsigned char* p = (unsigned char*)PcMemLock(block);
    for (int i = 0; i < 40000; ++i)
        p[i] = (unsigned char)(i * 7);
    PcMemUnlock(block);
    ASSERT_EQ(PcDbObjectWrite(db, object, block, 0, 40000), NOERROR);
    // A file object item: type 3, object type 0 and the object id, then the rest of the header.
    unsigned char header[6 + 30] = {};
    void* cursor = header + 2;
    PcOdsWrite(&cursor, ODS_DWORD, &object, 1);
    NOTEHANDLE source;
    ASSERT_EQ(PcNoteCreate(db, &source), NOERROR);
    ASSERT_EQ(PcItemAppend(source, ITEM_SUMMARY, "$FILE", 5, TYPE_OBJECT, header, sizeof header), NOERROR);
    BLOCKID item;
    ASSERT_EQ(PcItemInfo(source, "$FILE", 5, &item, nullptr, nullptr, nullptr), NOERROR);

    DBHANDLE other = Create("other.vdx");
    DWORD taken = 0;
    ASSERT_EQ(PcDbObjectAlloc(other, 1, 0, 0, &taken), NOERROR);
    EXPECT_EQ(taken, object) << "object ids are per database, so the copy's must be rewritten";
    struct Case {
        DBHANDLE target;
        bool newObject;
    };
    for (Case c : {Case{db, true}, Case{other, true}}) {
        NOTEHANDLE copy;
        ASSERT_EQ(PcNoteCreate(c.target, &copy), NOERROR);
        ASSERT_EQ(PcItemCopy(copy, item), NOERROR);
        BLOCKID value;
        DWORD length = 0;
        WORD flags = 0, type = 0;
        BLOCKID copied;
        ASSERT_EQ(PcItemInfo(copy, "$FILE", 5, &copied, &type, &value, &length), NOERROR);
        ASSERT_EQ(PcItemQuery(copy, copied, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr), NOERROR);
        EXPECT_EQ(type, TYPE_OBJECT);
        EXPECT_EQ(flags, ITEM_SUMMARY);
        EXPECT_EQ(length, 2 + sizeof header);
        DWORD id = 0;
        const void* in = (const unsigned char*)PcMemLock(value.pool) + value.offset + 4;
        PcOdsRead(&in, ODS_DWORD, &id, 1);
        PcMemUnlock(value.pool);
        EXPECT_EQ(id != object, c.newObject);
        DWORD size = 0;
        ASSERT_EQ(PcDbObjectSize(c.target, id, 0xFFFF, &size, nullptr, nullptr), NOERROR);
        EXPECT_EQ(size, 40000u);
        MEMHANDLE read;
        ASSERT_EQ(PcDbObjectRead(c.target, id, 39990, 10, &read), NOERROR);
        const unsigned char* r = (const unsigned char*)PcMemLock(read);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(r[i], (unsigned char)((39990 + i) * 7));
        PcMemUnlock(read);
        PcMemFree(read);
        PcNoteClose(copy);
    }
    PcMemFree(block);
    PcNoteClose(source);
    PcDbClose(other);
}

namespace {

/* The modified times of a note's items, in order. */
std::vector<TIMEDATE> ItemTimes(NOTEHANDLE note)
{
    std::vector<TIMEDATE> times;
    BLOCKID item;
    for (STATUS status = PcItemInfo(note, nullptr, 0, &item, nullptr, nullptr, nullptr); status == NOERROR;
         status = PcItemInfoNext(note, item, nullptr, 0, &item, nullptr, nullptr, nullptr)) {
        TIMEDATE modified{};
        EXPECT_EQ(PcItemModifiedTime(note, item, 0, &modified), NOERROR);
        times.push_back(modified);
    }
    return times;
}

/* A note of these (name, text) items saved new (its id in `*id`), then opened again as `*note`:
 * its items and their times as stored in `*stored` and `*storedTimes`. */
void SaveAndReopen(DBHANDLE db, const std::vector<std::pair<std::string, std::string>>& items, NOTEID* id,
                   NOTEHANDLE* note, std::vector<Seen>* stored, std::vector<TIMEDATE>* storedTimes)
{
    NOTEHANDLE made;
    ASSERT_EQ(PcNoteCreate(db, &made), NOERROR);
    for (const auto& [name, value] : items)
        ASSERT_EQ(PcItemAppend(made, 0, name.data(), (WORD)name.size(), TYPE_TEXT, value.data(), (DWORD)value.size()),
                  NOERROR);
    ASSERT_EQ(PcNoteUpdate(made, 0), NOERROR);
    ASSERT_EQ(PcNoteInfoGet(made, NOTE_ID, id), NOERROR);
    *stored = Walk(made);
    *storedTimes = ItemTimes(made);
    PcNoteClose(made);
    ASSERT_EQ(PcNoteOpen(db, *id, 0, note), NOERROR);
}

/* The index in `stored` of the item of the same name and occurrence as saved[at] (the second "X"
 * of the saved ones is the second stored "X"), or stored.size() when there is none. */
size_t StoredTwin(const std::vector<Seen>& stored, const std::vector<Seen>& saved, size_t at)
{
    size_t occurrence = 0;
    for (size_t j = 0; j < at; ++j)
        occurrence += saved[j].name == saved[at].name;
    for (size_t i = 0, seen = 0; i < stored.size(); ++i)
        if (stored[i].name == saved[at].name && seen++ == occurrence)
            return i;
    return stored.size();
}

/* Runs statements on the file through a connection of its own. */
void RunSql(const std::filesystem::path& file, const std::string& statements)
{
    sqlite3* sql = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &sql), SQLITE_OK);
    sqlite3_busy_timeout(sql, 5000);
    EXPECT_EQ(sqlite3_exec(sql, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statements;
    sqlite3_close(sql);
}

/* The first column of a query's rows, read through a connection of its own. */
std::vector<long long> Column(const std::filesystem::path& file, const std::string& query)
{
    std::vector<long long> values;
    sqlite3* sql = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &sql), SQLITE_OK);
    sqlite3_busy_timeout(sql, 5000);
    sqlite3_stmt* get = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(sql, query.c_str(), -1, &get, nullptr), SQLITE_OK) << query;
    while (get && sqlite3_step(get) == SQLITE_ROW)
        values.push_back(sqlite3_column_int64(get, 0));
    sqlite3_finalize(get);
    sqlite3_close(sql);
    return values;
}

bool SameTime(const TIMEDATE& a, const TIMEDATE& b)
{
    return a.time == b.time && a.date == b.date;
}

/* The findings of the whole-file check. */
DWORD DamageFound(DBHANDLE db)
{
    DWORD count = 0;
    EXPECT_EQ(PcDbCheck(db, [](void*, WORD, DWORD, const char*) -> STATUS { return NOERROR; }, nullptr, &count),
              NOERROR);
    return count;
}

}  // namespace

/* A save of a stored note rewrites only the item rows that differ from the stored ones at their
 * positions, adds those past them and takes away those past its end: whatever the change, the
 * note reads back as it was saved, each item unchanged at its place keeps its time, and the file
 * checks sound. */
TEST_F(NoteTest, ASaveOfAStoredNoteReadsBackAsSavedWhateverItChanged)
{
    struct Case {
        const char* what;
        std::function<void(NOTEHANDLE)> change;
    };
    const Case cases[] = {
        {"nothing", [](NOTEHANDLE) {}},
        {"one value in the middle", [](NOTEHANDLE n) { ASSERT_EQ(PcItemSetText(n, "C", "changed", 0xFFFF), NOERROR); }},
        // The bytes the note was read with change where they lie: the save compares with what
        // was stored, not with the value it holds.
        {"one value changed in place through its block",
         [](NOTEHANDLE n) {
             BLOCKID value{};
             DWORD length = 0;
             ASSERT_EQ(PcItemInfo(n, "C", 1, nullptr, nullptr, &value, &length), NOERROR);
             ASSERT_EQ(length, 3u);  // the type word and "C"
             auto* bytes = static_cast<unsigned char*>(PcMemLock(value.pool));
             ASSERT_NE(bytes, nullptr);
             bytes[value.offset + 2] = 'Z';
             PcMemUnlock(value.pool);
         }},
        {"an item appended", [](NOTEHANDLE n) { ASSERT_EQ(PcItemAppend(n, 0, "F", 1, TYPE_TEXT, "new", 3), NOERROR); }},
        {"the last item gone", [](NOTEHANDLE n) { ASSERT_EQ(PcItemDelete(n, "E", 1), NOERROR); }},
        {"the first item gone", [](NOTEHANDLE n) { ASSERT_EQ(PcItemDelete(n, "A", 1), NOERROR); }},
        {"two gone, one appended",
         [](NOTEHANDLE n) {
             ASSERT_EQ(PcItemDelete(n, "B", 1), NOERROR);
             ASSERT_EQ(PcItemDelete(n, "E", 1), NOERROR);
             ASSERT_EQ(PcItemAppend(n, 0, "G", 1, TYPE_TEXT, "late", 4), NOERROR);
         }},
        {"one item's flags",
         [](NOTEHANDLE n) {
             BLOCKID item;
             ASSERT_EQ(PcItemInfo(n, "D", 1, &item, nullptr, nullptr, nullptr), NOERROR);
             ASSERT_EQ(PcItemDeleteBlock(n, item), NOERROR);
             ASSERT_EQ(PcItemAppend(n, ITEM_SUMMARY, "D", 1, TYPE_TEXT, "d", 1), NOERROR);
         }},
        // The row at its place keeps its name: its flags alone are rewritten.
        {"the last item's flags",
         [](NOTEHANDLE n) {
             ASSERT_EQ(PcItemDelete(n, "E", 1), NOERROR);
             ASSERT_EQ(PcItemAppend(n, ITEM_SUMMARY, "E", 1, TYPE_TEXT, "E", 1), NOERROR);
         }},
        {"every item",
         [](NOTEHANDLE n) {
             for (const char* name : {"A", "B", "C", "D", "E"})
                 ASSERT_EQ(PcItemSetText(n, name, "all new", 0xFFFF), NOERROR);
         }},
        {"every item gone",
         [](NOTEHANDLE n) {
             for (const char* name : {"A", "B", "C", "D", "E"})
                 ASSERT_EQ(PcItemDelete(n, name, 1), NOERROR);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NOTEID id = 0;
        NOTEHANDLE note;
        std::vector<Seen> stored;
        std::vector<TIMEDATE> storedTimes;
        SaveAndReopen(db, {{"A", "A"}, {"B", "B"}, {"C", "C"}, {"D", "D"}, {"E", "E"}}, &id, &note, &stored,
                      &storedTimes);
        if (HasFatalFailure())
            return;
        c.change(note);
        std::vector<Seen> saved = Walk(note);
        ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
        TIMEDATE modified{};
        ASSERT_EQ(PcNoteInfoGet(note, NOTE_MODIFIED, &modified), NOERROR);
        PcNoteClose(note);

        ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        EXPECT_EQ(Walk(note), saved);
        std::vector<TIMEDATE> times = ItemTimes(note);
        ASSERT_EQ(times.size(), saved.size());
        for (size_t i = 0; i < saved.size(); ++i) {
            size_t twin = StoredTwin(stored, saved, i);
            bool same = twin < stored.size() && stored[twin] == saved[i];
            EXPECT_TRUE(SameTime(times[i], same ? storedTimes[twin] : modified)) << "item " << i;
        }
        PcNoteClose(note);
        EXPECT_EQ(DamageFound(db), 0u);
    }
}

/* An item that only moved (the items after a removed one move up a place, and replacing an item
 * removes it and appends the new one) keeps its modified time: replication and conflict handling
 * read item times, so a time that moves without a change reports one that never happened. The
 * stored counterpart of an item is the one of its name and occurrence (the second "X" is the
 * stored second "X"), wherever either stands. Each case lists the items stored (name=value) and,
 * after the change, which items keep their stored time ('k') and which take the save's ('n'). */
TEST_F(NoteTest, AnItemThatOnlyMovedKeepsItsTime)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> stored;
        std::function<void(NOTEHANDLE)> change;
        std::vector<std::string> names;  // the items after the change, in order
        std::string times;
    };
    auto replace = [](const char* name, std::vector<std::string> values, WORD flags = 0) {
        return [=](NOTEHANDLE n) {
            ASSERT_EQ(PcItemDelete(n, name, (WORD)std::strlen(name)), NOERROR);
            for (const std::string& value : values)
                ASSERT_EQ(PcItemAppend(n, flags, name, (WORD)std::strlen(name), TYPE_TEXT, value.data(),
                                       (DWORD)value.size()),
                          NOERROR);
        };
    };
    const std::vector<std::pair<std::string, std::string>> five = {
        {"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}, {"E", "e"}};
    std::vector<Case> cases = {
        {"the first replaced by its own value", five, replace("A", {"a"}), {"B", "C", "D", "E", "A"}, "kkkkk"},
        {"the first replaced by a new value", five, replace("A", {"new"}), {"B", "C", "D", "E", "A"}, "kkkkn"},
        {"a middle one replaced by its own value", five, replace("C", {"c"}), {"A", "B", "D", "E", "C"}, "kkkkk"},
        {"a middle one replaced by a new value", five, replace("C", {"new"}), {"A", "B", "D", "E", "C"}, "kkkkn"},
        {"the last replaced by a new value", five, replace("E", {"new"}), {"A", "B", "C", "D", "E"}, "kkkkn"},
        {"the first replaced with new flags", five, replace("A", {"a"}, ITEM_SUMMARY), {"B", "C", "D", "E", "A"},
         "kkkkn"},
        {"a middle one gone", five, [](NOTEHANDLE n) { ASSERT_EQ(PcItemDelete(n, "B", 1), NOERROR); },
         {"A", "C", "D", "E"}, "kkkk"},
        {"one gone and a value after it changed",
         five,
         [](NOTEHANDLE n) {
             ASSERT_EQ(PcItemDelete(n, "B", 1), NOERROR);
             // Its value changed where it stands, through its block.
             BLOCKID value{};
             DWORD length = 0;
             ASSERT_EQ(PcItemInfo(n, "D", 1, nullptr, nullptr, &value, &length), NOERROR);
             ASSERT_EQ(length, 3u);
             auto* bytes = static_cast<unsigned char*>(PcMemLock(value.pool));
             ASSERT_NE(bytes, nullptr);
             bytes[value.offset + 2] = 'Z';
             PcMemUnlock(value.pool);
         },
         {"A", "C", "D", "E"},
         "kknk"},
        {"two of one name replaced by their own values",
         {{"A", "a"}, {"X", "1"}, {"B", "b"}, {"X", "2"}, {"C", "c"}},
         replace("X", {"1", "2"}),
         {"A", "B", "C", "X", "X"},
         "kkkkk"},
        {"two of one name replaced, the second by a new value",
         {{"A", "a"}, {"X", "1"}, {"B", "b"}, {"X", "2"}, {"C", "c"}},
         replace("X", {"1", "new"}),
         {"A", "B", "C", "X", "X"},
         "kkkkn"},
        {"two of one name replaced by one",
         {{"X", "1"}, {"A", "a"}, {"X", "2"}, {"B", "b"}},
         replace("X", {"1"}),
         {"A", "B", "X"},
         "kkk"},
        {"an item of a name that comes twice replaced",
         {{"X", "1"}, {"A", "a"}, {"X", "2"}, {"B", "b"}},
         replace("A", {"a"}),
         {"X", "X", "B", "A"},
         "kkkk"},
        // The rows past the stored ones go in by one insert; here they carry two times.
        {"an item moved past the stored end between new ones",
         {{"A", "a"}, {"B", "b"}},
         [](NOTEHANDLE n) {
             ASSERT_EQ(PcItemDelete(n, "A", 1), NOERROR);
             ASSERT_EQ(PcItemAppend(n, 0, "N", 1, TYPE_TEXT, "n1", 2), NOERROR);
             ASSERT_EQ(PcItemAppend(n, 0, "A", 1, TYPE_TEXT, "a", 1), NOERROR);
             ASSERT_EQ(PcItemAppend(n, 0, "M", 1, TYPE_TEXT, "n2", 2), NOERROR);
         },
         {"B", "N", "A", "M"},
         "knkn"},
    };
    // Notes of more items than a save scans one by one: its look-up by name.
    for (bool changed : {false, true}) {
        Case many{changed ? "many items, two of one name replaced, the first by a new value"
                          : "many items, two of one name replaced by their own values",
                  {}, replace("X", {changed ? "new" : "x0", "x1"}), {}, ""};
        std::string times;
        for (int i = 0; i < 40; ++i) {
            std::string name = i == 3 || i == 20 ? "X" : "I" + std::to_string(i);
            many.stored.push_back({name, name == "X" ? "x" + std::to_string(i == 20) : "v"});
            if (name != "X")
                many.names.push_back(name), times += 'k';
        }
        many.names.push_back("X"), many.names.push_back("X");
        times += changed ? "nk" : "kk";
        many.times = times;
        cases.push_back(many);
    }
    // Every write of an item row, logged by the file itself.
    RunSql(File("notes.vdx"),
           "CREATE TABLE item_writes (item_id INTEGER);"
           "CREATE TRIGGER item_inserted AFTER INSERT ON items BEGIN INSERT INTO item_writes VALUES (new.item_id); END;"
           "CREATE TRIGGER item_updated AFTER UPDATE ON items BEGIN INSERT INTO item_writes VALUES (new.item_id); END;"
           "CREATE TRIGGER item_deleted AFTER DELETE ON items BEGIN INSERT INTO item_writes VALUES (old.item_id); END;");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NOTEID id = 0;
        NOTEHANDLE note;
        std::vector<Seen> stored;
        std::vector<TIMEDATE> storedTimes;
        // Every stored item's time differs from the one the change's save takes.
        SaveAndReopen(db, c.stored, &id, &note, &stored, &storedTimes);
        if (HasFatalFailure())
            return;
        c.change(note);
        std::vector<Seen> saved = Walk(note);
        ASSERT_EQ(saved.size(), c.names.size());
        for (size_t i = 0; i < saved.size(); ++i)
            ASSERT_EQ(saved[i].name, c.names[i]);
        RunSql(File("notes.vdx"), "DELETE FROM item_writes");
        ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
        // Each row is written once at most, and one that holds what it held is not written: a
        // row's key and checksum go with its place, so each place whose item differs is written.
        const std::vector<long long> written = Column(File("notes.vdx"), "SELECT item_id FROM item_writes");
        for (size_t i = 0; i < std::max(stored.size(), saved.size()); ++i) {
            const long long key = (long long)id * 4294967296LL + (long long)i;
            const bool unchanged = i < stored.size() && i < saved.size() && stored[i] == saved[i] &&
                                   c.times[i] == 'k' && StoredTwin(stored, saved, i) == i;
            EXPECT_EQ(std::count(written.begin(), written.end(), key), unchanged ? 0 : 1) << "row " << i;
        }
        TIMEDATE modified{};
        ASSERT_EQ(PcNoteInfoGet(note, NOTE_MODIFIED, &modified), NOERROR);
        ASSERT_FALSE(SameTime(modified, storedTimes[0]));
        PcNoteClose(note);

        ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        EXPECT_EQ(Walk(note), saved);
        std::vector<TIMEDATE> times = ItemTimes(note);
        ASSERT_EQ(times.size(), saved.size());
        for (size_t i = 0; i < saved.size(); ++i) {
            size_t twin = StoredTwin(stored, saved, i);
            if (c.times[i] == 'k') {
                ASSERT_LT(twin, storedTimes.size());
                EXPECT_TRUE(SameTime(times[i], storedTimes[twin])) << "item " << i << " kept its time";
            } else {
                EXPECT_TRUE(SameTime(times[i], modified)) << "item " << i << " took the save's time";
            }
        }
        PcNoteClose(note);
        EXPECT_EQ(DamageFound(db), 0u);
    }
}

/* Notes read one after another share the memory of their stored images as each gives its back:
 * notes open at once keep theirs apart, however their opens and closes interleave, and each save
 * compares with what its own note was read as (an item left as read keeps its time). */
TEST_F(NoteTest, NotesOpenAtOnceKeepTheirOwnReadImages)
{
    auto make = [&](const std::string& tag, int items) {
        NOTEHANDLE note;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        for (int i = 0; i < items; ++i) {
            std::string name = "I" + std::to_string(i), text = tag + std::to_string(i);
            EXPECT_EQ(PcItemSetText(note, name.c_str(), text.c_str(), 0xFFFF), NOERROR);
        }
        EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
        NOTEID id = 0;
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
        return id;
    };
    // Of different sizes, so that a buffer given back is too small for some and large for others.
    const NOTEID a = make("a", 3), b = make("b", 40), c = make("c", 2), d = make("d", 5);
    std::map<NOTEID, std::vector<TIMEDATE>> before;
    for (NOTEID id : {a, b, c, d}) {
        NOTEHANDLE note;
        ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        before[id] = ItemTimes(note);
        PcNoteClose(note);
    }
    NOTEHANDLE na, nb, nc, nd;
    ASSERT_EQ(PcNoteOpen(db, a, 0, &na), NOERROR);
    ASSERT_EQ(PcNoteOpen(db, b, 0, &nb), NOERROR);
    PcNoteClose(na);  // its image's buffer goes back
    ASSERT_EQ(PcNoteOpen(db, c, 0, &nc), NOERROR);
    ASSERT_EQ(PcNoteOpen(db, d, 0, &nd), NOERROR);
    // Each changes its item 1 only; the others stay as read.
    const std::map<NOTEID, NOTEHANDLE> open = {{b, nb}, {c, nc}, {d, nd}};
    for (const auto& [id, note] : open)
        ASSERT_EQ(PcItemSetText(note, "I1", ("new" + std::to_string(id)).c_str(), 0xFFFF), NOERROR);
    for (NOTEHANDLE note : {nd, nb, nc}) {
        ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
        PcNoteClose(note);
    }
    for (const auto& [id, unused] : open) {
        SCOPED_TRACE(id);
        NOTEHANDLE note;
        ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        std::vector<TIMEDATE> times = ItemTimes(note);
        ASSERT_EQ(times.size(), before[id].size());
        // Item 1 went to the end when it was set again, and the others after it moved up a place:
        // they are as they were read (all of one time, the first save's) and keep it; item 1
        // alone takes the save's.
        for (size_t i = 0; i + 1 < times.size(); ++i)
            EXPECT_TRUE(SameTime(times[i], before[id][0])) << "item " << i;
        EXPECT_FALSE(SameTime(times.back(), before[id][0]));
        char text[64] = {0};
        PcItemGetText(note, "I1", text, sizeof text);
        EXPECT_EQ(std::string(text), "new" + std::to_string(id));
        PcItemGetText(note, "I0", text, sizeof text);
        EXPECT_EQ(std::string(text), (id == b ? "b" : id == c ? "c" : "d") + std::string("0"));
        PcNoteClose(note);
    }
    EXPECT_EQ(DamageFound(db), 0u);
}

/* The objects a note references stay with it across saves that leave their items alone, and go
 * with the save that takes their item away. */
TEST_F(NoteTest, AnObjectStaysThroughSavesOfOtherItemsAndGoesWithItsItem)
{
    DWORD object = 0;
    ASSERT_EQ(PcDbObjectAlloc(db, 100, 0x8000, 0, &object), NOERROR);
    unsigned char value[6] = {0x00, 0x80};
    std::memcpy(value + 2, &object, 4);
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    ASSERT_EQ(PcItemSetText(note, "Subject", "one", 0xFFFF), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "Stored", 6, TYPE_OBJECT, value, sizeof value), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    NOTEID id = 0;
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
    PcNoteClose(note);

    DWORD size = 0;
    for (const char* subject : {"two", "three"}) {
        ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        ASSERT_EQ(PcItemSetText(note, "Subject", subject, 0xFFFF), NOERROR);
        ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
        PcNoteClose(note);
        EXPECT_EQ(PcDbObjectSize(db, object, 0xFFFF, &size, nullptr, nullptr), NOERROR) << subject;
    }
    // Moved to another position by the item before it going: still referenced.
    ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
    ASSERT_EQ(PcItemDelete(note, "Subject", 7), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    PcNoteClose(note);
    EXPECT_EQ(PcDbObjectSize(db, object, 0xFFFF, &size, nullptr, nullptr), NOERROR);

    ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
    ASSERT_EQ(PcItemDelete(note, "Stored", 6), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    PcNoteClose(note);
    EXPECT_NE(PcDbObjectSize(db, object, 0xFFFF, &size, nullptr, nullptr), NOERROR);
    EXPECT_EQ(DamageFound(db), 0u);
}

// A save's statements each keep one place of their own on the connection (the transaction's
// control, the commit's update, a new note's header row, its item rows by their number): each is
// the statement cached for its text, and one whose run failed is ready for the next save, which
// binds every value afresh. A refusal of the file (a trigger of this connection alone) fails each
// in turn; a save of the same shape after it stores just what it was given.
TEST_F(NoteTest, ASaveAfterOneWhoseStatementFailedStoresWhatItWasGiven)
{
    ipellum::Connection& sql = ipellum::FindDatabase(db)->sql;
    const struct {
        const char* what;
        const char* refusal;  // refuses a save that holds an item "Refused"
    } cases[] = {
        {"an item row",
         "CREATE TEMP TRIGGER refuse BEFORE INSERT ON items WHEN new.name = 'Refused' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END"},
        {"the header row",
         "CREATE TEMP TRIGGER refuse BEFORE INSERT ON notes WHEN "
         "(SELECT COUNT(*) FROM items WHERE name = 'Refused') > 0 BEGIN SELECT RAISE(ABORT, 'refused'); END"},
        {"the commit's update",
         "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON database_info WHEN "
         "(SELECT COUNT(*) FROM items WHERE name = 'Refused') > 0 BEGIN SELECT RAISE(ABORT, 'refused'); END"},
    };
    auto save = [&](const char* second, const std::string& text, NOTEID* id) {
        NOTEHANDLE note = NULLHANDLE;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "Subject", text.c_str(), 0xFFFF), NOERROR);
        EXPECT_EQ(PcItemSetText(note, second, ("second " + text).c_str(), 0xFFFF), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "Body", ("body " + text).c_str(), 0xFFFF), NOERROR);
        STATUS status = PcNoteUpdate(note, 0);
        *id = 0;
        if (!status) {
            EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, id), NOERROR);
        }
        PcNoteClose(note);
        return status;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(sql.Exec(c.refusal), NOERROR);
        NOTEID refused = 0, saved = 0;
        EXPECT_NE(save("Refused", "refused", &refused), NOERROR);
        ASSERT_EQ(sql.Exec("DROP TRIGGER refuse"), NOERROR);
        ASSERT_EQ(save("Second", c.what, &saved), NOERROR);
        NOTEHANDLE read = NULLHANDLE;
        ASSERT_EQ(PcNoteOpen(db, saved, 0, &read), NOERROR);
        std::vector<Seen> items = Walk(read);
        ASSERT_EQ(items.size(), 3u);
        const std::string texts[] = {c.what, std::string("second ") + c.what, std::string("body ") + c.what};
        const char* names[] = {"Subject", "Second", "Body"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(items[i].name, names[i]);
            EXPECT_EQ(std::string(items[i].value.begin() + 2, items[i].value.end()), texts[i]);
        }
        PcNoteClose(read);
    }
    // Each hot place holds the statement cached for its text: one statement per text.
    EXPECT_EQ(sql.Prepare(ipellum::HotStatement::Commit, "COMMIT"), sql.Prepare("COMMIT"));
    EXPECT_EQ(sql.Prepare(ipellum::HotStatement::Begin, "BEGIN IMMEDIATE"), sql.Prepare("BEGIN IMMEDIATE"));
}

/* The commit record a durable save leaves holds the count of commits the file reached, whatever
 * committed since this handle's last save: another handle on the file, another process, delayed
 * saves, a save refused as a conflict. A record behind the file misses a loss; one ahead of it
 * refuses the sound file at its next open. */
TEST_F(NoteTest, EachDurableSaveRecordsTheCommitsTheFileReachedWhoeverCommittedBetween)
{
    DBHANDLE other = NULLHANDLE;
    ASSERT_EQ(PcDbOpen("notes.vdx", &other), NOERROR);
    auto save = [](DBHANDLE in, WORD flags) {
        NOTEHANDLE note;
        STATUS status = PcNoteCreate(in, &note);
        if (status)
            return status;
        status = PcItemSetText(note, "Subject", "s", 1);
        if (!status)
            status = PcNoteUpdate(note, flags);
        PcNoteClose(note);
        return status;
    };
    // Read by a connection of its own, so that reading it tells this handle's connection nothing.
    auto fileCommits = [this] {
        sqlite3* reader = nullptr;
        long long count = -1;
        if (sqlite3_open_v2(File("notes.vdx").c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* get = nullptr;
            if (sqlite3_prepare_v2(reader, "SELECT commits FROM database_info", -1, &get, nullptr) == SQLITE_OK &&
                sqlite3_step(get) == SQLITE_ROW)
                count = sqlite3_column_int64(get, 0);
            sqlite3_finalize(get);
        }
        sqlite3_close(reader);
        return count;
    };
    auto recorded = [this] {
        long long id = 0, count = -2;
        return ipellum::ReadCommitRecord(File("notes.vdx-commits").string(), &id, &count) ? count : -2;
    };
    auto otherProcess = [this] {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            DBHANDLE mine;
            if (PcInitWithSettings(dir.settingsFile().c_str()) || PcDbOpen("notes.vdx", &mine))
                _exit(2);
            NOTEHANDLE note;
            if (PcNoteCreate(mine, &note) || PcItemSetText(note, "Subject", "p", 1) || PcNoteUpdate(note, 0))
                _exit(3);
            _exit(0);
        }
        qdtest::ChildEnd end = qdtest::WaitForChildWithin(child, std::chrono::minutes(2));
        ASSERT_TRUE(end.Succeeded()) << (end.killed ? "the other process never ended" : "") << end.how;
    };
    auto conflict = [this, other] {
        NOTEID id = SaveNew("contested");
        NOTEHANDLE mine, theirs;
        ASSERT_EQ(PcNoteOpen(db, id, 0, &mine), NOERROR);
        ASSERT_EQ(PcNoteOpen(other, id, 0, &theirs), NOERROR);
        EXPECT_EQ(PcItemSetText(theirs, "Subject", "theirs", 6), NOERROR);
        EXPECT_EQ(PcNoteUpdate(theirs, 0), NOERROR);
        EXPECT_EQ(PcItemSetText(mine, "Subject", "mine", 4), NOERROR);
        EXPECT_EQ(PcNoteUpdate(mine, 0), ERR_NOTE_CONFLICT);
        PcNoteClose(mine);
        PcNoteClose(theirs);
    };
    const struct {
        const char* name;
        std::function<void()> between;
    } steps[] = {
        {"the first save", [] {}},
        {"a save right after this handle's own", [] {}},
        {"a durable save of the other handle", [&] { EXPECT_EQ(save(other, 0), NOERROR); }},
        {"delayed saves of this handle", [&] {
             for (int i = 0; i < 3; ++i)
                 EXPECT_EQ(save(db, UPDATE_NOCOMMIT), NOERROR);
         }},
        {"a delayed save of the other handle", [&] { EXPECT_EQ(save(other, UPDATE_NOCOMMIT), NOERROR); }},
        {"this handle's delayed save, then the other's", [&] {
             EXPECT_EQ(save(db, UPDATE_NOCOMMIT), NOERROR);
             EXPECT_EQ(save(other, UPDATE_NOCOMMIT), NOERROR);
         }},
        {"a save of another process", otherProcess},
        {"a save refused as a conflict", conflict},
        {"a save right after that", [] {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.between();
        ASSERT_EQ(save(db, 0), NOERROR);
        long long count = fileCommits();
        ASSERT_GT(count, 0);
        EXPECT_EQ(recorded(), count);
    }
    PcDbClose(other);
    PcDbClose(db);
    db = NULLHANDLE;
    EXPECT_EQ(PcDbOpen("notes.vdx", &db), NOERROR);
}
