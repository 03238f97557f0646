/*
 * threads_bench.cpp: two threads saving notes into two different databases at once, beside one
 * thread doing the work of one of them in the same run. Threads on different files share no
 * engine lock, so the two finish in about the time of one: the ratio (two_ms / one_ms) is near 1,
 * and near 2 if the threads waited for each other. Beside them the same two saves by two forked
 * processes (processes_ratio), what the machine gives two workers that share nothing. Notes of ten
 * items, saved with delayed commits so that the disk does not set the pace (TMPDIR on a memory
 * file system takes the disk out entirely). QDBENCH_NOTES sets the notes per worker (default 5000).
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "benchdb.h"
#include "pcdb.h"
#include "pcnote.h"
#include "qdsession.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int NoteCount()
{
    const char* text = std::getenv("QDBENCH_NOTES");
    int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 5000;
}

struct World : qdbench::DataDirectory {
    World() : DataDirectory("UserName=Bench User/Bench\n")
    {
        status = session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, Settings().c_str());
    }
    // Every figure is taken: a session that fails to stop changes none of them.
    ~World() { (void)session.Term(); }
    QDPellumSession session;
    QDRESULT status = 0;
    int files = 0;
};

World& TheWorld()
{
    static World world;
    return world;
}

/* A new database file's name. */
std::string NewFile(World& w)
{
    std::string name = "threads" + std::to_string(++w.files) + ".vdx";
    return PcDbCreate(name.c_str(), 0, FALSE, 0, 0, 0) ? std::string() : name;
}

/* Saves the notes into the file, one update each; false on any failure. */
bool SaveNotes(const std::string& file, int count)
{
    DBHANDLE db = 0;
    if (PcDbOpen(file.c_str(), &db))
        return false;
    bool ok = true;
    for (int i = 0; ok && i < count; ++i) {
        NOTEHANDLE note = 0;
        if (PcNoteCreate(db, &note)) {
            ok = false;
            break;
        }
        std::string n = std::to_string(i);
        for (int k = 0; ok && k < 8; ++k) {
            std::string name = "Text" + std::to_string(k);
            std::string value = "Value " + std::to_string(k) + " of note " + n + ", a line of some length";
            ok = PcItemSetText(note, name.c_str(), value.c_str(), 0xFFFF) == NOERROR;
        }
        double amount = i * 1.5, rank = i % 7;
        ok = ok && !PcItemAppend(note, ITEM_SUMMARY, "Amount", 6, TYPE_NUMBER, &amount, sizeof amount) &&
             !PcItemAppend(note, ITEM_SUMMARY, "Rank", 4, TYPE_NUMBER, &rank, sizeof rank) &&
             !PcNoteUpdate(note, UPDATE_NOCOMMIT);
        PcNoteClose(note);
    }
    return !PcDbClose(db) && ok;
}

/* The same two saves in two forked processes at once (the engine's state is copied, each child
 * opens its file afresh); false when either failed. */
bool SaveInTwoProcesses(const std::string& first, const std::string& second, int count)
{
    pid_t children[2];
    const std::string* files[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        if (children[i] == 0)
            _exit(SaveNotes(*files[i], count) ? 0 : 1);
    }
    bool ok = true;
    for (pid_t child : children) {
        int status = 0;
        ok = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_TwoThreadsTwoFiles(benchmark::State& state)
{
    World& w = TheWorld();
    if (w.status) {
        state.SkipWithError("the session did not start");
        return;
    }
    int count = NoteCount();
    double oneTotal = 0, twoTotal = 0, processesTotal = 0;
    for (auto _ : state) {
        std::string one = NewFile(w), first = NewFile(w), second = NewFile(w), third = NewFile(w),
                    fourth = NewFile(w);
        if (one.empty() || first.empty() || second.empty() || third.empty() || fourth.empty()) {
            state.SkipWithError("a database could not be made");
            return;
        }
        // The yardstick: one thread, the work of one of the two.
        Clock::time_point start = Clock::now();
        bool ok = SaveNotes(one, count);
        double oneMs = Ms(start);

        bool okFirst = false, okSecond = false;
        start = Clock::now();
        std::thread a([&] { okFirst = SaveNotes(first, count); });
        std::thread b([&] { okSecond = SaveNotes(second, count); });
        a.join();
        b.join();
        double twoMs = Ms(start);
        start = Clock::now();
        bool okProcesses = SaveInTwoProcesses(third, fourth, count);
        double processesMs = Ms(start);
        if (!ok || !okFirst || !okSecond || !okProcesses) {
            state.SkipWithError("a save failed");
            return;
        }
        state.SetIterationTime((oneMs + twoMs) / 1000.0);
        oneTotal += oneMs;
        twoTotal += twoMs;
        processesTotal += processesMs;
    }
    // Averages over the iterations, each pair measured in the same iteration.
    double n = (double)state.iterations();
    state.counters["one_ms"] = oneTotal / n;
    state.counters["two_ms"] = twoTotal / n;
    state.counters["ratio"] = oneTotal > 0 ? twoTotal / oneTotal : 0;
    // The same two saves by two processes: what the machine allows two workers at best.
    state.counters["processes_ms"] = processesTotal / n;
    state.counters["processes_ratio"] = oneTotal > 0 ? processesTotal / oneTotal : 0;
    state.counters["notes_per_thread"] = count;
}
BENCHMARK(BM_TwoThreadsTwoFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
