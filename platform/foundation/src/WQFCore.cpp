/*
 * Keeps one process-wide application name behind a mutex; the first non-empty name passed to
 * wqfInitialize stays.
 */
#include <wqf/WQFCore.h>

#include <mutex>
#include <string>

namespace {

std::mutex& nameLock() {
    static std::mutex lock;
    return lock;
}

std::string& applicationName() {
    static std::string name;
    return name;
}

}  // namespace

int wqfInitialize(const char* applicationName_) {
    std::lock_guard<std::mutex> hold(nameLock());
    // A null or empty name leaves the place open for a later call.
    if (applicationName_ != nullptr && applicationName().empty()) applicationName() = applicationName_;
    return 1;
}

const char* wqfGetApplicationName() {
    std::lock_guard<std::mutex> hold(nameLock());
    return applicationName().c_str();
}
