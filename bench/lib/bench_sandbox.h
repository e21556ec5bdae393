// The sandbox the end-to-end library benchmarks call, started in process on a loopback port.
#ifndef VORLINKEX_BENCH_LIB_BENCH_SANDBOX_H
#define VORLINKEX_BENCH_LIB_BENCH_SANDBOX_H

#include <cstdio>
#include <memory>
#include <string>

#include <vxsandbox/sandbox.h>

namespace vxbench {

// The started sandbox of the configuration found beside program, or null after a message on
// standard error that names the benchmark.
inline std::unique_ptr<vxsandbox::Sandbox> StartSandbox(const char* program, const char* bench)
{
    std::optional<std::filesystem::path> config = vxsandbox::FindDefaultConfig(program);
    if (!config) {
        std::fprintf(stderr, "%s: no sandbox configuration found\n", bench);
        return nullptr;
    }
    vxsandbox::SandboxOptions options;
    options.port = 0;
    auto sandbox = std::make_unique<vxsandbox::Sandbox>(vxsandbox::SandboxConfig::Load(*config), options);
    sandbox->Start();
    return sandbox;
}

// The connect string of the sandbox's sample user.
inline std::string SampleUserConnectString(const vxsandbox::Sandbox& sandbox)
{
    return "GWHOST=127.0.0.1 GWSERV=" + std::to_string(sandbox.port()) + " CLIENT=001 USER=DEMO PASSWD=Welcome1 LANG=E";
}

}  // namespace vxbench

#endif  // VORLINKEX_BENCH_LIB_BENCH_SANDBOX_H
