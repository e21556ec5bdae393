// Handlers of the user and role modules, over the users file.
#include "handlers.h"

#include <algorithm>

namespace vxsandbox {

bool GenericMatch(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '+' || pattern[p] == name[n])) { ++n; ++p; }
    else if (p < pattern.size() && pattern[p] == '*') { starP = p++; starN = n; }
    else if (starP != std::string_view::npos) { p = starP + 1; n = ++starN; }
    else return false;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

std::string FullName(const User& u) {
  std::string name = u.firstName;
  if (!u.lastName.empty()) name += (name.empty() ? "" : " ") + u.lastName;
  return name;
}

const Role* FindRole(const UserStore& users, const std::string& name) {
  for (const Role& r : users.roles())
    if (r.name == name) return &r;
  return nullptr;
}

// The one-letter language key of a two-letter code, from T002.
std::string LanguageKey(const Repository& repo, const std::string& iso) {
  if (const Table* t = repo.FindTable("T002")) {
    const auto& f = t->structure->fields();
    auto col = [&](const char* name) {
      return static_cast<size_t>(std::find_if(f.begin(), f.end(), [&](const DictField& d) { return d.name == name; }) - f.begin());
    };
    size_t spras = col("SPRAS"), laiso = col("LAISO");
    for (const auto& row : t->rows)
      if (laiso < row.size() && row[laiso] == iso) return row[spras];
  }
  return iso.substr(0, 1);
}

void UserListRead(Sandbox& sb, rfc::CallContext& ctx) {
  std::string pattern = NormalisedName(ctx.importing("USER_GENERIC_NAME").text());
  if (pattern.empty()) pattern = "*";
  rfc::TableRef rows = ctx.table("USER_DISPLAY_TAB");
  rows.clear();
  for (const User& u : sb.users().Users(ctx.session().client)) {
    if (!GenericMatch(u.name, pattern)) continue;
    rfc::RecordRef r = rows.append();
    r.field("SAPNAM").setText(u.name);
    r.field("USRNAM").setText(FullName(u));
    r.field("ADRNAME").setText(FullName(u));
  }
}

void UserGetDetail(Sandbox& sb, rfc::CallContext& ctx) {
  std::string name = NormalisedName(ctx.importing("USERNAME").text());
  rfc::TableRef messages = ctx.table("RETURN");
  messages.clear();
  std::optional<User> u = sb.users().Find(ctx.session().client, name);
  if (!u) {
    rfc::RecordRef m = messages.append();
    m.field("TYPE").setText("E");
    m.field("ID").setText("01");
    m.field("NUMBER").setText("124");
    m.field("MESSAGE").setText("User " + name + " does not exist");
    m.field("MESSAGE_V1").setText(name);
    return;
  }
  rfc::RecordRef logon = ctx.exportingStructure("LOGONDATA");
  // The password hash stays in the sandbox: BCODE is left initial.
  logon.field("USTYP").setText("A");
  logon.field("GLTGV").setText("20240101");
  logon.field("GLTGB").setText("99991231");
  logon.field("TZONE").setText("UTC");
  rfc::RecordRef defaults = ctx.exportingStructure("DEFAULTS");
  defaults.field("LANGU").setText(LanguageKey(sb.repository(), u->language));
  defaults.field("DATFM").setText("1");
  defaults.field("DCPFM").setText("X");
  rfc::RecordRef address = ctx.exportingStructure("ADDRESS");
  address.field("FIRSTNAME").setText(u->firstName);
  address.field("LASTNAME").setText(u->lastName);
  address.field("FULLNAME").setText(FullName(*u));
  address.field("LANGU_P").setText(LanguageKey(sb.repository(), u->language));
  address.field("LANGUP_ISO").setText(u->language);
  rfc::TableRef groups = ctx.table("ACTIVITYGROUPS");
  groups.clear();
  for (const std::string& role : u->roles) {
    rfc::RecordRef g = groups.append();
    g.field("AGR_NAME").setText(role);
    g.field("FROM_DAT").setText("20240101");
    g.field("TO_DAT").setText("99991231");
    if (const Role* r = FindRole(sb.users(), role)) g.field("AGR_TEXT").setText(r->text);
  }
  rfc::RecordRef m = messages.append();
  m.field("TYPE").setText("S");
  m.field("ID").setText("01");
  m.field("NUMBER").setText("000");
  m.field("MESSAGE").setText("Details of user " + name + " read");
}

void GetRoles(Sandbox& sb, rfc::CallContext& ctx) {
  rfc::TableRef roles = ctx.table("ET_AGR");
  roles.clear();
  for (const Role& r : sb.users().roles()) {
    rfc::RecordRef row = roles.append();
    row.field("AGR_NAME").setText(r.name);
    row.field("TEXT").setText(r.text);
    row.field("FLAG_ROOT").setText("X");
  }
  ctx.table("ET_COLL_AGR").clear();
  ctx.table("ET_RETURN").clear();
}

}  // namespace

void AddUserHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers) {
  (*handlers)["SO_USER_LIST_READ"] = [&sandbox](rfc::CallContext& ctx) { UserListRead(sandbox, ctx); };
  (*handlers)["BAPI_USER_GET_DETAIL"] = [&sandbox](rfc::CallContext& ctx) { UserGetDetail(sandbox, ctx); };
  (*handlers)["PRGN_J2EE_GET_ROLES"] = [&sandbox](rfc::CallContext& ctx) { GetRoles(sandbox, ctx); };
}

}  // namespace vxsandbox
