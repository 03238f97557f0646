/*
 * viewdesign.h: a view's or folder's design as its index needs it: the columns, the sort keys,
 * the selection, and the reader of the stored design (design.cpp).
 */
#ifndef IPELLUM_COLLECTION_VIEWDESIGN_H
#define IPELLUM_COLLECTION_VIEWDESIGN_H

#include <cstddef>
#include <string>
#include <vector>

#include "database.h"

namespace ipellum::collection {

struct Column {
    std::string itemName;   // the internal name: the summary item of the column
    std::string formula;    // compiled code; empty for an item column
    std::string constant;   // stored value (type word first); empty for none
    WORD flags1 = 0;
    WORD flags2 = 0;
    bool categorized() const { return flags1 & 0x0002; }     // VIEW_COLUMN_FLAG_CATEGORY
    /* VIEW_COLUMN_FLAG2_TOTALS, what a category or the total entry shows of the documents below it:
     * 4 their sum, 8 their average, 12 the sum averaged over the entries one level down, 16 the sum
     * as a percentage of the entry above (the whole view at the top), 20 as a percentage of the
     * whole view. */
    WORD totals() const { return flags2 & 0x003C; }
    bool separate() const { return (flags2 & 0x0100) || categorized(); }  // VIEW_COLUMN_FLAG2_FLATTEN
};

struct SortKey {
    int column = 0;
    bool descending = false;
    bool caseless = false;
    bool accentless = false;
    bool categorized = false;
};

struct Design {
    bool folder = false;
    bool flat = false;              // responses are not shown as a hierarchy
    std::string selection;          // compiled selection formula; empty selects every document
    std::vector<Column> columns;
    std::vector<SortKey> keys;      // categorized keys first, then the other sorted ones
    std::vector<int> summary;       // the columns that give a summary item, in column order
    unsigned long long signature = 0;  // changes whenever anything the index depends on changes
    size_t categories() const;
};

/* Reads the design of a view or folder note. */
PC_NODISCARD STATUS LoadDesign(Database& db, NOTEID view, Design* design);

}  // namespace ipellum::collection

#endif
