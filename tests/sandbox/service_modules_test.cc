// The modules behind the repository tools and the user administration, called through the
// runtime's client side: each one's behaviour over the sandbox's data and its refusals.
#include "client_support.h"

#include <vxsandbox/password_hash.h>

#include <sys/stat.h>
#include <chrono>
#include <set>
#include <thread>

namespace vxsandbox {
namespace {

// Starts a sandbox and logs on to it for each test. GoogleTest builds a new fixture object per
// test, so what one test changes, such as a password or the list of sessions, does not reach the
// next.
class ServiceModules : public ::testing::Test {
 protected:
  ServiceModules() : connection_(sandbox_.ConnectString()) {}
  // Checked here and not in the constructor, because ASSERT needs a function returning void. A
  // failed logon also keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(connection_) << connection_.error().message; }
  // Prepares a call from the module's definition in the repository without running it. The default
  // handle 0 stands for the fixture's own connection; pass another to call as a different user.
  // std::move turns the reference from On into a moved result, as the temporary ends with this
  // statement.
  Call Make(const char* function, RFC_HANDLE on = 0) {
    return std::move(Call(sandbox_->repository(), function).On(on ? on : connection_.handle()));
  }
  // Collects one field over all rows, in row order, so a single comparison checks the values,
  // their number and their order. Use it after Run, when the table holds the answer.
  std::vector<std::string> Column(const Call& c, const std::string& table, const std::string& field) {
    std::vector<std::string> out;
    for (size_t i = 0; i < c.Rows(table); ++i) out.push_back(c.RowText(table, i, field));
    return out;
  }

  // Must stay above connection_: members are built in this order and destroyed in reverse, so the
  // sandbox exists before the logon and outlives the connection.
  RunningSandbox sandbox_;
  Connection connection_;
};

using Strings = std::vector<std::string>;

// ---- Dictionary ----

TEST_F(ServiceModules, TableSelectFindsTablesAndStructuresByPattern) {
  // In the pattern, + stands for exactly one character, so T00+ finds T000 and T002.
  Call c = Make("RPY_TABLE_SELECT");
  c.Export("TABLE_NAME", "T00+", 30).Table("TABL_INF", "RPY_TABL").Table("TABL_FIELDS", "RPY_FIELD");
  ASSERT_EQ(c.Run(), RFC_OK) << c.message();
  EXPECT_EQ(Column(c, "TABL_INF", "TABLNAME"), (Strings{"T000", "T002"}));
  EXPECT_EQ(c.RowText("TABL_INF", 0, "TABLCLASS"), "TRANSP");
  EXPECT_EQ(c.RowText("TABL_INF", 1, "FIELDCOUNT"), "0004");
  // The fields of all tables found arrive in one table, one block after the other: six of T000,
  // then four of T002. The second number agrees with the field count above.
  EXPECT_EQ(c.Rows("TABL_FIELDS"), 6u + 4u);
  EXPECT_EQ(c.RowText("TABL_FIELDS", 0, "KEYFLAG"), "X");
  EXPECT_EQ(c.RowText("TABL_FIELDS", 1, "KEYFLAG"), "");

  // The same module also finds a structure, which has no rows of its own, and marks it with
  // another class.
  Call structure = Make("RPY_TABLE_SELECT");
  structure.Export("TABLE_NAME", "BAPIRET2", 30).Table("TABL_INF", "RPY_TABL");
  ASSERT_EQ(structure.Run(), RFC_OK) << structure.message();
  EXPECT_EQ(structure.RowText("TABL_INF", 0, "TABLCLASS"), "INTTAB");

  struct Case {
    const char* name;
    const char* activation;
    const char* exception;
  } cases[] = {{"ZZZ*", "", "NOT_FOUND"}, {"T000", "M", "ILLEGAL_TYPE"}};
  // T000 exists, as the first call shows, so in the second case only the activation type can be
  // the cause of the refusal.
  for (const Case& k : cases) {
    Call r = Make("RPY_TABLE_SELECT");
    r.Export("TABLE_NAME", k.name, 30).Export("ACTIVATION_TYPE", k.activation, 1);
    EXPECT_EQ(r.Run(), RFC_EXCEPTION) << k.name;
    EXPECT_EQ(r.exception(), k.exception);
  }
}

TEST_F(ServiceModules, NameTableGivesOffsetsAndKey) {
  const Structure& orders = *sandbox_->repository().FindStructure("CVERS_REF");
  Call c = Make("RFC_GET_NAMETAB");
  // The name is given in lower case and must still be found.
  c.Export("TABNAME", "cvers_ref", 30).ImportStructure("HEADER", "X030L").Table("NAMETAB", "RFC_NAMETAB");
  ASSERT_EQ(c.Run(), RFC_OK) << c.message();
  EXPECT_EQ(c.StructureText("HEADER", "TABLEN"), "000111");
  // The key is the first two fields, 30 characters and 1, together 31. That is also the offset of
  // the third field, which takes the remaining 111 - 31 = 80.
  EXPECT_EQ(c.StructureText("HEADER", "KEYLEN"), "000031");
  EXPECT_EQ(c.StructureText("HEADER", "KEYCNT"), "0002");
  EXPECT_EQ(c.StructureText("HEADER", "TABTYPE"), "T");
  ASSERT_EQ(c.Rows("NAMETAB"), orders.fields().size());
  EXPECT_EQ(Column(c, "NAMETAB", "OFFSET"), (Strings{"000000", "000030", "000031"}));
  EXPECT_EQ(Column(c, "NAMETAB", "KEYFLAG"), (Strings{"X", "X", ""}));

  Call unknown = Make("RFC_GET_NAMETAB");
  // The name is the only thing wrong here; the result parameters are left out because a refused
  // call returns none.
  unknown.Export("TABNAME", "NOPE", 30);
  EXPECT_EQ(unknown.Run(), RFC_EXCEPTION);
  EXPECT_EQ(unknown.exception(), "TABLE_NOT_ACTIV");
}

// Bounds include both ends, so 3 to 5 gives three orders, and an empty bound leaves its side open.
// A maximum of 0 means no limit. The generic key is a prefix: SAP_B matches SAP_BASIS and SAP_BW,
// each twice because the language is part of the key. The last case compares component and
// language together, so SAP_BASIS appears once: the upper bound D ends before its English row.
TEST_F(ServiceModules, TableEntriesByKeyRangeGenericKeyAndMaximum) {
  struct Case {
    const char* table;
    const char* from;
    const char* to;
    const char* generic;
    int max;
    Strings keys;  // the first characters of each row
    // How many leading characters of a row are compared. For a shorter key the rest is blank and
    // trimmed, so SAP_BW works with width 9.
    size_t width;
  } cases[] = {
      {"ZVX_ORDERS", "0000000003", "0000000005", "", 0, {"0000000003", "0000000004", "0000000005"}, 10},
      {"ZVX_ORDERS", "0000000009", "", "", 0, {"0000000009", "0000000010"}, 10},
      {"ZVX_ORDERS", "", "", "", 2, {"0000000001", "0000000002"}, 10},
      {"CVERS_REF", "", "", "SAP_B", 0, {"SAP_BASIS", "SAP_BASIS", "SAP_BW", "SAP_BW"}, 9},
      // A bound may end inside the key: the component whole, then the language.
      {"CVERS_REF",
       "SAP_ABA                       E",
       "SAP_BASIS                     D",
       "",
       0,
       {"SAP_ABA", "SAP_BASIS"},
       9},
  };
  for (const Case& k : cases) {
    Call c = Make("RFC_GET_TABLE_ENTRIES");
    c.Export("TABLE_NAME", k.table, 30).Export("FROM_KEY", k.from, 255).Export("TO_KEY", k.to, 255);
    // Empty keys and a maximum of 0 are sent as well, so the module must treat them like values
    // that were not given.
    c.Export("GEN_KEY", k.generic, 255).ExportInt("MAX_ENTRIES", k.max).Import("NUMBER_OF_ENTRIES", 4, RFCTYPE_INT);
    c.Table("ENTRIES", "TAB512");
    ASSERT_EQ(c.Run(), RFC_OK) << k.table << " " << k.from << ": " << c.message();
    Strings keys;
    for (const std::string& row : Column(c, "ENTRIES", "WA")) keys.push_back(Trim(row.substr(0, k.width)));
    EXPECT_EQ(keys, k.keys) << k.table << " " << k.from << k.generic;
    // The number counts the rows returned, not those that match: with a maximum of 2 it is 2.
    EXPECT_EQ(c.Int("NUMBER_OF_ENTRIES"), static_cast<int32_t>(k.keys.size()));
  }
  Call whole = Make("RFC_GET_TABLE_ENTRIES");
  whole.Export("TABLE_NAME", "CVERS", 30).Table("ENTRIES", "TAB512");
  ASSERT_EQ(whole.Run(), RFC_OK) << whole.message();
  // A row is its fields joined at their full widths without separators. The columns start at 0,
  // 30, 40 and 50, so a caller has to cut by offset.
  EXPECT_EQ(whole.RowText("ENTRIES", 1, "WA"), "SAP_BASIS                     740       0012      S");

  struct Refusal {
    const char* table;
    const char* generic;
    const char* exception;
  } refusals[] = {{"NOPE", "", "TABLE_NOT_FOUND"}, {"CVERS", "ZZZ", "TABLE_EMPTY"}};
  // The second table exists but has no entry under the generic key. That is a different exception
  // from an unknown table.
  for (const Refusal& k : refusals) {
    Call c = Make("RFC_GET_TABLE_ENTRIES");
    c.Export("TABLE_NAME", k.table, 30).Export("GEN_KEY", k.generic, 255);
    EXPECT_EQ(c.Run(), RFC_EXCEPTION) << k.table;
    EXPECT_EQ(c.exception(), k.exception);
  }
}

TEST_F(ServiceModules, UnicodeStructureInThreeWidths) {
  // Returns the finished call so that the results can be read outside. It uses EXPECT because
  // ASSERT cannot return from a lambda that has a result. An empty flag asks for the widths, X
  // leaves them out.
  auto run = [&](const char* skipUtf16, const char* skipUcs4) {
    Call c = Make("RFC_GET_UNICODE_STRUCTURE");
    c.Export("TABNAME", "ZVX_ORDERS", 30)
        .Export("SKIP_UTF16_INFO", skipUtf16, 1)
        .Export("SKIP_UCS_4_INFO", skipUcs4, 1);
    c.Import("TABLENGTH_B1", 4, RFCTYPE_INT)
        .Import("TABLENGTH_B2", 4, RFCTYPE_INT)
        .Import("TABLENGTH_B4", 4, RFCTYPE_INT);
    c.Table("FIELDS", "RFC_FLDS_U");
    EXPECT_EQ(c.Run(), RFC_OK) << c.message();
    return c;
  };
  const Structure& s = *sandbox_->repository().FindStructure("ZVX_ORDERS");
  Call all = run("", "");
  EXPECT_EQ(all.Int("TABLENGTH_B1"), static_cast<int32_t>(s.form(false).length));
  EXPECT_EQ(all.Int("TABLENGTH_B2"), static_cast<int32_t>(s.form(true).length));
  // CUSTOMER: after ORDER_ID (10 characters); AMOUNT: packed, its bytes in every width.
  EXPECT_EQ(all.RowText("FIELDS", 1, "OFFSET_B4"), "000040");
  // Thirty characters take 30, 60 or 120 bytes at one, two or four bytes each.
  EXPECT_EQ(all.RowText("FIELDS", 1, "LENGTH_B4"), "000120");
  EXPECT_EQ(all.RowText("FIELDS", 5, "LENGTH_B4"), "000008");
  EXPECT_EQ(all.RowText("FIELDS", 1, "LENGTH_B2"), "000060");

  // Skipped widths come back as zeros, while the one-byte figures are still filled.
  Call skipped = run("X", "X");
  EXPECT_EQ(skipped.Int("TABLENGTH_B2"), 0);
  EXPECT_EQ(skipped.Int("TABLENGTH_B4"), 0);
  EXPECT_EQ(skipped.RowText("FIELDS", 1, "LENGTH_B2"), "000000");
  EXPECT_EQ(skipped.RowText("FIELDS", 1, "LENGTH_B1"), "000030");
}

// The cases separate two kinds of absence. A module that exists but has no text, or none in that
// language, gives NOTHING_FOUND; an unknown module gives FUNCTION_NOT_FOUND. French does not fall
// back to English here.
TEST_F(ServiceModules, DocumentationComesFromTheRepositoryInTheLanguage) {
  struct Case {
    const char* function;
    const char* language;
    size_t lines;
    const char* exception;
  } cases[] = {{"RFC_READ_TABLE", "", 4, ""},  // the logon language, EN
               {"RFC_READ_TABLE", "D", 1, ""},
               {"RFC_READ_TABLE", "F", 0, "NOTHING_FOUND"},
               {"RFC_PING", "E", 0, "NOTHING_FOUND"},
               {"NO_SUCH_MODULE", "E", 0, "FUNCTION_NOT_FOUND"}};
  for (const Case& k : cases) {
    Call c = Make("RFC_FUNCTION_DOCU_GET");
    c.Export("FUNCNAME", k.function, 30).Export("LANGUAGE", k.language, 1).Table("FUNCDOCU", "TLINE");
    // An empty exception name marks a case that must succeed.
    if (*k.exception) {
      EXPECT_EQ(c.Run(), RFC_EXCEPTION) << k.function << " " << k.language;
      EXPECT_EQ(c.exception(), k.exception);
      continue;
    }
    ASSERT_EQ(c.Run(), RFC_OK) << c.message();
    EXPECT_EQ(c.Rows("FUNCDOCU"), k.lines) << k.language;
  }
  Call german = Make("RFC_FUNCTION_DOCU_GET");
  german.Export("FUNCNAME", "RFC_READ_TABLE", 30).Export("LANGUAGE", "D", 1).Table("FUNCDOCU", "TLINE");
  ASSERT_EQ(german.Run(), RFC_OK);
  // The number of lines alone would not show which language came back, so the German text itself
  // is compared.
  EXPECT_EQ(german.RowText("FUNCDOCU", 0, "TDLINE"), "Liest Zeilen einer Tabelle des Dictionarys als Text.");
}

// The result joins two sources: the component with its release and level, and its description in
// the language asked for. The second row carries the same 740 and 0012 as the CVERS row read in
// the table entries test.
TEST_F(ServiceModules, ComponentsWithTheirTextsInTheLanguage) {
  Call c = Make("DELIVERY_GET_INSTALLED_COMPS");
  c.Export("IV_LANGUAGE", "D", 1).Export("IV_BUFFERED", "*", 1).Table("TT_COMPTAB", "COMP_TT_COMPTAB");
  ASSERT_EQ(c.Run(), RFC_OK) << c.message();
  EXPECT_EQ(Column(c, "TT_COMPTAB", "COMPONENT"), (Strings{"SAP_ABA", "SAP_BASIS", "SAP_BW", "ZVX_DEMO"}));
  EXPECT_EQ(c.RowText("TT_COMPTAB", 1, "RELEASE"), "740");
  EXPECT_EQ(c.RowText("TT_COMPTAB", 1, "EXTRELEASE"), "0012");
  EXPECT_EQ(c.RowText("TT_COMPTAB", 1, "COMP_TYPE_2"), "Basiskomponente");
  EXPECT_EQ(c.RowText("TT_COMPTAB", 3, "COMP_TYPE_2"), "Demo data of the sandbox") << "English when there is no text";
}

// ---- Basis information ----

TEST_F(ServiceModules, CurrenciesAndTheirDecimals) {
  Call list = Make("BAPI_CURRENCY_GETLIST");
  list.Table("CURRENCY_LIST", "BAPI1090_1");
  ASSERT_EQ(list.Run(), RFC_OK) << list.message();
  // The order is not alphabetical, so a change that sorts the list breaks this line, and so does
  // the index 2 used for the yen below.
  EXPECT_EQ(Column(list, "CURRENCY_LIST", "CURRENCY"), (Strings{"EUR", "USD", "JPY", "CHF", "KWD"}));
  EXPECT_EQ(list.RowText("CURRENCY_LIST", 2, "LONG_TEXT"), "Japanese yen");

  struct Case {
    const char* currency;
    // The number itself, not a digit character: KWD has the byte value 3, not '3'.
    char decimals;
    const char* type;
    const char* found;
  } cases[] = {{"KWD", 3, "", "KWD"}, {"jpy", 0, "", "JPY"}, {"XYZ", 0, "E", ""}};
  // An unknown currency is no exception: the call succeeds and RETURN has type E. JPY and XYZ both
  // show zero decimals, so a caller must look at RETURN or at the currency handed back to tell
  // them apart. Lower case input is found and returned in capitals.
  for (const Case& k : cases) {
    Call c = Make("BAPI_CURRENCY_GETDECIMALS");
    c.Export("CURRENCY", k.currency, 5)
        .ImportStructure("CURRENCY_DECIMALS", "BAPI1090_2")
        .ImportStructure("RETURN", "BAPIRET2");
    ASSERT_EQ(c.Run(), RFC_OK) << c.message();
    EXPECT_EQ(c.StructureText("RETURN", "TYPE"), k.type) << k.currency;
    // A one-byte integer: the helper hands back its byte, without a zero.
    EXPECT_EQ(c.StructureText("CURRENCY_DECIMALS", "CURDECIMALS"), k.decimals ? std::string(1, k.decimals) : "");
    EXPECT_EQ(c.StructureText("CURRENCY_DECIMALS", "CURRENCY"), k.found);
  }
}

TEST_F(ServiceModules, InstalledLanguagesSupportPackagesAndNotes) {
  Call languages = Make("RS_UNI_INSTALLED_LANGU_GET");
  languages.Table("E_T_LANGU", "RSUNI_LANGU");
  ASSERT_EQ(languages.Run(), RFC_OK) << languages.message();
  // The expected number is counted from the repository's own table, so adding a language to the
  // data does not break the test.
  const Table& t002 = *sandbox_->repository().FindTable("T002");
  size_t installed = 0;
  // Index 3 is the last of the table's four fields and marks an installed language. The comparison
  // adds 1 or 0.
  for (const auto& row : t002.rows) installed += row[3] == "X";
  EXPECT_EQ(languages.Rows("E_T_LANGU"), installed);
  EXPECT_EQ(languages.RowText("E_T_LANGU", 0, "LAISO"), "EN");
  EXPECT_EQ(languages.RowText("E_T_LANGU", 0, "SPTXT"), "English");

  // The flag decides only whether the time zone column is filled. The packages, notes and dates
  // must be the same in both rounds.
  for (const char* zone : {"X", ""}) {
    Call sp = Make("TMW_GET_SP_LIST");
    sp.Export("IV_TIMEZONE_GET", zone, 1).Table("ET_SP_LIST", "TMW_SP");
    ASSERT_EQ(sp.Run(), RFC_OK) << sp.message();
    ASSERT_EQ(sp.Rows("ET_SP_LIST"), 4u);
    EXPECT_EQ(sp.RowText("ET_SP_LIST", 2, "PATCH"), "SAPKB74012");
    EXPECT_EQ(sp.RowText("ET_SP_LIST", 2, "IMPL_DATE"), "20240412");
    EXPECT_EQ(sp.RowText("ET_SP_LIST", 2, "TZONE"), *zone ? "UTC" : "");

    Call notes = Make("TMW_GET_NOTE_LIST");
    notes.Export("IV_TIMEZONE_GET", zone, 1).Table("ET_NOTE_LIST", "TMW_NOTE");
    ASSERT_EQ(notes.Run(), RFC_OK) << notes.message();
    EXPECT_EQ(Column(notes, "ET_NOTE_LIST", "NOTE"), (Strings{"0001234567", "0002345678", "0003456789"}));
    EXPECT_EQ(notes.RowText("ET_NOTE_LIST", 0, "VERSION"), "0003");
    EXPECT_EQ(notes.RowText("ET_NOTE_LIST", 0, "TZONE"), *zone ? "UTC" : "");
  }
}

// The list is built from open sessions, not from user records, so it grows with a logon and
// shrinks with a close.
TEST_F(ServiceModules, UserListShowsTheLiveSessions) {
  Connection viewer(sandbox_.ConnectString("CLIENT=001 USER=VIEWER PASSWD=Viewer01 LANG=DE"));
  ASSERT_TRUE(viewer) << viewer.error().message;
  // Gives the second session a last called module that can be recognized in the list.
  Call ping = Make("RFC_PING", viewer.handle());
  ASSERT_EQ(ping.Run(), RFC_OK);

  // Runs a new call each time, as the sessions change between the two uses.
  auto users = [&] {
    Call c = Make("TH_USER_LIST");
    c.Table("LIST", "UINFO");
    EXPECT_EQ(c.Run(), RFC_OK) << c.message();
    return c;
  };
  Call both = users();
  EXPECT_EQ(Column(both, "LIST", "BNAME"), (Strings{"DEMO", "VIEWER"}));
  // The call that reads the list is already entered for its own session. The other session shows
  // the last module it called.
  EXPECT_EQ(both.RowText("LIST", 0, "TCODE"), "TH_USER_LIST");
  EXPECT_EQ(both.RowText("LIST", 1, "TCODE"), "RFC_PING");
  EXPECT_EQ(both.RowText("LIST", 1, "MANDT"), "001");
  // Only the address is compared, because the port behind it differs from run to run.
  EXPECT_EQ(both.RowText("LIST", 1, "TERM").rfind("127.0.0.1:", 0), 0u);

  RfcClose(viewer.handle());
  // The server ends the closed session on its own thread.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits until only the fixture's session is left, for ten seconds at most. If the time runs out,
  // the check below fails and shows the names instead of the test hanging.
  while (sandbox_->sessions().size() > 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(Column(users(), "LIST", "BNAME"), (Strings{"DEMO"}));
}

// Without a name the call succeeds; a name that is given must belong to a user.
TEST_F(ServiceModules, CacheClearChecksTheUser) {
  EXPECT_EQ(Make("RSCR_API_USER_CACHE_CLEAR").Run(), RFC_OK);
  Call other = Make("RSCR_API_USER_CACHE_CLEAR");
  other.Export("I_UNAME", "ghost", 12);
  EXPECT_EQ(other.Run(), RFC_EXCEPTION);
  EXPECT_EQ(other.exception(), "USER_NOT_FOUND");
}

// ---- Users and roles ----

TEST_F(ServiceModules, UserListWithMaximumNamesAndRanges) {
  struct Range {
    const char* sign;
    const char* option;
    const char* low;
    const char* high;
  };
  // Includes add up: *USER finds NEWUSER and EQ adds DEMO, returned in list order. Excludes then
  // take away: L to O finds LOCKED and NEWUSER, and the E row drops NEWUSER. With excludes alone,
  // the start is all users: *E*R drops NEWUSER and VIEWER, which leaves DEMO and LOCKED.
  struct Case {
    int max;
    const char* names;
    std::vector<Range> ranges;
    Strings users;
  } cases[] = {
      {0, "", {}, {"DEMO", "LOCKED", "NEWUSER", "VIEWER"}},
      {2, "", {}, {"DEMO", "LOCKED"}},
      {0, "X", {{"I", "CP", "*USER", ""}, {"I", "EQ", "DEMO", ""}}, {"DEMO", "NEWUSER"}},
      {0, "", {{"I", "BT", "L", "O"}, {"E", "EQ", "NEWUSER", ""}}, {"LOCKED"}},
      {0, "", {{"E", "CP", "*E*R", ""}}, {"DEMO", "LOCKED"}},
  };
  for (const Case& k : cases) {
    Call c = Make("BAPI_USER_GETLIST");
    c.ExportInt("MAX_ROWS", k.max).Export("WITH_USERNAME", k.names, 1).Import("ROWS", 4, RFCTYPE_INT);
    c.Table("SELECTION_RANGE", "BAPIUSSRGE").Table("USERLIST", "BAPIUSNAME").Table("RETURN", "BAPIRET2");
    for (const Range& r : k.ranges)
      c.Row("SELECTION_RANGE",
            {{"PARAMETER", "USERNAME"}, {"SIGN", r.sign}, {"OPTION", r.option}, {"LOW", r.low}, {"HIGH", r.high}});
    ASSERT_EQ(c.Run(), RFC_OK) << c.message();
    EXPECT_EQ(Column(c, "USERLIST", "USERNAME"), k.users) << k.max << " " << k.ranges.size();
    // ROWS counts what is returned, so a maximum of 2 gives 2 although four users exist.
    EXPECT_EQ(c.Int("ROWS"), static_cast<int32_t>(k.users.size()));
    if (!k.users.empty()) {
      // The full name is filled only when WITH_USERNAME asks for it; the user name is there in
      // either case.
      EXPECT_EQ(c.RowText("USERLIST", 0, "FULLNAME"), *k.names ? "Demo User" : "");
    }
  }
  Call bad = Make("BAPI_USER_GETLIST");
  bad.Table("SELECTION_RANGE", "BAPIUSSRGE").Table("USERLIST", "BAPIUSNAME").Table("RETURN", "BAPIRET2");
  // A selection on another parameter is not ignored, which would return all users. The call
  // succeeds with an empty list and an error in RETURN.
  bad.Row("SELECTION_RANGE", {{"PARAMETER", "ADDRESS"}, {"SIGN", "I"}, {"OPTION", "EQ"}, {"LOW", "X"}});
  ASSERT_EQ(bad.Run(), RFC_OK);
  EXPECT_EQ(bad.Rows("USERLIST"), 0u);
  EXPECT_EQ(bad.RowText("RETURN", 0, "TYPE"), "E");
}

// Looks at the same assignments from both ends. A composite role counts for each of its members
// when searching by role, but is listed as itself when searching by user.
TEST_F(ServiceModules, RolesOfUsersAndUsersOfRoles) {
  struct UsersCase {
    const char* role;
    Strings users;
  } byRole[] = {{"Z_VX_DISPLAY", {"DEMO", "VIEWER"}},  // VIEWER through the composite role
                {"z_vx_admin", {"VIEWER"}},
                {"Z_VX_DISPLAY_001", {"DEMO"}}};
  for (const UsersCase& k : byRole) {
    Call c = Make("ESS_USERS_OF_ROLE_GET");
    c.Export("ROLE", k.role, 30).Table("USERS", "ESS_ROLE_USER");
    ASSERT_EQ(c.Run(), RFC_OK) << c.message();
    EXPECT_EQ(Column(c, "USERS", "USERNAME"), k.users) << k.role;
  }
  // An unknown role raises an exception, unlike the unknown user further down, who only causes a
  // message.
  Call unknown = Make("ESS_USERS_OF_ROLE_GET");
  unknown.Export("ROLE", "Z_NONE", 30);
  EXPECT_EQ(unknown.Run(), RFC_EXCEPTION);
  EXPECT_EQ(unknown.exception(), "ROLE_NOT_FOUND");

  struct RolesCase {
    const char* user;
    const char* replace;
    const char* j2ee;
    const char* language;
    Strings roles;
    // Runs parallel to roles: the text at an index belongs to the role at the same index.
    Strings texts;
    // Rows expected in the table of member roles, which is filled only for composite roles.
    size_t children;
  } byUser[] = {{"DEMO",
                 "",
                 "",
                 "EN",
                 {"Z_VX_DISPLAY", "Z_VX_DISPLAY_001"},
                 {"Display warehouse data", "Display warehouse data of client 001"},
                 0},
                {"", "X", "", "DE", {"Z_VX_DISPLAY"}, {"Lagerdaten anzeigen"}, 0},  // the caller, DEMO
                {"VIEWER", "", "", "EN", {"Z_VX_ALL"}, {"Display and administer"}, 2},
                {"VIEWER", "", "X", "EN", {}, {}, 0},
                {"GHOST", "", "", "EN", {}, {}, 0}};
  // DEMO has a role and one derived from it. With IF_REPLACE_DERIVED the derived role is replaced
  // by its parent, which is already there, so one row is left and not two. VIEWER has only the
  // composite role with two members, and the J2EE filter removes it together with them.
  for (const RolesCase& k : byUser) {
    Call c = Make("PRGN_J2EE_USER_GET_ROLES");
    c.Export("IF_UNAME", k.user, 12).Export("IF_REPLACE_DERIVED", k.replace, 1).Export("IF_J2EE_ONLY", k.j2ee, 1);
    c.Export("IF_LAISO", k.language, 2).Table("ET_AGR", "AGR_ET_AGR").Table("ET_COLL_AGR", "AGR_ET_COLL_AGR");
    c.Table("ET_RETURN", "BAPIRET2");
    ASSERT_EQ(c.Run(), RFC_OK) << c.message();
    EXPECT_EQ(Column(c, "ET_AGR", "AGR_NAME"), k.roles) << k.user;
    EXPECT_EQ(Column(c, "ET_AGR", "TEXT"), k.texts) << k.user;
    EXPECT_EQ(c.Rows("ET_COLL_AGR"), k.children) << k.user;
    // For GHOST the call still succeeds and the lists are empty; the single message is what sets
    // it apart from a user without matching roles.
    EXPECT_EQ(c.Rows("ET_RETURN"), std::string(k.user) == "GHOST" ? 1u : 0u);
  }

  Call all = Make("PRGN_J2EE_GET_ROLES");
  all.Export("IF_J2EE_ONLY", "X", 1).Table("ET_AGR", "AGR_ET_AGR").Table("ET_COLL_AGR", "AGR_ET_COLL_AGR");
  ASSERT_EQ(all.Run(), RFC_OK) << all.message();
  EXPECT_EQ(Column(all, "ET_AGR", "AGR_NAME"), (Strings{"Z_VX_DISPLAY", "Z_VX_DISPLAY_001"}));
  // The flag marks the role derived from the other one.
  EXPECT_EQ(Column(all, "ET_AGR", "FLAG_DERIVED"), (Strings{"", "X"}));
  EXPECT_EQ(Column(all, "ET_AGR", "FLAG_J2EE"), (Strings{"X", "X"}));
}

// User names ignore letter case, passwords do not. GHOST gets the same answer as a wrong password,
// so the caller cannot tell that the user does not exist. NEWUSER has an initial password: it
// passes with USE_NEW_EXCEPTION 0 and is reported as PASSWORD_EXPIRED with 1.
TEST_F(ServiceModules, LoginCheckAsTheLogonDecides) {
  struct Case {
    const char* user;
    const char* password;
    int newException;
    const char* exception;
  } cases[] = {{"DEMO", "Welcome1", 0, ""},
               {"demo", "Welcome1", 1, ""},
               {"DEMO", "welcome1", 0, "WRONG_PASSWORD"},
               {"GHOST", "Welcome1", 0, "WRONG_PASSWORD"},
               {"LOCKED", "Welcome1", 0, "USER_LOCKED"},
               {"LOCKED", "wrong", 0, "WRONG_PASSWORD"},  // only the right password learns of the lock
               {"NEWUSER", "Initial1", 0, ""},
               {"NEWUSER", "Initial1", 1, "PASSWORD_EXPIRED"}};
  for (const Case& k : cases) {
    Call c = Make("SUSR_LOGIN_CHECK_RFC");
    c.Export("BNAME", k.user, 12).Export("PASSWORD", k.password, 40).ExportInt("USE_NEW_EXCEPTION", k.newException);
    EXPECT_EQ(c.Run(), *k.exception ? RFC_EXCEPTION : RFC_OK) << k.user << " " << k.password << ": " << c.message();
    EXPECT_EQ(c.exception(), k.exception) << k.user << " " << k.password;
  }
  Call codeWord = Make("SUSR_LOGIN_CHECK_RFC");
  // Sends a code word in place of the password; it is answered like a wrong password.
  codeWord.Export("BNAME", "DEMO", 12).Export("XBCODE", "0123456789ABCDEF", 16);
  EXPECT_EQ(codeWord.Run(), RFC_EXCEPTION);
  EXPECT_EQ(codeWord.exception(), "WRONG_PASSWORD");
}

// The refusals come first and must change nothing: the later DEMO cases still give Welcome1 as the
// old password and would otherwise end in WRONG_PASSWORD.
TEST_F(ServiceModules, PasswordChangeThenLogonWithTheNewPassword) {
  struct Refusal {
    const char* user;
    const char* old;
    const char* fresh;
    // With 1, a refused new password comes back as an error in RETURN and the call itself
    // succeeds. With 0, the same refusal is an exception.
    int bapiReturn;
    const char* exception;
  } refusals[] = {{"DEMO", "wrong", "Brand-new1", 0, "WRONG_PASSWORD"},
                  {"LOCKED", "Welcome1", "Brand-new1", 0, "USER_LOCKED"},
                  {"DEMO", "Welcome1", "short", 0, "PASSWORD_NOT_ALLOWED"},
                  {"DEMO", "Welcome1", "Welcome1", 0, "PASSWORD_NOT_ALLOWED"},
                  {"DEMO", "Welcome1", "short", 1, ""}};
  for (const Refusal& k : refusals) {
    Call c = Make("SUSR_USER_CHANGE_PASSWORD_RFC");
    c.Export("BNAME", k.user, 12).Export("PASSWORD", k.old, 40).Export("NEW_PASSWORD", k.fresh, 40);
    c.ExportInt("USE_BAPI_RETURN", k.bapiReturn).ImportStructure("RETURN", "BAPIRET2");
    EXPECT_EQ(c.Run(), *k.exception ? RFC_EXCEPTION : RFC_OK) << k.user << " " << k.fresh;
    EXPECT_EQ(c.exception(), k.exception);
    if (k.bapiReturn) {
      EXPECT_EQ(c.StructureText("RETURN", "TYPE"), "E");
      // The word short has 5 characters, below the minimum of 8.
      EXPECT_EQ(c.StructureText("RETURN", "MESSAGE"), "The new password must have at least 8 characters");
    }
  }
  Call change = Make("SUSR_USER_CHANGE_PASSWORD_RFC");
  change.Export("BNAME", "NEWUSER", 12).Export("PASSWORD", "Initial1", 40).Export("NEW_PASSWORD", "Changed-99", 40);
  change.ExportInt("USE_BAPI_RETURN", 1).ImportStructure("RETURN", "BAPIRET2");
  ASSERT_EQ(change.Run(), RFC_OK) << change.message();
  EXPECT_EQ(change.StructureText("RETURN", "TYPE"), "S");
  // Each of these two lines opens a real logon and closes it again at the end of the statement.
  EXPECT_FALSE(Connection(sandbox_.ConnectString("CLIENT=001 USER=NEWUSER PASSWD=Initial1")));
  EXPECT_TRUE(Connection(sandbox_.ConnectString("CLIENT=001 USER=NEWUSER PASSWD=Changed-99")))
      << "the new password holds, and it is no longer initial";
}

// A sandbox over a copy of the shipped users file that persists password changes.
class PersistedPasswords : public ::testing::Test {
 protected:
  // Copies the shipped users file into the temporary folder and points the configuration at the
  // copy, so the source tree is never written. Each call makes the copy anew and sets usersFile_,
  // so call it before using that path.
  SandboxConfig Config(bool persist) {
    std::ifstream in(SourceSandbox() / "config" / "users.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    usersFile_ = dir_.Write("users.json", text);
    SandboxConfig c = ShippedConfig();
    c.usersFile = usersFile_;
    c.persistPasswords = persist;
    return c;
  }
  // Logs on as DEMO and changes that user's own password. Both steps rely on Welcome1, so it can
  // succeed only once per sandbox. The exception name goes to the out parameter and is empty on
  // success.
  RFC_RC Change(RunningSandbox& sb, const char* fresh, std::string* exception) {
    Connection conn(sb.ConnectString());
    EXPECT_TRUE(conn) << conn.error().message;
    Call c(sb->repository(), "SUSR_USER_CHANGE_PASSWORD_RFC");
    c.Export("BNAME", "DEMO", 12).Export("PASSWORD", "Welcome1", 40).Export("NEW_PASSWORD", fresh, 40);
    RFC_RC rc = c.On(conn.handle()).Run();
    *exception = c.exception();
    return rc;
  }
  // A set, because a directory is listed in no fixed order. The tests compare it with the exact
  // names they expect, so that any leftover file shows.
  std::set<std::string> FolderEntries() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.insert(e.path().filename().string());
    return names;
  }

  TempDir dir_;
  std::filesystem::path usersFile_;
};

TEST_F(PersistedPasswords, ChangeIsWrittenOwnerOnlyAndSurvivesARestart) {
  std::string exception;
  {
    // Lives in its own block, so the sandbox has ended before the file is examined.
    RunningSandbox sb(Config(true));
    ASSERT_EQ(Change(sb, "Persisted-1", &exception), RFC_OK) << exception;
  }
  struct stat st {};
  ASSERT_EQ(::stat(usersFile_.c_str(), &st), 0);
  // The mask removes the file type from the mode and leaves the permission bits: read and write
  // for the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{"users.json"})) << "no temporary file is left";
  // Reads the file directly, so the result cannot come from the memory of the sandbox that made
  // the change.
  std::unique_ptr<UserStore> reread = UserStore::Load(usersFile_);
  EXPECT_TRUE(VerifyPassword("Persisted-1", reread->Find("001", "DEMO")->passwordHash));
  EXPECT_EQ(reread->Users("001").size(), 4u) << "the other entries are kept";
  EXPECT_EQ(reread->Find("001", "DEMO")->roles.size(), 2u);
  RunningSandbox again(Config(false));
  (void)again;
}

TEST_F(PersistedPasswords, WithoutTheSettingTheFileStaysAsItWas) {
  SandboxConfig config = Config(false);
  // Must follow Config, which creates the file. The temporary stream lives until the end of the
  // full expression, long enough for the string to read it completely.
  std::string before = std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(usersFile_)), {});
  RunningSandbox sb(config);
  std::string exception;
  ASSERT_EQ(Change(sb, "InMemory-1", &exception), RFC_OK) << exception;
  // The change does count for this running sandbox; it is just not written down.
  EXPECT_TRUE(Connection(sb.ConnectString("CLIENT=001 USER=DEMO PASSWD=InMemory-1")));
  std::string after = std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(usersFile_)), {});
  EXPECT_EQ(after, before);
}

TEST_F(PersistedPasswords, SymbolicLinkIsNotWrittenThrough) {
  SandboxConfig config = Config(true);
  std::filesystem::path real = dir_.path() / "real-users.json";
  // Moves the real file aside and puts a link in its place, so the configured path stays the same
  // but no longer names a regular file. Config has to run first, as it creates the file and sets
  // the path.
  std::filesystem::rename(usersFile_, real);
  std::filesystem::create_symlink(real, usersFile_);
  // Reads the target under its own name, so the answer does not depend on what happens to the
  // link.
  auto contents = [&] {
    return std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(real)), {});
  };
  const std::string before = contents();
  RunningSandbox sb(config);
  std::string exception;
  EXPECT_EQ(Change(sb, "Through-link1", &exception), RFC_EXCEPTION);
  EXPECT_EQ(exception, "INTERNAL_ERROR");
  // Replacing the path with a new file would leave the target untouched too, but would destroy the
  // link; this line rules that out.
  EXPECT_TRUE(std::filesystem::is_symlink(usersFile_));
  EXPECT_EQ(contents(), before) << "the link's target is left byte for byte";
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{"users.json", "real-users.json"})) << "no temporary file is left";
  // When the file cannot be written, the change is dropped in memory as well, so both keep the
  // same password.
  EXPECT_TRUE(Connection(sb.ConnectString())) << "the old password still holds";
}

// ---- Temporary programs ----

TEST_F(ServiceModules, ProgramRunsForTheDevelopmentRightOnly) {
  Call run = Make("RFC_ABAP_INSTALL_AND_RUN");
  run.Import("ERRORMESSAGE", 50).Table("PROGRAM", "ABAP_PROGRAM").Table("WRITES", "ABAP_WRITES");
  // The program is sent as a table with one source line per row.
  for (const char* line : {"REPORT ztest.", "WRITE: 'Hello from', sy-sysid.", "ULINE."})
    run.Row("PROGRAM", {{"LINE", line}});
  ASSERT_EQ(run.Run(), RFC_OK) << run.message();
  EXPECT_EQ(run.Text("ERRORMESSAGE"), "");
  // Items of one WRITE are joined with a blank, and ULINE gives a line of 80 dashes.
  EXPECT_EQ(Column(run, "WRITES", "ZEILE"), (Strings{"Hello from SBX", std::string(80, '-')}));

  Call refused = Make("RFC_ABAP_INSTALL_AND_RUN");
  refused.Import("ERRORMESSAGE", 50).Table("PROGRAM", "ABAP_PROGRAM").Table("WRITES", "ABAP_WRITES");
  // The first line is valid and the second is not supported. No output comes back at all, not even
  // from the first, and the message names the line, counted from 1.
  refused.Row("PROGRAM", {{"LINE", "WRITE 'a'."}}).Row("PROGRAM", {{"LINE", "OPEN DATASET '/etc/passwd'."}});
  ASSERT_EQ(refused.Run(), RFC_OK) << refused.message();
  EXPECT_EQ(refused.Text("ERRORMESSAGE"), "Line 2: OPEN not supported");
  EXPECT_EQ(refused.Rows("WRITES"), 0u);

  Connection viewer(sandbox_.ConnectString("CLIENT=001 USER=VIEWER PASSWD=Viewer01"));
  ASSERT_TRUE(viewer) << viewer.error().message;
  Call denied = Make("RFC_ABAP_INSTALL_AND_RUN", viewer.handle());
  denied.Table("PROGRAM", "ABAP_PROGRAM").Row("PROGRAM", {{"LINE", "WRITE 'a'."}});
  // A missing right ends the call as a system exception, not as one of the module's named
  // exceptions and not through ERRORMESSAGE.
  EXPECT_EQ(denied.Run(), RFC_SYS_EXCEPTION);
  EXPECT_NE(denied.message().find("development right"), std::string::npos) << denied.message();
}

// The observer runs after the caller's data has arrived and before the handler fills the results.
// It notes a value, whether a parameter was sent, and the size of a table.
TEST(SandboxCallObserver, SeesWhatTheCallerSentBeforeTheHandler) {
  // Declared before the sandbox because the observer holds a reference to it; it must outlive the
  // sandbox.
  std::vector<std::string> seen;
  SandboxOptions o;
  // Port 0 lets the system pick a free one. The number is therefore asked for only after Start.
  o.port = 0;
  o.onCall = [&](rfc::CallContext& ctx) {
    if (ctx.function() != "RFC_GET_TABLE_ENTRIES") return;
    seen.push_back(ctx.importing("TABLE_NAME").text());
    // Tells a parameter that was not sent from one that was sent empty; its text alone could not
    // show that.
    seen.push_back(ctx.supplied("TO_KEY") ? "TO_KEY" : "no TO_KEY");
    seen.push_back(std::to_string(ctx.table("ENTRIES").size()));
  };
  Sandbox sb(ShippedConfig(), o);
  sb.Start();
  Connection conn("TYPE=3 LCHECK=1 GWHOST=127.0.0.1 GWSERV=" + std::to_string(sb.port()) +
                  " CLIENT=001 USER=DEMO PASSWD=Welcome1 LANG=EN");
  ASSERT_TRUE(conn) << conn.error().message;
  Call c(sb.repository(), "RFC_GET_TABLE_ENTRIES");
  c.Export("TABLE_NAME", "CVERS", 30)
      .ExportInt("MAX_ENTRIES", 1)
      .Table("ENTRIES", "TAB512")
      .Row("ENTRIES", {{"WA", "sent"}});
  ASSERT_EQ(c.On(conn.handle()).Run(), RFC_OK) << c.message();
  EXPECT_EQ(seen, (Strings{"CVERS", "no TO_KEY", "1"}));
  EXPECT_EQ(c.Rows("ENTRIES"), 1u);
  // One row was sent and one comes back, so the count proves nothing by itself. The content shows
  // that the handler replaced the caller's row and did not append to it.
  EXPECT_EQ(c.RowText("ENTRIES", 0, "WA").substr(0, 7), "SAP_ABA");
}

}  // namespace
}  // namespace vxsandbox
