// CBapiTools: ready-made calls that read the repository and the dictionary of the partner system,
// read tables, search function modules and groups, and install and run a temporary program.
#ifndef VORLINKEX_CBAPITLS_H
#define VORLINKEX_CBAPITLS_H

#include <cstdint>

#include <wqf/WQFSmartPointer.h>

#include <vorlinkex/cbapibclass.h>
#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapitable.h>
#include <vorlinkex/vorlinkex_export.h>

// Text arguments are optional unless stated: a null argument leaves its import unset or takes the
// default named. Flags are sent as "X" for 1 and " " otherwise. The listing and output files are
// created for the owner only and replaced whole; a symbolic link in their place is refused.
class VORLINKEX_API CBapiTools : public CBapiBClass {
public:
    explicit CBapiTools(uint64_t hConnection);
    ~CBapiTools() override;

    WQFSmartPointer<CBapiFunction> SearchTables(const char* activationType, const char* language,
                                                const char* tableName);
    WQFSmartPointer<CBapiFunction> GetRFCNameTable(const char* tableName);
    WQFSmartPointer<CBapiFunction> GetRFCTableEntries(const char* tableName, int bypassBuffer, int maxEntries,
                                                      const char* fromKey, const char* toKey, const char* genKey);
    // Defaults: language "E", buffered "*".
    WQFSmartPointer<CBapiFunction> GetCompReleases(const char* language, const char* buffered);
    // Default language "D".
    WQFSmartPointer<CBapiFunction> GetFuncInterface(const char* functionName, const char* language,
                                                    int noneUnicodeLength);
    WQFSmartPointer<CBapiFunction> GetStrucDefinition(const char* structureName);
    WQFSmartPointer<CBapiFunction> GetUCStrucDefinition(const char* structureName, const char* allowHalfDeep,
                                                        const char* skipUtf16Info, const char* skipUcs4Info);
    WQFSmartPointer<CBapiFunction> GetFuncDocu(const char* functionName, const char* language);
    WQFSmartPointer<CBapiFunction> GetCurrencyList();
    WQFSmartPointer<CBapiFunction> GetCurrencyDec(const char* currency);
    // Dumps the table E_T_LANGU into the trace at level 10 or more.
    WQFSmartPointer<CBapiFunction> GetInstLanguages();
    // Lists FUNCTIONS into outputFile: a text table, or ";"-separated when the name ends in ".csv".
    WQFSmartPointer<CBapiFunction> SearchModule(const char* groupName, const char* functionName, const char* language,
                                                const char* outputFile);
    // Lists GROUPS into outputFile, ","-separated.
    WQFSmartPointer<CBapiFunction> SearchGroup(const char* groupName, const char* language, const char* outputFile);
    // fields: field names separated by ";"; options: the selection, cut into rows of 72 characters.
    WQFSmartPointer<CBapiFunction> GetRFCTable(const char* queryTable, const char* options, const char* delimiter,
                                               int noData, int rowCount, int rowSkips, const char* fields);
    // Installs abapCode (lines ended by CR, LF or CR LF) and runs it. errorMessage, when given, must hold
    // 51 bytes; writes receives the output table. An empty result when abapCode is null.
    WQFSmartPointer<CBapiFunction> RunABAP(const char* abapCode, const char* mode, const char* programName,
                                           char* errorMessage, WQFSmartPointer<CBapiTable>* writes,
                                           const char* outputFile, void* reserved);

    // A function object built by discovery, bound to the connection and not called.
    WQFSmartPointer<CBapiFunction> InitDynFct(const char* functionName);
    // Binds pFunction to the connection and calls it.
    void CallDynFct(WQFSmartPointer<CBapiFunction> pFunction);
    // Writes the discovered interface of functionName into fileName.
    void DumpFctParams(const char* functionName, const char* fileName);
};

#endif  // VORLINKEX_CBAPITLS_H
