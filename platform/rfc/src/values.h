// Field values across layouts: conversion of one field into another's type and length, record
// conversion between two layouts of one structure (matched by field name), code page conversion
// of character data, and the compact layout description that travels with structures and rows.
#ifndef VXRFC_VALUES_H
#define VXRFC_VALUES_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ascii.h"
#include "rfc/layout.h"
#include "wire_coding.h"

namespace rfc::wire {

// Converts character data between two SAP code pages (ICU underneath). Identity when both are
// the same or when a text is plain ASCII and both code pages are ASCII-compatible.
class CodePageConverter {
 public:
  // Empty from/to code page: no conversion. Throws std::invalid_argument for an unknown page.
  CodePageConverter(std::string_view fromCodePage, std::string_view toCodePage);
  ~CodePageConverter();
  CodePageConverter(const CodePageConverter&) = delete;
  CodePageConverter& operator=(const CodePageConverter&) = delete;

  bool active() const { return active_; }
  // How many times its bytes a CHAR field needs in the target code page: 2 from a code page of
  // one byte per character unit into UTF-16, else 1.
  uint32_t widening() const { return widening_; }
  // Converts a blank-padded field: the text without trailing blanks is converted, then cut to
  // whole characters and padded to length with the target's blank. dst may not alias src.
  void convertField(const char* src, size_t srcLength, char* dst, size_t dstLength) const;
  // The text of a blank-padded field, without its trailing blanks, in the target code page.
  std::string convertText(const char* src, size_t srcLength) const;
  std::string convert(std::string_view text) const;

 private:
  bool active_ = false;
  bool toUtf8_ = false;
  uint32_t widening_ = 1;
  std::string fromBlank_ = " ";  // a blank in each code page: two bytes in UTF-16
  std::string toBlank_ = " ";
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The SAP code pages of UTF-16, big and little endian: two bytes per character, and the only
// ones in which ASCII text is not itself.
constexpr std::string_view kCodePageUtf16Be = "4102";
constexpr std::string_view kCodePageUtf16Le = "4103";
constexpr bool IsUtf16CodePage(std::string_view codePage) {
  return codePage == kCodePageUtf16Be || codePage == kCodePageUtf16Le;
}

// Whether the runtime knows a SAP code page; its charset name or nullptr.
const char* CharsetOfCodePage(std::string_view codePage);

// Writes the value of field `from` at src into field `to` at dst (types and lengths may differ).
// False with a reason when the value cannot be represented (a number too large, no number).
[[nodiscard]] bool ConvertField(const Field& from, const char* src, const Field& to, char* dst,
                                const CodePageConverter* codePage, std::string* error);

// The initial value of a field's type.
void InitField(const Field& field, char* dst);
void InitRecord(const Layout& layout, char* dst);

// The layout a record of `own` takes on the wire once `codePage` has converted its character
// data: when the conversion widens, CHAR fields take that many times their bytes and the fields
// are placed anew in their order; otherwise `own` as it stands.
Layout WireLayout(const Layout& own, const CodePageConverter* codePage);
// The same for a shared layout: the layout itself when no field widens.
std::shared_ptr<const Layout> WireLayout(std::shared_ptr<const Layout> own, const CodePageConverter* codePage);

// A plan for converting records of one layout into another, field by field by name.
class RecordConverter {
 public:
  RecordConverter(const Layout& from, const Layout& to, const CodePageConverter* codePage);
  // Same fields at the same places with the same types: whole records are copied.
  bool identical() const { return identical_; }
  [[nodiscard]] bool convert(const char* src, char* dst, std::string* error) const;

 private:
  struct Step {
    const Field* from;  // nullptr: the target field gets its initial value
    const Field* to;
    bool copy;  // same type, length and decimals and no code page conversion
  };
  const Layout& to_;
  const CodePageConverter* codePage_;
  std::vector<Step> steps_;
  std::vector<const Field*> copiedPacked_;  // packed fields copied as bytes, checked after the copy
  bool identical_ = false;
};

// False with a message naming the field when data holds no valid packed number of f's length.
bool CheckPacked(const Field& f, const char* data, std::string* error);

// Layout description on the wire: name, record length, field count, then per field name,
// type, offset, length and decimals.
void PutLayout(std::string* out, const Layout& layout);
// Reads and validates one (fields inside the record, known types, at most kMaxLayoutFields).
[[nodiscard]] bool GetLayout(Reader* in, Layout* layout, std::string* error);

using rfc::FixedLength;
using rfc::IsFieldTypeCode;
using rfc::kMaxLayoutFields;
using rfc::kMaxRecordLength;
using rfc::ToUpper;

bool IsScalarTypeCode(uint32_t code);  // field codes and STRING

}  // namespace rfc::wire

#endif
