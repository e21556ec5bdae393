// MDX datasets through the library against the sandbox: every cell checked against a sum computed
// here from the model's fact rows, paging against one request, every refusal in RETURN with its
// position, and datasets kept apart by session.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "olap_partner.h"

namespace {

using vxsandbox::OlapCube;
using vxsandbox::OlapDimension;
using vxtest::Bapi;

// It holds the bracketed cube name alone, so statements append it after FROM. Being a char array,
// it is wrapped in std::string wherever it would otherwise be added to a string literal.
constexpr char kRevenue[] = "[ZVX_SALES/ZVX_Q_REVENUE]";

// The type numbers of the two families of dataset modules.
struct Family {
    const char* name;
    // The constants below fill these fields by position, so the order here has to match theirs.
    // All four share one type, so a swap would still compile and call the wrong module.
    FunctionType create, axisInfo, axisData, cellData;
};
// This is the default family of Create and Read, so tests that name no family go through these
// modules.
const Family kBapi = {"BAPI_MDDATASET", BAPI_MDDATASET_CREATE_OBJECT, BAPI_MDDATASET_GET_AXIS_INFO,
                      BAPI_MDDATASET_GET_AXIS_DATA, BAPI_MDDATASET_GET_CELL_DATA};
// Both families share one engine and one set of datasets. The AXIS_INFO rows of RSR_MDX_GET_AXIS_INFO
// are 20 bytes: COORDINATES is an INT that reserves ten bytes, so the row ends in room after it.
const Family kRsr = {"RSR_MDX", RSR_MDX_CREATE_OBJECT, RSR_MDX_GET_AXIS_INFO, RSR_MDX_GET_AXIS_DATA,
                     RSR_MDX_GET_CELL_DATA};

// What a dataset holds, read back through the modules.
struct Grid {
    std::vector<long long> axisSizes;                           // by axis, the slicer not included
    // An axis without tuples still has an entry here, an empty one, so the index stays the same as
    // in axisSizes.
    std::vector<std::vector<std::vector<std::string>>> tuples;  // axis -> tuple -> member unique names
    // These are the member names of the single tuple on axis 999. CheckCells adds them to the
    // coordinates of each cell.
    std::vector<std::string> slicer;
    // The five vectors run in parallel, indexed by cell ordinal. They stay empty when some axis
    // has no tuples, because Read then asks for no cells.
    std::vector<std::string> values, formatted, status, currency, unit;
};

std::string Lower(std::string s)
{
    // The cast to unsigned char matters: std::tolower has undefined behaviour for a negative char
    // value, which a byte above 127 can be.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A test typically runs a statement with Create, reads the dataset back into a Grid with Read, and
// hands that to CheckCells. CheckCells takes only member names and cell texts from the dataset and
// computes the expected values from the model's fact rows, so the library's own sums are never
// used to check themselves. The helpers report through EXPECT because ASSERT needs a function that
// returns void.
class OlapDataset : public ::testing::Test {
protected:
    // Creates a dataset of the statement and returns its id; fails the test on a refusal.
    std::string Create(RFC_HANDLE h, const std::string& mdx, const Family& family = kBapi)
    {
        Bapi create(family.create, h);
        create.Command(mdx).Run();
        EXPECT_EQ("", create.ReturnType()) << create.ReturnMessage();
        return create.Export("DATASETID");
    }

    // Reads the tuples start to end, both included, of one axis. A tuple over several dimensions
    // arrives as several rows with the same TUPLE_ORDINAL, and these are gathered into one inner
    // vector in row order. The count is the size of the whole axis and serves only the range
    // check.
    std::vector<std::vector<std::string>> AxisTuples(RFC_HANDLE h, const Family& family, const std::string& id,
                                                     int axis, long long count, int start, int end)
    {
        Bapi data(family.axisData, h);
        data.Set("DATASETID", id).Set("AXIS", axis).Set("START_TUPLE", start).Set("END_TUPLE", end).Run();
        EXPECT_EQ("", data.ReturnType()) << data.ReturnMessage();
        // The end is inclusive, hence the + 1: tuples 7 to 13 need seven slots. The slots exist
        // before the rows are read, so a tuple without rows comes back as an empty vector.
        std::vector<std::vector<std::string>> tuples(static_cast<size_t>(end - start + 1));
        for (size_t i = 0; i < data.Rows("MNDTRY_PRPTYS"); ++i) {
            // TUPLE_ORDINAL counts from the start of the axis, not of the page. In a page that
            // starts at 7, ordinal 9 goes to slot 2.
            long long t = data.Number("MNDTRY_PRPTYS", i, "TUPLE_ORDINAL") - start;
            EXPECT_GE(t, 0);
            EXPECT_LT(t, count);
            tuples[static_cast<size_t>(t)].push_back(data.Cell("MNDTRY_PRPTYS", i, "MEM_UNAM"));
        }
        return tuples;
    }

    // Asks for the axes first, because their sizes give the tuple ranges and the number of cells
    // to request. Everything is then read in one request per axis and one for the cells.
    Grid Read(RFC_HANDLE h, const std::string& id, const Family& family = kBapi)
    {
        Grid g;
        Bapi info(family.axisInfo, h);
        info.Set("DATASETID", id).Run();
        EXPECT_EQ("", info.ReturnType()) << info.ReturnMessage();
        // The product of the axis sizes is the number of cells, so it starts at 1: axes of 8 and 3
        // tuples make 24 cells, with ordinals 0 to 23.
        long long cells = 1;
        for (size_t i = 0; i < info.Rows("AXIS_INFO"); ++i) {
            long long axis = info.Number("AXIS_INFO", i, "AXIS");
            long long count = info.Number("AXIS_INFO", i, "COORDINATES");
            // Axis 999 is the slicer. It is read as one tuple, 0 to 0, and left out of the product
            // and of axisSizes. AxisTuples returns one slot for that range even without rows, so
            // t[0] exists and is empty for a slicer without members.
            if (axis == 999) {
                std::vector<std::vector<std::string>> t = AxisTuples(h, family, id, 999, 1, 0, 0);
                g.slicer = t[0];
                continue;
            }
            g.axisSizes.push_back(count);
            cells *= count;
            // With a count of 0 the last tuple would be -1, before the first one, so the request
            // is skipped. The empty entry still has to be pushed to keep the axes in step.
            g.tuples.push_back(
                count == 0 ? std::vector<std::vector<std::string>>()
                           : AxisTuples(h, family, id, static_cast<int>(axis), count, 0, static_cast<int>(count - 1)));
        }
        // One axis without tuples makes the product 0. There are no cells to read then, and
        // END_CELL would become -1.
        if (cells == 0)
            return g;
        Bapi data(family.cellData, h);
        data.Set("DATASETID", id).Set("START_CELL", 0).Set("END_CELL", static_cast<int>(cells - 1)).Run();
        EXPECT_EQ("", data.ReturnType()) << data.ReturnMessage();
        EXPECT_EQ(static_cast<size_t>(cells), data.Rows("CELL_DATA"));
        for (size_t i = 0; i < data.Rows("CELL_DATA"); ++i) {
            // The rows must come in ordinal order without gaps. Only then is a position in the
            // vectors below also the cell ordinal, which CheckCells takes apart into tuples.
            EXPECT_EQ(static_cast<long long>(i), data.Number("CELL_DATA", i, "CELL_ORDINAL"));
            g.values.push_back(data.Cell("CELL_DATA", i, "VALUE"));
            g.formatted.push_back(data.Cell("CELL_DATA", i, "FORMATTED_VALUE"));
            g.status.push_back(data.Cell("CELL_DATA", i, "CELL_STATUS"));
            g.currency.push_back(data.Cell("CELL_DATA", i, "CURRENCY"));
            g.unit.push_back(data.Cell("CELL_DATA", i, "UNIT"));
        }
        return g;
    }

    // The member of a unique name, looked up by walking the cube's dimensions here.
    static std::pair<size_t, int> Locate(const OlapCube& cube, const std::string& unique)
    {
        // The result is the position of the dimension in the cube and the index of the member
        // within it. Names are compared without regard to case.
        for (size_t d = 0; d < cube.dimensions.size(); ++d)
            for (size_t m = 0; m < cube.dimensions[d]->members.size(); ++m)
                if (Lower(cube.dimensions[d]->members[m].uniqueName) == Lower(unique))
                    return {d, static_cast<int>(m)};
        // The failure is recorded but does not end the test. The pair returned afterwards is only
        // a placeholder to let the caller go on.
        ADD_FAILURE() << unique << " is not in the cube";
        return {0, 0};
    }

    // Climbs the parent links from the member until it meets the ancestor or a negative index,
    // which marks the top. The climb starts at the member itself, so a member lies under itself
    // and a leaf coordinate matches its own facts.
    static bool Under(const OlapDimension& dim, int ancestor, int member)
    {
        for (int m = member; m >= 0; m = dim.members[static_cast<size_t>(m)].parent)
            if (m == ancestor)
                return true;
        return false;
    }

    // The sum over the fact rows of the cell at these members, and whether any fact lies there.
    static std::pair<long long, bool> Expected(const OlapCube& cube, const std::vector<std::string>& members,
                                               size_t* measure)
    {
        // Holds the coordinates that restrict facts, as pairs of dimension and member index. The
        // measure is kept out because it selects a value within a fact, not the fact.
        std::vector<std::pair<size_t, int>> where;
        *measure = 0;
        for (const std::string& u : members) {
            std::pair<size_t, int> at = Locate(cube, u);
            // The measures are the last dimension of the cube, and the member index there is also
            // the index into a fact's values. A cell whose coordinates name no measure keeps the 0
            // set above, so it is checked against the first measure.
            if (at.first + 1 == cube.dimensions.size())
                *measure = static_cast<size_t>(at.second);
            else
                where.push_back(at);
        }
        long long sum = 0;
        // Tells a cell without facts from one whose facts add up to 0. The first must come back
        // empty, the second as a zero.
        bool any = false;
        for (const vxsandbox::OlapFact& f : cube.facts) {
            bool in = true;
            // A fact counts only if it lies under the coordinate in each dimension named. A
            // dimension that is not named restricts nothing, so its facts are summed over all its
            // members.
            for (const auto& [d, m] : where)
                in = in && Under(*cube.dimensions[d], m, f.members[d]);
            if (in) {
                sum += f.values[*measure];
                any = true;
            }
        }
        return {sum, any};
    }

    // Writes an integer that counts the smallest decimal unit as a decimal number, without digit
    // grouping. Plain(-1205, 2) has scale 100: 1205 / 100 gives 12, 1205 % 100 gives 5, padded to
    // 05, so the text is -12.05.
    static std::string Plain(long long value, int decimals)
    {
        long long scale = 1;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;
        // The sign is written separately, since the integer part alone would lose it: -5 with two
        // decimals has integer part 0 and must read -0.05.
        std::string text = (value < 0 ? "-" : "") + std::to_string(std::llabs(value) / scale);
        if (decimals > 0) {
            std::string fraction = std::to_string(std::llabs(value) % scale);
            // The remainder loses its leading zeros in to_string, so they are put back up to the
            // number of decimals.
            text += "." + std::string(static_cast<size_t>(decimals) - fraction.size(), '0') + fraction;
        }
        return text;
    }

    // Every cell against the facts; the number of cells that hold a value.
    static size_t CheckCells(const OlapCube& cube, const Grid& g)
    {
        size_t filled = 0;
        for (size_t c = 0; c < g.values.size(); ++c) {
            // The slicer applies to every cell, so its members are the first coordinates of each.
            std::vector<std::string> members = g.slicer;
            // Cell ordinals run along axis 0 fastest, so the tuple on each axis is found by
            // repeated division. With axes of 8 and 3 tuples, cell 13 gives 13 % 8 = 5 on axis 0
            // and 13 / 8 = 1 on axis 1. An empty axis cannot cause a division by zero here, as
            // there are then no values to loop over.
            size_t rest = c;
            for (size_t a = 0; a < g.tuples.size(); ++a) {
                const std::vector<std::string>& t = g.tuples[a][rest % g.tuples[a].size()];
                members.insert(members.end(), t.begin(), t.end());
                rest /= g.tuples[a].size();
            }
            size_t measure = 0;
            auto [sum, any] = Expected(cube, members, &measure);
            const vxsandbox::OlapMeasure& m = cube.measures[measure];
            // An empty cell has no value text and status E, while a filled one has an empty
            // status. NonEmptyDropsExactlyTheEmptyTuples uses that status to pick out the filled
            // rows.
            EXPECT_EQ(any ? Plain(sum, m.decimals) : "", g.values[c]) << "cell " << c;
            EXPECT_EQ(any ? "" : "E", g.status[c]) << "cell " << c;
            // Currency and unit belong to the measure, so they are expected on empty cells too.
            EXPECT_EQ(m.currency, g.currency[c]) << "cell " << c;
            EXPECT_EQ(m.unit, g.unit[c]) << "cell " << c;
            // Adding the bool counts 1 for a filled cell and 0 for an empty one.
            filled += any;
        }
        return filled;
    }

    // As a fixture member it is built anew for each test, so datasets left behind by one test
    // cannot use up the limit of another.
    vxtest::OlapSandbox m_sandbox;
};

// The cube field is the bare name used to find the cube in the model. It must be the cube that the
// statement names after FROM, or the cells would be checked against the wrong facts.
struct QueryCase {
    const char* name;
    const char* cube;
    const char* mdx;
    std::vector<long long> axisSizes;
};

TEST_F(OlapDataset, CellsAreTheSumsOfTheFactRows)
{
    // The sizes follow from the members. In the fourth case the 11 tuples are the top member,
    // three countries and seven cities. In the third, 8 is four materials by two measures. In the
    // last, the repeated tuple counts twice, since a set keeps its duplicates.
    const QueryCase cases[] = {
        {"one axis",
         "ZVX_Q_REVENUE",
         "SELECT [0CALMONTH].[YEAR].MEMBERS ON COLUMNS FROM [ZVX_SALES/ZVX_Q_REVENUE]",
         {2}},
        {"two axes",
         "ZVX_Q_REVENUE",
         "SELECT {[Measures].[REVENUE], [Measures].[QUANTITY], [Measures].[COST]} ON COLUMNS, "
         "[0CALMONTH].[2023].CHILDREN ON ROWS FROM [ZVX_SALES/ZVX_Q_REVENUE]",
         {3, 4}},
        {"crossjoin and slicer",
         "ZVX_Q_REVENUE",
         "SELECT CROSSJOIN({[0MATERIAL].[BIKES].CHILDREN, [0MATERIAL].[HELMET]}, {[Measures].[QUANTITY], "
         "[Measures].[COST]}) ON COLUMNS, [0COUNTRY].[COUNTRY].MEMBERS ON ROWS FROM [ZVX_SALES/ZVX_Q_REVENUE] "
         "WHERE ([0CALMONTH].[2024Q2], [0CUSTOMER].[RETAIL])",
         {8, 3}},
        {"slicer measure with decimals",
         "ZVX_Q_COSTS",
         "select [0country].members on 0, [0calmonth].[2024].children on 1 from [ZVX_Q_COSTS] "
         "where [Measures].[HEADCOUNT]",
         {11, 4}},
        {"three axes",
         "ZVX_Q_UNITS",
         "SELECT [Measures].MEMBERS ON AXIS(0), [0MATERIAL].[CATEGORY].MEMBERS ON AXIS(1), "
         "{[0CALMONTH].[2023], [0CALMONTH].[2024Q4]} ON AXIS(2) FROM [ZVX_SALES/ZVX_Q_UNITS]",
         {2, 3, 2}},
        {"a member twice and tuples",
         "ZVX_Q_REVENUE",
         "SELECT {([0COUNTRY].[DE], [Measures].[REVENUE]), ([0COUNTRY].[DE], [Measures].[REVENUE]), "
         "([0COUNTRY].[US], [Measures].[COST])} ON COLUMNS FROM [ZVX_SALES/ZVX_Q_REVENUE]",
         {3}},
    };
    RFC_HANDLE h = m_sandbox.Open();
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const OlapCube* cube = m_sandbox.model().FindCube(c.cube);
        ASSERT_NE(nullptr, cube);
        Grid g = Read(h, Create(h, c.mdx));
        EXPECT_EQ(c.axisSizes, g.axisSizes);
        // At least one cell must hold a value. Otherwise a result that is empty throughout,
        // matched by no facts, would pass without comparing a number.
        EXPECT_GT(CheckCells(*cube, g), 0u);
    }
}

TEST_F(OlapDataset, FormattedValuesGroupDigitsAndNameTheUnit)
{
    RFC_HANDLE h = m_sandbox.Open();
    const OlapCube& cube = *m_sandbox.model().FindCube("ZVX_Q_REVENUE");
    Grid g = Read(
        h, Create(h, std::string("SELECT {[Measures].[REVENUE], [Measures].[QUANTITY]} ON COLUMNS FROM ") + kRevenue));
    ASSERT_EQ(2u, g.values.size());
    // The statement has no slicer and names no other dimension, so both totals run over every fact
    // of the cube. Values 0 and 1 are REVENUE and QUANTITY.
    long long revenue = 0, quantity = 0;
    for (const vxsandbox::OlapFact& f : cube.facts) {
        revenue += f.values[0];
        quantity += f.values[1];
    }
    // Inserts commas from the right so that positions still to come do not shift. For 1234567, i
    // is 7 and the comma goes in at 4, then i is 4 and it goes in at 1, giving 1,234,567. Three
    // digits or fewer stay as they are.
    auto grouped = [](std::string digits) {
        for (size_t i = digits.size(); i > 3; i -= 3)
            digits.insert(i - 3, ",");
        return digits;
    };
    // The revenue total counts hundredths. Adding 100 to the remainder and dropping the first
    // digit keeps two places: 5 becomes 105 and then 05.
    EXPECT_EQ(grouped(std::to_string(revenue / 100)) + "." + Plain(revenue % 100 + 100, 0).substr(1) + " EUR",
              g.formatted[0]);
    EXPECT_EQ(grouped(std::to_string(quantity)) + " PC", g.formatted[1]);
    // Makes sure that the fixture's total is large enough to need a comma; with a small one the
    // grouping would go untested.
    EXPECT_NE(std::string::npos, g.formatted[0].find(','));
}

TEST_F(OlapDataset, NonEmptyDropsExactlyTheEmptyTuples)
{
    RFC_HANDLE h = m_sandbox.Open();
    const OlapCube& cube = *m_sandbox.model().FindCube("ZVX_Q_REVENUE");
    // Both statements share this text from the row set to the slicer, so they differ in nothing
    // but NON EMPTY.
    const std::string rows = "CROSSJOIN([0COUNTRY].[CITY].MEMBERS, [0CUSTOMER].[CUSTOMER].MEMBERS) ON ROWS FROM " +
        std::string(kRevenue) + " WHERE ([0CALMONTH].[202301], [0MATERIAL].[HELMET])";
    Grid full = Read(h, Create(h, "SELECT [Measures].[REVENUE] ON COLUMNS, " + rows));
    Grid nonEmpty = Read(h, Create(h, "SELECT [Measures].[REVENUE] ON COLUMNS, NON EMPTY " + rows));
    std::vector<std::vector<std::string>> kept;
    // There is a single column, so the cell ordinal equals the row number and status[r] belongs to
    // row r.
    for (size_t r = 0; r < full.tuples[1].size(); ++r)
        if (full.status[r].empty())
            kept.push_back(full.tuples[1][r]);
    // The fixture must supply both empty and filled rows; without either kind the comparison below
    // would prove nothing.
    ASSERT_LT(kept.size(), full.tuples[1].size()) << "the fixture needs empty rows";
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept, nonEmpty.tuples[1]);
    // With one column, each row that remains has exactly one cell, so the number of filled cells
    // must equal the number of rows.
    EXPECT_EQ(kept.size(), CheckCells(cube, nonEmpty));

    // SELECT_DATA with SUPPRESS_EMPTY_CELLS does the same for a statement without NON EMPTY.
    const std::string id = Create(h, "SELECT [Measures].[REVENUE] ON COLUMNS, " + rows);
    Bapi select(BAPI_MDDATASET_SELECT_DATA, h);
    // The call changes the dataset itself: reading the same id afterwards shows the shorter axis.
    select.Set("DATASETID", id).Set("SUPPRESS_EMPTY_CELLS", "X").Run();
    EXPECT_EQ("", select.ReturnType()) << select.ReturnMessage();
    EXPECT_EQ(kept, Read(h, id).tuples[1]);
}

TEST_F(OlapDataset, BothFamiliesOfModulesGiveTheSameDataset)
{
    RFC_HANDLE h = m_sandbox.Open();
    const std::string mdx = "SELECT CROSSJOIN([0MATERIAL].[CATEGORY].MEMBERS, [Measures].MEMBERS) ON COLUMNS, "
                            "[0CALMONTH].[QUARTER].MEMBERS ON ROWS FROM " +
        std::string(kRevenue);
    Grid bapi = Read(h, Create(h, mdx, kBapi), kBapi);
    Grid rsr = Read(h, Create(h, mdx, kRsr), kRsr);
    // Three categories by three measures on the columns, eight quarters on the rows.
    EXPECT_EQ((std::vector<long long>{9, 8}), bapi.axisSizes);
    EXPECT_EQ(bapi.axisSizes, rsr.axisSizes);
    EXPECT_EQ(bapi.tuples, rsr.tuples);
    EXPECT_EQ(bapi.values, rsr.values);
    EXPECT_EQ(bapi.formatted, rsr.formatted);
    // The comparisons above would also hold if both families were wrong in the same way. This ties
    // the result to the facts.
    CheckCells(*m_sandbox.model().FindCube("ZVX_Q_REVENUE"), rsr);
}

TEST_F(OlapDataset, PagesOfTuplesAndCellsAddUpToOneRequest)
{
    RFC_HANDLE h = m_sandbox.Open();
    const std::string id = Create(h,
                                  "SELECT CROSSJOIN([0MATERIAL].[PRODUCT].MEMBERS, [Measures].MEMBERS) ON COLUMNS, "
                                  "[0CALMONTH].MEMBERS ON ROWS FROM " +
                                      std::string(kRevenue));
    Grid whole = Read(h, id);
    // The 24 columns are eight products by three measures. The 35 rows are the top member, 2
    // years, 8 quarters and 24 months.
    ASSERT_EQ((std::vector<long long>{24, 35}), whole.axisSizes);
    // A page of 7 divides the 35 rows evenly, while one of 24 leaves a short last page of 11.
    for (int page : {1, 7, 24}) {
        SCOPED_TRACE("page of " + std::to_string(page));
        std::vector<std::vector<std::string>> tuples;
        // The end is held to the last tuple because AxisTuples makes a slot for each ordinal asked
        // for. With pages of 24 the second runs from 24 to min(48, 35) - 1 = 34; without the
        // limit, empty tuples would be appended.
        for (int start = 0; start < 35; start += page) {
            std::vector<std::vector<std::string>> part =
                AxisTuples(h, kBapi, id, 1, 35, start, std::min(start + page, 35) - 1);
            tuples.insert(tuples.end(), part.begin(), part.end());
        }
        EXPECT_EQ(whole.tuples[1], tuples);
        std::vector<std::string> values, formatted;
        // Pages of 13 and 91 cells begin in the middle of a row of 24. None of the page sizes
        // divides the 840 cells, so the last request reaches past the end and relies on the module
        // to cut it: with 312 cells it asks for 624 to 935 and gets cells up to 839.
        for (int start = 0; start < 24 * 35; start += page * 13) {
            Bapi cells(BAPI_MDDATASET_GET_CELL_DATA, h);
            cells.Set("DATASETID", id).Set("START_CELL", start).Set("END_CELL", start + page * 13 - 1).Run();
            ASSERT_EQ("", cells.ReturnType()) << cells.ReturnMessage();
            std::vector<std::string> v = cells.Column("CELL_DATA", "VALUE");
            values.insert(values.end(), v.begin(), v.end());
            std::vector<std::string> f = cells.Column("CELL_DATA", "FORMATTED_VALUE");
            formatted.insert(formatted.end(), f.begin(), f.end());
        }
        EXPECT_EQ(whole.values, values);
        EXPECT_EQ(whole.formatted, formatted);
    }
    // The drill state is read from the whole axis, so a page shows it as one request does.
    Bapi data(BAPI_MDDATASET_GET_AXIS_DATA, h);
    // The page begins at ordinal 1, so the tuple before it, the top member, lies outside the page.
    // The quarter that makes 2023 drilled down is the second tuple.
    data.Set("DATASETID", id).Set("AXIS", 1).Set("START_TUPLE", 1).Set("END_TUPLE", 2).Run();
    ASSERT_EQ(2u, data.Rows("MNDTRY_PRPTYS"));
    EXPECT_EQ("[0CALMONTH].[2023]", data.Cell("MNDTRY_PRPTYS", 0, "MEM_UNAM"));
    EXPECT_EQ("X", data.Cell("MNDTRY_PRPTYS", 0, "DRILLED_DOWN"));
    EXPECT_EQ("", data.Cell("MNDTRY_PRPTYS", 0, "PARENT_SAME_AS_PREV"));
    EXPECT_EQ(4, data.Number("MNDTRY_PRPTYS", 0, "CHILDREN"));
    EXPECT_EQ("[0CALMONTH].[YEAR]", data.Cell("MNDTRY_PRPTYS", 0, "LVL_UNAM"));
}

TEST_F(OlapDataset, FlatDataPagesShowTheCellsUnderTheirHeaders)
{
    RFC_HANDLE h = m_sandbox.Open();
    const std::string id = Create(h,
                                  "SELECT {[Measures].[REVENUE], [Measures].[COST]} ON COLUMNS, "
                                  "[0COUNTRY].[CITY].MEMBERS ON ROWS FROM " +
                                      std::string(kRevenue));
    Grid g = Read(h, id);
    ASSERT_EQ((std::vector<long long>{2, 7}), g.axisSizes);
    Bapi all(BAPI_MDDATASET_GET_FLAT_DATA, h);
    // A range of 0 to 0 asks for all rows. Flat rows count from 1, unlike tuples and cells, which
    // count from 0.
    all.Set("DATASETID", id).Set("START_ROW", 0).Set("END_ROW", 0).Run();
    ASSERT_EQ("", all.ReturnType()) << all.ReturnMessage();
    ASSERT_EQ(3u, all.Rows("HEADER"));
    EXPECT_EQ("Region", all.Cell("HEADER", 0, "DATA"));
    EXPECT_EQ("Revenue", all.Cell("HEADER", 1, "DATA"));
    EXPECT_EQ("Cost", all.Cell("HEADER", 2, "DATA"));
    // Seven rows of three columns: the caption of the city and the two measures.
    ASSERT_EQ(21u, all.Rows("DATA"));
    EXPECT_EQ("Berlin", all.Cell("DATA", 0, "DATA"));
    EXPECT_EQ("CHAR", all.Cell("DATA", 0, "VALUE_DATA_TYPE"));
    // Each flat row begins with a caption, so the values sit one place further on. For row 2 and c
    // 1 the flat index is 2 * 3 + 1 + 1 = 8, the grid index is 2 * 2 + 1 = 5, and ROW and COLUMN
    // are both 3.
    for (size_t row = 0; row < 7; ++row)
        for (size_t c = 0; c < 2; ++c) {
            EXPECT_EQ(g.values[row * 2 + c], all.Cell("DATA", row * 3 + 1 + c, "DATA")) << row << "," << c;
            EXPECT_EQ(static_cast<long long>(row + 1), all.Number("DATA", row * 3 + 1 + c, "ROW"));
            EXPECT_EQ(static_cast<long long>(c + 2), all.Number("DATA", row * 3 + 1 + c, "COLUMN"));
        }
    std::vector<std::string> paged;
    // The pages are rows 1 to 3, 4 to 6 and 7 to 9, so the last one reaches past the seven rows
    // and must return just the one that is left.
    for (int start = 1; start <= 7; start += 3) {
        Bapi page(BAPI_MDDATASET_GET_FLAT_DATA, h);
        page.Set("DATASETID", id).Set("START_ROW", start).Set("END_ROW", start + 2).Run();
        std::vector<std::string> part = page.Column("DATA", "DATA");
        paged.insert(paged.end(), part.begin(), part.end());
    }
    EXPECT_EQ(all.Column("DATA", "DATA"), paged);
    Bapi axes(BAPI_MDDATASET_GET_AXIS_INFO, h);
    axes.Set("DATASETID", id).Run();
    EXPECT_EQ((std::vector<std::string>{"CHAR", "DEC", "DEC"}), axes.Column("FLTCOLINFO", "DATA_TYPE"));
}

TEST_F(OlapDataset, FindsTuplesAndCellsByTheirMembers)
{
    RFC_HANDLE h = m_sandbox.Open();
    const std::string id =
        Create(h, "SELECT [Measures].MEMBERS ON COLUMNS, [0COUNTRY].MEMBERS ON ROWS FROM " + std::string(kRevenue));
    Bapi tuple(BAPI_MDDATASET_FIND_TUPLE, h);
    tuple.Set("DATASETID", id)
        .Set("AXIS", 1)
        .Set("START_ORDINAL", 0)
        .Row("MEMBERS", {{"MEM_UNAM", "[0COUNTRY].[LYON]"}});
    tuple.Run();
    EXPECT_EQ("", tuple.ReturnType()) << tuple.ReturnMessage();
    EXPECT_EQ("000007", tuple.Export("TUPLE"));  // All, DE, 3 cities, FR, PARIS, LYON
    Bapi cell(BAPI_MDDATASET_FIND_CELL, h);
    cell.Set("DATASETID", id).Set("START_CELL", "0");
    // One member for each axis fixes the cell. The ordinal is the row times the number of columns
    // plus the column, 7 * 3 + 2 = 23.
    cell.Row("MEMBERS", {{"MEM_UNAM", "[Measures].[COST]"}}).Row("MEMBERS", {{"MEM_UNAM", "[0COUNTRY].[LYON]"}}).Run();
    EXPECT_EQ("", cell.ReturnType()) << cell.ReturnMessage();
    EXPECT_EQ("000023", cell.Export("CELL"));  // COST is column 2 of 3, row 7
    // LYON is at ordinal 7, so a search that starts at 8 must miss it. This shows that
    // START_ORDINAL is respected and that the search does not wrap round.
    Bapi missing(BAPI_MDDATASET_FIND_TUPLE, h);
    missing.Set("DATASETID", id)
        .Set("AXIS", 1)
        .Set("START_ORDINAL", 8)
        .Row("MEMBERS", {{"MEM_UNAM", "[0COUNTRY].[LYON]"}});
    missing.Run();
    EXPECT_EQ("E", missing.ReturnType());
    EXPECT_EQ("007", missing.ReturnNumber());
}

// The statement and the message are std::string because many statements are joined from parts. In
// the table, number 001 goes with syntax errors and 002 with unknown names, clashing dimensions
// and results that are too large.
struct ErrorCase {
    const char* name;
    std::string mdx;
    const char* number;
    std::string message;
};

TEST_F(OlapDataset, RefusedStatementsNameTheirPositionInReturn)
{
    const std::string from = " FROM [ZVX_SALES/ZVX_Q_REVENUE]";
    // The second line begins at character 76: the error lies on line 2 of COMMAND_TEXT.
    const std::string longLine = "SELECT {[0CALMONTH].[2023], [0CALMONTH].[2024], [0CALMONTH].[2023Q1], " +
        std::string(10, ' ') + "[0CALMONTH].[2023Q2] ON COLUMNS" + from;
    const ErrorCase cases[] = {
        {"empty", "", "001", "Syntax error at line 1, column 1: the statement is empty"},
        {"unexpected character", "SELECT {[Measures].[REVENUE]} # ON COLUMNS" + from, "001",
         "Syntax error at line 1, column 31: unexpected character \"#\""},
        {"unclosed name", "SELECT [Measures].MEMBERS ON COLUMNS FROM [ZVX_SALES/ZVX_Q_REVENUE", "001",
         "Syntax error at line 1, column 43: the name opened here is not closed by ]"},
        {"keyword expected", "CHOOSE [Measures].MEMBERS ON COLUMNS" + from, "001",
         "Syntax error at line 1, column 1: SELECT expected, found CHOOSE"},
        {"ON missing", "SELECT [Measures].MEMBERS COLUMNS" + from, "001",
         "Syntax error at line 1, column 27: ON expected, found COLUMNS"},
        {"bad axis", "SELECT [Measures].MEMBERS ON SIDEWAYS" + from, "001",
         "Syntax error at line 1, column 30: an axis (COLUMNS, ROWS, PAGES or AXIS(n)) expected, found SIDEWAYS"},
        {"axis out of range", "SELECT [Measures].MEMBERS ON AXIS(3)" + from, "001",
         "Syntax error at line 1, column 35: axis 3 is beyond the last axis AXIS(2)"},
        {"axis twice", "SELECT [Measures].MEMBERS ON 0, [0COUNTRY].MEMBERS ON COLUMNS" + from, "001",
         "Syntax error at line 1, column 33: axis 0 is given twice"},
        {"axis gap", "SELECT [Measures].MEMBERS ON ROWS" + from, "001",
         "Syntax error at line 1, column 8: axis 1 is given without axis 0"},
        {"brace not closed", longLine, "001", "Syntax error at line 2, column 27: } expected, found ON"},
        {"set expected", "SELECT {[Measures].MEMBERS, } ON COLUMNS" + from, "001",
         "Syntax error at line 1, column 29: a set expected, found \"}\""},
        {"FROM missing", "SELECT [Measures].MEMBERS ON COLUMNS [ZVX_Q_REVENUE]", "001",
         "Syntax error at line 1, column 38: FROM expected, found [ZVX_Q_REVENUE]"},
        {"trailing text", "SELECT [Measures].MEMBERS ON COLUMNS" + from + " ORDER", "001",
         "Syntax error at line 1, column 69: the end of the statement expected, found ORDER"},
        {"nesting", "SELECT " + std::string(70, '{') + "[Measures].MEMBERS" + std::string(70, '}') + " ON 0" + from,
         "001", "Syntax error at line 1, column 73: sets are nested deeper than 64 levels"},
        {"unknown cube", "SELECT [Measures].MEMBERS ON COLUMNS FROM [ZVX_SALES/NONE]", "002",
         "Error at line 1, column 43: cube [ZVX_SALES/NONE] does not exist"},
        {"unknown member", "SELECT {[0CALMONTH].[2025]} ON COLUMNS" + from, "002",
         "Error at line 1, column 9: [0CALMONTH].[2025] is not a member of cube ZVX_SALES/ZVX_Q_REVENUE"},
        {"mixed set", "SELECT {[0CALMONTH].[2023], [0COUNTRY].[DE]} ON COLUMNS" + from, "002",
         "Error at line 1, column 29: the set mixes tuples of [0CALMONTH] and of [0COUNTRY]"},
        {"crossjoin overlap", "SELECT CROSSJOIN([0COUNTRY].MEMBERS, {[0COUNTRY].[DE]}) ON COLUMNS" + from, "002",
         "Error at line 1, column 8: CROSSJOIN: dimension [0COUNTRY] is in both sets"},
        {"dimension on two axes", "SELECT [0COUNTRY].MEMBERS ON 0, {[0COUNTRY].[DE]} ON 1" + from, "002",
         "Error at line 1, column 33: dimension [0COUNTRY] is used on two axes"},
        {"slicer on an axis", "SELECT [0COUNTRY].MEMBERS ON 0" + from + " WHERE ([0COUNTRY].[DE])", "002",
         "Error at line 1, column 70: dimension [0COUNTRY] is used on two axes"},
        {"CHILDREN of a level", "SELECT [0COUNTRY].[CITY].CHILDREN ON 0" + from, "002",
         "Error at line 1, column 8: [0COUNTRY].[CITY] is not a member of cube ZVX_SALES/ZVX_Q_REVENUE"},
        {"too many cells",
         "SELECT CROSSJOIN({[0CALMONTH].MEMBERS, [0CALMONTH].MEMBERS}, [0CUSTOMER].MEMBERS) ON 0, "
         "CROSSJOIN(CROSSJOIN([0COUNTRY].MEMBERS, [0MATERIAL].MEMBERS), [Measures].MEMBERS) ON 1" +
             from,
         "002", "Error at line 2, column 14: the result would have more than 250000 cells"},
        {"too many tuples",
         "SELECT CROSSJOIN(CROSSJOIN({[0CALMONTH].MEMBERS, [0CALMONTH].MEMBERS}, [0CUSTOMER].MEMBERS), "
         "CROSSJOIN([0COUNTRY].MEMBERS, [0MATERIAL].MEMBERS)) ON 0" +
             from,
         "002", "Error at line 1, column 8: the set has more than 100000 tuples"},
    };
    RFC_HANDLE h = m_sandbox.Open();
    for (const ErrorCase& c : cases) {
        // The inner parentheses are needed: they make a std::string first, whereas adding the name
        // directly to the literal would add two pointers and not compile.
        SCOPED_TRACE(c.name + (": " + c.mdx));
        Bapi create(BAPI_MDDATASET_CREATE_OBJECT, h);
        create.Command(c.mdx).Run();
        EXPECT_EQ("E", create.ReturnType());
        EXPECT_EQ(c.number, create.ReturnNumber());
        EXPECT_EQ(c.message, create.ReturnMessage());
        // An empty id and 0000 both mean that no dataset was made, so either is accepted.
        EXPECT_EQ("0000", create.Export("DATASETID").empty() ? "0000" : create.Export("DATASETID"));
        // RSR_MDX_CREATE_OBJECT refuses it alike.
        Bapi rsr(RSR_MDX_CREATE_OBJECT, h);
        rsr.Command(c.mdx).Run();
        EXPECT_EQ(c.message, rsr.ReturnMessage());
    }
}

TEST_F(OlapDataset, DatasetsBelongToTheirSession)
{
    RFC_HANDLE mine = m_sandbox.Open();
    RFC_HANDLE theirs = m_sandbox.Open();
    const std::string id = Create(mine, "SELECT [Measures].MEMBERS ON COLUMNS FROM " + std::string(kRevenue));
    // The delete is among them on purpose: the owner's check after the loop shows that a refused
    // delete left the dataset in place.
    const FunctionType reads[] = {BAPI_MDDATASET_GET_AXIS_INFO, BAPI_MDDATASET_GET_CELL_DATA,
                                  BAPI_MDDATASET_CHECK_SYNTAX, BAPI_MDDATASET_DELETE_OBJECT};
    for (FunctionType type : reads) {
        Bapi other(type, theirs);
        other.Set("DATASETID", id).Run();
        EXPECT_EQ("E", other.ReturnType()) << type;
        EXPECT_EQ("Dataset " + id + " belongs to another session", other.ReturnMessage()) << type;
    }
    // Still there for its owner, and gone once deleted.
    Bapi check(BAPI_MDDATASET_CHECK_SYNTAX, mine);
    check.Set("DATASETID", id).Run();
    EXPECT_EQ("", check.ReturnType()) << check.ReturnMessage();
    Bapi del(BAPI_MDDATASET_DELETE_OBJECT, mine);
    del.Set("DATASETID", id).Run();
    EXPECT_EQ("", del.ReturnType()) << del.ReturnMessage();
    Bapi again(BAPI_MDDATASET_GET_CELL_DATA, mine);
    again.Set("DATASETID", id).Run();
    // Once deleted, the id is reported as not existing, which differs from the message for a
    // dataset of another session.
    EXPECT_EQ("Dataset " + id + " does not exist", again.ReturnMessage());
}

TEST_F(OlapDataset, ASessionHoldsALimitedNumberUntilItsContextEnds)
{
    RFC_HANDLE h = m_sandbox.Open();
    const std::string mdx = "SELECT [Measures].MEMBERS ON COLUMNS FROM " + std::string(kRevenue);
    std::vector<std::string> ids;
    for (int i = 0; i < 16; ++i)
        ids.push_back(Create(h, mdx));
    // A set drops duplicates, so 16 entries show that no id was handed out twice while the others
    // were alive.
    EXPECT_EQ(16u, std::set<std::string>(ids.begin(), ids.end()).size());
    // The call is made directly because Create would record the expected refusal as a failure.
    Bapi full(BAPI_MDDATASET_CREATE_OBJECT, h);
    full.Command(mdx).Run();
    EXPECT_EQ("E", full.ReturnType());
    EXPECT_EQ("004", full.ReturnNumber());
    EXPECT_EQ("The session holds 16 datasets, the most it may; delete one first", full.ReturnMessage());
    // Another session is not held back by this one.
    Create(m_sandbox.Open(), mdx);
    // Deleting one dataset must free exactly the room that the next Create needs. The list of ids
    // is updated to match, so it still names the live datasets.
    Bapi del(BAPI_MDDATASET_DELETE_OBJECT, h);
    del.Set("DATASETID", ids[3]).Run();
    ids.erase(ids.begin() + 3);
    ids.push_back(Create(h, mdx));
    // Ending the user context frees every dataset of the session.
    ASSERT_EQ(RFC_OK, RfcCleanupContext(h));
    // The same handle is used after the cleanup: the connection stays usable and only the
    // session's datasets are gone.
    Bapi gone(BAPI_MDDATASET_GET_AXIS_INFO, h);
    gone.Set("DATASETID", ids[0]).Run();
    EXPECT_EQ("Dataset " + ids[0] + " does not exist", gone.ReturnMessage());
    // A missing ids[0] shows only that one dataset was freed. Sixteen more fit under the limit
    // only if all of them were.
    for (int i = 0; i < 16; ++i)
        Create(h, mdx);
}

TEST_F(OlapDataset, RangesBeyondTheDatasetAreRefused)
{
    RFC_HANDLE h = m_sandbox.Open();
    const std::string id = Create(h, "SELECT [Measures].MEMBERS ON COLUMNS FROM " + std::string(kRevenue));
    Bapi cells(BAPI_MDDATASET_GET_CELL_DATA, h);
    // Three measures on one axis give the ordinals 0 to 2, so 3 is the first start that is
    // refused.
    cells.Set("DATASETID", id).Set("START_CELL", 3).Set("END_CELL", 9).Run();
    EXPECT_EQ("START_CELL 3 is beyond the last ordinal 2", cells.ReturnMessage());
    Bapi backwards(BAPI_MDDATASET_GET_CELL_DATA, h);
    backwards.Set("DATASETID", id).Set("START_CELL", 2).Set("END_CELL", 1).Run();
    EXPECT_EQ("END_CELL 1 is before START_CELL 2", backwards.ReturnMessage());
    Bapi cut(BAPI_MDDATASET_GET_CELL_DATA, h);
    // An end past the last cell is cut, not refused: 1 to 99 returns ordinals 1 and 2. The paged
    // reads above depend on this.
    cut.Set("DATASETID", id).Set("START_CELL", 1).Set("END_CELL", 99).Run();
    EXPECT_EQ(2u, cut.Rows("CELL_DATA"));
    Bapi axis(BAPI_MDDATASET_GET_AXIS_DATA, h);
    axis.Set("DATASETID", id).Set("AXIS", 1).Run();
    EXPECT_EQ("AXIS 1 is not an axis of the dataset: it has 1 axis and the slicer 999", axis.ReturnMessage());
    Bapi none(BAPI_MDDATASET_GET_CELL_DATA, h);
    // An id of 0 is refused with a message of its own, unlike the id of a dataset that has been
    // deleted.
    none.Set("DATASETID", "0").Run();
    EXPECT_EQ("DATASETID names no dataset", none.ReturnMessage());
}

}  // namespace
