// olap_handler_support.h - what the multidimensional modules share: the RETURN message, numbers
// in character fields, ordinal ranges and the reading of imports.
#ifndef VXSANDBOX_OLAP_HANDLER_SUPPORT_H
#define VXSANDBOX_OLAP_HANDLER_SUPPORT_H

#include "handlers.h"
#include "olap_service.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vxsandbox {

constexpr char kOlapMessageClass[] = "ZVX_OLAP";

// The message numbers of RETURN, one per kind of refusal.
enum class OlapMessage {
  kSyntax = 1,         // the statement is outside the MDX subset
  kSemantic = 2,       // it names what the cube lacks, or sets that do not fit
  kNoDataset = 3,      // no such dataset, or another session's
  kLimit = 4,          // the session holds the most datasets it may
  kBadImport = 5,      // an import holds a value outside its range
  kMissingImport = 6,  // a required import is empty
  kNotFound = 7,       // FIND_CELL and FIND_TUPLE found nothing
  kNoCube = 8,         // the metadata modules were asked for an unknown cube
};

// A refusal of a module: answered as RETURN type E, never as an exception.
struct OlapRefusal {
  OlapRefusal(OlapMessage n, std::string text, std::string param = "", int line = 0, std::string name = "")
      : number(n), message(std::move(text)), parameter(std::move(param)), row(line), field(std::move(name)) {}
  OlapMessage number;
  std::string message;
  std::string parameter;  // the import or table at fault
  int row = 0;
  std::string field;
};

// Fills RETURN with type E and the refusal.
void SetReturn(rfc::CallContext& ctx, const OlapRefusal& refusal);

// Runs body; a refusal it throws comes back in RETURN.
template <typename Body>
void Answer(rfc::CallContext& ctx, Body body) {
  try {
    body();
  } catch (const OlapRefusal& r) {
    SetReturn(ctx, r);
  }
}

// Registers each module of the table, answered over olap through Answer.
using OlapModule = void (*)(OlapService&, rfc::CallContext&);
void AddOlapModules(OlapService& olap, const std::vector<std::pair<const char*, OlapModule>>& modules,
                    std::map<std::string, rfc::Handler>* handlers);

// A number into a field: CHAR fields get digits with leading zeros, others their own form.
void SetNumber(rfc::FieldRef field, int64_t value);

// An import that holds a number: nullopt when empty or not sent; a refusal when not a number.
std::optional<int64_t> NumberImport(const rfc::CallContext& ctx, const char* name);
// An import as a name: trimmed and upper case, empty when not sent.
std::string NameImport(const rfc::CallContext& ctx, const char* name);
bool FlagImport(const rfc::CallContext& ctx, const char* name);

// The dataset DATASETID names, owned by the calling session; a refusal otherwise.
std::shared_ptr<Dataset> SessionDataset(OlapService& olap, const rfc::CallContext& ctx);

// The 0-based ordinals first..last of count that the two imports ask for: an end not sent means
// the last; an end beyond the last is cut.
struct OrdinalRange {
  size_t first = 0;
  size_t last = 0;  // inclusive
  bool empty = true;
};
OrdinalRange Ordinals(const rfc::CallContext& ctx, const char* start, const char* end, size_t count);

// 1-based rows first..last of count: 0 or empty opens the range at that side.
OrdinalRange Rows(const rfc::CallContext& ctx, const char* start, const char* end, size_t count);

// A value in units of 10^-decimals as text: "-1234.50"; grouped for display: "-1,234.50".
std::string DecimalText(int64_t value, int decimals, bool grouped);

}  // namespace vxsandbox

#endif
