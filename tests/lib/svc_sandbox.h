// The sandbox for the service classes' tests: started in process on a free port with a copy of its
// users file (so password changes never touch the shipped one), a connection as DEMO, and a record of
// what each call brought to the sandbox, read on the sandbox's side before the module runs.
#ifndef VORLINKEX_TESTS_LIB_SVC_SANDBOX_H
#define VORLINKEX_TESTS_LIB_SVC_SANDBOX_H

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <rfc/rfc.h>
#include <vxsandbox/sandbox.h>

#include "support/temp_dir.h"

namespace vxtest {

// One call as the sandbox received it: the imports the caller supplied (text form; the library
// sends every import, those it did not set with their initial value) and the rows of every table
// on entry (each row its fields' texts joined by "|").
struct SentCall {
    std::string function;
    std::map<std::string, std::string> imports;
    std::map<std::string, std::vector<std::string>> tables;

    std::string Import(const std::string& name) const
    {
        auto it = imports.find(name);
        return it != imports.end() ? it->second : "<not sent>";
    }
    std::vector<std::string> Rows(const std::string& table) const
    {
        auto it = tables.find(table);
        return it != tables.end() ? it->second : std::vector<std::string>();
    }
};

class SvcSandbox {
public:
    explicit SvcSandbox(bool bUnicode = false)
    {
        std::optional<std::filesystem::path> file = vxsandbox::FindDefaultConfig("/proc/self/exe");
        EXPECT_TRUE(file.has_value());
        vxsandbox::SandboxConfig config = vxsandbox::SandboxConfig::Load(*file);
        config.unicode = bUnicode;
        config.codePage = bUnicode ? "4103" : "1100";
        const std::string users = m_dir.file("users.json");
        std::filesystem::copy_file(config.usersFile, users);
        config.usersFile = users;
        vxsandbox::SandboxOptions options;
        options.port = 0;
        InstallRecorder(options);
        m_sandbox.reset(new vxsandbox::Sandbox(config, options));
        m_sandbox->Start();
        m_hConnection = Open("DEMO", "Welcome1");
    }
    ~SvcSandbox()
    {
        for (RFC_HANDLE h : m_handles)
            RfcClose(h);
        m_sandbox->Stop();
    }

    vxsandbox::Sandbox& sandbox() { return *m_sandbox; }
    RFC_HANDLE handle() const { return m_hConnection; }
    std::string ConnectString(const std::string& user, const std::string& password, const std::string& extra = "")
    {
        return "GWHOST=127.0.0.1 GWSERV=" + std::to_string(m_sandbox->port()) + " CLIENT=001 USER=" + user +
            " PASSWD=\"" + password + "\" LANG=E LCHECK=1" + extra;
    }
    // A further connection with its logon checked, closed with the sandbox; 0 when the logon is refused.
    RFC_HANDLE Open(const std::string& user, const std::string& password, const std::string& extra = "")
    {
        RFC_ERROR_INFO_EX error;
        RFC_HANDLE h = RfcOpenEx(ConnectString(user, password, extra).c_str(), &error);
        if (h != 0)
            m_handles.push_back(h);
        return h;
    }

    // The last call of function that reached the sandbox.
    SentCall Sent(const std::string& function)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_sent.find(function);
        EXPECT_TRUE(it != m_sent.end()) << function << " never reached the sandbox";
        return it != m_sent.end() ? it->second : SentCall();
    }

    // Waits until a call of function has reached the sandbox; false after the timeout.
    bool WaitForCall(const std::string& function, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, timeout, [&] { return m_sent.count(function) != 0; });
    }

private:
    void InstallRecorder(vxsandbox::SandboxOptions& options);

    TempDir m_dir;
    std::unique_ptr<vxsandbox::Sandbox> m_sandbox;
    RFC_HANDLE m_hConnection = 0;
    std::vector<RFC_HANDLE> m_handles;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::map<std::string, SentCall> m_sent;
};

inline void SvcSandbox::InstallRecorder(vxsandbox::SandboxOptions& options)
{
    options.onCall = [this](rfc::CallContext& ctx) {
        SentCall call;
        call.function = ctx.function();
        if (const vxsandbox::FunctionModule* fm = m_sandbox->repository().FindFunction(call.function)) {
            for (const vxsandbox::ParamDef& p : fm->params) {
                if (p.cls == vxsandbox::ParamClass::kTables) {
                    rfc::TableRef rows = ctx.table(p.name);
                    std::vector<std::string>& texts = call.tables[p.name];
                    for (size_t i = 0; i < rows.size(); ++i) {
                        std::string row;
                        const rfc::RecordRef r = rows.row(i);
                        for (size_t f = 0; f < r.layout().fields().size(); ++f)
                            row += (f == 0 ? "" : "|") + r.field(f).text();
                        texts.push_back(row);
                    }
                } else if (p.cls == vxsandbox::ParamClass::kImport && p.IsScalar() && ctx.supplied(p.name)) {
                    call.imports[p.name] = ctx.importing(p.name).text();
                }
            }
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent[call.function] = call;
        m_arrived.notify_all();
    };
}

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_LIB_SVC_SANDBOX_H
