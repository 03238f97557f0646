/*
 * table_bench.cpp: tables in a note's rich text. A table of 10 x 10, 50 x 20, 100 x 40 and
 * 255 x 64 cells made through the rich text and every cell given a short text, and rows inserted
 * one at a time at the top of a table of 200 x 64. Beside each, in the same run, its yardstick: a
 * table of 10 x 10 made and filled in the same way, just before; for the insertion, the same
 * insertion at the top of a table of 10 x 64. Prints the cost per cell (per inserted cell), the
 * yardstick's and their ratio; a cell should cost the same at every size.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "benchdb.h"
#include "pellum.h"
#include "qddb.h"
#include "qdnote.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdrtext.h"
#include "qdsession.h"
#include "qdtable.h"

namespace {

using qdbench::Le16;

/* The stored field: a definition, a paragraph mark, its reference and one short run. */
std::string Piece(int)
{
    std::string value("\x01\x00", 2);
    CDPABDEFINITION definition{};
    std::string record = Le16(SIG_CDPABDEFINITION) + Le16(sizeof definition) + Le16(1);
    record.resize(sizeof definition, '\0');
    value += record;
    value += std::string{char(0x81), char(0x02)};
    value += std::string{char(0x83), char(0x04)} + Le16(1);
    const std::string text = "table";
    value += Le16(0xFF85) + Le16(8 + (unsigned)text.size()) +
             std::string{char(0x01), char(0x00), char(0x00), char(0x0A)} + text;
    if (value.size() % 2)
        value.push_back('\0');  // a record of odd length is followed by a pad byte
    return value;
}

struct Field : qdbench::RichTextField {
    Field() : RichTextField("table.vdx", 1, Piece) {}
};

/* The field opened and parsed; closed without saving, so that every table starts from the same
 * stored note. */
struct Opened {
    explicit Opened(Field& field) : note(field.db.GetDatabaseBody(), field.id)
    {
        qdbench::SetUp(note.Open(), "note");
        qdbench::SetUp(note.GetItem(QDString("Body"), &text), "Body");
        body = text.GetRichTextBody();
        QDRTCursor probe;
        qdbench::SetUp(body->GetCursor(&probe), "the cursor");
    }
    ~Opened()
    {
        table = QDTable();
        text = QDRichText();
        note.Close();
    }

    QDNote note;
    QDRichText text;
    QDRichTextBody* body = nullptr;
    QDTable table;
};

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

/* A table of rows x columns at the end of the field, every cell given a short text; the number of
 * cells that refused their text is added to `failures`, the time the table took to make (before
 * any cell was filled) to `*making` when given. */
void BuildAndFill(Opened& item, DWORD rows, DWORD columns, long* failures, double* making = nullptr)
{
    auto start = Clock::now();
    if (item.body->CreateTable(rows, columns, nullptr, &item.table) != 0) {
        *failures += (long)(rows * columns);
        return;
    }
    if (making)
        *making += Seconds(start, Clock::now());
    for (DWORD row = 0; row < rows; ++row)
        for (DWORD column = 0; column < columns; ++column)
            *failures += QDIsError(item.table(row, column).Append(QDString("cell"), 0)) ? 1 : 0;
}

/* The yardstick of the building benchmark: a 10 x 10 table made and filled, its time. */
double Yardstick(Field& field, long* failures)
{
    Opened item(field);
    auto start = Clock::now();
    BuildAndFill(item, 10, 10, failures);
    return Seconds(start, Clock::now());
}

void BM_TableBuildAndFill(benchmark::State& state)
{
    Field field;
    const DWORD rows = (DWORD)state.range(0), columns = (DWORD)state.range(1);
    double building = 0, making = 0, yardstick = 0;
    long tables = 0, failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        yardstick += Yardstick(field, &failures);
        {
            Opened item(field);
            state.ResumeTiming();
            auto start = Clock::now();
            BuildAndFill(item, rows, columns, &failures, &making);
            building += Seconds(start, Clock::now());
            state.PauseTiming();
        }
        ++tables;
        state.ResumeTiming();
    }
    const double cells = (double)rows * columns * (double)tables;
    const double yardstickCells = 100.0 * (double)tables;
    state.counters["cells"] = (double)rows * columns;
    state.counters["cell_us"] = building * 1e6 / cells;
    state.counters["make_share"] = building > 0 ? making / building : 0;
    state.counters["cell_10x10_us"] = yardstick * 1e6 / yardstickCells;
    state.counters["ratio"] = yardstick > 0 ? (building / cells) / (yardstick / yardstickCells) : 0;
    state.counters["failed_cells"] = (double)failures;
}
BENCHMARK(BM_TableBuildAndFill)->Args({10, 10})->Args({50, 20})->Args({100, 40})->Args({255, 64})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

/* Ten rows inserted one at a time at the top of a filled table of `rows` x columns; their time. */
double InsertAtTop(Field& field, DWORD rows, DWORD columns, DWORD inserts, long* failures)
{
    Opened item(field);
    BuildAndFill(item, rows, columns, failures);
    auto start = Clock::now();
    for (DWORD i = 0; i < inserts; ++i)
        *failures += QDIsError(item.table.InsertRows(0, 1)) ? (long)columns : 0;
    return Seconds(start, Clock::now());
}

/* Rows inserted at the top of a filled table of `rows` x 64, one at a time, ten of them. The
 * yardstick is the same insertion at the top of a table of 10 x 64: rows of the same width, so an
 * inserted cell should cost the same however many rows lie below it. */
void BM_TableInsertRowsAtTop(benchmark::State& state)
{
    Field field;
    const DWORD rows = (DWORD)state.range(0), columns = 64;
    const DWORD inserts = 10;
    double inserting = 0, yardstick = 0;
    long tables = 0, failures = 0;
    for (auto _ : state) {
        yardstick += InsertAtTop(field, 10, columns, inserts, &failures);
        const double took = InsertAtTop(field, rows, columns, inserts, &failures);
        inserting += took;
        state.SetIterationTime(took);
        ++tables;
    }
    const double cells = (double)inserts * columns * (double)tables;
    state.counters["inserted_cells"] = (double)inserts * columns;
    state.counters["inserted_cell_us"] = inserting * 1e6 / cells;
    state.counters["inserted_cell_10x64_us"] = yardstick * 1e6 / cells;
    state.counters["ratio"] = yardstick > 0 ? inserting / yardstick : 0;
    state.counters["failed_cells"] = (double)failures;
}
BENCHMARK(BM_TableInsertRowsAtTop)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
