// The multidimensional provider's metadata modules through the library against the sandbox's
// model: each module with and without its restrictions, the member tree operations, paging and
// the session's key date.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "olap_partner.h"

namespace {

using vxtest::Bapi;

// Checks the metadata functions over a live connection to the in-process sandbox, comparing
// answers with literal rows or with counts taken from the model the fixture loads separately.
// Cases() feeds a loop in which each entry becomes a new Bapi: imports are set, Run() sends the
// call, then RETURN and one table column are read as text. The other tests follow the same order,
// since restrictions set after Run() would not reach the call. Handles belong to the fixture,
// which closes them when it is destroyed, so no test closes its own.
struct MetadataCase {
    const char* name;
    FunctionType type;
    // Passed through the text overload of Set, numeric restrictions such as LVL_NUMBER included.
    // An empty list sends the call without restrictions.
    std::vector<std::pair<const char*, std::string>> imports;
    const char* table;
    const char* field;
    // Compared as a whole vector, so a missing, additional or reordered row fails the case. An
    // empty list demands an empty table, as in "no variables".
    std::vector<std::string> expected;  // the field of every row, in order
};

// Catalog and query joined by a slash, which is the form CUBE_NAM comes back in. Other cases pass
// the query name alone, once in lower case, and must reach the same kind of cube entry.
const char kRevenue[] = "ZVX_SALES/ZVX_Q_REVENUE";

// The expected values are literals tied to the sandbox's model, so a change to its dimensions,
// members or captions has to be followed here. Columns are read as text, which is why
// cardinalities carry leading zeros: 24 months appear as "000024".
std::vector<MetadataCase> Cases()
{
    // TREEOP is a sum of flags: 9 is 8 (the member itself) plus 1 (its children), so CLOTHING
    // comes back before JERSEY and GLOVES. Siblings, 2, leave out the starting member. Row numbers
    // count from 1 and END_ROW is included: the 0CALMONTH list starts All, 2023, 2023Q1, 202301,
    // 202302, so rows 3 to 5 begin at 2023Q1.
    return {
        {"catalogs", BAPI_MDPROVIDER_GET_CATALOGS, {}, "CATALOGS", "CAT_NAM", {"ZVX_SALES", "ZVX_FINANCE"}},
        {"all cubes",
         BAPI_MDPROVIDER_GET_CUBES,
         {},
         "CUBES",
         "CUBE_NAM",
         {"ZVX_SALES/ZVX_Q_REVENUE", "ZVX_SALES/ZVX_Q_UNITS", "ZVX_FINANCE/ZVX_Q_COSTS"}},
        {"cubes of a catalog",
         BAPI_MDPROVIDER_GET_CUBES,
         {{"CAT_NAM", "ZVX_FINANCE"}},
         "CUBES",
         "DSCRPTN",
         {"Costs by cost centre"}},
        {"a cube by its query",
         BAPI_MDPROVIDER_GET_CUBES,
         {{"CUBE_NAM", "zvx_q_units"}},
         "CUBES",
         "CUBE_UID",
         {"ZVX_Q_UNITS"}},
        {"dimensions of a cube",
         BAPI_MDPROVIDER_GET_DIMENSIONS,
         {{"CUBE_NAM", kRevenue}},
         "DIMENSIONS",
         "DIM_UNAM",
         {"[0CALMONTH]", "[0MATERIAL]", "[0COUNTRY]", "[0CUSTOMER]", "[Measures]"}},
        {"a dimension in every cube",
         BAPI_MDPROVIDER_GET_DIMENSIONS,
         {{"DIM_UNAM", "[0COUNTRY]"}},
         "DIMENSIONS",
         "CUBE_NAM",
         {"ZVX_SALES/ZVX_Q_REVENUE", "ZVX_FINANCE/ZVX_Q_COSTS"}},
        {"dimension types",
         BAPI_MDPROVIDER_GET_DIMENSIONS,
         {{"CUBE_NAM", "ZVX_Q_COSTS"}},
         "DIMENSIONS",
         "DIM_TYPE",
         {"1", "3", "2"}},
        {"only structures",
         BAPI_MDPROVIDER_GET_DIMENSIONS,
         {{"ONLY_STRUCTURES", "X"}, {"CAT_NAM", "ZVX_SALES"}},
         "DIMENSIONS",
         "DIM_NAM",
         {"Measures", "Measures"}},
        {"hierarchies by name",
         BAPI_MDPROVIDER_GET_HIERARCHYS,
         {{"HRY_NAM", "0MATERIAL"}},
         "HIERARCHIES",
         "HRY_CAP",
         {"Product groups", "Product groups"}},
        {"hierarchy all member",
         BAPI_MDPROVIDER_GET_HIERARCHYS,
         {{"CUBE_NAM", "ZVX_Q_UNITS"}},
         "HIERARCHIES",
         "ALL_MEM",
         {"[0CALMONTH].[All]", "[0MATERIAL].[All]", ""}},
        {"levels of a dimension",
         BAPI_MDPROVIDER_GET_LEVELS,
         {{"CUBE_NAM", kRevenue}, {"DIM_UNAM", "[0CALMONTH]"}},
         "LEVELS",
         "LVL_UNAM",
         {"[0CALMONTH].[LEVEL00]", "[0CALMONTH].[YEAR]", "[0CALMONTH].[QUARTER]", "[0CALMONTH].[MONTH]"}},
        {"level cardinalities",
         BAPI_MDPROVIDER_GET_LEVELS,
         {{"CUBE_NAM", kRevenue}, {"HRY_UNAM", "[0CALMONTH]"}},
         "LEVELS",
         "LVL_CARDINALITY",
         {"000001", "000002", "000008", "000024"}},
        {"a level by name",
         BAPI_MDPROVIDER_GET_LEVELS,
         {{"LVL_NAM", "CITY"}},
         "LEVELS",
         "CUBE_NAM",
         {"ZVX_SALES/ZVX_Q_REVENUE", "ZVX_FINANCE/ZVX_Q_COSTS"}},
        {"measures",
         BAPI_MDPROVIDER_GET_MEASURES,
         {{"CUBE_NAM", kRevenue}},
         "MEASURES",
         "MES_UNITS",
         {"EUR", "PC", "EUR"}},
        {"measure decimals", BAPI_MDPROVIDER_GET_MEASURES, {{"MES_NAM", "HEADCOUNT"}}, "MEASURES", "NUM_SCALE", {"1"}},
        {"a measure by unique name",
         BAPI_MDPROVIDER_GET_MEASURES,
         {{"MES_UNAM", "[Measures].[COST]"}},
         "MEASURES",
         "CUBE_NAM",
         {"ZVX_SALES/ZVX_Q_REVENUE", "ZVX_FINANCE/ZVX_Q_COSTS"}},
        {"members of a level",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {{"CUBE_NAM", kRevenue}, {"LVL_UNAM", "[0COUNTRY].[COUNTRY]"}},
         "MEMBERS",
         "MEM_CAP",
         {"Germany", "France", "United States"}},
        {"members by level number",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {{"CUBE_NAM", kRevenue}, {"DIM_UNAM", "[0MATERIAL]"}, {"LVL_NUMBER", "1"}},
         "MEMBERS",
         "MEM_NAM",
         {"BIKES", "ACCESSORIES", "CLOTHING"}},
        {"children",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {{"CUBE_NAM", kRevenue}, {"MEM_UNAM", "[0CALMONTH].[2023]"}, {"TREEOP", "1"}},
         "MEMBERS",
         "MEM_NAM",
         {"2023Q1", "2023Q2", "2023Q3", "2023Q4"}},
        {"siblings",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {{"CUBE_NAM", kRevenue}, {"MEM_UNAM", "[0COUNTRY].[MUNICH]"}, {"TREEOP", "2"}},
         "MEMBERS",
         "MEM_NAM",
         {"BERLIN", "HAMBURG"}},
        {"parent",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {{"CUBE_NAM", kRevenue}, {"MEM_UNAM", "[0CALMONTH].[202302]"}, {"TREEOP", "4"}},
         "MEMBERS",
         "MEM_UNAM",
         {"[0CALMONTH].[2023Q1]"}},
        {"self and children",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {{"CUBE_NAM", kRevenue}, {"MEM_UNAM", "[0MATERIAL].[CLOTHING]"}, {"TREEOP", "9"}},
         "MEMBERS",
         "MEM_NAM",
         {"CLOTHING", "JERSEY", "GLOVES"}},
        {"descendants",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {{"CUBE_NAM", kRevenue}, {"MEM_UNAM", "[0COUNTRY].[US]"}, {"TREEOP", "16"}},
         "MEMBERS",
         "MEM_NAM",
         {"NEW_YORK", "CHICAGO"}},
        {"ancestors",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {{"CUBE_NAM", kRevenue}, {"MEM_UNAM", "[0CALMONTH].[202407]"}, {"TREEOP", "32"}},
         "MEMBERS",
         "MEM_NAM",
         {"All", "2024", "2024Q3"}},
        {"parents of members",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {{"CUBE_NAM", kRevenue}, {"LVL_UNAM", "[0CUSTOMER].[GROUP]"}},
         "MEMBERS",
         "PARENT_UNAM",
         {"[0CUSTOMER].[All]", "[0CUSTOMER].[All]"}},
        {"member by caption",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {{"CUBE_NAM", kRevenue}, {"MEM_CAP", "Lyon"}},
         "MEMBERS",
         "MEM_UNAM",
         {"[0COUNTRY].[LYON]"}},
        {"measures as members",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {{"CUBE_NAM", "ZVX_Q_UNITS"}, {"MEM_TYPE", "4"}},
         "MEMBERS",
         "MEM_NAM",
         {"QUANTITY", "RETURNS"}},
        {"a page of members",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {{"CUBE_NAM", kRevenue}, {"DIM_UNAM", "[0CALMONTH]"}, {"START_ROW", "3"}, {"END_ROW", "5"}},
         "MEMBERS",
         "MEM_NAM",
         {"2023Q1", "202301", "202302"}},
        {"properties of a dimension",
         BAPI_MDPROVIDER_GET_PROPERTIES,
         {{"CUBE_NAM", kRevenue}, {"DIM_UNAM", "[0MATERIAL]"}},
         "PROPERTIES",
         "PRPTY_NAM",
         {"KEY", "TEXT", "COLOR", "KEY", "TEXT", "COLOR"}},
        {"a property of a member's level",
         BAPI_MDPROVIDER_GET_PROPERTIES,
         {{"CUBE_NAM", kRevenue}, {"MEM_UNAM", "[0CALMONTH].[202402]"}, {"PRPTY_NAM", "DAYS"}},
         "PROPERTIES",
         "LVL_UNAM",
         {"[0CALMONTH].[MONTH]"}},
        {"variables",
         BAPI_MDPROVIDER_GET_VARIABLES,
         {{"CAT_NAM", "ZVX_SALES"}},
         "VARIABLES",
         "DFLT_LOW",
         {"[0CALMONTH].[2024]"}},
        {"no variables", BAPI_MDPROVIDER_GET_VARIABLES, {{"CUBE_NAM", "ZVX_Q_COSTS"}}, "VARIABLES", "VAR_NAM", {}},
        {"names of a cube",
         BAPI_MDPROVIDER_RESOLVE_NAMES,
         {{"CUBE_NAM", "ZVX_Q_UNITS"}},
         "OBJECTS",
         "OBJ_UNAM",
         {"[0CALMONTH]", "[0CALMONTH]", "[0CALMONTH].[LEVEL00]", "[0CALMONTH].[YEAR]", "[0CALMONTH].[QUARTER]",
          "[0CALMONTH].[MONTH]", "[0MATERIAL]", "[0MATERIAL]", "[0MATERIAL].[LEVEL00]", "[0MATERIAL].[CATEGORY]",
          "[0MATERIAL].[PRODUCT]", "[Measures]", "[Measures]", "[Measures].[MEASURES]", "[Measures].[QUANTITY]",
          "[Measures].[RETURNS]"}},
    };
}

// GoogleTest builds a new fixture object for each test, so each one gets its own sandbox and a key
// date set in one test can't reach another.
class OlapMetadata : public ::testing::Test {
protected:
    // Its constructor starts the server and loads the model; its destructor closes the opened
    // handles before stopping the server.
    vxtest::OlapSandbox m_sandbox;
};

// All cases share one session, so a restriction that lingered from an earlier call would show up
// as missing rows in a later one.
TEST_F(OlapMetadata, ModulesAnswerFromTheModelWithTheirRestrictions)
{
    RFC_HANDLE h = m_sandbox.Open();
    for (const MetadataCase& c : Cases()) {
        // Names the case in failures, including those reported from inside the Bapi helpers, which
        // otherwise point only at the helper's own line.
        SCOPED_TRACE(c.name);
        // A new call object per case keeps the imports of the previous case out of this one.
        Bapi call(c.type, h);
        for (const auto& [name, value] : c.imports)
            call.Set(name, value);
        call.Run();
        // Run() only checks that the call got through. A refusal arrives in RETURN, where an empty
        // type means that nothing was reported.
        EXPECT_EQ("", call.ReturnType()) << call.ReturnMessage();
        EXPECT_EQ(c.expected, call.Column(c.table, c.field));
    }
}

// Most expected counts are computed from the model instead of written down, so they follow it when
// it grows. The single variable is the exception.
TEST_F(OlapMetadata, WithoutRestrictionsEveryObjectOfTheModelIsListed)
{
    RFC_HANDLE h = m_sandbox.Open();
    // Totals over cubes, not over distinct dimensions: the modules give one row per cube and
    // object, so a dimension used by two cubes counts twice. With 5, 3 and 3 dimensions in the
    // three cubes the total is 11.
    size_t dimensions = 0, levels = 0, measures = 0;
    for (const auto& cube : m_sandbox.model().cubes()) {
        dimensions += cube->dimensions.size();
        measures += cube->measures.size();
        // Levels hang on the dimension, so a shared dimension adds its levels again for each cube
        // that uses it.
        for (const vxsandbox::OlapDimension* d : cube->dimensions)
            levels += d->levels.size();
    }
    // Hierarchies are expected in the same number as dimensions because each dimension of this
    // model has exactly one.
    const std::pair<FunctionType, std::pair<const char*, size_t>> counts[] = {
        {BAPI_MDPROVIDER_GET_DIMENSIONS, {"DIMENSIONS", dimensions}},
        {BAPI_MDPROVIDER_GET_HIERARCHYS, {"HIERARCHIES", dimensions}},
        {BAPI_MDPROVIDER_GET_LEVELS, {"LEVELS", levels}},
        {BAPI_MDPROVIDER_GET_MEASURES, {"MEASURES", measures}},
        {BAPI_MDPROVIDER_GET_VARIABLES, {"VARIABLES", 1}},
    };
    // No import is set before Run(), so any filter applied by default would make a count fall
    // short.
    for (const auto& [type, expected] : counts) {
        Bapi call(type, h);
        call.Run();
        EXPECT_EQ(expected.second, call.Rows(expected.first)) << expected.first;
    }
    // The cube has to exist in the model, since the result is dereferenced at once.
    const vxsandbox::OlapCube& revenue = *m_sandbox.model().FindCube(kRevenue);
    size_t members = 0;
    for (const vxsandbox::OlapDimension* d : revenue.dimensions)
        members += d->members.size();
    // Members can't be listed for the whole model, because the module refuses a call without
    // CUBE_NAM. The count therefore covers one cube, with the members of all its dimensions,
    // measures included.
    Bapi all(BAPI_MDPROVIDER_GET_MEMBERS, h);
    all.Set("CUBE_NAM", kRevenue).Run();
    EXPECT_EQ(members, all.Rows("MEMBERS"));
    // Pages of members add up to the whole list.
    std::vector<std::string> paged;
    // Pages hold nine rows: 1 to 9, 10 to 18 and so on. The last may ask past the end; with 20
    // members the third page requests 19 to 27 and must return just two rows.
    for (size_t start = 1; start <= members; start += 9) {
        Bapi page(BAPI_MDPROVIDER_GET_MEMBERS, h);
        // The int overload of Set is used here: it stores a number in an integer import and
        // decimal text in an import of another type.
        page.Set("CUBE_NAM", kRevenue)
            .Set("START_ROW", static_cast<int>(start))
            .Set("END_ROW", static_cast<int>(start + 8));
        std::vector<std::string> part = page.Run().Column("MEMBERS", "MEM_UNAM");
        paged.insert(paged.end(), part.begin(), part.end());
    }
    // Equality of the ordered lists shows that no member is lost, repeated or moved at a page
    // boundary, which a comparison of counts alone could miss.
    EXPECT_EQ(all.Column("MEMBERS", "MEM_UNAM"), paged);
}

// Property values travel in a table of their own, OPTIONAL_PROPERTIES, and are tied to their
// members by MEM_ORDINAL.
TEST_F(OlapMetadata, MembersCarryTheirPropertiesOnRequest)
{
    RFC_HANDLE h = m_sandbox.Open();
    Bapi selected(BAPI_MDPROVIDER_GET_MEMBERS, h);
    selected.Set("CUBE_NAM", kRevenue).Set("LVL_UNAM", "[0MATERIAL].[PRODUCT]");
    // Asks for the values of COLOR to be returned. The restrictions below filter members and are
    // separate from this choice: KEY is filtered on but not returned.
    selected.Row("SELECTED_PROPERTIES", {{"PRPTY_NAM", "COLOR"}});
    selected.Row("RESTRICTIONS", {{"PRPTY_NAM", "COLOR"}, {"SIGN", "I"}, {"OPTION", "EQ"}, {"LOW", "black"}});
    selected.Row("RESTRICTIONS", {{"PRPTY_NAM", "KEY"}, {"SIGN", "E"}, {"OPTION", "CP"}, {"LOW", "BIKE*"}});
    selected.Run();
    EXPECT_EQ("", selected.ReturnType()) << selected.ReturnMessage();
    EXPECT_EQ((std::vector<std::string>{"LOCK", "GLOVES"}), selected.Column("MEMBERS", "MEM_NAM"));
    EXPECT_EQ((std::vector<std::string>{"black", "black"}), selected.Column("OPTIONAL_PROPERTIES", "PRPTY_VAL"));
    // Identical ordinals in identical order show that each colour belongs to the member at the
    // same position.
    EXPECT_EQ(selected.Column("MEMBERS", "MEM_ORDINAL"), selected.Column("OPTIONAL_PROPERTIES", "MEM_ORDINAL"));
    Bapi all(BAPI_MDPROVIDER_GET_MEMBERS, h);
    // MEM_UNAM without TREEOP selects the member alone, so the properties returned are those of
    // one month.
    all.Set("CUBE_NAM", kRevenue).Set("MEM_UNAM", "[0CALMONTH].[202402]").Set("ALL_PROPERTIES", "X").Run();
    // An assertion that stops the test, because the next lines read row 0 and need it to exist.
    ASSERT_EQ(1u, all.Rows("OPTIONAL_PROPERTIES"));
    EXPECT_EQ("DAYS", all.Cell("OPTIONAL_PROPERTIES", 0, "PRPTY_NAM"));
    // February 2024 falls in a leap year, hence 29 days.
    EXPECT_EQ("29", all.Cell("OPTIONAL_PROPERTIES", 0, "PRPTY_VAL"));
    // The same member without ALL_PROPERTIES or selected properties: values are sent only on
    // request.
    Bapi none(BAPI_MDPROVIDER_GET_MEMBERS, h);
    none.Set("CUBE_NAM", kRevenue).Set("MEM_UNAM", "[0CALMONTH].[202402]").Run();
    EXPECT_EQ(0u, none.Rows("OPTIONAL_PROPERTIES"));
}

// A refusal is an answer in RETURN, not a failed call: Run() still expects the call itself to
// succeed for each case.
TEST_F(OlapMetadata, BadRestrictionsAreRefusedInReturn)
{
    struct Refused {
        const char* name;
        FunctionType type;
        std::vector<std::pair<const char*, std::string>> imports;
        // Compared as text, so the leading zeros count.
        const char* number;
        // The full text is compared, including the rejected value that most of the messages
        // repeat.
        const char* message;
    };
    // In these cases 005 goes with an invalid value, 006 with a missing import and 008 with a cube
    // that is not found. TREEOP 64 is the first value out of range, as the six flags add up to 63.
    // The key date has the right length but names month 13.
    const Refused cases[] = {
        {"unknown cube",
         BAPI_MDPROVIDER_GET_DIMENSIONS,
         {{"CUBE_NAM", "ZVX_Q_NONE"}},
         "008",
         "Cube ZVX_Q_NONE does not exist"},
        {"cube of another catalog",
         BAPI_MDPROVIDER_GET_CUBES,
         {{"CAT_NAM", "ZVX_FINANCE"}, {"CUBE_NAM", "ZVX_Q_UNITS"}},
         "008",
         "Cube ZVX_Q_UNITS does not exist in catalog ZVX_FINANCE"},
        {"members without a cube",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {},
         "006",
         "Members are read for one cube: CUBE_NAM is empty"},
        {"tree operation out of range",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {{"CUBE_NAM", kRevenue}, {"MEM_UNAM", "[0COUNTRY].[DE]"}, {"TREEOP", "64"}},
         "005",
         "TREEOP 64 is not a sum of 1, 2, 4, 8, 16 and 32"},
        {"tree operation without a member",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {{"CUBE_NAM", kRevenue}, {"TREEOP", "1"}},
         "006",
         "TREEOP needs the member MEM_UNAM it starts from"},
        {"level number not a number",
         BAPI_MDPROVIDER_GET_MEMBERS,
         {{"CUBE_NAM", kRevenue}, {"LVL_NUMBER", "A"}},
         "005",
         "LVL_NUMBER must be a number, not \"A\""},
        {"key date",
         BAPI_MDPROVIDER_SET_KEY_DATE,
         {{"KEY_DATE", "20241301"}},
         "005",
         "KEY_DATE \"20241301\" is not a date"},
    };
    // One session serves all cases, so each refusal must also leave the connection usable for the
    // next call.
    RFC_HANDLE h = m_sandbox.Open();
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        Bapi call(c.type, h);
        for (const auto& [name, value] : c.imports)
            call.Set(name, value);
        call.Run();
        EXPECT_EQ("E", call.ReturnType());
        EXPECT_EQ(c.number, call.ReturnNumber());
        EXPECT_EQ(c.message, call.ReturnMessage());
    }
}

// Two connections to the same sandbox show that the date is kept per session and not per server or
// user.
TEST_F(OlapMetadata, TheKeyDateIsTheSessionsOwn)
{
    RFC_HANDLE mine = m_sandbox.Open();
    RFC_HANDLE theirs = m_sandbox.Open();
    // The temporary Bapi lives until the end of the full expression and Export returns a string of
    // its own, so nothing dangles.
    EXPECT_EQ("20240630", Bapi(BAPI_MDPROVIDER_GET_KEY_DATE, mine).Run().Export("KEY_DATE"));
    // Kept as a named object because RETURN is read after the call has run.
    Bapi set(BAPI_MDPROVIDER_SET_KEY_DATE, mine);
    set.Set("KEY_DATE", "20231231").Run();
    EXPECT_EQ("", set.ReturnType()) << set.ReturnMessage();
    EXPECT_EQ("20231231", Bapi(BAPI_MDPROVIDER_GET_KEY_DATE, mine).Run().Export("KEY_DATE"));
    // Read after the change on the other connection; an earlier read could not reveal a date
    // shared between sessions.
    EXPECT_EQ("20240630", Bapi(BAPI_MDPROVIDER_GET_KEY_DATE, theirs).Run().Export("KEY_DATE"));
}

}  // namespace
