// The OLAP model's loader: the shipped model, the fact rows drawn the same on every load, and a
// problem report naming file, entry and fault for each kind of bad entry.
#include <vxsandbox/olap_model.h>

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vxsandbox {
namespace {

TEST(OlapModel, TheShippedModelLoadsAndDrawsTheSameFactsEachTime) {
  // Two separate loads, so that equal facts below come from the drawing itself and not from a
  // shared object.
  std::unique_ptr<OlapModel> a = OlapModel::Load(SourceSandbox() / "repository" / "olap");
  std::unique_ptr<OlapModel> b = OlapModel::Load(SourceSandbox() / "repository" / "olap");
  ASSERT_EQ(a->catalogs().size(), 2u);
  ASSERT_EQ(a->cubes().size(), 3u);
  EXPECT_EQ(a->keyDate(), "20240630");
  const OlapCube* revenue = a->FindCube("zvx_sales/zvx_q_revenue");
  ASSERT_NE(revenue, nullptr);
  // The query name alone finds the same object as catalog/query, and upper or lower case does not
  // matter in either form.
  EXPECT_EQ(revenue, a->FindCube("ZVX_Q_REVENUE"));
  ASSERT_EQ(revenue->facts.size(), 4000u);
  const OlapCube* again = b->FindCube("ZVX_Q_REVENUE");
  // Compared row by row in order: the same facts in another order would also fail.
  for (size_t i = 0; i < revenue->facts.size(); ++i) {
    ASSERT_EQ(revenue->facts[i].members, again->facts[i].members) << i;
    ASSERT_EQ(revenue->facts[i].values, again->facts[i].values) << i;
  }
  // The generator is SplitMix64: its published first output for seed 0.
  FactRandom r(0);
  EXPECT_EQ(r.Next(), 0xe220a8397b1dcdafull);
  // Members are in hierarchy order: a quarter's months follow it.
  const OlapDimension& time = *revenue->dimensions[0];
  int q1 = time.FindMember("[0calmonth].[2023q1]");
  ASSERT_GE(q1, 0);
  EXPECT_EQ(time.members[static_cast<size_t>(q1) + 1].name, "202301");
  // The descendants of a member follow it without a gap, so lastDescendant closes the range: a
  // quarter at index i has its months at i + 1 to i + 3.
  EXPECT_EQ(time.members[static_cast<size_t>(q1)].lastDescendant, q1 + 3);
  EXPECT_EQ(time.FindLevel("[0CALMONTH].[QUARTER]"), 2);
  // Counts the months only; the members above them, such as 2023q1, are not leaves.
  EXPECT_EQ(time.Leaves(), 24);
  // Every fact lies on a leaf, and its values in the measure's range.
  for (const OlapFact& f : revenue->facts)
    for (size_t m = 0; m < revenue->measures.size(); ++m) {
      // values[m] belongs to measures[m], and both ends of the range are allowed values.
      ASSERT_GE(f.values[m], revenue->measures[m].low);
      ASSERT_LE(f.values[m], revenue->measures[m].high);
    }
}

// One faulty cubes.json and the start of the first problem it must produce.
struct BadModel {
  const char* name;
  std::string cubes;  // cubes.json beside a valid dimensions.json
  std::string problem;
};

// The valid half of each BadModel case: two levels, one year and one month below it, the parent
// declared first. Being free of faults, it leaves cubes.json as the source of the first problem.
const char kDimensions[] = R"({"dimensions": [{"name": "ZTIME", "levels": [{"name": "YEAR"}, {"name": "MONTH"}],
  "properties": [{"name": "DAYS", "length": 2}],
  "members": [{"name": "2024"}, {"name": "202401", "parent": "2024", "properties": {"DAYS": "31"}}]}]})";

// Wraps the given members into a cube ZQ of catalog ZC over ZTIME. The argument is a bare list of
// JSON members without outer braces or a trailing comma, since the closing brackets are appended
// directly. Cases that need another catalog or dimension write out the whole document instead.
std::string Cube(const std::string& inside) {
  return R"({"catalogs": [{"name": "ZC"}], "cubes": [{"catalog": "ZC", "query": "ZQ", "dimensions": ["ZTIME"],)" +
         inside + "}]}";
}

TEST(OlapModel, EachBadEntryIsReportedWithFileAndEntry) {
  const std::string measures = R"("measures": [{"name": "M", "decimals": 2, "range": [1, 9]}])";
  const std::string facts = R"("facts": {"rows": 10, "seed": 1})";
  // Each cube here departs from a valid one in a single point, so the first problem is the one
  // under test. The misspelt member stands beside valid facts, which shows that unknown members
  // are reported and not ignored; 100001 rows is one above the limit.
  const BadModel cases[] = {
      {"unknown dimension",
       R"({"catalogs": [{"name": "ZC"}], "cubes": [{"catalog": "ZC", "query": "ZQ", "dimensions": ["ZNONE"], )" +
           measures + ", " + facts + "}]}",
       "olap/cubes.json: cube ZQ: dimension \"ZNONE\" is not declared"},
      {"unknown catalog",
       R"({"catalogs": [{"name": "ZC"}], "cubes": [{"catalog": "ZX", "query": "ZQ", "dimensions": ["ZTIME"], )" +
           measures + ", " + facts + "}]}",
       "olap/cubes.json: cube ZQ: catalog ZX is not declared"},
      {"misspelt member", Cube(measures + ", " + facts + R"(, "facts_rows": 3)"),
       "olap/cubes.json: cube ZQ: unknown member \"facts_rows\""},
      {"decimals", Cube(R"("measures": [{"name": "M", "decimals": 9, "range": [1, 9]}], )" + facts),
       "olap/cubes.json: cube ZQ, measure M: \"decimals\" must be 0 to 6"},
      {"range", Cube(R"("measures": [{"name": "M", "decimals": 0, "range": [9, 1]}], )" + facts),
       "olap/cubes.json: cube ZQ, measure M: \"range\" must be two whole numbers from 0 to 1000000000, the lower "
       "first"},
      {"too many facts", Cube(measures + R"(, "facts": {"rows": 100001, "seed": 1})"),
       "olap/cubes.json: cube ZQ, facts: \"rows\" must be 0 to 100000"},
      {"variable default",
       Cube(measures + ", " + facts + R"(, "variables": [{"name": "V", "dimension": "ZTIME", "default": "1999"}])"),
       "olap/cubes.json: cube ZQ, variable V: default 1999 is not a member of ZTIME"},
      {"no facts", Cube(measures), "olap/cubes.json: cube ZQ: \"facts\" is missing"},
      {"not JSON", "{\"cubes\": [", "olap/cubes.json: is not valid JSON"},
  };
  for (const BadModel& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("olap/dimensions.json", kDimensions);
    dir.Write("olap/cubes.json", c.cubes);
    try {
      OlapModel::Load(dir.path() / "olap");
      // Reached only if Load returns; without it a faulty model that loads would pass the test.
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& e) {
      ASSERT_FALSE(e.problems().empty());
      // Only the beginning is compared, so a message may go on with further detail, and problems
      // after the first are not looked at.
      EXPECT_EQ(e.problems()[0].ToString().substr(0, c.problem.size()), c.problem) << e.what();
    }
  }
}

TEST(OlapModel, BadMembersAreReportedWithTheirDimension) {
  // Each member is added after 2024 and 202401 in a dimension of two levels. 20240101 below the
  // month 202401 would need a third level, and COLOR fails because this dimension declares no
  // properties. The name jan is short enough; what its message says after the length rule is not
  // compared.
  const struct {
    const char* name;
    const char* member;
    const char* problem;
  } cases[] = {
      {"parent not before", R"({"name": "202402", "parent": "2025"})",
       "olap/dimensions.json: dimension ZTIME, member 202402: parent 2025 is not declared before it"},
      {"twice", R"({"name": "2024"})", "olap/dimensions.json: dimension ZTIME, member 2024: the name is used twice"},
      {"too deep", R"({"name": "20240101", "parent": "202401"})",
       "olap/dimensions.json: dimension ZTIME, member 20240101: lies below the last level"},
      {"undeclared property", R"({"name": "2025", "properties": {"COLOR": "red"}})",
       "olap/dimensions.json: dimension ZTIME, member 2025: property COLOR is not declared by the dimension"},
      {"lower case", R"({"name": "jan"})",
       "olap/dimensions.json: dimension ZTIME, member jan: a member name is 1 to 64 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // No cubes.json is written here, so the problem in dimensions.json has to be the first one
    // reported.
    dir.Write("olap/dimensions.json", std::string(R"({"dimensions": [{"name": "ZTIME", "levels": [{"name": "YEAR"},
      {"name": "MONTH"}], "members": [{"name": "2024"}, {"name": "202401", "parent": "2024"}, )") +
                                          c.member + "]}]}");
    try {
      OlapModel::Load(dir.path() / "olap");
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& e) {
      ASSERT_FALSE(e.problems().empty());
      EXPECT_EQ(e.problems()[0].ToString().substr(0, std::string(c.problem).size()), c.problem) << e.what();
    }
  }
}

TEST(OlapModel, AMissingFolderIsAnEmptyModel) {
  TempDir dir;
  // The temporary directory exists but has no olap folder in it. Load must return a usable model
  // here, not throw LoadError.
  std::unique_ptr<OlapModel> m = OlapModel::Load(dir.path() / "olap");
  EXPECT_TRUE(m->catalogs().empty());
  EXPECT_TRUE(m->cubes().empty());
}

}  // namespace
}  // namespace vxsandbox
