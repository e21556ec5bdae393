// The bulk module of the runtime benchmarks: Z_BULK fills table LINES with rows of 1,000 bytes.
#ifndef VXBENCH_RFC_BULK_TABLE_H
#define VXBENCH_RFC_BULK_TABLE_H

#include <cstddef>
#include <cstdint>

#include "rfc/server.h"

namespace vxbench {

constexpr uint32_t kBulkRowLength = 1000;

// Each row: its number as INT, then 996 copies of one letter.
void AddBulkFunction(rfc::Server& server, size_t rows);

}  // namespace vxbench

#endif  // VXBENCH_RFC_BULK_TABLE_H
