// Java against C++ in the same run, on one sandbox: an execute of STFC_CONNECTION from Java against
// CallReceive from C++, and reading 100,000 rows of 1,000 bytes (STFC_PERFORMANCE's ETAB1000) with the
// Java API's typed accessors against the same read through the library's typed values in C++. The
// Java half runs in a JVM that this program starts (JavaBench.java); each figure is the median of
// several rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <rfc/rfc.h>
#include <vxsandbox/sandbox.h>

#include <vorlinkex/cbapidata.h>
#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapitable.h>

namespace {

using Clock = std::chrono::steady_clock;

// The sandbox's sample user; its password travels to the JVM in the environment.
const char kPassword[] = "Welcome1";
const char kPasswordVariable[] = "VXBENCH_PASSWORD";

struct Settings {
    int calls = 500;      // calls per round
    int rows = 100000;    // rows of 1,000 bytes
    int rounds = 5;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Micro(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

double CallReceiveMicros(RFC_HANDLE h, const Settings& s)
{
    WQFSmartPointer<CBapiFunction> f(new CBapiFunction(h, "STFC_CONNECTION"));
    static_cast<CBapiSimple*>(f->GetImportParam("REQUTEXT").get())->Value() = "ping";
    char* exception = NULL;
    for (int i = 0; i < s.calls; ++i)
        f->CallReceive(exception, 1);
    std::vector<double> perCall;
    for (int r = 0; r < s.rounds; ++r) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < s.calls; ++i)
            f->CallReceive(exception, 1);
        perCall.push_back(Micro(Clock::now() - start) / s.calls);
    }
    return Median(perCall);
}

// Each field's text through a typed value, as a native caller reads a row.
double ReadMicros(RFC_HANDLE h, const Settings& s, long* pCharacters)
{
    WQFSmartPointer<CBapiFunction> f(new CBapiFunction(h, "STFC_PERFORMANCE"));
    static_cast<CBapiSimple*>(f->GetImportParam("LGET1000").get())->Value() = std::to_string(s.rows).c_str();
    char* exception = NULL;
    f->CallReceive(exception, 1);
    WQFSmartPointer<CBapiTable> table = f->GetTableParam("ETAB1000");
    if (!table || table->GetRowCount() != static_cast<unsigned>(s.rows) || table->GetLength() != 1000) {
        std::fprintf(stderr, "bench_java: ETAB1000 came without %d rows of 1000 bytes\n", s.rows);
        return 0;
    }
    struct Column {
        int offset, length, decimals;
        unsigned type;
    } columns[2];
    for (int c = 0; c < 2; ++c) {
        const char* name = NULL;
        table->GetFieldInfoForJava(c, &name, &columns[c].offset, &columns[c].length, &columns[c].decimals,
                                   &columns[c].type);
    }
    std::vector<double> perRead;
    long characters = 0;
    CBapiData number, text;
    for (int r = 0; r < s.rounds; ++r) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < s.rows; ++i) {
            char* row = static_cast<char*>(table->Row(i));
            number.SetAttributes(row + columns[0].offset, static_cast<BAPI_TYPE>(columns[0].type),
                                 columns[0].length, columns[0].decimals);
            text.SetAttributes(row + columns[1].offset, static_cast<BAPI_TYPE>(columns[1].type),
                               columns[1].length, columns[1].decimals);
            characters += static_cast<long>(std::strlen(static_cast<const char*>(number)) +
                                            std::strlen(static_cast<const char*>(text)));
        }
        perRead.push_back(Micro(Clock::now() - start));
    }
    *pCharacters = characters / s.rounds;
    return Median(perRead);
}

// Runs the JVM and reads its "name value" lines.
bool RunJava(int port, const Settings& s, std::map<std::string, double>* pFigures)
{
    setenv(kPasswordVariable, kPassword, 1);
    const std::string command = std::string("'") + VXBENCH_JAVA + "' -Dvorlinkex.library.path='" + VXBENCH_LIBRARY +
                                "' -cp '" + VXBENCH_API_JAR + ":" + VXBENCH_BENCH_JAR + "' JavaBench " +
                                std::to_string(port) + " " + kPasswordVariable + " " + std::to_string(s.calls) +
                                " " + std::to_string(s.rows) + " " + std::to_string(s.rounds);
    FILE* out = popen(command.c_str(), "r");
    if (out == NULL) {
        std::fprintf(stderr, "bench_java: cannot start %s\n", VXBENCH_JAVA);
        return false;
    }
    char line[256];
    while (std::fgets(line, sizeof(line), out) != NULL) {
        char name[64];
        double value = 0;
        if (std::sscanf(line, "%63s %lf", name, &value) == 2)
            (*pFigures)[name] = value;
    }
    const int status = pclose(out);
    if (status != 0) {
        std::fprintf(stderr, "bench_java: the JVM ended with status %d\n", status);
        return false;
    }
    return true;
}

bool ParseArguments(int argc, char** argv, Settings* pSettings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::printf("Usage: bench_java [--rows N] [--calls N] [--rounds N]\n"
                        "Starts the sandbox on a loopback port and, in the same run, measures an execute of\n"
                        "STFC_CONNECTION from Java against CallReceive from C++ (target: ratio at most 1.2), and\n"
                        "reading N rows of 1,000 bytes (default 100000) with the Java API's typed accessors\n"
                        "against the same read in C++ (target: ratio at most 2). The Java half runs in a JVM\n"
                        "started from %s. Each figure is the median of the rounds (default 5).\n",
                        VXBENCH_JAVA);
            return false;
        }
        int* pTarget = arg == "--rows" ? &pSettings->rows : arg == "--calls" ? &pSettings->calls
                     : arg == "--rounds" ? &pSettings->rounds : NULL;
        char* end = NULL;
        long value = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
        if (pTarget == NULL || i + 1 >= argc || *end != '\0' || value < 1 || value > 1000000) {
            std::fprintf(stderr, "bench_java: bad argument \"%s\" (see --help)\n", argv[i]);
            std::exit(2);
        }
        *pTarget = static_cast<int>(value);
        ++i;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!ParseArguments(argc, argv, &settings))
        return 0;
    std::optional<std::filesystem::path> config = vxsandbox::FindDefaultConfig(argv[0]);
    if (!config) {
        std::fprintf(stderr, "bench_java: no sandbox configuration found\n");
        return 1;
    }
    vxsandbox::SandboxOptions options;
    options.port = 0;
    vxsandbox::Sandbox sandbox(vxsandbox::SandboxConfig::Load(*config), options);
    sandbox.Start();
    const std::string connect = "GWHOST=127.0.0.1 GWSERV=" + std::to_string(sandbox.port()) +
                                " CLIENT=001 USER=DEMO PASSWD=" + kPassword + " LANG=E";
    RFC_ERROR_INFO_EX error;
    RFC_HANDLE h = RfcOpenEx(connect.c_str(), &error);
    if (h == 0) {
        std::fprintf(stderr, "bench_java: cannot connect to the sandbox: %s\n", error.message);
        return 1;
    }
    long characters = 0;
    const double call = CallReceiveMicros(h, settings);
    const double read = ReadMicros(h, settings, &characters);
    RfcClose(h);

    std::map<std::string, double> java;
    const bool ran = RunJava(sandbox.port(), settings, &java);
    sandbox.Stop();
    if (!ran || java.count("execute") == 0 || java.count("read") == 0 || read == 0)
        return 1;
    if (static_cast<long>(java["characters"]) != characters) {
        std::fprintf(stderr, "bench_java: Java read %ld characters per round, C++ %ld\n",
                     static_cast<long>(java["characters"]), characters);
        return 1;
    }
    std::printf("Java execute of STFC_CONNECTION: %.1f us; baseline: %.1f us (CallReceive from C++); ratio: %.2f "
                "(target: at most 1.2)\n",
                java["execute"], call, java["execute"] / call);
    std::printf("Java read of %d rows of 1000 bytes with the typed accessors: %.1f ms; baseline: %.1f ms (the same "
                "read in C++); ratio: %.2f (target: at most 2)\n",
                settings.rows, java["read"] / 1000.0, read / 1000.0, java["read"] / read);
    return 0;
}
