/*
 * vdesign.cpp: the design of a view or folder and its items. InitDesign turns the design note's
 * items ("$ViewFormat", "$CalendarFormat", "$Collation", "$TITLE" and the rest) into the body's
 * copies; SaveDesign writes every changed part back. It owns no collection or navigator. Its rule:
 * each value is sized before any is written, and a count that overruns its value is refused whole.
 */
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "qdview.h"

#include "../note/itemcache.h"

namespace {

constexpr const char kDefaultColumnFormula[] = "@@146@@";
constexpr const char kDefaultSelection[] = "@@SELECT@@ @@102@@";
/* The most bytes an item value holds behind its type word. */
constexpr DWORD kMaxValue = MAXVALUELENGTH - 2;
/* Compiled formulas this long and longer are written without the summary flag. */
constexpr DWORD kLargeFormula = 1024;

/* "$Flags" characters this unit tests or changes. */
constexpr WORD kCalendarFlag = 0x0001;   /* view/folder word: c */
constexpr WORD kFolderFlag = 0x0002;     /* view/folder word: F */
constexpr WORD kCategorizedFlag = 0x0020; /* view/folder word: T */
constexpr WORD kNoClassFlag = 0x0010;    /* other word: P */
constexpr WORD kNotInMenuFlag = 0x0080;  /* other word: Y */
constexpr WORD kFolderMarkFlag = 0x0400; /* other word: 3 */

// The null test comes first, so the body is asked for only when the formula is not null. Text that
// was set but not compiled counts as no code.
bool HasCode(const QDFormula& formula)
{
    return !formula.IsNull() && formula.GetFormulaBody()->IsCompiled();
}

/* Throws a failing status of a library call made while throw-all-errors is on. */
void Must(QDRESULT status)
{
    QDThrowIfError(status);
}

/* The stored value of a text list: count, lengths, then the texts. */
std::string TextListValue(const std::vector<QDString>& entries)
{
    // The string starts with room for the count and one length word per entry. The entries "ab"
    // and "c" take 6 bytes here, holding 2, 2 and 1, and become 9 bytes once "abc" is appended.
    std::string value(2 + 2 * entries.size(), '\0');
    void* out = value.data();
    WORD count = (WORD)entries.size();
    PcOdsWrite(&out, ODS_WORD, &count, 1);
    for (const QDString& entry : entries) {
        WORD length = (WORD)entry.GetBufLength();
        PcOdsWrite(&out, ODS_WORD, &length, 1);
    }
    // Appending may move the string's buffer, which would leave the write cursor pointing at freed
    // memory. All writes through the cursor must therefore be finished before this loop.
    for (const QDString& entry : entries)
        value.append(entry.GetBuf() ? entry.GetBuf() : "", entry.GetBufLength());
    return value;
}

std::vector<QDString> Entries(const QDText& list)
{
    std::vector<QDString> entries;
    for (DWORD i = 0, n = list.GetCount(); i < n; ++i)
        entries.push_back(QDString(list[i]));
    return entries;
}

}  // namespace

/* ---- Defaults ---- */

void QDViewFolderBody::Defaults()
{
    TableFormat = VIEW_TABLE_RECORD{VIEW_TABLE_VERSION, 0, 0, 0, VIEW_TABLE_FLAG_CONFLICT, 0};
    TableFormat2 = VIEW_TABLE_RECORD2{};
    (void)InitTableFormat2();  // on records just cleared it only sets fields
    CalendarFormat = VIEW_CALENDAR_RECORD{};
    CalendarFormat.Version = VIEW_CALENDAR_VERSION;
    CalendarFormat.Reserved1 = 0xFF;
    CalendarFormat.DateFont = 0x08000001u;
    CalendarFormat.TimeSlotFont = 0x08000001u;
    CalendarFormat.HeaderFont = 0x0A000101u;
    CalendarFormat.TodayColor = 2;
    CalendarFormat.BusyColor = 1;
    CalendarFormat.TimeSlotStart = 480;
    CalendarFormat.TimeSlotEnd = 1080;
    CalendarFormat.TimeSlotDuration = 60;
    DesignFlags.SetOtherFlag(kNotInMenuFlag, 1);
    // Access is open to everyone until InitDesign finds "$Readers" or, for a folder, "$Updaters".
    // While a bit stays set, SaveDesign deletes the matching item instead of writing an empty
    // list.
    DesignState |= QDVFSTATE_ALL_AUTHORS | QDVFSTATE_ALL_READERS;
}

// Works in two stages. A Length of 0 stands for a record that was not read and gets the basic
// values; any other length than the expected one is refused. A record without the signature then
// gets its later fields filled, so a stored record of the right length but unsigned keeps its
// fonts and colors and gains only the rest.
QDRESULT QDViewFolderBody::InitTableFormat2()
{
    WORD length = ODSLength(ODS_VIEW_TABLE_RECORD2);
    if (TableFormat2.Length == 0) {
        TableFormat2.Length = length;
        TableFormat2.BackgroundColorMapped = 1;
        TableFormat2.Reserved4 = 0;
        TableFormat2.BorderFont = 0x08000101u;
        TableFormat2.UnreadFont = 0x0A000001u;
        TableFormat2.TotalsFont = 0x0A0E0101u;
        TableFormat2.Reserved18 = 0;
        TableFormat2.AlternateRowColor = 1;
        // Makes the signature test below fail, so the later fields are filled as well.
        // LoadViewFormat relies on this when it sets Length back to 0 on a record that Defaults
        // has already signed.
        TableFormat2.Signature = 0;
    } else if (TableFormat2.Length != length) {
        return QDERR_INVALID_VIEW_FOLDER;
    }
    if (TableFormat2.Signature != VIEW_TABLE_RECORD2_SIGNATURE) {
        TableFormat2.Signature = VIEW_TABLE_RECORD2_SIGNATURE;
        TableFormat2.LinesPerRow = 1;
        TableFormat2.RowSpacing = 0;
        // Taken from the mapped color and not from a constant, so an unsigned stored record keeps
        // its own background; a cleared record gets 1.
        TableFormat2.BackgroundColor = TableFormat2.BackgroundColorMapped;
        TableFormat2.LinesPerHeading = 1;
        TableFormat2.Flags2 = 0;
        std::memset(TableFormat2.Reserved30, 0, sizeof TableFormat2.Reserved30);
    }
    return 0;
}

/* ---- Loading ---- */

int QDViewFolderBody::GetFormulaItem(const char* name, DWORD length, QDFormula* formula, int selection) const
{
    QDAssert(name && length && formula, "name && length && formula", "vdesign", __LINE__);
    QDItemBody* item = GetItemBody(name, length);
    if (!item || item->GetDataType() != TYPE_FORMULA)
        return 0;
    DWORD size = item->GetValueSize();
    // The size includes the two-byte type word, so 2 or less is an item without code. That returns
    // 1 with a null formula, unlike a missing item or one of another type, which returns 0 and
    // leaves the caller's formula alone.
    if (size <= 2) {
        *formula = QDFormula();
        return 1;
    }
    QDRESULT status;
    {
        QDItemValueLock lock(item);
        // The code starts behind the type word: an item of 50 bytes hands over 48. The status is
        // kept until the block ends, so the lock is released before a failure is thrown.
        status = formula->SetCode(reinterpret_cast<const char*>(lock.get() + 2), size - 2, selection);
    }
    QDThrowIfError(status);
    return 1;
}

// Binds the caller's handle to the note's item. When it returns 0 the handle is untouched and may
// still be bound to the item of an earlier call, so a caller must test the result before using the
// text.
int QDViewFolderBody::GetTextItem(const char* name, DWORD length, QDText* text)
{
    QDAssert(name && length && text, "name && length && item", "vdesign", __LINE__);
    QDItemBody* item = GetItemBody(name, length);
    // The handle reads its body as a text body: it is bound to nothing else.
    if (!item || item->GetClassID() != QDCLASSID_QDTEXTBODY)
        return 0;
    text->Assign(this, item);
    return 1;
}

// Reads the value in the order SaveViewFormat writes it: type word, table record, one fixed record
// per column, the columns' packed data, the second table record, then one second record per
// column. The value may end before the second table record or before the second column records;
// the parts up to the packed data are required.
QDRESULT QDViewFolderBody::LoadViewFormat()
{
    QDItemBody* item = GetItemBody("$ViewFormat", 11);
    if (!item) {
        // A new design simply keeps the values from Defaults and has no columns yet.
        if (DesignState & QDVFSTATE_NEW)
            return 0;
        // A stored design without a format shows one column: the document number.
        auto column = std::make_unique<QDVFColumnBody>(this);
        // The calls below may return a failure or throw it, since InitDesign turns on
        // throw-all-errors. Both ways end in the same status, and the unique_ptr frees the column
        // unless the insert succeeded.
        QDRESULT status = 0;
        try {
            QDFormula formula{QDString(kDefaultColumnFormula)};
            status = column->SetFormula(formula);
            if (!status)
                status = Columns.Insert(0, column.get());
        } catch (QDRESULT) {
            status = QDERR_ERROR_INITIALIZING_VIEW_FOLDER;
        }
        if (status)
            return QDERR_ERROR_INITIALIZING_VIEW_FOLDER;
        column.release();  // the columns hold it now
        // The column made here is not a change by the program. With these marks cleared, opening
        // such a design does not by itself make SaveDesign write it.
        ClearDesign(QDVFSTATE_CHANGED | QDVFSTATE_SORT_CHANGED | QDVFSTATE_ITEM_NAMES_CHANGED);
        return 0;
    }
    DWORD size = item->GetValueSize();
    // The 2 is the type word. This test keeps the table record read inside the buffer and also
    // keeps the subtraction that gives the remaining bytes from wrapping below zero.
    if (item->GetDataType() != TYPE_VIEW_FORMAT || size < (DWORD)ODSLength(ODS_VIEW_TABLE_RECORD) + 2)
        return QDERR_INVALID_VIEW_FOLDER;
    std::vector<char> value(size);
    if (item->Read(0, size, value.data()))
        return QDERR_UNABLE_READ_VIEW_FOLDER;
    const void* in = value.data() + 2;
    PcOdsRead(&in, ODS_VIEW_TABLE_RECORD, &TableFormat, 1);
    if (TableFormat.Version != VIEW_TABLE_VERSION || TableFormat.HeaderFlags != 0)
        return QDERR_UNSUPPORTED_VIEW_FOLDER_VERSION;
    DWORD remaining = size - ODSLength(ODS_VIEW_TABLE_RECORD) - 2;
    DWORD count = TableFormat.Columns;
    DWORD records = count * ODSLength(ODS_VIEW_COLUMN_RECORD);
    // The column count comes from the stored value, so it is checked against the bytes really
    // there before any cursor is built on it.
    if (remaining < records)
        return QDERR_INVALID_VIEW_FOLDER;
    remaining -= records;
    // The columns take the cursor as char*; they only read through it.
    char* record = const_cast<char*>(static_cast<const char*>(in));
    // Two cursors run side by side: one over the fixed column records, one over the variable data
    // behind them. Each column gets the addresses of both and of the remaining byte count, so
    // columns must be built in stored order.
    char* packed = record + records;
    Columns.Allocate(count);
    for (DWORD i = 0; i < count; ++i) {
        QDRESULT status = 0;
        std::unique_ptr<QDVFColumnBody> column;
        try {
            column = std::make_unique<QDVFColumnBody>(this, &record, &packed, &remaining, &status);
        } catch (QDRESULT thrown) {
            status = thrown;
        }
        if (!status && Columns.Insert(i, column.get()))
            status = QDERR_ERROR_INITIALIZING_VIEW_FOLDER;
        if (status) {
            // The failed column never got into the collection, so it is freed here, while
            // DeleteAll clears the ones inserted before it. A failed load leaves no partial set of
            // columns.
            column.reset();
            Columns.DeleteAll();
            return status;
        }
        column.release();  // the columns hold it now
    }
    char* cursor = packed;
    if (remaining >= ODSLength(ODS_VIEW_TABLE_RECORD2)) {
        const void* at = cursor;
        PcOdsRead(&at, ODS_VIEW_TABLE_RECORD2, &TableFormat2, 1);
        // PcOdsRead advances a const cursor; this one walks the same bytes.
        cursor = const_cast<char*>(static_cast<const char*>(at));
        remaining -= ODSLength(ODS_VIEW_TABLE_RECORD2);
    } else {
        // A Length of 0 makes InitTableFormat2 fill in the defaults. Setting the remaining bytes
        // to 0 as well stops a leftover shorter than the record from being taken for second column
        // records.
        TableFormat2.Length = 0;
        remaining = 0;
    }
    if (QDRESULT status = InitTableFormat2()) {
        Columns.DeleteAll();
        return status;
    }
    // The second column records are taken all or not at all: with three columns and room for only
    // two records, none is read. The cursor is passed by address, so each column leaves it at the
    // next one's record.
    if (remaining >= count * ODSLength(ODS_VIEW_COLUMN_RECORD2)) {
        for (DWORD i = 0; i < count; ++i) {
            QDVFColumnBody* column = Columns[i];
            QDAssert(column != nullptr, "col", "vdesign", __LINE__);
            if (QDRESULT status = column->SetViewColumnFormat2(&cursor)) {
                Columns.DeleteAll();
                return status;
            }
        }
    }
    return 0;
}

// Defaults has to run first, because an item missing from the note leaves the matching member as
// it was. Inside the try block a failure leaves as a thrown status, either from a library call or
// thrown here by hand, so one handler frees what was loaded and returns the status to the caller.
QDRESULT QDViewFolderBody::InitDesign()
{
    Defaults();
    QDThrowAllErrorsScope throwing;
    try {
        if (QDRESULT status = LoadViewFormat())
            QDThrow(status);
        QDRESULT flags = DesignFlags.Load(this);
        // A note without flags is accepted: the not-found warning is the one nonzero status let
        // through.
        if (flags != 0 && flags != QDWARN_NOT_FOUND)
            QDThrow(flags);
        // Tells GetType that the flags are already in memory, so it neither opens the note nor
        // loads them again.
        DesignState |= QDVFSTATE_FLAGS_LOADED;
        if (DesignFlags.ViewFolderFlags & kCalendarFlag) {
            QDItemBody* item = GetItemBody("$CalendarFormat", 15);
            if (item && item->GetDataType() == TYPE_CALENDAR_FORMAT) {
                Must(item->ReadODS(2, ODS_VIEW_CALENDAR_RECORD, &CalendarFormat));
                if (CalendarFormat.Version != VIEW_CALENDAR_VERSION)
                    QDThrow(QDERR_INVALID_CALENDAR_VIEW_FOLDER);
            }
        }
        if (NoteClass & NOTE_CLASS_DEFAULT)
            DesignState |= QDVFSTATE_DEFAULT;
        Must(GetNameAndAlias(&Name, &Alias));
        QDText text;
        // The character 1 anywhere in the first entry is enough, so "1" and "10" both turn public
        // access on. Later entries are not looked at.
        if (GetTextItem("$PublicAccess", 13, &text) && text.GetCount() > 0) {
            QDString first = text[0];
            if (first.GetBuf() && std::memchr(first.GetBuf(), '1', first.GetBufLength()))
                DesignState |= QDVFSTATE_PUBLIC_ACCESS;
        }
        if (GetTextItem("$Readers", 8, &text)) {
            Must(Readers.SetValue(text));
            // The item's presence decides, not its content: an empty "$Readers" list also ends the
            // all-readers state.
            DesignState &= ~QDVFSTATE_ALL_READERS;
        }
        // Only a folder takes its authors from "$Updaters"; a view ignores the item and stays open
        // to all authors, just as SaveDesign writes the list for folders only.
        if ((DesignFlags.ViewFolderFlags & kFolderFlag) && GetTextItem("$Updaters", 9, &text)) {
            Must(Authors.SetValue(text));
            DesignState &= ~QDVFSTATE_ALL_AUTHORS;
        }
        if (GetTextItem("$Comment", 8, &text) && text.GetCount() > 0)
            Comment = QDString(text[0]);
        // The results are ignored because both items may be missing. A selection formula that
        // stays without code gets the default selection in SaveDesign.
        GetFormulaItem("$Formula", 8, &SelectionFormula, 1);
        GetFormulaItem("$FormFormula", 12, &FormFormula, 0);
        // Only the unique-keys flag is taken from the stored collation. The sort keys are not read
        // here; SaveCollation builds them anew from the column records.
        if (QDItemBody* item = GetItemBody("$Collation", 10); item && item->GetDataType() == TYPE_COLLATION) {
            COLLATION_HEADER header{};
            Must(item->ReadODS(2, ODS_COLLATION_HEADER, &header));
            if (header.Flags & COLLATION_FLAG_UNIQUE)
                DesignState |= QDVFSTATE_UNIQUE_KEYS;
        }
        if (!(DesignFlags.OtherFlags & kNoClassFlag) && GetTextItem("$Class", 6, &text) && text.GetCount() > 0)
            TemplateName = QDString(text[0]);
        // The texts were read from the note's items: the lists keep their own copies.
        text.Assign(nullptr, nullptr);
        DesignState |= QDVFSTATE_LOADED;
    } catch (QDRESULT status) {
        Free();
        return status;
    }
    return 0;
}

/* ---- Kind and name ---- */

QDVFTYPE QDViewFolderBody::GetType()
{
    // The kind is worked out once and then kept, so code that changes the folder flag must set
    // Type too, as ChangeFolderToView does.
    if (Type != QDVFTYPE_UNKNOWN)
        return Type;
    if (!(DesignState & QDVFSTATE_FLAGS_LOADED)) {
        bool opened = false;
        // A closed note is opened just for this check. It is closed again on each way out below,
        // but a note that was already open is left open.
        if (!NoteHandle) {
            QDThrowIfError(QDNoteBody::Open(0));
            opened = true;
        }
        if (!(DesignState & QDVFSTATE_TYPE_CHECKED)) {
            if (NoteTypeExt != QDNOTETYPEEXT_VIEWFOLDER) {
                if (opened)
                    QDNoteBody::Close();
                QDThrow(QDERR_INVALID_VIEW_FOLDER);
            }
            DesignState |= QDVFSTATE_TYPE_CHECKED;
        }
        // The status is held back until the note is closed, so a failed load does not leave a note
        // open that was opened only for this call.
        QDRESULT status = DesignFlags.Load(this);
        if (opened)
            QDNoteBody::Close();
        if (status != 0 && status != QDWARN_NOT_FOUND)
            QDThrow(status);
        DesignState |= QDVFSTATE_FLAGS_LOADED;
    }
    Type = (DesignFlags.ViewFolderFlags & kFolderFlag) ? QDVFTYPE_FOLDER : QDVFTYPE_VIEW;
    return Type;
}

// Takes a name alone or a name and alias joined by a bar: "Orders|ord" gives the name "Orders" and
// the alias "ord". Nothing is changed until all checks have passed, and the note itself is not
// written before SaveDesign.
QDRESULT QDViewFolderBody::SetName(const QDString& text)
{
    if (QDRESULT status = CheckOpen())
        return QDReport(status);
    if (text.IsNull())
        return QDReport(QDERR_NULL_STRING);
    // The text is counted together with the alias now held, and 63 bytes is the most accepted: a
    // 40-byte text with a 24-byte alias makes 64 and is refused.
    if (text.GetByteLength() + Alias.GetByteLength() >= 64)
        return QDReport(QDERR_VIEW_FOLDER_NAME_INCLUDING);
    QDText parts;
    QDRESULT status = text.Parse(QDString("|"), &parts, QDPARSE_TRIM | QDPARSE_FIRST_ONLY);
    // The not-found warning means the text has no bar, so it is a name alone and no error.
    if (status != 0 && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    // Parse drops empty parts: a text that starts with "|" names the design by what follows it.
    QDString name = parts.GetCount() > 0 ? QDString(parts[0]) : QDString();
    if (name.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    Name = name;
    // A text without an alias part leaves the present alias in place.
    if (parts.GetCount() > 1)
        Alias = QDString(parts[1]);
    // The name mark is what makes SaveTitle hold back a folder's title; the general mark makes
    // SaveDesign write the design.
    DesignState |= QDVFSTATE_NAME_CHANGED | QDVFSTATE_CHANGED;
    return 0;
}

QDRESULT QDViewFolderBody::ChangeFolderToView()
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    // Both flags change in memory only. Even if nothing else in the design changed, SaveDesign
    // still writes them, because it asks the flags whether they were modified. "$Name" goes too,
    // since SaveTitle writes that item for folders only.
    DesignFlags.SetViewFolderFlag(kFolderFlag, 0);
    DesignFlags.SetOtherFlag(kFolderMarkFlag, 0);
    if (QDRESULT status = DeleteItem(QDString("$Name"), TRUE))
        return status;
    Type = QDVFTYPE_VIEW;
    return 0;
}

/* ---- Saving ---- */

QDString QDViewFolderBody::TitleText() const
{
    // Joins the parts the way SetName splits them: "Orders" and "ord" give "Orders|ord". The empty
    // literal stands in for a null buffer, from which a std::string must not be built.
    std::string title(Name.GetBuf() ? Name.GetBuf() : "", Name.GetBufLength());
    if (!Alias.IsNull()) {
        title += '|';
        title.append(Alias.GetBuf(), Alias.GetBufLength());
    }
    return QDString(QDPlatformText(title.data()), (DWORD)title.size());
}

// Replaces the item and throws on failure, so it has to run where a thrown status is caught, as in
// SaveDesign.
void QDViewFolderBody::WriteText(const char* name, const QDString& text, WORD flags)
{
    Must(CreateItem(QDString(name), TYPE_TEXT, text.GetBuf(), text.GetBufLength(), flags, QDITEMOPTION_REPLACE,
                    nullptr));
}

void QDViewFolderBody::SaveTitle(int folder)
{
    // A folder being renamed keeps its stored title until the platform renames it: the platform
    // finds the folder's subfolders by that title and renames them along (the body's save writes
    // the new title afterwards, whether or not the platform renamed the folder).
    if (folder && (DesignState & QDVFSTATE_NAME_CHANGED))
        return;
    QDString title = TitleText();
    WriteText("$TITLE", title, 5);
    if (folder)
        WriteText("$Name", title, 5);
}

void QDViewFolderBody::SaveFormula(const char* name, const QDFormula& formula)
{
    DWORD length = formula.GetCodeLength();
    // A formula of 1023 bytes is still written with the summary flag, one of 1024 bytes is not.
    WORD flags = length < kLargeFormula ? 5 : 1;
    Must(CreateItem(QDString(name), TYPE_FORMULA, formula.GetCode(), length, flags, QDITEMOPTION_REPLACE, nullptr));
}

/* Rebuilds the selection formula in memory: the columns' item names and formulas are added to it. */
void QDViewFolderBody::SaveSelectionFormula(DWORD count)
{
    // An unchanged selection is compiled again from its own text, so the names and formulas below
    // are added to the plain selection and not to code that may already contain them.
    if (!(DesignState & QDVFSTATE_SELECTION_CHANGED)) {
        Must(SelectionFormula.SetText(SelectionFormula.GetText()));
    } else {
        // A private copy: the program's own formula object is not changed by the save.
        QDFormula copy(SelectionFormula.GetCode(), SelectionFormula.GetCodeLength(), 1);
        SelectionFormula = copy;
    }
    QDFormulaBody* selection = SelectionFormula.GetFormulaBody();
    DWORD names = 0;
    for (DWORD i = 0; i < count; ++i) {
        QDVFColumnBody* column = Columns[i];
        // The constant value must be brought up to date before it is tested. A column with a
        // constant adds neither an item name nor a formula to the selection.
        Must(column->UpdateConstantValue());
        if (!column->GetConstantValue().empty())
            continue;
        // The name and, further down, the formula are refreshed before they are read, so the
        // selection carries what the column holds now.
        column->UpdateInternalName();
        QDString name = column->GetInternalName();
        if (!name.IsNull()) {
            Must(selection->AddItemName(name));
            ++names;
        }
        Must(column->UpdateFormula());
        QDFormula formula;
        if (column->GetFormula(&formula) == 0 && HasCode(formula))
            Must(selection->Merge(formula.GetFormulaBody()));
    }
    if (TableFormat.Flags & VIEW_TABLE_FLAG_CONFLICT) {
        Must(selection->AddItemName(QDString("$Conflict")));
        ++names;
    }
    // Unless the index is flat, the selection also has to name "$REF", the item by which a
    // response document refers to its parent.
    if (!(TableFormat.Flags & VIEW_TABLE_FLAG_FLATINDEX)) {
        Must(selection->AddItemName(QDString("$REF")));
        ++names;
    }
    // Reached when each column is constant or nameless, the conflict flag is off and the index is
    // flat. The formula still gets one item name.
    if (names == 0)
        Must(selection->AddItemName(QDString("$$$$")));
}

// Runs in three steps: bring formulas up to date and size the large values, write the items, then
// set the note class and clear the marks. A new value that can grow large needs its size test in
// the first step, before SaveTitle makes the first write.
QDRESULT QDViewFolderBody::SaveDesign()
{
    // Without design changes only modified flags are written, and the items stay as they are.
    if (!(DesignState & (QDVFSTATE_NEW | QDVFSTATE_CHANGED)))
        return DesignFlags.IsModified() ? DesignFlags.Save(this) : 0;
    QDThrowAllErrorsScope throwing;
    try {
        DWORD count = Columns.GetCount();
        if (Name.IsNull())
            QDThrow(QDERR_VIEW_FOLDER_HAVE_VALID);
        int folder = GetType() == QDVFTYPE_FOLDER;

        // Everything that sizes a value is done before the first item is written, so a design too
        // large for its items is refused with the note as it was.
        if (!HasCode(SelectionFormula)) {
            Must(SelectionFormula.SetText(QDString(kDefaultSelection)));
            // The default mark is set only if the program had not touched the selection itself. It
            // keeps "$FormulaTV" from being written further down, while the changed mark makes
            // sure "$Formula" is.
            if (!(DesignState & QDVFSTATE_SELECTION_CHANGED))
                DesignState |= QDVFSTATE_SELECTION_CHANGED | QDVFSTATE_DEFAULT_SELECTION;
        }
        // New item names force a rebuild even with the same selection text, because the stored
        // formula carries the columns' names.
        bool rebuild = (DesignState & (QDVFSTATE_SELECTION_CHANGED | QDVFSTATE_ITEM_NAMES_CHANGED)) != 0;
        if (rebuild) {
            SaveSelectionFormula(count);
            if (SelectionFormula.GetCodeLength() > kMaxValue)
                QDThrow(QDERR_FIELD_TOO_LARGE);
        }
        DWORD packed = 0;
        for (DWORD i = 0; i < count; ++i) {
            DWORD size = 0;
            Must(Columns[i]->GetPackedDataSize(&size));
            packed += size;
        }
        // Must add up the same parts as SaveViewFormat, or an oversized format would be noticed
        // only after other items were written. It comes after the selection step because that step
        // refreshes the columns' names and formulas.
        DWORD formatSize = ODSLength(ODS_VIEW_TABLE_RECORD) + count * ODSLength(ODS_VIEW_COLUMN_RECORD) + packed +
                           ODSLength(ODS_VIEW_TABLE_RECORD2) + count * ODSLength(ODS_VIEW_COLUMN_RECORD2);
        if (formatSize > kMaxValue)
            QDThrow(QDERR_FIELD_TOO_LARGE);
        DWORD sorted = 0, sortedNames = 0;
        for (DWORD i = 0; i < count; ++i)
            if (Columns[i]->Record().Flags1 & VIEW_COLUMN_FLAG_SORT) {
                ++sorted;
                sortedNames += Columns[i]->GetInternalName().GetBufLength();
            }
        DWORD collationSize =
            ODSLength(ODS_COLLATION_HEADER) + sorted * ODSLength(ODS_COLLATE_DESCRIPTOR) + sortedNames;
        // With the sorting unchanged SaveCollation does not run, so the size does not matter then.
        if ((DesignState & QDVFSTATE_SORT_CHANGED) && collationSize > kMaxValue)
            QDThrow(QDERR_FIELD_TOO_LARGE);
        if (HasCode(FormFormula) && FormFormula.GetCodeLength() > kMaxValue)
            QDThrow(QDERR_FIELD_TOO_LARGE);

        SaveTitle(folder);
        if (DesignState & QDVFSTATE_PUBLIC_ACCESS)
            WriteText("$PublicAccess", QDString("1"), 4);
        else
            Must(DeleteItem(QDString("$PublicAccess"), TRUE));
        if (rebuild) {
            SaveFormula("$Formula", SelectionFormula);
            WriteText("$FormulaClass", QDString("1"), 5);
            if (!(DesignState & QDVFSTATE_DEFAULT_SELECTION))
                Must(CreateItem(QDString("$FormulaTV"), TYPE_TEXT, nullptr, 0, 4, QDITEMOPTION_REPLACE, nullptr));
            Must(DeleteItem(QDString("$SelQuery"), TRUE));
            DesignState &= ~(QDVFSTATE_SELECTION_CHANGED | QDVFSTATE_ITEM_NAMES_CHANGED);
        }
        // The sort mark must stay set through this call and the flag change below; it is cleared
        // only at the end.
        if (DesignState & QDVFSTATE_SORT_CHANGED)
            SaveCollation(count);
        SaveViewFormat(count);
        if (DesignFlags.ViewFolderFlags & kCalendarFlag) {
            std::vector<char> value(ODSLength(ODS_VIEW_CALENDAR_RECORD));
            void* out = value.data();
            PcOdsWrite(&out, ODS_VIEW_CALENDAR_RECORD, &CalendarFormat, 1);
            Must(CreateItem(QDString("$CalendarFormat"), TYPE_CALENDAR_FORMAT, value.data(), (DWORD)value.size(), 5,
                            QDITEMOPTION_REPLACE, nullptr));
        } else {
            Must(DeleteItem(QDString("$CalendarFormat"), TRUE));
        }
        if (HasCode(FormFormula))
            SaveFormula("$FormFormula", FormFormula);
        else
            Must(DeleteItem(QDString("$FormFormula"), TRUE));
        WriteText("$Comment", Comment, 5);
        // Has to come before the flags are saved, or the note would keep the old flag.
        if (DesignState & QDVFSTATE_SORT_CHANGED)
            DesignFlags.SetViewFolderFlag(kCategorizedFlag, 0);
        Must(DesignFlags.Save(this));
        if ((DesignFlags.OtherFlags & kNoClassFlag) || TemplateName.IsNull())
            Must(DeleteItem(QDString("$Class"), TRUE));
        else
            WriteText("$Class", TemplateName, 4);
        if (DesignState & QDVFSTATE_ALL_READERS) {
            Must(DeleteItem(QDString("$Readers"), TRUE));
        } else {
            std::string value = TextListValue(Entries(Readers));
            Must(CreateItem(QDString("$Readers"), TYPE_TEXT_LIST, value.data(), (DWORD)value.size(), 0x0405,
                            QDITEMOPTION_REPLACE, nullptr));
        }
        if (folder) {
            if (DesignState & QDVFSTATE_ALL_AUTHORS) {
                Must(DeleteItem(QDString("$Updaters"), TRUE));
            } else {
                std::string value = TextListValue(Entries(Authors));
                Must(CreateItem(QDString("$Updaters"), TYPE_TEXT_LIST, value.data(), (DWORD)value.size(), 0x0025,
                                QDITEMOPTION_REPLACE, nullptr));
            }
        }
        DWORD type = GetNoteType();
        // The default mark lives in one bit of the note's class, so only that bit is set or
        // cleared and the others are kept.
        SetNoteType((DesignState & QDVFSTATE_DEFAULT) ? (type | NOTE_CLASS_DEFAULT) : (type & ~(DWORD)NOTE_CLASS_DEFAULT));
        // Cleared last, so a save that fails on the way leaves the design marked as changed and
        // the next call writes it again.
        DesignState &= ~(QDVFSTATE_CHANGED | QDVFSTATE_SORT_CHANGED);
    } catch (QDRESULT status) {
        return status;
    }
    return 0;
}

void QDViewFolderBody::SaveCollation(DWORD count)
{
    // The names are gathered first and deleted afterwards, because deleting an item during the
    // walk could remove the body the walk stands on. The test is on the data type, so collations
    // under other names than "$Collation" go as well.
    std::vector<QDString> stale;
    for (QDPellumClass* p = Cache().GetFirst(); p; p = Items->Bodies().GetNext(p)) {
        auto* item = static_cast<QDItemBody*>(p);
        if (item->GetDataType() == TYPE_COLLATION)
            stale.push_back(QDString(QDPlatformText(item->GetName()), item->GetNameLength()));
    }
    for (const QDString& name : stale)
        Must(DeleteItem(name, TRUE));
    // One counter is passed by address through all columns, so it carries on from one column's
    // alternate collation to the next.
    DWORD number = 1;
    std::vector<COLLATE_DESCRIPTOR> keys;
    std::string names;
    for (DWORD i = 0; i < count; ++i) {
        QDVFColumnBody* column = Columns[i];
        // Done before the sort test, because a column that is not sorted itself may still have an
        // alternate collation to save.
        Must(column->SaveAlternateCollation(&number));
        if (!(column->Record().Flags1 & VIEW_COLUMN_FLAG_SORT))
            continue;
        COLLATE_DESCRIPTOR key{};
        column->UpdateCollateDescriptor(&key);
        // The offset counts from the start of the joined names: "Date" and "Amount" get offsets 0
        // and 4. It must be taken before the name is appended.
        key.NameOffset = (WORD)names.size();
        QDString name = column->GetInternalName();
        // Appends by the descriptor's own length, so the next key's offset agrees with what the
        // descriptor says.
        names.append(name.GetBuf() ? name.GetBuf() : "", key.NameLength);
        keys.push_back(key);
    }
    // Without sorted columns no "$Collation" is written, and the old one is already deleted above.
    if (!keys.empty()) {
        DWORD length = ODSLength(ODS_COLLATION_HEADER) + (DWORD)keys.size() * ODSLength(ODS_COLLATE_DESCRIPTOR) +
                       (DWORD)names.size();
        COLLATION_HEADER header{(WORD)length, (WORD)keys.size(),
                                (BYTE)((DesignState & QDVFSTATE_UNIQUE_KEYS) ? COLLATION_FLAG_UNIQUE : 0),
                                COLLATION_SIGNATURE};
        std::vector<char> value(length);
        void* out = value.data();
        PcOdsWrite(&out, ODS_COLLATION_HEADER, &header, 1);
        PcOdsWrite(&out, ODS_COLLATE_DESCRIPTOR, keys.data(), (WORD)keys.size());
        // Writing the header and descriptors has moved the cursor just past them, so the names
        // fill exactly the rest of the value.
        std::memcpy(out, names.data(), names.size());
        Must(CreateItem(QDString("$Collation"), TYPE_COLLATION, value.data(), length, 4, QDITEMOPTION_REPLACE,
                        nullptr));
    }
    std::vector<QDString> totals;
    for (DWORD i = 0; i < count; ++i)
        if (DWORD option = Columns[i]->Record().Flags2 & VIEW_COLUMN_FLAG2_TOTALS)
            totals.push_back(QDString(option >> 2));
    // Only columns with a totals option have an entry. None deletes the item, a single one is
    // stored as plain text, and two or more become a text list.
    if (totals.empty()) {
        Must(DeleteItem(QDString("$Totals"), TRUE));
    } else if (totals.size() == 1) {
        WriteText("$Totals", totals[0], 5);
    } else {
        std::string value = TextListValue(totals);
        Must(CreateItem(QDString("$Totals"), TYPE_TEXT_LIST, value.data(), (DWORD)value.size(), 5,
                        QDITEMOPTION_REPLACE, nullptr));
    }
}

void QDViewFolderBody::SaveViewFormat(DWORD count)
{
    // Set before the table record is written, since LoadViewFormat takes the number of column
    // records from this field.
    TableFormat.Columns = (WORD)count;
    DWORD packed = 0;
    for (DWORD i = 0; i < count; ++i) {
        DWORD size = 0;
        Must(Columns[i]->GetPackedDataSize(&size));
        packed += size;
    }
    DWORD records = count * ODSLength(ODS_VIEW_COLUMN_RECORD);
    DWORD size = ODSLength(ODS_VIEW_TABLE_RECORD) + records + packed + ODSLength(ODS_VIEW_TABLE_RECORD2) +
                 count * ODSLength(ODS_VIEW_COLUMN_RECORD2);
    if (size > kMaxValue)
        QDThrow(QDERR_FIELD_TOO_LARGE);
    std::vector<char> value(size);
    void* out = value.data();
    PcOdsWrite(&out, ODS_VIEW_TABLE_RECORD, &TableFormat, 1);
    char* record = static_cast<char*>(out);
    // The cursors are set from the sizes alone, so the second table record can be written before
    // the columns. This holds only if each column's Save writes exactly the bytes its
    // GetPackedDataSize reported; more would run into the second table record.
    char* data = record + records;
    void* second = data + packed;
    PcOdsWrite(&second, ODS_VIEW_TABLE_RECORD2, &TableFormat2, 1);
    char* record2 = static_cast<char*>(second);
    // Each column writes its fixed record, packed data and second record in one call and moves all
    // three cursors on, so the columns must be saved in index order.
    for (DWORD i = 0; i < count; ++i)
        Must(Columns[i]->Save(&record, &data, &record2));
    Must(CreateItem(QDString("$ViewFormat"), TYPE_VIEW_FORMAT, value.data(), size, 5, QDITEMOPTION_REPLACE, nullptr));
}
