// Unicode text and character set converters.
#ifndef WQF_I18NSTRING_H
#define WQF_I18NSTRING_H

#include <memory>
#include <string>

class I18NConverter;

// Initialises the text services (character set data). Idempotent and
// thread-safe; returns 1. Strings and converters also work without it.
int I18NInitialize();

// Unicode text. It is kept as UTF-8 internally, so c_str() is free; sizes
// and positions count Unicode characters (code points), not bytes.
//
// Built from bytes:
// - with an encoding name (any name the converter knows, every charset of
//   the code page table included, e.g. "iso-8859-2", "shift_jis",
//   "utf-16le"), the bytes are converted from that charset; bytes that are
//   not valid in it become a substitution character (U+FFFD, or U+001A for
//   some table-based charsets). An unknown name throws WQFException.
// - without one (null or ""), the default conversion: bytes that are valid
//   UTF-8 are taken as UTF-8, any other bytes as ISO-8859-1, so no input is
//   lost or rejected.
// The length is in bytes; -1 means "up to the terminator" (for UTF-16
// charsets: up to a 16-bit zero unit). A null text gives the empty string.
class I18NString {
public:
    static const long npos = -1;

    I18NString();
    I18NString(const char* text, const char* encoding = nullptr, long length = -1);
    // Default conversion of the string's bytes.
    I18NString(const std::string& text);
    I18NString(const I18NString& other);
    I18NString(I18NString&& other) noexcept;
    ~I18NString();

    // UTF-16 text; unpaired surrogates become U+FFFD. length in units, -1: to 0.
    static I18NString fromUtf16(const char16_t* text, long length = -1);
    // Bytes known to be UTF-8; invalid sequences become U+FFFD.
    static I18NString fromUtf8(const char* text, long length = -1);

    I18NString& operator=(const I18NString& other);
    I18NString& operator=(I18NString&& other) noexcept;
    // Default conversion, as the constructor.
    I18NString& operator=(const char* text);

    // Code point order (the same as the byte order of the UTF-8 form).
    int compare(const I18NString& other) const;
    // Compares with the default conversion of text (null: the empty string).
    int compare(const char* text) const;

    I18NString& operator+=(const I18NString& other);
    I18NString& operator+=(const char* text);
    I18NString& operator+=(char32_t ch);

    // Number of Unicode characters.
    long size() const;
    long length() const { return size(); }
    bool empty() const { return m_text.empty(); }

    // Position of the first ch at or after start, or -1 when absent.
    long find(char32_t ch, long start = 0) const;
    // Position of the last ch, or -1.
    long rfind(char32_t ch) const;
    // Characters from start; length -1 (or past the end) takes the rest.
    // A start beyond the end gives the empty string.
    I18NString substr(long start, long length = -1) const;
    // Character at pos, or 0 when pos is out of range.
    char32_t charAt(long pos) const;

    // The text as zero-terminated UTF-8; valid until the string changes.
    const char* c_str() const { return m_text.c_str(); }
    const std::string& utf8() const { return m_text; }
    // Number of bytes of the UTF-8 form.
    size_t byteLength() const { return m_text.size(); }
    std::u16string toUtf16() const;

    // The text as bytes in the converter's charset (a UTF-16 charset gives
    // two bytes per unit, zeros included). Characters the charset lacks
    // become its substitution character.
    std::string toBytes(const I18NConverter& converter) const;
    // The same with a converter opened for encoding (unknown: WQFException).
    std::string toBytes(const char* encoding) const;
    // toBytes() kept in this object and zero-terminated: valid until the
    // string changes or the next c_str(converter) call on it. Not for a
    // string that several threads read at once; use toBytes() there.
    const char* c_str(const I18NConverter& converter) const;

    void clear();

private:
    friend class I18NConverter;
    struct Utf8Tag {};
    I18NString(std::string utf8, Utf8Tag) noexcept;

    std::string m_text;               // always valid UTF-8
    mutable std::string m_converted;  // storage of c_str(converter)
};

bool operator==(const I18NString& a, const I18NString& b);
bool operator!=(const I18NString& a, const I18NString& b);
bool operator<(const I18NString& a, const I18NString& b);
bool operator==(const I18NString& a, const char* b);
bool operator!=(const I18NString& a, const char* b);
bool operator==(const char* a, const I18NString& b);
bool operator!=(const char* a, const I18NString& b);
I18NString operator+(const I18NString& a, const I18NString& b);
I18NString operator+(const I18NString& a, const char* b);
I18NString operator+(const char* a, const I18NString& b);

// Converts between Unicode and the bytes of one charset. The name is looked
// up as the text services spell it; names that they spell differently from
// the code page table's are mapped (see canonicalEncodingName). A converter
// may be shared between threads: conversions are serialised inside.
class I18NConverter {
public:
    // Throws WQFException naming the charset when it is not known.
    explicit I18NConverter(const char* encoding);
    I18NConverter(const I18NConverter& other);
    I18NConverter& operator=(const I18NConverter& other);
    ~I18NConverter();

    // The name as given.
    const char* getEncoding() const;
    // Unicode text to bytes in this charset.
    std::string fromUnicode(const I18NString& text) const;
    // Bytes in this charset to Unicode; length -1: up to the terminator
    // (a 16-bit zero for UTF-16 charsets). Invalid bytes become a
    // substitution character, as in the I18NString constructor.
    I18NString toUnicode(const char* bytes, long length = -1) const;

    // True when the name opens a converter.
    static bool isKnownEncoding(const char* encoding);
    // The name handed to the text services for a charset name: the name
    // itself unless it is one they spell differently.
    static const char* canonicalEncodingName(const char* encoding);

private:
    struct Impl;
    std::string m_encoding;
    std::unique_ptr<Impl> m_impl;
};

#endif  // WQF_I18NSTRING_H
