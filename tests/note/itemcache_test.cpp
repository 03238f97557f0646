/*
 * itemcache_test.cpp: the rule of a note's item cache, checked after each operation that changes
 * the cache or the note under it: every item of the open note has exactly one body in the cache,
 * the cache holds no body of an item the note no longer has, and a body a program holds is the
 * one the cache holds for its item.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "notefixture.h"
#include "owndatabase.h"
#include "qditem.h"

namespace qdtest {
namespace {

struct Block {
    DWORD pool;
    WORD offset;
    bool operator<(const Block& other) const
    {
        return pool != other.pool ? pool < other.pool : offset < other.offset;
    }
};

/* The items of the note as the engine holds them, one entry per item block with its name; further
 * composite items of a name are pieces of the first one's field and have no body of their own. */
std::map<Block, std::string> NoteItems(NOTEHANDLE note)
{
    std::map<Block, std::string> items;
    std::map<std::string, bool> composite;
    BLOCKID item{}, value{};
    WORD type = 0;
    DWORD length = 0;
    STATUS status = PcItemInfo(note, nullptr, 0, &item, &type, &value, &length);
    while (status == NOERROR) {
        char name[MAXITEMNAME + 2] = {};
        WORD namelength = 0;
        EXPECT_EQ(PcItemQuery(note, item, name, MAXITEMNAME + 1, &namelength, nullptr, nullptr, nullptr, nullptr), 0);
        std::string key(name, namelength);
        if (type != TYPE_COMPOSITE || !composite[key])
            items[{item.pool, item.offset}] = key;
        if (type == TYPE_COMPOSITE)
            composite[key] = true;
        status = PcItemInfoNext(note, item, nullptr, 0, &item, &type, &value, &length);
    }
    EXPECT_EQ(ERR(status), ERR_ITEM_NOT_FOUND);
    return items;
}

/* Checks the cache's rule on an open note; `why` names the step that came before. */
void ExpectCacheInStep(QDNote& note, const std::string& why)
{
    SCOPED_TRACE(why);
    QDNoteBody* body = note.GetNoteBody();
    std::map<Block, std::string> items = NoteItems(body->GetNoteHandle());
    std::map<Block, int> bodies;
    const QDObjectList& cache = body->GetItemCache();
    for (QDPellumClass* p = cache.GetFirst(); p; p = cache.GetNext(p)) {
        auto* item = static_cast<QDItemBody*>(p);
        BLOCKID block = item->GetItemBlockID();
        auto found = items.find({block.pool, block.offset});
        ASSERT_NE(found, items.end()) << "a body of an item the note no longer has: " << item->GetName();
        EXPECT_EQ(found->second, std::string(item->GetName(), item->GetNameLength()));
        ++bodies[{block.pool, block.offset}];
    }
    for (const auto& [block, name] : items)
        EXPECT_EQ(bodies[block], 1) << "bodies of item " << name;
    EXPECT_EQ(body->GetItemCount(), items.size());
}

class ItemCacheTest : public NoteTest {
protected:
    NOTEID Stored()
    {
        return SavedNote({{"Subject", "hello"}, {"Body", "text"}, {"Topic", "cache"}, {"Extra", "more"}});
    }
};

/* Each step runs on a note just opened whose "Subject" a program already holds, so that value
 * bodies are both made (the held one) and left for later (the others) when the step runs. */
TEST_F(ItemCacheTest, EveryOperationKeepsOneBodyPerItem)
{
    struct Step {
        const char* what;
        std::function<void(QDNote&)> run;
    };
    const std::vector<Step> steps = {
        {"the open alone", [](QDNote&) {}},
        {"a value item asked for by name twice",
         [](QDNote& note) {
             QDText again;
             ASSERT_EQ(note.GetItem(QDString("subject"), &again), 0u);
             ASSERT_EQ(note.GetItem(QDString("Topic"), &again), 0u);
         }},
        {"a new item created",
         [](QDNote& note) {
             QDText made;
             ASSERT_EQ(note.CreateItem(QDString("Fresh"), &made, 0, QDITEMOPTION_ADD), 0u);
         }},
        {"an item replaced by one of the same name",
         [](QDNote& note) {
             QDText made;
             ASSERT_EQ(note.CreateItem(QDString("Body"), &made, 0, QDITEMOPTION_REPLACE), 0u);
         }},
        {"an item not yet asked for deleted", [](QDNote& note) { ASSERT_EQ(note.DeleteItem(QDString("Topic")), 0u); }},
        {"an item not yet asked for renamed",
         [](QDNote& note) { ASSERT_EQ(note.RenameItem(QDString("Extra"), QDString("Renamed")), 0u); }},
        {"an item added under the cache, then the cache refreshed",
         [](QDNote& note) {
             NOTEHANDLE handle = note.GetNoteBody()->GetNoteHandle();
             ASSERT_EQ(PcItemAppend(handle, 0, "Under", 5, TYPE_TEXT, "x", 1), 0);
             ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
         }},
        {"an item deleted under the cache, then the cache refreshed",
         [](QDNote& note) {
             NOTEHANDLE handle = note.GetNoteBody()->GetNoteHandle();
             ASSERT_EQ(PcItemDelete(handle, "Body", 4), 0);
             ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
         }},
        {"the note saved", [](QDNote& note) { ASSERT_EQ(note.Save(), 0u); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        NOTEID id = Stored();
        QDNote note(Db(), id);
        ASSERT_EQ(note.Open(), 0u);
        QDText held;
        ASSERT_EQ(note.GetItem(QDString("Subject"), &held), 0u);
        step.run(note);
        ExpectCacheInStep(note, step.what);
        // The body the program held from before is the one the cache holds for its item.
        QDText again;
        ASSERT_EQ(note.GetItem(QDString("Subject"), &again), 0u);
        EXPECT_EQ(again.GetItemBody(), held.GetItemBody());
        EXPECT_EQ(std::string(QDString(again[0]).GetPlatformTextPtr()), "hello");
        ASSERT_EQ(note.Close(), 0u);
    }
}

/* A close and a new open start from the note as stored: nothing of the last open's slots or bodies
 * is found again, even for a program that kept a body of the last open. */
TEST_F(ItemCacheTest, ANewOpenStartsFromTheStoredNote)
{
    NOTEID id = Stored();
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDText kept;
    ASSERT_EQ(note.GetItem(QDString("Body"), &kept), 0u);
    ASSERT_EQ(note.DeleteItem(QDString("Topic")), 0u);
    ASSERT_EQ(note.Close(), 0u);  // the deletion is not saved
    ASSERT_EQ(note.Open(), 0u);
    ExpectCacheInStep(note, "a reopen");
    QDText topic, body;
    EXPECT_EQ(note.GetItem(QDString("Topic"), &topic), 0u);
    ASSERT_EQ(note.GetItem(QDString("Body"), &body), 0u);
    EXPECT_NE(body.GetItemBody(), kept.GetItemBody());
    ASSERT_EQ(note.Close(), 0u);
}

/* An item asked for by name after the note's items changed under the open's list is found by the
 * note, not by the stale list: a deleted one is gone, a new one is there. */
TEST_F(ItemCacheTest, ByNameAfterTheItemsChangedUnderTheList)
{
    NOTEID id = Stored();
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    NOTEHANDLE handle = note.GetNoteBody()->GetNoteHandle();
    ASSERT_EQ(PcItemDelete(handle, "Topic", 5), 0);
    ASSERT_EQ(PcItemAppend(handle, 0, "Later", 5, TYPE_TEXT, "late", 4), 0);
    QDText topic, later;
    EXPECT_NE(note.GetItem(QDString("Topic"), &topic), 0u);
    ASSERT_EQ(note.GetItem(QDString("Later"), &later), 0u);
    EXPECT_EQ(std::string(QDString(later[0]).GetPlatformTextPtr()), "late");
    ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
    ExpectCacheInStep(note, "items changed under the list");
    ASSERT_EQ(note.Close(), 0u);
}

/* Notes opened one after another on a thread list their items in storage the thread keeps from the
 * last one: a note finds only its own items by name, whether the last note had fewer items, more,
 * or more than the thread keeps storage for; threads that end with storage kept give it back. */
TEST_F(ItemCacheTest, NotesOpenedOneAfterAnotherFindOnlyTheirOwnItems)
{
    std::vector<std::vector<std::pair<std::string, std::string>>> contents = {
        {{"Alpha", "a1"}, {"Beta", "b1"}},
        {},
        {{"Beta", "b2"}, {"Gamma", "g2"}, {"Delta", "d2"}},
        {{"Gamma", "g3"}},
    };
    auto& many = contents[1];
    for (int i = 0; i < 600; ++i)  // past what a thread keeps
        many.push_back({"Item" + std::to_string(i), "v" + std::to_string(i)});
    many.push_back({"Alpha", "a-many"});
    std::vector<NOTEID> ids;
    for (const auto& items : contents)
        ids.push_back(SavedNote(items));
    const std::vector<std::string> names = {"Alpha", "Beta", "Gamma", "Delta", "Item0", "Item599"};
    // The mismatches of reading every note in turn, `rounds` times, through `db`.
    auto readAll = [&](QDDatabaseBody* db, int rounds) {
        int wrong = 0;
        for (int round = 0; round < rounds; ++round)
            for (size_t n = 0; n < ids.size(); ++n) {
                QDNote note(db, ids[n]);
                if (note.Open()) {
                    ++wrong;
                    continue;
                }
                for (const std::string& name : names) {
                    std::string want;
                    for (const auto& [item, value] : contents[n])
                        if (item == name)
                            want = value;
                    QDText text;
                    QDRESULT status = note.GetItem(QDString(name.c_str()), &text);
                    if (want.empty() ? status == 0
                                     : status != 0 || text.GetCount() != 1 ||
                                           std::string(QDString(text[0]).GetPlatformTextPtr()) != want)
                        ++wrong;
                }
                note.Close();
            }
        return wrong;
    };
    EXPECT_EQ(readAll(Db(), 2), 0);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            if (!WithOwnDatabase("notes.vdx", [&](QDDatabase& file) { wrong += readAll(file.GetDatabaseBody(), 2); }))
                ++wrong;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

/* A lookup by name matches names in any case of their letters, and nothing else: the open's list
 * finds each of these as the note itself would. */
TEST_F(ItemCacheTest, ByNameMatchesLettersInAnyCaseOnly)
{
    NOTEID id = SavedNote({{"Subject", "s"}, {"[x]", "x"}, {"@tag", "t"}, {"zeta", "z"}});
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    const struct {
        const char* name;
        const char* value;  // null: no item of the name
    } cases[] = {
        {"Subject", "s"}, {"subject", "s"}, {"SUBJECT", "s"}, {"sUbJeCt", "s"}, {"Zeta", "z"},
        {"[x]", "x"},     {"{x}", nullptr}, {"[X]", "x"},     {"@tag", "t"},    {"`tag", nullptr},
        {"@TAG", "t"},    {"Tubject", nullptr}, {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDText text;
        QDRESULT status = note.GetItem(QDString(c.name), &text);
        if (!c.value) {
            EXPECT_NE(status, 0u);
            continue;
        }
        ASSERT_EQ(status, 0u);
        EXPECT_EQ(std::string(QDString(text[0]).GetPlatformTextPtr()), c.value);
    }
    ASSERT_EQ(note.Close(), 0u);
}

/* A note the program fills from new, or one opened whose items were all read, looks names up among
 * its cached bodies, not in the note: each step below changes the note's items in one way, inside
 * the library or under it, and after it every name is still found as the note holds it (in any case
 * of its letters), a refused add changes nothing, an added one goes in and a replace leaves one item
 * of the name. */
TEST_F(ItemCacheTest, ANewNoteFindsNamesAsTheNoteHoldsThem)
{
    auto text = [](const char* entry) {
        QDText value;
        value << QDString(entry);
        return value;
    };
    auto itemsNamed = [](NOTEHANDLE handle, const char* name) {
        int count = 0;
        BLOCKID item{};
        WORD length = (WORD)std::strlen(name);
        for (STATUS status = PcItemInfo(handle, name, length, &item, nullptr, nullptr, nullptr); status == NOERROR;
             status = PcItemInfoNext(handle, item, name, length, &item, nullptr, nullptr, nullptr))
            ++count;
        return count;
    };
    struct Step {
        const char* what;
        std::function<void(QDNote&)> run;
        bool under = false;  // the step changes the note's items under the cache
    };
    const std::vector<Step> steps = {
        {"nothing more", [](QDNote&) {}},
        {"an item added under the cache",
         [](QDNote& note) { Append(note.GetNoteBody()->GetNoteHandle(), "Under", TYPE_TEXT, "u"); }, true},
        {"an item deleted under the cache",
         [](QDNote& note) { ASSERT_EQ(PcItemDelete(note.GetNoteBody()->GetNoteHandle(), "Body", 4), 0); }, true},
        {"an item deleted", [](QDNote& note) { ASSERT_EQ(note.DeleteItem(QDString("body")), 0u); }},
        {"an item renamed",
         [](QDNote& note) { ASSERT_EQ(note.RenameItem(QDString("Body"), QDString("Renamed")), 0u); }},
        {"a second item of a name added",
         [&](QDNote& note) {
             ASSERT_EQ(note.CreateItem(QDString("Body"), text("two"), 0, QDITEMOPTION_ADD, nullptr), 0u);
         }},
        {"an empty list created",
         [](QDNote& note) {
             QDText made;
             ASSERT_EQ(note.CreateItem(QDString("Fresh"), &made, 0, QDITEMOPTION_NO_REPLACE), 0u);
         }},
        {"a raw value created",
         [](QDNote& note) {
             ASSERT_EQ(note.CreateItem(QDString("Fresh"), TYPE_TEXT, "r", 1, 0, QDITEMOPTION_NO_REPLACE, nullptr), 0u);
         }},
        {"the note saved", [](QDNote& note) { ASSERT_EQ(note.Save(), 0u); }},
    };
    const struct {
        const char* what;
        std::function<QDNote()> make;  // a note with the items "Subject" and "Body"
    } makers[] = {
        {"a new note",
         [&] {
             QDNote note = NewNote();
             for (const char* name : {"Subject", "Body"})
                 EXPECT_EQ(note.CreateItem(QDString(name), text(name), 0, QDITEMOPTION_NO_REPLACE, nullptr), 0u);
             return note;
         }},
        {"an opened note whose items were all read",
         [&] {
             QDNote note(Db(), SavedNote({{"Subject", "s"}, {"Body", "b"}}));
             EXPECT_EQ(note.Open(), 0u);
             EXPECT_EQ(note.GetItemCount(), 2u);
             return note;
         }},
    };
    const char* names[] = {"Subject", "SUBJECT", "Body", "body", "Under", "Renamed", "Fresh", "Other"};
    for (const auto& maker : makers) {
        for (const Step& step : steps) {
            SCOPED_TRACE(maker.what);
            SCOPED_TRACE(step.what);
            QDNote note = maker.make();
            step.run(note);
            NOTEHANDLE handle = note.GetNoteBody()->GetNoteHandle();
            for (const char* name : names) {
                SCOPED_TRACE(name);
                int before = itemsNamed(handle, name);
                QDRESULT status = note.CreateItem(QDString(name), text("new"), 0, QDITEMOPTION_NO_REPLACE, nullptr);
                EXPECT_EQ(status, before ? QDERR_ITEM_ALREADY_EXISTS_NOTE : 0u);
                EXPECT_EQ(itemsNamed(handle, name), before ? before : 1);
            }
            for (const char* name : names) {
                SCOPED_TRACE(name);
                ASSERT_EQ(note.CreateItem(QDString(name), text("last"), 0, QDITEMOPTION_REPLACE, nullptr), 0u);
                EXPECT_EQ(itemsNamed(handle, name), 1);
            }
            // A change under the cache stays unseen by the cache's bodies until the program refreshes them.
            if (!step.under)
                ExpectCacheInStep(note, step.what);
        }
    }
}

}  // namespace
}  // namespace qdtest
