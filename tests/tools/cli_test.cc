// The vorlinkex program run as a child process against a sandbox started here: each subcommand in
// each output format, input from NAME=value and JSON, every failure with its exit code and message,
// paging, --sandbox, and the password kept out of arguments, output and trace.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "sandbox_partner.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using vxtest::ProgramResult;

// An empty part is found in any text, which a failure case with no fixed message relies on.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// googletest builds a new fixture for each test, so every test gets its own sandbox and its own
// folder, and neither files nor call counts carry over from one test to the next.
class CliTest : public ::testing::Test {
protected:
    // Runs the program logged on to the test's sandbox as DEMO, the password in the environment.
    ProgramResult Run(std::vector<std::string> args, std::map<std::string, std::string> env = {})
    {
        // The connection options go first because args begins with the subcommand or with further
        // global options. The port is asked of the running sandbox, so no fixed number is assumed.
        std::vector<std::string> all = {"--gwhost", "127.0.0.1", "--gwserv", std::to_string(partner.sandbox().port()),
                                        "--client", "001",       "--user",   "DEMO",
                                        "--lang",   "E"};
        all.insert(all.end(), args.begin(), args.end());
        // emplace leaves an existing key alone, so a password given by the test wins over this
        // default. The refused logon below depends on it: its "wrong" must reach the program.
        env.emplace("VORLINKEX_PASSWORD", "Welcome1");
        return vxtest::RunProgram(VORLINKEX_CLI, all, env);
    }

    // Appends the format itself, so args must not name one. A wrong exit code is recorded without
    // stopping; if the output is then no JSON, parse throws and the test fails there.
    json RunJson(std::vector<std::string> args)
    {
        args.push_back("--format");
        args.push_back("json");
        ProgramResult r = Run(args);
        EXPECT_EQ(0, r.exitCode) << r.err;
        return json::parse(r.out);
    }

    vxtest::SandboxPartner partner;
    vxtest::TempDir dir;
};

TEST_F(CliTest, EachSubcommandInEachFormat)
{
    // One row serves three runs: the table and csv runs look for their own text, while the json
    // run only has to parse. The values in the JSON are checked after the loop.
    struct Case {
        std::vector<std::string> args;
        const char* tableText;  // a line part the table form shows
        const char* csvText;
    };
    const Case cases[] = {
        {{"ping"}, "SYSTEM", "SYSTEM,SBX"},
        {{"info"}, "RFCSYSID    SBX", "RFCSYSID,SBX"},
        {{"call", "STFC_CONNECTION", "REQUTEXT=hello"}, "ECHOTEXT  hello", "ECHOTEXT,hello"},
        {{"read-table", "T000", "--fields", "MANDT,MTEXT"}, "001    Sandbox client", "001,Sandbox client"},
        {{"interface", "Z_VX_ECHO_TYPES"}, "I_RECORD  IMPORT     STRUCTURE", "I_RECORD,IMPORT,STRUCTURE"},
    };
    for (const Case& c : cases) {
        for (const char* format : {"table", "csv", "json"}) {
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--format", format});
            ProgramResult r = Run(args);
            ASSERT_EQ(0, r.exitCode) << c.args[0] << " " << format << ": " << r.err;
            if (std::string(format) == "json")
                EXPECT_NO_THROW(json::parse(r.out)) << r.out;
            else
                EXPECT_TRUE(Contains(r.out, std::string(format) == "csv" ? c.csvText : c.tableText))
                    << c.args[0] << " " << format << ":\n"
                    << r.out;
        }
    }
    ProgramResult two = Run({"read-table", "T000", "--fields", "MANDT,MTEXT", "--format", "csv"});
    // Position 0 pins the header to the very start of the output, and the text also fixes the CRLF
    // line ends and client 000 as the first row.
    EXPECT_EQ(0u, two.out.find("MANDT,MTEXT\r\n000,Reference client\r\n")) << two.out;
    json info = RunJson({"info"});
    EXPECT_EQ("SBX", info["ATTRIBUTES"]["SYSTEM_ID"]);
    // Compared with a number, so the string "1" in the JSON would fail.
    EXPECT_EQ(1, info["ATTRIBUTES"]["PARTNER_BYTES_PER_CHAR"]);
    json rows = RunJson({"read-table", "ZVX_ORDERS", "--max", "2"});
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ("2024-01-05", rows[0]["ORDER_DATE"]);
    EXPECT_EQ("1250.00", rows[0]["AMOUNT"]) << "packed numbers stay exact decimal strings";
    EXPECT_EQ(12, rows[0]["QUANTITY"]) << "integers are numbers";
}

TEST_F(CliTest, CallTakesStructuresAndTablesFromJsonAndKeepsTheTypes)
{
    const std::string input = dir.file("input.json");
    // I_DAY and I_TEXT are left out on purpose: the first shows what an unset date gives, the
    // second comes from the command line. The three T_ROWS texts hold a comma, quotes and a line
    // feed, the characters CSV has to quote.
    vxtest::WriteFile(input, R"({"IMPORT": {"I_COUNT": -7, "I_RATIO": 0.5, "I_AMOUNT": "123",
                                  "I_RECORD": {"TEXT": "rec", "AMOUNT": "-12.30", "DAY": "2024-02-29", "RAW": "0a0b"}},
                                 "TABLES": {"T_ROWS": [{"TEXT": "a,b"}, {"TEXT": "say \"hi\""}, {"TEXT": "two\nlines"}]}})");
    // The file and a NAME=value argument feed the same call, so this also checks that the two
    // sources are merged.
    json out = RunJson({"call", "Z_VX_ECHO_TYPES", "--input", input, "I_TEXT=from the shell"});
    EXPECT_EQ(-7, out["EXPORT"]["E_COUNT"]);
    // 0.5 has an exact binary form, so comparing for equality is sound here; a value such as 0.1
    // could differ after a change of precision.
    EXPECT_EQ(0.5, out["EXPORT"]["E_RATIO"]);
    EXPECT_EQ("123", out["EXPORT"]["E_AMOUNT"]);
    EXPECT_EQ("from the shell", out["EXPORT"]["E_TEXT"]);
    EXPECT_EQ(nullptr, out["EXPORT"]["E_DAY"]) << "the initial date is null";
    EXPECT_EQ("-12.30", out["EXPORT"]["E_RECORD"]["AMOUNT"]);
    EXPECT_EQ("2024-02-29", out["EXPORT"]["E_RECORD"]["DAY"]);
    // Two bytes went in and four come back: the field has a fixed length and is filled up with
    // zero bytes.
    EXPECT_EQ("0a0b0000", out["EXPORT"]["E_RECORD"]["RAW"]);
    EXPECT_EQ(3, out["EXPORT"]["E_ROWS"]);
    ASSERT_EQ(3u, out["TABLES"]["T_ROWS"].size());
    EXPECT_EQ("two\nlines", out["TABLES"]["T_ROWS"][2]["TEXT"]);

    ProgramResult csv = Run({"call", "Z_VX_ECHO_TYPES", "--input", input, "--format", "csv"});
    ASSERT_EQ(0, csv.exitCode) << csv.err;
    // The leading CRLF proves that the field opens a row and the trailing comma that the quoting
    // closed where it should. Quotes inside are doubled, and the line feed in the third row stays
    // a bare one within its quotes.
    EXPECT_TRUE(Contains(csv.out, "\r\n\"a,b\",")) << csv.out;
    EXPECT_TRUE(Contains(csv.out, "\r\n\"say \"\"hi\"\"\",")) << csv.out;
    EXPECT_TRUE(Contains(csv.out, "\r\n\"two\nlines\",")) << csv.out;
}

TEST_F(CliTest, FailuresEndWithTheirExitCodesAndMessages)
{
    // The text breaks off after a comma, so it fails as JSON before a field name is looked at. The
    // next two files are valid JSON and fail later, on an unknown field and on a value of the
    // wrong kind.
    const std::string badJson = dir.file("bad.json");
    vxtest::WriteFile(badJson, R"({"IMPORT": {"I_COUNT": 1,)");
    const std::string wrongField = dir.file("field.json");
    vxtest::WriteFile(wrongField, R"({"IMPORT": {"I_RECORD": {"NOPE": 1}}})");
    const std::string wrongValue = dir.file("value.json");
    vxtest::WriteFile(wrongValue, R"({"TABLES": {"T_ROWS": [{"COUNT": true}]}})");
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int exitCode;
        const char* message;
    };
    // The codes tell the kinds of failure apart: 2 for input refused by the program, 3 for a
    // refused logon, 4 for an ABAP exception, 6 for an error message in RETURN. Scripts may branch
    // on them, so a changed number here is a changed interface.
    const Case cases[] = {
        {{"call", "Z_VX_RAISE_EXCEPTION", "EXCEPTION=NOT_FOUND", "MESSAGE=no such order"},
         {},
         4,
         "ABAP exception NOT_FOUND: no such order\n"},
        {{"ping"}, {{"VORLINKEX_PASSWORD", "wrong"}}, 3, "logon refused"},
        {{"call", "Z_VX_ECHO_TYPES", "I_NOPE=1"}, {}, 2, "has no scalar import I_NOPE"},
        {{"call", "Z_VX_ECHO_TYPES", "I_COUNT=twelve"}, {}, 2, "cannot set I_COUNT (INT 4)"},
        {{"call", "Z_VX_ECHO_TYPES", "I_RAW=xyz"}, {}, 2, "is not hexadecimal bytes"},
        {{"call", "Z_VX_ECHO_TYPES", "novalue"}, {}, 2, "\"novalue\" is not NAME=value"},
        {{"call", "Z_VX_ECHO_TYPES", "--input", badJson}, {}, 2, "bad.json: not JSON"},
        {{"call", "Z_VX_ECHO_TYPES", "--input", wrongField}, {}, 2, "I_RECORD has no field NOPE"},
        {{"call", "Z_VX_ECHO_TYPES", "--input", wrongValue}, {}, 2, "TABLES.T_ROWS[0].COUNT: true is no value"},
        {{"call", "Z_VX_RETURN_MESSAGE", "MSGTY=E", "MESSAGE=it failed", "--check-return"},
         {},
         6,
         "RETURN of type E: it failed\n"},
        {{"frobnicate"}, {}, 2, ""},
        {{"read-table", "T000", "--where", std::string(80, 'X')}, {}, 2, "longer than a selection line"},
        {{"read-table", "NO_SUCH_TABLE"}, {}, 4, "TABLE_NOT_AVAILABLE"},
    };
    for (const Case& c : cases) {
        ProgramResult r = Run(c.args, c.env);
        EXPECT_EQ(c.exitCode, r.exitCode) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << ": " << r.err;
        // Messages that end in a line feed also check that nothing follows them on their line.
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    }
    // Calls the runner directly because Run would add the port of the live sandbox. Port 1 is
    // expected to have no listener, which gives the code for a failed connection, 5.
    ProgramResult down = vxtest::RunProgram(VORLINKEX_CLI, {"--gwhost", "127.0.0.1", "--gwserv", "1", "ping"},
                                            {{"VORLINKEX_PASSWORD", "x"}});
    EXPECT_EQ(5, down.exitCode) << down.err;
}

TEST_F(CliTest, RepositoryAndUserCommandsOnTheServiceClasses)
{
    // A case passes when at least one row of the named table holds value in field, so further
    // entries in the sandbox's repository do not break it.
    struct Case {
        std::vector<std::string> args;
        const char* table;
        const char* field;
        const char* value;
    };
    const Case cases[] = {
        {{"search", "functions", "STFC_*"}, "FUNCTIONS", "FUNCNAME", "STFC_CONNECTION"},
        {{"search", "functions", "*", "--group", "RFC_METADATA"}, "FUNCTIONS", "FUNCNAME", "RFC_FUNCTION_SEARCH"},
        {{"search", "groups", "RFC*"}, "GROUPS", "GROUPNAME", "RFC_METADATA"},
        {{"users", "D*"}, "USER_DISPLAY_TAB", "SAPNAM", "DEMO"},
        {{"user", "DEMO"}, "ACTIVITYGROUPS", "AGR_NAME", "Z_VX_DISPLAY"},
        {{"roles"}, "ET_AGR", "AGR_NAME", "Z_VX_DISPLAY"},
        {{"roles", "--user", "DEMO"}, "ET_AGR", "AGR_NAME", "Z_VX_DISPLAY"},
    };
    for (const Case& c : cases) {
        json out = RunJson(c.args);
        // On a JSON object that is not const, a missing key yields null instead of an error, so an
        // absent table reaches the next check and fails there with the whole answer printed.
        const json& rows = out["TABLES"][c.table];
        ASSERT_TRUE(rows.is_array()) << c.args[0] << ": " << out.dump();
        bool found = false;
        for (const json& row : rows)
            found = found || row[c.field] == c.value;
        EXPECT_TRUE(found) << c.args[0] << " " << c.args[1] << ": " << rows.dump();
    }
    EXPECT_EQ("Demo", RunJson({"user", "DEMO"})["EXPORT"]["ADDRESS"]["FIRSTNAME"]);
    // An unknown user ends with 6, like the RETURN error above, whereas a search without a match
    // ends with 4, because that one is raised as an ABAP exception.
    ProgramResult nobody = Run({"user", "NOBODY"});
    EXPECT_EQ(6, nobody.exitCode);
    EXPECT_TRUE(Contains(nobody.err, "User NOBODY does not exist")) << nobody.err;
    ProgramResult none = Run({"search", "functions", "NO_SUCH_*"});
    EXPECT_EQ(4, none.exitCode);
    EXPECT_TRUE(Contains(none.err, "ABAP exception NO_FUNCTION_FOUND")) << none.err;
}

TEST_F(CliTest, PagedReadGivesTheRowsOfOneUnpagedRead)
{
    // A repository with a table of 100,000 rows, read in pages of 7,000 and in one call.
    const std::filesystem::path repository = dir.file("repository");
    // Works on a copy so that the added table never lands in the source tree.
    std::filesystem::copy(std::filesystem::path(VXSANDBOX_SOURCE_DIR) / "repository", repository,
                          std::filesystem::copy_options::recursive);
    std::ofstream table(repository / "tables" / "bulk.json");
    table << R"({"tables": [{"name": "ZVX_BULK", "text": "Many rows", "fields": [)"
          << R"({"name": "ID", "type": "N", "length": 6}, {"name": "NAME", "type": "C", "length": 12},)"
          << R"({"name": "AMOUNT", "type": "P", "length": 6, "decimals": 2}], "rows": [)";
    // AMOUNT is built from remainders and stays below 1000: row 1234 gets 234.34, and row 100000
    // gets 0.0, which the CSV shows as 0.00 with the field's two decimals.
    for (int i = 1; i <= 100000; ++i)
        table << (i > 1 ? "," : "") << R"({"ID": ")" << i << R"(", "NAME": "row )" << i << R"(", "AMOUNT": ")"
              << i % 1000 << "." << i % 100 << "\"}";
    table << "]}]}";
    // Closing writes out what is still buffered; the sandbox started next must find the complete
    // file.
    table.close();
    vxtest::SandboxPartner big(repository);
    // Goes around Run, which would address the fixture's sandbox instead of the one holding the
    // large table.
    auto read = [&](const std::string& page, const std::string& file) {
        std::vector<std::string> args = {"--gwhost",   "127.0.0.1", "--gwserv", std::to_string(big.sandbox().port()),
                                         "--client",   "001",       "--user",   "DEMO",
                                         "read-table", "ZVX_BULK",  "--page",   page,
                                         "--format",   "csv",       "--output", file};
        ProgramResult r = vxtest::RunProgram(VORLINKEX_CLI, args, {{"VORLINKEX_PASSWORD", "Welcome1"}}, 600);
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ("", r.err) << "no progress line when standard error is no terminal";
    };
    // Fourteen full pages give 98,000 rows and the fifteenth brings the last 2,000; being short,
    // it ends the read without a further call.
    read("7000", dir.file("paged.csv"));
    read("100000", dir.file("whole.csv"));
    // 15 pages; the single read's full page is followed by one call that finds the end.
    EXPECT_EQ(15 + 2, big.calls("RFC_READ_TABLE"));
    const std::string paged = vxtest::ReadFile(dir.file("paged.csv"));
    EXPECT_EQ(paged, vxtest::ReadFile(dir.file("whole.csv")));
    // One header line and 100,000 rows; no value in this table contains a line feed, so counting
    // them counts lines.
    EXPECT_EQ(100001, std::count(paged.begin(), paged.end(), '\n'));
    EXPECT_TRUE(Contains(paged, "\r\n100000,row 100000,0.00\r\n"));
    // The mask keeps the nine permission bits. The output may hold business data, so just its
    // owner can read and write it.
    EXPECT_EQ(0600u, static_cast<unsigned>(std::filesystem::status(dir.file("paged.csv")).permissions()) & 0777u);
}

TEST_F(CliTest, OutputFileIsNeverWrittenThroughAPlantedLink)
{
    const std::string precious = dir.file("precious");
    {
        // The unnamed stream is destroyed at the end of the statement, so the text is on disk
        // before the program runs.
        std::ofstream(precious) << "keep me";
    }
    const std::string planted = dir.file("out.json");
    std::filesystem::create_symlink(precious, planted);
    // The call itself would succeed, so exit code 2 can be put down to the output file. Reading
    // the target afterwards also catches a program that reports the error but has already emptied
    // the file.
    ProgramResult r = Run({"call", "STFC_CONNECTION", "REQUTEXT=x", "--format", "json", "--output", planted});
    EXPECT_EQ(2, r.exitCode) << r.err;
    EXPECT_TRUE(Contains(r.err, "cannot create the output file " + planted)) << r.err;
    EXPECT_EQ("keep me", vxtest::ReadFile(precious));
}

TEST_F(CliTest, SandboxOptionNeedsNoSystemAndNoPassword)
{
    // Run is avoided because it would supply a host, a user and a password, the very things this
    // option has to do without.
    ProgramResult r =
        vxtest::RunProgram(VORLINKEX_CLI, {"--sandbox", "call", "STFC_CONNECTION", "REQUTEXT=tour", "--format", "json"},
                           {{"VORLINKEX_PASSWORD", ""}});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("tour", json::parse(r.out)["EXPORT"]["ECHOTEXT"]);
}

TEST_F(CliTest, ThePasswordStaysOutOfArgumentsOutputAndTrace)
{
    const std::string trace = dir.file("run.trc");
    ProgramResult r = Run({"--trace", "100", "--trace-file", trace, "call", "STFC_CONNECTION", "REQUTEXT=x"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    const std::string written = vxtest::ReadFile(trace);
    // Without this check an empty trace would pass the next one and prove nothing.
    EXPECT_FALSE(written.empty());
    EXPECT_FALSE(Contains(written, "Welcome1"));
    EXPECT_FALSE(Contains(r.out + r.err, "Welcome1"));

    // The key is written in lower case while the message names PASSWD, so the check must ignore
    // case.
    ProgramResult refused =
        vxtest::RunProgram(VORLINKEX_CLI, {"--connect-string", "GWHOST=127.0.0.1 passwd=Welcome1", "ping"}, {});
    EXPECT_EQ(2, refused.exitCode);
    EXPECT_TRUE(Contains(refused.err, "must not hold PASSWD")) << refused.err;
    // Port 1 would end with 5 if a connection were tried, as in the failure test; 2 shows that the
    // missing password is noticed first.
    ProgramResult noPassword =
        vxtest::RunProgram(VORLINKEX_CLI, {"--gwhost", "127.0.0.1", "--gwserv", "1", "--user", "DEMO", "ping"},
                           {{"VORLINKEX_PASSWORD", ""}});
    EXPECT_EQ(2, noPassword.exitCode);
    EXPECT_TRUE(Contains(noPassword.err, "no password")) << noPassword.err;

    const std::string file = dir.file("password");
    // The line feed at the end is what an editor or echo leaves. The logon succeeds only if it is
    // not taken as part of the password.
    vxtest::WriteFile(file, "Welcome1\n");
    ProgramResult fromFile = vxtest::RunProgram(
        VORLINKEX_CLI,
        {"--connect-string",
         "GWHOST=127.0.0.1 GWSERV=" + std::to_string(partner.sandbox().port()) + " CLIENT=001 USER=DEMO",
         "--password-file", file, "ping"},
        {{"VORLINKEX_PASSWORD", ""}});
    EXPECT_EQ(0, fromFile.exitCode) << fromFile.err;
}

TEST_F(CliTest, HelpAndVersion)
{
    // No connection options are given, so help and version have to work without a system.
    ProgramResult help = vxtest::RunProgram(VORLINKEX_CLI, {"--help"});
    EXPECT_EQ(0, help.exitCode);
    EXPECT_TRUE(Contains(help.out, "read-table")) << help.out;
    EXPECT_TRUE(Contains(help.out, "Exit codes")) << help.out;
    ProgramResult sub = vxtest::RunProgram(VORLINKEX_CLI, {"call", "--help"});
    EXPECT_EQ(0, sub.exitCode);
    EXPECT_TRUE(Contains(sub.out, "--check-return")) << sub.out;
    ProgramResult version = vxtest::RunProgram(VORLINKEX_CLI, {"--version"});
    EXPECT_EQ(0, version.exitCode);
    // Stops after the major number, so a new minor version leaves the test valid.
    EXPECT_TRUE(Contains(version.out, "vorlinkex 0.")) << version.out;
}

}  // namespace
