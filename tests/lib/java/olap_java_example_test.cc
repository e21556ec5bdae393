// The Java OLAP example VxOlapBrowser run as a user runs it, in a JVM with -Xcheck:jni against a
// sandbox this test starts: its listing of catalogs, cubes and dimensions against the model, and
// its grid against the same statement read through the C++ library.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "olap_partner.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using vxtest::Bapi;

const char kQuery[] = "SELECT {[Measures].[REVENUE], [Measures].[QUANTITY]} ON COLUMNS, "
                      "[0COUNTRY].[COUNTRY].MEMBERS ON ROWS FROM [ZVX_SALES/ZVX_Q_REVENUE] WHERE [0CALMONTH].[2024]";

std::string Escaped(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// The captions of an axis's tuples and the formatted cells, read through the library.
struct Grid {
    std::vector<std::string> columns, rows, cells;
};

Grid ReadGrid(vxtest::OlapSandbox& sandbox)
{
    RFC_HANDLE h = sandbox.Open();
    Grid g;
    Bapi create(BAPI_MDDATASET_CREATE_OBJECT, h);
    create.Command(kQuery).Run();
    const std::string id = create.Export("DATASETID");
    for (auto [axis, out] : {std::pair<int, std::vector<std::string>*>{0, &g.columns}, {1, &g.rows}}) {
        Bapi data(BAPI_MDDATASET_GET_AXIS_DATA, h);
        data.Set("DATASETID", id).Set("AXIS", axis).Set("START_TUPLE", 0).Set("END_TUPLE", 99).Run();
        *out = data.Column("MNDTRY_PRPTYS", "MEM_CAP");
    }
    Bapi cells(BAPI_MDDATASET_GET_CELL_DATA, h);
    cells.Set("DATASETID", id).Set("START_CELL", 0).Set("END_CELL", 99).Run();
    g.cells = cells.Column("CELL_DATA", "FORMATTED_VALUE");
    return g;
}

// Runs the example against the sandbox in a scratch folder, with the options given.
vxtest::ChildResult RunBrowser(vxtest::OlapSandbox& sandbox, const std::vector<std::string>& options)
{
    vxtest::TempDir dir;
    std::vector<std::string> args = {"-Xcheck:jni",
                                     "-Dvorlinkex.library.path=" VXTEST_LIBRARY,
                                     "-cp",
                                     VXTEST_JAVA_CLASS_PATH,
                                     "VxOlapBrowser",
                                     "--port",
                                     std::to_string(sandbox.port())};
    args.insert(args.end(), options.begin(), options.end());
    return vxtest::RunProgram(VXTEST_JAVA, args, dir.path(),
                              {{"VXDEMO_PASSWORD", "Welcome1"},
                               {"LD_PRELOAD", VXTEST_PRELOAD},
                               {"ASAN_OPTIONS", "detect_leaks=0"},
                               {"BAPI_TRACE", ""},
                               {"BAPI_TRACE_PATH", ""},
                               {"BAPI_TIME", ""}},
                              120);
}

TEST(OlapJavaExample, BrowsesTheModelAndPrintsTheGridOfAQuery)
{
    vxtest::OlapSandbox sandbox;
    vxtest::ChildResult run = RunBrowser(sandbox, {});
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    EXPECT_EQ(std::string::npos, out.find("WARNING")) << out;

    // The listing, in the model's order.
    std::string listing;
    for (const vxsandbox::OlapCatalog& catalog : sandbox.model().catalogs()) {
        listing += "catalog " + catalog.name + "\n";
        for (const auto& cube : sandbox.model().cubes())
            if (cube->catalog == catalog.name)
                listing += "  cube " + cube->name + ": " + cube->text + "\n";
    }
    const vxsandbox::OlapCube& revenue = *sandbox.model().FindCube("ZVX_Q_REVENUE");
    listing += "dimensions of " + revenue.name + "\n";
    for (const vxsandbox::OlapDimension* d : revenue.dimensions)
        listing += "  " + d->uniqueName + " " + d->caption + " (" + std::to_string(d->members.size()) + " members)\n";
    EXPECT_EQ(0u, out.find(listing)) << out;
    EXPECT_NE(std::string::npos, out.find(std::string("MDX: ") + kQuery + "\n")) << out;

    // The grid: a header of the column captions, then a line per row member with its cells in order.
    Grid g = ReadGrid(sandbox);
    ASSERT_EQ(2u, g.columns.size());
    ASSERT_EQ(3u, g.rows.size());
    ASSERT_EQ(6u, g.cells.size());
    std::string header = "\\n *";
    for (const std::string& c : g.columns)
        header += " \\| +" + Escaped(c);
    EXPECT_TRUE(std::regex_search(out, std::regex(header + "\\n"))) << header << "\n" << out;
    for (size_t r = 0; r < g.rows.size(); ++r) {
        std::string line = "\\n" + Escaped(g.rows[r]) + " *";
        for (size_t c = 0; c < g.columns.size(); ++c)
            line += " \\| +" + Escaped(g.cells[r * g.columns.size() + c]);
        EXPECT_TRUE(std::regex_search(out, std::regex(line + "\\n"))) << line << "\n" << out;
    }
}

TEST(OlapJavaExample, ARefusedStatementEndsTheRunWithItsPosition)
{
    vxtest::OlapSandbox sandbox;
    vxtest::ChildResult run = RunBrowser(sandbox, {"--mdx", "SELECT [Measures].MEMBERS COLUMNS FROM [ZVX_Q_UNITS]"});
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Syntax error at line 1, column 27: ON expected, found COLUMNS"))
        << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("WARNING")) << run.output;
}

}  // namespace
