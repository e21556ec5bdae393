// The sandbox started in process on an ephemeral loopback port, with one connection to it logged
// on as its user DEMO.
#ifndef VORLINKEX_TESTS_LIB_SUPPORT_SANDBOX_PARTNER_H
#define VORLINKEX_TESTS_LIB_SUPPORT_SANDBOX_PARTNER_H

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <rfc/rfc.h>
#include <vxsandbox/sandbox.h>

namespace vxtest {

class SandboxPartner {
public:
    explicit SandboxPartner(bool bUnicode = false, const std::string& release = std::string())
    {
        std::optional<std::filesystem::path> file = vxsandbox::FindDefaultConfig("/proc/self/exe");
        EXPECT_TRUE(file.has_value());
        vxsandbox::SandboxConfig config = vxsandbox::SandboxConfig::Load(*file);
        config.unicode = bUnicode;
        if (!release.empty())
            config.release = release;
        vxsandbox::SandboxOptions options;
        options.port = 0;
        m_sandbox.reset(new vxsandbox::Sandbox(config, options));
        m_sandbox->Start();
        RFC_ERROR_INFO_EX error;
        m_hConnection = RfcOpenEx(ConnectString().c_str(), &error);
        EXPECT_NE(0u, m_hConnection) << error.message;
    }
    ~SandboxPartner()
    {
        if (m_hConnection != 0)
            RfcClose(m_hConnection);
        m_sandbox->Stop();
    }
    SandboxPartner(const SandboxPartner&) = delete;
    SandboxPartner& operator=(const SandboxPartner&) = delete;

    RFC_HANDLE handle() const { return m_hConnection; }
    // The connect string of the sample user; extra pairs go at its end.
    std::string ConnectString(const std::string& password = "Welcome1") const
    {
        return "GWHOST=127.0.0.1 GWSERV=" + std::to_string(m_sandbox->port()) +
            " CLIENT=001 USER=DEMO PASSWD=" + password + " LANG=E";
    }

private:
    std::unique_ptr<vxsandbox::Sandbox> m_sandbox;
    RFC_HANDLE m_hConnection = 0;
};

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_LIB_SUPPORT_SANDBOX_PARTNER_H
