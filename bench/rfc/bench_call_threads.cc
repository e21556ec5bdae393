// Calls per second with 1, 4 and 16 threads, one connection each, of a call whose handler returns at
// once, against a raw TCP echo of 64 bytes with as many threads and connections; both on loopback
// and measured in the same run.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "rfc/rfc.h"
#include "rfc/server.h"
#include "socket.h"
#include "support/partner.h"

namespace {

using Clock = std::chrono::steady_clock;
// Measures two loads with the same CallsPerSecond loop, first raw echoes and then RFC calls, for
// each thread count. main opens one socket and one handle per thread before the clock starts, and
// the thread number passed to the body selects the connection, so no two threads share one. The
// loads run one after the other and do not compete for the processor. Six measurements of 700 ms
// make a full run last at least 4.2 s.
constexpr auto kRunTime = std::chrono::milliseconds(700);

// Runs body(thread) on n threads for kRunTime; the calls per second of all threads together.
template <class Body>
double CallsPerSecond(int n, Body body) {
  std::atomic<bool> stop{false};
  std::atomic<long> calls{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < n; ++t) {
    // t is captured by value because the loop goes on changing it; the other captures are
    // references, valid because all threads are joined before the function returns.
    threads.emplace_back([&, t] {
      // Counted locally and added once at the end, so the threads do not contend for the shared
      // counter while they are measured.
      long mine = 0;
      while (!stop.load(std::memory_order_relaxed) && body(t)) ++mine;
      calls += mine;
    });
  }
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(kRunTime);  // the measuring period itself, not a wait for an event
  stop = true;
  for (std::thread& th : threads) th.join();
  // The clock is read after the joins, so calls still under way when stop was set count in both
  // the number and the time. 70000 calls in 0.7 s give 100000 per second.
  return static_cast<double>(calls.load()) / std::chrono::duration<double>(Clock::now() - t0).count();
}

// A raw echo server: a thread per connection sending back every 64 bytes it reads.
class RawEchoServer {
 public:
  RawEchoServer() {
    std::string error;
    listener_ = rfc::net::Listener::Listen("127.0.0.1", 0, &error);
    acceptor_ = std::thread([this] {
      for (;;) {
        rfc::net::Socket s = listener_.accept();
        // The destructor's shutdown of the listener makes accept return an invalid socket, which
        // ends this thread.
        if (!s.valid()) return;
        peers_.emplace_back([sock = std::move(s)]() mutable { vxbench::ServeRawEcho(sock); });
      }
    });
  }
  // The acceptor is joined first, so peers_ can no longer grow while it is walked.
  ~RawEchoServer() {
    listener_.shutdown();
    acceptor_.join();
    for (std::thread& t : peers_) t.join();
  }
  uint16_t port() const { return listener_.port(); }

 private:
  rfc::net::Listener listener_;
  std::thread acceptor_;
  // Filled by the acceptor thread alone and read after its join, so it needs no lock. Finished
  // threads stay in it until the destructor: 1 + 4 + 16 = 21 after a full run.
  std::vector<std::thread> peers_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0;
    std::fprintf(help ? stdout : stderr,
                 "usage: bench_call_threads\n"
                 "Calls per second of an empty call with 1, 4 and 16 threads, one connection each, against a\n"
                 "raw 64-byte TCP echo with as many threads and connections.\n");
    return help ? 0 : 2;
  }
  rfc::ServerOptions o = vxbench::AcceptEveryLogon();
  rfc::Server server(o);
  vxbench::AddNopFunction(server);
  server.start();
  RawEchoServer raw;
  const std::string cs = vxbench::LoopbackConnectString(server.port());

  int status = 0;
  for (const int n : {1, 4, 16}) {
    std::vector<RFC_HANDLE> handles;
    std::vector<rfc::net::Socket> sockets;
    for (int t = 0; t < n; ++t) {
      // Zeroed so that the message below is an empty string when the raw connection failed and the
      // RFC one did not.
      RFC_ERROR_INFO_EX e{};
      handles.push_back(RfcOpenEx(cs.c_str(), &e));
      std::string error;
      sockets.push_back(rfc::net::Socket::Connect("127.0.0.1", raw.port(), std::chrono::seconds(5), &error));
      if (handles.back() == 0 || !sockets.back().valid()) {
        std::fprintf(stderr, "bench_call_threads: cannot connect: %s %s\n", e.message, error.c_str());
        return 1;
      }
    }
    const double rawRate =
        CallsPerSecond(n, [&](int t) { return vxbench::RawRoundTrip(sockets[static_cast<size_t>(t)]); });
    std::atomic<bool> failed{false};
    const double rfcRate = CallsPerSecond(n, [&](int t) {
      // result starts at -1, which no thread number equals, so an answer that leaves E_VALUE unset
      // counts as a failure.
      int32_t value = t, result = -1;
      RFC_PARAMETER exporting[] = {{"I_VALUE", 7, RFCTYPE_INT, 4, &value}, {nullptr, 0, 0, 0, nullptr}};
      RFC_PARAMETER importing[] = {{"E_VALUE", 7, RFCTYPE_INT, 4, &result}, {nullptr, 0, 0, 0, nullptr}};
      if (RfcCallReceive(handles[static_cast<size_t>(t)], "Z_NOP", exporting, importing, nullptr, nullptr) != RFC_OK ||
          result != t) {
        failed = true;
        return false;
      }
      return true;
    });
    for (RFC_HANDLE h : handles) RfcClose(h);
    for (rfc::net::Socket& s : sockets) s.close();
    // A failing thread stops early and would lower the rate, so no figure is printed for this
    // count; the remaining counts still run, and the exit status is 1.
    if (failed) {
      std::fprintf(stderr, "bench_call_threads: a call failed with %d threads\n", n);
      status = 1;
      continue;
    }
    std::printf(
        "calls per second, %d thread%s (baseline: raw TCP echoes per second): %.0f /s; baseline: %.0f /s; "
        "ratio: %.2f\n",
        n, n == 1 ? "" : "s", rfcRate, rawRate, rawRate > 0 ? rfcRate / rawRate : 0.0);
  }
  server.stop();
  return status;
}
