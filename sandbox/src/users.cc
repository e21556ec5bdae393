/*
 * Loads clients, roles and users from a JSON file into a store, and changes passwords in memory
 * and, if asked, in that file. Load gathers problems from the whole document and throws them
 * together, so a store is returned only when there are none. Clients and roles are read before
 * users because each user is checked against them. After loading, mutex_ guards users_ and the
 * kept document; clients_ and roles_ are read without it, as Load fills them before handing the
 * store out.
 */
#include <vxsandbox/users.h>

#include <vxsandbox/password_hash.h>

#include <vxfiles/owner_files.h>

#include "json_reading.h"

#include <algorithm>

namespace vxsandbox {

// Keeps the parsed file so that SetPassword can write it back with the values it does not touch.
struct UserStore::Document {
  Json json;
};

std::unique_ptr<UserStore> UserStore::Load(const std::filesystem::path& file) {
  std::vector<LoadProblem> problems;
  // The reader reports into this vector, which Load also inspects directly.
  JsonReader r(file.string(), &problems);
  std::optional<Json> doc = r.Parse(file);
  // Without a parsed document there is nothing further to check, so this throws at once.
  if (!doc) throw LoadError(problems);
  auto store = std::make_unique<UserStore>();
  if (!r.IsObject(*doc, "")) throw LoadError(problems);
  r.OnlyKeys(*doc, {"clients", "users", "roles"}, "");
  if (const Json* clients = r.Array(*doc, "clients", "")) {
    for (size_t i = 0; i < clients->size(); ++i) {
      const Json& c = (*clients)[i];
      // Messages name an entry by its position, as in "client 2", until its id is known.
      std::string entry = "client " + std::to_string(i + 1);
      if (!r.IsObject(c, entry)) continue;
      r.OnlyKeys(c, {"client", "text"}, entry);
      auto id = r.String(c, "client", entry);
      if (!id) continue;
      entry = "client " + *id;
      if (id->size() != 3 || id->find_first_not_of("0123456789") != std::string::npos) {
        r.Problem(entry, "a client is three digits");
        continue;
      }
      // Compares with the entries accepted so far, so the first of two equal ids is kept and the
      // second reported.
      if (store->HasClient(*id)) {
        r.Problem(entry, "is defined twice");
        continue;
      }
      store->clients_.push_back({*id, r.String(c, "text", entry, false).value_or("")});
    }
  }
  if (const Json* roles = r.Array(*doc, "roles", "", false)) {
    for (size_t i = 0; i < roles->size(); ++i) {
      const Json& role = (*roles)[i];
      std::string entry = "role " + std::to_string(i + 1);
      if (!r.IsObject(role, entry)) continue;
      r.OnlyKeys(role, {"name", "text", "texts", "j2ee", "derived_from", "children"}, entry);
      auto name = r.String(role, "name", entry);
      if (!name) continue;
      if (!IsDictionaryName(*name)) {
        r.Problem("role " + *name, "the name must be 1 to 30 characters of A-Z, 0-9, _ and /");
        continue;
      }
      entry = "role " + *name;
      Role out{*name, r.String(role, "text", entry, false).value_or(""), {}, false, {}, {}};
      out.j2ee = r.Boolean(role, "j2ee", entry).value_or(false);
      out.derivedFrom = r.String(role, "derived_from", entry, false).value_or("");
      if (auto texts = role.find("texts"); texts != role.end()) {
        if (!texts->is_object())
          r.Problem(entry, "\"texts\" maps two-letter language codes to texts");
        else
          for (auto it = texts->begin(); it != texts->end(); ++it) {
            // The size is counted in bytes. A bad pair is reported and the others are still read.
            if (it.key().size() != 2 || !it->is_string())
              r.Problem(entry, "\"texts\" maps two-letter language codes to texts");
            else
              out.texts[it.key()] = it->get<std::string>();
          }
      }
      if (const Json* children = r.Array(role, "children", entry, false))
        for (const Json& c : *children) {
          if (c.is_string())
            out.children.push_back(c.get<std::string>());
          else
            r.Problem(entry, "a child role must be a text");
        }
      store->roles_.push_back(std::move(out));
    }
    // Derived and composite roles name roles of the file.
    for (const Role& role : store->roles_) {
      // Runs after all roles are stored, so a role may name one listed further down. A role
      // dropped above for a bad name also causes a problem in each role that names it.
      auto known = [&](const std::string& n) { return store->FindRole(n) != nullptr; };
      if (!role.derivedFrom.empty() && !known(role.derivedFrom))
        r.Problem("role " + role.name, "is derived from " + role.derivedFrom + ", which is not listed under \"roles\"");
      for (const std::string& c : role.children)
        if (!known(c)) r.Problem("role " + role.name, "the child role " + c + " is not listed under \"roles\"");
    }
  }
  if (const Json* users = r.Array(*doc, "users", "")) {
    for (size_t i = 0; i < users->size(); ++i) {
      const Json& u = (*users)[i];
      std::string entry = "user " + std::to_string(i + 1);
      if (!r.IsObject(u, entry)) continue;
      r.OnlyKeys(u,
                 {"client", "name", "password_hash", "password", "language", "locked", "initial_password", "first_name",
                  "last_name", "roles", "development"},
                 entry);
      User user;
      auto client = r.String(u, "client", entry);
      auto name = r.String(u, "name", entry);
      if (!client || !name) continue;
      entry = "user " + *client + "/" + *name;
      // Turned off by a failed check instead of leaving the loop, so that the remaining checks
      // still run and one load shows all problems of the user.
      bool ok = true;
      if (u.contains("password")) {
        // Clear passwords are refused outright, and never echoed.
        r.Problem(entry, "holds a clear \"password\"; store a \"password_hash\" made by vxsandbox hash-password");
        ok = false;
      }
      if (!store->HasClient(*client)) {
        r.Problem(entry, "the client " + *client + " is not listed under \"clients\"");
        ok = false;
      }
      // The name check alone would admit up to 30 characters, so the shorter limit for users is
      // tested separately.
      if (name->empty() || name->size() > 12 || !IsDictionaryName(*name)) {
        r.Problem(entry, "a user name is 1 to 12 characters of A-Z, 0-9, _ and /");
        ok = false;
      }
      // CheckPasswordHash returns an empty text for an acceptable hash and otherwise the reason,
      // which completes the message.
      auto hash = r.String(u, "password_hash", entry);
      if (!hash)
        ok = false;
      else if (std::string why = CheckPasswordHash(*hash); !why.empty()) {
        r.Problem(entry, "the password hash " + why);
        ok = false;
      }
      auto language = r.String(u, "language", entry, false).value_or("EN");
      if (language.size() != 2) {
        r.Problem(entry, "the language is a two-letter code");
        ok = false;
      }
      // Only client and name together must be unique; the same name may occur in two clients.
      if (store->Find(*client, *name)) {
        r.Problem(entry, "is defined twice");
        ok = false;
      }
      if (const Json* roles = r.Array(u, "roles", entry, false)) {
        for (const Json& role : *roles) {
          if (!role.is_string()) {
            r.Problem(entry, "a role must be a text");
            ok = false;
            continue;
          }
          std::string rn = role.get<std::string>();
          auto known =
              std::find_if(store->roles_.begin(), store->roles_.end(), [&](const Role& x) { return x.name == rn; });
          if (known == store->roles_.end()) {
            r.Problem(entry, "the role " + rn + " is not listed under \"roles\"");
            ok = false;
            continue;
          }
          user.roles.push_back(rn);
        }
      }
      // Read before the entry is judged, so that each of its problems is reported.
      size_t before = problems.size();
      user.locked = r.Boolean(u, "locked", entry).value_or(false);
      user.initialPassword = r.Boolean(u, "initial_password", entry).value_or(false);
      user.firstName = r.String(u, "first_name", entry, false).value_or("");
      user.lastName = r.String(u, "last_name", entry, false).value_or("");
      user.development = r.Boolean(u, "development", entry).value_or(false);
      // The readers just above report to problems without touching ok, so a grown count is how
      // their failures are noticed.
      if (!ok || problems.size() != before) continue;
      user.client = *client;
      user.name = *name;
      user.passwordHash = *hash;
      user.language = language;
      store->users_.push_back(std::move(user));
    }
  }
  // Skipped entries never lead to a partly filled store, because a single problem anywhere ends
  // here.
  if (!problems.empty()) throw LoadError(problems);
  store->file_ = file;
  // The document is moved only now, when no pointer into it is used any more.
  store->document_ = std::make_shared<Document>(Document{std::move(*doc)});
  return store;
}

// Falls back to the plain text if the language has none. The reference is valid only as long as
// the role.
const std::string& Role::TextIn(const std::string& language) const {
  auto it = texts.find(language);
  return it == texts.end() ? text : it->second;
}

// The pointer leads into roles_ and would dangle if that vector grew, so Load calls this only
// after its last role is added.
const Role* UserStore::FindRole(const std::string& name) const {
  for (const Role& r : roles_)
    if (r.name == name) return &r;
  return nullptr;
}

bool UserStore::HasClient(const std::string& client) const {
  return std::any_of(clients_.begin(), clients_.end(), [&](const Client& c) { return c.id == client; });
}

// Returns a copy made under the lock. A later SetPassword does not show in it, so callers must ask
// again to see a new hash.
std::optional<User> UserStore::Find(const std::string& client, const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const User& u : users_)
    if (u.client == client && u.name == name) return u;
  return std::nullopt;
}

// The hash is stored as given and must be one that CheckPasswordHash accepts, or the next Load of
// a saved file will fail. The lock is held during the file write too, so two changes cannot start
// from the same document and lose one of them. If writing fails, the user in memory keeps the old
// hash.
bool UserStore::SetPassword(const std::string& client, const std::string& name, std::string hash, std::string* why) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto u =
      std::find_if(users_.begin(), users_.end(), [&](const User& x) { return x.client == client && x.name == name; });
  if (u == users_.end()) {
    if (why) *why = "user " + name + " does not exist in client " + client;
    return false;
  }
  // Otherwise the change lives in memory only and is gone after the next Load.
  if (persist_ && document_) {
    // The entry as read is changed in a copy, which replaces the file whole; the store keeps
    // the copy only once it is written.
    Json doc = document_->json;
    // Load has established that each entry is an object with text for client and name, which these
    // lookups rely on.
    for (Json& entry : doc["users"])
      if (entry.value("client", "") == client && entry.value("name", "") == name) {
        entry["password_hash"] = hash;
        // Load reads a missing flag as false, so erasing it matches the value set in memory below.
        entry.erase("initial_password");
      }
    std::string failure;
    if (!vxfiles::ReplaceFileContents(file_.string(), doc.dump(2) + "\n", &failure)) {
      if (why) *why = failure;
      return false;
    }
    document_->json = std::move(doc);
  }
  // Moved only here, because the loop above still needs to copy the hash.
  u->passwordHash = std::move(hash);
  u->initialPassword = false;
  return true;
}

// Copies the users in file order; an unknown client gives an empty list, not an error.
std::vector<User> UserStore::Users(const std::string& client) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<User> out;
  for (const User& u : users_)
    if (u.client == client) out.push_back(u);
  return out;
}

}  // namespace vxsandbox
