// The function object: construction from compiled-in descriptions, the parameter registry, the RFC
// record arrays, reference counting and destruction.
#include <vorlinkex/cbapifunc.h>

#include <cstring>
#include <new>

#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapicore.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapistrc.h>
#include <vorlinkex/cbapitrace.h>

#include "cbapifunc_trace.h"

using cbapifunc::Trace;
using cbapifunc::TraceAt;
using cbapifunc::TraceLevel;

// One counter for all function objects in the process; being atomic, it can be read from any
// thread without m_lock.
std::atomic<unsigned> CBapiFunction::m_nIntBAPIcalls(0);

unsigned CBapiFunction::GetIntBAPIcalls()
{
    return m_nIntBAPIcalls.load();
}

// Gives the raw members defined values before a constructor does anything that can fail. The
// pointers must be NULL, since ReleaseDescriptions and the SetUp functions pass them to delete[],
// and the three changed flags start at 1 so that the first set-up allocates its record array.
void CBapiFunction::InitMembers(uint64_t hConnection, const char* name)
{
    m_pSParams = NULL;
    m_pCParams = NULL;
    m_pFields = NULL;
    m_nSParams = 0;
    m_nCParams = 0;
    m_nExceptions = 0;
    m_nFields = 0;
    m_eFunctionType = static_cast<FunctionType>(0);
    m_hConnection = hConnection;
    m_nCancelRequest.store(0);
    m_nCalls = 0;
    m_dCallTime = 0.0;
    m_dReceiveTime = 0.0;
    m_nErrors = 0;
    m_pImportRecords = NULL;
    m_pExportRecords = NULL;
    m_pTableRecords = NULL;
    m_bImportsChanged = 1;
    m_bExportsChanged = 1;
    m_bTablesChanged = 1;
    // The object starts with no references; the first addReference makes it 1, and removeReference
    // deletes the object when the count returns to 0.
    m_nRefCount = 0;
    // Ownership starts switched off, so arrays that a constructor merely points to are left alone
    // at destruction; LoadParamData sets the flags for the arrays it allocated.
    m_bOwnsSParams = 0;
    m_bOwnsCParams = 0;
    CBapiCore::GetInstance();
    // Later code, such as the function builder trace in the constructor, uses the trace object
    // without a NULL check, so one is created here if there is none.
    if (CBapiTrace::GetInstance() == NULL)
        CBapiTrace::CreateInstance();
    if (name != NULL)
        m_functionName = name;
}

// Builds a function from description arrays that stay with the caller: only the pointers are
// stored, so the arrays must outlive the object. m_pFields and m_nFields stay empty, because the
// field array is passed on to BuildParameters and not kept.
CBapiFunction::CBapiFunction(uint64_t hConnection, const char* name, const SParameter* sParams, unsigned nSParams,
                             const CParameter* cParams, unsigned nCParams, const BAPIFIELDINFO* fields,
                             FunctionType type)
{
    InitMembers(hConnection, name);
    m_pSParams = sParams;
    m_pCParams = cParams;
    m_nSParams = static_cast<int>(nSParams);
    m_nCParams = static_cast<int>(nCParams);
    m_eFunctionType = type;

    BuildParameters(fields, false);

    // The return object starts without a structure; GetFunctionReturnValue attaches the RETURN
    // export when it is asked for.
    CBapiReturn* pReturn = new (std::nothrow) CBapiReturn(WQFSmartPointer<CBapiStruct>());
    if (pReturn == NULL) {
        CBAPIFUNC_ERROR("CBapiFunction::CBapiFunction", "Parameter Failure!");
        throw "Parameter Failure!";
    }
    m_pReturn = pReturn;

    if (TraceLevel() >= 9999) {
        CBapiTrace* pTrace = Trace();
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Info: Function Builder", 0);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
        pTrace->WriteFormat(4, "Function      : %s", GetFunctionName());
        pTrace->WriteFormat(4, "Import Params : %d", GetImportCount());
        pTrace->WriteFormat(4, "Export Params : %d", GetExportCount());
        pTrace->WriteFormat(4, "Tables        : %d", GetTableCount());
    }
}

// Creates the parameter objects of the description arrays. Discovered interfaces differ from the
// catalogue in a few rules (auto-delete only for exactly 1, structures not cleared, STRING values left
// alone, allocation failures reported as such).
void CBapiFunction::BuildParameters(const BAPIFIELDINFO* fields, bool bDiscovered)
{
    // Failures leave this method as string literals, so a caller has to catch const char*.
    // Parameters added before the failure stay in the lists.
    const char* kCreateFailure = bDiscovered ? "Memory Allocation Failure!" : "Parameter Failure!";

    if (m_pSParams != NULL && m_nSParams != 0) {
        for (int i = 0; i < m_nSParams; ++i) {
            const SParameter& sp = m_pSParams[i];
            CBapiSimple* pSimple =
                new (std::nothrow) CBapiSimple(sp.name, sp.nType, static_cast<int>(sp.nLength), 0, 0);
            if (pSimple == NULL) {
                CBAPIFUNC_ERROR("CBapiFunction::CBapiFunction", "Parameter Failure!");
                throw kCreateFailure;
            }
            // The smart pointer takes the object over at once, so a failed registration below does
            // not leak it.
            WQFSmartPointer<CBapiImpExp> param(pSimple);
            if (sp.nType == BTYPE_INT || sp.nType == BTYPE_INT2 || sp.nType == BTYPE_INT1)
                pSimple->Value() = 0;
            else if (!(bDiscovered && sp.nType == BTYPE_STRING))
                pSimple->Value() = "";
            // Direction 0 is an import and every other value an export; simple parameters and
            // structures share this rule.
            int added = sp.nDirection == 0 ? AddImportParam(param) : AddExportParam(param);
            if (added == 0)
                throw "Import/Export Failure!";
        }
    }

    // Without field descriptions no table or structure is built, even when m_pCParams has entries;
    // the simple parameters are already registered by now.
    if (m_pCParams == NULL || fields == NULL || m_nCParams == 0)
        return;

    // Laying out writes the computed offsets back. A discovered interface owns its descriptions and
    // keeps them laid out; shared descriptions (the catalogue's) are laid out on a private copy, so
    // that threads may build functions of one type at once. A description of a kind other than
    // table or structure builds nothing, but its fields still hold their place in the array.
    unsigned nIndex = 0;
    for (int i = 0; i < m_nCParams; ++i) {
        const CParameter& cp = m_pCParams[i];
        // The field array is one run for all complex parameters, and nIndex is where this one's
        // part begins. The NULL test above looks at fields, but a discovered interface is laid out
        // through m_pFields, so there both have to describe the same fields.
        BAPIFIELDINFO* pOwnFields = bDiscovered ? m_pFields + nIndex : NULL;
        const BAPIFIELDINFO* pSharedFields = fields + nIndex;
        if (cp.nKind == 0) {
            // For a table the direction only sets the auto-delete mark, since tables of either
            // direction go into m_tables. A direction of 2 gives 1 for a catalogue table and 0 for
            // a discovered one; a direction of 1 gives 1 for both.
            int bAutoDelete = bDiscovered ? (cp.nDirection == 1) : (cp.nDirection != 0);
            CBapiTable* pTable = new (std::nothrow) CBapiTable(cp.name, static_cast<int>(cp.nLength), bAutoDelete);
            if (pTable == NULL) {
                CBAPIFUNC_ERROR("CBapiFunction::CBapiFunction", "Parameter Failure!");
                throw kCreateFailure;
            }
            WQFSmartPointer<CBapiTable> table(pTable);
            if (pOwnFields != NULL)
                pTable->AddFieldInfo(pOwnFields, static_cast<int>(cp.nFieldCount));
            else
                pTable->AddFieldInfo(pSharedFields, static_cast<int>(cp.nFieldCount));
            pTable->Create(0);
            if (AddTableParam(table) == 0)
                throw "Internal Table Failure!";
        } else if (cp.nKind == 1) {
            CBapiStruct* pStruct = new (std::nothrow) CBapiStruct(cp.name, cp.nLength, 0, NULL);
            if (pStruct == NULL) {
                CBAPIFUNC_ERROR("CBapiFunction::CBapiFunction", "Parameter Failure!");
                throw kCreateFailure;
            }
            WQFSmartPointer<CBapiImpExp> param(pStruct);
            if (pOwnFields != NULL)
                pStruct->AddFieldInfo(pOwnFields, static_cast<int>(cp.nFieldCount));
            else
                pStruct->AddFieldInfo(pSharedFields, static_cast<int>(cp.nFieldCount));
            if (!bDiscovered)
                pStruct->Clear();
            int added = cp.nDirection == 0 ? AddImportParam(param) : AddExportParam(param);
            if (added == 0)
                throw "Import/Export Failure!";
        }
        // This step must not be skipped for a description that builds nothing, or the later ones
        // would get the wrong fields. With field counts 3, 5 and 2 the parts start at 0, 3 and 8.
        nIndex += cp.nFieldCount;
    }
}

// Reports the call statistics, then lets go of the parameters, the record arrays and finally the
// descriptions. The descriptions go last because owned field arrays were handed to the tables and
// structures when they were built.
CBapiFunction::~CBapiFunction()
{
    CBapiTrace* pTrace = Trace();
    if (pTrace != NULL && pTrace->GetTraceLevel() >= 1) {
        if (pTrace->GetTraceLevel() >= 100) {
            pTrace->WriteNewLines(2);
            pTrace->WriteText(0, ">>> Debug info : CBapiFunction destructor", 0);
            pTrace->WriteFormat(4, "Function       : %s", GetFunctionName());
            pTrace->WriteFormat(4, "Function calls : %d (only detected with bapiTimeKeeperLevel > 1)",
                                static_cast<int>(m_nCalls));
            pTrace->WriteLocation(4, __FILE__, __LINE__);
        }
        CBapiCore* pCore = CBapiCore::GetInstance();
        // Statistics need a time keeper level above 1 and a call count other than 0. Level 2 only
        // adds the figures to the trace's statistic; from level 3 on it is also written out each
        // time a function object with calls is destroyed.
        if (pCore != NULL && pCore->GetTimeKeeperLevel() > 1 && m_nCalls != 0) {
            pTrace->AddCallStatistic(GetFunctionName(), m_nCalls, m_dCallTime, m_dReceiveTime, m_nErrors);
            if (pCore->GetTimeKeeperLevel() > 2)
                pTrace->WriteCallStatistic();
        }
    }

    // The return object may still hold an export structure from GetFunctionReturnValue, so it goes
    // before the export list.
    m_pReturn.reset();
    m_imports.Clear();
    m_exports.Clear();
    m_tables.Clear();

    delete[] m_pImportRecords;
    delete[] m_pExportRecords;
    delete[] m_pTableRecords;
    m_pImportRecords = NULL;
    m_pExportRecords = NULL;
    m_pTableRecords = NULL;

    if (m_eFunctionType == 0 && TraceLevel() == 9999) {
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Info: Remove dyn. parameters", 0);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
        pTrace->WriteFormat(4, "Function: %s", GetFunctionName());
    }
    ReleaseDescriptions();
}

// Frees the description arrays this object allocated; compiled-in ones are only forgotten.
void CBapiFunction::ReleaseDescriptions()
{
    // Each owned name is an array of its own, so the names go before the array that points to
    // them. The counts serve as loop bounds and must still match the arrays at this point.
    if (m_bOwnsSParams && m_pSParams != NULL) {
        for (int i = 0; i < m_nSParams; ++i)
            delete[] m_pSParams[i].name;
        delete[] m_pSParams;
    }
    if (m_bOwnsCParams && m_pCParams != NULL) {
        for (int i = 0; i < m_nCParams; ++i)
            delete[] m_pCParams[i].name;
        delete[] m_pCParams;
    }
    // The field array has no ownership flag, so m_pFields must only ever point to an array the
    // object owns; for compiled-in fields it stays NULL, and delete[] on NULL does nothing.
    delete[] m_pFields;
    // With pointers and flags cleared, a repeated call frees nothing twice. The counts keep their
    // old values, so a caller that goes on using the object, as LoadParamData does, must set them
    // together with the new arrays.
    m_pSParams = NULL;
    m_pCParams = NULL;
    m_pFields = NULL;
    m_bOwnsSParams = 0;
    m_bOwnsCParams = 0;
}

int CBapiFunction::addReference()
{
    // The result is read under the same lock as the increment, so it is the value this call
    // produced.
    WQFThreadGuard guard(m_lock);
    return static_cast<int>(++m_nRefCount);
}

int CBapiFunction::removeReference()
{
    // The count is copied under the lock and tested after the lock is released. cleanup deletes
    // the object and m_lock with it, so the guard has to be gone first. Testing the copy also
    // means that only the call that reached 0 deletes.
    unsigned nCount;
    {
        WQFThreadGuard guard(m_lock);
        nCount = --m_nRefCount;
    }
    if (nCount == 0)
        cleanup();
    return static_cast<int>(nCount);
}

void CBapiFunction::cleanup()
{
    delete this;
}

// Returns 0 and keeps the current handle when given 0. The second argument is not used.
int CBapiFunction::SetConnection(uint64_t hConnection, int)
{
    if (hConnection == 0)
        return 0;
    m_hConnection = hConnection;
    return 1;
}

int CBapiFunction::SetCancelRequest(int nRequest)
{
    // The flag is stored before the wake-up, so that the woken call finds it set; in the other
    // order it could look, see nothing and wait again. A value other than 1 is only stored, and 0
    // brings back the starting state.
    m_nCancelRequest.store(nRequest);
    // A call waiting for its reply sees the request at once instead of after its pause.
    if (nRequest == 1 && m_hConnection != 0)
        (void)RfcWakeListen(static_cast<RFC_HANDLE>(m_hConnection));
    return 1;
}

namespace {

// The shared body of the three registry additions.
template <class T>
int AddToList(CBapiList<WQFSmartPointer<T>>& list, const WQFSmartPointer<T>& param, const char* paramName,
              const char* functionName, const char* infoHeader, const char* errorHeader, const char* failureLine,
              int& bChanged)
{
    // bChanged is the object's own flag for this list and is raised only after the list has grown;
    // the matching SetUp function then allocates a record array of the new size. A failed PushBack
    // leaves flag and records as they were.
    if (list.PushBack(param)) {
        if (TraceLevel() == 9999) {
            CBapiTrace* pTrace = Trace();
            pTrace->WriteNewLines(2);
            pTrace->WriteText(0, infoHeader, 0);
            pTrace->WriteFormat(4, "Parameter '%s' added to '%s'", paramName, functionName);
            pTrace->WriteLocation(4, __FILE__, __LINE__);
        }
        bChanged = 1;
        return 1;
    }
    if (TraceAt(1)) {
        CBapiTrace* pTrace = Trace();
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, errorHeader, 0);
        pTrace->WriteFormat(4, "Function : %s", functionName);
        // failureLine is itself the format, so it must contain exactly one %s, for the parameter
        // name.
        pTrace->WriteFormat(4, failureLine, paramName);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    }
    return 0;
}

// Puts an empty text in place of a missing name, because the result is printed with %s, where NULL
// is not allowed.
const char* NameOf(const char* name)
{
    return name != NULL ? name : "";
}

}  // namespace

// Appends an import; the list order is also the order of the records SetUpImports fills. Names are
// not checked for duplicates, and of two with the same name GetImportParam finds the first.
int CBapiFunction::AddImportParam(WQFSmartPointer<CBapiImpExp> param)
{
    WQF_ASSERT(param.get() != NULL);
    return AddToList(m_imports, param, NameOf(param->GetParamName()), GetFunctionName(), ">>> Info: AddImportParam",
                     ">>> Error: AddImportParam", "Couldn't add parameter %s to parameter list !", m_bImportsChanged);
}

int CBapiFunction::AddExportParam(WQFSmartPointer<CBapiImpExp> param)
{
    WQF_ASSERT(param.get() != NULL);
    return AddToList(m_exports, param, NameOf(param->GetParamName()), GetFunctionName(), ">>> Info: AddExportParam",
                     ">>> Error: AddExportParam", "Couldn't add parameter %s to parameter list !", m_bExportsChanged);
}

int CBapiFunction::AddTableParam(WQFSmartPointer<CBapiTable> table)
{
    WQF_ASSERT(table.get() != NULL);
    return AddToList(m_tables, table, NameOf(table->GetParamName()), GetFunctionName(), ">>> Info: AddTableParam",
                     ">>> Error: AddTableParam", "Couldn't add parameter %s to table list !", m_bTablesChanged);
}

// Compares names exactly, including case, from the front of the list. A nameless import met before
// the match throws, whereas GetExportParam passes over such a parameter. A name that is not found
// gives an empty pointer and no trace entry.
WQFSmartPointer<CBapiImpExp> CBapiFunction::GetImportParam(const char* strParamName)
{
    WQF_ASSERT(strParamName != NULL);
    for (CBapiListIter<WQFSmartPointer<CBapiImpExp>> it(m_imports); !it.IsEnd(); it.Next()) {
        WQFSmartPointer<CBapiImpExp> param = it.Current();
        const char* name = param->GetParamName();
        if (name == NULL) {
            CBAPIFUNC_DEBUG("CBapiFunction::GetImportParam", "Problems with Import, Export!");
            throw "Import/Export Failure!";
        }
        if (std::strcmp(name, strParamName) == 0)
            return param;
    }
    return WQFSmartPointer<CBapiImpExp>();
}

WQFSmartPointer<CBapiImpExp> CBapiFunction::GetExportParam(const char* strParamName)
{
    WQF_ASSERT(strParamName != NULL);
    for (CBapiListIter<WQFSmartPointer<CBapiImpExp>> it(m_exports); !it.IsEnd(); it.Next()) {
        WQFSmartPointer<CBapiImpExp> param = it.Current();
        const char* name = param->GetParamName();
        if (name != NULL && std::strcmp(name, strParamName) == 0)
            return param;
    }
    if (TraceAt(10)) {
        CBapiTrace* pTrace = Trace();
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Error: CBapiFunction::GetExportParam", 0);
        pTrace->WriteFormat(4, "Parameter '%s' not found !", strParamName);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    }
    return WQFSmartPointer<CBapiImpExp>();
}

// Searches the exports, not the imports. NULL means either that no export has the name, which can
// be traced, or that the export holds no string. SetUpExports releases the strings, so the result
// must be used before the next set-up.
unsigned char* CBapiFunction::GetStringParam(const char* strParamName)
{
    WQF_ASSERT(strParamName != NULL);
    for (CBapiListIter<WQFSmartPointer<CBapiImpExp>> it(m_exports); !it.IsEnd(); it.Next()) {
        WQFSmartPointer<CBapiImpExp> param = it.Current();
        const char* name = param->GetParamName();
        if (name != NULL && std::strcmp(name, strParamName) == 0)
            return param->GetStringValue();
    }
    if (TraceAt(10)) {
        CBapiTrace* pTrace = Trace();
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Error: CBapiFunction::GetStringParam", 0);
        pTrace->WriteFormat(4, "Parameter '%s' not found !", strParamName);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    }
    return NULL;
}

WQFSmartPointer<CBapiTable> CBapiFunction::GetTableParam(const char* strTableName)
{
    WQF_ASSERT(strTableName != NULL);
    for (CBapiListIter<WQFSmartPointer<CBapiTable>> it(m_tables); !it.IsEnd(); it.Next()) {
        WQFSmartPointer<CBapiTable> table = it.Current();
        const char* temp = table->GetParamName();
        WQF_ASSERT(temp != NULL);
        if (std::strcmp(temp, strTableName) == 0)
            return table;
    }
    return WQFSmartPointer<CBapiTable>();
}

// Finds the export named RETURN and attaches it to the one m_pReturn object. Callers share that
// object, so the result is not a snapshot of one particular call.
WQFSmartPointer<CBapiReturn> CBapiFunction::GetFunctionReturnValue() const
{
    for (CBapiListIter<WQFSmartPointer<CBapiImpExp>> it(
             const_cast<CBapiList<WQFSmartPointer<CBapiImpExp>>&>(m_exports));
         !it.IsEnd(); it.Next()) {
        WQFSmartPointer<CBapiImpExp> param = it.Current();
        const char* name = param->GetParamName();
        if (name == NULL || std::strcmp(name, "RETURN") != 0)
            continue;
        // The cast below is only valid for a structure, so a simple parameter called RETURN ends
        // the search and is reported like a missing one.
        if (param->IsSimpleParam() != 0)
            break;
        if (!m_pReturn)
            return WQFSmartPointer<CBapiReturn>();
        m_pReturn->SetStructParam(WQFSmartPointer<CBapiStruct>(static_cast<CBapiStruct*>(param.get())));
        return m_pReturn;
    }
    CBAPIFUNC_ERROR("CBapiFunction::GetFunctionReturnValue", "Parameter Failure!");
    return WQFSmartPointer<CBapiReturn>();
}

int CBapiFunction::SetUpImports(int)
{
    // Every import is sent, whatever allImports says: each gets its record, in list order.
    if (m_bImportsChanged) {
        // The array is replaced only after an import was added; otherwise the old one is filled
        // again. The extra element holds the zeroed end record, so 3 imports take 4 records and an
        // empty list takes 1.
        delete[] m_pImportRecords;
        m_pImportRecords = new (std::nothrow) RFC_PARAMETER[m_imports.Size() + 1];
        // On failure the member is NULL and the changed flag still 1, so a later call allocates
        // again instead of using a freed array.
        if (m_pImportRecords == NULL) {
            CBAPIFUNC_ERROR("CBapiFunction::SetUpImports", "Memory Allocation Failure!");
            throw "Memory Allocation Failure!";
        }
        m_bImportsChanged = 0;
    }
    RFC_PARAMETER* pIS = m_pImportRecords;
    WQF_ASSERT(pIS != NULL);
    size_t i = 0;
    for (CBapiListIter<WQFSmartPointer<CBapiImpExp>> it(m_imports); !it.IsEnd(); it.Next(), ++i) {
        WQFSmartPointer<CBapiImpExp> param = it.Current();
        if (param->GetStringValue() != NULL) {
            if (TraceAt(100)) {
                CBapiTrace* pTrace = Trace();
                pTrace->WriteNewLines(2);
                pTrace->WriteFormat(0, ">>> Debug info (Module %s)", "CBapiFunction::SetUpImports");
                pTrace->WriteLocation(4, __FILE__, __LINE__);
                pTrace->WriteText(4, "RFC String released", 0);
            }
            param->ReleaseStringValue();
        }
        param->FillParamStruct(&pIS[i]);
    }
    // i now equals the number of imports. The zeroed record ends the list for the RFC library,
    // which is given no count.
    std::memset(&pIS[i], 0, sizeof(RFC_PARAMETER));
    return 1;
}

// Fills one record for each export in list order and a zeroed one at the end. The array is kept
// from call to call until AddExportParam raises the flag, but its records are filled anew each
// time.
int CBapiFunction::SetUpExports()
{
    if (m_bExportsChanged) {
        delete[] m_pExportRecords;
        m_pExportRecords = new (std::nothrow) RFC_PARAMETER[m_exports.Size() + 1];
        if (m_pExportRecords == NULL) {
            CBAPIFUNC_ERROR("CBapiFunction::SetUpExports", "Memory Allocation Failure!");
            throw "Memory Allocation Failure!";
        }
        m_bExportsChanged = 0;
    }
    RFC_PARAMETER* pES = m_pExportRecords;
    WQF_ASSERT(pES != NULL);
    size_t i = 0;
    for (CBapiListIter<WQFSmartPointer<CBapiImpExp>> it(m_exports); !it.IsEnd(); it.Next(), ++i) {
        WQFSmartPointer<CBapiImpExp> param = it.Current();
        // The runtime stores each reply's string over the slot without releasing what it held:
        // the last call's string goes now, or every call would leak one.
        if (param->GetStringValue() != NULL)
            param->ReleaseStringValue();
        param->FillParamStruct(&pES[i]);
    }
    std::memset(&pES[i], 0, sizeof(RFC_PARAMETER));
    return 1;
}

int CBapiFunction::SetUpTables()
{
    if (m_bTablesChanged) {
        delete[] m_pTableRecords;
        m_pTableRecords = new (std::nothrow) RFC_TABLE[m_tables.Size() + 1];
        if (m_pTableRecords == NULL) {
            CBAPIFUNC_ERROR("CBapiFunction::SetUpTables", "Memory Allocation Failure!");
            throw "Memory Allocation Failure!";
        }
        m_bTablesChanged = 0;
    }
    RFC_TABLE* pTS = m_pTableRecords;
    WQF_ASSERT(pTS != NULL);
    size_t i = 0;
    for (CBapiListIter<WQFSmartPointer<CBapiTable>> it(m_tables); !it.IsEnd(); it.Next(), ++i) {
        WQFSmartPointer<CBapiTable> table = it.Current();
        table->FillTableStruct(&pTS[i]);
        // Output tables marked auto-delete go out empty: last call's rows are not sent again.
        if (table->IsAutoDelete()) {
            // The mark was set from the direction in BuildParameters; a table without it keeps its
            // rows here.
            table->Clear();
            if (TraceLevel() == 9999) {
                CBapiTrace* pTrace = Trace();
                pTrace->WriteNewLines(2);
                pTrace->WriteText(0, ">>> Info: SetUpTables", 0);
                pTrace->WriteFormat(4, "Clear table content of %s", NameOf(table->GetParamName()));
                pTrace->WriteLocation(4, __FILE__, __LINE__);
            }
        }
    }
    std::memset(&pTS[i], 0, sizeof(RFC_TABLE));
    return 1;
}

// Passes the records back to the table objects, matched by position alone. SetUpTables must have
// run first and the table list must not have changed since, or records and tables would no longer
// line up.
int CBapiFunction::ExtractTables()
{
    RFC_TABLE* pTS = m_pTableRecords;
    WQF_ASSERT(pTS != NULL);
    size_t i = 0;
    for (CBapiListIter<WQFSmartPointer<CBapiTable>> it(m_tables); !it.IsEnd(); it.Next(), ++i)
        it.Current()->ExtractTableHandle(&pTS[i]);
    return 1;
}
