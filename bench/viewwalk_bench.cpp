/*
 * viewwalk_bench.cpp: walking every entry of a categorized view of 20,000 documents with NEXT and
 * reading each entry's column, with the entry cache reading runs of rows ahead, against the same
 * walk with the cache off (one platform read per move) in the same run. The counter "ratio" is
 * cached time over uncached time.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "benchdb.h"
#include "pcenv.h"
#include "qdview.h"

namespace {

const int kNotes = 20000;

struct Corpus : qdbench::DocumentDatabase {
    Corpus()
        : DocumentDatabase("walk.vdx", kNotes, [](NOTEHANDLE note, int i) {
              std::string topic = "Topic " + std::to_string(i % 50);
              std::string subject = "Subject " + std::to_string(i);
              qdbench::SetUp(PcItemSetText(note, "Topic", topic.c_str(), 0xFFFF), "Topic");
              qdbench::SetUp(PcItemSetText(note, "Subject", subject.c_str(), 0xFFFF), "Subject");
          })
    {
        QDViewFolder view;
        qdbench::SetUp(db.CreateView(QDString("By topic"), &view), "view");
        qdbench::SetUp(view.DeleteColumns(0, view.GetColumnCount()), "view");
        QDVFColumn topic, subject;
        qdbench::SetUp(view.AppendColumn(&topic), "view");
        qdbench::SetUp(topic.SetFieldName(QDString("Topic")), "view");
        qdbench::SetUp(topic.SetSortOption(QDVFSORTOPTION_ASCENDING), "view");
        topic.SetIsCategorized(1);
        qdbench::SetUp(view.AppendColumn(&subject), "view");
        qdbench::SetUp(subject.SetFieldName(QDString("Subject")), "view");
        qdbench::SetUp(subject.SetSortOption(QDVFSORTOPTION_ASCENDING), "view");
        qdbench::SetUp(view.Save(), "view");
        id = view.GetNoteID();
        view.Close();
    }
    NOTEID id = 0;
};

using Clock = std::chrono::steady_clock;

/* The number of entries walked, or -1 when a move failed; *seconds gets the time of the walk
 * alone, without opening the view. */
long long Walk(Corpus& corpus, const char* cacheSetting, double* seconds = nullptr)
{
    if (PcEnvSetText("$QDOBJKIT_MAX_CACHE_ENTRIES", cacheSetting))
        return -1;
    QDViewFolder view(corpus.db.GetDatabaseBody(), corpus.id);
    if (view.Open())
        return -1;
    auto t0 = Clock::now();
    long long walked = 0;
    QDVFEntry entry;
    QDRESULT status = view.Goto(QDNAVIGATION_FIRST, &entry);
    for (; status == 0; status = view.Goto(QDNAVIGATION_NEXT, &entry)) {
        QDItem value = entry.GetColumnItem(entry.IsCategory() ? 0 : 1);
        benchmark::DoNotOptimize(value.GetItemBody());
        ++walked;
    }
    if (seconds)
        *seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    view.Close();
    return status == QDWARN_NOT_FOUND ? walked : -1;
}

void BM_ViewWalkCachedAgainstUncached(benchmark::State& state)
{
    Corpus corpus;
    Walk(corpus, "");  // the index is built once, outside the timings
    double cached = 0, uncached = 0;
    for (auto _ : state) {
        long long without = Walk(corpus, "0", &uncached);
        long long withCache = Walk(corpus, "", &cached);
        if (withCache != kNotes + 50 || without != withCache) {
            state.SkipWithError("the walks disagree");
            break;
        }
    }
    double n = (double)state.iterations();
    state.counters["cached_ms"] = cached * 1000 / n;
    state.counters["uncached_ms"] = uncached * 1000 / n;
    state.counters["ratio"] = uncached > 0 ? cached / uncached : 0;
}
BENCHMARK(BM_ViewWalkCachedAgainstUncached)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
