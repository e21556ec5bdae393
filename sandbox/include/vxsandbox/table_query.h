// table_query.h - reading a repository table the way RFC_READ_TABLE does: a selection parsed
// from its OPTIONS lines, the requested fields laid out in one text row, skipping and counting.
//
// The selection language is a small, closed subset, parsed into a tree and evaluated over the
// table's rows; it is never handed to anything that executes it:
//   condition  := and-term { OR and-term }
//   and-term   := factor { AND factor }
//   factor     := NOT factor | ( condition ) | field operator 'literal'
//   operator   := = EQ <> NE < LT > GT <= LE >= GE LIKE | NOT LIKE
// Fields are the table's columns; literals are quoted with ' ('' is a quote inside); LIKE takes
// % for any text and _ for one character. Keywords and field names are not case-sensitive. A
// line ends a word: a literal must close on the line it opens.
#ifndef VXSANDBOX_TABLE_QUERY_H
#define VXSANDBOX_TABLE_QUERY_H

#include <vxsandbox/repository.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vxsandbox {

// A refusal of RFC_READ_TABLE: the ABAP exception's name and a text saying what is wrong.
class ReadTableError : public std::runtime_error {
 public:
  ReadTableError(std::string exception, const std::string& message)
      : std::runtime_error(message), exception_(std::move(exception)) {}
  const std::string& exception() const { return exception_; }

 private:
  std::string exception_;
};

class Selection {
 public:
  struct Node;
  // Parses the lines for the table's structure; no lines (or only blank ones) select every row.
  // Throws ReadTableError OPTION_NOT_VALID naming what is wrong.
  static Selection Parse(const std::vector<std::string>& lines, const Structure& structure);

  bool Matches(const std::vector<std::string>& row) const;

  Selection(Selection&&) noexcept;
  Selection& operator=(Selection&&) noexcept;
  ~Selection();

 private:
  explicit Selection(std::unique_ptr<Node> root);
  std::unique_ptr<Node> root_;
};

struct ReadTableRequest {
  std::string table;
  std::string delimiter;  // "" or one character
  bool noData = false;
  long long rowSkips = 0;
  long long rowCount = 0;            // 0: every row
  std::vector<std::string> fields;   // empty: every field
  std::vector<std::string> options;  // selection lines
};

struct ReadTableField {
  std::string name;
  unsigned offset = 0;  // in the row text
  unsigned length = 0;
  char type = 'C';
  std::string text;
};

struct ReadTableResult {
  std::vector<ReadTableField> fields;
  std::vector<std::string> rows;
};

constexpr unsigned kReadTableRowLength = 512;

// Throws ReadTableError: TABLE_NOT_AVAILABLE, FIELD_NOT_VALID, OPTION_NOT_VALID or
// DATA_BUFFER_EXCEEDED (the selected fields need more than 512 characters).
ReadTableResult ReadTable(const Repository& repo, const ReadTableRequest& request);

// Width of a field in the row text: character-like fields their length, BYTE two hex digits
// per byte, packed numbers their digits with sign and point, integers and floats their widest
// text.
unsigned OutputWidth(const DictField& field);
// A stored value as it appears in the row text, padded to OutputWidth.
std::string FormatValue(const DictField& field, const std::string& value);

}  // namespace vxsandbox

#endif
