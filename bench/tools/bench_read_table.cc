// vorlinkex read-table of 1,000,000 rows of the sandbox's largest demo table (ZVX_ORDERS, its rows
// repeated with running order numbers) to a CSV file, against the library's own table receive of
// the same rows, page by page, in the same run. The program's figure includes its start, logon,
// the conversion of every cell and the writing of the file.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <vxsandbox/sandbox.h>

#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/client.h>

#include "summary_reporter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 1000000;
constexpr int kPage = 10000;  // the program's default page

// A copy of the repository whose ZVX_ORDERS holds kRows rows: its own rows over and over.
void WriteRepository(const fs::path& target)
{
    fs::copy(fs::path(VXSANDBOX_SOURCE_DIR) / "repository", target, fs::copy_options::recursive);
    const fs::path file = target / "tables" / "demo.json";
    nlohmann::json doc = nlohmann::json::parse(std::ifstream(file));
    for (nlohmann::json& table : doc["tables"]) {
        if (table["name"] != "ZVX_ORDERS")
            continue;
        // The sample needs at least one row, as its size is the divisor below.
        const nlohmann::json sample = table["rows"];
        nlohmann::json rows = nlohmann::json::array();
        for (int i = 0; i < kRows; ++i) {
            // Row i is a copy of sample row i modulo the sample's size: with 7 sample rows, rows
            // 0, 7 and 14 are all copies of the first.
            nlohmann::json row = sample[static_cast<size_t>(i) % sample.size()];
            // Repeated rows still differ by their order number, which runs from 1 to kRows as
            // text.
            row["ORDER_ID"] = std::to_string(i + 1);
            rows.push_back(std::move(row));
        }
        table["rows"] = std::move(rows);
    }
    // The temporary stream is closed at the end of the statement, so the file is written out
    // before the sandbox is started on it.
    std::ofstream(file) << doc.dump();
}

// CallReceive of RFC_READ_TABLE page by page, the rows received into the library's table.
double LibraryReceive(uint64_t handle, long long* rows)
{
    // One function object serves all pages; between calls just ROWSKIPS changes.
    WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(RFC_READ_TABLE, handle);
    static_cast<CBapiSimple*>(f->GetImportParam("QUERY_TABLE").get())->Value() = "ZVX_ORDERS";
    CBapiSimple* skips = static_cast<CBapiSimple*>(f->GetImportParam("ROWSKIPS").get());
    static_cast<CBapiSimple*>(f->GetImportParam("ROWCOUNT").get())->Value() = kPage;
    char* exception = nullptr;
    // The clock starts once the object exists and its fixed parameters are set, so the figure
    // covers the calls and not the preparation.
    const Clock::time_point start = Clock::now();
    *rows = 0;
    for (;;) {
        // Skips the rows that have already arrived: 0, then 10000, then 20000.
        skips->Value() = static_cast<int>(*rows);
        f->CallReceive(exception, 1);
        const unsigned got = f->GetTableParam("DATA")->GetRowCount();
        *rows += got;
        // A page that is not full is the last one. 1,000,000 rows make exactly 100 full pages, so
        // it takes a 101st call, which brings 0 rows, to end the loop.
        if (got < static_cast<unsigned>(kPage))
            break;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the command-line program as a child process and times it from just before the spawn until
// wait4 has collected it. status receives the raw wait status, which main takes apart.
double Program(uint16_t port, const fs::path& csv, int* status)
{
    std::vector<std::string> args = {VORLINKEX_CLI, "--gwhost", "127.0.0.1", "--gwserv", std::to_string(port),
                                     "--client",    "001",      "--user",    "DEMO",     "read-table",
                                     "ZVX_ORDERS",  "--format", "csv",       "--output", csv.string()};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change before the spawn.
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // The password goes to the child through the environment, which posix_spawn passes on below,
    // and so stays out of the argument list.
    setenv("VORLINKEX_PASSWORD", "Welcome1", 1);
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, VORLINKEX_CLI, nullptr, nullptr, argv.data(), environ) != 0)
        return 0;
    rusage usage{};
    // wait4 also gives the resource usage of the child it collects, so the processor times printed
    // below belong to the program and not to this process.
    wait4(pid, status, 0, &usage);
    std::fprintf(stderr, "bench_read_table: program cpu user %.2f s, system %.2f s\n",
                 usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6,
                 usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (vxbench::AskedForHelp(argc, argv, "bench_read_table",
                              "Starts the sandbox with 1,000,000 rows in ZVX_ORDERS and measures vorlinkex\n"
                              "read-table of all of them to CSV against CallReceive of RFC_READ_TABLE over the\n"
                              "same pages. Prints one summary line.\n"))
        return 0;
    char pattern[] = "/tmp/vxbench-read-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern has to be a writable array;
    // afterwards it holds the directory's name.
    if (mkdtemp(pattern) == nullptr) {
        std::perror("bench_read_table: mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    // Stays 1 until the summary is printed, so a caught exception also ends in status 1, after the
    // directory is removed.
    int result = 1;
    try {
        WriteRepository(dir / "repository");
        std::optional<fs::path> configFile = vxsandbox::FindDefaultConfig(argv[0]);
        vxsandbox::SandboxConfig config = vxsandbox::SandboxConfig::Load(*configFile);
        config.repository = dir / "repository";
        vxsandbox::SandboxOptions options;
        // Port 0 leaves the choice of a free port open; the port in use is read from
        // sandbox.port() after Start.
        options.port = 0;
        vxsandbox::Sandbox sandbox(config, options);
        sandbox.Start();
        long long rows = 0;
        double library = 0;
        {
            // The block ends the library's connection before the program starts, so the two
            // measurements do not overlap.
            vorlinkex::Connection c(vorlinkex::LogonParams()
                                        .withGateway("127.0.0.1", std::to_string(sandbox.port()))
                                        .withClient("001")
                                        .withUser("DEMO", "Welcome1")
                                        .withLanguage("E"));
            library = LibraryReceive(c.handle(), &rows);
        }
        int status = 0;
        const double program = Program(sandbox.port(), dir / "rows.csv", &status);
        sandbox.Stop();
        const uintmax_t bytes = fs::exists(dir / "rows.csv") ? fs::file_size(dir / "rows.csv") : 0;
        // rows counts the library's side alone; the program is judged by its exit status.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || rows != kRows) {
            std::fprintf(stderr, "bench_read_table: the program failed (status %d) or rows are missing (%lld)\n",
                         status, rows);
        } else {
            // A ratio above 1 means that the program took longer than the bare receive: 6 s
            // against 4 s gives 1.50.
            std::printf("read-table of %d rows to CSV (%.1f MB): %.2f s; baseline (CallReceive of the same pages): "
                        "%.2f s; ratio: %.2f\n",
                        kRows, static_cast<double>(bytes) / 1e6, program, library, program / library);
            result = 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_read_table: %s\n", e.what());
    }
    fs::remove_all(dir);
    return result;
}
