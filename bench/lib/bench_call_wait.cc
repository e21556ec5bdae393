// How soon a call sees its reply: CBapiFunction::CallReceive of STFC_PERFORMANCE returning 1,000
// rows of 332 bytes against RfcCallReceive of the same call on the same connection, both against
// the sandbox in this process and measured in the same run (medians).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <rfc/rfc.h>
#include <vxsandbox/sandbox.h>

#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapisimp.h>

namespace {

using Clock = std::chrono::steady_clock;

double MedianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: bench_call_wait [calls]\n"
                    "Starts the sandbox on a loopback port and measures CallReceive of STFC_PERFORMANCE returning\n"
                    "1,000 rows against RfcCallReceive of the same call (default 200 calls each); prints one\n"
                    "summary line.\n");
        return 0;
    }
    const int calls = argc > 1 ? std::atoi(argv[1]) : 200;
    if (calls < 3) {
        std::fprintf(stderr, "bench_call_wait: calls must be at least 3, got '%s'\n", argv[1]);
        return 2;
    }
    std::optional<std::filesystem::path> config = vxsandbox::FindDefaultConfig(argv[0]);
    if (!config) {
        std::fprintf(stderr, "bench_call_wait: no sandbox configuration found\n");
        return 1;
    }
    vxsandbox::SandboxOptions options;
    options.port = 0;
    vxsandbox::Sandbox sandbox(vxsandbox::SandboxConfig::Load(*config), options);
    sandbox.Start();
    const std::string connect = "GWHOST=127.0.0.1 GWSERV=" + std::to_string(sandbox.port()) +
                                " CLIENT=001 USER=DEMO PASSWD=Welcome1 LANG=E";
    RFC_ERROR_INFO_EX error;
    const RFC_HANDLE h = RfcOpenEx(connect.c_str(), &error);
    if (h == 0) {
        std::fprintf(stderr, "bench_call_wait: cannot connect to the sandbox: %s\n", error.message);
        return 1;
    }

    std::vector<double> libraryMs, runtimeMs;
    {
        WQFSmartPointer<CBapiFunction> f(new CBapiFunction(h, "STFC_PERFORMANCE"));
        WQFSmartPointer<CBapiImpExp> rows = f->GetImportParam("LGET0332");
        if (!rows) {
            std::fprintf(stderr, "bench_call_wait: STFC_PERFORMANCE has no LGET0332\n");
            return 1;
        }
        static_cast<CBapiSimple*>(rows.get())->Value() = "1000";
        char* exception = NULL;
        for (int i = 0; i < calls; ++i) {
            const Clock::time_point t0 = Clock::now();
            f->CallReceive(exception, 1);
            libraryMs.push_back(Ms(Clock::now() - t0));
        }
        if (f->GetTableParam("ETAB0332")->GetRowCount() != 1000) {
            std::fprintf(stderr, "bench_call_wait: %u rows arrived, 1000 expected\n",
                         f->GetTableParam("ETAB0332")->GetRowCount());
            return 1;
        }
    }

    const RFC_TYPE_ELEMENT elements[] = {{"ROWNO", RFCTYPE_NUM, 10, 0}, {"TEXT", RFCTYPE_CHAR, 322, 0}};
    RFC_TYPEHANDLE type = 0;
    RfcInstallStructure("PERF_0332", elements, 2, &type);
    char count[9];
    std::memcpy(count, "000001000", 9);
    RFC_PARAMETER exporting[] = {{"LGET0332", 8, RFCTYPE_NUM, 9, count}, {nullptr, 0, 0, 0, nullptr}};
    RFC_TABLE tables[] = {{"ETAB0332", 8, type, 332, ItCreate("ETAB0332", 332, 0, 0), RFC_ITMODE_BYREFERENCE},
                          {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
    for (int i = 0; i < calls; ++i) {
        const Clock::time_point t0 = Clock::now();
        if (RfcCallReceive(h, "STFC_PERFORMANCE", exporting, nullptr, tables, nullptr) != RFC_OK) {
            RfcLastErrorEx(&error);
            std::fprintf(stderr, "bench_call_wait: RfcCallReceive failed: %s\n", error.message);
            return 1;
        }
        runtimeMs.push_back(Ms(Clock::now() - t0));
    }
    ItDelete(tables[0].ithandle);
    RfcClose(h);
    sandbox.Stop();

    const double library = MedianMs(libraryMs), runtime = MedianMs(runtimeMs);
    std::printf("CallReceive of a 1,000-row call (baseline: RfcCallReceive of the same call): %.2f ms; "
                "baseline: %.2f ms; ratio: %.2f\n",
                library, runtime, runtime > 0 ? library / runtime : 0.0);
    return 0;
}
