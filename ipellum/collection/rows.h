/*
 * rows.h: the rows of a view's documents: their sort values and keys, the chunks trees
 * share them in, the stored form of their values, and text collation for sort keys.
 */
#ifndef IPELLUM_COLLECTION_ROWS_H
#define IPELLUM_COLLECTION_ROWS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database.h"

namespace ipellum::collection {

/* One sort value, as lookups compare it. */
struct KeyValue {
    enum Kind : uint8_t { None = 0, Number = 1, Time = 2, Text = 3 };
    Kind kind = None;
    double number = 0;
    long long time = 0;  // Julian day << 32 | hundredths
    std::string text;
};

/* One document entry: a document, or one of its entries when a category or separated column holds
 * several values. */
struct Row {
    NOTEID id = 0;
    NOTEID parent = 0;     // the document it responds to; 0 for a main topic
    uint32_t seq = 0;      // which of the document's entries
    uint16_t depth = 0;    // a response shown under its document: how far below its main topic
    std::string key;       // collation bytes of the sort keys, compared as bytes
    std::vector<uint16_t> keyEnds;   // where each sort key's bytes end in key
    std::vector<KeyValue> values;    // the sort values in key order
    std::string summary;   // ITEM_TABLE of the summary items
};
/* Rows live in chunks that trees share: an update adds a chunk for its new rows and leaves the
 * old ones as they are, so that a new tree costs no more than copying the references. */
using RowChunk = std::shared_ptr<const std::vector<Row>>;
/* A row with the ids that arranging and updating the rows look at kept inline, so that passes
 * over every row of a large view stay in one array. */
struct RowRef {
    NOTEID id = 0;
    NOTEID parent = 0;
    const Row* row = nullptr;
    RowRef() = default;
    explicit RowRef(const Row& r) : id(r.id), parent(r.parent), row(&r) {}
    const Row* operator->() const { return row; }
    const Row& operator*() const { return *row; }
};
bool RowBefore(const Row& a, const Row& b);
/* A row's numbers in the columns with totals: (the column's place among them, a number). */
using Numbers = std::vector<std::pair<uint16_t, double>>;

std::string EncodeValues(const std::vector<KeyValue>& values);
PC_NODISCARD bool DecodeValues(const void* data, size_t size, std::vector<KeyValue>* values);
std::string EncodeKeyEnds(const std::vector<uint16_t>& ends);
std::vector<uint16_t> DecodeKeyEnds(const void* data, size_t size);
/* The first key after every key that begins with prefix; false when there is none (the prefix
 * is all 0xFF bytes). */
PC_NODISCARD bool PrefixEnd(std::string prefix, std::string* end);

/* Collation bytes of a text for a sort key's sensitivity; the same put at the end of out. */
std::string TextSortKey(const std::string& text, bool caseless, bool accentless);
void AppendTextSortKey(std::string& out, const std::string& text, bool caseless, bool accentless);
/* Compares texts with the coarser of two sensitivities; partial compares only key's length. */
int CompareText(const std::string& value, const std::string& key, bool caseless, bool accentless, bool partial);

}  // namespace ipellum::collection

#endif
