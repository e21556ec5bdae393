// What the client API costs over the classes below it: call("STFC_CONNECTION") with a warm metadata
// cache against CallReceive on a function object built once (the same module, the same sandbox, the
// same run); the same call with a cold cache against the warm one; and a pool checkout and return
// against a mutex lock and unlock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include <vxsandbox/sandbox.h>

#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/client.h>

#include "bench_sandbox.h"
#include "summary_reporter.h"

namespace {

using vxbench::SummaryReporter;

std::unique_ptr<vxsandbox::Sandbox> g_sandbox;
vorlinkex::LogonParams g_logon;

bool StartSandbox(const char* program)
{
    g_sandbox = vxbench::StartSandbox(program, "bench_client");
    if (!g_sandbox)
        return false;
    g_logon = vorlinkex::LogonParams()
                  .withGateway("127.0.0.1", std::to_string(g_sandbox->port()))
                  .withClient("001")
                  .withUser("DEMO", "Welcome1")
                  .withLanguage("E");
    return true;
}

// The two calls alternate within one loop, so that the machine's load drifts over both alike; each
// is timed on its own and reported as a mean.
double g_baselineNs = 0;
double g_warmNs = 0;

void WarmCacheCallAgainstCallReceive(benchmark::State& state)
{
    vorlinkex::Connection connection(g_logon, {std::make_shared<vorlinkex::MetadataCache>()});
    connection.call("STFC_CONNECTION");
    WQFSmartPointer<CBapiFunction> f(new CBapiFunction(connection.handle(), "STFC_CONNECTION"));
    static_cast<CBapiSimple*>(f->GetImportParam("REQUTEXT").get())->Value() = "ping";
    char* exception = NULL;
    using Clock = std::chrono::steady_clock;
    Clock::duration baseline{}, warm{};
    int64_t rounds = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        f->CallReceive(exception, 1);
        const Clock::time_point t1 = Clock::now();
        vorlinkex::Function g = connection.call("STFC_CONNECTION", {{"REQUTEXT", "ping"}});
        benchmark::DoNotOptimize(g.name());
        const Clock::time_point t2 = Clock::now();
        baseline += t1 - t0;
        warm += t2 - t1;
        ++rounds;
    }
    g_baselineNs = std::chrono::duration<double, std::nano>(baseline).count() / static_cast<double>(rounds);
    g_warmNs = std::chrono::duration<double, std::nano>(warm).count() / static_cast<double>(rounds);
}
BENCHMARK(WarmCacheCallAgainstCallReceive)->UseRealTime()->MinTime(2.0);

// What the layer itself does per call by name, without the round trip: the interface from the warm
// cache, a new function object, one value set, and its release.
void BuildFillAndDropFunction(benchmark::State& state)
{
    vorlinkex::Connection connection(g_logon, {std::make_shared<vorlinkex::MetadataCache>()});
    connection.call("STFC_CONNECTION");
    for (auto _ : state) {
        vorlinkex::Function f = connection.function("STFC_CONNECTION");
        f["REQUTEXT"] = "ping";
        benchmark::DoNotOptimize(f.name());
    }
}
BENCHMARK(BuildFillAndDropFunction)->UseRealTime();

void ColdCacheCall(benchmark::State& state)
{
    vorlinkex::Connection connection(g_logon);
    for (auto _ : state) {
        state.PauseTiming();
        auto cache = std::make_shared<vorlinkex::MetadataCache>();
        vorlinkex::Connection cold(g_logon, {cache});
        state.ResumeTiming();
        vorlinkex::Function f = cold.call("STFC_CONNECTION", {{"REQUTEXT", "ping"}});
        benchmark::DoNotOptimize(f.name());
        state.PauseTiming();
        cold.close();
        state.ResumeTiming();
    }
}
BENCHMARK(ColdCacheCall)->UseRealTime();

void PoolCheckoutReturn(benchmark::State& state)
{
    vorlinkex::ConnectionPool pool(g_logon);
    pool.acquire();
    for (auto _ : state) {
        vorlinkex::PooledConnection c = pool.acquire();
        benchmark::DoNotOptimize(c->handle());
    }
}
BENCHMARK(PoolCheckoutReturn)->UseRealTime();

void MutexLockUnlock(benchmark::State& state)
{
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}
BENCHMARK(MutexLockUnlock)->UseRealTime();

double Nanos(const SummaryReporter& r, const std::string& name)
{
    auto it = r.nanoseconds.find(name + "/real_time");
    return it == r.nanoseconds.end() ? 0.0 : it->second;
}

}  // namespace

int main(int argc, char** argv)
{
    if (vxbench::AskedForHelp(argc, argv, "bench_client",
                              "Starts the sandbox on a loopback port and measures the client API against the\n"
                              "classes below it: a call by name with a warm metadata cache against CallReceive\n"
                              "on a ready function object, a cold-cache call against a warm one, and a pool\n"
                              "checkout and return against a mutex lock and unlock. One summary line per figure.\n"))
        return 0;
    if (!StartSandbox(argv[0]))
        return 1;
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_sandbox->Stop();
    for (const std::string& e : reporter.errors)
        std::fprintf(stderr, "bench_client: %s\n", e.c_str());

    vxbench::PrintFigure("call(STFC_CONNECTION), warm cache, against CallReceive", g_warmNs, g_baselineNs);
    vxbench::PrintFigure("call(STFC_CONNECTION), cold cache, against a warm cache", Nanos(reporter, "ColdCacheCall"),
                         g_warmNs);
    std::printf("the layer's own work per call (interface, function object, one value): %.2f ns\n",
                Nanos(reporter, "BuildFillAndDropFunction"));
    vxbench::PrintFigure("pool checkout and return, against a mutex lock and unlock",
                         Nanos(reporter, "PoolCheckoutReturn"), Nanos(reporter, "MutexLockUnlock"));
    return reporter.errors.empty() ? 0 : 1;
}
