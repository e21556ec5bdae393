/*
 * Supplies both ends of a benchmark connection: server options, a function that copies one number
 * back, and a raw echo whose two sides move whole messages. Both raw sides rest on ReadExactly,
 * since a stream socket may deliver a message in pieces.
 */
#include "partner.h"

namespace vxbench {

rfc::ServerOptions AcceptEveryLogon() {
  rfc::ServerOptions o;
  o.onLogon = [](const rfc::LogonRequest&) { return rfc::LogonDecision::Accept(); };
  return o;
}

void AddNopFunction(rfc::Server& server) {
  rfc::Parameter in;
  in.name = "I_VALUE";
  in.type = rfc::FieldType::kInt;
  in.length = 4;
  // Copying in carries the type and length over, so the echo has the same form.
  rfc::Parameter out = in;
  out.name = "E_VALUE";
  out.direction = rfc::Direction::kExport;
  server.addFunction({"Z_NOP", {in, out}, {}},
                     [](rfc::CallContext& ctx) { ctx.exporting("E_VALUE").setInt(ctx.importing("I_VALUE").toInt()); });
}

std::string LoopbackConnectString(uint16_t port) {
  return "GWHOST=127.0.0.1 GWSERV=" + std::to_string(port) + " USER=BENCH PASSWD=x LCHECK=1";
}

bool ReadExactly(rfc::net::Socket& s, char* buf, size_t n) {
  for (size_t got = 0; got < n;) {
    const long r = s.readSome(buf + got, n - got);
    // Ends the read even when part of the message has arrived.
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

void ServeRawEcho(rfc::net::Socket& s) {
  char buf[kRawMessage];
  std::string error;
  while (ReadExactly(s, buf, sizeof buf) && s.sendAll(std::string_view(buf, sizeof buf), &error)) {
  }
}

bool RawRoundTrip(rfc::net::Socket& s) {
  char buf[kRawMessage] = {};
  std::string error;
  return s.sendAll(std::string_view(buf, sizeof buf), &error) && ReadExactly(s, buf, sizeof buf);
}

}  // namespace vxbench
