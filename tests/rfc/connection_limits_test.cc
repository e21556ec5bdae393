// Strangers that open sockets and never log on: what they can make the server allocate, how
// long they may hold a slot, and that real clients are served all the while.
#include "connection_limits.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "frame.h"
#include "messages.h"
#include "rfc/rfc.h"
#include "socket.h"
#include "support/loopback.h"

namespace {

using namespace rfc::wire;
using rfc::ConnectionLimits;
using rfc::net::Clock;
using rfctest::Message;
using rfc::net::MessageReader;
using rfc::net::ReadStatus;
using rfc::net::Socket;

std::string Header(MessageType type, uint8_t flags, uint32_t length) {
  std::string out;
  AppendFrameHeader(&out, type, flags, length);
  return out;
}

size_t ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

size_t ThreadCount() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// A socket connecting from the given loopback source address (127.0.0.0/8 is all ours),
// without waiting for the server to take it.
Socket ConnectFrom(const char* source, uint16_t port) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      (::connect(s.fd(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS))
    return Socket();
  return s;
}

// The next message other than the given one, or the status that ended the wait.
ReadStatus NextMessage(MessageReader* reader, MessageType* type, std::string* body,
                       std::chrono::milliseconds wait = std::chrono::seconds(5)) {
  std::string error;
  std::string_view view;
  const ReadStatus st = reader->next(type, &view, Clock::now() + wait, &error);
  if (st == ReadStatus::kFrame) body->assign(view.data(), view.size());
  return st;
}

std::string LogonBytes() {
  return Message(MessageType::kHello, Encode(Hello{})) +
         Message(MessageType::kLogon, Encode(Logon{"800", "ALICE", "secret", "", "EN", false}));
}

TEST(ConnectionLimits, CountsPendingLoggedOnAndPerPeerApart) {
  ConnectionLimits limits({/*maxPending=*/3, /*maxLoggedOn=*/1, /*maxPerPeer=*/3});
  uint64_t evict = 0;
  std::string reason;
  ASSERT_TRUE(limits.admit(1, "a", &evict, &reason));
  ASSERT_TRUE(limits.admit(2, "a", &evict, &reason));
  ASSERT_TRUE(limits.admit(3, "a", &evict, &reason));
  EXPECT_FALSE(limits.admit(4, "a", &evict, &reason));
  EXPECT_EQ(reason, "too many connections from a");
  // A newcomer from another address takes the oldest pending slot of the busiest one.
  ASSERT_TRUE(limits.admit(5, "b", &evict, &reason));
  EXPECT_EQ(evict, 1u);
  ASSERT_TRUE(limits.admit(6, "b", &evict, &reason));
  EXPECT_EQ(evict, 2u);
  // a and b now hold one and two: b gains nothing by taking a's last one.
  EXPECT_FALSE(limits.admit(7, "b", &evict, &reason));
  EXPECT_EQ(reason, "too many connections not logged on");
  limits.release(1);  // evicted before: no effect
  EXPECT_EQ(limits.pending(), 3u);
  ASSERT_TRUE(limits.logOn(5, &reason));
  EXPECT_FALSE(limits.logOn(6, &reason));
  EXPECT_EQ(reason, "too many connections");
  EXPECT_FALSE(limits.logOn(1, &reason));  // evicted
  limits.release(5);
  EXPECT_TRUE(limits.logOn(6, &reason));
  EXPECT_EQ(limits.pending(), 1u);
  EXPECT_EQ(limits.loggedOn(), 1u);
  EXPECT_EQ(rfc::PeerHost("::1:3300"), "::1");
  EXPECT_EQ(rfc::PeerHost("10.0.0.1:3300"), "10.0.0.1");
}

TEST(FrameReader, GrowsWithWhatArrivedAndShrinksBack) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  Socket ours(fds[0]), theirs(fds[1]);
  rfc::net::FrameReader reader(&ours);
  const size_t initial = reader.capacity();
  std::string error;
  // A header announcing the largest frame, then a trickle: the buffer stays as it was.
  ASSERT_TRUE(theirs.sendAll(Header(MessageType::kReply, 0, kMaxFramePayload) + std::string(100, 'x'), &error));
  FrameHeader header;
  std::string_view payload;
  EXPECT_EQ(reader.next(&header, &payload, Clock::now() + std::chrono::milliseconds(50), &error), ReadStatus::kTimeout);
  EXPECT_EQ(reader.capacity(), initial);
  std::thread writer([&] { theirs.sendAll(std::string(kMaxFramePayload - 100, 'y'), &error); });
  ASSERT_EQ(reader.next(&header, &payload, Clock::now() + std::chrono::seconds(10), &error), ReadStatus::kFrame);
  writer.join();
  EXPECT_EQ(payload.size(), kMaxFramePayload);
  EXPECT_GT(reader.capacity(), kMaxFramePayload);
  reader.shrink();
  EXPECT_EQ(reader.capacity(), initial);
}

// Long waits block in the read under a receive timeout that stays on the socket: a deadline still
// ends the wait at its time, a frame mid-wait comes out at once, and a later wait without a
// deadline is not cut short by the timeout left behind.
TEST(FrameReader, LongWaitsKeepTheirDeadlines) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  Socket ours(fds[0]), theirs(fds[1]);
  rfc::net::FrameReader reader(&ours);
  std::string error;
  FrameHeader header;
  std::string_view payload;
  const auto t0 = Clock::now();
  EXPECT_EQ(reader.next(&header, &payload, t0 + std::chrono::milliseconds(300), &error), ReadStatus::kTimeout);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(299));  // waits are counted in whole milliseconds
  const std::string frame = Header(MessageType::kReply, 0, 3) + "abc";
  for (const auto deadline : {Clock::now() + std::chrono::seconds(10), Clock::time_point::max()}) {
    std::thread writer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      theirs.sendAll(frame, &error);
    });
    ASSERT_EQ(reader.next(&header, &payload, deadline, &error), ReadStatus::kFrame) << error;
    writer.join();
    EXPECT_EQ(payload, "abc");
  }
}

// Before logon only small single frames are taken; each stranger is answered at once and the
// server's memory stays put however much they announce.
TEST(StrangerSockets, MemoryBoundedBeforeLogon) {
  rfctest::LoopbackServer server;
  std::string inflating;
  {
    std::string body;
    ASSERT_TRUE(DeflatePayload(std::string(kMaxFramePayload, 'z'), &body));
    Hello hello;
    hello.features = kFeatureCompression;
    inflating = Message(MessageType::kHello, Encode(hello)) +
                Header(MessageType::kLogon, kFlagDeflated, static_cast<uint32_t>(body.size())) + body;
  }
  const struct {
    const char* name;
    std::string bytes;
    const char* refusal;
  } cases[] = {
      {"header announcing 1 MiB", Header(MessageType::kHello, 0, kMaxFramePayload), "before logon"},
      {"continued hello", Header(MessageType::kHello, kFlagContinued, 1000), "continued message before logon"},
      {"logon inflating to 1 MiB", inflating, "inflates beyond the frame limit"},
  };
  constexpr int kSockets = 250;
  for (const auto& c : cases) {
    const size_t before = ResidentBytes();
    std::vector<Socket> held;
    for (int i = 0; i < kSockets; ++i) {
      std::string error;
      Socket s = Socket::Connect("127.0.0.1", server.port(), std::chrono::seconds(5), &error);
      ASSERT_TRUE(s.valid()) << error;
      ASSERT_TRUE(s.sendAll(c.bytes, &error)) << c.name;
      MessageReader reader(&s);
      MessageType type;
      std::string body;
      do {
        ASSERT_EQ(NextMessage(&reader, &type, &body, std::chrono::seconds(2)), ReadStatus::kFrame)
            << c.name << " #" << i;
      } while (type == MessageType::kHelloAck);
      ASSERT_EQ(type, MessageType::kError) << c.name;
      ErrorMessage e;
      ASSERT_TRUE(Decode(body, &e, &error));
      EXPECT_NE(e.message.find(c.refusal), std::string::npos) << c.name << ": " << e.message;
      held.push_back(std::move(s));
    }
    const size_t after = ResidentBytes();
    EXPECT_LT(after, before + (32u << 20)) << c.name << ": " << (after - before) / 1024 << " KiB more";
  }
}

TEST(StrangerSockets, RealClientServedWhile2000IdleSocketsAreHeld) {
  rfctest::LoopbackServer server;
  constexpr int kSockets = 2000;
  std::vector<Socket> held;
  held.reserve(kSockets);
  for (int i = 0; i < kSockets; ++i) {
    // From 100 addresses, 20 sockets each, none of them 127.0.0.1.
    const std::string source = "127.0.1." + std::to_string(1 + i % 100);
    Socket s = ConnectFrom(source.c_str(), server.port());
    ASSERT_TRUE(s.valid()) << "socket " << i << " from " << source;
    held.push_back(std::move(s));
  }
  // Every one of them is through the handshake of TCP before the real client comes.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  for (size_t i = 0; i < held.size(); ++i) {
    pollfd p{held[i].fd(), POLLOUT, 0};
    ASSERT_EQ(::poll(&p, 1,
                     static_cast<int>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count())),
              1)
        << "socket " << i << " not connected";
  }
  const RFC_HANDLE h = rfctest::OpenOrFail(server.connectString("USER=ALICE PASSWD=secret"));
  ASSERT_NE(h, RFC_HANDLE_NULL);
  EXPECT_EQ(RfcCallReceive(h, "Z_WHOAMI", nullptr, nullptr, nullptr, nullptr), RFC_OK) << rfctest::LastErrorMessage();
  RfcClose(h);
}

TEST(StrangerSockets, HandshakeDeadlineAndIdleTimeoutCloseConnections) {
  rfctest::LoopbackServer server({}, [](rfc::ServerOptions& o) {
    o.handshakeTimeout = std::chrono::milliseconds(200);
    o.idleTimeout = std::chrono::milliseconds(300);
  });
  std::string error;
  MessageType type;
  std::string body;
  {
    Socket silent = Socket::Connect("127.0.0.1", server.port(), std::chrono::seconds(5), &error);
    MessageReader reader(&silent);
    EXPECT_EQ(NextMessage(&reader, &type, &body), ReadStatus::kClosed);
  }
  {
    Socket idle = Socket::Connect("127.0.0.1", server.port(), std::chrono::seconds(5), &error);
    ASSERT_TRUE(idle.sendAll(LogonBytes(), &error));
    MessageReader reader(&idle);
    ASSERT_EQ(NextMessage(&reader, &type, &body), ReadStatus::kFrame);
    EXPECT_EQ(type, MessageType::kHelloAck);
    ASSERT_EQ(NextMessage(&reader, &type, &body), ReadStatus::kFrame);
    EXPECT_EQ(type, MessageType::kLogonAck);
    EXPECT_EQ(NextMessage(&reader, &type, &body), ReadStatus::kClosed);
  }
}

TEST(StrangerSockets, ClosedConnectionsReleaseTheirThreadsAtOnce) {
  rfctest::LoopbackServer server;
  const size_t baseline = ThreadCount();
  {
    std::vector<Socket> clients;
    std::string error;
    for (int i = 0; i < 50; ++i) {
      Socket s = Socket::Connect("127.0.0.1", server.port(), std::chrono::seconds(5), &error);
      ASSERT_TRUE(s.sendAll(LogonBytes(), &error));
      MessageReader reader(&s);
      MessageType type;
      std::string body;
      ASSERT_EQ(NextMessage(&reader, &type, &body), ReadStatus::kFrame);
      ASSERT_EQ(NextMessage(&reader, &type, &body), ReadStatus::kFrame);
      ASSERT_EQ(type, MessageType::kLogonAck);
      clients.push_back(std::move(s));
    }
    EXPECT_GE(ThreadCount(), baseline + 50);
  }
  // No new connection comes to trigger a clean-up: the threads go all the same.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (ThreadCount() > baseline && Clock::now() < deadline) std::this_thread::yield();
  EXPECT_LE(ThreadCount(), baseline);
  EXPECT_EQ(server.server().connectionCount(), 0u);
}

}  // namespace
