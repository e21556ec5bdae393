// Handlers of the basis information modules: currencies, installed languages, live sessions,
// support packages, notes and the warehouse cache of a user.
#include "handlers.h"

#include <vxsandbox/list_program.h>

#include <cstdio>

namespace vxsandbox {

namespace {

// Turns a table missing from the repository into a SystemFailure that names it, so the handlers
// below can use the result without a null check. A missing field surfaces differently: Column
// throws std::logic_error.
const Table& RequiredTable(const Sandbox& sb, const char* name) {
  const Table* t = sb.repository().FindTable(name);
  if (!t) throw rfc::SystemFailure(std::string("The sandbox's repository has no table ") + name);
  return *t;
}

// Copies every row of TCURC in the table's own order, without a filter. A TCURC without rows gives
// an empty list, not an error.
void CurrencyList(Sandbox& sb, rfc::CallContext& ctx) {
  const Table& t = RequiredTable(sb, "TCURC");
  size_t waers = Column(*t.structure, "WAERS"), iso = Column(*t.structure, "ISOCD"),
         text = Column(*t.structure, "LTEXT");
  rfc::TableRef rows = ctx.table("CURRENCY_LIST");
  // The caller may have sent rows in this table. Without the clear, the answer would be appended
  // behind them.
  rows.clear();
  for (const auto& row : t.rows) {
    rfc::RecordRef r = rows.append();
    r.field("CURRENCY").setText(row[waers]);
    r.field("CURRENCY_ISO").setText(row[iso]);
    r.field("LONG_TEXT").setText(row[text]);
  }
}

// The first row whose WAERS equals the normalised code wins. An unknown currency raises no
// exception: the call ends normally and the error stands in RETURN, so a caller has to look there.
void CurrencyDecimals(Sandbox& sb, rfc::CallContext& ctx) {
  std::string currency = NormalisedName(ctx.importing("CURRENCY").text());
  const Table& t = RequiredTable(sb, "TCURC");
  size_t waers = Column(*t.structure, "WAERS"), iso = Column(*t.structure, "ISOCD"),
         dec = Column(*t.structure, "CURRDEC");
  for (const auto& row : t.rows) {
    if (row[waers] != currency) continue;
    // Fetched only on a hit, so for an unknown currency this handler writes nothing to
    // CURRENCY_DECIMALS.
    rfc::RecordRef r = ctx.exportingStructure("CURRENCY_DECIMALS");
    r.field("CURRENCY").setText(row[waers]);
    r.field("CURRENCY_ISO").setText(row[iso]);
    r.field("CURDECIMALS").setText(row[dec]);
    return;
  }
  // Reached only when no row matched. The code goes out twice, inside the message text and alone
  // as MESSAGE_V1.
  SetReturn(ctx.exportingStructure("RETURN"), "E", "SG", "105", "Currency " + currency + " is not defined", currency);
}

void InstalledLanguages(Sandbox& sb, rfc::CallContext& ctx) {
  const Table& t = RequiredTable(sb, "T002");
  const Structure& s = *t.structure;
  size_t spras = Column(s, "SPRAS"), laiso = Column(s, "LAISO"), sptxt = Column(s, "SPTXT"),
         inst = Column(s, "INSTALLED");
  rfc::TableRef rows = ctx.table("E_T_LANGU");
  rows.clear();
  for (const auto& row : t.rows) {
    // T002 also holds languages that are not installed; only rows marked with exactly X are
    // listed.
    if (row[inst] != "X") continue;
    rfc::RecordRef r = rows.append();
    r.field("SPRAS").setText(row[spras]);
    r.field("LAISO").setText(row[laiso]);
    r.field("SPTXT").setText(row[sptxt]);
  }
}

// Date and time in UTC as YYYYMMDD and HHMMSS, without the process's locale or time zone.
std::pair<std::string, std::string> DateAndTime(std::chrono::system_clock::time_point when) {
  // tm_year counts from 1900 and tm_mon from 0, hence the + 1900 and + 1 below. 5 March 2024,
  // 07:08:09 has tm_year 124 and tm_mon 2 and gives 20240305 and 070809; the zero padding keeps
  // both at fixed width.
  std::tm tm = UtcTime(when);
  char date[64], time[64];
  std::snprintf(date, sizeof date, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  std::snprintf(time, sizeof time, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return {date, time};
}

// Writes one row per live session, so a user with two sessions appears twice. DATUM and ZEIT come
// from the session's last call, not from its logon.
void UserList(Sandbox& sb, rfc::CallContext& ctx) {
  rfc::TableRef rows = ctx.table("LIST");
  rows.clear();
  for (const LiveSession& s : sb.sessions()) {
    rfc::RecordRef r = rows.append();
    auto [date, time] = DateAndTime(s.lastCall);
    r.field("MANDT").setText(s.client);
    r.field("BNAME").setText(s.user);
    r.field("TERM").setText(s.peer);
    // The transaction column carries the name of the last function, since a session here is
    // described by its calls.
    r.field("TCODE").setText(s.lastFunction);
    r.field("DATUM").setText(date);
    r.field("ZEIT").setText(time);
    r.field("CALLS").setInt(s.calls);
  }
}

// Support packages and notes: the table's rows with their dates and times, which the
// repository keeps in UTC; IV_TIMEZONE_GET = X names that zone.
void ImportList(Sandbox& sb, rfc::CallContext& ctx, const char* tableName, const char* output,
                std::initializer_list<std::pair<const char*, const char*>> columns) {
  const Table& t = RequiredTable(sb, tableName);
  bool zone = Flag(ctx, "IV_TIMEZONE_GET");
  std::vector<std::pair<size_t, const char*>> map;
  // Each pair reads from table column to output field. The names are resolved to indexes once,
  // before the output is cleared, so a missing column throws before any row is written.
  for (const auto& [from, to] : columns) map.emplace_back(Column(*t.structure, from), to);
  rfc::TableRef rows = ctx.table(output);
  rows.clear();
  for (const auto& row : t.rows) {
    rfc::RecordRef r = rows.append();
    for (const auto& [from, to] : map) r.field(to).setText(row[from]);
    // TZONE is written only on request; otherwise it stays as append() left it.
    if (zone) r.field("TZONE").setText("UTC");
  }
}

// Both sides of each pair carry the same name here, unlike in Notes.
void SupportPackages(Sandbox& sb, rfc::CallContext& ctx) {
  ImportList(sb, ctx, "PAT03", "ET_SP_LIST",
             {{"COMPONENT", "COMPONENT"},
              {"PATCH", "PATCH"},
              {"SHORT_TEXT", "SHORT_TEXT"},
              {"IMPL_DATE", "IMPL_DATE"},
              {"IMPL_TIME", "IMPL_TIME"}});
}

// Three columns change their names on the way out: NUMM becomes NOTE, VERSNO becomes VERSION and
// STEXT becomes SHORT_TEXT. The table's name must stand first in each pair, because ImportList
// looks that one up with Column.
void Notes(Sandbox& sb, rfc::CallContext& ctx) {
  ImportList(sb, ctx, "CWBNTCUST", "ET_NOTE_LIST",
             {{"NUMM", "NOTE"},
              {"VERSNO", "VERSION"},
              {"STEXT", "SHORT_TEXT"},
              {"COMPONENT", "COMPONENT"},
              {"IMPL_DATE", "IMPL_DATE"},
              {"IMPL_TIME", "IMPL_TIME"}});
}

// The sandbox keeps no warehouse cache: the user is checked and the clearing traced.
void UserCacheClear(Sandbox& sb, rfc::CallContext& ctx) {
  // An import that was not sent and one holding only blanks both end up empty here and mean the
  // calling user.
  std::string user = ctx.supplied("I_UNAME") ? NormalisedName(ctx.importing("I_UNAME").text()) : "";
  if (user.empty()) user = ctx.session().user;
  // The user is looked up in the caller's own client, so a name that exists only in another client
  // counts as not found.
  if (!sb.users().Find(ctx.session().client, user))
    throw rfc::AbapException("USER_NOT_FOUND", "User " + user + " does not exist");
  sb.Trace("warehouse cache of " + ctx.session().client + "/" + user + " cleared");
}

}  // namespace

// The handlers above are local to this file, so this table is what makes them callable. A new one
// needs its entry here under the exact name of its function module.
void AddBasisHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers) {
  AddHandlers(sandbox, handlers,
              {
                  {"BAPI_CURRENCY_GETLIST", CurrencyList},
                  {"BAPI_CURRENCY_GETDECIMALS", CurrencyDecimals},
                  {"RS_UNI_INSTALLED_LANGU_GET", InstalledLanguages},
                  {"TH_USER_LIST", UserList},
                  {"TMW_GET_SP_LIST", SupportPackages},
                  {"TMW_GET_NOTE_LIST", Notes},
                  {"RSCR_API_USER_CACHE_CLEAR", UserCacheClear},
              });
}

}  // namespace vxsandbox
