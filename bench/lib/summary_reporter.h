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

// Times in nanoseconds.
inline void PrintFigure(const char* figure, double value, double baseline)
{
    PrintFigureLine(figure, value, baseline, "ns", 2);
}

}  // namespace vxbench

#endif  // VORLINKEX_BENCH_LIB_SUMMARY_REPORTER_H
