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
        PcInitWithSettings(Settings().c_str());
        PcDbCreate("bench.vdx", 0, TRUE, 0, 0, 0);
        PcDbOpen("bench.vdx", &db);
    }
    ~Store()
    {
        PcDbClose(db);
        PcTerm();
    }
    NOTEID Save(WORD flags, NOTEID id = 0)
    {
        NOTEHANDLE note;
        if (id)
            PcNoteOpen(db, id, 0, &note);
        else
            PcNoteCreate(db, &note);
        for (int i = 0; i < 20; ++i) {
            std::string name = "Field" + std::to_string(i), text(40 + i * 8, 'x');
            PcItemSetText(note, name.c_str(), text.c_str(), (WORD)text.size());
        }
        PcNoteUpdate(note, flags);
        PcNoteInfoGet(note, NOTE_ID, &id);
        PcNoteClose(note);
        return id;
    }
    DBHANDLE db = NULLHANDLE;
};

void BM_NoteCreate(benchmark::State& state)
{
    Store store;
    WORD flags = (WORD)state.range(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.Save(flags));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoteCreate)->Arg(0)->Arg(UPDATE_NOCOMMIT);

void BM_NoteOpen(benchmark::State& state)
{
    Store store;
    NOTEID id = store.Save(0);
    for (auto _ : state) {
        NOTEHANDLE note;
        PcNoteOpen(store.db, id, 0, &note);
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
        store.Save(UPDATE_NOCOMMIT);
    for (auto _ : state) {
        IDTABLEHANDLE table;
        TIMEDATE until;
        PcDbChangedNoteTable(store.db, NOTE_CLASS_ALL, TIMEDATE{0xFFFFFFFF, 0xFFFFFFFF}, &until, &table);
        benchmark::DoNotOptimize(IDEntries(table));
        PcIdTableDestroy(table);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ChangedNoteTable);

}  // namespace
