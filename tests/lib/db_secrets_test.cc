// Passwords, password code words and tickets never reach the trace, on the success paths and on the
// failure paths, at the most verbose level.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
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
using vxtest::TestPartner;

// Begins and ends like the tickets that the test partner issues but is not in its list, so the
// partner refuses it for its content.
const char* const kBogusTicket = "AjExMDAgAAbogusTicketTextZz8=";

// Ignores the reason and supplies the new password that the partner accepts.
BAPI_RC ChangeToNewPassword(SAP_PASS_RC, char* newPassword, int size)
{
    // The text has 12 characters, so a size of 12 is still too small and 13 is the first that also
    // holds the terminating zero.
    if (size <= static_cast<int>(strlen(TestPartner::kNewPassword)))
        return RFC_FAILURE;
    strcpy(newPassword, TestPartner::kNewPassword);
    return RFC_OK;
}

// Takes the string by value because Open wants a writable buffer. A refused connect string throws,
// and that outcome is as good as a handle here: what counts is what the attempt left in the trace.
void OpenAndForget(CBapiDatabase* db, std::string cs)
{
    try {
        uint64_t handle = db->Open(&cs[0]);
        if (handle != 0)
            db->Close(handle);
    } catch (const CBapiException&) {
    }
}

// Runs each kind of call once or more with known secrets, collects both traces at the end, and
// searches them for the secrets. A new call of the manager that handles a password or ticket
// belongs before the files are read.
TEST(TraceSecrets, NoPasswordOrTicketAtLevel9999)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(9999);
    // The runtime's own trace of the connections opened with TRACE=1 goes here.
    vxtest::TempDir runtimeTraceDir;
    // Set before the first connection is opened, so that the runtime's trace lands in this
    // directory from the start.
    setenv("RFC_TRACE_DIR", runtimeTraceDir.path().c_str(), 1);
    TestPartner partner;
    CBapiDatabase* db = CBapiDatabase::instance();
    ASSERT_EQ(db->RegisterPasswordChanger(&ChangeToNewPassword), 1);

    // Connect strings: accepted, refused, and with a ticket the partner does not know.
    OpenAndForget(db, partner.ConnectString());
    OpenAndForget(db, partner.ConnectString(TestPartner::kUser, "Wrong Password 1"));
    // The partner does not remember a password change. The initial password stays initial, so the
    // record logon further down goes through the change again.
    OpenAndForget(db, partner.ConnectString(TestPartner::kInitialUser, TestPartner::kInitialPassword));
    OpenAndForget(db,
                  "TYPE=3 LCHECK=1 CLIENT=800 MYSAPSSO2=" + std::string(kBogusTicket) +
                      " ASHOST=127.0.0.1 SYSNR=00 GWHOST=127.0.0.1 GWSERV=" + std::to_string(partner.Port()));
    // The password has underscores for blanks because it is not quoted here. That is why the list
    // of secrets holds both spellings.
    OpenAndForget(db, "TYPE=3 NOSUCHKEY=1 PASSWD=Wrong_Password_2 MYSAPSSO2=" + std::string(kBogusTicket));

    // Logon records: accepted, refused, with an initial password, with a bad ticket, with SNC.
    CBapiLogonStruct logon;
    partner.Fill(logon);
    logon.rfcTrace = 1;
    // This connection stays open for the queries below and is closed near the end.
    uint64_t handle = db->Open(&logon, nullptr);
    ASSERT_NE(handle, 0u);

    CBapiLogonStruct wrong;
    partner.Fill(wrong, TestPartner::kUser, "Wrong Password 3");
    // The same wrong password is tried with SNC switched on and then off, so both forms of the
    // failure block are written.
    wrong.sncMode = 1;
    wrong.rfcTrace = 1;
    EXPECT_EQ(db->Open(&wrong, nullptr), 0u);
    wrong.sncMode = 0;
    EXPECT_EQ(db->Open(&wrong, nullptr), 0u);

    CBapiLogonStruct initial;
    partner.Fill(initial, TestPartner::kInitialUser, TestPartner::kInitialPassword);
    uint64_t changed = db->Open(&initial, nullptr);
    EXPECT_NE(changed, 0u);
    db->Close(changed);

    // A writable copy for the char* argument; the extra 1 takes the terminating zero along.
    std::vector<char> bogus(kBogusTicket, kBogusTicket + strlen(kBogusTicket) + 1);
    // The record holds a valid user and password, yet the result is 0: a refused ticket does not
    // fall back to them.
    EXPECT_EQ(db->Open(&logon, bogus.data()), 0u);

    // Tickets: fetched from a record and a connect string, refused for a wrong password, used.
    char ticket[RFC_TICKET_BUFFER_SIZE];
    int ok = 0;
    EXPECT_NE(db->GetSSOTicket(&logon, ticket, &ok), 0u);
    std::string ticketString = partner.ConnectString() + " GETSSO2=1";
    char second[RFC_TICKET_BUFFER_SIZE];
    EXPECT_NE(db->GetSSOTicket(&ticketString[0], second, &ok), 0u);
    // The record with the wrong password is used again, so fetching a ticket also runs through its
    // failure path.
    EXPECT_EQ(db->GetSSOTicket(&wrong, second, &ok), 0u);
    std::string wrongTicketString = partner.ConnectString(TestPartner::kUser, "Wrong Password 4") + " GETSSO2=1";
    EXPECT_EQ(db->GetSSOTicket(&wrongTicketString[0], second, &ok), 0u);
    CBapiLogonStruct ticketLogon;
    // Without user and password the ticket is the only way in, so a success proves that it was
    // really used.
    partner.Fill(ticketLogon, "", "");
    ticketLogon.rfcTrace = 1;
    uint64_t viaTicket = db->Open(&ticketLogon, ticket);
    EXPECT_NE(viaTicket, 0u);

    // Queries on an open connection and over temporary ones, successful and refused.
    CBapiString release, kernel;
    db->GetServerParameters(handle, &release, &kernel);
    // Sixteen general buffers of 64 bytes, overwritten by one query after another. Their contents
    // are not looked at, as the queries matter here for what they trace.
    char out[16][64];
    EXPECT_EQ(db->GetServerInfo(&logon, out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8], out[9]),
              1);
    EXPECT_EQ(db->GetServerInfo(&wrong, out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8], out[9]),
              0);
    std::string cs = partner.ConnectString(TestPartner::kUser, "Wrong Password 5");
    EXPECT_EQ(db->GetServerInfo(&cs[0], out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8], out[9]),
              0);
    EXPECT_EQ(db->GetLogonParameter(viaTicket, out[0], out[1], out[2], out[3], out[4]), 1);
    EXPECT_EQ(db->GetLanguageID(handle, 1, out[0], out[1], out[2], out[3], out[4]), 1);
    void* data = nullptr;
    unsigned size = 0;
    EXPECT_EQ(db->GetInfo(handle, CBAPI_INFO_ATTRIBUTES, &data, &size, 0), 1);
    db->FreeInfo(data);
    char cp[RFC_CODEPAGE_SIZE];
    db->GetCodePage(handle, cp);
    char cps[3][RFC_CODEPAGE_SIZE];
    int bytes[2];
    db->GetCodePagesInfo(handle, cps[0], cps[1], cps[2], cp, &bytes[0], &bytes[1]);
    char ownCodePage[] = "1100";
    db->SetCodePage(handle, ownCodePage);
    db->ConvertCodePage(ownCodePage);
    db->IsUnicodeServer(handle, nullptr, nullptr);
    db->CheckHandle(handle);
    db->CleanupContext(handle);
    db->Close(viaTicket);
    db->Close(handle);
    db->RegisterPasswordChanger(nullptr);

    // Reads the library's trace file as a whole, after the last call that could write to it.
    std::string text = vxtest::ReadFile(CBapiTrace::GetInstance()->GetFilePath());
    // A trace without these lines would pass the searches below for the wrong reason. Both a
    // success and a failure must have been recorded.
    ASSERT_THAT(text, HasSubstr(">>> Connection successfully established"));
    ASSERT_THAT(text, HasSubstr(">>> Error: RfcOpenEx"));
    // The runtime puts the process id into the name of its trace file.
    std::string runtimeText =
        vxtest::ReadFile(runtimeTraceDir.file("vxrfc_" + std::to_string(static_cast<long>(getpid())) + ".trc"));
    EXPECT_FALSE(runtimeText.empty()) << "the runtime wrote no trace";
    // The library never writes a connect string; the runtime writes them with the secrets masked.
    EXPECT_THAT(text, Not(HasSubstr("PASSWD")));
    // These two searches must come before the runtime's text is appended, because that text
    // contains the key names with masked values.
    EXPECT_THAT(text, Not(HasSubstr("MYSAPSSO2")));
    text += runtimeText;
    unsetenv("RFC_TRACE_DIR");
    // Parts of the secrets are searched for as well as whole ones, so that a value cut short is
    // found too. The word sesame is taken from the middle of the password, and Wrong Password is
    // the common start of the numbered ones.
    std::vector<std::string> secrets = {TestPartner::kPassword,
                                        "sesame",
                                        TestPartner::kInitialPassword,
                                        TestPartner::kNewPassword,
                                        "Wrong Password",
                                        "Wrong_Password",
                                        kBogusTicket,
                                        "bogusTicket"};
    for (const std::string& issued : partner.IssuedTickets())
        secrets.push_back(issued);
    // Two calls above fetched a ticket successfully, one from a record and one from a connect
    // string. With fewer tickets in the list, the search for issued ones would prove little.
    EXPECT_GE(partner.IssuedTickets().size(), 2u);
    for (const std::string& secret : secrets)
        EXPECT_THAT(text, Not(HasSubstr(secret))) << "the trace shows " << secret;
    trace.Take();
}

}  // namespace
