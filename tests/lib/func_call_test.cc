// Executing a function: success, ABAP exceptions, system failures, a broken connection, cancelling
// before sending and while waiting, the performance callback and the time-keeping statistics, against
// a partner on a loopback port.
#include <atomic>
#include <cstdlib>
#include <cstring>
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
// The second number is the row length in bytes and the third the number of entries this table
// takes from the field list, here one 10-byte LINE. Both must agree with kEchoFields and with the
// layout that EchoModule registers.
const CParameter kEchoComplex[] = {
    {"ROWS", 10, 1, 1, 0},  // auto-delete: emptied before each call
};
// The offset column stays 0 here, as in the other field list below. Code that needs a cell's real
// position asks the table through GetFieldInfo.
const BAPIFIELDINFO kEchoFields[] = {
    {"LINE", 0, 0, BTYPE_CHAR, 10, 0},
};

// ...and as the partner registers it. TEXT chooses what the module does.
struct EchoModule {
    // Counts each entry into the handler, including calls that then raise, fail or wait. Atomic
    // because the handler runs while the test thread is blocked in CallReceive.
    std::atomic<int> nCalls{0};
    // Rows that arrived with the latest call. It is overwritten per call, not summed, so a test
    // can tell whether old rows were sent back.
    std::atomic<size_t> nRowsReceived{0};
    // Set only by the WAIT branch. Helper threads wait for it before they break, close or cancel,
    // so they act on a call that has already reached the module and not on one still being sent.
    vxtest::Event started;

    // The handler keeps a pointer to this object, so the module must stay alive for as long as
    // calls can arrive at the partner.
    void Register(vxtest::Partner& partner)
    {
        rfc::FunctionInterface iface;
        iface.name = "Z_VX_ECHO";
        iface.parameters.push_back(vxtest::Scalar("TEXT", Direction::kImport, FieldType::kChar, 20));
        iface.parameters.push_back(vxtest::Scalar("ECHO", Direction::kExport, FieldType::kChar, 20));
        // MakeEcho does not declare EXTRA. Being optional, it lets calls without it pass, and the
        // handler asks supplied() before reading it.
        rfc::Parameter extra = vxtest::Scalar("EXTRA", Direction::kImport, FieldType::kChar, 10);
        extra.optional = true;
        iface.parameters.push_back(extra);
        iface.parameters.push_back(vxtest::Complex(
            "ROWS", Direction::kTable,
            std::make_shared<rfc::Layout>(rfc::Layout::Natural("ROWS", {{"LINE", FieldType::kChar, 0, 10, 0}}))));
        iface.exceptions.push_back("NOT_FOUND");
        partner.add(iface, [this](rfc::CallContext& call) {
            // Counted before TEXT is examined, so a test can use the count to prove that a call
            // never arrived, whatever the module would have done with it.
            ++nCalls;
            const std::string text = call.importing("TEXT").text();
            rfc::TableRef rows = call.table("ROWS");
            // Taken before the handler appends its own rows, so it holds only what the caller
            // sent.
            nRowsReceived = rows.size();
            if (text == "RAISE")
                throw rfc::AbapException("NOT_FOUND");
            if (text == "FAIL")
                throw rfc::SystemFailure("disk on fire");
            if (text == "WAIT") {
                started.set();
                // Returns early when the call is cancelled. The limit of 20 seconds keeps a test
                // whose helper thread never acts from hanging for good. ECHO and ROWS stay
                // untouched on this path.
                call.cancellation().waitFor(std::chrono::seconds(20));
                return;
            }
            // TEXT "base" alone gives "base"; with EXTRA "more" it gives "base+more". The result
            // therefore shows whether the optional parameter was sent.
            call.exporting("ECHO").setText(call.supplied("EXTRA") ? text + "+" + call.importing("EXTRA").text() : text);
            // The two rows go after any that were received. If a caller sent two old rows back, it
            // would end up with four, which is why the tests check for exactly two.
            rows.append().field("LINE").setText("first");
            rows.append().field("LINE").setText("second");
        });
    }
};

// Builds the caller's side of the module. The counts 2 and 1 must match the array sizes. The field
// list has no count of its own; the entry in kEchoComplex says how many fields belong to the
// table.
WQFSmartPointer<CBapiFunction> MakeEcho(uint64_t hConnection)
{
    return WQFSmartPointer<CBapiFunction>(new CBapiFunction(hConnection, "Z_VX_ECHO", kEchoScalars, 2, kEchoComplex, 1,
                                                            kEchoFields, static_cast<FunctionType>(0)));
}

// The unchecked cast requires TEXT to be a simple parameter. The value stays in the function
// object, so a later call without another SetText sends the same text again.
void SetText(CBapiFunction& f, const char* text)
{
    WQFSmartPointer<CBapiImpExp> p = f.GetImportParam("TEXT");
    static_cast<CBapiSimple*>(p.get())->Value() = text;
}

// Returns a copy, so the result of one call can still be compared after the next one has
// overwritten the parameter. The name must belong to a simple export that can be read as text.
std::string Export(CBapiFunction& f, const char* name)
{
    WQFSmartPointer<CBapiImpExp> p = f.GetExportParam(name);
    return static_cast<const char*>(static_cast<CBapiSimple*>(p.get())->Value());
}

// Runs CallReceive and returns the kind of the CBapiException it threw (0: none).
long CallKind(CBapiFunction& f, char*& exception)
{
    // Only CBapiException is turned into a number. Anything else passes through to the test, such
    // as the plain text thrown for a zero handle. The name of an ABAP exception comes back through
    // the reference argument.
    try {
        f.CallReceive(exception, 1);
    } catch (const CBapiException& e) {
        return e.GetKind();
    }
    return 0;
}

// Performance callback notifications, in order.
std::vector<int> g_perfEvents;
// Folds both arguments into one signed number: a start is 1 + id, an end is -1 - id. Id 0 gives 1
// and -1; without the added 1 its start and end would both be 0. The callback gets no context
// pointer, hence the global list.
int RecordPerformance(bool bStart, int nId)
{
    g_perfEvents.push_back(bStart ? 1 + nId : -1 - nId);
    return 0;
}

// Gives each test its own partner, module and open connection, with the trace capture inherited
// from TracedTest.
class CallTest : public vxtest::TracedTest {
protected:
    void SetUp() override
    {
        vxtest::TracedTest::SetUp();
        m_module.Register(m_partner);
        m_hConnection = m_partner.open();
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // handle of 0.
        ASSERT_NE(0u, m_hConnection);
    }
    void TearDown() override
    {
        // The callback is not tied to a function object. Left in place, it would go on recording
        // calls made by later tests.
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
    // The list is global and keeps the entries of earlier tests, so it has to be emptied before
    // events are compared.
    g_perfEvents.clear();
    CBapi_SetPerformanceCB(&RecordPerformance);
    SetText(*f, "hello");
    char* exception = NULL;
    EXPECT_EQ(1, f->CallReceive(exception, 1));
    EXPECT_EQ("hello", Export(*f, "ECHO"));
    ASSERT_EQ(2u, f->GetTableParam("ROWS")->GetRowCount());
    // One start and one end, both with id 0, in that order.
    EXPECT_EQ(std::vector<int>({1, -1}), g_perfEvents);
    EXPECT_NE(std::string::npos, m_trace->Take().find("RfcListen (RFC_OK)"));

    // The auto-delete table goes out empty again: last call's rows are not sent back.
    EXPECT_EQ(1, f->CallReceive(exception, 1));
    // The first call left two rows in the table. Zero here means they were dropped before sending,
    // and the two rows checked next come from the second call alone.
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

    // The fourth argument is the direction: 0 for an import, as with TEXT, and 1 for an export, as
    // with ECHO.
    WQFSmartPointer<CBapiImpExp> extra(new CBapiSimple("EXTRA", BTYPE_CHAR, 10, 0, 0));
    static_cast<CBapiSimple*>(extra.get())->Value() = "more";
    ASSERT_EQ(1, f->AddImportParam(extra));
    // TEXT is not set again. "base+more" therefore needs both the value kept from the first call
    // and the newly added parameter.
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
    // The counter is raised before it is used, so the texts run from "call number 1" upwards and
    // each call returns a different string. The handler refers to the local counter, so it may
    // only run while this test is active.
    m_partner.add(iface, [&nCall](rfc::CallContext& call) {
        call.setExportingString("EV_TEXT", "call number " + std::to_string(++nCall));
    });
    const SParameter scalars[] = {{"EV_TEXT", BTYPE_STRING, 0, 1, 0}};
    WQFSmartPointer<CBapiFunction> f(
        new CBapiFunction(m_hConnection, "Z_VX_STRING", scalars, 1, NULL, 0, NULL, static_cast<FunctionType>(0)));
    char* exception = NULL;
    ASSERT_EQ(1, f->CallReceive(exception, 1));
    ASSERT_NE(nullptr, f->GetStringParam("EV_TEXT"));
    EXPECT_STREQ("call number 1", reinterpret_cast<const char*>(f->GetStringParam("EV_TEXT")));
    ASSERT_EQ(1, f->CallReceive(exception, 1));
    // The pointer is fetched again, not kept from the first call, because that call's string has
    // been released by now.
    EXPECT_STREQ("call number 2", reinterpret_cast<const char*>(f->GetStringParam("EV_TEXT")));
}

// An INT declared with 10 bytes keeps six bytes of room after its value, in the middle of the row:
// the runtime must place the fields after it where the library does, both ways.
TEST_F(CallTest, IntegerWithRoomKeepsTheFieldsAfterIt)
{
    // The layout in bytes: A takes 0 to 2, N starts at 4 for alignment and holds 4 bytes, its six
    // bytes of room reach to 13, B takes 14 and 15, S takes 16 and 17, and the row is filled up to
    // 20.
    rfc::FunctionInterface iface;
    iface.name = "Z_VX_ROOM";
    iface.parameters.push_back(
        vxtest::Complex("WIDE", Direction::kTable,
                        std::make_shared<rfc::Layout>(rfc::Layout("WIDE",
                                                                  {{"A", FieldType::kChar, 0, 3, 0},
                                                                   {"N", FieldType::kInt, 4, 4, 0},
                                                                   {"B", FieldType::kChar, 14, 2, 0},
                                                                   {"S", FieldType::kInt2, 16, 2, 0}},
                                                                  20))));
    // Written by the handler and read only after CallReceive has returned, when the handler is
    // done with it.
    std::string seen;
    m_partner.add(iface, [&seen](rfc::CallContext& call) {
        rfc::TableRef rows = call.table("WIDE");
        rfc::RecordRef in = rows.row(0);
        seen = in.field("A").text() + "|" + std::to_string(in.field("N").toInt()) + "|" + in.field("B").text() + "|" +
            std::to_string(in.field("S").toInt());
        // The values make a wrong offset visible: -2000000000 needs all four bytes and the sign,
        // and 32000 needs both bytes of S.
        rfc::RecordRef out = rows.append();
        out.field("A").setText("OUT");
        out.field("N").setInt(-2000000000);
        out.field("B").setText("ZW");
        out.field("S").setInt(32000);
    });
    // Auto-delete is 0 here, unlike in ROWS. The row filled in below has to reach the partner, and
    // it is still there as row 0 when the answer comes back.
    const CParameter complex[] = {{"WIDE", 20, 4, 0, 0}};
    // N is declared with length 10, though an integer fills only 4 bytes. Counted from offset 4,
    // that puts B at 14 and S at 16, the same places as in the partner's layout.
    const BAPIFIELDINFO fields[] = {{"A", 0, 0, BTYPE_CHAR, 3, 0},
                                    {"N", 1, 0, BTYPE_INT, 10, 0},
                                    {"B", 2, 0, BTYPE_CHAR, 2, 0},
                                    {"S", 3, 0, BTYPE_INT2, 2, 0}};
    WQFSmartPointer<CBapiFunction> f(
        new CBapiFunction(m_hConnection, "Z_VX_ROOM", NULL, 0, complex, 1, fields, static_cast<FunctionType>(0)));
    WQFSmartPointer<CBapiTable> wide = f->GetTableParam("WIDE");
    ASSERT_EQ(20, wide->GetLength());
    // Cells at the offsets the library gives its fields.
    auto at = [&wide](int nRow, const char* name) {
        // The address is worked out anew at each use, so no pointer into the table is kept across
        // the call, during which the table grows.
        return static_cast<char*>(wide->Row(nRow)) + wide->GetFieldInfo(name)->nOffset;
    };
    const int32_t n = 123456;
    const int16_t sh = -7;
    wide->AppendEmptyRow();
    // The cells have a fixed width and no terminating zero, so exactly 3 and 2 characters are
    // copied. Numbers go through memcpy too, which makes no demand on alignment.
    std::memcpy(at(0, "A"), "INP", 3);
    std::memcpy(at(0, "N"), &n, 4);
    std::memcpy(at(0, "B"), "XY", 2);
    std::memcpy(at(0, "S"), &sh, 2);
    char* exception = NULL;
    ASSERT_EQ(1, f->CallReceive(exception, 1)) << m_trace->Take();
    EXPECT_EQ("INP|123456|XY|-7", seen);
    // Must hold before row 1 is read below: row 0 is the one sent, row 1 the one the partner
    // appended.
    ASSERT_EQ(2u, wide->GetRowCount());
    int32_t nOut = 0;
    int16_t shOut = 0;
    std::memcpy(&nOut, at(1, "N"), 4);
    std::memcpy(&shOut, at(1, "S"), 2);
    EXPECT_EQ("OUT", std::string(at(1, "A"), 3));
    EXPECT_EQ(-2000000000, nOut);
    EXPECT_EQ("ZW", std::string(at(1, "B"), 2));
    EXPECT_EQ(32000, shOut);
}

TEST_F(CallTest, AbapExceptionReachesTheCaller)
{
    WQFSmartPointer<CBapiFunction> f = MakeEcho(m_hConnection);
    g_perfEvents.clear();
    CBapi_SetPerformanceCB(&RecordPerformance);
    SetText(*f, "RAISE");
    char* exception = NULL;
    // Drops what has been traced so far, so that the block checked below can only come from the
    // failing call.
    m_trace->Take();
    EXPECT_EQ(CBAPI_EXC_RFC, CallKind(*f, exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("NOT_FOUND", exception);
    const std::string trace = m_trace->Take();
    // The line number is left open, so edits to the library source do not break the test;
    // everything else in the block must match exactly. For an ABAP exception both Message and
    // Exception carry its name.
    EXPECT_TRUE(std::regex_search(trace,
                                  std::regex("\n\n>>> Error: RfcReceive\n"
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
        // Reached only when CallReceive returns normally. FAIL leaves the test function with a
        // return, not a throw, so the handler below does not see it.
        FAIL() << "no exception";
    } catch (const CBapiException& e) {
        EXPECT_EQ(CBAPI_EXC_RFC, e.GetKind());
        // The text the module gave to SystemFailure must come back inside the message; it may be
        // surrounded by other text.
        EXPECT_NE(std::string::npos, std::string(e.GetRfcMessage().c_str()).find("disk on fire"));
    }
}

TEST_F(CallTest, BrokenConnectionIsAnRfcError)
{
    WQFSmartPointer<CBapiFunction> f = MakeEcho(m_hConnection);
    SetText(*f, "WAIT");
    // The test thread is blocked in CallReceive, so the connection has to be broken from a second
    // thread. It stops the server only after the module has reported that it is waiting.
    std::thread breaker([this] {
        if (m_module.started.wait())
            m_partner.server().stop();
    });
    char* exception = NULL;
    EXPECT_EQ(CBAPI_EXC_RFC, CallKind(*f, exception));
    // The thread uses members of the fixture and must have ended before they go away. Destroying a
    // thread that was not joined would also terminate the process.
    breaker.join();
}

// A handle closed while the call waits leaves the exports unfilled: that is a failure, never a
// successful call.
TEST_F(CallTest, HandleClosedWhileWaitingIsAFailure)
{
    WQFSmartPointer<CBapiFunction> f = MakeEcho(m_hConnection);
    SetText(*f, "WAIT");
    // Closes the caller's own end, where the previous test stops the partner. In both cases the
    // waiting call must end with the RFC kind.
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
    // The request returns 1 for the value 2 as well, so the return value does not tell whether a
    // cancel is pending. The successful call that follows does.
    EXPECT_EQ(1, f->SetCancelRequest(2));  // only 1 cancels
    char* exception = NULL;
    EXPECT_EQ(1, f->CallReceive(exception, 1));
    EXPECT_EQ(1, f->SetCancelRequest(1));
    m_trace->Take();
    EXPECT_EQ(CBAPI_EXC_CANCELLED, CallKind(*f, exception));
    const std::string trace = m_trace->Take();
    EXPECT_NE(std::string::npos, trace.find(">>> Info: CANCEL"));
    EXPECT_NE(std::string::npos, trace.find("Canceled BAPI 'Z_VX_ECHO' before RfcCall!"));
    // The one call counted is the one made after the harmless request; the cancelled one added
    // nothing.
    EXPECT_EQ(1, m_module.nCalls.load());
}

TEST_F(CallTest, CancelWhileWaitingStopsTheCallAndTheObject)
{
    WQFSmartPointer<CBapiFunction> f = MakeEcho(m_hConnection);
    SetText(*f, "WAIT");
    // The smart pointer is captured by copy, so the thread holds its own reference to the function
    // object while it cancels.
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
    // The waiting call was counted on entry, before it blocked. A count still at 1 shows that the
    // second attempt stopped on the caller's side.
    EXPECT_EQ(1, m_module.nCalls.load());

    // The connection itself is still usable.
    WQFSmartPointer<CBapiFunction> next = MakeEcho(m_hConnection);
    // A new function object on the same handle works, so the cancelled state belongs to the object
    // and not to the connection.
    SetText(*next, "after");
    EXPECT_EQ(1, next->CallReceive(exception, 1));
    EXPECT_EQ("after", Export(*next, "ECHO"));
}

TEST_F(CallTest, ConnectionHandleZeroIsRefusedBeforeTheCallback)
{
    WQFSmartPointer<CBapiFunction> f = MakeEcho(0);
    // A handle of 0 is refused with 0, where a usable handle gives 1 further down.
    EXPECT_EQ(0, f->SetConnection(0, 0));
    EXPECT_EQ(0u, f->GetConnection());
    g_perfEvents.clear();
    CBapi_SetPerformanceCB(&RecordPerformance);
    char* exception = NULL;
    m_trace->Take();
    try {
        // This error is thrown as plain text and not as a CBapiException. CallKind would let it
        // through, so the test catches it itself.
        f->CallReceive(exception, 1);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ("No valid connection handle!", text);
    }
    EXPECT_TRUE(vxtest::HasErrorBlock(m_trace->Take(), "RfcCall", "No valid connection handle!"));
    // Neither a start nor an end was reported, so the handle is checked before the callback is
    // first called.
    EXPECT_TRUE(g_perfEvents.empty());

    // The refused call did not spoil the object: given a real handle, it completes a normal call.
    EXPECT_EQ(1, f->SetConnection(m_hConnection, 0));
    EXPECT_EQ(1, f->CallReceive(exception, 1));
}

// Time keeping is fixed per process by BAPI_TIME, so each level runs in a child of its own.
int RunStatisticsScenario()
{
    // Set before anything is traced, because the tests expect a decimal point in the times
    // whatever the locale uses.
    vxtest::ApplyTestLocale();
    vxtest::Partner partner;
    EchoModule module;
    module.Register(partner);
    RFC_HANDLE h = partner.open();
    {
        // The inner block ends the function object's life before the statistics are written and
        // the file is read, so whatever is traced on its destruction is part of the output.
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
        // Has to be the last call, since the server is stopped during it and would answer no
        // further ones. It brings the total to five: one, RAISE, FAIL, two and WAIT.
        CallKind(*f, exception);
        breaker.join();
    }
    // Level 3 writes the block when the function dies; write it here for every level.
    CBapiTrace::GetInstance()->WriteCallStatistic();
    const std::string trace = vxtest::ReadFile(CBapiTrace::GetInstance()->GetFilePath());
    // Standard output is how the trace gets back to the parent process, which searches it as the
    // child's output.
    std::printf("%s", trace.c_str());
    return 0;
}

VXTEST_CHILD_SCENARIO(statistics)
{
    return RunStatisticsScenario();
}

// Runs the scenario in a new process with the given BAPI_TIME and returns what it printed. The
// settings are handed over as the child's environment, so the parent's own time keeping is not
// touched.
std::string RunAtTimeKeeping(const char* level)
{
    vxtest::TempDir dir;
    vxtest::MakeDirs(dir.file("run"));
    vxtest::ChildResult result = vxtest::RunChildScenario(
        "statistics", dir.file("run"),
        {{"BAPI_TRACE", "1"}, {"BAPI_TIME", level}, {"BAPI_TRACE_PATH", "call.trc@" + dir.file("trace")}});
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns a string.
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(0, result.exitCode) << result.output;
    return result.output;
}

TEST(CallStatisticsTest, LevelOneWritesTheTimeKeeperBlockOnly)
{
    const std::string trace = RunAtTimeKeeping("1");
    EXPECT_NE(std::string::npos, trace.find(">>> TimeKeeper: CallReceive"));
    EXPECT_NE(std::string::npos, trace.find("    BAPI : Z_VX_ECHO"));
    EXPECT_TRUE(std::regex_search(trace,
                                  std::regex("\n    Timestamp       : [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                             "\\([0-9]{2}/[0-9]{2}/[0-9]{4}\\)\n")));
    EXPECT_NE(std::string::npos, trace.find("    Complete        : "));
    EXPECT_NE(std::string::npos, trace.find("    RfcCall         : "));
    EXPECT_NE(std::string::npos, trace.find("    RfcReceive      : "));
    // The scenario asks for the call statistic at this level too, so its absence shows that level
    // 1 suppresses the block.
    EXPECT_EQ(std::string::npos, trace.find("BAPI CALL STATISTIC"));
}

TEST(CallStatisticsTest, LevelsTwoAndThreeCountCallsAndFailedReceives)
{
    // At level 3 the block may appear more than once, when the function object goes and again on
    // request. The searches below need only one matching line, so both levels can share them.
    for (const char* level : {"2", "3"}) {
        SCOPED_TRACE(level);
        const std::string trace = RunAtTimeKeeping(level);
        // Fatal, so that a missing block is reported once and not again by each pattern below.
        ASSERT_NE(std::string::npos, trace.find("BAPI CALL STATISTIC"));
        // Five calls; the system failure and the broken connection are errors, the ABAP exception
        // is not. Times carry a decimal point in every locale.
        EXPECT_TRUE(std::regex_search(trace, std::regex("\nZ_VX_ECHO;5;2;[0-9]+\\.[0-9]{2};[0-9]+\\.[0-9]{2}\n")))
            << trace;
        EXPECT_TRUE(std::regex_search(trace, std::regex("\nTotal init time : [0-9]+\\.[0-9]{3} sec\n"))) << trace;
    }
}

}  // namespace
