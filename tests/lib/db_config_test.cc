// The connection manager under settings of the configuration file: SSO support switched off, ABAP
// debugging and the handle check after connecting switched on. The core reads its configuration once
// per process, so each scenario runs in a child process with its own ../configuration file.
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

class CBapiDatabaseTestAccess {
public:
    static int CreateConnectionStr(char* buffer, int size, CBapiLogonStruct* logon, int requestTicket, char* ticket)
    {
        return CBapiDatabase::instance()->CreateConnectionStr(buffer, size, logon, requestTicket, ticket);
    }
};

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vxtest::TestPartner;

#define CHILD_CHECK(cond)                                                   \
    do {                                                                    \
        if (!(cond)) {                                                      \
            printf("check failed at line %d: %s\n", __LINE__, #cond);       \
            return 1;                                                       \
        }                                                                   \
    } while (0)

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
    char ticket[RFC_TICKET_BUFFER_SIZE] = "stale";
    int ok = 1;
    CHILD_CHECK(db->GetSSOTicket(&logon, ticket, &ok) == 0);
    CHILD_CHECK(ok == 0);
    CHILD_CHECK(ticket[0] == '\0');
    std::string cs = partner.ConnectString() + " GETSSO2=1";
    strcpy(ticket, "stale");
    ok = 1;
    CHILD_CHECK(db->GetSSOTicket(&cs[0], ticket, &ok) == 0);
    CHILD_CHECK(ok == 0);
    CHILD_CHECK(ticket[0] == '\0');
    // Neither form connected.
    CHILD_CHECK(partner.Logons() == 0);
    std::string text = TraceText();
    CHILD_CHECK(text.find(">>> Info: No SSO support activated at BAPIINT_CONFIG.XML!\n"
                          "    No ticket will be returned!\n") != std::string::npos);
    CHILD_CHECK(text.find(">>> Info: No SSO support activated!\n    No ticket will be returned!\n") !=
                std::string::npos);
    CHILD_CHECK(text.find(">>> Connection successfully established") == std::string::npos);
    printf("scenario done\n");
    return 0;
}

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
    CHILD_CHECK(partner.WaitForConnections(0));
    CHILD_CHECK(TraceText().find(">>> Error: RfcIsValidHandle") == std::string::npos);
    printf("scenario done\n");
    return 0;
}

class ConfiguredManager : public ::testing::Test {
protected:
    vxtest::TempDir dir;

    // Runs the scenario with a configuration file holding the given parameter elements.
    void Run(const char* scenario, const std::string& elements)
    {
        vxtest::WriteFile(dir.file("configuration/vorlinkex.config.xml"),
                          "<?xml version=\"1.0\"?>\n<VORLINKEXConfiguration version=\"1.0\">\n"
                          "  <bapiTracePath value=\"db.trc@" + dir.path() + "/logs\"/>\n"
                          "  <bapiTraceLevel value=\"10\"/>\n" + elements + "</VORLINKEXConfiguration>\n");
        vxtest::MakeDirs(dir.file("run"));
        vxtest::ChildResult result = vxtest::RunChildScenario(
            scenario, dir.file("run"), {{"BAPI_TRACE", ""}, {"BAPI_TRACE_PATH", ""}, {"BAPI_TIME", ""}});
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0) << result.output;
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

}  // namespace
