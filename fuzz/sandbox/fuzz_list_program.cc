// Temporary report programs from arbitrary PROGRAM rows: a program either lists lines no wider
// than the list and no more than the bound allows, or is refused with a short text naming a line.
#include <vxsandbox/list_program.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // PROGRAM rows are 72 characters; the handler passes each row's text as one line.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, std::min<size_t>(end - start, 72)));
    start = end + 1;
  }
  vxsandbox::ListProgramResult r =
      vxsandbox::RunListProgram(lines, {"FUZZER", "SBX", std::chrono::system_clock::time_point()});
  if (!r.error.empty()) {
    if (!r.lines.empty() || r.error.size() > 50 || r.error.rfind("Line ", 0) != 0) std::abort();
    return 0;
  }
  if (r.lines.size() > vxsandbox::kMaxListLines) std::abort();
  for (const std::string& line : r.lines)
    if (line.size() > 255) std::abort();
  return 0;
}
