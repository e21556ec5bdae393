// Character data between code pages of one and two bytes per character unit.
#include <gtest/gtest.h>

#include <string>

#include "values.h"

namespace {

using rfc::Field;
using rfc::FieldType;
using rfc::wire::CodePageConverter;

std::string Bytes(const char* s, size_t n) { return std::string(s, n); }

TEST(CodePageFields, ConvertedPaddedAndCutInEitherForm) {
  struct Case {
    const char* from;
    const char* to;
    std::string in;
    size_t length;
    std::string expected;
  } cases[] = {
      // UTF-16 is padded with its own blank, never with U+2020.
      {"4110", "4103",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       12, Bytes("G\0r\0\xFC\0\xDF\0e\0 \0", 12)},
      {"4110", "4102", "ab ", 6, Bytes("\0a\0b\0 ", 6)},
      // Trailing blanks of UTF-16 are whole units, in either byte order.
      {"4103", "4110", Bytes("A\0\xE9\0 \0 \0", 8), 4, "A\xC3\xA9 "},
      {"4102", "1100", Bytes("\0A\0 \0 ", 6), 3, "A  "},
      // A character that does not fit is left out whole: no half surrogate pair, no half UTF-8.
      {"4110", "4103", "a\xF0\x9F\x98\x80", 4, Bytes("a\0 \0", 4)},
      {"4103", "4110", Bytes("a\0=\xD8\0\xDE", 6), 4, "a   "},
      // Characters the target lacks are substituted.
      {"4110", "1100",
       "\xE2\x82\xAC"
       "1",
       3,
       "\x1A"
       "1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    CodePageConverter cp(c.from, c.to);
    std::string out(c.length, '?');
    cp.convertField(c.in.data(), c.in.size(), out.data(), out.size());
    EXPECT_EQ(out, c.expected);
  }
}

TEST(CodePageFields, OnlyCharFieldsWidenIntoUtf16) {
  const rfc::Layout own("ROW",
                        {{"NAME", FieldType::kChar, 0, 3, 0},
                         {"COUNT", FieldType::kInt, 4, 4, 0},
                         {"DAY", FieldType::kDate, 8, 8, 0},
                         {"CODE", FieldType::kChar, 16, 1, 0}},
                        17);
  CodePageConverter wide("4110", "4103");
  EXPECT_EQ(wide.widening(), 2u);
  const rfc::Layout wire = rfc::wire::WireLayout(own, &wide);
  ASSERT_EQ(wire.fields().size(), 4u);
  EXPECT_EQ(wire.fields()[0].length, 6u);
  EXPECT_EQ(wire.fields()[1].offset, 8u);
  EXPECT_EQ(wire.fields()[2].length, 8u);
  EXPECT_EQ(wire.fields()[3].offset, 20u);
  EXPECT_EQ(wire.fields()[3].length, 2u);
  EXPECT_EQ(wire.length(), 24u);
  for (const char* to : {"1100", "4110"}) {
    CodePageConverter narrow("4103", to);
    EXPECT_EQ(rfc::wire::WireLayout(own, &narrow).length(), own.length()) << to;
  }

  // A record goes out wide and comes back as it was.
  std::string record(own.length(), '\0'), sent(wire.length(), '\0'), back(own.length(), '\0'), error;
  rfc::wire::InitRecord(own, record.data());
  rfc::RecordRef(own, record.data()).field("NAME").setText("\xC3\xA4x");  // "äx"
  rfc::RecordRef(own, record.data()).field("COUNT").setInt(7);
  ASSERT_TRUE(rfc::wire::RecordConverter(own, wire, &wide).convert(record.data(), sent.data(), &error)) << error;
  EXPECT_EQ(sent.substr(0, 6), Bytes("\xE4\0x\0 \0", 6));
  CodePageConverter in("4103", "4110");
  ASSERT_TRUE(rfc::wire::RecordConverter(wire, own, &in).convert(sent.data(), back.data(), &error)) << error;
  EXPECT_EQ(back, record);
}

TEST(CodePageFields, Utf16DigitsAreReadAsNumbers) {
  CodePageConverter in("4103", "4110");
  const Field from{"N", FieldType::kChar, 0, 8, 0};
  const Field to{"N", FieldType::kInt, 0, 4, 0};
  const std::string digits = Bytes(
      "4\0"
      "2\0 \0 \0",
      8);
  char out[4];
  std::string error;
  ASSERT_TRUE(rfc::wire::ConvertField(from, digits.data(), to, out, &in, &error)) << error;
  EXPECT_EQ(rfc::FieldRef(to, out).toInt(), 42);
}

}  // namespace
