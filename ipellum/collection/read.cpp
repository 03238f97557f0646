/*
 * read.cpp: the collection calls over the entries of a view: opening and updating a collection,
 * moving through its entries by the navigation codes, reading them with the fields a return mask
 * asks for, looking them up by keys, and the hits of a full-text search as the entries. It keeps
 * no rows (index.cpp does); its rule: no reply passes the 64 KB that one buffer may hold.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "collection.h"
#include "foreign.h"
#include "handles.h"
#include "pages.h"
#include "pccoll.h"
#include "pcidtab.h"
#include "pcmem.h"
#include "rows.h"
#include "tree.h"
#include "viewdesign.h"
#include "viewindex.h"

namespace ipellum::collection {

namespace {

constexpr int32_t kBefore = -1;  // the place before the first entry
constexpr int32_t kNone = -2;    // no entry
constexpr size_t kBufferLimit = 0xFFFF;

struct Collection {
    DBHANDLE db = NULLHANDLE;    // the database of the documents, where the index is kept
    std::filesystem::path file;  // set before the collection is in the table, never changed
    NOTEID view = 0;             // the view, or its key there when its design is in another database
    DBHANDLE designDb = NULLHANDLE;  // the database of that design, and the view's note id there
    NOTEID designView = 0;
    WORD flags = 0;
    IDTABLEHANDLE unread = NULLHANDLE;
    std::shared_ptr<const Tree> tree;
    // A view whose entries are its rows one after another (categories before their runs) reads
    // them from a snapshot of the file as navigation reaches them: tree then holds only the design.
    bool paged = false;
    std::unique_ptr<Pages> pages;
    // A full-text result: the hits in their order, with scores and their entries.
    bool hitMode = false;
    std::vector<NOTEID> hits;
    std::vector<WORD> scores;
    std::vector<int32_t> hitNodes;
    // What a lookup builds its keys in (used under the file's lock, as all of this state), kept
    // so that a run of lookups allocates nothing for them.
    std::vector<KeyValue> findKeys;
    std::string findMatch, findPast;
};

HandleTable<Collection>& Collections()
{
    static auto* table = new HandleTable<Collection>;
    return *table;
}

/* Moves and reads on one collection's state. */
class Reader {
public:
    Reader(const Collection& c, const COLLECTIONPOSITION& position)
        : c(c), tree(*c.tree), pages(c.paged ? c.pages.get() : nullptr), minLevel(position.MinLevel),
          maxLevel(position.MaxLevel)
    {
    }

    int32_t Count() const
    {
        return c.hitMode ? (int32_t)c.hits.size() : pages ? pages->Entries() : (int32_t)tree.nodes.size();
    }

    /* An entry; a paged view's are made from its counts (a document's id comes from its row,
     * see Id). */
    Node At(int32_t n) const { return pages ? pages->Entry(n) : tree.nodes[(size_t)n]; }
    NOTEID Id(int32_t n) const { return pages ? pages->Id(n) : tree.nodes[(size_t)n].id; }
    /* The row of a document entry. */
    const Row& RowOf(int32_t n) const
    {
        return pages ? pages->At(pages->Entry(n).row) : *tree.rows[(size_t)tree.nodes[(size_t)n].row];
    }
    size_t Children(int32_t node) const { return pages ? pages->Children(node) : tree.Children(node); }
    int32_t Child(int32_t node, size_t i) const { return pages ? pages->Child(node, i) : tree.Child(node, i); }
    /* The failure of reading a paged view's rows, once one was met. */
    STATUS Failure() const { return pages ? pages->failure : NOERROR; }

    int32_t Resolve(const COLLECTIONPOSITION& position) const
    {
        if (position.Level >= MAXTUMBLERLEVELS)
            return kNone;
        if (position.Level == 0 && position.Ordinal[0] == 0)
            return kBefore;
        if (c.hitMode)
            return position.Level == 0 && position.Ordinal[0] <= c.hits.size() ? (int32_t)position.Ordinal[0] - 1
                                                                               : kNone;
        int32_t node = -1;
        for (WORD i = 0; i <= position.Level; ++i) {
            DWORD ordinal = position.Ordinal[i];
            if (ordinal == 0 || ordinal > Children(node))
                return kNone;
            node = Child(node, ordinal - 1);
        }
        return node;
    }

    void Place(int32_t at, COLLECTIONPOSITION* position) const
    {
        if (c.hitMode) {
            position->Level = 0;
            position->Ordinal[0] = (DWORD)at + 1;
            return;
        }
        DWORD ordinals[MAXTUMBLERLEVELS];
        WORD depth = 0;
        for (int32_t n = at; n >= 0 && depth < MAXTUMBLERLEVELS;) {
            Node node = At(n);
            ordinals[depth++] = node.ordinal;
            n = node.parent;
        }
        position->Level = (WORD)(depth - 1);
        for (WORD i = 0; i < depth; ++i)
            position->Ordinal[i] = ordinals[depth - 1 - i];
    }

    bool Unread(int32_t at) const
    {
        if (!c.unread)
            return false;
        if (c.hitMode)
            return PcIdTableContains(c.unread, c.hits[(size_t)at]);
        return At(at).isDoc() && PcIdTableContains(c.unread, Id(at));
    }

    /* One move by a navigation code; kNone when it cannot be made. start is the entry the call
     * began at (the subtree of NAVIGATE_NEXT_DESCENDANT). */
    int32_t Step(WORD navigate, int32_t at, int32_t start) const
    {
        WORD code = navigate & NAVIGATE_MASK;
        if (c.hitMode)
            return StepHit(code, at);
        bool guardMin = navigate & NAVIGATE_MINLEVEL, guardMax = navigate & NAVIGATE_MAXLEVEL;
        int32_t count = Count();
        auto level = [&](int32_t n) { return At(n).level; };
        auto allowed = [&](int32_t n) { return n >= 0 && !(guardMin && level(n) < minLevel); };
        auto scan = [&](int direction, auto wanted) -> int32_t {
            for (int32_t n = at < 0 ? (direction > 0 ? 0 : -1) : at + direction; n >= 0 && n < count; n += direction) {
                if (guardMin && level(n) < minLevel)
                    return kNone;
                if (guardMax && level(n) > maxLevel)
                    continue;
                if (wanted(n))
                    return n;
            }
            return kNone;
        };
        auto any = [](int32_t) { return true; };
        auto node = [&](int32_t n) { return At(n); };
        auto isMain = [&](int32_t n) { return node(n).isDoc() && node(n).indent == 0; };
        if (at < 0 && code != NAVIGATE_NEXT && code != NAVIGATE_NEXT_DESCENDANT && code != NAVIGATE_CHILD &&
            code != NAVIGATE_NEXT_UNREAD && code != NAVIGATE_NEXT_MAIN && code != NAVIGATE_NEXT_CATEGORY &&
            code != NAVIGATE_NEXT_NONCATEGORY && code != NAVIGATE_NEXT_UNREAD_MAIN && code != NAVIGATE_NEXT_HIT)
            return kNone;
        auto peer = [&](int32_t n, long offset) -> int32_t {
            int32_t parent = node(n).parent;
            long place = offset == 0 ? 0 : offset == 1 << 20 ? (long)Children(parent) - 1
                                                             : (long)node(n).ordinal - 1 + offset;
            if (place < 0 || place >= (long)Children(parent))
                return kNone;
            return Child(parent, (size_t)place);
        };
        int32_t to = kNone;
        switch (code) {
        case NAVIGATE_CURRENT:
        case NAVIGATE_CURRENT_HIT:
            return at;
        case NAVIGATE_NEXT:
        case NAVIGATE_NEXT_HIT:
            return scan(1, any);
        case NAVIGATE_PREV:
        case NAVIGATE_PREV_HIT:
            return scan(-1, any);
        case NAVIGATE_PARENT:
            to = node(at).parent;
            break;
        case NAVIGATE_CHILD: {
            int32_t n = at + 1;
            if (n < count && node(n).parent == at && !(guardMax && level(n) > maxLevel))
                to = n;
            break;
        }
        case NAVIGATE_NEXT_PEER:
            to = peer(at, 1);
            break;
        case NAVIGATE_PREV_PEER:
            to = peer(at, -1);
            break;
        case NAVIGATE_FIRST_PEER:
            to = peer(at, 0);
            break;
        case NAVIGATE_LAST_PEER:
            to = peer(at, 1 << 20);
            break;
        case NAVIGATE_NEXT_UNREAD:
        case NAVIGATE_NEXT_UNREAD_HIT:
            return scan(1, [&](int32_t n) { return Unread(n); });
        case NAVIGATE_PREV_UNREAD:
        case NAVIGATE_PREV_UNREAD_HIT:
            return scan(-1, [&](int32_t n) { return Unread(n); });
        case NAVIGATE_MAIN: {
            if (!node(at).isDoc())
                return kNone;
            int32_t n = at;
            while (node(n).indent > 0 && node(n).parent >= 0)
                n = node(n).parent;
            to = n;
            break;
        }
        case NAVIGATE_NEXT_MAIN:
            return scan(1, isMain);
        case NAVIGATE_PREV_MAIN:
            return scan(-1, isMain);
        case NAVIGATE_NEXT_DESCENDANT: {
            int32_t end = start < 0 ? count : node(start).end;
            for (int32_t n = at < 0 ? 0 : at + 1; n < end; ++n)
                if (!(guardMax && level(n) > maxLevel))
                    return n;
            return kNone;
        }
        case NAVIGATE_NEXT_UNREAD_MAIN:
            return scan(1, [&](int32_t n) { return isMain(n) && Unread(n); });
        case NAVIGATE_PREV_UNREAD_MAIN:
            return scan(-1, [&](int32_t n) { return isMain(n) && Unread(n); });
        case NAVIGATE_NEXT_PARENT: {
            WORD from = level(at);
            return scan(1, [&](int32_t n) { return level(n) < from; });
        }
        case NAVIGATE_PREV_PARENT: {
            int32_t parent = node(at).parent;
            to = parent < 0 ? kNone : peer(parent, -1);
            break;
        }
        case NAVIGATE_NEXT_CATEGORY:
            return scan(1, [&](int32_t n) { return !node(n).isDoc(); });
        case NAVIGATE_PREV_CATEGORY:
            return scan(-1, [&](int32_t n) { return !node(n).isDoc(); });
        case NAVIGATE_NEXT_NONCATEGORY:
            return scan(1, [&](int32_t n) { return node(n).isDoc(); });
        case NAVIGATE_PREV_NONCATEGORY:
            return scan(-1, [&](int32_t n) { return node(n).isDoc(); });
        default:
            return kNone;
        }
        return allowed(to) ? to : kNone;
    }

    int32_t StepHit(WORD code, int32_t at) const
    {
        int32_t count = Count();
        switch (code) {
        case NAVIGATE_CURRENT:
        case NAVIGATE_CURRENT_HIT:
            return at;
        case NAVIGATE_NEXT:
        case NAVIGATE_NEXT_HIT:
            return at + 1 < count ? at + 1 : kNone;
        case NAVIGATE_PREV:
        case NAVIGATE_PREV_HIT:
            return at > 0 ? at - 1 : kNone;
        case NAVIGATE_NEXT_UNREAD:
        case NAVIGATE_NEXT_UNREAD_HIT:
            for (int32_t n = at + 1; n < count; ++n)
                if (Unread(n))
                    return n;
            return kNone;
        case NAVIGATE_PREV_UNREAD:
        case NAVIGATE_PREV_UNREAD_HIT:
            for (int32_t n = at - 1; n >= 0; --n)
                if (Unread(n))
                    return n;
            return kNone;
        default:
            return kNone;
        }
    }

    /* Appends the fields of one entry that the mask asks for. */
    void Append(std::string& out, int32_t at, DWORD mask, const COLLECTIONPOSITION& like) const
    {
        Node entry;
        const Node* node = nullptr;
        NOTEID id;
        DWORD siblings, children = 0, descendants = 0;
        WORD score = 0;
        if (c.hitMode) {
            id = c.hits[(size_t)at];
            siblings = (DWORD)c.hits.size();
            score = c.scores[(size_t)at];
            if (c.hitNodes[(size_t)at] >= 0)
                node = &tree.nodes[(size_t)c.hitNodes[(size_t)at]];
        } else {
            // A category's figures are found by its place in the tree: the tree's own node.
            entry = At(at);
            node = pages ? &entry : &tree.nodes[(size_t)at];
            id = Id(at);
            siblings = (DWORD)Children(node->parent);
            children = node->childCount;
            descendants = (DWORD)(node->end - at - 1);
        }
        auto put = [&](const void* p, size_t n) { out.append((const char*)p, n); };
        WORD zero = 0;
        if (mask & READ_MASK_NOTEID)
            put(&id, 4);
        if (mask & READ_MASK_UNUSED)
            put(&zero, 2);
        if (mask & READ_MASK_INDEXSIBLINGS)
            put(&siblings, 4);
        if (mask & READ_MASK_INDEXCHILDREN)
            put(&children, 4);
        if (mask & READ_MASK_INDEXDESCENDANTS)
            put(&descendants, 4);
        if (mask & READ_MASK_INDENTLEVELS) {
            WORD indent = node ? node->indent : 0;
            put(&indent, 2);
        }
        if (mask & READ_MASK_SCORE)
            put(&score, 2);
        if (mask & READ_MASK_INDEXUNREAD) {
            WORD unread = Unread(at) ? 1 : 0;
            put(&unread, 2);
        }
        if (mask & READ_MASK_INDEXPOSITION) {
            COLLECTIONPOSITION position = like;
            Place(at, &position);
            put(&position, 4 + 4 * ((size_t)position.Level + 1));
        }
        if (mask & READ_MASK_SUMMARY) {
            if (!node) {
                WORD empty[2] = {4, 0};
                put(empty, 4);
            } else if (node->isDoc())
                out += c.hitMode ? tree.rows[(size_t)node->row]->summary : RowOf(at).summary;
            else if (pages)
                out += pages->Summary(*tree.design, at);
            else
                out += CategorySummary(tree, *node);
        }
    }

private:
    const Collection& c;
    const Tree& tree;
    Pages* pages;
    BYTE minLevel, maxLevel;
};

/* ---- Lookup ---- */

int KindOrder(KeyValue::Kind kind)
{
    return (int)kind;
}

int CompareKey(const KeyValue& value, const KeyValue& key, const SortKey& sort, WORD flags)
{
    int order;
    if (value.kind != key.kind)
        order = KindOrder(value.kind) < KindOrder(key.kind) ? -1 : 1;
    else if (value.kind == KeyValue::Number)
        order = value.number < key.number ? -1 : value.number > key.number;
    else if (value.kind == KeyValue::Time)
        order = value.time < key.time ? -1 : value.time > key.time;
    else if (value.kind == KeyValue::Text)
        order = CompareText(value.text, key.text, sort.caseless || (flags & FIND_CASE_INSENSITIVE),
                            sort.accentless || (flags & FIND_ACCENT_INSENSITIVE), flags & FIND_PARTIAL);
    else
        order = 0;
    return sort.descending ? -order : order;
}

/* The leading bytes of the order key of every row that matches the keys, when a match is the same
 * as those bytes (true): the keys compare as the view sorts them (no partial text, no coarser
 * case or accent sensitivity than the sort key's), and no number is a zero (plus and minus zero
 * match but sort apart) or not a number. */
bool MatchBytes(const std::vector<KeyValue>& keys, const Design& design, WORD flags, std::string* bytes)
{
    if (flags & FIND_PARTIAL)
        return false;
    for (size_t k = 0; k < keys.size(); ++k) {
        const KeyValue& key = keys[k];
        const SortKey& sort = design.keys[k];
        if (key.kind == KeyValue::Text && (((flags & FIND_CASE_INSENSITIVE) && !sort.caseless) ||
                                           ((flags & FIND_ACCENT_INSENSITIVE) && !sort.accentless)))
            return false;
        if (key.kind == KeyValue::Number && !(key.number < 0 || key.number > 0))
            return false;
        AppendSortKeyBytes(*bytes, key, sort);
    }
    return true;
}

STATUS ReadKeys(const void* table, std::vector<KeyValue>* keys)
{
    auto* p = (const unsigned char*)table;
    WORD total, count;
    std::memcpy(&total, p, 2);
    std::memcpy(&count, p + 2, 2);
    if (total < 4 + 4u * count)
        return ERR_COLL_BAD_KEYS;
    size_t at = 4 + 4u * count;
    for (WORD i = 0; i < count; ++i) {
        WORD name, length;
        std::memcpy(&name, p + 4 + 4 * i, 2);
        std::memcpy(&length, p + 6 + 4 * i, 2);
        if (length < 2 || at + name + length > total)
            return ERR_COLL_BAD_KEYS;
        at += name;
        WORD type;
        std::memcpy(&type, p + at, 2);
        KeyValue key;
        const unsigned char* data = p + at + 2;
        size_t size = length - 2u;
        if (type == TYPE_TEXT) {
            key.kind = KeyValue::Text;
            key.text.assign((const char*)data, size);
        } else if (type == TYPE_NUMBER && size == 8) {
            key.kind = KeyValue::Number;
            std::memcpy(&key.number, data, 8);
        } else if (type == TYPE_TIME && size == 8) {
            TIMEDATE t;
            const void* cursor = data;
            PcOdsRead(&cursor, ODS_TIMEDATE, &t, 1);
            key.kind = KeyValue::Time;
            key.time = ((long long)(t.date & 0xFFFFFF) << 32) | t.time;
        } else
            return ERR_COLL_BAD_KEYS;
        at += length;
        keys->push_back(std::move(key));
    }
    return NOERROR;
}

/* The table is shared by the collections of every file: a short lock of its own, never held while
 * a file's lock is taken. A collection's state is used under the lock of its file, so that an
 * update of its index in another thread waits. */
std::mutex& CollectionsMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

Collection* Find(HCOLLECTION handle)
{
    std::lock_guard<std::mutex> guard(CollectionsMutex());
    return Collections().Find(handle);
}

StorageLock LockCollection(HCOLLECTION handle)
{
    Collection* c = Find(handle);
    if (c && c->designDb)
        return LockDatabases(c->db, c->designDb);  // its design is read from there when it updates
    return c ? LockDatabase(c->db) : StorageLock();
}

/* Takes the state an update of the index gave: a new snapshot of the file (its rows read whole
 * instead when every snapshot this process may hold is taken, or another writer left them without
 * the counts since the update committed). */
STATUS Adopt(Collection& c, Database& db, std::shared_ptr<const Tree> tree)
{
    if (db.access.enforced) {
        // The handle's user sees the documents it may read only: its rows are read whole and
        // those documents left out before the entries (and their counts) are made of them.
        std::vector<Row> rows;
        if (STATUS status = ReadRows(db, c.view, tree->design->keys.size(), &rows))
            return status;
        if (!rows.empty()) {
            auto [low, high] = std::minmax_element(rows.begin(), rows.end(),
                                                   [](const Row& a, const Row& b) { return a.id < b.id; });
            std::set<long long> hidden;
            bool none = false;
            if (STATUS status = HiddenDocuments(db, low->id, high->id, hidden, &none))
                return status;
            std::erase_if(rows, [&](const Row& row) { return none || hidden.count(row.id); });
        }
        c.tree = TreeOfRows(tree->design, std::move(rows));
        c.paged = false;
        return NOERROR;
    }
    if (!c.pages) {
        auto pages = std::make_unique<Pages>();
        if (pages->TakeSlot())
            c.pages = std::move(pages);
    }
    if (!c.pages) {
        // Every snapshot this process may hold is taken: the rows are read whole, as they stand.
        std::vector<Row> rows;
        if (STATUS status = ReadRows(db, c.view, tree->design->keys.size(), &rows))
            return status;
        c.tree = TreeOfRows(tree->design, std::move(rows));
        c.paged = false;
        return NOERROR;
    }
    STATUS status = c.pages->Begin(db.file.string(), c.view, *tree->design);
    if (!status && !c.pages->Paged()) {
        std::vector<Row> rows;
        status = c.pages->ReadAll(&rows);
        if (!status) {
            c.pages->End();
            c.tree = TreeOfRows(tree->design, std::move(rows));
            c.paged = false;
            return NOERROR;
        }
    }
    if (status) {
        c.pages->End();
        return status;
    }
    c.tree = std::move(tree);
    c.paged = true;
    return NOERROR;
}

/* Brings the index up to date and takes its state; a stored index found damaged on the way is
 * built again from the documents. */
STATUS Refresh(Collection& c, Database& db, WORD flags)
{
    DesignFrom design(c.designDb, c.designView, c.view);
    std::shared_ptr<const Tree> tree;
    STATUS status = UpdateIndex(db, c.view, flags, &tree);
    if (!status)
        status = Adopt(c, db, tree);
    if (status == ERR_COLL_BAD_INDEX) {
        if (STATUS failure = ForgetIndex(db, c.view))
            return failure;
        status = UpdateIndex(db, c.view, flags, &tree);
        if (!status)
            status = Adopt(c, db, tree);
    }
    return status;
}

/* A view of one database over the documents of another: its index is kept with the documents,
 * under the key of its design there. Folders keep their members with themselves: they show only
 * documents of their own database. */
STATUS OverOtherDatabase(Collection& c, DBHANDLE entrydb, Database& entries, Database& views)
{
    Design design;
    if (STATUS status = LoadDesign(views, c.view, &design))
        return status;
    if (design.folder)
        return ERR_COLL_DATABASE;
    NOTEID key = 0;
    if (STATUS status = ForeignKey(entries, views, c.view, &key))
        return status;
    c.designDb = c.db;
    c.designView = c.view;
    c.db = entrydb;
    c.file = entries.file;
    c.view = key;
    return NOERROR;
}

/* After a read of a paged view met damage: the stored index is built again at the next open or
 * update, and the call fails. */
STATUS ReadFailure(const Collection& c, STATUS failure)
{
    if (failure == ERR_COLL_BAD_INDEX)
        if (Database* db = FindDatabase(c.db))
            (void)ForgetIndex(*db, c.view);  // the damage is the status; a failed forget is rebuilt at the next check
    return failure;
}

/* A full-text result needs every entry: a paged view's rows are read whole from its snapshot. */
STATUS ReadWhole(Collection& c)
{
    if (!c.paged)
        return NOERROR;
    std::vector<Row> rows;
    if (STATUS status = c.pages->ReadAll(&rows))
        return ReadFailure(c, status);
    c.pages->End();
    c.tree = TreeOfRows(c.tree->design, std::move(rows));
    c.paged = false;
    return NOERROR;
}

}  // namespace

STATUS SetHits(HCOLLECTION handle, std::vector<NOTEID>& ids, std::vector<WORD>& scores)
{
    StorageLock lock = LockCollection(handle);
    Collection* c = Find(handle);
    if (!c)
        return ERR_COLL_INVALID_HANDLE;
    if (STATUS status = ReadWhole(*c))
        return status;
    std::unordered_map<NOTEID, int32_t> first;
    for (size_t i = 0; i < c->tree->nodes.size(); ++i)
        if (c->tree->nodes[i].isDoc())
            first.emplace(c->tree->nodes[i].id, (int32_t)i);
    c->hits.clear();
    c->scores.clear();
    c->hitNodes.clear();
    std::vector<NOTEID> kept;
    std::vector<WORD> keptScores;
    for (size_t i = 0; i < ids.size(); ++i) {
        auto found = first.find(ids[i]);
        if (found == first.end())
            continue;  // a document the view does not show is no hit of it
        kept.push_back(ids[i]);
        keptScores.push_back(i < scores.size() ? scores[i] : 0);
        c->hitNodes.push_back(found->second);
    }
    c->hits = kept;
    c->scores = keptScores;
    c->hitMode = true;
    ids = std::move(kept);
    scores = std::move(keptScores);
    return NOERROR;
}

bool CollectionDocuments(HCOLLECTION handle, std::vector<NOTEID>* ids)
{
    StorageLock lock = LockCollection(handle);
    Collection* c = Find(handle);
    if (!c)
        return false;
    if (c->paged)
        return c->pages->ReadIds(ids) == NOERROR;
    for (const Node& node : c->tree->nodes)
        if (node.isDoc())
            ids->push_back(node.id);
    return true;
}

void LetGoOfSnapshots(const std::filesystem::path& file)
{
    // Only the file of a collection may be looked at here: the rest of its state is used under
    // its own file's lock, which the caller holds only for this file.
    std::vector<HCOLLECTION> holding;
    {
        std::lock_guard<std::mutex> guard(CollectionsMutex());
        Collections().ForEach([&](WORD handle, Collection& c) {
            std::error_code error;
            if (std::filesystem::equivalent(c.file, file, error))
                holding.push_back(handle);
        });
    }
    for (HCOLLECTION handle : holding)
        if (Collection* c = Find(handle); c && c->paged)
            if (STATUS status = ReadWhole(*c))
                c->pages->Abandon(status);  // its reads fail with this until it is updated
}

}  // namespace ipellum::collection

using namespace ipellum;
using namespace ipellum::collection;

STATUS PcCollectionOpen(DBHANDLE viewdb, DBHANDLE entrydb, NOTEID viewid, WORD flags, IDTABLEHANDLE unread,
                        HCOLLECTION* retcollection, NOTEHANDLE*, const void*, const void*, IDTABLEHANDLE*)
{
    if (!retcollection)
        return ERR_COLL_NULL_ARGUMENT;
    *retcollection = 0;
    StorageLock lock = LockDatabases(viewdb, entrydb);
    Database* views = FindDatabase(viewdb);
    Database* entries = FindDatabase(entrydb);
    if (!views || !entries)
        return FindHandle(views ? entrydb : viewdb) ? ERR_DB_IS_DIRECTORY : ERR_DB_BAD_HANDLE;
    auto c = std::make_unique<Collection>();
    c->db = viewdb;
    c->file = views->file;
    c->view = viewid;
    c->flags = flags;
    if (views->file != entries->file)
        if (STATUS status = OverOtherDatabase(*c, entrydb, *entries, *views))
            return status;
    if (STATUS status = Refresh(*c, *FindDatabase(c->db), flags))
        return status;
    c->unread = unread;
    HCOLLECTION handle;
    {
        std::lock_guard<std::mutex> guard(CollectionsMutex());
        handle = Collections().Add(std::move(c));
    }
    if (!handle)
        return ERR_COLL_TOO_MANY;
    *retcollection = handle;
    return NOERROR;
}

STATUS PcCollectionClose(HCOLLECTION collection)
{
    StorageLock lock = LockCollection(collection);
    std::lock_guard<std::mutex> guard(CollectionsMutex());
    return Collections().Remove(collection) ? NOERROR : ERR_COLL_INVALID_HANDLE;
}

STATUS PcCollectionUpdate(HCOLLECTION collection)
{
    StorageLock lock = LockCollection(collection);
    Collection* c = Find(collection);
    if (!c)
        return ERR_COLL_INVALID_HANDLE;
    Database* db = FindDatabase(c->db);
    if (!db)
        return ERR_DB_BAD_HANDLE;
    if (STATUS status = Refresh(*c, *db, (WORD)(c->flags & ~(OPEN_REBUILD_INDEX | OPEN_NOUPDATE))))
        return status;
    c->hitMode = false;
    c->hits.clear();
    c->scores.clear();
    c->hitNodes.clear();
    return NOERROR;
}

STATUS VCXReadEntries(HCOLLECTION collection, COLLECTIONPOSITION* position, WORD skipnavigate, DWORD skipcount,
                      WORD returnnavigate, DWORD maxentries, DWORD returnmask, MEMHANDLE* retbuffer, WORD* retlength,
                      DWORD* retskipped, DWORD* retreturned, WORD* retsignal)
{
    if (retbuffer)
        *retbuffer = NULLHANDLE;
    if (retlength)
        *retlength = 0;
    if (retskipped)
        *retskipped = 0;
    if (retreturned)
        *retreturned = 0;
    if (retsignal)
        *retsignal = 0;
    if (!position)
        return ERR_COLL_NULL_ARGUMENT;
    StorageLock lock = LockCollection(collection);
    Collection* c = Find(collection);
    if (!c)
        return ERR_COLL_INVALID_HANDLE;
    Reader reader(*c, *position);
    int32_t start = reader.Resolve(*position);
    if (start == kNone)
        return ERR_COLL_NOT_FOUND;
    int32_t at = start;
    DWORD skipped = 0;
    while (skipped < skipcount) {
        int32_t next = reader.Step(skipnavigate, at, start);
        if (next < 0)
            break;
        if (next == at) {
            skipped = skipcount;  // a move that stays (current, first peer, ...) stays every time
            break;
        }
        at = next;
        ++skipped;
    }
    if (retskipped)
        *retskipped = skipped;
    // A skip that runs out reads nothing, unless asked to stop on the last entry it reached.
    bool reached = skipped == skipcount || (skipnavigate & NAVIGATE_CONTINUE) || maxentries == 0;
    if (STATUS failure = reader.Failure())
        return ReadFailure(*c, failure);
    if (!reached)
        return ERR_COLL_NOT_FOUND;
    if (maxentries == 0) {
        if (at >= 0)
            reader.Place(at, position);
        return NOERROR;
    }
    if (at < 0)
        return ERR_COLL_NOT_FOUND;

    std::string out;
    DWORD returned = 0;
    int32_t last = at;
    bool more = false;
    for (int32_t n = at; n >= 0;) {
        std::string entry;
        reader.Append(entry, n, returnmask, *position);
        if (out.size() + entry.size() > kBufferLimit) {
            more = true;
            break;
        }
        out += entry;
        last = n;
        if (++returned == maxentries) {
            more = reader.Step(returnnavigate, n, start) >= 0;
            break;
        }
        n = reader.Step(returnnavigate, n, start);
    }
    if (STATUS failure = reader.Failure())
        return ReadFailure(*c, failure);
    reader.Place(last, position);
    if (retreturned)
        *retreturned = returned;
    if (retsignal && more)
        *retsignal = SIGNAL_MORE_TO_DO;
    if (retlength)
        *retlength = (WORD)out.size();
    if (retbuffer && !out.empty()) {
        MEMHANDLE block = NULLHANDLE;
        if (STATUS status = PcMemAlloc(0, (DWORD)out.size(), &block))
            return status;
        std::memcpy(PcMemLock(block), out.data(), out.size());
        PcMemUnlock(block);
        *retbuffer = block;
    }
    return NOERROR;
}

STATUS PcCollectionFind(HCOLLECTION collection, const void* keys, WORD flags, COLLECTIONPOSITION* retposition,
                        DWORD* retcount)
{
    if (retcount)
        *retcount = 0;
    if (!keys || !retposition)
        return ERR_COLL_NULL_ARGUMENT;
    StorageLock lock = LockCollection(collection);
    Collection* c = Find(collection);
    if (!c)
        return ERR_COLL_INVALID_HANDLE;
    std::vector<KeyValue>& wanted = c->findKeys;
    wanted.clear();
    if (STATUS status = ReadKeys(keys, &wanted))
        return status;
    const Tree& tree = *c->tree;
    const Design& design = *tree.design;
    if (wanted.size() > design.keys.size())
        return ERR_COLL_TOO_MANY_KEYS;
    if (wanted.empty())
        return ERR_COLL_BAD_KEYS;
    Reader reader(*c, *retposition);
    // Main topics are in sort order: the matches are one run of them. The first main topics of a
    // paged view's segments narrow a search down to one segment.
    const std::vector<int32_t>& mains = tree.mains;
    size_t mainCount = c->paged ? (size_t)c->pages->Mains() : mains.size();
    auto mainAt = [&](size_t i) { return c->paged ? c->pages->EntryOfMain((int32_t)i) : mains[i]; };
    auto compare = [&](const Row& row) {
        // A row that could not be read (damage, which the reader's failure reports once the
        // search ends) has no values to compare.
        if (row.values.size() < wanted.size())
            return 0;
        for (size_t k = 0; k < wanted.size(); ++k)
            if (int order = CompareKey(row.values[k], wanted[k], design.keys[k], flags))
                return order;
        return 0;
    };
    // The first main topic for which before is false.
    auto bound = [&](auto beforeRow) {
        auto before = [&](size_t i) { return beforeRow(reader.RowOf(mainAt(i))); };
        size_t low = 0, high = mainCount;
        if (c->paged && c->pages->Segments()) {
            size_t lo = 0, hi = c->pages->Segments();
            while (lo < hi) {
                size_t mid = (lo + hi) / 2;
                // A segment with no main topic from its start on is after every one.
                if ((size_t)c->pages->MainsBefore(mid) < mainCount && beforeRow(c->pages->FirstMain(mid)))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            low = lo > 0 ? (size_t)c->pages->MainsBefore(lo - 1) + 1 : 0;
            high = lo < c->pages->Segments() ? (size_t)c->pages->MainsBefore(lo) : mainCount;
        }
        while (low < high) {
            size_t mid = (low + high) / 2;
            if (before(mid))
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    };
    size_t lower, upper;
    std::string& match = c->findMatch;
    std::string& past = c->findPast;
    match.clear();
    if (c->paged && !c->pages->Threaded() && MatchBytes(wanted, design, flags, &match)) {
        // The matches are the rows whose order keys begin with the keys' bytes: their places
        // come from the keys of the segments those bytes fall in, every row a main topic. Keys
        // that add up to their segment's key sum are its rows' keys in this snapshot, so no row
        // is read to place them; the rows are read, and any damage in them found, when the
        // entries found are read.
        lower = (size_t)c->pages->PlaceOf(match);
        past = match;  // into the buffer kept, which the end is made in and handed back
        upper = PrefixEnd(std::move(past), &past) ? (size_t)c->pages->PlaceOf(past) : mainCount;
    } else {
        lower = bound([&](const Row& row) { return compare(row) < 0; });
        upper = bound([&](const Row& row) { return compare(row) <= 0; });
    }
    if (STATUS failure = reader.Failure())
        return ReadFailure(*c, failure);
    size_t first, end;  // the run of matches
    switch (flags & FIND_COMPARE_MASK) {
    case FIND_LESS:
        first = 0, end = lower;
        break;
    case FIND_GREATER:
        first = upper, end = mainCount;
        break;
    case FIND_GREATER_OR_EQUAL:
        first = lower, end = mainCount;
        break;
    default:
        first = lower, end = upper;
        break;
    }
    if (first >= end)
        return ERR_COLL_NOT_FOUND;
    // The matches the caller gets are siblings: those next to the nearest end of the run.
    bool fromEnd = (flags & FIND_COMPARE_MASK) == FIND_LESS;
    size_t anchor = fromEnd ? end - 1 : first;
    int32_t parent = reader.At(mainAt(anchor)).parent;
    size_t count = 1;
    if (fromEnd)
        while (anchor >= first + count && reader.At(mainAt(anchor - count)).parent == parent)
            ++count;
    else
        while (anchor + count < end && reader.At(mainAt(anchor + count)).parent == parent)
            ++count;
    size_t place = (flags & FIND_COMPARE_MASK) == FIND_EQUAL || fromEnd ? anchor : anchor + count - 1;
    int32_t found = mainAt(place);
    // Keys that reach only part of the categories match a category: the answer is its first
    // child (which the caller lifts to the category), and the count its children.
    if ((flags & FIND_COMPARE_MASK) == FIND_EQUAL && wanted.size() < design.categories()) {
        int32_t category = found;
        while (category >= 0 && reader.At(category).level >= wanted.size())
            category = reader.At(category).parent;
        if (category >= 0) {
            found = reader.Child(category, 0);
            count = reader.At(category).childCount;
        }
    }
    retposition->MinLevel = 0;
    retposition->MaxLevel = MAXTUMBLERLEVELS - 1;
    reader.Place(found, retposition);
    if (retcount)
        *retcount = (DWORD)count;
    return NOERROR;
}
