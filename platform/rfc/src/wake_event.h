// A wait for a socket to become readable that another thread can end early.
#ifndef VXRFC_WAKE_EVENT_H
#define VXRFC_WAKE_EVENT_H

#include <chrono>
#include <mutex>

namespace rfc::net {

class WakeEvent {
 public:
  WakeEvent() = default;
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  enum class Woken { kReadable, kSignalled, kTimeout };

  // Waits at most timeout for fd to become readable (or reach its end) or for signal(); a signal
  // given while nobody waits ends the next wait at once. Any thread may signal.
  Woken wait(int fd, std::chrono::milliseconds timeout);
  void signal();

 private:
  // The descriptor is made on first use by either side, so that no signal is lost between them.
  int descriptor();

  std::once_flag once_;
  int fd_ = -1;
};

}  // namespace rfc::net

#endif  // VXRFC_WAKE_EVENT_H
