/*
 * collection.h: the collection engine inside: a view's design as the index needs it, the rows
 * of its documents, the tree of entries built from them, and the index kept in the file.
 *
 * design.cpp reads the stored design, index.cpp computes rows, keeps them in the file and brings
 * them up to date from the changed notes, counts.cpp keeps the counts beside them (figures.cpp
 * the exact sums of the columns with totals among them), tree.cpp
 * arranges rows into entries (categories, responses), pages.cpp places the entries of a view read
 * page by page, read.cpp serves the Pc calls over either, folders.cpp keeps folder membership.
 */
#ifndef IPELLUM_COLLECTION_COLLECTION_H
#define IPELLUM_COLLECTION_COLLECTION_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "database.h"
#include "pccoll.h"

namespace ipellum::collection {

/* ---- Design ---- */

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
STATUS LoadDesign(Database& db, NOTEID view, Design* design);

/* ---- Rows ---- */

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
bool DecodeValues(const void* data, size_t size, std::vector<KeyValue>* values);
std::string EncodeKeyEnds(const std::vector<uint16_t>& ends);
std::vector<uint16_t> DecodeKeyEnds(const void* data, size_t size);
/* The first key after every key that begins with prefix; false when there is none (the prefix
 * is all 0xFF bytes). */
bool PrefixEnd(std::string prefix, std::string* end);

/* Collation bytes of a text for a sort key's sensitivity. */
std::string TextSortKey(const std::string& text, bool caseless, bool accentless);
/* Compares texts with the coarser of two sensitivities; partial compares only key's length. */
int CompareText(const std::string& value, const std::string& key, bool caseless, bool accentless, bool partial);

/* ---- Entries ---- */

struct Node {
    int32_t parent = -1;      // flat index of the parent, -1 at the top
    int32_t end = 0;          // one past the last descendant
    int32_t row = -1;         // the row of a document; for a category, the row that opened it
    int32_t kids = 0;         // where the children's flat indexes start in Tree::kids
    uint32_t childCount = 0;
    uint32_t ordinal = 0;     // 1-based place among its siblings
    uint16_t level = 0;
    uint16_t indent = 0;      // response depth
    uint16_t category = 0;    // for a category: its sort key + 1; kTotal for the total; 0 for a document
    NOTEID id = 0;
    static constexpr uint16_t kTotal = 0xFFFF;
    bool isDoc() const { return category == 0; }
};

/* The entries of a collection, in collection order (depth first). Immutable once built, so that
 * every collection keeps the state it was opened or updated with. */
struct Tree {
    std::shared_ptr<const Design> design;
    std::vector<RowRef> rows;       // every row, in sort order
    std::vector<RowChunk> chunks;   // where the rows live (with rows no longer in this tree)
    size_t unused = 0;              // rows in the chunks that this tree no longer has
    std::vector<Node> nodes;
    std::vector<int32_t> top;       // the top-level entries
    std::vector<int32_t> kids;      // children of each node, see Node::kids
    std::vector<int32_t> mains;     // main-topic document entries, in collection order
    std::vector<int> totalColumns;  // the columns with totals, and per entry their sums and counts
    std::vector<double> sums;
    std::vector<uint32_t> counts;
    size_t Children(int32_t node) const { return node < 0 ? top.size() : nodes[node].childCount; }
    int32_t Child(int32_t node, size_t i) const { return node < 0 ? top[i] : kids[nodes[node].kids + i]; }
};
std::shared_ptr<const Tree> BuildTree(std::shared_ptr<const Design> design, std::vector<RowRef> rows,
                                      std::vector<RowChunk> chunks, size_t unused);

/* ---- The index in the file ---- */

/* The tree of a view, brought up to date from the notes changed since the index was last
 * updated (built when there is none, or when the design changed). For a view whose entries are
 * its rows one after another, with categories before their runs and a total entry at the end
 * for totals (no responses under documents) *paged is set
 * and the tree holds only the design: the caller reads the rows from the file as it needs them,
 * through Pages. */
STATUS UpdateIndex(Database& db, NOTEID view, WORD flags, std::shared_ptr<const Tree>* tree);

/* Marks the stored index of a view as one to build again at its next open (damage was found). */
STATUS ForgetIndex(Database& db, NOTEID view);

/* ---- Responses shown under their documents (threads.cpp) ---- */

/* True when the design shows responses under their documents and its index keeps them in the
 * order they show in: each response once under every entry of its parent, its order key led by
 * the parent entry's, so the rows of a main topic's thread follow it in the table. Views with
 * totals keep their responses by their own keys and are arranged in memory. */
bool ThreadedDesign(const Design& design);

/* The responses of a threaded build, staged in a temporary table of the connection (on disk,
 * behind a small cache) while the main topics are sorted, then placed under each main topic as
 * the build writes it: the rows of a threaded index in the order they show in, without holding
 * them. A response whose parent the view does not show is left out, as is one below the deepest
 * level. */
class ResponseStage {
public:
    ResponseStage(Database& db, const Design& design);
    ~ResponseStage();
    ResponseStage(const ResponseStage&) = delete;
    ResponseStage& operator=(const ResponseStage&) = delete;
    /* Takes a response's own row (its keys, depth 0). */
    STATUS Add(const Row& response);
    /* Every response taken: they can be placed. */
    STATUS Ready();
    /* Calls place(row) for each entry below a main topic's entry, depth first, each response's
     * own responses right after it, siblings in their own order: as the index keeps them. */
    STATUS PlaceBelow(const Row& main, const std::function<STATUS(const Row&)>& place);
    /* Drops the staged table (the build's transaction would take it back too). */
    STATUS Drop();

private:
    STATUS Below(NOTEID id, const std::string& ord, const std::vector<uint16_t>& ends, uint16_t depth,
                 const std::function<STATUS(const Row&)>& place);
    Database& db;
    size_t keys, categories;
    bool made = false;
    std::vector<NOTEID> parents;  // the notes that have responses, sorted once Ready
};

/* Brings a threaded index up to date with the changed notes (live or not): their entries and
 * those below them leave, and each comes back under every entry of its parent the view shows,
 * with the responses below it from the documents. Counts are adjusted in the same transaction. */
STATUS UpdateThreads(Database& db, NOTEID view, const Design& design, const std::set<NOTEID>& changed);

/* The rows of the given documents that the view shows (selected, or members of a folder), each
 * document's in sort order; ids not live are passed over. */
STATUS ComputeDocuments(Database& db, NOTEID view, const Design& design, const std::vector<NOTEID>& ids,
                        std::vector<Row>* rows);

/* Writes rows of a view, each at its order key. */
STATUS WriteRows(Database& db, NOTEID view, const std::vector<Row>& rows);

/* A tree made from rows read in collection order. */
std::shared_ptr<const Tree> TreeOfRows(std::shared_ptr<const Design> design, std::vector<Row> rows);

/* Every stored row of a view, in collection order (one statement: one consistent read). */
STATUS ReadRows(Database& db, NOTEID view, size_t keys, std::vector<Row>* rows);

/* Decodes a stored row from the columns ord, parent, ends, vals, summary starting at first; false
 * when it does not have the shape the design's keys give rows. */
bool DecodeRow(const Statement& get, int first, size_t keys, Row* row);

/* ---- Figures of the columns with totals (figures.cpp) ---- */

/* An exact sum of doubles. Every finite double is a whole multiple of 2^-1074 below 2^1024, so a
 * two's-complement fixed-point integer with 1074 bits below the point and room above for 2^64 of
 * the largest holds any sum of them exactly: numbers can be added and taken away in any order
 * and the sum stays the same, bit for bit, rounded once when it is shown. Infinities and NaNs are
 * counted apart, so that taking one away leaves the finite sum as it was. */
class ExactSum {
public:
    void Add(double value, int sign = 1);
    void Add(const ExactSum& other, int sign = 1);
    /* The sum rounded to the nearest double (ties to even); +0 for nothing. */
    double Value() const;
    bool operator==(const ExactSum& other) const = default;
    /* The stored form: a few bytes, only the limbs that are not all zero or sign. */
    void Encode(std::string* out) const;
    bool Decode(const unsigned char*& p, const unsigned char* end);

private:
    static constexpr size_t kLimbs = 34;  // 2176 bits: 1074 below the point, 1024 + 64 + sign above
    void AddBits(uint64_t bits, size_t at, bool negative);
    uint64_t limbs[kLimbs] = {};
    long long positive = 0, negative = 0, nan = 0;  // infinities and NaNs
};

/* What a category, or the whole view, holds of one column with totals: the rows with a number
 * in it and the exact sum of their numbers. */
struct Figure {
    long long count = 0;
    ExactSum sum;
    bool operator==(const Figure& other) const = default;
};
using Figures = std::vector<Figure>;  // one per summary item with totals, in summary order
std::string EncodeFigures(const Figures& figures);
/* False when the bytes are not the figures of that many columns. */
bool DecodeFigures(const void* data, size_t size, size_t columns, Figures* figures);
/* A row's numbers (one or more per column), or takes them away (sign -1). */
void AddNumbers(Figures& figures, const Numbers& numbers, int sign);

/* The summary items (indexes into Design::summary) whose columns ask for totals. */
std::vector<int> TotalItems(const Design& design);
/* The numbers of a summary item table in the items with totals: for each item (its place in
 * items) holding a number or number list, every number it holds. */
void NumbersOf(const std::string& summary, const std::vector<int>& items, Numbers* numbers);
/* What an entry shows by its column's totals code: 4 the sum, 8 the average per row with a
 * number, 12 the sum over the entries one level down, 16 the sum as a percentage of the entry
 * above, 20 of the whole view; an average or percentage of nothing is 0. */
double ShownTotal(WORD kind, double sum, long long count, size_t below, double up, double whole);

/* Whether the file keeps the figures of a view with totals beside its counts (files from before
 * them do not, nor categories written by an earlier library). */
STATUS FiguresPresent(Connection& sql, NOTEID view, bool* present);

/* The figures of a paged view as its snapshot reads them: the whole view's, and each category's
 * in collection order, checked to nest as they are read (a category's are those of its
 * subcategories, the top level's the whole view's). */
class PagedFigures {
public:
    /* The whole view's figures of the snapshot (*present false when the file keeps none). */
    STATUS Begin(Connection& sql, NOTEID view, const Design& design, bool* present);
    void Clear();
    bool Any() const { return !items.empty(); }
    /* A category read at level, its stored figures at column of get; false for damage, and
     * *present false when it has none. */
    bool Open(const Statement& get, int column, bool* present);
    /* The innermost open category ends; last is whether it is of the last level (whose rows
     * are not in the file's figures). False when it does not nest. */
    bool Close(bool last);
    bool Finish(bool categories);
    /* What the c-th category (or the whole view, c < 0) shows in the t-th column with totals;
     * parent is the category above (-1 for the whole view), below the entries one level down. */
    double Shown(const Design& design, size_t t, int32_t c, int32_t parent, size_t below) const;
    std::vector<int> items;

private:
    Figures whole;
    std::vector<double> sums;          // per category and column, rounded
    std::vector<long long> counts;
    std::vector<Figures> own, under;   // the open categories' figures, and their children's
    Figures top;                       // the top level's
    bool complete = true;              // every figure read was there (else none is checked)
};

/* Summary of a category entry or the total (row null) read page by page: as KeySummary, with
 * shown[t] in the t-th item of items. */
std::string FigureSummary(const Design& design, const Row* row, uint16_t category, const std::vector<int>& items,
                          const std::vector<double>& shown);

/* ---- Stored counts ---- */

/* The index keeps, in the transactions that change its rows, the number of rows and of response
 * rows of each view, and its rows cut into segments of a few hundred along the collection order
 * (coll_segments: where each starts, how many rows it holds). A reader finds the row at any place
 * from the segments alone and reads only that segment. A categorized view also keeps, for every
 * category value at every level, the rows under it (coll_categories: the order key's bytes up to
 * the end of that category, its level, its rows), from which a reader places every entry. */
struct RowMark {
    std::string ord;   // the row's order key
    bool response = false;
    std::vector<uint16_t> cuts;  // where each category's bytes end in ord (categorized views)
    Numbers numbers;   // its numbers in the columns with totals (see NumbersOf)
};
/* The marks of rows, with the cuts of a design's first categories keys and the numbers of its
 * summary items with totals (TotalItems). */
RowMark MarkOf(const Row& row, size_t categories, const std::vector<int>& totals);
/* The counts of a view whose rows are all written anew, taken row by row in collection order, so
 * that a build holds no more of them than a segment's keys and the open categories: Begin drops
 * the counts kept, Add takes each row, Finish writes what is left and the whole view's counts. */
class CountsWriter {
public:
    CountsWriter(Connection& sql, NOTEID view, size_t categories, const std::vector<int>& totals);
    ~CountsWriter();
    CountsWriter(const CountsWriter&) = delete;
    CountsWriter& operator=(const CountsWriter&) = delete;
    STATUS Begin();
    STATUS Add(const RowMark& row);
    STATUS Finish();

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};
/* The counts made again from the stored rows (files whose index has none yet). */
STATUS RecountRows(Connection& sql, NOTEID view, size_t categories, const std::vector<int>& totals);
/* Counts after rows were taken out and put in (their order keys). */
STATUS AdjustCounts(Connection& sql, NOTEID view, size_t categories, const std::vector<RowMark>& removed,
                    const std::vector<RowMark>& added, const std::vector<int>& totals);
/* Whether the category counts of a categorized view agree with its row count (files whose
 * index has rows but no category counts yet do not). */
STATUS CategoriesAgree(Connection& sql, NOTEID view, size_t categories, long long rows, bool* agree);
/* The view's row and response counts; *present false when the file keeps none. */
STATUS ReadCounts(Connection& sql, NOTEID view, bool* present, long long* rows, long long* responses);
/* The order key of a stored row. */
std::string OrderKeyOf(const Row& row);
/* The collation bytes of one sort value as an order key holds them. */
std::string SortKeyBytes(const KeyValue& value, const SortKey& key);

/* The order keys of a segment's rows, in order, as the index keeps them beside the segment
 * (coll_keys, in blocks of a few dozen, each at the bound it starts at, the first at the
 * segment's start, with the keys that left and joined since kept apart in coll_key_changes):
 * each led by its length, seven bits a byte from the lowest, the high bit set on every byte but
 * the last. A lookup finds the place of a key among them without reading the segment's rows. */
std::string EncodeKeys(const std::vector<std::string>& ords);
/* A list of keys (as EncodeKeys makes them) with those that left it taken out and those that
 * joined it put in, each list in order, as the bytes of one list in *out (*count keys); false when
 * they do not fit the list as it was (a key that left it is not there, or one that joined it is,
 * or its keys are out of order): damage. */
bool SpliceKeys(std::string_view had, const std::string_view* removed, size_t removedCount,
                const std::string_view* added, size_t addedCount, std::string* out, size_t* count);
/* The changes of a segment's keys kept since its blocks were written (coll_key_changes: rows
 * from the segment's start up to next, usually one at its start): the keys that left the
 * blocks and those that joined the segment, each in order. *sound is false when they do not
 * decode, are out of order or outside the segment, or a key both left and joined (damage);
 * *kept (when asked) whether they are, if any, one row at the segment's start (as an update
 * leaves them). */
STATUS ReadKeyChanges(Connection& sql, NOTEID view, const std::string& start, const std::string* next,
                      std::vector<std::string>* gone, std::vector<std::string>* joined, bool* sound,
                      bool* kept = nullptr);
class KeyList {
public:
    /* Takes in the keys of a block after those already held; false when its bytes are not a
     * whole list. */
    bool Append(const void* data, size_t size);
    size_t Size() const { return spans.size(); }
    std::string_view Bytes() const { return bytes; }
    std::string_view operator[](size_t i) const { return {bytes.data() + spans[i].first, spans[i].second}; }
    /* How many keys come before ord. */
    size_t Before(std::string_view ord) const;

private:
    std::string bytes;
    std::vector<std::pair<uint32_t, uint32_t>> spans;  // where each key starts in bytes, and its length
};

/* The entries of a paged view as one read snapshot of the file sees them: its own connection
 * holds a read transaction from Begin to End, so that the rows stay as they were when the
 * collection was opened or updated, whatever other handles and processes write meanwhile.
 * Segments are read when navigation first reaches them and kept until the next Begin. Entries
 * are numbered in collection order as a tree's nodes are: in a categorized view each category
 * comes before its subcategories or rows, placed from the category counts alone. */
class Pages {
public:
    Pages() = default;
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;
    ~Pages();

    /* Takes one of the snapshot connections a process may hold (each holds three files open);
     * false when all are in use: the caller reads the rows whole instead. */
    bool TakeSlot();

    /* Takes a new snapshot of the file's index of view (dropping the old one and what it read). */
    STATUS Begin(const std::string& path, NOTEID view, const Design& design);
    void End();
    /* Whether the snapshot's rows can be read page by page: it has their counts and, with totals,
     * their figures (another writer of an earlier layout may have left it without them). */
    bool Paged() const { return counted && figured; }
    /* Rows, and entries (rows, categories and with totals the total entry at the end). */
    int32_t Count() const { return count; }
    int32_t Entries() const { return count + (int32_t)cats.size() + (Totalled() ? 1 : 0); }
    /* The summary of a category entry or the total. */
    std::string Summary(const Design& design, int32_t n);
    /* An entry as the tree would hold it (a document's id comes from its row: see Id). With
     * responses under their documents, a document entry reads the rows of its thread. */
    Node Entry(int32_t n);
    NOTEID Id(int32_t n);
    size_t Children(int32_t node);
    int32_t Child(int32_t node, size_t i);
    /* Main topics: how many, the entry of the i-th, how many come before a segment's start, and
     * the first at or after it (read alone when its segment is not read yet): lookups search
     * main topics and narrow their search by these. Every row is one in a view without
     * responses under its documents. */
    int32_t Mains() const { return threaded ? mains : count; }
    int32_t EntryOfMain(int32_t i);
    int32_t MainsBefore(size_t segment) const { return threaded ? mainsBefore[segment] : firsts[segment]; }
    const Row& FirstMain(size_t segment);
    /* The entry of the row at a place. */
    int32_t EntryOfRow(int32_t place) const;
    /* The row at a place (0-based); an empty row, with failure set, when it cannot be read. */
    const Row& At(int32_t place);
    /* Segments that hold rows, with the place of each one's first row. */
    size_t Segments() const { return firsts.size(); }
    int32_t FirstPlace(size_t segment) const { return firsts[segment]; }
    /* A segment's first row, read alone when the segment is not read yet (lookups narrow their
     * search by these). */
    const Row& First(size_t segment);
    /* Whether responses show under their documents (main topics are not every row). */
    bool Threaded() const { return threaded; }
    /* The place of the first row whose order key is at or after ord (Count() when none is):
     * from the keys the file keeps of the one segment it falls in, read when a lookup first
     * reaches it; from the segment's rows when the file keeps none for it. */
    int32_t PlaceOf(std::string_view ord);
    /* Reads the rows at the places first to last (those of them that are rows) from the file, each
     * found by its key, as a search of the rows would meet them: false, with failure set, when
     * one is not whole or not the row the segment's keys name there. A place found sound once is
     * not read again until the next snapshot. */
    bool CheckRows(int32_t first, int32_t last);
    /* Every row of the snapshot, in order. */
    STATUS ReadAll(std::vector<Row>* rows);
    /* Lets go of the snapshot: reads fail with failure from now on, until the next Begin. */
    void Abandon(STATUS status)
    {
        End();
        failure = status;
    }
    /* The note ids of every row of the snapshot. */
    STATUS ReadIds(std::vector<NOTEID>* ids);
    STATUS failure = NOERROR;

private:
    /* A category entry, in collection order. */
    struct Category {
        int32_t entry = 0;     // its entry number
        int32_t parent = -1;   // the entry of the category above it, -1 at the top
        int32_t end = 0;       // one past its last descendant
        int32_t firstRow = 0;  // the place of its first row
        int32_t kids = 0;      // where its child categories start in kids (not at the last level)
        uint32_t childCount = 0;
        uint32_t ordinal = 0;
        uint16_t level = 0;
        int32_t mainsBefore = 0;  // at the last level: the main topics of the categories before it
    };
    /* The entries of one main topic's thread, found from its rows in one pass: for each row, by
     * its place less the main topic's, its parent's, its ordinal, one past its last descendant,
     * and where its children start in kids. */
    struct Thread {
        std::vector<int32_t> parent, ordinal, end, first, kids;
    };
    STATUS Load(size_t segment);
    /* The first row a query of a segment's start finds, read alone once (kept in heads). */
    const Row& Head(size_t segment, const char* query);
    /* Responses under their documents (threads.cpp). */
    int32_t PlaceOfMain(int32_t rank);
    int32_t MainRank(int32_t place);
    const Thread* ThreadOf(int32_t place, int32_t* root);
    Node DocumentEntry(int32_t n, int32_t place, const Category* cat);
    STATUS CountMains(size_t segment);
    STATUS LoadCategories(size_t levels);
    /* Columns with totals add a total entry after every other, when there are rows. */
    bool Totalled() const { return figures.Any() && count > 0; }
    int32_t TotalEntry() const { return count + (int32_t)cats.size(); }
    Node Total() const;
    PagedFigures figures;
    bool figured = true;  // false when a view with totals has no figures in the snapshot
    /* The category whose entry is n or holds it (entries are after their category); -1 for none. */
    int32_t CategoryAt(int32_t n) const;
    Connection sql;
    bool slot = false, opened = false, reading = false, counted = false;
    NOTEID view = 0;
    size_t keys = 0;
    size_t levels = 0;
    int32_t count = 0;
    long long responses = 0;
    std::vector<std::string> starts;   // order key where each segment begins
    std::vector<int32_t> firsts;       // the place of each segment's first row
    std::vector<std::shared_ptr<std::vector<Row>>> loaded;
    std::vector<std::unique_ptr<Row>> heads;  // first rows read alone
    std::vector<std::unique_ptr<KeyList>> keyLists;  // segments' keys read
    /* A walk of a large view would otherwise keep every row it passed: the segments whose rows
     * (and keys) are held stay within a bound ("ViewSegmentCache"), the least recently used let
     * go when another is read. A row is only read through At, whose reference lasts until the
     * next read of another segment. */
    size_t mostSegments = 0;
    uint64_t uses = 0;
    std::vector<uint64_t> lastUse;       // per segment, when its rows were last reached
    std::vector<size_t> held, keysHeld;  // the segments whose rows, and whose keys, are held
    void Hold(std::vector<size_t>& list, size_t segment, size_t most, bool keyList);
    std::vector<bool> checked;  // the places whose rows CheckRows has read whole in this snapshot
    const KeyList* KeysOf(size_t segment);
    std::vector<Category> cats;        // categories in collection order
    std::vector<int32_t> catEntries;   // their entry numbers, for the search of CategoryAt
    std::vector<int32_t> top;          // the top-level categories
    std::vector<int32_t> kids;         // child categories (indexes into cats)
    std::vector<int32_t> lastLevel;    // the categories of the last level, in order
    // Responses under their documents: the rows of each thread follow its main topic.
    bool threaded = false;
    int32_t mains = 0;
    std::vector<int32_t> mainsBefore;           // main topics before each segment
    std::vector<std::vector<int32_t>> mainsIn;  // each read segment's main topics (their places in it)
    std::map<int32_t, Thread> threads;          // threads read, by their main topic's place
};

/* Summary of a category entry of a view without totals: the items of every document entry, only
 * its own column filled from the category's first row. */
std::string KeySummary(const Design& design, const Row& row, uint16_t category);

/* Whether a folder_docs row `f` read as a member (f.member <> 0) is one the engine could have
 * written: a note id that fits a NOTEID, the member mark 1. Selected with the row (spliced into
 * the engine's SQL), so that a damaged row fails the read with ERR_DB_DAMAGED rather than lose
 * the member or name another note. */
#define FOLDER_MEMBER_SOUND "(typeof(f.note_id) = 'integer' AND f.note_id BETWEEN 1 AND 4294967295 AND f.member IS 1)"

/* An item table: the lengths of every item, then each item's name and value. Items that would
 * take it past what one read buffer holds are left out. */
std::string SummaryTable(const std::vector<std::pair<std::string, std::string>>& items);

/* Summary of a category entry: the items of every document entry, only its own column filled. */
std::string CategorySummary(const Tree& tree, const Node& node);

/* The collections of this process that read a file page by page read their rows whole and let go
 * of their snapshots, which would keep a checkpoint from emptying the file's log (compacting).
 * Called under the file's lock. */
void LetGoOfSnapshots(const std::filesystem::path& file);

/* ---- Views over the documents of another database (foreign.cpp) ---- */

/* The key in the file of the documents (entries) under which the index of a view of another
 * database (views) is kept: the same for the same design each time, never a note id of the file. */
STATUS ForeignKey(Database& entries, Database& views, NOTEID view, NOTEID* key);
/* While one lives, the design of key is read from the view of the database views (on this
 * thread; a null handle changes nothing). */
class DesignFrom {
public:
    DesignFrom(DBHANDLE views, NOTEID view, NOTEID key);
    ~DesignFrom();
    DesignFrom(const DesignFrom&) = delete;
    DesignFrom& operator=(const DesignFrom&) = delete;

private:
    const void* saved = nullptr;
    const void* own = nullptr;
};
/* Whether the design of key is read from another database, and from which view there (*views is
 * null when that database is no longer open). */
bool DesignSource(NOTEID key, Database** views, NOTEID* view);

/* The folders of a database that hold a document (folders.cpp), in note-id order: what moving the
 * document to another folder takes it out of. */
STATUS FoldersHolding(DBHANDLE handle, NOTEID document, std::vector<NOTEID>* folders);

/* Full-text hits become the collection's entries (fulltext.cpp). */
/* Only the hits the view shows are kept; ids and scores are cut to them. */
STATUS SetHits(HCOLLECTION collection, std::vector<NOTEID>& ids, std::vector<WORD>& scores);
/* The document ids of a collection, for restricting a search to them; false for no collection. */
bool CollectionDocuments(HCOLLECTION collection, std::vector<NOTEID>* ids);

}  // namespace ipellum::collection

#endif
