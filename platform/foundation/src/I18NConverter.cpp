#include <wqf/I18NString.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/uclean.h>
#include <unicode/ustring.h>

#include <wqf/WQFThrowable.h>

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Names the code page table uses that the converter library spells
// differently. ICU knows every table name as written today; the DOS code
// pages are already given by ICU's own names (ibm-850, ibm-869).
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
    e << WQFMessageString((std::string("Conversion with character set \"") + encoding + "\" failed: " +
                           u_errorName(status)).c_str());
    WQF_THROW(e);
}

}  // namespace

struct I18NConverter::Impl {
    ConverterPtr cnv;
    bool utf16 = false;
    std::mutex lock;   // a UConverter keeps state between calls
};

I18NConverter::I18NConverter(const char* encoding) : m_encoding(encoding ? encoding : ""), m_impl(new Impl) {
    if (encoding == nullptr || *encoding == '\0') throwUnknownEncoding(encoding);
    m_impl->cnv = openConverter(encoding);
    if (!m_impl->cnv) throwUnknownEncoding(encoding);
    UErrorCode status = U_ZERO_ERROR;
    m_impl->utf16 = isUtf16(ucnv_getName(m_impl->cnv.get(), &status));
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

const char* I18NConverter::getEncoding() const { return m_encoding.c_str(); }

std::string I18NConverter::fromUnicode(const I18NString& text) const {
    const std::u16string units = text.toUtf16();
    if (units.empty()) return std::string();
    const UChar* src = reinterpret_cast<const UChar*>(units.data());
    const int32_t srcLength = static_cast<int32_t>(units.size());

    std::lock_guard<std::mutex> hold(m_impl->lock);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = ucnv_fromUChars(m_impl->cnv.get(), nullptr, 0, src, srcLength, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) throwConversionFailure(m_encoding.c_str(), status);
    std::string out(static_cast<size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    ucnv_fromUChars(m_impl->cnv.get(), &out[0], needed, src, srcLength, &status);
    // Filling the buffer exactly leaves no room for a terminator; that is expected.
    if (U_FAILURE(status)) throwConversionFailure(m_encoding.c_str(), status);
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
    if (n > static_cast<size_t>(INT32_MAX / 2)) throwConversionFailure(m_encoding.c_str(), U_INDEX_OUTOFBOUNDS_ERROR);

    std::vector<UChar> units;
    {
        std::lock_guard<std::mutex> hold(m_impl->lock);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t needed = ucnv_toUChars(m_impl->cnv.get(), nullptr, 0, bytes, static_cast<int32_t>(n), &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) throwConversionFailure(m_encoding.c_str(), status);
        units.resize(static_cast<size_t>(needed) + 1);
        status = U_ZERO_ERROR;
        ucnv_toUChars(m_impl->cnv.get(), units.data(), needed + 1, bytes, static_cast<int32_t>(n), &status);
        if (U_FAILURE(status)) throwConversionFailure(m_encoding.c_str(), status);
        units.resize(static_cast<size_t>(needed));
    }
    return I18NString::fromUtf16(reinterpret_cast<const char16_t*>(units.data()), static_cast<long>(units.size()));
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

int I18NInitialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        u_init(&status);   // loads the data once; failures show at first use
    });
    return 1;
}
