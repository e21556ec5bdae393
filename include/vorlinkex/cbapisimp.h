// CBapiSimple: a scalar import or export parameter.
#ifndef VORLINKEX_CBAPISIMP_H
#define VORLINKEX_CBAPISIMP_H

#include <vorlinkex/cbapidata.h>
#include <vorlinkex/cbapiimex.h>
#include <vorlinkex/vorlinkex_export.h>

// One field of one ABAP type, read and written through Value(). A parameter built with type 0 and
// length 0 is "unset": it has no buffer, and SetAttributes may give it its type once.
class VORLINKEX_API CBapiSimple : public CBapiImpExp {
public:
    CBapiSimple(const char* name, BAPI_TYPE type, int length, int decimals, int autoCreated);
    CBapiSimple(const CBapiSimple& o);
    CBapiSimple& operator=(const CBapiSimple& o);
    ~CBapiSimple() override;

    void SetAttributes(BAPI_TYPE type, int length, int decimals);
    unsigned char* GetDataBuffer() const;
    BAPI_TYPE GetType() const { return m_eType; }
    int GetDecimals() const { return m_nDecimals; }

    // The view on the buffer; set and read the value through it.
    CBapiData& Value();

    int IsSimpleParam() const override { return 1; }
    void Clear() override;
    int IsAutoCreated() const override { return m_bAutoCreated; }
    void FillParamStruct(void* pPS) const override;
    void ConvertData() override;

private:
    int IsUnset() const { return m_nLength == 0 && m_eType == 0; }
    // Creates the buffer for the type and attaches the view, tracing what goes wrong under operation.
    void Attach(int length, int decimals, const char* pszOperation);

    BAPI_TYPE m_eType;
    int m_nDecimals;
    int m_bAutoCreated;
};

#endif  // VORLINKEX_CBAPISIMP_H
