// The helper classes' base: function objects by type or by name, parameter shortcuts, the tokeniser
// and the generic ready-made calls.
#include <vorlinkex/cbapibclass.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapicore.h>
#include <vorlinkex/cbapidb.h>
#include <vorlinkex/cbapiexception.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapitrace.h>

#include "cbapidatatrace.h"

namespace {

// Import parameters that carry a password or a password code word: their values never reach the trace.
bool IsSecretParameter(const char* name)
{
    // The match is exact, case included. SetImportParameter and SetParam trace the value of a
    // parameter that is not listed here, so a new secret has to be added in the spelling callers
    // use.
    static const char* const kSecrets[] = {"PASSWORD", "NEW_PASSWORD", "XBCODE", "NEW_BCODE"};
    if (name == NULL)
        return false;
    for (const char* secret : kSecrets) {
        if (std::strcmp(name, secret) == 0)
            return true;
    }
    return false;
}

// Lets a text that may be NULL go to a %s, to strcpy or into a std::string, where a null pointer
// would be undefined behaviour.
const char* TextOf(const char* text)
{
    return text != NULL ? text : "";
}

// The trace when its level is exactly nLevel; some refusals are reported only at level 1.
CBapiTrace* TraceExactly(int nLevel)
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    // A higher level gives NULL too: with the trace at 10, TraceExactly(1) yields nothing, so a
    // refusal reported through it is absent from a more detailed trace.
    return pTrace != NULL && pTrace->GetTraceLevel() == nLevel ? pTrace : NULL;
}

// ">>> Error: <method>", one detail line about the parameter, the source position.
void NamedErrorBlock(CBapiTrace* pTrace, const char* pszHeader, const char* pszDetail, const char* pszName,
                     const char* pszFile, int nLine)
{
    if (pTrace == NULL)
        return;
    pTrace->WriteNewLines(2);
    pTrace->WriteText(0, pszHeader, 0);
    // pszDetail serves as the format and must hold exactly one %s, which receives the parameter
    // name.
    pTrace->WriteFormat(4, pszDetail, TextOf(pszName));
    pTrace->WriteLocation(4, pszFile, nLine);
}

// The trace prints addresses with %X, which takes an unsigned int, so only the low 32 bits are
// kept: 0x7F1234567890 appears as 34567890. Two objects can therefore share a printed value.
unsigned LowAddress(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p) & 0xFFFFFFFFu);
}

// The scalar parameter behind a looked-up import or export, or NULL when it is none.
CBapiSimple* AsSimple(const WQFSmartPointer<CBapiImpExp>& pParam)
{
    // The flag is asked first and the cast then confirms the class; either one failing gives NULL.
    // The result is a plain pointer without ownership and lasts only while something else holds
    // the parameter.
    if (!pParam || pParam->IsSimpleParam() == 0)
        return NULL;
    return dynamic_cast<CBapiSimple*>(pParam.get());
}

// The int shortcuts move four raw bytes: only an ABAP integer has them.
bool IsFourByteInteger(const CBapiSimple* pSimple)
{
    return pSimple->GetType() == BTYPE_INT && pSimple->GetLength() == 4 && pSimple->GetDataBuffer() != NULL;
}

// It never returns, so callers use a pointer right after the check that led here. nLine comes from
// the caller but __FILE__ is taken here, so the pair is right only for callers in this source
// file.
[[noreturn]] void RaiseInternal(unsigned long nId, const char* pszFunction, int nLine)
{
    CBapiException e = CBapiException::CreateIntException(CBAPI_EXC_INTERNAL, nId);
    e.hurl(WQFFileLocation(__FILE__, nLine), pszFunction, "WQF_THROW");
}

}  // namespace

// Takes the handle and its code page but leaves m_bUnicode at 0; SetConnection is where the server
// is asked for that flag.
CBapiBClass::CBapiBClass(uint64_t hConnection)
    : m_lock(0), m_bUnicode(0), m_hConnection(hConnection), m_pParserPos(NULL), m_nElemCount(0)
{
    CBapiCore::GetInstance();
    if (CBapiTrace::GetInstance() == NULL)
        CBapiTrace::CreateInstance();
    // At most one byte less than the field is copied below, so the last zero written here stays as
    // the terminator. If the lookup does not return 1, the code page remains empty.
    std::memset(m_szCodePage, 0, sizeof(m_szCodePage));
    char szCodePage[RFC_CODEPAGE_SIZE] = {0};
    if (CBapiDatabase::instance()->GetCodePage(hConnection, szCodePage) == 1)
        std::memcpy(m_szCodePage, szCodePage, sizeof(m_szCodePage) - 1);
}

CBapiBClass::~CBapiBClass()
{
    // Only references are dropped: the parsed text belongs to the caller of ResetParser, and the
    // connection is not closed here.
    m_pParserPos = NULL;
    m_hConnection = 0;
}

// Moves this object to another connection and rereads the code page and the Unicode flag that go
// with it. Handle 0 is refused before anything changes. Function objects handed out earlier are
// not updated, because ObtainFunction and ObtainDynFunction pass the handle and the flag on only
// when they run.
int CBapiBClass::SetConnection(uint64_t hConnection)
{
    if (hConnection == 0)
        return 0;
    m_hConnection = hConnection;
    if (CBapiTrace* pTrace = BapiHeaderBlock(10, ">>> Info: SetConnection")) {
        pTrace->WriteFormat(4, "Handle  : %d", static_cast<int>(hConnection));
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    }
    char szCodePage[RFC_CODEPAGE_SIZE] = {0};
    // Cleared before the query, so a failed lookup leaves an empty code page and not that of the
    // previous connection.
    std::memset(m_szCodePage, 0, sizeof(m_szCodePage));
    if (CBapiDatabase::instance()->GetCodePage(hConnection, szCodePage) == 1)
        std::memcpy(m_szCodePage, szCodePage, sizeof(m_szCodePage) - 1);
    m_bUnicode = CBapiDatabase::instance()->IsUnicodeServer(hConnection, NULL, NULL) == 1 ? 1 : 0;
    return 1;
}

// Builds the object through the class factory on the current handle. It does not pass on the
// Unicode flag; ObtainFunction adds that step. An empty factory result raises an exception, so
// callers need not test the pointer.
WQFSmartPointer<CBapiFunction> CBapiBClass::GetFunction(FunctionType type)
{
    WQFSmartPointer<CBapiFunction> pFunction = CreateFunctionClassFactory(type, m_hConnection);
    if (!pFunction)
        RaiseInternal(BAPIMSG_NO_FUNCTION_OBJECT, "CBapiBClass::GetFunction", __LINE__);
    if (CBapiTrace* pTrace = BapiTraceAt(9999)) {
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Debug info : CBapiBClass::GetFunction", 0);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
        pTrace->WriteFormat(4, "Function   : %s", pFunction->GetFunctionName());
        pTrace->WriteFormat(4, "Address    : %X", LowAddress(pFunction.get()));
    }
    return pFunction;
}

// Creates a new object at each call; nothing is cached. Failures leave in two forms: a missing
// name goes through RaiseInternal, while a failed allocation or a text thrown by the CBapiFunction
// constructor leaves as const char*, the form that ObtainDynFunction translates.
WQFSmartPointer<CBapiFunction> CBapiBClass::GetDynFunction(const char* name)
{
    static const char kMethod[] = "CBapiBClass::GetDynFunction";
    if (name == NULL) {
        BapiErrorBlock(kMethod, __FILE__, __LINE__, "Couldn't find function object!");
        RaiseInternal(BAPIMSG_FUNCTION_NOT_CREATED, kMethod, __LINE__);
    }
    if (BapiTraceAt(100) != NULL)
        BapiDebugBlock(kMethod, __FILE__, __LINE__, "New dyn function must be created!");
    CBapiFunction* pNew = NULL;
    try {
        pNew = new (std::nothrow) CBapiFunction(m_hConnection, name);
    } catch (const char* text) {
        BapiErrorBlock(kMethod, __FILE__, __LINE__, text);
        throw;
    }
    if (pNew == NULL) {
        BapiErrorBlock(kMethod, __FILE__, __LINE__, "Memory Allocation Failure!");
        throw "Memory Allocation Failure!";
    }
    return WQFSmartPointer<CBapiFunction>(pNew);
}

// Gets the function object, turns thrown texts into exceptions and then hands over the handle and
// the Unicode flag, so the result is ready for CallFunction. The method argument is the name shown
// in the trace and the exception in place of this one.
WQFSmartPointer<CBapiFunction> CBapiBClass::ObtainDynFunction(const char* fmName, const char* method,
                                                              unsigned long nFailureId)
{
    WQFSmartPointer<CBapiFunction> pFunction;
    try {
        pFunction = GetDynFunction(fmName);
    } catch (const char* text) {
        BapiErrorBlock(method, __FILE__, __LINE__, text);
        // With nFailureId 0 the exception carries the text, the module name and the code page. Any
        // other value becomes the message number of an internal exception, and the text is then
        // found only in the trace.
        CBapiException e = nFailureId == 0
            ? CBapiException::CreateExtException(CBAPI_EXC_EXTERNAL, text, fmName, m_szCodePage)
            : CBapiException::CreateIntException(CBAPI_EXC_INTERNAL, nFailureId);
        e.hurl(WQFFileLocation(__FILE__, __LINE__), method, "WQF_THROW");
    }
    if (!pFunction) {
        BapiErrorBlock(method, __FILE__, __LINE__, "Couldn't find function object!");
        RaiseInternal(BAPIMSG_FUNCTION_NOT_CREATED, method, __LINE__);
    }
    pFunction->SetConnection(m_hConnection, m_bUnicode);
    return pFunction;
}

WQFSmartPointer<CBapiFunction> CBapiBClass::ObtainFunction(FunctionType type)
{
    WQFSmartPointer<CBapiFunction> pFunction = GetFunction(type);
    pFunction->SetConnection(m_hConnection, m_bUnicode);
    return pFunction;
}

void CBapiBClass::CallFunction(const WQFSmartPointer<CBapiFunction>& pFunction)
{
    if (!pFunction)
        RaiseInternal(BAPIMSG_NO_FUNCTION_OBJECT, "CBapiBClass::CallFunction", __LINE__);
    char* pszException = NULL;
    pFunction->CallReceive(pszException, 0);
}

void CBapiBClass::TraceMethodEntry(const char* method, const char* file, int line)
{
    if (CBapiTrace* pTrace = BapiTraceAt(10)) {
        pTrace->WriteNewLines(2);
        pTrace->WriteFormat(0, ">>> Calling of method %s.", method);
        pTrace->WriteLocation(4, file, line);
    }
}

void CBapiBClass::TraceServiceInfo(const char* text, const char* file, int line)
{
    if (CBapiTrace* pTrace = BapiHeaderBlock(11, text))
        pTrace->WriteLocation(4, file, line);
}

// Each refusal is traced and gives 0. The checks run from the function object to the parameter and
// its kind because each one needs the result before it. A NULL value is refused here, whereas
// SetParam stores an empty text for it.
int CBapiBClass::SetImportParameter(WQFSmartPointer<CBapiFunction> pFunction, const char* name, const char* value)
{
    static const char kMethod[] = "CBapiBClass::SetImportParameter";
    if (!pFunction) {
        BapiErrorBlock(kMethod, __FILE__, __LINE__, "Couldn't find function object!");
        return 0;
    }
    if (name == NULL || value == NULL) {
        BapiErrorBlock(kMethod, __FILE__, __LINE__, "No parameter or value specified!");
        return 0;
    }
    WQFSmartPointer<CBapiImpExp> pParam = pFunction->GetImportParam(name);
    if (!pParam) {
        BapiErrorBlock(kMethod, __FILE__, __LINE__, "No pointer to a import/export parameter!");
        return 0;
    }
    CBapiSimple* pSimple = AsSimple(pParam);
    if (pSimple == NULL) {
        BapiErrorBlock(kMethod, __FILE__, __LINE__, "No simple parameter!");
        return 0;
    }
    pSimple->Value() = value;
    if (CBapiTrace* pTrace = BapiHeaderBlock(10, ">>> Info: SetImportParameter")) {
        pTrace->WriteLocation(4, __FILE__, __LINE__);
        if (IsSecretParameter(name))
            pTrace->WriteFormat(4, "[%X:%s] Set parameter : '%s'", LowAddress(pFunction.get()),
                                pFunction->GetFunctionName(), name);
        else
            pTrace->WriteFormat(4, "[%X:%s] Set parameter : '%s' = '%s'", LowAddress(pFunction.get()),
                                pFunction->GetFunctionName(), name, value);
    }
    return 1;
}

// Differs from SetImportParameter in that the function object is asserted and not refused with 0,
// a NULL value is stored as empty text, and the trace for an unknown parameter also shows the
// value unless the name is secret.
int CBapiBClass::SetParam(WQFSmartPointer<CBapiFunction> pFunction, const char* name, const char* value)
{
    WQF_ASSERT(pFunction.get() != NULL);
    const bool bSecret = IsSecretParameter(name);
    WQFSmartPointer<CBapiImpExp> pParam;
    if (name != NULL)
        pParam = pFunction->GetImportParam(name);
    if (!pParam) {
        if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: SetParam")) {
            pTrace->WriteText(4, "No pointer for import/export parameter!", 0);
            pTrace->WriteFormat(4, "Function  : '%s'", pFunction->GetFunctionName());
            if (bSecret)
                pTrace->WriteFormat(4, "Parameter : '%s'", TextOf(name));
            else
                pTrace->WriteFormat(4, "Parameter : '%s' = '%s'", TextOf(name), TextOf(value));
            pTrace->WriteLocation(4, __FILE__, __LINE__);
        }
        return 0;
    }
    CBapiSimple* pSimple = AsSimple(pParam);
    if (pSimple == NULL) {
        BapiErrorBlock("CBapiBClass::SetParam", __FILE__, __LINE__, "No simple parameter!");
        return 0;
    }
    pSimple->Value() = TextOf(value);
    if (CBapiTrace* pTrace = BapiHeaderBlock(10, ">>> Info: SetParam")) {
        pTrace->WriteFormat(4, "Function  : '%s'", pFunction->GetFunctionName());
        if (bSecret)
            pTrace->WriteFormat(4, "Parameter : '%s'", name);
        else
            pTrace->WriteFormat(4, "Parameter : '%s' = '%s'", name, TextOf(value));
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    }
    return 1;
}

namespace {

// The scalar that an int shortcut works on, or NULL after tracing why there is none under pszHeader.
CBapiSimple* FindIntParam(const WQFSmartPointer<CBapiFunction>& pFunction, const char* name, bool bExport,
                          const char* pszHeader)
{
    if (!pFunction) {
        NamedErrorBlock(BapiTraceAt(1), pszHeader, "No function pointer found for parameter '%s'!", name, __FILE__,
                        __LINE__);
        return NULL;
    }
    WQFSmartPointer<CBapiImpExp> pParam;
    // A NULL name skips the lookup and is then reported like an unknown one. bExport decides which
    // of the two parameter lists is searched.
    if (name != NULL)
        pParam = bExport ? pFunction->GetExportParam(name) : pFunction->GetImportParam(name);
    if (!pParam) {
        NamedErrorBlock(TraceExactly(1), pszHeader, "No parameter pointer found for parameter '%s'!", name, __FILE__,
                        __LINE__);
        return NULL;
    }
    CBapiSimple* pSimple = AsSimple(pParam);
    if (pSimple == NULL) {
        NamedErrorBlock(TraceExactly(1), pszHeader, "'%s' is not a simple parameter!", name, __FILE__, __LINE__);
        return NULL;
    }
    // Both callers copy sizeof(int) bytes to or from the buffer, so this test must precede the
    // return: a 2-byte integer, for example, would be overrun.
    if (!IsFourByteInteger(pSimple)) {
        NamedErrorBlock(BapiTraceAt(1), pszHeader, "'%s' is not a 4-byte integer parameter!", name, __FILE__, __LINE__);
        return NULL;
    }
    // The plain pointer outlives pParam, which ends here, and relies on the function object
    // keeping the parameter. Callers use it while they still hold pFunction.
    return pSimple;
}

}  // namespace

int CBapiBClass::SetImportIntParam(WQFSmartPointer<CBapiFunction> pFunction, const char* name, int value)
{
    CBapiSimple* pSimple = FindIntParam(pFunction, name, false, ">>> Error: CBapiBClass::SetImportIntParam");
    if (pSimple == NULL)
        return 0;
    // Machine byte order, no conversion: the runtime sends integers as they lie in memory.
    std::memcpy(pSimple->GetDataBuffer(), &value, sizeof(value));
    if (CBapiTrace* pTrace = BapiHeaderBlock(10, ">>> Info: SetImportIntParam")) {
        pTrace->WriteFormat(4, "Function  : '%s'", pFunction->GetFunctionName());
        pTrace->WriteFormat(4, "Parameter : '%s' = %d", name, value);
        pTrace->WriteFormat(4, "Length    : %d", pSimple->GetLength());
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    }
    return 1;
}

// *value is written only when the result is 1; after a 0 it still has its old content. The
// parameter is examined before the value pointer, so if both are unusable the trace names the
// parameter.
int CBapiBClass::GetExportIntParam(WQFSmartPointer<CBapiFunction> pFunction, const char* name, int* value)
{
    static const char kHeader[] = ">>> Error: CBapiBClass::GetExportIntParam";
    CBapiSimple* pSimple = FindIntParam(pFunction, name, true, kHeader);
    if (pSimple == NULL)
        return 0;
    if (value == NULL) {
        NamedErrorBlock(BapiTraceAt(1), kHeader, "Value pointer not available for '%s'!", name, __FILE__, __LINE__);
        return 0;
    }
    std::memcpy(value, pSimple->GetDataBuffer(), sizeof(*value));
    if (CBapiTrace* pTrace = BapiHeaderBlock(10, ">>> Info: GetExportIntParam")) {
        pTrace->WriteFormat(4, "Function  : '%s'", pFunction->GetFunctionName());
        pTrace->WriteFormat(4, "Parameter : '%s' = %d", name, *value);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    }
    return 1;
}

// A missing function, an unknown name or a parameter that is not scalar gives 0, but a NULL value
// raises an internal exception. No size is passed in, so value must have room for the whole text
// and its terminator.
int CBapiBClass::GetExportParameter(WQFSmartPointer<CBapiFunction> pFunction, const char* name, char* value)
{
    static const char kHeader[] = ">>> Error: CBapiBClass::GetExportParameter";
    if (!pFunction) {
        NamedErrorBlock(BapiTraceAt(1), kHeader, "No function pointer found for parameter '%s'!", name, __FILE__,
                        __LINE__);
        return 0;
    }
    WQFSmartPointer<CBapiImpExp> pParam;
    if (name != NULL)
        pParam = pFunction->GetExportParam(name);
    if (!pParam) {
        NamedErrorBlock(TraceExactly(1), kHeader, "No parameter pointer found for parameter '%s' !", name, __FILE__,
                        __LINE__);
        return 0;
    }
    CBapiSimple* pSimple = AsSimple(pParam);
    if (pSimple == NULL) {
        NamedErrorBlock(BapiTraceAt(1), kHeader, "'%s' is not a simple parameter!", name, __FILE__, __LINE__);
        return 0;
    }
    if (value == NULL) {
        NamedErrorBlock(BapiTraceAt(1), kHeader, "Value pointer not available for '%s'!", name, __FILE__, __LINE__);
        RaiseInternal(BAPIMSG_EXPORT_NOT_AVAILABLE, "CBapiBClass::GetExportParameter", __LINE__);
    }
    const char* text = pSimple->Value();
    std::strcpy(value, TextOf(text));
    return 1;
}

// The quiet counterpart of GetExportParameter: its refusals are not traced, and a NULL value gives
// 0 instead of an exception. The same demand on the room behind value applies.
int CBapiBClass::GetParam(WQFSmartPointer<CBapiFunction> pFunction, const char* name, char* value)
{
    if (name == NULL || value == NULL)
        return 0;
    WQF_ASSERT(pFunction.get() != NULL);
    CBapiSimple* pSimple = AsSimple(pFunction->GetExportParam(name));
    if (pSimple == NULL)
        return 0;
    const char* text = pSimple->Value();
    std::strcpy(value, TextOf(text));
    return 1;
}

// No function, no name, an unknown name, a scalar and a failed cast all give an empty pointer
// without a trace entry, so the caller has to test the result.
WQFSmartPointer<CBapiStruct> CBapiBClass::GetExportStruct(WQFSmartPointer<CBapiFunction> pFunction, const char* name)
{
    if (!pFunction || name == NULL)
        return WQFSmartPointer<CBapiStruct>();
    WQFSmartPointer<CBapiImpExp> pParam = pFunction->GetExportParam(name);
    if (!pParam || pParam->IsSimpleParam() != 0)
        return WQFSmartPointer<CBapiStruct>();
    return WQFSmartPointer<CBapiStruct>(dynamic_cast<CBapiStruct*>(pParam.get()));
}

// A missing name or function is traced here, but the result of GetTableParam is returned untested.
// Callers must check the pointer, as SetTableImportParameter does.
WQFSmartPointer<CBapiTable> CBapiBClass::GetTableParameter(WQFSmartPointer<CBapiFunction> pFunction, const char* name)
{
    static const char kMethod[] = "CBapiBClass::GetTableParameter";
    if (name == NULL) {
        BapiErrorBlock(kMethod, __FILE__, __LINE__, "No table name specified!");
        return WQFSmartPointer<CBapiTable>();
    }
    if (!pFunction) {
        BapiErrorBlock(kMethod, __FILE__, __LINE__, "Couldn't find function object!");
        return WQFSmartPointer<CBapiTable>();
    }
    return pFunction->GetTableParam(name);
}

WQFSmartPointer<CBapiReturn> CBapiBClass::GetReturnParameter(WQFSmartPointer<CBapiFunction> pFunction)
{
    if (!pFunction)
        RaiseInternal(BAPIMSG_NO_FUNCTION_OBJECT, "CBapiBClass::GetReturnParameter", __LINE__);
    return pFunction->GetFunctionReturnValue();
}

// No copy is made here, so the text has to be used before ClearParam gives the string of the same
// parameter back.
const char* CBapiBClass::GetStreamParameter(WQFSmartPointer<CBapiFunction> pFunction, const char* name)
{
    static const char kHeader[] = ">>> Error: CBapiBClass::GetStreamParameter";
    if (!pFunction) {
        NamedErrorBlock(TraceExactly(1), kHeader, "No function pointer found for parameter '%s'!", name, __FILE__,
                        __LINE__);
        return NULL;
    }
    unsigned char* pString = name != NULL ? pFunction->GetStringParam(name) : NULL;
    if (pString == NULL) {
        NamedErrorBlock(TraceExactly(1), kHeader, "No string data available of parameter '%s'!", name, __FILE__,
                        __LINE__);
        return NULL;
    }
    return reinterpret_cast<const char*>(pString);
}

int CBapiBClass::ClearParam(WQFSmartPointer<CBapiFunction> pFunction, const char* name)
{
    static const char kHeader[] = ">>> Error: CBapiBClass::ClearParam";
    if (!pFunction) {
        NamedErrorBlock(TraceExactly(1), kHeader, "No function pointer found for parameter '%s'!", name, __FILE__,
                        __LINE__);
        return 0;
    }
    WQFSmartPointer<CBapiImpExp> pParam;
    // The export parameter is fetched only when the name has string data; otherwise pParam stays
    // empty and the error branch below handles it together with an unknown name.
    if (name != NULL && pFunction->GetStringParam(name) != NULL)
        pParam = pFunction->GetExportParam(name);
    if (!pParam || pParam->GetStringValue() == NULL) {
        NamedErrorBlock(TraceExactly(1), kHeader, "No string data available of parameter '%s'!", name, __FILE__,
                        __LINE__);
        return 0;
    }
    // Given back to the runtime and the slot emptied, so the parameter never releases it a second time.
    pParam->ReleaseStringValue();
    return 1;
}

int CBapiBClass::GetExceptionParameter(WQFSmartPointer<CBapiFunction> pFunction, const char* name, char*)
{
    if (!pFunction) {
        NamedErrorBlock(TraceExactly(1), ">>> Error: CBapiBClass::GetExceptionParameter",
                        "No function pointer found for parameter '%s' !", name, __FILE__, __LINE__);
        return 0;
    }
    return 1;
}

// Only sets a request on the function object and does not wait for a running call to end.
// CallFunction itself does not take m_lock, so another thread can enter here during a call.
int CBapiBClass::Cancel(WQFSmartPointer<CBapiFunction> pFunction)
{
    if (!pFunction)
        return 0;
    WQFThreadGuard guard(m_lock);
    TraceMethodEntry("CBapiBClass::Cancel", __FILE__, __LINE__);
    pFunction->SetCancelRequest(1);
    return 1;
}

int CBapiBClass::SetTableImportParameter(WQFSmartPointer<CBapiFunction> pFunction, const char* table,
                                         const char* column, const char* text, int pieceLength)
{
    static const char kMethod[] = "CBapiBClass::SetTableImportParameter";
    // GetTableParameter accepts an empty function and a NULL table name, so either may still be
    // missing when the message below is written. Hence TextOf and the test of pFunction there.
    WQFSmartPointer<CBapiTable> pTable = GetTableParameter(pFunction, table);
    if (!pTable) {
        if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: CBapiBClass::SetTableImportParameter")) {
            pTrace->WriteFormat(4, "Table %s for function %s not available!", TextOf(table),
                                pFunction ? pFunction->GetFunctionName() : "");
            pTrace->WriteLocation(4, __FILE__, __LINE__);
        }
        return 0;
    }
    if (column == NULL || text == NULL) {
        BapiErrorBlock(kMethod, __FILE__, __LINE__, "No parameter or value specified!");
        return 0;
    }
    const BAPIFIELDINFO* pColumn = pTable->GetFieldInfo(column);
    if (pColumn == NULL) {
        BapiErrorBlock(kMethod, __FILE__, __LINE__, "No pointer to a import/export parameter!");
        return 0;
    }
    // A piece must hold at least one character, or the text would never be used up.
    if (pieceLength < 1) {
        BapiErrorBlock(kMethod, __FILE__, __LINE__, "Invalid piece length!");
        return 0;
    }
    // Clear comes after the last check, so a refused call never reaches it. An empty text does get
    // this far, and then no row is appended.
    pTable->Clear();
    if (CBapiTrace* pTrace = TraceExactly(10)) {
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Info: CBapiBClass::SetTableImportParameter", 0);
        pTrace->WriteFormat(4, "Function : %s", pFunction->GetFunctionName());
        pTrace->WriteFormat(4, "Table    : %s", table);
        pTrace->WriteFormat(4, "Column   : %s", column);
        pTrace->WriteFormat(4, "Value    : %s", text);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    }

    const size_t nText = std::strlen(text);
    const size_t nPiece = static_cast<size_t>(pieceLength);
    size_t p = 0;
    while (p < nText) {
        // With "ab cd ef" and a piece length of 5, text[5] is a blank, so the first row gets "ab
        // cd". The remaining " ef" fits and keeps its leading blank, which means that the pieces
        // put together are the original text.
        size_t n = nText - p;
        if (n > nPiece) {
            // Break before the last blank within reach; a stretch without one is cut at the full length.
            n = nPiece;
            while (n > 0 && text[p + n] != ' ')
                --n;
            // Also reached when the only blank is the first character of the piece, as a length of
            // 0 would never advance p. "abcdefg" with a piece length of 3 becomes "abc", "def" and
            // "g".
            if (n == 0)
                n = nPiece;
        }
        const std::string piece(text + p, n);
        SetCellText(*pTable, pTable->AppendEmptyRow(), pColumn, piece.c_str());
        p += n;
    }
    return 1;
}

// The cell is a view on the row, so the assignment writes into the table itself. There is no
// return code; a column that does not fit the row is reported by throwing a text.
void CBapiBClass::SetCellText(CBapiTable& table, void* pRow, const BAPIFIELDINFO* pInfo, const char* text)
{
    CBapiData cell(1);
    if (!CellView(table, pRow, pInfo, cell))
        throw "Invalid argument(s)!";
    cell = text;
}

bool CBapiBClass::CellView(CBapiTable& table, void* pRow, const BAPIFIELDINFO* pInfo, CBapiData& cell)
{
    if (pRow == NULL || pInfo == NULL)
        return false;
    // A description from a partner may point anywhere: never reach past the row.
    const int64_t nLength = CBapiData::GetNormalizedLength(static_cast<BAPI_TYPE>(pInfo->nType), pInfo->nLength);
    // The end is summed in 64 bits so that a large offset cannot wrap. In a row of 20 bytes, a
    // column at 16 with 8 bytes ends at 24 and is refused; with 4 bytes it ends at 20 and passes.
    if (pInfo->nOffset < 0 || nLength < 0 || static_cast<int64_t>(pInfo->nOffset) + nLength > table.GetLength())
        return false;
    cell.SetAttributes(static_cast<unsigned char*>(pRow) + pInfo->nOffset, static_cast<BAPI_TYPE>(pInfo->nType),
                       pInfo->nLength, pInfo->nDecimals);
    cell.SetConverted(1);
    return true;
}

// An index out of range and a column that does not fit the row give an empty string, just as an
// empty cell does. The text is returned as a copy because the view it comes from ends with this
// method.
std::string CBapiBClass::CellText(CBapiTable& table, unsigned nRow, int nColumn)
{
    CBapiData cell(1);
    if (nColumn < 0 || nColumn >= table.GetFieldCount() || nRow >= table.GetRowCount() ||
        !CellView(table, table.Row(static_cast<int>(nRow)), table.GetFieldInfo(nColumn), cell))
        return std::string();
    const char* text = cell;
    return TextOf(text);
}

// Starts a run of GetNextElem. The text is not copied: it must stay alive and unchanged until the
// last element is read, and one object can walk only one text at a time. NULL gives -1 and leaves
// a run in progress as it was.
int CBapiBClass::ResetParser(char* text)
{
    if (text == NULL)
        return -1;
    m_pParserPos = text;
    m_nElemCount = 0;
    return 0;
}

// Returns the element's number, counted from 1, or -1 when nothing is left. With separator ";" the
// text "a;;b" yields "a", "" and "b" as 1, 2 and 3, then -1, while "a;;" yields only "a". The
// element buffer needs maxLength + 1 bytes, and each character in separators is a separator of its
// own.
int CBapiBClass::GetNextElem(char* element, int maxLength, char* separators)
{
    char* cPtr = element;
    WQF_ASSERT(cPtr != NULL);
    if (m_pParserPos == NULL || maxLength < 1)
        return -1;
    int n = 0;
    cPtr[0] = '\0';
    while (*m_pParserPos != '\0') {
        char* sPtr = separators;
        WQF_ASSERT(sPtr != NULL);
        const char ch = *m_pParserPos++;
        if (std::strchr(sPtr, ch) != NULL)
            break;
        // Characters beyond maxLength are dropped; the element still ends at its separator.
        if (n < maxLength)
            cPtr[n++] = ch;
    }
    cPtr[n] = '\0';
    // An empty element counts only while text is left: two adjacent separators inside the text.
    if (n == 0 && *m_pParserPos == '\0')
        return -1;
    return ++m_nElemCount;
}

// The function object is returned after the call so that the caller can read the results from it.
// GetActiveUser and GetCorrectionList take the same steps: trace, obtain, call, return.
WQFSmartPointer<CBapiFunction> CBapiBClass::ClearBWCache()
{
    TraceServiceInfo(">>> Info: Clear BW cache!", __FILE__, __LINE__);
    WQFSmartPointer<CBapiFunction> pFunction =
        ObtainDynFunction("RSCR_API_USER_CACHE_CLEAR", "CBapiBClass::ClearBWCache");
    CallFunction(pFunction);
    return pFunction;
}

WQFSmartPointer<CBapiFunction> CBapiBClass::GetActiveUser()
{
    TraceServiceInfo(">>> Info: Receive list of current active users!", __FILE__, __LINE__);
    WQFSmartPointer<CBapiFunction> pFunction = ObtainDynFunction("TH_USER_LIST", "CBapiBClass::GetActiveUser");
    CallFunction(pFunction);
    return pFunction;
}

// The two lists of installed corrections differ only in their module and trace text.
struct CBapiBClass::CorrectionList {
    const char* fmName;
    const char* method;
    const char* info;
};

namespace {

const CBapiBClass::CorrectionList kSupportPackages = {"TMW_GET_SP_LIST", "CBapiBClass::GetSPList",
                                                      ">>> Info: Receive list of installed support packages!"};
const CBapiBClass::CorrectionList kNotes = {"TMW_GET_NOTE_LIST", "CBapiBClass::GetNoteList",
                                            ">>> Info: Receive list of installed SAP notes!"};

}  // namespace

WQFSmartPointer<CBapiFunction> CBapiBClass::GetSPList(int withTimeZone)
{
    return GetCorrectionList(kSupportPackages, withTimeZone);
}

WQFSmartPointer<CBapiFunction> CBapiBClass::GetNoteList(int withTimeZone)
{
    return GetCorrectionList(kNotes, withTimeZone);
}

WQFSmartPointer<CBapiFunction> CBapiBClass::GetCorrectionList(const CorrectionList& list, int withTimeZone)
{
    TraceServiceInfo(list.info, __FILE__, __LINE__);
    WQFSmartPointer<CBapiFunction> pFunction = ObtainDynFunction(list.fmName, list.method);
    // Only exactly 1 asks for the time zone; "X" is the ABAP notation for a set flag. The result
    // of SetImportParameter is not tested, so if the parameter is refused the call still goes
    // ahead without it.
    if (withTimeZone == 1)
        SetImportParameter(pFunction, "IV_TIMEZONE_GET", "X");
    CallFunction(pFunction);
    return pFunction;
}
