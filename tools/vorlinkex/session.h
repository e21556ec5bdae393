// How the program reaches a system: the connection options users know, the password from the
// environment, a file or a prompt (never from the command line), the bundled sandbox for --sandbox,
// and the library's trace.
#ifndef VORLINKEX_TOOLS_SESSION_H
#define VORLINKEX_TOOLS_SESSION_H

#include <memory>
#include <string>

#include <vorlinkex/client.h>

namespace vxsandbox {
class Sandbox;
}

namespace vxcli {

struct ConnectionOptions {
    // The system, client, user and language; the password is never taken from the command line.
    vorlinkex::LogonParams logon;
    std::string connectString;
    std::string passwordFile;
    bool sandbox = false;
    int traceLevel = 0;
    std::string traceFile = "vorlinkex.trc";
};

// Thrown for options that cannot work together or a password that cannot be had; exit code 2.
struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One run's connection, and the sandbox it talks to with --sandbox.
class Session {
public:
    explicit Session(const ConnectionOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    vorlinkex::Connection& connection() { return *m_pConnection; }

private:
    std::unique_ptr<vxsandbox::Sandbox> m_pSandbox;
    std::unique_ptr<vorlinkex::Connection> m_pConnection;
};

// Opens the library's trace at the level into the file ("" or level 0: no trace).
void StartTrace(int level, const std::string& file);

}  // namespace vxcli

#endif  // VORLINKEX_TOOLS_SESSION_H
