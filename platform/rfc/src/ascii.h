// Upper case and case-blind comparison of names (function modules, parameters, fields, connect
// string keys): ASCII letters only, never the process locale.
#ifndef VXRFC_SRC_ASCII_H
#define VXRFC_SRC_ASCII_H

#include <string>
#include <string_view>

namespace rfc {

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string ToUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// Whether name, upper-cased, is upper (already in upper case), without making the copy.
constexpr bool MatchesUpper(std::string_view upper, std::string_view name) {
  if (upper.size() != name.size()) return false;
  for (size_t i = 0; i < upper.size(); ++i) {
    if (upper[i] != AsciiUpper(name[i])) return false;
  }
  return true;
}

}  // namespace rfc

#endif  // VXRFC_SRC_ASCII_H
