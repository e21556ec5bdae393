#include <vorlinkex/cbapiglob.h>

#include <cstring>

namespace {

struct CodePageEntry {
    char szCodePage[5];
    char szCharset[15];
};

// Searched in this order. The two DOS code pages carry the converter's own names for 850 and 869.
const CodePageEntry g_CodePageTable[] = {
    {"1100", "iso-8859-1"},   {"1103", "ibm-850"},      {"1127", "macce"},
    {"1160", "windows-1252"}, {"1401", "iso-8859-2"},   {"1404", "windows-1250"},
    {"1500", "iso-8859-5"},   {"1504", "windows-1251"}, {"1610", "iso-8859-9"},
    {"1614", "windows-1254"}, {"1700", "iso-8859-7"},   {"1703", "ibm-869"},
    {"1704", "windows-1253"}, {"1800", "iso-8859-8"},   {"8000", "shift_jis"},
    {"8300", "big5"},         {"8400", "gb2312"},       {"8500", "ksc5601"},
    {"8600", "tis-620"},      {"4102", "utf-16be"},     {"4103", "utf-16le"},
    {"4110", "utf-8"},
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
