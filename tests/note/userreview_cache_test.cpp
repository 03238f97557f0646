/*
 * A note's items as a program reaches them: one cached body for every item of an open note, items
 * written as raw values read at once through their typed handles, and the statuses of creating,
 * deleting and renaming at their edges.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "notefixture.h"
#include "qddts.h"
#include "qditemar.h"
#include "qdnum.h"
#include "qdrtext.h"

namespace qdtest {
namespace {

// These tests reach the items of a note through plain and typed handles and compare body
// addresses, so sharing is proved by identity and not by equal values. Mixed() writes its items
// with engine calls and saves, so the first test opens items that its QDNote did not create. The
// other two tests create theirs through the library in a new note. Later steps in a test rely on
// the items that earlier steps left there, so their order matters.
class ItemCacheUseTest : public NoteTest {
protected:
    /* A saved note with one item of each common kind, made through the engine. */
    NOTEID Mixed()
    {
        NOTEHANDLE note = 0;
        // EXPECT is used because ASSERT macros return nothing and do not compile in a function
        // that returns a NOTEID.
        EXPECT_EQ(0, PcNoteCreate(Handle(), &note));
        double number = 4.5;
        TIMEDATE when{};
        PcTimeConstant(TIMEDATE_MINIMUM, &when);
        Append(note, "Subject", TYPE_TEXT, "hello");
        // The size is passed explicitly because the bytes contain zeros: 4.5 as an IEEE double has
        // six of them, and a plain C string would stop at the first.
        Append(note, "Amount", TYPE_NUMBER, std::string(reinterpret_cast<char*>(&number), sizeof number));
        Append(note, "When", TYPE_TIME, std::string(reinterpret_cast<char*>(&when), sizeof when));
        EXPECT_EQ(0, PcItemSetText(note, "Other", "x", 1));
        return SaveAndClose(note);
    }
};

TEST_F(ItemCacheUseTest, EveryItemHasOneBodyFromTheStart)
{
    QDNote note(Db(), Mixed());
    ASSERT_EQ(note.Open(), 0u);
    // Counted before a typed handle is bound, so the same 4 inside the loop shows that binding
    // added nothing.
    EXPECT_EQ(note.GetItemCount(), 4u);
    QDItemArray all;
    ASSERT_EQ(note.GetItems(&all, 0xFFFFFFFF), 0u);
    EXPECT_EQ(all.GetCount(), 4u);

    struct Case {
        const char* name;
        // Gives back only an address to compare; the lambda's own handle is gone by then, so the
        // pointer is not followed.
        std::function<QDItemBody*(QDNote&)> typed;
    };
    const Case cases[] = {
        {"Subject",
         [](QDNote& n) {
             QDText t;
             EXPECT_EQ(n.GetItem(QDString("Subject"), &t), 0u);
             EXPECT_EQ(std::string(QDString(t[0]).GetBuf()), "hello");
             return t.GetItemBody();
         }},
        {"Amount",
         [](QDNote& n) {
             QDNumbers t;
             EXPECT_EQ(n.GetItem(QDString("Amount"), &t), 0u);
             EXPECT_EQ(double(t[0]), 4.5);
             return t.GetItemBody();
         }},
        {"When",
         [](QDNote& n) {
             QDDatetimes t;
             EXPECT_EQ(n.GetItem(QDString("When"), &t), 0u);
             EXPECT_EQ(t.GetCount(), 1u);
             return t.GetItemBody();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDItem plain;
        ASSERT_EQ(note.GetItem(QDString(c.name), &plain), 0u);
        EXPECT_EQ(c.typed(note), plain.GetItemBody()) << "the typed handle shares the one cached body";
        EXPECT_EQ(note.GetItemCount(), 4u) << "binding adds no body";
    }
    // A handle of the wrong kind is refused with a status; the text is not converted.
    QDNumbers wrong;
    EXPECT_EQ(note.GetItem(QDString("Subject"), &wrong), 0xC0000042u);
    EXPECT_EQ(note.GetItemType(QDString("Nothing")), 0x80000000u);
}

TEST_F(ItemCacheUseTest, RawValuesReadThroughTheirTypedHandlesAtOnce)
{
    QDNote note = NewNote();
    double number = 2.25;
    TIMEDATE when{};
    PcTimeConstant(TIMEDATE_MINIMUM, &when);
    struct Case {
        const char* name;
        DWORD itemtype;
        std::string value;
        // Returns void so that the lambdas can use ASSERT; a fatal failure there leaves the
        // lambda, not the loop.
        std::function<void(QDNote&)> check;
    };
    const Case cases[] = {
        {"Title", TYPE_TEXT, "raw text",
         [](QDNote& n) {
             QDText t;
             ASSERT_EQ(n.GetItem(QDString("Title"), &t), 0u);
             ASSERT_EQ(t.GetCount(), 1u);
             EXPECT_EQ(std::string(QDString(t[0]).GetBuf()), "raw text");
             // Appending takes the count from 1 to 2, so the raw bytes act as a real text list.
             t << QDString("more");
             EXPECT_EQ(t.GetCount(), 2u);
         }},
        {"Price", TYPE_NUMBER, std::string(reinterpret_cast<char*>(&number), sizeof number),
         [](QDNote& n) {
             QDNumbers t;
             ASSERT_EQ(n.GetItem(QDString("Price"), &t), 0u);
             ASSERT_EQ(t.GetCount(), 1u);
             EXPECT_EQ(double(t[0]), 2.25);
         }},
        {"Due", TYPE_TIME, std::string(reinterpret_cast<char*>(&when), sizeof when),
         [](QDNote& n) {
             QDDatetimes t;
             ASSERT_EQ(n.GetItem(QDString("Due"), &t), 0u);
             EXPECT_EQ(t.GetCount(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDItem made;
        ASSERT_EQ(note.CreateItem(QDString(c.name), c.itemtype, c.value.data(), (DWORD)c.value.size(), 0,
                                  QDITEMOPTION_REPLACE, &made),
                  0u);
        // Runs before the second look-up, so the body must stay the same one even after Title has
        // been appended to.
        c.check(note);
        QDItem again;
        ASSERT_EQ(note.GetItem(QDString(c.name), &again), 0u);
        EXPECT_EQ(again.GetItemBody(), made.GetItemBody()) << "the created body is the cached one";
    }
    EXPECT_EQ(note.GetItemCount(), 3u);
    QDText wrongClass;
    EXPECT_EQ(note.CreateItem(QDString("X"), TYPE_NUMBER, &number, sizeof number, 0, QDITEMOPTION_REPLACE,
                              &wrongClass),
              0xC0000042u);
}

TEST_F(ItemCacheUseTest, CreatingDeletingAndRenamingAtTheEdges)
{
    QDNote note = NewNote();
    QDText first;
    ASSERT_EQ(note.CreateItem(QDString("Tag"), &first, 0, QDITEMOPTION_REPLACE), 0u);
    ASSERT_EQ(first.SetValue(QDString("one")), 0u);
    QDText second;
    // The option decides the outcome while Tag exists: 0 and NO_REPLACE are refused with different
    // statuses, and ADD makes a second item.
    EXPECT_EQ(note.CreateItem(QDString("Tag"), &second, 0, (QDITEMOPTION)0), 0xC0000019u);
    EXPECT_EQ(note.CreateItem(QDString("Tag"), &second, 0, QDITEMOPTION_NO_REPLACE), 0xC0000041u);
    ASSERT_EQ(note.CreateItem(QDString("Tag"), &second, 0, QDITEMOPTION_ADD), 0u);
    EXPECT_NE(second.GetItemBody(), first.GetItemBody()) << "a second item of the name";
    QDItem plain;
    // Neither the plain handle nor this call names a data type, unlike the raw-value form, which
    // takes one.
    EXPECT_EQ(note.CreateItem(QDString("Any"), &plain, 0, QDITEMOPTION_REPLACE), 0xC0000019u);

    QDRichText body;
    ASSERT_EQ(note.CreateItem(QDString("Body"), &body, 0, QDITEMOPTION_REPLACE), 0u);
    QDRichText more;
    // ADD worked for the text item Tag, but a second rich text of the same name is refused.
    EXPECT_EQ(note.CreateItem(QDString("Body"), &more, 0, QDITEMOPTION_ADD), 0xC0000041u);

    EXPECT_EQ(note.CreateItem(QDString("Tag"), first, 0, QDITEMOPTION_REPLACE, nullptr), 0xC0000019u)
        << "an item cannot replace itself";
    EXPECT_TRUE(note.HasItem(QDString("Tag")));

    // The copy is taken first because DeleteItem nulls the handle it is given; the copy still
    // reaches the body and sees it deleted.
    QDText other = first;
    ASSERT_EQ(note.DeleteItem(&first), 0u);
    EXPECT_TRUE(first.IsNull());
    EXPECT_TRUE(other.IsDeleted());
    EXPECT_EQ(other.SetValue(QDString("late")), 0xC0000040u);

    {
        ThrowAllErrors on;
        // Compared as a returned status, even with ThrowAllErrors in force.
        EXPECT_EQ(note.RenameItem(QDString("Missing"), QDString("New")), 0xD00000FDu);
        // Tag still exists here through the second item, so the refusal comes from the name Body
        // being taken.
        EXPECT_EQ(Thrown([&] { return note.RenameItem(QDString("Tag"), QDString("Body")); }), 0xC0000041u);
    }
    EXPECT_NE(note.DeleteItem(QDString("Missing")), 0u);
}

}  // namespace
}  // namespace qdtest
