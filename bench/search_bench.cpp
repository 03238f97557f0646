/*
 * search_bench.cpp: formula search of a selection formula over 100,000 documents through the
 * library, against the same selection made by one SQL query over the same stored item bytes in the
 * database file. The counter "ratio" is library time over SQL time.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "benchdb.h"
#include "pellum.h"
#include "qdformula.h"
#include "qdnote.h"
#include "qdsearch.h"
#include "qdsession.h"

namespace {

const int kNotes = 100000;
const char* const kColors[] = {"red", "green", "blue", "Red"};

/* A started session over a fresh data directory holding one database of kNotes documents. */
struct Corpus : qdbench::DocumentDatabase {
    Corpus()
        : DocumentDatabase("search.vdx", kNotes, [](NOTEHANDLE note, int i) {
              const char* color = kColors[(i * 7) % 4];
              double count = (i * 37) % 200;
              qdbench::SetUp(PcItemSetText(note, "Color", color, 0xFFFF), "Color");
              qdbench::SetUp(PcItemAppend(note, ITEM_SUMMARY, "Count", 5, TYPE_NUMBER, &count, sizeof count), "Count");
          })
    {
    }
};

/* The stored number behind a TYPE_NUMBER value's type word, for the SQL side. */
void NumberOf(sqlite3_context* context, int, sqlite3_value** args)
{
    const BYTE* blob = static_cast<const BYTE*>(sqlite3_value_blob(args[0]));
    if (sqlite3_value_bytes(args[0]) != 10 || blob[0] != (TYPE_NUMBER & 0xFF) || blob[1] != (TYPE_NUMBER >> 8)) {
        sqlite3_result_null(context);
        return;
    }
    double value;
    std::memcpy(&value, blob + 2, sizeof value);
    sqlite3_result_double(context, value);
}

/* The same selection straight on the file: documents whose "Color" is the text "red" and whose
 * "Count" is above 100. A note's item rows are a range of the items table's key (note id << 32 |
 * position): the query reaches them by that range, the fastest way the layout gives. */
long long SelectDirectly(sqlite3* sql)
{
    static const char query[] =
        "SELECT n.note_id FROM notes n WHERE n.deleted = 0 AND (n.class & 1) <> 0"
        " AND EXISTS (SELECT 1 FROM items i WHERE i.item_id BETWEEN n.note_id * 4294967296"
        "             AND n.note_id * 4294967296 + 4294967295 AND i.name = 'Color' COLLATE NOCASE"
        "             AND i.value = ?1)"
        " AND EXISTS (SELECT 1 FROM items i WHERE i.item_id BETWEEN n.note_id * 4294967296"
        "             AND n.note_id * 4294967296 + 4294967295 AND i.name = 'Count' COLLATE NOCASE"
        "             AND stored_number(i.value) > 100)";
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(sql, query, -1, &stmt, nullptr);
    const BYTE red[] = {TYPE_TEXT & 0xFF, TYPE_TEXT >> 8, 'r', 'e', 'd'};
    sqlite3_bind_blob(stmt, 1, red, sizeof red, SQLITE_STATIC);
    long long found = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        found += sqlite3_column_int64(stmt, 0) != 0;
    sqlite3_finalize(stmt);
    return found;
}

void BM_FormulaSearchAgainstSQL(benchmark::State& state)
{
    Corpus corpus;
    sqlite3* sql = nullptr;
    sqlite3_open_v2((corpus.root / "search.vdx").string().c_str(), &sql, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_create_function(sql, "stored_number", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, NumberOf, nullptr,
                            nullptr);
    QDFormula formula(QDString("SELECT Color = \"red\" & Count > 100"));
    double library = 0, direct = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        QDNoteArray found;
        auto t0 = Clock::now();
        QDRESULT status = corpus.db.Search(formula, &found);
        auto t1 = Clock::now();
        long long expected = SelectDirectly(sql);
        auto t2 = Clock::now();
        if (status != 0 || (long long)found.GetCount() != expected) {
            state.SkipWithError("the search and the query disagree");
            break;
        }
        library += std::chrono::duration<double>(t1 - t0).count();
        direct += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(expected);
    }
    sqlite3_close(sql);
    double n = (double)state.iterations();
    state.counters["library_ms"] = library * 1000 / n;
    state.counters["sql_ms"] = direct * 1000 / n;
    state.counters["ratio"] = direct > 0 ? library / direct : 0;
}
BENCHMARK(BM_FormulaSearchAgainstSQL)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
