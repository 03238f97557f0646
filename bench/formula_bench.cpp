/*
 * formula_bench.cpp: compiling a view-sized formula, and evaluating compiled code again and again
 * through one compute context (as views and searches do for every note).
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "pcformula.h"
#include "pcmem.h"

namespace {

// One formula text serves two measurements: compiling it from scratch, and running its compiled
// code repeatedly in a single context. By hand: x has 4 elements, so n is 4 * 2 + 1 = 9; 9 > 3
// picks the @Contains branch, which finds GAMMA in ALPHA,BETA,GAMMA,DELTA; x[2] is beta, which
// matches b*a. The note is therefore selected.
const char Formula[] =
    "x := @Explode(\"alpha beta gamma delta\"); n := @Elements(x) * 2 + 1;"
    "SELECT @If(n > 3; @Contains(@Implode(@UpperCase(x); \",\"); \"GAMMA\"); 0) & @Matches(x[2]; \"b*a\")";

void BM_FormulaCompile(benchmark::State& state)
{
    for (auto _ : state) {
        MEMHANDLE code = NULLHANDLE;
        if (PcFormulaCompile(nullptr, 0, Formula, (WORD)std::strlen(Formula), &code, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr)) {
            state.SkipWithError("compile");
            break;
        }
        // Every compile hands back a new block, so freeing it belongs to the timed pass and keeps
        // memory from growing.
        PcMemFree(code);
    }
}
BENCHMARK(BM_FormulaCompile);

void BM_FormulaEvaluate(benchmark::State& state)
{
    MEMHANDLE code = NULLHANDLE;
    HCOMPUTE compute = 0;
    if (PcFormulaCompile(nullptr, 0, Formula, (WORD)std::strlen(Formula), &code, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr)) {
        state.SkipWithError("compile");
        return;
    }
    // The context works from a pointer into the code block, so the lock is held until after
    // PcComputeStop.
    if (PcComputeStart(0, PcMemLock(code), &compute)) {
        state.SkipWithError("compute start");
        PcMemUnlock(code);
        PcMemFree(code);
        return;
    }
    for (auto _ : state) {
        MEMHANDLE result = NULLHANDLE;
        BOOL match = FALSE;
        // The formula uses only its own variables and no document fields, so it runs with a null
        // note handle.
        if (PcComputeEvaluate(compute, NULLHANDLE, &result, nullptr, &match, nullptr, nullptr)) {
            state.SkipWithError("evaluate");
            // Leaves the loop rather than the function, so the context and the code block are
            // still released below.
            break;
        }
        benchmark::DoNotOptimize(match);
        PcMemFree(result);
    }
    if (PcComputeStop(compute))
        state.SkipWithError("compute stop");
    PcMemUnlock(code);
    PcMemFree(code);
}
BENCHMARK(BM_FormulaEvaluate);

}  // namespace
