// The echo module for trying a client: every import comes back in its export unchanged, byte for
// byte, so that a caller sees its own conversions both ways.
#include "handlers.h"

#include <cstring>

namespace vxsandbox {

namespace {

void EchoTypes(rfc::CallContext& ctx) {
  static const char* const kScalars[] = {"TEXT", "DIGITS", "COUNT", "RATIO", "AMOUNT",
                                         "DAY",  "CLOCK",  "RAW",   "SMALL", "TINY"};
  for (const char* name : kScalars) {
    const std::string suffix(name);
    ctx.exporting("E_" + suffix).setRaw(ctx.importing("I_" + suffix).raw());
  }
  rfc::RecordRef in = ctx.importingStructure("I_RECORD");
  rfc::RecordRef out = ctx.exportingStructure("E_RECORD");
  std::memcpy(out.data(), in.data(), in.layout().length());
  ctx.exporting("E_ROWS").setInt(static_cast<int64_t>(ctx.table("T_ROWS").size()));
}

}  // namespace

void AddClientHandlers(Sandbox&, std::map<std::string, rfc::Handler>* handlers) {
  (*handlers)["Z_VX_ECHO_TYPES"] = EchoTypes;
}

}  // namespace vxsandbox
