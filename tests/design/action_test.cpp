/*
 * action_test.cpp: the actions of an action bar and the bar itself: records with their title,
 * program and hide-if formula written and read again, copy on write, the bar's edits, and a bar
 * with script and hide-if formulas saved into a note and read back by a second process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "childcase.h"
#include "parentnote.h"
#include "pellum.h"
#include "qdaction.h"
#include "qddb.h"
#include "session.h"
#include "thrown.h"

using qdtest::SessionTest;
using qdtest::Thrown;

namespace {

std::string Text(const QDString& s) { return std::string(s.GetBuf(), s.GetBufLength()); }

/* The bar's value as it stands (type word included). */
std::string ValueOf(QDActions& bar)
{
    QDActionsBody* body = bar.GetActionsBody();
    const char* value = static_cast<const char*>(body->LockValuePtr());
    std::string bytes(value, body->GetValueSize());
    body->UnlockValuePtr();
    return bytes;
}

/* One action's record as the bar writes it. */
std::string RecordOf(const QDAction& action, DWORD index = 0)
{
    std::string out;
    EXPECT_EQ(action.GetActionBody()->Save(index, &out, nullptr), 0u);
    EXPECT_EQ(out.size(), action.GetSize());
    return out;
}

void PutDword(std::string& s, size_t at, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = (char)((v >> (8 * i)) & 0xFF);
}

class ActionBarTest : public SessionTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, PcDbCreate("design.vdx", 0, FALSE, 0, 0, 0));
        ASSERT_EQ(0u, db.CreateDatabaseBody(&session, QDString("design.vdx"), QDString("")));
        ASSERT_EQ(0u, db.Open(0));
    }
    QDNote NewNote()
    {
        QDRESULT status = 0;
        QDNote note;
        note = new QDNoteBody(db.GetDatabaseBody(), NOTE_CLASS_FORM, &status);
        EXPECT_EQ(status, 0u);
        return note;
    }
    QDDatabase db;
};

}  // namespace

TEST_F(ActionBarTest, ActionRecordsHoldTheirPartsAtEvenOffsets)
{
    QDActionBody empty;
    EXPECT_EQ(empty.GetSize(), 22u);
    EXPECT_EQ(empty.GetRecord().Flags, 0x019Fu);
    EXPECT_EQ(empty.GetActionType(), QDACTIONTYPE_NONE);

    QDAction action(QDString("Odd"), QDFormula(QDString("Total := 1")));
    std::string record = RecordOf(action);
    EXPECT_EQ(record.substr(22, 4), std::string("Odd") + '\0');
    EXPECT_EQ(record.size() % 2, 0u);

    EXPECT_EQ(Thrown([&] { action.GetCommand(); }), 0xC0000007u);
    EXPECT_EQ(Thrown([&] { return action.SetCommand((QDACTIONCOMMAND)7); }), 0xC0000019u);
    EXPECT_EQ(action.GetActionType(), QDACTIONTYPE_FORMULA);
    ASSERT_EQ(action.SetCommand(QDACTIONCOMMAND_FORWARD), 0u);
    EXPECT_EQ(action.GetCommand(), QDACTIONCOMMAND_FORWARD);
    EXPECT_EQ(action.GetActionBody()->GetRecord().Type, 5u);
    EXPECT_EQ(Text(action.GetTitle()), "Odd");

    // A failed setter leaves what the action runs.
    QDAction formula(QDString("F"), QDFormula(QDString("1")));
    EXPECT_EQ(formula.SetFormula(QDFormula()), 0xC000001Eu);
    QDFormula kept;
    EXPECT_EQ(formula.GetFormula(&kept), 0u);
    EXPECT_EQ(formula.SetSimpleActions(QDSimpleActions()), 0xC000001Eu);
    EXPECT_EQ(formula.GetActionType(), QDACTIONTYPE_FORMULA);
}

TEST_F(ActionBarTest, ChangesThroughOneHandleLeaveTheOtherAlone)
{
    QDAction first(QDString("A"), QDFormula(QDString("1")));
    QDAction second(first);
    ASSERT_EQ(second.SetShowInMenu(FALSE), 0u);
    EXPECT_TRUE(first.GetShowInMenu());
    EXPECT_FALSE(second.GetShowInMenu());
    QDAction empty;
    EXPECT_EQ(Thrown([&] { return empty.SetShowInMenu(TRUE); }), 0xC000001Eu);
    ASSERT_EQ(empty.SetTitle(QDString("New")), 0u);
    EXPECT_EQ(Text(empty.GetTitle()), "New");
}

/* A record that says it has no hide-if formula but still carries formula bytes is read and
 * written with those bytes, so the record behind it stays where it was. */
TEST_F(ActionBarTest, HideIfBytesOfARecordWithoutHideIfAreKeptInPlace)
{
    QDAction action(QDString("Tt"), QDFormula(QDString("1")));
    ASSERT_EQ(action.SetHideIfFormula(QDFormula(QDString("Status = \"Draft\""))), 0u);
    std::string record = RecordOf(action);
    DWORD flags = action.GetActionBody()->GetRecord().Flags | 0x0080;
    PutDword(record, 10, flags);
    QDAction next(QDString("Next"), QDFormula(QDString("2")));
    std::string value = record + RecordOf(next);
    DWORD after = 0;
    QDAction read(new QDActionBody(0, reinterpret_cast<const BYTE*>(value.data()), (DWORD)value.size(), 0, &after, nullptr));
    EXPECT_EQ(after, record.size());
    QDFormula hide;
    EXPECT_EQ(read.GetHideIfFormula(&hide), 0xC0000007u);
    EXPECT_TRUE(RecordOf(read) == record);
    QDAction second(new QDActionBody(1, reinterpret_cast<const BYTE*>(value.data()), (DWORD)value.size(), after, &after, nullptr));
    EXPECT_EQ(Text(second.GetTitle()), "Next");
    EXPECT_EQ(after, value.size());

    // A record longer than the value, and one shorter than its own title and formula.
    struct Case {
        DWORD length;
        QDRESULT status;
    } cases[] = {{400, 0xC0000043u}, {24, 0xC000009Cu}};
    for (const Case& c : cases) {
        std::string lying = record;
        PutDword(lying, 2, c.length);
        EXPECT_EQ(Thrown([&] {
                      delete new QDActionBody(0, reinterpret_cast<const BYTE*>(lying.data()), (DWORD)lying.size(), 0,
                                              nullptr, nullptr);
                  }),
                  c.status)
            << c.length;
    }
}

TEST_F(ActionBarTest, ListsReadBackIntoANewListOnlyWhenWhole)
{
    QDSimpleActions list;
    ASSERT_EQ(list.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    QDAction action(QDString("Run"), list);
    std::string record = RecordOf(action);
    // Damage the stream's only record: its length runs past the action data.
    record[22 + 4 + 2 + 2 + 1] = 40;
    QDAction read(new QDActionBody(0, reinterpret_cast<const BYTE*>(record.data()), (DWORD)record.size(), 0, nullptr, nullptr));
    QDSimpleActions out;
    ASSERT_EQ(out.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_91)), 0u);
    ASSERT_EQ(out.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_91)), 0u);
    EXPECT_NE(read.GetSimpleActions(&out), 0u);
    EXPECT_EQ(out.GetCount(), 2u);
    QDAction formula(QDString("F"), QDFormula(QDString("1")));
    EXPECT_EQ(formula.GetSimpleActions(&out), 0xC0000007u);
}

TEST_F(ActionBarTest, BarsRefuseEmptyActionsAndEditInPlace)
{
    QDActions bar;
    EXPECT_EQ(bar.Append(QDAction()), 0xC0000019u);
    ASSERT_EQ(bar.Append(QDAction(QDString("One"), QDFormula(QDString("1")))), 0u);
    EXPECT_EQ(bar.GetCount(), 7u);  // the six default actions and the new one
    std::string before = ValueOf(bar);
    EXPECT_EQ(bar.Insert(2, QDAction()), 0xC0000019u);
    EXPECT_TRUE(ValueOf(bar) == before);
    EXPECT_EQ(bar.Delete(8, 1), 0xC000001Bu);
    EXPECT_EQ(bar.Delete(5, 9), 0xD0000110u);
    EXPECT_EQ(bar.GetCount(), 5u);
    EXPECT_EQ(bar.GetSize() + 2, ValueOf(bar).size());
    QDActions copy(bar);
    ASSERT_EQ(copy.Append(QDAction(QDString("Two"), QDFormula(QDString("2")))), 0u);
    EXPECT_EQ(bar.GetCount(), 5u);
    EXPECT_EQ(copy.GetCount(), 6u);

    // A copied bar with a script action is saved with the script's code at its position.
    ASSERT_EQ(copy.Append(QDAction(QDString("S"), QDOrvaneScript(QDString("Sub S"), "\x07\x08", 2))), 0u);
    QDNote note = NewNote();
    ASSERT_EQ(copy.Save(note.GetNoteBody()), 0u);
    QDItem code;
    ASSERT_EQ(note.GetNoteBody()->GetItem(QDString("$SCRIPTOBJ_6"), &code), 0u);
    EXPECT_EQ(code.GetValueSize(), 4u);
    EXPECT_FALSE(note.GetNoteBody()->HasItem(QDString("$SCRIPTOBJ_0")));
}

/* The bar's index gives the handle in the bar itself: an action changed through it is changed in
 * the bar and in what the bar saves, while a handle taken from the bar before keeps its action. */
TEST_F(ActionBarTest, AnActionChangedThroughTheBarsIndexIsChangedInTheBar)
{
    QDNote note = NewNote();
    QDActions bar;
    ASSERT_EQ(bar.Load(note.GetNoteBody()), 0u);
    ASSERT_EQ(bar.GetCount(), 6u);
    const std::string first = Text(bar[0].GetTitle());
    QDAction held = bar[1];
    const std::string second = Text(held.GetTitle());
    ASSERT_EQ(bar[0].SetTitle(QDString("Renamed")), 0u);
    ASSERT_EQ(bar[1].SetTitle(QDString("Also renamed")), 0u);
    EXPECT_EQ(Text(bar[0].GetTitle()), "Renamed");
    EXPECT_EQ(Text(bar[1].GetTitle()), "Also renamed");
    EXPECT_EQ(Text(held.GetTitle()), second) << "a handle taken before keeps its own action";
    ASSERT_EQ(bar.Save(note.GetNoteBody()), 0u);
    ASSERT_EQ(note.Save(), 0u);
    const DWORD id = note.GetNoteID();
    ASSERT_EQ(note.Close(), 0u);

    // The bar read from the note: changed through its index once more and saved again.
    QDNote opened(db.GetDatabaseBody(), id);
    ASSERT_EQ(opened.Open(), 0u);
    QDActions stored;
    ASSERT_EQ(stored.Load(opened.GetNoteBody()), 0u);
    ASSERT_EQ(stored.GetCount(), 6u);
    EXPECT_EQ(Text(stored[0].GetTitle()), "Renamed");
    EXPECT_EQ(Text(stored[1].GetTitle()), "Also renamed");
    ASSERT_EQ(stored[5].SetTitle(QDString("Last")), 0u);
    ASSERT_EQ(stored.Save(opened.GetNoteBody()), 0u);
    ASSERT_EQ(opened.Save(), 0u);
    ASSERT_EQ(opened.Close(), 0u);

    QDNote again(db.GetDatabaseBody(), id);
    ASSERT_EQ(again.Open(), 0u);
    QDActions reread;
    ASSERT_EQ(reread.Load(again.GetNoteBody()), 0u);
    EXPECT_EQ(Text(reread[0].GetTitle()), "Renamed");
    EXPECT_EQ(Text(reread[5].GetTitle()), "Last");
    EXPECT_NE(first, "Renamed");
}

TEST_F(ActionBarTest, TheBarsLookIsSetWithinItsRanges)
{
    QDActions bar;
    ASSERT_EQ(bar.SetActionBarLineStyle((QDACTIONBARLINESTYLE)4), 0u);
    EXPECT_EQ(bar.SetActionBarLineStyle((QDACTIONBARLINESTYLE)5), 0xC0000019u);
    EXPECT_EQ(bar.SetActionBarLineType((QDACTIONBARLINETYPE)4), 0xC0000019u);
    ASSERT_EQ(bar.SetActionBarLineType(QDACTIONBARLINETYPE_3), 0u);
    ASSERT_EQ(bar.SetActionBarBackgroundColor(9), 0u);
    EXPECT_TRUE(bar.GetActionBarUseSystemColor());
    ASSERT_EQ(bar.SetActionBarUseSystemColor(FALSE), 0u);
    EXPECT_FALSE(bar.GetActionBarUseSystemColor());
    EXPECT_EQ(bar.GetActionBarLineStyle(), (QDACTIONBARLINESTYLE)4);
    EXPECT_EQ(bar.GetActionBarLineType(), QDACTIONBARLINETYPE_3);
    // The record in the value says the same.
    std::string value = ValueOf(bar);
    EXPECT_EQ((BYTE)value[2 + 2], 9);
    EXPECT_EQ((BYTE)value[2 + 6], 4);
    EXPECT_EQ(bar.GetCount(), 6u);
}

/* A saved bar seen through the note's own item: a bar body read when first used, with its
 * scripts' code taken from the note; one edited in place replaces the note's item. */
TEST_F(ActionBarTest, TheNotesItemIsABarReadWhenFirstUsed)
{
    QDNote note = NewNote();
    QDActions bar;
    ASSERT_EQ(bar.Append(QDAction(QDString("Run"), QDOrvaneScript(QDString("Sub R"), "\x05\x06\x07", 3))), 0u);
    ASSERT_EQ(bar.Save(note.GetNoteBody()), 0u);
    ASSERT_EQ(note.Save(), 0u);
    DWORD id = note.GetNoteID();
    ASSERT_EQ(note.Close(), 0u);

    QDNote opened(db.GetDatabaseBody(), id);
    ASSERT_EQ(opened.Open(), 0u);
    QDNoteBody* body = opened.GetNoteBody();
    QDItem item;
    ASSERT_EQ(body->GetItem(QDString("$ACTIONS"), &item), 0u);
    ASSERT_EQ(item.GetItemBody()->GetClassID(), QDCLASSID_QDACTIONSBODY);
    QDActions shared(item);
    EXPECT_EQ(shared.GetActionsBody(), item.GetItemBody());
    EXPECT_EQ(shared.GetCount(), 7u);
    EXPECT_EQ(shared.GetActionsBody()->GetCapacity(), 10u);
    QDOrvaneScript script;
    ASSERT_EQ(shared[6].GetOrvaneScript(&script), 0u);
    EXPECT_EQ(script.GetObjectCodeLength(), 3u);

    // Only an item of the bar's class is taken as a bar.
    QDItem title;
    ASSERT_EQ(body->CreateItem(QDString("Subject"), TYPE_TEXT, "t", 1, 4, QDITEMOPTION_REPLACE, &title), 0u);
    EXPECT_EQ(Thrown([&] { QDActions wrong(title); }), 0xC0000042u);

    // Changed through the item's own body, the note's item holds the new value; the item-form
    // writer refuses a note's item, whose value is replaced whole.
    QDActionsBody* own = shared.GetActionsBody();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(own->Append(QDAction(QDString("F"), QDFormula(QDString("1")))), 0u);
    EXPECT_EQ(own->GetCapacity(), 10u);
    ASSERT_EQ(own->Append(QDAction(QDString("Eleventh"), QDFormula(QDString("2")))), 0u);
    EXPECT_EQ(own->GetCapacity(), 20u);
    EXPECT_EQ(own->GetValueSize(), own->GetSize() + 2);
    EXPECT_EQ(own[0][0].GetActionBody()->Save(0, own, 2 + 28, nullptr), 0xC000003Fu);
    QDItem again;
    ASSERT_EQ(body->GetItem(QDString("$ACTIONS"), &again), 0u);
    DWORD pastRecord = 0;
    QDAction last(new QDActionBody(0, again.GetItemBody(), 2 + 28, &pastRecord));
    EXPECT_EQ(Text(last.GetTitle()), Text(shared[0].GetTitle()));
    EXPECT_EQ(pastRecord, 2 + 28 + shared[0].GetSize());
    EXPECT_EQ(Thrown([&] { delete new QDActionBody(0, (QDItemBody*)nullptr, 0, nullptr); }), 0xC0000019u);
    QDActions loaded;
    ASSERT_EQ(loaded.Load(body), 0u);
    EXPECT_EQ(loaded.GetCount(), 11u);
    EXPECT_NE(loaded.GetActionsBody(), own);
    opened.Close();
}

TEST_F(ActionBarTest, ADamagedBarLeavesItsNoteReadable)
{
    QDNote note = NewNote();
    const char shortBar[] = "\xBD\x1C\x0F\x00";
    ASSERT_EQ(note.GetNoteBody()->CreateItem(QDString("$ACTIONS"), QDITEMTYPE_ACTION_BAR, shortBar, 4, 1,
                                             QDITEMOPTION_REPLACE, nullptr),
              0u);
    ASSERT_EQ(note.Save(), 0u);
    DWORD id = note.GetNoteID();
    ASSERT_EQ(note.Close(), 0u);
    QDNote opened(db.GetDatabaseBody(), id);
    ASSERT_EQ(opened.Open(), 0u);
    QDItem item;
    ASSERT_EQ(opened.GetNoteBody()->GetItem(QDString("$ACTIONS"), &item), 0u);
    EXPECT_EQ(item.GetItemBody()->GetClassID(), QDCLASSID_QDITEMBODY);
    QDActions bar;
    EXPECT_EQ(bar.Load(opened.GetNoteBody()), 0xC0000042u);
    opened.Close();

    // A bar over a value not read yet takes no action before it is read; a read one grows its
    // array by tens.
    std::string value = ValueOf(bar = QDActions(QDItem(new QDActionsBody())));
    QDActionsBody unread(value.data(), (WORD)value.size());
    EXPECT_EQ(unread.AppendInternal(QDAction(QDString("A"), QDFormula(QDString("1")))), 0xC000001Eu);
    EXPECT_EQ(unread.CreateDefaultActions(), 0xC000001Eu);
    EXPECT_EQ(unread.GetCount(), 6u);
    ASSERT_EQ(unread.ReallocateArray(10), 0u);
    EXPECT_EQ(unread.GetCapacity(), 20u);
    QDActionsBody copy(&unread);
    EXPECT_EQ(copy.GetCount(), 6u);
    EXPECT_EQ(copy.GetCapacity(), 10u);
    EXPECT_EQ(Thrown([] { QDActionsBody none((QDActionsBody*)nullptr); }), 0xC0000019u);

    // The item-form writer puts the record where the value has room for it, and no further.
    QDAction action(QDString("Odd"), QDFormula(QDString("1")));
    std::string record = RecordOf(action);
    QDItemBody scratch(nullptr, TYPE_COMPOSITE, (WORD)(2 + record.size()));
    DWORD next = 0;
    ASSERT_EQ(action.GetActionBody()->Save(0, &scratch, 2, &next), 0u);
    EXPECT_EQ(next, 2 + record.size());
    std::string written(static_cast<const char*>(scratch.LockValuePtr()) + 2, record.size());
    scratch.UnlockValuePtr();
    EXPECT_TRUE(written == record);
    EXPECT_EQ(action.GetActionBody()->Save(0, &scratch, 4, &next), 0xC0000043u);
}

/* ---- a bar through a second process ---- */

namespace {

const char kCode0[] = "\x10\x20\x30\x40\x50";
const char kCode1[] = "\x01\x02\x03";

}  // namespace

TEST(ActionBarProcess, ReadsTheBarTheParentSaved)
{
    std::string dir;
    DWORD id = 0;
    const char* expected = std::getenv("QD_ACTIONS_VALUE_SIZE");
    if (!qdtest::ChildSettings("QD_ACTIONS_DIR", "QD_ACTIONS_ID", &dir, &id) || !expected)
        GTEST_SKIP() << "run by another test";
    QDPellumSession session;
    QDDatabase db;
    ASSERT_NO_FATAL_FAILURE(qdtest::OpenParentDatabase(session, dir, "design.vdx", db));
    QDNote note(db.GetDatabaseBody(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDActions bar;
    ASSERT_EQ(bar.Load(note.GetNoteBody()), 0u);
    std::string stored = ValueOf(bar);
    ASSERT_EQ(stored.size(), std::strtoul(expected, nullptr, 10));
    ASSERT_EQ(bar.GetCount(), 3u);

    QDOrvaneScript script;
    ASSERT_EQ(bar[0].GetOrvaneScript(&script), 0u);
    EXPECT_EQ(Text(script.GetSource()), "Sub Click\nEnd Sub");
    ASSERT_EQ(script.GetObjectCodeLength(), 5u);
    EXPECT_EQ(std::memcmp(script.GetObjectCode(), kCode0, 5), 0);
    QDFormula hide;
    EXPECT_EQ(bar[0].GetHideIfFormula(&hide), 0u);
    ASSERT_EQ(bar[1].GetOrvaneScript(&script), 0u);
    EXPECT_EQ(script.GetObjectCodeLength(), 3u);
    QDSimpleActions list;
    ASSERT_EQ(bar[2].GetSimpleActions(&list), 0u);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(Text(QDSimpleRunAgentAction(list[0]).GetAgentName()), "Tidy");
    EXPECT_FALSE(bar[2].GetShowInButtonBar());

    // Built again from its actions, the value is the bytes the parent stored.
    ASSERT_EQ(bar.GetActionsBody()->RewriteActionsBody(), 0u);
    EXPECT_TRUE(ValueOf(bar) == stored);
    EXPECT_FALSE(note.GetNoteBody()->HasItem(QDString("$SCRIPTOBJ_5")));
    note.Close();
    db.Close();
}

TEST_F(ActionBarTest, AnotherProcessReadsABarWithScriptsAndHideIfFormulas)
{
    QDNote note = NewNote();
    // An item left by an earlier bar, at a position no script action holds now.
    ASSERT_EQ(note.GetNoteBody()->CreateItem(QDString("$SCRIPTOBJ_5"), 20, "old", 3, 8, QDITEMOPTION_REPLACE, nullptr), 0u);
    QDActions bar;
    ASSERT_EQ(bar.Delete(0, 6), 0xC000001Eu);  // an empty handle has no bar yet
    bar = QDActions(QDItem(new QDActionsBody()));
    ASSERT_EQ(bar.Delete(0, 6), 0u);
    QDAction first(QDString("Click"), QDOrvaneScript(QDString("Sub Click\nEnd Sub"), kCode0, 5));
    ASSERT_EQ(first.SetHideIfFormula(QDFormula(QDString("Status = \"Draft\""))), 0u);
    ASSERT_EQ(bar.Append(first), 0u);
    ASSERT_EQ(bar.Append(QDAction(QDString("Two"), QDOrvaneScript(QDString("S"), kCode1, 3))), 0u);
    QDSimpleRunAgentAction agent;
    ASSERT_EQ(agent.SetAgentName(QDString("Tidy")), 0u);
    QDAction third(QDString("Tidy up"), agent);
    ASSERT_EQ(third.SetShowInButtonBar(FALSE), 0u);
    ASSERT_EQ(bar.Append(third), 0u);
    ASSERT_EQ(bar.Save(note.GetNoteBody()), 0u);
    EXPECT_FALSE(note.GetNoteBody()->HasItem(QDString("$SCRIPTOBJ_5")));
    EXPECT_TRUE(note.GetNoteBody()->HasItem(QDString("$SCRIPTOBJ_1")));
    ASSERT_EQ(note.Save(), 0u);
    DWORD id = note.GetNoteID();
    std::string value = ValueOf(bar);
    ASSERT_EQ(note.Close(), 0u);
    qdtest::RunChildCase("ActionBarProcess.ReadsTheBarTheParentSaved",
                         {"QD_ACTIONS_DIR=" + temp.dir().path().string(), "QD_ACTIONS_ID=" + std::to_string(id),
                          "QD_ACTIONS_VALUE_SIZE=" + std::to_string(value.size())});
}
