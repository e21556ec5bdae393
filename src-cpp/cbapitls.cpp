// Repository tools: dictionary and repository reads, table reads, searches with their listing files,
// generic calls and the temporary program.
#include <vorlinkex/cbapitls.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <vxfiles/owner_files.h>

#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapiexception.h>
#include <vorlinkex/cbapitrace.h>

#include "cbapidatatrace.h"
#include "cbapifunc_trace.h"

namespace {

// Writes a listing or output file whole: owner-only, never through a link planted at the name, and
// an earlier file is replaced only once the new one is complete. false after tracing why under method.
bool WriteWholeFile(const char* path, const char* method, const char* message,
                    const std::function<void(std::FILE*)>& write)
{
    // Begin and Commit share one error path: whichever fails leaves its reason in why, and control
    // falls through to the error block. The callback returns nothing, so the outcome rests on
    // these two results alone.
    vxfiles::FileReplacement replacement;
    std::string why;
    if (replacement.Begin(path, &why)) {
        write(replacement.stream());
        if (replacement.Commit(&why))
            return true;
    }
    cbapifunc::ErrorBlock(method, message, __FILE__, __LINE__, why);
    return false;
}

// Builds an internal exception for the message number and throws it through hurl. Callers use a
// checked pointer right after their test, so they depend on this never returning. They pass in
// their own line number because __LINE__ in here would name this helper instead of the place that
// failed.
[[noreturn]] void RaiseInternal(unsigned long nId, const char* pszFunction, int nLine)
{
    CBapiException e = CBapiException::CreateIntException(CBAPI_EXC_INTERNAL, nId);
    e.hurl(WQFFileLocation(__FILE__, nLine), pszFunction, "WQF_THROW");
}

// The table a search lists, or an empty pointer after tracing that it is missing: a listing is never
// made up from a table that is not there.
WQFSmartPointer<CBapiTable> ListedTable(const WQFSmartPointer<CBapiFunction>& pFunction, const char* table,
                                        const char* method)
{
    WQFSmartPointer<CBapiTable> pTable = pFunction->GetTableParam(table);
    if (!pTable) {
        const std::string message = std::string("Table ") + table + " not available!";
        BapiErrorBlock(method, __FILE__, __LINE__, message.c_str());
    }
    // An empty pointer tells the search methods to skip the listing. They still return the
    // function object, so a missing table costs the file but not the result of the call.
    return pTable;
}

// Null and empty text count as the same here, so GetRFCTableEntries leaves out a key given as "".
// The plain null tests in SearchTables differ: there an empty string is still passed on as a
// parameter.
bool IsGiven(const char* text)
{
    return text != NULL && text[0] != '\0';
}

// The test is case-sensitive and wants at least one character before the extension. "a.csv" has n
// = 5 and matches, ".csv" has n = 4 and does not, and neither does "LIST.CSV". The length check
// also keeps path + n - 4 from pointing before the start of a short name. path must not be null.
bool EndsInCsv(const char* path)
{
    const size_t n = std::strlen(path);
    return n > 4 && std::strcmp(path + n - 4, ".csv") == 0;
}

}  // namespace

CBapiTools::CBapiTools(uint64_t hConnection) : CBapiBClass(hConnection)
{
}

CBapiTools::~CBapiTools()
{
}

// Each filter is optional: null leaves its parameter out of the call altogether. The caller reads
// the hits from the returned function object, which is how the other read methods here hand back
// their results too.
WQFSmartPointer<CBapiFunction> CBapiTools::SearchTables(const char* activationType, const char* language,
                                                        const char* tableName)
{
    WQFSmartPointer<CBapiFunction> pFunction = ObtainDynFunction("RPY_TABLE_SELECT", "CBapiTools::SearchTables");
    if (activationType != NULL)
        SetImportParameter(pFunction, "ACTIVATION_TYPE", activationType);
    if (language != NULL)
        SetImportParameter(pFunction, "LANGUAGE", language);
    if (tableName != NULL)
        SetImportParameter(pFunction, "TABLE_NAME", tableName);
    CallFunction(pFunction);
    return pFunction;
}

WQFSmartPointer<CBapiFunction> CBapiTools::GetRFCNameTable(const char* tableName)
{
    WQFSmartPointer<CBapiFunction> pFunction =
        ObtainDynFunction("RFC_GET_NAMETAB", "CBapiTools::GetRFCNameTable", BAPIMSG_FUNCTION_NOT_CREATED);
    SetParam(pFunction, "TABNAME", tableName);
    CallFunction(pFunction);
    return pFunction;
}

// Optional values are sent only when they say something, which leaves the function module's own
// defaults in force otherwise. bypassBuffer counts only when it is exactly 1, maxEntries of 0
// sends no limit, and the keys are skipped when null or empty.
WQFSmartPointer<CBapiFunction> CBapiTools::GetRFCTableEntries(const char* tableName, int bypassBuffer, int maxEntries,
                                                              const char* fromKey, const char* toKey,
                                                              const char* genKey)
{
    WQFSmartPointer<CBapiFunction> pFunction =
        ObtainDynFunction("RFC_GET_TABLE_ENTRIES", "CBapiTools::GetRFCTableEntries", BAPIMSG_FUNCTION_NOT_CREATED);
    SetParam(pFunction, "TABLE_NAME", tableName);
    if (bypassBuffer == 1)
        SetParam(pFunction, "BYPASS_BUFFER", "Y");
    if (maxEntries != 0) {
        // Parameters are passed as text, so the number is formatted first. 24 characters are
        // enough even for a 64-bit long, which needs at most 20 characters with its sign, plus the
        // terminator.
        char szEntries[24];
        std::snprintf(szEntries, sizeof(szEntries), "%ld", static_cast<long>(maxEntries));
        SetParam(pFunction, "MAX_ENTRIES", szEntries);
    }
    if (IsGiven(fromKey))
        SetParam(pFunction, "FROM_KEY", fromKey);
    if (IsGiven(toKey))
        SetParam(pFunction, "TO_KEY", toKey);
    if (IsGiven(genKey))
        SetParam(pFunction, "GEN_KEY", genKey);
    CallFunction(pFunction);
    return pFunction;
}

WQFSmartPointer<CBapiFunction> CBapiTools::GetCompReleases(const char* language, const char* buffered)
{
    WQFSmartPointer<CBapiFunction> pFunction = ObtainFunction(DELIVERY_GET_INSTALLED_COMPS);
    // The fallback language is "E" here, while GetFuncInterface, SearchModule and SearchGroup fall
    // back to "D". A caller that needs the same language from all of them has to pass it.
    SetImportParameter(pFunction, "IV_LANGUAGE", TextOr(language, "E"));
    SetImportParameter(pFunction, "IV_BUFFERED", TextOr(buffered, "*"));
    CallFunction(pFunction);
    return pFunction;
}

WQFSmartPointer<CBapiFunction> CBapiTools::GetFuncInterface(const char* functionName, const char* language,
                                                            int noneUnicodeLength)
{
    WQFSmartPointer<CBapiFunction> pFunction =
        ObtainDynFunction("RFC_GET_FUNCTION_INTERFACE_P", "CBapiTools::GetFuncInterface");
    SetParam(pFunction, "FUNCNAME", TextOr(functionName, ""));
    SetParam(pFunction, "LANGUAGE", TextOr(language, "D"));
    SetParam(pFunction, "NONE_UNICODE_LENGTH", FlagText(noneUnicodeLength));
    CallFunction(pFunction);
    return pFunction;
}

WQFSmartPointer<CBapiFunction> CBapiTools::GetStrucDefinition(const char* structureName)
{
    WQFSmartPointer<CBapiFunction> pFunction =
        ObtainDynFunction("RFC_GET_STRUCTURE_DEFINITION_P", "CBapiTools::GetStrucDefinition");
    SetParam(pFunction, "TABNAME", TextOr(structureName, ""));
    CallFunction(pFunction);
    return pFunction;
}

WQFSmartPointer<CBapiFunction> CBapiTools::GetUCStrucDefinition(const char* structureName, const char* allowHalfDeep,
                                                                const char* skipUtf16Info, const char* skipUcs4Info)
{
    WQFSmartPointer<CBapiFunction> pFunction =
        ObtainDynFunction("RFC_GET_UNICODE_STRUCTURE", "CBapiTools::GetUCStrucDefinition");
    SetParam(pFunction, "TABNAME", TextOr(structureName, ""));
    SetParam(pFunction, "ALLOW_HALF_DEEP", TextOr(allowHalfDeep, ""));
    SetParam(pFunction, "SKIP_UTF16_INFO", TextOr(skipUtf16Info, ""));
    SetParam(pFunction, "SKIP_UCS_4_INFO", TextOr(skipUcs4Info, ""));
    CallFunction(pFunction);
    return pFunction;
}

WQFSmartPointer<CBapiFunction> CBapiTools::GetFuncDocu(const char* functionName, const char* language)
{
    WQFSmartPointer<CBapiFunction> pFunction = ObtainDynFunction("RFC_FUNCTION_DOCU_GET", "CBapiTools::GetFuncDocu");
    SetParam(pFunction, "FUNCNAME", functionName);
    SetParam(pFunction, "LANGUAGE", language);
    CallFunction(pFunction);
    return pFunction;
}

WQFSmartPointer<CBapiFunction> CBapiTools::GetCurrencyList()
{
    WQFSmartPointer<CBapiFunction> pFunction =
        ObtainDynFunction("BAPI_CURRENCY_GETLIST", "CBapiTools::GetCurrencyList");
    CallFunction(pFunction);
    return pFunction;
}

WQFSmartPointer<CBapiFunction> CBapiTools::GetCurrencyDec(const char* currency)
{
    WQFSmartPointer<CBapiFunction> pFunction =
        ObtainDynFunction("BAPI_CURRENCY_GETDECIMALS", "CBapiTools::GetCurrencyDec");
    SetParam(pFunction, "CURRENCY", currency);
    CallFunction(pFunction);
    return pFunction;
}

// Returns the function object after the call and, when tracing is detailed enough, also dumps the
// language table to the trace. The dump has no influence on the result.
WQFSmartPointer<CBapiFunction> CBapiTools::GetInstLanguages()
{
    WQFSmartPointer<CBapiFunction> pFunction =
        ObtainDynFunction("RS_UNI_INSTALLED_LANGU_GET", "CBapiTools::GetInstLanguages");
    CallFunction(pFunction);

    // The table is looked up only when a trace object comes back for level 10, so an untraced call
    // does no extra work.
    CBapiTrace* pTrace = BapiTraceAt(10);
    WQFSmartPointer<CBapiTable> pLanguages =
        pTrace != NULL ? pFunction->GetTableParam("E_T_LANGU") : WQFSmartPointer<CBapiTable>();
    // pLanguages can be set only when pTrace is not null, so this single test also covers the uses
    // of pTrace below. A missing table merely skips the dump.
    if (pLanguages) {
        const unsigned nRows = pLanguages->GetRowCount();
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Table Dump: 'E_T_LANGU'", 0);
        pTrace->WriteFormat(4, "Entries     = %ld", static_cast<long>(nRows));
        pTrace->WriteText(4, "[SP];[LA];[SPTXT]", 0);
        for (unsigned nRow = 0; nRow < nRows; ++nRow) {
            // snprintf cuts a row at 255 characters instead of running past the buffer. The
            // strings returned by CellText live until the end of the whole statement, so their
            // c_str() pointers stay valid during the formatting.
            char szLine[256];
            std::snprintf(szLine, sizeof(szLine), "%s; %s; %s", CellText(*pLanguages, nRow, 0).c_str(),
                          CellText(*pLanguages, nRow, 1).c_str(), CellText(*pLanguages, nRow, 2).c_str());
            pTrace->WriteText(4, szLine, 0);
        }
    }
    return pFunction;
}

// Runs the search and, when outputFile is given, also lists the hits in it: separated by
// semicolons for a name ending in ".csv", in padded columns for any other name. The function
// object is returned in either case, because a listing that cannot be written is traced by
// WriteWholeFile and does not undo the search.
WQFSmartPointer<CBapiFunction> CBapiTools::SearchModule(const char* groupName, const char* functionName,
                                                        const char* language, const char* outputFile)
{
    static const char kMethod[] = "CBapiTools::SearchModule";
    WQFSmartPointer<CBapiFunction> pFunction = ObtainDynFunction("RFC_FUNCTION_SEARCH", kMethod);
    SetParam(pFunction, "GROUPNAME", TextOr(groupName, ""));
    SetParam(pFunction, "FUNCNAME", TextOr(functionName, ""));
    SetParam(pFunction, "LANGUAGE", TextOr(language, "D"));
    CallFunction(pFunction);
    // A null outputFile means that no listing is wanted, so the FUNCTIONS table is not even looked
    // up and its absence is not traced.
    if (outputFile == NULL)
        return pFunction;

    WQFSmartPointer<CBapiTable> pFunctions = ListedTable(pFunction, "FUNCTIONS", kMethod);
    if (!pFunctions)
        return pFunction;
    const bool bCsv = EndsInCsv(outputFile);
    // The lambda captures locals by reference. That holds because WriteWholeFile runs it before
    // returning and does not keep it. It is not run at all when the replacement file cannot be
    // begun, so nothing but writing belongs in it.
    WriteWholeFile(outputFile, kMethod, "Couldn't open/create output file!", [&](std::FILE* fp) {
        const unsigned nRows = pFunctions->GetRowCount();
        if (bCsv) {
            std::fprintf(fp, "Function name;%s\n", TextOr(functionName, ""));
            std::fprintf(fp, "Group name;%s\n", TextOr(groupName, ""));
            std::fprintf(fp, "Found functions;%d\n\n", static_cast<int>(nRows));
            std::fputs("FUNCTION MODULE;GROUP;APPLICATION;DESCRIPTION\n", fp);
        } else {
            std::fprintf(fp, "Function name : %s\n", TextOr(functionName, ""));
            std::fprintf(fp, "Group name    : %s\n", TextOr(groupName, ""));
            std::fprintf(fp, "Found functions : %d\n\n", static_cast<int>(nRows));
            std::fputs("FUNCTION MODULE               |GROUP                     |APPL|DESCRIPTION\n", fp);
        }
        // Column 3 (the host) is not listed.
        for (unsigned nRow = 0; nRow < nRows; ++nRow) {
            const std::string name = CellText(*pFunctions, nRow, 0);
            const std::string group = CellText(*pFunctions, nRow, 1);
            const std::string appl = CellText(*pFunctions, nRow, 2);
            const std::string text = CellText(*pFunctions, nRow, 4);
            // The widths 30, 26 and 4 match the heading written above, so a change to one needs
            // the same change to the other. They are minimum widths: a longer value is written
            // whole and pushes the rest of its row to the right.
            if (bCsv)
                std::fprintf(fp, "%s;%s;%s;%s\n", name.c_str(), group.c_str(), appl.c_str(), text.c_str());
            else
                std::fprintf(fp, "%-30s|%-26s|%-4s|%s\n", name.c_str(), group.c_str(), appl.c_str(), text.c_str());
        }
    });
    return pFunction;
}

// Follows the same steps as SearchModule, but the listing has a single layout: two heading lines,
// a blank line, then the first two columns of each row joined by a comma. The extension of
// outputFile makes no difference here.
WQFSmartPointer<CBapiFunction> CBapiTools::SearchGroup(const char* groupName, const char* language,
                                                       const char* outputFile)
{
    static const char kMethod[] = "CBapiTools::SearchGroup";
    WQFSmartPointer<CBapiFunction> pFunction = ObtainDynFunction("RFC_GROUP_SEARCH", kMethod);
    SetParam(pFunction, "GROUPNAME", TextOr(groupName, ""));
    SetParam(pFunction, "LANGUAGE", TextOr(language, "D"));
    CallFunction(pFunction);
    if (outputFile == NULL)
        return pFunction;

    WQFSmartPointer<CBapiTable> pGroups = ListedTable(pFunction, "GROUPS", kMethod);
    if (!pGroups)
        return pFunction;
    WriteWholeFile(outputFile, kMethod, "Couldn't open/create output file!", [&](std::FILE* fp) {
        const unsigned nRows = pGroups->GetRowCount();
        std::fprintf(fp, "Group name   : %s\n", TextOr(groupName, ""));
        std::fprintf(fp, "Found groups : %d\n\n", static_cast<int>(nRows));
        for (unsigned nRow = 0; nRow < nRows; ++nRow)
            std::fprintf(fp, "%s,%s\n", CellText(*pGroups, nRow, 0).c_str(), CellText(*pGroups, nRow, 1).c_str());
    });
    return pFunction;
}

// Fills in the query step by step and then makes the call. The optional arguments are left out
// when null, when noData is not 1, or when a row number is not above zero.
WQFSmartPointer<CBapiFunction> CBapiTools::GetRFCTable(const char* queryTable, const char* options,
                                                       const char* delimiter, int noData, int rowCount, int rowSkips,
                                                       const char* fields)
{
    WQFSmartPointer<CBapiFunction> pFunction = ObtainFunction(RFC_READ_TABLE);
    SetImportParameter(pFunction, "QUERY_TABLE", queryTable);

    if (fields != NULL) {
        WQFSmartPointer<CBapiTable> pFields = pFunction->GetTableParam("FIELDS");
        // Without the FIELDS table the requested restriction could not be passed on, so this
        // raises an exception instead of quietly reading with no restriction.
        if (!pFields)
            RaiseInternal(BAPIMSG_TABLE_PARAM_MISSING, "CBapiTools::GetRFCTable", __LINE__);
        pFields->SetAutoDelete(0);
        // Rows already in the table are dropped first, so that the call carries just the names
        // from this list.
        pFields->Clear();
        // The names go into the first field of each appended row; SetCellText needs this
        // description to know where to write.
        const BAPIFIELDINFO* pName = pFields->GetFieldInfo(0);
        // Every ";" ends a name, an empty one included; the text after the last ";" is a name when it is
        // not empty. An empty list therefore asks for no particular field.
        const char* pStart = fields;
        // The loop has no end condition because the terminator must still be handled as the end of
        // the last name. "AB;CD" gives "AB" at p = 2, moves pStart to 3, and gives "CD" at the
        // terminator. "A;;B" makes three rows with an empty one in the middle, while "A;" makes
        // just one.
        for (const char* p = fields;; ++p) {
            if (*p != ';' && *p != '\0')
                continue;
            const size_t n = static_cast<size_t>(p - pStart);
            if (*p == ';' || n > 0) {
                // szName also has to hold the terminator, so a name may have at most 127
                // characters.
                WQF_ASSERT(n < 128);
                char szName[128];
                std::memcpy(szName, pStart, n);
                szName[n] = '\0';
                SetCellText(*pFields, pFields->AppendEmptyRow(), pName, szName);
            }
            if (*p == '\0')
                break;
            pStart = p + 1;
        }
    }
    // The fields asked for, a field list given or not.
    if (CBapiTrace* pTrace = BapiTraceAt(100)) {
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> CBapiTools::GetRFCTable (Field restrictions)", 0);
        // The table is fetched again because the pointer above exists only inside the field list
        // block. Here a missing table counts as zero rows instead of raising, since a query
        // without a field list does not need it.
        WQFSmartPointer<CBapiTable> pFields = pFunction->GetTableParam("FIELDS");
        const unsigned nRows = pFields ? pFields->GetRowCount() : 0;
        for (unsigned nRow = 0; nRow < nRows; ++nRow)
            pTrace->WriteFormat(4, "Field %d : %s", static_cast<int>(nRow), CellText(*pFields, nRow, 0).c_str());
    }
    // OPTIONS is a table parameter, so the condition text goes into its TEXT field. For
    // RFC_READ_TABLE that field holds 72 characters, which is the number passed here.
    if (options != NULL)
        SetTableImportParameter(pFunction, "OPTIONS", "TEXT", options, 72);
    if (delimiter != NULL)
        SetImportParameter(pFunction, "DELIMITER", delimiter);
    if (noData == 1)
        SetParam(pFunction, "NO_DATA", "X");
    char szNumber[24];
    // Zero and negative values are not sent, so such a rowCount sets no limit and such a rowSkips
    // skips nothing.
    if (rowCount > 0) {
        std::snprintf(szNumber, sizeof(szNumber), "%ld", static_cast<long>(rowCount));
        SetParam(pFunction, "ROWCOUNT", szNumber);
    }
    if (rowSkips > 0) {
        std::snprintf(szNumber, sizeof(szNumber), "%ld", static_cast<long>(rowSkips));
        SetParam(pFunction, "ROWSKIPS", szNumber);
    }
    CallFunction(pFunction);
    return pFunction;
}

// Splits the source text into rows of the PROGRAM table, makes the call, and then hands out the
// error message, the output file and the WRITES table, each only if asked for. A null abapCode is
// traced and gives back an empty pointer, while a missing table raises an exception, so callers
// must be ready for both. The last argument is ignored.
WQFSmartPointer<CBapiFunction> CBapiTools::RunABAP(const char* abapCode, const char* mode, const char* programName,
                                                   char* errorMessage, WQFSmartPointer<CBapiTable>* writes,
                                                   const char* outputFile, void*)
{
    static const char kMethod[] = "CBapiTools::RunABAP";
    if (abapCode == NULL) {
        if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: CBapiTools::RunABAP"))
            pTrace->WriteText(4, "No ABAP code available!", 0);
        return WQFSmartPointer<CBapiFunction>();
    }
    WQFSmartPointer<CBapiFunction> pFunction = ObtainFunction(RFC_ABAP_INSTALL_AND_RUN);
    if (mode != NULL)
        SetParam(pFunction, "MODE", mode);
    if (programName != NULL)
        SetParam(pFunction, "PROGRAMNAME", programName);

    // Looked up before the call, so that a function object without this table is refused before
    // any program has run. The same pointer is read after the call for the output.
    WQFSmartPointer<CBapiTable> pWrites = pFunction->GetTableParam("WRITES");
    if (!pWrites)
        RaiseInternal(BAPIMSG_TABLE_PARAM_MISSING, kMethod, __LINE__);
    pWrites->SetAutoDelete(1);
    pWrites->Clear();
    WQFSmartPointer<CBapiTable> pProgram = pFunction->GetTableParam("PROGRAM");
    // Lines are cut at the row length, which must leave room for at least one character.
    if (!pProgram || pProgram->GetLength() < 1 || pProgram->GetFieldInfo(0) == NULL)
        RaiseInternal(BAPIMSG_TABLE_PARAM_MISSING, kMethod, __LINE__);
    pProgram->SetAutoDelete(0);
    pProgram->Clear();

    // The row length of the table itself decides where source lines are cut, so no fixed line
    // width is assumed here.
    const size_t nLineLength = static_cast<size_t>(pProgram->GetLength());
    const BAPIFIELDINFO* pLine = pProgram->GetFieldInfo(0);
    CBapiTrace* pTrace = BapiTraceAt(200);
    std::string line;
    // Appends the collected text as one row, echoes it to the trace at level 200 and empties the
    // buffer. Clearing it is what lets the loop go on collecting, and the tests for an empty line
    // depend on it.
    auto endLine = [&]() {
        SetCellText(*pProgram, pProgram->AppendEmptyRow(), pLine, line.c_str());
        if (pTrace != NULL)
            pTrace->WriteText(0, line.c_str(), 0);
        line.clear();
    };
    for (const char* p = abapCode; *p != '\0'; ++p) {
        // Line ends of every convention; an empty line and the LF of a CR LF make no row.
        if (*p == '\n' || *p == '\r') {
            if (!line.empty())
                endLine();
            continue;
        }
        // The test comes before the character is added, so a line that fills the row exactly is
        // not split. With a row length of 72, 72 characters make one row and the 73rd starts a
        // second.
        if (line.size() == nLineLength)
            endLine();
        line.push_back(*p);
    }
    // Text that does not end with a line end still has its last line in the buffer, which would
    // otherwise be missing from the program.
    if (!line.empty())
        endLine();
    if (pTrace != NULL) {
        pTrace->WriteSeparator(80);
        pTrace->WriteNewLines(2);
    }

    CallFunction(pFunction);

    // The results exist only once CallFunction has returned, so all three outputs are handled
    // after it. Null switches off each one separately.
    if (errorMessage != NULL)
        GetParam(pFunction, "ERRORMESSAGE", errorMessage);
    if (outputFile != NULL) {
        WriteWholeFile(outputFile, kMethod, "Couldn't write ABAP output into file !", [&](std::FILE* fp) {
            const unsigned nRows = pWrites->GetRowCount();
            for (unsigned nRow = 0; nRow < nRows; ++nRow)
                std::fprintf(fp, "%s\n", CellText(*pWrites, nRow, 0).c_str());
        });
    }
    // Handed out even when the output file could not be written, so the caller still gets the
    // rows.
    if (writes != NULL)
        *writes = pWrites;
    return pFunction;
}

// First half of a generic call: it creates the function object without calling it, so that the
// caller can set parameters and then pass it to CallDynFct. A null name raises an exception.
WQFSmartPointer<CBapiFunction> CBapiTools::InitDynFct(const char* functionName)
{
    if (functionName == NULL)
        RaiseInternal(BAPIMSG_FUNCTION_NAME_MISSING, "CBapiTools::InitDynFct", __LINE__);
    return ObtainDynFunction(functionName, "CBapiTools::InitDynFct", BAPIMSG_FUNCTION_NOT_CREATED);
}

void CBapiTools::CallDynFct(WQFSmartPointer<CBapiFunction> pFunction)
{
    if (!pFunction)
        RaiseInternal(BAPIMSG_NO_FUNCTION_OBJECT, "CBapiTools::CallDynFct", __LINE__);
    // The connection and its Unicode setting are applied right before the call, so the call goes
    // out on this object's connection even if the function object was prepared elsewhere.
    pFunction->SetConnection(GetConnection(), IsUnicode());
    CallFunction(pFunction);
}

// Creates the function object just to have its description written to fileName; the function
// module itself is not called. Both names are checked first, so a null argument raises an
// exception before anything is created.
void CBapiTools::DumpFctParams(const char* functionName, const char* fileName)
{
    static const char kMethod[] = "CBapiTools::DumpFctParams";
    if (functionName == NULL)
        RaiseInternal(BAPIMSG_FUNCTION_NAME_MISSING, kMethod, __LINE__);
    if (fileName == NULL)
        RaiseInternal(BAPIMSG_OUTPUT_FILE_MISSING, kMethod, __LINE__);
    WQFSmartPointer<CBapiFunction> pFunction = ObtainDynFunction(functionName, kMethod, BAPIMSG_FUNCTION_NOT_CREATED);
    // A result of 0 means that the dump failed. It is traced and also raised, because the method
    // returns nothing through which a caller could notice.
    if (pFunction->FunctionDump(fileName) == 0) {
        BapiErrorBlock(kMethod, __FILE__, __LINE__, "Couldn't find function object!");
        RaiseInternal(BAPIMSG_DUMP_FAILED, kMethod, __LINE__);
    }
}
