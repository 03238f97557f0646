/*
 * paragraph_bench.cpp: paragraph breaks at cursors across a rich-text field of 100 KB to 10 MB, each
 * next to the least a break needs in the same tree (the run split and the two records linked in
 * as siblings) in the same run. Prints the cost per break of both and their ratio; a break should
 * cost what it touches, so both and the ratio should stay flat as the field grows.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "benchdb.h"
#include "pellum.h"
#include "qddb.h"
#include "qdnote.h"
#include "qdpabref.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdrtext.h"
#include "qdsession.h"

namespace {

using qdbench::Le16;

/* One stored piece: paragraphs of 1000 characters, each a separator, a reference to definition 1
 * and a text run, up to 40000 bytes behind the type word; the first piece opens with the definition. */
std::string Piece(int seed)
{
    std::string value("\x01\x00", 2);
    if (seed == 0) {
        std::string tabs(40, '\0');
        value += Le16(0xFF82) + Le16(70) + Le16(1) + std::string(8, '\0') + Le16(1440) + Le16(0) + Le16(1440) +
                 Le16(0) + tabs + Le16(0x0100) + std::string(4, '\0') + Le16(0);
    }
    std::string text(1000, char('a' + seed % 26));
    while (value.size() + 2 + 4 + 1008 <= 40000) {
        value += std::string{char(0x81), char(0x02), char(0x83), char(0x04), char(0x01), char(0x00)};
        value += Le16(0xFF85) + Le16(1008) + std::string{char(0x01), char(0x00), char(0x00), char(0x0A)} + text;
    }
    return value;
}

struct Field : qdbench::RichTextField {
    explicit Field(size_t bytes) : RichTextField("para.vdx", bytes, Piece) {}
};

/* A cursor in front of the middle character of the run (after its last one when it has one). */
QDRTCursor Middle(QDStylizedTextBody* run)
{
    QDRTCursor cursor;
    DWORD count = run->GetCharacterCount();
    if (count < 2)
        qdbench::SetUp(cursor.Assign(run, 1, count ? 1 : 0), "cursor");
    else
        qdbench::SetUp(cursor.Assign(run, count / 2 + 1, 0), "cursor");
    return cursor;
}

void BM_ParagraphBreaks(benchmark::State& state)
{
    Field field((size_t)state.range(0) * 1024);
    QDNote note(field.db.GetDatabaseBody(), field.id);
    qdbench::SetUp(note.Open(), "note");
    QDRichText text;
    qdbench::SetUp(note.GetItem(QDString("Body"), &text), "Body");
    QDRichTextBody* body = text.GetRichTextBody();
    qdbench::SetUp(body->Initialize(0, nullptr, nullptr), "Body");
    QDRTContainerBody* top = body->GetRTContainer()->GetRTContainerBody();
    std::vector<QDStylizedTextBody*> runs;
    QDRTObject child;
    top->GetFirstChild(&child);
    while (!child.IsNull()) {
        if (child.IsType(QDRTTYPE_STYLIZED_TEXT))
            runs.push_back(static_cast<QDStylizedTextBody*>(child.GetRTObjectBody()));
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
    // Breaks go from the middle outwards, the least work into the other half of the runs.
    const size_t half = runs.size() / 2;
    double breaks = 0, least = 0;
    size_t done = 0;
    for (auto _ : state) {
        QDStylizedTextBody* run = runs[half + done % (runs.size() - half)];
        QDStylizedTextBody* other = runs[done % half];
        QDRTCursor cursor = Middle(run);
        auto start = std::chrono::steady_clock::now();
        const QDRESULT broken = top->StartNewParagraph(&cursor);
        auto middle = std::chrono::steady_clock::now();
        DWORD count = other->GetCharacterCount();
        bool failed = QDIsError(broken);
        if (count >= 2)
            failed |= QDIsError(other->SplitText(count / 2 + 1));
        QDNewParagraph separator;
        failed |= QDIsError(separator.SetDefaults());
        QDPABReference reference(1);
        QDRTObject at(other);
        failed |= QDIsError(at.InsertNextSibling(&reference));
        failed |= QDIsError(at.InsertNextSibling(&separator));
        auto end = std::chrono::steady_clock::now();
        if (failed) {
            state.SkipWithError("the break or the least work");
            break;
        }
        breaks += std::chrono::duration<double>(middle - start).count();
        least += std::chrono::duration<double>(end - middle).count();
        ++done;
    }
    state.counters["MB"] = (double)field.stored / 1e6;
    state.counters["break_us"] = done ? breaks * 1e6 / (double)done : 0;
    state.counters["least_us"] = done ? least * 1e6 / (double)done : 0;
    state.counters["ratio"] = least > 0 ? breaks / least : 0;
    text = QDRichText();
    note.Close();
}
BENCHMARK(BM_ParagraphBreaks)->Arg(100)->Arg(1024)->Arg(10 * 1024)->Iterations(2000)->Unit(benchmark::kMillisecond);

}  // namespace
