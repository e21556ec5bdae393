// sandbox.h - the sandbox partner system: an RFC server over the repository, the users and the
// tickets of one configuration. Tests start it in process on an ephemeral port.
#ifndef VXSANDBOX_SANDBOX_H
#define VXSANDBOX_SANDBOX_H

#include <vxsandbox/config.h>
#include <vxsandbox/repository.h>
#include <vxsandbox/ticket.h>
#include <vxsandbox/users.h>

#include <rfc/server.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vxsandbox {

class OlapService;

struct SandboxOptions {
  std::string address = "127.0.0.1";
  int port = -1;  // -1: 3300 + the system number; 0: an ephemeral port
  std::function<void(std::string_view line)> trace;  // connections and calls, never secrets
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

 private:
  rfc::FunctionInterface InterfaceOf(const FunctionModule& fm) const;
  void RegisterFunctions();
  rfc::LogonDecision Logon(const rfc::LogonRequest& request) const;
  rfc::LogonDecision TicketLogon(const rfc::LogonRequest& request) const;
  rfc::LogonDecision ChangePassword(const rfc::LogonRequest& request, std::string_view newPassword);

  SandboxConfig config_;
  SandboxOptions options_;
  std::unique_ptr<Repository> repository_;
  std::unique_ptr<UserStore> users_;
  TicketService tickets_;
  std::unique_ptr<OlapService> olap_;  // the model of repository/olap, datasets by session
  std::unique_ptr<rfc::Server> server_;
};

}  // namespace vxsandbox

#endif
