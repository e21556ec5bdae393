// Handlers that search the repository's function modules and groups.
#include "handlers.h"

namespace vxsandbox {

namespace {

// At least one of the two patterns must be given. An empty one sets no condition, and when both
// are given a module has to match both.
void FunctionSearch(Sandbox& sb, rfc::CallContext& ctx) {
  std::string function = NormalisedName(ctx.importing("FUNCNAME").text());
  std::string group = NormalisedName(ctx.importing("GROUPNAME").text());
  if (function.empty() && group.empty())
    throw rfc::AbapException("NOTHING_SPECIFIED", "Give a function module or a function group");
  rfc::TableRef rows = ctx.table("FUNCTIONS");
  // Rows the caller sent would otherwise mix with the hits and keep the size check at the end from
  // noticing that nothing matched.
  rows.clear();
  for (const auto& [name, fm] : sb.repository().functions()) {
    if (!function.empty() && !GenericMatch(name, function)) continue;
    if (!group.empty() && !GenericMatch(fm.group, group)) continue;
    rfc::RecordRef r = rows.append();
    r.field("FUNCNAME").setText(name);
    r.field("GROUPNAME").setText(fm.group);
    r.field("STEXT").setText(fm.text);
  }
  if (rows.size() == 0) throw rfc::AbapException("NO_FUNCTION_FOUND", "No function module matches");
}

// Works like FunctionSearch with a single, mandatory pattern; a lone * lists every group.
void GroupSearch(Sandbox& sb, rfc::CallContext& ctx) {
  std::string pattern = NormalisedName(ctx.importing("GROUPNAME").text());
  if (pattern.empty()) throw rfc::AbapException("NOTHING_SPECIFIED", "Give a function group");
  rfc::TableRef rows = ctx.table("GROUPS");
  rows.clear();
  for (const auto& [name, group] : sb.repository().groups()) {
    if (!GenericMatch(name, pattern)) continue;
    rfc::RecordRef r = rows.append();
    r.field("GROUPNAME").setText(name);
    r.field("STEXT").setText(group.text);
  }
  if (rows.size() == 0) throw rfc::AbapException("NO_GROUP_FOUND", "No function group matches");
}

}  // namespace

// The lambdas hold the sandbox by reference, so it must outlive the handler map. Assigning through
// [] replaces a handler already entered under the same name.
void AddSearchHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers) {
  (*handlers)["RFC_FUNCTION_SEARCH"] = [&sandbox](rfc::CallContext& ctx) { FunctionSearch(sandbox, ctx); };
  (*handlers)["RFC_GROUP_SEARCH"] = [&sandbox](rfc::CallContext& ctx) { GroupSearch(sandbox, ctx); };
}

}  // namespace vxsandbox
