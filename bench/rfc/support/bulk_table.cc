/*
 * Registers a function whose handler appends numbered rows to its table, as many as were fixed at
 * registration.
 */
#include "bulk_table.h"

#include <cstring>
#include <memory>

namespace vxbench {

void AddBulkFunction(rfc::Server& server, size_t rows) {
  auto layout = std::make_shared<rfc::Layout>(rfc::Layout::Natural(
      "LINE1000", {{"NO", rfc::FieldType::kInt, 0, 4, 0}, {"LINE", rfc::FieldType::kChar, 0, kBulkRowLength - 4, 0}}));
  rfc::Parameter table;
  table.name = "LINES";
  table.direction = rfc::Direction::kTable;
  table.layout = layout;
  // rows is captured by value, as the handler runs after this function has returned.
  server.addFunction({"Z_BULK", {table}, {}}, [rows](rfc::CallContext& ctx) {
    rfc::TableRef t = ctx.table("LINES");
    for (size_t i = 0; i < rows; ++i) {
      rfc::RecordRef r = t.append();
      std::memcpy(r.data(), &i, sizeof(int32_t));
      // The letters cycle: i = 26 starts again at a.
      std::memset(r.data() + 4, 'a' + static_cast<int>(i % 26), kBulkRowLength - 4);
    }
  });
}

}  // namespace vxbench
