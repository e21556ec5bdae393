// Connect string parsing against the table of keys, and DEST resolution.
#include "connect_string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ascii.h"
#include "ini_file.h"
#include "rfc/rfc.h"

namespace vxrfc {
namespace {

enum class Kind {
  kText,     // any text up to kMaxValue bytes
  kSecret,   // never shown in a message
  kFlag,     // 0 or 1
  kNumber,   // decimal digits within [lo, hi]
  kDigits,   // 1 to hi decimal digits, kept as text
  kService,  // port number or service name
  kLanguage, // one or two letters or digits
  kType,     // connection type
  kHost,     // host name, optionally behind a route prefix
};

struct KeySpec {
  ConnectKey key;
  const char* name;
  Kind kind;
  int lo;
  int hi;
  bool from_ini;  // may come from a destination entry
};

// One row per ConnectKey, in enumeration order.
constexpr KeySpec kKeys[] = {
    {ConnectKey::kType, "TYPE", Kind::kType, 0, 0, true},
    {ConnectKey::kAsHost, "ASHOST", Kind::kHost, 0, 0, true},
    {ConnectKey::kSysNr, "SYSNR", Kind::kNumber, 0, 99, true},
    {ConnectKey::kGwHost, "GWHOST", Kind::kText, 0, 0, true},
    {ConnectKey::kGwServ, "GWSERV", Kind::kService, 0, 0, true},
    {ConnectKey::kMsHost, "MSHOST", Kind::kText, 0, 0, true},
    {ConnectKey::kMsServ, "MSSERV", Kind::kService, 0, 0, true},
    {ConnectKey::kR3Name, "R3NAME", Kind::kHost, 0, 0, true},
    {ConnectKey::kGroup, "GROUP", Kind::kText, 0, 0, true},
    {ConnectKey::kDest, "DEST", Kind::kText, 0, 64, false},
    {ConnectKey::kClient, "CLIENT", Kind::kDigits, 0, 3, true},
    {ConnectKey::kUser, "USER", Kind::kText, 0, 0, true},
    {ConnectKey::kPasswd, "PASSWD", Kind::kSecret, 0, RFC_PASSWORD_MAX_LENGTH, true},
    {ConnectKey::kLang, "LANG", Kind::kLanguage, 0, 0, true},
    {ConnectKey::kCodePage, "CODEPAGE", Kind::kDigits, 4, 4, true},
    {ConnectKey::kPcs, "PCS", Kind::kNumber, 1, 2, true},
    {ConnectKey::kLCheck, "LCHECK", Kind::kFlag, 0, 1, true},
    {ConnectKey::kGetSso2, "GETSSO2", Kind::kFlag, 0, 1, true},
    {ConnectKey::kMySapSso2, "MYSAPSSO2", Kind::kSecret, 0, RFC_TICKET_MAX_LENGTH, true},
    {ConnectKey::kWanConn, "WAN_CONN", Kind::kFlag, 0, 1, true},
    {ConnectKey::kTrace, "TRACE", Kind::kFlag, 0, 1, true},
    {ConnectKey::kAbapDebug, "ABAP_DEBUG", Kind::kFlag, 0, 1, true},
    {ConnectKey::kUseSapGui, "USE_SAPGUI", Kind::kNumber, 0, 2, true},
    {ConnectKey::kToUpper, "TOUPPER", Kind::kFlag, 0, 1, true},
    {ConnectKey::kSncMode, "SNC_MODE", Kind::kFlag, 0, 1, true},
    {ConnectKey::kSncQop, "SNC_QOP", Kind::kNumber, 0, 9, true},
    {ConnectKey::kSncLib, "SNC_LIB", Kind::kText, 0, 0, true},
    {ConnectKey::kSncMyName, "SNC_MYNAME", Kind::kText, 0, 0, true},
    {ConnectKey::kSncPartnerName, "SNC_PARTNERNAME", Kind::kText, 0, 0, true},
};

constexpr bool TableInOrder() {
  for (std::size_t i = 0; i < sizeof(kKeys) / sizeof(kKeys[0]); ++i) {
    if (static_cast<std::size_t>(kKeys[i].key) != i) return false;
  }
  return sizeof(kKeys) / sizeof(kKeys[0]) == static_cast<std::size_t>(ConnectKey::kCount);
}
static_assert(TableInOrder(), "kKeys rows follow the ConnectKey order");

// Longest value of a plain key; connect strings are built in 32 KiB buffers.
constexpr std::size_t kMaxValue = 1024;
// Longest key text worth naming in a message.
constexpr std::size_t kMaxKeyName = 32;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_';
}
bool IsAllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

using rfc::ToUpper;

const KeySpec* FindKey(std::string_view name) {
  if (name.size() > kMaxKeyName) return nullptr;
  const std::string upper = ToUpper(name);
  for (const KeySpec& def : kKeys) {
    if (upper == def.name) return &def;
  }
  return nullptr;
}

// A value shown in a message: plain keys only, printable and short, else left out.
std::string Shown(const KeySpec& def, std::string_view value) {
  if (def.kind == Kind::kSecret || value.size() > 64) return "";
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) return "";
  }
  return " \"" + std::string(value) + "\"";
}

// Splits "/H/router/S/3299/H/host" into the route ("/H/router/S/3299/H/") and the host.
void SplitRoute(std::string_view value, std::string* route, std::string* host) {
  std::size_t last = std::string_view::npos;
  if (value.size() >= 3 && value.substr(0, 3) == "/H/") last = value.rfind("/H/");
  if (last == std::string_view::npos) {
    route->clear();
    *host = std::string(value);
    return;
  }
  *route = std::string(value.substr(0, last + 3));
  *host = std::string(value.substr(last + 3));
}

bool SetNumber(const KeySpec& def, std::string_view value, int* out, std::string* error) {
  if (!IsAllDigits(value) || value.size() > 9) {
    *error = "invalid value" + Shown(def, value) + " for " + def.name + ": expected a number from " +
             std::to_string(def.lo) + " to " + std::to_string(def.hi);
    return false;
  }
  int n = std::atoi(std::string(value).c_str());
  if (n < def.lo || n > def.hi) {
    *error = "invalid value" + Shown(def, value) + " for " + def.name + ": expected a number from " +
             std::to_string(def.lo) + " to " + std::to_string(def.hi);
    return false;
  }
  *out = n;
  return true;
}

bool SetFlag(const KeySpec& def, std::string_view value, bool* out, std::string* error) {
  if (value != "0" && value != "1") {
    *error = "invalid value" + Shown(def, value) + " for " + def.name + ": expected 0 or 1";
    return false;
  }
  *out = value == "1";
  return true;
}

// Checks one value against its key's kind and stores it.
bool Apply(const KeySpec& def, std::string_view value, ConnectParams* p, std::string* error) {
  const std::size_t limit =
      def.kind == Kind::kSecret ? static_cast<std::size_t>(def.hi) : kMaxValue;
  if (value.size() > limit) {
    *error = std::string("value of ") + def.name + " is longer than " + std::to_string(limit) +
             " bytes";
    return false;
  }
  switch (def.kind) {
    case Kind::kType:
      if (value != "3" && value != "A" && value != "a" && value != "B" && value != "b") {
        *error = "invalid value" + Shown(def, value) + " for TYPE: expected 3, A or B";
        return false;
      }
      break;
    case Kind::kDigits:
      if (!IsAllDigits(value) || value.size() < static_cast<std::size_t>(def.lo) ||
          value.size() > static_cast<std::size_t>(def.hi)) {
        *error = "invalid value" + Shown(def, value) + " for " + def.name + ": expected " +
                 (def.lo == def.hi ? std::to_string(def.hi)
                                     : "1 to " + std::to_string(def.hi)) +
                 " digits";
        return false;
      }
      break;
    case Kind::kLanguage:
      if (value.size() > 2 || (!value.empty() && !IsKeyChar(value[0])) ||
          (value.size() == 2 && !IsKeyChar(value[1]))) {
        *error = "invalid value" + Shown(def, value) + " for LANG: expected a language key of 1 or 2 characters";
        return false;
      }
      break;
    case Kind::kService:
      if (!value.empty() && IsAllDigits(value) && ServicePort(value) == 0) {
        *error = "invalid value" + Shown(def, value) + " for " + def.name +
                 ": expected a port from 1 to 65535 or a service name";
        return false;
      }
      for (char c : value) {
        if (!IsKeyChar(c) && c != '-' && c != '.') {
          *error = "invalid value" + Shown(def, value) + " for " + def.name +
                   ": expected a port from 1 to 65535 or a service name";
          return false;
        }
      }
      break;
    default:
      break;
  }

  switch (def.key) {
    case ConnectKey::kType: p->type = ToUpper(value); break;
    case ConnectKey::kAsHost: SplitRoute(value, &p->ashost_route, &p->ashost); break;
    case ConnectKey::kSysNr:
      // Two digits as written ("00"); one is accepted too.
      if (value.size() > 2) {
        *error = "invalid value" + Shown(def, value) + " for SYSNR: expected two digits";
        return false;
      }
      if (!SetNumber(def, value, &p->sysnr, error)) return false;
      break;
    case ConnectKey::kGwHost: p->gwhost = std::string(value); break;
    case ConnectKey::kGwServ: p->gwserv = std::string(value); break;
    case ConnectKey::kMsHost: p->mshost = std::string(value); break;
    case ConnectKey::kMsServ: p->msserv = std::string(value); break;
    case ConnectKey::kR3Name: SplitRoute(value, &p->r3name_route, &p->r3name); break;
    case ConnectKey::kGroup: p->group = std::string(value); break;
    case ConnectKey::kDest:
      if (value.empty() || value.size() > static_cast<std::size_t>(def.hi)) {
        *error = "invalid value for DEST: expected a destination name of 1 to " +
                 std::to_string(def.hi) + " characters";
        return false;
      }
      p->dest = std::string(value);
      break;
    case ConnectKey::kClient: p->client = std::string(value); break;
    case ConnectKey::kUser: p->user = std::string(value); break;
    case ConnectKey::kPasswd: p->passwd.Assign(value); break;
    case ConnectKey::kLang: p->lang = ToUpper(value); break;
    case ConnectKey::kCodePage: p->codepage = std::string(value); break;
    case ConnectKey::kPcs: if (!SetNumber(def, value, &p->pcs, error)) return false; break;
    case ConnectKey::kLCheck: if (!SetFlag(def, value, &p->lcheck, error)) return false; break;
    case ConnectKey::kGetSso2: if (!SetFlag(def, value, &p->getsso2, error)) return false; break;
    case ConnectKey::kMySapSso2: p->mysapsso2.Assign(value); break;
    case ConnectKey::kWanConn: if (!SetFlag(def, value, &p->wan_conn, error)) return false; break;
    case ConnectKey::kTrace: if (!SetFlag(def, value, &p->trace, error)) return false; break;
    case ConnectKey::kAbapDebug:
      if (!SetFlag(def, value, &p->abap_debug, error)) return false;
      break;
    case ConnectKey::kUseSapGui:
      if (!SetNumber(def, value, &p->use_sapgui, error)) return false;
      break;
    case ConnectKey::kToUpper: if (!SetFlag(def, value, &p->toupper, error)) return false; break;
    case ConnectKey::kSncMode: if (!SetFlag(def, value, &p->snc_mode, error)) return false; break;
    case ConnectKey::kSncQop: if (!SetNumber(def, value, &p->snc_qop, error)) return false; break;
    case ConnectKey::kSncLib: p->snc_lib = std::string(value); break;
    case ConnectKey::kSncMyName: p->snc_myname = std::string(value); break;
    case ConnectKey::kSncPartnerName: p->snc_partnername = std::string(value); break;
    case ConnectKey::kCount: break;
  }
  p->given.set(static_cast<std::size_t>(def.key));
  return true;
}

}  // namespace

const char* KeyName(ConnectKey key) { return kKeys[static_cast<std::size_t>(key)].name; }

Secret& Secret::operator=(const Secret& o) {
  if (this != &o) Assign(o.value_);
  return *this;
}

Secret::~Secret() { Wipe(); }

void Secret::Assign(std::string_view text) {
  Wipe();
  value_.assign(text.data(), text.size());
}

void Secret::Wipe() {
  // Through a volatile pointer, so that the stores are not dropped as dead.
  volatile char* p = value_.empty() ? nullptr : &value_[0];
  for (std::size_t i = 0; i < value_.size(); ++i) p[i] = 0;
  value_.clear();
}

bool ParseConnectString(std::string_view text, ConnectParams* params, std::string* error) {
  ConnectParams result;
  std::size_t pos = 0;
  // After an unquoted secret value, a stray token may be the rest of the secret: then the
  // message names the key before it instead of showing the token.
  const KeySpec* open_secret = nullptr;
  while (true) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) break;
    const std::size_t start = pos;
    while (pos < text.size() && IsKeyChar(text[pos])) ++pos;
    std::string_view key = text.substr(start, pos - start);
    if (pos >= text.size() || text[pos] != '=' || key.empty()) {
      if (open_secret != nullptr) {
        *error = std::string("malformed connect string after the value of ") + open_secret->name +
                 ": a value with blanks must be written in double quotes";
      } else {
        // By offset only: a stray token may be a secret written in the wrong place.
        *error = "malformed pair at offset " + std::to_string(start) +
                 " in connect string: expected KEY=value";
      }
      return false;
    }
    const KeySpec* def = FindKey(key);
    if (def == nullptr) {
      // An upper-case KEY= after a secret is a key as connect strings write them; any other
      // token may be the rest of a secret with a blank and is not shown.
      if (open_secret != nullptr && key.size() <= kMaxKeyName && key == ToUpper(key)) {
        *error = "unknown key " + std::string(key) + " in connect string (a value of " + open_secret->name +
                 " with blanks must be written in double quotes)";
      } else if (open_secret != nullptr) {
        *error = std::string("malformed connect string after the value of ") + open_secret->name +
                 ": a value with blanks must be written in double quotes";
      } else if (key.size() <= kMaxKeyName) {
        *error = "unknown key " + ToUpper(key) + " in connect string";
      } else {
        *error = "unknown key at offset " + std::to_string(start) + " in connect string";
      }
      return false;
    }
    ++pos;  // '='
    std::string value;
    bool quoted = pos < text.size() && text[pos] == '"';
    if (quoted) {
      ++pos;
      bool closed = false;
      while (pos < text.size()) {
        char c = text[pos++];
        if (c != '"') {
          value.push_back(c);
        } else if (pos < text.size() && text[pos] == '"') {
          value.push_back('"');
          ++pos;
        } else {
          closed = true;
          break;
        }
      }
      if (!closed) {
        *error = std::string("the value of ") + def->name + " has no closing double quote";
        return false;
      }
      if (pos < text.size() && !IsBlank(text[pos])) {
        *error = std::string("text follows the closing double quote of ") + def->name;
        return false;
      }
    } else {
      std::size_t end = pos;
      while (end < text.size() && !IsBlank(text[end])) ++end;
      value.assign(text.data() + pos, end - pos);
      pos = end;
    }
    if (result.has(def->key)) {
      *error = std::string("key ") + def->name + " given twice in connect string";
      return false;
    }
    bool ok = Apply(*def, value, &result, error);
    if (def->kind == Kind::kSecret) {
      // Wipe the working copy of a secret.
      volatile char* p = value.empty() ? nullptr : &value[0];
      for (std::size_t i = 0; i < value.size(); ++i) p[i] = 0;
    }
    if (!ok) return false;
    open_secret = def->kind == Kind::kSecret && !quoted ? def : nullptr;
  }
  *params = std::move(result);
  return true;
}

std::string IniFilePath() {
  const char* env = std::getenv("RFC_INI");
  return env != nullptr && *env != '\0' ? std::string(env) : std::string("saprfc.ini");
}

bool ApplyDestination(ConnectParams* params, const std::string& ini_path, std::string* error) {
  std::vector<IniPair> pairs;
  if (!ReadIniEntry(ini_path, params->dest, &pairs, error)) return false;
  ConnectParams merged = *params;
  std::bitset<static_cast<std::size_t>(ConnectKey::kCount)> from_file;
  for (const IniPair& pair : pairs) {
    const std::string where =
        ini_path + " line " + std::to_string(pair.line) + " (destination " + params->dest + ")";
    const KeySpec* def = FindKey(pair.key);
    if (def == nullptr) {
      *error = where + ": unknown key " + pair.key;
      return false;
    }
    if (!def->from_ini) {
      *error = where + ": " + def->name + " is not accepted in a destination file";
      return false;
    }
    const auto bit = static_cast<std::size_t>(def->key);
    if (from_file.test(bit)) {
      *error = where + ": key " + def->name + " given twice";
      return false;
    }
    from_file.set(bit);
    if (params->has(def->key)) continue;  // the connect string wins
    if (!Apply(*def, pair.value, &merged, error)) {
      *error = where + ": " + *error;
      return false;
    }
  }
  *params = std::move(merged);
  return true;
}

bool CheckTarget(const ConnectParams& p, std::string* error) {
  if (!p.ashost.empty()) {
    if (p.sysnr < 0 && p.gwserv.empty()) {
      *error = "ASHOST " + p.ashost + " needs SYSNR";
      return false;
    }
    return true;
  }
  if (!p.gwhost.empty()) {
    if (p.gwserv.empty() && p.sysnr < 0) {
      *error = "GWHOST " + p.gwhost + " needs GWSERV or SYSNR";
      return false;
    }
    return true;
  }
  if (!p.mshost.empty()) {
    if (p.msserv.empty() && p.sysnr < 0) {
      *error = "MSHOST " + p.mshost + " needs MSSERV or SYSNR";
      return false;
    }
    return true;
  }
  *error = p.dest.empty() ? "connect string names no partner: give ASHOST, GWHOST, MSHOST or DEST"
                          : "destination " + p.dest + " names no partner: give ASHOST, GWHOST or MSHOST";
  return false;
}

bool PrepareConnectParams(std::string_view text, ConnectParams* params, std::string* error) {
  ConnectParams parsed;
  if (!ParseConnectString(text, &parsed, error)) return false;
  if (!parsed.dest.empty() && !ApplyDestination(&parsed, IniFilePath(), error)) return false;
  if (!CheckTarget(parsed, error)) return false;
  *params = std::move(parsed);
  return true;
}

std::string DescribeForTrace(const ConnectParams& p) {
  std::string out;
  auto add = [&out](const char* key, const std::string& value) {
    out += out.empty() ? "" : " ";
    out += key;
    out += '=';
    bool plain = !value.empty();
    for (char c : value) plain = plain && !IsBlank(c) && c != '"';
    if (plain) {
      out += value;
      return;
    }
    out += '"';
    for (char c : value) {
      out += c;
      if (c == '"') out += '"';
    }
    out += '"';
  };
  auto given = [&p](ConnectKey k) { return p.has(k); };
  char sysnr[16];
  std::snprintf(sysnr, sizeof(sysnr), "%02d", p.sysnr < 0 ? 0 : p.sysnr);
  if (given(ConnectKey::kType)) add("TYPE", p.type);
  if (given(ConnectKey::kDest)) add("DEST", p.dest);
  if (given(ConnectKey::kAsHost)) add("ASHOST", p.ashost_route + p.ashost);
  if (given(ConnectKey::kSysNr)) add("SYSNR", sysnr);
  if (given(ConnectKey::kGwHost)) add("GWHOST", p.gwhost);
  if (given(ConnectKey::kGwServ)) add("GWSERV", p.gwserv);
  if (given(ConnectKey::kMsHost)) add("MSHOST", p.mshost);
  if (given(ConnectKey::kMsServ)) add("MSSERV", p.msserv);
  if (given(ConnectKey::kR3Name)) add("R3NAME", p.r3name_route + p.r3name);
  if (given(ConnectKey::kGroup)) add("GROUP", p.group);
  if (given(ConnectKey::kClient)) add("CLIENT", p.client);
  if (given(ConnectKey::kUser)) add("USER", p.user);
  if (given(ConnectKey::kPasswd)) add("PASSWD", "********");
  if (given(ConnectKey::kMySapSso2)) {
    add("MYSAPSSO2", "(" + std::to_string(p.mysapsso2.value().size()) + " bytes)");
  }
  if (given(ConnectKey::kLang)) add("LANG", p.lang);
  if (given(ConnectKey::kCodePage)) add("CODEPAGE", p.codepage);
  if (given(ConnectKey::kPcs)) add("PCS", std::to_string(p.pcs));
  if (given(ConnectKey::kLCheck)) add("LCHECK", p.lcheck ? "1" : "0");
  if (given(ConnectKey::kGetSso2)) add("GETSSO2", p.getsso2 ? "1" : "0");
  if (given(ConnectKey::kWanConn)) add("WAN_CONN", p.wan_conn ? "1" : "0");
  if (given(ConnectKey::kTrace)) add("TRACE", p.trace ? "1" : "0");
  if (given(ConnectKey::kAbapDebug)) add("ABAP_DEBUG", p.abap_debug ? "1" : "0");
  if (given(ConnectKey::kUseSapGui)) add("USE_SAPGUI", std::to_string(p.use_sapgui));
  if (given(ConnectKey::kToUpper)) add("TOUPPER", p.toupper ? "1" : "0");
  if (given(ConnectKey::kSncMode)) add("SNC_MODE", p.snc_mode ? "1" : "0");
  if (given(ConnectKey::kSncQop)) add("SNC_QOP", std::to_string(p.snc_qop));
  if (given(ConnectKey::kSncLib)) add("SNC_LIB", p.snc_lib);
  if (given(ConnectKey::kSncMyName)) add("SNC_MYNAME", p.snc_myname);
  if (given(ConnectKey::kSncPartnerName)) add("SNC_PARTNERNAME", p.snc_partnername);
  return out;
}

int ServicePort(std::string_view service) {
  if (IsAllDigits(service)) {
    if (service.size() > 5) return 0;
    int port = std::atoi(std::string(service).c_str());
    return port >= 1 && port <= 65535 ? port : 0;
  }
  if (service.size() == 7 && IsDigit(service[5]) && IsDigit(service[6])) {
    std::string prefix = ToUpper(service.substr(0, 5));
    int nn = (service[5] - '0') * 10 + (service[6] - '0');
    if (prefix == "SAPGW") return 3300 + nn;
    if (prefix == "SAPDP") return 3200 + nn;
  }
  return 0;
}

}  // namespace vxrfc
