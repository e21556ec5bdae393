// Numbers over the wire between layouts that declare other types for the same field names: the
// caller sends FLT as text, PCK, INT and NUM as FLOAT and TXT as a packed number, so that the server
// converts text to FLOAT, FLOAT to packed, integer and numeric text, and packed to text, and the
// caller converts every one back. This program runs a second time in de_DE.UTF-8, a locale with a
// decimal comma, and must give the same results there.
#include "client_support.h"

#include <cstring>
#include <string>
#include <vector>

namespace vxsandbox {
namespace {

// The caller's record, laid out as RfcInstallStructure lays out kCallerFields.
struct CallerNumbers {
  char flt[24];
  double pck;
  double integer;
  double num;
  unsigned char txt[8];  // packed, two decimals
};
static_assert(sizeof(CallerNumbers) == 56, "natural alignment of the caller's layout");

const RFC_TYPE_ELEMENT kCallerFields[] = {
    {"FLT", RFCTYPE_CHAR, 24, 0}, {"PCK", RFCTYPE_FLOAT, 8, 0}, {"INT", RFCTYPE_FLOAT, 8, 0},
    {"NUM", RFCTYPE_FLOAT, 8, 0}, {"TXT", RFCTYPE_BCD, 8, 2},
};

using Packed = std::vector<unsigned char>;

CallerNumbers Record(const std::string& flt, double pck, double integer, double num, const Packed& txt) {
  CallerNumbers r;
  std::memset(r.flt, ' ', sizeof r.flt);
  std::memcpy(r.flt, flt.data(), std::min(flt.size(), sizeof r.flt));
  r.pck = pck;
  r.integer = integer;
  r.num = num;
  std::memcpy(r.txt, txt.data(), sizeof r.txt);
  return r;
}

std::string Text(const CallerNumbers& r) {
  std::string flt(r.flt, sizeof r.flt);
  flt.erase(flt.find_last_not_of(' ') + 1);
  std::string txt;
  for (unsigned char b : r.txt) {
    static const char kHex[] = "0123456789ABCDEF";
    txt += kHex[b >> 4];
    txt += kHex[b & 15];
  }
  return "FLT=" + flt + " PCK=" + std::to_string(r.pck) + " INT=" + std::to_string(r.integer) +
         " NUM=" + std::to_string(r.num) + " TXT=" + txt;
}

struct Case {
  const char* what;
  CallerNumbers sent;
  CallerNumbers back;  // what the caller gets back
  const char* seen;    // the texts the server read from its own fields
};

const Packed kMinus3_25 = {0, 0, 0, 0, 0, 0, 0x32, 0x5D};
const Packed kZero = {0, 0, 0, 0, 0, 0, 0x00, 0x0C};
const Packed kLargest = {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9C};

class NumbersOverTheWire : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(connection_) << connection_.error().message;
    ASSERT_EQ(RfcInstallStructure("ZVX_NUMBERS", kCallerFields, 5, &type_), RFC_OK) << LastMessage();
  }

  // Calls the echo module with one record and the same record as the only row; returns the RFC code.
  RFC_RC Echo(RFC_HANDLE connection, const CallerNumbers& sent, CallerNumbers* back, CallerNumbers* row,
              std::string* seen) {
    CallerNumbers in = sent;
    char text[255];
    RFC_PARAMETER exporting[] = {{"NUMBERS", 7, type_, sizeof in, &in}, {nullptr, 0, 0, 0, nullptr}};
    RFC_PARAMETER importing[] = {{"NUMBERS_BACK", 12, type_, sizeof *back, back},
                                 {"SEEN", 4, RFCTYPE_CHAR, sizeof text, text},
                                 {nullptr, 0, 0, 0, nullptr}};
    ITAB_H rows = ItCreate("ROWS", sizeof sent, 0, 0);
    std::memcpy(ItAppLine(rows), &sent, sizeof sent);
    RFC_TABLE tables[] = {{"ROWS", 4, type_, sizeof sent, rows, RFC_ITMODE_BYREFERENCE},
                          {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
    const char* exception = nullptr;
    const RFC_RC rc = RfcCallReceive(connection, "Z_VX_NUMBERS_ECHO", exporting, importing, tables, &exception);
    if (rc == RFC_OK) {
      *seen = Trim(std::string(text, sizeof text));
      EXPECT_EQ(ItFill(rows), 1u);
      if (ItFill(rows) == 1) std::memcpy(row, ItGetLine(rows, 1), sizeof *row);
    }
    ItDelete(rows);
    return rc;
  }

  RunningSandbox sandbox_;
  Connection connection_{sandbox_.ConnectString()};
  RFC_TYPEHANDLE type_ = 0;
};

TEST_F(NumbersOverTheWire, EveryConversionGivesTheSameNumbersInAnyLocale) {
  const Case cases[] = {
      {"fractions", Record("1.5", 1234.5, 41.6, 7.0, kMinus3_25), Record("1.5", 1234.5, 42.0, 7.0, kMinus3_25),
       "FLT=1.5;PCK=1234.50;INT=42;NUM=0000000007;TXT=-3.25"},
      {"rounding and zeros", Record("  -0.125 ", 0.005, -2.5, 0.0, kZero), Record("-0.125", 0.01, -2.0, 0.0, kZero),
       "FLT=-0.125;PCK=0.01;INT=-2;NUM=0000000000;TXT=0.00"},
      {"large", Record("1e300", 9999999999999.99, 2147483647.0, 9999999999.0, kLargest),
       Record("1e+300", 9999999999999.99, 2147483647.0, 9999999999.0, kLargest),
       "FLT=1e+300;PCK=9999999999999.99;INT=2147483647;NUM=9999999999;TXT=9999999999999.99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallerNumbers back{}, row{};
    std::string seen;
    ASSERT_EQ(Echo(connection_.handle(), c.sent, &back, &row, &seen), RFC_OK) << LastMessage();
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(Text(back), Text(c.back));
    EXPECT_EQ(Text(row), Text(c.back)) << "the row travels the same way";
  }
}

TEST_F(NumbersOverTheWire, TextsThatAreNoNumbersAreRefusedInAnyLocale) {
  for (const char* text : {"1,5", "1.5.1", "zwei"}) {
    SCOPED_TRACE(text);
    // A record the server cannot take ends the connection: each text gets one of its own.
    Connection connection(sandbox_.ConnectString());
    ASSERT_TRUE(connection) << connection.error().message;
    CallerNumbers back{}, row{};
    std::string seen;
    EXPECT_NE(Echo(connection.handle(), Record(text, 1.0, 1.0, 1.0, kZero), &back, &row, &seen), RFC_OK);
    const std::string message = LastMessage();
    EXPECT_NE(message.find(std::string("'") + text + "' is not a number for field FLT"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace vxsandbox
