// Structure layouts and the registry of installed structures.
#include "type_registry.h"

#include <cstring>

#include "error_record.h"
#include "values.h"

namespace vxrfc {

bool IsFieldType(RFC_TYPEHANDLE type) { return type <= RFCTYPE_INT1 && type != RFCTYPE_ITAB; }

std::size_t FixedLength(RFC_TYPEHANDLE type) {
  switch (type) {
    case RFCTYPE_DATE: return 8;
    case RFCTYPE_TIME: return 6;
    case RFCTYPE_FLOAT: return 8;
    case RFCTYPE_INT: return 4;
    case RFCTYPE_INT2: return 2;
    case RFCTYPE_INT1: return 1;
    default: return 0;
  }
}

std::size_t NaturalAlignment(RFC_TYPEHANDLE type) {
  switch (type) {
    case RFCTYPE_FLOAT: return 8;
    case RFCTYPE_INT: return 4;
    case RFCTYPE_INT2: return 2;
    default: return 1;
  }
}

const Field* Layout::Find(std::string_view field_name) const {
  const std::string upper = rfc::wire::ToUpper(field_name);
  for (const Field& field : fields) {
    if (rfc::wire::ToUpper(field.name) == upper) return &field;
  }
  return nullptr;
}

namespace {

// Largest record the runtime accepts; rows beyond it could not be a table line either.
constexpr std::size_t kMaxRecordLength = RFC_ITAB_LINE_MAX;

bool CheckField(const Field& field, std::size_t index, std::string* error) {
  const std::string where = "field " + std::to_string(index + 1) +
                            (field.name.empty() ? std::string() : " (" + field.name + ")");
  if (field.name.empty() || field.name.size() > RFC_FIELD_NAME_MAX) {
    *error = where + ": name must have 1 to " + std::to_string(RFC_FIELD_NAME_MAX) + " characters";
    return false;
  }
  if (!IsFieldType(field.type)) {
    *error = where + ": invalid type " + std::to_string(field.type);
    return false;
  }
  std::size_t fixed = FixedLength(field.type);
  if (fixed != 0 && field.length != fixed) {
    *error = where + ": type " + std::to_string(field.type) + " has length " +
             std::to_string(fixed) + ", not " + std::to_string(field.length);
    return false;
  }
  if (field.length == 0 || field.length > kMaxRecordLength) {
    *error = where + ": invalid length " + std::to_string(field.length);
    return false;
  }
  if (field.type == RFCTYPE_BCD && field.decimals > 2 * field.length - 1) {
    *error = where + ": invalid decimals " + std::to_string(field.decimals);
    return false;
  }
  return true;
}

bool CheckName(std::string_view name, std::string* error) {
  if (name.empty() || name.size() > RFC_STRUCTURE_NAME_MAX) {
    *error = "structure name must have 1 to " + std::to_string(RFC_STRUCTURE_NAME_MAX) +
             " characters";
    return false;
  }
  return true;
}

}  // namespace

bool ComputeLayout(std::string_view name, const RFC_TYPE_ELEMENT* elements, unsigned entries,
                   Layout* layout, std::string* error) {
  if (!CheckName(name, error)) return false;
  if (elements == nullptr || entries == 0 || entries > RFC_STRUCTURE_FIELDS_MAX) {
    *error = "structure " + std::string(name) + " needs 1 to " +
             std::to_string(RFC_STRUCTURE_FIELDS_MAX) + " fields";
    return false;
  }
  Layout result;
  result.name = std::string(name);
  std::size_t offset = 0;
  std::size_t max_align = 1;
  for (unsigned i = 0; i < entries; ++i) {
    const RFC_TYPE_ELEMENT& element = elements[i];
    Field field;
    field.name = element.name ? element.name : "";
    field.type = element.type;
    field.length = element.length;
    field.decimals = element.decimals;
    if (!CheckField(field, i, error)) {
      *error = "structure " + result.name + ", " + *error;
      return false;
    }
    std::size_t align = NaturalAlignment(field.type);
    if (align > max_align) max_align = align;
    offset = (offset + align - 1) / align * align;
    field.offset = offset;
    offset += field.length;
    if (offset > kMaxRecordLength) {
      *error = "structure " + result.name + " is longer than " + std::to_string(kMaxRecordLength) +
               " bytes";
      return false;
    }
    if (result.Find(field.name) != nullptr) {
      *error = "structure " + result.name + ": field " + rfc::wire::ToUpper(field.name) + " given twice";
      return false;
    }
    result.fields.push_back(std::move(field));
  }
  result.length = (offset + max_align - 1) / max_align * max_align;
  *layout = std::move(result);
  return true;
}

bool CheckLayout(const Layout& layout, std::string* error) {
  if (!CheckName(layout.name, error)) return false;
  if (layout.fields.empty() || layout.fields.size() > RFC_STRUCTURE_FIELDS_MAX ||
      layout.length == 0 || layout.length > kMaxRecordLength) {
    *error = "structure " + layout.name + ": invalid field count or record length";
    return false;
  }
  std::size_t end = 0;
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    const Field& field = layout.fields[i];
    if (!CheckField(field, i, error)) {
      *error = "structure " + layout.name + ", " + *error;
      return false;
    }
    // Offsets grow and fields do not overlap; compared without overflow.
    if (field.offset < end || field.offset > layout.length ||
        field.length > layout.length - field.offset) {
      *error = "structure " + layout.name + ", field " + field.name +
               ": offset " + std::to_string(field.offset) + " does not fit the record";
      return false;
    }
    end = field.offset + field.length;
  }
  return true;
}

TypeRegistry& TypeRegistry::Instance() {
  // Never destroyed: layouts are read until the very end of the process.
  static TypeRegistry* registry = new TypeRegistry();
  return *registry;
}

RFC_TYPEHANDLE TypeRegistry::Install(Layout layout) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto range = by_name_.equal_range(layout.name);
  for (auto it = range.first; it != range.second; ++it) {
    const Layout& known = *layouts_[it->second - kFirstStructureHandle];
    if (known.length == layout.length && known.fields == layout.fields) return it->second;
  }
  if (layouts_.size() >= kMaxStructures) return 0;
  layout.handle = static_cast<RFC_TYPEHANDLE>(kFirstStructureHandle + layouts_.size());
  RFC_TYPEHANDLE handle = layout.handle;
  std::string name = layout.name;
  layouts_.push_back(std::make_unique<const Layout>(std::move(layout)));
  by_name_.emplace(std::move(name), handle);
  return handle;
}

const Layout* TypeRegistry::Find(RFC_TYPEHANDLE handle) const {
  if (handle < kFirstStructureHandle) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t index = handle - kFirstStructureHandle;
  return index < layouts_.size() ? layouts_[index].get() : nullptr;
}

}  // namespace vxrfc

extern "C" RFC_API RFC_RC RfcInstallStructure(const char* name, const RFC_TYPE_ELEMENT* elements,
                                              unsigned entries, RFC_TYPEHANDLE* handle) {
  return vxrfc::Guarded("RfcInstallStructure", [&] {
    if (name == nullptr || handle == nullptr) {
      return vxrfc::Fail(vxrfc::ErrorKey::kInvalidParameter, "RfcInstallStructure",
                         name == nullptr ? "structure name missing" : "handle output missing");
    }
    vxrfc::Layout layout;
    std::string error;
    if (!vxrfc::ComputeLayout(name, elements, entries, &layout, &error)) {
      return vxrfc::Fail(vxrfc::ErrorKey::kInvalidParameter, "RfcInstallStructure", error);
    }
    RFC_TYPEHANDLE installed = vxrfc::TypeRegistry::Instance().Install(std::move(layout));
    if (installed == 0) {
      return vxrfc::Fail(vxrfc::ErrorKey::kLimit, "RfcInstallStructure",
                         "too many structures installed");
    }
    *handle = installed;
    return RFC_OK;
  });
}
