#include "vxnumbers/number_text.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>

namespace vxnumbers {

namespace {

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The "C" locale as an object of its own: the process's locale is the host's and stays untouched.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Formats with to_chars on the stack, or in a buffer that grows when a value needs more room (1e308
// with 40 decimals needs about 350 characters).
template <typename Format>
std::string Formatted(Format&& format) {
  char buffer[128];
  const std::to_chars_result first = format(buffer, buffer + sizeof buffer);
  if (first.ec == std::errc()) return std::string(buffer, first.ptr);
  std::string text(4 * sizeof buffer, '\0');
  for (;;) {
    const std::to_chars_result r = format(&text[0], &text[0] + text.size());
    if (r.ec == std::errc()) {
      text.resize(static_cast<std::size_t>(r.ptr - text.data()));
      return text;
    }
    text.resize(text.size() * 4);
  }
}

}  // namespace

std::size_t ReadDouble(const char* text, double* value) {
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  // from_chars takes the common forms fast; it knows no '+' and no "0x", and leaves an out-of-range
  // value to its caller. Those, and anything it does not read to the end of a number, strtod decides
  // in the C locale.
  const char* digits = *p == '+' ? p + 1 : p;
  const char* afterSign = *digits == '-' ? digits + 1 : digits;
  const bool plain =
      !(digits != p && *digits == '-') && !(afterSign[0] == '0' && (afterSign[1] == 'x' || afterSign[1] == 'X'));
  if (plain) {
    double v = 0.0;
    const char* end = digits + std::strlen(digits);
    const std::from_chars_result r = std::from_chars(digits, end, v);
    if (r.ec == std::errc()) {
      *value = v;
      return static_cast<std::size_t>(r.ptr - text);
    }
    if (r.ec == std::errc::invalid_argument) {
      *value = 0.0;
      return 0;
    }
  }
  char* end = nullptr;
  *value = strtod_l(text, &end, CLocale());
  return static_cast<std::size_t>(end - text);
}

std::string FixedText(double value, int decimals) {
  decimals = std::max(decimals, 0);
  return Formatted(
      [&](char* first, char* last) { return std::to_chars(first, last, value, std::chars_format::fixed, decimals); });
}

std::string ScientificText(double value, int decimals) {
  decimals = std::max(decimals, 0);
  std::string text = Formatted([&](char* first, char* last) {
    return std::to_chars(first, last, value, std::chars_format::scientific, decimals);
  });
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace vxnumbers
