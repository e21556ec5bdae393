// A record layout refuses duplicate names and overlapping fields however its fields are
// ordered, also for layouts of thousands of fields (checked after one sort, not pair by pair).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "rfc/server.h"

namespace {

using rfc::Field;
using rfc::FieldType;
using rfc::Layout;

// Builds layouts from character fields and checks which ones the Layout constructor accepts and
// which it refuses with std::invalid_argument. A table of small cases covers listing order and the
// wording of the refusal; a wide layout covers thousands of fields.
Field Char(const std::string& name, uint32_t offset, uint32_t length) {
  return Field{name, FieldType::kChar, offset, length, 0};
}

TEST(LayoutCheck, DuplicatesAndOverlapsAreRefusedInAnyOrder) {
  // The refusal names the field listed later, not the one at the higher offset: B takes bytes 6 to
  // 9 and A bytes 0 to 7, and the message blames A.
  const struct {
    const char* name;
    std::vector<Field> fields;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {"adjacent", {Char("A", 0, 4), Char("B", 4, 4)}, nullptr},
      {"listed out of order", {Char("B", 4, 4), Char("A", 0, 4)}, nullptr},
      {"same offset", {Char("A", 0, 4), Char("B", 0, 2)}, "field B: overlaps field A"},
      {"inside a long earlier one",
       {Char("LONG", 0, 20), Char("X", 8, 2), Char("Y", 12, 2)},
       "field X: overlaps field LONG"},
      {"behind a short one, inside a long one",
       {Char("LONG", 0, 20), Char("S", 0, 1), Char("Z", 15, 2)},
       "field S: overlaps field LONG"},
      {"later field overlapped by a later-listed one", {Char("B", 6, 4), Char("A", 0, 8)}, "field A: overlaps field B"},
      {"duplicate name, other case", {Char("name", 0, 4), Char("NAME", 4, 4)}, "field NAME: duplicate name"},
  };
  for (const auto& c : cases) {
    try {
      Layout l("T", c.fields, 20);
      EXPECT_EQ(c.refusal, nullptr) << c.name << " was accepted";
    } catch (const std::invalid_argument& e) {
      // Must stop here on null, as find needs a real string.
      ASSERT_NE(c.refusal, nullptr) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(LayoutCheck, FourThousandFieldsWithOneOverlapAtTheEnd) {
  std::vector<Field> fields;
  for (uint32_t i = 0; i < 4095; ++i) fields.push_back(Char("F" + std::to_string(i), i * 2, 2));
  EXPECT_NO_THROW(Layout("WIDE", fields, 4096 * 2));
  // LAST takes bytes 3 and 4, which belong to F1 and F2, so the last field listed collides near
  // the start.
  fields.push_back(Char("LAST", 3, 2));
  EXPECT_THROW(Layout("WIDE", fields, 4096 * 2), std::invalid_argument);
}

}  // namespace
