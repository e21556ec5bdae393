/*
 * Runs an RFC server inside the test process, with fixed logon rules and small function modules
 * whose results a test can predict, and gives tests the client-side helpers to reach it. The
 * constructor fills the options, lets the caller adjust them, creates the server from them,
 * registers the functions and starts it last, so no call can arrive before its function exists.
 * Logon callbacks and handlers leave their marks in the object's counters and last password, which
 * tests read back. One table of type cases drives both the interface and the handler of Z_ECHO,
 * which keeps the two in step.
 */
#include "support/loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace rfctest {

using rfc::Direction;
using rfc::Field;
using rfc::FieldType;
using rfc::Layout;
using rfc::Parameter;

namespace {

// The zero offsets are placeholders that Natural replaces: RATE lands at 0, NAME at 8, PRICE at
// 28, QTY at 36 and NOTE at 40. The client's type in EchoStructType has DAY, which is absent here,
// so neither side's record can be copied onto the other byte by byte.
std::shared_ptr<const Layout> EchoLayout() {
  // The server's own layout of the structure: other order, other lengths, one extra field.
  return std::make_shared<Layout>(Layout::Natural("ECHO_STRUCT", {
                                                                     {"RATE", FieldType::kFloat, 0, 8, 0},
                                                                     {"NAME", FieldType::kChar, 0, 20, 0},
                                                                     {"PRICE", FieldType::kBcd, 0, 8, 2},
                                                                     {"QTY", FieldType::kInt, 0, 4, 0},
                                                                     {"NOTE", FieldType::kChar, 0, 5, 0},
                                                                 }));
}

Parameter Scalar(const char* name, Direction d, FieldType t, uint32_t length, uint32_t decimals = 0) {
  Parameter p;
  p.name = name;
  p.direction = d;
  p.type = t;
  p.length = length;
  p.decimals = decimals;
  return p;
}

Parameter Complex(const char* name, Direction d, std::shared_ptr<const Layout> layout) {
  Parameter p;
  p.name = name;
  p.direction = d;
  p.layout = std::move(layout);
  return p;
}

// One value type of Z_ECHO; the suffix makes both parameter names, so BCD yields I_BCD and E_BCD.
// Five packed bytes hold nine digits and a sign, with two decimals up to 9999999.99. STRING has
// length 0 because its length varies.
struct TypeCase {
  const char* suffix;
  FieldType type;
  uint32_t length;
  uint32_t decimals;
};

const TypeCase kTypes[] = {
    {"CHAR", FieldType::kChar, 10, 0},  {"NUM", FieldType::kNum, 6, 0},       {"DATE", FieldType::kDate, 8, 0},
    {"TIME", FieldType::kTime, 6, 0},   {"BCD", FieldType::kBcd, 5, 2},       {"BYTE", FieldType::kByte, 4, 0},
    {"FLOAT", FieldType::kFloat, 8, 0}, {"INT", FieldType::kInt, 4, 0},       {"INT2", FieldType::kInt2, 2, 0},
    {"INT1", FieldType::kInt1, 1, 0},   {"STRING", FieldType::kString, 0, 0},
};

}  // namespace

LoopbackServer::LoopbackServer(rfc::SystemAttributes attributes, const std::function<void(rfc::ServerOptions&)>& tune) {
  rfc::ServerOptions o;
  o.attributes = attributes;
  // LOCKED is refused whatever the password. A wrong password for a known user falls through to
  // the same last answer as an unknown name.
  o.onLogon = [](const rfc::LogonRequest& r) {
    if (r.user == "ALICE" && r.password == "secret") return rfc::LogonDecision::Accept();
    if (r.user == "NEWBIE" && r.password == "initial") return rfc::LogonDecision::PasswordInitial();
    if (r.user == "OLDIE" && r.password == "expired") return rfc::LogonDecision::PasswordExpired();
    if (r.user == "LOCKED") return rfc::LogonDecision::Refuse("user is locked");
    return rfc::LogonDecision::Refuse("name or password is incorrect");
  };
  o.onPasswordChange = [this](const rfc::LogonRequest& r, std::string_view fresh) {
    if ((r.user != "NEWBIE" && r.user != "OLDIE") || fresh.size() < 6)
      return rfc::LogonDecision::Refuse("new password too short");
    lastNewPassword = std::string(fresh);
    return rfc::LogonDecision::Accept();
  };
  o.onIssueTicket = [](const rfc::Session& s) { return "TICKET:" + s.user + ":" + s.client; };
  o.onTicketLogon = [](const rfc::LogonRequest& r) {
    if (r.ticket.rfind("TICKET:", 0) != 0) return rfc::LogonDecision::Refuse("ticket not valid");
    // The search starts at 7, just past "TICKET:". In "TICKET:ALICE:800" it finds the colon at 12,
    // so the user is the 5 characters from 7 and the client is "800". Without a second colon,
    // substr clamps the huge count to the end of the text: the whole rest is the user and the
    // client is empty.
    const size_t colon = r.ticket.find(':', 7);
    rfc::LogonDecision d = rfc::LogonDecision::Accept();
    d.user = r.ticket.substr(7, colon - 7);
    d.client = colon == std::string::npos ? "" : r.ticket.substr(colon + 1);
    return d;
  };
  o.onCleanup = [this](const rfc::Session&) { ++cleanups; };
  // Runs after the defaults are set, so a test can replace a callback as well as a limit, and
  // before the options are moved into the server. The default argument is an empty function, which
  // must not be called.
  if (tune) tune(o);
  server_ = std::make_unique<rfc::Server>(std::move(o));

  // Every type in and out: each E_<T> returns I_<T> as it came.
  rfc::FunctionInterface echo{"Z_ECHO", {}, {}};
  for (const TypeCase& t : kTypes) {
    echo.parameters.push_back(
        Scalar((std::string("I_") + t.suffix).c_str(), Direction::kImport, t.type, t.length, t.decimals));
    echo.parameters.push_back(
        Scalar((std::string("E_") + t.suffix).c_str(), Direction::kExport, t.type, t.length, t.decimals));
  }
  echo.parameters.push_back(Complex("I_STRUCT", Direction::kImport, EchoLayout()));
  echo.parameters.push_back(Complex("E_STRUCT", Direction::kExport, EchoLayout()));
  echo.parameters.push_back(Complex("ROWS", Direction::kTable, EchoLayout()));
  server_->addFunction(echo, [](rfc::CallContext& ctx) {
    for (const TypeCase& t : kTypes) {
      const std::string in = std::string("I_") + t.suffix, out = std::string("E_") + t.suffix;
      // A string has no fixed length and needs its own accessors; the other types are copied as
      // raw bytes, so no conversion in the handler can hide or cause a difference.
      if (t.type == FieldType::kString) {
        ctx.setExportingString(out, ctx.importingString(in));
      } else {
        ctx.exporting(out).setRaw(ctx.importing(in).raw());
      }
    }
    rfc::RecordRef in = ctx.importingStructure("I_STRUCT");
    rfc::RecordRef out = ctx.exportingStructure("E_STRUCT");
    // Copying the whole record is valid because both parameters use the same layout. NOTE is set
    // afterwards, or the copy would overwrite it.
    std::memcpy(out.data(), in.data(), in.layout().length());
    out.field("NOTE").setText("seen");
    // Each row's QTY doubles, and one row is added.
    rfc::TableRef rows = ctx.table("ROWS");
    // Doubling comes before the append, so the new row keeps its own QTY: the row count including
    // itself. Rows with QTY 5 and 7 come back as 10, 14 and 3.
    for (size_t i = 0; i < rows.size(); ++i) rows.row(i).field("QTY").setInt(rows.row(i).field("QTY").toInt() * 2);
    rfc::RecordRef added = rows.append();
    added.field("NAME").setText("ADDED");
    added.field("QTY").setInt(static_cast<int64_t>(rows.size()));
  });

  rfc::FunctionInterface raise{"Z_RAISE", {Scalar("I_WHAT", Direction::kImport, FieldType::kChar, 10)}, {"NOT_FOUND"}};
  // Shows the two ways a handler can fail: "ABAP" raises the exception the interface declares,
  // other input an ordinary C++ exception.
  server_->addFunction(raise, [](rfc::CallContext& ctx) {
    if (ctx.importing("I_WHAT").text() == "ABAP") throw rfc::AbapException("NOT_FOUND", "nothing matches");
    throw std::runtime_error("database unavailable");
  });

  rfc::FunctionInterface slow{"Z_SLOW",
                              {Scalar("I_MS", Direction::kImport, FieldType::kInt, 4),
                               Scalar("E_DONE", Direction::kExport, FieldType::kChar, 1)},
                              {}};
  server_->addFunction(slow, [this](rfc::CallContext& ctx) {
    // A true result counts as a cancel and leaves E_DONE unset; when the time runs out first, the
    // call ends normally with "X".
    if (ctx.cancellation().waitFor(std::chrono::milliseconds(ctx.importing("I_MS").toInt()))) {
      ++cancelledCalls;
      return;
    }
    ctx.exporting("E_DONE").setText("X");
  });

  // ROWS_OUT: I_COUNT rows of a 1,000-byte row (LINE CHAR 992, NO INT, padding to 8).
  auto lineLayout = std::make_shared<Layout>(
      Layout::Natural("LINE1000", {{"NO", FieldType::kInt, 0, 4, 0}, {"LINE", FieldType::kChar, 0, 996, 0}}));
  rfc::FunctionInterface many{
      "Z_MANY",
      {Scalar("I_COUNT", Direction::kImport, FieldType::kInt, 4), Complex("LINES", Direction::kTable, lineLayout)},
      {}};
  server_->addFunction(many, [](rfc::CallContext& ctx) {
    rfc::TableRef lines = ctx.table("LINES");
    const int64_t n = ctx.importing("I_COUNT").toInt();
    for (int64_t i = 0; i < n; ++i) {
      rfc::RecordRef r = lines.append();
      r.field("NO").setInt(i + 1);
      r.field("LINE").setText("line " + std::to_string(i + 1));
    }
  });

  rfc::FunctionInterface whoami{"Z_WHOAMI",
                                {Scalar("E_USER", Direction::kExport, FieldType::kChar, 12),
                                 Scalar("E_CLIENT", Direction::kExport, FieldType::kChar, 3)},
                                {}};
  server_->addFunction(whoami, [](rfc::CallContext& ctx) {
    ctx.exporting("E_USER").setText(ctx.session().user);
    ctx.exporting("E_CLIENT").setText(ctx.session().client);
  });
  server_->start();
}

// Stopping here, in the destructor's body, ends the server while the counters and password its
// callbacks reach through this still exist.
LoopbackServer::~LoopbackServer() { server_->stop(); }

std::string LoopbackServer::connectString(const std::string& extra) const {
  std::string s = "TYPE=3 GWHOST=127.0.0.1 GWSERV=" + std::to_string(port()) + " CLIENT=800 LANG=EN";
  return extra.empty() ? s : s + " " + extra;
}

// Uses EXPECT because ASSERT needs a function returning void: after a failure the test goes on
// with handle 0.
RFC_HANDLE OpenOrFail(const std::string& connect) {
  RFC_ERROR_INFO_EX e{};
  const RFC_HANDLE h = RfcOpenEx(connect.c_str(), &e);
  EXPECT_NE(h, 0u) << e.key << ": " << e.message;
  return h;
}

std::string LastErrorKey() {
  RFC_ERROR_INFO_EX e{};
  RfcLastErrorEx(&e);
  return e.key;
}

std::string LastErrorMessage() {
  RFC_ERROR_INFO_EX e{};
  RfcLastErrorEx(&e);
  return e.message;
}

// Installing the same definition again yields the same handle, so several tests in one process can
// call this.
RFC_TYPEHANDLE EchoStructType() {
  const RFC_TYPE_ELEMENT elements[] = {
      {"NAME", RFCTYPE_CHAR, 10, 0}, {"QTY", RFCTYPE_INT, 4, 0},    {"PRICE", RFCTYPE_BCD, 6, 2},
      {"DAY", RFCTYPE_DATE, 8, 0},   {"RATE", RFCTYPE_FLOAT, 8, 0},
  };
  RFC_TYPEHANDLE h = 0;
  EXPECT_EQ(RfcInstallStructure("ECHO_STRUCT", elements, 5, &h), RFC_OK);
  return h;
}

std::string Message(rfc::wire::MessageType type, const std::string& body) {
  std::string out;
  EXPECT_TRUE(rfc::wire::AppendMessage(&out, type, body, false));
  return out;
}

}  // namespace rfctest
