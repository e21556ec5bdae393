// Number conversions between fields of different types, as a receiver does when the sender's layout
// declares other types: nanoseconds per field. The baseline of each path is the bare C library call
// that used to do the number-text step alone (strtod for reading, snprintf for writing).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "values.h"

namespace {

using Clock = std::chrono::steady_clock;
using rfc::Field;
using rfc::FieldType;

constexpr int kRepeats = 7;
constexpr std::size_t kValues = 4096;
constexpr std::size_t kRounds = 50;

volatile double g_sink;

template <typename F>
double BestNsPerValue(F&& run) {
  double best = 1e300;
  for (int i = 0; i < kRepeats; ++i) {
    auto start = Clock::now();
    for (std::size_t r = 0; r < kRounds; ++r) run();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    best = std::min(best, ns / static_cast<double>(kValues * kRounds));
  }
  return best;
}

void Report(const char* figure, double value, double baseline) {
  std::printf("%s: %.2f ns/field; baseline: %.2f ns/field; ratio: %.2f\n", figure, value, baseline, value / baseline);
}

// Values of the kind an amount or a measure holds: a few digits before and two after the point.
std::vector<double> Doubles() {
  std::vector<double> v(kValues);
  for (std::size_t i = 0; i < kValues; ++i) v[i] = static_cast<double>(i * 7919 % 1000003) / 100.0 - 5000.0;
  return v;
}

Field Make(const char* name, FieldType type, uint32_t length, uint32_t decimals = 0) {
  Field f;
  f.name = name;
  f.type = type;
  f.length = length;
  f.decimals = decimals;
  return f;
}

// Converts every source record of width `from.length` into one of `to`, failing loudly on a refusal.
double Convert(const Field& from, const std::vector<char>& sources, const Field& to) {
  std::vector<char> target(to.length);
  return BestNsPerValue([&] {
    std::string error;
    for (std::size_t i = 0; i < kValues; ++i) {
      if (!rfc::wire::ConvertField(from, sources.data() + i * from.length, to, target.data(), nullptr, &error)) {
        std::fprintf(stderr, "conversion refused: %s\n", error.c_str());
        std::exit(1);
      }
    }
    g_sink = static_cast<double>(target[0]);
  });
}

std::vector<char> Records(const Field& field, const std::vector<double>& values) {
  std::vector<char> records(field.length * values.size());
  Field carrier = Make("V", FieldType::kFloat, 8);
  std::string error;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!rfc::wire::ConvertField(carrier, reinterpret_cast<const char*>(&values[i]), field,
                                 records.data() + i * field.length, nullptr, &error)) {
      std::fprintf(stderr, "cannot prepare %s: %s\n", field.name.c_str(), error.c_str());
      std::exit(1);
    }
  }
  return records;
}

}  // namespace

int main() {
  const std::vector<double> values = Doubles();
  const Field floating = Make("FLOAT", FieldType::kFloat, 8);
  const Field packed = Make("PACKED", FieldType::kBcd, 8, 2);
  const Field text = Make("TEXT", FieldType::kChar, 24);
  const Field integer = Make("INT", FieldType::kInt, 4);

  std::vector<std::string> texts;
  for (double v : values) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    texts.emplace_back(buf);
  }
  const double readBaseline = BestNsPerValue([&] {
    double sum = 0;
    for (const std::string& t : texts) sum += std::strtod(t.c_str(), nullptr);
    g_sink = sum;
  });
  const double writeBaseline = BestNsPerValue([&] {
    char buf[64];
    for (double v : values) std::snprintf(buf, sizeof buf, "%.*f", 2, v);
    g_sink = buf[0];
  });

  const std::vector<char> floats(reinterpret_cast<const char*>(values.data()),
                                 reinterpret_cast<const char*>(values.data() + values.size()));
  const std::vector<char> packedRecords = Records(packed, values);
  const std::vector<char> textRecords = Records(text, values);

  Report("text to FLOAT", Convert(text, textRecords, floating), readBaseline);
  Report("packed to FLOAT", Convert(packed, packedRecords, floating), readBaseline);
  Report("FLOAT to packed", Convert(floating, floats, packed), writeBaseline);
  Report("FLOAT to INT", Convert(floating, floats, integer), writeBaseline);
  Report("FLOAT to text", Convert(floating, floats, text), writeBaseline);
  return 0;
}
