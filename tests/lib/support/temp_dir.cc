/*
 * Gives the tests binary-exact file reads and writes, directory creation and a working directory
 * that is switched for one object's life and restored when that object goes.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace vxtest {

ScopedWorkingDir::ScopedWorkingDir(const std::string& dir) : m_previous(fs::current_path().string())
{
    fs::current_path(dir);
}

ScopedWorkingDir::~ScopedWorkingDir()
{
    // The error_code overload keeps a failed return, for instance to a directory removed
    // meanwhile, from throwing out of the destructor, which would end the test program.
    std::error_code ignored;
    fs::current_path(m_previous, ignored);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    fs::path target(path);
    if (target.has_parent_path())
        fs::create_directories(target.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path)
{
    return fs::exists(path);
}

void MakeDirs(const std::string& path)
{
    fs::create_directories(path);
}

}  // namespace vxtest
