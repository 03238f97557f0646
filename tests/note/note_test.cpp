/*
 * note_test.cpp: note bodies and handles over a real database file: creating, saving, reopening
 * (by another handle and by another process), the item walk and cache, refresh, note types.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "childcase.h"
#include "parentnote.h"
#include "notefixture.h"
#include "qddts.h"
#include "qditemar.h"
#include "qdrtext.h"
#include "../../core/arena.h"

using qdtest::NoteTest;
using qdtest::Thrown;

TEST_F(NoteTest, ANewNoteIsSavedAndReopenedByAnotherHandle)
{
    QDNote note = NewNote();
    ASSERT_TRUE(note.IsOpen());
    EXPECT_EQ(note.GetNoteID(), 0u);
    NOTEHANDLE h = note.GetNoteHandle(1);
    Append(h, "Subject", TYPE_TEXT, "hello");
    ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
    EXPECT_EQ(note.GetItemCount(), 1u);
    ASSERT_EQ(note.Save(), 0u);
    DWORD id = note.GetNoteID();
    ASSERT_NE(id, 0u);
    EXPECT_FALSE(note.IsModified());

    QDNote other(Db(), id);
    EXPECT_FALSE(other.IsOpen());
    ASSERT_EQ(other.Open(), 0u);
    QDText subject;
    ASSERT_EQ(other.GetItem(QDString("Subject"), &subject), 0u);
    ASSERT_EQ(subject.GetCount(), 1u);
    EXPECT_EQ(Text(QDString(subject[0])), "hello");
    EXPECT_EQ(other.Close(), 0u);
    // A saved note stays bound and opens again by id.
    EXPECT_FALSE(other.IsNull());
    EXPECT_EQ(other.Open(), 0u);
    EXPECT_TRUE(other.IsOpen());
}

TEST_F(NoteTest, TextEditsOfANoteItemReachTheDatabase)
{
    NOTEID id = SavedNote({{"Subject", "old"}});
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDText subject;
    ASSERT_EQ(note.GetItem(QDString("Subject"), &subject), 0u);
    ASSERT_EQ(subject.Insert(1, QDString("second")), 0u);
    ASSERT_EQ(subject.Insert(0, QDString("first")), 0u);
    EXPECT_TRUE(note.IsModified());
    ASSERT_EQ(note.Save(), 0u);
    note.Close();

    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteOpen(Handle(), id, 0, &h));
    EXPECT_EQ(PcItemTextCount(h, "Subject"), 3);
    char buf[32] = {0};
    PcItemTextEntry(h, "Subject", 2, buf, sizeof buf);
    EXPECT_STREQ(buf, "second");
    PcNoteClose(h);
}

// Two handles change the note they read: the second save is told that the note has changed
// since it was opened, with the platform's status and sentence; its change, still in its note,
// goes in when forced.
TEST_F(NoteTest, SavingANoteChangedSinceItWasOpenedReportsTheConflict)
{
    NOTEID id = SavedNote({{"Subject", "old"}});
    QDNote first(Db(), id), second(Db(), id);
    ASSERT_EQ(first.Open(), 0u);
    ASSERT_EQ(second.Open(), 0u);
    QDText one, two;
    ASSERT_EQ(first.GetItem(QDString("Subject"), &one), 0u);
    ASSERT_EQ(second.GetItem(QDString("Subject"), &two), 0u);
    ASSERT_EQ(one.Insert(0, QDString("from first")), 0u);
    ASSERT_EQ(two.Insert(0, QDString("from second")), 0u);
    ASSERT_EQ(first.Save(), 0u);
    QDRESULT refused = second.Save();
    EXPECT_EQ(refused, QDPlatformStatus(ERR_NOTE_CONFLICT));
    char text[256];
    QDGetErrorMessageText(refused, text, sizeof text);
    EXPECT_STREQ(text, "The note has been changed by someone else since it was opened");
    EXPECT_EQ(StoredText(id, "Subject"), "from first");
    EXPECT_EQ(second.Save(UPDATE_FORCE), 0u);
    EXPECT_EQ(StoredText(id, "Subject"), "from second");
}

TEST_F(NoteTest, ADatetimeListSavedInANoteCompactsToOneTime)
{
    QDNote note = NewNote();
    QDDatetime when(QDString("03/04/2001 10:00:00"), nullptr);
    TIMEDATE stamp = when.GetTIMEDATE();
    NOTEHANDLE h = note.GetNoteHandle(1);
    std::string value(reinterpret_cast<const char*>(&stamp), 8);
    Append(h, "When", TYPE_TIME, value);
    ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
    QDDatetimes times;
    ASSERT_EQ(note.GetItem(QDString("When"), &times), 0u);
    times << when;
    EXPECT_EQ(times.GetCount(), 2u);
    ASSERT_EQ(note.Save(), 0u);
    BLOCKID v{};
    WORD type = 0;
    ASSERT_EQ(0, PcItemInfo(h, "When", 4, nullptr, &type, &v, nullptr));
    EXPECT_EQ(type, TYPE_TIME_RANGE);  // two entries stay a list
}

/* A text built entry by entry and copied into a new note is stored as the save compacts it: a list
 * of several entries stays a list, one entry or none becomes a plain text. The copy takes the
 * count of entries from the text it was made from; a change after the copy counts again. */
TEST_F(NoteTest, TextsCopiedIntoANewNoteAreStoredCompacted)
{
    struct Case {
        const char* what;
        std::vector<const char*> entries;
        const char* added;  // an entry added to the note's item after the copy, or null
        WORD type;          // as stored
        std::vector<std::string> read;
    };
    const Case cases[] = {
        {"three entries", {"a", "bb", "ccc"}, nullptr, TYPE_TEXT_LIST, {"a", "bb", "ccc"}},
        {"two entries", {"x", "y"}, nullptr, TYPE_TEXT_LIST, {"x", "y"}},
        {"one entry", {"only"}, nullptr, TYPE_TEXT, {"only"}},
        {"one entry, one added after the copy", {"first"}, "second", TYPE_TEXT_LIST, {"first", "second"}},
        {"two entries, one deleted after the copy", {"keep", "drop"}, "", TYPE_TEXT, {"keep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDNote note = NewNote();
        QDText text;
        for (const char* entry : c.entries)
            text << QDString(entry);
        QDText copied;
        ASSERT_EQ(note.CreateItem(QDString("Tags"), text, 0, QDITEMOPTION_REPLACE, c.added ? &copied : nullptr), 0u);
        if (c.added && *c.added) {
            copied << QDString(c.added);
        } else if (c.added) {
            ASSERT_EQ(copied.Delete(1, 1), 0u);
        }
        QDNote again = SaveAndReopen(note);
        NOTEHANDLE h = again.GetNoteBody()->GetNoteHandle();
        WORD type = 0;
        ASSERT_EQ(0, PcItemInfo(h, "Tags", 4, nullptr, &type, nullptr, nullptr));
        EXPECT_EQ(type, c.type);
        QDText read;
        ASSERT_EQ(again.GetItem(QDString("Tags"), &read), 0u);
        std::vector<std::string> entries;
        for (DWORD i = 0; i < read.GetCount(); ++i)
            entries.push_back(Text(QDString(read[i])));
        EXPECT_EQ(entries, c.read);
        EXPECT_EQ(again.Close(), 0u);
    }
}

/* Reads a note in a process of its own: the child runs this test with the data directory set. */
TEST_F(NoteTest, WritingCachedChangesIntoTheNoteOnRequest)
{
    QDNote note = NewNote();
    QDRichText body;
    ASSERT_EQ(note.CreateItem(QDString("Body"), &body, 0, QDITEMOPTION_ADD), 0u);
    ASSERT_EQ(body.Append(QDString("Hello"), 0), 0u);
    NOTEHANDLE h = note.GetNoteBody()->GetNoteHandle();
    auto stored = [&] {
        DWORD length = 0;
        EXPECT_EQ(0, PcItemInfo(h, "Body", 4, nullptr, nullptr, nullptr, &length));
        return length;
    };
    EXPECT_EQ(stored(), 2u) << "the text waits in the cache";
    EXPECT_TRUE(body.IsDirty());
    ASSERT_EQ(note.RefreshNoteHandleFromObject(), 0u);
    EXPECT_GT(stored(), 2u);
    EXPECT_FALSE(body.IsDirty());
}

TEST_F(NoteTest, ForwardedOperationsReportAnUnboundHandleThenAMissingBody)
{
    NOTEID id = SavedNote({{"Subject", "x"}});
    QDNote unbound, closed(Db(), id);
    QDText text;
    QDItem item;
    QDItemArray items;
    QDText keys;
    keys << QDString("k");
    const struct {
        const char* what;
        std::function<QDRESULT(QDNote&)> call;
    } calls[] = {
        {"Sign", [&](QDNote& n) { return n.Sign(); }},
        {"Unsign", [&](QDNote& n) { return n.Unsign(); }},
        {"Encrypt(keys)", [&](QDNote& n) { return n.Encrypt(keys); }},
        {"Encrypt(key)", [&](QDNote& n) { return n.Encrypt(QDString("k")); }},
        {"Encrypt(option)", [&](QDNote& n) { return n.Encrypt(QDENCRYPTOPTION_0); }},
        {"Decrypt", [&](QDNote& n) { return n.Decrypt(); }},
        {"GetItem", [&](QDNote& n) { return n.GetItem(QDString("Subject"), &text); }},
        {"Save", [&](QDNote& n) { return n.Save(0); }},
        {"RefreshObjectFromNoteHandle", [&](QDNote& n) { return n.RefreshObjectFromNoteHandle(); }},
        {"RefreshNoteHandleFromObject", [&](QDNote& n) { return n.RefreshNoteHandleFromObject(); }},
        {"GetItems", [&](QDNote& n) { return n.GetItems(&items, 0xFFFFFFFF); }},
        {"CreateItem(kind)", [&](QDNote& n) { return n.CreateItem(QDString("N"), &text, 0, QDITEMOPTION_ADD); }},
        {"CreateItem(raw)",
         [&](QDNote& n) { return n.CreateItem(QDString("N"), TYPE_TEXT, "a", 1, 0, QDITEMOPTION_ADD, nullptr); }},
        {"CreateItem(value)", [&](QDNote& n) { return n.CreateItem(QDString("N"), text, 0, QDITEMOPTION_ADD, nullptr); }},
        {"CreateItem(copy)", [&](QDNote& n) { return n.CreateItem(text, QDITEMOPTION_ADD, nullptr); }},
        {"DeleteItem(item)", [&](QDNote& n) { return n.DeleteItem(&item); }},
        {"DeleteItem(name)", [&](QDNote& n) { return n.DeleteItem(QDString("Subject")); }},
        {"DeleteAllItems", [&](QDNote& n) { return n.DeleteAllItems(); }},
        {"RenameItem(item)", [&](QDNote& n) { return n.RenameItem(item, QDString("M")); }},
        {"RenameItem(names)", [&](QDNote& n) { return n.RenameItem(QDString("Subject"), QDString("M")); }},
    };
    for (const auto& c : calls) {
        EXPECT_EQ(c.call(unbound), QDERR_NO_BODY) << c.what;
        EXPECT_EQ(c.call(closed), QDERR_NOTE_NOT_OPEN) << c.what;
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(Thrown([&] { c.call(unbound); }), QDERR_NO_BODY) << c.what;
        EXPECT_EQ(Thrown([&] { c.call(closed); }), QDERR_NOTE_NOT_OPEN) << c.what;
    }
    // Value accessors throw both always.
    const struct {
        const char* what;
        std::function<void(QDNote&)> call;
    } getters[] = {
        {"IsSigned", [](QDNote& n) { n.IsSigned(); }},     {"IsEncrypted", [](QDNote& n) { n.IsEncrypted(); }},
        {"GetVerifier", [](QDNote& n) { n.GetVerifier(); }}, {"GetSigner", [](QDNote& n) { n.GetSigner(); }},
        {"GetSize", [](QDNote& n) { n.GetSize(); }},       {"GetCreated", [](QDNote& n) { n.GetCreated(); }},
        {"HasItem", [](QDNote& n) { n.HasItem(QDString("Subject")); }},
        {"GetItemType", [](QDNote& n) { n.GetItemType(QDString("Subject")); }},
        {"HasLinks", [](QDNote& n) { n.HasLinks(); }},     {"HasAttachments", [](QDNote& n) { n.HasAttachments(); }},
        {"HasOLEObjects", [](QDNote& n) { n.HasOLEObjects(); }},
        {"HasAttachment", [](QDNote& n) { n.HasAttachment(QDString("a")); }},
        {"HasOLEObject", [](QDNote& n) { n.HasOLEObject(QDString("a")); }},
        {"IsModified", [](QDNote& n) { n.IsModified(); }}, {"GetName", [](QDNote& n) { n.GetName(); }},
        {"GetAlias", [](QDNote& n) { n.GetAlias(); }},
    };
    for (const auto& g : getters) {
        EXPECT_EQ(Thrown([&] { g.call(unbound); }), QDERR_NO_BODY) << g.what;
        EXPECT_EQ(Thrown([&] { g.call(closed); }), QDERR_NOTE_NOT_OPEN) << g.what;
    }
}

TEST(NoteProcess, ReadsTheNoteSavedByTheParent)
{
    std::string dir;
    DWORD id = 0;
    if (!qdtest::ChildSettings("QD_NOTE_CHILD_DIR", "QD_NOTE_CHILD_ID", &dir, &id))
        GTEST_SKIP() << "run by another test";
    QDPellumSession session;
    QDDatabase db;
    QDNote note;
    ASSERT_NO_FATAL_FAILURE(qdtest::OpenParentNote(session, dir, id, db, note));
    QDText subject;
    ASSERT_EQ(note.GetItem(QDString("Subject"), &subject), 0u);
    EXPECT_EQ(std::string(QDString(subject[0]).GetBuf()), "from the parent");
    note.Close();
    db.Close();
}

TEST_F(NoteTest, AnotherProcessReadsTheSavedNote)
{
    QDNote note = NewNote();
    Append(note.GetNoteHandle(1), "Subject", TYPE_TEXT, "from the parent");
    ASSERT_EQ(note.Save(), 0u);
    std::string dirEnv = "QD_NOTE_CHILD_DIR=" + temp.dir().path().string();
    std::string idEnv = "QD_NOTE_CHILD_ID=" + std::to_string(note.GetNoteID());
    qdtest::RunChildCase("NoteProcess.ReadsTheNoteSavedByTheParent", {dirEnv, idEnv});
}

TEST_F(NoteTest, OpenAndCloseStatuses)
{
    NOTEID id = SavedNote({{"A", "1"}});
    QDNote note(Db(), id);
    EXPECT_EQ(note.Close(), QDWARN_NOT_OPEN);
    EXPECT_EQ(note.Open(0x10000), QDERR_INVALID_PARAMETER);
    ASSERT_EQ(note.Open(), 0u);
    EXPECT_EQ(note.Open(), QDWARN_ALREADY_OPEN);
    EXPECT_EQ(note.GetNoteBody()->Open(0), QDWARN_ALREADY_OPEN);
    EXPECT_EQ(note.Close(), 0u);
    EXPECT_EQ(note.Close(), QDWARN_NOT_OPEN);
    {
        QDThrowAllErrorsScope all;
        EXPECT_EQ(QDNote().Close(), QDWARN_NOT_OPEN);
    }
    QDNote unbound;
    EXPECT_EQ(unbound.Save(), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { unbound.GetItemCount(); }), QDERR_NO_BODY);
    QDNote closed(Db(), id);
    EXPECT_EQ(closed.Save(), QDERR_NOTE_NOT_OPEN);
}

TEST_F(NoteTest, ClosingANoteNeverSavedUnbindsTheHandle)
{
    QDNote note = NewNote();
    EXPECT_EQ(note.Close(), 0u);
    EXPECT_TRUE(note.IsNull());
}

TEST_F(NoteTest, NewNotesOfUnknownClassesAreRefused)
{
    QDRESULT status = 0;
    QDNoteBody* body = new QDNoteBody(Db(), 0x0020, &status);
    EXPECT_EQ(status, QDERR_INVALID_PARAMETER);
    EXPECT_FALSE(body->IsOpen());
    delete body;
}

TEST_F(NoteTest, ADeletedNoteIsMarkedWithoutAskingAgain)
{
    NOTEID id = SavedNote({{"A", "1"}});
    ASSERT_EQ(0, PcNoteDelete(Handle(), id, 0));
    QDNote note;
    note.Assign(Db(), (DWORD)id);
    EXPECT_FALSE(note.IsNull());
    EXPECT_TRUE(note.IsDeleted());
    EXPECT_EQ(note.GetNoteID(), id | NOTEID_DELETED);
}

TEST_F(NoteTest, TakingTheNoteHandleOverLeavesTheHandleUnbound)
{
    QDNote note = NewNote();
    Append(note.GetNoteHandle(1), "A", TYPE_TEXT, "x");
    NOTEHANDLE h = note.GetNoteHandle(0);
    EXPECT_TRUE(note.IsNull());
    EXPECT_EQ(0, PcItemInfo(h, "A", 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, PcNoteClose(h));
}

TEST_F(NoteTest, BindingOverAStaleNoteHandleThrowsItsStatus)
{
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
    ASSERT_EQ(0, PcNoteClose(h));
    QDNote note;
    EXPECT_EQ(QDPlatformStatus(ERR_NOTE_INVALID_HANDLE), Thrown([&] { note.Assign(Db(), h); }))
        << "a stale handle, not a corrupt note";
    EXPECT_TRUE(note.IsNull());
}

/* The item cache: one body per item, one per composite name, one per "$OLEOBJINFO". */
TEST_F(NoteTest, TheItemWalkBuildsOneBodyPerCompositeName)
{
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
    Append(h, "Body", TYPE_COMPOSITE, "aa");
    Append(h, "Other", TYPE_COMPOSITE, "bb");
    Append(h, "Body", TYPE_COMPOSITE, "cc");
    Append(h, "Body", TYPE_TEXT, "text beside rich text");
    Append(h, "$OLEOBJINFO", TYPE_COMPOSITE, "x");  // malformed: too short for its record
    Append(h, "$OLEOBJINFO", TYPE_COMPOSITE, "y");
    Append(h, "$ACTIONS", TYPE_COMPOSITE, "");
    QDNote note;
    note.Assign(Db(), h);
    ASSERT_TRUE(note.IsOpen());
    // Body (rich text), Other, Body (text), two "$OLEOBJINFO", "$ACTIONS".
    EXPECT_EQ(note.GetItemCount(), 6u);
    EXPECT_EQ(note.GetItemType(QDString("Other")), 1u);
    EXPECT_EQ(note.GetItemType(QDString("Missing")), QDITEMTYPE_NONE);
    EXPECT_FALSE(note.HasOLEObjects());
    QDNoteBody* body = note.GetNoteBody();
    EXPECT_NE(body->FindItem("Other", TYPE_COMPOSITE), nullptr);
    EXPECT_EQ(body->FindItem("Other", TYPE_TEXT), nullptr);
}

/* Item handles kept past the note's close stay sound, whichever of them and the note's handle goes
 * last, and nothing is left behind. */
TEST_F(NoteTest, ItemHandlesOutliveTheirNotesCloseWhicheverGoesLast)
{
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 0; i < 60; ++i)
        items.emplace_back("Item" + std::to_string(i), "value " + std::to_string(i));
    NOTEID id = SavedNote(items);
    for (auto& item : items)
        item.second = "other " + item.second;
    NOTEID other = SavedNote(items);
    DWORD live = QDMemoryLiveCount();
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order ? "the note's handle goes first" : "the item handles go first");
        QDNote note(Db(), id);
        ASSERT_EQ(note.Open(), 0u);
        ASSERT_EQ(note.GetItemCount(), 60u);
        QDText first, middle, last;
        ASSERT_EQ(note.GetItem(QDString("Item0"), &first), 0u);
        ASSERT_EQ(note.GetItem(QDString("Item31"), &middle), 0u);
        ASSERT_EQ(note.GetItem(QDString("Item59"), &last), 0u);
        EXPECT_STREQ(QDString(middle[0]).GetPlatformTextPtr(), "value 31");
        EXPECT_EQ(note.Close(), 0u);
        // Closed with the note (and so named no more), but still the library's own objects. They
        // were made in the open's arena, which the close let go: each keeps its chunk, which no
        // body of a later open (every one of them named) overwrites.
        for (QDText* held : {&first, &middle, &last}) {
            ASSERT_NE(held->GetItemBody(), nullptr);
            EXPECT_TRUE(held->GetItemBody()->IsOnHeap());
            EXPECT_TRUE(QDArena::Owns(held->GetItemBody()));
        }
        EXPECT_GE(QDMemoryLiveCount(), live + 3);
        EXPECT_STREQ(last.GetItemBody()->GetName(), "");
        {
            // The next open's bodies are made elsewhere than in the chunks the held ones keep.
            QDNote next(Db(), other);
            ASSERT_EQ(next.Open(), 0u);
            for (int i = 0; i < 60; ++i) {
                QDText text;
                ASSERT_EQ(next.GetItem(QDString(("Item" + std::to_string(i)).c_str()), &text), 0u);
            }
            EXPECT_EQ(next.Close(), 0u);
        }
        for (QDText* held : {&first, &middle, &last}) {
            EXPECT_STREQ(held->GetItemBody()->GetName(), "");
            EXPECT_EQ(held->GetItemBody()->Close(), QDWARN_NOT_OPEN);
        }
        if (order) {
            note = QDNote();
            middle = QDText();
            first = QDText();
            EXPECT_STREQ(last.GetItemBody()->GetName(), "");
            last = QDText();
        } else {
            last = QDText();
            first = QDText();
            middle = QDText();
        }
        note = QDNote();
        EXPECT_EQ(QDMemoryLiveCount(), live);
    }
}

/* Opens one after another, of notes of few and of many items, each see their own items only:
 * nothing of the note before carries over to the next open's list of items. */
TEST_F(NoteTest, OpensOneAfterAnotherSeeOnlyTheirOwnItems)
{
    struct Case {
        const char* prefix;
        int count;
    };
    const Case cases[] = {{"Few", 3}, {"Some", 12}, {"Many", 700}, {"Few", 3}, {"Other", 5}};
    std::vector<NOTEID> ids;
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> items;
        for (int i = 0; i < c.count; ++i)
            items.emplace_back(c.prefix + std::to_string(i), std::string(c.prefix) + " value " + std::to_string(i));
        ids.push_back(SavedNote(items));
    }
    for (int round = 0; round < 2; ++round)
        for (size_t n = 0; n < ids.size(); ++n) {
            const Case& c = cases[n];
            SCOPED_TRACE(std::string(c.prefix) + std::to_string(c.count));
            QDNote note(Db(), ids[n]);
            ASSERT_EQ(note.Open(), 0u);
            EXPECT_EQ(note.GetItemCount(), (DWORD)c.count);
            for (int i : {0, c.count - 1}) {
                QDText text;
                ASSERT_EQ(note.GetItem(QDString((c.prefix + std::to_string(i)).c_str()), &text), 0u);
                EXPECT_EQ(std::string(QDString(text[0]).GetPlatformTextPtr()),
                          std::string(c.prefix) + " value " + std::to_string(i));
            }
            // The last name of the note opened before this one (no two neighbours share a prefix),
            // and the name one past this note's own.
            const Case& before = cases[(n + ids.size() - 1) % ids.size()];
            for (const std::string& missing : {std::string(before.prefix) + std::to_string(before.count - 1),
                                               std::string(c.prefix) + std::to_string(c.count)}) {
                QDText text;
                EXPECT_EQ(ERR((WORD)note.GetItem(QDString(missing.c_str()), &text)), ERR_ITEM_NOT_FOUND) << missing;
            }
            EXPECT_EQ(note.Close(), 0u);
        }
}

TEST_F(NoteTest, GetItemChecksTheHandlesClass)
{
    NOTEID id = SavedNote({{"Subject", "x"}});
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDDatetimes times;
    EXPECT_EQ(note.GetItem(QDString("Subject"), &times), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    QDItem plain;
    EXPECT_EQ(note.GetItem(QDString("Subject"), &plain), 0u);
    EXPECT_STREQ(plain.GetItemBody()->GetName(), "Subject");
    EXPECT_EQ(ERR((WORD)note.GetItem(QDString("Missing"), &plain)), ERR_ITEM_NOT_FOUND);
    EXPECT_EQ(note.GetItem(QDString(""), &plain), QDERR_NULL_STRING);
    EXPECT_TRUE(note.HasItem(QDString("subject")));
    EXPECT_EQ(Thrown([&] { note.HasItem(QDString("")); }), QDERR_NULL_STRING);
}

TEST_F(NoteTest, RefreshKeepsUnchangedBodiesAndFollowsTheNote)
{
    NOTEID id = SavedNote({{"A", "1"}, {"B", "2"}});
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDText a, b;
    ASSERT_EQ(note.GetItem(QDString("A"), &a), 0u);
    ASSERT_EQ(note.GetItem(QDString("B"), &b), 0u);
    QDItemBody* abody = a.GetItemBody();
    NOTEHANDLE h = note.GetNoteHandle(1);
    ASSERT_EQ(0, PcItemDelete(h, "B", 1));
    Append(h, "C", TYPE_TEXT, "3");
    ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
    EXPECT_EQ(a.GetItemBody(), abody);
    EXPECT_FALSE(abody->HasStateBits(QDITEMBODY_REFRESH_MARK));
    EXPECT_EQ(Text(QDString(a[0])), "1");
    EXPECT_EQ(note.GetItemCount(), 2u);
    // The removed item's body is closed; its handle sees no value.
    EXPECT_EQ(Thrown([&] { b.GetItemBody()->GetValueBlockID(); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
}

TEST_F(NoteTest, ReplacingATextItemByANumberReplacesItsBody)
{
    NOTEID id = SavedNote({{"A", "1"}});
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDItem first;
    ASSERT_EQ(note.GetItem(QDString("A"), &first), 0u);
    NOTEHANDLE h = note.GetNoteHandle(1);
    ASSERT_EQ(0, PcItemDelete(h, "A", 1));
    NUMBER n = 4;
    Append(h, "A", TYPE_NUMBER, std::string(reinterpret_cast<const char*>(&n), 8));
    ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
    EXPECT_EQ(note.GetItemType(QDString("A")), (DWORD)TYPE_NUMBER_RANGE);
    EXPECT_FALSE(first.GetItemBody()->HasValue());
}

TEST_F(NoteTest, TitleGivesNameAndAlias)
{
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
    WORD cls = NOTE_CLASS_FORM;
    ASSERT_EQ(0, PcNoteInfoSet(h, NOTE_CLASS, &cls));
    QDText title;
    title << QDString("Main | M") << QDString("Third");
    QDItemValueLock lock(title.GetItemBody());
    ASSERT_EQ(0, QDNoteBody::VDXItemAppend(h, 0, "$TITLE", 6, TYPE_TEXT_LIST, lock.get(),
                                           title.GetItemBody()->GetValueSize()));
    QDNote note;
    note.Assign(Db(), h);
    EXPECT_EQ(Text(note.GetName()), "Main");
    EXPECT_EQ(Text(note.GetAlias()), "M|Third");
    EXPECT_EQ(note.GetNoteType(), 0x10004u);
    QDString name;
    EXPECT_EQ(note.GetNoteBody()->GetNameAndAlias(nullptr, nullptr), QDERR_NULL_POINTER);
}

/* A special note keeps bit 15 in its class word; of its note type only the default form's and
 * default view's keep it. */
TEST_F(NoteTest, SpecialNotesKeepTheirClassWordAndLoseBit15InTheirType)
{
    QDNote icon;
    ASSERT_EQ(db.CreateIcon(&icon), 0u);
    WORD cls = 0;
    ASSERT_EQ(0, PcNoteInfoGet(icon.GetNoteHandle(1), NOTE_CLASS, &cls));
    EXPECT_EQ(cls, 0x8010);
    EXPECT_EQ(icon.GetNoteType(), 0x0010u);
    ASSERT_EQ(icon.Save(), 0u);
    DWORD id = icon.GetNoteID();
    ASSERT_EQ(icon.Close(), 0u);
    EXPECT_EQ(icon.GetNoteBody(), nullptr);
    EXPECT_EQ(icon.GetNoteType(), 0x0010u) << "bound, without a body";
    ASSERT_EQ(icon.Open(), 0u);
    EXPECT_EQ(icon.GetNoteType(), 0x0010u);
    ASSERT_EQ(0, PcNoteInfoGet(icon.GetNoteHandle(1), NOTE_CLASS, &cls));
    EXPECT_EQ(cls, 0x8010) << "reopened by id, as the platform gives it";

    QDNote found;
    ASSERT_EQ(db.GetIcon(&found), 0u);
    EXPECT_EQ(found.GetNoteID(), id);
    EXPECT_EQ(found.GetNoteType(), 0x0010u);
    QDNote byid(Db(), id);
    EXPECT_EQ(byid.GetNoteType(), 0x0010u);

    // The default form is the one special class whose type keeps the bit.
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
    cls = NOTE_CLASS_FORM | NOTE_CLASS_DEFAULT;
    ASSERT_EQ(0, PcNoteInfoSet(h, NOTE_CLASS, &cls));
    QDNote form(Db(), qdtest::SaveAndClose(h));
    EXPECT_EQ(form.GetNoteType(), 0x18004u);
    ASSERT_EQ(form.Open(), 0u);
    EXPECT_EQ(form.GetNoteType(), 0x18004u);
}

TEST_F(NoteTest, SizeCountsValuesWithoutTheirTypeWords)
{
    QDNote note = NewNote();
    NOTEHANDLE h = note.GetNoteHandle(1);
    Append(h, "A", TYPE_TEXT, "0123456789");
    Append(h, "B", TYPE_TEXT, "xy");
    EXPECT_EQ(note.GetSize(), 12u);
}

TEST_F(NoteTest, HeaderTimesAuthorPrivilegesAndOpenFlagsComeFromTheOpenNote)
{
    NOTEID id = SavedNote({{"$UpdatedBy", "CN=Ann/O=Org"}});
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(1), 0u);
    QDNoteBody* body = note.GetNoteBody();
    QDNote keep(note);
    // A body made over a note the handle opened asks nothing of it: its flags stay 0 until it opens.
    EXPECT_EQ(body->GetOpenFlags(), 0u);
    ASSERT_EQ(body->Close(), 0u);
    ASSERT_EQ(body->Open(1), 0u);
    EXPECT_EQ(body->GetOpenFlags(), 1u);
    EXPECT_EQ(Text(note.GetAuthor()), "CN=Ann/O=Org");
    EXPECT_NE(note.GetAddedToFile().GetTIMEDATE().date, 0u) << "stamped when first saved";
    NOTEHANDLE h = note.GetNoteHandle(1);
    ORIGINATORID oid{};
    ASSERT_EQ(0, PcNoteInfoGet(h, NOTE_OID, &oid));
    EXPECT_EQ(note.GetCreated().GetTIMEDATE().date, oid.note.date);
    EXPECT_EQ(note.GetCreated().GetTIMEDATE().time, oid.note.time);
    const TIMEDATE accessed{1234, 0x00254ABC};
    ASSERT_EQ(0, PcNoteInfoSet(h, NOTE_ACCESSED, &accessed));
    EXPECT_EQ(note.GetLastAccessed().GetTIMEDATE().time, accessed.time);
    EXPECT_EQ(note.GetLastAccessed().GetTIMEDATE().date, accessed.date);
    const WORD privileges = 0x0012;
    ASSERT_EQ(0, PcNoteInfoSet(h, NOTE_PRIVILEGES, &privileges));
    EXPECT_EQ(body->GetNotePrivileges(), 0x0012u);

    // A note nobody saved through a user has no author, and that is no error.
    QDNote fresh = NewNote();
    EXPECT_EQ(Text(fresh.GetAuthor()), "");
    EXPECT_EQ(fresh.GetNoteBody()->GetOpenFlags(), 0u);

    // Closed, the getters throw; the two that assert do so.
    ASSERT_EQ(body->Close(), 0u);
    for (auto get : {+[](QDNoteBody* b) { b->GetAuthor(); }, +[](QDNoteBody* b) { b->GetCreated(); },
                     +[](QDNoteBody* b) { b->GetLastAccessed(); }, +[](QDNoteBody* b) { b->GetAddedToFile(); },
                     +[](QDNoteBody* b) { b->GetOpenFlags(); }})
        EXPECT_EQ(Thrown([&] { get(body); }), QDERR_NOTE_NOT_OPEN);
    EXPECT_EQ(Thrown([&] { body->GetNotePrivileges(); }), QDERR_ASSERTION_FAILED);
    // Through handles: unbound first, then without a body.
    QDNote unbound, bound(Db(), id);
    EXPECT_EQ(Thrown([&] { unbound.GetAuthor(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { bound.GetLastAccessed(); }), QDERR_NOTE_NOT_OPEN);
    EXPECT_EQ(Thrown([&] { bound.GetAddedToFile(); }), QDERR_NOTE_NOT_OPEN);
}

TEST_F(NoteTest, SummaryIsAskedForOnlyWhereTheValueTakesIt)
{
    QDNote note = NewNote();
    NOTEHANDLE h = note.GetNoteHandle(1);
    ASSERT_EQ(0, QDNoteBody::VDXItemAppend(h, QDITEMFLAG_SUMMARY_IF_POSSIBLE, "T", 1, TYPE_TEXT, "\0\5abc", 5));
    ASSERT_EQ(0, QDNoteBody::VDXItemAppend(h, QDITEMFLAG_SUMMARY_IF_POSSIBLE, "R", 1, TYPE_COMPOSITE, "\1\0ab", 4));
    struct {
        const char* name;
        WORD flags;
    } cases[] = {{"T", ITEM_SUMMARY}, {"R", 0}};
    for (const auto& c : cases) {
        BLOCKID item{};
        WORD flags = 0xFFFF;
        ASSERT_EQ(0, PcItemInfo(h, c.name, 1, &item, nullptr, nullptr, nullptr));
        ASSERT_EQ(0, PcItemQuery(h, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr));
        EXPECT_EQ(flags, c.flags) << c.name;
    }
}

TEST_F(NoteTest, FindLastAndFirstUncachedItems)
{
    QDNote note = NewNote();
    NOTEHANDLE h = note.GetNoteHandle(1);
    Append(h, "N", TYPE_TEXT, "1");
    Append(h, "N", TYPE_TEXT, "2");
    ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
    Append(h, "N", TYPE_TEXT, "3");
    QDNoteBody* body = note.GetNoteBody();
    BLOCKID last{}, fresh{}, v{};
    WORD type = 0;
    DWORD length = 0;
    ASSERT_EQ(body->FindLastItem("N", 1, &last, &type, &v, &length), 0u);
    ASSERT_EQ(body->GetUpdatedItemInfo("N", 1, &fresh, &type, &v, &length), 0u);
    EXPECT_EQ(last.pool, fresh.pool);
    EXPECT_EQ(length, 3u);
}

TEST_F(NoteTest, ItemNamesLongerThanTheFieldAreRefused)
{
    QDItemBody body(nullptr, TYPE_TEXT, (WORD)2);
    std::string name(QDITEM_NAME_SIZE + 1, 'n');
    EXPECT_EQ(body.SetName(name.c_str(), (WORD)name.size()), QDERR_INVALID_PARAMETER);
    EXPECT_STREQ(body.GetName(), "");
    EXPECT_EQ(body.SetName("ok", 2), 0u);
    EXPECT_STREQ(body.GetName(), "ok");
}

TEST_F(NoteTest, DesignTypesFromTheFlagsText)
{
    struct {
        WORD cls;
        const char* flags;
        QDNOTETYPEEXT ext;
    } cases[] = {{0x0004, nullptr, 1}, {0x0004, "UW", 2}, {0x0004, "yW", 3}, {0x0008, "", 14},
                 {0x0008, "G", 15},    {0x0200, "sX", 11}, {0x0200, "m", 13}, {0x0001, "U", 0}};
    for (const auto& c : cases) {
        QDString flags(c.flags);
        EXPECT_EQ(_GetNoteTypeExt(c.flags ? &flags : nullptr, c.cls), c.ext) << c.cls << " " << (c.flags ? c.flags : "-");
    }
}

TEST(NoteTypes, BuildAndValidate)
{
    EXPECT_EQ(QDBuildNoteType(0x8004, 1, 0, 0, 0), 0x18004u);
    EXPECT_EQ(QDBuildNoteType(0x8001, 0, 0, 0, 0), 0x0001u);
    EXPECT_EQ(QDBuildNoteType(0x0004, 0, 0, 0, 0), 0u);
    EXPECT_TRUE(QDValidateNoteTypes(0, 0x0001));
    EXPECT_FALSE(QDValidateNoteTypes(14, 0x000C));
}

TEST_F(NoteTest, FlagsOfTheWrongTypeAreCorrupt)
{
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
    NUMBER n = 1;
    Append(h, "$Flags", TYPE_NUMBER, std::string(reinterpret_cast<const char*>(&n), 8));
    QDRESULT status = 0;
    EXPECT_EQ(QDGetNoteTypeExt(h, NOTE_CLASS_FORM, &status), 0);
    EXPECT_EQ(status, QDERR_CORRUPT);
    EXPECT_EQ(QDGetNoteTypeExt(0, NOTE_CLASS_FORM, &status), 0);
    EXPECT_EQ(status, QDERR_INVALID_PARAMETER);
    PcNoteClose(h);
}

/* Flags that are no text are corrupt only for the classes whose design type they give; a note of
 * any other class has no design type to read from them, and opens whatever they hold. */
TEST_F(NoteTest, FlagsOfTheWrongTypeMatterOnlyToDesignedClasses)
{
    struct Case {
        WORD cls;
        QDRESULT status;
    };
    const Case cases[] = {
        {NOTE_CLASS_DOCUMENT, 0},           {NOTE_CLASS_FIELD, 0},
        {NOTE_CLASS_ICON, 0},               {NOTE_CLASS_FORM, QDERR_CORRUPT},
        {NOTE_CLASS_VIEW, QDERR_CORRUPT},   {NOTE_CLASS_FILTER, QDERR_CORRUPT},
    };
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
    NUMBER n = 1;
    Append(h, "$Flags", TYPE_NUMBER, std::string(reinterpret_cast<const char*>(&n), 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        QDRESULT status = 7;
        EXPECT_EQ(QDGetNoteTypeExt(h, c.cls, &status), 0);
        EXPECT_EQ(status, c.status);
    }
    // Saved as a document, the note opens through a bind by id, as through a bind of its handle.
    ASSERT_EQ(0, PcNoteUpdate(h, 0));
    NOTEID id = 0;
    ASSERT_EQ(0, PcNoteInfoGet(h, NOTE_ID, &id));
    PcNoteClose(h);
    QDNote bound(Db(), id);
    EXPECT_EQ(0u, bound.Open());
    EXPECT_TRUE(bound.IsOpen());
    NOTEHANDLE again = 0;
    ASSERT_EQ(0, PcNoteOpen(Handle(), id, 0, &again));
    QDNote byHandle;
    EXPECT_NO_THROW(byHandle.Assign(Db(), again));
    EXPECT_TRUE(byHandle.IsOpen());
}

// A note keeps its database through a handle; when that is the last reference, closing the
// database (which closes its notes) must not pull the body away from under its own Close.
TEST_F(NoteTest, ClosingADatabaseWhoseLastReferenceIsItsNote)
{
    QDRESULT status = 0;
    QDNoteBody* note = new QDNoteBody(Db(), NOTE_CLASS_DOCUMENT, &status);
    ASSERT_EQ(status, 0u);
    QDDatabaseBody* body = Db();
    db = QDDatabase();  // the note's handle now holds the database body alone
    ASSERT_EQ(body->RefCount, 1u);
    EXPECT_EQ(body->Close(), 0u);  // destroys the note, and with it the last reference
    (void)note;
}

// A note body that holds the last reference to its database leaves the database's children before
// it lets that reference go; otherwise the database, destroyed by the release, would destroy the
// note a second time.
TEST_F(NoteTest, DestroyingTheNoteThatHoldsItsDatabaseLast)
{
    QDRESULT status = 0;
    QDNoteBody* first = new QDNoteBody(Db(), NOTE_CLASS_DOCUMENT, &status);
    ASSERT_EQ(status, 0u);
    QDNoteBody* second = new QDNoteBody(Db(), NOTE_CLASS_DOCUMENT, &status);
    ASSERT_EQ(status, 0u);
    db = QDDatabase();
    DWORD live = QDMemoryLiveCount();
    delete second;
    delete first;  // takes the database body with it
    EXPECT_LT(QDMemoryLiveCount(), live - 1);
}

/* An open makes the bodies of plain value items only when they are asked for: items read by name
 * first, in any order, still leave the cache in the note's item order once it is walked, every
 * item has its body then, and a change through a body made late reaches the database. */
TEST_F(NoteTest, ValueBodiesMadeWhenAskedForKeepTheNotesItemOrder)
{
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
    Append(h, "First", TYPE_TEXT, "one");
    Append(h, "Rich", TYPE_COMPOSITE, "aa");
    Append(h, "Second", TYPE_TEXT, "two");
    Append(h, "Third", TYPE_TEXT, "three");
    Append(h, "Rich", TYPE_COMPOSITE, "bb");
    Append(h, "Fourth", TYPE_TEXT, "four");
    NOTEID id = qdtest::SaveAndClose(h);

    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDText third, first;
    ASSERT_EQ(note.GetItem(QDString("third"), &third), 0u);  // names match without regard to case
    ASSERT_EQ(note.GetItem(QDString("First"), &first), 0u);
    EXPECT_EQ(Text(QDString(third[0])), "three");
    ASSERT_EQ(third.Insert(1, QDString("3")), 0u);
    EXPECT_TRUE(note.IsModified());

    EXPECT_EQ(note.GetItemCount(), 5u);
    std::vector<std::string> names;
    const QDObjectList& cache = note.GetNoteBody()->GetItemCache();
    for (QDPellumClass* p = cache.GetFirst(); p; p = cache.GetNext(p))
        names.push_back(static_cast<QDItemBody*>(p)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Rich", "Second", "Third", "Fourth"}));
    // The body asked for first is the one the cache holds, not a second one.
    QDText again;
    ASSERT_EQ(note.GetItem(QDString("Third"), &again), 0u);
    EXPECT_EQ(again.GetCount(), 2u);

    ASSERT_EQ(note.Save(), 0u);
    ASSERT_EQ(note.Close(), 0u);
    QDNote reopened(Db(), id);
    ASSERT_EQ(reopened.Open(), 0u);
    QDText stored;
    ASSERT_EQ(reopened.GetItem(QDString("Third"), &stored), 0u);
    ASSERT_EQ(stored.GetCount(), 2u);
    EXPECT_EQ(Text(QDString(stored[1])), "3");
    // Closing a note whose value bodies were never made leaves nothing behind.
    EXPECT_EQ(reopened.Close(), 0u);
}

namespace {

/* Gives the note's "Subject" a new text and saves it, through whichever handle it was opened by. */
void SaveSubject(QDNote& note, const char* text)
{
    ASSERT_EQ(note.Open(), 0u);
    QDText subject;
    subject << QDString(text);
    ASSERT_EQ(note.CreateItem(QDString("Subject"), subject, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    ASSERT_EQ(note.Save(), 0u);
    ASSERT_EQ(note.Close(), 0u);
}

}  // namespace

TEST(NoteProcess, SavesANewSubjectForTheParent)
{
    std::string dir;
    DWORD id = 0;
    if (!qdtest::ChildSettings("QD_NOTE_SAVER_DIR", "QD_NOTE_SAVER_ID", &dir, &id))
        GTEST_SKIP() << "run by another test";
    QDPellumSession session;
    QDDatabase db;
    ASSERT_NO_FATAL_FAILURE(qdtest::OpenParentDatabase(session, dir, "notes.vdx", db));
    QDNote note(db.GetDatabaseBody(), id);
    ASSERT_NO_FATAL_FAILURE(SaveSubject(note, "from another process"));
    db.Close();
}

/* A note bound by id and opened later is read as stored when it opens, whoever saved it in
 * between: another note handle of the same database, another database handle, another process;
 * and a note deleted in between is not found. */
TEST_F(NoteTest, AnOpenAfterTheBindSeesWhatWasSavedInBetween)
{
    QDDatabase second;
    ASSERT_EQ(second.CreateDatabaseBody(&session, QDString("notes.vdx"), QDString("")), 0u);
    ASSERT_EQ(second.Open(0), 0u);
    const struct {
        const char* who;
        std::function<void(NOTEID)> save;
        const char* seen;  // null: the open finds no note
    } cases[] = {
        {"another handle of the same database",
         [&](NOTEID id) {
             QDNote other(Db(), id);
             SaveSubject(other, "from the same database");
         },
         "from the same database"},
        {"another database handle",
         [&](NOTEID id) {
             QDNote other(second.GetDatabaseBody(), id);
             SaveSubject(other, "from the second handle");
         },
         "from the second handle"},
        {"another process",
         [&](NOTEID id) {
             qdtest::RunChildCase("NoteProcess.SavesANewSubjectForTheParent",
                                  {"QD_NOTE_SAVER_DIR=" + temp.dir().path().string(),
                                   "QD_NOTE_SAVER_ID=" + std::to_string(id)});
         },
         "from another process"},
        {"a deletion by another database handle",
         [&](NOTEID id) { ASSERT_EQ(PcNoteDelete(second.GetDatabaseBody()->GetDbHandle(), id, 0), 0); }, nullptr},
        {"nobody", [](NOTEID) {}, "as bound"},
    };
    for (const auto& c : cases) {
        NOTEID id = SavedNote({{"Subject", "as bound"}, {"Other", "kept"}});
        QDNote note(Db(), id);
        ASSERT_NO_FATAL_FAILURE(c.save(id)) << c.who;
        if (!c.seen) {
            EXPECT_EQ(note.Open(), QDPlatformStatus(ERR_NOTE_NOT_FOUND)) << c.who;
            continue;
        }
        ASSERT_EQ(note.Open(), 0u) << c.who;
        QDText subject;
        ASSERT_EQ(note.GetItem(QDString("Subject"), &subject), 0u) << c.who;
        EXPECT_EQ(Text(QDString(subject[0])), c.seen) << c.who;
        EXPECT_EQ(note.GetItemCount(), 2u) << c.who;
        EXPECT_EQ(note.Close(), 0u) << c.who;
    }
    second.Close();
}
