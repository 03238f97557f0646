/*
 * idtable_test.cpp: ID-table objects and note arrays over a real database: positional walks in
 * both directions, changes, the open note bodies of notes taken from a table, and closing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "notefixture.h"

using qdtest::NoteTest;
using qdtest::Thrown;

namespace {

IDTABLEHANDLE MakeTable(const std::vector<NOTEID>& ids)
{
    IDTABLEHANDLE table = 0;
    EXPECT_EQ(0, PcIdTableCreate(4, &table));
    for (NOTEID id : ids)
        EXPECT_EQ(0, PcIdTableInsert(table, id, nullptr));
    return table;
}

}  // namespace

class IDTableTest : public qdtest::SessionTest {};

TEST_F(IDTableTest, PositionalAccessGivesTheSameIdsInAnyOrder)
{
    // Runs of several lengths: 4 8 12 | 100 | 200 204 | 1000.
    std::vector<NOTEID> ids{4, 8, 12, 100, 200, 204, 1000};
    QDIDTable* table = new QDIDTable(MakeTable(ids));
    table->AddReference();
    ASSERT_EQ(table->GetCount(), ids.size());
    for (DWORD i = 0; i < ids.size(); ++i)
        EXPECT_EQ((*table)[i], ids[i]) << "up " << i;
    for (DWORD i = (DWORD)ids.size(); i-- > 0;)
        EXPECT_EQ((*table)[i], ids[i]) << "down " << i;
    const DWORD jumps[] = {6, 0, 5, 1, 6, 3, 2, 4, 0};
    for (DWORD i : jumps)
        EXPECT_EQ((*table)[i], ids[i]) << "jump " << i;
    EXPECT_EQ(Thrown([&] { (*table)[7]; }), QDERR_SUBSCRIPT_RANGE);
    EXPECT_TRUE(table->Contains(200));
    EXPECT_EQ(table->Remove(200u), 0u);
    EXPECT_EQ(table->GetCount(), 6u);
    EXPECT_EQ((*table)[4], 204u);
    EXPECT_EQ(table->RemoveAll(), 0u);
    EXPECT_EQ(table->GetCount(), 0u);
    EXPECT_EQ(table->Close(), 0u);
    EXPECT_EQ(table->Close(), QDWARN_NOT_OPEN);
    EXPECT_EQ(Thrown([&] { table->GetCount(); }), QDERR_NO_BODY);
    EXPECT_EQ(table->Add(4u), QDERR_NO_BODY);
    QDBody::ReleaseReference(table);
}

TEST_F(NoteTest, ClosingATableReleasesBodiesWhoseIdsChanged)
{
    QDIDTable* table = new QDIDTable(MakeTable({}));
    table->AddReference();
    QDNote note = NewNote();  // id 0 when registered
    QDNoteBody* body = note.GetNoteBody();
    ASSERT_EQ(table->AddNoteBody(body), 0u);
    EXPECT_EQ(body->RefCount, 2u);  // the handle and the table
    ASSERT_EQ(note.Save(), 0u);     // the body now has an id of its own
    EXPECT_EQ(table->Close(), 0u);
    EXPECT_EQ(body->RefCount, 1u);
    QDRESULT status = 0;
    QDNote stranger;
    stranger = new QDNoteBody(Db(), NOTE_CLASS_DOCUMENT, &status);
    QDIDTable* other = new QDIDTable(MakeTable({}));
    EXPECT_EQ(other->RemoveNoteBody(stranger.GetNoteBody()), QDWARN_NOT_FOUND);
    EXPECT_EQ(stranger.GetNoteBody()->RefCount, 1u);
    delete other;
    QDBody::ReleaseReference(table);
}

TEST_F(NoteTest, NoteArraysBindNotesOnlyWhenAsked)
{
    NOTEID a = SavedNote({{"A", "1"}});
    NOTEID b = SavedNote({{"B", "2"}});
    QDNoteArray empty;
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(empty.GetCount(), 0u);
    EXPECT_EQ(empty.Add(5u), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { empty.GetNoteID(0); }), QDERR_NO_BODY);

    QDNoteArray array(db);
    ASSERT_EQ(array.Add(a), 0u);
    ASSERT_EQ(array.Add(b), 0u);
    EXPECT_EQ(array.Add(0u), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(array.GetCount(), 2u);
    QDNote first = array[0];
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(first.GetNoteID(), a);
    ASSERT_EQ(first.Open(), 0u);
    QDNote again = array[0];
    EXPECT_EQ(again.GetNoteBody(), first.GetNoteBody());  // one open body per note of the table
    EXPECT_TRUE(array.Contains(first));

    QDNote unsaved = NewNote();
    EXPECT_EQ(array.Add(unsaved), QDERR_CANNOT_ADD_NEW_NOTE);
    EXPECT_EQ(array.Remove(unsaved), 0u);
    QDNoteArray none(db);
    EXPECT_EQ(array.Add(none), QDERR_EMPTY_ARRAY_VIEW_FOLDER);

    ASSERT_EQ(array.Copy(&array), 0u);  // a fresh copy of the same ids
    EXPECT_EQ(array.GetCount(), 2u);
    EXPECT_EQ(array.GetNoteID(1), b);
    ASSERT_EQ(array.Remove(QDNote(Db(), b)), 0u);
    EXPECT_EQ(array.GetCount(), 1u);
    first.Close();
    again.Close();
}

TEST_F(NoteTest, ArraysOfAnotherDatabaseAreNotAdded)
{
    ASSERT_EQ(0, PcDbCreate("other.vdx", 0, FALSE, 0, 0, 0));
    QDDatabase other;
    ASSERT_EQ(0u, other.CreateDatabaseBody(&session, QDString("other.vdx"), QDString("")));
    ASSERT_EQ(0u, other.Open(0));
    QDNoteArray here(db), there(other);
    ASSERT_EQ(there.Add(4u), 0u);
    EXPECT_EQ(here.Add(there), QDERR_SPECIFIED_NOTE_S_NOTE);
    EXPECT_EQ(here.Remove(there), 0u);
}

TEST_F(NoteTest, ClosingTheDatabaseClosesItsTables)
{
    QDNoteArray array(db);
    ASSERT_EQ(array.Add(4u), 0u);
    db.Close();
    EXPECT_EQ(array.Add(8u), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { array.GetCount(); }), QDERR_NO_BODY);
}
