// server.h - the RFC runtime's server side: host function modules over TCP.
//
// A Server listens on an address and port, authenticates each connection's logon through a
// callback, issues and checks SSO tickets through callbacks, answers attribute and code page
// queries from configured values, and runs registered function modules on their own thread per
// connection. A handler reads its importing parameters and tables and writes its exporting
// parameters and tables through typed views, and sees a cancellation token that a client's
// soft cancel sets. A MessageServer answers the question "which application server serves
// this system and logon group".
//
// Values travel in the sender's layout and are converted into the receiver's field by field,
// by name: the handler always sees the layout of the interface it registered.
#ifndef VXRFC_SERVER_H
#define VXRFC_SERVER_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rfc/layout.h"

namespace rfc {

// FieldType, Field, Layout, FieldRef and RecordRef: see rfc/layout.h.

// Rows of one table parameter in the interface's layout. Rows are stored in blocks, so a row
// reference stays valid while the table lives and is not cleared.
class RFC_SERVER_API TableRef {
 public:
  size_t size() const;
  RecordRef row(size_t index) const;  // from 0; throws std::out_of_range
  RecordRef append();                 // a new row holding initial values
  void clear();
  const Layout& layout() const;
  void reserve(size_t rows);  // a hint only: rows are allocated in blocks as they come

  struct Impl;
  explicit TableRef(Impl* impl) : impl_(impl) {}

 private:
  Impl* impl_;
};

// Where a parameter goes, seen from the function module.
enum class Direction : uint8_t {
  kImport = 0,  // sent by the caller
  kExport = 1,  // returned to the caller
  kTable = 2,   // rows both ways
};

// One parameter of a function module's interface. A scalar has type and length (STRING:
// length 0); a structure or a table has a layout.
struct Parameter {
  std::string name;
  Direction direction = Direction::kImport;
  FieldType type = FieldType::kChar;
  uint32_t length = 0;
  uint32_t decimals = 0;
  std::shared_ptr<const Layout> layout;  // structures and tables
  bool optional = false;
  std::string defaultValue;  // text form; the initial value when empty
  std::string description;
};

struct FunctionInterface {
  std::string name;  // upper case, at most 30 characters
  std::vector<Parameter> parameters;
  std::vector<std::string> exceptions;  // names the handler may raise
};

// Thrown by a handler to raise an ABAP exception by name; the caller's RfcReceive answers
// RFC_EXCEPTION with that name.
class RFC_SERVER_API AbapException : public std::runtime_error {
 public:
  explicit AbapException(std::string name, std::string message = std::string())
      : std::runtime_error(message.empty() ? name : message), name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Thrown by a handler (or standing for any other exception it throws) to report a system
// failure; the caller's RfcReceive answers RFC_SYS_EXCEPTION with the message.
class RFC_SERVER_API SystemFailure : public std::runtime_error {
 public:
  explicit SystemFailure(const std::string& message) : std::runtime_error(message) {}
};

// Set when the caller cancels the running call softly, or the connection goes away.
class RFC_SERVER_API CancellationToken {
 public:
  bool cancelled() const;
  // Waits until cancelled or the time has passed; true when cancelled. For handlers that pause.
  bool waitFor(std::chrono::milliseconds timeout) const;

  struct State;
  explicit CancellationToken(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

// Who is logged on to a connection.
struct Session {
  std::string client;
  std::string user;
  std::string language;
  std::string peer;      // "address:port" of the caller
  std::string codePage;  // the caller's code page
  uint64_t id = 0;       // unique within the server's life
};

// The view a handler has of one call.
class RFC_SERVER_API CallContext {
 public:
  const std::string& function() const;
  const Session& session() const;
  const CancellationToken& cancellation() const;

  // Importing scalar or structure parameters, in the interface's layout. A parameter the caller
  // did not send holds its default or initial value; supplied() tells which.
  bool supplied(std::string_view name) const;
  FieldRef importing(std::string_view name) const;  // scalar; throws std::out_of_range
  RecordRef importingStructure(std::string_view name) const;
  std::string importingString(std::string_view name) const;  // STRING parameter

  FieldRef exporting(std::string_view name);  // scalar, starts at its initial value
  RecordRef exportingStructure(std::string_view name);
  void setExportingString(std::string_view name, std::string value);

  // Tables hold the caller's rows on entry; what the handler leaves in them goes back.
  TableRef table(std::string_view name);
  bool tableSupplied(std::string_view name) const;

  struct Impl;
  explicit CallContext(Impl* impl) : impl_(impl) {}

 private:
  Impl* impl_;
};

using Handler = std::function<void(CallContext&)>;

// What a logon presents. password and ticket are secrets: never log them.
struct LogonRequest {
  std::string client;
  std::string user;
  std::string password;
  std::string ticket;  // MYSAPSSO2; then user and password are empty
  std::string language;
  std::string peer;
  bool wantsTicket = false;  // GETSSO2=1
  bool secure = false;       // the connection is TLS
  // The subject of the client certificate TLS verified ("CN=alice, O=Example", in the
  // certificate's order); empty without one. A decision may accept it in place of a password
  // and name the user it stands for.
  std::string peerCertificate;
};

struct LogonDecision {
  enum class Outcome : uint8_t {
    kAccept = 0,
    kRefuse = 1,
    kPasswordInitial = 2,  // accepted once a new password is set
    kPasswordExpired = 3,
  };
  Outcome outcome = Outcome::kRefuse;
  std::string message;  // shown to the caller on refusal
  // On acceptance of a ticket (or certificate) logon: the identity it carries.
  std::string user;
  std::string client;

  static LogonDecision Accept() { return {Outcome::kAccept, {}, {}, {}}; }
  static LogonDecision Refuse(std::string message) { return {Outcome::kRefuse, std::move(message), {}, {}}; }
  static LogonDecision PasswordInitial() { return {Outcome::kPasswordInitial, {}, {}, {}}; }
  static LogonDecision PasswordExpired() { return {Outcome::kPasswordExpired, {}, {}, {}}; }
};

// The values a client's RfcGetAttributes and RfcGetCodePagesInfo report about this server.
struct SystemAttributes {
  std::string systemId = "VXS";
  std::string systemNumber = "00";
  std::string host = "localhost";
  std::string release = "740";        // at most 4 characters
  std::string kernelRelease = "742";  // at most 4 characters
  std::string codePage = "1100";      // SAP code page of this server's character data
  int bytesPerChar = 1;               // 2 for a Unicode system
};

// TLS 1.3 for the server's connections. A connection whose first bytes open a TLS handshake is
// secured (within the handshake timeout); any other is clear, unless required.
struct TlsServerSettings {
  std::string certificateFile;  // PEM, the server's certificate first; empty: no TLS
  std::string keyFile;          // its unencrypted PEM private key, readable by its owner only
  std::string clientCaFile;     // demand client certificates issued by these CAs; empty: none
  bool required = false;        // refuse clear connections before their logon
};

struct ServerOptions {
  std::string address = "127.0.0.1";
  uint16_t port = 0;  // 0: an ephemeral port, see Server::port()
  SystemAttributes attributes;
  TlsServerSettings tls;

  // Decides a user and password logon (request.ticket empty). Unset: every logon is refused.
  std::function<LogonDecision(const LogonRequest&)> onLogon;
  // Decides a ticket logon; an accepting decision names user and client. Unset: refused.
  std::function<LogonDecision(const LogonRequest&)> onTicketLogon;
  // Sets a new password after kPasswordInitial/kPasswordExpired; Accept completes the logon.
  std::function<LogonDecision(const LogonRequest&, std::string_view newPassword)> onPasswordChange;
  // Issues a ticket for a logged-on session (GETSSO2=1); empty: no ticket.
  std::function<std::string(const Session&)> onIssueTicket;
  // Called when a caller ends its user context (RfcCleanupContext) and when a connection ends.
  std::function<void(const Session&)> onCleanup;

  // The code page handlers read and write character data in (CHAR fields and STRING values):
  // what arrives in the wire's code page (attributes.codePage) is converted into it, and what
  // handlers leave is converted back, characters the wire's code page lacks substituted. Lengths
  // stay those of the interface: a CHAR field of n bytes holds n bytes of handler text. Empty:
  // handlers see the wire's bytes as they are.
  std::string handlerCodePage;

  // Logged-on connections at once.
  size_t maxConnections = 256;
  // Connections not yet logged on at once; when they are all taken, the oldest one of the
  // address holding the most makes room for a newcomer from an address holding fewer.
  size_t maxPendingConnections = 64;
  // Connections from one peer address, logged on or not.
  size_t maxConnectionsPerPeer = 128;
  // Time from accepting a connection to the end of its logon; a peer that takes longer is dropped.
  std::chrono::milliseconds handshakeTimeout{5000};
  // A logged-on connection that sends nothing for this long, with no call running, is closed;
  // zero: never.
  std::chrono::milliseconds idleTimeout{std::chrono::hours(1)};
  // The server's own trace of connections and calls (never secrets); empty: none. Called from
  // the connection threads, like every callback here; a callback that throws is traced and
  // counts as a refusal (or as no ticket).
  std::function<void(std::string_view line)> trace;
};

class RFC_SERVER_API Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();  // stops
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Registers (or replaces) a function module. Thread-safe; may be called while running.
  void addFunction(FunctionInterface iface, Handler handler);
  // Consulted for a function that is not registered: fills interface and handler and returns
  // true, or returns false; the caller then gets a system failure naming the function.
  using Resolver = std::function<bool(std::string_view name, FunctionInterface* iface, Handler* handler)>;
  void setResolver(Resolver resolver);

  // Binds and listens; throws std::runtime_error naming address and port, or the TLS file that
  // does not load, on failure.
  void start();
  uint16_t port() const;  // the bound port once started
  // Closes the listener and every connection (running handlers see their token cancelled)
  // and waits for their threads.
  void stop();

  size_t connectionCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A distinguished name ("CN=alice, O=Example", optionally behind "p:") in the form mappings of
// client certificates compare it: attribute types in upper case, attributes sorted, ", " between
// them. Empty when the text is no distinguished name.
RFC_SERVER_API std::string CanonicalSubject(std::string_view name);

// Answers which application server serves a system (R3NAME) and logon group (GROUP).
class RFC_SERVER_API MessageServer {
 public:
  MessageServer(std::string address = "127.0.0.1", uint16_t port = 0);
  ~MessageServer();
  MessageServer(const MessageServer&) = delete;
  MessageServer& operator=(const MessageServer&) = delete;

  // Adds an application server of systemName for group (group "" or "PUBLIC" serves
  // requests that name no group). Several servers of one group are handed out in turn.
  void addServer(std::string systemName, std::string group, std::string host, uint16_t port);
  void start();  // throws std::runtime_error on failure
  uint16_t port() const;
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace rfc

#endif
