/*
 * freetime_bench.cpp: free-time search over a year of calendar entries (four a working day) in the
 * mail databases of three people, for the whole year at once. Beside it the yardstick: a bare walk
 * that opens the same entries and reads their start and end, with no name lookup, merging or gaps.
 * Reports search_ms, walk_ms and their ratio, and the free ranges found.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "benchdb.h"
#include "pellum.h"

namespace {

using Clock = std::chrono::steady_clock;
// Builds an address book and one mail file per person, then times a search for common free time
// against a plain read of the same entries. Person() and MailFile() supply the names wherever they
// are needed, which ties the book, the files, the search list and the walk together. Year counts
// the entries it writes, and the walk must read exactly that many for its time to stand as a
// yardstick. The data is built once, ahead of the timed passes.
constexpr int kPeople = 3;
constexpr DWORD kFirstDay = 2461000;
// Times of day are in hundredths of a second: 60 * 60 * 100 = 360000.
constexpr DWORD kHour = 360000;

using qdbench::PutList;

void PutTime(NOTEHANDLE note, const char* name, DWORD day, DWORD hundredths)
{
    TIMEDATE t;
    PcTimeCompose(day, hundredths, &t);
    qdbench::SetUp(PcItemAppend(note, ITEM_SUMMARY, name, (WORD)std::strlen(name), TYPE_TIME, &t, sizeof t), name);
}

std::string Person(int i) { return "CN=Person " + std::to_string(i) + "/O=Bench"; }
std::string MailFile(int i) { return "person" + std::to_string(i) + ".vdx"; }

struct Year : qdbench::DataDirectory {
    Year()
    {
        qdbench::SetUp(PcInitWithSettings(Settings().c_str()), "platform");
        qdbench::SetUp(PcDbCreate("names.vdx", 0, TRUE, 0, 0, 0), "names.vdx");
        DBHANDLE book;
        qdbench::SetUp(PcDbOpen("names.vdx", &book), "names.vdx");
        for (int p = 0; p < kPeople; ++p) {
            NOTEHANDLE n;
            qdbench::SetUp(PcNoteCreate(book, &n), "person");
            PutList(n, "Form", {"Person"});
            PutList(n, "Type", {"Person"});
            PutList(n, "FullName", {Person(p)});
            qdbench::SetUp(PcItemSetText(n, "MailFile", MailFile(p).c_str(), 0xFFFF), "person");
            qdbench::SetUp(PcNoteUpdate(n, 0), "person");
            PcNoteClose(n);
            qdbench::SetUp(PcDbCreate(MailFile(p).c_str(), 0, TRUE, 0, 0, 0), "mail file");
            DBHANDLE db;
            qdbench::SetUp(PcDbOpen(MailFile(p).c_str(), &db), "mail file");
            for (DWORD d = 0; d < 365; ++d) {
                // Skips the last two days of every seven, counted from the first day. Of 365 days
                // 261 remain (52 * 5 + 1), giving 261 * 4 * 3 = 3132 entries.
                if (d % 7 >= 5)
                    continue;
                for (int e = 0; e < 4; ++e) {
                    // Hour-long entries with an hour between them, shifted by one hour when p + d
                    // is odd. On day 0 persons 0 and 2 start at 8, 10, 12 and 14, and person 1 at
                    // 9, 11, 13 and 15, so together they fill 8 to 16 without a gap.
                    DWORD start = (DWORD)(8 + 2 * e + (p + d) % 2) * kHour;
                    NOTEHANDLE a;
                    qdbench::SetUp(PcNoteCreate(db, &a), "appointment");
                    PutList(a, "Form", {"Appointment"});
                    PutList(a, "$BusyPriority", {"1"});
                    PutTime(a, "StartDateTime", kFirstDay + d, start);
                    PutTime(a, "EndDateTime", kFirstDay + d, start + kHour);
                    qdbench::SetUp(PcNoteUpdate(a, UPDATE_NOCOMMIT), "appointment");
                    PcNoteClose(a);
                    ++entries;
                }
            }
            PcDbClose(db);
        }
        PcDbClose(book);
    }
    // Runs before the base class destructor, so the platform stops while the data directory object
    // still exists.
    ~Year() { PcTerm(); }
    int entries = 0;
};

STATUS Collect(void* ctx, const SEARCH_MATCH* m, const void*)
{
    // Only the id is kept; the notes are opened after the search has finished.
    static_cast<std::vector<NOTEID>*>(ctx)->push_back(m->NoteID);
    return NOERROR;
}

/* The yardstick: every entry opened and its two stamps read. */
double Walk(int* read)
{
    auto start = Clock::now();
    for (int p = 0; p < kPeople; ++p) {
        // A file or search that fails reads none of its entries: the count shows it.
        DBHANDLE db;
        if (PcDbOpen(MailFile(p).c_str(), &db))
            continue;
        std::vector<NOTEID> ids;
        if (PcDbSearch(db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, Collect, &ids, nullptr))
            ids.clear();
        for (NOTEID id : ids) {
            NOTEHANDLE n;
            if (PcNoteOpen(db, id, 0, &n))
                continue;
            BLOCKID value;
            DWORD length;
            WORD type;
            // 13 and 11 are the lengths of the two names. An entry counts only when both items are
            // found.
            if (!PcItemInfo(n, "StartDateTime", 13, nullptr, &type, &value, &length) &&
                !PcItemInfo(n, "EndDateTime", 11, nullptr, &type, &value, &length))
                ++*read;
            PcNoteClose(n);
        }
        PcDbClose(db);
    }
    // The time includes opening the files and collecting the ids, as well as reading the notes.
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_FreeTimeOverAYear(benchmark::State& state)
{
    Year year;
    MEMHANDLE names;
    void* list;
    WORD size;
    qdbench::SetUp(PcListAlloc(0, 0, FALSE, &names, &list, &size), "names");
    // The list is filled through its handle, which may move the block as it grows. It is therefore
    // unlocked here, and the pointer is taken again once all names are in.
    PcMemUnlock(names);
    for (int p = 0; p < kPeople; ++p)
        qdbench::SetUp(PcListInsertEntry(names, FALSE, &size, 1, Person(p).c_str(), (WORD)Person(p).size()), "names");
    list = PcMemLock(names);
    TIMEDATE_PAIR interval;
    PcTimeCompose(kFirstDay, 0, &interval.lower);
    // Midnight after the last day, so the interval covers days 0 to 364, the same days the entries
    // were written for.
    PcTimeCompose(kFirstDay + 365, 0, &interval.upper);
    for (auto _ : state) {
        auto start = Clock::now();
        MEMHANDLE free = NULLHANDLE;
        STATUS status = PcFreeTimeSearch(nullptr, nullptr, 0, 0, &interval, 60, list, &free);
        // Read before the result is unpacked, so only the search itself is timed.
        double search = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        WORD found = 0;
        if (status) {
            state.SkipWithError("the free-time search failed");
        } else {
            // Skips the first two bytes of the result and copies the next two as the count of
            // ranges. After a failed search the count stays 0.
            std::memcpy(&found, static_cast<BYTE*>(PcMemLock(free)) + 2, 2);
            PcMemUnlock(free);
            PcMemFree(free);
        }
        int read = 0;
        double walk = Walk(&read);
        if (read != year.entries)
            state.SkipWithError("the walk did not read every entry");
        // Only the search counts as iteration time, converted from milliseconds to seconds: 250 ms
        // is passed as 0.25.
        state.SetIterationTime(search / 1000.0);
        // These are assigned, not summed, so the figures shown come from the last pass.
        state.counters["entries"] = year.entries;
        state.counters["free_ranges"] = found;
        state.counters["search_ms"] = search;
        state.counters["walk_ms"] = walk;
        state.counters["ratio"] = walk > 0 ? search / walk : 0;
    }
    // The list stayed locked through all passes because each search reads it through the pointer.
    PcMemUnlock(names);
    PcMemFree(names);
}
BENCHMARK(BM_FreeTimeOverAYear)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
