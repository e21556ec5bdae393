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
  rfc::Parameter out = in;
  out.name = "E_VALUE";
  out.direction = rfc::Direction::kExport;
  server.addFunction({"Z_NOP", {in, out}, {}},
                     [](rfc::CallContext& ctx) { ctx.exporting("E_VALUE").setInt(ctx.importing("I_VALUE").toInt()); });
}

std::string LoopbackConnectString(uint16_t port) {
  return "GWHOST=127.0.0.1 GWSERV=" + std::to_string(port) + " USER=BENCH PASSWD=x LCHECK=1";
}

}  // namespace vxbench
