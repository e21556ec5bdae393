#include "olap_handler_support.h"

#include <algorithm>
#include <cctype>

namespace vxsandbox {

void SetReturn(rfc::CallContext& ctx, const OlapRefusal& refusal) {
  rfc::RecordRef r = ctx.exportingStructure("RETURN");
  r.field("TYPE").setText("E");
  r.field("ID").setText(kOlapMessageClass);
  char number[4];
  std::snprintf(number, sizeof number, "%03d", static_cast<int>(refusal.number));
  r.field("NUMBER").setText(number);
  r.field("MESSAGE").setText(refusal.message);
  r.field("PARAMETER").setText(refusal.parameter);
  r.field("ROW").setInt(refusal.row);
  r.field("FIELD").setText(refusal.field);
}

void AddOlapModules(OlapService& olap, const std::vector<std::pair<const char*, OlapModule>>& modules,
                    std::map<std::string, rfc::Handler>* handlers) {
  for (const auto& [name, fn] : modules)
    (*handlers)[name] = [olap = &olap, fn = fn](rfc::CallContext& ctx) { Answer(ctx, [&] { fn(*olap, ctx); }); };
}

void SetNumber(rfc::FieldRef field, int64_t value) {
  if (field.field().type == rfc::FieldType::kChar && value >= 0) {
    std::string digits = std::to_string(value);
    if (digits.size() < field.field().length) digits.insert(0, field.field().length - digits.size(), '0');
    field.setText(digits);
  } else {
    field.setInt(value);
  }
}

std::optional<int64_t> NumberImport(const rfc::CallContext& ctx, const char* name) {
  if (!ctx.supplied(name)) return std::nullopt;
  rfc::FieldRef f = ctx.importing(name);
  if (f.field().type == rfc::FieldType::kInt) return f.toInt();
  std::string text = NormalisedName(f.text());
  if (text.empty()) return std::nullopt;
  if (text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw OlapRefusal{OlapMessage::kBadImport, std::string(name) + " must be a number, not \"" + text + "\"", name};
  return std::stoll(text);
}

std::string NameImport(const rfc::CallContext& ctx, const char* name) {
  return ctx.supplied(name) ? NormalisedName(ctx.importing(name).text()) : std::string();
}

bool FlagImport(const rfc::CallContext& ctx, const char* name) { return NameImport(ctx, name) == "X"; }

std::shared_ptr<Dataset> SessionDataset(OlapService& olap, const rfc::CallContext& ctx) {
  std::optional<int64_t> id = NumberImport(ctx, "DATASETID");
  if (!id || *id == 0) throw OlapRefusal{OlapMessage::kMissingImport, "DATASETID names no dataset", "DATASETID"};
  std::string why;
  std::shared_ptr<Dataset> d = olap.Find(ctx.session().id, static_cast<int>(*id), &why);
  if (!d) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", static_cast<int>(*id % 10000));
    throw OlapRefusal{OlapMessage::kNoDataset, std::string("Dataset ") + text + " " + why, "DATASETID"};
  }
  return d;
}

OrdinalRange Ordinals(const rfc::CallContext& ctx, const char* start, const char* end, size_t count) {
  OrdinalRange r;
  int64_t first = NumberImport(ctx, start).value_or(0);
  std::optional<int64_t> last = NumberImport(ctx, end);
  if (first < 0 || (count > 0 && static_cast<size_t>(first) >= count) || (count == 0 && first > 0))
    throw OlapRefusal{OlapMessage::kBadImport,
                      std::string(start) + " " + std::to_string(first) + " is beyond the last ordinal " +
                          std::to_string(static_cast<int64_t>(count) - 1),
                      start};
  if (last && *last < first)
    throw OlapRefusal{
        OlapMessage::kBadImport,
        std::string(end) + " " + std::to_string(*last) + " is before " + start + " " + std::to_string(first), end};
  if (count == 0) return r;
  r.first = static_cast<size_t>(first);
  r.last = last ? std::min(static_cast<size_t>(*last), count - 1) : count - 1;
  r.empty = false;
  return r;
}

OrdinalRange Rows(const rfc::CallContext& ctx, const char* start, const char* end, size_t count) {
  OrdinalRange r;
  int64_t first = std::max<int64_t>(NumberImport(ctx, start).value_or(0), 1);
  int64_t last = NumberImport(ctx, end).value_or(0);
  if (last == 0 || static_cast<size_t>(last) > count) last = static_cast<int64_t>(count);
  if (first > last) return r;
  r.first = static_cast<size_t>(first - 1);
  r.last = static_cast<size_t>(last - 1);
  r.empty = false;
  return r;
}

std::string DecimalText(int64_t value, int decimals, bool grouped) {
  bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  if (digits.size() <= static_cast<size_t>(decimals))
    digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(decimals));
  std::string fraction = digits.substr(digits.size() - static_cast<size_t>(decimals));
  if (grouped)
    for (size_t i = whole.size(); i > 3; i -= 3) whole.insert(i - 3, ",");
  return (negative ? "-" : "") + whole + (decimals > 0 ? "." + fraction : "");
}

}  // namespace vxsandbox
