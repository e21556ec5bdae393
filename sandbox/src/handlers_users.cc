// Handlers of the user and role modules and of the password checks, over the users file.
#include "handlers.h"

#include <algorithm>
#include <set>

namespace vxsandbox {

// In the pattern, + stands for exactly one character and * for any run, also an empty one; the
// rest is compared case-sensitively. Without recursion, the loop remembers only the latest star.
// For name ABCD and pattern A*D, A matches, the star is noted with starN 1, B and C fail against D
// and are each given to the star, then D matches and both ends are reached. An empty pattern
// matches only an empty name.
bool GenericMatch(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '+' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last star takes one character more and matching resumes just behind it.
      // Earlier stars need no second try, as a longer run for them could not help the later parts.
      p = starP + 1;
      n = ++starN;
    } else
      return false;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left at the end match nothing; any other remainder means the name was too short, as with
  // AB against AB+.
  return p == pattern.size();
}

namespace {

// Role assignments carry no dates in the users file: they hold from the sandbox's first day on.
constexpr char kAssignedFrom[] = "20240101";
// Besides role assignments, this pair of dates also fills the validity period of the user's logon
// data in UserGetDetail.
constexpr char kAssignedTo[] = "99991231";

// The blank is set only between two parts that are both present, so a user with just a last name
// gets no leading blank.
std::string FullName(const User& u) {
  std::string name = u.firstName;
  if (!u.lastName.empty()) name += (name.empty() ? "" : " ") + u.lastName;
  return name;
}

// The user a call names, or the caller when the name is empty.
std::string UserOrCaller(const rfc::CallContext& ctx, const char* import) {
  // An import that was sent but is empty after normalising counts as not sent. The session's user
  // is returned as it stands.
  std::string name = ctx.supplied(import) ? NormalisedName(ctx.importing(import).text()) : "";
  return name.empty() ? ctx.session().user : name;
}

// A user's roles with the single roles of their composite roles.
std::set<std::string> EffectiveRoles(const UserStore& users, const User& u) {
  // Goes down one level only: children of a child role are not followed. The set drops roles
  // reached twice, and an assigned name without a role entry stays in it but adds no children.
  std::set<std::string> roles(u.roles.begin(), u.roles.end());
  for (const std::string& name : u.roles)
    if (const Role* r = users.FindRole(name)) roles.insert(r->children.begin(), r->children.end());
  return roles;
}

// Lists users of the caller's own client. Unlike the repository searches, finding nobody is no
// exception here: the table just comes back empty.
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

// An unknown user is reported as a row of RETURN, not as an exception, and the handler leaves
// before it fills any structure. RETURN thus gets exactly one row on either path.
void UserGetDetail(Sandbox& sb, rfc::CallContext& ctx) {
  std::string name = NormalisedName(ctx.importing("USERNAME").text());
  rfc::TableRef messages = ctx.table("RETURN");
  messages.clear();
  std::optional<User> u = sb.users().Find(ctx.session().client, name);
  if (!u) {
    SetReturn(messages.append(), "E", "01", "124", "User " + name + " does not exist", name);
    return;
  }
  rfc::RecordRef logon = ctx.exportingStructure("LOGONDATA");
  // The password hash stays in the sandbox: BCODE is left initial.
  logon.field("USTYP").setText("A");
  logon.field("GLTGV").setText(kAssignedFrom);
  logon.field("GLTGB").setText(kAssignedTo);
  logon.field("TZONE").setText("UTC");
  rfc::RecordRef defaults = ctx.exportingStructure("DEFAULTS");
  // The user's language goes out in two forms: as the key LanguageKey finds for it here and in
  // LANGU_P, and unchanged in LANGUP_ISO.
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
  // Only directly assigned roles are listed; the children of composite roles are not added as
  // EffectiveRoles would do. A name without a role entry keeps its row, just without AGR_TEXT.
  for (const std::string& role : u->roles) {
    rfc::RecordRef g = groups.append();
    g.field("AGR_NAME").setText(role);
    g.field("FROM_DAT").setText(kAssignedFrom);
    g.field("TO_DAT").setText(kAssignedTo);
    if (const Role* r = sb.users().FindRole(role)) g.field("AGR_TEXT").setText(r->TextIn(u->language));
  }
  // A locked user's details are delivered in full all the same; the lock shows only in the
  // message, as a warning instead of a success.
  SetReturn(messages.append(), u->locked ? "W" : "S", "01", u->locked ? "049" : "000",
            u->locked ? "User " + name + " is locked" : "Details of user " + name + " read", name);
}

// One selection row of BAPI_USER_GETLIST on USERNAME.
bool InRange(const std::string& name, const std::string& option, const std::string& low, const std::string& high) {
  // Comparisons go character by character, not by length or number. BT includes both limits and NB
  // is its exact opposite: with low B and high D, the name D is inside but DA is outside, because
  // it sorts after D. The high value counts for these two options only.
  if (option == "EQ") return name == low;
  if (option == "NE") return name != low;
  if (option == "CP") return GenericMatch(name, low);
  if (option == "NP") return !GenericMatch(name, low);
  if (option == "BT") return name >= low && name <= high;
  if (option == "NB") return name < low || name > high;
  if (option == "GE") return name >= low;
  if (option == "LE") return name <= low;
  if (option == "GT") return name > low;
  if (option == "LT") return name < low;
  return false;
}

// Reads and checks the whole selection before it looks at a user, so a bad row ends the call with
// an empty list and ROWS 0, never with a partial result. A missing, zero or negative MAX_ROWS
// means no limit.
void UserGetList(Sandbox& sb, rfc::CallContext& ctx) {
  int64_t maxRows = ctx.supplied("MAX_ROWS") ? ctx.importing("MAX_ROWS").toInt() : 0;
  bool withNames = Flag(ctx, "WITH_USERNAME");
  rfc::TableRef messages = ctx.table("RETURN");
  messages.clear();
  rfc::TableRef list = ctx.table("USERLIST");
  list.clear();
  struct Range {
    bool include;
    std::string option, low, high;
  };
  std::vector<Range> ranges;
  rfc::TableRef selection = ctx.table("SELECTION_RANGE");
  for (size_t i = 0; i < selection.size(); ++i) {
    rfc::RecordRef r = selection.row(i);
    std::string parameter = NormalisedName(r.field("PARAMETER").text());
    std::string sign = NormalisedName(r.field("SIGN").text());
    std::string option = NormalisedName(r.field("OPTION").text());
    static const std::set<std::string> kOptions = {"EQ", "NE", "CP", "NP", "BT", "NB", "GE", "LE", "GT", "LT"};
    // An unsupported row is refused and not skipped, since skipping would change the result
    // silently: dropping the only include row, for example, would return all users of the client.
    if (parameter != "USERNAME" || (sign != "I" && sign != "E") || !kOptions.count(option)) {
      SetReturn(messages.append(), "E", "01", "633",
                "Selection row " + std::to_string(i + 1) +
                    " is not supported: the sandbox selects by USERNAME with "
                    "sign I or E and option EQ, NE, CP, NP, BT, NB, GE, LE, GT or LT",
                parameter);
      ctx.exporting("ROWS").setInt(0);
      return;
    }
    ranges.push_back(
        {sign == "I", option, NormalisedName(r.field("LOW").text()), NormalisedName(r.field("HIGH").text())});
  }
  // Without an include row every user starts as included, so exclude rows alone mean all users but
  // these.
  bool anyInclude = std::any_of(ranges.begin(), ranges.end(), [](const Range& r) { return r.include; });
  for (const User& u : sb.users().Users(ctx.session().client)) {
    // The limit counts rows already listed, not users looked at. ROWS therefore gives the number
    // returned, which can be smaller than the number of matching users.
    if (maxRows > 0 && static_cast<int64_t>(list.size()) >= maxRows) break;
    bool included = !anyInclude, excluded = false;
    // Includes are joined by or, and one matching exclude outweighs them all, so the order of the
    // rows does not matter. With I CP A* and E EQ AB, the user AC is listed and AB is not.
    for (const Range& r : ranges) {
      bool in = InRange(u.name, r.option, r.low, r.high);
      if (r.include)
        included = included || in;
      else
        excluded = excluded || in;
    }
    if (!included || excluded) continue;
    rfc::RecordRef row = list.append();
    row.field("USERNAME").setText(u.name);
    if (withNames) {
      row.field("FIRSTNAME").setText(u.firstName);
      row.field("LASTNAME").setText(u.lastName);
      row.field("FULLNAME").setText(FullName(u));
    }
  }
  ctx.exporting("ROWS").setInt(static_cast<int64_t>(list.size()));
  SetReturn(messages.append(), "S", "01", "000", std::to_string(list.size()) + " users selected");
}

// Finds users who hold the role directly or through a composite role. An unknown role raises an
// exception, while a known role that nobody holds gives an empty table.
void UsersOfRole(Sandbox& sb, rfc::CallContext& ctx) {
  std::string role = NormalisedName(ctx.importing("ROLE").text());
  if (!sb.users().FindRole(role)) throw rfc::AbapException("ROLE_NOT_FOUND", "Role " + role + " does not exist");
  rfc::TableRef users = ctx.table("USERS");
  users.clear();
  for (const User& u : sb.users().Users(ctx.session().client)) {
    if (!EffectiveRoles(sb.users(), u).count(role)) continue;
    rfc::RecordRef r = users.append();
    r.field("USERNAME").setText(u.name);
    r.field("FULLNAME").setText(FullName(u));
    r.field("FROM_DAT").setText(kAssignedFrom);
    r.field("TO_DAT").setText(kAssignedTo);
  }
}

// Fills ET_AGR and ET_COLL_AGR with the named roles as IF_REPLACE_DERIVED, IF_J2EE_ONLY and
// IF_LAISO ask: a derived role replaced by its own role, only roles of the Java stack, texts in
// the language.
void FillRoles(Sandbox& sb, rfc::CallContext& ctx, const std::vector<std::string>& names) {
  bool replaceDerived = Flag(ctx, "IF_REPLACE_DERIVED"), j2eeOnly = Flag(ctx, "IF_J2EE_ONLY");
  std::string language = NormalisedName(ctx.importing("IF_LAISO").text());
  rfc::TableRef roles = ctx.table("ET_AGR");
  rfc::TableRef collective = ctx.table("ET_COLL_AGR");
  roles.clear();
  collective.clear();
  std::set<std::string> done;
  for (const std::string& name : names) {
    const Role* r = sb.users().FindRole(name);
    // Goes up one step only. If the role it derives from cannot be found, the pointer becomes null
    // and the next line leaves the role out.
    if (r && replaceDerived && !r->derivedFrom.empty()) r = sb.users().FindRole(r->derivedFrom);
    // The insert must stay last: it records a role only once it has passed the other tests. It
    // works on the name after replacement, so two roles derived from the same one give a single
    // row. The Java flag tested is likewise that of the replacing role.
    if (!r || (j2eeOnly && !r->j2ee) || !done.insert(r->name).second) continue;
    rfc::RecordRef row = roles.append();
    row.field("AGR_NAME").setText(r->name);
    row.field("TEXT").setText(r->TextIn(language));
    row.field("FLAG_COLL").setText(r->children.empty() ? "" : "X");
    row.field("FLAG_ROOT").setText(r->derivedFrom.empty() ? "X" : "");
    row.field("FLAG_DERIVED").setText(r->derivedFrom.empty() ? "" : "X");
    row.field("FLAG_J2EE").setText(r->j2ee ? "X" : "");
    // Children are written by name as the composite role lists them, without a lookup and without
    // the Java filter.
    for (const std::string& child : r->children) {
      rfc::RecordRef c = collective.append();
      c.field("COLL_AGR").setText(r->name);
      c.field("CHILD_AGR").setText(child);
    }
  }
}

// Passes on the names of all roles, so that listing everything and listing one user's roles share
// the same filters and row format.
void GetRoles(Sandbox& sb, rfc::CallContext& ctx) {
  std::vector<std::string> names;
  for (const Role& r : sb.users().roles()) names.push_back(r.name);
  FillRoles(sb, ctx, names);
  ctx.table("ET_RETURN").clear();
}

void UserGetRoles(Sandbox& sb, rfc::CallContext& ctx) {
  std::string name = UserOrCaller(ctx, "IF_UNAME");
  rfc::TableRef messages = ctx.table("ET_RETURN");
  messages.clear();
  std::optional<User> u = sb.users().Find(ctx.session().client, name);
  if (!u) {
    // Called with no names just to empty both role tables, so that rows the caller sent do not
    // come back beside the error.
    FillRoles(sb, ctx, {});
    SetReturn(messages.append(), "E", "01", "124", "User " + name + " does not exist", name);
    return;
  }
  FillRoles(sb, ctx, u->roles);
}

// ---- Password check and change ----

int64_t IntImport(const rfc::CallContext& ctx, const char* name) {
  // A missing import reads as 0. Both callers compare with 1, so leaving a switch out is the same
  // as turning it off.
  return ctx.supplied(name) ? ctx.importing(name).toInt() : 0;
}

// True only if the plain password is absent or empty while the code word holds something. When
// both are sent, the plain password is used and the code word ignored; when neither is, the result
// is false and the check goes on with an empty password.
bool CodeWordOnly(const rfc::CallContext& ctx, const char* password, const char* codeWord) {
  if (ctx.supplied(password) && !ctx.importing(password).text().empty()) return false;
  return ctx.supplied(codeWord) && !NormalisedName(ctx.importing(codeWord).text()).empty();
}

constexpr char kNoCodeWords[] = "Password code words are not kept by this system; give the password";

// Returning without an exception is the positive answer; no export is set. A call with only a code
// word is turned down before CheckPassword is reached.
void LoginCheck(Sandbox& sb, rfc::CallContext& ctx) {
  std::string user = NormalisedName(ctx.importing("BNAME").text());
  if (CodeWordOnly(ctx, "PASSWORD", "XBCODE")) throw rfc::AbapException("WRONG_PASSWORD", kNoCodeWords);
  // Passwords are taken as sent: no case change; CHAR fields lose their trailing blanks.
  std::string password = ctx.supplied("PASSWORD") ? ctx.importing("PASSWORD").text() : "";
  PasswordOutcome check = sb.CheckPassword(ctx.session().client, user, password);
  switch (check.kind) {
    case PasswordOutcome::Kind::kAccepted: return;
    case PasswordOutcome::Kind::kMustChange:
      // A correct password that has to be changed counts as success unless the caller set
      // USE_NEW_EXCEPTION to exactly 1.
      if (IntImport(ctx, "USE_NEW_EXCEPTION") == 1) throw rfc::AbapException("PASSWORD_EXPIRED", check.message);
      return;
    case PasswordOutcome::Kind::kLocked: throw rfc::AbapException("USER_LOCKED", check.message);
    default: throw rfc::AbapException("WRONG_PASSWORD", check.message);
  }
}

// The outcome is first reduced to an exception name, or null for success, and then reported in one
// of two ways: as an ABAP exception, or in the RETURN structure when USE_BAPI_RETURN is 1.
void ChangePassword(Sandbox& sb, rfc::CallContext& ctx) {
  std::string user = NormalisedName(ctx.importing("BNAME").text());
  bool bapiReturn = IntImport(ctx, "USE_BAPI_RETURN") == 1;
  PasswordOutcome change;
  if (CodeWordOnly(ctx, "NEW_PASSWORD", "NEW_BCODE")) {
    // Refused here without calling the sandbox, so the old password is not checked and nothing is
    // changed.
    change = {PasswordOutcome::Kind::kNewRefused, kNoCodeWords};
  } else {
    std::string password = ctx.supplied("PASSWORD") ? ctx.importing("PASSWORD").text() : "";
    std::string fresh = ctx.supplied("NEW_PASSWORD") ? ctx.importing("NEW_PASSWORD").text() : "";
    change = sb.ChangePassword(ctx.session().client, user, password, fresh);
  }
  const char* exception = nullptr;
  // There is no default branch: a kind added to the enum needs its own case, or the exception
  // stays null and the call reports success.
  switch (change.kind) {
    case PasswordOutcome::Kind::kAccepted:
    case PasswordOutcome::Kind::kMustChange: break;
    case PasswordOutcome::Kind::kLocked: exception = "USER_LOCKED"; break;
    case PasswordOutcome::Kind::kNewRefused: exception = "PASSWORD_NOT_ALLOWED"; break;
    case PasswordOutcome::Kind::kNotStored: exception = "INTERNAL_ERROR"; break;
    case PasswordOutcome::Kind::kWrongPassword: exception = "WRONG_PASSWORD"; break;
  }
  if (!exception) {
    if (bapiReturn)
      SetReturn(ctx.exportingStructure("RETURN"), "S", "01", "190", "Password of " + user + " changed", user);
    return;
  }
  if (!bapiReturn) throw rfc::AbapException(exception, change.message);
  rfc::RecordRef r = ctx.exportingStructure("RETURN");
  SetReturn(r, "E", "01", "191", change.message, user);
  // The message number is the same for every failure, so the exception name goes here to let
  // callers tell the reasons apart.
  r.field("PARAMETER").setText(exception);
}

}  // namespace

void AddUserHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers) {
  AddHandlers(sandbox, handlers,
              {
                  {"SO_USER_LIST_READ", UserListRead},
                  {"BAPI_USER_GET_DETAIL", UserGetDetail},
                  {"BAPI_USER_GETLIST", UserGetList},
                  {"ESS_USERS_OF_ROLE_GET", UsersOfRole},
                  {"PRGN_J2EE_GET_ROLES", GetRoles},
                  {"PRGN_J2EE_USER_GET_ROLES", UserGetRoles},
                  {"SUSR_LOGIN_CHECK_RFC", LoginCheck},
                  {"SUSR_USER_CHANGE_PASSWORD_RFC", ChangePassword},
              });
}

}  // namespace vxsandbox
