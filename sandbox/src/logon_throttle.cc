/*
 * Slows down password guessing by turning counts of failed logons into locks that double in
 * length. Failures are counted per user at an address, per user and per address, and a further map
 * remembers where a user has logged on successfully. refusedFor only reads these maps, while
 * failed and succeeded update them and sweep out old entries. The three share one mutex, which
 * fail and forgetOld expect to be held already.
 */
#include <vxsandbox/logon_throttle.h>

#include <algorithm>

namespace vxsandbox {

namespace {
// Records untouched this long are forgotten, so that the maps stay small whatever comes.
constexpr auto kForgetAfter = std::chrono::minutes(15);
constexpr auto kKnownFor = std::chrono::hours(24);
// Not a hard cap: from this many records on, the sweep runs at each update and no longer at most
// once a minute.
constexpr size_t kMaxRecords = 100000;

template <typename Map, typename Stale>
void Sweep(Map* map, Stale stale) {
  for (auto it = map->begin(); it != map->end();) {
    if (stale(it->second))
      it = map->erase(it);
    else
      ++it;
  }
}
}  // namespace

// The failure that reaches the threshold sets the first lock. With a threshold of 5 and a first
// lock of 1 s, the fifth failure locks for 1 s, the sixth for 2 s and the seventh for 4 s, up to
// max. Stopping the doubling at max also keeps a large count from overflowing the duration.
void LogonThrottle::fail(Record* r, std::chrono::milliseconds max, int threshold, Clock::time_point now) const {
  ++r->failures;
  r->lastSeen = now;
  const int over = r->failures - threshold;
  if (over < 0) return;
  auto lock = settings_.firstLock;
  for (int i = 0; i < over && lock < max; ++i) lock *= 2;
  r->lockedUntil = now + std::min(lock, max);
}

void LogonThrottle::forgetOld(Clock::time_point now) {
  const size_t records = userAtAddress_.size() + users_.size() + addresses_.size() + known_.size();
  if (now - lastSweep_ < std::chrono::minutes(1) && records < kMaxRecords) return;
  lastSweep_ = now;
  // The second condition keeps a record whose lock outlasts the forgetting time.
  const auto stale = [now](const Record& r) { return now - r.lastSeen > kForgetAfter && r.lockedUntil < now; };
  Sweep(&userAtAddress_, stale);
  Sweep(&users_, stale);
  Sweep(&addresses_, stale);
  Sweep(&known_, [now](Clock::time_point seen) { return now - seen > kKnownFor; });
}

std::chrono::milliseconds LogonThrottle::refusedFor(const std::string& user, const std::string& address,
                                                    Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string key = user + "@" + address;
  Clock::time_point until{};
  if (auto it = userAtAddress_.find(key); it != userAtAddress_.end()) until = it->second.lockedUntil;
  if (auto it = addresses_.find(address); it != addresses_.end()) until = std::max(until, it->second.lockedUntil);
  // A user who has logged on from this address is spared the user-wide lock, so failures made
  // elsewhere do not shut them out here.
  if (auto it = users_.find(user); it != users_.end() && known_.count(key) == 0)
    until = std::max(until, it->second.lockedUntil);
  if (until <= now) return std::chrono::milliseconds(0);
  // Rounded up, because a remainder below one millisecond would otherwise read as 0, which means
  // not refused.
  return std::chrono::ceil<std::chrono::milliseconds>(until - now);
}

void LogonThrottle::failed(const std::string& user, const std::string& address, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  forgetOld(now);
  const int n = settings_.failuresBeforeLock;
  fail(&userAtAddress_[user + "@" + address], settings_.maxUserLock, n, now);
  // Guesses spread over addresses, or over users, get more room before their lock.
  fail(&users_[user], settings_.maxUserLock, n * 2, now);
  // With failuresBeforeLock at 5, the locks start at 5 failures for the pair, 10 for the user and
  // 20 for the address.
  fail(&addresses_[address], settings_.maxAddressLock, n * 4, now);
}

void LogonThrottle::succeeded(const std::string& user, const std::string& address, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  forgetOld(now);
  const std::string key = user + "@" + address;
  // Only the pair's count is cleared. The user's and the address's counts stay, so one good logon
  // does not wipe out failures against other users from the same address.
  userAtAddress_.erase(key);
  known_[key] = now;
}

}  // namespace vxsandbox
