// The connection manager without a partner: argument checks, refused connect strings, and the trace
// blocks those paths write.
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <rfc/rfc.h>
#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapidb.h>
#include <vorlinkex/cbapiexception.h>

#include "trace_capture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Copies the text into a std::string, so that the comparisons with the runtime's char arrays below
// go by content and not by address.
std::string Narrow(const I18NString& text)
{
    return text.c_str();
}

TEST(CBapiDatabaseInstance, IsOneObjectForAllThreads)
{
    std::vector<std::thread> threads;
    // The vector has its full size before the first thread starts and is not resized afterwards.
    // Each thread writes its own element, so the lambda needs no lock; it takes i by value because
    // the loop goes on changing it.
    std::vector<CBapiDatabase*> seen(8, nullptr);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = CBapiDatabase::instance(); });
    // The joins come before seen is read: they make the threads' writes visible here, and
    // destroying a thread that is still joinable would end the process.
    for (std::thread& t : threads)
        t.join();
    // Equal pointers collapse in the set. Eight equal results give size 1, while one thread with
    // another object, or with null, gives size 2. Eight nulls would give size 1 too, hence the
    // separate null check.
    std::set<CBapiDatabase*> distinct(seen.begin(), seen.end());
    ASSERT_EQ(distinct.size(), 1u);
    EXPECT_NE(*distinct.begin(), nullptr);
    EXPECT_EQ(*distinct.begin(), CBapiDatabase::instance());
}

TEST(CBapiDatabaseOpen, NullConnectStringWritesOnlyTheEntryBlock)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(10);
    // The cast names the char* overload. A null string gives handle 0 without an exception, unlike
    // a string that the runtime refuses.
    EXPECT_EQ(CBapiDatabase::instance()->Open(static_cast<char*>(nullptr)), 0u);
    std::string text = trace.Take();
    EXPECT_THAT(text, HasSubstr(">>> Calling of method CBapiDatabase::Open.\n"));
    EXPECT_THAT(text, HasSubstr("cbapidb.cpp - Line "));
    EXPECT_THAT(text, Not(HasSubstr(">>> Error")));

    // The typed variable selects the record overload, which has to treat a missing record the same
    // way.
    CBapiLogonStruct* noLogon = nullptr;
    EXPECT_EQ(CBapiDatabase::instance()->Open(noLogon, nullptr), 0u);
}

TEST(CBapiDatabaseOpen, RefusedConnectStringThrowsTheRuntimesError)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    // An array and not a literal, because Open takes a plain char*. The password is in it so that
    // the trace can be searched for it.
    char connectString[] = "TYPE=3 NOSUCHKEY=1 USER=DEVELOPER PASSWD=hunter22";
    try {
        CBapiDatabase::instance()->Open(connectString);
        FAIL() << "no exception";
    } catch (const CBapiException& e) {
        // The runtime's last error is fetched before another call of the runtime can replace it.
        // The exception is compared with this error and not with fixed texts, so the wording of
        // the message does not matter.
        RFC_ERROR_INFO_EX last;
        ASSERT_EQ(RfcLastErrorEx(&last), 0);
        EXPECT_EQ(e.GetKind(), 3);
        EXPECT_EQ(e.GetRfcGroup(), last.group);
        EXPECT_EQ(Narrow(e.GetRfcKey()), last.key);
        EXPECT_EQ(Narrow(e.GetRfcMessage()), last.message);
        // Two empty keys would compare equal as well, so the key must also hold something.
        EXPECT_STRNE(last.key, "");
        std::string text = trace.Take();
        EXPECT_THAT(
            text,
            HasSubstr(">>> Error: RfcOpenEx\n    Key: " + std::string(last.key) + "\n    Msg: " + last.message + "\n"));
        EXPECT_THAT(text, Not(HasSubstr("hunter22")));
    }
}

// The record overload reports a refused connection by returning 0, where the connect string
// overload throws. The details are therefore checked in the trace alone.
TEST(CBapiDatabaseOpen, RefusedLogonRecordReturnsZeroWithTheFailureBlock)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(100);
    CBapiLogonStruct logon;
    logon.user = "DEVELOPER";
    logon.password = "hunter22";
    logon.client = "800";
    logon.appServerHost = "127.0.0.1";
    // The block prints this number with two digits, so 3 is expected as 03. The destination,
    // message server, group and language are left unset and show as a hyphen, the SNC name and
    // library as n/a.
    logon.systemNumber = 3;
    // The expected block has 4110 for this record, so its Codepage line is not a plain echo of
    // this field.
    logon.codePage = "4103";
    // Port 1 on loopback: nobody listens there.
    logon.gatewayHost = "127.0.0.1";
    logon.gatewayService = "1";
    logon.sncMode = 1;
    logon.sncQop = 8;
    logon.sncPartnerName = "p:CN=NSP";
    EXPECT_EQ(CBapiDatabase::instance()->Open(&logon, nullptr), 0u);
    std::string text = trace.Take();
    EXPECT_THAT(text, HasSubstr(">>> Error: RfcOpenEx\n    RFC Key: "));
    EXPECT_THAT(text,
                HasSubstr("    User    : DEVELOPER\n"
                          "    Dest.    : -\n"
                          "    MsgServer: -\n"
                          "    Group: -\n"
                          "    Hostname : 127.0.0.1\n"
                          "    SysNr    : 03\n"
                          "    Client   : 800\n"
                          "    Language : -\n"
                          "    Codepage : 4110\n"
                          "    SNC Mode   : 1\n"
                          "    SNC QOP    : 8\n"
                          "    SNC Name   : n/a\n"
                          "    SNC Partner: p:CN=NSP\n"
                          "    SNC Lib    : n/a\n"));
    EXPECT_THAT(text, Not(HasSubstr("hunter22")));

    // With a ticket, the ticket is mentioned but never shown.
    char ticket[] = "TICKET-THAT-MUST-NOT-SHOW";
    // The same record is used again, so the extra ticket lines checked below come from the second
    // argument.
    EXPECT_EQ(CBapiDatabase::instance()->Open(&logon, ticket), 0u);
    text = trace.Take();
    EXPECT_THAT(text, HasSubstr(">>> SSO ticket for connection available !\n"));
    // The search text spans two lines, which pins the ticket hint directly in front of the Dest.
    // line.
    EXPECT_THAT(text, HasSubstr("    Used ticket seems not be valid !\n    Dest.    : -\n"));
    EXPECT_THAT(text, Not(HasSubstr("TICKET-THAT-MUST-NOT-SHOW")));
}

TEST(CBapiDatabaseClose, NullHandleIsReportedNotThrown)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    // Closing handle 0 gives 0 and an error block. A caller that closes twice after zeroing its
    // handle gets no exception.
    EXPECT_EQ(CBapiDatabase::instance()->Close(0), 0);
    EXPECT_THAT(trace.Take(),
                HasSubstr(">>> Error: CBapiDatabase::Close()\n"
                          "    NULL handle ! Connection is already closed.\n"
                          "    cbapidb.cpp - Line "));
}

TEST(CBapiDatabaseHandles, UnknownHandleFailsTheChecks)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    // The number stands for a handle that no Open returned. The failure values differ by method:
    // CheckHandle gives 0, CleanupContext gives RFC_FAILURE.
    EXPECT_EQ(CBapiDatabase::instance()->CheckHandle(987654), 0);
    EXPECT_THAT(trace.Take(), HasSubstr(">>> Error : RfcIsValidHandle failed\n"));
    EXPECT_EQ(CBapiDatabase::instance()->CleanupContext(987654), RFC_FAILURE);

    // Both strings start with text, so the empty results below show that a failed call clears its
    // outputs and leaves no stale values behind.
    CBapiString release("old");
    CBapiString kernel("old");
    EXPECT_EQ(CBapiDatabase::instance()->GetServerParameters(987654, &release, &kernel), 0);
    EXPECT_STREQ(release.Cstr(), "");
    EXPECT_STREQ(kernel.Cstr(), "");
    EXPECT_THAT(trace.Take(), HasSubstr(">>> Error: RfcGetAttributes\n    Key: "));
}

TEST(CBapiDatabasePasswordChanger, NullChangerIsRefused)
{
    // Registering a function returns 1 in the tests that log on, so 0 sets the null argument
    // apart.
    EXPECT_EQ(CBapiDatabase::instance()->RegisterPasswordChanger(nullptr), 0);
}

TEST(CBapiDatabaseInfo, OnlyTheAttributesItemIsServed)
{
    // The outputs start with values that no call would produce, which makes the clearing visible.
    // The pointer is a marker and must not be dereferenced.
    void* data = reinterpret_cast<void*>(0x1);
    unsigned size = 77;
    EXPECT_EQ(CBapiDatabase::instance()->GetInfo(1, static_cast<CBapiInfo>(1), &data, &size, 0), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);

    // An unknown handle has no attributes: no buffer is handed out.
    data = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CBapiDatabase::instance()->GetInfo(987654, CBAPI_INFO_ATTRIBUTES, &data, &size, 0), 0);
    EXPECT_EQ(data, nullptr);

    try {
        // A null output pointer is a programming error and raises WQFAssertError, while an unknown
        // item or handle just returns 0.
        CBapiDatabase::instance()->GetInfo(1, CBAPI_INFO_ATTRIBUTES, nullptr, &size, 0);
        FAIL() << "no assertion";
    } catch (const WQFAssertError& e) {
        EXPECT_THAT(std::string(e.getMessage().c_str()), HasSubstr("WQF_ASSERT(pParam != NULL);"));
    }
    // Freeing null counts as success, so a caller may free the result of a failed GetInfo without
    // a check.
    EXPECT_EQ(CBapiDatabase::instance()->FreeInfo(nullptr), 1);
}

TEST(CBapiDatabaseTickets, MissingArgumentsGiveNoTicket)
{
    char ticket[RFC_TICKET_BUFFER_SIZE] = "left";
    // 7 is neither of the values that the call reports, so a later 0 proves that the call wrote
    // it. It is set again before each call, because the previous one left 0.
    int ok = 7;
    EXPECT_EQ(CBapiDatabase::instance()->GetSSOTicket(static_cast<char*>(nullptr), ticket, &ok), 0u);
    EXPECT_EQ(ok, 0);
    char connectString[] = "TYPE=3 ASHOST=127.0.0.1 SYSNR=00";
    ok = 7;
    // The connect string is present this time and the buffer is missing.
    EXPECT_EQ(CBapiDatabase::instance()->GetSSOTicket(connectString, nullptr, &ok), 0u);
    EXPECT_EQ(ok, 0);
    CBapiLogonStruct* noLogon = nullptr;
    ok = 7;
    EXPECT_EQ(CBapiDatabase::instance()->GetSSOTicket(noLogon, ticket, &ok), 0u);
    EXPECT_EQ(ok, 0);
    // The cast picks the connect string overload; none of the ten outputs is wanted.
    EXPECT_EQ(CBapiDatabase::instance()->GetServerInfo(static_cast<char*>(nullptr), nullptr, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
}

TEST(CBapiDatabaseCodePages, ArgumentChecksAndTheCharsetTable)
{
    CBapiDatabase* db = CBapiDatabase::instance();
    // Null is accepted here even with an unknown handle, so the argument is looked at before the
    // handle. GetCodePage has nowhere to write and returns 0 for null.
    EXPECT_EQ(db->SetCodePage(987654, nullptr), 1);
    EXPECT_EQ(db->GetCodePage(987654, nullptr), 0);
    // IsUnicodeServer answers 1 or 0 for a valid connection, so its failure needs a third value,
    // -1.
    EXPECT_EQ(db->IsUnicodeServer(0, nullptr, nullptr), -1);
    char cp[RFC_CODEPAGE_SIZE];
    int n = 0;
    EXPECT_EQ(db->GetCodePagesInfo(987654, cp, cp, cp, nullptr, &n, &n), 0);

    // A null charset means that no entry is expected. 9999 has the usual four digits but is not in
    // the table, and 110 is one digit short.
    struct {
        const char* codePage;
        const char* charset;
    } cases[] = {{"1100", "iso-8859-1"}, {"1160", "windows-1252"}, {"4103", "utf-16le"},
                 {"4110", "utf-8"},      {"9999", nullptr},        {"110", nullptr}};
    for (const auto& c : cases) {
        const char* got = db->ConvertCodePage(c.codePage);
        if (c.charset == nullptr)
            EXPECT_EQ(got, nullptr) << c.codePage;
        else
            EXPECT_STREQ(got, c.charset) << c.codePage;
    }
    EXPECT_EQ(db->ConvertCodePage(nullptr), nullptr);
}

TEST(CBapiDatabaseCodePages, FailedQueriesWriteTheModuleErrorBlock)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    CBapiDatabase* db = CBapiDatabase::instance();
    char cp[] = "1100";
    EXPECT_EQ(db->SetCodePage(987654, cp), 0);
    char out[RFC_CODEPAGE_SIZE];
    EXPECT_EQ(db->GetCodePage(987654, out), 0);
    // Starts at 5 to show that a failed query leaves the byte count alone, unlike GetInfo, which
    // zeroes its size.
    int bytes = 5;
    EXPECT_EQ(db->IsUnicodeServer(987654, nullptr, &bytes), -1);
    EXPECT_EQ(bytes, 5);
    std::string text = trace.Take();
    // One message is compared with all three blocks. That works because the three calls fail over
    // the same unknown handle and carry the same text.
    RFC_ERROR_INFO_EX last;
    ASSERT_EQ(RfcLastErrorEx(&last), 0);
    EXPECT_TRUE(vxtest::HasErrorBlock(text, "CBapiDatabase::SetCodePage", last.message)) << text;
    EXPECT_TRUE(vxtest::HasErrorBlock(text, "CBapiDatabase::GetCodePage", last.message)) << text;
    // IsUnicodeServer was the third call, yet its block bears the name GetCodePagesInfo: the
    // failure is reported by the query underneath it.
    EXPECT_TRUE(vxtest::HasErrorBlock(text, "CBapiDatabase::GetCodePagesInfo", last.message)) << text;
}

}  // namespace
