/*
 * Date-time text conversion both ways: the platform calls with a given settings record and with the
 * current settings, and the library's QDDatetime on top of them.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include "pellum.h"
#include "qddtime.h"
#include "qdstring.h"

namespace {

// Times date-time conversions on one shared moment. Setup fixes the zone, reads the settings and
// builds the stamp once, and Shared() hands the same read-only object to each benchmark here. Two
// benchmarks run once with that settings record and once with a null pointer, so their paired
// figures show what the choice of settings costs. The last one starts and stops the library around
// its own loop.
struct Setup {
    Setup()
    {
        // The zone has to be in place before the settings are read and the stamp is built. On this
        // date Berlin clocks jump from 02:00 to 03:00, so 03:30 is half an hour into summer time,
        // or 01:30 UTC.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        PcIntlGet(&intl);
        TIME t{};
        t.year = 2026;
        t.month = 3;
        t.day = 29;
        t.hour = 3;
        t.minute = 30;
        t.zone = -1;
        t.dst = 1;
        PcTimeFieldsToStamp(&t);
        stamp = t.stamp;
    }
    INTLFORMAT intl;
    TIMEDATE stamp;
};

const Setup& Shared()
{
    // Built on the first call only, before the caller's timed loop begins.
    static Setup setup;
    return setup;
}

void BM_TimeToText(benchmark::State& state)
{
    const Setup& s = Shared();
    const INTLFORMAT* intl = state.range(0) ? &s.intl : nullptr;
    char buf[80];
    WORD length;
    for (auto _ : state) {
        if (PcTimeToText(intl, nullptr, &s.stamp, buf, sizeof buf, &length)) {
            state.SkipWithError("time to text");
            break;
        }
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_TimeToText)->Arg(1)->Arg(0)->ArgName("given_settings");

void BM_TextToTime(benchmark::State& state)
{
    const Setup& s = Shared();
    const INTLFORMAT* intl = state.range(0) ? &s.intl : nullptr;
    const char* text = "03/29/2026 03:30:00 AM";
    TIMEDATE stamp;
    for (auto _ : state) {
        // The call receives the address of the pointer and may move it, so each pass starts from a
        // fresh copy.
        const char* p = text;
        if (PcTextToTime(intl, nullptr, &p, 80, &stamp)) {
            state.SkipWithError("text to time");
            break;
        }
        benchmark::DoNotOptimize(stamp);
    }
}
BENCHMARK(BM_TextToTime)->Arg(1)->Arg(0)->ArgName("given_settings");

void BM_RangeToText(benchmark::State& state)
{
    const Setup& s = Shared();
    TIMEDATE_PAIR pair = {s.stamp, s.stamp};
    // Moves the upper end away from the lower, so the range has two different ends to print.
    PcTimeAdjust(&pair.upper, 0, 30, 8, 0, 0, 0);
    char buf[163];
    WORD length;
    for (auto _ : state) {
        if (PcTimeRangeToText(&s.intl, nullptr, &pair, buf, sizeof buf, &length)) {
            state.SkipWithError("range to text");
            break;
        }
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_RangeToText);

/* The library's round: a value to text and a text to a value. */
void BM_DatetimeTextRoundTrip(benchmark::State& state)
{
    if (QDInitializeAPI(QDAPI_LIBRARY_VERSION) != 0) {
        state.SkipWithError("library");
        return;
    }
    {
        // This inner scope destroys the value before QDTerminateAPI runs, which would otherwise
        // still find a live object.
        QDDatetime value(Shared().stamp);
        for (auto _ : state) {
            QDString text;
            if (QDIsError(value.GetText(&text))) {
                state.SkipWithError("to text");
                break;
            }
            QDDatetime back(text, nullptr);
            benchmark::DoNotOptimize(back);
        }
    }
    if (QDTerminateAPI() != 0)
        state.SkipWithError("objects left behind");
}
BENCHMARK(BM_DatetimeTextRoundTrip);

}  // namespace
