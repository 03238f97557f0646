/*
 * fulltext.cpp: the full-text index of a database (FTS5 tables in its file, fed from the text and
 * rich-text items of its documents and brought up to date from the notes changed since the last
 * update) and the searches over it, with their result blocks. It parses no query (ftquery.cpp
 * does); its rule: the index is changed only inside a write transaction of its file.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "collection.h"
#include "checksum.h"
#include "database.h"
#include "fulltext.h"
#include "handles.h"
#include "idtable.h"
#include "memory.h"
#include "item.h"
#include "pcft.h"
#include "pcidtab.h"
#include "pcmem.h"
#include "pcrtext.h"
#include "richtext.h"
#include "settings.h"

namespace ipellum {

namespace {

/* The statements of one of the two index tables (words as written, or word stems). */
struct FtTable {
    const char* insert;
    const char* remove;
    const char* exists;
    const char* clear;
    const char* search;  // with each hit's header (NOTE_ROW_COLUMNS from column 2), stubs too
    const char* expand;
    const char* match;  // search without the notes: when no hit can be a deleted note, nor needs a date
};

const FtTable kWords = {
    "INSERT INTO ft_words (rowid, body, fields) VALUES (?1, ?2, ?3)",
    "DELETE FROM ft_words WHERE rowid = ?1",
    "SELECT 1 FROM ft_words WHERE rowid = ?1",
    "DELETE FROM ft_words",
    "SELECT ft_words.rowid, bm25(ft_words), " NOTE_ROW_COLUMNS " FROM ft_words"
    " JOIN notes n ON n.note_id = ft_words.rowid WHERE ft_words MATCH ?1",
    "SELECT term FROM ft_words_terms WHERE col = ?1 AND term >= ?2 AND term < ?3 AND term GLOB ?4 LIMIT ?5",
    "SELECT rowid, bm25(ft_words) FROM ft_words WHERE ft_words MATCH ?1",
};

const FtTable kStems = {
    "INSERT INTO ft_stems (rowid, body, fields) VALUES (?1, ?2, ?3)",
    "DELETE FROM ft_stems WHERE rowid = ?1",
    "SELECT 1 FROM ft_stems WHERE rowid = ?1",
    "DELETE FROM ft_stems",
    "SELECT ft_stems.rowid, bm25(ft_stems), " NOTE_ROW_COLUMNS " FROM ft_stems"
    " JOIN notes n ON n.note_id = ft_stems.rowid WHERE ft_stems MATCH ?1",
    "SELECT term FROM ft_stems_terms WHERE col = ?1 AND term >= ?2 AND term < ?3 AND term GLOB ?4 LIMIT ?5",
    "SELECT rowid, bm25(ft_stems) FROM ft_stems WHERE ft_stems MATCH ?1",
};

/* The field tables: every document's words again in "body" and tagged with their item's name in
 * "fields", made the first time a query names a field and kept up to date from then on, so that
 * an index nobody asks field queries of holds each word once. */
const FtTable kWordsFields = {
    "INSERT INTO ft_words_fields (rowid, body, fields) VALUES (?1, ?2, ?3)",
    "DELETE FROM ft_words_fields WHERE rowid = ?1",
    "SELECT 1 FROM ft_words_fields WHERE rowid = ?1",
    "DELETE FROM ft_words_fields",
    "SELECT ft_words_fields.rowid, bm25(ft_words_fields), " NOTE_ROW_COLUMNS " FROM ft_words_fields"
    " JOIN notes n ON n.note_id = ft_words_fields.rowid WHERE ft_words_fields MATCH ?1",
    "SELECT term FROM ft_words_fields_terms WHERE col = ?1 AND term >= ?2 AND term < ?3 AND term GLOB ?4 LIMIT ?5",
    "SELECT rowid, bm25(ft_words_fields) FROM ft_words_fields WHERE ft_words_fields MATCH ?1",
};

const FtTable kStemsFields = {
    "INSERT INTO ft_stems_fields (rowid, body, fields) VALUES (?1, ?2, ?3)",
    "DELETE FROM ft_stems_fields WHERE rowid = ?1",
    "SELECT 1 FROM ft_stems_fields WHERE rowid = ?1",
    "DELETE FROM ft_stems_fields",
    "SELECT ft_stems_fields.rowid, bm25(ft_stems_fields), " NOTE_ROW_COLUMNS " FROM ft_stems_fields"
    " JOIN notes n ON n.note_id = ft_stems_fields.rowid WHERE ft_stems_fields MATCH ?1",
    "SELECT term FROM ft_stems_fields_terms WHERE col = ?1 AND term >= ?2 AND term < ?3 AND term GLOB ?4 LIMIT ?5",
    "SELECT rowid, bm25(ft_stems_fields) FROM ft_stems_fields WHERE ft_stems_fields MATCH ?1",
};

/* Made in the file when first needed (files from before the field tables have none). */
const char* const kCreateFieldTables[] = {
    "CREATE VIRTUAL TABLE IF NOT EXISTS ft_words_fields USING fts5(body, fields, tokenize = 'unicode61 remove_diacritics 2')",
    "CREATE VIRTUAL TABLE IF NOT EXISTS ft_stems_fields USING fts5(body, fields, tokenize = 'porter unicode61 remove_diacritics 2')",
    "CREATE VIRTUAL TABLE IF NOT EXISTS ft_words_fields_terms USING fts5vocab(ft_words_fields, col)",
    "CREATE VIRTUAL TABLE IF NOT EXISTS ft_stems_fields_terms USING fts5vocab(ft_stems_fields, col)",
};
const char* const kClearFieldTables[] = {
    "DROP TABLE IF EXISTS ft_words_fields_terms",
    "DROP TABLE IF EXISTS ft_stems_fields_terms",
    "DROP TABLE IF EXISTS ft_words_fields",
    "DROP TABLE IF EXISTS ft_stems_fields",
};

/* How an index is laid out, in the bits of ft_state.options above the index options. An index
 * without kBodyOnly is of the first layout: its word table holds the tagged words as well, and
 * serves field queries itself until it is rebuilt. */
constexpr long long kBodyOnly = 0x10000;    // the word table's "fields" holds the marker alone
constexpr long long kFieldsMade = 0x20000;  // the field table holds every indexed document

/* The most index words one wildcard may stand for. */
constexpr long long kMaxExpansion = 4096;

struct FtState {
    bool exists = false;
    WORD options = 0;
    long long layout = 0;  // kBodyOnly, kFieldsMade
    long long indexed = 0, until = -1;
    // A stamp past both the clock and every change the file holds (damage): the changes since it
    // cannot be told, so the index is built again and, until then, queries read their hits' notes.
    bool stale = false;
    std::set<std::string> stopwords;

    const FtTable& table() const { return options & FT_INDEX_STEM ? kStems : kWords; }
    /* The table that answers field queries; null while it is still to be made. */
    const FtTable* fieldTable() const
    {
        if (!(layout & kBodyOnly))
            return &table();
        if (!(layout & kFieldsMade))
            return nullptr;
        return options & FT_INDEX_STEM ? &kStemsFields : &kWordsFields;
    }
};

std::string JoinLines(const std::set<std::string>& words)
{
    std::string out;
    for (const std::string& word : words)
        out += (out.empty() ? "" : "\n") + word;
    return out;
}

STATUS ReadState(Database& db, FtState& state)
{
    state = FtState{};
    Statement get(db.sql, "SELECT options, indexed, until, stopwords FROM ft_state WHERE id = 1");
    if (!get.Step())
        return get.status();
    state.exists = true;
    state.options = (WORD)(get.Int(0) & 0xFFFF);
    state.layout = get.Int(0) & (kBodyOnly | kFieldsMade);
    state.indexed = get.Int(1);
    state.until = get.Int(2);
    for (std::string& word : SplitWords(get.Text(3)))
        state.stopwords.insert(std::move(word));
    state.stale = state.until > std::max(NowTicks(), LatestChange(db));
    return NOERROR;
}

/* A list of words to leave out; a file far larger is a mistake (a device, a database) to refuse. */
constexpr size_t StopWordFileLimit = 4 << 20;

/* The folded words of a stop-word file. */
STATUS ReadStopWords(const char* name, std::set<std::string>& words)
{
    std::filesystem::path file(name);
    if (file.is_relative())
        file = std::filesystem::path(DataDirectory()) / file;
    std::string text;
    if (STATUS status = ReadBoundedFile(file.string(), StopWordFileLimit, ERR_FT_STOPWORD_FILE, text))
        return status;
    for (const std::string& word : SplitWords(text))
        words.insert(FoldWord(word));
    return NOERROR;
}

/* The item rows of the documents an update indexes, asked for note by note in ascending note id:
 * an update that reads every note (a build) takes them in one pass along the items table, which
 * keeps each note's rows together in position order; any other looks each note's rows up. */
class ItemRows {
public:
    ItemRows(Database& db, bool everyNote) : db(db)
    {
        if (!everyNote)
            return;
        pass.emplace(db.sql, "SELECT note_id, " ITEM_ROW_COLUMNS " FROM items ORDER BY item_id");
        more = pass->Step();
    }

    /* Calls each(row, first) for every item row of note `id` in position order, its
     * ITEM_ROW_COLUMNS from column `first` on; the first failure. */
    template <class Each>
    STATUS Read(NOTEID id, Each each)
    {
        if (!pass) {
            Statement items(db.sql, "SELECT " ITEM_ROW_COLUMNS " FROM items WHERE " ITEMS_OF_NOTE("?1") " ORDER BY item_id");
            items.Bind(1, id);
            while (items.Step())
                if (STATUS status = each(items, 0))
                    return status;
            return items.status();
        }
        while (more && pass->Int(0) < (long long)id)
            more = pass->Step();
        for (; more && pass->Int(0) == (long long)id; more = pass->Step())
            if (STATUS status = each(*pass, 1))
                return status;
        return pass->status();
    }

private:
    Database& db;
    std::optional<Statement> pass;
    bool more = false;
};

/* Writes one document's rows: every word of its text items in "body" and, in the table that
 * answers field queries, the same words tagged with their item's name in "fields"; the "fields"
 * of every row starts with the marker. `into` names one table to write (a field table being
 * made); otherwise the index's own table and its field table, when there is one. `itemsSum` is
 * the sum of its items its checked header keeps: ERR_DB_DAMAGED when the rows read miss one.
 * Without stop words FTS5 splits the body's text itself (AppendIndexText): only the tagged words
 * and the dropping of stop words need the words one by one. */
STATUS IndexDocument(Database& db, ItemRows& rows, const FtState& state, NOTEID id, uint32_t itemsSum,
                     DWORD& bytes, const FtTable* into = nullptr)
{
    uint32_t read = 0;
    const FtTable* fieldTable = into ? into : state.fieldTable();
    bool tagged = fieldTable != nullptr;
    bool whole = state.stopwords.empty();
    bool words = false;  // whether the body holds a word yet
    std::string body, fields = AllDocumentsMarker();
    STATUS failed = rows.Read(id, [&](const Statement& item, int first) -> STATUS {
        if (STATUS status = CheckItemRow(id, item, first))
            return status;
        read = ItemsSumAdd(read, (uint32_t)item.Int(first + 4));
        auto value = (const unsigned char*)item.Blob(first + 5);
        std::string tag = tagged ? FieldTag(item.Text(first + 1)) : std::string();
        DWORD size = (DWORD)item.Size(first + 5);
        std::vector<std::pair<const char*, WORD>> texts;
        std::string runs;  // a rich-text item's runs read as one text: phrases run across them
        if (size >= 2 && (value[0] | value[1] << 8) == TYPE_COMPOSITE) {
            for (std::string_view run : RichTextTexts(value, size))
                runs.append(run);
            texts.emplace_back(runs.data(), (WORD)std::min<size_t>(runs.size(), 0xFFFF));
        } else {
            texts = TextEntries(value, size);
        }
        for (auto [text, length] : texts) {
            bytes += length;
            if (words) {
                body += ' ';
                body += ItemBoundary();
                if (tagged) {
                    fields += ' ';
                    fields += ItemBoundary();
                }
            }
            std::string_view entry(text, length);
            if (whole) {
                body += ' ';
                words |= AppendIndexText(entry, body);
                if (!tagged)
                    continue;
            }
            for (const std::string& word : SplitWords(entry)) {
                if (!whole && state.stopwords.count(FoldWord(word)))
                    continue;
                if (!whole) {
                    body += ' ';
                    body += word;
                    words = true;
                }
                if (tagged) {
                    fields += ' ';
                    fields += tag;
                    fields += word;
                }
            }
        }
        return NOERROR;
    });
    if (failed)
        return failed;
    if (read != itemsSum)
        return ERR_DB_DAMAGED;
    if (into) {
        Statement insert(db.sql, into->insert);
        return insert.Bind(1, id).Bind(2, body).Bind(3, fields).Run();
    }
    bool bodyOnly = state.layout & kBodyOnly;
    Statement insert(db.sql, state.table().insert);
    if (STATUS status = insert.Bind(1, id).Bind(2, body).Bind(3, bodyOnly ? AllDocumentsMarker() : fields).Run())
        return status;
    if (!bodyOnly || !fieldTable)
        return NOERROR;
    Statement field(db.sql, fieldTable->insert);
    return field.Bind(1, id).Bind(2, body).Bind(3, fields).Run();
}

/* Makes the field table of an index of the body-only layout from the documents the index holds,
 * inside the caller's transaction. */
STATUS MakeFieldTable(Database& db, FtState& state)
{
    for (const char* sql : kCreateFieldTables)
        if (STATUS status = db.sql.Exec(sql))
            return status;
    const FtTable& into = state.options & FT_INDEX_STEM ? kStemsFields : kWordsFields;
    if (STATUS status = db.sql.Exec(into.clear))
        return status;
    std::vector<NoteRow> notes;
    Statement indexed(db.sql, state.options & FT_INDEX_STEM
                                  ? "SELECT " NOTE_ROW_COLUMNS " FROM ft_stems f JOIN notes n ON n.note_id = f.rowid"
                                    " ORDER BY f.rowid"
                                  : "SELECT " NOTE_ROW_COLUMNS " FROM ft_words f JOIN notes n ON n.note_id = f.rowid"
                                    " ORDER BY f.rowid");
    while (indexed.Step()) {
        NoteRow row;
        if (STATUS status = CheckNoteRow(indexed, 0, &row))
            return status;
        notes.push_back(row);
    }
    if (indexed.status())
        return indexed.status();
    DWORD bytes = 0;
    ItemRows rows(db, true);
    for (const NoteRow& row : notes)
        if (STATUS status = IndexDocument(db, rows, state, (NOTEID)row.id, (uint32_t)row.itemsSum, bytes, &into))
            return status;
    state.layout |= kFieldsMade;
    Statement put(db.sql, "UPDATE ft_state SET options = ?1 WHERE id = 1");
    return put.Bind(1, state.options | state.layout).Run();
}

/* Whether the handle's user may change the full-text index: a designer in every way (build,
 * rebuild, new options or stop words, delete); a reader only to bring it up to date, which
 * changes nothing anyone could tell but its time, as every search through it would want anyway. */
STATUS MayChangeIndex(const Access& access, bool catchUpOnly)
{
    if (!access.enforced || access.level >= ACL_LEVEL_DESIGNER)
        return NOERROR;
    return catchUpOnly && access.MayReadDocuments() ? NOERROR : ERR_ACL_CANNOT_DESIGN;
}

STATUS UpdateIndex(Database& db, WORD options, const std::set<std::string>* stopwords, FT_INDEX_STATS& stats)
{
    Transaction transaction(db.sql);
    if (transaction.status())
        return transaction.status();
    FtState state;
    if (STATUS status = ReadState(db, state))
        return status;

    FtState wanted = state;
    if (!state.exists || !(options & FT_INDEX_AUTOOPTIONS)) {
        wanted.options = options & FT_INDEX_STEM;
        wanted.stopwords = stopwords ? *stopwords : std::set<std::string>();
    }
    // The index's settings are the design's: a reader may only bring an index there is up to date
    // with the settings it has; making, resetting or rebuilding it takes a designer.
    bool keepsSettings = state.exists && !(options & FT_INDEX_REINDEX) && wanted.options == state.options &&
                         wanted.stopwords == state.stopwords;
    if (STATUS status = MayChangeIndex(db.access, keepsSettings))
        return status;
    bool rebuild = !state.exists || (options & FT_INDEX_REINDEX) || wanted.options != state.options ||
                   wanted.stopwords != state.stopwords || state.stale;
    if (rebuild) {
        for (const FtTable* table : {&kWords, &kStems})
            if (STATUS status = db.sql.Exec(table->clear))
                return status;
        for (const char* sql : kClearFieldTables)
            if (STATUS status = db.sql.Exec(sql))
                return status;
        wanted.until = -1;
        // A rebuilt index holds each word once; its field table is made when a query needs it.
        wanted.layout = kBodyOnly;
    }

    long long until = CoveredChange(db);

    struct Change {
        NOTEID id;
        bool live;
        uint32_t itemsSum;
    };
    std::vector<Change> changes;
    Statement changed(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM " NOTES_CHANGED_AFTER("?1") " ORDER BY n.note_id");
    changed.Bind(1, wanted.until);
    while (changed.Step()) {
        NoteRow row;
        if (STATUS status = CheckNoteRow(changed, 0, &row))
            return status;
        changes.push_back({(NOTEID)row.id, row.noteClass == NOTE_CLASS_DOCUMENT && !row.deleted, (uint32_t)row.itemsSum});
    }
    if (changed.status())
        return changed.status();

    const FtTable& table = wanted.table();
    {
        // A build's pass along the items ends here, before the commit.
        ItemRows rows(db, rebuild);
        for (const Change& change : changes) {
            // An index just cleared holds no row to replace.
            bool present = false;
            if (!rebuild) {
                Statement exists(db.sql, table.exists);
                present = exists.Bind(1, change.id).Step();
                if (exists.status())
                    return exists.status();
            }
            if (present) {
                Statement remove(db.sql, table.remove);
                if (STATUS status = remove.Bind(1, change.id).Run())
                    return status;
                if (const FtTable* fields = wanted.fieldTable(); fields && fields != &table) {
                    Statement drop(db.sql, fields->remove);
                    if (STATUS status = drop.Bind(1, change.id).Run())
                        return status;
                }
            }
            if (!change.live) {
                stats.DocsDeleted += present;
                continue;
            }
            if (STATUS status = IndexDocument(db, rows, wanted, change.id, change.itemsSum, stats.BytesIndexed))
                return status;
            ++(present ? stats.DocsUpdated : stats.DocsAdded);
        }
    }

    Statement put(db.sql, "INSERT OR REPLACE INTO ft_state (id, options, indexed, until, stopwords)"
                          " VALUES (1, ?1, ?2, ?3, ?4)");
    put.Bind(1, wanted.options | wanted.layout).Bind(2, NowTicks()).Bind(3, std::max(until, wanted.until));
    if (STATUS status = put.Bind(4, JoinLines(wanted.stopwords)).Run())
        return status;
    return transaction.Commit();
}

struct Hit {
    NOTEID id;
    double rank;  // higher is better
    long long modified;
};

/* Whether an FTS5 expression of TranslateFtQuery reads tagged words: "fields" other than the
 * marker every row has (words are quoted and never hold a space or a colon). */
bool NamesField(const std::string& match)
{
    const std::string column = "fields : ";
    const std::string marker = column + "\"" + AllDocumentsMarker() + "\"";
    for (size_t at = match.find(column); at != std::string::npos; at = match.find(column, at + 1))
        if (match.compare(at, marker.size(), marker) != 0)
            return true;
    return false;
}

/* The most changed notes since the index's last update that are looked through for a deletion;
 * with more, the search reads every hit's note instead. */
constexpr long long kChangesLookedAt = 64;

/* Whether every row of the index belongs to a note that is not deleted. An update removes the rows
 * of the notes deleted up to its stamp (it gathers the changes holding the write lock), and stubs
 * stay in the file, so only a note deleted since then can leave a row behind. */
bool RowsAllLive(Database& db, const FtState& state)
{
    if (state.stale)
        return false;
    // A header that fails its check counts as deleted: the search then reads every hit's
    // header, and reports the damage when one is a hit.
    Statement changed(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM " NOTES_CHANGED_AFTER("?1") " LIMIT ?2");
    changed.Bind(1, state.until).Bind(2, kChangesLookedAt + 1);
    long long rows = 0;
    while (changed.Step()) {
        NoteRow row;
        if (CheckNoteRow(changed, 0, &row) || row.deleted)
            return false;
        ++rows;
    }
    return !changed.status() && rows <= kChangesLookedAt;
}

/* Runs a query; when it names a field and the index's field table is still to be made, sets
 * needsFields and finds nothing. Hits carry their note's modified time only when `byDate`. */
STATUS Search(Database& db, std::string_view query, const std::vector<NOTEID>* restriction, bool byDate,
              std::vector<Hit>& hits, bool* needsFields)
{
    *needsFields = false;
    FtState state;
    if (STATUS status = ReadState(db, state))
        return status;
    if (!state.exists)
        return ERR_FT_NOT_INDEXED;
    const FtTable& table = state.table();
    const FtTable* fieldTable = state.fieldTable();
    bool fieldQuery = false;
    FtExpand expand = [&](const char* column, const std::string& pattern, const std::string& prefix,
                          std::vector<std::string>& words) -> STATUS {
        bool tagged = std::strcmp(column, "fields") == 0;
        fieldQuery |= tagged;
        if (tagged && !fieldTable)
            return NOERROR;  // only asking whether the query names a field
        Statement terms(db.sql, tagged ? fieldTable->expand : table.expand);
        terms.Bind(1, column).Bind(2, prefix).Bind(3, prefix + "\xF4\x8F\xBF\xBF").Bind(4, pattern);
        terms.Bind(5, kMaxExpansion + 1);
        while (terms.Step())
            words.push_back(terms.Text(0));
        if (terms.status())
            return terms.status();
        return (long long)words.size() > kMaxExpansion ? ERR_FT_WILDCARD_TOO_BROAD : NOERROR;
    };
    std::string match;
    if (STATUS status = TranslateFtQuery(query, state.stopwords, expand, match))
        return status;
    fieldQuery |= NamesField(match);
    if (fieldQuery && !fieldTable) {
        *needsFields = true;
        return NOERROR;
    }
    if (match.empty())
        return ERR_FT_NOT_FOUND;
    const FtTable& searched = fieldQuery ? *fieldTable : table;
    // Reading each hit's note costs a lookup per hit, the most of a query for a rare word: it is
    // needed only for a date or while the index may hold a deleted note's row.
    bool joined = byDate || !RowsAllLive(db, state);
    Statement run(db.sql, joined ? searched.search : searched.match);
    run.Bind(1, match);
    while (run.Step()) {
        NOTEID id = (NOTEID)run.Int(0);
        if (restriction && !std::binary_search(restriction->begin(), restriction->end(), id))
            continue;
        NoteRow row;
        if (joined) {
            if (STATUS status = CheckNoteRow(run, 2, &row))
                return status;
            if (row.deleted)
                continue;
        }
        hits.push_back({id, -run.Real(1), row.modified});
    }
    if (run.status())
        return run.status();
    // The documents the handle's user may not see are no hits (only documents are indexed).
    if (db.access.enforced && !hits.empty()) {
        auto [low, high] = std::minmax_element(hits.begin(), hits.end(),
                                               [](const auto& a, const auto& b) { return a.id < b.id; });
        std::set<long long> hidden;
        bool none = false;
        if (STATUS status = HiddenDocuments(db, low->id, high->id, hidden, &none))
            return status;
        std::erase_if(hits, [&](const auto& hit) { return none || hidden.count(hit.id); });
    }
    return NOERROR;
}

/* Search handles hold nothing yet: a search runs in one call. */
struct FtSearch {};

HandleTable<FtSearch>& Searches()
{
    static auto* searches = new HandleTable<FtSearch>;
    return *searches;
}

/* The search handle table's own lock. */
std::mutex& SearchesMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

}  // namespace

}  // namespace ipellum

using namespace ipellum;

STATUS PcFtIndexUpdate(DBHANDLE handle, WORD options, const char* stopwords, FT_INDEX_STATS* retstats)
{
    FT_INDEX_STATS stats{};
    if (retstats)
        *retstats = stats;
    if (options & FT_INDEX_CASE_SENSITIVE)
        return ERR_FT_CASE_SENSITIVE;
    std::set<std::string> words;
    if (stopwords)
        if (STATUS status = ReadStopWords(stopwords, words))
            return status;
    STATUS status = WithDatabase(handle, [&](Database& db) {
        return UpdateIndex(db, options, stopwords ? &words : nullptr, stats);
    });
    if (!status && retstats)
        *retstats = stats;
    return status;
}

STATUS PcFtIndexDelete(DBHANDLE handle)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        if (STATUS status = MayChangeIndex(db.access, false))
            return status;
        Transaction transaction(db.sql);
        if (transaction.status())
            return transaction.status();
        for (const FtTable* table : {&kWords, &kStems})
            if (STATUS status = db.sql.Exec(table->clear))
                return status;
        for (const char* sql : kClearFieldTables)
            if (STATUS status = db.sql.Exec(sql))
                return status;
        if (STATUS status = db.sql.Exec("DELETE FROM ft_state"))
            return status;
        return transaction.Commit();
    });
}

STATUS PcFtIndexTime(DBHANDLE handle, TIMEDATE* rettime)
{
    if (!rettime)
        return ERR_FT_ARGUMENT;
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        FtState state;
        if (STATUS status = ReadState(db, state))
            return status;
        if (!state.exists)
            return ERR_FT_NOT_INDEXED;
        *rettime = TicksToTimedate(state.indexed);
        return NOERROR;
    });
}

STATUS PcFtSearchOpen(FTSEARCHHANDLE* retsearch)
{
    if (!retsearch)
        return ERR_FT_ARGUMENT;
    std::lock_guard<std::mutex> lock(SearchesMutex());
    *retsearch = Searches().Add(std::make_unique<FtSearch>());
    return *retsearch ? NOERROR : ERR_FT_INVALID_HANDLE;
}

STATUS PcFtSearchClose(FTSEARCHHANDLE search)
{
    std::lock_guard<std::mutex> lock(SearchesMutex());
    return Searches().Remove(search) ? NOERROR : ERR_FT_INVALID_HANDLE;
}

STATUS PcFtSearchRun(DBHANDLE handle, FTSEARCHHANDLE* search, HCOLLECTION collection, const char* query,
                     DWORD flags, WORD maxdocs, IDTABLEHANDLE restriction, DWORD* rethits, const void*,
                     MEMHANDLE* retresult)
{
    if (rethits)
        *rethits = 0;
    if (retresult)
        *retresult = NULLHANDLE;
    if (!search || !query || !retresult)
        return ERR_FT_ARGUMENT;
    StorageLock lock = LockDatabase(handle);
    {
        std::lock_guard<std::mutex> searches(SearchesMutex());
        if (!Searches().Find(*search))
            return ERR_FT_INVALID_HANDLE;
    }

    std::vector<NOTEID> allowed;
    if (flags & FT_SEARCH_RESTRICT) {
        if (!restriction) {
            // A restriction to no table finds nothing; it never widens to the whole database.
            if (!FindDatabase(handle))
                return FindHandle(handle) ? ERR_DB_IS_DIRECTORY : ERR_DB_BAD_HANDLE;
            return ERR_FT_NOT_FOUND;
        }
        if (!IdTableIds(restriction, allowed))
            return ERR_IDTABLE_INVALID_HANDLE;
    }
    // A search in a collection finds only the documents it shows.
    std::vector<NOTEID> shown;
    if (collection) {
        if (!collection::CollectionDocuments(collection, &shown))
            return ERR_COLL_INVALID_HANDLE;
        std::sort(shown.begin(), shown.end());
        shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
        if (flags & FT_SEARCH_RESTRICT) {
            std::vector<NOTEID> both;
            std::sort(allowed.begin(), allowed.end());
            std::set_intersection(allowed.begin(), allowed.end(), shown.begin(), shown.end(), std::back_inserter(both));
            shown = std::move(both);
        }
    }
    bool restricted = collection || (flags & FT_SEARCH_RESTRICT);
    bool byDate = !(flags & FT_SEARCH_SORT_RELEVANCE) && (flags & FT_SEARCH_SORT_DATE);
    std::vector<Hit> hits;
    STATUS status = WithDatabase(handle, [&](Database& db) -> STATUS {
        bool needsFields = false;
        {
            ReadTransaction snapshot(db.sql);
            if (STATUS failed = Search(db, query, flags & FT_SEARCH_RESTRICT ? &allowed : nullptr, byDate, hits,
                                       &needsFields))
                return failed;
        }
        if (!needsFields)
            return NOERROR;
        // The first field query of the index makes its field table, then runs on it.
        {
            Transaction transaction(db.sql);
            if (transaction.status())
                return transaction.status();
            FtState state;
            if (STATUS failed = ReadState(db, state))
                return failed;
            if (state.exists && !state.fieldTable())
                if (STATUS failed = MakeFieldTable(db, state))
                    return failed;
            if (STATUS failed = transaction.Commit())
                return failed;
        }
        ReadTransaction snapshot(db.sql);
        if (STATUS failed = Search(db, query, restricted ? (collection ? &shown : &allowed) : nullptr, byDate, hits,
                                   &needsFields))
            return failed;
        return needsFields ? ERR_FT_NOT_INDEXED : NOERROR;
    });
    if (status)
        return status;
    if (hits.empty()) {
        if (collection) {
            std::vector<NOTEID> none;
            std::vector<WORD> noScores;
            if (STATUS status = collection::SetHits(collection, none, noScores))
                return status;  // else the collection would keep the last search's hits
        }
        return ERR_FT_NOT_FOUND;
    }

    if (flags & FT_SEARCH_SORT_RELEVANCE)
        std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
            return a.rank != b.rank ? a.rank > b.rank : a.id < b.id;
        });
    else if (flags & FT_SEARCH_SORT_DATE)
        std::sort(hits.begin(), hits.end(), [ascending = (flags & FT_SEARCH_SORT_ASCENDING) != 0](const Hit& a, const Hit& b) {
            if (a.modified != b.modified)
                return ascending ? a.modified < b.modified : a.modified > b.modified;
            return a.id < b.id;
        });
    else
        std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.id < b.id; });

    if (rethits)
        *rethits = (DWORD)hits.size();
    double best = 0;
    for (const Hit& hit : hits)
        best = std::max(best, hit.rank);
    size_t count = hits.size();
    if (maxdocs)
        count = std::min<size_t>(count, maxdocs);

    if (collection) {
        // The hits become the collection's entries; the result is an ID table of them.
        std::vector<NOTEID> ids;
        std::vector<WORD> scores;
        for (size_t i = 0; i < count; ++i) {
            ids.push_back(hits[i].id);
            scores.push_back((WORD)std::clamp(best > 0 ? (double)std::lround(100 * hits[i].rank / best) : 100.0, 1.0, 100.0));
        }
        if (STATUS failure = collection::SetHits(collection, ids, scores))
            return failure;
        if (rethits)
            *rethits = (DWORD)ids.size();
        return NewIdTable(ids, retresult);
    }
    // Every hit the maximum lets through: the block is read through its own count, so it may pass
    // the size of an ordinary memory block.
    MEMHANDLE block = NULLHANDLE;
    if (STATUS failure = AllocLargeBlock((DWORD)(8 + 5 * count), &block))
        return failure;
    auto* bytes = (unsigned char*)PcMemLock(block);
    DWORD n = (DWORD)count;
    std::memcpy(bytes, &n, 4);
    bytes[4] = FT_RESULT_SCORES;
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(bytes + 8 + 4 * i, &hits[i].id, 4);
        double score = best > 0 ? std::lround(100 * hits[i].rank / best) : 100;
        bytes[8 + 4 * count + i] = (unsigned char)std::clamp(score, 1.0, 100.0);
    }
    PcMemUnlock(block);
    *retresult = block;
    return NOERROR;
}
