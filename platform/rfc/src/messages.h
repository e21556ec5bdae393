// The messages of the wire protocol and their encoders and decoders. Every decoder checks every
// length against what remains and fails with a reason instead of reading past the input.
#ifndef VXRFC_MESSAGES_H
#define VXRFC_MESSAGES_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame.h"
#include "rfc/layout.h"

namespace rfc::wire {

constexpr char kMagic[4] = {'V', 'X', 'R', 'F'};
constexpr uint16_t kProtocolVersion = 1;
constexpr uint32_t kFeatureCompression = 1;  // the sender accepts and sends deflated frames

constexpr size_t kMaxNameLength = 30;      // function, parameter, table and field names
constexpr size_t kMaxTextLength = 1024;    // user, client, messages and other short texts
constexpr size_t kMaxSecretLength = 4096;  // passwords and tickets
constexpr uint32_t kMaxParameters = 4096;
constexpr uint32_t kMaxTables = 1024;
constexpr uint64_t kMaxTableBytes = 16ull << 30;  // announced rows * row length per table
constexpr uint32_t kMaxFieldsPerMessage = 65536;  // layout fields of all values and tables of a message

struct Hello {
  uint16_t minVersion = kProtocolVersion;
  uint16_t maxVersion = kProtocolVersion;
  uint32_t features = 0;
  std::string codePage;
  std::string program;
  std::string host;
};

struct HelloAck {
  uint16_t version = kProtocolVersion;
  uint32_t features = 0;
  std::string systemId, systemNumber, host, release, kernelRelease, codePage, sessionId;
  uint8_t bytesPerChar = 1;
};

struct Logon {
  std::string client, user, password, ticket, language;
  bool wantsTicket = false;
};

enum class LogonOutcome : uint8_t { kAccepted = 0, kRefused = 1, kPasswordInitial = 2, kPasswordExpired = 3 };

struct LogonAck {
  LogonOutcome outcome = LogonOutcome::kRefused;
  std::string message, ticket, user, client, language;
};

struct TicketReply {
  bool ok = false;
  std::string ticket, message;
};

struct ErrorMessage {
  uint32_t group = 0;
  std::string key, message;
};

struct ServerLookup {
  std::string systemName, group;
};

struct ServerAddress {
  bool found = false;
  std::string host;
  uint16_t port = 0;
  std::string message;
};

// A parameter as it travels.
enum class ValueKind : uint8_t { kScalar = 0, kString = 1, kStructure = 2 };

struct WireValue {
  std::string name;
  ValueKind kind = ValueKind::kScalar;
  Field field;                           // scalar: type, length, decimals (name = parameter name)
  std::shared_ptr<const Layout> layout;  // structure
  std::string data;                      // scalar and structure bytes, or the string's text
  // A string's text held elsewhere instead of in data: the caller's own buffer on the way out,
  // the received message on the way in (valid until the next read of the connection).
  std::string_view borrowed;
  bool isBorrowed = false;

  std::string_view bytes() const { return isBorrowed ? borrowed : std::string_view(data); }
  void borrow(std::string_view text) {
    borrowed = text;
    isBorrowed = true;
  }
};

struct WireTableHeader {
  std::string name;
  uint32_t rowLength = 0;
  std::shared_ptr<const Layout> layout;  // null: rows are opaque bytes
  uint64_t rows = 0;
};

struct CallHeader {
  uint32_t callId = 0;
  std::string function;
  std::vector<WireValue> values;
  std::vector<WireTableHeader> tables;
};

enum class ReplyStatus : uint8_t { kOk = 0, kAbapException = 1, kSystemFailure = 2 };

struct ReplyHeader {
  uint32_t callId = 0;
  ReplyStatus status = ReplyStatus::kOk;
  std::string key;  // the exception name or the partner's error key
  std::string message;
  std::vector<WireValue> values;
  std::vector<WireTableHeader> tables;
};

std::string Encode(const Hello& m);
std::string Encode(const HelloAck& m);
std::string Encode(const Logon& m);
std::string Encode(const LogonAck& m);
std::string EncodePasswordChange(std::string_view newPassword);
std::string Encode(const TicketReply& m);
std::string Encode(const ErrorMessage& m);
std::string Encode(const ServerLookup& m);
std::string Encode(const ServerAddress& m);
std::string EncodeCallId(uint32_t callId);
std::string Encode(const CallHeader& m);
std::string Encode(const ReplyHeader& m);
// The same into a buffer kept for the next message: out is overwritten, its memory reused.
void EncodeInto(const CallHeader& m, std::string* out);
void EncodeInto(const ReplyHeader& m, std::string* out);

[[nodiscard]] bool Decode(std::string_view body, Hello* m, std::string* error);
[[nodiscard]] bool Decode(std::string_view body, HelloAck* m, std::string* error);
[[nodiscard]] bool Decode(std::string_view body, Logon* m, std::string* error);
[[nodiscard]] bool Decode(std::string_view body, LogonAck* m, std::string* error);
[[nodiscard]] bool DecodePasswordChange(std::string_view body, std::string* newPassword, std::string* error);
[[nodiscard]] bool Decode(std::string_view body, TicketReply* m, std::string* error);
[[nodiscard]] bool Decode(std::string_view body, ErrorMessage* m, std::string* error);
[[nodiscard]] bool Decode(std::string_view body, ServerLookup* m, std::string* error);
[[nodiscard]] bool Decode(std::string_view body, ServerAddress* m, std::string* error);
[[nodiscard]] bool DecodeCallId(std::string_view body, uint32_t* callId, std::string* error);
[[nodiscard]] bool Decode(std::string_view body, CallHeader* m, std::string* error);
[[nodiscard]] bool Decode(std::string_view body, ReplyHeader* m, std::string* error);
// The same, but string parameters borrow their text from body instead of copying it: the
// values are valid only as long as body is.
[[nodiscard]] bool DecodeBorrowing(std::string_view body, CallHeader* m, std::string* error);
[[nodiscard]] bool DecodeBorrowing(std::string_view body, ReplyHeader* m, std::string* error);

// A table data frame's body: the table's index in the header, then row bytes (rows may span
// frames). Returns the bytes or fails.
void AppendTableData(std::string* out, uint32_t tableIndex, std::string_view bytes, bool compress);
[[nodiscard]] bool DecodeTableData(std::string_view body, uint32_t* tableIndex, std::string_view* bytes,
                                   std::string* error);

}  // namespace rfc::wire

#endif
