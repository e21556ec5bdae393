// ABAP field types and CBapiData, the typed view over one field's bytes.
#ifndef VORLINKEX_CBAPIDATA_H
#define VORLINKEX_CBAPIDATA_H

#include <cstdint>

#include <vorlinkex/cbapistrn.h>
#include <vorlinkex/vorlinkex_export.h>

// The codes are the RFC runtime's own type codes and travel to it unchanged. Codes come from outside
// (discovery, cache files), so every 32-bit value is a valid BAPI_TYPE, handled or not.
enum BAPI_TYPE : int32_t {
    BTYPE_CHAR = 0,
    BTYPE_DATE = 1,
    BTYPE_BCD = 2,
    BTYPE_TIME = 3,
    BTYPE_BYTE = 4,
    BTYPE_ITAB = 5,
    BTYPE_NUM = 6,
    BTYPE_FLOAT = 7,
    BTYPE_INT = 8,
    BTYPE_INT2 = 9,
    BTYPE_INT1 = 10,
    BTYPE_W = 11,
    BTYPE_1 = 12,
    BTYPE_2 = 13,
    BTYPE_STRING = 29
};

// A view never owns the field bytes: the owner (parameter, structure, table) outlives every use of the
// view and of the texts it hands out. A text stays valid until the next conversion of the same kind on
// the same view. The view keeps its text buffers across conversions and re-targeting and grows them
// only when a text needs more room.
//
// m_bConverted is 1 when INT, INT2 and FLOAT data are in the machine's byte order, 0 when they are
// byte-reversed and must be reversed on every access.
//
// A decimal text beyond the 32-bit range assigned to an INT field saturates at INT32_MIN / INT32_MAX.
class VORLINKEX_API CBapiData {
public:
    explicit CBapiData(int bConverted = 1);
    CBapiData(const CBapiData& o);
    virtual ~CBapiData();
    // Becomes a view on o's field; no bytes are copied.
    CBapiData& operator=(const CBapiData& o);

    // Length of a field of this type as the library stores it: CHAR, BCD, BYTE and NUM keep the given
    // length, the fixed types have their own, STRING 0, anything else -1.
    static int GetNormalizedLength(BAPI_TYPE type, int64_t length);

    void SetAttributes(void* pData, BAPI_TYPE type, int length, int decimals);
    // Points the view at another field as a fresh view would be (SetAttributes after construction),
    // keeping its text buffers: a field it refuses leaves it on no field.
    void Retarget(void* pData, BAPI_TYPE type, int length, int decimals, int bConverted);
    void GetAttributes(BAPI_TYPE& type, int64_t& length, int64_t& decimals) const;
    void* GetDataPointer() const { return m_pData; }
    int IsConverted() const { return m_bConverted; }
    void SetConverted(int bConverted) { m_bConverted = bConverted; }

    void Init();
    void CopyRawDataFrom(const void* pDataFrom);
    void CopyRawDataTo(void* pDataTo) const;
    void ConvertData();

    CBapiData& operator=(int v);
    CBapiData& operator=(double v);
    CBapiData& operator=(const char* s);
    CBapiData& operator=(CBapiString s);

    operator char() const;
    operator short() const;
    operator int() const;
    operator double() const;
    operator const char*() const;
    operator unsigned char*() const;

protected:
    static uint16_t REV_INT(const void* pAddr);
    static int32_t REV_LONG(const void* pAddr);
    static double REV_DOUBLE(const void* pAddr);

    // Packed decimal conversions over the view's length and decimals.
    static char* StripLeadingZeros(char* text);
    int Str2BCD(const char* s, unsigned char* bcd) const;
    int BCD2Str(char* strNum, const unsigned char* BCDNum) const;

    // The packed work buffer; longer packed fields are refused.
    enum { BCD_WORK_SIZE = 64 };

private:
    const CBapiData* operator&() const { return this; }
    CBapiData* operator&() { return this; }

    // The text buffer with room for nSize bytes, grown when smaller, holding "".
    char* TextBuffer(int64_t nSize) const;
    void ResetView(int bConverted);
    const char* FormatOtherText() const;
    void FormatText(char* out) const;

    int m_bConverted;
    BAPI_TYPE m_eType;
    int64_t m_nLength;
    int64_t m_nDecimals;
    void* m_pData;
    mutable char* m_pszText;
    mutable int64_t m_nTextSize;
    mutable unsigned char* m_pRfcString;
    mutable int64_t m_nRfcStringSize;
};

#endif  // VORLINKEX_CBAPIDATA_H
