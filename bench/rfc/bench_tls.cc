// A call's round trip and a table's receive rate over TLS (SNC_MODE=1) against clear TCP, both
// to the same server in a child process on loopback and measured in the same run. The test CA
// is made by scripts/make-test-ca into a scratch folder that is removed at the end.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../figure.h"
#include "rfc/rfc.h"
#include "rfc/server.h"
#include "support/bulk_table.h"
#include "support/partner.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kRowLength = 1000;

[[noreturn]] void Child(int fd, const std::string& ca, size_t rows) {
  rfc::ServerOptions o = vxbench::AcceptEveryLogon();
  o.tls.certificateFile = ca + "/server.crt";
  o.tls.keyFile = ca + "/server.key";
  rfc::Server server(o);
  vxbench::AddNopFunction(server);
  vxbench::AddBulkFunction(server, rows);
  try {
    server.start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_tls: the server did not start: %s\n", e.what());
    _exit(1);
  }
  const uint16_t port = server.port();
  if (write(fd, &port, sizeof port) != sizeof port) _exit(1);
  close(fd);
  for (;;) pause();  // serves calls until the parent ends it
}

double MedianUs(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

RFC_HANDLE Open(const std::string& cs) {
  RFC_ERROR_INFO_EX e{};
  const RFC_HANDLE h = RfcOpenEx(cs.c_str(), &e);
  if (h == 0) std::fprintf(stderr, "bench_tls: open failed: %s\n", e.message);
  return h;
}

// Adds the round trips of rounds empty calls, in microseconds, to us; false on failure.
bool RoundTrips(RFC_HANDLE h, int rounds, std::vector<double>* us) {
  int32_t value = 0, result = 0;
  RFC_PARAMETER exporting[] = {{"I_VALUE", 7, RFCTYPE_INT, 4, &value}, {nullptr, 0, 0, 0, nullptr}};
  RFC_PARAMETER importing[] = {{"E_VALUE", 7, RFCTYPE_INT, 4, &result}, {nullptr, 0, 0, 0, nullptr}};
  for (int i = 0; i < rounds; ++i) {
    value = i;
    const auto t0 = Clock::now();
    if (RfcCallReceive(h, "Z_NOP", exporting, importing, nullptr, nullptr) != RFC_OK || result != i) return false;
    us->push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  return true;
}

// MB/s from the first byte of the reply to its last row; negative on failure.
double TableRate(RFC_HANDLE h, long rows) {
  const RFC_TYPE_ELEMENT elements[] = {{"NO", RFCTYPE_INT, 4, 0}, {"LINE", RFCTYPE_CHAR, kRowLength - 4, 0}};
  RFC_TYPEHANDLE type = 0;
  RfcInstallStructure("LINE1000", elements, 2, &type);
  RFC_TABLE tables[] = {{"LINES", 5, type, kRowLength, nullptr, RFC_ITMODE_BYREFERENCE},
                        {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
  if (RfcCall(h, "Z_BULK", nullptr, tables) != RFC_OK) return -1;
  while (RfcListen(h) == RFC_RETRY) {
  }
  const auto t0 = Clock::now();
  if (RfcReceive(h, nullptr, tables, nullptr) != RFC_OK) return -1;
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const bool complete = ItFill(tables[0].ithandle) == static_cast<unsigned>(rows);
  ItDelete(tables[0].ithandle);
  return complete ? static_cast<double>(rows) * kRowLength / seconds / 1e6 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "usage: bench_tls [rounds [rows]]\n"
        "Call round trip (default 20,000 rounds) and table receive (default 300,000 rows of 1,000\n"
        "bytes) over TLS against clear TCP, to one server on loopback.\n");
    return 0;
  }
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
  const long rows = argc > 2 ? std::atol(argv[2]) : 300000;
  if (rounds < 10 || rows < 1) {
    std::fprintf(stderr, "bench_tls: rounds must be at least 10 and rows at least 1\n");
    return 2;
  }
  std::string scratch = (std::filesystem::temp_directory_path() / "vxbench-tls-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) return 1;
  const std::string ca = scratch + "/ca";
  const std::string make = std::string("'") + VXBENCH_SOURCE_DIR + "/scripts/make-test-ca' '" + ca + "'";
  int status = std::system(make.c_str()) == 0 ? 0 : 1;
  int pipefd[2];
  if (status != 0 || pipe(pipefd) != 0) {
    std::fprintf(stderr, "bench_tls: no test CA\n");
    std::filesystem::remove_all(scratch);
    return 1;
  }
  const pid_t child = fork();  // before any thread of this process exists
  if (child == 0) {
    close(pipefd[0]);
    Child(pipefd[1], ca, static_cast<size_t>(rows));
  }
  close(pipefd[1]);
  uint16_t port = 0;
  if (read(pipefd[0], &port, sizeof port) != sizeof port) status = 1;
  double clearUs = -1, tlsUs = -1, clearRate = -1, tlsRate = -1;
  if (status == 0) {
    const std::string base = vxbench::LoopbackConnectString(port);
    const RFC_HANDLE clear = Open(base);
    const RFC_HANDLE secure = Open(base + " SNC_MODE=1 SNC_PARTNERNAME=p:CN=localhost SNC_TRUST=" + ca + "/ca.crt");
    if (clear != 0 && secure != 0) {
      // Blocks of each in turn, so that a drift of the machine touches both alike; the first
      // block of each is warm-up.
      constexpr int kBlocks = 20;
      const int block = std::max(1, rounds / kBlocks);
      std::vector<double> c, s, warm;
      bool ok = RoundTrips(clear, block, &warm) && RoundTrips(secure, block, &warm);
      for (int b = 0; b < kBlocks && ok; ++b) ok = RoundTrips(clear, block, &c) && RoundTrips(secure, block, &s);
      if (!ok) status = 1;
      clearUs = ok ? MedianUs(c) : -1;
      tlsUs = ok ? MedianUs(s) : -1;
      clearRate = TableRate(clear, rows);
      tlsRate = TableRate(secure, rows);
      if (std::min({clearUs, tlsUs, clearRate, tlsRate}) < 0) status = 1;
    } else {
      status = 1;
    }
    RfcClose(clear);
    RfcClose(secure);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  std::filesystem::remove_all(scratch);
  if (status != 0) {
    std::fprintf(stderr, "bench_tls: a call failed\n");
    return 1;
  }
  vxbench::PrintFigureLine("call round trip over TLS (RfcCallReceive, median; target ratio <= 1.5)", tlsUs, clearUs,
                           "us", 1);
  const std::string figure = "table receive rate over TLS (" + std::to_string(rows) + " rows of " +
                             std::to_string(kRowLength) + " bytes; target ratio >= 0.7)";
  vxbench::PrintFigureLine(figure.c_str(), tlsRate, clearRate, "MB/s", 0);
  return 0;
}
