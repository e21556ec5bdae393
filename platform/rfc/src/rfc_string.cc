// Strings handed between the runtime and its callers (STRING parameters).
//
// Each string carries, in front of its bytes, the allocator that made it, so that a string
// is released correctly even when RfcEnvironment installs another allocator meanwhile.
#include <cstddef>
#include <cstring>
#include <limits>

#include "byte_copy.h"
#include "error_record.h"
#include "rfc/rfc.h"

namespace {

struct alignas(std::max_align_t) StringHeader {
  RFC_ALLOCATOR allocate;
};

}  // namespace

namespace vxrfc {

unsigned char* AllocStringCopy(const char* bytes, size_t size) {
  constexpr size_t kOverhead = sizeof(StringHeader) + 1;
  if (size > std::numeric_limits<size_t>::max() - kOverhead) return nullptr;
  RFC_ALLOCATOR allocate = CurrentAllocator();
  void* block = allocate(nullptr, size + kOverhead);
  if (block == nullptr) return nullptr;
  static_cast<StringHeader*>(block)->allocate = allocate;
  auto* text = static_cast<unsigned char*>(block) + sizeof(StringHeader);
  // Written at once: nothing to clear but the terminator.
  rfc::wire::CopyBytes(text, bytes, size);
  text[size] = '\0';
  return text;
}

}  // namespace vxrfc

extern "C" {

RFC_API unsigned char* RfcAllocString(size_t size) {
  constexpr size_t kOverhead = sizeof(StringHeader) + 1;
  if (size > std::numeric_limits<size_t>::max() - kOverhead) {
    vxrfc::Fail(vxrfc::ErrorKey::kNoMemory, "RfcAllocString", "string size too large");
    return nullptr;
  }
  RFC_ALLOCATOR allocate = vxrfc::CurrentAllocator();
  void* block = allocate(nullptr, size + kOverhead);
  if (block == nullptr) {
    vxrfc::Fail(vxrfc::ErrorKey::kNoMemory, "RfcAllocString", "out of memory");
    return nullptr;
  }
  static_cast<StringHeader*>(block)->allocate = allocate;
  auto* text = static_cast<unsigned char*>(block) + sizeof(StringHeader);
  std::memset(text, 0, size + 1);
  return text;
}

// RfcAllocString and RfcFreeString call only the C allocator: nothing in them can throw.
RFC_API void RfcFreeString(unsigned char* string) {
  if (string == nullptr) return;
  auto* header = reinterpret_cast<StringHeader*>(string - sizeof(StringHeader));
  header->allocate(header, 0);
}

}  // extern "C"
