// Internal tables: rows of one fixed length kept in blocks that never move.
//
// Blocks grow geometrically from about 4 KiB up to about 1 MiB and stay at that size after
// that, so a small table stays small, a large one wastes at most one block, and a row's block
// and place in it follow from its number by arithmetic alone (constant time).
#ifndef VXRFC_SRC_ITAB_H
#define VXRFC_SRC_ITAB_H

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "rfc/rfc.h"

namespace vxrfc {

class RowStore {
 public:
  RowStore(std::string name, std::size_t row_length);
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  const std::string& name() const { return name_; }
  std::size_t row_length() const { return row_length_; }
  std::size_t size() const { return rows_; }

  // A new row of zero bytes at the end, or null when memory runs out.
  void* Append();
  // `count` new rows copied from `rows` (count * row_length bytes); false when memory runs out
  // (the rows appended so far stay).
  bool AppendRows(const void* rows, std::size_t count);
  // Row `index` counted from 0; null when there is none.
  void* Row(std::size_t index) const { return index < rows_ ? Slot(index) : nullptr; }
  // Removes every row and releases their memory.
  void Clear();

  // Calls f(first_row, row_count) for each block's filled part, in row order, so that bulk
  // readers (the wire encoder) copy whole runs of rows.
  template <typename F>
  void ForEachRun(F&& f) const {
    std::size_t done = 0;
    for (std::size_t b = 0; b < blocks_.size() && done < rows_; ++b) {
      std::size_t in_block = BlockRows(b);
      std::size_t n = rows_ - done < in_block ? rows_ - done : in_block;
      f(static_cast<const void*>(blocks_[b].get()), n);
      done += n;
    }
  }

  // The table behind a C handle, or null when the handle is null or no table.
  static RowStore* FromHandle(ITAB_H handle) {
    auto* store = reinterpret_cast<RowStore*>(handle);
    return store != nullptr && store->magic_ == kMagic ? store : nullptr;
  }

  // floor(log2(q)) for q >= 1.
  static std::size_t Log2(std::size_t q) {
    return static_cast<std::size_t>(63 - __builtin_clzll(static_cast<unsigned long long>(q)));
  }
  ITAB_H handle() { return reinterpret_cast<ITAB_H>(this); }

 private:
  std::size_t BlockRows(std::size_t block) const;
  std::size_t BlockStart(std::size_t block) const;
  bool AddBlock();
  // The place of row `index` below capacity_, filled or not.
  void* Slot(std::size_t index) const {
    std::size_t block;
    std::size_t offset;
    if (index < first_rows_) {
      block = 0;
      offset = index;
    } else if (index < growth_rows_) {
      // Block k (1 .. growth_blocks_) starts at row first_rows_ << (k - 1).
      block = Log2(index >> first_shift_) + 1;
      offset = index - (first_rows_ << (block - 1));
    } else {
      std::size_t past = index - growth_rows_;
      block = growth_blocks_ + 1 + (past >> steady_shift_);
      offset = past & ((std::size_t{1} << steady_shift_) - 1);
    }
    return blocks_[block].get() + offset * row_length_;
  }

  // Checked by FromHandle, so that a handle that is not a table fails instead of writing.
  static constexpr unsigned kMagic = 0x76786974;  // "vxit"
  unsigned magic_ = kMagic;
  std::string name_;
  std::size_t row_length_;
  std::size_t first_shift_;    // log2 of first_rows_
  std::size_t first_rows_;     // rows of block 0 and block 1
  std::size_t growth_blocks_;  // blocks 1 .. growth_blocks_ double, later ones equal the last
  std::size_t growth_rows_;    // rows held by blocks 0 .. growth_blocks_
  std::size_t steady_shift_;   // log2 of the rows of every block after growth_blocks_
  std::size_t rows_ = 0;
  std::size_t capacity_ = 0;
  struct FreeBlock {
    void operator()(unsigned char* p) const { std::free(p); }
  };
  using Block = std::unique_ptr<unsigned char, FreeBlock>;
  std::vector<Block> blocks_;
};

}  // namespace vxrfc

#endif  // VXRFC_SRC_ITAB_H
