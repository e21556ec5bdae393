// Copies of large byte blocks (STRING values, message bodies) that stay fast wherever the heap
// puts the two blocks.
//
// The C library copies blocks of a few KiB up to about half a MiB with a string-move
// instruction, and on some processors that instruction runs twenty times slower when the
// destination starts 1 to 31 bytes past the source, counted within a 4 KiB page: its loads keep
// waiting for stores they only seem to depend on. Blocks of one size that the allocator lays out
// one after the other are exactly 16 bytes apart in that count, so a value copied into a fresh
// block hits it again and again (a 64 KiB copy: 40 us instead of 2). Such copies run from the
// end to the start here, where no load follows a store to the same place in a page.
#ifndef VXRFC_BYTE_COPY_H
#define VXRFC_BYTE_COPY_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace rfc::wire {

// Blocks in this range are copied with the string-move instruction (above it, the C library
// uses vector moves, which are not hurt).
constexpr size_t kSlowCopyMin = 2048;
constexpr size_t kSlowCopyMax = 512u << 10;

// Whether copying n bytes from src to dst forwards falls into the slow case.
inline bool SlowForwardCopy(const void* dst, const void* src, size_t n) {
  const uintptr_t apart = (reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src)) & 4095;
  return n >= kSlowCopyMin && n < kSlowCopyMax && apart >= 1 && apart <= 31;
}

// The blocks do not overlap.
void CopyBackward(char* dst, const char* src, size_t n);

inline void CopyBytes(void* dst, const void* src, size_t n) {
  if (SlowForwardCopy(dst, src, n)) {
    CopyBackward(static_cast<char*>(dst), static_cast<const char*>(src), n);
  } else if (n > 0) {
    std::memcpy(dst, src, n);
  }
}

// out->append(bytes), and out->assign(bytes), through CopyBytes; bytes must not lie in out.
void AppendBytes(std::string* out, std::string_view bytes);
inline void AssignBytes(std::string* out, std::string_view bytes) {
  out->clear();
  AppendBytes(out, bytes);
}
inline std::string CopyOf(std::string_view bytes) {
  std::string copy;
  AppendBytes(&copy, bytes);
  return copy;
}

}  // namespace rfc::wire

#endif
