// The connection manager under settings of the configuration file: SSO support switched off, ABAP
// debugging and the handle check after connecting switched on. The core reads its configuration once
// per process, so each scenario runs in a child process with its own ../configuration file.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <rfc/rfc.h>

#include <vorlinkex/cbapidb.h>
#include <vorlinkex/cbapitrace.h>

#include "db_test_partner.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

// Forwards its arguments unchanged to the one connection manager, so a scenario can examine a
// connect string without opening a connection.
class CBapiDatabaseTestAccess {
public:
    static int CreateConnectionStr(char* buffer, int size, CBapiLogonStruct* logon, int requestTicket, char* ticket)
    {
        return CBapiDatabase::instance()->CreateConnectionStr(buffer, size, logon, requestTicket, ticket);
    }
};

// The handle check as the library sees it: the runtime's, unless a scenario asks for failures. A
// connection that breaks between the open and the check cannot be produced on demand otherwise.
static std::atomic<int> g_nFailingChecks{0};

// Defined in the test program with C linkage, so the dynamic linker binds the library's calls to
// this function before the runtime's own. While the counter is above zero, each call uses up one
// failure; after that calls go through to the runtime.
extern "C" int RfcIsValidHandle(RFC_HANDLE handle, RFC_ERROR_INFO_EX* error)
{
    typedef int (*CheckFunction)(RFC_HANDLE, RFC_ERROR_INFO_EX*);
    // RTLD_NEXT looks for the next definition after this one. Calling the function by its name
    // would end up here again and recurse. The lookup is done once, at the first call.
    static CheckFunction runtimeCheck = reinterpret_cast<CheckFunction>(dlsym(RTLD_NEXT, "RfcIsValidHandle"));
    if (g_nFailingChecks.load() > 0) {
        --g_nFailingChecks;
        // The caller may pass no error record; the failure is then reported by the return value
        // alone.
        if (error != nullptr) {
            memset(error, 0, sizeof *error);
            error->group = RFC_ERROR_COMMUNICATION;
            // The broken_check scenario looks for this key and the message below in the trace, so
            // the texts have to stay the same in both places.
            strcpy(error->key, "RFC_CLOSED");
            strcpy(error->message, "connection broke right after the logon");
        }
        return RFC_CLOSED;
    }
    return runtimeCheck(handle, error);
}

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vxtest::TestPartner;

// Leaves the enclosing scenario with exit code 1 at the first failed condition, so it can be used
// only in functions that return int. The printed line reaches the parent as output and is shown
// with the failed exit code. The do-while form makes the macro a single statement that takes a
// semicolon.
#define CHILD_CHECK(cond)                                                                                              \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            printf("check failed at line %d: %s\n", __LINE__, #cond);                                                  \
            return 1;                                                                                                  \
        }                                                                                                              \
    } while (0)

// Returns the whole trace written so far, not just the part since the last call. A search that
// finds nothing therefore holds for the entire scenario up to that point.
std::string TraceText()
{
    return vxtest::ReadFile(CBapiTrace::GetInstance()->GetFilePath());
}

VXTEST_CHILD_SCENARIO(sso_off)
{
    TestPartner partner;
    CBapiDatabase* db = CBapiDatabase::instance();
    CBapiLogonStruct logon;
    partner.Fill(logon);
    // Ticket and flag start with wrong values, so the checks below prove that the call cleared
    // them and did not merely leave them alone.
    char ticket[RFC_TICKET_BUFFER_SIZE] = "stale";
    int ok = 1;
    CHILD_CHECK(db->GetSSOTicket(&logon, ticket, &ok) == 0);
    CHILD_CHECK(ok == 0);
    CHILD_CHECK(ticket[0] == '\0');
    // The string asks for a ticket itself with GETSSO2=1; the setting in the file has to win over
    // that request too.
    std::string cs = partner.ConnectString() + " GETSSO2=1";
    strcpy(ticket, "stale");
    ok = 1;
    CHILD_CHECK(db->GetSSOTicket(&cs[0], ticket, &ok) == 0);
    CHILD_CHECK(ok == 0);
    CHILD_CHECK(ticket[0] == '\0');
    // Neither form connected.
    CHILD_CHECK(partner.Logons() == 0);
    // Two different wordings are expected after the two calls, which is why both are searched for.
    std::string text = TraceText();
    CHILD_CHECK(text.find(">>> Info: No SSO support activated at BAPIINT_CONFIG.XML!\n"
                          "    No ticket will be returned!\n") != std::string::npos);
    CHILD_CHECK(text.find(">>> Info: No SSO support activated!\n    No ticket will be returned!\n") !=
                std::string::npos);
    CHILD_CHECK(text.find(">>> Connection successfully established") == std::string::npos);
    printf("scenario done\n");
    return 0;
}

// Only builds the string, so no partner is needed. TOUPPER is set as well to pin the place of
// ABAP_DEBUG between the destination and the flags that follow.
VXTEST_CHILD_SCENARIO(abap_debug)
{
    CBapiLogonStruct logon;
    logon.destination = "NSP";
    logon.toUpper = 1;
    char buffer[512];
    CHILD_CHECK(CBapiDatabaseTestAccess::CreateConnectionStr(buffer, sizeof buffer, &logon, 0, nullptr) == 1);
    CHILD_CHECK(std::string(buffer) == "TYPE=3 LCHECK=0 DEST=NSP ABAP_DEBUG=1 TOUPPER=1");
    printf("scenario done\n");
    return 0;
}

// The failure counter stays at 0, so each check goes to the runtime. All three ways to connect, by
// string, by record and for a ticket, have to work with the check switched on.
VXTEST_CHILD_SCENARIO(check_connection)
{
    TestPartner partner;
    CBapiDatabase* db = CBapiDatabase::instance();
    std::string cs = partner.ConnectString();
    uint64_t handle = db->Open(&cs[0]);
    CHILD_CHECK(handle != 0);
    CHILD_CHECK(db->Close(handle) == 1);

    CBapiLogonStruct logon;
    partner.Fill(logon);
    handle = db->Open(&logon, nullptr);
    CHILD_CHECK(handle != 0);
    CHILD_CHECK(db->Close(handle) == 1);

    char ticket[RFC_TICKET_BUFFER_SIZE];
    int ok = 0;
    CHILD_CHECK(db->GetSSOTicket(&logon, ticket, &ok) != 0);
    CHILD_CHECK(ok == 1);
    // No handle from the ticket request is closed here, so the count can reach zero only if the
    // manager closes that connection itself.
    CHILD_CHECK(partner.WaitForConnections(0));
    CHILD_CHECK(TraceText().find(">>> Error: RfcIsValidHandle") == std::string::npos);
    printf("scenario done\n");
    return 0;
}

// Stands in for a user who enters a new password. The size has to exceed the length by at least
// one for the terminator; otherwise nothing is written and the change is refused.
BAPI_RC ChangeToNewPassword(SAP_PASS_RC, char* newPassword, int size)
{
    if (size <= static_cast<int>(strlen(TestPartner::kNewPassword)))
        return RFC_FAILURE;
    strcpy(newPassword, TestPartner::kNewPassword);
    return RFC_OK;
}

// The steps share one manager and one partner, and their order matters: the first two need a
// manager without a password changer, and everything after the registration runs with one.
VXTEST_CHILD_SCENARIO(broken_check)
{
    TestPartner partner;
    CBapiDatabase* db = CBapiDatabase::instance();
    CBapiLogonStruct logon;
    partner.Fill(logon);

    // Without a password changer the record form gives up at once; the broken handle is closed.
    g_nFailingChecks = 1;
    CHILD_CHECK(db->Open(&logon, nullptr) == 0);
    // One logon shows that no second attempt was made.
    CHILD_CHECK(partner.Logons() == 1);
    CHILD_CHECK(partner.WaitForConnections(0));
    std::string text = TraceText();
    CHILD_CHECK(text.find(">>> Error: RfcIsValidHandle\n") != std::string::npos);
    CHILD_CHECK(text.find("    RFC Key: RFC_CLOSED\n    Message: connection broke right after the logon\n") !=
                std::string::npos);

    // The connect-string form returns 0 without an exception.
    std::string cs = partner.ConnectString();
    g_nFailingChecks = 1;
    CHILD_CHECK(db->Open(&cs[0]) == 0);
    CHILD_CHECK(partner.WaitForConnections(0));

    // With a changer one more logon is made from a freshly built string.
    CHILD_CHECK(db->RegisterPasswordChanger(&ChangeToNewPassword) == 1);
    // The partner counts logons from the start of the scenario, so the later checks compare with
    // the number before each step.
    int logons = partner.Logons();
    g_nFailingChecks = 1;
    // The single failure hits the first handle and the second one passes, which gives two more
    // logons and a handle that can be used.
    uint64_t handle = db->Open(&logon, nullptr);
    CHILD_CHECK(handle != 0);
    CHILD_CHECK(partner.Logons() == logons + 2);
    CHILD_CHECK(db->CheckHandle(handle) == 1);
    CHILD_CHECK(db->Close(handle) == 1);
    CHILD_CHECK(partner.WaitForConnections(0));

    // When the second handle fails too, the result is 0 and nothing stays open.
    logons = partner.Logons();
    // Two failures cover the first handle and its replacement. Still only two logons are made, so
    // the manager does not go on trying.
    g_nFailingChecks = 2;
    CHILD_CHECK(db->Open(&logon, nullptr) == 0);
    CHILD_CHECK(partner.Logons() == logons + 2);
    CHILD_CHECK(partner.WaitForConnections(0));

    // A failed reconnect is reported as such.
    CBapiLogonStruct refused;
    partner.Fill(refused);
    // The first logon has to succeed and then fail its check, so that the refusal hits the second
    // one. Only then does the trace name the reconnect as the failed step.
    g_nFailingChecks = 1;
    partner.RefuseNextLogons(1, 1);
    CHILD_CHECK(db->Open(&refused, nullptr) == 0);
    CHILD_CHECK(TraceText().find(">>> Error: RfcOpenEx (reconnect)\n    RFC Key: ") != std::string::npos);
    CHILD_CHECK(partner.WaitForConnections(0));

    // A ticket request on a broken connection gives no ticket and closes it.
    char ticket[RFC_TICKET_BUFFER_SIZE];
    // Set to 1 beforehand, so the 0 checked below must have been written by the call.
    int ok = 1;
    g_nFailingChecks = 1;
    CHILD_CHECK(db->GetSSOTicket(&logon, ticket, &ok) == 0);
    CHILD_CHECK(ok == 0);
    CHILD_CHECK(partner.WaitForConnections(0));
    CHILD_CHECK(TraceText().find("sesame") == std::string::npos);
    printf("scenario done\n");
    return 0;
}

class ConfiguredManager : public ::testing::Test {
protected:
    // Holds the configuration, the trace directory and the working directory of the child, so
    // nothing is shared between tests.
    vxtest::TempDir dir;

    // Runs the scenario with a configuration file holding the given parameter elements.
    void Run(const char* scenario, const std::string& elements)
    {
        // The path element comes before the level, since the level opens the trace at once and
        // db.trc would otherwise not be used.
        vxtest::WriteFile(dir.file("configuration/vorlinkex.config.xml"),
                          "<?xml version=\"1.0\"?>\n<VORLINKEXConfiguration version=\"1.0\">\n"
                          "  <bapiTracePath value=\"db.trc@" +
                              dir.path() +
                              "/logs\"/>\n"
                              "  <bapiTraceLevel value=\"10\"/>\n" +
                              elements + "</VORLINKEXConfiguration>\n");
        vxtest::MakeDirs(dir.file("run"));
        vxtest::ChildResult result = vxtest::RunChildScenario(
            scenario, dir.file("run"), {{"BAPI_TRACE", ""}, {"BAPI_TRACE_PATH", ""}, {"BAPI_TIME", ""}});
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        // Each scenario prints this as its last step, so finding it shows that the child ran the
        // named scenario to its end and did not just exit with 0.
        EXPECT_THAT(result.output, HasSubstr("scenario done"));
    }
};

TEST_F(ConfiguredManager, SsoSwitchedOffGivesNoTicketAndNoConnection)
{
    Run("sso_off", "  <ssoSupport value=\"false\"/>\n");
}

TEST_F(ConfiguredManager, AbapDebuggingGoesIntoTheConnectString)
{
    Run("abap_debug", "  <bapiAbapDebug value=\"true\"/>\n");
}

TEST_F(ConfiguredManager, HandleCheckPassesForGoodConnections)
{
    Run("check_connection", "  <checkConnection value=\"true\"/>\n");
}

// Shares its setting with the test above; the difference lies in the scenario, which makes chosen
// checks fail.
TEST_F(ConfiguredManager, BrokenHandleAfterTheOpenIsClosedOrReplaced)
{
    Run("broken_check", "  <checkConnection value=\"true\"/>\n");
}

}  // namespace
