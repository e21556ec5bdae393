// The per-thread error record, the error handler and the string allocator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "error_record.h"
#include "rfc/rfc.h"

namespace {

// The error handler is a plain function with no user pointer, so it finds its list through this
// global.
std::vector<std::string>* g_calls = nullptr;

// Records "operation key" for each failure. The ASSERT leaves only this function, not the test
// that caused the call.
void RecordingHandler(const char* operation) {
  RFC_ERROR_INFO_EX info{};
  ASSERT_EQ(0, RfcLastErrorEx(&info)) << "the record is filled before the handler runs";
  g_calls->push_back(std::string(operation ? operation : "(null)") + " " + info.key);
}

class ErrorRecord : public ::testing::Test {
 protected:
  void SetUp() override { g_calls = &calls_; }
  // The handler is removed before the pointer is cleared, since a failure between the two would
  // make it write through null.
  void TearDown() override {
    RfcEnvironment(nullptr);
    g_calls = nullptr;
  }
  std::vector<std::string> calls_;
};

TEST_F(ErrorRecord, HandlerGetsTheFailingOperationsName) {
  RFC_ENV env{&RecordingHandler, nullptr};
  ASSERT_EQ(RFC_OK, RfcEnvironment(&env));
  EXPECT_EQ(nullptr, ItAppLine(nullptr));
  EXPECT_EQ(nullptr, ItCreate("T", 0, 0, 0));
  // Fail returns the code that belongs to its key, so callers can return its result directly.
  EXPECT_EQ(RFC_CLOSED, vxrfc::Fail(vxrfc::ErrorKey::kClosed, "RfcReceive", "connection lost"));
  EXPECT_EQ((std::vector<std::string>{"ItAppLine RFC_INVALID_HANDLE", "ItCreate RFC_INVALID_PARAMETER",
                                      "RfcReceive RFC_CLOSED"}),
            calls_);

  RfcEnvironment(nullptr);
  ItAppLine(nullptr);
  EXPECT_EQ(3u, calls_.size()) << "no handler after the environment is reset";
}

TEST_F(ErrorRecord, RecordIsPerThreadAndLongMessagesAreCut) {
  // The message keeps 512 of its 600 characters; below, the key keeps 32 of 40.
  vxrfc::Fail(vxrfc::ErrorKey::kSystemFailure, "RfcReceive", std::string(600, 'x'));
  RFC_ERROR_INFO_EX info{};
  ASSERT_EQ(0, RfcLastErrorEx(&info));
  EXPECT_EQ(RFC_ERROR_SYSTEM, info.group);
  EXPECT_STREQ("RFC_SYSTEM_FAILURE", info.key);
  EXPECT_EQ(std::string(512, 'x'), info.message);

  vxrfc::FailWith(RFC_ERROR_APPLICATION, std::string(40, 'K'), RFC_EXCEPTION, "RfcReceive", "m");
  ASSERT_EQ(0, RfcLastErrorEx(&info));
  EXPECT_EQ(std::string(32, 'K'), info.key);

  int other_thread_result = -1;
  RFC_ERROR_INFO_EX other{};
  // Preset to a value no cleared record has, so that the 0 below proves the record was written.
  other.group = 99;
  std::thread([&] { other_thread_result = RfcLastErrorEx(&other); }).join();
  EXPECT_EQ(1, other_thread_result) << "a fresh thread has no failure";
  EXPECT_EQ(0, other.group) << "and gets a cleared record";
  EXPECT_EQ(RFC_INVALID_PARAMETER, RfcLastErrorEx(nullptr));
}

TEST(ErrorKeys, EveryKeyHasAGroupAndAName) {
  // The loop ends at kCodePage, so a key added after it would go unchecked. Table rows must stand
  // in enum order, and names must fit the key's 32 characters.
  for (int k = 0; k <= static_cast<int>(vxrfc::ErrorKey::kCodePage); ++k) {
    const vxrfc::ErrorKeyInfo& row = vxrfc::Describe(static_cast<vxrfc::ErrorKey>(k));
    EXPECT_EQ(k, static_cast<int>(row.key));
    EXPECT_NE(RFC_ERROR_NONE, row.group);
    EXPECT_LT(std::string(row.name).size(), 33u);
  }
}

int g_allocations = 0;
// Size 0 means free, anything else allocate. The counter returns to 0 only if each block comes
// back here.
void* CountingAllocator(void* ptr, size_t size) {
  if (size == 0) {
    --g_allocations;
    std::free(ptr);
    return nullptr;
  }
  ++g_allocations;
  return std::realloc(ptr, size);
}

TEST(RfcString, ZeroedWithTerminatorAndFreedByItsOwnAllocator) {
  unsigned char* plain = RfcAllocString(5);
  ASSERT_NE(nullptr, plain);
  // Five bytes plus the terminator make six zeros.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(0, plain[i]);

  RFC_ENV env{nullptr, &CountingAllocator};
  RfcEnvironment(&env);
  // Even length 0 needs a block, for the terminator.
  unsigned char* counted = RfcAllocString(0);
  ASSERT_NE(nullptr, counted);
  EXPECT_EQ(0, counted[0]);
  EXPECT_EQ(1, g_allocations);
  RfcEnvironment(nullptr);
  // Each string goes back to the allocator that made it, whatever is installed now.
  RfcFreeString(counted);
  EXPECT_EQ(0, g_allocations);
  RfcFreeString(plain);
  RfcFreeString(nullptr);

  // Adding the terminator to the largest size_t would wrap to 0, so the request must be refused.
  EXPECT_EQ(nullptr, RfcAllocString(static_cast<size_t>(-1)));
}

TEST(PatchLevel, ReportsAVersionAndToleratesNullOutputs) {
  int major = -1, minor = -1, patch = -1;
  EXPECT_EQ(RFC_OK, RfcGetPatchLevel(&major, &minor, &patch));
  EXPECT_GE(major, 1);
  EXPECT_GE(minor, 0);
  EXPECT_GE(patch, 0);
  EXPECT_EQ(RFC_OK, RfcGetPatchLevel(nullptr, nullptr, nullptr));
}

}  // namespace
