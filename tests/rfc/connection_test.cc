// Opening connections over loopback: logon, password change, tickets, attributes, code pages,
// message server, destinations, the runtime's trace, and handles that are not (or no longer) open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "rfc/rfc.h"
#include "rfc/server.h"
#include "support/loopback.h"

namespace {

using rfctest::LastErrorKey;
using rfctest::LastErrorMessage;
using rfctest::LoopbackServer;
using rfctest::OpenOrFail;

// Calls Z_WHOAMI and joins its two fixed-width results as user/client, so "ALICE" padded to 12 and
// "800" give "ALICE/800". A failed call comes back as "error " plus the last error key, so a
// mismatch in the caller's EXPECT_EQ already shows the cause.
std::string WhoAmI(RFC_HANDLE h) {
  // Neither buffer has room for a terminator, so the strings below are built with explicit
  // lengths.
  char user[12], client[3];
  // No count is passed with the array; the row with the null name ends it.
  RFC_PARAMETER importing[] = {
      {"E_USER", 6, RFCTYPE_CHAR, 12, user}, {"E_CLIENT", 8, RFCTYPE_CHAR, 3, client}, {nullptr, 0, 0, 0, nullptr}};
  if (RfcCallReceive(h, "Z_WHOAMI", nullptr, importing, nullptr, nullptr) != RFC_OK) return "error " + LastErrorKey();
  std::string u(user, 12);
  // For an all-blank user, find_last_not_of returns npos, npos + 1 wraps to 0, and the erase
  // leaves an empty string.
  u.erase(u.find_last_not_of(' ') + 1);
  return u + "/" + std::string(client, 3);
}

// Owns one directory under /tmp for the length of a scope. The destructor deletes by path,
// contents included, so whatever a test wants from its files must be read before the object goes.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the six X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vxrfc-test-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// With LCHECK=1 a bad logon shows at the open, as handle 0 and a filled error record. Without it
// the open succeeds and the first call reports the failure.
TEST(Logon, AcceptedRefusedAndDeferredWithoutLogonCheck) {
  LoopbackServer server;
  // The user is given in lower case and without TOUPPER, yet the server reports ALICE.
  RFC_HANDLE h = OpenOrFail(server.connectString("USER=alice PASSWD=secret LCHECK=1"));
  EXPECT_EQ(WhoAmI(h), "ALICE/800");
  RfcClose(h);

  // The key is compared whole, while the message needs only to contain the given fragment.
  struct Case {
    const char* extra;
    const char* key;
    const char* message;
  } refused[] = {
      {"USER=ALICE PASSWD=wrong LCHECK=1", "RFC_LOGON_FAILURE", "name or password is incorrect"},
      {"USER=LOCKED PASSWD=x LCHECK=1", "RFC_LOGON_FAILURE", "user is locked"},
      // A partner without TLS: the open fails and never falls back to clear text.
      {"USER=ALICE PASSWD=secret SNC_MODE=1 SNC_PARTNERNAME=p:CN=x", "RFC_SNC_UNAVAILABLE", "does not answer in TLS"},
      {"BOGUS=1 USER=ALICE PASSWD=secret", "RFC_CONNECT_STRING", "BOGUS"},
  };
  for (const Case& c : refused) {
    // A fresh record for each row, so that a key left by the row before cannot satisfy the check.
    RFC_ERROR_INFO_EX e{};
    EXPECT_EQ(RfcOpenEx(server.connectString(c.extra).c_str(), &e), 0u) << c.extra;
    EXPECT_STREQ(e.key, c.key) << c.extra;
    EXPECT_NE(std::string(e.message).find(c.message), std::string::npos) << e.message;
    EXPECT_EQ(std::string(e.message).find("wrong"), std::string::npos) << "password leaked: " << e.message;
  }

  // Without LCHECK the logon happens with the first request, which then fails.
  h = OpenOrFail(server.connectString("USER=ALICE PASSWD=wrong"));
  // The open gave a usable handle despite the wrong password, so the handle still has to be closed
  // after this failure.
  EXPECT_EQ(RfcCallReceive(h, "Z_WHOAMI", nullptr, nullptr, nullptr, nullptr), RFC_FAILURE);
  EXPECT_EQ(LastErrorKey(), "RFC_LOGON_FAILURE");
  RfcClose(h);
}

// An exception thrown by onLogon counts as a refused logon: the client sees RFC_LOGON_FAILURE, the
// exception's text goes to the server's trace, and the same server then accepts the next user.
TEST(Logon, ACallbackThatThrowsRefusesTheLogonOnly) {
  rfc::ServerOptions o;
  o.onLogon = [](const rfc::LogonRequest& r) -> rfc::LogonDecision {
    if (r.user == "BOOM") throw std::runtime_error("user store unreachable");
    return rfc::LogonDecision::Accept();
  };
  // The trace callback holds references to these two, so they are declared before the server and
  // therefore destroyed after it.
  std::vector<std::string> lines;
  std::mutex mutex;
  o.trace = [&](std::string_view line) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.emplace_back(line);
  };
  rfc::Server server(o);
  server.start();
  // The password doubles as the needle of the leak check below: a trace line containing "pw"
  // anywhere fails the test, so new trace texts must not contain these letters by chance.
  const std::string base = "GWHOST=127.0.0.1 GWSERV=" + std::to_string(server.port()) + " LCHECK=1 PASSWD=pw";
  RFC_ERROR_INFO_EX e{};
  EXPECT_EQ(RfcOpenEx((base + " USER=BOOM").c_str(), &e), 0u);
  EXPECT_STREQ(e.key, "RFC_LOGON_FAILURE");
  const RFC_HANDLE h = OpenOrFail(base + " USER=FINE");
  RfcClose(h);
  // The loop below reads the lines without taking the mutex, so the server has to be stopped
  // first.
  server.stop();
  bool traced = false;
  for (const std::string& l : lines) {
    traced = traced || l.find("user store unreachable") != std::string::npos;
    EXPECT_EQ(l.find("pw"), std::string::npos) << l;
  }
  EXPECT_TRUE(traced);
}

TEST(Logon, UnreachablePartnerFailsClearly) {
  // A port nobody listens on: bind one, learn it, close it.
  uint16_t port;
  {
    // The message server only serves to obtain a port number. It is read while the probe runs, and
    // the end of the scope gives the port up again.
    rfc::MessageServer probe;
    probe.start();
    port = probe.port();
  }
  RFC_ERROR_INFO_EX e{};
  const std::string cs = "GWHOST=127.0.0.1 GWSERV=" + std::to_string(port) + " USER=A PASSWD=b";
  EXPECT_EQ(RfcOpenEx(cs.c_str(), &e), 0u);
  EXPECT_STREQ(e.key, "RFC_CONNECT_FAILED");
  // The message has to name the address and port that were tried, not just say that connecting
  // failed.
  EXPECT_NE(std::string(e.message).find("127.0.0.1:" + std::to_string(port)), std::string::npos) << e.message;
}

// Starts a gateway on a port of the 3300 + NN range and opens it with six spellings of the same
// target. Each spelling has to lead to that one port, whether it is derived from SYSNR or named by
// GWSERV.
TEST(Target, TheGatewayIsReachedOnItsOwnOrTheSystemsPort) {
  // A gateway on 3300 + NN for some free NN, so that GWHOST without GWSERV can be shown.
  rfc::ServerOptions o;
  o.onLogon = [](const rfc::LogonRequest&) { return rfc::LogonDecision::Accept(); };
  std::unique_ptr<rfc::Server> gateway;
  // Tries 3399 first and goes down to 3300, stopping at the first server that starts. The port is
  // part of the options, so each attempt needs a new server object.
  for (int sysnr = 99; sysnr >= 0 && !gateway; --sysnr) {
    o.port = static_cast<uint16_t>(3300 + sysnr);
    auto candidate = std::make_unique<rfc::Server>(o);
    // A port that cannot be used makes start() throw std::runtime_error. The candidate is then
    // dropped and the loop moves on; another exception type would end the test.
    try {
      candidate->start();
      gateway = std::move(candidate);
    } catch (const std::runtime_error&) {
    }
  }
  // The skip leaves the test at once, so gateway is not null below.
  if (!gateway) GTEST_SKIP() << "no port from 3300 to 3399 is free";
  char nn[8];
  // The system number needs two digits: port 3307 gives "07", not "7".
  std::snprintf(nn, sizeof nn, "%02d", gateway->port() - 3300);
  const std::string port = std::to_string(gateway->port());
  // ASHOST cannot be resolved: the open succeeds only by going to the gateway.
  for (const std::string& cs :
       {std::string("ASHOST=nowhere.invalid SYSNR=") + nn + " GWHOST=127.0.0.1",
        std::string("ASHOST=nowhere.invalid SYSNR=") + nn + " GWHOST=127.0.0.1 GWSERV=",
        std::string("GWHOST=127.0.0.1 SYSNR=") + nn, "ASHOST=127.0.0.1 GWSERV=" + port,
        "ASHOST=127.0.0.1 SYSNR=07 GWSERV=" + port, "ASHOST=127.0.0.1 GWSERV=sapgw" + std::string(nn)}) {
    // In the first three strings GWSERV is absent or empty, and the port comes from SYSNR: 99
    // gives 3399. The other three name it, as a number or as sapgwNN, and use ASHOST as the host.
    // Where SYSNR=07 stands beside a GWSERV, the GWSERV decides.
    RFC_ERROR_INFO_EX e{};
    const RFC_HANDLE h = RfcOpenEx((cs + " USER=ALICE PASSWD=secret LCHECK=1").c_str(), &e);
    EXPECT_NE(h, 0u) << cs << ": " << e.message;
    // This also runs with handle 0 when an open failed, since EXPECT_NE lets the loop go on to the
    // next string.
    RfcClose(h);
  }
  RFC_ERROR_INFO_EX e{};
  // A service that is neither a number nor a known name is reported as a fault of the connect
  // string, not as a failed connection.
  EXPECT_EQ(RfcOpenEx("GWHOST=127.0.0.1 GWSERV=no-such-service USER=A PASSWD=b", &e), 0u);
  EXPECT_STREQ(e.key, "RFC_CONNECT_STRING");
  EXPECT_STREQ(e.message, "GWSERV=no-such-service names no port");
}

// The callback records what arrives at the server, so the test checks what was sent and not what
// the client holds.
TEST(Logon, ToUpperSendsUserAndPasswordInCapitals) {
  rfc::ServerOptions o;
  // The callback writes seen on the server's side while this thread reads it, so both take the
  // lock.
  std::mutex mutex;
  std::string seen;
  o.onLogon = [&](const rfc::LogonRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    seen = r.user + "/" + r.password;
    return rfc::LogonDecision::Accept();
  };
  rfc::Server server(o);
  server.start();
  const std::string base =
      "GWHOST=127.0.0.1 GWSERV=" + std::to_string(server.port()) + " LCHECK=1 USER=Alice PASSWD=MixedCase";
  for (const auto& [extra, expected] :
       {std::pair<std::string, std::string>{"", "/MixedCase"}, {" TOUPPER=1", "ALICE/MIXEDCASE"}}) {
    // LCHECK=1 in the base string makes the logon part of the open, so seen already holds this
    // round's values when the open returns.
    const RFC_HANDLE h = OpenOrFail(base + extra);
    RfcClose(h);
    std::lock_guard<std::mutex> lock(mutex);
    // The first round looks only for "/MixedCase" and so leaves open how the user name arrives.
    // The second checks both parts: "ALICE/MIXEDCASE".
    EXPECT_NE(seen.find(expected), std::string::npos) << extra << ": " << seen;
  }
}

// Only GoodChanger writes this, so it keeps the reason of the last change that went through it.
SAP_PASS_RC g_changeReason;
// Hands over a new password by writing it, terminated, into the caller's buffer. snprintf keeps
// within size, and RFC_OK tells the runtime to go on with the change.
RFC_RC GoodChanger(SAP_PASS_RC reason, char* fresh, int size) {
  g_changeReason = reason;
  std::snprintf(fresh, static_cast<size_t>(size), "%s", "brand-new");
  return RFC_OK;
}
// Reports success but supplies only three characters; the open must fail all the same.
RFC_RC ShortChanger(SAP_PASS_RC, char* fresh, int size) {
  std::snprintf(fresh, static_cast<size_t>(size), "%s", "abc");
  return RFC_OK;
}
RFC_RC RefusingChanger(SAP_PASS_RC, char*, int) { return RFC_FAILURE; }

TEST(Logon, InitialOrExpiredPasswordIsChangedThroughTheChanger) {
  LoopbackServer server;
  const std::string cs = server.connectString("USER=NEWBIE PASSWD=initial LCHECK=1");
  RFC_ERROR_INFO_EX e{};
  // The changer is a registration that outlasts a single open, so the test clears it first to get
  // the case without one.
  ASSERT_EQ(RfcRegisterPasswordChanger(nullptr), RFC_OK);
  EXPECT_EQ(RfcOpenEx(cs.c_str(), &e), 0u);
  EXPECT_STREQ(e.key, "RFC_PASSWORD_CHANGE");
  EXPECT_NE(std::string(e.message).find("no password changer"), std::string::npos) << e.message;

  // The refusing changers come first and the same connect string is used again each time, so a
  // failed change must leave NEWBIE's initial password valid for the next attempt.
  struct Case {
    RFC_PASSWORD_CHANGER changer;
    bool opens;
  } cases[] = {{RefusingChanger, false}, {ShortChanger, false}, {GoodChanger, true}};
  for (const Case& c : cases) {
    RfcRegisterPasswordChanger(c.changer);
    const RFC_HANDLE h = RfcOpenEx(cs.c_str(), &e);
    EXPECT_EQ(h != 0, c.opens) << e.message;
    if (!c.opens) {
      EXPECT_STREQ(e.key, "RFC_PASSWORD_CHANGE");
    }
    if (h != 0) {
      EXPECT_EQ(WhoAmI(h), "NEWBIE/800");
    }
    RfcClose(h);
  }
  EXPECT_EQ(server.lastNewPassword, "brand-new");
  EXPECT_EQ(g_changeReason, SAP_PASS_INITIAL);

  // An expired password goes the same way, and the changer learns why.
  server.lastNewPassword.clear();
  // GoodChanger is still registered from the last round of the loop. The server's record was
  // cleared just before, so finding "brand-new" again proves a second change.
  const RFC_HANDLE h = RfcOpenEx(server.connectString("USER=OLDIE PASSWD=expired LCHECK=1").c_str(), &e);
  EXPECT_NE(h, 0u) << e.message;
  EXPECT_EQ(g_changeReason, SAP_PASS_EXPIRED);
  EXPECT_EQ(server.lastNewPassword, "brand-new");
  RfcClose(h);
  // Later tests in this process would otherwise meet the changer.
  RfcRegisterPasswordChanger(nullptr);
}

// A ticket exists only if the open asked for it with GETSSO2=1. It is copied into the caller's
// buffer, so it can still be used after the connection that issued it is closed.
TEST(Tickets, IssuedAtLogonAndUsedForTheNextOne) {
  LoopbackServer server;
  char ticket[RFC_TICKET_BUFFER_SIZE];
  RFC_HANDLE h = OpenOrFail(server.connectString("USER=ALICE PASSWD=secret"));
  EXPECT_EQ(RfcGetTicket(h, ticket), RFC_FAILURE);  // not asked for
  EXPECT_EQ(LastErrorKey(), "RFC_TICKET");
  RfcClose(h);

  h = OpenOrFail(server.connectString("USER=ALICE PASSWD=secret GETSSO2=1"));
  ASSERT_EQ(RfcGetTicket(h, ticket), RFC_OK) << LastErrorMessage();
  EXPECT_STREQ(ticket, "TICKET:ALICE:800");
  RfcClose(h);

  // There is no USER or PASSWD here: the identity comes from the ticket alone, and
  // "TICKET:ALICE:800" has to lead to ALICE/800.
  const std::string withTicket =
      "TYPE=3 GWHOST=127.0.0.1 GWSERV=" + std::to_string(server.port()) + " MYSAPSSO2=\"" + ticket + "\" LCHECK=1";
  h = OpenOrFail(withTicket);
  EXPECT_EQ(WhoAmI(h), "ALICE/800");
  RfcClose(h);

  RFC_ERROR_INFO_EX e{};
  const std::string forged = "GWHOST=127.0.0.1 GWSERV=" + std::to_string(server.port()) + " MYSAPSSO2=forged LCHECK=1";
  EXPECT_EQ(RfcOpenEx(forged.c_str(), &e), 0u);
  EXPECT_STREQ(e.key, "RFC_TICKET");
  // The refused ticket's value must not be repeated in the message.
  EXPECT_EQ(std::string(e.message).find("forged"), std::string::npos) << e.message;
}

TEST(Attributes, ReportThePartnerAndTheCodePages) {
  // Distinct values for each attribute, so that a mix-up between two fields of the result would
  // show.
  rfc::SystemAttributes a;
  a.systemId = "QX1";
  a.systemNumber = "07";
  a.release = "75A";
  a.kernelRelease = "7531";
  a.codePage = "4110";
  a.bytesPerChar = 2;
  LoopbackServer server(a);
  const RFC_HANDLE h = OpenOrFail(server.connectString("USER=ALICE PASSWD=secret LCHECK=1 CODEPAGE=1100"));
  RFC_ATTRIBUTES attr;
  ASSERT_EQ(RfcGetAttributes(h, &attr), RFC_OK);
  EXPECT_STREQ(attr.partner_release, "75A");
  EXPECT_STREQ(attr.kernel_release, "7531");
  EXPECT_STREQ(attr.system_id, "QX1");
  EXPECT_STREQ(attr.system_number, "07");
  EXPECT_STREQ(attr.user, "ALICE");
  EXPECT_STREQ(attr.client, "800");
  EXPECT_STREQ(attr.partner_codepage, "4110");
  EXPECT_STREQ(attr.own_codepage, "1100");
  EXPECT_STREQ(attr.partner_bytes_per_char, "2");

  // Four digits and a terminator for a code page, one digit and a terminator for the conversion
  // flag.
  char partner[5], own[5], wire[5], conversion[2];
  int ownBytes = 0, partnerBytes = 0;
  ASSERT_EQ(RfcGetCodePagesInfo(h, partner, own, wire, conversion, &ownBytes, &partnerBytes), RFC_OK);
  EXPECT_STREQ(partner, "4110");
  EXPECT_STREQ(own, "1100");
  // "1" means the two sides differ, here 1100 against 4110. Once this side is set to 4110 as well,
  // the flag must read "0".
  EXPECT_STREQ(conversion, "1");
  EXPECT_EQ(partnerBytes, 2);
  EXPECT_EQ(RfcSetCodePage(h, "9999"), RFC_FAILURE);
  EXPECT_EQ(LastErrorKey(), "RFC_CODEPAGE");
  EXPECT_EQ(RfcSetCodePage(h, "4110"), RFC_OK);
  ASSERT_EQ(RfcGetCodePagesInfo(h, partner, own, wire, conversion, &ownBytes, &partnerBytes), RFC_OK);
  EXPECT_STREQ(conversion, "0");
  RfcClose(h);
}

// Sends Latin-1 text to a UTF-8 handler and gets UTF-8 text back. The handler returns its input as
// hex digits, which shows the bytes it saw independently of the conversion on the way back.
TEST(CodePages, CharacterDataIsConvertedBetweenTheTwoSides) {
  rfc::SystemAttributes a;
  a.codePage = "4110";
  LoopbackServer server(a);
  rfc::FunctionInterface hex{"Z_HEX",
                             {{"I_TEXT", rfc::Direction::kImport, rfc::FieldType::kChar, 8, 0, nullptr, false, "", ""},
                              {"E_HEX", rfc::Direction::kExport, rfc::FieldType::kChar, 20, 0, nullptr, false, "", ""},
                              {"E_TEXT", rfc::Direction::kExport, rfc::FieldType::kChar, 8, 0, nullptr, false, "", ""}},
                             {}};
  server.server().addFunction(hex, [](rfc::CallContext& ctx) {
    const std::string t = ctx.importing("I_TEXT").text();
    std::string h;
    char b[3];
    // The unsigned type matters: a negative char would be widened and printed as FFFFFFC3 instead
    // of C3. The buffer holds two digits and the terminator.
    for (unsigned char c : t) std::snprintf(b, sizeof b, "%02X", c), h += b;
    ctx.exporting("E_HEX").setText(h);
    ctx.exporting("E_TEXT").setText("\xC3\xA9t\xC3\xA9");  // "été" in UTF-8
  });
  // Latin-1 on this side, named at the open or set later on an open connection.
  for (const char* codePage : {"CODEPAGE=1100", ""}) {
    const RFC_HANDLE h = OpenOrFail(server.connectString(std::string("USER=ALICE PASSWD=secret ") + codePage));
    // The empty string stands for the second route: open without a code page, then set it on the
    // handle.
    if (*codePage == '\0') {
      ASSERT_EQ(RfcSetCodePage(h, "1100"), RFC_OK) << LastErrorMessage();
    }
    char text[8] = {'G', 'r', '\xFC', '\xDF', 'e', ' ', ' ', ' '};  // "Grüße" in Latin-1
    char hexOut[20], textOut[8];
    RFC_PARAMETER exporting[] = {{"I_TEXT", 6, RFCTYPE_CHAR, 8, text}, {nullptr, 0, 0, 0, nullptr}};
    RFC_PARAMETER importing[] = {
        {"E_HEX", 5, RFCTYPE_CHAR, 20, hexOut}, {"E_TEXT", 6, RFCTYPE_CHAR, 8, textOut}, {nullptr, 0, 0, 0, nullptr}};
    ASSERT_EQ(RfcCallReceive(h, "Z_HEX", exporting, importing, nullptr, nullptr), RFC_OK) << LastErrorMessage();
    // G and r stay 47 and 72, FC becomes C3BC, DF becomes C39F, and e stays 65: seven bytes, hence
    // 14 digits.
    EXPECT_EQ(std::string(hexOut, 14), "4772C3BCC39F65") << codePage;
    // Five UTF-8 bytes shrink to three Latin-1 characters, and five blanks fill the field to its
    // 8.
    EXPECT_EQ(std::string(textOut, 8), "\xE9t\xE9     ") << codePage;
    RfcClose(h);
  }
}

TEST(MessageServer, ChoosesAServerOfTheGroup) {
  LoopbackServer server;
  rfc::MessageServer ms;
  // An entry ties a system name and a group to one address. The client string below holds only the
  // message server's address and learns this one from it.
  ms.addServer("VXS", "SPACE", "127.0.0.1", server.port());
  ms.start();
  const std::string base =
      "TYPE=3 MSHOST=127.0.0.1 MSSERV=" + std::to_string(ms.port()) + " R3NAME=VXS USER=ALICE PASSWD=secret CLIENT=800";
  const RFC_HANDLE h = OpenOrFail(base + " GROUP=SPACE");
  EXPECT_EQ(WhoAmI(h), "ALICE/800");
  RfcClose(h);
  // Two servers of one group are handed out in turn.
  rfc::SystemAttributes other;
  // The first server reports VXS by default; a different id lets the test tell which one answered.
  other.systemId = "VX2";
  LoopbackServer second(other);
  // Both entries are added while the message server is already running, and must take effect for
  // the next open.
  ms.addServer("VXS", "BOTH", "127.0.0.1", server.port());
  ms.addServer("VXS", "BOTH", "127.0.0.1", second.port());
  std::string seen;
  for (int i = 0; i < 2; ++i) {
    const RFC_HANDLE b = OpenOrFail(base + " GROUP=BOTH");
    RFC_ATTRIBUTES attr;
    RfcGetAttributes(b, &attr);
    seen += std::string(attr.system_id) + " ";
    RfcClose(b);
  }
  EXPECT_EQ(seen, "VXS VX2 ");
  RFC_ERROR_INFO_EX e{};
  EXPECT_EQ(RfcOpenEx((base + " GROUP=NOBODY").c_str(), &e), 0u);
  EXPECT_STREQ(e.key, "RFC_NO_SERVER");
  EXPECT_NE(std::string(e.message).find("NOBODY"), std::string::npos) << e.message;
}

TEST(Destination, ReadsTheIniFileAndTracesWithoutSecrets) {
  LoopbackServer server;
  TempDir dir;
  const std::string ini = dir.path() + "/saprfc.ini";
  // The password may come from the file too; it reaches neither trace nor message.
  std::ofstream(ini) << "DEST=LOOP\nTYPE=3\nGWHOST=127.0.0.1\nGWSERV=" << server.port() << "\nPASSWD=\"secret\"\n";
  // The file is complete here, since the temporary stream that wrote it was closed at the end of
  // its statement.
  setenv("RFC_INI", ini.c_str(), 1);
  setenv("RFC_TRACE_DIR", dir.path().c_str(), 1);
  // Type, host, port and password come from the file's LOOP entry, the rest from this string.
  RFC_HANDLE h = OpenOrFail("DEST=LOOP CLIENT=800 USER=ALICE GETSSO2=1 TRACE=1 LCHECK=1");
  EXPECT_EQ(WhoAmI(h), "ALICE/800");
  char ticket[RFC_TICKET_BUFFER_SIZE];
  // Fetched so that a ticket has passed through the traced connection and could show up in the
  // trace.
  EXPECT_EQ(RfcGetTicket(h, ticket), RFC_OK);
  RfcClose(h);
  RFC_ERROR_INFO_EX e{};
  EXPECT_EQ(RfcOpenEx("DEST=ELSEWHERE USER=A PASSWD=b", &e), 0u);
  EXPECT_STREQ(e.key, "RFC_DESTINATION");
  // The environment belongs to the whole process, so both variables are removed before later tests
  // run.
  unsetenv("RFC_INI");
  unsetenv("RFC_TRACE_DIR");

  std::ifstream in(dir.path() + "/vxrfc_" + std::to_string(getpid()) + ".trc");
  std::stringstream trace;
  trace << in.rdbuf();
  const std::string t = trace.str();
  // These two finds show that the trace was really written; without them the absence checks below
  // would also pass on an empty or missing file.
  EXPECT_NE(t.find("RfcOpenEx"), std::string::npos) << t;
  EXPECT_NE(t.find("RfcCall Z_WHOAMI"), std::string::npos) << t;
  EXPECT_EQ(t.find("secret"), std::string::npos) << t;
  EXPECT_EQ(t.find("TICKET:ALICE"), std::string::npos) << t;
}

TEST(Handles, ZeroClosedAndNeverIssuedAreRefused) {
  LoopbackServer server;
  const RFC_HANDLE open = OpenOrFail(server.connectString("USER=ALICE PASSWD=secret"));
  EXPECT_EQ(RfcCleanupContext(open), RFC_OK);
  // The cleanup must have reached the server, and exactly once.
  EXPECT_EQ(server.cleanups.load(), 1);
  RfcClose(open);
  const RFC_HANDLE next = OpenOrFail(server.connectString("USER=ALICE PASSWD=secret"));
  EXPECT_GT(next, open);  // never reused
  RfcClose(next);
  RfcClose(next);  // twice is harmless

  char ticket[RFC_TICKET_BUFFER_SIZE];
  RFC_ATTRIBUTES attr;
  // The three kinds of bad handle: zero, one that was open and is closed, and one far above those
  // issued here.
  for (RFC_HANDLE h : {RFC_HANDLE(0), open, RFC_HANDLE(0x7ffffff0)}) {
    EXPECT_EQ(RfcIsValidHandle(h, nullptr), RFC_INVALID_HANDLE);
    EXPECT_EQ(RfcCall(h, "Z_WHOAMI", nullptr, nullptr), RFC_INVALID_HANDLE);
    EXPECT_EQ(RfcListen(h), RFC_INVALID_HANDLE);
    EXPECT_EQ(RfcReceive(h, nullptr, nullptr, nullptr), RFC_INVALID_HANDLE);
    EXPECT_EQ(RfcCallReceive(h, "Z_WHOAMI", nullptr, nullptr, nullptr, nullptr), RFC_INVALID_HANDLE);
    EXPECT_EQ(RfcCancel(h, RFC_CANCEL_SOFT), RFC_INVALID_HANDLE);
    EXPECT_EQ(RfcCleanupContext(h), RFC_INVALID_HANDLE);
    EXPECT_EQ(RfcGetTicket(h, ticket), RFC_INVALID_HANDLE);
    EXPECT_EQ(RfcGetAttributes(h, &attr), RFC_INVALID_HANDLE);
    EXPECT_EQ(RfcSetCodePage(h, "1100"), RFC_INVALID_HANDLE);
    // The key checked is the one left by the last call, RfcSetCodePage.
    EXPECT_EQ(LastErrorKey(), "RFC_INVALID_HANDLE");
  }
}

}  // namespace
