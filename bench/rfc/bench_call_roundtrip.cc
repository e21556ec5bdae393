// Round trip of a call whose handler returns at once, against a raw TCP round trip of 64 bytes,
// both on loopback and measured in the same run (medians).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../figure.h"
#include "rfc/rfc.h"
#include "rfc/server.h"
#include "socket.h"
#include "support/partner.h"

namespace {

using Clock = std::chrono::steady_clock;

double MedianUs(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double RawRoundTripUs(int rounds) {
  std::string error;
  rfc::net::Listener listener = rfc::net::Listener::Listen("127.0.0.1", 0, &error);
  std::thread echo([&] {
    rfc::net::Socket s = listener.accept();
    char buf[64];
    for (;;) {
      size_t got = 0;
      while (got < sizeof buf) {
        const long n = s.readSome(buf + got, sizeof buf - got);
        if (n <= 0) return;
        got += static_cast<size_t>(n);
      }
      if (!s.sendAll(std::string_view(buf, sizeof buf), &error)) return;
    }
  });
  rfc::net::Socket c = rfc::net::Socket::Connect("127.0.0.1", listener.port(), std::chrono::seconds(5), &error);
  char msg[64] = {};
  std::vector<double> us;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    c.sendAll(std::string_view(msg, sizeof msg), &error);
    size_t got = 0;
    while (got < sizeof msg) got += static_cast<size_t>(c.readSome(msg + got, sizeof msg - got));
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  c.close();
  echo.join();
  return MedianUs(us);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "usage: bench_call_roundtrip [rounds]\n"
        "Round trip of an empty call against a raw 64-byte TCP round trip on loopback.\n");
    return 0;
  }
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
  if (rounds < 10) {
    std::fprintf(stderr, "bench_call_roundtrip: rounds must be at least 10, got '%s'\n", argv[1]);
    return 2;
  }
  rfc::ServerOptions o = vxbench::AcceptEveryLogon();
  rfc::Server server(o);
  vxbench::AddNopFunction(server);
  server.start();
  const std::string cs = vxbench::LoopbackConnectString(server.port());
  RFC_ERROR_INFO_EX e{};
  const RFC_HANDLE h = RfcOpenEx(cs.c_str(), &e);
  if (h == 0) {
    std::fprintf(stderr, "bench_call_roundtrip: open failed: %s\n", e.message);
    return 1;
  }
  int32_t value = 0, result = 0;
  RFC_PARAMETER exporting[] = {{"I_VALUE", 7, RFCTYPE_INT, 4, &value}, {nullptr, 0, 0, 0, nullptr}};
  RFC_PARAMETER importing[] = {{"E_VALUE", 7, RFCTYPE_INT, 4, &result}, {nullptr, 0, 0, 0, nullptr}};
  std::vector<double> callUs, pollUs;
  for (int i = 0; i < rounds + rounds / 10; ++i) {
    value = i;
    const auto t0 = Clock::now();
    if (RfcCallReceive(h, "Z_NOP", exporting, importing, nullptr, nullptr) != RFC_OK || result != i) {
      std::fprintf(stderr, "bench_call_roundtrip: call %d failed\n", i);
      return 1;
    }
    if (i >= rounds / 10) callUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  // The way the library calls: send, poll, receive.
  for (int i = 0; i < rounds; ++i) {
    value = i;
    const auto t0 = Clock::now();
    RfcCall(h, "Z_NOP", exporting, nullptr);
    while (RfcListen(h) == RFC_RETRY) {
    }
    if (RfcReceive(h, importing, nullptr, nullptr) != RFC_OK) return 1;
    pollUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  RfcClose(h);
  server.stop();
  const double raw = RawRoundTripUs(rounds);
  const double call = MedianUs(callUs), polled = MedianUs(pollUs);
  vxbench::PrintFigureLine("call round trip (RfcCallReceive, median)", call, raw, "us", 1);
  vxbench::PrintFigureLine("call round trip (RfcCall+RfcListen+RfcReceive, median)", polled, raw, "us", 1);
  return 0;
}
