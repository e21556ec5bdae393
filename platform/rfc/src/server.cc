// The server side: listener, one connection thread and one call thread per connection, logon,
// tickets, calls with their tables, soft cancel, and the message server.
#include "rfc/server.h"

#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "byte_copy.h"
#include "connection_limits.h"
#include "error_record.h"
#include "frame.h"
#include "messages.h"
#include "server_session.h"
#include "socket.h"
#include "table_stream.h"
#include "tls_transport.h"
#include "values.h"
#include "wire_coding.h"

namespace rfc {

using net::Clock;
using net::ReadStatus;
using net::Socket;
using wire::MessageType;

// How long a pause must last before a connection gives back the memory of a large message.
constexpr auto kKeepBuffers = std::chrono::milliseconds(50);

// ---- handler-facing views ------------------------------------------------------------------

namespace {
// A handler that asks often looks at the socket at most this often.
constexpr int64_t kCancelCheckNs = 200000;
// The longest a reader through the watch holds it, so that the connection takes it back soon.
constexpr auto kWatchSlice = std::chrono::milliseconds(20);
}  // namespace

// Answers from the flag when it can; otherwise it looks at the socket, but only when 200000 ns
// have passed since the last look. After a look at time 0, a question at 150000 ns just reads the
// flag and one at 210000 ns reads the socket again. A token without state answers false.
bool CancellationToken::cancelled() const {
  if (!state_) return false;
  if (state_->cancelled.load()) return true;
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  if (now - state_->lastCheck.load(std::memory_order_relaxed) >= kCancelCheckNs) {
    // Stored before the look, so that other threads asking meanwhile tend to skip theirs. Relaxed
    // order is enough: the time sets only the pace, while the answer travels through the cancelled
    // flag.
    state_->lastCheck.store(now, std::memory_order_relaxed);
    state_->check(std::chrono::milliseconds(0));
  }
  return state_->cancelled.load();
}

// Returns true as soon as the call is cancelled and false when the time is up. Each round either
// reads the socket for a slice or sleeps until a cancel is signalled, so a cancel is noticed well
// before the timeout.
bool CancellationToken::waitFor(std::chrono::milliseconds timeout) const {
  if (!state_) return false;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (state_->cancelled.load()) return true;
    // Cut to whole milliseconds: with 0.7 ms left the count is 0 and the wait ends, instead of
    // going round with waits of no length.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return state_->cancelled.load();
    // While the handler runs, the waiting thread reads the socket itself, or waits for the one
    // that does; afterwards only a cancel from elsewhere can come.
    const State::Checked checked = state_->check(std::min(left, kWatchSlice));
    // This thread has done the reading itself for up to 20 ms, so flag and deadline are looked at
    // again without sleeping.
    if (checked == State::Checked::kRead) continue;
    std::unique_lock<std::mutex> lock(state_->mutex);
    // While another thread reads the socket the sleep lasts 1 ms at most, so this one can take
    // over the reading when the other lets go. Without a watch nobody reads, and the sleep goes on
    // to the deadline.
    const auto until =
        checked == State::Checked::kBusy ? std::min(deadline, Clock::now() + std::chrono::milliseconds(1)) : deadline;
    if (state_->changed.wait_until(lock, until, [this] { return state_->cancelled.load(); })) return true;
    if (checked == State::Checked::kNoWatch) return false;
  }
}

size_t TableRef::size() const { return impl_->rows.size(); }

// Rows count from 0. The result refers to the row inside the store and not to a copy, so what a
// handler writes through it changes the table.
RecordRef TableRef::row(size_t index) const {
  void* p = impl_->rows.Row(index);
  if (p == nullptr) throw std::out_of_range("table " + impl_->param->name + " has no row " + std::to_string(index));
  return RecordRef(*impl_->param->layout, static_cast<char*>(p));
}

// The new row gets the initial values of its types before the handler sees it. Lack of memory
// becomes an exception, which finishCall reports as a system failure unless the handler catches
// it.
RecordRef TableRef::append() {
  void* p = impl_->rows.Append();
  if (p == nullptr) throw std::bad_alloc();
  wire::InitRecord(*impl_->param->layout, static_cast<char*>(p));
  return RecordRef(*impl_->param->layout, static_cast<char*>(p));
}

void TableRef::clear() { impl_->rows.Clear(); }
const Layout& TableRef::layout() const { return *impl_->param->layout; }
void TableRef::reserve(size_t) {}

// An unknown name throws, so the result is never null and the accessors below use it unchecked.
// The interface's names were put in upper case by CheckInterface, which is what MatchesUpper
// compares against.
ParamSlot* CallContext::Impl::find(std::vector<ParamSlot>& list, std::string_view name, const char* what) const {
  for (ParamSlot& s : list)
    if (MatchesUpper(s.param->name, name)) return &s;
  throw std::out_of_range("function " + function + " has no " + what + " parameter " + std::string(name));
}

const std::string& CallContext::function() const { return impl_->function; }
const Session& CallContext::session() const { return *impl_->session; }
const CancellationToken& CallContext::cancellation() const { return impl_->token; }

// Tells whether the caller sent the parameter. One that was left out still has a slot with its
// default or initial value.
bool CallContext::supplied(std::string_view name) const {
  return impl_->find(impl_->imports, name, "importing")->supplied;
}

// The result points into the slot's buffer. A string keeps its value in text instead and a
// structure has several fields, so both are refused here.
FieldRef CallContext::importing(std::string_view name) const {
  ParamSlot* s = impl_->find(impl_->imports, name, "importing");
  if (s->param->layout || s->param->type == FieldType::kString)
    throw std::out_of_range("importing parameter " + s->param->name + " is not a scalar");
  return FieldRef(s->field, s->buffer.data());
}

RecordRef CallContext::importingStructure(std::string_view name) const {
  ParamSlot* s = impl_->find(impl_->imports, name, "importing");
  if (!s->param->layout) throw std::out_of_range("importing parameter " + s->param->name + " is not a structure");
  return RecordRef(*s->param->layout, s->buffer.data());
}

// Serves the other kinds too: a scalar comes back as text, a structure as its raw record bytes.
std::string CallContext::importingString(std::string_view name) const {
  ParamSlot* s = impl_->find(impl_->imports, name, "importing");
  if (s->param->type != FieldType::kString || s->param->layout)
    return s->param->layout ? s->buffer : FieldRef(s->field, s->buffer.data()).text();
  return wire::CopyOf(s->text);
}

// What the handler writes through this reference is what finishCall sends. A parameter that is
// left alone goes out with the value MakeSlot gave it.
FieldRef CallContext::exporting(std::string_view name) {
  ParamSlot* s = impl_->find(impl_->exports, name, "exporting");
  if (s->param->layout || s->param->type == FieldType::kString)
    throw std::out_of_range("exporting parameter " + s->param->name + " is not a scalar");
  return FieldRef(s->field, s->buffer.data());
}

RecordRef CallContext::exportingStructure(std::string_view name) {
  ParamSlot* s = impl_->find(impl_->exports, name, "exporting");
  if (!s->param->layout) throw std::out_of_range("exporting parameter " + s->param->name + " is not a structure");
  return RecordRef(*s->param->layout, s->buffer.data());
}

// A string parameter takes the value over as it is, a scalar parses it with setText, which can
// throw, and a structure is refused.
void CallContext::setExportingString(std::string_view name, std::string value) {
  ParamSlot* s = impl_->find(impl_->exports, name, "exporting");
  if (s->param->type == FieldType::kString && !s->param->layout) {
    s->text = std::move(value);
  } else if (!s->param->layout) {
    FieldRef(s->field, s->buffer.data()).setText(value);
  } else {
    throw std::out_of_range("exporting parameter " + s->param->name + " is a structure");
  }
}

// Also finds a table that the caller did not pass. The handler may fill it, but finishCall sends
// back only the tables that the caller named.
TableRef CallContext::table(std::string_view name) {
  for (auto& t : impl_->tables)
    if (MatchesUpper(t->param->name, name)) return TableRef(t.get());
  throw std::out_of_range("function " + impl_->function + " has no table " + std::string(name));
}

// Unlike table(), an unknown name is answered with false and does not throw.
bool CallContext::tableSupplied(std::string_view name) const {
  for (auto& t : impl_->tables)
    if (MatchesUpper(t->param->name, name)) return t->supplied;
  return false;
}

// ---- server internals -----------------------------------------------------------------------

namespace {

// Held by shared_ptr, so that a running call keeps its function when addFunction puts another one
// under the same name.
struct Registered {
  FunctionInterface iface;
  Handler handler;
};

// A session id a peer cannot guess from the ids it has seen.
std::string RandomSessionId() {
  // Eight random bytes become 16 hex digits, the high half of each byte first: 0x3f gives 3f. If
  // the generator fails the result is empty, and handshake() then ends the connection.
  unsigned char bytes[8] = {};
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::string();
  static const char kHex[] = "0123456789abcdef";
  std::string sid;
  for (unsigned char b : bytes) {
    sid.push_back(kHex[b >> 4]);
    sid.push_back(kHex[b & 15]);
  }
  return sid;
}

// Checks an interface once at registration so that calls can rely on it.
void CheckInterface(FunctionInterface& iface) {
  // The interface is changed as well as checked: its names go to upper case, on which the function
  // map and the matching of parameters depend.
  iface.name = wire::ToUpper(iface.name);
  if (iface.name.empty() || iface.name.size() > wire::kMaxNameLength)
    throw std::invalid_argument("function name empty or longer than 30 characters: " + iface.name);
  for (Parameter& p : iface.parameters) {
    p.name = wire::ToUpper(p.name);
    if (p.name.empty() || p.name.size() > wire::kMaxNameLength)
      throw std::invalid_argument(iface.name + ": parameter name empty or longer than 30 characters");
    if (p.direction == Direction::kTable && !p.layout)
      throw std::invalid_argument(iface.name + ": table " + p.name + " has no row layout");
    if (p.layout && p.layout->length() == 0)
      throw std::invalid_argument(iface.name + ": parameter " + p.name + " has an empty layout");
    if (!p.layout && p.type != FieldType::kString) {
      // A type with a fixed size gets that size whatever was declared, so the slot's buffer always
      // suits the type. Only types of free length need one from the caller.
      if (const uint32_t fixed = wire::FixedLength(p.type)) p.length = fixed;
      if (p.length == 0) throw std::invalid_argument(iface.name + ": parameter " + p.name + " has length 0");
    }
  }
}

// Makes the storage of one parameter: buffer for structures and scalars, text for strings. The
// slot points at p, so the interface must outlive it; callFunction keeps it for the length of the
// call.
ParamSlot MakeSlot(const Parameter& p) {
  ParamSlot s;
  s.param = &p;
  s.field.name = p.name;
  s.field.type = p.type;
  s.field.length = p.layout ? p.layout->length() : p.length;
  s.field.decimals = p.decimals;
  if (p.layout) {
    s.buffer.assign(p.layout->length(), '\0');
    wire::InitRecord(*p.layout, s.buffer.data());
  } else if (p.type != FieldType::kString) {
    s.buffer.assign(p.length, '\0');
    wire::InitField(s.field, s.buffer.data());
    if (!p.defaultValue.empty()) {
      try {
        FieldRef(s.field, s.buffer.data()).setText(p.defaultValue);
      } catch (const std::exception&) {
        // A default that does not fit leaves the initial value.
      }
    }
  } else {
    s.text = p.defaultValue;
  }
  return s;
}

// Takes a received value into a slot in the interface's layout.
bool TakeValue(const wire::WireValue& v, ParamSlot* slot, const wire::CodePageConverter* cp, std::string* error) {
  // The sender's kind and the declared type need not agree. A string takes anything as text or
  // bytes, a structure takes a converted record or plain bytes, and a scalar is converted from
  // whatever came. On false *error names the parameter.
  const Parameter& p = *slot->param;
  slot->supplied = true;
  if (!p.layout && p.type == FieldType::kString) {
    if (v.kind == wire::ValueKind::kString) {
      if (cp && cp->active())
        slot->text = cp->convert(v.bytes());
      else
        wire::AssignBytes(&slot->text, v.bytes());
    } else if (v.kind == wire::ValueKind::kScalar) {
      // Only character fields hold text in the wire's code page. Numbers and the other types are
      // turned into text by FieldRef and need no conversion of characters.
      const bool chars = cp && cp->active() && v.field.type == FieldType::kChar;
      slot->text = chars ? cp->convertText(v.data.data(), v.data.size())
                         : FieldRef(v.field, const_cast<char*>(v.data.data())).text();
    } else {
      slot->text = v.data;
    }
    return true;
  }
  if (p.layout) {
    if (v.kind == wire::ValueKind::kStructure) {
      // Knows both layouts, the sender's and the interface's, so the record lands in the form the
      // handler works with.
      wire::RecordConverter conv(*v.layout, *p.layout, cp);
      if (!conv.convert(v.data.data(), slot->buffer.data(), error)) {
        *error = "parameter " + p.name + ": " + *error;
        return false;
      }
    } else {
      // A record sent as plain bytes (no layout known to the caller) is taken as it stands.
      std::memcpy(slot->buffer.data(), v.data.data(), std::min(v.data.size(), slot->buffer.size()));
    }
    return true;
  }
  if (v.kind == wire::ValueKind::kString) {
    // setText throws when the text does not suit the field. It is caught here because startCall
    // calls this function without a guard of its own, and the caller should get a conversion
    // failure as its reply.
    try {
      if (cp && cp->active())
        FieldRef(slot->field, slot->buffer.data()).setText(cp->convert(v.bytes()));
      else
        FieldRef(slot->field, slot->buffer.data()).setText(v.bytes());
    } catch (const std::exception& e) {
      *error = "parameter " + p.name + ": " + e.what();
      return false;
    }
    return true;
  }
  Field from = v.field;
  // A scalar packed number carries no scale of its own: the digits take the receiver's decimals.
  if (from.type == FieldType::kBcd) from.decimals = slot->field.decimals;
  // A structure sent for a scalar counts as one byte field over the whole record: a record of 12
  // bytes is converted like a byte field of length 12.
  if (v.kind == wire::ValueKind::kStructure) {
    from.type = FieldType::kByte;
    from.length = static_cast<uint32_t>(v.data.size());
  }
  if (!wire::ConvertField(from, v.data.data(), slot->field, slot->buffer.data(), cp, error)) {
    *error = "parameter " + p.name + ": " + *error;
    return false;
  }
  return true;
}

// A slot's value as it leaves, its character data converted by cp into the wire's code page;
// false with the reason when a field holds what its type does not allow. A string's text is
// moved out of the slot, which the call gives up afterwards.
bool MakeWireValue(ParamSlot& s, const wire::CodePageConverter* cp, wire::WireValue* out, std::string* error) {
  wire::WireValue& v = *out;
  v.name = s.param->name;
  v.field = s.field;
  const bool converting = cp != nullptr && cp->active();
  if (s.param->layout) {
    v.kind = wire::ValueKind::kStructure;
    v.layout = wire::WireLayout(s.param->layout, cp);
    v.data = s.buffer;
    if (converting) {
      // Sized by the wire's layout, because characters that are wider there make the record longer
      // than the slot's buffer.
      v.data.assign(v.layout->length(), '\0');
      if (!wire::RecordConverter(*s.param->layout, *v.layout, cp).convert(s.buffer.data(), v.data.data(), error)) {
        *error = "parameter " + v.name + ": " + *error;
        return false;
      }
    }
  } else if (s.param->type == FieldType::kString) {
    v.kind = wire::ValueKind::kString;
    v.data = converting ? cp->convert(s.text) : std::move(s.text);
  } else {
    v.kind = wire::ValueKind::kScalar;
    v.data = s.buffer;
    if (converting && s.field.type == FieldType::kChar) {
      // The field grows with the width of the characters: with a widening of 2, 10 bytes leave as
      // 20. The header must carry the new length, as the receiver reads exactly that many bytes.
      v.field.length = s.field.length * cp->widening();
      v.data.assign(v.field.length, '\0');
      cp->convertField(s.buffer.data(), s.buffer.size(), v.data.data(), v.data.size());
    }
  }
  return true;
}

// The rows of a table converted into the wire's layout `to` and code page; nullptr when memory
// runs out, or with the reason when a row holds what its type does not allow.
std::unique_ptr<vxrfc::RowStore> WireRows(const TableRef::Impl& t, const Layout& to, const wire::CodePageConverter* cp,
                                          std::string* error) {
  // The handler's table stays as it is; the converted rows go into a second store, whose row size
  // is that of the wire's layout.
  auto copy = std::make_unique<vxrfc::RowStore>(t.param->name, to.length());
  const wire::RecordConverter conv(*t.param->layout, to, cp);
  for (size_t r = 0; r < t.rows.size(); ++r) {
    void* dst = copy->Append();
    // Leaves *error empty, by which finishCall tells lack of memory from a row that could not be
    // converted.
    if (dst == nullptr) return nullptr;
    if (!conv.convert(static_cast<const char*>(t.rows.Row(r)), static_cast<char*>(dst), error)) {
      *error = "table " + t.param->name + ", row " + std::to_string(r + 1) + ": " + *error;
      return nullptr;
    }
  }
  return copy;
}

}  // namespace

// Runs a callback of the server's owner; what it throws is reported through the trace and
// turned into `fallback`, so that one failing callback never ends the server.
template <typename T, typename F>
T Guarded(const std::function<void(const std::string&)>& trace, const char* what, T fallback, F&& f) {
  try {
    return f();
  } catch (const std::exception& e) {
    trace(std::string(what) + " failed: " + e.what());
  } catch (...) {
    trace(std::string(what) + " failed");
  }
  return fallback;
}

// What the accept thread, the reaper, the connection threads and the owner's calls share.
// functionsMutex guards the functions and the resolver; connectionsMutex guards both lists and
// reaperStop. A connection enters connections in admit(), moves to finished in ended() when its
// thread is about to return, and is joined and dropped by the reaper.
struct VXRFC_HIDDEN Server::Impl {
  ServerOptions options;
  mutable std::mutex functionsMutex;
  std::map<std::string, std::shared_ptr<Registered>> functions;
  Resolver resolver;

  net::Listener listener;
  std::thread acceptThread;
  std::atomic<bool> stopping{false};
  // Starts at 1, so that 0 can mean in admit() that no connection has to go.
  std::atomic<uint64_t> nextSession{1};

  struct Connection;
  mutable std::mutex connectionsMutex;
  // Signals two things: work for the reaper, and an empty list for closeAll(). Both can be waiting
  // at once, hence notify_all.
  std::condition_variable connectionsChanged;
  std::list<std::shared_ptr<Connection>> connections;
  // Connections whose thread has ended, joined at once by the reaper thread.
  std::list<std::shared_ptr<Connection>> finished;
  std::thread reaperThread;
  bool reaperStop = false;
  std::unique_ptr<ConnectionLimits> limits;
  std::shared_ptr<net::TlsServerContext> tls;  // null: clear connections only

  void trace(const std::string& line) const {
    if (options.trace) options.trace(line);
  }
  // Whether a trace line is worth building.
  bool tracing() const { return static_cast<bool>(options.trace); }
  void acceptLoop();
  void admit(Socket s);
  void ended(uint64_t id);
  void reaperLoop();
  void closeAll();
  // A registered function (registered set) or one the resolver made.
  std::shared_ptr<Registered> lookup(const std::string& name, bool* registered);
  // Counts the changes of the registered functions and the resolver.
  std::atomic<uint64_t> functionsGeneration{0};
};

// One peer's connection with the state of its current call. run() does the work on this
// connection's own thread, one call at a time: startCall fills the call's fields and finishCall
// uses and clears them. As the CancelWatch it also lets the cancellation token read the socket
// while a handler runs.
struct VXRFC_HIDDEN Server::Impl::Connection final : CancelWatch {
  // A plain pointer: stop() has the threads of all connections joined before the Impl goes away.
  Impl* server;
  Socket socket;
  std::thread thread;
  // Set shortly before the thread ends, so connectionCount() can leave the connection out while it
  // is still listed.
  std::atomic<bool> done{false};
  Session session;
  // Drawn on the accepting thread, which outlives the connections: the random generator's
  // per-thread state is made there once, not in every connection's thread.
  std::string sessionId;
  // False until the peer's HELLO offers the feature, so nothing compressed is sent before that.
  bool compress = false;
  // One deadline for TLS, HELLO and LOGON together: a slow peer does not get new time with each
  // step. Only a password change has its own.
  Clock::time_point handshakeDeadline;
  std::string peerCertificate;  // the verified client certificate's subject

  // Keeps messages whole when the connection's thread and a thread of the handler's, inside
  // check(), both want to send.
  std::mutex writeMutex;
  wire::FramedMessage framed;  // under writeMutex
  std::string replyBody;       // the last reply, its memory kept for the next one

  // The running call. Its handler runs on this connection's thread; what the caller sends
  // meanwhile is read when the handler asks its cancellation token (see check), possibly from a
  // thread of the handler's, and once more when it returns.
  net::MessageReader* reader = nullptr;
  // Guards the call's id, token and cancel flag, because check() may run on a thread of the
  // handler's.
  std::mutex callMutex;
  bool callCancelled = false;
  bool endAfterCall = false;  // the connection ended or broke the protocol while the call ran
  uint32_t callId = 0;
  std::shared_ptr<Registered> callFunction;
  std::unique_ptr<CallContext::Impl> callContext;
  std::shared_ptr<CancellationToken::State> callToken;
  std::vector<wire::WireTableHeader> callTables;  // as the caller sent them

  // The function of the last call, while no function was added since.
  std::string lastFunctionName;
  uint64_t lastFunctionGeneration = 0;
  std::shared_ptr<Registered> lastFunction;

  // Character data between the wire's code page and the handlers' (inactive when they are one).
  wire::CodePageConverter fromWire;
  wire::CodePageConverter toWire;

  Connection(Impl* s, Socket sock)
      : server(s),
        socket(std::move(sock)),
        fromWire(s->options.attributes.codePage, s->options.handlerCodePage),
        toWire(s->options.handlerCodePage, s->options.attributes.codePage) {}

  // Takes writeMutex itself, which is not recursive, so a caller that already holds it must not
  // use this. False means that the frame could not be built or not be sent.
  bool send(MessageType type, std::string_view body) {
    std::lock_guard<std::mutex> lock(writeMutex);
    return sendLocked(type, body);
  }
  // With writeMutex held.
  bool sendLocked(MessageType type, std::string_view body) {
    std::string error;
    if (!framed.build(type, body, compress)) return false;
    return socket.sendAll(framed.parts(), framed.count(), &error);
  }

  // Traces the reason and tells the peer, but closes nothing: the callers end the connection
  // afterwards by leaving their loop or returning false.
  void fail(vxrfc::ErrorKey key, const std::string& message) {
    server->trace("connection " + session.peer + ": " + message);
    wire::ErrorMessage e;
    e.group = vxrfc::Describe(key).group;
    e.key = vxrfc::KeyText(key);
    e.message = message;
    send(MessageType::kError, wire::Encode(e));
  }

  std::function<void(const std::string&)> tracer() {
    return [this](const std::string& line) { server->trace(line); };
  }
  // Runs when the peer asks for it and again when serve() ends, so the owner's callback must bear
  // being called more than once per session. If it throws, that is only traced.
  void cleanup() {
    if (server->options.onCleanup)
      Guarded<bool>(tracer(), "context cleanup", false, [&] {
        server->options.onCleanup(session);
        return true;
      });
  }

  void run();
  void serve(net::MessageReader& reader);
  void check(std::chrono::milliseconds wait) override;
  // The handler is not interrupted. Its token is cancelled so that it can stop early, and serve()
  // closes the connection once the call is over.
  void endDuringCall() {
    endAfterCall = true;
    std::lock_guard<std::mutex> lock(callMutex);
    if (callToken) callToken->cancel();
  }
  std::shared_ptr<Registered> function(const std::string& name);
  // An idle timeout of 0 or less means no limit, expressed as the latest possible time. Computed
  // anew for each message, so a message restarts the idle time.
  Clock::time_point idleDeadline() const {
    const auto idle = server->options.idleTimeout;
    return idle.count() > 0 ? Clock::now() + idle : Clock::time_point::max();
  }
  bool secure();
  bool handshake(net::MessageReader& reader);
  bool logon(net::MessageReader& reader);
  bool startCall(net::MessageReader& reader, std::string_view body);
  void finishCall();
};

// The connection's whole life: TLS if the peer wants it, HELLO, LOGON, then messages until one
// side ends it. The first step that fails skips the rest, and the same closing steps follow in
// either case.
void Server::Impl::Connection::run() {
  server->trace("connection " + session.peer + " opened");
  handshakeDeadline = Clock::now() + server->options.handshakeTimeout;
  net::MessageReader reader(&socket);
  // Gives check() access to the reader, which lives on this function's stack; the pointer is good
  // only while run() is active.
  this->reader = &reader;
  // Until the peer has logged on it may send small single frames only.
  reader.setLimits(net::kBeforeLogon);
  if (secure() && handshake(reader) && logon(reader)) {
    // The peer is known now, so the tight limits are lifted. Whether compressed frames are allowed
    // was settled in handshake().
    reader.setLimits(net::FrameLimits{wire::kMaxFramePayload, true, compress});
    serve(reader);
  }
  server->trace("connection " + session.peer + " closed");
  socket.shutdown();
  done = true;
  // Must come last: the reaper may now join this thread. The thread's lambda still holds a
  // shared_ptr, so the object lives until run() has returned.
  server->ended(session.id);
}

// The message loop after logon. It handles one message completely before it reads the next; each
// break ends the connection, and the cleanup behind the loop runs whichever way it was left.
void Server::Impl::Connection::serve(net::MessageReader& reader) {
  std::string error;
  for (;;) {
    MessageType type;
    std::string_view body;
    // The buffers a large message made grow are kept while messages keep coming, and given
    // back once the connection pauses.
    if (reader.grown() && !reader.buffered() && !reader.poll(kKeepBuffers)) reader.shrink();
    // body points into the reader's memory and holds only until the next read, so a branch has to
    // use it or copy from it before it reads on.
    const ReadStatus st = reader.next(&type, &body, idleDeadline(), &error);
    if (st == ReadStatus::kTimeout) {
      server->trace("connection " + session.peer + " idle for " + std::to_string(server->options.idleTimeout.count()) +
                    " ms, closed");
      break;
    }
    // A peer that breaks the protocol is told why. Other endings, such as a peer that has gone,
    // are left without a message.
    if (net::Failed(st)) {
      fail(vxrfc::ErrorKey::kProtocol, error);
      break;
    }
    if (st != ReadStatus::kFrame) break;
    if (type == MessageType::kClose) break;
    if (type == MessageType::kCancel) {
      // No call runs here: a late cancel is confirmed as it stands.
      uint32_t id = 0;
      if (!wire::DecodeCallId(body, &id, &error)) {
        fail(vxrfc::ErrorKey::kProtocol, error);
        break;
      }
      send(MessageType::kCancelAck, wire::EncodeCallId(id));
      continue;
    }
    if (type == MessageType::kCall) {
      // startCall also returns true when the connection ended while the handler ran; endAfterCall
      // is what tells that case.
      if (!startCall(reader, body) || endAfterCall) break;
    } else if (type == MessageType::kCleanup) {
      cleanup();
      server->trace("context of " + session.user + " cleaned up");
      send(MessageType::kCleanupAck, std::string());
    } else if (type == MessageType::kTicketRequest) {
      wire::TicketReply t;
      if (server->options.onIssueTicket)
        t.ticket = Guarded<std::string>(tracer(), "ticket issue", std::string(),
                                        [&] { return server->options.onIssueTicket(session); });
      // An empty ticket means no ticket, whether there is no callback, it threw or it returned
      // nothing.
      t.ok = !t.ticket.empty();
      if (!t.ok) t.message = "no ticket issued for user " + session.user;
      send(MessageType::kTicket, wire::Encode(t));
    } else {
      fail(vxrfc::ErrorKey::kProtocol, std::string("unexpected ") + wire::MessageTypeName(type) + " message");
      break;
    }
  }
  cleanup();
}

// Called with the token's watch held, so by one thread at a time, while the handler runs or
// right after it.
void Server::Impl::Connection::check(std::chrono::milliseconds wait) {
  auto deadline = Clock::now() + wait;
  // Once the connection is to end nothing more is read, and a later look by the token returns at
  // once.
  while (!endAfterCall) {
    MessageType type;
    std::string_view body;
    std::string error;
    const ReadStatus st = reader->next(&type, &body, deadline, &error);
    if (st == ReadStatus::kTimeout) return;
    if (net::Failed(st)) {
      fail(vxrfc::ErrorKey::kProtocol, error);
      return endDuringCall();
    }
    // A close or a lost peer needs no answer, but the running call is cancelled, as nobody is
    // waiting for its result.
    if (st != ReadStatus::kFrame || type == MessageType::kClose) return endDuringCall();
    // A caller may send nothing but CANCEL or CLOSE before its call is answered; a second CALL
    // breaks the protocol here.
    if (type != MessageType::kCancel) {
      fail(vxrfc::ErrorKey::kProtocol, std::string(wire::MessageTypeName(type)) + " while a call is running");
      return endDuringCall();
    }
    uint32_t id = 0;
    if (!wire::DecodeCallId(body, &id, &error)) {
      fail(vxrfc::ErrorKey::kProtocol, error);
      return endDuringCall();
    }
    std::unique_lock<std::mutex> lock(callMutex);
    // A cancel of this call is not confirmed here: finishCall sends the confirmation in place of
    // the reply, so the call gets one answer. A cancel with another id belongs to a call already
    // answered or unknown and is confirmed at once.
    if (id == callId && callToken) {
      callCancelled = true;
      callToken->cancel();
      server->trace("call " + callFunction->iface.name + " cancelled by the caller");
    } else {
      // Released first because sending can block on a slow peer, and the mutex should not be held
      // that long.
      lock.unlock();
      send(MessageType::kCancelAck, wire::EncodeCallId(id));
    }
    // What else is there already, then back to the handler.
    deadline = Clock::now();
  }
}

// TLS when the peer opens with a handshake; false when that handshake fails.
bool Server::Impl::Connection::secure() {
  // A peer in the clear passes here even when TLS is required; handshake() refuses it later, when
  // an ERROR message can tell it why.
  if (!server->tls || !net::LooksLikeTls(socket, handshakeDeadline)) return true;
  std::string error;
  if (!net::StartServerTls(&socket, *server->tls, handshakeDeadline, &peerCertificate, &error)) {
    server->trace("connection " + session.peer + ": " + error);
    return false;
  }
  server->trace("connection " + session.peer + " secured" +
                (peerCertificate.empty() ? std::string() : " with the certificate of " + peerCertificate));
  return true;
}

// Takes HELLO, checks version and encryption and answers with HELLO_ACK. After success,
// compression and the reader's limits are set for the LOGON that follows.
bool Server::Impl::Connection::handshake(net::MessageReader& reader) {
  MessageType type;
  std::string_view body;
  std::string error;
  // A caller that does not introduce itself soon is dropped.
  const ReadStatus st = reader.next(&type, &body, handshakeDeadline, &error);
  if (st != ReadStatus::kFrame) {
    // Only a broken message is answered. A timeout or a peer that left ends the connection without
    // a word.
    if (net::Failed(st)) fail(vxrfc::ErrorKey::kProtocol, error);
    return false;
  }
  wire::Hello hello;
  if (type != MessageType::kHello || !wire::Decode(body, &hello, &error)) {
    fail(vxrfc::ErrorKey::kProtocol, type != MessageType::kHello ? "expected HELLO" : error);
    return false;
  }
  // The server's version must lie in the caller's range. As it is 1, a caller with 1 to 3 is
  // accepted and one with 2 to 3 is refused.
  if (hello.minVersion > wire::kProtocolVersion || hello.maxVersion < wire::kProtocolVersion) {
    wire::ErrorMessage e{vxrfc::Describe(vxrfc::ErrorKey::kVersion).group, vxrfc::KeyText(vxrfc::ErrorKey::kVersion),
                         "protocol versions " + std::to_string(hello.minVersion) + " to " +
                             std::to_string(hello.maxVersion) + " not supported; this server speaks " +
                             std::to_string(wire::kProtocolVersion)};
    send(MessageType::kError, wire::Encode(e));
    return false;
  }
  if (server->options.tls.required && !socket.tls()) {
    // Before the caller sends its password in the clear.
    fail(vxrfc::ErrorKey::kLogonFailure, "this system accepts secure connections only: connect with SNC_MODE=1");
    return false;
  }
  const SystemAttributes& a = server->options.attributes;
  // Character data travels in this server's code page; the caller converts.
  session.codePage = hello.codePage;
  wire::HelloAck ack;
  ack.features = wire::kFeatureCompression;
  ack.systemId = a.systemId;
  ack.systemNumber = a.systemNumber;
  ack.host = a.host;
  // At most four characters of each release are sent; a shorter text is taken whole.
  ack.release = a.release.substr(0, 4);
  ack.kernelRelease = a.kernelRelease.substr(0, 4);
  ack.codePage = a.codePage;
  ack.bytesPerChar = static_cast<uint8_t>(a.bytesPerChar);
  ack.sessionId = sessionId;
  // The id was drawn in admit(), where a failure of the generator could not yet be told to the
  // peer.
  if (ack.sessionId.empty()) {
    fail(vxrfc::ErrorKey::kSystemFailure, "no random bytes for a session id");
    return false;
  }
  // Sent before compress is set, so HELLO_ACK itself is never compressed: the caller learns only
  // from it that this server knows the feature.
  if (!send(MessageType::kHelloAck, wire::Encode(ack))) return false;
  compress = (hello.features & wire::kFeatureCompression) != 0;
  // Compressed frames are allowed from here on, but the small size from before the logon still
  // holds.
  reader.setLimits(net::FrameLimits{net::kBeforeLogon.maxPayload, false, compress});
  return true;
}

// Takes LOGON, asks the owner's callback, goes through one password change if that is demanded,
// takes a place among the logged-on connections and answers. Returns true only when the acceptance
// has been sent.
bool Server::Impl::Connection::logon(net::MessageReader& reader) {
  MessageType type;
  std::string_view body;
  std::string error;
  const ReadStatus st = reader.next(&type, &body, handshakeDeadline, &error);
  if (st != ReadStatus::kFrame) {
    if (net::Failed(st)) fail(vxrfc::ErrorKey::kProtocol, error);
    return false;
  }
  if (type == MessageType::kClose) return false;
  wire::Logon m;
  if (type != MessageType::kLogon || !wire::Decode(body, &m, &error)) {
    fail(vxrfc::ErrorKey::kLogonFailure, type != MessageType::kLogon ? "not logged on" : error);
    return false;
  }
  LogonRequest req;
  req.client = m.client;
  // In upper case from here on, so that callbacks, traces and the session see the same form of the
  // name.
  req.user = wire::ToUpper(m.user);
  req.password = m.password;
  req.ticket = m.ticket;
  req.language = m.language;
  req.peer = session.peer;
  req.wantsTicket = m.wantsTicket;
  req.secure = socket.tls();
  req.peerCertificate = peerCertificate;
  const ServerOptions& o = server->options;
  LogonDecision d;
  // When a ticket is present only the ticket callback is asked, even if a password came along.
  const bool byTicket = !req.ticket.empty();
  if (byTicket) {
    // Both paths refuse by default: a missing callback or one that throws lets nobody in.
    d = o.onTicketLogon ? Guarded<LogonDecision>(tracer(), "ticket check", LogonDecision::Refuse("logon refused"),
                                                 [&] { return o.onTicketLogon(req); })
                        : LogonDecision::Refuse("logon tickets are not accepted");
  } else {
    d = o.onLogon ? Guarded<LogonDecision>(tracer(), "logon check", LogonDecision::Refuse("logon refused"),
                                           [&] { return o.onLogon(req); })
                  : LogonDecision::Refuse("logon refused");
  }
  // These two outcomes neither accept nor refuse. The peer is told which one applies and has to
  // send a new password before anything else.
  if (d.outcome == LogonDecision::Outcome::kPasswordInitial || d.outcome == LogonDecision::Outcome::kPasswordExpired) {
    wire::LogonAck ask;
    ask.outcome = d.outcome == LogonDecision::Outcome::kPasswordInitial ? wire::LogonOutcome::kPasswordInitial
                                                                        : wire::LogonOutcome::kPasswordExpired;
    ask.message = d.message.empty() ? "password must be changed" : d.message;
    if (!send(MessageType::kLogonAck, wire::Encode(ask))) return false;
    // Reads into the same body again. That does no harm to the request, since m and req hold
    // copies of the first message's texts.
    const ReadStatus st2 = reader.next(&type, &body, Clock::now() + std::chrono::seconds(60), &error);
    std::string newPassword;
    if (st2 != ReadStatus::kFrame || type != MessageType::kPasswordChange ||
        !wire::DecodePasswordChange(body, &newPassword, &error)) {
      server->trace("logon of " + req.user + " ended without a password change");
      return false;
    }
    d = o.onPasswordChange
            ? Guarded<LogonDecision>(tracer(), "password change", LogonDecision::Refuse("password change failed"),
                                     [&] { return o.onPasswordChange(req, newPassword); })
            : LogonDecision::Refuse("password change not possible");
    std::fill(newPassword.begin(), newPassword.end(), '\0');
    // After the change only acceptance or refusal counts. A callback that asks for yet another
    // change is taken as a refusal, so the exchange cannot go round.
    if (d.outcome != LogonDecision::Outcome::kAccept && d.outcome != LogonDecision::Outcome::kRefuse)
      d = LogonDecision::Refuse(d.message.empty() ? "new password not accepted" : d.message);
  }
  wire::LogonAck ack;
  if (d.outcome != LogonDecision::Outcome::kAccept) {
    ack.outcome = wire::LogonOutcome::kRefused;
    ack.message = d.message.empty() ? "logon refused" : d.message;
    server->trace("logon of " + (byTicket ? std::string("ticket holder") : req.user) + " client " + req.client +
                  " refused: " + ack.message);
    send(MessageType::kLogonAck, wire::Encode(ack));
    return false;
  }
  std::string slotError;
  // Asked for only after the credentials were accepted, so a failed logon takes no place among the
  // logged-on connections. When none is left the peer gets an ERROR instead of a LOGON_ACK.
  if (!server->limits->logOn(session.id, &slotError)) {
    fail(vxrfc::ErrorKey::kLimit, slotError);
    return false;
  }
  // The callback may name the user, for example the one a ticket or certificate belongs to;
  // otherwise the user from the request stands. The client it names counts for ticket logons only.
  session.user = !d.user.empty() ? wire::ToUpper(d.user) : req.user;
  session.client = byTicket && !d.client.empty() ? d.client : req.client;
  session.language = req.language;
  ack.outcome = wire::LogonOutcome::kAccepted;
  ack.user = session.user;
  ack.client = session.client;
  ack.language = session.language;
  // If no ticket can be issued the field stays empty and the logon is accepted all the same.
  if (req.wantsTicket && o.onIssueTicket)
    ack.ticket =
        Guarded<std::string>(tracer(), "ticket issue", std::string(), [&] { return o.onIssueTicket(session); });
  std::fill(req.password.begin(), req.password.end(), '\0');
  server->trace("logon of " + session.user + " client " + session.client +
                (byTicket          ? " by ticket"
                 : !d.user.empty() ? " by certificate"
                                   : "") +
                " accepted");
  return send(MessageType::kLogonAck, wire::Encode(ack));
}

// Receives one call with its parameters and rows and runs it. False means that the connection has
// to end. An unknown function or a value that cannot be converted is answered with a failure and
// returns true, so the connection stays usable.
bool Server::Impl::Connection::startCall(net::MessageReader& reader, std::string_view body) {
  std::string error;
  wire::CallHeader call;
  // String values borrow the message's bytes: they are taken before the rows are read.
  if (!wire::DecodeBorrowing(body, &call, &error)) {
    fail(vxrfc::ErrorKey::kProtocol, error);
    return false;
  }
  const std::string name = wire::ToUpper(call.function);
  // A resolver that throws, or an interface of its making that fails the checks, ends up as
  // function not found.
  std::shared_ptr<Registered> fn =
      Guarded<std::shared_ptr<Registered>>(tracer(), "function lookup", nullptr, [&] { return function(name); });
  auto ctx = std::make_unique<CallContext::Impl>();
  ctx->function = name;
  ctx->session = &session;
  auto token = std::make_shared<CancellationToken::State>();
  ctx->token = CancellationToken(token);
  std::string valueError;
  if (fn) {
    // Slots are made for the whole interface, whatever the caller sent, so that the handler finds
    // each declared parameter with at least its default or initial value.
    for (const Parameter& p : fn->iface.parameters) {
      if (p.direction == Direction::kImport)
        ctx->imports.push_back(MakeSlot(p));
      else if (p.direction == Direction::kExport)
        ctx->exports.push_back(MakeSlot(p));
      else
        ctx->tables.push_back(std::make_unique<TableRef::Impl>(p));
    }
    for (const wire::WireValue& v : call.values) {
      // The first error is kept and the remaining values are skipped. A sent parameter that the
      // interface does not know is ignored.
      for (ParamSlot& s : ctx->imports)
        if (MatchesUpper(s.param->name, v.name) && valueError.empty()) TakeValue(v, &s, &fromWire, &valueError);
    }
  }
  wire::TableReceiver receiver(call.tables, &fromWire);
  // Rows of tables without a target, such as those of an unknown function, are still read below.
  // Left in the stream they would be taken for the next messages.
  for (size_t i = 0; i < call.tables.size() && fn; ++i) {
    for (auto& t : ctx->tables) {
      if (MatchesUpper(t->param->name, call.tables[i].name)) {
        t->supplied = true;
        // The address of the rows stays valid when ctx moves, because tables are held through
        // unique_ptr. For a table sent without a layout the receiver gets nullptr and takes the
        // rows as plain bytes.
        receiver.target(i, &t->rows, call.tables[i].layout ? t->param->layout.get() : nullptr);
      }
    }
  }
  // No time limit applies to the rows. When the peer has closed, no error is sent, as nobody would
  // read it.
  if (!receiver.run(&reader, Clock::time_point::max(), &error)) {
    if (!receiver.closed()) fail(vxrfc::ErrorKey::kProtocol, error);
    return false;
  }
  // From here check() can match a cancel against this call, so its fields are set together under
  // the mutex.
  std::unique_lock<std::mutex> lock(callMutex);
  callId = call.callId;
  callFunction = fn;
  callContext = std::move(ctx);
  callToken = token;
  callTables = std::move(call.tables);
  // A cancel can arrive between the row frames. The receiver only notes it, and it takes effect
  // here.
  callCancelled = receiver.cancelSeen();
  if (!fn || !valueError.empty()) {
    wire::ReplyHeader r;
    r.callId = callId;
    r.status = wire::ReplyStatus::kSystemFailure;
    r.key = vxrfc::KeyText(fn ? vxrfc::ErrorKey::kConversionFailure : vxrfc::ErrorKey::kFunctionNotFound);
    r.message = fn ? valueError : "function module " + name + " not found";
    server->trace("call " + name + ": " + r.message);
    // A call that was cancelled while its rows came in gets the confirmation and not the failure,
    // so that it has one answer either way.
    callCancelled ? send(MessageType::kCancelAck, wire::EncodeCallId(callId))
                  : send(MessageType::kReply, wire::Encode(r));
    callContext.reset();
    return true;
  }
  // The handler still runs, but its first question to the token already answers true.
  if (callCancelled) token->cancel();
  // finishCall takes this mutex itself after the handler, and check() needs it while the handler
  // runs; keeping it would block both.
  lock.unlock();
  finishCall();
  return true;
}

// Runs the handler and sends either its reply, followed by the table rows, or the confirmation of
// a cancel. It works on the members that startCall set and gives them up on the way out.
void Server::Impl::Connection::finishCall() {
  wire::ReplyHeader r;
  r.callId = callId;
  CallContext context(callContext.get());
  const std::string& name = callFunction->iface.name;
  if (server->tracing()) server->trace("call " + name + " by " + session.user);
  // Runs the handler with the token's watch set, so that asking the token reads the socket.
  struct Watching {
    Connection* c;
    explicit Watching(Connection* conn) : c(conn) { c->callToken->setWatch(c); }
    // Runs also when the handler throws, before the catch blocks, so the token has stopped reading
    // the socket by the time the result is handled.
    ~Watching() { c->callToken->setWatch(nullptr); }
  };
  const Clock::time_point started = Clock::now();
  try {
    Watching watching(this);
    callFunction->handler(context);
  } catch (const AbapException& e) {
    // The exception's own name becomes the key, so the caller can tell it from a failure, which
    // carries the runtime's key.
    r.status = wire::ReplyStatus::kAbapException;
    r.key = e.name();
    r.message = e.what();
  } catch (const std::exception& e) {
    r.status = wire::ReplyStatus::kSystemFailure;
    r.key = vxrfc::KeyText(vxrfc::ErrorKey::kSystemFailure);
    r.message = e.what();
  } catch (...) {
    r.status = wire::ReplyStatus::kSystemFailure;
    r.key = vxrfc::KeyText(vxrfc::ErrorKey::kSystemFailure);
    r.message = "function module " + name + " failed";
  }
  // A cancel that came while the handler ran without asking turns the reply into its confirmation.
  // A handler quicker than the token's own pace of looking gets its reply out at once: a cancel
  // on its way is confirmed after the reply, as one that comes a moment later always is.
  if (Clock::now() - started >= std::chrono::nanoseconds(kCancelCheckNs)) check(std::chrono::milliseconds(0));
  // Held to the end of the function. EndOfCall is declared after the lock and so destroyed before
  // it: the call's fields are cleared while the mutex is still held.
  std::lock_guard<std::mutex> lock(callMutex);
  struct EndOfCall {
    Connection* c;
    ~EndOfCall() {
      c->callContext.reset();
      c->callFunction.reset();
      c->callToken.reset();
    }
  } endOfCall{this};
  // The handler's results are dropped even if they are complete.
  if (callCancelled) {
    send(MessageType::kCancelAck, wire::EncodeCallId(callId));
    return;
  }
  // The rows that leave, per table of the reply: the handler's own, or their converted copy.
  std::vector<const vxrfc::RowStore*> rows;
  std::vector<std::unique_ptr<vxrfc::RowStore>> converted;
  // Parameters and tables go out only with success; an exception or failure is sent as status, key
  // and message.
  if (r.status == wire::ReplyStatus::kOk) {
    std::string convertError;
    for (ParamSlot& s : callContext->exports) {
      r.values.emplace_back();
      // Filled in place within the vector. If it fails, the unfinished value goes away when r is
      // rebuilt below.
      if (!MakeWireValue(s, &toWire, &r.values.back(), &convertError)) break;
    }
    // Follows the caller's list and its order. rows and r.tables grow together: entry i of one
    // belongs to entry i of the other, and i is the index under which the rows are sent.
    for (const auto& wt : callTables) {
      for (const auto& t : callContext->tables) {
        if (!MatchesUpper(t->param->name, wt.name)) continue;
        wire::WireTableHeader h;
        h.name = t->param->name;
        h.rowLength = t->param->layout->length();
        // Rows the caller sent without a layout go back as bytes; the others in the wire's form.
        h.layout = wt.layout ? wire::WireLayout(t->param->layout, &toWire) : nullptr;
        if (h.layout) h.rowLength = h.layout->length();
        h.rows = t->rows.size();
        rows.push_back(&t->rows);
        // Rows are copied only if the code pages differ and there is something to convert;
        // otherwise rows keeps pointing at the handler's own store. After a first error no further
        // table is converted.
        if (h.layout && toWire.active() && h.rows > 0 && convertError.empty()) {
          converted.push_back(WireRows(*t, *h.layout, &toWire, &convertError));
          // Null when WireRows failed, which is what the search below looks for.
          rows.back() = converted.back().get();
        }
        r.tables.push_back(std::move(h));
      }
    }
    if (!convertError.empty() || std::find(rows.begin(), rows.end(), nullptr) != rows.end()) {
      // Starts from an empty reply so that no part of the failed one leaves. rows is cleared
      // further down to match the empty list of tables.
      r = wire::ReplyHeader();
      r.callId = callId;
      r.status = wire::ReplyStatus::kSystemFailure;
      if (convertError.empty()) {
        r.key = vxrfc::KeyText(vxrfc::ErrorKey::kSystemFailure);
        r.message = "out of memory converting the tables of " + name;
      } else {
        r.key = vxrfc::KeyText(vxrfc::ErrorKey::kConversionFailure);
        r.message = "the reply of " + name + " could not be converted: " + convertError;
      }
      server->trace("call " + name + ": " + r.message);
      rows.clear();
    }
  } else {
    server->trace("call " + name + " ended in " + r.key + ": " + r.message);
  }
  std::string error;
  // Held from the encoding to the last row frame, so no other message can get between the reply
  // and its rows.
  std::lock_guard<std::mutex> wlock(writeMutex);
  wire::EncodeInto(r, &replyBody);
  if (!framed.build(MessageType::kReply, replyBody, compress)) {
    // Parameters beyond the message limit: the caller gets a system failure instead.
    server->trace("call " + name + ": reply exceeds the message limit");
    wire::ReplyHeader failure;
    failure.callId = r.callId;
    failure.status = wire::ReplyStatus::kSystemFailure;
    failure.key = vxrfc::KeyText(vxrfc::ErrorKey::kLimit);
    failure.message = "the reply of " + name + " exceeds the message limit";
    // The replacement has no tables, so the loop at the end sends no rows although rows still has
    // entries.
    r = std::move(failure);
    wire::EncodeInto(r, &replyBody);
    if (!framed.build(MessageType::kReply, replyBody, compress)) return;
  }
  if (!socket.sendAll(framed.parts(), framed.count(), &error)) return;
  for (size_t i = 0; i < r.tables.size(); ++i) {
    if (!wire::SendTableRows(&socket, static_cast<uint32_t>(i), *rows[i], compress, &error)) return;
  }
}

// Remembers the last registered function, so that a caller repeating one function avoids the map
// and its lock. Only the connection's own thread comes here, so the memory needs no lock.
std::shared_ptr<Registered> Server::Impl::Connection::function(const std::string& name) {
  // Taken before the lookup: a function added meanwhile is looked up again next time.
  const uint64_t generation = server->functionsGeneration.load();
  // The number rises with each change of the functions. If it was 4 at the last lookup and
  // addFunction has made it 5, the remembered function is dropped even though the name is the
  // same.
  if (lastFunction && lastFunctionGeneration == generation && lastFunctionName == name) return lastFunction;
  bool registered = false;
  std::shared_ptr<Registered> fn = server->lookup(name, &registered);
  // What the resolver makes is asked for anew each time.
  if (registered) {
    lastFunction = fn;
    lastFunctionName = name;
    lastFunctionGeneration = generation;
  }
  return fn;
}

// Registered functions come before the resolver. *registered is set only for them and left alone
// otherwise, so the caller has to start it as false.
std::shared_ptr<Registered> Server::Impl::lookup(const std::string& name, bool* registered) {
  Resolver r;
  {
    std::lock_guard<std::mutex> lock(functionsMutex);
    auto it = functions.find(name);
    if (it != functions.end()) {
      *registered = true;
      return it->second;
    }
    // Copied under the lock and called after it: a slow resolver does not hold up other
    // connections, and it may itself call addFunction, which takes the same mutex.
    r = resolver;
  }
  if (!r) return nullptr;
  auto reg = std::make_shared<Registered>();
  // The resolver can say no in two ways, by returning false or by leaving the handler empty.
  if (!r(name, &reg->iface, &reg->handler) || !reg->handler) return nullptr;
  CheckInterface(reg->iface);
  return reg;
}

// Called by the connection's own thread at its end. A thread cannot join itself, so the connection
// is only moved to the finished list for the reaper.
void Server::Impl::ended(uint64_t id) {
  limits->release(id);
  std::lock_guard<std::mutex> lock(connectionsMutex);
  for (auto it = connections.begin(); it != connections.end(); ++it) {
    if ((*it)->session.id == id) {
      finished.push_back(*it);
      connections.erase(it);
      break;
    }
  }
  connectionsChanged.notify_all();
}

void Server::Impl::reaperLoop() {
  std::unique_lock<std::mutex> lock(connectionsMutex);
  for (;;) {
    connectionsChanged.wait(lock, [this] { return !finished.empty() || reaperStop; });
    std::list<std::shared_ptr<Connection>> batch;
    // Takes the whole list at once, so that the joins run without the lock and connections can
    // come and go meanwhile.
    batch.swap(finished);
    lock.unlock();
    for (auto& c : batch)
      if (c->thread.joinable()) c->thread.join();
    batch.clear();
    lock.lock();
    // Leaves only when nothing is waiting, so threads that ended just before the stop are joined
    // too.
    if (reaperStop && finished.empty()) return;
  }
}

// The order matters: shut the sockets so that their threads wake up, wait until each has left
// through ended(), and only then stop the reaper, which still has to join them. The accept thread
// must be gone before, or new connections could appear.
void Server::Impl::closeAll() {
  {
    std::unique_lock<std::mutex> lock(connectionsMutex);
    for (auto& c : connections) c->socket.shutdown();
    connectionsChanged.wait(lock, [this] { return connections.empty(); });
    reaperStop = true;
  }
  connectionsChanged.notify_all();
  if (reaperThread.joinable()) reaperThread.join();
}

void Server::Impl::admit(Socket s) {
  const uint64_t id = nextSession++;
  const std::string peer = s.peerName();
  uint64_t evict = 0;
  std::string reason;
  // Decided before any thread is made. A refused peer gets its ERROR from the accepting thread and
  // the socket goes with s. An admitted one may push out an older connection, whose id is then in
  // evict.
  if (!limits->admit(id, PeerHost(peer), &evict, &reason)) {
    trace("connection " + peer + " refused: " + reason);
    std::string frame, error;
    const wire::ErrorMessage e{vxrfc::Describe(vxrfc::ErrorKey::kLimit).group, vxrfc::KeyText(vxrfc::ErrorKey::kLimit),
                               reason};
    if (wire::AppendMessage(&frame, MessageType::kError, wire::Encode(e), false)) s.sendAll(frame, &error);
    return;
  }
  auto c = std::make_shared<Connection>(this, std::move(s));
  c->sessionId = RandomSessionId();
  c->session.id = id;
  c->session.peer = peer;
  // Held until the thread is stored. A connection that ends at once must wait for this lock in
  // ended(), so the reaper never sees it without its thread.
  std::lock_guard<std::mutex> lock(connectionsMutex);
  if (evict != 0) {
    for (auto& other : connections) {
      if (other->session.id == evict) {
        trace("connection " + other->session.peer + " closed to make room: not logged on");
        // Only wakes the other connection: its own thread notices the shut socket and leaves
        // through ended().
        other->socket.shutdown();
      }
    }
  }
  connections.push_back(c);
  c->thread = std::thread([c] { c->run(); });
}

void Server::Impl::acceptLoop() {
  while (!stopping) {
    Socket s = listener.accept();
    // stop() sets the flag before it shuts the listener, so a wake-up from accept with the flag
    // set is the end. A socket accepted at that moment is dropped.
    if (stopping || !s.valid()) break;
    admit(std::move(s));
  }
}

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  // Throws std::invalid_argument for a code page the runtime does not convert.
  wire::CodePageConverter check(options.attributes.codePage, options.handlerCodePage);
  impl_->options = std::move(options);
}

Server::~Server() { stop(); }

// Checks before locking: an interface that is refused throws and leaves the registered ones
// unchanged. A function of the same name is replaced, while calls already running keep the old
// one.
void Server::addFunction(FunctionInterface iface, Handler handler) {
  auto reg = std::make_shared<Registered>();
  CheckInterface(iface);
  reg->iface = std::move(iface);
  reg->handler = std::move(handler);
  std::lock_guard<std::mutex> lock(impl_->functionsMutex);
  impl_->functions[reg->iface.name] = reg;
  // Raised under the lock and after the change. A connection that read the older number looks the
  // function up again on its next call.
  ++impl_->functionsGeneration;
}

void Server::setResolver(Resolver resolver) {
  std::lock_guard<std::mutex> lock(impl_->functionsMutex);
  impl_->resolver = std::move(resolver);
  ++impl_->functionsGeneration;
}

// Does nothing when the server already listens. If the TLS settings fail, the listener is closed
// again before the exception, so a later start() can try anew.
void Server::start() {
  if (impl_->listener.valid()) return;
  std::string error;
  impl_->listener = net::Listener::Listen(impl_->options.address, impl_->options.port, &error);
  if (!impl_->listener.valid()) throw std::runtime_error(error);
  const ServerOptions& o = impl_->options;
  impl_->tls.reset();
  if (!o.tls.certificateFile.empty()) {
    net::TlsServerOptions t{o.tls.certificateFile, o.tls.keyFile, o.tls.clientCaFile};
    impl_->tls = net::TlsServerContext::Create(t, &error);
    if (!impl_->tls) {
      impl_->listener.close();
      throw std::runtime_error(error);
    }
  } else if (o.tls.required || !o.tls.clientCaFile.empty()) {
    // Required TLS or a CA for client certificates makes no sense without a certificate of the
    // server's own, so the start fails instead of serving in the clear.
    impl_->listener.close();
    throw std::runtime_error("TLS settings without a server certificate");
  }
  // Flags and limits are set anew, since the server may have been stopped before.
  impl_->stopping = false;
  impl_->limits = std::make_unique<ConnectionLimits>(
      SlotLimits{o.maxPendingConnections, o.maxConnections, o.maxConnectionsPerPeer});
  impl_->reaperStop = false;
  // Started before the accept thread, so it is there when the first connection ends.
  impl_->reaperThread = std::thread([this] { impl_->reaperLoop(); });
  impl_->acceptThread = std::thread([this] { impl_->acceptLoop(); });
  impl_->trace("listening on " + impl_->options.address + ":" + std::to_string(impl_->listener.port()));
}

uint16_t Server::port() const { return impl_->listener.port(); }

// The flag goes first so that the accept thread, woken by the shutdown, knows to leave. It is
// joined before the listener is closed and before closeAll(), so that no connection is added
// behind them. Without a listener there is nothing to do, which makes a second call harmless.
void Server::stop() {
  if (!impl_ || !impl_->listener.valid()) return;
  impl_->stopping = true;
  impl_->listener.shutdown();
  if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
  impl_->listener.close();
  impl_->closeAll();
}

size_t Server::connectionCount() const {
  std::lock_guard<std::mutex> lock(impl_->connectionsMutex);
  size_t n = 0;
  // A connection stays in the list for a moment after its thread is done; it no longer counts.
  for (const auto& c : impl_->connections) n += c->done ? 0 : 1;
  return n;
}

std::string CanonicalSubject(std::string_view name) { return net::CanonicalName(name); }

// ---- message server ---------------------------------------------------------------------------

struct VXRFC_HIDDEN MessageServer::Impl {
  std::string address;
  uint16_t port = 0;
  struct Entry {
    std::string system, group, host;
    uint16_t port;
  };
  // Guards entries and turn: client threads use both while addServer may still add entries.
  std::mutex mutex;
  std::vector<Entry> entries;
  // How often each pair of system and group has been asked for, which drives the rotation in
  // serve().
  std::map<std::string, size_t> turn;
  net::Listener listener;
  std::thread acceptThread;
  std::atomic<bool> stopping{false};
  struct Client {
    std::shared_ptr<Socket> socket;
    // Shared with the client's thread, which sets it as its last step, so that the accept loop
    // knows which threads it can join without a long wait.
    std::shared_ptr<std::atomic<bool>> done;
    std::thread thread;
  };
  std::mutex clientsMutex;
  std::list<Client> clients;

  // Answers one lookup per connection. A peer that sends no readable message within 10 seconds
  // gets no answer; one that sends the wrong message gets a reply with a reason.
  void serve(Socket* s) {
    net::MessageReader reader(s);
    MessageType type;
    std::string_view body;
    std::string error;
    if (reader.next(&type, &body, Clock::now() + std::chrono::seconds(10), &error) != ReadStatus::kFrame) return;
    wire::ServerLookup q;
    wire::ServerAddress a;
    if (type != MessageType::kServerLookup || !wire::Decode(body, &q, &error)) {
      a.message = "expected SERVER_LOOKUP";
    } else {
      std::string group = wire::ToUpper(q.group);
      // addServer does the same, so a caller and a server that both leave the group out meet in
      // PUBLIC.
      if (group.empty()) group = "PUBLIC";
      const std::string system = wire::ToUpper(q.systemName);
      std::lock_guard<std::mutex> lock(mutex);
      std::vector<const Entry*> match;
      // A lookup without a system name matches the servers of any system, but the group has to
      // agree.
      for (const Entry& e : entries)
        if ((system.empty() || e.system == system) && e.group == group) match.push_back(&e);
      if (match.empty()) {
        a.message = "no application server of system " + (system.empty() ? std::string("(any)") : system) +
                    " in group " + group;
      } else {
        // Takes the matches in turn: with two of them, successive lookups get 0, 1, 0, 1. The list
        // is not empty here, so the remainder is defined, and the pointers into entries hold
        // because the mutex is still held.
        const Entry* e = match[turn[system + "/" + group]++ % match.size()];
        a.found = true;
        a.host = e->host;
        a.port = e->port;
      }
    }
    std::string frame;
    if (!wire::AppendMessage(&frame, MessageType::kServerAddress, wire::Encode(a), false)) return;
    s->sendAll(frame, &error);
  }
};

MessageServer::MessageServer(std::string address, uint16_t port) : impl_(std::make_unique<Impl>()) {
  impl_->address = std::move(address);
  impl_->port = port;
}

MessageServer::~MessageServer() { stop(); }

// Names are stored in upper case, so that serve() can compare them directly. Servers may be added
// while lookups are being answered.
void MessageServer::addServer(std::string systemName, std::string group, std::string host, uint16_t port) {
  group = wire::ToUpper(group);
  if (group.empty()) group = "PUBLIC";
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->entries.push_back({wire::ToUpper(systemName), group, std::move(host), port});
}

void MessageServer::start() {
  std::string error;
  impl_->listener = net::Listener::Listen(impl_->address, impl_->port, &error);
  if (!impl_->listener.valid()) throw std::runtime_error(error);
  impl_->acceptThread = std::thread([impl = impl_.get()] {
    while (!impl->stopping) {
      Socket s = impl->listener.accept();
      if (impl->stopping || !s.valid()) break;
      auto sock = std::make_shared<Socket>(std::move(s));
      auto done = std::make_shared<std::atomic<bool>>(false);
      std::lock_guard<std::mutex> lock(impl->clientsMutex);
      // Lookups are short; finished ones are joined as new ones come.
      for (auto it = impl->clients.begin(); it != impl->clients.end();) {
        // The flag is set at the very end of the thread, so this join is short even though it
        // holds the lock.
        if (*it->done) {
          it->thread.join();
          it = impl->clients.erase(it);
        } else {
          ++it;
        }
      }
      // The lambda has its own copies of sock and done, so both last as long as the thread does.
      impl->clients.push_back(MessageServer::Impl::Client{sock, done, std::thread([impl, sock, done] {
                                                            impl->serve(sock.get());
                                                            sock->shutdown();
                                                            *done = true;
                                                          })});
    }
  });
}

uint16_t MessageServer::port() const { return impl_->listener.port(); }

// The accept thread is joined first, so the list of clients no longer grows when the rest are
// ended.
void MessageServer::stop() {
  if (!impl_ || !impl_->listener.valid()) return;
  impl_->stopping = true;
  impl_->listener.shutdown();
  if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
  impl_->listener.close();
  std::lock_guard<std::mutex> lock(impl_->clientsMutex);
  for (auto& c : impl_->clients) {
    // Wakes a thread that still waits for its lookup; without this the join could take the full 10
    // seconds.
    c.socket->shutdown();
    c.thread.join();
  }
  impl_->clients.clear();
}

}  // namespace rfc
