/*
 * itemarray_test.cpp: item arrays over the item cache of an open note: filtering by item type
 * and class, the snapshot they keep, and what is left once the note is closed.
 */
#include <gtest/gtest.h>

#include "notefixture.h"
#include "qditemar.h"
#include "qdnum.h"

using qdtest::NoteTest;
using qdtest::Thrown;

namespace {

// Gives each test a new note with three items, "A" (text), "N" (number) and "B" (text list), in
// that order; the counts and indexes in the tests rest on it.
class ItemArrayTest : public NoteTest {
protected:
    void SetUp() override
    {
        NoteTest::SetUp();
        note = NewNote();
        NOTEHANDLE h = note.GetNoteHandle(1);
        double one = 1;
        Append(h, "A", TYPE_TEXT, "a");
        Append(h, "N", TYPE_NUMBER, std::string(reinterpret_cast<const char*>(&one), 8));
        // The literal is split before "b" because a hex escape would otherwise take the b as
        // another digit; the explicit 5 keeps the embedded zero bytes.
        Append(h, "B", TYPE_TEXT_LIST, std::string("\x01\x00\x01\x00" "b", 5));
        // The items were appended through the note handle, so the note object must be refreshed
        // before arrays are built from its cache.
        ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
    }

    QDItemArray Array(DWORD itemtype)
    {
        QDNoteBody* body = note.GetNoteBody();
        QDItemArrayBody* array = new QDItemArrayBody(body, itemtype);
        // The array has to be in the note body's list before a handle is assigned to it.
        EXPECT_EQ(body->GetArrayList().AddObject(array), 0u);
        QDItemArray handle;
        handle.Assign(body, array);
        return handle;
    }

    QDNote note;
};

}  // namespace

TEST_F(ItemArrayTest, FiltersByItemTypeInCacheOrder)
{
    QDItemArray all = Array(0xFFFFFFFFu);
    ASSERT_EQ(all.GetCount(), 3u);
    EXPECT_STREQ(all[0].GetItemBody()->GetName(), "A");
    EXPECT_STREQ(all[2].GetItemBody()->GetName(), "B");
    // The filter takes the whole class: "A" is plain text yet matches along with "B", giving 2 of
    // the 3 items.
    QDItemArray texts = Array(TYPE_TEXT_LIST);
    ASSERT_EQ(texts.GetCount(), 2u);
    EXPECT_STREQ(texts[1].GetItemBody()->GetName(), "B");
    QDItemArray none = Array(TYPE_TIME_RANGE);
    EXPECT_EQ(none.GetCount(), 0u);
    EXPECT_EQ(Thrown([&] { (void)none[0]; }), QDERR_SUBSCRIPT_RANGE);
    EXPECT_EQ(texts.GetNote().GetNoteBody(), note.GetNoteBody());
    QDNumbers numbers(Array(TYPE_NUMBER_RANGE)[0]);
    EXPECT_DOUBLE_EQ(double(numbers[0]), 1.0);
}

TEST_F(ItemArrayTest, ClosingTheNoteClosesTheArray)
{
    QDItemArray all = Array(0xFFFFFFFFu);
    QDItem kept = all[0];
    note.Close();
    EXPECT_EQ(Thrown([&] { (void)all[0]; }), QDERR_NO_BODY);
    // Unlike indexing, asking for the note after the close does not throw but returns a null
    // handle.
    EXPECT_TRUE(all.GetNote().IsNull());
    EXPECT_EQ(Thrown([] { (void)QDItemArray().GetCount(); }), QDERR_NO_BODY);
}
