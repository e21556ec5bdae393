// CBapiDatabase: the process-wide connection manager, and CBapiLogonStruct, the logon record it turns
// into connect strings.
#ifndef VORLINKEX_CBAPIDB_H
#define VORLINKEX_CBAPIDB_H

#include <atomic>
#include <cstdint>

#include <rfc/rfc.h>
#include <wqf/WQFThread.h>

#include <vorlinkex/cbapistrn.h>
#include <vorlinkex/vorlinkex_export.h>

// Result codes of the connection operations; the same values as the RFC runtime's.
typedef RFC_RC BAPI_RC;

// Logon parameters, filled by the caller. A text member counts as set when it is not empty; the
// flags are on at 1 (logonCheck: at any non-zero value).
struct CBapiLogonStruct {
    CBapiString client;
    CBapiString user;
    CBapiString password;
    CBapiString language;
    CBapiString codePage;  // a SAP code page, e.g. "1100"
    int pcs = 0;           // written when above 0
    CBapiString destination;
    CBapiString appServerHost;
    CBapiString gatewayHost;
    CBapiString gatewayService;
    int systemNumber = 0;
    int rfcTrace = 0;
    CBapiString msgServerHost;
    CBapiString msgServerService;
    CBapiString logonGroup;
    CBapiString r3Name;
    CBapiString systemName;   // used when r3Name is empty
    CBapiString routePrefix;  // put in front of the application server and system names
    int wanConnection = 0;
    int logonCheck = 0;
    int toUpper = 0;
    int sncMode = 0;
    int sncQop = 0;
    CBapiString sncMyName;
    CBapiString sncPartnerName;
    CBapiString sncLibrary;
};

// Items of CBapiDatabase::GetInfo.
enum CBapiInfo {
    CBAPI_INFO_ATTRIBUTES = 0  // the connection's attributes record, RFC_ATTRIBUTES_SIZE bytes
};

// The password-change callback the RFC runtime calls during a logon.
typedef BAPI_RC (*CBapiPasswordChanger)(SAP_PASS_RC reason, char* newPassword, int size);

// Connection handles are 64-bit; the low 32 bits are the runtime's handle, 0 is no connection. The
// manager keeps no list of them: handles belong to the caller.
class VORLINKEX_API CBapiDatabase {
public:
    static CBapiDatabase* instance();

    // Opens from a ready connect string, passed on unchanged; throws CBapiException (RFC kind) when the
    // runtime refuses it. 0 for a null string or a handle that fails the check.
    uint64_t Open(char* connectString);
    // Opens from a logon record, logging on with ticket when one is given. Never throws for a refused
    // logon: the details go to the trace and the result is 0.
    uint64_t Open(CBapiLogonStruct* logon, char* ticket);
    int Close(uint64_t handle);
    int CheckHandle(uint64_t handle);
    BAPI_RC CleanupContext(uint64_t handle);
    int RegisterPasswordChanger(BAPI_RC (*changer)(SAP_PASS_RC, char*, int));

    // Server release and kernel release of an open connection.
    int GetServerParameters(uint64_t handle, CBapiString* release, CBapiString* kernel);
    // System information over a temporary connection. Outputs, each optional, with their sizes:
    // 1 (always "", 1 byte), integer type (4), float type (4), time zone (7), database system (11),
    // operating system (11), 7 (always "", 1), system release (5), kernel release (5), protocol and
    // character type as "proto,chartype" (9).
    int GetServerInfo(char* connectString, char* pszInfo1, char* pszIntType, char* pszFloatType, char* pszTimeZone,
                      char* pszDbSystem, char* pszOpSystem, char* pszInfo7, char* pszRelease, char* pszKernel,
                      char* pszProtocol);
    int GetServerInfo(CBapiLogonStruct* logon, char* pszInfo1, char* pszIntType, char* pszFloatType, char* pszTimeZone,
                      char* pszDbSystem, char* pszOpSystem, char* pszInfo7, char* pszRelease, char* pszKernel,
                      char* pszProtocol);
    // Fetches an SSO ticket over a temporary connection into ticket (RFC_TICKET_BUFFER_SIZE bytes).
    // Non-zero (the closed temporary handle) when a ticket was written.
    uint64_t GetSSOTicket(char* connectString, char* ticket, int* ok);
    uint64_t GetSSOTicket(CBapiLogonStruct* logon, char* ticket, int* ok);
    // Logon data of the connection's user; buffers of 33, 4, 9, 13 and 4 bytes.
    int GetLogonParameter(uint64_t handle, char* host, char* instId, char* sysId, char* user, char* client);
    // Language settings (buffers of 3 bytes); message receives a note (22 bytes) when the system
    // returned any.
    int GetLanguageID(uint64_t handle, int validate, char* applServer, char* userLogin, char* current, char* consistent,
                      char* message);
    // A new buffer with the item's data, released with FreeInfo.
    int GetInfo(uint64_t handle, CBapiInfo item, void** data, unsigned* size, unsigned reserved);
    int FreeInfo(void* data);

    // Code pages of a connection.
    int SetCodePage(uint64_t handle, char* codePage);
    int GetCodePage(uint64_t handle, char* codePage);
    int GetCodePagesInfo(uint64_t handle, char* partnerCodePage, char* ownCodePage, char* wireCodePage,
                         char* conversion, int* ownBytesPerChar, int* partnerBytesPerChar);
    // 1 for a Unicode partner, 0 for another, -1 when it cannot be told. pszUnused is not read.
    int IsUnicodeServer(uint64_t handle, char* pszUnused, int* partnerBytesPerChar);
    // Charset name of a SAP code page, or NULL.
    const char* ConvertCodePage(const char* codePage);

private:
    CBapiDatabase();
    virtual ~CBapiDatabase();
    CBapiDatabase(const CBapiDatabase&) = delete;
    CBapiDatabase& operator=(const CBapiDatabase&) = delete;

    void SetupConnectInfo(CBapiLogonStruct* logon);
    int CreateConnectionStr(char* buffer, int size, CBapiLogonStruct* logon, int requestTicket, char* ticket);

    // Open(logon, ticket) with the manager's lock held.
    uint64_t OpenLogon(CBapiLogonStruct* logon, char* ticket, char* buffer, int size);
    int QueryServerInfo(RFC_HANDLE hRfc, char* pszInfo1, char* pszIntType, char* pszFloatType, char* pszTimeZone,
                        char* pszDbSystem, char* pszOpSystem, char* pszInfo7, char* pszRelease, char* pszKernel,
                        char* pszProtocol);
    uint64_t FetchTicket(RFC_HANDLE hRfc, CBapiLogonStruct* logon, char* ticket, int* ok);

    // Tests reach the private preparation of logon records through this class.
    friend class CBapiDatabaseTestAccess;

    WQFThreadCriticalSection m_critSect;
    // Written by RegisterPasswordChanger, read by the opens of any thread.
    std::atomic<int> m_bPasswordChanger;

    static CBapiDatabase* m_theDB;
};

#endif  // VORLINKEX_CBAPIDB_H
