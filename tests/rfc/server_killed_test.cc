// A server process killed while a call waits: the caller gets RFC_CLOSED, not a hang.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "rfc/rfc.h"
#include "support/loopback.h"

namespace {

TEST(ServerKilled, TheWaitingCallEndsClosed) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Forked first thing, while this process has no other thread.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    rfctest::LoopbackServer server;
    const uint16_t port = server.port();
    if (write(fds[1], &port, sizeof port) != sizeof port) _exit(1);
    for (;;) pause();
  }
  // Closing the parent's own copy of the write end makes the read below see end of file, not a
  // hang, if the child dies before it has sent its port.
  close(fds[1]);
  uint16_t port = 0;
  ASSERT_EQ(read(fds[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  close(fds[0]);
  const std::string cs = "GWHOST=127.0.0.1 GWSERV=" + std::to_string(port) + " USER=ALICE PASSWD=secret LCHECK=1";
  const RFC_HANDLE h = rfctest::OpenOrFail(cs);
  int32_t ms = 60000;
  RFC_PARAMETER exporting[] = {{"I_MS", 4, RFCTYPE_INT, 4, &ms}, {nullptr, 0, 0, 0, nullptr}};
  ASSERT_EQ(RfcCall(h, "Z_SLOW", exporting, nullptr), RFC_OK);
  // Z_SLOW was told to wait 60000 ms, far past the 10 second deadline below, so an ordinary reply
  // cannot end the loop in place of the kill.
  EXPECT_EQ(RfcListen(h), RFC_RETRY);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  RFC_RC rc;
  // A dead connection counts as something to receive: RfcListen turns from RFC_RETRY to RFC_OK,
  // and the closure itself shows in RfcReceive.
  while ((rc = RfcListen(h)) == RFC_RETRY && std::chrono::steady_clock::now() < deadline) {
  }
  EXPECT_EQ(rc, RFC_OK);
  EXPECT_EQ(RfcReceive(h, nullptr, nullptr, nullptr), RFC_CLOSED);
  EXPECT_EQ(rfctest::LastErrorKey(), "RFC_CLOSED");
  EXPECT_EQ(RfcCleanupContext(h), RFC_CLOSED);
  RfcClose(h);
}

}  // namespace
