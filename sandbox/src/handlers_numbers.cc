// Z_VX_NUMBERS_ECHO: returns its number fields as it received them, and the texts it read from them.
// A caller whose layout declares other types for the same field names thus sees every conversion
// between number types and texts made on the way in and on the way back.
#include "handlers.h"

#include <cstring>

namespace vxsandbox {

namespace {

void NumbersEcho(rfc::CallContext& ctx) {
  const rfc::RecordRef in = ctx.importingStructure("NUMBERS");
  rfc::RecordRef out = ctx.exportingStructure("NUMBERS_BACK");
  std::memcpy(out.data(), in.data(), in.layout().length());
  std::string seen;
  for (size_t i = 0; i < in.layout().fields().size(); ++i)
    seen += (i ? ";" : "") + in.layout().fields()[i].name + "=" + in.field(i).text();
  ctx.exporting("SEEN").setText(seen);
  // ROWS travel back as they came.
}

}  // namespace

void AddNumberHandlers(Sandbox&, std::map<std::string, rfc::Handler>* handlers) {
  (*handlers)["Z_VX_NUMBERS_ECHO"] = NumbersEcho;
}

}  // namespace vxsandbox
