/*
 * formula_bench.cpp: compiling a view-sized formula, and evaluating compiled code again and again
 * through one compute context (as views and searches do for every note).
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "pcformula.h"
#include "pcmem.h"

namespace {

const char Formula[] =
    "x := @Explode(\"alpha beta gamma delta\"); n := @Elements(x) * 2 + 1;"
    "SELECT @If(n > 3; @Contains(@Implode(@UpperCase(x); \",\"); \"GAMMA\"); 0) & @Matches(x[2]; \"b*a\")";

void BM_FormulaCompile(benchmark::State& state)
{
    for (auto _ : state) {
        MEMHANDLE code = NULLHANDLE;
        PcFormulaCompile(nullptr, 0, Formula, (WORD)std::strlen(Formula), &code, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
        PcMemFree(code);
    }
}
BENCHMARK(BM_FormulaCompile);

void BM_FormulaEvaluate(benchmark::State& state)
{
    MEMHANDLE code = NULLHANDLE;
    PcFormulaCompile(nullptr, 0, Formula, (WORD)std::strlen(Formula), &code, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    HCOMPUTE compute = 0;
    PcComputeStart(0, PcMemLock(code), &compute);
    for (auto _ : state) {
        MEMHANDLE result = NULLHANDLE;
        BOOL match = FALSE;
        PcComputeEvaluate(compute, NULLHANDLE, &result, nullptr, &match, nullptr, nullptr);
        benchmark::DoNotOptimize(match);
        PcMemFree(result);
    }
    PcComputeStop(compute);
    PcMemUnlock(code);
    PcMemFree(code);
}
BENCHMARK(BM_FormulaEvaluate);

}  // namespace
