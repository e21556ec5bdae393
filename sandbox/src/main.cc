// vxsandbox: the sandbox partner system as a program.
#include <vxfiles/owner_files.h>
#include <vxsandbox/config.h>
#include <vxsandbox/password_hash.h>
#include <vxsandbox/sandbox.h>
#include <vxsandbox/trace_line.h>

#include <arpa/inet.h>

#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kUsage[] =
    "Usage: vxsandbox [--config FILE] [--sysnr NN] [--port PORT] [--listen ADDR]\n"
    "                 [--allow-sample-credentials] [--trace] [--log FILE]\n"
    "       vxsandbox hash-password [--iterations N]\n"
    "\n"
    "Runs the sandbox partner system: an RFC server with a repository of dictionary\n"
    "structures, function modules, tables and users.\n"
    "\n"
    "  --config FILE   configuration file (default: the installed or source tree's\n"
    "                  sandbox/config/sandbox.json)\n"
    "  --sysnr NN      system number; the server listens on port 3300 + NN\n"
    "                  (default: the configuration's system number)\n"
    "  --port PORT     listen on this port instead; 0 picks a free port\n"
    "  --listen ADDR   address to listen on (default 127.0.0.1)\n"
    "  --allow-sample-credentials\n"
    "                  listen on an address other than loopback although the configuration\n"
    "                  holds the shipped sample ticket key or sample users, whose passwords\n"
    "                  are published; without it such a start is refused\n"
    "  --trace         write connections and calls to standard error\n"
    "  --log FILE      write the messages of standard error (and the trace) to FILE instead,\n"
    "                  appending; a new FILE is readable by its owner only (or as\n"
    "                  VORLINKEX_TRACE_MODE says)\n"
    "  --help          show this text\n"
    "\n"
    "Once listening, the port is printed on standard output. SIGINT or SIGTERM stops the\n"
    "server cleanly.\n"
    "\n"
    "hash-password reads a password from standard input and prints the hash to put into\n"
    "the users file as \"password_hash\" (PBKDF2 with HMAC-SHA256; default 100000 iterations).\n";

// Returns the exit status so that callers can write return Fail(...). Status 2 marks a refused
// start or bad arguments; exceptions caught in main end with 1.
int Fail(const std::string& message) {
  std::cerr << "vxsandbox: " << message << "\n";
  return 2;
}

// Nine digits at most fit even a 32-bit long, so std::stol cannot throw. On failure *out keeps its
// old value.
bool ParseNumber(const std::string& text, long min, long max, long* out) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  long v = std::stol(text);
  if (v < min || v > max) return false;
  *out = v;
  return true;
}

// Returns nullopt when the input ends before anything is read, and an empty string for an empty
// line. The prompt goes to standard error, so standard output carries nothing but the hash.
std::optional<std::string> ReadPassword() {
  bool tty = isatty(STDIN_FILENO);
  termios saved{};
  if (tty) {
    std::cerr << "Password: " << std::flush;
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  bool ok = static_cast<bool>(std::getline(std::cin, line));
  if (tty) {
    // Restored before either return, or the shell would be left without echo. The line break makes
    // up for the Enter key, which was not echoed.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  if (!ok) return std::nullopt;
  // Input with CRLF line ends would otherwise put the carriage return into the hashed password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Where this program's file lies: argv[0] holds only the name typed when the shell found the
// program on the PATH, which says nothing about where it is installed.
std::filesystem::path ProgramFile(const char* argv0) {
  // With the error_code overload a system without /proc does not throw here but falls back to
  // argv[0].
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(argv0) : self;
}

// 127.0.0.0/8, ::1 and "localhost": only this machine can connect.
bool IsLoopback(const std::string& address) {
  if (address == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// An unreadable file and an empty one both give "", so callers cannot tell them apart.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string();
}

// What of the configuration is the shipped sample (the default configuration's key and users):
// "" when neither is.
std::string SampleCredentials(const vxsandbox::SandboxConfig& config, const std::filesystem::path& program) {
  // Without a shipped configuration there is nothing to compare with. Load may throw, so this has
  // to be called inside main's try block.
  const auto shipped = vxsandbox::FindDefaultConfig(program);
  if (!shipped) return "";
  const vxsandbox::SandboxConfig sample = vxsandbox::SandboxConfig::Load(*shipped);
  const bool key = config.ticketKey == sample.ticketKey;
  const std::string users = FileText(config.usersFile);
  // The users files are compared byte for byte. The test for empty text keeps two unreadable
  // files, both read as "", from counting as a match.
  const bool sampleUsers = !users.empty() && users == FileText(sample.usersFile);
  if (key && sampleUsers) return "the sample ticket key and the sample users";
  if (key) return "the sample ticket key";
  if (sampleUsers) return "the sample users";
  return "";
}

// Takes the arguments after the subcommand's name and checks them all before asking for the
// password.
int HashPasswordCommand(const std::vector<std::string>& args) {
  long iterations = vxsandbox::kDefaultPasswordIterations;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (args[i] == "--iterations") {
      if (i + 1 >= args.size()) return Fail("--iterations needs a number");
      // ++i moves to the value, so args[i] in the message below is the rejected number and not the
      // option.
      if (!ParseNumber(args[++i], 1000, 10000000, &iterations))
        return Fail("--iterations must be 1000 to 10000000, not \"" + args[i] + "\"");
      continue;
    }
    return Fail("hash-password: unknown argument \"" + args[i] + "\" (see --help)");
  }
  std::optional<std::string> password = ReadPassword();
  if (!password || password->empty()) return Fail("hash-password: no password on standard input");
  std::cout << vxsandbox::HashPassword(*password, static_cast<unsigned>(iterations)) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "hash-password")
    return HashPasswordCommand(std::vector<std::string>(args.begin() + 1, args.end()));

  // An unset option leaves the configuration's or the server's own value in force, so absence must
  // stay distinct from any value given.
  std::optional<std::string> configFile, sysnr, listen;
  std::optional<long> port;
  std::optional<std::string> logFile;
  bool trace = false;
  bool allowSample = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i on to the option's value, which the loop then skips. The next argument is taken
    // whatever it looks like: --config --trace reads "--trace" as the file name.
    auto value = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      (void)what;
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--config") {
      if (!(configFile = value("FILE"))) return Fail("--config needs a file name");
    } else if (a == "--sysnr") {
      sysnr = value("NN");
      long n = 0;
      // The length is tested as well as the range, because the text itself replaces the configured
      // system number: 07 is accepted, 7 is not.
      if (!sysnr || sysnr->size() != 2 || !ParseNumber(*sysnr, 0, 99, &n))
        return Fail("--sysnr needs a system number of two digits, 00 to 99");
    } else if (a == "--port") {
      auto v = value("PORT");
      long n = 0;
      if (!v || !ParseNumber(*v, 0, 65535, &n)) return Fail("--port needs a port number 0 to 65535");
      port = n;
    } else if (a == "--listen") {
      if (!(listen = value("ADDR")) || listen->empty()) return Fail("--listen needs an address");
    } else if (a == "--allow-sample-credentials") {
      allowSample = true;
    } else if (a == "--trace") {
      trace = true;
    } else if (a == "--log") {
      if (!(logFile = value("FILE")) || logFile->empty()) return Fail("--log needs a file name");
    } else {
      return Fail("unknown argument \"" + a + "\" (see --help)");
    }
  }

  // From here on every message goes to the log: standard error itself is pointed at it.
  if (logFile) {
    std::string why;
    int log = vxfiles::OpenOwnerDescriptor(*logFile, vxfiles::WriteMode::kAppend, &why, vxfiles::TraceFileMode());
    if (log < 0) return Fail("cannot write the log: " + why);
    // After dup2, descriptor 2 is the log, so std::cerr and the trace callback below write there
    // unchanged. The first descriptor is then no longer needed.
    if (dup2(log, STDERR_FILENO) < 0) return Fail("cannot write the log " + *logFile);
    close(log);
  }

  std::filesystem::path file;
  if (configFile) {
    file = *configFile;
  } else if (auto found = vxsandbox::FindDefaultConfig(ProgramFile(argv[0]))) {
    file = *found;
  } else {
    return Fail("no configuration found; name one with --config FILE");
  }

  // Signals are taken by sigwait below; every thread started later inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Has to come before the sandbox is built. A thread started with these signals unblocked could
  // receive one, and its default action would end the process without Stop.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    vxsandbox::SandboxConfig config = vxsandbox::SandboxConfig::Load(file);
    // Applied after loading so that the command line wins over the file, and before the sandbox
    // takes the configuration.
    if (sysnr) config.systemNumber = *sysnr;
    vxsandbox::SandboxOptions options;
    if (listen) options.address = *listen;
    // Loopback addresses skip the comparison, so the shipped configuration starts there without
    // any option.
    if (!IsLoopback(options.address)) {
      if (const std::string sample = SampleCredentials(config, ProgramFile(argv[0])); !sample.empty()) {
        if (!allowSample)
          return Fail("refusing to listen on " + options.address + " with " + sample +
                      " of the shipped configuration: their passwords and key are published. Put your own "
                      "in the configuration, or give --allow-sample-credentials to start anyway");
        std::cerr << "vxsandbox: warning: listening on " << options.address << " with " << sample
                  << " of the shipped configuration; anyone who can reach this address can log on\n";
      }
    }
    // -1 stands for no --port given, because 0 is a valid choice that asks for a free port.
    options.port = port ? static_cast<int>(*port) : -1;
    if (trace) options.trace = [](std::string_view line) { vxsandbox::WriteTraceLine(STDERR_FILENO, line); };
    // The configuration is moved from here, so the message below reads it through
    // sandbox.config().
    vxsandbox::Sandbox sandbox(std::move(config), options);
    sandbox.Start();
    std::cerr << "vxsandbox: system " << sandbox.config().systemId << " listening on " << options.address << ":"
              << sandbox.port() << " (configuration " << file.string() << ")\n";
    // Standard output gets only the port, after Start has returned. std::endl flushes it, so a
    // program reading through a pipe sees it at once.
    std::cout << sandbox.port() << std::endl;
    int signal = 0;
    // A signal that arrived while the server was starting has stayed pending because of the mask,
    // and is taken here.
    sigwait(&stopSignals, &signal);
    std::cerr << "vxsandbox: stopping on " << (signal == SIGINT ? "SIGINT" : "SIGTERM") << "\n";
    sandbox.Stop();
  } catch (const vxsandbox::LoadError& e) {
    std::cerr << "vxsandbox: the configuration cannot be used:\n" << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "vxsandbox: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
