// Scratch directories and file helpers for the library's tests.
#ifndef VORLINKEX_TESTS_LIB_SUPPORT_TEMP_DIR_H
#define VORLINKEX_TESTS_LIB_SUPPORT_TEMP_DIR_H

#include <string>

#include "../../support/scratch_folder.h"

namespace vxtest {

// The shared scratch folder (tests/support/scratch_folder.h), its path as text.
class TempDir {
public:
    TempDir() : m_folder("vxlib"), m_path(m_folder.path().string()) {}

    const std::string& path() const { return m_path; }
    // path() + "/" + relative
    std::string file(const std::string& relative) const { return m_folder.file(relative); }

private:
    ScratchFolder m_folder;
    std::string m_path;
};

// Changes the working directory for the object's life.
class ScopedWorkingDir {
public:
    explicit ScopedWorkingDir(const std::string& dir);
    ~ScopedWorkingDir();
    ScopedWorkingDir(const ScopedWorkingDir&) = delete;
    ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

private:
    std::string m_previous;
};

// Whole file, "" when it cannot be read.
std::string ReadFile(const std::string& path);
// Creates or truncates path with content; creates missing parent directories.
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
void MakeDirs(const std::string& path);

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_LIB_SUPPORT_TEMP_DIR_H
