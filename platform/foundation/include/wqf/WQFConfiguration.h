// Locating configuration files.
#ifndef WQF_WQFCONFIGURATION_H
#define WQF_WQFCONFIGURATION_H

#include <string>

// The process's configuration service.
class IWQFConfiguration {
public:
    virtual ~IWQFConfiguration();
    // Prepares the service (reads the working directory). Idempotent;
    // returns 1, or 0 when the working directory cannot be read.
    virtual int prepare() = 0;
    // The path of the file for location. A relative location is resolved
    // against the process's working directory as it is at this call; an
    // absolute one is returned as it is. Backslashes are taken as directory
    // separators. Null or "" gives "".
    virtual std::string getConfigurationPath(const char* location) = 0;
};

class WQFConfigurationFactory {
public:
    // The one service of the process; never destroyed.
    static IWQFConfiguration& getInstance();
};

#endif  // WQF_WQFCONFIGURATION_H
