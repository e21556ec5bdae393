/*
 * Implements a Unicode string kept as one UTF-8 buffer, m_text, while callers count positions in
 * code points. Text enters through constructors and factories that first turn it into well-formed
 * UTF-8; the Utf8Tag constructor takes bytes already in that form. Methods that take or return a
 * position translate between code point index and byte offset by scanning for bytes that are not
 * continuations, so they take linear time. Decoding relies on the well-formed buffer and does not
 * check it again. Other encodings go through an I18NConverter, either the caller's or one obtained
 * by name.
 */
#include <wqf/I18NString.h>

#include <cstring>
#include <utility>

#include "ConverterCache.h"
#include "Utf8.h"

namespace {

// A negative length means text ends at its first zero byte; any other length is taken as given, so
// embedded zeros count.
size_t byteCount(const char* text, long length) {
    return length < 0 ? std::strlen(text) : static_cast<size_t>(length);
}

// Byte offset of code point index pos (clamped to the end).
size_t offsetOf(const std::string& s, long pos) {
    // For the bytes 61 C3 A9 62 and pos 2 the result is 3: the leads at 0 and 1 raise seen to 2,
    // the continuation at 2 is passed over, and the lead at 3 matches. A negative pos never
    // matches and yields the size, so callers clamp or reject it first.
    size_t i = 0;
    long seen = 0;
    while (i < s.size()) {
        if (!wqf::utf8::isContinuation(static_cast<unsigned char>(s[i]))) {
            if (seen == pos) return i;
            ++seen;
        }
        ++i;
    }
    return s.size();
}

// Code point index of byte offset off (a code point boundary).
long indexOf(const std::string& s, size_t off) {
    long n = 0;
    for (size_t i = 0; i < off; ++i) {
        if (!wqf::utf8::isContinuation(static_cast<unsigned char>(s[i]))) ++n;
    }
    return n;
}

// The offset must be that of the lead byte of a complete sequence, because the following bytes are
// read without a bounds check.
char32_t decodeAt(const std::string& s, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return lead;
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    // The shift leaves the payload bits of the lead: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    char32_t cp = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

}  // namespace

I18NString::I18NString() = default;

I18NString::I18NString(const char* text, const char* encoding, long length) {
    if (text == nullptr) return;
    if (encoding == nullptr || *encoding == '\0') {
        m_text = wqf::utf8::fromDefault(text, byteCount(text, length));
    } else {
        m_text = wqf::cachedConverter(encoding).toUnicode(text, length).m_text;
    }
}

I18NString::I18NString(const std::string& text) : m_text(wqf::utf8::fromDefault(text.data(), text.size())) {}

I18NString::I18NString(const I18NString& other) : m_text(other.m_text) {}

I18NString::I18NString(I18NString&& other) noexcept : m_text(std::move(other.m_text)) {
    // The standard leaves a moved-from string in an unspecified state; clearing makes the source
    // reliably empty.
    other.m_text.clear();
}

// The bytes are not validated here. The callers pass output of append or sanitize, or a cut made
// at character boundaries.
I18NString::I18NString(std::string utf8, Utf8Tag) noexcept : m_text(std::move(utf8)) {}

I18NString::~I18NString() = default;

I18NString I18NString::fromUtf16(const char16_t* text, long length) {
    std::string out;
    if (text == nullptr) return I18NString();
    size_t n = 0;
    if (length < 0) {
        while (text[n] != 0) ++n;
    } else {
        n = static_cast<size_t>(length);
    }
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t u = text[i];
        // Both halves must lie inside the input to be joined: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        wqf::utf8::append(out, u);  // a lone surrogate becomes U+FFFD
    }
    return I18NString(std::move(out), Utf8Tag());
}

I18NString I18NString::fromUtf8(const char* text, long length) {
    if (text == nullptr) return I18NString();
    // Ill-formed input is repaired with U+FFFD here, whereas the char constructor without an
    // encoding would read the whole text as ISO-8859-1.
    return I18NString(wqf::utf8::sanitize(text, byteCount(text, length)), Utf8Tag());
}

I18NString& I18NString::operator=(const I18NString& other) {
    if (this != &other) m_text = other.m_text;
    return *this;
}

I18NString& I18NString::operator=(I18NString&& other) noexcept {
    // Without this test a self-move would end by clearing the string's own text.
    if (this != &other) {
        m_text = std::move(other.m_text);
        other.m_text.clear();
    }
    return *this;
}

I18NString& I18NString::operator=(const char* text) {
    // The new value is complete before m_text changes, so text may point into this string's own
    // buffer.
    m_text = text == nullptr ? std::string() : wqf::utf8::fromDefault(text, std::strlen(text));
    return *this;
}

int I18NString::compare(const I18NString& other) const {
    const int c = m_text.compare(other.m_text);
    // Byte order of well-formed UTF-8 equals code point order, so no decoding is needed to sort.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int I18NString::compare(const char* text) const {
    // Null compares like an empty text.
    if (text == nullptr) return m_text.empty() ? 0 : 1;
    const size_t n = std::strlen(text);
    // Valid UTF-8 is compared in place without building a string; other bytes take the slower path
    // below, which reads them as ISO-8859-1.
    if (wqf::utf8::isValid(text, n)) {
        const int c = m_text.compare(0, std::string::npos, text, n);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return compare(I18NString(text));
}

I18NString& I18NString::operator+=(const I18NString& other) {
    m_text += other.m_text;
    return *this;
}

I18NString& I18NString::operator+=(const char* text) {
    // Each piece is judged by itself: C3 and A9 added in two calls become U+00C3 and U+00A9, not
    // U+00E9.
    if (text != nullptr) m_text += wqf::utf8::fromDefault(text, std::strlen(text));
    return *this;
}

I18NString& I18NString::operator+=(char32_t ch) {
    wqf::utf8::append(m_text, ch);
    return *this;
}

long I18NString::size() const {
    return indexOf(m_text, m_text.size());
}

long I18NString::find(char32_t ch, long start) const {
    // append would turn these values into U+FFFD, and the search would then find real replacement
    // characters.
    if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return npos;
    // A start beyond the end becomes the byte size, where the non-empty needle finds nothing.
    if (start < 0) start = 0;
    std::string needle;
    wqf::utf8::append(needle, ch);
    // UTF-8 is self-synchronising: a match of a whole sequence is a character.
    const size_t at = m_text.find(needle, offsetOf(m_text, start));
    return at == std::string::npos ? npos : indexOf(m_text, at);
}

long I18NString::rfind(char32_t ch) const {
    if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return npos;
    std::string needle;
    wqf::utf8::append(needle, ch);
    const size_t at = m_text.rfind(needle);
    return at == std::string::npos ? npos : indexOf(m_text, at);
}

I18NString I18NString::substr(long start, long length) const {
    if (start < 0) start = 0;
    const size_t from = offsetOf(m_text, start);
    if (from >= m_text.size()) return I18NString();
    size_t to = m_text.size();
    if (length >= 0) {
        // Walk length characters from `from`.
        size_t i = from;
        long taken = 0;
        while (i < m_text.size()) {
            if (!wqf::utf8::isContinuation(static_cast<unsigned char>(m_text[i]))) {
                // Stopping at the next lead byte, not as soon as the count is reached, keeps the
                // continuation bytes of the last character. For 61 C3 A9 62, substr(1, 1) takes
                // bytes 1 and 2.
                if (taken == length) break;
                ++taken;
            }
            ++i;
        }
        to = i;
    }
    return I18NString(m_text.substr(from, to - from), Utf8Tag());
}

char32_t I18NString::charAt(long pos) const {
    if (pos < 0) return 0;
    const size_t off = offsetOf(m_text, pos);
    return off < m_text.size() ? decodeAt(m_text, off) : 0;
}

std::u16string I18NString::toUtf16() const {
    std::u16string out;
    // No UTF-8 sequence yields more UTF-16 units than it has bytes, so this is always enough.
    out.reserve(m_text.size());
    for (size_t i = 0; i < m_text.size(); ++i) {
        if (wqf::utf8::isContinuation(static_cast<unsigned char>(m_text[i]))) continue;
        const char32_t cp = decodeAt(m_text, i);
        if (cp >= 0x10000) {
            // 0x1F600 leaves 0xF600 after the subtraction, which splits into 0x3D and 0x200 and
            // gives D83D DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string I18NString::toBytes(const I18NConverter& converter) const {
    return converter.fromUnicode(*this);
}

std::string I18NString::toBytes(const char* encoding) const {
    return wqf::cachedConverter(encoding).fromUnicode(*this);
}

const char* I18NString::c_str(const I18NConverter& converter) const {
    // The returned pointer refers to m_converted, so the next such call on this object replaces
    // what it points to.
    m_converted = converter.fromUnicode(*this);
    // Two more zeros so that a UTF-16 result is terminated as well.
    m_converted.push_back('\0');
    m_converted.push_back('\0');
    return m_converted.c_str();
}

void I18NString::clear() {
    m_text.clear();
}

bool operator==(const I18NString& a, const I18NString& b) {
    return a.utf8() == b.utf8();
}
bool operator!=(const I18NString& a, const I18NString& b) {
    return !(a == b);
}
bool operator<(const I18NString& a, const I18NString& b) {
    return a.utf8() < b.utf8();
}
bool operator==(const I18NString& a, const char* b) {
    return a.compare(b) == 0;
}
bool operator!=(const I18NString& a, const char* b) {
    return a.compare(b) != 0;
}
bool operator==(const char* a, const I18NString& b) {
    return b.compare(a) == 0;
}
bool operator!=(const char* a, const I18NString& b) {
    return b.compare(a) != 0;
}

I18NString operator+(const I18NString& a, const I18NString& b) {
    I18NString r(a);
    r += b;
    return r;
}

I18NString operator+(const I18NString& a, const char* b) {
    I18NString r(a);
    r += b;
    return r;
}

I18NString operator+(const char* a, const I18NString& b) {
    I18NString r(a);
    r += b;
    return r;
}
