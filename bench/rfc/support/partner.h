// The partner side shared by the runtime benchmarks: a server that takes every logon, the empty
// call Z_NOP, the connect string of the benchmark user on loopback, and the raw 64-byte echo that
// round trips are measured against.
#ifndef VXBENCH_RFC_PARTNER_H
#define VXBENCH_RFC_PARTNER_H

#include <cstdint>
#include <string>

#include "rfc/server.h"
#include "socket.h"

namespace vxbench {

// Server options whose logon accepts every user.
rfc::ServerOptions AcceptEveryLogon();

// Z_NOP: the INT import I_VALUE comes back as the export E_VALUE.
void AddNopFunction(rfc::Server& server);

// The benchmark user's connect string to port on loopback, the logon checked at the open.
std::string LoopbackConnectString(uint16_t port);

// The raw baseline's message: 64 bytes, as large as an empty call.
constexpr size_t kRawMessage = 64;

// Reads exactly n bytes into buf; false when the peer ended or failed first.
bool ReadExactly(rfc::net::Socket& s, char* buf, size_t n);

// Sends every raw message back until the peer ends.
void ServeRawEcho(rfc::net::Socket& s);

// One raw message there and back through s; false when the echo is gone.
bool RawRoundTrip(rfc::net::Socket& s);

}  // namespace vxbench

#endif  // VXBENCH_RFC_PARTNER_H
