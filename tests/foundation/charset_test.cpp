/*
 * Checks the conversion between I18NString and the bytes of named charsets from two sides. A table
 * with hand-written expected bytes drives the parameterised tests, which run once for each row,
 * while the plain comparison test works out its expected values with ICU's C API. Text enters
 * through I18NString::fromUtf8, leaves through toBytes and comes back through the I18NString
 * constructor or I18NConverter::toUnicode, so both decoding routes must give the same characters.
 * The two Icu helpers are the independent reference and use nothing from the library.
 */
#include <wqf/I18NString.h>

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Each charset of the code page table, a text in its script, and one
// character with the bytes it must become, so a wrong mapping shows.
struct CharsetCase {
    const char* charset;
    // Every character must exist in the charset, since a substituted one would not survive the
    // round trip. For the rows other than utf-8 the encoded form must also differ from the UTF-8
    // source, so a text of plain ASCII would fail in the single-byte rows.
    const char* text;   // UTF-8
    const char* probe;  // UTF-8
    // A std::string instead of a pointer because UTF-16 bytes contain zeros: "A" in utf-16be is 00
    // 41, which a C string would end at length 0. Those rows therefore pass the length 2
    // explicitly.
    std::string probeBytes;
};

// Literals are split where a hex escape is followed by a letter that is itself a hex digit: "\x9F"
// "e" stays two characters, while "\x9Fe" would be read as one oversized escape. The probe need
// not occur in the text; the macce row probes é although its text has none.
const CharsetCase kCases[] = {
    {"iso-8859-1",
     "Gr\xC3\xBC\xC3\x9F"
     "e, caf\xC3\xA9",
     "\xC3\xBC", "\xFC"},
    {"ibm-850",
     "Gr\xC3\xBC\xC3\x9F"
     "e \xC2\xBD",
     "\xC3\xBC", "\x81"},
    {"macce",
     "\xC5\x81\xC3\xB3"
     "d\xC5\xBA, P\xC5\x99\xC3\xADli\xC5\xA1",
     "\xC3\xA9", "\x8E"},
    {"windows-1252", "\xE2\x82\xAC caf\xC3\xA9 \xE2\x80\x9Equote\xE2\x80\x9C", "\xE2\x82\xAC", "\x80"},
    {"iso-8859-2", "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88", "\xC5\xBE",
     "\xBE"},
    {"windows-1250", "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88", "\xC5\xBE",
     "\x9E"},
    {"iso-8859-5", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\x9F", "\xBF"},
    {"windows-1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80", "\xD0\x9F", "\xCF"},
    {"iso-8859-9", "\xC4\xB0stanbul \xC4\x9F\xC3\xBC\xC5\x9F\xC4\xB1\xC3\xB6\xC3\xA7", "\xC4\x9F", "\xF0"},
    {"windows-1254", "\xC4\xB0stanbul \xC4\x9F \xE2\x82\xAC", "\xE2\x82\xAC", "\x80"},
    {"iso-8859-7", "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1", "\xCE\x91", "\xC1"},
    {"ibm-869", "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1", "\xCE\x91", "\xA4"},
    {"windows-1253", "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xE2\x82\xAC", "\xE2\x82\xAC",
     "\x80"},
    {"iso-8859-8", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\x90", "\xE0"},
    {"shift_jis", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88",
     "\xE3\x81\x82", "\x82\xA0"},
    {"big5", "\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD", "\xA4\xA4"},
    {"gb2312", "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD", "\xD6\xD0"},
    {"ksc5601", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "\xED\x95\x9C", "\xC7\xD1"},
    {"tis-620", "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2", "\xE0\xB8\x81",
     "\xA1"},
    {"utf-16be",
     "Gr\xC3\xBC\xC3\x9F"
     "e \xE6\x97\xA5 \xF0\x9F\x98\x80",
     "A", std::string("\x00\x41", 2)},
    {"utf-16le",
     "Gr\xC3\xBC\xC3\x9F"
     "e \xE6\x97\xA5 \xF0\x9F\x98\x80",
     "A", std::string("\x41\x00", 2)},
    {"utf-8",
     "Gr\xC3\xBC\xC3\x9F"
     "e \xE6\x97\xA5 \xF0\x9F\x98\x80",
     "\xC3\xBC", "\xC3\xBC"},
};

// GoogleTest finds this by argument-dependent lookup when it prints a failing parameter. Without
// it the report would show the raw bytes of the struct, pointers included.
void PrintTo(const CharsetCase& c, std::ostream* out) {
    *out << c.charset;
}

class CharsetTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetTest, OpensAndRoundTripsWithoutLoss) {
    const CharsetCase& c = GetParam();
    // Must stop the test here on failure, because the converter's constructor throws for a charset
    // it does not know.
    ASSERT_TRUE(I18NConverter::isKnownEncoding(c.charset));
    const I18NConverter converter(c.charset);

    const I18NString probe = I18NString::fromUtf8(c.probe);
    // Pins the absolute bytes. A round trip alone would also pass if encoding and decoding shared
    // the same wrong mapping.
    EXPECT_EQ(probe.toBytes(converter), c.probeBytes);

    const I18NString text = I18NString::fromUtf8(c.text);
    const std::string bytes = text.toBytes(converter);
    ASSERT_FALSE(bytes.empty());
    // Only the utf-8 row may produce its input unchanged; in the others equal bytes would mean
    // that no conversion took place.
    if (std::string(c.charset) != "utf-8") {
        EXPECT_NE(bytes, text.utf8());
    }
    // Back through the string constructor and through the converter.
    const I18NString back(bytes.data(), c.charset, static_cast<long>(bytes.size()));
    EXPECT_EQ(back, text) << back.c_str();
    EXPECT_EQ(converter.toUnicode(bytes.data(), static_cast<long>(bytes.size())), text);
}

// A length of -1 makes the constructor look for the end itself. In utf-16le the letter "A" is 41
// 00, so a search for a single zero byte would cut the text in the middle of its first ASCII
// character.
TEST_P(CharsetTest, MinusOneLengthStopsAtTheTerminator) {
    const CharsetCase& c = GetParam();
    const I18NString text = I18NString::fromUtf8(c.text);
    std::string bytes = I18NString(text).toBytes(c.charset);
    bytes.append(4, '\0');  // a terminator wide enough for UTF-16
    // Bytes behind the terminator turn an overrun into a wrong string, which a buffer ending in
    // zeros could hide.
    bytes += "junk";
    EXPECT_EQ(I18NString(bytes.data(), c.charset, -1), text);
}

INSTANTIATE_TEST_SUITE_P(CodePageTable, CharsetTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CharsetCase>& info) {
                             std::string name = info.param.charset;
                             for (char& ch : name) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names, so "iso-8859-1" becomes "iso_8859_1". The names
                                 // must also be unique: two charsets that differ only in
                                 // punctuation would collide. The cast is needed because isalnum
                                 // is undefined for negative char values.
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// What the text services themselves make of bytes in a charset, and of UTF-8 text into it.
std::string IcuToUtf8(const char* charset, const std::string& bytes) {
    // One status runs through all the calls. ICU functions do nothing when it already holds a
    // failure, so a single check at the end covers the whole chain.
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(charset, &status);
    std::vector<UChar> units(2 * bytes.size() + 2);
    const int32_t n = ucnv_toUChars(cnv, units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &status);
    ucnv_close(cnv);
    // A UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair needs four for its
    // two units, so 3 * n is enough; the extra byte leaves room for a terminator.
    std::string out(3 * static_cast<size_t>(n) + 1, '\0');
    int32_t written = 0;
    u_strToUTF8WithSub(&out[0], static_cast<int32_t>(out.size()), &written, units.data(), n, 0xFFFD, nullptr, &status);
    // U_SUCCESS also accepts ICU's warnings, such as a result without a terminator. A real failure
    // gives an empty string.
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(written) : 0);
    return out;
}

std::string IcuFromUtf8(const char* charset, const std::string& utf8) {
    UErrorCode status = U_ZERO_ERROR;
    // UTF-8 never decodes to more UTF-16 units than it has bytes: one byte gives one unit, and a
    // four-byte sequence gives two.
    std::vector<UChar> units(utf8.size() + 1);
    int32_t n = 0;
    // This variant reports an error for ill-formed UTF-8 instead of substituting, so the helper is
    // only useful for well-formed text.
    u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &n, utf8.data(), static_cast<int32_t>(utf8.size()),
                  &status);
    UConverter* cnv = ucnv_open(charset, &status);
    // The fixed 16 bytes matter for short texts in charsets that add bytes of their own, such as
    // the escape sequences of iso-2022-jp.
    std::string out(4 * utf8.size() + 16, '\0');
    const int32_t written = ucnv_fromUChars(cnv, &out[0], static_cast<int32_t>(out.size()), units.data(), n, &status);
    ucnv_close(cnv);
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(written) : 0);
    return out;
}

// Plain ASCII and UTF-8 into UTF-8 take copying paths: they must give what the text services give,
// in charsets that map ASCII to itself and in those that do not (EBCDIC, escape sequences, PC code
// pages that move control characters, UTF-16).
TEST(Charset, CopyingPathsAgreeWithTheTextServices) {
    std::string ascii;
    // Starts at 1 because fromUtf8 receives a C string below, which a zero byte would end.
    for (int b = 1; b < 0x80; ++b) ascii += static_cast<char>(b);
    const std::string texts[] = {ascii,
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e \xE6\x97\xA5 \xF0\x9F\x98\x80",
                                 "\xEF\xBB\xBF"
                                 "bom"};
    const char* const charsets[] = {"utf-8",     "windows-1252", "iso-8859-1", "ibm-850", "ibm-869",
                                    "shift_jis", "big5",         "gb2312",     "ksc5601", "macce",
                                    "ibm-037",   "iso-2022-jp",  "utf-16le",   "us-ascii"};
    for (const char* charset : charsets) {
        const I18NConverter converter(charset);
        for (const std::string& text : texts) {
            // The decoding check starts from ICU's bytes instead of the library's, so an encoding
            // error cannot spill over into it.
            const std::string expected = IcuFromUtf8(charset, text);
            EXPECT_EQ(I18NString::fromUtf8(text.c_str()).toBytes(converter), expected) << charset;
            EXPECT_EQ(converter.toUnicode(expected.data(), static_cast<long>(expected.size())).utf8(),
                      IcuToUtf8(charset, expected))
                << charset;
        }
        // Feeds the same ASCII bytes to every charset, even where they are not its encoding of
        // ASCII. For utf-16le the 127 bytes are 63 units and one left over, so the handling of a
        // cut unit is compared as well.
        EXPECT_EQ(converter.toUnicode(ascii.data(), static_cast<long>(ascii.size())).utf8(), IcuToUtf8(charset, ascii))
            << charset;
    }
    // Ill-formed UTF-8 keeps the converter's substitution, one U+FFFD per maximal broken part.
    const std::string broken = "a\xE0\x80z\xF0\x9F\x98";
    // E0 cannot be followed by 80, so each of these bytes is a broken part of its own, while F0 9F
    // 98 is one cut sequence. The result is a, two U+FFFD, z and one more U+FFFD.
    EXPECT_EQ(I18NString(broken.data(), "utf-8", static_cast<long>(broken.size())).utf8(), IcuToUtf8("utf-8", broken));
}

TEST(Charset, InvalidBytesInANamedCharsetBecomeReplacementCharacters) {
    // Naming the charset decides the outcome: without a name the same bytes would be taken as
    // Latin-1 and FF would become ÿ.
    const I18NString s(
        "a\xFF"
        "b",
        "utf-8");
    EXPECT_EQ(s,
              "a\xEF\xBF\xBD"
              "b");
}

}  // namespace
