// Installing structures: the caller's element list checked and laid out, and the registry.
#include "type_registry.h"

#include <algorithm>
#include <unordered_set>

#include "ascii.h"
#include "error_record.h"

namespace vxrfc {
namespace {

std::string CheckElement(const RFC_TYPE_ELEMENT& element, std::size_t index) {
  const std::string name = element.name ? element.name : "";
  const std::string where = "field " + std::to_string(index + 1) + (name.empty() ? std::string() : " (" + name + ")");
  if (name.empty() || name.size() > RFC_FIELD_NAME_MAX)
    return where + ": name must have 1 to " + std::to_string(RFC_FIELD_NAME_MAX) + " characters";
  if (!rfc::IsFieldTypeCode(element.type)) return where + ": invalid type " + std::to_string(element.type);
  const auto type = static_cast<rfc::FieldType>(element.type);
  // A longer length than the type's own reserves room after the value; a shorter one cannot hold it.
  if (const uint32_t fixed = rfc::FixedLength(type); fixed != 0 && element.length < fixed)
    return where + ": type " + std::to_string(element.type) + " has length " + std::to_string(fixed) + ", not " +
           std::to_string(element.length);
  if (element.length == 0 || element.length > rfc::kMaxRecordLength)
    return where + ": invalid length " + std::to_string(element.length);
  if (type == rfc::FieldType::kBcd && element.decimals > 2 * element.length - 1)
    return where + ": invalid decimals " + std::to_string(element.decimals);
  return "";
}

}  // namespace

bool LayoutOfElements(std::string_view name, const RFC_TYPE_ELEMENT* elements, unsigned entries, rfc::Layout* layout,
                      std::string* error) {
  if (name.empty() || name.size() > RFC_STRUCTURE_NAME_MAX) {
    *error = "structure name must have 1 to " + std::to_string(RFC_STRUCTURE_NAME_MAX) + " characters";
    return false;
  }
  const std::string structure(name);
  if (elements == nullptr || entries == 0 || entries > RFC_STRUCTURE_FIELDS_MAX) {
    *error = "structure " + structure + " needs 1 to " + std::to_string(RFC_STRUCTURE_FIELDS_MAX) + " fields";
    return false;
  }
  std::vector<rfc::Field> fields;
  fields.reserve(entries);
  std::unordered_set<std::string> names;
  // Natural layout, in which every field takes the length it is given: a field of a fixed-length
  // type keeps its type's length and the rest of what it was given stays room before the next.
  uint64_t offset = 0;
  uint32_t maxAlign = 1;
  for (unsigned i = 0; i < entries; ++i) {
    const RFC_TYPE_ELEMENT& element = elements[i];
    if (std::string why = CheckElement(element, i); !why.empty()) {
      *error = "structure " + structure + ", " + why;
      return false;
    }
    // Names are one name whatever their case, as everywhere the record model is used.
    std::string upper = rfc::ToUpper(element.name);
    if (!names.insert(upper).second) {
      *error = "structure " + structure + ": field " + upper + " given twice";
      return false;
    }
    const auto type = static_cast<rfc::FieldType>(element.type);
    const uint32_t align = rfc::NaturalAlignment(type);
    maxAlign = std::max(maxAlign, align);
    offset = (offset + align - 1) / align * align;
    const uint32_t fixed = rfc::FixedLength(type);
    // Beyond the limit the record is refused below; the offset only has to stay beyond it.
    fields.push_back(rfc::Field{std::move(upper), type,
                                static_cast<uint32_t>(std::min<uint64_t>(offset, rfc::kMaxRecordLength)),
                                fixed != 0 ? fixed : element.length, element.decimals});
    offset += element.length;
  }
  const uint64_t length = (offset + maxAlign - 1) / maxAlign * maxAlign;
  // Every field passed its checks: only the record's length can still be refused.
  if (length > rfc::kMaxRecordLength) {
    *error = "structure " + structure + " is longer than " + std::to_string(rfc::kMaxRecordLength) + " bytes";
    return false;
  }
  return rfc::Layout::Make(structure, std::move(fields), static_cast<uint32_t>(length), layout, error);
}

TypeRegistry& TypeRegistry::Instance() {
  // Never destroyed: layouts are read until the very end of the process.
  static TypeRegistry* registry = new TypeRegistry();
  return *registry;
}

RFC_TYPEHANDLE TypeRegistry::Install(rfc::Layout layout) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto range = by_name_.equal_range(layout.name());
  for (auto it = range.first; it != range.second; ++it) {
    if (*layouts_[it->second - kFirstStructureHandle] == layout) return it->second;
  }
  if (layouts_.size() >= kMaxStructures) return 0;
  const auto handle = static_cast<RFC_TYPEHANDLE>(kFirstStructureHandle + layouts_.size());
  std::string name = layout.name();
  layouts_.push_back(std::make_shared<const rfc::Layout>(std::move(layout)));
  by_name_.emplace(std::move(name), handle);
  return handle;
}

std::shared_ptr<const rfc::Layout> TypeRegistry::Find(RFC_TYPEHANDLE handle) const {
  if (handle < kFirstStructureHandle) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t index = handle - kFirstStructureHandle;
  return index < layouts_.size() ? layouts_[index] : nullptr;
}

}  // namespace vxrfc

extern "C" RFC_API RFC_RC RfcInstallStructure(const char* name, const RFC_TYPE_ELEMENT* elements, unsigned entries,
                                              RFC_TYPEHANDLE* handle) {
  const char* op = "RfcInstallStructure";
  return vxrfc::Guarded(op, [&] {
    if (name == nullptr || handle == nullptr)
      return vxrfc::Fail(vxrfc::ErrorKey::kInvalidParameter, op,
                         name == nullptr ? "structure name missing" : "handle output missing");
    rfc::Layout layout;
    std::string error;
    if (!vxrfc::LayoutOfElements(name, elements, entries, &layout, &error))
      return vxrfc::Fail(vxrfc::ErrorKey::kInvalidParameter, op, error);
    const RFC_TYPEHANDLE installed = vxrfc::TypeRegistry::Instance().Install(std::move(layout));
    if (installed == 0) return vxrfc::Fail(vxrfc::ErrorKey::kLimit, op, "too many structures installed");
    *handle = installed;
    return RFC_OK;
  });
}
