// Internal tables: appending and reading rows, in nanoseconds per row. Baselines: appending is
// compared with copying the rows into one freshly allocated contiguous buffer (the least a new
// table can cost: fresh memory and the copy), reading with indexing into such a buffer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "../figure.h"
#include "rfc/rfc.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRepeats = 5;

double NsPerRow(Clock::duration d, std::size_t rows) {
  return std::chrono::duration<double, std::nano>(d).count() / static_cast<double>(rows);
}

template <typename F>
double Best(std::size_t rows, F&& run) {
  double best = 1e300;
  for (int i = 0; i < kRepeats; ++i) {
    auto start = Clock::now();
    run();
    best = std::min(best, NsPerRow(Clock::now() - start, rows));
  }
  return best;
}

void Report(const char* figure, double value, double baseline) {
  vxbench::PrintFigureLine(figure, value, baseline, "ns/row", 2);
}

// Keeps the compiler from dropping reads whose result is otherwise unused.
volatile unsigned g_sink;

void Measure(unsigned length, std::size_t rows) {
  std::vector<unsigned char> source(length);
  for (unsigned i = 0; i < length; ++i) source[i] = static_cast<unsigned char>(i);

  double append = Best(rows, [&] {
    ITAB_H table = ItCreate("BENCH", length, 0, 0);
    for (std::size_t r = 0; r < rows; ++r) {
      std::memcpy(ItAppLine(table), source.data(), length);
    }
    g_sink = ItFill(table);
    ItDelete(table);
  });
  double append_baseline = Best(rows, [&] {
    std::unique_ptr<unsigned char[]> fresh(new unsigned char[length * rows]);
    for (std::size_t r = 0; r < rows; ++r) {
      std::memcpy(fresh.get() + r * length, source.data(), length);
    }
    g_sink = fresh[length * rows - 1];
  });

  ITAB_H table = ItCreate("BENCH", length, 0, 0);
  std::unique_ptr<unsigned char[]> flat(new unsigned char[length * rows]);
  for (std::size_t r = 0; r < rows; ++r) {
    std::memcpy(ItAppLine(table), source.data(), length);
    std::memcpy(flat.get() + r * length, source.data(), length);
  }

  // Lines visited in a scattered order, so that each read is a lookup by number.
  std::vector<unsigned> order(rows);
  for (std::size_t r = 0; r < rows; ++r) order[r] = static_cast<unsigned>((r * 7919) % rows);
  double read = Best(rows, [&] {
    unsigned sum = 0;
    for (unsigned line : order) {
      sum += static_cast<const unsigned char*>(ItGetLine(table, line + 1))[length - 1];
    }
    g_sink = sum;
  });
  double read_baseline = Best(rows, [&] {
    unsigned sum = 0;
    for (unsigned line : order) sum += flat[static_cast<std::size_t>(line) * length + length - 1];
    g_sink = sum;
  });
  ItDelete(table);

  char figure[96];
  std::snprintf(figure, sizeof(figure), "itab append, %zu rows of %u bytes", rows, length);
  Report(figure, append, append_baseline);
  std::snprintf(figure, sizeof(figure), "itab read by line number, %zu rows of %u bytes", rows, length);
  Report(figure, read, read_baseline);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "usage: bench_itab\n"
          "Appends and reads internal table rows (100-byte and 1000-byte rows) and prints\n"
          "nanoseconds per row against one contiguous buffer.\n");
      return 0;
    }
    std::fprintf(stderr, "bench_itab: unknown argument \"%s\" (try --help)\n", argv[i]);
    return 2;
  }
  Measure(100, 1000000);
  Measure(1000, 200000);
  return 0;
}
