// Little-endian fixed-width numbers, varints and length-prefixed strings of the wire protocol.
// Every Get* takes the end of the input and returns nullptr instead of reading past it.
#ifndef VXRFC_WIRE_CODING_H
#define VXRFC_WIRE_CODING_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace rfc::wire {

inline void PutFixed16(std::string* dst, uint16_t v) {
  char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
  dst->append(b, 2);
}

inline void PutFixed32(std::string* dst, uint32_t v) {
  // Shifts pick out the bytes, lowest first, so the result is the same on a host of any byte
  // order: 0x01020304 is appended as 04 03 02 01.
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  dst->append(b, 4);
}

inline void PutFixed64(std::string* dst, uint64_t v) {
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  dst->append(b, 8);
}

// Overwrites four bytes in place where PutFixed32 appends; the caller must have that much room at
// p, as nothing is checked here.
inline void EncodeFixed32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

inline void EncodeFixed16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xff);
  p[1] = static_cast<char>(v >> 8);
}

inline uint16_t DecodeFixed16(const char* p) {
  // Read as unsigned, since a plain char may be signed and a byte from 0x80 up would then spread
  // one bits over the higher bytes.
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(u[0] | (u[1] << 8));
}

inline uint32_t DecodeFixed32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(u[0]) | (static_cast<uint32_t>(u[1]) << 8) | (static_cast<uint32_t>(u[2]) << 16) |
         (static_cast<uint32_t>(u[3]) << 24);
}

inline uint64_t DecodeFixed64(const char* p) {
  return static_cast<uint64_t>(DecodeFixed32(p)) | (static_cast<uint64_t>(DecodeFixed32(p + 4)) << 32);
}

inline void PutVarint64(std::string* dst, uint64_t v) {
  // Ten bytes hold any 64-bit value: nine groups of 7 bits cover 63, and the last bit takes a
  // tenth.
  char buf[10];
  int n = 0;
  // Low 7 bits go first, with the top bit set while more follow. 300 leaves 0x2c and a rest of 2,
  // so the bytes are ac 02; zero still takes one byte.
  while (v >= 0x80) {
    buf[n++] = static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  buf[n++] = static_cast<char>(v);
  dst->append(buf, static_cast<size_t>(n));
}

inline void PutVarint32(std::string* dst, uint32_t v) { PutVarint64(dst, v); }

inline void PutLengthPrefixed(std::string* dst, std::string_view s) {
  PutVarint32(dst, static_cast<uint32_t>(s.size()));
  dst->append(s.data(), s.size());
}

[[nodiscard]] inline const char* GetVarint64Ptr(const char* p, const char* limit, uint64_t* value) {
  uint64_t result = 0;
  for (int shift = 0; shift <= 63 && p < limit; shift += 7) {
    const auto byte = static_cast<unsigned char>(*p++);
    // The tenth byte has room for bit 63 alone, so this also refuses a continuation bit there.
    if (shift == 63 && byte > 1) return nullptr;  // more than 64 bits
    result |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) {
      *value = result;
      return p;
    }
  }
  // The input ended inside the number, or was empty; *value is left untouched.
  return nullptr;
}

[[nodiscard]] inline const char* GetVarint32Ptr(const char* p, const char* limit, uint32_t* value) {
  uint64_t v = 0;
  const char* q = GetVarint64Ptr(p, limit, &v);
  if (q == nullptr || v > 0xffffffffu) return nullptr;
  *value = static_cast<uint32_t>(v);
  return q;
}

// Reads a position in a buffer; every read checks what remains and a failed read sticks.
class Reader {
 public:
  Reader(const char* p, const char* limit) : p_(p), limit_(limit) {}
  explicit Reader(std::string_view s) : p_(s.data()), limit_(s.data() + s.size()) {}

  bool ok() const { return p_ != nullptr; }
  // False after a failed read, so a true result means the input was used up without error.
  bool atEnd() const { return p_ != nullptr && p_ == limit_; }
  // Zero after a failure, which makes the later fixed-width reads fail too without a null check of
  // their own.
  size_t remaining() const { return p_ == nullptr ? 0 : static_cast<size_t>(limit_ - p_); }
  void fail() { p_ = nullptr; }

  uint8_t u8() {
    // The 0 returned on failure is also a valid value; only ok() tells them apart.
    if (remaining() < 1) return fail(), 0;
    return static_cast<uint8_t>(*p_++);
  }
  uint16_t u16() {
    if (remaining() < 2) return fail(), 0;
    const uint16_t v = DecodeFixed16(p_);
    p_ += 2;
    return v;
  }
  uint32_t u32() {
    if (remaining() < 4) return fail(), 0;
    const uint32_t v = DecodeFixed32(p_);
    p_ += 4;
    return v;
  }
  uint64_t u64() {
    if (remaining() < 8) return fail(), 0;
    const uint64_t v = DecodeFixed64(p_);
    p_ += 8;
    return v;
  }
  uint32_t varint32() {
    uint32_t v = 0;
    if (p_ != nullptr) p_ = GetVarint32Ptr(p_, limit_, &v);
    return v;
  }
  uint64_t varint64() {
    uint64_t v = 0;
    if (p_ != nullptr) p_ = GetVarint64Ptr(p_, limit_, &v);
    return v;
  }
  // A length-prefixed text of at most maxLength bytes.
  std::string_view bytes(size_t maxLength) {
    const uint32_t n = varint32();
    // A failed length read also gives n = 0, so ok() must be asked first. Comparing n with what
    // remains avoids forming a pointer past the limit.
    if (!ok() || n > maxLength || n > remaining()) return fail(), std::string_view();
    std::string_view s(p_, n);
    p_ += n;
    return s;
  }
  // The view points into the input buffer, which must outlive it.
  std::string_view raw(size_t n) {
    if (n > remaining()) return fail(), std::string_view();
    std::string_view s(p_, n);
    p_ += n;
    return s;
  }

 private:
  // Next unread byte; nullptr marks the failed state.
  const char* p_;
  const char* limit_;
};

}  // namespace rfc::wire

#endif
