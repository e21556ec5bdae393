#include "wake_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace rfc::net {

WakeEvent::~WakeEvent() {
  if (fd_ >= 0) ::close(fd_);
}

int WakeEvent::descriptor() {
  std::call_once(once_, [this] { fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); });
  return fd_;
}

void WakeEvent::signal() {
  const int fd = descriptor();
  if (fd < 0) return;
  const uint64_t one = 1;
  // A full counter already wakes the waiter.
  [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

WakeEvent::Woken WakeEvent::wait(int fd, std::chrono::milliseconds timeout) {
  const int wake = descriptor();
  pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  // Without a wake descriptor (none left) the wait is on the socket alone, as a plain poll.
  const nfds_t count = wake >= 0 ? 2 : 1;
  int rc;
  do {
    rc = ::poll(p, count, static_cast<int>(timeout.count()));
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) return Woken::kTimeout;
  if (rc < 0 || p[0].revents != 0) return Woken::kReadable;
  uint64_t count_read;
  [[maybe_unused]] const ssize_t n = ::read(wake, &count_read, sizeof count_read);
  return Woken::kSignalled;
}

}  // namespace rfc::net
