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

#define QDTABLE_MAX_ROWS 255u
#define QDTABLE_MAX_COLS 64u

class QDTable;
class QDTableBody;

/* The border style a table's begin record gives. */
enum QDTABLEBORDERSTYLE : BYTE {
    QDTABLEBORDERSTYLE_2 = 2,
    QDTABLEBORDERSTYLE_4 = 4,
    QDTABLEBORDERSTYLE_8 = 8,
};

/*
 * The body of a cell. Its row and column are kept with it as they stand in its record, so that a
 * table finds its cells without reading every record.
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

    QDCLASSID GetClassID() const override { return QDCLASSID_QDTABLECELLBODY; }
    QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* The text of the cell's children after its first paragraph mark. */
    QDRESULT GetText(QDString* text) const override;
    QDRESULT GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text) const override;
    /* A cell never gets records beside it in its table. */
    QDRESULT InsertSiblingRecords(int, int, QDRTCursor*) override { return 0; }
    /* Neither tables nor cells go into a cell. */
    int IsInsertableType(QDRTTYPE type) const override;
    /* The cell's own style with the given style's alignment, indentation, spacing and hide-when
     * settings: margins and tabs stay the cell's. */
    QDRESULT AdjustParagraphStyle(const QDParagraphStyle& style, QDParagraphStyle* out) const override;
    /* A definition of the cell, with the hide-when record right behind it, that makes the style;
     * named styles are not looked for. 0xC0000019 without a definition pointer. */
    QDRESULT FindSameParagraphStyle(const QDParagraphStyle& style, QDPABDefinition* definition,
                                    QDPABStyleName* styleName, QDPABHide* hide) const override;
    /* Every reference of the cell from `first` to `last`, both included. */
    QDRESULT ResetPABReferences(const QDRTObject& first, const QDRTObject& last, WORD id, WORD sourceID) override;

    DWORD GetRowIndex() const { return Row; }
    DWORD GetColumnIndex() const { return Column; }
    QDRESULT GetCDTableCell(CDTABLECELL* record) const;
    /* Writes the whole record and takes its row and column. */
    QDRESULT SetCDRecord(CDTABLECELL& record);
    /* A new cell's record (single borders of width 1, no background) and its first paragraph:
     * mark, in the first row a definition with the margins moved in by `inset`, reference, empty
     * run. Throws 0xC00000BF unless left lies below right. */
    void AddTableCellRecord(DWORD left, DWORD right, DWORD fractionalWidth, DWORD inset);
    /* The PAB id of the column: that of the first reference of the column's cell in the first row;
     * failures are thrown (0xC00000D2 for a cell outside a table). */
    WORD GetPABID() const;

private:
    /* The table around the cell (0xC00000D2, thrown, when it has none). */
    QDTableBody* TableOf() const;
    /* The first paragraph mark of the cell: before it there is no content of the cell. */
    QDRESULT FirstMark(QDRTObject* mark) const;

    DWORD Row;
    DWORD Column;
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
    QDRESULT Append(const QDString& text, int flag) override;
    QDRESULT Append(const QDRichText& richText) override;
    QDRESULT Append(const QDRTObject& object, QDRTObject* result) override;
    using QDRTContainer::Append;

    /* Both throw 0xC000001E on an empty handle. */
    QDTableCellBody* GetTableCellBody() const;
    DWORD GetRowIndex() const { return GetTableCellBody()->GetRowIndex(); }
    DWORD GetColumnIndex() const { return GetTableCellBody()->GetColumnIndex(); }
    QDRESULT GetCDTableCell(CDTABLECELL* record) const;
    /* The table that holds the cell; 0xC00000D2 when it has none. */
    QDRESULT GetTable(QDTable* table) const;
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
    QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* The cells' texts, a tab after each cell but the last of its row, a line feed after each row
     * but the last. */
    QDRESULT GetText(QDString* text) const override;
    QDRESULT GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text) const override;
    /* A table stands behind a paragraph mark and is followed by a mark, a reference and a run. */
    QDRESULT InsertSiblingRecords(int before, int after, QDRTCursor* cursor) override;
    /* Content goes into cells only: 0xC00000CD. */
    QDRESULT Append(const QDString& text, int flag) override;
    QDRESULT Append(const QDRichText& richText) override;
    QDRESULT Append(const QDRTObject& object, QDRTObject* result) override;
    QDRESULT SetValue(const QDString& text, int flag) override;
    /* A table holds no definitions of its own. */
    QDRESULT FindSameParagraphStyle(const QDParagraphStyle& style, QDPABDefinition* definition,
                                    QDPABStyleName* styleName, QDPABHide* hide) const override;
    int IsInsertableType(QDRTTYPE type) const override;
    /* References are renumbered by the cells: 0xC0000006. */
    QDRESULT ResetPABReferences(const QDRTObject& first, const QDRTObject& last, WORD id, WORD sourceID) override;

    DWORD GetRowCount() const { return Rows; }
    DWORD GetColumnCount() const { return Columns; }
    QDUNITS GetUnits() const { return Units; }
    /* The default resolves by the international settings. */
    void SetUnits(QDUNITS units);
    /* The counts from the last cell; 0xD00000FD (counts kept) without a cell. */
    QDRESULT SetTableInfo();
    /* The cell at the place; 0xC00000C9 and 0xC00000CA out of range, 0xC0000024 when a
     * damaged table lacks it (all thrown). */
    QDTableCellBody* GetTableCell(DWORD row, DWORD column) const;
    /* The begin record and the cells with their first paragraphs, then the end record. */
    void CreateTableBody();
    QDRESULT AddTableBeginRecord();

    QDRESULT GetCDTableBegin(CDTABLEBEGIN* record) const;
    QDRESULT GetCDTableEnd(CDTABLEEND* record) const;
    /* From the begin record, in twips; failures are thrown. */
    DWORD GetLeftMargin() const;
    DWORD GetColumnSpacing() const;
    DWORD GetRowSpacing() const;
    QDTABLEBORDERSTYLE GetBorderStyle() const;
    int GetAutomaticWidth() const;

private:
    CDTABLEBEGIN Begin() const;

    DWORD Rows;
    DWORD Columns;
    QDUNITS Units;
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
    QDRESULT Append(const QDString& text, int flag) override;
    QDRESULT Append(const QDRichText& richText) override;
    QDRESULT Append(const QDRTObject& object, QDRTObject* result) override;
    using QDRTContainer::Append;

    /* These throw 0xC000001E on an empty handle; the cell lookup throws its failures. */
    QDTableBody* GetTableBody() const;
    DWORD GetRowCount() const { return GetTableBody()->GetRowCount(); }
    DWORD GetColumnCount() const { return GetTableBody()->GetColumnCount(); }
    QDTableCell operator()(DWORD row, DWORD column) const;
    QDUNITS GetUnits() const { return GetTableBody()->GetUnits(); }
    QDTABLEBORDERSTYLE GetBorderStyle() const { return GetTableBody()->GetBorderStyle(); }
    int GetAutomaticWidth() const { return GetTableBody()->GetAutomaticWidth(); }
    QDRESULT GetCDTableBegin(CDTABLEBEGIN* record) const;
    QDRESULT GetCDTableEnd(CDTABLEEND* record) const;
};

#endif
