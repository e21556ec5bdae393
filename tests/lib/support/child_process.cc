/*
 * Starts a program in a child process with a changed environment and gathers its output and exit
 * code until a deadline. For a scenario, the program is this same executable with VXTEST_CHILD
 * set: in the new process the registrar's constructor finds its name there, runs the function and
 * exits. The parent prepares everything before the fork, then reads the pipe until it ends, and
 * reaps the child last. A failed start is told in the output text, while the other result fields
 * keep their defaults.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace vxtest {

namespace {

std::string SelfPath()
{
    char buffer[4096];
    // readlink adds no terminator, so one byte is kept free for it. An empty result makes
    // RunProgram report that it cannot start the child.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return std::string();
    buffer[n] = '\0';
    return buffer;
}

}  // namespace

ChildScenarioRegistrar::ChildScenarioRegistrar(const char* name, ChildScenarioFunction function)
{
    const char* selected = std::getenv("VXTEST_CHILD");
    if (selected != nullptr && std::strcmp(selected, name) == 0) {
        int rc = function();
        std::fflush(nullptr);
        // Registrars are static objects, so this runs before main and no test is started. A
        // scenario must not count on static objects of other source files being ready.
        std::exit(rc);
    }
}

ChildResult RunChildScenario(const std::string& scenario, const std::string& workingDir,
                             const std::map<std::string, std::string>& environment, int timeoutSeconds)
{
    std::map<std::string, std::string> childEnvironment = environment;
    // Set after the caller's entries, so it wins over one of the same name.
    childEnvironment["VXTEST_CHILD"] = scenario;
    return RunProgram(SelfPath(), {}, workingDir, childEnvironment, timeoutSeconds);
}

ChildResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingDir, const std::map<std::string, std::string>& environment,
                       int timeoutSeconds)
{
    ChildResult result;
    std::string self = program;
    int fds[2];
    // With O_CLOEXEC the pipe's own descriptors vanish at exec; the copies made by dup2 lack the
    // flag and stay open as the child's output.
    if (self.empty() || pipe2(fds, O_CLOEXEC) != 0) {
        result.output = "cannot start the child process";
        return result;
    }

    // Everything the child needs is prepared here: between fork and exec only async-signal-safe calls
    // are made, since other threads of this process may hold the allocator's or the environment's lock.
    std::map<std::string, std::string> childEnvironment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Split at the first equals sign, so A=b=c gives the name A and the value b=c.
        const char* equals = std::strchr(*entry, '=');
        if (equals != nullptr)
            childEnvironment[std::string(*entry, static_cast<size_t>(equals - *entry))] = equals + 1;
    }
    for (const auto& entry : environment) {
        if (entry.second.empty())
            childEnvironment.erase(entry.first);
        else
            childEnvironment[entry.first] = entry.second;
    }
    std::vector<std::string> entries;
    for (const auto& entry : childEnvironment)
        entries.push_back(entry.first + "=" + entry.second);
    // These pointers lead into the strings of entries, so that vector must be complete before and
    // unchanged until exec.
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{self};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        // _exit leaves out the exit handlers and buffered output inherited from the parent. Code
        // 126 stands for a failed chdir, 127 for a failed exec.
        if (chdir(workingDir.c_str()) != 0)
            _exit(126);
        execve(self.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent's write end must go, or the pipe would never reach end of file.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        result.output = "fork failed";
        return result;
    }

    // The pipe reaches end of file when the child has exited (it is its only holder).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool open = true;
    while (open) {
        // Worked out anew on each round, so a child that keeps writing cannot extend the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        struct pollfd pfd = {fds[0], POLLIN, 0};
        int ready = poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[4096];
        ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n > 0)
            result.output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            open = false;
    }
    close(fds[0]);

    // Still open means that the loop gave up before end of file. The kill must come before
    // waitpid, which would otherwise wait for the child's own end.
    if (open)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    result.finished = !open;
    // A child ended by a signal has no exit code, so the -1 stays.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace vxtest
