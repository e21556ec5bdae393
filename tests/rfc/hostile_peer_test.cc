// Peers that break the protocol: a fake server answering the client with oversize, garbage or
// cut-off frames, and raw clients feeding the real server the same. Each must end in a clear
// error, without a crash, a hang or a leak, and the server must go on serving others.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "frame.h"
#include "messages.h"
#include "rfc/rfc.h"
#include "socket.h"
#include "support/loopback.h"
#include "wire_coding.h"

namespace {

using namespace rfc::wire;
using rfc::net::Clock;
using rfc::net::Listener;
using rfc::net::MessageReader;
using rfc::net::ReadStatus;
using rfc::net::Socket;

std::string Message(MessageType type, const std::string& body) {
  std::string out;
  EXPECT_TRUE(AppendMessage(&out, type, body, false));
  return out;
}

std::string HelloAckBytes() {
  HelloAck a;
  a.systemId = "FAK";
  a.codePage = "1100";
  return Message(MessageType::kHelloAck, Encode(a));
}

std::string AcceptedLogon() {
  LogonAck a;
  a.outcome = LogonOutcome::kAccepted;
  a.user = "ALICE";
  return Message(MessageType::kLogonAck, Encode(a));
}

// Answers one client: reads a message, then writes what `script` returns for it; closes when the
// script returns "" or asks to.
class FakeServer {
 public:
  using Script = std::function<std::string(MessageType, int index, bool* close)>;
  explicit FakeServer(Script script) : script_(std::move(script)) {
    std::string error;
    listener_ = Listener::Listen("127.0.0.1", 0, &error);
    thread_ = std::thread([this] {
      Socket s = listener_.accept();
      if (!s.valid()) return;
      MessageReader reader(&s);
      std::string error;
      for (int i = 0;; ++i) {
        MessageType type;
        std::string_view body;
        if (reader.next(&type, &body, Clock::now() + std::chrono::seconds(10), &error) != ReadStatus::kFrame) return;
        bool close = false;
        const std::string answer = script_(type, i, &close);
        if (answer.empty() || !s.sendAll(answer, &error) || close) return;
      }
    });
  }
  ~FakeServer() {
    listener_.shutdown();
    thread_.join();
  }
  std::string connectString() const {
    return "GWHOST=127.0.0.1 GWSERV=" + std::to_string(listener_.port()) + " USER=ALICE PASSWD=secret";
  }

 private:
  Script script_;
  Listener listener_;
  std::thread thread_;
};

TEST(HostileServer, BadFramesFailTheOpenClearly) {
  std::string oversize;
  AppendFrameHeader(&oversize, MessageType::kHelloAck, 0, 0xfffffff0u);
  std::string interleaved;
  AppendFrameHeader(&interleaved, MessageType::kHelloAck, kFlagContinued, 1);
  interleaved += "x";
  AppendFrameHeader(&interleaved, MessageType::kLogonAck, 0, 0);
  const struct {
    const char* name;
    std::string answer;
    const char* key;
  } cases[] = {
      {"oversize", oversize, "RFC_FRAME_TOO_LARGE"},
      {"another type inside a continued message", interleaved, "RFC_PROTOCOL"},
      {"garbage", std::string("HTTP/1.1 400 Bad Request\r\n\r\n"), "RFC_PROTOCOL"},
      {"cut short", HelloAckBytes().substr(0, 11), "RFC_CLOSED"},
      {"wrong message", AcceptedLogon(), "RFC_PROTOCOL"},
      {"truncated body", Message(MessageType::kHelloAck, "\x01"), "RFC_PROTOCOL"},
      {"error frame", Message(MessageType::kError, Encode(ErrorMessage{8, "RFC_LIMIT", "too many connections"})), "RFC_LIMIT"},
  };
  for (const auto& c : cases) {
    FakeServer fake([&](MessageType, int, bool* close) {
      *close = true;
      return c.answer;
    });
    RFC_ERROR_INFO_EX e{};
    const auto start = Clock::now();
    EXPECT_EQ(RfcOpenEx(fake.connectString().c_str(), &e), 0u) << c.name;
    EXPECT_STREQ(e.key, c.key) << c.name << ": " << e.message;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << c.name;
  }
}

TEST(HostileServer, BadRepliesEndTheCallNotTheProcess) {
  const auto reply = [](uint64_t rows, uint32_t rowLength) {
    ReplyHeader r;
    r.callId = 1;
    WireTableHeader t;
    t.name = "T";
    t.rowLength = rowLength;
    t.rows = rows;
    r.tables.push_back(t);
    return Message(MessageType::kReply, Encode(r));
  };
  std::string data;
  AppendTableData(&data, 0, std::string(10, 'r'), false);
  std::string overflowing;
  AppendTableData(&overflowing, 0, std::string(30, 'r'), false);
  std::string hugeRows = reply(1, 10);
  // Patch the announced row count after encoding: far beyond the table limit.
  {
    ReplyHeader r;
    r.callId = 1;
    std::string body = Encode(r);
    body.resize(body.size() - 1);  // drop the empty table count
    PutVarint32(&body, 1);
    PutLengthPrefixed(&body, "T");
    PutVarint32(&body, 10);
    body.push_back(0);
    PutVarint64(&body, 1ull << 62);
    hugeRows = Message(MessageType::kReply, body);
  }
  const struct {
    const char* name;
    std::string answer;
    RFC_RC rc;
    const char* key;
  } cases[] = {
      {"rows beyond the limit", hugeRows, RFC_FAILURE, "RFC_PROTOCOL"},
      {"more rows than announced", reply(2, 10) + overflowing, RFC_FAILURE, "RFC_PROTOCOL"},
      {"closed mid-table", reply(3, 10) + data, RFC_CLOSED, "RFC_CLOSED"},
      {"reply to another call", Message(MessageType::kReply, Encode(ReplyHeader{9, ReplyStatus::kOk, "", "", {}, {}})), RFC_FAILURE, "RFC_PROTOCOL"},
  };
  for (const auto& c : cases) {
    FakeServer fake([&](MessageType type, int, bool* close) {
      if (type == MessageType::kHello) return HelloAckBytes();
      if (type == MessageType::kLogon) return AcceptedLogon();
      *close = true;
      return type == MessageType::kCall ? c.answer : std::string();
    });
    const RFC_HANDLE h = rfctest::OpenOrFail(fake.connectString());
    RFC_TABLE tables[] = {{"T", 1, RFCTYPE_CHAR, 10, nullptr, RFC_ITMODE_BYREFERENCE},
                          {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
    EXPECT_EQ(RfcCallReceive(h, "Z_ANY", nullptr, nullptr, tables, nullptr), c.rc) << c.name;
    EXPECT_EQ(rfctest::LastErrorKey(), c.key) << c.name << ": " << rfctest::LastErrorMessage();
    EXPECT_EQ(RfcIsValidHandle(h, nullptr), RFC_CLOSED) << c.name;
    ItDelete(tables[0].ithandle);
    RfcClose(h);
  }
}

TEST(HostileClient, ServerSurvivesAndKeepsServing) {
  rfctest::LoopbackServer server;
  std::string oversize;
  AppendFrameHeader(&oversize, MessageType::kHello, 0, 0xffffffffu);
  Hello hello;
  std::string helloBytes = Message(MessageType::kHello, Encode(hello));
  std::string callBeforeLogon = helloBytes + Message(MessageType::kCall, Encode(CallHeader{1, "Z_ECHO", {}, {}}));
  Logon logon{"800", "ALICE", "secret", "", "EN", false};
  std::string loggedOn = helloBytes + Message(MessageType::kLogon, Encode(logon));
  std::string badTable;
  {
    std::string body;
    PutFixed32(&body, 1);
    PutLengthPrefixed(&body, "Z_ECHO");
    PutVarint32(&body, 0);
    PutVarint32(&body, 1);
    PutLengthPrefixed(&body, "ROWS");
    PutVarint32(&body, 48);
    body.push_back(0);
    PutVarint64(&body, 1ull << 40);  // 48 TB of rows
    badTable = loggedOn + Message(MessageType::kCall, body);
  }
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"garbage", std::string(5000, '\x5a')},
      {"oversize", oversize},
      {"cut hello", helloBytes.substr(0, helloBytes.size() - 3)},
      {"call before logon", callBeforeLogon},
      {"huge table", badTable},
      {"garbage after logon", loggedOn + std::string("\x07\x00\x00\x00\x06\x00\x00\x00zzzzzzz", 15)},
      {"version 9 only", Message(MessageType::kHello, Encode(Hello{9, 9, 0, "", "", ""}))},
  };
  for (const auto& c : cases) {
    std::string error;
    Socket s = Socket::Connect("127.0.0.1", server.port(), std::chrono::seconds(5), &error);
    ASSERT_TRUE(s.valid()) << error;
    s.sendAll(c.bytes, &error);
    ::shutdown(s.fd(), SHUT_WR);  // what is cut short stays so
    // The server answers (an error or the hello) and closes; it never waits for more.
    MessageReader reader(&s);
    MessageType type;
    std::string_view body;
    ReadStatus st;
    do {
      st = reader.next(&type, &body, Clock::now() + std::chrono::seconds(5), &error);
    } while (st == ReadStatus::kFrame && type != MessageType::kError);
    if (st == ReadStatus::kFrame) {
      ErrorMessage e;
      EXPECT_TRUE(Decode(body, &e, &error)) << c.name;
      EXPECT_FALSE(e.message.empty()) << c.name;
      st = reader.next(&type, &body, Clock::now() + std::chrono::seconds(5), &error);
    }
    EXPECT_EQ(st, ReadStatus::kClosed) << c.name;
  }
  const RFC_HANDLE h = rfctest::OpenOrFail(server.connectString("USER=ALICE PASSWD=secret"));
  EXPECT_EQ(RfcCallReceive(h, "Z_WHOAMI", nullptr, nullptr, nullptr, nullptr), RFC_OK);
  RfcClose(h);
}

}  // namespace
