/*
 * vcolbody.cpp: one column of a view design: its properties over the two stored column records,
 * the work it owes before a save (internal name, formula, constant value), its stored form in
 * "$ViewFormat" and the collation records it contributes; and the column handle. It writes no item
 * but its own collation ones: the design's save writes the rest. Its rule: a column reads its
 * records only through the stored-form table, and a record without its signature is refused.
 */
#include <cstring>
#include <string>

#include "qdview.h"

namespace {

constexpr DWORD kValueFont = 0x0A000001u;
constexpr DWORD kTitleFont = 0x08000101u;

/* A 16-bit stored length, or 0xC0000084 for a value longer than a stored length can say. */
[[nodiscard]] QDRESULT StoredLength(DWORD bytes, WORD* length)
{
    if (bytes > 0xFFFFu)
        return QDERR_FIELD_TOO_LARGE;
    *length = (WORD)bytes;
    return 0;
}

}  // namespace

/* ---- Construction and lifetime ---- */

QDVFColumnBody::QDVFColumnBody(const QDViewFolderBody* view)
{
    Init(view);
    Defaults();
}

QDVFColumnBody::QDVFColumnBody(const QDViewFolderBody* view, const QDVFColumnBody* source)
{
    QDAssert(view && source, "view && col", "vcolbody", __LINE__);
    Init(view);
    Format = source->Format;
    Format2 = source->Format2;
    ConstantValue = source->ConstantValue;
    FieldName = source->FieldName;
    InternalName = source->InternalName;
    Title = source->Title;
    Formula = source->Formula;
    Pending = source->Pending;
}

QDVFColumnBody::QDVFColumnBody(const QDViewFolderBody* view, char** record, char** packed, DWORD* remaining,
                               QDRESULT* status)
{
    Init(view);
    Defaults();
    const void* in = *record;
    PcOdsRead(&in, ODS_VIEW_COLUMN_RECORD, &Format, 1);
    // PcOdsRead advances a const cursor; the caller's cursor walks the same bytes it owns.
    *record = const_cast<char*>(static_cast<const char*>(in));
    if (Format.Signature != VIEW_COLUMN_SIGNATURE) {
        *status = QDERR_INVALID_VIEW_FOLDER;
        return;
    }
    DWORD total = (DWORD)Format.ItemNameLength + Format.TitleLength + Format.FormulaLength + Format.ConstantValueLength;
    if (*remaining < total) {
        *status = QDERR_INVALID_VIEW_FOLDER;
        return;
    }
    char* data = *packed;
    if (Format.ItemNameLength) {
        InternalName = QDString(QDPlatformText(data), Format.ItemNameLength);
        data += Format.ItemNameLength;
    }
    if (Format.TitleLength) {
        Title = QDString(QDPlatformText(data), Format.TitleLength);
        data += Format.TitleLength;
    }
    if (Format.FormulaLength) {
        QDThrowIfError(Formula.SetCode(data, Format.FormulaLength, 0));
        data += Format.FormulaLength;
    } else {
        FieldName = InternalName;
    }
    if (Format.ConstantValueLength) {
        ConstantValue.assign(data, Format.ConstantValueLength);
        data += Format.ConstantValueLength;
    }
    *packed = data;
    *remaining -= total;
    *status = 0;
}

QDVFColumnBody::~QDVFColumnBody()
{
    Free();
}

QDRESULT QDVFColumnBody::Close()
{
    Free();
    return 0;
}

void QDVFColumnBody::Init(const QDViewFolderBody* view)
{
    View = view;
    ColumnNumber = 0;
    Pending = 0;
}

void QDVFColumnBody::Defaults()
{
    Format = VIEW_COLUMN_RECORD{VIEW_COLUMN_SIGNATURE, 0, 0, 0, 0, 0, 80, kValueFont, 0, {0, 0, 0, 0}, {0, 0, 0, 2}, 2, 0};
    Format2 = VIEW_COLUMN_RECORD2{};
    Format2.Signature = VIEW_COLUMN_RECORD2_SIGNATURE;
    Format2.TitleFont = kTitleFont;
}

void QDVFColumnBody::Free()
{
    ConstantValue.clear();
    FieldName = QDString();
    Formula = QDFormula();
    InternalName = QDString();
    Title = QDString();
    Init(nullptr);
}

/* ---- Checks and marks ---- */

QDRESULT QDVFColumnBody::CheckAttached() const
{
    return View ? 0 : QDERR_NO_BODY;
}

void QDVFColumnBody::ThrowIfDetached() const
{
    if (!View)
        QDThrow(QDERR_NO_BODY);
}

BOOL QDVFColumnBody::IsCalendar() const
{
    return View && (View->GetDesignFlags().ViewFolderFlags & 0x0001) != 0;
}

void QDVFColumnBody::ThrowIfCalendar() const
{
    if (IsCalendar())
        QDThrow(QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR);
}

void QDVFColumnBody::MarkChanged(DWORD extra) const
{
    if (View)
        View->MarkDesign(QDVFSTATE_CHANGED | QDVFSTATE_SORT_CHANGED | extra);
}

void QDVFColumnBody::SetFlag1(WORD bit, int on)
{
    Format.Flags1 = on ? (WORD)(Format.Flags1 | bit) : (WORD)(Format.Flags1 & ~bit);
    MarkChanged();
}

/* Every setter returns through this: the first failing check is reported, nothing changed. */
#define QDVFCOLUMN_CHECK(status)              \
    do {                                      \
        if (QDRESULT failed_ = (status))      \
            return QDReport(failed_);         \
    } while (0)

/* ---- Properties ---- */

QDString QDVFColumnBody::GetTitle() const
{
    ThrowIfDetached();
    return Title;
}

QDRESULT QDVFColumnBody::SetTitle(const QDString& title)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    Title = title;
    MarkChanged();
    return 0;
}

QDString QDVFColumnBody::GetFieldName() const
{
    ThrowIfDetached();
    return FieldName;
}

QDRESULT QDVFColumnBody::SetFieldName(const QDString& name)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    QDVFCOLUMN_CHECK(name.GetLength() == 0 ? QDERR_NULL_STRING : 0);
    FieldName = name;
    InternalName = name;
    Formula = QDFormula();
    Pending |= kCompileFormula | kDropConstant;
    MarkChanged(QDVFSTATE_ITEM_NAMES_CHANGED);
    return 0;
}

QDRESULT QDVFColumnBody::GetFormula(QDFormula* formula) const
{
    QDVFCOLUMN_CHECK(CheckAttached());
    QDVFCOLUMN_CHECK(formula ? 0 : QDERR_NULL_POINTER);
    *formula = Formula;
    return Formula.IsNull() ? QDWARN_NOT_FOUND : 0;
}

QDRESULT QDVFColumnBody::SetFormula(const QDFormula& formula)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    QDVFCOLUMN_CHECK(formula.IsNull() ? QDERR_INVALID_PARAMETER : 0);
    Formula = formula;
    FieldName = QDString();
    Pending |= kCompileFormula | kDropConstant | kGenerateName;
    MarkChanged(QDVFSTATE_ITEM_NAMES_CHANGED);
    return 0;
}

QDString QDVFColumnBody::GetInternalName() const
{
    ThrowIfDetached();
    return InternalName;
}

QDRESULT QDVFColumnBody::SetInternalName(const QDString& name)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    QDVFCOLUMN_CHECK(FieldName.IsNull() ? 0 : QDERR_CANNOT_CHANGE_COLUMNS_INTERNAL);
    InternalName = name;
    Pending |= kCompileFormula | kGenerateName;
    MarkChanged(QDVFSTATE_ITEM_NAMES_CHANGED);
    return 0;
}

QDVFSORTOPTION QDVFColumnBody::GetSortOption() const
{
    ThrowIfDetached();
    if (!(Format.Flags1 & VIEW_COLUMN_FLAG_SORT))
        return QDVFSORTOPTION_NONE;
    return (Format.Flags1 & VIEW_COLUMN_FLAG_SORTDESCENDING) ? QDVFSORTOPTION_DESCENDING : QDVFSORTOPTION_ASCENDING;
}

QDRESULT QDVFColumnBody::SetSortOption(QDVFSORTOPTION option)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    QDVFCOLUMN_CHECK(option > QDVFSORTOPTION_DESCENDING ? QDERR_INVALID_PARAMETER : 0);
    WORD flags = (WORD)(Format.Flags1 & ~(VIEW_COLUMN_FLAG_SORT | VIEW_COLUMN_FLAG_SORTDESCENDING));
    if (option != QDVFSORTOPTION_NONE)
        flags |= VIEW_COLUMN_FLAG_SORT;
    if (option == QDVFSORTOPTION_DESCENDING)
        flags |= VIEW_COLUMN_FLAG_SORTDESCENDING;
    Format.Flags1 = flags;
    MarkChanged();
    return 0;
}

QDVFSORTOPTION QDVFColumnBody::GetSecondarySortOption() const
{
    ThrowIfDetached();
    ThrowIfCalendar();
    if (!(Format.Flags1 & VIEW_COLUMN_FLAG_SECONDARYRESORT))
        return QDVFSORTOPTION_NONE;
    return (Format.Flags1 & VIEW_COLUMN_FLAG_SECONDARYRESORTDESCENDING) ? QDVFSORTOPTION_DESCENDING
                                                                        : QDVFSORTOPTION_ASCENDING;
}

QDRESULT QDVFColumnBody::SetSecondarySortOption(QDVFSORTOPTION option)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    QDVFCOLUMN_CHECK(IsCalendar() ? QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR : 0);
    constexpr WORD kBoth = VIEW_COLUMN_FLAG_SECONDARYRESORT | VIEW_COLUMN_FLAG_SECONDARYRESORTDESCENDING;
    if (option == QDVFSORTOPTION_NONE) {
        Format.Flags1 &= (WORD)~kBoth;
        MarkChanged();
        return 0;
    }
    QDVFCOLUMN_CHECK(View->GetColumnCount() < 2 ? QDERR_NO_COLUMNS_AVAILABLE_USE : 0);
    QDVFCOLUMN_CHECK(option > QDVFSORTOPTION_DESCENDING ? QDERR_INVALID_PARAMETER : 0);
    if (!(Format.Flags1 & VIEW_COLUMN_FLAG_SECONDARYRESORT))
        Format2.SecondaryColumn = ColumnNumber == 0 ? 1 : 0;
    WORD flags = (WORD)((Format.Flags1 & ~kBoth) | VIEW_COLUMN_FLAG_SECONDARYRESORT);
    if (option == QDVFSORTOPTION_DESCENDING)
        flags |= VIEW_COLUMN_FLAG_SECONDARYRESORTDESCENDING;
    Format.Flags1 = flags;
    MarkChanged();
    return 0;
}

DWORD QDVFColumnBody::GetSecondarySortColumn() const
{
    ThrowIfDetached();
    ThrowIfCalendar();
    return (Format.Flags1 & VIEW_COLUMN_FLAG_SECONDARYRESORT) ? Format2.SecondaryColumn : 0;
}

QDRESULT QDVFColumnBody::SetSecondarySortColumn(DWORD index)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    QDVFCOLUMN_CHECK(IsCalendar() ? QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR : 0);
    QDVFCOLUMN_CHECK(View->GetColumnCount() < 2 ? QDERR_NO_COLUMNS_AVAILABLE_USE : 0);
    QDVFCOLUMN_CHECK(index == ColumnNumber ? QDERR_SECONDARY_SORT_COLUMN_CANNOT : 0);
    QDVFCOLUMN_CHECK(index >= View->GetColumnCount() ? QDERR_OUT_OF_RANGE : 0);
    Format2.SecondaryColumn = (WORD)index;
    Format.Flags1 |= VIEW_COLUMN_FLAG_SECONDARYRESORT;
    MarkChanged();
    return 0;
}

QDRESULT QDVFColumnBody::SetSecondarySortColumn(const QDString& title)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    DWORD index = 0;
    QDVFCOLUMN_CHECK(View->MapColumnTitle(&title, &index));
    return SetSecondarySortColumn(index);
}

QDVFHEADINGSORTOPTION QDVFColumnBody::GetHeadingSortOption() const
{
    ThrowIfDetached();
    return (QDVFHEADINGSORTOPTION)(Format.Flags1 & 0x0B00u);
}

QDRESULT QDVFColumnBody::SetHeadingSortOption(QDVFHEADINGSORTOPTION option)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    QDVFCOLUMN_CHECK(IsCalendar() ? QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR : 0);
    bool valid = option == QDVFHEADINGSORTOPTION_NONE || option == QDVFHEADINGSORTOPTION_ASCENDING ||
                 option == QDVFHEADINGSORTOPTION_DESCENDING || option == QDVFHEADINGSORTOPTION_BOTH ||
                 option == QDVFHEADINGSORTOPTION_TO_VIEW;
    QDVFCOLUMN_CHECK(valid ? 0 : QDERR_INVALID_PARAMETER);
    Format.Flags1 = (WORD)((Format.Flags1 & ~0x0B00u) | option);
    MarkChanged();
    return 0;
}

QDRESULT QDVFColumnBody::GetHeadingSortViewFolder(QDViewFolder* view) const
{
    ThrowIfDetached();
    QDVFCOLUMN_CHECK(view ? 0 : QDERR_NULL_POINTER);
    static const UNID kNone{};
    if (std::memcmp(&Format2.ResortView, &kNone, sizeof kNone) == 0) {
        view->Assign(nullptr, (DWORD)0);
        return QDWARN_NOT_FOUND;
    }
    UNID unid = Format2.ResortView;
    try {
        view->Assign(View->GetDatabaseBody(), &unid);
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    return 0;
}

QDRESULT QDVFColumnBody::SetHeadingSortViewFolder(const QDViewFolder& view)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    QDVFCOLUMN_CHECK(IsCalendar() ? QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR : 0);
    // Only an opened design carries the universal id the column is to name.
    QDVFCOLUMN_CHECK(view.IsNull() || !view.GetNoteBody() ? QDERR_UNINITIALIZED_ARGUMENT : 0);
    UNID unid{};
    try {
        unid = *view.GetUniversalID();
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    const UNID* own = reinterpret_cast<const UNID*>(View->GetOriginatorID());
    QDVFCOLUMN_CHECK(std::memcmp(&unid, own, sizeof unid) == 0 ? QDERR_QDVFCOLUMN_SETHEADINGSORTVIEWFOLDER_CANNOT_SPECIFY
                                                                : 0);
    Format2.ResortView = unid;
    MarkChanged();
    return 0;
}

QDVFTOTALSOPTION QDVFColumnBody::GetTotalsOption() const
{
    ThrowIfDetached();
    return (QDVFTOTALSOPTION)(Format.Flags2 & VIEW_COLUMN_FLAG2_TOTALS);
}

QDRESULT QDVFColumnBody::SetTotalsOption(QDVFTOTALSOPTION option)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    QDVFCOLUMN_CHECK(IsCalendar() ? QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR : 0);
    QDVFCOLUMN_CHECK(option > QDVFTOTALSOPTION_5 || option % 4 ? QDERR_INVALID_PARAMETER : 0);
    Format.Flags2 = (WORD)((Format.Flags2 & ~VIEW_COLUMN_FLAG2_TOTALS) | option);
    Pending |= kDropConstant;
    MarkChanged();
    return 0;
}

QDRESULT QDVFColumnBody::SetJustificationBits(WORD mask, int shift, QDVFJUSTIFICATION value)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    QDVFCOLUMN_CHECK(value > QDVFJUSTIFICATION_2 ? QDERR_INVALID_PARAMETER : 0);
    Format.Flags2 = (WORD)((Format.Flags2 & ~mask) | (value << shift));
    MarkChanged();
    return 0;
}

QDVFJUSTIFICATION QDVFColumnBody::GetJustification() const
{
    ThrowIfDetached();
    return (QDVFJUSTIFICATION)(Format.Flags2 & VIEW_COLUMN_FLAG2_ALIGNMENT);
}

QDRESULT QDVFColumnBody::SetJustification(QDVFJUSTIFICATION justification)
{
    return SetJustificationBits(VIEW_COLUMN_FLAG2_ALIGNMENT, 0, justification);
}

QDVFJUSTIFICATION QDVFColumnBody::GetTitleJustification() const
{
    ThrowIfDetached();
    return (QDVFJUSTIFICATION)((Format.Flags2 & VIEW_COLUMN_FLAG2_HEADERALIGNMENT) >> 6);
}

QDRESULT QDVFColumnBody::SetTitleJustification(QDVFJUSTIFICATION justification)
{
    return SetJustificationBits(VIEW_COLUMN_FLAG2_HEADERALIGNMENT, 6, justification);
}

QDRESULT QDVFColumnBody::StoredFontID(const QDFontStyle& style, DWORD* fontID) const
{
    if (style.IsNull())
        return QDERR_UNINITIALIZED_ARGUMENT;
    // The caller's style stays as it is: the copy is what gets the design note's face id.
    QDFontStyle copy(style);
    auto* note = const_cast<QDViewFolderBody*>(View);
    QDThrowAllErrorsScope quiet;
    try {
        if (QDRESULT status = note->UpdateFontTable(&copy))
            return status;
    } catch (QDRESULT status) {
        return status;
    }
    *fontID = copy.GetFontID();
    return 0;
}

QDFontStyle QDVFColumnBody::GetFontStyle() const
{
    ThrowIfDetached();
    return QDFontStyle(Format.ValueFont, const_cast<QDViewFolderBody*>(View));
}

QDRESULT QDVFColumnBody::SetFontStyle(const QDFontStyle& style)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    DWORD id = 0;
    QDVFCOLUMN_CHECK(StoredFontID(style, &id));
    Format.ValueFont = id;
    MarkChanged();
    return 0;
}

QDFontStyle QDVFColumnBody::GetTitleFontStyle() const
{
    ThrowIfDetached();
    return QDFontStyle(Format2.TitleFont, const_cast<QDViewFolderBody*>(View));
}

QDRESULT QDVFColumnBody::SetTitleFontStyle(const QDFontStyle& style)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    DWORD id = 0;
    QDVFCOLUMN_CHECK(StoredFontID(style, &id));
    Format2.TitleFont = id;
    MarkChanged();
    return 0;
}

QDNumberFormat QDVFColumnBody::GetNumberFormat() const
{
    ThrowIfDetached();
    NFMT format;
    std::memcpy(&format, Format.NumberFormat, sizeof format);
    return QDNumberFormat(format);
}

QDRESULT QDVFColumnBody::SetNumberFormat(const QDNumberFormat& format)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    std::memcpy(Format.NumberFormat, format.GetNFMT(), sizeof Format.NumberFormat);
    MarkChanged();
    return 0;
}

QDDatetimeFormat QDVFColumnBody::GetDatetimeFormat() const
{
    ThrowIfDetached();
    TFMT format;
    std::memcpy(&format, Format.DatetimeFormat, sizeof format);
    return QDDatetimeFormat(format);
}

QDRESULT QDVFColumnBody::SetDatetimeFormat(const QDDatetimeFormat& format)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    std::memcpy(Format.DatetimeFormat, format.GetTFMT(), sizeof Format.DatetimeFormat);
    MarkChanged();
    return 0;
}

DWORD QDVFColumnBody::GetExactWidth() const
{
    ThrowIfDetached();
    return Format.Width;
}

QDRESULT QDVFColumnBody::SetExactWidth(DWORD width)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    QDVFCOLUMN_CHECK(width < 8 || width > 0xFFFFu ? QDERR_OUT_OF_RANGE : 0);
    Format.Width = (WORD)width;
    MarkChanged();
    return 0;
}

QDVFSEPARATOR QDVFColumnBody::GetSeparator() const
{
    ThrowIfDetached();
    return (QDVFSEPARATOR)(Format.Separator & VIEW_COLUMN_SEPARATOR_MASK);
}

QDRESULT QDVFColumnBody::SetSeparator(QDVFSEPARATOR separator)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    QDVFCOLUMN_CHECK(separator > QDVFSEPARATOR_4 || separator & 0x0FFFu ? QDERR_INVALID_PARAMETER : 0);
    Format.Separator = (WORD)((Format.Separator & ~VIEW_COLUMN_SEPARATOR_MASK) | separator);
    MarkChanged();
    return 0;
}

DWORD QDVFColumnBody::GetColumnNumber() const
{
    ThrowIfDetached();
    return ColumnNumber;
}

QDRESULT QDVFColumnBody::SetColumnNumber(DWORD number)
{
    QDVFCOLUMN_CHECK(CheckAttached());
    QDVFCOLUMN_CHECK(number > 0xFFFFu ? QDERR_OUT_OF_RANGE : 0);
    ColumnNumber = number;
    return 0;
}

QDRESULT QDVFColumnBody::GetViewFolder(QDViewFolder* view) const
{
    QDVFCOLUMN_CHECK(CheckAttached());
    QDVFCOLUMN_CHECK(view ? 0 : QDERR_NULL_POINTER);
    *view = const_cast<QDViewFolderBody*>(View);
    return 0;
}

/* ---- Flags ---- */

/* A flag pair over a Flags1 bit; `inverted` for the flags stored as their opposite. */
#define QDVFCOLUMN_FLAG1(Name, bit, inverted, calendarBarred)                    \
    int QDVFColumnBody::Get##Name() const                                         \
    {                                                                             \
        ThrowIfDetached();                                                        \
        return ((Format.Flags1 & (bit)) != 0) != (inverted) ? 1 : 0;              \
    }                                                                             \
    void QDVFColumnBody::Set##Name(int on)                                        \
    {                                                                             \
        ThrowIfDetached();                                                        \
        if (calendarBarred)                                                       \
            ThrowIfCalendar();                                                    \
        SetFlag1((bit), (on != 0) != (inverted));                                 \
    }

QDVFCOLUMN_FLAG1(HideColumn, VIEW_COLUMN_FLAG_HIDDEN, false, false)
QDVFCOLUMN_FLAG1(HideDetailRows, VIEW_COLUMN_FLAG_HIDEDETAIL, false, true)
QDVFCOLUMN_FLAG1(DisplayValuesAsIcons, VIEW_COLUMN_FLAG_ICON, false, false)
QDVFCOLUMN_FLAG1(IsResizable, VIEW_COLUMN_FLAG_NORESIZE, true, true)
QDVFCOLUMN_FLAG1(ShowTwistie, VIEW_COLUMN_FLAG_TWISTIE, false, true)
QDVFCOLUMN_FLAG1(UseCaseSensitiveSort, VIEW_COLUMN_FLAG_CASEINSENSITIVE, true, false)
QDVFCOLUMN_FLAG1(UseAccentSensitiveSort, VIEW_COLUMN_FLAG_ACCENTINSENSITIVE, true, false)

int QDVFColumnBody::GetShowResponsesOnly() const
{
    ThrowIfDetached();
    return (Format.Flags1 & VIEW_COLUMN_FLAG_RESPONSE) ? 1 : 0;
}

void QDVFColumnBody::SetShowResponsesOnly(int on)
{
    ThrowIfDetached();
    ThrowIfCalendar();
    SetFlag1(VIEW_COLUMN_FLAG_RESPONSE, on);
    View->ClearDesign(QDVFSTATE_RESPONSE_CACHED);
}

int QDVFColumnBody::GetIsCategorized() const
{
    ThrowIfDetached();
    return (Format.Flags1 & VIEW_COLUMN_FLAG_CATEGORY) ? 1 : 0;
}

void QDVFColumnBody::SetIsCategorized(int on)
{
    ThrowIfDetached();
    ThrowIfCalendar();
    // A category is made of each value of a multi-value item on its own.
    if (on)
        Format.Flags2 |= VIEW_COLUMN_FLAG2_FLATTEN;
    SetFlag1(VIEW_COLUMN_FLAG_CATEGORY, on);
}

int QDVFColumnBody::GetSeparateMultipleValues() const
{
    ThrowIfDetached();
    return (Format.Flags2 & VIEW_COLUMN_FLAG2_FLATTEN) || (Format.Flags1 & VIEW_COLUMN_FLAG_CATEGORY) ? 1 : 0;
}

void QDVFColumnBody::SetSeparateMultipleValues(int on)
{
    ThrowIfDetached();
    Format.Flags2 = on ? (WORD)(Format.Flags2 | VIEW_COLUMN_FLAG2_FLATTEN) : (WORD)(Format.Flags2 & ~VIEW_COLUMN_FLAG2_FLATTEN);
    MarkChanged();
}

int QDVFColumnBody::GetShowValuesAsLinks() const
{
    ThrowIfDetached();
    return (Format.Flags2 & VIEW_COLUMN_FLAG2_LINK) ? 1 : 0;
}

void QDVFColumnBody::SetShowValuesAsLinks(int on)
{
    ThrowIfDetached();
    Format.Flags2 = on ? (WORD)(Format.Flags2 | VIEW_COLUMN_FLAG2_LINK) : (WORD)(Format.Flags2 & ~VIEW_COLUMN_FLAG2_LINK);
    MarkChanged();
}

void QDVFColumnBody::AdjustSecondaryColumn(DWORD from, DWORD to, long delta)
{
    if (!(Format.Flags1 & VIEW_COLUMN_FLAG_SECONDARYRESORT))
        return;
    DWORD reference = Format2.SecondaryColumn;
    if (reference >= from) {
        Format2.SecondaryColumn = (WORD)((long)reference + delta);
    } else if (reference >= to) {
        // The column it named is being removed.
        Format.Flags1 &= (WORD)~(VIEW_COLUMN_FLAG_SECONDARYRESORT | VIEW_COLUMN_FLAG_SECONDARYRESORTDESCENDING);
        Format2.SecondaryColumn = 0;
    } else {
        return;
    }
    MarkChanged();
}

/* ---- The work of a save ---- */

void QDVFColumnBody::UpdateInternalName()
{
    if (!(Pending & kGenerateName))
        return;
    Pending &= (WORD)~kGenerateName;
    if (!Formula.IsNull() && InternalName.IsNull() && View) {
        std::string name = "$" + std::to_string(View->NextColumnName());
        InternalName = QDString(name.c_str());
    }
}

QDRESULT QDVFColumnBody::UpdateFormula()
{
    if (!(Pending & kCompileFormula))
        return 0;
    if (Formula.IsNull()) {
        Pending &= (WORD)~kCompileFormula;
        return 0;
    }
    UpdateInternalName();
    // The shared body is compiled again in place, so every formula sharing it sees the new code.
    QDString text = Formula.GetText();
    if (QDRESULT status = Formula.GetFormulaBody()->SetText(text, &InternalName, nullptr, nullptr))
        return QDReport(status);
    Pending &= (WORD)~kCompileFormula;
    return 0;
}

QDRESULT QDVFColumnBody::UpdateConstantValue()
{
    if (Pending & kDropConstant) {
        ConstantValue.clear();
        Pending &= (WORD)~kDropConstant;
    }
    return 0;
}

QDRESULT QDVFColumnBody::GetPackedDataSize(DWORD* size)
{
    UpdateInternalName();
    if (QDRESULT status = UpdateFormula())
        return status;
    if (QDRESULT status = UpdateConstantValue())
        return status;
    *size = Title.GetBufLength() + InternalName.GetBufLength() + (Formula.IsNull() ? 0 : Formula.GetCodeLength()) +
            (DWORD)ConstantValue.size();
    return 0;
}

QDRESULT QDVFColumnBody::Save(char** record, char** packed, char** record2)
{
    QDAssert(record && packed && record2, "vcf && pdata && vcf2", "vcolbody", __LINE__);
    UpdateInternalName();
    if (QDRESULT status = UpdateFormula())
        return status;
    if (QDRESULT status = UpdateConstantValue())
        return status;
    // Every length is checked before anything is written: a value too long for its 16-bit length
    // would otherwise be stored cut short and misread every column behind it.
    VIEW_COLUMN_RECORD format = Format;
    DWORD code = Formula.IsNull() ? 0 : Formula.GetCodeLength();
    QDRESULT status = StoredLength((DWORD)ConstantValue.size(), &format.ConstantValueLength);
    if (!status)
        status = StoredLength(InternalName.GetBufLength(), &format.ItemNameLength);
    if (!status)
        status = StoredLength(Title.GetBufLength(), &format.TitleLength);
    if (!status)
        status = StoredLength(code, &format.FormulaLength);
    if (status)
        return QDReport(status);
    Format = format;
    void* out = *record;
    PcOdsWrite(&out, ODS_VIEW_COLUMN_RECORD, &Format, 1);
    *record = static_cast<char*>(out);
    out = *record2;
    PcOdsWrite(&out, ODS_VIEW_COLUMN_RECORD2, &Format2, 1);
    *record2 = static_cast<char*>(out);
    char* data = *packed;
    auto put = [&data](const void* bytes, DWORD length) {
        if (length) {
            std::memcpy(data, bytes, length);
            data += length;
        }
    };
    put(InternalName.GetBuf(), Format.ItemNameLength);
    put(Title.GetBuf(), Format.TitleLength);
    if (code)
        put(Formula.GetCode(), code);
    put(ConstantValue.data(), Format.ConstantValueLength);
    *packed = data;
    Pending = 0;
    return 0;
}

QDRESULT QDVFColumnBody::SetViewColumnFormat2(char** record2)
{
    const void* in = *record2;
    VIEW_COLUMN_RECORD2 read{};
    PcOdsRead(&in, ODS_VIEW_COLUMN_RECORD2, &read, 1);
    // PcOdsRead advances a const cursor; the caller's cursor walks the same bytes it owns.
    *record2 = const_cast<char*>(static_cast<const char*>(in));
    if (read.Signature != VIEW_COLUMN_RECORD2_SIGNATURE)
        return QDERR_INVALID_VIEW_FOLDER;
    Format2 = read;
    return 0;
}

void QDVFColumnBody::UpdateCollateDescriptor(COLLATE_DESCRIPTOR* descriptor) const
{
    QDAssert(descriptor != nullptr, "coll_desc", "vcolbody", __LINE__);
    BYTE flags = 0;
    if (Format.Flags1 & VIEW_COLUMN_FLAG_SORTDESCENDING)
        flags |= COLLATE_FLAG_DESCENDING;
    if (Format.Flags1 & VIEW_COLUMN_FLAG_CASEINSENSITIVE)
        flags |= COLLATE_FLAG_CASEINSENSITIVE;
    if (Format.Flags1 & VIEW_COLUMN_FLAG_ACCENTINSENSITIVE)
        flags |= COLLATE_FLAG_ACCENTINSENSITIVE;
    if (Format.Flags2 & VIEW_COLUMN_FLAG2_FLATTEN)
        flags |= COLLATE_FLAG_FLATTEN;
    *descriptor = COLLATE_DESCRIPTOR{flags, COLLATE_DESCRIPTOR_SIGNATURE,
                                     (BYTE)((Format.Flags1 & VIEW_COLUMN_FLAG_CATEGORY) ? COLLATE_TYPE_CATEGORY
                                                                                         : COLLATE_TYPE_KEY),
                                     0, (WORD)InternalName.GetBufLength()};
}

QDRESULT QDVFColumnBody::SaveAlternateCollation(DWORD* number)
{
    constexpr WORD kResort = VIEW_COLUMN_FLAG_RESORTASCENDING | VIEW_COLUMN_FLAG_RESORTDESCENDING;
    if (!(Format.Flags1 & kResort))
        return 0;
    QDAssert(number != nullptr, "item_num", "vcolbody", __LINE__);
    COLLATE_DESCRIPTOR first{};
    UpdateCollateDescriptor(&first);
    DWORD names = first.NameLength;
    DWORD keys = 1;
    COLLATE_DESCRIPTOR second{};
    QDString secondName;
    if (Format.Flags1 & VIEW_COLUMN_FLAG_SECONDARYRESORT) {
        // A reference to no column of the design leaves the collation with its one key.
        if (const QDVFColumnBody* other = View->GetColumns()[Format2.SecondaryColumn]) {
            other->UpdateCollateDescriptor(&second);
            if (Format.Flags1 & VIEW_COLUMN_FLAG_SECONDARYRESORTDESCENDING)
                second.Flags |= COLLATE_FLAG_DESCENDING;
            else
                second.Flags &= (BYTE)~COLLATE_FLAG_DESCENDING;
            second.NameOffset = first.NameLength;
            names += second.NameLength;
            secondName = other->InternalName;
            keys = 2;
        }
    }
    DWORD length = ODSLength(ODS_COLLATION_HEADER) + keys * ODSLength(ODS_COLLATE_DESCRIPTOR) + names;
    if (length > 0xFFFFu - 2)
        return QDReport(QDERR_FIELD_TOO_LARGE);
    std::string value(length, '\0');
    COLLATION_HEADER header{(WORD)length, (WORD)keys, 0, COLLATION_SIGNATURE};
    void* out = value.data();
    PcOdsWrite(&out, ODS_COLLATION_HEADER, &header, 1);
    char* firstAt = static_cast<char*>(out);
    out = firstAt + ODSLength(ODS_COLLATE_DESCRIPTOR);
    if (keys == 2)
        PcOdsWrite(&out, ODS_COLLATE_DESCRIPTOR, &second, 1);
    char* nameArea = static_cast<char*>(out);
    std::memcpy(nameArea, InternalName.GetBuf(), first.NameLength);
    if (keys == 2)
        std::memcpy(nameArea + first.NameLength, secondName.GetBuf(), second.NameLength);
    auto write = [&](bool descending) -> QDRESULT {
        first.Flags = descending ? (BYTE)(first.Flags | COLLATE_FLAG_DESCENDING)
                                 : (BYTE)(first.Flags & ~COLLATE_FLAG_DESCENDING);
        void* at = firstAt;
        PcOdsWrite(&at, ODS_COLLATE_DESCRIPTOR, &first, 1);
        std::string name = "$Collation" + std::to_string(*number);
        auto* note = const_cast<QDViewFolderBody*>(View);
        if (QDRESULT status = note->CreateItem(QDString(name.c_str()), TYPE_COLLATION, value.data(), length, 4,
                                               QDITEMOPTION_REPLACE, nullptr))
            return status;
        ++*number;
        return 0;
    };
    if (Format.Flags1 & VIEW_COLUMN_FLAG_RESORTASCENDING)
        if (QDRESULT status = write(false))
            return status;
    if (Format.Flags1 & VIEW_COLUMN_FLAG_RESORTDESCENDING)
        if (QDRESULT status = write(true))
            return status;
    return 0;
}

/* ---- The column handle ---- */

#define QDVFCOLUMN_VALUE(Type, Name) \
    Type QDVFColumn::Name() const { return ForwardValue([](QDVFColumnBody* b) { return b->Name(); }); }
#define QDVFCOLUMN_SET(Name, Arg) \
    QDRESULT QDVFColumn::Name(Arg value) { return ForwardResult([&](QDVFColumnBody* b) { return b->Name(value); }); }
#define QDVFCOLUMN_FLAG(Name)                                                                  \
    int QDVFColumn::Get##Name() const                                                          \
    {                                                                                          \
        return ForwardValue([](QDVFColumnBody* b) { return b->Get##Name(); });                 \
    }                                                                                          \
    void QDVFColumn::Set##Name(int on)                                                         \
    {                                                                                          \
        ForwardValue([on](QDVFColumnBody* b) { b->Set##Name(on); });                           \
    }

QDVFCOLUMN_PROPERTIES(QDVFCOLUMN_VALUE, QDVFCOLUMN_SET)
QDVFCOLUMN_FLAGS(QDVFCOLUMN_FLAG)

QDRESULT QDVFColumn::GetFormula(QDFormula* formula) const
{
    return ForwardResult([&](QDVFColumnBody* b) { return b->GetFormula(formula); });
}

QDRESULT QDVFColumn::GetHeadingSortViewFolder(QDViewFolder* view) const
{
    return ForwardResult([&](QDVFColumnBody* b) { return b->GetHeadingSortViewFolder(view); });
}

QDRESULT QDVFColumn::GetViewFolder(QDViewFolder* view) const
{
    return ForwardResult([&](QDVFColumnBody* b) { return b->GetViewFolder(view); });
}

DWORD QDVFColumn::GetWidthInCharacters() const
{
    return GetExactWidth() / 8;
}

QDRESULT QDVFColumn::SetWidthInCharacters(DWORD characters)
{
    return ForwardResult([&] {
        if (characters < 1 || characters > 8191)
            return QDReport(QDERR_OUT_OF_RANGE);
        return SetExactWidth(characters * 8);
    });
}
