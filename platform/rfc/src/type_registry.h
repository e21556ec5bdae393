// The process-wide registry of installed structure types.
//
// A type handle is either a field type code (RFCTYPE_CHAR .. RFCTYPE_STRING) or the handle of
// an installed structure, which is at least kFirstStructureHandle. Installed structures are
// never removed and never change: the registry hands out shared immutable layouts of the one
// record model (rfc/layout.h) that the codec and the server use as well.
#ifndef VXRFC_SRC_TYPE_REGISTRY_H
#define VXRFC_SRC_TYPE_REGISTRY_H

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "rfc/layout.h"
#include "rfc/rfc.h"

namespace vxrfc {

constexpr RFC_TYPEHANDLE kFirstStructureHandle = 1024;
// Enough for every structure of a large repository, small enough that a runaway caller
// cannot exhaust memory through installs.
constexpr std::size_t kMaxStructures = 1 << 20;

// Checks the elements of a structure and lays them out by natural alignment; a fixed-length
// field given more than its type's length reserves the rest as room after it. On failure returns
// false with a message naming the structure and the offending field.
[[nodiscard]] bool LayoutOfElements(std::string_view name, const RFC_TYPE_ELEMENT* elements, unsigned entries,
                                    rfc::Layout* layout, std::string* error);

class TypeRegistry {
 public:
  static TypeRegistry& Instance();

  // Installs a layout and returns its handle; an identical name and field list returns the
  // handle installed before. 0 when the registry is full.
  RFC_TYPEHANDLE Install(rfc::Layout layout);

  // The structure of that handle, or null when the handle is a type code or unknown.
  std::shared_ptr<const rfc::Layout> Find(RFC_TYPEHANDLE handle) const;

 private:
  TypeRegistry() = default;

  mutable std::mutex mutex_;  // guards layouts_ and by_name_; the layouts themselves never change
  std::vector<std::shared_ptr<const rfc::Layout>> layouts_;  // index = handle - kFirstStructureHandle
  std::unordered_multimap<std::string, RFC_TYPEHANDLE> by_name_;
};

}  // namespace vxrfc

#endif  // VXRFC_SRC_TYPE_REGISTRY_H
