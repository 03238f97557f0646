/*
 * collection_bench.cpp: the collection of a view over 100,000 documents sorted by one text column:
 * walked end to end, looked up by key, and brought up to date after 100 documents change, each
 * beside its yardstick from the same run: an SQLite ORDER BY over an index of the same values,
 * an indexed SQLite lookup, and a full build of the index. The counter "ratio" is collection time
 * over yardstick time; the update also counts the frames it writes to the log (its pages). The first open of the view in a process that never held it is measured at
 * 10,000 and 100,000 documents beside a walk of the same view, so its growth with the view shows;
 * so is that of a view categorized by "Num" (1,000 categories) and sorted by "Name" under them,
 * that of the same view with two columns of totals (a sum, and a percentage of the whole), and
 * that of the view sorted by "Name" over documents of which three in ten are responses, shown
 * under their documents a few levels deep; and the categorized open right after a large write beside
 * the same open with an empty log; 1,000 lookups in a view opened afresh beside as many selects on
 * a fresh connection; and the peak memory of a first open and of a walk beside an SQLite walk's.
 */
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "benchdb.h"
#include "pellum.h"

namespace {

/* The documents of the large corpus: 100,000, or QDBENCH_NOTES (say 300000 to see how the lookup
 * and the walk grow with the view; at or below the small corpus's size the small benchmarks'
 * arguments meet). */
int NotesFromEnvironment()
{
    const char* text = std::getenv("QDBENCH_NOTES");
    int notes = text ? std::atoi(text) : 0;
    return notes > 0 ? notes : 100000;
}

const int kNotes = NotesFromEnvironment();
const int kSmallNotes = 10000;
using Clock = std::chrono::steady_clock;

/* The page cache every connection of the engine opens with (16 MB): each yardstick connection
 * takes the same, rather than SQLite's 2 MB, which a view of 300,000 keys outgrows. */
constexpr const char* kEngineCache = "PRAGMA cache_size = -16384";

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

/* This thread's processor time, in seconds: what an open works, without what it waits for on a
 * loaded machine. */
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

std::string NameOf(int i)
{
    std::mt19937 random((unsigned)i * 2654435761u);
    std::string name;
    for (int k = 0; k < 8; ++k)
        name.push_back((char)('a' + random() % 26));
    return name;
}

void PutWord(std::string& out, WORD w)
{
    out.push_back((char)(w & 0xFF));
    out.push_back((char)(w >> 8));
}

/* Saves a view note of the given title with its stored format and collation; its id. */
NOTEID StoreViewNote(DBHANDLE db, const char* title, const std::string& format, const std::string& collation)
{
    NOTEHANDLE note;
    qdbench::SetUp(PcNoteCreate(db, &note), "view");
    WORD cls = NOTE_CLASS_VIEW;
    qdbench::SetUp(PcNoteInfoSet(note, NOTE_CLASS, &cls), "view");
    qdbench::SetUp(PcItemSetText(note, "$TITLE", title, (WORD)strlen(title)), "view");
    qdbench::SetUp(PcItemAppend(note, 0, "$ViewFormat", 11, TYPE_VIEW_FORMAT, format.data(), (DWORD)format.size()),
                   "view");
    qdbench::SetUp(PcItemAppend(note, 0, "$Collation", 10, TYPE_COLLATION, collation.data(), (DWORD)collation.size()),
                   "view");
    qdbench::SetUp(PcNoteUpdate(note, 0), "view");
    NOTEID id = 0;
    qdbench::SetUp(PcNoteInfoGet(note, NOTE_ID, &id), "view");
    PcNoteClose(note);
    return id;
}
/* A view sorted by "Name", showing "Name" and "Num", stored as the library stores designs; or,
 * categorized, one showing "Num" as its categories and "Name" sorted under them. */
NOTEID SaveView(DBHANDLE db, bool categorized = false)
{
    std::string format;
    format.push_back(VIEW_TABLE_VERSION);
    format.push_back(0);
    PutWord(format, 2), PutWord(format, 0), PutWord(format, 0x0008), PutWord(format, 0);
    const char* names[] = {"Name", "Num"};
    if (categorized)
        std::swap(names[0], names[1]);
    for (int c = 0; c < 2; ++c) {
        WORD sort = (WORD)(categorized ? VIEW_COLUMN_FLAG_SORT | (c == 0 ? VIEW_COLUMN_FLAG_CATEGORY : 0)
                                       : (c == 0 ? VIEW_COLUMN_FLAG_SORT : 0));
        WORD fields[16] = {VIEW_COLUMN_SIGNATURE, sort, (WORD)strlen(names[c]), 0, 0, 0, 80, 1, 0x0A00, 0, 0, 0, 0,
                           0x0200, 2, 0};
        for (WORD f : fields)
            PutWord(format, f);
    }
    format += std::string(names[0]) + names[1];
    std::string collation;
    int keys = categorized ? 2 : 1;
    PutWord(collation, (WORD)(6 + 7 * keys + (categorized ? 7 : 4))), PutWord(collation, (WORD)keys);
    collation.push_back(0), collation.push_back(COLLATION_SIGNATURE);
    WORD offset = 0;
    for (int k = 0; k < keys; ++k) {
        WORD length = (WORD)strlen(names[k]);
        collation.push_back(0), collation.push_back(COLLATE_DESCRIPTOR_SIGNATURE);
        collation.push_back(categorized && k == 0 ? COLLATE_TYPE_CATEGORY : COLLATE_TYPE_KEY);
        PutWord(collation, offset), PutWord(collation, length);
        offset = (WORD)(offset + length);
    }
    for (int k = 0; k < keys; ++k)
        collation += names[k];
    return StoreViewNote(db, categorized ? "ByNum" : "ByName", format, collation);
}

/* ---- A view with totals ---- */

/* The categorized view with two formula columns of a seventh of "Num": one totals their sum, the
 * other their percentage of the whole view. */
NOTEID SaveTotalsView(DBHANDLE db)
{
    struct Column {
        const char* item;
        WORD flags1, flags2;
        const char* formula;
    };
    const Column columns[] = {
        {"Num", VIEW_COLUMN_FLAG_SORT | VIEW_COLUMN_FLAG_CATEGORY, 0, nullptr},
        {"Name", VIEW_COLUMN_FLAG_SORT, 0, nullptr},
        {"$Sum", 0, 0x0004, "Num / 7"},
        {"$Share", 0, 0x0014, "Num / 7"},
    };
    std::string format, names;
    format.push_back(VIEW_TABLE_VERSION);
    format.push_back(0);
    PutWord(format, 4), PutWord(format, 0), PutWord(format, 0x0008), PutWord(format, 0);
    for (const Column& c : columns) {
        std::string code;
        if (c.formula) {
            MEMHANDLE compiled = NULLHANDLE;
            WORD length = 0, line, column, offset, size;
            STATUS detail = 0;
            qdbench::SetUp(PcFormulaCompile(nullptr, 0, c.formula, (WORD)strlen(c.formula), &compiled, &length, &detail,
                                            &line, &column, &offset, &size),
                           c.formula);
            code.assign((const char*)PcMemLock(compiled), length);
            PcMemUnlock(compiled);
            PcMemFree(compiled);
        }
        WORD fields[16] = {VIEW_COLUMN_SIGNATURE, c.flags1, (WORD)strlen(c.item), 0, (WORD)code.size(), 0, 80, 1, 0x0A00,
                           c.flags2, 0, 0, 0, 0x0200, 2, 0};
        for (WORD f : fields)
            PutWord(format, f);
        names += c.item + code;
    }
    format += names;
    std::string collation;
    PutWord(collation, (WORD)(6 + 7 * 2 + 7)), PutWord(collation, 2);
    collation.push_back(0), collation.push_back(COLLATION_SIGNATURE);
    WORD offset = 0;
    for (int k = 0; k < 2; ++k) {
        WORD length = (WORD)strlen(columns[k].item);
        collation.push_back(0), collation.push_back(COLLATE_DESCRIPTOR_SIGNATURE);
        collation.push_back(k == 0 ? COLLATE_TYPE_CATEGORY : COLLATE_TYPE_KEY);
        PutWord(collation, offset), PutWord(collation, length);
        offset = (WORD)(offset + length);
    }
    collation += std::string(columns[0].item) + columns[1].item;
    return StoreViewNote(db, "Totals", format, collation);
}

/* The documents, the view, and the yardstick table of the same values beside them. */
struct Corpus : qdbench::DocumentDatabase {
    Corpus()
        : DocumentDatabase("coll.vdx", kNotes, [](NOTEHANDLE note, int i) {
              std::string name = NameOf(i);
              double num = i % 1000;
              qdbench::SetUp(PcItemAppend(note, ITEM_SUMMARY, "Name", 4, TYPE_TEXT, name.data(), (DWORD)name.size()),
                             "document");
              qdbench::SetUp(PcItemAppend(note, ITEM_SUMMARY, "Num", 3, TYPE_NUMBER, &num, sizeof num), "document");
          })
    {
        handle = db.GetDatabaseBody()->GetDbHandle();
        view = SaveView(handle);
        twin = SaveView(handle);
        categorizedView = SaveView(handle, true);
        sqlite3_open((root / "yardstick.vdx").string().c_str(), &sql);
        // The engine's journal mode: readers and the writer share the write-ahead log; and the
        // engine's page cache (16 MB), so that the lookups' pages stay held on both sides.
        sqlite3_exec(sql, kEngineCache, nullptr, nullptr, nullptr);
        sqlite3_exec(sql, "PRAGMA journal_mode = WAL;"
                          "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, summary BLOB);"
                          "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* put = nullptr;
        sqlite3_prepare_v2(sql, "INSERT INTO t VALUES (?1, ?2, ?3)", -1, &put, nullptr);
        for (int i = 0; i < kNotes; ++i) {
            std::string name = NameOf(i);
            std::string summary(40, 'x');  // about the size of an entry's summary
            sqlite3_bind_int64(put, 1, i + 1);
            sqlite3_bind_text(put, 2, name.data(), (int)name.size(), SQLITE_TRANSIENT);
            sqlite3_bind_blob(put, 3, summary.data(), (int)summary.size(), SQLITE_TRANSIENT);
            sqlite3_step(put);
            sqlite3_reset(put);
        }
        sqlite3_finalize(put);
        // The walk's yardstick keeps the same rows clustered in walk order, as the view's index
        // does: reading them in order costs no second lookup per row.
        const std::string indexing =
            "COMMIT; CREATE INDEX t_name ON t (name, id);"
            "CREATE TABLE walk (name TEXT, id INTEGER, summary BLOB, PRIMARY KEY (name, id)) WITHOUT ROWID;"
            "INSERT INTO walk SELECT name, id, summary FROM t;"
            // The lookups' yardstick at the small corpus's size: its documents' names.
            "CREATE TABLE t_small (id INTEGER PRIMARY KEY, name TEXT, summary BLOB);"
            "INSERT INTO t_small SELECT id, name, summary FROM t WHERE id <= " +
            std::to_string(kSmallNotes) + "; CREATE INDEX t_small_name ON t_small (name, id);";
        sqlite3_exec(sql, indexing.c_str(), nullptr, nullptr, nullptr);
        // The same documents and view at a tenth of the size, in a file of its own.
        qdbench::SetUp(PcDbCreate("small.vdx", 0, TRUE, 0, 0, 0), "small.vdx");
        qdbench::SetUp(PcDbOpen("small.vdx", &small), "small.vdx");
        for (int i = 0; i < kSmallNotes; ++i) {
            NOTEHANDLE note;
            qdbench::SetUp(PcNoteCreate(small, &note), "document");
            std::string name = NameOf(i);
            double num = i % 1000;
            qdbench::SetUp(PcItemAppend(note, ITEM_SUMMARY, "Name", 4, TYPE_TEXT, name.data(), (DWORD)name.size()),
                           "document");
            qdbench::SetUp(PcItemAppend(note, ITEM_SUMMARY, "Num", 3, TYPE_NUMBER, &num, sizeof num), "document");
            qdbench::SetUp(PcNoteUpdate(note, i + 1 == kSmallNotes ? 0 : UPDATE_NOCOMMIT), "document");
            PcNoteClose(note);
        }
        smallView = SaveView(small);
        smallCategorized = SaveView(small, true);
        // The views with totals.
        totalsView = SaveTotalsView(handle);
        smallTotals = SaveTotalsView(small);
    }
    ~Corpus() { sqlite3_close(sql); }

    DBHANDLE handle = NULLHANDLE;
    NOTEID view = 0;
    NOTEID twin = 0;  // the same design, rebuilt for the yardstick without touching view's index
    sqlite3* sql = nullptr;
    NOTEID categorizedView = 0;
    DBHANDLE small = NULLHANDLE;
    NOTEID smallView = 0;
    NOTEID smallCategorized = 0;
    NOTEID totalsView = 0;
    NOTEID smallTotals = 0;
};

Corpus* made = nullptr;

/* Made at first use; removed with its folder at exit, before the library's own statics go (a
 * handler registered after them runs first), so that no run leaves its files behind. */
Corpus& TheCorpus()
{
    if (!made) {
        made = new Corpus;
        std::atexit([] {
            delete made;
            made = nullptr;
        });
    }
    return *made;
}

/* ---- Responses under their documents ---- */

/* Documents of which three in ten respond to one of the fifty saved before them (responses to
 * responses too, so threads run a few levels deep), in a file of their own beside the corpus,
 * with the view sorted by "Name". */
struct Threads {
    Threads(const char* path, int notes) : file(path)
    {
        TheCorpus();  // the platform, started over the corpus's data directory
        qdbench::SetUp(PcDbCreate(path, 0, TRUE, 0, 0, 0), path);
        qdbench::SetUp(PcDbOpen(path, &handle), path);
        std::mt19937 random(13);
        std::vector<NOTEID> ids;
        for (int i = 0; i < notes; ++i) {
            NOTEHANDLE note;
            qdbench::SetUp(PcNoteCreate(handle, &note), "document");
            std::string name = NameOf(i);
            double num = i % 1000;
            qdbench::SetUp(PcItemAppend(note, ITEM_SUMMARY, "Name", 4, TYPE_TEXT, name.data(), (DWORD)name.size()),
                           "document");
            qdbench::SetUp(PcItemAppend(note, ITEM_SUMMARY, "Num", 3, TYPE_NUMBER, &num, sizeof num), "document");
            if (ids.size() >= 50 && random() % 10 < 3) {
                ORIGINATORID oid{};
                qdbench::SetUp(PcNoteLookupById(handle, ids[ids.size() - 1 - random() % 50], &oid, nullptr, nullptr),
                               "response");
                unsigned char ref[2 + 16] = {1, 0};
                void* cursor = ref + 2;
                UNID unid{oid.file, oid.note};
                PcOdsWrite(&cursor, ODS_UNID, &unid, 1);
                qdbench::SetUp(PcItemAppend(note, ITEM_SUMMARY, "$REF", 4, TYPE_NOTEREF_LIST, ref, sizeof ref),
                               "document");
                ++responses;
            }
            qdbench::SetUp(PcNoteUpdate(note, i + 1 == notes ? 0 : UPDATE_NOCOMMIT), "document");
            NOTEID id = 0;
            qdbench::SetUp(PcNoteInfoGet(note, NOTE_ID, &id), "document");
            ids.push_back(id);
            PcNoteClose(note);
        }
        view = SaveView(handle);
    }

    const char* file;
    DBHANDLE handle = NULLHANDLE;
    NOTEID view = 0;
    int responses = 0;
};

Threads& ThreadsOf(bool large)
{
    static Threads* small = nullptr;
    static Threads* big = nullptr;
    Threads*& threads = large ? big : small;
    if (!threads)
        threads = large ? new Threads("threads.vdx", kNotes) : new Threads("smallthreads.vdx", kSmallNotes);
    return *threads;
}

/* Reads every entry with the library's entry mask, a buffer at a time; the number read. */
DWORD Walk(HCOLLECTION c)
{
    COLLECTIONPOSITION at{};
    at.MaxLevel = 31;
    DWORD total = 0;
    WORD skip = 1;
    for (;;) {
        MEMHANDLE buffer = NULLHANDLE;
        WORD length = 0, signal = 0;
        DWORD returned = 0;
        if (VCXReadEntries(c, &at, NAVIGATE_NEXT, skip, NAVIGATE_NEXT, 0xFFFFFFFF, 0x8485, &buffer, &length, nullptr,
                           &returned, &signal) != NOERROR)
            break;
        if (buffer) {
            benchmark::DoNotOptimize(PcMemLock(buffer));
            PcMemUnlock(buffer);
            PcMemFree(buffer);
        }
        total += returned;
        if (!(signal & SIGNAL_MORE_TO_DO))
            break;
    }
    return total;
}

long long WalkSql(sqlite3* sql)
{
    sqlite3_stmt* get = nullptr;
    sqlite3_prepare_v2(sql, "SELECT id, name, summary FROM walk ORDER BY name, id", -1, &get, nullptr);
    long long n = 0;
    while (sqlite3_step(get) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(get, 0));
        benchmark::DoNotOptimize(sqlite3_column_text(get, 1));
        benchmark::DoNotOptimize(sqlite3_column_blob(get, 2));
        ++n;
    }
    sqlite3_finalize(get);
    return n;
}

void BM_WalkAgainstOrderBy(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    HCOLLECTION c;
    qdbench::SetUp(
        PcCollectionOpen(corpus.handle, corpus.handle, corpus.view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr),
        "collection");
    double walk = 0, sql = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        DWORD entries = Walk(c);
        auto t1 = Clock::now();
        long long rows = WalkSql(corpus.sql);
        auto t2 = Clock::now();
        if (entries != (DWORD)kNotes || rows != kNotes) {
            state.SkipWithError("the walk missed entries");
            break;
        }
        walk += Seconds(t0, t1);
        sql += Seconds(t1, t2);
    }
    PcCollectionClose(c);
    double n = (double)state.iterations();
    state.counters["walk_ms"] = walk * 1000 / n;
    state.counters["orderby_ms"] = sql * 1000 / n;
    state.counters["ratio"] = sql > 0 ? walk / sql : 0;
}
BENCHMARK(BM_WalkAgainstOrderBy)->Iterations(5)->Unit(benchmark::kMillisecond);

/* 1,000 lookups of a key in the view, at 10,000 documents and at the large corpus's size, beside
 * the same lookups as an indexed SQLite select over the same names. The collection runs its
 * lookups in the one read transaction of its snapshot (write-ahead log), so the yardstick runs its
 * 1,000 selects in one read transaction of its own in the same mode: "ratio" is the lookup over
 * that. "select_alone_us" and "ratio_alone" are the same selects run each on its own, every one
 * taking the file's read lock. */
void BM_LookupAgainstIndexedSelect(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    const int notes = (int)state.range(0);
    const bool large = notes == kNotes;
    HCOLLECTION c;
    DBHANDLE handle = large ? corpus.handle : corpus.small;
    qdbench::SetUp(PcCollectionOpen(handle, handle, large ? corpus.view : corpus.smallView, 0, 0, &c, nullptr, nullptr,
                                    nullptr, nullptr),
                   "collection");
    std::vector<std::string> keys, tables;
    for (int i = 0; i < 1000; ++i) {
        std::string name = NameOf((i * 97) % notes);
        std::string table;
        PutWord(table, (WORD)(4 + 4 + 2 + name.size())), PutWord(table, 1);
        PutWord(table, 0), PutWord(table, (WORD)(2 + name.size())), PutWord(table, TYPE_TEXT);
        tables.push_back(table + name);
        keys.push_back(name);
    }
    sqlite3_stmt* get = nullptr;
    sqlite3_prepare_v2(corpus.sql,
                       large ? "SELECT id, count(*) FROM t WHERE name = ?1"
                             : "SELECT id, count(*) FROM t_small WHERE name = ?1",
                       -1, &get, nullptr);
    auto selectAll = [&] {
        for (const std::string& key : keys) {
            sqlite3_bind_text(get, 1, key.data(), (int)key.size(), SQLITE_STATIC);
            if (sqlite3_step(get) != SQLITE_ROW || sqlite3_column_int64(get, 1) == 0)
                state.SkipWithError("a key was not selected");
            sqlite3_reset(get);
        }
    };
    double find = 0, sql = 0, alone = 0, firstPass = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const std::string& table : tables) {
            COLLECTIONPOSITION at{};
            DWORD count = 0;
            if (PcCollectionFind(c, table.data(), FIND_EQUAL, &at, &count) != NOERROR || count == 0)
                state.SkipWithError("a key was not found");
        }
        auto t1 = Clock::now();
        sqlite3_exec(corpus.sql, "BEGIN", nullptr, nullptr, nullptr);
        selectAll();
        sqlite3_exec(corpus.sql, "COMMIT", nullptr, nullptr, nullptr);
        auto t2 = Clock::now();
        selectAll();
        auto t3 = Clock::now();
        if (find == 0)
            firstPass = Seconds(t0, t1);
        find += Seconds(t0, t1);
        sql += Seconds(t1, t2);
        alone += Seconds(t2, t3);
    }
    sqlite3_finalize(get);
    PcCollectionClose(c);
    double n = (double)state.iterations() * (double)keys.size();
    state.counters["documents"] = notes;
    state.counters["find_us"] = find * 1e6 / n;
    state.counters["select_us"] = sql * 1e6 / n;
    state.counters["ratio"] = sql > 0 ? find / sql : 0;
    state.counters["select_alone_us"] = alone * 1e6 / n;
    state.counters["ratio_alone"] = alone > 0 ? find / alone : 0;
    // The first pass meets every block of keys its lookups reach for the first time; the passes
    // after it find them held: the two apart show which of them a change moved.
    state.counters["find_first_pass_us"] = firstPass * 1e6 / (double)keys.size();
    state.counters["find_after_us"] =
        state.iterations() > 1 ? (find - firstPass) * 1e6 / (n - (double)keys.size()) : 0;
}
BENCHMARK(BM_LookupAgainstIndexedSelect)->Arg(kSmallNotes)->Arg(kNotes)->Iterations(5)->Unit(benchmark::kMillisecond);

/* The frames the write-ahead log of a file holds, as the header of its shared index keeps them (the
 * last valid frame, a 32-bit word at byte 16); 0 when it cannot be read. What a commit wrote is
 * the difference across it, unless the log started over in between. */
long long LogFrames(const std::filesystem::path& file)
{
    std::ifstream shared(file.string() + "-shm", std::ios::binary);
    unsigned char header[20] = {};
    if (!shared.read((char*)header, sizeof header))
        return 0;
    uint32_t frames;
    std::memcpy(&frames, header + 16, sizeof frames);
    return frames;
}

void BM_UpdateAfter100ChangesAgainstFullBuild(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    HCOLLECTION c;
    qdbench::SetUp(
        PcCollectionOpen(corpus.handle, corpus.handle, corpus.view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr),
        "collection");
    std::mt19937 random(5);
    double update = 0, full = 0, frames = 0;
    int counted = 0;  // updates whose log frames were counted
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < 100; ++k) {
            NOTEID id = 4 + 4 * (NOTEID)(random() % kNotes);
            NOTEHANDLE note;
            if (PcNoteOpen(corpus.handle, id, 0, &note) != NOERROR)
                continue;
            std::string name = NameOf((int)random());
            qdbench::SetUp(PcItemDelete(note, "Name", 4), "change");
            qdbench::SetUp(PcItemAppend(note, ITEM_SUMMARY, "Name", 4, TYPE_TEXT, name.data(), (DWORD)name.size()),
                           "change");
            qdbench::SetUp(PcNoteUpdate(note, 0), "change");
            PcNoteClose(note);
        }
        long long framesBefore = LogFrames(corpus.root / "coll.vdx");
        state.ResumeTiming();
        auto t0 = Clock::now();
        STATUS updated = PcCollectionUpdate(c);
        auto t1 = Clock::now();
        if (qdbench::Failed(state, updated, "collection update"))
            break;
        state.PauseTiming();
        long long written = LogFrames(corpus.root / "coll.vdx") - framesBefore;
        if (written >= 0) {
            frames += (double)written;
            ++counted;
        }
        state.ResumeTiming();
        HCOLLECTION rebuilt;
        STATUS opened = PcCollectionOpen(corpus.handle, corpus.handle, corpus.twin, OPEN_REBUILD_INDEX, 0, &rebuilt,
                                         nullptr, nullptr, nullptr, nullptr);
        auto t2 = Clock::now();
        if (qdbench::Failed(state, opened, "rebuild"))
            break;
        PcCollectionClose(rebuilt);
        update += Seconds(t0, t1);
        full += Seconds(t1, t2);
    }
    PcCollectionClose(c);
    double n = (double)state.iterations();
    state.counters["update_ms"] = update * 1000 / n;
    state.counters["rebuild_ms"] = full * 1000 / n;
    state.counters["ratio"] = full > 0 ? update / full : 0;
    state.counters["update_log_frames"] = counted ? frames / counted : 0;
}
BENCHMARK(BM_UpdateAfter100ChangesAgainstFullBuild)->Iterations(3)->Unit(benchmark::kMillisecond);

/* Opening the view's collection: in a process that holds its index already, and from the file
 * alone (a copy of the database under a new name, which no process has opened). The yardstick is
 * one walk of the index: "ratio" is the held open over it, "from_file_ratio" the open from the
 * file alone over it. */
void BM_OpenIndexedView(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    HCOLLECTION c;
    qdbench::SetUp(
        PcCollectionOpen(corpus.handle, corpus.handle, corpus.view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr),
        "collection");
    auto w0 = Clock::now();
    Walk(c);
    double walk = Seconds(w0, Clock::now());
    PcCollectionClose(c);
    double held = 0, cold = 0;
    static int copy = 0;  // each repetition runs this again: every copy needs a name of its own
    for (auto _ : state) {
        auto t0 = Clock::now();
        STATUS held =
            PcCollectionOpen(corpus.handle, corpus.handle, corpus.view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr);
        auto t1 = Clock::now();
        if (qdbench::Failed(state, held, "open held"))
            break;
        PcCollectionClose(c);
        state.PauseTiming();
        // The file with everything in it, index included, under a name no process has opened.
        std::string name = "copy" + std::to_string(copy++) + ".vdx";
        sqlite3* file = nullptr;
        sqlite3_open((corpus.root / "coll.vdx").string().c_str(), &file);
        sqlite3_exec(file, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(file);
        std::filesystem::copy_file(corpus.root / "coll.vdx", corpus.root / name);
        DBHANDLE other = NULLHANDLE;
        qdbench::SetUp(PcDbOpen(name.c_str(), &other), "copy");
        state.ResumeTiming();
        auto t2 = Clock::now();
        STATUS opened = PcCollectionOpen(other, other, corpus.view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr);
        auto t3 = Clock::now();
        if (qdbench::Failed(state, opened, "open from the file")) {
            PcDbClose(other);
            break;
        }
        PcCollectionClose(c);
        PcDbClose(other);
        state.PauseTiming();
        std::filesystem::remove(corpus.root / name);
        state.ResumeTiming();
        held += Seconds(t0, t1);
        cold += Seconds(t2, t3);
    }
    double n = (double)state.iterations();
    state.counters["open_held_ms"] = held * 1000 / n;
    state.counters["open_from_file_ms"] = cold * 1000 / n;
    state.counters["walk_ms"] = walk * 1000;
    state.counters["ratio"] = walk > 0 ? held / n / walk : 0;
    state.counters["from_file_ratio"] = walk > 0 ? cold / n / walk : 0;
}
BENCHMARK(BM_OpenIndexedView)->Iterations(3)->Unit(benchmark::kMillisecond);

/* A copy of a corpus file under a name no process has opened, with the log emptied first (as a
 * writer's last close leaves it), opened; its name. */
std::string FreshCopy(Corpus& corpus, const char* file, DBHANDLE* opened)
{
    static int copy = 0;
    std::string name = "first" + std::to_string(copy++) + ".vdx";
    sqlite3* sql = nullptr;
    sqlite3_open((corpus.root / file).string().c_str(), &sql);
    sqlite3_exec(sql, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(sql);
    std::filesystem::copy_file(corpus.root / file, corpus.root / name);
    qdbench::SetUp(PcDbOpen(name.c_str(), opened), "copy");
    return name;
}

/* The first open of the view in a process that never held it (a copy of the file under a new
 * name), at 10,000 and 100,000 documents, for the plain view (second argument 0), the
 * categorized one (1), the one with responses under their documents (2) and the categorized one
 * with two columns of totals (3: its walk reads every category's figures and the total entry's).
 * The yardstick is a walk of the collection so opened: "ratio" is the open over that walk,
 * "cpu_ratio" the same in this thread's processor time. An open whose work grows with the view
 * keeps its ratio as the view grows; one that does not sees it fall tenfold. */
void BM_FirstOpenAgainstWalk(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    bool large = state.range(0) == kNotes;
    bool totals = state.range(1) == 3, categorized = state.range(1) == 1 || totals;
    DBHANDLE handle = large ? corpus.handle : corpus.small;
    NOTEID view = totals        ? (large ? corpus.totalsView : corpus.smallTotals)
                  : categorized ? (large ? corpus.categorizedView : corpus.smallCategorized)
                                : (large ? corpus.view : corpus.smallView);
    // Every document's entry, for the categorized views one entry per value of "Num", and with
    // totals the total entry.
    DWORD expected = (DWORD)state.range(0) + (categorized ? 1000 : 0) + (totals ? 1 : 0);
    const char* file = large ? "coll.vdx" : "small.vdx";
    bool responses = state.range(1) == 2;
    if (responses) {
        Threads& threads = ThreadsOf(large);
        handle = threads.handle, view = threads.view, file = threads.file;
        state.counters["responses"] = threads.responses;
    }
    HCOLLECTION c;
    qdbench::SetUp(PcCollectionOpen(handle, handle, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), "collection");
    PcCollectionClose(c);
    double open = 0, walk = 0, openCpu = 0, walkCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DBHANDLE other = NULLHANDLE;
        std::string name = FreshCopy(corpus, file, &other);
        state.ResumeTiming();
        double cpu0 = ThreadSeconds();
        auto t0 = Clock::now();
        STATUS opened = PcCollectionOpen(other, other, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr);
        auto t1 = Clock::now();
        if (qdbench::Failed(state, opened, "first open")) {
            PcDbClose(other);
            break;
        }
        double cpu1 = ThreadSeconds();
        DWORD entries = Walk(c);
        auto t2 = Clock::now();
        double cpu2 = ThreadSeconds();
        PcCollectionClose(c);
        PcDbClose(other);
        state.PauseTiming();
        std::filesystem::remove(corpus.root / name);
        state.ResumeTiming();
        if (entries != expected) {
            state.SkipWithError("the walk missed entries");
            break;
        }
        open += Seconds(t0, t1);
        walk += Seconds(t1, t2);
        openCpu += cpu1 - cpu0;
        walkCpu += cpu2 - cpu1;
    }
    double n = (double)state.iterations();
    state.counters["first_open_cpu_ms"] = openCpu * 1000 / n;
    state.counters["walk_cpu_ms"] = walkCpu * 1000 / n;
    state.counters["cpu_ratio"] = walkCpu > 0 ? openCpu / walkCpu : 0;
    state.counters["documents"] = (double)state.range(0);
    state.counters["categorized"] = categorized ? 1 : 0;
    state.counters["under_documents"] = responses ? 1 : 0;
    state.counters["totals"] = totals ? 1 : 0;
    state.counters["first_open_ms"] = open * 1000 / n;
    state.counters["walk_ms"] = walk * 1000 / n;
    state.counters["ratio"] = walk > 0 ? open / walk : 0;
}
BENCHMARK(BM_FirstOpenAgainstWalk)
    ->Args({kSmallNotes, 0})
    ->Args({kNotes, 0})
    ->Args({kSmallNotes, 1})
    ->Args({kNotes, 1})
    ->Args({kSmallNotes, 2})
    ->Args({kNotes, 2})
    ->Args({kSmallNotes, 3})
    ->Args({kNotes, 3})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

/* The first open of the categorized view in a process that never held it, right after a large
 * write and with an empty log, at 10,000 and 100,000 documents. The write: while a collection of
 * the plain view holds its snapshot, the plain view's index is built again (as many rows as
 * documents) and the collections close, leaving the log long ("log_mb" at the open). The
 * yardstick, in the same iteration: the same open on a fresh copy whose log is empty, as a
 * writer's last close leaves it (checkpointed and emptied). "ratio" is the open after the write
 * over it: near 1 at both sizes when the open's cost does not depend on what writers left in the
 * log. An open that commits would append to the long log, but start the empty one over, which
 * waits for the disk to sync the log's header behind the file's other unwritten data. */
void BM_FirstOpenAfterLargeWrite(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    bool large = state.range(0) == kNotes;
    DBHANDLE handle = large ? corpus.handle : corpus.small;
    NOTEID plain = large ? corpus.view : corpus.smallView;
    NOTEID categorized = large ? corpus.categorizedView : corpus.smallCategorized;
    const char* file = large ? "coll.vdx" : "small.vdx";
    HCOLLECTION c;
    for (NOTEID view : {plain, categorized}) {
        qdbench::SetUp(PcCollectionOpen(handle, handle, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr),
                       "collection");
        PcCollectionClose(c);
    }
    double after = 0, empty = 0, log = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DBHANDLE written = NULLHANDLE, clean = NULLHANDLE;
        std::string writtenName = FreshCopy(corpus, file, &written), cleanName = FreshCopy(corpus, file, &clean);
        HCOLLECTION holder, rebuilt;
        qdbench::SetUp(PcCollectionOpen(written, written, plain, 0, 0, &holder, nullptr, nullptr, nullptr, nullptr),
                       "collection");
        qdbench::SetUp(PcCollectionOpen(written, written, plain, OPEN_REBUILD_INDEX, 0, &rebuilt, nullptr, nullptr,
                                        nullptr, nullptr),
                       "collection");
        PcCollectionClose(rebuilt);
        PcCollectionClose(holder);
        std::error_code error;
        auto wal = std::filesystem::file_size(corpus.root / (writtenName + "-wal"), error);
        log += error ? 0 : (double)wal;
        state.ResumeTiming();
        auto t0 = Clock::now();
        STATUS opened = PcCollectionOpen(written, written, categorized, 0, 0, &c, nullptr, nullptr, nullptr, nullptr);
        auto t1 = Clock::now();
        if (!opened)
            PcCollectionClose(c);
        auto t2 = Clock::now();
        STATUS cleanOpened = PcCollectionOpen(clean, clean, categorized, 0, 0, &c, nullptr, nullptr, nullptr, nullptr);
        auto t3 = Clock::now();
        if (!cleanOpened)
            PcCollectionClose(c);
        if (qdbench::Failed(state, opened ? opened : cleanOpened, "first open")) {
            PcDbClose(written);
            PcDbClose(clean);
            break;
        }
        state.PauseTiming();
        PcDbClose(written);
        PcDbClose(clean);
        for (const std::string& name : {writtenName, cleanName})
            std::filesystem::remove(corpus.root / name);
        state.ResumeTiming();
        after += Seconds(t0, t1);
        empty += Seconds(t2, t3);
    }
    double n = (double)state.iterations();
    state.counters["documents"] = (double)state.range(0);
    state.counters["log_mb"] = log / n / 1e6;
    state.counters["open_after_write_ms"] = after * 1000 / n;
    state.counters["open_empty_log_ms"] = empty * 1000 / n;
    state.counters["ratio"] = empty > 0 ? after / empty : 0;
}
BENCHMARK(BM_FirstOpenAfterLargeWrite)
    ->Arg(kSmallNotes)
    ->Arg(kNotes)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

/* ---- Lookups in a fresh view, and memory ---- */

/* The key table of a text key, as a caller passes it to a lookup. */
std::string NameKey(const std::string& name)
{
    std::string table;
    PutWord(table, (WORD)(4 + 4 + 2 + name.size())), PutWord(table, 1);
    PutWord(table, 0), PutWord(table, (WORD)(2 + name.size())), PutWord(table, TYPE_TEXT);
    return table + name;
}

/* 1,000 lookups of random names in a view opened afresh each time (a copy of the file no process
 * has opened): every segment a lookup reaches is met for the first time, as in a process that
 * opens a view to find a few documents. The yardstick: the same selects on a connection opened
 * afresh to the yardstick's file, in one read transaction. A lookup whose cost grows with the
 * view shows as a "ratio" that grows from 10,000 documents to the large corpus's size. */
void BM_FreshLookupAgainstIndexedSelect(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    const int notes = (int)state.range(0);
    const bool large = notes == kNotes;
    std::mt19937 random(29);
    std::vector<std::string> keys, tables;
    for (int i = 0; i < 1000; ++i) {
        keys.push_back(NameOf((int)(random() % (unsigned)notes)));
        tables.push_back(NameKey(keys.back()));
    }
    double find = 0, sql = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DBHANDLE other = NULLHANDLE;
        std::string name = FreshCopy(corpus, large ? "coll.vdx" : "small.vdx", &other);
        HCOLLECTION c;
        qdbench::SetUp(PcCollectionOpen(other, other, large ? corpus.view : corpus.smallView, 0, 0, &c, nullptr,
                                        nullptr, nullptr, nullptr),
                       "collection");
        sqlite3* fresh = nullptr;
        sqlite3_open((corpus.root / "yardstick.vdx").string().c_str(), &fresh);
        sqlite3_exec(fresh, kEngineCache, nullptr, nullptr, nullptr);
        sqlite3_stmt* get = nullptr;
        sqlite3_prepare_v2(fresh,
                           large ? "SELECT id, count(*) FROM t WHERE name = ?1"
                                 : "SELECT id, count(*) FROM t_small WHERE name = ?1",
                           -1, &get, nullptr);
        state.ResumeTiming();
        const char* missed = nullptr;
        auto t0 = Clock::now();
        for (const std::string& table : tables) {
            COLLECTIONPOSITION at{};
            DWORD count = 0;
            if (PcCollectionFind(c, table.data(), FIND_EQUAL, &at, &count) != NOERROR || count == 0)
                missed = "a key was not found (the update benchmark, run before in the same process, renames documents)";
        }
        auto t1 = Clock::now();
        sqlite3_exec(fresh, "BEGIN", nullptr, nullptr, nullptr);
        for (const std::string& key : keys) {
            sqlite3_bind_text(get, 1, key.data(), (int)key.size(), SQLITE_STATIC);
            if (sqlite3_step(get) != SQLITE_ROW || sqlite3_column_int64(get, 1) == 0)
                missed = "a key was not selected";
            sqlite3_reset(get);
        }
        sqlite3_exec(fresh, "COMMIT", nullptr, nullptr, nullptr);
        auto t2 = Clock::now();
        // A failed run stops here: the timer may not be paused once an error is reported.
        if (!missed)
            state.PauseTiming();
        sqlite3_finalize(get);
        sqlite3_close(fresh);
        PcCollectionClose(c);
        PcDbClose(other);
        std::filesystem::remove(corpus.root / name);
        if (missed) {
            state.SkipWithError(missed);
            break;
        }
        state.ResumeTiming();
        find += Seconds(t0, t1);
        sql += Seconds(t1, t2);
    }
    double n = (double)state.iterations() * (double)keys.size();
    state.counters["documents"] = notes;
    state.counters["find_us"] = find * 1e6 / n;
    state.counters["select_us"] = sql * 1e6 / n;
    state.counters["ratio"] = sql > 0 ? find / sql : 0;
}
BENCHMARK(BM_FreshLookupAgainstIndexedSelect)
    ->Arg(kSmallNotes)
    ->Arg(kNotes)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

/* A line of /proc/self/status in bytes (the kB figure of "VmHWM:" or "VmRSS:"); 0 when missing. */
long long StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::atoll(line.c_str() + length) * 1024;
    return 0;
}

/* Starts the process's peak resident size over at what it holds now (Linux: 5 written to
 * clear_refs, after giving freed memory back), so that each step's peak is its own. */
void ResetPeak()
{
    // Memory freed before stays resident and would be reused unseen: it goes back first.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

/* Peak memory of the first open of the view in a process that never held it, which builds its
 * index (asked to, so that whatever ran before in this process does not matter), and of a walk of
 * all its entries after it, each over what the process held before it (resident bytes), at
 * 10,000 documents and at the large corpus's size (QDBENCH_NOTES: run it at 100,000, 300,000
 * and 1,000,000 to see it stay flat). The yardstick, in the same run: the peak of an SQLite walk
 * in collection order of as many rows of the same values, on a connection opened afresh.
 * "per_document" figures show whether memory stays flat as the view grows; "build_ms" is the
 * first open's time. */
void BM_PeakMemoryOpenAndWalk(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    const int notes = (int)state.range(0);
    const bool large = notes == kNotes;
    long long openPeak = 0, walkPeak = 0, sqlPeak = 0;
    double build = 0;
    for (auto _ : state) {
        DBHANDLE other = NULLHANDLE;
        std::string name = FreshCopy(corpus, large ? "coll.vdx" : "small.vdx", &other);
        HCOLLECTION c;
        ResetPeak();
        long long before = StatusBytes("VmRSS:");
        auto t0 = Clock::now();
        STATUS opened = PcCollectionOpen(other, other, large ? corpus.view : corpus.smallView, OPEN_REBUILD_INDEX, 0,
                                         &c, nullptr, nullptr, nullptr, nullptr);
        build += Seconds(t0, Clock::now());
        if (qdbench::Failed(state, opened, "first open")) {
            PcDbClose(other);
            break;
        }
        openPeak = std::max(openPeak, StatusBytes("VmHWM:") - before);
        ResetPeak();
        before = StatusBytes("VmRSS:");
        DWORD entries = Walk(c);
        walkPeak = std::max(walkPeak, StatusBytes("VmHWM:") - before);
        PcCollectionClose(c);
        PcDbClose(other);
        std::filesystem::remove(corpus.root / name);
        sqlite3* fresh = nullptr;
        sqlite3_open((corpus.root / "yardstick.vdx").string().c_str(), &fresh);
        sqlite3_exec(fresh, kEngineCache, nullptr, nullptr, nullptr);
        ResetPeak();
        before = StatusBytes("VmRSS:");
        sqlite3_stmt* get = nullptr;
        sqlite3_prepare_v2(fresh, "SELECT id, name, summary FROM walk ORDER BY name, id LIMIT ?1", -1, &get, nullptr);
        sqlite3_bind_int(get, 1, notes);
        long long rows = 0;
        while (sqlite3_step(get) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_blob(get, 2));
            ++rows;
        }
        sqlite3_finalize(get);
        sqlite3_close(fresh);
        sqlPeak = std::max(sqlPeak, StatusBytes("VmHWM:") - before);
        if (entries != (DWORD)notes || rows != notes) {
            state.SkipWithError("the walk missed entries");
            break;
        }
    }
    state.counters["documents"] = notes;
    state.counters["open_peak_MB"] = (double)openPeak / 1e6;
    state.counters["build_ms"] = build * 1000 / (double)state.iterations();
    state.counters["walk_peak_MB"] = (double)walkPeak / 1e6;
    state.counters["sql_walk_peak_MB"] = (double)sqlPeak / 1e6;
    state.counters["open_per_document_B"] = (double)openPeak / notes;
    state.counters["walk_per_document_B"] = (double)walkPeak / notes;
    state.counters["ratio"] = sqlPeak > 0 ? (double)walkPeak / (double)sqlPeak : 0;
}
BENCHMARK(BM_PeakMemoryOpenAndWalk)->Arg(kSmallNotes)->Arg(kNotes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
