// Internal tables: rows that never move, numbering from 1, bounds, freeing and deleting.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "itab.h"
#include "rfc/rfc.h"

namespace {

// Checks internal tables through the C calls and the RowStore class directly. The parameterised
// test fills a table at six row lengths, remembers the addresses handed out and compares them
// after the last append. The others cover line bounds, reuse after freeing, null handles, refused
// lengths and bulk appends. The last error is read straight after the call that set it.
std::string LastKey() {
  RFC_ERROR_INFO_EX info{};
  RfcLastErrorEx(&info);
  return info.key;
}

class ItabTest : public ::testing::TestWithParam<unsigned> {
 protected:
  // Runs even when an ASSERT leaves the test early, so the table is deleted in that case too.
  void TearDown() override {
    if (table_) {
      EXPECT_EQ(0, ItDelete(table_));
    }
  }
  ITAB_H table_ = nullptr;
};

// Row lengths around the block sizes: tiny rows, rows that do not divide a block, rows larger
// than the first block, rows larger than the largest block.
INSTANTIATE_TEST_SUITE_P(RowLengths, ItabTest, ::testing::Values(1u, 7u, 83u, 1000u, 5000u, (1u << 20) + 3));

TEST_P(ItabTest, RowsKeepTheirAddressAndContentAcrossAppends) {
  const unsigned length = GetParam();
  table_ = ItCreate("ROWS", length, 0, 0);
  ASSERT_NE(nullptr, table_);
  EXPECT_EQ(length, ItLeng(table_));
  // 20000 rows of 5000 bytes take 100 MB; at just over 1 MiB a row they would take about 21 GB, so
  // that length gets 40 rows, about 42 MB.
  const unsigned rows = length > 100000 ? 40 : 20000;

  std::vector<unsigned char*> addresses;
  for (unsigned i = 0; i < rows; ++i) {
    auto* row = static_cast<unsigned char*>(ItAppLine(table_));
    ASSERT_NE(nullptr, row) << "row " << i;
    for (unsigned b = 0; b < length; ++b) ASSERT_EQ(0, row[b]) << "new rows are zero";
    // The last byte is written before the first. At length 1 both are the same byte, and the low
    // part of the index must win for the later check. Row 300 of a longer table gets 1 at its end
    // and 44 at its start.
    row[length - 1] = static_cast<unsigned char>(i >> 8);
    row[0] = static_cast<unsigned char>(i);
    addresses.push_back(row);
  }
  ASSERT_EQ(rows, ItFill(table_));
  for (unsigned i = 0; i < rows; ++i) {
    auto* row = static_cast<unsigned char*>(ItGetLine(table_, i + 1));
    ASSERT_EQ(addresses[i], row) << "line " << i + 1;
    ASSERT_EQ(static_cast<unsigned char>(i), row[0]);
    if (length > 1) {
      ASSERT_EQ(static_cast<unsigned char>(i >> 8), row[length - 1]);
    }
    ASSERT_EQ(row, ItGupLine(table_, i + 1));
  }
  // Rows of one table never overlap.
  if (rows > 1) {
    // Neighbours are compared in either order, since a new block may lie at a lower address than
    // the one before.
    for (unsigned i = 1; i < rows; ++i) {
      auto a = addresses[i - 1], b = addresses[i];
      ASSERT_TRUE(b >= a + length || a >= b + length) << "rows " << i << " and " << i + 1;
    }
  }
}

TEST(Itab, LinesOutsideTheTableAreRefused) {
  ITAB_H table = ItCreate("T", 10, 0, 0);
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(nullptr, ItGetLine(table, 1));
  ASSERT_NE(nullptr, ItAppLine(table));
  ASSERT_NE(nullptr, ItAppLine(table));

  // Lines count from 1, so 0 is outside, and subtracting 1 from it would wrap to the largest
  // unsigned value.
  struct Case {
    unsigned line;
    bool exists;
  } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.exists, ItGetLine(table, c.line) != nullptr) << "line " << c.line;
    EXPECT_EQ(c.exists, ItGupLine(table, c.line) != nullptr) << "line " << c.line;
  }
  // Asked again because the loop ended with another line number, and the message must name this
  // one.
  ItGetLine(table, 3);
  RFC_ERROR_INFO_EX info{};
  ASSERT_EQ(0, RfcLastErrorEx(&info));
  EXPECT_STREQ("RFC_INVALID_PARAMETER", info.key);
  EXPECT_STREQ("line 3 does not exist in table T of 2 lines", info.message);
  EXPECT_EQ(0, ItDelete(table));
}

TEST(Itab, FreeDeletesTheLinesAndKeepsTheTable) {
  ITAB_H table = ItCreate("T", 16, 0, 0);
  ASSERT_NE(nullptr, table);
  for (int i = 0; i < 1000; ++i) ASSERT_NE(nullptr, ItAppLine(table));
  EXPECT_EQ(0, ItFree(table));
  EXPECT_EQ(0u, ItFill(table));
  EXPECT_EQ(16u, ItLeng(table));
  EXPECT_EQ(nullptr, ItGetLine(table, 1));
  // The table is usable again.
  auto* row = static_cast<unsigned char*>(ItAppLine(table));
  ASSERT_NE(nullptr, row);
  EXPECT_EQ(1u, ItFill(table));
  // Numbering starts again at 1 after the lines are freed.
  EXPECT_EQ(row, ItGetLine(table, 1));
  EXPECT_EQ(0, ItFree(table));
  EXPECT_EQ(0, ItFree(table)) << "freeing an empty table is fine";
  EXPECT_EQ(0, ItDelete(table));
}

TEST(Itab, NullHandlesFailSoftly) {
  EXPECT_EQ(nullptr, ItAppLine(nullptr));
  EXPECT_EQ("RFC_INVALID_HANDLE", LastKey());
  EXPECT_EQ(nullptr, ItGetLine(nullptr, 1));
  EXPECT_EQ(nullptr, ItGupLine(nullptr, 1));
  EXPECT_EQ(0u, ItFill(nullptr));
  EXPECT_EQ(0u, ItLeng(nullptr));
  EXPECT_EQ(RFC_INVALID_HANDLE, ItFree(nullptr));
  EXPECT_EQ(RFC_INVALID_HANDLE, ItDelete(nullptr));
}

TEST(Itab, CreateRefusesInvalidLineLengths) {
  EXPECT_EQ(nullptr, ItCreate("T", 0, 0, 0));
  EXPECT_EQ("RFC_INVALID_PARAMETER", LastKey());
  EXPECT_EQ(nullptr, ItCreate("T", RFC_ITAB_LINE_MAX + 1, 0, 0));
  ITAB_H unnamed = ItCreate(nullptr, 1, 0, 0);
  ASSERT_NE(nullptr, unnamed) << "a table needs no name";
  EXPECT_EQ(0, ItDelete(unnamed));
}

TEST(RowStore, BulkAppendAndRunsCoverEveryRowInOrder) {
  vxrfc::RowStore store("BULK", 3);
  std::vector<unsigned char> rows(3 * 10000);
  // 251 and 3 share no factor, so the bytes of a row repeat only after 251 rows and a misplaced
  // row shows.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<unsigned char>(i % 251);
  // One single row goes first, so the bulk rows do not start at the beginning of the store. Row
  // counts from 0 here, so Row(1) is the first bulk row.
  ASSERT_NE(nullptr, store.Append());
  ASSERT_TRUE(store.AppendRows(rows.data(), 10000));
  ASSERT_EQ(10001u, store.size());
  EXPECT_EQ(0, std::memcmp(store.Row(1), rows.data(), 3));
  EXPECT_EQ(0, std::memcmp(store.Row(10000), &rows[3 * 9999], 3));

  std::vector<unsigned char> seen;
  store.ForEachRun([&](const void* first, std::size_t count) {
    const auto* p = static_cast<const unsigned char*>(first);
    seen.insert(seen.end(), p, p + count * 3);
  });
  ASSERT_EQ(3u * 10001, seen.size());
  // Skips the 3 bytes of the single row.
  EXPECT_EQ(0, std::memcmp(seen.data() + 3, rows.data(), rows.size()));
}

}  // namespace
