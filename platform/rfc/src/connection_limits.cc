/*
 * Rations a server's connection slots by logon state and by peer host. admit enters a connection
 * as pending, logOn moves it to the logged-on count, and release, or an eviction inside admit,
 * gives the slot back through drop. The counts and the pending order mirror slots_, so they must
 * change together with it, under the one mutex.
 */
#include "connection_limits.h"

#include <algorithm>

namespace rfc {

namespace {
size_t CountOf(const std::map<std::string, size_t>& counts, const std::string& host) {
  auto it = counts.find(host);
  return it == counts.end() ? 0 : it->second;
}
void Decrement(std::map<std::string, size_t>* counts, const std::string& host) {
  auto it = counts->find(host);
  if (it != counts->end() && --it->second == 0) counts->erase(it);
}
}  // namespace

std::string PeerHost(const std::string& peer) {
  const size_t colon = peer.rfind(':');
  return colon == std::string::npos ? peer : peer.substr(0, colon);
}

// The caller holds mutex_. The erase comes last because s and it->first refer into the slot.
void ConnectionLimits::drop(std::map<uint64_t, Slot>::iterator it) {
  const Slot& s = it->second;
  Decrement(&perHost_, s.host);
  if (s.loggedOn) {
    --loggedOn_;
  } else {
    Decrement(&pendingPerHost_, s.host);
    pendingOrder_.remove(it->first);
  }
  slots_.erase(it);
}

bool ConnectionLimits::admit(uint64_t id, const std::string& host, uint64_t* evict, std::string* reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  *evict = 0;
  if (CountOf(perHost_, host) >= limits_.maxPerPeer) {
    *reason = "too many connections from " + host;
    return false;
  }
  if (pendingOrder_.size() >= limits_.maxPending) {
    // The oldest pending connection of an address holding the most of them makes room, when
    // that address holds more than the newcomer's.
    size_t most = 0;
    for (const auto& entry : pendingPerHost_) most = std::max(most, entry.second);
    // A tie refuses the newcomer: with 64 pending, a host holding 40 yields its oldest to one
    // holding 24, but at 32 each nobody is evicted.
    if (most <= CountOf(pendingPerHost_, host)) {
      *reason = "too many connections not logged on";
      return false;
    }
    for (uint64_t candidate : pendingOrder_) {
      auto it = slots_.find(candidate);
      if (CountOf(pendingPerHost_, it->second.host) == most) {
        *evict = candidate;
        drop(it);
        // drop has removed the list node this loop stands on, so the loop must end here.
        break;
      }
    }
  }
  slots_[id] = Slot{host, false};
  pendingOrder_.push_back(id);
  ++perHost_[host];
  ++pendingPerHost_[host];
  return true;
}

bool ConnectionLimits::logOn(uint64_t id, std::string* reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = slots_.find(id);
  if (it == slots_.end()) {
    *reason = "connection closed";
    return false;
  }
  if (it->second.loggedOn) return true;
  if (loggedOn_ >= limits_.maxLoggedOn) {
    *reason = "too many connections";
    return false;
  }
  // perHost_ stays as it is, since it counts the connection in either state.
  Decrement(&pendingPerHost_, it->second.host);
  pendingOrder_.remove(id);
  it->second.loggedOn = true;
  ++loggedOn_;
  return true;
}

void ConnectionLimits::release(uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = slots_.find(id);
  if (it != slots_.end()) drop(it);
}

size_t ConnectionLimits::pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pendingOrder_.size();
}

size_t ConnectionLimits::loggedOn() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loggedOn_;
}

}  // namespace rfc
