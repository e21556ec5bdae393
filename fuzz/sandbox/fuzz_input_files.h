// fuzz_input_files.h - a scratch folder for one fuzzing process: the loaders read files, so each
// input is written into it before it is loaded. Removed when the process ends.
#ifndef VXSANDBOX_FUZZ_INPUT_FILES_H
#define VXSANDBOX_FUZZ_INPUT_FILES_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

class FuzzFolder {
 public:
  static const FuzzFolder& Get() {
    static const FuzzFolder folder;
    return folder;
  }
  const std::filesystem::path& path() const { return path_; }

  // Writes text to relative (folders created), replacing what an earlier input left there.
  std::filesystem::path Write(const std::string& relative, std::string_view text) const {
    std::filesystem::path p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p;
  }
  void Remove(const std::string& relative) const {
    std::error_code ec;
    std::filesystem::remove(path_ / relative, ec);
  }

  ~FuzzFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

 private:
  FuzzFolder() {
    // Memory-backed when there is /dev/shm: every input is a file write.
    std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "vxsandbox-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  std::filesystem::path path_;
};

#endif
