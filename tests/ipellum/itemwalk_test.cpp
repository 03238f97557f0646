/*
 * itemwalk_test.cpp: walks over a note's items that jump about (asking for items far from the last
 * one, deleting while walking) find what a plain scan finds, and value blocks are told apart from
 * adopted ones however they came and went.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "storage_fixture.h"

using qdtest::StorageTest;

namespace {

class ItemWalkTest : public qdtest::OneNoteTest {
protected:
    ItemWalkTest() : OneNoteTest("walk.vdx") {}
    /* Items "A" and "B" in turn, each holding its number as text. */
    void Fill(int count)
    {
        for (int i = 0; i < count; ++i) {
            std::string text = std::to_string(i);
            ASSERT_EQ(PcItemAppend(note, 0, i % 2 ? "B" : "A", 1, TYPE_TEXT, text.data(), (DWORD)text.size()), NOERROR);
        }
    }
    /* The texts of the items of the name (every item when null), by PcItemInfoNext. */
    std::vector<std::string> Texts(const char* name)
    {
        std::vector<std::string> texts;
        WORD length = name ? (WORD)std::strlen(name) : 0;
        BLOCKID item{}, value{};
        DWORD size = 0;
        STATUS status = PcItemInfo(note, name, length, &item, nullptr, &value, &size);
        while (status == NOERROR) {
            const char* base = static_cast<const char*>(PcMemLock(value.pool)) + value.offset;
            texts.emplace_back(base + 2, size - 2);
            PcMemUnlock(value.pool);
            status = PcItemInfoNext(note, item, name, length, &item, nullptr, &value, &size);
        }
        EXPECT_EQ(status, ERR_ITEM_NOT_FOUND);
        return texts;
    }
    std::vector<BLOCKID> Blocks()
    {
        std::vector<BLOCKID> blocks;
        BLOCKID item{};
        STATUS status = PcItemInfo(note, nullptr, 0, &item, nullptr, nullptr, nullptr);
        while (status == NOERROR) {
            blocks.push_back(item);
            status = PcItemInfoNext(note, item, nullptr, 0, &item, nullptr, nullptr, nullptr);
        }
        return blocks;
    }
    static std::vector<std::string> Numbers(int from, int to, int step)
    {
        std::vector<std::string> numbers;
        for (int i = from; i < to; i += step)
            numbers.push_back(std::to_string(i));
        return numbers;
    }

};

TEST_F(ItemWalkTest, AWalkInterruptedByQueriesFarAwayStillFindsEveryItemInOrder)
{
    Fill(40);
    std::vector<BLOCKID> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 40u);
    // Between the steps, ask for the last item and the first: the next step goes on from its own.
    std::vector<std::string> texts;
    BLOCKID item{}, value{};
    DWORD size = 0;
    STATUS status = PcItemInfo(note, "B", 1, &item, nullptr, &value, &size);
    while (status == NOERROR) {
        const char* base = static_cast<const char*>(PcMemLock(value.pool)) + value.offset;
        texts.emplace_back(base + 2, size - 2);
        PcMemUnlock(value.pool);
        char name[4];
        WORD length = 0;
        ASSERT_EQ(PcItemQuery(note, blocks.back(), name, sizeof name, &length, nullptr, nullptr, nullptr, nullptr),
                  NOERROR);
        ASSERT_EQ(PcItemQuery(note, blocks.front(), name, sizeof name, &length, nullptr, nullptr, nullptr, nullptr),
                  NOERROR);
        EXPECT_EQ(std::string(name, length), "A");
        status = PcItemInfoNext(note, item, "B", 1, &item, nullptr, &value, &size);
    }
    EXPECT_EQ(texts, Numbers(1, 40, 2));
    EXPECT_EQ(Texts("A"), Numbers(0, 40, 2));
    EXPECT_EQ(Texts(nullptr), Numbers(0, 40, 1));
}

TEST_F(ItemWalkTest, DeletingInOrderOrOutOfOrderLeavesTheRestInPlace)
{
    Fill(30);
    std::vector<BLOCKID> blocks = Blocks();
    // The first ten in order, then every third of the rest from the end backwards.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(PcItemDeleteBlock(note, blocks[(size_t)i]), NOERROR) << i;
    for (int i = 29; i >= 10; i -= 3)
        ASSERT_EQ(PcItemDeleteBlock(note, blocks[(size_t)i]), NOERROR) << i;
    std::vector<std::string> expected;
    for (int i = 10; i < 30; ++i)
        if ((29 - i) % 3 != 0)
            expected.push_back(std::to_string(i));
    EXPECT_EQ(Texts(nullptr), expected);
    // A deleted item is gone for every call that names it.
    EXPECT_EQ(PcItemDeleteBlock(note, blocks[0]), ERR_ITEM_INVALID_BLOCK);
    EXPECT_EQ(PcItemQuery(note, blocks[29], nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
              ERR_ITEM_INVALID_BLOCK);
    EXPECT_EQ(PcItemInfoNext(note, blocks[5], nullptr, 0, nullptr, nullptr, nullptr, nullptr), ERR_ITEM_INVALID_BLOCK);
}

/* A new note's first items share one allocation: deleting some of those and appending past it
 * again loses no item, in the note and in the file. */
TEST_F(ItemWalkTest, ItemsAppendedDeletedAndAppendedAgainAllReachTheFile)
{
    Fill(12);
    std::vector<BLOCKID> blocks = Blocks();
    for (int i : {0, 5, 11})
        ASSERT_EQ(PcItemDeleteBlock(note, blocks[(size_t)i]), NOERROR) << i;
    for (int i = 12; i < 30; ++i) {
        std::string text = std::to_string(i);
        ASSERT_EQ(PcItemAppend(note, 0, "C", 1, TYPE_TEXT, text.data(), (DWORD)text.size()), NOERROR);
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 30; ++i)
        if (i != 0 && i != 5 && i != 11)
            expected.push_back(std::to_string(i));
    EXPECT_EQ(Texts(nullptr), expected);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    NOTEID id = 0;
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
    ASSERT_EQ(PcNoteClose(note), NOERROR);
    note = NULLHANDLE;
    ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
    EXPECT_EQ(Texts(nullptr), expected);
}

TEST_F(ItemWalkTest, BlocksDeletedTogetherGoAllOrNone)
{
    Fill(30);
    std::vector<BLOCKID> blocks = Blocks();
    std::vector<std::string> all = Numbers(0, 30, 1);
    BLOCKID gone = blocks[29];
    ASSERT_EQ(PcItemDeleteBlock(note, gone), NOERROR);
    all.pop_back();
    // The lock of a value keeps its item, and with it every other named in the same call.
    BLOCKID value{};
    ASSERT_EQ(PcItemQuery(note, blocks[7], nullptr, 0, nullptr, nullptr, nullptr, &value, nullptr), NOERROR);
    const struct {
        const char* what;
        std::vector<BLOCKID> items;
        STATUS status;
    } refused[] = {
        {"a deleted item among them", {blocks[2], gone, blocks[3]}, ERR_ITEM_INVALID_BLOCK},
        {"one named twice", {blocks[4], blocks[5], blocks[4]}, ERR_ITEM_INVALID_BLOCK},
        {"a locked value", {blocks[6], blocks[7]}, ERR_MEM_LOCKED},
    };
    PcMemLock(value.pool);
    for (const auto& c : refused) {
        EXPECT_EQ(PcItemDeleteBlocks(note, c.items.data(), (DWORD)c.items.size()), c.status) << c.what;
        EXPECT_EQ(Texts(nullptr), all) << c.what;
    }
    PcMemUnlock(value.pool);
    EXPECT_EQ(PcItemDeleteBlocks(note, nullptr, 0), NOERROR);
    EXPECT_EQ(PcItemDeleteBlocks(note, nullptr, 1), ERR_NOTE_NULL_ARGUMENT);

    // Out of order, the first and the last among them: the rest keep their order, and a walk of
    // one name after it finds each of its items.
    const std::vector<BLOCKID> some = {blocks[12], blocks[0], blocks[13], blocks[28], blocks[5], blocks[14]};
    ASSERT_EQ(PcItemDeleteBlocks(note, some.data(), (DWORD)some.size()), NOERROR);
    std::vector<std::string> expected, odd;
    for (int i = 0; i < 29; ++i)
        if (i != 0 && i != 5 && i != 12 && i != 13 && i != 14 && i != 28) {
            expected.push_back(std::to_string(i));
            if (i % 2)
                odd.push_back(std::to_string(i));
        }
    EXPECT_EQ(Texts(nullptr), expected);
    EXPECT_EQ(Texts("B"), odd);
    for (const BLOCKID& item : some)
        EXPECT_EQ(PcItemQuery(note, item, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
                  ERR_ITEM_INVALID_BLOCK);
}

/* A text set in place of a name's items replaces all of them or none: a text that cannot be
 * made, or that the summary cannot take, leaves the old items where they were. */
TEST_F(ItemWalkTest, ASetTextThatCannotBeMadeLeavesTheItemsOfItsName)
{
    Fill(4);  // A "0", B "1", A "2", B "3"
    const std::vector<std::string> before = Texts(nullptr);
    std::vector<MEMHANDLE> taken;
    MEMHANDLE handle = NULLHANDLE;
    while (PcMemAlloc(0, 0, &handle) == NOERROR)
        taken.push_back(handle);
    const STATUS starved = PcItemSetText(note, "A", "new", 0xFFFF);
    for (MEMHANDLE h : taken)
        ASSERT_EQ(PcMemFree(h), NOERROR);
    EXPECT_EQ(starved, ERR_MEM_NO_HANDLES);
    EXPECT_EQ(Texts(nullptr), before);

    // The summary, even without the old items of the name, cannot take this text.
    const std::string large(MAXSUMMARYLENGTH, 'x');
    ASSERT_EQ(PcItemAppend(note, ITEM_SUMMARY, "C", 1, TYPE_TEXT, large.data(), (DWORD)large.size() - 8), NOERROR);
    EXPECT_EQ(PcItemSetText(note, "A", "0123456789", 10), ERR_NOT_SUMMARY);
    EXPECT_EQ(Texts("A"), (std::vector<std::string>{"0", "2"}));

    // One that can be made replaces both items of the name with one at the end.
    ASSERT_EQ(PcItemSetText(note, "A", "new", 0xFFFF), NOERROR);
    EXPECT_EQ(Texts("A"), std::vector<std::string>{"new"});
    EXPECT_EQ(Texts("B"), (std::vector<std::string>{"1", "3"}));
    WORD flags = 0;
    BLOCKID item{};
    ASSERT_EQ(PcItemInfo(note, "A", 1, &item, nullptr, nullptr, nullptr), NOERROR);
    ASSERT_EQ(PcItemQuery(note, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr), NOERROR);
    EXPECT_EQ(flags & ITEM_SUMMARY, ITEM_SUMMARY);
}

/* Among few items, and among as many as a rich-text field saved in pieces has, where the note
 * keeps the set of its value blocks: every change of the items in between must be seen. */
class AdoptionTest : public ItemWalkTest, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(ItemsBefore, AdoptionTest, ::testing::Values(0, 3, 200));

TEST_P(AdoptionTest, AValueBlockIsRefusedWhileAnItemHoldsItAndOnlyThen)
{
    Fill(GetParam());
    const unsigned char value[] = {0x00, 0x05, 'a', 'd', 'o', 'p', 't'};
    auto block = [&](DWORD size, WORD offset) {
        MEMHANDLE handle = NULLHANDLE;
        EXPECT_EQ(PcMemAlloc(MEM_SHARE, size, &handle), NOERROR);
        std::memcpy(static_cast<unsigned char*>(PcMemLock(handle)) + offset, value, sizeof value);
        PcMemUnlock(handle);
        return handle;
    };
    // Adopted, then moved into a block of its own by a resize: the new block is held, and the
    // item's old block is free again, whatever handle a later block gets.
    MEMHANDLE first = block(16, 4);
    BLOCKID item{};
    ASSERT_EQ(PcItemAppendBlock(note, 0, "Adopted", 7, BLOCKID{first, 4}, sizeof value, &item), NOERROR);
    BLOCKID moved{};
    ASSERT_EQ(PcItemValueRealloc(item, &moved, sizeof value), NOERROR);
    ASSERT_EQ(moved.offset, 0);
    EXPECT_EQ(PcItemAppendBlock(note, 0, "Twice", 5, moved, sizeof value, nullptr), ERR_ITEM_INVALID_BLOCK);
    MEMHANDLE fresh = block(sizeof value, 0);
    BLOCKID second{};
    EXPECT_EQ(PcItemAppendBlock(note, 0, "Fresh", 5, BLOCKID{fresh, 0}, sizeof value, &second), NOERROR);

    // Deleted, its block is freed: a block made afterwards is adoptable, even at the same handle.
    ASSERT_EQ(PcItemDeleteBlock(note, second), NOERROR);
    MEMHANDLE again = block(sizeof value, 0);
    BLOCKID third{};
    EXPECT_EQ(PcItemAppendBlock(note, 0, "Again", 5, BLOCKID{again, 0}, sizeof value, &third), NOERROR);
    char text[16];
    EXPECT_EQ(PcItemGetText(note, "Adopted", text, sizeof text), 5);
    EXPECT_EQ(PcItemGetText(note, "Again", text, sizeof text), 5);

    // Adoptions one after another, each refused a second time at once, and again after the
    // items changed otherwise (an item added by copy, one deleted).
    std::vector<BLOCKID> adopted{BLOCKID{again, 0}};
    for (int i = 0; i < 5; ++i) {
        MEMHANDLE next = block(sizeof value, 0);
        ASSERT_EQ(PcItemAppendBlock(note, 0, "Run", 3, BLOCKID{next, 0}, sizeof value, nullptr), NOERROR) << i;
        EXPECT_EQ(PcItemAppendBlock(note, 0, "Run", 3, BLOCKID{next, 0}, sizeof value, nullptr),
                  ERR_ITEM_INVALID_BLOCK) << i;
        adopted.push_back(BLOCKID{next, 0});
    }
    ASSERT_EQ(PcItemAppend(note, 0, "Copied", 6, TYPE_TEXT, "c", 1), NOERROR);
    for (const BLOCKID& held : adopted)
        EXPECT_EQ(PcItemAppendBlock(note, 0, "Twice", 5, held, sizeof value, nullptr), ERR_ITEM_INVALID_BLOCK);
    ASSERT_EQ(PcItemDeleteBlock(note, third), NOERROR);
    MEMHANDLE last = block(sizeof value, 0);
    EXPECT_EQ(PcItemAppendBlock(note, 0, "Last", 4, BLOCKID{last, 0}, sizeof value, nullptr), NOERROR);
    EXPECT_EQ(PcItemAppendBlock(note, 0, "Last", 4, BLOCKID{last, 0}, sizeof value, nullptr), ERR_ITEM_INVALID_BLOCK);
}

TEST_F(ItemWalkTest, TheStampOfItemChangesMovesWithEveryChangeAndOnlyThen)
{
    Fill(2);
    unsigned long long before = PcItemChangeStamp(note);
    EXPECT_NE(before, 0u);
    // Reads change nothing.
    EXPECT_EQ(Texts("A"), std::vector<std::string>{"0"});
    char text[8];
    EXPECT_EQ(PcItemGetText(note, "B", text, sizeof text), 1);
    EXPECT_EQ(PcItemChangeStamp(note), before);
    // Each kind of change moves it, to a stamp no earlier change had: an append, a resize of a
    // value, a delete, a text set anew, and the items going with their note.
    std::vector<unsigned long long> stamps{before};
    auto changed = [&] {
        unsigned long long now = PcItemChangeStamp(note);
        EXPECT_EQ(std::count(stamps.begin(), stamps.end(), now), 0) << now;
        stamps.push_back(now);
    };
    ASSERT_EQ(PcItemAppend(note, 0, "C", 1, TYPE_TEXT, "c", 1), NOERROR);
    changed();
    BLOCKID item{}, value{};
    ASSERT_EQ(PcItemInfo(note, "C", 1, &item, nullptr, nullptr, nullptr), NOERROR);
    ASSERT_EQ(PcItemValueRealloc(item, &value, 5), NOERROR);
    changed();
    ASSERT_EQ(PcItemDelete(note, "A", 1), NOERROR);
    changed();
    ASSERT_EQ(PcItemSetText(note, "B", "b", 1), NOERROR);
    changed();
    NOTEHANDLE closed = note;
    ASSERT_EQ(PcNoteClose(note), NOERROR);
    note = NULLHANDLE;
    EXPECT_EQ(std::count(stamps.begin(), stamps.end(), PcItemChangeStamp(closed)), 0);
}

}  // namespace
