#include <wqf/WQFConfiguration.h>

#include <cerrno>
#include <string>

#include <unistd.h>

IWQFConfiguration::~IWQFConfiguration() = default;

namespace {

std::string currentDirectory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(&buffer[0], buffer.size()) != nullptr) {
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

// Locations are relative to the working directory, which a process may
// change at any time: read it when a path is asked for, not once.
class WorkingDirectoryConfiguration : public IWQFConfiguration {
public:
    int prepare() override { return currentDirectory().empty() ? 0 : 1; }

    std::string getConfigurationPath(const char* location) override {
        if (location == nullptr || *location == '\0') return std::string();
        std::string path(location);
        for (char& c : path) {
            if (c == '\\') c = '/';
        }
        if (path[0] == '/') return path;
        std::string base = currentDirectory();
        if (base.empty()) return path;  // relative to whatever the open sees
        if (base.back() != '/') base += '/';
        return base + path;
    }
};

}  // namespace

IWQFConfiguration& WQFConfigurationFactory::getInstance() {
    static WorkingDirectoryConfiguration* instance = new WorkingDirectoryConfiguration();  // never destroyed
    return *instance;
}
