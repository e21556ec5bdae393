/*
 * Maps code page numbers to character set names and turns padded fixed-length RFC fields into
 * terminated C strings. The lookup compares whole strings one after another and returns a pointer
 * into static storage, which the caller must not free. Both copy functions copy raw bytes first
 * and then share one trimming step, which also writes the terminator.
 */
#include <vorlinkex/cbapiglob.h>

#include <cstring>

#include <wqf/WQFThrowable.h>

namespace {

struct CodePageEntry {
    char szCodePage[5];
    char szCharset[15];
};

// Searched in this order. The two DOS code pages carry the converter's own names for 850 and 869.
const CodePageEntry g_CodePageTable[] = {
    {"1100", "iso-8859-1"},   {"1103", "ibm-850"},      {"1127", "macce"},      {"1160", "windows-1252"},
    {"1401", "iso-8859-2"},   {"1404", "windows-1250"}, {"1500", "iso-8859-5"}, {"1504", "windows-1251"},
    {"1610", "iso-8859-9"},   {"1614", "windows-1254"}, {"1700", "iso-8859-7"}, {"1703", "ibm-869"},
    {"1704", "windows-1253"}, {"1800", "iso-8859-8"},   {"8000", "shift_jis"},  {"8300", "big5"},
    {"8400", "gb2312"},       {"8500", "ksc5601"},      {"8600", "tis-620"},    {"4102", "utf-16be"},
    {"4103", "utf-16le"},     {"4110", "utf-8"},
};

static_assert(sizeof(CodePageEntry) == 20, "a code page entry is 20 bytes");

}  // namespace

const char* GetCodePageCharset(const char* codePage)
{
    if (codePage == NULL)
        return NULL;
    for (const CodePageEntry& entry : g_CodePageTable) {
        if (strcmp(entry.szCodePage, codePage) == 0)
            return entry.szCharset;
    }
    return NULL;
}

namespace {

bool IsTrailingSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// The terminator lands at str[length] even when nothing is trimmed, so the buffer needs length + 1
// bytes. A field of blanks only becomes an empty string.
size_t TrimRight(char* str, size_t length)
{
    while (length > 0 && IsTrailingSpace(str[length - 1]))
        --length;
    str[length] = '\0';
    return length;
}

}  // namespace

char* GetRfcChar(char* str, const char* rfcStruct, int offset, int length)
{
    WQF_ASSERT(str != NULL);
    WQF_ASSERT(rfcStruct != NULL);
    // A length below 1 leaves str untouched.
    if (length < 1)
        return NULL;
    memcpy(str, rfcStruct + offset, static_cast<size_t>(length));
    TrimRight(str, static_cast<size_t>(length));
    return str;
}

long long RfcStrCpy(char* rfcParam, unsigned rfcLen, char* cstr, unsigned cLen)
{
    WQF_ASSERT(cstr != NULL);
    WQF_ASSERT(rfcParam != NULL);
    if (cLen == 0)
        return 0;
    // One byte is kept for the terminator: rfcLen 10 with cLen 5 copies 4 bytes, rfcLen 3 copies
    // all 3.
    size_t nCopy = rfcLen < cLen ? rfcLen : cLen - 1;
    memcpy(cstr, rfcParam, nCopy);
    return static_cast<long long>(TrimRight(cstr, nCopy));
}
