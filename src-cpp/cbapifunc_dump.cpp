// The interface dump: a function's description arrays written as initialiser lines, the form in which
// a discovered interface becomes catalogue data.
#include <vorlinkex/cbapifunc.h>

#include <cstdio>
#include <string>

#include <vxfiles/owner_files.h>
#include <wqf/WQFThrowable.h>

#include "cbapifunc_trace.h"

namespace {

// The position in this table is the type number, so 0 gives BTYPE_CHAR and 6 gives BTYPE_NUM;
// reordering entries would mislabel every dump. Each text brings its own comma and space, because
// callers print the next value straight after it.
const char* const kTypeNames[] = {"BTYPE_CHAR, ", "BTYPE_DATE, ", "BTYPE_BCD, ",   "BTYPE_TIME, ", "BTYPE_BYTE, ",
                                  "BTYPE_ITAB, ", "BTYPE_NUM, ",  "BTYPE_FLOAT, ", "BTYPE_INT, ",  "BTYPE_INT2, ",
                                  "BTYPE_INT1, ", "BTYPE_W, ",    "BTYPE_1, ",     "BTYPE_2, "};

// Scalar parameters know no STRUCTURE or STRING text; fields do.
void WriteType(std::FILE* fp, long nType, bool bField)
{
    // The upper bound 13 must stay in step with the fourteen table entries, or the index runs past
    // the end. Numbers 17 and 29 get a name only for fields: a scalar of type 17 comes out as
    // "UNKNOWN (17), ".
    if (nType >= 0 && nType <= 13)
        std::fputs(kTypeNames[nType], fp);
    else if (bField && nType == 17)
        std::fputs("STRUCTURE, ", fp);
    else if (bField && nType == 29)
        std::fputs("BTYPE_STRING, ", fp);
    else
        std::fprintf(fp, "UNKNOWN (%ld), ", nType);
}

// Closes one initialiser line; the last element of a list gets no comma after its brace.
void WriteEnd(std::FILE* fp, bool bLast)
{
    std::fputs(bLast ? " }\n" : " },\n", fp);
}

}  // namespace

// Returns 1 only after a successful commit and 0 on a missing path or a file error. The three
// arrays are asserted non-null even when their counts are 0.
int CBapiFunction::FunctionDump(const char* path)
{
    const SParameter* sParam = m_pSParams;
    const CParameter* cParam = m_pCParams;
    const BAPIFIELDINFO* bFields = m_pFields;
    WQF_ASSERT(sParam != NULL);
    WQF_ASSERT(cParam != NULL);
    WQF_ASSERT(bFields != NULL);

    if (path == NULL) {
        CBAPIFUNC_ERROR("CBapiFunction::FunctionDump", "Missing parameter!");
        return 0;
    }
    // Written whole or not at all: an earlier dump stays until the new one is complete.
    vxfiles::FileReplacement replacement;
    // Receives the cause from Begin or Commit and reaches the trace as a "Reason:" line when it is
    // not empty.
    std::string why;
    if (!replacement.Begin(path, &why)) {
        CBAPIFUNC_FILE_ERROR("CBapiFunction::FunctionDump", "File error!", why);
        return 0;
    }
    std::FILE* fp = replacement.stream();

    // A missing function name is written as a bare NULL, which keeps it apart from a quoted name.
    if (m_functionName.IsEmpty())
        std::fputs("\nFunction Module = NULL\n", fp);
    else
        std::fprintf(fp, "\nFunction Module = \"%s\"\n", GetFunctionName());

    std::fputs("\nSimple Parameters:\n", fp);
    for (int i = 0; i < m_nSParams; ++i) {
        const SParameter& sp = sParam[i];
        // A null name becomes an empty string, since passing null to %s is undefined. The casts to
        // long in these calls make the arguments match %ld whatever the member's own type is.
        std::fprintf(fp, "  { \"%s\", ", sp.name != NULL ? sp.name : "");
        WriteType(fp, static_cast<long>(sp.nType), false);
        std::fprintf(fp, "%ld, ", static_cast<long>(sp.nLength));
        switch (sp.nDirection) {
        case 0:
            std::fputs("IMPORT", fp);
            break;
        case 1:
            std::fputs("EXPORT", fp);
            break;
        case 2:
            std::fputs("IMPORT/EXPORT", fp);
            break;
        default:
            // An unexpected direction keeps its number in the output, so the dump still shows what
            // the array held.
            std::fprintf(fp, "UNKNOWN (%ld)", static_cast<long>(sp.nDirection));
            break;
        }
        WriteEnd(fp, i == m_nSParams - 1);
    }

    std::fputs("\nComplex Parameters:\n", fp);
    for (int i = 0; i < m_nCParams; ++i) {
        const CParameter& cp = cParam[i];
        std::fprintf(fp, "  { \"%s\", %ld, %ld, ", cp.name != NULL ? cp.name : "", static_cast<long>(cp.nLength),
                     static_cast<long>(cp.nFieldCount));
        switch (cp.nDirection) {
        case 0:
            std::fputs("IMPORT, ", fp);
            break;
        case 1:
            std::fputs("EXPORT, ", fp);
            break;
        case 2:
            std::fputs("IMPORT/EXPORT", fp);
            break;
        default:
            std::fprintf(fp, "UNKNOWN (%ld), ", static_cast<long>(cp.nDirection));
            break;
        }
        switch (cp.nKind) {
        case 0:
            std::fputs("TABLE", fp);
            break;
        case 1:
            std::fputs("STRUCT", fp);
            break;
        default:
            std::fprintf(fp, "UNKNOWN (%ld)", static_cast<long>(cp.nKind));
            break;
        }
        WriteEnd(fp, i == m_nCParams - 1);
    }

    std::fputs("\nField List:\n", fp);
    // Index of the complex parameter whose name heads the next group of fields. The headings are
    // right only if fields are stored in the order of the complex parameters.
    int nCurrent = 0;
    for (int i = 0; i < m_nFields; ++i) {
        const BAPIFIELDINFO& f = bFields[i];
        // Offset 0 opens the next structure or table; the last one stays current.
        if (f.nOffset == 0) {
            // With two complex parameters and field offsets 0, 10, 0, 4, the first field prints
            // name 0 and moves the index to 1, the third prints name 1 and the index stays there.
            // With no complex parameters neither condition holds and no heading is written.
            if (nCurrent < m_nCParams && cParam[nCurrent].name != NULL)
                std::fprintf(fp, "  /* %s */\n", cParam[nCurrent].name);
            if (nCurrent < m_nCParams - 1)
                ++nCurrent;
        }
        std::fprintf(fp, "  { \"%s\", %ld, %ld, ", f.name, static_cast<long>(f.nColumn), static_cast<long>(f.nOffset));
        WriteType(fp, static_cast<long>(f.nType), true);
        std::fprintf(fp, "%ld, %ld", static_cast<long>(f.nLength), static_cast<long>(f.nDecimals));
        WriteEnd(fp, i == m_nFields - 1);
    }

    if (!replacement.Commit(&why)) {
        CBAPIFUNC_FILE_ERROR("CBapiFunction::FunctionDump", "File error!", why);
        return 0;
    }
    return 1;
}
