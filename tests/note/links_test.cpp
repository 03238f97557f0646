/*
 * links_test.cpp: note-link lists as stand-alone values and as the "$Links" item of a note: the
 * stored bytes each change leaves (also after save and reopen), the checks of the edits, and
 * values whose link count does not fit their length.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "notefixture.h"
#include "qdlinks.h"

using qdtest::NoteTest;
using qdtest::Thrown;

namespace {

// Data() and Same() work on the raw memory of a link, so the struct must hold no padding: 8 bytes
// of file, 16 of view and 16 of note make 40.
static_assert(sizeof(NOTELINK) == 40, "a link is stored as its 40 bytes on this little-endian host");

// Spreads k over the members, so that a link moved, cut or mixed with its neighbour no longer
// equals Link(k). Link(0) is not all zero either, as its file still holds 0x100.
NOTELINK Link(DWORD k)
{
    NOTELINK link{};
    link.file = {k, 0x100 + k};
    link.view = {{k, 0x200}, {k, 0x201}};
    link.note = {{k, 0x300}, {0, 0x301 + k}};
    return link;
}

std::string Word(WORD w)
{
    return std::string(reinterpret_cast<const char*>(&w), 2);
}

// The item value without its type word, as NoteWith() appends it: the count, then the links back
// to back. Data({1, 2}) is 2 + 2 * 40 = 82 bytes.
std::string Data(std::initializer_list<DWORD> ks)
{
    std::string data = Word((WORD)ks.size());
    for (DWORD k : ks) {
        NOTELINK link = Link(k);
        data.append(reinterpret_cast<const char*>(&link), sizeof link);
    }
    return data;
}

// What Bytes() gives for a well-formed list, the type word in front of the count.
std::string Stored(std::initializer_list<DWORD> ks)
{
    return Word(TYPE_NOTELINK_LIST) + Data(ks);
}

// Copies the whole value with its type word while the lock is held. The length comes from the
// body, since link bytes contain zeros and cannot end the string.
std::string Bytes(const QDItem& item)
{
    QDItemValueLock lock(item.GetItemBody());
    return std::string(reinterpret_cast<const char*>(lock.get()), item.GetItemBody()->GetValueSize());
}

// Builds the list through operator<<, so an empty ks returns the handle without a body.
QDLinks Make(std::initializer_list<DWORD> ks)
{
    QDLinks links;
    for (DWORD k : ks)
        links << Link(k);
    return links;
}

bool Same(const NOTELINK& a, const NOTELINK& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class LinksTest : public NoteTest {
protected:
    // Appends the item through the C interface, which lets a test store bytes the edits of QDLinks
    // would refuse. The list goes out through a pointer because the ASSERT macros compile only in
    // functions returning void.
    void NoteWith(const std::string& data, QDLinks* links, WORD flags = ITEM_SUMMARY)
    {
        note = NewNote();
        Append(note.GetNoteHandle(1), "$Links", TYPE_NOTELINK_LIST, data, flags);
        ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
        ASSERT_EQ(note.GetItem(QDString("$Links"), links), 0u);
        ASSERT_TRUE(links->IsNoteItem());
    }

    QDNote note;
};

}  // namespace

// An insert position may equal the count, which appends, but may not pass it; an empty handle
// therefore takes position 0 alone.
TEST_F(LinksTest, InsertsIntoAnEmptyHandle)
{
    QDLinks links;
    EXPECT_EQ(links.GetCount(), 0u);
    EXPECT_EQ(links.Insert(1, Link(1)), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(links.Insert(1, Make({1})), QDERR_INVALID_PARAMETER);
    ASSERT_EQ(links.Insert(0, Link(1)), 0u);
    EXPECT_EQ(Bytes(links), Stored({1}));
    EXPECT_EQ(links.GetItemBody()->GetValueSize(), 44u);
    // The insert that creates the body leaves it clean; the later inserts into the existing body
    // mark it dirty.
    EXPECT_FALSE(links.GetItemBody()->IsDirty());
    ASSERT_EQ(links.Insert(0, Link(0)), 0u);
    ASSERT_EQ(links.Insert(2, Link(2)), 0u);
    EXPECT_EQ(links.Insert(4, Link(4)), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Bytes(links), Stored({0, 1, 2}));
    EXPECT_TRUE(links.GetItemBody()->IsDirty());
    EXPECT_TRUE(Same(links[2], Link(2)));
    EXPECT_EQ(Thrown([&] { (void)links[3]; }), QDERR_INVALID_PARAMETER);
    // A handle without a body is told apart from an index past the end.
    EXPECT_EQ(Thrown([] { (void)QDLinks()[0]; }), QDERR_NO_BODY);
}

TEST_F(LinksTest, ListsJoinInOrder)
{
    QDLinks three = Make({1, 2, 3});
    ASSERT_EQ(three.Append(Make({4, 5})), 0u);
    EXPECT_EQ(Bytes(three), Stored({1, 2, 3, 4, 5}));
    ASSERT_EQ(three.Insert(1, Make({9})), 0u);
    EXPECT_EQ(Bytes(three), Stored({1, 9, 2, 3, 4, 5}));
    // An empty handle is no empty list: as a source it is refused. operator<< has no status to
    // return, so it throws the same code.
    EXPECT_EQ(three.Append(QDLinks()), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(three.Insert(0, QDLinks()), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([&] { three << QDLinks(); }), QDERR_INVALID_PARAMETER);
    QDLinks copy;
    ASSERT_EQ(copy.SetValue(three), 0u);
    EXPECT_EQ(Bytes(copy), Bytes(three));
    // SetValue copies into a body of its own, unlike the assignment of a body, which shares it.
    EXPECT_NE(copy.GetItemBody(), three.GetItemBody());
    ASSERT_EQ(copy.SetValue(Link(7)), 0u);
    EXPECT_EQ(Bytes(copy), Stored({7}));
    EXPECT_EQ(copy.SetValue(QDLinks()), QDERR_INVALID_PARAMETER);
}

TEST_F(LinksTest, DeleteByRange)
{
    // Taking out the whole list is refused, while a count of 0 changes nothing. For {1,
    // 0xFFFFFFFF} index + count wraps to 0 in 32 bits, so a check of that sum alone would let it
    // pass. A count of 0 does not excuse the index: {4, 0} is refused.
    struct Case {
        DWORD index, count;
        QDRESULT status;
        std::string after;
    } cases[] = {
        {1, 1, 0, Stored({1, 3})},
        {0, 2, 0, Stored({3})},
        {0, 0, 0, Stored({1, 2, 3})},
        {0, 3, QDERR_INVALID_PARAMETER, Stored({1, 2, 3})},
        {2, 2, QDERR_INVALID_PARAMETER, Stored({1, 2, 3})},
        {1, 0xFFFFFFFFu, QDERR_INVALID_PARAMETER, Stored({1, 2, 3})},
        {4, 0, QDERR_INVALID_PARAMETER, Stored({1, 2, 3})},
    };
    for (const Case& c : cases) {
        QDLinks links = Make({1, 2, 3});
        EXPECT_EQ(links.Delete(c.index, c.count), c.status) << c.index << "," << c.count;
        EXPECT_EQ(Bytes(links), c.after) << c.index << "," << c.count;
    }
    EXPECT_EQ(QDLinks().Delete(0, 1), QDERR_NO_BODY);
}

TEST_F(LinksTest, DeleteByPositions)
{
    // Positions must rise strictly and refer to the list before the change: {0, 2} leaves link 2,
    // although after the first removal there would be no position 2. Unordered, repeated or too
    // large positions are refused, and so is naming every link.
    struct Case {
        std::vector<DWORD> positions;
        QDRESULT status;
        std::string after;
    } cases[] = {
        {{0, 2}, 0, Stored({2})},
        {{1}, 0, Stored({1, 3})},
        {{}, 0, Stored({1, 2, 3})},
        {{2, 0}, QDERR_INVALID_PARAMETER, Stored({1, 2, 3})},
        {{1, 1}, QDERR_INVALID_PARAMETER, Stored({1, 2, 3})},
        {{5}, QDERR_INVALID_PARAMETER, Stored({1, 2, 3})},
        {{0, 1, 2}, QDERR_INVALID_PARAMETER, Stored({1, 2, 3})},
    };
    for (const Case& c : cases) {
        QDLinks links = Make({1, 2, 3});
        EXPECT_EQ(links.Delete((DWORD)c.positions.size(), c.positions.data()), c.status) << c.positions.size();
        EXPECT_EQ(Bytes(links), c.after) << c.positions.size();
    }
    // A valid pointer, so that the missing body is the one thing wrong with the call.
    DWORD one = 0;
    EXPECT_EQ(QDLinks().Delete(1, &one), QDERR_NO_BODY);
}

TEST_F(LinksTest, BindsOnlyToNoteLinkBodies)
{
    NOTEID id = SavedNote({{"Subject", "text"}});
    QDNote other(Db(), id);
    ASSERT_EQ(other.Open(), 0u);
    QDItem text;
    ASSERT_EQ(other.GetItem(QDString("Subject"), &text), 0u);
    QDLinks links = Make({1});
    EXPECT_EQ(Thrown([&] { links = text; }), QDERR_CONVERSION);
    EXPECT_EQ(Thrown([&] { QDLinks bound(text); }), QDERR_CONVERSION);
    EXPECT_EQ(Thrown([&] { QDLinks bound(text.GetItemBody()); }), QDERR_CONVERSION);
    // The failed assignment has left the old list bound.
    EXPECT_EQ(Bytes(links), Stored({1}));
    // Braces, because with parentheses this would declare a function. Constructing from an empty
    // item throws, whereas assigning one, as below, just empties the handle.
    EXPECT_EQ(Thrown([] { QDLinks bound{QDItem()}; }), QDERR_NO_BODY);
    links = QDItem();
    EXPECT_TRUE(links.IsNull());
    QDLinks shared = Make({2});
    links = shared.GetItemBody();
    EXPECT_EQ(links.GetItemBody(), shared.GetItemBody());
}

TEST_F(LinksTest, AChangeReplacesTheNoteItemAndIsSaved)
{
    QDLinks links;
    NoteWith(Data({1, 2, 3}), &links, ITEM_SUMMARY | ITEM_SIGN);
    NOTEHANDLE h = note.GetNoteHandle(1);
    BLOCKID before{};
    ASSERT_EQ(0, PcItemInfo(h, "$Links", 6, &before, nullptr, nullptr, nullptr));
    ASSERT_EQ(links.Delete(1, 1), 0u);
    links << Link(4);
    EXPECT_EQ(Bytes(links), Stored({1, 3, 4}));
    EXPECT_TRUE(note.IsModified());

    // One item of the name, a new one, with the old flags.
    BLOCKID after{};
    ASSERT_EQ(0, PcItemInfo(h, "$Links", 6, &after, nullptr, nullptr, nullptr));
    // A BLOCKID is compared by its pool and offset together, as either half alone could match by
    // chance.
    EXPECT_FALSE(before.pool == after.pool && before.offset == after.offset);
    EXPECT_NE(0, PcItemInfoNext(h, after, "$Links", 6, nullptr, nullptr, nullptr, nullptr));
    WORD flags = 0;
    ASSERT_EQ(0, PcItemQuery(h, after, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr));
    EXPECT_EQ(flags, ITEM_SUMMARY | ITEM_SIGN);

    // Save and close come before the reopening, so that the links compared below are read from the
    // saved note and not from the one in memory.
    ASSERT_EQ(note.Save(), 0u);
    NOTEID id = note.GetNoteID();
    note.Close();
    QDNote reopened(Db(), id);
    ASSERT_EQ(reopened.Open(), 0u);
    QDLinks again;
    ASSERT_EQ(reopened.GetItem(QDString("$Links"), &again), 0u);
    EXPECT_EQ(Bytes(again), Stored({1, 3, 4}));
    EXPECT_TRUE(Same(again[2], Link(4)));
}

TEST_F(LinksTest, MalformedCountsAreReportedNotRead)
{
    // Count 3 would need 120 bytes of links where 80 are stored, 0xFFFF has no link behind it, and
    // "x" is a single byte where the count takes two.
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"count beyond the links", Data({1, 2}).replace(0, 2, Word(3))},
        {"largest count", Word(0xFFFF)},
        {"header cut short", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDLinks links;
        NoteWith(c.data, &links);
        std::string before = Bytes(links);
        EXPECT_EQ(Thrown([&] { (void)links.GetCount(); }), QDERR_CORRUPT);
        EXPECT_EQ(Thrown([&] { (void)links[0]; }), QDERR_CORRUPT);
        EXPECT_EQ(links.Insert(0, Link(1)), QDERR_CORRUPT);
        EXPECT_EQ(links.Append(Link(1)), QDERR_CORRUPT);
        EXPECT_EQ(links.Delete(0, 1), QDERR_CORRUPT);
        // The count of a source list is checked as well as that of the list being changed.
        EXPECT_EQ(Make({1}).Append(links), QDERR_CORRUPT);
        EXPECT_EQ(QDLinks().SetValue(links), QDERR_CORRUPT);
        EXPECT_EQ(Bytes(links), before);
        note.Close();
    }
}
