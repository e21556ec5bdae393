// SAP code pages map onto charsets that really convert; character fields come out trimmed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <wqf/I18NString.h>
#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapiexception.h>
#include <vorlinkex/cbapiglob.h>

namespace {

// Holds the input as a std::string, because the UTF-16 samples contain zero bytes that would end a
// plain C string too early.
struct CodePageCase {
    const char* codePage;
    const char* charset;
    std::string bytes;  // a character typical for the charset
    const char* utf8;
};

// Different bytes can lead to the same UTF-8 text: 0xe9 under 1100 and 0x82 under 1103 both give
// c3 a9. A wrong charset thus shows up in the converted text and not just in the name. The UTF-16
// samples state their length of 6, since the string constructor would otherwise stop at the first
// zero byte.
const CodePageCase kCodePages[] = {
    {"1100", "iso-8859-1", "\xe9", "\xc3\xa9"},
    {"1103", "ibm-850", "\x82", "\xc3\xa9"},
    {"1127", "macce", "\x87", "\xc3\xa1"},
    {"1160", "windows-1252", "\x80", "\xe2\x82\xac"},
    {"1401", "iso-8859-2", "\xb1", "\xc4\x85"},
    {"1404", "windows-1250", "\xb9", "\xc4\x85"},
    {"1500", "iso-8859-5", "\xb4", "\xd0\x94"},
    {"1504", "windows-1251", "\xc4", "\xd0\x94"},
    {"1610", "iso-8859-9", "\xf0", "\xc4\x9f"},
    {"1614", "windows-1254", "\xf0", "\xc4\x9f"},
    {"1700", "iso-8859-7", "\xe1", "\xce\xb1"},
    {"1703", "ibm-869", "\xd6", "\xce\xb1"},
    {"1704", "windows-1253", "\xe1", "\xce\xb1"},
    {"1800", "iso-8859-8", "\xe0", "\xd7\x90"},
    {"8000", "shift_jis", "\x82\xa0", "\xe3\x81\x82"},
    {"8300", "big5", "\xa4\xa4", "\xe4\xb8\xad"},
    {"8400", "gb2312", "\xd6\xd0", "\xe4\xb8\xad"},
    {"8500", "ksc5601", "\xb0\xa1", "\xea\xb0\x80"},
    {"8600", "tis-620", "\xa1", "\xe0\xb8\x81"},
    {"4102", "utf-16be", std::string("\x00\x41\x00\xe9\x00\x00", 6), "A\xc3\xa9"},
    {"4103", "utf-16le", std::string("\x41\x00\xe9\x00\x00\x00", 6), "A\xc3\xa9"},
    {"4110", "utf-8", "\xc3\xa9", "\xc3\xa9"},
};

TEST(CodePageTable, EveryCodePageNamesACharsetThatConverts)
{
    for (const CodePageCase& c : kCodePages) {
        SCOPED_TRACE(c.codePage);
        const char* charset = GetCodePageCharset(c.codePage);
        // A missing charset ends the test here, because the lines below pass the pointer on and
        // compare its text.
        ASSERT_NE(nullptr, charset);
        EXPECT_STREQ(c.charset, charset);
        EXPECT_STREQ(c.utf8, I18NString(c.bytes.data(), charset, static_cast<long>(c.bytes.size())).c_str());
        // The same conversion reaches the texts of an RFC error; those are zero-terminated, so never
        // UTF-16 (the exception's tests cover that case).
        if (strncmp(charset, "utf-16", 6) != 0) {
            // Only a C string is handed over, without a length, so the bytes must not contain a
            // zero before their end.
            CBapiException e(1, "KEY", c.bytes.c_str(), c.codePage);
            EXPECT_STREQ(c.utf8, e.GetRfcMessage().c_str());
        }
    }
}

TEST(CodePageTable, MatchesOnlyTheExactText)
{
    // Near misses of known entries: a blank before or after, an extra leading zero, a shortened
    // number, and a charset name in place of a code page.
    const char* unknown[] = {"6100", "4110 ", "04110", "411", "", " 4110", "utf-8"};
    for (const char* codePage : unknown)
        EXPECT_EQ(nullptr, GetCodePageCharset(codePage)) << '"' << codePage << '"';
    EXPECT_EQ(nullptr, GetCodePageCharset(NULL));
}

// The field is given by offset and length within a longer record and has no terminator of its own.
// White space is removed at the end only; leading and inner blanks remain.
TEST(GetRfcChar, CopiesTheFieldAndDropsTrailingWhiteSpace)
{
    struct Case {
        const char* record;
        int offset;
        int length;
        const char* expected;
    };
    // In the first case ten characters from offset 2 are "AB" and eight blanks, so "AB" is left
    // and the "YY" behind the field stays out.
    const Case cases[] = {
        {"XXAB        YY", 2, 10, "AB"}, {"          ", 0, 10, ""},  {"ABC\t", 0, 4, "ABC"},
        {"A B \r\n\v\f", 0, 8, "A B"},   {"  lead", 0, 6, "  lead"},
    };
    for (const Case& c : cases) {
        char buffer[32];
        // The filling makes a missing terminator visible, since the comparison would run on into
        // the '#' characters.
        memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(buffer, GetRfcChar(buffer, c.record, c.offset, c.length));
        EXPECT_STREQ(c.expected, buffer) << c.record;
    }

    char buffer[4] = "abc";
    // A length of 0 gives null instead of the buffer and leaves the buffer as it was.
    EXPECT_EQ(nullptr, GetRfcChar(buffer, "xyz", 0, 0));
    EXPECT_STREQ("abc", buffer);
}

TEST(RfcStrCpy, CutsToTheBufferAndReturnsTheLength)
{
    // Only 40 of the 41 bytes are filled and no terminator is set, so the copy has to rely on the
    // length it is given.
    char field[41];
    memset(field, ' ', 40);
    memcpy(field, "WORLD", 5);

    struct Case {
        unsigned cLen;
        long long length;
        const char* expected;
    };
    // The buffer size includes the terminator: size 3 leaves room for "WO" and returns 2, size 1
    // only for the empty text. With enough room the trailing blanks are dropped, which gives 5 and
    // not 40.
    const Case cases[] = {
        {10, 5, "WORLD"}, {3, 2, "WO"}, {41, 5, "WORLD"}, {40, 5, "WORLD"}, {1, 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(c.length, RfcStrCpy(field, 40, buffer, c.cLen)) << c.cLen;
        EXPECT_STREQ(c.expected, buffer) << c.cLen;
    }

    char untouched[2] = "#";
    // With size 0 there is no room even for the terminator, so nothing may be written.
    EXPECT_EQ(0, RfcStrCpy(field, 40, untouched, 0));
    EXPECT_STREQ("#", untouched);
}

TEST(CharacterHelpers, AssertTheirPointers)
{
    char buffer[8];
    char field[4] = "abc";
    struct Case {
        const char* text;
        void (*call)(char* buffer, char* field);
    };
    // Each call passes exactly one null pointer, so the expected text tells which check was hit.
    // The lambdas capture nothing, which is what lets them convert to the plain function pointer
    // in Case.
    const Case cases[] = {
        {"WQF_ASSERT(str != NULL);", [](char*, char* f) { GetRfcChar(NULL, f, 0, 3); }},
        {"WQF_ASSERT(rfcStruct != NULL);", [](char* b, char*) { GetRfcChar(b, NULL, 0, 3); }},
        {"WQF_ASSERT(cstr != NULL);", [](char*, char* f) { RfcStrCpy(f, 3, NULL, 8); }},
        {"WQF_ASSERT(rfcParam != NULL);", [](char* b, char*) { RfcStrCpy(NULL, 3, b, 8); }},
    };
    for (const Case& c : cases) {
        try {
            c.call(buffer, field);
            ADD_FAILURE() << "no assertion for " << c.text;
        } catch (const WQFAssertError& e) {
            EXPECT_STREQ(c.text, e.getText());
        }
    }
}

}  // namespace
