// The sandbox started in process for the client API's tests, with what it saw counted on its side:
// connections opened, and calls by function module.
#ifndef VORLINKEX_TESTS_CLIENT_SANDBOX_PARTNER_H
#define VORLINKEX_TESTS_CLIENT_SANDBOX_PARTNER_H

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <vxsandbox/sandbox.h>

#include <vorlinkex/client.h>

namespace vxtest {

class SandboxPartner {
public:
    // repository: another repository folder in place of the configured one.
    explicit SandboxPartner(const std::filesystem::path& repository = {})
    {
        std::optional<std::filesystem::path> file = vxsandbox::FindDefaultConfig("/proc/self/exe");
        if (!file)
            throw std::runtime_error("no sandbox configuration");
        vxsandbox::SandboxConfig config = vxsandbox::SandboxConfig::Load(*file);
        if (!repository.empty())
            config.repository = repository;
        vxsandbox::SandboxOptions options;
        options.port = 0;
        options.trace = [this](std::string_view line) { Count(line); };
        m_sandbox = std::make_unique<vxsandbox::Sandbox>(config, options);
        m_sandbox->Start();
    }

    vorlinkex::LogonParams logon(const std::string& password = "Welcome1") const
    {
        return vorlinkex::LogonParams()
            .withGateway("127.0.0.1", std::to_string(m_sandbox->port()))
            .withClient("001")
            .withUser("DEMO", password)
            .withLanguage("E");
    }

    // Calls of a function module the sandbox has run or refused, and connections it accepted.
    int calls(const std::string& function) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_calls.find(function);
        return it == m_calls.end() ? 0 : it->second;
    }
    int discoveries() const { return calls("RFC_GET_FUNCTION_INTERFACE_P"); }
    int connections() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nConnections;
    }

    void stop() { m_sandbox->Stop(); }
    vxsandbox::Sandbox& sandbox() { return *m_sandbox; }

private:
    void Count(std::string_view line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (line.rfind("connection ", 0) == 0 && line.size() > 7 && line.substr(line.size() - 7) == " opened")
            ++m_nConnections;
        if (line.rfind("call ", 0) == 0) {
            const size_t end = line.find(' ', 5);
            const std::string_view rest = end == std::string_view::npos ? std::string_view() : line.substr(end);
            if (rest.rfind(" by ", 0) == 0)
                ++m_calls[std::string(line.substr(5, end - 5))];
        }
    }

    mutable std::mutex m_mutex;
    std::map<std::string, int> m_calls;
    int m_nConnections = 0;
    std::unique_ptr<vxsandbox::Sandbox> m_sandbox;
};

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_CLIENT_SANDBOX_PARTNER_H
