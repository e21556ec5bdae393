// docs/protocol.md lists exactly the error keys and connect string keys the code has: a key added
// to a table without its line in the document, or a documented key that no longer exists, fails.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "connect_string.h"
#include "error_record.h"

namespace {

std::string Protocol() {
  std::ifstream in(VXRFC_DOCS_DIR "/protocol.md");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ProtocolDocument, ListsEveryErrorKeyWithItsGroupAndCode) {
  // "| 5     | PROTOCOL      | `RFC_PROTOCOL`           | 1           | ..."
  const std::regex row(R"(\|\s*(\d+)\s*\|\s*[A-Z]+\s*\|\s*`(RFC_[A-Z0-9_]+)`\s*\|\s*(\d+)\s*\|)");
  const std::string doc = Protocol();
  std::set<std::string> documented;
  for (std::sregex_iterator it(doc.begin(), doc.end(), row), end; it != end; ++it)
    documented.insert((*it)[2].str() + " group " + (*it)[1].str() + " code " + (*it)[3].str());
  std::set<std::string> coded;
  for (std::size_t k = 0; k < vxrfc::kErrorKeyCount; ++k) {
    const vxrfc::ErrorKeyInfo& info = vxrfc::Describe(static_cast<vxrfc::ErrorKey>(k));
    coded.insert(std::string(info.name) + " group " + std::to_string(info.group) + " code " +
                 std::to_string(info.return_code));
  }
  EXPECT_EQ(documented, coded);
}

TEST(ProtocolDocument, ListsEveryConnectStringKey) {
  const std::string doc = Protocol();
  const std::size_t start = doc.find("## Connect string keys");
  ASSERT_NE(start, std::string::npos);
  const std::string section = doc.substr(start, doc.find("\n## ", start + 1) - start);
  const std::regex key(R"(`([A-Z][A-Z0-9_]*)(=1)?`)");
  std::set<std::string> documented;
  for (std::sregex_iterator it(section.begin(), section.end(), key), end; it != end; ++it) {
    const std::string name = (*it)[1].str();
    if (name.rfind("RFC_", 0) != 0) documented.insert(name);  // error keys named along the way
  }
  std::set<std::string> coded;
  for (std::size_t k = 0; k < static_cast<std::size_t>(vxrfc::ConnectKey::kCount); ++k)
    coded.insert(vxrfc::KeyName(static_cast<vxrfc::ConnectKey>(k)));
  EXPECT_EQ(documented, coded);
}

}  // namespace
