// Starts libvorlinkex with a configuration file and shows the trace it wrote.
//
// The library looks for its configuration at ../configuration/vorlinkex.config.xml relative to the
// working directory, so a program that ships its configuration in <dir>/configuration runs in a
// working directory one level below <dir>; this example uses <dir>/run.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

#include <vorlinkex/cbapicore.h>
#include <vorlinkex/cbapitrace.h>

namespace fs = std::filesystem;

namespace {

const char kUsage[] = "Usage: vxstartup [--example-dir DIR]\n"
                      "\n"
                      "Starts the vorlinkex library with the configuration DIR/configuration/vorlinkex.config.xml\n"
                      "and prints the start-up settings and the trace the library wrote.\n"
                      "\n"
                      "Options:\n"
                      "  --example-dir DIR  folder holding configuration/vorlinkex.config.xml (default: examples);\n"
                      "                     the program works in DIR/run, which it creates\n"
                      "  --help             show this text\n"
                      "\n"
                      "The environment variables BAPI_TRACE, BAPI_TRACE_PATH and BAPI_TIME apply when the\n"
                      "configuration file does not switch tracing on.\n";

// Returns the exit status so that main can report and leave in one return statement.
int Fail(const std::string& message)
{
    std::cerr << "vxstartup: " << message << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string exampleDir = "examples";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--example-dir") {
            if (i + 1 >= argc)
                return Fail("--example-dir needs a directory");
            exampleDir = argv[++i];
        } else if (arg.rfind("--example-dir=", 0) == 0) {
            // Cuts off the 14 characters of the prefix: --example-dir=demo leaves demo.
            exampleDir = arg.substr(std::strlen("--example-dir="));
        } else {
            return Fail("unknown argument '" + arg + "' (see --help)");
        }
    }

    std::error_code error;
    // Must happen before the working directory changes. Started in /work, the default becomes
    // /work/examples; resolved later, it would be looked for below the run folder.
    fs::path dir = fs::absolute(exampleDir, error);
    if (error || !fs::is_directory(dir))
        return Fail("example directory '" + exampleDir + "' does not exist");
    // The same file the library reaches from the run folder by going one level up. Checking it
    // here gives a clear message before the library starts.
    fs::path configuration = dir / "configuration" / "vorlinkex.config.xml";
    if (!fs::is_regular_file(configuration))
        return Fail("no configuration file at '" + configuration.string() + "'");

    fs::path run = dir / "run";
    // A folder left from an earlier start is no error, so the error code is tested and not the
    // return value, which is false in that case.
    fs::create_directories(run, error);
    if (error)
        return Fail("cannot create '" + run.string() + "': " + error.message());
    fs::current_path(run, error);
    if (error)
        return Fail("cannot change into '" + run.string() + "': " + error.message());

    // The first use of the library, placed after the directory change because its configuration
    // path is relative to the working directory.
    CBapiCore* core = CBapiCore::GetInstance();
    CBapiTrace* trace = CBapiTrace::GetInstance();

    // These values are asked of the running library, not read from the file, so they show what
    // took effect.
    std::cout << "vorlinkex started with " << configuration.string() << "\n"
              << "  trace level          " << trace->GetTraceLevel() << "\n"
              << "  time-keeping level   " << core->GetTimeKeeperLevel() << "\n"
              << "  maximum wait time    " << core->GetMaxWaitTime() << " msec\n"
              << "  check connection     " << (core->GetCheckConnection() ? "on" : "off") << "\n"
              << "  SSO support          " << (core->GetSSOSupport() ? "on" : "off") << "\n"
              << "  RFC error handler    " << (core->IsRfcEnvInstalled() ? "installed" : "missing") << "\n";

    std::string tracePath = trace->GetFilePath();
    // No trace is a normal outcome and ends with status 0.
    if (tracePath.empty()) {
        std::cout << "No trace file was written (tracing is off or its directory cannot be written).\n";
        return 0;
    }
    // A relative trace path counts from the run folder, now the working directory. The absolute
    // form, with parts such as run/.. folded away, is for display; the file is opened by the path
    // as reported.
    fs::path traceFile = fs::absolute(tracePath, error);
    std::cout << "\nTrace file " << traceFile.lexically_normal().string() << ":\n";
    std::ifstream in(tracePath, std::ios::binary);
    if (!in)
        return Fail("cannot read the trace file '" + tracePath + "': " + std::strerror(errno));
    // Streams the whole file through its buffer, byte for byte, without loading it into a string
    // first.
    std::cout << in.rdbuf();
    return 0;
}
