// Echo of one value through the runtime (a STRING parameter there and back) against raw TCP of the
// same bytes, and against a gRPC echo (unary, one message per value) where the benchmark was built
// with it, at 64 B, 4 KiB, 64 KiB, 1 MiB and 16 MiB; then bulk data: a table of 1,000-byte rows
// received through the runtime against the same bytes streamed by gRPC. All servers run in this
// process on loopback and are measured in the same run (medians), the runtime and raw TCP in turns.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rfc/rfc.h"
#include "rfc/server.h"
#include "socket.h"
#include "support/bulk_table.h"
#include "support/partner.h"

#ifdef VXBENCH_WITH_GRPC
#include "grpc/grpc_peer.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using vxbench::kBulkRowLength;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

int Rounds(size_t bytes) { return bytes >= (1u << 20) ? 9 : bytes >= (64u << 10) ? 200 : 2000; }

// Medians of one round trip: at least 5 rounds, more for small values, the first tenth not
// counted.
template <class Fn>
double MedianUs(size_t bytes, Fn roundTrip) {
  const int rounds = Rounds(bytes);
  std::vector<double> us;
  for (int i = 0; i < rounds + rounds / 10; ++i) {
    const auto t0 = Clock::now();
    if (!roundTrip()) return 0.0;
    if (i >= rounds / 10) us.push_back(Us(Clock::now() - t0));
  }
  return Median(us);
}

// The same for two round trips taken in turns, each first every other round, so that a change
// of this shared machine's load meets both alike. Zero for both when either fails. A 16 MiB round
// lasts about as long as the pause after which the server gives back the memory of a large
// message, so those are not taken in turns: the second would be measured after such a pause.
template <class A, class B>
std::pair<double, double> MedianUsInTurns(size_t bytes, A a, B b) {
  if (bytes >= (16u << 20)) return {MedianUs(bytes, a), MedianUs(bytes, b)};
  const int rounds = Rounds(bytes);
  std::vector<double> usA, usB;
  for (int i = 0; i < rounds + rounds / 10; ++i) {
    double ta = 0, tb = 0;
    for (int k = 0; k < 2; ++k) {
      const bool first = (k == 0) == (i % 2 == 0);
      const auto t0 = Clock::now();
      if (!(first ? a() : b())) return {0.0, 0.0};
      (first ? ta : tb) = Us(Clock::now() - t0);
    }
    if (i >= rounds / 10) {
      usA.push_back(ta);
      usB.push_back(tb);
    }
  }
  return {Median(usA), Median(usB)};
}

// A raw echo peer: a 4-byte length, then that many bytes, sent back as they are.
class RawEcho {
 public:
  RawEcho() {
    std::string error;
    listener_ = rfc::net::Listener::Listen("127.0.0.1", 0, &error);
    thread_ = std::thread([this] {
      rfc::net::Socket s = listener_.accept();
      std::string buf;
      std::string error;
      for (;;) {
        uint32_t n = 0;
        if (!vxbench::ReadExactly(s, reinterpret_cast<char*>(&n), sizeof n)) return;
        buf.resize(n);
        if (!vxbench::ReadExactly(s, &buf[0], n) || !s.sendAll(buf, &error)) return;
      }
    });
    client_ = rfc::net::Socket::Connect("127.0.0.1", listener_.port(), std::chrono::seconds(5), &error);
  }
  ~RawEcho() {
    client_.close();
    thread_.join();
  }
  bool echo(const std::string& value, std::string* reply) {
    std::string error;
    const uint32_t n = static_cast<uint32_t>(value.size());
    if (!client_.sendPair(std::string_view(reinterpret_cast<const char*>(&n), sizeof n), value, &error)) return false;
    reply->resize(value.size());
    return vxbench::ReadExactly(client_, &(*reply)[0], reply->size());
  }

 private:
  rfc::net::Listener listener_;
  rfc::net::Socket client_;
  std::thread thread_;
};

void Report(const std::string& figure, double value, double baseline, const char* unit) {
  std::printf("%s: %.1f %s; baseline: %.1f %s; ratio: %.2f\n", figure.c_str(), value, unit, baseline, unit,
              baseline > 0 ? value / baseline : 0.0);
}

std::string SizeName(size_t bytes) {
  if (bytes >= (1u << 20)) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10)) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " B";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "usage: bench_echo [bulk-rows]\n"
        "Echo of one value through the runtime against raw TCP%s at 64 B to 16 MiB, and a table of\n"
        "1,000-byte rows (default 262144 rows) received through the runtime%s.\n",
#ifdef VXBENCH_WITH_GRPC
        " and a gRPC echo", " against the same bytes streamed by gRPC"
#else
        " (built without gRPC)", ""
#endif
    );
    return 0;
  }
  const long rows = argc > 1 ? std::atol(argv[1]) : 262144;
  if (rows < 1) {
    std::fprintf(stderr, "bench_echo: bulk-rows must be a positive number, got '%s'\n", argv[1]);
    return 2;
  }

  rfc::ServerOptions o = vxbench::AcceptEveryLogon();
  rfc::Server server(o);
  rfc::Parameter in;
  in.name = "I_DATA";
  in.type = rfc::FieldType::kString;
  rfc::Parameter out = in;
  out.name = "E_DATA";
  out.direction = rfc::Direction::kExport;
  server.addFunction({"Z_ECHO", {in, out}, {}},
                     [](rfc::CallContext& ctx) { ctx.setExportingString("E_DATA", ctx.importingString("I_DATA")); });
  vxbench::AddBulkFunction(server, static_cast<size_t>(rows));
  server.start();
  const std::string cs = vxbench::LoopbackConnectString(server.port());
  RFC_ERROR_INFO_EX e{};
  const RFC_HANDLE h = RfcOpenEx(cs.c_str(), &e);
  if (h == 0) {
    std::fprintf(stderr, "bench_echo: open failed: %s\n", e.message);
    return 1;
  }
  RawEcho raw;
#ifdef VXBENCH_WITH_GRPC
  vxbench::GrpcPeer grpc;
#endif

  int status = 0;
  for (const size_t bytes : {size_t{64}, size_t{4} << 10, size_t{64} << 10, size_t{1} << 20, size_t{16} << 20}) {
    const std::string value(bytes, 'v');
    std::string reply;
    char* sent = const_cast<char*>(value.c_str());
    const auto [rawUs, rfcUs] = MedianUsInTurns(bytes, [&] { return raw.echo(value, &reply); }, [&] {
      char* received = nullptr;
      RFC_PARAMETER exporting[] = {{"I_DATA", 6, RFCTYPE_STRING, 0, &sent}, {nullptr, 0, 0, 0, nullptr}};
      RFC_PARAMETER importing[] = {{"E_DATA", 6, RFCTYPE_STRING, 0, &received}, {nullptr, 0, 0, 0, nullptr}};
      const bool ok = RfcCallReceive(h, "Z_ECHO", exporting, importing, nullptr, nullptr) == RFC_OK &&
                      received != nullptr && std::strlen(received) == bytes;
      RfcFreeString(reinterpret_cast<unsigned char*>(received));
      return ok;
    });
    if (rawUs == 0.0 || rfcUs == 0.0) {
      std::fprintf(stderr, "bench_echo: the echo of %s failed\n", SizeName(bytes).c_str());
      status = 1;
      continue;
    }
    Report("runtime echo of " + SizeName(bytes) + " (baseline: raw TCP echo)", rfcUs, rawUs, "us");
#ifdef VXBENCH_WITH_GRPC
    const double grpcUs = MedianUs(bytes, [&] { return grpc.echo(value, &reply); });
    Report("runtime echo of " + SizeName(bytes) + " (baseline: gRPC unary echo)", rfcUs, grpcUs, "us");
#endif
  }

  // Bulk: the whole table from the first byte of the reply, against the gRPC stream of the same bytes.
  const RFC_TYPE_ELEMENT elements[] = {{"NO", RFCTYPE_INT, 4, 0}, {"LINE", RFCTYPE_CHAR, kBulkRowLength - 4, 0}};
  RFC_TYPEHANDLE type = 0;
  RfcInstallStructure("LINE1000", elements, 2, &type);
  RFC_TABLE tables[] = {{"LINES", 5, type, kBulkRowLength, nullptr, RFC_ITMODE_BYREFERENCE},
                        {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
  const double bytes = static_cast<double>(rows) * kBulkRowLength;
  if (RfcCall(h, "Z_BULK", nullptr, tables) != RFC_OK) return 1;
  while (RfcListen(h) == RFC_RETRY) {
  }
  const auto t0 = Clock::now();
  if (RfcReceive(h, nullptr, tables, nullptr) != RFC_OK || ItFill(tables[0].ithandle) != static_cast<unsigned>(rows)) {
    std::fprintf(stderr, "bench_echo: the table receive failed\n");
    return 1;
  }
  const double rfcRate = bytes / (Us(Clock::now() - t0) / 1e6) / 1e6;
  ItDelete(tables[0].ithandle);
#ifdef VXBENCH_WITH_GRPC
  const auto g0 = Clock::now();
  const uint64_t streamed = grpc.bulk(static_cast<uint64_t>(bytes), 64 * 1024);
  const double grpcRate = static_cast<double>(streamed) / (Us(Clock::now() - g0) / 1e6) / 1e6;
  if (streamed != static_cast<uint64_t>(bytes)) {
    std::fprintf(stderr, "bench_echo: the gRPC stream delivered %llu bytes\n",
                 static_cast<unsigned long long>(streamed));
    status = 1;
  }
  Report(
      "table receive rate, " + std::to_string(rows) + " rows of 1000 bytes (baseline: gRPC stream of 64 KiB messages)",
      rfcRate, grpcRate, "MB/s");
#else
  std::printf("table receive rate, %ld rows of 1000 bytes: %.0f MB/s (no gRPC peer: built without gRPC)\n", rows,
              rfcRate);
#endif
  RfcClose(h);
  server.stop();
  return status;
}
