// users.h - the clients, users and roles of the sandbox, read from its users file.
#ifndef VXSANDBOX_USERS_H
#define VXSANDBOX_USERS_H

#include <vxsandbox/load_error.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vxsandbox {

struct User {
  std::string client;
  std::string name;
  std::string passwordHash;
  std::string language;  // two-letter ISO code, "EN"
  bool locked = false;
  bool initialPassword = false;  // must be changed at the next logon
  std::string firstName;
  std::string lastName;
  std::vector<std::string> roles;
};

struct Role {
  std::string name;
  std::string text;
};

struct Client {
  std::string id;  // three digits
  std::string text;
};

class UserStore {
 public:
  // Throws LoadError naming every bad entry.
  static std::unique_ptr<UserStore> Load(const std::filesystem::path& file);

  bool HasClient(const std::string& client) const;
  std::optional<User> Find(const std::string& client, const std::string& name) const;
  // Replaces a user's password hash and clears the initial flag (kept in memory only).
  bool SetPassword(const std::string& client, const std::string& name, std::string hash);
  std::vector<User> Users(const std::string& client) const;
  const std::vector<Role>& roles() const { return roles_; }
  const std::vector<Client>& clients() const { return clients_; }

 private:
  mutable std::mutex mutex_;
  std::vector<Client> clients_;
  std::vector<User> users_;
  std::vector<Role> roles_;
};

}  // namespace vxsandbox

#endif
