// Connect strings and destination files from arbitrary bytes: no crash, no read past the input,
// and whatever parses describes itself as a string that parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "connect_string.h"
#include "ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  vxrfc::ConnectParams params;
  std::string error;
  if (vxrfc::ParseConnectString(text, &params, &error)) {
    std::string described = vxrfc::DescribeForTrace(params);
    vxrfc::ConnectParams again;
    if (!vxrfc::ParseConnectString(described, &again, &error)) std::abort();
    if (again.given != params.given) std::abort();
    static_cast<void>(vxrfc::CheckTarget(params, &error));
  } else if (error.empty() || error.size() > 2048) {
    std::abort();
  }

  std::vector<vxrfc::IniPair> pairs;
  static_cast<void>(vxrfc::ParseIniEntry(text, "fuzz.ini", "BIN", &pairs, &error));
  return 0;
}
