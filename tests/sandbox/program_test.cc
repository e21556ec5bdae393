// The vxsandbox program: options, the port on standard output, a clean stop on SIGTERM and
// SIGINT, and the hash-password subcommand.
#include "../files/file_checks.h"
#include "client_support.h"

#include <vxsandbox/password_hash.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <future>

// POSIX leaves the declaration of environ to the program; it is passed on so that the child
// inherits this process's environment.
extern char** environ;

namespace vxsandbox {
namespace {

#ifdef VXSANDBOX_PROGRAM
// A child process with its standard streams on pipes.
class Program {
 public:
  // program: the file to run; argv0: what it is told its name is (as a shell finding it on the
  // PATH tells it the bare name).
  explicit Program(std::vector<std::string> args, const std::string& input = "",
                   const std::string& program = VXSANDBOX_PROGRAM, const std::string& argv0 = VXSANDBOX_PROGRAM) {
    // In each pair, [0] is the end to read from and [1] the end to write to; the child gets in[0],
    // out[1] and err[1].
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The actions run in the order added, so the copies on 0, 1 and 2 exist before the originals
    // close. If the child kept in[1], it would hold its own input open and never see the end of
    // it.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    args.insert(args.begin(), argv0);
    std::vector<char*> argv;
    // These pointers go into the strings of args, which must not change from here until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The file is started by its path, without a search of the PATH, while argv[0] may carry a
    // different name.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("posix_spawn");
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends: while it held out[1] or err[1] open, ReadAll would
    // never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) throw std::runtime_error("write");
    // Ends the child's standard input, also when there was no input to write.
    close(in[1]);
    out_ = out[0];
    err_ = err[0];
    // waitpid has no timeout, so a thread does the waiting and the future gives Wait one. The pid
    // is copied, so the thread does not touch the object.
    exit_ = std::async(std::launch::async, [pid = pid_] {
      int status = 0;
      waitpid(pid, &status, 0);
      return status;
    });
  }
  ~Program() {
    // After a successful Wait the future is no longer valid: the child has been reaped and its pid
    // must not be signalled again. A child still running is killed and then waited for, so that
    // none is left behind by a failed test.
    if (exit_.valid() && exit_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      kill(pid_, SIGKILL);
      exit_.wait();
    }
    close(out_);
    close(err_);
  }

  // One line of standard output, waiting at most the timeout.
  std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    // One deadline for the whole line, so bytes that trickle in do not each start the wait anew.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      // On a timeout the part read so far is returned, possibly empty; the tests take an empty
      // line to mean that the program did not start serving.
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return line;
      char c;
      // Reading single bytes leaves what follows the line in the pipe for Output. End of file ends
      // the line too, so a child that exits without printing a port is noticed at once.
      if (read(out_, &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
  }
  // Returns only when the writing end is closed, so the tests normally call it after Wait. The
  // text is consumed: a second call finds nothing more.
  std::string ReadAll(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
  }
  // The exit code, once the program ends within the timeout; -1 otherwise.
  int Wait(std::chrono::seconds timeout = std::chrono::seconds(30)) {
    // The future stays valid here, so the destructor still kills a program that did not end in
    // time.
    if (exit_.wait_for(timeout) != std::future_status::ready) return -1;
    // get() empties the future, so Wait may succeed only once for each Program.
    int status = exit_.get();
    // Death by a signal gives 128 plus its number, as in a shell: 143 for SIGTERM (15). An
    // expected 0 after kill therefore proves that the program handled the signal and ended by
    // itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string Output() { return ReadAll(out_); }
  std::string Errors() { return ReadAll(err_); }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
  int out_ = -1, err_ = -1;
  std::future<int> exit_;
};

const std::string kConfig = (SourceSandbox() / "config" / "sandbox.json").string();

TEST(Program, ServesOnThePrintedPortAndStopsOnSignals) {
  for (int signal : {SIGTERM, SIGINT}) {
    // Port 0 lets the system choose a free port, which the test can learn only from the line
    // printed.
    Program p({"--config", kConfig, "--port", "0"});
    std::string port = p.ReadLine();
    ASSERT_FALSE(port.empty()) << p.Errors();
    ASSERT_EQ(port.find_first_not_of("0123456789"), std::string::npos) << port;
    {
      // The inner block closes this connection before the signal is sent.
      Connection c("TYPE=3 LCHECK=1 GWHOST=127.0.0.1 GWSERV=" + port + " CLIENT=001 USER=DEMO PASSWD=Welcome1");
      ASSERT_TRUE(c) << c.error().message;
      EXPECT_EQ(RfcCallReceive(c.handle(), "RFC_PING", nullptr, nullptr, nullptr, nullptr), RFC_OK) << LastMessage();
    }
    kill(p.pid(), signal);
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_NE(p.Errors().find(signal == SIGINT ? "stopping on SIGINT" : "stopping on SIGTERM"), std::string::npos);
  }
}

TEST(Program, SystemNumberAndAddressChooseWhereItListens) {
  // 3300 + NN: a port of that range may be taken on a busy machine, so a few numbers are tried.
  bool served = false;
  for (std::string nn : {"97", "93", "89", "85"}) {
    Program p({"--config", kConfig, "--sysnr", nn, "--listen", "127.0.0.2"});
    std::string port = p.ReadLine();
    // No port line means that this number could not be used; the program is left to end before the
    // next is tried.
    if (port.empty()) {
      p.Wait();
      continue;
    }
    EXPECT_EQ(port, std::to_string(3300 + std::stoi(nn)));
    {
      // Given only the host and system number, the client works out the port itself, for example
      // 3300 + 97 = 3397, and must arrive at the one the program printed.
      Connection c("TYPE=3 LCHECK=1 ASHOST=127.0.0.2 SYSNR=" + nn + " CLIENT=001 USER=DEMO PASSWD=Welcome1");
      EXPECT_TRUE(c) << c.error().message;
    }
    kill(p.pid(), SIGTERM);
    EXPECT_EQ(p.Wait(), 0);
    std::string errors = p.Errors();
    EXPECT_NE(errors.find("listening on 127.0.0.2:" + port), std::string::npos) << errors;
    served = true;
    break;
  }
  EXPECT_TRUE(served) << "no system number of the ones tried could listen";
}

TEST(Program, SampleCredentialsStayOnLoopbackUnlessAllowed) {
  Program refused({"--config", kConfig, "--port", "0", "--listen", "0.0.0.0"});
  // The program must give up before serving. The same address with --allow-sample-credentials
  // starts below, but with a warning in its log.
  EXPECT_EQ(refused.Wait(), 2);
  const std::string why = refused.Errors();
  EXPECT_NE(why.find("vxsandbox: refusing to listen on 0.0.0.0 with the sample ticket key and the sample users"),
            std::string::npos)
      << why;

  Program allowed({"--config", kConfig, "--port", "0", "--listen", "0.0.0.0", "--allow-sample-credentials"});
  EXPECT_FALSE(allowed.ReadLine().empty());
  kill(allowed.pid(), SIGTERM);
  EXPECT_EQ(allowed.Wait(), 0);
  const std::string warned = allowed.Errors();
  EXPECT_NE(warned.find("vxsandbox: warning: listening on 0.0.0.0 with the sample ticket key and the sample users"),
            std::string::npos)
      << warned;
}

TEST(Program, FindsTheDefaultConfiguration) {
  Program p({"--port", "0"});
  EXPECT_FALSE(p.ReadLine().empty());
  kill(p.pid(), SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_NE(p.Errors().find("system SBX listening on 127.0.0.1:"), std::string::npos);
}

TEST(Program, FindsTheInstalledConfigurationWhenStartedFromThePath) {
  // The layout cmake --install makes: bin/vxsandbox and share/vorlinkex/sandbox/{config,repository}.
  TempDir prefix;
  namespace fs = std::filesystem;
  fs::path share = prefix.path() / "share" / "vorlinkex" / "sandbox";
  fs::create_directories(prefix.path() / "bin");
  fs::create_directories(share);
  fs::copy(VXSANDBOX_PROGRAM, prefix.path() / "bin" / "vxsandbox");
  fs::copy(SourceSandbox() / "config", share / "config", fs::copy_options::recursive);
  fs::copy(SourceSandbox() / "repository", share / "repository", fs::copy_options::recursive);

  // Only the bare name is passed as argv[0], so it does not tell the program which directory it
  // was started from; it has to find the share folder beside bin another way.
  Program p({"--port", "0"}, "", (prefix.path() / "bin" / "vxsandbox").string(), "vxsandbox");
  EXPECT_FALSE(p.ReadLine().empty());
  kill(p.pid(), SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  std::string errors = p.Errors();
  // The path must be the one under the temporary prefix, so finding some other configuration does
  // not pass.
  EXPECT_NE(errors.find("(configuration " + (share / "config" / "sandbox.json").string() + ")"), std::string::npos)
      << errors;
}

TEST(Program, HelpAndBadArguments) {
  Program help({"--help"});
  EXPECT_EQ(help.Wait(), 0);
  EXPECT_NE(help.Output().find("Usage: vxsandbox"), std::string::npos);
  // Code 2 stands for unusable arguments, code 1 for a well-formed command line whose
  // configuration cannot be opened.
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{"--bogus"}, 2, "vxsandbox: unknown argument \"--bogus\" (see --help)"},
      {{"--port", "70000"}, 2, "vxsandbox: --port needs a port number 0 to 65535"},
      {{"--sysnr", "1"}, 2, "vxsandbox: --sysnr needs a system number of two digits, 00 to 99"},
      {{"--config"}, 2, "vxsandbox: --config needs a file name"},
      {{"--config", "/nonexistent.json"}, 1, "/nonexistent.json: cannot be opened"},
      {{"hash-password", "--iterations", "5"}, 2, "--iterations must be 1000 to 10000000, not \"5\""},
  };
  for (const Case& c : cases) {
    Program p(c.args);
    EXPECT_EQ(p.Wait(), c.code) << c.args[0];
    EXPECT_NE(p.Errors().find(c.message), std::string::npos) << c.args[0];
  }
}

TEST(Program, HashPasswordReadsStandardInput) {
  Program p({"hash-password", "--iterations", "2000"}, "Secret123\n");
  EXPECT_EQ(p.Wait(), 0);
  std::string hash = p.Output();
  ASSERT_FALSE(hash.empty());
  hash.pop_back();  // the line break
  EXPECT_EQ(hash.rfind("pbkdf2-sha256$2000$", 0), 0u) << hash;
  // The password was sent with a line break and verifies without it, so the break is not part of
  // what was hashed.
  EXPECT_TRUE(VerifyPassword("Secret123", hash));
  Program empty({"hash-password"}, "");
  EXPECT_EQ(empty.Wait(), 2);
}
// The log under umask 022: owner-only, appended to, and never written through a planted link.
TEST(Program, TheLogIsTheOwnersAloneAndNeverWrittenThroughALink) {
  TempDir dir;
  const std::string log = (dir.path() / "sandbox.log").string();
  // The child inherits this mask. It would leave a file created with 0666 at 0644, so the 0600
  // checked below has to come from the program itself.
  vxfiletest::ScopedUmask umask(022);
  for (int round = 0; round < 2; ++round) {
    Program p({"--config", kConfig, "--port", "0", "--log", log});
    ASSERT_FALSE(p.ReadLine().empty()) << p.Errors();
    kill(p.pid(), SIGTERM);
    EXPECT_EQ(p.Wait(), 0);
    // With --log, the messages that other tests read from standard error go to the file instead.
    EXPECT_EQ(p.Errors(), "");
  }
  EXPECT_EQ(vxfiletest::ModeOf(log), 0600);
  const std::string text = vxfiletest::Contents(log);
  EXPECT_NE(text.find("listening on 127.0.0.1:"), std::string::npos) << text;
  // The first and last occurrence differ only if the text is there at least twice, so the second
  // round kept what the first had written.
  EXPECT_NE(text.rfind("stopping on SIGTERM"), text.find("stopping on SIGTERM")) << "appended to";

  const std::filesystem::path precious = dir.Write("precious", "precious bytes\n");
  const std::string linked = (dir.path() / "linked.log").string();
  ASSERT_EQ(symlink(precious.c_str(), linked.c_str()), 0);
  Program refused({"--config", kConfig, "--port", "0", "--log", linked});
  EXPECT_EQ(refused.Wait(), 2);
  EXPECT_EQ(refused.Errors(), "vxsandbox: cannot write the log: refusing " + linked + ": it is a symbolic link\n");
  // Refusing is not enough: opening the link for writing first could already have emptied or
  // extended its target.
  EXPECT_EQ(vxfiletest::Contents(precious.string()), "precious bytes\n");
}
#endif

}  // namespace
}  // namespace vxsandbox
