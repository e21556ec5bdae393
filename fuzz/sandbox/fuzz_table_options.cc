// RFC_READ_TABLE selections from arbitrary OPTIONS lines: a selection either parses and can be
// evaluated over rows of every field type, or is refused as OPTION_NOT_VALID naming its line.
#include <vxsandbox/table_query.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vxsandbox::AbapType;
using vxsandbox::DictField;

// Built once and shared by all inputs. The order of the fields matters: the values in Rows() are
// matched to them by position.
const vxsandbox::Structure& Orders() {
  static const vxsandbox::Structure s("ZFUZZ", "",
                                      {
                                          {"STATUS", AbapType::kChar, 1, 0, ""},
                                          {"CUSTOMER", AbapType::kChar, 30, 0, ""},
                                          {"ORDER_ID", AbapType::kNum, 10, 0, ""},
                                          {"ORDER_DATE", AbapType::kDate, 8, 0, ""},
                                          {"ORDER_TIME", AbapType::kTime, 6, 0, ""},
                                          {"RAW", AbapType::kByte, 4, 0, ""},
                                          {"AMOUNT", AbapType::kPacked, 8, 2, ""},
                                          {"QUANTITY", AbapType::kInt, 4, 0, ""},
                                          {"SMALL", AbapType::kInt2, 2, 0, ""},
                                          {"TINY", AbapType::kInt1, 1, 0, ""},
                                          {"RATE", AbapType::kFloat, 8, 0, ""},
                                      });
  return s;
}

// Each row holds eleven values, one per field of Orders(), so a field added there needs a value in
// every row here. The second row goes to the limits of the integer types, with -2147483648, 32767
// and 255, and has a quote inside a name. ORDER_ID appears both as "1" and padded with zeros to
// its ten digits.
const std::vector<std::vector<std::string>>& Rows() {
  static const std::vector<std::vector<std::string>> rows = {
      {"O", "Alpine Outfitters", "1", "20240105", "091500", "00FF10AB", "1250.00", "12", "-3", "7", "1.5"},
      {"S", "O'Neill & Sons", "0000000042", "20241231", "235959", "", "-45.20", "-2147483648", "32767", "255",
       "-1e300"},
      {"", "", "", "", "", "", "", "", "", "", ""},
  };
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // OPTIONS rows are 72 characters; the handler passes each row's text as one line.
  std::vector<std::string> lines;
  size_t start = 0;
  // The <= makes an empty input yield one empty line, and a final newline yield an empty last
  // line: "a\n" gives "a" and "".
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    // Without a further newline the line runs to the end of the text, which puts start at size + 1
    // and ends the loop.
    if (end == std::string_view::npos) end = text.size();
    // Text beyond 72 characters is dropped, not wrapped: a line of 100 gives one row of 72, and
    // the next starts after its newline.
    lines.emplace_back(text.substr(start, std::min<size_t>(end - start, 72)));
    start = end + 1;
  }
  try {
    vxsandbox::Selection selection = vxsandbox::Selection::Parse(lines, Orders());
    // Whether a row matches does not matter, only that evaluating it ends normally or with the
    // refusal checked below.
    for (const auto& row : Rows()) selection.Matches(row);
  } catch (const vxsandbox::ReadTableError& e) {
    std::string_view message = e.what();
    // rfind with position 0 tests for a prefix, so the message must begin with these words. An
    // exception of another type is not caught and ends the run.
    if (e.exception() != "OPTION_NOT_VALID" || message.rfind("selection line ", 0) != 0) std::abort();
  }
  return 0;
}
