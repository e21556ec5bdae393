// The destination file reader.
#include "ini_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vxrfc {
namespace {

// A destination file is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxIniBytes = 16 << 20;

// Counting '\r' as blank lets files with CRLF line ends parse the same.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool IsKey(std::string_view key) {
  if (key.empty() || key.size() > 32) return false;
  for (char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A value in double quotes loses them and its doubled quotes; false when a quote is left open.
bool Unquote(std::string_view raw, std::string* value) {
  // Without a leading quote the text is taken as it stands, inner quotes included.
  if (raw.empty() || raw.front() != '"') {
    *value = std::string(raw);
    return true;
  }
  value->clear();
  for (std::size_t i = 1; i < raw.size(); ++i) {
    if (raw[i] != '"') {
      value->push_back(raw[i]);
    } else if (i + 1 < raw.size() && raw[i + 1] == '"') {
      value->push_back('"');
      ++i;
    } else {
      // A quote that is not doubled closes the value and must be its last character: "a""b" gives
      // a"b, while "a" b fails.
      return i + 1 == raw.size();
    }
  }
  return false;
}

}  // namespace

bool ParseIniEntry(std::string_view text, const std::string& path, std::string_view dest, std::vector<IniPair>* pairs,
                   std::string* error) {
  const std::string wanted = Upper(dest);
  pairs->clear();
  bool in_entry = false;
  bool found = false;
  int line_number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    // Tested after trimming, so indented comments count; a # after a value stays part of that
    // value.
    if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '*') {
      continue;
    }
    const std::string where = path + " line " + std::to_string(line_number);
    // The first '=' splits the line, so a value may contain more of them.
    std::size_t eq = line.find('=');
    // Syntax is checked before the entry is known to be the wanted one, so a bad line in an
    // earlier entry also makes the call fail.
    if (eq == std::string_view::npos) {
      *error = where + ": expected KEY=value";
      return false;
    }
    std::string_view key = Trim(line.substr(0, eq));
    if (!IsKey(key)) {
      *error = where + ": malformed key";
      return false;
    }
    IniPair pair;
    pair.key = Upper(key);
    pair.line = line_number;
    if (!Unquote(Trim(line.substr(eq + 1)), &pair.value)) {
      *error = where + ": the value of " + pair.key + " has no closing double quote";
      return false;
    }
    if (pair.key == "DEST") {
      // The first match wins: a second entry of the same name is not reached.
      if (found && in_entry) break;  // the wanted entry ends here
      in_entry = Upper(pair.value) == wanted;
      found = found || in_entry;
      continue;
    }
    // Repeated keys are all kept, in file order; pairs before the first DEST= line are dropped.
    if (in_entry) pairs->push_back(std::move(pair));
  }
  if (!found) {
    *error = "destination " + std::string(dest) + " not found in " + path;
    return false;
  }
  return true;
}

bool ReadIniEntry(const std::string& path, std::string_view dest, std::vector<IniPair>* pairs, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path + " for destination " + std::string(dest) + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char chunk[8192];
  // The last, short chunk makes read() fail but still leaves a count: 10000 bytes come as 8192,
  // then 1808, then 0, which ends the loop.
  while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Checked per chunk, so the text held exceeds the limit by one chunk at most.
    if (text.size() > kMaxIniBytes) {
      *error = path + " is too large for a destination file";
      return false;
    }
  }
  // End of file sets only eofbit and failbit, so bad() singles out a real read error.
  if (in.bad()) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  return ParseIniEntry(text, path, dest, pairs, error);
}

}  // namespace vxrfc
