// The two text forms at the JNI edge: the JVM's modified UTF-8 into the library's standard UTF-8, and
// any field bytes out into valid modified UTF-8.
#include <string>

#include <gtest/gtest.h>

#include "jbapitext.h"

namespace {

// The converters return whether they wrote a new text. On false the input can be used as it is,
// and the tests do not look at out.
struct TextCase {
    const char* name;
    // Handed over through c_str(), so it ends at the first zero byte. A NUL character can
    // therefore only arrive in its modified form, C0 80.
    std::string input;
    bool rewritten;
    // A std::string, because the Nul case expects a real zero byte between a and b.
    std::string output;  // when rewritten
};

// gtest prints a parameter through this operator; without it a failure would show the struct as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const TextCase& c)
{
    return os << c.name;
}

class FromJava : public ::testing::TestWithParam<TextCase> {};

TEST_P(FromJava, ArrivesAsStandardUtf8)
{
    const TextCase& c = GetParam();
    std::string out;
    ASSERT_EQ(c.rewritten, JBapiModifiedToStandardUtf8(c.input.c_str(), out));
    if (c.rewritten) {
        EXPECT_EQ(c.output, out);
    }
}

// U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00, written as ED A0 BD and ED B8
// 80. A half without its partner becomes U+FFFD, EF BF BD. The Hangul syllable ED 95 9C shares the
// lead byte ED but is no surrogate, as those have a second byte from A0 up; it returns true with
// unchanged bytes. Some literals are split because a hex escape would swallow a following b or e.
INSTANTIATE_TEST_SUITE_P(Texts, FromJava,
                         ::testing::Values(TextCase{"Ascii", "RFC_READ_TABLE", false, ""},
                                           TextCase{"BmpCharacters",
                                                    "Gr\xC3\xBC\xC3\x9F"
                                                    "e \xE6\x97\xA5",
                                                    false, ""},
                                           TextCase{"Nul",
                                                    "a\xC0\x80"
                                                    "b",
                                                    true, std::string("a\0b", 3)},
                                           // U+1F600 as the JVM writes it: two three-byte surrogates.
                                           TextCase{"SupplementaryCharacter", "x\xED\xA0\xBD\xED\xB8\x80y", true,
                                                    "x\xF0\x9F\x98\x80y"},
                                           TextCase{"UnpairedHighSurrogate", "\xED\xA0\xBDz", true, "\xEF\xBF\xBDz"},
                                           TextCase{"UnpairedLowSurrogate", "\xED\xB8\x80", true, "\xEF\xBF\xBD"},
                                           TextCase{"HangulBeforeSurrogates", "\xED\x95\x9C", true, "\xED\x95\x9C"}),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A separate class gives this direction its own list of cases, since an instantiation applies to
// all the parameterized tests of its suite.
class ToJava : public ::testing::TestWithParam<TextCase> {};

TEST_P(ToJava, IsValidModifiedUtf8)
{
    const TextCase& c = GetParam();
    std::string out;
    ASSERT_EQ(c.rewritten, JBapiToModifiedUtf8(c.input.c_str(), out));
    if (c.rewritten) {
        EXPECT_EQ(c.output, out);
    }
}

// A text is taken as UTF-8 as a whole or not at all. In C3 BC FC the last byte is invalid, so the
// first two are also read as ISO-8859-1 and become C3 83 C2 BC, and FC becomes C3 BC. A cut
// sequence and the overlong slash C0 AF go the same way, while C0 80 and surrogate pairs pass as
// valid modified UTF-8.
INSTANTIATE_TEST_SUITE_P(Texts, ToJava,
                         ::testing::Values(TextCase{"Ascii", "Alpine Outfitters", false, ""},
                                           TextCase{"Utf8OfBmp",
                                                    "Gr\xC3\xBC\xC3\x9F"
                                                    "e",
                                                    false, ""},
                                           TextCase{"ModifiedFormPassesUnchanged",
                                                    "a\xC0\x80"
                                                    "b\xED\xA0\xBD\xED\xB8\x80",
                                                    false, ""},
                                           TextCase{"FourByteSequenceBecomesSurrogatePair", "x\xF0\x9F\x98\x80y", true,
                                                    "x\xED\xA0\xBD\xED\xB8\x80y"},
                                           // Bytes of a one-byte code page: not UTF-8, so ISO-8859-1.
                                           TextCase{"Latin1", "M\xFCller", true, "M\xC3\xBCller"},
                                           TextCase{"CutSequence", "ab\xE6\x97", true, "ab\xC3\xA6\xC2\x97"},
                                           TextCase{"OverlongSlash", "\xC0\xAF", true, "\xC3\x80\xC2\xAF"},
                                           TextCase{"Utf8MixedWithLatin1", "\xC3\xBC\xFC", true,
                                                    "\xC3\x83\xC2\xBC\xC3\xBC"}),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

}  // namespace
