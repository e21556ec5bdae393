// Each handler's main path and its errors, called through the runtime's client side.
#include "client_support.h"

#include <chrono>

namespace vxsandbox {
namespace {

// Calls the sandbox's function modules over a real connection and checks the results, table rows
// and errors that the client gets back. The fixture starts a sandbox and logs on for each test;
// Make builds a Call bound to that connection, the test adds parameters and tables, and Run must
// come before any result is read. Three outcomes are told apart: RFC_OK, RFC_EXCEPTION with an
// exception key, and RFC_SYS_EXCEPTION with a message text. Tests that need another configuration
// or repository start a sandbox of their own.
class Handlers : public ::testing::Test {
 protected:
  Handlers() : connection_(sandbox_.ConnectString()) {}
  // The check sits here because a fatal failure in SetUp keeps the test body from running, so no
  // test works on a connection that was never opened.
  void SetUp() override { ASSERT_TRUE(connection_) << connection_.error().message; }
  // On is called on a temporary Call that ends with this statement, so the object is moved out
  // into the returned value.
  Call Make(const char* function) { return std::move(Call(sandbox_->repository(), function).On(connection_.handle())); }

  // Declared before connection_, which needs its connect string during construction and must be
  // closed before the sandbox stops.
  RunningSandbox sandbox_;
  Connection connection_;
};

TEST_F(Handlers, SystemInfoDescribesTheConfiguredSystem) {
  Call c(sandbox_->repository(), "RFC_SYSTEM_INFO");
  // Directions are seen from the client: what the module exports is imported here. The caller
  // states the width of each field it wants to receive.
  c.ImportStructure("RFCSI_EXPORT", "RFCSI").Import("RFC_LOGIN_COMPLETE", 1).Import("DIALOG_USER_TYPE", 1);
  c.Import("MAXIMAL_RESOURCES", 4, RFCTYPE_INT);
  ASSERT_EQ(c.On(connection_.handle()).Run(), RFC_OK) << c.message();
  EXPECT_EQ(c.StructureText("RFCSI_EXPORT", "RFCSYSID"), "SBX");
  EXPECT_EQ(c.StructureText("RFCSI_EXPORT", "RFCSAPRL"), "740");
  EXPECT_EQ(c.StructureText("RFCSI_EXPORT", "RFCKERNRL"), "753");
  EXPECT_EQ(c.StructureText("RFCSI_EXPORT", "RFCHOST"), "sbxhost");
  EXPECT_EQ(c.StructureText("RFCSI_EXPORT", "RFCCHARTYP"), "1100");
  EXPECT_EQ(c.StructureText("RFCSI_EXPORT", "RFCOPSYS"), "Linux");
  EXPECT_EQ(c.Text("RFC_LOGIN_COMPLETE"), "X");
  EXPECT_EQ(c.Int("MAXIMAL_RESOURCES"), 256);
  EXPECT_EQ(c.StructureText("RFCSI_EXPORT", "RFCIPADDR"), "127.0.0.1");
}

// Asks the runtime instead of naming a module, and expects the same system and release values that
// RFC_SYSTEM_INFO reports.
TEST_F(Handlers, AttributesCarryTheReleases) {
  RFC_ATTRIBUTES a{};
  ASSERT_EQ(RfcGetAttributes(connection_.handle(), &a), RFC_OK) << LastMessage();
  EXPECT_STREQ(a.partner_release, "740");
  EXPECT_STREQ(a.kernel_release, "753");
  EXPECT_STREQ(a.system_id, "SBX");
  EXPECT_STREQ(a.partner_bytes_per_char, "1");
}

TEST(SystemAttributes, CodePagesFollowTheConfiguration) {
  for (bool unicode : {false, true}) {
    SCOPED_TRACE(unicode ? "Unicode" : "non-Unicode");
    SandboxConfig c = ShippedConfig();
    if (unicode) {
      // The flag and the code page are changed as a pair, since 4103 is a two-byte code page and
      // the shipped 1100 a single-byte one.
      c.unicode = true;
      c.codePage = "4103";
    }
    RunningSandbox sb(c);
    Connection conn(sb.ConnectString());
    ASSERT_TRUE(conn) << conn.error().message;
    char partner[RFC_CODEPAGE_SIZE] = {}, own[RFC_CODEPAGE_SIZE] = {}, wire[RFC_CODEPAGE_SIZE] = {}, conversion[2] = {};
    int ownBytes = 0, partnerBytes = 0;
    ASSERT_EQ(RfcGetCodePagesInfo(conn.handle(), partner, own, wire, conversion, &ownBytes, &partnerBytes), RFC_OK)
        << LastMessage();
    EXPECT_STREQ(partner, unicode ? "4103" : "1100");
    EXPECT_EQ(partnerBytes, unicode ? 2 : 1);
    RFC_ATTRIBUTES a{};
    ASSERT_EQ(RfcGetAttributes(conn.handle(), &a), RFC_OK) << LastMessage();
    // The two runtime calls must agree, so the attribute is compared with the code page read just
    // before.
    EXPECT_STREQ(a.partner_codepage, partner);
    EXPECT_STREQ(a.partner_bytes_per_char, unicode ? "2" : "1");
  }
}

TEST_F(Handlers, LogonDataAndLanguages) {
  Call logon = Make("LOGONDATA_GET_A");
  logon.ImportStructure("ELOGONDATA", "LOGONDATAA");
  ASSERT_EQ(logon.Run(), RFC_OK) << logon.message();
  EXPECT_EQ(logon.StructureText("ELOGONDATA", "UNAME"), "DEMO");
  EXPECT_EQ(logon.StructureText("ELOGONDATA", "SYSID"), "SBX");
  EXPECT_EQ(logon.StructureText("ELOGONDATA", "HOST"), "sbxhost");

  // With an installed language the answer must be the same whether or not validation is asked for:
  // consistent and without notes.
  for (const char* validate : {"X", ""}) {
    Call lang = Make("SCP_GET_LANGUAGE_ID");
    lang.Export("VALIDATE", validate, 1).Import("APPL_SERVER", 2).Import("USER_LOGIN", 2).Import("CURRENT", 2);
    lang.Import("CONSISTENT", 1).Table("NOTES", "SCP_NOTE_LINE");
    ASSERT_EQ(lang.Run(), RFC_OK) << lang.message();
    EXPECT_EQ(lang.Text("USER_LOGIN"), "EN");
    EXPECT_EQ(lang.Text("APPL_SERVER"), "EN");
    EXPECT_EQ(lang.Text("CONSISTENT"), "X");
    EXPECT_EQ(lang.Rows("NOTES"), 0u);
  }
}

TEST_F(Handlers, LanguageThatIsNotInstalledGivesANote) {
  // A second logon to the same sandbox, in a language that it lacks. The logon itself succeeds;
  // the gap shows up only as a blank CONSISTENT and one note when validation is requested.
  Connection french(sandbox_.ConnectString("CLIENT=001 USER=DEMO PASSWD=Welcome1 LANG=FR"));
  ASSERT_TRUE(french) << french.error().message;
  // Built without Make, which would bind the call to the fixture's English connection.
  Call lang(sandbox_->repository(), "SCP_GET_LANGUAGE_ID");
  lang.Export("VALIDATE", "X", 1).Import("USER_LOGIN", 2).Import("CONSISTENT", 1).Table("NOTES", "SCP_NOTE_LINE");
  ASSERT_EQ(lang.On(french.handle()).Run(), RFC_OK) << lang.message();
  EXPECT_EQ(lang.Text("USER_LOGIN"), "FR");
  EXPECT_EQ(lang.Text("CONSISTENT"), "");
  ASSERT_EQ(lang.Rows("NOTES"), 1u);
  EXPECT_EQ(lang.RowText("NOTES", 0, "LINE"), "Language FR is not installed in system SBX");
}

TEST_F(Handlers, ConnectionEchoesAndDescribes) {
  Call c = Make("STFC_CONNECTION");
  c.Export("REQUTEXT", "Hello sandbox", 255).Import("ECHOTEXT", 255).Import("RESPTEXT", 255);
  ASSERT_EQ(c.Run(), RFC_OK) << c.message();
  EXPECT_EQ(c.Text("ECHOTEXT"), "Hello sandbox");
  // Joins values from three sources: the configuration (system, host, releases), the logon
  // (client, user) and fixed words. A change to the sample configuration shows up here.
  EXPECT_EQ(c.Text("RESPTEXT"), "Sandbox SBX, client 001, user DEMO, host sbxhost, release 740, kernel 753");
}

// Repeats a sentence that holds the row number until the width is reached, then cuts it. For row 1
// the sentence has 24 characters, so a width of 322 takes 14 copies, 336 characters, and drops the
// last 14. The result must equal the text the handler itself makes and checks, so the wording
// cannot be changed on one side alone.
std::string PerfText(int n, size_t width) {
  std::string unit = "Row " + std::to_string(n) + " of the bulk test. ", text;
  while (text.size() < width) text += unit;
  return text.substr(0, width);
}

TEST_F(Handlers, PerformanceSendsAndChecksRows) {
  Call c = Make("STFC_PERFORMANCE");
  // The LGET values tell the sandbox how many rows to send back; the LGIT values tell it how many
  // to expect. So 3 and 2000 reappear below as the row counts of the ETAB tables.
  c.Export("CHECKTAB", "X", 1).Export("LGET0332", "3", 9, RFCTYPE_NUM).Export("LGET1000", "2000", 9, RFCTYPE_NUM);
  c.Export("LGIT0332", "50", 9, RFCTYPE_NUM).Export("LGIT1000", "0", 9, RFCTYPE_NUM);
  c.Import("EXITCODE", 1).Import("TEXT0332", 72).Import("TEXT1000", 72);
  c.Table("ITAB0332", "PERF_0332")
      .Table("ITAB1000", "PERF_1000")
      .Table("ETAB0332", "PERF_0332")
      .Table("ETAB1000", "PERF_1000");
  // Numbering starts at 1 and the number of rows must match the 50 announced in LGIT0332. Each row
  // is 332 characters: a ten-digit row number and 322 of text.
  for (int n = 1; n <= 50; ++n) c.Row("ITAB0332", {{"ROWNO", std::to_string(n)}, {"TEXT", PerfText(n, 322)}});
  ASSERT_EQ(c.Run(), RFC_OK) << c.message();
  EXPECT_EQ(c.Text("EXITCODE"), "0") << c.Text("TEXT0332");
  EXPECT_EQ(c.Rows("ETAB0332"), 3u);
  ASSERT_EQ(c.Rows("ETAB1000"), 2000u);
  // Index 1999 is row 2000, the last one, so a table that lost or repeated rows on the way would
  // show here.
  EXPECT_EQ(c.RowText("ETAB1000", 1999, "ROWNO"), "0000002000");
  EXPECT_EQ(c.RowText("ETAB1000", 1999, "TEXT"), Trim(PerfText(2000, 990)));

  Call wrong = Make("STFC_PERFORMANCE");
  wrong.Export("CHECKTAB", "X", 1).Export("LGIT0332", "2", 9, RFCTYPE_NUM);
  wrong.Import("EXITCODE", 1).Import("TEXT0332", 72).Table("ITAB0332", "PERF_0332");
  wrong.Row("ITAB0332", {{"ROWNO", "1"}, {"TEXT", PerfText(1, 322)}});
  wrong.Row("ITAB0332", {{"ROWNO", "2"}, {"TEXT", "changed"}});
  // A row that differs is a result, not a failed call: Run still gives RFC_OK, and the difference
  // is reported in EXITCODE and in the text that names the row.
  ASSERT_EQ(wrong.Run(), RFC_OK) << wrong.message();
  EXPECT_EQ(wrong.Text("EXITCODE"), "E");
  EXPECT_EQ(wrong.Text("TEXT0332"), "ITAB0332: row 2 is not as sent");

  Call huge = Make("STFC_PERFORMANCE");
  // The largest number that nine digits can hold, far above the limit of 1000000 rows, must be
  // refused with a system failure.
  huge.Export("LGET1000", "999999999", 9, RFCTYPE_NUM).Table("ETAB1000", "PERF_1000");
  EXPECT_EQ(huge.Run(), RFC_SYS_EXCEPTION);
  EXPECT_NE(huge.message().find("at most 1000000 rows per table"), std::string::npos) << huge.message();
}

TEST_F(Handlers, PingAndWaitEndsEarlyWhenCancelled) {
  Call quick = Make("RFC_PING_AND_WAIT");
  // Zero is the lower end of the allowed range and means an immediate answer.
  quick.ExportInt("SECONDS", 0);
  EXPECT_EQ(quick.Run(), RFC_OK) << quick.message();

  int32_t seconds = 60;
  // Uses the runtime's own functions, since Run would not return before the wait is over. The
  // array ends with an entry whose name is null.
  RFC_PARAMETER exporting[] = {{"SECONDS", 7, RFCTYPE_INT, 4, &seconds}, {nullptr, 0, 0, 0, nullptr}};
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RfcCall(connection_.handle(), "RFC_PING_AND_WAIT", exporting, nullptr), RFC_OK) << LastMessage();
  // No answer has arrived yet, which shows that the module is still waiting when the cancel is
  // sent.
  EXPECT_EQ(RfcListen(connection_.handle()), RFC_RETRY);
  EXPECT_EQ(RfcCancel(connection_.handle(), RFC_CANCEL_SOFT), RFC_CANCELED) << LastMessage();
  // Half of the requested 60 seconds leaves a slow machine plenty of time and still proves that
  // the wait was cut short.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // A soft cancel ends the running call but must leave the connection open, so an ordinary call on
  // the same handle has to work.
  Call after = Make("RFC_PING");
  EXPECT_EQ(after.Run(), RFC_OK) << "the connection is usable after the cancel: " << after.message();

  Call bad = Make("RFC_PING_AND_WAIT");
  bad.ExportInt("SECONDS", -5);
  EXPECT_EQ(bad.Run(), RFC_SYS_EXCEPTION);
  EXPECT_NE(bad.message().find("waits 0 to 3600 seconds, not -5"), std::string::npos) << bad.message();
}

TEST_F(Handlers, RequestedExceptionIsRaised) {
  Call c = Make("Z_VX_RAISE_EXCEPTION");
  // The key is sent in lower case and must come back in upper case, the form in which it is
  // declared.
  c.Export("EXCEPTION", "not_found", 30).Export("MESSAGE", "Order 42 does not exist", 220);
  EXPECT_EQ(c.Run(), RFC_EXCEPTION);
  EXPECT_EQ(c.exception(), "NOT_FOUND");
  Call undeclared = Make("Z_VX_RAISE_EXCEPTION");
  undeclared.Export("EXCEPTION", "WHATEVER", 30);
  // A key that the interface does not declare cannot reach the caller as an exception, so it
  // becomes a system failure that names both the key and the module.
  EXPECT_EQ(undeclared.Run(), RFC_SYS_EXCEPTION);
  EXPECT_NE(undeclared.message().find("Exception WHATEVER is not declared by Z_VX_RAISE_EXCEPTION"), std::string::npos)
      << undeclared.message();
}

TEST_F(Handlers, RequestedMessageComesBackInReturn) {
  Call c = Make("Z_VX_RETURN_MESSAGE");
  c.Export("MSGTY", "E", 1).Export("MSGID", "ZVX", 20).Export("MSGNO", "042", 3);
  c.Export("MESSAGE", "Cube 0SALES is not active", 220).ImportStructure("RETURN", "BAPIRET2");
  // The message type E is only data in RETURN. The call itself succeeds, so a client has to look
  // at RETURN as well as at the return code.
  ASSERT_EQ(c.Run(), RFC_OK) << c.message();
  EXPECT_EQ(c.StructureText("RETURN", "TYPE"), "E");
  EXPECT_EQ(c.StructureText("RETURN", "ID"), "ZVX");
  EXPECT_EQ(c.StructureText("RETURN", "NUMBER"), "042");
  EXPECT_EQ(c.StructureText("RETURN", "MESSAGE"), "Cube 0SALES is not active");
  // Made of the system id, the letters CLNT and the client number: SBX, CLNT and 001.
  EXPECT_EQ(c.StructureText("RETURN", "SYSTEM"), "SBXCLNT001");
  Call bad = Make("Z_VX_RETURN_MESSAGE");
  // Q is not an accepted message type, and the module refuses it instead of passing it on.
  bad.Export("MSGTY", "Q", 1).ImportStructure("RETURN", "BAPIRET2");
  EXPECT_EQ(bad.Run(), RFC_SYS_EXCEPTION);
}

TEST_F(Handlers, DeclaredAnswersComeBackAsDeclared) {
  Call catalogs = Make("BAPI_MDPROVIDER_GET_CATALOGS");
  catalogs.Table("CATALOGS", "MDPROV_CATALOGS").ImportStructure("RETURN", "BAPIRET2");
  // Tables travel in both directions, so this row reaches the sandbox. The answer must replace it:
  // with appended rows the count below would be 3 and the first name "left over".
  catalogs.Row("CATALOGS", {{"CAT_NAM", "left over"}});
  ASSERT_EQ(catalogs.Run(), RFC_OK) << catalogs.message();
  ASSERT_EQ(catalogs.Rows("CATALOGS"), 2u);
  EXPECT_EQ(catalogs.RowText("CATALOGS", 0, "CAT_NAM"), "ZVX_SALES");
  EXPECT_EQ(catalogs.RowText("CATALOGS", 1, "CAT_NAM"), "ZVX_FINANCE");
  EXPECT_EQ(catalogs.StructureText("RETURN", "TYPE"), "");
  Call keyDate = Make("BAPI_MDPROVIDER_GET_KEY_DATE");
  keyDate.Import("KEY_DATE", 8, RFCTYPE_DATE);
  ASSERT_EQ(keyDate.Run(), RFC_OK) << keyDate.message();
  EXPECT_EQ(keyDate.Text("KEY_DATE"), "20240630");
}

TEST(DeclaredAnswers, RawFieldsTravelAsTheirBytes) {
  // The shipped repository and one module more, whose answer holds raw values in hexadecimal.
  TempDir dir;
  namespace fs = std::filesystem;
  // The whole repository is copied because a sandbox does not start without the interfaces its own
  // handlers need.
  fs::copy(SourceSandbox() / "repository", dir.path(), fs::copy_options::recursive);
  // The three files work together by name: the structure ZRAW is used by the interface of
  // Z_VX_RAW, and the answer fills the parameters of that interface.
  dir.Write("structures/z_raw.json", R"({"structures": [{"name": "ZRAW",
      "fields": [{"name": "K", "type": "C", "length": 2}, {"name": "B", "type": "X", "length": 2}]}]})");
  dir.Write("functions/z_raw.json", R"({"group": "Z_RAW", "functions": [{"name": "Z_VX_RAW", "parameters": [
      {"class": "export", "name": "RAW", "abap": "X", "length": 2}, {"class": "export", "name": "S", "type": "ZRAW"},
      {"class": "tables", "name": "T", "type": "ZRAW"}]}]})");
  // Only fields of type X are read as hexadecimal: "a1ff" becomes the two bytes a1 and ff, while
  // "ab" in the character field K stays two letters. Upper-case digits work too, and the table row
  // may leave K out.
  dir.Write("answers/z_raw.json", R"({"answers": [{"function": "Z_VX_RAW", "values": {"RAW": "a1ff",
      "S": {"K": "ab", "B": "0102"}, "T": [{"B": "FFEE"}]}}]})");
  SandboxConfig c = ShippedConfig();
  c.repository = dir.path();
  RunningSandbox sb(c);
  Connection conn(sb.ConnectString());
  ASSERT_TRUE(conn) << conn.error().message;
  Call call(sb->repository(), "Z_VX_RAW");
  // The byte type keeps the runtime from converting the value between code pages, which would
  // change bytes such as a1.
  call.Import("RAW", 2, RFCTYPE_BYTE).ImportStructure("S", "ZRAW").Table("T", "ZRAW");
  ASSERT_EQ(call.On(conn.handle()).Run(), RFC_OK) << call.message();
  EXPECT_EQ(call.Text("RAW"), "\xa1\xff");
  EXPECT_EQ(call.StructureText("S", "K"), "ab");
  EXPECT_EQ(call.StructureText("S", "B"), "\x01\x02");
  ASSERT_EQ(call.Rows("T"), 1u);
  EXPECT_EQ(call.RowText("T", 0, "B"), "\xff\xee");
}

TEST_F(Handlers, UsersAndRolesComeFromTheUsersFile) {
  struct Case {
    const char* pattern;
    // An empty pattern selects all users, * stands for any number of characters and + for exactly
    // one. Lower case matches as well, and a pattern without a match gives an empty table, not an
    // error.
    std::vector<std::string> users;
  } cases[] = {{"", {"DEMO", "LOCKED", "NEWUSER", "VIEWER"}},
               {"d*", {"DEMO"}},
               {"+OCKED", {"LOCKED"}},
               {"*USER", {"NEWUSER"}},
               {"X*", {}}};
  for (const Case& k : cases) {
    Call list = Make("SO_USER_LIST_READ");
    list.Export("USER_GENERIC_NAME", k.pattern, 12).Table("USER_DISPLAY_TAB", "SOUSER_USER_DISPLAY_TAB");
    ASSERT_EQ(list.Run(), RFC_OK) << list.message();
    std::vector<std::string> users;
    for (size_t i = 0; i < list.Rows("USER_DISPLAY_TAB"); ++i)
      users.push_back(list.RowText("USER_DISPLAY_TAB", i, "SAPNAM"));
    // Compares whole lists, so the order of the users is checked along with the selection.
    EXPECT_EQ(users, k.users) << k.pattern;
  }

  Call detail = Make("BAPI_USER_GET_DETAIL");
  detail.Export("USERNAME", "DEMO", 12)
      .ImportStructure("ADDRESS", "USER_ADDRESS")
      .ImportStructure("DEFAULTS", "USER_DEFAULTS");
  detail.ImportStructure("LOGONDATA", "USER_LOGONDATA")
      .Table("RETURN", "BAPIRET2")
      .Table("ACTIVITYGROUPS", "USER_ACTIVITYGROUPS");
  ASSERT_EQ(detail.Run(), RFC_OK) << detail.message();
  EXPECT_EQ(detail.StructureText("ADDRESS", "FULLNAME"), "Demo User");
  // The user has the two-letter language EN, but this field holds the one-letter form.
  EXPECT_EQ(detail.StructureText("DEFAULTS", "LANGU"), "E");
  EXPECT_EQ(detail.StructureText("LOGONDATA", "BCODE"), "") << "no password material leaves the sandbox";
  ASSERT_EQ(detail.Rows("ACTIVITYGROUPS"), 2u);
  EXPECT_EQ(detail.RowText("ACTIVITYGROUPS", 0, "AGR_NAME"), "Z_VX_DISPLAY");
  EXPECT_EQ(detail.RowText("ACTIVITYGROUPS", 0, "AGR_TEXT"), "Display warehouse data");
  ASSERT_EQ(detail.Rows("RETURN"), 1u);
  EXPECT_EQ(detail.RowText("RETURN", 0, "TYPE"), "S");

  Call unknown = Make("BAPI_USER_GET_DETAIL");
  unknown.Export("USERNAME", "GHOST", 12).Table("RETURN", "BAPIRET2");
  // A missing user does not fail the call. The client learns of it from a row of type E in RETURN,
  // where a found user gives a row of type S.
  ASSERT_EQ(unknown.Run(), RFC_OK) << unknown.message();
  ASSERT_EQ(unknown.Rows("RETURN"), 1u);
  EXPECT_EQ(unknown.RowText("RETURN", 0, "TYPE"), "E");
  EXPECT_EQ(unknown.RowText("RETURN", 0, "MESSAGE"), "User GHOST does not exist");

  Call roles = Make("PRGN_J2EE_GET_ROLES");
  roles.Table("ET_AGR", "AGR_ET_AGR");
  ASSERT_EQ(roles.Run(), RFC_OK) << roles.message();
  ASSERT_EQ(roles.Rows("ET_AGR"), 4u);
  EXPECT_EQ(roles.RowText("ET_AGR", 1, "AGR_NAME"), "Z_VX_ADMIN");
}

TEST_F(Handlers, FunctionAndGroupSearch) {
  Call byName = Make("RFC_FUNCTION_SEARCH");
  // The * may stand in the middle: the name must begin with RFC_GET and end in _P, which leaves
  // the two discovery modules.
  byName.Export("FUNCNAME", "RFC_GET*_P", 30).Table("FUNCTIONS", "RFCFUNC");
  ASSERT_EQ(byName.Run(), RFC_OK) << byName.message();
  ASSERT_EQ(byName.Rows("FUNCTIONS"), 2u);
  EXPECT_EQ(byName.RowText("FUNCTIONS", 0, "FUNCNAME"), "RFC_GET_FUNCTION_INTERFACE_P");
  EXPECT_EQ(byName.RowText("FUNCTIONS", 0, "GROUPNAME"), "RFC_METADATA");
  EXPECT_EQ(byName.RowText("FUNCTIONS", 0, "STEXT"), "Read the interface of a function module");

  Call byGroup = Make("RFC_FUNCTION_SEARCH");
  byGroup.Export("GROUPNAME", "MDX", 26).Table("FUNCTIONS", "RFCFUNC");
  ASSERT_EQ(byGroup.Run(), RFC_OK) << byGroup.message();
  EXPECT_EQ(byGroup.Rows("FUNCTIONS"), 4u);

  Call groups = Make("RFC_GROUP_SEARCH");
  groups.Export("GROUPNAME", "RFC*", 26).Table("GROUPS", "RFCGROUP");
  ASSERT_EQ(groups.Run(), RFC_OK) << groups.message();
  ASSERT_EQ(groups.Rows("GROUPS"), 3u);
  EXPECT_EQ(groups.RowText("GROUPS", 2, "GROUPNAME"), "RFC_TOOLS");

  struct Case {
    const char* function;
    const char* name;
    const char* exception;
  } cases[] = {{"RFC_FUNCTION_SEARCH", "", "NOTHING_SPECIFIED"},
               {"RFC_FUNCTION_SEARCH", "ZZZ*", "NO_FUNCTION_FOUND"},
               {"RFC_GROUP_SEARCH", "", "NOTHING_SPECIFIED"},
               {"RFC_GROUP_SEARCH", "ZZZ*", "NO_GROUP_FOUND"}};
  for (const Case& k : cases) {
    Call c = Make(k.function);
    // Converted to std::string because comparing two character pointers with == would compare
    // addresses, not text.
    c.Export(std::string(k.function) == "RFC_GROUP_SEARCH" ? "GROUPNAME" : "FUNCNAME", k.name, 26);
    EXPECT_EQ(c.Run(), RFC_EXCEPTION) << k.function << " " << k.name;
    EXPECT_EQ(c.exception(), k.exception) << k.function << " " << k.name;
  }
}

TEST_F(Handlers, ModulesWithoutHandlerOrInterfaceFailWithSystemFailure) {
  // This module is known to the sandbox but has no handler behind it, so the message says that the
  // implementation is missing. The second call names a module that is not known at all.
  Call unhandled = Make("BAPI_CUBE_GETLIST");
  EXPECT_EQ(unhandled.Run(), RFC_SYS_EXCEPTION);
  EXPECT_NE(
      unhandled.message().find("Function module BAPI_CUBE_GETLIST has no implementation in the sandbox system SBX"),
      std::string::npos)
      << unhandled.message();
  Call unknown = Make("Z_NOT_THERE");
  EXPECT_EQ(unknown.Run(), RFC_SYS_EXCEPTION);
  EXPECT_NE(unknown.message().find("Z_NOT_THERE"), std::string::npos) << unknown.message();
}

TEST_F(Handlers, ReadTableSelectsFieldsAndRows) {
  Call c = Make("RFC_READ_TABLE");
  // The table name is given in lower case and must still be found.
  c.Export("QUERY_TABLE", "zvx_orders", 30)
      .Export("DELIMITER", ";", 1)
      .ExportInt("ROWCOUNT", 2)
      .ExportInt("ROWSKIPS", 1);
  c.Table("OPTIONS", "RDTAB_OPTIONS").Table("FIELDS", "RDTAB_FIELDS").Table("DATA", "RDTAB_DATA");
  // The condition is split so that neither row is complete by itself; the handler must join them
  // before it reads the expression.
  c.Row("OPTIONS", {{"TEXT", "CURRENCY = 'EUR' AND"}}).Row("OPTIONS", {{"TEXT", "( STATUS = 'S' OR STATUS = 'O' )"}});
  // FIELDS is input and output at once. The client sends only the names, and the same rows come
  // back with offset, length, type and text filled in.
  c.Row("FIELDS", {{"FIELDNAME", "ORDER_ID"}}).Row("FIELDS", {{"FIELDNAME", "CUSTOMER"}});
  ASSERT_EQ(c.Run(), RFC_OK) << c.message();
  ASSERT_EQ(c.Rows("FIELDS"), 2u);
  EXPECT_EQ(c.RowText("FIELDS", 1, "FIELDNAME"), "CUSTOMER");
  // The offset counts the delimiter: ORDER_ID takes 10 characters and the semicolon one, so
  // CUSTOMER starts at 11.
  EXPECT_EQ(c.RowText("FIELDS", 1, "OFFSET"), "000011");
  EXPECT_EQ(c.RowText("FIELDS", 1, "LENGTH"), "000030");
  EXPECT_EQ(c.RowText("FIELDS", 1, "TYPE"), "C");
  EXPECT_EQ(c.RowText("FIELDS", 1, "FIELDTEXT"), "Customer");
  ASSERT_EQ(c.Rows("DATA"), 2u);
  EXPECT_EQ(c.RowText("DATA", 0, "WA"), "0000000002;Baltic Traders");
  EXPECT_EQ(c.RowText("DATA", 1, "WA"), "0000000004;Delta Devices");

  Call layout = Make("RFC_READ_TABLE");
  // With NO_DATA set and no fields named, the answer describes all six fields of the table and
  // carries no rows, so a client can learn the layout first.
  layout.Export("QUERY_TABLE", "T000", 30).Export("NO_DATA", "X", 1);
  layout.Table("FIELDS", "RDTAB_FIELDS").Table("DATA", "RDTAB_DATA");
  ASSERT_EQ(layout.Run(), RFC_OK) << layout.message();
  EXPECT_EQ(layout.Rows("FIELDS"), 6u);
  EXPECT_EQ(layout.Rows("DATA"), 0u);
}

TEST_F(Handlers, ReadTableRefusals) {
  struct Case {
    const char* table;
    const char* field;
    const char* option;
    const char* exception;
  } cases[] = {
      {"NO_SUCH_TABLE", nullptr, nullptr, "TABLE_NOT_AVAILABLE"},
      {"T000", "NO_SUCH_FIELD", nullptr, "FIELD_NOT_VALID"},
      {"T000", nullptr, "MANDT = '001' OR 1 = 1", "OPTION_NOT_VALID"},
      {"ZVX_NOTES", nullptr, nullptr, "DATA_BUFFER_EXCEEDED"},
  };
  for (const Case& k : cases) {
    Call c = Make("RFC_READ_TABLE");
    c.Export("QUERY_TABLE", k.table, 30);
    c.Table("OPTIONS", "RDTAB_OPTIONS").Table("FIELDS", "RDTAB_FIELDS").Table("DATA", "RDTAB_DATA");
    if (k.field) c.Row("FIELDS", {{"FIELDNAME", k.field}});
    if (k.option) c.Row("OPTIONS", {{"TEXT", k.option}});
    EXPECT_EQ(c.Run(), RFC_EXCEPTION) << k.table;
    EXPECT_EQ(c.exception(), k.exception) << k.table;
  }
}

TEST(HandlerInterfaces, RepositoryWithoutThemRefusesToStartEveryTime) {
  TempDir empty;
  SandboxConfig c = ShippedConfig();
  c.repository = empty.path();
  SandboxOptions o;
  // Port 0 leaves the choice of a free port to the operating system, so the test does not depend
  // on a fixed one.
  o.port = 0;
  // Stands outside the try block: building the object must succeed even with an empty repository,
  // and only Start may throw.
  Sandbox sb(c, o);
  // The second attempt uses the same object, so a failed start must leave nothing behind that
  // would let the next one through or change its error.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      sb.Start();
      // Records the failure without leaving the test, so the second attempt still runs.
      ADD_FAILURE() << "started, attempt " << attempt;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("the repository has no interface for the function module"),
                std::string::npos)
          << e.what();
    }
    // After a failed start no port may be reported, or a caller could take the sandbox for a
    // running one.
    EXPECT_EQ(sb.port(), 0) << "attempt " << attempt;
  }
}

}  // namespace
}  // namespace vxsandbox
