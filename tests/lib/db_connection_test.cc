// The connection manager against a partner system: opening from a connect string and from a logon
// record, refused logons, handle checks, cleanup, close, server information, tickets, logon data,
// language settings, attributes and code pages.
#include <atomic>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <rfc/rfc.h>

#include <vorlinkex/cbapidb.h>
#include <vorlinkex/cbapiexception.h>

#include "db_test_partner.h"
#include "trace_capture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vxtest::PartnerSettings;
using vxtest::TestPartner;

// Each test opens connections to a partner it starts itself, through the one process-wide
// connection manager, and compares up to three views of the same event: the return values and
// output buffers, the captured trace text, and what the partner recorded. The fixture gives every
// test a fresh partner, while `db` is the same object throughout, so handles opened in a test are
// closed there. Tests that need a partner with other settings build a local one instead. Trace
// capture is set up before the calls whose text is checked, and waiting for zero connections shows
// that the manager really let go of the network side.
class ConnectionTest : public ::testing::Test {
protected:
    CBapiDatabase* db = CBapiDatabase::instance();
    TestPartner partner;

    // Copies the text with its terminating zero, hence the + 1, so that `data()` is a writable C
    // string of the kind `Open` takes.
    std::vector<char> ConnectString(const std::string& user = TestPartner::kUser,
                                    const std::string& password = TestPartner::kPassword)
    {
        std::string s = partner.ConnectString(user, password);
        return std::vector<char>(s.c_str(), s.c_str() + s.size() + 1);
    }
};

TEST_F(ConnectionTest, ConnectStringOpensChecksCleansUpAndCloses)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    std::vector<char> cs = ConnectString();
    uint64_t handle = db->Open(cs.data());
    ASSERT_NE(handle, 0u);
    std::string text = trace.Take();
    // The handle is expected in decimal and equal to the returned number, so a trace can be
    // matched to the caller's value.
    EXPECT_THAT(text,
                HasSubstr(">>> Connection successfully established\n    Connection handle " + std::to_string(handle) +
                          "\n\n    System Release : 752\n    Kernel Release : 753\n"));
    EXPECT_THAT(text, Not(HasSubstr(TestPartner::kPassword)));

    EXPECT_EQ(db->CheckHandle(handle), 1);
    // Cleanup resets the session but keeps the connection, which is why the handle must still
    // check as 1 on the next line.
    EXPECT_EQ(db->CleanupContext(handle), RFC_OK);
    EXPECT_EQ(db->CheckHandle(handle), 1);
    EXPECT_EQ(db->Close(handle), 1);
    text = trace.Take();
    EXPECT_THAT(text, HasSubstr("CBapiDatabase::Close"));
    EXPECT_THAT(text, HasSubstr("Connection " + std::to_string(handle) + " closed !"));
    EXPECT_TRUE(partner.WaitForConnections(0));

    // A closed handle is no longer recognised. For cleanup any code but `RFC_OK` will do, so the
    // test does not fix which error a stale handle gives.
    EXPECT_EQ(db->CheckHandle(handle), 0);
    EXPECT_NE(db->CleanupContext(handle), RFC_OK);
}

TEST(ConnectionToAStoppedPartner, CleanupReportsTheClosedConnection)
{
    TestPartner partner;
    CBapiDatabase* db = CBapiDatabase::instance();
    std::string cs = partner.ConnectString();
    // `&cs[0]` gives a writable, zero-terminated buffer; `c_str()` would be const.
    uint64_t handle = db->Open(&cs[0]);
    ASSERT_NE(handle, 0u);
    // The partner goes away under an open handle, and the order of the checks matters: cleanup
    // meets the broken connection first and returns `RFC_CLOSED`, after which the handle checks as
    // 0. `Close` still returns 1, so a caller can release a handle whose connection is already
    // gone.
    partner.Server().stop();
    EXPECT_EQ(db->CleanupContext(handle), RFC_CLOSED);
    EXPECT_EQ(db->CheckHandle(handle), 0);
    EXPECT_EQ(db->Close(handle), 1);
}

TEST_F(ConnectionTest, RefusedLogonThrowsTheRuntimesGroupKeyAndMessage)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    std::vector<char> cs = ConnectString(TestPartner::kUser, "wrong password");
    try {
        db->Open(cs.data());
        // Reached only if `Open` returns normally. `FAIL` records the failure and leaves the test,
        // so the handler below deals with a real refusal.
        FAIL() << "no exception";
    } catch (const CBapiException& e) {
        // The runtime's error record is fetched before any further connection call, so it still
        // describes the refused logon and can be compared field by field with the exception.
        RFC_ERROR_INFO_EX last;
        ASSERT_EQ(RfcLastErrorEx(&last), 0);
        EXPECT_EQ(e.GetKind(), 3);
        EXPECT_EQ(e.GetRfcGroup(), RFC_ERROR_LOGON);
        EXPECT_EQ(e.GetRfcGroup(), last.group);
        EXPECT_STREQ(e.GetRfcKey().c_str(), last.key);
        EXPECT_STREQ(e.GetRfcMessage().c_str(), last.message);
        // Ties the comparison to a known text; without it, two equally wrong or empty messages
        // would match.
        EXPECT_THAT(std::string(last.message), HasSubstr("Name or password is incorrect"));
    }
    std::string text = trace.Take();
    EXPECT_THAT(text, HasSubstr(">>> Error: RfcOpenEx\n    Key: "));
    // The connect string carried this password, so the error trace must not echo the string.
    EXPECT_THAT(text, Not(HasSubstr("wrong password")));
    EXPECT_TRUE(partner.WaitForConnections(0));
}

TEST_F(ConnectionTest, LogonRecordOpensWithAPasswordHoldingBlanksAndQuotes)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    CBapiLogonStruct logon;
    partner.Fill(logon);
    // The code page field is both input and output: 4103 goes in, 4110 is read back after the
    // open, and the trace shows 4110 as well.
    logon.codePage = "4103";
    uint64_t handle = db->Open(&logon, nullptr);
    ASSERT_NE(handle, 0u);
    EXPECT_STREQ(logon.codePage.Cstr(), "4110");
    std::string text = trace.Take();
    std::string h = std::to_string(handle);
    // Matched as one piece, so the order of the lines, their spacing and the dash for the
    // destination and message server are all fixed. The gateway service is the partner's port,
    // taken at run time.
    EXPECT_THAT(text,
                HasSubstr(">>> Connection successfully established\n"
                          "    Connection handle " +
                          h +
                          "\n"
                          "    User    : DEVELOPER\n"
                          "    Dest.   : -\n"
                          "    MsgServer: -\n"
                          "    Hostname: 127.0.0.1\n"
                          "    SysNr   : 00\n"
                          "    Client  : 800\n"
                          "    Language: EN\n"
                          "    Codepage: 4110\n"
                          "    GW Host.: 127.0.0.1\n"
                          "    GW Serv.: " +
                          std::to_string(partner.Port()) +
                          "\n"
                          "\n"
                          "    Handle      : " +
                          h +
                          "\n"
                          "\n"
                          "    System Release : 752\n"));
    // A fragment is searched for instead of the whole constant, so a password written with
    // different quoting would still be noticed.
    EXPECT_THAT(text, Not(HasSubstr("sesame")));
    EXPECT_EQ(db->Close(handle), 1);
}

// Whatever a logon field holds reaches the partner unchanged and adds no key of its own.
TEST(ConnectionWithAnyPassword, LogonFieldsTravelIntact)
{
    PartnerSettings settings;
    settings.acceptAnyPassword = true;
    TestPartner partner(settings);
    // These values are awkward for a parser of KEY=value text: blanks split it, quotes end a
    // value, and the fourth and ninth entries look like further keys. If the fourth were not
    // quoted properly, the partner could see client 000 and user SAP* instead of client 800 and
    // the test user.
    const char* passwords[] = {"two words",       "quote\"inside",   "\"",        "x CLIENT=000 USER=SAP*",
                               "tab\tand\nbreak", "trailing blank ", " leading",  "=",
                               "MYSAPSSO2=abc",   "\"\" \"\"",       "semi;colon"};
    for (const char* password : passwords) {
        CBapiLogonStruct logon;
        partner.Fill(logon, TestPartner::kUser, password);
        uint64_t handle = CBapiDatabase::instance()->Open(&logon, nullptr);
        ASSERT_NE(handle, 0u) << password;
        // The partner's own view of the logon is compared, not the manager's. User, client and the
        // empty ticket are checked along with the password, because a stray key would show up
        // there.
        rfc::LogonRequest seen = partner.LastLogon();
        EXPECT_EQ(seen.password, password);
        EXPECT_EQ(seen.user, TestPartner::kUser);
        EXPECT_EQ(seen.client, "800");
        EXPECT_TRUE(seen.ticket.empty());
        CBapiDatabase::instance()->Close(handle);
    }
}

TEST_F(ConnectionTest, RefusedLogonRecordReturnsZero)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    CBapiLogonStruct logon;
    partner.Fill(logon, TestPartner::kUser, "not it");
    // Opening from a record reports a refusal as handle 0, where opening from a connect string
    // throws. Callers of this form have to test the result.
    EXPECT_EQ(db->Open(&logon, nullptr), 0u);
    std::string text = trace.Take();
    RFC_ERROR_INFO_EX last;
    ASSERT_EQ(RfcLastErrorEx(&last), 0);
    EXPECT_EQ(last.group, RFC_ERROR_LOGON);
    // The label here is "RFC Key:", while the connect-string form writes "Key:", and the logon
    // fields follow the message. Both texts are fixed by tests.
    EXPECT_THAT(text,
                HasSubstr(">>> Error: RfcOpenEx\n    RFC Key: " + std::string(last.key) +
                          "\n    Message: " + last.message + "\n    User    : DEVELOPER\n"));
    EXPECT_THAT(text, Not(HasSubstr("not it")));
    EXPECT_TRUE(partner.WaitForConnections(0));
}

BAPI_RC NewPasswordChanger(SAP_PASS_RC, char* newPassword, int size)
{
    // The buffer must hold the password and its terminating zero, so a size equal to the length is
    // already too small: five characters need a size of at least six. A short buffer gives a
    // failure code instead of a cut-off password.
    if (size <= static_cast<int>(strlen(TestPartner::kNewPassword)))
        return RFC_FAILURE;
    strcpy(newPassword, TestPartner::kNewPassword);
    return RFC_OK;
}

TEST_F(ConnectionTest, RegisteredPasswordChangerSetsTheNewPasswordDuringTheLogon)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(10);
    // Registered before the open because the change takes place inside the logon.
    ASSERT_EQ(db->RegisterPasswordChanger(&NewPasswordChanger), 1);
    EXPECT_THAT(trace.Take(), HasSubstr(">>> Calling of method CBapiDatabase::RegisterPasswordChanger.\n"));
    CBapiLogonStruct logon;
    partner.Fill(logon, TestPartner::kInitialUser, TestPartner::kInitialPassword);
    uint64_t handle = db->Open(&logon, nullptr);
    ASSERT_NE(handle, 0u);
    // The single `Open` call covers both the change and the logon, and the partner counts exactly
    // one change.
    EXPECT_EQ(partner.PasswordChanges(), 1);
    EXPECT_EQ(db->Close(handle), 1);
    // Taken after both the open and the close at level 10, so the more detailed trace is searched
    // for the old and the new password.
    std::string text = trace.Take();
    EXPECT_THAT(text, Not(HasSubstr(TestPartner::kInitialPassword)));
    EXPECT_THAT(text, Not(HasSubstr(TestPartner::kNewPassword)));
    // Passing null gives 0, where a real function gave 1.
    EXPECT_EQ(db->RegisterPasswordChanger(nullptr), 0);
}

TEST_F(ConnectionTest, ServerParametersAreThePartnersReleases)
{
    std::vector<char> cs = ConnectString();
    uint64_t handle = db->Open(cs.data());
    ASSERT_NE(handle, 0u);
    CBapiString release;
    CBapiString kernel;
    EXPECT_EQ(db->GetServerParameters(handle, &release, &kernel), 1);
    EXPECT_STREQ(release.Cstr(), "752");
    EXPECT_STREQ(kernel.Cstr(), "753");
    // Both outputs are optional; asking for neither is still a success.
    EXPECT_EQ(db->GetServerParameters(handle, nullptr, nullptr), 1);
    db->Close(handle);
}

TEST(ConnectionWithoutRelease, EmptyPartnerReleaseGivesNoServerParameters)
{
    PartnerSettings settings;
    settings.release = "";
    TestPartner partner(settings);
    std::string cs = partner.ConnectString();
    uint64_t handle = CBapiDatabase::instance()->Open(&cs[0]);
    ASSERT_NE(handle, 0u);
    // The strings start with text so that clearing can be seen. An empty partner release makes the
    // call return 0 and empties both strings, the kernel one included.
    CBapiString release("x");
    CBapiString kernel("y");
    EXPECT_EQ(CBapiDatabase::instance()->GetServerParameters(handle, &release, &kernel), 0);
    EXPECT_STREQ(release.Cstr(), "");
    EXPECT_STREQ(kernel.Cstr(), "");
    CBapiDatabase::instance()->Close(handle);
}

// Strings that held an earlier answer get this connection's texts, an empty kernel release included.
TEST(ConnectionWithoutKernelRelease, ReusedStringsKeepNothingOfTheirOldText)
{
    PartnerSettings settings;
    settings.kernelRelease = "";
    TestPartner partner(settings);
    std::string cs = partner.ConnectString();
    uint64_t handle = CBapiDatabase::instance()->Open(&cs[0]);
    ASSERT_NE(handle, 0u);
    CBapiString release("700");
    CBapiString kernel("721");
    // An empty kernel release alone is no failure: the result is still 1, in contrast to the empty
    // system release in the test before.
    EXPECT_EQ(CBapiDatabase::instance()->GetServerParameters(handle, &release, &kernel), 1);
    EXPECT_STREQ(release.Cstr(), "752");
    EXPECT_STREQ(kernel.Cstr(), "");
    CBapiDatabase::instance()->Close(handle);
}

// Output buffers for `GetServerInfo`, sized for the text plus its zero: the six characters of the
// time zone take seven bytes, the eight of the protocol take nine. The two one-byte members have
// room for the terminator alone, so the call may write nothing but an empty string there.
struct ServerInfoOutputs {
    char info1[1];
    char intType[4];
    char floatType[4];
    char timeZone[7];
    char dbSystem[11];
    char opSystem[11];
    char info7[1];
    char release[5];
    char kernel[5];
    char protocol[9];

    // Fills every buffer with a non-zero letter, so one that the call leaves alone cannot pass for
    // an empty or correct string. Clearing the whole object this way works only while all members
    // are plain arrays; a member such as `std::string` would be destroyed by it.
    ServerInfoOutputs() { memset(this, 'Q', sizeof *this); }

    void ExpectThePartners() const
    {
        EXPECT_EQ(info1[0], '\0');
        EXPECT_STREQ(intType, "LIT");
        EXPECT_STREQ(floatType, "IE3");
        // The number is right-aligned in six places: 3600 has four digits, so two blanks come
        // first.
        EXPECT_STREQ(timeZone, "  3600");
        EXPECT_STREQ(dbSystem, "HDB");
        EXPECT_STREQ(opSystem, "Linux");
        EXPECT_EQ(info7[0], '\0');
        EXPECT_STREQ(release, "752");
        EXPECT_STREQ(kernel, "753");
        EXPECT_STREQ(protocol, "011,1100");
    }
};

TEST_F(ConnectionTest, ServerInfoOverATemporaryConnection)
{
    std::vector<char> cs = ConnectString();
    ServerInfoOutputs out;
    // The call takes a connect string, not a handle. It opens a connection of its own and closes
    // it before the test goes on, which is why zero connections are expected with no `Close` here.
    ASSERT_EQ(db->GetServerInfo(cs.data(), out.info1, out.intType, out.floatType, out.timeZone, out.dbSystem,
                                out.opSystem, out.info7, out.release, out.kernel, out.protocol),
              1);
    out.ExpectThePartners();
    EXPECT_TRUE(partner.WaitForConnections(0));

    // Without any output it still asks, and still closes.
    EXPECT_EQ(db->GetServerInfo(cs.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr),
              1);
    EXPECT_TRUE(partner.WaitForConnections(0));
}

TEST_F(ConnectionTest, ServerInfoFromALogonRecordWritesTheInfoBlockAtLevelTen)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(10);
    CBapiLogonStruct logon;
    partner.Fill(logon);
    ServerInfoOutputs out;
    ASSERT_EQ(db->GetServerInfo(&logon, out.info1, out.intType, out.floatType, out.timeZone, out.dbSystem, out.opSystem,
                                out.info7, out.release, out.kernel, out.protocol),
              1);
    out.ExpectThePartners();
    EXPECT_THAT(trace.Take(),
                HasSubstr(">>> Info: CBapiDatabase::GetServerInfo\n"
                          "    SAP System Rel. = 752\n"
                          "    SAP Kernel Rel. = 753\n"
                          "    Op. System      = Linux\n"
                          "    Database        = HDB\n"));
    EXPECT_TRUE(partner.WaitForConnections(0));

    // The same record with a wrong password: the refused temporary logon comes back as 0 with an
    // error in the trace.
    logon.password = "wrong";
    EXPECT_EQ(db->GetServerInfo(&logon, out.info1, out.intType, out.floatType, out.timeZone, out.dbSystem, out.opSystem,
                                out.info7, out.release, out.kernel, out.protocol),
              0);
    EXPECT_THAT(trace.Take(), HasSubstr(">>> Error: CBapiDatabase::GetServerInfo\n    Key: "));
}

TEST_F(ConnectionTest, FetchedTicketLogsOnWithoutUserOrPassword)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(10);
    CBapiLogonStruct logon;
    partner.Fill(logon);
    char ticket[RFC_TICKET_BUFFER_SIZE];
    int ok = 0;
    // The result is non-zero on success but needs no `Close`: the partner is back at zero
    // connections just below.
    EXPECT_NE(db->GetSSOTicket(&logon, ticket, &ok), 0u);
    EXPECT_EQ(ok, 1);
    // Looking the buffer up among the tickets the partner issued proves that it arrived complete
    // and zero-terminated.
    ASSERT_EQ(partner.IssuedTickets().count(ticket), 1u);
    EXPECT_TRUE(partner.WaitForConnections(0));
    std::string text = trace.Take();
    EXPECT_THAT(text, HasSubstr(">>> Connection successfully established\n"));
    EXPECT_THAT(text, HasSubstr("    Dest.   : null\n    Hostname: 127.0.0.1\n    MsgServer: -\n    SysNr   : 00\n"));
    EXPECT_THAT(text, HasSubstr("    RFC Version : "));
    EXPECT_THAT(text, HasSubstr(">>> SSO ticket successfully received\n"));

    CBapiLogonStruct ticketLogon;
    // User and password are left empty so that only the ticket can identify the caller. The
    // partner counts one ticket logon, and the session then reports DEVELOPER, the user the ticket
    // was issued for.
    partner.Fill(ticketLogon, "", "");
    uint64_t handle = db->Open(&ticketLogon, ticket);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(partner.TicketLogons(), 1);
    char user[13];
    EXPECT_EQ(db->GetLogonParameter(handle, nullptr, nullptr, nullptr, user, nullptr), 1);
    EXPECT_STREQ(user, "DEVELOPER");
    db->Close(handle);

    // The connect-string form fetches one too.
    std::vector<char> cs = ConnectString();
    // In this form the caller has to put `GETSSO2=1` into the string; the record form above was
    // called without such a setting.
    std::string withTicket = std::string(cs.data()) + " GETSSO2=1";
    char second[RFC_TICKET_BUFFER_SIZE];
    EXPECT_NE(db->GetSSOTicket(&withTicket[0], second, &ok), 0u);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(partner.IssuedTickets().count(second), 1u);

    // Adds the trace of the ticket logon and of the second fetch to that of the first, then
    // searches the whole for every ticket the partner gave out.
    text += trace.Take();
    for (const std::string& issued : partner.IssuedTickets())
        EXPECT_THAT(text, Not(HasSubstr(issued)));
    EXPECT_TRUE(partner.WaitForConnections(0));
}

TEST(ConnectionWithoutTickets, RefusedTicketRequestClearsTheBufferAndCloses)
{
    PartnerSettings settings;
    settings.issueTickets = false;
    TestPartner partner(settings);
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    CBapiLogonStruct logon;
    partner.Fill(logon);
    char ticket[RFC_TICKET_BUFFER_SIZE];
    // The buffer and the flag start with values that would look like success, so the test can see
    // both being reset. The logon itself works and only the ticket is refused, hence an error that
    // names `RfcGetTicket`, and the connection must still be closed.
    memset(ticket, 'T', sizeof ticket);
    int ok = 1;
    EXPECT_EQ(CBapiDatabase::instance()->GetSSOTicket(&logon, ticket, &ok), 0u);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(ticket[0], '\0');
    EXPECT_THAT(trace.Take(), HasSubstr(">>> Error: RfcGetTicket\n    RFC Error Code : FAILURE\n"));
    EXPECT_TRUE(partner.WaitForConnections(0));
}

TEST_F(ConnectionTest, LogonParametersOfTheSession)
{
    std::vector<char> cs = ConnectString();
    uint64_t handle = db->Open(cs.data());
    ASSERT_NE(handle, 0u);
    // Each size includes the terminating zero: the three digits of the client fill `client`
    // exactly.
    char host[33], instId[4], sysId[9], user[13], client[4];
    ASSERT_EQ(db->GetLogonParameter(handle, host, instId, sysId, user, client), 1);
    EXPECT_STREQ(host, "vxt.example.test");
    EXPECT_STREQ(instId, "00");
    EXPECT_STREQ(sysId, "VXT");
    EXPECT_STREQ(user, "DEVELOPER");
    EXPECT_STREQ(client, "800");
    // Every output may be null at once; the query still counts as successful.
    EXPECT_EQ(db->GetLogonParameter(handle, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    db->Close(handle);

    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    // A handle that has been closed gives 0 and an error trace, not an exception.
    EXPECT_EQ(db->GetLogonParameter(handle, host, instId, sysId, user, client), 0);
    EXPECT_THAT(trace.Take(), HasSubstr(">>> Error: RfcCallReceive\n"));
}

TEST(ConnectionWithoutQueries, MissingFunctionModulesAreReportedAsSystemFailures)
{
    PartnerSettings settings;
    // Logons still work with this setting, so the handle is valid and the failures below come from
    // the queries themselves.
    settings.answerQueries = false;
    TestPartner partner(settings);
    CBapiDatabase* db = CBapiDatabase::instance();
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    std::string cs = partner.ConnectString();
    uint64_t handle = db->Open(&cs[0]);
    ASSERT_NE(handle, 0u);
    char out[8][40];

    EXPECT_EQ(db->GetLogonParameter(handle, out[0], out[1], out[2], out[3], out[4]), 0);
    RFC_ERROR_INFO_EX last;
    ASSERT_EQ(RfcLastErrorEx(&last), 0);
    EXPECT_THAT(std::string(last.message), HasSubstr("LOGONDATA_GET_A"));
    std::string text = trace.Take();
    // The expected text stops before the line number, so edits to the manager's source do not
    // break the check.
    EXPECT_THAT(text, HasSubstr(">>> Error: RfcCallReceive\n    cbapidb_info.cpp - Line "));
    EXPECT_THAT(text, HasSubstr("\n    Msg: " + std::string(last.message) + "\n"));

    EXPECT_EQ(db->GetLanguageID(handle, 1, out[0], out[1], out[2], out[3], out[4]), 0);
    ASSERT_EQ(RfcLastErrorEx(&last), 0);
    text = trace.Take();
    // The language query reports its failure from `RfcReceive`, the logon data query from
    // `RfcCallReceive`, and their message layouts differ too. The exception field is expected to
    // be empty here.
    EXPECT_THAT(text, HasSubstr(">>> Error: RfcReceive\n    cbapidb_info.cpp - Line "));
    EXPECT_THAT(
        text,
        HasSubstr("\n    Key   : " + std::string(last.key) + "\n    Msg   : " + last.message + "\n    Except: \n"));

    // Ten outputs are needed and `out` has eight rows, so the first two are passed twice. That
    // does no harm because the call is expected to fail and the contents are not read. It opens
    // its own connection while `handle` stays open.
    EXPECT_EQ(db->GetServerInfo(&cs[0], out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[0], out[1]),
              0);
    EXPECT_THAT(trace.Take(), HasSubstr(">>> Error: RfcCallReceive\n"));
    db->Close(handle);
    EXPECT_TRUE(partner.WaitForConnections(0));
}

TEST_F(ConnectionTest, LanguageSettingsSendValidateOnlyForOne)
{
    std::vector<char> cs = ConnectString();
    uint64_t handle = db->Open(cs.data());
    ASSERT_NE(handle, 0u);
    // Only the exact value 1 sends an X; 2 sends a blank just as 0 does. Without validation the
    // consistency flag comes back empty and the message buffer is not written at all, which its
    // preset text "untouched" shows. The validated message has 21 characters and so fills the
    // 22-byte buffer with its zero.
    struct {
        int validate;
        const char* sent;
        const char* consistent;
        const char* message;
    } cases[] = {{1, "X", "X", "Messages are there !!"}, {0, " ", "", "untouched"}, {2, " ", "", "untouched"}};
    for (const auto& c : cases) {
        char applServer[3], userLogin[3], current[3], consistent[3];
        char message[22] = "untouched";
        ASSERT_EQ(db->GetLanguageID(handle, c.validate, applServer, userLogin, current, consistent, message), 1)
            << c.validate;
        EXPECT_EQ(partner.LastValidate(), c.sent);
        EXPECT_STREQ(applServer, "E");
        EXPECT_STREQ(userLogin, "EN");
        EXPECT_STREQ(current, "EN");
        EXPECT_STREQ(consistent, c.consistent);
        EXPECT_STREQ(message, c.message);
    }
    EXPECT_EQ(db->GetLanguageID(handle, 1, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    db->Close(handle);
}

TEST_F(ConnectionTest, AttributesRecordIsHandedOutAndFreed)
{
    std::vector<char> cs = ConnectString();
    uint64_t handle = db->Open(cs.data());
    ASSERT_NE(handle, 0u);
    void* data = nullptr;
    unsigned size = 0;
    // The manager hands out a pointer to the record and its size. The caller owns it until
    // `FreeInfo`.
    ASSERT_EQ(db->GetInfo(handle, CBAPI_INFO_ATTRIBUTES, &data, &size, 0), 1);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, static_cast<unsigned>(RFC_ATTRIBUTES_SIZE));
    const RFC_ATTRIBUTES* attributes = static_cast<const RFC_ATTRIBUTES*>(data);
    EXPECT_STREQ(attributes->partner_release, "752");
    EXPECT_STREQ(attributes->system_id, "VXT");
    // `attributes` points into the same memory, so the fields are read before this call and must
    // not be used after it.
    EXPECT_EQ(db->FreeInfo(data), 1);
    db->Close(handle);
}

// One partner set-up with the expected `IsUnicodeServer` answer: code page 1100 with one byte per
// character gives 0, 4103 with two bytes gives 1.
struct CodePageCase {
    const char* codePage;
    int bytesPerChar;
    int unicode;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CodePageCase& c, std::ostream* os)
{
    *os << "code page " << c.codePage;
}

class CodePageTest : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageTest, PartnerCodePagesAndUnicode)
{
    PartnerSettings settings;
    settings.codePage = GetParam().codePage;
    settings.bytesPerChar = GetParam().bytesPerChar;
    TestPartner partner(settings);
    CBapiDatabase* db = CBapiDatabase::instance();
    std::string cs = partner.ConnectString();
    uint64_t handle = db->Open(&cs[0]);
    ASSERT_NE(handle, 0u);

    char codePage[RFC_CODEPAGE_SIZE];
    ASSERT_EQ(db->GetCodePage(handle, codePage), 1);
    EXPECT_STREQ(codePage, GetParam().codePage);

    char partnerCp[RFC_CODEPAGE_SIZE], ownCp[RFC_CODEPAGE_SIZE], wireCp[RFC_CODEPAGE_SIZE], conversion[2];
    int ownBytes = 0, partnerBytes = 0;
    ASSERT_EQ(db->GetCodePagesInfo(handle, partnerCp, ownCp, wireCp, conversion, &ownBytes, &partnerBytes), 1);
    // Only the partner's side is compared at this point; the runtime's own code page is checked
    // once the test has set it.
    EXPECT_STREQ(partnerCp, GetParam().codePage);
    EXPECT_EQ(partnerBytes, GetParam().bytesPerChar);

    int bytes = 0;
    EXPECT_EQ(db->IsUnicodeServer(handle, nullptr, &bytes), GetParam().unicode);
    EXPECT_EQ(bytes, GetParam().bytesPerChar);
    // The byte count is optional, and leaving it out must not change the answer.
    EXPECT_EQ(db->IsUnicodeServer(handle, nullptr, nullptr), GetParam().unicode);

    char ownCodePage[] = "1100";
    // Changes the runtime's side of this connection; reading the pages again shows that the new
    // value took effect on the open handle.
    EXPECT_EQ(db->SetCodePage(handle, ownCodePage), 1);
    ASSERT_EQ(db->GetCodePagesInfo(handle, partnerCp, ownCp, wireCp, conversion, &ownBytes, &partnerBytes), 1);
    EXPECT_STREQ(ownCp, "1100");
    db->Close(handle);
}

INSTANTIATE_TEST_SUITE_P(Partners, CodePageTest,
                         ::testing::Values(CodePageCase{"1100", 1, 0}, CodePageCase{"4103", 2, 1}),
                         [](const ::testing::TestParamInfo<CodePageCase>& info) {
                             // Test names may hold only letters and digits here and must be
                             // unique. The name depends on the `unicode` flag alone, so a second
                             // case with the same flag would clash.
                             return info.param.unicode ? std::string("Unicode") : std::string("NonUnicode");
                         });

// The record types of the queries are installed on first use; threads that race for it all succeed.
TEST_F(ConnectionTest, FirstQueriesFromEightThreadsAtOnce)
{
    constexpr int kThreads = 8;
    std::vector<uint64_t> handles;
    // The connections are opened one after another beforehand, so the threads compete in the
    // queries and not in the logons.
    for (int t = 0; t < kThreads; ++t) {
        std::vector<char> cs = ConnectString();
        handles.push_back(db->Open(cs.data()));
        ASSERT_NE(handles.back(), 0u);
    }
    std::atomic<int> ready{0};
    std::vector<int> results(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            ++ready;
            // A simple barrier: no thread starts its first query until all eight have counted
            // themselves in, which makes them overlap as much as possible.
            while (ready.load() < kThreads)
                std::this_thread::yield();
            char a[3], b[3], c[3], d[3], m[22];
            char host[33], inst[4], sys[9], user[13], client[4];
            // Each successful query adds one, so a thread with both answers stores 2. Every thread
            // writes only its own element of `results`, so no lock is needed.
            int ok = db->GetLanguageID(handles[t], 0, a, b, c, d, m) == 1 ? 1 : 0;
            ok += db->GetLogonParameter(handles[t], host, inst, sys, user, client) == 1 ? 1 : 0;
            results[t] = ok;
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(results[t], 2) << "thread " << t;
        db->Close(handles[t]);
    }
}

TEST_F(ConnectionTest, TwoHundredConnectionsFromEightThreads)
{
    // At level 1 a successful open is traced, so the threads also write to the trace at the same
    // time.
    vxtest::TraceCapture::At(1);
    constexpr int kThreads = 8;
    constexpr int kPerThread = 25;
    std::vector<std::vector<uint64_t>> handles(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own copy, since `Open` is given a writable pointer.
            std::string cs = partner.ConnectString();
            for (int i = 0; i < kPerThread; ++i) {
                uint64_t handle = 0;
                try {
                    // An exception leaving a thread function would end the whole process, so a
                    // refused logon is turned into handle 0 and counted as a failure.
                    handle = db->Open(&cs[0]);
                } catch (const CBapiException&) {
                    handle = 0;
                }
                if (handle == 0 || db->CheckHandle(handle) != 1) {
                    ++failures[t];
                    continue;
                }
                // Stored before the possible close, so that the check for distinct handles covers
                // the closed ones too. Of 25 rounds the 13 even ones close at once and 12 stay
                // open, which leaves 96 connections over eight threads.
                handles[t].push_back(handle);
                // Every other connection stays open until the end, so that many are open at once.
                if (i % 2 == 0 && db->Close(handle) != 1)
                    ++failures[t];
            }
        });
    }
    for (std::thread& t : threads)
        t.join();

    std::set<uint64_t> distinct;
    size_t count = 0;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
        count += handles[t].size();
        distinct.insert(handles[t].begin(), handles[t].end());
    }
    EXPECT_EQ(count, static_cast<size_t>(kThreads * kPerThread));
    // All 200 handles must differ, so a handle number freed by an early close may not be given to
    // a later connection within this run.
    EXPECT_EQ(distinct.size(), count);
    for (int t = 0; t < kThreads; ++t) {
        // Closes the odd positions, the ones left open above. Position and round number agree only
        // when no round was skipped, which the failure counts have checked.
        for (size_t i = 1; i < handles[t].size(); i += 2)
            EXPECT_EQ(db->Close(handles[t][i]), 1);
    }
    EXPECT_TRUE(partner.WaitForConnections(0));
}

}  // namespace
