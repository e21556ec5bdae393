// Executing a function: success, ABAP exceptions, system failures, a broken connection, cancelling
// before sending and while waiting, the performance callback and the time-keeping statistics, against
// a partner on a loopback port.
#include <atomic>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <vorlinkex/cbapiexception.h>
#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapiperf.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapitrace.h>

#include "../support/test_locale.h"
#include "func_partner.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/traced_test.h"
#include "trace_capture.h"

namespace {

using rfc::Direction;
using rfc::FieldType;

// The interface of the test module, as the library describes it...
const SParameter kEchoScalars[] = {
    {"TEXT", BTYPE_CHAR, 20, 0, 0},
    {"ECHO", BTYPE_CHAR, 20, 1, 0},
};
const CParameter kEchoComplex[] = {
    {"ROWS", 10, 1, 1, 0},   // auto-delete: emptied before each call
};
const BAPIFIELDINFO kEchoFields[] = {
    {"LINE", 0, 0, BTYPE_CHAR, 10, 0},
};

// ...and as the partner registers it. TEXT chooses what the module does.
struct EchoModule {
    std::atomic<int> nCalls{0};
    std::atomic<size_t> nRowsReceived{0};
    vxtest::Event started;

    void Register(vxtest::Partner& partner)
    {
        rfc::FunctionInterface iface;
        iface.name = "Z_VX_ECHO";
        iface.parameters.push_back(vxtest::Scalar("TEXT", Direction::kImport, FieldType::kChar, 20));
        iface.parameters.push_back(vxtest::Scalar("ECHO", Direction::kExport, FieldType::kChar, 20));
        rfc::Parameter extra = vxtest::Scalar("EXTRA", Direction::kImport, FieldType::kChar, 10);
        extra.optional = true;
        iface.parameters.push_back(extra);
        iface.parameters.push_back(vxtest::Complex(
            "ROWS", Direction::kTable,
            std::make_shared<rfc::Layout>(rfc::Layout::Natural("ROWS", {{"LINE", FieldType::kChar, 0, 10, 0}}))));
        iface.exceptions.push_back("NOT_FOUND");
        partner.add(iface, [this](rfc::CallContext& call) {
            ++nCalls;
            const std::string text = call.importing("TEXT").text();
            rfc::TableRef rows = call.table("ROWS");
            nRowsReceived = rows.size();
            if (text == "RAISE")
                throw rfc::AbapException("NOT_FOUND");
            if (text == "FAIL")
                throw rfc::SystemFailure("disk on fire");
            if (text == "WAIT") {
                started.set();
                call.cancellation().waitFor(std::chrono::seconds(20));
                return;
            }
            call.exporting("ECHO").setText(call.supplied("EXTRA") ? text + "+" + call.importing("EXTRA").text() : text);
            rows.append().field("LINE").setText("first");
            rows.append().field("LINE").setText("second");
        });
    }
};

WQFSmartPointer<CBapiFunction> MakeEcho(uint64_t hConnection)
{
    return WQFSmartPointer<CBapiFunction>(new CBapiFunction(hConnection, "Z_VX_ECHO", kEchoScalars, 2,
                                                            kEchoComplex, 1, kEchoFields,
                                                            static_cast<FunctionType>(0)));
}

void SetText(CBapiFunction& f, const char* text)
{
    WQFSmartPointer<CBapiImpExp> p = f.GetImportParam("TEXT");
    static_cast<CBapiSimple*>(p.get())->Value() = text;
}

std::string Export(CBapiFunction& f, const char* name)
{
    WQFSmartPointer<CBapiImpExp> p = f.GetExportParam(name);
    return static_cast<const char*>(static_cast<CBapiSimple*>(p.get())->Value());
}

// Runs CallReceive and returns the kind of the CBapiException it threw (0: none).
long CallKind(CBapiFunction& f, char*& exception)
{
    try {
        f.CallReceive(exception, 1);
    } catch (const CBapiException& e) {
        return e.GetKind();
    }
    return 0;
}

// Performance callback notifications, in order.
std::vector<int> g_perfEvents;
int RecordPerformance(bool bStart, int nId)
{
    g_perfEvents.push_back(bStart ? 1 + nId : -1 - nId);
    return 0;
}

class CallTest : public vxtest::TracedTest {
protected:
    void SetUp() override
    {
        vxtest::TracedTest::SetUp();
        m_module.Register(m_partner);
        m_hConnection = m_partner.open();
        ASSERT_NE(0u, m_hConnection);
    }
    void TearDown() override
    {
        CBapi_SetPerformanceCB(NULL);
        vxtest::TracedTest::TearDown();
    }

    vxtest::Partner m_partner;
    EchoModule m_module;
    RFC_HANDLE m_hConnection = 0;
};

TEST_F(CallTest, SucceedsAndTakesTheTablesOver)
{
    WQFSmartPointer<CBapiFunction> f = MakeEcho(m_hConnection);
    g_perfEvents.clear();
    CBapi_SetPerformanceCB(&RecordPerformance);
    SetText(*f, "hello");
    char* exception = NULL;
    EXPECT_EQ(1, f->CallReceive(exception, 1));
    EXPECT_EQ("hello", Export(*f, "ECHO"));
    ASSERT_EQ(2u, f->GetTableParam("ROWS")->GetRowCount());
    EXPECT_EQ(std::vector<int>({1, -1}), g_perfEvents);
    EXPECT_NE(std::string::npos, m_trace->Take().find("RfcListen (RFC_OK)"));

    // The auto-delete table goes out empty again: last call's rows are not sent back.
    EXPECT_EQ(1, f->CallReceive(exception, 1));
    EXPECT_EQ(0u, m_module.nRowsReceived.load());
    EXPECT_EQ(2u, f->GetTableParam("ROWS")->GetRowCount());
    EXPECT_EQ(2, m_module.nCalls.load());
}

// A parameter added after a call rebuilds that list's records for the next call.
TEST_F(CallTest, ParameterAddedAfterACallIsSentWithTheNext)
{
    WQFSmartPointer<CBapiFunction> f = MakeEcho(m_hConnection);
    SetText(*f, "base");
    char* exception = NULL;
    ASSERT_EQ(1, f->CallReceive(exception, 1));
    EXPECT_EQ("base", Export(*f, "ECHO"));

    WQFSmartPointer<CBapiImpExp> extra(new CBapiSimple("EXTRA", BTYPE_CHAR, 10, 0, 0));
    static_cast<CBapiSimple*>(extra.get())->Value() = "more";
    ASSERT_EQ(1, f->AddImportParam(extra));
    ASSERT_EQ(1, f->CallReceive(exception, 1));
    EXPECT_EQ("base+more", Export(*f, "ECHO"));
    EXPECT_EQ(2u, f->GetTableParam("ROWS")->GetRowCount());
}

// A STRING export holds the string of the last call; each call's string is released in turn.
TEST_F(CallTest, StringExportHoldsTheLastCallsString)
{
    rfc::FunctionInterface iface;
    iface.name = "Z_VX_STRING";
    rfc::Parameter text = vxtest::Scalar("EV_TEXT", Direction::kExport, FieldType::kString, 0);
    iface.parameters.push_back(text);
    std::atomic<int> nCall{0};
    m_partner.add(iface, [&nCall](rfc::CallContext& call) {
        call.setExportingString("EV_TEXT", "call number " + std::to_string(++nCall));
    });
    const SParameter scalars[] = {{"EV_TEXT", BTYPE_STRING, 0, 1, 0}};
    WQFSmartPointer<CBapiFunction> f(new CBapiFunction(m_hConnection, "Z_VX_STRING", scalars, 1, NULL, 0, NULL,
                                                       static_cast<FunctionType>(0)));
    char* exception = NULL;
    ASSERT_EQ(1, f->CallReceive(exception, 1));
    ASSERT_NE(nullptr, f->GetStringParam("EV_TEXT"));
    EXPECT_STREQ("call number 1", reinterpret_cast<const char*>(f->GetStringParam("EV_TEXT")));
    ASSERT_EQ(1, f->CallReceive(exception, 1));
    EXPECT_STREQ("call number 2", reinterpret_cast<const char*>(f->GetStringParam("EV_TEXT")));
}

TEST_F(CallTest, AbapExceptionReachesTheCaller)
{
    WQFSmartPointer<CBapiFunction> f = MakeEcho(m_hConnection);
    g_perfEvents.clear();
    CBapi_SetPerformanceCB(&RecordPerformance);
    SetText(*f, "RAISE");
    char* exception = NULL;
    m_trace->Take();
    EXPECT_EQ(CBAPI_EXC_RFC, CallKind(*f, exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("NOT_FOUND", exception);
    const std::string trace = m_trace->Take();
    EXPECT_TRUE(std::regex_search(trace, std::regex("\n\n>>> Error: RfcReceive\n"
                                                    "    cbapifunc_call\\.cpp - Line [0-9]+\n"
                                                    "    Group     : 7\n"
                                                    "    Key       : RFC_ABAP_EXCEPTION\n"
                                                    "    Message   : NOT_FOUND\n"
                                                    "    Exception : NOT_FOUND\n")))
        << trace;
    // The end of the call is reported on the way out of the exception too.
    EXPECT_EQ(std::vector<int>({1, -1}), g_perfEvents);

    // The object stays usable.
    SetText(*f, "again");
    EXPECT_EQ(1, f->CallReceive(exception, 1));
    EXPECT_EQ("again", Export(*f, "ECHO"));
}

TEST_F(CallTest, SystemFailureIsAnRfcError)
{
    WQFSmartPointer<CBapiFunction> f = MakeEcho(m_hConnection);
    SetText(*f, "FAIL");
    char* exception = NULL;
    try {
        f->CallReceive(exception, 1);
        FAIL() << "no exception";
    } catch (const CBapiException& e) {
        EXPECT_EQ(CBAPI_EXC_RFC, e.GetKind());
        EXPECT_NE(std::string::npos, std::string(e.GetRfcMessage().c_str()).find("disk on fire"));
    }
}

TEST_F(CallTest, BrokenConnectionIsAnRfcError)
{
    WQFSmartPointer<CBapiFunction> f = MakeEcho(m_hConnection);
    SetText(*f, "WAIT");
    std::thread breaker([this] {
        if (m_module.started.wait())
            m_partner.server().stop();
    });
    char* exception = NULL;
    EXPECT_EQ(CBAPI_EXC_RFC, CallKind(*f, exception));
    breaker.join();
}

// A handle closed while the call waits leaves the exports unfilled: that is a failure, never a
// successful call.
TEST_F(CallTest, HandleClosedWhileWaitingIsAFailure)
{
    WQFSmartPointer<CBapiFunction> f = MakeEcho(m_hConnection);
    SetText(*f, "WAIT");
    std::thread closer([this] {
        if (m_module.started.wait())
            RfcClose(m_hConnection);
    });
    char* exception = NULL;
    m_trace->Take();
    EXPECT_EQ(CBAPI_EXC_RFC, CallKind(*f, exception));
    closer.join();
    EXPECT_NE(std::string::npos, m_trace->Take().find(">>> Error: RfcReceive"));
}

TEST_F(CallTest, CancelBeforeSendingNeverReachesThePartner)
{
    WQFSmartPointer<CBapiFunction> f = MakeEcho(m_hConnection);
    EXPECT_EQ(1, f->SetCancelRequest(2));   // only 1 cancels
    char* exception = NULL;
    EXPECT_EQ(1, f->CallReceive(exception, 1));
    EXPECT_EQ(1, f->SetCancelRequest(1));
    m_trace->Take();
    EXPECT_EQ(CBAPI_EXC_CANCELLED, CallKind(*f, exception));
    const std::string trace = m_trace->Take();
    EXPECT_NE(std::string::npos, trace.find(">>> Info: CANCEL"));
    EXPECT_NE(std::string::npos, trace.find("Canceled BAPI 'Z_VX_ECHO' before RfcCall!"));
    EXPECT_EQ(1, m_module.nCalls.load());
}

TEST_F(CallTest, CancelWhileWaitingStopsTheCallAndTheObject)
{
    WQFSmartPointer<CBapiFunction> f = MakeEcho(m_hConnection);
    SetText(*f, "WAIT");
    std::thread canceller([this, f] {
        if (m_module.started.wait())
            f->SetCancelRequest(1);
    });
    char* exception = NULL;
    m_trace->Take();
    EXPECT_EQ(CBAPI_EXC_CANCELLED, CallKind(*f, exception));
    canceller.join();
    const std::string trace = m_trace->Take();
    EXPECT_NE(std::string::npos, trace.find("Try to cancel RfcCall 'Z_VX_ECHO'"));
    EXPECT_NE(std::string::npos, trace.find("Canceling of RfcCall 'Z_VX_ECHO' was successful!"));

    // A cancelled object stays cancelled: the next call never reaches the partner.
    EXPECT_EQ(CBAPI_EXC_CANCELLED, CallKind(*f, exception));
    EXPECT_EQ(1, m_module.nCalls.load());

    // The connection itself is still usable.
    WQFSmartPointer<CBapiFunction> next = MakeEcho(m_hConnection);
    SetText(*next, "after");
    EXPECT_EQ(1, next->CallReceive(exception, 1));
    EXPECT_EQ("after", Export(*next, "ECHO"));
}

TEST_F(CallTest, ConnectionHandleZeroIsRefusedBeforeTheCallback)
{
    WQFSmartPointer<CBapiFunction> f = MakeEcho(0);
    EXPECT_EQ(0, f->SetConnection(0, 0));
    EXPECT_EQ(0u, f->GetConnection());
    g_perfEvents.clear();
    CBapi_SetPerformanceCB(&RecordPerformance);
    char* exception = NULL;
    m_trace->Take();
    try {
        f->CallReceive(exception, 1);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ("No valid connection handle!", text);
    }
    EXPECT_TRUE(vxtest::HasErrorBlock(m_trace->Take(), "RfcCall", "No valid connection handle!"));
    EXPECT_TRUE(g_perfEvents.empty());

    EXPECT_EQ(1, f->SetConnection(m_hConnection, 0));
    EXPECT_EQ(1, f->CallReceive(exception, 1));
}

// Time keeping is fixed per process by BAPI_TIME, so each level runs in a child of its own.
int RunStatisticsScenario()
{
    vxtest::ApplyTestLocale();
    vxtest::Partner partner;
    EchoModule module;
    module.Register(partner);
    RFC_HANDLE h = partner.open();
    {
        WQFSmartPointer<CBapiFunction> f = MakeEcho(h);
        char* exception = NULL;
        SetText(*f, "one");
        f->CallReceive(exception, 1);
        SetText(*f, "RAISE");
        CallKind(*f, exception);
        SetText(*f, "FAIL");
        CallKind(*f, exception);
        SetText(*f, "two");
        f->CallReceive(exception, 1);
        // Last, a connection that breaks while the call waits.
        SetText(*f, "WAIT");
        std::thread breaker([&partner, &module] {
            if (module.started.wait())
                partner.server().stop();
        });
        CallKind(*f, exception);
        breaker.join();
    }
    // Level 3 writes the block when the function dies; write it here for every level.
    CBapiTrace::GetInstance()->WriteCallStatistic();
    const std::string trace = vxtest::ReadFile(CBapiTrace::GetInstance()->GetFilePath());
    std::printf("%s", trace.c_str());
    return 0;
}

VXTEST_CHILD_SCENARIO(statistics)
{
    return RunStatisticsScenario();
}

std::string RunAtTimeKeeping(const char* level)
{
    vxtest::TempDir dir;
    vxtest::MakeDirs(dir.file("run"));
    vxtest::ChildResult result = vxtest::RunChildScenario(
        "statistics", dir.file("run"),
        {{"BAPI_TRACE", "1"}, {"BAPI_TIME", level}, {"BAPI_TRACE_PATH", "call.trc@" + dir.file("trace")}});
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(0, result.exitCode) << result.output;
    return result.output;
}

TEST(CallStatisticsTest, LevelOneWritesTheTimeKeeperBlockOnly)
{
    const std::string trace = RunAtTimeKeeping("1");
    EXPECT_NE(std::string::npos, trace.find(">>> TimeKeeper: CallReceive"));
    EXPECT_NE(std::string::npos, trace.find("    BAPI : Z_VX_ECHO"));
    EXPECT_TRUE(std::regex_search(trace, std::regex("\n    Timestamp       : [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                                    "\\([0-9]{2}/[0-9]{2}/[0-9]{4}\\)\n")));
    EXPECT_NE(std::string::npos, trace.find("    Complete        : "));
    EXPECT_NE(std::string::npos, trace.find("    RfcCall         : "));
    EXPECT_NE(std::string::npos, trace.find("    RfcReceive      : "));
    EXPECT_EQ(std::string::npos, trace.find("BAPI CALL STATISTIC"));
}

TEST(CallStatisticsTest, LevelsTwoAndThreeCountCallsAndFailedReceives)
{
    for (const char* level : {"2", "3"}) {
        SCOPED_TRACE(level);
        const std::string trace = RunAtTimeKeeping(level);
        ASSERT_NE(std::string::npos, trace.find("BAPI CALL STATISTIC"));
        // Five calls; the system failure and the broken connection are errors, the ABAP exception
        // is not. Times carry a decimal point in every locale.
        EXPECT_TRUE(std::regex_search(trace, std::regex("\nZ_VX_ECHO;5;2;[0-9]+\\.[0-9]{2};[0-9]+\\.[0-9]{2}\n")))
            << trace;
        EXPECT_TRUE(std::regex_search(trace, std::regex("\nTotal init time : [0-9]+\\.[0-9]{3} sec\n"))) << trace;
    }
}

}  // namespace
