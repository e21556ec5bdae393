// CBapiBClass: the base of the ready-made helper classes for native callers. An object is bound to one
// connection; it builds function objects, sets and reads their parameters by name, cancels a running
// call, cuts long texts into table rows and runs a few generic function modules.
#ifndef VORLINKEX_CBAPIBCLASS_H
#define VORLINKEX_CBAPIBCLASS_H

#include <cstdint>
#include <string>

#include <wqf/WQFSmartPointer.h>
#include <wqf/WQFThread.h>

#include <vorlinkex/cbapicatalog.h>
#include <vorlinkex/cbapidata.h>
#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapireturn.h>
#include <vorlinkex/cbapistrc.h>
#include <vorlinkex/cbapistrn.h>
#include <vorlinkex/cbapitable.h>
#include <vorlinkex/vorlinkex_export.h>

// Every operation that takes a function object holds one reference to it for its duration; every
// function object, table or structure returned carries one reference for the caller. A ready-made call
// returns its function object after the call has completed, and lets the CBapiException of a failed
// call, an ABAP exception or a cancellation pass to its caller.
class VORLINKEX_API CBapiBClass {
public:
    explicit CBapiBClass(uint64_t hConnection);
    virtual ~CBapiBClass();

    CBapiBClass(const CBapiBClass&) = delete;
    CBapiBClass& operator=(const CBapiBClass&) = delete;

    // 0 returns 0 and keeps everything; otherwise rebinds, reads code page and Unicode flag again.
    int SetConnection(uint64_t hConnection);
    uint64_t GetConnection() const { return m_hConnection; }

    // Scalar imports and exports by name; 1 when done, 0 (and a trace block) otherwise. The int
    // shortcuts take only 4-byte integer parameters.
    int SetImportParameter(WQFSmartPointer<CBapiFunction> pFunction, const char* name, const char* value);
    int SetImportIntParam(WQFSmartPointer<CBapiFunction> pFunction, const char* name, int value);
    // value must hold the export's text and its terminator.
    int GetExportParameter(WQFSmartPointer<CBapiFunction> pFunction, const char* name, char* value);
    int GetExportIntParam(WQFSmartPointer<CBapiFunction> pFunction, const char* name, int* value);
    WQFSmartPointer<CBapiStruct> GetExportStruct(WQFSmartPointer<CBapiFunction> pFunction, const char* name);
    WQFSmartPointer<CBapiTable> GetTableParameter(WQFSmartPointer<CBapiFunction> pFunction, const char* name);
    // Fills the table with text cut into rows of at most pieceLength characters, breaking before blanks.
    int SetTableImportParameter(WQFSmartPointer<CBapiFunction> pFunction, const char* table, const char* column,
                                const char* text, int pieceLength);
    WQFSmartPointer<CBapiReturn> GetReturnParameter(WQFSmartPointer<CBapiFunction> pFunction);
    // The string of a STRING export after the call, or NULL; ClearParam gives it back to the runtime.
    const char* GetStreamParameter(WQFSmartPointer<CBapiFunction> pFunction, const char* name);
    int ClearParam(WQFSmartPointer<CBapiFunction> pFunction, const char* name);
    // 1 when the function object exists; value is not written.
    int GetExceptionParameter(WQFSmartPointer<CBapiFunction> pFunction, const char* name, char* value);
    // Asks a call running on another thread to stop; 0 only for an empty pointer.
    int Cancel(WQFSmartPointer<CBapiFunction> pFunction);

    WQFSmartPointer<CBapiFunction> GetActiveUser();
    WQFSmartPointer<CBapiFunction> GetSPList(int withTimeZone);
    WQFSmartPointer<CBapiFunction> GetNoteList(int withTimeZone);

protected:
    WQFSmartPointer<CBapiFunction> GetFunction(FunctionType type);
    WQFSmartPointer<CBapiFunction> GetDynFunction(const char* name);

    int SetParam(WQFSmartPointer<CBapiFunction> pFunction, const char* name, const char* value);
    int GetParam(WQFSmartPointer<CBapiFunction> pFunction, const char* name, char* value);

    // The tokeniser: ResetParser starts on text (not copied), GetNextElem hands out the next element
    // and returns its number from 1, or -1 when the text is exhausted.
    int ResetParser(char* text);
    int GetNextElem(char* element, int maxLength, char* separators);

    WQFSmartPointer<CBapiFunction> ClearBWCache();

    // The steps every ready-made call shares. ObtainDynFunction builds a function by discovery for
    // the method; a text thrown by discovery is traced and raised as CBapiException: external (kind 2,
    // with the module's name) when nFailureId is 0, otherwise the internal one of that id. The result is
    // bound to the connection. CallFunction runs it.
    WQFSmartPointer<CBapiFunction> ObtainDynFunction(const char* fmName, const char* method,
                                                     unsigned long nFailureId = 0);
    WQFSmartPointer<CBapiFunction> ObtainFunction(FunctionType type);
    void CallFunction(const WQFSmartPointer<CBapiFunction>& pFunction);
    // The method-entry block at trace level 10 or more.
    static void TraceMethodEntry(const char* method, const char* file, int line);
    // The info block of a ready-made call at trace level 11 or more.
    static void TraceServiceInfo(const char* text, const char* file, int line);
    // "X" for 1, " " for anything else: how flags travel.
    static const char* FlagText(int flag) { return flag == 1 ? "X" : " "; }
    // text, or its default when text is null.
    static const char* TextOr(const char* text, const char* fallback) { return text != NULL ? text : fallback; }
    // The code page as the partner reported it.
    const char* GetCodePageText() const { return m_szCodePage; }
    int IsUnicode() const { return m_bUnicode; }

    // Cells of a table row through a view of their own; a column that does not lie inside the row is
    // refused. CellText gives "" for a row or column that does not exist.
    static bool CellView(CBapiTable& table, void* pRow, const BAPIFIELDINFO* pInfo, CBapiData& cell);
    static void SetCellText(CBapiTable& table, void* pRow, const BAPIFIELDINFO* pInfo, const char* text);
    static std::string CellText(CBapiTable& table, unsigned nRow, int nColumn);

public:
    struct CorrectionList;

private:
    WQFSmartPointer<CBapiFunction> GetCorrectionList(const CorrectionList& list, int withTimeZone);

    WQFThreadCriticalSection m_lock;  // held by Cancel
    int m_bUnicode;
    uint64_t m_hConnection;
    char m_szCodePage[5];
    char* m_pParserPos;  // not owned
    int m_nElemCount;
};

#endif  // VORLINKEX_CBAPIBCLASS_H
