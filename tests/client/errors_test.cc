// Every exception of the client API from a real cause against the sandbox, and a connection that
// still works after a cancel and a timeout.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <vorlinkex/client.h>

#include "sandbox_partner.h"

namespace {

using namespace vorlinkex;
using namespace std::chrono_literals;

class ErrorsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test here gets its own sandbox and
    // its own empty metadata cache. Call counts start from zero, and stopping the partner in one
    // test cannot disturb another.
    vxtest::SandboxPartner partner;
    ConnectOptions options{std::make_shared<MetadataCache>()};
};

TEST_F(ErrorsTest, RefusedLogonIsALogonErrorWithTheRuntimesKey)
{
    try {
        Connection c(partner.logon("wrong password"), options);
        FAIL() << "logged on with a wrong password";
    } catch (const LogonError& e) {
        EXPECT_EQ(3, e.group());
        EXPECT_EQ("RFC_LOGON_FAILURE", e.key());
        // The message may explain the refusal but must not repeat the password that was tried.
        EXPECT_EQ(std::string::npos, std::string(e.what()).find("wrong password"));
    }
}

TEST_F(ErrorsTest, UnreachablePartnerAndBadConnectStringAreTold)
{
    LogonParams nowhere = partner.logon();
    // Only the gateway service differs from working logon data, so the failure comes from reaching
    // the partner and not from the user or client.
    nowhere.gwserv = "1";
    EXPECT_THROW(Connection(nowhere, options), CommunicationError);
    EXPECT_THROW(Connection::FromConnectString("NOSUCHKEY=1", options), Error);
}

TEST_F(ErrorsTest, UnknownModuleAndAbapExceptionCarryTheirNames)
{
    Connection c(partner.logon(), options);
    try {
        c.call("Z_NO_SUCH_MODULE");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Z_NO_SUCH_MODULE")) << e.what();
    }
    try {
        c.call("Z_VX_RAISE_EXCEPTION", {{"EXCEPTION", "NOT_FOUND"}, {"MESSAGE", "no such order"}});
        FAIL();
    } catch (const AbapException& e) {
        EXPECT_EQ("NOT_FOUND", e.name());
        EXPECT_EQ(7, e.group());
        EXPECT_EQ("RFC_ABAP_EXCEPTION", e.key());
        EXPECT_NE(std::string::npos, std::string(e.what()).find("no such order"));
    }
    // A system failure of the module: an exception it does not declare.
    EXPECT_THROW(c.call("Z_VX_RAISE_EXCEPTION", {{"EXCEPTION", "UNDECLARED"}}), SystemFailure);
    // The same connection has now been through an unknown module, a declared exception and a
    // system failure; the ping shows that none of them made it unusable.
    c.ping();
}

TEST_F(ErrorsTest, KilledPartnerIsACommunicationErrorAndBreaksTheConnection)
{
    Connection c(partner.logon(), options);
    // Proves that the connection worked before the stop, so the next failure can only come from
    // losing the partner.
    c.ping();
    partner.stop();
    EXPECT_THROW(c.ping(), CommunicationError);
    EXPECT_TRUE(c.broken());
}

TEST_F(ErrorsTest, CancelTokenEndsACallFromAnotherThreadAndTheConnectionGoesOn)
{
    Connection c(partner.logon(), options);
    CancelToken token;
    std::thread canceller([&] {
        // The call must be running before it can be cancelled: wait for the sandbox to see it.
        for (auto until = std::chrono::steady_clock::now() + 10s;
             partner.calls("RFC_PING_AND_WAIT") == 0 && std::chrono::steady_clock::now() < until;)
            std::this_thread::yield();
        // Also reached when the 10 s run out without the call being seen, so the thread ends
        // either way and the join below cannot hang on it.
        token.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    CallOptions call;
    call.cancel = &token;
    EXPECT_THROW(c.call("RFC_PING_AND_WAIT", {{"SECONDS", 60}}, call), Cancelled);
    // EXPECT_THROW records any other outcome without leaving the test, so the join is reached;
    // destroying a thread that is still joinable would terminate the process. It also ends the
    // thread's use of token and partner before they go.
    canceller.join();
    // The module was asked to wait 60 s, so ending below 30 s means the call was cut short, even
    // if the canceller used up its 10 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_THROW(c.call("STFC_CONNECTION", {}, call), Cancelled) << "a cancelled token stays cancelled";
    token.reset();
    EXPECT_EQ("after", c.call("STFC_CONNECTION", {{"REQUTEXT", "after"}}, call)["ECHOTEXT"].str());
}

TEST_F(ErrorsTest, TimeoutFiresAndTheConnectionWorksAfterwards)
{
    Connection c(partner.logon(), options);
    CallOptions call;
    call.timeout = 200ms;
    const auto start = std::chrono::steady_clock::now();
    try {
        c.call("RFC_PING_AND_WAIT", {{"SECONDS", 60}}, call);
        FAIL();
    } catch (const Timeout& e) {
        EXPECT_EQ("RFC_PING_AND_WAIT did not finish within 200 ms", std::string(e.what()));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_FALSE(c.broken());
    // The options are reused, so this call runs under the 200 ms limit too: the limit counts per
    // call and is not used up by the earlier timeout.
    EXPECT_EQ("again", c.call("STFC_CONNECTION", {{"REQUTEXT", "again"}}, call)["ECHOTEXT"].str());
}

}  // namespace
