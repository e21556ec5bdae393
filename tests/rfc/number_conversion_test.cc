// Every conversion between FLOAT and the other number types and texts, field to field and through a
// handler's field view. This program runs a second time in de_DE.UTF-8, where strtod would stop at
// the point and printf would write a comma: the results must not change.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "values.h"

namespace {

using rfc::Field;
using rfc::FieldType;

const Field kFloat{"F", FieldType::kFloat, 0, 8, 0};
const Field kPacked{"P", FieldType::kBcd, 0, 6, 2};
const Field kInt{"I", FieldType::kInt, 0, 4, 0};
const Field kNum{"N", FieldType::kNum, 0, 6, 0};
const Field kText{"C", FieldType::kChar, 0, 20, 0};

std::string FloatBytes(double v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

// The target's text as a handler reads it, or "!" with the reason when the conversion is refused.
std::string Convert(const Field& from, const std::string& in, const Field& to) {
  std::string dst(to.length, '?');
  std::string error;
  if (!rfc::wire::ConvertField(from, in.data(), to, dst.data(), nullptr, &error)) return "! " + error;
  return rfc::FieldRef(to, dst.data()).text();
}

TEST(NumberConversion, FloatToAndFromEveryOtherNumberAndText) {
  const struct {
    const char* what;
    const Field& from;
    std::string in;
    const Field& to;
    const char* expected;
  } cases[] = {
      {"text to FLOAT", kText, "  -1234.5           ", kFloat, "-1234.5"},
      {"text to FLOAT, exponent", kText, "2.5e-3              ", kFloat, "0.0025"},
      {"text with a comma", kText, "1,5                 ", kFloat, "! '1,5' is not a number for field F"},
      {"packed to FLOAT", kPacked, std::string("\x00\x01\x23\x45\x67\x8d", 6), kFloat, "-123456.78"},
      {"numeric text to FLOAT", kNum, "004711", kFloat, "4711"},
      {"FLOAT to packed", kFloat, FloatBytes(1234.5), kPacked, "1234.50"},
      {"FLOAT to packed, rounded", kFloat, FloatBytes(-0.125), kPacked, "-0.12"},
      {"FLOAT to packed, too large", kFloat, FloatBytes(1e12), kPacked, "! number does not fit 6 packed bytes"},
      {"FLOAT to INT", kFloat, FloatBytes(41.6), kInt, "42"},
      {"FLOAT to numeric text", kFloat, FloatBytes(7.0), kNum, "000007"},
      {"FLOAT to text", kFloat, FloatBytes(0.1), kText, "0.1"},
      {"FLOAT to text, large", kFloat, FloatBytes(1e300), kText, "1e+300"},
  };
  for (const auto& c : cases) EXPECT_EQ(Convert(c.from, c.in, c.to), c.expected) << c.what;
}

TEST(NumberConversion, HandlersReadAndWriteFloatsThroughEveryType) {
  for (const Field* field : {&kFloat, &kPacked, &kInt, &kNum, &kText}) {
    SCOPED_TRACE(field->name);
    std::string buf(field->length, '\0');
    rfc::FieldRef f(*field, buf.data());
    f.clear();
    f.setDouble(12.25);
    const double expected = field->type == FieldType::kInt || field->type == FieldType::kNum ? 12.0 : 12.25;
    EXPECT_EQ(f.toDouble(), expected) << f.text();
  }
  std::string text(kText.length, ' ');
  rfc::FieldRef t(kText, text.data());
  t.setText("3.75");
  EXPECT_EQ(t.toDouble(), 3.75);
  EXPECT_EQ(t.text(), "3.75");
}

}  // namespace
