// One remote function module bound to one RFC connection: its interface description, its parameter
// objects, the call itself, and the interface cache file and dump.
#ifndef VORLINKEX_CBAPIFUNC_H
#define VORLINKEX_CBAPIFUNC_H

#include <atomic>
#include <cstdint>

#include <rfc/rfc.h>
#include <wqf/WQFSmartPointer.h>
#include <wqf/WQFThread.h>

#include <vorlinkex/cbapicatalog.h>
#include <vorlinkex/cbapicomp.h>
#include <vorlinkex/cbapiimex.h>
#include <vorlinkex/cbapireturn.h>
#include <vorlinkex/cbapistrn.h>
#include <vorlinkex/cbapitable.h>
#include <vorlinkex/vorlinkex_export.h>

class VORLINKEX_API CBapiFunction {
public:
    // Catalogue constructor: builds the parameters from the given descriptions. The description
    // arrays must outlive the object; the field descriptions are copied before they are laid out.
    CBapiFunction(uint64_t hConnection, const char* name, const SParameter* sParams, unsigned nSParams,
                  const CParameter* cParams, unsigned nCParams, const BAPIFIELDINFO* fields, FunctionType type);
    // Discovery constructor: asks the partner system for the interface of the function module name.
    CBapiFunction(uint64_t hConnection, const char* name);
    virtual ~CBapiFunction();

    CBapiFunction(const CBapiFunction&) = delete;
    CBapiFunction& operator=(const CBapiFunction&) = delete;

    // The smart pointer's contract; the count is guarded by the object's lock.
    virtual int addReference();
    virtual int removeReference();
    virtual void cleanup();

    FunctionType GetFunctionType() const { return m_eFunctionType; }
    int SetConnection(uint64_t hConnection, int);
    uint64_t GetConnection() const { return m_hConnection; }
    // Only 1 cancels; may be called from another thread while CallReceive runs. Never reset.
    int SetCancelRequest(int nRequest);

    int AddImportParam(WQFSmartPointer<CBapiImpExp> param);
    int AddExportParam(WQFSmartPointer<CBapiImpExp> param);
    int AddTableParam(WQFSmartPointer<CBapiTable> table);

    WQFSmartPointer<CBapiImpExp> GetImportParam(const char* strParamName);
    WQFSmartPointer<CBapiImpExp> GetExportParam(const char* strParamName);
    WQFSmartPointer<CBapiTable> GetTableParam(const char* strTableName);
    // The string the RFC library allocated for a STRING export during the last call, or null.
    unsigned char* GetStringParam(const char* strParamName);
    WQFSmartPointer<CBapiReturn> GetFunctionReturnValue() const;

    // Sends the call, waits for the reply and receives it. 1 whenever it returns; every failure is
    // thrown. exception receives the name of an ABAP exception the function module raised.
    int CallReceive(char*& exception, int allImports);

    // The interface cache file "<name>.bpc" beside the trace file; fileName null uses the function name.
    int SaveParamData(const char* fileName, unsigned int);
    int LoadParamData(const char* fileName, unsigned int);
    // Writes the interface description as text initialisers.
    int FunctionDump(const char* path);

    // Never null; "" for an object without a name.
    const char* GetFunctionName() const
    {
        const char* name = m_functionName.Cstr();
        return name != NULL ? name : "";
    }
    int GetImportCount() const { return static_cast<int>(m_imports.Size()); }
    int GetExportCount() const { return static_cast<int>(m_exports.Size()); }
    int GetTableCount() const { return static_cast<int>(m_tables.Size()); }
    int GetSParamCount() const { return m_nSParams; }
    int GetCParamCount() const { return m_nCParams; }
    int GetFieldCount() const { return m_nFields; }
    int GetExceptionCount() const { return m_nExceptions; }
    // The description arrays (GetFields is null for a catalogue object).
    const SParameter* GetSParams() const { return m_pSParams; }
    const CParameter* GetCParams() const { return m_pCParams; }
    const BAPIFIELDINFO* GetFields() const { return m_pFields; }

    // Running number of the remote calls made by discovery (counted at trace level 200 or more).
    static unsigned GetIntBAPIcalls();

protected:
    int SetUpImports(int allImports);
    int SetUpExports();
    int SetUpTables();
    int ExtractTables();

private:
    void InitMembers(uint64_t hConnection, const char* name);
    void BuildParameters(const BAPIFIELDINFO* fields, bool bDiscovered);
    void DiscoverInterface();
    void ReleaseDescriptions();

    const SParameter* m_pSParams;
    const CParameter* m_pCParams;
    BAPIFIELDINFO* m_pFields;
    int m_nSParams;
    int m_nCParams;
    int m_nExceptions;
    int m_nFields;
    FunctionType m_eFunctionType;
    CBapiString m_functionName;
    uint64_t m_hConnection;
    std::atomic<int> m_nCancelRequest;
    uint64_t m_nCalls;
    double m_dCallTime;     // msec
    double m_dReceiveTime;  // msec
    uint64_t m_nErrors;
    WQFSmartPointer<CBapiReturn> m_pReturn;
    CBapiList<WQFSmartPointer<CBapiImpExp>> m_exports;
    CBapiList<WQFSmartPointer<CBapiImpExp>> m_imports;
    CBapiList<WQFSmartPointer<CBapiTable>> m_tables;
    RFC_PARAMETER* m_pImportRecords;
    RFC_PARAMETER* m_pExportRecords;
    RFC_TABLE* m_pTableRecords;
    int m_bImportsChanged;
    int m_bExportsChanged;
    int m_bTablesChanged;
    WQFThreadCriticalSection m_lock;
    unsigned m_nRefCount;
    // Which description arrays this object allocated (discovery, a loaded cache file) and must free;
    // the compiled-in arrays of the catalogue are only pointed to.
    int m_bOwnsSParams;
    int m_bOwnsCParams;

    static std::atomic<unsigned> m_nIntBAPIcalls;
};

// Builds the catalogue function of type on the connection; throws "Unknown BAPI ID Requested!" for a
// value outside 1 to 47.
VORLINKEX_API WQFSmartPointer<CBapiFunction> CreateFunctionClassFactory(FunctionType type, uint64_t hConnection);

#endif  // VORLINKEX_CBAPIFUNC_H
