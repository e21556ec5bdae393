// CBapiImpExp: the common base of import and export parameters.
#ifndef VORLINKEX_CBAPIIMEX_H
#define VORLINKEX_CBAPIIMEX_H

#include <atomic>

#include <vorlinkex/cbapidata.h>
#include <vorlinkex/cbapistrn.h>
#include <vorlinkex/vorlinkex_export.h>

// A named, fixed-length byte buffer that the RFC runtime reads (imports) or fills (exports) during a
// call. Parameters live on the heap and are shared through WQFSmartPointer<CBapiImpExp>; the last
// reference deletes the parameter.
class VORLINKEX_API CBapiImpExp {
public:
    virtual int IsSimpleParam() const = 0;
    // Every byte of the buffer becomes 0.
    virtual void Clear();
    virtual int IsAutoCreated() const = 0;
    // Describes the parameter in the runtime's parameter record (RFC_PARAMETER*).
    virtual void FillParamStruct(void* pPS) const;
    virtual void ConvertData() = 0;
    virtual ~CBapiImpExp();

    int CompareParamName(const CBapiImpExp& o) const;
    int GetLength() const { return m_nLength; }
    const char* GetParamName() const { return m_paramName.Cstr(); }

    // The string the runtime allocated for a STRING parameter during the last call, or NULL.
    unsigned char* GetStringValue() const { return m_pStringValue; }
    // Gives the string back to the runtime and empties the slot.
    void ReleaseStringValue();

    // The smart-pointer contract; the count is atomic, so references may be taken and dropped on
    // several threads.
    int addReference();
    int removeReference();

protected:
    CBapiImpExp(const char* name, int nLength);
    CBapiImpExp(const CBapiImpExp& o);
    CBapiImpExp& operator=(const CBapiImpExp& o);

    virtual void SetLength(int nLength);
    void SetDataBuffer(const char* p);
    unsigned char* GetBuffer() const { return m_pDataBuffer; }

    CBapiString m_paramName;
    int m_nLength;
    CBapiData m_value;
    unsigned char* m_pDataBuffer;
    unsigned char* m_pStringValue;

private:
    void DeleteDataBuffer();
    // Moves the view along when its field lay in a buffer that has been replaced.
    void RebaseView(const unsigned char* pOldBuffer, int64_t nOldLength);

    std::atomic<int> m_nRefCount;
};

#endif  // VORLINKEX_CBAPIIMEX_H
