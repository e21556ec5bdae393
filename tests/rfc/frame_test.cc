// The frame codec and message decoders: round trips, limits, and inputs cut short or forged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame.h"
#include "messages.h"
#include "values.h"
#include "wire_coding.h"

namespace {

using namespace rfc::wire;

// The announced length is a separate argument and is not taken from the payload, so a test can
// build headers that promise more than follows.
std::string Frame(MessageType type, uint8_t flags, uint32_t length, std::string_view payload) {
  std::string out;
  AppendFrameHeader(&out, type, flags, length);
  out.append(payload.data(), payload.size());
  return out;
}

TEST(FrameDecoder, JoinsContinuedAndInflatesCompressedMessages) {
  // Three full payloads and 17 bytes more, so the uncompressed message cannot fit in fewer than
  // four frames. Changing every seventh byte makes misplaced pieces visible while the text still
  // compresses.
  std::string big(3 * kMaxFramePayload + 17, 'x');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>(i);
  for (bool compress : {false, true}) {
    std::string stream;
    ASSERT_TRUE(AppendMessage(&stream, MessageType::kCall, big, compress));
    ASSERT_TRUE(AppendMessage(&stream, MessageType::kClose, "", compress));
    if (compress) {
      EXPECT_LT(stream.size(), big.size());
    }
    FrameDecoder d;
    std::string error;
    // Fed in odd pieces, as a socket would deliver them.
    size_t fed = 0, messages = 0;
    while (fed < stream.size()) {
      // The piece size is unrelated to the frame size, so headers and payloads get split at
      // changing places.
      const size_t n = std::min<size_t>(stream.size() - fed, 65521);
      d.feed(std::string_view(stream).substr(fed, n));
      fed += n;
      // One piece may complete more than one message, so the decoder is drained before the next
      // feed. Type and body are read before next() is called again.
      while (d.next(&error) == DecodeStatus::kOk) {
        if (messages++ == 0) {
          EXPECT_EQ(d.type(), MessageType::kCall);
          EXPECT_EQ(d.body(), big);
        } else {
          EXPECT_EQ(d.type(), MessageType::kClose);
        }
      }
    }
    EXPECT_EQ(messages, 2u);
  }
}

TEST(FrameDecoder, RefusesHostileHeadersAndBodies) {
  std::string deflated;
  ASSERT_TRUE(DeflatePayload(std::string(100000, 'a'), &deflated));
  std::string lying = deflated;
  // The payload starts with its inflated size in four bytes. Here it says 99999 for data that
  // inflates to 100000.
  EncodeFixed32(lying.data(), 99999);  // announces less than it inflates to
  std::string bomb = deflated;
  // Only the announced size is changed, so the refusal rests on that number and not on the amount
  // of data.
  EncodeFixed32(bomb.data(), kMaxFramePayload + 1);
  // Byte strings with embedded zeros are built with an explicit length, since the plain
  // constructor would stop at the first zero.
  const struct {
    const char* name;
    std::string bytes;
    const char* error;
    DecodeStatus status;
  } cases[] = {
      {"oversize", Frame(MessageType::kCall, 0, 0xffffffffu, ""), "exceeds the limit", DecodeStatus::kTooLarge},
      {"just over", Frame(MessageType::kCall, 0, kMaxFramePayload + 1, ""), "exceeds the limit",
       DecodeStatus::kTooLarge},
      {"unknown type", std::string("\x01\x00\x00\x00\x63\x00\x00\x00x", 9), "unknown message type",
       DecodeStatus::kMalformed},
      {"unknown flag", Frame(MessageType::kCall, 0x80, 0, ""), "unknown flags", DecodeStatus::kMalformed},
      {"reserved bits", std::string("\x00\x00\x00\x00\x06\x00\x01\x00", 8), "reserved", DecodeStatus::kMalformed},
      {"corrupt zlib", Frame(MessageType::kCall, kFlagDeflated, 8, std::string("\x10\x00\x00\x00garb", 8)), "corrupt",
       DecodeStatus::kMalformed},
      {"no zlib length", Frame(MessageType::kCall, kFlagDeflated, 2, "ab"), "without its length",
       DecodeStatus::kMalformed},
      {"inflates to other size", Frame(MessageType::kCall, kFlagDeflated, static_cast<uint32_t>(lying.size()), lying),
       "corrupt", DecodeStatus::kMalformed},
      {"inflation bomb", Frame(MessageType::kCall, kFlagDeflated, static_cast<uint32_t>(bomb.size()), bomb),
       "beyond the frame limit", DecodeStatus::kMalformed},
      {"type switch mid-message",
       Frame(MessageType::kCall, kFlagContinued, 1, "a") + Frame(MessageType::kReply, 0, 1, "b"), "inside a continued",
       DecodeStatus::kMalformed},
  };
  for (const auto& c : cases) {
    FrameDecoder d;
    d.feed(c.bytes);
    std::string error;
    EXPECT_EQ(d.next(&error), c.status) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    // No new input is fed: a decoder that has failed must give the same status again and not
    // resume at some later byte.
    EXPECT_EQ(d.next(&error), c.status) << c.name << " stays failed";
  }
  // A header alone or half a payload is not an error, only not yet a message.
  FrameDecoder d;
  std::string error;
  // The header promises 10 bytes and 3 are there.
  d.feed(Frame(MessageType::kCall, 0, 10, "abc"));
  EXPECT_EQ(d.next(&error), DecodeStatus::kNeedMore);
}

// Builds a call with a scalar, a string, a structure and a table, so that one round trip covers
// these kinds of value. The table holds only its header; rows = 3 is a count with no row data
// behind it.
CallHeader SampleCall() {
  CallHeader c;
  c.callId = 42;
  c.function = "Z_SAMPLE";
  WireValue v;
  v.name = "I_INT";
  // The order is name, type, offset, length, decimals.
  v.field = {"I_INT", rfc::FieldType::kInt, 0, 4, 0};
  v.data = std::string("\x01\x02\x03\x04", 4);
  c.values.push_back(v);
  WireValue s;
  s.name = "I_TEXT";
  s.kind = ValueKind::kString;
  s.data = "some text";
  c.values.push_back(s);
  WireValue st;
  st.name = "I_STRUCT";
  st.kind = ValueKind::kStructure;
  // Natural computes the offsets itself: A takes bytes 0 to 2, B is aligned to 4, and the record
  // is 8 bytes long. The structure's data and the table's row length below must match that 8.
  st.layout = std::make_shared<rfc::Layout>(
      rfc::Layout::Natural("S", {{"A", rfc::FieldType::kChar, 0, 3, 0}, {"B", rfc::FieldType::kInt, 0, 4, 0}}));
  st.data = std::string(8, '\0');
  c.values.push_back(st);
  WireTableHeader t;
  t.name = "ROWS";
  t.rowLength = 8;
  t.layout = st.layout;
  t.rows = 3;
  c.tables.push_back(t);
  return c;
}

TEST(Messages, RoundTripAndEveryTruncationFails) {
  const CallHeader call = SampleCall();
  const std::string body = Encode(call);
  CallHeader back;
  std::string error;
  ASSERT_TRUE(Decode(body, &back, &error)) << error;
  EXPECT_EQ(back.callId, 42u);
  EXPECT_EQ(back.function, "Z_SAMPLE");
  ASSERT_EQ(back.values.size(), 3u);
  EXPECT_EQ(back.values[0].data, call.values[0].data);
  EXPECT_EQ(back.values[1].data, "some text");
  // B's offset survives the trip, so the layout was carried and not just the bytes.
  EXPECT_EQ(back.values[2].layout->fields()[1].offset, 4u);
  ASSERT_EQ(back.tables.size(), 1u);
  EXPECT_EQ(back.tables[0].rows, 3u);

  Logon logon{"800", "ALICE", "pw", "", "EN", true};
  const std::vector<std::pair<const char*, std::string>> bodies = {
      {"call", body},
      {"hello", Encode(Hello{1, 1, 0, "1100", "prog", "host"})},
      {"logon", Encode(logon)},
      {"reply", Encode(ReplyHeader{7, ReplyStatus::kOk, "", "", call.values, call.tables})},
  };
  for (const auto& [name, full] : bodies) {
    // Each proper prefix is tried, from the empty one to one byte short. A field made optional at
    // the end of a message would break this, because a body without it would then decode.
    for (size_t cut = 0; cut < full.size(); ++cut) {
      const std::string_view part(full.data(), cut);
      bool ok = true;
      if (std::string(name) == "call") {
        CallHeader m;
        ok = Decode(part, &m, &error);
      }
      if (std::string(name) == "hello") {
        Hello m;
        ok = Decode(part, &m, &error);
      }
      if (std::string(name) == "logon") {
        Logon m;
        ok = Decode(part, &m, &error);
      }
      if (std::string(name) == "reply") {
        ReplyHeader m;
        ok = Decode(part, &m, &error);
      }
      EXPECT_FALSE(ok) << name << " cut at " << cut;
    }
  }
}

TEST(Messages, ForgedLengthsAndLayoutsAreRefused) {
  CallHeader call = SampleCall();
  std::string error;
  // A table announcing more rows than the limit allows is refused before any row arrives.
  call.tables[0].rows = kMaxTableBytes / 8 + 1;
  CallHeader m;
  // Rows are 8 bytes long, so the count set above is the smallest that exceeds kMaxTableBytes when
  // the limit divides by 8.
  EXPECT_FALSE(Decode(Encode(call), &m, &error));
  EXPECT_NE(error.find("more than the limit"), std::string::npos) << error;

  // Many small layouts that would take far more memory than their bytes on the wire.
  {
    std::vector<rfc::Field> many;
    // 17 structures of 4000 fields make 68000, over the limit of 65536; 16 would make 64000 and
    // stay under it. The limit therefore counts fields across the whole message.
    for (int i = 0; i < 4000; ++i) many.push_back({"F" + std::to_string(i), rfc::FieldType::kInt1, 0, 1, 0});
    // One layout is shared in memory, but the decoder has to count it for each value that carries
    // it.
    auto wide = std::make_shared<rfc::Layout>(rfc::Layout::Natural("WIDE", many));
    CallHeader c;
    c.callId = 1;
    c.function = "Z";
    for (int i = 0; i < 17; ++i) {
      WireValue v;
      v.name = "P" + std::to_string(i);
      v.kind = ValueKind::kStructure;
      v.layout = wide;
      v.data = std::string(wide->length(), '\0');
      c.values.push_back(v);
    }
    EXPECT_FALSE(Decode(Encode(c), &m, &error));
    EXPECT_NE(error.find("more than 65536 fields"), std::string::npos) << error;
  }

  // A layout whose field lies outside its record, and a string length beyond the input.
  std::string layout;
  // The layout is written by hand because the encoder's input would need a valid one: name, record
  // length, field count, then for the field its name, type, offset, length and decimals.
  PutLengthPrefixed(&layout, "S");
  PutVarint32(&layout, 4);  // record length
  PutVarint32(&layout, 1);
  PutLengthPrefixed(&layout, "F");
  layout.push_back(0);
  PutVarint32(&layout, 2);  // offset
  PutVarint32(&layout, 3);  // length: 2 + 3 > 4
  PutVarint32(&layout, 0);
  Reader in(layout);
  rfc::Layout l;
  EXPECT_FALSE(GetLayout(&in, &l, &error));
  EXPECT_NE(error.find("outside the record"), std::string::npos) << error;

  std::string huge;
  // A length prefix of almost 4 GB with nothing behind it. The reader must turn to not ok instead
  // of reading past its input.
  PutVarint32(&huge, 0xfffffff0u);
  Reader r(huge);
  r.bytes(kMaxMessageSize);
  EXPECT_FALSE(r.ok());
  uint32_t v;
  // A 32-bit varint has at most five bytes. All six here have the continuation bit set, so no end
  // is found and the result must be null.
  const char overlong[] = "\xff\xff\xff\xff\xff\xff";
  EXPECT_EQ(GetVarint32Ptr(overlong, overlong + 6, &v), nullptr);
}

TEST(Values, ConversionBetweenTypesAndLayouts) {
  using rfc::Field;
  using rfc::FieldType;
  // In packed numbers the last half byte is the sign: 12 34 5D with two decimals is -123.45. Two
  // bytes hold only three digits, so 123.45 does not fit with one decimal. Text is cut to the
  // target's length, whereas a number that would lose leading digits is refused: 123456 fails for
  // four digits, 001234 passes.
  struct Case {
    Field from;
    std::string in;
    Field to;
    std::string expected;  // text of the target, or "!" for a refused conversion
  } cases[] = {
      {{"F", FieldType::kChar, 0, 5, 0}, "ab   ", {"F", FieldType::kChar, 0, 3, 0}, "ab"},
      {{"F", FieldType::kChar, 0, 5, 0}, "abcde", {"F", FieldType::kChar, 0, 3, 0}, "abc"},
      {{"F", FieldType::kNum, 0, 6, 0}, "000042", {"F", FieldType::kInt, 0, 4, 0}, "42"},
      {{"F", FieldType::kNum, 0, 6, 0}, "123456", {"F", FieldType::kNum, 0, 4, 0}, "!"},
      {{"F", FieldType::kNum, 0, 6, 0}, "001234", {"F", FieldType::kNum, 0, 4, 0}, "1234"},
      {{"F", FieldType::kBcd, 0, 3, 2}, std::string("\x12\x34\x5d", 3), {"F", FieldType::kFloat, 0, 8, 0}, "-123.45"},
      {{"F", FieldType::kBcd, 0, 3, 2}, std::string("\x12\x34\x5c", 3), {"F", FieldType::kBcd, 0, 4, 3}, "123.450"},
      {{"F", FieldType::kBcd, 0, 3, 2}, std::string("\x12\x34\x5c", 3), {"F", FieldType::kBcd, 0, 2, 1}, "!"},
      {{"F", FieldType::kBcd, 0, 2, 0}, std::string("\xff\xff", 2), {"F", FieldType::kInt, 0, 4, 0}, "!"},
      {{"F", FieldType::kChar, 0, 6, 0}, "-17   ", {"F", FieldType::kInt2, 0, 2, 0}, "-17"},
      {{"F", FieldType::kChar, 0, 6, 0}, "70000 ", {"F", FieldType::kInt2, 0, 2, 0}, "!"},
      {{"F", FieldType::kChar, 0, 3, 0}, "abc", {"F", FieldType::kInt, 0, 4, 0}, "!"},
      {{"F", FieldType::kInt, 0, 4, 0}, std::string("\xff\xff\xff\xff", 4), {"F", FieldType::kChar, 0, 4, 0}, "-1"},
  };
  for (const Case& c : cases) {
    // Filled with '?' so that target bytes the conversion leaves unwritten would show in the text.
    std::string dst(c.to.length, '?');
    std::string error;
    const bool ok = ConvertField(c.from, c.in.data(), c.to, dst.data(), nullptr, &error);
    if (c.expected == "!") {
      EXPECT_FALSE(ok) << c.in;
    } else {
      ASSERT_TRUE(ok) << c.in << ": " << error;
      EXPECT_EQ(rfc::FieldRef(c.to, dst.data()).text(), c.expected) << c.in;
    }
  }
}

TEST(Values, FieldTextsAsHandlersSeeThem) {
  using rfc::Field;
  using rfc::FieldType;
  // Four packed bytes hold seven digits, so with two decimals 99999.99 is the largest value and
  // 100000 is refused. Extra decimals are rounded, 12.345 to 12.35, and a value rounded to zero
  // loses its minus sign. Digit fields are filled with zeros on the left, and character fields are
  // cut without an error.
  struct Case {
    Field field;
    const char* in;
    const char* out;  // nullptr: setText refuses
  } cases[] = {
      {{"F", FieldType::kBcd, 0, 4, 2}, "12.345", "12.35"},
      {{"F", FieldType::kBcd, 0, 4, 2}, "-0.004", "0.00"},
      {{"F", FieldType::kBcd, 0, 4, 2}, " -99999.99 ", "-99999.99"},
      {{"F", FieldType::kBcd, 0, 4, 2}, "100000", nullptr},
      {{"F", FieldType::kBcd, 0, 4, 2}, "1e5", nullptr},
      {{"F", FieldType::kNum, 0, 5, 0}, "42", "00042"},
      {{"F", FieldType::kNum, 0, 5, 0}, "-1", nullptr},
      {{"F", FieldType::kInt, 0, 4, 0}, "2147483647", "2147483647"},
      {{"F", FieldType::kInt, 0, 4, 0}, "2147483648", nullptr},
      {{"F", FieldType::kInt1, 0, 1, 0}, "255", "255"},
      {{"F", FieldType::kInt1, 0, 1, 0}, "256", nullptr},
      {{"F", FieldType::kFloat, 0, 8, 0}, "0.1", "0.1"},
      {{"F", FieldType::kChar, 0, 4, 0}, "abcdef", "abcd"},
      {{"F", FieldType::kDate, 0, 8, 0}, "20261222", "20261222"},
  };
  for (const Case& c : cases) {
    std::string buf(c.field.length, '\0');
    rfc::FieldRef f(c.field, buf.data());
    // Puts the field in its cleared state first, so that setText does not start from raw zero
    // bytes.
    f.clear();
    if (c.out == nullptr) {
      // Text that does not fit the field's type or range is reported by an exception, which a
      // handler has to expect from setText.
      EXPECT_THROW(f.setText(c.in), std::invalid_argument) << c.in;
    } else {
      f.setText(c.in);
      EXPECT_EQ(f.text(), c.out) << c.in;
    }
  }
}

}  // namespace
