/*
 * Carries framed messages over blocking TCP sockets, plain or under TLS, from setting up the
 * connection to handing out whole messages. Incoming bytes pass through Socket::readWithin into
 * FrameReader's buffer, where next() checks each header and cuts out one frame; MessageReader
 * hands a plain frame straight on and gathers the others in its assembler. Both readers keep
 * partial input between calls, so a call that times out can be repeated without losing bytes. The
 * payload and body they return are views into those buffers and must be used up before the next
 * call of next() or shrink(). Nothing here locks, so one reader belongs to one thread at a time.
 */
#include "socket.h"

#include "tls_transport_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace rfc::net {

namespace {
std::string ErrnoText(int e) { return std::strerror(e); }

// Turns a deadline into a poll() timeout: time_point::max() gives -1, no limit, and a passed
// deadline gives 0. Fractions are cut off, so 0.6 ms left also counts as 0. The cap of 1 << 30 ms,
// about 12 days, keeps a distant deadline within int.
int RemainingMs(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}
// False when nothing arrived within ms (-1: no limit); an error counts as readable, for the read
// to report.
bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, ms);
  } while (rc < 0 && errno == EINTR);
  return rc != 0;
}
}  // namespace

// Closes what this socket held before taking over the other's descriptor. The source is set to -1
// so that closing it later leaves the moved connection open. The receive timeout moves along
// because it describes an option set on that descriptor.
Socket& Socket::operator=(Socket&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    readTimeoutMs_ = o.readTimeoutMs_;
    tls_ = std::move(o.tls_);
    o.fd_ = -1;
  }
  return *this;
}

// Setting fd_ to -1 makes a second call harmless; otherwise it could close an unrelated descriptor
// that the system has since given the same number.
void Socket::close() {
  tls_.reset();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

// Ends both directions but keeps the descriptor open, so its number cannot be reused while another
// call is still using it. close() is still needed afterwards.
void Socket::shutdown() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

// Used for outgoing and accepted connections alike. TCP_NODELAY sends small writes at once instead
// of holding them back until earlier data is acknowledged.
void Socket::ConfigureStream(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  // A silent peer is given up after about 30 s + 3 probes 5 s apart.
  int idle = 30, interval = 5, count = 3;
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// Tries the resolved addresses in order and returns the first that connects. On failure it returns
// an empty Socket, and the error text names the reason noted last.
Socket Socket::Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout, std::string* error) {
  const std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
    *error = "cannot resolve host " + host + ": " + gai_strerror(rc);
    return Socket();
  }
  // Counted from after the name lookup and shared by all addresses, so time spent on one is gone
  // for the next.
  const auto deadline = Clock::now() + timeout;
  std::string last = "no address";
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    Socket s(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol));
    if (!s.valid()) {
      last = ErrnoText(errno);
      continue;
    }
    int rc = ::connect(s.fd(), ai->ai_addr, ai->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{s.fd(), POLLOUT, 0};
      rc = ::poll(&p, 1, RemainingMs(deadline));
      if (rc == 0) {
        last = "timed out after " + std::to_string(timeout.count()) + " ms";
        continue;
      }
      // poll() also reports a failed connect as writable; only SO_ERROR tells success from
      // refusal.
      int soerr = 0;
      socklen_t len = sizeof soerr;
      getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &soerr, &len);
      if (rc < 0 || soerr != 0) {
        last = ErrnoText(rc < 0 ? errno : soerr);
        continue;
      }
    } else if (rc != 0) {
      last = ErrnoText(errno);
      continue;
    }
    // The socket was non-blocking only to bound the connect. The send and read loops rely on
    // blocking calls: sendAll, for one, would take EAGAIN for a failed send.
    const int flags = fcntl(s.fd(), F_GETFL);
    fcntl(s.fd(), F_SETFL, flags & ~O_NONBLOCK);
    ConfigureStream(s.fd());
    freeaddrinfo(list);
    return s;
  }
  freeaddrinfo(list);
  *error = "cannot connect to " + where + ": " + last;
  return Socket();
}

// send() may accept only part of the data, so the loop drops what went out and goes on.
// MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of SIGPIPE.
// After false, some of the data may already have been sent.
bool Socket::sendAll(std::string_view data, std::string* error) {
  if (tls_) return TlsSendAll(*tls_, fd_, data, error);
  while (!data.empty()) {
    const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = "send failed: " + ErrnoText(errno);
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Sends both pieces with one system call where possible, without joining them in memory first.
bool Socket::sendPair(std::string_view a, std::string_view b, std::string* error) {
  if (tls_) return TlsSendPair(*tls_, fd_, a, b, error);
  size_t sent = 0;
  const size_t total = a.size() + b.size();
  while (sent < total) {
    iovec iov[2];
    int n = 0;
    if (sent < a.size()) iov[n++] = {const_cast<char*>(a.data()) + sent, a.size() - sent};
    // With a of 8 bytes, b of 100 and 20 already sent, a is left out, intoB is 12 and the
    // remaining 88 bytes of b go out.
    const size_t intoB = sent > a.size() ? sent - a.size() : 0;
    iov[n++] = {const_cast<char*>(b.data()) + intoB, b.size() - intoB};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<size_t>(n);
    const ssize_t w = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      *error = "send failed: " + ErrnoText(errno);
      return false;
    }
    sent += static_cast<size_t>(w);
  }
  return true;
}

// Gathers up to kBatch parts per system call and resumes wherever a short write stopped. The parts
// must stay unchanged until it returns, since they are read in place.
bool Socket::sendAll(const std::string_view* parts, size_t count, std::string* error) {
  if (tls_) return TlsSendParts(*tls_, fd_, parts, count, error);
  constexpr size_t kBatch = 64;  // well below IOV_MAX
  size_t first = 0, skip = 0;    // the first part not yet out, and what of it is
  while (first < count) {
    iovec iov[kBatch];
    size_t n = 0;
    for (size_t i = first; i < count && n < kBatch; ++i) {
      const size_t from = i == first ? skip : 0;
      if (parts[i].size() > from) iov[n++] = {const_cast<char*>(parts[i].data()) + from, parts[i].size() - from};
    }
    // No entry was added although all remaining parts were looked at, so they are empty and the
    // work is done.
    if (n == 0) break;
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = n;
    const ssize_t w = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      *error = "send failed: " + ErrnoText(errno);
      return false;
    }
    size_t left = static_cast<size_t>(w);
    // Steps over the parts that went out whole. For parts of 10, 0 and 30 bytes and a write of 15,
    // it passes the first two and leaves 5, so the next round starts at byte 5 of the third.
    while (first < count && left >= parts[first].size() - skip) {
      left -= parts[first].size() - skip;
      ++first;
      skip = 0;
    }
    skip += left;
  }
  return true;
}

// Data reported by pending() counts as readable without asking the socket. A failed poll() also
// returns true, leaving the following read to report the error.
bool Socket::waitReadable(std::chrono::milliseconds timeout) const {
  if (pending()) return true;
  pollfd p{fd_, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
  } while (rc < 0 && errno == EINTR);
  return rc != 0;
}

long Socket::readSome(char* buf, size_t n) {
  if (tls_) return TlsRead(*tls_, fd_, buf, n, false);
  for (;;) {
    const ssize_t r = ::recv(fd_, buf, n, 0);
    if (r < 0 && errno == EINTR) continue;
    return static_cast<long>(r);
  }
}

// Waits up to ms for data; 0 takes only what is there and a negative value sets no limit. A result
// of -1 with EAGAIN means nothing yet and may come before ms is over, so the caller must work out
// the time left and call again, as FrameReader::next does.
long Socket::readWithin(char* buf, size_t n, int ms) {
  // A long wait blocks in the read itself under a receive timeout of at most half of it, one
  // system call instead of a poll and a read; the rest is waited by the caller's next read. The
  // timeout stays set, so a steady deadline costs nothing more.
  constexpr int kTimedRead = 50;
  bool wait = true;
  if (ms == 0) {
    wait = false;
  } else if (ms > 0 && ms < kTimedRead) {
    if (!pending() && !Readable(fd_, ms)) {
      errno = EAGAIN;
      return -1;
    }
    wait = false;  // what is there; under TLS the rest of a record is waited for again
  } else if (ms > 0 && (readTimeoutMs_ == 0 || readTimeoutMs_ > ms)) {
    // Reached when no timeout is set yet or the current one is longer than ms. A first call with
    // 1000 sets 500 ms; a later one with 800 keeps that, and one with 400 lowers it to 200.
    const int half = ms / 2;
    timeval tv{half / 1000, (half % 1000) * 1000};
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0) {
      readTimeoutMs_ = half;
    } else if (!Readable(fd_, ms)) {
      errno = EAGAIN;
      return -1;
    }
  }
  for (;;) {
    const long r = tls_ ? TlsRead(*tls_, fd_, buf, n, wait) : ::recv(fd_, buf, n, wait ? 0 : MSG_DONTWAIT);
    if (r >= 0) return r;
    if (errno == EINTR) {
      if (ms < 0) continue;
      errno = EAGAIN;  // the caller waits again for what is left
      return -1;
    }
    if (errno == EWOULDBLOCK) errno = EAGAIN;
    if (errno == EAGAIN && ms < 0) continue;  // a receive timeout left from an earlier wait
    return -1;
  }
}

// Gives address and port as text, or "?" when the peer cannot be determined. An IPv6 address gets
// no brackets: ::1 with port 80 reads "::1:80".
std::string Socket::peerName() const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "?";
  char host[INET6_ADDRSTRLEN] = "?";
  uint16_t port = 0;
  if (ss.ss_family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    port = ntohs(a->sin_port);
  } else if (ss.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    port = ntohs(a->sin6_port);
  }
  return std::string(host) + ":" + std::to_string(port);
}

// Takes the first resolved address that can be bound. An empty address is passed as null, which
// together with AI_PASSIVE means all local interfaces. On failure the returned listener has no
// socket and error is set.
Listener Listener::Listen(const std::string& address, uint16_t port, std::string* error) {
  Listener l;
  const std::string where = address + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &list); rc != 0) {
    *error = "cannot resolve listen address " + address + ": " + gai_strerror(rc);
    return l;
  }
  std::string last = "no address";
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    Socket s(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol));
    if (!s.valid()) continue;
    int one = 1;
    // Lets a restarted server bind its port while old connections from it still linger in
    // TIME_WAIT.
    setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(s.fd(), ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(s.fd(), 128) != 0) {
      last = ErrnoText(errno);
      continue;
    }
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    // Reads the port back from the socket, because with port 0 the system picks one.
    getsockname(s.fd(), reinterpret_cast<sockaddr*>(&ss), &len);
    l.port_ = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    l.socket_ = std::move(s);
    freeaddrinfo(list);
    return l;
  }
  freeaddrinfo(list);
  *error = "cannot listen on " + where + ": " + last;
  return l;
}

// Blocks until a connection arrives. Errors that concern a single client or a passing shortage are
// retried; others return an empty Socket.
Socket Listener::accept() {
  for (;;) {
    const int fd = ::accept4(socket_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      Socket::ConfigureStream(fd);
      return Socket(fd);
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      ::poll(nullptr, 0, 10);  // out of descriptors: let others finish before trying again
      if (socket_.valid()) continue;
    }
    return Socket();
  }
}

// Meant for failed statuses only: everything except kTooLarge becomes kMalformed, even a success.
ReadStatus ReadFailure(wire::DecodeStatus st) {
  return st == wire::DecodeStatus::kTooLarge ? ReadStatus::kTooLarge : ReadStatus::kMalformed;
}

namespace {
// Judges a frame by its header alone, so a forbidden one is refused before its payload is awaited
// or the buffer grows for it. kFrame means the frame may be read on.
ReadStatus CheckLimits(const wire::FrameHeader& header, const FrameLimits& limits, std::string* error) {
  if (header.length > limits.maxPayload) {
    *error = "frame of " + std::to_string(header.length) + " bytes exceeds the limit of " +
             std::to_string(limits.maxPayload) + " bytes" + (limits.continued ? "" : " before logon");
    return ReadStatus::kTooLarge;
  }
  if (!limits.continued && (header.flags & wire::kFlagContinued) != 0) {
    *error = "continued message before logon";
    return ReadStatus::kMalformed;
  }
  if (!limits.deflated && (header.flags & wire::kFlagDeflated) != 0) {
    *error = "compressed frame although compression was not agreed";
    return ReadStatus::kMalformed;
  }
  // Rows travel in frames of their own, each whole.
  if (header.type == wire::MessageType::kTableData && (header.flags & wire::kFlagContinued) != 0) {
    *error = "table data split into continued frames";
    return ReadStatus::kMalformed;
  }
  return ReadStatus::kFrame;
}
}  // namespace

ReceiveBuffer::ReceiveBuffer(size_t size)
    : bytes_(static_cast<char*>(::operator new(size, std::align_val_t{kAlignment}))), size_(size) {}

// Memory from the aligned operator new must be released by the delete that takes the same
// alignment.
ReceiveBuffer::~ReceiveBuffer() { ::operator delete(bytes_, std::align_val_t{kAlignment}); }

// Keeps the contents up to the smaller size. The new block is allocated first, so if that throws,
// the old buffer is untouched; after the swap, other frees the old block.
void ReceiveBuffer::resize(size_t size) {
  if (size == size_) return;
  ReceiveBuffer other(size);
  std::memcpy(other.bytes_, bytes_, std::min(size, size_));
  swap(other);
}

// Goes back to the initial size after a large frame, unless the unread bytes would fill more than
// half of it. Those bytes are kept and moved to the front.
void FrameReader::shrink() {
  const size_t have = end_ - begin_;
  if (buffer_.size() <= kInitialBuffer || have > kInitialBuffer / 2) return;
  ReceiveBuffer smaller(kInitialBuffer);
  std::memcpy(smaller.data(), buffer_.data() + begin_, have);
  buffer_.swap(smaller);
  begin_ = 0;
  end_ = have;
}

// A half-assembled message keeps its memory, since the parts collected so far are still needed.
void MessageReader::shrink() {
  frames_.shrink();
  if (!assembler_.open()) assembler_.release();
}

// True means there is something to read, not that a frame is complete: buffered bytes of a partial
// frame are enough, and next() may still have to wait.
bool FrameReader::poll(std::chrono::milliseconds timeout) {
  if (end_ > begin_) return true;
  return socket_->waitReadable(timeout);
}

// Unread bytes lie between begin_ and end_. Each round either cuts a frame from them or makes room
// and reads more, so several frames that arrived together are returned by successive calls without
// touching the socket.
ReadStatus FrameReader::next(wire::FrameHeader* header, std::string_view* payload, Clock::time_point deadline,
                             std::string* error) {
  for (;;) {
    const size_t have = end_ - begin_;
    if (have >= wire::kFrameHeaderSize) {
      const char* p = buffer_.data() + begin_;
      if (const wire::DecodeStatus ds = wire::DecodeFrameHeader(p, p + have, header, error); wire::Failed(ds))
        return ReadFailure(ds);
      if (const ReadStatus ls = CheckLimits(*header, limits_, error); ls != ReadStatus::kFrame) return ls;
      const size_t total = wire::kFrameHeaderSize + header->length;
      if (have >= total) {
        *payload = std::string_view(p + wire::kFrameHeaderSize, header->length);
        begin_ += total;
        return ReadStatus::kFrame;
      }
      if (total > buffer_.size() - begin_) {
        // Move the partial frame to the front; grow only once what has arrived fills the buffer.
        if (begin_ != 0) {
          std::memmove(buffer_.data(), p, have);
          begin_ = 0;
          end_ = have;
        }
        // A full buffer of 64 KiB with a frame of 1 MiB grows to 128 KiB, then doubles as data
        // really arrives. A length that is merely announced therefore claims no memory.
        if (end_ == buffer_.size()) buffer_.resize(std::min(buffer_.size() * 2, std::max(total * 4, kInitialBuffer)));
      }
    } else if (begin_ == end_) {
      begin_ = end_ = 0;
    } else if (buffer_.size() - begin_ < wire::kFrameHeaderSize) {
      // The header itself would not fit behind begin_. Moving the bytes forward also guarantees
      // the read below a non-empty space, without which its result of 0 could not be told from a
      // closed connection.
      std::memmove(buffer_.data(), buffer_.data() + begin_, have);
      begin_ = 0;
      end_ = have;
    }
    const int wait = RemainingMs(deadline);
    const long n = socket_->readWithin(buffer_.data() + end_, buffer_.size() - end_, wait);
    if (n < 0 && errno == EAGAIN) {
      // A passed deadline still gets one look without waiting, so data already there is taken
      // before a timeout is reported. A partial frame stays buffered for the next call.
      if (wait == 0) return ReadStatus::kTimeout;
      continue;
    }
    if (n == 0) return ReadStatus::kClosed;
    if (n < 0) {
      if (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN || errno == EBADF) return ReadStatus::kClosed;
      *error = "receive failed: " + ErrnoText(errno);
      return ReadStatus::kReceiveFailed;
    }
    end_ += static_cast<size_t>(n);
  }
}

// Reads frames until a message is complete, all under the same deadline. After a timeout the
// assembler keeps the parts it has, and the next call carries on from there.
ReadStatus MessageReader::next(wire::MessageType* type, std::string_view* body, Clock::time_point deadline,
                               std::string* error) {
  for (;;) {
    wire::FrameHeader header;
    std::string_view payload;
    const ReadStatus st = frames_.next(&header, &payload, deadline, error);
    if (st != ReadStatus::kFrame) return st;
    if (header.flags == 0 && !assembler_.open()) {
      // A plain single frame needs no copy: hand out the reader's buffer.
      *type = header.type;
      *body = payload;
      return ReadStatus::kFrame;
    }
    // The frame limit is handed to the assembler as well. A status that is neither a failure nor
    // kOk means more frames are needed, and the loop reads on.
    const wire::DecodeStatus ds = assembler_.add(header, payload, frames_.limits().maxPayload, error);
    if (wire::Failed(ds)) return ReadFailure(ds);
    if (ds == wire::DecodeStatus::kOk) {
      *type = assembler_.type();
      *body = assembler_.body();
      return ReadStatus::kFrame;
    }
  }
}

}  // namespace rfc::net
