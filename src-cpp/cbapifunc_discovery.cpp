// Run-time interface discovery: the partner system describes a function module's parameters
// (RFC_GET_FUNCTION_INTERFACE_P) and the fields of each structure and table
// (RFC_GET_STRUCTURE_DEFINITION_P); the answers become description arrays owned by the function.
#include <vorlinkex/cbapifunc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <vxnumbers/number_text.h>
#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapicore.h>
#include <vorlinkex/cbapiglob.h>
#include <vorlinkex/cbapitrace.h>

#include "cbapifunc_trace.h"

using cbapifunc::Trace;
using cbapifunc::TraceAt;
using cbapifunc::TraceLevel;

namespace {

// Function module names are at most 30 characters on the partner system.
const size_t kMaxFunctionName = 30;

// Rows of PARAMS_P (RFC_FINT_P, 215 bytes).
const unsigned kFintRowLength = 215;
// These are byte offsets into a packed row, each the sum of the column widths before it. TABNAME
// starts at 1 + 30 = 31, and EXID at 31 + 30 + 30 = 91. They must be changed together with
// kFintElements, because rows are read here by offset and not by column name.
const int kFintParamClass = 0;
const int kFintParameter = 1;
const int kFintTabName = 31;
const int kFintExid = 91;
const int kFintIntLength = 102;

// Rows of FIELDS (RFC_FLDS_P, 83 bytes).
const unsigned kFldsRowLength = 83;
// Offsets into a FIELDS row, derived from the widths in kFldsElements: FIELDNAME follows the 30
// characters of TABNAME, POSITION starts at 60, OFFSET at 64, and the one-byte EXID is the last
// byte, at 82.
const int kFldsFieldName = 30;
const int kFldsPosition = 60;
const int kFldsOffset = 64;
const int kFldsIntLength = 70;
const int kFldsDecimals = 76;
const int kFldsExid = 82;

// Order and widths define the layout of a received row. They add up to kFintRowLength: 1 + 30 + 30
// + 30 + 1 + 4 + 6 + 6 + 6 + 21 + 79 + 1 = 215.
const RFC_TYPE_ELEMENT kFintElements[] = {
    {"PARAMCLASS", RFCTYPE_CHAR, 1, 0}, {"PARAMETER", RFCTYPE_CHAR, 30, 0}, {"TABNAME", RFCTYPE_CHAR, 30, 0},
    {"FIELDNAME", RFCTYPE_CHAR, 30, 0}, {"EXID", RFCTYPE_CHAR, 1, 0},       {"POSITION", RFCTYPE_NUM, 4, 0},
    {"OFFSET", RFCTYPE_NUM, 6, 0},      {"INTLENGTH", RFCTYPE_NUM, 6, 0},   {"DECIMALS", RFCTYPE_NUM, 6, 0},
    {"DEFAULT", RFCTYPE_CHAR, 21, 0},   {"PARAMTEXT", RFCTYPE_CHAR, 79, 0}, {"OPTIONAL", RFCTYPE_CHAR, 1, 0}};

// The widths add up to kFldsRowLength: 30 + 30 + 4 + 6 + 6 + 6 + 1 = 83.
const RFC_TYPE_ELEMENT kFldsElements[] = {{"TABNAME", RFCTYPE_CHAR, 30, 0}, {"FIELDNAME", RFCTYPE_CHAR, 30, 0},
                                          {"POSITION", RFCTYPE_NUM, 4, 0},  {"OFFSET", RFCTYPE_NUM, 6, 0},
                                          {"INTLENGTH", RFCTYPE_NUM, 6, 0}, {"DECIMALS", RFCTYPE_NUM, 6, 0},
                                          {"EXID", RFCTYPE_CHAR, 1, 0}};

// Installed once per process, under the lock.
std::mutex s_installLock;
// Zero means not installed yet. DiscoverInterface reads the handles without the lock, but only
// after InstallRecordTypes has taken and released it on the same thread, so it sees the finished
// values.
RFC_TYPEHANDLE s_hFldsType = 0;
RFC_TYPEHANDLE s_hFintType = 0;

// A thrown failure text must outlive the throw; one buffer per thread holds the latest.
thread_local char t_szFailure[sizeof(RFC_ERROR_INFO_EX().message)];

// Installs one record type once; pszWhat names it in the failure's trace.
void InstallRecordType(const char* pszName, const RFC_TYPE_ELEMENT* pElements, unsigned nElements, const char* pszWhat,
                       RFC_TYPEHANDLE* pHandle)
{
    // The caller must hold s_installLock, since this test and the later assignment are not atomic
    // by themselves.
    if (*pHandle != 0)
        return;
    // The result goes to a local first. A failed installation leaves *pHandle at zero, so the next
    // discovery tries again instead of using a half-made type.
    RFC_TYPEHANDLE h = 0;
    if (RfcInstallStructure(pszName, pElements, nElements, &h) != RFC_OK) {
        if (TraceAt(1)) {
            Trace()->WriteError(0, pszWhat, __FILE__, __LINE__, 0);
            Trace()->WriteText(4, "RfcInstallStructure Failure!", 0);
        }
        // A string literal lives as long as the process, so it needs no thread buffer as
        // RaiseCallFailure does. Handlers must catch const char*.
        throw "RfcInstallStructure Failure!";
    }
    *pHandle = h;
}

// Runs at the start of each discovery and costs little more than the lock once both types exist.
// If the second installation throws, the first handle is kept and a later call repeats just the
// missing one.
void InstallRecordTypes()
{
    std::lock_guard<std::mutex> guard(s_installLock);
    InstallRecordType("RFC_FLDS_P", kFldsElements, sizeof(kFldsElements) / sizeof(kFldsElements[0]),
                      "Install parameter field structure", &s_hFldsType);
    InstallRecordType("RFC_FINT_P", kFintElements, sizeof(kFintElements) / sizeof(kFintElements[0]),
                      "Install interface structure", &s_hFintType);
}

// A numeric text column as a decimal number: leading blanks skipped, 0 without digits.
long ReadNumber(const char* row, int offset, unsigned length)
{
    // The column has no terminator and is followed directly by the next column, so it is copied
    // out before parsing. Sixteen bytes hold the 4 and 6 character columns read here. The fixed
    // base 10 keeps leading zeros from meaning octal: "000030" gives 30.
    char buffer[16];
    RfcStrCpy(const_cast<char*>(row + offset), length, buffer, sizeof(buffer));
    return std::strtol(buffer, NULL, 10);
}

// Maps the partner's type letter to the library type. Most letters are accepted in both cases, but
// 's', 'b' and 'g' count only in lower case. Any letter not listed, 'C' among them, becomes
// characters.
BAPI_TYPE ScalarType(char exid)
{
    switch (exid) {
    case 'D':
    case 'd':
        return BTYPE_DATE;
    case 'F':
    case 'f':
        return BTYPE_FLOAT;
    case 'I':
    case 'i':
        return BTYPE_INT;
    case 'N':
    case 'n':
        return BTYPE_NUM;
    case 'P':
    case 'p':
        return BTYPE_BCD;
    case 'T':
    case 't':
        return BTYPE_TIME;
    case 'X':
    case 'x':
        return BTYPE_BYTE;
    case 's':
        return BTYPE_INT2;
    case 'b':
        return BTYPE_INT1;
    case 'g':
        return BTYPE_STRING;
    default:
        return BTYPE_CHAR;
    }
}

// The field column: the scalar letters, but a string field of a record is taken as characters and
// 'L' names a nested structure.
int FieldType(char exid)
{
    // These letters are decided before ScalarType is asked, which would turn 'L' into BTYPE_CHAR
    // and 'g' into BTYPE_STRING. The result is an int because 17 is returned as a bare number.
    switch (exid) {
    case 'L':
    case 'l':
        return 17;  // a nested structure
    case 'g':
        return BTYPE_CHAR;
    default:
        return ScalarType(exid);
    }
}

// The data model reads and writes integers and floats with the size of their type, so a field
// the partner reports shorter would be read past its end: the small integers take exactly their
// size, an INT at least 4 bytes and a FLOAT at least 8 (a longer one keeps its reported length).
long SizedLength(int nType, long nReported)
{
    // For example, a FLOAT reported with 4 bytes becomes 8, an INT reported with 0 becomes 4, and
    // an INT2 becomes 2 whatever was reported. Character, packed and raw types pass through
    // unchanged.
    switch (nType) {
    case BTYPE_INT2:
        return 2;
    case BTYPE_INT1:
        return 1;
    case BTYPE_INT:
        return std::max(nReported, 4L);
    case BTYPE_FLOAT:
        return std::max(nReported, 8L);
    default:
        return nReported;
    }
}

bool IsTable(char paramClass)
{
    return paramClass == 'T' || paramClass == 't';
}
bool IsException(char paramClass)
{
    return paramClass == 'X' || paramClass == 'x';
}
bool IsImport(char paramClass)
{
    return paramClass == 'I' || paramClass == 'i';
}
// Only the lower-case letters count. A row with another letter is a simple parameter unless its
// class makes it a table or an exception.
bool IsStructure(char exid)
{
    return exid == 'u' || exid == 'h';
}

// Only character-like fields are reported in two-byte form by a Unicode partner; the lengths of
// packed, integer, float and raw fields are the same in both forms.
bool IsCharacterLike(int nType)
{
    // A string field counts too, because FieldType has already turned it into BTYPE_CHAR. A nested
    // structure (17) does not, so its reported length is never halved.
    return nType == BTYPE_CHAR || nType == BTYPE_NUM || nType == BTYPE_DATE || nType == BTYPE_TIME;
}

// Traces a failed discovery call and throws the error record's message.
[[noreturn]] void RaiseCallFailure(RFC_RC rc)
{
    RFC_ERROR_INFO_EX info;
    // Zeroed first, so that the message is an empty text if the library fills in nothing.
    std::memset(&info, 0, sizeof(info));
    RfcLastErrorEx(&info);
    // Tracing is optional but the throw is not: below level 1 the pointer stays null and the whole
    // switch is skipped.
    CBapiTrace* pTrace = TraceAt(1) ? Trace() : NULL;
    if (pTrace != NULL) {
        switch (rc) {
        case RFC_FAILURE:
            pTrace->WriteError(0, "RFC_FAILURE", __FILE__, __LINE__, 0);
            pTrace->WriteFormat(4, "Key: %s", info.key);
            pTrace->WriteFormat(4, "Msg: %s", info.message);
            break;
        case RFC_EXCEPTION:
            pTrace->WriteError(0, "RFC_EXCEPTION", __FILE__, __LINE__, 0);
            pTrace->WriteFormat(4, "Msg: %s", info.message);
            break;
        case RFC_SYS_EXCEPTION:
            pTrace->WriteError(0, "RFC_SYS_EXCEPTION", __FILE__, __LINE__, 0);
            pTrace->WriteFormat(4, "Msg: %s", info.message);
            break;
        case RFC_CALL:
            pTrace->WriteError(0, "RFC_CALL", __FILE__, __LINE__, 0);
            break;
        case RFC_NOT_INITIALIZED:
            pTrace->WriteError(0, "RFC_NOT_INITIALIZED", __FILE__, __LINE__, 0);
            break;
        case RFC_INVALID_HANDLE:
            pTrace->WriteError(0, "RFC_INVALID_HANDLE", __FILE__, __LINE__, 0);
            break;
        case RFC_INVALID_PARAMETER:
            pTrace->WriteError(0, "RFC_INVALID_PARAMETER", __FILE__, __LINE__, 0);
            break;
        default:
            pTrace->WriteError(0, "Unknown error code", __FILE__, __LINE__, 0);
            pTrace->WriteFormat(4, "RFC RC = %ld", static_cast<long>(rc));
            break;
        }
    }
    // The error record is a local and is gone once the exception leaves this function, so the text
    // moves to the thread's buffer. The last byte is forced to zero in case the message fills its
    // field completely. A catcher that keeps the text must copy it before the next failure on this
    // thread.
    std::memcpy(t_szFailure, info.message, sizeof(t_szFailure));
    t_szFailure[sizeof(t_szFailure) - 1] = '\0';
    throw static_cast<const char*>(t_szFailure);
}

// Traces a failed allocation of what pszWhat names, at nLine of this file, and throws.
[[noreturn]] void RaiseNoMemory(const char* pszWhat, int nLine)
{
    // The line comes from the caller, so the trace points at the allocation that failed and not at
    // this helper.
    if (TraceAt(1))
        Trace()->WriteError(0, pszWhat, __FILE__, nLine, 0);
    throw "Memory Allocation Failure!";
}

void InfoHeader(CBapiTrace* pTrace, const char* header)
{
    pTrace->WriteNewLines(2);
    pTrace->WriteText(0, header, 0);
}

// The two work tables of one discovery.
struct WorkTables {
    // The destructor deletes the tables on any way out of DiscoverInterface, including a throw
    // between the two creations or in the middle of the field loop. Code that receives a different
    // handle must store it back here.
    ITAB_H hFields = NULL;
    ITAB_H hParams = NULL;
    ~WorkTables()
    {
        if (hFields != NULL)
            ItDelete(hFields);
        if (hParams != NULL)
            ItDelete(hParams);
    }
};

}  // namespace

// Builds the function from the partner's answers over the given connection, so construction makes
// remote calls and can throw a const char* text.
CBapiFunction::CBapiFunction(uint64_t hConnection, const char* csFunctionName)
{
    InitMembers(hConnection, csFunctionName);
    WQF_ASSERT(csFunctionName != NULL);
    try {
        DiscoverInterface();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws. Arrays already
        // attached to the members have to be released here or they would leak.
        ReleaseDescriptions();
        throw;
    }
}

// Asks for the parameter list, then goes over its rows twice: first to count them by kind and size
// the arrays, then to fill those arrays. The second pass makes one more remote call for each
// structure or table to get its fields. BuildParameters finally turns the descriptions into
// parameters. Any failure leaves by a throw, with partial results left to the constructor to
// release.
void CBapiFunction::DiscoverInterface()
{
    const char* name = GetFunctionName();
    const size_t nNameLength = std::strlen(name);
    // FUNCNAME holds 30 characters: a longer name would be cut and describe another module.
    if (nNameLength > kMaxFunctionName) {
        CBAPIFUNC_ERROR("CBapiFunction::CBapiFunction", "Function module name longer than 30 characters!");
        throw "Function module name longer than 30 characters!";
    }
    char szFuncName[kMaxFunctionName];
    // A CHAR parameter travels with a fixed length, padded with blanks and without a terminator.
    // RFC_READ_TEXT fills 13 characters and is followed by 17 blanks. Trace output must therefore
    // use name and not this buffer.
    std::memset(szFuncName, ' ', sizeof(szFuncName));
    std::memcpy(szFuncName, name, nNameLength);
    char cNoneUnicode = 'X';

    CBapiCore* pCore = CBapiCore::GetInstance();
    const bool bMeasure = pCore->GetTimeKeeperLevel() >= 2;
    // A steady clock is used so that a change of the system time cannot distort the measured
    // duration.
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // Every measured discovery counts, also one that fails before its time is added.
    if (bMeasure)
        CBapiTrace::AddDynamicInitCall();

    if (TraceAt(100)) {
        CBapiTrace* pTrace = Trace();
        InfoHeader(pTrace, ">>> Info: Dyn. function builder");
        pTrace->WriteFormat(4, "Function      : %s", name);
        pTrace->WriteText(4, "Func. cache   : False", 0);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    }

    // Must come before the remote calls, because their table descriptors carry the installed type
    // handles.
    InstallRecordTypes();

    WorkTables work;
    work.hFields = ItCreate("FIELDS", kFldsRowLength, 0, 0);
    work.hParams = ItCreate("PARAMS_P", kFintRowLength, 0, 0);
    // If just one of the two creations failed, the destructor of work still deletes the other
    // table.
    if (work.hFields == NULL || work.hParams == NULL) {
        if (TraceAt(1)) {
            Trace()->WriteError(0, "Table handle", __FILE__, __LINE__, 0);
            Trace()->WriteText(4, "Internal Table Failure!", 0);
        }
        throw "Internal Table Failure!";
    }

    const RFC_HANDLE hRfc = static_cast<RFC_HANDLE>(m_hConnection);
    if (TraceAt(200)) {
        // The counter advances only while tracing is at level 200 or more. The number in brackets
        // therefore counts traced calls, not calls made.
        unsigned nCall = ++m_nIntBAPIcalls;
        CBapiTrace* pTrace = Trace();
        InfoHeader(pTrace, ">>> Info: Dyn. function builder");
        pTrace->WriteFormat(4, "[%d]Calling RFC_GET_FUNCTION_INTERFACE_P for reading details of '%s'",
                            static_cast<int>(nCall), name);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    }
    {
        // The RFC library finds the end of each parameter list by an entry without a name. Each
        // array has one slot more than is used, and the memset makes that slot the end mark. An
        // added parameter needs a larger array.
        RFC_PARAMETER exporting[3];
        std::memset(exporting, 0, sizeof(exporting));
        exporting[0] = {"FUNCNAME", 8, RFCTYPE_CHAR, 30u, szFuncName};
        // The second number in each entry is the length of the name, here 19, and has to be
        // changed along with the name.
        exporting[1] = {"NONE_UNICODE_LENGTH", 19, RFCTYPE_CHAR, 1, &cNoneUnicode};
        RFC_PARAMETER importing[1];
        std::memset(importing, 0, sizeof(importing));
        RFC_TABLE tables[2];
        std::memset(tables, 0, sizeof(tables));
        tables[0] = {"PARAMS_P", 8, s_hFintType, kFintRowLength, work.hParams, RFC_ITMODE_BYREFERENCE};
        const char* exception = NULL;
        RFC_RC rc = RfcCallReceive(hRfc, "RFC_GET_FUNCTION_INTERFACE_P", exporting, importing, tables, &exception);
        if (rc != RFC_OK)
            RaiseCallFailure(rc);
        // The call works on the descriptor's copy of the handle. Taking it back keeps the reading
        // below and the final deletion on the table the call left there.
        work.hParams = tables[0].ithandle;
    }

    const unsigned nRows = ItFill(work.hParams);
    // Internal table rows are numbered from 1, hence the inclusive upper bound.
    for (unsigned i = 1; i <= nRows; ++i) {
        const char* row = static_cast<const char*>(ItGetLine(work.hParams, i));
        if (row == NULL)
            continue;
        const char paramClass = row[kFintParamClass];
        // The order of the tests matters: a table is complex whatever its type letter, and an
        // exception stays an exception even with a structure letter. Rows I/'C', E/'u', T/'C' and
        // X/'C' give one simple parameter, two complex ones and one exception. The second pass
        // must sort rows in the same way, because it indexes the arrays without checking these
        // counts.
        if (IsTable(paramClass) || (!IsException(paramClass) && IsStructure(row[kFintExid])))
            ++m_nCParams;
        else if (IsException(paramClass))
            ++m_nExceptions;
        else
            ++m_nSParams;
    }

    SParameter* sParams = NULL;
    CParameter* cParams = NULL;
    if (m_nSParams > 0) {
        // The trailing parentheses zero the entries. If a later step throws, entries not yet
        // reached hold null names instead of random pointers.
        sParams = new (std::nothrow) SParameter[m_nSParams]();
        if (sParams == NULL)
            RaiseNoMemory("Memory allocation for sParams", __LINE__);
        // Pointer and ownership flag are set right after the allocation, so a throw further down
        // leaves the array where the constructor's cleanup can find it.
        m_pSParams = sParams;
        m_bOwnsSParams = 1;
    }
    if (m_nCParams > 0) {
        cParams = new (std::nothrow) CParameter[m_nCParams]();
        if (cParams == NULL)
            RaiseNoMemory("Memory allocation for cParams", __LINE__);
        m_pCParams = cParams;
        m_bOwnsCParams = 1;
    }

    // The number of fields is unknown until each structure has been described, so they are
    // gathered here first. The fields of the complex parameters lie one after another in parameter
    // order, and nFieldCount tells how many belong to each.
    std::vector<BAPIFIELDINFO> fields;
    bool bFieldTraceHeader = false;
    int nNextS = 0;
    int nNextC = 0;
    for (unsigned i = 1; i <= nRows; ++i) {
        char* row = static_cast<char*>(ItGetLine(work.hParams, i));
        if (row == NULL)
            continue;
        const char paramClass = row[kFintParamClass];
        // Exceptions get no description entry. They were counted in the first pass and are only
        // traced here.
        if (IsException(paramClass)) {
            if (TraceAt(1)) {
                char szName[31];
                RfcStrCpy(row + kFintParameter, 30, szName, sizeof(szName));
                CBapiTrace* pTrace = Trace();
                InfoHeader(pTrace, ">>> Info: Constructor CBapiFunction");
                pTrace->WriteFormat(4, "Exception parameter found ('%s')", szName);
            }
            continue;
        }
        // Thirty characters and a terminator. The buffer is handed to the description entry below,
        // whose name pointer then refers to it, so it is not freed in this loop.
        char* paramName = new (std::nothrow) char[31];
        if (paramName == NULL)
            RaiseNoMemory("Memory allocation for parameter name", __LINE__);
        RfcStrCpy(row + kFintParameter, 30, paramName, 31);
        const char exid = row[kFintExid];
        const long nIntLength = ReadNumber(row, kFintIntLength, 6);

        if (!IsTable(paramClass) && !IsStructure(exid)) {
            WQF_ASSERT(sParams != NULL);
            SParameter& sp = sParams[nNextS++];
            sp.name = paramName;
            sp.nType = ScalarType(exid);
            sp.nLength = static_cast<unsigned>(SizedLength(sp.nType, nIntLength));
            // A reported length of 0 is raised to 1, except for a parameter named exactly STREAM,
            // which keeps 0. Integers and floats cannot be 0 at this point, as SizedLength has
            // already given them their size.
            if (sp.nLength == 0 && std::strcmp(paramName, "STREAM") != 0)
                sp.nLength = 1;
            sp.nDirection = IsImport(paramClass) ? 0 : 1;
            sp.nReserved = 0;
            if (TraceLevel() >= 9999) {
                CBapiTrace* pTrace = Trace();
                pTrace->WriteFormat(4,
                                    sp.nDirection == 0 ? "Simple import parameter added ('%s')"
                                                       : "Simple export parameter added ('%s')",
                                    paramName);
                pTrace->WriteFormat(4, "Type   = %d", static_cast<int>(sp.nType));
                pTrace->WriteFormat(4, "Length = %d", static_cast<int>(sp.nLength));
            }
            continue;
        }

        WQF_ASSERT(cParams != NULL);
        CParameter& cp = cParams[nNextC++];
        cp.name = paramName;
        // The structure length as the interface call reported it. Besides describing the
        // parameter, it is the measure against which the field loop compares TABLENGTH.
        cp.nLength = static_cast<unsigned>(nIntLength);
        if (IsTable(paramClass)) {
            // Kind 0 is a table and 1 a structure. The direction of a table is set to 0 without
            // looking at the class letter again.
            cp.nKind = 0;
            cp.nDirection = 0;
        } else {
            cp.nKind = 1;
            cp.nDirection = IsImport(paramClass) ? 0 : 1;
        }
        if (TraceLevel() >= 9999) {
            CBapiTrace* pTrace = Trace();
            pTrace->WriteFormat(4, "Complex parameter added ('%s')", paramName);
            pTrace->WriteText(4,
                              cp.nKind == 0            ? "Type   = TABLE"
                                  : cp.nDirection == 0 ? "Type   = IMPORT STRUCTURE"
                                                       : "Type   = EXPORT STRUCTURE",
                              0);
            pTrace->WriteFormat(4, "Length = %d", static_cast<int>(cp.nLength));
        }

        // The fields of this parameter.
        if (TraceAt(200)) {
            unsigned nCall = ++m_nIntBAPIcalls;
            CBapiTrace* pTrace = Trace();
            InfoHeader(pTrace, ">>> Info: Dyn. function builder");
            pTrace->WriteFormat(4,
                                "[%d] Calling RFC_GET_STRUCTURE_DEFINITION_P for reading details of "
                                "complex parameter '%s'",
                                static_cast<int>(nCall), paramName);
            pTrace->WriteLocation(4, __FILE__, __LINE__);
        }
        // The work table still holds the previous parameter's fields: they must not go out again
        // nor mix with this parameter's.
        ItFree(work.hFields);
        char szTabLength[6];
        // Blanks read as 0 further down. If the partner returns no table length, the comparison
        // with nLength fails and no field length is halved.
        std::memset(szTabLength, ' ', sizeof(szTabLength));
        unsigned char cUcLen = 0x01;
        {
            RFC_PARAMETER exporting[3];
            std::memset(exporting, 0, sizeof(exporting));
            // The structure name goes out straight from the parameter row, which already holds it
            // as 30 characters of fixed width.
            exporting[0] = {"TABNAME", 7, RFCTYPE_CHAR, 30, row + kFintTabName};
            exporting[1] = {"UCLEN", 5, RFCTYPE_BYTE, 1, &cUcLen};
            RFC_PARAMETER importing[2];
            std::memset(importing, 0, sizeof(importing));
            importing[0] = {"TABLENGTH", 9, RFCTYPE_NUM, 6u, szTabLength};
            RFC_TABLE tables[2];
            std::memset(tables, 0, sizeof(tables));
            tables[0] = {"FIELDS", 6, s_hFldsType, kFldsRowLength, work.hFields, RFC_ITMODE_BYREFERENCE};
            const char* exception = NULL;
            RFC_RC rc =
                RfcCallReceive(hRfc, "RFC_GET_STRUCTURE_DEFINITION_P", exporting, importing, tables, &exception);
            if (rc != RFC_OK) {
                if (TraceAt(1)) {
                    char szTabName[31];
                    RfcStrCpy(row + kFintTabName, 30, szTabName, sizeof(szTabName));
                    Trace()->WriteFormat(0, "Table : %s", szTabName);
                }
                RaiseCallFailure(rc);
            }
            work.hFields = tables[0].ithandle;
        }
        char szTabLengthText[7];
        // The received digits have no terminator, so they are copied to a buffer one byte larger.
        // The text is also used in the trace.
        RfcStrCpy(szTabLength, sizeof(szTabLength), szTabLengthText, sizeof(szTabLengthText));
        const long nTabLength = std::strtol(szTabLengthText, NULL, 10);

        const unsigned nFieldRows = ItFill(work.hFields);
        unsigned nFirst = 1;
        // Only the first two rows are compared. If both start at the same offset, the first one is
        // dropped, since it would otherwise take space in the running offset and push the
        // following fields out of place.
        if (nFieldRows >= 2) {
            const char* row1 = static_cast<const char*>(ItGetLine(work.hFields, 1));
            const char* row2 = static_cast<const char*>(ItGetLine(work.hFields, 2));
            if (row1 != NULL && row2 != NULL && ReadNumber(row1, kFldsOffset, 6) == ReadNumber(row2, kFldsOffset, 6)) {
                nFirst = 2;
                if (TraceAt(200)) {
                    char szField[31];
                    RfcStrCpy(const_cast<char*>(row1) + kFldsFieldName, 30, szField, sizeof(szField));
                    Trace()->WriteFormat(4, "Field %s will be ignored due to doubled ordinals", szField);
                }
            }
        }
        // With 12 rows and the first one dropped this gives 12 - (2 - 1) = 11. It must equal the
        // number of entries the loop below appends, or the next parameter would start at the wrong
        // field.
        cp.nFieldCount = nFieldRows - (nFirst - 1);

        // Offsets are summed from the final lengths instead of taken from the OFFSET column,
        // because halved character fields move what follows. Fields lie back to back without
        // padding: a first field cut from 20 to 10 puts the next one at 10, not 20.
        int nOffset = 0;
        for (unsigned r = nFirst; r <= nFieldRows; ++r) {
            char* frow = static_cast<char*>(ItGetLine(work.hFields, r));
            BAPIFIELDINFO info;
            std::memset(&info, 0, sizeof(info));
            // A row that cannot be read still adds a zeroed entry of length 0, which keeps the
            // appended entries in step with nFieldCount.
            if (frow != NULL) {
                RfcStrCpy(frow + kFldsFieldName, 30, info.name, sizeof(info.name));
                if (TraceLevel() == 9999)
                    Trace()->WriteFormat(4, "BAPI field parameter added ('%s')", info.name);
                // The partner counts positions from 1 and the columns here start at 0, so position
                // 3 becomes column 2.
                info.nColumn = static_cast<int>(ReadNumber(frow, kFldsPosition, 4)) - 1;
                info.nType = FieldType(frow[kFldsExid]);
                const long nFieldLength = SizedLength(info.nType, ReadNumber(frow, kFldsIntLength, 6));
                // A TABLENGTH above the parameter's own length shows that the fields came in
                // two-byte form. With 48 against 26, a CHAR field reported as 44 becomes 22, while
                // an INT keeps its 4 bytes.
                if (nTabLength > static_cast<long>(cp.nLength) && IsCharacterLike(info.nType)) {
                    info.nLength = static_cast<int>(nFieldLength / 2);
                    if (TraceAt(10)) {
                        CBapiTrace* pTrace = Trace();
                        InfoHeader(pTrace, ">>> Warning: Dyn. Function builder");
                        pTrace->WriteText(4, "Field size will be corrected!", 0);
                        pTrace->WriteFormat(4, "Function  : %s", name);
                        pTrace->WriteFormat(4, "Parameter : %s", paramName);
                        pTrace->WriteFormat(4, "Field     : %s", info.name);
                        pTrace->WriteFormat(4, "Different structure sizes : %s / %d.", szTabLengthText,
                                            static_cast<int>(cp.nLength));
                        pTrace->WriteLocation(4, __FILE__, __LINE__);
                    }
                } else {
                    info.nLength = static_cast<int>(nFieldLength);
                }
                info.nOffset = nOffset;
                info.nDecimals = static_cast<int>(ReadNumber(frow, kFldsDecimals, 6));
            }
            if (TraceLevel() > 100) {
                CBapiTrace* pTrace = Trace();
                // The flag lives outside the parameter loop, so the heading appears once per
                // discovery and not once per structure.
                if (!bFieldTraceHeader) {
                    InfoHeader(pTrace, ">>> Info: Dyn. function builder");
                    bFieldTraceHeader = true;
                }
                pTrace->WriteFormat(4, "Field %s, IntLength = %d, Offset = %d", info.name, info.nLength, info.nOffset);
            }
            nOffset += info.nLength;
            fields.push_back(info);
            ++m_nFields;
        }
    }

    if (!fields.empty()) {
        // The vector ends with this method, so the function gets an array of its own. Without
        // complex parameters the block is skipped and m_pFields keeps its earlier value.
        m_pFields = new (std::nothrow) BAPIFIELDINFO[fields.size()];
        if (m_pFields == NULL)
            RaiseNoMemory("Memory allocation for bFields", __LINE__);
        std::memcpy(m_pFields, fields.data(), fields.size() * sizeof(BAPIFIELDINFO));
    }

    // Has to come last, because it works from the finished counts and description arrays.
    // m_pFields in particular gets its address only just above.
    BuildParameters(m_pFields, true);

    if (bMeasure) {
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        CBapiTrace::AddDynamicInitTime(elapsed.count());
        if (TraceAt(1)) {
            CBapiTrace* pTrace = Trace();
            InfoHeader(pTrace, ">>> Info: Time measurement of dyn. Function builder");
            pTrace->WriteLocation(4, __FILE__, __LINE__);
            pTrace->WriteFormat(4, "Curr. function   : %s", name);
            pTrace->WriteFormat(4, "Total init calls : %d", CBapiTrace::GetDynamicInitCalls());
            // The text is a temporary that lasts until the end of this statement, long enough for
            // WriteFormat to use its characters.
            pTrace->WriteFormat(4, "Total init time  : %s",
                                vxnumbers::FixedText(CBapiTrace::GetDynamicInitTime(), 3).c_str());
        }
    }

    // Uses the same level as the opening entry. At a constant trace level, an opening entry
    // without this closing one points to a discovery that ended in a throw.
    if (TraceAt(100)) {
        CBapiTrace* pTrace = Trace();
        InfoHeader(pTrace, ">>> Info: Dyn. Function Builder");
        pTrace->WriteLocation(4, __FILE__, __LINE__);
        pTrace->WriteFormat(4, "Function      : %s", name);
        pTrace->WriteFormat(4, "Import Params : %d", GetImportCount());
        pTrace->WriteFormat(4, "Export Params : %d", GetExportCount());
        pTrace->WriteFormat(4, "Tables        : %d", GetTableCount());
    }
}
