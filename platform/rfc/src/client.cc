// Client connections and calls: RfcOpenEx and everything that works on an open handle.
//
// A connection is a socket to the partner plus the state of its one running call. Handles are
// 32-bit numbers counted up from 1 and never reused within the process.
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "client_trace.h"
#include "connect_string.h"
#include "error_record.h"
#include "frame.h"
#include "itab.h"
#include "messages.h"
#include "rfc/rfc.h"
#include "socket.h"
#include "table_stream.h"
#include "tls_transport.h"
#include "type_registry.h"
#include "values.h"
#include "wake_event.h"

namespace vxrfc {
namespace {

using rfc::net::Clock;
using rfc::net::ReadStatus;
using rfc::wire::MessageType;

// Given afresh to the message server connect, the partner connect and the TLS start, so one
// RfcOpenEx may take a multiple of these 10 seconds before the hello exchange begins.
constexpr auto kConnectTimeout = std::chrono::seconds(10);
constexpr auto kReplyTimeout = std::chrono::seconds(60);      // hello, logon, cleanup
constexpr auto kCancelWait = std::chrono::milliseconds(500);  // RfcCancel waits this long for the ack
constexpr auto kDrainTimeout = std::chrono::seconds(30);      // a later operation waits for the ack
// How long a reply (its header and every row) may take unless REPLY_TIMEOUT says otherwise.
constexpr auto kDefaultReplyTimeout = std::chrono::hours(1);

// Process-wide and read at the moment a partner demands a new password, so a changer registered
// after RfcOpenEx still serves a logon that was put off to the first request.
std::atomic<RFC_PASSWORD_CHANGER> g_passwordChanger{nullptr};

// The layout of an installed structure; null for a type code or an unknown handle.
std::shared_ptr<const rfc::Layout> InstalledLayout(RFC_TYPEHANDLE handle) {
  // The caller shares ownership of the layout and should hold the pointer as long as it uses the
  // layout, whatever happens to the registry entry meanwhile.
  return TypeRegistry::Instance().Find(handle);
}

using rfc::ToUpper;

// Brings a caller's name into the form used for matching: at most nlen bytes, or up to the
// terminator when nlen is 0, then without trailing blanks and in upper case. "matnr  " with nlen 7
// becomes "MATNR". A name of blanks alone becomes empty, which BuildValues and DoCall refuse.
std::string RecordName(const char* name, unsigned nlen) {
  std::string n = nlen > 0 ? std::string(name, strnlen(name, nlen)) : std::string(name);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return ToUpper(n);
}

// Copies as much of text as fits and always terminates it: with size 4, "1100" arrives as "110".
// size must be at least 1, since size - 1 would wrap round for 0.
void CopyText(char* dst, size_t size, std::string_view text) {
  const size_t n = std::min(size - 1, text.size());
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

// A port number, sapgwNN / sapdpNN, or a name from the system's services list.
int ResolveService(const std::string& service) {
  // 0 stands for "no port" throughout, so the services list is asked only when the text itself
  // gives none, and callers report a 0 result as a service that names no port.
  if (const int port = ServicePort(service); port != 0) return port;
  servent entry{};
  servent* found = nullptr;
  char buffer[1024];
  // A services entry too long for the buffer makes the call return an error and so counts as not
  // found. A missing entry may come with return value 0, which is why found is tested as well.
  if (getservbyname_r(service.c_str(), "tcp", &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return 0;
  return ntohs(static_cast<uint16_t>(found->s_port));
}

// The keys a partner's ERROR message may name; any other is reported as RFC_PROTOCOL.
ErrorKey KeyOfPartnerError(std::string_view key) {
  for (ErrorKey known : {ErrorKey::kVersion, ErrorKey::kLimit, ErrorKey::kLogonFailure, ErrorKey::kCodePage}) {
    if (key == KeyText(known)) return known;
  }
  // An unknown key is not passed on, so what the partner sends cannot introduce error keys that
  // callers of this runtime do not expect.
  return ErrorKey::kProtocol;
}

// Lives in a shared_ptr held by g_handles and by every operation working on it, so RfcClose may
// drop the handle while another thread is still inside a call. Entry points reach it through Find
// and then take the mutex; what other threads touch without that mutex is atomic or has a lock of
// its own.
class Connection {
 public:
  // callSent leads from kIdle to kCallSent; a finished reply leads back. A soft cancel leads to
  // kDraining, which drain ends when the partner confirms. No path leads out of kBroken: the
  // handle stays known until RfcClose, but requests on it fail.
  enum class State { kIdle, kCallSent, kDraining, kBroken };

  // Stays 0 until Open has finished the handshake and code page setup.
  RFC_HANDLE handle = 0;
  ConnectParams params;
  std::string target;  // host:port, for messages
  rfc::net::Socket socket;
  // Reads from the socket member by address, so the reader is created after the socket is
  // connected and is declared after it, to be destroyed first. The Connection must not be moved
  // while a reader exists.
  std::unique_ptr<rfc::net::MessageReader> reader;
  rfc::wire::HelloAck hello;
  // Settled by the handshake: true only when WAN_CONN was asked for here and the partner offers
  // compression too. It governs what is sent as well as what the reader accepts.
  bool compress = false;
  bool loggedOn = false;
  rfc::wire::LogonAck logon;
  Secret ticket;
  // Code page of the caller's character data. It equals the partner's unless CODEPAGE= or
  // RfcSetCodePage chose another; SetOwnCodePage changes it together with the two converters.
  std::string ownCodePage;
  std::unique_ptr<rfc::wire::CodePageConverter> outbound;  // ours -> partner's
  std::unique_ptr<rfc::wire::CodePageConverter> inbound;   // partner's -> ours

  // One operation at a time: every entry point holds it while it works on the connection, so
  // it guards all of the connection but state_, which RfcIsValidHandle reads without it.
  std::mutex mutex;
  rfc::net::WakeEvent listenWake;  // ends RfcListenWait early; signalled without the lock

  State state() const { return state_; }
  bool isBroken() const { return state_ == State::kBroken; }
  uint32_t callId() const { return callId_; }
  const std::string& callFunction() const { return callFunction_; }
  RFC_TABLE* callTables() const { return callTables_; }

  // Taken before the parameters are checked, so a call that is refused locally leaves a gap in the
  // numbers. The ids only have to differ, so that a late confirmation is not taken for that of
  // another call.
  uint32_t takeCallId() { return nextCallId_++; }
  // A call is on its way; RfcReceive (or a cancel) ends it.
  void callSent(uint32_t id, std::string function, RFC_TABLE* tables) {
    // The id and the name are written before state_, because CancelWhileWaiting reads them without
    // the connection's mutex as soon as it sees kCallSent.
    callId_ = id;
    callFunction_ = std::move(function);
    callTables_ = tables;
    state_ = State::kCallSent;
  }
  void callEnded() { state_ = State::kIdle; }
  // The name stays valid until the next call ends in an exception.
  const char* callEndedInException(std::string name) {
    // The connection owns the text, so the pointer handed to the caller also ends with the
    // connection, after RfcClose.
    exceptionName_ = std::move(name);
    state_ = State::kIdle;
    return exceptionName_.c_str();
  }
  // After a soft cancel: the abandoned reply is skipped until the partner confirms.
  void startDraining() {
    // callId_ is left as it is: drain compares the confirmation with it, and it changes only at
    // the next callSent, which ready lets happen after the drain.
    state_ = State::kDraining;
    drainDeadline_ = Clock::now() + kDrainTimeout;
  }

  // RFC_OK when a call is running, else the failure of `operation` for a broken or idle one.
  RFC_RC requireRunningCall(const char* operation) const {
    if (isBroken()) return closedError(operation);
    if (state_ != State::kCallSent)
      return Fail(ErrorKey::kInvalidState, operation, "no call is running on connection " + std::to_string(handle));
    return RFC_OK;
  }

  // A soft cancel sent by another thread while one waits for the reply (see CancelWhileWaiting).
  std::mutex cancelMutex;
  // Set by CancelWhileWaiting under cancelMutex and cleared by Receive under the same lock. While
  // it is set, DoReceive accepts a CANCEL_ACK in place of the reply; without it that message is a
  // protocol error.
  std::atomic<bool> cancelSent{false};
  // Why the socket was shut down from this side, for the message the waiting thread gets.
  enum class LocalClose { kNone, kClose, kHardCancel };
  // Written before the socket is shut down, often by a thread that does not hold the mutex. In the
  // reverse order the waiting thread could wake first and blame the partner for the close.
  std::atomic<LocalClose> closedHere{LocalClose::kNone};

  // Counted from the moment of the receive, not of the call. REPLY_TIMEOUT=30 gives 30 seconds for
  // the header and all rows together; 0 or less gives the default of 3600 seconds.
  Clock::time_point replyDeadline() const {
    return Clock::now() + (params.reply_timeout > 0 ? std::chrono::seconds(params.reply_timeout)
                                                    : std::chrono::seconds(kDefaultReplyTimeout));
  }
  std::string closedWhy() const {
    switch (closedHere.load()) {
      case LocalClose::kClose: return "closed by RfcClose";
      case LocalClose::kHardCancel: return "closed by a hard cancel";
      case LocalClose::kNone: break;
    }
    // Asked only when this side did not close the connection: a TLS alert tells more than a plain
    // end of the stream, for example when the partner rejects the client certificate.
    const std::string alert = socket.tlsFailure();
    return alert.empty() ? "the partner closed the connection" : "the partner ended TLS: " + alert;
  }

  void trace(const std::string& line) const {
    if (params.trace) WriteRuntimeTrace(handle, line);
  }

  // The connection is unusable from now on; a thread blocked in a read of it wakes up.
  void markBroken() {
    // The state is set before the shutdown, so RfcIsValidHandle, which reads it without the lock,
    // reports the loss no later than a woken thread does. The descriptor itself stays open until
    // RfcClose or the destructor.
    state_ = State::kBroken;
    socket.shutdown();
  }

  RFC_RC closedError(const char* operation) const {
    return Fail(ErrorKey::kClosed, operation, "connection " + std::to_string(handle) + " to " + target + " is closed");
  }

  // For a connection that was lost in the middle of an operation; closedError is for one that was
  // already broken when the operation began.
  RFC_RC broken(const char* operation, const std::string& why) {
    markBroken();
    trace(std::string(operation) + ": connection lost: " + why);
    return Fail(ErrorKey::kClosed, operation,
                "connection " + std::to_string(handle) + " to " + target + " is closed: " + why);
  }

  // After a malformed message nobody knows where the next one starts, so the connection is given
  // up rather than read further.
  RFC_RC protocolError(const char* operation, const std::string& why) {
    markBroken();
    trace(std::string(operation) + ": protocol error: " + why);
    return Fail(ErrorKey::kProtocol, operation, "malformed reply from " + target + ": " + why);
  }

  bool send(MessageType type, std::string_view body, std::string* error) {
    // A message that cannot be built has put nothing on the wire; after a failed sendAll part of
    // it may be out already, and the partner's view of the stream is no longer known.
    if (!framed.build(type, body, compress)) {
      *error = "message too large";
      return false;
    }
    return socket.sendAll(framed.parts(), framed.count(), error);
  }

  // Kept from call to call, so that a large call reuses their memory.
  std::string sendBody;
  rfc::wire::FramedMessage framed;

  // Reads the next message; failures are turned into the error record and RFC codes.
  RFC_RC read(const char* operation, MessageType* type, std::string_view* body, Clock::time_point deadline) {
    // Every failure below leaves the connection broken, so callers may simply return the code.
    // body is a view into the reader's memory: decode it, or copy from it, before the next read.
    std::string error;
    const ReadStatus st = reader->next(type, body, deadline, &error);
    switch (st) {
      case ReadStatus::kFrame: break;
      case ReadStatus::kClosed: return broken(operation, closedWhy());
      case ReadStatus::kTimeout:
        // A late answer would be taken for the answer to the next request, so a timeout costs the
        // connection as well.
        markBroken();
        return Fail(ErrorKey::kTimeout, operation, "no answer from " + target + " in time; connection closed");
      case ReadStatus::kReceiveFailed:
        markBroken();
        return Fail(ErrorKey::kIoError, operation, "from " + target + ": " + error);
      case ReadStatus::kTooLarge:
        markBroken();
        return Fail(ErrorKey::kFrameTooLarge, operation, "from " + target + ": " + error);
      case ReadStatus::kMalformed: return protocolError(operation, error);
    }
    // An ERROR message may come in place of any answer and ends the connection, so it is handled
    // here once, and callers see only the message types of their own exchange.
    if (*type == MessageType::kError) {
      rfc::wire::ErrorMessage e;
      if (!rfc::wire::Decode(*body, &e, &error)) return protocolError(operation, error);
      markBroken();
      return Fail(KeyOfPartnerError(e.key), operation, "partner " + target + " reports: " + e.message);
    }
    return RFC_OK;
  }

  // Skips the abandoned reply until the partner confirms the cancel. With a deadline it
  // returns RFC_OK when the time is up and the connection is still draining.
  RFC_RC drain(const char* operation, Clock::time_point deadline) {
    while (state_ == State::kDraining) {
      // time_point::max() means no deadline of the caller's own, as ready uses it; then only
      // drainDeadline_ bounds the wait.
      if (deadline != Clock::time_point::max()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The caller's deadline bounds the wait for the next message to begin, not the reading of
        // it: once something has arrived, the read below may go on until drainDeadline_, since
        // stopping inside a message would lose the place in the stream.
        if (left.count() <= 0 || !reader->poll(left)) return RFC_OK;
      }
      MessageType type;
      std::string_view body;
      if (const RFC_RC rc = read(operation, &type, &body, drainDeadline_); rc != RFC_OK) {
        // Past the drain deadline the real cause is the cancelled call that never ended, so the
        // error record of the read is replaced by one that says so. The read has already broken
        // the connection.
        if (Clock::now() >= drainDeadline_)
          return Fail(ErrorKey::kTimeout, operation,
                      "the cancelled call on " + target + " did not end; connection closed");
        return rc;
      }
      if (type == MessageType::kCancelAck) {
        uint32_t id = 0;
        std::string error;
        if (!rfc::wire::DecodeCallId(body, &id, &error)) return protocolError(operation, error);
        // A confirmation that carries another id is skipped like the rest of the old traffic, and
        // the loop goes on waiting.
        if (id == callId_) state_ = State::kIdle;
      }
      // Everything else is the abandoned reply and its rows.
    }
    return RFC_OK;
  }

  // Makes the connection ready for a new request.
  RFC_RC ready(const char* operation) {
    // The order matters: a running call is refused, a cancelled one is first read to its end, and
    // only then may a logon go out. Otherwise its LOGON_ACK would be looked for among the rows of
    // the old reply.
    if (state_ == State::kBroken) return closedError(operation);
    if (state_ == State::kCallSent)
      return Fail(ErrorKey::kInvalidState, operation,
                  "connection " + std::to_string(handle) + " is busy with a call of " + callFunction_);
    if (state_ == State::kDraining) {
      if (const RFC_RC rc = drain(operation, Clock::time_point::max()); rc != RFC_OK) return rc;
    }
    return ensureLoggedOn(operation);
  }

  RFC_RC ensureLoggedOn(const char* operation);
  RFC_RC handshake(const char* operation);

 private:
  // Atomic because RfcIsValidHandle, CancelWhileWaiting and RfcCancel's waiting loop read it
  // without the mutex.
  std::atomic<State> state_{State::kIdle};
  uint32_t nextCallId_ = 1;
  uint32_t callId_ = 0;
  std::string callFunction_;
  // The caller's array, not a copy. RfcReceive falls back on it when it gets no tables of its own,
  // so the array must then still exist.
  RFC_TABLE* callTables_ = nullptr;
  std::string exceptionName_;
  Clock::time_point drainDeadline_;
};

// Declared ahead because Open needs it before its definition; RfcSetCodePage uses it too.
RFC_RC SetOwnCodePage(Connection& c, const std::string& codePage, const char* op);

// Guards the map and g_lastHandle. It is held only for a lookup or a change, never while a
// connection's mutex is being waited for, so a blocked call on one handle does not hold up the
// others.
std::mutex g_handlesMutex;
std::unordered_map<RFC_HANDLE, std::shared_ptr<Connection>> g_handles;
uint32_t g_lastHandle = 0;

// Returns a share of the connection, which keeps it alive for the operation even if RfcClose
// erases the handle right after. On failure the error record is filled and the caller need only
// return RFC_INVALID_HANDLE.
std::shared_ptr<Connection> Find(RFC_HANDLE handle, const char* operation) {
  {
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    auto it = g_handles.find(handle);
    if (it != g_handles.end()) return it->second;
  }
  Fail(ErrorKey::kInvalidHandle, operation,
       handle == 0 ? std::string("connection handle 0 is no connection")
                   : "connection handle " + std::to_string(handle) + " is not open");
  return nullptr;
}

// First exchange on a new connection: sends HELLO, keeps the partner's HELLO_ACK in hello and
// derives compression from both. Nothing else may be sent before it, and SetOwnCodePage depends on
// the code page it brings.
RFC_RC Connection::handshake(const char* operation) {
  rfc::wire::Hello h;
  h.features = params.wan_conn ? rfc::wire::kFeatureCompression : 0;
  h.codePage = params.codepage;
  h.program = "vxrfc";
  char host[256] = "";
  // One byte less than the buffer is offered, and the buffer starts zeroed, so a name that is cut
  // off still ends in a terminator.
  gethostname(host, sizeof host - 1);
  h.host = host;
  std::string error;
  if (!send(MessageType::kHello, rfc::wire::Encode(h), &error))
    return Fail(ErrorKey::kConnectFailed, operation, "cannot talk to " + target + ": " + error);
  MessageType type;
  std::string_view body;
  if (const RFC_RC rc = read(operation, &type, &body, Clock::now() + kReplyTimeout); rc != RFC_OK) return rc;
  // The type is tested first, so a message of another type is not decoded and leaves error empty;
  // the message below therefore chooses its text by type.
  if (type != MessageType::kHelloAck || !rfc::wire::Decode(body, &hello, &error))
    return protocolError(operation, type != MessageType::kHelloAck ? "expected HELLO_ACK" : error);
  if (hello.version != rfc::wire::kProtocolVersion)
    return Fail(ErrorKey::kVersion, operation, target + " speaks protocol version " + std::to_string(hello.version));
  // Both sides have to agree: with WAN_CONN set here and the feature bit missing from the answer,
  // both directions stay uncompressed.
  compress = params.wan_conn && (hello.features & rfc::wire::kFeatureCompression) != 0;
  // A partner may compress only what it was allowed to.
  reader->setLimits(rfc::net::FrameLimits{rfc::wire::kMaxFramePayload, true, compress});
  return RFC_OK;
}

// Logs on at most once per connection; after that it returns at once. Open calls it when LCHECK is
// set, otherwise the first request does so through ready, which means a wrong password may only
// show up at the first RfcCall.
RFC_RC Connection::ensureLoggedOn(const char* operation) {
  if (loggedOn) return RFC_OK;
  rfc::wire::Logon m;
  m.client = params.client;
  m.user = params.toupper ? ToUpper(params.user) : params.user;
  m.password = params.toupper ? ToUpper(params.passwd.value()) : params.passwd.value();
  // The ticket is sent only when MYSAPSSO2 was given. byTicket then decides under which key a
  // refusal is reported.
  m.ticket = params.has(ConnectKey::kMySapSso2) ? params.mysapsso2.value() : std::string();
  m.language = params.lang;
  m.wantsTicket = params.getsso2;
  const bool byTicket = !m.ticket.empty();
  std::string error;
  const bool sent = send(MessageType::kLogon, rfc::wire::Encode(m), &error);
  Secret wipePassword;
  wipePassword.Assign(m.password);
  std::fill(m.password.begin(), m.password.end(), '\0');
  // Both strings are overwritten before the result of the send is looked at, so the failure return
  // below leaves them zeroed in m too.
  std::fill(m.ticket.begin(), m.ticket.end(), '\0');
  if (!sent) return broken(operation, error);
  // Takes at most two answers. With an expired password, round 0 brings the demand and sends the
  // new password, and round 1 brings the final decision. A second demand in round 1 is treated as
  // a refusal, so the loop cannot go on for ever.
  for (int round = 0;; ++round) {
    MessageType type;
    std::string_view body;
    if (const RFC_RC rc = read(operation, &type, &body, Clock::now() + kReplyTimeout); rc != RFC_OK) {
      // A partner that hangs up after receiving the new password has in effect rejected it; the
      // caller learns that the change failed, not merely that a connection was closed.
      if (rc == RFC_CLOSED && round > 0)
        return Fail(ErrorKey::kPasswordChange, operation, "the partner ended the logon during the password change");
      return rc;
    }
    rfc::wire::LogonAck ack;
    if (type != MessageType::kLogonAck || !rfc::wire::Decode(body, &ack, &error))
      return protocolError(operation, type != MessageType::kLogonAck ? "expected LOGON_ACK" : error);
    if (ack.outcome == rfc::wire::LogonOutcome::kAccepted) {
      // Checked before the logon is recorded, because RfcGetTicket copies into a caller's buffer
      // of fixed size and would otherwise hand out a ticket cut short.
      if (ack.ticket.size() > RFC_TICKET_MAX_LENGTH)
        return Fail(ErrorKey::kTicket, operation,
                    "the partner issued a ticket longer than " + std::to_string(RFC_TICKET_MAX_LENGTH) + " bytes");
      ticket.Assign(ack.ticket);
      // The ticket is taken out of the answer before the answer is copied into logon, so that
      // logon carries only the identity and the other plain fields.
      std::fill(ack.ticket.begin(), ack.ticket.end(), '\0');
      ack.ticket.clear();
      logon = ack;
      loggedOn = true;
      trace("logon of " + logon.user + " client " + logon.client + (byTicket ? " by ticket" : "") + " accepted");
      return RFC_OK;
    }
    // The key tells the caller what to do next: kTicket for any refused ticket logon,
    // kPasswordChange when the new password was turned down in round 1, kLogonFailure for a plain
    // refusal in round 0.
    if (ack.outcome == rfc::wire::LogonOutcome::kRefused || round > 0) {
      markBroken();
      trace("logon refused: " + ack.message);
      const std::string who = byTicket ? std::string("logon ticket") : "user " + ToUpper(params.user);
      return Fail(byTicket    ? ErrorKey::kTicket
                  : round > 0 ? ErrorKey::kPasswordChange
                              : ErrorKey::kLogonFailure,
                  operation, "logon of " + who + " refused by " + target + ": " + ack.message);
    }
    // The partner wants a new password before the logon completes.
    const bool initial = ack.outcome == rfc::wire::LogonOutcome::kPasswordInitial;
    // Loaded once, so that a registration by another thread between the null test and the call
    // makes no difference. The changer runs inside the current operation, with the connection's
    // mutex held unless RfcOpenEx is logging on; it must not use the same handle, as that would
    // wait for itself.
    RFC_PASSWORD_CHANGER changer = g_passwordChanger.load();
    if (changer == nullptr) {
      markBroken();
      return Fail(ErrorKey::kPasswordChange, operation,
                  "the password of user " + ToUpper(params.user) + " is " + (initial ? "initial" : "expired") +
                      " and must be changed, but no password changer is registered");
    }
    char fresh[RFC_PASSWORD_MAX_LENGTH + 1] = {};
    const RFC_RC crc = changer(initial ? SAP_PASS_INITIAL : SAP_PASS_EXPIRED, fresh, static_cast<int>(sizeof fresh));
    // Set whatever the changer did: one that fills all the bytes it was offered still leaves a
    // terminated string.
    fresh[sizeof fresh - 1] = '\0';
    Secret newPassword;
    newPassword.Assign(fresh);
    std::memset(fresh, 0, sizeof fresh);
    // An empty password counts as a refusal by the user, even when the changer returned RFC_OK.
    // The partner is still waiting in the middle of a logon, so the connection is given up.
    if (crc != RFC_OK || newPassword.empty()) {
      markBroken();
      return Fail(
          ErrorKey::kPasswordChange, operation,
          "the password of user " + ToUpper(params.user) + " must be changed and the password changer gave none");
    }
    std::string body2 = rfc::wire::EncodePasswordChange(newPassword.value());
    const bool ok = send(MessageType::kPasswordChange, body2, &error);
    std::fill(body2.begin(), body2.end(), '\0');
    if (!ok) return broken(operation, error);
    trace("new password sent for user " + ToUpper(params.user));
  }
}

// ---- building and taking values -----------------------------------------------------------------

RFC_RC BuildValues(Connection& c, const RFC_PARAMETER* list, std::vector<rfc::wire::WireValue>* out) {
  // Turns the caller's array, ended by a record without a name, into wire values in the partner's
  // code page. It sends nothing, so a parameter refused here leaves the connection idle and ready
  // for another call.
  std::string error;
  for (const RFC_PARAMETER* p = list; p != nullptr && p->name != nullptr; ++p) {
    rfc::wire::WireValue v;
    v.name = RecordName(p->name, p->nlen);
    if (v.name.empty() || v.name.size() > rfc::wire::kMaxNameLength)
      return Fail(ErrorKey::kInvalidParameter, "RfcCall", "parameter name '" + v.name + "' empty or longer than 30");
    v.field.name = v.name;
    if (p->type == RFCTYPE_STRING) {
      v.kind = rfc::wire::ValueKind::kString;
      // For a string, addr points to the caller's char pointer, not to the text. A null addr and a
      // null pointer behind it both send an empty string.
      const char* text = p->addr != nullptr ? *static_cast<char* const*>(p->addr) : nullptr;
      // The caller's text goes out from its own buffer unless it is converted.
      const std::string_view view = text != nullptr ? std::string_view(text) : std::string_view();
      if (c.outbound && c.outbound->active())
        v.data = c.outbound->convert(view);
      else
        v.borrow(view);
      // Measured after conversion, which may have lengthened the text. Half the message limit
      // leaves room for the header and the other parameters; the total is checked again when
      // DoCall builds the frame.
      if (v.bytes().size() > rfc::wire::kMaxMessageSize / 2)
        return Fail(ErrorKey::kLimit, "RfcCall", "string parameter " + v.name + " is too large");
    } else if (rfc::wire::IsScalarTypeCode(p->type)) {
      v.kind = rfc::wire::ValueKind::kScalar;
      v.field.type = static_cast<rfc::FieldType>(p->type);
      v.field.length = p->leng;
      // FixedLength gives 0 for types whose length the caller may choose. For the others a wrong
      // length would make the partner read bytes the caller never meant, so it is refused here.
      if (const uint32_t fixed = rfc::wire::FixedLength(v.field.type); fixed != 0 && p->leng != fixed)
        return Fail(ErrorKey::kInvalidParameter, "RfcCall",
                    "parameter " + v.name + ": length " + std::to_string(p->leng) + " is wrong for its type");
      if (p->leng == 0 || p->leng > rfc::wire::kMaxRecordLength || p->addr == nullptr)
        return Fail(ErrorKey::kInvalidParameter, "RfcCall", "parameter " + v.name + " has no value or length 0");
      // A caller's record has no place for a scale, so a packed number leaves as bare digits and
      // the receiver applies its own decimals.
      if (v.field.type == rfc::FieldType::kBcd) v.field.decimals = 0;
      v.data.assign(static_cast<const char*>(p->addr), p->leng);
      if (v.field.type == rfc::FieldType::kChar && c.outbound && c.outbound->active()) {
        // The wire length grows with the code page: a 10-byte field with a widening of 2 leaves as
        // 20 bytes. The bytes assigned just before are overwritten by the converted ones.
        v.field.length = p->leng * c.outbound->widening();
        v.data.resize(v.field.length);
        c.outbound->convertField(static_cast<const char*>(p->addr), p->leng, v.data.data(), v.field.length);
      }
    } else if (const std::shared_ptr<const rfc::Layout> layout = InstalledLayout(p->type)) {
      // The length has to be exact because the converter reads the whole layout from addr; a
      // shorter record would be read past its end.
      if (p->leng != layout->length() || p->addr == nullptr)
        return Fail(ErrorKey::kInvalidParameter, "RfcCall",
                    "parameter " + v.name + ": length " + std::to_string(p->leng) + " differs from the " +
                        std::to_string(layout->length()) + " bytes of structure " + layout->name());
      v.kind = rfc::wire::ValueKind::kStructure;
      v.layout = rfc::wire::WireLayout(layout, c.outbound.get());
      v.data.assign(static_cast<const char*>(p->addr), p->leng);
      if (c.outbound && c.outbound->active()) {
        // With conversion the wire layout can be longer than the caller's, so the record is
        // rebuilt field by field in a zeroed buffer of the wire's length.
        v.data.assign(v.layout->length(), '\0');
        rfc::wire::RecordConverter conv(*layout, *v.layout, c.outbound.get());
        if (!conv.convert(static_cast<const char*>(p->addr), v.data.data(), &error))
          return Fail(ErrorKey::kInvalidParameter, "RfcCall", "parameter " + v.name + ": " + error);
      }
    } else {
      return Fail(ErrorKey::kUnknownType, "RfcCall",
                  "parameter " + v.name + ": type " + std::to_string(p->type) +
                      " is neither a type code nor an installed structure");
    }
    out->push_back(std::move(v));
  }
  return RFC_OK;
}

// Writes a returned value into a caller's record.
bool TakeValue(Connection& c, const rfc::wire::WireValue& v, RFC_PARAMETER* p, std::string* error) {
  // Mostly the reverse of BuildValues, but the caller's type need not be the one sent: strings,
  // scalars and structures are converted or copied as the pair allows. False means *error is set,
  // and the caller's memory may already hold part of the value.
  const rfc::wire::CodePageConverter* cp = c.inbound.get();
  if (p->type == RFCTYPE_STRING) {
    // A record without an address is a value the caller does not want: it is skipped and counts as
    // success. The same holds further down for length 0.
    if (p->addr == nullptr) return true;
    std::string text;
    std::string_view bytes;
    // Without conversion the string is copied once, straight from the message's bytes; the other
    // cases build their result in text first.
    if (v.kind == rfc::wire::ValueKind::kString && !(cp && cp->active()))
      bytes = v.bytes();
    else if (v.kind == rfc::wire::ValueKind::kString)
      text = cp->convert(v.bytes());
    else if (v.kind == rfc::wire::ValueKind::kScalar && cp && cp->active() && v.field.type == rfc::FieldType::kChar)
      text = cp->convertText(v.data.data(), v.data.size());
    else if (v.kind == rfc::wire::ValueKind::kScalar)
      text = rfc::FieldRef(v.field, const_cast<char*>(v.data.data())).text();
    else
      text = v.data;
    // Also reached by an empty string whose view has no address; text is empty then too, so the
    // caller gets an empty string and not a null pointer.
    if (bytes.data() == nullptr) bytes = text;
    // The new block goes to the caller through *addr. A pointer that stood there before is
    // overwritten and not released, so it remains the caller's to free beforehand.
    unsigned char* s = AllocStringCopy(bytes.data(), bytes.size());
    if (s == nullptr) {
      Fail(ErrorKey::kNoMemory, "RfcAllocString", "out of memory");
      *error = "out of memory for string parameter " + v.name;
      return false;
    }
    *static_cast<char**>(p->addr) = reinterpret_cast<char*>(s);
    return true;
  }
  if (p->addr == nullptr || p->leng == 0) return true;
  char* dst = static_cast<char*>(p->addr);
  if (const std::shared_ptr<const rfc::Layout> layout = InstalledLayout(p->type)) {
    // The converter writes the whole installed layout into dst, so a caller's buffer of another
    // length is refused before anything is written.
    if (p->leng != layout->length()) {
      *error = "parameter " + v.name + ": length differs from its structure";
      return false;
    }
    if (v.kind == rfc::wire::ValueKind::kStructure) {
      // The partner's layout and the caller's may differ in order and lengths; the converter maps
      // from one to the other and applies the code page on the way.
      rfc::wire::RecordConverter conv(*v.layout, *layout, cp);
      if (!conv.convert(v.data.data(), dst, error)) {
        *error = "parameter " + v.name + ": " + *error;
        return false;
      }
    } else {
      std::memcpy(dst, v.data.data(), std::min<size_t>(v.data.size(), p->leng));
    }
    return true;
  }
  if (!rfc::wire::IsScalarTypeCode(p->type)) {
    *error = "parameter " + v.name + ": unknown type " + std::to_string(p->type);
    return false;
  }
  rfc::Field to{v.name, static_cast<rfc::FieldType>(p->type), 0, p->leng, 0};
  if (const uint32_t fixed = rfc::wire::FixedLength(to.type); fixed != 0 && p->leng != fixed) {
    *error = "parameter " + v.name + ": length " + std::to_string(p->leng) + " is wrong for its type";
    return false;
  }
  if (v.kind == rfc::wire::ValueKind::kString) {
    // setText throws when the text does not suit the target type. The exception is turned into an
    // ordinary failure here because DoReceive still has to read the rows that follow; let through,
    // it would cost the connection.
    try {
      if (cp && cp->active())
        rfc::FieldRef(to, dst).setText(cp->convert(v.bytes()));
      else
        rfc::FieldRef(to, dst).setText(v.bytes());
    } catch (const std::exception& e) {
      *error = "parameter " + v.name + ": " + e.what();
      return false;
    }
    return true;
  }
  rfc::Field from = v.field;
  if (v.kind == rfc::wire::ValueKind::kStructure) {
    // A structure taken as a flat character or byte field: its bytes as they stand.
    std::memcpy(dst, v.data.data(), std::min<size_t>(v.data.size(), p->leng));
    // The rest of the field is set so that no old bytes survive: a 6-byte structure taken into a
    // CHAR field of 10 is followed by 4 blanks, and into any other type by 4 zero bytes.
    if (v.data.size() < p->leng)
      std::memset(dst + v.data.size(), p->type == RFCTYPE_CHAR ? ' ' : 0, p->leng - v.data.size());
    return true;
  }
  // A scalar packed number carries no scale of its own: the digits take the receiver's decimals,
  // which a caller's record does not state.
  if (to.type == rfc::FieldType::kBcd) to.decimals = from.decimals;
  if (!rfc::wire::ConvertField(from, v.data.data(), to, dst, cp, error)) {
    *error = "parameter " + v.name + ": " + *error;
    return false;
  }
  return true;
}

// Sends the header with values and table headers as one message and then the rows, table by table.
// All checks and conversions come before the first byte goes out: up to there a failure leaves the
// connection usable, afterwards it breaks it.
RFC_RC DoCall(Connection& c, const char* function, const RFC_PARAMETER* exporting, RFC_TABLE* tables) {
  const char* op = "RfcCall";
  if (function == nullptr || *function == '\0' || std::strlen(function) > rfc::wire::kMaxNameLength)
    return Fail(ErrorKey::kInvalidParameter, op, "function name missing or longer than 30 characters");
  // May finish a cancelled call or log on first, so its errors, a refused logon among them, can
  // come out of RfcCall.
  if (const RFC_RC rc = c.ready(op); rc != RFC_OK) return rc;
  rfc::wire::CallHeader call;
  call.callId = c.takeCallId();
  call.function = ToUpper(function);
  if (const RFC_RC rc = BuildValues(c, exporting, &call.values); rc != RFC_OK) return rc;
  // Runs parallel to call.tables, with null for a table that has no handle: the index in it is the
  // table number sent with the rows, so both lists must grow together.
  std::vector<RowStore*> stores;
  // Owns the converted copies that stores points to; it has to live until the last row is sent.
  std::vector<std::unique_ptr<RowStore>> converted;
  for (RFC_TABLE* t = tables; t != nullptr && t->name != nullptr; ++t) {
    rfc::wire::WireTableHeader h;
    h.name = RecordName(t->name, t->nlen);
    if (h.name.empty() || h.name.size() > rfc::wire::kMaxNameLength)
      return Fail(ErrorKey::kInvalidParameter, op, "table name '" + h.name + "' empty or longer than 30");
    RowStore* store = t->ithandle != nullptr ? RowStore::FromHandle(t->ithandle) : nullptr;
    if (t->ithandle != nullptr && store == nullptr)
      return Fail(ErrorKey::kInvalidParameter, op, "table " + h.name + ": the internal table handle is not a table");
    // Rows are sent and converted by the stated length, so it must be that of the internal table.
    // A table without a handle only needs a length other than 0; it is announced with no rows.
    if (t->leng == 0 || (store != nullptr && store->row_length() != t->leng))
      return Fail(ErrorKey::kInvalidParameter, op,
                  "table " + h.name + ": row length " + std::to_string(t->leng) + " differs from its internal table");
    h.rowLength = t->leng;
    // A table of type RFCTYPE_CHAR has no structure: its rows travel as plain bytes and without
    // code page conversion.
    const std::shared_ptr<const rfc::Layout> layout = t->type == RFCTYPE_CHAR ? nullptr : InstalledLayout(t->type);
    if (t->type != RFCTYPE_CHAR && layout == nullptr)
      return Fail(ErrorKey::kUnknownType, op,
                  "table " + h.name + ": type " + std::to_string(t->type) + " is not an installed structure");
    if (layout != nullptr && layout->length() != t->leng)
      return Fail(ErrorKey::kInvalidParameter, op,
                  "table " + h.name + ": row length differs from structure " + layout->name());
    if (layout != nullptr) {
      h.layout = rfc::wire::WireLayout(layout, c.outbound.get());
      // The row length announced is that of the wire layout. It can exceed t->leng when character
      // fields widen, and it is also the row length of the converted copy below.
      h.rowLength = h.layout->length();
    }
    h.rows = store != nullptr ? store->size() : 0;
    // The copy costs the memory of a second table, so it is made only when there are rows and a
    // conversion really takes place; otherwise the caller's own rows are sent.
    if (layout != nullptr && store != nullptr && h.rows > 0 && c.outbound && c.outbound->active()) {
      // Character fields leave in the partner's code page.
      auto copy = std::make_unique<RowStore>(h.name, h.rowLength);
      rfc::wire::RecordConverter conv(*layout, *h.layout, c.outbound.get());
      std::string error;
      for (size_t r = 0; r < store->size(); ++r) {
        void* dst = copy->Append();
        if (dst == nullptr) return Fail(ErrorKey::kNoMemory, op, "out of memory converting table " + h.name);
        if (!conv.convert(static_cast<const char*>(store->Row(r)), static_cast<char*>(dst), &error))
          return Fail(ErrorKey::kInvalidParameter, op,
                      "table " + h.name + " line " + std::to_string(r + 1) + ": " + error);
      }
      store = copy.get();
      converted.push_back(std::move(copy));
    }
    stores.push_back(store);
    call.tables.push_back(std::move(h));
  }
  std::string error;
  rfc::wire::EncodeInto(call, &c.sendBody);
  // Still before the first byte: too large a header is refused and the connection stays idle.
  if (!c.framed.build(MessageType::kCall, c.sendBody, c.compress))
    return Fail(ErrorKey::kLimit, op, "the parameters of " + call.function + " exceed the message limit");
  if (!c.socket.sendAll(c.framed.parts(), c.framed.count(), &error)) return c.broken(op, error);
  for (size_t i = 0; i < stores.size(); ++i) {
    // Empty tables send nothing: their header has already announced 0 rows.
    if (stores[i] != nullptr && stores[i]->size() > 0 &&
        !rfc::wire::SendTableRows(&c.socket, static_cast<uint32_t>(i), *stores[i], c.compress, &error))
      return c.broken(op, error);
  }
  // Only now, after the last row, may the state say kCallSent. Another thread that sees it sends
  // its cancel straight to the socket, and earlier that message could land between two rows of
  // this call.
  c.callSent(call.callId, call.function, tables);
  if (c.params.trace)
    c.trace("RfcCall " + call.function + " (" + std::to_string(call.values.size()) + " parameters, " +
            std::to_string(call.tables.size()) + " tables)");
  return RFC_OK;
}

RFC_RC DoReceive(Connection& c, RFC_PARAMETER* importing, RFC_TABLE* tables, const char** exception) {
  const char* op = "RfcReceive";
  if (const RFC_RC rc = c.requireRunningCall(op); rc != RFC_OK) return rc;
  // Lets a caller pass its tables to RfcCall alone; a table list given here replaces that of the
  // call entirely.
  if (tables == nullptr) tables = c.callTables();
  MessageType type;
  std::string_view body;
  // One point in time for the header and every row, so a partner that trickles rows cannot stretch
  // the wait.
  const Clock::time_point deadline = c.replyDeadline();
  if (const RFC_RC rc = c.read(op, &type, &body, deadline); rc != RFC_OK) return rc;
  rfc::wire::ReplyHeader reply;
  std::string error;
  // The cancel came from another thread during this wait. The confirmation takes the place of the
  // reply, so the call is over and the connection is idle at once, with nothing left to drain.
  if (type == MessageType::kCancelAck && c.cancelSent) {
    uint32_t id = 0;
    if (!rfc::wire::DecodeCallId(body, &id, &error) || id != c.callId())
      return c.protocolError(op, error.empty() ? "cancel confirmed for another call" : error);
    c.callEnded();
    c.trace("RfcReceive " + c.callFunction() + ": cancelled");
    return Fail(ErrorKey::kCanceled, op, "call of " + c.callFunction() + " cancelled");
  }
  // String values borrow the message's bytes: they are taken before the rows are read.
  if (type != MessageType::kReply || !rfc::wire::DecodeBorrowing(body, &reply, &error))
    return c.protocolError(op, type != MessageType::kReply
                                   ? std::string("expected REPLY, got ") + rfc::wire::MessageTypeName(type)
                                   : error);
  // The ids must match, or the caller would get the results of a different call.
  if (reply.callId != c.callId()) return c.protocolError(op, "reply to another call");
  if (reply.status == rfc::wire::ReplyStatus::kAbapException) {
    // An exception ends the reply: no values or tables are taken, the caller's data stays as it
    // was, and the connection is free for the next call.
    const char* name = c.callEndedInException(reply.key);
    if (exception != nullptr) *exception = name;
    c.trace("RfcReceive " + c.callFunction() + ": exception " + reply.key);
    return Fail(ErrorKey::kAbapException, op,
                reply.message.empty() || reply.message == reply.key ? reply.key : reply.key + ": " + reply.message);
  }
  if (reply.status == rfc::wire::ReplyStatus::kSystemFailure) {
    c.callEnded();
    c.trace("RfcReceive " + c.callFunction() + ": system failure " + reply.key);
    // The partner's key is cut to 32 characters; without one the general key for system failures
    // stands in.
    const std::string key =
        reply.key.empty() ? std::string(KeyText(ErrorKey::kSystemFailure)) : reply.key.substr(0, 32);
    return FailWith(RFC_ERROR_SYSTEM, key, RFC_SYS_EXCEPTION, op, reply.message);
  }
  // Errors in values and tables are only noted here and returned after the rows have been read.
  // Returning at once would leave those rows in the stream, to be mistaken for the next answer.
  std::string valueError, tableError;
  for (RFC_PARAMETER* p = importing; p != nullptr && p->name != nullptr; ++p) {
    const std::string name = RecordName(p->name, p->nlen);
    for (const rfc::wire::WireValue& v : reply.values) {
      // A value nobody asked for is dropped, and a parameter the partner did not return keeps its
      // old content. After the first error no further value is taken, so the message names the
      // first cause.
      if (v.name == name && valueError.empty()) TakeValue(c, v, p, &valueError);
    }
  }
  // Gets one target for each table the caller wants; targets are numbered as in the reply, not as
  // in the caller's array.
  rfc::wire::TableReceiver receiver(reply.tables, c.inbound.get());
  std::vector<RowStore*> targeted;
  std::vector<std::shared_ptr<const rfc::Layout>> layouts;  // held while the rows arrive
  for (size_t i = 0; i < reply.tables.size(); ++i) {
    for (RFC_TABLE* t = tables; t != nullptr && t->name != nullptr; ++t) {
      if (RecordName(t->name, t->nlen) != reply.tables[i].name || t->itmode == RFC_ITMODE_BYVALUE || t->leng == 0)
        continue;
      // A table without a handle is created on the caller's behalf. The handle stays in the
      // caller's record and is the caller's from then on, even if the receive fails later.
      if (t->ithandle == nullptr) t->ithandle = ItCreate(reply.tables[i].name.c_str(), t->leng, 0, 0);
      RowStore* store = RowStore::FromHandle(t->ithandle);
      if (store == nullptr || store->row_length() != t->leng) {
        // The first table error is kept for the end. This table gets no target, while the others
        // still receive their rows.
        if (tableError.empty())
          tableError = "table " + reply.tables[i].name + ": no internal table of row length " + std::to_string(t->leng);
        break;
      }
      // The rows of the reply replace those the caller sent; they are not appended to them.
      store->Clear();
      targeted.push_back(store);
      std::shared_ptr<const rfc::Layout> layout = t->type == RFCTYPE_CHAR ? nullptr : InstalledLayout(t->type);
      // A record whose structure does not match its row length takes the rows as bytes.
      if (layout != nullptr && layout->length() != t->leng) layout = nullptr;
      receiver.target(i, store, reply.tables[i].layout ? layout.get() : nullptr);
      layouts.push_back(std::move(layout));
      // The first record of that name takes the rows; a second one of the same name stays
      // untouched.
      break;
    }
  }
  if (!receiver.run(c.reader.get(), deadline, &error)) {
    // The caller's tables hold no rows of a reply that did not arrive whole.
    for (RowStore* store : targeted) store->Clear();
    if (receiver.conversionFailed()) {
      // The rest of the reply is still on its way: the connection cannot serve another call.
      c.markBroken();
      return FailWith(RFC_ERROR_PROTOCOL, KeyText(ErrorKey::kConversionFailure), RFC_FAILURE, op, error);
    }
    // When this side closed the connection, the reader sees only an end of stream, so the reason
    // noted in closedHere replaces its text.
    if (receiver.closed()) return c.broken(op, c.closedHere != Connection::LocalClose::kNone ? c.closedWhy() : error);
    if (receiver.timedOut()) {
      c.markBroken();
      return Fail(ErrorKey::kTimeout, op, "no answer from " + c.target + " in time (" + error + "); connection closed");
    }
    return c.protocolError(op, error);
  }
  // Only here has the whole reply been read; the connection may serve another call whatever the
  // two checks below return.
  c.callEnded();
  if (!valueError.empty()) {
    // No partial result: the caller's tables of this reply are emptied as well.
    for (RowStore* store : targeted) store->Clear();
    return FailWith(RFC_ERROR_PROTOCOL, KeyText(ErrorKey::kConversionFailure), RFC_FAILURE, op, valueError);
  }
  // Comes after the value error and, unlike it, clears nothing: values and the tables that fitted
  // keep what they received.
  if (!tableError.empty()) return Fail(ErrorKey::kProtocol, op, tableError);
  if (c.params.trace) c.trace("RfcReceive " + c.callFunction() + ": ok");
  return RFC_OK;
}

// A cancel on a connection this thread holds.
RFC_RC CancelHeld(Connection& c, RFC_HANDLE handle, RFC_CANCEL_TYPE type, const char* op) {
  // Called with the mutex held, so no thread is waiting for a reply at this moment. A hard cancel
  // needs no running call; a soft one on an idle connection is an error.
  if (c.isBroken()) return c.closedError(op);
  if (type == RFC_CANCEL_HARD) {
    c.closedHere = Connection::LocalClose::kHardCancel;
    c.markBroken();
    c.trace("RfcCancel hard: connection dropped");
    return Fail(ErrorKey::kClosed, op, "connection " + std::to_string(handle) + " closed by a hard cancel");
  }
  if (c.state() == Connection::State::kIdle)
    return Fail(ErrorKey::kInvalidState, op, "no call is running on connection " + std::to_string(handle));
  // A second soft cancel finds kDraining and sends nothing; it only waits once more for the
  // confirmation still due.
  if (c.state() == Connection::State::kCallSent) {
    std::string error;
    if (!c.send(rfc::wire::MessageType::kCancel, rfc::wire::EncodeCallId(c.callId()), &error))
      return c.broken(op, error);
    c.startDraining();
    c.trace("RfcCancel soft: " + c.callFunction());
  }
  // Wait briefly for the partner to confirm; a slower one is waited for by the next request.
  const RFC_RC rc = c.drain(op, Clock::now() + kCancelWait);
  if (rc == RFC_CLOSED) return RFC_CLOSED;
  // The call counts as cancelled even when the confirmation is still missing after half a second:
  // the state stays kDraining, and ready reads the rest before the next request. Success thus
  // returns RFC_CANCELED, never RFC_OK.
  if (c.state() == Connection::State::kDraining || rc == RFC_OK) {
    Fail(ErrorKey::kCanceled, op, "call of " + c.callFunction() + " cancelled");
    return RFC_CANCELED;
  }
  return rc;
}

// Waits for the reply of the running call. A soft cancel another thread sent meanwhile leaves
// its confirmation still to come unless this receive has seen it.
RFC_RC Receive(Connection& c, RFC_PARAMETER* importing, RFC_TABLE* tables, const char** exception) {
  const RFC_RC rc = DoReceive(c, importing, tables, exception);
  std::lock_guard<std::mutex> lock(c.cancelMutex);
  // Covers a cancel that crossed the reply on the wire: the receive returns its result as usual,
  // but a CANCEL_ACK is still coming. Draining makes the next request skip it. The lock settles
  // the order: a cancel that takes it later finds the call ended and sends nothing.
  if (c.cancelSent.exchange(false) && rc != RFC_CANCELED && c.state() == Connection::State::kIdle) c.startDraining();
  return rc;
}

// A soft cancel while another thread holds the connection: sent at once when that thread
// waits for a reply (it then ends with RFC_CANCELED); nothing when it does something else.
std::optional<RFC_RC> CancelWhileWaiting(Connection& c, const char* op) {
  std::lock_guard<std::mutex> lock(c.cancelMutex);
  // The empty result means the holder is not waiting for a reply, perhaps still sending the rows;
  // RfcCancel then tries again shortly.
  if (c.state() != Connection::State::kCallSent) return std::nullopt;
  // A repeated cancel of the same wait does not send a second message, since only one confirmation
  // is expected.
  if (!c.cancelSent) {
    std::string error;
    std::string frame;
    if (!rfc::wire::AppendMessage(&frame, MessageType::kCancel, rfc::wire::EncodeCallId(c.callId()), false))
      return Fail(ErrorKey::kInvalidState, op, "cancel message could not be built");
    // Set first: the confirmation may be read before sendAll returns.
    c.cancelSent = true;
    if (!c.socket.sendAll(frame, &error)) {
      // A cancel that cannot be sent takes the connection down. Only the socket is shut down here;
      // the waiting thread, which holds the mutex, marks the connection broken when its read ends.
      c.closedHere = Connection::LocalClose::kHardCancel;
      c.socket.shutdown();
      return Fail(ErrorKey::kClosed, op,
                  "connection " + std::to_string(c.handle) + " to " + c.target + " is closed: " + error);
    }
    c.trace("RfcCancel soft: " + c.callFunction() + " (while waiting for its reply)");
  }
  Fail(ErrorKey::kCanceled, op, "call of " + c.callFunction() + " cancelled");
  return RFC_CANCELED;
}

// SNC_MODE=1: TLS before the first byte of the protocol, or no connection at all.
bool StartSecure(Connection& c, const std::string& host, const char* op) {
  const ConnectParams& p = c.params;
  rfc::net::TlsClientOptions tls;
  // The name the partner's certificate has to match. Without SNC_PARTNERNAME it is the host
  // connected to, which after a lookup is the one the message server named.
  tls.partnerName = !p.snc_partnername.empty() ? p.snc_partnername : host;
  tls.trustFile = p.snc_trust;
  tls.strongestOnly = p.snc_qop == kSncQopStrongest;
  std::string error;
  // A client certificate is looked up only when SNC_MYNAME is given; if it cannot be found, the
  // open fails instead of going on without one.
  if (!p.snc_myname.empty() &&
      !rfc::net::FindClientCertificate(p.snc_certdir, p.snc_myname, &tls.certificateFile, &tls.keyFile, &error)) {
    Fail(ErrorKey::kSncUnavailable, op, error);
    return false;
  }
  if (!rfc::net::StartClientTls(&c.socket, tls, Clock::now() + kConnectTimeout, &error)) {
    c.socket.close();
    Fail(ErrorKey::kSncUnavailable, op, "secure connection to " + c.target + " not made: " + error);
    return false;
  }
  return true;
}

RFC_HANDLE Open(const char* text) {
  const char* op = "RfcOpenEx";
  if (text == nullptr) {
    Fail(ErrorKey::kInvalidParameter, op, "connect string missing");
    return 0;
  }
  // Held only by this function until the last step enters it in g_handles, so every return on the
  // way drops the connection with all it has gathered.
  auto c = std::make_shared<Connection>();
  std::string error;
  ConnectStep step = ConnectStep::kParse;
  if (!PrepareConnectParams(text, &c->params, &error, &step)) {
    Fail(step == ConnectStep::kDestination ? ErrorKey::kDestination
         : step == ConnectStep::kSecurity  ? ErrorKey::kSncUnavailable
                                           : ErrorKey::kConnectString,
         op, error);
    return 0;
  }
  const ConnectParams& p = c->params;
  // Refused outright: ignoring the route would connect to the host directly without the caller
  // knowing.
  if (!p.ashost_route.empty() || !p.r3name_route.empty()) {
    Fail(ErrorKey::kNotAvailable, op, "route strings are not supported; connect to the host directly");
    return 0;
  }
  // Checked before any socket is opened, so a mistyped code page costs no network round trip.
  if (!p.codepage.empty() && rfc::wire::CharsetOfCodePage(p.codepage) == nullptr) {
    Fail(ErrorKey::kCodePage, op, "CODEPAGE=" + p.codepage + " is not a code page this runtime converts");
    return 0;
  }
  std::string host;
  int port = 0;
  // A named gateway or application server is connected to directly; only without either is the
  // message server asked. GWHOST wins over ASHOST when both are given.
  if (!p.gwhost.empty() || !p.ashost.empty()) {
    // The gateway, when named, is what we connect to; its port defaults to the system's.
    host = !p.gwhost.empty() ? p.gwhost : p.ashost;
    if (!p.gwserv.empty()) {
      port = ResolveService(p.gwserv);
      if (port == 0) {
        Fail(ErrorKey::kConnectString, op, "GWSERV=" + p.gwserv + " names no port");
        return 0;
      }
    } else {
      // An unset system number is negative and counts as 0; system number 5 gives the base port
      // plus 5.
      port = kGatewayPortBase + std::max(p.sysnr, 0);
    }
  } else {
    const int msport = !p.msserv.empty() ? ResolveService(p.msserv) : kMessageServerPortBase + std::max(p.sysnr, 0);
    if (msport == 0) {
      Fail(ErrorKey::kConnectString, op, "MSSERV=" + p.msserv + " names no port");
      return 0;
    }
    rfc::net::Socket ms = rfc::net::Socket::Connect(p.mshost, static_cast<uint16_t>(msport), kConnectTimeout, &error);
    if (!ms.valid()) {
      Fail(ErrorKey::kConnectFailed, op, "message server: " + error);
      return 0;
    }
    rfc::wire::ServerLookup q{p.r3name, p.group};
    std::string frame;
    rfc::net::MessageReader reader(&ms);
    MessageType type;
    std::string_view body;
    rfc::wire::ServerAddress a;
    // The steps run from left to right and stop at the first failure. An answer of the wrong type
    // leaves error empty, which is why the message adds a reason only when there is one.
    if (!rfc::wire::AppendMessage(&frame, MessageType::kServerLookup, rfc::wire::Encode(q), false) ||
        !ms.sendAll(frame, &error) ||
        reader.next(&type, &body, Clock::now() + kReplyTimeout, &error) != ReadStatus::kFrame ||
        type != MessageType::kServerAddress || !rfc::wire::Decode(body, &a, &error)) {
      Fail(ErrorKey::kConnectFailed, op,
           "message server " + p.mshost + ":" + std::to_string(msport) + " gave no usable answer" +
               (error.empty() ? std::string() : ": " + error));
      return 0;
    }
    // A proper answer that knows no server for this system and group, as opposed to a lookup that
    // failed; it gets a key of its own.
    if (!a.found) {
      Fail(ErrorKey::kNoServer, op, "message server " + p.mshost + ": " + a.message);
      return 0;
    }
    host = a.host;
    port = a.port;
  }
  // Checks all three sources at once: the service name, the port computed from the system number
  // and the message server's answer. The cast below would otherwise wrap, 65536 becoming 0.
  if (port <= 0 || port > 65535) {
    Fail(ErrorKey::kConnectString, op, "port " + std::to_string(port) + " out of range");
    return 0;
  }
  c->target = host + ":" + std::to_string(port);
  c->socket = rfc::net::Socket::Connect(host, static_cast<uint16_t>(port), kConnectTimeout, &error);
  if (!c->socket.valid()) {
    Fail(ErrorKey::kConnectFailed, op, error);
    return 0;
  }
  // Has to come before the reader and the handshake: once HELLO has left in the clear, the
  // connection can no longer start with TLS.
  if (p.snc_mode && !StartSecure(*c, host, op)) return 0;
  c->reader = std::make_unique<rfc::net::MessageReader>(&c->socket);
  if (c->handshake(op) != RFC_OK) return 0;
  // Without CODEPAGE= this side speaks the partner's code page: nothing is converted.
  if (const RFC_RC rc = SetOwnCodePage(*c, !p.codepage.empty() ? p.codepage : c->hello.codePage, op); rc != RFC_OK)
    return 0;
  {
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    // The numbers are never reused, so after the highest one no further connection can be opened.
    // Wrapping round would hand out 0, the failure value, and then handles that may still be open.
    if (g_lastHandle == UINT32_MAX) {
      Fail(ErrorKey::kLimit, op, "every connection handle of this process has been used");
      return 0;
    }
    c->handle = ++g_lastHandle;
  }
  c->trace("RfcOpenEx " + DescribeForTrace(c->params) + " -> " + c->target + " system " + c->hello.systemId +
           " release " + c->hello.release);
  // The handle is handed out only once the connection is ready, so that no failure on the way,
  // an exception included, leaves a half-open connection behind.
  if (p.lcheck && c->ensureLoggedOn(op) != RFC_OK) return 0;
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  g_handles[c->handle] = c;
  return c->handle;
}

// Replaces both converters and the recorded code page together. Needs hello, so it runs only after
// the handshake.
RFC_RC SetOwnCodePage(Connection& c, const std::string& codePage, const char* op) {
  try {
    auto out = std::make_unique<rfc::wire::CodePageConverter>(codePage, c.hello.codePage);
    auto in = std::make_unique<rfc::wire::CodePageConverter>(c.hello.codePage, codePage);
    // Both converters exist before either is put in place: if the second one throws, the
    // connection keeps its old pair, which still agree with each other and with ownCodePage.
    c.outbound = std::move(out);
    c.inbound = std::move(in);
  } catch (const std::exception& e) {
    return Fail(ErrorKey::kCodePage, op, e.what());
  }
  c.ownCodePage = codePage;
  return RFC_OK;
}

// RfcListen and RfcListenWait: a wait of the given length for the reply of the running call, one that
// RfcWakeListen can end when wakeable.
RFC_RC Listen(Connection& c, const char* op, std::chrono::milliseconds wait, bool wakeable) {
  // Never reads a message, it only tells whether the reply has begun to arrive: RFC_OK means
  // RfcReceive has something to read, not that it will return without waiting for the rest.
  if (const RFC_RC rc = c.requireRunningCall(op); rc != RFC_OK) return rc;
  if (!wakeable) return c.reader->poll(wait) ? RFC_OK : RFC_RETRY;
  // Bytes already taken off the socket (by the frame reader, or by TLS) never make it readable again.
  if (c.reader->buffered() || c.socket.pending()) return RFC_OK;
  // A wake and an expired wait both give RFC_RETRY, so the caller cannot tell them apart by the
  // code and has to look at its own condition.
  return c.listenWake.wait(c.socket.fd(), wait) == rfc::net::WakeEvent::Woken::kReadable ? RFC_OK : RFC_RETRY;
}

}  // namespace
}  // namespace vxrfc

namespace vxrfc {
namespace {

// Runs an operation on an open connection, one operation at a time: RFC_INVALID_HANDLE when the
// handle names none. An exception inside leaves the connection in a state nobody knows, so it
// closes the connection before it becomes the operation's failure.
template <typename Body>
RFC_RC OnConnection(RFC_HANDLE handle, const char* operation, Body&& body) noexcept {
  // Guarded is the outermost layer, since no exception may leave a function called from C. The
  // connection pointer is declared before the lock, so the mutex still exists when the lock
  // releases it, even if RfcClose has dropped the last other share.
  return Guarded(operation, [&]() -> RFC_RC {
    const std::shared_ptr<Connection> c = Find(handle, operation);
    if (!c) return RFC_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(c->mutex);
    try {
      return body(*c);
    } catch (...) {
      c->markBroken();
      throw;
    }
  });
}

}  // namespace
}  // namespace vxrfc

using vxrfc::Connection;
using vxrfc::ErrorKey;
using vxrfc::Fail;
using vxrfc::Guarded;
using vxrfc::OnConnection;

extern "C" {

RFC_API RFC_HANDLE RfcOpenEx(const char* connect_string, RFC_ERROR_INFO_EX* error) {
  const RFC_HANDLE h = Guarded("RfcOpenEx", RFC_HANDLE{0}, [&] { return vxrfc::Open(connect_string); });
  // Guarded returns 0 for an exception too, so every failed open fills the caller's record from
  // this thread's last error.
  if (h == 0 && error != nullptr) RfcLastErrorEx(error);
  return h;
}

RFC_API int RfcIsValidHandle(RFC_HANDLE handle, RFC_ERROR_INFO_EX* error) {
  const char* op = "RfcIsValidHandle";
  const RFC_RC rc = Guarded(op, [&]() -> RFC_RC {
    auto c = vxrfc::Find(handle, op);
    if (!c) return RFC_INVALID_HANDLE;
    // No lock: a call blocked on another thread must not hold this answer up.
    return c->isBroken() ? c->closedError(op) : RFC_OK;
  });
  if (rc != RFC_OK && error != nullptr) RfcLastErrorEx(error);
  return rc;
}

RFC_API void RfcClose(RFC_HANDLE handle) {
  Guarded("RfcClose", 0, [&] {
    std::shared_ptr<Connection> c;
    {
      std::lock_guard<std::mutex> lock(vxrfc::g_handlesMutex);
      auto it = vxrfc::g_handles.find(handle);
      if (it == vxrfc::g_handles.end()) return 0;
      c = it->second;
      // Erased first, so new operations get RFC_INVALID_HANDLE at once and a second RfcClose finds
      // nothing to do. The local share keeps the connection alive to the end of this function.
      vxrfc::g_handles.erase(it);
    }
    // A thread blocked on this connection wakes up with RFC_CLOSED.
    c->closedHere = Connection::LocalClose::kClose;
    c->socket.shutdown();
    // Taken only after the shutdown. The other way round, RfcClose would wait until the other
    // thread's receive ended by itself, by default up to an hour.
    std::lock_guard<std::mutex> lock(c->mutex);
    if (!c->isBroken()) {
      std::string frame, error;
      if (rfc::wire::AppendMessage(&frame, rfc::wire::MessageType::kClose, std::string(), false))
        c->socket.sendAll(frame, &error);
    }
    c->trace("RfcClose");
    c->markBroken();
    // The descriptor is released under the lock, when no operation that holds the connection can
    // still be reading from it; a number freed earlier could be given to another file meanwhile.
    c->socket.close();
    return 0;
  });
}

RFC_API RFC_RC RfcCleanupContext(RFC_HANDLE handle) {
  const char* op = "RfcCleanupContext";
  return OnConnection(handle, op, [&](Connection& c) -> RFC_RC {
    // Logs on first if that has not happened yet, and refuses while a call is running.
    if (const RFC_RC rc = c.ready(op); rc != RFC_OK) return rc;
    std::string error;
    if (!c.send(rfc::wire::MessageType::kCleanup, std::string(), &error)) return c.broken(op, error);
    rfc::wire::MessageType type;
    std::string_view body;
    if (const RFC_RC rc = c.read(op, &type, &body, vxrfc::Clock::now() + vxrfc::kReplyTimeout); rc != RFC_OK) return rc;
    if (type != rfc::wire::MessageType::kCleanupAck) return c.protocolError(op, "expected CLEANUP_ACK");
    c.trace("RfcCleanupContext");
    return RFC_OK;
  });
}

// An atomic store: nothing to throw.
RFC_API RFC_RC RfcRegisterPasswordChanger(RFC_PASSWORD_CHANGER changer) {
  vxrfc::g_passwordChanger = changer;
  return RFC_OK;
}

RFC_API RFC_RC RfcGetTicket(RFC_HANDLE handle, char* ticket) {
  const char* op = "RfcGetTicket";
  if (ticket == nullptr) return Fail(ErrorKey::kInvalidParameter, op, "ticket buffer missing");
  // Emptied before anything can fail, so the caller finds a terminated string whatever the result.
  // The buffer must hold RFC_TICKET_BUFFER_SIZE bytes.
  ticket[0] = '\0';
  return OnConnection(handle, op, [&](Connection& c) -> RFC_RC {
    if (const RFC_RC rc = c.ready(op); rc != RFC_OK) return rc;
    // Tested after the logon, because only the logon brings the ticket. The two messages separate
    // a ticket that was not asked for from one the partner did not issue.
    if (!c.params.getsso2) return Fail(ErrorKey::kTicket, op, "the connection was opened without GETSSO2=1");
    if (c.ticket.empty()) return Fail(ErrorKey::kTicket, op, "the partner issued no ticket for user " + c.logon.user);
    vxrfc::CopyText(ticket, RFC_TICKET_BUFFER_SIZE, c.ticket.value());
    c.trace("RfcGetTicket: ticket handed out");
    return RFC_OK;
  });
}

RFC_API RFC_RC RfcGetAttributes(RFC_HANDLE handle, RFC_ATTRIBUTES* a) {
  const char* op = "RfcGetAttributes";
  if (a == nullptr) return Fail(ErrorKey::kInvalidParameter, op, "attributes record missing");
  // Cleared before the handle is looked up, so even RFC_INVALID_HANDLE leaves a record of empty
  // strings.
  std::memset(a, 0, sizeof *a);
  return OnConnection(handle, op, [&](Connection& c) -> RFC_RC {
    using vxrfc::CopyText;
    const auto& p = c.params;
    const auto& h = c.hello;
    char host[101] = "";
    gethostname(host, sizeof host - 1);
    CopyText(a->destination, sizeof a->destination, p.dest);
    CopyText(a->own_host, sizeof a->own_host, host);
    CopyText(a->partner_host, sizeof a->partner_host, h.host);
    CopyText(a->system_number, sizeof a->system_number, h.systemNumber);
    CopyText(a->system_id, sizeof a->system_id, h.systemId);
    // This function does not log on. Before the logon it reports what the connect string asked
    // for, afterwards what the partner confirmed, which after a ticket logon may be the only place
    // the user is named.
    CopyText(a->client, sizeof a->client, c.loggedOn ? c.logon.client : p.client);
    CopyText(a->user, sizeof a->user, c.loggedOn ? c.logon.user : vxrfc::ToUpper(p.user));
    CopyText(a->language, sizeof a->language, p.lang);
    CopyText(a->trace, sizeof a->trace, p.trace ? "1" : "0");
    CopyText(a->own_codepage, sizeof a->own_codepage, c.ownCodePage);
    CopyText(a->partner_codepage, sizeof a->partner_codepage, h.codePage);
    CopyText(a->role, sizeof a->role, "C");
    int major = 0, minor = 0, patch = 0;
    RfcGetPatchLevel(&major, &minor, &patch);
    // The three numbers are put together without separators: 7, 4 and 2 give "742".
    CopyText(a->own_release, sizeof a->own_release,
             std::to_string(major) + std::to_string(minor) + std::to_string(patch));
    CopyText(a->partner_release, sizeof a->partner_release, h.release);
    CopyText(a->kernel_release, sizeof a->kernel_release, h.kernelRelease);
    CopyText(a->partner_type, sizeof a->partner_type, "3");
    CopyText(a->own_bytes_per_char, sizeof a->own_bytes_per_char,
             rfc::wire::IsUtf16CodePage(c.ownCodePage) ? "2" : "1");
    CopyText(a->partner_bytes_per_char, sizeof a->partner_bytes_per_char, std::to_string(h.bytesPerChar));
    CopyText(a->program, sizeof a->program, "vxrfc");
    CopyText(a->session_id, sizeof a->session_id, h.sessionId);
    CopyText(a->compression, sizeof a->compression, c.compress ? "1" : "0");
    // Checked last, so that the record is filled even for a lost connection: the caller gets
    // RFC_CLOSED together with the last known attributes.
    if (c.isBroken()) return c.closedError(op);
    return RFC_OK;
  });
}

RFC_API RFC_RC RfcGetCodePagesInfo(RFC_HANDLE handle, char* partner_codepage, char* own_codepage, char* wire_codepage,
                                   char* conversion, int* own_bytes_per_char, int* partner_bytes_per_char) {
  const char* op = "RfcGetCodePagesInfo";
  if (!partner_codepage || !own_codepage || !wire_codepage || !conversion || !own_bytes_per_char ||
      !partner_bytes_per_char)
    return Fail(ErrorKey::kInvalidParameter, op, "an output is missing");
  return OnConnection(handle, op, [&](Connection& c) -> RFC_RC {
    vxrfc::CopyText(partner_codepage, RFC_CODEPAGE_SIZE, c.hello.codePage);
    vxrfc::CopyText(own_codepage, RFC_CODEPAGE_SIZE, c.ownCodePage);
    // The wire uses the partner's code page, as all conversion happens on this side; the first and
    // third output are therefore equal.
    vxrfc::CopyText(wire_codepage, RFC_CODEPAGE_SIZE, c.hello.codePage);
    // The buffer needs 2 bytes, the flag and its terminator. It compares the code page names, so
    // two names for one character set still report "1".
    vxrfc::CopyText(conversion, 2, c.ownCodePage != c.hello.codePage ? "1" : "0");
    *own_bytes_per_char = rfc::wire::IsUtf16CodePage(c.ownCodePage) ? 2 : 1;
    *partner_bytes_per_char = c.hello.bytesPerChar;
    return RFC_OK;
  });
}

RFC_API RFC_RC RfcSetCodePage(RFC_HANDLE handle, const char* codepage) {
  const char* op = "RfcSetCodePage";
  if (codepage == nullptr) return Fail(ErrorKey::kInvalidParameter, op, "code page missing");
  return OnConnection(handle, op, [&](Connection& c) -> RFC_RC {
    if (rfc::wire::CharsetOfCodePage(codepage) == nullptr)
      return Fail(ErrorKey::kCodePage, op,
                  "code page " + std::string(codepage).substr(0, 8) + " is not one this runtime converts");
    // A reply on its way is taken with the inbound converter, so the code page must not change
    // between a call and the end of its reply. An idle connection takes the new one for its next
    // call.
    if (c.state() == Connection::State::kCallSent || c.state() == Connection::State::kDraining)
      return Fail(ErrorKey::kInvalidState, op, "a call is running on connection " + std::to_string(handle));
    const RFC_RC rc = vxrfc::SetOwnCodePage(c, codepage, op);
    if (rc == RFC_OK) c.trace(std::string("RfcSetCodePage ") + codepage);
    return rc;
  });
}

RFC_API RFC_RC RfcCall(RFC_HANDLE handle, const char* function, const RFC_PARAMETER* exporting, RFC_TABLE* tables) {
  return OnConnection(handle, "RfcCall", [&](Connection& c) { return vxrfc::DoCall(c, function, exporting, tables); });
}

RFC_API RFC_RC RfcListen(RFC_HANDLE handle) {
  // A short wait: a quick reply is seen at once, and the caller's pause stays its own.
  return OnConnection(handle, "RfcListen", [&](Connection& c) {
    return vxrfc::Listen(c, "RfcListen", std::chrono::milliseconds(1), false);
  });
}

RFC_API RFC_RC RfcListenWait(RFC_HANDLE handle, unsigned milliseconds) {
  // A longer wait is shortened to 2147483647 milliseconds, nearly 25 days, and then returns
  // RFC_RETRY like any other that ran out.
  const unsigned longest = static_cast<unsigned>(std::numeric_limits<int>::max());  // what poll takes
  const std::chrono::milliseconds wait(std::min(milliseconds, longest));
  return OnConnection(handle, "RfcListenWait",
                      [&](Connection& c) { return vxrfc::Listen(c, "RfcListenWait", wait, true); });
}

RFC_API RFC_RC RfcWakeListen(RFC_HANDLE handle) {
  // Without the connection's lock, which the waiting thread holds; and without touching the
  // error record of the thread that calls it.
  return Guarded("RfcWakeListen", [&]() -> RFC_RC {
    std::shared_ptr<Connection> c;
    {
      std::lock_guard<std::mutex> lock(vxrfc::g_handlesMutex);
      auto it = vxrfc::g_handles.find(handle);
      if (it == vxrfc::g_handles.end()) return RFC_INVALID_HANDLE;
      c = it->second;
    }
    // Signalled outside the map's lock, on a share of its own, so an RfcClose at the same moment
    // cannot take the event away.
    c->listenWake.signal();
    return RFC_OK;
  });
}

RFC_API RFC_RC RfcReceive(RFC_HANDLE handle, RFC_PARAMETER* importing, RFC_TABLE* tables, const char** exception) {
  return OnConnection(handle, "RfcReceive",
                      [&](Connection& c) { return vxrfc::Receive(c, importing, tables, exception); });
}

RFC_API RFC_RC RfcCallReceive(RFC_HANDLE handle, const char* function, const RFC_PARAMETER* exporting,
                              RFC_PARAMETER* importing, RFC_TABLE* tables, const char** exception) {
  return OnConnection(handle, "RfcCallReceive", [&](Connection& c) -> RFC_RC {
    // Both halves run under one lock, so no other operation gets between the call and its reply. A
    // cancel from another thread still gets through, as it does not wait for that lock.
    if (const RFC_RC rc = vxrfc::DoCall(c, function, exporting, tables); rc != RFC_OK) return rc;
    return vxrfc::Receive(c, importing, tables, exception);
  });
}

RFC_API RFC_RC RfcCancel(RFC_HANDLE handle, RFC_CANCEL_TYPE type) {
  const char* op = "RfcCancel";
  return Guarded(op, [&]() -> RFC_RC {
    const std::shared_ptr<Connection> c = vxrfc::Find(handle, op);
    if (!c) return RFC_INVALID_HANDLE;
    if (type != RFC_CANCEL_SOFT && type != RFC_CANCEL_HARD)
      return Fail(ErrorKey::kInvalidParameter, op, "unknown cancel type " + std::to_string(type));
    // Another thread may hold the connection while it waits for a reply: the cancel must not
    // wait for that thread. A thread that sends a call holds the connection only briefly: a
    // soft cancel waits for it to begin waiting for the reply, or for the connection to come free.
    std::unique_lock<std::mutex> lock(c->mutex, std::try_to_lock);
    // Each round looks at the connection afresh, since the holder may have moved on from sending
    // to waiting. The loop ends with a cancel delivered or with the lock, and then CancelHeld
    // judges the state it finds.
    while (!lock.owns_lock()) {
      // Leaves the state alone and only shuts the socket down; the holder's read or send then
      // fails and marks the connection broken. If it is already broken, the loop waits for the
      // lock and CancelHeld reports it as closed.
      if (type == RFC_CANCEL_HARD && !c->isBroken()) {
        c->closedHere = Connection::LocalClose::kHardCancel;
        c->socket.shutdown();
        c->trace("RfcCancel hard: connection dropped");
        return Fail(ErrorKey::kClosed, op, "connection " + std::to_string(handle) + " closed by a hard cancel");
      }
      if (type == RFC_CANCEL_SOFT)
        if (const std::optional<RFC_RC> rc = vxrfc::CancelWhileWaiting(*c, op)) return *rc;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      lock.try_lock();
    }
    try {
      // From here on this thread holds the connection, so the same rule applies as in
      // OnConnection: an exception breaks the connection before Guarded turns it into a failure
      // code.
      return vxrfc::CancelHeld(*c, handle, type, op);
    } catch (...) {
      c->markBroken();
      throw;
    }
  });
}

}  // extern "C"
