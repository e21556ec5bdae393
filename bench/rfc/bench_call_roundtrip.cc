// Round trip of a call whose handler returns at once, against a raw TCP round trip of 64 bytes,
// both on loopback and measured in the same run, in alternating blocks (medians).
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

// A raw TCP echo of 64 bytes on loopback, kept open while the calls are measured.
class RawEcho {
 public:
  RawEcho() {
    std::string error;
    listener_ = rfc::net::Listener::Listen("127.0.0.1", 0, &error);
    echo_ = std::thread([this] {
      rfc::net::Socket s = listener_.accept();
      vxbench::ServeRawEcho(s);
    });
    client_ = rfc::net::Socket::Connect("127.0.0.1", listener_.port(), std::chrono::seconds(5), &error);
  }
  ~RawEcho() {
    client_.close();
    echo_.join();
  }
  // One round trip in microseconds; negative when the echo is gone.
  double roundTripUs() {
    const auto t0 = Clock::now();
    if (!vxbench::RawRoundTrip(client_)) return -1;
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }

 private:
  rfc::net::Listener listener_;
  std::thread echo_;
  rfc::net::Socket client_;
};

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
  RawEcho raw;
  std::vector<double> rawUs, callUs, pollUs;
  // Blocks of each kind in turn, so that a drift of the machine touches all three alike; the
  // first block of each is warm-up.
  constexpr int kBlocks = 20;
  const int block = std::max(1, rounds / kBlocks);
  for (int b = 0; b <= kBlocks; ++b) {
    const bool counted = b > 0;
    for (int i = 0; i < block; ++i) {
      const double us = raw.roundTripUs();
      if (us < 0) {
        std::fprintf(stderr, "bench_call_roundtrip: the raw echo failed\n");
        return 1;
      }
      if (counted) rawUs.push_back(us);
    }
    for (int i = 0; i < block; ++i) {
      value = b * block + i;
      const auto t0 = Clock::now();
      if (RfcCallReceive(h, "Z_NOP", exporting, importing, nullptr, nullptr) != RFC_OK || result != value) {
        std::fprintf(stderr, "bench_call_roundtrip: call %d failed\n", value);
        return 1;
      }
      if (counted) callUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    // The way the library calls: send, poll, receive.
    for (int i = 0; i < block; ++i) {
      value = b * block + i;
      const auto t0 = Clock::now();
      RfcCall(h, "Z_NOP", exporting, nullptr);
      while (RfcListen(h) == RFC_RETRY) {
      }
      if (RfcReceive(h, importing, nullptr, nullptr) != RFC_OK) return 1;
      if (counted) pollUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
  }
  RfcClose(h);
  server.stop();
  const double rawMedian = MedianUs(rawUs);
  const double call = MedianUs(callUs), polled = MedianUs(pollUs);
  vxbench::PrintFigureLine("call round trip (RfcCallReceive, median)", call, rawMedian, "us", 1);
  vxbench::PrintFigureLine("call round trip (RfcCall+RfcListen+RfcReceive, median)", polled, rawMedian, "us", 1);
  return 0;
}
