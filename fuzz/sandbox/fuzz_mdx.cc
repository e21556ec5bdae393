// MDX statements from arbitrary text: a statement either parses, binds to the cube and evaluates
// into as many cells as its axes span, or is refused by an MdxError whose offset lies within the
// text. Any other exception, a crash or a hang is a finding.
#include <vxsandbox/mdx.h>

#include "fuzz_input_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

// A small cube of two dimensions, one of them with levels, so that binding and summing run fast.
const vxsandbox::OlapModel& Model() {
  static const std::unique_ptr<vxsandbox::OlapModel> model = [] {
    const FuzzFolder& folder = FuzzFolder::Get();
    folder.Write("olap/model.json", R"({
      "catalogs": [{"name": "ZC"}],
      "dimensions": [
        {"name": "ZTIME", "levels": [{"name": "YEAR"}, {"name": "MONTH"}],
         "members": [{"name": "2024"}, {"name": "202401", "parent": "2024"}, {"name": "202402", "parent": "2024"}]},
        {"name": "ZREGION", "levels": [{"name": "COUNTRY"}],
         "members": [{"name": "DE"}, {"name": "FR"}]}],
      "cubes": [{"catalog": "ZC", "query": "ZQ", "dimensions": ["ZTIME", "ZREGION"],
                 "measures": [{"name": "M", "decimals": 2, "range": [1, 9]}, {"name": "N", "range": [0, 3]}],
                 "facts": {"rows": 40, "seed": 7}}]})");
    return vxsandbox::OlapModel::Load(folder.path() / "olap");
  }();
  return *model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    vxsandbox::MdxBoundQuery bound = vxsandbox::BindMdx(Model(), vxsandbox::ParseMdx(text));
    vxsandbox::MdxResult result = vxsandbox::EvaluateMdx(bound, size % 2 == 1);
    size_t cells = 1;
    for (const vxsandbox::MdxAxisData& axis : result.axes) {
      cells *= axis.tuples.size();
      for (const auto& tuple : axis.tuples)
        if (tuple.size() != axis.dimensions.size()) std::abort();
    }
    if (cells != result.cells.size() || cells > vxsandbox::kMdxMaxCells) std::abort();
    for (size_t c = 0; c < result.cells.size(); ++c) result.MeasureOf(c);
  } catch (const vxsandbox::MdxError& e) {
    if (e.offset() > size) std::abort();
  }
  return 0;
}
