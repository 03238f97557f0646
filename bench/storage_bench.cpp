/*
 * storage_bench.cpp: the storage layer's main roads: saving a note of twenty items (each update a
 * durable transaction, or a delayed commit), opening it again, and a changed-note table over a
 * thousand notes.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "benchdb.h"
#include "pellum.h"

namespace {

/* A started platform over a fresh data directory with one database in it. */
struct Store : qdbench::DataDirectory {
    Store()
    {
        qdbench::SetUp(PcInitWithSettings(Settings().c_str()), "platform");
        qdbench::SetUp(PcDbCreate("bench.vdx", 0, TRUE, 0, 0, 0), "bench.vdx");
        qdbench::SetUp(PcDbOpen("bench.vdx", &db), "bench.vdx");
    }
    ~Store()
    {
        PcDbClose(db);
        PcTerm();
    }
    /* The saved note's id, or 0 when a step failed. */
    NOTEID Save(WORD flags, NOTEID id = 0)
    {
        NOTEHANDLE note;
        if (id ? PcNoteOpen(db, id, 0, &note) : PcNoteCreate(db, &note))
            return 0;
        STATUS failed = 0;
        for (int i = 0; i < 20; ++i) {
            std::string name = "Field" + std::to_string(i), text(40 + i * 8, 'x');
            failed |= PcItemSetText(note, name.c_str(), text.c_str(), (WORD)text.size());
        }
        failed |= PcNoteUpdate(note, flags);
        failed |= PcNoteInfoGet(note, NOTE_ID, &id);
        PcNoteClose(note);
        return failed ? 0 : id;
    }
    DBHANDLE db = NULLHANDLE;
};

void BM_NoteCreate(benchmark::State& state)
{
    Store store;
    WORD flags = (WORD)state.range(0);
    for (auto _ : state) {
        NOTEID id = store.Save(flags);
        benchmark::DoNotOptimize(id);
        if (!id) {
            state.SkipWithError("save");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoteCreate)->Arg(0)->Arg(UPDATE_NOCOMMIT);

void BM_NoteOpen(benchmark::State& state)
{
    Store store;
    NOTEID id = store.Save(0);
    if (!id) {
        state.SkipWithError("save");
        return;
    }
    for (auto _ : state) {
        NOTEHANDLE note;
        if (qdbench::Failed(state, PcNoteOpen(store.db, id, 0, &note), "open"))
            break;
        benchmark::DoNotOptimize(note);
        PcNoteClose(note);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoteOpen);

void BM_ChangedNoteTable(benchmark::State& state)
{
    Store store;
    for (int i = 0; i < 1000; ++i)
        if (!store.Save(UPDATE_NOCOMMIT)) {
            state.SkipWithError("save");
            return;
        }
    for (auto _ : state) {
        IDTABLEHANDLE table;
        TIMEDATE until;
        if (qdbench::Failed(
                state, PcDbChangedNoteTable(store.db, NOTE_CLASS_ALL, TIMEDATE{0xFFFFFFFF, 0xFFFFFFFF}, &until, &table),
                "changed notes"))
            break;
        benchmark::DoNotOptimize(IDEntries(table));
        PcIdTableDestroy(table);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ChangedNoteTable);

}  // namespace
