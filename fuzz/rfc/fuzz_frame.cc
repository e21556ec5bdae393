// Feeds arbitrary bytes to the frame decoder and every message decoder, as a hostile peer would.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame.h"
#include "messages.h"
#include "values.h"
#include "wire_coding.h"

namespace {

// Runs the decoder that belongs to the type and drops its verdict, since a refused body is as good
// an outcome as an accepted one. Only a call goes further, because its values carry their own
// field descriptions and layouts, which the converters then have to work with.
void DecodeBody(rfc::wire::MessageType type, std::string_view body) {
  using namespace rfc::wire;
  std::string error;
  switch (type) {
    case MessageType::kHello: {
      Hello m;
      static_cast<void>(Decode(body, &m, &error));
      break;
    }
    case MessageType::kHelloAck: {
      HelloAck m;
      static_cast<void>(Decode(body, &m, &error));
      break;
    }
    case MessageType::kLogon: {
      Logon m;
      static_cast<void>(Decode(body, &m, &error));
      break;
    }
    case MessageType::kLogonAck: {
      LogonAck m;
      static_cast<void>(Decode(body, &m, &error));
      break;
    }
    case MessageType::kPasswordChange: {
      std::string p;
      static_cast<void>(DecodePasswordChange(body, &p, &error));
      break;
    }
    case MessageType::kCall: {
      CallHeader m;
      if (Decode(body, &m, &error)) {
        // Whatever passed the decoder must be safe to convert.
        for (const WireValue& v : m.values) {
          // The layout from the message serves as both source and target, so a buffer of its
          // length holds the whole converted record. Values that are neither structures nor
          // scalars are passed over.
          if (v.kind == ValueKind::kStructure) {
            std::string dst(v.layout->length(), '\0');
            static_cast<void>(
                RecordConverter(*v.layout, *v.layout, nullptr).convert(v.data.data(), dst.data(), &error));
          } else if (v.kind == ValueKind::kScalar) {
            // The target is 16 characters at offset 0, exactly the size of dst, whatever length
            // the source field claims.
            rfc::Field to{"T", rfc::FieldType::kChar, 0, 16, 0};
            std::string dst(16, '\0');
            static_cast<void>(ConvertField(v.field, v.data.data(), to, dst.data(), nullptr, &error));
            // The second target is packed: 8 bytes hold 15 digits and a sign, so 3 decimals leave
            // 12 digits before the point. It fits in the same 16-byte buffer and overwrites the
            // text result.
            rfc::Field num{"N", rfc::FieldType::kBcd, 0, 8, 3};
            static_cast<void>(ConvertField(v.field, v.data.data(), num, dst.data(), nullptr, &error));
          }
        }
      }
      break;
    }
    case MessageType::kReply: {
      ReplyHeader m;
      static_cast<void>(Decode(body, &m, &error));
      break;
    }
    case MessageType::kTableData: {
      uint32_t i;
      std::string_view b;
      static_cast<void>(DecodeTableData(body, &i, &b, &error));
      break;
    }
    // Both messages are read by the same decoder, which takes a call id from the body.
    case MessageType::kCancel:
    case MessageType::kCancelAck: {
      uint32_t id;
      static_cast<void>(DecodeCallId(body, &id, &error));
      break;
    }
    case MessageType::kTicket: {
      TicketReply m;
      static_cast<void>(Decode(body, &m, &error));
      break;
    }
    case MessageType::kError: {
      ErrorMessage m;
      static_cast<void>(Decode(body, &m, &error));
      break;
    }
    case MessageType::kServerLookup: {
      ServerLookup m;
      static_cast<void>(Decode(body, &m, &error));
      break;
    }
    case MessageType::kServerAddress: {
      ServerAddress m;
      static_cast<void>(Decode(body, &m, &error));
      break;
    }
    // Needed because the type can be a number without a case here: the entry point also casts
    // data[0] % 22, which yields 0 to 21 (a first byte of 200 gives 2).
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rfc::wire;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FrameDecoder decoder;
  // Split the input in two feeds so that partial frames are exercised as well.
  decoder.feed(bytes.substr(0, size / 2));
  std::string error;
  // Round 0 sees only the first half of the input, round 1 whatever is left over plus the second
  // half. With 11 bytes that is 5, then 6 more.
  for (int round = 0; round < 2; ++round) {
    for (;;) {
      const DecodeStatus st = decoder.next(&error);
      // Any status but kOk ends the round, be it an incomplete frame or a refused one. The second
      // half is fed in both cases, so the decoder is also asked to continue after an error.
      if (st != DecodeStatus::kOk) break;
      DecodeBody(decoder.type(), decoder.body());
    }
    if (round == 0) decoder.feed(bytes.substr(size / 2));
  }
  // Every byte string also goes straight to the body decoders, frame header or not.
  if (size > 0) DecodeBody(static_cast<MessageType>(data[0] % 22), bytes.substr(1));
  return 0;
}
