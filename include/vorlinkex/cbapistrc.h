// CBapiStruct: an import or export parameter whose value is one flat record of several fields.
#ifndef VORLINKEX_CBAPISTRC_H
#define VORLINKEX_CBAPISTRC_H

#include <vorlinkex/cbapicomp.h>
#include <vorlinkex/cbapidata.h>
#include <vorlinkex/cbapiimex.h>
#include <vorlinkex/vorlinkex_export.h>

// The buffer holds the whole record; its fields are reached through one shared view, which every
// FieldValue call re-targets. Use (or copy the text of) each result before the next access, or assign
// it to a view of your own, which then stays on that field.
class VORLINKEX_API CBapiStruct : public CBapiImpExp, public CBapiComplex {
public:
    CBapiStruct(const char* name, unsigned nLength, int bAutoCreated, const char* typeName);
    CBapiStruct(const CBapiStruct& o);
    ~CBapiStruct() override;
    CBapiStruct& operator=(const CBapiStruct&) = delete;

    // Fixes the record length in both halves; a different length fixed before throws.
    void SetLength(int nLength) override;

    // The view on one field. A field that is unknown or does not lie inside the record throws
    // "Field not found in structure!".
    CBapiData& FieldValue(const BAPIFIELDINFO* pInfo);
    CBapiData& FieldValue(int nColumn);
    CBapiData& FieldValue(const char* name);
    CBapiData& operator[](int nColumn) { return FieldValue(nColumn); }

    void CopyContentsTo(void* p) const;
    void CopyContentsFrom(const void* p);

    int IsSimpleParam() const override { return 0; }
    // Zero bytes, then every field's initial value.
    void Clear() override;
    int IsAutoCreated() const override { return m_bAutoCreated; }
    void FillParamStruct(void* pPS) const override;
    // Byte-reverses the numeric fields when CBapiComplex::m_bNeedConversion is set.
    void ConvertData() override;
    const char* GetParamName() const override { return CBapiImpExp::GetParamName(); }

private:
    // Attaches the shared view to the field; false when the field does not lie inside the record.
    bool Attach(const BAPIFIELDINFO* pInfo, int bConverted);

    int m_bAutoCreated;
};

#endif  // VORLINKEX_CBAPISTRC_H
