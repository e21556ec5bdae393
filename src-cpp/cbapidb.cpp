// The connection manager: opening, checking, cleaning up and closing RFC connections.
#include "cbapilocks.h"

#include <cstring>
#include <new>

#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapicore.h>
#include <vorlinkex/cbapidb.h>
#include <vorlinkex/cbapiexception.h>
#include <vorlinkex/cbapitrace.h>

#include "cbapidb_internal.h"

// Stays NULL until the first instance() call builds the manager; instance() reads and sets it
// under the connection manager lock, so two threads cannot both create one.
CBapiDatabase* CBapiDatabase::m_theDB = NULL;

namespace {

// Gives the trace a visible dash for an unset field, so the "%s" lines below need no test of their
// own.
const char* OrDash(const CBapiString& s)
{
    return CBapiIsSet(s) ? s.Cstr() : "-";
}

// Both release lines depend on GetServerParameters returning 1. Any other result just leaves them
// out of the trace, and the caller still returns its open handle.
void TraceReleases(CBapiTrace* pTrace, CBapiDatabase* pDb, uint64_t handle)
{
    CBapiString release;
    CBapiString kernel;
    if (pDb->GetServerParameters(handle, &release, &kernel) == 1) {
        pTrace->WriteNewLines(1);
        pTrace->WriteFormat(4, "System Release : %s", release.Cstr() != NULL ? release.Cstr() : "");
        pTrace->WriteFormat(4, "Kernel Release : %s", kernel.Cstr() != NULL ? kernel.Cstr() : "");
    }
}

}  // namespace

// Makes sure a trace object exists before any method runs. The methods below use
// CBapiTrace::GetInstance() without a NULL test and depend on this step.
CBapiDatabase::CBapiDatabase() : m_critSect(0), m_bPasswordChanger(0)
{
    CBapiCore::GetInstance();
    if (CBapiTrace::GetInstance() == NULL)
        CBapiTrace::CreateInstance();
}

CBapiDatabase::~CBapiDatabase()
{
}

CBapiDatabase* CBapiDatabase::instance()
{
    WQFThreadGuard guard(CBapiConnectionManagerLock());
    if (m_theDB == NULL) {
        // The nothrow form turns a failed allocation into NULL, so it can be reported as a
        // WQFOutOfMemoryError rather than std::bad_alloc. m_theDB is assigned only after the
        // constructor has finished.
        CBapiDatabase* pDb = new (std::nothrow) CBapiDatabase();
        if (pDb == NULL)
            wqfThrow(WQFOutOfMemoryError(0, NULL), WQFFileLocation(__FILE__, __LINE__), "CBapiDatabase::instance",
                     "WQF_THROW");
        m_theDB = pDb;
    }
    return m_theDB;
}

// Opens from a ready-made connect string. A NULL string or a handle that fails the check gives 0,
// while a failed open is raised as a CBapiException. The logon overload differs: OpenLogon traces
// a failed open and returns 0.
uint64_t CBapiDatabase::Open(char* connectString)
{
    WQFThreadGuard guard(m_critSect);
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace->GetTraceLevel() >= 10)
        CBapiTraceMethodEntry(pTrace, "CBapiDatabase::Open", __FILE__, __LINE__);
    if (connectString == NULL)
        return 0;

    RFC_ERROR_INFO_EX info;
    RFC_HANDLE hRfc = CBapiOpenConnection(pTrace, connectString, ">>> Error: RfcOpenEx", &info);
    // CBapiOpenConnection has put the group, key and message in info, and these become the
    // exception's content.
    if (hRfc == RFC_HANDLE_NULL) {
        CBapiException e = CBapiException::CreateRfcException(info.group, info.key, info.message, NULL);
        e.hurl(WQFFileLocation(__FILE__, __LINE__), "CBapiDatabase::Open", "WQF_THROW");
    }

    RFC_ERROR_INFO_EX error;
    memset(&error, 0, sizeof error);
    // The check runs only when the core's setting is 1; otherwise the handle is accepted as
    // RfcOpenEx gave it. RfcIsValidHandle reports a good handle with 0, so nonzero means rejected.
    if (CBapiCore::GetInstance()->GetCheckConnection() == 1 && RfcIsValidHandle(hRfc, &error) != 0) {
        CBapiTraceInvalidHandle(pTrace, error, __FILE__, __LINE__);
        // The caller never sees this handle, so it would stay open for good.
        RfcClose(hRfc);
        return 0;
    }

    pTrace->WriteNewLines(2);
    pTrace->WriteText(0, ">>> Connection successfully established", 0);
    pTrace->WriteFormat(4, "Connection handle %d", static_cast<int>(hRfc));
    TraceReleases(pTrace, this, hRfc);
    return hRfc;
}

// Holds m_critSect for the whole logon, including a possible second attempt, and lends OpenLogon a
// buffer that lives until this call returns. The ticket may be NULL.
uint64_t CBapiDatabase::Open(CBapiLogonStruct* logon, char* ticket)
{
    WQFThreadGuard guard(m_critSect);
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace->GetTraceLevel() >= 10)
        CBapiTraceMethodEntry(pTrace, "CBapiDatabase::Open", __FILE__, __LINE__);
    if (logon == NULL)
        return 0;

    CBapiConnectBuffer buffer;
    return OpenLogon(logon, ticket, buffer.Data(), CBAPI_CONNECT_STRING_SIZE);
}

// Does the work of the logon overload and relies on it for the lock, a non-NULL logon and the
// buffer. It builds the connect string, opens, optionally checks the handle and retries at most
// once, then traces the outcome. It returns the handle, or 0 on failure.
uint64_t CBapiDatabase::OpenLogon(CBapiLogonStruct* logon, char* ticket, char* buffer, int size)
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    SetupConnectInfo(logon);
    if (CreateConnectionStr(buffer, size, logon, 0, ticket) == 0)
        return 0;
    // Only the presence of a ticket is traced, not its content.
    if (pTrace->GetTraceLevel() >= 10 && ticket != NULL) {
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> SSO ticket for connection available !", 0);
    }

    RFC_ERROR_INFO_EX error;
    memset(&error, 0, sizeof error);
    RFC_HANDLE hRfc = RfcOpenEx(buffer, &error);

    // A handle that opens but fails the check is closed and retried only if a password changer is
    // registered. For example, if handle 7 is rejected and m_bPasswordChanger is 0, the result is
    // 0. With the flag at 1, the string is rebuilt and a valid handle 9 from the second open is
    // traced and returned.
    if (hRfc != RFC_HANDLE_NULL && CBapiCore::GetInstance()->GetCheckConnection() == 1 &&
        RfcIsValidHandle(hRfc, &error) != 0) {
        CBapiTraceInvalidHandle(pTrace, error, __FILE__, __LINE__);
        RfcClose(hRfc);
        if (m_bPasswordChanger == 0)
            return 0;
        // The registered changer may have set a new password during the first logon.
        memset(buffer, 0, static_cast<size_t>(size));
        // The string is built again from the same logon, because the first one may hold the old
        // password. The rejected handle is already closed, so returning here leaks nothing.
        if (CreateConnectionStr(buffer, size, logon, 0, ticket) == 0)
            return 0;
        hRfc = RfcOpenEx(buffer, &error);
        if (hRfc == RFC_HANDLE_NULL) {
            RFC_ERROR_INFO_EX info;
            CBapiLastError(&info);
            pTrace->WriteNewLines(2);
            pTrace->WriteText(0, ">>> Error: RfcOpenEx (reconnect)", 0);
            pTrace->WriteFormat(4, "RFC Key: %s", info.key);
            pTrace->WriteFormat(4, "Message: %s", info.message);
            return 0;
        }
        // The setting is not asked again, since this branch is entered only with checking on. A
        // second rejection is final, and the handle must be closed here because the caller never
        // receives it.
        if (RfcIsValidHandle(hRfc, &error) != 0) {
            RfcClose(hRfc);
            return 0;
        }
    }

    // Reached with a non-null handle from either the first open or the retry, so both write the
    // same success block.
    if (hRfc != RFC_HANDLE_NULL) {
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Connection successfully established", 0);
        pTrace->WriteFormat(4, "Connection handle %d", static_cast<int>(hRfc));
        pTrace->WriteFormat(4, "User    : %s", OrDash(logon->user));
        pTrace->WriteFormat(4, "Dest.   : %s", OrDash(logon->destination));
        pTrace->WriteFormat(4, "MsgServer: %s", OrDash(logon->msgServerHost));
        pTrace->WriteFormat(4, "Hostname: %s", OrDash(logon->appServerHost));
        // The precision pads to two digits, so system number 0 appears as 00 and 7 as 07.
        pTrace->WriteFormat(4, "SysNr   : %2.2d", logon->systemNumber);
        if (CBapiIsSet(logon->client))
            pTrace->WriteFormat(4, "Client  : %s", logon->client.Cstr());
        if (CBapiIsSet(logon->r3Name))
            pTrace->WriteFormat(4, "R3Name    : %s", logon->r3Name.Cstr());
        if (CBapiIsSet(logon->msgServerService))
            pTrace->WriteFormat(4, "MSGService: %s", logon->msgServerService.Cstr());
        pTrace->WriteFormat(4, "Language: %s", OrDash(logon->language));
        pTrace->WriteFormat(4, "Codepage: %s", OrDash(logon->codePage));
        pTrace->WriteFormat(4, "GW Host.: %s", OrDash(logon->gatewayHost));
        pTrace->WriteFormat(4, "GW Serv.: %s", OrDash(logon->gatewayService));
        pTrace->WriteNewLines(1);
        pTrace->WriteFormat(4, "Handle      : %d", static_cast<int>(hRfc));
        TraceReleases(pTrace, this, hRfc);
        return hRfc;
    }

    // Only a failed first open gets here, because the retry branch either returns 0 itself or
    // leaves a usable handle. The logon data is traced so that the failing target can be
    // recognised.
    RFC_ERROR_INFO_EX info;
    CBapiLastError(&info);
    pTrace->WriteNewLines(2);
    pTrace->WriteText(0, ">>> Error: RfcOpenEx", 0);
    pTrace->WriteFormat(4, "RFC Key: %s", info.key);
    pTrace->WriteFormat(4, "Message: %s", info.message);
    // With a ticket, the trace points to the ticket as the likely cause and leaves out the user.
    if (ticket != NULL)
        pTrace->WriteText(4, "Used ticket seems not be valid !", 0);
    else
        pTrace->WriteFormat(4, "User    : %s", OrDash(logon->user));
    pTrace->WriteFormat(4, "Dest.    : %s", OrDash(logon->destination));
    pTrace->WriteFormat(4, "MsgServer: %s", OrDash(logon->msgServerHost));
    pTrace->WriteFormat(4, "Group: %s", OrDash(logon->logonGroup));
    if (CBapiIsSet(logon->r3Name))
        pTrace->WriteFormat(4, "R3Name: %s", logon->r3Name.Cstr());
    if (CBapiIsSet(logon->msgServerService))
        pTrace->WriteFormat(4, "MSGService: %s", logon->msgServerService.Cstr());
    pTrace->WriteFormat(4, "Hostname : %s", OrDash(logon->appServerHost));
    pTrace->WriteFormat(4, "SysNr    : %2.2d", logon->systemNumber);
    pTrace->WriteFormat(4, "Client   : %s", OrDash(logon->client));
    pTrace->WriteFormat(4, "Language : %s", OrDash(logon->language));
    pTrace->WriteFormat(4, "Codepage : %s", OrDash(logon->codePage));
    // The SNC settings need both an active mode and a trace level of at least 100, well above the
    // 10 that enables method entries.
    if (logon->sncMode > 0 && pTrace->GetTraceLevel() >= 100) {
        pTrace->WriteFormat(4, "SNC Mode   : %d", logon->sncMode);
        pTrace->WriteFormat(4, "SNC QOP    : %d", logon->sncQop);
        pTrace->WriteFormat(4, "SNC Name   : %s", CBapiIsSet(logon->sncMyName) ? logon->sncMyName.Cstr() : "n/a");
        pTrace->WriteFormat(4, "SNC Partner: %s",
                            CBapiIsSet(logon->sncPartnerName) ? logon->sncPartnerName.Cstr() : "n/a");
        pTrace->WriteFormat(4, "SNC Lib    : %s", CBapiIsSet(logon->sncLibrary) ? logon->sncLibrary.Cstr() : "n/a");
    }
    return 0;
}

// Callers own the handles they got from Open and give them back here. A result of 0 means the
// handle was already 0; 1 means RfcClose was called, whose own result is not looked at.
int CBapiDatabase::Close(uint64_t handle)
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (handle == 0) {
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Error: CBapiDatabase::Close()", 0);
        pTrace->WriteText(4, "NULL handle ! Connection is already closed.", 0);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
        return 0;
    }
    RfcClose(static_cast<RFC_HANDLE>(handle));
    pTrace->WriteLog(4, "CBapiDatabase::Close", 1, __FILE__, __LINE__, "Connection %d closed !",
                     static_cast<int>(handle));
    return 1;
}

// Turns the library's convention round: RfcIsValidHandle returns 0 for a good handle, this method
// returns 1. The error struct is zeroed first, so key and message are empty strings if the library
// leaves them unfilled.
int CBapiDatabase::CheckHandle(uint64_t handle)
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace->GetTraceLevel() >= 10)
        CBapiTraceMethodEntry(pTrace, "CBapiDatabase::CheckHandle", __FILE__, __LINE__);
    RFC_ERROR_INFO_EX error;
    memset(&error, 0, sizeof error);
    if (RfcIsValidHandle(static_cast<RFC_HANDLE>(handle), &error) == 0)
        return 1;
    pTrace->WriteError(0, "RfcIsValidHandle failed", __FILE__, __LINE__, 0);
    pTrace->WriteFormat(4, "Key: %s", error.key);
    pTrace->WriteFormat(4, "Msg: %s", error.message);
    return 0;
}

BAPI_RC CBapiDatabase::CleanupContext(uint64_t handle)
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace->GetTraceLevel() >= 10)
        CBapiTraceMethodEntry(pTrace, "CBapiDatabase::CleanupContext", __FILE__, __LINE__);
    // RFC_CLOSED is passed on separately so that callers can tell a closed connection from other
    // errors. Every remaining code is folded into RFC_FAILURE.
    switch (RfcCleanupContext(static_cast<RFC_HANDLE>(handle))) {
    case RFC_OK:
        return RFC_OK;
    case RFC_CLOSED:
        return RFC_CLOSED;
    default:
        return RFC_FAILURE;
    }
}

int CBapiDatabase::RegisterPasswordChanger(BAPI_RC (*changer)(SAP_PASS_RC, char*, int))
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace->GetTraceLevel() >= 10)
        CBapiTraceMethodEntry(pTrace, "CBapiDatabase::RegisterPasswordChanger", __FILE__, __LINE__);
    // The flag is cleared before anything can fail, so a NULL or refused changer leaves it at 0
    // and OpenLogon makes no second attempt. It returns to 1 only after the library accepts the
    // function.
    m_bPasswordChanger = 0;
    if (changer == NULL)
        return 0;
    if (RfcRegisterPasswordChanger(changer) != RFC_OK)
        return 0;
    m_bPasswordChanger = 1;
    return 1;
}
