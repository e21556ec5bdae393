// What a connection tells about its partner: releases, system information, logon data, language
// settings, attributes, and SSO tickets.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapicore.h>
#include <vorlinkex/cbapidb.h>
#include <vorlinkex/cbapiglob.h>
#include <vorlinkex/cbapitrace.h>

#include "cbapidb_internal.h"

namespace {

// A record type installed in the RFC library the first time it is needed. Threads that race for the
// first use install it once; a failed installation is tried again by the next caller.
class CInstalledType {
public:
    // Keeps the name and field pointers without copying, so both must outlive the object; the
    // callers in this file pass literals and constant tables. Nothing is installed here. Handle 0
    // means "not installed yet", and Get does the work on demand.
    CInstalledType(const char* pszName, const RFC_TYPE_ELEMENT* pFields, unsigned nFields)
        : m_pszName(pszName), m_pFields(pFields), m_nFields(nFields), m_hType(0)
    {
    }

    // 1 with the type's handle, 0 when the RFC library refused the type.
    int Get(RFC_TYPEHANDLE* pHandle)
    {
        // Fast path: once the type is installed, callers get by with this one load and never take
        // the mutex. The acquire pairs with the release store below, so a thread that sees the
        // handle also sees what was written before it was published.
        RFC_TYPEHANDLE hType = m_hType.load(std::memory_order_acquire);
        if (hType == 0) {
            std::lock_guard<std::mutex> guard(m_mutex);
            // Looked at again under the lock, because another thread may have finished the
            // installation while this one waited. Relaxed order is enough here, since the mutex
            // already orders the two threads.
            hType = m_hType.load(std::memory_order_relaxed);
            if (hType == 0) {
                // Success with handle 0 counts as a failure too, because 0 is the mark for "not
                // installed". On failure m_hType stays 0, which is what lets a later caller try
                // again, and *pHandle is left untouched.
                if (RfcInstallStructure(m_pszName, m_pFields, m_nFields, &hType) != RFC_OK || hType == 0)
                    return 0;
                // Published last, and from the local variable, so the fast path cannot pick up a
                // handle from an installation that failed.
                m_hType.store(hType, std::memory_order_release);
            }
        }
        *pHandle = hType;
        // The handle stays cached for the life of the process; nothing in this class uninstalls
        // the type.
        return 1;
    }

private:
    const char* m_pszName;
    const RFC_TYPE_ELEMENT* m_pFields;
    unsigned m_nFields;
    std::mutex m_mutex;
    std::atomic<RFC_TYPEHANDLE> m_hType;
};

// The system information record of RFC_SYSTEM_INFO, 200 bytes.
const RFC_TYPE_ELEMENT g_RfcsiFields[] = {
    {"RFCPROTO", RFCTYPE_CHAR, 3, 0},    {"RFCCHARTYP", RFCTYPE_CHAR, 4, 0}, {"RFCINTTYP", RFCTYPE_CHAR, 3, 0},
    {"RFCFLOTYP", RFCTYPE_CHAR, 3, 0},   {"RFCDEST", RFCTYPE_CHAR, 32, 0},   {"RFCHOST", RFCTYPE_CHAR, 8, 0},
    {"RFCSYSID", RFCTYPE_CHAR, 8, 0},    {"RFCDATABS", RFCTYPE_CHAR, 8, 0},  {"RFCDBHOST", RFCTYPE_CHAR, 32, 0},
    {"RFCDBSYS", RFCTYPE_CHAR, 10, 0},   {"RFCSAPRL", RFCTYPE_CHAR, 4, 0},   {"RFCMACH", RFCTYPE_CHAR, 5, 0},
    {"RFCOPSYS", RFCTYPE_CHAR, 10, 0},   {"RFCTZONE", RFCTYPE_CHAR, 6, 0},   {"RFCDAYST", RFCTYPE_CHAR, 1, 0},
    {"RFCIPADDR", RFCTYPE_CHAR, 15, 0},  {"RFCKERNRL", RFCTYPE_CHAR, 4, 0},  {"RFCHOST2", RFCTYPE_CHAR, 32, 0},
    {"RFCSI_RESV", RFCTYPE_CHAR, 12, 0},
};

// Offsets of the RFCSI fields that are handed on.
enum {
    // Each offset is the sum of the field lengths before it in g_RfcsiFields: CHARTYP starts at 3
    // after the 3 bytes of PROTO, INTTYP at 3 + 4 = 7, FLOTYP at 7 + 3 = 10. KERNRL follows
    // RFCIPADDR, so 137 + 15 = 152. A change to a length in the table moves all later offsets, and
    // RFCSI_SIZE with them.
    RFCSI_PROTO = 0,
    RFCSI_CHARTYP = 3,
    RFCSI_INTTYP = 7,
    RFCSI_FLOTYP = 10,
    RFCSI_DBSYS = 101,
    RFCSI_SAPRL = 111,
    RFCSI_OPSYS = 120,
    RFCSI_TZONE = 130,
    RFCSI_KERNRL = 152,
    RFCSI_SIZE = 200
};

// The logon data record of LOGONDATA_GET_A, 58 bytes.
const RFC_TYPE_ELEMENT g_LogonDataFields[] = {
    {"MANDT", RFCTYPE_CHAR, 3, 0}, {"UNAME", RFCTYPE_CHAR, 12, 0}, {"SYSID", RFCTYPE_CHAR, 8, 0},
    {"HOST", RFCTYPE_CHAR, 32, 0}, {"INSTID", RFCTYPE_CHAR, 3, 0},
};

// The sum of the field lengths above: 3 + 12 + 8 + 32 + 3. It sizes the receiving buffer in
// GetLogonParameter as well as the length announced to the RFC library, so it has to change
// together with the table.
enum { LOGONDATA_SIZE = 58 };

// One note line of SCP_GET_LANGUAGE_ID.
const RFC_TYPE_ELEMENT g_NoteLineFields[] = {
    {"LINE", RFCTYPE_CHAR, 72, 0},
};

// Equals the length of the single LINE field; GetLanguageID uses it both as the row width of its
// internal table and as the length in the table's description.
enum { NOTE_LINE_SIZE = 72 };

// The object is a function-local static, so it is built at the first call, and C++ guarantees that
// this happens once even when threads race. It is returned by reference because its mutex and
// atomic cannot be copied.
CInstalledType& RfcsiType()
{
    static CInstalledType type("RFCSI", g_RfcsiFields, sizeof g_RfcsiFields / sizeof g_RfcsiFields[0]);
    return type;
}

CInstalledType& LogonDataType()
{
    static CInstalledType type("LOGONDATAA", g_LogonDataFields, sizeof g_LogonDataFields / sizeof g_LogonDataFields[0]);
    return type;
}

CInstalledType& NoteLineType()
{
    static CInstalledType type("RFCSI", g_NoteLineFields, 1);
    return type;
}

// Describes one value for an RFC call. Only the address of the value is stored, so the variable
// behind pValue must stay alive until the call that uses the array has returned. nLength is in
// bytes and must match the variable, since the library reads or writes that many.
RFC_PARAMETER Param(const char* pszName, RFC_TYPEHANDLE type, unsigned nLength, void* pValue)
{
    RFC_PARAMETER param;
    param.name = pszName;
    param.nlen = pszName != NULL ? static_cast<unsigned>(strlen(pszName)) : 0;
    param.type = type;
    param.leng = nLength;
    param.addr = pValue;
    return param;
}

RFC_PARAMETER EndOfParams()
{
    // A NULL name with length 0 ends a parameter list. The arrays carry no count, so each needs
    // this as its last element, even one without any parameters.
    return Param(NULL, 0, 0, NULL);
}

// Turns a missing text into "" so that it can go to a %s format. The pointer belongs to s and is
// good only while s lives unchanged.
const char* TextOf(const CBapiString& s)
{
    return s.Cstr() != NULL ? s.Cstr() : "";
}

// Unlike TextOf, an unset or empty text shows up as the word "null", so a trace reader can tell
// that the logon field was not given.
const char* OrNull(const CBapiString& s)
{
    return CBapiIsSet(s) ? s.Cstr() : "null";
}

// The block of a failed RfcCallReceive, its location at nLine of this file.
void TraceCallFailure(CBapiTrace* pTrace, int nLine, int rc, const char* pszException)
{
    // Fetched before anything else is done, because the record is the calling thread's last error
    // and another RFC call on this thread could replace it.
    RFC_ERROR_INFO_EX info;
    CBapiLastError(&info);
    pTrace->WriteNewLines(2);
    pTrace->WriteText(0, ">>> Error: RfcCallReceive", 0);
    pTrace->WriteLocation(4, __FILE__, nLine);
    switch (rc) {
    case RFC_FAILURE:
        pTrace->WriteFormat(4, "Key: %s", info.key);
        pTrace->WriteFormat(4, "Msg: %s", info.message);
        break;
    case RFC_EXCEPTION:
    case RFC_SYS_EXCEPTION:
        // A system failure has no exception name; its message says what failed.
        pTrace->WriteFormat(4, "Msg: %s", pszException != NULL ? pszException : info.message);
        break;
    case RFC_INVALID_HANDLE:
        pTrace->WriteText(4, "RFC Error Code : INVALID HANDLE", 0);
        break;
    default:
        pTrace->WriteFormat(4, "RFC Error Code : %d", rc);
        break;
    }
}

// Closes a temporary connection on every way out.
class CTemporaryConnection {
public:
    // Takes ownership of the handle: whoever builds this object must not close the connection as
    // well.
    explicit CTemporaryConnection(RFC_HANDLE hRfc) : m_hRfc(hRfc) {}
    ~CTemporaryConnection()
    {
        if (m_hRfc != RFC_HANDLE_NULL)
            RfcClose(m_hRfc);
    }
    // Not copyable, since two owners would close the same handle twice.
    CTemporaryConnection(const CTemporaryConnection&) = delete;
    CTemporaryConnection& operator=(const CTemporaryConnection&) = delete;

private:
    RFC_HANDLE m_hRfc;
};

// Copies a fixed-length field, which has no terminator of its own, into a C string. Callers pass
// an output size of at least nLength + 1 to leave room for the terminator. A NULL output means the
// caller does not want that field.
void CopyField(char* pszOut, unsigned nOutSize, char* pRecord, int nOffset, unsigned nLength)
{
    if (pszOut != NULL)
        RfcStrCpy(pRecord + nOffset, nLength, pszOut, nOutSize);
}

void SetEmpty(char* pszOut)
{
    if (pszOut != NULL)
        pszOut[0] = '\0';
}

}  // namespace

// Reads both releases from the attributes of an open connection, without calling a function module
// on the partner. Either output may be NULL. On failure the outputs given are emptied, so no older
// text can be mistaken for an answer.
int CBapiDatabase::GetServerParameters(uint64_t handle, CBapiString* release, CBapiString* kernel)
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace->GetTraceLevel() >= 10)
        CBapiTraceMethodEntry(pTrace, "CBapiDatabase::GetServerParameters", __FILE__, __LINE__);

    RFC_ATTRIBUTES attributes;
    // Cleared beforehand because the test below looks at the content and not at the return code: a
    // partner release that is still empty after the call counts as failure.
    memset(&attributes, 0, sizeof attributes);
    RfcGetAttributes(static_cast<RFC_HANDLE>(handle), &attributes);
    if (attributes.partner_release[0] != '\0') {
        // CTrim leaves a string as it was when the field is empty, so the old text goes first.
        if (release != NULL) {
            *release = "";
            release->CTrim(attributes.partner_release, 5);
        }
        if (kernel != NULL) {
            *kernel = "";
            kernel->CTrim(attributes.kernel_release, 5);
        }
        return 1;
    }

    RFC_ERROR_INFO_EX info;
    CBapiTraceLastError(pTrace, ">>> Error: RfcGetAttributes", &info);
    if (release != NULL)
        *release = "";
    if (kernel != NULL)
        *kernel = "";
    return 0;
}

// Opens a connection of its own from a ready-made connect string, queries it and closes it again.
// The string is used as it stands; a NULL string or a refused open gives 0 and leaves the output
// buffers alone.
int CBapiDatabase::GetServerInfo(char* connectString, char* pszInfo1, char* pszIntType, char* pszFloatType,
                                 char* pszTimeZone, char* pszDbSystem, char* pszOpSystem, char* pszInfo7,
                                 char* pszRelease, char* pszKernel, char* pszProtocol)
{
    // Held until the method returns, so the remote call runs under the lock too, and other methods
    // that take m_critSect wait for it.
    WQFThreadGuard guard(m_critSect);
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace->GetTraceLevel() >= 10)
        CBapiTraceMethodEntry(pTrace, "CBapiDatabase::GetServerInfo", __FILE__, __LINE__);
    if (connectString == NULL)
        return 0;

    RFC_ERROR_INFO_EX info;
    RFC_HANDLE hRfc = CBapiOpenConnection(pTrace, connectString, ">>> Error: CBapiDatabase::GetServerInfo", &info);
    if (hRfc == RFC_HANDLE_NULL)
        return 0;
    // Declared after the guard and therefore destroyed before it: the connection is closed while
    // the lock is still held.
    CTemporaryConnection temporary(hRfc);
    return QueryServerInfo(hRfc, pszInfo1, pszIntType, pszFloatType, pszTimeZone, pszDbSystem, pszOpSystem, pszInfo7,
                           pszRelease, pszKernel, pszProtocol);
}

// Same query as the overload above, but the connect string is built from a logon record. That
// record may be changed on the way, see SetupConnectInfo.
int CBapiDatabase::GetServerInfo(CBapiLogonStruct* logon, char* pszInfo1, char* pszIntType, char* pszFloatType,
                                 char* pszTimeZone, char* pszDbSystem, char* pszOpSystem, char* pszInfo7,
                                 char* pszRelease, char* pszKernel, char* pszProtocol)
{
    WQFThreadGuard guard(m_critSect);
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace->GetTraceLevel() >= 10)
        CBapiTraceMethodEntry(pTrace, "CBapiDatabase::GetServerInfo", __FILE__, __LINE__);
    if (logon == NULL)
        return 0;

    // Declared outside the block so that the handle outlives the buffer. The block ends the
    // buffer's life, and so wipes the password in it, before the remote call starts.
    RFC_HANDLE hRfc = RFC_HANDLE_NULL;
    {
        CBapiConnectBuffer buffer;
        // Must come before CreateConnectionStr: it replaces code page 4102 or 4103 by 4110 in the
        // caller's record, and the string takes its CODEPAGE from there.
        SetupConnectInfo(logon);
        // The 0 asks for no SSO ticket, and the NULL ticket makes the string carry user and
        // password. A result of 0 means that the text did not fit or an argument was refused.
        if (CreateConnectionStr(buffer.Data(), CBAPI_CONNECT_STRING_SIZE, logon, 0, NULL) == 0)
            return 0;
        RFC_ERROR_INFO_EX info;
        hRfc = CBapiOpenConnection(pTrace, buffer.Data(), ">>> Error: CBapiDatabase::GetServerInfo", &info);
    }
    if (hRfc == RFC_HANDLE_NULL)
        return 0;
    CTemporaryConnection temporary(hRfc);
    if (QueryServerInfo(hRfc, pszInfo1, pszIntType, pszFloatType, pszTimeZone, pszDbSystem, pszOpSystem, pszInfo7,
                        pszRelease, pszKernel, pszProtocol) == 0)
        return 0;
    // Written at level 10 exactly, not above it. The outputs are optional, so a NULL pointer is
    // replaced by "" before it reaches %s.
    if (pTrace->GetTraceLevel() == 10) {
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Info: CBapiDatabase::GetServerInfo", 0);
        pTrace->WriteFormat(4, "SAP System Rel. = %s", pszRelease != NULL ? pszRelease : "");
        pTrace->WriteFormat(4, "SAP Kernel Rel. = %s", pszKernel != NULL ? pszKernel : "");
        pTrace->WriteFormat(4, "Op. System      = %s", pszOpSystem != NULL ? pszOpSystem : "");
        pTrace->WriteFormat(4, "Database        = %s", pszDbSystem != NULL ? pszDbSystem : "");
    }
    return 1;
}

// Runs RFC_SYSTEM_INFO on a connection that the caller owns and closes. The outputs are written
// only after the call has succeeded, and each may be NULL. The buffers given need at least 4 bytes
// for the integer and float type, 7 for the time zone, 11 for the database and operating system, 5
// for each release and 9 for the protocol.
int CBapiDatabase::QueryServerInfo(RFC_HANDLE hRfc, char* pszInfo1, char* pszIntType, char* pszFloatType,
                                   char* pszTimeZone, char* pszDbSystem, char* pszOpSystem, char* pszInfo7,
                                   char* pszRelease, char* pszKernel, char* pszProtocol)
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    RFC_TYPEHANDLE hRfcsi = 0;
    if (RfcsiType().Get(&hRfcsi) == 0) {
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Error: RfcInstallStructure", 0);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
        return 0;
    }

    int nCurrentResources = 0;
    int nMaximalResources = 0;
    int nRecommendedDelay = 0;
    char cDialogUserType = ' ';
    char cLoginComplete = ' ';
    char rfcsi[RFCSI_SIZE];
    // Blanks are the padding of RFC character fields, so a field the partner does not fill reads
    // as blank and not as stray memory.
    memset(rfcsi, ' ', sizeof rfcsi);

    RFC_PARAMETER exporting[] = {EndOfParams()};
    RFC_PARAMETER importing[] = {
        Param("CURRENT_RESOURCES", RFCTYPE_INT, 4, &nCurrentResources),
        Param("DIALOG_USER_TYPE", RFCTYPE_CHAR, 1, &cDialogUserType),
        Param("MAXIMAL_RESOURCES", RFCTYPE_INT, 4, &nMaximalResources),
        Param("RECOMMENDED_DELAY", RFCTYPE_INT, 4, &nRecommendedDelay),
        Param("RFCSI_EXPORT", hRfcsi, RFCSI_SIZE, rfcsi),
        Param("RFC_LOGIN_COMPLETE", RFCTYPE_CHAR, 1, &cLoginComplete),
        EndOfParams(),
    };
    const char* pszException = NULL;
    int rc = RfcCallReceive(hRfc, "RFC_SYSTEM_INFO", exporting, importing, NULL, &pszException);
    if (rc != RFC_OK) {
        TraceCallFailure(pTrace, __LINE__, rc, pszException);
        return 0;
    }

    // This output has no source in the record and is set to an empty string, as is pszInfo7 below.
    SetEmpty(pszInfo1);
    CopyField(pszIntType, 4, rfcsi, RFCSI_INTTYP, 3);
    CopyField(pszFloatType, 4, rfcsi, RFCSI_FLOTYP, 3);
    CopyField(pszTimeZone, 7, rfcsi, RFCSI_TZONE, 6);
    CopyField(pszDbSystem, 11, rfcsi, RFCSI_DBSYS, 10);
    CopyField(pszOpSystem, 11, rfcsi, RFCSI_OPSYS, 10);
    SetEmpty(pszInfo7);
    CopyField(pszRelease, 5, rfcsi, RFCSI_SAPRL, 4);
    CopyField(pszKernel, 5, rfcsi, RFCSI_KERNRL, 4);
    // Joins two fields as "protocol,chartype". The longest result is 3 + 1 + 4 characters, so the
    // buffer needs 9 bytes with the terminator. With "011" and "1100" it becomes "011,1100".
    if (pszProtocol != NULL) {
        char szCharType[5];
        RfcStrCpy(rfcsi + RFCSI_PROTO, 3, pszProtocol, 4);
        RfcStrCpy(rfcsi + RFCSI_CHARTYP, 4, szCharType, 5);
        strcat(pszProtocol, ",");
        strcat(pszProtocol, szCharType);
    }
    return 1;
}

// Gets a ticket over a connection opened from a ready-made string; nothing here adds GETSSO2=1, as
// the logon overload does. ticket must have room for RFC_TICKET_BUFFER_SIZE bytes, because
// FetchTicket clears that many when the ticket is refused. ok is optional.
uint64_t CBapiDatabase::GetSSOTicket(char* connectString, char* ticket, int* ok)
{
    WQFThreadGuard guard(m_critSect);
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace->GetTraceLevel() >= 10)
        CBapiTraceMethodEntry(pTrace, "CBapiDatabase::GetSSOTicket", __FILE__, __LINE__);
    // Starts at 0 so that the early returns below report failure without setting it again.
    if (ok != NULL)
        *ok = 0;

    if (CBapiCore::GetInstance()->GetSSOSupport() != 1) {
        SetEmpty(ticket);
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Info: No SSO support activated!", 0);
        pTrace->WriteText(4, "No ticket will be returned!", 0);
        return 0;
    }
    if (ticket == NULL || connectString == NULL)
        return 0;
    // Set before the work begins, because FetchTicket only ever resets ok to 0 and never sets it
    // to 1. Each later failure has to take it back.
    if (ok != NULL)
        *ok = 1;

    RFC_ERROR_INFO_EX info;
    RFC_HANDLE hRfc = CBapiOpenConnection(pTrace, connectString, ">>> Error: RfcOpenEx", &info);
    if (hRfc == RFC_HANDLE_NULL) {
        if (ok != NULL)
            *ok = 0;
        return 0;
    }
    // The NULL logon tells FetchTicket that there is no record to describe in the trace.
    return FetchTicket(hRfc, NULL, ticket, ok);
}

// The same steps as the connect-string overload, with the string built from the record and the
// record passed on for the trace. SetupConnectInfo may change its code page.
uint64_t CBapiDatabase::GetSSOTicket(CBapiLogonStruct* logon, char* ticket, int* ok)
{
    WQFThreadGuard guard(m_critSect);
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace->GetTraceLevel() >= 10)
        CBapiTraceMethodEntry(pTrace, "CBapiDatabase::GetSSOTicket", __FILE__, __LINE__);
    if (ok != NULL)
        *ok = 0;

    if (CBapiCore::GetInstance()->GetSSOSupport() != 1) {
        SetEmpty(ticket);
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Info: No SSO support activated at BAPIINT_CONFIG.XML!", 0);
        pTrace->WriteText(4, "No ticket will be returned!", 0);
        return 0;
    }
    if (ticket == NULL || logon == NULL)
        return 0;
    if (ok != NULL)
        *ok = 1;

    CBapiConnectBuffer buffer;
    SetupConnectInfo(logon);
    // The 1 adds GETSSO2=1 to the string, which asks the partner to issue a ticket at logon. No
    // ticket exists yet, so the NULL makes the logon use user and password.
    if (CreateConnectionStr(buffer.Data(), CBAPI_CONNECT_STRING_SIZE, logon, 1, NULL) == 0) {
        if (ok != NULL)
            *ok = 0;
        return 0;
    }
    RFC_ERROR_INFO_EX info;
    RFC_HANDLE hRfc = CBapiOpenConnection(pTrace, buffer.Data(), ">>> Error: RfcOpenEx", &info);
    if (hRfc == RFC_HANDLE_NULL) {
        if (ok != NULL)
            *ok = 0;
        return 0;
    }
    return FetchTicket(hRfc, logon, ticket, ok);
}

// Common end of both GetSSOTicket methods. It expects ticket to be non-NULL and ok, where given,
// to be 1 already.
uint64_t CBapiDatabase::FetchTicket(RFC_HANDLE hRfc, CBapiLogonStruct* logon, char* ticket, int* ok)
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    // From here on the connection belongs to this method, so neither GetSSOTicket closes it.
    CTemporaryConnection temporary(hRfc);

    RFC_ERROR_INFO_EX error;
    memset(&error, 0, sizeof error);
    // The validity test is made only when the configuration asks for it; otherwise the second
    // operand is not evaluated. A result other than 0 means the handle was refused, and error then
    // holds the reason.
    if (CBapiCore::GetInstance()->GetCheckConnection() == 1 && RfcIsValidHandle(hRfc, &error) != 0) {
        CBapiTraceInvalidHandle(pTrace, error, __FILE__, __LINE__);
        if (ok != NULL)
            *ok = 0;
        return 0;
    }

    // Describes the logon in the trace, leaving out the password. The connect-string overload has
    // no record and skips the block.
    if (logon != NULL) {
        int nMajor = 0;
        int nMinor = 0;
        int nPatch = 0;
        RfcGetPatchLevel(&nMajor, &nMinor, &nPatch);
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Connection successfully established", 0);
        pTrace->WriteFormat(4, "Connection handle %d", static_cast<int>(hRfc));
        pTrace->WriteFormat(4, "User    : %s", TextOf(logon->user));
        pTrace->WriteFormat(4, "Dest.   : %s", OrNull(logon->destination));
        pTrace->WriteFormat(4, "Hostname: %s", OrNull(logon->appServerHost));
        pTrace->WriteFormat(4, "MsgServer: %s", CBapiIsSet(logon->msgServerHost) ? logon->msgServerHost.Cstr() : "-");
        // Pads the number to two digits: 0 is written as "00" and 5 as "05", the same form
        // CreateConnectionStr gives SYSNR.
        pTrace->WriteFormat(4, "SysNr   : %2.2d", logon->systemNumber);
        if (CBapiIsSet(logon->client))
            pTrace->WriteFormat(4, "Client  : %s", logon->client.Cstr());
        if (CBapiIsSet(logon->language))
            pTrace->WriteFormat(4, "Language: %s", logon->language.Cstr());
        pTrace->WriteFormat(4, "GW Host.: %s", OrNull(logon->gatewayHost));
        pTrace->WriteFormat(4, "GW Serv.: %s", OrNull(logon->gatewayService));
        pTrace->WriteFormat(4, "RFC Version : %d.%d.%d", nMajor, nMinor, nPatch);
    }

    int rc = RfcGetTicket(hRfc, ticket);
    if (rc != RFC_OK) {
        if (ok != NULL)
            *ok = 0;
        RFC_ERROR_INFO_EX info;
        CBapiLastError(&info);
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Error: RfcGetTicket", 0);
        if (rc == RFC_FAILURE)
            pTrace->WriteText(4, "RFC Error Code : FAILURE", 0);
        else if (rc == RFC_INVALID_HANDLE)
            pTrace->WriteText(4, "RFC Error Code : INVALID HANDLE", 0);
        else
            pTrace->WriteFormat(4, "RFC Error Code : %d", rc);
        // The buffer was handed to the RFC library at its full size.
        memset(ticket, 0, RFC_TICKET_BUFFER_SIZE);
        return 0;
    }
    if (logon != NULL) {
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> SSO ticket successfully received", 0);
    }
    return hRfc;
}

// Asks the partner for the logon data of an open connection, which stays open. Each output may be
// NULL, and none is written unless the call succeeds.
int CBapiDatabase::GetLogonParameter(uint64_t handle, char* host, char* instId, char* sysId, char* user, char* client)
{
    WQFThreadGuard guard(m_critSect);
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace->GetTraceLevel() >= 10)
        CBapiTraceMethodEntry(pTrace, "CBapiDatabase::GetLogonParameter", __FILE__, __LINE__);

    RFC_TYPEHANDLE hLogonData = 0;
    if (LogonDataType().Get(&hLogonData) == 0) {
        RFC_ERROR_INFO_EX info;
        CBapiTraceLastError(pTrace, ">>> Error: RfcInstallStructure", &info);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
        return 0;
    }

    char logonData[LOGONDATA_SIZE];
    memset(logonData, ' ', sizeof logonData);
    RFC_PARAMETER exporting[] = {EndOfParams()};
    RFC_PARAMETER importing[] = {
        Param("ELOGONDATA", hLogonData, LOGONDATA_SIZE, logonData),
        EndOfParams(),
    };
    const char* pszException = NULL;
    int rc =
        RfcCallReceive(static_cast<RFC_HANDLE>(handle), "LOGONDATA_GET_A", exporting, importing, NULL, &pszException);
    if (rc != RFC_OK) {
        TraceCallFailure(pTrace, __LINE__, rc, pszException);
        return 0;
    }
    // The offsets follow g_LogonDataFields: client at 0, user at 3, system at 3 + 12 = 15, host at
    // 15 + 8 = 23, instance at 23 + 32 = 55. The last field ends at 58, the size of the record.
    if (client != NULL)
        GetRfcChar(client, logonData, 0, 3);
    if (user != NULL)
        GetRfcChar(user, logonData, 3, 12);
    if (sysId != NULL)
        GetRfcChar(sysId, logonData, 15, 8);
    if (host != NULL)
        GetRfcChar(host, logonData, 23, 32);
    if (instId != NULL)
        GetRfcChar(instId, logonData, 55, 3);
    return 1;
}

// Sends the request with RfcCall and collects the answer with RfcReceive, so a failure is traced
// by the half it happened in. The connection belongs to the caller. The language outputs may be
// NULL; those given need 3 bytes each.
int CBapiDatabase::GetLanguageID(uint64_t handle, int validate, char* applServer, char* userLogin, char* current,
                                 char* consistent, char* message)
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    RFC_TYPEHANDLE hNoteLine = 0;
    if (NoteLineType().Get(&hNoteLine) == 0) {
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Error: RfcInstallStructure", 0);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
        return 0;
    }
    // Owned by this method: each return from here on has to delete the table first.
    ITAB_H hNotes = ItCreate("NOTES", NOTE_LINE_SIZE, 0, 0);
    if (hNotes == NULL)
        return 0;

    RFC_HANDLE hRfc = static_cast<RFC_HANDLE>(handle);
    // Only the value 1 switches validation on; any other number, such as 2, sends a blank.
    char cValidate = validate == 1 ? 'X' : ' ';
    RFC_PARAMETER exporting[] = {
        Param("VALIDATE", RFCTYPE_CHAR, 1, &cValidate),
        EndOfParams(),
    };
    RFC_TABLE tables[2];
    // Two elements for one table: the second stays all zero and ends the list, as EndOfParams does
    // for parameters.
    memset(tables, 0, sizeof tables);
    tables[0].name = "NOTES";
    tables[0].nlen = 5;
    tables[0].type = hNoteLine;
    tables[0].leng = NOTE_LINE_SIZE;
    tables[0].ithandle = hNotes;
    // The RFC library works on the table behind the handle itself, so the rows received can be
    // counted with ItFill afterwards.
    tables[0].itmode = RFC_ITMODE_BYREFERENCE;

    int rc = RfcCall(hRfc, "SCP_GET_LANGUAGE_ID", exporting, tables);
    if (rc != RFC_OK) {
        RFC_ERROR_INFO_EX info;
        CBapiLastError(&info);
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Error: RfcCall", 0);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
        if (rc == RFC_FAILURE) {
            pTrace->WriteFormat(4, "Key: %s", info.key);
            pTrace->WriteFormat(4, "Msg: %s", info.message);
        } else if (rc == RFC_INVALID_HANDLE) {
            pTrace->WriteText(4, "RFC Error Code : INVALID HANDLE", 0);
        } else {
            pTrace->WriteFormat(4, "RFC Error Code : %d", rc);
        }
        ItDelete(hNotes);
        return 0;
    }

    // Exactly as wide as the fields, with no room for a terminator. They are not C strings, which
    // is why CopyField gets an explicit length for them.
    char szApplServer[2];
    char szUserLogin[2];
    char szCurrent[2];
    char szSystem[2];
    char szSecondary[2];
    char cConsistent = ' ';
    memset(szApplServer, ' ', 2);
    memset(szUserLogin, ' ', 2);
    memset(szCurrent, ' ', 2);
    memset(szSystem, ' ', 2);
    memset(szSecondary, ' ', 2);
    RFC_PARAMETER importing[] = {
        Param("APPL_SERVER", RFCTYPE_CHAR, 2, szApplServer),
        Param("USER_LOGIN", RFCTYPE_CHAR, 2, szUserLogin),
        Param("CURRENT", RFCTYPE_CHAR, 2, szCurrent),
        Param("SYSTEM", RFCTYPE_CHAR, 2, szSystem),
        Param("SECONDARY", RFCTYPE_CHAR, 2, szSecondary),
        Param("CONSISTENT", RFCTYPE_CHAR, 1, &cConsistent),
        EndOfParams(),
    };
    const char* pszException = NULL;
    // The same tables array as in RfcCall is passed again, so hNotes must not be deleted between
    // the two calls.
    rc = RfcReceive(hRfc, importing, tables, &pszException);
    if (rc != RFC_OK) {
        RFC_ERROR_INFO_EX info;
        CBapiLastError(&info);
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Error: RfcReceive", 0);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
        switch (rc) {
        case RFC_FAILURE:
            pTrace->WriteFormat(4, "Key: %s", info.key);
            pTrace->WriteFormat(4, "Msg: %s", info.message);
            break;
        case RFC_EXCEPTION:
        case RFC_SYS_EXCEPTION:
            pTrace->WriteFormat(4, "Key   : %s", info.key);
            pTrace->WriteFormat(4, "Msg   : %s", info.message);
            pTrace->WriteFormat(4, "Except: %s", pszException != NULL ? pszException : "");
            break;
        case RFC_INVALID_HANDLE:
            pTrace->WriteText(4, "RFC Error Code : INVALID HANDLE", 0);
            break;
        default:
            pTrace->WriteFormat(4, "RFC Error Code : %d", rc);
            break;
        }
        ItDelete(tables[0].ithandle);
        return 0;
    }

    CopyField(applServer, 3, szApplServer, 0, 2);
    CopyField(userLogin, 3, szUserLogin, 0, 2);
    CopyField(current, 3, szCurrent, 0, 2);
    CopyField(consistent, 3, &cConsistent, 0, 1);
    // Reports only that there are notes, not their text. The fixed sentence needs 22 bytes with
    // its terminator; without any rows message is left as it was.
    if (message != NULL && ItFill(tables[0].ithandle) > 0)
        strcpy(message, "Messages are there !!");
    ItDelete(tables[0].ithandle);
    return 1;
}

// Hands out a heap copy of the connection's attributes, which the caller must give back through
// FreeInfo. On a return of 0 *pParam is NULL and the size is 0, so there is nothing to release.
// Any item other than CBAPI_INFO_ATTRIBUTES is refused.
int CBapiDatabase::GetInfo(uint64_t handle, CBapiInfo item, void** pParam, unsigned* size, unsigned)
{
    if (size != NULL)
        *size = 0;
    // pParam is required, unlike size, because it is the only way to return the block.
    WQF_ASSERT(pParam != NULL);
    *pParam = NULL;
    if (item != CBAPI_INFO_ATTRIBUTES)
        return 0;
    void* pData = malloc(RFC_ATTRIBUTES_SIZE);
    if (pData == NULL)
        return 0;
    memset(pData, 0, RFC_ATTRIBUTES_SIZE);
    if (RfcGetAttributes(static_cast<RFC_HANDLE>(handle), static_cast<RFC_ATTRIBUTES*>(pData)) != RFC_OK) {
        // The block has not been handed out yet, so it is released here; *pParam is still NULL.
        free(pData);
        return 0;
    }
    *pParam = pData;
    if (size != NULL)
        *size = RFC_ATTRIBUTES_SIZE;
    return 1;
}

// Counterpart of GetInfo. Releasing here keeps malloc and free in the same module, which matters
// where modules use separate C runtimes. NULL is allowed, as free ignores it.
int CBapiDatabase::FreeInfo(void* data)
{
    free(data);
    return 1;
}
