/*
 * vdesprop.cpp: the settings of an open view or folder design: its column list, the view options
 * over the table records, the design flags and state, the values held for items, and the calendar
 * settings. Nothing here reaches the note: every accessor works on the body's copies and the save
 * writes them (vdesign.cpp). Its rule: a call that gives a value throws its failure, one that gives
 * a status returns it, and neither touches the design before its checks pass.
 */
#include <cstring>
#include <memory>

#include "pccolor.h"
#include "qdview.h"

#include "qdaction.h"

namespace {

/* Which designs an accessor serves. */
enum Style { kAny = 0, kCalendarOnly = 1, kNotCalendar = 2 };

constexpr WORD kCalendarFlag = 0x0001;

}  // namespace

/* ---- Checks ---- */

QDRESULT QDViewFolderBody::CheckOpen() const
{
    // The error for a closed design is the one the body holds in ClosedErrorCode, so two closed
    // bodies may fail with different codes.
    return (DesignState & QDVFSTATE_OPEN) ? 0 : ClosedErrorCode;
}

// Tests that the design is open before it looks at the flags, so a closed design reports its
// closed code and not a style mismatch. kAny passes both style tests; kNotCalendar on a calendar
// design gives QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR.
QDRESULT QDViewFolderBody::CheckStyle(int style) const
{
    if (QDRESULT status = CheckOpen())
        return status;
    bool calendar = (DesignFlags.ViewFolderFlags & kCalendarFlag) != 0;
    if (style == kCalendarOnly && !calendar)
        return QDERR_OPERATION_CAN_ONLY_PERFORMED_2;
    if (style == kNotCalendar && calendar)
        return QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR;
    return 0;
}

void QDViewFolderBody::ThrowCheck(int style) const
{
    QDThrowIfError(CheckStyle(style));
}

/* Setters that return a status report the first failing check and change nothing. */
#define QDVF_CHECK(status)                \
    do {                                  \
        if (QDRESULT failed_ = (status))  \
            return QDReport(failed_);     \
    } while (0)

// Takes the stored sense of the bit: a caller with an inverted option flips `on` before the call.
// It makes no check itself, so ThrowCheck has to come first, and it marks the design changed even
// when the bit already had that value.
void QDViewFolderBody::SetTableFlag(WORD bits, int on)
{
    TableFormat.Flags = on ? (WORD)(TableFormat.Flags | bits) : (WORD)(TableFormat.Flags & ~bits);
    DesignState |= QDVFSTATE_CHANGED;
}

/* ---- Columns ---- */

DWORD QDViewFolderBody::GetColumnCount() const
{
    // Only openness matters here: the column list serves calendar and standard designs alike.
    QDThrowIfError(CheckOpen());
    return Columns.GetCount();
}

// Gives a handle on the column at a zero-based index. The output pointer is tested before the
// index, and *column keeps its old value on each failure.
QDRESULT QDViewFolderBody::GetColumn(DWORD index, QDVFColumn* column) const
{
    QDVF_CHECK(CheckOpen());
    QDVF_CHECK(column ? 0 : QDERR_NULL_POINTER);
    // The count itself is already out of range: with three columns the valid indexes are 0 to 2.
    QDVF_CHECK(index >= Columns.GetCount() ? QDERR_OUT_OF_RANGE : 0);
    *column = Columns[index];
    return 0;
}

// Looks the title up, then leaves the rest to the index form, which also makes the null test on
// `column`. An unknown title therefore gives the not-found warning even when `column` is null.
QDRESULT QDViewFolderBody::GetColumn(const QDString& title, QDVFColumn* column) const
{
    QDVF_CHECK(CheckOpen());
    DWORD index = 0;
    QDRESULT status = MapColumnTitle(&title, &index);
    // A title that no column has is an ordinary answer here, so the error becomes a warning and
    // skips QDReport. Other failures, such as a null title, are reported below.
    if (status == QDERR_NOT_FOUND)
        return QDWARN_NOT_FOUND;
    QDVF_CHECK(status);
    return GetColumn(index, column);
}

QDString QDViewFolderBody::GetColumnTitle(DWORD index) const
{
    QDThrowIfError(CheckOpen());
    // This form returns a value, so a bad index is thrown where GetColumn would return it.
    if (index >= Columns.GetCount())
        QDThrow(QDERR_OUT_OF_RANGE);
    return Columns[index]->GetTitle();
}

// Searches from the first column on, so the lowest index wins when two columns share a title. It
// returns its status without reporting it, because callers treat a miss differently: GetColumn
// makes it a warning, the entry's GetColumnItem throws it. *index is written only on a match, and
// openness is left to the caller.
QDRESULT QDViewFolderBody::MapColumnTitle(const QDString* title, DWORD* index) const
{
    QDAssert(title && index, "title && n", "viewbody", __LINE__);
    if (title->IsNull())
        return QDERR_NULL_STRING;
    for (DWORD i = 0; i < Columns.GetCount(); ++i)
        if (QDStringCompare(*title, Columns[i]->GetTitle(), 3) == 0) {
            *index = i;
            return 0;
        }
    return QDERR_NOT_FOUND;
}

// Scans for the first column that shows responses only and keeps the answer under
// QDVFSTATE_RESPONSE_CACHED. The entry code asks for this column when it reads response rows, so
// the scan should not run each time. Whatever alters the order of the columns or their
// responses-only setting has to clear that bit, as QDVF_COLUMNS_CHANGED does.
DWORD QDViewFolderBody::GetFirstResponseColumn()
{
    if (DesignState & QDVFSTATE_RESPONSE_CACHED)
        return FirstResponseColumn;
    // Set before the loop so that a design without such a column caches QDVF_NO_COLUMN, and that
    // answer is not searched for again either.
    FirstResponseColumn = QDVF_NO_COLUMN;
    for (DWORD i = 0; i < Columns.GetCount(); ++i)
        if (Columns[i]->GetShowResponsesOnly()) {
            FirstResponseColumn = i;
            break;
        }
    DesignState |= QDVFSTATE_RESPONSE_CACHED;
    return FirstResponseColumn;
}

/* The marks of every change to the column list. The stored collation follows the columns: a
 * column that comes or goes may be a sort key or carry totals. */
#define QDVF_COLUMNS_CHANGED() \
    (DesignState = (DesignState | QDVFSTATE_CHANGED | QDVFSTATE_SORT_CHANGED) & ~QDVFSTATE_RESPONSE_CACHED)

// The column list judges index and count itself. The change marks come after its success, so a
// refused insert leaves the state bits as they were.
QDRESULT QDViewFolderBody::InsertColumns(DWORD index, DWORD count)
{
    QDVF_CHECK(CheckOpen());
    QDVF_CHECK(Columns.Insert(index, count));
    QDVF_COLUMNS_CHANGED();
    return 0;
}

// Adds a copy of a column, which may come from another design: the new body is built with this
// design as its owner, and the source stays where it is. `column` is optional and receives a
// handle on the copy, not on the source.
QDRESULT QDViewFolderBody::InsertColumn(DWORD index, const QDVFColumn& source, QDVFColumn* column)
{
    QDVF_CHECK(CheckOpen());
    QDVFColumnBody* from = source.GetColumnBody();
    // A handle without a body, or a body that no longer belongs to a view, cannot serve as a
    // source and is refused before anything is allocated.
    QDVF_CHECK(from && from->GetView() ? 0 : QDERR_UNINITIALIZED_ARGUMENT);
    auto made = std::make_unique<QDVFColumnBody>(this, from);
    // The list gets the bare pointer while `made` still owns the body, so a failed insert frees
    // the copy on return. Releasing before the insert would leak it on that path.
    if (QDRESULT status = Columns.Insert(index, made.get()))
        return QDReport(status);
    QDVFColumnBody* copy = made.release();  // the columns hold it now
    if (column)
        *column = copy;
    QDVF_COLUMNS_CHANGED();
    return 0;
}

// The same steps as the copying form, but with a fresh column that has no source. Ownership again
// passes to the list only once the insert has succeeded.
QDRESULT QDViewFolderBody::InsertColumn(DWORD index, QDVFColumn* column)
{
    QDVF_CHECK(CheckOpen());
    auto owned = std::make_unique<QDVFColumnBody>(this);
    if (QDRESULT status = Columns.Insert(index, owned.get()))
        return QDReport(status);
    QDVFColumnBody* made = owned.release();  // the columns hold it now
    if (column)
        *column = made;
    QDVF_COLUMNS_CHANGED();
    return 0;
}

// Both delete paths end here, so the sort and response-column marks are set in one place for a
// removal.
QDRESULT QDViewFolderBody::DeleteColumns(DWORD index, DWORD count)
{
    QDVF_CHECK(CheckOpen());
    QDVF_CHECK(Columns.Delete(index, count));
    QDVF_COLUMNS_CHANGED();
    return 0;
}

// Deletes a column known by its handle: it finds the column's number, proves that the column is
// one of this design's, empties the caller's handle and then deletes by number.
QDRESULT QDViewFolderBody::DeleteColumn(QDVFColumn* column)
{
    QDVF_CHECK(CheckOpen());
    QDVF_CHECK(column ? 0 : QDERR_NULL_POINTER);
    QDVFColumnBody* target = column->GetColumnBody();
    QDVF_CHECK(target && target->GetView() ? 0 : QDERR_UNINITIALIZED_ARGUMENT);
    // Read while the caller's handle still refers to the body; after the handle is emptied only
    // this number is used.
    DWORD number = target->GetColumnNumber();
    // A number alone proves nothing. A column of another view may also be number 2, and without
    // this comparison the call would delete this design's own column 2.
    QDVF_CHECK(Columns[number] == target ? 0 : QDERR_OBJECT_NOT_ASSOCIATED_VIEW);
    *column = QDVFColumn();
    return DeleteColumns(number, 1);
}

/* ---- View options in the table records ---- */

/* A flag pair over a bit of the table record's Flags; `inverted` when the stored bit means no. */
#define QDVF_TABLE_FLAG_GET(Name, bit, inverted, style)                       \
    int QDViewFolderBody::Get##Name() const                                   \
    {                                                                         \
        ThrowCheck(style);                                                    \
        return ((TableFormat.Flags & (bit)) != 0) != (inverted) ? 1 : 0;      \
    }
// The `!=` between two truth values acts as an exclusive or, so one body serves plain and inverted
// bits. SetShowSelectionMargin(1) works out true != true, which is false, and clears the hide bit;
// the getter then finds the bit clear, works out false != true and returns 1.
#define QDVF_TABLE_FLAG(Name, bit, inverted, style)                           \
    QDVF_TABLE_FLAG_GET(Name, bit, inverted, style)                           \
    void QDViewFolderBody::Set##Name(int on)                                  \
    {                                                                         \
        ThrowCheck(style);                                                    \
        SetTableFlag((bit), (on != 0) != (inverted));                         \
    }

// Alternate row colouring is the one option of this group that a calendar design refuses; the
// others pass kAny and work in both styles.
QDVF_TABLE_FLAG(CollapseOnOpen, VIEW_TABLE_FLAG_COLLAPSED, false, kAny)
QDVF_TABLE_FLAG(UseAlternateRowColor, VIEW_TABLE_FLAG_ALTERNATE_ROW_COLORING, false, kNotCalendar)
QDVF_TABLE_FLAG(ShowSelectionMargin, VIEW_TABLE_FLAG_HIDE_LEFT_MARGIN, true, kAny)
QDVF_TABLE_FLAG(ShrinkRows, VIEW_TABLE_FLAG_VARIABLE_LINE_COUNT, false, kAny)
QDVF_TABLE_FLAG(ExtendLastColumn, VIEW_TABLE_FLAG_EXTEND_LAST_COLUMN, false, kAny)

/* A flag pair like the above whose bit changes which notes the view's index holds: a real change
 * also marks the item names for the save, and setting the flag it already has marks nothing. */
#define QDVF_INDEX_FLAG(Name, bit, inverted)                                  \
    QDVF_TABLE_FLAG_GET(Name, bit, inverted, kAny)                            \
    void QDViewFolderBody::Set##Name(int on)                                  \
    {                                                                         \
        ThrowCheck(kAny);                                                     \
        if ((on != 0) == (Get##Name() != 0))                                  \
            return;                                                           \
        SetTableFlag((bit), (on != 0) != (inverted));                         \
        DesignState |= QDVFSTATE_ITEM_NAMES_CHANGED;                          \
    }

QDVF_INDEX_FLAG(ShowResponseHierarchy, VIEW_TABLE_FLAG_FLATINDEX, true)
QDVF_INDEX_FLAG(ShowReplicationConflicts, VIEW_TABLE_FLAG_CONFLICT, false)

/* A choice of one of two bits of the table record's Flags or neither; the choice's values are the
 * bits themselves, and the first bit wins when a stored record has both. */
#define QDVF_TABLE_CHOICE(Type, Name, none, firstBit, first, secondBit, second)                   \
    static_assert((DWORD)(first) == (firstBit) && (DWORD)(second) == (secondBit) && (none) == 0); \
    Type QDViewFolderBody::Get##Name() const                                                      \
    {                                                                                             \
        ThrowCheck(kAny);                                                                         \
        if (TableFormat.Flags & (firstBit))                                                       \
            return first;                                                                         \
        return (TableFormat.Flags & (secondBit)) ? second : none;                                 \
    }                                                                                             \
    QDRESULT QDViewFolderBody::Set##Name(Type choice)                                             \
    {                                                                                             \
        QDVF_CHECK(CheckStyle(kAny));                                                             \
        QDVF_CHECK(choice != (none) && choice != (first) && choice != (second)                    \
                       ? QDERR_INVALID_PARAMETER                                                  \
                       : 0);                                                                      \
        TableFormat.Flags = (WORD)((TableFormat.Flags & ~((firstBit) | (secondBit))) | choice);   \
        DesignState |= QDVFSTATE_CHANGED;                                                         \
        return 0;                                                                                 \
    }

QDVF_TABLE_CHOICE(QDVFUNREADMARKDISPLAY, UnreadMarkDisplay, QDVFUNREADMARKDISPLAY_NONE,
                  VIEW_TABLE_FLAG_DISP_ALLUNREAD, QDVFUNREADMARKDISPLAY_FLAG_0004,
                  VIEW_TABLE_FLAG_DISP_UNREADDOCS, QDVFUNREADMARKDISPLAY_FLAG_0010)
QDVF_TABLE_CHOICE(QDVFOPENPOSITION, OpenPosition, QDVFOPENPOSITION_DEFAULT,
                  VIEW_TABLE_FLAG_GOTO_TOP_ON_OPEN, QDVFOPENPOSITION_FLAG_0020,
                  VIEW_TABLE_FLAG_GOTO_BOTTOM_ON_OPEN, QDVFOPENPOSITION_FLAG_0040)

QDVFHEADINGDISPLAY QDViewFolderBody::GetHeadingDisplay() const
{
    // Headings are an option of standard designs only, so a calendar design throws here even
    // though the table record has the bits.
    ThrowCheck(kNotCalendar);
    if (TableFormat.Flags & VIEW_TABLE_FLAG_HIDE_HEADINGS)
        return QDVFHEADINGDISPLAY_FLAG_0100;
    // Reached only when the hide bit is clear, so a stored record with both bits set reads as
    // hidden headings.
    return (TableFormat.Flags & VIEW_TABLE_FLAG_SIMPLE_HEADINGS) ? QDVFHEADINGDISPLAY_FLAG_0400
                                                                 : QDVFHEADINGDISPLAY_DEFAULT;
}

QDRESULT QDViewFolderBody::SetHeadingDisplay(QDVFHEADINGDISPLAY display)
{
    QDVF_CHECK(CheckStyle(kNotCalendar));
    // Anything above the default value is refused. A value that passes but names neither flag
    // falls through both tests below and is stored as the default, with both bits clear.
    QDVF_CHECK(display > QDVFHEADINGDISPLAY_DEFAULT ? QDERR_INVALID_PARAMETER : 0);
    // Both bits are cleared before one is set, so the earlier choice cannot stay behind and this
    // setter never stores the two together. The local copy lets the record change in a single
    // assignment.
    WORD flags = (WORD)(TableFormat.Flags & ~(VIEW_TABLE_FLAG_HIDE_HEADINGS | VIEW_TABLE_FLAG_SIMPLE_HEADINGS));
    if (display == QDVFHEADINGDISPLAY_FLAG_0100)
        flags |= VIEW_TABLE_FLAG_HIDE_HEADINGS;
    else if (display == QDVFHEADINGDISPLAY_FLAG_0400)
        flags |= VIEW_TABLE_FLAG_SIMPLE_HEADINGS;
    TableFormat.Flags = flags;
    DesignState |= QDVFSTATE_CHANGED;
    return 0;
}

QDVFREFRESHOPTION QDViewFolderBody::GetRefreshOption() const
{
    ThrowCheck(kAny);
    // The option's values are the masked bits themselves, so no table or shift stands between the
    // record and the enum.
    return (QDVFREFRESHOPTION)(TableFormat.Flags & VIEW_TABLE_FLAG_REFRESH_MASK);
}

QDRESULT QDViewFolderBody::SetRefreshOption(QDVFREFRESHOPTION option)
{
    QDVF_CHECK(CheckStyle(kAny));
    // Refuses a value with any bit outside the mask. That includes bits above the low word, which
    // the cast to WORD below would otherwise drop without a sign.
    QDVF_CHECK(option & ~(DWORD)VIEW_TABLE_FLAG_REFRESH_MASK ? QDERR_INVALID_PARAMETER : 0);
    // The whole field is cleared before the new value goes in; a plain OR would mix the old
    // option's bits with the new ones.
    TableFormat.Flags = (WORD)((TableFormat.Flags & ~VIEW_TABLE_FLAG_REFRESH_MASK) | option);
    DesignState |= QDVFSTATE_CHANGED;
    return 0;
}

// Enters a font in the design's font table and returns the id to store. Every font setter calls it
// before touching its record field, so a failure leaves the field and the changed mark alone.
// *fontID is written only on success, and a null style is refused at once.
QDRESULT QDViewFolderBody::StoredFontID(const QDFontStyle& style, DWORD* fontID)
{
    if (style.IsNull())
        return QDERR_UNINITIALIZED_ARGUMENT;
    // UpdateFontTable works on this copy, and the id is read back from it; the caller's const
    // style stays as it was.
    QDFontStyle copy(style);
    QDThrowAllErrorsScope quiet;
    try {
        if (QDRESULT status = UpdateFontTable(&copy))
            return status;
    } catch (QDRESULT status) {
        // The setters promise a status, so a QDRESULT thrown during the table update is turned
        // into a return value here. Exceptions of other types still pass through.
        return status;
    }
    *fontID = copy.GetFontID();
    return 0;
}

QDFontStyle QDViewFolderBody::MakeFont(DWORD fontID)
{
    // An id refers to this design's own font table, so the style is built with the body beside it
    // and not from the number alone.
    return QDFontStyle(fontID, this);
}

/* A font pair over a field of one of the records; the setter enters the face in "$Fonts" first. */
#define QDVF_FONT(Name, record, field, style)                        \
    QDFontStyle QDViewFolderBody::Get##Name()                        \
    {                                                                \
        ThrowCheck(style);                                           \
        return MakeFont(record.field);                               \
    }                                                                \
    QDRESULT QDViewFolderBody::Set##Name(const QDFontStyle& font)    \
    {                                                                \
        QDVF_CHECK(CheckStyle(style));                               \
        DWORD id = 0;                                                \
        QDVF_CHECK(StoredFontID(font, &id));                         \
        record.field = id;                                           \
        DesignState |= QDVFSTATE_CHANGED;                            \
        return 0;                                                    \
    }

// The last argument decides who may use each font: border and unread fonts serve both styles, the
// totals font is refused for calendars, and the three fonts kept in the calendar record are
// refused for everything else.
QDVF_FONT(BorderFontStyle, TableFormat2, BorderFont, kAny)
QDVF_FONT(UnreadFontStyle, TableFormat2, UnreadFont, kAny)
QDVF_FONT(TotalsFontStyle, TableFormat2, TotalsFont, kNotCalendar)
QDVF_FONT(DateFontStyle, CalendarFormat, DateFont, kCalendarOnly)
QDVF_FONT(TimeSlotFontStyle, CalendarFormat, TimeSlotFont, kCalendarOnly)
QDVF_FONT(CalendarHeaderFontStyle, CalendarFormat, HeaderFont, kCalendarOnly)

/* A palette colour pair over a field of one of the records. */
#define QDVF_COLOR(Name, record, field, style)                              \
    WORD QDViewFolderBody::Get##Name() const                                \
    {                                                                       \
        ThrowCheck(style);                                                  \
        return record.field;                                                \
    }                                                                       \
    QDRESULT QDViewFolderBody::Set##Name(WORD color)                        \
    {                                                                       \
        QDVF_CHECK(CheckStyle(style));                                      \
        QDVF_CHECK(color >= PALETTE_COLORS ? QDERR_INVALID_PARAMETER : 0);  \
        record.field = color;                                               \
        DesignState |= QDVFSTATE_CHANGED;                                   \
        return 0;                                                           \
    }

QDVF_COLOR(AlternateRowColor, TableFormat2, AlternateRowColor, kNotCalendar)
QDVF_COLOR(TodayColor, CalendarFormat, TodayColor, kCalendarOnly)
QDVF_COLOR(DaySeparatorColor, CalendarFormat, DaySeparatorColor, kCalendarOnly)
QDVF_COLOR(BusyRowColor, CalendarFormat, BusyColor, kCalendarOnly)

WORD QDViewFolderBody::GetBackgroundColor() const
{
    // Reads the palette index only; the mapped value beside it is derived from the index and is
    // not returned.
    ThrowCheck(kAny);
    return TableFormat2.BackgroundColor;
}

QDRESULT QDViewFolderBody::SetBackgroundColor(WORD color)
{
    QDVF_CHECK(CheckStyle(kAny));
    // The colour is an index into the palette, so the highest one accepted is PALETTE_COLORS - 1.
    QDVF_CHECK(color >= PALETTE_COLORS ? QDERR_INVALID_PARAMETER : 0);
    TableFormat2.BackgroundColor = color;
    // The record keeps the colour twice, as the index and as its mapped form. Both have to be
    // written together or they would name different colours, which is why this pair is not made
    // with QDVF_COLOR.
    TableFormat2.BackgroundColorMapped = PcColorIndexMap(color);
    DesignState |= QDVFSTATE_CHANGED;
    return 0;
}

/* A small number held in a byte of the table record, with the range it may take. */
#define QDVF_BYTE(Type, Name, field, style, lowest, highest)                                    \
    Type QDViewFolderBody::Get##Name() const                                                    \
    {                                                                                           \
        ThrowCheck(style);                                                                      \
        return (Type)TableFormat2.field;                                                        \
    }                                                                                           \
    QDRESULT QDViewFolderBody::Set##Name(Type value)                                            \
    {                                                                                           \
        QDVF_CHECK(CheckStyle(style));                                                          \
        QDVF_CHECK((DWORD)value - (lowest) > (DWORD)(highest) - (lowest) ? QDERR_OUT_OF_RANGE : 0); \
        TableFormat2.field = (BYTE)value;                                                       \
        DesignState |= QDVFSTATE_CHANGED;                                                       \
        return 0;                                                                               \
    }

// One unsigned comparison covers both ends of the range. For LinesPerRow (1 to 9), 0 - 1 wraps to
// 0xFFFFFFFF and is more than 8, so it is refused; 9 - 1 = 8 passes; 10 - 1 = 9 is refused. The
// check comes before the cast to BYTE, so 257 cannot slip in as 1. The getters return the stored
// byte without a range test.
QDVF_BYTE(DWORD, LinesPerRow, LinesPerRow, kAny, 1u, 9u)
QDVF_BYTE(DWORD, LinesPerHeading, LinesPerHeading, kNotCalendar, 1u, 5u)
QDVF_BYTE(QDVFROWSPACING, RowSpacing, RowSpacing, kAny, 0u, QDVFROWSPACING_4)

int QDViewFolderBody::GetTreatContentsAsHTML() const
{
    ThrowCheck(kAny);
    return (TableFormat2.Flags2 & VIEW_TABLE_FLAG2_HTML) ? 1 : 0;
}

// This bit lives in the second table record's Flags2, a byte, so SetTableFlag, which works on the
// first record's Flags, cannot serve it. The changed mark is set here instead.
void QDViewFolderBody::SetTreatContentsAsHTML(int on)
{
    ThrowCheck(kAny);
    TableFormat2.Flags2 = on ? (BYTE)(TableFormat2.Flags2 | VIEW_TABLE_FLAG2_HTML)
                             : (BYTE)(TableFormat2.Flags2 & ~VIEW_TABLE_FLAG2_HTML);
    DesignState |= QDVFSTATE_CHANGED;
}

BYTE QDViewFolderBody::GetVersion() const
{
    ThrowCheck(kAny);
    return TableFormat.Version;
}

/* ---- Design flags ---- */

QDVFSTYLE QDViewFolderBody::GetStyle() const
{
    ThrowCheck(kAny);
    // There are just two answers: each design whose calendar bit is clear counts as standard.
    return (DesignFlags.ViewFolderFlags & kCalendarFlag) ? QDVFSTYLE_CALENDAR : QDVFSTYLE_STANDARD;
}

QDRESULT QDViewFolderBody::SetStyle(QDVFSTYLE style)
{
    QDVF_CHECK(CheckStyle(kAny));
    QDVF_CHECK(style > QDVFSTYLE_CALENDAR ? QDERR_INVALID_PARAMETER : 0);
    // A change of style is a full change of the design: the calendar record is stored exactly
    // while the flags say calendar, so the save that writes the flags writes or drops it too.
    if (style != GetStyle())
        DesignState |= QDVFSTATE_CHANGED;
    // The comparison with GetStyle has to come before this write; after it the new style would be
    // compared with itself and no change would be marked.
    DesignFlags.SetViewFolderFlag(kCalendarFlag, style == QDVFSTYLE_CALENDAR);
    return 0;
}

int QDViewFolderBody::IsCalendar() const
{
    // Goes through GetStyle and so shares its check: a closed design throws and does not answer 0.
    return GetStyle() == QDVFSTYLE_CALENDAR ? 1 : 0;
}

/* A flag pair over a bit of the design flags' other word. */
#define QDVF_OTHER_FLAG(Name, bit, inverted)                                   \
    int QDViewFolderBody::Get##Name() const                                    \
    {                                                                          \
        ThrowCheck(kAny);                                                      \
        return ((DesignFlags.OtherFlags & (bit)) != 0) != (inverted) ? 1 : 0;  \
    }                                                                          \
    void QDViewFolderBody::Set##Name(int on)                                   \
    {                                                                          \
        ThrowCheck(kAny);                                                      \
        DesignFlags.SetOtherFlag((bit), (on != 0) != (inverted));              \
    }

// These setters hand the bit to DesignFlags and leave DesignState alone, unlike the table options.
// The last two entries are inverted: SetShowInViewMenu(1) clears 0x0080, and a design with that
// bit clear reads back 1.
QDVF_OTHER_FLAG(IsDefaultDesign, 0x0008, false)
QDVF_OTHER_FLAG(HideFromR4Clients, 0x0800, false)
QDVF_OTHER_FLAG(HideFromClients, 0x0100, false)
QDVF_OTHER_FLAG(HideFromBrowsers, 0x0200, false)
QDVF_OTHER_FLAG(ShowInViewMenu, 0x0080, true)
QDVF_OTHER_FLAG(AllowDesignRefreshToModify, 0x0010, true)

QDVFSHARINGOPTION QDViewFolderBody::GetSharingOption() const
{
    // The bits are tested in order of rank. Bit 0x0040 of the other word settles the answer alone,
    // whatever the view and folder flags hold.
    ThrowCheck(kAny);
    if (DesignFlags.OtherFlags & 0x0040)
        return QDVFSHARINGOPTION_PRIVATE;
    // Without 0x0010 the design is shared even if 0x0008 is set, since that second bit has a say
    // only together with the first.
    if (!(DesignFlags.ViewFolderFlags & 0x0010))
        return QDVFSHARINGOPTION_SHARED;
    // Both bits, 0x0018, give FLAGS_P_AND_O; 0x0010 alone gives FLAG_P.
    return (DesignFlags.ViewFolderFlags & 0x0008) ? QDVFSHARINGOPTION_FLAGS_P_AND_O : QDVFSHARINGOPTION_FLAG_P;
}

/* ---- Design state ---- */

/* A flag pair over a design-state bit; `extra` marks what the save must rebuild besides. */
#define QDVF_STATE_FLAG(Name, bit, extra)                         \
    int QDViewFolderBody::Get##Name() const                       \
    {                                                             \
        ThrowCheck(kAny);                                         \
        return (DesignState & (bit)) ? 1 : 0;                     \
    }                                                             \
    void QDViewFolderBody::Set##Name(int on)                      \
    {                                                             \
        ThrowCheck(kAny);                                         \
        DesignState = on ? (DesignState | (bit)) : (DesignState & ~(bit)); \
        DesignState |= QDVFSTATE_CHANGED | (extra);               \
    }

// Each of these setters marks the design changed even if the value is the same. Unique keys also
// mark the sort as changed, which has a side effect in this code: IsCategorized then stops relying
// on the stored flag and asks the columns.
QDVF_STATE_FLAG(IsDefaultViewFolder, QDVFSTATE_DEFAULT, 0)
QDVF_STATE_FLAG(GenerateUniqueKeys, QDVFSTATE_UNIQUE_KEYS, QDVFSTATE_SORT_CHANGED)
QDVF_STATE_FLAG(AllowPublicAccessUsers, QDVFSTATE_PUBLIC_ACCESS, 0)
QDVF_STATE_FLAG(AllowAllReaders, QDVFSTATE_ALL_READERS, 0)
QDVF_STATE_FLAG(AllowAllAuthors, QDVFSTATE_ALL_AUTHORS, 0)

/* ---- Values held for items ---- */

QDString QDViewFolderBody::GetName()
{
    ThrowCheck(kAny);
    return Name;
}

QDString QDViewFolderBody::GetAlias()
{
    ThrowCheck(kAny);
    return Alias;
}

// Replaces or removes the alias. A null string removes it and needs no length check, as nothing is
// added to the name.
QDRESULT QDViewFolderBody::SetAlias(const QDString& alias)
{
    QDVF_CHECK(CheckStyle(kAny));
    if (alias.IsNull()) {
        Alias = QDString();
    } else {
        // Name and alias share one limit, counted in bytes and not in characters, and together may
        // take at most 63. With a name of 40 bytes an alias of 23 passes (63) and one of 24 is
        // refused (64).
        QDVF_CHECK(alias.GetByteLength() + Name.GetByteLength() >= 64 ? QDERR_VIEW_FOLDER_NAME_INCLUDING : 0);
        Alias = alias;
    }
    DesignState |= QDVFSTATE_CHANGED;
    return 0;
}

namespace {

// A limit of 0 switches the test off. A text exactly as long as the limit passes: with 256, a
// length of 256 is accepted and 257 is too long.
bool TooLong(const QDString& text, DWORD limit)
{
    return limit && text.GetBufLength() > limit;
}

}  // namespace

/* A text held for its item: read as it stands; set after the style check and its length limit
 * (0: none). */
#define QDVF_HELD_TEXT(Name, member, limit)                                               \
    QDString QDViewFolderBody::Get##Name() const                                          \
    {                                                                                     \
        ThrowCheck(kAny);                                                                 \
        return member;                                                                    \
    }                                                                                     \
    QDRESULT QDViewFolderBody::Set##Name(const QDString& value)                           \
    {                                                                                     \
        QDVF_CHECK(CheckStyle(kAny));                                                     \
        QDVF_CHECK(TooLong(value, limit) ? QDERR_STRING_TOO_LONG : 0);                   \
        member = value;                                                                   \
        DesignState |= QDVFSTATE_CHANGED;                                                 \
        return 0;                                                                         \
    }

// Only the comment has a length limit; the 0 given for the template name means that any length is
// taken.
QDVF_HELD_TEXT(Comment, Comment, 256u)
QDVF_HELD_TEXT(InheritsFromTemplateName, TemplateName, 0u)

QDText QDViewFolderBody::GetReaders() const
{
    ThrowCheck(kAny);
    QDText copy;
    // The list goes out as a separate text filled by SetValue, so a copy that fails is thrown and
    // the caller does not mistake it for an empty list of readers.
    QDThrowIfError(copy.SetValue(Readers));
    return copy;
}

QDRESULT QDViewFolderBody::SetReaders(const QDText& readers)
{
    QDVF_CHECK(CheckStyle(kAny));
    // The changed mark waits for this copy to succeed; a failure is returned with no mark set.
    QDVF_CHECK(Readers.SetValue(readers));
    DesignState |= QDVFSTATE_CHANGED;
    return 0;
}

// Authors are kept for folders only. A view throws here, so a caller cannot take the refusal for
// an empty list.
QDText QDViewFolderBody::GetAuthors()
{
    ThrowCheck(kAny);
    if (GetType() != QDVFTYPE_FOLDER)
        QDThrow(QDERR_OPERATION_CAN_ONLY_PERFORMED);
    QDText copy;
    QDThrowIfError(copy.SetValue(Authors));
    return copy;
}

QDRESULT QDViewFolderBody::SetAuthors(const QDText& authors)
{
    QDVF_CHECK(CheckStyle(kAny));
    // The same folder rule as in GetAuthors, returned as a status because this is a setter.
    QDVF_CHECK(GetType() != QDVFTYPE_FOLDER ? QDERR_OPERATION_CAN_ONLY_PERFORMED : 0);
    QDVF_CHECK(Authors.SetValue(authors));
    DesignState |= QDVFSTATE_CHANGED;
    return 0;
}

// Serves views only, since a folder is refused. With no formula held, the output still receives
// the null formula and the call returns a warning, so callers must not treat every nonzero status
// as a failure.
QDRESULT QDViewFolderBody::GetSelectionFormula(QDFormula* formula)
{
    QDVF_CHECK(CheckStyle(kAny));
    QDVF_CHECK(GetType() == QDVFTYPE_FOLDER ? QDERR_OPERATION_CANNOT_PERFORMED_FOLDER : 0);
    QDVF_CHECK(formula ? 0 : QDERR_NULL_POINTER);
    *formula = SelectionFormula;
    return SelectionFormula.IsNull() ? QDWARN_NOT_FOUND : 0;
}

QDRESULT QDViewFolderBody::SetSelectionFormula(const QDFormula& formula)
{
    QDVF_CHECK(CheckStyle(kAny));
    QDVF_CHECK(GetType() == QDVFTYPE_FOLDER ? QDERR_OPERATION_CANNOT_PERFORMED_FOLDER : 0);
    SelectionFormula = formula;
    // An explicit formula ends the default selection, so that bit is cleared in the same step that
    // marks the selection as changed. Leaving it set would make the state claim both at once.
    DesignState = (DesignState | QDVFSTATE_CHANGED | QDVFSTATE_SELECTION_CHANGED) & ~QDVFSTATE_DEFAULT_SELECTION;
    return 0;
}

// Unlike the selection formula this one has no type test, so folders may have it too. A missing
// formula is again a warning with a null formula in the output.
QDRESULT QDViewFolderBody::GetFormFormula(QDFormula* formula) const
{
    QDVF_CHECK(CheckStyle(kAny));
    QDVF_CHECK(formula ? 0 : QDERR_NULL_POINTER);
    *formula = FormFormula;
    return FormFormula.IsNull() ? QDWARN_NOT_FOUND : 0;
}

QDRESULT QDViewFolderBody::SetFormFormula(const QDFormula& formula)
{
    QDVF_CHECK(CheckStyle(kAny));
    // A null formula is accepted as well; after that GetFormFormula answers with its warning.
    FormFormula = formula;
    DesignState |= QDVFSTATE_CHANGED;
    return 0;
}

QDRESULT QDViewFolderBody::GetActions(QDActions* actions)
{
    QDVF_CHECK(CheckStyle(kAny));
    QDVF_CHECK(actions ? 0 : QDERR_NULL_POINTER);
    // The actions object does the reading, with this body as its source, and its status is passed
    // on as it is.
    return actions->Load(this);
}

QDRESULT QDViewFolderBody::SetActions(const QDActions& actions)
{
    // No state bit is set in this setter, because the actions do not wait for the save as the
    // other settings do.
    QDVF_CHECK(CheckStyle(kAny));
    // Written into the note at once: the design save does not write the bar again.
    return actions.Save(this);
}

// Tells whether some column is categorized, by the stored flag when it can be relied on and
// otherwise by asking the columns one by one.
int QDViewFolderBody::IsCategorized() const
{
    ThrowCheck(kAny);
    // The flag describes the columns as they were stored, so it counts only while the sort is
    // unchanged. After the only categorized column is deleted the bit may still be set, but
    // QDVFSTATE_SORT_CHANGED sends the question to the scan, which answers 0. A clear flag also
    // leads to the scan.
    if (!(DesignState & QDVFSTATE_SORT_CHANGED) && (DesignFlags.ViewFolderFlags & 0x0020))
        return 1;
    for (DWORD i = 0; i < Columns.GetCount(); ++i)
        if (Columns[i]->GetIsCategorized())
            return 1;
    return 0;
}

/* ---- Calendar settings ---- */

DWORD QDViewFolderBody::GetTimeSlotStartHour() const
{
    ThrowCheck(kCalendarOnly);
    // The record holds minutes from midnight and the division drops a part hour: a stored 510
    // (8:30) reads as 8.
    return CalendarFormat.TimeSlotStart / 60u;
}

DWORD QDViewFolderBody::GetTimeSlotEndHour() const
{
    ThrowCheck(kCalendarOnly);
    return CalendarFormat.TimeSlotEnd / 60u;
}

// Moves one end of the slot range, stored as minutes. With slots from 8 to 17 (480 to 1020), a
// start of 16 gives 960 and passes, while 17 gives 1020 and is refused as equal to the end. To go
// from 8-17 to 18-22 the end has to be moved first.
QDRESULT QDViewFolderBody::SetTimeSlotHour(DWORD hour, bool start)
{
    QDVF_CHECK(CheckStyle(kCalendarOnly));
    // The highest hour, 23, gives 1380 minutes, which fits the WORD field. An end at hour 24
    // cannot be set.
    QDVF_CHECK(hour > 23 ? QDERR_OUT_OF_RANGE : 0);
    // The slots keep their start before their end, whichever of the two moves.
    DWORD minutes = hour * 60;
    // Compares the new value with the stored other end. Equality counts as inverted too, so the
    // range can never be set empty.
    bool inverted = start ? minutes >= CalendarFormat.TimeSlotEnd : CalendarFormat.TimeSlotStart >= minutes;
    QDVF_CHECK(inverted ? QDERR_STARTING_ENDING_TIME_SLOT : 0);
    (start ? CalendarFormat.TimeSlotStart : CalendarFormat.TimeSlotEnd) = (WORD)minutes;
    DesignState |= QDVFSTATE_CHANGED;
    return 0;
}

QDRESULT QDViewFolderBody::SetTimeSlotStartHour(DWORD hour)
{
    // Both public setters share one routine so that the order rule is the same whichever end
    // moves.
    return SetTimeSlotHour(hour, true);
}

QDRESULT QDViewFolderBody::SetTimeSlotEndHour(DWORD hour)
{
    return SetTimeSlotHour(hour, false);
}

QDVFTIMESLOTDURATION QDViewFolderBody::GetTimeSlotDuration() const
{
    ThrowCheck(kCalendarOnly);
    WORD minutes = CalendarFormat.TimeSlotDuration;
    // A record may hold some other number, 0 or 45 for example. It reads as 60 minutes, so callers
    // only ever see the four values of the enum.
    return minutes == 15 || minutes == 30 || minutes == 120 ? (QDVFTIMESLOTDURATION)minutes
                                                            : QDVFTIMESLOTDURATION_60_MINUTES;
}

QDRESULT QDViewFolderBody::SetTimeSlotDuration(QDVFTIMESLOTDURATION duration)
{
    QDVF_CHECK(CheckStyle(kCalendarOnly));
    // The enum's values are the minutes themselves, so the test is against plain numbers and the
    // value is stored without conversion.
    QDVF_CHECK(duration != 15 && duration != 30 && duration != 60 && duration != 120 ? QDERR_INVALID_PARAMETER : 0);
    CalendarFormat.TimeSlotDuration = (WORD)duration;
    DesignState |= QDVFSTATE_CHANGED;
    return 0;
}

QDVFTIMESLOTDISPLAY QDViewFolderBody::GetTimeSlotDisplay() const
{
    ThrowCheck(kCalendarOnly);
    // The main bit decides first: if it is clear the answer is none, even when the record still
    // has VIEW_CALENDAR_FLAG_TIMESLOTS_4 set.
    if (!(CalendarFormat.Flags & VIEW_CALENDAR_FLAG_TIMESLOTS))
        return QDVFTIMESLOTDISPLAY_NONE;
    return (CalendarFormat.Flags & VIEW_CALENDAR_FLAG_TIMESLOTS_4) ? QDVFTIMESLOTDISPLAY_ENABLED_FLAG_0004
                                                                   : QDVFTIMESLOTDISPLAY_ENABLED;
}

QDRESULT QDViewFolderBody::SetTimeSlotDisplay(QDVFTIMESLOTDISPLAY display)
{
    QDVF_CHECK(CheckStyle(kCalendarOnly));
    QDVF_CHECK(display > QDVFTIMESLOTDISPLAY_ENABLED_FLAG_0004 ? QDERR_INVALID_PARAMETER : 0);
    // Starts with both bits clear, so that NONE removes the second bit along with the main one and
    // no earlier choice shows through.
    WORD flags = (WORD)(CalendarFormat.Flags & ~(VIEW_CALENDAR_FLAG_TIMESLOTS | VIEW_CALENDAR_FLAG_TIMESLOTS_4));
    if (display != QDVFTIMESLOTDISPLAY_NONE)
        flags |= VIEW_CALENDAR_FLAG_TIMESLOTS;
    // This choice has already passed the test above and so sets both bits, which is the pair
    // GetTimeSlotDisplay needs to read it back.
    if (display == QDVFTIMESLOTDISPLAY_ENABLED_FLAG_0004)
        flags |= VIEW_CALENDAR_FLAG_TIMESLOTS_4;
    CalendarFormat.Flags = flags;
    DesignState |= QDVFSTATE_CHANGED;
    return 0;
}

int QDViewFolderBody::GetShowCalendarConflicts() const
{
    ThrowCheck(kCalendarOnly);
    return (CalendarFormat.Flags & VIEW_CALENDAR_FLAG_CONFLICT) ? 1 : 0;
}

// Changes a bit of the calendar record's own Flags, not the table record's, so it is separate from
// ShowReplicationConflicts and cannot go through SetTableFlag.
void QDViewFolderBody::SetShowCalendarConflicts(int on)
{
    ThrowCheck(kCalendarOnly);
    CalendarFormat.Flags = on ? (WORD)(CalendarFormat.Flags | VIEW_CALENDAR_FLAG_CONFLICT)
                              : (WORD)(CalendarFormat.Flags & ~VIEW_CALENDAR_FLAG_CONFLICT);
    DesignState |= QDVFSTATE_CHANGED;
}
