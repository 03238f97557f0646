/*
 * Text lists as a program uses them: the one empty entry that an empty text makes, splitting
 * strings, inserting and deleting at the edges, and the statuses of a list that has no value yet.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qddb.h"
#include "qddoc.h"
#include "qdtext.h"
#include "pellum.h"
#include "session.h"
#include "thrown.h"

namespace qdtest {
namespace {

// Copies the list into plain strings so that a whole list compares in one step. A null entry is
// turned into "" first, so a null entry and an empty one look the same here; the separate GetCount
// checks tell an empty list from a list of one empty entry.
std::vector<std::string> Entries(const QDText& text)
{
    std::vector<std::string> out;
    for (DWORD i = 0; i < text.GetCount(); ++i) {
        QDString entry = text[i];
        out.emplace_back(entry.IsNull() ? "" : entry.GetBuf());
    }
    return out;
}

using List = std::vector<std::string>;

class TextListUseTest : public SessionTest {};

/* However a list comes to hold just the empty text, it counts one entry that reads as "". */
TEST_F(TextListUseTest, AnEmptyTextIsOneEmptyEntry)
{
    struct Case {
        const char* how;
        std::function<QDRESULT(QDText&)> make;
    };
    const Case cases[] = {
        {"set on a list without a value", [](QDText& t) { return t.SetValue(QDString("")); }},
        {"set on a list of two entries",
         [](QDText& t) {
             // Starts from two entries, so the set has to replace them: the count must fall from 2
             // to 1, not grow to 3.
             t << QDString("a") << QDString("b");
             return t.SetValue(QDString(""));
         }},
        {"inserted into a list without a value", [](QDText& t) { return t.Insert(0, QDString("")); }},
        {"copied from a list holding it",
         [](QDText& t) {
             // The source list ends with this lambda, while t is read afterwards, so the copy has
             // to stand without its source.
             QDText other;
             EXPECT_EQ(other.SetValue(QDString("")), 0u);
             return t.SetValue(other);
         }},
        {"split from an empty string", [](QDText& t) { return QDString("").Parse(QDString(","), &t, 0); }},
        {"split from blanks, trimmed", [](QDText& t) { return QDString("   ").Parse(QDString(","), &t, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QDText text;
        QDRESULT status = c.make(text);
        // Setting gives 0, while a split that meets no delimiter gives 0xD00000FD and still
        // delivers its one entry, so both count as success here.
        EXPECT_TRUE(status == 0 || status == 0xD00000FDu) << std::hex << status;
        EXPECT_EQ(text.GetCount(), 1u);
        EXPECT_EQ(Entries(text), List{""});
        // Starts as "x" so that an output left untouched cannot pass for the expected empty text.
        QDString joined("x");
        EXPECT_EQ(text.GetText(&joined, QDString(", ")), 0u);
        EXPECT_EQ(std::string(joined.GetBuf()), "");
        text << QDString("next");
        EXPECT_EQ(Entries(text), (List{"", "next"})) << "the empty entry stays an entry";
    }
}

TEST_F(TextListUseTest, AnEmptyTextInANoteItemIsOneEmptyEntry)
{
    ASSERT_EQ(0, PcDbCreate("texts.vdx", 0, FALSE, 0, 0, 0));
    QDDatabase db;
    ASSERT_EQ(db.CreateDatabaseBody(&session, QDString("texts.vdx"), QDString("")), 0u);
    ASSERT_EQ(db.Open(0), 0u);
    QDDocument doc;
    ASSERT_EQ(db.CreateDocument(&doc), 0u);
    QDText item;
    ASSERT_EQ(doc.CreateItem(QDString("Topic"), &item, 0, QDITEMOPTION_REPLACE), 0u);
    EXPECT_EQ(item.GetCount(), 0u) << "a new item has no entries";
    ASSERT_EQ(item.SetValue(QDString("")), 0u);
    EXPECT_EQ(item.GetCount(), 1u);
    QDText again;
    // Reads through a second object with no save in between, so the value set through item must
    // already have reached the document.
    ASSERT_EQ(doc.GetItem(QDString("Topic"), &again), 0u);
    EXPECT_EQ(Entries(again), List{""});
    ASSERT_EQ(item.DeleteAll(), 0u);
    EXPECT_EQ(item.GetCount(), 0u) << "emptied, the value holds no entry at all";
}

TEST_F(TextListUseTest, Splitting)
{
    struct Case {
        const char* text;
        const char* delimiters;
        WORD flags;
        QDRESULT status;
        List entries;
    };
    // Flag 1 trims blanks from the entries and flag 2 stops after the first split. Delimiters in a
    // row count as one, so "a, b,,c" gives three entries; in "a,   ,b" the blanks keep the
    // delimiters apart, and trimming leaves an entry "" between them. Any character of the
    // delimiter string splits, as "|;" shows.
    const Case cases[] = {
        {"a, b,,c", ",", 1, 0, {"a", "b", "c"}},
        {"a, b,,c", ",", 0, 0, {"a", " b", "c"}},
        {"abc", ",", 0, 0xD00000FD, {"abc"}},
        {"", ",", 0, 0xD00000FD, {""}},
        {"a,b,c", ",", 2, 0, {"a", "b,c"}},
        {"a,   ,b", ",", 1, 0, {"a", "", "b"}},
        {"a;b|c", "|;", 0, 0, {"a", "b", "c"}},
        {",,,", ",", 0, 0, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' flags " + std::to_string(c.flags));
        QDText out;
        EXPECT_EQ(QDString(c.text).Parse(QDString(c.delimiters), &out, c.flags), c.status);
        EXPECT_EQ(Entries(out), c.entries);
    }
    QDText out;
    // Each of these three calls breaks one rule: no delimiter at all, no list to fill, and a flag
    // value of 4.
    EXPECT_EQ(QDString("a").Parse(QDString(""), &out, 0), 0xC0000025u);
    EXPECT_EQ(QDString("a").Parse(QDString(","), nullptr, 0), 0xC0000017u);
    EXPECT_EQ(QDString("a").Parse(QDString(","), &out, 4), 0xC0000019u);
}

TEST_F(TextListUseTest, EdgesOfInsertDeleteAndFind)
{
    QDText none;
    EXPECT_EQ(none.GetCount(), 0u);
    EXPECT_EQ(none.DeleteAll(), 0u);
    DWORD index = 9;
    EXPECT_EQ(none.FindEntry(QDString("a"), &index), 0xC000001Eu);
    EXPECT_EQ(none.Delete(0, 1), 0xC000001Eu);
    // An insert position may equal the count but not pass it, so with 0 entries position 1 is
    // refused, as position 3 is below with 2 entries.
    EXPECT_EQ(none.Insert(1, QDString("a")), 0xC000001Au);
    // Subscript errors arrive as exceptions, and reading past the end has another status than
    // assigning past it.
    EXPECT_EQ(Thrown([&] { QDString s = none[1]; }), 0xC000001Bu);
    EXPECT_EQ(Thrown([&] { none[0] = QDString("x"); }), 0xC000001Au) << "no entry to replace";
    EXPECT_EQ(none.GetCount(), 0u);

    QDText list;
    ASSERT_EQ(list.Insert(0, QDString("one")), 0u);
    ASSERT_EQ(list.Insert(1, QDString("three")), 0u) << "at the count appends";
    EXPECT_EQ(list.Insert(3, QDString("x")), 0xC000001Au);
    ASSERT_EQ(list.Insert(1, QDString("two")), 0u);
    EXPECT_EQ(Entries(list), (List{"one", "two", "three"}));
    // The search ignores case and gives a zero-based index: "THREE" finds "three" at 2, replacing
    // the 9 set above.
    EXPECT_EQ(list.FindEntry(QDString("THREE"), &index), 0u);
    EXPECT_EQ(index, 2u);
    // A list that has entries answers a failed search with 0xD00000FD, where the list without a
    // value gave 0xC000001E.
    EXPECT_EQ(list.FindEntry(QDString("four"), &index), 0xD00000FDu);
    EXPECT_EQ(list.FindEntry(QDString(""), &index), 0xC0000019u);
    // Delete takes a start and a count. With three entries, start 2 and count 2 would reach index
    // 3, so the whole call is refused and entry 2 stays, as the comparison below shows.
    EXPECT_EQ(list.Delete(0, 0), 0xC0000019u);
    EXPECT_EQ(list.Delete(2, 2), 0xC000001Au);
    EXPECT_EQ(list.Delete(3, 1), 0xC000001Au);
    list[1] = QDString("TWO");
    EXPECT_EQ(Entries(list), (List{"one", "TWO", "three"}));
    ASSERT_EQ(list.Delete(0, 3), 0u);
    EXPECT_EQ(list.GetCount(), 0u);

    QDText lines;
    ASSERT_EQ(lines.SetValue(QDString("a\nb")), 0u);
    EXPECT_EQ(Entries(lines), List{"a\nb"}) << "a line feed reads back as it was set";
}

}  // namespace
}  // namespace qdtest
