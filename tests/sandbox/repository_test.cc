// The repository loader: the shipped data, layouts in both forms, and the problems reported
// for bad files.
#include <vxsandbox/repository.h>

#include <ostream>

#include "temp_dir.h"

#include <gtest/gtest.h>

namespace vxsandbox {
namespace {

// Loads the shipped repository on the first call and keeps it for the whole test run, so the tests
// share one instance and must treat it as read-only. Load throws on bad data, so a fault in the
// shipped files shows up as an exception in whichever test calls this first; the static then stays
// unset and the next call tries the load again.
const Repository& Shipped() {
  static std::unique_ptr<Repository> repo = Repository::Load(SourceSandbox() / "repository");
  return *repo;
}

// Checks one record in both forms, plain with one byte per character and wide with two. Only
// character fields double. ROW is an integer, so it keeps its four bytes but moves, because the
// text before it grows.
TEST(ShippedRepository, ReturnStructureLaysOutInBothForms) {
  const Structure* s = Shipped().FindStructure("BAPIRET2");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->fields().size(), 14u);
  const RecordForm& plain = s->form(false);
  EXPECT_EQ(plain.length, 548u);
  EXPECT_EQ(plain.fields[11].offset, 504u);  // ROW, aligned on 4
  // The last field ends exactly at the record length, so no padding follows it.
  EXPECT_EQ(plain.fields[13].offset + plain.fields[13].length, 548u);
  const RecordForm& wide = s->form(true);
  EXPECT_EQ(wide.fields[1].length, 40u);  // ID: two bytes per character
  EXPECT_EQ(wide.fields[11].length, 4u);  // ROW keeps four bytes
  // From here the wide length can be checked by hand. ROW ends at 1004 + 4 = 1008, and the 40
  // bytes behind it in the plain form (508 to 548) double to 80, which gives 1088.
  EXPECT_EQ(wide.fields[11].offset, 1004u);
  EXPECT_EQ(wide.length, 1088u);
  // The layout that handlers work with has the plain length, not the wide one.
  EXPECT_EQ(s->layout()->length(), 548u);
}

// The record form and the handler layout disagree on purpose about this field. The form keeps the
// full reserved room so that the bytes on the wire match, while the layout offers a four-byte
// integer at the start of that room.
TEST(ShippedRepository, WideIntegerKeepsItsRoomButHandlersSeeFourBytes) {
  // COORDINATES reserves ten bytes, which makes the record 20 bytes long.
  const Structure* s = Shipped().FindStructure("MDX_AXIS_INFO");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->form(false).length, 20u);
  const rfc::Field* f = s->layout()->find("COORDINATES");
  ASSERT_NE(f, nullptr);
  // The reserved room runs from 8 to 18 inside the 20-byte record. Shrinking the record to fit the
  // four visible bytes would break the length checked above.
  EXPECT_EQ(f->offset, 8u);
  EXPECT_EQ(f->length, 4u);
}

// One table parameter can have a different row structure depending on the release. The cases pin
// the switch at 740: 731 still gets 352 bytes, 740 and later get 1272. An empty release counts as
// 0 and so gets the older structure.
TEST(ShippedRepository, ValuesModuleFollowsTheRelease) {
  const FunctionModule* fm = Shipped().FindFunction("RSZ_X_VALUES_GET");
  ASSERT_NE(fm, nullptr);
  auto p = std::find_if(fm->params.begin(), fm->params.end(), [](const ParamDef& d) { return d.name == "E_T_VALUES"; });
  // Stops the test here if the parameter is missing, since p is dereferenced below.
  ASSERT_NE(p, fm->params.end());
  struct Case {
    const char* release;
    unsigned length;
  } cases[] = {{"", 352}, {"700", 352}, {"731", 352}, {"740", 1272}, {"750", 1272}, {"757", 1272}, {"1909", 1272}};
  // The comparison has to be on numbers. As text, "1909" sorts before "740" and would pick the
  // short structure; as the number 1909 it gets the long one.
  for (const Case& c : cases)
    EXPECT_EQ(p->StructureFor(ReleaseNumber(c.release))->form(false).length, c.length) << c.release;
}

// The link between group and module is held by name on both sides: the group lists the function
// and the function names its group. Both directions are checked because either could be wrong
// alone.
TEST(ShippedRepository, GroupsListTheirModules) {
  const FunctionGroup* g = Shipped().FindGroup("RFC_TOOLS");
  ASSERT_NE(g, nullptr);
  EXPECT_NE(std::find(g->functions.begin(), g->functions.end(), "RFC_READ_TABLE"), g->functions.end());
  EXPECT_EQ(Shipped().FindFunction("RFC_READ_TABLE")->group, "RFC_TOOLS");
}

// Leading blanks are skipped, reading stops at the first character that is not a digit, and text
// without leading digits gives 0. So "7.40" becomes 7, which ranks below 740; releases must be
// written without a dot.
TEST(ReleaseNumber, ReadsTheLeadingDigits) {
  EXPECT_EQ(ReleaseNumber("740"), 740);
  EXPECT_EQ(ReleaseNumber(" 752 SP03"), 752);
  EXPECT_EQ(ReleaseNumber("7.40"), 7);
  EXPECT_EQ(ReleaseNumber(""), 0);
  EXPECT_EQ(ReleaseNumber("abc"), 0);
}

// Wraps the text of one or more structure entries, separated by commas, into a complete structures
// file. The body is not checked, so a case can put faulty entries in it.
std::string Structures(const std::string& body) { return "{\"structures\": [" + body + "]}"; }

// One faulty file and the message it must cause. The text is a std::string because many cases
// assemble it at run time, while the other members point to literals.
struct BadCase {
  // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* name;
  // Path below the temporary folder. The cases put structures, tables, functions and answers each
  // in a folder of that name.
  const char* file;
  std::string text;
  const char* expected;  // a line of the error
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadRepository : public ::testing::TestWithParam<BadCase> {};

// Writes a valid base, adds the faulty file of the case and expects the load to fail with the
// case's message. The base gives the cases something real to clash with or refer to: the structure
// BASE and the function Z_BASE.
TEST_P(BadRepository, NamesFileEntryAndProblem) {
  TempDir dir;
  dir.Write("structures/base.json",
            Structures(R"({"name": "BASE", "fields": [{"name": "F", "type": "C", "length": 4}]})"));
  // Z_BASE has one parameter of each class: import, export, changing and tables. The answer cases
  // need all four to show which of them an answer may fill.
  dir.Write("functions/base.json", R"({"group": "BASE", "functions": [{"name": "Z_BASE", "parameters": [
      {"class": "import", "name": "P_IN", "abap": "C", "length": 4},
      {"class": "export", "name": "P_OUT", "abap": "N", "length": 4},
      {"class": "changing", "name": "P_CH", "abap": "C", "length": 4},
      {"class": "tables", "name": "T", "type": "BASE"}]}]})");
  // No case uses the path of a base file, so the base stays intact and is loaded together with the
  // faulty file.
  dir.Write(GetParam().file, GetParam().text);
  try {
    Repository::Load(dir.path());
    // FAIL records the failure and returns, so a load that wrongly succeeds cannot pass unnoticed.
    FAIL() << "loaded";
  } catch (const LoadError& e) {
    // Searches for the expected text inside the whole message, so other lines or a longer ending
    // do not matter.
    EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
  }
}

// The opening of a functions file, left unfinished inside the parameter list. A case appends its
// parameters and closes all brackets itself with ]}]}.
const std::string kFn = R"({"group": "G", "functions": [{"name": "Z_F", "parameters": [)";

// The expected texts lead from the file to the entry, then to the field, parameter or row, and end
// with the problem. Rows count from 1: in RowField the first row is fine and the error names row
// 2. In Decimals, a packed number of 2 bytes holds 2 * 2 - 1 = 3 digits, hence the limit 0 to 3.
// In Defined, the clash is reported at z.json and points back to base.json. AnswerChanging shows
// that a changing parameter is refused just like an import.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadRepository,
    ::testing::Values(
        BadCase{"Json", "structures/a.json", "{\"structures\": [", "structures/a.json: is not valid JSON"},
        BadCase{"Type", "structures/a.json",
                Structures(R"({"name": "S", "fields": [{"name": "F", "type": "Q", "length": 1}]})"),
                "structures/a.json: structure S, field F: unknown ABAP type \"Q\""},
        BadCase{"Length", "structures/a.json", Structures(R"({"name": "S", "fields": [{"name": "F", "type": "C"}]})"),
                "structures/a.json: structure S, field F: \"length\" is missing"},
        BadCase{"FixedLength", "structures/a.json",
                Structures(R"({"name": "S", "fields": [{"name": "F", "type": "D", "length": 10}]})"),
                "structures/a.json: structure S, field F: type D has length 8"},
        BadCase{
            "Twice", "structures/a.json",
            Structures(
                R"({"name": "S", "fields": [{"name": "F", "type": "C", "length": 1}, {"name": "F", "type": "C", "length": 1}]})"),
            "structures/a.json: structure S, field F: the name is used twice"},
        BadCase{"Defined", "structures/z.json",
                Structures(R"({"name": "BASE", "fields": [{"name": "F", "type": "C", "length": 1}]})"),
                "structures/z.json: structure BASE: is already defined in structures/base.json"},
        BadCase{"Misspelt", "structures/a.json", Structures(R"({"name": "S", "feilds": []})"),
                "structures/a.json: structure S: unknown member \"feilds\""},
        BadCase{"Name", "structures/a.json",
                Structures(R"({"name": "lower", "fields": [{"name": "F", "type": "C", "length": 1}]})"),
                "structures/a.json: structure lower: the name must be 1 to 30 characters"},
        BadCase{"Decimals", "structures/a.json",
                Structures(R"({"name": "S", "fields": [{"name": "F", "type": "P", "length": 2, "decimals": 4}]})"),
                "structures/a.json: structure S, field F: the decimals must be 0 to 3"},
        BadCase{
            "RowField", "tables/t.json",
            R"({"tables": [{"name": "ZT", "fields": [{"name": "K", "type": "N", "length": 3}], "rows": [{"K": "1"}, {"X": "2"}]}]})",
            "tables/t.json: table ZT, row 2: the table has no field X"},
        BadCase{
            "RowValue", "tables/t.json",
            R"({"tables": [{"name": "ZT", "fields": [{"name": "K", "type": "N", "length": 3}], "rows": [{"K": "12a"}]}]})",
            "tables/t.json: table ZT, row 1, field K: \"12a\" holds a character that is not a digit"},
        BadCase{
            "RowTooLong", "tables/t.json",
            R"({"tables": [{"name": "ZT", "fields": [{"name": "K", "type": "C", "length": 2}], "rows": [{"K": "abc"}]}]})",
            "tables/t.json: table ZT, row 1, field K: \"abc\" is longer than 2 characters"},
        BadCase{"UnknownType", "functions/f.json", kFn + R"({"class": "tables", "name": "T", "type": "NOPE"}]}]})",
                "functions/f.json: function Z_F, parameter T: the dictionary has no structure NOPE"},
        BadCase{"Class", "functions/f.json", kFn + R"({"class": "inport", "name": "P", "abap": "C", "length": 1}]}]})",
                "functions/f.json: function Z_F, parameter P: unknown class \"inport\""},
        BadCase{"TableScalar", "functions/f.json",
                kFn + R"({"class": "tables", "name": "T", "abap": "C", "length": 1}]}]})",
                "functions/f.json: function Z_F, parameter T: a table needs a dictionary \"type\""},
        BadCase{
            "ParamTwice", "functions/f.json",
            kFn + R"({"class": "import", "name": "P", "abap": "I"}, {"class": "export", "name": "P", "abap": "I"}]}]})",
            "functions/f.json: function Z_F, parameter P: the name is used twice"},
        BadCase{
            "Default", "functions/f.json",
            kFn + R"({"class": "import", "name": "P", "abap": "N", "length": 2, "default": "abc"}]}]})",
            "functions/f.json: function Z_F, parameter P: the default \"abc\" holds a character that is not a digit"},
        BadCase{"WideScalarInt", "functions/f.json",
                kFn + R"({"class": "import", "name": "P", "abap": "I", "length": 8}]}]})",
                "functions/f.json: function Z_F, parameter P: a scalar of type I has length 4"},
        BadCase{"Exception", "functions/f.json", kFn + R"({"class": "exception", "name": "E", "abap": "C"}]}]})",
                "functions/f.json: function Z_F, parameter E: an exception has no \"abap\""},
        BadCase{
            "Release", "functions/f.json",
            kFn +
                R"({"class": "tables", "name": "T", "type": "BASE", "release_types": [{"from": 740, "type": "NONE"}]}]}]})",
            "functions/f.json: function Z_F, parameter T, release type: the dictionary has no structure NONE"},
        BadCase{"AnswerFunction", "answers/a.json", R"({"answers": [{"function": "Z_NONE", "values": {}}]})",
                "answers/a.json: answer of Z_NONE: the repository has no function module Z_NONE"},
        BadCase{"AnswerImport", "answers/a.json", R"({"answers": [{"function": "Z_BASE", "values": {"P_IN": "x"}}]})",
                "answers/a.json: answer of Z_BASE, parameter P_IN: is not an export or table parameter of Z_BASE"},
        BadCase{"AnswerChanging", "answers/a.json", R"({"answers": [{"function": "Z_BASE", "values": {"P_CH": "x"}}]})",
                "answers/a.json: answer of Z_BASE, parameter P_CH: is not an export or table parameter of Z_BASE"},
        BadCase{"AnswerValue", "answers/a.json", R"({"answers": [{"function": "Z_BASE", "values": {"P_OUT": "12x"}}]})",
                "answers/a.json: answer of Z_BASE, parameter P_OUT: \"12x\" holds a character that is not a digit"},
        BadCase{"AnswerRow", "answers/a.json",
                R"({"answers": [{"function": "Z_BASE", "values": {"T": [{"G": "1"}]}}]})",
                "answers/a.json: answer of Z_BASE, parameter T, row 1: BASE has no field G"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// The loader goes on after a faulty entry. S1 has an unknown type and S2 has no fields, and both
// must be reported from a single load, so that a user can correct a file in one go.
TEST(BadRepositoryFolder, EveryProblemIsReported) {
  TempDir dir;
  dir.Write("structures/a.json", Structures(R"({"name": "S1", "fields": [{"name": "F", "type": "Q", "length": 1}]},
                                               {"name": "S2", "fields": []})"));
  try {
    Repository::Load(dir.path());
    FAIL() << "loaded";
  } catch (const LoadError& e) {
    // ASSERT rather than EXPECT, because the next line reads the second element.
    ASSERT_EQ(e.problems().size(), 2u) << e.what();
    // Compares the whole text, not a part of it, and by its index also the order: the problems
    // follow the entries in the file.
    EXPECT_EQ(e.problems()[1].ToString(), "structures/a.json: structure S2: has no fields");
  }
}

// The parent folder exists and only the child is absent. The search begins at the child's name
// because the path in front of it differs from run to run.
TEST(BadRepositoryFolder, MissingFolderIsNamed) {
  TempDir dir;
  try {
    Repository::Load(dir.path() / "nowhere");
    FAIL() << "loaded";
  } catch (const LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("nowhere: is not a folder"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vxsandbox
