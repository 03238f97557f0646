/*
 * strings_bench.cpp: costs of the string value: copies (shared, then made private by a change),
 * construction from native text, searching, and a forward walk over every character position.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "pcenv.h"
#include "qdstring.h"

namespace {

/* The library and the platform, started once for the whole run over a scratch data directory. */
std::string ScratchDir;

// Every benchmark here calls this before it makes its first string. The work hangs on a
// function-local static, so the lambda runs on the first call and later calls only find the flag
// set.
void StartOnce()
{
    static bool started = [] {
        // mkdtemp overwrites the six X's in place, so `dir` holds the real directory name from the
        // next line on and needs a writable buffer.
        std::string dir = (std::filesystem::temp_directory_path() / "qdbench-strings-XXXXXX").string();
        if (!mkdtemp(dir.data()))
            std::abort();
        ScratchDir = dir;
        // The atexit handler can capture nothing, which is why the path is kept in ScratchDir. The
        // error_code overload keeps a failed removal from throwing during exit.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDir, ignored);
        });
        // The temporary stream is destroyed at the end of this statement, so the settings are
        // flushed and closed before PcInitWithSettings is given their path.
        std::ofstream(dir + "/PELLUM.INI") << "[Pellum]\nDirectory=" << dir << "\n";
        if (QDInitializeAPI(QDAPI_LIBRARY_VERSION) != 0 || PcInitWithSettings((dir + "/PELLUM.INI").c_str()) != 0)
            std::abort();
        return true;
    }();
    (void)started;
}

/* Mixed text: ASCII words, accented letters and ideographs, about `bytes` bytes long. */
std::string MixedText(size_t bytes)
{
    static const std::string piece = "Grüße aus 日本語 and plain words, ";
    std::string text;
    // Only whole pieces are added, so no multi-byte character is cut and the result never exceeds
    // `bytes`. In UTF-8 a piece is 39 bytes: a request for 64 gives 39 bytes, one for 1024 gives
    // 26 pieces or 1014 bytes, and one below 39 gives an empty string.
    while (text.size() + piece.size() <= bytes)
        text += piece;
    return text;
}

// The two sizes lie far apart so that a copy whose cost grew with the length of the text would
// show up. Each pass also times the destruction of the copy.
void StringCopyShared(benchmark::State& state)
{
    StartOnce();
    QDString base(QDPlatformText(MixedText((size_t)state.range(0)).c_str()));
    for (auto _ : state) {
        QDString copy = base;
        benchmark::DoNotOptimize(copy.GetBuf());
    }
}
BENCHMARK(StringCopyShared)->Arg(64)->Arg(60000);

void StringCopyThenModify(benchmark::State& state)
{
    StartOnce();
    QDString base(QDPlatformText(MixedText((size_t)state.range(0)).c_str()));
    QDString tail(u8"!");
    for (auto _ : state) {
        // A fresh copy is taken on every pass, so each Append meets a string that has just been
        // copied from `base`, and the text does not grow from pass to pass.
        QDString copy = base;
        if (QDIsError(copy.Append(tail))) {
            state.SkipWithError("append");
            break;
        }
        benchmark::DoNotOptimize(copy.GetBuf());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)base.GetBufLength());
}
BENCHMARK(StringCopyThenModify)->Arg(64)->Arg(1024)->Arg(60000);

void StringFromNativeAscii(benchmark::State& state)
{
    StartOnce();
    std::string text((size_t)state.range(0), 'x');
    for (auto _ : state) {
        QDString s(text.c_str());
        benchmark::DoNotOptimize(s.GetBuf());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(StringFromNativeAscii)->Arg(16)->Arg(1024)->Arg(20000);

void StringFromNativeMixed(benchmark::State& state)
{
    StartOnce();
    std::string text = MixedText((size_t)state.range(0));
    for (auto _ : state) {
        QDString s(text.c_str());
        benchmark::DoNotOptimize(s.GetBuf());
    }
    // The rate uses the real length of the text, since MixedText may return fewer bytes than the
    // argument asks for.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(StringFromNativeMixed)->Arg(64)->Arg(1024)->Arg(20000);

/* The needle sits at the end: the whole text is searched, and the position counted back. */
void StringFind(benchmark::State& state)
{
    StartOnce();
    // The repeated piece does not contain "needle", so the only match is the one added here, after
    // all the filler.
    std::string text = MixedText((size_t)state.range(0)) + "needle";
    QDString haystack(QDPlatformText(text.c_str()));
    QDString needle(u8"needle");
    DWORD pos = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(haystack.Find(needle, 0, &pos));
        benchmark::DoNotOptimize(pos);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(StringFind)->Arg(1024)->Arg(60000);

void StringFindChar(benchmark::State& state)
{
    StartOnce();
    // The filler has commas but neither ';' nor '|', so the search can stop only at this last
    // character. The '|' in the set is never found and just gives each position a second
    // candidate.
    std::string text = MixedText((size_t)state.range(0)) + ";";
    QDString haystack(QDPlatformText(text.c_str()));
    QDString set(u8";|");
    DWORD pos = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(haystack.FindChar(set, 0, &pos));
        benchmark::DoNotOptimize(pos);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(StringFindChar)->Arg(1024)->Arg(60000);

/* A sub-string at every position in turn: the cached position makes the walk one pass. */
void StringForwardWalk(benchmark::State& state)
{
    StartOnce();
    QDString text(QDPlatformText(MixedText((size_t)state.range(0)).c_str()));
    // Read once before the timed loop, so the walk pays only for its sub-strings. It also serves
    // as the item count, which makes the reported rate one of positions, not bytes.
    DWORD length = text.GetLength();
    for (auto _ : state) {
        QDString one;
        bool failed = false;
        // Errors are gathered and looked at after the walk, and `one` is reused for every
        // position, so a pass does little besides the GetSubString calls.
        for (DWORD i = 0; i < length; ++i)
            failed |= QDIsError(text.GetSubString(i, 1, &one));
        if (failed) {
            state.SkipWithError("substring");
            break;
        }
        benchmark::DoNotOptimize(one.GetBuf());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)length);
}
BENCHMARK(StringForwardWalk)->Arg(1024)->Arg(16384);

}  // namespace
