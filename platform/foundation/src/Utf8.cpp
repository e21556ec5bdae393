/*
 * Checks, builds and repairs UTF-8. What counts as well-formed is decided in sequenceLength, and
 * both isValid and sanitize step through their input by its result. Long ASCII runs bypass that
 * decoder in isValid by way of asciiPrefix. fromDefault treats its input as a whole and falls back
 * to ISO-8859-1, while sanitize replaces just the broken sequences; both write new characters
 * through append.
 */
#include "Utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wqf {
namespace utf8 {

namespace {

// Length of the well-formed sequence at p (at most end - p bytes), or 0.
size_t sequenceLength(const unsigned char* p, const unsigned char* end) {
    // The caller must make sure that p is below end, since the lead is read before any length
    // check.
    const unsigned char lead = p[0];
    if (lead < 0x80) return 1;
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    // C0 and C1 could begin only overlong forms of ASCII, so two-byte leads start at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0) lo = 0xA0;  // no overlong forms
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is ill-formed; this test also keeps the reads
    // below inside the buffer.
    if (static_cast<size_t>(end - p) < need) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (size_t i = 2; i < need; ++i) {
        if (!isContinuation(p[i])) return 0;
    }
    return need;
}

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Length of the run of ASCII bytes at p, whole blocks of 64 bytes first.
size_t asciiPrefix(const unsigned char* p, size_t size) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 64 <= size; i += 64) {
        const __m128i* block = reinterpret_cast<const __m128i*>(p + i);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                                         _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
        // A block holding a byte of 0x80 or more is not skipped: i stays at its start, and the
        // narrower loops find the exact position.
        if (_mm_movemask_epi8(any) != 0) break;
    }
#endif
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        // Copying avoids a misaligned read, and the mask test gives the same answer in either byte
        // order.
        std::memcpy(&w, p + i, sizeof(w));
        if ((w & kHighBits) != 0) break;
    }
    while (i < size && p[i] < 0x80) ++i;
    return i;
}

}  // namespace

bool isAscii(const char* data, size_t size) {
    return asciiPrefix(reinterpret_cast<const unsigned char*>(data), size) == size;
}

bool isValid(const char* data, size_t size) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = p + size;
    while (p < end) {
        if (*p < 0x80) {  // runs of ASCII, the common case, without the decoder
            // The byte at p is ASCII, so the run is at least one long and the loop moves on.
            p += asciiPrefix(p, static_cast<size_t>(end - p));
            continue;
        }
        const size_t n = sequenceLength(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

void append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+FFFD becomes EF BF BD: the top four bits go into the lead and six into each byte after
        // it.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void appendLatin1(std::string& out, const char* data, size_t size) {
    // Where char is signed, E9 would widen to a huge value without the cast and come out as
    // U+FFFD.
    for (size_t i = 0; i < size; ++i) append(out, static_cast<unsigned char>(data[i]));
}

std::string fromDefault(const char* data, size_t size) {
    // One bad byte decides for the whole input: valid multi-byte characters elsewhere in it are
    // then read as several ISO-8859-1 characters.
    if (isValid(data, size)) return std::string(data, size);
    std::string out;
    // An ISO-8859-1 byte needs at most two bytes in UTF-8.
    out.reserve(size * 2);
    appendLatin1(out, data, size);
    return out;
}

std::string sanitize(const char* data, size_t size) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = p + size;
    std::string out;
    out.reserve(size);
    while (p < end) {
        const size_t n = sequenceLength(p, end);
        // 41 E2 82 42 comes out as 41, one U+FFFD and 42: the 82 belongs to the broken sequence
        // and gets no mark of its own.
        if (n == 0) {
            append(out, 0xFFFD);
            ++p;
            // Skip the continuation bytes of the broken sequence too.
            while (p < end && isContinuation(*p)) ++p;
        } else {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
        }
    }
    return out;
}

}  // namespace utf8
}  // namespace wqf
