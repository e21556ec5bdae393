// The record model: type rules, natural layout and the checks every layout passes.
#include "rfc/layout.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <unordered_set>

#include "ascii.h"

namespace rfc {

// Code 5 lies in the range but is refused. A type added above kInt1 needs this bound raised, or
// Check rejects its fields.
bool IsFieldTypeCode(uint32_t code) { return code <= static_cast<uint32_t>(FieldType::kInt1) && code != 5; }

// 0 means the type has no length of its own: LayOutNaturally then keeps the field's length and
// Check does not compare it.
uint32_t FixedLength(FieldType type) {
  switch (type) {
    case FieldType::kDate: return 8;
    case FieldType::kTime: return 6;
    case FieldType::kFloat: return 8;
    case FieldType::kInt: return 4;
    case FieldType::kInt2: return 2;
    case FieldType::kInt1: return 1;
    default: return 0;
  }
}

uint32_t NaturalAlignment(FieldType type) {
  switch (type) {
    case FieldType::kInt2: return 2;
    case FieldType::kInt: return 4;
    case FieldType::kFloat: return 8;
    default: return 1;
  }
}

namespace {

// Why the fields do not make a record of that length, or "". Names are upper-cased on the way.
std::string Check(const std::string& name, std::vector<Field>* fields, uint32_t length) {
  if (fields->size() > kMaxLayoutFields) return "layout " + name + ": too many fields";
  if (length > kMaxRecordLength) return "layout " + name + ": record too long";
  std::unordered_set<std::string> names;
  names.reserve(fields->size());
  for (size_t i = 0; i < fields->size(); ++i) {
    Field& f = (*fields)[i];
    f.name = ToUpper(f.name);
    const std::string where = "layout " + name + ", field " + (f.name.empty() ? std::to_string(i + 1) : f.name);
    if (f.name.empty() || f.name.size() > kMaxFieldNameLength) return where + ": name empty or longer than 30";
    if (!IsFieldTypeCode(static_cast<uint32_t>(f.type))) return where + ": type not allowed in a record";
    // The sum is taken in 64 bits: offset 4294967295 with length 2 would wrap to 1 in 32 bits and
    // pass.
    if (f.length == 0 || static_cast<uint64_t>(f.offset) + f.length > length)
      return where + ": lies outside the record of " + std::to_string(length) + " bytes";
    if (const uint32_t fixed = FixedLength(f.type); fixed != 0 && fixed != f.length)
      return where + ": wrong length for its type";
    // A field of n bytes allows 2n - 1 decimals, so 3 bytes take up to 5. Length 0 was refused
    // above, so the subtraction cannot wrap.
    if (f.type == FieldType::kBcd && f.decimals > 2 * f.length - 1) return where + ": too many decimals";
    if (!names.insert(f.name).second) return where + ": duplicate name";
  }
  // Overlaps among neighbours in offset order: a peer's layout of thousands of fields costs
  // n log n, not n squared.
  std::vector<size_t> order(fields->size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorts indices, not fields, so the caller's field order stays; equal offsets go by index, which
  // makes the reported pair predictable.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Field& x = (*fields)[a];
    const Field& y = (*fields)[b];
    return x.offset != y.offset ? x.offset < y.offset : a < b;
  });
  for (size_t k = 1; k < order.size(); ++k) {
    // The later field of the two in the list is the one named, as it is where the overlap shows.
    const size_t a = std::min(order[k - 1], order[k]), b = std::max(order[k - 1], order[k]);
    const Field& prev = (*fields)[order[k - 1]];
    const Field& cur = (*fields)[order[k]];
    // Comparing neighbours is enough: if each field ends before the next one starts, no two
    // further apart can overlap. The bounds check above keeps this 32-bit sum from wrapping.
    if (cur.offset < prev.offset + prev.length)
      return "layout " + name + ", field " + (*fields)[b].name + ": overlaps field " + (*fields)[a].name;
  }
  return "";
}

void LayOutNaturally(std::vector<Field>* fields, uint32_t* length) {
  uint64_t offset = 0;
  uint32_t maxAlign = 1;
  for (Field& f : *fields) {
    if (const uint32_t fixed = FixedLength(f.type)) f.length = fixed;
    const uint32_t a = NaturalAlignment(f.type);
    maxAlign = std::max(maxAlign, a);
    // Rounds up to a multiple of a: fields of kInt1, kInt and kInt2 land at offsets 0, 4 and 8.
    offset = (offset + a - 1) / a * a;
    // Clamped rather than cut to 32 bits, so a huge offset cannot turn into a small valid one;
    // Check then refuses it.
    f.offset = static_cast<uint32_t>(std::min<uint64_t>(offset, UINT32_MAX));
    offset += f.length;
  }
  // Padding the end to the largest alignment keeps fields aligned when records follow one another:
  // the three fields above end at 10 and give length 12.
  const uint64_t total = (offset + maxAlign - 1) / maxAlign * maxAlign;
  // Beyond the limit the checks refuse it; the value only has to stay beyond it.
  *length = static_cast<uint32_t>(std::min<uint64_t>(total, uint64_t{kMaxRecordLength} + 1));
}

}  // namespace

bool Layout::Make(std::string name, std::vector<Field> fields, uint32_t length, Layout* layout, std::string* error) {
  // Check upper-cases the names inside fields, so it has to run before the move. On failure layout
  // stays as it was.
  std::string why = Check(name, &fields, length);
  if (!why.empty()) {
    *error = std::move(why);
    return false;
  }
  layout->name_ = std::move(name);
  layout->fields_ = std::move(fields);
  layout->length_ = length;
  return true;
}

bool Layout::MakeNatural(std::string name, std::vector<Field> fields, Layout* layout, std::string* error) {
  uint32_t length = 0;
  LayOutNaturally(&fields, &length);
  return Make(std::move(name), std::move(fields), length, layout, error);
}

Layout Layout::Natural(std::string name, std::vector<Field> fields) {
  Layout layout;
  std::string error;
  if (!MakeNatural(std::move(name), std::move(fields), &layout, &error)) throw std::invalid_argument(error);
  return layout;
}

Layout::Layout(std::string name, std::vector<Field> fields, uint32_t length) {
  std::string error;
  if (!Make(std::move(name), std::move(fields), length, this, &error)) throw std::invalid_argument(error);
}

// The result points into fields_, so it is valid only while this layout lives and is not assigned
// to.
const Field* Layout::find(std::string_view fieldName) const {
  for (const Field& f : fields_)
    if (EqualsIgnoringCase(f.name, fieldName)) return &f;
  return nullptr;
}

}  // namespace rfc
