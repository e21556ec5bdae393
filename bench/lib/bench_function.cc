// What a function costs: an end-to-end CallReceive of STFC_CONNECTION against the sandbox, against
// a raw TCP round trip of 64 bytes on loopback measured in the same run; the discovery of a module
// with one structure and one table; and building the largest catalogue function.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <rfc/rfc.h>
#include <vxsandbox/sandbox.h>

#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapisimp.h>

#include "bench_sandbox.h"
#include "summary_reporter.h"

namespace {

using vxbench::SummaryReporter;

// Registers four benchmarks that main runs through a SummaryReporter, three of them using the
// shared RFC connection and one using sockets of its own. main first calls StartSandbox, which
// fills the two globals, so no benchmark may run before it has succeeded. The reporter stores each
// time under the benchmark's name, and main looks the times up again by those strings to print the
// figures. The connection is closed before the sandbox stops.
std::unique_ptr<vxsandbox::Sandbox> g_sandbox;
RFC_HANDLE g_hConnection = 0;

bool StartSandbox(const char* program)
{
    g_sandbox = vxbench::StartSandbox(program, "bench_function");
    if (!g_sandbox)
        return false;
    RFC_ERROR_INFO_EX error;
    g_hConnection = RfcOpenEx(vxbench::SampleUserConnectString(*g_sandbox).c_str(), &error);
    // Handle 0 means that the open failed, and error then holds the reason.
    if (g_hConnection == 0) {
        std::fprintf(stderr, "bench_function: cannot connect to the sandbox: %s\n", error.message);
        return false;
    }
    return true;
}

void CallStfcConnection(benchmark::State& state)
{
    // Built before the loop, so the discovery of the interface is not part of the measured call;
    // the loop reuses f and the text set once below.
    WQFSmartPointer<CBapiFunction> f(new CBapiFunction(g_hConnection, "STFC_CONNECTION"));
    WQFSmartPointer<CBapiImpExp> text = f->GetImportParam("REQUTEXT");
    if (!text) {
        state.SkipWithError("STFC_CONNECTION has no REQUTEXT");
        return;
    }
    static_cast<CBapiSimple*>(text.get())->Value() = "ping";
    char* exception = NULL;
    for (auto _ : state)
        f->CallReceive(exception, 1);
}
// With real time the wait for the answer counts, where CPU time would cover just the calling
// thread's own work. It also appends /real_time to the reported name, which the lookup in main has
// to include.
BENCHMARK(CallStfcConnection)->UseRealTime();

// A 64-byte request and its 64-byte answer over a loopback TCP connection.
void RawTcpRoundTrip(benchmark::State& state)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address;
    // Zeroing leaves the port at 0, so bind takes a free one; getsockname below writes the chosen
    // port back into address, which connect then uses.
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        state.SkipWithError("cannot listen on loopback");
        return;
    }
    std::thread echo([listener] {
        int peer = accept(listener, NULL, NULL);
        int one = 1;
        // Without TCP_NODELAY a small segment can be held back while earlier data is
        // unacknowledged, and the round trip would include that delay.
        setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        char buffer[64];
        for (;;) {
            size_t got = 0;
            // TCP is a byte stream, so one read may return less than a whole message. After 40
            // bytes got is 40, and the next read asks for the remaining 24.
            while (got < sizeof(buffer)) {
                ssize_t n = read(peer, buffer + got, sizeof(buffer) - got);
                // A result of 0 means that the client has closed its end, which is how this thread
                // normally finishes.
                if (n <= 0) {
                    close(peer);
                    return;
                }
                got += static_cast<size_t>(n);
            }
            if (write(peer, buffer, sizeof(buffer)) != static_cast<ssize_t>(sizeof(buffer)))
                break;
        }
        close(peer);
    });
    int client = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        state.SkipWithError("cannot connect on loopback");
    } else {
        char buffer[64] = {0};
        for (auto _ : state) {
            if (write(client, buffer, sizeof(buffer)) != static_cast<ssize_t>(sizeof(buffer)))
                break;
            size_t got = 0;
            while (got < sizeof(buffer)) {
                ssize_t n = read(client, buffer + got, sizeof(buffer) - got);
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
        }
    }
    // Closing the client makes the echo thread's pending read return 0; a join before that would
    // wait forever. The listener is closed last because the thread accepts on it.
    close(client);
    echo.join();
    close(listener);
}
BENCHMARK(RawTcpRoundTrip)->UseRealTime();

// One RETURN structure and one CATALOGS table: three remote calls.
void DiscoverOneStructureOneTable(benchmark::State& state)
{
    // f leaves scope inside the iteration, so its destruction is timed together with the
    // discovery.
    for (auto _ : state) {
        WQFSmartPointer<CBapiFunction> f(new CBapiFunction(g_hConnection, "BAPI_MDPROVIDER_GET_CATALOGS"));
        benchmark::DoNotOptimize(f.get());
    }
}
BENCHMARK(DiscoverOneStructureOneTable)->UseRealTime();

// BAPI_USER_GET_DETAIL: 5 structures and 19 tables, about 400 fields, no remote call.
void BuildLargestCatalogueFunction(benchmark::State& state)
{
    for (auto _ : state) {
        WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(BAPI_USER_GET_DETAIL, g_hConnection);
        benchmark::DoNotOptimize(f.get());
    }
}
BENCHMARK(BuildLargestCatalogueFunction)->UseRealTime();

// Gives 0.0 for a benchmark without a stored time, as when --benchmark_filter left it out or it
// was skipped with an error. A stored 85000 ns comes back as 85.0 us.
double Micro(const SummaryReporter& r, const std::string& name)
{
    auto it = r.nanoseconds.find(name);
    return it == r.nanoseconds.end() ? 0.0 : it->second / 1000.0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (vxbench::AskedForHelp(argc, argv, "bench_function",
                              "Starts the sandbox on a loopback port and measures an end-to-end call of\n"
                              "STFC_CONNECTION against a raw 64-byte TCP round trip, the discovery of a module\n"
                              "with one structure and one table, and building BAPI_USER_GET_DETAIL from the\n"
                              "catalogue. Prints one summary line per figure.\n"))
        return 0;
    // Comes after the help check, so --help works without a sandbox configuration.
    if (!StartSandbox(argv[0]))
        return 1;
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    RfcClose(g_hConnection);
    g_sandbox->Stop();
    for (const std::string& e : reporter.errors)
        std::fprintf(stderr, "bench_function: %s\n", e.c_str());

    const double call = Micro(reporter, "CallStfcConnection/real_time");
    const double tcp = Micro(reporter, "RawTcpRoundTrip/real_time");
    vxbench::PrintFigureLine("CallReceive of STFC_CONNECTION", call, tcp, "us", 1);
    std::printf("discovery of one structure and one table: %.1f us\n",
                Micro(reporter, "DiscoverOneStructureOneTable/real_time"));
    std::printf("building BAPI_USER_GET_DETAIL: %.1f us\n", Micro(reporter, "BuildLargestCatalogueFunction/real_time"));
    // A benchmark that called SkipWithError makes the exit status 1; one that a filter left out
    // does not.
    return reporter.errors.empty() ? 0 : 1;
}
