// Drives the server's stateful path as a hostile peer would: hello, logon, calls, table data,
// cancels and cleanups in any order and any shape, over a real socket to a server in this
// process. An even first byte puts a valid hello and logon in front of the rest, so that the
// paths behind the logon are reached as well.
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "frame.h"
#include "messages.h"
#include "rfc/server.h"
#include "socket.h"

namespace {

using namespace rfc::wire;

rfc::Server& TheServer() {
  static rfc::Server* server = [] {
    rfc::ServerOptions o;
    o.handshakeTimeout = std::chrono::milliseconds(500);
    o.onLogon = [](const rfc::LogonRequest& r) {
      return r.user == "FUZZ" && r.password == "fuzz" ? rfc::LogonDecision::Accept()
                                                      : rfc::LogonDecision::Refuse("logon refused");
    };
    o.onTicketLogon = [](const rfc::LogonRequest&) { return rfc::LogonDecision::Refuse("no tickets"); };
    o.onIssueTicket = [](const rfc::Session& s) { return "T:" + s.user; };
    auto* s = new rfc::Server(std::move(o));
    auto row = std::make_shared<rfc::Layout>(rfc::Layout::Natural("ROW", {{"NAME", rfc::FieldType::kChar, 0, 10, 0},
                                                                          {"QTY", rfc::FieldType::kInt, 0, 4, 0},
                                                                          {"PRICE", rfc::FieldType::kBcd, 0, 6, 2}}));
    rfc::FunctionInterface echo{"Z_ECHO", {}, {}};
    rfc::Parameter in;
    in.name = "I_TEXT";
    in.direction = rfc::Direction::kImport;
    in.type = rfc::FieldType::kChar;
    in.length = 20;
    rfc::Parameter out = in;
    out.name = "E_TEXT";
    out.direction = rfc::Direction::kExport;
    rfc::Parameter rows;
    rows.name = "ROWS";
    rows.direction = rfc::Direction::kTable;
    rows.layout = row;
    echo.parameters = {in, out, rows};
    s->addFunction(echo, [](rfc::CallContext& ctx) {
      ctx.exporting("E_TEXT").setText(ctx.importing("I_TEXT").text());
      rfc::TableRef t = ctx.table("ROWS");
      if (t.size() < 100) t.append().field("QTY").setInt(static_cast<int64_t>(t.size()));
    });
    s->start();
    return s;
  }();
  return *server;
}

std::string ValidOpening() {
  std::string out;
  Hello hello;
  hello.features = kFeatureCompression;
  if (!AppendMessage(&out, MessageType::kHello, Encode(hello), false)) std::abort();
  if (!AppendMessage(&out, MessageType::kLogon, Encode(Logon{"800", "FUZZ", "fuzz", "", "EN", false}), false))
    std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  rfc::Server& server = TheServer();
  std::string bytes = (data[0] & 1) == 0 ? ValidOpening() : std::string();
  bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string error;
  rfc::net::Socket s = rfc::net::Socket::Connect("127.0.0.1", server.port(), std::chrono::seconds(5), &error);
  if (!s.valid()) return 0;
  s.sendAll(bytes, &error);
  ::shutdown(s.fd(), SHUT_WR);
  // Read whatever the server answers until it closes; it must never wait for more.
  rfc::net::FrameReader reader(&s);
  rfc::net::FrameLimits generous;
  reader.setLimits(generous);
  const auto deadline = rfc::net::Clock::now() + std::chrono::seconds(10);
  for (;;) {
    FrameHeader header;
    std::string_view payload;
    const rfc::net::ReadStatus st = reader.next(&header, &payload, deadline, &error);
    if (st == rfc::net::ReadStatus::kTimeout) __builtin_trap();  // the server hangs on this input
    if (st != rfc::net::ReadStatus::kFrame) break;
  }
  return 0;
}
