/*
 * Maps ABAP type letters to the runtime's field types, works out where the fields of a record lie,
 * and tests texts against the fields they are meant for. Structure calls PlaceFields twice when it
 * is built, for one and for two bytes per character, and makes its runtime layout from the
 * one-byte form. CheckValue answers "" for a fitting value and otherwise a phrase without a
 * subject, such as "is out of range", for the caller to complete.
 */
#include <vxnumbers/number_text.h>
#include <vxsandbox/dictionary.h>

#include <algorithm>
#include <cstdlib>

namespace vxsandbox {

// Case matters: 's' and 'b' are the short integers, while 'S' and 'B' are refused.
std::optional<AbapType> ParseAbapType(std::string_view letter) {
  if (letter.size() != 1) return std::nullopt;
  switch (letter[0]) {
    case 'C': return AbapType::kChar;
    case 'N': return AbapType::kNum;
    case 'D': return AbapType::kDate;
    case 'T': return AbapType::kTime;
    case 'X': return AbapType::kByte;
    case 'P': return AbapType::kPacked;
    case 'I': return AbapType::kInt;
    case 's': return AbapType::kInt2;
    case 'b': return AbapType::kInt1;
    case 'F': return AbapType::kFloat;
    default: return std::nullopt;
  }
}

// Works only as long as each enumerator's value is its letter.
char AbapLetter(AbapType type) { return static_cast<char>(type); }

bool IsCharacterLike(AbapType type) {
  return type == AbapType::kChar || type == AbapType::kNum || type == AbapType::kDate || type == AbapType::kTime;
}

rfc::FieldType ToFieldType(AbapType type) {
  switch (type) {
    case AbapType::kChar: return rfc::FieldType::kChar;
    case AbapType::kNum: return rfc::FieldType::kNum;
    case AbapType::kDate: return rfc::FieldType::kDate;
    case AbapType::kTime: return rfc::FieldType::kTime;
    case AbapType::kByte: return rfc::FieldType::kByte;
    case AbapType::kPacked: return rfc::FieldType::kBcd;
    case AbapType::kInt: return rfc::FieldType::kInt;
    case AbapType::kInt2: return rfc::FieldType::kInt2;
    case AbapType::kInt1: return rfc::FieldType::kInt1;
    case AbapType::kFloat: return rfc::FieldType::kFloat;
  }
  return rfc::FieldType::kChar;
}

// 0 means that the type does not fix the length. That includes kInt, whose field may reserve more
// than four bytes.
uint32_t FixedLength(AbapType type) {
  switch (type) {
    case AbapType::kDate: return 8;
    case AbapType::kTime: return 6;
    case AbapType::kFloat: return 8;
    case AbapType::kInt2: return 2;
    case AbapType::kInt1: return 1;
    default: return 0;
  }
}

namespace {

uint32_t Alignment(AbapType type, unsigned bytesPerChar) {
  switch (type) {
    case AbapType::kInt2: return 2;
    case AbapType::kInt: return 4;
    case AbapType::kFloat: return 8;
    default: return IsCharacterLike(type) ? bytesPerChar : 1;
  }
}

// RoundUp(5, 4) is 8 / 4 * 4 = 8, and 8 stays 8. to must not be 0.
uint32_t RoundUp(uint32_t value, uint32_t to) { return (value + to - 1) / to * to; }

}  // namespace

RecordForm PlaceFields(const std::vector<DictField>& fields, bool unicode) {
  // The u suffix picks the unsigned overload; a plain int would convert equally well to bool and
  // be ambiguous.
  return PlaceFields(fields, unicode ? 2u : 1u);
}

// Each field starts at the next multiple of its alignment, and the record is rounded up to the
// largest one. A CHAR of 3 followed by a four-byte INT: with two bytes per character they lie at 0
// (6 bytes) and 8, 12 in all; with one byte at 0 (3 bytes) and 4, 8 in all.
RecordForm PlaceFields(const std::vector<DictField>& fields, unsigned bytesPerChar) {
  RecordForm form;
  uint32_t offset = 0;
  uint32_t maxAlign = 0;
  bool wide = bytesPerChar > 1;
  for (const DictField& f : fields) {
    uint32_t align = Alignment(f.type, bytesPerChar);
    // Byte-aligned fields do not widen the record's rounding, as in the client's layout.
    if (align > 1 || (wide && IsCharacterLike(f.type))) maxAlign = std::max(maxAlign, align);
    offset = RoundUp(offset, align);
    uint32_t length = IsCharacterLike(f.type) ? bytesPerChar * f.length : f.length;
    form.fields.push_back({offset, length});
    offset += length;
  }
  // With nothing to align to, maxAlign is 0 and must not reach RoundUp, which divides by it.
  form.length = maxAlign > 0 ? RoundUp(offset, maxAlign) : offset;
  return form;
}

Structure::Structure(std::string name, std::string text, std::vector<DictField> fields)
    : name_(std::move(name)), text_(std::move(text)), fields_(std::move(fields)) {
  plain_ = PlaceFields(fields_, false);
  unicode_ = PlaceFields(fields_, true);
  std::vector<rfc::Field> runtimeFields;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const DictField& f = fields_[i];
    rfc::Field rf;
    rf.name = f.name;
    rf.type = ToFieldType(f.type);
    // Offsets and record length both come from the one-byte form; mixing in unicode_ would put
    // fields in the wrong place.
    rf.offset = plain_.fields[i].offset;
    // An INT may reserve more room than its four bytes; the value itself stays four bytes.
    rf.length = f.type == AbapType::kInt ? 4 : f.length;
    rf.decimals = f.decimals;
    runtimeFields.push_back(std::move(rf));
  }
  layout_ = std::make_shared<rfc::Layout>(name_, std::move(runtimeFields), plain_.length);
}

}  // namespace vxsandbox

namespace vxsandbox {

namespace {

// True for an empty text too, so callers that need a digit test for that themselves.
bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string CheckInteger(std::string_view value, long long low, long long high) {
  std::string_view digits = value;
  if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
  // Eighteen digits fit a long long, so stoll cannot overflow. A lone "-" and a leading "+" are
  // refused; leading zeros are fine.
  if (digits.empty() || !AllDigits(digits) || digits.size() > 18) return "is not a whole number";
  long long v = std::stoll(std::string(value));
  if (v < low || v > high) return "is out of range";
  return "";
}

}  // namespace

std::string CheckValue(const DictField& field, std::string_view value) {
  switch (field.type) {
    case AbapType::kChar:
      return value.size() > field.length ? "is longer than " + std::to_string(field.length) + " characters" : "";
    case AbapType::kNum:
      if (!AllDigits(value)) return "holds a character that is not a digit";
      return value.size() > field.length ? "has more than " + std::to_string(field.length) + " digits" : "";
    case AbapType::kDate:
      // Only the shape is tested, not the calendar: empty and "00000000" both pass.
      return value.empty() || (value.size() == 8 && AllDigits(value)) ? "" : "is not a date YYYYMMDD";
    case AbapType::kTime: return value.empty() || (value.size() == 6 && AllDigits(value)) ? "" : "is not a time HHMMSS";
    case AbapType::kByte: {
      bool hex = std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
      });
      if (!hex || value.size() % 2 != 0) return "is not an even number of hexadecimal digits";
      // Two digits make a byte, so a field of 4 bytes takes up to 8 digits.
      return value.size() > 2 * field.length ? "is longer than " + std::to_string(field.length) + " bytes" : "";
    }
    case AbapType::kPacked: {
      std::string_view v = value;
      if (!v.empty() && v[0] == '-') v.remove_prefix(1);
      // Without a point, find gives npos and the whole text becomes the integer part.
      size_t point = v.find('.');
      std::string_view whole = v.substr(0, point);
      std::string_view fraction = point == std::string_view::npos ? std::string_view() : v.substr(point + 1);
      // Both sides of a point need a digit: "5." and ".5" are refused, "0.5" is not.
      if (whole.empty() || !AllDigits(whole) || !AllDigits(fraction) ||
          (point != std::string_view::npos && fraction.empty()))
        return "is not a decimal number";
      if (fraction.size() > field.decimals) return "has more than " + std::to_string(field.decimals) + " decimals";
      // A packed number holds two digits per byte less one half byte for the sign. Length 5 with 2
      // decimals gives 9 digits, 7 of them before the point: "1234567.89" fits, "12345678" does
      // not. The subtraction is unsigned, so decimals must not exceed digits.
      uint32_t digits = 2 * field.length - 1;
      if (whole.size() > digits - field.decimals) return "has too many digits for the field";
      return "";
    }
    case AbapType::kInt: return CheckInteger(value, -2147483648LL, 2147483647LL);
    case AbapType::kInt2: return CheckInteger(value, -32768, 32767);
    case AbapType::kInt1: return CheckInteger(value, 0, 255);
    case AbapType::kFloat: {
      // The copy supplies the terminating zero that c_str() promises and a string_view does not.
      // Comparing with the size refuses text left after the number, as in "1.5x".
      std::string s(value);
      double ignored = 0.0;
      return s.empty() || vxnumbers::ReadDouble(s.c_str(), &ignored) != s.size() ? "is not a number" : "";
    }
  }
  return "";
}

}  // namespace vxsandbox
