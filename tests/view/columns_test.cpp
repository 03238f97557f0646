/*
 * The columns of a view design over a real engine database: the column list with its limits and
 * renumbering, the column properties with their checks, secondary-sort references that follow
 * the columns they name, and column handles that outlive their columns.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "viewfixture.h"

namespace qdtest {
namespace {

// Tests start from a design whose columns have been removed, so the indices, counts and titles
// they check come from the columns they add themselves. The fixture's `view` stays open for the
// whole test, and the helpers below work on it.
class ColumnTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        view = NewView("Columns");
        // DeleteColumns refuses a count of zero with QDERR_OUT_OF_RANGE, so this assertion also
        // requires that NewView hands over a design with at least one column.
        ASSERT_EQ(0u, view.DeleteColumns(0, view.GetColumnCount()));
    }

    // Fetches a handle to the column at `index`. The check is EXPECT and not ASSERT because
    // gtest's ASSERT macros return without a value and cannot stand in a function that returns
    // one; after a failed lookup the caller still gets the handle and goes on.
    QDVFColumn Column(DWORD index)
    {
        QDVFColumn column;
        EXPECT_EQ(0u, view.GetColumn(index, &column));
        return column;
    }

    /* Appends columns titled by the letters of `titles`. */
    void AppendTitled(const std::string& titles)
    {
        // One column is made per character, and a repeated letter gives two columns of the same
        // title. A failed ASSERT leaves this helper, not the calling test.
        for (char t : titles) {
            QDVFColumn column;
            ASSERT_EQ(0u, view.AppendColumn(&column));
            ASSERT_EQ(0u, column.SetTitle(QDString(std::string(1, t).c_str())));
        }
    }

    // Joins the titles in column order, so one string comparison checks both content and order. An
    // untitled column adds nothing: "abc" is also the answer for four columns of which the last is
    // blank.
    std::string Titles()
    {
        std::string titles;
        for (DWORD i = 0; i < view.GetColumnCount(); ++i)
            titles += Text(view.GetColumnTitle(i));
        return titles;
    }

    QDViewFolder view;
};

// The steps share one design and build on each other, so their order matters and a new step
// changes what the later ones start from. A refused step must leave the list as the step before it
// left it.
TEST_F(ColumnTest, ListOperationsKeepOrderAndRefuseWhatIsOutOfRange)
{
    AppendTitled("abc");
    struct Step {
        const char* what;
        std::function<QDRESULT()> call;
        QDRESULT status;
        const char* titles;
    };
    // This handle follows its column through the steps. After "copy in front" it stands at index
    // 1, it survives the deletion of the last two, and it goes with "delete every column", which
    // is why the final copy is refused.
    QDVFColumn source = Column(0);
    // The column counts explain the ranges. Three columns plus a blank one make four, so inserting
    // at 5 is beyond the end. The copy makes five, so deleting two from index 4 would need a
    // sixth. With the blank one gone there are four, and deleting two from index 2 leaves "aa".
    const Step steps[] = {
        {"insert at the end", [&] { return view.InsertColumns(3, 1); }, 0, "abc"},
        {"insert beyond the end", [&] { return view.InsertColumns(5, 1); }, QDERR_OUT_OF_RANGE, "abc"},
        {"insert nothing", [&] { return view.InsertColumns(0, 0); }, QDERR_OUT_OF_RANGE, "abc"},
        {"copy in front", [&] { return view.InsertColumn(0, source); }, 0, "aabc"},
        {"delete past the end", [&] { return view.DeleteColumns(4, 2); }, QDERR_OUT_OF_RANGE, "aabc"},
        {"delete none", [&] { return view.DeleteColumns(0, 0); }, QDERR_OUT_OF_RANGE, "aabc"},
        {"delete the blank one", [&] { return view.DeleteColumn(4); }, 0, "aabc"},
        {"delete the last two", [&] { return view.DeleteColumns(2, 2); }, 0, "aa"},
        {"append a copy", [&] { return view.AppendColumn(source); }, 0, "aaa"},
        {"delete every column", [&] { return view.DeleteColumns(0, 3); }, 0, ""},
        {"copy of a removed column", [&] { return view.AppendColumn(source); }, QDERR_UNINITIALIZED_ARGUMENT, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.call(), s.status);
        EXPECT_EQ(Titles(), s.titles);
        // Numbers are checked after refused steps too, because an insertion or deletion has to
        // renumber the columns behind it and a refusal must not.
        for (DWORD i = 0; i < view.GetColumnCount(); ++i)
            EXPECT_EQ(Column(i).GetColumnNumber(), i);
    }
}

// The limit is tested from both sides: a request that would pass it is refused as a whole, and the
// one free place can still be filled afterwards.
TEST_F(ColumnTest, ADesignHoldsAtMost65535Columns)
{
    ASSERT_EQ(0u, view.InsertColumns(0, 65534));
    // 65534 + 2 = 65536 is one too many. Nothing is added, not even the one column that would have
    // fitted.
    EXPECT_EQ(view.InsertColumns(0, 2), QDERR_CANNOT_ADD_REQUESTED_NUMBER);
    EXPECT_EQ(view.GetColumnCount(), 65534u);
    EXPECT_EQ(view.AppendColumn(), 0u);
    EXPECT_EQ(view.AppendColumn(), QDERR_CANNOT_ADD_REQUESTED_NUMBER);
    QDVFColumn source = Column(0);
    // Inserting a copy of an existing column is a separate way into the table and has to meet the
    // same limit.
    EXPECT_EQ(view.InsertColumn(0, source), QDERR_CANNOT_ADD_REQUESTED_NUMBER);
    EXPECT_EQ(view.GetColumnCount(), 65535u);
}

TEST_F(ColumnTest, TheTableGrowsInStepsOf32)
{
    // The reference is taken before the columns are added and is expected to show the growth, so
    // it must refer to the body's own array and not to a copy of it.
    const QDVFColumnBodyArray& columns = view.GetViewFolderBody()->GetColumns();
    ASSERT_EQ(0u, view.AppendColumns(32));
    EXPECT_EQ(columns.GetCapacity(), 32u);
    // The 33rd column no longer fits into 32 places and brings the next step, 64.
    ASSERT_EQ(0u, view.AppendColumn());
    EXPECT_EQ(columns.GetCapacity(), 64u);
}

TEST_F(ColumnTest, ColumnsAreFoundByTitle)
{
    AppendTitled("xyx");
    QDVFColumn found;
    // "x" is the title of columns 0 and 2. The search goes by column order and stops at the lower
    // number.
    ASSERT_EQ(0u, view.GetColumn(QDString("x"), &found));
    EXPECT_EQ(found.GetColumnNumber(), 0u) << "the first of two";
    EXPECT_EQ(view.GetColumn(QDString(""), &found), QDERR_NULL_STRING);
    // While this scope lives, errors from calls that otherwise return a status are thrown. It is
    // opened after the refused call above, whose error would otherwise arrive as an exception and
    // not as the expected return value.
    QDThrowAllErrorsScope throwing;
    EXPECT_EQ(view.GetColumn(QDString("none"), &found), QDWARN_NOT_FOUND) << "a warning is never thrown";
}

TEST_F(ColumnTest, DeletingByHandleTakesOnlyColumnsOfThisDesign)
{
    AppendTitled("ab");
    QDViewFolder other = NewView("Other");
    QDVFColumn foreign;
    // The other design still has the column it was created with, so index 0 exists there. Its
    // number is also valid in `view`, which means that the refusal has to come from the owner of
    // the column and not from its number.
    ASSERT_EQ(0u, other.GetColumn(0, &foreign));
    EXPECT_EQ(view.DeleteColumn(&foreign), QDERR_OBJECT_NOT_ASSOCIATED_VIEW);
    // A refused deletion leaves the caller's handle attached to its column.
    EXPECT_FALSE(foreign.IsNull());
    QDVFColumn empty;
    EXPECT_EQ(view.DeleteColumn(&empty), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_EQ(view.DeleteColumn((QDVFColumn*)nullptr), QDERR_NULL_POINTER);

    QDVFColumn a = Column(0);
    // Both handles refer to the same column. Deleting through `a` empties `a` alone; `kept` goes
    // on holding a column that no longer belongs to a design.
    QDVFColumn kept = a;
    ASSERT_EQ(0u, view.DeleteColumn(&a));
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(Titles(), "b");
    // A handle that still holds a removed column finds it detached.
    EXPECT_EQ(Thrown([&] { kept.GetTitle(); }), QDERR_NO_BODY);
    // The same error comes in two ways: members that return a QDRESULT return it, while GetTitle
    // and SetHideColumn throw it.
    EXPECT_EQ(kept.SetTitle(QDString("z")), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { kept.SetHideColumn(1); }), QDERR_NO_BODY);
    // A handle that was never bound to a column answers just like one whose column was removed.
    QDVFColumn none;
    EXPECT_EQ(Thrown([&] { none.GetWidthInCharacters(); }), QDERR_NO_BODY);
    EXPECT_EQ(none.SetWidthInCharacters(3), QDERR_NO_BODY);
}

// The number of the first response column must move with the columns. The flagged column c starts
// at 2, is pushed to 3 by the insertion, and is found at 2 again once the inserted column, which
// was flagged as well, is deleted.
TEST_F(ColumnTest, FirstResponseColumnFollowsInsertions)
{
    AppendTitled("abc");
    QDViewFolderBody* body = view.GetViewFolderBody();
    EXPECT_EQ(body->GetFirstResponseColumn(), QDVF_NO_COLUMN);
    Column(2).SetShowResponsesOnly(1);
    EXPECT_EQ(body->GetFirstResponseColumn(), 2u);
    QDVFColumn inserted;
    ASSERT_EQ(0u, view.InsertColumn(1, &inserted));
    inserted.SetShowResponsesOnly(1);
    EXPECT_EQ(body->GetFirstResponseColumn(), 1u);
    ASSERT_EQ(0u, view.DeleteColumn(1));
    EXPECT_EQ(body->GetFirstResponseColumn(), 2u);
}

// A secondary sort names its column by number, so insertions and deletions in front of that column
// have to adjust the number. Here a names c: 2 at first, 3 after an insertion at 1, and 2 again
// after that column is deleted.
TEST_F(ColumnTest, SecondarySortReferencesFollowTheColumnsTheyName)
{
    AppendTitled("abcd");
    QDVFColumn a = Column(0);
    ASSERT_EQ(0u, a.SetSecondarySortColumn(2));
    ASSERT_EQ(0u, view.InsertColumn(1));
    EXPECT_EQ(a.GetSecondarySortColumn(), 3u) << "still names c";
    ASSERT_EQ(0u, view.DeleteColumn(1));
    EXPECT_EQ(a.GetSecondarySortColumn(), 2u);
    // This removes c itself. The reference must be cleared and not left at 2, because d moves up
    // to that number and would silently become the secondary key.
    ASSERT_EQ(0u, view.DeleteColumn(2));
    EXPECT_EQ(a.GetSecondarySortOption(), QDVFSORTOPTION_NONE) << "the column it named is gone";
    EXPECT_EQ(a.GetSecondarySortColumn(), 0u);

    ASSERT_EQ(0u, a.SetSecondarySortColumn(QDString("d")));
    EXPECT_EQ(a.GetSecondarySortColumn(), 2u);
    // No column follows the deleted one, so nothing is renumbered. The reference has to be cleared
    // even then.
    ASSERT_EQ(0u, view.DeleteColumns(2, 1));
    EXPECT_EQ(a.GetSecondarySortOption(), QDVFSORTOPTION_NONE) << "also when the last column goes";
}

TEST_F(ColumnTest, SecondarySortIsChecked)
{
    AppendTitled("ab");
    QDVFColumn a = Column(0), b = Column(1);
    // Choosing a direction without naming a column picks another column of the design: column 0
    // gets 1, and column 1 gets 0. A column cannot be its own secondary key, as the refusal of
    // SetSecondarySortColumn(0) on column 0 shows.
    ASSERT_EQ(0u, a.SetSecondarySortOption(QDVFSORTOPTION_ASCENDING));
    EXPECT_EQ(a.GetSecondarySortColumn(), 1u);
    ASSERT_EQ(0u, b.SetSecondarySortOption(QDVFSORTOPTION_DESCENDING));
    EXPECT_EQ(b.GetSecondarySortColumn(), 0u);
    EXPECT_EQ(b.GetSecondarySortOption(), QDVFSORTOPTION_DESCENDING);
    EXPECT_EQ(a.SetSecondarySortOption((QDVFSORTOPTION)3), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(a.GetSecondarySortOption(), QDVFSORTOPTION_ASCENDING);
    EXPECT_EQ(a.SetSecondarySortColumn(0), QDERR_SECONDARY_SORT_COLUMN_CANNOT);
    EXPECT_EQ(a.SetSecondarySortColumn(2), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(a.SetSecondarySortColumn(QDString("none")), QDERR_NOT_FOUND);
    EXPECT_EQ(a.SetSecondarySortColumn(QDString("")), QDERR_NULL_STRING);
    // With a single column left there is no other one to pick, so the direction is refused as
    // well.
    ASSERT_EQ(0u, view.DeleteColumn(1));
    EXPECT_EQ(a.SetSecondarySortOption(QDVFSORTOPTION_ASCENDING), QDERR_NO_COLUMNS_AVAILABLE_USE);
}

TEST_F(ColumnTest, NewColumnDefaults)
{
    QDVFColumn column;
    ASSERT_EQ(0u, view.AppendColumn(&column));
    // The exact width counts eight units to a character, so the default of 80 reads as 10
    // characters.
    EXPECT_EQ(column.GetExactWidth(), 80u);
    EXPECT_EQ(column.GetWidthInCharacters(), 10u);
    EXPECT_EQ(column.GetSortOption(), QDVFSORTOPTION_NONE);
    EXPECT_EQ(column.GetIsResizable(), 1);
    EXPECT_EQ(column.GetUseCaseSensitiveSort(), 1);
    EXPECT_EQ(column.GetUseAccentSensitiveSort(), 1);
    EXPECT_EQ(column.GetFontStyle().GetFontID(), 0x0A000001u);
    EXPECT_EQ(column.GetTitleFontStyle().GetFontID(), 0x08000101u);
    EXPECT_TRUE(column.GetTitle().IsNull());
    EXPECT_TRUE(column.GetFieldName().IsNull());
    EXPECT_TRUE(column.GetInternalName().IsNull());
    QDFormula formula;
    // A missing formula or heading-sort view is reported as a warning and not as an error.
    EXPECT_EQ(column.GetFormula(&formula), QDWARN_NOT_FOUND);
    QDViewFolder resort;
    EXPECT_EQ(column.GetHeadingSortViewFolder(&resort), QDWARN_NOT_FOUND);
    EXPECT_TRUE(resort.IsNull());
    QDViewFolder owner;
    // The column leads back to its design through a separate handle, so the two are compared by
    // note ID.
    ASSERT_EQ(0u, column.GetViewFolder(&owner));
    EXPECT_EQ(owner.GetNoteID(), view.GetNoteID());
}

// All cases set the same column, one after the other. After a refused value the getter must still
// give the value of the last accepted case, so inserting or moving a case changes what those
// behind it expect.
TEST_F(ColumnTest, PropertySettersCheckTheirValues)
{
    QDVFColumn c;
    ASSERT_EQ(0u, view.AppendColumn(&c));
    struct Case {
        const char* what;
        std::function<QDRESULT()> set;
        QDRESULT status;
        std::function<DWORD()> get;
        DWORD value;
    };
    // Widths run from 8 to 65535 units, and characters are converted by eight: 87 / 8 gives 10
    // with the rest dropped, 8191 * 8 = 65528 fits, and 8192 * 8 = 65536 does not. The case
    // "justifications apart" sets nothing; it checks that setting the title's justification to 1
    // left the column's own at 2.
    const Case cases[] = {
        {"width 7", [&] { return c.SetExactWidth(7); }, QDERR_OUT_OF_RANGE, [&] { return c.GetExactWidth(); }, 80},
        {"width 65536", [&] { return c.SetExactWidth(65536); }, QDERR_OUT_OF_RANGE, [&] { return c.GetExactWidth(); },
         80},
        {"width 8", [&] { return c.SetExactWidth(8); }, 0, [&] { return c.GetExactWidth(); }, 8},
        {"width 65535", [&] { return c.SetExactWidth(65535); }, 0, [&] { return c.GetExactWidth(); }, 65535},
        {"width 87 in characters", [&] { return c.SetExactWidth(87); }, 0, [&] { return c.GetWidthInCharacters(); },
         10},
        {"8191 characters", [&] { return c.SetWidthInCharacters(8191); }, 0, [&] { return c.GetExactWidth(); }, 65528},
        {"8192 characters", [&] { return c.SetWidthInCharacters(8192); }, QDERR_OUT_OF_RANGE,
         [&] { return c.GetExactWidth(); }, 65528},
        {"sort descending", [&] { return c.SetSortOption(QDVFSORTOPTION_DESCENDING); }, 0,
         [&] { return (DWORD)c.GetSortOption(); }, 2},
        {"sort none clears the direction", [&] { return c.SetSortOption(QDVFSORTOPTION_NONE); }, 0,
         [&] { return (DWORD)c.GetSortOption(); }, 0},
        {"then ascending", [&] { return c.SetSortOption(QDVFSORTOPTION_ASCENDING); }, 0,
         [&] { return (DWORD)c.GetSortOption(); }, 1},
        {"sort 3", [&] { return c.SetSortOption((QDVFSORTOPTION)3); }, QDERR_INVALID_PARAMETER,
         [&] { return (DWORD)c.GetSortOption(); }, 1},
        {"totals 8", [&] { return c.SetTotalsOption(QDVFTOTALSOPTION_2); }, 0,
         [&] { return (DWORD)c.GetTotalsOption(); }, 8},
        {"totals 6", [&] { return c.SetTotalsOption((QDVFTOTALSOPTION)6); }, QDERR_INVALID_PARAMETER,
         [&] { return (DWORD)c.GetTotalsOption(); }, 8},
        {"totals 24", [&] { return c.SetTotalsOption((QDVFTOTALSOPTION)24); }, QDERR_INVALID_PARAMETER,
         [&] { return (DWORD)c.GetTotalsOption(); }, 8},
        {"justification 2", [&] { return c.SetJustification(QDVFJUSTIFICATION_2); }, 0,
         [&] { return (DWORD)c.GetJustification(); }, 2},
        {"justification 3", [&] { return c.SetJustification((QDVFJUSTIFICATION)3); }, QDERR_INVALID_PARAMETER,
         [&] { return (DWORD)c.GetJustification(); }, 2},
        {"title justification 1", [&] { return c.SetTitleJustification(QDVFJUSTIFICATION_1); }, 0,
         [&] { return (DWORD)c.GetTitleJustification(); }, 1},
        {"justifications apart", [&] { return 0u; }, 0, [&] { return (DWORD)c.GetJustification(); }, 2},
        {"separator 0x3000", [&] { return c.SetSeparator(QDVFSEPARATOR_3); }, 0,
         [&] { return (DWORD)c.GetSeparator(); }, 0x3000},
        {"separator 0x5000", [&] { return c.SetSeparator((QDVFSEPARATOR)0x5000); }, QDERR_INVALID_PARAMETER,
         [&] { return (DWORD)c.GetSeparator(); }, 0x3000},
        {"heading sort to view", [&] { return c.SetHeadingSortOption(QDVFHEADINGSORTOPTION_TO_VIEW); }, 0,
         [&] { return (DWORD)c.GetHeadingSortOption(); }, 0x800},
        {"heading sort 0x400", [&] { return c.SetHeadingSortOption((QDVFHEADINGSORTOPTION)0x400); },
         QDERR_INVALID_PARAMETER, [&] { return (DWORD)c.GetHeadingSortOption(); }, 0x800},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.set(), k.status);
        EXPECT_EQ(k.get(), k.value);
    }
    QDThrowAllErrorsScope throwing;
    EXPECT_EQ(Thrown([&] { return c.SetExactWidth(1); }), QDERR_OUT_OF_RANGE);
}

TEST_F(ColumnTest, ValueSourcesExcludeEachOther)
{
    QDVFColumn c;
    ASSERT_EQ(0u, view.AppendColumn(&c));
    // A column takes its value either from a formula or from a field, and setting one drops the
    // other. With a field, the internal name is the field's name and cannot be changed; once a
    // formula has replaced the field, a name can be given.
    ASSERT_EQ(0u, c.SetFormula(QDFormula(QDString("Subject"))));
    ASSERT_EQ(0u, c.SetFieldName(QDString("Subject")));
    QDFormula formula;
    EXPECT_EQ(c.GetFormula(&formula), QDWARN_NOT_FOUND);
    EXPECT_EQ(Text(c.GetInternalName()), "Subject");
    EXPECT_EQ(c.SetInternalName(QDString("Mine")), QDERR_CANNOT_CHANGE_COLUMNS_INTERNAL);
    EXPECT_EQ(c.SetFieldName(QDString("")), QDERR_NULL_STRING);
    EXPECT_EQ(c.SetFormula(QDFormula()), QDERR_INVALID_PARAMETER);
    ASSERT_EQ(0u, c.SetFormula(QDFormula(QDString("Size"))));
    EXPECT_TRUE(c.GetFieldName().IsNull());
    EXPECT_EQ(0u, c.SetInternalName(QDString("Mine")));

    // Formula columns without a name of their own get "$" and the design's counter at save.
    QDVFColumn first, second;
    ASSERT_EQ(0u, view.AppendColumn(&first));
    ASSERT_EQ(0u, view.AppendColumn(&second));
    ASSERT_EQ(0u, first.SetFormula(QDFormula(QDString("1"))));
    ASSERT_EQ(0u, second.SetFormula(QDFormula(QDString("2"))));
    // Names are generated by the save, not by SetFormula. Column c has its own name "Mine" and
    // uses up no number, so the two unnamed columns get $0 and $1.
    ASSERT_EQ(0u, view.Save());
    EXPECT_EQ(Text(c.GetInternalName()), "Mine");
    EXPECT_EQ(Text(first.GetInternalName()), "$0");
    EXPECT_EQ(Text(second.GetInternalName()), "$1");
    // The counter is stored with the design: the numbering goes on after a reopen.
    NOTEID id = view.GetNoteID();
    ASSERT_EQ(0u, view.Close());
    QDViewFolder again = Reopen(id);
    QDVFColumn third;
    ASSERT_EQ(0u, again.AppendColumn(&third));
    ASSERT_EQ(0u, third.SetFormula(QDFormula(QDString("3"))));
    // Had the counter started again at zero, the new column would get $0, a name already in use in
    // the stored design.
    ASSERT_EQ(0u, again.Save());
    EXPECT_EQ(Text(third.GetInternalName()), "$2");
}

TEST_F(ColumnTest, CategorizingSeparatesMultipleValues)
{
    QDVFColumn c;
    ASSERT_EQ(0u, view.AppendColumn(&c));
    c.SetIsCategorized(1);
    // The bit is cleared here, yet the getter answers 1 as long as the column is categorized.
    // Further down the bit is set explicitly, so the 1 read after uncategorizing comes from the
    // bit itself.
    c.SetSeparateMultipleValues(0);
    EXPECT_EQ(c.GetSeparateMultipleValues(), 1) << "a category answers yes";
    c.SetSeparateMultipleValues(1);
    c.SetIsCategorized(0);
    EXPECT_EQ(c.GetSeparateMultipleValues(), 1) << "uncategorizing keeps the bit";

    // The descriptor of a sorted, descending, case-insensitive category.
    ASSERT_EQ(0u, c.SetFieldName(QDString("Kind")));
    ASSERT_EQ(0u, c.SetSortOption(QDVFSORTOPTION_DESCENDING));
    c.SetUseCaseSensitiveSort(0);
    c.SetIsCategorized(1);
    COLLATE_DESCRIPTOR descriptor{};
    c.GetColumnBody()->UpdateCollateDescriptor(&descriptor);
    // The unary plus promotes the narrow members to int, so that they are compared and printed as
    // numbers. NameLength 4 is the length of "Kind".
    EXPECT_EQ(+descriptor.Flags, 0x0B);
    EXPECT_EQ(+descriptor.Signature, 0x66);
    EXPECT_EQ(+descriptor.KeyType, 7);
    EXPECT_EQ(+descriptor.NameLength, 4);
}

TEST_F(ColumnTest, CalendarDesignsBarColumnOptionsThatDoNotApply)
{
    AppendTitled("ab");
    ASSERT_EQ(0u, view.SetStyle(QDVFSTYLE_CALENDAR));
    QDVFColumn c = Column(0);
    // Members without a status throw the refusal; those that return a QDRESULT return it. Hiding a
    // column, at the end, still works in a calendar.
    EXPECT_EQ(Thrown([&] { c.SetShowTwistie(1); }), QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR);
    EXPECT_EQ(Thrown([&] { c.GetSecondarySortOption(); }), QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR);
    EXPECT_EQ(c.SetTotalsOption(QDVFTOTALSOPTION_1), QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR);
    EXPECT_EQ(c.SetTotalsOption((QDVFTOTALSOPTION)6), QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR)
        << "the style is tested before the value";
    EXPECT_EQ(c.SetHeadingSortOption(QDVFHEADINGSORTOPTION_ASCENDING), QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR);
    EXPECT_EQ(c.SetSecondarySortColumn(1), QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR);
    c.SetHideColumn(1);
    EXPECT_EQ(c.GetHideColumn(), 1);
}

TEST_F(ColumnTest, HeadingSortViewNamesAnotherDesign)
{
    QDVFColumn c;
    ASSERT_EQ(0u, view.AppendColumn(&c));
    EXPECT_EQ(c.SetHeadingSortViewFolder(view), QDERR_QDVFCOLUMN_SETHEADINGSORTVIEWFOLDER_CANNOT_SPECIFY);
    EXPECT_EQ(c.SetHeadingSortViewFolder(QDViewFolder()), QDERR_UNINITIALIZED_ARGUMENT);
    QDViewFolder other = NewView("Target");
    ASSERT_EQ(0u, other.Save());
    // This second handle names the same note as `other` but has not been opened. A note ID alone
    // is not enough: the target must be an open design.
    QDViewFolder closed(view.GetDatabase().GetDatabaseBody(), other.GetNoteID());
    EXPECT_EQ(c.SetHeadingSortViewFolder(closed), QDERR_UNINITIALIZED_ARGUMENT) << "bound, but not opened";
    QDViewFolder none;
    EXPECT_EQ(c.GetHeadingSortViewFolder(&none), QDWARN_NOT_FOUND) << "nothing was named";
    ASSERT_EQ(0u, c.SetHeadingSortViewFolder(other));
    QDViewFolder found;
    ASSERT_EQ(0u, c.GetHeadingSortViewFolder(&found));
    EXPECT_EQ(found.GetNoteID(), other.GetNoteID());
    // Naming the target view does not switch on sorting by the heading; the option has to be set
    // separately.
    EXPECT_EQ(c.GetHeadingSortOption(), QDVFHEADINGSORTOPTION_NONE) << "the option is the column's own";
}

TEST_F(ColumnTest, FormatsAndFontsAreCopiedInAndOut)
{
    QDVFColumn c;
    ASSERT_EQ(0u, view.AppendColumn(&c));
    QDNumberFormat number;
    ASSERT_EQ(0u, number.SetDigits(2));
    number.SetPercentage(1);
    ASSERT_EQ(0u, c.SetNumberFormat(number));
    // The getters are called anew for each check, after the column took the values over, so the
    // digits and the percentage are read from the column and not from `number`.
    EXPECT_EQ(c.GetNumberFormat().GetNFMT()->digits, 2);
    EXPECT_EQ(c.GetNumberFormat().GetPercentage(), 1);
    QDDatetimeFormat datetime;
    ASSERT_EQ(0u, c.SetDatetimeFormat(datetime));
    EXPECT_EQ(c.GetDatetimeFormat().GetTFMT()->structure, datetime.GetTFMT()->structure);
    // The font style is tied to the design's body. One made without any is refused, as the last
    // check shows.
    QDFontStyle font(0x0C020301u, view.GetViewFolderBody());
    ASSERT_EQ(0u, c.SetFontStyle(font));
    EXPECT_EQ(c.GetFontStyle().GetFontID(), 0x0C020301u);
    EXPECT_EQ(c.SetTitleFontStyle(QDFontStyle()), QDERR_UNINITIALIZED_ARGUMENT);
}

}  // namespace
}  // namespace qdtest
