// config.h - the sandbox's configuration file and where the default one is found.
#ifndef VXSANDBOX_CONFIG_H
#define VXSANDBOX_CONFIG_H

#include <vxsandbox/load_error.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vxsandbox {

// TLS for the sandbox's connections ("tls" in the file); no certificate: clear connections only.
struct SandboxTls {
  std::filesystem::path certificate;  // PEM, resolved against the configuration file's folder
  std::filesystem::path key;          // unencrypted PEM key, readable by its owner only
  std::filesystem::path clientCa;     // demand client certificates issued by these; empty: none
  bool required = false;              // refuse clear connections
  // Client certificate subjects (in rfc::CanonicalSubject form) and the user each logs on as
  // without a password.
  std::map<std::string, std::string> certificateUsers;
};

struct SandboxConfig {
  std::filesystem::path file;        // the file it was read from
  std::string systemId;              // three characters, "SBX"
  std::string systemNumber = "00";   // two digits; the port is 3300 + this unless told otherwise
  std::string release;               // "740"
  std::string kernelRelease;         // "753"
  std::string host;                  // the host name the system reports
  bool unicode = false;              // character lengths in two-byte form
  std::string codePage;              // SAP code page, four digits
  std::filesystem::path usersFile;   // resolved against the configuration file's folder
  std::filesystem::path repository;  // likewise
  std::string ticketKey;             // the key's bytes (hexadecimal in the file)
  std::chrono::seconds ticketLifetime{28800};
  // A logged-on connection idle this long is closed (0: never); hello and logon must be done
  // within the handshake timeout.
  std::chrono::seconds idleTimeout{3600};
  std::chrono::seconds handshakeTimeout{5};
  // Wrong passwords for one user from one address before logons are refused for a while, and
  // the longest such refusal of one user.
  int logonFailuresBeforeLock = 5;
  std::chrono::seconds logonUserLockMax{30};
  bool persistPasswords = false;  // password changes rewrite the users file (else memory only)
  SandboxTls tls;

  // Reads and checks a configuration file; throws LoadError naming every bad member.
  static SandboxConfig Load(const std::filesystem::path& file);
};

// The configuration used when none is named: the installed one beside the program
// (<prefix>/share/vorlinkex/sandbox/config/sandbox.json), else the source tree's.
std::optional<std::filesystem::path> FindDefaultConfig(const std::filesystem::path& executable);

}  // namespace vxsandbox

#endif
