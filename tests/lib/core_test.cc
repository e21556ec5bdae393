// Start-up: configuration file, environment and their precedence, the global parameters block and the
// RFC error handler. The core reads its inputs once per process, so every scenario runs in a child
// process of its own with its own working directory and ../configuration file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <rfc/rfc.h>

#include <vorlinkex/cbapicore.h>
#include <vorlinkex/cbapitrace.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vxtest::ReadFile;
using vxtest::TempDir;

// Keeps ASCII characters and turns each code from 0x80 up into a question mark, so a report line
// stays plain text whatever the directory is called. The text must be a terminated string; a null
// pointer is not handled.
std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; *text != L'\0'; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

// Writes one name=value line per setting. The names left of the equals sign are the keys that the
// parent looks up in the map built by Run, so a name changed here must be changed in the tests as
// well.
void PrintReport(CBapiCore* core)
{
    CBapiTrace* trace = CBapiTrace::GetInstance();
    printf("maxWaitTime=%u\n", core->GetMaxWaitTime());
    printf("timeKeeperLevel=%d\n", core->GetTimeKeeperLevel());
    printf("abapDebug=%d\n", core->GetAbapDebug());
    printf("checkConnection=%d\n", core->GetCheckConnection());
    printf("ssoSupport=%d\n", core->GetSSOSupport());
    printf("rfcEnvInstalled=%d\n", core->IsRfcEnvInstalled());
    printf("traceLevel=%d\n", trace->GetTraceLevel());
    printf("traceFile=%s\n", trace->GetFilePath());
    // The temporary string made by Narrow lives until the end of the full printf statement, so its
    // c_str() is still valid while the line is printed.
    printf("traceDirectory=%s\n", Narrow(trace->GetTraceDirectory()).c_str());
    // Joins the wait times of rounds 0 to 11 with commas. Twelve rounds are enough to see the
    // growth and the cap: with the limit at 200 the last two values are both 200, with 750 they
    // are 210 and 246.
    std::string waits;
    for (unsigned round = 0; round <= 11; ++round)
        waits += (round ? "," : "") + std::to_string(core->GetWaitTime(round));
    printf("waits=%s\n", waits.c_str());
}

// Optional steps, chosen by the parent through the environment:
// VXTEST_PRETRACE=<location> starts tracing before the core exists;
// VXTEST_RACE=1 lets eight threads ask for the core at once;
// VXTEST_RFC_FAILURE=1 makes the RFC library fail once after start-up.
VXTEST_CHILD_SCENARIO(core)
{
    // This branch runs before the first request for the core, so the messages that start-up itself
    // produces have a trace file to go to.
    if (const char* location = getenv("VXTEST_PRETRACE")) {
        CBapiTrace* trace = CBapiTrace::CreateInstance();
        // The path has to be set before the level, because raising the level opens the trace file
        // at once in whatever directory is current.
        trace->SetTracePath(location, 1);
        trace->SetTraceLevel(1);
    }

    CBapiCore* core = NULL;
    // Only the presence of the variable counts here and for VXTEST_RFC_FAILURE, not its value.
    if (getenv("VXTEST_RACE") != NULL) {
        // The vector gets its full size before any thread starts, so its elements do not move and
        // each thread writes a slot of its own without a lock.
        std::vector<CBapiCore*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&seen, i] { seen[i] = CBapiCore::GetInstance(); });
        // The slots may be read only after every thread has been joined.
        for (std::thread& t : threads)
            t.join();
        for (CBapiCore* p : seen) {
            if (p != seen[0]) {
                printf("race=different cores\n");
                // A non-zero return becomes the exit code of the child, which fails the
                // expectation on exitCode in Run.
                return 1;
            }
        }
        core = seen[0];
        printf("race=one core\n");
    } else {
        core = CBapiCore::GetInstance();
    }
    // A later request must give the same pointer again, whether the core was first made by one
    // thread or by eight competing ones.
    if (core != CBapiCore::GetInstance())
        return 1;

    // The zero arguments make this call fail, and the result is ignored because only the record
    // left by the error handler matters. It has to come after the core exists, since the handler
    // is installed during start-up.
    if (getenv("VXTEST_RFC_FAILURE") != NULL)
        ItCreate("ZTABLE", 0, 0, 0);

    // The report is taken last, so it shows the settings as they are after start-up and all
    // optional steps.
    PrintReport(core);
    return 0;
}

// A scratch layout: <tmp>/run is the working directory, <tmp>/configuration holds the file and the
// default trace directory "..\logs" is <tmp>/logs.
class CoreStartup : public ::testing::Test {
protected:
    // Has to be called before Run, as the child looks for the file while its core starts. A second
    // call in the same test puts the next case's text in the place of the last one.
    void WriteConfiguration(const std::string& body)
    {
        vxtest::WriteFile(dir.file("configuration/vorlinkex.config.xml"), body);
    }

    // The elements go into the document as they are, without escaping, so callers pass finished
    // markup. Another root name or version gives a file that is well-formed but has to be
    // rejected.
    static std::string Configuration(const std::string& elements, const std::string& root = "VORLINKEXConfiguration",
                                     const std::string& version = "1.0")
    {
        return "<?xml version=\"1.0\"?>\n<" + root + " version=\"" + version + "\">\n" + elements + "</" + root + ">\n";
    }

    // Starts one child and turns its output into a map. Lines without an equals sign are skipped,
    // and a name printed twice keeps its last value. The whole text stays in output for tests that
    // look for messages rather than settings.
    std::map<std::string, std::string> Run(std::map<std::string, std::string> environment = {})
    {
        // The working directory has to exist before the child starts in it. From there ".." is the
        // scratch directory, which is how ../configuration and ..\logs end up inside it.
        vxtest::MakeDirs(dir.file("run"));
        // emplace does not replace an existing key, so a value given by the caller stays and only
        // the variables left out are passed as empty. Settings of the shell that runs the tests
        // then cannot change a result.
        for (const char* name : {"BAPI_TRACE", "BAPI_TRACE_PATH", "BAPI_TIME", "VORLINKEX_QUIET"})
            environment.emplace(name, "");
        vxtest::ChildResult result = vxtest::RunChildScenario("core", dir.file("run"), environment);
        output = result.output;
        // EXPECT is used rather than ASSERT because a fatal assertion needs a function that
        // returns void, and this one returns the map. The child's output is attached to show why
        // it stopped.
        EXPECT_TRUE(result.finished) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output;
        std::map<std::string, std::string> report;
        std::istringstream lines(result.output);
        std::string line;
        while (std::getline(lines, line)) {
            // Splits at the first equals sign only, so a value that contains one itself, such as a
            // path, stays whole.
            size_t equals = line.find('=');
            if (equals != std::string::npos)
                report[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return report;
    }

    // Made anew for each test but shared by all runs inside one test, so files left by an earlier
    // case are still there for the next.
    TempDir dir;
    std::string output;  // of the last Run, standard error included
};

// The baseline for the other tests: a value that differs from these has come from the file or the
// environment.
TEST_F(CoreStartup, WithoutFileOrEnvironmentDefaultsHold)
{
    std::map<std::string, std::string> r = Run();
    EXPECT_EQ("200", r["maxWaitTime"]);
    EXPECT_EQ("0", r["timeKeeperLevel"]);
    EXPECT_EQ("0", r["abapDebug"]);
    EXPECT_EQ("0", r["checkConnection"]);
    EXPECT_EQ("1", r["ssoSupport"]);
    EXPECT_EQ("1", r["rfcEnvInstalled"]);
    EXPECT_EQ("0", r["traceLevel"]);
    EXPECT_EQ("", r["traceFile"]);
    EXPECT_EQ("..\\logs", r["traceDirectory"]);
    // The steps between rounds grow until maxWaitTime cuts them off. Round 9 gives 176, and round
    // 10 would give 210 but is held at 200.
    EXPECT_EQ("10,16,26,38,54,72,94,118,146,176,200,200", r["waits"]);
    // With trace level 0 not even the trace directory may be created.
    EXPECT_FALSE(vxtest::FileExists(dir.file("logs")));
}

TEST_F(CoreStartup, FileValuesAreReadAndBounded)
{
    // The expected map names only the settings a case is about; the others are not compared.
    struct Case {
        std::string elements;
        std::map<std::string, std::string> expected;
    };
    // A wait time above 10000 or below zero becomes 10000, and one without leading digits keeps
    // 200. Switches are on for exactly "true": "TRUE" and "yes" turn them off, while an empty
    // value changes nothing. Element names are case-sensitive, so SSOSupport does not touch
    // ssoSupport. Of two equal elements the last one counts, and a namespace prefix is ignored.
    const Case cases[] = {
        {"<maxWaitTime value=\"50000\"/>", {{"maxWaitTime", "10000"}}},
        {"<maxWaitTime value=\"-1\"/>", {{"maxWaitTime", "10000"}}},
        {"<maxWaitTime value=\"4294967496\"/>", {{"maxWaitTime", "10000"}}},  // 2^32 + 200 never wraps
        {"<maxWaitTime value=\"750\"/>",
         {{"maxWaitTime", "750"}, {"waits", "10,16,26,38,54,72,94,118,146,176,210,246"}}},
        {"<maxWaitTime value=\"40\"/>", {{"waits", "10,16,26,38,40,40,40,40,40,40,40,40"}}},
        {"<maxWaitTime value=\" 12abc\"/>", {{"maxWaitTime", "12"}}},
        {"<maxWaitTime value=\"abc\"/>", {{"maxWaitTime", "200"}}},
        {"<bapiTraceLevel value=\"-3\"/>", {{"traceLevel", "0"}, {"traceFile", ""}}},
        {"<bapiTimeKeeperLevel value=\"-7\"/><bapiAbapDebug value=\"true\"/><checkConnection value=\"true\"/>",
         {{"timeKeeperLevel", "-7"}, {"abapDebug", "1"}, {"checkConnection", "1"}}},
        {"<bapiAbapDebug value=\"TRUE\"/><ssoSupport value=\"yes\"/>", {{"abapDebug", "0"}, {"ssoSupport", "0"}}},
        {"<ssoSupport value=\"\"/><SSOSupport value=\"false\"/>", {{"ssoSupport", "1"}}},
        {"<checkConnection value=\"true\"/><checkConnection value=\"false\"/>", {{"checkConnection", "0"}}},
        {"<a:maxWaitTime xmlns:a=\"urn:x\" value=\"300\"/><!-- c --><other value=\"1\"/>", {{"maxWaitTime", "300"}}},
        {"<bapiTracePath value=\"x\"/>", {{"traceDirectory", "..\\logs"}}},
        {"<bapiTracePath value=\"../t/x\"/>", {{"traceDirectory", "..\\t\\x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elements);
        WriteConfiguration(Configuration(c.elements));
        std::map<std::string, std::string> r = Run();
        for (const auto& entry : c.expected)
            EXPECT_EQ(entry.second, r[entry.first]) << entry.first;
    }
}

// The root may sit at any depth and carry any prefix. The third body holds 600 in the first match
// and 700 in a later one, so a search that took the shallowest or the last match would report 700.
TEST_F(CoreStartup, RootIsTheFirstElementOfThatLocalName)
{
    const std::string bodies[] = {
        "<?xml version=\"1.0\"?>\n<outer><xyz:VORLINKEXConfiguration xmlns:xyz=\"urn:vx\" version=\"1.0\">"
        "<xyz:maxWaitTime value=\"600\"/></xyz:VORLINKEXConfiguration></outer>\n",
        // A processing instruction of that name is no element.
        "<?xml version=\"1.0\"?>\n<?VORLINKEXConfiguration version=\"2\"?>\n"
        "<VORLINKEXConfiguration version=\"1.0\"><maxWaitTime value=\"600\"/></VORLINKEXConfiguration>\n",
        // Document order: the first match wins, deeper ones inside it are only children.
        "<?xml version=\"1.0\"?>\n<outer><a><VORLINKEXConfiguration version=\"1.0\"><maxWaitTime value=\"600\"/>"
        "</VORLINKEXConfiguration></a><VORLINKEXConfiguration version=\"1.0\"><maxWaitTime value=\"700\"/>"
        "</VORLINKEXConfiguration></outer>\n",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        WriteConfiguration(body);
        EXPECT_EQ("600", Run()["maxWaitTime"]);
    }
}

// A broken file has to be dropped as a whole. The first body breaks off only after a complete
// maxWaitTime element, so a reader that applied values while parsing would report 700 instead of
// 200. In the last body no text from the external entity may end up in a setting.
TEST_F(CoreStartup, BrokenFilesLeaveTheDefaults)
{
    const std::string bodies[] = {
        "<VORLINKEXConfiguration version=\"1.0\"><maxWaitTime value=\"700\"/>",  // not well-formed
        Configuration("<maxWaitTime value=\"700\"/>", "OtherRoot"),
        Configuration("<maxWaitTime value=\"700\"/>", "VORLINKEXConfiguration", "1.1"),
        "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>\n"
        "<VORLINKEXConfiguration version=\"1.0\">&e;<maxWaitTime value=\"&e;\"/></VORLINKEXConfiguration>\n",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        WriteConfiguration(body);
        std::map<std::string, std::string> r = Run();
        EXPECT_EQ("200", r["maxWaitTime"]);
        EXPECT_EQ("0", r["traceLevel"]);
    }
}

// A file that is there but ignored, wholly or in part, says so on standard error and in the
// trace; VORLINKEX_QUIET=1 keeps standard error clean.
TEST_F(CoreStartup, IgnoredFilesAndElementsAreNamedOnStandardErrorAndInTheTrace)
{
    // The configuration is found from the working directory, and named as found.
    const std::string file = dir.file("run/../configuration/vorlinkex.config.xml");
    struct Case {
        std::string body;
        std::string notice;
    };
    // The first notice stops after "ignored: " because the parser's own wording follows there. The
    // others are matched up to their line break. A rejected file gives one reason, while a bad or
    // unknown element is named on its own and leaves the rest of the file in force.
    const Case cases[] = {
        {"<VORLINKEXConfiguration version=\"1.0\">", "vorlinkex: configuration file " + file + " ignored: "},
        {Configuration("", "OtherRoot"),
         "vorlinkex: configuration file " + file + " ignored: it has no VORLINKEXConfiguration element\n"},
        {Configuration("", "VORLINKEXConfiguration", "1.1"),
         "vorlinkex: configuration file " + file + " ignored: version \"1.1\" is not 1.0\n"},
        {Configuration("<maxWaitTime value=\"soon\"/>"),
         "vorlinkex: configuration file " + file + ": element maxWaitTime ignored: \"soon\" is not a number\n"},
        {Configuration("<maxWaitTme value=\"700\"/>"),
         "vorlinkex: configuration file " + file + ": unknown element maxWaitTme ignored\n"},
    };
    // Each body is run three times: with the notice on standard error, with standard error
    // silenced, and silenced with a trace running.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        WriteConfiguration(c.body);
        Run();
        EXPECT_THAT(output, HasSubstr(c.notice));
        Run({{"VORLINKEX_QUIET", "1"}});
        EXPECT_THAT(output, Not(HasSubstr("vorlinkex: ")));
        // Tracing is switched on by the environment alone here, so the notice has to reach the
        // trace although the configuration file did not start one. VORLINKEX_QUIET must not hold
        // it back there.
        std::map<std::string, std::string> r =
            Run({{"VORLINKEX_QUIET", "1"}, {"BAPI_TRACE", "1"}, {"BAPI_TRACE_PATH", dir.path()}});
        EXPECT_THAT(ReadFile(r["traceFile"]), HasSubstr(">>> Warning: " + c.notice));
    }
    // No file at all is the normal case and says nothing.
    std::remove(file.c_str());
    // The quiet switch is not set in this run, so the silence comes from the absent file and not
    // from the setting.
    Run();
    EXPECT_THAT(output, Not(HasSubstr("vorlinkex: ")));
}

TEST_F(CoreStartup, TraceFileThatCannotBeOpenedIsNamed)
{
    // A directory cannot be created below a regular file, so opening the trace fails whatever
    // rights the user running the test has.
    vxtest::WriteFile(dir.file("blocked"), "a file where the trace directory should be");
    // Run also expects exit code 0, so a trace that cannot be opened must not stop the core from
    // starting. The expected text ends at the directory because the file name behind it is
    // generated.
    Run({{"BAPI_TRACE", "1"}, {"BAPI_TRACE_PATH", dir.file("blocked") + "/inner"}});
    EXPECT_THAT(output, HasSubstr("vorlinkex: cannot open the trace file " + dir.file("blocked") + "/inner/"));
    Run({{"VORLINKEX_QUIET", "1"}, {"BAPI_TRACE", "1"}, {"BAPI_TRACE_PATH", dir.file("blocked") + "/inner"}});
    EXPECT_THAT(output, Not(HasSubstr("vorlinkex: ")));
}

// Here the trace is open before the core reads its file, so the error is written directly at the
// point where the contents are refused.
TEST_F(CoreStartup, InvalidContentsAreReportedWhenTracingRunsAlready)
{
    struct Case {
        std::string body;
        const char* message;
    };
    const Case cases[] = {
        {Configuration("", "OtherRoot"), ">>> Error : >>> Invalid Configuration File contents.\n"},
        {Configuration("", "VORLINKEXConfiguration", "1.1"), ">>> Error : >>> Invalid Configuration File version.\n"},
    };
    for (const Case& c : cases) {
        WriteConfiguration(c.body);
        std::string trace = dir.file("pre.trc");
        // A location of the form name@directory fixes both parts of the path: "pre.trc@" followed
        // by the scratch directory opens pre.trc inside it.
        std::map<std::string, std::string> r = Run({{"VXTEST_PRETRACE", "pre.trc@" + dir.path()}});
        EXPECT_EQ(trace, r["traceFile"]);
        std::string content = ReadFile(trace);
        EXPECT_THAT(content, HasSubstr(std::string("\n\n\n\n")));
        EXPECT_THAT(content, HasSubstr(c.message));
        // The line number is left out of the comparison, so edits to the core do not break this
        // test.
        EXPECT_THAT(content, HasSubstr("    cbapicore.cpp - Line "));
    }
}

// No configuration file exists here, so all three values come from the variables. The directory
// envlogs is not made by the test; the library has to create it before it can open env.trc.
TEST_F(CoreStartup, EnvironmentSwitchesTracingOn)
{
    std::map<std::string, std::string> r =
        Run({{"BAPI_TRACE", "5"}, {"BAPI_TRACE_PATH", "env.trc@" + dir.path() + "/envlogs"}, {"BAPI_TIME", "3"}});
    EXPECT_EQ("5", r["traceLevel"]);
    EXPECT_EQ("3", r["timeKeeperLevel"]);
    EXPECT_EQ(dir.file("envlogs/env.trc"), r["traceFile"]);
    EXPECT_THAT(ReadFile(r["traceFile"]), HasSubstr("    Env.var. used   = TRUE\n"));
}

TEST_F(CoreStartup, PrecedenceOfFileAndEnvironment)
{
    // Version is kept apart from the elements so that a case can have its whole file rejected
    // while the environment still applies. Variables that a case does not list are passed as empty
    // by Run.
    struct Case {
        const char* name;
        std::string elements;
        std::string version;
        std::map<std::string, std::string> environment;
        std::map<std::string, std::string> expected;
    };
    // BAPI_TIME counts only when BAPI_TRACE itself gives a level above 0: with "0" the file's 2
    // stays, and with "abc", which reads as 0, the default 0 stays. BAPI_TRACE_PATH is taken even
    // without a level, but then no file is opened. A level of 20000 is cut to 9999.
    const Case cases[] = {
        // A traced file wins: all three variables are ignored, BAPI_TIME included.
        {"file level wins",
         "<bapiTraceLevel value=\"10\"/><bapiTimeKeeperLevel value=\"2\"/>",
         "1.0",
         {{"BAPI_TRACE", "7"}, {"BAPI_TRACE_PATH", "/nonexistent/env"}, {"BAPI_TIME", "5"}},
         {{"traceLevel", "10"}, {"timeKeeperLevel", "2"}, {"traceDirectory", "..\\logs"}}},
        // A rejected file still leaves the environment.
        {"wrong version",
         "<ssoSupport value=\"false\"/><maxWaitTime value=\"700\"/>",
         "1.1",
         {{"BAPI_TRACE", "5"}},
         {{"traceLevel", "5"}, {"ssoSupport", "1"}, {"maxWaitTime", "200"}}},
        {"path without level",
         "",
         "1.0",
         {{"BAPI_TRACE_PATH", "../other"}},
         {{"traceLevel", "0"}, {"traceFile", ""}, {"traceDirectory", "..\\other"}}},
        {"time without tracing",
         "<bapiTimeKeeperLevel value=\"2\"/>",
         "1.0",
         {{"BAPI_TRACE", "0"}, {"BAPI_TIME", "3"}},
         {{"traceLevel", "0"}, {"timeKeeperLevel", "2"}}},
        {"non-numeric level",
         "",
         "1.0",
         {{"BAPI_TRACE", "abc"}, {"BAPI_TIME", "3"}},
         {{"traceLevel", "0"}, {"timeKeeperLevel", "0"}}},
        {"level clamped", "", "1.0", {{"BAPI_TRACE", "20000"}}, {{"traceLevel", "9999"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfiguration(Configuration(c.elements, "VORLINKEXConfiguration", c.version));
        std::map<std::string, std::string> r = Run(c.environment);
        for (const auto& entry : c.expected)
            EXPECT_EQ(entry.second, r[entry.first]) << entry.first;
    }
}

// Elements take effect in document order. The level comes first and opens a file with a generated
// name in the default directory; the path that follows changes the directory setting but neither
// moves the open file nor creates the new directory.
TEST_F(CoreStartup, LevelBeforePathOpensInTheEarlierDirectory)
{
    WriteConfiguration(Configuration("<bapiTraceLevel value=\"1\"/><bapiTracePath value=\"late.trc@../late\"/>"));
    std::map<std::string, std::string> r = Run();
    EXPECT_EQ("..\\late", r["traceDirectory"]);
    EXPECT_THAT(r["traceFile"], ::testing::StartsWith("../logs/vorlinkex_"));
    EXPECT_FALSE(vxtest::FileExists(dir.file("late")));
}

// Eight threads ask for the core at once, and still the block may appear only once. The path
// element stands before the level so that the trace opens as core.trc. BAPI_TRACE=9 is there to be
// ignored, which the block shows as level 1 and "Env.var. used" FALSE.
TEST_F(CoreStartup, GlobalParametersBlockIsWrittenOnce)
{
    WriteConfiguration(Configuration("<bapiTracePath value=\"core.trc@../logs\"/>\n"
                                     "<bapiTraceLevel value=\"1\"/>\n"
                                     "<bapiAbapDebug value=\"true\"/>\n"
                                     "<bapiTimeKeeperLevel value=\"4\"/>\n"
                                     "<maxWaitTime value=\"750\"/>\n"
                                     "<checkConnection value=\"true\"/>\n"
                                     "<ssoSupport value=\"no\"/>\n"));
    std::map<std::string, std::string> r = Run({{"VXTEST_RACE", "1"}, {"BAPI_TRACE", "9"}});
    EXPECT_EQ("one core", r["race"]);
    std::string content = ReadFile(dir.file("logs/core.trc"));
    std::string dashes(80, '-');
    std::string title = "BAPI Class Library Trace at ";
    // The rest of the title line varies from run to run, so the comparison goes on after its line
    // break. If the title is missing, the inner find gives npos and the outer one then gives npos
    // too.
    size_t titleEnd = content.find('\n', content.find(title));
    // This one has to be fatal: with npos the expression titleEnd + 1 below would wrap to 0 and
    // compare the wrong text.
    ASSERT_NE(std::string::npos, titleEnd);
    // The 3 stands for the line breaks around the dashes, one before and two after, so 83
    // characters come before the title.
    EXPECT_EQ("\n" + dashes + "\n\n" + title, content.substr(0, dashes.size() + 3 + title.size()));
    std::string afterTitle = content.substr(titleEnd + 1);
    EXPECT_THAT(afterTitle, ::testing::StartsWith("\n" + dashes + "\n\n[Thread "));
    // The first and the last occurrence are at the same place, so there is no second block. That
    // there is one at all follows from the EndsWith check below.
    EXPECT_EQ(content.find(">>> Global parameters <<<"), content.rfind(">>> Global parameters <<<"));
    EXPECT_THAT(afterTitle,
                ::testing::EndsWith(">>> Global parameters <<<\n"
                                    "    TraceLevel      = 1\n"
                                    "    Env.var. used   = FALSE\n"
                                    "    ABAP debugging  = TRUE\n"
                                    "    TimeKeeperLevel = 4\n"
                                    "    MaxSuspendTime  = 750 msec.\n"
                                    "    RfcEnvInst      = FALSE\n"
                                    "    Check Connection= TRUE\n"
                                    "    SSO Support     = FALSE\n"
                                    "\n"));
    // The block shows RfcEnvInst as FALSE because it reflects the moment of writing during
    // start-up; the report, taken afterwards, shows the environment as installed.
    EXPECT_EQ("1", r["rfcEnvInstalled"]);
}

// Level 200 is the lowest that also writes the notice about installing the handler, so one run
// shows both the installation and a handled error.
TEST_F(CoreStartup, RfcErrorHandlerWritesTheLastError)
{
    WriteConfiguration(Configuration("<bapiTracePath value=\"rfc.trc@../logs\"/><bapiTraceLevel value=\"200\"/>"));
    std::map<std::string, std::string> r = Run({{"VXTEST_RFC_FAILURE", "1"}});
    std::string content = ReadFile(dir.file("logs/rfc.trc"));
    EXPECT_THAT(content, HasSubstr("\n\n>>> Info: Installing RFC error handler !\n"));
    // Group, key and message depend on the RFC library, so only their form is compared. The
    // closing $ requires the error record to be the last thing in the trace.
    EXPECT_THAT(content,
                ::testing::ContainsRegex("\n\n>>> Error: RfcErrorHandler\n"
                                         "    Operation ItCreate\n"
                                         "    Group: [0-9]+\n"
                                         "    Key  : [A-Z_]+\n"
                                         "    Msg  : [^\n]+\n$"));
}

// The counterpart of the test above, one level lower: at 199 the trace is open, but the notice
// stays out.
TEST_F(CoreStartup, HandlerNoticeNeedsLevel200)
{
    WriteConfiguration(Configuration("<bapiTracePath value=\"rfc.trc@../logs\"/><bapiTraceLevel value=\"199\"/>"));
    Run();
    EXPECT_THAT(ReadFile(dir.file("logs/rfc.trc")), Not(HasSubstr("Installing RFC error handler")));
}

}  // namespace
