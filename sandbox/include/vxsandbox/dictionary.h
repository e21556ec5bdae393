// dictionary.h - the sandbox's data dictionary: ABAP types, structures and their layouts.
#ifndef VXSANDBOX_DICTIONARY_H
#define VXSANDBOX_DICTIONARY_H

#include <rfc/server.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxsandbox {

// ABAP type letters as the dictionary and the discovery records write them.
enum class AbapType : char {
  kChar = 'C',
  kNum = 'N',
  kDate = 'D',
  kTime = 'T',
  kByte = 'X',
  kPacked = 'P',
  kInt = 'I',
  kInt2 = 's',
  kInt1 = 'b',
  kFloat = 'F',
};

std::optional<AbapType> ParseAbapType(std::string_view letter);
char AbapLetter(AbapType type);
// CHAR, NUM, DATE and TIME hold characters: a Unicode system reports two bytes per character.
bool IsCharacterLike(AbapType type);
rfc::FieldType ToFieldType(AbapType type);
// The length a type always has (DATE 8, TIME 6, FLOAT 8, INT2 2, INT1 1); 0 for the others.
uint32_t FixedLength(AbapType type);

struct DictField {
  std::string name;
  AbapType type = AbapType::kChar;
  uint32_t length = 0;  // bytes in the non-Unicode form
  uint32_t decimals = 0;
  std::string text;
};

// Where a field lies in one form of a record.
struct Placement {
  uint32_t offset = 0;
  uint32_t length = 0;
};

struct RecordForm {
  std::vector<Placement> fields;
  uint32_t length = 0;
};

class Structure {
 public:
  Structure(std::string name, std::string text, std::vector<DictField> fields);

  const std::string& name() const { return name_; }
  const std::string& text() const { return text_; }
  const std::vector<DictField>& fields() const { return fields_; }

  // Non-Unicode form: INT2 aligned on 2, INT on 4, FLOAT on 8 bytes, the rest on 1, the total
  // rounded up to the largest alignment. Unicode form: character-like fields take two bytes per
  // character and align on 2.
  const RecordForm& form(bool unicode) const { return unicode ? unicode_ : plain_; }
  // The layout handlers see (non-Unicode form, fixed types at their own length).
  const std::shared_ptr<const rfc::Layout>& layout() const { return layout_; }

 private:
  std::string name_;
  std::string text_;
  std::vector<DictField> fields_;
  RecordForm plain_;
  RecordForm unicode_;
  std::shared_ptr<const rfc::Layout> layout_;
};

RecordForm PlaceFields(const std::vector<DictField>& fields, bool unicode);
// The same for 1, 2 or 4 bytes per character (4: character-like fields align on 4).
RecordForm PlaceFields(const std::vector<DictField>& fields, unsigned bytesPerChar);

}  // namespace vxsandbox

#endif

namespace vxsandbox {

// Why a value in text form does not fit a field ("" when it fits): CHAR up to its length,
// NUM digits, DATE YYYYMMDD, TIME HHMMSS (both may be empty), packed decimals within their
// digits, integers within their range, FLOAT a number, BYTE hexadecimal digits.
std::string CheckValue(const DictField& field, std::string_view value);

}  // namespace vxsandbox
