// CBapiTable: a table parameter over one of the RFC runtime's internal tables.
#ifndef VORLINKEX_CBAPITABLE_H
#define VORLINKEX_CBAPITABLE_H

#include <atomic>
#include <cstdint>

#include <rfc/rfc.h>

#include <vorlinkex/cbapicomp.h>
#include <vorlinkex/cbapidata.h>
#include <vorlinkex/cbapistrn.h>
#include <vorlinkex/vorlinkex_export.h>

// Rows are numbered from 0 here; the runtime numbers its lines from 1. Row addresses stay valid until
// the table is cleared or destroyed. Cells are reached through one shared view, re-targeted on each
// access. Tables live on the heap and are shared through WQFSmartPointer<CBapiTable>.
class VORLINKEX_API CBapiTable : public CBapiComplex {
public:
    CBapiTable(const char* name, int nLength, int bAutoDelete);
    CBapiTable(const CBapiTable& o);
    ~CBapiTable() override;
    CBapiTable& operator=(const CBapiTable&) = delete;

    int SetAutoDelete(int b);
    int IsAutoDelete() const { return m_bAutoDelete; }

    // Creates the runtime's table; nOccurs is the expected number of rows.
    void Create(unsigned nOccurs);
    // Releases every row and keeps the table.
    void Clear();
    // A new row of zero bytes, which the caller fills; it becomes the current row.
    void* AppendEmptyRow();

    void SetLength(int nLength) override;
    // The row length, or the runtime's when it was never fixed here.
    int GetLength() const;
    unsigned GetRowCount() const;
    // Row nRow (from 0) for update.
    void* Row(int nRow);
    int SetCurrentRow(int64_t nRow);
    void* GetCurrentRow() const { return m_pCurrentRow; }

    // The runtime's table record of a call (RFC_TABLE*), and the handle the runtime leaves in it.
    void FillTableStruct(void* pTS) const;
    void ExtractTableHandle(void* pTS);
    ITAB_H GetTableHandle() const { return m_hTable; }

    // The description of column nColumn; the name stays valid as long as the table lives.
    void GetFieldInfoForJava(int nColumn, const char** pName, int* pOffset, int* pLength, int* pDecimals,
                             unsigned* pType);

    const char* GetParamName() const override { return m_paramName.Cstr(); }

    int addReference();
    int removeReference();

protected:
    // Typed access to one cell; a field that does not lie inside the row throws "Invalid argument(s)!".
    CBapiData& GetData(void* pRow, const BAPIFIELDINFO* pInfo);
    CBapiData& GetData(void* pRow, int nColumn);
    CBapiData& GetData(void* pRow, const char* name);
    CBapiData& GetCell(int nRow, int nColumn);
    CBapiData& GetCell(int nRow, const char* name);
    // Appends copies of every row of another internal table.
    void CopyData(ITAB_H hSource);

private:
    // Two blank lines, header, "Table : <name>", message, source position; then throws the message.
    [[noreturn]] void Fail(const char* pszHeader, const char* pszMessage, int nLine) const;
    [[noreturn]] void FailCell(int nRow, int nColumn, bool bCellLine, const char* pszMessage, bool bMissingRow,
                               int nLine) const;

    CBapiData m_cell;
    CBapiString m_paramName;
    ITAB_H m_hTable;
    int m_nLength;
    unsigned char* m_pCurrentRow;
    int m_bCreated;
    int m_bAutoDelete;
    std::atomic<int> m_nRefCount;
};

#endif  // VORLINKEX_CBAPITABLE_H
