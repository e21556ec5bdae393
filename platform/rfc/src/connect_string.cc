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

// The kind selects the check that Apply makes, and it also decides how lo and hi of a row are
// read. Where a checked value is stored is up to the row's Target, so a new kind needs a case in
// Apply only if its text has a form of its own.
enum class Kind {
  kText,      // any text up to kMaxValue bytes
  kSecret,    // never shown in a message
  kFlag,      // 0 or 1
  kNumber,    // decimal digits within [lo, hi]
  kSysNr,     // a number of one or two digits within [lo, hi]
  kDigits,    // lo to hi decimal digits, kept as text
  kService,   // port number or service name
  kLanguage,  // one or two letters or digits
  kType,      // connection type
  kHost,      // host name, optionally behind a route prefix
  kDest,      // a destination name of 1 to hi characters
};

// How a value appears in the runtime's trace.
enum class TraceForm {
  kPlain,      // as stored (quoted when it holds a blank or a quote)
  kTwoDigits,  // a number as two digits
  kMasked,     // "********": a password
  kSize,       // "(N bytes)": a ticket
};

// Where a key's value goes in ConnectParams: exactly one member is set, by its kind.
struct Target {
  // A null pointer means the row does not use that member. Apply and TraceValue find the storage
  // by testing these pointers, not by looking at the kind.
  std::string ConnectParams::*text = nullptr;
  std::string ConnectParams::*route = nullptr;  // kHost: the route prefix; text gets the host
  int ConnectParams::*number = nullptr;
  bool ConnectParams::*flag = nullptr;
  Secret ConnectParams::*secret = nullptr;
};

// These helpers fill Target by position, so a new or moved member of Target means changing each of
// them.
constexpr Target Text(std::string ConnectParams::*m) { return Target{m, nullptr, nullptr, nullptr, nullptr}; }
constexpr Target Host(std::string ConnectParams::*host, std::string ConnectParams::*route) {
  return Target{host, route, nullptr, nullptr, nullptr};
}
constexpr Target Number(int ConnectParams::*m) { return Target{nullptr, nullptr, m, nullptr, nullptr}; }
constexpr Target Flag(bool ConnectParams::*m) { return Target{nullptr, nullptr, nullptr, m, nullptr}; }
constexpr Target Hidden(Secret ConnectParams::*m) { return Target{nullptr, nullptr, nullptr, nullptr, m}; }

// Everything about a key in one row, like a client library's table of connection keywords:
// the parser, the destination file, the trace printer and RfcOpenEx all read it.
struct KeySpec {
  ConnectKey key;
  const char* name;
  Kind kind;
  // For kNumber, kSysNr and kFlag, lo and hi bound the value; for kDigits and kDest they bound the
  // length. For kSecret only hi counts, as the longest length in bytes. Rows of the other kinds
  // leave both at 0 and Apply does not read them.
  int lo;
  int hi;
  // False for DEST alone, so a destination entry cannot send the lookup on to another destination.
  bool from_ini;  // may come from a destination entry
  Target target;
  TraceForm shown;
  // Read only where Apply stores plain text. TYPE and LANG set it, so TYPE=b is kept as "B".
  bool upper = false;  // the value is kept in upper case
};

using P = ConnectParams;

// One row per ConnectKey, in enumeration order, which is also the order of the trace.
constexpr KeySpec kKeys[] = {
    {ConnectKey::kType, "TYPE", Kind::kType, 0, 0, true, Text(&P::type), TraceForm::kPlain, true},
    {ConnectKey::kDest, "DEST", Kind::kDest, 1, 64, false, Text(&P::dest), TraceForm::kPlain},
    {ConnectKey::kAsHost, "ASHOST", Kind::kHost, 0, 0, true, Host(&P::ashost, &P::ashost_route), TraceForm::kPlain},
    {ConnectKey::kSysNr, "SYSNR", Kind::kSysNr, 0, 99, true, Number(&P::sysnr), TraceForm::kTwoDigits},
    {ConnectKey::kGwHost, "GWHOST", Kind::kText, 0, 0, true, Text(&P::gwhost), TraceForm::kPlain},
    {ConnectKey::kGwServ, "GWSERV", Kind::kService, 0, 0, true, Text(&P::gwserv), TraceForm::kPlain},
    {ConnectKey::kMsHost, "MSHOST", Kind::kText, 0, 0, true, Text(&P::mshost), TraceForm::kPlain},
    {ConnectKey::kMsServ, "MSSERV", Kind::kService, 0, 0, true, Text(&P::msserv), TraceForm::kPlain},
    {ConnectKey::kR3Name, "R3NAME", Kind::kHost, 0, 0, true, Host(&P::r3name, &P::r3name_route), TraceForm::kPlain},
    {ConnectKey::kGroup, "GROUP", Kind::kText, 0, 0, true, Text(&P::group), TraceForm::kPlain},
    {ConnectKey::kClient, "CLIENT", Kind::kDigits, 1, 3, true, Text(&P::client), TraceForm::kPlain},
    {ConnectKey::kUser, "USER", Kind::kText, 0, 0, true, Text(&P::user), TraceForm::kPlain},
    {ConnectKey::kPasswd, "PASSWD", Kind::kSecret, 0, RFC_PASSWORD_MAX_LENGTH, true, Hidden(&P::passwd),
     TraceForm::kMasked},
    {ConnectKey::kMySapSso2, "MYSAPSSO2", Kind::kSecret, 0, RFC_TICKET_MAX_LENGTH, true, Hidden(&P::mysapsso2),
     TraceForm::kSize},
    {ConnectKey::kLang, "LANG", Kind::kLanguage, 0, 0, true, Text(&P::lang), TraceForm::kPlain, true},
    {ConnectKey::kCodePage, "CODEPAGE", Kind::kDigits, 4, 4, true, Text(&P::codepage), TraceForm::kPlain},
    {ConnectKey::kPcs, "PCS", Kind::kNumber, 1, 2, true, Number(&P::pcs), TraceForm::kPlain},
    {ConnectKey::kLCheck, "LCHECK", Kind::kFlag, 0, 1, true, Flag(&P::lcheck), TraceForm::kPlain},
    {ConnectKey::kGetSso2, "GETSSO2", Kind::kFlag, 0, 1, true, Flag(&P::getsso2), TraceForm::kPlain},
    {ConnectKey::kWanConn, "WAN_CONN", Kind::kFlag, 0, 1, true, Flag(&P::wan_conn), TraceForm::kPlain},
    {ConnectKey::kTrace, "TRACE", Kind::kFlag, 0, 1, true, Flag(&P::trace), TraceForm::kPlain},
    {ConnectKey::kAbapDebug, "ABAP_DEBUG", Kind::kFlag, 0, 1, true, Flag(&P::abap_debug), TraceForm::kPlain},
    {ConnectKey::kUseSapGui, "USE_SAPGUI", Kind::kNumber, 0, 2, true, Number(&P::use_sapgui), TraceForm::kPlain},
    {ConnectKey::kToUpper, "TOUPPER", Kind::kFlag, 0, 1, true, Flag(&P::toupper), TraceForm::kPlain},
    {ConnectKey::kSncMode, "SNC_MODE", Kind::kFlag, 0, 1, true, Flag(&P::snc_mode), TraceForm::kPlain},
    {ConnectKey::kSncQop, "SNC_QOP", Kind::kNumber, 0, 9, true, Number(&P::snc_qop), TraceForm::kPlain},
    {ConnectKey::kSncLib, "SNC_LIB", Kind::kText, 0, 0, true, Text(&P::snc_lib), TraceForm::kPlain},
    {ConnectKey::kSncMyName, "SNC_MYNAME", Kind::kText, 0, 0, true, Text(&P::snc_myname), TraceForm::kPlain},
    {ConnectKey::kSncPartnerName, "SNC_PARTNERNAME", Kind::kText, 0, 0, true, Text(&P::snc_partnername),
     TraceForm::kPlain},
    {ConnectKey::kSncTrust, "SNC_TRUST", Kind::kText, 0, 0, true, Text(&P::snc_trust), TraceForm::kPlain},
    {ConnectKey::kSncCertDir, "SNC_CERTDIR", Kind::kText, 0, 0, true, Text(&P::snc_certdir), TraceForm::kPlain},
    {ConnectKey::kReplyTimeout, "REPLY_TIMEOUT", Kind::kNumber, 1, 604800, true, Number(&P::reply_timeout),
     TraceForm::kPlain},
};

// KeyName uses the enumerator as an index into kKeys, so a row in the wrong place would give a key
// another key's name. The loop catches swapped rows, and the count at the end catches a ConnectKey
// value that was added without a row.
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
bool IsKeyChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_'; }
// Empty text is not a number here, and neither is text with a sign. This is why SetNumber rejects
// both "SYSNR=" and "SYSNR=-1".
bool IsAllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

using rfc::ToUpper;

// Matches names in any letter case by comparing the upper-case form with the table, whose names
// are in upper case. The result points into the constant table, so callers may keep it; null means
// an unknown name.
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
  // The result brings its own leading blank, so a message reads well with or without the value:
  // 'invalid value "7" for PCS' or 'invalid value for PCS'. Bytes from 0x7f up count as
  // unprintable, which leaves out values with non-ASCII letters.
  if (def.kind == Kind::kSecret || value.size() > 64) return "";
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) return "";
  }
  return " \"" + std::string(value) + "\"";
}

// Splits "/H/router/S/3299/H/host" into the route ("/H/router/S/3299/H/") and the host.
void SplitRoute(std::string_view value, std::string* route, std::string* host) {
  std::size_t last = std::string_view::npos;
  // Only a value that begins with "/H/" has a route. In the example above the last "/H/" is at
  // offset 16, so the first 19 characters become the route and "host" remains. For "/H/host" the
  // offset is 0 and the route is just "/H/".
  if (value.size() >= 3 && value.substr(0, 3) == "/H/") last = value.rfind("/H/");
  if (last == std::string_view::npos) {
    route->clear();
    *host = std::string(value);
    return;
  }
  *route = std::string(value.substr(0, last + 3));
  *host = std::string(value.substr(last + 3));
}

// Writes to out only after both checks pass, so a refused value leaves the field as it was.
bool SetNumber(const KeySpec& def, std::string_view value, int* out, std::string* error) {
  // The limit of nine digits keeps the largest input, 999999999, within a 32-bit int, so atoi
  // cannot overflow. Leading zeros count towards the nine.
  if (!IsAllDigits(value) || value.size() > 9) {
    *error = "invalid value" + Shown(def, value) + " for " + def.name + ": expected a number from " +
             std::to_string(def.lo) + " to " + std::to_string(def.hi);
    return false;
  }
  // The view need not end in a zero byte, which atoi relies on, so the digits are copied into a
  // string first.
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
  // The comparison is with the exact text, so "01", "true" and an empty value are refused.
  if (value != "0" && value != "1") {
    *error = "invalid value" + Shown(def, value) + " for " + def.name + ": expected 0 or 1";
    return false;
  }
  *out = value == "1";
  return true;
}

// Checks one value against its key's kind and stores it where the key's row says.
bool Apply(const KeySpec& def, std::string_view value, ConnectParams* p, std::string* error) {
  // A secret has its own limit in its row, while the other kinds share kMaxValue: 1024 bytes pass
  // and 1025 do not. The message gives the key and the limit but leaves out the value.
  const std::size_t limit = def.kind == Kind::kSecret ? static_cast<std::size_t>(def.hi) : kMaxValue;
  if (value.size() > limit) {
    *error = std::string("value of ") + def.name + " is longer than " + std::to_string(limit) + " bytes";
    return false;
  }
  // This switch checks only the written form. Digits and range of numbers, and the text of flags,
  // are left to SetNumber and SetFlag below, so those kinds fall to the default.
  switch (def.kind) {
    case Kind::kType:
      if (value != "3" && value != "A" && value != "a" && value != "B" && value != "b") {
        *error = "invalid value" + Shown(def, value) + " for TYPE: expected 3, A or B";
        return false;
      }
      break;
    case Kind::kDigits:
      // The value stays text so that leading zeros survive: CLIENT=000 is stored as "000". When lo
      // equals hi the message names a single length, so CODEPAGE asks for "4 digits" and CLIENT
      // for "1 to 3 digits".
      if (!IsAllDigits(value) || value.size() < static_cast<std::size_t>(def.lo) ||
          value.size() > static_cast<std::size_t>(def.hi)) {
        *error =
            "invalid value" + Shown(def, value) + " for " + def.name + ": expected " +
            (def.lo == def.hi ? std::to_string(def.hi) : std::to_string(def.lo) + " to " + std::to_string(def.hi)) +
            " digits";
        return false;
      }
      break;
    case Kind::kLanguage:
      // An empty value passes. The length test comes first, and value[1] is read only when there
      // are two characters.
      if (value.size() > 2 || (!value.empty() && !IsKeyChar(value[0])) || (value.size() == 2 && !IsKeyChar(value[1]))) {
        *error = "invalid value" + Shown(def, value) + " for LANG: expected a language key of 1 or 2 characters";
        return false;
      }
      break;
    case Kind::kService:
      // ServicePort also returns 0 for a name it does not know, so its result counts as an error
      // only for text made of digits. "0" and "65536" are refused here, while a name goes on to
      // the character check. An empty value passes and later counts as no service in CheckTarget.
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
    // Only the length is checked here, because SetNumber alone would accept "007" as 7. "5" and
    // "05" both store 5.
    case Kind::kSysNr:
      // Two digits as written ("00"); one is accepted too.
      if (value.size() > 2) {
        *error = "invalid value" + Shown(def, value) + " for " + def.name + ": expected two digits";
        return false;
      }
      break;
    case Kind::kDest:
      // DEST= with nothing after it fails here, so an empty dest after parsing means that the key
      // was not given.
      if (value.size() < static_cast<std::size_t>(def.lo) || value.size() > static_cast<std::size_t>(def.hi)) {
        *error = std::string("invalid value for ") + def.name + ": expected a destination name of " +
                 std::to_string(def.lo) + " to " + std::to_string(def.hi) + " characters";
        return false;
      }
      break;
    default: break;
  }

  // The route test must come before the final branch, because a host row sets text as well. That
  // last branch uses text without a null check and relies on TargetsComplete for it.
  const Target& t = def.target;
  if (t.number != nullptr) {
    if (!SetNumber(def, value, &(p->*t.number), error)) return false;
  } else if (t.flag != nullptr) {
    if (!SetFlag(def, value, &(p->*t.flag), error)) return false;
  } else if (t.secret != nullptr) {
    (p->*t.secret).Assign(value);
  } else if (t.route != nullptr) {
    SplitRoute(value, &(p->*t.route), &(p->*t.text));
  } else {
    p->*t.text = def.upper ? ToUpper(value) : std::string(value);
  }
  // Set only after the value has been stored, so a refused value does not mark its key as given.
  p->given.set(static_cast<std::size_t>(def.key));
  return true;
}

// Every row names exactly one place for its value.
constexpr bool TargetsComplete() {
  // Checked at compile time because Apply and TraceValue follow these pointers without further
  // tests. Route is not counted as a place of its own: it is extra to text and may not stand
  // without it. The two kind checks keep secrets out of ordinary strings and flags out of other
  // fields.
  for (const KeySpec& def : kKeys) {
    const Target& t = def.target;
    const int set = (t.text != nullptr) + (t.number != nullptr) + (t.flag != nullptr) + (t.secret != nullptr);
    if (set != 1 || (t.route != nullptr && t.text == nullptr)) return false;
    if ((def.kind == Kind::kSecret) != (t.secret != nullptr)) return false;
    if ((def.kind == Kind::kFlag) != (t.flag != nullptr)) return false;
  }
  return true;
}
static_assert(TargetsComplete(), "kKeys rows each say where their value goes");

// A value as the trace shows it: quoted when it holds a blank or a double quote.
void AppendTraceValue(std::string* out, const std::string& value) {
  // An empty value is not plain either, so it shows as "" and the trace makes clear that the key
  // was given with nothing in it.
  bool plain = !value.empty();
  for (char c : value) plain = plain && !IsBlank(c) && c != '"';
  if (plain) {
    *out += value;
    return;
  }
  *out += '"';
  for (char c : value) {
    *out += c;
    // Doubling an inner quote is the same rule that ParseConnectString reads: a"b is written as
    // "a""b".
    if (c == '"') *out += '"';
  }
  *out += '"';
}

std::string TraceValue(const KeySpec& def, const ConnectParams& p) {
  const Target& t = def.target;
  // A kSize row must have a secret target and a kTwoDigits row a number, since these cases use the
  // pointer without testing it.
  switch (def.shown) {
    // The mask has a fixed width, so it does not give away the length of the password.
    case TraceForm::kMasked: return "********";
    case TraceForm::kSize: return "(" + std::to_string((p.*t.secret).value().size()) + " bytes)";
    case TraceForm::kTwoDigits: {
      char digits[16];
      // A number below zero stands for one not given, as CheckTarget reads it, and would print as
      // "00". A 5 prints as "05".
      std::snprintf(digits, sizeof digits, "%02d", p.*t.number < 0 ? 0 : p.*t.number);
      return digits;
    }
    case TraceForm::kPlain: break;
  }
  if (t.number != nullptr) return std::to_string(p.*t.number);
  if (t.flag != nullptr) return p.*t.flag ? "1" : "0";
  // Joining the two parts gives back the value as it was before SplitRoute cut it.
  if (t.route != nullptr) return p.*t.route + p.*t.text;
  return p.*t.text;
}

}  // namespace

// The index is not checked, so the key must be a real one and not kCount.
const char* KeyName(ConnectKey key) { return kKeys[static_cast<std::size_t>(key)].name; }

// Without the self check, Assign would wipe the very text it is about to copy.
Secret& Secret::operator=(const Secret& o) {
  if (this != &o) Assign(o.value_);
  return *this;
}

Secret::~Secret() { Wipe(); }

// The text must not point into this secret's own value, because that is wiped before the copy.
// Wiping first matters because the assignment may move to a new buffer and release the old one
// with the former secret still in it.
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

// Reads the text in one pass, pair by pair, into a local result. The caller's params change only
// when the whole string has been accepted. Empty or blank text succeeds with no keys given, and
// whether a partner is named is left to CheckTarget.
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
    // The '=' must follow the key directly, so "CLIENT =800" fails at the blank. An empty key
    // means that the token began with '=' or another character that no key contains.
    if (pos >= text.size() || text[pos] != '=' || key.empty()) {
      if (open_secret != nullptr) {
        *error = std::string("malformed connect string after the value of ") + open_secret->name +
                 ": a value with blanks must be written in double quotes";
      } else {
        // By offset only: a stray token may be a secret written in the wrong place.
        *error = "malformed pair at offset " + std::to_string(start) + " in connect string: expected KEY=value";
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
    // A quote has meaning only as the first character of a value. In USER=a"b it is an ordinary
    // character.
    bool quoted = pos < text.size() && text[pos] == '"';
    if (quoted) {
      ++pos;
      bool closed = false;
      // Each turn takes one character and then looks at the next. A quote followed by another
      // quote adds one quote and skips the second, so "a""b" yields a"b; a quote followed by
      // anything else closes the value.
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
      // A closed value must be followed by a blank or the end of the text, so USER="a"b is refused
      // rather than read as two tokens.
      if (pos < text.size() && !IsBlank(text[pos])) {
        *error = std::string("text follows the closing double quote of ") + def->name;
        return false;
      }
    } else {
      // The value may turn out empty, as in "GROUP= CLIENT=100", and Apply then decides whether
      // its kind allows that.
      std::size_t end = pos;
      while (end < text.size() && !IsBlank(text[end])) ++end;
      value.assign(text.data() + pos, end - pos);
      pos = end;
    }
    // Tested before Apply, which would overwrite the first value. Since FindKey ignores case,
    // "client=100 CLIENT=200" is a duplicate too.
    if (result.has(def->key)) {
      *error = std::string("key ") + def->name + " given twice in connect string";
      return false;
    }
    // The result is held back instead of returned at once, so that the wipe below also runs for a
    // secret that Apply refused.
    bool ok = Apply(*def, value, &result, error);
    if (def->kind == Kind::kSecret) {
      // Wipe the working copy of a secret.
      volatile char* p = value.empty() ? nullptr : &value[0];
      for (std::size_t i = 0; i < value.size(); ++i) p[i] = 0;
    }
    if (!ok) return false;
    // Recomputed after each pair, so the suspicion reaches only the token right after the secret.
    // A quoted secret has a clear end and does not raise it.
    open_secret = def->kind == Kind::kSecret && !quoted ? def : nullptr;
  }
  *params = std::move(result);
  return true;
}

// An empty RFC_INI counts as unset. The fallback name is relative, so it is looked up in the
// working directory.
std::string IniFilePath() {
  const char* env = std::getenv("RFC_INI");
  return env != nullptr && *env != '\0' ? std::string(env) : std::string("saprfc.ini");
}

// Expects params->dest to be set. Changes are gathered in a copy and moved back at the end, so an
// error in a late line leaves params without the values of earlier ones.
bool ApplyDestination(ConnectParams* params, const std::string& ini_path, std::string* error) {
  std::vector<IniPair> pairs;
  if (!ReadIniEntry(ini_path, params->dest, &pairs, error)) return false;
  ConnectParams merged = *params;
  // Kept apart from the given bits, which also hold the keys of the connect string. A key may
  // appear in both sources, but only once in the file.
  std::bitset<static_cast<std::size_t>(ConnectKey::kCount)> from_file;
  for (const IniPair& pair : pairs) {
    const std::string where = ini_path + " line " + std::to_string(pair.line) + " (destination " + params->dest + ")";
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
    // Asks the original params, not merged, which gains keys as the loop runs. A value that loses
    // is not checked either: with CLIENT=100 in the connect string, CLIENT=abc in the file causes
    // no error. Its key still had to be known, allowed and unrepeated.
    if (params->has(def->key)) continue;  // the connect string wins
    if (!Apply(*def, pair.value, &merged, error)) {
      *error = where + ": " + *error;
      return false;
    }
  }
  *params = std::move(merged);
  return true;
}

// The first host that is not empty, in the order ASHOST, GWHOST, MSHOST, decides the result, and
// the hosts after it are not looked at. A negative sysnr means that none was given. ASHOST is also
// content with GWSERV in place of SYSNR.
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

// The order of the stages matters: the destination may supply SNC settings and the partner, so
// both are checked after the merge. Each step is recorded before its work starts, so on failure it
// names the stage that failed; after success it stays at kTarget. The caller's params are set only
// on success.
bool PrepareConnectParams(std::string_view text, ConnectParams* params, std::string* error, ConnectStep* failed) {
  ConnectStep ignored;
  ConnectStep& step = failed != nullptr ? *failed : ignored;
  ConnectParams parsed;
  step = ConnectStep::kParse;
  if (!ParseConnectString(text, &parsed, error)) return false;
  step = ConnectStep::kDestination;
  if (!parsed.dest.empty() && !ApplyDestination(&parsed, IniFilePath(), error)) return false;
  step = ConnectStep::kSecurity;
  // With SNC_MODE off, the other SNC values are not examined here and the environment is not read.
  if (parsed.snc_mode) {
    const int qop = parsed.snc_qop;
    // The table already limits the value to 0 to 9. This closes the gap between 3 and
    // kSncQopDefault, so 5 is refused, while 0 passes.
    if (qop != 0 && (qop < 1 || (qop > 3 && qop < kSncQopDefault))) {
      *error = "SNC_QOP=" + std::to_string(qop) + " is no protection level: use 1, 2, 3, 8 or 9";
      return false;
    }
    // The environment is only a fallback, after the connect string and the destination. Its value
    // goes straight into the field and not through Apply, so the key is not marked as given.
    if (parsed.snc_trust.empty()) {
      if (const char* env = std::getenv("VXRFC_SNC_TRUST"); env != nullptr) parsed.snc_trust = env;
    }
    if (parsed.snc_certdir.empty()) {
      if (const char* env = std::getenv("VXRFC_SNC_CERTDIR"); env != nullptr) parsed.snc_certdir = env;
    }
    // Must come after the fallback above, so that a folder named only in the environment is
    // enough.
    if (!parsed.snc_myname.empty() && parsed.snc_certdir.empty()) {
      *error = "SNC_MYNAME " + parsed.snc_myname +
               " needs SNC_CERTDIR (or VXRFC_SNC_CERTDIR), the folder of its certificate";
      return false;
    }
  }
  step = ConnectStep::kTarget;
  if (!CheckTarget(parsed, error)) return false;
  *params = std::move(parsed);
  return true;
}

// Lists the given keys in table order, whatever order they were written in: user="a b" client=800
// becomes CLIENT=800 USER="a b". Passwords and tickets pass through TraceValue, which replaces
// them by a mask or a size.
std::string DescribeForTrace(const ConnectParams& p) {
  std::string out;
  for (const KeySpec& def : kKeys) {
    if (!p.has(def.key)) continue;
    if (!out.empty()) out += ' ';
    out += def.name;
    out += '=';
    AppendTraceValue(&out, TraceValue(def, p));
  }
  return out;
}

// Returns 0 when no port can be worked out. For digits that means a number out of range; for a
// name it means only that the name is not of the two forms known here.
int ServicePort(std::string_view service) {
  if (IsAllDigits(service)) {
    // Five digits are enough for 65535, and the limit also keeps atoi from overflowing. "00080"
    // still gives 80.
    if (service.size() > 5) return 0;
    int port = std::atoi(std::string(service).c_str());
    return port >= 1 && port <= 65535 ? port : 0;
  }
  // The length test guards the two index reads. The last two digits are added to the base, so
  // sapgw05 in any letter case gives kGatewayPortBase + 5.
  if (service.size() == 7 && IsDigit(service[5]) && IsDigit(service[6])) {
    std::string prefix = ToUpper(service.substr(0, 5));
    int nn = (service[5] - '0') * 10 + (service[6] - '0');
    if (prefix == "SAPGW") return kGatewayPortBase + nn;
    if (prefix == "SAPDP") return kDispatcherPortBase + nn;
  }
  return 0;
}

}  // namespace vxrfc
