/*
 * ft_bench.cpp: full-text index build and query over 100,000 documents through the library,
 * against the same text indexed and queried straight in an SQLite FTS5 table in the same run.
 * The counters "ratio" are library time over FTS5 time. QDBENCH_NOTES in the environment sets a
 * smaller document count for a quick look.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchdb.h"
#include "pellum.h"
#include "qdft.h"
#include "qdnote.h"
#include "qdsession.h"

namespace {

int NoteCount()
{
    const char* text = std::getenv("QDBENCH_NOTES");
    int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 100000;
}

const int kNotes = NoteCount();
const int kWordsPerNote = 24;
const int kVocabulary = 5000;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

/* A letters-only word for a vocabulary index (the engine and FTS5 split words alike on them). */
std::string Word(unsigned n)
{
    std::string w = "w";
    do {
        w += (char)('a' + n % 26);
        n /= 26;
    } while (n);
    return w;
}

/* The text of the i-th document: words drawn with a skew toward the start of the vocabulary, so
 * that some words are common and most are rare. */
std::string TextOf(int i)
{
    unsigned state = 2654435761u * (unsigned)(i + 1);
    std::string text;
    for (int k = 0; k < kWordsPerNote; ++k) {
        state = state * 1664525u + 1013904223u;
        unsigned r = state >> 8;
        unsigned n = (r % 100 < 60) ? (r / 100) % 50 : (r / 100) % kVocabulary;
        text += (k ? " " : "") + Word(n);
    }
    return text;
}

/* A started session over a fresh data directory with one database of kNotes documents, and an
 * SQLite file beside it for the direct side, kept as the engine keeps its own files (write-ahead
 * log, every commit synced), so that both sides pay the same disk costs. */
struct Corpus : qdbench::DocumentDatabase {
    Corpus()
        : DocumentDatabase("ft.vdx", kNotes, [](NOTEHANDLE note, int i) {
              qdbench::SetUp(PcItemSetText(note, "Body", TextOf(i).c_str(), 0xFFFF), "Body");
          })
    {
        sqlite3_open((root / "fts5-direct.vdx").string().c_str(), &sql);
        sqlite3_exec(sql, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    ~Corpus()
    {
        sqlite3_finalize(query);
        sqlite3_close(sql);
    }

    /* Drops the previous FTS5 table, outside the timer as the library's own clear is. */
    void ClearDirectly()
    {
        sqlite3_finalize(query);
        query = nullptr;
        sqlite3_exec(sql, "DROP TABLE IF EXISTS ft", nullptr, nullptr, nullptr);
    }

    /* The same documents into a fresh FTS5 table, in one transaction. */
    void IndexDirectly()
    {
        sqlite3_exec(sql, "CREATE VIRTUAL TABLE ft USING fts5(body)", nullptr, nullptr, nullptr);
        sqlite3_exec(sql, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* put = nullptr;
        sqlite3_prepare_v2(sql, "INSERT INTO ft (rowid, body) VALUES (?1, ?2)", -1, &put, nullptr);
        for (int i = 0; i < kNotes; ++i) {
            std::string text = TextOf(i);
            sqlite3_bind_int(put, 1, i + 1);
            sqlite3_bind_text(put, 2, text.c_str(), (int)text.size(), SQLITE_TRANSIENT);
            sqlite3_step(put);
            sqlite3_reset(put);
        }
        sqlite3_finalize(put);
        sqlite3_exec(sql, "COMMIT", nullptr, nullptr, nullptr);
    }

    /* The ids that match, best first; their number. The statement is prepared once, as the engine
     * keeps its own. */
    long long QueryDirectly(const char* match)
    {
        if (!query)
            sqlite3_prepare_v2(sql, "SELECT rowid FROM ft WHERE ft MATCH ?1 ORDER BY bm25(ft), rowid", -1, &query,
                               nullptr);
        sqlite3_bind_text(query, 1, match, -1, SQLITE_STATIC);
        std::vector<long long> ids;
        while (sqlite3_step(query) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(query, 0));
        sqlite3_reset(query);
        return (long long)ids.size();
    }

    sqlite3* sql = nullptr;
    sqlite3_stmt* query = nullptr;
};

/* Made on first use and removed, data directory and all, when the process ends: registered after
 * the session has started, so it runs before the engine's own statics go. */
Corpus& Shared()
{
    static Corpus* corpus = [] {
        Corpus* made = new Corpus;
        std::atexit([] { delete corpus; });
        return made;
    }();
    return *corpus;
}

void Report(benchmark::State& state, double library, double direct)
{
    double n = (double)state.iterations();
    state.counters["library_ms"] = library * 1000 / n;
    state.counters["fts5_ms"] = direct * 1000 / n;
    state.counters["ratio"] = direct > 0 ? library / direct : 0;
}

void BM_FullTextIndexBuildAgainstFTS5(benchmark::State& state)
{
    Corpus& corpus = Shared();
    double library = 0, direct = 0;
    for (auto _ : state) {
        if (corpus.db.IsFTIndexed() && qdbench::Failed(state, corpus.db.DeleteFTIndex(), "index delete"))
            break;
        corpus.ClearDirectly();
        QDFTIndexStatistics stats;
        auto t0 = Clock::now();
        QDRESULT status = corpus.db.CreateFTIndex(0, QDString(""), &stats);
        auto t1 = Clock::now();
        corpus.IndexDirectly();
        auto t2 = Clock::now();
        if (status != 0 || stats.GetNumberOfDocsAdded() != (DWORD)kNotes) {
            state.SkipWithError("the index build failed");
            break;
        }
        library += Seconds(t0, t1);
        direct += Seconds(t1, t2);
    }
    Report(state, library, direct);
}
BENCHMARK(BM_FullTextIndexBuildAgainstFTS5)->Iterations(2)->Unit(benchmark::kMillisecond);

/* Queries of a few kinds over common and rare words; every result is complete (no maximum, up to
 * what a result block holds) and sorted by relevance. A query of a rare word takes about a
 * millisecond: enough runs that the ratio is not one cold run's. */
void BM_FullTextQueryAgainstFTS5(benchmark::State& state)
{
    struct Query {
        std::string library;
        std::string fts5;
    };
    auto q1 = [](unsigned n) { return "\"" + Word(n) + "\""; };
    const Query queries[] = {
        {Word(777), q1(777)},
        {Word(30) + " AND " + Word(40), q1(30) + " AND " + q1(40)},
        {"(" + Word(777) + " OR " + Word(1234) + ") AND NOT " + Word(5),
         "(" + q1(777) + " OR " + q1(1234) + ") NOT " + q1(5)},
        {Word(651) + "*", q1(651) + "*"},
    };
    const Query& q = queries[state.range(0)];
    state.SetLabel(q.library);
    Corpus& corpus = Shared();
    if (!corpus.db.IsFTIndexed())
        qdbench::SetUp(corpus.db.CreateFTIndex(0, QDString(""), nullptr), "index");
    corpus.ClearDirectly();
    corpus.IndexDirectly();
    QDFTSearchOptions options;
    qdbench::SetUp(options.SetMaxDocuments(0), "search options");
    double library = 0, direct = 0;
    for (auto _ : state) {
        QDNoteArray found;
        auto t0 = Clock::now();
        QDRESULT status = corpus.db.FTSearch(QDString(q.library.c_str()), &found, options);
        auto t1 = Clock::now();
        long long expected = corpus.QueryDirectly(q.fts5.c_str());
        auto t2 = Clock::now();
        if (status != 0 || (long long)found.GetCount() != expected) {
            state.SkipWithError("the search and the FTS5 query disagree");
            break;
        }
        library += Seconds(t0, t1);
        direct += Seconds(t1, t2);
        state.counters["hits"] = (double)expected;
    }
    Report(state, library, direct);
}
BENCHMARK(BM_FullTextQueryAgainstFTS5)->DenseRange(0, 3)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
