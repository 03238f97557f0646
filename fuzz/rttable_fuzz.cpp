/*
 * rttable_fuzz.cpp: libFuzzer target for the editing of stored tables. The first byte says whether
 * the session's handler accepts damage and how many edits follow (bits 1 to 4); each edit is three
 * bytes (what, and two arguments), and the rest of the input is the value of one rich-text field.
 * Every table the parser built takes the edits (rows and columns inserted, appended and deleted,
 * margin, spacing, widths, shares, borders, outline, background, cell borders and spans). A field
 * that parsed without damage and is written back after its edits must parse again without damage.
 */
#include "rtfuzz.h"

namespace {

using qdfuzz::Edit;

void Apply(QDTableBody* table, const Edit& e)
{
    const DWORD a = e.a, b = e.b;
    switch (e.what % 20) {
    case 0: (void)table->InsertRows(a % 8, 1 + b % 4); break;
    case 1: (void)table->AppendRows(1 + b % 4); break;
    case 2: (void)table->DeleteRows(a % 8, 1 + b % 4); break;
    case 3: (void)table->InsertColumns(a % 8, 1 + b % 4); break;
    case 4: (void)table->AppendColumns(1 + b % 4); break;
    case 5: (void)table->DeleteColumns(a % 8, 1 + b % 4); break;
    case 6: (void)table->SetLeftMargin(a * 256 + b); break;
    case 7: (void)table->SetRowSpacing(a * 256 + b); break;
    case 8: (void)table->SetColumnSpacing(a * 256 + b); break;
    case 9: (void)table->SetColumnWidth(a % 8, b * 256); break;
    case 10: (void)table->SetFractionalColumnWidth(a % 8, b * 128); break;
    case 11: (void)table->SetAutomaticWidth(a & 1); break;
    case 12: (void)table->SetBorderStyle(a & 1 ? QDTABLEBORDERSTYLE_4 : b & 1 ? QDTABLEBORDERSTYLE_8 : QDTABLEBORDERSTYLE_2); break;
    case 13: (void)table->Outline(QDTABLEBORDERTYPE(a % 3)); break;
    case 14: (void)table->Outline(a & 1 ? QDTABLEBORDERSTYLE_4 : QDTABLEBORDERSTYLE_8); break;
    case 15: (void)table->SetBackgroundColor(WORD(a << 8 | b)); break;
    case 16: (void)table->SetTransparent(); break;
    case 17: (void)table->CheckTablePABDefinitions(1); break;
    case 18: (void)table->ResetPABIDs(); break;
    default: {
        QDTableCellBody* cell = table->GetTableCell(a % 8, b % 8);
        (void)cell->SetTopBorderType(QDTABLEBORDERTYPE(b % 3));
        (void)cell->SetLeftBorderWidth(a % 12);
        cell->SetCDTableCellRowSpan(char(b));
        break;
    }
    }
}

void EditTables(QDRTContainerBody* top, const std::vector<Edit>& edits)
{
    QDRTObject found;
    for (QDRESULT status = top->FindFirst(QDRTTYPE_TABLE, found); status == 0;
         status = top->FindNext(found, QDRTTYPE_TABLE, found)) {
        QDTable table(found);
        for (const Edit& e : edits) {
            try {
                Apply(table.GetTableBody(), e);
            } catch (QDRESULT) {
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bool accept = false;
    std::vector<Edit> edits;
    std::string value;
    if (!qdfuzz::EditInput(data, size, &accept, &edits, &value))
        return 0;
    std::string written;
    auto edit = [&](QDRTContainerBody* top) { EditTables(top, edits); };
    if (qdfuzz::ParseEdited(value, accept, edit, &written) && !written.empty() &&
        !qdfuzz::ParseEdited(written.substr(2), false, nullptr, nullptr))
        std::abort();
    return 0;
}
