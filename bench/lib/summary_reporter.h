// The library benchmarks' own reporting: each benchmark's time per iteration is collected instead of
// printing Google Benchmark's table, and a figure is printed as one summary line against its baseline.
#ifndef VORLINKEX_BENCH_LIB_SUMMARY_REPORTER_H
#define VORLINKEX_BENCH_LIB_SUMMARY_REPORTER_H

#include <benchmark/benchmark.h>

#include "../figure.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vxbench {

class SummaryReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                errors.push_back(run.benchmark_name() + ": " + run.error_message);
            else
                nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }

    std::map<std::string, double> nanoseconds;
    std::vector<std::string> errors;
};

// Prints "Usage: <program> [benchmark options]", the description and the options every benchmark
// takes, when an argument is --help; true when it did.
inline bool AskedForHelp(int argc, char** argv, const char* program, const char* description)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help") {
            std::printf("Usage: %s [benchmark options]\n%s"
                        "Google Benchmark options (--benchmark_min_time=..., --benchmark_filter=...) apply.\n",
                        program, description);
            return true;
        }
    }
    return false;
}

// Times in nanoseconds.
inline void PrintFigure(const char* figure, double value, double baseline)
{
    PrintFigureLine(figure, value, baseline, "ns", 2);
}

}  // namespace vxbench

#endif  // VORLINKEX_BENCH_LIB_SUMMARY_REPORTER_H
