// Runs a program as a child process with its own environment, and collects its exit code, standard
// output and standard error, killing it when it outlives its deadline.
#ifndef VORLINKEX_TESTS_TOOLS_PROGRAM_RUNNER_H
#define VORLINKEX_TESTS_TOOLS_PROGRAM_RUNNER_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

// Merges the inherited environment with the caller's changes, starts the program with posix_spawn,
// and reads its two output pipes in one poll loop until both reach end of file or the deadline
// passes. The child is reaped after that loop, so one that fills a pipe is not left blocked while
// the parent waits for it. Whatever arrived before a kill stays in the result, with exitCode at
// -1.
extern char** environ;

namespace vxtest {

struct ProgramResult {
    int exitCode = -1;  // -1: killed, or did not exit normally
    std::string out;
    std::string err;
};

// environment: variables to set (an empty value removes one); the rest is inherited.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& environment = {}, int timeoutSeconds = 120)
{
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        // The first '=' splits, so A=b=c gives the value b=c; an entry without one becomes a name
        // with an empty value.
        env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    for (const auto& [k, v] : environment) {
        if (v.empty())
            env.erase(k);
        else
            env[k] = v;
    }
    std::vector<std::string> envText;
    for (const auto& [k, v] : env)
        envText.push_back(k + "=" + v);
    // These point into envText and all, so each of those is filled completely before its pointers
    // are taken; growing one later could move the text.
    std::vector<char*> envp, argv;
    for (std::string& e : envText)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    ProgramResult result;
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The closes come after the dup2 actions, which still need the original descriptors.
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its write ends, or the pipes would never report end of file after the
    // child exits.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        // Worked out afresh each round, so steady output does not push the deadline back.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            // poll skips a negative fd, which marks a finished pipe. POLLHUP counts too, since the
            // read that returns 0 is what ends the pipe.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0)
            close(p.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!killed && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_TOOLS_PROGRAM_RUNNER_H
