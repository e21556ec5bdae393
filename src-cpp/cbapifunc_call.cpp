// Executing a function module: send asynchronously, poll with growing pauses that end early on the
// reply or on a cancel request from another thread, receive, take the tables over, and keep the time.
#include <vorlinkex/cbapifunc.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

#include <vxnumbers/number_text.h>
#include <wqf/WQFThrowable.h>
#include <wqf/WQFUtTimer.h>

#include <vorlinkex/cbapicore.h>
#include <vorlinkex/cbapiexception.h>
#include <vorlinkex/cbapiperf.h>
#include <vorlinkex/cbapitrace.h>

#include "cbapifunc_trace.h"

using cbapifunc::Trace;
using cbapifunc::TraceAt;

namespace {

// Passed to both the exception factories and hurl, so a cancel and an RFC failure are reported
// under one operation name.
const char kOperation[] = "CBapiFunction::CallReceive";

// Ends the call with a cancel exception. The line comes in as a parameter because __LINE__ written
// here would name this helper and not the place that gave up.
[[noreturn]] void RaiseCancel(int line)
{
    CBapiException e = CBapiException::CreateCancelException(CBAPI_EXC_CANCELLED, kOperation);
    e.hurl(WQFFileLocation(__FILE__, line), kOperation, "WQF_THROW");
}

// Turns an RFC error into an exception. The info must be filled by RfcLastErrorEx beforehand,
// since group, key and message are taken from it as they stand.
[[noreturn]] void RaiseRfc(const RFC_ERROR_INFO_EX& info, int line)
{
    CBapiException e = CBapiException::CreateRfcException(info.group, info.key, info.message, NULL);
    e.hurl(WQFFileLocation(__FILE__, line), kOperation, "WQF_THROW");
}

// The local time at sending, "%H:%M:%S (%m/%d/%Y)"; 0 when it cannot be formed.
size_t FormatTimestamp(char* buffer, size_t size)
{
    std::time_t now = std::time(NULL);
    std::tm local;
    // localtime_r writes into the local struct, so calls on several threads do not share a result
    // buffer. The finished text has 8 + 1 + 12 = 21 characters and fits the 40 byte buffer of
    // CallReceive.
    if (localtime_r(&now, &local) == NULL)
        return 0;
    return std::strftime(buffer, size, "%H:%M:%S (%m/%d/%Y)", &local);
}

unsigned Elapsed(const WQFUtTimer& timer)
{
    return static_cast<unsigned>(timer.getElapsed(1));
}

// The pause between two polls of a running call: at most nMilliseconds, over as soon as the reply
// begins or a cancel is requested (SetCancelRequest wakes the wait). A failure of the connection
// ends it too and is left to the next poll, which reports it.
void PauseForReply(RFC_HANDLE hRfc, unsigned nMilliseconds, const std::atomic<int>& nCancelRequest)
{
    // The deadline is fixed once, so several waits in a row share one allowance. The steady clock
    // keeps it right when the system time is changed.
    const std::chrono::steady_clock::time_point end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    while (nCancelRequest.load() != 1) {
        // Rounding up keeps the wait at 1 ms or more while time remains: 0.4 ms left gives 1,
        // where truncation would give 0 and end the pause early. RFC_RETRY means there is still no
        // reply, so the cancel flag is looked at again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || RfcListenWait(hRfc, static_cast<unsigned>(left)) != RFC_RETRY)
            return;
    }
}

// Whole milliseconds as the time-keeper lines show them, whatever the host's locale.
std::string MilliSeconds(unsigned milliseconds)
{
    return vxnumbers::FixedText(static_cast<double>(milliseconds), 0);
}

}  // namespace

// Returns 1 on success; failures leave by throwing. Callers need two handlers: RFC errors and
// cancels arrive as CBapiException, while a failed set-up or a missing connection arrives as a
// plain const char*. The exception argument stays untouched unless RfcReceive was reached.
int CBapiFunction::CallReceive(char*& exception, int allImports)
{
    const char* name = GetFunctionName();
    if (m_nCancelRequest.load() == 1) {
        if (TraceAt(10)) {
            CBapiTrace* pTrace = Trace();
            pTrace->WriteNewLines(2);
            pTrace->WriteText(0, ">>> Info: CANCEL", 0);
            pTrace->WriteFormat(4, "Canceled BAPI '%s' before RfcCall!", name);
            pTrace->WriteLocation(4, __FILE__, __LINE__);
        }
        RaiseCancel(__LINE__);
    }

    CBapiCore* pCore = CBapiCore::GetInstance();
    const int nTimeKeeper = pCore->GetTimeKeeperLevel();
    WQFUtTimer timer;
    // t0 is the start, t1 just before sending, t2 the arrival of the reply, t3 the end of
    // ExtractTables. With 2, 5, 125 and 140 the trace shows 138 complete, 120 for RfcCall and 15
    // for RfcReceive.
    unsigned t0 = 0, t1 = 0, t2 = 0, t3 = 0;
    if (nTimeKeeper != 0)
        t0 = Elapsed(timer);

    RFC_ERROR_INFO_EX info;
    std::memset(&info, 0, sizeof(info));

    SetUpImports(allImports);
    SetUpExports();
    SetUpTables();

    if (m_pImportRecords == NULL || m_pExportRecords == NULL || m_pTableRecords == NULL) {
        CBAPIFUNC_ERROR("CallReceive", "Import/Export Failure!");
        throw "Import/Export Failure!";
    }
    // A NULL name ends the array. A missing table handle is caught here, before RfcCall is given
    // the records.
    for (int i = 0; m_pTableRecords[i].name != NULL; ++i) {
        if (m_pTableRecords[i].ithandle == NULL) {
            CBAPIFUNC_ERROR("CallReceive", "Internal Table Failure!");
            throw "Internal Table Failure!";
        }
    }
    if (m_hConnection == 0) {
        CBAPIFUNC_ERROR("RfcCall", "No valid connection handle!");
        throw "No valid connection handle!";
    }
    const RFC_HANDLE hRfc = static_cast<RFC_HANDLE>(m_hConnection);

    AutoBapiPerformanceCB performance(0);

    char szTimestamp[40];
    size_t nTimestamp = 0;
    if (nTimeKeeper != 0) {
        t1 = Elapsed(timer);
        nTimestamp = FormatTimestamp(szTimestamp, sizeof(szTimestamp));
        // Counted before sending, so calls that fail or are cancelled later are included. The two
        // time totals grow only after a good receive, so dividing them by m_nCalls mixes the two
        // groups.
        if (nTimeKeeper > 1)
            ++m_nCalls;
    }

    // RFC_OK here means that the request was sent; whether the function module succeeded is known
    // only after RfcReceive.
    RFC_RC rc = RfcCall(hRfc, name, m_pImportRecords, m_pTableRecords);
    if (rc != RFC_OK) {
        RfcLastErrorEx(&info);
        if (TraceAt(1)) {
            CBapiTrace* pTrace = Trace();
            pTrace->WriteNewLines(2);
            pTrace->WriteText(0, ">>> Error: RfcCall", 0);
            pTrace->WriteLocation(4, __FILE__, __LINE__);
            pTrace->WriteFormat(4, "Group  : %d", info.group);
            pTrace->WriteFormat(4, "Key    : %s", info.key);
            pTrace->WriteFormat(4, "Message: %s", info.message);
        }
        RaiseRfc(info, __LINE__);
    }

    // The first poll comes before any pause, so a quick reply costs no waiting. nPoll selects the
    // length of the next pause. The loop has no limit of its own: a reply, a failure or a cancel
    // ends it.
    for (unsigned nPoll = 0;; ++nPoll) {
        rc = RfcListen(hRfc);
        if (rc == RFC_RETRY) {
            // The flag is looked at only while no reply is there. A cancel that comes after the
            // reply has begun is passed over and the result is received normally.
            if (m_nCancelRequest.load() == 1) {
                if (TraceAt(10)) {
                    CBapiTrace* pTrace = Trace();
                    pTrace->WriteNewLines(2);
                    pTrace->WriteText(0, ">>> Info (Module CBapiFunction::CallReceive)", 0);
                    pTrace->WriteFormat(4, "Try to cancel RfcCall '%s'", name);
                    pTrace->WriteLocation(4, __FILE__, __LINE__);
                }
                RFC_RC rcCancel = RfcCancel(hRfc, RFC_CANCEL_SOFT);
                // Both codes mean that the call is gone, so the caller gets the cancel exception.
                // With another result the cancel itself failed, and its RFC error is raised
                // instead.
                if (rcCancel == RFC_CANCELED || rcCancel == RFC_CLOSED) {
                    if (TraceAt(10)) {
                        CBapiTrace* pTrace = Trace();
                        pTrace->WriteNewLines(2);
                        pTrace->WriteText(0,
                                          rcCancel == RFC_CANCELED ? ">>> Info: RfcCancel (RFC_CANCELED)"
                                                                   : ">>> Info: RfcCancel (RFC_CLOSED)",
                                          0);
                        pTrace->WriteFormat(4, "Canceling of RfcCall '%s' was successful!", name);
                        pTrace->WriteLocation(4, __FILE__, __LINE__);
                    }
                    RaiseCancel(__LINE__);
                }
                RfcLastErrorEx(&info);
                if (TraceAt(1)) {
                    CBapiTrace* pTrace = Trace();
                    pTrace->WriteNewLines(2);
                    pTrace->WriteText(0, ">>> Error: RfcCancel", 0);
                    pTrace->WriteFormat(4, "Group     : %d", info.group);
                    pTrace->WriteFormat(4, "Key       : %s", info.key);
                    pTrace->WriteFormat(4, "Message   : %s", info.message);
                    pTrace->WriteLocation(4, __FILE__, __LINE__);
                }
                RaiseRfc(info, __LINE__);
            }
            PauseForReply(hRfc, pCore->GetWaitTime(nPoll), m_nCancelRequest);
            continue;
        }
        if (rc == RFC_FAILURE) {
            RfcLastErrorEx(&info);
            if (TraceAt(1)) {
                CBapiTrace* pTrace = Trace();
                pTrace->WriteNewLines(2);
                pTrace->WriteText(0, ">>> Error: RfcListen (RFC_FAILURE)", 0);
                pTrace->WriteLocation(4, __FILE__, __LINE__);
                pTrace->WriteFormat(4, "Group     : %d", info.group);
                pTrace->WriteFormat(4, "Key       : %s", info.key);
                pTrace->WriteFormat(4, "Message   : %s", info.message);
            }
            RaiseRfc(info, __LINE__);
        }
        // Every other result ends the polling; the receive tells what became of the call.
        if (TraceAt(10))
            Trace()->WriteLog(4, "RfcListen (RFC_OK)", 0, __FILE__, __LINE__,
                              "RfcCall '%s' successfully performed on Connection: %d!", name, static_cast<int>(hRfc));
        break;
    }

    if (nTimeKeeper != 0)
        t2 = Elapsed(timer);

    // Only the receive writes the caller's variable.
    const char* pszException = exception;
    rc = RfcReceive(hRfc, m_pExportRecords, m_pTableRecords, &pszException);
    // RFC_CALL counts as success. Every other result is a failed receive: the exports and tables
    // were not filled, so the call must not be reported as done (a handle closed meanwhile answers
    // RFC_INVALID_HANDLE, a broken reply another failure code).
    if (rc != RFC_OK && rc != RFC_CALL) {
        // Handed over before the throw, so that the caller's handler can read which exception the
        // function module raised.
        exception = const_cast<char*>(pszException);
        RfcLastErrorEx(&info);
        // RFC_EXCEPTION is an answer of the function module itself, so it is left out of the count
        // of technical errors.
        if (rc != RFC_EXCEPTION && nTimeKeeper > 1)
            ++m_nErrors;
        if (TraceAt(1)) {
            CBapiTrace* pTrace = Trace();
            pTrace->WriteNewLines(2);
            pTrace->WriteText(0, ">>> Error: RfcReceive", 0);
            pTrace->WriteLocation(4, __FILE__, __LINE__);
            pTrace->WriteFormat(4, "Group     : %d", info.group);
            pTrace->WriteFormat(4, "Key       : %s", info.key);
            pTrace->WriteFormat(4, "Message   : %s", info.message);
            pTrace->WriteFormat(4, "Exception : %s", pszException != NULL ? pszException : "");
        }
        RaiseRfc(info, __LINE__);
    }
    exception = const_cast<char*>(pszException);

    // Runs only after a good receive, and before t3 is read, so the time shown for RfcReceive
    // includes taking over the tables.
    ExtractTables();

    if (nTimeKeeper != 0) {
        t3 = Elapsed(timer);
        CBapiTrace* pTrace = Trace();
        // Only the output depends on the trace; the totals below are kept even when there is no
        // trace object.
        if (pTrace != NULL && pTrace->GetTraceLevel() >= 1) {
            pTrace->WriteNewLines(2);
            pTrace->WriteText(0, ">>> TimeKeeper: CallReceive", 0);
            pTrace->WriteFormat(4, "BAPI : %s", name);
            if (nTimestamp > 0)
                pTrace->WriteFormat(4, "Timestamp       : %s", szTimestamp);
            else
                pTrace->WriteText(0, "Timestamp       : (Unavailable)", 0);
            pTrace->WriteFormat(4, "Complete        : %s msec.", MilliSeconds(t3 - t0).c_str());
            pTrace->WriteFormat(4, "RfcCall         : %s msec.", MilliSeconds(t2 - t1).c_str());
        }
        if (nTimeKeeper > 1)
            m_dCallTime += static_cast<double>(t2 - t1);
        if (pTrace != NULL && pTrace->GetTraceLevel() >= 1)
            pTrace->WriteFormat(4, "RfcReceive      : %s msec.", MilliSeconds(t3 - t2).c_str());
        if (nTimeKeeper > 1)
            m_dReceiveTime += static_cast<double>(t3 - t2);
    }
    return 1;
}
