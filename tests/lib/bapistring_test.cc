/*
 * Pins down how CBapiString manages its buffer and how it copies, cuts, searches and parses text.
 * The tests read results through Cstr, GetLength and IsEmpty, which need not agree: a string may
 * have no buffer, a zeroed buffer, or text that Copy wrote without updating the length. Bad
 * arguments show up as a return of -1, an unchanged string, a message on stderr or in the trace,
 * or an assertion whose text AssertText hands back.
 */
#include <vorlinkex/cbapistrn.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <wqf/WQFThrowable.h>

#include "support/thrown_text.h"
#include "trace_capture.h"

namespace {

using vxtest::AssertText;

TEST(BapiString, EmptyTextHasNoBuffer)
{
    CBapiString s("");
    EXPECT_EQ(s.Cstr(), nullptr);
    EXPECT_EQ(s.IsEmpty(), 1);
    // A string without a buffer equals a null pointer but not "", so comparing with "" does not
    // test for emptiness; IsEmpty does.
    EXPECT_EQ(s == (const char*)NULL, 1);
    EXPECT_EQ(s == "", 0);

    CBapiString t("abc");
    EXPECT_STREQ(t.Cstr(), "abc");
    EXPECT_EQ(t.GetLength(), 3);
    EXPECT_EQ(t == "abc", 1);
    EXPECT_EQ(t == CBapiString("abc"), 1);
    EXPECT_EQ(t == CBapiString("abd"), 0);
    EXPECT_EQ(t == CBapiString(), 0);
    EXPECT_EQ(CBapiString() == CBapiString(), 1);
}

TEST(BapiString, SizedAndFilledConstructors)
{
    // The cast selects the size constructor. Its 4 includes the terminator, as the fill test shows
    // with three characters, whereas the 3 of the filling constructor below counts characters
    // only.
    CBapiString zeros(int64_t(4));
    ASSERT_NE(zeros.Cstr(), nullptr);
    EXPECT_STREQ(zeros.Cstr(), "");
    EXPECT_EQ(zeros.IsEmpty(), 1);

    CBapiString three(3, '0');
    EXPECT_STREQ(three.Cstr(), "000");
    EXPECT_EQ(three.GetLength(), 3);

    testing::internal::CaptureStderr();
    // 0x80000000 is one more than a signed 32-bit integer can hold. The constructor does not
    // throw; it prints the message and leaves the string without a buffer.
    CBapiString tooLarge(int64_t(0x80000000LL));
    std::string channel = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tooLarge.Cstr(), nullptr);
    EXPECT_EQ(channel, "CBapiString::ResizeBuffer failed.\nBuffer limit reached!\n");
}

TEST(BapiString, WideTextKeepsItsUnits)
{
    const unsigned short w[] = {0x41, 0x20AC, 0x42, 0};
    CBapiString s(w);
    EXPECT_EQ(s.GetLength(), 3);
    ASSERT_NE(s.Cstr(), nullptr);
    // Cstr returns a char pointer although the buffer holds 16-bit units, so the units are copied
    // out. Four are read, the terminator included, while GetLength counts three.
    unsigned short back[4];
    memcpy(back, s.Cstr(), sizeof(back));
    EXPECT_EQ(back[0], 0x41);
    EXPECT_EQ(back[1], 0x20AC);
    EXPECT_EQ(back[2], 0x42);
    EXPECT_EQ(back[3], 0);

    const unsigned short none[] = {0};
    EXPECT_EQ(CBapiString(none).Cstr(), nullptr);
}

TEST(BapiString, AssignmentKeepsOrReleasesTheBuffer)
{
    CBapiString s("hello");
    const char* buffer = s.Cstr();
    // Unlike construction from "", assigning "" keeps the buffer, and shorter text reuses it.
    // Assigning a string object that has no buffer, further down, does release it.
    s = "";
    EXPECT_EQ(s.Cstr(), buffer);
    EXPECT_STREQ(s.Cstr(), "");
    EXPECT_EQ(s.IsEmpty(), 1);

    s = "hi";
    EXPECT_EQ(s.Cstr(), buffer);
    EXPECT_STREQ(s.Cstr(), "hi");
    EXPECT_EQ(memcmp(s.Cstr(), "hi\0\0\0\0", 6), 0);  // the rest is zeroed

    s = CBapiString();
    EXPECT_EQ(s.Cstr(), nullptr);

    CBapiString a("abc");
    CBapiString b;
    b = a;
    EXPECT_STREQ(b.Cstr(), "abc");
    EXPECT_NE(b.Cstr(), a.Cstr());
    // Self-assignment must not release the buffer before copying from it.
    CBapiString& self = b;
    b = self;
    EXPECT_STREQ(b.Cstr(), "abc");

    CBapiString c(a);
    EXPECT_STREQ(c.Cstr(), "abc");
    EXPECT_NE(c.Cstr(), a.Cstr());
}

TEST(BapiString, AppendGrowsExactlyAndSurvivesItsOwnText)
{
    CBapiString s;
    s += NULL;
    EXPECT_EQ(s.Cstr(), nullptr);
    s += "ab";
    s += "cd";
    EXPECT_STREQ(s.Cstr(), "abcd");
    EXPECT_EQ(s.GetLength(), 4);

    s += s.Cstr();  // the source lives in the buffer that grows
    EXPECT_STREQ(s.Cstr(), "abcdabcd");
    // The source is the second half of the string's own buffer, so the copy has to cope with
    // source and target overlapping.
    s = s.Cstr() + 4;
    EXPECT_STREQ(s.Cstr(), "abcd");
}

TEST(BapiString, CapitalizeOnlyOnce)
{
    CBapiString s("matnr");
    // Converts the text present when the flag is first set. Text assigned later is not converted,
    // and setting the flag again does nothing.
    s.SetCapitalize(1);
    EXPECT_STREQ(s.Cstr(), "MATNR");
    s = "later";
    s.SetCapitalize(1);
    EXPECT_STREQ(s.Cstr(), "later");  // the flag was already set
}

TEST(BapiString, FillAndEmpty)
{
    CBapiString s(int64_t(4));
    s.Fill('x');
    EXPECT_STREQ(s.Cstr(), "xxx");
    EXPECT_EQ(s.GetLength(), 3);
    s.Empty();
    EXPECT_EQ(s.IsEmpty(), 1);
    EXPECT_EQ(memcmp(s.Cstr(), "\0\0\0\0", 4), 0);

    EXPECT_EQ(AssertText([] { CBapiString().Fill('x'); }), "WQF_ASSERT(m_Data != NULL);");
}

TEST(BapiString, Search)
{
    // A pattern that could fit but does not occur returns the text length, 6 here, not -1. The -1
    // stands for a null pattern, a negative start, a pattern longer than the text, or one of more
    // than 256 characters, so a caller must check for both results.
    CBapiString s("abcabd");
    EXPECT_EQ(s.Search("abd", 0), 3);
    EXPECT_EQ(s.Search("abx", 0), 6);
    EXPECT_EQ(s.Search("ab", 1), 3);
    EXPECT_EQ(s.Search("", 4), 4);
    EXPECT_EQ(s.Search(NULL, 0), -1);
    EXPECT_EQ(s.Search("abcabdx", 0), -1);
    EXPECT_EQ(s.Search("bd", -1), -1);
    std::string longPattern(257, 'a');
    CBapiString big(std::string(300, 'a').c_str());
    EXPECT_EQ(big.Search(longPattern.c_str(), 0), -1);
    EXPECT_EQ(big.Search(longPattern.substr(1).c_str(), 0), 0);

    CBapiString aaab("aaaab");
    // The attempts at 0 and 1 match two characters before failing, so the search may not skip past
    // the start of the real match at 2.
    EXPECT_EQ(aaab.Search("aab", 0), 2);

    EXPECT_EQ(AssertText([] { CBapiString().Search("a", 0); }), "WQF_ASSERT(s != NULL);");
}

TEST(BapiString, GetVariable)
{
    struct Case {
        const char* text;
        const char* name;
        int64_t outSize;
        int64_t result;
        const char* value;
    };
    // The result is the full length of the value, even when it is cut to fit: CLIENT with room for
    // 3 returns 3 but stores "80" and a terminator. LANG does not match the longer name LANGU. An
    // empty value before a semicolon gives 0, while only blanks up to the end give -1.
    const Case cases[] = {
        {"CLIENT = 800; LANG=EN", "LANG", 10, 2, "EN"},
        {"CLIENT = 800; LANG=EN", "CLIENT", 3, 3, "80"},
        {"LANGU=DE", "LANG", 10, -1, ""},
        {"USER=abc PASSWD=x", "USER", 10, 3, "abc"},
        {"A=;B=1", "A", 10, 0, ""},
        {"A=  ", "A", 10, -1, ""},
        {"A", "A", 10, -1, ""},
        {"X=1", "A", 10, -1, ""},
    };
    for (const Case& c : cases) {
        CBapiString s(c.text);
        // The junk shows that out is overwritten with an empty text even when the variable is not
        // found.
        char out[16] = "junk";
        EXPECT_EQ(s.GetVariable(c.name, out, c.outSize), c.result) << c.text << " / " << c.name;
        EXPECT_STREQ(out, c.value) << c.text << " / " << c.name;
    }
    CBapiString s("A=1");
    char out[4];
    EXPECT_EQ(s.GetVariable("A", out, 0), -1);
    EXPECT_EQ(s.GetVariable("A", NULL, 4), -1);
    // The missing buffer asserts although the output arguments are unusable too; on a string with
    // text those alone would give -1.
    EXPECT_EQ(AssertText([] { CBapiString().GetVariable("A", NULL, 0); }), "WQF_ASSERT(m_Data != NULL);");
    EXPECT_EQ(AssertText([&] { s.GetVariable(NULL, out, 4); }), "WQF_ASSERT(srchVar != NULL);");
}

TEST(BapiString, CTrimSkipsLeadingBlanksOnly)
{
    CBapiString s;
    s.CTrim("  ab  ", 6);
    EXPECT_STREQ(s.Cstr(), "ab  ");
    EXPECT_EQ(s.GetLength(), 4);

    // n bounds the characters read: an unterminated field is safe.
    const char field[4] = {' ', 'x', 'y', 'z'};
    // The limit counts the skipped blanks as well: three characters are read, one blank and then
    // "xy".
    s.CTrim(field, 3);
    EXPECT_STREQ(s.Cstr(), "xy");

    // Empty input or a limit of 0 leaves the old text alone, whereas input made up of blanks
    // empties it.
    s.CTrim("", 3);
    EXPECT_STREQ(s.Cstr(), "xy");
    s.CTrim("abc", 0);
    EXPECT_STREQ(s.Cstr(), "xy");
    s.CTrim("    ", 4);
    EXPECT_STREQ(s.Cstr(), "");
    EXPECT_EQ(AssertText([&] { s.CTrim(NULL, 3); }), "WQF_ASSERT(pCh != NULL);");
}

TEST(BapiString, GetSubStr)
{
    CBapiString src("hello");
    CBapiString s;
    s.GetSubStr(src, 1, 3);
    EXPECT_STREQ(s.Cstr(), "ell");
    EXPECT_EQ(s.GetLength(), 3);
    s.GetSubStr(src, 3, 100);
    EXPECT_STREQ(s.Cstr(), "lo");

    CBapiString atEnd;
    // A start equal to the length gives empty text in a real buffer, and a start of 6 empties the
    // target. A count of 0 or a start of 0x7FFFFFFF leaves the target as it was.
    atEnd.GetSubStr(src, 5, 3);
    ASSERT_NE(atEnd.Cstr(), nullptr);
    EXPECT_STREQ(atEnd.Cstr(), "");

    CBapiString beyond("xyz");
    beyond.GetSubStr(src, 6, 3);
    EXPECT_EQ(beyond.IsEmpty(), 1);
    EXPECT_STREQ(beyond.Cstr(), "");

    CBapiString unchanged("keep");
    unchanged.GetSubStr(src, 1, 0);
    EXPECT_STREQ(unchanged.Cstr(), "keep");
    unchanged.GetSubStr(src, 0x7FFFFFFF, 1);
    EXPECT_STREQ(unchanged.Cstr(), "keep");

    CBapiString self("abcdef");
    // Source and target are the same object, so the wanted part must survive the rewriting of the
    // buffer.
    self.GetSubStr(self, 2, 3);
    EXPECT_STREQ(self.Cstr(), "cde");
}

TEST(BapiString, CopyLeavesTheLength)
{
    CBapiString s;
    // The arguments are source, count and target offset. The text becomes "ab", yet IsEmpty still
    // answers 1 because the length stays 0.
    s.Copy("abc", 2, 0);
    EXPECT_STREQ(s.Cstr(), "ab");
    EXPECT_EQ(s.IsEmpty(), 1);

    CBapiString t("hello");
    // The count of 10 stops at the end of the source. Writing at offset 3 gives six characters
    // while GetLength still says 5.
    t.Copy("XYZ", 10, 3);
    EXPECT_STREQ(t.Cstr(), "helXYZ");
    EXPECT_EQ(t.GetLength(), 5);

    CBapiString u("keep");
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    // A negative count is refused with an error block in the trace, and the text stays as it was.
    u.Copy("abc", -1, 0);
    EXPECT_STREQ(u.Cstr(), "keep");
    std::string text = trace.Take();
    EXPECT_EQ(text.compare(0, 2, "\n\n"), 0) << text;
    EXPECT_TRUE(vxtest::HasErrorBlock(text, "CBapiString::Copy", "Invalid value of parameter cLength")) << text;
    u.Copy("abc", 3, -2);
    EXPECT_STREQ(u.Cstr(), "keep");
    EXPECT_EQ(AssertText([&] { u.Copy(NULL, 3, 0); }), "WQF_ASSERT(cString != NULL);");
}

TEST(BapiString, OwnTextSurvivesTheGrowth)
{
    // The source lies in the buffer that growing releases.
    CBapiString s("abc");
    // The result needs seven bytes where "abc" took four, so the buffer grows while it is still
    // being read.
    s.Copy(s.Cstr(), 3, 3);
    EXPECT_STREQ(s.Cstr(), "abcabc");

    CBapiString t("  xy");
    // The limit of 10 exceeds the text, so reading must stop at the terminator.
    t.CTrim(t.Cstr(), 10);
    EXPECT_STREQ(t.Cstr(), "xy");
    EXPECT_EQ(t.GetLength(), 2);
}

}  // namespace
