// The destination file that DEST names entries of.
//
//   # comment (also lines starting with ';' or '*')
//   DEST=BIN
//   TYPE=A
//   ASHOST=appserver
//   SYSNR=00
//
// An entry starts at its DEST= line and runs to the next DEST= line. Every other line is one
// KEY=value pair; blanks around key and value are dropped, a value in double quotes keeps its
// blanks (a quote inside doubled). Destination names and keys are not case-sensitive.
#ifndef VXRFC_SRC_INI_FILE_H
#define VXRFC_SRC_INI_FILE_H

#include <string>
#include <string_view>
#include <vector>

namespace vxrfc {

struct IniPair {
  std::string key;  // upper case
  std::string value;
  int line = 0;
};

// Reads the entry of destination `dest` from the file at `path`. False with a message when the
// file cannot be read, a line is malformed or there is no such entry.
[[nodiscard]] bool ReadIniEntry(const std::string& path, std::string_view dest, std::vector<IniPair>* pairs,
                                std::string* error);

// Reads the entry from text already in memory; `path` only names it in messages.
[[nodiscard]] bool ParseIniEntry(std::string_view text, const std::string& path, std::string_view dest,
                                 std::vector<IniPair>* pairs, std::string* error);

}  // namespace vxrfc

#endif  // VXRFC_SRC_INI_FILE_H
