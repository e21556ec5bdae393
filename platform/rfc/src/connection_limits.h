// Connection slots of a server: connections not yet logged on, logged-on ones and those of one
// peer address are counted apart, so that strangers holding sockets open cannot lock out the
// users of the system.
#ifndef VXRFC_CONNECTION_LIMITS_H
#define VXRFC_CONNECTION_LIMITS_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

namespace rfc {

struct SlotLimits {
  size_t maxPending = 64;    // not yet logged on
  size_t maxLoggedOn = 256;  // logged on
  size_t maxPerPeer = 128;   // of one peer address, logged on or not
};

class ConnectionLimits {
 public:
  explicit ConnectionLimits(SlotLimits limits) : limits_(limits) {}

  // Takes a slot for a new connection from host, not yet logged on. When every such slot is
  // taken, the oldest pending connection among the addresses holding the most of them makes
  // room, provided those hold more than host does: *evict names it (0: none), and its slot is
  // gone already. False with a reason when no slot is to be had.
  bool admit(uint64_t id, const std::string& host, uint64_t* evict, std::string* reason);
  // Moves a connection to the logged-on slots; false with a reason when they are all taken
  // (the connection then keeps its pending slot until released).
  bool logOn(uint64_t id, std::string* reason);
  // Frees the connection's slot; a no-op for one evicted or released before.
  void release(uint64_t id);

  size_t pending() const;
  size_t loggedOn() const;

 private:
  struct Slot {
    std::string host;
    bool loggedOn = false;
  };
  SlotLimits limits_;
  mutable std::mutex mutex_;
  std::map<uint64_t, Slot> slots_;
  std::list<uint64_t> pendingOrder_;  // oldest first
  std::map<std::string, size_t> perHost_;
  std::map<std::string, size_t> pendingPerHost_;
  size_t loggedOn_ = 0;

  void drop(std::map<uint64_t, Slot>::iterator it);
};

// "host" of a peer named "host:port" (also for IPv6 hosts, whose port follows the last colon).
std::string PeerHost(const std::string& peer);

}  // namespace rfc

#endif
