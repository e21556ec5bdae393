// Growing locks after wrong passwords, by user and address, and what a stranger cannot do to a
// user who logged on before.
#include <vxsandbox/logon_throttle.h>

#include <gtest/gtest.h>

namespace vxsandbox {
namespace {

using std::chrono::milliseconds;
using Clock = LogonThrottle::Clock;

TEST(LogonThrottle, LocksGrowAndStayShortForOneUser) {
  LogonThrottle t(ThrottleSettings{3, milliseconds(1000), milliseconds(4000), milliseconds(60000)});
  const Clock::time_point now = Clock::now();
  for (int i = 0; i < 2; ++i) t.failed("001/DEMO", "10.0.0.9", now);
  EXPECT_EQ(t.refusedFor("001/DEMO", "10.0.0.9", now).count(), 0);
  const struct {
    int failure;
    long long lockMs;
  } steps[] = {{3, 1000}, {4, 2000}, {5, 4000}, {6, 4000}};  // capped at the user's longest lock
  for (const auto& s : steps) {
    t.failed("001/DEMO", "10.0.0.9", now);
    EXPECT_EQ(t.refusedFor("001/DEMO", "10.0.0.9", now).count(), s.lockMs) << "failure " << s.failure;
  }
  EXPECT_EQ(t.refusedFor("001/DEMO", "10.0.0.9", now + milliseconds(4000)).count(), 0);
  // The same user from another address that logged on before is not held up by the stranger.
  t.succeeded("001/DEMO", "10.0.0.1", now);
  EXPECT_EQ(t.refusedFor("001/DEMO", "10.0.0.1", now).count(), 0);
  // An address never seen with this user waits for the user's lock (six failures > 2 x 3).
  EXPECT_GT(t.refusedFor("001/DEMO", "10.0.0.2", now).count(), 0);
  EXPECT_EQ(t.refusedFor("001/OTHER", "10.0.0.2", now).count(), 0);
}

TEST(LogonThrottle, AnAddressGuessingManyUsersIsLockedLonger) {
  LogonThrottle t(ThrottleSettings{2, milliseconds(1000), milliseconds(2000), milliseconds(60000)});
  const Clock::time_point now = Clock::now();
  for (int i = 0; i < 8; ++i) t.failed("001/U" + std::to_string(i), "10.0.0.9", now);  // 8 = 4 x 2
  EXPECT_EQ(t.refusedFor("001/FRESH", "10.0.0.9", now).count(), 1000);
  for (int i = 0; i < 10; ++i) t.failed("001/V" + std::to_string(i), "10.0.0.9", now);
  EXPECT_EQ(t.refusedFor("001/FRESH", "10.0.0.9", now).count(), 60000);
  EXPECT_EQ(t.refusedFor("001/FRESH", "10.0.0.8", now).count(), 0);
}

}  // namespace
}  // namespace vxsandbox
