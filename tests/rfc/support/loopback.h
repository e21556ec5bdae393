// A server in the test process on an ephemeral loopback port, with users, tickets and a few
// function modules that exercise every value type, tables, exceptions and cancellation.
#ifndef VXRFC_TESTS_LOOPBACK_H
#define VXRFC_TESTS_LOOPBACK_H

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "frame.h"
#include "rfc/rfc.h"
#include "rfc/server.h"

namespace rfctest {

// Users: ALICE/secret (accepted), LOCKED/any (refused "user is locked"),
// NEWBIE/initial (initial password), OLDIE/expired (expired password): any new password of
// 6+ characters completes the logon.
// Tickets: "TICKET:<user>:<client>" is issued and accepted; anything else is refused.
class LoopbackServer {
 public:
  // tune may change the options (limits, timeouts) before the server starts.
  explicit LoopbackServer(rfc::SystemAttributes attributes = {},
                          const std::function<void(rfc::ServerOptions&)>& tune = {});
  ~LoopbackServer();

  uint16_t port() const { return server_->port(); }
  rfc::Server& server() { return *server_; }
  // "ASHOST=127.0.0.1 SYSNR=.." is not usable on an ephemeral port; GWHOST/GWSERV is.
  std::string connectString(const std::string& extra = "") const;

  std::atomic<int> cancelledCalls{0};
  std::atomic<int> cleanups{0};
  std::string lastNewPassword;

 private:
  std::unique_ptr<rfc::Server> server_;
};

// Opens a connection as ALICE and fails the test with the error record when that fails.
RFC_HANDLE OpenOrFail(const std::string& connect);
std::string LastErrorKey();
std::string LastErrorMessage();

// Installs the ECHO_STRUCT type of the client side and returns its handle: NAME CHAR 10, QTY INT,
// PRICE BCD 6/2, DAY DATE, RATE FLOAT.
RFC_TYPEHANDLE EchoStructType();

// One whole message of the wire protocol, as a peer writes it to the socket (the test fails when
// the body is too large for one).
std::string Message(rfc::wire::MessageType type, const std::string& body);

}  // namespace rfctest

#endif
