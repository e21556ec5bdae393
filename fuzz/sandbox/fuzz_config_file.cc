// The configuration file and the users file from arbitrary bytes: either loader accepts the
// text or throws LoadError naming the file for every problem; no other exception, no crash, and
// neither the ticket key nor a clear password ever appears in a message.
#include <vxsandbox/config.h>
#include <vxsandbox/users.h>

#include "fuzz_input_files.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

size_t Occurrences(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// Texts that must stay out of every message: the key and clear passwords, when the input holds
// each just once (a value written twice may rightly be quoted for its other use).
std::vector<std::string> Secrets(std::string_view text) {
  std::vector<std::string> secrets;
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return secrets;
  auto keep = [&](const nlohmann::json& v) {
    if (!v.is_string()) return;
    std::string s = v.get<std::string>();
    if (s.size() >= 8 && Occurrences(text, s) == 1) secrets.push_back(s);
  };
  if (doc.contains("ticket_key")) keep(doc["ticket_key"]);
  if (doc.contains("users") && doc["users"].is_array())
    for (const auto& u : doc["users"])
      if (u.is_object() && u.contains("password")) keep(u["password"]);
  return secrets;
}

void CheckRefusal(const vxsandbox::LoadError& e, const std::string& file, const std::vector<std::string>& secrets) {
  if (e.problems().empty()) std::abort();
  for (const vxsandbox::LoadProblem& p : e.problems())
    if (p.file != file || p.message.empty()) std::abort();
  std::string_view message = e.what();
  for (const std::string& s : secrets)
    if (message.find(s) != std::string_view::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::filesystem::path file = FuzzFolder::Get().Write("etc/sandbox.json", text);
  std::vector<std::string> secrets = Secrets(text);

  try {
    vxsandbox::SandboxConfig c = vxsandbox::SandboxConfig::Load(file);
    if (c.systemId.size() != 3 || c.ticketKey.size() < 16 || c.systemNumber.size() != 2) std::abort();
    if (c.usersFile.empty() || c.repository.empty()) std::abort();
  } catch (const vxsandbox::LoadError& e) {
    CheckRefusal(e, file.string(), secrets);
  }

  try {
    auto users = vxsandbox::UserStore::Load(file);
    for (const vxsandbox::Client& client : users->clients())
      for (const vxsandbox::User& u : users->Users(client.id))
        if (u.client != client.id || u.name.empty() || u.passwordHash.empty()) std::abort();
  } catch (const vxsandbox::LoadError& e) {
    CheckRefusal(e, file.string(), secrets);
  }
  return 0;
}
