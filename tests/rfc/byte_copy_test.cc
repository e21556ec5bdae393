// Copies of large blocks, forwards or from the end depending on where the two blocks lie, and the
// aligned buffer readers receive into.
#include "byte_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "socket.h"

namespace {

using namespace rfc::wire;

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
  return s;
}

// The place in arena, 4 KiB-aligned plus offset.
char* At(std::vector<char>& arena, size_t offset) {
  const auto base = reinterpret_cast<uintptr_t>(arena.data());
  return arena.data() + ((4096 - base % 4096) % 4096) + offset;
}

// Every size around the edges of the copy from the end, at destinations just past the source
// within a page (copied from the end) and elsewhere (copied forwards); the bytes on either side
// of the destination stay as they were.
TEST(ByteCopy, CopiesEveryByteWhereverTheBlocksLie) {
  const size_t sizes[] = {0, 1, 63, 64, 65, 2047, 2048, 2049, 4096 + 17, 65537, kSlowCopyMax - 1, kSlowCopyMax + 3};
  const size_t apart[] = {0, 1, 16, 31, 32, 4080};
  std::vector<char> arena(4 * kSlowCopyMax);
  for (const size_t n : sizes) {
    const std::string bytes = Pattern(n);
    for (const size_t d : apart) {
      SCOPED_TRACE("size " + std::to_string(n) + ", " + std::to_string(d) + " bytes apart");
      std::fill(arena.begin(), arena.end(), '#');
      char* src = At(arena, 0);
      char* dst = At(arena, (n / 4096 + 2) * 4096 + d);
      std::copy(bytes.begin(), bytes.end(), src);
      CopyBytes(dst, src, n);
      EXPECT_TRUE(std::string_view(dst, n) == bytes);
      EXPECT_EQ(dst[-1], '#');
      EXPECT_EQ(dst[n], '#');
    }
  }
}

// Appending keeps what the string held, both where the copy runs forwards and from the end.
TEST(ByteCopy, AppendAndAssignKeepTheString) {
  const std::string bytes = Pattern(65537);
  std::vector<char> arena(2 * bytes.size() + 8192);
  for (const size_t d : {size_t{0}, size_t{16}}) {
    SCOPED_TRACE(std::to_string(d) + " bytes apart");
    std::string out = "head";
    out.reserve(out.size() + bytes.size());
    // The source placed so that the appended bytes land d bytes past it within a page.
    const auto dst = reinterpret_cast<uintptr_t>(out.data() + out.size());
    char* src = At(arena, (dst - d) % 4096);
    std::copy(bytes.begin(), bytes.end(), src);
    ASSERT_EQ(SlowForwardCopy(out.data() + out.size(), src, bytes.size()), d == 16);
    AppendBytes(&out, std::string_view(src, bytes.size()));
    EXPECT_TRUE(out == "head" + bytes);
    AssignBytes(&out, std::string_view(src, 3000));
    EXPECT_EQ(out, bytes.substr(0, 3000));
    EXPECT_TRUE(CopyOf(std::string_view(src, bytes.size())) == bytes);
  }
}

TEST(ReceiveBuffer, KeepsItsBytesAndAlignmentWhenResized) {
  rfc::net::ReceiveBuffer buffer(100);
  const std::string bytes = Pattern(100);
  std::copy(bytes.begin(), bytes.end(), buffer.data());
  for (const size_t size : {size_t{300000}, size_t{50}, size_t{16384}}) {
    buffer.resize(size);
    EXPECT_EQ(buffer.size(), size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % rfc::net::ReceiveBuffer::kAlignment, 0u);
  }
  EXPECT_EQ(std::string(buffer.data(), 50), bytes.substr(0, 50));
}

}  // namespace
