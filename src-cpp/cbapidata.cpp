/*
 * Gives typed access to one field of a record whose bytes belong to the caller. SetAttributes or
 * Retarget points the object at the bytes, the assignment operators write C++ values into them,
 * and the conversion operators read them back. While m_bConverted is 0, the int and double
 * assignments and the numeric reads reverse the bytes of FLOAT, INT and INT2 fields; ConvertData
 * reverses them in place and sets the flag. Text results live in two buffers owned by the object,
 * so even const conversions change it and threads must not share it unguarded. Some misuses only
 * write a debug block, others throw a string literal.
 */
#include <vorlinkex/cbapidata.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <rfc/rfc.h>
#include <wqf/WQFThrowable.h>

#include "cbapidatatrace.h"

namespace {

// Multi-byte numbers are read and written byte-wise: fields of a record are not aligned.
template <class T> T LoadValue(const void* p)
{
    T v;
    memcpy(&v, p, sizeof(T));
    return v;
}

template <class T> void StoreValue(void* p, T v)
{
    memcpy(p, &v, sizeof(T));
}

// memmove for the short texts of most fields without a library call: both ends are loaded before
// anything is stored, so source and target may overlap.
inline void MoveBytes(void* pTo, const void* pFrom, size_t n)
{
    unsigned char* d = static_cast<unsigned char*>(pTo);
    const unsigned char* s = static_cast<const unsigned char*>(pFrom);
    // Head and tail may overlap: for n = 20 they cover bytes 0-15 and 4-19, and the shared bytes
    // 4-15 are written twice with the same values. For n = 11 the eight-byte branch covers 0-7 and
    // 3-10. Other lengths go to memmove.
    if (n >= 16 && n <= 32) {
        unsigned char head[16], tail[16];
        memcpy(head, s, 16);
        memcpy(tail, s + n - 16, 16);
        memcpy(d, head, 16);
        memcpy(d + n - 16, tail, 16);
    } else if (n >= 8 && n < 16) {
        uint64_t head, tail;
        memcpy(&head, s, 8);
        memcpy(&tail, s + n - 8, 8);
        memcpy(d, &head, 8);
        memcpy(d + n - 8, &tail, 8);
    } else {
        memmove(d, s, n);
    }
}

void ReverseBytes(unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n / 2; ++i) {
        unsigned char c = p[i];
        p[i] = p[n - 1 - i];
        p[n - 1 - i] = c;
    }
}

// Reads a signed decimal number as C's strtol does (leading white space, optional sign, digits up to
// the first other character, 0 without digits) and saturates beyond the 32-bit range.
int ParseDecimalInt(const char* s)
{
    while (isspace((unsigned char)*s))
        ++s;
    bool bNegative = false;
    if (*s == '+' || *s == '-')
        bNegative = *s++ == '-';
    long long v = 0;
    // The limit is worked out in 64 bits because -INT_MIN does not fit an int. It is tested after
    // each digit, so v cannot overflow: "99999999999" stops at 2147483647 and "-2147483649" at
    // -2147483648.
    const long long limit = bNegative ? -(long long)INT_MIN : (long long)INT_MAX;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > limit) {
            v = limit;
            break;
        }
    }
    return (int)(bNegative ? -v : v);
}

const char* const OP_ASSIGN = "CBapiData::operator=";

void UnknownTypeBlock(const char* pszHeader, int nType, const char* pszFile, int nLine)
{
    CBapiTrace* pTrace = BapiHeaderBlock(10, pszHeader);
    if (pTrace == NULL)
        return;
    pTrace->WriteFormat(4, "Unknown BAPI type (%d)", nType);
    pTrace->WriteLocation(4, pszFile, nLine);
}

bool IsCharacterType(BAPI_TYPE eType)
{
    return eType == BTYPE_CHAR || eType == BTYPE_NUM || eType == BTYPE_DATE || eType == BTYPE_TIME;
}

}  // namespace

// Starts as an empty CHAR view without data. bConverted states whether numbers in the field are
// already in host byte order.
CBapiData::CBapiData(int bConverted)
    : m_bConverted(bConverted), m_eType(BTYPE_CHAR), m_nLength(0), m_nDecimals(0), m_pData(NULL), m_pszText(NULL),
      m_nTextSize(0), m_pRfcString(NULL), m_nRfcStringSize(0)
{
}

// The copy looks at the same field bytes but starts without text buffers, since each object
// deletes its own.
CBapiData::CBapiData(const CBapiData& o)
    : m_bConverted(o.m_bConverted), m_eType(o.m_eType), m_nLength(o.m_nLength), m_nDecimals(o.m_nDecimals),
      m_pData(o.m_pData), m_pszText(NULL), m_nTextSize(0), m_pRfcString(NULL), m_nRfcStringSize(0)
{
}

CBapiData::~CBapiData()
{
    delete[] m_pszText;
    RfcFreeString(m_pRfcString);
}

CBapiData& CBapiData::operator=(const CBapiData& o)
{
    if (std::addressof(o) == this)
        return *this;
    m_bConverted = o.m_bConverted;
    m_eType = o.m_eType;
    m_nLength = o.m_nLength;
    m_nDecimals = o.m_nDecimals;
    m_pData = o.m_pData;
    // The text buffers stay: texts of the previous field were valid only until the next conversion.
    return *this;
}

// Leaves the text buffers and their sizes alone, so an object moved from field to field reuses
// them.
void CBapiData::ResetView(int bConverted)
{
    m_bConverted = bConverted;
    m_eType = BTYPE_CHAR;
    m_nLength = 0;
    m_nDecimals = 0;
    m_pData = NULL;
}

void CBapiData::Retarget(void* pData, BAPI_TYPE type, int length, int decimals, int bConverted)
{
    ResetView(bConverted);
    // A CHAR field is the common cell; without tracing it takes its attributes directly.
    if (type == BTYPE_CHAR && pData != NULL && BapiTraceAt(9999) == NULL) {
        m_pData = pData;
        m_nLength = length;
        m_nDecimals = decimals;
        return;
    }
    SetAttributes(pData, type, length, decimals);
}

// Types of fixed size ignore the length passed in, so an INT is 4 bytes whatever the caller says.
// An unknown type gives -1, which the tests for m_nLength <= 0 catch like an empty field.
int CBapiData::GetNormalizedLength(BAPI_TYPE type, int64_t length)
{
    switch (type) {
    case BTYPE_CHAR:
    case BTYPE_BCD:
    case BTYPE_BYTE:
    case BTYPE_NUM:
        if (length > INT_MAX)
            return INT_MAX;
        if (length < INT_MIN)
            return INT_MIN;
        return (int)length;
    case BTYPE_DATE:
        return 8;
    case BTYPE_TIME:
        return 6;
    case BTYPE_FLOAT:
        return 8;
    case BTYPE_INT:
        return 4;
    case BTYPE_INT2:
        return 2;
    case BTYPE_INT1:
        return 1;
    case BTYPE_STRING:
        return 0;
    default:
        return -1;
    }
}

void CBapiData::SetAttributes(void* pData, BAPI_TYPE type, int length, int decimals)
{
    if (CBapiTrace* pTrace = BapiHeaderBlock(9999, ">>> Info: Performing CBapiData::SetAttributes !")) {
        pTrace->WriteLocation(4, __FILE__, __LINE__);
        pTrace->WriteFormat(4, "Type    : %d", (int)type);
        pTrace->WriteFormat(4, "Lenght  : %d", length);
        pTrace->WriteFormat(4, "Decimals: %d", decimals);
    }
    if (type != BTYPE_STRING) {
        if (pData == NULL) {
            BapiDebugBlock("CBapiData::SetAttributes", __FILE__, __LINE__, "No data available !");
            return;
        }
        m_nLength = GetNormalizedLength(type, length);
        // A packed BCD field of n bytes holds 2n - 1 digits, as one nibble is the sign: 3 bytes
        // allow at most 5 decimals. The 64-bit arithmetic keeps the product from overflowing.
        if (type == BTYPE_BCD && (int64_t)decimals > 2 * (int64_t)length - 1) {
            BapiDebugBlock("CBapiData::SetAttributes", __FILE__, __LINE__, "Wrong number of decimals !");
            return;
        }
    }
    m_pData = pData;
    m_eType = type;
    m_nDecimals = decimals;
}

void CBapiData::GetAttributes(BAPI_TYPE& type, int64_t& length, int64_t& decimals) const
{
    type = m_eType;
    length = m_nLength;
    decimals = m_nDecimals;
}

void CBapiData::Init()
{
    if (m_eType == BTYPE_STRING)
        return;
    if (m_pData == NULL) {
        BapiDebugBlock("CBapiData::Init", __FILE__, __LINE__, "No data available !");
        return;
    }
    // The fill follows the representation: blanks for text, the character 0 for digit strings,
    // zero bytes for binary types. A BCD field of zero bytes reads back as zero, because BCD2Str
    // takes only the sign nibble 0x0D as minus.
    int nFill;
    switch (m_eType) {
    case BTYPE_CHAR:
        nFill = ' ';
        break;
    case BTYPE_DATE:
    case BTYPE_TIME:
    case BTYPE_NUM:
        nFill = '0';
        break;
    case BTYPE_BCD:
    case BTYPE_BYTE:
    case BTYPE_FLOAT:
    case BTYPE_INT:
    case BTYPE_INT2:
    case BTYPE_INT1:
        nFill = 0;
        break;
    default:
        BapiDebugBlock("CBapiData::Init", __FILE__, __LINE__, "Unknown BAPI type !");
        return;
    }
    // A field of no bytes has nothing to initialise; a negative length must never reach memset.
    if (m_nLength > 0)
        memset(m_pData, nFill, (size_t)m_nLength);
}

void CBapiData::CopyRawDataFrom(const void* pDataFrom)
{
    WQF_ASSERT(m_pData != NULL);
    WQF_ASSERT(pDataFrom != NULL);
    if (m_nLength <= 0) {
        BapiDebugBlock("CBapiData::CopyRawDataFrom", __FILE__, __LINE__, "Length check failed !");
        return;
    }
    // The source must supply m_nLength bytes, already in the byte order this view expects, since
    // nothing is reversed here. memmove allows the two areas to overlap.
    memmove(m_pData, pDataFrom, (size_t)m_nLength);
}

void CBapiData::CopyRawDataTo(void* pDataTo) const
{
    WQF_ASSERT(m_pData != NULL);
    WQF_ASSERT(pDataTo != NULL);
    if (m_nLength <= 0) {
        BapiDebugBlock("CBapiData::CopyRawDataTo", __FILE__, __LINE__, "Length check failed !");
        return;
    }
    memmove(pDataTo, m_pData, (size_t)m_nLength);
}

void CBapiData::ConvertData()
{
    WQF_ASSERT(m_pData != NULL);
    // The flag guards against a second reversal, which would restore the old order. It belongs to
    // this object and not to the bytes, so other views of the same field do not learn of the
    // change.
    if (m_bConverted != 0)
        return;
    unsigned char* p = static_cast<unsigned char*>(m_pData);
    switch (m_eType) {
    case BTYPE_FLOAT:
        ReverseBytes(p, 8);
        break;
    case BTYPE_INT:
        ReverseBytes(p, 4);
        break;
    case BTYPE_INT2:
        ReverseBytes(p, 2);
        break;
    case BTYPE_CHAR:
    case BTYPE_DATE:
    case BTYPE_BCD:
    case BTYPE_TIME:
    case BTYPE_BYTE:
    case BTYPE_NUM:
    case BTYPE_INT1:
        break;
    default:
        BapiDebugBlock("CBapiData::ConvertData", __FILE__, __LINE__, "Unknown BAPI type !");
        break;
    }
    m_bConverted = 1;
}

uint16_t CBapiData::REV_INT(const void* pAddr)
{
    WQF_ASSERT(pAddr != NULL);
    const unsigned char* p = static_cast<const unsigned char*>(pAddr);
    // Combines the bytes by arithmetic: 12 34 gives 0x1234. The result is unsigned, so FF FE is
    // 65534 until operator short casts it to -2.
    return (uint16_t)(p[1] | (p[0] << 8));
}

int32_t CBapiData::REV_LONG(const void* pAddr)
{
    WQF_ASSERT(pAddr != NULL);
    unsigned char b[4];
    memcpy(b, pAddr, 4);
    ReverseBytes(b, 4);
    return LoadValue<int32_t>(b);
}

double CBapiData::REV_DOUBLE(const void* pAddr)
{
    WQF_ASSERT(pAddr != NULL);
    unsigned char b[8];
    memcpy(b, pAddr, 8);
    ReverseBytes(b, 8);
    return LoadValue<double>(b);
}

CBapiData& CBapiData::operator=(int v)
{
    // Tested before the pointer: a freshly constructed view with length 0 returns with a debug
    // block and does not reach the throw below.
    if (m_nLength <= 0) {
        BapiDebugBlock(OP_ASSIGN, __FILE__, __LINE__, "Length check failed !");
        return *this;
    }
    if (m_pData == NULL) {
        BapiErrorBlock(OP_ASSIGN, __FILE__, __LINE__, "Parameter's object's data found to be null!!");
        throw "Unexpected NULL found!";
    }
    unsigned char* p = static_cast<unsigned char*>(m_pData);
    switch (m_eType) {
    // The lowest byte goes last: 258 in a 3-byte field is stored as 00 01 02. A shorter field
    // keeps only the low bytes, so 258 in one byte leaves 02.
    case BTYPE_BYTE:
        if (m_nLength > 4) {
            BapiDebugBlock(OP_ASSIGN, __FILE__, __LINE__, "Byte conversion not possible !");
            break;
        }
        // Truncating signed steps: a non-negative v ends up big-endian in the field.
        for (int64_t k = 0, x = v; k < m_nLength; ++k, x /= 256)
            p[m_nLength - 1 - k] = (unsigned char)(x % 256);
        break;
    case BTYPE_INT: {
        int32_t n = (int32_t)v;
        StoreValue(p, n);
        if (m_bConverted == 0)
            ReverseBytes(p, 4);
        break;
    }
    case BTYPE_INT2: {
        uint16_t n = (uint16_t)v;
        StoreValue(p, n);
        if (m_bConverted == 0)
            ReverseBytes(p, 2);
        break;
    }
    case BTYPE_INT1:
        // Keeps the low 8 bits, and operator int reads them as signed: 200 comes back as -56.
        p[0] = (unsigned char)v;
        break;
    default:
        BapiDebugBlock(OP_ASSIGN, __FILE__, __LINE__, "Unknown BAPI type !");
        break;
    }
    return *this;
}

CBapiData& CBapiData::operator=(double v)
{
    WQF_ASSERT(m_pData != NULL);
    if (m_eType != BTYPE_FLOAT) {
        BapiDebugBlock(OP_ASSIGN, __FILE__, __LINE__, "Unknown BAPI type !");
        return *this;
    }
    unsigned char* p = static_cast<unsigned char*>(m_pData);
    StoreValue(p, v);
    if (m_bConverted == 0)
        ReverseBytes(p, 8);
    return *this;
}

CBapiData& CBapiData::operator=(const char* s)
{
    if (s == NULL)
        s = "";
    if (m_eType == BTYPE_CHAR && m_pData != NULL && m_nLength >= 0) {
        // The common case: only whether the text exceeds the field matters, so it is not counted further.
        const size_t L = (size_t)m_nLength;
        // Looking at L + 1 characters is enough to tell that a text is too long. With L = 5,
        // "ABCDEFG" counts as 6 and is cut to "ABCDE", while "AB" becomes "AB" and three blanks.
        size_t n = strnlen(s, L + 1);
        if (n > L) {
            BapiDebugBlock(OP_ASSIGN, __FILE__, __LINE__, "Length check failed !");
            n = L;
        }
        // s may lie inside the field itself: move it before blanking the rest.
        MoveBytes(m_pData, s, n);
        if (n < L)
            memset(static_cast<char*>(m_pData) + n, ' ', L - n);
        return *this;
    }
    size_t n = strlen(s);
    switch (m_eType) {
    case BTYPE_CHAR:
    case BTYPE_NUM: {
        WQF_ASSERT(m_pData != NULL);
        WQF_ASSERT(m_nLength >= 0);
        size_t L = (size_t)m_nLength;
        std::unique_ptr<char[]> widened;
        // A short NUM text is padded with zeros on the left: "42" in 5 bytes becomes "00042". It
        // is built in separate memory because s may lie inside the field, and widened keeps that
        // memory alive until the move below.
        if (m_eType == BTYPE_NUM && n < L) {
            WQF_ALLOC_GUARD(widened.reset(new char[L]));
            memset(widened.get(), '0', L - n);
            memcpy(widened.get() + (L - n), s, n);
            s = widened.get();
            n = L;
        } else if (n > L) {
            BapiDebugBlock(OP_ASSIGN, __FILE__, __LINE__, "Length check failed !");
            n = L;
        }
        // s may lie inside the field itself: move it before blanking the rest.
        memmove(m_pData, s, n);
        memset(static_cast<char*>(m_pData) + n, ' ', L - n);
        break;
    }
    case BTYPE_DATE:
    case BTYPE_TIME:
        WQF_ASSERT(m_pData != NULL);
        memmove(m_pData, s, n < (size_t)m_nLength ? n : (size_t)m_nLength);
        break;
    case BTYPE_BCD: {
        // StripLeadingZeros may write into its text, so it gets a scratch copy instead of the
        // caller's constant string.
        char szWork[100];
        size_t nCopy = n < 99 ? n : 99;
        memcpy(szWork, s, nCopy);
        szWork[nCopy] = '\0';
        if (!Str2BCD(StripLeadingZeros(szWork), static_cast<unsigned char*>(m_pData)))
            throw "Data conversion failed!";
        break;
    }
    case BTYPE_INT: {
        WQF_ASSERT(m_pData != NULL);
        if ((int64_t)n > m_nLength)
            BapiDebugBlock(OP_ASSIGN, __FILE__, __LINE__, "Length check failed !");
        StoreValue(m_pData, (int32_t)ParseDecimalInt(s));
        break;
    }
    default:
        UnknownTypeBlock(">>> Debug info (Module CBapiData::operator =)", (int)m_eType, __FILE__, __LINE__);
        break;
    }
    return *this;
}

CBapiData& CBapiData::operator=(CBapiString s)
{
    WQF_ASSERT(m_pData != NULL);
    char* p = static_cast<char*>(m_pData);
    int64_t L = m_nLength < 0 ? 0 : m_nLength;
    switch (m_eType) {
    case BTYPE_CHAR:
    case BTYPE_NUM: {
        if (s.GetLength() > L)
            BapiDebugBlock(OP_ASSIGN, __FILE__, __LINE__, "Invalid StrLen for parameter!");
        // s is a by-value parameter, so replacing it with the zero-padded text does not affect the
        // caller's string.
        if (m_eType == BTYPE_NUM && s.GetLength() < L) {
            CBapiString widened(L - s.GetLength(), '0');
            widened += s.Cstr();
            s = widened;
        }
        int64_t n = s.GetLength() < L ? s.GetLength() : L;
        memset(p, ' ', (size_t)L);
        if (n > 0 && s.Cstr() != NULL)
            memcpy(p, s.Cstr(), (size_t)n);
        break;
    }
    case BTYPE_DATE:
    case BTYPE_TIME: {
        int64_t n = s.GetLength() < L ? s.GetLength() : L;
        if (n > 0 && s.Cstr() != NULL)
            memcpy(p, s.Cstr(), (size_t)n);
        break;
    }
    default:
        BapiDebugBlock(OP_ASSIGN, __FILE__, __LINE__, "Unknown BAPI type !");
        break;
    }
    return *this;
}

CBapiData::operator char() const
{
    WQF_ASSERT(m_pData != NULL);
    const char* p = static_cast<const char*>(m_pData);
    switch (m_eType) {
    case BTYPE_INT1:
    case BTYPE_BYTE:
        if (m_nLength != 1)
            BapiDebugBlock("CBapiData::operator BAPI_INT1", __FILE__, __LINE__, "Length check failed !");
        // A field of no bytes has no first byte: reading one would reach past the field.
        return m_nLength >= 1 ? p[0] : 0;
    case BTYPE_BCD:
        BapiDebugBlock("CBapiData::operator BAPI_INT1", __FILE__, __LINE__, "Unfinished processing for BCD type !");
        return 0;
    default:
        BapiDebugBlock("CBapiData::operator BAPI_INT1", __FILE__, __LINE__, "Type check failed !");
        BapiDebugBlock(OP_ASSIGN, __FILE__, __LINE__, "Unknown BAPI type !");
        return 0;
    }
}

CBapiData::operator short() const
{
    if (m_nLength <= 0) {
        BapiDebugBlock("CBapiData::operator BAPI_INT2", __FILE__, __LINE__, "Length check failed !");
        return 0;
    }
    WQF_ASSERT(m_pData != NULL);
    const unsigned char* p = static_cast<const unsigned char*>(m_pData);
    switch (m_eType) {
    case BTYPE_BYTE:
        // The last two bytes form the value, high byte first: 01 02 03 gives 0x0203, that is 515.
        if (m_nLength >= 2)
            return (short)(p[m_nLength - 2] * 256 + p[m_nLength - 1]);
        return (short)p[0];
    case BTYPE_INT2:
        return m_bConverted ? LoadValue<int16_t>(p) : (short)REV_INT(p);
    case BTYPE_INT1:
        return (short)(signed char)p[0];
    default:
        BapiDebugBlock("CBapiData::operator BAPI_INT2", __FILE__, __LINE__, "Unknown BAPI type !");
        return 0;
    }
}

CBapiData::operator int() const
{
    if (m_nLength <= 0) {
        BapiDebugBlock("CBapiData::operator BAPI_INT", __FILE__, __LINE__, "Length check failed !");
        return 0;
    }
    WQF_ASSERT(m_pData != NULL);
    const unsigned char* p = static_cast<const unsigned char*>(m_pData);
    switch (m_eType) {
    case BTYPE_BYTE: {
        if (m_nLength > 4) {
            BapiDebugBlock("CBapiData::operator BAPI_INT", __FILE__, __LINE__,
                           "Invalid value for parameter m_nLength !");
            throw "Not valid data size!";
        }
        // Accumulated unsigned to keep the shifts well defined: 01 02 gives 258, FF gives 255, and
        // four bytes FF give -1.
        uint32_t v = 0;
        for (int64_t i = 0; i < m_nLength; ++i)
            v = (v << 8) | p[i];
        return (int)v;
    }
    case BTYPE_INT:
        return m_bConverted ? LoadValue<int32_t>(p) : REV_LONG(p);
    case BTYPE_INT2:
        // A reversed value is taken unsigned.
        return m_bConverted ? (int)LoadValue<int16_t>(p) : (int)REV_INT(p);
    case BTYPE_INT1:
        return (int)(signed char)p[0];
    default:
        BapiDebugBlock("CBapiData::operator BAPI_INT", __FILE__, __LINE__, "Unhandled BAPI type !");
        return 0;
    }
}

CBapiData::operator double() const
{
    WQF_ASSERT(m_pData!=NULL);
    if (m_eType != BTYPE_FLOAT) {
        BapiDebugBlock("CBapiData::operator BAPI_FLOAT", __FILE__, __LINE__, "Unknown BAPI type !");
        return 0.0;
    }
    return m_bConverted ? LoadValue<double>(m_pData) : REV_DOUBLE(m_pData);
}

char* CBapiData::TextBuffer(int64_t nSize) const
{
    // Grows but never shrinks. The new block is obtained before the old one is freed, so a failed
    // allocation leaves buffer and size valid. Growing invalidates pointers returned earlier, and
    // without growing the old text is overwritten.
    if (nSize > m_nTextSize) {
        char* p = new (std::nothrow) char[(size_t)nSize];
        if (p == NULL)
            throw "Memory Allocation Failure!";
        delete[] m_pszText;
        m_pszText = p;
        m_nTextSize = nSize;
    }
    m_pszText[0] = '\0';
    return m_pszText;
}

// Writes the text of a CHAR, NUM, DATE, TIME or BCD field into out, which holds the size the type
// needs (L + 1, or 2L + 3 for BCD).
void CBapiData::FormatText(char* out) const
{
    size_t L = m_nLength < 0 ? 0 : (size_t)m_nLength;
    const char* p = static_cast<const char*>(m_pData);
    switch (m_eType) {
    case BTYPE_CHAR:
    case BTYPE_NUM: {
        WQF_ASSERT(m_pData != NULL);
        // Wide fields are mostly blanks: skip them eight at a time before the last few.
        size_t n = L;
        // All eight bytes of the constant are 0x20, so the test works in either byte order. With
        // "AB" in 20 bytes, n drops from 20 to 12 to 4, and the byte loop then takes it to 2.
        uint64_t word;
        while (n >= 8 && (memcpy(&word, p + n - 8, 8), word == 0x2020202020202020ULL))
            n -= 8;
        while (n > 0 && p[n - 1] == ' ')
            --n;
        memcpy(out, p, n);
        out[n] = '\0';
        break;
    }
    case BTYPE_DATE:
    case BTYPE_TIME: {
        WQF_ASSERT(m_pData != NULL);
        // Blanks are counted only to recognise a wholly blank field, whose text is empty.
        // Otherwise the full width is kept, including trailing blanks.
        size_t nBlanks = 0;
        while (nBlanks < L && p[nBlanks] == ' ')
            ++nBlanks;
        size_t n = nBlanks == L ? 0 : L;
        memcpy(out, p, n);
        out[n] = '\0';
        break;
    }
    case BTYPE_BCD:
        if (!BCD2Str(out, static_cast<const unsigned char*>(m_pData)))
            throw "Data conversion failed!";
        break;
    default:
        out[0] = '\0';
        break;
    }
}

// The pointer belongs to this object and holds until its next const char* conversion, which reuses
// the same buffer, so two texts from one object cannot be used side by side.
CBapiData::operator const char*() const
{
    int64_t L = m_nLength < 0 ? 0 : m_nLength;
    if (m_eType == BTYPE_CHAR && m_pData != NULL) {
        // The common case, without the general formatter: the field's bytes less trailing blanks.
        char* out = L + 1 <= m_nTextSize ? m_pszText : TextBuffer(L + 1);
        const char* p = static_cast<const char*>(m_pData);
        size_t n = (size_t)L;
        while (n > 0 && p[n - 1] == ' ')
            --n;
        MoveBytes(out, p, n);
        out[n] = '\0';
        return out;
    }
    return FormatOtherText();
}

const char* CBapiData::FormatOtherText() const
{
    int64_t L = m_nLength < 0 ? 0 : m_nLength;
    switch (m_eType) {
    case BTYPE_CHAR:
        WQF_ASSERT(m_pData != NULL);
        break;
    case BTYPE_NUM:
    case BTYPE_DATE:
    case BTYPE_TIME:
        FormatText(TextBuffer(L + 1));
        break;
    case BTYPE_BCD:
        // Worst case for 3 bytes: minus sign, leading zero, point, 5 digits and terminator make 9,
        // which is 2 * 3 + 3.
        FormatText(TextBuffer(2 * L + 3));
        break;
    case BTYPE_BYTE: {
        WQF_ASSERT(m_pData != NULL);
        char* out = TextBuffer(L + 1);
        memcpy(out, m_pData, (size_t)L);
        out[L] = '\0';
        break;
    }
    case BTYPE_INT:
    case BTYPE_INT2:
    case BTYPE_INT1:
        // Twelve bytes hold the longest int, "-2147483648" with its terminator. Going through
        // operator int applies the byte order rule in one place for all three types.
        snprintf(TextBuffer(12), 12, "%d", (int)*this);
        break;
    default:
        TextBuffer(1);
        UnknownTypeBlock(">>> Debug info (Module CBapiData::operator CSTR)", (int)m_eType, __FILE__, __LINE__);
        break;
    }
    return m_pszText;
}

CBapiData::operator unsigned char*() const
{
    int64_t L = m_nLength < 0 ? 0 : m_nLength;
    int64_t nSize = 1;
    if (IsCharacterType(m_eType))
        nSize = L + 1;
    else if (m_eType == BTYPE_BCD)
        nSize = 2 * L + 3;
    // This buffer is separate from m_pszText and comes from the RFC library's allocator, so it
    // must also be released with RfcFreeString. A text from operator const char* stays valid
    // beside it.
    if (nSize > m_nRfcStringSize) {
        unsigned char* p = RfcAllocString((size_t)nSize);
        if (p == NULL)
            throw "Memory Allocation Failure!";
        RfcFreeString(m_pRfcString);
        m_pRfcString = p;
        m_nRfcStringSize = nSize;
    }
    m_pRfcString[0] = '\0';
    if (IsCharacterType(m_eType) || m_eType == BTYPE_BCD)
        FormatText(reinterpret_cast<char*>(m_pRfcString));
    else
        BapiDebugBlock("CBapiData::operator BAPI_STRING", __FILE__, __LINE__, "Unknown BAPI type !");
    return m_pRfcString;
}

char* CBapiData::StripLeadingZeros(char* text)
{
    if (*text == '\0')
        return text;
    // Works in place and returns a pointer into text: "007" gives "7". With a sign, the sign is
    // written over the last zero, so "-007" gives "-7". Zeros alone leave "" or just the sign, and
    // Str2BCD reads both as zero.
    size_t j = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (text[j] != '0')
        return text;
    size_t m = j;
    while (text[m] == '0')
        ++m;
    if (j == 0)
        return text + m;
    text[m - 1] = text[0];
    return text + m - 1;
}

// Packs a decimal text two digits to a byte, with the sign in the last nibble: 0x0C for plus, 0x0D
// for minus. For "-12.3" with 3 bytes and 2 decimals the result is 01 23 0D. Returns 0 if the text
// does not fit or is malformed.
int CBapiData::Str2BCD(const char* s, unsigned char* bcd) const
{
    if (s == NULL || bcd == NULL) {
        BapiDebugBlock("CBapiData::Str2BCD", __FILE__, __LINE__, "String check failed !");
        return 0;
    }
    const int64_t L = m_nLength;
    const int64_t D = m_nDecimals;
    if (L < 1 || L > BCD_WORK_SIZE)
        return 0;
    if (*s == '\0') {
        memset(bcd, 0, (size_t)L - 1);
        bcd[L - 1] = 0x0C;
        return 1;
    }

    const int64_t nText = (int64_t)strlen(s);
    const bool bSigned = s[0] == '+' || s[0] == '-';
    const char* pPoint = strchr(s, '.');
    const int64_t F = pPoint != NULL ? nText - (pPoint - s) - 1 : 0;
    const int64_t N = nText - (bSigned ? 1 : 0) - (pPoint != NULL ? 1 : 0);
    // N - F is the number of digits before the point; 2L - 1 - D places remain for them. With L =
    // 3 and D = 2 that is 3, so "1234" is refused.
    if (N - F > 2 * L - D - 1)
        return 0;

    // Digits are collected here and copied to the field only at the end, so a refused text leaves
    // the field unchanged.
    unsigned char work[BCD_WORK_SIZE];
    memset(work, 0, (size_t)L);
    work[L - 1] = s[0] == '-' ? 0x0D : 0x0C;

    const int64_t nFirst = bSigned ? 1 : 0;
    if (nText == nFirst) {
        // Only a sign is left of a text such as "-0": the value is zero.
        memset(bcd, 0, (size_t)L - 1);
        bcd[L - 1] = 0x0C;
        return 1;
    }

    int64_t i;  // character of s where the scan starts
    int64_t k;  // nibble position counted from the right; 0 is the sign
    if (D == 0) {
        if (pPoint != NULL) {
            if (pPoint - s == nFirst)
                return 0;
            // Without decimals the scan starts left of the point, so "12.9" is stored as 12: cut,
            // not rounded.
            i = (pPoint - s) - 1;
        } else {
            i = nText - 1;
        }
        k = 1;
    } else if (D > 0 && F < D) {
        i = nText - 1;
        // Missing decimals stay zero by starting further left: for "-12.3" with D = 2, k starts at
        // 2 and nibble 1 keeps its 0.
        k = D - F + 1;
        if (k > 2 * L - 1)
            return 0;
    } else if (D > 0) {
        // Surplus decimals are dropped without rounding: with D = 2, "1.239" is scanned from the 3
        // and stored as 1.23.
        i = (pPoint - s) + D;
        k = 1;
    } else {
        BapiDebugBlock("CBapiData::Str2BCD", __FILE__, __LINE__, "Decimal point check failed !");
        return 0;
    }

    for (; i >= nFirst; --i) {
        char c = s[i];
        if (c == '.')
            continue;
        if (c == ' ')
            c = '0';
        if (c < '0' || c > '9')
            return 0;
        if (k > 2 * L - 1)
            return 0;
        // Nibble 1 is the high half of the last byte, beside the sign; nibble 2 is the low half of
        // the byte before. Hence odd k goes high and even k goes low.
        unsigned char* pByte = &work[L - 1 - k / 2];
        if (k % 2 == 1)
            *pByte = (unsigned char)((*pByte & 0x0F) | ((c - '0') << 4));
        else
            *pByte = (unsigned char)((*pByte & 0xF0) | (c - '0'));
        ++k;
        if (i > 0 && (s[i - 1] == '+' || s[i - 1] == '-'))
            break;
    }
    memcpy(bcd, work, (size_t)L);
    return 1;
}

// Reverses Str2BCD, reading digits from the left: 01 23 0D with 2 decimals gives "-12.30". The
// caller's buffer must hold 2L + 3 characters. A nibble above 9 in a digit place ends with 0 and
// no terminator, so the buffer must not be used then.
int CBapiData::BCD2Str(char* strNum, const unsigned char* BCDNum) const
{
    WQF_ASSERT(BCDNum != NULL);
    WQF_ASSERT(strNum != NULL);
    const int64_t L = m_nLength;
    if (L < 1)
        return 0;
    const int64_t nDigits = 2 * L - 1;
    // Limiting D to the digit count keeps the point inside the scan and the text within the buffer
    // size.
    int64_t D = m_nDecimals < 0 ? 0 : m_nDecimals;
    if (D > nDigits)
        D = nDigits;

    char* out = strNum;
    if ((BCDNum[L - 1] & 0x0F) == 0x0D)
        *out++ = '-';
    bool bWritten = false;
    for (int64_t d = 0; d < nDigits; ++d) {
        unsigned char b = BCDNum[d / 2];
        int nDigit = d % 2 == 0 ? b >> 4 : b & 0x0F;
        if (nDigit > 9)
            return 0;
        if (D > 0 && d == nDigits - D) {
            // The zero appears only if no digit came before the point: 00 5C with 2 decimals gives
            // "0.05". After the point every digit is written, zeros included.
            if (!bWritten)
                *out++ = '0';
            *out++ = '.';
            bWritten = true;
        }
        if (nDigit != 0 || bWritten) {
            *out++ = (char)('0' + nDigit);
            bWritten = true;
        }
    }
    if (!bWritten)
        *out++ = '0';
    *out = '\0';
    return 1;
}
