/*
 * Holds one scalar parameter: the base class keeps the name, length and buffer, and m_value is a
 * typed view on that buffer. The attributes come from the constructor or, later, from
 * SetAttributes, and both end in Attach, which sizes the buffer, checks the decimals and
 * initialises the value. FillParamStruct then describes the parameter to the RFC runtime. Copying
 * has to aim the view again, since it refers to a buffer by address.
 */
#include <vorlinkex/cbapisimp.h>

#include <rfc/rfc.h>
#include <wqf/WQFThrowable.h>

#include "cbapidatatrace.h"

CBapiSimple::CBapiSimple(const char* name, BAPI_TYPE type, int length, int decimals, int autoCreated)
    : CBapiImpExp(name, 0), m_eType(type), m_nDecimals(0), m_bAutoCreated(0)
{
    if (CBapiTrace* pTrace = BapiHeaderBlock(9999, ">>> Info: Performing CBapiSimple::CBapiSimple !"))
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    // Type 0 with length 0 means that the attributes are not known yet; nothing is attached, and
    // SetAttributes can supply them later.
    if (length == 0 && type == 0)
        return;
    m_bAutoCreated = autoCreated;
    Attach(length, decimals, "CBapiSimple::CBapiSimple");
}

CBapiSimple::CBapiSimple(const CBapiSimple& o)
    : CBapiImpExp(o), m_eType(o.m_eType), m_nDecimals(o.m_nDecimals), m_bAutoCreated(o.m_bAutoCreated)
{
    // The view is set on this object's own m_pDataBuffer with the attributes just copied, not
    // taken over from o.
    if (!IsUnset())
        m_value.SetAttributes(m_pDataBuffer, m_eType, m_nLength, m_nDecimals);
}

CBapiSimple& CBapiSimple::operator=(const CBapiSimple& o)
{
    if (&o == this)
        return *this;
    CBapiImpExp::operator=(o);
    m_eType = o.m_eType;
    m_nDecimals = o.m_nDecimals;
    m_bAutoCreated = o.m_bAutoCreated;
    if (!IsUnset())
        m_value.SetAttributes(m_pDataBuffer, m_eType, m_nLength, m_nDecimals);
    return *this;
}

CBapiSimple::~CBapiSimple()
{
    // Only a STRING parameter's slot is ever filled, but an assignment may have changed the type
    // since: a string still held is released whatever the type is now.
    ReleaseStringValue();
}

// Expects m_eType to be set already. pszOperation names the caller in the error reports.
void CBapiSimple::Attach(int length, int decimals, const char* pszOperation)
{
    try {
        SetLength(CBapiData::GetNormalizedLength(m_eType, length));
    } catch (const char* pszText) {
        BapiErrorBlock(pszOperation, __FILE__, __LINE__, pszText);
    }
    // Packed decimals hold two digits a byte, less one half byte for the sign: length 5 gives 2 *
    // 5 - 1 = 9 digits, so 9 decimals pass and 10 are refused. The 64-bit sum keeps the doubling
    // from overflowing.
    if (m_eType == BTYPE_BCD && (int64_t)decimals > 2 * (int64_t)length - 1) {
        BapiErrorBlock(pszOperation, __FILE__, __LINE__, "Wrong number of decimals !");
        return;
    }
    m_nDecimals = decimals;
    m_value.SetAttributes(m_pDataBuffer, m_eType, length, decimals);
    m_value.Init();
}

void CBapiSimple::SetAttributes(BAPI_TYPE type, int length, int decimals)
{
    if (CBapiTrace* pTrace = BapiHeaderBlock(9999, ">>> Info: Performing CBapiSimple::SetAttributes !"))
        pTrace->WriteLocation(4, __FILE__, __LINE__);
    // Attributes are fixed once set: a later call leaves a debug note and changes nothing.
    if (!IsUnset()) {
        BapiDebugBlock("CBapiSimple::SetAttributes", __FILE__, __LINE__, "Didn't changed parameter attributes !");
        return;
    }
    m_eType = type;
    m_nDecimals = decimals;
    Attach(length, decimals, "CBapiSimple::SetAttributes");
}

unsigned char* CBapiSimple::GetDataBuffer() const
{
    if (m_pDataBuffer == NULL)
        BapiErrorBlock("CBapiSimple::GetDataBuffer", __FILE__, __LINE__, "No data available");
    return m_pDataBuffer;
}

CBapiData& CBapiSimple::Value()
{
    if (m_nLength <= 0)
        BapiErrorBlock("CBapiSimple::Value", __FILE__, __LINE__, "Invalid value for parameter m_nLength");
    return m_value;
}

void CBapiSimple::Clear()
{
    if (m_nLength != 0)
        m_value.Init();
}

void CBapiSimple::FillParamStruct(void* pPS) const
{
    // The base class goes first, so that the type and the string address written below are the
    // values that stand.
    CBapiImpExp::FillParamStruct(pPS);
    WQF_ASSERT(pPS != NULL);
    RFC_PARAMETER* pRecord = static_cast<RFC_PARAMETER*>(pPS);
    pRecord->type = (RFC_TYPEHANDLE)m_eType;
    // The runtime stores the pointer of the string it allocates in the slot.
    if (m_eType == BTYPE_STRING)
        pRecord->addr = const_cast<unsigned char**>(&m_pStringValue);
}

void CBapiSimple::ConvertData()
{
    m_value.ConvertData();
}
