/*
 * A growable text buffer owned by the string: m_Data has m_nBufSize bytes, and m_nStrLen is the
 * length without the terminator. A string that was never given room has m_Data NULL and both sizes
 * 0. ResizeBuffer is the one place that allocates; the methods that take raw text grow through
 * GrowKeeping, so that a source inside the string's own buffer survives the move. Search and
 * GetVariable scan the text with the table that InitNext builds in m_Next, so a search writes to
 * the object and two threads must not search the same string at once.
 */
#include <vorlinkex/cbapistrn.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <wqf/WQFThrowable.h>

#include "cbapidatatrace.h"

namespace {

// Sizes from 2^31 bytes up are refused, so a buffer has at most 0x7FFFFFFF bytes.
const uint64_t BUFFER_LIMIT = 0x80000000ULL;

// Buffer messages go to the platform's debugger channel, not to the trace: the trace itself is built
// from these strings.
void WriteDebuggerOutput(const char* text)
{
#if defined(_WIN32)
    OutputDebugStringA(text);
#else
    fputs(text, stderr);
#endif
}

}  // namespace

CBapiString::CBapiString() : m_bCapitalize(0), m_Data(NULL), m_nStrLen(0), m_nBufSize(0)
{
}

// NULL and an empty text both leave the string without a buffer; so does a text too long to store.
CBapiString::CBapiString(const char* s) : m_bCapitalize(0), m_Data(NULL), m_nStrLen(0), m_nBufSize(0)
{
    if (s == NULL || *s == '\0')
        return;
    size_t nLen = strlen(s);
    if (nLen >= 0x7FFFFFFF)
        return;
    if (!ResizeBuffer(nLen + 1))
        return;
    // The extra byte copies the terminator along.
    memcpy(m_Data, s, nLen + 1);
    m_nStrLen = (int64_t)nLen;
}

// Here n is the buffer size, not a text length: the string stays empty with n zeroed bytes in
// reserve. A negative n turns into a huge unsigned value, which ResizeBuffer refuses.
CBapiString::CBapiString(int64_t n) : m_bCapitalize(0), m_Data(NULL), m_nStrLen(0), m_nBufSize(0)
{
    ResizeBuffer((uint64_t)n);
}

// Here n is the text length: n = 5 with 'x' takes 6 bytes and gives "xxxxx".
CBapiString::CBapiString(int64_t n, char c) : m_bCapitalize(0), m_Data(NULL), m_nStrLen(0), m_nBufSize(0)
{
    // A size the buffer cannot take leaves the string empty, as every other constructor does.
    if (n < 0 || !ResizeBuffer((uint64_t)n + 1) || m_Data == NULL)
        return;
    Fill(c);
}

CBapiString::CBapiString(const unsigned short* w) : m_bCapitalize(0), m_Data(NULL), m_nStrLen(0), m_nBufSize(0)
{
    if (w == NULL || *w == 0)
        return;
    uint64_t nUnits = 0;
    while (w[nUnits] != 0) {
        if (++nUnits > 0x7FFFFFFE)
            return;
    }
    // Two bytes a unit and a two-byte terminator: 3 units take 8 bytes.
    if (!ResizeBuffer(2 * nUnits + 2))
        return;
    memcpy(m_Data, w, 2 * nUnits);
    m_Data[2 * nUnits] = '\0';
    m_Data[2 * nUnits + 1] = '\0';
    m_nStrLen = (int64_t)nUnits;
}

// The members must be set before the assignment, which reads m_nBufSize and may delete m_Data.
// Assignment does not carry the capitalize flag over, so it is copied separately.
CBapiString::CBapiString(const CBapiString& o) : m_bCapitalize(0), m_Data(NULL), m_nStrLen(0), m_nBufSize(0)
{
    *this = o;
    m_bCapitalize = o.m_bCapitalize;
}

CBapiString::~CBapiString()
{
    delete[] m_Data;
}

// Releases the buffer, whereas Empty keeps it for further use and zeroes it.
void CBapiString::Clear()
{
    delete[] m_Data;
    m_Data = NULL;
    m_nStrLen = 0;
    m_nBufSize = 0;
}

void CBapiString::Empty()
{
    if (m_Data == NULL)
        return;
    memset(m_Data, 0, (size_t)m_nBufSize);
    m_nStrLen = 0;
}

// Turns the text held at this moment into upper case, and does so just when the flag goes from off
// to on.
void CBapiString::SetCapitalize(int on)
{
    if (m_bCapitalize == 0 && on != 0 && m_Data != NULL) {
        for (char* p = m_Data; *p != '\0'; ++p)
            *p = (char)toupper((unsigned char)*p);
    }
    m_bCapitalize = on;
}

// Fills the whole buffer, not just the current text, and keeps the last byte for the terminator: 8
// bytes give 7 characters. The buffer must exist.
void CBapiString::Fill(char c)
{
    WQF_ASSERT(m_Data != NULL);
    memset(m_Data, c, (size_t)(m_nBufSize - 1));
    m_Data[m_nBufSize - 1] = '\0';
    m_nStrLen = m_nBufSize - 1;
}

// NULL equals a string without a buffer. Such a string does not equal "", whereas one that was
// emptied but kept its buffer does.
int CBapiString::operator==(const char* s) const
{
    if (s == NULL)
        return m_Data == NULL ? 1 : 0;
    if (m_Data == NULL)
        return 0;
    return strcmp(m_Data, s) == 0 ? 1 : 0;
}

int CBapiString::operator==(const CBapiString& o) const
{
    if (o.m_Data == NULL)
        return m_Data == NULL ? 1 : 0;
    if (m_Data == NULL)
        return 0;
    if (m_nStrLen != o.m_nStrLen)
        return 0;
    return strcmp(m_Data, o.m_Data) == 0 ? 1 : 0;
}

// An empty source releases this string's buffer, in contrast to assigning an empty char pointer,
// which keeps it. If the buffer cannot grow, the old text stays.
CBapiString& CBapiString::operator=(const CBapiString& o)
{
    if (&o == this)
        return *this;
    if (o.m_nStrLen == 0 || o.m_Data == NULL) {
        Clear();
        return *this;
    }
    if (m_nBufSize < o.m_nStrLen + 1 && !ResizeBuffer((uint64_t)o.m_nStrLen + 1))
        return *this;
    WQF_ASSERT(m_Data != NULL);
    memcpy(m_Data, o.m_Data, (size_t)o.m_nStrLen);
    m_Data[o.m_nStrLen] = '\0';
    m_nStrLen = o.m_nStrLen;
    return *this;
}

CBapiString& CBapiString::operator=(const char* s)
{
    if (s == NULL || *s == '\0') {
        if (m_Data != NULL) {
            m_Data[0] = '\0';
            m_nStrLen = 0;
        }
        return *this;
    }
    size_t nLen = strlen(s);
    // s may lie in this string's own buffer, so growing goes through GrowKeeping and the copy
    // below uses memmove.
    if (nLen + 1 > (uint64_t)m_nBufSize && !GrowKeeping(nLen + 1, s))
        return *this;
    WQF_ASSERT(m_Data != NULL);
    memmove(m_Data, s, nLen);
    // Zeroes from the terminator to the end of the buffer, so nothing of a longer earlier text
    // remains.
    memset(m_Data + nLen, 0, (size_t)m_nBufSize - nLen);
    m_nStrLen = (int64_t)nLen;
    return *this;
}

// Appending a string to itself works: "abc" needs 3 + 3 + 1 = 7 bytes, s follows the buffer if it
// moves, and memmove copes with the overlap at the old terminator. When growth fails the text
// stays as it was.
CBapiString& CBapiString::operator+=(const char* s)
{
    if (s == NULL)
        return *this;
    size_t nLen = strlen(s);
    uint64_t nNeeded = (uint64_t)m_nStrLen + nLen + 1;
    if (nNeeded > (uint64_t)m_nBufSize && !GrowKeeping(nNeeded, s))
        return *this;
    char* sPos = m_Data + m_nStrLen;
    WQF_ASSERT(sPos != NULL);
    memmove(sPos, s, nLen + 1);
    m_nStrLen += (int64_t)nLen;
    return *this;
}

// Takes s by reference and changes it when the buffer moves; the offset is worked out while the
// old buffer still exists. On failure it returns 0 with s and the buffer untouched.
int CBapiString::GrowKeeping(uint64_t size, const char*& s)
{
    // s may point into the buffer that the growth releases: follow it into the new one.
    bool bInside = m_Data != NULL && s >= m_Data && s < m_Data + m_nBufSize;
    int64_t nOffset = bInside ? s - m_Data : 0;
    if (!ResizeBuffer(size))
        return 0;
    if (bInside)
        s = m_Data + nOffset;
    return 1;
}

// Takes count characters of src from the zero-based start, cut at the end of the text. With
// "ABCDEF" and start 2, count 3 gives "CDE" and count 10 gives "CDEF". A start past the end
// empties the string, while a count of 0 or a value out of range leaves it alone.
void CBapiString::GetSubStr(CBapiString& src, uint64_t start, uint64_t count)
{
    if (count == 0 || count > 0x7FFFFFFF || start > 0x7FFFFFFE)
        return;
    if (src.m_Data == NULL) {
        Empty();
        return;
    }
    // Bounding the scan by the buffer size keeps it inside even if no terminator is found.
    uint64_t nTextLen = strnlen(src.m_Data, (size_t)src.m_nBufSize);
    if (start > nTextLen) {
        Empty();
        return;
    }
    uint64_t n = nTextLen - start;
    if (count < n)
        n = count;
    if (&src == this) {
        // Taking a part of itself: shift the part to the front.
        memmove(m_Data, m_Data + start, (size_t)n);
        m_Data[n] = '\0';
        m_nStrLen = (int64_t)n;
        return;
    }
    if ((uint64_t)m_nBufSize < n + 1 && !ResizeBuffer(n + 1))
        return;
    WQF_ASSERT(m_Data != NULL);
    memcpy(m_Data, src.m_Data + start, (size_t)n);
    m_Data[n] = '\0';
    m_nStrLen = (int64_t)n;
}

// Writes up to cLength characters at offset, stopping early at a zero, and terminates behind them.
// Copying 3 characters of "ABCDE" to offset 4 needs 4 + 3 + 1 = 8 bytes, with the terminator at
// index 7. Bytes before offset keep their contents.
void CBapiString::Copy(const char* cString, int64_t cLength, int64_t offset)
{
    WQF_ASSERT(cString != NULL);
    if (cLength < 0 || offset < 0) {
        BapiErrorBlock("CBapiString::Copy", __FILE__, __LINE__,
                       cLength < 0 ? "Invalid value of parameter cLength" : "Invalid value of parameter offset");
        return;
    }
    uint64_t k = strnlen(cString, (size_t)cLength);
    uint64_t nNeeded = (uint64_t)offset + k + 1;
    char* hPtr = m_Data;
    if (nNeeded > (uint64_t)m_nBufSize)
        hPtr = GrowKeeping(nNeeded, cString) ? m_Data : NULL;
    WQF_ASSERT(hPtr != NULL);
    memmove(hPtr + offset, cString, (size_t)k);
    hPtr[offset + k] = '\0';
}

// Strips leading blanks and leaves the others: the 6-byte field "  AB C" becomes "AB C". An empty
// field or n = 0 keeps the previous text, while a field of blanks gives an empty one.
void CBapiString::CTrim(const char* pCh, uint64_t n)
{
    WQF_ASSERT(pCh != NULL);
    if (n > 0x7FFFFFFE)
        return;
    if ((uint64_t)m_nBufSize < n + 1 && !GrowKeeping(n + 1, pCh))
        return;
    if (*pCh == '\0' || n == 0)
        return;
    char* pICh = m_Data;
    WQF_ASSERT(pICh != NULL);
    // pCh is a field of n bytes that need not be terminated: never read past it.
    uint64_t i = 0;
    while (i < n && pCh[i] == ' ')
        ++i;
    uint64_t nOut = 0;
    // The write position is never ahead of the read position, so this also works when pCh lies in
    // this buffer.
    while (i < n && pCh[i] != '\0')
        pICh[nOut++] = pCh[i++];
    pICh[nOut] = '\0';
    m_nStrLen = (int64_t)nOut;
}

// Builds the Knuth-Morris-Pratt table: m_Next[i] is the length of the longest proper prefix of the
// first i characters that is also their suffix, with -1 at index 0. "ABAB" gives -1, 0, 0, 1, 2.
// It writes one entry more than the pattern has characters, so the caller must bound the pattern
// length first.
void CBapiString::InitNext(const char* srchPattern)
{
    WQF_ASSERT(srchPattern != NULL);
    int64_t M = (int64_t)strlen(srchPattern);
    m_Next[0] = -1;
    int64_t k = -1;
    for (int64_t i = 0; i < M; ++i) {
        while (k >= 0 && srchPattern[i] != srchPattern[k])
            k = m_Next[k];
        ++k;
        m_Next[i + 1] = k;
    }
}

// Returns the position of the first match from start on, -1 for unusable input or a pattern longer
// than the remaining text, and the text length when nothing matches. In "A=1;B=2", "B=" gives 4
// and "X" gives 7, so callers must check for both kinds of miss.
int64_t CBapiString::Search(const char* pattern, int start)
{
    const char* s = m_Data;
    WQF_ASSERT(s != NULL);
    if (pattern == NULL || start < 0)
        return -1;
    int64_t N = (int64_t)strnlen(s, (size_t)m_nBufSize);
    int64_t M = (int64_t)strlen(pattern);
    if (M > MAX_PATTERN || M > N - start)
        return -1;
    InitNext(pattern);
    int64_t i = start;
    int64_t j = 0;
    // i never moves back: on a mismatch j falls back through the table, and -1 means that matching
    // starts afresh at the next character.
    while (j < M && i < N) {
        while (j >= 0 && s[i] != pattern[j])
            j = m_Next[j];
        ++i;
        ++j;
    }
    return j == M ? i - M : i;
}

// Reads the value from text such as "HOST = abc;X=1", looking at the first occurrence of the name.
// It returns the full length of the value even if out was too small: with outSize 3, out gets "ab"
// and the result is 3. A result of outSize or more therefore means that the value was cut.
int64_t CBapiString::GetVariable(const char* srchVar, char* out, int64_t outSize)
{
    WQF_ASSERT(m_Data != NULL);
    WQF_ASSERT(srchVar != NULL);
    if (outSize < 1 || out == NULL)
        return -1;
    *out = '\0';

    int64_t nTextLen = (int64_t)strnlen(m_Data, (size_t)m_nBufSize);
    int64_t nNameLen = (int64_t)strlen(srchVar);
    int64_t p = Search(srchVar, 0);
    // The second test is Search's "no match" result; the third leaves no room for an equals sign
    // after the name.
    if (p < 0 || p >= nTextLen || p + nNameLen >= nTextLen)
        return -1;

    const char* pos = m_Data + p + nNameLen;
    const char* end = m_Data + m_nBufSize;
    while (pos < end && *pos == ' ')
        ++pos;
    if (pos >= end || *pos != '=')
        return -1;
    ++pos;
    while (pos < end && *pos == ' ')
        ++pos;
    // A text that ends after the equals sign counts as no value, while "A=;" yields an empty value
    // and 0.
    if (pos >= end || *pos == '\0')
        return -1;

    const char* value = pos;
    while (pos < end && *pos != ';' && *pos != ' ' && *pos != '\0')
        ++pos;
    int64_t nValueLen = pos - value;
    int64_t nCopy = nValueLen < outSize ? nValueLen : outSize - 1;
    memcpy(out, value, (size_t)nCopy);
    out[nCopy] = '\0';
    return nValueLen;
}

// Grows the buffer and keeps its contents; it never shrinks it, except that size 0 releases it.
// Returns 0 on failure, with the old buffer still in place.
int CBapiString::ResizeBuffer(uint64_t size)
{
    if (size >= BUFFER_LIMIT) {
        WriteDebuggerOutput("CBapiString::ResizeBuffer failed.\nBuffer limit reached!\n");
        return 0;
    }
    if (size == 0) {
        WriteDebuggerOutput("CBapiString::ResizeBuffer warning.\nBuffer will be released!\n");
        Clear();
        return 1;
    }
    if (size <= (uint64_t)m_nBufSize)
        return 1;
    // Zeroed throughout, so bytes past the old contents are never left undefined.
    char* pNew = new (std::nothrow) char[size]();
    if (pNew == NULL) {
        WriteDebuggerOutput("CBapiString::ResizeBuffer failed.\nNew buffer couldn't be allocated!\n");
        return 0;
    }
    if (m_Data != NULL) {
        // size is larger than m_nBufSize at this point, so the whole old buffer fits. It is
        // deleted after the copy, when nothing can fail any more.
        memcpy(pNew, m_Data, (size_t)m_nBufSize);
        pNew[size - 1] = '\0';
        delete[] m_Data;
    } else {
        m_nStrLen = 0;
    }
    m_Data = pNew;
    m_nBufSize = (int64_t)size;
    return 1;
}
