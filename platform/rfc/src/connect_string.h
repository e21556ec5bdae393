// Connect strings: blank-separated KEY=value pairs, parsed once into a checked table of keys.
//
// Grammar: pairs are separated by blanks (space, tab, CR, LF). A key is letters, digits and
// '_', not case-sensitive, and must be one of the table's. A value runs to the next blank, or
// is written in double quotes, a quote inside doubled ("a ""b"" c"), so that any value - a
// password with blanks - travels intact. An empty value (MSHOST=) is allowed. A key given
// twice, an unknown key or a malformed pair fails with a message that names the key; no
// message ever holds the value of PASSWD or MYSAPSSO2. After an unquoted secret, an upper-case
// KEY= is taken for a key and named; anything else there may be the secret's rest and is not.
//
// DEST=name takes the destination's keys from an ini file (RFC_INI, default saprfc.ini in the
// working directory) for every key the string itself does not give.
#ifndef VXRFC_SRC_CONNECT_STRING_H
#define VXRFC_SRC_CONNECT_STRING_H

#include <bitset>
#include <string>
#include <string_view>

namespace vxrfc {

// The keys, in the order of the runtime's trace.
enum class ConnectKey {
  kType,
  kDest,
  kAsHost,
  kSysNr,
  kGwHost,
  kGwServ,
  kMsHost,
  kMsServ,
  kR3Name,
  kGroup,
  kClient,
  kUser,
  kPasswd,
  kMySapSso2,
  kLang,
  kCodePage,
  kPcs,
  kLCheck,
  kGetSso2,
  kWanConn,
  kTrace,
  kAbapDebug,
  kUseSapGui,
  kToUpper,
  kSncMode,
  kSncQop,
  kSncLib,
  kSncMyName,
  kSncPartnerName,
  kSncTrust,
  kSncCertDir,
  kReplyTimeout,
  kCount
};

// The key's name as written in connect strings (upper case).
const char* KeyName(ConnectKey key);

// Text that must not outlive its use in the clear: wiped when destroyed or replaced.
class Secret {
 public:
  Secret() = default;
  Secret(const Secret& o) : value_(o.value_) {}
  Secret& operator=(const Secret& o);
  ~Secret();
  void Assign(std::string_view text);
  const std::string& value() const { return value_; }
  bool empty() const { return value_.empty(); }

 private:
  void Wipe();
  std::string value_;
};

struct ConnectParams {
  // Target. ASHOST (with SYSNR) connects to port 3300 + SYSNR unless GWHOST/GWSERV name the
  // gateway; MSHOST asks the message server (MSSERV, default 3600 + SYSNR) for a server of
  // GROUP in system R3NAME.
  std::string type = "3";
  std::string ashost;        // host name without a route prefix
  std::string ashost_route;  // route prefix written in front of the host ("/H/router/H/"), or ""
  int sysnr = -1;            // 0 .. 99, -1 when not given
  std::string gwhost;
  std::string gwserv;  // port number or service name
  std::string mshost;
  std::string msserv;  // port number or service name
  std::string r3name;  // system name without a route prefix
  std::string r3name_route;
  std::string group;
  std::string dest;

  // Logon.
  std::string client;
  std::string user;
  Secret passwd;
  std::string lang;
  std::string codepage;  // SAP code page, 4 digits
  int pcs = 0;           // 1 or 2, 0 when not given
  bool lcheck = false;
  bool getsso2 = false;
  Secret mysapsso2;  // the ticket to log on with; see has(kMySapSso2)
  bool toupper = false;

  // Behaviour.
  bool wan_conn = false;
  bool trace = false;
  bool abap_debug = false;
  int use_sapgui = 0;
  int reply_timeout = 0;  // seconds a reply may take; 0 when not given (the default applies)

  // Secure connections.
  bool snc_mode = false;
  int snc_qop = 0;
  std::string snc_lib;
  std::string snc_myname;
  std::string snc_partnername;
  std::string snc_trust;    // PEM file of trust anchors; empty: $VXRFC_SNC_TRUST, else the system's
  std::string snc_certdir;  // folder SNC_MYNAME's certificate is taken from; empty: $VXRFC_SNC_CERTDIR

  // Which keys were given (by the string or the destination), so that an empty value can be
  // told from a missing key (MYSAPSSO2= with an empty ticket).
  std::bitset<static_cast<std::size_t>(ConnectKey::kCount)> given;
  bool has(ConnectKey key) const { return given.test(static_cast<std::size_t>(key)); }
};

// Parses a connect string. On failure returns false with a message for the error record.
[[nodiscard]] bool ParseConnectString(std::string_view text, ConnectParams* params, std::string* error);

// The ini file that DEST reads: $RFC_INI, or saprfc.ini in the working directory.
std::string IniFilePath();

// Fills every key of params->dest's entry in the ini file that params does not give yet.
// False with a message when the file cannot be read, has no such entry or is malformed.
[[nodiscard]] bool ApplyDestination(ConnectParams* params, const std::string& ini_path, std::string* error);

// True when params name a partner to reach: ASHOST with SYSNR, GWHOST with GWSERV, or MSHOST.
[[nodiscard]] bool CheckTarget(const ConnectParams& params, std::string* error);

// The steps of the preparation, each failing under its own error key.
enum class ConnectStep {
  kParse,        // the string itself
  kDestination,  // DEST and its ini file
  kSecurity,     // the SNC_ keys of a secure connection
  kTarget,       // no partner named
};

// Everything RfcOpenEx does before it connects: parse, resolve DEST, check the SNC_ keys, check
// the target. On failure *failed (when given) names the step.
[[nodiscard]] bool PrepareConnectParams(std::string_view text, ConnectParams* params, std::string* error,
                                        ConnectStep* failed = nullptr);

// The parameters as a connect string for traces, with PASSWD and MYSAPSSO2 masked.
std::string DescribeForTrace(const ConnectParams& params);

// The protection levels of SNC_QOP: 1 authentication, 2 integrity, 3 privacy, 8 the default,
// 9 the strongest. TLS encrypts at every level; 9 restricts it to the 256-bit cipher suites.
// SNC_QOP=0 (or none) means 8.
constexpr int kSncQopDefault = 8;
constexpr int kSncQopStrongest = 9;

// The ports of system number NN: the gateway (and application server) at 3300 + NN, the message
// server at 3600 + NN, the dispatcher at 3200 + NN.
constexpr int kGatewayPortBase = 3300;
constexpr int kMessageServerPortBase = 3600;
constexpr int kDispatcherPortBase = 3200;

// A service (GWSERV, MSSERV) as a port: a number 1 .. 65535, sapgwNN (3300 + NN) or sapdpNN
// (3200 + NN). 0 for any other name, which the caller may look up among the system's services.
int ServicePort(std::string_view service);

}  // namespace vxrfc

#endif  // VXRFC_SRC_CONNECT_STRING_H
