// Structure installation: natural layout, checks that name the field, and the shared registry.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "rfc/layout.h"
#include "rfc/rfc.h"
#include "type_registry.h"

namespace {

using rfc::Field;
using rfc::FieldType;
using rfc::Layout;
using vxrfc::TypeRegistry;

// A structure to install and the layout expected of it: one offset per field in the same order,
// and the record length including padding at the end.
struct LayoutCase {
  const char* what;
  std::vector<RFC_TYPE_ELEMENT> fields;
  std::vector<std::size_t> offsets;
  std::size_t length;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class NaturalLayout : public ::testing::TestWithParam<LayoutCase> {};

// Installs through the public C call and reads the result back from the registry, so it covers the
// way from the caller's element array to the stored layout.
TEST_P(NaturalLayout, OffsetsAndLengthFollowAlignment) {
  const LayoutCase& c = GetParam();
  RFC_TYPEHANDLE handle = 0;
  ASSERT_EQ(RFC_OK, RfcInstallStructure("LAYOUT", c.fields.data(), static_cast<unsigned>(c.fields.size()), &handle));
  const std::shared_ptr<const Layout> layout = TypeRegistry::Instance().Find(handle);
  ASSERT_NE(nullptr, layout);
  EXPECT_EQ("LAYOUT", layout->name());
  EXPECT_EQ(c.length, layout->length());
  ASSERT_EQ(c.offsets.size(), layout->fields().size());
  for (std::size_t i = 0; i < c.offsets.size(); ++i) {
    EXPECT_EQ(c.offsets[i], layout->fields()[i].offset) << layout->fields()[i].name;
    // A fixed-length value keeps its type's length whatever room it was given.
    const uint32_t fixed = rfc::FixedLength(static_cast<FieldType>(c.fields[i].type));
    // FixedLength gives 0 for types whose length the caller chooses, and then the given length
    // must survive. N in "fixed types with room" is an INT given 10 bytes: its length becomes 4,
    // yet the next field starts at 14, after the whole room.
    EXPECT_EQ(fixed != 0 ? fixed : c.fields[i].length, layout->fields()[i].length) << layout->fields()[i].name;
  }
}

// A field starts at the next multiple of its type's alignment, and the record is padded to its
// largest one. In "mixed", A ends at 3, so B moves to 4; C takes byte 8, so D moves from 9 to 16;
// E ends at 26, and the FLOAT's alignment of 8 rounds the length to 32. Packed numbers and
// characters need no alignment, which is why the BCD field sits at 1 and "characters only" stays
// at 53.
INSTANTIATE_TEST_SUITE_P(
    Cases, NaturalLayout,
    ::testing::Values(LayoutCase{"mixed",
                                 {{"A", RFCTYPE_CHAR, 3, 0},
                                  {"B", RFCTYPE_INT, 4, 0},
                                  {"C", RFCTYPE_CHAR, 1, 0},
                                  {"D", RFCTYPE_FLOAT, 8, 0},
                                  {"E", RFCTYPE_INT2, 2, 0}},
                                 {0, 4, 8, 16, 24},
                                 32},
                      LayoutCase{"char and int2", {{"A", RFCTYPE_CHAR, 1, 0}, {"B", RFCTYPE_INT2, 2, 0}}, {0, 2}, 4},
                      LayoutCase{"int1 bcd float",
                                 {{"A", RFCTYPE_INT1, 1, 0}, {"B", RFCTYPE_BCD, 3, 2}, {"C", RFCTYPE_FLOAT, 8, 0}},
                                 {0, 1, 8},
                                 16},
                      LayoutCase{"characters only",
                                 {{"A", RFCTYPE_CHAR, 30, 0},
                                  {"B", RFCTYPE_NUM, 6, 0},
                                  {"C", RFCTYPE_DATE, 8, 0},
                                  {"D", RFCTYPE_TIME, 6, 0},
                                  {"E", RFCTYPE_BYTE, 3, 0}},
                                 {0, 30, 36, 44, 50},
                                 53},
                      // Fixed-length values given more bytes keep the rest as room, before the next field and at
                      // the end of the record.
                      LayoutCase{"fixed types with room",
                                 {{"A", RFCTYPE_CHAR, 3, 0},
                                  {"N", RFCTYPE_INT, 10, 0},
                                  {"B", RFCTYPE_CHAR, 2, 0},
                                  {"D", RFCTYPE_DATE, 10, 0},
                                  {"F", RFCTYPE_FLOAT, 8, 0},
                                  {"M", RFCTYPE_INT, 9, 0}},
                                 {0, 4, 14, 16, 32, 40},
                                 56}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "char and int2"
      // becomes char_and_int2. The names must also stay unique within the suite.
      std::string name = info.param.what;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

// Field numbers in the messages count from 1. An INT of 2 bytes is refused though one of 10 is
// accepted above: for fixed-length types the given length is a minimum. Two packed bytes hold
// three digits, so four decimals cannot fit.
TEST(InstallStructure, RefusesBadFieldsNamingThem) {
  struct Case {
    std::vector<RFC_TYPE_ELEMENT> fields;
    const char* message;
  } cases[] = {
      {{{"A", RFCTYPE_CHAR, 1, 0}, {"B", RFCTYPE_INT, 2, 0}}, "structure S, field 2 (B): type 8 has length 4, not 2"},
      {{{"A", RFCTYPE_ITAB, 1, 0}}, "structure S, field 1 (A): invalid type 5"},
      {{{"A", RFCTYPE_STRING, 0, 0}}, "structure S, field 1 (A): invalid type 29"},
      {{{"A", RFCTYPE_CHAR, 0, 0}}, "structure S, field 1 (A): invalid length 0"},
      {{{"A", RFCTYPE_BCD, 2, 4}}, "structure S, field 1 (A): invalid decimals 4"},
      {{{nullptr, RFCTYPE_CHAR, 1, 0}}, "structure S, field 1: name must have 1 to 30 characters"},
      {{{"A", RFCTYPE_CHAR, 1, 0}, {"A", RFCTYPE_CHAR, 1, 0}}, "structure S: field A given twice"},
      // Field names travel and are matched without case: a and A are one name.
      {{{"a", RFCTYPE_CHAR, 1, 0}, {"A", RFCTYPE_CHAR, 1, 0}}, "structure S: field A given twice"},
  };
  for (const Case& c : cases) {
    // A recognisable value, so that a refusal which still writes the handle is noticed.
    RFC_TYPEHANDLE handle = 12345;
    EXPECT_EQ(RFC_INVALID_PARAMETER,
              RfcInstallStructure("S", c.fields.data(), static_cast<unsigned>(c.fields.size()), &handle));
    EXPECT_EQ(12345u, handle) << "the output is left alone";
    RFC_ERROR_INFO_EX info{};
    ASSERT_EQ(0, RfcLastErrorEx(&info));
    EXPECT_EQ(RFC_ERROR_PROGRAM, info.group);
    EXPECT_STREQ("RFC_INVALID_PARAMETER", info.key);
    EXPECT_STREQ(c.message, info.message);
  }
  RFC_TYPE_ELEMENT one{"A", RFCTYPE_CHAR, 1, 0};
  RFC_TYPEHANDLE handle = 0;
  // These fail on the call's own arguments, not on a field: no name, nowhere to put the handle, no
  // fields, and a name of 31 characters.
  EXPECT_EQ(RFC_INVALID_PARAMETER, RfcInstallStructure(nullptr, &one, 1, &handle));
  EXPECT_EQ(RFC_INVALID_PARAMETER, RfcInstallStructure("S", &one, 1, nullptr));
  EXPECT_EQ(RFC_INVALID_PARAMETER, RfcInstallStructure("S", &one, 0, &handle));
  EXPECT_EQ(RFC_INVALID_PARAMETER, RfcInstallStructure("A_NAME_LONGER_THAN_THIRTY_CHARS", &one, 1, &handle));
}

// A handle stands for name and layout together: changing either gives a new one. Installing NOTE
// with 80 characters does not replace the first definition, whose handle still finds 72, so
// handles already held by callers keep their meaning.
TEST(InstallStructure, SameDefinitionSharesAHandleOtherLayoutGetsItsOwn) {
  RFC_TYPE_ELEMENT line[] = {{"LINE", RFCTYPE_CHAR, 72, 0}};
  RFC_TYPE_ELEMENT other[] = {{"LINE", RFCTYPE_CHAR, 80, 0}};
  RFC_TYPEHANDLE first = 0, again = 0, changed = 0, renamed = 0;
  ASSERT_EQ(RFC_OK, RfcInstallStructure("NOTE", line, 1, &first));
  ASSERT_EQ(RFC_OK, RfcInstallStructure("NOTE", line, 1, &again));
  ASSERT_EQ(RFC_OK, RfcInstallStructure("NOTE", other, 1, &changed));
  ASSERT_EQ(RFC_OK, RfcInstallStructure("NOTE2", line, 1, &renamed));
  EXPECT_EQ(first, again);
  EXPECT_NE(first, changed);
  EXPECT_NE(first, renamed);
  EXPECT_GE(first, vxrfc::kFirstStructureHandle) << "never a type code";
  EXPECT_NE(0x7FFFFFFFu, first);
  EXPECT_EQ(72u, TypeRegistry::Instance().Find(first)->length());
  EXPECT_EQ(80u, TypeRegistry::Instance().Find(changed)->length());
}

TEST(TypeRegistry, TypeCodesAndUnknownHandlesHaveNoLayout) {
  // 8 and 29 are the type codes of INT and STRING. Find answers null for them, which lets a caller
  // tell a plain type from an installed structure.
  for (RFC_TYPEHANDLE h : {0u, 8u, 29u, 1023u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    EXPECT_EQ(nullptr, TypeRegistry::Instance().Find(h)) << h;
  }
}

// Eight threads race to install the same 200 definitions, and each must be told the same handle
// for the same definition.
TEST(TypeRegistry, ConcurrentInstallsAgreeOnHandles) {
  constexpr int kThreads = 8;
  constexpr int kTypes = 200;
  std::vector<std::vector<RFC_TYPEHANDLE>> seen(kThreads, std::vector<RFC_TYPEHANDLE>(kTypes));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it; the vectors and the counter are shared
    // by reference and outlive the threads, which are joined below. Each thread writes only its
    // own row of seen, already at full size, so the rows need no lock.
    threads.emplace_back([t, &seen, &failures] {
      for (int i = 0; i < kTypes; ++i) {
        // Every thread installs the same set, in its own order.
        int k = (i * 7 + t * 13) % kTypes;
        std::string name = "CONC" + std::to_string(k);
        // The length is k + 1 because a CHAR of length 0 is refused. As 7 and 200 share no factor,
        // k takes each value from 0 to 199 once per thread: thread 0 starts 0, 7, 14 and thread 1
        // starts 13, 20, 27.
        RFC_TYPE_ELEMENT fields[] = {{"F", RFCTYPE_CHAR, static_cast<unsigned>(k + 1), 0}, {"G", RFCTYPE_INT, 4, 0}};
        RFC_TYPEHANDLE handle = 0;
        if (RfcInstallStructure(name.c_str(), fields, 2, &handle) != RFC_OK) ++failures;
        const std::shared_ptr<const Layout> layout = TypeRegistry::Instance().Find(handle);
        if (layout == nullptr || layout->name() != name) ++failures;
        seen[t][k] = handle;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Needed beside the comparison below: if every install failed, the rows would all hold zeros and
  // still be equal.
  EXPECT_EQ(0, failures.load());
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[0], seen[t]) << "thread " << t;
}

// A partner's layout comes with its own offsets: the same model checks it.
TEST(PartnerLayout, RefusesLayoutsThatDoNotFit) {
  // Returns the reason for a refusal, or an empty string when the layout is accepted.
  const auto refusal = [](std::vector<Field> fields, uint32_t length) {
    Layout layout;
    std::string error;
    return Layout::Make("P", std::move(fields), length, &layout, &error) ? std::string() : error;
  };
  const Field a{"A", FieldType::kChar, 0, 4, 0};
  EXPECT_EQ("", refusal({a, {"B", FieldType::kInt, 4, 4, 0}}, 8));
  EXPECT_EQ("layout P, field B: overlaps field A", refusal({a, {"B", FieldType::kInt, 2, 4, 0}}, 8));
  // The message blames the field listed later, not the one at the higher offset: with B listed
  // first, A is the one that overlaps.
  EXPECT_EQ("layout P, field A: overlaps field B", refusal({{"B", FieldType::kInt, 2, 4, 0}, a}, 8));
  EXPECT_EQ("layout P, field B: lies outside the record of 8 bytes", refusal({a, {"B", FieldType::kInt, 6, 4, 0}}, 8));
  // In 32 bits 0xfffffffe + 4 wraps to 2, which would seem to lie within the 8 bytes; the check
  // has to hold without that sum wrapping.
  EXPECT_EQ("layout P, field B: lies outside the record of 8 bytes",
            refusal({a, {"B", FieldType::kInt, 0xfffffffeu, 4, 0}}, 8))
      << "an offset that overflows";
  // The two fields occupy bytes 0 to 3 and 4 to 7, so only the name, compared without case, can
  // cause this refusal.
  EXPECT_EQ("layout P, field A: duplicate name", refusal({a, {"a", FieldType::kChar, 4, 4, 0}}, 8));
  EXPECT_EQ("layout P, field S: type not allowed in a record", refusal({{"S", FieldType::kString, 0, 4, 0}}, 8));
  EXPECT_EQ("layout P: record too long", refusal({a}, rfc::kMaxRecordLength + 1));
}

// One limit for a record, whoever makes it: an installed structure beyond it is refused at
// once instead of failing every later call that uses it.
TEST(InstallStructure, RecordLimitIsTheCodecs) {
  // One array serves both calls. With a count of 1 only A is read and the record has exactly the
  // largest length; a count of 2 adds B's single byte, unpadded, and goes one over.
  const RFC_TYPE_ELEMENT big[] = {{"A", RFCTYPE_CHAR, rfc::kMaxRecordLength, 0}, {"B", RFCTYPE_CHAR, 1, 0}};
  RFC_TYPEHANDLE handle = 0;
  EXPECT_EQ(RFC_OK, RfcInstallStructure("BIG", big, 1, &handle));
  EXPECT_EQ(RFC_INVALID_PARAMETER, RfcInstallStructure("BIGGER", big, 2, &handle));
  RFC_ERROR_INFO_EX info{};
  RfcLastErrorEx(&info);
  EXPECT_STREQ("structure BIGGER is longer than 16777216 bytes", info.message);
}

}  // namespace
