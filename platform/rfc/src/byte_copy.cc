#include "byte_copy.h"

namespace rfc::wire {

void CopyBackward(char* dst, const char* src, size_t n) {
  // 64 bytes a step, a few vector moves each; the empty statement with its memory clobber keeps
  // the compiler from turning the loop back into a call of memmove, which copies forwards.
  constexpr size_t kStep = 64;
  size_t left = n;
  while (left >= kStep) {
    left -= kStep;
    std::memcpy(dst + left, src + left, kStep);
    asm volatile("" : : : "memory");
  }
  if (left > 0) std::memcpy(dst, src, left);
}

void AppendBytes(std::string* out, std::string_view bytes) {
  if (bytes.size() < kSlowCopyMin) {
    out->append(bytes.data(), bytes.size());
    return;
  }
  const size_t at = out->size();
  out->reserve(at + bytes.size());
  if (!SlowForwardCopy(out->data() + at, bytes.data(), bytes.size())) {
    out->append(bytes.data(), bytes.size());
    return;
  }
  // Cleared first (a fast fill), then written from the end.
  out->resize(at + bytes.size());
  CopyBackward(out->data() + at, bytes.data(), bytes.size());
}

}  // namespace rfc::wire
