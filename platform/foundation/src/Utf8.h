// UTF-8 helpers shared by the text classes. Internal to the library.
#ifndef WQF_SRC_UTF8_H
#define WQF_SRC_UTF8_H

#include <cstddef>
#include <string>

namespace wqf {
namespace utf8 {

// True when every byte of [data, data+size) is below 0x80.
bool isAscii(const char* data, size_t size);

// True when [data, data+size) is well-formed UTF-8: shortest forms only, no
// surrogates, nothing above U+10FFFF.
bool isValid(const char* data, size_t size);

// Appends code point cp; anything that is not a Unicode scalar value is
// appended as U+FFFD.
void append(std::string& out, char32_t cp);

// Appends the ISO-8859-1 bytes [data, data+size) as UTF-8.
void appendLatin1(std::string& out, const char* data, size_t size);

// Valid UTF-8 as it is, anything else as ISO-8859-1.
std::string fromDefault(const char* data, size_t size);

// Valid UTF-8 as it is; each ill-formed sequence as U+FFFD.
std::string sanitize(const char* data, size_t size);

inline bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace utf8
}  // namespace wqf

#endif  // WQF_SRC_UTF8_H
