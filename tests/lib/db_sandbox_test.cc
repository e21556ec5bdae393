// The connection manager against the sandbox system with its shipped users and repository.
#include <cstring>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <rfc/rfc.h>
#include <vxsandbox/sandbox.h>

#include <vorlinkex/cbapidb.h>
#include <vorlinkex/cbapiexception.h>

#include "trace_capture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Loads the configuration afresh on each call, so a test may change its copy without touching the
// next one. A missing file throws, which makes the test fail in SetUp with a clear text.
vxsandbox::SandboxConfig ShippedConfig()
{
    std::optional<std::filesystem::path> file = vxsandbox::FindDefaultConfig(std::filesystem::path());
    if (!file)
        throw std::runtime_error("the sandbox configuration is not found");
    return vxsandbox::SandboxConfig::Load(*file);
}

// Gives each test its own running sandbox, while db is the one manager object of the process. What
// a test registers in the manager therefore outlasts its sandbox.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override { Start(ShippedConfig()); }

    // May be called again within a test to swap the system. The new sandbox is constructed before
    // reset destroys the old one, so both exist for a moment. Handles opened on the old one should
    // be closed first.
    void Start(vxsandbox::SandboxConfig config)
    {
        vxsandbox::SandboxOptions options;
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The real
        // number is read through sandbox->port() after the start.
        options.port = 0;
        sandbox.reset(new vxsandbox::Sandbox(std::move(config), options));
        sandbox->Start();
    }

    // Reads the port at the time of the call. It needs a started sandbox, and a string built
    // before a second Start still points to the old port.
    std::string ConnectString(const std::string& logon = "CLIENT=001 USER=DEMO PASSWD=Welcome1")
    {
        return "TYPE=3 LCHECK=1 LANG=EN ASHOST=127.0.0.1 SYSNR=00 GWHOST=127.0.0.1 GWSERV=" +
            std::to_string(sandbox->port()) + " " + logon;
    }

    // Sets up the record for the same target as ConnectString, so both overloads of Open can be
    // compared.
    void Fill(CBapiLogonStruct& logon, const char* user = "DEMO", const char* password = "Welcome1")
    {
        logon.logonCheck = 1;
        logon.client = "001";
        logon.user = user;
        logon.password = password;
        logon.language = "EN";
        logon.appServerHost = "127.0.0.1";
        logon.gatewayHost = "127.0.0.1";
        // The string from std::to_string lives until the end of this statement, so the assignment
        // has to copy the text.
        logon.gatewayService = std::to_string(sandbox->port()).c_str();
    }

    CBapiDatabase* db = CBapiDatabase::instance();
    std::unique_ptr<vxsandbox::Sandbox> sandbox;
};

TEST_F(SandboxTest, OpensFromAConnectStringAndFromARecord)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    std::string cs = ConnectString();
    // Open takes a writable char*; &cs[0] gives the string's own buffer, which ends in a zero
    // byte.
    uint64_t fromString = db->Open(&cs[0]);
    ASSERT_NE(fromString, 0u);
    CBapiLogonStruct logon;
    Fill(logon);
    uint64_t fromRecord = db->Open(&logon, nullptr);
    ASSERT_NE(fromRecord, 0u);
    EXPECT_NE(fromString, fromRecord);

    std::string text = trace.Take();
    EXPECT_THAT(text, HasSubstr("    System Release : 740\n    Kernel Release : 753\n"));
    EXPECT_THAT(text, Not(HasSubstr("Welcome1")));

    // Both connections are open at once here. The cleanup comes before the query on purpose:
    // resetting the context must leave the connection usable. After the close the same handle no
    // longer passes the check.
    for (uint64_t handle : {fromString, fromRecord}) {
        EXPECT_EQ(db->CheckHandle(handle), 1);
        EXPECT_EQ(db->CleanupContext(handle), RFC_OK);
        CBapiString release, kernel;
        EXPECT_EQ(db->GetServerParameters(handle, &release, &kernel), 1);
        EXPECT_STREQ(release.Cstr(), "740");
        EXPECT_STREQ(kernel.Cstr(), "753");
        EXPECT_EQ(db->Close(handle), 1);
        EXPECT_EQ(db->CheckHandle(handle), 0);
    }
}

TEST_F(SandboxTest, RefusedLogons)
{
    // The password is right, so the refusal comes from the state of the user.
    std::string cs = ConnectString("CLIENT=001 USER=LOCKED PASSWD=Welcome1");
    try {
        db->Open(&cs[0]);
        FAIL() << "a locked user logged on";
    } catch (const CBapiException& e) {
        EXPECT_EQ(e.GetKind(), 3);
        EXPECT_EQ(e.GetRfcGroup(), RFC_ERROR_LOGON);
        EXPECT_STRNE(e.GetRfcKey().c_str(), "");
        EXPECT_STRNE(e.GetRfcMessage().c_str(), "");
    }
    CBapiLogonStruct logon;
    // The password differs from the right one in the case of its first letter, and that is enough
    // for a refusal. The record overload answers with 0 and does not throw.
    Fill(logon, "DEMO", "welcome1");
    EXPECT_EQ(db->Open(&logon, nullptr), 0u);
}

const char* g_pszNewPassword = "Changed99";

// The manager calls this during Open. It is a plain function pointer without a context argument,
// so the password comes from a global.
BAPI_RC WriteNewPassword(SAP_PASS_RC reason, char* newPassword, int size)
{
    // Accepts an initial password as the one reason for a change. The size check leaves room for
    // the terminating zero: the nine characters of Changed99 need a size of at least 10.
    if (reason != SAP_PASS_INITIAL || static_cast<int>(strlen(g_pszNewPassword)) >= size)
        return RFC_FAILURE;
    strcpy(newPassword, g_pszNewPassword);
    return RFC_OK;
}

TEST_F(SandboxTest, InitialPasswordIsChangedByTheRegisteredChanger)
{
    CBapiLogonStruct logon;
    Fill(logon, "NEWUSER", "Initial1");
    ASSERT_EQ(db->RegisterPasswordChanger(&WriteNewPassword), 1);
    // One call covers the whole sequence: the initial password is presented, the changer supplies
    // the new one, and a usable handle comes back.
    uint64_t handle = db->Open(&logon, nullptr);
    ASSERT_NE(handle, 0u);
    db->Close(handle);
    db->RegisterPasswordChanger(nullptr);

    CBapiLogonStruct changed;
    // Logs on with the new password straight away, which shows that the sandbox kept the change
    // after the first connection was closed.
    Fill(changed, "NEWUSER", g_pszNewPassword);
    handle = db->Open(&changed, nullptr);
    EXPECT_NE(handle, 0u);
    db->Close(handle);
}

TEST_F(SandboxTest, ServerInformation)
{
    std::string cs = ConnectString();
    // Each buffer has the width of its value plus a terminating zero. The protocol needs 3
    // characters, a comma and 4 more, as in 011,1100, which makes 9 bytes with the zero. The
    // buffers of one byte have room for the empty string alone.
    char info1[1], intType[4], floatType[4], timeZone[7], dbSystem[11], opSystem[11], info7[1], release[5], kernel[5],
        protocol[9];
    ASSERT_EQ(db->GetServerInfo(&cs[0], info1, intType, floatType, timeZone, dbSystem, opSystem, info7, release, kernel,
                                protocol),
              1);
    EXPECT_EQ(info1[0], '\0');
    EXPECT_STREQ(intType, "LIT");
    EXPECT_STREQ(floatType, "IE3");
    // The time zone keeps its leading blanks: it is a right-aligned field of six characters and is
    // not trimmed.
    EXPECT_STREQ(timeZone, "     0");
    EXPECT_STREQ(dbSystem, "JSON");
    EXPECT_STREQ(opSystem, "Linux");
    EXPECT_EQ(info7[0], '\0');
    EXPECT_STREQ(release, "740");
    EXPECT_STREQ(kernel, "753");
    EXPECT_STREQ(protocol, "011,1100");

    CBapiLogonStruct logon;
    Fill(logon);
    // Each output may be null when the caller does not need it; the call still connects and
    // returns 1.
    EXPECT_EQ(db->GetServerInfo(&logon, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr),
              1);
}

TEST_F(SandboxTest, TicketFetchedThenUsedToLogOn)
{
    CBapiLogonStruct logon;
    Fill(logon);
    char ticket[RFC_TICKET_BUFFER_SIZE];
    int ok = 0;
    ASSERT_NE(db->GetSSOTicket(&logon, ticket, &ok), 0u);
    EXPECT_EQ(ok, 1);
    ASSERT_STRNE(ticket, "");

    CBapiLogonStruct byTicket;
    // User and password are empty, so the logon can succeed through the ticket alone. The user
    // DEMO read back below must then come from the ticket.
    Fill(byTicket, "", "");
    uint64_t handle = db->Open(&byTicket, ticket);
    ASSERT_NE(handle, 0u);
    char host[33], instId[4], sysId[9], user[13], client[4];
    ASSERT_EQ(db->GetLogonParameter(handle, host, instId, sysId, user, client), 1);
    EXPECT_STREQ(user, "DEMO");
    EXPECT_STREQ(client, "001");
    EXPECT_STREQ(sysId, "SBX");
    EXPECT_STREQ(host, "sbxhost");
    EXPECT_STREQ(instId, "00");
    db->Close(handle);

    // A ticket that the system did not issue is refused.
    ticket[strlen(ticket) / 2] ^= 1;
    // One bit in the middle of the ticket was flipped. The length is unchanged, so the refusal is
    // due to the content.
    EXPECT_EQ(db->Open(&byTicket, ticket), 0u);
}

TEST_F(SandboxTest, LanguageAttributesAndCodePages)
{
    std::string cs = ConnectString();
    uint64_t handle = db->Open(&cs[0]);
    ASSERT_NE(handle, 0u);
    // Two characters and a terminating zero for each language code.
    char applServer[3], userLogin[3], current[3], consistent[3];
    char message[22] = "";
    ASSERT_EQ(db->GetLanguageID(handle, 1, applServer, userLogin, current, consistent, message), 1);
    EXPECT_STREQ(applServer, "EN");
    EXPECT_STREQ(userLogin, "EN");
    EXPECT_STREQ(current, "EN");

    void* data = nullptr;
    unsigned size = 0;
    // GetInfo hands out a buffer that the caller gives back through FreeInfo, so the system id is
    // read before that call.
    ASSERT_EQ(db->GetInfo(handle, CBAPI_INFO_ATTRIBUTES, &data, &size, 0), 1);
    EXPECT_STREQ(static_cast<RFC_ATTRIBUTES*>(data)->system_id, "SBX");
    db->FreeInfo(data);

    char codePage[RFC_CODEPAGE_SIZE];
    ASSERT_EQ(db->GetCodePage(handle, codePage), 1);
    EXPECT_STREQ(codePage, "1100");
    int bytes = 0;
    // 0 is a real answer here, a server without Unicode, while a failure would be -1. The code
    // page output is not needed and stays null.
    EXPECT_EQ(db->IsUnicodeServer(handle, nullptr, &bytes), 0);
    EXPECT_EQ(bytes, 1);
    db->Close(handle);

    vxsandbox::SandboxConfig unicode = ShippedConfig();
    // The flag and the code page are set together, so that the system describes itself
    // consistently: 4103 with two bytes for a character, against 1100 with one byte above.
    unicode.unicode = true;
    unicode.codePage = "4103";
    Start(unicode);
    // Built anew because the restarted sandbox listens on another port.
    cs = ConnectString();
    handle = db->Open(&cs[0]);
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(db->GetCodePage(handle, codePage), 1);
    EXPECT_STREQ(codePage, "4103");
    EXPECT_EQ(db->IsUnicodeServer(handle, nullptr, &bytes), 1);
    EXPECT_EQ(bytes, 2);
    db->Close(handle);
}

}  // namespace
