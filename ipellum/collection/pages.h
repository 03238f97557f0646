/*
 * pages.h: the entries of a view read page by page from one read snapshot of its file
 * (pages.cpp, with the threads of responses in threads.cpp).
 */
#ifndef IPELLUM_COLLECTION_PAGES_H
#define IPELLUM_COLLECTION_PAGES_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database.h"
#include "figures.h"
#include "keylist.h"
#include "rows.h"
#include "tree.h"
#include "viewdesign.h"

namespace ipellum::collection {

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
    PC_NODISCARD bool TakeSlot();

    /* Takes a new snapshot of the file's index of view (dropping the old one and what it read). */
    PC_NODISCARD STATUS Begin(const std::string& path, NOTEID view, const Design& design);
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
    int32_t MainsBefore(size_t segment) const
    {
        return threaded ? segments[segment].mainsBefore : segments[segment].first;
    }
    const Row& FirstMain(size_t segment);
    /* The entry of the row at a place. */
    int32_t EntryOfRow(int32_t place) const;
    /* The row at a place (0-based); an empty row, with failure set, when it cannot be read. */
    const Row& At(int32_t place);
    /* Segments that hold rows, with the place of each one's first row. */
    size_t Segments() const { return segments.size(); }
    int32_t FirstPlace(size_t segment) const { return segments[segment].first; }
    /* A segment's first row, read alone when the segment is not read yet (lookups narrow their
     * search by these). */
    const Row& First(size_t segment);
    /* Whether responses show under their documents (main topics are not every row). */
    bool Threaded() const { return threaded; }
    /* The place of the first row whose order key is at or after ord (Count() when none is):
     * from the one stored block of keys of the segment it falls in, read when a lookup first
     * reaches it and known to be current by the sum it is stamped with; else from the segment's
     * keys read whole and known to be its rows' by the segment's key sum; from the segment's rows
     * when neither holds. */
    int32_t PlaceOf(std::string_view ord);
    /* Every row of the snapshot, in order. */
    PC_NODISCARD STATUS ReadAll(std::vector<Row>* rows);
    /* Lets go of the snapshot: reads fail with failure from now on, until the next Begin. */
    void Abandon(STATUS status)
    {
        End();
        failure = status;
    }
    /* The note ids of every row of the snapshot. */
    PC_NODISCARD STATUS ReadIds(std::vector<NOTEID>* ids);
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
    /* One block of a segment's keys as the file keeps it, known to be current: how many of the
     * segment's keys (as its blocks hold them) come before it, and where its keys are among those
     * of the blocks read (BlockKeys::spans). It starts at its first key, or for the first block at
     * the segment's start: no bytes of its own. */
    struct Block {
        int32_t first = 0;
        uint32_t span = 0;  // its first key's span
        uint32_t size = 0;  // its keys
    };
    /* What a segment's blocks are known to hold in this snapshot: the sum and number of their
     * keys (the segment's, less the keys that joined it since they were written, with those that
     * left it), those changes, and the blocks read so far, in order of their starts, their keys
     * side by side in one run of bytes (each block read adds to it, no allocation of its own). */
    struct BlockKeys {
        uint64_t sum = 0;
        int32_t rows = 0;
        bool sound = true;  // false when the changes kept do not fit: the blocks cannot place a key alone
        std::vector<std::string> gone, joined;
        std::vector<Block> list;
        std::string bytes;                                 // the stored bytes of the blocks read
        std::vector<std::pair<uint32_t, uint32_t>> spans;  // where each of their keys is in bytes, and its length
        std::string_view Key(size_t span) const { return {bytes.data() + spans[span].first, spans[span].second}; }
        /* How many of a block's keys come before ord. */
        int32_t Before(const Block& block, std::string_view ord) const;
        /* Takes in the keys of one stored block after those held, with *sum the sum of their hashes;
         * false (and nothing taken in) when its bytes are not a whole list, or hold no key, or
         * its keys do not rise in order. */
        PC_NODISCARD bool Take(const void* data, size_t size, Block* block, uint64_t* sum);
        /* Takes out what was taken in after that many bytes and spans; false. */
        bool Drop(size_t bytesHeld, size_t spansHeld);
    };
    /* One segment of the snapshot, and what was read of it: 128 bytes in a 64-bit build (summed
     * fills the gap after the counts; the alignment pads the rest), so that the searches of a
     * place or a key among the segments step through them by a shift, not a multiply. */
    struct alignas(64) Segment {
        std::string start;   // the order key it begins at
        int32_t first = 0;   // the place of its first row
        int32_t rows = 0;
        int32_t mainsBefore = 0;  // main topics before it
        bool summed = false;
        uint64_t sum = 0;    // its rows' key sum, when summed
        std::unique_ptr<std::vector<Row>> loaded;  // its rows, when read
        std::unique_ptr<Row> head;                 // its first row read alone
        std::unique_ptr<KeyList> keys;             // its keys, when read whole
        std::unique_ptr<BlockKeys> blocks;         // its blocks of keys, when a lookup read some
        std::vector<int32_t> mainsIn;              // when read: its main topics (their places in it)
        uint64_t lastUse = 0;                      // when its rows or keys were last reached
    };
    static_assert(sizeof(void*) != 8 || sizeof(Segment) == 128, "segments are stepped through by a shift");
    /* Asserts what the segments read at Begin must be: in order, each holding rows, each
     * starting where the one before ends, together the snapshot's rows. */
    void CheckSegments() const;
    /* The segment that holds a place (0 <= place < count). */
    size_t SegmentOf(int32_t place) const;
    /* The order key the segment after one begins at; null for the last. */
    const std::string* NextStart(size_t segment) const
    {
        return segment + 1 < segments.size() ? &segments[segment + 1].start : nullptr;
    }
    PC_NODISCARD STATUS Load(size_t segment);
    /* The first row a query of a segment's start finds, read alone once (kept in heads). */
    const Row& Head(size_t segment, const char* query);
    /* Responses under their documents (threads.cpp). */
    int32_t PlaceOfMain(int32_t rank);
    /* The last segment whose main topics before it are at most rank. */
    size_t SegmentOfMain(int32_t rank) const;
    int32_t MainRank(int32_t place);
    const Thread* ThreadOf(int32_t place, int32_t* root);
    Node DocumentEntry(int32_t n, int32_t place, const Category* cat);
    PC_NODISCARD STATUS CountMains(size_t segment);
    PC_NODISCARD STATUS LoadCategories(size_t levels);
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
    std::vector<Segment> segments;     // in collection order
    size_t lastPlaced = 0;             // the segment PlaceOf found last
    /* A walk of a large view would otherwise keep every row it passed: the segments whose rows
     * (and keys) are held stay within a bound ("ViewSegmentCache"), the least recently used let
     * go when another is read. A row is only read through At, whose reference lasts until the
     * next read of another segment. */
    size_t mostSegments = 0;
    uint64_t uses = 0;
    std::vector<size_t> held, keysHeld;  // the segments whose rows, and whose keys, are held
    /* The rows of the segment let go last, kept for the next read of a segment to decode into:
     * a walk then reuses their vector and the bytes of their keys and summaries instead of
     * freeing one segment's rows and allocating the next's. Dropped at End. */
    std::unique_ptr<std::vector<Row>> spare;
    /* Keys are a tenth of a segment's rows or less, and lookups all over a large view meet a
     * segment for every one or two of them: 32 times as many segments keep their keys (2,048 by
     * default, the keys of half a million rows, some 16 MB at most), so that the lookups of a
     * view of a few hundred thousand rows read each segment's keys once. */
    size_t MostKeyLists() const { return mostSegments * 32; }
    /* Where the rows of the key changes kept beside the segments' blocks start, in order: a
     * segment with none from its start to the next reads its blocks alone. */
    std::vector<std::string> changed;
    void Hold(std::vector<size_t>& list, size_t segment, size_t most, bool keyList);
    const KeyList* KeysOf(size_t segment);
    /* The place of ord among a segment's rows from the one stored block it falls in (and the
     * next one when it falls after that block's last key); false when the blocks read do not
     * place it (a layout without their places, damage): the segment's keys are read whole. */
    bool PlaceFromBlocks(size_t segment, std::string_view ord, int32_t* place);
    /* The stored block of a segment that starts at or before key (after: the first that starts
     * after it), kept with those read before; null when there is none, or it is not known to be
     * current: stamped with the sum of the keys the segment's blocks hold now, placed within
     * them, its keys in order, within the segment, adding up to its own sum. */
    const Block* FetchBlock(size_t segment, std::string_view key, bool after);
    /* Where a block read starts. */
    std::string_view StartOf(size_t segment, const Block& block) const
    {
        return block.first == 0 ? std::string_view(segments[segment].start) : segments[segment].blocks->Key(block.span);
    }
    /* Whether keys are those of a segment's rows: as many, in order, within its bounds, and
     * adding up to its key sum. */
    bool KeysFit(const KeyList& keys, size_t segment) const;
    std::vector<Category> cats;        // categories in collection order
    std::vector<int32_t> catEntries;   // their entry numbers, for the search of CategoryAt
    std::vector<int32_t> top;          // the top-level categories
    std::vector<int32_t> kids;         // child categories (indexes into cats)
    std::vector<int32_t> lastLevel;    // the categories of the last level, in order
    // Responses under their documents: the rows of each thread follow its main topic.
    bool threaded = false;
    int32_t mains = 0;
    std::map<int32_t, Thread> threads;          // threads read, by their main topic's place
};

}  // namespace ipellum::collection

#endif
