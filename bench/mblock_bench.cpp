/*
 * mblock_bench.cpp: costs of the memory layer: handle allocation, lock and unlock, stored-form
 * conversion of single scalars and of whole structures, small and large memory-block copies, and
 * the library's tracked allocator beside plain malloc and free in the same run.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "pcmem.h"
#include "qdcommon.h"
#include "qdmblock.h"

namespace {

void BM_MemAllocFree(benchmark::State& state)
{
    for (auto _ : state) {
        MEMHANDLE handle = NULLHANDLE;
        if (PcMemAlloc(0, 64, &handle)) {
            state.SkipWithError("alloc");
            break;
        }
        PcMemFree(handle);
    }
}
BENCHMARK(BM_MemAllocFree);

void BM_MemLockUnlock(benchmark::State& state)
{
    MEMHANDLE handle = NULLHANDLE;
    if (PcMemAlloc(0, 64, &handle)) {
        state.SkipWithError("alloc");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(PcMemLock(handle));
        PcMemUnlock(handle);
    }
    PcMemFree(handle);
}
BENCHMARK(BM_MemLockUnlock);

// Writes one stored structure of the given type, again and again.
template <class Host>
void OdsWrite(benchmark::State& state, WORD type)
{
    Host host{};
    BYTE stored[64];
    for (auto _ : state) {
        void* cursor = stored + 1;
        PcOdsWrite(&cursor, type, &host, 1);
        benchmark::DoNotOptimize(cursor);
    }
}
void BM_OdsWriteDWORD(benchmark::State& state)
{
    OdsWrite<DWORD>(state, ODS_DWORD);
}
BENCHMARK(BM_OdsWriteDWORD);

void BM_OdsWriteORIGINATORID(benchmark::State& state)
{
    OdsWrite<ORIGINATORID>(state, ODS_ORIGINATORID);
}
BENCHMARK(BM_OdsWriteORIGINATORID);

void BM_OdsReadWordArray(benchmark::State& state)
{
    std::vector<BYTE> stored(2 * 1000 + 1);
    std::vector<WORD> host(1000);
    for (auto _ : state) {
        const void* cursor = stored.data() + 1;
        PcOdsRead(&cursor, ODS_WORD, host.data(), 1000);
        benchmark::DoNotOptimize(host.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_OdsReadWordArray);

// A write and read back of `size` bytes: local under 25 bytes, through a handle above.
void BM_MemoryBlockWriteRead(benchmark::State& state)
{
    DWORD size = (DWORD)state.range(0);
    std::vector<BYTE> data(size, 7), out(size);
    QDMemoryBlock block;
    if (QDIsError(block.Alloc(size, 0))) {
        state.SkipWithError("alloc");
        return;
    }
    for (auto _ : state) {
        if (QDIsError(block.Write(size, data.data(), 0))) {
            state.SkipWithError("write");
            break;
        }
        if (QDIsError(block.Read(size, out.data(), 0))) {
            state.SkipWithError("read");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * size * 2);
}
BENCHMARK(BM_MemoryBlockWriteRead)->Arg(16)->Arg(4096);

/* QDNew and QDDelete of a small object (each takes the allocator's semaphore and keeps the set of
 * live blocks), timed beside malloc and free of the same size; "ratio" is the first over the second. */
void BM_TrackedAllocatorAgainstMalloc(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    if (QDInitializeAPI(QDAPI_LIBRARY_VERSION) != 0) {
        state.SkipWithError("library");
        return;
    }
    const int kBatch = 1000;
    std::vector<void*> blocks(kBatch);
    double tracked = 0, plain = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (void*& block : blocks)
            block = QDNew(48);
        for (void* block : blocks)
            QDDelete(block);
        auto t1 = Clock::now();
        for (void*& block : blocks)
            block = std::malloc(48);
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks)
            std::free(block);
        auto t2 = Clock::now();
        tracked += std::chrono::duration<double, std::nano>(t1 - t0).count();
        plain += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    double pairs = (double)state.iterations() * kBatch;
    state.counters["qdnew_ns"] = tracked / pairs;
    state.counters["malloc_ns"] = plain / pairs;
    state.counters["ratio"] = plain > 0 ? tracked / plain : 0;
    if (QDTerminateAPI() != 0)
        state.SkipWithError("objects left behind");
}
BENCHMARK(BM_TrackedAllocatorAgainstMalloc);

}  // namespace
