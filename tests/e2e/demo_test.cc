// The demo program vxdemo run as a user runs it: a separate process against a sandbox this test
// starts, its report, its exit status, the trace it leaves, and its refusals of bad arguments.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vxsandbox/config.h>
#include <vxsandbox/sandbox.h>

#include "support/temp_dir.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// exitCode keeps its -1 when the program could not be started, was killed at the deadline or died
// from a signal, so a test that expects 0, 1 or 2 fails in all these cases.
struct DemoRun {
    bool finished = false;  // false: killed at the deadline
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs vxdemo with args in dir, with the environment changed by env (an empty value removes the
// variable), and waits at most timeout for it to end.
DemoRun RunDemo(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                const std::string& dir, std::chrono::seconds timeout = std::chrono::seconds(60))
{
    DemoRun run;
    std::map<std::string, std::string> vars;
    // Each entry is split at its first equals sign, so a value may contain further ones. The map
    // gives every name one value, which makes the changes below simple replacements.
    for (char** e = environ; *e != nullptr; ++e) {
        const char* equals = std::strchr(*e, '=');
        if (equals != nullptr)
            vars[std::string(*e, static_cast<size_t>(equals - *e))] = equals + 1;
    }
    // The runner's own settings must not leak into the program under test.
    for (const char* name : {"VXDEMO_PASSWORD", "BAPI_TRACE", "BAPI_TRACE_PATH", "BAPI_TIME"})
        vars.erase(name);
    // Applied after the removals above, so a test can still set one of those variables itself.
    for (const auto& e : env) {
        if (e.second.empty())
            vars.erase(e.first);
        else
            vars[e.first] = e.second;
    }
    std::vector<std::string> entries;
    for (const auto& v : vars)
        entries.push_back(v.first + "=" + v.second);
    // The pointers lead into the strings of entries, so entries must be complete before the first
    // is taken and must not change until the spawn: growing the vector would move the strings.
    std::vector<char*> envp;
    for (std::string& e : entries)
        envp.push_back(&e[0]);
    // posix_spawn finds the end of both arrays by a null pointer.
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{VXDEMO_PROGRAM};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps the original pipe ends out of the new program. The copies made as
    // descriptors 1 and 2 do not inherit the flag and stay open there.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        run.output = "pipe failed";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // Changes the directory in the child only; the test process stays where it is. The folder must
    // already exist, or the start fails.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    // The error comes back as the return value and not through errno, which is why rc is what
    // strerror gets below.
    int rc = posix_spawn(&pid, VXDEMO_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end: while it stayed open, read would never report the end
    // of the output, and every run would last until the deadline.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        run.output = std::string("cannot start " VXDEMO_PROGRAM ": ") + std::strerror(rc);
        return run;
    }

    // One deadline covers the whole run. The time left is worked out anew in each round, so a
    // program that keeps printing cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        // A timeout gives 0 and an error -1; both leave finished false, and the program is then
        // killed.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        // A read of 0 bytes means that every copy of the write end is closed, which normally
        // happens when the program ends.
        if (n <= 0) {
            run.finished = true;
            break;
        }
        run.output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    // Must come before waitpid, which has no time limit and would otherwise wait for a program
    // that is still running.
    if (!run.finished)
        kill(pid, SIGKILL);
    int status = 0;
    // Collects the child in either case, so that no zombie is left behind.
    waitpid(pid, &status, 0);
    if (run.finished && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

class DemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::optional<std::filesystem::path> file = vxsandbox::FindDefaultConfig("/proc/self/exe");
        // A failed assertion leaves SetUp at once and GoogleTest skips the test body, but TearDown
        // still runs; that is why it checks m_sandbox.
        ASSERT_TRUE(file.has_value());
        vxsandbox::SandboxOptions options;
        // Port 0 lets the system pick a free port, and Port() reads back the one chosen, so test
        // runs side by side do not collide.
        options.port = 0;
        m_sandbox = std::make_unique<vxsandbox::Sandbox>(vxsandbox::SandboxConfig::Load(*file), options);
        m_sandbox->Start();
        // RunDemo makes this the program's working directory, so it has to exist before the first
        // run.
        vxtest::MakeDirs(m_dir.file("run"));
    }
    void TearDown() override
    {
        if (m_sandbox)
            m_sandbox->Stop();
    }

    std::string Port() const { return std::to_string(m_sandbox->port()); }
    std::string RunDir() const { return m_dir.file("run"); }

    vxtest::TempDir m_dir;
    std::unique_ptr<vxsandbox::Sandbox> m_sandbox;
};

TEST_F(DemoTest, EveryStepSucceedsAndTheTraceIsNamed)
{
    // BAPI_TRACE_PATH below has the form name@folder, so "vxdemo.trc@" followed by the trace
    // folder must lead to this path. SetUp creates only "run", so the trace folder has to come
    // into being during the run.
    const std::string traceFile = m_dir.file("trace/vxdemo.trc");
    DemoRun run = RunDemo({"--port", Port(), "--client", "001", "--user", "DEMO", "--lang", "EN"},
                          {{"VXDEMO_PASSWORD", "Welcome1"},
                           {"BAPI_TRACE", "10"},
                           {"BAPI_TRACE_PATH", "vxdemo.trc@" + m_dir.file("trace")}},
                          RunDir());
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    // Fragments instead of the whole report, because the port and the times differ from run to
    // run; several of them stop just before such a part.
    for (const char* expected : {
             "vxdemo: libvorlinkex on 127.0.0.1 port ",
             "system    SBX, release 740, kernel 753, non-Unicode\n",
             "logged on DEMO in client 001\n",
             "interface discovered at run time: 1 import(s), 2 export(s)\n",
             "echo      \"Hello from vxdemo\"\n",
             "response  \"Sandbox SBX, client 001, user DEMO,",
             "name      Demo User\n",
             "role      Z_VX_DISPLAY  Display warehouse data\n",
             "return    S  Details of user DEMO read\n",
             // The selection keeps the euro orders, and ROWCOUNT stops after four of them.
             "ZVX_ORDERS where CURRENCY = 'EUR', at most 4 rows: 4 read\n",
             "ORDER_ID    CUSTOMER           COUNTRY  ORDER_DATE    AMOUNT  CURRENCY\n",
             "0000000001  Alpine Outfitters  AT       20240105     1250.00  EUR\n",
             "0000000006  Fjord Fisheries    NO       20240318      -45.20  EUR\n",
             "asked to wait 60 s; cancel requested after ",
             "the connection still serves calls: RFC_PING answered\n",
             "All 5 steps succeeded.\n",
         })
        EXPECT_THAT(out, HasSubstr(expected));
    // No dollar order may appear, which shows that the selection by currency took effect.
    EXPECT_THAT(out, Not(HasSubstr("USD")));
    EXPECT_THAT(out, Not(HasSubstr("FAILED")));
    // Every step's line carries its outcome.
    for (const char* step : {" 1  connect ", " 2  STFC_CONNECTION ", " 3  BAPI_USER_GET_DETAIL ", " 4  RFC_READ_TABLE ",
                             " 5  RFC_PING_AND_WAIT "}) {
        size_t at = out.find(step);
        // An assertion, because the position is used for arithmetic on the next line and means
        // nothing if the step is missing.
        ASSERT_NE(std::string::npos, at) << step;
        // Skips the step's name and the blanks that pad it, then compares the next three
        // characters with "ok ".
        EXPECT_EQ(0u, out.compare(out.find_first_not_of(' ', at + std::strlen(step)), 3, "ok ")) << step;
    }

    EXPECT_THAT(out, HasSubstr("Trace (level 10): " + traceFile + "\n"));
    const std::string trace = vxtest::ReadFile(traceFile);
    EXPECT_THAT(trace, HasSubstr("Canceling of RfcCall 'RFC_PING_AND_WAIT' was successful!"));
    // Even a trace at level 10 must not contain the password the program logged on with.
    EXPECT_THAT(trace, Not(HasSubstr("Welcome1")));
}

TEST_F(DemoTest, RefusedLogonFailsTheRunWithTheReason)
{
    const std::string passwordFile = m_dir.file("password");
    // The variable passed below holds the password that works in the test above, so a refused
    // logon proves that the one from the file was used.
    vxtest::WriteFile(passwordFile, "Wrong-Secret-9\n");
    DemoRun run = RunDemo({"--port", Port(), "--password-file", passwordFile},
                          {{"VXDEMO_PASSWORD", "Welcome1"}},  // the file wins
                          RunDir());
    ASSERT_TRUE(run.finished) << run.output;
    // A failed step gives 1, while refused arguments give 2 in the test below.
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_THAT(run.output, HasSubstr("FAILED"));
    EXPECT_THAT(run.output,
                HasSubstr("logon of user DEMO refused by 127.0.0.1:" + Port() +
                          ": Name or password is incorrect (repeat logon)"));
    EXPECT_THAT(run.output, HasSubstr("1 of 1 steps failed (without a connection the other steps were not run).\n"));
    // RunDemo removes the runner's trace settings and this test sets none, so tracing is off.
    EXPECT_THAT(run.output, HasSubstr("No trace was written"));
    EXPECT_THAT(run.output, Not(HasSubstr("Wrong-Secret-9")));
}

TEST(DemoArgumentsTest, HelpAndRefusals)
{
    vxtest::TempDir dir;
    DemoRun help = RunDemo({"--help"}, {}, dir.path());
    EXPECT_EQ(0, help.exitCode);
    EXPECT_THAT(help.output, HasSubstr("Usage: vxdemo [options]"));
    EXPECT_THAT(help.output, HasSubstr("VXDEMO_PASSWORD"));

    const std::map<std::string, std::string> password{{"VXDEMO_PASSWORD", "Welcome1"}};
    const std::map<std::string, std::string> none;
    const struct {
        std::vector<std::string> args;
        // A reference, so the environments must be named objects that outlive the table. The cases
        // with none pass no password: there the refusal of --password must come before any
        // complaint that a password is missing.
        const std::map<std::string, std::string>& env;
        const char* message;
    } cases[] = {
        {{"--password", "Welcome1"}, none, "vxdemo: --password is not accepted: the command line is visible"},
        {{"--password=Welcome1"}, none, "vxdemo: --password is not accepted"},
        {{}, none, "vxdemo: no password: set VXDEMO_PASSWORD or use --password-file"},
        {{"--password-file", dir.file("missing")}, password, "cannot read the password file \""},
        {{"--port", "70000"}, password, "vxdemo: --port needs a port number 1 to 65535, not \"70000\""},
        {{"--port"}, password, "vxdemo: --port needs a port number"},
        {{"--sysnr", "1"}, password, "vxdemo: --sysnr needs a system number of two digits, 00 to 99, not \"1\""},
        {{"--client", "1"}, password, "vxdemo: --client needs a client of three digits, not \"1\""},
        {{"--wait", "5", "--cancel-after", "5000"}, password, "vxdemo: --cancel-after must be shorter than --wait"},
        {{"--bogus"}, password, "vxdemo: unknown argument \"--bogus\" (see --help)"},
    };
    for (const auto& c : cases) {
        // Adds the expected message to each failure in this round, which tells the cases apart.
        SCOPED_TRACE(c.message);
        DemoRun run = RunDemo(c.args, c.env, dir.path());
        EXPECT_EQ(2, run.exitCode) << run.output;
        EXPECT_THAT(run.output, HasSubstr(c.message));
        // The first step's line contains this word, so its absence shows that the arguments were
        // refused before any step ran.
        EXPECT_THAT(run.output, Not(HasSubstr("connect")));
    }
}

}  // namespace
