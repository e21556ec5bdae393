/*
 * Turns each message struct of the protocol into the bytes of a frame body and back. An encoder
 * appends its fields in a fixed order and the matching decoder reads them in the same order, since
 * no tags mark them in the body. Decoders read through a Reader whose failure state sticks until
 * it is looked at, in most cases by Finish at the end. Calls and replies share helpers for their
 * parameters and table headers, with one field counter per message. A decoder that returns false
 * may have filled part of its output, which must then be thrown away.
 */
#include "messages.h"

#include "byte_copy.h"
#include "values.h"
#include "wire_coding.h"

namespace rfc::wire {

namespace {

// Turns the reader's final state into the decoder's result. Leftover bytes fail as well, so a
// message cannot gain a field on one side only: an older decoder refuses the longer body.
bool Finish(const Reader& in, const char* what, std::string* error) {
  if (!in.ok()) {
    *error = std::string("malformed ") + what + " message";
    return false;
  }
  if (!in.atEnd()) {
    *error = std::string(what) + " message with trailing bytes";
    return false;
  }
  return true;
}

// Copies the text out of the body, so the result does not depend on it. A failed read is not
// reported here; callers look at the reader's ok() later.
std::string Text(Reader* in, size_t max) { return std::string(in->bytes(max)); }

// What the values take on the wire, near enough to reserve the buffer once.
size_t EncodedSize(const std::vector<WireValue>& values) {
  // An estimate, not a bound. 5 bytes hold the longest 32-bit varint, the count. Next to its name
  // and data a scalar needs a one-byte name length, kind, type and two varints, at most 13 of the
  // 16 bytes. A structure's layout is not counted; if it does not fit, the string grows by itself.
  size_t n = 5;
  for (const WireValue& v : values) n += v.name.size() + v.bytes().size() + 16;
  return n;
}

// Writes the count, then for each value its name, its kind and a part shaped by that kind.
// GetValues mirrors this case by case, so the two must change together.
void PutValues(std::string* out, const std::vector<WireValue>& values) {
  PutVarint32(out, static_cast<uint32_t>(values.size()));
  for (const WireValue& v : values) {
    PutLengthPrefixed(out, v.name);
    out->push_back(static_cast<char>(v.kind));
    switch (v.kind) {
      case ValueKind::kScalar:
        out->push_back(static_cast<char>(v.field.type));
        PutVarint32(out, v.field.length);
        PutVarint32(out, v.field.decimals);
        // No byte count precedes the data: the reader takes field.length bytes. The data must have
        // exactly that size, or what follows is read out of step.
        AppendBytes(out, v.data);
        break;
      case ValueKind::kString:
        PutVarint32(out, static_cast<uint32_t>(v.bytes().size()));
        AppendBytes(out, v.bytes());
        break;
      case ValueKind::kStructure:
        // The layout goes first because its length tells the reader how many record bytes follow.
        // It must not be null for this kind.
        PutLayout(out, *v.layout);
        AppendBytes(out, v.data);
        break;
    }
  }
}

// Layouts are small on the wire but not in memory: their fields are counted per message.
bool CountFields(const Layout& layout, uint32_t* total, std::string* error) {
  *total += static_cast<uint32_t>(layout.fields().size());
  // The total runs on through all layouts of a message. With layouts of 1000 fields, 65 of them
  // pass and the 66th brings 66000, above 65536, and is refused.
  if (*total <= kMaxFieldsPerMessage) return true;
  *error = "message describes more than " + std::to_string(kMaxFieldsPerMessage) + " fields";
  return false;
}

// Appends the parameters to *values, each one only after its checks, so after a failure the vector
// holds those before the bad one. With borrow set only strings point into the body; scalars and
// structures are copied either way.
bool GetValues(Reader* in, std::vector<WireValue>* values, uint32_t* fields, bool borrow, std::string* error) {
  const uint32_t count = in->varint32();
  if (!in->ok() || count > kMaxParameters) {
    *error = "malformed parameter list";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    WireValue v;
    v.name = Text(in, kMaxNameLength);
    const uint8_t kind = in->u8();
    // An empty name is refused even when the read went well, because the receiver finds the
    // parameter's slot by name.
    if (!in->ok() || v.name.empty()) {
      *error = "malformed parameter";
      return false;
    }
    v.field.name = v.name;
    switch (kind) {
      case static_cast<uint8_t>(ValueKind::kScalar): {
        v.kind = ValueKind::kScalar;
        const uint8_t type = in->u8();
        v.field.length = in->varint32();
        v.field.decimals = in->varint32();
        // Judged before any data is read: the type byte must be known before it is cast, and the
        // length must lie between 1 and kMaxRecordLength.
        if (!in->ok() || !IsFieldTypeCode(type) || v.field.length == 0 || v.field.length > kMaxRecordLength) {
          *error = "parameter " + v.name + " with a bad type or length";
          return false;
        }
        v.field.type = static_cast<FieldType>(type);
        // FixedLength gives 0 for a type whose length is free; such a type skips the comparison.
        if (const uint32_t fixed = FixedLength(v.field.type); fixed != 0 && fixed != v.field.length) {
          *error = "parameter " + v.name + " with a wrong length for its type";
          return false;
        }
        // A packed number of n bytes holds 2n - 1 digits, as the sign takes half a byte. With
        // length 4, 7 decimals pass and 8 are refused. Length 0 is ruled out above, so the
        // subtraction cannot wrap.
        if (v.field.type == FieldType::kBcd && v.field.decimals > 2 * v.field.length - 1) {
          *error = "parameter " + v.name + " with too many decimals";
          return false;
        }
        v.data = CopyOf(in->raw(v.field.length));
        break;
      }
      case static_cast<uint8_t>(ValueKind::kString):
        v.kind = ValueKind::kString;
        v.field.type = FieldType::kString;
        // After borrow() the value answers bytes() from the message body and its data stays empty.
        if (borrow) {
          v.borrow(in->bytes(kMaxMessageSize));
        } else {
          v.data = CopyOf(in->bytes(kMaxMessageSize));
        }
        break;
      case static_cast<uint8_t>(ValueKind::kStructure): {
        v.kind = ValueKind::kStructure;
        auto layout = std::make_shared<Layout>();
        if (!GetLayout(in, layout.get(), error)) {
          *error = "parameter " + v.name + ": " + *error;
          return false;
        }
        if (!CountFields(*layout, fields, error)) return false;
        v.layout = layout;
        // The record's size is taken from the layout and not sent separately, so the two cannot
        // disagree.
        v.field.length = layout->length();
        v.data = CopyOf(in->raw(layout->length()));
        break;
      }
      // An unknown kind ends the decoding: the size of its data is unknown, so the next parameter
      // could not be found.
      default: *error = "parameter " + v.name + " of unknown kind " + std::to_string(kind); return false;
    }
    // Catches data cut short in any of the cases above, before the value is stored.
    if (!in->ok()) {
      *error = "parameter " + v.name + " is cut short";
      return false;
    }
    values->push_back(std::move(v));
  }
  return true;
}

// Writes the headers only. The rows travel in TABLE_DATA frames that refer to a table by its
// position in this list, so the order matters.
void PutTables(std::string* out, const std::vector<WireTableHeader>& tables) {
  PutVarint32(out, static_cast<uint32_t>(tables.size()));
  for (const WireTableHeader& t : tables) {
    PutLengthPrefixed(out, t.name);
    PutVarint32(out, t.rowLength);
    out->push_back(t.layout ? 1 : 0);
    if (t.layout) PutLayout(out, *t.layout);
    PutVarint64(out, t.rows);
  }
}

// Checks what the row receiver later builds on: a row length in range, a layout that agrees with
// it and a bounded total size. The counter in fields goes on from where GetValues left it.
bool GetTables(Reader* in, std::vector<WireTableHeader>* tables, uint32_t* fields, std::string* error) {
  const uint32_t count = in->varint32();
  if (!in->ok() || count > kMaxTables) {
    *error = "malformed table list";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    WireTableHeader t;
    t.name = Text(in, kMaxNameLength);
    t.rowLength = in->varint32();
    const uint8_t hasLayout = in->u8();
    // A row length of 0 must be stopped here also because it is the divisor of the size check
    // further down.
    if (!in->ok() || t.name.empty() || hasLayout > 1 || t.rowLength == 0 || t.rowLength > kMaxRecordLength) {
      *error = "malformed table header";
      return false;
    }
    if (hasLayout) {
      auto layout = std::make_shared<Layout>();
      if (!GetLayout(in, layout.get(), error)) {
        *error = "table " + t.name + ": " + *error;
        return false;
      }
      if (!CountFields(*layout, fields, error)) return false;
      if (layout->length() != t.rowLength) {
        *error = "table " + t.name + ": layout and row length disagree";
        return false;
      }
      t.layout = layout;
    }
    t.rows = in->varint64();
    if (!in->ok()) {
      *error = "malformed table header";
      return false;
    }
    // Divides instead of multiplying, since rows * rowLength could overflow 64 bits. For rows of
    // 1000 bytes the limit of 17179869184 bytes allows 17179869 rows.
    if (t.rows > kMaxTableBytes / t.rowLength) {
      *error = "table " + t.name + " announces " + std::to_string(t.rows) + " rows of " + std::to_string(t.rowLength) +
               " bytes, more than the limit of " + std::to_string(kMaxTableBytes) + " bytes";
      return false;
    }
    tables->push_back(std::move(t));
  }
  return true;
}

}  // namespace

std::string Encode(const Hello& m) {
  std::string out(kMagic, sizeof kMagic);
  PutFixed16(&out, m.minVersion);
  PutFixed16(&out, m.maxVersion);
  PutFixed32(&out, m.features);
  PutLengthPrefixed(&out, m.codePage);
  PutLengthPrefixed(&out, m.program);
  PutLengthPrefixed(&out, m.host);
  return out;
}

bool Decode(std::string_view body, Hello* m, std::string* error) {
  Reader in(body);
  const std::string_view magic = in.raw(4);
  // Checked on its own before the other fields, so that a foreign peer gets this reason and not
  // one about a malformed HELLO.
  if (!in.ok() || magic != std::string_view(kMagic, 4)) {
    *error = "not a client of this protocol";
    return false;
  }
  m->minVersion = in.u16();
  m->maxVersion = in.u16();
  m->features = in.u32();
  m->codePage = Text(&in, 4);
  m->program = Text(&in, kMaxTextLength);
  m->host = Text(&in, kMaxTextLength);
  return Finish(in, "HELLO", error);
}

std::string Encode(const HelloAck& m) {
  std::string out;
  PutFixed16(&out, m.version);
  PutFixed32(&out, m.features);
  // The order of this list is the order on the wire and must equal the list in the decoder below.
  for (const std::string* s :
       {&m.systemId, &m.systemNumber, &m.host, &m.release, &m.kernelRelease, &m.codePage, &m.sessionId})
    PutLengthPrefixed(&out, *s);
  out.push_back(static_cast<char>(m.bytesPerChar));
  return out;
}

bool Decode(std::string_view body, HelloAck* m, std::string* error) {
  Reader in(body);
  m->version = in.u16();
  m->features = in.u32();
  for (std::string* s :
       {&m->systemId, &m->systemNumber, &m->host, &m->release, &m->kernelRelease, &m->codePage, &m->sessionId})
    *s = Text(&in, kMaxTextLength);
  m->bytesPerChar = in.u8();
  // The range checks come after Finish, as the fields of a failed read mean nothing.
  if (!Finish(in, "HELLO_ACK", error)) return false;
  // Attributes the client reports and relies on must lie in their range.
  const bool digits = m->codePage.find_first_not_of("0123456789") == std::string::npos;
  if (m->bytesPerChar != 1 && m->bytesPerChar != 2) {
    *error = "HELLO_ACK: bytes per character " + std::to_string(m->bytesPerChar) + " is neither 1 nor 2";
    return false;
  }
  // An empty code page passes as not given. Otherwise it takes exactly four digits: 1100 passes,
  // 110 and 11x0 do not.
  if (!m->codePage.empty() && (m->codePage.size() != 4 || !digits)) {
    *error = "HELLO_ACK: code page is not four digits";
    return false;
  }
  return true;
}

std::string Encode(const Logon& m) {
  std::string out;
  for (const std::string* s : {&m.client, &m.user, &m.password, &m.ticket, &m.language}) PutLengthPrefixed(&out, *s);
  out.push_back(m.wantsTicket ? 1 : 0);
  return out;
}

bool Decode(std::string_view body, Logon* m, std::string* error) {
  Reader in(body);
  m->client = Text(&in, kMaxTextLength);
  m->user = Text(&in, kMaxTextLength);
  m->password = Text(&in, kMaxSecretLength);
  m->ticket = Text(&in, kMaxSecretLength);
  m->language = Text(&in, kMaxTextLength);
  const uint8_t flags = in.u8();
  // A flag byte has to be 0 or 1. Failing the reader lets Finish report anything else as malformed
  // instead of taking it for true.
  if (flags > 1) in.fail();
  m->wantsTicket = flags == 1;
  return Finish(in, "LOGON", error);
}

std::string Encode(const LogonAck& m) {
  std::string out(1, static_cast<char>(m.outcome));
  for (const std::string* s : {&m.message, &m.ticket, &m.user, &m.client, &m.language}) PutLengthPrefixed(&out, *s);
  return out;
}

bool Decode(std::string_view body, LogonAck* m, std::string* error) {
  Reader in(body);
  const uint8_t outcome = in.u8();
  // Values above 3 name no outcome. The cast below still runs, which is defined for each byte
  // value of the enum, and Finish then returns false.
  if (outcome > 3) in.fail();
  m->outcome = static_cast<LogonOutcome>(outcome);
  m->message = Text(&in, kMaxTextLength);
  m->ticket = Text(&in, kMaxSecretLength);
  m->user = Text(&in, kMaxTextLength);
  m->client = Text(&in, kMaxTextLength);
  m->language = Text(&in, kMaxTextLength);
  return Finish(in, "LOGON_ACK", error);
}

std::string EncodePasswordChange(std::string_view newPassword) {
  std::string out;
  PutLengthPrefixed(&out, newPassword);
  return out;
}

bool DecodePasswordChange(std::string_view body, std::string* newPassword, std::string* error) {
  Reader in(body);
  *newPassword = Text(&in, kMaxSecretLength);
  return Finish(in, "PASSWORD_CHANGE", error);
}

std::string Encode(const TicketReply& m) {
  std::string out(1, m.ok ? 1 : 0);
  PutLengthPrefixed(&out, m.ticket);
  PutLengthPrefixed(&out, m.message);
  return out;
}

bool Decode(std::string_view body, TicketReply* m, std::string* error) {
  Reader in(body);
  const uint8_t ok = in.u8();
  if (ok > 1) in.fail();
  m->ok = ok == 1;
  m->ticket = Text(&in, kMaxSecretLength);
  m->message = Text(&in, kMaxTextLength);
  return Finish(in, "TICKET", error);
}

std::string Encode(const ErrorMessage& m) {
  std::string out;
  PutFixed32(&out, m.group);
  PutLengthPrefixed(&out, m.key);
  PutLengthPrefixed(&out, m.message);
  return out;
}

bool Decode(std::string_view body, ErrorMessage* m, std::string* error) {
  Reader in(body);
  m->group = in.u32();
  // An error key has at most 32 bytes here, while the key of a REPLY, which can be an exception
  // name, may be as long as other texts.
  m->key = Text(&in, 32);
  m->message = Text(&in, kMaxTextLength);
  return Finish(in, "ERROR", error);
}

std::string Encode(const ServerLookup& m) {
  std::string out;
  PutLengthPrefixed(&out, m.systemName);
  PutLengthPrefixed(&out, m.group);
  return out;
}

bool Decode(std::string_view body, ServerLookup* m, std::string* error) {
  Reader in(body);
  m->systemName = Text(&in, kMaxTextLength);
  m->group = Text(&in, kMaxTextLength);
  return Finish(in, "SERVER_LOOKUP", error);
}

std::string Encode(const ServerAddress& m) {
  std::string out(1, m.found ? 1 : 0);
  PutLengthPrefixed(&out, m.host);
  PutFixed16(&out, m.port);
  PutLengthPrefixed(&out, m.message);
  return out;
}

bool Decode(std::string_view body, ServerAddress* m, std::string* error) {
  Reader in(body);
  // Host and port are in the body even when nothing was found, so they are read whatever this flag
  // says.
  const uint8_t found = in.u8();
  if (found > 1) in.fail();
  m->found = found == 1;
  m->host = Text(&in, kMaxTextLength);
  m->port = in.u16();
  m->message = Text(&in, kMaxTextLength);
  return Finish(in, "SERVER_ADDRESS", error);
}

// The body of CANCEL and of its confirmation alike: just the fixed four-byte id.
std::string EncodeCallId(uint32_t callId) {
  std::string out;
  PutFixed32(&out, callId);
  return out;
}

bool DecodeCallId(std::string_view body, uint32_t* callId, std::string* error) {
  Reader in(body);
  *callId = in.u32();
  return Finish(in, "CANCEL", error);
}

std::string Encode(const CallHeader& m) {
  std::string out;
  EncodeInto(m, &out);
  return out;
}

void EncodeInto(const CallHeader& m, std::string* out) {
  out->clear();
  // 64 bytes per table and the last 16 are allowances for the headers and the call id. Large table
  // layouts can exceed them, which costs another allocation and nothing else.
  out->reserve(EncodedSize(m.values) + m.function.size() + 64 * m.tables.size() + 16);
  PutFixed32(out, m.callId);
  PutLengthPrefixed(out, m.function);
  PutValues(out, m.values);
  PutTables(out, m.tables);
}

namespace {
// Does the work of Decode and DecodeBorrowing. Values and tables are appended to *m, so it should
// be a fresh header.
bool DecodeCall(std::string_view body, CallHeader* m, bool borrow, std::string* error) {
  Reader in(body);
  m->callId = in.u32();
  m->function = Text(&in, kMaxNameLength);
  if (!in.ok() || m->function.empty()) {
    *error = "malformed CALL message";
    return false;
  }
  uint32_t fields = 0;
  // The order of the two calls is the order on the wire. Sharing the counter makes the field limit
  // cover values and tables together.
  if (!GetValues(&in, &m->values, &fields, borrow, error) || !GetTables(&in, &m->tables, &fields, error)) return false;
  return Finish(in, "CALL", error);
}
}  // namespace

bool Decode(std::string_view body, CallHeader* m, std::string* error) { return DecodeCall(body, m, false, error); }
bool DecodeBorrowing(std::string_view body, CallHeader* m, std::string* error) {
  return DecodeCall(body, m, true, error);
}

std::string Encode(const ReplyHeader& m) {
  std::string out;
  EncodeInto(m, &out);
  return out;
}

void EncodeInto(const ReplyHeader& m, std::string* out) {
  out->clear();
  out->reserve(EncodedSize(m.values) + m.key.size() + m.message.size() + 64 * m.tables.size() + 16);
  PutFixed32(out, m.callId);
  out->push_back(static_cast<char>(m.status));
  PutLengthPrefixed(out, m.key);
  PutLengthPrefixed(out, m.message);
  PutValues(out, m.values);
  PutTables(out, m.tables);
}

namespace {
// Works like DecodeCall, with status, key and message in front. Key and message are copied even
// when string values are borrowed.
bool DecodeReply(std::string_view body, ReplyHeader* m, bool borrow, std::string* error) {
  Reader in(body);
  m->callId = in.u32();
  const uint8_t status = in.u8();
  m->key = Text(&in, kMaxTextLength);
  m->message = Text(&in, kMaxTextLength);
  if (!in.ok() || status > 2) {
    *error = "malformed REPLY message";
    return false;
  }
  m->status = static_cast<ReplyStatus>(status);
  uint32_t fields = 0;
  if (!GetValues(&in, &m->values, &fields, borrow, error) || !GetTables(&in, &m->tables, &fields, error)) return false;
  return Finish(in, "REPLY", error);
}
}  // namespace

bool Decode(std::string_view body, ReplyHeader* m, std::string* error) { return DecodeReply(body, m, false, error); }
bool DecodeBorrowing(std::string_view body, ReplyHeader* m, std::string* error) {
  return DecodeReply(body, m, true, error);
}

// Appends one frame to *out: the table's index, then the row bytes without a length, since they
// reach to the end of the body.
void AppendTableData(std::string* out, uint32_t tableIndex, std::string_view bytes, bool compress) {
  std::string body;
  body.reserve(bytes.size() + 5);
  PutVarint32(&body, tableIndex);
  body.append(bytes.data(), bytes.size());
  // Callers cut rows into chunks far below the message limit.
  const bool appended = AppendMessage(out, MessageType::kTableData, body, compress);
  (void)appended;
}

// Does not use Finish, because whatever follows the index is row data. *bytes points into body and
// lives only as long as it does.
bool DecodeTableData(std::string_view body, uint32_t* tableIndex, std::string_view* bytes, std::string* error) {
  Reader in(body);
  *tableIndex = in.varint32();
  if (!in.ok()) {
    *error = "malformed TABLE_DATA message";
    return false;
  }
  *bytes = in.raw(in.remaining());
  return true;
}

}  // namespace rfc::wire
