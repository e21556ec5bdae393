// Receiving a table of 1,000,000 rows of 1,000 bytes against a raw TCP bulk transfer of the same
// bytes, both from a server in a child process on loopback and measured in the same run. Also
// reports this process's peak resident memory against the table's size.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "../figure.h"
#include "rfc/rfc.h"
#include "rfc/server.h"
#include "socket.h"
#include "support/bulk_table.h"
#include "support/partner.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kRowLength = vxbench::kBulkRowLength;

// The child: the RFC server and a raw sender; writes both ports to the pipe, then serves.
[[noreturn]] void Child(int fd, size_t rows) {
  rfc::ServerOptions o = vxbench::AcceptEveryLogon();
  rfc::Server server(o);
  vxbench::AddBulkFunction(server, rows);
  server.start();
  std::string error;
  rfc::net::Listener raw = rfc::net::Listener::Listen("127.0.0.1", 0, &error);
  const uint16_t ports[2] = {server.port(), raw.port()};
  if (write(fd, ports, sizeof ports) != sizeof ports) _exit(1);
  close(fd);
  // The same bytes twice: into the parent's reused buffer, then into fresh memory.
  std::string chunk(256 * 1024, 'x');
  for (int pass = 0; pass < 2; ++pass) {
    rfc::net::Socket s = raw.accept();
    uint64_t left = static_cast<uint64_t>(rows) * kRowLength;
    while (left > 0) {
      const size_t n = left < chunk.size() ? static_cast<size_t>(left) : chunk.size();
      if (!s.sendAll(std::string_view(chunk.data(), n), &error)) break;
      left -= n;
    }
  }
  for (;;) pause();  // serves calls until the parent ends it
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "usage: bench_table_receive [rows]\n"
        "Receives rows of 1,000 bytes (default 1,000,000) and compares with raw TCP bulk transfer.\n");
    return 0;
  }
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  if (rows < 1) {
    std::fprintf(stderr, "bench_table_receive: rows must be a positive number, got '%s'\n", argv[1]);
    return 2;
  }
  int pipefd[2];
  if (pipe(pipefd) != 0) return 1;
  const pid_t child = fork();  // before any thread of this process exists
  if (child == 0) {
    close(pipefd[0]);
    Child(pipefd[1], static_cast<size_t>(rows));
  }
  close(pipefd[1]);
  uint16_t ports[2];
  if (read(pipefd[0], ports, sizeof ports) != sizeof ports) {
    std::fprintf(stderr, "bench_table_receive: the server process did not start\n");
    return 1;
  }
  const double bytes = static_cast<double>(rows) * kRowLength;

  // Baseline: the same bytes over a raw socket into one reused buffer.
  std::string error;
  rfc::net::Socket raw = rfc::net::Socket::Connect("127.0.0.1", ports[1], std::chrono::seconds(5), &error);
  std::string buffer(512 * 1024, '\0');
  double received = 0;
  const auto r0 = Clock::now();
  while (received < bytes) {
    const long n = raw.readSome(buffer.data(), buffer.size());
    if (n <= 0) break;
    received += static_cast<double>(n);
  }
  const double rawRate = received / Seconds(Clock::now() - r0) / 1e6;
  raw.close();

  const std::string cs = vxbench::LoopbackConnectString(ports[0]);
  RFC_ERROR_INFO_EX e{};
  const RFC_HANDLE h = RfcOpenEx(cs.c_str(), &e);
  if (h == 0) {
    std::fprintf(stderr, "bench_table_receive: open failed: %s\n", e.message);
    return 1;
  }
  const RFC_TYPE_ELEMENT elements[] = {{"NO", RFCTYPE_INT, 4, 0}, {"LINE", RFCTYPE_CHAR, kRowLength - 4, 0}};
  RFC_TYPEHANDLE type = 0;
  RfcInstallStructure("LINE1000", elements, 2, &type);
  RFC_TABLE tables[] = {{"LINES", 5, type, kRowLength, nullptr, RFC_ITMODE_BYREFERENCE},
                        {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
  if (RfcCall(h, "Z_BULK", nullptr, tables) != RFC_OK) return 1;
  while (RfcListen(h) == RFC_RETRY) {
  }
  // From the first byte of the reply: the server's time to build its table is not ours.
  const auto t0 = Clock::now();
  if (RfcReceive(h, nullptr, tables, nullptr) != RFC_OK) {
    RfcLastErrorEx(&e);
    std::fprintf(stderr, "bench_table_receive: receive failed: %s\n", e.message);
    return 1;
  }
  const double rfcRate = bytes / Seconds(Clock::now() - t0) / 1e6;
  if (ItFill(tables[0].ithandle) != static_cast<unsigned>(rows)) {
    std::fprintf(stderr, "bench_table_receive: %u rows arrived, %ld expected\n", ItFill(tables[0].ithandle), rows);
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peakMb = static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
  ItDelete(tables[0].ithandle);
  RfcClose(h);

  // Baseline in fresh memory of the table's size, as the table itself is: its page faults count.
  // After the peak was taken, so that this buffer does not count there.
  raw = rfc::net::Socket::Connect("127.0.0.1", ports[1], std::chrono::seconds(5), &error);
  std::unique_ptr<char[]> fresh(new char[static_cast<size_t>(bytes)]);
  size_t freshReceived = 0;
  const auto f0 = Clock::now();
  while (freshReceived < static_cast<size_t>(bytes)) {
    const long n = raw.readSome(fresh.get() + freshReceived, static_cast<size_t>(bytes) - freshReceived);
    if (n <= 0) break;
    freshReceived += static_cast<size_t>(n);
  }
  const double freshRate = static_cast<double>(freshReceived) / Seconds(Clock::now() - f0) / 1e6;
  raw.close();
  fresh.reset();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  const std::string figure =
      "table receive rate (" + std::to_string(rows) + " rows of " + std::to_string(kRowLength) + " bytes)";
  vxbench::PrintFigureLine(figure.c_str(), rfcRate, rawRate, "MB/s", 0);
  vxbench::PrintFigureLine("peak resident memory", peakMb, bytes / 1e6, "MB", 0);
  const std::string freshFigure = "table receive rate (" + std::to_string(rows) + " rows of " +
                                  std::to_string(kRowLength) +
                                  " bytes; baseline: raw TCP into fresh memory of the table's size)";
  vxbench::PrintFigureLine(freshFigure.c_str(), rfcRate, freshRate, "MB/s", 0);
  return 0;
}
