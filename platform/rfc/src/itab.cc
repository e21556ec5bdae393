// Internal tables and their C interface.
#include "itab.h"

#include <cstring>
#include <limits>
#include <new>

#include "error_record.h"

namespace vxrfc {
namespace {

constexpr std::size_t kFirstBlockBytes = 4096;
constexpr std::size_t kLargestBlockBytes = 1 << 20;

// floor(log2(q)) for q >= 1.
std::size_t Log2(std::size_t q) {
  return static_cast<std::size_t>(63 - __builtin_clzll(static_cast<unsigned long long>(q)));
}

}  // namespace

RowStore::RowStore(std::string name, std::size_t row_length)
    : name_(std::move(name)), row_length_(row_length) {
  first_rows_ = kFirstBlockBytes / row_length_;
  if (first_rows_ == 0) first_rows_ = 1;
  std::size_t largest_rows = kLargestBlockBytes / row_length_;
  growth_blocks_ = 0;
  if (largest_rows > first_rows_) {
    growth_blocks_ = 1;
    while ((first_rows_ << (growth_blocks_ - 1)) < largest_rows) ++growth_blocks_;
  }
  growth_rows_ = first_rows_ << growth_blocks_;
}

std::size_t RowStore::BlockRows(std::size_t block) const {
  if (block == 0) return first_rows_;
  if (growth_blocks_ == 0) return first_rows_;
  std::size_t k = block <= growth_blocks_ ? block : growth_blocks_;
  return first_rows_ << (k - 1);
}

bool RowStore::AddBlock() {
  std::size_t rows = BlockRows(blocks_.size());
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[rows * row_length_]);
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
  void* row = Slot(rows_++);
  std::memset(row, 0, row_length_);
  return row;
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

void* RowStore::Row(std::size_t index) const {
  return index < rows_ ? Slot(index) : nullptr;
}

void* RowStore::Slot(std::size_t index) const {
  std::size_t block;
  std::size_t offset;
  if (index < first_rows_) {
    block = 0;
    offset = index;
  } else if (index < growth_rows_) {
    // Block k (1..growth_blocks_) starts at first_rows_ << (k - 1).
    block = Log2(index / first_rows_) + 1;
    offset = index - (first_rows_ << (block - 1));
  } else {
    std::size_t steady = BlockRows(growth_blocks_ + 1);
    std::size_t past = index - growth_rows_;
    block = growth_blocks_ + 1 + past / steady;
    offset = past % steady;
  }
  return blocks_[block].get() + offset * row_length_;
}

void RowStore::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  rows_ = 0;
  capacity_ = 0;
}

RowStore* RowStore::FromHandle(ITAB_H handle) {
  auto* store = reinterpret_cast<RowStore*>(handle);
  if (store == nullptr || store->magic_ != kMagic) return nullptr;
  return store;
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

void* LineOrFail(ITAB_H table, unsigned line, const char* operation) {
  RowStore* store = TableOrFail(table, operation);
  if (store == nullptr) return nullptr;
  if (line == 0 || line > store->size()) {
    vxrfc::Fail(ErrorKey::kInvalidParameter, operation,
                "line " + std::to_string(line) + " does not exist in table " + store->name() +
                    " of " + std::to_string(store->size()) + " lines");
    return nullptr;
  }
  return store->Row(line - 1);
}

}  // namespace

extern "C" {

RFC_API ITAB_H ItCreate(const char* name, unsigned leng, unsigned occu, unsigned memo) {
  (void)occu;  // Blocks grow by themselves; the hint is not needed.
  (void)memo;
  if (leng == 0 || leng > RFC_ITAB_LINE_MAX) {
    vxrfc::Fail(ErrorKey::kInvalidParameter, "ItCreate",
                "invalid line length " + std::to_string(leng));
    return nullptr;
  }
  auto* store = new (std::nothrow) RowStore(name ? name : "", leng);
  if (store == nullptr) {
    vxrfc::Fail(ErrorKey::kNoMemory, "ItCreate", "out of memory");
    return nullptr;
  }
  return store->handle();
}

RFC_API void* ItAppLine(ITAB_H table) {
  RowStore* store = TableOrFail(table, "ItAppLine");
  if (store == nullptr) return nullptr;
  if (store->size() >= kMaxRows) {
    vxrfc::Fail(ErrorKey::kLimit, "ItAppLine", "table " + store->name() + " is full");
    return nullptr;
  }
  void* row = store->Append();
  if (row == nullptr) vxrfc::Fail(ErrorKey::kNoMemory, "ItAppLine", "out of memory");
  return row;
}

RFC_API void* ItGetLine(ITAB_H table, unsigned line) {
  return LineOrFail(table, line, "ItGetLine");
}

RFC_API void* ItGupLine(ITAB_H table, unsigned line) {
  return LineOrFail(table, line, "ItGupLine");
}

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
