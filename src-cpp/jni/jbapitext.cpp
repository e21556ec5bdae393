#include "jbapitext.h"

#include <cstddef>
#include <cstring>

#include <wqf/I18NString.h>

namespace {

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Decodes modified UTF-8 into UTF-16 units: one to three bytes per unit, NUL as C0 80, surrogates
// as units of their own, the shortest forms only. False at the first byte that breaks the form.
bool DecodeModified(const unsigned char* p, const unsigned char* end, std::u16string* pUnits)
{
    while (p < end) {
        unsigned char c = p[0];
        size_t n = 1;
        char16_t unit = c;
        if (c >= 0x80) {
            if (c >= 0xC0 && c <= 0xDF)
                n = 2, unit = c & 0x1F;
            else if (c >= 0xE0 && c <= 0xEF)
                n = 3, unit = c & 0x0F;
            else
                return false;
            if (static_cast<size_t>(end - p) < n)
                return false;
            for (size_t i = 1; i < n; ++i) {
                if (!IsContinuation(p[i]))
                    return false;
                unit = static_cast<char16_t>((unit << 6) | (p[i] & 0x3F));
            }
            bool bShortest = n == 2 ? unit >= 0x80 || unit == 0 : unit >= 0x800;
            if (!bShortest || (n == 2 && unit == 0 && c != 0xC0))
                return false;
        }
        if (pUnits != NULL)
            *pUnits += unit;
        p += n;
    }
    return true;
}

void AppendModified(std::string& out, char16_t unit)
{
    if (unit != 0 && unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

bool IsAscii(const unsigned char* p, const unsigned char* end)
{
    for (; p < end; ++p)
        if (*p >= 0x80)
            return false;
    return true;
}

}  // namespace

bool JBapiModifiedToStandardUtf8(const char* text, std::string& out)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + strlen(text);
    // Only NUL and the characters beyond U+FFFF are written differently in the two forms.
    bool bDiffers = false;
    for (const unsigned char* q = p; q < end && !bDiffers; ++q)
        bDiffers = *q == 0xC0 || *q == 0xED;
    if (!bDiffers)
        return false;
    std::u16string units;
    if (!DecodeModified(p, end, &units))
        return false;  // not the JVM's form: the bytes stay as they are
    // Pairs become one character, an unpaired surrogate U+FFFD, NUL a 0 byte.
    out = I18NString::fromUtf16(units.data(), static_cast<long>(units.size())).utf8();
    return true;
}

bool JBapiToModifiedUtf8(const char* text, std::string& out)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + strlen(text);
    if (IsAscii(p, end) || DecodeModified(p, end, NULL))
        return false;
    // The default conversion: UTF-8 as it is, any other bytes as ISO-8859-1.
    std::u16string units = I18NString(text).toUtf16();
    out.clear();
    out.reserve(units.size() * 3);
    for (char16_t unit : units)
        AppendModified(out, unit);
    return true;
}
