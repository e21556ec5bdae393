/*
 * Turns messages into length-prefixed frames and back. On the way out, AppendMessage and
 * FramedMessage::build split a payload into frames of at most kMaxFramePayload bytes and mark all
 * but the last as continued. On the way in, DecodeFrameHeader checks the header, and
 * MessageAssembler::add inflates and joins payloads until a frame without the continued flag ends
 * the message. FrameDecoder runs both over a buffered stream and stays failed after the first
 * error.
 */
#include "frame.h"

#include <zlib.h>

#include <algorithm>

#include "byte_copy.h"
#include "wire_coding.h"

namespace rfc::wire {

// Values 17 to 19 are a gap in the enum. A new MessageType needs a place here too, or
// DecodeFrameHeader rejects its frames.
bool IsKnownMessageType(uint8_t type) { return (type >= 1 && type <= 16) || type == 20 || type == 21; }

const char* MessageTypeName(MessageType type) {
  switch (type) {
    case MessageType::kHello: return "HELLO";
    case MessageType::kHelloAck: return "HELLO_ACK";
    case MessageType::kLogon: return "LOGON";
    case MessageType::kLogonAck: return "LOGON_ACK";
    case MessageType::kPasswordChange: return "PASSWORD_CHANGE";
    case MessageType::kCall: return "CALL";
    case MessageType::kReply: return "REPLY";
    case MessageType::kTableData: return "TABLE_DATA";
    case MessageType::kCancel: return "CANCEL";
    case MessageType::kCancelAck: return "CANCEL_ACK";
    case MessageType::kCleanup: return "CLEANUP";
    case MessageType::kCleanupAck: return "CLEANUP_ACK";
    case MessageType::kTicketRequest: return "TICKET_REQUEST";
    case MessageType::kTicket: return "TICKET";
    case MessageType::kClose: return "CLOSE";
    case MessageType::kError: return "ERROR";
    case MessageType::kServerLookup: return "SERVER_LOOKUP";
    case MessageType::kServerAddress: return "SERVER_ADDRESS";
  }
  return "UNKNOWN";
}

DecodeStatus DecodeFrameHeader(const char* p, const char* limit, FrameHeader* header, std::string* error) {
  // Nothing is read or written until all 8 bytes are there, so the caller can retry from the same
  // p once more input has come.
  if (limit - p < static_cast<std::ptrdiff_t>(kFrameHeaderSize)) return DecodeStatus::kNeedMore;
  const uint32_t length = DecodeFixed32(p);
  const auto type = static_cast<uint8_t>(p[4]);
  const auto flags = static_cast<uint8_t>(p[5]);
  const uint16_t reserved = DecodeFixed16(p + 6);
  if (!IsKnownMessageType(type)) {
    *error = "unknown message type " + std::to_string(type);
    return DecodeStatus::kMalformed;
  }
  if ((flags & ~(kFlagDeflated | kFlagContinued)) != 0 || reserved != 0) {
    *error = "frame header with unknown flags or reserved bits";
    return DecodeStatus::kMalformed;
  }
  if (length > kMaxFramePayload) {
    *error = "frame of " + std::to_string(length) + " bytes exceeds the limit of " + std::to_string(kMaxFramePayload) +
             " bytes";
    return DecodeStatus::kTooLarge;
  }
  header->length = length;
  header->type = static_cast<MessageType>(type);
  header->flags = flags;
  return DecodeStatus::kOk;
}

void AppendFrameHeader(std::string* out, MessageType type, uint8_t flags, uint32_t length) {
  char h[kFrameHeaderSize];
  EncodeFixed32(h, length);
  h[4] = static_cast<char>(type);
  h[5] = static_cast<char>(flags);
  EncodeFixed16(h + 6, 0);
  out->append(h, sizeof h);
}

bool DeflatePayload(std::string_view payload, std::string* out) {
  out->clear();
  uLongf bound = compressBound(static_cast<uLong>(payload.size()));
  // Four bytes for the inflated length come first, then room for zlib's worst case; compress2
  // replaces bound with the size it really used.
  out->resize(4 + bound);
  EncodeFixed32(out->data(), static_cast<uint32_t>(payload.size()));
  if (compress2(reinterpret_cast<Bytef*>(out->data() + 4), &bound, reinterpret_cast<const Bytef*>(payload.data()),
                static_cast<uLong>(payload.size()), Z_BEST_SPEED) != Z_OK) {
    return false;
  }
  out->resize(4 + bound);
  // The 4-byte prefix counts too: 4096 bytes deflated to 4092 make 4096 and return false, while
  // 4091 make 4095 and return true.
  return out->size() < payload.size();
}

bool InflatePayload(std::string_view payload, std::string* out, std::string* error, uint32_t maxInflated) {
  if (payload.size() < 4) {
    *error = "compressed frame without its length";
    return false;
  }
  const uint32_t expected = DecodeFixed32(payload.data());
  // The announced size comes from the peer, so it is bounded before resize allocates that much.
  if (expected > maxInflated) {
    *error = "compressed frame inflates beyond the frame limit";
    return false;
  }
  out->resize(expected);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) {
    *error = "zlib initialisation failed";
    return false;
  }
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data() + 4));
  zs.avail_in = static_cast<uInt>(payload.size() - 4);
  zs.next_out = reinterpret_cast<Bytef*>(out->data());
  zs.avail_out = expected;
  const int rc = inflate(&zs, Z_FINISH);
  // The stream must end exactly where both buffers do: output space left over means fewer bytes
  // than announced, input left over means trailing data.
  const bool complete = rc == Z_STREAM_END && zs.avail_out == 0 && zs.avail_in == 0;
  inflateEnd(&zs);
  if (!complete) {
    *error = "corrupt compressed frame";
    return false;
  }
  return true;
}

bool AppendMessage(std::string* out, MessageType type, std::string_view payload, bool compress) {
  // Checked before the first append, so a refused message leaves out unchanged.
  if (payload.size() > kMaxMessageSize) return false;
  std::string deflated;
  size_t pos = 0;
  // The body runs at least once, so an empty payload still sends one frame of length 0. A payload
  // of 2.5 MiB becomes pieces of 1, 1 and 0.5 MiB, the first two flagged as continued.
  do {
    const size_t n = std::min<size_t>(payload.size() - pos, kMaxFramePayload);
    const std::string_view piece = payload.substr(pos, n);
    pos += n;
    uint8_t flags = pos < payload.size() ? kFlagContinued : 0;
    // Each piece decides for itself: a last piece below 4096 bytes goes out plain even when those
    // before it were deflated.
    if (compress && piece.size() >= kCompressThreshold && DeflatePayload(piece, &deflated) &&
        deflated.size() <= kMaxFramePayload) {
      AppendFrameHeader(out, type, flags | kFlagDeflated, static_cast<uint32_t>(deflated.size()));
      out->append(deflated);
    } else {
      AppendFrameHeader(out, type, flags, static_cast<uint32_t>(piece.size()));
      out->append(piece.data(), piece.size());
    }
  } while (pos < payload.size());
  return true;
}

bool FramedMessage::build(MessageType type, std::string_view payload, bool compress) {
  parts_.clear();
  if (payload.size() > kMaxMessageSize) return false;
  if (compress && payload.size() >= kCompressThreshold) {
    compressed_.clear();
    if (!AppendMessage(&compressed_, type, payload, true)) return false;
    // This single part views compressed_, so it holds only until the next build.
    parts_.emplace_back(compressed_);
    return true;
  }
  // Rounds up: 1 MiB plus 1 byte gives 2 frames.
  const size_t frames = payload.empty() ? 1 : (payload.size() + kMaxFramePayload - 1) / kMaxFramePayload;
  // Sized once before the loop, since parts_ keeps views into headers_ and a later reallocation
  // would leave them dangling.
  headers_.resize(frames * kFrameHeaderSize);
  size_t pos = 0;
  for (size_t i = 0; i < frames; ++i) {
    const size_t n = std::min<size_t>(payload.size() - pos, kMaxFramePayload);
    char* h = headers_.data() + i * kFrameHeaderSize;
    EncodeFixed32(h, static_cast<uint32_t>(n));
    h[4] = static_cast<char>(type);
    h[5] = static_cast<char>(i + 1 < frames ? kFlagContinued : 0);
    EncodeFixed16(h + 6, 0);
    parts_.emplace_back(h, kFrameHeaderSize);
    if (n > 0) parts_.push_back(payload.substr(pos, n));
    pos += n;
  }
  return true;
}

void MessageAssembler::reset() {
  open_ = false;
  body_.clear();
}

void MessageAssembler::release() {
  reset();
  std::string().swap(body_);
  std::string().swap(inflated_);
}

DecodeStatus MessageAssembler::add(const FrameHeader& header, std::string_view payload, uint32_t maxInflated,
                                   std::string* error) {
  if (open_ && header.type != type_) {
    *error = std::string("frame of type ") + MessageTypeName(header.type) + " inside a continued " +
             MessageTypeName(type_) + " message";
    return DecodeStatus::kMalformed;
  }
  // The body of a finished message stays readable until the next message starts here.
  if (!open_) body_.clear();
  std::string_view piece = payload;
  if ((header.flags & kFlagDeflated) != 0) {
    if (!InflatePayload(payload, &inflated_, error, maxInflated)) return DecodeStatus::kMalformed;
    piece = inflated_;
  }
  // Counts inflated bytes, so compression does not stretch the message limit.
  if (body_.size() + piece.size() > kMaxMessageSize) {
    *error = "message exceeds the limit of " + std::to_string(kMaxMessageSize) + " bytes";
    return DecodeStatus::kTooLarge;
  }
  type_ = header.type;
  if ((header.flags & kFlagContinued) != 0) {
    AppendBytes(&body_, piece);
    open_ = true;
    return DecodeStatus::kNeedMore;
  }
  if (open_) {
    AppendBytes(&body_, piece);
  } else {
    AssignBytes(&body_, piece);
  }
  open_ = false;
  return DecodeStatus::kOk;
}

DecodeStatus FrameDecoder::next(std::string* error) {
  if (failed_) return failure_;
  for (;;) {
    const char* p = buffer_.data() + consumed_;
    const char* limit = buffer_.data() + buffer_.size();
    FrameHeader header;
    DecodeStatus st = DecodeFrameHeader(p, limit, &header, error);
    if (Failed(st)) {
      failed_ = true;
      failure_ = st;
      return st;
    }
    // A whole header with a partial payload is decoded again on the next call, as consumed_ has
    // not moved past it.
    if (st == DecodeStatus::kNeedMore || static_cast<size_t>(limit - p) < kFrameHeaderSize + header.length) {
      // Keep only the unread tail so that a long stream does not grow the buffer.
      buffer_.erase(0, consumed_);
      consumed_ = 0;
      return DecodeStatus::kNeedMore;
    }
    const std::string_view payload(p + kFrameHeaderSize, header.length);
    consumed_ += kFrameHeaderSize + header.length;
    st = assembler_.add(header, payload, error);
    if (Failed(st)) {
      failed_ = true;
      failure_ = st;
    }
    // kNeedMore here means a continued frame, so the loop goes on with the buffered bytes; kOk
    // returns at once and leaves later messages for further calls.
    if (st != DecodeStatus::kNeedMore) return st;
  }
}

}  // namespace rfc::wire
