// Helpers shared by the connection manager's source files.
#ifndef VORLINKEX_SRC_CBAPIDB_INTERNAL_H
#define VORLINKEX_SRC_CBAPIDB_INTERNAL_H

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <wqf/WQFThrowable.h>

#include <rfc/rfc.h>

#include <vorlinkex/cbapistrn.h>
#include <vorlinkex/cbapitrace.h>

// Buffer size of every connect string the manager builds.
const int CBAPI_CONNECT_STRING_SIZE = 32768;

// The method-entry block: written by callers at level 10 or more.
inline void CBapiTraceMethodEntry(CBapiTrace* pTrace, const char* pszMethod, const char* pszFile, int nLine)
{
    pTrace->WriteNewLines(2);
    pTrace->WriteFormat(0, ">>> Calling of method %s.", pszMethod);
    pTrace->WriteLocation(4, pszFile, nLine);
}

// The calling thread's last RFC error; an empty record when there is none.
inline void CBapiLastError(RFC_ERROR_INFO_EX* pInfo)
{
    memset(pInfo, 0, sizeof *pInfo);
    if (RfcLastErrorEx(pInfo) != 0)
        memset(pInfo, 0, sizeof *pInfo);
}

// The block of a failed RFC library call: the header, then the calling thread's last error, which
// pInfo receives.
inline void CBapiTraceLastError(CBapiTrace* pTrace, const char* pszHeader, RFC_ERROR_INFO_EX* pInfo)
{
    CBapiLastError(pInfo);
    pTrace->WriteNewLines(2);
    pTrace->WriteText(0, pszHeader, 0);
    pTrace->WriteFormat(4, "Key: %s", pInfo->key);
    pTrace->WriteFormat(4, "Msg: %s", pInfo->message);
}

// The block of a connection that RfcIsValidHandle refused; error is what it reported.
inline void CBapiTraceInvalidHandle(CBapiTrace* pTrace, const RFC_ERROR_INFO_EX& error, const char* pszFile, int nLine)
{
    pTrace->WriteNewLines(2);
    pTrace->WriteText(0, ">>> Error: RfcIsValidHandle", 0);
    pTrace->WriteLocation(4, pszFile, nLine);
    pTrace->WriteFormat(4, "RFC Key: %s", error.key);
    pTrace->WriteFormat(4, "Message: %s", error.message);
}

// Opens a connection. A refused open is traced under pszHeader, pInfo receives the error, and the
// result is RFC_HANDLE_NULL.
inline RFC_HANDLE CBapiOpenConnection(CBapiTrace* pTrace, char* pszConnect, const char* pszHeader,
                                      RFC_ERROR_INFO_EX* pInfo)
{
    RFC_ERROR_INFO_EX error;
    memset(&error, 0, sizeof error);
    RFC_HANDLE hRfc = RfcOpenEx(pszConnect, &error);
    if (hRfc == RFC_HANDLE_NULL)
        CBapiTraceLastError(pTrace, pszHeader, pInfo);
    return hRfc;
}

// Clears memory that held a password or a ticket; the stores are not optimised away.
inline void CBapiWipe(void* pData, size_t nSize)
{
    volatile unsigned char* p = static_cast<volatile unsigned char*>(pData);
    for (size_t i = 0; i < nSize; ++i)
        p[i] = 0;
}

// The connect-string buffer of a logon. It holds the password or the ticket, so it is cleared before it
// is released.
class CBapiConnectBuffer {
public:
    CBapiConnectBuffer() : m_pData(static_cast<char*>(calloc(CBAPI_CONNECT_STRING_SIZE, 1)))
    {
        if (m_pData == NULL)
            wqfThrow(WQFOutOfMemoryError(0, NULL), WQFFileLocation(__FILE__, __LINE__), "CBapiConnectBuffer",
                     "WQF_THROW");
    }
    ~CBapiConnectBuffer()
    {
        CBapiWipe(m_pData, CBAPI_CONNECT_STRING_SIZE);
        free(m_pData);
    }
    CBapiConnectBuffer(const CBapiConnectBuffer&) = delete;
    CBapiConnectBuffer& operator=(const CBapiConnectBuffer&) = delete;

    char* Data() const { return m_pData; }

private:
    char* m_pData;
};

inline bool CBapiIsSet(const CBapiString& s)
{
    return !s.IsEmpty() && s.Cstr() != NULL;
}

#endif  // VORLINKEX_SRC_CBAPIDB_INTERNAL_H
