// Frames of the wire protocol: an 8-byte header (payload length, message type, flags) and a payload.
// A message larger than one frame travels as continued frames; table rows travel as data frames.
#ifndef VXRFC_FRAME_H
#define VXRFC_FRAME_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rfc::wire {

constexpr size_t kFrameHeaderSize = 8;
// Largest payload of one frame; a peer announcing more is cut off before anything is allocated.
constexpr uint32_t kMaxFramePayload = 1u << 20;
// Largest message assembled from continued frames (parameters; table rows are streamed, not assembled).
constexpr uint32_t kMaxMessageSize = 64u << 20;
// Payloads at least this large are compressed on a WAN connection.
constexpr size_t kCompressThreshold = 4096;
// Table rows are cut into data frames of about this size.
constexpr size_t kTableChunkSize = 256u << 10;

enum class MessageType : uint8_t {
  kHello = 1,
  kHelloAck = 2,
  kLogon = 3,
  kLogonAck = 4,
  kPasswordChange = 5,
  kCall = 6,
  kReply = 7,
  kTableData = 8,
  kCancel = 9,
  kCancelAck = 10,
  kCleanup = 11,
  kCleanupAck = 12,
  kTicketRequest = 13,
  kTicket = 14,
  kClose = 15,
  kError = 16,
  kServerLookup = 20,
  kServerAddress = 21,
};

bool IsKnownMessageType(uint8_t type);
const char* MessageTypeName(MessageType type);

enum FrameFlag : uint8_t {
  kFlagDeflated = 0x01,   // payload = u32 inflated length + zlib stream
  kFlagContinued = 0x02,  // more frames of the same message follow
};

struct FrameHeader {
  uint32_t length = 0;
  MessageType type = MessageType::kHello;
  uint8_t flags = 0;
};

// What a decoder made of its input. The two failures say why, so that the caller reports them
// under their own error keys without reading the message text.
enum class DecodeStatus {
  kOk,
  kNeedMore,
  kMalformed,  // not what the protocol allows
  kTooLarge,   // a frame or message beyond the limits
};

constexpr bool Failed(DecodeStatus st) { return st == DecodeStatus::kMalformed || st == DecodeStatus::kTooLarge; }

// Reads a frame header from [p, limit). kNeedMore when fewer than 8 bytes remain; kMalformed
// (with a reason) for an unknown type, unknown flags or reserved bits; kTooLarge for a payload
// above the frame limit.
DecodeStatus DecodeFrameHeader(const char* p, const char* limit, FrameHeader* header, std::string* error);

void AppendFrameHeader(std::string* out, MessageType type, uint8_t flags, uint32_t length);

// Appends a whole message as one or more frames; compresses each frame's payload when asked and
// when that pays. Fails only for a message above kMaxMessageSize.
[[nodiscard]] bool AppendMessage(std::string* out, MessageType type, std::string_view payload, bool compress);

// A message cut into frames for a gathered write: frame headers and pieces of the payload
// alternate, and the payload is not copied (it must outlive parts()). Compressed frames are built
// in a buffer of this object. Kept per connection, so that its buffers are reused.
class FramedMessage {
 public:
  // Fails only for a message above kMaxMessageSize.
  [[nodiscard]] bool build(MessageType type, std::string_view payload, bool compress);
  const std::string_view* parts() const { return parts_.data(); }
  size_t count() const { return parts_.size(); }

 private:
  std::vector<char> headers_;
  std::string compressed_;
  std::vector<std::string_view> parts_;
};

// Inflates a deflated frame payload into out; fails for a bad stream, a size other than announced
// or one above maxInflated.
[[nodiscard]] bool InflatePayload(std::string_view payload, std::string* out, std::string* error,
                                  uint32_t maxInflated = kMaxFramePayload);
// Deflates into the deflated-payload form; false when compression would not make it smaller.
[[nodiscard]] bool DeflatePayload(std::string_view payload, std::string* out);

// Joins continued frames into messages and inflates compressed ones.
class MessageAssembler {
 public:
  // kOk: a message is complete (type(), body()); kNeedMore: the frame continues; a failure: see
  // error. A compressed frame may inflate to at most maxInflated bytes.
  DecodeStatus add(const FrameHeader& header, std::string_view payload, std::string* error) {
    return add(header, payload, kMaxFramePayload, error);
  }
  DecodeStatus add(const FrameHeader& header, std::string_view payload, uint32_t maxInflated, std::string* error);
  MessageType type() const { return type_; }
  std::string_view body() const { return body_; }
  void reset();
  bool open() const { return open_; }
  // Frees the memory of the last message (whose body is invalid afterwards).
  void release();
  size_t capacity() const { return body_.capacity() + inflated_.capacity(); }

 private:
  bool open_ = false;
  MessageType type_ = MessageType::kHello;
  std::string body_;
  std::string inflated_;
};

// Cuts a byte stream into messages; used where the bytes are at hand already (tests, fuzzing).
class FrameDecoder {
 public:
  void feed(std::string_view bytes) { buffer_.append(bytes.data(), bytes.size()); }
  // kOk with a message in type()/body(), kNeedMore until more bytes come, a failure for good.
  DecodeStatus next(std::string* error);
  MessageType type() const { return assembler_.type(); }
  std::string_view body() const { return assembler_.body(); }

 private:
  std::string buffer_;
  size_t consumed_ = 0;
  bool failed_ = false;
  DecodeStatus failure_ = DecodeStatus::kMalformed;
  MessageAssembler assembler_;
};

}  // namespace rfc::wire

#endif
