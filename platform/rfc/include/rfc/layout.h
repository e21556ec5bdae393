// layout.h - the runtime's one model of a flat record: field types, fields, the layout of a
// structure or table row with its checks, and typed views on a record's bytes.
//
// The client's installed structures (RfcInstallStructure), the codec's layout descriptions and
// the server's parameter interfaces are all of this model, so that one set of rules holds on
// every side: field names are compared without regard to case and kept in upper case, a record
// is at most kMaxRecordLength bytes of at most kMaxLayoutFields fields.
#ifndef VXRFC_LAYOUT_H
#define VXRFC_LAYOUT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#ifndef RFC_SERVER_API
#if defined(_WIN32)
#define RFC_SERVER_API __declspec(dllexport)
#else
#define RFC_SERVER_API __attribute__((visibility("default")))
#endif
#endif

namespace rfc {

// The ABAP field types; the codes are the runtime's type codes (RFCTYPE_* of rfc.h).
enum class FieldType : uint8_t {
  kChar = 0,
  kDate = 1,
  kBcd = 2,
  kTime = 3,
  kByte = 4,
  kNum = 6,
  kFloat = 7,
  kInt = 8,
  kInt2 = 9,
  kInt1 = 10,
  kString = 29,  // scalar parameters only
};

// Longest field name; names are compared without regard to case.
constexpr uint32_t kMaxFieldNameLength = 30;
// Most fields of one record.
constexpr uint32_t kMaxLayoutFields = 4096;
// Longest record, padding included.
constexpr uint32_t kMaxRecordLength = 16u << 20;

// The type codes a record field may have (every FieldType but STRING).
RFC_SERVER_API bool IsFieldTypeCode(uint32_t code);
// The length a type always has (DATE 8, TIME 6, FLOAT 8, INT 4, INT2 2, INT1 1); 0 for the types
// whose length is given (CHAR, NUM, BCD, BYTE) and for STRING.
RFC_SERVER_API uint32_t FixedLength(FieldType type);
// The alignment of a field of this type in a natural layout: INT2 2, INT 4, FLOAT 8, else 1.
RFC_SERVER_API uint32_t NaturalAlignment(FieldType type);

// One field of a flat record. Lengths are in bytes.
struct Field {
  std::string name;
  FieldType type = FieldType::kChar;
  uint32_t offset = 0;
  uint32_t length = 0;
  uint32_t decimals = 0;

  bool operator==(const Field& o) const {
    return name == o.name && type == o.type && offset == o.offset && length == o.length && decimals == o.decimals;
  }
  bool operator!=(const Field& o) const { return !(*this == o); }
};

// The layout of a structure or table row: named fields at offsets in a record of length() bytes.
// Immutable once made; field names are kept in upper case.
class RFC_SERVER_API Layout {
 public:
  // Lays the fields out in order by natural alignment and rounds the record length up to the
  // largest alignment used; the offsets given are ignored. Fixed types get their own length.
  // Throws std::invalid_argument naming a bad field.
  static Layout Natural(std::string name, std::vector<Field> fields);
  // Takes the offsets as given; throws std::invalid_argument for a field outside the record,
  // overlapping fields, an empty, too long or duplicate name, or STRING as a field type.
  Layout(std::string name, std::vector<Field> fields, uint32_t length);
  Layout() = default;

  // The same two without an exception: false with the reason in *error.
  [[nodiscard]] static bool MakeNatural(std::string name, std::vector<Field> fields, Layout* layout,
                                        std::string* error);
  [[nodiscard]] static bool Make(std::string name, std::vector<Field> fields, uint32_t length, Layout* layout,
                                 std::string* error);

  const std::string& name() const { return name_; }
  const std::vector<Field>& fields() const { return fields_; }
  uint32_t length() const { return length_; }
  const Field* find(std::string_view fieldName) const;  // case-insensitive; nullptr if absent

  bool operator==(const Layout& o) const { return length_ == o.length_ && name_ == o.name_ && fields_ == o.fields_; }
  bool operator!=(const Layout& o) const { return !(*this == o); }

 private:
  std::string name_;
  std::vector<Field> fields_;
  uint32_t length_ = 0;
};

// A typed view on one field's bytes. Conversions follow the ABAP representations: CHAR
// blank-padded, NUM right-aligned digits, DATE YYYYMMDD, TIME HHMMSS, BCD packed decimal,
// INT/INT2/FLOAT in machine byte order, INT1 unsigned, BYTE raw.
class RFC_SERVER_API FieldRef {
 public:
  FieldRef(const Field& field, char* data) : field_(&field), data_(data) {}

  const Field& field() const { return *field_; }
  // Text form: CHAR and NUM without trailing blanks, DATE and TIME as stored, BCD as a decimal
  // number ("-12.50"), the integers in decimal, FLOAT shortest round-trip, BYTE the raw bytes.
  std::string text() const;
  int64_t toInt() const;  // numbers and numeric text; 0 when the text holds no number
  double toDouble() const;
  std::string_view raw() const { return std::string_view(data_, field_->length); }

  // Writes a text: CHAR cut or blank-padded, NUM right-aligned with zeros, DATE/TIME copied,
  // BCD/INT/FLOAT parsed. Throws std::invalid_argument for a number that does not fit or parse.
  void setText(std::string_view text);
  void setInt(int64_t value);
  void setDouble(double value);
  void setRaw(std::string_view bytes);  // cut or zero-padded to the field length
  void clear();                         // the type's initial value

 private:
  const Field* field_;
  char* data_;
};

// One flat record (a structure or a table row) viewed through its layout.
class RFC_SERVER_API RecordRef {
 public:
  RecordRef(const Layout& layout, char* data) : layout_(&layout), data_(data) {}
  const Layout& layout() const { return *layout_; }
  // Throws std::out_of_range naming the field when the layout has none of that name.
  FieldRef field(std::string_view name) const;
  FieldRef field(size_t index) const;
  char* data() const { return data_; }

 private:
  const Layout* layout_;
  char* data_;
};

}  // namespace rfc

#endif
