// examples/vxclient, the client API's example program, run against a sandbox the test starts.
#include <gtest/gtest.h>

#include "program_runner.h"
#include "sandbox_partner.h"

namespace {

TEST(ExampleTest, VxclientRunsItsTour)
{
    vxtest::SandboxPartner partner;
    // The port is handed over at run time because the sandbox was started just above.
    vxtest::ProgramResult r = vxtest::RunProgram(VXCLIENT_PROGRAM, {"--port", std::to_string(partner.sandbox().port())},
                                                 {{"VORLINKEX_PASSWORD", "Welcome1"}});
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    // Each text is searched for in the whole output, so their order is not checked. The last two
    // belong together: after a timeout the connection must still be usable.
    for (const char* line : {"connected to SBX, client 001", "ECHOTEXT: hello", "T000: 001|Sandbox client",
                             "80 pings over 2 pooled connections",
                             "timeout: RFC_PING_AND_WAIT did not finish within 300 ms", "the connection still answers"})
        EXPECT_NE(std::string::npos, r.out.find(line)) << line << "\n" << r.out;
    // An upper bound, so a pool that needs fewer connections passes too, while one connection per
    // ping would far exceed it.
    EXPECT_LE(partner.connections(), 3) << "one connection and a pool of two";
}

}  // namespace
