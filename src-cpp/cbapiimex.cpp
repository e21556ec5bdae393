/*
 * Holds one named call parameter as a zero-filled byte buffer that it owns, plus a typed view,
 * m_value, that may point into that buffer. SetDataBuffer copies bytes in, and FillParamStruct
 * lends the name and buffer to an RFC_PARAMETER record without copying. Whenever a buffer is
 * replaced or duplicated, RebaseView moves the view over to the new bytes. Objects managed by
 * reference count delete themselves when the count drops to zero.
 */
#include <vorlinkex/cbapiimex.h>

#include <cstdint>
#include <cstring>
#include <new>

#include <rfc/rfc.h>
#include <wqf/WQFThrowable.h>

#include "cbapidatatrace.h"

namespace {

// Zeroed, so that no stale heap bytes ever travel to the partner in an unfilled field.
unsigned char* NewBuffer(int nLength)
{
    // The trailing parentheses do the zeroing. A failed allocation comes back as null, which each
    // caller turns into a thrown string.
    return new (std::nothrow) unsigned char[(size_t)nLength]();
}

}  // namespace

CBapiImpExp::CBapiImpExp(const char* name, int nLength)
    : m_paramName(name), m_nLength(nLength), m_value(1), m_pDataBuffer(NULL), m_pStringValue(NULL), m_nRefCount(0)
{
    if (nLength < 0) {
        BapiDebugBlock("CBapiImpExp::CBapiImpExp", __FILE__, __LINE__, "Length check failed !");
        throw "Parameter length cannot be less than zero!";
    }
    // Length 0 is allowed and leaves the buffer null; SetLength can size it later.
    if (nLength > 0) {
        m_pDataBuffer = NewBuffer(nLength);
        if (m_pDataBuffer == NULL)
            throw "Memory Allocation Failure!";
    }
    m_paramName.SetCapitalize(1);
}

// The copy starts with no references of its own and without the string value, because two owners
// of that pointer could free it twice.
CBapiImpExp::CBapiImpExp(const CBapiImpExp& o)
    : m_paramName(o.m_paramName), m_nLength(o.m_nLength), m_value(o.m_value), m_pDataBuffer(NULL), m_pStringValue(NULL),
      m_nRefCount(0)
{
    if (m_nLength >= 1) {
        m_pDataBuffer = NewBuffer(m_nLength);
        if (m_pDataBuffer == NULL)
            throw "Memory Allocation Failure!";
        memcpy(m_pDataBuffer, o.m_pDataBuffer, (size_t)m_nLength);
    }
    // The copied view must look at this parameter's bytes, not at the original's.
    RebaseView(o.m_pDataBuffer, o.m_nLength);
}

CBapiImpExp& CBapiImpExp::operator=(const CBapiImpExp& o)
{
    if (&o == this)
        return *this;
    m_paramName = o.m_paramName;
    // Equal lengths keep the existing buffer, so the view stays valid and only the bytes are
    // overwritten.
    if (m_nLength != o.m_nLength) {
        unsigned char* pOld = m_pDataBuffer;
        int nOldLength = m_nLength;
        unsigned char* pNew = NULL;
        if (o.m_nLength > 0) {
            pNew = NewBuffer(o.m_nLength);
            if (pNew == NULL)
                throw "Memory Allocation Failure!";
        }
        // RebaseView measures against the new buffer and length, so both are set before it runs.
        m_pDataBuffer = pNew;
        m_nLength = o.m_nLength;
        RebaseView(pOld, nOldLength);
        delete[] pOld;
    }
    if (m_pDataBuffer != NULL)
        memcpy(m_pDataBuffer, o.m_pDataBuffer, (size_t)m_nLength);
    return *this;
}

CBapiImpExp::~CBapiImpExp()
{
    DeleteDataBuffer();
}

int CBapiImpExp::addReference()
{
    // Taking a reference needs no ordering with other memory, so relaxed is enough.
    return m_nRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int CBapiImpExp::removeReference()
{
    // Acquire-release makes the writes of threads that dropped their references earlier visible to
    // the one that deletes. The count is kept in a local because no member may be read after the
    // delete.
    int nCount = m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (nCount == 0)
        delete this;
    return nCount;
}

void CBapiImpExp::Clear()
{
    if (m_pDataBuffer != NULL)
        memset(m_pDataBuffer, 0, (size_t)m_nLength);
}

void CBapiImpExp::ReleaseStringValue()
{
    RfcFreeString(m_pStringValue);
    m_pStringValue = NULL;
}

// The size can be fixed once: 0 to 8 works, 8 to 4 or 8 to 0 throws. Repeating 8 is accepted but
// swaps in a fresh zeroed buffer, so the old contents are lost.
void CBapiImpExp::SetLength(int nLength)
{
    if (m_nLength != 0 && m_nLength != nLength) {
        BapiErrorBlock("CBapiImpExp::SetLength", __FILE__, __LINE__, "Invalid value for parameter nLength !");
        throw "SetLength called more than once!";
    }
    if (nLength < 0) {
        BapiErrorBlock("CBapiImpExp::SetLength", __FILE__, __LINE__, "Invalid value for parameter nLength !");
        throw "Parameter length cannot be less than zero!";
    }
    if (nLength > 0) {
        unsigned char* pNew = NewBuffer(nLength);
        if (pNew == NULL) {
            BapiErrorBlock("CBapiImpExp::SetLength", __FILE__, __LINE__, "Data buffer couldn't be allocated !");
            throw "Memory Allocation Failure!";
        }
        unsigned char* pOld = m_pDataBuffer;
        int nOldLength = m_nLength;
        m_pDataBuffer = pNew;
        // m_nLength may still be the old value here: either it was 0 and there is no old buffer to
        // rebase from, or both lengths are equal.
        RebaseView(pOld, nOldLength);
        delete[] pOld;
    }
    m_nLength = nLength;
}

void CBapiImpExp::SetDataBuffer(const char* p)
{
    if (m_pDataBuffer == NULL || p == NULL) {
        BapiErrorBlock("CBapiImpExp::SetDataBuffer", __FILE__, __LINE__, "NULL pointer!");
        throw "NULL pointer!";
    }
    // Copies exactly m_nLength bytes without stopping at a terminator, so p must supply that many.
    memcpy(m_pDataBuffer, p, (size_t)m_nLength);
}

void CBapiImpExp::DeleteDataBuffer()
{
    delete[] m_pDataBuffer;
    m_pDataBuffer = NULL;
    // Length 0 lets SetLength accept a new size afterwards.
    m_nLength = 0;
}

int CBapiImpExp::CompareParamName(const CBapiImpExp& o) const
{
    return m_paramName == o.m_paramName;
}

void CBapiImpExp::FillParamStruct(void* pPS) const
{
    if (pPS == NULL) {
        BapiErrorBlock("CBapiImpExp::FillParamStruct", __FILE__, __LINE__, "NULL pointer!");
        throw "Missing input parameter!";
    }
    if (m_paramName.Cstr() == NULL) {
        BapiErrorBlock("CBapiImpExp::FillParamStruct", __FILE__, __LINE__, "NULL pointer!");
        throw "NULL pointer!";
    }
    // The record borrows both pointers, so it is valid only while this parameter lives and keeps
    // its name and buffer.
    RFC_PARAMETER* pRecord = static_cast<RFC_PARAMETER*>(pPS);
    pRecord->name = m_paramName.Cstr();
    pRecord->nlen = (unsigned)strlen(m_paramName.Cstr());
    pRecord->leng = (unsigned)m_nLength;
    pRecord->addr = m_pDataBuffer;
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    // Written at exactly level 9999, not from that level upwards.
    if (pTrace != NULL && pTrace->GetTraceLevel() == 9999) {
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Info: Fill RFC parameter structure", 0);
        pTrace->WriteLocation(4, __FILE__, __LINE__);
        pTrace->WriteFormat(4, "name    : '%s'", pRecord->name);
        pTrace->WriteFormat(4, "nlen    : %d", (int)pRecord->nlen);
        pTrace->WriteFormat(4, "addr    : %d", (int)(intptr_t)pRecord->addr);
        pTrace->WriteFormat(4, "leng    : %d", (int)pRecord->leng);
    }
}

void CBapiImpExp::RebaseView(const unsigned char* pOldBuffer, int64_t nOldLength)
{
    uintptr_t nView = (uintptr_t)m_value.GetDataPointer();
    uintptr_t nOld = (uintptr_t)pOldBuffer;
    // A view that does not start inside the old buffer is left alone. Addresses are compared as
    // integers because ordering pointers into unrelated arrays is not defined.
    if (pOldBuffer == NULL || nView < nOld || nView >= nOld + (uintptr_t)nOldLength)
        return;
    size_t nOffset = nView - nOld;
    BAPI_TYPE eType;
    int64_t nLength, nDecimals;
    m_value.GetAttributes(eType, nLength, nDecimals);
    // Old buffer at 1000 and view at 1008 give offset 8. A 4-byte view then needs 12 bytes: a new
    // length of 20 keeps it, a length of 10 replaces it with a fresh CBapiData that retains only
    // the converted flag.
    if (m_pDataBuffer == NULL || (int64_t)nOffset + nLength > m_nLength) {
        m_value = CBapiData(m_value.IsConverted());
        return;
    }
    m_value.SetAttributes(m_pDataBuffer + nOffset, eType, (int)nLength, (int)nDecimals);
}
