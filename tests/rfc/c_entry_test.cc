// The C entry points never let an exception reach their caller. Each is called with every one of
// its allocations failing in turn (operator new of this program throws std::bad_alloc on the
// calling thread when told to): each call must come back with an answer, a failure must leave
// its record, and the runtime must stay usable afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "rfc/rfc.h"
#include "support/loopback.h"

namespace {

// -1: no failure armed; n >= 0: the allocation after n more fails.
thread_local long t_allocationsBeforeFailure = -1;
thread_local bool t_failed = false;

void* Allocate(std::size_t size) {
  if (t_allocationsBeforeFailure >= 0 && t_allocationsBeforeFailure-- == 0) {
    t_failed = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using rfctest::LoopbackServer;

// A record no entry point writes, so that a failure that leaves no record of its own shows.
void MarkRecord() {
  RFC_ENV env{nullptr, nullptr};
  RfcEnvironment(&env);
  RfcIsValidHandle(0, nullptr);
}

std::string RecordMessage() {
  RFC_ERROR_INFO_EX info{};
  RfcLastErrorEx(&info);
  return info.message;
}

// Runs `call` once with the k-th allocation failing, for k = 0, 1, 2 ... until a run reaches no
// injected failure. `call` answers whether it succeeded; a run that failed must have recorded why.
// Returns how many runs failed.
int EveryAllocationFails(const char* what, const std::function<bool()>& call) {
  const std::string mark = (MarkRecord(), RecordMessage());
  int failures = 0;
  for (long k = 0;; ++k) {
    MarkRecord();
    t_failed = false;
    t_allocationsBeforeFailure = k;
    bool ok = false;
    try {
      ok = call();
    } catch (...) {
      t_allocationsBeforeFailure = -1;
      ADD_FAILURE() << what << ": an exception left the entry point at allocation " << k;
      return failures;
    }
    t_allocationsBeforeFailure = -1;
    if (!t_failed) {
      EXPECT_TRUE(ok) << what << ": fails without an injected failure: " << RecordMessage();
      return failures;
    }
    if (!ok) {
      ++failures;
      EXPECT_NE(RecordMessage(), mark) << what << ": failure at allocation " << k << " left no record";
    }
  }
}

class EntryPoints : public ::testing::Test {
 protected:
  LoopbackServer server_;
};

TEST_F(EntryPoints, OpenAndConnectionQueriesSurviveEveryAllocationFailure) {
  const std::string connect = server_.connectString("USER=ALICE PASSWD=secret LCHECK=1 GETSSO2=1");
  EXPECT_GT(EveryAllocationFails("RfcOpenEx",
                                 [&] {
                                   RFC_ERROR_INFO_EX error{};
                                   const RFC_HANDLE h = RfcOpenEx(connect.c_str(), &error);
                                   if (h == 0) return false;
                                   RfcClose(h);
                                   return true;
                                 }),
            0);

  // A failure inside closes the connection: each run gets a fresh one.
  const auto onFresh = [&](const char* what, const std::function<bool(RFC_HANDLE)>& call) {
    EveryAllocationFails(what, [&] {
      const RFC_HANDLE c = RfcOpenEx(connect.c_str(), nullptr);
      const bool ok = c != 0 && call(c);
      RfcClose(c);
      return ok;
    });
  };
  onFresh("RfcGetAttributes", [](RFC_HANDLE c) {
    RFC_ATTRIBUTES a;
    return RfcGetAttributes(c, &a) == RFC_OK;
  });
  onFresh("RfcGetTicket", [](RFC_HANDLE c) {
    char ticket[RFC_TICKET_BUFFER_SIZE];
    return RfcGetTicket(c, ticket) == RFC_OK;
  });
  onFresh("RfcCleanupContext", [](RFC_HANDLE c) { return RfcCleanupContext(c) == RFC_OK; });
  onFresh("RfcSetCodePage", [](RFC_HANDLE c) { return RfcSetCodePage(c, "1100") == RFC_OK; });
  onFresh("RfcIsValidHandle", [](RFC_HANDLE c) { return RfcIsValidHandle(c, nullptr) == RFC_OK; });
}

TEST_F(EntryPoints, CallsSurviveEveryAllocationFailure) {
  const RFC_TYPEHANDLE type = rfctest::EchoStructType();
  const std::string connect = server_.connectString("USER=ALICE PASSWD=secret LCHECK=1");
  struct {
    char name[10];
    int32_t qty;
    unsigned char price[6];
    char day[8];
    double rate;
  } record = {{'W', 'I', 'D', 'G', 'E', 'T', ' ', ' ', ' ', ' '},
              7,
              {0, 0, 0, 0, 0, 0x0c},
              {'2', '0', '2', '4', '0', '2', '2', '9'},
              0.25};
  static_assert(sizeof record == 40, "ECHO_STRUCT in its natural layout");
  char text[] = "hello";
  char* string = text;
  char* echoed = nullptr;
  EXPECT_GT(
      EveryAllocationFails(
          "RfcCallReceive",
          [&] {
            const RFC_HANDLE c = RfcOpenEx(connect.c_str(), nullptr);
            ITAB_H rows = ItCreate("ROWS", sizeof record, 0, 0);
            void* row = rows != nullptr ? ItAppLine(rows) : nullptr;
            if (row != nullptr) std::memcpy(row, &record, sizeof record);
            const bool filled = c != 0 && row != nullptr;
            RFC_PARAMETER exporting[] = {{"I_STRUCT", 8, type, sizeof record, &record},
                                         {"I_STRING", 8, RFCTYPE_STRING, 0, &string},
                                         {nullptr, 0, 0, 0, nullptr}};
            RFC_PARAMETER importing[] = {{"E_STRING", 8, RFCTYPE_STRING, 0, &echoed}, {nullptr, 0, 0, 0, nullptr}};
            RFC_TABLE tables[] = {{"ROWS", 4, type, sizeof record, rows, RFC_ITMODE_BYREFERENCE},
                                  {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
            const bool ok = filled && RfcCallReceive(c, "Z_ECHO", exporting, importing, tables, nullptr) == RFC_OK;
            RfcFreeString(reinterpret_cast<unsigned char*>(echoed));
            echoed = nullptr;
            ItDelete(rows);
            RfcClose(c);
            return ok;
          }),
      0);

  int32_t ms = 10000;
  RFC_PARAMETER slow[] = {{"I_MS", 4, RFCTYPE_INT, 4, &ms}, {nullptr, 0, 0, 0, nullptr}};
  EveryAllocationFails("RfcCall, RfcListen and RfcCancel", [&] {
    const RFC_HANDLE c = RfcOpenEx(connect.c_str(), nullptr);
    const bool ok = c != 0 && RfcCall(c, "Z_SLOW", slow, nullptr) == RFC_OK && RfcListen(c) == RFC_RETRY &&
                    RfcCancel(c, RFC_CANCEL_SOFT) == RFC_CANCELED;
    RfcClose(c);
    return ok;
  });
}

TEST(EntryPointsAlone, TypesAndTablesSurviveEveryAllocationFailure) {
  const RFC_TYPE_ELEMENT fields[] = {{"NAME", RFCTYPE_CHAR, 10, 0}, {"QTY", RFCTYPE_INT, 4, 0}};
  int n = 0;
  EveryAllocationFails("RfcInstallStructure", [&] {
    // A new name each time, so that every run installs.
    const std::string name = "ALLOC" + std::to_string(++n);
    RFC_TYPEHANDLE handle = 0;
    return RfcInstallStructure(name.c_str(), fields, 2, &handle) == RFC_OK;
  });
  // Duplicate fields are refused with a record, never thrown.
  const RFC_TYPE_ELEMENT twice[] = {{"NAME", RFCTYPE_CHAR, 10, 0}, {"name", RFCTYPE_CHAR, 10, 0}};
  RFC_TYPEHANDLE handle = 0;
  EXPECT_EQ(RfcInstallStructure("TWICE", twice, 2, &handle), RFC_INVALID_PARAMETER);
  EXPECT_EQ(RecordMessage(), "structure TWICE: field NAME given twice");

  EveryAllocationFails("ItCreate, ItAppLine and ItGetLine", [] {
    ITAB_H t = ItCreate("T", 8, 0, 0);
    if (t == nullptr) return false;
    bool ok = true;
    for (int i = 0; i < 1000 && ok; ++i) ok = ItAppLine(t) != nullptr;
    ok = ok && ItGetLine(t, 1000) != nullptr && ItGetLine(t, 1001) == nullptr;
    ItDelete(t);
    return ok;
  });
}

}  // namespace
