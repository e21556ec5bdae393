// The one summary line every benchmark prints per figure:
// "figure: value unit; baseline: value unit; ratio: r".
#ifndef VORLINKEX_BENCH_FIGURE_H
#define VORLINKEX_BENCH_FIGURE_H

#include <cmath>
#include <cstdio>

namespace vxbench {

// precision: digits after the point for value and baseline at least. A small baseline gets more
// digits, so that it shows two significant ones and the ratio can be checked against the figures;
// one that still prints as zero (or none at all) gives "ratio: n/a", as a quotient by it would mean
// nothing.
inline void PrintFigureLine(const char* figure, double value, double baseline, const char* unit, int precision) {
  constexpr int kMostDigits = 6;
  int digits = precision;
  while (digits < kMostDigits && baseline > 0 && baseline < std::pow(10.0, 1 - digits)) ++digits;
  const double resolution = 0.5 * std::pow(10.0, -digits);
  if (baseline >= resolution) {
    std::printf("%s: %.*f %s; baseline: %.*f %s; ratio: %.2f\n", figure, precision, value, unit, digits, baseline, unit,
                value / baseline);
  } else {
    std::printf("%s: %.*f %s; baseline: %.*f %s; ratio: n/a\n", figure, precision, value, unit, precision, baseline,
                unit);
  }
}

}  // namespace vxbench

#endif  // VORLINKEX_BENCH_FIGURE_H
