/*
 * Reads and writes single fields of a record as text, integers or doubles, and converts whole
 * records between two layouts and two code pages. FieldRef serves one field. RecordConverter plans
 * one step per target field when it is built, and its convert runs those steps, turning to
 * ConvertField where types, sizes or code pages differ. A number that changes type passes through
 * decimal text into SetNumberText, so rounding and range checks sit in one place.
 * CodePageConverter recodes character data with ICU, WireLayout makes room for wider characters,
 * and PutLayout and GetLayout carry a layout as bytes.
 */
#include "values.h"

#include <unicode/ucnv.h>
#include <vxnumbers/number_text.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <vector>

// Numbers travel little endian and are copied as the machine holds them.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the wire format assumes a little-endian machine");

namespace rfc {

namespace {

// A decimal number taken apart: sign, integer digits without leading zeros, fraction digits.
struct Decimal {
  bool negative = false;
  std::string integer;
  std::string fraction;
  // Empty parts count as zero too. TextToPacked relies on this to drop the minus of a number that
  // rounded to nothing.
  bool isZero() const {
    return integer.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
  }
};

// Accepts blanks around, a leading or trailing sign, digits and one decimal point; an empty
// text is zero.
bool ParseDecimal(std::string_view text, Decimal* d) {
  // A blank text returns with *d untouched and digits are appended further down, so the caller
  // must pass a fresh Decimal.
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string_view::npos) return true;
  size_t e = text.find_last_not_of(" \t");
  text = text.substr(b, e - b + 1);
  // One sign at most is taken off: in "-5-" the second minus reaches the digit loop and refuses
  // the text, as does the blank in "- 5".
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    d->negative = text.front() == '-';
    text.remove_prefix(1);
  } else if (!text.empty() && text.back() == '-') {
    d->negative = true;
    text.remove_suffix(1);
  }
  bool point = false, digit = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
      (point ? d->fraction : d->integer).push_back(c);
    } else {
      return false;
    }
  }
  // "5." and ".5" pass, while a lone "." or "-" has no digit and is refused.
  if (!digit) return false;
  // "007" becomes "7" and "0" becomes the empty string, so callers must treat an empty integer
  // part as zero.
  const size_t nz = d->integer.find_first_not_of('0');
  d->integer = nz == std::string::npos ? std::string() : d->integer.substr(nz);
  return true;
}

// Rounds the fraction to `decimals` digits, half away from zero; the carry goes into integer.
void RoundDecimal(Decimal* d, size_t decimals) {
  // Padding with zeros gives the fraction exactly `decimals` digits on return, which TextToPacked
  // needs to place the implied decimal point.
  if (d->fraction.size() <= decimals) {
    d->fraction.append(decimals - d->fraction.size(), '0');
    return;
  }
  // The first dropped digit alone decides: 1.249 to one decimal looks at the 4 and stays 1.2. The
  // sign is held apart, so rounding up means away from zero.
  const bool up = d->fraction[decimals] >= '5';
  d->fraction.resize(decimals);
  if (!up) return;
  // The carry runs over both parts as one digit string. 9.96 to one decimal starts as "99", turns
  // into "00", gains a leading 1 and splits into "10" and "0". With no digits left, as for .5 to
  // zero decimals, the inserted 1 is the whole result.
  std::string digits = d->integer + d->fraction;
  int i = static_cast<int>(digits.size()) - 1;
  for (; i >= 0; --i) {
    if (digits[static_cast<size_t>(i)] == '9') {
      digits[static_cast<size_t>(i)] = '0';
    } else {
      ++digits[static_cast<size_t>(i)];
      break;
    }
  }
  if (i < 0) digits.insert(digits.begin(), '1');
  d->integer = digits.substr(0, digits.size() - decimals);
  d->fraction = digits.substr(digits.size() - decimals);
}

// Two digits per byte, high nibble first, with the sign in the last low nibble. Text comes back
// even when *valid is false, so a caller that must not accept malformed data has to look at the
// flag.
std::string PackedToText(const char* data, uint32_t length, uint32_t decimals, bool* valid) {
  // Zero bytes are the initial value of a packed field in a record that was cleared, not
  // filled: they read as zero, although their sign nibble is none of the packed signs.
  if (length > 0 && std::all_of(data, data + length, [](char b) { return b == 0; })) {
    *valid = true;
    return decimals > 0 ? "0." + std::string(decimals, '0') : "0";
  }
  std::string digits;
  digits.reserve(length * 2);
  *valid = length > 0;
  for (uint32_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    const unsigned hi = byte >> 4, lo = byte & 0x0f;
    // A nibble above 9 is flagged but written as 9, which keeps the text made of digits.
    if (hi > 9) *valid = false;
    digits.push_back(static_cast<char>('0' + std::min(hi, 9u)));
    if (i + 1 < length) {
      if (lo > 9) *valid = false;
      digits.push_back(static_cast<char>('0' + std::min(lo, 9u)));
    } else if (lo < 0x0a) {
      *valid = false;
    }
  }
  // 0x0d and 0x0b mean minus; the other sign nibbles from 0x0a up read as plus.
  const bool negative = length > 0 && ((data[length - 1] & 0x0f) == 0x0d || (data[length - 1] & 0x0f) == 0x0b);
  // Zeros in front guarantee at least one integer digit: "5" with two decimals becomes "005" and
  // then "0.05".
  if (decimals >= digits.size()) digits.insert(0, decimals + 1 - digits.size(), '0');
  std::string integer = digits.substr(0, digits.size() - decimals);
  const size_t nz = integer.find_first_not_of('0');
  integer = nz == std::string::npos ? "0" : integer.substr(nz);
  std::string text = integer;
  if (decimals > 0) text += "." + digits.substr(digits.size() - decimals);
  // A negative zero reads as plain zero, without the minus.
  const bool zero = text.find_first_not_of("0.") == std::string::npos;
  if (negative && !zero) text.insert(text.begin(), '-');
  return text;
}

// The refusal of a text that is no number names the text (cut to 40 characters) and the field.
std::string NotANumber(std::string_view text, const std::string& field) {
  return "'" + std::string(text.substr(0, 40)) + "' is not a number for field " + field;
}

// Writes to data only after all checks, so a refused text leaves the field as it was. Length must
// be at least 1. "-12.5" in 3 bytes with 2 decimals becomes the digits 01250 and the bytes 01 25
// 0d.
bool TextToPacked(std::string_view text, char* data, uint32_t length, uint32_t decimals, const std::string& field,
                  std::string* error) {
  Decimal d;
  if (!ParseDecimal(text, &d)) {
    *error = NotANumber(text, field);
    return false;
  }
  RoundDecimal(&d, decimals);
  std::string digits = d.integer + d.fraction;
  // One nibble is kept for the sign, so 3 bytes hold 5 digits. Digits after the decimal point
  // count towards this as well.
  const size_t capacity = length * 2 - 1;
  if (digits.size() > capacity) {
    *error = "number does not fit " + std::to_string(length) + " packed bytes";
    return false;
  }
  digits.insert(0, capacity - digits.size(), '0');
  std::memset(data, 0, length);
  for (size_t i = 0; i < capacity; ++i) {
    const auto nib = static_cast<unsigned char>(digits[i] - '0');
    if (i % 2 == 0)
      data[i / 2] = static_cast<char>(nib << 4);
    else
      data[i / 2] = static_cast<char>(data[i / 2] | nib);
  }
  // A value such as -0.001 that rounds to zero at two decimals gets the plus sign.
  const unsigned sign = d.negative && !d.isZero() ? 0x0d : 0x0c;
  data[length - 1] = static_cast<char>(data[length - 1] | sign);
  return true;
}

// Copied through memcpy because a field may start at an address that is not aligned for T; a cast
// and dereference would be undefined there.
template <typename T>
T Load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void Store(char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// A fixed-size type in a field of another size is never read or written as a number.
bool SizeFits(const Field& f) {
  // A fixed length of 0 marks a type whose fields choose their own length, so any length fits.
  const uint32_t fixed = FixedLength(f.type);
  return fixed == 0 || f.length == fixed;
}

// Parses the text as the field's type demands and stores it. Each refusal comes before the store,
// so the old value survives a failure. Blank text is stored as zero.
bool SetNumberText(const Field& f, char* data, std::string_view text, std::string* error) {
  if (!SizeFits(f)) {
    *error = "field " + f.name + " has length " + std::to_string(f.length) + ", wrong for its type";
    return false;
  }
  switch (f.type) {
    case FieldType::kBcd: return TextToPacked(text, data, f.length, f.decimals, f.name, error);
    case FieldType::kFloat: {
      const size_t b = text.find_first_not_of(' ');
      if (b == std::string_view::npos) {
        Store<double>(data, 0.0);
        return true;
      }
      std::string t(text.substr(b));
      while (!t.empty() && t.back() == ' ') t.pop_back();
      double v = 0.0;
      const size_t used = vxnumbers::ReadDouble(t.c_str(), &v);
      // The whole text must be consumed, so a number with something behind it, like "12abc", is
      // refused instead of cut.
      if (used == 0 || used != t.size()) {
        *error = NotANumber(t, f.name);
        return false;
      }
      Store<double>(data, v);
      return true;
    }
    default: break;
  }
  Decimal d;
  if (!ParseDecimal(text, &d)) {
    *error = NotANumber(text, f.name);
    return false;
  }
  // Integer targets round half away from zero: "2.5" gives 3 and "-2.5" gives -3.
  RoundDecimal(&d, 0);
  // Any 18-digit number fits int64_t, whose maximum has 19 digits, so std::stoll below cannot
  // overflow.
  if (d.integer.size() > 18) {
    *error = "number too large for field " + f.name;
    return false;
  }
  // Zero has an empty integer part here, and std::stoll throws on an empty string.
  int64_t v = d.integer.empty() ? 0 : std::stoll(d.integer);
  if (d.negative) v = -v;
  int64_t lo = 0, hi = 0;
  switch (f.type) {
    case FieldType::kInt: lo = INT32_MIN, hi = INT32_MAX; break;
    case FieldType::kInt2: lo = INT16_MIN, hi = INT16_MAX; break;
    case FieldType::kInt1: lo = 0, hi = 255; break;
    case FieldType::kNum: {
      // Tested after rounding, so "-0.4" passes as 0.
      if (v < 0) {
        *error = "negative number for numeric text field " + f.name;
        return false;
      }
      std::string digits = d.integer;
      if (digits.size() > f.length) {
        *error = "number does not fit numeric text field " + f.name;
        return false;
      }
      // Right-aligned behind leading zeros: 42 in a field of 5 becomes "00042".
      std::memset(data, '0', f.length);
      std::memcpy(data + f.length - digits.size(), digits.data(), digits.size());
      return true;
    }
    default: return false;
  }
  if (v < lo || v > hi) {
    *error = "number " + std::to_string(v) + " out of range for field " + f.name;
    return false;
  }
  if (f.type == FieldType::kInt)
    Store<int32_t>(data, static_cast<int32_t>(v));
  else if (f.type == FieldType::kInt2)
    Store<int16_t>(data, static_cast<int16_t>(v));
  else
    data[0] = static_cast<char>(static_cast<uint8_t>(v));
  return true;
}

bool IsNumeric(FieldType t) {
  return t == FieldType::kBcd || t == FieldType::kNum || t == FieldType::kFloat || t == FieldType::kInt ||
         t == FieldType::kInt2 || t == FieldType::kInt1;
}

// Cuts silently at dstLength and counts bytes, not characters. A caller that must not lose data
// has to compare the sizes first, as ConvertField does for numbers.
void CopyPadded(char* dst, size_t dstLength, std::string_view text, char pad) {
  const size_t n = std::min(dstLength, text.size());
  std::memcpy(dst, text.data(), n);
  std::memset(dst + n, pad, dstLength - n);
}

// Without a precision, std::to_chars gives the shortest text that reads back as the same double,
// in exponent form where that is shorter.
std::string FloatText(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

// ---- FieldRef ---------------------------------------------------------------------------

std::string FieldRef::text() const {
  const Field& f = *field_;
  // A number type with the wrong length cannot be decoded, so its raw bytes are returned instead.
  if (!SizeFits(f)) return std::string(data_, f.length);
  switch (f.type) {
    case FieldType::kChar:
    case FieldType::kNum: {
      size_t n = f.length;
      while (n > 0 && data_[n - 1] == ' ') --n;
      return std::string(data_, n);
    }
    case FieldType::kDate:
    case FieldType::kTime: {
      // A date or time made up only of blanks reads as empty; otherwise all characters are
      // returned, inner and trailing blanks included.
      const std::string s(data_, f.length);
      return s.find_first_not_of(' ') == std::string::npos ? std::string() : s;
    }
    case FieldType::kBcd: {
      // The flag is ignored: reading a field never refuses malformed packed data, whereas
      // ConvertField and RecordConverter do.
      bool valid = false;
      return PackedToText(data_, f.length, f.decimals, &valid);
    }
    case FieldType::kFloat: return FloatText(Load<double>(data_));
    case FieldType::kInt: return std::to_string(Load<int32_t>(data_));
    case FieldType::kInt2: return std::to_string(Load<int16_t>(data_));
    case FieldType::kInt1: return std::to_string(static_cast<uint8_t>(data_[0]));
    case FieldType::kByte: return std::string(data_, f.length);
    case FieldType::kString: break;
  }
  return std::string();
}

// Returns 0 both for a real zero and where there is no usable number, so the caller cannot tell
// them apart.
int64_t FieldRef::toInt() const {
  if (!SizeFits(*field_)) return 0;
  switch (field_->type) {
    case FieldType::kInt: return Load<int32_t>(data_);
    case FieldType::kInt2: return Load<int16_t>(data_);
    case FieldType::kInt1: return static_cast<uint8_t>(data_[0]);
    case FieldType::kFloat: return std::llround(Load<double>(data_));
    // The first byte is the most significant: 01 02 reads as 258. Bytes after the eighth are
    // ignored.
    case FieldType::kByte: {
      int64_t v = 0;
      for (uint32_t i = 0; i < std::min<uint32_t>(field_->length, 8); ++i)
        v = (v << 8) | static_cast<uint8_t>(data_[i]);
      return v;
    }
    default: {
      Decimal d;
      if (!ParseDecimal(text(), &d)) return 0;
      RoundDecimal(&d, 0);
      // Same 18-digit limit as in SetNumberText; a longer number gives 0 here, not an error.
      if (d.integer.empty() || d.integer.size() > 18) return 0;
      const int64_t v = std::stoll(d.integer);
      return d.negative ? -v : v;
    }
  }
}

double FieldRef::toDouble() const {
  if (!SizeFits(*field_)) return 0.0;
  if (field_->type == FieldType::kFloat) return Load<double>(data_);
  if (field_->type == FieldType::kInt || field_->type == FieldType::kInt2 || field_->type == FieldType::kInt1)
    return static_cast<double>(toInt());
  const std::string t = text();
  double v = 0.0;
  vxnumbers::ReadDouble(t.c_str(), &v);
  return v;
}

// Character, date, time and byte fields take whatever fits and drop the rest, while a number that
// is malformed or out of range throws std::invalid_argument. String fields are left alone.
void FieldRef::setText(std::string_view text) {
  const Field& f = *field_;
  std::string error;
  switch (f.type) {
    case FieldType::kChar: CopyPadded(data_, f.length, text, ' '); return;
    case FieldType::kDate:
    case FieldType::kTime: CopyPadded(data_, f.length, text, ' '); return;
    case FieldType::kByte: CopyPadded(data_, f.length, text, '\0'); return;
    case FieldType::kString: return;
    default:
      if (!SetNumberText(f, data_, text, &error)) throw std::invalid_argument(error);
  }
}

void FieldRef::setInt(int64_t value) {
  if (field_->type == FieldType::kFloat && SizeFits(*field_)) {
    Store<double>(data_, static_cast<double>(value));
    return;
  }
  // Mirror of toInt: 258 in 4 bytes is 00 00 01 02. In a field too short for the value, the high
  // bytes are lost.
  if (field_->type == FieldType::kByte) {
    for (uint32_t i = 0; i < field_->length; ++i) {
      const uint32_t shift = 8 * (field_->length - 1 - i);
      // Shifting a 64-bit value by 64 or more is undefined, so the leading bytes of a field longer
      // than 8 are set to zero directly.
      data_[i] = shift < 64 ? static_cast<char>((static_cast<uint64_t>(value) >> shift) & 0xff) : 0;
    }
    return;
  }
  setText(std::to_string(value));
}

void FieldRef::setDouble(double value) {
  if (field_->type == FieldType::kFloat && SizeFits(*field_)) {
    Store<double>(data_, value);
    return;
  }
  // Written out with the field's own number of decimals, because ParseDecimal accepts no exponent.
  // Places beyond the cap of 40 are filled with zeros by RoundDecimal.
  if (field_->type == FieldType::kBcd) {
    setText(vxnumbers::FixedText(value, static_cast<int>(std::min<uint32_t>(field_->decimals, 40))));
    return;
  }
  setText(FloatText(value));
}

void FieldRef::setRaw(std::string_view bytes) { CopyPadded(data_, field_->length, bytes, '\0'); }

void FieldRef::clear() { wire::InitField(*field_, data_); }

// The returned reference works on the record's own bytes and on the layout's field, so both must
// outlive it.
FieldRef RecordRef::field(std::string_view name) const {
  const Field* f = layout_->find(name);
  if (f == nullptr) throw std::out_of_range("structure " + layout_->name() + " has no field " + std::string(name));
  return FieldRef(*f, data_ + f->offset);
}

FieldRef RecordRef::field(size_t index) const {
  if (index >= layout_->fields().size())
    throw std::out_of_range("structure " + layout_->name() + " has no field number " + std::to_string(index));
  const Field& f = layout_->fields()[index];
  return FieldRef(f, data_ + f.offset);
}

}  // namespace rfc

namespace rfc::wire {

bool IsScalarTypeCode(uint32_t code) {
  return IsFieldTypeCode(code) || code == static_cast<uint32_t>(FieldType::kString);
}

// Initial values differ by type: blanks for characters, the digit '0' for dates, times and numeric
// text, a signed packed zero, and zero bytes for the rest.
void InitField(const Field& f, char* dst) {
  switch (f.type) {
    case FieldType::kChar: std::memset(dst, ' ', f.length); break;
    case FieldType::kDate:
    case FieldType::kTime:
    case FieldType::kNum: std::memset(dst, '0', f.length); break;
    case FieldType::kBcd:
      std::memset(dst, 0, f.length);
      // The last byte holds the digit 0 and the plus sign, which makes the field a valid packed
      // zero.
      if (f.length > 0) dst[f.length - 1] = 0x0c;
      break;
    default: std::memset(dst, 0, f.length); break;
  }
}

void InitRecord(const Layout& layout, char* dst) {
  // Covers the gaps between fields as well, so no stale memory stays in the record.
  std::memset(dst, 0, layout.length());
  for (const Field& f : layout.fields()) InitField(f, dst + f.offset);
}

bool CheckPacked(const Field& f, const char* data, std::string* error) {
  bool valid = false;
  // Only the flag matters here. A field of all zero bytes passes, because PackedToText takes it as
  // zero.
  PackedToText(data, f.length, f.decimals, &valid);
  if (!valid) *error = "field " + f.name + " holds no valid packed number";
  return valid;
}

// Converts one field and returns false with a reason when the value cannot be represented. The
// order of the branches matters: plain copies first, then targets that take text or bytes, then
// number targets, where the source type decides how the digits are obtained.
bool ConvertField(const Field& from, const char* src, const Field& to, char* dst, const CodePageConverter* codePage,
                  std::string* error) {
  const bool converting = codePage != nullptr && codePage->active();
  if (from.type == to.type && from.length == to.length && from.decimals == to.decimals &&
      !(converting && to.type == FieldType::kChar)) {
    // A byte copy would carry a malformed number on to the receiver, so packed data is checked
    // even when nothing else changes.
    if (from.type == FieldType::kBcd && !CheckPacked(from, src, error)) return false;
    std::memcpy(dst, src, to.length);
    return true;
  }
  FieldRef out(to, dst);
  // The const_cast is sound only as long as `in` is used for reading; nothing may be set through
  // it.
  const FieldRef in(from, const_cast<char*>(src));
  // Character data is read in the receiver's code page before it is taken as a number or date.
  const bool convertChar = converting && from.type == FieldType::kChar;
  const auto sourceText = [&] { return convertChar ? codePage->convertText(src, from.length) : in.text(); };
  switch (to.type) {
    // Bytes are taken as they stand, cut or filled with zeros, without any code page conversion.
    case FieldType::kByte: out.setRaw(std::string_view(src, from.length)); return true;
    case FieldType::kChar:
      if (convertChar) {
        codePage->convertField(src, from.length, dst, to.length);
      } else if (from.type != FieldType::kNum && IsNumeric(from.type)) {
        // A number cut to fit would be another number.
        if (from.type == FieldType::kBcd && !CheckPacked(from, src, error)) return false;
        const std::string text = in.text();
        // 12345 does not go into 3 characters as "123"; the conversion fails instead.
        if (text.size() > to.length) {
          *error = "field " + from.name + ": value " + text.substr(0, 40) + " does not fit in " +
                   std::to_string(to.length) + " characters";
          return false;
        }
        CopyPadded(dst, to.length, text, ' ');
      } else {
        CopyPadded(dst, to.length, in.text(), ' ');
      }
      return true;
    case FieldType::kDate:
    case FieldType::kTime: CopyPadded(dst, to.length, sourceText(), ' '); return true;
    default: break;
  }
  // Goes straight to PackedToText because FieldRef::text would hide an invalid number.
  if (from.type == FieldType::kBcd) {
    bool valid = false;
    const std::string t = PackedToText(src, from.length, from.decimals, &valid);
    if (!valid) {
      *error = "field " + from.name + " holds no valid packed number";
      return false;
    }
    return SetNumberText(to, dst, t, error);
  }
  // Without this check, text() would hand over raw bytes, which might happen to parse as a number.
  if (!SizeFits(from)) {
    *error = "field " + from.name + " has length " + std::to_string(from.length) + ", wrong for its type";
    return false;
  }
  // Infinity and NaN have no decimal digits and are refused. The rest is written with as many
  // decimals as the target keeps, none for integers, and without an exponent, which ParseDecimal
  // would reject.
  if (from.type == FieldType::kFloat && to.type != FieldType::kFloat) {
    const double v = Load<double>(src);
    if (!std::isfinite(v)) {
      *error = "field " + from.name + " holds no finite number";
      return false;
    }
    const int decimals = static_cast<int>(to.type == FieldType::kBcd ? std::min<uint32_t>(to.decimals, 40) : 0);
    return SetNumberText(to, dst, vxnumbers::FixedText(v, decimals), error);
  }
  // Read as a big-endian number by toInt, not as digits: the bytes 01 02 arrive as 258.
  if (from.type == FieldType::kByte && IsNumeric(to.type)) {
    return SetNumberText(to, dst, std::to_string(in.toInt()), error);
  }
  return SetNumberText(to, dst, sourceText(), error);
}

// Recomputes all offsets when characters grow. With a widening of 2, a 3-character field followed
// by a 4-byte integer goes from offsets 0 and 4 to a 6-byte field at 0 and the integer at 8, 12
// bytes in total. Only character fields grow; the others keep their length.
Layout WireLayout(const Layout& own, const CodePageConverter* codePage) {
  if (codePage == nullptr || !codePage->active() || codePage->widening() == 1) return own;
  const uint32_t widening = codePage->widening();
  std::vector<Field> fields = own.fields();
  uint32_t offset = 0, maxAlign = 1;
  for (Field& f : fields) {
    uint32_t align = 1;
    if (f.type == FieldType::kChar) {
      f.length *= widening;
      align = widening;
    } else if (f.type == FieldType::kInt2 || f.type == FieldType::kInt || f.type == FieldType::kFloat) {
      align = f.length;
    }
    maxAlign = std::max(maxAlign, align);
    // Rounds up to the next multiple of align: 6 with an alignment of 4 gives 8.
    offset = (offset + align - 1) / align * align;
    f.offset = offset;
    offset += f.length;
  }
  // Rounding the end up to the widest alignment keeps the fields aligned when records follow one
  // another. A layout without fields still gets length 1.
  const uint32_t length = std::max<uint32_t>(1, (offset + maxAlign - 1) / maxAlign * maxAlign);
  return Layout(own.name(), std::move(fields), length);
}

// Hands back the same shared layout when nothing widens, so the usual case allocates nothing; null
// stays null.
std::shared_ptr<const Layout> WireLayout(std::shared_ptr<const Layout> own, const CodePageConverter* codePage) {
  if (own == nullptr || codePage == nullptr || !codePage->active() || codePage->widening() == 1) return own;
  return std::make_shared<const Layout>(WireLayout(*own, codePage));
}

// The steps point into the fields of both layouts, and the code page is kept by pointer, so all
// three must outlive the converter.
RecordConverter::RecordConverter(const Layout& from, const Layout& to, const CodePageConverter* codePage)
    : to_(to), codePage_(codePage) {
  const bool converting = codePage != nullptr && codePage->active();
  // Starts as a guess from the sizes alone; the loop clears it at the first target field that is
  // absent, differs, moved or needs recoding.
  identical_ = from.length() == to.length() && from.fields().size() == to.fields().size();
  // Names are upper case in every layout: one lookup table instead of a search per field.
  std::unordered_map<std::string_view, const Field*> fromByName;
  fromByName.reserve(from.fields().size());
  for (const Field& f : from.fields()) fromByName.emplace(f.name, &f);
  for (size_t i = 0; i < to.fields().size(); ++i) {
    const Field& t = to.fields()[i];
    const auto hit = fromByName.find(t.name);
    const Field* f = hit == fromByName.end() ? nullptr : hit->second;
    // Leaves out the offset on purpose: a field that only moved can still be copied byte for byte,
    // though the record as a whole cannot.
    const bool same = f != nullptr && f->type == t.type && f->length == t.length && f->decimals == t.decimals;
    if (!same || f->offset != t.offset || (converting && t.type == FieldType::kChar)) identical_ = false;
    steps_.push_back(Step{f, &t, same && !(converting && t.type == FieldType::kChar)});
    // The list is used by the whole-record copy, which runs no steps and would otherwise skip the
    // packed check.
    if (same && t.type == FieldType::kBcd) copiedPacked_.push_back(&t);
  }
}

// After false, dst may be partly or wholly written and must not be used. The buffers must not
// overlap.
bool RecordConverter::convert(const char* src, char* dst, std::string* error) const {
  if (identical_) {
    std::memcpy(dst, src, to_.length());
    for (const Field* f : copiedPacked_)
      if (!CheckPacked(*f, dst + f->offset, error)) return false;
    return true;
  }
  // Gaps between the target's fields come out as zero, not as whatever dst held before.
  std::memset(dst, 0, to_.length());
  for (const Step& s : steps_) {
    char* d = dst + s.to->offset;
    // A target field unknown to the source gets its initial value; source fields without a target
    // have no step and are dropped.
    if (s.from == nullptr) {
      InitField(*s.to, d);
    } else if (s.copy) {
      if (s.to->type == FieldType::kBcd && !CheckPacked(*s.from, src + s.from->offset, error)) return false;
      std::memcpy(d, src + s.from->offset, s.to->length);
    } else if (!ConvertField(*s.from, src + s.from->offset, *s.to, d, codePage_, error)) {
      return false;
    }
  }
  return true;
}

// GetLayout reads these items back in exactly this order, so a change here needs the same change
// there.
void PutLayout(std::string* out, const Layout& layout) {
  PutLengthPrefixed(out, layout.name());
  PutVarint32(out, layout.length());
  PutVarint32(out, static_cast<uint32_t>(layout.fields().size()));
  for (const Field& f : layout.fields()) {
    PutLengthPrefixed(out, f.name);
    out->push_back(static_cast<char>(f.type));
    PutVarint32(out, f.offset);
    PutVarint32(out, f.length);
    PutVarint32(out, f.decimals);
  }
}

bool GetLayout(Reader* in, Layout* layout, std::string* error) {
  const std::string_view name = in->bytes(30);
  const uint32_t length = in->varint32();
  const uint32_t count = in->varint32();
  // The limits are checked before count drives the reservation and the loop below.
  if (!in->ok() || count > kMaxLayoutFields || length > kMaxRecordLength) {
    *error = "malformed layout description";
    return false;
  }
  std::vector<Field> fields;
  // A field takes at least 5 bytes: one each for the name's length, type, offset, length and
  // decimals. With 50 bytes left, a claimed count of 1000 reserves only 10 entries.
  fields.reserve(std::min<uint32_t>(count, static_cast<uint32_t>(in->remaining() / 5)));
  for (uint32_t i = 0; i < count; ++i) {
    Field f;
    f.name = std::string(in->bytes(30));
    const uint8_t type = in->u8();
    f.type = static_cast<FieldType>(type);
    f.offset = in->varint32();
    f.length = in->varint32();
    f.decimals = in->varint32();
    if (!in->ok()) {
      *error = "truncated layout description";
      return false;
    }
    // f.type was cast from an unchecked byte above; the field joins the list only once the code is
    // known.
    if (!IsFieldTypeCode(type)) {
      *error = "layout field with unknown type " + std::to_string(type);
      return false;
    }
    fields.push_back(std::move(f));
  }
  return Layout::Make(std::string(name), std::move(fields), length, layout, error);
}

// ---- code pages -------------------------------------------------------------------------

namespace {
struct CodePageName {
  const char* codePage;
  const char* charset;
};
constexpr CodePageName kCodePages[] = {
    {"1100", "iso-8859-1"},   {"1103", "ibm-850"},      {"1127", "macce"},      {"1160", "windows-1252"},
    {"1401", "iso-8859-2"},   {"1404", "windows-1250"}, {"1500", "iso-8859-5"}, {"1504", "windows-1251"},
    {"1610", "iso-8859-9"},   {"1614", "windows-1254"}, {"1700", "iso-8859-7"}, {"1703", "ibm-869"},
    {"1704", "windows-1253"}, {"1800", "iso-8859-8"},   {"8000", "shift_jis"},  {"8300", "big5"},
    {"8400", "gb2312"},       {"8500", "ksc5601"},      {"8600", "tis-620"},    {"4102", "utf-16be"},
    {"4103", "utf-16le"},     {"4110", "utf-8"},
};

// Whatever is not UTF-16 is treated as having one-byte blanks and ASCII below 0x80; the copy
// shortcut and the widening factor rest on this.
bool AsciiCompatible(std::string_view codePage) { return !IsUtf16CodePage(codePage); }
}  // namespace

const char* CharsetOfCodePage(std::string_view codePage) {
  for (const auto& e : kCodePages)
    if (codePage == e.codePage) return e.charset;
  return nullptr;
}

// Owns both ICU converters. If the constructor throws after opening one of them, this destructor
// still closes it.
struct CodePageConverter::Impl {
  UConverter* from = nullptr;
  UConverter* to = nullptr;
  bool asciiShortcut = false;
  ~Impl() {
    if (from) ucnv_close(from);
    if (to) ucnv_close(to);
  }
};

CodePageConverter::CodePageConverter(std::string_view fromCodePage, std::string_view toCodePage) {
  // With nothing to convert, the object stays inactive and has no impl_; convert then returns its
  // input.
  if (fromCodePage.empty() || toCodePage.empty() || fromCodePage == toCodePage) return;
  const char* fromName = CharsetOfCodePage(fromCodePage);
  const char* toName = CharsetOfCodePage(toCodePage);
  if (fromName == nullptr || toName == nullptr)
    throw std::invalid_argument("unknown code page " + std::string(fromName == nullptr ? fromCodePage : toCodePage));
  impl_ = std::make_unique<Impl>();
  UErrorCode status = U_ZERO_ERROR;
  // ICU calls do nothing once status holds a failure, so the single check after both opens is
  // enough.
  impl_->from = ucnv_open(fromName, &status);
  impl_->to = ucnv_open(toName, &status);
  if (U_FAILURE(status)) throw std::invalid_argument("code page " + std::string(fromCodePage) + " cannot be converted");
  impl_->asciiShortcut = AsciiCompatible(fromCodePage) && AsciiCompatible(toCodePage);
  toUtf8_ = toCodePage == "4110";
  // Characters take twice the room only when going from a one-byte based code page to UTF-16; in
  // all other directions the layout stays as it is.
  widening_ = AsciiCompatible(fromCodePage) && !AsciiCompatible(toCodePage) ? 2 : 1;
  // The explicit length of 2 is needed because a zero byte would otherwise end the string literal.
  const auto blank = [](std::string_view codePage) {
    return codePage == "4102" ? std::string("\0 ", 2) : codePage == "4103" ? std::string(" \0", 2) : std::string(" ");
  };
  fromBlank_ = blank(fromCodePage);
  toBlank_ = blank(toCodePage);
  active_ = true;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
CodePageConverter::~CodePageConverter() = default;

std::string CodePageConverter::convert(std::string_view text) const {
  if (!active_) return std::string(text);
  if (impl_->asciiShortcut &&
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(text);
  // Room for four output bytes per input byte, plus some spare for short texts.
  std::string out(text.size() * 4 + 16, '\0');
  char* target = out.data();
  const char* source = text.data();
  UErrorCode status = U_ZERO_ERROR;
  // Reset and flush are both set, so each call stands alone. The ICU converters still carry state
  // while it runs, so one object must not convert on two threads at once, although the method is
  // const.
  ucnv_convertEx(impl_->to, impl_->from, &target, out.data() + out.size(), &source, text.data() + text.size(), nullptr,
                 nullptr, nullptr, nullptr, true, true, &status);
  // Text that ICU cannot convert is returned unchanged, without any signal to the caller.
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<size_t>(target - out.data()));
  return out;
}

std::string CodePageConverter::convertText(const char* src, size_t srcLength) const {
  const size_t unit = fromBlank_.size();
  // Blanks are compared in whole units from an even boundary, so half of another UTF-16 character
  // is never mistaken for one. An odd last byte is dropped.
  size_t n = srcLength / unit * unit;
  while (n >= unit && std::memcmp(src + n - unit, fromBlank_.data(), unit) == 0) n -= unit;
  return convert(std::string_view(src, n));
}

// Needs an active converter, since impl_ is used without a check; ConvertField calls it only then.
void CodePageConverter::convertField(const char* src, size_t srcLength, char* dst, size_t dstLength) const {
  if (impl_->asciiShortcut &&
      std::all_of(src, src + srcLength, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // Pure ASCII is one byte per character on both sides, so cutting at any byte is harmless.
    CopyPadded(dst, dstLength, std::string_view(src, std::min(srcLength, dstLength)), ' ');
    return;
  }
  std::string converted = convertText(src, srcLength);
  const size_t unit = toBlank_.size();
  if (converted.size() > dstLength) {
    // The UTF-8 loop looks at the first byte dropped: if it continues a character, the cut moves
    // back to that character's start. 61 c3 a9 cut to 2 bytes therefore keeps only 61.
    size_t cut = dstLength / unit * unit;
    // Never leave half a character behind.
    if (toUtf8_) {
      while (cut > 0 && (static_cast<unsigned char>(converted[cut]) & 0xc0) == 0x80) --cut;
    } else if (unit == 2 && cut >= 2) {
      // A high surrogate whose partner was cut off goes too.
      const auto* last = reinterpret_cast<const unsigned char*>(converted.data() + cut - 2);
      // A blank that starts with the space byte means little endian, where the high byte comes
      // second.
      const unsigned high = toBlank_[0] == ' ' ? last[1] : last[0];
      if (high >= 0xd8 && high <= 0xdb) cut -= 2;
    }
    converted.resize(cut);
  }
  std::memcpy(dst, converted.data(), converted.size());
  // Counting from the end of the text starts each fill with a whole blank: UTF-16BE "A" in 6 bytes
  // becomes 00 41 00 20 00 20.
  for (size_t i = converted.size(); i < dstLength; ++i) dst[i] = toBlank_[(i - converted.size()) % unit];
}

}  // namespace rfc::wire
