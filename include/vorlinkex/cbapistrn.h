// CBapiString: the library's growable, zero-terminated byte string.
#ifndef VORLINKEX_CBAPISTRN_H
#define VORLINKEX_CBAPISTRN_H

#include <cstdint>

#include <vorlinkex/vorlinkex_export.h>

// Names, message texts, server parameters and connect-string pieces. Growth is exact-fit: every
// growing operation allocates precisely what it needs, terminator included.
class VORLINKEX_API CBapiString {
public:
    CBapiString();
    CBapiString(const char* s);
    // A buffer of exactly n zero bytes, holding "".
    explicit CBapiString(int64_t n);
    // n copies of c.
    CBapiString(int64_t n, char c);
    // The 16-bit units are kept as they are (two bytes each, machine order) with a 16-bit
    // terminator; m_nStrLen counts units.
    CBapiString(const unsigned short* w);
    CBapiString(const CBapiString& o);
    ~CBapiString();

    operator const char*() const { return m_Data; }
    const char* Cstr() const { return m_Data; }
    // Characters before the terminator, as the string counts them.
    int64_t GetLength() const { return m_nStrLen; }

    int IsEmpty() const { return m_nStrLen == 0 ? 1 : 0; }
    void Clear();
    void Empty();
    void SetCapitalize(int on);
    void Fill(char c);

    int operator==(const char* s) const;
    int operator==(const CBapiString& o) const;

    CBapiString& operator=(const CBapiString& o);
    CBapiString& operator=(const char* s);
    CBapiString& operator+=(const char* s);

    void GetSubStr(CBapiString& src, uint64_t start, uint64_t count);
    void Copy(const char* cString, int64_t cLength, int64_t offset);
    void CTrim(const char* pCh, uint64_t n);

    // Position of pattern at or after start; the text length when it does not occur, -1 when it
    // cannot (null, longer than 256 characters, longer than the rest of the text).
    int64_t Search(const char* pattern, int start);
    // Value of the setting srchVar ("NAME = value" among ';' or blank separated settings) into out;
    // returns the value's full length (>= outSize when it was cut) or -1 when there is none.
    int64_t GetVariable(const char* srchVar, char* out, int64_t outSize);

private:
    int ResizeBuffer(uint64_t size);
    int GrowKeeping(uint64_t size, const char*& s);
    void InitNext(const char* pattern);

    enum { MAX_PATTERN = 256 };

    int m_bCapitalize;
    char* m_Data;
    int64_t m_nStrLen;
    int64_t m_nBufSize;
    // Failure table of the last search: one entry per pattern character and one more.
    int64_t m_Next[MAX_PATTERN + 1];
};

#endif  // VORLINKEX_CBAPISTRN_H
