// Floating-point numbers read from and written as text with a decimal point, whatever the process
// locale is. We run inside other people's processes (a JVM sets LC_NUMERIC from LANG), so strtod and
// printf's %f, which follow that locale, are never used for a number that leaves or enters the
// system. The results are those of strtod and printf in the "C" locale.
#ifndef VXNUMBERS_NUMBER_TEXT_H
#define VXNUMBERS_NUMBER_TEXT_H

#include <cstddef>
#include <string>

namespace vxnumbers {

// Reads a number at the start of text (NUL-terminated) exactly as strtod does in the "C" locale:
// leading white space, a sign, decimal or hexadecimal digits, an exponent, "inf" and "nan"; a value
// beyond the range of double gives +-HUGE_VAL or the nearest value as strtod does. Returns how many
// characters it took, 0 when text holds no number (then *value is 0).
std::size_t ReadDouble(const char* text, double* value);

// value with `decimals` digits after the point, as "%.*f" writes it in the "C" locale.
std::string FixedText(double value, int decimals);

// value with one digit before the point, `decimals` after it and an exponent of at least two digits,
// as "%.*E" writes it in the "C" locale ("1.5000E+00", "INF", "NAN").
std::string ScientificText(double value, int decimals);

}  // namespace vxnumbers

#endif  // VXNUMBERS_NUMBER_TEXT_H
