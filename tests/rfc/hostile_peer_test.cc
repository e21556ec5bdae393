// Peers that break the protocol: a fake server answering the client with oversize, garbage or
// cut-off frames, and raw clients feeding the real server the same. Each must end in a clear
// error, without a crash, a hang or a leak, and the server must go on serving others.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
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
using rfctest::Message;
using rfc::net::Listener;
using rfc::net::MessageReader;
using rfc::net::ReadStatus;
using rfc::net::Socket;

// Drives both ends of the protocol with input that the other side has to refuse or outlast. In the
// client tests a FakeServer thread reads one message at a time and writes the bytes its script
// returns, while the test calls the public RFC functions and checks return code, error key and
// handle state. In the server test raw sockets send prepared bytes to a LoopbackServer, which must
// still serve a normal client afterwards. The helpers build well-formed messages, so that a case
// can depart from the protocol at one chosen point.
std::string Header(MessageType type, uint32_t length) {
  std::string out;
  AppendFrameHeader(&out, type, 0, length);
  return out;
}

std::string HelloAckBytes() {
  HelloAck a;
  a.systemId = "FAK";
  a.codePage = "1100";
  return Message(MessageType::kHelloAck, Encode(a));
}

// Sent in answer to a hello instead of a logon, the same bytes serve as the "wrong message" case.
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
  // Port 0 lets the system pick a free port. Listening starts before the thread does, so
  // connectString can name the real port as soon as the constructor returns. One connection is
  // served, then the thread ends.
  explicit FakeServer(Script script) : script_(std::move(script)) {
    std::string error;
    listener_ = Listener::Listen("127.0.0.1", 0, &error);
    thread_ = std::thread([this] {
      // Blocks until a client connects or the destructor shuts the listener down; the latter gives
      // an invalid socket and ends the thread.
      Socket s = listener_.accept();
      if (!s.valid()) return;
      MessageReader reader(&s);
      std::string error;
      for (int i = 0;; ++i) {
        MessageType type;
        std::string_view body;
        // A client that closes, or sends nothing for 10 seconds, ends the loop. This also bounds
        // how long the destructor can wait in join.
        if (reader.next(&type, &body, Clock::now() + std::chrono::seconds(10), &error) != ReadStatus::kFrame) return;
        bool close = false;
        // The index counts messages from 0. An empty answer ends the connection without a write,
        // so a script cannot use it to stay silent on an open connection.
        const std::string answer = script_(type, i, &close);
        if (answer.empty() || !s.sendAll(answer, &error) || close) return;
      }
    });
  }
  ~FakeServer() {
    // The shutdown must come before the join: if no client ever connected, the thread still sits
    // in accept and join would not return.
    listener_.shutdown();
    thread_.join();
  }
  std::string connectString() const {
    return "GWHOST=127.0.0.1 GWSERV=" + std::to_string(listener_.port()) + " USER=ALICE PASSWD=secret";
  }

 private:
  // Runs on thread_, so whatever it captures by reference must outlive the FakeServer, whose
  // destructor joins that thread.
  Script script_;
  Listener listener_;
  std::thread thread_;
};

// Accepts hello and logon, answers the call with `answer` and closes.
FakeServer::Script AnswerCall(const std::string& answer) {
  // The answer is captured by value because the script is still used after AnswerCall has
  // returned. A message that is neither hello nor logon ends the connection, whether or not it is
  // a call.
  return [answer](MessageType type, int, bool* close) {
    if (type == MessageType::kHello) return HelloAckBytes();
    if (type == MessageType::kLogon) return AcceptedLogon();
    *close = true;
    return type == MessageType::kCall ? answer : std::string();
  };
}

TEST(HostileServer, BadFramesFailTheOpenClearly) {
  std::string oversize;
  // The header alone is sent, announcing 4,294,967,280 bytes, so the client has to refuse on the
  // length without waiting for a body.
  AppendFrameHeader(&oversize, MessageType::kHelloAck, 0, 0xfffffff0u);
  HelloAck wide;
  // The message is well formed here; just the value is out of range, so the refusal must come from
  // a check of the decoded content.
  wide.bytesPerChar = 3;
  const std::string outOfRange = Message(MessageType::kHelloAck, Encode(wide));
  std::string interleaved;
  // The first frame promises a continuation of its one-byte body, but the next frame carries
  // another type.
  AppendFrameHeader(&interleaved, MessageType::kHelloAck, kFlagContinued, 1);
  interleaved += "x";
  AppendFrameHeader(&interleaved, MessageType::kLogonAck, 0, 0);
  // The key tells which rule refused the answer: the size limit, the protocol, or the end of the
  // connection. For an error frame it is the key that the partner sent.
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
      {"error frame", Message(MessageType::kError, Encode(ErrorMessage{8, "RFC_LIMIT", "too many connections"})),
       "RFC_LIMIT"},
      {"3 bytes per character", outOfRange, "RFC_PROTOCOL"},
  };
  for (const auto& c : cases) {
    // The answer goes out in reply to the first message, the client's hello, and the connection
    // then closes. The script may hold c by reference since fake dies within the same loop pass.
    FakeServer fake([&](MessageType, int, bool* close) {
      *close = true;
      return c.answer;
    });
    RFC_ERROR_INFO_EX e{};
    const auto start = Clock::now();
    EXPECT_EQ(RfcOpenEx(fake.connectString().c_str(), &e), 0u) << c.name;
    EXPECT_STREQ(e.key, c.key) << c.name << ": " << e.message;
    // The bound shows that the open failed on the answer itself and did not sit out a long
    // time-out.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << c.name;
  }
}

TEST(HostileServer, BadRepliesEndTheCallNotTheProcess) {
  // Builds a valid reply header announcing one table T; the rows themselves are appended by the
  // cases. Call id 1 is the one the client expects for its first call, as the case with id 9 shows
  // by being refused.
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
  // 30 bytes make three rows of 10, one more than the two that reply(2, 10) announces.
  AppendTableData(&overflowing, 0, std::string(30, 'r'), false);
  std::string hugeRows = reply(1, 10);
  // Patch the announced row count after encoding: far beyond the table limit.
  {
    ReplyHeader r;
    r.callId = 1;
    // The table count ends the body and a zero count takes one byte. Dropping that byte lets a
    // handwritten table follow: count 1, name T, row length 10, a zero byte and the row count.
    std::string body = Encode(r);
    body.resize(body.size() - 1);  // drop the empty table count
    PutVarint32(&body, 1);
    PutLengthPrefixed(&body, "T");
    PutVarint32(&body, 10);
    body.push_back(0);
    // With 10 bytes a row, 2^62 rows need more bytes than a 64-bit number can hold, so a limit
    // check that simply multiplies the two would wrap around.
    PutVarint64(&body, 1ull << 62);
    hugeRows = Message(MessageType::kReply, body);
  }
  std::string compressedReply;
  {
    ReplyHeader r;
    r.callId = 1;
    // 8000 equal characters give the compressor a body that shrinks well. The hello answer leaves
    // compression at its default, which the client takes as not agreed.
    r.message = std::string(8000, 'c');
    EXPECT_TRUE(AppendMessage(&compressedReply, MessageType::kReply, Encode(r), true));
  }
  std::string continuedRows;
  {
    std::string first, second;
    AppendTableData(&first, 0, std::string(10, 'r'), false);
    AppendTableData(&second, 0, std::string(10, 'r'), false);
    // Byte 5 of a frame holds its flags. Setting it after encoding marks the first row's frame as
    // continued, while the two rows still match the announced count, so the flag is the sole
    // fault.
    first[5] = static_cast<char>(kFlagContinued);
    continuedRows = first + second;
  }
  // A connection that ends too early returns RFC_CLOSED; breaches that the client finds itself
  // return RFC_FAILURE. In "closed mid-table" one of three announced rows arrives before the end.
  const struct {
    const char* name;
    std::string answer;
    RFC_RC rc;
    const char* key;
  } cases[] = {
      {"rows beyond the limit", hugeRows, RFC_FAILURE, "RFC_PROTOCOL"},
      {"more rows than announced", reply(2, 10) + overflowing, RFC_FAILURE, "RFC_PROTOCOL"},
      {"closed mid-table", reply(3, 10) + data, RFC_CLOSED, "RFC_CLOSED"},
      {"reply to another call", Message(MessageType::kReply, Encode(ReplyHeader{9, ReplyStatus::kOk, "", "", {}, {}})),
       RFC_FAILURE, "RFC_PROTOCOL"},
      {"compressed though not agreed", compressedReply, RFC_FAILURE, "RFC_PROTOCOL"},
      {"rows in continued frames", reply(2, 10) + continuedRows, RFC_FAILURE, "RFC_PROTOCOL"},
  };
  for (const auto& c : cases) {
    FakeServer fake(AnswerCall(c.answer));
    const RFC_HANDLE h = rfctest::OpenOrFail(fake.connectString());
    // The table handle starts as null and the entry with a null name ends the list. ItDelete below
    // takes whatever the call left in the handle; on null it just returns an error code.
    RFC_TABLE tables[] = {{"T", 1, RFCTYPE_CHAR, 10, nullptr, RFC_ITMODE_BYREFERENCE},
                          {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
    EXPECT_EQ(RfcCallReceive(h, "Z_ANY", nullptr, nullptr, tables, nullptr), c.rc) << c.name;
    EXPECT_EQ(rfctest::LastErrorKey(), c.key) << c.name << ": " << rfctest::LastErrorMessage();
    // The handle reports RFC_CLOSED even where the call returned RFC_FAILURE: after a broken reply
    // the connection is not used again, yet the handle still has to go through RfcClose.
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
  // The hello is valid and the call well formed; what is wrong is the order, as no logon comes
  // between them.
  std::string callBeforeLogon = helloBytes + Message(MessageType::kCall, Encode(CallHeader{1, "Z_ECHO", {}, {}}));
  Logon logon{"800", "ALICE", "secret", "", "EN", false};
  // Hello and logon go out in one piece with what follows, without waiting for the answers, so
  // that the bad message meets a session past its logon.
  std::string loggedOn = helloBytes + Message(MessageType::kLogon, Encode(logon));
  std::string badTable;
  {
    std::string body;
    // Written field by field to announce a row count without supplying rows: call id, function
    // name, an empty first list, then one table ROWS with rows of 48 bytes.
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
  // In "garbage after logon" the header announces seven bytes and seven follow, so the frame is
  // complete and its content is what fails. The explicit length 15 = 8 + 7 keeps the zero bytes,
  // at which a plain C string would end.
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
    // The result is not checked, as the server may refuse the first bytes and close while the rest
    // is still being sent.
    s.sendAll(c.bytes, &error);
    ::shutdown(s.fd(), SHUT_WR);  // what is cut short stays so
    // The server answers (an error or the hello) and closes; it never waits for more.
    MessageReader reader(&s);
    MessageType type;
    std::string_view body;
    ReadStatus st;
    // Skips the answers to a valid hello or logon until an error frame comes or reading ends. Each
    // read has its own 5 seconds; a time-out also leaves the loop and then fails the check for
    // kClosed.
    do {
      st = reader.next(&type, &body, Clock::now() + std::chrono::seconds(5), &error);
    } while (st == ReadStatus::kFrame && type != MessageType::kError);
    // An error frame must decode and carry a text, and the connection must end right after it. The
    // body is just a view, so it is decoded before the reader is called again.
    if (st == ReadStatus::kFrame) {
      ErrorMessage e;
      EXPECT_TRUE(Decode(body, &e, &error)) << c.name;
      EXPECT_FALSE(e.message.empty()) << c.name;
      st = reader.next(&type, &body, Clock::now() + std::chrono::seconds(5), &error);
    }
    EXPECT_EQ(st, ReadStatus::kClosed) << c.name;
  }
  // An ordinary client connects after the seven bad ones and must still get its call through.
  const RFC_HANDLE h = rfctest::OpenOrFail(server.connectString("USER=ALICE PASSWD=secret"));
  EXPECT_EQ(RfcCallReceive(h, "Z_WHOAMI", nullptr, nullptr, nullptr, nullptr), RFC_OK);
  RfcClose(h);
}

// A partner that answers hello and logon, then holds the call unanswered until it goes.
class SilentPartner {
 public:
  SilentPartner()
      : fake_([this](MessageType type, int, bool* close) {
          if (type == MessageType::kHello) return HelloAckBytes();
          if (type == MessageType::kLogon) return AcceptedLogon();
          released_.wait();
          *close = true;
          return std::string();
        }) {}
  // Releases the script before the members are destroyed. Without it, the destructor of fake_
  // would wait forever for a thread blocked in released_.wait().
  ~SilentPartner() { release_.set_value(); }
  std::string connectString(const std::string& extra) const { return fake_.connectString() + " " + extra; }

 private:
  std::promise<void> release_;
  // Must stay between its neighbours: it is made from release_, and fake_, whose thread waits on
  // it, has to be built after it and destroyed before it.
  std::shared_future<void> released_ = release_.get_future().share();
  FakeServer fake_;
};

TEST(HostileServer, SilentOrStallingPartnerEndsInTimeout) {
  const auto reply = [](uint64_t rows) {
    ReplyHeader r;
    r.callId = 1;
    r.tables.push_back(WireTableHeader{"T", 10, nullptr, rows});
    return Message(MessageType::kReply, Encode(r));
  };
  std::string oneRow;
  AppendTableData(&oneRow, 0, std::string(10, 'r'), false);
  // An empty answer selects the SilentPartner. Of the others, one sends 10 of 100 announced bytes
  // and the other sends one of three announced rows.
  const struct {
    const char* name;
    std::string answer;
  } cases[] = {
      {"silent", ""},
      {"stalls mid-frame", Header(MessageType::kReply, 100) + "0123456789"},
      {"stalls mid-table", reply(3) + oneRow},
  };
  for (const auto& c : cases) {
    // The answer goes out as it is, and the partner then says nothing more.
    SilentPartner silent;
    // This script never asks to close, so after the partial answer the server waits up to 10
    // seconds for another message and holds the connection open.
    FakeServer stalling([&](MessageType type, int, bool*) {
      if (type == MessageType::kHello) return HelloAckBytes();
      if (type == MessageType::kLogon) return AcceptedLogon();
      return type == MessageType::kCall ? c.answer : std::string();
    });
    // One of the two servers gets the connection; the other is ended by its destructor while still
    // in accept.
    const RFC_HANDLE h = rfctest::OpenOrFail(c.answer.empty() ? silent.connectString("REPLY_TIMEOUT=1")
                                                              : stalling.connectString() + " REPLY_TIMEOUT=1");
    RFC_TABLE tables[] = {{"T", 1, RFCTYPE_CHAR, 10, ItCreate("T", 10, 0, 0), RFC_ITMODE_BYREFERENCE},
                          {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
    const auto start = Clock::now();
    EXPECT_EQ(RfcCallReceive(h, "Z_ANY", nullptr, nullptr, tables, nullptr), RFC_FAILURE) << c.name;
    // The limit of 4 seconds lies between the client's time-out of 1 second and the 10 seconds
    // after which the stalling server would close, so it is the client that must end the wait.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4)) << c.name;
    EXPECT_EQ(rfctest::LastErrorKey(), "RFC_TIMEOUT") << c.name << ": " << rfctest::LastErrorMessage();
    // In "stalls mid-table" a whole row has arrived, yet it must not show in the caller's table.
    EXPECT_EQ(ItFill(tables[0].ithandle), 0u) << c.name << ": no partial rows";
    EXPECT_EQ(RfcIsValidHandle(h, nullptr), RFC_CLOSED) << c.name;
    ItDelete(tables[0].ithandle);
    RfcClose(h);
  }
}

// Ends the wait of another thread in RfcCallReceive from this one, once that thread waits.
void WaitUntilReceiving(RFC_HANDLE h) {
  // RfcCancel is repeated until it returns RFC_CANCELED, which it does once there is a call to
  // cancel. On return the soft cancel has thus been sent. If 10 seconds pass first, the function
  // returns without reporting it.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (RfcCancel(h, RFC_CANCEL_SOFT) != RFC_CANCELED && Clock::now() < deadline) std::this_thread::yield();
}

TEST(HostileServer, CloseOrHardCancelFromAnotherThreadSaysSo) {
  const struct {
    const char* name;
    std::function<void(RFC_HANDLE)> end;
    const char* says;
  } cases[] = {
      {"RfcClose", [](RFC_HANDLE h) { RfcClose(h); }, "closed by RfcClose"},
      {"hard cancel", [](RFC_HANDLE h) { RfcCancel(h, RFC_CANCEL_HARD); }, "closed by a hard cancel"},
  };
  for (const auto& c : cases) {
    // This partner does not react to the soft cancel sent by WaitUntilReceiving, so the wait goes
    // on until c.end closes the connection. The time-out of 60 seconds stays out of the way.
    SilentPartner partner;
    const RFC_HANDLE h = rfctest::OpenOrFail(partner.connectString("REPLY_TIMEOUT=60"));
    std::string key, message;
    RFC_RC rc = RFC_OK;
    // The error is fetched on the thread whose call failed. The test reads rc, key and message
    // after the join, so they need no lock.
    std::thread waiter([&] {
      rc = RfcCallReceive(h, "Z_ANY", nullptr, nullptr, nullptr, nullptr);
      key = rfctest::LastErrorKey();
      message = rfctest::LastErrorMessage();
    });
    WaitUntilReceiving(h);
    c.end(h);
    waiter.join();
    EXPECT_EQ(rc, RFC_CLOSED) << c.name;
    EXPECT_EQ(key, "RFC_CLOSED") << c.name;
    // The code and key are the same as when the partner closes; the text is what tells a local
    // close from that.
    EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
    RfcClose(h);
  }
}

TEST(HostileServer, SoftCancelFromAnotherThreadEndsTheWait) {
  rfctest::LoopbackServer server;
  const RFC_HANDLE h = rfctest::OpenOrFail(server.connectString("USER=ALICE PASSWD=secret"));
  // The call asks for 20 seconds while the test allows 10, so finishing in time means that the
  // cancel ended it.
  int32_t ms = 20000;
  RFC_PARAMETER exporting[] = {{"I_MS", 4, RFCTYPE_INT, 4, &ms}, {nullptr, 0, 0, 0, nullptr}};
  RFC_RC rc = RFC_OK;
  std::string key;
  const auto start = Clock::now();
  std::thread waiter([&] {
    rc = RfcCallReceive(h, "Z_SLOW", exporting, nullptr, nullptr, nullptr);
    key = rfctest::LastErrorKey();
  });
  // Here the soft cancel sent inside this helper is the action under test.
  WaitUntilReceiving(h);
  waiter.join();
  EXPECT_EQ(rc, RFC_CANCELED);
  EXPECT_EQ(key, "RFC_CANCELED");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  // The cancel must have reached the server, and have been counted there once.
  EXPECT_EQ(server.cancelledCalls.load(), 1);
  // The connection goes on serving.
  EXPECT_EQ(RfcCallReceive(h, "Z_WHOAMI", nullptr, nullptr, nullptr, nullptr), RFC_OK) << rfctest::LastErrorMessage();
  RfcClose(h);
}

TEST(HostileServer, ValuesThatDoNotConvertFailTheReceiveNamingTheField) {
  // The value carries its own type and length, so the sender's description can differ from what
  // the caller asked for.
  const auto scalar = [](const char* name, rfc::FieldType type, uint32_t length, uint32_t decimals, std::string data) {
    WireValue v;
    v.name = name;
    v.field = rfc::Field{name, type, 0, length, decimals};
    v.data = std::move(data);
    return v;
  };
  // As text, -5 needs two characters, one more than the CHAR 1 that receives it.
  int32_t minusFive = -5;
  const std::string minusFiveBytes(reinterpret_cast<const char*>(&minusFive), 4);
  // Rows of ECHO_STRUCT with one more field, so that each row is converted field by field.
  auto wider =
      std::make_shared<rfc::Layout>(rfc::Layout::Natural("ECHO_WIDER", {{"NAME", rfc::FieldType::kChar, 0, 10, 0},
                                                                        {"QTY", rfc::FieldType::kInt, 0, 4, 0},
                                                                        {"PRICE", rfc::FieldType::kBcd, 0, 6, 2},
                                                                        {"DAY", rfc::FieldType::kDate, 0, 8, 0},
                                                                        {"RATE", rfc::FieldType::kFloat, 0, 8, 0},
                                                                        {"EXTRA", rfc::FieldType::kChar, 0, 1, 0}}));
  std::string goodRow(wider->length(), '\0'), badRow;
  // The packed digits 100 with sign C and two decimals stand for 1.00. Leaving the field at zero
  // bytes would give it no sign.
  std::memcpy(goodRow.data() + wider->find("PRICE")->offset, "\x00\x00\x00\x00\x10\x0c", 6);
  badRow = goodRow;
  // F is not a decimal digit, so this price cannot be converted.
  std::memcpy(badRow.data() + wider->find("PRICE")->offset, "\xff\xff\xff\xff\xff\xff", 6);
  // All rows go into one data frame. With goodRow + badRow the first row converts before the
  // second fails, which puts the check for partial rows to the test.
  const auto tableReply = [&](const std::string& rows, uint64_t count) {
    ReplyHeader r;
    r.callId = 1;
    r.tables.push_back(WireTableHeader{"ROWS", wider->length(), wider, count});
    std::string out = Message(MessageType::kReply, Encode(r));
    AppendTableData(&out, 0, rows, false);
    return out;
  };
  const auto valueReply = [](WireValue v) {
    ReplyHeader r;
    r.callId = 1;
    r.values.push_back(std::move(v));
    return Message(MessageType::kReply, Encode(r));
  };
  const struct {
    const char* name;
    std::string answer;
    const char* field;
  } cases[] = {
      {"invalid packed nibbles", valueReply(scalar("E_P", rfc::FieldType::kBcd, 3, 0, "\xff\xff\xff")), "E_P"},
      {"integer cut to CHAR 1", valueReply(scalar("E_C", rfc::FieldType::kInt, 4, 0, minusFiveBytes)), "E_C"},
      {"invalid packed in a row", tableReply(goodRow + badRow, 2), "PRICE"},
  };
  for (const auto& c : cases) {
    FakeServer fake(AnswerCall(c.answer));
    const RFC_HANDLE h = rfctest::OpenOrFail(fake.connectString());
    // The question mark is a marker: if it is still there after the failed call, no cut-off value
    // was written to the caller's field.
    char packed[3] = {}, text[1] = {'?'};
    RFC_PARAMETER importing[] = {
        {"E_P", 3, RFCTYPE_BCD, 3, packed}, {"E_C", 3, RFCTYPE_CHAR, 1, text}, {nullptr, 0, 0, 0, nullptr}};
    RFC_TABLE tables[] = {
        {"ROWS", 4, rfctest::EchoStructType(), 40, ItCreate("ROWS", 40, 0, 0), RFC_ITMODE_BYREFERENCE},
        {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
    EXPECT_EQ(RfcCallReceive(h, "Z_ANY", nullptr, importing, tables, nullptr), RFC_FAILURE) << c.name;
    EXPECT_EQ(rfctest::LastErrorKey(), "RFC_CONVERSION_FAILURE") << c.name << ": " << rfctest::LastErrorMessage();
    EXPECT_NE(rfctest::LastErrorMessage().find(c.field), std::string::npos)
        << c.name << ": " << rfctest::LastErrorMessage();
    EXPECT_EQ(text[0], '?') << c.name;
    EXPECT_EQ(ItFill(tables[0].ithandle), 0u) << c.name << ": no partial rows";
    ItDelete(tables[0].ithandle);
    RfcClose(h);
  }
}

}  // namespace
