#include <wqf/I18NString.h>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <unicode/uclean.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <wqf/WQFThrowable.h>

#include "ConverterCache.h"
#include "Utf8.h"

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Charset names ICU does not know, mapped to the ICU name of the same code
// page. Every name of the code page table opens as written (the DOS code
// pages are given by ICU's own names, ibm-850 and ibm-869); these are other
// spellings of the DOS code pages.
struct EncodingAlias {
    const char* name;
    const char* icuName;
};
const EncodingAlias kAliases[] = {
    {"dos-850", "ibm-850"},
    {"dos-869", "ibm-869"},
};

ConverterPtr openConverter(const char* encoding) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr cnv(ucnv_open(I18NConverter::canonicalEncodingName(encoding), &status));
    if (U_FAILURE(status)) cnv.reset();
    return cnv;
}

[[noreturn]] void throwUnknownEncoding(const char* encoding) {
    WQFException e(0);
    e << WQFMessageString((std::string("Unknown character set \"") + (encoding ? encoding : "(null)") + "\"").c_str());
    WQF_THROW(e);
}

bool isUtf16(const char* icuName) {
    return std::strncmp(icuName, "UTF-16", 6) == 0 || std::strncmp(icuName, "UTF16", 5) == 0;
}

[[noreturn]] void throwConversionFailure(const char* encoding, UErrorCode status) {
    WQFException e(0);
    e << WQFMessageString(
        (std::string("Conversion with character set \"") + encoding + "\" failed: " + u_errorName(status)).c_str());
    WQF_THROW(e);
}

// True when the charset maps the bytes 0x00-0x7F to U+0000-U+007F and back, one byte per character
// whatever precedes it: then text of those characters alone converts as a plain copy. Stateful
// charsets (escape sequences, shifts) and charsets with a lead byte below 0x80 never qualify.
bool mapsAsciiToItself(UConverter* cnv) {
    const UConverterType type = ucnv_getType(cnv);
    if (type == UCNV_MBCS || type == UCNV_DBCS) {
        UBool starters[256];
        UErrorCode status = U_ZERO_ERROR;
        ucnv_getStarters(cnv, starters, &status);
        if (U_FAILURE(status)) return false;
        for (int b = 0; b < 0x80; ++b) {
            if (starters[b]) return false;
        }
    } else if (type != UCNV_SBCS && type != UCNV_LATIN_1 && type != UCNV_US_ASCII) {
        return false;
    }
    char bytes[0x80];
    UChar units[0x80];
    for (int b = 0; b < 0x80; ++b) {
        bytes[b] = static_cast<char>(b);
        units[b] = static_cast<UChar>(b);
    }
    UChar back[0x80 + 1];
    char out[4 * 0x80];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t nUnits = ucnv_toUChars(cnv, back, 0x80 + 1, bytes, 0x80, &status);
    bool same = U_SUCCESS(status) && nUnits == 0x80 && std::memcmp(back, units, sizeof(units)) == 0;
    status = U_ZERO_ERROR;
    const int32_t nBytes = ucnv_fromUChars(cnv, out, sizeof(out), units, 0x80, &status);
    same = same && U_SUCCESS(status) && nBytes == 0x80 && std::memcmp(out, bytes, sizeof(bytes)) == 0;
    ucnv_reset(cnv);
    return same;
}

}  // namespace

struct I18NConverter::Impl {
    ConverterPtr cnv;
    bool utf16 = false;
    bool utf8 = false;           // well-formed UTF-8 converts as a copy
    bool asciiIdentity = false;  // ASCII text converts as a copy
    std::mutex lock;             // a UConverter keeps state between calls
};

I18NConverter::I18NConverter(const char* encoding) : m_encoding(encoding ? encoding : ""), m_impl(new Impl) {
    if (encoding == nullptr || *encoding == '\0') throwUnknownEncoding(encoding);
    m_impl->cnv = openConverter(encoding);
    if (!m_impl->cnv) throwUnknownEncoding(encoding);
    UErrorCode status = U_ZERO_ERROR;
    m_impl->utf16 = isUtf16(ucnv_getName(m_impl->cnv.get(), &status));
    m_impl->utf8 = ucnv_getType(m_impl->cnv.get()) == UCNV_UTF8;
    m_impl->asciiIdentity = m_impl->utf8 || mapsAsciiToItself(m_impl->cnv.get());
}

I18NConverter::I18NConverter(const I18NConverter& other) : I18NConverter(other.m_encoding.c_str()) {}

I18NConverter& I18NConverter::operator=(const I18NConverter& other) {
    if (this != &other) {
        I18NConverter copy(other);
        m_encoding.swap(copy.m_encoding);
        m_impl.swap(copy.m_impl);
    }
    return *this;
}

I18NConverter::~I18NConverter() = default;

const char* I18NConverter::getEncoding() const {
    return m_encoding.c_str();
}

std::string I18NConverter::fromUnicode(const I18NString& text) const {
    if (text.empty()) return std::string();
    const std::string& utf8 = text.utf8();
    // The text is always well-formed UTF-8.
    if (m_impl->utf8 || (m_impl->asciiIdentity && wqf::utf8::isAscii(utf8.data(), utf8.size()))) return utf8;
    if (utf8.size() > static_cast<size_t>(INT32_MAX / 4))
        throwConversionFailure(m_encoding.c_str(), U_INDEX_OUTOFBOUNDS_ERROR);
    // UTF-8 never needs more UTF-16 units than it has bytes.
    std::vector<UChar> units(utf8.size() + 1);
    int32_t srcLength = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &srcLength, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) throwConversionFailure(m_encoding.c_str(), status);
    const UChar* src = units.data();

    std::lock_guard<std::mutex> hold(m_impl->lock);
    // One pass into a buffer of the largest possible size.
    const int64_t bound = (static_cast<int64_t>(srcLength) + 10) * ucnv_getMaxCharSize(m_impl->cnv.get());
    if (bound > INT32_MAX) throwConversionFailure(m_encoding.c_str(), U_INDEX_OUTOFBOUNDS_ERROR);
    std::string out(static_cast<size_t>(bound), '\0');
    status = U_ZERO_ERROR;
    const int32_t written =
        ucnv_fromUChars(m_impl->cnv.get(), &out[0], static_cast<int32_t>(bound), src, srcLength, &status);
    if (U_FAILURE(status)) throwConversionFailure(m_encoding.c_str(), status);
    out.resize(static_cast<size_t>(written));
    return out;
}

I18NString I18NConverter::toUnicode(const char* bytes, long length) const {
    if (bytes == nullptr) return I18NString();
    size_t n;
    if (length >= 0) {
        n = static_cast<size_t>(length);
    } else if (m_impl->utf16) {
        n = 0;
        while (bytes[n] != 0 || bytes[n + 1] != 0) n += 2;
    } else {
        n = std::strlen(bytes);
    }
    if (n == 0) return I18NString();
    // Ill-formed UTF-8 takes the converter's own substitution below.
    if ((m_impl->asciiIdentity && wqf::utf8::isAscii(bytes, n)) || (m_impl->utf8 && wqf::utf8::isValid(bytes, n)))
        return I18NString(std::string(bytes, n), I18NString::Utf8Tag());
    if (n > static_cast<size_t>(INT32_MAX / 2 - 1))
        throwConversionFailure(m_encoding.c_str(), U_INDEX_OUTOFBOUNDS_ERROR);

    // A byte never yields more than two UTF-16 units, so one pass suffices.
    std::vector<UChar> units(2 * n + 1);
    int32_t written;
    {
        std::lock_guard<std::mutex> hold(m_impl->lock);
        UErrorCode status = U_ZERO_ERROR;
        written = ucnv_toUChars(m_impl->cnv.get(), units.data(), static_cast<int32_t>(units.size()), bytes,
                                static_cast<int32_t>(n), &status);
        if (U_FAILURE(status)) throwConversionFailure(m_encoding.c_str(), status);
    }
    // At most three UTF-8 bytes per UTF-16 unit.
    std::string utf8(3 * static_cast<size_t>(written) + 1, '\0');
    int32_t utf8Length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(&utf8[0], static_cast<int32_t>(utf8.size()), &utf8Length, units.data(), written, 0xFFFD, nullptr,
                       &status);
    if (U_FAILURE(status)) throwConversionFailure(m_encoding.c_str(), status);
    utf8.resize(static_cast<size_t>(utf8Length));
    return I18NString(std::move(utf8), I18NString::Utf8Tag());
}

bool I18NConverter::isKnownEncoding(const char* encoding) {
    if (encoding == nullptr || *encoding == '\0') return false;
    return static_cast<bool>(openConverter(encoding));
}

const char* I18NConverter::canonicalEncodingName(const char* encoding) {
    if (encoding == nullptr) return nullptr;
    for (const EncodingAlias& alias : kAliases) {
        if (std::strcmp(alias.name, encoding) == 0) return alias.icuName;
    }
    return encoding;
}

namespace wqf {

const I18NConverter& cachedConverter(const char* encoding) {
    // A few charsets serve nearly every caller; a converter of its own per thread keeps threads apart.
    constexpr size_t kKept = 8;
    struct Kept {
        std::string name;
        std::unique_ptr<I18NConverter> converter;
    };
    thread_local std::vector<Kept> kept;
    const char* name = encoding != nullptr ? encoding : "";
    for (const Kept& k : kept) {
        if (k.name == name) return *k.converter;
    }
    std::unique_ptr<I18NConverter> converter(new I18NConverter(encoding));  // unknown: throws, kept nothing
    if (kept.size() == kKept) kept.erase(kept.begin());
    kept.push_back(Kept{name, std::move(converter)});
    return *kept.back().converter;
}

}  // namespace wqf

int I18NInitialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        u_init(&status);  // loads the data once; failures show at first use
    });
    return 1;
}
