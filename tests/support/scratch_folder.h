// A fresh folder under the system's temporary folder for a test that writes files, removed with
// everything in it when the object goes. Every test suite's temporary-folder helper is this one.
#ifndef VORLINKEX_TESTS_SUPPORT_SCRATCH_FOLDER_H
#define VORLINKEX_TESTS_SUPPORT_SCRATCH_FOLDER_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace vxtest {

class ScratchFolder {
 public:
  // prefix: the start of the folder's name, so that a leftover tells whose it was.
  explicit ScratchFolder(const std::string& prefix = "vorlinkex-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot create a temporary folder from " + pattern);
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() / relative, as text.
  std::string file(const std::string& relative) const { return (path_ / relative).string(); }
  // Writes text to the relative name, creating its folders, and returns its path.
  std::filesystem::path Write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_SUPPORT_SCRATCH_FOLDER_H
