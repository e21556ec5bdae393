// The process-wide registry of installed structure types.
//
// A type handle is either a field type code (RFCTYPE_CHAR .. RFCTYPE_STRING) or the handle of
// an installed structure, which is at least kFirstStructureHandle. Installed structures are
// never removed, so a Layout found by handle stays valid for the life of the process and may
// be read from any thread without a lock.
#ifndef VXRFC_SRC_TYPE_REGISTRY_H
#define VXRFC_SRC_TYPE_REGISTRY_H

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <memory>

#include "rfc/rfc.h"

namespace vxrfc {

// The field types a structure may hold.
bool IsFieldType(RFC_TYPEHANDLE type);
// The fixed length of a type, or 0 for the types whose length is given (CHAR, BCD, BYTE, NUM).
std::size_t FixedLength(RFC_TYPEHANDLE type);
// The alignment of a field of this type in a natural layout.
std::size_t NaturalAlignment(RFC_TYPEHANDLE type);

struct Field {
  std::string name;
  RFC_TYPEHANDLE type = RFCTYPE_CHAR;
  std::size_t offset = 0;
  std::size_t length = 0;
  unsigned decimals = 0;

  bool operator==(const Field& o) const {
    return name == o.name && type == o.type && offset == o.offset && length == o.length &&
           decimals == o.decimals;
  }
};

struct Layout {
  RFC_TYPEHANDLE handle = 0;
  std::string name;
  std::size_t length = 0;  // record length, padding included
  std::vector<Field> fields;

  // The field of that name, or null.
  const Field* Find(std::string_view field_name) const;
};

constexpr RFC_TYPEHANDLE kFirstStructureHandle = 1024;
// Enough for every structure of a large repository, small enough that a runaway caller
// cannot exhaust memory through installs.
constexpr std::size_t kMaxStructures = 1 << 20;

// Checks elements and lays them out by natural alignment. On failure returns false with a
// message naming the offending field.
[[nodiscard]] bool ComputeLayout(std::string_view name, const RFC_TYPE_ELEMENT* elements, unsigned entries,
                   Layout* layout, std::string* error);

// Checks a layout with given offsets (one that came from the partner): fields inside the record,
// types and lengths valid, no overlaps. On failure returns false with a message.
[[nodiscard]] bool CheckLayout(const Layout& layout, std::string* error);

class TypeRegistry {
 public:
  static TypeRegistry& Instance();

  // Installs a checked layout (its handle is ignored) and returns its handle; an identical
  // name and field list returns the handle installed before. 0 when the registry is full.
  RFC_TYPEHANDLE Install(Layout layout);

  // The structure of that handle, or null when the handle is a type code or unknown.
  const Layout* Find(RFC_TYPEHANDLE handle) const;

 private:
  TypeRegistry() = default;

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<const Layout>> layouts_;  // index = handle - kFirstStructureHandle
  std::unordered_multimap<std::string, RFC_TYPEHANDLE> by_name_;
};

}  // namespace vxrfc

#endif  // VXRFC_SRC_TYPE_REGISTRY_H
