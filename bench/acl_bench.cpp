/*
 * acl_bench.cpp: reading every item of N documents (100,000 unless the first argument gives
 * another count) from a database whose access control list is enforced (uniform access; the user
 * an editor through its entry, one document in ten with a readers item that names the user's role),
 * beside the same read of the same documents in a database without one, in the same run. The
 * counters enforced_ms, plain_ms and ratio (enforced over plain) are per read; the goal is a ratio
 * of 1.1 at most.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "benchdb.h"
#include "pcacl.h"
#include "pcenv.h"
#include "pcnoteread.h"
#include "pcsearch.h"

namespace {

int notes = 100000;

using Clock = std::chrono::steady_clock;

void Fill(DBHANDLE db, int count)
{
    for (int i = 0; i < count; ++i) {
        NOTEHANDLE note;
        qdbench::SetUp(PcNoteCreate(db, &note), "document");
        std::string subject = "Subject " + std::to_string(i);
        qdbench::SetUp(PcItemSetText(note, "Subject", subject.c_str(), 0xFFFF), "document");
        qdbench::SetUp(PcItemSetText(note, "Body", "A body of text that every document holds, of some length.", 0xFFFF),
                       "document");
        qdbench::SetUp(PcItemSetText(note, "From", "CN=Sender/O=Example", 0xFFFF), "document");
        qdbench::PutList(note, "Tags", {"one", "two", "three"});
        if (i % 10 == 0) {
            std::string value = qdbench::Le16(2) + qdbench::Le16(19) + qdbench::Le16(7) + "CN=Somebody/O=Other[Staff]";
            qdbench::SetUp(PcItemAppend(note, ITEM_READERS | ITEM_NAMES | ITEM_SUMMARY, "Readers", 7, TYPE_TEXT_LIST,
                                        value.data(), (DWORD)value.size()),
                           "Readers");
        }
        qdbench::SetUp(PcNoteUpdate(note, i + 1 == count ? 0 : UPDATE_NOCOMMIT), "document");
        PcNoteClose(note);
    }
}

/* The guarded database's list: the user an editor with the role the readers items name. */
void Guard(DBHANDLE db)
{
    MEMHANDLE acl = NULLHANDLE;
    qdbench::SetUp(PcAclCreate(0, 0, 0, ACL_FORMAT, &acl), "access control list");
    qdbench::SetUp(PcAclEntryAdd(acl, "-Default-", ACL_LEVEL_NOACCESS, nullptr, 0), "access control list");
    ACL_PRIVILEGES roles{};
    roles.BitMask[0] = 0x20;
    qdbench::SetUp(PcAclEntryAdd(acl, "CN=Bench User/O=Example", ACL_LEVEL_EDITOR, &roles, 0), "access control list");
    qdbench::SetUp(PcAclRoleNameSet(acl, 5, "Staff"), "access control list");
    qdbench::SetUp(PcAclFlagsSet(acl, ACL_UNIFORM_ACCESS), "access control list");
    qdbench::SetUp(PcAclStore(db, acl, 0, ACL_STORE_REPLACE), "access control list");
    PcMemFree(acl);
}

STATUS Collect(void* context, const SEARCH_MATCH* match, const void*)
{
    static_cast<std::vector<NOTEID>*>(context)->push_back(match->NoteID);
    return NOERROR;
}

/* Opens the database, finds its documents and reads every item of each: the items read, or -1. */
long long ReadAll(const char* path, double* seconds)
{
    auto t0 = Clock::now();
    DBHANDLE db;
    if (PcDbOpen(path, &db))
        return -1;
    std::vector<NOTEID> ids;
    if (PcDbSearch(db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, Collect, &ids, nullptr))
        return -1;
    long long items = 0;
    std::vector<ITEMLISTENTRY> entries(64);
    std::vector<char> names(4096);
    for (NOTEID id : ids) {
        NOTEHANDLE note;
        if (PcNoteOpen(db, id, 0, &note))
            return -1;
        WORD count = 0;
        DWORD total = 0;
        if (PcItemList(note, 0, entries.data(), (WORD)entries.size(), names.data(), (DWORD)names.size(), &count,
                       &total))
            return -1;
        for (WORD i = 0; i < count; ++i) {
            BYTE* value = (BYTE*)PcMemLock(entries[i].value.pool) + entries[i].value.offset;
            benchmark::DoNotOptimize(value[0]);
            PcMemUnlock(entries[i].value.pool);
        }
        items += count;
        PcNoteClose(note);
    }
    PcDbClose(db);
    *seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    return items;
}

void BM_ReadWithListAgainstWithout(benchmark::State& state)
{
    qdbench::DataDirectory dir("UserName=CN=Bench User/O=Example\n");
    qdbench::SetUp(PcInitWithSettings(dir.Settings().c_str()), "platform");
    for (const char* path : {"plain.vdx", "guarded.vdx"}) {
        qdbench::SetUp(PcDbCreate(path, 0, TRUE, 0, 0, 0), path);
        DBHANDLE db;
        qdbench::SetUp(PcDbOpen(path, &db), path);
        Fill(db, notes);
        if (!std::strcmp(path, "guarded.vdx"))
            Guard(db);
        PcDbClose(db);
    }
    double plain = 0, enforced = 0, warm = 0;
    ReadAll("plain.vdx", &warm);  // both files in the page cache before the timings
    ReadAll("guarded.vdx", &warm);
    for (auto _ : state) {
        long long without = ReadAll("plain.vdx", &plain);
        long long with = ReadAll("guarded.vdx", &enforced);
        // The user's role names it in every readers item: both reads see every document.
        if (without <= 0 || with != without) {
            state.SkipWithError("the reads disagree");
            break;
        }
    }
    PcTerm();
    double n = (double)state.iterations();
    state.counters["notes"] = notes;
    state.counters["enforced_ms"] = enforced * 1000 / n;
    state.counters["plain_ms"] = plain * 1000 / n;
    state.counters["ratio"] = plain > 0 ? enforced / plain : 0;
}
BENCHMARK(BM_ReadWithListAgainstWithout)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // A first argument that is a number is the count of documents; the rest are the benchmark
    // library's own.
    if (argc > 1 && std::atoi(argv[1]) > 0) {
        notes = std::atoi(argv[1]);
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
