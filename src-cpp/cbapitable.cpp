/*
 * Wraps an internal table of the RFC runtime as a table parameter: CBapiComplex describes the
 * columns, and the It functions hold the rows behind m_hTable. The handle comes from Create or
 * from ExtractTableHandle, and rows can be appended or read once it exists. Cell access finds the
 * row, then GetData checks the field against the row length and aims m_cell at it; that one view
 * is reused, so a returned reference stays on its cell until the next access. Rows count from 0 in
 * this class and from 1 in the runtime. Failures are mostly traced and then thrown as const char*
 * texts.
 */
#include <vorlinkex/cbapitable.h>

#include <climits>
#include <cstring>

#include <wqf/WQFThrowable.h>

#include "cbapidatatrace.h"

namespace {

// Gives "" for a missing name, since the trace formats pass the result to %s.
const char* NameOf(const CBapiString& s)
{
    return s.Cstr() != NULL ? s.Cstr() : "";
}

}  // namespace

// Makes no runtime table yet; that is left to Create. A length of 0 is accepted and can be
// supplied later through SetLength.
CBapiTable::CBapiTable(const char* name, int nLength, int bAutoDelete)
    : CBapiComplex(), m_cell(1), m_paramName(name), m_hTable(NULL), m_nLength(nLength), m_pCurrentRow(NULL),
      m_bCreated(0), m_bAutoDelete(bAutoDelete), m_nRefCount(0)
{
    m_paramName.SetCapitalize(1);
    if (nLength < 0)
        BapiErrorBlock("CBapiTable::CBapiTable", __FILE__, __LINE__, "Invalid value of parameter nLength");
    try {
        SetTotalLength(nLength);
    } catch (const char* pszText) {
        BapiErrorBlock("CBapiTable::CBapiTable", __FILE__, __LINE__, pszText);
    }
}

// Copies the rows into a new runtime table, so the two objects share no handle. The current row
// and the reference count are not copied, because they belong to the source object.
CBapiTable::CBapiTable(const CBapiTable& o)
    : CBapiComplex(o), m_cell(1), m_paramName(o.m_paramName), m_hTable(NULL), m_nLength(o.m_nLength),
      m_pCurrentRow(NULL), m_bCreated(o.m_bCreated), m_bAutoDelete(o.m_bAutoDelete), m_nRefCount(0)
{
    if (o.m_hTable == NULL) {
        BapiDebugBlock("CBapiTable::CBapiTable", __FILE__, __LINE__, "No table data for copying available !");
        return;
    }
    Create(0);
    // If a constructor throws, the destructor of the object does not run, so the new table has to
    // be deleted here before the exception goes on.
    try {
        CopyData(o.m_hTable);
    } catch (...) {
        ItDelete(m_hTable);
        m_hTable = NULL;
        throw;
    }
}

// Frees the rows first and then deletes the table itself, but the latter just when m_bCreated says
// that this object owns it. Failures of the runtime are traced and do not stop the cleanup.
CBapiTable::~CBapiTable()
{
    // Nothing may escape from a destructor, hence the catch-all around the whole body.
    try {
        if (m_hTable != NULL) {
            if (ItFree(m_hTable) != 0) {
                if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: ItFree")) {
                    pTrace->WriteLocation(4, __FILE__, __LINE__);
                    pTrace->WriteFormat(4, "Table : %s", NameOf(m_paramName));
                    pTrace->WriteText(4, "ItFree failed !", 0);
                }
            }
            m_pCurrentRow = NULL;
            if (m_bCreated) {
                if (BapiTraceAt(9999) != NULL)
                    BapiDebugBlock("CBapiTable::Delete", __FILE__, __LINE__, "Delete RFC table (ItDelete)");
                if (CBapiTrace* pTrace = BapiTraceAt(100))
                    pTrace->WriteFormat(4, "Release Table : %s", NameOf(m_paramName));
                if (ItDelete(m_hTable) != 0) {
                    if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: ItDelete")) {
                        pTrace->WriteFormat(4, "Table : %s", NameOf(m_paramName));
                        pTrace->WriteText(4, "ItDelete failed !", 0);
                    }
                }
                m_bCreated = 0;
            }
            m_hTable = NULL;
        } else {
            BapiDebugBlock("CBapiTable::~CBapiTable", __FILE__, __LINE__, "No table handle available !");
        }
        m_paramName.Clear();
    } catch (...) {
    }
}

int CBapiTable::addReference()
{
    return m_nRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Deletes the object when the count reaches 0, so a caller must not touch it after giving up its
// reference. The acquire-release order makes the work of other holders visible before the delete.
int CBapiTable::removeReference()
{
    int nCount = m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (nCount == 0)
        delete this;
    return nCount;
}

int CBapiTable::SetAutoDelete(int b)
{
    m_bAutoDelete = b;
    return 1;
}

// Never returns, and callers rely on that: the statements after a check assume it passed. The
// message pointer itself is thrown, so it must outlive this call, as a string literal does. nLine
// is the caller's line.
void CBapiTable::Fail(const char* pszHeader, const char* pszMessage, int nLine) const
{
    if (CBapiTrace* pTrace = BapiHeaderBlock(1, pszHeader)) {
        pTrace->WriteFormat(4, "Table : %s", NameOf(m_paramName));
        pTrace->WriteText(4, pszMessage, 0);
        pTrace->WriteLocation(4, __FILE__, nLine);
    }
    throw pszMessage;
}

// Creates the runtime table once; a second call keeps the existing one and its rows. Afterwards
// the object owns the table.
void CBapiTable::Create(unsigned nOccurs)
{
    if (m_hTable != NULL) {
        BapiDebugBlock("CBapiTable::Create", __FILE__, __LINE__, "Table already exists !");
        return;
    }
    if (m_nLength <= 0 || m_paramName.Cstr() == NULL)
        Fail(">>> Error: Create", "Invalid table parameter name or parameter length!", __LINE__);
    m_hTable = ItCreate(m_paramName.Cstr(), (unsigned)m_nLength, nOccurs, 0);
    if (m_hTable == NULL)
        Fail(">>> Error: ItCreate", "ItCreate failed!", __LINE__);
    m_pCurrentRow = NULL;
    m_bCreated = 1;
}

// Appends the rows of hSource behind those already present. A failure part way throws and leaves
// the rows appended so far, which is why the copy constructor cleans up.
void CBapiTable::CopyData(ITAB_H hSource)
{
    if (hSource == NULL)
        Fail(">>> Error: CopyData", "Invalid source handle!", __LINE__);
    if (m_hTable == NULL)
        Fail(">>> Error: CopyData", "Invalid table handle!", __LINE__);
    // Never copy more than either row holds.
    unsigned nCopy = ItLeng(hSource) < ItLeng(m_hTable) ? ItLeng(hSource) : ItLeng(m_hTable);
    // The parameter's own length is a further limit: source rows of 50 bytes, target rows of 60
    // and m_nLength 40 copy 40 bytes.
    if (m_nLength > 0 && (unsigned)m_nLength < nCopy)
        nCopy = (unsigned)m_nLength;
    const unsigned nLines = ItFill(hSource);
    for (unsigned nLine = 1; nLine <= nLines; ++nLine) {
        const void* pSource = ItGetLine(hSource, nLine);
        if (pSource == NULL)
            Fail(">>> Error: CopyData", "ItGetLine failed!", __LINE__);
        void* pTarget = ItAppLine(m_hTable);
        if (pTarget == NULL)
            Fail(">>> Error: CopyData", "ItAppLine failed!", __LINE__);
        memcpy(pTarget, pSource, nCopy);
    }
}

// Removes the rows but keeps the handle, so the table can be filled again. Row pointers handed out
// earlier become invalid.
void CBapiTable::Clear()
{
    if (m_hTable == NULL)
        return;
    if (BapiTraceAt(9999) != NULL)
        BapiDebugBlock("CBapiTable::Clear", __FILE__, __LINE__, "Delete RFC table entries (ItFree)");
    // Reset before ItFree, so that no stale pointer remains even if the call fails and throws.
    m_pCurrentRow = NULL;
    if (ItFree(m_hTable) != 0)
        Fail(">>> Error: ItFree", "ItFree failed!", __LINE__);
}

// Makes the new row the current one and returns its raw bytes, which can be written directly.
void* CBapiTable::AppendEmptyRow()
{
    if (m_hTable == NULL)
        Fail(">>> Error: AppendEmptyRow", "Invalid table handle!", __LINE__);
    void* pRow = ItAppLine(m_hTable);
    if (pRow == NULL)
        Fail(">>> Error: AppendEmptyRow", "ItAppLine failed!", __LINE__);
    if (ItFill(m_hTable) == 0)
        Fail(">>> Error: AppendEmptyRow", "Invalid table row!", __LINE__);
    m_pCurrentRow = static_cast<unsigned char*>(pRow);
    return pRow;
}

// The row length can be set once, and repeating the same value is accepted: with 40 in place, 40
// passes and 50 throws. From an unset length, a negative value is traced and ignored, not thrown.
void CBapiTable::SetLength(int nLength)
{
    if (CBapiTrace* pTrace = BapiHeaderBlock(100, ">>> Info: CBapiTable::SetLength")) {
        pTrace->WriteFormat(4, "Parameter : %s", NameOf(m_paramName));
        pTrace->WriteFormat(4, "Length    : %d (%d)", nLength, m_nLength);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    }
    if (m_nLength != 0 && m_nLength != nLength) {
        if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: SetLength")) {
            pTrace->WriteFormat(4, "Parameter : %s", NameOf(m_paramName));
            pTrace->WriteText(4, "SetLength called more than once for Table!", 0);
            pTrace->WriteLocation(4, __FILE__, __LINE__);
        }
        throw "SetLength called more than once for Table!";
    }
    if (nLength < 0) {
        if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: SetLength")) {
            pTrace->WriteFormat(4, "Parameter : %s", NameOf(m_paramName));
            pTrace->WriteText(4, "Invalid row length !", 0);
            pTrace->WriteLocation(4, __FILE__, __LINE__);
        }
        return;
    }
    // The base class comes first: if it throws, m_nLength still has the old value.
    SetTotalLength(nLength);
    m_nLength = nLength;
}

// Falls back on the row width of the runtime table while no length is set, as can happen with a
// handle taken over from the runtime.
int CBapiTable::GetLength() const
{
    if (m_nLength != 0)
        return m_nLength;
    return (int)ItLeng(m_hTable);
}

unsigned CBapiTable::GetRowCount() const
{
    return m_hTable != NULL ? ItFill(m_hTable) : 0;
}

void* CBapiTable::Row(int nRow)
{
    if (nRow < 0)
        Fail(">>> Error: Row", "Invalid table row!", __LINE__);
    if (m_hTable == NULL)
        Fail(">>> Error: Row", "Invalid table handle!", __LINE__);
    void* pRow = ItGupLine(m_hTable, (unsigned)nRow + 1);
    if (pRow == NULL)
        Fail(">>> Error: Row", "Table row does not exist!", __LINE__);
    return pRow;
}

int CBapiTable::SetCurrentRow(int64_t nRow)
{
    try {
        // A value outside the int range becomes -1, which Row refuses. A plain cast could turn
        // 4294967296 into 0 and select the first row.
        m_pCurrentRow = static_cast<unsigned char*>(Row(nRow < 0 || nRow > INT_MAX ? -1 : (int)nRow));
        return 1;
    } catch (const char*) {
        // The line before the last one, counted from 1; none below two rows.
        unsigned nLines = GetRowCount();
        // Without a table the row count is 0, so ItGupLine is not reached with a NULL handle.
        m_pCurrentRow = nLines >= 2 ? static_cast<unsigned char*>(ItGupLine(m_hTable, nLines - 1)) : NULL;
        return 0;
    }
}

// All cell access ends here. The precise problem goes to the trace, while the caller gets the same
// exception text for each of them.
CBapiData& CBapiTable::GetData(void* pRow, const BAPIFIELDINFO* pInfo)
{
    const char* pszProblem = NULL;
    if (pRow == NULL) {
        pszProblem = "Rowset not accessable!";
    } else if (pInfo == NULL) {
        pszProblem = "Field data not accessable!";
    } else {
        // A description from outside (a cache file, a partner) may point anywhere: never reach past the row.
        const int64_t nLength = pInfo->nType == BTYPE_CHAR
            ? pInfo->nLength
            : CBapiData::GetNormalizedLength((BAPI_TYPE)pInfo->nType, pInfo->nLength);
        // In a row of 30 bytes, offset 26 with length 4 ends at 30 and passes; offset 28 ends at
        // 32 and is refused. The 64-bit sum cannot wrap.
        if (pInfo->nOffset < 0 || nLength < 0 || (int64_t)pInfo->nOffset + nLength > GetLength())
            pszProblem = "Field data not accessable!";
    }
    if (pszProblem != NULL) {
        if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: GetData")) {
            pTrace->WriteLocation(4, __FILE__, __LINE__);
            pTrace->WriteFormat(4, "Param : %s", NameOf(m_paramName));
            pTrace->WriteText(4, pszProblem, 0);
        }
        throw "Invalid argument(s)!";
    }
    // Re-targeted as a fresh view: a field the view refuses must not leave it on the previous cell.
    m_cell.Retarget(static_cast<unsigned char*>(pRow) + pInfo->nOffset, (BAPI_TYPE)pInfo->nType, pInfo->nLength,
                    pInfo->nDecimals, 1);
    return m_cell;
}

CBapiData& CBapiTable::GetData(void* pRow, int nColumn)
{
    // The column index directly; a column without a description takes the traced lookup.
    const CBapiFieldInfo* pSlot = nColumn >= 0 && (size_t)nColumn < m_slots.size() ? m_slots[(size_t)nColumn] : NULL;
    return GetData(pRow, pSlot != NULL ? pSlot->GetFieldInfo() : GetFieldInfo(nColumn));
}

CBapiData& CBapiTable::GetData(void* pRow, const char* name)
{
    // A missing name and an unknown one both arrive as a NULL description, which GetData rejects.
    return GetData(pRow, name != NULL ? GetFieldInfo(name) : NULL);
}

// Common exit for both GetCell forms; it always throws. bCellLine adds the row and column, which
// makes sense just for access by column index. bMissingRow replaces the message in the trace by
// the details of the failed row lookup, but the exception still carries pszMessage.
void CBapiTable::FailCell(int nRow, int nColumn, bool bCellLine, const char* pszMessage, bool bMissingRow,
                          int nLine) const
{
    if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: GetCell")) {
        pTrace->WriteLocation(4, __FILE__, nLine);
        pTrace->WriteFormat(4, "Table  : %s", NameOf(m_paramName));
        // %x takes an unsigned value, so on 64-bit systems the trace shows the low 32 bits of the
        // handle.
        pTrace->WriteFormat(4, "Handle : %x", (unsigned)(uintptr_t)m_hTable);
        if (m_hTable != NULL)
            pTrace->WriteFormat(4, "Rows   : %d", (int)ItFill(m_hTable));
        if (bCellLine)
            pTrace->WriteFormat(4, "Cell   : %d / %d", nRow, nColumn);
        if (bMissingRow) {
            pTrace->WriteText(4, "ItGetLine failed !", 0);
            if (nRow >= 0 && (unsigned)nRow >= GetRowCount())
                pTrace->WriteText(4, "Table row does not exist!", 0);
        } else {
            pTrace->WriteText(4, pszMessage, 0);
        }
    }
    throw pszMessage;
}

// Rejects bad arguments before asking the runtime for the row; the column is checked later, in
// GetData.
CBapiData& CBapiTable::GetCell(int nRow, int nColumn)
{
    if (nRow < 0 || nColumn < 0 || m_hTable == NULL)
        FailCell(nRow, nColumn, true, "Invalid argument(s)!", false, __LINE__);
    void* pRow = ItGetLine(m_hTable, (unsigned)nRow + 1);
    if (pRow == NULL)
        FailCell(nRow, nColumn, true, "Table row does not exist!", true, __LINE__);
    return GetData(pRow, nColumn);
}

// Access by field name. The column passed to FailCell is a mere placeholder 0, which is not traced
// because bCellLine is false.
CBapiData& CBapiTable::GetCell(int nRow, const char* name)
{
    if (name == NULL) {
        if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: GetCell")) {
            pTrace->WriteLocation(4, __FILE__, __LINE__);
            pTrace->WriteFormat(4, "Table : %s", NameOf(m_paramName));
            pTrace->WriteText(4, "Invalid argument(s)!", 0);
        }
        throw "Invalid argument(s)!";
    }
    if (nRow < 0 || m_hTable == NULL)
        FailCell(nRow, 0, false, "Invalid argument(s)!", false, __LINE__);
    void* pRow = ItGetLine(m_hTable, (unsigned)nRow + 1);
    if (pRow == NULL)
        FailCell(nRow, 0, false, "Table row does not exist!", true, __LINE__);
    return GetData(pRow, name);
}

// Describes the table to the runtime without copying anything: the name points into m_paramName,
// and the handle is the one in use here. The object must stay alive and keep its name while the
// record is in use.
void CBapiTable::FillTableStruct(void* pTS) const
{
    WQF_ASSERT(m_paramName != NULL);
    WQF_ASSERT(pTS != NULL);
    RFC_TABLE* pRecord = static_cast<RFC_TABLE*>(pTS);
    pRecord->name = m_paramName.Cstr();
    pRecord->nlen = (unsigned)strlen(m_paramName.Cstr());
    pRecord->type = m_typeHandle == TYPE_NOT_INSTALLED ? 0 : (RFC_TYPEHANDLE)m_typeHandle;
    pRecord->leng = (unsigned)m_nLength;
    pRecord->ithandle = m_hTable;
    // By reference, the runtime works on this very table, so rows it changes show up through
    // m_hTable.
    pRecord->itmode = RFC_ITMODE_BYREFERENCE;
}

// Takes the handle back from a record that the runtime has worked on. A handle that was already
// present keeps its ownership flag, whichever value that has.
void CBapiTable::ExtractTableHandle(void* pTS)
{
    WQF_ASSERT(pTS != NULL);
    ITAB_H hTable = static_cast<RFC_TABLE*>(pTS)->ithandle;
    // A table the runtime created because none was passed belongs to this parameter from now on;
    // otherwise nobody would ever delete it.
    if (m_hTable == NULL && hTable != NULL)
        m_bCreated = 1;
    // Stored last, because the test above needs the old handle to tell whether a table was passed.
    m_hTable = hTable;
}

// Gives out the description of one column; an out pointer may be NULL if its value is not wanted.
// The name is not copied, so *pName is valid no longer than the description it comes from. Without
// a table handle the call throws, even if the column is described.
void CBapiTable::GetFieldInfoForJava(int nColumn, const char** pName, int* pOffset, int* pLength, int* pDecimals,
                                     unsigned* pType)
{
    const char* pszProblem = NULL;
    const BAPIFIELDINFO* pInfo = NULL;
    if (m_hTable == NULL)
        pszProblem = "Invalid table handle!";
    else if ((pInfo = GetFieldInfo(nColumn)) == NULL)
        pszProblem = "Table Field not found!";
    if (pszProblem != NULL) {
        if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Info: GetFieldInfoForJava")) {
            pTrace->WriteLocation(4, __FILE__, __LINE__);
            pTrace->WriteText(4, pszProblem, 0);
        }
        throw pszProblem;
    }
    if (pName != NULL)
        *pName = pInfo->name;
    if (pOffset != NULL)
        *pOffset = pInfo->nOffset;
    if (pLength != NULL)
        *pLength = pInfo->nLength;
    if (pDecimals != NULL)
        *pDecimals = pInfo->nDecimals;
    if (pType != NULL)
        *pType = (unsigned)pInfo->nType;
}
