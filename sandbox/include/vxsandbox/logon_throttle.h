// Throttling of password logons: after a few wrong passwords for one user (from one address or
// from any), or from one address for any users, further attempts are refused for a growing
// while, before any password is checked. A user's locks are kept short, and the lock of a user
// across addresses spares an address the user logged on from before, so that a stranger
// guessing cannot keep the user out for long.
#ifndef VXSANDBOX_LOGON_THROTTLE_H
#define VXSANDBOX_LOGON_THROTTLE_H

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace vxsandbox {

struct ThrottleSettings {
  int failuresBeforeLock = 5;                        // wrong passwords taken before the first lock
  std::chrono::milliseconds firstLock{1000};         // doubles with every further wrong password
  std::chrono::milliseconds maxUserLock{30000};      // longest lock of one user (from one address)
  std::chrono::milliseconds maxAddressLock{300000};  // longest lock of one address
};

class LogonThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LogonThrottle(ThrottleSettings settings = {}) : settings_(settings) {}

  // Zero when an attempt of user (as "client/user") from address may be checked now; else how
  // long it stays refused.
  std::chrono::milliseconds refusedFor(const std::string& user, const std::string& address,
                                       Clock::time_point now = Clock::now());
  void failed(const std::string& user, const std::string& address, Clock::time_point now = Clock::now());
  void succeeded(const std::string& user, const std::string& address, Clock::time_point now = Clock::now());

 private:
  struct Record {
    int failures = 0;
    Clock::time_point lockedUntil{};
    Clock::time_point lastSeen{};
  };
  void fail(Record* r, std::chrono::milliseconds max, int threshold, Clock::time_point now) const;
  void forgetOld(Clock::time_point now);

  ThrottleSettings settings_;
  std::mutex mutex_;
  std::map<std::string, Record> userAtAddress_;     // "client/user@address"
  std::map<std::string, Record> users_;             // "client/user", from any address
  std::map<std::string, Record> addresses_;         // address, for any users
  std::map<std::string, Clock::time_point> known_;  // "client/user@address" that logged on
  Clock::time_point lastSweep_{};
};

}  // namespace vxsandbox

#endif
