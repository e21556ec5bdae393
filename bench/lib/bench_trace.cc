// What a trace call site costs: with tracing off (only the level test runs) and with tracing on (one
// formatted line written and flushed). Baselines: a plain int comparison, and writing and flushing
// the same line with stdio directly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <vorlinkex/cbapitrace.h>

#include "summary_reporter.h"

namespace {

using vxbench::PrintFigure;
using vxbench::SummaryReporter;

// Runs four benchmarks in two pairs, a trace call site and its baseline each, and prints both
// figures from the times that SummaryReporter collected. main creates a scratch directory and
// stores its path here before the run, because TraceLineOn and StdioLine build their file names
// from it. The directory is removed as soon as the run ends, before the results are checked, so a
// failed run leaves no files there either.
std::string g_scratchDir;

void TraceSiteOff(benchmark::State& state)
{
    CBapiTrace trace;  // level 0: the line below never formats anything
    int nCall = 0;
    for (auto _ : state) {
        if (trace.GetTraceLevel() >= 10)
            trace.WriteFormat(4, "Calling %s round %d", "RFC_READ_TABLE", nCall);
        benchmark::DoNotOptimize(++nCall);
    }
}
BENCHMARK(TraceSiteOff);

void PlainIntComparison(benchmark::State& state)
{
    // volatile forces a load in every iteration; without it the compiler could see the constant 0
    // and drop the comparison.
    volatile int level = 0;
    int nCall = 0;
    for (auto _ : state) {
        if (level >= 10)
            std::abort();
        benchmark::DoNotOptimize(++nCall);
    }
}
BENCHMARK(PlainIntComparison);

void TraceLineOn(benchmark::State& state)
{
    CBapiTrace trace;
    std::string location = "bench_on.trc@" + g_scratchDir;
    // The path has to be set before the level, as raising the level is the step whose result shows
    // whether the trace file could be opened.
    trace.SetTracePath(location.c_str(), 1);
    if (trace.SetTraceLevel(10) != 1) {
        state.SkipWithError("cannot open the trace file");
        return;
    }
    int nCall = 0;
    for (auto _ : state) {
        if (trace.GetTraceLevel() >= 10)
            trace.WriteFormat(4, "Calling %s round %d", "RFC_READ_TABLE", nCall);
        ++nCall;
    }
}
BENCHMARK(TraceLineOn);

void StdioLine(benchmark::State& state)
{
    std::string path = g_scratchDir + "/bench_stdio.trc";
    FILE* fp = std::fopen(path.c_str(), "w");
    if (fp == nullptr) {
        state.SkipWithError("cannot open the stdio file");
        return;
    }
    int nCall = 0;
    for (auto _ : state) {
        std::fprintf(fp, "    Calling %s round %d\n", "RFC_READ_TABLE", nCall);
        // Without the flush stdio would gather many lines in its buffer, and the baseline would no
        // longer pay for handing each line to the system.
        std::fflush(fp);
        ++nCall;
    }
    std::fclose(fp);
}
BENCHMARK(StdioLine);

}  // namespace

int main(int argc, char** argv)
{
    if (vxbench::AskedForHelp(argc, argv, "bench_trace",
                              "Measures a trace call site with tracing off and one written trace line with tracing\n"
                              "on, each against its baseline, and prints one summary line per figure.\n"))
        return 0;
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vxbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("bench_trace: cannot create a scratch directory");
        return 1;
    }
    g_scratchDir = pattern;

    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::filesystem::remove_all(g_scratchDir);

    for (const std::string& error : reporter.errors)
        std::fprintf(stderr, "bench_trace: %s\n", error.c_str());
    // Both figures need all four times, so a filter that drops a benchmark ends here with status
    // 1. Otherwise operator[] below would insert 0.0 for the missing name. The 4 has to follow the
    // number of registered benchmarks.
    if (!reporter.errors.empty() || reporter.nanoseconds.size() != 4)
        return 1;
    PrintFigure("trace call site with tracing off (baseline: plain int comparison)",
                reporter.nanoseconds["TraceSiteOff"], reporter.nanoseconds["PlainIntComparison"]);
    PrintFigure("trace line written with tracing on (baseline: stdio write and flush of the line)",
                reporter.nanoseconds["TraceLineOn"], reporter.nanoseconds["StdioLine"]);
    return 0;
}
