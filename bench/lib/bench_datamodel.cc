// What the data model costs per field: packing and unpacking a 15-digit packed number with 2
// decimals, assigning and reading a 30-character CHAR field, and reading a cell of a table row.
// Baselines: the C library's own decimal conversions (strtod, snprintf) for the packed number, and a
// memcpy of the field's bytes for the character field and the table cell.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <vorlinkex/cbapidata.h>
#include <vorlinkex/cbapitable.h>

#include "summary_reporter.h"

namespace {

using vxbench::PrintFigure;
using vxbench::SummaryReporter;

// Thirteen digits before the point and two after it, 15 in all. Packed at two digits a byte, with
// a half byte for the sign, they exactly fill the 8-byte fields below.
const char kNumber[] = "-1234567890123.45";
const char kText[] = "Material 4711 of plant 1000 AB";  // fills the 30-byte field

// The view is laid over the local array, so assigning text to it writes the packed bytes there.
// Only the assignment is timed.
void PackNumber(benchmark::State& state)
{
    unsigned char field[8] = {};
    CBapiData view(1);
    view.SetAttributes(field, BTYPE_BCD, 8, 2);
    for (auto _ : state) {
        view = kNumber;
        // Makes the compiler treat the packed bytes as used, so it can't drop the store.
        benchmark::DoNotOptimize(field);
    }
}
BENCHMARK(PackNumber);

void ParseDouble(benchmark::State& state)
{
    for (auto _ : state) {
        double d = std::strtod(kNumber, NULL);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(ParseDouble);

void UnpackNumber(benchmark::State& state)
{
    unsigned char field[8] = {};
    CBapiData view(1);
    view.SetAttributes(field, BTYPE_BCD, 8, 2);
    // Packed once before the loop, so only the way back to text is timed.
    view = kNumber;
    for (auto _ : state) {
        // The conversion to const char* is the work being measured. The caller doesn't free the
        // text.
        const char* text = view;
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(UnpackNumber);

void FormatDouble(benchmark::State& state)
{
    // Parsed outside the loop, so the baseline times formatting alone. A double carries 15
    // significant digits, just enough for this number.
    double d = std::strtod(kNumber, NULL);
    char text[32];
    for (auto _ : state) {
        // Two decimals, as in the packed field. The text takes 17 characters and a terminator,
        // well within the buffer.
        std::snprintf(text, sizeof(text), "%.2f", d);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(FormatDouble);

void CharAssignAndRead(benchmark::State& state)
{
    char field[30];
    CBapiData view(1);
    view.SetAttributes(field, BTYPE_CHAR, 30, 0);
    for (auto _ : state) {
        // Writes the field before anything reads it, so the array needs no initial value.
        view = kText;
        const char* text = view;
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(CharAssignAndRead);

// Copies in and out again, to match the assignment and the read of the typed field.
void CharMemcpy(benchmark::State& state)
{
    char field[30];
    char out[31];
    for (auto _ : state) {
        // Copies the 30 characters without their terminator, for which the field has no room. The
        // terminator is added in out, which is one byte longer.
        std::memcpy(field, kText, 30);
        // Stands between the two copies so that the compiler can't merge them into one straight
        // from the constant.
        benchmark::DoNotOptimize(field);
        std::memcpy(out, field, 30);
        out[30] = '\0';
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(CharMemcpy);

// Cell access is for derived classes.
class BenchTable : public CBapiTable {
public:
    BenchTable() : CBapiTable("ITEMS", 0, 0) {}
    using CBapiTable::GetCell;
};

// Clearing the struct leaves offset and decimals at zero, and with the last byte of the name out
// of strncpy's reach, a long name is cut but still terminated.
BAPIFIELDINFO Field(const char* name, int column, BAPI_TYPE type, int length)
{
    BAPIFIELDINFO f;
    std::memset(&f, 0, sizeof(f));
    std::strncpy(f.name, name, sizeof(f.name) - 1);
    f.nColumn = column;
    f.nType = type;
    f.nLength = length;
    return f;
}

const int kRows = 1000;
// Must remain the position of MAKTX in the list in FillTable. Its length of 30 is also written out
// in the copies there and in the memcpy baseline.
const int kTextColumn = 3;

void FillTable(BenchTable& table)
{
    const BAPIFIELDINFO fields[] = {Field("MANDT", 0, BTYPE_CHAR, 3), Field("MATNR", 1, BTYPE_CHAR, 18),
                                    Field("COUNT", 2, BTYPE_INT, 4), Field("MAKTX", 3, BTYPE_CHAR, 30),
                                    Field("WERKS", 4, BTYPE_CHAR, 4)};
    // The fields go in before the table is created and rows are appended. The 5 has to follow the
    // length of the list above.
    table.AddFieldInfo(fields, 5);
    table.Create(kRows);
    for (int i = 0; i < kRows; ++i) {
        char* row = static_cast<char*>(table.AppendEmptyRow());
        // Blanks the whole row, the integer column included, which is harmless here because only
        // the text column is read.
        std::memset(row, ' ', (size_t)table.GetLength());
        // The offset is asked of the table instead of being added up by hand, so it follows any
        // padding or change of the columns.
        std::memcpy(row + table.GetFieldInfo(kTextColumn)->nOffset, kText, 30);
    }
}

void TableCellRead(benchmark::State& state)
{
    BenchTable table;
    FillTable(table);
    int nRow = 0;
    for (auto _ : state) {
        const char* text = table.GetCell(nRow, kTextColumn);
        benchmark::DoNotOptimize(text);
        // Steps through all the rows and goes from 999 back to 0, so the index stays valid however
        // many iterations the library chooses, and the reads don't stay on one cell.
        nRow = (nRow + 1) % kRows;
    }
}
BENCHMARK(TableCellRead);

void TableCellMemcpy(benchmark::State& state)
{
    BenchTable table;
    FillTable(table);
    // Looked up once before the loop. The baseline thus pays for finding the row and copying the
    // bytes, but not for finding the column.
    const int nOffset = table.GetFieldInfo(kTextColumn)->nOffset;
    char out[31];
    int nRow = 0;
    for (auto _ : state) {
        const char* row = static_cast<const char*>(table.Row(nRow));
        std::memcpy(out, row + nOffset, 30);
        out[30] = '\0';
        benchmark::DoNotOptimize(out);
        nRow = (nRow + 1) % kRows;
    }
}
BENCHMARK(TableCellMemcpy);

}  // namespace

int main(int argc, char** argv)
{
    if (vxbench::AskedForHelp(argc, argv, "bench_datamodel",
                              "Measures packing and unpacking a 15-digit packed number with 2 decimals, assigning and\n"
                              "reading a 30-character CHAR field and reading a cell of a table row, each against its\n"
                              "baseline, and prints one summary line per figure.\n"))
        return 0;
    // Takes the benchmark library's own options out of argc and argv.
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    for (const std::string& error : reporter.errors)
        std::fprintf(stderr, "bench_datamodel: %s\n", error.c_str());
    // Eight is the number of benchmarks registered above and has to change with them. A filter
    // that runs fewer also ends here with 1, before the lookups below could use a name that has no
    // result.
    if (!reporter.errors.empty() || reporter.nanoseconds.size() != 8)
        return 1;
    // The keys are the bare function names, because none of these benchmarks is registered with an
    // option that adds a suffix to its name.
    PrintFigure("pack a 15-digit number with 2 decimals (baseline: strtod of the text)",
                reporter.nanoseconds["PackNumber"], reporter.nanoseconds["ParseDouble"]);
    PrintFigure("unpack a 15-digit number with 2 decimals (baseline: snprintf %.2f)",
                reporter.nanoseconds["UnpackNumber"], reporter.nanoseconds["FormatDouble"]);
    PrintFigure("assign and read a 30-character CHAR field (baseline: memcpy of its bytes in and out)",
                reporter.nanoseconds["CharAssignAndRead"], reporter.nanoseconds["CharMemcpy"]);
    PrintFigure("read a CHAR cell of a table row (baseline: memcpy of the cell's bytes from the row)",
                reporter.nanoseconds["TableCellRead"], reporter.nanoseconds["TableCellMemcpy"]);
    return 0;
}
