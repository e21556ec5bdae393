// users.h - the clients, users and roles of the sandbox, read from its users file.
#ifndef VXSANDBOX_USERS_H
#define VXSANDBOX_USERS_H

#include <vxsandbox/load_error.h>

#include <filesystem>
#include <map>
#include <memory>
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
  bool development = false;  // may run programs (RFC_ABAP_INSTALL_AND_RUN)
};

struct Role {
  std::string name;
  std::string text;
  std::map<std::string, std::string> texts;  // by two-letter language code, beside "text"
  bool j2ee = false;                         // a role of the Java stack
  std::string derivedFrom;                   // the role it is derived from, or ""
  std::vector<std::string> children;         // single roles of a composite role

  // The text in a language (ISO code), else the default text.
  const std::string& TextIn(const std::string& language) const;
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
  // Replaces a user's password hash and clears the initial flag. In memory only, unless
  // PersistPasswords is on: then the users file is rewritten first (the other members as they
  // were read) and nothing changes when that fails. False with why set: unknown user, or the
  // file could not be written.
  bool SetPassword(const std::string& client, const std::string& name, std::string hash, std::string* why = nullptr);
  // Password changes are written back to the file the store was read from.
  void PersistPasswords(bool on) { persist_ = on; }
  const Role* FindRole(const std::string& name) const;
  std::vector<User> Users(const std::string& client) const;
  const std::vector<Role>& roles() const { return roles_; }
  const std::vector<Client>& clients() const { return clients_; }

 private:
  struct Document;
  mutable std::mutex mutex_;
  std::filesystem::path file_;
  bool persist_ = false;
  std::shared_ptr<Document> document_;  // the file as read, for writing back
  std::vector<Client> clients_;
  std::vector<User> users_;
  std::vector<Role> roles_;
};

}  // namespace vxsandbox

#endif
