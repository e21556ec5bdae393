// Feeds the client's receive of a reply and its tables whatever a hostile partner might send:
// a partner in this process answers hello and logon properly, then answers the call with the
// input's bytes and closes. The client must end the call with a code, never crash or hang.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "frame.h"
#include "messages.h"
#include "rfc/rfc.h"
#include "socket.h"

namespace {

using namespace rfc::wire;
using rfc::net::Clock;
using rfc::net::ReadStatus;

// Builds both acknowledgements as one byte string, hello first, because the partner sends them
// together as soon as the hello arrives. The logon acknowledgement is thus on its way before the
// partner has read any logon.
std::string Opening(const std::string& codePage) {
  std::string out;
  HelloAck ack;
  ack.systemId = "FUZ";
  ack.codePage = codePage;
  if (!AppendMessage(&out, MessageType::kHelloAck, Encode(ack), false)) std::abort();
  LogonAck logon;
  logon.outcome = LogonOutcome::kAccepted;
  logon.user = "FUZZ";
  if (!AppendMessage(&out, MessageType::kLogonAck, Encode(logon), false)) std::abort();
  return out;
}

// The function-local static installs the structure on the first call, and later inputs reuse the
// handle instead of installing "ROW" again for every run.
RFC_TYPEHANDLE RowType() {
  static RFC_TYPEHANDLE handle = [] {
    const RFC_TYPE_ELEMENT elements[] = {
        {"NAME", RFCTYPE_CHAR, 10, 0}, {"QTY", RFCTYPE_INT, 4, 0}, {"PRICE", RFCTYPE_BCD, 6, 2}};
    RFC_TYPEHANDLE h = 0;
    RfcInstallStructure("ROW", elements, 3, &h);
    return h;
  }();
  return handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string answer(reinterpret_cast<const char*>(data), size);
  std::string error;
  // Port 0 lets the system pick a free port, which the connect string below reads back through
  // listener.port().
  rfc::net::Listener listener = rfc::net::Listener::Listen("127.0.0.1", 0, &error);
  if (!listener.valid()) return 0;
  // The thread uses answer and listener by reference, so it must be joined before this function
  // returns.
  std::thread partner([&] {
    rfc::net::Socket s = listener.accept();
    if (!s.valid()) return;
    rfc::net::MessageReader reader(&s);
    std::string e;
    // Three turns suffice for hello, logon and call. The logon matches neither test below, since
    // its answer has already gone out with the hello's.
    for (int i = 0; i < 3; ++i) {
      MessageType type;
      std::string_view body;
      // The deadline is computed anew on each turn, so every message gets its own five seconds.
      if (reader.next(&type, &body, Clock::now() + std::chrono::seconds(5), &e) != ReadStatus::kFrame) return;
      if (type == MessageType::kHello && !s.sendAll(Opening("1100"), &e)) return;
      if (type == MessageType::kCall) {
        s.sendAll(answer, &e);
        return;  // closes
      }
    }
  });
  const std::string connect = "GWHOST=127.0.0.1 GWSERV=" + std::to_string(listener.port()) +
                              " CLIENT=800 USER=FUZZ PASSWD=fuzz LCHECK=1 REPLY_TIMEOUT=5";
  RFC_ERROR_INFO_EX info{};
  const RFC_HANDLE h = RfcOpenEx(connect.c_str(), &info);
  if (h != 0) {
    char text[20] = {}, packed[6] = {};
    int32_t number = 0;
    RFC_PARAMETER importing[] = {{"E_TEXT", 6, RFCTYPE_CHAR, sizeof text, text},
                                 {"E_INT", 5, RFCTYPE_INT, sizeof number, &number},
                                 {"E_PACKED", 8, RFCTYPE_BCD, sizeof packed, packed},
                                 {nullptr, 0, 0, 0, nullptr}};
    // A row of 24 bytes is NAME 10, 2 of padding to align QTY on 4, QTY 4, PRICE 6 and 2 of
    // padding at the end.
    RFC_TABLE tables[] = {{"ROWS", 4, RowType(), 24, ItCreate("ROWS", 24, 0, 0), RFC_ITMODE_BYREFERENCE},
                          {"RAW", 3, RFCTYPE_CHAR, 8, ItCreate("RAW", 8, 0, 0), RFC_ITMODE_BYREFERENCE},
                          {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
    // The return code is not looked at, as any code is a valid end of the call. Both tables are
    // deleted and the handle closed either way.
    RfcCallReceive(h, "Z_ECHO", nullptr, importing, tables, nullptr);
    ItDelete(tables[0].ithandle);
    ItDelete(tables[1].ithandle);
    RfcClose(h);
  }
  // Comes before the join because a failed open may leave the partner still waiting in accept(),
  // and join() would then wait with it.
  listener.shutdown();
  partner.join();
  return 0;
}
