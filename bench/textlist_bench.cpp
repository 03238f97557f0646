/*
 * textlist_bench.cpp: writing and reading a 1,000-entry text list, through the library's text
 * lists and through the engine's list calls beneath them.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qdtext.h"

#include "pclist.h"
#include "pcmem.h"

namespace {

constexpr int kEntries = 1000;

/* Entries of 12 to 16 bytes, as names and short titles are. */
std::vector<std::string> MakeEntries()
{
    std::vector<std::string> entries;
    for (int i = 0; i < kEntries; ++i) {
        char text[32];
        // The width runs from 6 to 10 digits with i % 5, after the six characters of "entry ". For
        // i = 7 the width is 8, giving "entry 00000007", 14 bytes. The lengths average 14, so the
        // whole set holds 14,000 bytes of text.
        std::snprintf(text, sizeof text, "entry %0*d", 6 + i % 5, i);
        entries.emplace_back(text);
    }
    return entries;
}

/* The library started for one benchmark. */
struct Library {
    // A failed start aborts the whole run, because no figure taken after it would mean anything.
    Library()
    {
        if (QDInitializeAPI(QDAPI_LIBRARY_VERSION) != 0) {
            std::fprintf(stderr, "benchmark set-up failed: library\n");
            std::abort();
        }
    }
    ~Library() { (void)QDTerminateAPI(); }  // the runs are over: nothing is left to measure
};

std::vector<QDString> MakeStrings()
{
    std::vector<QDString> strings;
    // The vector returned by MakeEntries lives until the loop ends, so `e` stays valid throughout.
    // The length is passed explicitly along with the pointer.
    for (const std::string& e : MakeEntries())
        strings.emplace_back(QDPlatformText(e.data()), (DWORD)e.size());
    return strings;
}

void BM_TextListWrite(benchmark::State& state)
{
    // Declared first so that it is destroyed last: the strings and lists below are gone before
    // QDTerminateAPI runs. The other benchmarks that use Library keep the same order.
    Library library;
    std::vector<QDString> strings = MakeStrings();
    for (auto _ : state) {
        // Building, filling and destroying the list are all timed; the strings were made
        // beforehand and are not.
        QDText list;
        for (const QDString& s : strings)
            list << s;
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_TextListWrite);

void BM_TextListRead(benchmark::State& state)
{
    Library library;
    QDText list;
    for (const QDString& s : MakeStrings())
        list << s;
    for (auto _ : state) {
        DWORD bytes = 0;
        for (DWORD i = 0; i < list.GetCount(); ++i)
            bytes += static_cast<QDString>(list[i]).GetBufLength();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_TextListRead);

void BM_TextListJoin(benchmark::State& state)
{
    Library library;
    QDText list;
    for (const QDString& s : MakeStrings())
        list << s;
    QDString separator(QDPlatformText(","), 1);
    for (auto _ : state) {
        // A new target on each pass, so no join can reuse the buffer of the one before.
        QDString joined;
        if (QDIsError(list.GetText(&joined, separator))) {
            state.SkipWithError("join");
            break;
        }
        benchmark::DoNotOptimize(joined.GetBufLength());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_TextListJoin);

// The counterpart of BM_TextListWrite without string objects: the bytes go straight from
// std::string to the engine, and no Library is started.
void BM_EngineListWrite(benchmark::State& state)
{
    std::vector<std::string> entries = MakeEntries();
    for (auto _ : state) {
        MEMHANDLE handle = NULLHANDLE;
        void* addr = nullptr;
        WORD size = 0;
        STATUS failed = PcListAlloc(0, 0, TRUE, &handle, &addr, &size);
        if (failed) {
            state.SkipWithError("list");
            break;
        }
        // The inserts work through the handle and not through `addr`, so the lock is given up
        // before the first of them.
        PcMemUnlock(handle);
        // `size` is passed by address to every insert and carries the list's size from one call to
        // the next. Statuses are OR-ed together, so a failure is noticed once after the loop, and
        // the list is freed on either path.
        for (const std::string& e : entries)
            failed |= PcListInsertEntry(handle, TRUE, &size, 0xFFFF, e.data(), (WORD)e.size());
        benchmark::DoNotOptimize(size);
        if (failed) {
            state.SkipWithError("list entry");
            PcMemFree(handle);
            break;
        }
        PcMemFree(handle);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_EngineListWrite);

// The list is built once, outside the timed loop, and a failure there returns before any pass has
// run, freeing the handle if it was already allocated.
void BM_EngineListRead(benchmark::State& state)
{
    MEMHANDLE handle = NULLHANDLE;
    void* addr = nullptr;
    WORD size = 0;
    if (PcListAlloc(0, 0, TRUE, &handle, &addr, &size)) {
        state.SkipWithError("list");
        return;
    }
    PcMemUnlock(handle);
    for (const std::string& e : MakeEntries())
        if (PcListInsertEntry(handle, TRUE, &size, 0xFFFF, e.data(), (WORD)e.size())) {
            state.SkipWithError("list entry");
            PcMemFree(handle);
            return;
        }
    // Locked only after the last insert and held across all passes, so `list` stays usable and
    // locking is not part of the time.
    const void* list = PcMemLock(handle);
    for (auto _ : state) {
        DWORD bytes = 0;
        for (WORD i = 0; i < PcListCount(list, TRUE); ++i) {
            const char* text = nullptr;
            WORD length = 0;
            if (PcListGetEntry(list, TRUE, i, &text, &length)) {
                state.SkipWithError("list entry");
                break;
            }
            // Only the lengths are added up and the text itself is not touched, so the figure is
            // the cost of locating entries. PcListCount is called again before each entry and is
            // timed too.
            bytes += length;
        }
        benchmark::DoNotOptimize(bytes);
    }
    PcMemUnlock(handle);
    PcMemFree(handle);
    // Each pass covers the whole list, so the items per second are entries and compare directly
    // with the figure of BM_TextListRead.
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_EngineListRead);

}  // namespace
