/*
 * Turns rows of a loaded table into text lines in which each column starts at a known offset.
 * ReadTable resolves the requested columns, lays them out with OutputWidth, then filters the rows
 * and builds each line from FormatValue. The reported offsets describe a line only while
 * FormatValue returns text of the width OutputWidth gives, so a change to one of them needs the
 * same change in the other.
 */
#include <vxnumbers/number_text.h>
#include <vxsandbox/table_query.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vxsandbox {

// Bytes print as two hex digits each. A packed number of 5 bytes with 2 decimals gets 2 * 5 + 1 =
// 11 characters: nine digits, a sign and the point. The integer widths hold the longest value,
// such as the 11 characters of "-2147483648".
unsigned OutputWidth(const DictField& f) {
  switch (f.type) {
    case AbapType::kByte: return 2 * f.length;
    case AbapType::kPacked: return 2 * f.length + (f.decimals > 0 ? 1 : 0);
    case AbapType::kInt: return 11;
    case AbapType::kInt2: return 6;
    case AbapType::kInt1: return 3;
    case AbapType::kFloat: return 24;
    default: return f.length;
  }
}

namespace {

// Longer text is returned whole, because cutting digits off a number would change its value;
// PadRight cuts instead.
std::string PadLeft(const std::string& s, unsigned width, char fill = ' ') {
  return s.size() >= width ? s : std::string(width - s.size(), fill) + s;
}

std::string PadRight(const std::string& s, unsigned width) {
  return s.size() >= width ? s.substr(0, width) : s + std::string(width - s.size(), ' ');
}

// "12.5" with two decimals is "12.50"; the value was checked when the table was loaded.
std::string Packed(const std::string& v, unsigned decimals) {
  std::string s = v.empty() ? "0" : v;
  bool negative = s[0] == '-';
  if (negative) s.erase(0, 1);
  size_t point = s.find('.');
  std::string whole = s.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : s.substr(point + 1);
  // Keeps the last digit even if all are zeros: "007" becomes "7" and "000" becomes "0".
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  // Pads or cuts the fraction and never rounds it.
  fraction.resize(decimals, '0');
  // A zero loses its minus sign, so "-0.0" prints as "0.00" with two decimals.
  bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
  std::string out = (negative && !zero ? "-" : "") + whole;
  if (decimals > 0) out += "." + fraction;
  return out;
}

}  // namespace

std::string FormatValue(const DictField& f, const std::string& v) {
  unsigned width = OutputWidth(f);
  switch (f.type) {
    case AbapType::kChar: return PadRight(v, width);
    case AbapType::kNum: return PadLeft(v, width, '0');
    case AbapType::kDate: return v.empty() ? "00000000" : v;
    case AbapType::kTime: return v.empty() ? "000000" : v;
    case AbapType::kByte: {
      std::string hex = v;
      // The cast to unsigned char matters: toupper is undefined for a negative char.
      for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // Missing bytes are zeros at the end, so "ab" in a two-byte field gives "AB00".
      return hex.size() >= width ? hex.substr(0, width) : hex + std::string(width - hex.size(), '0');
    }
    case AbapType::kPacked: return PadLeft(Packed(v, f.decimals), width);
    case AbapType::kInt:
    case AbapType::kInt2:
    case AbapType::kInt1:
      // Stored as written ("007", "-0"); the row text holds the number itself.
      return PadLeft(std::to_string(v.empty() ? 0LL : std::strtoll(v.c_str(), nullptr, 10)), width);
    case AbapType::kFloat: {
      double d = 0.0;
      // An empty value leaves d at 0.0.
      if (!v.empty()) vxnumbers::ReadDouble(v.c_str(), &d);
      return PadLeft(vxnumbers::ScientificText(d, 16), width);
    }
  }
  return PadRight(v, width);
}

ReadTableResult ReadTable(const Repository& repo, const ReadTableRequest& request) {
  const Table* table = repo.FindTable(request.table);
  if (!table) throw ReadTableError("TABLE_NOT_AVAILABLE", "Table " + request.table + " is not available");
  const Structure& s = *table->structure;
  if (s.fields().empty()) throw ReadTableError("TABLE_WITHOUT_DATA", "Table " + request.table + " has no fields");

  // Indexes into the structure's fields, in the order of the request; a name given twice yields
  // its column twice.
  std::vector<size_t> columns;
  if (request.fields.empty()) {
    for (size_t i = 0; i < s.fields().size(); ++i) columns.push_back(i);
  } else {
    for (const std::string& name : request.fields) {
      auto it = std::find_if(s.fields().begin(), s.fields().end(), [&](const DictField& d) { return d.name == name; });
      if (it == s.fields().end())
        throw ReadTableError("FIELD_NOT_VALID", "Table " + request.table + " has no field " + name);
      columns.push_back(static_cast<size_t>(it - s.fields().begin()));
    }
  }

  ReadTableResult result;
  unsigned offset = 0;
  for (size_t n = 0; n < columns.size(); ++n) {
    const DictField& f = s.fields()[columns[n]];
    // The delimiter counts between columns only: widths 3 and 10 with a one-character delimiter
    // give offsets 0 and 4 and a row of 14.
    if (n > 0) offset += static_cast<unsigned>(request.delimiter.size());
    result.fields.push_back({f.name, offset, OutputWidth(f), AbapLetter(f.type), f.text});
    offset += OutputWidth(f);
  }
  // After the loop offset is the full row width; a row of exactly the limit is accepted.
  if (offset > kReadTableRowLength)
    throw ReadTableError("DATA_BUFFER_EXCEEDED", "The selected fields of " + request.table + " need " +
                                                     std::to_string(offset) + " characters, more than " +
                                                     std::to_string(kReadTableRowLength));

  // Parsed before the noData return, so the options are read even if no rows are wanted.
  Selection selection = Selection::Parse(request.options, s);
  if (request.noData) return result;
  // Negative numbers count as zero, and a zero limit means all matching rows.
  long long skip = std::max(0LL, request.rowSkips);
  long long limit = std::max(0LL, request.rowCount);
  for (const auto& row : table->rows) {
    // Filtering comes first, so skip and limit count matching rows: skip 2 with limit 3 returns
    // the third to fifth match.
    if (!selection.Matches(row)) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    std::string text;
    for (size_t n = 0; n < columns.size(); ++n) {
      if (n > 0) text += request.delimiter;
      text += FormatValue(s.fields()[columns[n]], row[columns[n]]);
    }
    result.rows.push_back(std::move(text));
    if (limit > 0 && static_cast<long long>(result.rows.size()) >= limit) break;
  }
  return result;
}

}  // namespace vxsandbox
