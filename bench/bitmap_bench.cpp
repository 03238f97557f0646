/*
 * bitmap_bench.cpp: a rich-text field of graphics whose bitmaps hold 1 MB to 100 MB of picture
 * data in all, parsed into its tree and saved again as new items, beside a bare walk over the same
 * stored records (each header read, its length skipped) in the same run. Picture bytes are carried,
 * never decoded: the library should move them at 200 MB/s or more, at the same cost per byte from
 * the smallest field to the largest. Prints MB/s of both, their ratio, the cost per byte of parse
 * and save, and "growth", the cost per byte against that of the smallest field of the run.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "benchdb.h"
#include "pellum.h"
#include "qddb.h"
#include "qdnote.h"
#include "qdrtext.h"
#include "qdsession.h"

namespace {

using qdbench::Le16;
std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Long(unsigned signature, const std::string& body) { return Le16(signature) + Le32(6 + (unsigned)body.size()) + body; }

constexpr unsigned kSegments = 4;
constexpr unsigned kSegmentBytes = 9600;  // 40 scanlines of 240 pixels, 8 bits each
constexpr unsigned kColours = 256;

/* One stored piece: a graphic with one bitmap of four segments and a colour table (about 39 KB
 * behind the type word), then a paragraph mark. */
std::string Piece(int seed)
{
    std::string value("\x01\x00", 2);
    value += Long(0x99, Le16(240) + Le16(160) + std::string(12, '\0') + Le16(0) + std::string{0, 0} + Le16(0));
    const std::string header = Le16(240) + Le16(160) + std::string(12, '\0') + Le16(240) + Le16(160) + Le16(8) +
                               Le16(1) + Le16(8) + Le16(kSegments) + Le16(kColours) + Le16(0);
    value += Long(0x95, header);
    for (unsigned s = 0; s < kSegments; ++s) {
        std::string pixels(kSegmentBytes, '\0');
        for (unsigned i = 0; i < kSegmentBytes; ++i)
            pixels[i] = char((i * 7 + s * 13 + (unsigned)seed) & 0xFF);
        value += Long(0x96, std::string(8, '\0') + Le16(40) + Le16(kSegmentBytes) + pixels);
    }
    value += Long(0x97, std::string(3 * kColours, '\x40'));
    value += std::string{char(0x81), char(0x02)};
    return value;
}

constexpr double kPictureBytesPerPiece = kSegments * kSegmentBytes + 3.0 * kColours;

struct Field : qdbench::RichTextField {
    explicit Field(size_t bytes) : RichTextField("bitmap.vdx", bytes, Piece) {}
};

void BM_BitmapParseSave(benchmark::State& state)
{
    Field field((size_t)state.range(0) * 1024 * 1024);
    const double pieces = (double)field.stored / (double)(Piece(0).size() - 2);
    const double pictureBytes = pieces * kPictureBytesPerPiece;
    double library = 0, walk = 0, parse = 0, save = 0;
    size_t runs = 0;
    long failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDNote note(field.db.GetDatabaseBody(), field.id);
        qdbench::SetUp(note.Open(), "note");
        QDRichText text;
        qdbench::SetUp(note.GetItem(QDString("Body"), &text), "Body");
        QDRichTextBody* body = text.GetRichTextBody();
        state.ResumeTiming();

        auto start = std::chrono::steady_clock::now();
        failures += QDIsError(body->Initialize(0, nullptr, nullptr)) ? 1 : 0;
        auto parsed = std::chrono::steady_clock::now();
        // Saving under its own name rewrites the whole field even though nothing changed.
        failures += QDIsError(body->Save("Body")) ? 1 : 0;
        auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(qdbench::WalkRecords(note.GetNoteBody()->GetNoteHandle()));
        auto end = std::chrono::steady_clock::now();
        parse += std::chrono::duration<double>(parsed - start).count();
        save += std::chrono::duration<double>(middle - parsed).count();
        library += std::chrono::duration<double>(middle - start).count();
        walk += std::chrono::duration<double>(end - middle).count();
        ++runs;

        state.PauseTiming();
        text = QDRichText();
        note.Close();
        state.ResumeTiming();
    }
    const double mb = pictureBytes / 1e6;
    state.counters["picture_MB"] = mb;
    state.counters["library_MB/s"] = library > 0 ? mb * runs / library : 0;
    state.counters["walk_MB/s"] = walk > 0 ? mb * runs / walk : 0;
    state.counters["ratio"] = walk > 0 ? library / walk : 0;
    const double bytes = runs * pictureBytes;
    state.counters["parse_ns/B"] = parse * 1e9 / bytes;
    state.counters["save_ns/B"] = save * 1e9 / bytes;
    state.counters["failures"] = (double)failures;
    static double smallest = 0;
    if (state.range(0) == 1)
        smallest = library * 1e9 / bytes;
    state.counters["growth"] = smallest > 0 ? library * 1e9 / bytes / smallest : 0;
}
BENCHMARK(BM_BitmapParseSave)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
