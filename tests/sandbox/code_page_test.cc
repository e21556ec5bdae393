// Texts across the wire in the sandbox's code page: callers that speak UTF-8 (CODEPAGE=4110) and
// callers that speak the partner's own code page, against a non-Unicode and a Unicode sandbox.
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "discovery_support.h"
#include "temp_dir.h"

namespace vxsandbox {
namespace {

struct Speaker {
  bool unicode;  // the sandbox: 4103 with two-byte lengths, else 1100
  bool utf8;     // the caller: CODEPAGE=4110, else the partner's own code page
};

void PrintTo(const Speaker& s, std::ostream* os) {
  *os << (s.unicode ? "4103 sandbox, " : "1100 sandbox, ") << (s.utf8 ? "CODEPAGE=4110" : "no CODEPAGE");
}

// A caller's text: UTF-8 as written here, or in the partner's code page (ISO-8859-1 or UTF-16LE;
// the texts of these tests lie in the first 256 code points).
std::string Encode(const std::string& utf8, const Speaker& s) {
  if (s.utf8) return utf8;
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned code = static_cast<unsigned char>(utf8[i]);
    if (code >= 0xc0) code = ((code & 0x1f) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3f);
    out.push_back(static_cast<char>(code));
    if (s.unicode) out.push_back('\0');
  }
  return out;
}

// A CHAR field of `characters` characters as the caller holds it: two bytes each for a caller
// that speaks UTF-16, blank-padded in its code page.
std::string Field(const std::string& utf8, unsigned characters, const Speaker& s) {
  const unsigned unit = s.unicode && !s.utf8 ? 2 : 1;
  std::string text = Encode(utf8, s);
  const std::string blank = Encode(" ", s);
  while (text.size() < characters * unit) text += blank;
  return text.substr(0, characters * unit);
}

class CodePages : public ::testing::TestWithParam<Speaker> {
 protected:
  static SandboxConfig Config(bool unicode, const TempDir& dir) {
    std::filesystem::copy(SourceSandbox() / "repository", dir.path() / "repository",
                          std::filesystem::copy_options::recursive);
    dir.Write("repository/tables/z_vx_code_page.json",
              R"({"tables": [{"name": "ZVX_CP_TEXTS", "text": "Texts of the first 256 code points",
                 "fields": [{"name": "ID", "type": "N", "length": 2}, {"name": "TEXT", "type": "C", "length": 30}],
                 "rows": [{"ID": "1", "TEXT": "Grüße"}, {"ID": "2", "TEXT": "Ærøskøbing ¿Señor?"}]}]})");
    SandboxConfig c = unicode ? UnicodeConfig() : ShippedConfig();
    c.repository = dir.path() / "repository";
    return c;
  }

  CodePages()
      : sandbox_(Config(GetParam().unicode, dir_)),
        connection_(sandbox_.ConnectString() + (GetParam().utf8 ? " CODEPAGE=4110" : "")) {}

  unsigned unit() const { return GetParam().unicode && !GetParam().utf8 ? 2 : 1; }

  TempDir dir_;
  RunningSandbox sandbox_;
  Connection connection_;
};

TEST_P(CodePages, DiscoveryFindsAModuleByItsWholeName) {
  ASSERT_TRUE(connection_) << connection_.error().message;
  const Speaker& s = GetParam();
  for (const std::string name : {"RFC_GET_FUNCTION_INTERFACE_P", "Z_VX_NO_SUCH_MODULE_OF_30_CHAR"}) {
    SCOPED_TRACE(name);
    std::string funcName = Field(name, 30, s), flag = Field("X", 1, s);
    RFC_PARAMETER exporting[] = {
        {"FUNCNAME", 8, RFCTYPE_CHAR, static_cast<unsigned>(funcName.size()), funcName.data()},
        {"NONE_UNICODE_LENGTH", 19, RFCTYPE_CHAR, static_cast<unsigned>(flag.size()), flag.data()},
        {nullptr, 0, 0, 0, nullptr}};
    RFC_PARAMETER importing[] = {{nullptr, 0, 0, 0, nullptr}};
    const char* exception = nullptr;
    const RFC_RC rc =
        RfcCallReceive(connection_.handle(), "RFC_GET_FUNCTION_INTERFACE_P", exporting, importing, nullptr, &exception);
    if (name[0] == 'R') {
      EXPECT_EQ(rc, RFC_OK) << LastMessage();
    } else {
      ASSERT_EQ(rc, RFC_EXCEPTION);
      EXPECT_STREQ(exception, "FU_NOT_FOUND");
      EXPECT_NE(LastMessage().find("Function module " + name + " not found"), std::string::npos) << LastMessage();
    }
  }
}

// The selection holds a text beyond ASCII, which the sandbox must read as the caller meant it to
// find the row; the row comes back in the caller's code page.
TEST_P(CodePages, TableTextsTravelBothWays) {
  ASSERT_TRUE(connection_) << connection_.error().message;
  const Speaker& s = GetParam();
  const std::string suffix = std::to_string(unit());
  const RFC_TYPE_ELEMENT option[] = {{"TEXT", RFCTYPE_CHAR, 72 * unit(), 0}};
  const RFC_TYPE_ELEMENT data[] = {{"WA", RFCTYPE_CHAR, 512 * unit(), 0}};
  RFC_TYPEHANDLE optionType = 0, dataType = 0;
  ASSERT_EQ(RfcInstallStructure(("ZCP_OPTION_" + suffix).c_str(), option, 1, &optionType), RFC_OK) << LastMessage();
  ASSERT_EQ(RfcInstallStructure(("ZCP_DATA_" + suffix).c_str(), data, 1, &dataType), RFC_OK) << LastMessage();

  for (const char* text : {"Grüße", "Ærøskøbing ¿Señor?"}) {
    SCOPED_TRACE(text);
    std::string table = Field("ZVX_CP_TEXTS", 30, s);
    RFC_PARAMETER exporting[] = {{"QUERY_TABLE", 11, RFCTYPE_CHAR, static_cast<unsigned>(table.size()), table.data()},
                                 {nullptr, 0, 0, 0, nullptr}};
    RFC_PARAMETER importing[] = {{nullptr, 0, 0, 0, nullptr}};
    ITAB_H options = ItCreate("OPTIONS", 72 * unit(), 0, 0), rows = ItCreate("DATA", 512 * unit(), 0, 0);
    const std::string where = Field(std::string("TEXT = '") + text + "'", 72, s);
    std::memcpy(ItAppLine(options), where.data(), where.size());
    RFC_TABLE tables[] = {{"OPTIONS", 7, optionType, 72 * unit(), options, RFC_ITMODE_BYREFERENCE},
                          {"DATA", 4, dataType, 512 * unit(), rows, RFC_ITMODE_BYREFERENCE},
                          {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
    const char* exception = nullptr;
    ASSERT_EQ(RfcCallReceive(connection_.handle(), "RFC_READ_TABLE", exporting, importing, tables, &exception), RFC_OK)
        << LastMessage();
    ASSERT_EQ(ItFill(tables[1].ithandle), 1u);
    const std::string expected = Field(std::string(text[0] == 'G' ? "01" : "02") + text, 512, s);
    EXPECT_EQ(std::string(static_cast<const char*>(ItGetLine(tables[1].ithandle, 1)), expected.size()), expected);
    ItDelete(tables[0].ithandle);
    ItDelete(tables[1].ithandle);
  }
}

INSTANTIATE_TEST_SUITE_P(Callers, CodePages,
                         ::testing::Values(Speaker{false, true}, Speaker{false, false}, Speaker{true, true},
                                           Speaker{true, false}),
                         [](const ::testing::TestParamInfo<Speaker>& info) {
                           return std::string(info.param.unicode ? "Unicode" : "NonUnicode") +
                                  (info.param.utf8 ? "Utf8" : "OwnCodePage");
                         });

}  // namespace
}  // namespace vxsandbox
