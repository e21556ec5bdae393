// Memory a client takes to receive one large value: the growth of its peak resident memory while
// RfcCallReceive takes a STRING of 48 MiB, against the value's own size. The partner runs in a
// child process, so that only the receiving side is counted.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "../figure.h"
#include "rfc/rfc.h"
#include "rfc/server.h"
#include "support/partner.h"

namespace {

// Shared by both processes: the child builds a value of this size, the parent checks the received
// length against it and uses it as the baseline.
constexpr size_t kValueBytes = size_t{48} << 20;

// The process's peak resident memory in bytes (VmHWM).
double PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The kernel gives the figure in kB, so "VmHWM:  2048 kB" yields 2048 * 1024 = 2097152; strtod
  // skips the blanks and stops at the unit. Without such a line the result is 0.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) * 1024.0;
  return 0;
}

[[noreturn]] void Partner(int portPipe) {
  rfc::ServerOptions o = vxbench::AcceptEveryLogon();
  rfc::Server server(o);
  rfc::Parameter out;
  out.name = "E_DATA";
  out.type = rfc::FieldType::kString;
  out.direction = rfc::Direction::kExport;
  server.addFunction({"Z_LARGE_VALUE", {out}, {}},
                     [](rfc::CallContext& ctx) { ctx.setExportingString("E_DATA", std::string(kValueBytes, 'v')); });
  server.start();
  const uint16_t port = server.port();
  // Written only after start(), so the parent's blocking read also serves as the wait for a server
  // that can be reached.
  if (write(portPipe, &port, sizeof port) != static_cast<ssize_t>(sizeof port)) std::_Exit(1);
  // Never returning keeps server alive on this stack; the loop is needed because pause() comes
  // back after a handled signal.
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "usage: bench_receive_memory\n"
        "Growth of the client's peak resident memory while it receives one STRING of 48 MiB, against\n"
        "the value's size.\n");
    return 0;
  }
  int pipefd[2];
  if (pipe(pipefd) != 0) return 1;
  const pid_t child = fork();  // before any thread of this process exists
  if (child == 0) {
    close(pipefd[0]);
    Partner(pipefd[1]);
  }
  // With the parent's copy of the write end closed, a child that dies early makes the read below
  // return 0 instead of blocking forever.
  close(pipefd[1]);
  uint16_t port = 0;
  if (read(pipefd[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) {
    std::fprintf(stderr, "bench_receive_memory: the partner process did not start\n");
    return 1;
  }
  int status = 0;
  const std::string cs = vxbench::LoopbackConnectString(port);
  RFC_ERROR_INFO_EX e{};
  const RFC_HANDLE h = RfcOpenEx(cs.c_str(), &e);
  if (h == 0) {
    std::fprintf(stderr, "bench_receive_memory: open failed: %s\n", e.message);
    status = 1;
  } else {
    // Taken after the logon, so the cost of opening the connection is not counted. The peak never
    // falls, so the difference shows only what the call needs beyond the earlier peak.
    const double before = PeakResidentBytes();
    char* received = nullptr;
    RFC_PARAMETER importing[] = {{"E_DATA", 6, RFCTYPE_STRING, 0, &received}, {nullptr, 0, 0, 0, nullptr}};
    const RFC_RC rc = RfcCallReceive(h, "Z_LARGE_VALUE", nullptr, importing, nullptr, nullptr);
    const double growth = PeakResidentBytes() - before;
    // strlen can stand for the length because the value is all 'v', with no zero byte inside.
    if (rc != RFC_OK || received == nullptr || std::strlen(received) != kValueBytes) {
      std::fprintf(stderr, "bench_receive_memory: the call failed (%d)\n", static_cast<int>(rc));
      status = 1;
    } else {
      vxbench::PrintFigureLine("peak memory growth receiving a 48 MiB STRING (baseline: the value's size)",
                               growth / 1048576.0, kValueBytes / 1048576.0, "MiB", 1);
    }
    RfcFreeString(reinterpret_cast<unsigned char*>(received));
    RfcClose(h);
  }
  // The child waits in an endless loop, so it has to be killed; waitpid then reaps it.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return status;
}
