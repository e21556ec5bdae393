// The partner side shared by the runtime benchmarks: a server that takes every logon, the empty
// call Z_NOP, and the connect string of the benchmark user on loopback.
#ifndef VXBENCH_RFC_PARTNER_H
#define VXBENCH_RFC_PARTNER_H

#include <cstdint>
#include <string>

#include "rfc/server.h"

namespace vxbench {

// Server options whose logon accepts every user.
rfc::ServerOptions AcceptEveryLogon();

// Z_NOP: the INT import I_VALUE comes back as the export E_VALUE.
void AddNopFunction(rfc::Server& server);

// The benchmark user's connect string to port on loopback, the logon checked at the open.
std::string LoopbackConnectString(uint16_t port);

}  // namespace vxbench

#endif  // VXBENCH_RFC_PARTNER_H
