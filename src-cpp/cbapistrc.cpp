/*
 * Holds a structure parameter: one record buffer from CBapiImpExp together with the field
 * descriptions from CBapiComplex. A field access finds the description, lets Attach check it
 * against the record, and returns m_value aimed at the field's bytes. There is a single m_value,
 * so a reference from FieldValue stays on its field only until the next FieldValue, Clear or
 * ConvertData. FillParamStruct hands the record to the RFC runtime, and ConvertData then converts
 * the fields in place.
 */
#include <vorlinkex/cbapistrc.h>

#include <cstring>

#include <rfc/rfc.h>
#include <wqf/WQFThrowable.h>

#include "cbapidatatrace.h"

CBapiStruct::CBapiStruct(const char* name, unsigned nLength, int bAutoCreated, const char* typeName)
    : CBapiImpExp(name, 0), CBapiComplex(), m_bAutoCreated(bAutoCreated)
{
    // Both base classes keep a length of their own, and both must be told the same one. The texts
    // they throw are caught and reported here.
    try {
        CBapiImpExp::SetLength((int)nLength);
    } catch (const char* pszText) {
        BapiErrorBlock("CBapiStruct::CBapiStruct", __FILE__, __LINE__, pszText);
    }
    try {
        SetTotalLength((int)nLength);
    } catch (const char* pszText) {
        BapiErrorBlock("CBapiStruct::CBapiStruct", __FILE__, __LINE__, pszText);
    }
    m_typeName = typeName;
    Clear();
}

CBapiStruct::CBapiStruct(const CBapiStruct& o) : CBapiImpExp(o), CBapiComplex(o), m_bAutoCreated(o.m_bAutoCreated)
{
}

CBapiStruct::~CBapiStruct()
{
}

void CBapiStruct::SetLength(int nLength)
{
    // The length can be set once; repeating it is harmless. With 100 in place, 100 passes and 120
    // throws.
    if (m_nLength != 0 && m_nLength != nLength) {
        if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: SetLength")) {
            pTrace->WriteLocation(4, __FILE__, __LINE__);
            pTrace->WriteFormat(4, "Parameter : %s", GetParamName() != NULL ? GetParamName() : "");
            pTrace->WriteFormat(4, "Length    : %d (org %d)", nLength, m_nLength);
            pTrace->WriteText(4, "SetLength called more than once!", 0);
        }
        throw "SetLength called more than once!";
    }
    if (nLength < 0) {
        if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: SetLength")) {
            pTrace->WriteLocation(4, __FILE__, __LINE__);
            pTrace->WriteFormat(4, "Parameter : %s", GetParamName() != NULL ? GetParamName() : "");
            pTrace->WriteText(4, "Parameter length can not be less than zero!", 0);
        }
        throw "Parameter length can not be less than zero!";
    }
    SetTotalLength(nLength);
    CBapiImpExp::SetLength(nLength);
}

// Aims m_value at the described field and returns false, with the view unchanged, when the field
// does not fit the record. bConverted tells the view whether the bytes are already in converted
// form.
bool CBapiStruct::Attach(const BAPIFIELDINFO* pInfo, int bConverted)
{
    // A description from outside (a cache file, a partner) may point anywhere: never reach past
    // the record.
    const int64_t nLength = CBapiData::GetNormalizedLength((BAPI_TYPE)pInfo->nType, pInfo->nLength);
    // In a record of 20 bytes, offset 16 with length 4 ends at 20 and passes, while offset 18 with
    // length 4 ends at 22 and is refused. Adding in 64 bits keeps a huge offset from wrapping to a
    // small sum.
    if (m_pDataBuffer == NULL || pInfo->nOffset < 0 || nLength < 0 || (int64_t)pInfo->nOffset + nLength > m_nLength)
        return false;
    // A fresh view first: a field the view refuses must not leave it on the previous one.
    m_value = CBapiData(bConverted);
    m_value.SetAttributes(m_pDataBuffer + pInfo->nOffset, (BAPI_TYPE)pInfo->nType, pInfo->nLength, pInfo->nDecimals);
    return true;
}

// Never returns without a field: a missing description or one outside the record throws a const
// char* text.
CBapiData& CBapiStruct::FieldValue(const BAPIFIELDINFO* pInfo)
{
    if (pInfo == NULL || !Attach(pInfo, 1)) {
        BapiErrorBlock("CBapiStruct::FieldValue", __FILE__, __LINE__, "Field not found in structure!");
        throw "Field not found in structure!";
    }
    return m_value;
}

CBapiData& CBapiStruct::FieldValue(int nColumn)
{
    return FieldValue(GetFieldInfo(nColumn));
}

// A failed lookup is traced here, where the name is still known; the call at the end then throws
// for the NULL description.
CBapiData& CBapiStruct::FieldValue(const char* name)
{
    const BAPIFIELDINFO* pInfo = name != NULL ? GetFieldInfo(name) : NULL;
    if (pInfo == NULL) {
        if (CBapiTrace* pTrace = BapiHeaderBlock(1, ">>> Error: CBapiStruct::FieldValue!")) {
            if (name != NULL)
                pTrace->WriteFormat(4, "Couldn't find field '%s' at this structure!", name);
            else
                pTrace->WriteText(4, "No field name specified!", 0);
            pTrace->WriteLocation(4, __FILE__, __LINE__);
        }
    }
    return FieldValue(pInfo);
}

// p must have room for the m_nLength bytes of the whole record.
void CBapiStruct::CopyContentsTo(void* p) const
{
    if (p == NULL || m_pDataBuffer == NULL)
        throw "Memory Allocation Failure!";
    memcpy(p, m_pDataBuffer, (size_t)m_nLength);
}

void CBapiStruct::CopyContentsFrom(const void* p)
{
    if (p == NULL || m_pDataBuffer == NULL)
        throw "Memory Allocation Failure!";
    // memmove, because p may point into this same record.
    memmove(m_pDataBuffer, p, (size_t)m_nLength);
}

void CBapiStruct::Clear()
{
    // The buffer is cleared first, then the described fields get the initial value of their type.
    // Columns without a description, or with one that does not fit, keep what the base class left.
    CBapiImpExp::Clear();
    for (int i = 0; i < GetFieldCount(); ++i) {
        const CBapiFieldInfo* pInfo = Slot(i);
        if (pInfo != NULL && Attach(pInfo->GetFieldInfo(), 1))
            m_value.Init();
    }
}

void CBapiStruct::FillParamStruct(void* pPS) const
{
    WQF_ASSERT(pPS != NULL);
    CBapiImpExp::FillParamStruct(pPS);
    RFC_PARAMETER* pRecord = static_cast<RFC_PARAMETER*>(pPS);
    // A type that is not installed is passed as 0, not as the internal marker.
    pRecord->type = m_typeHandle == TYPE_NOT_INSTALLED ? 0 : (RFC_TYPEHANDLE)m_typeHandle;
}

void CBapiStruct::ConvertData()
{
    if (!m_bNeedConversion || GetFieldCount() == 0)
        return;
    for (int i = 0; i < GetFieldCount(); ++i) {
        const CBapiFieldInfo* pInfo = Slot(i);
        // The 0 marks the bytes as not yet converted, in contrast to FieldValue. A view without a
        // data pointer has not accepted the field, so it is skipped.
        if (pInfo != NULL && Attach(pInfo->GetFieldInfo(), 0) && m_value.GetDataPointer() != NULL)
            m_value.ConvertData();
    }
}
