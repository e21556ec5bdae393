// Reading repository tables: selections, field layout, skipping and counting, refusals.
#include <vxsandbox/table_query.h>

#include <ostream>
#include <string>
#include <vector>

#include "temp_dir.h"

#include <gtest/gtest.h>

namespace vxsandbox {
namespace {

const Repository& Shipped() {
  static std::unique_ptr<Repository> repo = Repository::Load(SourceSandbox() / "repository");
  return *repo;
}

std::vector<std::string> OrderIds(const std::vector<std::string>& options) {
  ReadTableRequest r;
  r.table = "ZVX_ORDERS";
  r.fields = {"ORDER_ID"};
  r.options = options;
  std::vector<std::string> ids;
  for (const std::string& row : ReadTable(Shipped(), r).rows) ids.push_back(std::to_string(std::stoi(row)));
  return ids;
}

struct SelectCase {
  std::vector<std::string> options;
  std::vector<std::string> ids;
};

// Shows the selection in test listings instead of dumping its bytes.
void PrintTo(const SelectCase& c, std::ostream* os) {
  for (const std::string& line : c.options) *os << line << ' ';
}

class Selections : public ::testing::TestWithParam<SelectCase> {};

TEST_P(Selections, SelectTheExpectedRows) { EXPECT_EQ(OrderIds(GetParam().options), GetParam().ids); }

using V = std::vector<std::string>;
INSTANTIATE_TEST_SUITE_P(
    Cases, Selections,
    ::testing::Values(SelectCase{{}, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
                      SelectCase{{"STATUS = 'O'"}, {"3", "4", "7", "9"}},
                      SelectCase{{"status eq 'O' and country = 'US'"}, {"3", "9"}},
                      SelectCase{{"COUNTRY = 'AT' OR COUNTRY = 'JP'"}, {"1", "5", "7"}},
                      SelectCase{{"COUNTRY <> 'EUR'", "AND CURRENCY <> 'EUR'"}, {"3", "5", "9"}},
                      SelectCase{{"AMOUNT > '1000'"}, {"1", "4", "5", "8", "9"}}, SelectCase{{"AMOUNT < '0'"}, {"6"}},
                      SelectCase{{"AMOUNT >= '5400' AND AMOUNT <= '15800.00'"}, {"4", "9"}},
                      SelectCase{{"QUANTITY GT '20'"}, {"4", "8", "9"}},
                      SelectCase{{"ORDER_ID = '4'"}, {"4"}},  // NUM compares with leading zeros
                      SelectCase{{"ORDER_DATE >= '20240401' AND ORDER_DATE < '20240501'"}, {"7", "8"}},
                      SelectCase{{"ORDER_TIME < '090000'"}, {"3", "9"}}, SelectCase{{"CUSTOMER LIKE 'A%'"}, {"1", "7"}},
                      SelectCase{{"CUSTOMER LIKE '%Co%'"}, {"3"}}, SelectCase{{"CUSTOMER LIKE '_elta%'"}, {"4"}},
                      SelectCase{{"CUSTOMER NOT LIKE '%s'"}, {"3", "8", "9"}},
                      SelectCase{{"CUSTOMER = 'O''Neill & Sons'"}, {"10"}},
                      SelectCase{{"NOT ( STATUS = 'S' OR STATUS = 'C' )"}, {"3", "4", "7", "9"}},
                      SelectCase{{"(COUNTRY = 'US' OR COUNTRY = 'DE') AND STATUS = 'O' AND AMOUNT > '100'"},
                                 {"4", "9"}},
                      SelectCase{{"STATUS = 'S' OR COUNTRY = 'US' AND AMOUNT < '100'"}, {"1", "2", "3", "8", "10"}},
                      SelectCase{{"CUSTOMER = 'Nobody'"}, {}}));

class BadSelections : public ::testing::TestWithParam<std::pair<std::vector<std::string>, std::string>> {};

TEST_P(BadSelections, AreRefusedWithTheReason) {
  try {
    OrderIds(GetParam().first);
    FAIL() << "accepted";
  } catch (const ReadTableError& e) {
    EXPECT_EQ(e.exception(), "OPTION_NOT_VALID");
    EXPECT_EQ(std::string(e.what()), GetParam().second);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSelections,
    ::testing::Values(
        std::make_pair(V{"PRICE = '1'"}, "selection line 1: the table ZVX_ORDERS has no field PRICE"),
        std::make_pair(V{"STATUS = O"}, "selection line 1: a quoted literal is expected after the operator on STATUS"),
        std::make_pair(V{"STATUS = 'O"}, "selection line 1: a literal must end on its line"),
        std::make_pair(V{"STATUS = 'O' AND", "COUNTRY = 'US"}, "selection line 2: a literal must end on its line"),
        std::make_pair(V{"STATUS IN 'O'"}, "selection line 1: unknown operator \"IN\" after STATUS"),
        std::make_pair(V{"STATUS = 'O' COUNTRY = 'US'"}, "selection line 1: unexpected \"COUNTRY\""),
        std::make_pair(V{"STATUS = 'O'; DROP"}, "selection line 1: unexpected character ';'"),
        std::make_pair(V{"( STATUS = 'O'"}, "selection line 1: a \")\" is missing"),
        std::make_pair(V{"STATUS = 'O' AND"}, "selection line 1: a condition is missing"),
        std::make_pair(V{"AMOUNT LIKE '1%'"}, "selection line 1: LIKE needs a character field, and AMOUNT is not one"),
        std::make_pair(V{"AMOUNT > 'lots'"}, "selection line 1: 'lots' is not a decimal number for AMOUNT"),
        // Number literals follow the field's own type: no nan, hex or exponent in a packed field,
        // no more decimals than it holds, no fraction in an integer.
        std::make_pair(V{"AMOUNT = 'nan'"}, "selection line 1: 'nan' is not a decimal number for AMOUNT"),
        std::make_pair(V{"AMOUNT > '0x10'"}, "selection line 1: '0x10' is not a decimal number for AMOUNT"),
        std::make_pair(V{"AMOUNT > '1e3'"}, "selection line 1: '1e3' is not a decimal number for AMOUNT"),
        std::make_pair(V{"AMOUNT > '1.005'"}, "selection line 1: '1.005' has more than 2 decimals for AMOUNT"),
        std::make_pair(V{"QUANTITY > '2.5'"}, "selection line 1: '2.5' is not a whole number for QUANTITY"),
        std::make_pair(V{"ORDER_DATE = '2024-01-05'"},
                       "selection line 1: '2024-01-05' is not a date YYYYMMDD for ORDER_DATE"),
        std::make_pair(V{"'O' = STATUS"}, "selection line 1: a field name is expected, not \"O\"")));

TEST(Selection, NestingUpToTheDocumentedLimit) {
  const auto nested = [](int depth) { return std::string(depth, '(') + "STATUS = 'O'" + std::string(depth, ')'); };
  EXPECT_EQ(OrderIds({nested(64)}), (V{"3", "4", "7", "9"}));
  EXPECT_EQ(OrderIds({std::string(63, '(') + "NOT STATUS <> 'O'" + std::string(63, ')')}), (V{"3", "4", "7", "9"}));
  EXPECT_THROW(OrderIds({nested(65)}), ReadTableError);
  EXPECT_THROW(OrderIds({nested(100000)}), ReadTableError);
}

TEST(Selection, PackedNumbersCompareExactly) {
  // 19 digits: beyond what a double holds, so neighbours must still differ.
  const Structure s("ZBIG", "", {DictField{"BIG", AbapType::kPacked, 10, 2, ""}});
  const struct {
    const char* condition;
    const char* value;
    bool matches;
  } cases[] = {
      {"BIG = '12345678901234567.02'", "12345678901234567.01", false},
      {"BIG < '12345678901234567.02'", "12345678901234567.01", true},
      {"BIG = '12345678901234567.1'", "12345678901234567.10", true},
      {"BIG = '-0'", "", true},
      {"BIG > '-1.5'", "-1.25", true},
      {"BIG < '-1.5'", "-10", true},
      {"BIG = '007'", "7.00", true},
  };
  for (const auto& c : cases) {
    const Selection selection = Selection::Parse({c.condition}, s);
    EXPECT_EQ(selection.Matches({c.value}), c.matches) << c.condition << " on " << c.value;
  }
}

TEST(Selection, LongChainsOfConditionsAreNotNested) {
  // A caller may send any number of OPTIONS lines; a chain of them must not recurse per term.
  V ands(200000, "ORDER_ID <> '99' AND");
  ands.push_back("STATUS = 'O'");
  EXPECT_EQ(OrderIds(ands), (V{"3", "4", "7", "9"}));
  V ors(200000, "ORDER_ID = '99' OR");
  ors.push_back("ORDER_ID = '4'");
  EXPECT_EQ(OrderIds(ors), V{"4"});
}

TEST(ReadTable, FieldsAndDelimiterGiveTheRowLayout) {
  ReadTableRequest r;
  r.table = "ZVX_ORDERS";
  r.fields = {"ORDER_ID", "AMOUNT", "ORDER_DATE", "QUANTITY", "CUSTOMER"};
  r.delimiter = "|";
  r.options = {"ORDER_ID = '6' OR ORDER_ID = '5'"};
  ReadTableResult res = ReadTable(Shipped(), r);
  ASSERT_EQ(res.fields.size(), 5u);
  struct {
    const char* name;
    unsigned offset, length;
    char type;
  } expected[] = {{"ORDER_ID", 0, 10, 'N'},
                  {"AMOUNT", 11, 17, 'P'},
                  {"ORDER_DATE", 29, 8, 'D'},
                  {"QUANTITY", 38, 11, 'I'},
                  {"CUSTOMER", 50, 30, 'C'}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(res.fields[i].name, expected[i].name);
    EXPECT_EQ(res.fields[i].offset, expected[i].offset) << expected[i].name;
    EXPECT_EQ(res.fields[i].length, expected[i].length) << expected[i].name;
    EXPECT_EQ(res.fields[i].type, expected[i].type) << expected[i].name;
  }
  EXPECT_EQ(res.fields[1].text, "Net amount");
  ASSERT_EQ(res.rows.size(), 2u);
  EXPECT_EQ(res.rows[0], "0000000005|        480000.00|20240302|          8|Edo Electronics               ");
  EXPECT_EQ(res.rows[1], "0000000006|           -45.20|20240318|          0|Fjord Fisheries               ");
}

TEST(ReadTable, IntegersWrittenWithLeadingZerosKeepTheirWidth) {
  TempDir dir;
  dir.Write("tables/t.json", R"({"tables": [{"name": "ZT", "fields": [
      {"name": "I4", "type": "I"}, {"name": "I2", "type": "s"}, {"name": "I1", "type": "b"}],
      "rows": [{"I4": "000000000000000042", "I2": "-0005", "I1": "007"}, {"I4": "-0"}]}]})");
  auto repo = Repository::Load(dir.path());
  ReadTableRequest r;
  r.table = "ZT";
  r.delimiter = "|";
  EXPECT_EQ(ReadTable(*repo, r).rows, (V{"         42|    -5|  7", "          0|     0|  0"}));
}

// Floating-point values are checked on loading, compared in selections and written in scientific
// form, all with a decimal point whatever the process locale (this program runs again in de_DE).
TEST(ReadTable, FloatsAreReadAndWrittenWithADecimalPoint) {
  TempDir dir;
  dir.Write("tables/t.json", R"({"tables": [{"name": "ZF", "fields": [{"name": "F", "type": "F"}],
      "rows": [{"F": "1.5"}, {"F": "-2.5e-3"}, {"F": "inf"}]}]})");
  auto repo = Repository::Load(dir.path());
  ReadTableRequest r;
  r.table = "ZF";
  const std::string kOneAndAHalf = "  1.5000000000000000E+00", kInfinity = std::string(21, ' ') + "INF";
  EXPECT_EQ(ReadTable(*repo, r).rows, (V{kOneAndAHalf, " -2.5000000000000001E-03", kInfinity}));
  r.options = {"F > '1.25'"};
  EXPECT_EQ(ReadTable(*repo, r).rows, (V{kOneAndAHalf, kInfinity}));

  dir.Write("tables/t.json", R"({"tables": [{"name": "ZF", "fields": [{"name": "F", "type": "F"}],
      "rows": [{"F": "1,5"}]}]})");
  try {
    Repository::Load(dir.path());
    ADD_FAILURE() << "a comma was taken for a decimal point";
  } catch (const LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("is not a number"), std::string::npos) << e.what();
  }
}

TEST(ReadTable, SkipCountAndNoData) {
  ReadTableRequest r;
  r.table = "ZVX_ORDERS";
  r.fields = {"ORDER_ID"};
  r.rowSkips = 2;
  r.rowCount = 3;
  ReadTableResult res = ReadTable(Shipped(), r);
  EXPECT_EQ(res.rows, (V{"0000000003", "0000000004", "0000000005"}));
  r.rowSkips = 9;
  EXPECT_EQ(ReadTable(Shipped(), r).rows, (V{"0000000010"}));
  r.rowSkips = 50;
  EXPECT_TRUE(ReadTable(Shipped(), r).rows.empty());
  r.rowSkips = -1;  // read as none
  r.rowCount = 0;   // every row
  EXPECT_EQ(ReadTable(Shipped(), r).rows.size(), 10u);
  r.noData = true;
  res = ReadTable(Shipped(), r);
  EXPECT_TRUE(res.rows.empty());
  EXPECT_EQ(res.fields.size(), 1u);
}

TEST(ReadTable, AllFieldsWhenNoneRequested) {
  ReadTableRequest r;
  r.table = "T000";
  ReadTableResult res = ReadTable(Shipped(), r);
  ASSERT_EQ(res.fields.size(), 6u);
  EXPECT_EQ(res.rows.size(), 3u);
  EXPECT_EQ(res.rows[1].substr(0, 28), "001Sandbox client" + std::string(11, ' '));
  EXPECT_EQ(res.rows[1].size(), 3u + 25 + 25 + 5 + 1 + 8);
}

TEST(ReadTable, Refusals) {
  struct Case {
    const char* table;
    V fields;
    const char* exception;
    const char* message;
  } cases[] = {
      {"NOPE", {}, "TABLE_NOT_AVAILABLE", "Table NOPE is not available"},
      {"T000", {"MANDT", "NOPE"}, "FIELD_NOT_VALID", "Table T000 has no field NOPE"},
      {"ZVX_NOTES", {}, "DATA_BUFFER_EXCEEDED", "The selected fields of ZVX_NOTES need 564 characters, more than 512"},
  };
  for (const Case& c : cases) {
    ReadTableRequest r;
    r.table = c.table;
    r.fields = c.fields;
    try {
      ReadTable(Shipped(), r);
      ADD_FAILURE() << c.table;
    } catch (const ReadTableError& e) {
      EXPECT_EQ(e.exception(), c.exception);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // The same wide table fits when fewer fields are asked for.
  ReadTableRequest r;
  r.table = "ZVX_NOTES";
  r.fields = {"NOTE_ID", "TITLE", "BODY1"};
  EXPECT_EQ(ReadTable(Shipped(), r).rows.size(), 2u);
}

}  // namespace
}  // namespace vxsandbox
