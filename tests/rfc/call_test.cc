// Calls over loopback: every value type both ways, structures and tables in two different
// layouts, ABAP exceptions, system failures, asynchronous polling, soft cancel, lost connections
// and concurrent calls on several connections.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "rfc/rfc.h"
#include "support/loopback.h"

namespace {

using rfctest::LastErrorKey;
using rfctest::LastErrorMessage;
using rfctest::LoopbackServer;
using rfctest::OpenOrFail;

// googletest builds a fresh fixture for each test, so each has its own server and its own
// logged-on connection. TearDown closes the handle while server_ still exists, because members are
// destroyed after it.
class CallTest : public ::testing::Test {
 protected:
  void SetUp() override { handle_ = OpenOrFail(server_.connectString("USER=ALICE PASSWD=secret")); }
  void TearDown() override { RfcClose(handle_); }

  LoopbackServer server_;
  RFC_HANDLE handle_ = 0;
};

// Fills the record's name length from the text, so name must be a terminated string and not null.
// The record holds addr itself: the storage behind it must stay alive until the call has read or
// filled it.
RFC_PARAMETER Param(const char* name, RFC_TYPEHANDLE type, unsigned leng, void* addr) {
  return RFC_PARAMETER{name, static_cast<unsigned>(std::strlen(name)), type, leng, addr};
}

// Offsets under natural alignment: name at 0, two bytes of padding, qty at 12, price at 16, day at
// 22, two more bytes of padding, rate at 32, which gives 40 in all. A changed field here has to be
// matched in the type that EchoStructType installs.
struct EchoStruct {  // the client's layout of ECHO_STRUCT
  char name[10];
  int32_t qty;
  unsigned char price[6];
  char day[8];
  double rate;
};
// The struct's size is passed as the record length next to the installed type, so a compiler that
// padded it differently must stop the build rather than send shifted fields.
static_assert(sizeof(EchoStruct) == 40, "natural layout");

TEST_F(CallTest, EveryTypeTravelsBothWays) {
  // Fixed-length fields carry no terminator. They are filled with memcpy and later compared
  // through std::string with an explicit length.
  char ichar[10], inum[6], idate[8], itime[6], ibyte[4];
  std::memcpy(ichar, "Hello     ", 10);
  std::memcpy(inum, "004711", 6);
  std::memcpy(idate, "20261222", 8);
  std::memcpy(itime, "235959", 6);
  // Packed decimal holds two digits a byte and the sign in the last half byte, d for minus and c
  // for plus. The digits here are 000123456; the bytes do not say where the decimal point goes.
  const unsigned char ibcd[5] = {0x00, 0x01, 0x23, 0x45, 0x6d};  // -1234.56
  std::memcpy(ibyte, "\x01\x00\xfe\xff", 4);
  double ifloat = -2.5e-7;
  // Written as a subtraction because 2147483648 does not fit an int, so its negation would not be
  // an int constant. This and the INT2 value are the lowest of their types, where a mistake in
  // sign or width shows.
  int32_t iint = -2147483647 - 1;
  int16_t iint2 = -32768;
  // Above 127, so a byte treated as signed on the way would come back as a different number.
  unsigned char iint1 = 200;
  char* istring = const_cast<char*>("a longer string value\twith a tab");
  EchoStruct is{};
  std::memcpy(is.name, "WIDGET    ", 10);
  is.qty = 7;
  const unsigned char price[6] = {0x00, 0x00, 0x00, 0x12, 0x34, 0x5c};  // 123.45
  std::memcpy(is.price, price, 6);
  std::memcpy(is.day, "20250101", 8);
  is.rate = 0.25;
  const RFC_TYPEHANDLE st = rfctest::EchoStructType();

  // Most records point straight at the value. I_STRING points at a char pointer and gives length
  // 0, since a string's length is not fixed by its type. The record with a null name ends the
  // list.
  RFC_PARAMETER exporting[] = {Param("I_CHAR", RFCTYPE_CHAR, 10, ichar),
                               Param("I_NUM", RFCTYPE_NUM, 6, inum),
                               Param("I_DATE", RFCTYPE_DATE, 8, idate),
                               Param("I_TIME", RFCTYPE_TIME, 6, itime),
                               Param("I_BCD", RFCTYPE_BCD, 5, const_cast<unsigned char*>(ibcd)),
                               Param("I_BYTE", RFCTYPE_BYTE, 4, ibyte),
                               Param("I_FLOAT", RFCTYPE_FLOAT, 8, &ifloat),
                               Param("I_INT", RFCTYPE_INT, 4, &iint),
                               Param("I_INT2", RFCTYPE_INT2, 2, &iint2),
                               Param("I_INT1", RFCTYPE_INT1, 1, &iint1),
                               Param("I_STRING", RFCTYPE_STRING, 0, &istring),
                               Param("I_STRUCT", st, sizeof is, &is),
                               {nullptr, 0, 0, 0, nullptr}};

  char echar[10], enum_[6], edate[8], etime[6], ebyte[4];
  unsigned char ebcd[5];
  double efloat = 0;
  int32_t eint = 0;
  int16_t eint2 = 0;
  unsigned char eint1 = 0;
  // Starts null because the runtime supplies the storage for a received string and stores its
  // address here. The caller then owns it and gives it back with RfcFreeString.
  char* estring = nullptr;
  EchoStruct es{};
  RFC_PARAMETER importing[] = {Param("E_CHAR", RFCTYPE_CHAR, 10, echar),
                               Param("E_NUM", RFCTYPE_NUM, 6, enum_),
                               Param("E_DATE", RFCTYPE_DATE, 8, edate),
                               Param("E_TIME", RFCTYPE_TIME, 6, etime),
                               Param("E_BCD", RFCTYPE_BCD, 5, ebcd),
                               Param("E_BYTE", RFCTYPE_BYTE, 4, ebyte),
                               Param("E_FLOAT", RFCTYPE_FLOAT, 8, &efloat),
                               Param("E_INT", RFCTYPE_INT, 4, &eint),
                               Param("E_INT2", RFCTYPE_INT2, 2, &eint2),
                               Param("E_INT1", RFCTYPE_INT1, 1, &eint1),
                               Param("E_STRING", RFCTYPE_STRING, 0, &estring),
                               Param("E_STRUCT", st, sizeof es, &es),
                               {nullptr, 0, 0, 0, nullptr}};
  // The null handle asks the runtime to create the table; the call writes the new handle into this
  // record, and the test must delete it.
  RFC_TABLE tables[] = {{"ROWS", 4, st, sizeof(EchoStruct), nullptr, RFC_ITMODE_BYREFERENCE},
                        {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};

  const char* exception = nullptr;
  ASSERT_EQ(RfcCallReceive(handle_, "Z_ECHO", exporting, importing, tables, &exception), RFC_OK) << LastErrorMessage();
  EXPECT_EQ(std::string(echar, 10), "Hello     ");
  EXPECT_EQ(std::string(enum_, 6), "004711");
  EXPECT_EQ(std::string(edate, 8), "20261222");
  EXPECT_EQ(std::string(etime, 6), "235959");
  EXPECT_EQ(0, std::memcmp(ebcd, ibcd, 5));
  EXPECT_EQ(0, std::memcmp(ebyte, ibyte, 4));
  // Exact equality is meant: -2.5e-7 has no exact binary form, so a trip that rounded the value
  // would be likely to change its last bits.
  EXPECT_EQ(efloat, ifloat);
  EXPECT_EQ(eint, iint);
  EXPECT_EQ(eint2, iint2);
  EXPECT_EQ(eint1, iint1);
  ASSERT_NE(estring, nullptr);
  EXPECT_STREQ(estring, istring);
  RfcFreeString(reinterpret_cast<unsigned char*>(estring));

  // The structure went through the server's layout (other order and lengths) and back: fields
  // both sides know survive, DAY (unknown to the server) comes back initial.
  EXPECT_EQ(std::string(es.name, 10), "WIDGET    ");
  EXPECT_EQ(es.qty, 7);
  EXPECT_EQ(0, std::memcmp(es.price, price, 6));
  EXPECT_EQ(std::string(es.day, 8), "00000000");
  EXPECT_EQ(es.rate, 0.25);

  // A table with no handle comes back as a new table holding the row the server added.
  ASSERT_NE(tables[0].ithandle, nullptr);
  // The row count is asserted before the row is fetched, because rows are numbered from 1 and the
  // pointer is used unchecked below. That pointer leads into the table, so it is read before
  // ItDelete.
  ASSERT_EQ(ItFill(tables[0].ithandle), 1u);
  auto* row = static_cast<EchoStruct*>(ItGetLine(tables[0].ithandle, 1));
  EXPECT_EQ(std::string(row->name, 10), "ADDED     ");
  EXPECT_EQ(row->qty, 1);
  ItDelete(tables[0].ithandle);
}

TEST_F(CallTest, TableRowsGoBothWaysInTheSendersLayout) {
  const RFC_TYPEHANDLE st = rfctest::EchoStructType();
  ITAB_H rows = ItCreate("ROWS", sizeof(EchoStruct), 0, 0);
  for (int i = 1; i <= 2500; ++i) {
    auto* r = static_cast<EchoStruct*>(ItAppLine(rows));
    std::snprintf(r->name, sizeof r->name + 1, "%-10d", i);
    r->qty = i;
    // Six bytes of packed zero with a plus sign in the last half byte. The zero bytes inside the
    // literal rule out string functions, which would stop at the first one.
    std::memcpy(r->price, "\x00\x00\x00\x00\x00\x0c", 6);
    std::memcpy(r->day, "20240229", 8);
  }
  void* first = ItGetLine(rows, 1);
  RFC_TABLE tables[] = {{"ROWS", 4, st, sizeof(EchoStruct), rows, RFC_ITMODE_BYREFERENCE},
                        {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
  RFC_PARAMETER none[] = {{nullptr, 0, 0, 0, nullptr}};
  ASSERT_EQ(RfcCallReceive(handle_, "Z_ECHO", none, none, tables, nullptr), RFC_OK) << LastErrorMessage();
  // A table passed in with a handle is filled in place: the record still names the caller's table,
  // so there is one table to delete.
  ASSERT_EQ(tables[0].ithandle, rows);
  // The 2500 rows sent plus the one the server adds at the end. The loop below stops at 2500
  // because the added row does not follow its pattern.
  ASSERT_EQ(ItFill(rows), 2501u);
  for (unsigned i = 1; i <= 2500; ++i) {
    auto* r = static_cast<EchoStruct*>(ItGetLine(rows, i));
    // The server answers with twice the quantity, so row 3 must hold 6. Rows that were merely left
    // untouched in the caller's table would still hold 3 and fail.
    ASSERT_EQ(r->qty, static_cast<int32_t>(2 * i)) << "row " << i;
    // The name is the row number padded with blanks to 10 characters: row 42 gives "42" and eight
    // blanks.
    ASSERT_EQ(std::string(r->name, 10), (std::to_string(i) + std::string(10 - std::to_string(i).size(), ' ')));
  }
  (void)first;
  ItDelete(rows);
}

TEST_F(CallTest, LargeTableArrivesCompleteAndInOrder) {
  // 40 MB: large enough to be written into the table by the runtime's writer thread.
  const RFC_TYPE_ELEMENT elements[] = {{"NO", RFCTYPE_INT, 4, 0}, {"LINE", RFCTYPE_CHAR, 996, 0}};
  // 4 bytes of number and 996 of text make the 1000-byte row named in the table record below;
  // 40000 such rows make the 40 MB.
  RFC_TYPEHANDLE type = 0;
  ASSERT_EQ(RfcInstallStructure("LINE1000", elements, 2, &type), RFC_OK);
  int32_t count = 40000;
  RFC_PARAMETER exporting[] = {Param("I_COUNT", RFCTYPE_INT, 4, &count), {nullptr, 0, 0, 0, nullptr}};
  RFC_TABLE tables[] = {{"LINES", 5, type, 1000, nullptr, RFC_ITMODE_BYREFERENCE},
                        {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
  ASSERT_EQ(RfcCallReceive(handle_, "Z_MANY", exporting, nullptr, tables, nullptr), RFC_OK) << LastErrorMessage();
  ASSERT_EQ(ItFill(tables[0].ithandle), 40000u);
  // Samples 41 rows, 1, 998, 1995 and so on up to 39881. The odd step lands at changing places
  // within blocks of round size, so a lost or swapped block is likely to be noticed.
  for (unsigned i = 1; i <= 40000; i += 997) {
    const char* row = static_cast<const char*>(ItGetLine(tables[0].ithandle, i));
    int32_t no;
    std::memcpy(&no, row, 4);
    ASSERT_EQ(no, static_cast<int32_t>(i));
    const std::string text = "line " + std::to_string(i);
    ASSERT_EQ(std::string(row + 4, text.size()), text);
  }
  ItDelete(tables[0].ithandle);
}

TEST_F(CallTest, AbapExceptionAndSystemFailure) {
  char what[10];
  std::memcpy(what, "ABAP      ", 10);
  RFC_PARAMETER exporting[] = {Param("I_WHAT", RFCTYPE_CHAR, 10, what), {nullptr, 0, 0, 0, nullptr}};
  const char* exception = nullptr;
  // An ABAP exception has its own return code and hands its name back through the last argument,
  // while the error record adds the message text after the name.
  EXPECT_EQ(RfcCallReceive(handle_, "Z_RAISE", exporting, nullptr, nullptr, &exception), RFC_EXCEPTION);
  ASSERT_NE(exception, nullptr);
  EXPECT_STREQ(exception, "NOT_FOUND");
  RFC_ERROR_INFO_EX e{};
  RfcLastErrorEx(&e);
  EXPECT_EQ(e.group, RFC_ERROR_APPLICATION);
  EXPECT_STREQ(e.key, "RFC_ABAP_EXCEPTION");
  EXPECT_STREQ(e.message, "NOT_FOUND: nothing matches");

  // The parameter record points at this buffer, so overwriting it changes what the next call sends
  // without building a new list.
  std::memcpy(what, "OTHER     ", 10);
  EXPECT_EQ(RfcCallReceive(handle_, "Z_RAISE", exporting, nullptr, nullptr, &exception), RFC_SYS_EXCEPTION);
  RfcLastErrorEx(&e);
  EXPECT_EQ(e.group, RFC_ERROR_SYSTEM);
  EXPECT_STREQ(e.message, "database unavailable");

  // Null is accepted for lists that are not needed. An unknown function is reported by the same
  // return code as a system failure, so the key is what tells them apart.
  EXPECT_EQ(RfcCallReceive(handle_, "Z_NOWHERE", nullptr, nullptr, nullptr, &exception), RFC_SYS_EXCEPTION);
  EXPECT_EQ(LastErrorKey(), "RFC_FUNCTION_NOT_FOUND");
  EXPECT_EQ(LastErrorMessage(), "function module Z_NOWHERE not found");

  // The connection carries on after each of them.
  char user[12];
  RFC_PARAMETER importing[] = {Param("E_USER", RFCTYPE_CHAR, 12, user), {nullptr, 0, 0, 0, nullptr}};
  ASSERT_EQ(RfcCallReceive(handle_, "Z_WHOAMI", nullptr, importing, nullptr, nullptr), RFC_OK);
  // The five letters of the name are padded with seven blanks to the 12 characters asked for.
  EXPECT_EQ(std::string(user, 12), "ALICE       ");
}

TEST_F(CallTest, ListenAnswersRetryUntilTheReplyBegins) {
  int32_t ms = 200;
  RFC_PARAMETER exporting[] = {Param("I_MS", RFCTYPE_INT, 4, &ms), {nullptr, 0, 0, 0, nullptr}};
  char done = ' ';
  RFC_PARAMETER importing[] = {Param("E_DONE", RFCTYPE_CHAR, 1, &done), {nullptr, 0, 0, 0, nullptr}};
  ASSERT_EQ(RfcCall(handle_, "Z_SLOW", exporting, nullptr), RFC_OK);
  // The refused second call must leave the first one running: the polling below still has to see
  // the first call's reply.
  EXPECT_EQ(RfcCall(handle_, "Z_SLOW", exporting, nullptr), RFC_FAILURE);  // one call at a time
  EXPECT_EQ(LastErrorKey(), "RFC_INVALID_STATE");
  int retries = 0;
  RFC_RC rc;
  const auto start = std::chrono::steady_clock::now();
  while ((rc = RfcListen(handle_)) == RFC_RETRY) ++retries;
  // RFC_OK from RfcListen says that there is something to receive, not that the parameters are
  // filled. RfcReceive does that, and ends the call.
  EXPECT_EQ(rc, RFC_OK);
  // A 200 ms call polled about once a millisecond gives some 200 retries. The low bound leaves
  // room for a slow machine but still fails if RfcListen blocks until the reply.
  EXPECT_GT(retries, 10);  // about one per millisecond
  // Measured against 150 ms rather than 200 because the clock starts after the call was sent and a
  // second one refused, when part of the time has already passed.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  ASSERT_EQ(RfcReceive(handle_, importing, nullptr, nullptr), RFC_OK);
  EXPECT_EQ(done, 'X');
  EXPECT_EQ(RfcListen(handle_), RFC_FAILURE);  // nothing running
}

TEST_F(CallTest, ListenWaitEndsOnTheReplyOnAWakeOrAfterItsTime) {
  // Twenty seconds, so that the reply cannot be what ends the first two waits.
  int32_t ms = 20000;
  RFC_PARAMETER exporting[] = {Param("I_MS", RFCTYPE_INT, 4, &ms), {nullptr, 0, 0, 0, nullptr}};
  EXPECT_EQ(RfcListenWait(handle_, 10), RFC_FAILURE);  // nothing running
  EXPECT_EQ(LastErrorKey(), "RFC_INVALID_STATE");
  ASSERT_EQ(RfcCall(handle_, "Z_SLOW", exporting, nullptr), RFC_OK);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RfcListenWait(handle_, 30), RFC_RETRY);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

  // A wake from another thread ends a long wait; one given before the wait ends the next at once.
  start = std::chrono::steady_clock::now();
  // The thread is not synchronised with the wait, so the wake may come before or during it. Both
  // orders must give RFC_RETRY. If the wake were lost, the reply after 20 seconds would end the
  // wait with RFC_OK instead.
  std::thread waker([this] { EXPECT_EQ(RfcWakeListen(handle_), RFC_OK); });
  EXPECT_EQ(RfcListenWait(handle_, 60000), RFC_RETRY);
  waker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The slow call is still running after the wake. It has to be cancelled before the connection
  // can take the next one.
  EXPECT_EQ(RfcCancel(handle_, RFC_CANCEL_SOFT), RFC_CANCELED);

  // The reply ends the wait long before its time.
  ms = 20;
  char done = ' ';
  RFC_PARAMETER importing[] = {Param("E_DONE", RFCTYPE_CHAR, 1, &done), {nullptr, 0, 0, 0, nullptr}};
  ASSERT_EQ(RfcCall(handle_, "Z_SLOW", exporting, nullptr), RFC_OK);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(RfcListenWait(handle_, 60000), RFC_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_EQ(RfcReceive(handle_, importing, nullptr, nullptr), RFC_OK);
  EXPECT_EQ(done, 'X');

  // A handle that was never opened answers RFC_INVALID_HANDLE, while an open connection with
  // nothing running answered RFC_FAILURE above.
  EXPECT_EQ(RfcWakeListen(987654), RFC_INVALID_HANDLE);
  EXPECT_EQ(RfcListenWait(987654, 1), RFC_INVALID_HANDLE);
}

TEST_F(CallTest, SoftCancelEndsALongCallAndKeepsTheConnection) {
  int32_t ms = 20000;
  RFC_PARAMETER exporting[] = {Param("I_MS", RFCTYPE_INT, 4, &ms), {nullptr, 0, 0, 0, nullptr}};
  ASSERT_EQ(RfcCall(handle_, "Z_SLOW", exporting, nullptr), RFC_OK);
  // RFC_RETRY shows that the call is still running, so the cancel below meets a call in progress
  // and not a finished one.
  EXPECT_EQ(RfcListen(handle_), RFC_RETRY);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RfcCancel(handle_, RFC_CANCEL_SOFT), RFC_CANCELED);
  // Two seconds against a call of twenty: the cancel must interrupt the function on the server,
  // not wait for its end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(server_.cancelledCalls.load(), 1);
  // The same connection serves the next call at once.
  ms = 0;
  char done = ' ';
  RFC_PARAMETER importing[] = {Param("E_DONE", RFCTYPE_CHAR, 1, &done), {nullptr, 0, 0, 0, nullptr}};
  ASSERT_EQ(RfcCallReceive(handle_, "Z_SLOW", exporting, importing, nullptr, nullptr), RFC_OK) << LastErrorMessage();
  EXPECT_EQ(done, 'X');
}

TEST_F(CallTest, CancelCrossingTheReplyLeavesNoStaleReply) {
  // The reply is already here when the cancel goes out: it must be skipped, not taken for the
  // answer of the next call.
  int32_t count = 3;
  RFC_PARAMETER exporting[] = {Param("I_COUNT", RFCTYPE_INT, 4, &count), {nullptr, 0, 0, 0, nullptr}};
  RFC_TABLE tables[] = {{"LINES", 5, RFCTYPE_CHAR, 1000, nullptr, RFC_ITMODE_BYREFERENCE},
                        {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
  ASSERT_EQ(RfcCall(handle_, "Z_MANY", exporting, tables), RFC_OK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls until the reply has begun to arrive, without receiving it. The deadline keeps a reply
  // that never comes from hanging the test.
  while (RfcListen(handle_) == RFC_RETRY && std::chrono::steady_clock::now() < deadline) {
  }
  EXPECT_EQ(RfcCancel(handle_, RFC_CANCEL_SOFT), RFC_CANCELED);
  // The second call asks for 7 rows where the first asked for 3, so a reply left over from the
  // cancelled call would show up as the wrong row count.
  count = 7;
  ASSERT_EQ(RfcCallReceive(handle_, "Z_MANY", exporting, nullptr, tables, nullptr), RFC_OK) << LastErrorMessage();
  EXPECT_EQ(ItFill(tables[0].ithandle), 7u);
  ItDelete(tables[0].ithandle);
}

TEST_F(CallTest, ServerGoneMidCallAnswersClosed) {
  int32_t ms = 20000;
  RFC_PARAMETER exporting[] = {Param("I_MS", RFCTYPE_INT, 4, &ms), {nullptr, 0, 0, 0, nullptr}};
  ASSERT_EQ(RfcCall(handle_, "Z_SLOW", exporting, nullptr), RFC_OK);
  server_.server().stop();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  RFC_RC rc;
  while ((rc = RfcListen(handle_)) == RFC_RETRY && std::chrono::steady_clock::now() < deadline) {
  }
  EXPECT_EQ(rc, RFC_OK);  // the end of the stream is news too
  // The loss is reported when the reply is received, not while polling. From then on the handle
  // stays known but answers RFC_CLOSED, so TearDown still has a handle to close.
  EXPECT_EQ(RfcReceive(handle_, nullptr, nullptr, nullptr), RFC_CLOSED);
  EXPECT_EQ(LastErrorKey(), "RFC_CLOSED");
  EXPECT_EQ(RfcCall(handle_, "Z_SLOW", exporting, nullptr), RFC_CLOSED);
  EXPECT_EQ(RfcIsValidHandle(handle_, nullptr), RFC_CLOSED);
  EXPECT_EQ(RfcCancel(handle_, RFC_CANCEL_SOFT), RFC_CLOSED);
}

TEST_F(CallTest, BadParameterRecordsAreRefusedBeforeSending) {
  int32_t v = 0;
  // Each case spoils one thing: a length of 3 for a 4-byte integer, a null address with a length
  // of 4, a type number that was never installed, and a name of 31 characters.
  struct Case {
    RFC_PARAMETER p;
    const char* key;
  } cases[] = {
      {Param("I_INT", RFCTYPE_INT, 3, &v), "RFC_INVALID_PARAMETER"},
      {Param("I_INT", RFCTYPE_CHAR, 4, nullptr), "RFC_INVALID_PARAMETER"},
      {Param("I_INT", 999999, 4, &v), "RFC_UNKNOWN_TYPE"},
      {Param("A_NAME_LONGER_THAN_THIRTY_CHARS", RFCTYPE_INT, 4, &v), "RFC_INVALID_PARAMETER"},
  };
  for (const Case& c : cases) {
    // The record is copied into a list of its own with the ending record behind it, so that a
    // single bad record is tried at a time.
    RFC_PARAMETER list[] = {c.p, {nullptr, 0, 0, 0, nullptr}};
    EXPECT_NE(RfcCall(handle_, "Z_ECHO", list, nullptr), RFC_OK);
    EXPECT_EQ(LastErrorKey(), c.key) << c.p.name;
  }
  EXPECT_EQ(RfcCall(handle_, nullptr, nullptr, nullptr), RFC_INVALID_PARAMETER);
  // Nothing was sent: the connection is idle and usable.
  EXPECT_EQ(RfcCallReceive(handle_, "Z_WHOAMI", nullptr, nullptr, nullptr, nullptr), RFC_OK);
  // An importing record too short for its type is refused, not overrun.
  int16_t small = 0;
  // A FLOAT takes 8 bytes but the record offers 2, the size of the variable behind it. Writing the
  // full value would run over the stack, so the variable must still be 0 afterwards.
  RFC_PARAMETER importing[] = {Param("E_USER", RFCTYPE_FLOAT, 2, &small), {nullptr, 0, 0, 0, nullptr}};
  EXPECT_EQ(RfcCallReceive(handle_, "Z_WHOAMI", nullptr, importing, nullptr, nullptr), RFC_FAILURE);
  EXPECT_NE(LastErrorMessage().find("wrong for its type"), std::string::npos) << LastErrorMessage();
  EXPECT_EQ(small, 0);
}

TEST(WanConnection, LargePayloadsTravelCompressed) {
  LoopbackServer server;
  const RFC_HANDLE h = OpenOrFail(server.connectString("USER=ALICE PASSWD=secret WAN_CONN=1"));
  RFC_ATTRIBUTES attr;
  ASSERT_EQ(RfcGetAttributes(h, &attr), RFC_OK);
  // The attribute shows that the option in the connect string took effect; the rows checked below
  // show that 3 MB of content comes through it intact.
  EXPECT_STREQ(attr.compression, "1");
  int32_t count = 3000;
  RFC_PARAMETER exporting[] = {Param("I_COUNT", RFCTYPE_INT, 4, &count), {nullptr, 0, 0, 0, nullptr}};
  RFC_TABLE tables[] = {{"LINES", 5, RFCTYPE_CHAR, 1000, nullptr, RFC_ITMODE_BYREFERENCE},
                        {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
  ASSERT_EQ(RfcCallReceive(h, "Z_MANY", exporting, nullptr, tables, nullptr), RFC_OK) << LastErrorMessage();
  ASSERT_EQ(ItFill(tables[0].ithandle), 3000u);
  EXPECT_EQ(std::string(static_cast<const char*>(ItGetLine(tables[0].ithandle, 3000)) + 4, 9), "line 3000");
  ItDelete(tables[0].ithandle);
  RfcClose(h);
}

TEST(ConcurrentCalls, SeveralConnectionsOnSeveralThreads) {
  LoopbackServer server;
  constexpr int kThreads = 6, kCalls = 40;
  std::vector<std::thread> threads;
  // Atomic because several threads count into it. It also covers a failed open, after which a
  // thread leaves without making its calls.
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run. The rest
    // is captured by reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      RFC_ERROR_INFO_EX e{};
      const RFC_HANDLE h = RfcOpenEx(server.connectString("USER=ALICE PASSWD=secret").c_str(), &e);
      if (h == 0) {
        ++failures;
        return;
      }
      for (int i = 0; i < kCalls; ++i) {
        // Gives 0 to 9 rows, including an empty table for thread 0 at call 0. Successive calls on
        // a connection ask for different counts, so a reply delivered to the wrong call would be
        // noticed.
        int32_t count = t + i % 5;
        RFC_PARAMETER exporting[] = {Param("I_COUNT", RFCTYPE_INT, 4, &count), {nullptr, 0, 0, 0, nullptr}};
        RFC_TABLE tables[] = {{"LINES", 5, RFCTYPE_CHAR, 1000, nullptr, RFC_ITMODE_BYREFERENCE},
                              {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
        if (RfcCallReceive(h, "Z_MANY", exporting, nullptr, tables, nullptr) != RFC_OK ||
            ItFill(tables[0].ithandle) != static_cast<unsigned>(count)) {
          ADD_FAILURE() << "thread " << t << " call " << i << ": " << LastErrorKey() << " " << LastErrorMessage()
                        << " rows " << ItFill(tables[0].ithandle);
          ++failures;
        }
        ItDelete(tables[0].ithandle);
      }
      RfcClose(h);
    });
  }
  // Joining first makes the count final and keeps the server alive until the last connection has
  // been closed.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
