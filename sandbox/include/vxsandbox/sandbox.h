// sandbox.h - the sandbox partner system: an RFC server over the repository, the users and the
// tickets of one configuration. Tests start it in process on an ephemeral port.
#ifndef VXSANDBOX_SANDBOX_H
#define VXSANDBOX_SANDBOX_H

#include <vxsandbox/config.h>
#include <vxsandbox/logon_throttle.h>
#include <vxsandbox/repository.h>
#include <vxsandbox/ticket.h>
#include <vxsandbox/users.h>

#include <rfc/server.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vxsandbox {

class OlapService;

struct SandboxOptions {
  std::string address = "127.0.0.1";
  int port = -1;                                     // -1: 3300 + the system number; 0: an ephemeral port
  std::function<void(std::string_view line)> trace;  // connections and calls, never secrets
  // Called with each call's view before its handler runs, from the connection's thread: lets a
  // test see what a caller sent. It must not keep the view.
  std::function<void(rfc::CallContext& call)> onCall;
};

// The outcome of a password check or change, the same for a logon and for the password
// modules; message is the text a refusal shows.
struct PasswordOutcome {
  enum class Kind { kAccepted, kMustChange, kWrongPassword, kLocked, kNewRefused, kNotStored };
  Kind kind = Kind::kWrongPassword;
  std::string message;
};

// A connection that has called a function module since it logged on.
struct LiveSession {
  uint64_t id = 0;
  std::string client;
  std::string user;
  std::string peer;
  std::string lastFunction;
  std::chrono::system_clock::time_point lastCall;
  int64_t calls = 0;
};

class Sandbox {
 public:
  // Loads the repository and the users the configuration names; throws LoadError.
  Sandbox(SandboxConfig config, SandboxOptions options = {});
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  void Start();  // throws std::runtime_error when it cannot listen
  void Stop();
  uint16_t port() const;
  const std::string& address() const { return options_.address; }
  size_t connectionCount() const { return server_ ? server_->connectionCount() : 0; }
  static constexpr size_t kMaxConnections = 256;

  const SandboxConfig& config() const { return config_; }
  const Repository& repository() const { return *repository_; }
  UserStore& users() { return *users_; }
  const TicketService& tickets() const { return tickets_; }
  OlapService& olap() { return *olap_; }

  // Checks a user's password: an unknown user and a wrong password give the same outcome, and
  // only the right password learns that the user is locked.
  PasswordOutcome CheckPassword(const std::string& client, const std::string& user, std::string_view password) const;
  // Checks the old password, then the rules for the new one (at least 8 characters, not the
  // old one), then stores its hash (in the users file when the configuration says so).
  PasswordOutcome ChangePassword(const std::string& client, const std::string& user, std::string_view oldPassword,
                                 std::string_view newPassword);
  // The sessions that have made a call, oldest first.
  std::vector<LiveSession> sessions() const;
  // A line for the sandbox's trace (nothing when it has none); never a secret.
  void Trace(std::string_view line) const;

 private:
  rfc::FunctionInterface InterfaceOf(const FunctionModule& fm) const;
  void RegisterFunctions();
  rfc::LogonDecision Logon(const rfc::LogonRequest& request) const;
  rfc::LogonDecision TicketLogon(const rfc::LogonRequest& request) const;
  rfc::LogonDecision CertificateLogon(const std::string& client, const std::string& user, const std::string& mapped,
                                      const std::string& subject) const;
  rfc::LogonDecision LogonPasswordChange(const rfc::LogonRequest& request, std::string_view newPassword);
  void NoteCall(const rfc::CallContext& call);

  SandboxConfig config_;
  SandboxOptions options_;
  std::unique_ptr<Repository> repository_;
  std::unique_ptr<UserStore> users_;
  TicketService tickets_;
  mutable LogonThrottle throttle_;
  std::unique_ptr<OlapService> olap_;  // the model of repository/olap, datasets by session
  std::unique_ptr<rfc::Server> server_;
  mutable std::mutex sessionsMutex_;
  std::map<uint64_t, LiveSession> sessions_;
};

}  // namespace vxsandbox

#endif
