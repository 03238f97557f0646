/*
 * text_test.cpp: text lists over stored TEXT and TEXT_LIST values: the stored bytes, line breaks,
 * the forms on save, entries and elements, the 65535-byte limits, damaged values, and Parse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "qdnote.h"
#include "qdtext.h"

#include "datadir.h"
#include "noteitem.h"
#include "thrown.h"
#include "pellum.h"


namespace {

using Bytes = std::vector<BYTE>;
using Texts = std::vector<std::string>;

using qdtest::Thrown;

/* A string from platform (UTF-8) bytes. */
QDString P(const std::string& bytes)
{
    // The count is passed along, so zero bytes in the argument do not end the text; the string
    // takes them in as line feeds.
    return QDString(QDPlatformText(bytes.data()), (DWORD)bytes.size());
}

std::string Str(const QDString& s)
{
    // List elements are also passed here. They are converted to a QDString for the call, so the
    // entry is read, and an error in reading it thrown, within the call.
    return std::string(s.GetBuf(), s.GetBufLength());
}

Bytes Typed(WORD type, const std::string& rest)
{
    // The type word is stored with its low byte first, followed directly by the text bytes.
    Bytes out{(BYTE)(type & 0xFF), (BYTE)(type >> 8)};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

/* A TEXT_LIST value as stored: type word, count, lengths, texts. */
Bytes StoredList(const Texts& entries)
{
    // Entries must be given in stored form, with zero bytes for line breaks. The size is 4 + 2 ×
    // entries + text bytes: {"a", "bb"} takes 4 + 4 + 3 = 11.
    Bytes out{0x01, 0x05, (BYTE)entries.size(), (BYTE)(entries.size() >> 8)};
    for (const std::string& e : entries) {
        out.push_back((BYTE)e.size());
        out.push_back((BYTE)(e.size() >> 8));
    }
    // A second pass is needed because all the lengths come before the first text.
    for (const std::string& e : entries)
        out.insert(out.end(), e.begin(), e.end());
    return out;
}

class TextTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QDInitializeAPI(QDAPI_LIBRARY_VERSION), 0u); }
    // Terminating returns a warning instead of 0 while a body is still held. The texts local to a
    // test are gone by now, so this also catches a body that was never released.
    void TearDown() override { EXPECT_EQ(QDTerminateAPI(), 0u); }

    static Bytes Stored(const QDText& text)
    {
        // The lock gives access to the value and must last until the bytes are copied. The size
        // includes the type word, so the result can be compared with Typed and StoredList
        // directly.
        QDItemValueLock lock(text.GetTextBody());
        return Bytes(lock.get(), lock.get() + text.GetTextBody()->GetValueSize());
    }
    static Texts Entries(const QDText& text)
    {
        Texts out;
        for (DWORD i = 0; i < text.GetCount(); ++i)
            out.push_back(Str(text[i]));
        return out;
    }
    static QDText List(const Texts& entries)
    {
        // Entries go in one by one, so the form depends on their number: none leaves a text
        // without a body, one gives a TEXT, and two or more give a TEXT_LIST.
        QDText text;
        for (const std::string& e : entries)
            text << P(e);
        return text;
    }
    /* A text over a stored value, as if read from a file. */
    static QDText FromStored(const Bytes& value)
    {
        // The type word is passed apart from the bytes after it, hence the offset and size reduced
        // by 2; the value needs at least those two bytes. A value whose counts do not fit makes
        // the constructor throw QDERR_CORRUPT.
        QDText text;
        text.Assign(nullptr, new QDTextBody(value.data() + 2, (WORD)(value[0] | value[1] << 8), (WORD)(value.size() - 2)));
        return text;
    }
};

TEST_F(TextTest, OneTextIsStoredAsText)
{
    QDText text;
    // The text has no body yet, so SetValue makes one that stands alone and belongs to no note.
    ASSERT_EQ(text.SetValue(P("abc")), 0u);
    EXPECT_EQ(Stored(text), Typed(TYPE_TEXT, "abc"));
    EXPECT_EQ(text.GetCount(), 1u);
    EXPECT_FALSE(text.IsNoteItem());

    // An empty text is still one entry: a TEXT of no bytes would count none, so it is a list.
    ASSERT_EQ(text.SetValue(QDString()), 0u);
    EXPECT_EQ(Stored(text), StoredList({""}));
    EXPECT_EQ(text.GetCount(), 1u);
}

/* However the value is reached, an empty text set as it is one empty entry, and stays one when the
 * value is copied or read again from its stored form. */
TEST_F(TextTest, AnEmptyTextIsOneEmptyEntry)
{
    // Each case builds its text in a function, as the starting states differ. The lambdas use
    // EXPECT because the ASSERT macros need a function that returns void.
    struct Case {
        const char* name;
        std::function<QDText()> make;
    } cases[] = {
        {"SetValueWithoutABody",
         [] {
             QDText t;
             EXPECT_EQ(t.SetValue(P("")), 0u);
             return t;
         }},
        {"SetValueOverAText",
         [] {
             QDText t = List({"abc"});
             EXPECT_EQ(t.SetValue(QDString()), 0u);
             return t;
         }},
        {"SetValueOverAList",
         [] {
             QDText t = List({"a", "b"});
             EXPECT_EQ(t.SetValue(P("")), 0u);
             return t;
         }},
        {"InsertWithoutABody",
         [] {
             QDText t;
             EXPECT_EQ(t.Insert(0, QDString()), 0u);
             return t;
         }},
        {"ElementOfAText",
         [] {
             QDText t = List({"x"});
             t[0] = QDString();
             return t;
         }},
        {"AppendToNothing",
         [] {
             QDText t;
             t << QDString();
             return t;
         }},
        {"CopyOfOne",
         [] {
             QDText one;
             EXPECT_EQ(one.SetValue(QDString()), 0u);
             QDText t;
             EXPECT_EQ(t.SetValue(one), 0u);
             return t;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDText text = c.make();
        ASSERT_FALSE(text.IsNull());
        EXPECT_EQ(text.GetCount(), 1u);
        EXPECT_EQ(Entries(text), (Texts{""}));
        // The stored bytes alone must lead back to one entry, so the count may not rest on
        // something only the first body remembered.
        EXPECT_EQ(FromStored(Stored(text)).GetCount(), 1u) << "counted again from the value";
        QDString joined;
        ASSERT_EQ(text.GetText(&joined, P(", ")), 0u);
        EXPECT_EQ(Str(joined), "");
        // The empty entry must hold its place when another follows; if it were taken for no entry,
        // "next" would become the first.
        text << P("next");
        EXPECT_EQ(Entries(text), (Texts{"", "next"}));
    }
}

TEST_F(TextTest, InsertingIntoATextMakesAListWithTheOldTextFirst)
{
    QDText text;
    ASSERT_EQ(text.Insert(0, P("one")), 0u);  // no body: a one-entry stand-alone TEXT
    EXPECT_EQ(Stored(text), Typed(TYPE_TEXT, "one"));
    // Index 1 equals the count, so this appends, and the value has to change its type from TEXT to
    // TEXT_LIST.
    ASSERT_EQ(text.Insert(1, P("two")), 0u);
    EXPECT_EQ(Stored(text), StoredList({"one", "two"}));
    EXPECT_EQ(text.GetTextBody()->GetDataType(), TYPE_TEXT_LIST);
    ASSERT_EQ(text.Insert(0, P("zero")), 0u);
    ASSERT_EQ(text.Insert(3, P("three")), 0u);  // at the count: appends
    // Four entries are present, so 4 would still append and 5 is the first index out of range.
    EXPECT_EQ(text.Insert(5, P("five")), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(Entries(text), (Texts{"zero", "one", "two", "three"}));

    QDText none;
    // Without a body the count is zero and only index 0 is accepted. The refusal must not leave a
    // new body behind.
    EXPECT_EQ(none.Insert(1, P("x")), QDERR_OUT_OF_RANGE);
    EXPECT_TRUE(none.IsNull());
}

/* A stand-alone TEXT given a second entry becomes the list of both in one step: the new entry goes
 * before or after the old one as its index says, line feeds of either are stored as zero bytes,
 * and the list's count, size and later edits are those of a list built entry by entry. */
TEST_F(TextTest, ASecondEntryBeforeOrAfterTheOnlyText)
{
    // Entries are compared twice: as read, with line feeds, and as stored, with zero bytes. The
    // stored ones are built with a count, as a bare literal would end at its zero byte.
    struct Case {
        const char* name;
        std::string old, added;
        DWORD index;
        Texts entries;
        Texts stored;
    } cases[] = {
        {"after", "one", "two", 1, {"one", "two"}, {"one", "two"}},
        {"before", "one", "zero", 0, {"zero", "one"}, {"zero", "one"}},
        {"line feeds", "a\nb", "\nc", 1, {"a\nb", "\nc"}, {std::string("a\0b", 3), std::string("\0c", 2)}},
        {"empty added", "x", "", 1, {"x", ""}, {"x", ""}},
        {"multi-byte", "Gr\xC3\xBC\xC3\x9F", "\xE6\x97\xA5", 0, {"\xE6\x97\xA5", "Gr\xC3\xBC\xC3\x9F"},
         {"\xE6\x97\xA5", "Gr\xC3\xBC\xC3\x9F"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDText text;
        ASSERT_EQ(text.SetValue(P(c.old)), 0u);
        // Makes sure the insert below starts from a TEXT; from a list it would not change the form
        // at all.
        ASSERT_EQ(text.GetTextBody()->GetDataType(), TYPE_TEXT);
        ASSERT_EQ(text.Insert(c.index, P(c.added)), 0u);
        EXPECT_EQ(text.GetTextBody()->GetDataType(), TYPE_TEXT_LIST);
        EXPECT_EQ(text.GetCount(), 2u);
        EXPECT_EQ(Entries(text), c.entries);
        EXPECT_EQ(Stored(text), StoredList(c.stored));
        // Zero bytes given to List turn into line feeds in the string and back into zero bytes in
        // the value, so the stored texts can be used as input here.
        EXPECT_EQ(Stored(text), Stored(List(c.stored))) << "the same bytes as a list built entry by entry";
        EXPECT_TRUE(text.GetTextBody()->IsChanged());
        text << P("last");
        EXPECT_EQ(text.GetCount(), 3u);
        EXPECT_EQ(Str(text[2]), "last");
        // Reading the stored bytes afresh must give the same entries as the edited body, so
        // nothing the body keeps beside its value may have gone out of step.
        EXPECT_EQ(Entries(FromStored(Stored(text))), Entries(text));
    }
}

/* A list of its own given one more entry is written out anew with it: at every place (the start,
 * between any two, the end), next to empty entries, the entry and all the others keep their bytes
 * and order, and the value is the list built entry by entry. */
TEST_F(TextTest, AnEntryGoesInAtEveryPlaceOfAListOfItsOwn)
{
    // The first list has one entry and so starts as a TEXT. The others are already lists, one of
    // them with empty entries at both ends.
    const std::vector<Texts> lists = {{"a"}, {"a", "b"}, {"", "bb", ""}, {"x", "yy", "zzz", "w"}};
    struct Added {
        std::string text, stored;
    } added[] = {{"new", "new"}, {"", ""}, {"l\nf", std::string("l\0f", 3)}};
    for (const Texts& before : lists) {
        for (const Added& a : added) {
            // Runs up to and including the count, the position that appends. Four lists give 2 + 3
            // + 4 + 5 = 14 places, each tried with three added texts.
            for (DWORD index = 0; index <= before.size(); ++index) {
                SCOPED_TRACE(testing::Message() << before.size() << " entries, '" << a.text << "' at " << index);
                QDText list = List(before);
                ASSERT_EQ(list.GetCount(), before.size());
                ASSERT_EQ(list.Insert(index, P(a.text)), 0u);
                // The same insertion is made on two plain vectors, one with the texts as read and
                // one with the stored bytes, which then serve as the expected result.
                Texts entries = before, stored = before;
                entries.insert(entries.begin() + index, a.text);
                stored.insert(stored.begin() + index, a.stored);
                EXPECT_EQ(list.GetTextBody()->GetDataType(), TYPE_TEXT_LIST);
                EXPECT_EQ(list.GetCount(), entries.size());
                EXPECT_EQ(Entries(list), entries);
                EXPECT_EQ(Stored(list), StoredList(stored));
                // Adding "new" to {"a", "b"}, for example, must give 4 + 3 × 2 + 5 = 15 bytes: the
                // old 10, a length word and three letters.
                EXPECT_EQ(list.GetTextBody()->GetValueSize(), StoredList(stored).size());
                EXPECT_TRUE(list.GetTextBody()->IsChanged());
                EXPECT_EQ(Entries(FromStored(Stored(list))), entries);
            }
        }
    }
}

TEST_F(TextTest, LineFeedsAreStoredAsZeroBytes)
{
    QDText text;
    ASSERT_EQ(text.SetValue(P("a\nb")), 0u);
    EXPECT_EQ(Stored(text), Typed(TYPE_TEXT, std::string("a\0b", 3)));
    EXPECT_EQ(Str(text[0]), "a\nb");

    // A line feed at the very end is kept as a zero byte inside the entry's length and is not
    // dropped as a terminator.
    text << P("c\n");
    EXPECT_EQ(Stored(text), StoredList({std::string("a\0b", 3), std::string("c\0", 2)}));
    EXPECT_EQ(Entries(text), (Texts{"a\nb", "c\n"}));
    // Assigning through an element translates line feeds too, just as SetValue and the append
    // operator do.
    text[1] = P("\nd");
    EXPECT_EQ(Stored(text), StoredList({std::string("a\0b", 3), std::string("\0d", 2)}));

    QDText stored = FromStored(StoredList({std::string("x\0y", 3)}));
    EXPECT_EQ(Entries(stored), (Texts{"x\ny"}));
    QDString joined;
    // The joined text comes in the form strings use, with a line feed where the value holds a zero
    // byte.
    ASSERT_EQ(text.GetText(&joined, P("|")), 0u);
    EXPECT_EQ(Str(joined), "a\nb|\nd");
}

TEST_F(TextTest, MultiByteEntriesKeepTheirBytes)
{
    // The literal is split before the "e", which would otherwise be read as another digit of the
    // hex escape.
    const std::string words[] = {"gr\xC3\xBC\xC3\x9F" "e", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x99\x82"};
    QDText text = List({words[0], words[1], words[2]});
    EXPECT_EQ(Stored(text), StoredList({words[0], words[1], words[2]}));
    EXPECT_EQ(Entries(text), (Texts{words[0], words[1], words[2]}));
    EXPECT_EQ(static_cast<QDString>(text[1]).GetLength(), 2u);
    // Starts at a value that is no valid index here, so a search that succeeds without writing the
    // index is noticed.
    DWORD index = 9;
    ASSERT_EQ(text.FindEntry(P(words[2]), &index), 0u);
    EXPECT_EQ(index, 2u);
}

TEST_F(TextTest, DeletingLeavesTheFormItHad)
{
    QDText list = List({"a", "b", "c", "d"});
    EXPECT_EQ(list.Delete(1, 2), 0u);
    EXPECT_EQ(Entries(list), (Texts{"a", "d"}));
    // Two entries are left, so a range from 1 with a count of 2 passes the end. It is refused as a
    // whole, not cut down to the one entry that exists.
    EXPECT_EQ(list.Delete(1, 2), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(list.Delete(2, 1), QDERR_OUT_OF_RANGE);
    // A count of zero is an invalid parameter, not an empty deletion that succeeds.
    EXPECT_EQ(list.Delete(0, 0), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(list.Delete(0, 2), 0u);
    EXPECT_EQ(Stored(list), StoredList({}));  // an emptied list stays a list
    EXPECT_EQ(list.GetCount(), 0u);

    // A single entry is held as a TEXT. Deleting it leaves the type word alone, which counts no
    // entries, whereas the emptied list above keeps its list header.
    QDText single = List({"only"});
    EXPECT_EQ(single.Delete(0, 1), 0u);
    EXPECT_EQ(Stored(single), Typed(TYPE_TEXT, ""));
    EXPECT_EQ(single.GetCount(), 0u);

    QDText none;
    // Delete needs a body to work on. DeleteAll does not, as nothing is left to remove.
    EXPECT_EQ(none.Delete(0, 1), QDERR_NO_BODY);
    EXPECT_EQ(none.DeleteAll(), 0u);
}

TEST_F(TextTest, DeleteAllLeavesAnEmptyText)
{
    QDText list = List({"a", "b"});
    // Changes the type back to TEXT, unlike a Delete of every entry, which leaves an empty
    // TEXT_LIST.
    ASSERT_EQ(list.DeleteAll(), 0u);
    EXPECT_EQ(Stored(list), Typed(TYPE_TEXT, ""));
    EXPECT_EQ(list.GetTextBody()->GetDataType(), TYPE_TEXT);
    EXPECT_EQ(list.GetCount(), 0u);
}

/* What a value becomes when its note is saved. */
struct SaveCase {
    const char* name;
    Bytes before;
    // False asks for the compact form, where a list of at most one entry becomes a TEXT; true asks
    // for a TEXT to become a list.
    bool expand;
    Bytes after;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter; otherwise it would
// dump the bytes of the struct.
void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << c.name;
}

// The count can change with the form. A list of one empty entry counts 1, but compacted it is a
// TEXT of no bytes, which counts none; an empty TEXT expands to a list of no entries, not of one.
const SaveCase kSaves[] = {
    {"OneEntryListCompacts", StoredList({"one"}), false, Typed(TYPE_TEXT, "one")},
    {"EmptyListCompacts", StoredList({}), false, Typed(TYPE_TEXT, "")},
    {"EmptyEntryCompacts", StoredList({""}), false, Typed(TYPE_TEXT, "")},
    {"TwoEntriesStay", StoredList({"a", "b"}), false, StoredList({"a", "b"})},
    {"TextStays", Typed(TYPE_TEXT, "t"), false, Typed(TYPE_TEXT, "t")},
    {"TextExpands", Typed(TYPE_TEXT, "t"), true, StoredList({"t"})},
    {"EmptyTextExpands", Typed(TYPE_TEXT, ""), true, StoredList({})},
    {"OneEntryListStaysExpanded", StoredList({"one"}), true, StoredList({"one"})},
};

class TextSave : public TextTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(TextSave, CompactOrExpand)
{
    const SaveCase& c = GetParam();
    QDText text = FromStored(c.before);
    text.SetExpandOnSave(c.expand ? 1 : 0);
    ASSERT_EQ(text.GetTextBody()->CompactOrExpand(), 0u);
    EXPECT_EQ(Stored(text), c.after);
    // Compared with the count of the expected bytes and not with the count before, as the two may
    // differ.
    EXPECT_EQ(text.GetCount(), FromStored(c.after).GetCount());
    // Switching between the two forms is not an edit: the value's bytes may be new, but the body
    // must not be marked as changed.
    EXPECT_FALSE(text.GetTextBody()->IsChanged());
}

// The name field becomes part of the test's name, so it may hold only letters, digits and
// underscores, and no two cases may share one.
INSTANTIATE_TEST_SUITE_P(Cases, TextSave, testing::ValuesIn(kSaves),
                         [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

TEST_F(TextTest, ElementsReadAndReplaceEntries)
{
    QDText list = List({"a", "b", "c"});
    // The subscript gives an element that refers back into the list, so assigning to it rewrites
    // the stored value.
    list[1] = P("B");
    EXPECT_EQ(Entries(list), (Texts{"a", "B", "c"}));
    list[0] = list[2];  // copies the text, not the element
    EXPECT_EQ(Entries(list), (Texts{"c", "B", "c"}));
    // The subscript itself checks the range: it throws before the element is read or assigned.
    EXPECT_EQ(Thrown([&] { list[3]; }), QDERR_SUBSCRIPT_RANGE);

    QDText single = List({"x"});
    single[0] = P("y");
    EXPECT_EQ(Stored(single), Typed(TYPE_TEXT, "y"));

    // Taken while the list still exists; the element has its own hold on the body, so clearing
    // list does not end the value.
    QDTextElement kept = list[2];
    list = QDText();  // the element keeps the body alive
    EXPECT_EQ(Str(kept), "c");
}

TEST_F(TextTest, ElementZeroOfEmptyValues)
{
    QDText none;
    // Index 0 of a text without a body can be formed and reads as empty, but assigning to it
    // throws and makes no body.
    EXPECT_EQ(Str(none[0]), "");
    EXPECT_EQ(Thrown([&] { none[0] = P("x"); }), QDERR_OUT_OF_RANGE);
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(Thrown([&] { none[1]; }), QDERR_SUBSCRIPT_RANGE);

    // A TEXT of no bytes counts zero entries, yet element 0 can still be read as empty. The list
    // without entries below has nothing at index 0 to read, so an error comes up.
    QDText emptyText = FromStored(Typed(TYPE_TEXT, ""));
    EXPECT_EQ(Str(emptyText[0]), "");
    QDText emptyList = FromStored(StoredList({}));
    EXPECT_EQ(Thrown([&] { Str(emptyList[0]); }), (QDRESULT)ERR_LIST_INDEX);  // the platform's status
}

TEST_F(TextTest, StringsReadFromAnEntryAreTheirOwn)
{
    // Longer than the 31 bytes a string keeps in its own body, so this entry and the short ones
    // beside it cover both ways of holding the text.
    const std::string longer = "an entry longer than the few bytes a string body holds in itself";
    QDText list = List({"alpha", longer, "gamma"});
    QDString first = list[0];
    QDString again = list[0];
    // Both strings have the same body, so the append to first must detach it, or it would show in
    // again and in the list's own reading of the entry.
    EXPECT_EQ(first.GetBodyPointer(), again.GetBodyPointer());  // the entry is read once
    ASSERT_EQ(first.Append(P("!")), 0u);
    EXPECT_EQ(Str(first), "alpha!");
    EXPECT_EQ(Str(again), "alpha");
    EXPECT_EQ(Str(list[0]), "alpha");

    QDString shortened = list[1];
    // Makes the text shorter, so the result would fit where the old one stood; doing it there
    // would damage the entry that the list still reads.
    ASSERT_EQ(shortened.Delete(0, 3), 0u);  // an edit that could be made in place
    EXPECT_EQ(Str(shortened), longer.substr(3));
    EXPECT_STREQ(shortened.GetPlatformTextPtr(), longer.substr(3).c_str());
    EXPECT_EQ(Str(list[1]), longer);

    // A changed list gives its new texts; strings read before keep theirs.
    list[0] = P("beta");
    EXPECT_EQ(Str(list[0]), "beta");
    EXPECT_EQ(Str(again), "alpha");
    QDString last = list[2];
    list = QDText();
    EXPECT_EQ(Str(last), "gamma");
    EXPECT_STREQ(last.GetPlatformTextPtr(), "gamma");
}

/* The room an entry's string lives in is used again only once nothing reads from it: strings
 * held past their list keep their texts while many lists are read after it, small ones and ones
 * of many long entries, on this thread and on another that lets go of strings read here. */
TEST_F(TextTest, StringsHeldPastTheirListKeepTheirTextsWhileOtherListsAreRead)
{
    // Thirty longer entries, so that reading this list takes far more room than the small shapes
    // beside it.
    Texts many;
    for (int i = 0; i < 30; ++i)
        many.push_back("entry " + std::to_string(i) + " of a list too long to be read in one small block");
    const std::vector<Texts> shapes = {{"a", "bb", "ccc"}, {"one only"}, many};
    std::vector<QDString> held;
    std::vector<std::string> expected;
    for (int round = 0; round < 20; ++round) {
        // Three shapes in turn against every second round keeping a string: over the even rounds
        // 0, 2 and 4 each shape leaves one behind.
        const Texts& shape = shapes[round % shapes.size()];
        Texts entries;
        for (const std::string& e : shape)
            entries.push_back(e + "#" + std::to_string(round));
        QDText list = FromStored(StoredList(entries));
        // Every other list leaves a string behind; the others go with all they lent.
        for (DWORD i = 0; i < list.GetCount(); ++i) {
            QDString s = list[i];
            EXPECT_EQ(Str(s), entries[i]);
            // Keeps one string from a list whose other strings are released, ten in all. The text
            // of that one must stay while the rest of its list is gone.
            if (round % 2 == 0 && i + 1 == list.GetCount()) {
                held.push_back(s);
                expected.push_back(entries[i]);
            }
        }
    }
    // Read only after all 20 lists are gone, when room reused too early would show the text of a
    // later list.
    for (size_t k = 0; k < held.size(); ++k)
        EXPECT_STREQ(held[k].GetPlatformTextPtr(), expected[k].c_str());

    // Another thread lets go of half the strings and reads lists of its own meanwhile.
    std::vector<QDString> given(held.begin(), held.begin() + held.size() / 2);
    // Drops this thread's copies, so that given holds the last references and its clear() on the
    // other thread is what releases them.
    held.erase(held.begin(), held.begin() + held.size() / 2);
    std::vector<std::string> left(expected.begin() + expected.size() / 2, expected.end());
    // A plain bool is enough: only the other thread writes it, and it is read here after join(),
    // which orders the two.
    bool same = true;
    std::thread other([&] {
        given.clear();
        for (int round = 0; round < 10; ++round) {
            Texts entries = {"x" + std::to_string(round), "y"};
            QDText list = FromStored(StoredList(entries));
            same = same && Str(list[0]) == entries[0] && Str(list[1]) == entries[1];
        }
    });
    other.join();
    EXPECT_TRUE(same);
    // Reads a new list here once the other thread has released strings that were made on this one.
    QDText after = FromStored(StoredList({"after", "the other thread"}));
    EXPECT_EQ(Entries(after), (Texts{"after", "the other thread"}));
    for (size_t k = 0; k < held.size(); ++k)
        EXPECT_EQ(Str(held[k]), left[k]);
}

TEST_F(TextTest, EntriesAreReadFromTheValueAsItIsNow)
{
    // Bytes written straight into a stand-alone value, the value's size unchanged.
    QDText text = FromStored(StoredList({"abc", "def"}));
    QDString before = text[1];
    EXPECT_EQ(Str(before), "def");
    // The offset counts from the type word: 2 for the type, 2 for the count, 2 × 2 for the lengths
    // and 3 for "abc" make 11, where "def" begins.
    ASSERT_EQ(text.Write(2 + 2 + 2 * 2 + 3, 3, "xyz"), 0u);
    // The entry was read before, and the size has not changed, so equal size must not be taken as
    // a sign that the earlier reading still holds.
    EXPECT_EQ(Str(text[1]), "xyz");
    EXPECT_EQ(Str(before), "def");
    QDString entry;
    ASSERT_EQ(text.GetTextBody()->GetEntry(0, &entry), 0u);
    EXPECT_EQ(Str(entry), "abc");
}

TEST_F(TextTest, FindEntryAndGetText)
{
    QDText list = List({"red", "green", "blue"});
    DWORD index = 0;
    ASSERT_EQ(list.FindEntry(P("blue"), &index), 0u);
    EXPECT_EQ(index, 2u);
    ASSERT_EQ(list.FindEntry(P("Blue"), &index), 0u);  // entries compare without regard to case
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(list.FindEntry(P("purple"), &index), QDWARN_NOT_FOUND);
    // An empty search text is refused as a parameter, while a text that is merely absent gives a
    // warning.
    EXPECT_EQ(list.FindEntry(QDString(), &index), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(QDText().FindEntry(P("red"), &index), QDERR_NO_BODY);

    struct {
        Texts entries;
        const char* joined;
    } cases[] = {{{"one", "two"}, "one, two"}, {{"one"}, "one"}, {{}, ""}};
    // The last case has no entries, so List gives a text without a body; GetText still succeeds
    // and clears the old content of out.
    for (const auto& c : cases) {
        QDString out(P("stale"));
        ASSERT_EQ(List(c.entries).GetText(&out, P(", ")), 0u);
        EXPECT_EQ(Str(out), c.joined);
    }
    EXPECT_EQ(list.GetText(nullptr, P(",")), QDERR_INVALID_PARAMETER);
}

TEST_F(TextTest, SetValueFromAnotherTextCopies)
{
    QDText source = List({"a", "b"});
    QDText copy;
    // The value is copied into another body. That is why the later append to source does not show
    // in copy, unlike copies of a string, which share until a change.
    ASSERT_EQ(copy.SetValue(source), 0u);
    EXPECT_NE(copy.GetTextBody(), source.GetTextBody());
    source << P("c");
    EXPECT_EQ(Entries(copy), (Texts{"a", "b"}));
    EXPECT_TRUE(copy.GetTextBody()->IsChanged());

    QDText other = List({"x"});
    ASSERT_EQ(other.SetValue(source), 0u);  // into a body of its own
    EXPECT_EQ(Entries(other), (Texts{"a", "b", "c"}));
    // A source without a body is no error here: the target gives up its own body and is null
    // afterwards.
    ASSERT_EQ(other.SetValue(QDText()), 0u);  // from no body: unbound
    EXPECT_TRUE(other.IsNull());
}

TEST_F(TextTest, InsertingAnotherList)
{
    QDText list = List({"a", "d"});
    ASSERT_EQ(list.Insert(1, List({"b", "c"})), 0u);
    EXPECT_EQ(Entries(list), (Texts{"a", "b", "c", "d"}));
    ASSERT_EQ(list.Insert(4, List({"e"})), 0u);  // a TEXT
    EXPECT_EQ(Entries(list), (Texts{"a", "b", "c", "d", "e"}));
    // The list has grown to five entries, so 5 would append and 6 is out of range.
    EXPECT_EQ(list.Insert(6, List({"f"})), QDERR_OUT_OF_RANGE);
    // A text without a body is an error as an argument, but a list with zero entries is a valid
    // argument that adds nothing.
    EXPECT_EQ(list.Insert(0, QDText()), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_EQ(list.Insert(0, FromStored(StoredList({}))), 0u);  // nothing to insert

    QDText self = List({"x", "y"});
    // Source and target are one value that grows during the insert. The result must be x, then x
    // and y, then y, so entries already put in may not be read again as source.
    ASSERT_EQ(self.Insert(1, self), 0u);
    EXPECT_EQ(Entries(self), (Texts{"x", "x", "y", "y"}));

    QDText empty = FromStored(Typed(TYPE_TEXT, ""));
    // The target counts no entries, so the result is the other's list as it stands, without an
    // empty entry in front.
    ASSERT_EQ(empty.Insert(0, List({"p", "q"})), 0u);  // takes the other's whole value
    EXPECT_EQ(Stored(empty), StoredList({"p", "q"}));

    QDText withLines = FromStored(StoredList({std::string("l\0m", 3)}));
    QDText target = List({"t", "u"});
    ASSERT_EQ(target.Insert(1, withLines), 0u);  // entries keep their stored form
    EXPECT_EQ(Stored(target), StoredList({"t", std::string("l\0m", 3), "u"}));
}

TEST_F(TextTest, AppendOperatorsThrow)
{
    QDText list;
    list << P("a") << List({"b", "c"});
    QDText other = List({"z"});
    // An element can be appended as well; the operator takes a string, a whole text or a single
    // entry.
    list << other[0];
    EXPECT_EQ(Entries(list), (Texts{"a", "b", "c", "z"}));
    // The operator returns the list to allow chaining, so it throws the code that Insert returns
    // for the same argument.
    EXPECT_EQ(Thrown([&] { list << QDText(); }), QDERR_UNINITIALIZED_ARGUMENT);
}

TEST_F(TextTest, OnlyTextBodiesMakeTexts)
{
    QDItem number(new QDItemBody(nullptr, TYPE_NUMBER, (WORD)2));
    // The type is checked when a text is made from a general item, so a number never gets as far
    // as the entry methods.
    EXPECT_EQ(Thrown([&] { QDText text(number); }), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    QDText text = List({"a"});
    // A refused assignment leaves the text bound to its old body, which still counts one entry.
    EXPECT_EQ(Thrown([&] { text = number; }), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    EXPECT_EQ(text.GetCount(), 1u);

    QDItem item(text);
    QDText again(item);
    // Going through a general item and back shares the body and does not copy the value.
    EXPECT_EQ(again.GetTextBody(), text.GetTextBody());
    EXPECT_TRUE(QDText(QDItem()).IsNull());
}

TEST_F(TextTest, ErrorsAreThrownWithThrowAllErrors)
{
    QDText list = List({"a"});
    // Covers the rest of the test: errors that Insert and FindEntry would return are thrown while
    // this object lives.
    QDThrowAllErrorsScope scope;
    EXPECT_EQ(Thrown([&] { return list.Insert(5, P("x")); }), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(Thrown([&] { return list.FindEntry(P("b"), nullptr); }), QDERR_INVALID_PARAMETER);
    DWORD index = 0;
    EXPECT_EQ(list.FindEntry(P("zz"), &index), QDWARN_NOT_FOUND);  // warnings are returned
}

TEST_F(TextTest, ValuesStopAt65535Bytes)
{
    QDText none;
    // The type word takes two of the 65535 bytes, so the longest single text is 0xFFFD bytes; 2 +
    // 0xFFFE makes 65536.
    EXPECT_EQ(Thrown([&] { return none.SetValue(P(std::string(0xFFFE, 'x'))); }), QDERR_INVALID_PARAMETER);
    EXPECT_TRUE(none.IsNull());
    ASSERT_EQ(none.SetValue(P(std::string(0xFFFD, 'x'))), 0u);
    EXPECT_EQ(none.GetTextBody()->GetValueSize(), 0xFFFFu);
    // A text that large has no room for the list header: it cannot become a list.
    EXPECT_EQ(none.Insert(1, P("y")), (QDRESULT)ERR_LIST_TOO_BIG);
    EXPECT_EQ(Stored(none), Typed(TYPE_TEXT, std::string(0xFFFD, 'x')));

    // The size is 4 for type and count, 4 for two lengths, 65517 for the first text and 1 for "b":
    // 65526 in all, with 9 bytes left.
    QDText list = List({std::string(0xFFFF - 4 - 4 - 10, 'a'), "b"});
    EXPECT_EQ(list.GetTextBody()->GetValueSize(), 0xFFFFu - 10 + 1);
    // The entry needs a length word as well, so 8 letters take 10 bytes and go one past the limit,
    // while 7 letters take 9 and fill it exactly.
    EXPECT_EQ(list.Insert(2, P(std::string(8, 'c'))), (QDRESULT)ERR_LIST_TOO_BIG);
    EXPECT_EQ(list.GetCount(), 2u);
    ASSERT_EQ(list.Insert(2, P(std::string(7, 'c'))), 0u);
    EXPECT_EQ(list.GetTextBody()->GetValueSize(), 0xFFFFu);

    QDText one = List({"x"});
    EXPECT_NE(one.SetValue(P(std::string(0xFFFE, 'z'))), 0u);  // a value of 65536 bytes is refused
    EXPECT_EQ(Entries(one), (Texts{"x"}));
}

TEST_F(TextTest, AFailedInsertOfAListKeepsWhatWentIn)
{
    // The first text has 65489 bytes. With "b" the list takes 4 + 2 × 2 + 65490 = 65498 bytes,
    // which leaves 37.
    QDText list = List({std::string(0xFFFF - 4 - 2 - 40, 'a')});
    list << P("b");
    QDText other = List({std::string(10, '1'), std::string(10, '2'), std::string(30, '3')});
    // Entries go in one at a time: 12 and 12 bytes fit and leave 13, but the third needs 32.
    EXPECT_EQ(list.Insert(2, other), (QDRESULT)ERR_LIST_TOO_BIG);
    EXPECT_EQ(list.GetCount(), 4u);  // two went in before the third did not fit
    EXPECT_EQ(Entries(list)[3], std::string(10, '2'));
    QDItemValueLock lock(list.GetTextBody());
    // After the partial insert, the size the platform works out from the stored list must agree
    // with the body's own, so the third entry may leave no half-written length or text.
    EXPECT_EQ(PcListSize(lock.get(), TRUE), list.GetTextBody()->GetValueSize());
    EXPECT_TRUE(list.GetTextBody()->IsChanged());
}

TEST_F(TextTest, DamagedStoredValuesAreReported)
{
    // Counts and lengths that reach past the value never make a body.
    const Bytes damaged[] = {
        {0x01, 0x05, 0x05, 0x00, 0x01, 0x00, 'a'},
        {0x01, 0x05, 0x01, 0x00, 0x09, 0x00, 'a'},
        {0x01, 0x05, 0x01},
    };
    // The first claims five entries, ten bytes of lengths, with three bytes there; the second
    // gives a length of 9 for one byte of text; the third ends in the middle of its count.
    for (const Bytes& value : damaged)
        EXPECT_EQ(Thrown([&] { FromStored(value); }), QDERR_CORRUPT);

    // A value damaged after it was read: every operation reports it, none reads past the value.
    QDText list = List({"a", "b"});
    {
        // Locked in a block of its own, so the value is unlocked again before the calls below work
        // on it.
        QDItemValueLock lock(list.GetTextBody());
        // Overwrites the low byte of the count. 64 entries would need 128 bytes for their lengths,
        // and the whole value has 10.
        lock.get()[2] = 0x40;  // the count now claims 64 entries
    }
    DWORD index = 0;
    EXPECT_EQ(list.Insert(0, P("x")), QDERR_CORRUPT);
    EXPECT_EQ(list.Delete(0, 1), QDERR_CORRUPT);
    EXPECT_EQ(list.FindEntry(P("b"), &index), QDERR_CORRUPT);
    EXPECT_EQ(Thrown([&] { Str(list[0]); }), QDERR_CORRUPT);
    EXPECT_EQ(list.GetTextBody()->CompactList(), 0u);  // counted 2 before: stays a list
    // The copy starts without a body, and copying reads the damaged value, so the error comes
    // before any copy of it can be used.
    QDText copy;
    EXPECT_EQ(Thrown([&] { return copy.SetValue(list); }), QDERR_CORRUPT);
    QDString joined;
    EXPECT_EQ(list.GetText(&joined, P(",")), QDERR_CORRUPT);
}

TEST_F(TextTest, ChangesNeedTheLibrary)
{
    QDText list = List({"a"});
    EXPECT_EQ(QDTerminateAPI(), QDWARN_UNDELETED_OBJECTS) << "the list's body is still held";
    EXPECT_EQ(list.Insert(0, P("x")), QDERR_NOT_INITIALIZED);
    // A new text is refused as well, so the check is on the library and not on the state of one
    // body.
    EXPECT_EQ(QDText().SetValue(P("x")), QDERR_NOT_INITIALIZED);
    // Started again so that the termination in TearDown has a running library to close; it also
    // shows that starting again does not bring the old body back.
    ASSERT_EQ(QDInitializeAPI(QDAPI_LIBRARY_VERSION), 0u);
    // Termination closed the body: its value is gone.
    EXPECT_EQ(list.Insert(0, P("x")), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
}

/* A text-list item of a real note: the body works on the value where the note keeps it. */
class NoteItemText : public TextTest, protected qdtest::NoteItems {
protected:
    void SetUp() override
    {
        // The platform is started before the library built on it, and TearDown goes the other way:
        // note closed, library ended, platform ended last.
        ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
        TextTest::SetUp();
        Open("items.vdx");
        Bytes value = StoredList({"in", "note"});
        // The type is its own argument, so the call gets only the bytes after the type word. The 5
        // is the length of the name.
        ASSERT_EQ(PcItemAppend(note, 0, "Names", 5, TYPE_TEXT_LIST, value.data() + 2, value.size() - 2), NOERROR);
    }
    void TearDown() override
    {
        Close();
        TextTest::TearDown();
        PcTerm();
    }
    // extra makes the item claim more bytes than its value has; only the corrupt case passes
    // anything but 0.
    QDText Item(DWORD extra = 0) { return NoteItems::Item<QDText, QDTextBody>("Names", extra); }
    Bytes InNote() { return NoteItems::InNote("Names"); }

    // As a member it exists before SetUp and until after TearDown, so the directory outlasts the
    // open platform.
    qdtest::TempDataDir dir;
};

TEST_F(NoteItemText, ReadsTheNotesValue)
{
    QDText item = Item();
    EXPECT_TRUE(item.IsNoteItem());
    EXPECT_EQ(Entries(item), (Texts{"in", "note"}));
    DWORD index = 0;
    ASSERT_EQ(item.FindEntry(P("note"), &index), 0u);
    EXPECT_EQ(index, 1u);
}

TEST_F(NoteItemText, ResizingChangesTheValueInTheNote)
{
    QDText item = Item();
    // Called on the body, so the value changes in the note itself. The list gives way to a TEXT of
    // 3 + 1 + 4 = 8 bytes, with the line feed stored as zero.
    ASSERT_EQ(item.GetTextBody()->SetValue(P("one\ntext")), 0u);
    EXPECT_EQ(InNote(), Typed(TYPE_TEXT, std::string("one\0text", 8)));
    EXPECT_TRUE(item.GetTextBody()->IsChanged());
    ASSERT_EQ(item.Delete(0, 1), 0u);  // a TEXT: the type word alone
    EXPECT_EQ(InNote(), Typed(TYPE_TEXT, ""));
}

TEST_F(NoteItemText, AnEmptyTextInTheNoteIsOneEmptyEntry)
{
    QDText item = Item();
    ASSERT_EQ(item.GetTextBody()->SetValue(QDString()), 0u);
    EXPECT_EQ(InNote(), StoredList({""}));
    EXPECT_EQ(item.GetCount(), 1u);
    // The platform counts the entries from the note's own bytes, so this count does not depend on
    // the body.
    EXPECT_EQ(PcItemTextCount(note, "Names"), 1);
}

TEST_F(NoteItemText, CompactingAOneEntryListInTheNote)
{
    Bytes one = StoredList({"single"});
    // Removes the item made in SetUp, or two items would have the name and the first found would
    // be the wrong one.
    ASSERT_EQ(PcItemDelete(note, "Names", 5), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "Names", 5, TYPE_TEXT_LIST, one.data() + 2, one.size() - 2), NOERROR);
    QDText item = Item();
    // The conversion for saving also works on a value kept in a note: both its type and its size
    // change there.
    ASSERT_EQ(item.GetTextBody()->CompactOrExpand(), 0u);
    EXPECT_EQ(InNote(), Typed(TYPE_TEXT, "single"));
    char text[16] = {};
    // The platform reads the item as ordinary text of 6 bytes; the returned length does not
    // include the terminating zero.
    EXPECT_EQ(PcItemGetText(note, "Names", text, sizeof text), 6);
    EXPECT_STREQ(text, "single");
}

TEST_F(NoteItemText, ListEditsReplaceTheItemInItsNote)
{
    QDText item = Item();
    // The list grows, so the item is written anew. The body must follow to its new place, as the
    // Delete after it works through the same object.
    ASSERT_EQ(item.Insert(0, P("x")), 0u);
    EXPECT_EQ(InNote(), StoredList({"x", "in", "note"}));
    ASSERT_EQ(item.Delete(1, 1), 0u);
    EXPECT_EQ(InNote(), StoredList({"x", "note"}));
    EXPECT_EQ(item.GetCount(), 2u);
    EXPECT_TRUE(item.GetTextBody()->IsChanged());
    // One item of the name: the new value's item took the old one's place.
    BLOCKID first{}, next{};
    // Finds the first item of the name, then looks on from there. A second hit would mean that the
    // old item had stayed beside the new one.
    ASSERT_EQ(PcItemInfo(note, "Names", 5, &first, nullptr, nullptr, nullptr), NOERROR);
    EXPECT_EQ(ERR(PcItemInfoNext(note, first, "Names", 5, &next, nullptr, nullptr, nullptr)), ERR_ITEM_NOT_FOUND);
}

TEST_F(NoteItemText, AValueReachingPastItsBlockIsCorrupt)
{
    // Claims one byte more than the value has. GetCount has no status to return, so the mismatch
    // is thrown.
    QDText item = Item(1);
    EXPECT_EQ(Thrown([&] { item.GetCount(); }), QDERR_CORRUPT);
}

/* Splitting a string at delimiters. */
struct ParseCase {
    const char* name;
    std::string text;
    std::string delimiters;
    WORD flags;
    // Entries are expected even where the status is a warning: without a delimiter the whole text
    // becomes the only entry.
    Texts entries;
    QDRESULT status;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

// Delimiters in a row count as one and a trailing one adds nothing, so "a,b," gives two entries.
// Blanks between delimiters are content, though: trimmed, they leave an empty entry. Each set of
// delimiters is a set of whole characters, even one of three bytes.
const ParseCase kParses[] = {
    {"Trimmed", "a, b,,c", ",", QDPARSE_TRIM, {"a", "b", "c"}, 0},
    {"Untrimmed", "a, b,,c", ",", 0, {"a", " b", "c"}, 0},
    {"NoDelimiter", "whole text", ",", 0, {"whole text"}, QDWARN_NOT_FOUND},
    {"EmptyString", "", ",", 0, {""}, QDWARN_NOT_FOUND},
    {"FirstOnly", "a,b,c", ",", QDPARSE_FIRST_ONLY, {"a", "b,c"}, 0},
    {"BlanksOnlyEntry", "x,   ,y", ",", QDPARSE_TRIM, {"x", "", "y"}, 0},
    {"OnlyBlanks", "   ", ",", QDPARSE_TRIM, {""}, QDWARN_NOT_FOUND},
    {"SeveralDelimiters", "a;b,c", ",;", 0, {"a", "b", "c"}, 0},
    {"TrailingDelimiter", "a,b,", ",", 0, {"a", "b"}, 0},
    {"OnlyDelimiters", ",,", ",", 0, {""}, 0},
    {"MultiByte", "gr\xC3\xBC\xC3\x9F" "e\xE2\x80\xA2" "welt", "\xE2\x80\xA2", 0, {"gr\xC3\xBC\xC3\x9F" "e", "welt"}, 0},
    {"LineFeedsInEntries", "a\nb,c", ",", 0, {"a\nb", "c"}, 0},
};

class TextParse : public TextTest, public testing::WithParamInterface<ParseCase> {};

TEST_P(TextParse, Splits)
{
    const ParseCase& c = GetParam();
    // Starts with an entry of its own to show that Parse replaces what the output held and does
    // not append to it.
    QDText out = List({"stale"});
    EXPECT_EQ(P(c.text).Parse(P(c.delimiters), &out, c.flags), c.status);
    EXPECT_EQ(Entries(out), c.entries);
    EXPECT_FALSE(out.IsNoteItem());
}

INSTANTIATE_TEST_SUITE_P(Cases, TextParse, testing::ValuesIn(kParses),
                         [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST_F(TextTest, ParseRefusesBadArguments)
{
    QDText out;
    EXPECT_EQ(P("a,b").Parse(QDString(), &out, 0), QDERR_NULL_STRING);
    EXPECT_EQ(P("a,b").Parse(P(","), nullptr, 0), QDERR_NULL_POINTER);
    EXPECT_EQ(P("a,b").Parse(P(","), &out, 4), QDERR_INVALID_PARAMETER);
    // None of the refused calls may have given the output a body.
    EXPECT_TRUE(out.IsNull());
}

}  // namespace
