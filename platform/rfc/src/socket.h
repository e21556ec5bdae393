// TCP sockets for the runtime: one owner per descriptor, connect with a deadline, keepalive so
// that a dead peer is noticed, no Nagle delay, and a buffered frame reader.
#ifndef VXRFC_SOCKET_H
#define VXRFC_SOCKET_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "frame.h"

namespace rfc::net {

using Clock = std::chrono::steady_clock;

struct TlsLink;  // tls_transport.cc

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { close(); }
  Socket(Socket&& o) noexcept : fd_(o.fd_), readTimeoutMs_(o.readTimeoutMs_), tls_(std::move(o.tls_)) { o.fd_ = -1; }
  Socket& operator=(Socket&& o) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Resolves host, connects within timeout, sets TCP_NODELAY and keepalive. An invalid Socket
  // with a reason naming host and port on failure.
  static Socket Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout, std::string* error);

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void close();
  // Wakes a thread blocked in a read of this socket (the descriptor stays owned).
  void shutdown();

  // Writes everything; false with a reason when the peer is gone.
  bool sendAll(std::string_view data, std::string* error);
  // Writes the parts one after the other, gathered into as few system calls as possible.
  bool sendAll(const std::string_view* parts, size_t count, std::string* error);
  // Writes a then b with one system call where possible.
  bool sendPair(std::string_view a, std::string_view b, std::string* error);
  // Waits at most timeout for readable data (or end of stream); false on timeout.
  bool waitReadable(std::chrono::milliseconds timeout) const;
  // One read of up to n bytes; 0 at end of stream, -1 on error.
  long readSome(char* buf, size_t n);
  // One read that waits about ms at most (0: not at all, -1: no limit); -1 with errno EAGAIN when
  // nothing came in time, which may be before ms when the wait is long (or, under TLS, when only
  // part of a record came).
  long readWithin(char* buf, size_t n, int ms);

  std::string peerName() const;

  static void ConfigureStream(int fd);

  // TLS, once started (see tls_transport.h), carries every read and write.
  void attachTls(std::shared_ptr<TlsLink> link) { tls_ = std::move(link); }
  bool tls() const { return tls_ != nullptr; }
  // Bytes TLS holds already (taken from the socket), so that a read needs no wait for the socket.
  bool pending() const;
  // Why the last TLS read failed ("tlsv13 alert certificate required"); empty when none did.
  std::string tlsFailure() const;
  // The cipher suite the TLS handshake agreed on ("TLS_AES_128_GCM_SHA256"); empty without TLS.
  std::string tlsCipherSuite() const;

 private:
  int fd_ = -1;
  int readTimeoutMs_ = 0;  // the receive timeout set on the descriptor; 0: none
  std::shared_ptr<TlsLink> tls_;
};

class Listener {
 public:
  // Binds and listens; an invalid Listener with a reason on failure.
  static Listener Listen(const std::string& address, uint16_t port, std::string* error);
  bool valid() const { return socket_.valid(); }
  uint16_t port() const { return port_; }
  // Blocks for the next connection; invalid when the listener was shut down.
  Socket accept();
  void shutdown() { socket_.shutdown(); }
  void close() { socket_.close(); }

 private:
  Socket socket_;
  uint16_t port_ = 0;
};

// What a read brought. The failures name their cause, so that each is reported under its own
// error key.
enum class ReadStatus {
  kFrame,
  kTimeout,
  kClosed,         // end of stream or a reset connection
  kReceiveFailed,  // the system refused the read
  kMalformed,      // bytes the protocol does not allow
  kTooLarge,       // a frame or message beyond the limits
};

// The read status of a decoder's failure.
ReadStatus ReadFailure(wire::DecodeStatus st);
// A read that failed, as opposed to one that timed out or saw the end of the stream.
constexpr bool Failed(ReadStatus st) {
  return st == ReadStatus::kReceiveFailed || st == ReadStatus::kMalformed || st == ReadStatus::kTooLarge;
}

// What a peer may send: the largest frame payload and whether messages may be continued over
// several frames. A peer that has not logged on gets small frames only.
struct FrameLimits {
  uint32_t maxPayload = wire::kMaxFramePayload;
  bool continued = true;
  bool deflated = true;  // compressed frames, once compression was agreed in the hello
};
constexpr FrameLimits kBeforeLogon{16u << 10, false, false};

// The bytes a reader receives into, starting on a cache line. A new send's data starts at the
// beginning of a page in the kernel, and on some processors the copy into the reader runs many
// times slower when its destination lies 1 to 31 bytes past that within a page (see
// byte_copy.h), which is where a heap block of this size starts. The bytes are not cleared.
class ReceiveBuffer {
 public:
  explicit ReceiveBuffer(size_t size);
  ~ReceiveBuffer();
  ReceiveBuffer(const ReceiveBuffer&) = delete;
  ReceiveBuffer& operator=(const ReceiveBuffer&) = delete;

  char* data() { return bytes_; }
  const char* data() const { return bytes_; }
  size_t size() const { return size_; }
  // Keeps the first min(size, size()) bytes.
  void resize(size_t size);
  void swap(ReceiveBuffer& o) noexcept {
    std::swap(bytes_, o.bytes_);
    std::swap(size_, o.size_);
  }

  static constexpr size_t kAlignment = 64;

 private:
  char* bytes_ = nullptr;
  size_t size_ = 0;
};

// Reads frames from a socket through one buffer; a payload stays valid until the next read.
class FrameReader {
 public:
  explicit FrameReader(Socket* socket) : socket_(socket) {}

  // Waits for the next whole frame until deadline (Clock::time_point::max(): no deadline).
  ReadStatus next(wire::FrameHeader* header, std::string_view* payload, Clock::time_point deadline, std::string* error);
  // True when a frame header or more is buffered or the socket is readable within timeout.
  bool poll(std::chrono::milliseconds timeout);
  bool buffered() const { return end_ > begin_; }
  void setLimits(FrameLimits limits) { limits_ = limits; }
  const FrameLimits& limits() const { return limits_; }
  // Gives back what a large frame made the buffer grow to, keeping what is buffered; the last
  // payload handed out is invalid afterwards.
  void shrink();
  size_t capacity() const { return buffer_.size(); }

  static constexpr size_t kInitialBuffer = 16 * 1024;

 private:
  Socket* socket_;
  FrameLimits limits_;
  // Starts small and doubles only when full of what has arrived, never by what a header
  // announces; up to several frames, so that moving a partial frame to the front stays rare.
  ReceiveBuffer buffer_{kInitialBuffer};
  size_t begin_ = 0;
  size_t end_ = 0;
};

// Reads whole messages (continued frames joined, compressed ones inflated); table data frames
// come out one by one.
class MessageReader {
 public:
  explicit MessageReader(Socket* socket) : frames_(socket) {}
  ReadStatus next(wire::MessageType* type, std::string_view* body, Clock::time_point deadline, std::string* error);
  bool poll(std::chrono::milliseconds timeout) { return frames_.poll(timeout); }
  bool buffered() const { return frames_.buffered(); }
  void setLimits(FrameLimits limits) { frames_.setLimits(limits); }
  // Gives back the memory of a large message once it has been handled.
  void shrink();
  size_t capacity() const { return frames_.capacity() + assembler_.capacity(); }
  // True when a large message left more memory than an idle reader holds.
  bool grown() const {
    return frames_.capacity() > FrameReader::kInitialBuffer || assembler_.capacity() > 2 * std::string().capacity();
  }

 private:
  FrameReader frames_;
  wire::MessageAssembler assembler_;
};

}  // namespace rfc::net

#endif
