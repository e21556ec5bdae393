// The list interpreter of temporary reports: what a program lists, and which programs it refuses.
#include <vxsandbox/list_program.h>

#include <gtest/gtest.h>

namespace vxsandbox {
namespace {

// A fixed instant instead of the clock lets the test of SY-DATUM and SY-UZEIT compare exact text.
ListProgramContext Context() {
  // 2024-05-06 07:08:09 UTC
  return {"DEMO", "SBX", std::chrono::system_clock::time_point(std::chrono::seconds(1714979289))};
}

TEST(ListProgram, ListsLiteralsChainsSkipsAndRules) {
  ListProgramResult r = RunListProgram({"REPORT ztest NO STANDARD PAGE HEADING.", "* a comment line",
                                        "WRITE: 'Hello', 'World'. \" the rest is a comment", "write / 'It''s'.",
                                        "SKIP 2.", "ULINE.", "NEW-LINE.", "WRITE", "  `x`."},
                                       Context());
  ASSERT_EQ(r.error, "");
  // The chained WRITE puts its two literals on one line with a blank between; the slash starts a
  // new line and the doubled quote becomes one. SKIP 2 gives the two empty lines, and ULINE
  // without LINE-SIZE is 80 wide. NEW-LINE before the last WRITE adds no empty line of its own.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"Hello World", "It's", "", "", std::string(80, '-'), "x"}));
}

TEST(ListProgram, SystemFieldsInTheirOutputLengths) {
  ListProgramResult r =
      RunListProgram({"WRITE sy-datum. WRITE SY-UZEIT.", "WRITE / sy-uname. WRITE sy-sysid. WRITE '|'."}, Context());
  ASSERT_EQ(r.error, "");
  // SY-UNAME is padded to 12 and SY-SYSID to 8, each followed by the one blank that separates
  // outputs, so 9 blanks follow DEMO and 6 follow SBX. The closing bar makes the padding of the
  // last field visible.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"06.05.2024 07:08:09", "DEMO         SBX      |"}));
}

TEST(ListProgram, LineSizeWrapsAndCuts) {
  ListProgramResult r =
      RunListProgram({"REPORT z LINE-SIZE 10.", "WRITE: 'abcdef', 'ghij', 'klmnopqrstuvw'.", "ULINE."}, Context());
  ASSERT_EQ(r.error, "");
  // With 10 columns, 'abcdef' and 'ghij' would need 6 + 1 + 4 = 11, so the second moves to a new
  // line. The 13 characters of the third literal are cut to 10 and the rest is dropped, not
  // carried over.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"abcdef", "ghij", "klmnopqrst", "----------"}));
}

TEST(ListProgram, RefusesWhatIsOutsideTheSubsetNamingTheLine) {
  struct Case {
    std::vector<std::string> source;
    const char* error;
  } cases[] = {
      {{"REPORT z.", "WRITE 'before'.", "DATA x TYPE i."}, "Line 3: DATA not supported"},
      {{"CALL 'SYSTEM' ID 'COMMAND' FIELD 'ls'."}, "Line 1: CALL not supported"},
      {{"WRITE", "  'a'.", "SELECT * FROM t000."}, "Line 3: SELECT not supported"},
      {{"WRITE 'open"}, "Line 1: literal not closed on its line"},
      {{"WRITE 'a'"}, "Line 1: statement not closed by a period"},
      {{"WRITE x."}, "Line 1: WRITE of X not supported"},
      {{"WRITE 'a' 'b'."}, "Line 1: WRITE takes one literal or field"},
      {{"WRITE: 'a',, 'b'."}, "Line 1: WRITE needs a literal or field"},
      {{"SKIP 1001."}, "Line 1: SKIP takes a number from 1 to 1000"},
      {{"REPORT z LINE-SIZE 300."}, "Line 1: LINE-SIZE is 1 to 255"},
      {{"REPORT z MESSAGE-ID zz."}, "Line 1: REPORT addition MESSAGE-ID not supported"},
      {{"ULINE AT /5(10)."}, "Line 1: ULINE takes no additions here"},
      {{"WRITE 'x'.", "A_STATEMENT_WITH_A_VERY_LONG_KEYWORD_THAT_GOES_ON_AND_ON."},
       "Line 2: A_STATEMENT_WITH_A_VERY_LONG_KEYWORD_THAT_"},
  };
  for (const Case& k : cases) {
    ListProgramResult r = RunListProgram(k.source, Context());
    EXPECT_EQ(r.error, k.error) << k.source.back();
    EXPECT_LE(r.error.size(), 50u);
    // The first and last cases run a good WRITE before the refused statement, so lines already
    // produced must be discarded too.
    EXPECT_TRUE(r.lines.empty()) << "a refused program lists nothing";
  }
}

TEST(ListProgram, ListLengthIsBounded) {
  std::vector<std::string> source(101, "SKIP 1000.");
  ListProgramResult r = RunListProgram(source, Context());
  EXPECT_EQ(r.error, "Line 101: list longer than 100000 lines");
  EXPECT_TRUE(r.lines.empty());
}

}  // namespace
}  // namespace vxsandbox
