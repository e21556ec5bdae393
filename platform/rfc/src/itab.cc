// Internal tables and their C interface.
#include "itab.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "error_record.h"

namespace vxrfc {
namespace {

constexpr std::size_t kFirstBlockBytes = 4096;
constexpr std::size_t kLargestBlockBytes = 1 << 20;

}  // namespace

RowStore::RowStore(std::string name, std::size_t row_length) : name_(std::move(name)), row_length_(row_length) {
  // Row counts per block are powers of two, so that finding a row takes shifts, not divisions.
  std::size_t fit = kFirstBlockBytes / row_length_;
  first_shift_ = fit == 0 ? 0 : RowStore::Log2(fit);
  first_rows_ = std::size_t{1} << first_shift_;
  std::size_t largest_rows = kLargestBlockBytes / row_length_;
  growth_blocks_ = 0;
  if (largest_rows > first_rows_) {
    growth_blocks_ = 1;
    while ((first_rows_ << (growth_blocks_ - 1)) < largest_rows) ++growth_blocks_;
  }
  growth_rows_ = first_rows_ << growth_blocks_;
  steady_shift_ = growth_blocks_ == 0 ? first_shift_ : first_shift_ + growth_blocks_ - 1;
}

std::size_t RowStore::BlockRows(std::size_t block) const {
  if (block == 0) return first_rows_;
  if (growth_blocks_ == 0) return first_rows_;
  std::size_t k = block <= growth_blocks_ ? block : growth_blocks_;
  return first_rows_ << (k - 1);
}

bool RowStore::AddBlock() {
  std::size_t rows = BlockRows(blocks_.size());
  // Zeroed at allocation: rows are never reused (ItFree releases the blocks), so a new row
  // is zero without a memset of its own, and large blocks come as fresh zero pages.
  Block block(static_cast<unsigned char*>(std::calloc(rows, row_length_)));
  if (!block) return false;
  // Reserve first, so that a failed growth of the index cannot lose the block.
  try {
    blocks_.reserve(blocks_.size() + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  blocks_.push_back(std::move(block));
  capacity_ += rows;
  return true;
}

void* RowStore::Append() {
  if (rows_ == capacity_ && !AddBlock()) return nullptr;
  return Slot(rows_++);
}

bool RowStore::AppendRows(const void* rows, std::size_t count) {
  const auto* from = static_cast<const unsigned char*>(rows);
  while (count > 0) {
    if (rows_ == capacity_ && !AddBlock()) return false;
    // The free part of the last block takes as many rows as fit, in one copy.
    std::size_t room = capacity_ - rows_;
    std::size_t n = count < room ? count : room;
    std::memcpy(Slot(rows_), from, n * row_length_);
    rows_ += n;
    from += n * row_length_;
    count -= n;
  }
  return true;
}

void RowStore::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  rows_ = 0;
  capacity_ = 0;
}

}  // namespace vxrfc

namespace {

using vxrfc::ErrorKey;
using vxrfc::RowStore;

// Lines are counted in unsigned; the last value stays free as "no line".
constexpr std::size_t kMaxRows = std::numeric_limits<unsigned>::max() - 1;

RowStore* TableOrFail(ITAB_H table, const char* operation) {
  RowStore* store = RowStore::FromHandle(table);
  if (store == nullptr) vxrfc::Fail(ErrorKey::kInvalidHandle, operation, "invalid table handle");
  return store;
}

// The failure path of ItGetLine and ItGupLine, kept out of their fast path.
[[gnu::noinline, gnu::cold]] void* LineFailure(ITAB_H table, unsigned line, const char* operation) noexcept {
  return vxrfc::Guarded(operation, static_cast<void*>(nullptr), [&]() -> void* {
    RowStore* store = TableOrFail(table, operation);
    if (store != nullptr) {
      vxrfc::Fail(ErrorKey::kInvalidParameter, operation,
                  "line " + std::to_string(line) + " does not exist in table " + store->name() + " of " +
                      std::to_string(store->size()) + " lines");
    }
    return nullptr;
  });
}

inline void* Line(ITAB_H table, unsigned line, const char* operation) {
  RowStore* store = RowStore::FromHandle(table);
  // line 0 wraps around to the largest value and fails the bound as well.
  if (store != nullptr && static_cast<std::size_t>(line - 1u) < store->size()) {
    return store->Row(line - 1u);
  }
  return LineFailure(table, line, operation);
}

}  // namespace

extern "C" {

RFC_API ITAB_H ItCreate(const char* name, unsigned leng, unsigned occu, unsigned memo) {
  (void)occu;  // Blocks grow by themselves; the hint is not needed.
  (void)memo;
  return vxrfc::Guarded("ItCreate", static_cast<ITAB_H>(nullptr), [&]() -> ITAB_H {
    if (leng == 0 || leng > RFC_ITAB_LINE_MAX) {
      vxrfc::Fail(ErrorKey::kInvalidParameter, "ItCreate", "invalid line length " + std::to_string(leng));
      return nullptr;
    }
    return std::make_unique<RowStore>(name ? name : "", leng).release()->handle();
  });
}

RFC_API void* ItAppLine(ITAB_H table) {
  return vxrfc::Guarded("ItAppLine", static_cast<void*>(nullptr), [&]() -> void* {
    RowStore* store = TableOrFail(table, "ItAppLine");
    if (store == nullptr) return nullptr;
    if (store->size() >= kMaxRows) {
      vxrfc::Fail(ErrorKey::kLimit, "ItAppLine", "table " + store->name() + " is full");
      return nullptr;
    }
    void* row = store->Append();
    if (row == nullptr) vxrfc::Fail(ErrorKey::kNoMemory, "ItAppLine", "out of memory");
    return row;
  });
}

RFC_API void* ItGetLine(ITAB_H table, unsigned line) { return Line(table, line, "ItGetLine"); }

RFC_API void* ItGupLine(ITAB_H table, unsigned line) { return Line(table, line, "ItGupLine"); }

RFC_API unsigned ItFill(ITAB_H table) {
  RowStore* store = RowStore::FromHandle(table);
  return store ? static_cast<unsigned>(store->size()) : 0;
}

RFC_API unsigned ItLeng(ITAB_H table) {
  RowStore* store = RowStore::FromHandle(table);
  return store ? static_cast<unsigned>(store->row_length()) : 0;
}

RFC_API int ItFree(ITAB_H table) {
  RowStore* store = TableOrFail(table, "ItFree");
  if (store == nullptr) return RFC_INVALID_HANDLE;
  store->Clear();
  return 0;
}

RFC_API int ItDelete(ITAB_H table) {
  RowStore* store = TableOrFail(table, "ItDelete");
  if (store == nullptr) return RFC_INVALID_HANDLE;
  delete store;
  return 0;
}

}  // extern "C"
