/*
 * Pins down the string and converter behaviour that callers rely on: how bytes without a charset
 * are interpreted, that positions count characters, and how UTF-16 and named charsets convert.
 * Many expectations compare an I18NString with a C string, and that literal passes through the
 * same default conversion, so both UTF-8 and Latin-1 literals can stand on the right. The
 * converter tests add the failure path for unknown names and the sharing of one converter between
 * threads.
 */
#include <wqf/I18NString.h>
#include <wqf/WQFThrowable.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(I18NStringDefaultConversion, ValidUtf8IsTakenAsUtf8) {
    const I18NString s(
        "Gr\xC3\xBC\xC3\x9F"
        "e");  // "Grüße"
    EXPECT_STREQ(s.c_str(),
                 "Gr\xC3\xBC\xC3\x9F"
                 "e");
    EXPECT_EQ(s.size(), 5);
}

TEST(I18NStringDefaultConversion, OtherBytesAreTakenAsLatin1) {
    // Each byte that falls back to Latin-1 becomes the code point of the same value, which takes
    // two bytes in UTF-8 from 0x80 on: FC is U+00FC and comes out as C3 BC. The cases cover forms
    // that only a strict UTF-8 check rejects, such as the overlong C0 AF.
    struct Case {
        const char* bytes;
        const char* utf8;
    } cases[] = {
        {"Gr\xFC\xDF"
         "e",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},                                         // Latin-1 "Grüße"
        {"\xC3", "\xC3\x83"},                          // cut UTF-8 sequence
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},              // overlong form
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // encoded surrogate
        {"\xFF", "\xC3\xBF"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(I18NString(c.bytes).c_str(), c.utf8) << c.bytes;
    }
}

TEST(I18NStringDefaultConversion, LengthLimitsTheBytesAndNullIsEmpty) {
    EXPECT_EQ(I18NString("abcdef", nullptr, 3), "abc");
    EXPECT_EQ(I18NString("abcdef", "", 0), "");
    EXPECT_TRUE(I18NString(static_cast<const char*>(nullptr)).empty());
    // A length that cuts a UTF-8 sequence makes the bytes Latin-1.
    EXPECT_STREQ(I18NString("\xC3\xBC", nullptr, 1).c_str(), "\xC3\x83");
}

TEST(I18NString, FindAndSubstrCountCharactersNotBytes) {
    const I18NString s("\xC3\xA4x:y\xE2\x82\xAC:z");  // "äx:y€:z"
    EXPECT_EQ(s.size(), 7);
    // The ä takes two bytes, so the first colon is at byte 3 but at character 2. The seven
    // characters occupy ten bytes.
    EXPECT_EQ(s.find(':'), 2);
    EXPECT_EQ(s.find(':', 3), 5);
    EXPECT_EQ(s.find(U'\u20AC'), 4);
    EXPECT_EQ(s.find('q'), -1);
    EXPECT_EQ(s.find(':', 6), -1);
    EXPECT_EQ(s.rfind(':'), 5);
    EXPECT_EQ(s.substr(3), "y\xE2\x82\xAC:z");
    // A length of -1 means up to the end, the same as leaving it out.
    EXPECT_EQ(s.substr(3, -1), "y\xE2\x82\xAC:z");
    EXPECT_EQ(s.substr(0, 2), "\xC3\xA4x");
    EXPECT_EQ(s.substr(4, 1), "\xE2\x82\xAC");
    // A length beyond the end is cut to what is there, and a start at or after the end gives an
    // empty string instead of an error.
    EXPECT_EQ(s.substr(6, 100), "z");
    EXPECT_EQ(s.substr(7), "");
    EXPECT_EQ(s.substr(42), "");
    EXPECT_EQ(s.charAt(4), U'\u20AC');
    // The position just behind the last character reads as zero.
    EXPECT_EQ(s.charAt(7), U'\0');
}

TEST(I18NString, LocalNameIdiomCutsAfterTheFirstColon) {
    const I18NString qualified("xyz:VORLINKEXConfiguration");
    const long colon = qualified.find(':');
    ASSERT_NE(colon, -1);
    // The colon is at 3, so the copy starts at 4. For a name without a prefix find gives -1, the
    // start becomes 0 and the whole name is kept, so the idiom needs no special case.
    EXPECT_EQ(qualified.substr(colon + 1, -1), "VORLINKEXConfiguration");
}

TEST(I18NString, CompareAssignAndConcatenate) {
    I18NString a("abc");
    const I18NString b("abd");
    EXPECT_LT(a.compare(b), 0);
    EXPECT_GT(b.compare(a), 0);
    EXPECT_EQ(a.compare("abc"), 0);
    EXPECT_TRUE(a == "abc");
    EXPECT_TRUE("abc" == a);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a < b);
    // Null compares like an empty string.
    EXPECT_EQ(I18NString().compare(nullptr), 0);
    // Latin-1 text compares by its characters.
    EXPECT_TRUE(I18NString("\xC3\xBC") == "\xFC");

    // Taken before a is extended, so that shared storage would be noticed below.
    I18NString copy(a);
    a += "-";
    a += b;
    a += U'\u00E9';
    EXPECT_EQ(a, "abc-abd\xC3\xA9");
    EXPECT_EQ(copy, "abc");  // the copy is independent
    EXPECT_EQ(copy + b, "abcabd");
    EXPECT_EQ("x" + copy, "xabc");
    // The appended literal is converted too: a lone FC is not UTF-8 and is therefore read as ü.
    EXPECT_EQ(copy + "\xFC", "abc\xC3\xBC");
    copy = "\xE9t\xE9";
    EXPECT_EQ(copy, "\xC3\xA9t\xC3\xA9");
    copy = b;
    EXPECT_EQ(copy, b);
    I18NString moved(std::move(copy));
    EXPECT_EQ(moved, "abd");
}

TEST(I18NString, Utf16RoundTripKeepsSupplementaryCharacters) {
    // D83D DE00 is one surrogate pair: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. Four units
    // therefore make three characters.
    const char16_t units[] = {u'A', 0xD83D, 0xDE00, u'\u00FC', 0};
    const I18NString s = I18NString::fromUtf16(units);
    EXPECT_EQ(s, "A\xF0\x9F\x98\x80\xC3\xBC");
    EXPECT_EQ(s.size(), 3);
    EXPECT_EQ(s.toUtf16(), std::u16string(units));
    // A surrogate without its partner is no character and becomes U+FFFD; the x after it is kept.
    const char16_t lone[] = {0xD800, u'x', 0};
    EXPECT_EQ(I18NString::fromUtf16(lone), "\xEF\xBF\xBDx");
    EXPECT_EQ(I18NString::fromUtf8("a\xFF"
                                   "b"),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(I18NConverter, UnknownCharsetThrowsNamingIt) {
    try {
        I18NConverter converter("no-such-charset");
        FAIL() << "no exception";
    } catch (const WQFException& e) {
        EXPECT_EQ(e.getMessage(), "Unknown character set \"no-such-charset\"");
        // The single entry comes from the throw itself, as nothing on the way here rethrows.
        EXPECT_EQ(e.getBackTrace().size(), 1u);
    }
    EXPECT_THROW(I18NString("x", "no-such-charset"), WQFException);
    // Unlike the constructor, this check answers false without throwing, also for null, so a name
    // can be tested first.
    EXPECT_FALSE(I18NConverter::isKnownEncoding("no-such-charset"));
    EXPECT_FALSE(I18NConverter::isKnownEncoding(nullptr));
}

TEST(I18NConverter, CStrThroughConverterGivesCharsetBytes) {
    const I18NConverter utf8("UTF-8");
    const I18NConverter latin1("iso-8859-1");
    // These bytes are not valid UTF-8, so the string holds ü and ß as characters, and the output
    // depends on the converter alone.
    const I18NString s(
        "Gr\xFC\xDF"
        "e");
    EXPECT_STREQ(s.c_str(utf8),
                 "Gr\xC3\xBC\xC3\x9F"
                 "e");
    EXPECT_STREQ(s.c_str(latin1),
                 "Gr\xFC\xDF"
                 "e");
    EXPECT_EQ(std::string(latin1.getEncoding()), "iso-8859-1");
    // A character the charset lacks becomes its substitution byte.
    const std::string lost = I18NString("\xE6\x97\xA5").toBytes(latin1);
    ASSERT_EQ(lost.size(), 1u);
    // The one byte must not be E6, the first byte of the UTF-8 form, which would mean that the
    // text was cut instead of substituted.
    EXPECT_NE(lost, "\xE6");
}

TEST(I18NConverter, OneConverterServesSeveralThreads) {
    // All threads use this one const converter, so any state that leaks between simultaneous
    // conversions shows as a mismatch. The expected bytes are made before the threads start.
    const I18NConverter converter("shift_jis");
    const I18NString text = I18NString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E abc");
    const std::string expected = text.toBytes(converter);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                const std::string bytes = text.toBytes(converter);
                // Workers only count in the atomic; the main thread checks the total once after
                // joining them.
                if (bytes != expected) ++mismatches;
                if (converter.toUnicode(bytes.data(), static_cast<long>(bytes.size())) != text) ++mismatches;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(I18NInitialize, IsIdempotent) {
    EXPECT_EQ(I18NInitialize(), 1);
    EXPECT_EQ(I18NInitialize(), 1);
}

}  // namespace
