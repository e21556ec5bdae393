/*
 * Runs the sandbox system: it loads repository, users and OLAP model, puts an rfc::Server in front
 * of them and answers its callbacks. Start fills the server options, registers a handler for each
 * function module of the repository and only then starts serving. A connection first passes one of
 * the logon callbacks, which decide by password, certificate or ticket; after that each call goes
 * through NoteCall and the onCall hook to its handler. The session table is shared between calls,
 * cleanup and sessions(), so it is touched only under sessionsMutex_.
 */
#include <vxsandbox/sandbox.h>

#include <vxsandbox/password_hash.h>

#include "handlers.h"
#include "olap_service.h"

#include <stdexcept>

namespace vxsandbox {

namespace {

// One text for an unknown user and a wrong password, so that a refusal tells neither.
constexpr char kBadCredentials[] = "Name or password is incorrect (repeat logon)";
// Checked against when the user does not exist, so that both refusals take equally long.
const std::string& DummyHash() {
  // Hashed once, on first use. Later calls return the same string, so a logon with an unknown user
  // costs one verification and not an extra hashing.
  static const std::string hash = HashPassword("no such user");
  return hash;
}

// "host" of a peer named "host:port".
std::string PeerAddress(const std::string& peer) {
  // The last colon is the one before the port, so an IPv6 peer keeps its own colons: "::1:4711"
  // gives "::1".
  const size_t colon = peer.rfind(':');
  return colon == std::string::npos ? peer : peer.substr(0, colon);
}

bool IsLoopback(const std::string& address) {
  // A test on the text alone, without resolving names: a peer given as "localhost" does not count
  // as loopback. The last form is an IPv4 loopback address seen through an IPv6 socket.
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

// The key of the shipped sample configuration, which anybody can read.
bool IsSampleTicketKey(const std::string& key) {
  static const std::string sample =
      DecodeHex("25f75beb348592740c801ca38aac461cf158fc650894310127e16b5ff333ec41").value_or(std::string());
  return key == sample;
}

rfc::Direction DirectionOf(ParamClass cls) {
  switch (cls) {
    case ParamClass::kExport: return rfc::Direction::kExport;
    case ParamClass::kTables: return rfc::Direction::kTable;
    // The runtime has no changing direction: the value comes in and is not sent back.
    default: return rfc::Direction::kImport;
  }
}

}  // namespace

// The argument is moved into config_ first and the other members read config_, not the emptied
// argument. Members are initialised in the order of their declaration, so config_ has to stay
// declared before them.
Sandbox::Sandbox(SandboxConfig config, SandboxOptions options)
    : config_(std::move(config)),
      options_(std::move(options)),
      repository_(Repository::Load(config_.repository)),
      users_(UserStore::Load(config_.usersFile)),
      tickets_(config_.ticketKey, config_.systemId, config_.ticketLifetime),
      throttle_(ThrottleSettings{config_.logonFailuresBeforeLock, std::chrono::seconds(1), config_.logonUserLockMax,
                                 std::chrono::minutes(5)}),
      olap_(std::make_unique<OlapService>(OlapModel::Load(config_.repository / "olap"))) {
  users_->PersistPasswords(config_.persistPasswords);
}

// The server's callbacks and handlers capture this, so the server must be stopped before the
// members they use are destroyed.
Sandbox::~Sandbox() { Stop(); }

// Translates a repository definition into the interface the server announces. The configured
// release picks the layout of a structured parameter, and this happens once, at registration.
rfc::FunctionInterface Sandbox::InterfaceOf(const FunctionModule& fm) const {
  rfc::FunctionInterface iface;
  iface.name = fm.name;
  int release = ReleaseNumber(config_.release);
  for (const ParamDef& p : fm.params) {
    // Exceptions stand among the parameters in the repository but form a list of their own in the
    // interface, by name only.
    if (p.cls == ParamClass::kException) {
      iface.exceptions.push_back(p.name);
      continue;
    }
    rfc::Parameter rp;
    rp.name = p.name;
    rp.direction = DirectionOf(p.cls);
    rp.optional = p.optional;
    rp.defaultValue = p.defaultValue;
    rp.description = p.text;
    if (const Structure* s = p.StructureFor(release)) {
      rp.layout = s->layout();
      rp.length = s->layout()->length();
    } else {
      rp.type = ToFieldType(p.abap);
      // An integer takes 4 bytes whatever length the definition states; the other elementary types
      // use their declared length.
      rp.length = p.abap == AbapType::kInt ? 4 : p.length;
      rp.decimals = p.decimals;
    }
    iface.parameters.push_back(std::move(rp));
  }
  return iface;
}

void Sandbox::RegisterFunctions() {
  std::map<std::string, rfc::Handler> handlers = BuiltinHandlers(*this);
  // A built-in handler without an interface in the repository could never be called, so it stops
  // the start here instead of going unnoticed.
  for (const auto& [name, handler] : handlers)
    if (!repository_->FindFunction(name))
      throw std::runtime_error("the repository has no interface for the function module " + name +
                               " that the sandbox answers");
  for (const auto& [name, fm] : repository_->functions()) {
    auto h = handlers.find(name);
    // A built-in handler wins over an answer declared in the repository. A module with neither is
    // still registered, so that the caller gets a system failure naming it.
    rfc::Handler handler;
    if (h != handlers.end()) {
      handler = h->second;
    } else if (fm.answer) {
      handler = DeclaredAnswer(fm);
    } else {
      std::string text = "Function module " + name + " has no implementation in the sandbox system " + config_.systemId;
      handler = [text](rfc::CallContext&) { throw rfc::SystemFailure(text); };
    }
    // The call is noted before the handler runs, so calls that fail are counted too. If onCall
    // throws, the handler is not reached.
    server_->addFunction(InterfaceOf(fm), [this, handler = std::move(handler)](rfc::CallContext& ctx) {
      NoteCall(ctx);
      if (options_.onCall) options_.onCall(ctx);
      handler(ctx);
    });
  }
}

void Sandbox::NoteCall(const rfc::CallContext& call) {
  std::lock_guard<std::mutex> lock(sessionsMutex_);
  // The first call of a session creates its entry, so a session that has logged on but called
  // nothing is not listed. The cleanup callback in Start removes the entry.
  LiveSession& s = sessions_[call.session().id];
  s.id = call.session().id;
  s.client = call.session().client;
  s.user = call.session().user;
  s.peer = call.session().peer;
  s.lastFunction = call.function();
  s.lastCall = std::chrono::system_clock::now();
  ++s.calls;
}

// Returns copies, so the caller can read them without the lock while calls go on.
std::vector<LiveSession> Sandbox::sessions() const {
  std::lock_guard<std::mutex> lock(sessionsMutex_);
  std::vector<LiveSession> out;
  for (const auto& [id, s] : sessions_) out.push_back(s);
  return out;
}

void Sandbox::Trace(std::string_view line) const {
  if (options_.trace) options_.trace(line);
}

PasswordOutcome Sandbox::CheckPassword(const std::string& client, const std::string& user,
                                       std::string_view password) const {
  std::optional<User> u = users_->Find(client, user);
  // VerifyPassword stands first in the condition so that it also runs for an unknown user, against
  // the dummy hash. With u tested first, the unknown user would be refused noticeably faster.
  bool ok = VerifyPassword(password, u ? u->passwordHash : DummyHash()) && u;
  if (!ok) return {PasswordOutcome::Kind::kWrongPassword, kBadCredentials};
  // That a user is locked or has an initial password is told only to a caller who knew the
  // password.
  if (u->locked) return {PasswordOutcome::Kind::kLocked, "User is locked. Please notify the person responsible"};
  if (u->initialPassword) return {PasswordOutcome::Kind::kMustChange, "Choose a new password"};
  return {PasswordOutcome::Kind::kAccepted, ""};
}

PasswordOutcome Sandbox::ChangePassword(const std::string& client, const std::string& user,
                                        std::string_view oldPassword, std::string_view newPassword) {
  PasswordOutcome check = CheckPassword(client, user, oldPassword);
  // An initial password is enough to choose a new one, since that is the way out of kMustChange. A
  // wrong password or a locked user ends here with the result of the check.
  if (check.kind != PasswordOutcome::Kind::kAccepted && check.kind != PasswordOutcome::Kind::kMustChange) return check;
  if (newPassword.size() < 8)
    return {PasswordOutcome::Kind::kNewRefused, "The new password must have at least 8 characters"};
  if (newPassword == oldPassword)
    return {PasswordOutcome::Kind::kNewRefused, "The new password must differ from the old one"};
  std::string why;
  if (!users_->SetPassword(client, user, HashPassword(newPassword), &why)) {
    // The reason goes to the trace only; the caller gets a general text.
    Trace("password of " + client + "/" + user + " not stored: " + why);
    return {PasswordOutcome::Kind::kNotStored, "The new password could not be stored"};
  }
  return {PasswordOutcome::Kind::kAccepted, ""};
}

rfc::LogonDecision Sandbox::Logon(const rfc::LogonRequest& request) const {
  std::string client = NormalisedName(request.client);
  std::string user = NormalisedName(request.user);
  if (!users_->HasClient(client))
    return rfc::LogonDecision::Refuse("Client " + client + " is not available in this system");
  // A certificate counts only when no password was sent. One whose subject is not mapped to a user
  // falls through to the password check.
  if (!request.peerCertificate.empty() && request.password.empty()) {
    const auto& mapped = config_.tls.certificateUsers;
    if (auto it = mapped.find(rfc::CanonicalSubject(request.peerCertificate)); it != mapped.end())
      return CertificateLogon(client, user, it->second, request.peerCertificate);
  }
  // A throttled attempt is refused before the password is hashed.
  const std::string who = client + "/" + user;
  const std::string address = PeerAddress(request.peer);
  // The wait is in milliseconds and rounded up to full seconds: 1500 gives (1500 + 999) / 1000 =
  // 2, and 1 gives 1, so the message never says 0 seconds.
  if (const auto wait = throttle_.refusedFor(who, address); wait.count() > 0) {
    Trace("logon of " + who + " from " + address + " throttled");
    return rfc::LogonDecision::Refuse("Too many failed logons; try again in " +
                                      std::to_string((wait.count() + 999) / 1000) + " seconds");
  }
  PasswordOutcome check = CheckPassword(client, user, request.password);
  // A locked user with the right password counts neither as a failure nor as a success, so the
  // throttle keeps its state.
  if (check.kind == PasswordOutcome::Kind::kWrongPassword)
    throttle_.failed(who, address);
  else if (check.kind == PasswordOutcome::Kind::kAccepted || check.kind == PasswordOutcome::Kind::kMustChange)
    throttle_.succeeded(who, address);
  switch (check.kind) {
    case PasswordOutcome::Kind::kAccepted: return rfc::LogonDecision::Accept();
    case PasswordOutcome::Kind::kMustChange: return rfc::LogonDecision::PasswordInitial();
    default: return rfc::LogonDecision::Refuse(check.message);
  }
}

rfc::LogonDecision Sandbox::CertificateLogon(const std::string& client, const std::string& user,
                                             const std::string& mapped, const std::string& subject) const {
  // The logon may leave the user empty and take the one the certificate is mapped to; a different
  // name is refused, not replaced.
  if (!user.empty() && user != mapped)
    return rfc::LogonDecision::Refuse("The certificate of " + subject + " does not stand for user " + user);
  std::optional<User> u = users_->Find(client, mapped);
  if (!u) return rfc::LogonDecision::Refuse(kBadCredentials);
  if (u->locked) return rfc::LogonDecision::Refuse("User is locked. Please notify the person responsible");
  Trace("logon of " + client + "/" + mapped + " by the certificate of " + subject);
  rfc::LogonDecision d = rfc::LogonDecision::Accept();
  // The request may not have named the user, so the decision carries the identity the session
  // gets.
  d.user = mapped;
  d.client = client;
  return d;
}

rfc::LogonDecision Sandbox::TicketLogon(const rfc::LogonRequest& request) const {
  // Everybody has the sample key: tickets it signs are good only between programs of this machine.
  if (IsSampleTicketKey(config_.ticketKey) && !IsLoopback(PeerAddress(request.peer)))
    return rfc::LogonDecision::Refuse(
        "The logon ticket is not valid: tickets signed with the sample key are accepted only from this machine");
  std::string why;
  std::optional<TicketIdentity> id = tickets_.Verify(request.ticket, TicketService::Clock::now(), &why);
  if (!id) return rfc::LogonDecision::Refuse("The logon ticket is not valid: " + why);
  std::string client = NormalisedName(request.client);
  // An empty client in the request accepts the ticket's client; a client that is named must be the
  // same one.
  if (!client.empty() && client != id->client)
    return rfc::LogonDecision::Refuse("The logon ticket is not valid: issued for another client");
  // The ticket proves only who it was issued to. The user is looked up again because it may have
  // been deleted or locked since.
  std::optional<User> u = users_->Find(id->client, id->user);
  if (!u) return rfc::LogonDecision::Refuse("The logon ticket is not valid: its user no longer exists");
  if (u->locked) return rfc::LogonDecision::Refuse("User is locked. Please notify the person responsible");
  // A ticket never stands in for a password that must be changed.
  if (u->initialPassword)
    return rfc::LogonDecision::Refuse("The password of user " + id->user + " must be changed; log on with it first");
  rfc::LogonDecision d = rfc::LogonDecision::Accept();
  d.user = id->user;
  d.client = id->client;
  return d;
}

rfc::LogonDecision Sandbox::LogonPasswordChange(const rfc::LogonRequest& request, std::string_view newPassword) {
  std::string client = NormalisedName(request.client);
  if (!users_->HasClient(client))
    return rfc::LogonDecision::Refuse("Client " + client + " is not available in this system");
  PasswordOutcome change = ChangePassword(client, NormalisedName(request.user), request.password, newPassword);
  if (change.kind != PasswordOutcome::Kind::kAccepted) return rfc::LogonDecision::Refuse(change.message);
  return rfc::LogonDecision::Accept();
}

void Sandbox::Start() {
  if (server_) return;
  rfc::ServerOptions o;
  o.address = options_.address;
  // A negative port means the usual one for the system number: "05" gives 3300 + 5 = 3305.
  // std::stoi throws if the number does not begin with digits.
  int port = options_.port < 0 ? 3300 + std::stoi(config_.systemNumber) : options_.port;
  o.port = static_cast<uint16_t>(port);
  o.attributes.systemId = config_.systemId;
  o.attributes.systemNumber = config_.systemNumber;
  o.attributes.host = config_.host;
  o.attributes.release = config_.release;
  o.attributes.kernelRelease = config_.kernelRelease;
  o.attributes.codePage = config_.codePage;
  o.attributes.bytesPerChar = config_.unicode ? 2 : 1;
  o.tls.certificateFile = config_.tls.certificate.string();
  o.tls.keyFile = config_.tls.key.string();
  o.tls.clientCaFile = config_.tls.clientCa.string();
  o.tls.required = config_.tls.required;
  // The repository, users and handlers keep their texts in UTF-8; the wire speaks code_page.
  o.handlerCodePage = "4110";
  o.onLogon = [this](const rfc::LogonRequest& r) { return Logon(r); };
  o.onTicketLogon = [this](const rfc::LogonRequest& r) { return TicketLogon(r); };
  o.onPasswordChange = [this](const rfc::LogonRequest& r, std::string_view p) { return LogonPasswordChange(r, p); };
  o.onIssueTicket = [this](const rfc::Session& s) { return tickets_.Issue(s.user, s.client); };
  o.trace = options_.trace;
  o.onCleanup = [this](const rfc::Session& session) {
    {
      std::lock_guard<std::mutex> lock(sessionsMutex_);
      sessions_.erase(session.id);
    }
    // Called after the braces have released sessionsMutex_, so the OLAP service never runs under
    // that lock.
    olap_->EndSession(session.id);
  };
  o.maxConnections = kMaxConnections;
  o.idleTimeout = config_.idleTimeout;
  o.handshakeTimeout = config_.handshakeTimeout;
  server_ = std::make_unique<rfc::Server>(std::move(o));
  try {
    // Handlers are registered before the server starts, so no client can meet a half-filled
    // function list.
    RegisterFunctions();
    server_->start();
  } catch (...) {
    // Not started: a later Start() tries again instead of taking the half-built server for a
    // running one.
    server_.reset();
    throw;
  }
}

void Sandbox::Stop() {
  if (!server_) return;
  server_->stop();
  // An empty server_ is the mark of a stopped sandbox: port() returns 0, another Stop() does
  // nothing and Start() builds a new server.
  server_.reset();
}

uint16_t Sandbox::port() const { return server_ ? server_->port() : 0; }

}  // namespace vxsandbox
