/*
 * search_test.cpp: the search criteria of agents as values: kinds that share or copy their bodies,
 * conversions between a search of any kind and its own kind, the field values of a form search
 * kept in step with their names, and the list that grows ten slots at a time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "qdsearch.h"
#include "session.h"
#include "thrown.h"

using qdtest::SessionTest;
using qdtest::Thrown;

namespace {

/* While armed, the arrays the program allocates without throwing (as a list of searches grows)
 * fail after the first `made` of them: the way to make a copy of a list run out of memory. */
std::atomic<bool> failNothrowArrays{false};
// How many arrays may still succeed while armed. The count goes on falling past zero, and those
// later requests fail as well.
std::atomic<int> nothrowArraysLeft{0};

// Arms the failure for one scope, so that a check that throws or returns early cannot leave the
// rest of the program without memory.
struct FailingNothrowArrays {
    explicit FailingNothrowArrays(int made)
    {
        // The count is set before the flag, so that no allocation sees the failure armed with an
        // old count.
        nothrowArraysLeft = made;
        failNothrowArrays = true;
    }
    ~FailingNothrowArrays() { failNothrowArrays = false; }
};

}  // namespace

// Replaces the non-throwing array allocation for the whole program, which is why it stands outside
// the unnamed namespace. Other forms of new are not touched.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    // The flag is tested first, so nothing is counted while unarmed. With a count of 1 the first
    // request sees 1 and goes through, and the second sees 0 and gets null.
    if (failNothrowArrays && nothrowArraysLeft-- <= 0)
        return nullptr;
    // The function is noexcept, so a bad_alloc leaving it would end the program; it has to become
    // a null pointer here.
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

// Built from pointer and length, so a zero byte inside the text takes part in the comparison
// instead of ending it.
std::string Bytes(const QDString& text) { return std::string(text.GetBuf(), text.GetBufLength()); }

std::vector<std::string> Entries(const QDText& list)
{
    std::vector<std::string> entries;
    // A list without a body counts as empty; the body is tested before GetCount is called on it.
    for (DWORD i = 0; list.GetTextBody() && i < list.GetCount(); ++i)
        entries.push_back(Bytes(QDString(list[i])));
    return entries;
}

QDText List(const std::vector<std::string>& entries)
{
    QDText list;
    for (const std::string& entry : entries)
        list << QDString(entry.c_str());
    return list;
}

class SearchValueTest : public SessionTest {};

TEST_F(SearchValueTest, EmptyKindsGetTheirDefaultsFromTheirFirstSetter)
{
    // A kind built without arguments knows its type but has no body. Reading it throws, and the
    // first setter makes the body.
    QDSearchByPlainText plain;
    EXPECT_EQ(plain.GetSearchType(), QDSEARCHTYPE_BY_PLAIN_TEXT);
    EXPECT_EQ(Thrown([&] { plain.GetSearchString(); }), QDERR_NO_BODY);
    ASSERT_EQ(plain.SetSearchString(QDString("invoice")), 0u);
    EXPECT_EQ(Bytes(plain.GetSearchString()), "invoice");

    QDSearchByAuthor author;
    author.SetContains(FALSE);
    EXPECT_FALSE(author.GetContains());
    // This constructor takes no number of days, so the count starts at 0 until it is set. The copy
    // below must carry the 7 along.
    QDSearchByDateInField due(QDString("Due"), QDSEARCHDATECOND_2, QDDatetime(), QDDatetime());
    EXPECT_EQ(due.GetNumberOfDays(), 0u);
    ASSERT_EQ(due.SetNumberOfDays(7), 0u);
    QDSearchByDateInField copy(due);
    EXPECT_EQ(copy.GetNumberOfDays(), 7u);
    QDSearchByDate date;
    ASSERT_EQ(date.SetDateCondition((QDSEARCHDATECOND)12), 0u) << "no setter refuses a value";
    EXPECT_EQ(date.GetDateCondition(), (QDSEARCHDATECOND)12);
}

/* The kinds that keep a list start with one empty entry, not with an empty list. */
TEST_F(SearchValueTest, DefaultListsHoldOneEmptyEntry)
{
    // The first two cases get their body from a setter that does not touch the list, the third
    // from a body made directly, so both ways must give the same default.
    struct Case {
        const char* kind;
        std::function<QDText()> defaultList;
    } cases[] = {
        {"author, does not contain",
         [] {
             QDSearchByAuthor author;
             author.SetContains(FALSE);
             return author.GetAuthorList();
         }},
        {"text terms, all of them",
         [] {
             QDSearchByTextTerms terms;
             terms.SetIsAny(FALSE);
             return terms.GetSearchStrings();
         }},
        {"form used",
         [] {
             QDSearchByFormUsed used;
             used = QDSearch(new QDSearchByFormUsedBody());
             return used.GetFormNames();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QDText list = c.defaultList();
        // The count tells a list of one empty entry from an empty list, which a look at the joined
        // text could not.
        EXPECT_EQ(list.GetCount(), 1u);
        EXPECT_EQ(Entries(list), (std::vector<std::string>{""}));
    }
}

TEST_F(SearchValueTest, AssignmentSharesAndCopyingCopies)
{
    QDDatetime first(QDString("01/02/2020"), nullptr), other(QDString("07/08/2021"), nullptr);
    QDSearchByDate a(TRUE, QDSEARCHDATECOND_1, first, first, 0);
    QDSearchByDate b;
    // Assignment makes both handles point at one body, so the date set through b shows in a. The
    // copy c made below changes without a noticing.
    b = a;
    ASSERT_EQ(b.SetDate1(other), 0u);
    EXPECT_EQ(0, a.GetDate1().Compare(other)) << "an assigned search shares its body";
    QDSearchByDate c(a);
    ASSERT_EQ(c.SetDate1(first), 0u);
    EXPECT_EQ(0, a.GetDate1().Compare(other)) << "a copied search has its own";

    QDSearch any = a;
    EXPECT_EQ(any.GetSearchType(), QDSEARCHTYPE_BY_DATE);
    // The same mismatch has two statuses: building a kind from a foreign search gives a conversion
    // error, assigning gives a wrong type error.
    EXPECT_EQ(Thrown([&] { QDSearchByAuthor wrong(any); }), QDERR_CONVERSION);
    QDSearchByAuthor author;
    EXPECT_EQ(Thrown([&] { author = any; }), QDERR_WRONG_TYPE);
    // Going through the general handle keeps the rule: construction makes a new body, while
    // assignment takes over the very body that a uses.
    QDSearchByDate converted(any);
    EXPECT_NE(converted.GetSearchBody(), a.GetSearchBody());
    QDSearchByDate shared;
    shared = any;
    EXPECT_EQ(shared.GetSearchBody(), a.GetSearchBody());
    EXPECT_EQ(QDSearch(nullptr).GetSearchType(), QDSEARCHTYPE_NONE);
    // A search with no kind at all cannot become a date search, whereas the empty but typed search
    // below survives the trip through the general handle, still null and still of its type.
    QDSearch none(nullptr);
    EXPECT_EQ(Thrown([&] { QDSearchByDate fromNothing(none); }), QDERR_CONVERSION);
    QDSearchByDateInField emptyKind;
    QDSearch wrapped = emptyKind;
    QDSearchByDateInField back(wrapped);
    EXPECT_TRUE(back.IsNull());
    EXPECT_EQ(back.GetSearchType(), QDSEARCHTYPE_BY_DATE_IN_FIELD);
}

TEST_F(SearchValueTest, FieldValuesStayInStepWithTheirNames)
{
    QDSearchByFieldsInForm form;
    QDString value;
    EXPECT_EQ(form.GetFieldSearchString(QDString("A"), &value), QDERR_NOT_FOUND);
    EXPECT_FALSE(form.IsNull()) << "asking gave the empty search a body";
    ASSERT_EQ(form.SetField(QDString("A"), QDString("1")), 0u);
    ASSERT_EQ(form.SetField(QDString("B"), QDString("2")), 0u);
    // Setting a known name replaces its value in place: the names stay A, B and do not become A,
    // B, A, and A now reads 3.
    ASSERT_EQ(form.SetField(QDString("A"), QDString("3")), 0u);
    EXPECT_EQ(Entries(form.GetFieldNames()), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(form.GetFieldSearchString(QDString("A"), &value), 0u);
    EXPECT_EQ(Bytes(value), "3");
    QDSearchByFieldsInForm copy(form);
    ASSERT_EQ(form.RemoveField(QDString("A")), 0u);
    EXPECT_EQ(Entries(form.GetFieldNames()), (std::vector<std::string>{"B"}));
    EXPECT_EQ(form.GetFieldSearchString(QDString("A"), &value), QDERR_NOT_FOUND);
    EXPECT_EQ(Entries(copy.GetFieldNames()), (std::vector<std::string>{"A", "B"})) << "the copy keeps its own";
    // An empty name and an empty value are both refused before anything is stored, so the names
    // checked below are still just B.
    EXPECT_EQ(form.SetField(QDString(""), QDString("1")), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(form.SetField(QDString("C"), QDString("")), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Entries(form.GetFieldNames()), (std::vector<std::string>{"B"}));

    // Two names but one value: Y is found at index 1, where no value exists, so the lookup throws
    // a range error instead of returning a status.
    QDSearchByFieldsInForm lopsided(QDString("F"), List({"X", "Y"}), List({"1"}));
    EXPECT_EQ(Thrown([&] { return lopsided.GetFieldSearchString(QDString("Y"), &value); }), QDERR_SUBSCRIPT_RANGE);
}

TEST_F(SearchValueTest, ListsGrowTenAtATimeAndDeleteToTheirEnd)
{
    QDSearches list;
    // Slots come in tens, so 25 searches need 30. Index 25 is the first one past the end, and it
    // is refused although a slot exists for it.
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(list.Append(QDSearchByPlainText(QDString(std::to_string(i).c_str()))), 0u);
    EXPECT_EQ(list.GetCount(), 25u);
    EXPECT_EQ(list.GetSearchesBody()->GetCapacity(), 30u);
    EXPECT_EQ(Thrown([&] { list[25]; }), QDERR_SUBSCRIPT_RANGE);

    auto text = [](const QDSearches& searches) {
        std::string joined;
        for (DWORD i = 0; i < searches.GetCount(); ++i)
            joined += Bytes(QDSearchByPlainText(searches[i]).GetSearchString());
        return joined;
    };
    // Deleting edits the list in place, so each case gets a fresh one.
    auto abc = [] {
        QDSearches three;
        for (const char* t : {"a", "b", "c"})
            EXPECT_EQ(0u, three.Append(QDSearchByPlainText(QDString(t))));
        return three;
    };
    // Starting at 2 with a count of 5 removes the one search left there and warns. Starting at 3,
    // right at the end, is accepted with a count of 0, while 4 is out of range and changes
    // nothing.
    struct Case {
        DWORD start, count;
        QDRESULT status;
        const char* left;
    } cases[] = {
        {1, 1, 0, "ac"}, {2, 5, QDWARN_END_DATA_REACHED, "ab"}, {3, 0, 0, "abc"}, {4, 1, QDERR_SUBSCRIPT_RANGE, "abc"},
    };
    for (const Case& c : cases) {
        QDSearches three = abc();
        EXPECT_EQ(three.Delete(c.start, c.count), c.status) << c.start;
        EXPECT_EQ(text(three), c.left) << c.start;
    }
    QDSearches two;
    ASSERT_EQ(two.Append(QDSearchByPlainText(QDString("a"))), 0u);
    ASSERT_EQ(two.Append(QDSearchByPlainText(QDString("b"))), 0u);
    ASSERT_EQ(two.Insert(0, QDSearchByPlainText(QDString("s"))), 0u);
    // An index past the end puts the search last instead of failing, so the order becomes s, a, b,
    // t.
    ASSERT_EQ(two.Insert(100, QDSearchByPlainText(QDString("t"))), 0u);
    EXPECT_EQ(text(two), "sabt");

    // Copying a list gives it its own slots but not its own searches. Changing "a" through copy[1]
    // therefore shows in the list it was copied from; copy[2] is first copied into a search of its
    // own, so "y" does not.
    QDSearches copy(two);
    QDSearchByPlainText shared;
    shared = copy[1];
    ASSERT_EQ(shared.SetSearchString(QDString("z")), 0u);
    EXPECT_EQ(text(two), "szbt") << "the lists' elements share their bodies";
    QDSearchByPlainText own(copy[2]);
    ASSERT_EQ(own.SetSearchString(QDString("y")), 0u);
    EXPECT_EQ(text(two), "szbt");
    // Assigning a list to itself must not drop the searches before they are copied.
    copy = copy;
    EXPECT_EQ(copy.GetCount(), 4u);

    // A list without a body cannot be copied, but one built from a null pointer reads as an empty
    // list and can be.
    QDSearches none;
    EXPECT_EQ(Thrown([&] { QDSearches c(none); }), QDERR_NO_BODY);
    EXPECT_EQ(none.Delete(0, 1), QDERR_NO_BODY);
    QDSearches fromNull(nullptr);
    EXPECT_EQ(fromNull.GetCount(), 0u);
    QDSearches copied(fromNull);
    EXPECT_EQ(copied.GetCount(), 0u);
}

// A list that cannot be copied for want of memory is thrown, by the copy and by the assignment
// alike (neither can return a status), never handed out short of its searches; the assignment
// leaves its target as it was.
TEST_F(SearchValueTest, ACopyThatRunsOutOfMemoryIsThrownNotHandedOutEmpty)
{
    QDSearches two, one;
    ASSERT_EQ(two.Append(QDSearchByPlainText(QDString("a"))), 0u);
    ASSERT_EQ(two.Append(QDSearchByPlainText(QDString("b"))), 0u);
    ASSERT_EQ(one.Append(QDSearchByPlainText(QDString("x"))), 0u);
    // A new list's first ten slots are made; the room the copy takes for the searches is not.
    for (int assign = 0; assign < 2; ++assign) {
        // Armed anew in each round, since the round before used up the count, and disarmed at the
        // end of the round, before the checks below allocate again.
        FailingNothrowArrays failing(1);
        if (assign)
            EXPECT_EQ(Thrown([&] { one = two; }), QDERR_NO_MEMORY);
        else
            EXPECT_EQ(Thrown([&] { QDSearches copy(two); }), QDERR_NO_MEMORY);
    }
    // The failed assignment must not have emptied its target or left part of the other list in it.
    ASSERT_EQ(one.GetCount(), 1u);
    EXPECT_EQ(Bytes(QDSearchByPlainText(one[0]).GetSearchString()), "x");
    // The same copy goes through once memory is there again, so the list itself was not the cause
    // of the throw.
    QDSearches copy(two);
    EXPECT_EQ(copy.GetCount(), 2u);
}

}  // namespace
