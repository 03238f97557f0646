/*
 * richtext_bench.cpp: a rich-text field of 100 KB to 100 MB parsed into its tree, its text read and
 * the field saved again as new items, beside a bare walk over the same stored records (each header
 * read, its length skipped) in the same run. Prints MB/s of both and their ratio, and the cost per
 * byte of each library step (parse, text, save); the cost per byte should stay flat from the
 * smallest field to the largest, and "growth" gives it against the smallest field of the run.
 * "cpu_growth" gives the same of the thread's own processor time, which leaves out the waits a
 * loaded machine adds, and the faults per MB count the pages each step touched for the first time.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "benchdb.h"
#include "pellum.h"
#include "qddb.h"
#include "qdnote.h"
#include "qdrtext.h"
#include "qdsession.h"

namespace {

/* One stored piece: text runs of 1000 characters with a paragraph mark after each, up to 40000
 * bytes behind the type word. */
std::string Piece(int seed)
{
    std::string value("\x01\x00", 2);
    std::string text(1000, char('a' + seed % 26));
    while (value.size() + 1008 + 2 + 2 <= 40000) {
        const unsigned length = 8 + 1000;
        value += std::string{char(0x85), char(0xFF), char(length & 0xFF), char(length >> 8)};
        value += std::string{char(0x01), char(0x00), char(0x00), char(0x0A)};
        value += text;
        value += std::string{char(0x81), char(0x02)};
    }
    return value;
}

struct Field : qdbench::DataDirectory {
    explicit Field(size_t bytes)
    {
        qdbench::SetUp(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, Settings().c_str()), "session");
        qdbench::SetUp(PcDbCreate("rt.vdx", 0, TRUE, 0, 0, 0), "rt.vdx");
        qdbench::SetUp(db.CreateDatabaseBody(&session, QDString("rt.vdx"), QDString("")), "rt.vdx");
        qdbench::SetUp(db.Open(0), "rt.vdx");
        NOTEHANDLE note = 0;
        qdbench::SetUp(PcNoteCreate(db.GetDatabaseBody()->GetDbHandle(), &note), "document");
        for (int i = 0; stored < bytes; ++i) {
            std::string value = Piece(i);
            qdbench::SetUp(PcItemAppend(note, 0, "Body", 4, TYPE_COMPOSITE, value.data() + 2, (DWORD)value.size() - 2),
                           "Body");
            stored += value.size() - 2;
        }
        qdbench::SetUp(PcNoteUpdate(note, 0), "document");
        qdbench::SetUp(PcNoteInfoGet(note, NOTE_ID, &id), "document");
        PcNoteClose(note);
    }
    ~Field()
    {
        db.Close();
        // Every figure is taken: a session that fails to stop changes none of them.
        (void)session.Term();
    }

    QDPellumSession session;
    QDDatabase db;
    NOTEID id = 0;
    size_t stored = 0;
};

/* The seconds of one run over the field: the library's three steps, and the bare walk after them. */
struct Times {
    double parse = 0, text = 0, save = 0, walk = 0;
    /* Pages the library's steps touched for the first time (minor faults). */
    double parseFaults = 0, textFaults = 0, saveFaults = 0;
    /* The thread's own processor time in the library's steps: the cost without the time the
     * thread waited for the processor, which a loaded machine adds at random. */
    double cpu = 0;
    double library() const { return parse + text + save; }
    void Add(const Times& t)
    {
        parse += t.parse, text += t.text, save += t.save, walk += t.walk;
        parseFaults += t.parseFaults, textFaults += t.textFaults, saveFaults += t.saveFaults;
        cpu += t.cpu;
    }
};

double MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double)usage.ru_minflt;
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

/* Parses the field, reads its text and saves it again, then walks its records. The note is opened
 * and closed outside the times (and outside the benchmark's timer when a state is given). */
Times OneRun(Field& field, benchmark::State* state)
{
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    if (state)
        state->PauseTiming();
    QDNote note(field.db.GetDatabaseBody(), field.id);
    qdbench::SetUp(note.Open(), "note");
    QDRichText text;
    qdbench::SetUp(note.GetItem(QDString("Body"), &text), "Body");
    QDRichTextBody* body = text.GetRichTextBody();
    if (state)
        state->ResumeTiming();

    Times t;
    const double faults0 = MinorFaults();
    const double cpu0 = ThreadSeconds();
    auto start = Clock::now();
    QDRESULT parse = body->Initialize(0, nullptr, nullptr);
    auto parsed = Clock::now();
    const double faults1 = MinorFaults();
    QDString plain;
    QDRESULT got = body->GetText(&plain);
    auto read = Clock::now();
    const double faults2 = MinorFaults();
    // Saving under its own name rewrites the whole field even though nothing changed.
    body->Save("Body");
    auto saved = Clock::now();
    t.cpu = ThreadSeconds() - cpu0;
    const double faults3 = MinorFaults();
    t.parseFaults = faults1 - faults0;
    t.textFaults = faults2 - faults1;
    t.saveFaults = faults3 - faults2;
    benchmark::DoNotOptimize(qdbench::WalkRecords(note.GetNoteBody()->GetNoteHandle()));
    auto end = Clock::now();
    t.parse = seconds(start, parsed);
    t.text = seconds(parsed, read);
    t.save = seconds(read, saved);
    t.walk = seconds(saved, end);

    if (state)
        state->PauseTiming();
    text = QDRichText();
    note.Close();
    if (state)
        state->ResumeTiming();
    // A failed step stops the benchmark (measured outside one, the program), naming the step;
    // after the timer's last move, which a stopped benchmark no longer takes.
    for (auto [status, step] : {std::pair{parse, "parse"}, std::pair{got, "text"}})
        if (state)
            qdbench::Failed(*state, status, step);
        else
            qdbench::SetUp(status, step);
    return t;
}

constexpr int kSmallestKB = 100;

/* The cost per byte of the smallest field, library and walk: measured by the run of that size, or,
 * when that size does not run (a filter picked one size), by a few runs of its own. */
struct Smallest {
    double library = 0, walk = 0, cpu = 0;
};
Smallest& SmallestCosts(bool measure)
{
    static Smallest smallest;
    if (measure && smallest.library == 0) {
        Field field((size_t)kSmallestKB * 1024);
        Times sum;
        const int runs = 5;
        for (int i = 0; i < runs; ++i)
            sum.Add(OneRun(field, nullptr));
        const double bytes = runs * (double)field.stored;
        smallest.library = sum.library() * 1e9 / bytes;
        smallest.cpu = sum.cpu * 1e9 / bytes;
        smallest.walk = sum.walk * 1e9 / bytes;
    }
    return smallest;
}

void BM_RichTextParseReadSave(benchmark::State& state)
{
    // The smallest field's costs first, when this run has not measured them: one field (and one
    // session over its data directory) at a time.
    if (state.range(0) != kSmallestKB)
        SmallestCosts(true);
    Field field((size_t)state.range(0) * 1024);
    Times sum;
    size_t runs = 0;
    for (auto _ : state) {
        sum.Add(OneRun(field, &state));
        ++runs;
    }
    const double library = sum.library(), walk = sum.walk;
    const double mb = (double)field.stored / 1e6;
    state.counters["MB"] = mb;
    state.counters["library_MB/s"] = library > 0 ? mb * runs / library : 0;
    state.counters["walk_MB/s"] = walk > 0 ? mb * runs / walk : 0;
    state.counters["ratio"] = walk > 0 ? library / walk : 0;
    const double bytes = runs * (double)field.stored;
    state.counters["library_ns/B"] = library * 1e9 / bytes;
    state.counters["walk_ns/B"] = walk * 1e9 / bytes;
    state.counters["parse_ns/B"] = sum.parse * 1e9 / bytes;
    state.counters["text_ns/B"] = sum.text * 1e9 / bytes;
    state.counters["save_ns/B"] = sum.save * 1e9 / bytes;
    // Pages first touched per MB by each step: what fresh memory adds as the field grows.
    state.counters["parse_faults/MB"] = sum.parseFaults * 1e6 / bytes;
    state.counters["text_faults/MB"] = sum.textFaults * 1e6 / bytes;
    state.counters["save_faults/MB"] = sum.saveFaults * 1e6 / bytes;
    // The cost per byte against that of the smallest field (target: at most 1.5), and the bare
    // walk's own growth beside it, which shows what the memory alone adds.
    Smallest& smallest = SmallestCosts(false);
    if (state.range(0) == kSmallestKB) {
        smallest.library = library * 1e9 / bytes;
        smallest.cpu = sum.cpu * 1e9 / bytes;
        smallest.walk = walk * 1e9 / bytes;
    }
    state.counters["growth"] = smallest.library > 0 ? library * 1e9 / bytes / smallest.library : 0;
    state.counters["cpu_ns/B"] = sum.cpu * 1e9 / bytes;
    state.counters["cpu_growth"] = smallest.cpu > 0 ? sum.cpu * 1e9 / bytes / smallest.cpu : 0;
    state.counters["walk_growth"] = smallest.walk > 0 ? walk * 1e9 / bytes / smallest.walk : 0;
}
BENCHMARK(BM_RichTextParseReadSave)->Arg(kSmallestKB)->Arg(1024)->Arg(10 * 1024)->Arg(100 * 1024)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
