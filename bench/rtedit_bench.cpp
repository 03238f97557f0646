/*
 * rtedit_bench.cpp: 10,000 mixed edits (text with and without line feeds, new paragraphs,
 * paragraph styles, font changes, links inserted and deleted) at random places of a rich-text
 * field of 100 KB, 1 MB and 10 MB, and a search for a string across all its runs. Beside each, in
 * the same run, its yardstick: for the edits a bare insertion of text into the record of a run of
 * the field's run size, for
 * the search a plain find over the field's text joined in one buffer. Prints the cost per edit (and
 * per MB searched), the yardstick's and their ratio; an edit should cost the same at every size.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "benchdb.h"
#include "pellum.h"
#include "qddb.h"
#include "qdnote.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdrtext.h"
#include "qdsession.h"

namespace {

using qdbench::Le16;

/* One stored piece: paragraphs of one reference and a run of 1000 characters, with a link now and
 * then, up to 40000 bytes behind the type word; the first piece opens with a definition. */
std::string Piece(int seed)
{
    std::string value("\x01\x00", 2);
    if (seed == 0) {
        CDPABDEFINITION definition{};
        std::string record = Le16(SIG_CDPABDEFINITION) + Le16(sizeof definition) + Le16(1);
        record.resize(sizeof definition, '\0');
        value += record;
    }
    std::string text(1000, char('a' + seed % 26));
    for (int n = 0; value.size() + 1008 + 2 + 4 + 10 <= 40000; ++n) {
        const unsigned length = 8 + 1000;
        value += std::string{char(0x81), char(0x02)};
        value += std::string{char(0x83), char(0x04)} + Le16(1);
        value += Le16(0xFF85) + Le16(length) + std::string{char(0x01), char(0x00), char(0x00), char(0x0A)} + text;
        if (n % 8 == 7)
            value += Le16(0xFF91) + Le16(9) + Le16(0) + std::string("d\0\0\0", 4);
    }
    return value;
}

struct Field : qdbench::RichTextField {
    explicit Field(size_t bytes) : RichTextField("rtedit.vdx", bytes, Piece) {}
};

/* The field opened and parsed, with every run of its top container. */
struct Opened {
    explicit Opened(Field& field) : note(field.db.GetDatabaseBody(), field.id)
    {
        qdbench::SetUp(note.Open(), "note");
        qdbench::SetUp(note.GetItem(QDString("Body"), &text), "Body");
        body = text.GetRichTextBody();
        QDRTCursor probe;
        qdbench::SetUp(body->GetCursor(&probe), "the cursor");
        top = body->GetRTContainer()->GetRTContainerBody();
        QDRTObject child;
        top->GetFirstChild(&child);
        while (!child.IsNull()) {
            if (child.IsType(QDRTTYPE_STYLIZED_TEXT))
                runs.push_back(child);
            else if (child.IsType(QDRTTYPE_LINK) && link.IsNull())
                qdbench::SetUp(link.Copy(child), "link");
            QDRTObject next;
            child.GetRTObjectBody()->GetNextSibling(&next);
            child = next;
        }
    }
    ~Opened()
    {
        runs.clear();
        link = QDRTObject();
        text = QDRichText();
        note.Close();
    }
    QDStylizedTextBody* Run(size_t i) const { return static_cast<QDStylizedTextBody*>(runs[i].GetRTObjectBody()); }

    QDNote note;
    QDRichText text;
    QDRichTextBody* body = nullptr;
    QDRTContainerBody* top = nullptr;
    std::vector<QDRTObject> runs;
    QDRTObject link;
};

constexpr int kEdits = 10000;

void BM_RichTextMixedEdits(benchmark::State& state)
{
    Field field((size_t)state.range(0) * 1024);
    double editing = 0, yardstick = 0;
    long edits = 0, failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Opened item(field);
        std::mt19937 random(7);
        std::vector<QDRTObject> inserted;
        QDFontStyle font(0x0A000002u, (const QDFontTable*)nullptr);
        QDStylizedText probe(QDString(std::string(1000, 'y').c_str()));
        state.ResumeTiming();

        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kEdits; ++i) {
            QDStylizedTextBody* run = item.Run(random() % item.runs.size());
            DWORD count = run->GetCharacterCount();
            QDRTCursor cursor;
            if (QDIsError(cursor.Assign(run, 1 + random() % (count ? count : 1), 0))) {
                ++failures;
                continue;
            }
            QDRESULT status = 0;
            switch (random() % 20) {
            case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
                status = item.top->Insert(QDString("edit "), &cursor, 0);
                break;
            case 8: case 9: case 10:
                status = item.top->Insert(QDString("one\ntwo"), &cursor, 1);
                break;
            case 11: case 12: case 13:
                status = item.top->StartNewParagraph(&cursor);
                break;
            case 14: case 15: {
                CDPABDEFINITION definition{};
                definition.LeftMargin = (WORD)(360 * (random() % 4));
                status = item.top->SetParagraphStyle(cursor, definition);
                break;
            }
            case 16: {
                QDRTCursor end;
                status = end.Assign(run, count ? count : 1, count ? 1 : 0);
                if (!status)
                    status = item.top->SetFontStyle(cursor, end, font, 0x00010000u);
                break;
            }
            case 17: case 18: {
                QDRTObject placed;
                status = item.top->Insert(item.link, &cursor, &placed);
                if (status == 0)
                    inserted.push_back(placed);
                break;
            }
            case 19:
                if (!inserted.empty()) {
                    status = item.top->Delete(&inserted.back());
                    inserted.pop_back();
                }
                break;
            }
            failures += QDIsError(status);
        }
        auto middle = std::chrono::steady_clock::now();
        // The yardstick: the same number of bare text insertions into one run's own record.
        QDRESULT bare = 0;
        for (int i = 0; i < kEdits; ++i) {
            // A run the size of the field's own runs, as the edits meet them.
            if (probe.GetByteCount() > 2000)
                probe = QDStylizedText(QDString(std::string(1000, 'y').c_str()));
            if (QDRESULT status = probe.GetStylizedTextBody()->InsertText(1, QDString("edit ")); QDIsError(status))
                bare = status;
        }
        auto end = std::chrono::steady_clock::now();
        // Checked once the clock is read: a yardstick that failed measured an error path.
        if (qdbench::Failed(state, bare, "bare insert"))
            break;
        editing += std::chrono::duration<double>(middle - start).count();
        yardstick += std::chrono::duration<double>(end - middle).count();
        edits += kEdits;

        state.PauseTiming();
        inserted.clear();
        state.ResumeTiming();
    }
    state.counters["MB"] = (double)field.stored / 1e6;
    state.counters["edit_us"] = editing * 1e6 / (double)edits;
    state.counters["bare_insert_us"] = yardstick * 1e6 / (double)edits;
    state.counters["ratio"] = yardstick > 0 ? editing / yardstick : 0;
    state.counters["failed_edits"] = (double)failures;
}
BENCHMARK(BM_RichTextMixedEdits)->Arg(100)->Arg(1024)->Arg(10 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1);

void BM_RichTextSearchAcrossRuns(benchmark::State& state)
{
    Field field((size_t)state.range(0) * 1024);
    double searching = 0, yardstick = 0;
    long searches = 0;
    Opened item(field);
    // The text of every run, joined, for the yardstick.
    std::string joined;
    for (size_t i = 0; i < item.runs.size(); ++i) {
        QDString text("");
        item.Run(i)->GetText(&text);
        joined += text.GetBuf();
    }
    for (auto _ : state) {
        QDStylizedText run;
        DWORD offset = 0;
        auto start = std::chrono::steady_clock::now();
        // Absent: every run is read, prepared and joined with its neighbour.
        QDRESULT status = item.top->FindFirstStr(QDString("zq"), 0, run, offset);
        benchmark::DoNotOptimize(status);
        auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(joined.find("zq"));
        auto end = std::chrono::steady_clock::now();
        searching += std::chrono::duration<double>(middle - start).count();
        yardstick += std::chrono::duration<double>(end - middle).count();
        ++searches;
    }
    const double mb = (double)joined.size() / 1e6;
    state.counters["text_MB"] = mb;
    state.counters["search_ms_per_MB"] = searching * 1e3 / (searches * mb);
    state.counters["find_ms_per_MB"] = yardstick * 1e3 / (searches * mb);
    state.counters["ratio"] = yardstick > 0 ? searching / yardstick : 0;
}
BENCHMARK(BM_RichTextSearchAcrossRuns)->Arg(100)->Arg(1024)->Arg(10 * 1024)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
