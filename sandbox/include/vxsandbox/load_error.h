// load_error.h - what the loaders report about bad files and entries.
#ifndef VXSANDBOX_LOAD_ERROR_H
#define VXSANDBOX_LOAD_ERROR_H

#include <stdexcept>
#include <string>
#include <vector>

namespace vxsandbox {

// One bad entry: the file, the entry within it ("structure BAPIRET2, field ROW"), what is wrong.
struct LoadProblem {
  std::string file;
  std::string entry;
  std::string message;

  std::string ToString() const;  // "file: entry: message", or "file: message" without an entry
};

// Thrown when a file or folder cannot be used; what() lists every problem, one per line.
class LoadError : public std::runtime_error {
 public:
  explicit LoadError(std::vector<LoadProblem> problems);
  const std::vector<LoadProblem>& problems() const { return problems_; }

 private:
  std::vector<LoadProblem> problems_;
};

}  // namespace vxsandbox

#endif
