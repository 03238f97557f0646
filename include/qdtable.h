/*
 * qdtable.h: tables in rich text. A table is a container whose children are its cells, row by row,
 * and its end record; each cell is a container of the records that follow its cell record. The
 * paragraph definition of a column lives in the column's cell of the first row, and the cells
 * below refer to it by its PAB id.
 */
#ifndef QDTABLE_H
#define QDTABLE_H

#include "pcrtext.h"
#include "qdpabdef.h"
#include "qdrtcont.h"

#include <utility>
#include <vector>

#define QDTABLE_MAX_ROWS 255u
#define QDTABLE_MAX_COLS 64u

class QDTable;
class QDTableBody;
class QDPABReference;

/* The border type of one side of a cell. */
enum QDTABLEBORDERTYPE : BYTE {
    QDTABLEBORDERTYPE_NONE = 0,
    QDTABLEBORDERTYPE_SINGLE = 1,
    QDTABLEBORDERTYPE_DOUBLE = 2,
};

/* The border style a table's begin record gives. */
enum QDTABLEBORDERSTYLE : BYTE {
    QDTABLEBORDERSTYLE_2 = 2,
    QDTABLEBORDERSTYLE_4 = 4,
    QDTABLEBORDERSTYLE_8 = 8,
};

/*
 * The number of one row of a table, shared by the cells of the row while the table keeps its cells
 * by place: rows that move are renumbered here, the cells below are not touched. Held by count;
 * one thread uses one table at a time, as everywhere in the object tree.
 */
class QDTableRowNumber {
public:
    QDTableRowNumber() = default;
    explicit QDTableRowNumber(DWORD number) : Shared(new Row{number, 1}) {}
    QDTableRowNumber(const QDTableRowNumber& other) : Shared(other.Shared)
    {
        if (Shared)
            ++Shared->Holders;
    }
    QDTableRowNumber(QDTableRowNumber&& other) noexcept : Shared(other.Shared) { other.Shared = nullptr; }
    QDTableRowNumber& operator=(QDTableRowNumber other) noexcept
    {
        std::swap(Shared, other.Shared);
        return *this;
    }
    ~QDTableRowNumber() { Reset(); }

    explicit operator bool() const { return Shared != nullptr; }
    DWORD Get() const { return Shared->Number; }
    void Set(DWORD number) { Shared->Number = number; }
    void Reset()
    {
        if (Shared && --Shared->Holders == 0)
            delete Shared;
        Shared = nullptr;
    }

private:
    struct Row {
        DWORD Number;
        DWORD Holders;
    };
    Row* Shared = nullptr;
};

/*
 * The body of a cell. Its row and column are kept with it, so that a table finds its cells without
 * reading every record; the row is the shared number of its row while it has one (JoinRow). The
 * record's row byte may lag behind a row that moved: it is brought up to date before anything
 * reads the record (RefreshRecord).
 */
class QDAPI QDTableCellBody : public QDRTContainerBody {
public:
    /* An empty cell with no record, as copying makes it. */
    QDTableCellBody();
    /* A new cell at that place of a table; AddTableCellRecord gives it its record and contents. */
    QDTableCellBody(DWORD row, DWORD column);
    /* Over a cell record the parser found; its row and column come from the record (thrown when
     * it cannot be read). */
    QDTableCellBody(WORD signature, WORD pool, DWORD offset, DWORD length);
    /* A cell of a new row: a copy of the record (of the column's cell in the first row) with its
     * own row and column; CreateTableCellBody fills it. A failed write is thrown. */
    QDTableCellBody(DWORD row, DWORD column, const CDTABLECELL& record);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDTABLECELLBODY; }
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* The text of the cell's children after its first paragraph mark. */
    QD_NODISCARD QDRESULT GetText(QDString* text) const override;
    QD_NODISCARD QDRESULT GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text) const override;
    /* A cell never gets records beside it in its table. */
    QD_NODISCARD QDRESULT InsertSiblingRecords(int, int, QDRTCursor*) override { return 0; }
    /* Neither tables nor cells go into a cell. */
    int IsInsertableType(QDRTTYPE type) const override;
    /* The cell's own style with the given style's alignment, indentation, spacing and hide-when
     * settings: margins and tabs stay the cell's. */
    QD_NODISCARD QDRESULT AdjustParagraphStyle(const QDParagraphStyle& style, QDParagraphStyle* out) const override;
    /* A definition of the cell, with the hide-when record right behind it, that makes the style;
     * named styles are not looked for. 0xC0000019 without a definition pointer. */
    QD_NODISCARD QDRESULT FindSameParagraphStyle(const QDParagraphStyle& style, QDPABDefinition* definition,
                                    QDPABStyleName* styleName, QDPABHide* hide) const override;
    /* Every reference of the cell from `first` to `last`, both included. */
    QD_NODISCARD QDRESULT ResetPABReferences(const QDRTObject& first, const QDRTObject& last, WORD id, WORD sourceID) override;

    DWORD GetRowIndex() const { return SharedRow ? SharedRow.Get() : Row; }
    DWORD GetColumnIndex() const { return Column; }
    /* The cell takes the shared number of the row it stands in (the number must be its row). */
    void JoinRow(const QDTableRowNumber& row)
    {
        SharedRow = row;
        RTObjectBodyFlags |= QDRTOBJECTBODY_RECORDLAGS;
    }
    /* A cell leaving its table keeps the row it stood in, whatever happens to the row later. */
    void LeaveRow()
    {
        if (!SharedRow)
            return;
        Row = SharedRow.Get();
        SharedRow.Reset();
    }
    /* Takes the cell out of its table; it keeps its row (LeaveRow). */
    QD_NODISCARD QDRESULT RemoveThis(int flag) override;
    QD_NODISCARD QDRESULT GetCDTableCell(CDTABLECELL* record) const;
    /* Writes the whole record and takes its row and column. */
    QD_NODISCARD QDRESULT SetCDRecord(CDTABLECELL& record);
    /* A new cell's record (single borders of width 1, no background) and its first paragraph:
     * mark, in the first row a definition with the margins moved in by `inset`, reference, empty
     * run. Throws 0xC00000BF unless left lies below right. */
    void AddTableCellRecord(DWORD left, DWORD right, DWORD fractionalWidth, DWORD inset);
    /* The same, for a table that knows the PAB id of the cell's column (0: looked up; a cell of
     * the first row always makes its own); the id the cell's reference took. */
    WORD AddCellRecord(DWORD left, DWORD right, DWORD fractionalWidth, DWORD inset, WORD columnID);
    /* The PAB id of the column: that of the first reference of the column's cell in the first row;
     * failures are thrown (0xC00000D2 for a cell outside a table). */
    WORD GetPABID() const;

    /* Borders: two bits of type and four of width a side. Reads that fail are thrown; a type above
     * double fails an assertion, a width above 10 gives 0xC00000D3. Setting a side to what it has
     * writes nothing. */
    QDTABLEBORDERTYPE GetLeftBorderType() const { return (QDTABLEBORDERTYPE)GetBorderType(0, 0x0003); }
    QDTABLEBORDERTYPE GetRightBorderType() const { return (QDTABLEBORDERTYPE)GetBorderType(2, 0x000C); }
    QDTABLEBORDERTYPE GetTopBorderType() const { return (QDTABLEBORDERTYPE)GetBorderType(4, 0x0030); }
    QDTABLEBORDERTYPE GetBottomBorderType() const { return (QDTABLEBORDERTYPE)GetBorderType(6, 0x00C0); }
    DWORD GetLeftBorderWidth() const { return GetBorderWidth(0, 0x000F); }
    DWORD GetRightBorderWidth() const { return GetBorderWidth(4, 0x00F0); }
    DWORD GetTopBorderWidth() const { return GetBorderWidth(8, 0x0F00); }
    DWORD GetBottomBorderWidth() const { return GetBorderWidth(12, 0xF000); }
    WORD GetBorderType(WORD shift, WORD mask) const;
    DWORD GetBorderWidth(WORD shift, WORD mask) const;
    QD_NODISCARD QDRESULT SetLeftBorderType(const QDTABLEBORDERTYPE type) { return SetBorderType(0, 0x0003, type); }
    QD_NODISCARD QDRESULT SetRightBorderType(const QDTABLEBORDERTYPE type) { return SetBorderType(2, 0x000C, type); }
    QD_NODISCARD QDRESULT SetTopBorderType(const QDTABLEBORDERTYPE type) { return SetBorderType(4, 0x0030, type); }
    QD_NODISCARD QDRESULT SetBottomBorderType(const QDTABLEBORDERTYPE type) { return SetBorderType(6, 0x00C0, type); }
    QD_NODISCARD QDRESULT SetBorderType(WORD shift, WORD mask, WORD type);
    QD_NODISCARD QDRESULT SetLeftBorderWidth(DWORD width) { return SetBorderWidth(0, 0x000F, width); }
    QD_NODISCARD QDRESULT SetRightBorderWidth(DWORD width) { return SetBorderWidth(4, 0x00F0, width); }
    QD_NODISCARD QDRESULT SetTopBorderWidth(DWORD width) { return SetBorderWidth(8, 0x0F00, width); }
    QD_NODISCARD QDRESULT SetBottomBorderWidth(DWORD width) { return SetBorderWidth(12, 0xF000, width); }
    QD_NODISCARD QDRESULT SetBorderWidth(WORD shift, WORD mask, DWORD width);
    /* The colour field whatever the cell shows; setting it makes the cell show it. */
    WORD GetBackgroundColor() const;
    QD_NODISCARD QDRESULT SetBackgroundColor(WORD color);
    /* Non-zero: the cell shows no background colour. */
    QD_NODISCARD QDRESULT SetTransparent(int transparent);
    /* Any byte is stored; 0xC000001D on a closed body and failed reads and writes are thrown. */
    void SetCDTableCellRowSpan(char span);
    void SetCDTableCellColumnSpan(char span);
    void SetCDTableCellFlags(char flags);

    /* The cell's edges in twips, as positions from the table's origin. */
    QD_NODISCARD QDRESULT GetLeftMargin(DWORD& left);
    QD_NODISCARD QDRESULT GetRightMargin(DWORD& right);
    QD_NODISCARD QDRESULT GetCellWidth(DWORD& width);
    /* Its share of the table's width, 28800 the whole; a failed read is thrown. */
    WORD GetFractionalWidth();

    /* ---- contents ---- */
    /* A cell of a new row: a paragraph mark, the given definition (taken over) or none, a
     * reference to it or to the column's, an empty run. */
    void CreateTableCellBody(QDPABDefinition* definition);
    void AddNewParagraph();
    void AddParagraphReference(const WORD pabid);
    void AddEmptyText();
    /* A new definition with those margins in the table's units; its PAB id. */
    WORD AddParagraphDefinition(const WORD left, const WORD right);
    /* The record of a new column definition with a new PAB id, which it returns. */
    WORD CreatePabDefCDRecord(WORD left, WORD right, CDPABDEFINITION& record);
    /* The units of the table around the cell (0xC00000D2, thrown, outside a table). */
    QDUNITS GetUnits() const;
    /* Only the cell's first definition and first reference count in these. */
    int HasPABDefinition(WORD& pabid);
    int CopyPABDef(QDPABDefinition* copy);
    int ContainsPABDef(WORD pabid);
    int ContainsPABRef(WORD pabid);
    /* 0xC00000D5, thrown, for a cell without a reference. */
    QD_NODISCARD QDRESULT GetPABReferencePABID(WORD& pabid);
    /* Right after the cell's first paragraph mark; whether it went in. */
    int InsertPABDef(QDPABDefinition& definition);
    /* A new definition with those margins behind the first mark, and the reference behind it
     * pointed at it. */
    QD_NODISCARD QDRESULT InsertParagraphDefinition(WORD left, WORD right);
    /* The definition goes right before the first reference (first row only). */
    QD_NODISCARD QDRESULT InsertParagraphDefinition(QDPABDefinition* definition);
    /* Takes the first definition out of the cell into `definition` (first row only). */
    QD_NODISCARD QDRESULT RemoveParagraphDefinition(QDPABDefinition* definition);
    /* The first definition and the first reference take the id; 0xD00000FD without a reference. */
    QD_NODISCARD QDRESULT SetPABID(WORD pabid);
    QD_NODISCARD QDRESULT ResetPABReferences(QDPABReference* start, QDPABReference* end, WORD pabid, WORD sourcePabid);

    /* ---- geometry ---- */
    /* 0xC00000C3 above 28800, nothing written. */
    QD_NODISCARD QDRESULT SetFractionalWidth(DWORD fraction);
    /* The share times the factor, rounded. */
    QD_NODISCARD QDRESULT SetFractionalWidth(const double& scale);
    /* The share the edges give in a table that wide, or 0 when not asked to compute it. */
    QD_NODISCARD QDRESULT SetFractionalWidth(int computeFraction, DWORD spacing, DWORD tableWidth);
    /* New edges: 0xC00000BF when inverted or beyond a stored position, 0xC00000C2 for 360 twips
     * or less, nothing changed then; in the first row the definition follows, `inset` inside. */
    QD_NODISCARD QDRESULT UpdateMarginsRightMargin(DWORD left, DWORD right, DWORD spacing, DWORD inset, DWORD tableWidth,
                                      int computeFraction);
    /* The cell at `position` with its width scaled; `position` moves past it and the spacing. */
    QD_NODISCARD QDRESULT UpdateMarginsScalar(DWORD& position, const double& scale, DWORD spacing, DWORD inset,
                                 DWORD tableWidth, int computeFraction);
    /* New edges after a change of spacing (the table has checked them); the first row's definition
     * follows, 0xD00000FD when there is none. */
    QD_NODISCARD QDRESULT UpdateHorizCellSpacing(DWORD left, DWORD right, DWORD inset);
    /* The first definition takes the margins; a cell without one gets one. */
    QD_NODISCARD QDRESULT UpdateParagraphDefinition(WORD left, WORD right);
    /* Only the sides on the table's outer edge keep their widths (take the type). */
    QD_NODISCARD QDRESULT SetBorderForTableOutline(DWORD lastColumn, DWORD lastRow);
    QD_NODISCARD QDRESULT SetBorderForTableOutline(DWORD lastColumn, DWORD lastRow, QDTABLEBORDERTYPE type);
    QD_NODISCARD QDRESULT SetAllBorderWidths(DWORD width);
    /* The cached index at once, then the record. */
    QD_NODISCARD QDRESULT ChangeRowIndex(DWORD row);
    QD_NODISCARD QDRESULT ChangeColumnIndex(DWORD column);
    /* The row number alone, without telling the table: for a table that moves rows of cells and
     * keeps its cells by place itself. The cell leaves the shared number of its old row; its record
     * follows when it is next read (RefreshRecord). */
    void ShiftToRow(DWORD row)
    {
        LeaveRow();
        Row = row;
        RTObjectBodyFlags |= QDRTOBJECTBODY_RECORDLAGS;
    }

protected:
    /* Writes the row the cell stands in into its record's row byte when it names another. */
    QD_NODISCARD QDRESULT RefreshRecord() override;

private:
    /* The whole record, a failed read thrown. */
    CDTABLECELL Record() const;
    /* Writes the record directly (spans and flags), a failure thrown. */
    void WriteRecordOrThrow(CDTABLECELL& record);

    /* Takes the place; a move tells the container, whose lookups by place go stale. */
    void MoveTo(DWORD row, DWORD column);
    /* The table around the cell (0xC00000D2, thrown, when it has none). */
    QDTableBody* TableOf() const;
    /* The first paragraph mark of the cell: before it there is no content of the cell. */
    QD_NODISCARD QDRESULT FirstMark(QDRTObject* mark) const;

    /* The row while the cell has no shared number (and what it keeps when it leaves one). */
    DWORD Row;
    DWORD Column;
    QDTableRowNumber SharedRow;
};

/* The handle of a cell. */
class QDAPI QDTableCell : public QDRTContainer {
public:
    QDTableCell() = default;
    QDTableCell(const QDTableCell& other) : QDRTContainer(other) {}
    QDTableCell(QDTableCellBody* body) : QDRTContainer(body) {}
    /* Throws 0xC0000021 unless the object is empty or a cell. */
    QDTableCell(const QDRTObject& object);
    QDTableCell& operator=(const QDTableCell& other);
    QDTableCell& operator=(const QDRTObject& other);
    QDTableCell& operator=(QDTableCellBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDTABLECELL; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;
    /* An empty cell handle gets no body of its own: 0xC000001E. */
    QD_NODISCARD QDRESULT Append(const QDString& text, int flag) override;
    QD_NODISCARD QDRESULT Append(const QDRichText& richText) override;
    QD_NODISCARD QDRESULT Append(const QDRTObject& object, QDRTObject* result) override;
    using QDRTContainer::Append;

    /* Both throw 0xC000001E on an empty handle. */
    QDTableCellBody* GetTableCellBody() const;
    DWORD GetRowIndex() const { return GetTableCellBody()->GetRowIndex(); }
    DWORD GetColumnIndex() const { return GetTableCellBody()->GetColumnIndex(); }
    QD_NODISCARD QDRESULT GetCDTableCell(CDTABLECELL* record) const;
    /* The table that holds the cell; 0xC00000D2 when it has none. */
    QD_NODISCARD QDRESULT GetTable(QDTable* table) const;

    /* Getters and the span and flag setters throw 0xC000001E on an empty handle; the border,
     * transparency and colour setters return it. */
    QDTABLEBORDERTYPE GetLeftBorderType() const { return GetTableCellBody()->GetLeftBorderType(); }
    QDTABLEBORDERTYPE GetRightBorderType() const { return GetTableCellBody()->GetRightBorderType(); }
    QDTABLEBORDERTYPE GetTopBorderType() const { return GetTableCellBody()->GetTopBorderType(); }
    QDTABLEBORDERTYPE GetBottomBorderType() const { return GetTableCellBody()->GetBottomBorderType(); }
    DWORD GetLeftBorderWidth() const { return GetTableCellBody()->GetLeftBorderWidth(); }
    DWORD GetRightBorderWidth() const { return GetTableCellBody()->GetRightBorderWidth(); }
    DWORD GetTopBorderWidth() const { return GetTableCellBody()->GetTopBorderWidth(); }
    DWORD GetBottomBorderWidth() const { return GetTableCellBody()->GetBottomBorderWidth(); }
    WORD GetBackgroundColor() const { return GetTableCellBody()->GetBackgroundColor(); }
    QD_NODISCARD QDRESULT SetLeftBorderType(const QDTABLEBORDERTYPE type);
    QD_NODISCARD QDRESULT SetRightBorderType(const QDTABLEBORDERTYPE type);
    QD_NODISCARD QDRESULT SetTopBorderType(const QDTABLEBORDERTYPE type);
    QD_NODISCARD QDRESULT SetBottomBorderType(const QDTABLEBORDERTYPE type);
    QD_NODISCARD QDRESULT SetLeftBorderWidth(DWORD width);
    QD_NODISCARD QDRESULT SetRightBorderWidth(DWORD width);
    QD_NODISCARD QDRESULT SetTopBorderWidth(DWORD width);
    QD_NODISCARD QDRESULT SetBottomBorderWidth(DWORD width);
    QD_NODISCARD QDRESULT SetTransparent(int transparent);
    QD_NODISCARD QDRESULT SetBackgroundColor(WORD color);
    void SetCDTableCellRowSpan(char span) { GetTableCellBody()->SetCDTableCellRowSpan(span); }
    void SetCDTableCellColumnSpan(char span) { GetTableCellBody()->SetCDTableCellColumnSpan(span); }
    void SetCDTableCellFlags(char flags) { GetTableCellBody()->SetCDTableCellFlags(flags); }

private:
    /* The body for a status operation: null (0xC000001E reported) on an empty handle. */
    QDTableCellBody* StatusBody(QDRESULT* status) const;
};

/*
 * The body of a table: its begin record, then its cells and its end record as children. The row
 * and column counts are those of its last cell.
 */
class QDAPI QDTableBody : public QDRTContainerBody {
public:
    /* An empty table with no record, as copying makes it. */
    QDTableBody();
    /* Over a table begin record the parser found; the counts follow from its cells at its end. */
    QDTableBody(WORD signature, WORD pool, DWORD offset, DWORD length);
    /* A table of that size without records yet (CreateTableBody makes them); throws 0xC00000C6
     * above 255 rows and 0xC00000C8 above 64 columns. */
    QDTableBody(DWORD rows, DWORD columns, QDUNITS units);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDTABLEBODY; }
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* The cells' texts, a tab after each cell but the last of its row, a line feed after each row
     * but the last. */
    QD_NODISCARD QDRESULT GetText(QDString* text) const override;
    QD_NODISCARD QDRESULT GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text) const override;
    /* A table stands behind a paragraph mark and is followed by a mark, a reference and a run. */
    QD_NODISCARD QDRESULT InsertSiblingRecords(int before, int after, QDRTCursor* cursor) override;
    /* Content goes into cells only: 0xC00000CD. */
    QD_NODISCARD QDRESULT Append(const QDString& text, int flag) override;
    QD_NODISCARD QDRESULT Append(const QDRichText& richText) override;
    QD_NODISCARD QDRESULT Append(const QDRTObject& object, QDRTObject* result) override;
    QD_NODISCARD QDRESULT SetValue(const QDString& text, int flag) override;
    /* A table holds no definitions of its own. */
    QD_NODISCARD QDRESULT FindSameParagraphStyle(const QDParagraphStyle& style, QDPABDefinition* definition,
                                    QDPABStyleName* styleName, QDPABHide* hide) const override;
    int IsInsertableType(QDRTTYPE type) const override;
    /* References are renumbered by the cells: 0xC0000006. */
    QD_NODISCARD QDRESULT ResetPABReferences(const QDRTObject& first, const QDRTObject& last, WORD id, WORD sourceID) override;

    DWORD GetRowCount() const { return Rows; }
    DWORD GetColumnCount() const { return Columns; }
    QDUNITS GetUnits() const { return Units; }
    /* The default resolves by the international settings. */
    void SetUnits(QDUNITS units);
    /* The counts from the last cell; 0xD00000FD (counts kept) without a cell. */
    QD_NODISCARD QDRESULT SetTableInfo();
    /* The cell at the place; 0xC00000C9 and 0xC00000CA out of range, 0xC0000024 when a
     * damaged table lacks it (all thrown). */
    QDTableCellBody* GetTableCell(DWORD row, DWORD column) const;
    /* The begin record and the cells with their first paragraphs, then the end record. */
    void CreateTableBody();
    QD_NODISCARD QDRESULT AddTableBeginRecord();

    QD_NODISCARD QDRESULT GetCDTableBegin(CDTABLEBEGIN* record) const;
    QD_NODISCARD QDRESULT GetCDTableEnd(CDTABLEEND* record) const;
    /* From the begin record, in twips; failures are thrown. */
    DWORD GetLeftMargin() const;
    DWORD GetColumnSpacing() const;
    DWORD GetRowSpacing() const;
    QDTABLEBORDERSTYLE GetBorderStyle() const;
    int GetAutomaticWidth() const;

    /* The counts and units of a body, and its type. */
    void Init(DWORD rows, DWORD columns, const QDUNITS units);
    /* The cell at the place, looked for from `from` on; 0xC00000CE for an empty cell, 0xC00000D0
     * for one of another table (all thrown). */
    QDTableCellBody* GetTableCell(QDTableCell& from, DWORD row, DWORD column);
    /* Widths from the first row, in twips; failures are thrown. */
    DWORD GetColumnWidth(DWORD column);
    DWORD GetFractionalColumnWidth(DWORD column);
    DWORD GetTableWidth();
    /* The factor that keeps the width when `count` columns as wide as `column` come in (go). */
    double GetAddCellScaler(DWORD tableWidth, DWORD column, DWORD count);
    double GetDeleteCellScaler(DWORD tableWidth, DWORD column, DWORD count);

    /* ---- rows and columns ---- */
    QD_NODISCARD QDRESULT InsertRows(DWORD start, DWORD count);
    QD_NODISCARD QDRESULT AppendRows(DWORD count);
    QD_NODISCARD QDRESULT DeleteRows(DWORD start, DWORD count);
    QD_NODISCARD QDRESULT InsertColumns(DWORD start, DWORD count);
    QD_NODISCARD QDRESULT AppendColumns(DWORD count);
    QD_NODISCARD QDRESULT DeleteColumns(DWORD start, DWORD count);

    /* ---- definitions shared with neighbouring tables ---- */
    /* Afterwards the table holds its own definitions under ids no other table uses, and a later
     * table that used this one's holds copies; `reset` zero skips the renumbering. */
    QD_NODISCARD QDRESULT CheckTablePABDefinitions(int reset);
    int HasPABDefinitions(WORD& id);
    QD_NODISCARD QDRESULT GetFirstPABReference(WORD& id);
    int ContainsPABDef(WORD id);
    int ContainsPABRef(WORD id);
    QD_NODISCARD QDRESULT CopyPABDefs(QDTable& from);
    QD_NODISCARD QDRESULT ResetAllTablePABIDs();
    QD_NODISCARD QDRESULT ResetPABIDs();
    /* 1 when a table before (after) this one in its container was put into `out`, 0 when there
     * is none; a failed search gives its status. */
    int FindPreviousTable(QDTable* out);
    int FindNextTable(QDTable* out);
    static int FindPreviousTable(const QDTable& table, QDTable* out);
    static int FindNextTable(const QDTable& table, QDTable* out);

    /* ---- layout, in twips ---- */
    /* Geometry changes work out every cell's new edges first and refuse a cell that would be
     * inverted (0xC00000BF) or too narrow (0xC00000C2) before anything is written. */
    QD_NODISCARD QDRESULT SetLeftMargin(DWORD margin);
    QD_NODISCARD QDRESULT SetRowSpacing(DWORD spacing);
    QD_NODISCARD QDRESULT SetColumnSpacing(DWORD spacing);
    QD_NODISCARD QDRESULT SetColumnWidth(DWORD column, DWORD width);
    QD_NODISCARD QDRESULT SetFractionalColumnWidth(DWORD column, DWORD width);
    QD_NODISCARD QDRESULT SetAutomaticWidth(int on);
    QD_NODISCARD QDRESULT SetBorderStyle(QDTABLEBORDERSTYLE style);
    QD_NODISCARD QDRESULT Outline(QDTABLEBORDERSTYLE style);
    QD_NODISCARD QDRESULT Outline(QDTABLEBORDERTYPE type);
    QD_NODISCARD QDRESULT SetBackgroundColor(WORD color);
    QD_NODISCARD QDRESULT SetTransparent();
    QD_NODISCARD QDRESULT UpdateHorizCellSpacing(DWORD oldSpacing, DWORD newSpacing, DWORD inset);

private:
    CDTABLEBEGIN Begin() const;
    /* The cells in order (each cell's next among the table's children). */
    QDTableCellBody* FirstCell() const;
    static QDTableCellBody* NextCellOf(const QDTableCellBody* cell);
    /* Applies one change to every cell in order; the first failure, thrown or returned, ends the
     * walk and is reported. */
    template <class Set>
    QD_NODISCARD QDRESULT EveryCell(Set set);
    /* A cell's planned edges: a geometry change works them all out and checks them before it
     * writes anything. */
    struct Edges {
        QDTableCellBody* cell;
        long long left;
        long long right;
    };
    QD_NODISCARD static QDRESULT CheckEdges(const std::vector<Edges>& planned, long long narrowest);
    /* The cells' edges once the spacing goes from `oldSpacing` to `newSpacing`, checked. */
    QD_NODISCARD QDRESULT SpacingEdges(DWORD oldSpacing, DWORD newSpacing, std::vector<Edges>* planned) const;
    /* Fills the cells by place from one walk of the children; when they stand exactly in place,
     * each row's cells take one shared number (RowNumbers). */
    void IndexCells() const;
    /* Takes `byPlace` as the cells by place of the table as it stands after an edit that kept
     * them: every cell once, row by row, in the order of the children, each row's cells sharing
     * the number of `rows` at that place. */
    void KeepCells(std::vector<QDTableCellBody*>&& byPlace, std::vector<QDTableRowNumber>&& rows);
    /* Whether the cells by place are filled for the table as it stands and hold every cell once,
     * in the order of the children (CellsExact). */
    bool CellsCurrent() const;

    DWORD Rows;
    DWORD Columns;
    QDUNITS Units;
    /* The cells by place, row by row: the one the walk from the nearer end would find, null
     * where none stands. Filled (CellsValid) only while the child list has made CellsChanges
     * changes, no cell has moved and the counts are CellsRows and CellsColumns; the children
     * then hold every body it names. */
    mutable std::vector<QDTableCellBody*> Cells;
    mutable unsigned long long CellsChanges = 0;
    mutable DWORD CellsRows = 0;
    mutable DWORD CellsColumns = 0;
    mutable bool CellsValid = false;
    /* Set by IndexCells when the children are exactly the cells of every place, row by row, each
     * once: the cells of a row then lie between those of the rows around it, so that moving rows
     * moves their places by whole rows. */
    mutable bool CellsExact = false;
    /* While the cells by place are current (CellsCurrent), the shared number of each row, which
     * every cell of the row holds: moving rows renumbers these, not the cells. */
    mutable std::vector<QDTableRowNumber> RowNumbers;
};

/* The handle of a table. */
class QDAPI QDTable : public QDRTContainer {
public:
    QDTable() = default;
    QDTable(const QDTable& other) : QDRTContainer(other) {}
    QDTable(QDTableBody* body) : QDRTContainer(body) {}
    /* Throws 0xC0000021 unless the object is empty or a table. */
    QDTable(const QDRTObject& object);
    /* A new table of no rich text yet, with its cells: 0xC000000B before the library is started,
     * 0xC0000019 for no rows or columns, 0xC00000C6 above 255 rows, 0xC00000C8 above 64 columns
     * (all thrown). */
    QDTable(DWORD rows, DWORD columns);
    QDTable& operator=(const QDTable& other);
    QDTable& operator=(const QDRTObject& other);
    QDTable& operator=(QDTableBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDTABLE; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;
    /* Content goes into cells only: 0xC00000CD, with or without a body. */
    QD_NODISCARD QDRESULT Append(const QDString& text, int flag) override;
    QD_NODISCARD QDRESULT Append(const QDRichText& richText) override;
    QD_NODISCARD QDRESULT Append(const QDRTObject& object, QDRTObject* result) override;
    using QDRTContainer::Append;

    /* These throw 0xC000001E on an empty handle; the cell lookup throws its failures. */
    QDTableBody* GetTableBody() const;
    DWORD GetRowCount() const { return GetTableBody()->GetRowCount(); }
    DWORD GetColumnCount() const { return GetTableBody()->GetColumnCount(); }
    QDTableCell operator()(DWORD row, DWORD column) const;
    QDUNITS GetUnits() const { return GetTableBody()->GetUnits(); }
    QDTABLEBORDERSTYLE GetBorderStyle() const { return GetTableBody()->GetBorderStyle(); }
    int GetAutomaticWidth() const { return GetTableBody()->GetAutomaticWidth(); }
    QD_NODISCARD QDRESULT GetCDTableBegin(CDTABLEBEGIN* record) const;
    QD_NODISCARD QDRESULT GetCDTableEnd(CDTABLEEND* record) const;
    void SetUnits(const QDUNITS units) { GetTableBody()->SetUnits(units); }

    /* Lengths in the table's units. */
    double GetLeftMargin() { return Convert(GetTableBody()->GetLeftMargin()); }
    double GetRowSpacing() { return Convert(GetTableBody()->GetRowSpacing()); }
    double GetColumnSpacing() { return Convert(GetTableBody()->GetColumnSpacing()); }
    double GetColumnWidth(DWORD column) { return Convert(GetTableBody()->GetColumnWidth(column)); }
    double GetFractionalColumnWidth(DWORD column) { return Convert(GetTableBody()->GetFractionalColumnWidth(column)); }
    DWORD GetTableWidth() { return GetTableBody()->GetTableWidth(); }
    double GetAddCellScaler(DWORD tableWidth, DWORD column, DWORD count)
    {
        return GetTableBody()->GetAddCellScaler(tableWidth, column, count);
    }
    double GetDeleteCellScaler(DWORD tableWidth, DWORD column, DWORD count)
    {
        return GetTableBody()->GetDeleteCellScaler(tableWidth, column, count);
    }
    /* To twips: 0xC0000019 below 0 or above 45 inches, 115 cm or 65535 twips; from twips. Both
     * throw 0xC0000024 for units that were never resolved. */
    DWORD Convert(const double& value);
    double Convert(DWORD twips);

    /* Rows and columns; 0xC000001E on an empty handle. */
    QD_NODISCARD QDRESULT InsertRows(DWORD start, DWORD count);
    QD_NODISCARD QDRESULT AppendRows(DWORD count);
    QD_NODISCARD QDRESULT DeleteRows(DWORD start, DWORD count);
    QD_NODISCARD QDRESULT InsertColumns(DWORD start, DWORD count);
    QD_NODISCARD QDRESULT AppendColumns(DWORD count);
    QD_NODISCARD QDRESULT DeleteColumns(DWORD start, DWORD count);

    /* Layout, lengths in the table's units; 0xC000001E on an empty handle. */
    QD_NODISCARD QDRESULT SetLeftMargin(const double& margin);
    QD_NODISCARD QDRESULT SetRowSpacing(const double& spacing);
    QD_NODISCARD QDRESULT SetColumnSpacing(const double& spacing);
    QD_NODISCARD QDRESULT SetColumnWidth(DWORD column, const double& width);
    QD_NODISCARD QDRESULT SetFractionalColumnWidth(DWORD column, const double& width);
    QD_NODISCARD QDRESULT SetAutomaticWidth(const int on);
    QD_NODISCARD QDRESULT SetBorderStyle(QDTABLEBORDERSTYLE style);
    QD_NODISCARD QDRESULT Outline(QDTABLEBORDERSTYLE style);
    QD_NODISCARD QDRESULT Outline(QDTABLEBORDERTYPE type);
    QD_NODISCARD QDRESULT SetBackgroundColor(WORD color);
    QD_NODISCARD QDRESULT SetTransparent();
    /* The cells' edges after the spacing went from `oldSpacing` to `newSpacing`, in twips. */
    QD_NODISCARD QDRESULT UpdateHorizCellSpacing(DWORD oldSpacing, DWORD newSpacing, DWORD inset);

private:
    /* The body for a status operation: null (0xC000001E reported) on an empty handle. */
    QDTableBody* StatusBody(QDRESULT* status) const;
};

#endif
