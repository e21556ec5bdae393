// Number texts give what strtod and printf give in the "C" locale, in whatever locale the process is
// (this program runs a second time in de_DE.UTF-8). The reference is taken in the "C" locale of this
// thread only.
#include "vxnumbers/number_text.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

// The calling thread in the "C" locale for the object's life; the process locale stays.
class InCLocale {
 public:
  InCLocale() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))), previous_(uselocale(c_)) {}
  ~InCLocale() {
    uselocale(previous_);
    freelocale(c_);
  }
  InCLocale(const InCLocale&) = delete;
  InCLocale& operator=(const InCLocale&) = delete;

 private:
  locale_t c_;
  locale_t previous_;
};

struct Read {
  size_t used;
  std::string bits;  // the value's bytes, so that -0, nan and inf compare exactly
};

std::string Bits(double v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

Read Reference(const char* text) {
  InCLocale c;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  return {static_cast<size_t>(end - text), Bits(v)};
}

TEST(ReadDouble, ReadsWhatStrtodReadsInTheCLocale) {
  const char* const texts[] = {
      "1.5",
      "-1.5",
      "+1.5",
      "0.1",
      "1,5",
      "  \t\n42",
      "1.50  ",
      "12.345abc",
      "1e5",
      "1E-5",
      "1e",
      "1e+",
      ".5",
      "5.",
      ".",
      "-",
      "+",
      "+-1",
      "-+1",
      "",
      "abc",
      "0x1A",
      "-0x1p3",
      "0x",
      "0X.8p1",
      "inf",
      "-Infinity",
      "nan",
      "NAN(123)",
      "-0",
      "-0.0",
      "1e400",
      "-1e400",
      "1e-400",
      "4.9e-324",
      "2.2250738585072011e-308",
      "123456789012345678901234567890",
      "0.1000000000000000055511151231257827",
      "9007199254740993",
      "1.7976931348623157e308",
      "00012.50",
      "1_000",
      "١٢",
  };
  for (const char* text : texts) {
    const Read expected = Reference(text);
    double value = 12345.0;
    const size_t used = vxnumbers::ReadDouble(text, &value);
    EXPECT_EQ(used, expected.used) << '"' << text << '"';
    if (std::isnan(value)) {
      double ref;
      std::memcpy(&ref, expected.bits.data(), sizeof ref);
      EXPECT_TRUE(std::isnan(ref)) << '"' << text << '"';
    } else {
      EXPECT_EQ(Bits(value), expected.bits) << '"' << text << "\" read as " << value;
    }
  }
}

const double kValues[] = {
    0.0,
    -0.0,
    1.5,
    -1.5,
    0.125,
    0.005,
    0.015,
    2.675,
    1e-7,
    123456.789,
    -99999.995,
    1e15,
    1e22,
    1e300,
    1.7976931348623157e308,
    4.9e-324,
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
};

std::string Printed(const char* format, int decimals, double v) {
  InCLocale c;
  char buf[512];
  std::snprintf(buf, sizeof buf, format, decimals, v);
  return buf;
}

TEST(FixedAndScientificText, WriteWhatPrintfWritesInTheCLocale) {
  for (double v : kValues) {
    for (int decimals : {0, 1, 2, 3, 16, 40}) {
      EXPECT_EQ(vxnumbers::FixedText(v, decimals), Printed("%.*f", decimals, v)) << v << " with " << decimals;
      EXPECT_EQ(vxnumbers::ScientificText(v, decimals), Printed("%.*E", decimals, v)) << v << " with " << decimals;
    }
  }
  EXPECT_EQ(vxnumbers::FixedText(1.5, -3), "2") << "negative counts are taken as 0, rounding half to even";
}

}  // namespace
