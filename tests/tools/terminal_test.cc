// The program on a terminal: the password prompt does not echo what is typed, and read-table keeps a
// progress line on standard error. The terminal is a pseudo-terminal the test holds the other end of.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sandbox_partner.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A child process whose standard input, output and error are one new pseudo-terminal.
class TerminalChild {
public:
    explicit TerminalChild(std::vector<std::string> args)
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        const std::string slave = ptsname(m_master);
        std::vector<char*> argv;
        args.insert(args.begin(), VORLINKEX_CLI);
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        // The environment without the password, made before the fork: the child may only exec.
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("VORLINKEX_PASSWORD=", 0) != 0)
                env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            setsid();
            const int fd = open(slave.c_str(), O_RDWR);
            dup2(fd, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            close(m_master);
            execve(VORLINKEX_CLI, argv.data(), envp.data());
            _exit(127);
        }
    }
    ~TerminalChild()
    {
        if (m_pid > 0 && m_exitCode == -2) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            close(m_master);
    }

    // Reads until text has arrived (or the child is done), for at most 60 seconds.
    bool WaitFor(const std::string& text)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        while (m_seen.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{m_master, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                return false;  // the child closed the terminal
            m_seen.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    void Type(const std::string& text)
    {
        ASSERT_EQ(static_cast<ssize_t>(text.size()), write(m_master, text.data(), text.size()));
    }
    int Finish()
    {
        WaitFor(std::string(1, '\0'));  // everything up to the end
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return m_exitCode;
    }
    const std::string& seen() const { return m_seen; }

private:
    int m_master = -1;
    pid_t m_pid = -1;
    int m_exitCode = -2;
    std::string m_seen;
};

TEST(TerminalTest, PromptedPasswordIsNotEchoed)
{
    vxtest::SandboxPartner partner;
    TerminalChild child({"--gwhost", "127.0.0.1", "--gwserv", std::to_string(partner.sandbox().port()), "--client",
                         "001", "--user", "DEMO", "--format", "json", "ping"});
    ASSERT_TRUE(child.WaitFor("Password for DEMO: ")) << child.seen();
    child.Type("Welcome1\n");
    EXPECT_EQ(0, child.Finish()) << child.seen();
    EXPECT_NE(std::string::npos, child.seen().find("\"SYSTEM\": \"SBX\"")) << child.seen();
    EXPECT_EQ(std::string::npos, child.seen().find("Welcome1")) << child.seen();
}

TEST(TerminalTest, ReadTableKeepsAProgressLine)
{
    TerminalChild child({"--sandbox", "read-table", "ZVX_ORDERS", "--page", "3", "--format", "csv"});
    EXPECT_EQ(0, child.Finish()) << child.seen();
    EXPECT_NE(std::string::npos, child.seen().find("\r10 rows, ")) << child.seen();
    EXPECT_NE(std::string::npos, child.seen().find(" rows/s")) << child.seen();
}

}  // namespace
