/*
 * Design properties and calendar settings of views and folders over a real engine database: the
 * mapping of each setting onto its stored bits, the checks of the setters, what a style bars, the
 * marks a setter leaves for the save, and the forwarding of the handle.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "pccolor.h"
#include "qdaction.h"
#include "viewfixture.h"

namespace qdtest {
namespace {

class PropertyTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        view = NewView("Props");
        ASSERT_EQ(0u, view.Save());
    }
    WORD TableFlags() { return view.GetViewFolderBody()->GetTableFormat().Flags; }
    QDViewFolder view;
};

TEST_F(PropertyTest, NewDesignDefaults)
{
    EXPECT_EQ(TableFlags(), 0x0008);
    EXPECT_EQ(view.GetShowReplicationConflicts(), 1);
    EXPECT_EQ(view.GetShowResponseHierarchy(), 1);
    EXPECT_EQ(view.GetShowSelectionMargin(), 1);
    EXPECT_EQ(view.GetCollapseOnOpen(), 0);
    EXPECT_EQ(view.GetUnreadMarkDisplay(), QDVFUNREADMARKDISPLAY_NONE);
    EXPECT_EQ(view.GetHeadingDisplay(), QDVFHEADINGDISPLAY_DEFAULT);
    EXPECT_EQ(view.GetBorderFontStyle().GetFontID(), 0x08000101u);
    EXPECT_EQ(view.GetUnreadFontStyle().GetFontID(), 0x0A000001u);
    EXPECT_EQ(view.GetTotalsFontStyle().GetFontID(), 0x0A0E0101u);
    EXPECT_EQ(view.GetBackgroundColor(), 1);
    EXPECT_EQ(view.GetAlternateRowColor(), 1);
    EXPECT_EQ(view.GetLinesPerRow(), 1u);
    EXPECT_EQ(view.GetLinesPerHeading(), 1u);
    EXPECT_EQ(view.GetRowSpacing(), QDVFROWSPACING_0);
    EXPECT_EQ(view.GetVersion(), 1);
    EXPECT_EQ(view.GetAllowAllReaders(), 1);
    EXPECT_EQ(view.GetAllowAllAuthors(), 1);
    EXPECT_EQ(view.GetStyle(), QDVFSTYLE_STANDARD);
    EXPECT_EQ(view.GetSharingOption(), QDVFSHARINGOPTION_SHARED);
    EXPECT_EQ(view.IsPrivate(), 0);
    EXPECT_EQ(view.GetAllowDesignRefreshToModify(), 1);
}

TEST_F(PropertyTest, FlagWordSettingsMapOntoTheirBits)
{
    struct Case {
        const char* what;
        std::function<QDRESULT()> set;
        QDRESULT status;
        WORD bits;     /* the bits of the Flags word under test */
        WORD stored;   /* their value afterwards */
        std::function<DWORD()> get;
        DWORD value;
    };
    const Case cases[] = {
        {"unread 16", [&] { return view.SetUnreadMarkDisplay(QDVFUNREADMARKDISPLAY_FLAG_0010); }, 0, 0x0014, 0x0010,
         [&] { return (DWORD)view.GetUnreadMarkDisplay(); }, 16},
        {"unread 4 replaces it", [&] { return view.SetUnreadMarkDisplay(QDVFUNREADMARKDISPLAY_FLAG_0004); }, 0, 0x0014,
         0x0004, [&] { return (DWORD)view.GetUnreadMarkDisplay(); }, 4},
        {"unread 8", [&] { return view.SetUnreadMarkDisplay((QDVFUNREADMARKDISPLAY)8); }, QDERR_INVALID_PARAMETER,
         0x0014, 0x0004, [&] { return (DWORD)view.GetUnreadMarkDisplay(); }, 4},
        {"open at 0x40", [&] { return view.SetOpenPosition(QDVFOPENPOSITION_FLAG_0040); }, 0, 0x0060, 0x0040,
         [&] { return (DWORD)view.GetOpenPosition(); }, 0x40},
        {"open at 0x10", [&] { return view.SetOpenPosition((QDVFOPENPOSITION)0x10); }, QDERR_INVALID_PARAMETER,
         0x0060, 0x0040, [&] { return (DWORD)view.GetOpenPosition(); }, 0x40},
        {"refresh both bits", [&] { return view.SetRefreshOption((QDVFREFRESHOPTION)0x3000); }, 0, 0x3000, 0x3000,
         [&] { return (DWORD)view.GetRefreshOption(); }, 0x3000},
        {"refresh 1", [&] { return view.SetRefreshOption((QDVFREFRESHOPTION)0x0001); }, QDERR_INVALID_PARAMETER,
         0x3000, 0x3000, [&] { return (DWORD)view.GetRefreshOption(); }, 0x3000},
        {"headings 0x400", [&] { return view.SetHeadingDisplay(QDVFHEADINGDISPLAY_FLAG_0400); }, 0, 0x0500, 0x0400,
         [&] { return (DWORD)view.GetHeadingDisplay(); }, 1},
        {"headings hidden", [&] { return view.SetHeadingDisplay(QDVFHEADINGDISPLAY_FLAG_0100); }, 0, 0x0500, 0x0100,
         [&] { return (DWORD)view.GetHeadingDisplay(); }, 0},
        {"headings 3", [&] { return view.SetHeadingDisplay((QDVFHEADINGDISPLAY)3); }, QDERR_INVALID_PARAMETER, 0x0500,
         0x0100, [&] { return (DWORD)view.GetHeadingDisplay(); }, 0},
        {"flat index", [&] { view.SetShowResponseHierarchy(0); return 0u; }, 0, 0x0002, 0x0002,
         [&] { return (DWORD)view.GetShowResponseHierarchy(); }, 0},
        {"margin hidden", [&] { view.SetShowSelectionMargin(0); return 0u; }, 0, 0x0200, 0x0200,
         [&] { return (DWORD)view.GetShowSelectionMargin(); }, 0},
        {"shrink rows", [&] { view.SetShrinkRows(1); return 0u; }, 0, 0x0800, 0x0800,
         [&] { return (DWORD)view.GetShrinkRows(); }, 1},
        {"extend last column", [&] { view.SetExtendLastColumn(1); return 0u; }, 0, 0x4000, 0x4000,
         [&] { return (DWORD)view.GetExtendLastColumn(); }, 1},
        {"collapse", [&] { view.SetCollapseOnOpen(1); return 0u; }, 0, 0x0001, 0x0001,
         [&] { return (DWORD)view.GetCollapseOnOpen(); }, 1},
        {"alternate rows", [&] { view.SetUseAlternateRowColor(1); return 0u; }, 0, 0x0080, 0x0080,
         [&] { return (DWORD)view.GetUseAlternateRowColor(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.set(), c.status);
        EXPECT_EQ(TableFlags() & c.bits, c.stored);
        EXPECT_EQ(c.get(), c.value);
    }
}

TEST_F(PropertyTest, RecordSettingsAreRangeChecked)
{
    struct Case {
        const char* what;
        std::function<QDRESULT()> set;
        QDRESULT status;
        std::function<DWORD()> get;
        DWORD value;
    };
    const Case cases[] = {
        {"row spacing 4", [&] { return view.SetRowSpacing(QDVFROWSPACING_4); }, 0,
         [&] { return (DWORD)view.GetRowSpacing(); }, 4},
        {"row spacing 5", [&] { return view.SetRowSpacing((QDVFROWSPACING)5); }, QDERR_OUT_OF_RANGE,
         [&] { return (DWORD)view.GetRowSpacing(); }, 4},
        {"lines per row 9", [&] { return view.SetLinesPerRow(9); }, 0, [&] { return view.GetLinesPerRow(); }, 9},
        {"lines per row 10", [&] { return view.SetLinesPerRow(10); }, QDERR_OUT_OF_RANGE,
         [&] { return view.GetLinesPerRow(); }, 9},
        {"lines per row 0", [&] { return view.SetLinesPerRow(0); }, QDERR_OUT_OF_RANGE,
         [&] { return view.GetLinesPerRow(); }, 9},
        {"lines per heading 5", [&] { return view.SetLinesPerHeading(5); }, 0,
         [&] { return view.GetLinesPerHeading(); }, 5},
        {"lines per heading 6", [&] { return view.SetLinesPerHeading(6); }, QDERR_OUT_OF_RANGE,
         [&] { return view.GetLinesPerHeading(); }, 5},
        {"background 239", [&] { return view.SetBackgroundColor(239); }, 0,
         [&] { return (DWORD)view.GetBackgroundColor(); }, 239},
        {"background 240", [&] { return view.SetBackgroundColor(240); }, QDERR_INVALID_PARAMETER,
         [&] { return (DWORD)view.GetBackgroundColor(); }, 239},
        {"alternate row 240", [&] { return view.SetAlternateRowColor(240); }, QDERR_INVALID_PARAMETER,
         [&] { return (DWORD)view.GetAlternateRowColor(); }, 1},
        {"comment of 256 bytes", [&] { return view.SetComment(QDString(std::string(256, 'c').c_str())); }, 0,
         [&] { return view.GetComment().GetBufLength(); }, 256},
        {"comment of 257 bytes", [&] { return view.SetComment(QDString(std::string(257, 'c').c_str())); },
         QDERR_STRING_TOO_LONG, [&] { return view.GetComment().GetBufLength(); }, 256},
        {"style 2", [&] { return view.SetStyle((QDVFSTYLE)2); }, QDERR_INVALID_PARAMETER,
         [&] { return (DWORD)view.GetStyle(); }, 0},
        {"HTML", [&] { view.SetTreatContentsAsHTML(1); return 0u; }, 0,
         [&] { return (DWORD)view.GetTreatContentsAsHTML(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.set(), c.status);
        EXPECT_EQ(c.get(), c.value);
    }
    ASSERT_EQ(0u, view.SetBackgroundColor(5));
    EXPECT_EQ(view.GetViewFolderBody()->GetTableFormat2().BackgroundColorMapped, PcColorIndexMap(5));
}

TEST_F(PropertyTest, AliasAndNameShareSixtyThreeBytes)
{
    ASSERT_EQ(0u, view.SetName(QDString(std::string(40, 'n').c_str())));
    EXPECT_EQ(view.SetAlias(QDString(std::string(24, 'a').c_str())), QDERR_VIEW_FOLDER_NAME_INCLUDING);
    EXPECT_EQ(view.SetAlias(QDString(std::string(23, 'a').c_str())), 0u);
    EXPECT_EQ(view.SetAlias(QDString("")), 0u);
    EXPECT_TRUE(view.GetAlias().IsNull());
}

TEST_F(PropertyTest, UnchangedResponseAndConflictSettingsMarkNothing)
{
    EXPECT_FALSE(view.IsModified());
    view.SetShowResponseHierarchy(1);
    view.SetShowReplicationConflicts(1);
    EXPECT_FALSE(view.IsModified());
    view.SetShowReplicationConflicts(0);
    EXPECT_TRUE(view.IsModified());
    EXPECT_TRUE(view.GetViewFolderBody()->GetDesignState() & QDVFSTATE_ITEM_NAMES_CHANGED);
}

TEST_F(PropertyTest, DesignFlagSettingsChangeOnlyTheFlags)
{
    struct Case {
        const char* what;
        std::function<void(int)> set;
        std::function<int()> get;
        char flag;       /* the "$Flags" character */
        bool inverted;   /* stored when the setting is off */
    };
    const Case cases[] = {
        {"default design", [&](int on) { view.SetIsDefaultDesign(on); }, [&] { return view.GetIsDefaultDesign(); },
         'd', false},
        {"hidden from clients", [&](int on) { view.SetHideFromClients(on); },
         [&] { return view.GetHideFromClients(); }, 'n', false},
        {"hidden from browsers", [&](int on) { view.SetHideFromBrowsers(on); },
         [&] { return view.GetHideFromBrowsers(); }, 'w', false},
        {"hidden from old clients", [&](int on) { view.SetHideFromR4Clients(on); },
         [&] { return view.GetHideFromR4Clients(); }, '4', false},
        {"in the view menu", [&](int on) { view.SetShowInViewMenu(on); }, [&] { return view.GetShowInViewMenu(); },
         'Y', true},
        {"refresh may modify", [&](int on) { view.SetAllowDesignRefreshToModify(on); },
         [&] { return view.GetAllowDesignRefreshToModify(); }, 'P', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int on : {1, 0}) {
            c.set(on);
            EXPECT_EQ(c.get(), on);
            EXPECT_FALSE(view.GetViewFolderBody()->GetDesignState() & QDVFSTATE_CHANGED) << "only the flags changed";
            ASSERT_EQ(0u, view.Save());
            bool stored = StoredText(view.GetNoteID(), "$Flags").find(c.flag) != std::string::npos;
            EXPECT_EQ(stored, (on != 0) != c.inverted);
        }
    }
}

TEST_F(PropertyTest, SharingComesFromThreeFlags)
{
    QDViewFolder folder;
    ASSERT_EQ(0u, db.CreateFolder(QDString("Mine"), QDVFSHARINGOPTION_PRIVATE, &folder));
    EXPECT_EQ(folder.GetSharingOption(), QDVFSHARINGOPTION_PRIVATE);
    EXPECT_EQ(folder.IsPrivate(), 1);
    struct Case {
        const char* flags;
        QDVFSHARINGOPTION option;
    };
    const Case cases[] = {{"", QDVFSHARINGOPTION_SHARED},
                          {"o", QDVFSHARINGOPTION_SHARED},
                          {"p", QDVFSHARINGOPTION_FLAG_P},
                          {"po", QDVFSHARINGOPTION_FLAGS_P_AND_O},
                          {"Vpo", QDVFSHARINGOPTION_PRIVATE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        QDViewFolder stored = Reopen(MakeDesign("Shared", c.flags, {}));
        EXPECT_EQ(stored.GetSharingOption(), c.option);
    }
}

TEST_F(PropertyTest, FolderAndViewOnlySettings)
{
    EXPECT_EQ(Thrown([&] { view.GetAuthors(); }), QDERR_OPERATION_CAN_ONLY_PERFORMED);
    EXPECT_EQ(view.SetAuthors(QDText()), QDERR_OPERATION_CAN_ONLY_PERFORMED);
    QDFormula formula;
    EXPECT_EQ(view.GetSelectionFormula(nullptr), QDERR_NULL_POINTER);
    QDViewFolder folder = NewFolder("Box");
    EXPECT_EQ(folder.SetSelectionFormula(QDFormula(QDString("SELECT @All"))), QDERR_OPERATION_CANNOT_PERFORMED_FOLDER);
    EXPECT_EQ(folder.GetSelectionFormula(&formula), QDERR_OPERATION_CANNOT_PERFORMED_FOLDER);
    EXPECT_EQ(folder.GetAuthors().GetCount(), 0u);

    // An empty formula is a warning, never thrown, and leaves the out formula empty.
    QDViewFolder fresh = Reopen(MakeDesign("Fresh", "", {}));
    QDThrowAllErrorsScope throwing;
    formula = QDFormula(QDString("1"));
    EXPECT_EQ(fresh.GetSelectionFormula(&formula), QDWARN_NOT_FOUND);
    EXPECT_TRUE(formula.IsNull());
    EXPECT_EQ(fresh.GetFormFormula(&formula), QDWARN_NOT_FOUND);
}

TEST_F(PropertyTest, SelectionAndFormFormulasAreStoredAsCode)
{
    ASSERT_EQ(0u, view.SetSelectionFormula(QDFormula(QDString("SELECT Form = \"Memo\""))));
    ASSERT_EQ(0u, view.SetFormFormula(QDFormula(QDString("\"Memo\""))));
    ASSERT_EQ(0u, view.Save());
    NOTEID id = view.GetNoteID();
    EXPECT_FALSE(StoredValue(handle, id, "$Formula").empty());
    EXPECT_EQ(StoredText(id, "$FormulaClass"), "1");
    EXPECT_NE(StoredText(id, "$FormulaTV"), "-");
    EXPECT_FALSE(StoredValue(handle, id, "$FormFormula").empty());
    ASSERT_EQ(0u, view.Close());
    QDViewFolder again = Reopen(id);
    QDFormula selection, form;
    EXPECT_EQ(again.GetSelectionFormula(&selection), 0u);
    EXPECT_NE(Text(selection.GetText()).find("Memo"), std::string::npos);
    EXPECT_EQ(again.GetFormFormula(&form), 0u);
    ASSERT_EQ(0u, again.SetFormFormula(QDFormula()));
    ASSERT_EQ(0u, again.Save());
    EXPECT_TRUE(StoredValue(handle, id, "$FormFormula").empty());
}

TEST_F(PropertyTest, CategorizedComesFromTheFlagUntilTheSortingChanges)
{
    QDViewFolder stored = Reopen(MakeDesign("Cats", "T", {}));
    EXPECT_EQ(stored.IsCategorized(), 1);
    QDVFColumn column;
    ASSERT_EQ(0u, stored.GetColumn(0, &column));
    ASSERT_EQ(0u, column.SetTitle(QDString("t")));
    EXPECT_EQ(stored.IsCategorized(), 0) << "now the columns answer";
    column.SetIsCategorized(1);
    EXPECT_EQ(stored.IsCategorized(), 1);
}

TEST_F(PropertyTest, StylesBarWhatDoesNotApply)
{
    const struct {
        const char* what;
        std::function<void()> call;
    } calendarOnly[] = {
        {"start hour", [&] { view.GetTimeSlotStartHour(); }},
        {"duration", [&] { view.GetTimeSlotDuration(); }},
        {"conflicts", [&] { view.SetShowCalendarConflicts(1); }},
        {"date font", [&] { view.GetDateFontStyle(); }},
        {"today colour", [&] { view.GetTodayColor(); }},
    };
    for (const auto& c : calendarOnly)
        EXPECT_EQ(Thrown(c.call), QDERR_OPERATION_CAN_ONLY_PERFORMED_2) << c.what;
    EXPECT_EQ(view.SetTodayColor(3), QDERR_OPERATION_CAN_ONLY_PERFORMED_2);
    EXPECT_EQ(view.SetTimeSlotStartHour(3), QDERR_OPERATION_CAN_ONLY_PERFORMED_2);

    ASSERT_EQ(0u, view.SetStyle(QDVFSTYLE_CALENDAR));
    EXPECT_EQ(view.SetLinesPerHeading(3), QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR);
    EXPECT_EQ(view.SetLinesPerHeading(9), QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR) << "style before range";
    EXPECT_EQ(view.SetAlternateRowColor(2), QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR);
    EXPECT_EQ(view.SetHeadingDisplay(QDVFHEADINGDISPLAY_DEFAULT), QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR);
    EXPECT_EQ(Thrown([&] { view.GetTotalsFontStyle(); }), QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR);
    EXPECT_EQ(Thrown([&] { view.SetUseAlternateRowColor(1); }), QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR);
    EXPECT_EQ(view.SetTotalsFontStyle(QDFontStyle()), QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR);
}

TEST_F(PropertyTest, CalendarSettingsAreChecked)
{
    ASSERT_EQ(0u, view.SetStyle(QDVFSTYLE_CALENDAR));
    EXPECT_EQ(view.GetTimeSlotStartHour(), 8u);
    EXPECT_EQ(view.GetTimeSlotEndHour(), 18u);
    EXPECT_EQ(view.GetTimeSlotDuration(), QDVFTIMESLOTDURATION_60_MINUTES);
    struct Case {
        const char* what;
        std::function<QDRESULT()> set;
        QDRESULT status;
    };
    const Case cases[] = {
        {"start after the end", [&] { return view.SetTimeSlotStartHour(20); }, QDERR_STARTING_ENDING_TIME_SLOT},
        {"start at the end", [&] { return view.SetTimeSlotStartHour(18); }, QDERR_STARTING_ENDING_TIME_SLOT},
        {"end 0", [&] { return view.SetTimeSlotEndHour(0); }, QDERR_STARTING_ENDING_TIME_SLOT},
        {"end 24", [&] { return view.SetTimeSlotEndHour(24); }, QDERR_OUT_OF_RANGE},
        {"end 23", [&] { return view.SetTimeSlotEndHour(23); }, 0},
        {"then start 20", [&] { return view.SetTimeSlotStartHour(20); }, 0},
        {"duration 45", [&] { return view.SetTimeSlotDuration((QDVFTIMESLOTDURATION)45); }, QDERR_INVALID_PARAMETER},
        {"duration 15", [&] { return view.SetTimeSlotDuration(QDVFTIMESLOTDURATION_15_MINUTES); }, 0},
        {"display 3", [&] { return view.SetTimeSlotDisplay((QDVFTIMESLOTDISPLAY)3); }, QDERR_INVALID_PARAMETER},
        {"today 239", [&] { return view.SetTodayColor(239); }, 0},
        {"today 240", [&] { return view.SetTodayColor(240); }, QDERR_INVALID_PARAMETER},
        {"busy 240", [&] { return view.SetBusyRowColor(240); }, QDERR_INVALID_PARAMETER},
        {"separator 7", [&] { return view.SetDaySeparatorColor(7); }, 0},
        {"header font without style", [&] { return view.SetCalendarHeaderFontStyle(QDFontStyle()); },
         QDERR_UNINITIALIZED_ARGUMENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.set(), c.status) << c.what;
    EXPECT_EQ(view.GetTimeSlotStartHour(), 20u);
    EXPECT_EQ(view.GetTimeSlotDuration(), QDVFTIMESLOTDURATION_15_MINUTES);
    EXPECT_EQ(view.GetTodayColor(), 239);
    EXPECT_EQ(view.GetDaySeparatorColor(), 7);

    // Time-slot display leaves the conflicts bit alone.
    view.SetShowCalendarConflicts(1);
    ASSERT_EQ(0u, view.SetTimeSlotDisplay(QDVFTIMESLOTDISPLAY_ENABLED_FLAG_0004));
    EXPECT_EQ(view.GetViewFolderBody()->GetCalendarFormat().Flags, 0x0007);
    ASSERT_EQ(0u, view.SetTimeSlotDisplay(QDVFTIMESLOTDISPLAY_ENABLED));
    EXPECT_EQ(view.GetViewFolderBody()->GetCalendarFormat().Flags, 0x0003);
    ASSERT_EQ(0u, view.SetTimeSlotDisplay(QDVFTIMESLOTDISPLAY_NONE));
    EXPECT_EQ(view.GetTimeSlotDisplay(), QDVFTIMESLOTDISPLAY_NONE);
    EXPECT_EQ(view.GetShowCalendarConflicts(), 1);
}

TEST_F(PropertyTest, StoredCalendarValuesReadAsTheirSettings)
{
    struct Case {
        WORD start, duration, flags;
        DWORD hour;
        QDVFTIMESLOTDURATION reads;
        QDVFTIMESLOTDISPLAY display;
    };
    const Case cases[] = {
        {510, 45, 0x0004, 8, QDVFTIMESLOTDURATION_60_MINUTES, QDVFTIMESLOTDISPLAY_NONE},
        {480, 15, 0x0006, 8, QDVFTIMESLOTDURATION_15_MINUTES, QDVFTIMESLOTDISPLAY_ENABLED_FLAG_0004},
        {60, 120, 0x0002, 1, QDVFTIMESLOTDURATION_120_MINUTES, QDVFTIMESLOTDISPLAY_ENABLED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Bytes record{1, 0xFF};
        Put32(record, 0x08000001u);
        Put32(record, 0x08000001u);
        Put32(record, 0x0A000101u);
        Put16(record, 0);
        Put16(record, 2);
        Put16(record, c.flags);
        Put16(record, 1);
        Put16(record, c.start);
        Put16(record, 1080);
        Put16(record, c.duration);
        record.insert(record.end(), 30, 0);
        QDViewFolder stored = Reopen(MakeDesign("Cal", "c", {{"$CalendarFormat", TYPE_CALENDAR_FORMAT, record}}));
        EXPECT_EQ(stored.GetTimeSlotStartHour(), c.hour);
        EXPECT_EQ(stored.GetTimeSlotDuration(), c.reads);
        EXPECT_EQ(stored.GetTimeSlotDisplay(), c.display);
    }
}

TEST_F(PropertyTest, FontsGoThroughTheNotesFontTable)
{
    QDFontStyle style(0x0C000001u, view.GetViewFolderBody());
    ASSERT_EQ(0u, view.SetBorderFontStyle(style));
    EXPECT_EQ(view.GetBorderFontStyle().GetFontID(), 0x0C000001u);
    EXPECT_EQ(view.SetUnreadFontStyle(QDFontStyle()), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_EQ(style.GetFontID(), 0x0C000001u) << "the caller's style is not changed";
}

TEST_F(PropertyTest, HandleForwardersReportWhyThereIsNoDesign)
{
    QDViewFolder unbound;
    QDViewFolder bodiless(db.GetDatabaseBody(), view.GetNoteID());
    const struct {
        const char* what;
        std::function<QDRESULT(QDViewFolder&)> call;
    } statuses[] = {
        {"SetComment", [](QDViewFolder& v) { return v.SetComment(QDString("x")); }},
        {"GetColumn", [](QDViewFolder& v) { QDVFColumn c; return v.GetColumn(0, &c); }},
        {"AppendColumns", [](QDViewFolder& v) { return v.AppendColumns(1); }},
        {"DeleteColumn", [](QDViewFolder& v) { return v.DeleteColumn((DWORD)0); }},
        {"SetTodayColor", [](QDViewFolder& v) { return v.SetTodayColor(1); }},
        {"GetSelectionFormula", [](QDViewFolder& v) { QDFormula f; return v.GetSelectionFormula(&f); }},
    };
    for (const auto& s : statuses) {
        EXPECT_EQ(s.call(unbound), QDERR_NO_BODY) << s.what;
        EXPECT_EQ(s.call(bodiless), QDERR_VIEW_FOLDER_OPEN_ORDER) << s.what;
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(Thrown([&] { s.call(unbound); }), QDERR_NO_BODY) << s.what;
    }
    const struct {
        const char* what;
        std::function<void(QDViewFolder&)> call;
    } values[] = {
        {"GetColumnCount", [](QDViewFolder& v) { v.GetColumnCount(); }},
        {"GetComment", [](QDViewFolder& v) { v.GetComment(); }},
        {"SetShrinkRows", [](QDViewFolder& v) { v.SetShrinkRows(1); }},
        {"GetTimeSlotStartHour", [](QDViewFolder& v) { v.GetTimeSlotStartHour(); }},
        {"IsPrivate", [](QDViewFolder& v) { v.IsPrivate(); }},
    };
    for (const auto& g : values) {
        EXPECT_EQ(Thrown([&] { g.call(unbound); }), QDERR_NO_BODY) << g.what;
        EXPECT_EQ(Thrown([&] { g.call(bodiless); }), QDERR_VIEW_FOLDER_OPEN_ORDER) << g.what;
    }
    // Asking the kind makes a body without opening its design.
    EXPECT_EQ(bodiless.IsView(), TRUE);
    EXPECT_FALSE(bodiless.IsOpen());
    EXPECT_EQ(Thrown([&] { bodiless.GetName(); }), QDERR_VIEW_FOLDER_OPEN_ORDER);
    EXPECT_EQ(bodiless.SetName(QDString("Other")), QDERR_VIEW_FOLDER_OPEN_ORDER);
    ASSERT_EQ(0u, bodiless.Open());
    EXPECT_EQ(Text(bodiless.GetName()), "Props");
    EXPECT_EQ(Thrown([&] { unbound.IsFolder(); }), QDERR_NO_BODY);
    // A closed design answers with the body's closed error code.
    QDViewFolder shared = view;
    ASSERT_EQ(0u, view.Close());
    EXPECT_EQ(shared.SetComment(QDString("x")), QDERR_VIEW_FOLDER_OPEN_ORDER);
    EXPECT_EQ(Thrown([&] { shared.GetComment(); }), QDERR_VIEW_FOLDER_OPEN_ORDER);
}

}  // namespace
}  // namespace qdtest

namespace qdtest {
namespace {

/* The stored default bar: the type word, the bar record, then the six built-in command actions. */
Bytes DefaultActionsValue()
{
    Bytes v;
    Put16(v, TYPE_COMPOSITE);
    v.push_back(0xBD), v.push_back(28);
    for (WORD w : {15, 0, 1, 1, 0})
        Put16(v, w);
    for (int i = 0; i < 4; ++i)
        Put32(v, 0);
    for (const QDActionsSystemCommand* row = QDActionsSystemCommandTable; row->Command; ++row) {
        std::string title = row->Title;
        DWORD length = 22 + (DWORD)title.size() + (title.size() & 1) + 4;
        Put16(v, 0xFFBE), Put32(v, length), Put16(v, 5), Put16(v, 0), Put32(v, 0x019D);
        Put16(v, (WORD)title.size()), Put16(v, 0), Put32(v, 0);
        PutText(v, title);
        if (title.size() & 1)
            v.push_back(0);
        Put16(v, row->Command), Put16(v, row->Code);
    }
    return v;
}

TEST_F(PropertyTest, ActionBarsAreReadFromAndWrittenIntoTheDesignAtOnce)
{
    NOTEID id = view.GetNoteID();
    EXPECT_EQ(QDERR_NULL_POINTER, view.GetActions(nullptr));
    QDActions bar;
    EXPECT_EQ(QDERR_NO_BODY, view.SetActions(bar)) << "an empty bar has nothing to write";
    ASSERT_EQ(0u, view.GetActions(&bar)) << "a design without a bar gets the default one";
    EXPECT_EQ(6u, bar.GetCount());
    Bytes stored = DefaultActionsValue();
    EXPECT_EQ(stored.size() - 2, bar.GetSize());

    // Compiled script objects of the old bar go; other items, shorter names included, stay.
    NOTEHANDLE note = view.GetViewFolderBody()->GetNoteHandle();
    for (const char* name : {"$QSOBJECT_1", "$QSOBJECT_", "$QSOBJECT"}) {
        BYTE code[] = {1, 2, 3};
        ASSERT_EQ(0u, view.GetViewFolderBody()->CreateItem(QDString(name), 20, code, sizeof code, 0,
                                                           QDITEMOPTION_ADD, nullptr));
    }
    ASSERT_EQ(0u, view.SetActions(bar));
    BLOCKID item{}, value{};
    DWORD length = 0;
    ASSERT_EQ(NOERROR, PcItemInfo(note, "$ACTIONS", 8, &item, nullptr, &value, &length)) << "in the note at once";
    const BYTE* at = static_cast<const BYTE*>(PcMemLock(value.pool)) + value.offset;
    EXPECT_EQ(Bytes(at, at + length), stored);
    PcMemUnlock(value.pool);
    ASSERT_EQ(0u, view.Save());
    EXPECT_EQ(StoredValues(handle, id, "$ACTIONS"), std::vector<Bytes>{stored}) << "the design save adds no bar";
    EXPECT_TRUE(StoredValue(handle, id, "$QSOBJECT_1").empty());
    EXPECT_TRUE(StoredValue(handle, id, "$QSOBJECT_").empty());
    EXPECT_FALSE(StoredValue(handle, id, "$QSOBJECT").empty());

    // Read back in a fresh open, and again after the bar was written over.
    ASSERT_EQ(0u, view.Close());
    QDViewFolder again = Reopen(id);
    QDActions read;
    ASSERT_EQ(0u, again.GetActions(&read));
    EXPECT_EQ(6u, read.GetCount());
    ASSERT_EQ(0u, again.SetActions(read));
    ASSERT_EQ(0u, again.Save());
    EXPECT_EQ(StoredValues(handle, id, "$ACTIONS"), std::vector<Bytes>{stored});

    EXPECT_EQ(QDERR_INVALID_PARAMETER, read.Load(nullptr));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, read.Save(nullptr));
    EXPECT_EQ(QDERR_NO_BODY, QDActions().Save(again.GetViewFolderBody()));
}

TEST_F(PropertyTest, ADamagedActionBarIsRefusedWhenRead)
{
    Bytes good = DefaultActionsValue();
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        QDRESULT status;
    };
    const Case cases[] = {
        {"shorter than the bar record", [](Bytes& v) { v.resize(20); }, QDERR_INCORRECT_ITEM_TYPE_SPECIFIED},
        {"an action cut short", [](Bytes& v) { v.resize(v.size() - 3); }, QDERR_OFFSET_BEYOND_RANGE_ITEM},
        {"a record longer than the value", [](Bytes& v) { v[2 + 28 + 2] = 0xFF; }, QDERR_OFFSET_BEYOND_RANGE_ITEM},
        {"an unknown action type", [](Bytes& v) { v[2 + 28 + 6] = 9; }, QDERR_RICH_TEXT_OBJECT_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes value = good;
        c.damage(value);
        NOTEHANDLE note = view.GetViewFolderBody()->GetNoteHandle();
        STATUS gone = PcItemDelete(note, "$ACTIONS", 8);
        ASSERT_TRUE(gone == NOERROR || gone == ERR_ITEM_NOT_FOUND) << "status " << gone;
        ASSERT_EQ(NOERROR, PcItemAppend(note, 0, "$ACTIONS", 8, TYPE_COMPOSITE, value.data() + 2,
                                        (DWORD)value.size() - 2));
        QDActions bar;
        EXPECT_EQ(c.status, view.GetActions(&bar));
        EXPECT_TRUE(bar.IsNull()) << "nothing is bound from a damaged bar";
    }
}

}  // namespace
}  // namespace qdtest
