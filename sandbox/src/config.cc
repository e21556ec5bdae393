/*
 * Reads the sandbox's JSON configuration into a SandboxConfig and finds the default file to read.
 * Load tests the members one after another and gathers what is wrong in one shared list, so that a
 * single run can report several bad entries; it gives up early only when the file does not parse
 * or is not an object. A value that fails its test is not stored, and a non-empty list ends in a
 * LoadError instead of a half-filled configuration. File names in it are taken relative to the
 * configuration file's folder, not the working directory.
 */
#include <vxsandbox/config.h>

#include <vxsandbox/ticket.h>

#include "json_reading.h"

#include <rfc/server.h>

#include <cctype>

#ifndef VXSANDBOX_SOURCE_CONFIG
#define VXSANDBOX_SOURCE_CONFIG ""
#endif

namespace vxsandbox {

namespace {

// Both bounds are inclusive. Digits are compared directly, so the locale plays no part.
bool Digits(const std::string& s, size_t min, size_t max) {
  if (s.size() < min || s.size() > max) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A file the "tls" member names: it must be there; a key must be its owner's alone.
bool TlsFile(JsonReader& r, const Json& tls, const char* key, const std::filesystem::path& base,
             std::filesystem::path* out, bool secret) {
  const std::string entry = std::string("tls.") + key;
  auto name = r.String(tls, key, entry);
  if (!name) return false;
  if (name->empty()) {
    r.Problem(entry, "must name a file");
    return false;
  }
  // An absolute name replaces base, a relative one goes below it: "../keys/server.pem" with base
  // /etc/sandbox becomes /etc/keys/server.pem.
  const std::filesystem::path file = (base / *name).lexically_normal();
  std::error_code ec;
  // symlink_status does not follow links, so a link is refused even when it leads to a regular
  // file, and the permissions tested below are those of the entry itself.
  const auto status = std::filesystem::symlink_status(file, ec);
  if (ec || !std::filesystem::is_regular_file(status)) {
    r.Problem(entry, "\"" + file.string() + "\" is no regular file");
    return false;
  }
  using std::filesystem::perms;
  // One bit for group or others is enough to refuse a key, be it read, write or execute: 0640
  // fails, 0600 and 0400 pass.
  if (secret && (status.permissions() & (perms::group_all | perms::others_all)) != perms::none) {
    r.Problem(entry, "\"" + file.string() + "\" may be read by others than its owner (chmod 600 it)");
    return false;
  }
  *out = file;
  return true;
}

// The results of TlsFile are not looked at: a path is stored only after its checks passed, and the
// problems recorded in r stop the load later. certificate and key are read whenever there is a
// "tls" member, client_ca only when it is named.
void ReadTls(JsonReader& r, const Json& tls, const std::filesystem::path& base, SandboxTls* out) {
  if (!r.IsObject(tls, "tls")) return;
  r.OnlyKeys(tls, {"certificate", "key", "client_ca", "required", "certificate_users"}, "tls");
  TlsFile(r, tls, "certificate", base, &out->certificate, false);
  TlsFile(r, tls, "key", base, &out->key, true);
  if (tls.contains("client_ca")) TlsFile(r, tls, "client_ca", base, &out->clientCa, false);
  if (tls.contains("required")) {
    if (auto required = r.Boolean(tls, "required", "tls.required")) out->required = *required;
  }
  if (!tls.contains("certificate_users")) return;
  const Json& users = tls["certificate_users"];
  if (!r.IsObject(users, "tls.certificate_users")) return;
  if (!tls.contains("client_ca"))
    r.Problem("tls.certificate_users", "needs \"client_ca\": without it no client certificate is asked for");
  for (const auto& [subject, user] : users.items()) {
    const std::string entry = "tls.certificate_users." + subject;
    // The map is keyed by the canonical form, so two spellings of one subject meet in the same
    // entry.
    const std::string canonical = rfc::CanonicalSubject(subject);
    if (canonical.empty()) {
      r.Problem(entry, "\"" + subject + "\" is no distinguished name (\"CN=name, O=organisation\")");
      continue;
    }
    // is_string comes first, so that the text is only taken from a value that is one.
    if (!user.is_string() || user.get<std::string>().empty() || user.get<std::string>().size() > 12) {
      r.Problem(entry, "must be a user name of 1 to 12 characters");
      continue;
    }
    std::string name = user.get<std::string>();
    // User names are stored in upper case. The cast matters because toupper is undefined for a
    // negative char.
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // emplace keeps the first mapping when the canonical subject is already there; the second is
    // only reported.
    if (!out->certificateUsers.emplace(canonical, name).second) r.Problem(entry, "the same subject is mapped twice");
  }
}

}  // namespace

SandboxConfig SandboxConfig::Load(const std::filesystem::path& file) {
  std::vector<LoadProblem> problems;
  JsonReader r(file.string(), &problems);
  std::optional<Json> doc = r.Parse(file);
  if (!doc) throw LoadError(problems);
  SandboxConfig c;
  c.file = file;
  if (!r.IsObject(*doc, "")) throw LoadError(problems);
  const Json& j = *doc;
  r.OnlyKeys(j,
             {"system_id", "system_number", "release", "kernel_release", "host", "unicode", "code_page", "users_file",
              "repository", "ticket_key", "ticket_lifetime_seconds", "persist_passwords", "idle_timeout_seconds",
              "handshake_timeout_seconds", "logon_failures_before_lock", "logon_user_lock_max_seconds", "tls"},
             "");
  // Reads one text member, with key serving both as the lookup and as the label of a problem. When
  // the text is absent or fails check, *out keeps the value it had.
  auto member = [&](const char* key, auto check, const char* what, std::string* out) {
    auto v = r.String(j, key, key);
    if (!v) return;
    if (!check(*v))
      r.Problem(key, std::string("\"") + *v + "\" is not " + what);
    else
      *out = *v;
  };
  member(
      "system_id",
      [](const std::string& s) {
        // "A01" passes; "1AB", "a01" and "AB" do not.
        if (s.size() != 3 || !std::isupper(static_cast<unsigned char>(s[0]))) return false;
        for (char ch : s)
          if (!std::isupper(static_cast<unsigned char>(ch)) && !std::isdigit(static_cast<unsigned char>(ch)))
            return false;
        return true;
      },
      "three upper-case letters or digits beginning with a letter", &c.systemId);
  // Without this member the default number stands, hence the test before member is called.
  if (j.contains("system_number"))
    member(
        "system_number", [](const std::string& s) { return Digits(s, 2, 2); }, "two digits", &c.systemNumber);
  member(
      "release", [](const std::string& s) { return Digits(s, 1, 4); }, "a release of up to four digits", &c.release);
  member(
      "kernel_release", [](const std::string& s) { return Digits(s, 1, 4); }, "a release of up to four digits",
      &c.kernelRelease);
  member(
      "host",
      [](const std::string& s) {
        if (s.empty() || s.size() > 32) return false;
        for (char ch : s)
          if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '.' && ch != '_') return false;
        return true;
      },
      "a host name of up to 32 characters", &c.host);
  // There is no silent default for unicode: leaving it out is recorded as a problem.
  if (auto u = r.Boolean(j, "unicode", "unicode"))
    c.unicode = *u;
  else if (!j.contains("unicode"))
    r.Problem("unicode", "\"unicode\" is missing");
  member(
      "code_page", [](const std::string& s) { return Digits(s, 4, 4); }, "a code page of four digits", &c.codePage);
  std::filesystem::path base = file.parent_path();
  std::string path;
  member(
      "users_file", [](const std::string& s) { return !s.empty(); }, "a file name", &path);
  if (!path.empty()) c.usersFile = (base / path).lexically_normal();
  // path is used for both members; without clearing it, a bad "repository" would take over the
  // users file's path.
  path.clear();
  member(
      "repository", [](const std::string& s) { return !s.empty(); }, "a folder name", &path);
  if (!path.empty()) c.repository = (base / path).lexically_normal();
  if (auto key = r.String(j, "ticket_key", "ticket_key")) {
    // The length is tested on the decoded bytes, two digits to a byte, so 32 digits just reach the
    // 16 bytes that TicketService asks for.
    auto bytes = DecodeHex(*key);
    // The key itself never appears in a message.
    if (!bytes)
      r.Problem("ticket_key", "must be hexadecimal digits");
    else if (bytes->size() < 16)
      r.Problem("ticket_key", "must have at least 32 hexadecimal digits (16 bytes)");
    else
      c.ticketKey = *bytes;
  }
  if (auto life = r.Integer(j, "ticket_lifetime_seconds", "ticket_lifetime_seconds")) {
    if (*life < 1 || *life > 7 * 24 * 3600)
      r.Problem("ticket_lifetime_seconds", "must be 1 to 604800 seconds");
    else
      c.ticketLifetime = std::chrono::seconds(*life);
  }
  // Reads an optional time span with inclusive bounds; an absent member leaves the default. The
  // idle timeout may be 0, the other two start at 1.
  auto seconds = [&](const char* key, long long min, long long max, std::chrono::seconds* out) {
    if (!j.contains(key)) return;
    if (auto v = r.Integer(j, key, key)) {
      if (*v < min || *v > max)
        r.Problem(key, "must be " + std::to_string(min) + " to " + std::to_string(max) + " seconds");
      else
        *out = std::chrono::seconds(*v);
    }
  };
  seconds("idle_timeout_seconds", 0, 7 * 24 * 3600, &c.idleTimeout);
  seconds("handshake_timeout_seconds", 1, 300, &c.handshakeTimeout);
  seconds("logon_user_lock_max_seconds", 1, 3600, &c.logonUserLockMax);
  if (j.contains("logon_failures_before_lock")) {
    if (auto n = r.Integer(j, "logon_failures_before_lock", "logon_failures_before_lock")) {
      // The range is tested on the wide integer, before the cast to int could cut anything off.
      if (*n < 1 || *n > 100)
        r.Problem("logon_failures_before_lock", "must be 1 to 100");
      else
        c.logonFailuresBeforeLock = static_cast<int>(*n);
    }
  }
  if (auto persist = r.Boolean(j, "persist_passwords", "persist_passwords")) c.persistPasswords = *persist;
  if (j.contains("tls")) ReadTls(r, j["tls"], base, &c.tls);
  if (!problems.empty()) throw LoadError(problems);
  return c;
}

// Tries the installed file first, then the path set at build time, and returns the first that is a
// regular file. For /opt/app/bin/tool the search starts from /opt/app, two levels up.
std::optional<std::filesystem::path> FindDefaultConfig(const std::filesystem::path& executable) {
  std::error_code ec;
  std::vector<std::filesystem::path> candidates;
  if (!executable.empty()) {
    // Resolving links makes a linked executable find the files beside its real place; if that
    // fails, the path is used as given.
    std::filesystem::path exe = std::filesystem::weakly_canonical(executable, ec);
    if (ec) exe = executable;
    candidates.push_back(exe.parent_path().parent_path() / "share" / "vorlinkex" / "sandbox" / "config" /
                         "sandbox.json");
  }
  if (*VXSANDBOX_SOURCE_CONFIG) candidates.emplace_back(VXSANDBOX_SOURCE_CONFIG);
  for (const auto& c : candidates)
    if (std::filesystem::is_regular_file(c, ec)) return c;
  return std::nullopt;
}

}  // namespace vxsandbox
