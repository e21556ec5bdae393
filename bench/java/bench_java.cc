// Java against C++ in the same run, on one sandbox: an execute of STFC_CONNECTION from Java against
// CallReceive from C++, and reading 100,000 rows of 1,000 bytes (the call of STFC_PERFORMANCE and every
// row of its ETAB1000) with the Java API's typed accessors against the same read through the
// library's typed values in C++, with the accessors' own share shown beside it.
//
// The Java half runs in a JVM that this program starts (JavaBench.java), the sandbox in a process of
// its own. Rounds of the two halves alternate, so that a busy machine slows both alike; each figure is
// the median of its rounds.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <rfc/rfc.h>

#include <vorlinkex/cbapidata.h>
#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapitable.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The sandbox's sample user; its password travels to the JVM in the environment.
const char kPassword[] = "Welcome1";
const char kPasswordVariable[] = "VXBENCH_PASSWORD";

struct Settings {
    int calls = 100;      // calls per round
    int rows = 100000;    // rows of 1,000 bytes
    int rounds = 7;       // rounds of reading the rows
    int callRounds = 21;  // rounds of calls: short and many, as the load of a shared machine swings
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Micro(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// A child process with its standard input and output on pipes to this one.
class Child {
public:
    // A quiet child's standard error goes to /dev/null.
    bool Start(const char* const* argv, bool quiet = false)
    {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        if (quiet)
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&m_pid, argv[0], &actions, NULL, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        if (rc != 0) {
            std::fprintf(stderr, "bench_java: cannot start %s: %s\n", argv[0], std::strerror(rc));
            close(toChild[1]);
            close(fromChild[0]);
            m_pid = 0;
            return false;
        }
        m_to = fdopen(toChild[1], "w");
        m_from = fdopen(fromChild[0], "r");
        return m_to != NULL && m_from != NULL;
    }

    // The next line the child writes, without its end; false at its end.
    bool ReadLine(std::string* pLine)
    {
        char line[512];
        if (m_from == NULL || std::fgets(line, sizeof(line), m_from) == NULL)
            return false;
        *pLine = line;
        while (!pLine->empty() && (pLine->back() == '\n' || pLine->back() == '\r'))
            pLine->pop_back();
        return true;
    }

    bool WriteLine(const std::string& line)
    {
        return m_to != NULL && std::fprintf(m_to, "%s\n", line.c_str()) >= 0 && std::fflush(m_to) == 0;
    }

    // Closes the pipes (after a last line, or after a signal) and waits; true when it ended well.
    bool Stop(const char* lastLine, int signal)
    {
        if (lastLine != NULL)
            WriteLine(lastLine);
        if (signal != 0 && m_pid > 0)
            kill(m_pid, signal);
        if (m_to != NULL)
            std::fclose(m_to);
        if (m_from != NULL)
            std::fclose(m_from);
        m_to = m_from = NULL;
        int status = 0;
        if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid)
            return false;
        m_pid = 0;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t m_pid = 0;
    FILE* m_to = NULL;
    FILE* m_from = NULL;
};

// The sandbox in a process of its own, like the JVM: neither half shares a process with the server.
class SandboxProcess {
public:
    // The port it listens on, 0 when it did not start.
    int Start()
    {
        const char* argv[] = {VXBENCH_SANDBOX, "--port", "0", NULL};
        std::string line;
        if (!m_child.Start(argv, true) || !m_child.ReadLine(&line) || line.empty() ||
            line.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        return std::atoi(line.c_str());
    }

    bool Stop() { return m_child.Stop(NULL, SIGTERM); }

private:
    Child m_child;
};

// The JVM of the Java half, asked for one round at a time over its standard input and output.
class JavaHalf {
public:
    bool Start(int port, int rows)
    {
        setenv(kPasswordVariable, kPassword, 1);
        const std::string library = std::string("-Dvorlinkex.library.path=") + VXBENCH_LIBRARY;
        const std::string classPath = std::string(VXBENCH_API_JAR) + ":" + VXBENCH_BENCH_JAR;
        const std::string portText = std::to_string(port), rowsText = std::to_string(rows);
        const char* argv[] = {VXBENCH_JAVA,      library.c_str(),  "-cp",
                              classPath.c_str(), "JavaBench",      portText.c_str(),
                              kPasswordVariable, rowsText.c_str(), NULL};
        return m_child.Start(argv);
    }

    // One round: the figures of its answer line, or none when the JVM failed.
    std::vector<double> Ask(const std::string& request)
    {
        std::vector<double> figures;
        std::string line;
        if (!m_child.WriteLine(request) || !m_child.ReadLine(&line))
            return figures;
        std::istringstream words(line);
        std::string name;
        double value;
        words >> name;
        while (words >> value)
            figures.push_back(value);
        return figures;
    }

    bool Stop() { return m_child.Stop("quit", 0); }

private:
    Child m_child;
};

// A round of calls of STFC_CONNECTION: the time per call.
double CallRound(CBapiFunction& f, int calls)
{
    char* exception = NULL;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < calls; ++i)
        f.CallReceive(exception, 1);
    return Micro(Clock::now() - start) / calls;
}

// STFC_PERFORMANCE's rows, and each field's text through a typed value, as a native caller reads them.
class RowReader {
public:
    RowReader(RFC_HANDLE h, int rows) : m_function(new CBapiFunction(h, "STFC_PERFORMANCE")), m_nRows(rows)
    {
        static_cast<CBapiSimple*>(m_function->GetImportParam("LGET1000").get())->Value() = std::to_string(rows).c_str();
        m_table = m_function->GetTableParam("ETAB1000");
        for (int c = 0; c < 2; ++c) {
            const char* name = NULL;
            m_table->GetFieldInfoForJava(c, &name, &m_columns[c].offset, &m_columns[c].length, &m_columns[c].decimals,
                                         &m_columns[c].type);
        }
    }

    // The call and the rows, the rows alone, and the characters read; nothing when the rows are wrong.
    std::vector<double> Round()
    {
        char* exception = NULL;
        Clock::time_point start = Clock::now();
        m_function->CallReceive(exception, 1);
        Clock::time_point received = Clock::now();
        if (m_table->GetRowCount() != static_cast<unsigned>(m_nRows) || m_table->GetLength() != 1000)
            return {};
        long characters = 0;
        for (int i = 0; i < m_nRows; ++i) {
            char* row = static_cast<char*>(m_table->Row(i));
            characters += Text(m_number, row, m_columns[0]) + Text(m_text, row, m_columns[1]);
        }
        Clock::time_point end = Clock::now();
        return {Micro(end - start), Micro(end - received), static_cast<double>(characters)};
    }

private:
    struct Column {
        int offset, length, decimals;
        unsigned type;
    };

    static long Text(CBapiData& value, char* row, const Column& c)
    {
        value.SetAttributes(row + c.offset, static_cast<BAPI_TYPE>(c.type), c.length, c.decimals);
        return static_cast<long>(std::strlen(static_cast<const char*>(value)));
    }

    WQFSmartPointer<CBapiFunction> m_function;
    WQFSmartPointer<CBapiTable> m_table;
    int m_nRows;
    Column m_columns[2];
    CBapiData m_number, m_text;
};

bool ParseArguments(int argc, char** argv, Settings* pSettings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::printf("Usage: bench_java [--rows N] [--calls N] [--rounds N]\n"
                        "Starts the sandbox on a loopback port and a JVM, and measures in the same run an\n"
                        "execute of STFC_CONNECTION from Java against CallReceive from C++ (target: ratio at\n"
                        "most 1.2), and reading N rows of 1,000 bytes (default 100000) with the Java API's\n"
                        "typed accessors against the same read in C++ (target: ratio at most 2). Rounds of\n"
                        "the two alternate; each figure is the median of its rounds (--rounds reading\n"
                        "rounds, default 7; 21 rounds of --calls calls, default 100). The JVM is %s.\n",
                        VXBENCH_JAVA);
            return false;
        }
        int* pTarget = arg == "--rows" ? &pSettings->rows
            : arg == "--calls"         ? &pSettings->calls
            : arg == "--rounds"        ? &pSettings->rounds
                                       : NULL;
        char* end = NULL;
        const long value = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
        if (pTarget == NULL || i + 1 >= argc || *end != '\0' || value < 1 || value > 1000000) {
            std::fprintf(stderr, "bench_java: bad argument \"%s\" (see --help)\n", argv[i]);
            std::exit(2);
        }
        *pTarget = static_cast<int>(value);
        ++i;
    }
    return true;
}

struct Results {
    std::vector<double> cppCall, javaCall, cppRead, javaRead, cppAccess, javaAccess;
    double raw = 0;
};

// Warm-up rounds first (the JIT compiles the Java half), then alternating measured rounds.
bool Measure(RFC_HANDLE h, JavaHalf& java, const Settings& s, Results* r)
{
    WQFSmartPointer<CBapiFunction> ping(new CBapiFunction(h, "STFC_CONNECTION"));
    static_cast<CBapiSimple*>(ping->GetImportParam("REQUTEXT").get())->Value() = "ping";
    RowReader reader(h, s.rows);
    const std::string execute = "execute " + std::to_string(s.calls);
    for (int warm = 0; warm < 3; ++warm) {
        CallRound(*ping, s.calls);
        if (java.Ask(execute).size() != 1 || java.Ask("read").size() != 3)
            return false;
    }
    for (int round = 0; round < s.callRounds; ++round) {
        r->cppCall.push_back(CallRound(*ping, s.calls));
        std::vector<double> j = java.Ask(execute);
        if (j.size() != 1)
            return false;
        r->javaCall.push_back(j[0]);
    }
    for (int round = 0; round < s.rounds; ++round) {
        std::vector<double> c = reader.Round();
        std::vector<double> j = java.Ask("read");
        if (c.size() != 3 || j.size() != 3)
            return false;
        if (c[2] != j[2]) {
            std::fprintf(stderr, "bench_java: Java read %.0f characters, C++ %.0f\n", j[2], c[2]);
            return false;
        }
        r->cppRead.push_back(c[0]);
        r->cppAccess.push_back(c[1]);
        r->javaRead.push_back(j[0]);
        r->javaAccess.push_back(j[1]);
    }
    std::vector<double> raw = java.Ask("raw");
    if (raw.size() != 1)
        return false;
    r->raw = raw[0];
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!ParseArguments(argc, argv, &settings))
        return 0;
    SandboxProcess sandbox;
    const int port = sandbox.Start();
    if (port == 0) {
        std::fprintf(stderr, "bench_java: the sandbox %s did not start\n", VXBENCH_SANDBOX);
        sandbox.Stop();
        return 1;
    }
    const std::string connect =
        "GWHOST=127.0.0.1 GWSERV=" + std::to_string(port) + " CLIENT=001 USER=DEMO PASSWD=" + kPassword + " LANG=E";
    RFC_ERROR_INFO_EX error;
    RFC_HANDLE h = RfcOpenEx(connect.c_str(), &error);
    if (h == 0) {
        std::fprintf(stderr, "bench_java: cannot connect to the sandbox: %s\n", error.message);
        sandbox.Stop();
        return 1;
    }
    JavaHalf java;
    Results r;
    bool measured = java.Start(port, settings.rows) && Measure(h, java, settings, &r);
    measured = java.Stop() && measured;
    RfcClose(h);
    sandbox.Stop();
    if (!measured) {
        std::fprintf(stderr, "bench_java: the Java half failed; run with --rounds 1 to see its messages\n");
        return 1;
    }
    const double javaCall = Median(r.javaCall), cppCall = Median(r.cppCall);
    const double javaRead = Median(r.javaRead), cppRead = Median(r.cppRead);
    const double javaAccess = Median(r.javaAccess), cppAccess = Median(r.cppAccess);
    std::printf("Java execute of STFC_CONNECTION: %.1f us; baseline: %.1f us (CallReceive from C++); ratio: %.2f "
                "(target: at most 1.2)\n",
                javaCall, cppCall, javaCall / cppCall);
    std::printf("Java read of %d rows of 1000 bytes (call and typed accessors): %.1f ms; baseline: %.1f ms (the "
                "same read in C++); ratio: %.2f (target: at most 2)\n",
                settings.rows, javaRead / 1000.0, cppRead / 1000.0, javaRead / cppRead);
    std::printf("  of which the typed accessors: %.1f ms; baseline: %.1f ms (CBapiData texts in C++); ratio: %.2f\n",
                javaAccess / 1000.0, cppAccess / 1000.0, javaAccess / cppAccess);
    std::printf("  of which the row buffers alone (raw natives, one call per row, best of 5): %.1f ms\n",
                r.raw / 1000.0);
    return 0;
}
